#pragma once
// Point-cloud definitions (plain and extended), their reactors and the colour map.

#include <vector>

#include "core/dwg/object_reader/object_record.h"
#include "core/model/objects/auxiliary_objects.h"

namespace cad {

// The fields both definitions share.
PointCloudDefData decode_point_cloud_def_common(DwgStreamSet& streams);

// One ramp list of the colour map.
std::vector<ColorMapScheme> decode_point_cloud_color_ramp(DwgStreamSet& streams);

}  // namespace cad
