// Compound files from arbitrary bytes: the reader never fails and owns every input byte; a file
// without a tree assembles back to the input; a written tree reads again, round after round.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/embedded/compound_file.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const cad::CompoundFile file = cad::compound_file_parse(bytes);
    const std::vector<std::uint8_t> leading = cad::join_chunks(file.leading);
    const std::vector<std::uint8_t> trailing = cad::join_chunks(file.trailing);
    check(leading.size() + trailing.size() <= size);
    if (!file.root) {
        check(cad::compound_file_assemble(file) == std::vector<std::uint8_t>(data, data + size));
        return 0;
    }
    cad::CompoundFile current = file;
    for (int round = 0; round < 3; ++round) {
        current = cad::compound_file_parse(cad::compound_file_assemble(current));
        check(current.root.has_value());
        check(cad::join_chunks(current.leading) == leading && cad::join_chunks(current.trailing) == trailing);
    }
    return 0;
}
