/*
 * Turns an XRECORD into typed values. The counted data block is copied out first and the cloning
 * value read behind it; the pairs are then parsed from the copy, so a parse that stops early does
 * not move the stream. Last, the references of the handle stream are read and laid over the
 * object-id entries in order. The parser stops at the first pair that does not fit or whose kind
 * is unknown, keeps the pairs before it and tells of the shortfall by its flag, while the raw
 * bytes stay in the result.
 */
#include "core/dwg/object_reader/objects/xrecord.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/dwg/object_reader/build_lookups.h"
#include "core/model/objects/xrecord_kinds.h"
#include "core/platform/text_codecs.h"

namespace cad {

namespace {

// The lowest byte comes first: 0x34 0x12 gives 0x1234. Nothing is checked here, so the caller must
// have made sure that the bytes lie within the data, and at most 8 fit the result.
std::uint64_t little_endian(std::span<const std::uint8_t> data, std::size_t at, std::size_t bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        value |= static_cast<std::uint64_t>(data[at + i]) << (8 * i);
    return value;
}

// The 8 bytes are put together as a number and then copied bit for bit into a double, which works
// at an unaligned position and does not depend on the host's byte order.
double double_at(std::span<const std::uint8_t> data, std::size_t at) {
    const std::uint64_t bits = little_endian(data, at, 8);
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// An 8-bit text: the byte-order mark decides, else the code page of the index.
std::string decode_8bit(std::span<const std::uint8_t> bytes, std::uint8_t code_page) {
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (bytes.size() > 2 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return platform::decode_to_utf8(platform::TextEncoding::Utf8, view.substr(3));
    // Two bytes are enough for either UTF-16 mark, where the UTF-8 mark above needs three. The
    // mark itself is cut off before decoding.
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        return platform::decode_to_utf8(platform::TextEncoding::Utf16Le, view.substr(2));
    if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
        return platform::decode_to_utf8(platform::TextEncoding::Utf16Be, view.substr(2));
    return platform::decode_to_utf8(code_page_by_dwg_index(code_page), view);
}

// Codes 2 to 5 give 1 to 4; any other code, such as 8, gives 0.
std::uint8_t reference_kind(std::uint8_t code) {
    switch (code) {
        case 2:
            return 1;
        case 3:
            return 2;
        case 4:
            return 3;
        case 5:
            return 4;
        default:
            return 0;
    }
}

}  // namespace

// A pair is a 2-byte group code and a value whose length follows from the code's kind. The
// position moves only after a value has fitted, so it stays within the data and the subtraction
// below cannot wrap. Empty data counts as fully parsed.
XRecordParse parse_xrecord_data(std::span<const std::uint8_t> data, DwgVersion version) {
    XRecordParse parse;
    const std::size_t size = data.size();
    std::size_t p = 0;
    for (;;) {
        if (size - p < 2) break;
        // The code is signed: the bytes 0xFF 0xFF give -1.
        const auto code = static_cast<std::int32_t>(static_cast<std::int16_t>(little_endian(data, p, 2)));
        const std::size_t at = p + 2;
        const std::size_t left = size - at;
        XRecordValue value;
        value.code = code;
        value.kind = xrecord_value_kind(code);
        std::size_t used = 0;
        bool fits = true;
        switch (value.kind) {
            case XRecordValueKind::Handle:
            case XRecordValueKind::ObjectId:
                used = 8;
                if ((fits = left >= used)) value.value = static_cast<Handle>(little_endian(data, at, 8));
                break;
            case XRecordValueKind::String:
                if (version >= DwgVersion::AC1021) {
                    if ((fits = left >= 2)) {
                        const std::size_t units = static_cast<std::size_t>(little_endian(data, at, 2));
                        // The length counts 16-bit units, not bytes: 3 units use 2 + 6 = 8 bytes.
                        used = 2 + units * 2;
                        if ((fits = left >= used)) {
                            const std::string_view bytes(reinterpret_cast<const char*>(data.data() + at + 2),
                                                         units * 2);
                            value.value = platform::decode_to_utf8(platform::TextEncoding::Utf16Le, bytes);
                        }
                    }
                } else if ((fits = left >= 3)) {
                    const std::size_t length = static_cast<std::size_t>(little_endian(data, at, 2));
                    // Two length bytes, one code-page byte, then the text: a length of 5 uses 3 +
                    // 5 = 8 bytes.
                    used = 3 + length;
                    if ((fits = left >= used))
                        value.value = decode_8bit(data.subspan(at + 3, length), data[at + 2]);
                }
                break;
            case XRecordValueKind::Binary:
                if ((fits = left >= 1)) {
                    const std::size_t length = data[at];
                    // The length is a single byte, so one entry holds 255 bytes at the most.
                    used = 1 + length;
                    if ((fits = left >= used)) {
                        const auto bytes = data.subspan(at + 1, length);
                        value.value = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
                    }
                }
                break;
            case XRecordValueKind::Int32:
                used = 4;
                if ((fits = left >= used))
                    value.value =
                        static_cast<std::int32_t>(static_cast<std::uint32_t>(little_endian(data, at, 4)));
                break;
            case XRecordValueKind::Int16:
                used = 2;
                if ((fits = left >= used))
                    value.value =
                        static_cast<std::int16_t>(static_cast<std::uint16_t>(little_endian(data, at, 2)));
                break;
            case XRecordValueKind::Point:
                used = 24;
                if ((fits = left >= used))
                    value.value =
                        Point3{double_at(data, at), double_at(data, at + 8), double_at(data, at + 16)};
                break;
            case XRecordValueKind::Double:
                used = 8;
                if ((fits = left >= used)) value.value = double_at(data, at);
                break;
            case XRecordValueKind::Int64:
                used = 8;
                if ((fits = left >= used))
                    value.value = static_cast<std::int64_t>(little_endian(data, at, 8));
                break;
            case XRecordValueKind::Int8:
                used = 1;
                if ((fits = left >= used)) value.value = static_cast<std::uint8_t>(data[at]);
                break;
            case XRecordValueKind::Bool:
                used = 1;
                if ((fits = left >= used)) value.value = data[at] != 0;
                break;
            case XRecordValueKind::Unknown:
                // Without a kind the value's length is not known, so the next pair cannot be found
                // and the parse ends here.
                fits = false;
                break;
        }
        if (!fits) break;
        parse.entries.push_back(std::move(value));
        p = at + used;
    }
    // One stray byte at the end, or a pair that did not fit, leaves the position short of the
    // size.
    parse.fully_parsed = p == size;
    return parse;
}

Result<DecodedXRecord> decode_xrecord(DwgStreamSet& set) {
    DecodedXRecord r;
    const auto size = static_cast<std::int32_t>(dwg_read_bit_long(set.main));
    const std::uint64_t held = dwg_main_bits_left(set) / 8;
    // A zero or negative size reads nothing. With a size of 100 and 60 whole bytes left, 60 are
    // read and the stream is marked as run out.
    const std::uint64_t n = size < 1 ? 0 : std::min<std::uint64_t>(static_cast<std::uint64_t>(size), held);
    // Data that the record cannot hold is a read past its data, cut here: the record is told as
    // cut short when it has been decoded.
    if (size > 0 && static_cast<std::uint64_t>(size) > held) set.main.ran_out = true;
    r.raw_data.assign(static_cast<std::size_t>(n), 0);
    dwg_read_raw_bytes(set.main, r.raw_data.data(), r.raw_data.size());
    r.data_size = static_cast<std::uint32_t>(n);
    const DwgVersion version = set.header.version;
    // Older records do not store it, and the field stays 0.
    if (version >= DwgVersion::AC1015) r.cloning = dwg_read_bit_short(set.main);
    XRecordParse parse = parse_xrecord_data(r.raw_data, version);
    r.entries = std::move(parse.entries);
    r.fully_parsed = parse.fully_parsed;
    while (dwg_handle_bits_left(set) >= 8) {
        std::uint8_t code = 0;
        const Handle handle = read_handle_reference(set, code);
        if (handle == 0) break;
        r.references.push_back({handle, reference_kind(code)});
    }
    // The object-id entries take the references' handles in order.
    std::size_t next = 0;
    for (XRecordValue& entry : r.entries) {
        // With fewer references than object-id entries, the entries left over keep the handle
        // parsed from the data. For entries 330, 40 and 340 and two references, 330 takes the
        // first and 340 the second.
        if (next == r.references.size()) break;
        if (entry.code < 330 || entry.code > 369) continue;
        entry.value = r.references[next++].handle;
    }
    return r;
}

}  // namespace cad
