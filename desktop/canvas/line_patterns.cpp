/*
 * Checks the entries of a pattern table, finds where in its pattern each segment starts, and cuts
 * a segment into dashes and dots in pixels. pattern_phases walks the segments once in drawing
 * order, because a segment may go on where the one before it ended. visible_pieces takes such a
 * phase with the pattern's world-unit elements and scales both to the current zoom; it does not
 * check the elements itself, which is the work of pattern_of.
 */
#include "desktop/canvas/line_patterns.h"

#include <algorithm>
#include <cmath>

namespace cad::desktop {

const SceneLinePattern* pattern_of(const LinePatternTable& table, std::uint32_t pattern_field) {
    const std::uint32_t index = pattern_field & SCENE_PATTERN_INDEX_MASK;
    // The field counts from 1, with 0 for a continuous line: index 3 names patterns[2].
    if (index == 0 || index > table.patterns.size()) return nullptr;
    const SceneLinePattern& p = table.patterns[index - 1];
    if (p.element_count == 0 || !std::isfinite(p.period) || !(p.period > 0.0)) return nullptr;
    // The sum is taken in 64 bits, since two large 32-bit values could wrap round and pass the
    // test.
    if (std::uint64_t{p.first_element} + p.element_count > table.elements.size()) return nullptr;
    for (const double e : table.elements.subspan(p.first_element, p.element_count)) {
        if (!std::isfinite(e)) return nullptr;
    }
    return &p;
}

std::vector<float> pattern_phases(std::span<const SceneSegment> segments, const LinePatternTable& table) {
    std::vector<float> phases;
    if (table.patterns.empty()) return phases;
    const bool any = std::any_of(segments.begin(), segments.end(), [](const SceneSegment& s) {
        return (s.pattern & SCENE_PATTERN_INDEX_MASK) != 0;
    });
    if (!any) return phases;
    phases.assign(segments.size(), 0.0f);
    // Where the segment before ended in its pattern, kept in double so that long chains do not drift.
    double carried = 0.0;
    std::uint32_t previous_index = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const SceneSegment& s = segments[i];
        const std::uint32_t index = s.pattern & SCENE_PATTERN_INDEX_MASK;
        const SceneLinePattern* p = pattern_of(table, s.pattern);
        if (p == nullptr) {
            // No usable pattern has index 0, so the next segment cannot go on from this one and
            // starts afresh.
            previous_index = 0;
            continue;
        }
        const bool goes_on = (s.pattern & SCENE_PATTERN_CONTINUES) != 0 && index == previous_index;
        const double phase = goes_on ? carried : 0.0;
        phases[i] = static_cast<float>(phase);
        const double length = std::hypot(s.x2 - s.x1, s.y2 - s.y1);
        // With period 10, a segment of length 7 and a continuing one of length 6 start at 0 and 7,
        // and fmod(13, 10) carries 3 onward.
        const double end = std::fmod(phase + (std::isfinite(length) ? length : 0.0), p->period);
        carried = std::isfinite(end) && end >= 0.0 ? end : 0.0;
        previous_index = index;
    }
    return phases;
}

bool visible_pieces(const ClipBox& clip, std::int32_t pen_width, double x1, double y1, double x2, double y2,
                    const PatternAtZoom* pattern, std::vector<DashPiece>& pieces) {
    pieces.clear();
    // Clipping changes the copies only. The dashes are measured from the unclipped start, or they
    // would slide along the line as the view moves.
    double cx1 = x1;
    double cy1 = y1;
    double cx2 = x2;
    double cy2 = y2;
    if (!clip_segment(clip, cx1, cy1, cx2, cy2, pen_width)) return false;
    const auto whole = [&] {
        pieces.push_back({cx1, cy1, cx2, cy2});
        return true;
    };
    if (pattern == nullptr || pattern->elements.empty()) return whole();
    const double period = pattern->period * pattern->scale;
    if (!std::isfinite(period) || !(period >= MIN_PATTERN_PERIOD_PIXELS)) return whole();
    const double length = std::hypot(x2 - x1, y2 - y1);
    if (!std::isfinite(length) || !(length > 0.0)) return whole();

    // Distances along the whole segment from (x1, y1): the visible part runs from d0 to d1.
    const double d0 = std::hypot(cx1 - x1, cy1 - y1);
    const double d1 = std::hypot(cx2 - x1, cy2 - y1);
    if (!(d1 > d0)) return whole();
    // One period is added because the visible part may begin inside one: 25 pixels at period 10
    // give 3 + 1 = 4.
    const double periods = std::ceil((d1 - d0) / period) + 1.0;
    if (!(periods * static_cast<double>(pattern->elements.size()) <= static_cast<double>(MAX_DASH_STEPS)))
        return whole();

    const double ux = (x2 - x1) / length;
    const double uy = (y2 - y1) / length;
    const auto emit = [&](double a, double b) {
        pieces.push_back(
            {cx1 + ux * (a - d0), cy1 + uy * (a - d0), cx1 + ux * (b - d0), cy1 + uy * (b - d0)});
    };
    // Scale 2, phase 3, d0 17 and period 10 pixels give fmod(23, 10) = 3, so the period begins at
    // 14. A first dash of 3 units then covers 14 to 20 and is trimmed to 17 to 20.
    double offset = std::fmod(pattern->phase * pattern->scale + d0, period);
    if (!std::isfinite(offset) || offset < 0.0) offset = 0.0;
    const double base = d0 - offset;  // where the period holding d0 begins
    const auto period_count = static_cast<std::uint64_t>(periods);
    for (std::uint64_t k = 0; k < period_count; ++k) {
        double at = base + static_cast<double>(k) * period;
        if (at > d1) break;
        // A positive element is a dash, zero a dot and a negative one a gap; the walk moves on by
        // its absolute length.
        for (const double e : pattern->elements) {
            const double next = at + std::fabs(e) * pattern->scale;
            if (e > 0.0) {
                const double a = std::max(at, d0);
                const double b = std::min(next, d1);
                if (a < b) emit(a, b);
            } else if (e == 0.0 && at >= d0 && at <= d1) {
                emit(at, at);
            }
            at = next;
            if (at > d1) break;
        }
    }
    // This is true even when the visible part lies wholly in a gap and pieces is empty.
    return true;
}

}  // namespace cad::desktop
