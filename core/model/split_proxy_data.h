#pragma once
// The cut of proxy bytes into the chunks of `ProxyData`, their reassembly, and the registered-class
// payload that such data may carry.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/model/objects/shell_objects.h"
#include "core/model/proxy_data.h"

namespace cad {

// Cuts `bytes` into consecutive chunks of 127 bytes (the last one shorter). Chunk i has index i,
// a bit offset equal to the bit lengths of the chunks before it added up (stopping at the largest
// 32-bit value instead of wrapping) and a bit length equal to the smaller of 8 times its byte count
// and the bits of `total_bits` still left (0 when none are). No bytes give no chunks.
ProxyData split_proxy_data(std::span<const std::uint8_t> bytes, std::uint32_t total_bits, bool is_bit_data);

// The bytes of `data`: ceil(total_bits / 8) zero bytes, each chunk (in index order, later ones
// overwriting) copied in at its whole-byte offset, never past the buffer, its bit length or its
// bytes; the bits of the last byte beyond `total_bits` cleared.
std::vector<std::uint8_t> assemble_proxy_data(const ProxyData& data);

// A position in the bytes of a payload.
struct PayloadCursor {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
};

// A payload string: an unsigned 32-bit little-endian byte length and that many bytes of UTF-8.
// Moves the cursor past both; none (the cursor where it may have got to) when the length or the
// bytes run past the end or the bytes are not UTF-8.
std::optional<std::string> read_payload_string(PayloadCursor& cursor);

// The marker a registered-class payload begins with: 25 characters and a zero byte.
inline constexpr std::string_view REGISTERED_CLASS_MARKER{"GALVERTH-REGISTERED-CLASS\0", 26};

// The registered-class payload `data` holds, when its bytes are one exactly (marker, version 1,
// two names, the class's data, at most 1000000 fields, nothing after); none otherwise.
std::optional<RegisteredClassPayload> decode_registered_class_payload(const ProxyData& data);

// The object a proxy object becomes when its data holds a registered-class payload: the proxy's
// identity, extension dictionary and reactors, the payload's names (object name, class name),
// fields and data bytes, and the proxy's references, each with its kind (1 to 4, as DXF numbers
// them) written as the group code that holds it in DXF ("330", "340", "350", "360"; "0" for none).
ThirdPartyObject registered_class_object(RegisteredClassPayload&& payload, ObjectCommon common,
                                         const std::vector<std::pair<Handle, std::uint8_t>>& references);

}  // namespace cad
