#pragma once
// IMAGE entities: the picture file their image definition names, read with the viewer's picture
// decoders once per walk, placed by the insertion point, the u and v vectors (one pixel's size) and
// the size in pixels, and clipped by the clip boundary (a rectangle crops the pixels; a polygon also
// makes the pixels outside it transparent, or inside it when the clip is inverted). A picture is
// looked for and read by the rule of every outside file (core/platform/outside_file.h): as written,
// then beside the drawing by its file name, only regular files of a local disk, within the input
// limit. A picture that cannot be shown draws its frame and is
// named in one notification of the walk; a shown picture draws its frame when the drawing's raster
// settings show frames.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/model/entities/area_kinds.h"
#include "core/platform/outside_file.h"
#include "core/preview/preview_snapshot.h"
#include "core/preview/scene/display_snapshot.h"

namespace cad {

// Distinct picture files one walk looks for; IMAGE entities naming further files draw their frames.
inline constexpr std::size_t IMAGE_FILES_PER_WALK = 1024;
// Clip polygons of more vertices (or beyond the walk's mask work) crop to their bounding rectangle
// without making pixels transparent.
inline constexpr std::size_t IMAGE_CLIP_MASK_VERTICES = 4096;

// The reason of a picture file that is not there.
inline constexpr const char* PICTURE_NOT_FOUND_TEXT = platform::OUTSIDE_FILE_MISSING_TEXT;

// One picture file decoded into blue, green, red, alpha pixels, within the embedded images' size
// limits and `remaining_budget` bytes of pixels; or why it cannot be shown ("not found" when there is
// no such file).
std::variant<EmbeddedImage, std::string> read_picture_file(const std::filesystem::path& file,
                                                           std::uint64_t remaining_budget);

// Draws one IMAGE entity.
void emit_raster_image(DisplayScene& scene, const SceneTransform& transform, const RasterImage& image);

}  // namespace cad
