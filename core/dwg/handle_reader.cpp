/*
 * Reads the object map, which leads from handles to record offsets, and keeps it as a vector
 * sorted by handle with each handle once. The checked reader walks the pages of the section, adds
 * up the differences coded as modular numbers, compares each complete page with its CRC and
 * collects faults as text while keeping the records it could read. Repeated handles are gathered
 * from the raw entries first, since building the map then drops all but the last of each. Lookups
 * are binary searches and depend on the order that `from_entries` and `operator[]` maintain.
 */
#include "core/dwg/handle_reader.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/model/read_error.h"

namespace cad {

namespace {

// Compares handles only. The stable sorts therefore leave equal handles in file order, and a
// search can probe with any offset, here 0.
bool handle_less(const DwgObjectMap::value_type& a, const DwgObjectMap::value_type& b) {
    return a.first < b.first;
}

}  // namespace

DwgObjectMap::DwgObjectMap(std::initializer_list<value_type> entries)
    : DwgObjectMap(from_entries(std::vector<value_type>(entries))) {}

DwgObjectMap DwgObjectMap::from_entries(std::vector<value_type> entries) {
    DwgObjectMap map;
    // `>=` also catches equal neighbours, so entries that pass the scan are strictly ascending and
    // need neither sorting nor thinning out.
    const auto out_of_order = [](const value_type& a, const value_type& b) { return a.first >= b.first; };
    if (std::adjacent_find(entries.begin(), entries.end(), out_of_order) != entries.end()) {
        // Out of order or repeated: a stable sort keeps the entries of one handle in file order,
        // and the last of them is kept.
        std::stable_sort(entries.begin(), entries.end(), handle_less);
        std::size_t kept = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // An entry is skipped while the next has the same handle: (5,10), (7,20), (5,30) sorts
            // to (5,10), (5,30), (7,20) and leaves (5,30), (7,20). `kept` never overtakes `i`, so
            // compacting in place overwrites nothing still to be read.
            if (i + 1 < entries.size() && entries[i + 1].first == entries[i].first) continue;
            entries[kept++] = entries[i];
        }
        entries.resize(kept);
    }
    map.entries_ = std::move(entries);
    return map;
}

// A missing handle is inserted with offset 0. Handles that arrive in ascending order are appended
// without a search. The reference points into the vector, so a later insertion can invalidate it.
std::int64_t& DwgObjectMap::operator[](Handle handle) {
    if (entries_.empty() || entries_.back().first < handle) return entries_.emplace_back(handle, 0).second;
    // The last handle is not below the one sought, as the line above has ruled that out, so `at`
    // is never the end and may be dereferenced.
    const auto at = std::lower_bound(entries_.begin(), entries_.end(), value_type{handle, 0}, handle_less);
    if (at->first == handle) return at->second;
    return entries_.insert(at, value_type{handle, 0})->second;
}

// The subtraction runs on unsigned values, where a damaged offset wraps around; in signed
// arithmetic the overflow would be undefined.
void DwgObjectMap::subtract_from_offsets(std::int64_t base) {
    for (value_type& entry : entries_)
        entry.second = static_cast<std::int64_t>(static_cast<std::uint64_t>(entry.second) -
                                                 static_cast<std::uint64_t>(base));
}

DwgObjectMap::const_iterator DwgObjectMap::find(Handle handle) const {
    const auto at = std::lower_bound(entries_.begin(), entries_.end(), value_type{handle, 0}, handle_less);
    return at != entries_.end() && at->first == handle ? at : entries_.end();
}

std::int64_t DwgObjectMap::at(Handle handle) const {
    const auto found = find(handle);
    if (found == end()) throw std::out_of_range("handle not in the object map");
    return found->second;
}

// Joins 16-bit words, low byte first, each giving 15 bits with the lowest group first; the top bit
// says that another word follows. The bytes 01 80 02 00 give 1 + (2 << 15) = 65537. If the bytes
// end early, the value so far is returned without a flag, and a single odd byte is not consumed.
DwgModularValue dwg_read_modular_short(std::span<const std::uint8_t> bytes, std::size_t offset) {
    DwgModularValue result;
    std::size_t p = offset;
    for (std::size_t i = 0; p + 2 <= bytes.size(); ++i) {
        if (i == DWG_MS_MAX_WORDS) {
            result.overlong = true;
            break;
        }
        const std::uint8_t low = bytes[p];
        const std::uint8_t high = bytes[p + 1];
        p += 2;
        result.value |= static_cast<std::uint64_t>(((high & 0x7F) << 8) | low) << (15 * i);
        if ((high & 0x80) == 0) break;
    }
    result.next = p;
    return result;
}

