#pragma once
// The parts of a table (the ACAD_TABLE entity and the TABLECONTENT object): rows, columns, cells,
// cell contents, cell styles and typed cell values, with the defaults of a new table.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/model/entities/common.h"
#include "core/model/entities/value_box.h"
#include "core/model/handle.h"

namespace cad {

enum class CellValueType : std::uint32_t {
    Untyped = 0,
    Long = 1,
    Double = 2,
    String = 4,
    Date = 8,
    Point2d = 16,
    Point3d = 32,
    Handle = 64,
    Buffer = 128,
    ResultBuffer = 256,
    General = 512,
};

enum class CellUnitType : std::uint32_t {
    None = 0,
    Distance = 1,
    Angle = 2,
    Area = 4,
    Volume = 8,
    Currency = 16,
    Percentage = 32,
};

// A typed value of a cell content, a custom data item or a field; the empty value has every field
// 0, absent or empty.
struct CellValue {
    std::optional<Handle> handle;
    std::string text;
    std::string format_text;
    std::string value_text;
    std::vector<std::uint8_t> date_bytes;
    double number = 0.0;
    std::array<double, 3> point{0.0, 0.0, 0.0};
    CellUnitType unit_type = CellUnitType::None;
    CellValueType value_type = CellValueType::Untyped;
    std::uint32_t raw_value_type = 0;
    std::uint32_t raw_unit_type = 0;
    std::uint32_t flags = 0;
    std::uint32_t extended_flags = 0;
    std::uint32_t payload_size = 0;

    bool operator==(const CellValue&) const = default;
};

struct CellBorder {
    std::optional<Handle> linetype_handle;
    double spacing = 0.0;
    LineWeight line_weight;  // ByLayer, 0
    EntityColor color = EntityColor::by_block();
    std::uint32_t override_flags = 0;
    std::uint16_t border_type = 1;  // 2 marks the double border
    bool invisible = false;

    bool operator==(const CellBorder&) const = default;
};

struct CellStyle {
    std::optional<Handle> text_style_handle;
    std::string text_style_name;  // DXF names the text style where DWG has its handle
    CellBorder top_border;
    CellBorder right_border;
    CellBorder bottom_border;
    CellBorder left_border;
    std::string format_text;
    std::vector<std::pair<std::uint32_t, CellBorder>> extra_borders;  // (edge flags, border)
    double text_height = 0.18;
    double rotation = 0.0;
    double block_scale = 1.0;
    double horizontal_margin = 0.06;
    double vertical_margin = 0.06;
    double right_margin = 0.06;
    double bottom_margin = 0.06;
    double horizontal_spacing = 0.0;
    double vertical_spacing = 0.0;
    EntityColor background_color = EntityColor::by_block();
    EntityColor content_color = EntityColor::by_block();
    std::uint32_t merge_flags = 0;
    std::uint32_t property_override_flags = 0;
    std::uint32_t format_override_flags = 0;
    std::uint32_t format_property_flags = 0;
    std::uint32_t format_value_type = 0;
    std::uint32_t format_unit_type = 0;
    std::uint32_t alignment = 0;
    std::uint32_t content_layout_flags = 1;
    std::uint32_t edge_flags = 0;
    std::uint16_t margin_override_flags = 0;
    bool background_fill = false;
    std::uint8_t style_type = 1;  // 1 to 5

    bool operator==(const CellStyle&) const = default;
};

// Two points of three coordinates, four sizes and a flag word.
struct ContentGeometry {
    std::array<double, 10> values{};
    std::uint32_t flags = 0;

    bool operator==(const ContentGeometry&) const = default;
};

struct CellAttribute {
    std::string text;
    Handle attribute_definition = 0;
    std::int32_t index = 0;

    bool operator==(const CellAttribute&) const = default;
};

// 0 none, 1 value, 2 field, 4 block.
enum class CellContentType : std::uint32_t { None = 0, Value = 1, Field = 2, Block = 4 };

struct CellContent {
    CellValue value;
    std::optional<Handle> block_handle;
    std::optional<Handle> text_style_handle;
    std::string text_style_name;  // DXF names the text style where DWG has its handle
    std::optional<Handle> field_handle;
    Box<ContentGeometry> geometry;  // seldom set: on the heap
    std::vector<CellAttribute> attributes;
    std::string format_text;
    double rotation = 0.0;
    double block_scale = 1.0;
    double text_height = 0.18;
    EntityColor color = EntityColor::by_block();
    std::uint32_t format_override_flags = 0;
    std::uint32_t format_property_flags = 0;
    std::uint32_t format_value_type = 0;
    std::uint32_t format_unit_type = 0;
    std::uint32_t alignment = 0;
    CellContentType content_type = CellContentType::None;

