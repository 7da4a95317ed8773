#include "core/preview/scene/line_work.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "core/geometry/bulge_arc.h"
#include "core/geometry/ocs_frame.h"
#include "core/geometry/space/cubic_interpolation.h"
#include "core/geometry/space/nurbs.h"
#include "core/platform/native_thread.h"
#include "core/platform/page_memory.h"
#include "core/preview/scene/scene_curves.h"
#include "core/preview/scene/wide_polylines.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define CAD_SCENE_SSE2 1
#endif

namespace cad {

namespace {

constexpr double TWO_PI_VALUE = 6.283185307179586;
constexpr double ARC_STEP = TWO_PI_VALUE / 48.0;
// The polyline flag that runs the line pattern through the vertices (linetype generation).
constexpr std::uint32_t POLYLINE_PATTERN_THROUGH = 128;

// Segments whose pages are made present in one request, ahead of the appends (about 1.75 MiB): the
// array is reserved for the whole drawing, and a page fault for each 4 KiB of it was most of what a
// segment cost on large drawings.
constexpr std::size_t SEGMENT_PREFAULT_RUN = 32768;

// The cosines and sines of the steps of one sweep, start + i · sweep / n for i = 1..n, computed as
// the emitters compute them. Curves of one drawing share few sweeps (every circle of a block is a
// whole turn from 0, arcs of a symbol repeat), so the last sweep's table is kept per thread and
// reused when start, sweep and count are the same to the bit.
struct StepTable {
    double start = 0.0;
    double sweep = 0.0;
    std::uint64_t count = 0;
    std::vector<double> cosines;
    std::vector<double> sines;
};

const StepTable& step_table(double start, double sweep, std::uint64_t n) {
    // Kept per thread: a thread_local would be freed before its arrays on Windows (see PerThread).
    static platform::PerThread<StepTable> tables;
    StepTable& table = tables.get();
    if (table.count == n && std::memcmp(&table.start, &start, sizeof start) == 0 &&
        std::memcmp(&table.sweep, &sweep, sizeof sweep) == 0) {
        return table;
    }
    table.start = start;
    table.sweep = sweep;
    table.count = n;
    table.cosines.resize(n + 1);
    table.sines.resize(n + 1);
    const double count = static_cast<double>(n);
    for (std::uint64_t i = 1; i <= n; ++i) {
        const double phi = start + static_cast<double>(i) * sweep / count;
        table.cosines[i] = std::cos(phi);
        table.sines[i] = std::sin(phi);
    }
    return table;
}

// The 96 steps of a model-space circle: cos and sin of i · 2π / 96.
struct CircleSteps {
    double cosines[97];
    double sines[97];
    CircleSteps() {
        for (int i = 1; i <= 96; ++i) {
            const double theta = static_cast<double>(i) * TWO_PI_VALUE / 96.0;
            cosines[i] = std::cos(theta);
            sines[i] = std::sin(theta);
        }
    }
};

}  // namespace

void emit_scene_segment(DisplayScene& scene, const SceneTransform& t, double x1, double y1, double x2,
                        double y2, double width) {
    // 1. Map both ends; an end that is not finite, or beyond the coordinate limit, drops the piece.
    const double mx1 = t.map_x(x1, y1);
    const double my1 = t.map_y(x1, y1);
    const double mx2 = t.map_x(x2, y2);
    const double my2 = t.map_y(x2, y2);
    if (!scene_point_in_range(mx1, my1) || !scene_point_in_range(mx2, my2)) {
        ++scene.losses.segments_out_of_range;
        // The next segment does not go on from where this one would have ended.
        scene.patterns.fresh = true;
        return;
    }
    if (!scene_has_room(scene, sizeof(SceneSegment))) return;
    // 2. Both extents.
    scene.drawn.grow(mx1, my1);
    scene.drawn.grow(mx2, my2);
    scene.content.grow(mx1, my1);
    scene.content.grow(mx2, my2);
    // 3. Width scaled by the transform's x axis (a hairline stays one whatever the scale).
    double w = 0.0;
    if (width != 0.0) {
        w = std::fabs(width) * std::hypot(t.a, t.b);
        if (!(w > 0.0)) w = 0.0;
    }
    // 4. The record.
    SceneSegment segment{};
    segment.x1 = mx1;
    segment.y1 = my1;
    segment.x2 = mx2;
    segment.y2 = my2;
    segment.colour = scene.colour;
    segment.layer = scene.layer;
    segment.line_weight = scene.line_weight;
    segment.pattern = next_segment_pattern(scene.patterns);
    segment.width = w;
    grow_scene_array(scene.segments, scene.budget_bytes);
    SceneSegmentArray& segments = scene.segments;
    if (segments.size() % SEGMENT_PREFAULT_RUN == 0) {
        const std::size_t ahead = std::min(SEGMENT_PREFAULT_RUN, segments.capacity() - segments.size());
        platform::prefault_pages(segments.data() + segments.size(), ahead * sizeof(SceneSegment));
    }
    segments.push_back(segment);
}

namespace {

// Room for `count` more segments (the caller has made the room test), the pages they fill made
// present as `emit_scene_segment` makes them, and the record each of them starts from: the scene's
// colour, layer and line weight, and `width`.
SceneSegment begin_segment_run(DisplayScene& scene, std::size_t count, double width) {
    SceneSegmentArray& segments = scene.segments;
    reserve_scene_append(segments, count, scene.budget_bytes);
    const std::size_t first = segments.size();
    const std::size_t run_start =
        (first + SEGMENT_PREFAULT_RUN - 1) / SEGMENT_PREFAULT_RUN * SEGMENT_PREFAULT_RUN;
    for (std::size_t at = run_start; at < first + count; at += SEGMENT_PREFAULT_RUN) {
        const std::size_t ahead = std::min(SEGMENT_PREFAULT_RUN, segments.capacity() - at);
        platform::prefault_pages(segments.data() + at, ahead * sizeof(SceneSegment));
    }
    SceneSegment segment{};
    segment.colour = scene.colour;
    segment.layer = scene.layer;
    segment.line_weight = scene.line_weight;
    segment.pattern = 0;
    segment.width = width;
    return segment;
}

// The segments between consecutive points, each appended as `emit_scene_segment` appends it (the same
// records, extents, losses and room tests), with one room test, one growth and one mapping of each
// point for the whole chain when the chain fits the budget; one segment at a time otherwise.
template <class Point>
void emit_scene_chain(DisplayScene& scene, const SceneTransform& t, std::span<const Point> points,
                      double width) {
    if (points.size() < 2) return;
    const std::size_t pieces = points.size() - 1;
    const std::uint64_t held = scene_bytes_held(scene);
    if (held > scene.budget_bytes || pieces > (scene.budget_bytes - held) / sizeof(SceneSegment)) {
        for (std::size_t i = 0; i < pieces; ++i)
            emit_scene_segment(scene, t, points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, width);
        return;
    }
    double w = 0.0;
    if (width != 0.0) {
        w = std::fabs(width) * std::hypot(t.a, t.b);
        if (!(w > 0.0)) w = 0.0;
    }
    SceneSegmentArray& segments = scene.segments;
    SceneSegment segment = begin_segment_run(scene, pieces, w);
    // The loop keeps the transform, the pattern state and the place of the next record to itself: it
    // writes the records straight into the room reserved for them.
    const SceneTransform map = t;
    const std::uint32_t current = scene.patterns.current;
    bool fresh = scene.patterns.fresh;
    std::uint64_t out_of_range = 0;
    SceneSegment* const first = segments.data() + segments.size();
    SceneSegment* out = first;
    double px = map.map_x(points[0].x, points[0].y);
    double py = map.map_y(points[0].x, points[0].y);
    bool p_in = scene_point_in_range(px, py);
    bool p_grown = false;
    // The points the chain draws, taken into the drawn and content extents at the end (see
    // `grow_scene_extents`).
    SceneExtents box;
    for (std::size_t i = 1; i <= pieces; ++i) {
        const double qx = map.map_x(points[i].x, points[i].y);
        const double qy = map.map_y(points[i].x, points[i].y);
        const bool q_in = scene_point_in_range(qx, qy);
        bool q_grown = false;
        if (!p_in || !q_in) {
            ++out_of_range;
            fresh = true;
        } else {
            if (!p_grown) box.grow_in_range(px, py);
            box.grow_in_range(qx, qy);
            q_grown = true;
            segment.x1 = px;
            segment.y1 = py;
            segment.x2 = qx;
            segment.y2 = qy;
            // As `next_segment_pattern`.
            segment.pattern = current == 0 ? 0 : fresh ? current : (current | SCENE_PATTERN_CONTINUES);
            if (current != 0) fresh = false;
            *out++ = segment;
        }
        px = qx;
        py = qy;
        p_in = q_in;
        p_grown = q_grown;
    }
    scene.losses.segments_out_of_range += out_of_range;
    scene.patterns.fresh = fresh;
    const std::size_t emitted = static_cast<std::size_t>(out - first);
    if (emitted == 0) return;
    segments.resize(segments.size() + emitted);
    grow_scene_extents(scene, box);
    // The largest room test the segments one at a time would have made.
    scene.room_peak = std::max(scene.room_peak, held + emitted * sizeof(SceneSegment));
}

}  // namespace

namespace {

// The records of `from` mapped by `t` and written from `out` on, each started from `segment`, those with
// an end out of range left out and counted into `out_of_range`; the kept ends grow `box`. Returns the end
// of the records written.
SceneSegment* map_segments_portable(const SceneTransform& t, std::span<const SceneSegment> from,
                                    SceneSegment segment, SceneSegment* out, std::uint64_t& out_of_range,
                                    SceneExtents& box) {
    const SceneTransform map = t;
    // The recorded segments keep where the pattern goes on; the number is the copy's own.
    const std::uint32_t number = segment.pattern;
    bool dropped = false;
    for (const SceneSegment& s : from) {
        segment.x1 = map.map_x(s.x1, s.y1);
        segment.y1 = map.map_y(s.x1, s.y1);
        segment.x2 = map.map_x(s.x2, s.y2);
        segment.y2 = map.map_y(s.x2, s.y2);
        if (!scene_point_in_range(segment.x1, segment.y1) || !scene_point_in_range(segment.x2, segment.y2)) {
            ++out_of_range;
            dropped = true;
            continue;
        }
        segment.pattern = number == 0 ? 0 : number | (dropped ? 0 : (s.pattern & SCENE_PATTERN_CONTINUES));
        dropped = false;
        box.grow_in_range(segment.x1, segment.y1);
        box.grow_in_range(segment.x2, segment.y2);
        *out++ = segment;
    }
    return out;
}

#if defined(CAD_SCENE_SSE2)
// `map_segments_portable` with each point's x and y side by side in one register: the same products and
// sums in the same order (x' = a·x + c·y + e beside y' = b·x + d·y + f), the same range test and the same
// comparisons growing the box (`_mm_min_pd(p, low)` is `p < low ? p : low` in each lane, as
// `grow_in_range`), so the records, counts and box come out the same to the bit.
SceneSegment* map_segments_sse2(const SceneTransform& t, std::span<const SceneSegment> from,
                                const SceneSegment& segment, SceneSegment* out, std::uint64_t& out_of_range,
                                SceneExtents& box) {
    const __m128d ab = _mm_set_pd(t.b, t.a);
    const __m128d cd = _mm_set_pd(t.d, t.c);
    const __m128d ef = _mm_set_pd(t.f, t.e);
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
    const __m128d limit = _mm_set1_pd(SCENE_COORDINATE_LIMIT);
    const auto map = [&](__m128d p) {
        return _mm_add_pd(
            _mm_add_pd(_mm_mul_pd(_mm_unpacklo_pd(p, p), ab), _mm_mul_pd(_mm_unpackhi_pd(p, p), cd)), ef);
    };
    __m128d low = _mm_set_pd(box.min_y, box.min_x);
    __m128d high = _mm_set_pd(box.max_y, box.max_x);
    const std::uint32_t number = segment.pattern;
    bool dropped = false;
    for (const SceneSegment& s : from) {
        const __m128d p = map(_mm_loadu_pd(&s.x1));
        const __m128d q = map(_mm_loadu_pd(&s.x2));
        const __m128d in = _mm_and_pd(_mm_cmple_pd(_mm_and_pd(p, magnitude), limit),
                                      _mm_cmple_pd(_mm_and_pd(q, magnitude), limit));
        if (_mm_movemask_pd(in) != 3) {
            ++out_of_range;
            dropped = true;
            continue;
        }
        low = _mm_min_pd(q, _mm_min_pd(p, low));
        high = _mm_max_pd(q, _mm_max_pd(p, high));
        _mm_storeu_pd(&out->x1, p);
        _mm_storeu_pd(&out->x2, q);
        out->colour = segment.colour;
        out->layer = segment.layer;
        out->line_weight = segment.line_weight;
        out->pattern = number == 0 ? 0 : number | (dropped ? 0 : (s.pattern & SCENE_PATTERN_CONTINUES));
        out->width = segment.width;
        dropped = false;
        ++out;
    }
    _mm_storel_pd(&box.min_x, low);
    _mm_storeh_pd(&box.min_y, low);
    _mm_storel_pd(&box.max_x, high);
    _mm_storeh_pd(&box.max_y, high);
    return out;
}
#endif

template <bool PORTABLE>
void emit_mapped_run(DisplayScene& scene, const SceneTransform& t, std::span<const SceneSegment> from) {
    if (from.empty()) return;
    const std::uint64_t held = scene_bytes_held(scene);
    if (held > scene.budget_bytes || from.size() > (scene.budget_bytes - held) / sizeof(SceneSegment)) {
        for (const SceneSegment& s : from) {
            if ((s.pattern & SCENE_PATTERN_CONTINUES) == 0) scene.patterns.fresh = true;
            emit_scene_segment(scene, t, s.x1, s.y1, s.x2, s.y2, 0.0);
        }
        return;
    }
    // As in `emit_scene_chain`, the loop keeps its state to itself and writes the records in place.
    SceneSegmentArray& segments = scene.segments;
    SceneSegment segment = begin_segment_run(scene, from.size(), 0.0);
    segment.pattern = scene.patterns.current;
    std::uint64_t out_of_range = 0;
    SceneExtents box;
    SceneSegment* const first = segments.data() + segments.size();
#if defined(CAD_SCENE_SSE2)
    SceneSegment* const end = PORTABLE ? map_segments_portable(t, from, segment, first, out_of_range, box)
                                       : map_segments_sse2(t, from, segment, first, out_of_range, box);
#else
    SceneSegment* const end = map_segments_portable(t, from, segment, first, out_of_range, box);
#endif
    scene.losses.segments_out_of_range += out_of_range;
    const std::size_t emitted = static_cast<std::size_t>(end - first);
    if (emitted == 0) return;
    segments.resize(segments.size() + emitted);
    grow_scene_extents(scene, box);
    scene.room_peak = std::max(scene.room_peak, held + emitted * sizeof(SceneSegment));
}

}  // namespace

void emit_mapped_segments(DisplayScene& scene, const SceneTransform& t, std::span<const SceneSegment> from) {
    emit_mapped_run<false>(scene, t, from);
}

void emit_mapped_segments_portable(DisplayScene& scene, const SceneTransform& t,
                                   std::span<const SceneSegment> from) {
    emit_mapped_run<true>(scene, t, from);
}

std::uint64_t arc_step_count(double sweep) {
    const double steps = std::ceil(sweep / ARC_STEP);
    std::uint64_t n = 0;
    if (steps > 0.0)
        n = steps >= 1e18 ? std::uint64_t{1'000'000'000'000'000'000} : static_cast<std::uint64_t>(steps);
    return n < 5 ? 4 : n;
}

namespace {

// The points a piece from (x1, y1) to (x2, y2) of `bulge` is drawn through, written to `points`: the
// two ends for bulge 0 or an arc drawn as its chord, else the arc's points at t = i / n. Returns how
// many (0 when the arc cannot be built).
std::size_t bulge_piece_points(DisplayScene& scene, double x1, double y1, double x2, double y2, double bulge,
                               Point2 (&points)[97]) {
    points[0] = Point2{x1, y1};
    points[1] = Point2{x2, y2};
    // 1. Straight piece.
    if (bulge == 0.0) return 2;
    // 2. The arc, or nothing when it cannot be built.
    const std::optional<BulgeArc> arc = bulge_arc_from_points(Point2{x1, y1}, Point2{x2, y2}, bulge);
    if (!arc) return 0;
    // An arc whose radius or sagitta overflows, or that reaches beyond the coordinate limit, is
    // drawn as its chord.
    if (!bulge_arc_center_radius(*arc) || !std::isfinite(bulge_arc_sagitta(*arc)) ||
        !bulge_arc_within(*arc, SCENE_COORDINATE_LIMIT)) {
        ++scene.losses.bulges_as_chords;
        return 2;
    }
    // 3. Pieces: the fixed step rule, fewer when fewer keep the chord error within the drawing's
    // tolerance.
    std::uint64_t n = arc_step_count(std::fabs(bulge_arc_sweep_angle(*arc)));
    if (n > 96) n = 96;
    if (scene.chord_tolerance > 0.0) n = std::min(n, bulge_arc_pieces_within(*arc, scene.chord_tolerance));
    scene.drew_bulge_arcs = true;
    // 4. Points at t = i / n.
    points[0] = bulge_arc_point_at(*arc, 0.0);
    for (std::uint64_t i = 1; i <= n; ++i)
        points[i] = bulge_arc_point_at(*arc, static_cast<double>(i) / static_cast<double>(n));
    return static_cast<std::size_t>(n + 1);
}

}  // namespace

namespace {

// A bulge arc of a hairline without a pattern kept as a curve record when its segments would take
// more room; false when it is drawn as segments (or as its chord) instead.
bool emit_bulge_curve(DisplayScene& scene, const SceneTransform& t, double x1, double y1, double x2,
                      double y2, double bulge) {
    const std::optional<BulgeArc> arc = bulge_arc_from_points(Point2{x1, y1}, Point2{x2, y2}, bulge);
    if (!arc) return false;
    const std::optional<BulgeArcCenterRadius> circle = bulge_arc_center_radius(*arc);
    if (!circle || !std::isfinite(bulge_arc_sagitta(*arc)) || !bulge_arc_within(*arc, SCENE_COORDINATE_LIMIT))
        return false;
    const double sweep = bulge_arc_sweep_angle(*arc);
    std::uint64_t n = arc_step_count(std::fabs(sweep));
    if (n > 96) n = 96;
    if (scene.chord_tolerance > 0.0) n = std::min(n, bulge_arc_pieces_within(*arc, scene.chord_tolerance));
    if (n * sizeof(SceneSegment) <= sizeof(SceneCurve)) return false;
    // Counter-clockwise from the start, or from the end for a negative bulge (the arc is the same and
    // without a pattern its direction draws nothing different).
    const Point2 from = sweep >= 0.0 ? Point2{x1, y1} : Point2{x2, y2};
    const double cx = circle->center.x;
    const double cy = circle->center.y;
    const double r = circle->radius;
    const double start = std::atan2(from.y - cy, from.x - cx);
    return emit_scene_curve(scene, t, cx, cy, r, 0.0, 0.0, r, start, std::fabs(sweep));
}

}  // namespace

void emit_bulge_arc(DisplayScene& scene, const SceneTransform& t, double x1, double y1, double x2, double y2,
                    double bulge, double width) {
    if (scene.keep_curves && bulge != 0.0 && width == 0.0 && scene.patterns.current == 0 &&
        emit_bulge_curve(scene, t, x1, y1, x2, y2, bulge))
        return;
    Point2 points[97];
    const std::size_t count = bulge_piece_points(scene, x1, y1, x2, y2, bulge, points);
    if (count == 2) {
        emit_scene_segment(scene, t, points[0].x, points[0].y, points[1].x, points[1].y, width);
    } else if (count > 2) {
        emit_scene_chain(scene, t, std::span<const Point2>(points, count), width);
    }
}

SceneTransform conic_frame_new(const Vector3& normal, double elevation) {
    const double length = vector3_length(normal);
    Vector3 n{0.0, 0.0, 1.0};
    if (std::isfinite(length) && length > 1e-12) n = normal / length;
    const OcsFrame frame = ocs_frame_from_normal(n);
    const Vector3 x = frame.x_axis();
    const Vector3 y = frame.y_axis();
    const Vector3 z = frame.normal();
    return {x.x, x.y, y.x, y.y, elevation * z.x, elevation * z.y};
}

void emit_circle(DisplayScene& scene, const SceneTransform& t, const Circle& circle) {
    const double cx = circle.center.x;
    const double cy = circle.center.y;
    const double r = circle.radius;
    static const CircleSteps steps;
    Point2 points[97];
    points[0] = Point2{cx + r, cy + 0.0 * r};
    for (int i = 1; i <= 96; ++i)
        points[i] = Point2{cx + r * steps.cosines[i], cy + r * steps.sines[i]};
    emit_scene_chain(scene, t, std::span<const Point2>(points), 0.0);
}

// The most steps an arc or an ellipse is drawn in.
constexpr std::uint64_t MAX_CURVE_STEPS = 192;

static std::uint64_t clamp_steps(std::uint64_t steps) {
    return steps < 4 ? 4 : steps > MAX_CURVE_STEPS ? MAX_CURVE_STEPS : steps;
}

double arc_sweep(const Arc& arc) {
    double sweep = arc.end_angle - arc.start_angle;
    if (sweep < 0.0) sweep += TWO_PI_VALUE;
    return sweep;
}

double ellipse_sweep(const Ellipse& ellipse) {
    double sweep = ellipse.end_parameter - ellipse.start_parameter;
    if (ellipse.start_parameter > ellipse.end_parameter) sweep += TWO_PI_VALUE;
    return sweep;
}

std::uint64_t curve_piece_count(double sweep) {
    return clamp_steps(arc_step_count(sweep));
}

void emit_arc(DisplayScene& scene, const SceneTransform& t, double start, double sweep, std::uint64_t steps,
              double cx, double cy, double r) {
    const std::uint64_t n = clamp_steps(steps);
    const StepTable& table = step_table(start, sweep, n);
    Point2 points[MAX_CURVE_STEPS + 1];
    points[0] = Point2{cx + r * std::cos(start), cy + r * std::sin(start)};
    for (std::uint64_t i = 1; i <= n; ++i)
        points[i] = Point2{cx + r * table.cosines[i], cy + r * table.sines[i]};
    emit_scene_chain(scene, t, std::span<const Point2>(points, n + 1), 0.0);
}

void emit_ellipse(DisplayScene& scene, const SceneTransform& t, double start, double sweep,
                  std::uint64_t steps, double cx, double cy, double mx, double my, double nx, double ny) {
    const std::uint64_t n = clamp_steps(steps);
    const StepTable& table = step_table(start, sweep, n);
    const auto point = [&](double cu, double su) {
        return Point2{cx + cu * mx + su * nx, cy + cu * my + su * ny};
    };
    Point2 points[MAX_CURVE_STEPS + 1];
    points[0] = point(std::cos(start), std::sin(start));
    for (std::uint64_t i = 1; i <= n; ++i)
        points[i] = point(table.cosines[i], table.sines[i]);
    emit_scene_chain(scene, t, std::span<const Point2>(points, n + 1), 0.0);
}

void emit_curve_as_segments(DisplayScene& scene, const SceneTransform& t, const SceneCurve& c) {
    const std::uint64_t steps = c.sweep >= TWO_PI_VALUE ? 96 : curve_piece_count(c.sweep);
    emit_ellipse(scene, t, c.start, c.sweep, steps, c.cx, c.cy, c.ux, c.uy, c.vx, c.vy);
}

void emit_spline(DisplayScene& scene, const SceneTransform& t, const Spline& spline) {
    std::vector<Point3> points;
    const std::size_t count = spline.control_points.size();
    if (count >= 2 && spline.degree > 0 && spline.degree < count) {
        // 1. The curve through the kernel.
        std::optional<std::vector<double>> weights;
        if (spline.weights.size() == count) {
            std::vector<double> w = spline.weights;
            for (double& value : w) {
                if (std::fabs(value) < 1e-12) value = 1.0;
            }
            weights = std::move(w);
        }
        const std::optional<NurbsCurve> curve =
            nurbs_curve_new(spline.degree, spline.control_points, spline.knots, std::move(weights));
        if (!curve) return;
        points = nurbs_sample_adaptive(*curve, NURBS_SPLINE_TOLERANCE);
    } else if (const std::optional<NurbsCurve> fitted =
                   nurbs_interpolate_cubic(spline.fit_points, spline.start_tangent, spline.end_tangent,
                                           spline.closed || spline.periodic)) {
        // 2. Fit points alone, as a DWG file stores a fit-point spline: the cubic through them,
        // sampled like the curve of control points.
        points = nurbs_sample_adaptive(*fitted, NURBS_SPLINE_TOLERANCE);
    } else {
        // 2. Otherwise (fewer than two fit points, or coinciding ones): the fit points or the control
        // polygon, each span in eight steps.
        const std::vector<Point3>& source =
            spline.fit_points.size() > 1 ? spline.fit_points : spline.control_points;
        if (source.empty()) return;
        for (std::size_t i = 0; i + 1 < source.size(); ++i) {
            if (!scene_has_room(scene, 8 * sizeof(SceneSegment))) return;
            const Point3& a = source[i];
            const Point3& b = source[i + 1];
            for (int k = 0; k < 8; ++k) {
                const double f = static_cast<double>(k) / 8.0;
                points.push_back(Point3{a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, 0.0});
            }
        }
        points.push_back(source.back());
    }
    // 3. Segments between consecutive points.
    emit_scene_chain(scene, t, std::span<const Point3>(points), 0.0);
    // 4. Closing piece.
    if ((spline.closed || spline.periodic) && points.size() > 2 &&
        (points.back().x != points.front().x || points.back().y != points.front().y)) {
        emit_scene_segment(scene, t, points.back().x, points.back().y, points.front().x, points.front().y,
                           0.0);
    }
}

namespace {

// Widths of one piece: each end's width, or the default when it is 0, averaged by magnitude.
double piece_width(double start, double end, double fallback) {
    const double s = start == 0.0 ? fallback : start;
    const double e = end == 0.0 ? fallback : end;
    return (std::fabs(s) + std::fabs(e)) / 2.0;
}

// One vertex of a planar polyline as the emitters read it: where it is, the bulge and the widths of
// the piece it starts (the polyline's default in place of a 0).
struct PlanarVertex {
    double x = 0.0;
    double y = 0.0;
    double bulge = 0.0;
    double start_width = 0.0;
    double end_width = 0.0;
};

// A donut: two half turns of one width that close a circle. The area its width covers is the ring
// between the circle's radius plus and minus half the width (a disc when the width reaches the centre).
std::optional<SceneFillCurve> donut_fill(const PlanarVertex& a, const PlanarVertex& b) {
    const double w = a.start_width;
    if (std::fabs(a.bulge) != 1.0 || b.bulge != a.bulge || !(w > 0.0) || a.end_width != w ||
        b.start_width != w || b.end_width != w)
        return std::nullopt;
    const double r = std::hypot(b.x - a.x, b.y - a.y) / 2.0;
    const double outer = r + w / 2.0;
    if (!(r > 0.0) || !std::isfinite(outer)) return std::nullopt;
    return SceneFillCurve{
        (a.x + b.x) / 2.0, (a.y + b.y) / 2.0, outer, 0.0, 0.0, outer, std::max(r - w / 2.0, 0.0) / outer};
}

// A planar polyline (an LWPOLYLINE or a 2D POLYLINE) in its frame. Without a width, or with a line
// pattern (whose dashes the renderer draws at the segments' width), each piece is drawn as its
// segments; with a width and no pattern, the segments are the centre line's hairlines and the area
// the widths cover is drawn as filled outlines (wide_polylines.h).
template <class Vertex, class Read>
void emit_planar_polyline(DisplayScene& scene, const SceneTransform& frame, const std::vector<Vertex>& v,
                          bool closed, bool pattern_through, Read read) {
    const std::size_t pieces = polyline_piece_count(v.size(), closed);
    bool wide = false;
    if (scene.patterns.current == 0) {
        for (std::size_t j = 0; j < pieces && !wide; ++j) {
            const PlanarVertex a = read(v[j]);
            wide = a.start_width != 0.0 || a.end_width != 0.0;
        }
    }
    if (!wide) {
        for (std::size_t j = 0; j < pieces; ++j) {
            if (!scene_has_room(scene, sizeof(SceneSegment))) return;
            const PlanarVertex a = read(v[j]);
            const PlanarVertex b = read(v[(j + 1) % v.size()]);
            if (!pattern_through) scene.patterns.fresh = true;
            emit_bulge_arc(scene, frame, a.x, a.y, b.x, b.y, a.bulge,
                           piece_width(a.start_width, a.end_width, 0.0));
        }
        return;
    }
    const std::optional<SceneFillCurve> donut =
        scene.keep_curves && closed && v.size() == 2 ? donut_fill(read(v[0]), read(v[1])) : std::nullopt;
    std::vector<WidePiece> outline;
    Point2 points[97];
    for (std::size_t j = 0; j < pieces; ++j) {
        if (!scene_has_room(scene, sizeof(SceneSegment))) break;
        const PlanarVertex a = read(v[j]);
        const PlanarVertex b = read(v[(j + 1) % v.size()]);
        if (!pattern_through) scene.patterns.fresh = true;
        const std::size_t count = bulge_piece_points(scene, a.x, a.y, b.x, b.y, a.bulge, points);
        if (count == 2) {
            emit_scene_segment(scene, frame, points[0].x, points[0].y, points[1].x, points[1].y, 0.0);
        } else if (count > 2) {
            emit_scene_chain(scene, frame, std::span<const Point2>(points, count), 0.0);
        }
        // The width goes from the start width to the end width along the piece (an arc's points are
        // evenly spaced along it).
        const double steps = static_cast<double>(count - 1);
        for (std::size_t i = 0; i + 1 < count; ++i) {
            if (points[i] == points[i + 1]) continue;
            const double f0 = static_cast<double>(i) / steps;
            const double f1 = static_cast<double>(i + 1) / steps;
            outline.push_back(WidePiece{points[i], points[i + 1],
                                        a.start_width + (a.end_width - a.start_width) * f0,
                                        a.start_width + (a.end_width - a.start_width) * f1});
        }
    }
    if (donut && emit_scene_fill_curve(scene, frame, *donut)) return;
    emit_wide_outline(scene, frame, outline, closed);
}

void emit_polyline_2d(DisplayScene& scene, const SceneTransform& t, const Polyline2D& polyline) {
    const SceneTransform frame =
        scene_transform_after(t, conic_frame_new(polyline.normal, polyline.elevation));
    const double fallback = (std::fabs(polyline.start_width) + std::fabs(polyline.end_width)) / 2.0;
    emit_planar_polyline(scene, frame, polyline.vertices, (polyline.flags & 1) != 0,
                         (polyline.flags & POLYLINE_PATTERN_THROUGH) != 0, [&](const Polyline2DVertex& v) {
                             return PlanarVertex{v.location.x, v.location.y, v.bulge,
                                                 v.start_width == 0.0 ? fallback : v.start_width,
                                                 v.end_width == 0.0 ? fallback : v.end_width};
                         });
}

void emit_lwpolyline(DisplayScene& scene, const SceneTransform& t, const LwPolyline& polyline) {
    const SceneTransform frame =
        scene_transform_after(t, conic_frame_new(polyline.normal, polyline.elevation));
    const double fallback = polyline.constant_width;
    emit_planar_polyline(
        scene, frame, polyline.vertices, polyline.closed, polyline.plinegen, [&](const LwVertex& v) {
            return PlanarVertex{v.x, v.y, v.bulge, v.start_width == 0.0 ? fallback : v.start_width,
                                v.end_width == 0.0 ? fallback : v.end_width};
        });
}

// `pattern_through`: the line pattern runs on through the vertices instead of starting afresh at each.
template <class Points, class Get>
void emit_point_chain(DisplayScene& scene, const SceneTransform& t, const Points& points, bool closed,
                      bool pattern_through, Get get) {
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        if (!scene_has_room(scene, sizeof(SceneSegment))) return;
        if (!pattern_through) scene.patterns.fresh = true;
        const Point3& a = get(points[i]);
        const Point3& b = get(points[i + 1]);
        emit_scene_segment(scene, t, a.x, a.y, b.x, b.y, 0.0);
    }
    if (closed && points.size() >= 2) {
        if (!pattern_through) scene.patterns.fresh = true;
        const Point3& a = get(points.back());
        const Point3& b = get(points.front());
        emit_scene_segment(scene, t, a.x, a.y, b.x, b.y, 0.0);
    }
}

void emit_outline(DisplayScene& scene, const SceneTransform& t, const Point3* const (&order)[5]) {
    for (int i = 0; i < 4; ++i) {
        scene.patterns.fresh = true;
        emit_scene_segment(scene, t, order[i]->x, order[i]->y, order[i + 1]->x, order[i + 1]->y, 0.0);
    }
}

}  // namespace

