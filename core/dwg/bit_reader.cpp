/*
 * Turns a bit-packed byte buffer into numbers, points, handles, texts and colours by moving one
 * shared cursor, made of next_byte_index, bit_shift and current_byte. While bit_shift is nonzero,
 * the unread low bits of current_byte come before the byte at next_byte_index, so code that
 * changes one of the three has to keep the others in step. Compound values are built from smaller
 * reads whose order is the order of the stored fields, so a skipped or swapped read shifts what
 * follows. Whole-byte numbers and handles take a quick path while enough data remains and fall
 * back to checked reads near the end. Texts may come from a second position in the same buffer,
 * text_bit_cursor, which has to be set by dwg_locate_text_stream first.
 */
#include "core/dwg/bit_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "core/platform/text_codecs.h"

namespace cad {

namespace {

// Fetches the next byte, or 0 at the end of the data (the index then stays, and the reader has run
// out).
inline std::uint8_t fetch(DwgBitReader& r) {
    // Running out is recorded here rather than reported, so callers go on with zero bits and check
    // ran_out when it suits them.
    if (r.next_byte_index >= r.length) {
        r.ran_out = true;
        return 0;
    }
    return r.bytes[r.next_byte_index++];
}

// The next `n` (1..8) bytes at the bit cursor as one number, the first byte highest, when all of
// them lie in the data; false (the reader untouched) otherwise, for the byte-by-byte path.
inline bool take_whole_bytes(DwgBitReader& r, unsigned n, std::uint64_t& out) {
    // The subtraction cannot wrap, because next_byte_index stays at or below length.
    if (r.length - r.next_byte_index < n) return false;
    const std::uint8_t* src = r.bytes + r.next_byte_index;
    std::uint64_t x = 0;
    for (unsigned i = 0; i < n; ++i)
        x = (x << 8) | src[i];
    if (r.bit_shift != 0) {
        const unsigned s = r.bit_shift;
        // The 8 - s unread bits of current_byte go on top and the last 8 - s bits of the new bytes
        // drop out, to stay unread in current_byte. With n = 1, s = 3, current_byte 10110101 and
        // next byte 11001010, the unread 10101 and the new 110 give 10101110.
        x = (x >> (8 - s)) | (static_cast<std::uint64_t>(r.current_byte) << (8 * n - 8 + s));
        // Clears the already consumed bits of current_byte, which now lie above bit 8n. For n = 8
        // they have left the 64-bit word by themselves, and a shift by 64 would be undefined.
        if (n < 8) x &= (std::uint64_t{1} << (8 * n)) - 1;
    }
    // bit_shift stays as it is, since whole bytes were taken. current_byte is set even at shift 0,
    // which leaves the same state as the byte-by-byte path.
    r.current_byte = src[n - 1];
    r.next_byte_index += n;
    out = x;
    return true;
}

void remove_nuls(std::string& text) {
    // Removes NULs anywhere in the text, not just at its end.
    std::erase(text, '\0');
}

// Whole bytes a run can still take.
std::size_t bytes_available(const DwgBitReader& r) {
    return r.next_byte_index < r.length ? static_cast<std::size_t>(r.length - r.next_byte_index) : 0;
}

}  // namespace

DwgBitReader dwg_bit_reader_new(DwgSharedBytes data, DwgVersion version, platform::TextEncoding encoding) {
    DwgBitReader r;
    // Null data leaves length at 0, so the first read that wants a byte sets ran_out.
    if (data) {
        r.bytes = data->data();
        r.length = data->size();
    }
    // The move comes after bytes and length are taken, because it leaves the parameter null.
    r.data = std::move(data);
    r.version = version;
    r.text_encoding = encoding;
    return r;
}

DwgBitReader dwg_bit_reader_view(std::span<const std::uint8_t> bytes, DwgVersion version,
                                 platform::TextEncoding encoding) {
    DwgBitReader r;
    // The data member stays null here, so nothing in the reader keeps these bytes alive.
    r.bytes = bytes.data();
    r.length = bytes.size();
    r.version = version;
    r.text_encoding = encoding;
    return r;
}

DwgSharedBytes dwg_share_bytes(std::span<const std::uint8_t> bytes) {
    return std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
}

std::uint64_t dwg_bit_position(const DwgBitReader& r) {
    // At shift 0 the fetched bytes are used up, so three of them mean bit 24. With shift 5 the
    // third is still partly unread, which gives (3 - 1) * 8 + 5 = 21.
    if (r.bit_shift == 0) return r.next_byte_index * 8;
    if (r.next_byte_index == 0) return 0;  // only past the end of empty data
    return (r.next_byte_index - 1) * 8 + r.bit_shift;
}

void dwg_seek_bit(DwgBitReader& r, std::int64_t position) {
    std::uint64_t p = position < 0 ? 0 : static_cast<std::uint64_t>(position);
    // Clamping keeps next_byte_index within length for damaged offsets as well.
    p = std::min(p, r.length * 8);
    r.next_byte_index = p / 8;
    r.bit_shift = static_cast<std::uint8_t>(p % 8);
    if (r.bit_shift != 0) {
        // A position inside a byte needs that byte loaded: bit 21 gives index 2 and shift 5, and
        // the fetch moves the index to 3. The fetch cannot run out, since the clamped end position
        // is a multiple of 8 and does not get here. An earlier ran_out mark is left standing.
        r.current_byte = fetch(r);
    }
}

std::uint64_t dwg_bits_left(const DwgBitReader& r) {
    const std::uint64_t pos = dwg_bit_position(r);
    const std::uint64_t end = r.length * 8;
    return pos < end ? end - pos : 0;
}

std::uint8_t dwg_read_bit(DwgBitReader& r) {
    if (r.bit_shift == 0) {
        r.current_byte = fetch(r);
        r.bit_shift = 1;
        return static_cast<std::uint8_t>(r.current_byte >> 7);
    }
    const std::uint8_t bit = static_cast<std::uint8_t>((r.current_byte >> (7 - r.bit_shift)) & 1);
    // Wraps to 0 after the eighth bit, which makes the next read fetch a new byte.
    r.bit_shift = static_cast<std::uint8_t>((r.bit_shift + 1) % 8);
    return bit;
}

std::uint8_t dwg_read_bits(DwgBitReader& r, int count) {
    // A count of zero or less takes nothing from the data; one above 8 is cut to 8 below.
    if (count <= 0) return 0;
    count = std::min(count, 8);
    // Bits that all lie in one byte come out in one step; a run across two bytes goes bit by bit.
    if (r.bit_shift == 0) {
        r.current_byte = fetch(r);
        // A full eight bits gives shift 0, meaning the byte is used up.
        r.bit_shift = static_cast<std::uint8_t>(count % 8);
        return static_cast<std::uint8_t>(r.current_byte >> (8 - count));
    }
    const int left = 8 - r.bit_shift;
    if (count <= left) {
        // With shift 3 and count 2, five bits are left; moving right by 3 brings the wanted two to
        // the bottom, and the mask removes the consumed bits above them.
        const auto value =
            static_cast<std::uint8_t>((r.current_byte >> (left - count)) & ((1U << count) - 1U));
        r.bit_shift = static_cast<std::uint8_t>((r.bit_shift + count) % 8);
        return value;
    }
    std::uint8_t value = 0;
    for (int i = 0; i < count && i < 8; ++i) {
        // dwg_read_bit fetches the second byte itself when the shift wraps to 0.
        value = static_cast<std::uint8_t>((value << 1) | dwg_read_bit(r));
    }
    return value;
}

std::uint8_t dwg_read_bit_pair(DwgBitReader& r) {
    return dwg_read_bits(r, 2);
}

std::uint8_t dwg_read_raw_char(DwgBitReader& r) {
    if (r.bit_shift == 0) {
        r.current_byte = fetch(r);
        return r.current_byte;
    }
    // The value joins the unread low bits of current_byte with the top bits of the next byte, and
    // bit_shift does not change. At the end of the data the missing low bits are zeros.
    const std::uint8_t next = fetch(r);
    const std::uint8_t value =
        static_cast<std::uint8_t>((r.current_byte << r.bit_shift) | (next >> (8 - r.bit_shift)));
    r.current_byte = next;
    return value;
}

void dwg_read_raw_bytes(DwgBitReader& r, std::uint8_t* out, std::size_t count) {
    if (count == 0) return;
    // The mark is set before the count is cut to what is left, so a partly filled run also counts
    // as having run out.
    if (r.next_byte_index >= r.length || count > r.length - r.next_byte_index) r.ran_out = true;
    if (r.next_byte_index >= r.length) return;
    // At least 1 here, since empty requests and an exhausted reader have returned above; src[k -
    // 1] below relies on that.
    const std::size_t k =
        static_cast<std::size_t>(std::min<std::uint64_t>(count, r.length - r.next_byte_index));
    const std::uint8_t* src = r.bytes + r.next_byte_index;
    if (r.bit_shift == 0) {
        std::memcpy(out, src, k);
    } else {
        const unsigned s = r.bit_shift;
        // Each output byte takes its top bits from the byte before it, so the loop starts with the
        // partly read current_byte.
        std::uint8_t prev = r.current_byte;
        for (std::size_t i = 0; i < k; ++i) {
            out[i] = static_cast<std::uint8_t>((prev << s) | (src[i] >> (8 - s)));
            prev = src[i];
        }
    }
    r.current_byte = src[k - 1];
    r.next_byte_index += k;
}

std::vector<std::uint8_t> dwg_read_byte_vector(DwgBitReader& r, std::size_t count) {
    // The zero fill is what dwg_read_raw_bytes expects of its output. The whole count is allocated
    // whatever data is left, so a count taken from the file has to be bounded by the caller.
    std::vector<std::uint8_t> out(count, 0);
    dwg_read_raw_bytes(r, out.data(), count);
    return out;
}

std::uint16_t dwg_read_raw_short(DwgBitReader& r) {
    // take_whole_bytes puts the first byte highest, while the stored number has its lowest byte
    // first, so the two are swapped: bytes 34 12 arrive as 0x3412 and return 0x1234.
    if (std::uint64_t x = 0; take_whole_bytes(r, 2, x))
        return static_cast<std::uint16_t>(((x & 0xFF) << 8) | (x >> 8));
    // Reached when fewer than two bytes remain; bytes that cannot be read stay zero and ran_out is
    // set.
    std::uint8_t b[2] = {0, 0};
    dwg_read_raw_bytes(r, b, 2);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t dwg_read_raw_long(DwgBitReader& r) {
    if (std::uint64_t x = 0; take_whole_bytes(r, 4, x)) {
        // Reverses the four bytes: 78 56 34 12 arrive as 0x78563412 and return 0x12345678.
        return static_cast<std::uint32_t>(((x & 0xFF) << 24) | ((x & 0xFF00) << 8) | ((x >> 8) & 0xFF00) |
                                          (x >> 24));
    }
    std::uint8_t b[4] = {0, 0, 0, 0};
    dwg_read_raw_bytes(r, b, 4);
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

double dwg_read_raw_double(DwgBitReader& r) {
    if (std::uint64_t x = 0; take_whole_bytes(r, 8, x)) {
        // The first byte is the lowest.
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) {
            // Takes bytes from the low end of x, the last one read first, so that one ends up
            // highest.
            bits = (bits << 8) | (x & 0xFF);
            x >>= 8;
        }
        return std::bit_cast<double>(bits);
    }
    std::uint8_t b[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    dwg_read_raw_bytes(r, b, 8);
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | b[i];
    return std::bit_cast<double>(bits);
}

std::uint16_t dwg_read_bit_short(DwgBitReader& r) {
    // The two-bit prefix picks the length: 0 costs 18 bits in all, 1 costs 10 and holds 0 to 255,
    // and the common values 0 and 256 cost the prefix alone.
    switch (dwg_read_bit_pair(r)) {
        case 0:
            return dwg_read_raw_short(r);
        case 1:
            return dwg_read_raw_char(r);
        case 2:
            return 0;
        default:
            return 256;
    }
}

std::uint32_t dwg_read_bit_long(DwgBitReader& r) {
    // Prefixes 2 and 3 both give 0 and take no further bits.
    switch (dwg_read_bit_pair(r)) {
        case 0:
            return dwg_read_raw_long(r);
        case 1:
            return dwg_read_raw_char(r);
        default:
            return 0;
    }
}

std::uint64_t dwg_read_bit_long_long(DwgBitReader& r) {
    // The three bits give a byte count of 0 to 7, so at most 56 bits are filled, lowest byte
    // first: a count of 2 with bytes 34 12 gives 0x1234. A count of 0 gives 0.
    const int n = dwg_read_bits(r, 3);
    std::uint64_t value = 0;
    for (int i = 0; i < n; ++i) {
        value |= static_cast<std::uint64_t>(dwg_read_raw_char(r)) << (8 * i);
    }
    return value;
}

double dwg_read_bit_double(DwgBitReader& r) {
    switch (dwg_read_bit_pair(r)) {
        case 0:
            return dwg_read_raw_double(r);
        case 1:
            return 1.0;
        default:
            return 0.0;
    }
}

double dwg_read_bit_double_default(DwgBitReader& r, double default_value) {
    // The prefix says how much of the default's bit pattern is replaced: 0 nothing, 1 the low four
    // bytes, 2 the low six, 3 the whole number. Values close to the default thus take less room.
    const std::uint8_t prefix = dwg_read_bit_pair(r);
    if (prefix == 0) return default_value;
    if (prefix == 3) return dwg_read_raw_double(r);
    std::uint64_t bits = std::bit_cast<std::uint64_t>(default_value);
    if (prefix == 1) {
        bits &= 0xFFFFFFFF00000000ULL;
        for (int i = 0; i < 4; ++i)
            bits |= static_cast<std::uint64_t>(dwg_read_raw_char(r)) << (8 * i);
    } else {
        // Keeps the top two bytes of the default. Bits 32 to 47 are stored ahead of the low four
        // bytes, so the order of these reads matters. With default 1.0 and bytes 00 80 00 00 00 00
        // the pattern becomes 0x3FF0800000000000, which is 1.03125.
        bits &= 0xFFFF000000000000ULL;
        bits |= static_cast<std::uint64_t>(dwg_read_raw_char(r)) << 32;
        bits |= static_cast<std::uint64_t>(dwg_read_raw_char(r)) << 40;
        for (int i = 0; i < 4; ++i)
            bits |= static_cast<std::uint64_t>(dwg_read_raw_char(r)) << (8 * i);
    }
    return std::bit_cast<double>(bits);
}

Point2 dwg_read_2rd(DwgBitReader& r) {
    const double x = dwg_read_raw_double(r);
    const double y = dwg_read_raw_double(r);
    return {x, y};
}

Point3 dwg_read_3rd(DwgBitReader& r) {
    const double x = dwg_read_raw_double(r);
    const double y = dwg_read_raw_double(r);
    const double z = dwg_read_raw_double(r);
    return {x, y, z};
}

Point2 dwg_read_2bd(DwgBitReader& r) {
    const double x = dwg_read_bit_double(r);
    const double y = dwg_read_bit_double(r);
    return {x, y};
}

Point3 dwg_read_3bd(DwgBitReader& r) {
    const double x = dwg_read_bit_double(r);
    const double y = dwg_read_bit_double(r);
    const double z = dwg_read_bit_double(r);
    return {x, y, z};
}

Vector3 dwg_read_bit_extrusion(DwgBitReader& r) {
    // The version test comes first so that no flag bit is taken from older data, which has none. A
    // set flag stands for the Z axis; otherwise three BD values follow.
    if (r.version >= DwgVersion::AC1015 && dwg_read_bit(r) == 1) return {0.0, 0.0, 1.0};
    const Point3 p = dwg_read_3bd(r);
    return {p.x, p.y, p.z};
}

double dwg_read_bit_thickness(DwgBitReader& r) {
    // As for the extrusion, a set flag bit replaces the value, here with 0, and older versions
    // have no such bit.
    if (r.version >= DwgVersion::AC1015 && dwg_read_bit(r) == 1) return 0.0;
    return dwg_read_bit_double(r);
}

std::uint16_t dwg_read_object_type(DwgBitReader& r) {
    if (r.version < DwgVersion::AC1024) return dwg_read_bit_short(r);
    switch (dwg_read_bit_pair(r)) {
        case 0:
            return dwg_read_raw_char(r);
        case 1:
            // Moves a one-byte code into the range 0x1F0 to 0x2EF: byte 0x05 gives type 0x1F5, or
            // 501.
            return static_cast<std::uint16_t>(dwg_read_raw_char(r) + 0x1F0);
        default:
            return dwg_read_raw_short(r);
    }
}

namespace {

// The handle a reference of `handle_code` names against `reference`: codes 0 to 5 their value,
// 6 and 8 the next and the previous handle, 0xA and 0xC the value added or taken away, any other
// none. `value` reads the reference's value bytes; only the codes that have them call it.
template <class Value>
Handle resolve_handle_reference(std::uint8_t handle_code, Handle reference, const Value& value) {
    // Against reference 0x50, code 6 gives 0x51, code 8 gives 0x4F, code 0xA with value 3 gives
    // 0x53 and code 0xC with value 3 gives 0x4D.
    switch (handle_code) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
            return value();
        case 6:
            return reference + 1;
        case 8:
            return reference - 1;
        case 0xA:
            return reference + value();
        case 0xC:
            return reference - value();
        default:
            return 0;
    }
}

}  // namespace

Handle dwg_read_handle_ref(DwgBitReader& r, Handle reference, std::uint8_t& code) {
    // The high half of the first byte is the code and the low half the number of value bytes: 0x51
    // followed by 2F is code 5 with handle 0x2F.
    const std::uint8_t head = dwg_read_raw_char(r);
    const std::uint8_t handle_code = static_cast<std::uint8_t>(head >> 4);
    const std::uint8_t counter = static_cast<std::uint8_t>(head & 0x0F);
    // The half byte can say up to 15, but a handle holds eight bytes, so no more than eight are
    // read.
    const int size = counter < 8 ? counter : 8;
    const auto value = [&] {
        Handle v = 0;
        // Size 0 has to be caught before take_whole_bytes, which needs at least 1. When that call
        // fails it leaves both v and the cursor alone, so the loop below starts from zero at the
        // same place.
        if (size == 0 || take_whole_bytes(r, static_cast<unsigned>(size), v)) return v;
        for (int i = 0; i < size; ++i)
            v = (v << 8) | dwg_read_raw_char(r);
        return v;
    };
    // Codes 2 to 5 are reported as they are; the relative ones, already resolved into a handle,
    // are reported as 0 like the rest.
    code = handle_code >= 2 && handle_code <= 5 ? handle_code : 0;
    return resolve_handle_reference(handle_code, reference, value);
}

Handle dwg_read_handle_ref(DwgBitReader& r, Handle reference) {
    std::uint8_t code = 0;
    return dwg_read_handle_ref(r, reference, code);
}

void dwg_read_handle_refs(DwgBitReader& r, Handle reference, std::size_t count, std::vector<Handle>& out) {
    const std::size_t base = out.size();
    out.resize(base + count);
    // Taken after the resize, so the pointer stays valid: out does not grow again in this
    // function.
    Handle* const slots = out.data() + base;
    std::size_t done = 0;
    // While a whole reference (a code byte and at most eight value bytes) lies in the data, its
    // bytes come straight from the buffer, the cursor held in locals; the rest, near the end, one
    // reference at a time.
    constexpr std::uint64_t LONGEST = 9;
    const std::uint8_t* const bytes = r.bytes;
    const std::uint64_t length = r.length;
    std::uint64_t next = r.next_byte_index;
    std::uint8_t current = r.current_byte;
    const auto run = [&](const auto& take) {
        // take() has no end check of its own; nine bytes left before each reference make up for
        // it. Testing next against length first keeps the subtraction from wrapping.
        for (; done < count && next <= length && length - next >= LONGEST; ++done) {
            const std::uint8_t head = take();
            const unsigned counter = head & 0x0Fu;
            const unsigned size = counter < 8 ? counter : 8;
            const auto value = [&] {
                Handle v = 0;
                for (unsigned i = 0; i < size; ++i)
                    v = (v << 8) | take();
                return v;
            };
            slots[done] = resolve_handle_reference(static_cast<std::uint8_t>(head >> 4), reference, value);
        }
    };
    // Whole bytes leave the bit shift unchanged, so it is tested once for the run instead of once
    // per byte.
    if (const unsigned s = r.bit_shift; s == 0) {
        run([&] {
            current = bytes[next++];
            return current;
        });
    } else {
        run([&] {
            const std::uint8_t fetched = bytes[next++];
            // The same joining of two bytes as in dwg_read_raw_char, done on the local copies.
            const auto value = static_cast<std::uint8_t>((current << s) | (fetched >> (8 - s)));
            current = fetched;
            return value;
        });
    }
    // The locals go back into the reader before the tail loop, which continues from the reader's
    // own cursor. bit_shift and ran_out need no update, as the run neither changes the shift nor
    // passes the end.
    r.next_byte_index = next;
    r.current_byte = current;
    for (; done < count; ++done)
        slots[done] = dwg_read_handle_ref(r, reference);
}

// ---- Texts -------------------------------------------------------------------------------------

std::string dwg_decode_text_bytes(const DwgBitReader& r, std::span<const std::uint8_t> bytes) {
    const auto view = [](std::span<const std::uint8_t> b) {
        return std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
    };
    // A byte order mark overrides the reader's code page and is cut off before decoding: FF FE 41
    // 00 becomes "A".
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        return platform::decode_to_utf8(platform::TextEncoding::Utf8, view(bytes.subspan(3)));
    }
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        return platform::decode_to_utf8(platform::TextEncoding::Utf16Le, view(bytes.subspan(2)));
    }
    if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        return platform::decode_to_utf8(platform::TextEncoding::Utf16Be, view(bytes.subspan(2)));
    }
    return platform::decode_to_utf8(r.text_encoding, view(bytes));
}

