/*
 * Decodes the merged image of a PSD file into a picture with 8-bit red, green, blue and alpha for
 * each pixel. The header is checked first, the byte lengths are worked out from it, and three
 * sections are skipped to reach the pixel data. One of three decoders, chosen by the compression
 * value, then fills one plane per kept channel, and the planes are interleaved at the end. The
 * steps share a cursor that moves forward through the file, so they must run in file order. A
 * failure travels up as its message text and the first one ends the read, so the order of the
 * checks decides which message a damaged file gets.
 */
#include "core/preview/psd_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/platform/inflate.h"
#include "core/preview/raster.h"

namespace cad {

namespace {

// The header check lets only these two modes through. Grayscale needs at least one channel and RGB
// at least three.
constexpr std::uint16_t PSD_MODE_GRAYSCALE = 1;
constexpr std::uint16_t PSD_MODE_RGB = 3;

// Both ZIP values go to decode_zip, which undoes row differences only for the second. A value not
// listed here is refused by read_psd.
constexpr std::uint16_t PSD_RAW = 0;
constexpr std::uint16_t PSD_PACKBITS = 1;
constexpr std::uint16_t PSD_ZIP = 2;
constexpr std::uint16_t PSD_ZIP_PREDICTED = 3;

// The planes of the kept channels, width x height bytes each.
using Planes = std::vector<std::vector<std::uint8_t>>;

// Geometry of the composite image.
struct PsdLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t channels = 0;
    std::uint16_t depth = 0;
    // Between 1 and 4 and never more than `channels`. It stays 0 until the compression value has
    // been read, so it must be set before a decoder runs.
    std::uint16_t kept = 0;       // channels stored in planes
    std::uint64_t row_bytes = 0;  // R
    // Bytes of one channel at the depth of the file. At 16 bits this is twice the size of the
    // plane kept in memory.
    std::uint64_t plane_bytes = 0;
    // Covers every channel in the file, also those that are not kept, because the decoders have to
    // account for their bytes too.
    std::uint64_t image_bytes = 0;
};

// One byte per pixel whatever the depth, since psd_read_row keeps one byte of each sample. The
// decoders call this only once they know that the input holds enough data, so a short file with a
// large size in its header does not cost the memory.
Planes allocate_planes(const PsdLayout& layout) {
    return Planes(layout.kept, std::vector<std::uint8_t>(std::size_t{layout.width} * layout.height, 0));
}

// Raw: every row of every channel, R bytes each.
std::optional<std::string> decode_raw(PsdCursor& cursor, const PsdLayout& layout, Planes& planes) {
    // The rows can only fail by running out of bytes: test that before the planes are allocated.
    if (cursor.data.size() - cursor.position < layout.image_bytes) return std::string(PSD_TRUNCATED_TEXT);
    planes = allocate_planes(layout);
    // The file is planar: all rows of channel 0 come first, then all rows of channel 1, and so on.
    // Rows of channels that are not kept are taken from the cursor but not copied.
    for (std::uint32_t c = 0; c < layout.channels; ++c) {
        for (std::uint32_t r = 0; r < layout.height; ++r) {
            PsdResult<std::span<const std::uint8_t>> row = psd_take_bytes(cursor, layout.row_bytes);
            if (auto* error = std::get_if<std::string>(&row)) return std::move(*error);
            if (c < layout.kept) {
                if (auto error = psd_read_row(std::get<0>(row), layout.depth, layout.width, r, planes[c])) {
                    return error;
                }
            }
        }
    }
    return std::nullopt;
}

// The rows of a PackBits image after the count table; with `planes` null the rows are unpacked and
// checked but not kept.
std::optional<std::string> unpack_rows(PsdCursor& cursor, const PsdLayout& layout,
                                       std::span<const std::uint8_t> counts, Planes* planes) {
    // One buffer serves all rows. Each row unpacks to the same length, so it is not allocated
    // again after the first.
    std::vector<std::uint8_t> row;
    // Runs on across channels without a reset, matching the order of the count table. With a
    // height of 10, row 3 of channel 2 is entry 23, at bytes 46 and 47.
    std::size_t index = 0;
    for (std::uint32_t c = 0; c < layout.channels; ++c) {
        for (std::uint32_t r = 0; r < layout.height; ++r, ++index) {
            const std::uint16_t count =
                static_cast<std::uint16_t>(counts[2 * index] << 8 | counts[2 * index + 1]);
            PsdResult<std::span<const std::uint8_t>> packed = psd_take_bytes(cursor, count);
            if (auto* error = std::get_if<std::string>(&packed)) return std::move(*error);
            // Rows of channels that are not kept are unpacked as well, so a damaged extra channel
            // fails the whole picture.
            if (auto error = psd_unpack_bits_into(std::get<0>(packed), layout.row_bytes, row)) return error;
            if (planes != nullptr && c < layout.kept) {
                if (auto error = psd_read_row(row, layout.depth, layout.width, r, (*planes)[c])) return error;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> decode_packbits(PsdCursor& cursor, const PsdLayout& layout, Planes& planes) {
    // The count table: channels x height u16 values, channel after channel.
    const std::uint64_t rows = std::uint64_t{layout.channels} * layout.height;
    // The product cannot overflow 64 bits, with at most 8 channels and a 32-bit height. The length
    // is even, so the loop below can read the table in pairs.
    PsdResult<std::span<const std::uint8_t>> table = psd_take_bytes(cursor, rows * 2);
    if (auto* error = std::get_if<std::string>(&table)) return std::move(*error);
    const std::span<const std::uint8_t> counts = std::get<0>(table);
    std::uint64_t packed_total = 0;
    for (std::size_t i = 0; i < counts.size(); i += 2)
        packed_total += static_cast<std::uint64_t>(counts[i] << 8 | counts[i + 1]);
    // The cursor already stands behind the table, so this compares the packed rows alone with what
    // is left of the file.
    if (packed_total > cursor.data.size() - cursor.position) {
        // The counts run past the file: some row fails. Find which error comes first without
        // allocating the planes that the file cannot fill.
        PsdCursor probe = cursor;
        if (auto error = unpack_rows(probe, layout, counts, nullptr)) return error;
        return std::string(PSD_TRUNCATED_TEXT);
    }
    // From here no row can run out of file bytes, but one may still unpack to the wrong length.
    // The planes are then partly filled, and read_psd drops them.
    planes = allocate_planes(layout);
    return unpack_rows(cursor, layout, counts, &planes);
}

// The rest of the file is taken as one zlib stream holding all rows of all channels, not one
// stream per row or channel.
std::optional<std::string> decode_zip(PsdCursor& cursor, const PsdLayout& layout, std::uint16_t compression,
                                      Planes& planes) {
    // The loop below adds single bytes and carries nothing between the two bytes of a sample, so
    // it could not restore 16-bit differences.
    if (layout.depth == 16 && compression == PSD_ZIP_PREDICTED) return std::string(PSD_ZIP_PREDICTED_16_TEXT);
    const std::span<const std::uint8_t> rest = cursor.data.subspan(cursor.position);
    cursor.position = cursor.data.size();
    // The output limit is one byte above the expected length, so a stream of the right length
    // stays below it. The length check further down refuses any other size.
    platform::InflateResult inflated = platform::inflate(
        rest, static_cast<std::size_t>(layout.image_bytes) + 1, platform::InflateFormat::Zlib);
    if (auto* error = std::get_if<platform::InflateError>(&inflated)) {
        return PSD_DECOMPRESS_TEXT + error->message;
    }
    std::vector<std::uint8_t> data = std::move(std::get<std::vector<std::uint8_t>>(inflated));
    if (data.size() != layout.image_bytes) return std::string(PSD_ZIP_LENGTH_TEXT);
    const std::size_t row_bytes = static_cast<std::size_t>(layout.row_bytes);
    // The differences start afresh in each row, so the first byte of a row is stored as it is, and
    // a row of one byte needs no work. The rows of all channels are restored, kept or not.
    if (compression == PSD_ZIP_PREDICTED && layout.height > 0 && row_bytes > 1) {
        // Each byte of a row was stored as the difference to the byte before it.
        for (std::size_t start = 0; start < data.size(); start += row_bytes) {
            std::uint8_t* row = data.data() + start;
            // Must run from left to right, as each sum uses the byte just restored. Stored bytes
            // 10, 5, 251 become 10, 15, 10, because 15 + 251 = 266 wraps to 10.
            for (std::size_t i = 1; i < row_bytes; ++i)
                row[i] = static_cast<std::uint8_t>(row[i] + row[i - 1]);
        }
    }
    planes = allocate_planes(layout);
    const std::span<const std::uint8_t> all(data);
    for (std::uint32_t c = 0; c < layout.kept; ++c) {
        for (std::uint32_t r = 0; r < layout.height; ++r) {
            // For 8-bit rows of 4 pixels and a height of 2, a plane has 8 bytes, and row 1 of
            // channel 2 starts at 2 * 8 + 1 * 4 = 20. The offset stays inside the data because its
            // size was compared with image_bytes.
            const std::size_t offset =
                static_cast<std::size_t>(c * layout.plane_bytes + r * layout.row_bytes);
            if (auto error =
                    psd_read_row(all.subspan(offset, row_bytes), layout.depth, layout.width, r, planes[c])) {
                return error;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

// Returns a view into the file, not a copy, so the bytes are valid only as long as the file data.
// The cursor moves only on success. Taking 0 bytes at the end of the file succeeds with an empty
// view.
PsdResult<std::span<const std::uint8_t>> psd_take_bytes(PsdCursor& cursor, std::uint64_t n) {
    const std::uint64_t position = cursor.position;
    // Has to come before the next test: a sum that wrapped around would be small and pass it.
    if (n > std::numeric_limits<std::uint64_t>::max() - position)
        return std::string(PSD_SECTION_OVERFLOW_TEXT);
    if (position + n > cursor.data.size()) return std::string(PSD_TRUNCATED_TEXT);
    const std::span<const std::uint8_t> bytes =
        cursor.data.subspan(cursor.position, static_cast<std::size_t>(n));
    cursor.position += static_cast<std::size_t>(n);
    return bytes;
}

// The high byte comes first, so bytes 1 and 2 give 258. On failure the cursor stays where it was.
PsdResult<std::uint16_t> psd_read_be_u16(PsdCursor& cursor) {
    PsdResult<std::span<const std::uint8_t>> bytes = psd_take_bytes(cursor, 2);
    if (auto* error = std::get_if<std::string>(&bytes)) return std::move(*error);
    const std::span<const std::uint8_t> b = std::get<0>(bytes);
    return static_cast<std::uint16_t>(b[0] << 8 | b[1]);
}

PsdResult<std::uint32_t> psd_read_be_u32(PsdCursor& cursor) {
    PsdResult<std::span<const std::uint8_t>> bytes = psd_take_bytes(cursor, 4);
    if (auto* error = std::get_if<std::string>(&bytes)) return std::move(*error);
    const std::span<const std::uint8_t> b = std::get<0>(bytes);
    // Each byte is widened before the shift. Without the cast it would become a signed int, and a
    // first byte of 128 or more would be shifted into the sign bit.
    return static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
           static_cast<std::uint32_t>(b[2]) << 8 | static_cast<std::uint32_t>(b[3]);
}

// Writes one unpacked row to its place in a plane, one byte per pixel. It fails only when the
// lengths do not fit together, and then writes nothing.
std::optional<std::string> psd_read_row(std::span<const std::uint8_t> row, std::uint16_t depth,
                                        std::uint32_t width, std::uint32_t row_index,
                                        std::span<std::uint8_t> plane) {
    const std::size_t sample = depth / 8;
    const std::size_t start = std::size_t{row_index} * width;
    // These tests keep the copies below inside both buffers: the row must hold exactly `width`
    // samples, and the target row must end within the plane.
    if (sample == 0 || row.size() != std::size_t{width} * sample || start + width > plane.size()) {
        return std::string(PSD_ROW_LENGTH_TEXT);
    }
    std::uint8_t* out = plane.data() + start;
    if (sample == 1) {
        std::memcpy(out, row.data(), width);
    } else {
        // Samples are stored with the high byte first, so the first byte of each is kept and the
        // rest dropped. The 16-bit value 0x80FF becomes 0x80, rounded down.
        for (std::size_t i = 0; i < width; ++i)
            out[i] = row[i * sample];
    }
    return std::nullopt;
}

// Unpacks one PackBits row to exactly `expected` bytes. The content of `out` counts only when no
// error is returned, since a failure can leave it partly written.
std::optional<std::string> psd_unpack_bits_into(std::span<const std::uint8_t> input, std::size_t expected,
                                                std::vector<std::uint8_t>& out) {
    out.resize(expected);
    std::size_t in = 0;
    std::size_t produced = 0;
    // Stops as soon as the row is full. Input bytes left over after that are ignored and are no
    // error.
    while (in < input.size() && produced < expected) {
        const std::uint8_t header = input[in++];
        if (header <= 127) {
            const std::size_t length = std::size_t{header} + 1;
            // Both limits are tested by subtraction, which cannot wrap because `in` and `produced`
            // never pass their ends. A header of 2 needs 3 more input bytes and room for 3 output
            // bytes.
            if (input.size() - in < length || length > expected - produced)
                return std::string(PSD_RLE_LITERAL_TEXT);
            std::memcpy(out.data() + produced, input.data() + in, length);
            in += length;
            produced += length;
        } else if (header == 128) {
            // A header of 128 stands for no data: it is passed over and the next byte is read as a
            // header.
            continue;
        } else {
            // The higher the header, the shorter the run: 129 repeats the next byte 128 times, 255
            // repeats it twice.
            const std::size_t length = 257 - std::size_t{header};
            if (in >= input.size()) return std::string(PSD_RLE_REPEAT_TRUNCATED_TEXT);
            if (length > expected - produced) return std::string(PSD_RLE_REPEAT_TEXT);
            std::memset(out.data() + produced, input[in++], length);
            produced += length;
        }
    }
    // Reached with too few bytes when the input ended before the row was full.
    if (produced != expected) return std::string(PSD_RLE_ROW_TEXT);
    return std::nullopt;
}

// Returns a new vector on each call, whereas unpack_rows passes its own buffer to
// psd_unpack_bits_into to reuse it.
PsdResult<std::vector<std::uint8_t>> psd_unpack_bits(std::span<const std::uint8_t> input,
                                                     std::size_t expected) {
    std::vector<std::uint8_t> out;
    if (auto error = psd_unpack_bits_into(input, expected, out)) return std::move(*error);
    return out;
}

PsdResult<PsdPicture> read_psd(std::span<const std::uint8_t> file) {
    // 3. Signature and version.
    if (file.size() < 4) return std::string(PSD_TRUNCATED_TEXT);
    // Compared before the length test for the version, so a file of 4 or 5 bytes with another
    // signature is reported for its signature and not as truncated.
    if (std::memcmp(file.data(), "8BPS", 4) != 0) return std::string(PSD_SIGNATURE_TEXT);
    if (file.size() < 6) return std::string(PSD_TRUNCATED_TEXT);
    if ((file[4] << 8 | file[5]) != 1) return std::string(PSD_VERSION_TEXT);
    PsdCursor cursor{file, 6};

    // 4. Reserved bytes.
    PsdResult<std::span<const std::uint8_t>> reserved = psd_take_bytes(cursor, 6);
    if (auto* error = std::get_if<std::string>(&reserved)) return std::move(*error);
    const std::span<const std::uint8_t> zeros = std::get<0>(reserved);
    if (std::any_of(zeros.begin(), zeros.end(), [](std::uint8_t b) { return b != 0; })) {
        return std::string(PSD_HEADER_TEXT);
    }

    // 5. Channels, size, depth, colour mode.
    PsdResult<std::uint16_t> channels = psd_read_be_u16(cursor);
    if (auto* error = std::get_if<std::string>(&channels)) return std::move(*error);
    // The lower bound also keeps the division by the channel count below from dividing by zero.
    if (std::get<0>(channels) < 1 || std::get<0>(channels) > 8) return std::string(PSD_CHANNELS_TEXT);
    // The file stores the height before the width.
    PsdResult<std::uint32_t> height = psd_read_be_u32(cursor);
    if (auto* error = std::get_if<std::string>(&height)) return std::move(*error);
    PsdResult<std::uint32_t> width = psd_read_be_u32(cursor);
    if (auto* error = std::get_if<std::string>(&width)) return std::move(*error);
    PsdResult<std::uint16_t> depth = psd_read_be_u16(cursor);
    if (auto* error = std::get_if<std::string>(&depth)) return std::move(*error);
    if (std::get<0>(depth) != 8 && std::get<0>(depth) != 16) return std::string(PSD_DEPTH_TEXT);
    PsdResult<std::uint16_t> mode = psd_read_be_u16(cursor);
    if (auto* error = std::get_if<std::string>(&mode)) return std::move(*error);
    if (std::get<0>(mode) != PSD_MODE_GRAYSCALE && std::get<0>(mode) != PSD_MODE_RGB) {
        return std::string(PSD_MODE_TEXT);
    }
    const std::uint16_t mode_channels = std::get<0>(mode) == PSD_MODE_GRAYSCALE ? 1 : 3;
    // Guarantees that every colour plane read in the final loop exists.
    if (std::get<0>(channels) < mode_channels) return std::string(PSD_MISSING_CHANNELS_TEXT);

    // 6. Size limits.
    PsdLayout layout;
    layout.width = std::get<0>(width);
    layout.height = std::get<0>(height);
    layout.channels = std::get<0>(channels);
    layout.depth = std::get<0>(depth);
    const RasterLimitsResult limits = check_raster_limits(layout.width, layout.height);
    if (const auto* error = std::get_if<std::string>(&limits)) return *error;

    // 7. Plane and image lengths.
    const std::uint64_t sample = layout.depth / 8;
    layout.row_bytes = std::uint64_t{layout.width} * sample;
    // The limit is divided instead of multiplying first, as an overflowing product could not be
    // recognised afterwards. A height of 0 is left out to avoid dividing by it.
    if (layout.height != 0 && layout.row_bytes > std::numeric_limits<std::uint64_t>::max() / layout.height) {
        return std::string(PSD_PLANE_OVERFLOW_TEXT);
    }
    layout.plane_bytes = layout.row_bytes * layout.height;
    if (layout.plane_bytes > std::numeric_limits<std::uint64_t>::max() / layout.channels) {
        return std::string(PSD_IMAGE_OVERFLOW_TEXT);
    }
    layout.image_bytes = layout.plane_bytes * layout.channels;
    // Comes before any pixel data is decoded, and so bounds both the planes and the output asked
    // of the ZIP decoder.
    if (layout.image_bytes > PSD_DECODED_LIMIT) return std::string(PSD_DECODED_LIMIT_TEXT);

    // 8. Colour-mode data, image resources, layer and mask information.
    for (int section = 0; section < 3; ++section) {
        PsdResult<std::uint32_t> length = psd_read_be_u32(cursor);
        if (auto* error = std::get_if<std::string>(&length)) return std::move(*error);
        PsdResult<std::span<const std::uint8_t>> skipped = psd_take_bytes(cursor, std::get<0>(length));
        if (auto* error = std::get_if<std::string>(&skipped)) return std::move(*error);
    }

    // 9. Compression; 10. the kept channels: the mode's, and one more as alpha when there are more.
    PsdResult<std::uint16_t> compression = psd_read_be_u16(cursor);
    if (auto* error = std::get_if<std::string>(&compression)) return std::move(*error);
    // An RGB file with 5 channels keeps 4 and ignores the fifth, one with 3 keeps 3 and has no
    // alpha. A grayscale file with 2 channels keeps both.
    layout.kept = static_cast<std::uint16_t>(mode_channels + (layout.channels > mode_channels ? 1 : 0));

    // 11. The channel planes.
    Planes planes;
    std::optional<std::string> failure;
    switch (std::get<0>(compression)) {
        case PSD_RAW:
            failure = decode_raw(cursor, layout, planes);
            break;
        case PSD_PACKBITS:
            failure = decode_packbits(cursor, layout, planes);
            break;
        case PSD_ZIP:
        case PSD_ZIP_PREDICTED:
            failure = decode_zip(cursor, layout, std::get<0>(compression), planes);
            break;
        default:
            return std::string(PSD_COMPRESSION_TEXT);
    }
    // No partial picture is returned: one bad row discards the planes already filled.
    if (failure) return std::move(*failure);

    // 12. Red, green, blue, alpha.
    PsdPicture picture;
    picture.width = layout.width;
    picture.height = layout.height;
    const std::size_t pixels = std::size_t{layout.width} * layout.height;
    picture.rgba.resize(pixels * 4);
    std::uint8_t* out = picture.rgba.data();
    const bool rgb = std::get<0>(mode) == PSD_MODE_RGB;
    const std::uint8_t* red = planes[0].data();
    // For grayscale all three colours point at the single plane, so the loop below needs no case
    // for the mode.
    const std::uint8_t* green = rgb ? planes[1].data() : red;
    const std::uint8_t* blue = rgb ? planes[2].data() : red;
    // The alpha plane follows directly after the colour planes, at index 1 for grayscale and 3 for
    // RGB. Without one, each pixel becomes opaque with 255.
    const std::uint8_t* alpha = layout.kept > mode_channels ? planes[mode_channels].data() : nullptr;
    // Planes and picture both store their rows without gaps, so one index runs through the whole
    // image.
    for (std::size_t i = 0; i < pixels; ++i) {
        out[4 * i] = red[i];
        out[4 * i + 1] = green[i];
        out[4 * i + 2] = blue[i];
        out[4 * i + 3] = alpha != nullptr ? alpha[i] : 255;
    }
    return picture;
}

}  // namespace cad
