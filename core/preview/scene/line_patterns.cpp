/*
 * Resolves the linetype name of an entity to a record, turns that record at a total scale into a
 * numbered pattern, and places the texts of complex linetypes along segments already emitted. The
 * steps feed each other: scene_entity_linetype gives the record, line_pattern_scale the scale, and
 * intern_line_pattern the number that segments carry, with 0 meaning continuous throughout.
 * emit_linetype_texts runs after the segments exist, because it reads their coordinates and
 * continue flags back from the scene. The name cache, pattern table, text budget and cut-off flags
 * are shared through scene.patterns.
 */
#include "core/preview/scene/line_patterns.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "core/platform/unicode.h"
#include "core/preview/scene/display_snapshot.h"
#include "core/preview/scene/scene_annotations.h"
#include "core/preview/scene/scene_texts.h"

namespace cad {

namespace {

// Linetype element kinds in `LinetypeElement::complex_type`: bit 1 an absolute rotation, bit 2 a
// text (bit 4, a shape, is drawn as nothing).
constexpr std::int16_t ELEMENT_ABSOLUTE_ROTATION = 1;
constexpr std::int16_t ELEMENT_TEXT = 2;

// A pattern worth drawing: at most LINETYPE_MAX_ELEMENTS finite elements with a gap among them.
bool linetype_usable(const LinetypeRecord& linetype) {
    if (linetype.elements.empty() || linetype.elements.size() > LINETYPE_MAX_ELEMENTS) return false;
    double period = 0.0;
    bool gap = false;
    for (const LinetypeElement& e : linetype.elements) {
        if (!std::isfinite(e.length)) return false;
        period += std::fabs(e.length);
        // A negative length is a gap and zero is a dot, so 0.5, -0.25 passes with a period of
        // 0.75, while 0.5, 0 has no gap and is refused.
        gap = gap || e.length < 0.0;
    }
    return gap && std::isfinite(period) && period > 0.0;
}

// Makes a factor fit to multiply with: -2 gives 2, while 0, an infinity or a NaN gives 1, so one
// bad factor cannot wipe out the others in a product.
double scale_factor(double value) {
    const double magnitude = std::fabs(value);
    return std::isfinite(magnitude) && magnitude > 0.0 ? magnitude : 1.0;
}

}  // namespace

// Hashes the scale by its bits, while key equality compares doubles. The two agree because
// intern_line_pattern turns away scales that are not above zero; 0.0 and -0.0 would be equal with
// different bits.
std::size_t ScenePatternKeyHash::operator()(const ScenePatternKey& key) const noexcept {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &key.scale, sizeof bits);
    return std::hash<const void*>{}(key.linetype) ^ (std::hash<std::uint64_t>{}(bits)*0x9E3779B97F4A7C15ull);
}

bool linetype_name_draws_continuous(std::string_view name) {
    return name.empty() || platform::eq_ignore_ascii_case(name, "Continuous") ||
           platform::eq_ignore_ascii_case(name, "ByLayer") || platform::eq_ignore_ascii_case(name, "ByBlock");
}

bool linetype_is_by_block(std::string_view name) {
    return platform::eq_ignore_ascii_case(name, "ByBlock");
}

const LinetypeRecord* scene_entity_linetype(DisplayScene& scene, std::string_view own,
                                            const LayerRecord* layer) {
    std::string_view name = own;
    if (name.empty() || platform::eq_ignore_ascii_case(name, "ByLayer")) {
        if (layer == nullptr) return nullptr;
        name = layer->linetype_name;
    }
    // The name may be the layer's by now, so a layer that itself says ByLayer or ByBlock ends here
    // as continuous instead of being resolved further.
    if (linetype_name_draws_continuous(name) || scene.document == nullptr) return nullptr;
    auto& known = scene.patterns.linetypes;
    const auto found = known.find(name);
    if (found != known.end()) return found->second;
    const LinetypeRecord* linetype = scene.document->linetypes.find(name);
    if (linetype != nullptr && !linetype_usable(*linetype)) linetype = nullptr;
    // A null is cached as well, so an unknown or unusable name is searched for and checked once.
    // The cache and the pattern keys hold pointers into the document's linetype table, whose
    // records must therefore stay in place while this state is in use.
    known.emplace(std::string(name), linetype);
    return linetype;
}

double line_pattern_scale(const DisplayScene& scene, double entity_scale, const SceneTransform& transform) {
    const double header = scene.document != nullptr ? scale_factor(scene.document->header.ltscale) : 1.0;
    const double mapped =
        scale_factor((std::hypot(transform.a, transform.b) + std::hypot(transform.c, transform.d)) / 2.0);
    // The product can still overflow or sink to zero even though the guarded factors are sound;
    // intern_line_pattern tests for that and answers 0.
    return header * scale_factor(entity_scale) * scene.patterns.copy_scale * mapped;
}

