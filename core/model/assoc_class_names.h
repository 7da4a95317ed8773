#pragma once
// The names of the associative framework's classes (networks, actions, action bodies, action
// parameters, dependencies, constraint groups, array parameters). A class reaches the readers as a
// DXF object name ("ASSOCNETWORK"), a DWG class DXF name or an AcDb class name
// ("AcDbAssocNetwork"), in any letter case; each form folds to one key, and each key has one
// canonical class name.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/model/classes.h"

namespace cad {

// The name with ASCII letters upper-cased, a leading "ACDBASSOC" shortened to "ASSOC", then
// "ACDBDIMASSOC" to "DIMASSOC", "ACDBPERSSUBENTMANAGER" to "PERSUBENTMGR" and the one-D
// "ASSOCALIGNEDIMACTIONBODY" to "ASSOCALIGNEDDIMACTIONBODY".
std::string normalize_assoc_class_name(std::string_view name);

// True when the name's key is one of the 55 associative keys.
bool assoc_dxf_name_for(std::string_view name);

// The canonical AcDb class name of the name's key; none for a name outside the family.
std::optional<std::string_view> assoc_cpp_class_name_for(std::string_view name);

// The record's class name when it has one, else the canonical class name of its DXF name, else
// none.
std::optional<std::string> class_record_with_cached_name(const ClassRecord& record);

// The body kind of a constraint-group node's class name, in any letter case: 1 for the 18 simple
// constraints, 2 to 5 for the angle (two names), parallel, distance and radius-diameter constraints,
// 6 to 13 for the constrained geometry (the four line names all 8); 0 for any other name.
std::uint8_t constraint_node_kind(std::string_view class_name);

// True when the subclass markers hold "AcDbAssoc2dConstraintGroup" (exact case).
bool assoc_class_set_contains_constraint_group(const std::set<std::string, std::less<>>& markers);

}  // namespace cad
