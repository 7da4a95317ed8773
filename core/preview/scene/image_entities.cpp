#include "core/preview/scene/image_entities.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "core/model/handle_text.h"
#include "core/platform/image_decoder.h"
#include "core/platform/outside_file.h"
#include "core/preview/embedded_scene.h"
#include "core/preview/raster.h"
#include "core/preview/scene/line_work.h"

namespace cad {

namespace {

// ---- Pictures of one walk ----------------------------------------------------------------------

// The remaining bytes of the drawing's image budget.
std::uint64_t image_budget_left(const DisplayScene& scene) {
    return scene.image_bytes >= EMBEDDED_IMAGE_DOCUMENT_BUDGET
               ? 0
               : EMBEDDED_IMAGE_DOCUMENT_BUDGET - scene.image_bytes;
}

// Takes an image into the scene's images; its index, or none when the scene cannot hold it.
std::optional<std::uint32_t> keep_image(DisplayScene& scene, EmbeddedImage&& image) {
    const std::uint64_t bytes = image.pixels.size();
    if (scene.images.size() >= std::numeric_limits<std::uint32_t>::max() ||
        bytes > image_budget_left(scene) || !scene_has_room(scene, bytes)) {
        return std::nullopt;
    }
    scene.image_bytes += bytes;
    scene.images.push_back(std::move(image));
    return static_cast<std::uint32_t>(scene.images.size() - 1);
}

// The picture a definition's path names, looked for and decoded once per walk.
const ScenePictureFile& picture_named(DisplayScene& scene, const std::string& written) {
    SceneDataKindState& state = scene.data_kinds;
    const auto known = state.pictures.find(written);
    if (known != state.pictures.end()) return known->second;
    ScenePictureFile picture;
    if (state.pictures.size() >= IMAGE_FILES_PER_WALK) {
        picture.error = "more picture files than the display reads";
    } else {
        // A path that is not opened as written may still name a file beside the drawing.
        std::optional<std::string> refused = platform::refused_outside_path(written);
        picture.error = refused ? std::move(*refused) : std::string(PICTURE_NOT_FOUND_TEXT);
        bool file_error = false;
        for (const std::filesystem::path& candidate :
             platform::outside_file_candidates(written, state.drawing_path)) {
            std::variant<EmbeddedImage, std::string> read =
                read_picture_file(candidate, image_budget_left(scene));
            if (auto* image = std::get_if<EmbeddedImage>(&read)) {
                if (const std::optional<std::uint32_t> index = keep_image(scene, std::move(*image))) {
                    picture.image = index;
                } else {
                    picture.error = "the display's picture budget is spent";
                }
                break;
            }
            // A file that is there but does not read is the reason; a later candidate may still read.
            const std::string& error = std::get<std::string>(read);
            if (error != PICTURE_NOT_FOUND_TEXT && !file_error) {
                picture.error = error;
                file_error = true;
            }
        }
    }
    if (!picture.image) state.pictures_not_shown.emplace_back(written, picture.error);
    return state.pictures.emplace(written, std::move(picture)).first->second;
}

// Whether the drawing shows image frames: its raster settings' frame value (1 and 2 show them);
// shown when it has none.
bool image_frames_shown(DisplayScene& scene) {
    SceneDataKindState& state = scene.data_kinds;
    if (!state.image_frames) {
        state.image_frames = true;
        if (scene.document != nullptr) {
            Handle chosen = 0;
            for (const auto& [handle, object] : scene.document->objects) {
                const auto* variables = std::get_if<RasterVariables>(&object);
                if (variables == nullptr || (chosen != 0 && handle > chosen)) continue;
                chosen = handle;
                state.image_frames = variables->display_frame != 0;
            }
        }
    }
    return *state.image_frames;
}

// ---- Geometry ----------------------------------------------------------------------------------

// The clip boundary in pixel coordinates (x to the right, y down; the picture covers -0.5 to
// size - 0.5 on each axis).
struct ImageClip {
    std::vector<Point2> polygon;  // empty for a rectangle
    double x0 = 0.0;
    double y0 = 0.0;
    double x1 = 0.0;
    double y1 = 0.0;
    bool inverted = false;
    bool clipped = false;
};

ImageClip clip_of(const RasterImage& image, double width, double height) {
    ImageClip clip;
    clip.x0 = -0.5;
    clip.y0 = -0.5;
    clip.x1 = width - 0.5;
    clip.y1 = height - 0.5;
    if (!image.clipping || image.clip_boundary.size() < 2) return clip;
    for (const Point2& p : image.clip_boundary)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return clip;
    std::vector<Point2> points = image.clip_boundary;
    const bool rectangle = image.clip_boundary_type == 1 || points.size() == 2;
    if (!rectangle) {
        if (points.size() > 3 && points.front() == points.back()) points.pop_back();
        if (points.size() < 3) return clip;
    }
    double x0 = points[0].x;
    double y0 = points[0].y;
    double x1 = x0;
    double y1 = y0;
    for (const Point2& p : rectangle ? std::vector<Point2>{points[0], points[1]} : points) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    clip.clipped = true;
    clip.inverted = image.clip_mode;
    if (!rectangle) clip.polygon = std::move(points);
    if (!clip.inverted) {
        clip.x0 = std::max(clip.x0, x0);
        clip.y0 = std::max(clip.y0, y0);
        clip.x1 = std::min(clip.x1, x1);
        clip.y1 = std::min(clip.y1, y1);
    } else if (rectangle) {
        clip.polygon = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    }
    return clip;
}

// Where pixel coordinates lie in the drawing.
struct ImageFrame {
    Point3 insertion;
    Vector3 u;
    Vector3 v;
    double height = 0.0;

