// Line patterns drawn in screen space: the point of its pattern at which each patterned segment starts,
// and the dashes, gaps and dots of a segment at the current zoom. Window-free.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/preview/preview.h"
#include "desktop/canvas/render_rules.h"

namespace cad::desktop {

// A pattern whose period is shorter than this many pixels is drawn continuous.
constexpr double MIN_PATTERN_PERIOD_PIXELS = 2.0;
// The most pattern elements walked for one segment; beyond it the segment is drawn continuous.
constexpr std::uint64_t MAX_DASH_STEPS = 65536;

// The pattern table of a scene.
struct LinePatternTable {
    std::span<const SceneLinePattern> patterns;
    std::span<const double> elements;
};

// The pattern a segment's pattern field names, or null when it is continuous or the entry is unusable
// (index or element range outside the table, no element, a length or period that is not finite, a
// period that is not positive).
const SceneLinePattern* pattern_of(const LinePatternTable& table, std::uint32_t pattern_field);

// For each segment, the distance into its pattern (world units, below the period) at which it starts:
// 0 for a pattern started afresh, and for a segment that goes on with the pattern of the segment
// before it, where that one ended. Empty when no segment is patterned.
std::vector<float> pattern_phases(std::span<const SceneSegment> segments, const LinePatternTable& table);

// A visible piece of a segment in screen pixels; equal ends for a dot.
struct DashPiece {
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
};

// A pattern as a segment is drawn with it.
struct PatternAtZoom {
    std::span<const double> elements;  // world units, as in the table
    double period = 0.0;               // world units
    double phase = 0.0;                // world units into the pattern at the segment's start
    double scale = 1.0;                // pixels per world unit
};

// Clips a segment in screen pixels to the clip box (widened by half the pen width, as clip_segment)
// and fills pieces with what is drawn of it: its dashes and dots from the pattern, or the whole visible
// part when there is no pattern, the period is under MIN_PATTERN_PERIOD_PIXELS or the walk would take
// more than MAX_DASH_STEPS. False when nothing is visible.
bool visible_pieces(const ClipBox& clip, std::int32_t pen_width, double x1, double y1, double x2, double y2,
                    const PatternAtZoom* pattern, std::vector<DashPiece>& pieces);

}  // namespace cad::desktop
