#pragma once
// MLINE: each element of its multiline style along the vertices, at the element's offset (moved by
// the justification and scaled by the multiline's scale) measured along each vertex's miter, in the
// element's colour and line type; the style's fill, joints and caps; closed when flagged.

#include <cstdint>

#include "core/model/document.h"
#include "core/model/objects/styles.h"
#include "core/preview/scene/display_snapshot.h"

namespace cad {

// Dashes of a line type drawn along one piece of an element before the piece is drawn whole.
inline constexpr std::uint64_t MLINE_DASHES_PER_PIECE = 4096;

// The style an MLINE draws with: the MLINESTYLE its style handle names, else the one of its style
// name (ASCII case ignored), else null (the caller then takes the standard style).
const MLineStyle* multiline_style_of(DisplayScene& scene, const MLine& mline);

void emit_multiline(DisplayScene& scene, const SceneTransform& transform, const MLine& mline);

}  // namespace cad
