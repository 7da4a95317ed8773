/*
 * Decodes the object data of a mixed group of drawing objects into records, reading the streams in
 * stored order. Objects with a plain run of fields have a constexpr row table that is handed to
 * read_rows, while those with lists, optional parts or raw doubles are read by hand. A list's
 * stored count passes through main_items, text_items or handle_items, which bound it by the room
 * in the stream concerned, and the result drives the loop. What links one read to the next is the
 * position in the shared stream set, so a read added, dropped or moved shifts the values after it.
 */
#include "core/dwg/object_reader/objects/named_class/misc.h"

#include <vector>

#include "core/dwg/object_reader/dwg_fields.h"
#include "core/dwg/object_reader/objects/named_class/named_class_reading.h"
#include "core/dwg/object_reader/objects/vba_project.h"
#include "core/embedded/compound_file.h"

namespace cad {

namespace named_class {
namespace {

using Mp = MotionPath;
// Three rows carry code 90 and three carry 340, so the code alone does not identify a field: the
// place in the table does. Keep the rows in stored order when editing.
constexpr DwgField<Mp> MOTION_PATH_ROWS[] = {
    {DwgCode::BL, DWG_EVERY_VERSION, &Mp::int90_1, 90},      // class version
    {DwgCode::H, DWG_EVERY_VERSION, &Mp::handle340_1, 340},  // camera path
    {DwgCode::H, DWG_EVERY_VERSION, &Mp::handle340_2, 340},  // target path
    {DwgCode::H, DWG_EVERY_VERSION, &Mp::handle340_3, 340},  // view
    {DwgCode::BS, DWG_EVERY_VERSION, &Mp::short90_2, 90},    // frame count
    {DwgCode::BS, DWG_EVERY_VERSION, &Mp::short90_3, 90},    // frame rate
    {DwgCode::B, DWG_EVERY_VERSION, &Mp::bool290_1, 290},    // corner deceleration
};
static_assert(dwg_fields_valid(MOTION_PATH_ROWS));

using Cp = CurvePath;
constexpr DwgField<Cp> CURVE_PATH_ROWS[] = {
    {DwgCode::BL, DWG_EVERY_VERSION, &Cp::int90_1, 90},      // class version
    {DwgCode::H, DWG_EVERY_VERSION, &Cp::handle340_1, 340},  // curve
};
static_assert(dwg_fields_valid(CURVE_PATH_ROWS));

using Pp = PointPath;
// The version is a BS here, while the motion and curve paths store a BL under the same code 90.
// The type decides how many bits are taken, so copying the row from those tables would misplace
// the point that follows.
constexpr DwgField<Pp> POINT_PATH_ROWS[] = {
    {DwgCode::BS, DWG_EVERY_VERSION, &Pp::short90_1, 90},  // class version
    {DwgCode::BD3, DWG_EVERY_VERSION, &Pp::point10_1, 10},
};
static_assert(dwg_fields_valid(POINT_PATH_ROWS));

using Tv = TvDeviceProperties;
constexpr DwgField<Tv> TV_DEVICE_ROWS[] = {
    {DwgCode::BL, DWG_EVERY_VERSION, &Tv::int90_1, 90},
    {DwgCode::BS, DWG_EVERY_VERSION, &Tv::short70_1, 70},
    {DwgCode::BL, DWG_EVERY_VERSION, &Tv::int91_1, 91},
    {DwgCode::BLL, DWG_EVERY_VERSION, &Tv::long160_1, 160},
    {DwgCode::BLL, DWG_EVERY_VERSION, &Tv::long161_1, 161},
    {DwgCode::BLL, DWG_EVERY_VERSION, &Tv::long162_1, 162},
    {DwgCode::BL, DWG_EVERY_VERSION, &Tv::int92_1, 92},
    {DwgCode::BD, DWG_EVERY_VERSION, &Tv::real40_1, 40},
    {DwgCode::BD, DWG_EVERY_VERSION, &Tv::real41_1, 41},
};
static_assert(dwg_fields_valid(TV_DEVICE_ROWS));

using Nw = NavisworksModelDef;
constexpr DwgField<Nw> NAVISWORKS_ROWS[] = {
    {DwgCode::BS, DWG_EVERY_VERSION, &Nw::short70_1, 70},  // class version
    {DwgCode::T, DWG_EVERY_VERSION, &Nw::text1_1, 1},      // model path
    {DwgCode::B, DWG_EVERY_VERSION, &Nw::bool290_1, 290},
    {DwgCode::BD3, DWG_EVERY_VERSION, &Nw::point10_1, 10},  // minimum extents
    {DwgCode::BD3, DWG_EVERY_VERSION, &Nw::point11_1, 11},  // maximum extents
    {DwgCode::B, DWG_EVERY_VERSION, &Nw::bool290_2, 290},
};
static_assert(dwg_fields_valid(NAVISWORKS_ROWS));

using Dl = DataLink;
// These rows cover the leading fields alone. data_link reads the rest by hand, because an array
// and a counted list follow that a flat table does not describe.
constexpr DwgField<Dl> DATA_LINK_HEAD_ROWS[] = {
    {DwgCode::T, DWG_EVERY_VERSION, &Dl::text1_1, 1},      // data adapter
    {DwgCode::T, DWG_EVERY_VERSION, &Dl::text300_1, 300},  // description
    {DwgCode::T, DWG_EVERY_VERSION, &Dl::text301_1, 301},  // tooltip
    {DwgCode::T, DWG_EVERY_VERSION, &Dl::text302_1, 302},  // connection string
    {DwgCode::BL, DWG_EVERY_VERSION, &Dl::int90_1, 90},    // option
    {DwgCode::BL, DWG_EVERY_VERSION, &Dl::int91_1, 91},    // update option
    {DwgCode::BL, DWG_EVERY_VERSION, &Dl::int92_1, 92},
};
static_assert(dwg_fields_valid(DATA_LINK_HEAD_ROWS));

// A partial viewing index entry: six BD and a handle.
constexpr std::uint64_t VIEWING_ENTRY_MIN_BITS = 6 * DWG_MIN_BITS_BD;
// A data table column is at least its BL.
constexpr std::uint64_t DATA_COLUMN_MIN_BITS = 2;

// The kinds of value a data table column holds, by its type: a cell is that one value.
enum class DataCellKind { Integer, Real, Text, Handle, None };

// Both data_cells and read_data_cell choose by this kind, so the stream that bounds the cell count
// is the one the cells are then read from. A new kind needs a case in both.
DataCellKind data_cell_kind(std::int32_t column_type) {
    switch (column_type) {
        case 1:
            return DataCellKind::Integer;  // BL
        case 2:
            return DataCellKind::Real;  // BD
        case 3:
            return DataCellKind::Text;  // T
        case 6:
        case 7:
        case 8:
        case 9:
        case 10:
            return DataCellKind::Handle;  // H: an object, owner or pointer reference
        default:
            return DataCellKind::None;  // points, flags and vectors: no layout known, nothing read
    }
}

// `rows` cells bounded by the room of the stream their values come from.
std::uint32_t data_cells(DwgStreamSet& s, std::int32_t column_type, std::int32_t rows) {
    // Integer and real cells share a bound because a BL and a BD each take at least 2 bits, the
    // two-bit prefix that can stand for zero by itself.
    switch (data_cell_kind(column_type)) {
        case DataCellKind::Integer:
        case DataCellKind::Real:
            return main_items(s, rows, 2);
        case DataCellKind::Text:
            return text_items(s, rows);
        case DataCellKind::Handle:
            return handle_items(s, rows);
        // A column type such as 4 gives no cells whatever the row count, so the column is kept
        // with its type and name but an empty cell list.
        default:
            return 0;
    }
}

// Fills the one member that matches the column type and leaves the others at their defaults, so a
// cell can be interpreted only together with its column's int92.
void read_data_cell(DwgStreamSet& s, std::int32_t column_type, DataTableCell& cell) {
    switch (data_cell_kind(column_type)) {
        case DataCellKind::Integer:
            cell.int93 = bl(s);
            break;
        case DataCellKind::Real:
            cell.real40 = bd(s);
            break;
        case DataCellKind::Text:
            cell.text3 = t(s);
            break;
        case DataCellKind::Handle:
            cell.handle360 = h(s);
            break;
        default:
            break;
    }
}

}  // namespace
}  // namespace named_class

AcDbPersSubentManager decode_pers_subent_manager(DwgStreamSet& streams) {
    using namespace named_class;
    DwgStreamSet& s = streams;
    AcDbPersSubentManager r;
    // The number of values comes from the record type, not from the stream.
    for (std::int32_t& x : r.numbers)
        x = bl(s);
    // Reads a count and then that many BL values. The 2 is the smallest size of a BL in bits, and
    // bounding comes before the reserve so that a damaged count does not decide the allocation.
    const auto read_list = [&](std::vector<std::int32_t>& list) {
        const std::uint32_t n = main_items(s, bl(s), 2);
        list.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i)
            list.push_back(bl(s));
    };
    // Each list is preceded by its own count, so the second count can be found only after the
    // first list has been read through.
    read_list(r.first_values);
    read_list(r.second_values);
    return r;
}