    Point2 at(double x, double y) const {
        const double along = x + 0.5;
        const double up = height - (y + 0.5);
        return {insertion.x + along * u.x + up * v.x, insertion.y + along * u.y + up * v.y};
    }
};

void frame_ring(DisplayScene& scene, const SceneTransform& t, const ImageFrame& frame,
                const std::vector<Point2>& ring) {
    for (std::size_t i = 0; i < ring.size(); ++i) {
        if (!scene_has_room(scene, sizeof(SceneSegment))) return;
        const Point2 a = frame.at(ring[i].x, ring[i].y);
        const Point2 b = frame.at(ring[(i + 1) % ring.size()].x, ring[(i + 1) % ring.size()].y);
        emit_scene_segment(scene, t, a.x, a.y, b.x, b.y, 0.0);
    }
}

// The frame: the clip boundary (and the picture's edges under an inverted clip), or the edges.
void emit_image_frame(DisplayScene& scene, const SceneTransform& t, const ImageFrame& frame,
                      const ImageClip& clip, double width, double height) {
    const std::vector<Point2> edges{
        {-0.5, -0.5}, {width - 0.5, -0.5}, {width - 0.5, height - 0.5}, {-0.5, height - 0.5}};
    if (!clip.clipped) {
        frame_ring(scene, t, frame, edges);
        return;
    }
    if (clip.inverted) frame_ring(scene, t, frame, edges);
    if (!clip.polygon.empty()) {
        frame_ring(scene, t, frame, clip.polygon);
    } else {
        frame_ring(scene, t, frame,
                   {{clip.x0, clip.y0}, {clip.x1, clip.y0}, {clip.x1, clip.y1}, {clip.x0, clip.y1}});
    }
}

// The x values where the polygon's edges cross the line at y, sorted.
void polygon_crossings(const std::vector<Point2>& polygon, double y, std::vector<double>& out) {
    out.clear();
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Point2& a = polygon[i];
        const Point2& b = polygon[(i + 1) % polygon.size()];
        if ((a.y <= y) == (b.y <= y)) continue;
        out.push_back(a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x));
    }
    std::sort(out.begin(), out.end());
}

