#pragma once
// The image decoder: BMP, GIF (first frame), JPEG, PNG and TIFF (first page) from bytes in memory
// to 8-bit red, green, blue, alpha pixels, under limits on the sides and on decoding memory. The
// format comes from the leading bytes alone. The size is read from the header and checked before
// any pixel buffer is allocated.
//
// Natively the decoding is stb_image's (BMP, GIF, JPEG, PNG, every allocation counted against the
// memory limit) and libtiff's (TIFF); on Windows it is the Windows Imaging Component's. The error
// texts are those of the platform's decoders; the format set is the same on both.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace cad::platform {

enum class ImageFormat : std::uint8_t { Bmp, Gif, Jpeg, Png, Tiff };

// The format is recognised from at most this many leading bytes.
inline constexpr std::size_t IMAGE_SIGNATURE_BYTES = 16;

inline constexpr std::uint32_t IMAGE_SIDE_LIMIT = 32768;
inline constexpr std::uint64_t IMAGE_MEMORY_LIMIT = 268435456;  // 256 MiB

struct ImageLimits {
    std::uint32_t max_width = IMAGE_SIDE_LIMIT;
    std::uint32_t max_height = IMAGE_SIDE_LIMIT;
    // Bytes the decoded picture (width x height x 4) and the decoder's own buffers may take.
    std::uint64_t max_alloc = IMAGE_MEMORY_LIMIT;
};

struct ImageHeader {
    ImageFormat format = ImageFormat::Png;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// A decoded picture: 4 bytes per pixel (red, green, blue, alpha), rows top to bottom, no padding.
// Gray is copied into red, green and blue, a missing alpha is 255, wider samples keep their high
// 8 bits.
struct DecodedImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

struct ImageError {
    std::string message;
};

using ImageHeaderResult = std::variant<ImageHeader, ImageError>;
using ImageDecodeResult = std::variant<DecodedImage, ImageError>;

inline constexpr const char* IMAGE_FORMAT_UNKNOWN_TEXT = "The image format could not be determined";
inline constexpr const char* IMAGE_MEMORY_LIMIT_TEXT = "Memory limit exceeded";

// The format of the leading bytes (at most the first 16 are looked at), or none.
std::optional<ImageFormat> image_format_of(std::span<const std::uint8_t> bytes);

// The format and size from the header, without decoding the pixels (read by our own code for every
// format, alike on all platforms, and without allocating).
ImageHeaderResult read_image_header(std::span<const std::uint8_t> bytes);

// The header's size against the limits: a side of 0 or above its limit, or a decoded picture
// larger than the memory limit, gives the decoder's limit error.
std::optional<ImageError> check_image_limits(const ImageHeader& header, const ImageLimits& limits);

// The whole decode: format, header, limits, pixels.
ImageDecodeResult decode_image(std::span<const std::uint8_t> bytes, const ImageLimits& limits);

// A headerless device-independent bitmap (a BITMAPINFOHEADER or BITMAPCOREHEADER, the colour
// table and the pixels) as a BMP file: the 14-byte file header put in front.
std::variant<std::vector<std::uint8_t>, ImageError> bmp_file_of_dib(std::span<const std::uint8_t> dib);

// Decodes a headerless device-independent bitmap through `bmp_file_of_dib`.
ImageDecodeResult decode_dib(std::span<const std::uint8_t> dib, const ImageLimits& limits);

namespace detail {
// The platform's decoder (image_decoder_posix.cpp, image_decoder_win.cpp), called only with bytes
// whose header was read and checked against the limits.
ImageDecodeResult decode_with_decoder(const ImageHeader& header, std::span<const std::uint8_t> bytes,
                                      const ImageLimits& limits);
}  // namespace detail

}  // namespace cad::platform