namespace {

// The text made of the next `count` bytes (zeros past the end of the data) by `decode`. The bytes of
// a short text are read into a buffer on the stack, so that a text costs the reader no heap block
// beside the string it becomes.
template <class Decode>
std::string read_text_bytes(DwgBitReader& r, std::size_t count, Decode&& decode) {
    constexpr std::size_t LOCAL = 256;
    std::string text;
    if (count <= LOCAL) {
        std::array<std::uint8_t, LOCAL> local;
        // Just the bytes in use are zeroed, which dwg_read_raw_bytes requires; the rest of the
        // array stays unset and is not passed on.
        std::fill_n(local.data(), count, std::uint8_t{0});
        dwg_read_raw_bytes(r, local.data(), count);
        text = decode(std::span<const std::uint8_t>(local.data(), count));
    } else {
        const std::vector<std::uint8_t> raw = dwg_read_byte_vector(r, count);
        text = decode(std::span<const std::uint8_t>(raw));
    }
    // Done after decoding, since zero bytes in the raw data can be half of a UTF-16 character, as
    // in 41 00.
    remove_nuls(text);
    return text;
}

}  // namespace

std::string dwg_read_text_8bit(DwgBitReader& r) {
    // Taken as signed, so a damaged length of 0x8000 or more turns negative and gives an empty
    // text with no bytes consumed.
    const auto n = static_cast<std::int16_t>(dwg_read_bit_short(r));
    if (n < 1) return {};
    // Bytes past the end of the data read as zeros, which decode to U+0000 and are removed; one
    // of them is kept so that a cut-off last character still decodes as it would have.
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(n), bytes_available(r) + 1);
    // With a stated length of 30000 and 10 bytes left, 11 are asked for. The extra one keeps the
    // buffer small yet still passes the end, so ran_out is set as it would be for the full length.
    return read_text_bytes(r, count,
                           [&r](std::span<const std::uint8_t> raw) { return dwg_decode_text_bytes(r, raw); });
}

