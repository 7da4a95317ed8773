#include "core/embedded/acis/acis_body_queries.h"

namespace cad {

std::string sat_text_until_end_marker(std::string_view text) {
    std::string out;
    if (text.empty()) return out;
    out.reserve(text.size() + 1);
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        std::string_view line =
            text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.starts_with("End-of-ACIS-data") || line.starts_with("End-of-ASM-data")) break;
        out.append(line);
        out.push_back('\n');
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    return out;
}

}  // namespace cad