bool emit_line_work(DisplayScene& scene, const SceneTransform& t, const Entity& entity) {
    switch (entity.kind()) {
        case EntityKind::Line: {
            const Line& line = std::get<Line>(entity);
            emit_scene_segment(scene, t, line.start.x, line.start.y, line.end.x, line.end.y, 0.0);
            return true;
        }
        case EntityKind::Circle: {
            const Circle& circle = std::get<Circle>(entity);
            const SceneTransform frame =
                scene_transform_after(t, conic_frame_new(circle.normal, circle.center.z));
            const double r = circle.radius;
            if (scene.keep_curves && emit_scene_curve(scene, frame, circle.center.x, circle.center.y, r, 0.0,
                                                      0.0, r, 0.0, TWO_PI_VALUE))
                return true;
            emit_circle(scene, frame, circle);
            return true;
        }
        case EntityKind::Arc: {
            const Arc& arc = std::get<Arc>(entity);
            const double sweep = arc_sweep(arc);
            const SceneTransform frame = scene_transform_after(t, conic_frame_new(arc.normal, arc.center.z));
            const double r = arc.radius;
            if (scene.keep_curves && emit_scene_curve(scene, frame, arc.center.x, arc.center.y, r, 0.0, 0.0,
                                                      r, arc.start_angle, sweep))
                return true;
            emit_arc(scene, frame, arc.start_angle, sweep, arc_step_count(sweep), arc.center.x, arc.center.y,
                     r);
            return true;
        }
        case EntityKind::Ellipse: {
            const Ellipse& ellipse = std::get<Ellipse>(entity);
            const double length = vector3_length(ellipse.normal);
            Vector3 n{0.0, 0.0, 1.0};
            if (std::isfinite(length) && length > 1e-12) n = ellipse.normal / length;
            const Vector3 minor = ellipse.ratio * vector3_cross(n, ellipse.major_axis);
            const double sweep = ellipse_sweep(ellipse);
            if (scene.keep_curves &&
                emit_scene_curve(scene, t, ellipse.center.x, ellipse.center.y, ellipse.major_axis.x,
                                 ellipse.major_axis.y, minor.x, minor.y, ellipse.start_parameter, sweep))
                return true;
            emit_ellipse(scene, t, ellipse.start_parameter, sweep, arc_step_count(sweep), ellipse.center.x,
                         ellipse.center.y, ellipse.major_axis.x, ellipse.major_axis.y, minor.x, minor.y);
            return true;
        }
        case EntityKind::Polyline: {
            const Polyline& polyline = std::get<Polyline>(entity);
            // The model's plain list carries no flag byte, so it is always drawn open.
            const bool closed = false;
            emit_point_chain(scene, t, polyline.vertices, closed, false,
                             [](const PolylineVertex& v) -> const Point3& { return v.location; });
            return true;
        }
        case EntityKind::Polyline2D:
            emit_polyline_2d(scene, t, std::get<Polyline2D>(entity));
            return true;
        case EntityKind::Polyline3D: {
            const Polyline3D& polyline = std::get<Polyline3D>(entity);
            // The stored flag word also carries the 3D bit (8); bit 1 closes the polyline.
            emit_point_chain(scene, t, polyline.vertices, (polyline.flags & 1) != 0,
                             (polyline.flags & POLYLINE_PATTERN_THROUGH) != 0,
                             [](const Polyline3DVertex& v) -> const Point3& { return v.location; });
            return true;
        }
        case EntityKind::LwPolyline:
            emit_lwpolyline(scene, t, std::get<LwPolyline>(entity));
            return true;
        case EntityKind::Spline:
            emit_spline(scene, t, std::get<Spline>(entity));
            return true;
        case EntityKind::Solid: {
            const Solid& s = std::get<Solid>(entity);
            const Point3* const order[5] = {&s.corner_1, &s.corner_2, &s.corner_4, &s.corner_3, &s.corner_1};
            emit_outline(scene, t, order);
            return true;
        }
        case EntityKind::Face3D: {
            const Face3D& f = std::get<Face3D>(entity);
            const Point3* const order[5] = {&f.corner_1, &f.corner_2, &f.corner_3, &f.corner_4, &f.corner_1};
            emit_outline(scene, t, order);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace cad
