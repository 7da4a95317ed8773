#pragma once
// The object map section (AcDb:Handles): pages of (handle delta, offset delta) pairs giving the
// byte offset of every object record in the object data, and the modular numbers (MS, MC) of the
// byte-aligned parts of DWG files.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/model/handle.h"
#include "core/platform/handle_hash.h"

namespace cad {

// Handle to signed byte offset; a later entry for a handle replaces the earlier one.
using DwgObjectMap = HandleMap<std::int64_t>;

// The longest runs a modular number may take; a longer run is damage.
inline constexpr std::size_t DWG_MS_MAX_WORDS = 4;
inline constexpr std::size_t DWG_MC_MAX_BYTES = 10;

// A modular number read from bytes: its value, the offset after it, and whether it ended
// properly (a terminating word or byte within the length limit). A number cut off by the end of
// the bytes keeps the value so far.
struct DwgModularValue {
    std::uint64_t value = 0;
    std::size_t next = 0;
    bool overlong = false;  // the continuation bit was still set after the longest run
};

// MS at `offset`: little-endian words, 15 bits each, bit 15 set means another word follows.
DwgModularValue dwg_read_modular_short(std::span<const std::uint8_t> bytes, std::size_t offset);
// MC at `offset`: 7 bits per byte, bit 7 set means another byte follows.
DwgModularValue dwg_read_modular_char(std::span<const std::uint8_t> bytes, std::size_t offset);
// Signed MC: the last byte contributes 6 bits and its bit 6 makes the value negative. `value`
// holds the two's complement of the signed result.
DwgModularValue dwg_read_modular_char_signed(std::span<const std::uint8_t> bytes, std::size_t offset);

// Reads the object map section; never fails, a damaged section gives the entries before the
// damage.
DwgObjectMap dwg_read_object_map(std::span<const std::uint8_t> section);

// Every handle of the map, ascending.
std::vector<Handle> dwg_object_map_sorted_handles(const DwgObjectMap& map);

// The offset of a handle, or none.
std::optional<std::int64_t> dwg_object_map_find(const DwgObjectMap& map, Handle handle);

}  // namespace cad
