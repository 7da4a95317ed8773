#pragma once
// A small SAB encoder for tests: the signature and header, then records of tagged values, written
// in the notation of the format (tag bytes and little-endian payloads).

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

namespace cad::test {

class SabWriter {
public:
    // The signature (written as given), the four header numbers, the three header strings (tag 7),
    // units and tolerance (tag 6) and, when given, the normal tolerance.
    static SabWriter with_header(std::string_view signature, std::uint32_t version, std::uint32_t records = 0,
                                 std::uint32_t bodies = 1, std::uint32_t flags = 0,
                                 std::optional<double> normal_tolerance = 1e-10);

    SabWriter& bytes(std::initializer_list<std::uint8_t> values);
    SabWriter& text(std::string_view value);  // the bytes of the text, untagged
    SabWriter& u32(std::uint32_t value);
    SabWriter& f64(double value);

    // A record name: every part but the last with tag 14, the last with tag 13.
    SabWriter& name(std::initializer_list<std::string_view> parts);
    SabWriter& attribute(std::int32_t value);           // tag 12
    SabWriter& entity_id(std::int32_t value);           // tag 4
    SabWriter& pointer(std::int32_t value);             // tag 12
    SabWriter& real(double value);                      // tag 6
    SabWriter& position(double x, double y, double z);  // tag 19
    SabWriter& vector(double x, double y, double z);    // tag 20
    SabWriter& integer(std::int32_t value);             // tag 4
    SabWriter& enumeration(std::int32_t value);         // tag 21
    SabWriter& subtype_start();                         // tag 15
    SabWriter& subtype_end();                           // tag 16
    SabWriter& logical(bool value);                     // tag 11 or 10
    SabWriter& string7(std::string_view value);         // tag 7
    SabWriter& end_record();                            // tag 17
    // A whole record: name, attribute -1, entity id -1, then the values written by `fields`.
    template <class Fields>
    SabWriter& record(std::initializer_list<std::string_view> parts, Fields fields) {
        name(parts).attribute(-1).entity_id(-1);
        fields(*this);
        return end_record();
    }
    SabWriter& end_marker();  // "End", "of", "ASM" (tag 14) and "data" (tag 13)

    const std::vector<std::uint8_t>& data() const { return data_; }

private:
    std::vector<std::uint8_t> data_;
};

}  // namespace cad::test