// The crop of the picture an IMAGE shows, made once per entity and walk; none when nothing of the
// picture is left or the scene cannot hold the crop.
std::optional<SceneImageCrop> image_crop(DisplayScene& scene, Handle handle, std::uint32_t source,
                                         const ImageClip& clip, double width, double height) {
    SceneDataKindState& state = scene.data_kinds;
    if (handle != 0) {
        const auto known = state.crops.find(handle);
        if (known != state.crops.end()) return known->second;
    }
    const EmbeddedImage& picture = scene.images[source];
    const double sx = static_cast<double>(picture.width) / width;
    const double sy = static_cast<double>(picture.height) / height;
    // The pixels within the rectangle, in the picture's own pixels.
    const auto edge = [](double value, double limit) {
        return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, limit);
    };
    const double dw = static_cast<double>(picture.width);
    const double dh = static_cast<double>(picture.height);
    const auto c0 = static_cast<std::uint32_t>(std::floor(edge((clip.x0 + 0.5) * sx, dw)));
    const auto c1 = static_cast<std::uint32_t>(std::ceil(edge((clip.x1 + 0.5) * sx, dw)));
    const auto r0 = static_cast<std::uint32_t>(std::floor(edge((clip.y0 + 0.5) * sy, dh)));
    const auto r1 = static_cast<std::uint32_t>(std::ceil(edge((clip.y1 + 0.5) * sy, dh)));
    if (c1 <= c0 || r1 <= r0) return std::nullopt;
    // The mask costs each row a pass over the polygon's edges and each pixel a step: within the
    // walk's mask work, else the crop keeps the rectangle whole.
    const std::uint64_t mask_work = std::uint64_t{r1 - r0} * (clip.polygon.size() + std::uint64_t{c1 - c0});
    const bool masked = !clip.polygon.empty() && clip.polygon.size() <= IMAGE_CLIP_MASK_VERTICES &&
                        mask_work <= state.mask_work;
    if (masked) state.mask_work -= mask_work;
    SceneImageCrop crop{source, c0, r0, c1 - c0, r1 - r0};
    if (!masked && crop.columns == picture.width && crop.rows == picture.height) {
        if (handle != 0) state.crops.emplace(handle, crop);
        return crop;
    }
    // A copy of the kept pixels; those the polygon leaves out made transparent.
    EmbeddedImage part;
    part.width = crop.columns;
    part.height = crop.rows;
    part.stride = crop.columns * 4;
    const std::uint64_t bytes = std::uint64_t{part.stride} * part.height;
    if (bytes > image_budget_left(scene) || !scene_has_room(scene, bytes)) return std::nullopt;
    part.pixels.resize(static_cast<std::size_t>(bytes));
    std::vector<double> crossings;
    for (std::uint32_t r = 0; r < crop.rows; ++r) {
        const std::uint8_t* from =
            picture.pixels.data() + std::size_t{r0 + r} * picture.stride + std::size_t{c0} * 4;
        std::uint8_t* to = part.pixels.data() + std::size_t{r} * part.stride;
        std::copy(from, from + part.stride, to);
        if (!masked) continue;
        polygon_crossings(clip.polygon, (static_cast<double>(r0 + r) + 0.5) / sy - 0.5, crossings);
        std::size_t next = 0;
        for (std::uint32_t c = 0; c < crop.columns; ++c) {
            const double x = (static_cast<double>(c0 + c) + 0.5) / sx - 0.5;
            while (next < crossings.size() && crossings[next] <= x)
                ++next;
            const bool inside = next % 2 == 1;
            if (inside == clip.inverted)
                std::fill(to + std::size_t{c} * 4, to + std::size_t{c} * 4 + 4, std::uint8_t{0});
        }
    }
    const std::optional<std::uint32_t> index = keep_image(scene, std::move(part));
    if (!index) return std::nullopt;
    crop.image = *index;
    if (handle != 0) state.crops.emplace(handle, crop);
    return crop;
}

// What became of the picture of one IMAGE.
enum class PictureOutcome : std::uint8_t { Placed, Culled, Failed };

// The image definition an IMAGE names; none when the drawing lacks it.
const ImageDefinition* image_definition_of(const DisplayScene& scene, const RasterImage& image) {
    const DocObject* object = scene.document != nullptr && image.image_definition
                                  ? scene.document->objects.find(*image.image_definition)
                                  : nullptr;
    return object != nullptr ? std::get_if<ImageDefinition>(object) : nullptr;
}

