#include "core/preview/scene/tolerance_frames.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "core/platform/utf8.h"
#include "core/preview/scene/line_work.h"
#include "core/preview/scene/scene_texts.h"

namespace cad {

namespace {

// The symbol a letter of the GDT font draws, or the letter itself.
char32_t gdt_symbol(char32_t letter) {
    switch (letter) {
        case U'a':
            return U'\u2220';  // angularity
        case U'b':
            return U'\u22A5';  // perpendicularity
        case U'c':
            return U'\u23E5';  // flatness
        case U'd':
            return U'\u2313';  // profile of a surface
        case U'e':
            return U'\u25CB';  // circularity
        case U'f':
            return U'\u2225';  // parallelism
        case U'g':
            return U'\u232D';  // cylindricity
        case U'h':
            return U'\u2197';  // circular runout
        case U'i':
            return U'\u232F';  // symmetry
        case U'j':
            return U'\u2316';  // position
        case U'k':
            return U'\u2312';  // profile of a line
        case U'l':
            return U'\u24C1';  // least material condition
        case U'm':
            return U'\u24C2';  // maximum material condition
        case U'n':
            return U'\u2300';  // diameter
        case U'p':
            return U'\u24C5';  // projected tolerance zone
        case U'r':
            return U'\u25CE';  // concentricity
        case U's':
            return U'\u24C8';  // regardless of feature size
        case U't':
            return U'\u2330';  // total runout
        case U'u':
            return U'\u23E4';  // straightness
        default:
            return letter;
    }
}

bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        const char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
        if (x != y) return false;
    }
    return true;
}

// A field with its GDT runs turned into symbols: after "\F<name>;" (or "\f") naming the GDT font,
// every character up to the end of the group ("}") or the next code ("\") is a GDT letter. Other
// codes stay for the MTEXT resolution.
std::string field_with_symbols(std::string_view field) {
    std::string out;
    bool gdt = false;
    int depth = 0;
    int gdt_depth = -1;
    for (std::size_t i = 0; i < field.size();) {
        const char c = field[i];
        if (c == '{') {
            ++depth;
            out.push_back(c);
            ++i;
            continue;
        }
        if (c == '}') {
            if (gdt && depth <= gdt_depth) gdt = false;
            if (depth > 0) --depth;
            out.push_back(c);
            ++i;
            continue;
        }
        if (c == '\\' && i + 1 < field.size() && (field[i + 1] == 'F' || field[i + 1] == 'f')) {
            const std::size_t end = field.find(';', i + 2);
            if (end == std::string_view::npos) break;
            const std::string_view name = field.substr(i + 2, end - i - 2);
            gdt = ascii_equal_ignoring_case(name.substr(0, std::min<std::size_t>(name.size(), 3)), "gdt") &&
                  (name.size() == 3 || name[3] == '|' || name[3] == '.');
            gdt_depth = depth;
            i = end + 1;
            continue;
        }
        if (c == '\\') gdt = false;
        if (gdt) {
            std::size_t pos = i;
            const char32_t letter = platform::utf8_next(field, pos);
            platform::utf8_append(out, gdt_symbol(letter));
            i = pos;
            continue;
        }
        out.push_back(c);
        ++i;
    }
    return out;
}

// Splits at every occurrence of any of the separators (ASCII case ignored).
std::vector<std::string_view> split_at(std::string_view text,
                                       std::initializer_list<std::string_view> separators) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t taken = 0;
        for (const std::string_view separator : separators) {
            if (i + separator.size() <= text.size() &&
                ascii_equal_ignoring_case(text.substr(i, separator.size()), separator)) {
                taken = separator.size();
                break;
            }
        }
        if (taken == 0) {
            ++i;
            continue;
        }
        parts.push_back(text.substr(start, i - start));
        i += taken;
        start = i;
    }
    parts.push_back(text.substr(start));
    return parts;
}

// The characters of a UTF-8 text.
std::size_t character_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); ++count)
        platform::utf8_next(text, pos);
    return count;
}

// The width a field's box takes, in text heights: a single character a square (two heights), a
// longer text its estimated width (0.75 of a height a character) and a height of margins.
double field_box_width(std::string_view text) {
    const double units = static_cast<double>(character_count(text));
    if (units <= 1.0) return 2.0;
    return std::max(2.0, 0.75 * units + 1.0);
}

}  // namespace

