/*
 * Converts between flat bytes and the chunk list of ProxyData, and decodes a registered-class
 * payload stored in such data. Decoding first reassembles the chunks, then walks the result with
 * one PayloadCursor that the read helpers advance, so the order of the reads is the format itself.
 * Each failed read or check gives up the whole payload. The class's own data inside the payload is
 * cut into chunks again, and registered_class_object later joins them while moving the names and
 * fields into the final object.
 */
#include "core/model/split_proxy_data.h"

#include <algorithm>

namespace cad {

ProxyData split_proxy_data(std::span<const std::uint8_t> bytes, std::uint32_t total_bits, bool is_bit_data) {
    constexpr std::size_t CHUNK = 127;
    ProxyData data;
    data.total_bits = total_bits;
    data.is_bit_data = is_bit_data ? 1 : 0;
    // Rounds up: 300 bytes give 426 / 127 = 3 chunks, of 127, 127 and 46 bytes.
    data.chunks.reserve((bytes.size() + CHUNK - 1) / CHUNK);
    std::uint64_t offset = 0;
    std::uint64_t left = total_bits;
    for (std::size_t at = 0, index = 0; at < bytes.size(); at += CHUNK, ++index) {
        const std::size_t count = std::min(CHUNK, bytes.size() - at);
        ProxyDataChunk chunk;
        chunk.bytes.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                           bytes.begin() + static_cast<std::ptrdiff_t>(at + count));
        chunk.index = static_cast<std::uint32_t>(std::min<std::size_t>(index, UINT32_MAX));
        chunk.bit_offset = static_cast<std::uint32_t>(std::min<std::uint64_t>(offset, UINT32_MAX));
        // The bytes are stored whole even when total_bits covers fewer. 300 bytes with total_bits
        // 2000 give bit lengths 1016, 984 and 0 at offsets 0, 1016 and 2000.
        const std::uint64_t length = std::min<std::uint64_t>(8 * count, left);
        chunk.bit_length = static_cast<std::uint32_t>(length);
        left -= length;
        offset += length;
        data.chunks.push_back(std::move(chunk));
    }
    return data;
}

}  // namespace cad

namespace cad {

namespace {

// Unsigned little-endian integers of `size` bytes at the cursor; none when they run past the end.
std::optional<std::uint64_t> read_le(PayloadCursor& cursor, std::size_t size) {
    // The position is tested first so that the subtraction can't wrap below zero. A failed read
    // leaves the cursor where it was.
    if (cursor.at > cursor.bytes.size() || cursor.bytes.size() - cursor.at < size) return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i)
        value |= static_cast<std::uint64_t>(cursor.bytes[cursor.at + i]) << (8 * i);
    cursor.at += size;
    return value;
}

// Returns a view into the cursor's bytes, not a copy, so callers must copy what has to outlive the
// buffer. The size is compared as 64 bits before it is narrowed.
std::optional<std::span<const std::uint8_t>> read_run(PayloadCursor& cursor, std::uint64_t size) {
    if (cursor.at > cursor.bytes.size() || cursor.bytes.size() - cursor.at < size) return std::nullopt;
    const auto run = cursor.bytes.subspan(cursor.at, static_cast<std::size_t>(size));
    cursor.at += static_cast<std::size_t>(size);
    return run;
}

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_utf8(std::span<const std::uint8_t> bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t c = bytes[i];
        std::size_t length = 0;
        // Bounds for the first continuation byte only; the later ones accept the full 0x80 to
        // 0xBF. Narrowing them after E0 and F0 rejects overlong forms, after ED surrogates, and
        // after F4 values above U+10FFFF. For example ED A0 80 would be U+D800 and fails because
        // A0 is above 9F.
        std::uint8_t low = 0x80;
        std::uint8_t high = 0xBF;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            length = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 2;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 3;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        // i is below the size here, so the subtraction can't wrap, and a sequence cut off at the
        // end is rejected before its bytes are read.
        if (bytes.size() - i - 1 < length) return false;
        for (std::size_t k = 1; k <= length; ++k) {
            const std::uint8_t next = bytes[i + k];
            const std::uint8_t lo = k == 1 ? low : 0x80;
            const std::uint8_t hi = k == 1 ? high : 0xBF;
            if (next < lo || next > hi) return false;
        }
        i += length + 1;
    }
    return true;
}

