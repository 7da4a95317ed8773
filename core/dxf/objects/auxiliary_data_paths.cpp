// Data links and data tables, motion, curve and point paths, layer filters, spatial and partial
// viewing indexes, VBA projects, geographic map images, device properties, coordination models
// and context data managers.

#include <array>
#include <string_view>

#include "core/dxf/objects/auxiliary_reader.h"
#include "core/dxf/objects/dxf_object_readers.h"
#include "core/embedded/compound_file.h"

namespace cad {

namespace {

// Values are queued by marker and code together, so a reader finds only those collected under the
// marker it passes; the same code under another marker is a separate queue.
constexpr std::string_view DATA_LINK = "AcDbDataLink";
constexpr std::string_view DATA_TABLE = "AcDbDataTable";
constexpr std::string_view MOTION_PATH = "AcDbMotionPath";
constexpr std::string_view CURVE_PATH = "AcDbCurvePath";
constexpr std::string_view POINT_PATH = "AcDbPointPath";
constexpr std::string_view LAYER_FILTER = "AcDbLayerFilter";
constexpr std::string_view INDEX = "AcDbIndex";
constexpr std::string_view SPATIAL_INDEX = "AcDbSpatialIndex";
constexpr std::string_view PARTIAL_VIEWING_INDEX = "OdDbPartialViewingIndex";
constexpr std::string_view VBA_PROJECT = "AcDbVbaProject";
constexpr std::string_view GEOMAP_IMAGE = "AcDbGeomapImage";
constexpr std::string_view TV_DEVICE = "AcDbTvDeviceProperties";
constexpr std::string_view NAVISWORKS = "AcDbNavisworksModelDef";
constexpr std::string_view CONTEXT_DATA_MANAGER = "AcDbContextDataManager";

using Dl = DataLink;
constexpr std::array<DxfField<Dl>, 8> DATA_LINK_ROWS{{
    aux_row(1, &Dl::text1_1),
    aux_row(300, &Dl::text300_1),
    aux_row(301, &Dl::text301_1),
    aux_row(302, &Dl::text302_1),
    aux_row(90, &Dl::int90_1),
    aux_row(91, &Dl::int91_1),
    aux_row(92, &Dl::int92_1),
    aux_row(93, &Dl::int93_1),
}};

using Mp = MotionPath;
// The three rows of code 340 receive the first, second and third handle in the file, so their
// order here decides which field gets which.
constexpr std::array<DxfField<Mp>, 4> MOTION_PATH_ROWS{{
    aux_row(90, &Mp::int90_1),
    aux_row(340, &Mp::handle340_1),
    aux_row(340, &Mp::handle340_2),
    aux_row(340, &Mp::handle340_3),
}};

using Cp = CurvePath;
constexpr std::array<DxfField<Cp>, 2> CURVE_PATH_ROWS{{
    aux_row(90, &Cp::int90_1),
    aux_row(340, &Cp::handle340_1),
}};

using Pp = PointPath;
// The member's type picks the conversion: code 90 is read as 16 bits here, while the curve path
// above reads it as 32. The point row takes codes 10, 20 and 30.
constexpr std::array<DxfField<Pp>, 2> POINT_PATH_ROWS{{
    aux_row(90, &Pp::short90_1),
    aux_row(10, &Pp::point10_1),
}};

using Gm = GeomapImage;
constexpr std::array<DxfField<Gm>, 2> GEOMAP_HEAD_ROWS{{
    aux_row(90, &Gm::int90_1),
    aux_row(10, &Gm::point10_1),
}};
// Kept apart from the head rows because the value between them is a pair of reals, a type the row
// builder rejects at compile time.
constexpr std::array<DxfField<Gm>, 5> GEOMAP_TAIL_ROWS{{
    aux_row(70, &Gm::short70_1),
    aux_row(280, &Gm::bool280_1),
    aux_row(281, &Gm::byte281_1),
    aux_row(282, &Gm::byte282_1),
    aux_row(283, &Gm::byte283_1),
}};

using Nw = NavisworksModelDef;
// The two code 290 rows take the first and second flag in that order; swapping them would swap the
// fields.
constexpr std::array<DxfField<Nw>, 6> NAVISWORKS_ROWS{{
    aux_row(70, &Nw::short70_1),
    aux_row(1, &Nw::text1_1),
    aux_row(290, &Nw::bool290_1),
    aux_row(10, &Nw::point10_1),
    aux_row(11, &Nw::point11_1),
    aux_row(290, &Nw::bool290_2),
}};

DataLink read_data_link(AuxiliaryValues& v) {
    const std::string_view m = DATA_LINK;
    DataLink r;
    aux_take_rows(v, m, r, DATA_LINK_ROWS);
    // The code rises with the index: element 0 takes code 170, element 1 takes 171, and so on.
    for (std::size_t i = 0; i < r.short170.size(); ++i)
        r.short170[i] = v.i16(m, 170 + static_cast<std::int32_t>(i));
    // This text must be taken before the entries, which draw on the same code 304 queue. With two
    // entries, the object gets the first text and the entries the second and third.
    r.text304_1 = v.text(m, 304);
    v.read_into(r.entries, v.count(m, 94), [&] {
        DataLinkEntry entry;
        entry.handle = v.handle(m, 330);
        entry.text = v.text(m, 304);
        return entry;
    });
    r.handle360_1 = v.handle(m, 360);
    return r;
}

DataTable read_data_table(AuxiliaryValues& v) {
    const std::string_view m = DATA_TABLE;
    DataTable r;
    r.short70_1 = v.i16(m, 70);
    const std::size_t columns = v.count(m, 90);
    r.int91_1 = v.i32(m, 91);
    r.text1_1 = v.text(m, 1);
    // The field keeps the number as the file gave it and only the loop bound is clamped: -5 reads
    // no cells, 250000 reads at most 100000.
    const std::size_t cells = static_cast<std::size_t>(std::clamp(r.int91_1, 0, AUXILIARY_COUNT_CAP));
    v.read_into(r.columns, columns, [&] {
        DataTableColumn column;
        column.int92 = v.i32(m, 92);
        column.text2 = v.text(m, 2);
        // The cell count applies to each column, and the cells of all columns share the same
        // queues. With 3 cells per column, the second column begins at the fourth value of codes
        // 93, 40 and 3.
        v.read_into(column.cells, cells, [&] {
            DataTableCell cell;
            cell.int93 = v.i32(m, 93);
            cell.real40 = v.f64(m, 40);
            cell.text3 = v.text(m, 3);
            return cell;
        });
        return column;
    });
    return r;
}

MotionPath read_motion_path(AuxiliaryValues& v) {
    MotionPath r;
    aux_take_rows(v, MOTION_PATH, r, MOTION_PATH_ROWS);
    // The second and third code-90 values are 16-bit.
    r.short90_2 = v.i16(MOTION_PATH, 90);
    // The row table has already taken the first code 90 value and the line above the second, so
    // this receives the third.
    r.short90_3 = v.i16(MOTION_PATH, 90);
    r.bool290_1 = v.flag(MOTION_PATH, 290);
    return r;
}

SpatialIndex read_spatial_index(AuxiliaryValues& v) {
    SpatialIndex r;
    // A Julian date: whole days, and the rest of the day in milliseconds, halves away from 0.
    const IndexTimestamp timestamp = dxf_split_julian_date(v.f64(INDEX, 40));
    // The timestamp is queued under the index marker and the reals below under the spatial index
    // marker, so these two uses of code 40 do not disturb each other.
    r.timestamp_days = timestamp.julian_day;
    r.timestamp_milliseconds = timestamp.milliseconds;
    for (auto& real : r.real40)
        real = v.f64(SPATIAL_INDEX, 40);
    v.read_into(r.handles, v.count(SPATIAL_INDEX, 90), [&] { return v.handle(SPATIAL_INDEX, 330); });
    return r;
}

PartialViewingIndex read_partial_viewing_index(AuxiliaryValues& v) {
    const std::string_view m = PARTIAL_VIEWING_INDEX;
    PartialViewingIndex r;
    const std::size_t count = v.count(m, 90);
    r.bool290_1 = v.flag(m, 290);
    // A complete entry takes seven values: codes 10, 20 and 30, then 11, 21 and 31, then the
    // handle.
    v.read_into(r.entries, count, [&] {
        PartialViewingIndexEntry entry;
        entry.point10 = v.point3(m, 10);
        entry.point11 = v.point3(m, 11);
        entry.handle330 = v.handle(m, 330);
        return entry;
    });
    return r;
}

VbaProjectObject read_vba_project(AuxiliaryValues& v) {
    // Each binary chunk is decoded by itself, in file order, into one buffer; the buffer goes to
    // the compound-file reader, which never fails, and is released.
    std::vector<std::uint8_t> bytes;
    // The decoded chunks are joined before parsing, because a chunk border can fall anywhere
    // inside the compound file. The chunk list is a temporary that the loop keeps alive until it
    // ends.
    for (const std::string& chunk : v.binary(VBA_PROJECT))
        dxf_decode_hex_bytes(bytes, chunk);
    VbaProjectObject r;
    r.project = compound_file_parse(bytes);
    return r;
}

GeomapImage read_geomap_image(AuxiliaryValues& v) {
    GeomapImage r;
    aux_take_rows(v, GEOMAP_IMAGE, r, GEOMAP_HEAD_ROWS);
    // Takes codes 13 and 23 only, where a whole-point row would also take code 33.
    r.point13_1 = v.point2(GEOMAP_IMAGE, 13);
    aux_take_rows(v, GEOMAP_IMAGE, r, GEOMAP_TAIL_ROWS);
    return r;
}

// No code occurs twice among these takes, so their order does not affect which value a field
// receives.
TvDeviceProperties read_tv_device(AuxiliaryValues& v) {
    const std::string_view m = TV_DEVICE;
    TvDeviceProperties r;
    r.int90_1 = v.i32(m, 90);
    r.short70_1 = v.i16(m, 70);
    r.int91_1 = v.i32(m, 91);
    r.long160_1 = v.i64(m, 160);
    r.long161_1 = v.i64(m, 161);
    r.long162_1 = v.i64(m, 162);
    r.int92_1 = v.i32(m, 92);
    r.real40_1 = v.f64(m, 40);
    r.real41_1 = v.f64(m, 41);
    return r;
}

ContextDataManager read_context_data_manager(AuxiliaryValues& v) {
    const std::string_view m = CONTEXT_DATA_MANAGER;
    ContextDataManager r;
    // The object's own handle has to be taken before the entries, since they use code 340 as well:
    // with two entries, they receive the second and third handles.
    r.handle340_1 = v.handle(m, 340);
    v.read_into(r.entries, v.count(m, 90), [&] {
        ContextDataManagerEntry entry;
        entry.handle = v.handle(m, 340);
        // Items of successive entries continue in the same queues. If the first entry has 2 items,
        // the second entry's first item takes the third value of codes 350 and 3. The count must
        // therefore match the file for later entries to line up.
        v.read_into(entry.items, v.count(m, 91), [&] {
            ContextDataManagerItem item;
            item.handle = v.handle(m, 350);
            item.text = v.text(m, 3);
            return item;
        });
        return entry;
    });
    return r;
}

}  // namespace

// The case labels are positions in the variant computed at compile time, so reordering its
// alternatives needs no change here. An empty result tells the caller that this family does not
// know the kind.
std::optional<AuxiliaryData> dxf_read_data_path_kind(AuxiliaryValues& v, std::size_t kind) {
    switch (kind) {
        case aux_kind<DataLink>():
            return read_data_link(v);
        case aux_kind<DataTable>():
            return read_data_table(v);
        case aux_kind<MotionPath>():
            return read_motion_path(v);
        case aux_kind<CurvePath>():
            return aux_read_rows<CurvePath>(v, CURVE_PATH, CURVE_PATH_ROWS);
        case aux_kind<PointPath>():
            return aux_read_rows<PointPath>(v, POINT_PATH, POINT_PATH_ROWS);
        case aux_kind<LayerFilter>(): {
            LayerFilter r;
            // A count of 5 with only three code 8 texts gives three names and two empty ones, the
            // empty ones being charged to the padding budget.
            v.read_into(r.layer_names, v.count(LAYER_FILTER, 90), [&] { return v.text(LAYER_FILTER, 8); });
            return r;
        }
        case aux_kind<SpatialIndex>():
            return read_spatial_index(v);
        case aux_kind<PartialViewingIndex>():
            return read_partial_viewing_index(v);
        case aux_kind<VbaProjectObject>():
            return read_vba_project(v);
        case aux_kind<GeomapImage>():
            return read_geomap_image(v);
        case aux_kind<TvDeviceProperties>():
            return read_tv_device(v);
        case aux_kind<NavisworksModelDef>():
            return aux_read_rows<NavisworksModelDef>(v, NAVISWORKS, NAVISWORKS_ROWS);
        case aux_kind<ContextDataManager>():
            return read_context_data_manager(v);
        default:
            return std::nullopt;
    }
}

}  // namespace cad
