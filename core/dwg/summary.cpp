/*
 * Decodes length-prefixed texts from a byte span through one shared cursor: eight fixed fields in
 * order, then name and value pairs. Each text starts where the one before it ended, so the order
 * of the reads is the layout. The cursor never passes the end of the section, which keeps every
 * `section.size() - cursor` from wrapping.
 */
#include "core/dwg/summary.h"

#include <algorithm>

#include "core/platform/utf8.h"

namespace cad {

namespace {

std::string utf16_text(std::span<const std::uint8_t> bytes) {
    std::string out;
    const std::size_t units = bytes.size() / 2;
    auto unit = [&](std::size_t i) { return static_cast<char32_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)); };
    for (std::size_t i = 0; i < units; ++i) {
        const char32_t u = unit(i);
        // A high surrogate joins the low one after it: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600. A surrogate without its partner becomes the replacement character.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
            platform::utf8_append(out, 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
            ++i;
        } else {
            platform::utf8_append(out, (u >= 0xD800 && u <= 0xDFFF) ? platform::REPLACEMENT_CHARACTER : u);
        }
    }
    return out;
}

}  // namespace

std::string dwg_read_summary_text(std::span<const std::uint8_t> section, std::size_t& cursor, bool utf16) {
    if (cursor >= section.size() || section.size() - cursor <= 1) {
        cursor = section.size();
        return {};
    }
    const std::size_t n = section[cursor] | (section[cursor + 1] << 8);
    cursor += 2;
    const std::size_t remaining = section.size() - cursor;
    // A length past the end is cut to what remains. With 5 units declared and 7 bytes left, 7 are
    // consumed but only 6 decoded.
    const std::size_t taken = std::min(utf16 ? 2 * n : n, remaining);
    const auto bytes = section.subspan(cursor, taken);
    std::string text;
    if (utf16) {
        text = utf16_text(bytes.first(taken & ~std::size_t{1}));
    } else {
        text = platform::utf8_sanitize(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    cursor += taken;
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

DwgSummaryInfo dwg_read_summary_info(std::span<const std::uint8_t> section, bool utf16) {
    DwgSummaryInfo info;
    std::size_t cursor = 0;
    for (std::string* field : {&info.title, &info.subject, &info.author, &info.keywords, &info.comments,
                               &info.last_saved_by, &info.revision_number, &info.hyperlink_base})
        *field = dwg_read_summary_text(section, cursor, utf16);
    if (section.size() - cursor > 23) cursor += 24;
    if (section.size() - cursor > 1) {
        const std::size_t count = section[cursor] | (section[cursor + 1] << 8);
        cursor += 2;
        for (std::size_t i = 0; i < std::min(count, DWG_SUMMARY_PROPERTY_LIMIT); ++i) {
            std::string name = dwg_read_summary_text(section, cursor, utf16);
            std::string value = dwg_read_summary_text(section, cursor, utf16);
            // Reads at the end of the section give empty texts, so a count larger than the data
            // stops here.
            if (name.empty() && value.empty()) break;
            info.custom_properties.emplace_back(std::move(name), std::move(value));
        }
    }
    return info;
}

}  // namespace cad
