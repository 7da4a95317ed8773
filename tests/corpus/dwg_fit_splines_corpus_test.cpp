// Splines that a DWG file stores as fit points alone, drawn as the cubic through them: the hairpin of
// the Spline drawings, and the fit-point splines of the example drawings held against the control
// points their DXF twins carry (the writer's own interpolation).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "core/dwg/dwg_reader.h"
#include "core/geometry/space/cubic_interpolation.h"
#include "core/geometry/space/nurbs.h"
#include "core/model/document.h"
#include "core/preview/scene/display_snapshot.h"
#include "core/preview/scene/entity_emission.h"
#include "tests/support/dwg_twins.h"
#include "tests/support/fixtures.h"

namespace cad {
namespace fit_splines_test {

const Spline* spline_by_handle(const Document& document, Handle handle) {
    const Entity* entity = entity_by_handle(document, handle);
    return entity != nullptr && entity->kind() == EntityKind::Spline ? &std::get<Spline>(*entity) : nullptr;
}

// The segments the scene draws for one entity.
SceneSegments drawn_segments(const Document& document, const Entity& entity) {
    DisplayScene scene;
    scene.document = &document;
    emit_scene_entity(scene, entity, SceneTransform{}, 0);
    return scene.segments;
}

double direction_of(const SceneSegment& s) {
    return std::atan2(s.y2 - s.y1, s.x2 - s.x1);
}

double turn_between(double a, double b) {
    double turn = std::fabs(a - b);
    if (turn > std::numbers::pi) turn = 2 * std::numbers::pi - turn;
    return turn;
}

// The distance from p to a curve: the nearest of its dense points, refined by a search of the
// parameter between that point's neighbours.
double distance_to_curve(const Point3& p, const NurbsCurve& curve, const std::vector<double>& parameters,
                         const std::vector<Point3>& points) {
    std::size_t nearest = 0;
    double best = INFINITY;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double d = std::hypot(points[i].x - p.x, points[i].y - p.y);
        if (d < best) {
            best = d;
            nearest = i;
        }
    }
    double lo = parameters[nearest == 0 ? 0 : nearest - 1];
    double hi = parameters[std::min(nearest + 1, parameters.size() - 1)];
    const auto at = [&](double u) {
        const Point3 q = nurbs_point_at(curve, u);
        return std::hypot(q.x - p.x, q.y - p.y);
    };
    for (int i = 0; i < 100; ++i) {
        const double a = lo + (hi - lo) / 3;
        const double b = hi - (hi - lo) / 3;
        if (at(a) < at(b)) {
            hi = b;
        } else {
            lo = a;
        }
    }
    return std::fmin(best, at((lo + hi) / 2));
}

double polyline_length(const std::vector<Point3>& polyline) {
    double length = 0.0;
    for (std::size_t i = 0; i + 1 < polyline.size(); ++i)
        length += std::hypot(polyline[i + 1].x - polyline[i].x, polyline[i + 1].y - polyline[i].y);
    return length;
}

// A curve densely: its parameters at 4000 even steps and the points there.
struct DenseCurve {
    std::vector<double> parameters;
    std::vector<Point3> points;
};

DenseCurve dense(const NurbsCurve& curve) {
    const double start = curve.knots[curve.degree];
    const double end = curve.knots[curve.control_points.size()];
    DenseCurve out;
    for (int i = 0; i <= 4000; ++i) {
        out.parameters.push_back(start + (end - start) * i / 4000.0);
        out.points.push_back(nurbs_point_at(curve, out.parameters.back()));
    }
    return out;
}

TEST(DwgFitSplinesCorpus, SplineDrawingsDrawASmoothHairpin) {
    CAD_REQUIRE_CORPUS(root);
    // SPLINE 0x1BE: three fit points, no tangents, no control points. Through them the cubic runs
    // east-south-east, turns tightly round the middle point and runs back west: a hairpin, not a V.
    const std::vector<Point3> fit_points = {{28.059004438447758, 8.8067727938854929, 0},
                                            {40.061307404728069, 6.2214940505012777, 0},
                                            {26.258659060783401, 6.5212365245674775, 0}};
    // Points of the drawn curve: on the way out, at the turn (beyond the middle fit point), and back.
    const std::vector<Point2> curve_points = {
        {32.3987, 8.0031}, {36.2028, 7.2624}, {39.9598, 6.3069}, {40.0661, 6.2003},
        {39.8176, 6.0849}, {38.9812, 6.0180}, {35.8692, 6.0531}, {31.4026, 6.2474},
    };
    for (const char* file : {"2000/Spline.dwg", "2004/Spline.dwg", "2007/Spline.dwg", "2010/Spline.dwg",
                             "2013/Spline.dwg", "2018/Spline.dwg"}) {
        SCOPED_TRACE(file);
        auto read = read_dwg_file(root / file, nullptr, false);
        ASSERT_TRUE(read.has_value()) << display_read_error(read.error());
        const Document& document = read->document;
        const Spline* spline = spline_by_handle(document, 0x1BE);
        ASSERT_NE(spline, nullptr);
        EXPECT_TRUE(spline->control_points.empty());
        ASSERT_EQ(spline->fit_points.size(), 3U);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(spline->fit_points[i].x, fit_points[i].x, 1e-12);
            EXPECT_NEAR(spline->fit_points[i].y, fit_points[i].y, 1e-12);
        }
        const SceneSegments segments = drawn_segments(document, *entity_by_handle(document, 0x1BE));
        // More than the two legs of eight pieces each, and no corner anywhere.
        ASSERT_GT(segments.size(), 16U);
        for (std::size_t i = 1; i < segments.size(); ++i)
            EXPECT_LT(turn_between(direction_of(segments[i]), direction_of(segments[i - 1])),
                      std::numbers::pi / 8)
                << "at piece " << i;
        // Out east-south-east, back west.
        const double out = direction_of(segments.front());
        const double back = direction_of(segments.back());
        EXPECT_TRUE(out < 0.0 && out > -std::numbers::pi / 4) << out;
        EXPECT_GT(std::fabs(back), 3 * std::numbers::pi / 4) << back;
        // Through every fit point and the curve's own points.
        const auto drawn = [&](double x, double y, double tolerance) {
            for (const SceneSegment& s : segments) {
                if (std::hypot(s.x1 - x, s.y1 - y) <= tolerance ||
                    std::hypot(s.x2 - x, s.y2 - y) <= tolerance)
                    return true;
            }
            return false;
        };
        for (const Point3& p : fit_points)
            EXPECT_TRUE(drawn(p.x, p.y, 1e-9)) << p.x << ", " << p.y;
        for (const Point2& p : curve_points)
            EXPECT_TRUE(drawn(p.x, p.y, 1e-4)) << p.x << ", " << p.y;
    }
}

