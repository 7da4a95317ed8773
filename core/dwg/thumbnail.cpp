/*
 * Finds a preview image by following an address into the file, checking the sentinel and size
 * there, and scanning the block's entry table. dwg_read_preview_at bounds the block before
 * dwg_read_preview_image looks inside it. Malformed input yields an empty optional, and image
 * bytes are copied out without being decoded.
 */
#include "core/dwg/thumbnail.h"

#include <cstring>

#include "core/dwg/section_reader.h"

namespace cad {

namespace {

constexpr std::uint8_t START_SENTINEL[16] = {0x1F, 0x25, 0x6D, 0x07, 0xD4, 0x36, 0x28, 0x28,
                                             0x9D, 0x57, 0xCA, 0x3F, 0x9D, 0x44, 0x10, 0x2B};

}  // namespace

std::optional<std::uint32_t> dwg_preview_sentinel_ok(std::span<const std::uint8_t> first_bytes) {
    if (first_bytes.size() < 20 || std::memcmp(first_bytes.data(), START_SENTINEL, 16) != 0)
        return std::nullopt;
    return dwg_le32(first_bytes, 16);
}

std::optional<DwgPreviewImage> dwg_read_preview_image(std::span<const std::uint8_t> block,
                                                      std::uint64_t block_offset) {
    if (block.size() <= 20 || std::memcmp(block.data(), START_SENTINEL, 16) != 0) return std::nullopt;
    const std::size_t count = block[20];
    for (std::size_t i = 0; i < count; ++i) {
        // Entries are 9 bytes: a code, a 4-byte start and a 4-byte size. They follow the count at
        // byte 20, so entry 1 begins at 30.
        const std::size_t at = 21 + 9 * i;
        if (block.size() < at + 9) break;
        const std::uint8_t code = block[at];
        const std::uint64_t start = dwg_le32(block, at + 1);
        const std::uint64_t size = dwg_le32(block, at + 5);
        DwgPreviewImageKind kind;
        switch (code) {
            case 2:
                kind = DwgPreviewImageKind::Bmp;
                break;
            case 3:
                kind = DwgPreviewImageKind::Wmf;
                break;
            case 6:
                kind = DwgPreviewImageKind::Png;
                break;
            default:
                continue;
        }
        // Starts are file offsets, hence the subtraction: with the block at 1000, start 1100 and
        // size 50 need a block of at least 150 bytes. The 64-bit values keep the sum from
        // wrapping. An entry that does not fit is passed over and the next one tried.
        if (start < block_offset || size < 1 || start - block_offset + size > block.size()) continue;
        const auto first = static_cast<std::size_t>(start - block_offset);
        DwgPreviewImage image;
        image.kind = kind;
        image.bytes.assign(block.begin() + static_cast<std::ptrdiff_t>(first),
                           block.begin() + static_cast<std::ptrdiff_t>(first + size));
        return image;
    }
    return std::nullopt;
}

std::optional<DwgPreviewImage> dwg_read_preview_at(std::span<const std::uint8_t> file,
                                                   std::int32_t preview_address) {
    if (preview_address <= 0) return std::nullopt;
    const auto address = static_cast<std::uint64_t>(preview_address);
    if (address > file.size() || file.size() - address < 20) return std::nullopt;
    const auto size = dwg_preview_sentinel_ok(file.subspan(static_cast<std::size_t>(address), 20));
    if (!size || *size < 1 || *size > DWG_PREVIEW_SIZE_LIMIT) return std::nullopt;
    // The stored size leaves out 36 bytes of the block. Widening comes before the addition.
    const std::uint64_t block_length = std::uint64_t{*size} + 36;
    if (file.size() - address < block_length) return std::nullopt;
    return dwg_read_preview_image(
        file.subspan(static_cast<std::size_t>(address), static_cast<std::size_t>(block_length)), address);
}

}  // namespace cad
