// Proxy data reassembled from its chunks, payload strings, and the registered-class payloads that
// proxy data may carry.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/split_proxy_data.h"

namespace cad {
namespace {

using PayloadBytes = std::vector<std::uint8_t>;

// Writes the low `size` bytes of the value, lowest byte first, so 0xFFFE in two bytes goes out as
// FE FF. A size above 8 would shift a 64-bit value by its full width, which is undefined.
void payload_le(PayloadBytes& out, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The length prefix counts bytes, not characters, and no terminator follows: "PtDbWall" takes 4 +
// 8 = 12 bytes.
void payload_text(PayloadBytes& out, std::string_view text) {
    payload_le(out, text.size(), 4);
    out.insert(out.end(), text.begin(), text.end());
}

// A payload written field by field; each test case changes one part.
struct PayloadParts {
    std::uint8_t version = 1;
    std::string class_name = "WallObject";
    std::string second_name = "PtDbWall";
    // With kind 0 the bit count has to fill whole bytes, while kind 1 may stop inside the last
    // one; the cases with 15 and 16 bits pin this.
    std::uint8_t kind = 1;
    std::uint32_t bit_count = 12;
    PayloadBytes data{0xAB, 0xCD};
    // Written as it stands, not counted from the fields, so that a case can make it disagree with
    // the nine fields that payload_of writes.
    std::uint32_t field_count = 9;
    bool fields = true;
    PayloadBytes trailing;
};

// The order of the writes is the layout itself. A part added before the data would also move the
// offsets that the length test patches, and the type byte of a field decides the form of the value
// after it.
PayloadBytes payload_of(const PayloadParts& p) {
    PayloadBytes out(REGISTERED_CLASS_MARKER.begin(), REGISTERED_CLASS_MARKER.end());
    out.push_back(p.version);
    payload_text(out, p.class_name);
    payload_text(out, p.second_name);
    out.push_back(p.kind);
    payload_le(out, p.bit_count, 4);
    payload_le(out, p.data.size(), 4);
    out.insert(out.end(), p.data.begin(), p.data.end());
    payload_le(out, p.field_count, 4);
    if (p.fields) {
        const auto head = [&](std::string_view name, std::uint32_t code, std::uint8_t type) {
            payload_text(out, name);
            payload_le(out, code, 4);
            out.push_back(type);
        };
        head("text", 1, 0);
        payload_text(out, "value");
        head("flag", 290, 1);
        // Neither 0 nor 1, to show that decoding reduces a flag byte to 1.
        out.push_back(7);
        head("byte", 280, 2);
        out.push_back(200);
        head("short", 70, 3);
        payload_le(out, 0xFFFE, 2);
        head("long", 90, 4);
        payload_le(out, 0xFFFFFFFF, 4);
        head("real", 40, 5);
        payload_le(out, 0x3FF0000000000000ULL, 8);
        head("wide", 160, 6);
        payload_le(out, 42, 8);
        head("handle", 330, 7);
        payload_le(out, 0x1A2B, 8);
        head("blob", 310, 8);
        payload_le(out, 3, 4);
        out.insert(out.end(), {1, 2, 3});
    }
    out.insert(out.end(), p.trailing.begin(), p.trailing.end());
    return out;
}

// Splits the payload into proxy data chunks first, so decoding has to join them again before it
// can read. The bit count covers whole bytes, eight for each.
std::optional<RegisteredClassPayload> decode_bytes(const PayloadBytes& bytes) {
    const auto bits = static_cast<std::uint32_t>(bytes.size() * 8);
    return decode_registered_class_payload(split_proxy_data(bytes, bits, true));
}

TEST(RegisteredClassPayload, DecodesOrRefusesByItsParts) {
    struct Case {
        const char* name;
        std::function<void(PayloadParts&)> change;
        bool decodes;
    };
    // The field count is wrong in both directions: 10 runs out of bytes after the ninth field, and
    // 8 leaves the blob field unread, which is refused like the extra trailing byte. C0 AF is an
    // overlong UTF-8 form, while C3 A4 is a valid two-byte letter.
    const Case cases[] = {
        {"as written", [](PayloadParts&) {}, true},
        {"version 2", [](PayloadParts& p) { p.version = 2; }, false},
        {"kind 0 with 15 bits of 2 bytes", [](PayloadParts& p) { p.kind = 0, p.bit_count = 15; }, false},
        {"kind 1 with 15 bits of 2 bytes", [](PayloadParts& p) { p.bit_count = 15; }, true},
        {"kind 0 with 16 bits of 2 bytes", [](PayloadParts& p) { p.kind = 0, p.bit_count = 16; }, true},
        {"kind 2", [](PayloadParts& p) { p.kind = 2; }, false},
        {"more bits than bytes", [](PayloadParts& p) { p.bit_count = 17; }, false},
        {"one extra byte", [](PayloadParts& p) { p.trailing = {0}; }, false},
        {"field count 1000001", [](PayloadParts& p) { p.field_count = 1000001; }, false},
        {"field count beyond the fields", [](PayloadParts& p) { p.field_count = 10; }, false},
        {"field count below the fields", [](PayloadParts& p) { p.field_count = 8; }, false},
        {"no fields", [](PayloadParts& p) { p.field_count = 0, p.fields = false; }, true},
        {"a name that is not UTF-8", [](PayloadParts& p) { p.class_name = "Wall\xC0\xAF"; }, false},
        {"a UTF-8 name", [](PayloadParts& p) { p.class_name = "Wand\xC3\xA4"; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PayloadParts parts;
        c.change(parts);
        const std::optional<RegisteredClassPayload> payload = decode_bytes(payload_of(parts));
        ASSERT_EQ(payload.has_value(), c.decodes);
    }
}

TEST(RegisteredClassPayload, FieldValuesByType) {
    const std::optional<RegisteredClassPayload> p = decode_bytes(payload_of(PayloadParts{}));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->class_name, "WallObject");
    EXPECT_EQ(p->second_name, "PtDbWall");
    EXPECT_EQ(p->data.total_bits, 12U);
    EXPECT_EQ(p->data.is_bit_data, 1);
    // Twelve bits keep AB and the high half of CD; the other four bits come back as 0, which gives
    // C0.
    EXPECT_EQ(assemble_proxy_data(p->data), (PayloadBytes{0xAB, 0xC0}));
    ASSERT_EQ(p->fields.size(), 9U);
    const auto& f = p->fields;
    EXPECT_EQ(f[0].name, "text");
    EXPECT_EQ(f[0].value, (decltype(f[0].value)(std::string("value"))));
    EXPECT_EQ(f[1].byte_value, 1);  // a boolean: not 0
    EXPECT_EQ(f[2].byte_value, 200);
    EXPECT_EQ(f[3].int16_value, -2);
    EXPECT_EQ(f[4].int32_value, -1);
    EXPECT_EQ(f[5].value, (decltype(f[5].value)(std::uint64_t{0x3FF0000000000000ULL})));
    EXPECT_EQ(f[6].code, 160U);
    EXPECT_EQ(f[7].value, (decltype(f[7].value)(std::uint64_t{0x1A2B})));
    EXPECT_EQ(f[8].value, (decltype(f[8].value)(PayloadBytes{1, 2, 3})));
}

// The full size stays out of the loop because that payload decodes. A shorter prefix, down to the
// empty one, ends before the nine announced fields are complete, and no partial result may come
// back.
TEST(RegisteredClassPayload, EveryCutOfAPayloadIsRefused) {
    const PayloadBytes whole = payload_of(PayloadParts{});
    for (std::size_t size = 0; size < whole.size(); ++size) {
        const PayloadBytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_FALSE(decode_bytes(cut)) << size;
    }
}

TEST(RegisteredClassPayload, LengthsNearTheLimitsAreRefusedWithoutReadingThem) {
    struct Case {
        const char* name;
        std::function<void(PayloadParts&)> change;
        std::size_t patch_at;  // where a 32-bit length is overwritten
        std::uint32_t length;
    };
    PayloadParts plain;
    // The marker and the version byte come before the first length, so a change to either moves
    // this offset.
    const std::size_t class_name_length = 27;
    // Adds both names with their lengths, the kind and the bit count: 27 + 4 + 10 + 4 + 8 + 1 + 4
    // = 58. The cases leave the names alone, because another name length would shift it.
    const std::size_t data_length = 27 + 4 + plain.class_name.size() + 4 + plain.second_name.size() + 1 + 4;
    // Adding such a length to an offset in 32 bits would wrap: 31 + 0xFFFFFFFF gives 30, which
    // looks like a place inside the payload.
    const Case cases[] = {
        {"class name of 2^32 - 1 bytes", [](PayloadParts&) {}, class_name_length, 0xFFFFFFFFU},
        {"data of 2^32 - 1 bytes", [](PayloadParts&) {}, data_length, 0xFFFFFFFFU},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PayloadParts parts;
        c.change(parts);
        PayloadBytes bytes = payload_of(parts);
        for (int i = 0; i < 4; ++i)
            bytes[c.patch_at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(c.length >> (8 * i));
        EXPECT_FALSE(decode_bytes(bytes));
    }
}

TEST(ProxyDataAssembly, ChunksBackToBytes) {
    PayloadBytes bytes(300);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    struct Case {
        const char* name;
        std::uint32_t total_bits;
        std::function<void(ProxyData&)> change;
        PayloadBytes expected;
    };
    PayloadBytes cleared = bytes;
    // 2395 bits are 5 short of 300 bytes, so the last byte keeps its top three bits: 299 * 7 + 1
    // has the low byte 0x2E, and 0x2E & 0xE0 is 0x20.
    cleared.back() = static_cast<std::uint8_t>(cleared.back() & 0xE0);
    // The zeros expected from byte 254 on show the split: two chunks of 127 bytes, then 46 bytes
    // in the third. An offset of 4000 bits lies past the 2400-bit buffer, so that chunk is skipped
    // and its place stays zero.
    const Case cases[] = {
        {"2400 bits", 2400, [](ProxyData&) {}, bytes},
        {"2395 bits clear the five low bits of the last byte", 2395, [](ProxyData&) {}, cleared},
        {"chunks out of order are put back by index", 2400,
         [](ProxyData& d) { std::swap(d.chunks[0], d.chunks[2]); }, bytes},
        {"a chunk past the buffer is dropped", 2400, [](ProxyData& d) { d.chunks[2].bit_offset = 4000; },
         [&] {
             PayloadBytes b = bytes;
             std::fill(b.begin() + 254, b.end(), 0);
             return b;
         }()},
        {"total bits 0 give nothing", 0, [](ProxyData&) {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProxyData data = split_proxy_data(bytes, c.total_bits, true);
        c.change(data);
        EXPECT_EQ(assemble_proxy_data(data), c.expected);
    }
}

TEST(PayloadString, ReadsLengthAndUtf8) {
    struct Case {
        const char* name;
        PayloadBytes bytes;
        std::optional<std::string> text;
        std::size_t end;
    };
    // In the first case the cursor ends at 4 + 2 = 6 and leaves 'c' unread. An empty text is a
    // success and differs from nullopt. ED A0 80 would encode U+D800, which UTF-8 does not allow.
    const Case cases[] = {
        {"two bytes", {2, 0, 0, 0, 'a', 'b', 'c'}, "ab", 6},
        {"empty", {0, 0, 0, 0}, "", 4},
        {"length past the end", {4, 0, 0, 0, 'a'}, std::nullopt, 4},
        {"short length", {1, 0, 0}, std::nullopt, 0},
        {"a lone continuation byte", {1, 0, 0, 0, 0x80}, std::nullopt, 5},
        {"a surrogate", {3, 0, 0, 0, 0xED, 0xA0, 0x80}, std::nullopt, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PayloadCursor cursor{c.bytes, 0};
        EXPECT_EQ(read_payload_string(cursor), c.text);
        if (c.text) {
            EXPECT_EQ(cursor.at, c.end);
        }
    }
}

}  // namespace
}  // namespace cad
