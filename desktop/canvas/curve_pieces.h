// Curves drawn as the straight pieces of the zoom shown: each circle, arc or ellipse is cut so that
// no chord strays more than half a pixel from it, into at most MOST_CURVE_PIECES pieces, only when
// it is first shown at a zoom; the pieces are kept until the zoom changes. Window-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/preview/preview.h"
#include "desktop/canvas/line_patterns.h"

namespace cad::desktop {

// The farthest a chord may lie from its curve, in pixels.
constexpr double CURVE_CHORD_ERROR_PIXELS = 0.5;
// The most pieces one curve is cut into, however large it is drawn.
constexpr std::uint32_t MOST_CURVE_PIECES = 4096;
// The most pieces kept for one zoom (56 MiB of them): past it those kept are let go.
constexpr std::size_t MOST_KEPT_PIECES = std::size_t{1} << 20;

// The pieces of `curve` at `scale` pixels per world unit, appended to `out` as segments from its first
// point to its last in its colour, layer, line weight and pattern: the first piece starts the pattern
// and each later one goes on with it. Nothing when the curve has a value that is not finite or the
// scale is not positive.
void append_curve_pieces(const SceneCurve& curve, double scale, std::vector<SceneSegment>& out);

// The rings that fill a filled curve at `scale` pixels per world unit, appended to `out` (see
// preview_get_fill_curve_rings): cut as its outline would be, within half a pixel and at most
// MOST_CURVE_PIECES pieces. Nothing when the outline has a value that is not finite or the scale is
// not positive. The pieces follow the zoom, and a ring costs one sine and cosine per point: cheaper
// than a cache of every filled curve's points.
void append_fill_curve_rings_at(const SceneFillCurve& curve, double scale, std::vector<SceneFillVertex>& out);

// The pieces of the curves of one scene at one zoom, cut as they are first shown.
class CurvePieceCache {
public:
    // Forgets every curve's pieces when the scene's curves or the scale are not those of the pieces
    // kept.
    void set_zoom(std::span<const SceneCurve> curves, double scale);
    // The pieces of the listed curves (indexes into the curves given to set_zoom; others left out),
    // in their order, appended to `segments`, and the pattern phase of each piece to `phases`.
    void gather(std::span<const std::uint32_t> visible, const LinePatternTable& patterns,
                std::vector<SceneSegment>& segments, std::vector<float>& phases);
    // Curves cut since the last set_zoom that changed the zoom, and the pieces kept.
    std::size_t curves_cut() const { return cut_; }
    std::size_t pieces_kept() const { return pieces_.size(); }
    double scale() const { return scale_; }

private:
    static constexpr std::uint32_t NOT_CUT = 0xFFFFFFFFu;
    std::span<const SceneCurve> curves_;
    double scale_ = 0.0;
    // Each curve's first piece in `pieces_` (NOT_CUT before it is cut) and its number of pieces.
    std::vector<std::uint32_t> first_;
    std::vector<std::uint32_t> count_;
    std::vector<SceneSegment> pieces_;
    std::vector<float> phases_;
    std::size_t cut_ = 0;
};

}  // namespace cad::desktop
