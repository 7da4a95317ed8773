/*
 * Turns the cached picture of an OLE frame into pixels and a placement in the display scene.
 * `emit_ole_frame` maps the frame's corners and hands them to `build_embedded_images`, which
 * checks the shape, grows the extents, drops what the clip box excludes and only then looks for
 * the image. The scene carries the shared state: `image_cache` maps a handle to an image index or
 * an error text, and `image_bytes` is the running total that shrinks the budget of later decodes.
 * A failure comes back as text, is counted and printed, and ends only its own placement.
 */
#include "core/preview/embedded_scene.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "core/embedded/ole2frame.h"
#include "core/model/handle_text.h"
#include "core/platform/image_decoder.h"

namespace cad {

namespace {

// The count stops at the largest 32-bit value, since one more increment would wrap it to 0 and
// report no errors.
void count_image_error(DisplayScene& scene) {
    if (scene.images_not_shown != std::numeric_limits<std::uint32_t>::max()) ++scene.images_not_shown;
}

bool finite_pair(double x, double y) {
    return std::isfinite(x) && std::isfinite(y);
}

// The decoded size against the side, pixel and budget limits, before any pixel is decoded.
std::optional<std::string> check_embedded_size(std::uint32_t width, std::uint32_t height,
                                               std::uint64_t remaining_budget) {
    if (width < 1 || width > EMBEDDED_IMAGE_SIDE_LIMIT || height < 1 || height > EMBEDDED_IMAGE_SIDE_LIMIT)
        return "Image dimensions must be 1..=" + std::to_string(EMBEDDED_IMAGE_SIDE_LIMIT) + " pixels";
    const std::uint64_t pixels = std::uint64_t{width} * height;
    // Two allowed sides can still give too many pixels: 32768 by 1024 is exactly 33554432 and
    // passes, 32768 by 1025 is refused.
    if (pixels > EMBEDDED_IMAGE_PIXEL_LIMIT)
        return "Image exceeds the " + std::to_string(EMBEDDED_IMAGE_PIXEL_LIMIT) + " pixel limit";
    // Four bytes are kept per pixel, so 1000 by 500 pixels need 2000000 bytes. An image at the
    // pixel limit needs 134217728 bytes, which is the whole document budget.
    if (pixels * 4 > remaining_budget) {
        return "Embedded images exceed the " + std::to_string(EMBEDDED_IMAGE_DOCUMENT_BUDGET) +
               " byte document budget: need " + std::to_string(pixels * 4) + ", remaining " +
               std::to_string(remaining_budget);
    }
    return std::nullopt;
}

// The frame's image in the scene's images, decoded now; or the error text.
std::variant<std::uint32_t, std::string> decode_frame_image(DisplayScene& scene,
                                                            const Ole2FrameEntity& frame) {
    const auto presentation = read_ole2frame_presentation(*frame.ole_data);
    if (!presentation) return std::string(NO_OLE_PRESENTATION_TEXT);
    // Compared before subtracting because both values are unsigned: a total past the budget would
    // wrap to a huge remainder instead of giving 0.
    const std::uint64_t remaining = scene.image_bytes >= EMBEDDED_IMAGE_DOCUMENT_BUDGET
                                        ? 0
                                        : EMBEDDED_IMAGE_DOCUMENT_BUDGET - scene.image_bytes;
    auto decoded = decode_ole_presentation(*presentation, remaining);
    if (auto* error = std::get_if<std::string>(&decoded)) return std::move(*error);
    EmbeddedImage& image = std::get<EmbeddedImage>(decoded);
    if (scene.images.size() >= std::numeric_limits<std::uint32_t>::max())
        return std::string("Too many embedded image assets");
    const std::uint64_t length = image.pixels.size();
    if (scene.image_bytes > std::numeric_limits<std::uint64_t>::max() - length)
        return std::string("Embedded image byte count overflow");
    // Only a stored image is charged; the refusals above return with the total unchanged. The
    // length was taken before the move below empties `image`.
    scene.image_bytes += length;
    scene.images.push_back(std::move(image));
    return static_cast<std::uint32_t>(scene.images.size() - 1);
}

}  // namespace

// Three corners are enough because the fourth follows from them. With a transform that changes
// nothing, a frame from (0, 10) to (20, 0) gives the origin (0, 10), the u-corner (20, 10) and the
// v-corner (0, 0).
void emit_ole_frame(DisplayScene& scene, const SceneTransform& transform, const Ole2FrameEntity& frame) {
    const Point3& first = frame.upper_left;
    const Point3& second = frame.lower_right;
    const ImageCorners corners{transform.map_x(first.x, first.y),  transform.map_y(first.x, first.y),
                               transform.map_x(second.x, first.y), transform.map_y(second.x, first.y),
                               transform.map_x(first.x, second.y), transform.map_y(first.x, second.y)};
    build_embedded_images(scene, frame, corners, scene.layer);
}

void build_embedded_images(DisplayScene& scene, const Ole2FrameEntity& frame, const ImageCorners& c,
                           std::uint32_t layer_row) {
    // 1. Finite corners, a parallelogram with an area, and room for one more placement.
    const double fourth_x = c.u_x + c.v_x - c.origin_x;
    const double fourth_y = c.u_y + c.v_y - c.origin_y;
    // The cross product of the two edges, signed by their orientation. For the origin (0, 10), u
    // (20, 10) and v (0, 0) it is -10 * 20 - 0 * 0 = -200, so the test below takes the absolute
    // value.
    const double area =
        (c.v_y - c.origin_y) * (c.u_x - c.origin_x) - (c.v_x - c.origin_x) * (c.u_y - c.origin_y);
    // The fourth corner and the area are tested on their own because finite corners can still
    // overflow when combined. A NaN area would also slip past the minimum-area comparison, which
    // is false for NaN.
    if (!finite_pair(c.origin_x, c.origin_y) || !finite_pair(c.u_x, c.u_y) || !finite_pair(c.v_x, c.v_y) ||
        !finite_pair(fourth_x, fourth_y) || !std::isfinite(area) ||
        std::fabs(area) <= EMBEDDED_IMAGE_MIN_AREA ||
        scene.image_placements.size() >= EMBEDDED_IMAGE_MAX_PLACEMENTS) {
        count_image_error(scene);
        return;
    }
    // 2. The drawn extents, whether or not the picture shows.
    const double xs[4] = {c.origin_x, c.u_x, c.v_x, fourth_x};
    const double ys[4] = {c.origin_y, c.u_y, c.v_y, fourth_y};
    SceneExtents box;
    for (int i = 0; i < 4; ++i) {
        scene.drawn.grow(xs[i], ys[i]);
        scene.content.grow(xs[i], ys[i]);
        box.grow(xs[i], ys[i]);
    }
    // 3. Outside the clip box: dropped without an error.
    const SceneClipBox& clip = scene.clip_box;
    // The comparisons are strict, so a picture that only touches the edge of the clip box is kept.
    // Returning here also spares the decode and its share of the budget.
    if (clip.present && (box.min_x > clip.max_x || box.min_y > clip.max_y || box.max_x < clip.min_x ||
                         box.max_y < clip.min_y)) {
        return;
    }
    // 4-5. The frame's image, decoded once per handle.
    const Handle handle = frame.common.handle;
    std::variant<std::uint32_t, std::string> outcome;
    // Handle 0 identifies no frame, so it is neither looked up nor stored; otherwise all such
    // frames would share the first one's picture.
    const auto cached = handle != 0 ? scene.image_cache.find(handle) : scene.image_cache.end();
    if (cached != scene.image_cache.end()) {
        outcome = cached->second;
    } else {
        outcome = decode_frame_image(scene, frame);
        if (auto* error = std::get_if<std::string>(&outcome))
            *error = "OLE2FRAME 0x" + handle_hex_text(handle) + ": " + *error;
        // Errors are cached with their prefix too, so a bad frame drawn ten times is decoded once
        // but still counted and printed ten times.
        if (handle != 0) scene.image_cache.emplace(handle, outcome);
    }
    // 6. An error: counted and reported.
    if (const auto* error = std::get_if<std::string>(&outcome)) {
        count_image_error(scene);
        const std::string line = "Embedded image " + handle_hex_text(handle) + ": " + *error + "\n";
        std::fputs(line.c_str(), stderr);
        return;
    }
    // 7. The placement.
    const std::uint32_t index = std::get<std::uint32_t>(outcome);
    const EmbeddedImage& image = scene.images[index];
    // Unlike the drawn extents above, this box grows only for pictures that are really placed.
    for (int i = 0; i < 4; ++i)
        scene.image_box.grow(xs[i], ys[i]);
    // `image_placements` and `placement_images` run in parallel: entry n of the second names the
    // image of placement n, so both must be appended together.
    scene.image_placements.push_back({c.origin_x, c.origin_y, c.u_x, c.u_y, c.v_x, c.v_y, image.width,
                                      image.height, image.stride, layer_row});
    scene.placement_images.push_back(index);
}

std::variant<EmbeddedImage, std::string> decode_ole_presentation(const OlePresentation& presentation,
                                                                 std::uint64_t remaining_budget) {
    // 1. Metafiles are not drawn.
    if (presentation.kind == OlePresentationKind::Emf)
        return std::string("EMF OLE presentations are not supported by this bitmap renderer");
    if (presentation.kind == OlePresentationKind::Wmf)
        return std::string("WMF OLE presentations are not supported by this bitmap renderer");
    // 2. The input limit.
    if (presentation.bytes.size() > EMBEDDED_IMAGE_INPUT_LIMIT)
        return "OLE presentation exceeds the " + std::to_string(EMBEDDED_IMAGE_INPUT_LIMIT) +
               " byte input limit";
    // 3. A picture file as it is; a bitmap behind the file header it lacks.
    std::vector<std::uint8_t> dib_file;
    // `file` is only a view, either of the presentation's bytes or of `dib_file`. That vector is
    // declared outside the branch so that it outlives the decoding below.
    std::span<const std::uint8_t> file(presentation.bytes);
    if (presentation.kind == OlePresentationKind::Dib) {
        auto made = platform::bmp_file_of_dib(presentation.bytes);
        if (const auto* error = std::get_if<platform::ImageError>(&made))
            return "Cannot decode embedded DIB: " + error->message;
        dib_file = std::move(std::get<std::vector<std::uint8_t>>(made));
        file = dib_file;
    } else if (!platform::image_format_of(file)) {
        return std::string("Cannot identify embedded image: ") + platform::IMAGE_FORMAT_UNKNOWN_TEXT;
    }
    const auto header = platform::read_image_header(file);
    if (const auto* error = std::get_if<platform::ImageError>(&header)) {
        return (presentation.kind == OlePresentationKind::Dib ? "Cannot decode embedded DIB: "
                                                              : "Cannot identify embedded image: ") +
               error->message;
    }
    // 4. The size from the header alone.
    const platform::ImageHeader& size = std::get<platform::ImageHeader>(header);
    // Refusing here keeps a small file that declares a huge picture from having its pixels decoded
    // at all.
    if (auto refused = check_embedded_size(size.width, size.height, remaining_budget))
        return std::move(*refused);
    // 5. The pixels.
    auto decoded = platform::decode_image(file, platform::ImageLimits{});
    if (const auto* error = std::get_if<platform::ImageError>(&decoded))
        return "Cannot decode embedded image: " + error->message;
    platform::DecodedImage& pixels = std::get<platform::DecodedImage>(decoded);
    // The limits were checked against the header's size, so a decode of another size would bypass
    // them and is refused.
    if (pixels.width != size.width || pixels.height != size.height)
        return std::string("Decoded image dimensions differ from its header");
    // The channel swap and the stride rely on exactly four bytes per pixel with no padding between
    // rows.
    if (pixels.rgba.size() != std::uint64_t{pixels.width} * pixels.height * 4)
        return std::string("Decoded image pixel buffer has an invalid length");
    // 6. Blue, green, red, alpha.
    for (std::size_t i = 0; i + 3 < pixels.rgba.size(); i += 4)
        std::swap(pixels.rgba[i], pixels.rgba[i + 2]);
    EmbeddedImage image;
    image.pixels = std::move(pixels.rgba);
    image.width = pixels.width;
    image.height = pixels.height;
    // Rows are packed, so 100 pixels take 400 bytes. The side limit keeps this at 131072 or less,
    // well inside 32 bits.
    image.stride = pixels.width * 4;
    return image;
}

}  // namespace cad