// The same scheme with 7 bits a byte: 82 01 gives 2 + (1 << 7) = 130. An `offset` at the end of
// the bytes gives 0 and leaves `next` where it was.
DwgModularValue dwg_read_modular_char(std::span<const std::uint8_t> bytes, std::size_t offset) {
    DwgModularValue result;
    std::size_t p = offset;
    for (std::size_t i = 0; p < bytes.size(); ++i) {
        if (i == DWG_MC_MAX_BYTES) {
            result.overlong = true;
            break;
        }
        const std::uint8_t b = bytes[p++];
        result.value |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
        if ((b & 0x80) == 0) break;
    }
    result.next = p;
    return result;
}

// The last byte gives up bit 0x40 for the sign and carries only 6 bits of value: 85 41 gives 5 +
// (1 << 7) = 133, negated to -133. A number cut off before its last byte keeps the magnitude read
// so far, with no sign applied.
DwgModularValue dwg_read_modular_char_signed(std::span<const std::uint8_t> bytes, std::size_t offset) {
    DwgModularValue result;
    std::size_t p = offset;
    for (std::size_t i = 0; p < bytes.size(); ++i) {
        const std::uint8_t b = bytes[p++];
        const bool last = (b & 0x80) == 0;
        if (!last && i + 1 == DWG_MC_MAX_BYTES) {
            // The tenth byte must be the last.
            result.overlong = true;
            break;
        }
        if (last) {
            result.value |= static_cast<std::uint64_t>(b & 0x3F) << (7 * i);
            // Negation in unsigned arithmetic leaves the two's complement pattern, which the
            // caller adds to its running offset and casts to signed at the end.
            if ((b & 0x40) != 0) result.value = 0 - result.value;
            break;
        }
        result.value |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
    }
    result.next = p;
    return result;
}

namespace {

// Slicing by eight: CRC16_TABLES[0][b] is the CRC step of byte b, CRC16_TABLES[k][b] that of byte b
// followed by k zero bytes. Eight bytes then cost eight look-ups that do not wait on each other,
// where one table takes eight steps that do (every record of the object data is checked).
constexpr auto CRC16_TABLES = [] {
    std::array<std::array<std::uint16_t, 256>, 8> tables{};
    for (std::uint32_t value = 0; value < 256; ++value) {
        auto crc = static_cast<std::uint16_t>(value);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                                 : static_cast<std::uint16_t>(crc >> 1);
        tables[0][value] = crc;
    }
    // Each table pushes the one before it through one more zero byte, so they have to be filled in
    // rising order of `k`.
    for (std::size_t k = 1; k < 8; ++k) {
        for (std::size_t value = 0; value < 256; ++value) {
            const std::uint16_t previous = tables[k - 1][value];
            tables[k][value] = static_cast<std::uint16_t>((previous >> 8) ^ tables[0][previous & 0xFF]);
        }
    }
    return tables;
}();

}  // namespace

