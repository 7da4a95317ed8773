#pragma once
// The dynamic-block objects (parameters, constraint parameters, actions, grips, the evaluation
// graph and its bookkeeping objects) and the solid-history nodes: one reader collects an object's
// pairs by subclass marker, then builds the payload of its name from them. Content never fails a
// read: a missing or malformed value reads as its default.

#include <cstdint>
#include <string_view>

#include "core/dxf/dxf_pair_reader.h"
#include "core/dxf/objects/dxf_subclass_record.h"
#include "core/dxf/objects/dynamic_block_values.h"
#include "core/model/objects/dynamic_block.h"

namespace cad {

// The primary class marker of a dynamic-block object name; none outside the reader's names.
std::optional<std::string_view> dxf_dynamic_block_class_marker(std::string_view name);

// Reads one object named `name` up to the next code-0 pair, which it hands back. `version` is the
// drawing's version ordinal (0 when unknown); only the curves of history nodes use it, decoded by
// `decoder` when there is one.
Result<DynamicBlockObject> dxf_read_object_dynamic_block(DxfPairReader& reader, std::string_view name,
                                                         std::uint8_t version,
                                                         EmbeddedEntityDecoder decoder = nullptr);

// The payload of `name` from an object's collected pairs.
DynamicBlockData dxf_build_dynamic_block_data(const DxfSubclassRecord& record, std::string_view name,
                                              const ObjectCommon& common,
                                              const DxfCurveDecoding& curves = {});

// The parts the payloads share.
EvalExpr dxf_read_eval_expr(const DxfSubclassRecord& record);
BlockElement dxf_read_block_element(const DxfSubclassRecord& record);
Block1PtParameter dxf_read_block_1pt_parameter(const DxfSubclassRecord& record);
Block2PtParameter dxf_read_block_2pt_parameter(const DxfSubclassRecord& record);
BlockValueSet dxf_read_block_value_set(const DxfSubclassRecord& record, std::string_view subclass,
                                       std::int32_t flags_code, std::int32_t base_code,
                                       std::int32_t label_code);
// The paired connection list: entry i from the i-th value of each code.
std::vector<BlockConnection> dxf_read_block_connections(const DxfSubclassRecord& record,
                                                        std::string_view subclass, std::int32_t code_code,
                                                        std::int32_t name_code);
BlockAction dxf_read_block_action(const DxfSubclassRecord& record);
BlockGrip dxf_read_block_grip(const DxfSubclassRecord& record);
ShHistoryNode dxf_read_sh_history_node(const DxfSubclassRecord& record);
ShSweepBase dxf_read_sh_sweep_base(const DxfSubclassRecord& record, const DxfCurveDecoding& curves = {});

}  // namespace cad
