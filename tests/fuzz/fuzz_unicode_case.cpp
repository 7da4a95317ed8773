// Properties of the Unicode case mapping and white-space trimming on arbitrary bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/platform/unicode.h"
#include "core/platform/utf8.h"

namespace {

using namespace cad::platform;

void check(bool condition) {
    if (!condition) std::abort();
}

bool is_ascii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string sanitized = utf8_sanitize(input);

    // Case mapping yields valid UTF-8, grows at most threefold, treats invalid input as its
    // sanitised form, and is stable when applied again (the full mappings are idempotent and
    // lower-casing leaves no capital sigma behind).
    const std::string upper = to_upper(input);
    const std::string lower = to_lower(input);
    check(utf8_sanitize(upper) == upper);
    check(utf8_sanitize(lower) == lower);
    check(upper.size() <= 3 * input.size());
    check(lower.size() <= 3 * input.size());
    check(to_upper(sanitized) == upper);
    check(to_lower(sanitized) == lower);
    check(to_upper(upper) == upper);
    check(to_lower(lower) == lower);

    // On ASCII text the Unicode and the ASCII mappings agree.
    if (is_ascii(input)) {
        check(upper == to_ascii_upper(input));
        check(lower == to_ascii_lower(input));
    }

    // ASCII helpers keep the length, are idempotent and agree with eq_ignore_ascii_case.
    const std::string ascii_lower_text = to_ascii_lower(input);
    const std::string ascii_upper_text = to_ascii_upper(input);
    check(ascii_lower_text.size() == input.size() && ascii_upper_text.size() == input.size());
    check(to_ascii_lower(ascii_upper_text) == ascii_lower_text);
    check(eq_ignore_ascii_case(input, ascii_lower_text));
    check(eq_ignore_ascii_case(ascii_upper_text, ascii_lower_text));

    // Trimming returns a part of the input whose ends are not white space; what it removed is
    // white space only; trimming again changes nothing.
    const std::string_view trimmed = trim_white_space(input);
    check(trimmed.data() >= input.data() && trimmed.data() + trimmed.size() <= input.data() + input.size());
    check(trim_white_space(trimmed) == trimmed);
    const std::size_t begin = static_cast<std::size_t>(trimmed.data() - input.data());
    const std::size_t end = begin + trimmed.size();
    for (std::size_t pos = 0; pos < begin;)
        check(is_white_space(utf8_next(input, pos)));
    for (std::size_t pos = end; pos < input.size();)
        check(is_white_space(utf8_next(input, pos)));
    if (!trimmed.empty()) {
        std::size_t pos = 0;
        check(!is_white_space(utf8_next(trimmed, pos)));
        char32_t last = 0;
        for (pos = 0; pos < trimmed.size();)
            last = utf8_next(trimmed, pos);
        check(!is_white_space(last));
    }
    return 0;
}
