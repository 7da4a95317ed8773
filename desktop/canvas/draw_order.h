// The draw order of a scene around its wipeouts' masks, and the infinite lines drawn across the view.
// Window-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/preview/preview.h"
#include "desktop/canvas/camera.h"
#include "desktop/canvas/render_rules.h"

namespace cad::desktop {

// The visible indexes (ascending) of one phase between masks: those from `next` on that are below
// `bound`; `next` moves past them. With no masks the one phase takes them all.
std::span<const std::uint32_t> phase_indexes(std::span<const std::uint32_t> visible, std::size_t& next,
                                             std::uint64_t bound);

// A piece of an infinite line that covers the view, in screen pixels, and how far along the line from
// its base point (in world units, negative behind it) the piece starts, where its pattern stands.
struct InfiniteLineOnScreen {
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
    double start = 0.0;
};

// The piece of `line` that reaches across the whole canvas from the point of the line nearest the
// view's centre (so that a base point far away costs no precision where the line is seen); a ray's
// piece starts no further back than its base point. The renderer clips it as it clips a segment.
// False when the line is not finite, has no direction or misses the clip box widened by half the pen
// width (see clip_segment).
bool infinite_line_on_screen(const Camera& camera, const SceneInfiniteLine& line, const ClipBox& clip,
                             std::int32_t pen_width, InfiniteLineOnScreen& out);

// The distance into a pattern of `period` (world units) at a point `start` along the line from where
// the pattern starts: in [0, period), 0 when either is not finite or the period is not positive.
double pattern_phase_at(double start, double period);

}  // namespace cad::desktop