namespace named_class {

AuxiliaryData spatial_index(DwgStreamSet& s, const Context&) {
    SpatialIndex r;
    r.timestamp_days = bl(s);
    r.timestamp_milliseconds = bl(s);
    for (double& x : r.real40)
        x = bd(s);
    // The inner bl(s) runs before handle_items is entered, so the room is judged after the count
    // itself has been consumed.
    r.handles = handles(s, handle_items(s, bl(s)));
    // The binary data is passed over.
    const std::uint32_t bytes = main_items(s, bl(s), 8);
    // The seek counts in bits from just behind the byte count: 3 bytes at bit 100 lead to bit 124.
    // The product is formed in 64 bits because eight times a large 32-bit count would wrap.
    dwg_seek_bit(s.main, static_cast<std::int64_t>(dwg_bit_position(s.main) + 8 * std::uint64_t{bytes}));
    return r;
}

AuxiliaryData partial_viewing_index(DwgStreamSet& s, const Context&) {
    PartialViewingIndex r;
    const std::int32_t count = bl(s);
    // The flag is stored only when the count is positive, and the test uses the count as read,
    // before bounding. With a count of 0 nothing more is read and the flag keeps its default; with
    // 2, one flag precedes both entries.
    if (count > 0) r.bool290_1 = b(s);
    const std::uint32_t n = main_items(s, count, VIEWING_ENTRY_MIN_BITS);
    r.entries.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        PartialViewingIndexEntry entry;
        entry.point10 = bd3(s);
        entry.point11 = bd3(s);
        entry.handle330 = h(s);
        r.entries.push_back(entry);
    }
    return r;
}

