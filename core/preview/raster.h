#pragma once
// Picture files opened directly: the image-decoder route (bmp, gif, jpg, jpe, jpeg, jfif, png, tif,
// tiff) and the PSD route, the size limits of a picture and its conversion into the snapshot's
// pixel order. A picture's snapshot holds the pixels and extents (0, 0, width, height) and nothing
// else: no scene records, no search state.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/platform/image_decoder.h"
#include "core/preview/worker.h"

namespace cad {

inline constexpr std::uint32_t RASTER_SIDE_LIMIT = 32768;
inline constexpr std::uint64_t RASTER_PIXEL_LIMIT = 33554432;

inline constexpr const char* RASTER_DECODE_TEXT = "Unable to decode image: ";
inline constexpr const char* RASTER_BUFFER_TEXT = "Decoded image pixel buffer has an invalid length";

// "Image dimensions are unsupported or exceed the 32768 pixel side limit".
std::string raster_side_text();
// "Image contains too many pixels (maximum 33554432)".
std::string raster_pixel_count_text();

// The RGBA buffer length (width x height x 4) and row length (width x 4) of an allowed size.
struct RasterSize {
    std::size_t buffer_length = 0;
    std::size_t row_length = 0;
};
using RasterLimitsResult = std::variant<RasterSize, std::string>;

// Each side 1 to 32768, at most 33554432 pixels.
RasterLimitsResult check_raster_limits(std::uint32_t width, std::uint32_t height);

// The snapshot's picture: blue, green, red, alpha per pixel.
struct RasterPicture {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t stride = 0;
};

// Checks the size and the buffer length and swaps red and blue in place.
std::variant<RasterPicture, std::string> convert_decoded_raster(std::uint32_t width, std::uint32_t height,
                                                                std::vector<std::uint8_t> rgba);

// The image-decoder route over a file's bytes: the format and size from the header (a side beyond
// the decoder's limit is the decoder's failure, too many pixels the size text, both before anything
// is decoded), the decode within the limits, the decoded size checked again, then the conversion.
std::variant<RasterPicture, std::string> decode_raster_picture(std::span<const std::uint8_t> bytes,
                                                               const platform::ImageLimits& limits);

// The snapshot of a picture: its pixels, extents (0, 0, width, height), nothing else.
PreviewSnapshot raster_snapshot(RasterPicture picture);

// The two routes of `build_preview`; each reports (4, -1) first and (5, 1000) on success, and
// writes no timing line.
PreviewBuildResult build_raster_preview(const std::string& path, PreviewProgressCallback progress);
PreviewBuildResult build_psd_preview(const std::string& path, PreviewProgressCallback progress);

}  // namespace cad