// Nothing is inverted or finished off at the end, so the result for one piece can seed the next
// and gives the CRC of both joined.
std::uint16_t dwg_crc16(std::span<const std::uint8_t> bytes, std::uint16_t seed) {
    const auto& t = CRC16_TABLES;
    std::uint16_t crc = seed;
    const std::uint8_t* p = bytes.data();
    std::size_t left = bytes.size();
    for (; left >= 8; left -= 8, p += 8) {
        // The running CRC is 16 bits wide and so mixes into the first two bytes only. Byte 0 has
        // seven bytes after it in the block and takes table 7; byte 7 has none and takes table 0.
        const auto b0 = static_cast<std::uint8_t>(p[0] ^ (crc & 0xFF));
        const auto b1 = static_cast<std::uint8_t>(p[1] ^ (crc >> 8));
        crc = static_cast<std::uint16_t>(t[7][b0] ^ t[6][b1] ^ t[5][p[2]] ^ t[4][p[3]] ^ t[3][p[4]] ^
                                         t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
    }
    // The last 0 to 7 bytes go one at a time through table 0, with the same result as the block
    // step would give.
    for (; left > 0; --left, ++p)
        crc = static_cast<std::uint16_t>((crc >> 8) ^ t[0][(crc ^ *p) & 0xFF]);
    return crc;
}

namespace {

std::string hex4(std::uint16_t value) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string out = "0x";
    for (int shift = 12; shift >= 0; shift -= 4)
        out.push_back(DIGITS[(value >> shift) & 15]);
    return out;
}

// Caps the fault texts so that a badly damaged map cannot flood the list. `close` has to follow
// the last `add`; its summary may bring the list to one above the limit.
struct FaultList {
    DwgObjectMapReading& reading;
    std::size_t further = 0;

    void add(std::string text) {
        if (reading.faults.size() < DWG_OBJECT_MAP_FAULT_LIMIT) {
            reading.faults.push_back(std::move(text));
        } else {
            ++further;
        }
    }
    void close() {
        if (further != 0)
            reading.faults.push_back("Object map: " + std::to_string(further) + " further faults not listed");
    }
};

// The handles the map lists more than once, with their offsets; `from_entries` keeps the last.
std::vector<DwgRepeatedHandle> repeated_handles(const std::vector<DwgObjectMap::value_type>& entries) {
    std::vector<DwgRepeatedHandle> repeated;
    const auto out_of_order = [](const DwgObjectMap::value_type& a, const DwgObjectMap::value_type& b) {
        return a.first >= b.first;
    };
    // The same scan as in `from_entries`: a strictly ascending list has no repeats, which spares
    // the copy and the sort.
    if (std::adjacent_find(entries.begin(), entries.end(), out_of_order) == entries.end()) return repeated;
    std::vector<DwgObjectMap::value_type> sorted = entries;
    std::stable_sort(sorted.begin(), sorted.end(), handle_less);
    for (std::size_t i = 0; i < sorted.size();) {
        std::size_t j = i + 1;
        // The run from `i` to `j` shares one handle. Its offsets are stored in file order, so the
        // last one is the offset the map keeps.
        while (j < sorted.size() && sorted[j].first == sorted[i].first)
            ++j;
        if (j - i > 1) {
            DwgRepeatedHandle& entry = repeated.emplace_back();
            entry.handle = sorted[i].first;
            for (std::size_t k = i; k < j; ++k)
                entry.offsets.push_back(sorted[k].second);
        }
        i = j;
    }
    return repeated;
}

}  // namespace

