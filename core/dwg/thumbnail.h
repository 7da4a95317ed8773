#pragma once
// The preview image a DWG file may carry at its header's preview address: a BMP, WMF or PNG image
// stored as is, found through the entries of an image-data block.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace cad {

enum class DwgPreviewImageKind : std::uint8_t { Bmp, Wmf, Png };

struct DwgPreviewImage {
    std::vector<std::uint8_t> bytes;
    DwgPreviewImageKind kind = DwgPreviewImageKind::Bmp;

    friend bool operator==(const DwgPreviewImage&, const DwgPreviewImage&) = default;
};

// The largest overall size of an image-data block.
inline constexpr std::uint32_t DWG_PREVIEW_SIZE_LIMIT = 0x3FFFFFF;

// The overall size when the first 16 of the (at least 20) bytes are the start sentinel.
std::optional<std::uint32_t> dwg_preview_sentinel_ok(std::span<const std::uint8_t> first_bytes);

// The first entry of the block at `block_offset` whose image lies inside the block.
std::optional<DwgPreviewImage> dwg_read_preview_image(std::span<const std::uint8_t> block,
                                                      std::uint64_t block_offset);

// The driver step: the image of the block at `preview_address` of the file, if any.
std::optional<DwgPreviewImage> dwg_read_preview_at(std::span<const std::uint8_t> file,
                                                   std::int32_t preview_address);

}  // namespace cad
