#pragma once
// The emission of the kinds beyond plain line work, texts and hatches: POINT (by the drawing's
// point style), XLINE and RAY (drawn after the walk, see infinite_lines.h), SOLID and TRACE (filled
// and outlined), MLINE, MESH and the polyface and polygon-mesh POLYLINEs (their edges seen from
// above), HELIX (its curve), WIPEOUT (its mask and frame), TOLERANCE (its frame boxes and texts)
// and the PDF, DWF and DGN underlays (their frame and file name).

#include <cstddef>
#include <cstdint>

#include "core/geometry/matrix.h"
#include "core/model/document.h"
#include "core/model/entity.h"
#include "core/preview/scene/display_snapshot.h"

namespace cad {

struct SceneCapacity;

// The most points of an underlay's clip boundary drawn as its frame; a longer one frames the unit
// square.
inline constexpr std::size_t UNDERLAY_FRAME_POINT_LIMIT = 65536;

// Draws `entity` when it is one of the kinds above, with the scene's current colour, layer row and
// line weight; false for any other kind. `depth` is the block level (model space 0).
bool emit_scene_kind(DisplayScene& scene, const SceneTransform& transform, const Entity& entity,
                     std::uint64_t depth);

// What a block reference's placement by `m` leaves for the display to carry beyond the kind's
// transform: the multiline's scale (its element offsets grow and mirror with the reference) and the
// tolerance's direction, which keeps the reference's scale in its length.
void place_scene_kind(const Entity& source, Entity& placed, const Matrix4& m);

// Adds the expected records of `entity` to `capacity` when it is one of the kinds above.
void add_scene_kind_capacity(const Document& document, const Entity& entity, SceneCapacity& capacity);

// The edges of a polyface mesh, polygon mesh or subdivision mesh (level 0), seen from above.
void emit_polyface_edges(DisplayScene& scene, const SceneTransform& transform, const PolyfaceMesh& mesh);
void emit_polygon_mesh_edges(DisplayScene& scene, const SceneTransform& transform, const PolygonMesh& mesh);
void emit_mesh_edges(DisplayScene& scene, const SceneTransform& transform, const Mesh& mesh);

// A SOLID or TRACE: one fill of its corners in the order 1, 2, 4, 3 (a three-corner solid repeats
// corner 3 as corner 4), then the four sides of that outline.
void emit_solid_fill(DisplayScene& scene, const SceneTransform& transform, const Solid& solid);

// A WIPEOUT: its mask (see SceneMask), which hides what is drawn before it, then its frame over it
// when the drawing shows wipeout frames. Its boundary by its clip boundary type: 1 a rectangle of
// two corners, 2 a polygon; a boundary of another type (counted in the scene's losses) by its
// points when it has at least 3; the whole image when the boundary has too few points.
void emit_wipeout(DisplayScene& scene, const SceneTransform& transform, const Wipeout& wipeout);

// Whether the drawing shows wipeout frames: the display-frame value of its WIPEOUTVARIABLES object
// (the one the named-object dictionary names "ACAD_WIPEOUT_VARS", else the one of the smallest
// handle) is not 0; true when the drawing has none.
bool drawing_shows_wipeout_frames(const Document& document);

}  // namespace cad
