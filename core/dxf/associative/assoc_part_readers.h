#pragma once
// The part readers of the associative objects, over an object's subclass record or a cursor the
// caller placed. Readers that take the record open a cursor on their own subclass marker (a record
// without it gives the defaults); readers that take a cursor read on from its position and leave it
// after the last pair they consumed. Integers come from the next pair of their code (0 when there
// is none or it does not parse), booleans are integers not 0, narrow fields keep the low bits.
// Counts of 0 or less give no items; larger ones are cut to MAX_ASSOC_ITEMS, and one cursor never
// counts more items than its object holds pairs. Nothing here fails.

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/dxf/objects/dxf_subclass_record.h"
#include "core/model/entities/table_cells.h"
#include "core/model/objects/assoc_object.h"

namespace cad {

// A count from the next 90: none below 1, at most MAX_ASSOC_ITEMS.
inline std::int32_t dxf_assoc_count(DxfPairCursor& cursor) {
    return std::clamp(dxf_cursor_next_i32(cursor, 90), 0, MAX_ASSOC_ITEMS);
}

// Reads `count` items with `read_item` while the cursor's item budget lasts, so that they never
// outnumber the object's pairs.
template <class ReadItem>
void dxf_assoc_items(DxfPairCursor& cursor, std::int32_t count, ReadItem&& read_item) {
    for (std::int32_t i = 0; i < count && cursor.take_item(); ++i)
        read_item();
}

// "AcDbAssocAction".
AssocActionPart dxf_read_assoc_action(const DxfSubclassRecord& record);
// Reads past one action part placed at the cursor, keeping nothing.
void dxf_skip_assoc_action(DxfPairCursor& cursor);
AssocValueParam dxf_read_assoc_value_param(DxfPairCursor& cursor);
// A typed value starting at the cursor's position: a 70 naming the code of the pair after it gives
// the code, any other pair its own code; then the next pair of that code by the code's type.
AssocEvaluatedValue dxf_read_assoc_eval_value(DxfPairCursor& cursor);
// "AcDbAssocDependency".
AssocDependencyPart dxf_read_assoc_dependency(const DxfSubclassRecord& record);
// "AcDbAssocActionParam".
AssocActionParamPart dxf_read_assoc_action_param(const DxfSubclassRecord& record);
// "AcDbAssocCompoundActionParam", with the object's "AcDbAssocActionParam" part.
AssocCompoundParamPart dxf_read_assoc_compound_param(const DxfSubclassRecord& record);
// "AcDbAssocParamBasedActionBody": the value parameters when any are announced, else the trailing
// 90 and 330.
AcDbAssocParamBasedActionBody dxf_read_assoc_param_body(const DxfSubclassRecord& record);
// "AcDbAssocArrayCommonParameters".
AcDbAssocArrayCommonParameters dxf_read_assoc_array_params(const DxfSubclassRecord& record);
// "AcDbPersSubentManager".
AcDbPersSubentManager dxf_read_pers_subent_manager(const DxfSubclassRecord& record);
// "AcDbDimAssoc".
AcDbDimAssoc dxf_read_dim_assoc(const DxfSubclassRecord& record);

// The first node of a constraint group: id, linked ids, then the 290 kept as the node byte.
ConstraintGroupNode dxf_read_constraint_root_head(DxfPairCursor& cursor);
// A further node: id, then the 70 before the linked ids up to AC1024 (`version` 6 and lower), after
// them from AC1027 on.
ConstraintGroupNode dxf_read_constraint_node_head(DxfPairCursor& cursor, std::uint8_t version);
// The body of a node by its class name, upper-cased in ASCII; an unknown name reads nothing.
ConstraintNodeBody dxf_read_constraint_node_body(DxfPairCursor& cursor, std::string_view class_name);

// Gives an empty cell-style list of a table its one default style (text height 0.18, block scale
// 1.0, style type 2, every other field empty, zero or false); a list that holds a style is left as
// it is.
void dxf_default_table_cell_style(std::vector<CellStyle>& styles);
// Gives a table cell without contents its one default content (kind none, no value, text height
// 0.18, block scale 1.0, colour ByBlock: the content every table decoder starts from); a cell that
// holds a content is left as it is.
void dxf_default_table_cell_style(TableCell& cell);

}  // namespace cad