namespace {

std::string read_utf16_in_place(DwgBitReader& r) {
    // The length counts 16-bit units, not bytes, hence the doubling in the read below.
    const auto n = static_cast<std::int16_t>(dwg_read_bit_short(r));
    if (n < 1) return {};
    // As for TV: units wholly past the end of the data are U+0000 and would be removed.
    const std::size_t units = std::min<std::size_t>(static_cast<std::size_t>(n), bytes_available(r) / 2 + 1);
    return read_text_bytes(r, units * 2, [](std::span<const std::uint8_t> raw) {
        return platform::decode_to_utf8(
            platform::TextEncoding::Utf16Le,
            std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
    });
}

}  // namespace

std::string dwg_read_text_utf16(DwgBitReader& r) {
    // Without a string stream the text lies at the main cursor and moves it like any other field.
    if (r.text_bit_cursor < 0) return read_utf16_in_place(r);
    const DwgBitCursor saved = dwg_save_cursor(r);
    dwg_seek_bit(r, r.text_bit_cursor);
    std::string text = read_utf16_in_place(r);
    // The end of this text is where the next one starts, so it has to be stored before the restore
    // puts the main cursor back. The restore also brings back ran_out, so the main data's mark
    // does not change through a text read here.
    r.text_bit_cursor = static_cast<std::int64_t>(dwg_bit_position(r));
    dwg_restore_cursor(r, saved);
    return text;
}

std::string dwg_read_variable_text(DwgBitReader& r) {
    return r.version >= DwgVersion::AC1021 ? dwg_read_text_utf16(r) : dwg_read_text_8bit(r);
}

std::int64_t dwg_locate_text_stream(DwgBitReader& r, std::int64_t last_bit) {
    const auto none = [&] {
        r.text_bit_cursor = -1;
        r.string_stream_end_bit = last_bit;
        // Standing at the end with no text cursor, later UTF-16 reads get a zero length and return
        // empty texts.
        r.next_byte_index = r.length;
        r.bit_shift = 0;
        return last_bit;
    };
    if (last_bit < 16) {
        // Too short to hold a size word; only the flag bit can say anything, and it says none.
        return none();
    }
    dwg_seek_bit(r, last_bit);
    // The bit at last_bit tells whether a string stream exists; its size field lies directly
    // before that bit, so the parts are read backwards.
    if (dwg_read_bit(r) == 0) return none();
    dwg_seek_bit(r, last_bit - 16);
    std::int64_t size = dwg_read_raw_short(r);
    std::int64_t end = last_bit - 16;
    // The top bit of the size word says that a second word, stored before the first, holds the
    // higher bits. Low word 0x8064 and high word 1 give 100 + 32768 = 32868 bits.
    if ((size & 0x8000) != 0) {
        if (last_bit < 32) return none();
        dwg_seek_bit(r, last_bit - 32);
        const std::int64_t high = dwg_read_raw_short(r);
        size = (size & 0x7FFF) | (high << 15);
        end = last_bit - 32;
    }
    // With last_bit 1000 and a one-word size of 200, the size field starts at bit 984 and the
    // stream at 784.
    const std::int64_t start = end - size;
    // A size larger than the data before it marks a damaged field and is treated as no stream.
    if (start < 0 || start > end) return none();
    r.text_bit_cursor = start;
    r.string_stream_end_bit = end;
    dwg_seek_bit(r, start);
    return start;
}

// ---- Colours -----------------------------------------------------------------------------------

namespace {

EntityColor color_from_word(std::uint32_t c) {
    // The two fixed words are compared whole before the flag test; neither has the flag bit, so
    // they would otherwise come out as black.
    if (c == 0xC0000000u) return EntityColor::by_layer();
    if (c == 0xC8000000u) return EntityColor::by_entity();
    // 0xC3000005 has the flag bit and gives colour number 5, while 0xC2FF8000 lacks it and gives
    // red 255, green 128, blue 0.
    if ((c & 0x01000000u) != 0) return color_from_aci(static_cast<std::int16_t>(c & 0xFF));
    return EntityColor::rgb(static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                            static_cast<std::uint8_t>(c));
}

}  // namespace

EntityColor dwg_read_cmc_color_body(DwgBitReader& r, DwgBitReader& name_reader) {
    (void)dwg_read_bit_short(r);
    const EntityColor color = color_from_word(dwg_read_bit_long(r));
    const std::uint8_t names = dwg_read_raw_char(r);
    // The names are dropped but still have to be read, or name_reader would stand on them at the
    // next field. When it is the same reader as r, they directly follow the flag byte.
    if ((names & 1) != 0) (void)dwg_read_variable_text(name_reader);
    if ((names & 2) != 0) (void)dwg_read_variable_text(name_reader);
    return color;
}

EntityColor dwg_read_cmc_color(DwgBitReader& r) {
    if (r.version < DwgVersion::AC1018)
        return color_from_aci(static_cast<std::int16_t>(dwg_read_bit_short(r)));
    // Passing the same reader twice makes the names come from r, subject to its text cursor.
    return dwg_read_cmc_color_body(r, r);
}

DwgEntityColor dwg_read_enc_color(DwgBitReader& r) {
    DwgEntityColor result;
    if (r.version < DwgVersion::AC1018) {
        result.color = color_from_aci(static_cast<std::int16_t>(dwg_read_bit_short(r)));
        return result;
    }
    const std::uint16_t flags = dwg_read_bit_short(r);
    if (flags == 0) {
        result.color = EntityColor::by_block();
        return result;
    }
    // The colour long is present when 0x8000 is set and 0x4000 is not; in the other cases the low
    // 12 bits carry a colour number. Testing this wrongly would misplace the fields after it.
    if ((flags & 0x4000) != 0 || (flags & 0x8000) == 0) {
        const std::uint16_t i = flags & 0x0FFF;
        if (i == 0) {
            result.color = EntityColor::by_block();
        } else if (i == 256) {
            result.color = EntityColor::by_layer();
        } else if (i == 257) {
            result.color = EntityColor::by_entity();
        } else if (i <= 255) {
            result.color = EntityColor::index(static_cast<std::uint8_t>(i));
        } else {
            // Numbers 258 to 4095 name no colour here and fall back to 7.
            result.color = EntityColor::index(7);
        }
    } else {
        const std::uint32_t c = dwg_read_bit_long(r);
        if (c == 0xC0000000u) {
            result.color = EntityColor::by_layer();
        } else if ((c & 0x01000000u) != 0) {
            result.color = color_from_aci(static_cast<std::int16_t>(c & 0xFF));
        } else {
            result.color = EntityColor::rgb(static_cast<std::uint8_t>(c >> 16),
                                            static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c));
        }
    }
    // The transparency long follows the colour long when both are present, so it is read after the
    // colour branch.
    if ((flags & 0x2000) != 0) {
        const std::uint32_t t = dwg_read_bit_long(r);
        // The top seven bits must equal 1 for the low byte to count as opacity: 0x0200007F gives
        // 255 - 127 = 128 and 0x020000FF gives 0. Other forms are taken as opaque.
        result.transparency = (t >> 25) == 1 ? static_cast<std::uint8_t>(255 - (t & 0xFF)) : 0;
    }
    // Just the flag is passed on; no handle is read here, so the caller has to take it when it
    // reads the handles.
    result.has_color_handle = (flags & 0x4000) != 0;
    return result;
}

}  // namespace cad
