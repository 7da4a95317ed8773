#pragma once
// Multiline, multileader and table styles.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/geometry/matrix.h"
#include "core/model/entities/common.h"
#include "core/model/entities/value_box.h"
#include "core/model/handle.h"
#include "core/model/objects/index_object.h"  // NamedCellStyle
#include "core/model/objects/object_common.h"
#include "core/model/versions.h"
#include "core/platform/handle_hash.h"

namespace cad {

struct MLineStyleElement {
    std::string linetype_name;
    double offset = 0.0;
    std::int32_t color = 0;
};

struct MLineStyle {
    ObjectCommon common;
    std::string name;
    std::string description;
    std::int32_t fill_color = 0;
    // Read from DXF: group 62 as a colour, before the first element and then per element.
    EntityColor fill_entity_color;
    // One per element when read from DXF; on the heap so that the object record stays small.
    ValueBox<std::vector<EntityColor>> element_colors;
    std::int16_t flags = 0;
    double start_angle = 1.5707963267948966;  // radians
    double end_angle = 1.5707963267948966;
    std::vector<MLineStyleElement> elements;
};

MLineStyle default_mline_style(std::string_view name);
// "Standard": two elements with linetype "BYLAYER" and colour 0, offsets 0.5 and -0.5.
MLineStyle default_standard_mline_style();

// An element as the DWG decoder gives it: the linetype is an index (up to AC1027) or a handle
// (AC1032).
struct DecodedMLineElement {
    double offset = 0.0;
    std::int32_t color = 0;
    std::uint16_t linetype_index = 0;
    Handle linetype_handle = 0;
};

// Resolves each element's linetype to a name: up to AC1027 index 0x7FFF is "ByLayer", an index
// within `linetype_names` that name, any other "BYLAYER"; from AC1032 the name of the record with
// the handle, or "BYLAYER".
std::vector<MLineStyleElement> collect_mline_style_elements(
    const std::vector<DecodedMLineElement>& elements, DwgVersion version,
    const std::vector<std::string>& linetype_names, const HandleMap<std::string>& linetype_names_by_handle);

// The values of a multileader style beside its identity.
struct MLeaderStyleSettings {
    std::int16_t content_type = 2;  // multiline text
    std::int16_t draw_mleader_order = 1;
    std::int16_t draw_leader_order = 0;
    std::int32_t max_leader_points = 2;
    double first_segment_angle = 0.0;
    double second_segment_angle = 0.0;
    std::int16_t leader_type = 1;  // straight
    EntityColor leader_line_color = EntityColor::by_block();
    Handle leader_linetype_handle = 0;
    std::int32_t leader_line_weight = -2;
    bool landing_enabled = true;
    double landing_gap = 0.09;
    bool dogleg_enabled = true;
    double dogleg_length = 0.36;
    Handle arrow_block_handle = 0;
    double arrow_size = 0.18;
    std::string default_text;
    Handle text_style_handle = 0;
    std::int16_t text_left_attachment = 1;
    std::int16_t text_right_attachment = 1;
    std::int16_t text_angle_type = 1;
    std::int16_t text_alignment = 0;
    std::string second_text;  // DXF 304
    EntityColor text_color = EntityColor::by_block();
    double text_height = 0.18;
    bool text_frame = false;
    bool always_align_text_left = false;
    double align_space = 4.0;
    Handle block_handle = 0;
    EntityColor block_color = EntityColor::by_block();
    Point3 block_scale{1.0, 1.0, 1.0};
    bool block_scale_enabled = false;
    double block_rotation = 0.0;
    bool block_rotation_enabled = true;
    std::int16_t block_connection = 0;
    double scale = 1.0;
    bool properties_overridden = false;
    bool annotative = false;
    double break_gap_size = 0.125;
    std::int16_t text_attachment_direction = 0;
    std::int16_t bottom_attachment = 9;
    std::int16_t top_attachment = 9;
};

struct MLeaderStyle {
    ObjectCommon common;
    std::string name;
    std::string description;
    // On the heap so that the object record stays small; an empty box reads as the defaults.
    ValueBox<MLeaderStyleSettings> settings;
};

// The multileader style "Standard" of a new drawing, with the given text style.
MLeaderStyle default_mleader_style(std::string_view name, Handle text_style_handle);

struct TableCellBorder {
    std::int16_t line_weight = -2;  // as DXF numbers it: -1 ByLayer, -2 ByBlock, -3 Default
    bool visible = true;
    EntityColor color = EntityColor::by_block();
    // DWG only: the double-line spacing, the property override flags and the border type (1
    // single, 2 double).
    double spacing = 0.0;
    std::uint32_t override_flags = 0;
    std::uint16_t border_type = 1;
};

struct TableCellStyle {
    std::string text_style_name = "Standard";
    Handle text_style_handle = 0;
    bool text_style_set = false;
    double text_height = 0.18;
    std::int16_t alignment = 5;
    EntityColor text_color = EntityColor::by_block();
    EntityColor fill_color = EntityColor::index(7);
    bool fill_enabled = false;
    std::int32_t data_type = 0;
    std::int32_t unit_type = 0;
    std::array<TableCellBorder, 6> borders{};
    std::string format;
};

// What a DWG table style of AC1024 and later stores beside its row styles: its own cell style,
// its named cell styles (at most 64), and the values read before them, kept as read.
struct TableStyleCells {
    std::uint8_t leading_byte = 0;
    std::uint32_t value_1 = 8;
    std::uint32_t value_2 = 101;
    Handle handle = 0;
    std::optional<NamedCellStyle> table_cell_style;
    std::vector<NamedCellStyle> cell_styles;

    bool operator==(const TableStyleCells&) const = default;
};

// Data, title and header cell styles. A DWG table style of AC1024 and later also keeps its cell
// styles of the newer form here (`named`), beside the rows they fill.
struct TableCellStyles : std::array<TableCellStyle, 3> {
    TableStyleCells named;
};

struct TableStyle {
    ObjectCommon common;
    std::string name;
    std::string description;
    std::int16_t flow_direction = 0;
    std::int16_t flags = 0;
    std::int16_t version = 0;
    bool title_suppressed = false;
    bool header_suppressed = false;
    bool annotative = false;
    double horizontal_margin = 0.06;
    double vertical_margin = 0.06;
    // Data, title and header cells, in this order; on the heap so that the object record stays
    // small (an empty box reads as the defaults).
    ValueBox<TableCellStyles> cell_styles;
    Handle cell_style_map_handle = 0;  // 0 = none
    Handle template_handle = 0;        // 0 = none
    // Every pair of the object as read from DXF, without its "AcadAnnotative" extended data; on
    // the heap so that the object record stays small (empty when not read from DXF).
    ValueBox<RawPairs> raw_pairs;
};

// The table style every reader starts from: cell styles of text height 0.18 / alignment 5, then
// twice 0.25 / 2, each with text style "Standard"; margins 0.06.
TableStyle default_table_style(std::string_view name);

// Writes the text-style name, flag and handle into each of the three cell styles.
void set_table_cell_text_style(TableStyle& style, std::string_view text_style_name, bool flag,
                               Handle text_style_handle);

}  // namespace cad
