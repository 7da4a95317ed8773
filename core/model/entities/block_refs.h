#pragma once
// Entity kinds for block references and block markers (INSERT/MINSERT, BLOCK, ENDBLK, SEQEND),
// viewports and tables.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/geometry/matrix.h"
#include "core/model/entities/common.h"
#include "core/model/entities/table_cells.h"
#include "core/model/entities/texts.h"
#include "core/model/entities/value_box.h"

namespace cad {

struct Insert {
    EntityCommon common;
    std::optional<Handle> block_record;  // the BLOCK_RECORD referenced (DWG block header handle)
    std::uint64_t dwg_value = 0;
    std::string block_name;
    std::vector<Attribute> attributes;  // the ATTRIBs that follow the reference, in file order
    Point3 insertion;                   // OCS
    double scale_x = 1.0;
    double scale_y = 1.0;
    double scale_z = 1.0;
    double rotation = 0.0;
    Vector3 normal{0.0, 0.0, 1.0};
    double column_spacing = 0.0;
    double row_spacing = 0.0;
    std::uint16_t row_count = 1;
    std::uint16_t column_count = 1;
    bool is_minsert = false;
    // The SEQEND record that closes the attribute list (DWG).
    std::optional<Handle> seqend_handle;
    // The view representation of a reference of the ACDBVIEWREPBLOCKREFERENCE class (DWG).
    std::optional<Handle> view_representation_handle;

    bool operator==(const Insert&) const = default;
};

// True when the reference is written as a MINSERT: a column or row count of 2 or more, or the
// MINSERT flag.
bool insert_is_minsert(const Insert& insert);

struct Block {
    EntityCommon common;
    std::string name;
    std::string dwg_name;  // second name as the DWG record stores it
    std::string dwg_text;
    Point3 base_point;  // WCS

    bool operator==(const Block&) const = default;
};

struct BlockEnd {
    EntityCommon common;

    bool operator==(const BlockEnd&) const = default;
};

struct Seqend {
    EntityCommon common;

    bool operator==(const Seqend&) const = default;
};

using ViewportStatus = std::array<bool, 16>;

// The view a viewport shows of model space, with its snap, grid and UCS settings.
struct ViewportView {
    Point2 view_center;
    Point2 snap_base;
    Point2 snap_spacing{10.0, 10.0};
    Point2 grid_spacing{10.0, 10.0};
    Vector3 view_direction{0.0, 0.0, 1.0};
    Point3 view_target;
    double lens_length = 50.0;
    double front_clip = 0.0;
    double back_clip = 0.0;
    double view_height = 210.0;
    double snap_angle = 0.0;   // as read
    double twist_angle = 0.0;  // as read
    Point3 ucs_origin;
    Vector3 ucs_x_axis{1.0, 0.0, 0.0};
    Vector3 ucs_y_axis{0.0, 1.0, 0.0};
    double elevation = 0.0;
    double value_141 = 0.0;
    double value_142 = 0.0;
    std::uint16_t circle_zoom_percent = 1000;
    std::uint8_t render_mode = 0;
    std::int16_t grid_major = 5;
    std::int16_t default_lighting_type = 1;
    bool ucs_per_viewport = false;
    bool default_lighting = true;
    // What a DWG record stores beyond the values above: the UCS and lighting settings and the
    // objects the viewport refers to (none where the record gives handle 0).
    bool ucs_at_origin = false;
    std::int16_t ucs_ortho_view_type = 0;
    std::int16_t shade_plot_mode = 0;
    EntityColor ambient_light_color;
    std::optional<Handle> clip_boundary;
    std::optional<Handle> named_ucs;
    std::optional<Handle> base_ucs;
    std::optional<Handle> background;
    std::optional<Handle> visual_style;
    std::optional<Handle> shade_plot;
    std::optional<Handle> sun;

