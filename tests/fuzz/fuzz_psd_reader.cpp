// Arbitrary bytes read as a PSD file, and as one PackBits row whose expected length is the first
// two bytes.
//
// Checked: a decoded document has 4 bytes per pixel within the size limits; a row unpacks to
// exactly the length asked for.

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/preview/psd_reader.h"
#include "core/preview/raster.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const cad::PsdResult<cad::PsdPicture> read = cad::read_psd(bytes);
    if (const auto* picture = std::get_if<cad::PsdPicture>(&read)) {
        check(std::holds_alternative<cad::RasterSize>(
            cad::check_raster_limits(picture->width, picture->height)));
        check(picture->rgba.size() == std::size_t{picture->width} * picture->height * 4);
    }
    if (size >= 2) {
        const std::size_t expected = std::size_t{data[0]} << 8 | data[1];
        const cad::PsdResult<std::vector<std::uint8_t>> row =
            cad::psd_unpack_bits(bytes.subspan(2), expected);
        if (const auto* unpacked = std::get_if<std::vector<std::uint8_t>>(&row))
            check(unpacked->size() == expected);
    }
    return 0;
}
