#pragma once
// The sort-entities table of a block: sort handles that replace some entities' own handles when
// the block's entities are ordered for drawing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model/entities/value_box.h"
#include "core/model/handle.h"
#include "core/model/objects/object_common.h"
#include "core/platform/handle_hash.h"

namespace cad {

inline constexpr std::uint8_t NO_DRAWING_VERSION = 255;

struct SortEntitiesTable {
    ObjectCommon common;
    // (entity handle, sort handle) in insertion order; at most one entry per entity handle.
    std::vector<std::pair<Handle, Handle>> entries;
    // Entity handle to position in `entries`.
    HandleMap<std::size_t> index;
    // The object's DXF pairs as read; absent for tables read from DWG. On the heap so that the
    // object record stays small.
    Box<std::vector<std::pair<std::int32_t, std::string>>> raw_pairs;
    Handle block_handle = 0;
    // The document's version byte when the table was read from DXF; NO_DRAWING_VERSION otherwise.
    std::uint8_t drawing_version = NO_DRAWING_VERSION;
};

SortEntitiesTable new_sort_entities_table();

// Replaces the entity's sort handle in place and returns the previous one, or appends the entry
// and returns none.
std::optional<Handle> sort_entities_insert(SortEntitiesTable& table, Handle entity, Handle sort);

// The entity's sort handle, or none.
std::optional<Handle> sort_handle_of(const SortEntitiesTable& table, Handle entity);

// What the DXF fill carries from one pair to the next: the entity handle of the last code 331
// not yet used by a code 5.
struct SortEntitiesDxfState {
    std::optional<Handle> pending_entity;
};

// One (group code, text) pair of a SORTENTSTABLE object, in file order: kept in the raw pairs;
// code 5 sets the own handle while it is 0 and otherwise completes a pair started by code 331;
// code 330 sets the block handle. Handle texts are hexadecimal with an optional leading "+"; a
// text that is not one changes nothing.
void sort_entities_dxf_pair(SortEntitiesTable& table, SortEntitiesDxfState& state, std::int32_t code,
                            std::string_view text);

// An unsigned 64-bit hexadecimal number: an optional "+", then one or more hexadecimal digits of
// either case, nothing else, at most 64 bits; none otherwise.
std::optional<Handle> parse_hex_handle(std::string_view text);

}  // namespace cad
