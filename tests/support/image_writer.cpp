/*
 * Builds whole picture files in memory as byte vectors. The put helpers append at the end of the
 * vector, so the order of calls is the layout of the file, and sizes or offsets have to be worked
 * out before the bytes they describe. Both PNG makers produce a deflated payload and hand it to
 * png_with_idat, which frames it in chunks. For PSD the caller first makes image data with one of
 * the payload functions, stores it in a PsdSpec and then has psd_file write the fields in order.
 * No state is shared between calls.
 */
#include "tests/support/image_writer.h"

#include <zlib.h>

#include <stdexcept>

namespace cad::test {

namespace {

void put_be32(Bytes& out, std::uint32_t v) {
    // The cast keeps the low eight bits, so the highest byte goes first: 0x01020304 becomes 01 02
    // 03 04.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void put_be16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void put_le32(Bytes& out, std::uint32_t v) {
    // Lowest byte first: 0x01020304 becomes 04 03 02 01.
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void put_le16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void png_chunk(Bytes& out, const char* type, std::span<const std::uint8_t> data) {
    // The length field counts the data alone, without the type and the CRC.
    put_be32(out, static_cast<std::uint32_t>(data.size()));
    // Kept as an offset, not a pointer, because the inserts below may reallocate the vector.
    const std::size_t type_at = out.size();
    // Copies exactly four characters, so the terminator of the literal stays out of the file.
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0, nullptr, 0);
    // The CRC covers type and data but not the length. For IEND, which has no data, it runs over
    // the four type bytes only.
    crc = crc32(crc, out.data() + type_at, static_cast<uInt>(out.size() - type_at));
    put_be32(out, static_cast<std::uint32_t>(crc));
}

// The enumerators hold PNG colour type codes, not channel counts: Rgb is 2 but has three channels.
int channels_of(PngColor color) {
    switch (color) {
        case PngColor::Gray:
            return 1;
        case PngColor::GrayAlpha:
            return 2;
        case PngColor::Rgb:
            return 3;
        case PngColor::Rgba:
            return 4;
    }
    return 1;
}

}  // namespace

// Neither the dimensions nor the payload are checked against each other; both are written as
// given.
Bytes png_with_idat(std::uint32_t width, std::uint32_t height, PngColor color, std::uint8_t bit_depth,
                    const Bytes& idat) {
    Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes ihdr;
    put_be32(ihdr, width);
    put_be32(ihdr, height);
    ihdr.push_back(bit_depth);
    ihdr.push_back(static_cast<std::uint8_t>(color));
    ihdr.push_back(0);  // deflate
    ihdr.push_back(0);  // adaptive filtering
    ihdr.push_back(0);  // no interlace
    // The IHDR data is 13 bytes, so signature and chunk take 8 + 4 + 4 + 13 + 4 = 33 bytes, the
    // value of PNG_HEADER_BYTES.
    png_chunk(out, "IHDR", ihdr);
    png_chunk(out, "IDAT", idat);
    png_chunk(out, "IEND", {});
    return out;
}

std::string string_of(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

Bytes zlib_compress(std::span<const std::uint8_t> bytes) {
    // The worst-case size, so that one compress2 call has enough room. compress2 takes the
    // capacity in `length` and replaces it with the size really written, which the resize below
    // depends on.
    uLongf length = compressBound(static_cast<uLong>(bytes.size()));
    Bytes out(length);
    if (compress2(out.data(), &length, bytes.data(), static_cast<uLong>(bytes.size()), 6) != Z_OK) {
        throw std::runtime_error("compress2 failed");
    }
    out.resize(length);
    return out;
}

Bytes png_file(std::uint32_t width, std::uint32_t height, PngColor color, std::uint8_t bit_depth,
               std::span<const std::uint8_t> samples) {
    // Bytes of a row without its filter byte: two 16-bit Rgb pixels give 2 * 3 * 16 / 8 = 12.
    const std::size_t row = std::size_t{width} * static_cast<std::size_t>(channels_of(color)) * bit_depth / 8;
    Bytes filtered;
    filtered.reserve((row + 1) * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        // Each row starts with its filter type; 0 means the samples are stored unchanged.
        filtered.push_back(0);
        const std::size_t start = y * row;
        // Samples missing at the end are written as 0 and surplus ones are ignored, so an empty
        // span gives a picture of zeros.
        for (std::size_t i = 0; i < row; ++i)
            filtered.push_back(start + i < samples.size() ? samples[start + i] : 0);
    }
    return png_with_idat(width, height, color, bit_depth, zlib_compress(filtered));
}

Bytes png_filled(std::uint32_t width, std::uint32_t height, PngColor color, std::uint8_t value) {
    const std::size_t row = std::size_t{width} * static_cast<std::size_t>(channels_of(color));
    // Deflated row by row, so that a large picture never exists uncompressed.
    z_stream stream{};
    deflateInit(&stream, 1);
    // One line serves for every row. The first byte is the filter type and must not keep the fill
    // value: width 2, Rgb, value 7 gives 00 followed by six bytes of 07.
    Bytes line(row + 1, value);
    line[0] = 0;
    Bytes out(1 << 16);
    Bytes idat;
    // Runs one turn more than there are rows. The extra turn has no input and only finishes the
    // stream, so a height of 0 still yields a complete one.
    for (std::uint32_t y = 0; y <= height; ++y) {
        const bool last = y == height;
        stream.next_in = last ? nullptr : line.data();
        stream.avail_in = last ? 0 : static_cast<uInt>(line.size());
        int code = Z_OK;
        // A full output buffer may mean that deflate holds back more, so it is called again until
        // space is left over. The last turn must also go on until Z_STREAM_END, or the end of the
        // stream would be missing.
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            code = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            // Only the part of the buffer filled by this call is taken.
            idat.insert(idat.end(), out.data(), out.data() + (out.size() - stream.avail_out));
        } while (stream.avail_out == 0 || (last && code != Z_STREAM_END));
    }
    deflateEnd(&stream);
    return png_with_idat(width, height, color, 8, idat);
}

Bytes bmp_file(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgb) {
    // Rounds the row up to a multiple of 4: width 1 gives (3 + 3) / 4 * 4 = 4, width 2 gives 9 / 4
    // * 4 = 8.
    const std::uint32_t row = (width * 3 + 3) / 4 * 4;
    const std::uint32_t pixels = row * height;
    Bytes out = {'B', 'M'};
    put_le32(out, 14 + 40 + pixels);
    put_le32(out, 0);
    put_le32(out, 14 + 40);
    put_le32(out, 40);
    put_le32(out, width);
    put_le32(out, height);  // positive: bottom-up
    put_le16(out, 1);
    put_le16(out, 24);
    put_le32(out, 0);  // BI_RGB
    put_le32(out, pixels);
    put_le32(out, 2835);
    put_le32(out, 2835);
    put_le32(out, 0);
    put_le32(out, 0);
    // Testing before the decrement lets an unsigned counter run from height - 1 down to 0 and
    // skips the loop when height is 0.
    for (std::uint32_t y = height; y-- > 0;) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // `rgb` must hold width * height * 3 bytes; unlike in png_file, a short span is not
            // filled up.
            const std::size_t i = (std::size_t{y} * width + x) * 3;
            out.push_back(rgb[i + 2]);  // blue, green, red
            out.push_back(rgb[i + 1]);
            out.push_back(rgb[i]);
        }
        for (std::uint32_t pad = width * 3; pad < row; ++pad)
            out.push_back(0);
    }
    return out;
}

