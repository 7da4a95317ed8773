/*
 * Stateless lookups on a block reference and its extended data, comparing names without regard to
 * ASCII case.
 */
#include "core/search/insert_attributes.h"

#include "core/platform/unicode.h"

namespace cad {

std::optional<std::string> insert_tag_value(const Insert& insert, std::string_view tag) {
    for (const Attribute& attribute : insert.attributes) {
        if (!platform::eq_ignore_ascii_case(platform::trim_white_space(attribute.tag), tag)) continue;
        const std::string_view value = platform::trim_white_space(attribute.text.value);
        // A blank first match ends the search: a later attribute with the same tag is not tried.
        if (value.empty()) return std::nullopt;
        return std::string(value);
    }
    return std::nullopt;
}

bool insert_block_name_is(const Insert& insert, std::string_view name) {
    // Only the drawing's name is trimmed, so a padded `name` never matches.
    return platform::eq_ignore_ascii_case(platform::trim_white_space(insert.block_name), name);
}

std::optional<std::int32_t> second_int32(const XDataApplicationView& application) {
    bool first_seen = false;
    for (const XDataItem& item : application.items) {
        if (item.kind != XDataItemKind::Int32) continue;
        const std::int32_t* value = item.as_int32();
        if (value == nullptr) continue;
        // Other kinds between do not count: Int32 7, a string, Int32 9 gives 9.
        if (first_seen) return *value;
        first_seen = true;
    }
    return std::nullopt;
}

}  // namespace cad
