/*
 * Turns the interleaved, parity-protected blocks of AC1021 files back into plain data, counts the
 * blocks that disagree with their parity, and runs the header step of that format. The header step
 * reads the fixed fields, de-interleaves the encoded header, decompresses its metadata record and
 * hands that to the page map reader and then the section map reader. A parity failure is noted in
 * the context and reading goes on. The root tables are built at compile time and not changed
 * afterwards, so different pages can be checked on several threads at once.
 */
#include "core/dwg/reed_solomon.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/dwg/decompressor_ac21.h"

namespace cad {

void dwg_ac21_deinterleave(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination,
                           std::size_t blocks, std::size_t data_bytes) {
    // `i` is where the current block's data starts in the destination. With 3 blocks of 239 data
    // bytes, byte 2 of block 1 is read from source[1 + 2 x 3] = source[7] and lands at
    // destination[239 + 2] = destination[241].
    std::size_t i = 0;
    for (std::size_t j = 0; j < blocks && i < destination.size(); ++j) {
        // Destination bytes of the blocks left out here keep what the caller put there, so the
        // buffer must come in zeroed for them to read as zero.
        if (j >= source.size()) break;
        const std::size_t count = std::min(data_bytes, destination.size() - i);
        for (std::size_t m = 0; m < count; ++m) {
            // j + m x blocks, checked against the source; a byte past its end stays zero.
            if (m != 0 && blocks > (source.size() - j) / m) {
                std::fill(destination.begin() + static_cast<std::ptrdiff_t>(i + m),
                          destination.begin() + static_cast<std::ptrdiff_t>(i + count), std::uint8_t{0});
                break;
            }
            // The quotient test above still lets j + m x blocks equal source.size(), one past the
            // last byte, so the index is compared once more.
            const std::size_t index = j + m * blocks;
            destination[i + m] = index < source.size() ? source[index] : std::uint8_t{0};
        }
        i += count;
    }
}

namespace {

constexpr std::size_t MAX_ROOTS = 16;

// Multiplication by each of the code's roots a^1 .. a^MAX_ROOTS, one table per root.
using RootTables = std::array<std::array<std::uint8_t, 256>, MAX_ROOTS>;

// Builds the powers of a and their logarithms, so that v times a^(r+1) becomes an addition of
// exponents modulo 255. For 0x169, log[0x80] is 7, and tables[0][0x80] is power[8] = 0x100 ^ 0x169
// = 0x69.
constexpr RootTables root_tables(unsigned polynomial) {
    std::array<std::uint8_t, 255> power{};
    std::array<std::size_t, 256> log{};
    unsigned x = 1;
    for (std::size_t i = 0; i < 255; ++i) {
        power[i] = static_cast<std::uint8_t>(x);
        log[x] = i;
        x <<= 1;
        if ((x & 0x100) != 0) x ^= polynomial;
    }
    RootTables tables{};
    // Zero has no logarithm: v starts at 1 and tables[r][0] keeps its initial zero.
    for (std::size_t r = 0; r < MAX_ROOTS; ++r)
        for (std::size_t v = 1; v < 256; ++v)
            tables[r][v] = power[(log[v] + r + 1) % 255];
    return tables;
}

constexpr RootTables SYSTEM_ROOTS = root_tables(0x169);
constexpr RootTables DATA_ROOTS = root_tables(0x11D);

}  // namespace

namespace {

// The syndromes of all blocks at once, by Horner's rule from the highest coefficient (byte 254)
// down: one pass over the source, row by row.
template <std::size_t Count>
std::size_t blocks_failing(std::span<const std::uint8_t> source, std::size_t blocks,
                           const RootTables& roots) {
    std::vector<std::array<std::uint8_t, Count>> syndromes(blocks);
    for (std::size_t m = 255; m-- > 0;) {
        const bool inside = m == 0 || blocks <= source.size() / m;
        const std::size_t row = inside ? m * blocks : source.size();
        // With 3 blocks and a source of 700 bytes, row 233 starts at byte 699 and has 1 byte
        // present; row 234 would start at 702, so `row` becomes 700 and nothing is present.
        const std::size_t present = std::min(blocks, source.size() - std::min(row, source.size()));
        const std::uint8_t* bytes = source.data() + row;
        for (std::size_t j = 0; j < present; ++j) {
            std::array<std::uint8_t, Count>& s = syndromes[j];
            for (std::size_t r = 0; r < Count; ++r)
                s[r] = static_cast<std::uint8_t>(roots[r][s[r]] ^ bytes[j]);
        }
        // Bytes past the source's end read as zero.
        for (std::size_t j = present; j < blocks; ++j) {
            // The multiplication still has to run for a zero byte: it gives the bytes already
            // taken in their power of x.
            std::array<std::uint8_t, Count>& s = syndromes[j];
            for (std::size_t r = 0; r < Count; ++r)
                s[r] = roots[r][s[r]];
        }
    }
    // A valid block is a multiple of the code's generator, so it evaluates to zero at each root;
    // one nonzero syndrome is enough to count the block.
    return static_cast<std::size_t>(std::count_if(syndromes.begin(), syndromes.end(), [](const auto& s) {
        return std::any_of(s.begin(), s.end(), [](std::uint8_t v) { return v != 0; });
    }));
}

}  // namespace

std::size_t dwg_ac21_blocks_failing_parity(std::span<const std::uint8_t> source, std::size_t blocks,
                                           DwgAc21Code code) {
    if (blocks == 0) return 0;
    return code == DwgAc21Code::System ? blocks_failing<16>(source, blocks, SYSTEM_ROOTS)
                                       : blocks_failing<4>(source, blocks, DATA_ROOTS);
}

Result<DwgAc21Metadata> parse_ac1021_metadata(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 0x110)
        return ReadError::invalid_file_format(
            "AC1021 metadata buffer too small: " + std::to_string(bytes.size()) +
            " bytes, expected at least 0x110 (272)");
    DwgAc21Metadata metadata;
    for (std::size_t i = 0; i < metadata.words.size(); ++i)
        metadata.words[i] = dwg_le64(bytes, 8 * i);
    return metadata;
}

