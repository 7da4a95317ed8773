#pragma once
// Decoders of the small fixed-layout objects: SCALE, DBCOLOR, IMAGEDEF, IMAGEDEF_REACTOR,
// RASTERVARIABLES, WIPEOUTVARIABLES, SPATIAL_FILTER, SORTENTSTABLE and the underlay definitions.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/dwg/object_reader/object_record.h"
#include "core/geometry/matrix.h"
#include "core/model/entities/area_kinds.h"
#include "core/model/entities/common.h"
#include "core/model/read_error.h"

namespace cad {

inline constexpr std::uint32_t DWG_MAX_SORT_ENTRIES = 100000;

struct DecodedScale {
    std::string name;
    double paper_units = 0.0;
    double drawing_units = 0.0;
    std::uint16_t flag = 0;
    bool unit_scale = false;
};

struct DecodedDbColor {
    EntityColor color;
    std::string color_name;
    std::string book_name;
};

struct DecodedImageDef {
    std::string file_path;
    double width = 0.0;   // pixels
    double height = 0.0;  // pixels
    double pixel_width = 0.0;
    double pixel_height = 0.0;
    std::int32_t class_version = 0;
    bool loaded = false;
    std::uint8_t resolution_units = 0;
};

struct DecodedRasterVariables {
    std::int32_t class_version = 0;
    std::uint16_t image_frame = 0;
    std::uint16_t image_quality = 0;
    std::uint16_t units = 0;
};

struct DecodedSpatialFilter {
    std::vector<Point2> points;  // at most 32767
    Vector3 normal;
    Point3 origin;
    bool display_boundary = false;
    std::optional<double> front_clip;
    std::optional<double> back_clip;
    std::array<double, 12> first_transform{};
    std::array<double, 12> second_transform{};
};

struct DecodedSortEntsTable {
    // (sort handle, entity handle) in stream order.
    std::vector<std::pair<Handle, Handle>> entries;
    Handle block_owner = 0;
};

// The class version is read and not kept by the object.
struct DecodedImageDefReactor {
    std::int32_t class_version = 0;
};

struct DecodedWipeoutVariables {
    std::int16_t display_frame = 0;
};

// PDFDEFINITION, DWFDEFINITION and DGNDEFINITION: the file, then the underlay's name inside it.
struct DecodedUnderlayDefinition {
    UnderlayKind kind = UnderlayKind::Pdf;
    std::string file_name;
    std::string item_name;
};

Result<DecodedScale> decode_scale(DwgStreamSet& set);
Result<DecodedDbColor> decode_db_color(DwgStreamSet& set);
Result<DecodedImageDef> decode_image_def(DwgStreamSet& set);
Result<DecodedRasterVariables> decode_raster_variables(DwgStreamSet& set);
Result<DecodedSpatialFilter> decode_spatial_filter(DwgStreamSet& set);
Result<DecodedSortEntsTable> decode_sort_ents_table(DwgStreamSet& set);
Result<DecodedImageDefReactor> decode_image_def_reactor(DwgStreamSet& set);
Result<DecodedWipeoutVariables> decode_wipeout_variables(DwgStreamSet& set);
Result<DecodedUnderlayDefinition> decode_underlay_definition(DwgStreamSet& set, UnderlayKind kind);
// The definition of one format, as the registry calls it.
template <UnderlayKind Kind>
Result<DecodedUnderlayDefinition> decode_underlay_definition_of(DwgStreamSet& set) {
    return decode_underlay_definition(set, Kind);
}

}  // namespace cad
