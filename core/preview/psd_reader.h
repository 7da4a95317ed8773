#pragma once
// The reader of Photoshop documents opened as pictures: the version 1 file header, the three
// skipped sections and the composite image (raw, PackBits, ZIP, ZIP with prediction) of a grayscale
// or RGB document of 8 or 16 bits per sample, to 8-bit red, green, blue, alpha pixels.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace cad {

inline constexpr std::uint64_t PSD_FILE_LIMIT = 536870912;     // 512 MiB
inline constexpr std::uint64_t PSD_DECODED_LIMIT = 536870912;  // all channel planes together

inline constexpr const char* PSD_TRUNCATED_TEXT = "PSD file is truncated";
inline constexpr const char* PSD_SECTION_OVERFLOW_TEXT = "PSD section length overflow";
inline constexpr const char* PSD_FILE_LIMIT_TEXT = "PSD file exceeds the 512 MiB safety limit";
inline constexpr const char* PSD_SIGNATURE_TEXT = "Invalid PSD signature";
inline constexpr const char* PSD_VERSION_TEXT = "Only standard PSD version 1 is supported";
inline constexpr const char* PSD_HEADER_TEXT = "Invalid PSD header";
inline constexpr const char* PSD_CHANNELS_TEXT = "PSD channel count is unsupported";
inline constexpr const char* PSD_DEPTH_TEXT = "Only 8-bit and 16-bit PSD previews are supported";
inline constexpr const char* PSD_MODE_TEXT = "Only RGB and grayscale PSD composite previews are supported";
inline constexpr const char* PSD_MISSING_CHANNELS_TEXT = "PSD is missing required color channels";
inline constexpr const char* PSD_PLANE_OVERFLOW_TEXT = "PSD plane length overflow";
inline constexpr const char* PSD_IMAGE_OVERFLOW_TEXT = "PSD image length overflow";
inline constexpr const char* PSD_DECODED_LIMIT_TEXT = "PSD decoded data exceeds the safety limit";
inline constexpr const char* PSD_COMPRESSION_TEXT = "PSD compression method is unsupported";
inline constexpr const char* PSD_ZIP_PREDICTED_16_TEXT =
    "ZIP-predicted 16-bit PSD previews are not supported";
inline constexpr const char* PSD_DECOMPRESS_TEXT = "Unable to decompress PSD image data: ";
inline constexpr const char* PSD_ZIP_LENGTH_TEXT = "PSD ZIP data has an invalid decoded length";
inline constexpr const char* PSD_ROW_LENGTH_TEXT = "PSD row has an invalid length";
inline constexpr const char* PSD_RLE_LITERAL_TEXT = "PSD RLE literal run is invalid";
inline constexpr const char* PSD_RLE_REPEAT_TRUNCATED_TEXT = "PSD RLE repeat run is truncated";
inline constexpr const char* PSD_RLE_REPEAT_TEXT = "PSD RLE repeat run is invalid";
inline constexpr const char* PSD_RLE_ROW_TEXT = "PSD RLE row has an invalid decoded length";

// A value or the error text.
template <typename T>
using PsdResult = std::variant<T, std::string>;

// The whole file and a read position; numbers are big-endian.
struct PsdCursor {
    std::span<const std::uint8_t> data;
    std::size_t position = 0;
};

// The next `n` bytes: position + n overflowing gives the section-overflow text, beyond the data
// the truncation text; otherwise the position advances.
PsdResult<std::span<const std::uint8_t>> psd_take_bytes(PsdCursor& cursor, std::uint64_t n);
PsdResult<std::uint16_t> psd_read_be_u16(PsdCursor& cursor);
PsdResult<std::uint32_t> psd_read_be_u32(PsdCursor& cursor);

// Copies row `row_index` of one channel into `plane` (width bytes per row): the row holds exactly
// width samples of depth / 8 bytes; a sample keeps its first (high) byte.
std::optional<std::string> psd_read_row(std::span<const std::uint8_t> row, std::uint16_t depth,
                                        std::uint32_t width, std::uint32_t row_index,
                                        std::span<std::uint8_t> plane);

// PackBits: unpacks one compressed row into exactly `expected` bytes.
PsdResult<std::vector<std::uint8_t>> psd_unpack_bits(std::span<const std::uint8_t> input,
                                                     std::size_t expected);
// The same into a buffer the caller reuses (resized to `expected`).
std::optional<std::string> psd_unpack_bits_into(std::span<const std::uint8_t> input, std::size_t expected,
                                                std::vector<std::uint8_t>& out);

// A decoded document: 4 bytes per pixel (red, green, blue, alpha), rows top to bottom.
struct PsdPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// Reads a whole PSD file held in memory (the file-size limit is the caller's, before the bytes
// are read).
PsdResult<PsdPicture> read_psd(std::span<const std::uint8_t> file);

}  // namespace cad
