#pragma once
// The index and bookkeeping objects that share one record: handle, owner, reactors and extension
// dictionary, a break value, and a part chosen by the object name (INDEX, DUMMY, IDBUFFER,
// LAYER_INDEX, BREAKDATA, BREAKPOINTREF, CELLSTYLEMAP, TABLEGEOMETRY, LONG_TRANSACTION,
// OBJECT_PTR, ACDSRECORD, ACDSSCHEMA, PARTIAL_VIEWING_FILTER).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/geometry/matrix.h"
#include "core/model/entities/table_cells.h"
#include "core/model/handle.h"
#include "core/model/objects/object_common.h"

namespace cad {

// A Julian date split into its day number and the milliseconds into that day.
struct IndexTimestamp {
    std::int32_t julian_day = 0;
    std::int32_t milliseconds = 0;

    bool operator==(const IndexTimestamp&) const = default;
};

struct LayerIndexEntry {
    std::string layer_name;
    Handle ids_handle = 0;
    std::int32_t count = 0;

    bool operator==(const LayerIndexEntry&) const = default;
};

struct BreakPointRef {
    Point3 point_1;
    Point3 point_2;
    std::int32_t value_71 = 0;
    std::int32_t value_91 = 0;
    std::int16_t value_72 = 0;
    // DWG only: the item's first and third 16-bit values and its flag.
    std::int16_t short_1 = 0;
    std::int16_t short_3 = 0;
    bool flag = false;

    bool operator==(const BreakPointRef&) const = default;
};

struct TableGeometryContent {
    Point3 point_1;
    Point3 point_2;
    double real_43 = 0.0;
    double real_44 = 0.0;
    double real_45 = 0.0;
    double real_46 = 0.0;
    std::int32_t value_95 = 0;

    bool operator==(const TableGeometryContent&) const = default;
};

struct TableGeometryCell {
    std::int32_t value_93 = 0;
    double real_40 = 0.0;
    double real_41 = 0.0;
    Handle handle = 0;
    std::vector<TableGeometryContent> contents;

    bool operator==(const TableGeometryCell&) const = default;
};

// One cell style of a cell style map: its name, id and class, and its formats. The style's borders
// are the map's grid lines: a grid of a single edge bit 1, 2, 4 or 8 is the top, right, bottom or
// left border, every other grid an extra border under its edge mask; `edge_flags` ORs the masks.
// A grid's visible flag is the border's `invisible` cleared.
struct NamedCellStyle {
    std::string name;
    std::int32_t id = 0;
    std::int32_t style_class = 0;
    CellStyle style;
    std::array<std::int32_t, 4> table_values{};  // 90 to 93 of the table format
    std::int16_t value_170 = 0;
    std::int16_t value_171 = 0;

    bool operator==(const NamedCellStyle&) const = default;
};

// The parts chosen by the object name; the alternatives keep this order.
struct IndexOther {
    bool operator==(const IndexOther&) const = default;
};
struct IndexBreakData {
    std::vector<BreakPointRef> refs;
    Handle reference_handle = 0;
    Handle second_handle = 0;  // DWG only

    bool operator==(const IndexBreakData&) const = default;
};
struct IndexCellStyleMap {
    std::vector<NamedCellStyle> styles;

    bool operator==(const IndexCellStyleMap&) const = default;
};
struct IndexAcdsRecord {
    bool operator==(const IndexAcdsRecord&) const = default;
};
struct IndexAcdsSchema {
    bool operator==(const IndexAcdsSchema&) const = default;
};
struct IndexDummy {
    bool operator==(const IndexDummy&) const = default;
};
struct IndexIdBuffer {
    std::vector<Handle> ids;
    std::uint8_t class_version = 0;  // DWG only

    bool operator==(const IndexIdBuffer&) const = default;
};
struct IndexPlain {
    IndexTimestamp timestamp;

    bool operator==(const IndexPlain&) const = default;
};
struct IndexLayerIndex {
    std::vector<LayerIndexEntry> entries;
    IndexTimestamp timestamp;

    bool operator==(const IndexLayerIndex&) const = default;
};
struct IndexLongTransaction {
    bool operator==(const IndexLongTransaction&) const = default;
};
struct IndexObjectPtr {
    bool operator==(const IndexObjectPtr&) const = default;
};
struct IndexPartialViewingFilter {
    bool operator==(const IndexPartialViewingFilter&) const = default;
};
struct IndexTableGeometry {
    std::vector<TableGeometryCell> cells;
    std::int32_t value_90 = 0;
    std::int32_t value_91 = 0;

    bool operator==(const IndexTableGeometry&) const = default;
};

using IndexObjectKind = std::variant<IndexOther,                 // 0 BREAKPOINTREF
                                     IndexBreakData,             // 1
                                     IndexCellStyleMap,          // 2
                                     IndexAcdsRecord,            // 3
                                     IndexAcdsSchema,            // 4
                                     IndexDummy,                 // 5
                                     IndexIdBuffer,              // 6
                                     IndexPlain,                 // 7 INDEX
                                     IndexLayerIndex,            // 8
                                     IndexLongTransaction,       // 9
                                     IndexObjectPtr,             // 10
                                     IndexPartialViewingFilter,  // 11
                                     IndexTableGeometry>;        // 12

// The part of an object name (compared upper-cased); a name none of the thirteen gives `IndexOther`.
IndexObjectKind index_object_kind_of(std::string_view name);
// The object name of a part.
std::string_view index_object_kind_name(const IndexObjectKind& kind);

struct IndexObject {
    ObjectCommon common;
    std::int16_t break_value = 0;
    IndexObjectKind kind;

    bool operator==(const IndexObject&) const = default;
};

}  // namespace cad