Bytes tiff_file(std::uint32_t width, std::uint32_t height, std::uint16_t samples_per_pixel,
                std::uint16_t bits_per_sample, std::span<const std::uint8_t> samples) {
    struct Entry {
        std::uint16_t tag;
        std::uint16_t type;  // 3 SHORT, 4 LONG
        std::uint32_t count;
        std::uint32_t value;
    };
    constexpr std::uint32_t IFD_AT = 8;
    constexpr std::uint16_t ENTRIES = 10;
    // The directory is a two-byte count, twelve bytes per entry and a four-byte link: 8 + 2 + 120
    // + 4 = 134.
    const std::uint32_t after_ifd = IFD_AT + 2 + ENTRIES * 12 + 4;
    // BitsPerSample of more than two samples lives outside the entry.
    const std::uint32_t bits_at = after_ifd;
    // With three samples per pixel the six bytes of bit depths come first, so the pixels start at
    // 140.
    const std::uint32_t data_at = after_ifd + (samples_per_pixel > 2 ? 2u * samples_per_pixel : 0u);
    // Two depths fit into the entry itself: 8 and 8 become 0x00080008, written as 08 00 08 00.
    // With more, the field holds the offset of the list instead.
    const std::uint32_t bits_value =
        samples_per_pixel > 2
            ? bits_at
            : (samples_per_pixel == 2 ? bits_per_sample | (std::uint32_t{bits_per_sample} << 16)
                                      : bits_per_sample);
    // TIFF wants the tags in ascending order. The number of entries must equal ENTRIES, since the
    // offsets above are computed from it.
    const std::vector<Entry> entries = {
        {256, 4, 1, width},
        {257, 4, 1, height},
        {258, 3, samples_per_pixel, bits_value},
        {259, 3, 1, 1},
        {262, 3, 1, samples_per_pixel > 2 ? 2u : 1u},
        {273, 4, 1, data_at},
        {277, 3, 1, samples_per_pixel},
        {278, 4, 1, height},
        {279, 4, 1, static_cast<std::uint32_t>(samples.size())},
        {284, 3, 1, 1},
    };
    Bytes out = {'I', 'I', 42, 0};
    put_le32(out, IFD_AT);
    put_le16(out, ENTRIES);
    for (const Entry& e : entries) {
        put_le16(out, e.tag);
        put_le16(out, e.type);
        put_le32(out, e.count);
        // A single SHORT fills the first half of the four-byte value field and the rest is zero.
        if (e.type == 3 && e.count == 1) {
            put_le16(out, static_cast<std::uint16_t>(e.value));
            put_le16(out, 0);
        } else {
            put_le32(out, e.value);
        }
    }
    put_le32(out, 0);  // no next directory
    // Must use the same condition as data_at, or the strip offset would miss the pixels.
    if (samples_per_pixel > 2) {
        for (std::uint16_t i = 0; i < samples_per_pixel; ++i)
            put_le16(out, bits_per_sample);
    }
    out.insert(out.end(), samples.begin(), samples.end());
    return out;
}