    bool operator==(const ViewportView&) const = default;
};

struct Viewport {
    EntityCommon common;
    std::vector<Handle> frozen_layers;
    std::string dwg_text;
    ViewportStatus status{true,  false, false, false, false, false, false, false,
                          false, false, false, false, false, false, false, false};
    Point3 center;  // paper space
    double width = 297.0;
    double height = 210.0;
    // Kept on the heap; reads as the defaults until something is set through it.
    ValueBox<ViewportView> view;
    std::int16_t viewport_id = 0;
    // The whole status word as read (DXF 90, the DWG status flags): `status` keeps its low 16 bits;
    // 0x10000 clips to the boundary entity, 0x20000 turns the viewport off.
    std::uint32_t status_flags = 0;
    // DXF 68: 0 off, -1 on but off screen or past the active count, above 0 on (its stacking
    // order). DWG records store no such value.
    std::int16_t status_field = 1;

    bool operator==(const Viewport&) const = default;
};

// The sixteen status booleans of a DWG viewport flag word: bit 15 first, then bits 0 to 14.
ViewportStatus viewport_flag_bits(std::uint16_t flags);

// The values of a table beyond its grid and placement: the style, block and prefix handles, the
// overrides, merged cells, breaks and the values the DWG record carries.
struct TableDetails {
    std::optional<Handle> table_style_handle;
    std::optional<Handle> block_record_handle;
    std::optional<Handle> prefix_handle;
    std::optional<TableOverrides> overrides;
    bool has_overrides = false;
    std::optional<CellStyle> table_cell_style;
    std::string block_name;  // the anonymous block that draws the table
    std::string name;
    std::string description;
    std::vector<Handle> field_handles;
    std::vector<MergedCellRange> merged_ranges;
    std::vector<TableBreakHeight> break_heights;
    std::vector<TableBreakRowRange> break_row_ranges;
    std::optional<BorderOverrides> border_color_overrides;
    bool has_border_color_overrides = false;
    std::optional<BorderOverrides> border_line_weight_overrides;
    bool has_border_line_weight_overrides = false;
    std::optional<BorderOverrides> border_visibility_overrides;
    bool has_border_visibility_overrides = false;
    double break_spacing = 0.0;
    std::int32_t table_value_flags = 0;
    std::int16_t data_version = 0;
    std::uint32_t break_flags = 0;
    std::uint32_t prefix_long = 0;
    std::uint32_t prefix_flag = 0;
    std::int16_t trailer_short = 38;
    std::uint8_t break_flow_direction = 1;  // 1, 2 or 4
    std::uint8_t prefix_byte = 0;

    bool operator==(const TableDetails&) const = default;
};

// The ACAD_TABLE entity; also the payload of a TABLECONTENT object.
struct Table {
    EntityCommon common;
    std::vector<TableRow> rows;
    std::vector<TableColumn> columns;
    Point3 insertion;  // WCS
    Vector3 horizontal_direction{1.0, 0.0, 0.0};
    Vector3 normal{0.0, 0.0, 1.0};
    // Kept on the heap; reads as the defaults until something is set through it.
    ValueBox<TableDetails> details;

    bool operator==(const Table&) const = default;
};

// Most cells `new_table_grid` builds; a larger request (counted in 64 bits), or more than this many
// rows or columns alone, builds no rows and no columns.
inline constexpr std::uint64_t MAX_TABLE_GRID_CELLS = 1'000'000;

Insert new_insert(std::string block_name, const Point3& insertion);
Block new_block_entity(std::string name, const Point3& base_point);
BlockEnd default_block_end();
Seqend default_seqend();
Viewport default_viewport();
// A table of `row_count` rows of height 0.25, each with `column_count` default cells, and
// `column_count` columns of width 2.5. Zero rows or columns give empty arrays; see
// `MAX_TABLE_GRID_CELLS` for the cap.
Table new_table_grid(const Point3& insertion, std::uint32_t row_count, std::uint32_t column_count);

}  // namespace cad
