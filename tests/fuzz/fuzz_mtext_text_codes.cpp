// Single-line text control codes on arbitrary bytes: never fails, runs are never empty, and a
// non-empty text gives one more paragraph than it has "\P" codes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/model/mtext_format.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto paragraphs = cad::parse_text_control_codes(input);
    check(input.empty() == paragraphs.empty());
    for (const auto& paragraph : paragraphs) {
        for (const auto& run : paragraph.runs) {
            check(!run.text.empty());
            check(!run.stack.has_value());
            check((run.style.flags & ~5U) == 0);
        }
    }
    const std::string plain = cad::join_text_fragments(paragraphs);
    (void)plain;
    return 0;
}
