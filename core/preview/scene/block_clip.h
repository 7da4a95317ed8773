#pragma once
// Clipped block references: a reference with a spatial filter (its XCLIP boundary, a rectangle
// or a polygon in the reference's own coordinates) shows only what its copies draw inside the
// boundary, or only what they draw outside it when the clip is inverted; a clip that is turned off
// draws the block whole. Segments and curves are cut exactly where they meet the boundary, fill
// rings are clipped to it (an inverted clip cuts a hole in them), texts are kept by their position.

#include <cstddef>
#include <optional>

#include "core/model/document.h"
#include "core/model/objects/shell_objects.h"
#include "core/preview/scene/clip_region.h"
#include "core/preview/scene/display_snapshot.h"

namespace cad {

// The clip of one reference in the walk's coordinates.
struct SceneBlockClip {
    ClipRegion region;
    bool inverted = false;
};

// Whether a spatial filter clips: its boundary is shown (group 71), which turning the clip off clears.
bool spatial_filter_enabled(const SpatialFilter& filter);

// The spatial filter of each block reference of `document` that has one, found through the
// reference's extension dictionary ("ACAD_FILTER", then "SPATIAL"); empty when the drawing holds no
// spatial filter. A filter is inverted (keeps what lies outside its boundary) when its extension
// dictionary holds the round-trip record "ACAD_XREC_ROUNDTRIP" with the text
// "ACAD_INVERTEDCLIP_ROUNDTRIP" followed by a value that is not zero.
SceneBlockClips build_block_clips(const Document& document);

// The boundary of `filter` in the reference's block coordinates: the two corners of a rectangle, or
// a polygon of three points or more, each point p placed at (inverse insert transform) ·
// (clip transform) · p. None for fewer than two points or points that are not finite.
std::optional<std::vector<Point2>> spatial_filter_outline(const SpatialFilter& filter);

// The clip of reference `placement` of the drawing walked, placed by its matrix and `transform`;
// none when it has no spatial filter or the filter does not clip. Its boundary's points are clip
// work; a reference whose clip the work left does not cover is drawn whole, and told. A recording
// of part of the walk leaves clipped references to the walk (see `SceneDataKindState::walk_only`),
// so that the work is spent in the walk's order whatever the pool.
std::optional<SceneBlockClip> scene_block_clip(DisplayScene& scene, const Insert& placement,
                                               const SceneTransform& transform);

// The records of a scene from where a reference's copies begin.
struct SceneClipMark {
    std::size_t segments = 0;
    std::size_t curves = 0;
    std::size_t fills = 0;
    std::size_t fill_vertices = 0;
    std::size_t texts = 0;
    std::size_t masks = 0;
    SceneExtents drawn;
    SceneExtents content;
};
SceneClipMark scene_clip_mark(const DisplayScene& scene);

// Cuts the records drawn since `mark` to `clip`, each record cut by each boundary edge a unit of clip
// work; records that the work left does not cover are left whole, and told. Records of a reference
// that drew wipeout masks are left whole: the masks count the records drawn before them.
void cut_to_block_clip(DisplayScene& scene, const SceneClipMark& mark, const SceneBlockClip& clip);

}  // namespace cad
