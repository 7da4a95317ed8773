// Fuzzes the binary pair reader and the document reader over it: the input follows the sentinel;
// its first byte chooses the code width.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/dxf/document_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(cad::DXF_BINARY_SENTINEL.begin(), cad::DXF_BINARY_SENTINEL.end());
    bytes.insert(bytes.end(), data, data + size);
    auto reader = cad::DxfBinaryReader::open(std::span<const std::uint8_t>(bytes));
    if (!reader) return 0;
    cad::DxfReadOptions options;
    options.reader = std::move(*reader);
    options.lenient = size % 2 == 1;
    auto result = cad::dxf_read_document(std::move(options));
    (void)result;
    return 0;
}
