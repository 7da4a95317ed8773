// MTEXT inline-format parsing on arbitrary bytes: it never fails, the merged and unmerged parses
// give the same plain text, and every text it makes is valid UTF-8.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/model/mtext_format.h"
#include "core/platform/utf8.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto merged = cad::parse_mtext_runs(input, true);
    const auto unmerged = cad::parse_mtext_runs(input, false);
    check(merged.size() == unmerged.size());
    const std::string plain = cad::join_text_fragments(merged);
    check(plain == cad::join_text_fragments(unmerged));
    check(cad::platform::utf8_sanitize(plain) == plain);
    for (const auto& paragraph : merged) {
        for (const auto& run : paragraph.runs)
            check(run.stack.has_value() || !run.text.empty());
    }
    return 0;
}