TEST(DwgFitSplinesCorpus, ExampleFitSplinesLieOnTheTwinsCurves) {
    CAD_REQUIRE_CORPUS(root);
    for (const char* file :
         {"example_r13.dwg", "example_r14.dwg", "example_2000.dwg", "example_2004.dwg", "example_2007.dwg",
          "example_2010.dwg", "example_2013.dwg", "example_2018.dwg"}) {
        SCOPED_TRACE(file);
        std::optional<test::DwgTwinPair> pair = test::read_dwg_twin_pair(root / file);
        ASSERT_TRUE(pair.has_value());
        for (const Handle handle : {Handle{0x16E}, Handle{0x894}}) {
            SCOPED_TRACE(handle);
            const Spline* ours = spline_by_handle(pair->dwg, handle);
            const Spline* twin = spline_by_handle(pair->dxf, handle);
            ASSERT_TRUE(ours && twin);
            ASSERT_TRUE(ours->control_points.empty());
            const std::optional<NurbsCurve> fitted = nurbs_interpolate_cubic(
                ours->fit_points, ours->start_tangent, ours->end_tangent, ours->closed);
            const std::optional<NurbsCurve> stored =
                nurbs_curve_new(twin->degree, twin->control_points, twin->knots);
            ASSERT_TRUE(fitted && stored);
            const std::vector<Point3> our_samples = nurbs_sample_adaptive(*fitted, NURBS_SPLINE_TOLERANCE);
            const std::vector<Point3> twin_samples = nurbs_sample_adaptive(*stored, NURBS_SPLINE_TOLERANCE);
            const DenseCurve our_dense = dense(*fitted);
            const DenseCurve twin_dense = dense(*stored);
            const double length = polyline_length(twin_dense.points);
            double worst = 0.0;
            for (const Point3& p : our_samples)
                worst =
                    std::fmax(worst, distance_to_curve(p, *stored, twin_dense.parameters, twin_dense.points));
            for (const Point3& p : twin_samples)
                worst =
                    std::fmax(worst, distance_to_curve(p, *fitted, our_dense.parameters, our_dense.points));
            std::printf("%s 0x%llX: farthest %.6g of length %.6g = %.3g %%\n", file,
                        static_cast<unsigned long long>(handle), worst, length, 100.0 * worst / length);
            EXPECT_LE(worst, 1e-3 * length);
        }
    }
}

}  // namespace fit_splines_test
}  // namespace cad