    bool operator==(const CellContent&) const = default;
};

struct CustomDataItem {
    CellValue value;
    std::string name;

    bool operator==(const CustomDataItem&) const = default;
};

// A table holds many cells and few carry a style override or geometry, so those two live on the
// heap and a plain cell stays small.
struct TableCell {
    std::optional<Handle> cell_handle;
    std::optional<Handle> data_link_handle;
    std::optional<Handle> geometry_handle;
    Box<ContentGeometry> first_geometry;
    Box<CellStyle> override_style;
    std::vector<CellContent> contents;
    std::string tooltip;
    std::vector<CustomDataItem> custom_data_items;
    std::vector<ContentGeometry> geometry;
    double rotation = 0.0;
    double block_scale = 1.0;
    double width_with_gap = 0.0;
    double height_with_gap = 0.0;
    std::uint32_t flags = 0;
    std::uint32_t merged_width = 1;
    std::uint32_t merged_height = 1;
    std::uint32_t value_prefix = 0;
    bool merged = false;
    std::uint32_t custom_data_value = 0;
    std::uint32_t linked_row_count = 0;
    std::uint32_t linked_column_count = 0;
    std::uint32_t linked_extra = 0;
    std::uint32_t style_id = 0;
    std::uint32_t geometry_flags = 0;
    std::uint32_t geometry_count = 0;
    // The older DXF cell's override flag word, extended flags and merged value.
    std::int32_t override_flags = 0;
    std::int32_t extended_flags = 0;
    std::int32_t merged_value = 0;
    std::uint8_t virtual_edge_flags = 0;
    std::uint8_t cell_type = 1;
    bool autofit = false;
    bool has_linked_data = false;
    std::uint8_t cell_flags = 0;
    // A table content's cell: its state value and the second and later 91 of its cell block.
    std::int32_t state = 0;
    std::int32_t value_91 = 0;

    bool operator==(const TableCell&) const = default;
};

struct TableRow {
    std::optional<CellStyle> cell_style;
    std::vector<TableCell> cells;
    std::vector<CustomDataItem> custom_data_items;
    double height = 0.25;
    std::uint32_t custom_data_value = 0;
    std::uint32_t style_id = 0;
    std::int32_t flags = 0;

    bool operator==(const TableRow&) const = default;
};

struct TableColumn {
    std::optional<CellStyle> cell_style;
    std::string name;
    std::vector<CustomDataItem> custom_data_items;
    double width = 2.5;
    std::uint32_t custom_data_value = 0;
    std::uint32_t style_id = 0;
    std::int32_t flags = 0;

    bool operator==(const TableColumn&) const = default;
};

struct MergedCellRange {
    std::uint64_t top_row = 0;
    std::uint64_t left_column = 0;
    std::uint64_t bottom_row = 0;
    std::uint64_t right_column = 0;

    bool operator==(const MergedCellRange&) const = default;
};

// Table-level overrides of the older table layout; each list has one entry per set bit of its
// three-bit group of the override flags (title, header, data rows).
struct TableOverrides {
    std::optional<double> horizontal_cell_margin;
    std::optional<double> vertical_cell_margin;
    std::vector<EntityColor> row_colors;
    std::vector<bool> row_fill_none;
    std::vector<EntityColor> row_fill_colors;
    std::vector<std::int16_t> row_alignments;
    std::vector<Handle> row_text_styles;
    std::vector<std::string> row_text_style_names;  // DXF names the styles
    std::vector<double> row_text_heights;
    std::optional<std::int16_t> flow_direction;
    std::uint32_t override_flags = 0;
    std::optional<bool> title_suppressed;
    std::optional<bool> header_suppressed;

    bool operator==(const TableOverrides&) const = default;
};

// Border overrides of the older table layout: the flag word and one entry per set bit among bits
// 0 to 17, lowest bit first; the entries are colours, line weights or visibilities.
struct BorderOverrides {
    using Entry = std::variant<EntityColor, LineWeight, bool>;

    std::uint32_t flags = 0;
    std::vector<Entry> entries;

    bool operator==(const BorderOverrides&) const = default;
};

struct TableBreakHeight {
    std::array<double, 3> position{0.0, 0.0, 0.0};
    double height = 0.0;
    std::uint32_t flags = 0;

    bool operator==(const TableBreakHeight&) const = default;
};

struct TableBreakRowRange {
    std::array<double, 3> position{0.0, 0.0, 0.0};
    std::uint32_t first_row = 0;
    std::uint32_t last_row = 0;

    bool operator==(const TableBreakRowRange&) const = default;
};

}  // namespace cad
