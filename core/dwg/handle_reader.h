#pragma once
// The object map section (AcDb:Handles): pages of (handle delta, offset delta) pairs giving the
// byte offset of every object record in the object data, and the modular numbers (MS, MC) of the
// byte-aligned parts of DWG files.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/model/handle.h"

namespace cad {

// Handle to signed byte offset, held as (handle, offset) entries in ascending handle order; a later
// entry for a handle replaces the earlier one. The file lists handles almost always in ascending
// order, so the entries are appended as read and sorted only when they are not.
class DwgObjectMap {
public:
    using value_type = std::pair<Handle, std::int64_t>;
    using const_iterator = std::vector<value_type>::const_iterator;

    DwgObjectMap() = default;
    // Entries in the order given; a later one for a handle wins.
    DwgObjectMap(std::initializer_list<value_type> entries);
    // Takes over entries in the order they were read; a later one for a handle wins.
    static DwgObjectMap from_entries(std::vector<value_type> entries);

    // The offset of `handle`, added with offset 0 when missing.
    std::int64_t& operator[](Handle handle);
    // Makes every offset relative to `base` (two's complement arithmetic, as the offsets are read).
    void subtract_from_offsets(std::int64_t base);

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    const_iterator find(Handle handle) const;
    std::size_t count(Handle handle) const { return find(handle) != end() ? 1 : 0; }
    bool contains(Handle handle) const { return find(handle) != end(); }
    // The offset of a handle the map holds; throws std::out_of_range otherwise.
    std::int64_t at(Handle handle) const;

private:
    std::vector<value_type> entries_;
};

// One object map read once and looked at from several places (the read details and the object
// reader): copies share the map instead of holding one each. Read-only once taken over; without a
// map it reads as an empty one.
class DwgSharedObjectMap {
public:
    using const_iterator = DwgObjectMap::const_iterator;

    DwgSharedObjectMap() = default;
    // Takes over `map`; implicit so that a map can be passed wherever a shared one is taken.
    DwgSharedObjectMap(DwgObjectMap map) : map_(std::make_shared<const DwgObjectMap>(std::move(map))) {}

    const DwgObjectMap& map() const { return map_ ? *map_ : empty_map(); }
    std::size_t size() const { return map().size(); }
    bool empty() const { return map().empty(); }
    const_iterator begin() const { return map().begin(); }
    const_iterator end() const { return map().end(); }
    const_iterator find(Handle handle) const { return map().find(handle); }
    std::size_t count(Handle handle) const { return map().count(handle); }
    bool contains(Handle handle) const { return map().contains(handle); }
    // The offset of a handle the map holds; throws std::out_of_range otherwise.
    std::int64_t at(Handle handle) const { return map().at(handle); }

private:
    static const DwgObjectMap& empty_map() {
        static const DwgObjectMap empty;
        return empty;
    }
    std::shared_ptr<const DwgObjectMap> map_;
};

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

// The CRC-16 of DWG check words: reflected polynomial 0xA001 over `bytes`, starting from `seed`.
std::uint16_t dwg_crc16(std::span<const std::uint8_t> bytes, std::uint16_t seed);

// Each page of the object map ends with the CRC-16 of its size word and entries, seeded with this
// value and stored high byte first.
inline constexpr std::uint16_t DWG_OBJECT_MAP_CRC_SEED = 0xC0C1;

// At most this many faults of one object map are described; further ones are only counted.
inline constexpr std::size_t DWG_OBJECT_MAP_FAULT_LIMIT = 16;

// The object map and what was found wrong with its section. A fault is a sentence naming the
// section offset where it was found. Damage never discards the entries read before it: the map
// holds them.
// A handle the map lists more than once: its offsets in the order listed; the last is kept.
struct DwgRepeatedHandle {
    Handle handle = 0;
    std::vector<std::int64_t> offsets;
};

struct DwgObjectMapReading {
    DwgObjectMap map;
    std::vector<std::string> faults;
    // In handle order. Whether a repeat is damage only the records can tell: a program may list a
    // record again where it wrote a later copy of it.
    std::vector<DwgRepeatedHandle> repeated;
    // The pages stopped before the final page of size 2: a page size outside 3..2048 or an overlong
    // number.
    bool stopped_early = false;
};

// The notice of a repeated handle: every offset listed (up to four and the last) and the record
// kept; the others are `former_copies` of it, or records that are not read.
std::string dwg_repeated_handle_text(const DwgRepeatedHandle& repeated, bool former_copies);

// Reads the object map section and checks each page's CRC; never fails.
DwgObjectMapReading dwg_read_object_map_checked(std::span<const std::uint8_t> section);

// The map of `dwg_read_object_map_checked` without its faults.
DwgObjectMap dwg_read_object_map(std::span<const std::uint8_t> section);

// Every handle of the map, ascending.
std::vector<Handle> dwg_object_map_sorted_handles(const DwgObjectMap& map);

// The offset of a handle, or none.
std::optional<std::int64_t> dwg_object_map_find(const DwgObjectMap& map, Handle handle);

}  // namespace cad