double block_copy_pattern_scale(double scale_x, double scale_y) {
    return scale_factor((std::fabs(scale_x) + std::fabs(scale_y)) / 2.0);
}

std::uint32_t intern_line_pattern(DisplayScene& scene, const LinetypeRecord* linetype, double scale) {
    if (linetype == nullptr || !std::isfinite(scale) || !(scale > 0.0)) return 0;
    ScenePatternState& state = scene.patterns;
    const ScenePatternKey key{linetype, scale};
    // The base table is searched first, so a pattern it already holds keeps its number and takes
    // no second entry here.
    if (state.base != nullptr) {
        const auto found = state.base->numbers.find(key);
        if (found != state.base->numbers.end()) return found->second;
    }
    ScenePatternTable& table = state.table;
    const auto found = table.numbers.find(key);
    if (found != table.numbers.end()) return found->second;
    // The scaled elements; a pattern whose period does not stay finite and above zero is continuous.
    double period = 0.0;
    // The period is checked again at this scale, since lengths that are finite in the record can
    // overflow or vanish once multiplied.
    for (const LinetypeElement& e : linetype->elements)
        period += std::fabs(e.length) * scale;
    if (!std::isfinite(period) || !(period > 0.0)) return 0;
    const std::size_t base_elements = state.base != nullptr ? state.base->elements.size() : 0;
    // Both limits count the base table's share as well as this one's. The test comes before
    // anything is appended, so a refusal leaves the table unchanged.
    if (state.base_count + table.patterns.size() >= SCENE_MAX_LINE_PATTERNS ||
        base_elements + table.elements.size() + linetype->elements.size() > SCENE_MAX_PATTERN_ELEMENTS) {
        state.table_full = true;
        return 0;
    }
    SceneLinePattern pattern{};
    // This offset counts within this table's own elements; the base table's elements are not
    // included, unlike in the pattern number below.
    pattern.first_element = static_cast<std::uint32_t>(table.elements.size());
    pattern.element_count = static_cast<std::uint32_t>(linetype->elements.size());
    pattern.period = period;
    // The test for zero turns a dot stored as -0.0 into 0.0, so its sign bit cannot pass for a
    // gap.
    for (const LinetypeElement& e : linetype->elements)
        table.elements.push_back(e.length == 0.0 ? 0.0 : e.length * scale);
    table.patterns.push_back(pattern);
    table.keys.push_back(key);
    // The size is read after the append, which makes the number the index plus one: with
    // base_count 5, the first pattern added here gets 6.
    const std::uint32_t number = state.base_count + static_cast<std::uint32_t>(table.patterns.size());
    table.numbers.emplace(key, number);
    return number;
}

bool linetype_has_texts(const LinetypeRecord& linetype) {
    for (const LinetypeElement& e : linetype.elements)
        if ((e.complex_type & ELEMENT_TEXT) != 0 && !e.text.empty()) return true;
    return false;
}