std::vector<std::vector<std::string>> tolerance_rows(std::string_view text) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string_view row : split_at(text, {"^J", "\n", "\\P"})) {
        std::vector<std::string> fields;
        bool any = false;
        for (const std::string_view field : split_at(row, {"%%v"})) {
            std::string shown = mtext_plain_text(field_with_symbols(field));
            shown.erase(std::remove(shown.begin(), shown.end(), '\n'), shown.end());
            any = any || !shown.empty();
            fields.push_back(std::move(shown));
        }
        if (any) rows.push_back(std::move(fields));
    }
    return rows;
}

const DimStyleRecord* tolerance_dimension_style(DisplayScene& scene, const Tolerance& tolerance) {
    if (scene.document == nullptr) return nullptr;
    const Document& document = *scene.document;
    if (tolerance.dwg_value) {
        std::optional<std::unordered_map<std::uint64_t, const DimStyleRecord*>>& styles =
            scene.kinds.dim_styles;
        if (!styles) {
            styles.emplace();
            for (const auto& entry : document.dim_styles)
                styles->emplace(entry.record.handle, &entry.record);
        }
        const auto found = styles->find(*tolerance.dwg_value);
        if (found != styles->end()) return found->second;
    }
    return document.dim_styles.find(tolerance.dimension_style);
}

double tolerance_text_height(const Document& document, const DimStyleRecord* style) {
    double text = document.header.dimtxt;
    double scale = document.header.dimscale;
    if (style != nullptr) {
        text = style->dimtxt;
        scale = style->dimscale;
    }
    if (!std::isfinite(scale) || !(scale > 0.0)) scale = 1.0;
    return text * scale;
}

void emit_tolerance_frame(DisplayScene& scene, const SceneTransform& t, const Tolerance& tolerance,
                          std::uint64_t depth) {
    if (scene.document == nullptr) return;
    const double h = tolerance_text_height(*scene.document, tolerance_dimension_style(scene, tolerance));
    if (!std::isfinite(h) || !(h > 0.0)) return;
    // 1. The frame of the rows: along the direction, its perpendicular to the left.
    double ux = tolerance.x_direction.x;
    double uy = tolerance.x_direction.y;
    const double length = std::hypot(ux, uy);
    if (!std::isfinite(length) || !(length > 1e-12)) {
        ux = 1.0;
        uy = 0.0;
    } else if (depth == 0) {
        ux /= length;
        uy /= length;
    }
    const SceneTransform frame = scene_transform_after(
        t, SceneTransform{ux * h, uy * h, -uy * h, ux * h, tolerance.insertion.x, tolerance.insertion.y});
    // 2. Rows downward from the insertion point, in text heights: each 2 high, the first centred on
    // the insertion point.
    const std::vector<std::vector<std::string>> rows = tolerance_rows(tolerance.text);
    double top = 1.0;
    double above = 0.0;  // the width of the row above
    for (const std::vector<std::string>& fields : rows) {
        const double bottom = top - 2.0;
        double x = 0.0;
        if (!scene_has_room(scene, 2 * sizeof(SceneSegment))) return;
        emit_scene_segment(scene, frame, 0.0, top, 0.0, bottom, 0.0);
        for (const std::string& field : fields) {
            if (field.empty()) continue;
            if (!scene_has_room(scene, sizeof(SceneSegment) + sizeof(SceneText) + 2 * field.size())) return;
            const double width = field_box_width(field);
            const double text_width = 0.75 * static_cast<double>(character_count(field));
            push_scene_text(scene, frame, x + std::max(0.0, (width - text_width) / 2.0), bottom + 0.5, 1.0,
                            0.0, field);
            x += width;
            emit_scene_segment(scene, frame, x, top, x, bottom, 0.0);
        }
        // The top line where the row above does not already draw it, and the bottom line.
        if (x > above) emit_scene_segment(scene, frame, above, top, x, top, 0.0);
        emit_scene_segment(scene, frame, 0.0, bottom, x, bottom, 0.0);
        above = x;
        top = bottom;
    }
}

}  // namespace cad