AuxiliaryData layer_filter(DwgStreamSet& s, const Context&) {
    LayerFilter r;
    // The names are strings, so the bound comes from text_items and not from main_items.
    const std::uint32_t n = text_items(s, bl(s));
    r.layer_names.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i)
        r.layer_names.push_back(t(s));
    return r;
}

AuxiliaryData vba_project(DwgStreamSet& s, const Context& context) {
    // The same record as the fixed-code arm's (R13 and R14 drawings never reach here).
    std::optional<VbaProjectObject> project = decode_vba_project(s, context.family)->project;
    // When the decoder yields no project, the result is still a VBA project record, with default
    // contents, rather than no record.
    return project ? std::move(*project) : VbaProjectObject{};
}

AuxiliaryData motion_path(DwgStreamSet& s, const Context&) {
    return read_rows(s, MOTION_PATH_ROWS);
}

AuxiliaryData curve_path(DwgStreamSet& s, const Context&) {
    return read_rows(s, CURVE_PATH_ROWS);
}

AuxiliaryData point_path(DwgStreamSet& s, const Context&) {
    return read_rows(s, POINT_PATH_ROWS);
}

AuxiliaryData tv_device_properties(DwgStreamSet& s, const Context&) {
    return read_rows(s, TV_DEVICE_ROWS);
}

AuxiliaryData navisworks_model_def(DwgStreamSet& s, const Context&) {
    return read_rows(s, NAVISWORKS_ROWS);
}

