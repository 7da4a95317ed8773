/*
 * Recognises PNG, JPEG, GIF, BMP and classic TIFF by their first bytes and reads the announced
 * width and height before any pixels are decoded. decode_image drives the path: read_image_header
 * finds the format and size, check_image_limits refuses what is too large, and
 * detail::decode_with_decoder then produces the picture, whose size is compared with the header. A
 * bitmap without a file header enters through decode_dib, which puts one in front and joins the
 * same path. Failures come back as ImageError values, and running out of memory during decoding
 * becomes one too.
 */
#include "core/platform/image_decoder.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace cad::platform {

namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> prefix) {
    // The size is compared first, so a short input fails instead of being read past its end.
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

std::uint32_t le32(const std::uint8_t* p) {
    // Bytes are widened to unsigned before the shift, since 0x80 or more shifted by 24 would not
    // fit an int. The caller must have checked that four bytes are there.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint32_t le16(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0] | p[1] << 8);
}

void put_le32(std::uint8_t* p, std::uint32_t v) {
    // The lowest byte goes first: 1078 (0x436) is stored as 36 04 00 00.
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t be32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

std::uint16_t be16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

// Two bytes of signature, four of file size, four reserved and four for the offset of the pixels.
constexpr std::size_t BMP_FILE_HEADER_BYTES = 14;

// The frame header of a JPEG: the segments from the start are walked by their lengths until a
// start-of-frame marker (C0 to CF but C4, C8 and CC), which holds precision, height and width.
ImageHeaderResult jpeg_header(std::span<const std::uint8_t> bytes) {
    // Skips the two-byte start-of-image marker, which the signature test has already matched.
    std::size_t at = 2;
    while (at < bytes.size()) {
        if (bytes[at] != 0xFF) return ImageError{"JPEG segment marker expected"};
        while (at < bytes.size() && bytes[at] == 0xFF)
            ++at;  // fill bytes
        if (at >= bytes.size()) break;
        const std::uint8_t marker = bytes[at++];
        // These markers stand alone. Reading a length after them would take the next marker's
        // bytes for a size.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length
        // The end of the image or the start of its scan data: a frame header must come before
        // either.
        if (marker == 0xD9 || marker == 0xDA) return ImageError{"JPEG has no frame header"};
        if (bytes.size() - at < 2) break;
        const std::uint16_t length = be16(bytes.data() + at);
        // The length counts its own two bytes, so a smaller one is impossible, and a length of 0
        // would leave the walk standing in place.
        if (length < 2) return ImageError{"JPEG segment length is invalid"};
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // Length (2), precision (1), height (2) and width (2) make the seven bytes needed. In
            // 00 11 08 01 E0 02 80 the height is 480 and the width 640.
            if (length < 7 || bytes.size() - at < 7) break;
            return ImageHeader{ImageFormat::Jpeg, be16(bytes.data() + at + 5), be16(bytes.data() + at + 3)};
        }
        // May step past the end of the input; the loop condition then ends the walk and the header
        // counts as truncated.
        at += length;
    }
    return ImageError{"JPEG header is truncated"};
}

// The width and length of a classic TIFF's first directory.
ImageHeaderResult tiff_header(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 8) return ImageError{"TIFF header is truncated"};
    // The signature test has let only II or MM through, so the first letter settles the byte order
    // of every later number.
    const bool little = bytes[0] == 'I';
    const auto u16 = [&](std::size_t at) {
        return little ? le16(bytes.data() + at) : be16(bytes.data() + at);
    };
    const auto u32 = [&](std::size_t at) {
        return little ? le32(bytes.data() + at) : be32(bytes.data() + at);
    };
    const std::uint64_t directory = u32(4);
    // The offset is compared before the subtraction, which would otherwise wrap round for a
    // directory beyond the end.
    if (directory > bytes.size() || bytes.size() - directory < 2)
        return ImageError{"TIFF directory is out of the file"};
    const std::uint64_t count = u16(static_cast<std::size_t>(directory));
    // Counts the whole 12-byte entries that fit after the two-byte count: 26 bytes from the
    // directory on hold (26 - 2) / 12 = 2, so a count of 3 is refused. After this the loop needs
    // no bounds checks.
    if ((bytes.size() - directory - 2) / 12 < count) return ImageError{"TIFF directory is truncated"};
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    for (std::uint64_t i = 0; i < count; ++i) {
        // An entry holds its tag at 0, type at 2, value count at 4 and the value itself at 8.
        const std::size_t entry = static_cast<std::size_t>(directory + 2 + i * 12);
        const std::uint16_t tag = u16(entry);
        if (tag != 256 && tag != 257) continue;
        const std::uint16_t type = u16(entry + 2);
        // Only a single 16-bit (type 3) or 32-bit (type 4) number is accepted. With more values
        // the field at 8 could be an offset instead.
        if (u32(entry + 4) != 1 || (type != 3 && type != 4))
            return ImageError{"TIFF image size field is invalid"};
        // A 16-bit value sits in the first two bytes of the field in both byte orders, so reading
        // four would give a wrong number in a big-endian file. If a tag is repeated, the last
        // entry wins.
        const std::uint32_t value = type == 3 ? u16(entry + 8) : u32(entry + 8);
        (tag == 256 ? width : height) = value;
    }
    if (!width || !height) return ImageError{"TIFF image has no width or length"};
    return ImageHeader{ImageFormat::Tiff, *width, *height};
}

}  // namespace

