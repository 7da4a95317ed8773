#include "core/preview/scene/scene_texts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/model/mtext_format.h"
#include "core/model/text_wrap.h"
#include "core/platform/utf8.h"
#include "core/preview/scene/line_work.h"

namespace cad {

namespace {

std::uint32_t clamp_u32(std::size_t value) {
    return value > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                             : static_cast<std::uint32_t>(value);
}

bool is_hex_digit(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
}

std::uint32_t hex_value(char32_t c) {
    if (c >= U'0' && c <= U'9') return c - U'0';
    if (c >= U'a' && c <= U'f') return c - U'a' + 10;
    return c - U'A' + 10;
}

// The record of a text style name and whether it asks for a Song typeface, through the scene's memo
// of the name met last.
const TextStyleRecord* memo_text_style(DisplayScene& scene, std::string_view name) {
    SceneLookMemo& memo = scene.look_memo;
    if (!memo.text_style_present || memo.text_style_name != name) {
        memo.text_style_present = true;
        memo.text_style_name.assign(name);
        memo.text_style = scene.document != nullptr ? scene.document->text_styles.find(name) : nullptr;
        memo.text_style_song = style_name_wants_song(name);
    }
    return memo.text_style;
}

// Whether the name `memo_text_style` looked up last asks for a Song typeface.
bool memo_text_style_song(const DisplayScene& scene) {
    return scene.look_memo.text_style_song;
}

}  // namespace

void store_text_style(DisplayScene& scene, std::uint32_t key, const SceneTextStyle& style) {
    const auto [it, inserted] = scene.text_styles.insert_or_assign(key, style);
    (void)it;
    if (inserted) scene.text_style_keys.push_back(key);
}

bool style_name_wants_song(std::string_view style_name) {
    return style_name.find("\xE5\xAE\x8B") != std::string_view::npos;
}

namespace {

// The box of a line whose width is known: `width` text heights long, `horizontal_fraction` of it
// left of the position, from the baseline one height up, turned with the text.
struct SceneLineBox {
    double width = 0.0;
    double horizontal_fraction = 0.0;
};

void push_text_record(DisplayScene& scene, const SceneTransform& t, double x, double y, double height,
                      double rotation, std::string_view text, const SceneLineBox* line_box) {
    // 1. Empty texts add nothing.
    if (text.empty()) return;
    // 3. Position, height and rotation; a text that maps to non-finite values adds nothing.
    const double px = t.map_x(x, y);
    const double py = t.map_y(x, y);
    // Without a turn (b ±0, a > 0, as in model space) the scale is |a| and the angle b, which is what
    // hypot(a, ±0) and atan2(±0, a) give, without their calls.
    const bool unturned = t.b == 0.0 && t.a > 0.0;
    double h = std::fabs(height) * (unturned ? std::fabs(t.a) : std::hypot(t.a, t.b));
    if (!(h > 0.0)) h = 1e-6;
    const double r = rotation + (unturned ? t.b : std::atan2(t.b, t.a));
    if (!std::isfinite(px) || !std::isfinite(py) || !std::isfinite(h) || !std::isfinite(r)) {
        ++scene.losses.texts_out_of_range;
        return;
    }
    // The box of step 5: from the byte count (at least the unit count), or the line's own box. A text
    // whose box leaves the coordinate limit adds nothing, so the extents keep a finite width and height.
    double box_x[4] = {px, px + 0.65 * h * static_cast<double>(text.size()), px, px};
    double box_y[4] = {py, py + h, py, py};
    if (line_box != nullptr) {
        const double c = std::cos(r);
        const double s = std::sin(r);
        const double left = -line_box->horizontal_fraction * line_box->width * h;
        const double right = left + line_box->width * h;
        box_x[0] = px + left * c;
        box_y[0] = py + left * s;
        box_x[1] = px + right * c;
        box_y[1] = py + right * s;
        box_x[2] = box_x[0] - h * s;
        box_y[2] = box_y[0] + h * c;
        box_x[3] = box_x[1] - h * s;
        box_y[3] = box_y[1] + h * c;
    }
    for (int i = 0; i < 4; ++i) {
        if (!scene_point_in_range(box_x[i], box_y[i])) {
            ++scene.losses.texts_out_of_range;
            return;
        }
    }
    // At most two units per byte, so the budget test holds before the append.
    const std::uint64_t extra =
        2 * static_cast<std::uint64_t>(text.size()) + sizeof(SceneText) + sizeof(SceneTextAnchor);
    if (!scene_has_room(scene, extra)) return;
    // 2. The characters, line breaks as spaces.
    const std::size_t first = scene.text_pool.size();
    platform::utf16_append(scene.text_pool, text, true);
    const std::uint32_t count = clamp_u32(scene.text_pool.size() - first);
    // 4. The text and its anchor.
    SceneText record{};
    record.x = px;
    record.y = py;
    record.height = h;
    record.rotation = r;
    record.first_unit = clamp_u32(first);
    record.unit_count = count;
    record.colour = scene.colour;
    record.layer = scene.layer;
    scene.texts.push_back(record);
    SceneTextAnchor anchor{};
    if (scene.anchor.present) {
        anchor.anchor_x = scene.anchor.x;
        anchor.anchor_y = scene.anchor.y;
        anchor.entity_handle = scene.anchor.entity_handle;
        anchor.owner_handle = scene.anchor.top_level_handle;
        anchor.ordinal = scene.anchor.ordinal;
    }
    scene.text_anchors.push_back(anchor);
    // 5. Both extents: by an estimated width of 0.65 height per unit, or by the line's box.
    if (line_box == nullptr) {
        box_x[1] = px + 0.65 * h * static_cast<double>(count);
        scene.drawn.grow(px, py);
        scene.drawn.grow(box_x[1], box_y[1]);
        scene.content.grow(px, py);
        scene.content.grow(box_x[1], box_y[1]);
        return;
    }
    for (int i = 0; i < 4; ++i) {
        scene.drawn.grow(box_x[i], box_y[i]);
        scene.content.grow(box_x[i], box_y[i]);
    }
}

}  // namespace

void push_scene_text(DisplayScene& scene, const SceneTransform& t, double x, double y, double height,
                     double rotation, std::string_view text) {
    push_text_record(scene, t, x, y, height, rotation, text, nullptr);
}

std::string_view single_line_text(std::string_view value, std::string& scratch) {
    if (value.find_first_of("%\\") == std::string_view::npos) return value;
    scratch = join_text_fragments(parse_text_control_codes(value));
    return scratch;
}

Point2 text_point_in_world(const Vector3& normal, const Point3& point) {
    if (normal.x == 0.0 && normal.y == 0.0 && normal.z == 1.0) return {point.x, point.y};
    const SceneTransform frame = conic_frame_new(normal, point.z);
    return {frame.map_x(point.x, point.y), frame.map_y(point.x, point.y)};
}

void push_text_common(DisplayScene& scene, const SceneTransform& t, const TextCommon& text,
                      const Point3& position) {
    const Point2 world = text_point_in_world(text.normal, position);
    std::string scratch;
    push_scene_text(scene, t, world.x, world.y, text.height, text.rotation,
                    single_line_text(text.value, scratch));
}

void resolve_text_style(DisplayScene& scene, const SceneTransform& t, const Text& text) {
    // 1. Fractions from the alignment codes.
    const std::uint8_t h72 = text.text.horizontal_alignment;
    const std::uint8_t v73 = text.text.vertical_alignment;
    double horizontal = 0.0;
    if (h72 == 1 || h72 == 4) horizontal = 0.5;
    if (h72 == 2) horizontal = 1.0;
    double vertical = 0.0;
    if (h72 == 4) {
        vertical = 0.5;
    } else if (v73 == 2) {
        vertical = 0.5;
    } else if (v73 == 3) {
        vertical = 1.0;
    }
    // 2. Position. Aligned and fit texts start at their first alignment point, the insertion point.
    const bool baseline_fitted = h72 == 3 || h72 == 5;
    Point3 position = text.text.insertion;
    if ((h72 != 0 || v73 != 0) && !baseline_fitted && text.alignment_point) position = *text.alignment_point;
    // 3. Width factor.
    double width_factor = 1.0;
    const TextStyleRecord* style = memo_text_style(scene, text.text.style);
    if (std::fabs(text.text.width_factor) > 1e-9) {
        width_factor = text.text.width_factor;
    } else if (style != nullptr) {
        width_factor = style->width_factor;
    }
    // 4. The text under the key of its first unit.
    const std::size_t key = scene.text_pool.size();
    const std::size_t texts_before = scene.texts.size();
    push_text_common(scene, t, text.text, position);
    if (scene.texts.size() == texts_before || key > std::numeric_limits<std::uint32_t>::max()) return;
    // 5.-6. The style entry.
    const SceneTextStyle entry{
        horizontal, vertical, width_factor, text.text.oblique, memo_text_style_song(scene) ? 1u : 0u, 0.0f};
    store_text_style(scene, static_cast<std::uint32_t>(key), entry);
}

std::string mtext_plain_text(std::string_view contents) {
    std::u32string in;
    for (std::size_t pos = 0; pos < contents.size();)
        in.push_back(platform::utf8_next(contents, pos));
    std::string out;
    out.reserve(contents.size());
    const std::size_t n = in.size();
    std::size_t i = 0;
    while (i < n) {
        const char32_t c = in[i];
        if (c == U'%' && i + 2 < n && in[i + 1] == U'%') {
            const char32_t k = in[i + 2];
            if (k == U'c' || k == U'C') {
                platform::utf8_append(out, U'\u00D8');
            } else if (k == U'd' || k == U'D') {
                platform::utf8_append(out, U'\u00B0');
            } else if (k == U'p' || k == U'P') {
                platform::utf8_append(out, U'\u00B1');
            } else {
                platform::utf8_append(out, c);
                platform::utf8_append(out, in[i + 1]);
                platform::utf8_append(out, k);
            }
            i += 3;
            continue;
        }
        if (c == U'{' || c == U'}') {
            ++i;
            continue;
        }
        if (c != U'\\') {
            platform::utf8_append(out, c);
            ++i;
            continue;
        }
        // A backslash.
        if (i + 1 >= n) break;  // last character: dropped
        const char32_t code = in[i + 1];
        switch (code) {
            case U'A':
            case U'C':
            case U'F':
            case U'H':
            case U'Q':
            case U'T':
            case U'W':
            case U'c':
            case U'f':
            case U'h':
            case U'p':
            case U'q':
            case U'w': {
                std::size_t j = i + 2;
                while (j < n && in[j] != U';')
                    ++j;
                i = j < n ? j + 1 : n;
                break;
            }
            case U'K':
            case U'L':
            case U'O':
            case U'k':
            case U'l':
            case U'o':
                i += 2;
                break;
            case U'P':
            case U'X':
                out.push_back('\n');
                i += 2;
                break;
            case U'S': {
                std::size_t j = i + 2;
                while (j < n && in[j] != U';') {
                    const char32_t s = in[j];
                    platform::utf8_append(out, (s == U'#' || s == U'^') ? U'/' : s);
                    ++j;
                }
                i = j < n ? j + 1 : n;
                break;
            }
            case U'U': {
                if (n - i >= 7 && in[i + 2] == U'+') {
                    // Four characters after "+", a leading "+" allowed.
                    std::size_t k = i + 3;
                    const std::size_t end = i + 7;
                    if (in[k] == U'+') ++k;
                    bool ok = k < end;
                    std::uint32_t value = 0;
                    for (; ok && k < end; ++k) {
                        if (!is_hex_digit(in[k])) {
                            ok = false;
                            break;
                        }
                        value = value * 16 + hex_value(in[k]);
                    }
                    if (ok && !(value >= 0xD800 && value <= 0xDFFF)) {
                        platform::utf8_append(out, static_cast<char32_t>(value));
                    }
                    i += 7;
                } else {
                    out.push_back('U');
                    i += 2;
                }
                break;
            }
            case U'~':
                out.push_back(' ');
                i += 2;
                break;
            default:  // "\\", "\{", "\}" and any other character: the character itself
                platform::utf8_append(out, code);
                i += 2;
                break;
        }
    }
    return out;
}

void emit_mtext(DisplayScene& scene, const SceneTransform& t, const MText& mtext) {
    // 1. Plain text. 2. Its lines: the paragraphs, each broken to the reference width as the
    // style's width factor draws it.
    const std::string plain = mtext_plain_text(mtext.contents);
    const TextStyleRecord* style = memo_text_style(scene, mtext.style);
    double width_factor = style != nullptr ? style->width_factor : 1.0;
    if (!(std::fabs(width_factor) > 1e-9) || !std::isfinite(width_factor)) width_factor = 1.0;
    std::vector<TextLine> pieces;
    wrap_text_lines(plain, text_wrap_limit(mtext.reference_width, mtext.height, width_factor), pieces);
    // 3. Pitch and attachment.
    const double h = std::fabs(mtext.height);
    const double s = h * 5.0 / 3.0 * mtext_line_spacing(mtext.line_spacing_factor);
    const std::uint8_t a = static_cast<std::uint8_t>(mtext.attachment - 1);
    const double column = static_cast<double>(a % 3);
    const double row = static_cast<double>(a / 3);
    // 4. Baselines.
    const double lines = static_cast<double>(pieces.size());
    const double u = row * 0.5 * ((lines - 1.0) * s + h) - h;
    const double sin_r = std::sin(mtext.rotation);
    const double cos_r = std::cos(mtext.rotation);
    const std::uint32_t song = memo_text_style_song(scene) ? 1u : 0u;
    // 5. Non-empty lines, each with the width it was broken at, which the front end draws it within.
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const TextLine& line = pieces[k];
        if (line.end == line.begin) continue;
        const double line_t = u - static_cast<double>(k) * s;
        const double x = mtext.insertion.x - line_t * sin_r;
        const double y = mtext.insertion.y + line_t * cos_r;
        const std::size_t key = scene.text_pool.size();
        const std::size_t texts_before = scene.texts.size();
        const SceneLineBox box{line.width * std::fabs(width_factor), column * 0.5};
        push_text_record(scene, t, x, y, h, mtext.rotation,
                         std::string_view(plain).substr(line.begin, line.end - line.begin), &box);
        if (scene.texts.size() == texts_before || key > std::numeric_limits<std::uint32_t>::max()) continue;
        store_text_style(
            scene, static_cast<std::uint32_t>(key),
            SceneTextStyle{column * 0.5, 0.0, width_factor, 0.0, song, static_cast<float>(line.width)});
    }
}

std::uint32_t intern_scene_layer(DisplayScene& scene, std::string_view name, std::uint32_t colour,
                                 std::uint32_t flags) {
    // 1. A known name keeps its row (the walk's own rows first, for a scene that records for one).
    const auto it = scene.layer_index.find(name);
    if (it != scene.layer_index.end()) return it->second;
    if (scene.base_layer_index != nullptr) {
        const auto base = scene.base_layer_index->find(name);
        if (base != scene.base_layer_index->end()) return base->second;
    }
    if (!scene_has_room(scene, 2 * static_cast<std::uint64_t>(name.size()) + sizeof(SceneLayer))) return 0;
    // 2. A new row.
    const std::size_t start = scene.layer_names.size();
    platform::utf16_append(scene.layer_names, name, false);
    SceneLayer layer{};
    layer.name_start = clamp_u32(start);
    layer.name_length = clamp_u32(scene.layer_names.size() - start);
    layer.colour = colour;
    layer.flags = flags;
    const std::uint32_t row = clamp_u32(scene.base_layer_rows + scene.layers.size());
    scene.layers.push_back(layer);
    scene.layer_index.emplace(std::string(name), row);
    return row;
}

}  // namespace cad
