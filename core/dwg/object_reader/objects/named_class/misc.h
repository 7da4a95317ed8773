#pragma once
// The named objects of no larger family: indexes, the layer filter, the VBA project, paths,
// device properties, the coordination model, the context-data manager, data tables and links, the
// geographic map image and the objects that store only a version. Also the persistent-subentity
// manager's layout, which the associative network's reader takes.

#include "core/dwg/object_reader/object_record.h"
#include "core/model/objects/assoc_object.h"

namespace cad {

// The persistent-subentity manager ("PERSUBENTMGR", "ACDBPERSSUBENTMANAGER").
AcDbPersSubentManager decode_pers_subent_manager(DwgStreamSet& streams);

}  // namespace cad
