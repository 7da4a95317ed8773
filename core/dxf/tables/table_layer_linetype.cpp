// The LAYER and LTYPE record readers.

#include <algorithm>

#include "core/dxf/entities/dxf_common_groups.h"
#include "core/dxf/objects/dxf_group_values.h"
#include "core/dxf/tables/table_readers.h"
#include "core/dxf/tables/table_rules.h"
#include "core/dxf/xdata.h"
#include "core/model/reader_lookups.h"
#include "core/platform/unicode.h"

namespace cad {

namespace {

// Turns the pairs of the layer and linetype tables into records of the document. Both readers give
// the shared record loop a function that makes a default record, one that applies a pair and one
// that stores the result. Layers need extra state until the record ends, since a true colour
// outranks an index and a dictionary is filed under the layer's handle. Linetypes build a list
// instead: code 49 opens an element, and the codes after it change the last one, depending on
// whether it is a plain dash or carries text or a shape.
constexpr std::string_view XDICTIONARY_GROUP = "{ACAD_XDICTIONARY";

// The plain fields of a layer; the colour, the line weight, the groups and the XDATA have their
// own rules in the reader.
constexpr auto LAYER_FIELDS = dxf_field_table<LayerRecord>({
    dxf_text(6, &LayerRecord::linetype_name),
    dxf_bit(70, 1, &LayerRecord::is_frozen),
    dxf_bit(70, 2, &LayerRecord::is_frozen_in_new_viewports),
    dxf_bit(70, 4, &LayerRecord::is_locked),
    dxf_bit(70, 16, &LayerRecord::is_xref_dependent),
    dxf_flag(290, &LayerRecord::plot),
});

// A layer while its pairs arrive, with what must be remembered between pairs but does not belong
// in the record.
struct LayerInProgress {
    LayerRecord record;
    // Once set by code 420, a later code 62 can still switch the layer off but no longer changes
    // its colour.
    bool true_color = false;
    // Held back until the record is complete, because it is filed under the layer's handle, which
    // may not have been read yet.
    std::optional<Handle> dictionary;
};

// The values a layer keeps for the groups its record leaves out.
LayerInProgress new_layer() {
    LayerInProgress layer;
    layer.record = LayerRecord{};
    layer.record.name = "0";
    layer.record.linetype_name = "Continuous";
    layer.record.color = EntityColor::index(7);
    layer.record.line_weight = LineWeight{LineWeightKind::Default, -3};
    return layer;
}

// The transparency of the first "AcCmTransparency" application's first 1071 item, if any.
std::optional<std::uint8_t> layer_transparency(const ExtendedData& data) {
    for (const auto& application : data.applications) {
        if (application.name != "AcCmTransparency") continue;
        for (const auto& item : application.items) {
            if (item.kind != XDataItemKind::Int32) continue;
            // The kind test above lets the value be dereferenced. It is made unsigned so that the
            // shift below brings in zeros, not copies of the sign bit.
            const auto v = static_cast<std::uint32_t>(*item.as_int32());
            // The low byte counts only if the bits from 25 up equal 1, and it is inverted:
            // 0x0200007F gives 255 - 127 = 128, 0x020000FF gives 0, and 0 gives 0.
            return static_cast<std::uint8_t>((v >> 25) == 1 ? 255 - (v & 0xFF) : 0);
        }
        // The search ends at the first application of that name, even if it has no integer item.
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

// Layers go through apply and store; pairs that belong to the table itself go to stray, which
// keeps the table's handle and dictionary.
Result<void> dxf_read_table_layer(DxfSectionContext& context, Document& document) {
    DxfPairReader& reader = context.reader;
    // Kept until the loop ends, because the table's handle may come after its dictionary group.
    std::optional<Handle> table_dictionary;

    const auto apply = [&](LayerInProgress& layer, DxfPair pair) -> Result<void> {
        LayerRecord& r = layer.record;
        // The shared name and handle rule is tried first, then the field table; the switch sees
        // just what both left.
        if (dxf_take_record_name_and_handle(r, pair)) return {};
        if (dxf_take_fields<LAYER_FIELDS>(r, pair)) return {};
        switch (pair.code) {
            case 62:
                if (const auto n = pair.number.as_i16()) {
                    // The sign carries the on/off state and the magnitude the colour: -5 is an off
                    // layer of colour 5. The state is set even if a true colour is in force.
                    r.is_off = *n < 0;
                    // This value needs its own path: its magnitude, 32768, does not fit in the
                    // 16-bit colour index.
                    if (*n == INT16_MIN) {
                        // One bad value does not fail the drawing: the layer is off, colour 7.
                        push_notification(document.notifications, NOTIFICATION_FAILURE,
                                          invalid_layer_color_error().text);
                        if (!layer.true_color) r.color = EntityColor::index(7);
                        break;
                    }
                    if (!layer.true_color)
                        r.color = color_from_aci(static_cast<std::int16_t>(*n < 0 ? -*n : *n));
                }
                break;
            case 370:
                if (const auto v = pair.number.as_i16()) r.line_weight = line_weight_from_group_370(*v);
                break;
            case 390:
                if (const auto h = dxf_handle_trimmed(pair.text)) r.plot_style_handle = *h;
                break;
            case 420:
                if (const auto v = pair.number.as_i32()) {
                    // Overwrites a colour from code 62, and the flag below guards against a later
                    // one, so the true colour wins in either order.
                    r.color = color_from_true_color(static_cast<std::uint32_t>(*v));
                    layer.true_color = true;
                }
                break;
            case 102:
                // The name is compared without surrounding white space. Other 102 groups are not
                // read ahead, so their pairs arrive here one by one.
                if (platform::trim_white_space(pair.text) == XDICTIONARY_GROUP) {
                    auto group = dxf_read_xdictionary_group(reader);
                    if (!group) return std::move(group).error();
                    layer.dictionary = *group;
                }
                break;
            case 1001: {
                // dxf_read_xdata reads from the reader, so the 1001 already taken must go back
                // first or the first application would lose its name.
                reader.push_back(std::move(pair));
                auto xdata = dxf_read_xdata(reader);
                if (!xdata) return std::move(xdata).error();
                // The pair that follows the extended data was read along with it. It is put back
                // for the record loop; without this it would be lost, and it may be the start of
                // the next record.
                if (xdata->next) reader.push_back(std::move(*xdata->next));
                if (const auto t = layer_transparency(xdata->data)) r.transparency = *t;
                break;
            }
            default:
                break;
        }
        return {};
    };
    const auto store = [&](LayerInProgress layer) {
        // Must come before the record is moved into the table, as it still needs the handle.
        if (layer.dictionary) document.extension_dictionaries[layer.record.handle] = *layer.dictionary;
        document.layers.insert_or_replace(std::move(layer.record));
    };
    // Receives the pairs outside a layer record. Code 5 there is the handle of the table, which is
    // kept both in the layer table and in the header.
    const auto stray = [&](DxfPair pair) -> Result<void> {
        if (pair.code == 5) {
            if (const auto h = dxf_handle_trimmed(pair.text)) {
                document.layers.handle = *h;
                document.header.layer_control_handle = *h;
            }
        } else if (pair.code == 102 && platform::trim_white_space(pair.text) == XDICTIONARY_GROUP) {
            auto group = dxf_read_xdictionary_group(reader);
            if (!group) return std::move(group).error();
            table_dictionary = *group;
        }
        return {};
    };
    auto result = dxf_read_record_loop(context, document, "LAYER", new_layer, apply, store, stray);
    if (!result) return result;
    // Done after the loop, when the table's handle has been read if there was one.
    if (table_dictionary) document.extension_dictionaries[document.layers.handle] = *table_dictionary;
    return {};
}

namespace {

// The element kinds of a linetype element in `complex_type`: 0 a plain dash; otherwise bit value 1
// for an absolute rotation and bit value 2 (text) or 4 (shape) for the embedded kind.
constexpr std::int16_t ELEMENT_ABSOLUTE = 1;
constexpr std::int16_t ELEMENT_TEXT = 2;
constexpr std::int16_t ELEMENT_SHAPE = 4;
// Room reserved from an element count, at most.
constexpr std::int64_t ELEMENT_RESERVE_LIMIT = 64;

// True for text and shape elements. The codes for style, scale, rotation, offsets, shape number
// and text test this first, so on a plain dash they have no effect.
bool embedded(const LinetypeElement& e) {
    return e.complex_type != 0;
}

// Makes the element a shape but keeps its rotation bit: a type of 3 (text, absolute) becomes 5.
// The text is dropped, since an element holds one kind of content at a time.
void make_shape(LinetypeElement& e, std::int16_t number) {
    e.complex_type = static_cast<std::int16_t>((e.complex_type & ELEMENT_ABSOLUTE) | ELEMENT_SHAPE);
    e.shape_number = number;
    e.text.clear();
    e.text.shrink_to_fit();
}

// The reverse of make_shape: a type of 5 becomes 3 and the shape number is reset.
void make_text(LinetypeElement& e, std::string text) {
    e.complex_type = static_cast<std::int16_t>((e.complex_type & ELEMENT_ABSOLUTE) | ELEMENT_TEXT);
    e.shape_number = 0;
    e.text = std::move(text);
}

// Applies a nonzero code 74 to an element. A plain dash gets fresh defaults; one that is already
// embedded keeps its placement and changes just its rotation bit and, if needed, its kind.
void apply_element_flags(LinetypeElement& e, std::int16_t f) {
    const bool absolute = (f & 1) != 0;
    if (!embedded(e)) {
        // Starts as a shape and turns into text below if bit 2 is set without bit 4. So 2 ends as
        // text, 3 as absolute text and 4 as a shape, while 1 alone stays an absolute shape.
        e.complex_type = static_cast<std::int16_t>(ELEMENT_SHAPE | (absolute ? ELEMENT_ABSOLUTE : 0));
        e.shape_number = 0;
        e.style_handle = 0;
        e.scale = 1.0;
        e.rotation = 0.0;
        e.offset_x = 0.0;
        e.offset_y = 0.0;
        if ((f & 4) == 0 && (f & 2) != 0) make_text(e, std::string());
        return;
    }
    // Replaces the rotation bit and leaves the kind: type 2 with flags 3 becomes 3, and its text
    // survives.
    e.complex_type =
        static_cast<std::int16_t>((e.complex_type & ~ELEMENT_ABSOLUTE) | (absolute ? ELEMENT_ABSOLUTE : 0));
    // Bit 4 wins over bit 2. The conversion runs only when the kind really changes, so a repeated
    // flag does not wipe the shape number or text already read.
    if ((f & 4) != 0) {
        if (e.complex_type & ELEMENT_TEXT) make_shape(e, 0);
    } else if ((f & 2) != 0) {
        if (e.complex_type & ELEMENT_SHAPE) make_text(e, std::string());
    }
}

LinetypeRecord new_linetype() {
    LinetypeRecord r;
    r.name = "Continuous";
    r.description.clear();
    r.pattern_length = 0.0;
    r.flags = 0;
    r.alignment = 'A';
    return r;
}

}  // namespace

// Element codes carry no index, so their order matters: each applies to the element opened by the
// latest code 49.
Result<void> dxf_read_table_linetype(DxfSectionContext& context, Document& document) {
    const auto apply = [&](LinetypeRecord& r, DxfPair pair) -> Result<void> {
        // Looked up again for every pair, because adding an element can move the others in memory.
        // It is null before the first code 49, hence the tests below.
        LinetypeElement* current = r.elements.empty() ? nullptr : &r.elements.back();
        if (dxf_take_record_name_and_handle(r, pair)) return {};
        switch (pair.code) {
            case 3:
                r.description = std::move(pair.text);
                break;
            case 40:
                dxf_take_real(r.pattern_length, pair);
                break;
            case 70:
                // Just bit 16 is kept: 80 is stored as 16, and 64 as 0.
                if (const auto v = pair.number.as_i16()) r.flags = *v & 16;
                break;
            case 73:
                if (const auto c = pair.number.as_i16()) {
                    if (*c < 0) {
                        // One bad value does not fail the drawing: the count is ignored.
                        push_notification(document.notifications, NOTIFICATION_FAILURE,
                                          "Negative LTYPE element count");
                    } else {
                        // The count merely reserves room; the code 49 pairs decide how many
                        // elements there are. A count of 1000 reserves 64 more places, so a huge
                        // count cannot claim much memory.
                        r.elements.reserve(
                            r.elements.size() +
                            static_cast<std::size_t>(std::min<std::int64_t>(*c, ELEMENT_RESERVE_LIMIT)));
                    }
                }
                break;
            case 49:
                if (const auto v = pair.number.as_double()) {
                    LinetypeElement e;
                    e.length = *v;
                    e.complex_type = 0;
                    r.elements.push_back(std::move(e));
                }
                break;
            case 74:
                // A flag value of 0 leaves the element as it is, so a plain dash stays plain.
                if (const auto f = pair.number.as_i16(); f && *f != 0 && current)
                    apply_element_flags(*current, *f);
                break;
            case 75:
                // The code itself decides the kind: a 75 turns a text element into a shape, and a
                // 9 turns a shape into text. An unreadable number counts as shape 0.
                if (current && embedded(*current)) make_shape(*current, pair.number.as_i16().value_or(0));
                break;
            case 9:
                if (current && embedded(*current)) make_text(*current, std::move(pair.text));
                break;
            case 340:
                if (current && embedded(*current) && !pair.text.empty())
                    dxf_take_handle(current->style_handle, pair);
                break;
            case 46:
                // An unreadable scale becomes 1.0, the same value an element gets when it is first
                // embedded.
                if (current && embedded(*current))
                    current->scale = dxf_parse_decimal_f64(pair.text).value_or(1.0);
                break;
            case 50:
                if (current && embedded(*current)) {
                    const auto degrees = dxf_parse_decimal_f64(pair.text);
                    // The file gives degrees and the element stores radians, so 90 becomes about
                    // 1.5708; an unreadable angle becomes 0.
                    current->rotation = degrees ? *degrees * DXF_DEGREES_TO_RADIANS : 0.0;
                }
                break;
            case 44:
                if (current && embedded(*current)) dxf_take_real(current->offset_x, pair);
                break;
            case 45:
                if (current && embedded(*current)) dxf_take_real(current->offset_y, pair);
                break;
            default:
                break;
        }
        return {};
    };
    const auto store = [&](LinetypeRecord r) {
        // Room reserved for elements that never came is given back.
        if (r.elements.capacity() > r.elements.size()) r.elements.shrink_to_fit();
        document.linetypes.insert_or_replace(std::move(r));
    };
    // Pairs outside a record go to dxf_drop_pair, so unlike the layer table this one does not pick
    // up a handle or dictionary of its own here.
    return dxf_read_record_loop(context, document, "LTYPE", new_linetype, apply, store, dxf_drop_pair);
}

}  // namespace cad