constexpr std::uint32_t MAX_PAYLOAD_FIELDS = 1000000;

}  // namespace

std::vector<std::uint8_t> assemble_proxy_data(const ProxyData& data) {
    std::vector<const ProxyDataChunk*> order;
    order.reserve(data.chunks.size());
    for (const ProxyDataChunk& chunk : data.chunks)
        order.push_back(&chunk);
    // Sorts pointers, so the chunks are neither copied nor reordered in data. Stability matters
    // for equal indexes: the chunk later in the list is copied last and wins where they overlap.
    std::stable_sort(order.begin(), order.end(),
                     [](const ProxyDataChunk* a, const ProxyDataChunk* b) { return a->index < b->index; });
    // Widened before adding 7, because a total_bits near the 32-bit limit would wrap in 32-bit
    // arithmetic.
    const std::size_t size = (static_cast<std::size_t>(data.total_bits) + 7) / 8;
    std::vector<std::uint8_t> bytes(size, 0);
    for (const ProxyDataChunk* chunk : order) {
        const std::size_t start = chunk->bit_offset / 8;
        // Skipping here also keeps size - start below from wrapping.
        if (start >= size) continue;
        const std::size_t count = std::min(
            {size - start, (static_cast<std::size_t>(chunk->bit_length) + 7) / 8, chunk->bytes.size()});
        std::copy_n(chunk->bytes.begin(), count, bytes.begin() + static_cast<std::ptrdiff_t>(start));
    }
    // Bits count from the high end of a byte: 12 bits take two bytes, rest is 4, and the mask F0
    // keeps the upper half of the second.
    if (const unsigned rest = data.total_bits % 8; rest != 0 && !bytes.empty())
        bytes.back() = static_cast<std::uint8_t>(bytes.back() & (0xFFU << (8 - rest)));
    return bytes;
}

std::optional<std::string> read_payload_string(PayloadCursor& cursor) {
    const auto length = read_le(cursor, 4);
    if (!length) return std::nullopt;
    const auto run = read_run(cursor, *length);
    if (!run || !is_utf8(*run)) return std::nullopt;
    return std::string(run->begin(), run->end());
}

