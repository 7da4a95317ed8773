// Fuzzes the ENTITIES dispatcher and the block-definition reader directly on ASCII pairs.

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/dxf/dxf_pair_reader.h"
#include "core/dxf/entities/block_reader.h"
#include "core/dxf/entities/entities_section.h"

// Runs two separate passes over the same bytes, each with its own reader and document, so that
// where one stops does not affect the other.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    {
        cad::DxfAsciiReader reader(bytes);
        cad::Document document = cad::new_document();
        std::uint64_t counter = 0;
        cad::ReaderDiagnostics diagnostics;
        (void)cad::dxf_read_entities(reader, document, counter, &diagnostics);
    }
    {
        cad::DxfAsciiReader reader(bytes);
        cad::Document document = cad::new_document();
        // The 64-turn limit bounds the loop. A failed block read ends it, and so does a failed or
        // empty next_pair, which also takes one pair between blocks.
        for (int blocks = 0; blocks < 64; ++blocks) {
            auto stored = cad::dxf_read_block(reader, document, nullptr);
            if (!stored) break;
            auto next = reader.next_pair();
            if (!next || !next->has_value()) break;
        }
    }
    return 0;
}
