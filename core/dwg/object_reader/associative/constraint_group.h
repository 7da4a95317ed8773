#pragma once
// The 2D constraint group (ASSOC2DCONSTRAINTGROUP) as its DWG record holds it: the action part,
// the group's frame and handles, then its nodes (constrained geometry and constraints), each a
// header and a body chosen by the node's class name.
//
// Up to AC1024 the nodes follow the node count as a counted list, each with its class name
// inline; from AC1027 on a first node, a table of class names and a list of entries come first,
// then one header and body per entry.

#include <cstdint>
#include <string_view>

#include "core/dwg/object_reader/object_record.h"
#include "core/model/objects/assoc_object.h"
#include "core/model/versions.h"

namespace cad {

// id, then the byte before (to AC1024) or after (from AC1027) the linked ids.
ConstraintGroupNode dwg_read_constraint_node_header(DwgStreamSet& streams, DwgVersion version);
ConstraintPart dwg_read_constraint_common(DwgStreamSet& streams);
DimensionalConstraintPart dwg_read_dimensional_constraint_common(DwgStreamSet& streams);
// The body of a node of `class_name`; an unknown or empty name reads nothing.
ConstraintNodeBody dwg_read_assoc_constraint_group(DwgStreamSet& streams, std::string_view class_name,
                                                   DwgVersion version);

AcDbAssoc2dConstraintGroup dwg_read_constraint_group_object(DwgStreamSet& streams, DwgVersion version);

}  // namespace cad
