#pragma once
// Texts of the scene (TEXT, MTEXT, ATTRIB, ATTDEF), their anchors and styles, and the layer rows.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/model/entity.h"
#include "core/preview/scene/display_snapshot.h"

namespace cad {

// Appends at most one text (line breaks become spaces) with its anchor; grows both extents.
void push_scene_text(DisplayScene& scene, const SceneTransform& transform, double x, double y, double height,
                     double rotation, std::string_view text);

// The text a single-line value (TEXT, ATTRIB, ATTDEF) shows: its control codes resolved, a line
// break as a line feed. A value without "%" or "\" is returned as it is; otherwise the result is
// built in `scratch`.
std::string_view single_line_text(std::string_view value, std::string& scratch);

// The world x and y of a point of a single-line text, given in the object coordinates of the
// text's normal (at the point's own z).
Point2 text_point_in_world(const Vector3& normal, const Point3& point);

// The shown text of a TEXT, ATTRIB or ATTDEF, placed at `position` (object coordinates of its
// normal) with its height and rotation.
void push_text_common(DisplayScene& scene, const SceneTransform& transform, const TextCommon& text,
                      const Point3& position);

// A TEXT entity: position by its alignment, style entry from its alignment codes and text style.
void resolve_text_style(DisplayScene& scene, const SceneTransform& transform, const Text& text);

// An MTEXT entity: one text per non-empty line.
void emit_mtext(DisplayScene& scene, const SceneTransform& transform, const MText& mtext);

// The plain text of MTEXT contents: format codes dropped, special characters and line breaks
// resolved (line feeds separate the lines).
std::string mtext_plain_text(std::string_view contents);

// The row of a layer name (exact bytes), appended on first sight with the colour and flags.
std::uint32_t intern_scene_layer(DisplayScene& scene, std::string_view name, std::uint32_t colour,
                                 std::uint32_t flags);

// Records a text's style under `key` (its first unit in the pool), replacing any entry there.
void store_text_style(DisplayScene& scene, std::uint32_t key, const SceneTextStyle& style);

// Whether a text-style name asks for a Song typeface (contains U+5B8B).
bool style_name_wants_song(std::string_view style_name);

}  // namespace cad
