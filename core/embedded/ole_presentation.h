#pragma once
// The picture of an embedded OLE object: a small compound-file reader of its own that reads only
// the directory, the tables and the streams that may hold a picture (native data, cached
// presentations), and the metafile recogniser. When no compound file is usable, the bytes are
// scanned for an embedded BMP file.
//
// Every chain stops at a special sector number, at a number it took before, after its table's
// length + 1 steps or at a sector outside the input; the FAT keeps at most one entry per sector of
// the input. Nothing here fails or reports: a damaged part is skipped.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cad {

enum class OlePresentationKind : std::uint8_t {
    Raster = 0,  // a BMP, PNG, JPEG or GIF file
    Dib = 1,     // a device-independent bitmap without its file header
    Emf = 2,     // an enhanced metafile
    Wmf = 3,     // a Windows metafile, with its placeable header when it had one
};

struct OlePresentation {
    OlePresentationKind kind = OlePresentationKind::Raster;
    std::vector<std::uint8_t> bytes;

    bool operator==(const OlePresentation&) const = default;
};

// One directory entry as the picture search needs it.
struct OlePresentationEntry {
    std::u16string name;
    std::uint8_t type = 0;
    std::uint32_t start_sector = 0;
    std::uint32_t size = 0;  // the low 32 bits of the stored size
};

// What `ole_presentation_extract` gathers from one compound file before it looks up streams.
struct OlePresentationTables {
    std::span<const std::uint8_t> input;
    std::uint64_t signature_offset = 0;
    std::uint64_t sector_size = 512;
    std::uint64_t mini_sector_size = 64;
    std::uint32_t mini_stream_cutoff = 4096;
    std::vector<std::uint32_t> fat;
    std::vector<std::uint32_t> mini_fat;
    std::vector<std::uint8_t> mini_stream;
    std::vector<OlePresentationEntry> entries;
};

// The signature is sought at offsets 0 to OLE_PRESENTATION_SIGNATURE_WINDOW - 1.
inline constexpr std::size_t OLE_PRESENTATION_SIGNATURE_WINDOW = 4096;
// The DIFAT chain is followed for at most this many sectors.
inline constexpr std::uint32_t OLE_PRESENTATION_MAX_DIFAT_SECTORS = 4096;

// The picture in the bytes of a serialised OLE2FRAME payload, or nothing.
std::optional<OlePresentation> ole_presentation_extract(std::span<const std::uint8_t> bytes);

// The tables of the compound file whose signature lies in the first 4096 offsets of `bytes`; none
// when there is no such file or its header or FAT is unusable.
std::optional<OlePresentationTables> ole_presentation_tables(std::span<const std::uint8_t> bytes);

// The bytes of the first stream entry named exactly `name`, cut to its size; none when there is no
// such entry or its chain gives no bytes.
std::optional<std::vector<std::uint8_t>> read_ole_presentation_stream(const OlePresentationTables& tables,
                                                                      std::u16string_view name);

// The bytes as an enhanced metafile or a Windows metafile (an enhanced metafile carried in the
// comment records of a Windows metafile comes out as `Emf`), or nothing.
std::optional<OlePresentation> ole_presentation_decode(std::span<const std::uint8_t> bytes);

// The first embedded BMP file found by scanning the bytes, cut at their end; nothing when none.
std::optional<OlePresentation> ole_presentation_scan_bmp(std::span<const std::uint8_t> bytes);

}  // namespace cad
