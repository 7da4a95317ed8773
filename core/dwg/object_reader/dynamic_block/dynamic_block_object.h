#pragma once
// The dynamic-block objects of registered classes (parameters, constraint parameters, actions,
// grips, the evaluation graph, representation and purge-preventer records) and the solid-history
// objects of 3D solids, each read by its class's DXF name. A reader that does not know a name
// declines it before reading anything, so the next reader starts where it would have.

#include <optional>
#include <string_view>

#include "core/dwg/object_reader/object_record.h"
#include "core/model/entities/modeler.h"
#include "core/model/objects/dynamic_block.h"
#include "core/model/read_error.h"
#include "core/model/versions.h"

namespace cad {

// A dynamic-block object after its common data. The name is compared after ASCII upper-casing;
// names shorter than 11 or longer than 39 bytes and names of no dynamic-block class are declined.
std::optional<DynamicBlockData> dwg_read_dynamic_block_object(DwgStreamSet& streams,
                                                              std::string_view upper_name);

// A solid-history object after its common data. The name is compared exactly (the caller
// upper-cases it); any other name is declined.
std::optional<DynamicBlockData> dwg_read_solid_history_object(DwgStreamSet& streams,
                                                              std::string_view upper_name,
                                                              DwgFormatFamily family, DwgVersion version);

// The record of code 133 (BLOCKREPRESENTATION): BS version, then the block's handle.
Result<RepresentationData> decode_block_representation(DwgStreamSet& streams);

// The DXF name and class name of the object a BLOCKREPRESENTATION record makes.
inline constexpr std::string_view BLOCK_REPRESENTATION_DXF_NAME = "ACDB_BLOCKREPRESENTATION_DATA";
inline constexpr std::string_view BLOCK_REPRESENTATION_CLASS_NAME = "AcDbBlockRepresentationData";

// The entity record of an angular constraint parameter entity, by the parts that fill it as the
// DXF reader fills them: the value-set text (307) is not stored in DWG and stays empty.
AngularConstraintParameter dwg_angular_constraint_parameter_of(BlockAngularConstraintParameter&& parameter);

}  // namespace cad
