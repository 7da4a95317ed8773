/*
 * Reads the parts that entity records have in common and stores them in the entity's
 * `EntityCommon`. A reader's pair loop offers each pair to the reader's own step first, then to
 * the frame codes here, which pass what they do not know to the common codes. Groups and extended
 * data read further pairs from the same stream, so each helper has to leave the reader at the
 * first pair that is not its own, pushing that pair back where it was already taken. LINE, whose
 * own codes fit a field table, shows the whole path in its shortest form.
 */
#include "core/dxf/entities/entity_frame.h"

#include <utility>

#include "core/dxf/entities/dxf_common_groups.h"
#include "core/dxf/xdata.h"
#include "core/platform/unicode.h"

namespace cad {

Result<void> dxf_skip_record_rest(DxfPairReader& reader) {
    for (;;) {
        auto next = reader.next_pair();
        if (!next) return std::move(next).error();
        // The stream may end without a further code-0 pair; that is a normal end, not an error.
        if (!next->has_value()) return {};
        if ((*next)->code == 0) {
            // The code-0 pair opens the next record, so it has to be there for whoever reads that
            // record.
            reader.push_back(std::move(**next));
            return {};
        }
    }
}

namespace {

// Skips a 102 group other than the reactors and the extension dictionary: up to a 102 pair whose
// trimmed text is "}", a code-0 pair (pushed back) or the end of the stream.
Result<void> skip_102_group(DxfPairReader& reader) {
    return dxf_for_each_record_pair(reader, [](DxfPair& pair) {
        return pair.code != 102 || platform::trim_white_space(pair.text) != "}";
    });
}

// A reactors group replaces the list of an earlier one, where `dxf_read_entity_group` appends to
// it. An empty group clears the list if the rare data is already stored, and otherwise leaves it
// unallocated.
Result<void> read_102_group(DxfPairReader& reader, const DxfPair& pair, EntityCommon& common) {
    const std::string_view text = platform::trim_white_space(pair.text);
    if (text == "{ACAD_REACTORS") {
        auto reactors = dxf_read_reactors_group(reader);
        if (!reactors) return std::move(reactors).error();
        // An entity without the extra data reads as having no reactors: an empty list needs no box.
        if (!reactors->empty() || common.extras.value().rare.stored())
            common.extras->rare->reactors = std::move(*reactors);
        return {};
    }
    if (text == "{ACAD_XDICTIONARY") {
        auto dictionary = dxf_read_xdictionary_group(reader);
        if (!dictionary) return std::move(dictionary).error();
        common.extras->rare->xdictionary = *dictionary;
        return {};
    }
    // The whole group has to be consumed: a 330 pair inside it would otherwise reach the common
    // codes and overwrite the owner.
    if (!text.empty() && text.front() == '{') return skip_102_group(reader);
    // Text without an opening brace, such as a stray "}", opens nothing, and only this one pair is
    // used up.
    return {};
}

Result<void> read_xdata(DxfPairReader& reader, const DxfPair& pair, EntityCommon& common) {
    // The extended-data reader takes its pairs from the stream, so the 1001 pair that was already
    // read goes back first.
    reader.push_back(pair);
    auto read = dxf_read_xdata(reader);
    if (!read) return std::move(read).error();
    // A later run of extended data replaces the earlier one; the runs are not joined.
    common.extras->extended_data = std::move(read->data);
    // The pair that ended the extended data belongs to the entity or to the next record, and goes
    // back for the pair loop.
    if (read->next) reader.push_back(std::move(*read->next));
    return {};
}

}  // namespace

Result<void> dxf_read_entity_group(DxfPairReader& reader, const DxfPair& opening, EntityCommon& common) {
    // The name is a view into the opening pair, which must stay unchanged while the group is read.
    const std::string_view name = platform::trim_white_space(opening.text);
    if (name.empty() || name.front() != '{') return {};
    return dxf_for_each_record_pair(reader, [&](DxfPair& pair) {
        const std::string_view text = platform::trim_white_space(pair.text);
        if (pair.code == 102 && text == "}") return false;
        if (pair.code == 330 && name == "{ACAD_REACTORS") {
            if (const auto h = dxf_handle_as_read(text)) common.extras->rare->reactors.push_back(*h);
        } else if (pair.code == 360 && name == "{ACAD_XDICTIONARY") {
            // With several valid 360 pairs the last one wins, while the reactors above add up.
            if (const auto h = dxf_handle_as_read(text)) common.extras->rare->xdictionary = *h;
        }
        return true;
    });
}

bool DxfProxyGraphics::take(const DxfPair& pair) {
    switch (pair.code) {
        case 92:
        case 160: {
            const auto v = pair.number.as_integer();
            // A count that is no integer, or is 0 or negative, becomes 0, and a later count
            // replaces an earlier one.
            declared = v && *v > 0 ? static_cast<std::size_t>(*v) : 0;
            return true;
        }
        case 310:
            dxf_decode_hex_bytes(bytes, pair.text);
            return true;
        default:
            return false;
    }
}

void DxfProxyGraphics::store(EntityCommon& common) {
    if (declared == 0 && bytes.empty()) return;
    // The count can only shorten the data: with 80 bytes read, a count of 60 keeps 60 and a count
    // of 100 keeps all 80.
    if (declared < bytes.size()) bytes.resize(declared);
    // The bytes are moved out, so this is called once, after the last pair of the entity.
    common.extras->rare->graphics_data.assign(std::move(bytes));
}

// A known code returns true even when its value cannot be read: the field then keeps what it had,
// and the pair counts as handled.
Result<bool> dxf_read_common_entity_code(DxfPairReader& reader, const DxfPair& pair, EntityCommon& common) {
    switch (pair.code) {
        case 5:
            if (const auto handle = dxf_handle_trimmed(pair.text)) common.handle = *handle;
            return true;
        case 6:
            // An empty name is ByLayer, the default: it stores no name (and drops an earlier one).
            if (pair.text.empty()) {
                common.linetype = ValueBox<std::string>{};
            } else {
                common.linetype = pair.text;
            }
            return true;
        case 48:
            dxf_take_real(common.linetype_scale, pair);
            return true;
        case 60:
            if (const auto v = dxf_i16(pair)) common.invisible = *v != 0;
            return true;
        case 67:
            // Only the value 1 has an effect; a later 0 does not reset the space.
            if (pair.number.as_integer() == std::optional<std::int64_t>(1)) common.space = std::uint8_t{1};
            return true;
        case 102: {
            auto read = read_102_group(reader, pair, common);
            if (!read) return std::move(read).error();
            return true;
        }
        case 330:
            // This is the owner only because the 102 groups consume their own 330 pairs before
            // they get here.
            if (const auto handle = dxf_handle_trimmed(pair.text)) common.owner = *handle;
            return true;
        case 348:
            // Code 348 can come three times and only the order tells the uses apart: first the
            // visual style, then the one for faces, then the one for edges. An unreadable handle
            // takes no place, and a fourth valid one is dropped.
            if (const auto handle = dxf_handle_trimmed(pair.text)) {
                EntityRareData& rare = *common.extras->rare;
                if (!rare.visual_style_handle) {
                    rare.visual_style_handle = *handle;
                } else if (!rare.face_visual_style_handle) {
                    rare.face_visual_style_handle = *handle;
                } else if (!rare.edge_visual_style_handle) {
                    rare.edge_visual_style_handle = *handle;
                }
            }
            return true;
        case 380:
            // How the plot style is chosen: 0 ByLayer, 1 ByBlock, 2 the dictionary's default, 3 the
            // object named by group 390.
            if (const auto v = dxf_i16(pair); v && *v >= 0 && *v <= 3) {
                // The last of 380 and 390 wins: 390 followed by 380 with 0 ends as ByLayer without
                // a handle, while 380 with 0 followed by 390 ends as 3 with the handle.
                common.plot_style_flags = static_cast<std::uint8_t>(*v);
                if (*v != 3 && common.extras.value().rare->plot_style_handle)
                    common.extras->rare->plot_style_handle.reset();
            }
            return true;
        case 390:
            // A plot style named by its object; writers often leave out group 380 then.
            if (const auto handle = dxf_handle_trimmed(pair.text); handle && *handle != 0) {
                common.extras->rare->plot_style_handle = *handle;
                common.plot_style_flags = 3;
            }
            return true;
        case 420:
            // A 62 pair that comes later overwrites this colour through `dxf_apply_color`, unless
            // the reader takes the 62 pairs itself with `DxfColorAfterTrueColor`.
            if (const auto v = dxf_i32(pair))
                common.color = color_from_true_color(static_cast<std::uint32_t>(*v));
            return true;
        case 430:
            common.extras->rare->color_name = pair.text;
            return true;
        case 440:
            if (const auto v = dxf_i32(pair))
                common.transparency = transparency_from_group_440(static_cast<std::uint32_t>(*v));
            return true;
        case 1001: {
            auto read = read_xdata(reader, pair, common);
            if (!read) return std::move(read).error();
            return true;
        }
        // The entity pair loop does not look at this answer: a pair that nobody knows is simply
        // dropped.
        default:
            return false;
    }
}

std::optional<std::int16_t> dxf_i16(const DxfPair& pair) {
    return pair.number.as_i16();
}

std::optional<std::int32_t> dxf_i32(const DxfPair& pair) {
    return pair.number.as_i32();
}

std::optional<EntityColor> dxf_color_of_62(const DxfPair& pair) {
    const auto v = dxf_i16(pair);
    if (!v) return std::nullopt;
    return color_from_aci(*v);
}

Result<bool> dxf_read_entity_frame_code(DxfPairReader& reader, DxfPair& pair, EntityCommon& common) {
    switch (pair.code) {
        case 8:
            // The text is moved out of the pair, so the pair must not be used for its text
            // afterwards.
            common.layer = std::move(pair.text);
            return true;
        case 62:
            dxf_apply_color(common, pair);
            return true;
        case 370:
            dxf_apply_line_weight(common, pair);
            return true;
        default:
            return dxf_read_common_entity_code(reader, pair, common);
    }
}

std::optional<LineWeight> dxf_line_weight_of_370(const DxfPair& pair) {
    const auto v = dxf_i16(pair);
    if (!v) return std::nullopt;
    return line_weight_from_group_370(*v);
}

void dxf_apply_color(EntityCommon& common, const DxfPair& pair) {
    // An unreadable or too large value leaves the earlier colour in place.
    if (const auto color = dxf_color_of_62(pair)) common.color = *color;
}

void dxf_apply_line_weight(EntityCommon& common, const DxfPair& pair) {
    if (const auto weight = dxf_line_weight_of_370(pair)) common.line_weight = *weight;
}

bool DxfColorAfterTrueColor::take(const DxfPair& pair) {
    if (pair.code != 62) return false;
    // A bad 62 is still taken, but keeps the last valid value; taking it also stops the frame from
    // applying it at once.
    if (const auto c = dxf_color_of_62(pair)) aci = *c;
    return true;
}

// Has to run after the last pair, when it is known whether a true colour came. With 420 before or
// after 62 the true colour stays; with 62 alone its colour is set.
void DxfColorAfterTrueColor::apply(EntityCommon& common) const {
    if (common.color.kind != EntityColorKind::Rgb) common.color = aci.value_or(EntityColor::by_layer());
}

namespace {

constexpr auto LINE_FIELDS = dxf_field_table<Line>({
    dxf_point(10, &Line::start),
    dxf_point(11, &Line::end),
    dxf_real(39, &Line::thickness),
    dxf_point(210, &Line::normal),
});

}  // namespace

Result<Line> dxf_read_entity_line(DxfPairReader& reader) {
    // The default line supplies the value of each field whose code the record leaves out.
    return dxf_read_entity_by_rows<LINE_FIELDS>(reader, default_line());
}

}  // namespace cad