namespace {

// Where each text element of a linetype sits in its period: at the end of the element that carries
// it, in world units at `scale`.
struct PatternText {
    double at = 0.0;
    const LinetypeElement* element = nullptr;
};

// Places the texts of one run of segments [first, last) that carry one pattern through.
void emit_run_texts(DisplayScene& scene, std::size_t first, std::size_t last,
                    const std::vector<PatternText>& texts, double period, double scale) {
    // The run's length; nothing to place along a run of no length.
    double length = 0.0;
    for (std::size_t i = first; i < last; ++i) {
        const SceneSegment& s = scene.segments[i];
        length += std::hypot(s.x2 - s.x1, s.y2 - s.y1);
    }
    if (!std::isfinite(length) || !(length > 0.0)) return;
    const SceneTransform identity;
    std::size_t at = first;
    double at_start = 0.0;  // the run's length before segment `at`
    // Each pass is one repeat of the pattern. On a run of length 10 with period 4 and a text at 3,
    // texts land at 3 and 7, and 11 ends the run.
    for (double base = 0.0; base < length; base += period) {
        // A period lost in the run's magnitude would never move on.
        if (!(base + period > base)) return;
        for (const PatternText& text : texts) {
            const double position = base + text.at;
            // The offsets in `texts` never decrease, so the first position past the end means the
            // rest lie past it too.
            if (position > length) return;
            if (scene.patterns.texts_left == 0) {
                scene.patterns.texts_cut = true;
                return;
            }
            // The segment holding the position (the segments are read by index: placing texts grows
            // no segment array, but keeps to one place for clarity).
            double piece = 0.0;
            // `at` and `at_start` carry over between texts and repeats: positions never go back,
            // so the run is walked once in all. Segments of no length are passed over, which keeps
            // `piece` above zero for the divisions below.
            while (at < last) {
                const SceneSegment& s = scene.segments[at];
                piece = std::hypot(s.x2 - s.x1, s.y2 - s.y1);
                if (piece > 0.0 && position <= at_start + piece) break;
                at_start += piece;
                ++at;
            }
            if (at == last) return;
            const SceneSegment s = scene.segments[at];
            const double ux = (s.x2 - s.x1) / piece;
            const double uy = (s.y2 - s.y1) / piece;
            const double along = position - at_start;
            const LinetypeElement& e = *text.element;
            const double ox = e.offset_x * scale;
            const double oy = e.offset_y * scale;
            // The offset is turned into the segment's direction: ox runs along it and oy to its
            // left. On a segment pointing straight up (ux 0, uy 1), an offset of (0, 1) moves the
            // text by -1 in x.
            const double x = s.x1 + ux * along + ux * ox - uy * oy;
            const double y = s.y1 + uy * along + uy * ox + ux * oy;
            const TextStyleRecord* style = scene_text_style_by_handle(scene, e.style_handle);
            const double style_height =
                style != nullptr && style->fixed_height > 0.0 ? style->fixed_height : 1.0;
            // With an element scale of 0.5, a pattern scale of 10 and a fixed style height of 2,
            // the text is 10 high; without a fixed height it would be 5.
            const double height = std::fabs(e.scale) * scale * style_height;
            const double rotation = (e.complex_type & ELEMENT_ABSOLUTE_ROTATION) != 0
                                        ? e.rotation
                                        : std::atan2(uy, ux) + e.rotation;
            // The budget is spent before the checks, so texts that turn out undrawable still count
            // and the loop's work stays bounded.
            --scene.patterns.texts_left;
            if (!std::isfinite(height) || !(height > 0.0) || !std::isfinite(rotation)) continue;
            // The pool size before the push serves as the key of the new text's style, so it has
            // to be read first. The text count shows afterwards whether a text was really added.
            const std::size_t key = scene.text_pool.size();
            const std::size_t texts_before = scene.texts.size();
            // The identity transform is passed because the segments already hold mapped
            // coordinates; mapping again would move the text.
            push_scene_text(scene, identity, x, y, height, rotation, e.text);
            if (scene.texts.size() == texts_before || key > std::numeric_limits<std::uint32_t>::max())
                continue;
            const double width_factor =
                style != nullptr && style->width_factor > 0.0 ? style->width_factor : 1.0;
            store_text_style(
                scene, static_cast<std::uint32_t>(key),
                SceneTextStyle{0.0, 0.0, width_factor, 0.0,
                               style != nullptr && style_name_wants_song(style->name) ? 1u : 0u, 0});
        }
    }
}

}  // namespace

void emit_linetype_texts(DisplayScene& scene, std::size_t first_segment, const LinetypeRecord& linetype,
                         double scale) {
    std::vector<PatternText> texts;
    double period = 0.0;
    // A text sits at the end of its element: for lengths 2, -1 (with the text) and -1 at scale 1,
    // it is at 3 in a period of 4.
    for (const LinetypeElement& e : linetype.elements) {
        period += std::fabs(e.length) * scale;
        if ((e.complex_type & ELEMENT_TEXT) != 0 && !e.text.empty()) texts.push_back({period, &e});
    }
    if (texts.empty() || !std::isfinite(period) || !(period > 0.0)) return;
    // Runs: a segment without the continue flag starts one.
    const std::size_t end = scene.segments.size();
    std::size_t run = first_segment;
    // The loop goes one past the last segment so that the final run is closed as well. If segment
    // 5 starts afresh, 6 and 7 continue and 8 starts afresh, then i = 8 emits the run 5 to 7 and
    // begins the next at 8.
    for (std::size_t i = first_segment; i <= end; ++i) {
        // The first segment opens a run even when it carries the continue flag.
        if (i < end && (i == run || (scene.segments[i].pattern & SCENE_PATTERN_CONTINUES) != 0)) continue;
        if (run < i && (scene.segments[run].pattern & SCENE_PATTERN_INDEX_MASK) != 0)
            emit_run_texts(scene, run, i, texts, period, scale);
        if (scene.patterns.texts_cut) return;
        run = i;
    }
}

}  // namespace cad
