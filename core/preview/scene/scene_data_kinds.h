#pragma once
// What the emitters of IMAGE entities, modeler bodies (3DSOLID, REGION, BODY, surfaces) and proxy
// graphics keep over one walk: the drawing's path that pictures are looked for beside, the picture
// files read so far, and what they left out, for the walk's notifications.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/embedded/proxy_graphics.h"
#include "core/model/handle.h"
#include "core/model/notifications.h"
#include "core/platform/handle_hash.h"

namespace cad {

// One picture file named by IMAGE definitions, as this walk found it: its image's index in the
// scene, or why it is not shown.
struct ScenePictureFile {
    std::optional<std::uint32_t> image;
    std::string error;
};

// The picture an IMAGE entity shows: an image of the scene and the part of the picture's pixels it
// holds (the whole picture, or the part its clip boundary keeps).
struct SceneImageCrop {
    std::uint32_t image = 0;
    std::uint32_t column = 0;
    std::uint32_t row = 0;
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
};

// The spline work of one walk (see `SceneDataKindState::spline_work`): a few tenths of a second.
inline constexpr std::uint64_t MODELER_SPLINE_WORK = std::uint64_t{1} << 28;

struct SceneDataKindState {
    // The drawing's file, UTF-8; empty when the scene is built from a document alone (pictures are
    // then looked for by absolute paths only).
    std::string drawing_path;
    // The picture files read in this walk, by the path as the IMAGE definition writes it.
    std::unordered_map<std::string, ScenePictureFile> pictures;
    // The picture each IMAGE entity shows, by its handle: the same for every copy of it.
    HandleMap<SceneImageCrop> crops;
    // The files that could not be shown, each once in the order met, with the reason.
    std::vector<std::pair<std::string, std::string>> pictures_not_shown;
    // The work left for making the pixels outside clip polygons transparent, in polygon edges and
    // pixels passed over; a crop beyond it keeps its rectangle whole.
    std::uint64_t mask_work = std::uint64_t{1} << 28;
    // Whether image frames show (the drawing's raster settings), once looked up.
    std::optional<bool> image_frames;
    // Modeler bodies whose data are larger than the display reads, or that do not read.
    std::uint64_t bodies_too_large = 0;
    std::uint64_t bodies_not_read = 0;
    // Edges of bodies on curves the display does not draw, or whose data do not read.
    std::uint64_t edges_not_drawn = 0;
    // The work left for the B-spline edges of bodies in this walk, in curve points evaluated times
    // (degree + 1)²; edges beyond it are left out and counted with `edges_not_drawn`.
    std::uint64_t spline_work = MODELER_SPLINE_WORK;
    // Proxy graphics that end inside a primitive: drawn up to there.
    std::uint64_t proxy_graphics_cut = 0;
    // The primitives and records of proxy graphics that were not drawn or applied, by type (the
    // last place for every type past the counted ones).
    std::array<std::uint64_t, PROXY_COUNTED_TYPES + 1> proxy_left_out{};
    // A scene that records part of a walk met something only the walk itself may draw (a picture
    // file) or something it must report: the walk draws that part again.
    bool walk_only = false;
};

// The notifications of what the emitters left out; none when nothing was.
void append_data_kind_notifications(const SceneDataKindState& state, NotificationList& list);

}  // namespace cad
