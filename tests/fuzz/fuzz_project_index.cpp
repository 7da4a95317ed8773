// Arbitrary bytes read as a project index entry file, and as the payload of one under a sound header
// (so that the checksum does not stop every input before the payload's own checks).
//
// Checked: an entry that reads back is written again to the same bytes, and reads back equal.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/project/project_index.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

void read_and_round_trip(std::span<const std::uint8_t> bytes) {
    const std::optional<cad::project::ProjectEntry> entry = cad::project::decode_project_entry(bytes);
    if (!entry) return;
    const std::vector<std::uint8_t> written = cad::project::encode_project_entry(*entry);
    check(std::equal(written.begin(), written.end(), bytes.begin(), bytes.end()));
    const std::optional<cad::project::ProjectEntry> again = cad::project::decode_project_entry(written);
    check(again.has_value() && *again == *entry);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    read_and_round_trip(bytes);
    read_and_round_trip(cad::project::wrap_project_entry_payload(bytes));
    return 0;
}
