// Whole DWG files through the read driver: the first byte chooses a real drawing of the corpus
// (2000/Line.dwg, 2007/Line.dwg or 2018/Line.dwg, when the fixtures are present) that the rest of
// the input truncates and flips bits in, or takes the rest of the input as the file; it also
// chooses the fail-safe mode.
//
// Checked: no crash, no undefined behaviour, memory bounded by the limits of the readers; a
// fail-safe read always gives a document.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/dwg/dwg_reader.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

std::vector<std::vector<std::uint8_t>> load_seeds() {
    std::vector<std::vector<std::uint8_t>> seeds;
    const std::filesystem::path root =
        std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path() / "shared" /
        "fixtures" / "corpus";
    for (const char* name : {"2000/Line.dwg", "2007/Line.dwg", "2018/Line.dwg"}) {
        std::ifstream in(root / name, std::ios::binary);
        if (in) seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return seeds;
}

std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<std::vector<std::uint8_t>> seeds = load_seeds();
    if (size < 1) return 0;
    const bool failsafe = (data[0] & 0x80) != 0;
    const std::size_t choice = data[0] & 0x03;
    std::vector<std::uint8_t> file;
    if (choice < seeds.size() && size >= 5) {
        file = seeds[choice];
        // Truncation, then (position, mask) bit flips.
        const std::uint32_t cut = le32(data + 1);
        if ((cut & 0x80000000u) != 0 && !file.empty()) file.resize(cut % file.size());
        for (std::size_t at = 5; at + 5 <= size && !file.empty(); at += 5)
            file[le32(data + at) % file.size()] ^= data[at + 4];
    } else {
        file.assign(data + 1, data + size);
    }
    auto output = cad::read_dwg_bytes(file, nullptr, failsafe);
    if (failsafe) check(output.has_value());
    return 0;
}
