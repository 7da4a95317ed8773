// The header, classes and object map sections: the first byte chooses the version and the
// maintenance version, the rest is the section, given a correct start sentinel when the second
// byte is even so that the data itself is reached.
//
// Checked: no crash and no undefined behaviour; the object map's entries never outnumber the
// section's bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/dwg/classes_reader.h"
#include "core/dwg/handle_reader.h"
#include "core/dwg/header_reader.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const auto version = static_cast<cad::DwgVersion>(data[0] % 9);
    const int maintenance = (data[0] >> 4) % 6;
    const bool with_sentinel = (data[1] & 1) == 0;
    std::vector<std::uint8_t> section(data + 2, data + size);

    std::vector<std::uint8_t> header = section;
    std::vector<std::uint8_t> classes = section;
    if (with_sentinel) {
        header.insert(header.begin(), cad::DWG_HEADER_START_SENTINEL, cad::DWG_HEADER_START_SENTINEL + 16);
        classes.insert(classes.begin(), cad::DWG_CLASSES_START_SENTINEL,
                       cad::DWG_CLASSES_START_SENTINEL + 16);
    }
    (void)cad::dwg_read_header_section(header, version, maintenance, cad::platform::TextEncoding::ShiftJis);
    const cad::Result<cad::ClassRegistry> registry =
        cad::dwg_read_classes_section(classes, version, maintenance, cad::platform::TextEncoding::Utf8);
    if (registry) check(registry->records.size() <= classes.size());

    const cad::DwgObjectMap map = cad::dwg_read_object_map(section);
    check(map.size() <= section.size());
    (void)cad::dwg_object_map_sorted_handles(map);
    return 0;
}
