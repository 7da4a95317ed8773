#pragma once
// The parts that many associative objects share, as their DWG records hold them: the action part
// with its object references, owned handles and value parameters; typed values; the dependency
// part; the action-parameter parts; the param-based action body and the bodies built on it (entity
// action bodies, array action bodies); the array parameters with their items.
//
// Reading rules of every reader here: values from the main stream, texts by the T rule, handles
// by the H rule (core/dwg/object_reader/object_record.h). Nothing fails; past the end of the data
// every value reads zero. Every count is cut to MAX_ASSOC_ITEMS and to the items the streams can
// still hold.

#include <cstdint>
#include <vector>

#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/object_record.h"
#include "core/model/objects/assoc_object.h"
#include "core/model/versions.h"

namespace cad {

// The least bits one item of a list takes in each stream it is read from.
struct AssocItemBits {
    std::uint64_t main = 0;
    std::uint64_t handles = 0;
    std::uint64_t texts = 0;
};

// Items of one handle, one bit and a handle, one BL, one text.
inline constexpr AssocItemBits ASSOC_HANDLE_ITEM{0, DWG_MIN_BITS_H, 0};
inline constexpr AssocItemBits ASSOC_OBJECT_REF_ITEM{1, DWG_MIN_BITS_H, 0};
inline constexpr AssocItemBits ASSOC_NUMBER_ITEM{2, 0, 0};
inline constexpr AssocItemBits ASSOC_TEXT_ITEM{0, 0, DWG_MIN_BITS_T};

// A BL count cut to 0 .. MAX_ASSOC_ITEMS and to what the streams still hold of items of `bits`.
std::uint32_t dwg_read_assoc_count(DwgStreamSet& streams, AssocItemBits bits);

AssocActionPart dwg_read_assoc_action_part(DwgStreamSet& streams);
// `count` handles (already bounded by the caller).
std::vector<Handle> dwg_read_assoc_handle_list(DwgStreamSet& streams, std::uint32_t count);
// A BL count, then that many handles.
std::vector<Handle> dwg_read_assoc_counted_handles(DwgStreamSet& streams);
std::vector<AssocValueParam> dwg_read_assoc_value_params(DwgStreamSet& streams, std::uint32_t count);
// A BL count, then that many value parameters.
std::vector<AssocValueParam> dwg_read_assoc_counted_value_params(DwgStreamSet& streams);
AssocEvaluatedValue dwg_read_assoc_value(DwgStreamSet& streams);
AssocDependencyPart dwg_read_assoc_dependency(DwgStreamSet& streams);
AssocActionParamPart dwg_read_assoc_action_param(DwgStreamSet& streams, DwgVersion version);
AssocCompoundParamPart dwg_read_assoc_compound_param(DwgStreamSet& streams, DwgVersion version,
                                                     bool with_extra);
AssocSingleDependencyParamPart dwg_read_assoc_single_dependency_param(DwgStreamSet& streams,
                                                                      DwgVersion version);

// The param-based body part: empty from AC1027 on. Its trailing number and handle (`number_4`,
// `handle`) are read by the entity action body after it, never by the part itself.
AcDbAssocParamBasedActionBody dwg_read_assoc_param_body(DwgStreamSet& streams, DwgVersion version);
// Kind 0 restore entity state, 1 multileader, 2 aligned, 3 three-point angular, 4 ordinate, 5 rotated
// dimension.
AssocEntityActionBody dwg_read_assoc_entity_action_body(DwgStreamSet& streams, DwgVersion version,
                                                        std::uint8_t kind);
AssocArrayActionBodyPart dwg_read_assoc_array_action_body(DwgStreamSet& streams, DwgVersion version);
AcDbAssocArrayCommonParameters dwg_read_assoc_array_params(DwgStreamSet& streams);

}  // namespace cad
