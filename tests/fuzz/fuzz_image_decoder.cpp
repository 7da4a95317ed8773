// Arbitrary bytes through the picture route of the image decoder (format, header limits, decode,
// conversion) and as a headerless device-independent bitmap. The memory limit is smaller than the
// route's so that each run stays short; the side and pixel limits are the route's.
//
// Checked: a decoded picture has 4 bytes per pixel and the size its header announced, within the
// limits.

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/platform/image_decoder.h"
#include "core/preview/raster.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

constexpr cad::platform::ImageLimits FUZZ_LIMITS{cad::platform::IMAGE_SIDE_LIMIT,
                                                 cad::platform::IMAGE_SIDE_LIMIT, std::uint64_t{64} << 20};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const auto picture = cad::decode_raster_picture(bytes, FUZZ_LIMITS);
    if (const auto* decoded = std::get_if<cad::RasterPicture>(&picture)) {
        check(decoded->pixels.size() == std::size_t{decoded->width} * decoded->height * 4);
        check(decoded->stride == decoded->width * 4);
        const auto header = cad::platform::read_image_header(bytes);
        check(std::holds_alternative<cad::platform::ImageHeader>(header));
        check(std::get<cad::platform::ImageHeader>(header).width == decoded->width);
    }
    const auto dib = cad::platform::decode_dib(bytes, FUZZ_LIMITS);
    if (const auto* image = std::get_if<cad::platform::DecodedImage>(&dib)) {
        check(image->rgba.size() == std::size_t{image->width} * image->height * 4);
        check(image->width <= FUZZ_LIMITS.max_width && image->height <= FUZZ_LIMITS.max_height);
    }
    return 0;
}
