#pragma once
// The TABLECONTENT object: the cell data of a table held as the table entity's own record, with
// the handles the object lists after its rows.

#include <vector>

#include "core/model/entities/block_refs.h"
#include "core/model/entities/value_box.h"
#include "core/model/handle.h"
#include "core/model/objects/object_common.h"

namespace cad {

// The table's rows, columns, formats and merged ranges are those of `table`: its style handle,
// name, description and merged ranges in the details, the table's format as the details' cell
// style, each row's, column's and cell's format as its cell style.
struct TableContent {
    ObjectCommon common;
    ValueBox<Table> table;  // on the heap so that the object record stays small
    // The handles listed after the rows; zero handles are counted by the list but not kept.
    std::vector<Handle> handles;
};

}  // namespace cad
