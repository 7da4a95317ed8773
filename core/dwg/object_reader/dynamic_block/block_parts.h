#pragma once
// The parts dynamic-block records are built from, read from a record's streams: the typed
// evaluation value and expression, the block element, connection lists, the one- and two-point
// parameters, the value set, the action with and without a base point, the grip and the constraint
// parameters. Each reads its fields in order and leaves the streams after them; none fails, data
// that runs out reads as zeros.

#include <cstdint>
#include <vector>

#include "core/dwg/object_reader/object_record.h"
#include "core/model/objects/dynamic_block.h"

namespace cad {

// A BL-counted list of a dynamic-block record holds at most this many entries.
inline constexpr std::uint32_t DWG_DYNAMIC_BLOCK_LIST_CAP = 100000;

// A count read from the record bounded for a list: below 1 gives 0, above the cap gives the cap,
// and never more entries than the main data still holds at `item_bits` each.
std::uint32_t dwg_dynamic_block_count(const DwgStreamSet& streams, std::int64_t count,
                                      std::uint64_t item_bits);

// The value that `code` (taken unsigned) selects: 1 T, 10 and 11 two RD, 40 BD, 70 BS, 90 BL,
// 91 H; any other code reads nothing.
EvalValue decode_eval_value(DwgStreamSet& streams, std::uint16_t code);

EvalExpr decode_eval_expr(DwgStreamSet& streams);
BlockElement decode_block_element(DwgStreamSet& streams);
// BL code, then T name.
BlockConnection decode_connection(DwgStreamSet& streams);
// BL count, then that many connections.
std::vector<BlockConnection> decode_param_connections(DwgStreamSet& streams);
Block1PtParameter decode_block_1pt_parameter(DwgStreamSet& streams);
Block2PtParameter decode_block_2pt_parameter(DwgStreamSet& streams);
BlockValueSet decode_block_value_set(DwgStreamSet& streams);
BlockAction decode_block_action(DwgStreamSet& streams);
BlockActionWithBasePoint decode_block_action_with_base_point(DwgStreamSet& streams);
BlockGrip decode_block_grip(DwgStreamSet& streams);
BlockConstraintParameter decode_block_constraint_parameter(DwgStreamSet& streams);
BlockLinearConstraintParameter decode_block_linear_constraint_parameter(DwgStreamSet& streams);

}  // namespace cad
