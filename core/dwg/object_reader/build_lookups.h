#pragma once
// What the builder and the record decoders share beside the common data: the catalogue entry of an
// object-map handle, the common object handles, points and runs of doubles, and how many items of
// a kind a record's streams can still hold (the bound of every count read from a record).

#include <cstdint>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/dwg/object_reader/object_record.h"
#include "core/dwg/object_reader/type_codes.h"
#include "core/geometry/matrix.h"
#include "core/model/classes.h"
#include "core/model/objects/object_common.h"

namespace cad {

// Class number to the code its records are dispatched under, for the classes whose DXF name has a
// code of its own.
using DwgClassCodeMap = std::unordered_map<std::uint16_t, DwgTypeCode>;

// The map of a drawing's classes: every class numbered 500 or more whose name has a code.
DwgClassCodeMap dwg_class_code_map(const ClassRegistry& classes);

// The outcome of looking a handle up for the catalogue.
struct DwgCatalogNoOffset {
    Handle handle = 0;
    bool operator==(const DwgCatalogNoOffset&) const = default;
};
struct DwgCatalogNegativeOffset {
    Handle handle = 0;
    std::int64_t offset = 0;
    bool operator==(const DwgCatalogNegativeOffset&) const = default;
};
struct DwgCatalogTypeUnreadable {
    Handle handle = 0;
    std::int64_t offset = 0;
    bool operator==(const DwgCatalogTypeUnreadable&) const = default;
};
struct DwgCatalogFound {
    Handle handle = 0;
    std::int64_t offset = 0;
    std::uint16_t raw_type = 0;  // as stored in the record
    DwgTypeCode code = 0;        // as dispatched
    bool operator==(const DwgCatalogFound&) const = default;
};
using DwgCatalogLookup =
    std::variant<DwgCatalogNoOffset, DwgCatalogNegativeOffset, DwgCatalogTypeUnreadable, DwgCatalogFound>;

// The catalogue entry of `handle`: its offset in the object map and the type stored at that
// offset (read without framing the record), with class numbers mapped through `class_codes`.
DwgCatalogLookup dwg_catalog_entry_for(const DwgObjectReader& reader, const DwgClassCodeMap& class_codes,
                                       Handle handle);
// The same for a handle whose offset in the object map is known.
DwgCatalogLookup dwg_catalog_entry_at(const DwgObjectReader& reader, const DwgClassCodeMap& class_codes,
                                      Handle handle, std::int64_t offset);

// The handles of the common object data by the reading rules: the owner, `reactor_count` reactors
// (bounded as the common data bounds them), the extension dictionary unless `xdictionary_absent`,
// then one further handle, which is returned. `common.handle` is left as it is.
Handle read_common_object_handles(DwgStreamSet& set, ObjectCommon& common, std::uint32_t reactor_count,
                                  bool xdictionary_absent);

// 3BD from the main stream.
Point3 read_3bd_point(DwgStreamSet& set);

// `last - first` BD values from the main stream; none when `last` is not above `first`, and never
// more than the main stream's remaining bits can hold (2 bits each).
std::vector<double> read_bd_run(DwgStreamSet& set, std::int32_t first, std::int32_t last);

// ---- The room left in a record's streams -------------------------------------------------------

// Bits from the main stream's position up to the end of the main data (the string stream's start
// where there is one).
std::uint64_t dwg_main_bits_left(const DwgStreamSet& set);
// Bits the handle references can still be read from (the main stream's when there is no handle
// stream).
std::uint64_t dwg_handle_bits_left(const DwgStreamSet& set);
// Bits the texts can still be read from: the string stream's, or the main stream's before AC1021;
// unbounded for a record of AC1021 or later without a string stream, whose texts all read empty.
std::uint64_t dwg_text_bits_left(const DwgStreamSet& set);

// The smallest sizes of items, in bits.
inline constexpr std::uint64_t DWG_MIN_BITS_H = 8;
inline constexpr std::uint64_t DWG_MIN_BITS_T = 2;
inline constexpr std::uint64_t DWG_MIN_BITS_BD = 2;
inline constexpr std::uint64_t DWG_MIN_BITS_RD = 64;

// A count read as a signed 32-bit value bounded for a list: below 1 gives 0, above `cap` gives
// `cap`, and never more than `room / item_bits` items.
std::uint32_t dwg_bounded_count(std::int64_t count, std::uint32_t cap, std::uint64_t room,
                                std::uint64_t item_bits);

// The same bound for a list read from one of a record's streams, the main stream (`item_bits`
// each) or the texts. A count beyond what the stream still holds is a read past the record's
// data: the stream is marked as run out, so that the record is told as cut short. Without a
// string stream (AC1021 on) the texts are not bounded; reading them tells the record.
std::uint32_t dwg_held_main_count(DwgStreamSet& set, std::int64_t count, std::uint32_t cap,
                                  std::uint64_t item_bits);
std::uint32_t dwg_held_text_count(DwgStreamSet& set, std::int64_t count, std::uint32_t cap);

}  // namespace cad
