/*
 * Writes DWG data bit by bit for tests: primitive values, then object records, header and classes
 * sections and object-map pages. DwgBitWriter collects single bits and picks encodings by version.
 * DwgStreamWriter sends text and handles to the stream its version or setting calls for, and the
 * functions below join those streams, adding sizes, flags and check words. Sizes inside a record
 * count bits while its prefix counts bytes, so the main data, strings and handles must be complete
 * before a record is built.
 */
#include "tests/support/dwg_bit_writer.h"

#include <bit>

namespace cad::test {

namespace {

// Only the opening sentinels are stored; `section` derives the closing ones by inverting every
// bit.
constexpr std::uint8_t HEADER_START_SENTINEL[16] = {0xCF, 0x7B, 0x1F, 0x23, 0xFD, 0xDE, 0x38, 0xA9,
                                                    0x5F, 0x7C, 0x68, 0xB8, 0x4E, 0x6D, 0x33, 0x5F};
constexpr std::uint8_t CLASSES_START_SENTINEL[16] = {0x8D, 0xA1, 0xC4, 0xB8, 0xC4, 0xA9, 0xF8, 0xC5,
                                                     0xC0, 0xDC, 0xF4, 0x5F, 0xE7, 0xCF, 0xB6, 0x8A};

// Appends byte by byte (g++ 12 warns wrongly about range inserts into small vectors).
void append_bytes(Bytes& out, const Bytes& in) {
    for (std::uint8_t b : in)
        out.push_back(b);
}

void put_rl_bytes(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

// bits_ holds one bit per element, and the first goes to the top of the first byte. Ten bits give
// two bytes, the last six bits zero.
Bytes DwgBitWriter::bytes() const {
    Bytes out((bits_.size() + 7) / 8, 0);
    for (std::size_t i = 0; i < bits_.size(); ++i) {
        if (bits_[i] != 0) out[i / 8] = static_cast<std::uint8_t>(out[i / 8] | (0x80 >> (i % 8)));
    }
    return out;
}

// Writes the high bit first: the value 5 in 3 bits is 1, 0, 1. The count must not exceed 64, the
// width of the value.
DwgBitWriter& DwgBitWriter::bits(std::uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i)
        bits_.push_back(static_cast<std::uint8_t>((value >> i) & 1));
    return *this;
}

DwgBitWriter& DwgBitWriter::append(const DwgBitWriter& other) {
    bits_.insert(bits_.end(), other.bits_.begin(), other.bits_.end());
    return *this;
}

DwgBitWriter& DwgBitWriter::pad_to_byte() {
    while (bits_.size() % 8 != 0)
        bits_.push_back(0);
    return *this;
}

// Overwrites 32 bits already written, low byte first and each byte from its high bit. The position
// is a bit index and need not fall on a byte boundary.
void DwgBitWriter::patch_rl(std::size_t position, std::uint32_t value) {
    for (int byte = 0; byte < 4; ++byte) {
        const std::uint8_t v = static_cast<std::uint8_t>(value >> (8 * byte));
        for (int i = 0; i < 8; ++i)
            bits_[position + static_cast<std::size_t>(byte * 8 + i)] = (v >> (7 - i)) & 1;
    }
}

DwgBitWriter& DwgBitWriter::rs(std::uint16_t value) {
    return rc(value & 0xFF).rc(static_cast<std::uint8_t>(value >> 8));
}

DwgBitWriter& DwgBitWriter::rl(std::uint32_t value) {
    return rs(static_cast<std::uint16_t>(value)).rs(static_cast<std::uint16_t>(value >> 16));
}

DwgBitWriter& DwgBitWriter::rd(double value) {
    const auto v = std::bit_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i)
        rc(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
}

DwgBitWriter& DwgBitWriter::raw(const Bytes& bytes) {
    for (std::uint8_t b : bytes)
        rc(b);
    return *this;
}

// 0 and 256 are told by the selector alone, 1 to 255 add one byte, and the rest, such as 257, add
// both.
DwgBitWriter& DwgBitWriter::bs(std::uint16_t value) {
    if (value == 0) return bb(2);
    if (value == 256) return bb(3);
    if (value < 256) return bb(1).rc(static_cast<std::uint8_t>(value));
    return bb(0).rs(value);
}

// Unlike bs, this has no short form for 256, which is written in full.
DwgBitWriter& DwgBitWriter::bl(std::uint32_t value) {
    if (value == 0) return bb(2);
    if (value < 256) return bb(1).rc(static_cast<std::uint8_t>(value));
    return bb(0).rl(value);
}

DwgBitWriter& DwgBitWriter::bll(std::uint64_t value) {
    int n = 0;
    // Counts the bytes up to the highest nonzero one: 0x1234 gives 2 and is written 34 12, and
    // zero gives no bytes. The test n < 8 keeps the shift below 64. A value must be under 2^56 to
    // be written whole.
    while (n < 8 && (value >> (8 * n)) != 0)
        ++n;
    if (n > 7) n = 7;  // the 3-bit count holds at most 7 bytes
    b3(static_cast<std::uint8_t>(n));
    for (int i = 0; i < n; ++i)
        rc(static_cast<std::uint8_t>(value >> (8 * i)));
    return *this;
}

DwgBitWriter& DwgBitWriter::bd(double value) {
    // Comparing bit patterns keeps -0.0 apart from 0.0, so it is written in full with its sign.
    const auto v = std::bit_cast<std::uint64_t>(value);
    if (v == std::bit_cast<std::uint64_t>(0.0)) return bb(2);
    if (v == std::bit_cast<std::uint64_t>(1.0)) return bb(1);
    return bb(0).rd(value);
}

// Writes only the part of the bit pattern that differs from the default, trying the shortest form
// first. Against 1.0 (0x3FF0000000000000), 1 + 2^-52 shares the upper 32 bits and stores the low
// four bytes. 1 + 2^-20 (0x3FF0000100000000) shares only the upper 16 and stores six bytes.
DwgBitWriter& DwgBitWriter::dd(double value, double default_value) {
    const auto v = std::bit_cast<std::uint64_t>(value);
    const auto d = std::bit_cast<std::uint64_t>(default_value);
    if (v == d) return bb(0);
    if ((v >> 32) == (d >> 32)) {
        bb(1);
        for (int i = 0; i < 4; ++i)
            rc(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    if ((v >> 48) == (d >> 48)) {
        bb(2);
        // Bytes 4 and 5 come before bytes 0 to 3, so the six bytes are not in plain little-endian
        // order.
        rc(static_cast<std::uint8_t>(v >> 32)).rc(static_cast<std::uint8_t>(v >> 40));
        for (int i = 0; i < 4; ++i)
            rc(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    return bb(3).rd(value);
}

DwgBitWriter& DwgBitWriter::be(double x, double y, double z) {
    if (version_ >= DwgVersion::AC1015) {
        // The default direction takes a single flag from AC1015 on; earlier versions have no flag
        // and write the three values. These are value comparisons, so -0.0 in x or y also takes
        // the short form.
        if (x == 0.0 && y == 0.0 && z == 1.0) return b(true);
        b(false);
    }
    return bd3(x, y, z);
}

DwgBitWriter& DwgBitWriter::bt(double value) {
    if (version_ >= DwgVersion::AC1015) {
        if (value == 0.0) return b(true);
        b(false);
    }
    return bd(value);
}

DwgBitWriter& DwgBitWriter::ot(std::uint16_t type) {
    // From AC1024 on, types 0 to 255 and 0x1F0 to 0x2EF fit one byte: 500 is stored as 4 after
    // selector 1. Others, such as 300, take two bytes.
    if (version_ < DwgVersion::AC1024) return bs(type);
    if (type < 256) return bb(0).rc(static_cast<std::uint8_t>(type));
    if (type >= 0x1F0 && type < 0x1F0 + 256) return bb(1).rc(static_cast<std::uint8_t>(type - 0x1F0));
    return bb(2).rs(type);
}

DwgBitWriter& DwgBitWriter::h(std::uint8_t code, std::uint64_t value) {
    // Handle bytes run from the highest down with leading zeros dropped: 0x1234 is 12 34 with a
    // counter of 2, and 0 has no bytes and a counter of 0.
    Bytes be_bytes;
    for (int i = 7; i >= 0; --i) {
        const auto byte = static_cast<std::uint8_t>(value >> (8 * i));
        if (!be_bytes.empty() || byte != 0) be_bytes.push_back(byte);
    }
    return h_bytes(code, static_cast<std::uint8_t>(be_bytes.size()), be_bytes);
}

// The counter is not checked against the bytes, so a test can state a length that disagrees with
// them. Code 5 with counter 1 gives 0x51.
DwgBitWriter& DwgBitWriter::h_bytes(std::uint8_t code, std::uint8_t counter, const Bytes& value_bytes) {
    rc(static_cast<std::uint8_t>((code << 4) | (counter & 0x0F)));
    return raw(value_bytes);
}

DwgBitWriter& DwgBitWriter::tv(std::string_view bytes) {
    bs(static_cast<std::uint16_t>(bytes.size()));
    for (char c : bytes)
        rc(static_cast<std::uint8_t>(c));
    return *this;
}

DwgBitWriter& DwgBitWriter::tu(const std::u16string& units) {
    bs(static_cast<std::uint16_t>(units.size()));
    for (char16_t u : units)
        rs(static_cast<std::uint16_t>(u));
    return *this;
}

DwgBitWriter& DwgBitWriter::t(std::string_view ascii) {
    if (version_ < DwgVersion::AC1021) return tv(ascii);
    std::u16string units;
    // The step through unsigned char stops sign extension where char is signed: byte 0xE9 becomes
    // unit 0x00E9, not 0xFFE9.
    for (char c : ascii)
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return tu(units);
}

DwgBitWriter& DwgBitWriter::cmc_word(std::uint32_t word, std::optional<std::string> color_name,
                                     std::optional<std::string> book_name) {
    bs(0).bl(word);
    // The flag byte says which names follow, 1 for the colour and 2 for the book. Both go into
    // this writer itself, not into a separate string stream.
    rc(static_cast<std::uint8_t>((color_name ? 1 : 0) | (book_name ? 2 : 0)));
    if (color_name) t(*color_name);
    if (book_name) t(*book_name);
    return *this;
}

// Writes 15 bits per word, lowest group first, the top bit marking that more follow. 0x12345
// splits into 0x2345 and 2, giving 45 A3 02 00. Zero still takes one word, as the loop runs at
// least once.
Bytes dwg_modular_short(std::uint64_t value) {
    Bytes out;
    do {
        const auto word = static_cast<std::uint16_t>(value & 0x7FFF);
        value >>= 15;
        const auto high = static_cast<std::uint8_t>((word >> 8) | (value != 0 ? 0x80 : 0));
        out.push_back(static_cast<std::uint8_t>(word));
        out.push_back(high);
    } while (value != 0);
    return out;
}

// The same scheme with 7 bits per byte: 300 is AC 02.
Bytes dwg_modular_char(std::uint64_t value) {
    Bytes out;
    do {
        const auto low = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
        out.push_back(static_cast<std::uint8_t>(low | (value != 0 ? 0x80 : 0)));
    } while (value != 0);
    return out;
}

Bytes dwg_modular_char_signed(std::int64_t value) {
    const bool negative = value < 0;
    // Negating as unsigned also works for the smallest int64_t, whose magnitude does not fit the
    // signed type.
    std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    Bytes out;
    // Whole 7-bit bytes while more than 6 bits remain; the last byte carries 6 bits and the sign.
    while (magnitude > 0x3F) {
        out.push_back(static_cast<std::uint8_t>((magnitude & 0x7F) | 0x80));
        magnitude >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(magnitude | (negative ? 0x40 : 0)));
    return out;
}

// Places the string bits after the main data, then their size in bits, then a closing flag, so a
// reader can find the strings from the end backwards. Null strings leave only a false flag; before
// AC1021 nothing is added.
DwgBitWriter dwg_with_string_stream(const DwgBitWriter& main, const DwgBitWriter* strings, bool two_words) {
    DwgBitWriter out = main;
    if (main.version() < DwgVersion::AC1021) return out;
    if (strings == nullptr) {
        out.b(false);
        return out;
    }
    out.append(*strings);
    const std::uint64_t size = strings->bit_size();
    // A size beyond 15 bits takes two words with the high part first, so the low word with its
    // 0x8000 mark sits next to the flag. 70000 bits give 2 and then 0x9170. two_words forces this
    // form on small sizes too.
    if (size >= 0x8000 || two_words) {
        out.rs(static_cast<std::uint16_t>(size >> 15));
        out.rs(static_cast<std::uint16_t>((size & 0x7FFF) | 0x8000));
    } else {
        out.rs(static_cast<std::uint16_t>(size));
    }
    out.b(true);
    return out;
}

DwgStreamWriter& DwgStreamWriter::t(std::string_view ascii) {
    if (version >= DwgVersion::AC1021) {
        strings.t(ascii);
    } else {
        main.t(ascii);
    }
    return *this;
}

// handles_in_main keeps a handle in sequence with the main data; otherwise it joins the separate
// stream that follows the main part.
DwgStreamWriter& DwgStreamWriter::h(std::uint8_t code, std::uint64_t value) {
    if (handles_in_main) {
        main.h(code, value);
    } else {
        handles.h(code, value);
    }
    return *this;
}

// Remembers where in the main stream the size belongs. `data` fills it in once the length is
// known, and only for versions before AC1015; elsewhere the zero stays.
void DwgRecordWriter::rl_main_bit_size() {
    placeholders_.push_back(streams.main.bit_size());
    streams.main.rl(0);
}

Bytes DwgRecordWriter::data(std::uint16_t type, std::size_t* main_bits) const {
    const DwgVersion v = streams.version;
    DwgBitWriter head(v);
    head.ot(type);
    const bool strings = streams.has_strings() || force_string_stream;
    const DwgBitWriter body =
        dwg_with_string_stream(streams.main, strings ? &streams.strings : nullptr, two_size_words);
    DwgBitWriter all(v);
    std::size_t h = 0;
    if (v < DwgVersion::AC1015) {
        // Before AC1015 the size sits wherever rl_main_bit_size was called. Those positions count
        // from the start of the main stream, so the type's bits are added to them.
        all.append(head).append(body);
        h = all.bit_size();
        for (std::size_t p : placeholders_)
            all.patch_rl(head.bit_size() + p, static_cast<std::uint32_t>(h));
    } else if (v < DwgVersion::AC1024) {
        // From AC1015 to before AC1024 the size follows the type directly and counts the type, its
        // own 32 bits and the body, which makes it the bit where the handles start.
        h = head.bit_size() + 32 + body.bit_size();
        all.append(head).rl(static_cast<std::uint32_t>(h)).append(body);
    } else {
        all.append(head).append(body);
        // From AC1024 on the data hold no size; `build` uses this value to write the number of
        // handle bits in front.
        h = all.bit_size();
    }
    all.append(streams.handles).pad_to_byte();
    if (main_bits != nullptr) *main_bits = h;
    return all.bytes();
}

// The prefix gives the data's size in bytes, without the prefix itself or the check word. The
// check word covers the prefix as well, so it has to be computed last.
Bytes DwgRecordWriter::build(std::uint16_t type) const {
    std::size_t main_bits = 0;
    const Bytes d = data(type, &main_bits);
    Bytes out = dwg_modular_short(d.size());
    if (streams.version >= DwgVersion::AC1024) {
        // Everything after the main part counts, padding included: 10 bytes with 61 main bits give
        // 19.
        const Bytes mc = dwg_modular_char(d.size() * 8 - main_bits);
        append_bytes(out, mc);
    }
    append_bytes(out, d);
    // The check word: the same CRC-16 as an object-map page's, of the size prefixes and the data,
    // low byte first.
    const std::uint16_t crc = dwg_object_map_crc(out);
    out.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    out.push_back(static_cast<std::uint8_t>(crc >> 8));
    return out;
}

// Tells whether `section` puts four extra zero bytes after the size: for AC1032 at any maintenance
// number, for AC1024 and AC1027 from 4 up.
bool dwg_section_has_gap(DwgVersion version, int maintenance) {
    return version == DwgVersion::AC1032 ||
           ((version == DwgVersion::AC1024 || version == DwgVersion::AC1027) && maintenance >= 4);
}

namespace {

// RL r, the main data and string stream (r counts all of them), then `tail` at bit r.
Bytes with_bit_size(const DwgStreamWriter& streams, const DwgBitWriter* tail) {
    const DwgBitWriter body =
        dwg_with_string_stream(streams.main, streams.has_strings() ? &streams.strings : nullptr);
    DwgBitWriter all(streams.version);
    // The 32 is the size field itself, so the tail starts exactly at the bit the field names.
    all.rl(static_cast<std::uint32_t>(32 + body.bit_size())).append(body);
    if (tail != nullptr) all.append(*tail);
    return all.bytes();
}

// The size covers `data` alone, not the gap, the two trailing bytes or the sentinels. Those two
// bytes are fixed zeros, not a computed check value.
Bytes section(const std::uint8_t (&sentinel)[16], DwgVersion version, int maintenance, const Bytes& data) {
    Bytes out(sentinel, sentinel + 16);
    put_rl_bytes(out, static_cast<std::uint32_t>(data.size()));
    if (dwg_section_has_gap(version, maintenance)) put_rl_bytes(out, 0);
    append_bytes(out, data);
    out.push_back(0);
    out.push_back(0);
    for (int i = 0; i < 16; ++i)
        out.push_back(static_cast<std::uint8_t>(~sentinel[i]));
    return out;
}

}  // namespace

Bytes dwg_header_data(const DwgStreamWriter& streams) {
    // Before AC1021 only the main stream is used, so handles must have been written there. Later
    // versions append the handle stream at the end of the counted bits.
    if (streams.version < DwgVersion::AC1021) return streams.main.bytes();
    return with_bit_size(streams, &streams.handles);
}

Bytes dwg_header_section(DwgVersion version, int maintenance, const Bytes& data) {
    return section(HEADER_START_SENTINEL, version, maintenance, data);
}

Bytes dwg_classes_data(const DwgStreamWriter& streams) {
    if (streams.version < DwgVersion::AC1021) return streams.main.bytes();
    // No tail is passed for classes, so whatever is in the handle stream is left out.
    return with_bit_size(streams, nullptr);
}

Bytes dwg_classes_section(DwgVersion version, int maintenance, const Bytes& data) {
    return section(CLASSES_START_SENTINEL, version, maintenance, data);
}

Bytes dwg_object_map_page(const std::vector<std::pair<std::uint64_t, std::int64_t>>& entries) {
    Bytes body;
    for (const auto& [handle_delta, offset_delta] : entries) {
        const Bytes h = dwg_modular_char(handle_delta);
        const Bytes o = dwg_modular_char_signed(offset_delta);
        append_bytes(body, h);
        append_bytes(body, o);
    }
    // The size counts its own two bytes and the body but not the check word, and both are stored
    // high byte first. One entry of deltas 1 and 5 gives 00 04 01 05 and then the check word.
    const std::size_t size = body.size() + 2;
    Bytes out{static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)};
    append_bytes(out, body);
    const std::uint16_t crc = dwg_object_map_crc(out);
    out.push_back(static_cast<std::uint8_t>(crc >> 8));
    out.push_back(static_cast<std::uint8_t>(crc));
    return out;
}

Bytes dwg_object_map_final_page() {
    // The same bytes dwg_object_map_page gives for no entries: size 2 and the check word 0x01D0.
    return {0x00, 0x02, 0x01, 0xD0};
}

// A CRC-16 that takes bits from the low end, hence the right shifts and the reflected polynomial
// 0xA001. Callers append the result, so the input must not yet contain it.
std::uint16_t dwg_object_map_crc(const Bytes& page) {
    std::uint16_t crc = 0xC0C1;
    for (const std::uint8_t b : page) {
        crc = static_cast<std::uint16_t>(crc ^ b);
        for (int i = 0; i < 8; ++i)
            crc = static_cast<std::uint16_t>((crc & 1) != 0 ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    return crc;
}

Bytes dwg_ac1015_block_header_record(Handle own, std::string_view name, bool anonymous, Handle begin,
                                     Handle end) {
    DwgRecordWriter rw(DwgVersion::AC1015);
    // A reference, so the writes reach the streams that rw.build reads. For this version s.t puts
    // names in the main stream, so the order of the calls below is the order of the fields in the
    // record.
    DwgStreamWriter& s = rw.streams;
    s.main.h(0, own).bs(0);
    s.handles.h(4, 0x1);
    s.main.bl(0);
    s.handles.h(3, 0);
    s.t(name);
    s.main.b(false).bs(0).b(false);
    s.main.b(anonymous).b(false).b(false).b(false).b(true);
    s.main.bd3(0, 0, 0);
    s.t("");
    s.main.rc(0);
    s.t("");
    s.main.bl(0);
    s.h(4, 0).h(3, begin).h(4, 0).h(4, 0).h(3, end).h(5, 0);
    return rw.build(49);
}

}  // namespace cad::test
