#pragma once
// A test-only writer of DWG bit streams, written from the bit-code notation: every code in every
// version form, texts and colours, and the assembly of whole object records, header and classes
// sections and object-map pages. Tests describe their input in the notation of the format and
// read it back through the readers of core/dwg.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model/handle.h"
#include "core/model/versions.h"

namespace cad::test {

using Bytes = std::vector<std::uint8_t>;

// Every DWG version the readers support, oldest first.
inline constexpr DwgVersion ALL_DWG_VERSIONS[] = {DwgVersion::AC1012, DwgVersion::AC1014, DwgVersion::AC1015,
                                                  DwgVersion::AC1018, DwgVersion::AC1021, DwgVersion::AC1024,
                                                  DwgVersion::AC1027, DwgVersion::AC1032};

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The bytes of a text, without a terminator.
inline Bytes text_bytes(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// count bytes from, from + 1, ... (modulo 256).
inline Bytes counting_bytes(std::size_t from, std::size_t count) {
    Bytes out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(static_cast<std::uint8_t>(from + i));
    return out;
}

class DwgBitWriter {
public:
    explicit DwgBitWriter(DwgVersion version = DwgVersion::AC1015) : version_(version) {}

    DwgVersion version() const { return version_; }
    std::size_t bit_size() const { return bits_.size(); }
    // The bits packed into bytes, the last byte padded with zero bits.
    Bytes bytes() const;

    // Raw bits: `count` low bits of `value`, most significant first.
    DwgBitWriter& bits(std::uint64_t value, int count);
    DwgBitWriter& append(const DwgBitWriter& other);
    DwgBitWriter& pad_to_byte();
    // Overwrites 32 bits at `position` with `value` as an RL.
    void patch_rl(std::size_t position, std::uint32_t value);

    DwgBitWriter& b(bool value) { return bits(value ? 1 : 0, 1); }
    DwgBitWriter& bb(std::uint8_t value) { return bits(value, 2); }
    DwgBitWriter& b3(std::uint8_t value) { return bits(value, 3); }
    DwgBitWriter& rc(std::uint8_t value) { return bits(value, 8); }
    DwgBitWriter& rs(std::uint16_t value);
    DwgBitWriter& rl(std::uint32_t value);
    DwgBitWriter& rd(double value);
    DwgBitWriter& raw(const Bytes& bytes);
    DwgBitWriter& rd2(double x, double y) { return rd(x).rd(y); }
    DwgBitWriter& rd3(double x, double y, double z) { return rd(x).rd(y).rd(z); }

    // The compact forms chosen from the value.
    DwgBitWriter& bs(std::uint16_t value);
    DwgBitWriter& bss(std::int16_t value) { return bs(static_cast<std::uint16_t>(value)); }
    DwgBitWriter& bl(std::uint32_t value);
    DwgBitWriter& bls(std::int32_t value) { return bl(static_cast<std::uint32_t>(value)); }
    DwgBitWriter& bll(std::uint64_t value);
    DwgBitWriter& bd(double value);
    DwgBitWriter& dd(double value, double default_value);
    DwgBitWriter& bd2(double x, double y) { return bd(x).bd(y); }
    DwgBitWriter& bd3(double x, double y, double z) { return bd(x).bd(y).bd(z); }
    // Forced forms: BS and BL with prefix 00 (full width).
    DwgBitWriter& bs_full(std::uint16_t value) { return bb(0).rs(value); }
    DwgBitWriter& bl_full(std::uint32_t value) { return bb(0).rl(value); }

    // BE and BT in the writer's version form.
    DwgBitWriter& be(double x, double y, double z);
    DwgBitWriter& bt(double value);
    // OT in the writer's version form.
    DwgBitWriter& ot(std::uint16_t type);

    // H with the fewest value bytes; `h_bytes` with an explicit counter and value bytes.
    DwgBitWriter& h(std::uint8_t code, std::uint64_t value);
    DwgBitWriter& h_bytes(std::uint8_t code, std::uint8_t counter, const Bytes& value_bytes);

    // TV: a BS count and the bytes as given; TU: a BS count and the UTF-16 units.
    DwgBitWriter& tv(std::string_view bytes);
    DwgBitWriter& tu(const std::u16string& units);
    // T in the writer's version form, from ASCII or UTF-8 that maps one-to-one (tests use ASCII).
    DwgBitWriter& t(std::string_view ascii);

    // CMC before AC1018: the colour number as a BS.
    DwgBitWriter& cmc_index(std::int16_t index) { return bss(index); }
    // CMC from AC1018 on: an index BS, the colour word, name flags and the names as T.
    DwgBitWriter& cmc_word(std::uint32_t word, std::optional<std::string> color_name = {},
                           std::optional<std::string> book_name = {});

private:
    DwgVersion version_;
    std::vector<std::uint8_t> bits_;  // one entry per bit
};

// MS of a size, MC of an unsigned value, signed MC of an object-map offset delta.
Bytes dwg_modular_short(std::uint64_t value);
Bytes dwg_modular_char(std::uint64_t value);
Bytes dwg_modular_char_signed(std::int64_t value);

// The main data followed, from AC1021 on, by the string stream: the strings, their size word (two
// words from 0x8000 bits on, or when `two_words` asks for it) and the flag bit 1; without
// strings the flag bit 0.
DwgBitWriter dwg_with_string_stream(const DwgBitWriter& main, const DwgBitWriter* strings,
                                    bool two_words = false);

// Writers of one record's or section's streams, routing each field by the reading rules: H to
// the handle stream (or the main stream where there is none), T to the string stream from
// AC1021 on (TV in the main stream before), everything else to the main stream.
struct DwgStreamWriter {
    explicit DwgStreamWriter(DwgVersion v, bool handles_in_main = false)
        : version(v), main(v), strings(v), handles(v), handles_in_main(handles_in_main) {}

    DwgVersion version;
    DwgBitWriter main;
    DwgBitWriter strings;
    DwgBitWriter handles;
    bool handles_in_main;

    DwgStreamWriter& t(std::string_view ascii);
    DwgStreamWriter& h(std::uint8_t code, std::uint64_t value);
    bool has_strings() const { return strings.bit_size() > 0; }
};

// A whole object record: MS size, (AC24 family) MC handle-stream size, the data and its check
// word (CRC-16 of the bytes before it, low byte first). The data is the type code, the main-data bit size
// where the version stores it, the main data (for AC1012 and AC1014 the caller writes an RL placeholder with
// `rl_main_bit_size`, patched here), from AC1021 on the string stream, then the handle stream.
struct DwgRecordWriter {
    explicit DwgRecordWriter(DwgVersion v) : streams(v) {}

    DwgStreamWriter streams;
    // Marks an RL in the main stream that receives the handle stream's bit position.
    void rl_main_bit_size();
    // Forces a string stream (size word and flag 1) even when no text was written.
    bool force_string_stream = false;
    bool two_size_words = false;

    Bytes build(std::uint16_t type) const;
    // The data bits only (no size prefixes).
    Bytes data(std::uint16_t type, std::size_t* main_bits = nullptr) const;

private:
    std::vector<std::size_t> placeholders_;
};

// Whether header and classes sections of this version and maintenance version have the 4-byte
// gap after the data size.
bool dwg_section_has_gap(DwgVersion version, int maintenance);

// The header data (before AC1021 the main stream alone; from AC1021 on the RL main-data bit size,
// main data, string stream, then the handle stream at that bit) and the whole section: start
// sentinel, RL size, the gap where it applies, the data, a checksum and the end sentinel.
Bytes dwg_header_data(const DwgStreamWriter& streams);
Bytes dwg_header_section(DwgVersion version, int maintenance, const Bytes& data);

// The class data (from AC1021 on with its RL bit size and string stream) and the whole section.
Bytes dwg_classes_data(const DwgStreamWriter& streams);
Bytes dwg_classes_section(DwgVersion version, int maintenance, const Bytes& data);

// An AC1015 BLOCK_HEADER record (type 49) of block record `own` named `name`, with no inserts,
// description or preview; its BLOCK and ENDBLK entities are `begin` and `end` (0: none).
Bytes dwg_ac1015_block_header_record(Handle own, std::string_view name, bool anonymous = false,
                                     Handle begin = 0, Handle end = 0);

// One object-map page of (handle delta, offset delta) entries with its size and checksum, and
// the final page of size 2.
Bytes dwg_object_map_page(const std::vector<std::pair<std::uint64_t, std::int64_t>>& entries);
Bytes dwg_object_map_final_page();
// The check word of an object-map page: CRC-16 (reflected 0xA001, seed 0xC0C1) of its size word
// and entries; the page stores it high byte first.
std::uint16_t dwg_object_map_crc(const Bytes& page);

}  // namespace cad::test
