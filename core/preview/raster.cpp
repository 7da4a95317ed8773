/*
 * Turns a picture file into a preview snapshot, either through the platform's image decoder or
 * through the PSD reader. Both routes map the file, decode it to red, green, blue, alpha pixels,
 * pass these through convert_decoded_raster for the size checks and the channel swap, and wrap the
 * result with raster_snapshot. A failure at any step travels back as a string in the result
 * variant, so the final progress report is reached only on success. The mapping is held in a local
 * of the build function, because the decoders read straight from its bytes.
 */
#include "core/preview/raster.h"

#include <filesystem>
#include <utility>

#include "core/platform/image_decoder.h"
#include "core/platform/mapped_file.h"
#include "core/preview/psd_reader.h"

namespace cad {

namespace {

// The system's text of a failed open or read, without a reader prefix.
std::string system_error_text(int os_code, const std::string& message) {
    return message + " (os error " + std::to_string(os_code) + ")";
}

// The file's bytes, or the system's text.
std::variant<platform::MappedFile, std::string> open_picture(const std::string& path) {
    platform::MappedFileResult mapped = platform::MappedFile::open(platform::path_from_utf8(path));
    // The visit by pointer leaves the mapping untouched on success, so it can be moved out below;
    // the error text carries the system's number, as in "message (os error 2)".
    if (const auto* error = std::get_if<platform::MappedFileError>(&mapped)) {
        return system_error_text(error->os_code, error->message);
    }
    return std::move(std::get<platform::MappedFile>(mapped));
}

// The common end of both routes: the snapshot of the converted picture and the last report.
PreviewBuildResult finish_picture(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba,
                                  PreviewProgressCallback progress) {
    std::variant<RasterPicture, std::string> converted =
        convert_decoded_raster(width, height, std::move(rgba));
    // Leaving here on a refused size or buffer keeps the done stage from being reported for a
    // picture that was not built.
    if (auto* error = std::get_if<std::string>(&converted)) return std::move(*error);
    PreviewSnapshot snapshot = raster_snapshot(std::move(std::get<RasterPicture>(converted)));
    report_progress(progress, PREVIEW_STAGE_DONE, 1000);
    return snapshot;
}

}  // namespace

std::string raster_side_text() {
    // The number comes from the constant, so the text follows a change of the limit.
    return "Image dimensions are unsupported or exceed the " + std::to_string(RASTER_SIDE_LIMIT) +
           " pixel side limit";
}

std::string raster_pixel_count_text() {
    return "Image contains too many pixels (maximum " + std::to_string(RASTER_PIXEL_LIMIT) + ")";
}

RasterLimitsResult check_raster_limits(std::uint32_t width, std::uint32_t height) {
    // Zero sides are refused here, so the lengths computed below are never zero.
    if (width == 0 || height == 0 || width > RASTER_SIDE_LIMIT || height > RASTER_SIDE_LIMIT) {
        return raster_side_text();
    }
    // The product is taken in 64 bits and compared before it is multiplied by 4. A 32768 x 1024
    // picture has exactly 33554432 pixels and passes with a buffer of 134217728 bytes; 32768 x
    // 1025 passes the side check but fails this one.
    const std::uint64_t pixels = std::uint64_t{width} * height;
    if (pixels > RASTER_PIXEL_LIMIT) return raster_pixel_count_text();
    return RasterSize{static_cast<std::size_t>(pixels * 4), std::size_t{width} * 4};
}

// Takes the buffer by value and hands the same storage on in the picture, so a caller that moves
// its pixels in pays for no second copy.
std::variant<RasterPicture, std::string> convert_decoded_raster(std::uint32_t width, std::uint32_t height,
                                                                std::vector<std::uint8_t> rgba) {
    const RasterLimitsResult limits = check_raster_limits(width, height);
    if (const auto* error = std::get_if<std::string>(&limits)) return *error;
    const RasterSize& size = std::get<RasterSize>(limits);
    // The exact length is what makes the loop below valid: the size is then a multiple of 4, and i
    // + 2 stays inside the last pixel.
    if (rgba.size() != size.buffer_length) return std::string(RASTER_BUFFER_TEXT);
    // Green and alpha keep their places; the bytes 10, 20, 30, 255 become 30, 20, 10, 255.
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        std::swap(rgba[i], rgba[i + 2]);
    RasterPicture picture;
    picture.pixels = std::move(rgba);
    picture.width = width;
    picture.height = height;
    // The cast loses nothing, since the widest allowed row is 32768 x 4 = 131072 bytes.
    picture.stride = static_cast<std::uint32_t>(size.row_length);
    return picture;
}

PreviewSnapshot raster_snapshot(RasterPicture picture) {
    PreviewSnapshot snapshot;
    snapshot.raster_pixels = std::move(picture.pixels);
    snapshot.raster_width = picture.width;
    snapshot.raster_height = picture.height;
    snapshot.raster_stride = picture.stride;
    snapshot.min_x = 0.0;
    snapshot.min_y = 0.0;
    snapshot.max_x = static_cast<double>(picture.width);
    snapshot.max_y = static_cast<double>(picture.height);
    return snapshot;
}

std::variant<RasterPicture, std::string> decode_raster_picture(std::span<const std::uint8_t> bytes,
                                                               const platform::ImageLimits& limits) {
    // 2. The format from the leading bytes and the size from the header, before anything is
    // decoded.
    platform::ImageHeaderResult header = platform::read_image_header(bytes);
    if (auto* error = std::get_if<platform::ImageError>(&header)) return RASTER_DECODE_TEXT + error->message;
    const platform::ImageHeader& announced = std::get<platform::ImageHeader>(header);
    // The decoder's own check words the failure. If it reports none, control goes on to the pixel
    // count.
    if (announced.width > limits.max_width || announced.height > limits.max_height) {
        if (std::optional<platform::ImageError> error = platform::check_image_limits(announced, limits)) {
            return RASTER_DECODE_TEXT + error->message;
        }
    }
    // Refusing the announced size here avoids decoding a small file that unfolds into a huge
    // picture. The widening to 64 bits keeps the product from wrapping for sides that this
    // function has not compared with RASTER_SIDE_LIMIT.
    if (std::uint64_t{announced.width} * announced.height > RASTER_PIXEL_LIMIT)
        return raster_pixel_count_text();
    // 3. Decode within the limits; 4.-5. the decoded size and 8-bit red, green, blue, alpha.
    platform::ImageDecodeResult decoded = platform::decode_image(bytes, limits);
    if (auto* error = std::get_if<platform::ImageError>(&decoded)) return RASTER_DECODE_TEXT + error->message;
    // The size used from here on is the decoded one, not the announced one, so the conversion
    // checks the limits again on what the buffer really holds.
    platform::DecodedImage& image = std::get<platform::DecodedImage>(decoded);
    // 6. Blue, green, red, alpha.
    return convert_decoded_raster(image.width, image.height, std::move(image.rgba));
}

PreviewBuildResult build_raster_preview(const std::string& path, PreviewProgressCallback progress) {
    report_progress(progress, PREVIEW_STAGE_SCENE, -1);
    // 1.-2. The file's bytes.
    std::variant<platform::MappedFile, std::string> opened = open_picture(path);
    if (auto* error = std::get_if<std::string>(&opened)) return std::move(*error);
    const platform::MappedFile& file = std::get<platform::MappedFile>(opened);

    // Default limits are passed; the picture returned owns its pixels and no longer depends on the
    // mapping.
    std::variant<RasterPicture, std::string> picture =
        decode_raster_picture(file.bytes(), platform::ImageLimits{});
    if (auto* error = std::get_if<std::string>(&picture)) return std::move(*error);
    PreviewSnapshot snapshot = raster_snapshot(std::move(std::get<RasterPicture>(picture)));
    report_progress(progress, PREVIEW_STAGE_DONE, 1000);
    return snapshot;
}

PreviewBuildResult build_psd_preview(const std::string& path, PreviewProgressCallback progress) {
    report_progress(progress, PREVIEW_STAGE_SCENE, -1);
    // 1. The size from the file system, before any byte is read.
    std::error_code size_error;
    // The overload with an error code does not throw. On failure it returns the largest uintmax_t,
    // so the error must be looked at before the size, or a missing file would be reported as too
    // large.
    const std::uintmax_t size = std::filesystem::file_size(platform::path_from_utf8(path), size_error);
    if (size_error) {
        // The system's own text of the failure, as the open reports it.
        std::variant<platform::MappedFile, std::string> opened = open_picture(path);
        // When the open succeeds although the size query failed, the query's own error is returned
        // instead.
        if (auto* error = std::get_if<std::string>(&opened)) return std::move(*error);
        return system_error_text(size_error.value(), size_error.message());
    }
    // A file of exactly 536870912 bytes is still accepted.
    if (size > PSD_FILE_LIMIT) return std::string(PSD_FILE_LIMIT_TEXT);
    // 2. The whole file, mapped.
    std::variant<platform::MappedFile, std::string> opened = open_picture(path);
    if (auto* error = std::get_if<std::string>(&opened)) return std::move(*error);
    const platform::MappedFile& file = std::get<platform::MappedFile>(opened);
    // The file may have grown since its size was taken.
    if (file.size() > PSD_FILE_LIMIT) return std::string(PSD_FILE_LIMIT_TEXT);
    // 3.-12. The document; 13. the snapshot.
    PsdResult<PsdPicture> read = read_psd(file.bytes());
    if (auto* error = std::get_if<std::string>(&read)) return std::move(*error);
    PsdPicture& picture = std::get<PsdPicture>(read);
    // The side and pixel limits of a raster picture are applied to the PSD's size here, inside the
    // shared conversion.
    return finish_picture(picture.width, picture.height, std::move(picture.rgba), progress);
}

}  // namespace cad
