// The small objects, read by rows with a few codes of their own: image definitions and their reactors,
// wipeout and raster variables, scales, multiline styles, groups, field lists, spatial filters, underlay
// definitions, placeholders and colours.

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/dxf/objects/dxf_group_values.h"
#include "core/dxf/objects/dxf_object_readers.h"
#include "core/platform/unicode.h"

namespace cad {

namespace {

// The announced count of a field list: an optional "+" and decimal digits within 64 bits, capped;
// the text is trimmed of white space first, as every DXF number is.
constexpr std::uint64_t FIELD_LIST_CAP = 20000;

// Anything irregular gives 0, not a partial number: "12a", "-5" and a lone "+" give 0, "+7" gives
// 7 and "25000" is capped to 20000.
std::uint64_t parse_field_count(std::string_view text) {
    text = platform::trim_white_space(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return 0;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return 0;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before the multiplication, because unsigned arithmetic would wrap silently. The
        // condition is value * 10 + digit <= UINT64_MAX solved for value, so a number too long for
        // 64 bits gives 0, not the cap.
        if (value > (UINT64_MAX - digit) / 10) return 0;
        value = value * 10 + digit;
    }
    return value < FIELD_LIST_CAP ? value : FIELD_LIST_CAP;
}

// The rows of each kind; the handle and owner go through the object-common step of the reader.
constexpr auto IMAGEDEF_FIELDS = dxf_field_table<ImageDefinition>({
    dxf_text(1, &ImageDefinition::file_path),
    dxf_real(11, &ImageDefinition::pixel_width),
    dxf_real(21, &ImageDefinition::pixel_height),
    dxf_switch(280, &ImageDefinition::is_loaded),
});
constexpr auto WIPEOUTVARIABLES_FIELDS = dxf_field_table<WipeoutVariables>({
    dxf_short(70, &WipeoutVariables::display_frame),
});
// A record without a 300 keeps the name that the reader sets beforehand.
constexpr auto SCALE_FIELDS = dxf_field_table<Scale>({
    dxf_real(140, &Scale::paper_units),
    dxf_real(141, &Scale::drawing_units),
    dxf_flag(290, &Scale::is_unit_scale),
    dxf_text(300, &Scale::name),
});
// Multiline style angles are written in degrees and kept in radians.
constexpr auto MLINESTYLE_FIELDS = dxf_field_table<MLineStyle>({
    dxf_text(2, &MLineStyle::name),
    dxf_text(3, &MLineStyle::description),
    dxf_degrees(51, &MLineStyle::start_angle),
    dxf_degrees(52, &MLineStyle::end_angle),
});
constexpr auto GROUP_FIELDS = dxf_field_table<Group>({
    dxf_switch(70, &Group::is_unnamed),
    dxf_switch(71, &Group::is_selectable),
    dxf_text(300, &Group::description),
});
// Three codes fill one point or vector, a component each. Codes 10, 20, 40 and 41 have no row
// because the reader handles them itself: a boundary point needs two pairs, and the meaning of a
// 40 depends on earlier ones.
constexpr auto SPATIAL_FILTER_FIELDS = dxf_field_table<SpatialFilter>({
    dxf_coordinate(11, &SpatialFilter::origin, 0),
    dxf_coordinate(21, &SpatialFilter::origin, 1),
    dxf_coordinate(31, &SpatialFilter::origin, 2),
    dxf_coordinate(210, &SpatialFilter::normal, 0),
    dxf_coordinate(220, &SpatialFilter::normal, 1),
    dxf_coordinate(230, &SpatialFilter::normal, 2),
});
constexpr auto UNDERLAY_DEFINITION_FIELDS = dxf_field_table<UnderlayDefinition>({
    dxf_text(1, &UnderlayDefinition::file_name),
    dxf_text(2, &UnderlayDefinition::item_name),
});
// A code missing from the record leaves the reader's starting values, which are 1 for frame and
// quality.
constexpr auto RASTERVARIABLES_FIELDS = dxf_field_table<RasterVariables>({
    dxf_short(70, &RasterVariables::display_frame),
    dxf_short(71, &RasterVariables::display_quality),
    dxf_short(72, &RasterVariables::units),
    dxf_int32(90, &RasterVariables::class_version),
});
// A flag that does not parse is false.
constexpr auto FIELDLIST_FIELDS = dxf_field_table<FieldList>({
    dxf_flag_or(290, &FieldList::flag, false),
});
constexpr auto DBCOLOR_FIELDS = dxf_field_table<DbColor>({
    dxf_text(1, &DbColor::color_name),
    dxf_text(2, &DbColor::book_name),
});

}  // namespace

Result<ImageDefinition> dxf_read_object_imagedef(DxfPairReader& reader) {
    return dxf_read_object_by_rows<IMAGEDEF_FIELDS>(
        reader, ImageDefinition{}, [](ImageDefinition& definition, const DxfPair& pair) {
            // The pixel counts come as reals and go through image_size_from_double, so they cannot
            // be plain rows.
            if (pair.code != 10 && pair.code != 20) return;
            // A text that is not a number leaves the size as it was.
            if (const auto v = pair.number.as_double()) {
                (pair.code == 10 ? definition.width_pixels : definition.height_pixels) =
                    image_size_from_double(*v);
            }
        });
}

Result<ImageDefinitionReactor> dxf_read_object_imagedef_reactor(DxfPairReader& reader) {
    return dxf_read_object_common(reader, ImageDefinitionReactor{});
}

Result<WipeoutVariables> dxf_read_object_wipeoutvariables(DxfPairReader& reader) {
    return dxf_read_object_by_rows<WIPEOUTVARIABLES_FIELDS>(reader, WipeoutVariables{});
}

Result<Scale> dxf_read_object_scale(DxfPairReader& reader) {
    Scale scale;
    // Set before the rows run, so that a 300 in the record replaces it and a record without one
    // keeps it.
    scale.name = "1:1";
    return dxf_read_object_by_rows<SCALE_FIELDS>(reader, std::move(scale));
}

Result<MLineStyle> dxf_read_object_mlinestyle(DxfPairReader& reader) {
    // The elements: each 49 opens one, whose linetype (6) and colour (62) follow it; a 62 before
    // the first element is the fill colour.
    return dxf_read_object_by_rows<MLINESTYLE_FIELDS>(
        reader, MLineStyle{}, [](MLineStyle& style, DxfPair& pair) {
            switch (pair.code) {
                case 6:
                    // A linetype that comes before the first element has nowhere to go and is
                    // ignored.
                    if (!style.elements.empty()) style.elements.back().linetype_name = pair.text;
                    break;
                case 49:
                    // The element is added only when the offset parses, so an unreadable 49 leaves
                    // the previous element as the target of a following 6 or 62.
                    if (const auto v = pair.number.as_double()) {
                        MLineStyleElement element;
                        element.offset = *v;
                        element.linetype_name = "BYLAYER";
                        style.elements.push_back(std::move(element));
                        // element_colors runs parallel to elements: both must grow together,
                        // because a 6 writes to the last element and a 62 to the last colour.
                        style.element_colors->push_back(EntityColor::by_layer());
                    }
                    break;
                case 62:
                    // The order decides the target: with 62 = 1, then 49, then 62 = 3, the fill
                    // gets colour 1 and the element colour 3.
                    if (const auto v = pair.number.as_i16()) {
                        (style.element_colors->empty() ? style.fill_entity_color
                                                       : style.element_colors->back()) = color_from_aci(*v);
                    }
                    break;
                default:
                    break;
            }
        });
}

Result<Group> dxf_read_object_group(DxfPairReader& reader) {
    return dxf_read_object_by_rows<GROUP_FIELDS>(reader, Group{}, [](Group& group, const DxfPair& pair) {
        if (pair.code != 340) return;
        // Unreadable handles are skipped; the others keep the file order, repeats included.
        if (const auto h = dxf_handle_as_read(pair.text)) group.entity_handles.push_back(*h);
    });
}

Result<FieldList> dxf_read_object_fieldlist(DxfPairReader& reader) {
    // The handle and the 330 pairs go by the trimmed rule with 0 for a bad value, the count by its
    // own parse; only the flag is a plain row.
    FieldList list;
    // Starts at 0, so a list whose 90 is missing or unreadable gets an owner but no field handles.
    // The 90 must come before the handles it counts.
    std::uint64_t announced = 0;
    DxfFieldState<FIELDLIST_FIELDS> fields;
    auto read = dxf_for_each_record_pair(reader, [&](DxfPair& pair) {
        // The row is tried first, and a pair it takes goes no further.
        if (fields.take(list, pair)) return;
        switch (pair.code) {
            case 5:
                list.common.handle = dxf_handle_trimmed_or_zero(pair.text);
                break;
            case 90:
                announced = parse_field_count(pair.text);
                break;
            case 330:
                // The first handle that is not 0 is the owner; then the fields, up to the count.
                if (list.common.owner == 0) {
                    list.common.owner = dxf_handle_trimmed_or_zero(pair.text);
                } else if (list.field_handles.size() < announced) {
                    // A bad handle is stored as 0 and uses up one of the announced places. With 90
                    // = 2 and four good handles A, B, C, D, the owner is A, the fields are B and
                    // C, and D is dropped.
                    list.field_handles.push_back(dxf_handle_trimmed_or_zero(pair.text));
                }
                break;
            default:
                break;
        }
    });
    if (!read) return std::move(read).error();
    return list;
}

// Plain codes go through rows; the rest depends on order. Boundary points are joined from a 10 and
// the 20 after it, and the 40 values are sorted into a front clip distance and matrix numbers,
// which are placed in the two matrices once the record ends.
Result<SpatialFilter> dxf_read_object_spatial_filter(DxfPairReader& reader) {
    SpatialFilter filter;
    std::optional<double> pending_x;
    // Must be set by a 72 before the first 40 to have an effect, since the 40 is sorted as it is
    // read.
    bool front_clip_flag = false;
    std::vector<double> matrix_values;
    constexpr std::size_t MATRIX_VALUES = 24;
    std::size_t matrix_count = 0;
    DxfFieldState<SPATIAL_FILTER_FIELDS> fields;
    auto read = dxf_for_each_record_pair(reader, [&](DxfPair& pair) {
        if (dxf_take_object_common(filter.common, pair) || fields.take(filter, pair)) return;
        const auto real = pair.number.as_double();
        switch (pair.code) {
            case 10:
                if (real) pending_x = *real;
                break;
            case 20:
                if (real && pending_x) filter.boundary.push_back({*pending_x, *real});
                // Reset whether or not a point was made, so an old x cannot pair with a later y
                // when the next 10 is missing or unreadable.
                pending_x.reset();
                break;
            case 71: {
                const auto v = pair.number.as_integer();
                // Only a readable 0 turns the boundary off; an unreadable value turns it on. The
                // 72 below goes the other way: an unreadable value there clears the flag.
                filter.display_boundary = !(v && *v == 0);
                break;
            }
            case 72: {
                const auto v = pair.number.as_i16();
                front_clip_flag = v && *v != 0;
                break;
            }
            case 40:
                if (!real) break;
                // At most one 40 is the front clip, and it must come before any matrix value. With
                // 72 = 1, the first of 25 values is the clip and the other 24 fill the matrices;
                // with 72 = 0, the first value already belongs to a matrix.
                if (front_clip_flag && !filter.front_clip && matrix_count == 0) {
                    filter.front_clip = *real;
                } else {
                    // Only the first 24 matrix values are kept.
                    if (matrix_values.size() < MATRIX_VALUES) matrix_values.push_back(*real);
                    ++matrix_count;
                }
                break;
            case 41:
                if (real) filter.back_clip = *real;
                break;
            default:
                break;
        }
    });
    if (!read) return std::move(read).error();
    // Twelve numbers fill three lines of four: the seventh (i = 6) goes to (1, 2). The entries (3,
    // 0) to (3, 3) are not written and keep what the matrix started with.
    const auto fill = [&](Matrix4& matrix, std::size_t first) {
        for (std::size_t i = 0; i < 12; ++i)
            matrix(i / 4, i % 4) = matrix_values[first + i];
    };
    // A short list is used only in full dozens: fewer than 12 values leave both matrices alone,
    // and 12 to 23 set just the first.
    if (matrix_values.size() >= 12) fill(filter.transforms->inverse_insert_transform, 0);
    if (matrix_values.size() >= 24) fill(filter.transforms->clip_transform, 12);
    return filter;
}

Result<UnderlayDefinition> dxf_read_object_underlay_definition(DxfPairReader& reader, UnderlayKind kind) {
    UnderlayDefinition definition;
    // The kind comes from the caller, since the rows read only the file and item names.
    definition.kind = kind;
    return dxf_read_object_by_rows<UNDERLAY_DEFINITION_FIELDS>(reader, std::move(definition));
}

Result<RasterVariables> dxf_read_object_rastervariables(DxfPairReader& reader) {
    RasterVariables variables;
    // Frame and quality start at 1 for records that leave out 70 or 71; a pair in the record
    // overwrites them.
    variables.display_frame = 1;
    variables.display_quality = 1;
    return dxf_read_object_by_rows<RASTERVARIABLES_FIELDS>(reader, std::move(variables));
}

Result<Placeholder> dxf_read_object_placeholder(DxfPairReader& reader) {
    return dxf_read_object_common(reader, Placeholder{});
}

Result<DbColor> dxf_read_object_dbcolor(DxfPairReader& reader) {
    return dxf_read_object_by_rows<DBCOLOR_FIELDS>(reader, DbColor{});
}

}  // namespace cad
