#pragma once
// Test-only writers of small pictures, byte by byte: PNG (deflated through zlib), 24-bit BMP,
// uncompressed TIFF and PSD (raw, PackBits, ZIP and ZIP with prediction).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace cad::test {

using Bytes = std::vector<std::uint8_t>;

// The bytes as a string (for files written by the tests' helpers).
std::string string_of(const Bytes& bytes);

// zlib stream (header, deflate data, Adler-32) of the bytes.
Bytes zlib_compress(std::span<const std::uint8_t> bytes);

// PNG colour types.
enum class PngColor : std::uint8_t { Gray = 0, Rgb = 2, GrayAlpha = 4, Rgba = 6 };

// A PNG of one IDAT chunk; `samples` are the rows top to bottom without filter bytes, each sample
// of a 16-bit picture big-endian. Every row gets filter type 0.
Bytes png_file(std::uint32_t width, std::uint32_t height, PngColor color, std::uint8_t bit_depth,
               std::span<const std::uint8_t> samples);
// A PNG of the given IDAT data (a header claiming any size over a few bytes).
Bytes png_with_idat(std::uint32_t width, std::uint32_t height, PngColor color, std::uint8_t bit_depth,
                    const Bytes& idat);
// A PNG whose every sample is `value` (8-bit), made without holding the rows twice.
Bytes png_filled(std::uint32_t width, std::uint32_t height, PngColor color, std::uint8_t value);
// The signature and the IHDR chunk alone (33 bytes).
inline constexpr std::size_t PNG_HEADER_BYTES = 33;

// A 24-bit BMP (BITMAPINFOHEADER, bottom-up rows padded to 4 bytes) of red, green, blue triples given
// top to bottom.
Bytes bmp_file(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgb);
inline constexpr std::size_t BMP_FILE_HEADER_BYTES = 14;

// An uncompressed little-endian TIFF of one strip; `samples` top to bottom, 16-bit samples
// little-endian. Photometric 1 (black is zero) for 1 or 2 samples per pixel, else 2 (RGB).
Bytes tiff_file(std::uint32_t width, std::uint32_t height, std::uint16_t samples_per_pixel,
                std::uint16_t bits_per_sample, std::span<const std::uint8_t> samples);

// The fields of a PSD file: the header, the three sections and the image data after the
// compression field.
struct PsdSpec {
    std::string signature = "8BPS";
    std::uint16_t version = 1;
    Bytes reserved = Bytes(6, 0);
    std::uint16_t channels = 3;
    std::uint32_t height = 1;
    std::uint32_t width = 1;
    std::uint16_t depth = 8;
    std::uint16_t mode = 3;
    Bytes color_mode_data;
    Bytes image_resources;
    Bytes layer_info;
    std::uint16_t compression = 0;
    Bytes image_data;
};
Bytes psd_file(const PsdSpec& spec);

// Image data of the compressions: `planes` are the channels, each height rows of `row_bytes`.
Bytes psd_raw_data(const std::vector<Bytes>& planes);
// PackBits: the u16 row counts, channel after channel, then the rows as given (already packed).
Bytes psd_packbits_data(const std::vector<Bytes>& packed_rows);
// One row packed as literal runs of at most 128 bytes.
Bytes packbits_literal(std::span<const std::uint8_t> row);
// ZIP: the planes deflated; with prediction each row stored as differences first.
Bytes psd_zip_data(const std::vector<Bytes>& planes, std::size_t row_bytes, bool predicted);

}  // namespace cad::test