PictureOutcome place_picture(DisplayScene& scene, const SceneTransform& t, const RasterImage& image,
                             const ImageDefinition* definition, const ImageFrame& frame,
                             const ImageClip& clip, double width, double height) {
    // 1. Nothing is read for a picture outside the clip box.
    const auto world = [&](double x, double y) {
        const Point2 p = frame.at(x, y);
        return Point2{t.map_x(p.x, p.y), t.map_y(p.x, p.y)};
    };
    SceneExtents box;
    for (const Point2& corner : {world(clip.x0, clip.y0), world(clip.x1, clip.y0), world(clip.x0, clip.y1),
                                 world(clip.x1, clip.y1)}) {
        box.grow(corner.x, corner.y);
    }
    const SceneClipBox& cull = scene.clip_box;
    if (cull.present && (box.min_x > cull.max_x || box.min_y > cull.max_y || box.max_x < cull.min_x ||
                         box.max_y < cull.min_y)) {
        return PictureOutcome::Culled;
    }
    // 2. A scene that records part of a walk leaves pictures to the walk.
    if (scene.base_layer_index != nullptr) {
        scene.data_kinds.walk_only = true;
        return PictureOutcome::Culled;
    }
    if (definition == nullptr) {
        const std::string name = "IMAGE " + handle_hex_text(image.common.handle);
        if (std::none_of(scene.data_kinds.pictures_not_shown.begin(),
                         scene.data_kinds.pictures_not_shown.end(),
                         [&](const auto& entry) { return entry.first == name; })) {
            scene.data_kinds.pictures_not_shown.emplace_back(name, "no image definition");
        }
        ++scene.images_not_shown;
        return PictureOutcome::Failed;
    }
    // 3. The picture the definition names, and the part of it the clip keeps.
    const ScenePictureFile& picture = picture_named(scene, definition->file_path);
    if (!picture.image) {
        if (scene.images_not_shown != std::numeric_limits<std::uint32_t>::max()) ++scene.images_not_shown;
        return PictureOutcome::Failed;
    }
    const std::optional<SceneImageCrop> crop =
        image_crop(scene, image.common.handle, *picture.image, clip, width, height);
    if (!crop) return PictureOutcome::Culled;
    // 4. The placement: the crop's corners, from its pixel edges.
    const EmbeddedImage& source = scene.images[*picture.image];
    const double sx = static_cast<double>(source.width) / width;
    const double sy = static_cast<double>(source.height) / height;
    const auto corner = [&](std::uint32_t column, std::uint32_t row) {
        return world(static_cast<double>(column) / sx - 0.5, static_cast<double>(row) / sy - 0.5);
    };
    const Point2 origin = corner(crop->column, crop->row);
    const Point2 u = corner(crop->column + crop->columns, crop->row);
    const Point2 v = corner(crop->column, crop->row + crop->rows);
    const double fourth_x = u.x + v.x - origin.x;
    const double fourth_y = u.y + v.y - origin.y;
    const double area = (v.y - origin.y) * (u.x - origin.x) - (v.x - origin.x) * (u.y - origin.y);
    if (!scene_point_in_range(origin.x, origin.y) || !scene_point_in_range(u.x, u.y) ||
        !scene_point_in_range(v.x, v.y) || !scene_point_in_range(fourth_x, fourth_y) ||
        !std::isfinite(area) || std::fabs(area) <= EMBEDDED_IMAGE_MIN_AREA ||
        scene.image_placements.size() >= EMBEDDED_IMAGE_MAX_PLACEMENTS ||
        !scene_has_room(scene, sizeof(SceneImagePlacement) + sizeof(std::uint32_t))) {
        if (scene.images_not_shown != std::numeric_limits<std::uint32_t>::max()) ++scene.images_not_shown;
        return PictureOutcome::Culled;
    }
    const EmbeddedImage& shown = scene.images[crop->image];
    for (const Point2& p : {origin, u, v, Point2{fourth_x, fourth_y}}) {
        scene.drawn.grow(p.x, p.y);
        scene.content.grow(p.x, p.y);
        scene.image_box.grow(p.x, p.y);
    }
    scene.image_placements.push_back(
        {origin.x, origin.y, u.x, u.y, v.x, v.y, shown.width, shown.height, shown.stride, scene.layer});
    scene.placement_images.push_back(crop->image);
    return PictureOutcome::Placed;
}

