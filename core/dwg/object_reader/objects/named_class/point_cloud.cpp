/*
 * Decodes the point-cloud records of a DWG stream set into AuxiliaryData values. Both definitions
 * go through one row table and differ only in the type that wraps the result, and each reactor is
 * a single BL. The colour map reads a version, three texts and then two ramp lists with the same
 * helper. Reads follow stream order, so moving one would shift the values after it.
 */
#include "core/dwg/object_reader/objects/named_class/point_cloud.h"

#include "core/dwg/object_reader/dwg_fields.h"
#include "core/dwg/object_reader/objects/named_class/named_class_reading.h"

namespace cad {

namespace named_class {
namespace {

using Pd = PointCloudDefData;
constexpr DwgField<Pd> DEF_ROWS[] = {
    {DwgCode::BL, DWG_EVERY_VERSION, &Pd::version, 90},
    {DwgCode::T, DWG_EVERY_VERSION, &Pd::text1_1, 1},        // source file name
    {DwgCode::B, DWG_EVERY_VERSION, &Pd::bool280_1, 280},    // valid
    {DwgCode::BLL, DWG_EVERY_VERSION, &Pd::long160_1, 160},  // point count
    {DwgCode::BD3, DWG_EVERY_VERSION, &Pd::point10_1, 10},   // minimum extents
    {DwgCode::BD3, DWG_EVERY_VERSION, &Pd::point11_1, 11},   // maximum extents
};
static_assert(dwg_fields_valid(DEF_ROWS));

}  // namespace
}  // namespace named_class

PointCloudDefData decode_point_cloud_def_common(DwgStreamSet& streams) {
    using namespace named_class;
    PointCloudDefData r;
    dwg_read_fields(streams, DEF_ROWS, r);
    return r;
}

std::vector<ColorMapScheme> decode_point_cloud_color_ramp(DwgStreamSet& streams) {
    using namespace named_class;
    DwgStreamSet& s = streams;
    std::vector<ColorMapScheme> ramps;
    // A ramp is at least its BS and its BL.
    const std::uint32_t n = main_items(s, bl(s), 4);
    // The 4 bits a ramp are 2 for the shortest BS and 2 for the shortest BL, so n is held to what
    // the stream can contain before memory is reserved. The texts don't count towards it, as they
    // have their own bound below.
    ramps.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        ColorMapScheme ramp;
        ramp.short70 = bs(s);
        const std::uint32_t m = text_items(s, bl(s));
        ramp.texts.reserve(m);
        for (std::uint32_t j = 0; j < m; ++j)
            ramp.texts.push_back(t(s));
        ramps.push_back(std::move(ramp));
    }
    return ramps;
}

namespace named_class {

AuxiliaryData point_cloud_def(DwgStreamSet& s, const Context&) {
    return PointCloudDef{decode_point_cloud_def_common(s)};
}

AuxiliaryData point_cloud_def_ex(DwgStreamSet& s, const Context&) {
    return PointCloudDefEx{decode_point_cloud_def_common(s)};
}

AuxiliaryData point_cloud_def_reactor(DwgStreamSet& s, const Context&) {
    return PointCloudDefReactor{bl(s)};
}

AuxiliaryData point_cloud_def_reactor_ex(DwgStreamSet& s, const Context&) {
    return PointCloudDefReactorEx{bl(s)};
}

AuxiliaryData point_cloud_color_map(DwgStreamSet& s, const Context&) {
    PointCloudColorMap r;
    r.short70_1 = bs(s);  // class version
    r.text1_1 = t(s);
    r.text1_2 = t(s);
    r.text1_3 = t(s);
    // Nothing but its own counts marks the end of a list, so the first must be read in full before
    // the second starts.
    r.schemes_a = decode_point_cloud_color_ramp(s);
    r.schemes_b = decode_point_cloud_color_ramp(s);
    return r;
}

}  // namespace named_class

}  // namespace cad
