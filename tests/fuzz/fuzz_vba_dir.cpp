// VBA "dir" streams and module streams from arbitrary bytes: a project that parses writes back its
// stored stream unchanged, and a changed one rebuilds into a raw-chunk container (which need not
// parse to the same records: a PROJECTVERSION record kept as raw bytes, or a last record of zero
// bytes, reads differently); the container functions stay within their bound.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/embedded/vba.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    if (const auto out = cad::vba_decompress(bytes)) {
        check(out->size() <= 64 * size + 4096);
        const std::vector<std::uint8_t> packed = cad::vba_compress_raw(*out);
        check(cad::vba_decompress(packed) == out);
    }
    if (const auto project = cad::vba_parse_dir(bytes)) {
        check(cad::vba_dir_to_bytes(*project) == std::vector<std::uint8_t>(data, data + size));
        static_cast<void>(cad::vba_collect_modules(*project));
        cad::VbaProject changed = *project;
        changed.code_page = changed.code_page == 65001 ? 1252 : 65001;
        check(cad::vba_decompress(cad::vba_dir_to_bytes(changed)).has_value());
    }
    const std::uint32_t offset = size > 0 ? data[0] : 0;
    if (const auto module = cad::vba_read_module_stream(bytes, offset, 932)) {
        check(cad::vba_module_to_bytes(*module) == std::vector<std::uint8_t>(data, data + size));
    }
    return 0;
}