// Reads a two-level list: a count of entries, and inside each entry a handle, a count and that
// many pairs of handle and text.
AuxiliaryData context_data_manager(DwgStreamSet& s, const Context&) {
    ContextDataManager r;
    r.handle340_1 = h(s);
    const std::uint32_t n = handle_items(s, bl(s));
    r.entries.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        ContextDataManagerEntry entry;
        entry.handle = h(s);
        // The inner count is bounded afresh for each entry, when the handles of earlier entries
        // have already been taken.
        const std::uint32_t m = handle_items(s, bl(s));
        entry.items.reserve(m);
        for (std::uint32_t j = 0; j < m; ++j) {
            ContextDataManagerItem item;
            item.handle = h(s);
            item.text = t(s);
            entry.items.push_back(std::move(item));
        }
        r.entries.push_back(std::move(entry));
    }
    return r;
}

// Cells are stored column by column: a column's type and name come first, then its cells from the
// first row to the last. With 2 columns and 3 rows, three cells of the first column precede the
// second column's type.
AuxiliaryData data_table(DwgStreamSet& s, const Context&) {
    DataTable r;
    r.short70_1 = bs(s);  // class version
    const std::int32_t columns = bl(s);
    r.int91_1 = bl(s);  // the row count, kept as read
    r.text1_1 = t(s);   // name
    // The column count was read before the row count and the name, so it is held back and bounded
    // here, where the columns begin.
    const std::uint32_t n = main_items(s, columns, DATA_COLUMN_MIN_BITS);
    r.columns.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        DataTableColumn column;
        column.int92 = bl(s);  // column type
        column.text2 = t(s);   // column name
        // Every column has the row count of cells, as far as the data holds them.
        const std::uint32_t cells = data_cells(s, column.int92, r.int91_1);
        // The row count in int91_1 stays as read, so a column may hold fewer cells than it says;
        // code walking the rows must go by the size of cells.
        column.cells.resize(cells);
        for (DataTableCell& cell : column.cells)
            read_data_cell(s, column.int92, cell);
        r.columns.push_back(std::move(column));
    }
    return r;
}

// Uses dwg_read_fields instead of read_rows because the record must stay open for the fields that
// follow the table.
AuxiliaryData data_link(DwgStreamSet& s, const Context&) {
    DataLink r;
    dwg_read_fields(s, DATA_LINK_HEAD_ROWS, r);
    for (std::int16_t& x : r.short170)
        x = bs(s);
    r.int93_1 = bl(s);
    r.text304_1 = t(s);
    const std::uint32_t n = handle_items(s, bl(s));
    r.entries.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        DataLinkEntry target;
        target.handle = h(s);
        target.text = t(s);
        r.entries.push_back(std::move(target));
    }
    // This handle comes after those of the entries, so it must be read after the loop.
    r.handle360_1 = h(s);  // the data table
    return r;
}

// Position and size are raw doubles of a fixed 64 bits, taken straight from the main stream;
// reading them as BD would take a prefix that is not there.
AuxiliaryData geomap_image(DwgStreamSet& s, const Context&) {
    GeomapImage r;
    r.int90_1 = bl(s);                                 // class version
    r.point10_1 = dwg_read_3rd(s.main);                // position
    r.point13_1.first = dwg_read_raw_double(s.main);   // width
    r.point13_1.second = dwg_read_raw_double(s.main);  // height
    r.short70_1 = bs(s);                               // display options
    r.bool280_1 = b(s);                                // clipping
    r.byte281_1 = rc(s);                               // brightness
    r.byte282_1 = rc(s);                               // contrast
    r.byte283_1 = rc(s);                               // fade
    return r;
}

// This object and the three after it consist of a single BS, which initialises the record
// directly.
AuxiliaryData acme_command_history(DwgStreamSet& s, const Context&) {
    return AcmeCommandHistory{bs(s)};
}

AuxiliaryData acme_scope(DwgStreamSet& s, const Context&) {
    return AcmeScope{bs(s)};
}

AuxiliaryData acme_state_manager(DwgStreamSet& s, const Context&) {
    return AcmeStateManager{bs(s)};
}

AuxiliaryData document_options(DwgStreamSet& s, const Context&) {
    return CsacDocumentOptions{bs(s)};
}

}  // namespace named_class

}  // namespace cad
