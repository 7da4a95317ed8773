#pragma once
// Hatch fills: a solid hatch becomes one filled area over all its boundary rings; any other hatch
// is drawn as its pattern lines, cut against the rings by even-odd crossing and broken into dashes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/geometry/matrix.h"
#include "core/model/entities/area_kinds.h"
#include "core/preview/scene/display_snapshot.h"
#include "core/preview/scene/hatch_rings.h"

namespace cad {

// A ring with more points is simplified before it is filled.
inline constexpr std::size_t HATCH_FILL_RING_POINTS = 1024;
// Pattern segments attempted per hatch before the pattern stops.
inline constexpr std::uint64_t HATCH_PATTERN_SEGMENTS = 32768;
// Lines of one pattern line family drawn across a boundary, about.
inline constexpr std::uint64_t HATCH_PATTERN_LINES = 8192;
// A span gives up once its dash walk has taken more steps than this.
inline constexpr std::uint64_t HATCH_DASH_STEPS = 99999;

// Draws one HATCH: its fill or its pattern. Spends the scene's hatch work; adds nothing once that
// is spent.
void emit_hatch_fill(DisplayScene& scene, const SceneTransform& transform, const Hatch& hatch);

// A solid hatch bounded by one whole circle or ellipse, as the filled curve it fills, in the hatch
// plane (`hatch_plane_transform` takes it to the world); none for any other hatch.
std::optional<SceneFillCurve> hatch_fill_curve(const Hatch& hatch);

// The fill rule of a solid hatch's fill record: nonzero for the outermost style or a single path.
std::uint32_t hatch_fill_rule(const Hatch& hatch);

// The solid fill of rings already tessellated, whose points `map` takes to the world, as a solid
// hatch of those rings draws it: nothing once the walk's hatch work is spent, and nothing but a
// loss when a point maps out of range. `rings_box`, the box of the rings' points when known, spares
// testing each point's range for most maps.
void emit_solid_fill_rings(DisplayScene& scene, const SceneTransform& map,
                           std::span<const BoundaryRing> rings, std::uint32_t fill_rule,
                           const SceneExtents* rings_box = nullptr);

// The map from the hatch plane to the world: the plane of the normal at the elevation, then the
// entity's transform.
SceneTransform hatch_plane_transform(const SceneTransform& transform, const Hatch& hatch);

// Ramer–Douglas–Peucker over the points as an open polyline with one tolerance; empty when the
// work ran out.
std::vector<Point2> hatch_ring_simplify(std::span<const Point2> points, double tolerance, HatchWork& work);

// A long ring cut down to at most HATCH_FILL_RING_POINTS points, raising the tolerance up to 1e-4
// of the ring's size; empty when the work ran out.
std::vector<Point2> hatch_long_ring_simplify(std::span<const Point2> points, HatchWork& work);

}  // namespace cad