Result<void> dwg_read_ac21_file_header(DwgReadContext& context, DwgFileHeader& header) {
    if (auto fixed = dwg_read_r2004_file_header(context, header); !fixed) return std::move(fixed).error();
    auto encoded = dwg_read_bytes(context, 0x400);
    if (!encoded) return std::move(encoded).error();
    std::vector<std::uint8_t> data(717, 0);
    dwg_ac21_deinterleave(encoded->first(765), data, 3, 239);
    if (dwg_ac21_blocks_failing_parity(encoded->first(765), 3, DwgAc21Code::System) != 0)
        context.damaged_pages.push_back(DwgDamagedPage{
            "file header", 0,
            "AC1021 file header fails its parity check: it is damaged and what it holds may be wrong", true});

    const std::uint64_t crc = dwg_le64(data, 0x00);
    const std::uint64_t unknown_key = dwg_le64(data, 0x08);
    const std::uint64_t compressed_data_crc = dwg_le64(data, 0x10);
    // Read as signed because the sign chooses the form: a negative length means the metadata is
    // stored uncompressed, with the magnitude as its byte count.
    const auto compr_len = static_cast<std::int32_t>(dwg_le32(data, 0x18));
    header.ac21_crc = crc;
    header.ac21_unknown_key = unknown_key;
    header.ac21_compressed_data_crc = compressed_data_crc;
    push_notification(context.notifications, NOTIFICATION_INFO,
                      "AC1021 header: CRC=" + dwg_hex16(crc) + ", UnknownKey=" + dwg_hex16(unknown_key) +
                          ", CompressedDataCRC=" + dwg_hex16(compressed_data_crc) +
                          ", ComprLen=" + std::to_string(compr_len));

    std::vector<std::uint8_t> metadata_bytes(0x110, 0);
    const std::span<const std::uint8_t> stream(data);
    if (compr_len >= 0) {
        // The decoder stops at the end of the 717 bytes whatever the stated length.
        dwg_decompress_ac21(stream, 0x20, static_cast<std::uint32_t>(compr_len), metadata_bytes);
    } else {
        // Negating in unsigned arithmetic keeps the most negative length defined: 0x80000000
        // yields 0x80000000, which the minimum below then cuts to 0x110.
        const std::uint32_t magnitude = 0u - static_cast<std::uint32_t>(compr_len);
        const std::size_t count = std::min<std::size_t>({magnitude, 0x110, data.size() - 0x20});
        std::copy_n(data.begin() + 0x20, count, metadata_bytes.begin());
    }
    auto metadata = parse_ac1021_metadata(metadata_bytes);
    if (!metadata) return std::move(metadata).error();
    const DwgAc21Metadata& m = *metadata;
    push_notification(context.notifications, NOTIFICATION_INFO,
                      "AC1021 Header CRC-64 extracted: " + dwg_hex16(m.header_crc64()));
    push_notification(context.notifications, NOTIFICATION_INFO,
                      "AC1021 CRC Seeds: CrcSeed=" + dwg_hex16(m.crc_seed()) + ", CrcSeedEncoded=" +
                          dwg_hex16(m.crc_seed_encoded()) + ", RandomSeed=" + dwg_hex16(m.random_seed()));
    push_notification(context.notifications, NOTIFICATION_INFO,
                      "AC1021 Pages Map CRC: compressed=" + dwg_hex16(m.pages_map_crc_compressed()) +
                          ", uncompressed=" + dwg_hex16(m.pages_map_crc_uncompressed()) +
                          ", seed=" + dwg_hex16(m.pages_map_crc_seed()));
    push_notification(context.notifications, NOTIFICATION_INFO,
                      "AC1021 Sections Map CRC: compressed=" + dwg_hex16(m.sections_map_crc_compressed()) +
                          ", uncompressed=" + dwg_hex16(m.sections_map_crc_uncompressed()) +
                          ", seed=" + dwg_hex16(m.sections_map_crc_seed()));
    // The section map's page is looked up by number in the page map, so this order is fixed. The
    // metadata is kept in the header once both maps have been read.
    if (auto pages = dwg_read_ac21_page_map(context, header, m); !pages) return std::move(pages).error();
    if (auto sections = dwg_read_ac21_section_map(context, header, m); !sections)
        return std::move(sections).error();
    header.ac21_metadata = m;
    return {};
}

}  // namespace cad
