// Arbitrary bytes read leniently as a DXF file (text or binary), then built into a display scene.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "core/dxf/document_reader.h"
#include "core/dxf/dxf_pair_reader.h"
#include "core/preview/scene/display_snapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    std::unique_ptr<cad::DxfPairReader> reader;
    if (cad::dxf_is_binary(bytes)) {
        auto binary = cad::DxfBinaryReader::open(bytes);
        if (!binary) return 0;
        reader = std::move(*binary);
    } else {
        reader = std::make_unique<cad::DxfAsciiReader>(bytes);
    }
    cad::DxfReadOptions options;
    options.lenient = true;
    options.reader = std::move(reader);
    options.capacity_hint = 16;
    auto read = cad::dxf_read_document(std::move(options));
    if (!read) return 0;
    // A small budget keeps each run short; the walk must stop quietly at it.
    const PreviewSnapshot snapshot = cad::build_display_snapshot(read->document, std::uint64_t{8} << 20);
    (void)cad::empty_drawing_message(snapshot);
    return 0;
}
