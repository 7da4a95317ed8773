#pragma once
// A registered-class payload as proxy data carries it, for the proxy readers' tests: the marker,
// version 1, the names "WallObject" and "PtDbWall", 12 bits of data in the two bytes AB C0 and
// one 32-bit field "height" (code 90) of 2500. A broken marker gives the same bytes that no
// reader takes for a payload.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cad::test {

inline std::vector<std::uint8_t> registered_payload_bytes(bool marked = true) {
    std::vector<std::uint8_t> out;
    const auto le = [&](std::uint64_t value, int size) {
        for (int i = 0; i < size; ++i)
            out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    const auto text = [&](std::string_view s) {
        le(s.size(), 4);
        out.insert(out.end(), s.begin(), s.end());
    };
    const std::string_view marker = marked ? std::string_view("GALVERTH-REGISTERED-CLASS\0", 26)
                                           : std::string_view("GALVERTH-REGISTERED-CLASX\0", 26);
    out.insert(out.end(), marker.begin(), marker.end());
    out.push_back(1);
    text("WallObject");
    text("PtDbWall");
    out.push_back(1);
    le(12, 4);
    le(2, 4);
    out.push_back(0xAB);
    out.push_back(0xC0);
    le(1, 4);
    text("height");
    le(90, 4);
    out.push_back(4);
    le(2500, 4);
    return out;
}

// The bytes as upper-case hexadecimal digit pairs, the form of a DXF 310 group.
inline std::string hex_digits(const std::vector<std::uint8_t>& bytes) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string out;
    for (const std::uint8_t b : bytes) {
        out.push_back(DIGITS[b >> 4]);
        out.push_back(DIGITS[b & 15]);
    }
    return out;
}

}  // namespace cad::test