Bytes psd_file(const PsdSpec& spec) {
    // The signature and the reserved bytes are written with whatever length they have; other
    // lengths than 4 and 6 shift all later fields.
    Bytes out(spec.signature.begin(), spec.signature.end());
    put_be16(out, spec.version);
    out.insert(out.end(), spec.reserved.begin(), spec.reserved.end());
    put_be16(out, spec.channels);
    put_be32(out, spec.height);
    put_be32(out, spec.width);
    put_be16(out, spec.depth);
    put_be16(out, spec.mode);
    // An empty section still takes its four length bytes, so a default spec gives 26 + 12 + 2 = 40
    // bytes.
    for (const Bytes* section : {&spec.color_mode_data, &spec.image_resources, &spec.layer_info}) {
        put_be32(out, static_cast<std::uint32_t>(section->size()));
        out.insert(out.end(), section->begin(), section->end());
    }
    put_be16(out, spec.compression);
    out.insert(out.end(), spec.image_data.begin(), spec.image_data.end());
    return out;
}

Bytes psd_raw_data(const std::vector<Bytes>& planes) {
    Bytes out;
    for (const Bytes& plane : planes)
        out.insert(out.end(), plane.begin(), plane.end());
    return out;
}

Bytes psd_packbits_data(const std::vector<Bytes>& packed_rows) {
    Bytes out;
    // All counts have to come before the first row, hence two loops: rows of 3 and 2 bytes give 00
    // 03 00 02, then the five bytes.
    for (const Bytes& row : packed_rows)
        put_be16(out, static_cast<std::uint16_t>(row.size()));
    for (const Bytes& row : packed_rows)
        out.insert(out.end(), row.begin(), row.end());
    return out;
}

Bytes packbits_literal(std::span<const std::uint8_t> row) {
    Bytes out;
    // PackBits stores a literal run of n bytes after the byte n - 1. A row of 300 bytes becomes
    // runs of 128, 128 and 44, led by 127, 127 and 43.
    for (std::size_t start = 0; start < row.size(); start += 128) {
        const std::size_t length = std::min<std::size_t>(128, row.size() - start);
        out.push_back(static_cast<std::uint8_t>(length - 1));
        out.insert(out.end(), row.begin() + static_cast<std::ptrdiff_t>(start),
                   row.begin() + static_cast<std::ptrdiff_t>(start + length));
    }
    return out;
}

Bytes psd_zip_data(const std::vector<Bytes>& planes, std::size_t row_bytes, bool predicted) {
    Bytes data = psd_raw_data(planes);
    // A one-byte row has no left neighbour to subtract, and a `row_bytes` of 0 would keep the loop
    // below from advancing.
    if (predicted && row_bytes > 1) {
        for (std::size_t start = 0; start + row_bytes <= data.size(); start += row_bytes) {
            // Goes from right to left so that the left neighbour still has its original value; the
            // first byte stays as it is. The row 10 13 11 becomes 10 3 254, the difference -2
            // wrapping to 254.
            for (std::size_t i = row_bytes; i-- > 1;)
                data[start + i] = static_cast<std::uint8_t>(data[start + i] - data[start + i - 1]);
        }
    }
    return zlib_compress(data);
}

}  // namespace cad::test