// A size in pixels that places a picture: finite, positive and not absurd.
bool usable_pixel_size(double value) {
    return std::isfinite(value) && value > 0.0 && value <= 1e9;
}

}  // namespace

std::variant<EmbeddedImage, std::string> read_picture_file(const std::filesystem::path& file,
                                                           std::uint64_t remaining_budget) {
    // 1. The file's bytes, by the rule of every outside file: a regular file of a local disk, read
    // within the input limit.
    std::variant<std::vector<std::uint8_t>, platform::OutsideFileError> read =
        platform::read_outside_file(file, EMBEDDED_IMAGE_INPUT_LIMIT);
    if (auto* failed = std::get_if<platform::OutsideFileError>(&read)) return std::move(failed->message);
    const std::vector<std::uint8_t>& bytes = std::get<std::vector<std::uint8_t>>(read);
    // 2. The format and the size from the header, before any pixel is decoded.
    if (!platform::image_format_of(bytes)) return std::string("not a picture format the viewer reads");
    const platform::ImageHeaderResult header = platform::read_image_header(bytes);
    if (const auto* failed = std::get_if<platform::ImageError>(&header)) return failed->message;
    const platform::ImageHeader& size_of = std::get<platform::ImageHeader>(header);
    if (size_of.width < 1 || size_of.width > EMBEDDED_IMAGE_SIDE_LIMIT || size_of.height < 1 ||
        size_of.height > EMBEDDED_IMAGE_SIDE_LIMIT) {
        return std::to_string(size_of.width) + " x " + std::to_string(size_of.height) +
               " pixels: the sides may be 1 to " + std::to_string(EMBEDDED_IMAGE_SIDE_LIMIT) + " pixels";
    }
    const std::uint64_t pixels = std::uint64_t{size_of.width} * size_of.height;
    if (pixels > EMBEDDED_IMAGE_PIXEL_LIMIT)
        return "more than " + std::to_string(EMBEDDED_IMAGE_PIXEL_LIMIT) + " pixels";
    if (pixels * 4 > remaining_budget) return std::string("the display's picture budget is spent");
    // 3. The pixels, blue, green, red, alpha.
    std::variant<RasterPicture, std::string> decoded = decode_raster_picture(bytes, platform::ImageLimits{});
    if (auto* failed = std::get_if<std::string>(&decoded)) return std::move(*failed);
    RasterPicture& picture = std::get<RasterPicture>(decoded);
    EmbeddedImage image;
    image.pixels = std::move(picture.pixels);
    image.width = picture.width;
    image.height = picture.height;
    image.stride = picture.stride;
    return image;
}

void emit_raster_image(DisplayScene& scene, const SceneTransform& t, const RasterImage& image) {
    // 1. The size in pixels: the entity's, else its definition's.
    const ImageDefinition* definition = image_definition_of(scene, image);
    double width = image.width;
    double height = image.height;
    if (!usable_pixel_size(width) || !usable_pixel_size(height)) {
        if (definition == nullptr) return;
        width = definition->width_pixels;
        height = definition->height_pixels;
        if (!usable_pixel_size(width) || !usable_pixel_size(height)) return;
    }
    const ImageFrame frame{image.insertion, image.u_vector, image.v_vector, height};
    const ImageClip clip = clip_of(image, width, height);
    // 2. The picture, when the entity shows it, its definition is loaded and its clip keeps some of it.
    PictureOutcome outcome = PictureOutcome::Culled;
    const bool loaded = definition == nullptr || definition->is_loaded;
    if ((image.display_flags & 1) != 0 && loaded && clip.x1 > clip.x0 && clip.y1 > clip.y0)
        outcome = place_picture(scene, t, image, definition, frame, clip, width, height);
    // 3. The frame: always for a picture that cannot be shown, else by the drawing's setting.
    if (outcome == PictureOutcome::Failed || image_frames_shown(scene))
        emit_image_frame(scene, t, frame, clip, width, height);
}

}  // namespace cad
