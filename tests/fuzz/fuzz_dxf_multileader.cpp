// Fuzzes the MULTILEADER reader and the multileader context reader directly on ASCII pairs.

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/dxf/dxf_pair_reader.h"
#include "core/dxf/entities/mleader_context_reader.h"
#include "core/dxf/entities/multileader_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    {
        cad::DxfAsciiReader reader(bytes);
        (void)cad::dxf_read_entity_multileader(reader);
    }
    {
        cad::DxfAsciiReader reader(bytes);
        cad::MLeaderContext context;
        (void)cad::dxf_read_mleader_context(reader, context);
    }
    return 0;
}