// A page is a two-byte size, high byte first, which counts itself and the records, followed by a
// two-byte CRC outside that count. Reading ends at a page of size 2, which holds no records, at a
// size out of range, at an overlong number or where the section ends. Records read up to then stay
// in the map in each case.
DwgObjectMapReading dwg_read_object_map_checked(std::span<const std::uint8_t> section) {
    DwgObjectMapReading reading;
    FaultList faults{reading};
    std::vector<DwgObjectMap::value_type> entries;
    const std::size_t length = section.size();
    // Every entry takes at least two bytes of the section.
    entries.reserve(length / 2);
    std::size_t i = 0;
    while (i + 2 <= length) {
        const std::size_t d = (static_cast<std::size_t>(section[i]) << 8) | section[i + 1];
        if (d < 3 || d > 2048) {
            // Size 2 is the regular end mark and not a fault; the other sizes outside the range
            // mark the reading as stopped early.
            if (d != 2) {
                reading.stopped_early = true;
                faults.add("Object map stopped early at offset " + std::to_string(i) + ": page size " +
                           std::to_string(d) + " is outside 3..2048");
            }
            break;
        }
        // A page that claims more than the section holds is read as far as the bytes go; the fault
        // is noted further down.
        const std::size_t e = std::min(i + d, length);
        // Both sums start again at 0 on every page, so the first record of a page holds full
        // values and a damaged page does not shift the next one's handles or offsets.
        std::uint64_t handle = 0;
        std::uint64_t offset = 0;  // two's complement arithmetic, read as signed
        std::size_t c = i + 2;
        std::size_t records = 0;
        bool overlong = false;
        while (c < e) {
            const DwgModularValue h = dwg_read_modular_char(section, c);
            // An overlong handle is passed on as the offset result, so no offset is read from a
            // position that is not known to be right.
            const DwgModularValue o = h.overlong ? h : dwg_read_modular_char_signed(section, h.next);
            if (h.overlong || o.overlong) {
                faults.add("Object map stopped early at offset " + std::to_string(c) +
                           ": overlong number in the page at offset " + std::to_string(i));
                overlong = true;
                break;
            }
            handle += h.value;
            offset += o.value;
            entries.emplace_back(handle, static_cast<std::int64_t>(offset));
            ++records;
            c = o.next;
        }
        if (overlong) {
            reading.stopped_early = true;
            break;
        }
        // Without room for the whole page and its CRC there is nothing to compare, so only the
        // overrun is told.
        if (i + d + 2 > length) {
            faults.add("Object map page at offset " + std::to_string(i) + " of size " + std::to_string(d) +
                       " runs past the end of the section (" + std::to_string(length - i) + " bytes left)");
        } else {
            const std::uint16_t stored =
                static_cast<std::uint16_t>((section[i + d] << 8) | section[i + d + 1]);
            // The CRC covers the size bytes as well as the records, hence `d` bytes from `i`. A
            // mismatch is only reported.
            const std::uint16_t computed = dwg_crc16(section.subspan(i, d), DWG_OBJECT_MAP_CRC_SEED);
            if (stored != computed) {
                faults.add("Object map page at offset " + std::to_string(i) + " has CRC " + hex4(stored) +
                           ", its bytes give " + hex4(computed) + "; its " + std::to_string(records) +
                           " records are kept");
            }
        }
        if (c + 2 > length) break;
        // Counts from where the records ended, past the CRC: a page at 0 of size 10 ends its
        // records at 10 and the next begins at 12. As `c` is at least `i` + 2, each round moves
        // forward.
        i = c + 2;
    }
    // Must come before `from_entries`, which takes over the entries and discards the repeats this
    // looks for.
    reading.repeated = repeated_handles(entries);
    faults.close();
    reading.map = DwgObjectMap::from_entries(std::move(entries));
    return reading;
}

// For callers that need only the map: the faults and the repeated handles are dropped.
DwgObjectMap dwg_read_object_map(std::span<const std::uint8_t> section) {
    return std::move(dwg_read_object_map_checked(section).map);
}

// Offsets 10 and 20 read as "twice, at offsets 10 and 20; the record at offset 20 is kept". With
// more than four, the first four are listed, then dots and the last, since that is the one kept.
std::string dwg_repeated_handle_text(const DwgRepeatedHandle& repeated, bool former_copies) {
    constexpr std::size_t LISTED = 4;
    const std::vector<std::int64_t>& offsets = repeated.offsets;
    const std::size_t n = offsets.size();
    std::string text = "Object map lists handle ";
    append_hex(text, repeated.handle);
    text += (n == 2 ? std::string(" twice") : " " + std::to_string(n) + " times") + ", at offsets ";
    for (std::size_t k = 0; k < n && k < LISTED; ++k) {
        if (k != 0) text += k + 1 == n ? " and " : ", ";
        text += std::to_string(offsets[k]);
    }
    if (n > LISTED) text += ", ... and " + std::to_string(offsets.back());
    text += "; the record at offset " + std::to_string(offsets.empty() ? 0 : offsets.back()) + " is kept";
    if (former_copies)
        text += n == 2 ? ", the other is an earlier copy of it" : ", the others are earlier copies of it";
    else
        text += n == 2 ? ", the other is not read" : ", the others are not read";
    return text;
}

// No sort is needed here, as the map already iterates in ascending order of handle.
std::vector<Handle> dwg_object_map_sorted_handles(const DwgObjectMap& map) {
    std::vector<Handle> handles;
    handles.reserve(map.size());
    for (const auto& entry : map)
        handles.push_back(entry.first);
    return handles;
}

// Gives nothing for an unknown handle, where `at` would throw.
std::optional<std::int64_t> dwg_object_map_find(const DwgObjectMap& map, Handle handle) {
    const auto it = map.find(handle);
    if (it == map.end()) return std::nullopt;
    return it->second;
}

}  // namespace cad
