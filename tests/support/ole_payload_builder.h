#pragma once
// Test-only writer of small OLE compound files and OLE2FRAME payloads, laid out byte by byte from
// the published format (version 3, 512-byte sectors, one FAT sector run listed in the header), and
// of the streams the picture search reads: native data with its length prefix, cached
// presentations, Windows and enhanced metafiles.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cad::test {

using OleBytes = std::vector<std::uint8_t>;

struct OleTestStream {
    std::u16string name;
    OleBytes data;
};

struct OleTestFileOptions {
    // Streams shorter than this go into the mini stream (64-byte mini sectors).
    std::uint32_t mini_stream_cutoff = 4096;
};

// A compound file whose root storage holds `streams` (linked as right siblings, in order).
OleBytes ole_test_file(const std::vector<OleTestStream>& streams, const OleTestFileOptions& options = {});

// The 98-byte OLE2FRAME header: `word`, then the four corners (x, y, z each).
OleBytes ole2frame_test_header(std::uint16_t word, const double (&corners)[4][3]);

// A native stream: the u32 length, then the data.
OleBytes ole_native_stream(const OleBytes& data);

// A cached presentation stream of clipboard format `format` (the 0xFFFFFFFF form), an empty
// target device, 24 bytes of aspect, index, advise flags and size, then the data size and data.
// `declared_size` replaces the stored data size when given.
OleBytes ole_presentation_stream(std::uint32_t format, const OleBytes& data,
                                 std::optional<std::uint32_t> declared_size = std::nullopt);

// A Windows metafile: a header of type 1 and size 9 (18 bytes), the given records (each a function
// and its parameter bytes, sized in words), then the end record. Placeable: the 22-byte header first.
struct WmfTestRecord {
    std::uint16_t function = 0;
    OleBytes parameters;  // padded to an even length
};
OleBytes wmf_test_file(const std::vector<WmfTestRecord>& records, bool placeable = false);

// A "WMFC" comment escape record carrying `piece` of an enhanced metafile.
WmfTestRecord wmf_emf_comment(const OleBytes& piece);

// An enhanced metafile of `size` bytes (at least 88): record type 1 and " EMF" at 40.
OleBytes emf_test_file(std::size_t size = 88);

}  // namespace cad::test
