#pragma once
// Proxy data: the bytes of a record the system keeps undecoded, cut into chunks of at most 127
// bytes with their bit positions, and the registered-class payload such data may hold.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "core/model/handle.h"

namespace cad {

struct ProxyDataChunk {
    std::vector<std::uint8_t> bytes;  // at most 127
    std::uint32_t index = 0;
    std::uint32_t bit_offset = 0;
    std::uint32_t bit_length = 0;

    bool operator==(const ProxyDataChunk&) const = default;
};

struct ProxyData {
    std::vector<ProxyDataChunk> chunks;
    std::uint32_t total_bits = 0;
    std::uint8_t is_bit_data = 0;  // 1: a bit stream whose length need not be whole bytes

    bool operator==(const ProxyData&) const = default;
};

// One named, typed field of a registered-class payload. Only the member the type selects is
// meaningful; the others stay 0 (or empty).
struct RegisteredClassField {
    std::string name;
    std::uint8_t type = 0;  // 0 text, 1 boolean, 2 byte, 3 int16, 4 int32, 5 and 6 8 bytes, 7 handle, 8 bytes
    std::uint8_t byte_value = 0;  // types 1 and 2
    std::int16_t int16_value = 0;
    std::int32_t int32_value = 0;
    // Types 5, 6 and 7: the 8-byte value; type 0: a text; type 8: raw bytes.
    std::variant<std::uint64_t, std::string, std::vector<std::uint8_t>> value{std::uint64_t{0}};
    std::uint32_t code = 0;

    bool operator==(const RegisteredClassField&) const = default;
};

struct RegisteredClassPayload {
    std::string class_name;
    std::string second_name;
    std::vector<RegisteredClassField> fields;
    ProxyData data;

    bool operator==(const RegisteredClassPayload&) const = default;
};

}  // namespace cad
