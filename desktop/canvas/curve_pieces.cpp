/*
 * Cuts curves into straight segments and filled curves into rings, fine enough for a given scale.
 * Both cutting functions turn the pixel error into world units, have the preview code count the
 * pieces and append the result. The cache cuts a curve when gather first meets it and afterwards
 * copies the kept pieces. set_zoom has to come before gather, whose indexes refer to the curves
 * given there.
 */
#include "desktop/canvas/curve_pieces.h"

#include <cmath>
#include <numbers>

namespace cad::desktop {

void append_curve_pieces(const SceneCurve& c, double scale, std::vector<SceneSegment>& out) {
    if (!std::isfinite(scale) || !(scale > 0.0)) return;
    // The allowed error in world units shrinks as the zoom grows: at scale 4 it is 0.5 / 4 =
    // 0.125.
    const std::uint32_t pieces =
        preview_count_curve_pieces(&c, CURVE_CHORD_ERROR_PIXELS / scale, MOST_CURVE_PIECES);
    if (pieces == 0) return;
    const double step = c.sweep / static_cast<double>(pieces);
    const auto x_at = [&c](double t) { return c.cx + c.ux * std::cos(t) + c.vx * std::sin(t); };
    const auto y_at = [&c](double t) { return c.cy + c.uy * std::cos(t) + c.vy * std::sin(t); };
    double x = x_at(c.start);
    double y = y_at(c.start);
    for (std::uint32_t i = 1; i <= pieces; ++i) {
        // The last point is the curve's end itself, not the sum of the steps.
        const double t = i == pieces ? c.start + c.sweep : c.start + step * static_cast<double>(i);
        const double nx = x_at(t);
        const double ny = y_at(t);
        const std::uint32_t pattern =
            c.pattern == 0 || i == 1 ? c.pattern : (c.pattern | SCENE_PATTERN_CONTINUES);
        out.push_back(SceneSegment{x, y, nx, ny, c.colour, c.layer, c.line_weight, pattern, 0.0});
        // Each piece starts at the very values where the last one ended, so no gap can open
        // between them.
        x = nx;
        y = ny;
    }
}

void append_fill_curve_rings_at(const SceneFillCurve& f, double scale, std::vector<SceneFillVertex>& out) {
    if (!std::isfinite(scale) || !(scale > 0.0)) return;
    // A full turn with the same axes, used only to count the pieces.
    const SceneCurve outline{f.cx, f.cy, f.ux, f.uy, f.vx, f.vy, 0.0, 2.0 * std::numbers::pi, 0, 0, 0, 0};
    const std::uint32_t pieces =
        preview_count_curve_pieces(&outline, CURVE_CHORD_ERROR_PIXELS / scale, MOST_CURVE_PIECES);
    if (pieces == 0) return;
    // The call without a buffer gives the number of vertices, the second one fills the room made
    // for them.
    const std::uint32_t need = preview_get_fill_curve_rings(&f, pieces, nullptr, 0);
    const std::size_t at = out.size();
    out.resize(at + need);
    preview_get_fill_curve_rings(&f, pieces, &out[at].x, need);
}

void CurvePieceCache::set_zoom(std::span<const SceneCurve> curves, double scale) {
    // Curves are compared by address and count and are not copied, so the array must stay in place
    // and unchanged while the cache uses it.
    if (curves.data() == curves_.data() && curves.size() == curves_.size() && scale == scale_) return;
    curves_ = curves;
    scale_ = scale;
    first_.assign(curves.size(), NOT_CUT);
    count_.assign(curves.size(), 0);
    pieces_.clear();
    phases_.clear();
    cut_ = 0;
}

void CurvePieceCache::gather(std::span<const std::uint32_t> visible, const LinePatternTable& patterns,
                             std::vector<SceneSegment>& segments, std::vector<float>& phases) {
    for (const std::uint32_t index : visible) {
        if (index >= curves_.size()) continue;
        if (first_[index] == NOT_CUT) {
            // Panning at a deep zoom cuts curve after curve: past the limit the pieces kept so far are
            // let go and cut again when shown.
            if (pieces_.size() > MOST_KEPT_PIECES - MOST_CURVE_PIECES) {
                // A cut adds at most 4096 pieces, so starting over above 1,048,576 - 4,096 =
                // 1,044,480 keeps the total within the limit. Curves already gathered in this call
                // are not harmed, since their pieces were copied out.
                first_.assign(curves_.size(), NOT_CUT);
                count_.assign(curves_.size(), 0);
                pieces_.clear();
                phases_.clear();
            }
            const std::size_t first = pieces_.size();
            append_curve_pieces(curves_[index], scale_, pieces_);
            // A curve that gave no pieces also gets an index, with count 0, so it is not cut again
            // at every call.
            first_[index] = static_cast<std::uint32_t>(first);
            count_[index] = static_cast<std::uint32_t>(pieces_.size() - first);
            // The pattern runs along the pieces from the curve's first point.
            const std::vector<float> own = pattern_phases(
                std::span<const SceneSegment>(pieces_.data() + first, count_[index]), patterns);
            // `phases_` runs index for index with `pieces_`; a curve without phases of its own
            // gets zeros to keep them level.
            phases_.resize(first, 0.0f);
            if (own.empty()) {
                phases_.resize(pieces_.size(), 0.0f);
            } else {
                phases_.insert(phases_.end(), own.begin(), own.end());
            }
            ++cut_;
        }
        const std::size_t first = first_[index];
        const std::size_t end = first + count_[index];
        segments.insert(segments.end(), pieces_.begin() + first, pieces_.begin() + end);
        phases.insert(phases.end(), phases_.begin() + first, phases_.begin() + end);
    }
}

}  // namespace cad::desktop