std::optional<ImageFormat> image_format_of(std::span<const std::uint8_t> bytes) {
    // The longest signature below has eight bytes, so IMAGE_SIGNATURE_BYTES must not be smaller,
    // or PNG would never match.
    bytes = bytes.first(std::min(bytes.size(), IMAGE_SIGNATURE_BYTES));
    if (starts_with(bytes, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return ImageFormat::Png;
    if (starts_with(bytes, {0xFF, 0xD8, 0xFF})) return ImageFormat::Jpeg;
    if (starts_with(bytes, {'G', 'I', 'F', '8', '7', 'a'}) ||
        starts_with(bytes, {'G', 'I', 'F', '8', '9', 'a'})) {
        return ImageFormat::Gif;
    }
    // Two letters are a weak sign: a text that begins with BM passes too and is left to the later
    // header checks.
    if (starts_with(bytes, {'B', 'M'})) return ImageFormat::Bmp;
    // Classic TIFF in either byte order (BigTIFF is not in the set).
    if (starts_with(bytes, {'I', 'I', 42, 0}) || starts_with(bytes, {'M', 'M', 0, 42}))
        return ImageFormat::Tiff;
    return std::nullopt;
}

ImageHeaderResult read_image_header(std::span<const std::uint8_t> bytes) {
    // A match proves only that the signature's own bytes are there, so each format checks the size
    // again before reading further.
    const std::optional<ImageFormat> format = image_format_of(bytes);
    if (!format) return ImageError{IMAGE_FORMAT_UNKNOWN_TEXT};
    const std::uint8_t* p = bytes.data();
    const std::size_t size = bytes.size();
    switch (*format) {
        case ImageFormat::Png:
            // The IHDR chunk first: length 13, type, width, height (big-endian).
            if (size < 24 || be32(p + 8) != 13 || std::memcmp(p + 12, "IHDR", 4) != 0) {
                return ImageError{"PNG header is invalid"};
            }
            // The sizes follow the 8-byte signature, the 4-byte chunk length and the 4-byte type,
            // hence offsets 16 and 20 and the 24 bytes required.
            return ImageHeader{*format, be32(p + 16), be32(p + 20)};
        case ImageFormat::Gif:
            // The logical screen, the size of the decoded picture.
            if (size < 13) return ImageError{"GIF header is truncated"};
            return ImageHeader{*format, le16(p + 6), le16(p + 8)};
        case ImageFormat::Bmp: {
            // The bitmap header's size, then the width and height: 16-bit in the 12-byte core
            // header, else 32-bit with a negative height for a top-down bitmap.
            if (size < 26) return ImageError{"BMP header is truncated"};
            const std::uint32_t header_size = le32(p + 14);
            if (header_size == 12) return ImageHeader{*format, le16(p + 18), le16(p + 20)};
            if (header_size < 16) return ImageError{"BMP header is invalid"};
            // Widened to 64 bits so that negating the lowest 32-bit value cannot overflow. A
            // stored FFFFFF9C is -100 and gives a height of 100.
            const std::int64_t height = static_cast<std::int32_t>(le32(p + 22));
            return ImageHeader{*format, le32(p + 18),
                               static_cast<std::uint32_t>(height < 0 ? -height : height)};
        }
        case ImageFormat::Jpeg:
            return jpeg_header(bytes);
        case ImageFormat::Tiff:
            return tiff_header(bytes);
    }
    return ImageError{IMAGE_FORMAT_UNKNOWN_TEXT};
}

std::optional<ImageError> check_image_limits(const ImageHeader& header, const ImageLimits& limits) {
    // The caller's limits can lower the decoder's own side limit but never raise it.
    const std::uint32_t max_width = std::min(limits.max_width, IMAGE_SIDE_LIMIT);
    const std::uint32_t max_height = std::min(limits.max_height, IMAGE_SIDE_LIMIT);
    if (header.width == 0 || header.height == 0 || header.width > max_width || header.height > max_height) {
        return ImageError{"The image dimensions " + std::to_string(header.width) + " x " +
                          std::to_string(header.height) + " are outside the decoder limits (1 to " +
                          std::to_string(max_width) + " x 1 to " + std::to_string(max_height) + ")"};
    }
    // Four bytes per pixel, counted in 64 bits: 65536 x 65536 x 4 is 17179869184, which would wrap
    // to 0 in 32 bits. A picture of exactly max_alloc bytes still passes.
    const std::uint64_t announced = std::uint64_t{header.width} * header.height * 4;
    if (announced > limits.max_alloc) return ImageError{IMAGE_MEMORY_LIMIT_TEXT};
    return std::nullopt;
}

ImageDecodeResult decode_image(std::span<const std::uint8_t> bytes, const ImageLimits& limits) {
    ImageHeaderResult header = read_image_header(bytes);
    if (auto* error = std::get_if<ImageError>(&header)) return std::move(*error);
    // Refers into `header`, which therefore has to stay alive and unchanged until the comparison
    // after decoding.
    const ImageHeader& found = std::get<ImageHeader>(header);
    // Must come before the decoder runs, so that a tiny file announcing a huge picture is refused
    // before its pixels are allocated.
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
        // A container asked for more than its maximum size throws this instead of bad_alloc; to
        // the caller both mean too much memory.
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
        // Deeper pixels hold their colours directly and have no table here. With 4 bits the table
        // is 16 x 3 = 48 bytes.
        if (bits <= 8) table_bytes = (std::uint64_t{1} << bits) * 3;
    } else if (header_size >= 40 && header_size <= dib.size()) {
        const std::uint16_t bits = le16(dib.data() + 14);
        const std::uint32_t compression = le32(dib.data() + 16);
        const std::uint32_t colours_used = le32(dib.data() + 32);
        // Only the 40-byte header has its masks after it; longer headers hold them inside
        // header_size, so adding them again would put the pixel offset too far on.
        if (header_size == 40 && compression == 3) table_bytes += 12;
        if (header_size == 40 && compression == 6) table_bytes += 16;
        // A stated count sets the table's length at any depth. Zero means the full table for 8
        // bits or fewer, so 8 bits give 256 x 4 = 1024 bytes.
        if (colours_used != 0) {
            table_bytes += std::uint64_t{colours_used} * 4;
        } else if (bits <= 8) {
            table_bytes += (std::uint64_t{1} << bits) * 4;
        }
    } else {
        // Reached for a size below 40 other than 12, and for one larger than the data.
        return ImageError{"Device-independent bitmap header is invalid"};
    }
    const std::uint64_t file_size = BMP_FILE_HEADER_BYTES + std::uint64_t{dib.size()};
    // A 40-byte header with 256 colours puts the pixels at 14 + 40 + 1024 = 1078. The sum is made
    // in 64 bits, so a huge colour count cannot wrap into a small offset.
    const std::uint64_t offset = BMP_FILE_HEADER_BYTES + std::uint64_t{header_size} + table_bytes;
    // The file size has to fit the header's 32-bit field, and an offset past the end means that
    // the stated table is larger than the data.
    if (file_size > 0xFFFFFFFFu || offset > file_size) {
        return ImageError{"Device-independent bitmap header is invalid"};
    }
    // The vector starts zeroed, which leaves the four reserved bytes between size and offset at 0.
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
    // The span points into `file`, which lives until the decoding has returned.
    return decode_image(std::get<std::vector<std::uint8_t>>(file), limits);
}

}  // namespace cad::platform