std::optional<RegisteredClassPayload> decode_registered_class_payload(const ProxyData& data) {
    // Nothing shorter than the marker is a payload: the bytes are assembled only for a candidate.
    if (data.total_bits < 8 * REGISTERED_CLASS_MARKER.size()) return std::nullopt;
    const std::vector<std::uint8_t> bytes = assemble_proxy_data(data);
    // This form of std::equal has no end for the second range. The size check above guarantees at
    // least 26 assembled bytes, so it must stay ahead of this call.
    if (!std::equal(REGISTERED_CLASS_MARKER.begin(), REGISTERED_CLASS_MARKER.end(), bytes.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }))
        return std::nullopt;
    PayloadCursor cursor{bytes, REGISTERED_CLASS_MARKER.size()};
    // A missing byte yields none, which also differs from 1, so one comparison covers both cases.
    if (read_le(cursor, 1) != std::optional<std::uint64_t>(1)) return std::nullopt;
    RegisteredClassPayload payload;
    auto class_name = read_payload_string(cursor);
    if (!class_name) return std::nullopt;
    auto second_name = read_payload_string(cursor);
    if (!second_name) return std::nullopt;
    payload.class_name = std::move(*class_name);
    payload.second_name = std::move(*second_name);
    const auto kind = read_le(cursor, 1);
    const auto bit_count = read_le(cursor, 4);
    const auto byte_length = read_le(cursor, 4);
    if (!kind || !bit_count || !byte_length) return std::nullopt;
    const auto data_bytes = read_run(cursor, *byte_length);
    // byte_length came from four bytes, so 8 times it fits in 64 bits. With 3 data bytes, kind 1
    // accepts a bit count from 0 to 24, while kind 0 accepts only 24.
    if (!data_bytes || 8 * *byte_length < *bit_count) return std::nullopt;
    if (*kind > 1 || (*kind == 0 && *bit_count != 8 * *byte_length)) return std::nullopt;
    payload.data = split_proxy_data(*data_bytes, static_cast<std::uint32_t>(*bit_count), *kind == 1);
    const auto count = read_le(cursor, 4);
    if (!count || *count > MAX_PAYLOAD_FIELDS) return std::nullopt;
    // Every field takes at least nine bytes, so the list grows with what the bytes can hold.
    for (std::uint64_t i = 0; i < *count; ++i) {
        RegisteredClassField field;
        auto name = read_payload_string(cursor);
        if (!name) return std::nullopt;
        field.name = std::move(*name);
        const auto code = read_le(cursor, 4);
        const auto type = read_le(cursor, 1);
        // Types above 8 stop here, so the default case below handles type 8 alone.
        if (!code || !type || *type > 8) return std::nullopt;
        field.code = static_cast<std::uint32_t>(*code);
        field.type = static_cast<std::uint8_t>(*type);
        switch (field.type) {
            case 0: {
                auto text = read_payload_string(cursor);
                if (!text) return std::nullopt;
                field.value = std::move(*text);
                break;
            }
            case 1:
            case 2: {
                const auto v = read_le(cursor, 1);
                if (!v) return std::nullopt;
                // Type 1 is reduced to 0 or 1, while type 2 keeps the byte as read.
                field.byte_value = field.type == 1 ? (*v != 0 ? 1 : 0) : static_cast<std::uint8_t>(*v);
                break;
            }
            case 3: {
                const auto v = read_le(cursor, 2);
                if (!v) return std::nullopt;
                // Going through the unsigned type of the same width restores the sign: FE FF reads
                // as 0xFFFE and becomes -2.
                field.int16_value = static_cast<std::int16_t>(static_cast<std::uint16_t>(*v));
                break;
            }
            case 4: {
                const auto v = read_le(cursor, 4);
                if (!v) return std::nullopt;
                field.int32_value = static_cast<std::int32_t>(static_cast<std::uint32_t>(*v));
                break;
            }
            case 5:
            case 6:
            case 7: {
                const auto v = read_le(cursor, 8);
                if (!v) return std::nullopt;
                // These three types share the raw 64-bit value; field.type is what tells them
                // apart afterwards.
                field.value = *v;
                break;
            }
            default: {
                const auto length = read_le(cursor, 4);
                if (!length) return std::nullopt;
                const auto run = read_run(cursor, *length);
                if (!run) return std::nullopt;
                // Copied because the run points into the local buffer, which is gone after the
                // return.
                field.value = std::vector<std::uint8_t>(run->begin(), run->end());
                break;
            }
        }
        payload.fields.push_back(std::move(field));
    }
    // Leftover bytes mean the data only resembles a payload, so it is refused as a whole.
    if (cursor.at != bytes.size()) return std::nullopt;
    return payload;
}

ThirdPartyObject registered_class_object(RegisteredClassPayload&& payload, ObjectCommon common,
                                         const std::vector<std::pair<Handle, std::uint8_t>>& references) {
    ThirdPartyObject object;
    object.common = std::move(common);
    // The names shift by one: the payload's class_name becomes the object's name, and its
    // second_name the object's class_name.
    object.name = std::move(payload.class_name);
    object.class_name = std::move(payload.second_name);
    if (!payload.fields.empty()) object.values = std::move(payload.fields);
    object.raw_data = assemble_proxy_data(payload.data);
    object.handle_values.reserve(references.size());
    // Kind 1 gives 320 + 10 = "330" and kind 4 gives "360".
    for (const auto& [handle, kind] : references)
        object.handle_values.emplace_back(handle,
                                          kind >= 1 && kind <= 4 ? std::to_string(320 + 10 * kind) : "0");
    return object;
}

}  // namespace cad
