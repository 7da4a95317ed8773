#include "core/platform/image_decoder.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace cad::platform {

namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

void put_le32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

constexpr std::size_t BMP_FILE_HEADER_BYTES = 14;

}  // namespace

std::optional<ImageFormat> image_format_of(std::span<const std::uint8_t> bytes) {
    bytes = bytes.first(std::min(bytes.size(), IMAGE_SIGNATURE_BYTES));
    if (starts_with(bytes, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return ImageFormat::Png;
    if (starts_with(bytes, {0xFF, 0xD8, 0xFF})) return ImageFormat::Jpeg;
    if (starts_with(bytes, {'G', 'I', 'F', '8', '7', 'a'}) ||
        starts_with(bytes, {'G', 'I', 'F', '8', '9', 'a'})) {
        return ImageFormat::Gif;
    }
    if (starts_with(bytes, {'B', 'M'})) return ImageFormat::Bmp;
    // Classic TIFF in either byte order (BigTIFF is not in the set).
    if (starts_with(bytes, {'I', 'I', 42, 0}) || starts_with(bytes, {'M', 'M', 0, 42}))
        return ImageFormat::Tiff;
    return std::nullopt;
}

ImageHeaderResult read_image_header(std::span<const std::uint8_t> bytes) {
    const std::optional<ImageFormat> format = image_format_of(bytes);
    if (!format) return ImageError{IMAGE_FORMAT_UNKNOWN_TEXT};
    return detail::read_header_with_decoder(*format, bytes);
}

std::optional<ImageError> check_image_limits(const ImageHeader& header, const ImageLimits& limits) {
    const std::uint32_t max_width = std::min(limits.max_width, IMAGE_SIDE_LIMIT);
    const std::uint32_t max_height = std::min(limits.max_height, IMAGE_SIDE_LIMIT);
    if (header.width == 0 || header.height == 0 || header.width > max_width || header.height > max_height) {
        return ImageError{"The image dimensions " + std::to_string(header.width) + " x " +
                          std::to_string(header.height) + " are outside the decoder limits (1 to " +
                          std::to_string(max_width) + " x 1 to " + std::to_string(max_height) + ")"};
    }
    const std::uint64_t announced = std::uint64_t{header.width} * header.height * 4;
    if (announced > limits.max_alloc) return ImageError{IMAGE_MEMORY_LIMIT_TEXT};
    return std::nullopt;
}

ImageDecodeResult decode_image(std::span<const std::uint8_t> bytes, const ImageLimits& limits) {
    ImageHeaderResult header = read_image_header(bytes);
    if (auto* error = std::get_if<ImageError>(&header)) return std::move(*error);
    const ImageHeader& found = std::get<ImageHeader>(header);
    if (std::optional<ImageError> error = check_image_limits(found, limits)) return std::move(*error);
    try {
        ImageDecodeResult decoded = detail::decode_with_decoder(found, bytes, limits);
        if (const auto* image = std::get_if<DecodedImage>(&decoded)) {
            // The decoder must hand back what its header announced.
            if (image->width != found.width || image->height != found.height ||
                image->rgba.size() != std::size_t{image->width} * image->height * 4) {
                return ImageError{"The decoder returned a picture of another size than its header"};
            }
        }
        return decoded;
    } catch (const std::bad_alloc&) {
        return ImageError{IMAGE_MEMORY_LIMIT_TEXT};
    } catch (const std::length_error&) {
        return ImageError{IMAGE_MEMORY_LIMIT_TEXT};
    }
}

std::variant<std::vector<std::uint8_t>, ImageError> bmp_file_of_dib(std::span<const std::uint8_t> dib) {
    // BITMAPCOREHEADER: size 12, u16 width, height, planes, bit count; 3-byte colour entries.
    // BITMAPINFOHEADER and its successors: size >= 40, bit count at 14, compression at 16, colours
    // used at 32; 4-byte colour entries, and after a 40-byte header the three (BI_BITFIELDS) or
    // four (BI_ALPHABITFIELDS) masks.
    if (dib.size() < 4) return ImageError{"Device-independent bitmap header is truncated"};
    const std::uint32_t header_size = le32(dib.data());
    std::uint64_t table_bytes = 0;
    if (header_size == 12) {
        if (dib.size() < 12) return ImageError{"Device-independent bitmap header is truncated"};
        const std::uint16_t bits = le16(dib.data() + 10);
        if (bits <= 8) table_bytes = (std::uint64_t{1} << bits) * 3;
    } else if (header_size >= 40 && header_size <= dib.size()) {
        const std::uint16_t bits = le16(dib.data() + 14);
        const std::uint32_t compression = le32(dib.data() + 16);
        const std::uint32_t colours_used = le32(dib.data() + 32);
        if (header_size == 40 && compression == 3) table_bytes += 12;
        if (header_size == 40 && compression == 6) table_bytes += 16;
        if (colours_used != 0) {
            table_bytes += std::uint64_t{colours_used} * 4;
        } else if (bits <= 8) {
            table_bytes += (std::uint64_t{1} << bits) * 4;
        }
    } else {
        return ImageError{"Device-independent bitmap header is invalid"};
    }
    const std::uint64_t file_size = BMP_FILE_HEADER_BYTES + std::uint64_t{dib.size()};
    const std::uint64_t offset = BMP_FILE_HEADER_BYTES + std::uint64_t{header_size} + table_bytes;
    if (file_size > 0xFFFFFFFFu || offset > file_size) {
        return ImageError{"Device-independent bitmap header is invalid"};
    }
    std::vector<std::uint8_t> file(static_cast<std::size_t>(file_size));
    file[0] = 'B';
    file[1] = 'M';
    put_le32(file.data() + 2, static_cast<std::uint32_t>(file_size));
    put_le32(file.data() + 10, static_cast<std::uint32_t>(offset));
    std::memcpy(file.data() + BMP_FILE_HEADER_BYTES, dib.data(), dib.size());
    return file;
}

ImageDecodeResult decode_dib(std::span<const std::uint8_t> dib, const ImageLimits& limits) {
    auto file = bmp_file_of_dib(dib);
    if (auto* error = std::get_if<ImageError>(&file)) return std::move(*error);
    return decode_image(std::get<std::vector<std::uint8_t>>(file), limits);
}

}  // namespace cad::platform
