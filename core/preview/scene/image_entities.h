#pragma once
// IMAGE entities: the picture file their image definition names, read with the viewer's picture
// decoders once per walk, placed by the insertion point, the u and v vectors (one pixel's size) and
// the size in pixels, and clipped by the clip boundary (a rectangle crops the pixels; a polygon also
// makes the pixels outside it transparent, or inside it when the clip is inverted). A picture is
// looked for as written (absolute, or relative to the drawing's folder), then beside the drawing by
// its file name; only local files are opened (a network path or a URL is only looked for by its file
// name beside the drawing). A picture that cannot be shown draws its frame and is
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
#include "core/preview/preview_snapshot.h"
#include "core/preview/scene/display_snapshot.h"

namespace cad {

// Distinct picture files one walk looks for; IMAGE entities naming further files draw their frames.
inline constexpr std::size_t IMAGE_FILES_PER_WALK = 1024;
// Clip polygons of more vertices (or beyond the walk's mask work) crop to their bounding rectangle
// without making pixels transparent.
inline constexpr std::size_t IMAGE_CLIP_MASK_VERTICES = 4096;

// The reason of a picture file that is not there.
inline constexpr const char* PICTURE_NOT_FOUND_TEXT = "not found";

// Why a path that a drawing names is not opened: a network or device path (two separators first, or
// "\??\"), a URL or another scheme, a colon anywhere but after a drive letter, or a device name as
// the file's name. None for a local path.
std::optional<std::string> refused_picture_path(std::string_view written);

// The files tried for a picture a drawing names, in order: as written (an absolute path as it is, a
// relative one within the folder of `drawing_path`) unless the written path is refused, then the
// written file name in that folder unless the name is refused. Only an absolute path when
// `drawing_path` is empty.
std::vector<std::filesystem::path> picture_file_candidates(std::string_view written,
                                                           std::string_view drawing_path);

// One picture file decoded into blue, green, red, alpha pixels, within the embedded images' size
// limits and `remaining_budget` bytes of pixels; or why it cannot be shown ("not found" when there is
// no such file).
std::variant<EmbeddedImage, std::string> read_picture_file(const std::filesystem::path& file,
                                                           std::uint64_t remaining_budget);

// Draws one IMAGE entity.
void emit_raster_image(DisplayScene& scene, const SceneTransform& transform, const RasterImage& image);

}  // namespace cad
