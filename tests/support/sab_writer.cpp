/*
 * Appends to a single byte buffer in call order and never goes back to patch it. A tagged value is
 * one tag byte followed by a payload from the untagged writers, which put the low byte first. The
 * header's record and body counts are therefore the caller's figures, not a tally of what follows,
 * and the caller must add the end marker last.
 */
#include "tests/support/sab_writer.h"

#include <bit>

namespace cad::test {

SabWriter SabWriter::with_header(std::string_view signature, std::uint32_t version, std::uint32_t records,
                                 std::uint32_t bodies, std::uint32_t flags,
                                 std::optional<double> normal_tolerance) {
    SabWriter w;
    w.text(signature);
    // One filler byte brings a 14-byte signature to the length of a 15-byte one; other lengths are
    // left as they are.
    if (signature.size() == 14) w.bytes({0x0D});  // the header starts at offset 15 whatever this is
    w.u32(version).u32(records).u32(bodies).u32(flags);
    w.string7("Test").string7("ACIS 7.0").string7("Mon Jan 1");
    w.real(1.0).real(1e-6);
    // Without a tolerance both tag and value are left out, making the header nine bytes shorter.
    if (normal_tolerance) w.real(*normal_tolerance);
    return w;
}

SabWriter& SabWriter::bytes(std::initializer_list<std::uint8_t> values) {
    data_.insert(data_.end(), values.begin(), values.end());
    return *this;
}

SabWriter& SabWriter::text(std::string_view value) {
    data_.insert(data_.end(), value.begin(), value.end());
    return *this;
}

SabWriter& SabWriter::u32(std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        data_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return *this;
}

SabWriter& SabWriter::f64(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i)
        data_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    return *this;
}

SabWriter& SabWriter::name(std::initializer_list<std::string_view> parts) {
    std::size_t left = parts.size();
    for (std::string_view part : parts) {
        // The count falls before the test, so the last part gets 13: "a", "b" gives 14 1 'a' 13 1
        // 'b'. An empty list writes nothing.
        data_.push_back(--left == 0 ? 13 : 14);
        // The length has one byte, so a part must not exceed 255 bytes.
        data_.push_back(static_cast<std::uint8_t>(part.size()));
        text(part);
    }
    return *this;
}

SabWriter& SabWriter::attribute(std::int32_t value) {
    // These are the same bytes as pointer() writes; -1 becomes 12 FF FF FF FF.
    return bytes({12}).u32(static_cast<std::uint32_t>(value));
}
SabWriter& SabWriter::entity_id(std::int32_t value) {
    return bytes({4}).u32(static_cast<std::uint32_t>(value));
}
SabWriter& SabWriter::pointer(std::int32_t value) {
    return bytes({12}).u32(static_cast<std::uint32_t>(value));
}
SabWriter& SabWriter::real(double value) {
    return bytes({6}).f64(value);
}
SabWriter& SabWriter::position(double x, double y, double z) {
    return bytes({19}).f64(x).f64(y).f64(z);
}
SabWriter& SabWriter::vector(double x, double y, double z) {
    return bytes({20}).f64(x).f64(y).f64(z);
}
SabWriter& SabWriter::integer(std::int32_t value) {
    return bytes({4}).u32(static_cast<std::uint32_t>(value));
}
SabWriter& SabWriter::enumeration(std::int32_t value) {
    return bytes({21}).u32(static_cast<std::uint32_t>(value));
}
SabWriter& SabWriter::subtype_start() {
    return bytes({15});
}
SabWriter& SabWriter::subtype_end() {
    return bytes({16});
}
SabWriter& SabWriter::logical(bool value) {
    // The tag itself carries the value, so no payload follows.
    return bytes({static_cast<std::uint8_t>(value ? 11 : 10)});
}
SabWriter& SabWriter::string7(std::string_view value) {
    // The length is a single byte here too, which limits the text to 255 bytes.
    bytes({7, static_cast<std::uint8_t>(value.size())});
    return text(value);
}
SabWriter& SabWriter::end_record() {
    return bytes({17});
}
SabWriter& SabWriter::end_marker() {
    // This is a bare name, with no attribute, entity id or end-of-record tag after it.
    return name({"End", "of", "ASM", "data"});
}

}  // namespace cad::test
