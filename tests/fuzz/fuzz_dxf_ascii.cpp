// Fuzzes the ASCII pair reader and the document reader over it, strict and lenient.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/dxf/document_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    for (const bool lenient : {false, true}) {
        cad::DxfReadOptions options;
        options.reader = std::make_unique<cad::DxfAsciiReader>(bytes);
        options.lenient = lenient;
        options.capacity_hint = cad::dxf_capacity_hint(size);
        auto result = cad::dxf_read_document(std::move(options));
        (void)result;
    }
    return 0;
}
