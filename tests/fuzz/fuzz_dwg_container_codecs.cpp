// The container codecs: the AC18 page decompressor, the AC1021 decompressor and page decoder, and
// the Reed-Solomon de-interleaving. The first two bytes choose the routine and its sizes; the rest
// is the input.
//
// Checked: no crash and no undefined behaviour; outputs never exceed the sizes asked for.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/dwg/decompressor_ac18.h"
#include "core/dwg/decompressor_ac21.h"
#include "core/dwg/reed_solomon.h"
#include "core/dwg/section_reader.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::uint8_t mode = data[0] % 4;
    const std::size_t wanted = (std::size_t{data[1]} << 4) | (data[2] & 0x0F);
    const std::span<const std::uint8_t> input(data + 3, size - 3);
    switch (mode) {
        case 0: {
            const auto out = cad::dwg_decompress_ac18(input, wanted * 16);
            check(out.size() <= wanted * 16);
            break;
        }
        case 1: {
            std::vector<std::uint8_t> out(wanted, 0);
            cad::dwg_decompress_ac21(input, data[2] >> 4, static_cast<std::uint32_t>(input.size()), out);
            check(out.size() == wanted);
            break;
        }
        case 2: {
            std::vector<std::uint8_t> out(wanted, 0);
            cad::dwg_ac21_deinterleave(input, out, (data[2] >> 4) + 1, 239);
            break;
        }
        case 3: {
            auto geometry = cad::dwg_ac21_page_geometry(input.size() / 2 + 1, 1, 251);
            if (!geometry) break;
            const auto out = cad::dwg_decode_ac21_page(input, *geometry, 251, input.size() / 2 + 1, wanted);
            check(out.size() == wanted || out.size() == input.size() / 2 + 1);
            break;
        }
    }
    return 0;
}
