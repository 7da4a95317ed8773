#pragma once
// Test-only writer of whole entity records in every version: the extended data, the common entity
// data (owner by entity mode, layer, linetype, colour, material and plot style, line weight) and
// the kind's own data that a caller writes.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "core/model/handle.h"
#include "core/model/versions.h"
#include "tests/support/dwg_bit_writer.h"

namespace cad::test {

// The common entity data a record is written with.
struct DwgEntityCommon {
    std::uint8_t mode = 0;  // 0 with `owner`, 1 paper space, 2 model space, 3 none
    Handle owner = 0;
    Handle layer = 0x10;
    std::uint8_t linetype_flags = 0;  // 0 ByLayer, 1 ByBlock, 2 Continuous, 3 `linetype`
    Handle linetype = 0;
    std::uint8_t material_flags = 0;
    Handle material = 0;
    std::uint8_t plot_style_flags = 0;
    Handle plot_style = 0;
    std::uint8_t line_weight = 29;  // the index form: 29 ByLayer, 30 ByBlock, 31 the default
    std::uint16_t color = 7;        // the colour number: 0 ByBlock, 256 ByLayer
    double linetype_scale = 1.0;
    bool invisible = false;
    Handle xdictionary = 0;  // the extension dictionary, 0 for none
};

// Extended-data blocks: application handle and raw bytes.
using DwgEntityEed = std::vector<std::pair<Handle, Bytes>>;

// An entity record of version `v`: the extended data `eed`, the common entity data as `c` says,
// then what `body` writes.
Bytes dwg_entity_record(DwgVersion v, std::uint16_t type, Handle own, const DwgEntityCommon& c,
                        const std::function<void(DwgStreamWriter&)>& body = {}, const DwgEntityEed& eed = {});

}  // namespace cad::test
