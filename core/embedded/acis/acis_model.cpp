/*
 * Helpers behind the record model that the binary and text readers share: version arithmetic,
 * integer reading, name handling, legacy field placement and a UTF-8 check. They keep no state and
 * work on what the caller passes in. A reader sets the version first, because the version decides
 * whether its records go through the legacy step.
 */
#include "core/embedded/acis/acis_model.h"

#include <algorithm>
#include <array>

#include "core/platform/utf8.h"

namespace cad {

std::uint64_t acis_version_number(const AcisModel& model) {
    return std::uint64_t{model.version_major} * 100 + std::uint64_t{model.version_minor} * 10 +
           model.version_point;
}

// Undoes acis_version_number: 705 gives major 7, minor 0, point 5, and 22300 gives 223, 0, 0.
void acis_set_version(AcisModel& model, std::uint32_t version) {
    model.version_major = version / 100;
    model.version_minor = (version % 100) / 10;
    model.version_point = version % 10;
}

std::optional<std::int64_t> acis_value_as_integer(const AcisValue& value) {
    if (const auto* integer = std::get_if<AcisInteger>(&value)) return integer->value;
    const auto* raw = std::get_if<AcisRaw>(&value);
    if (!raw) return std::nullopt;
    const std::size_t n = raw->bytes.size();
    std::size_t width = 0;
    if (raw->tag == 2 && n == 1) width = 1;
    if (raw->tag == 3 && n == 2) width = 2;
    if ((raw->tag == 4 || raw->tag == 21) && n == 4) width = 4;
    if (raw->tag == 23 && n == 8) width = 8;
    if (width == 0) return std::nullopt;
    // The bytes are gathered unsigned and then narrowed to their stored width, which brings the
    // sign back: a tag 2 byte 0xFF is 255 here and -1 after the cast.
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < width; ++i)
        bits |= std::uint64_t{raw->bytes[i]} << (8 * i);
    switch (width) {
        case 1:
            return static_cast<std::int8_t>(bits);
        case 2:
            return static_cast<std::int16_t>(bits);
        case 4:
            return static_cast<std::int32_t>(bits);
        default:
            return static_cast<std::int64_t>(bits);
    }
}

std::string_view acis_base_name(std::string_view type_name) {
    const std::size_t dash = type_name.rfind('-');
    return dash == std::string_view::npos ? type_name : type_name.substr(dash + 1);
}

bool acis_legacy_leading_pointer(std::string_view base) {
    static constexpr std::array<std::string_view, 13> NAMES = {
        "body",   "wire",   "face",   "loop",    "edge",     "point",    "curve",
        "vertex", "coedge", "pcurve", "surface", "subshell", "transform"};
    return std::find(NAMES.begin(), NAMES.end(), base) != NAMES.end();
}

void acis_upgrade_legacy_fields(std::string_view type_name, std::vector<AcisValue>& fields) {
    const std::string_view base = acis_base_name(type_name);
    const std::size_t n = fields.size();
    const auto insert_at = [&fields](std::size_t at, AcisValue value) {
        fields.insert(fields.begin() + static_cast<std::ptrdiff_t>(at), std::move(value));
    };
    if (base == "lump") {
        insert_at(n == 0 ? 0 : 1, AcisPointer{-1});
    } else if (base == "shell") {
        insert_at(std::min<std::size_t>(2, n), AcisPointer{-1});
    } else if (acis_legacy_leading_pointer(base)) {
        insert_at(0, AcisPointer{-1});
        // n is the count before the insertion above, so n > 1 guarantees that fields[2] exists.
        // Pointers p, q and a further value v become -1, p, 0.0, q, 0.0, v; without v the second
        // real is left out.
        if (base == "edge" && n > 1 && std::holds_alternative<AcisPointer>(fields[1]) &&
            std::holds_alternative<AcisPointer>(fields[2])) {
            insert_at(2, AcisReal{0.0});
            if (fields.size() > 4) insert_at(4, AcisReal{0.0});
        }
    }
}

bool acis_is_valid_utf8(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t start = pos;
        if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
            ++pos;
            continue;
        }
        // Malformed input decodes to the replacement character, but so does a correctly stored
        // U+FFFD; comparing the source bytes tells the two apart.
        if (platform::utf8_next(bytes, pos) == platform::REPLACEMENT_CHARACTER &&
            bytes.substr(start, pos - start) != "\xEF\xBF\xBD")
            return false;
    }
    return true;
}

}  // namespace cad
