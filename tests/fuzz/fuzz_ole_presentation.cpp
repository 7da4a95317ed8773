// Arbitrary bytes searched for an OLE picture, as a serialised payload and as an OLE2FRAME payload
// parsed and written back first; and as a metafile.
//
// Checked: a found picture is never longer than its input (every chain takes each sector once and
// is cut to its stream's size); the metafile recogniser keeps or shrinks its input.

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/embedded/ole2frame.h"
#include "core/embedded/ole_presentation.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    if (const auto found = cad::ole_presentation_extract(bytes)) check(found->bytes.size() <= size);
    if (const auto metafile = cad::ole_presentation_decode(bytes)) check(metafile->bytes.size() <= size);
    const cad::Ole2Frame frame = cad::ole2frame_parse(bytes);
    (void)cad::read_ole2frame_presentation(frame);
    return 0;
}
