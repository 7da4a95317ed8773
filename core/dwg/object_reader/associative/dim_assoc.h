#pragma once
// The dimension-associativity object (DIMASSOC) and the two persistent-subentity managers
// (PERSUBENTMGR and ASSOCPERSSUBENTMANAGER) as their DWG records hold them.

#include <cstdint>

#include "core/dwg/object_reader/object_record.h"
#include "core/model/objects/assoc_object.h"

namespace cad {

// A DIMASSOC reads at most this many point references over its four slots.
inline constexpr std::size_t DIM_ASSOC_MAX_REFERENCES = 6;

AcDbDimAssoc dwg_read_dim_assoc(DwgStreamSet& streams);
AcDbPersSubentManager dwg_read_pers_subent_manager(DwgStreamSet& streams);
AcDbAssocPersSubentManager dwg_read_assoc_pers_subent_manager(DwgStreamSet& streams);

}  // namespace cad
