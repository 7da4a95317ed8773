#pragma once
// The solid-modeler (ACIS) data of 3DSOLID, REGION, BODY and surface entities: SAT text or SAB
// bytes as read, with the values the DWG decoders and the geometry code keep beside them.

#include <cstdint>
#include <string>
#include <vector>

#include "core/geometry/matrix.h"
#include "core/model/entities/value_box.h"

namespace cad {

struct AcisBody {
    // SAT text: lines, each ending with a line feed, without the end-marker line. Shared between
    // copies; replace it as a whole to change it.
    SharedValue<std::string> sat_text;
    // SAB bytes (binary form). Shared between copies like the text.
    SharedValue<std::vector<std::uint8_t>> sab_bytes;
    bool is_text = true;     // the data are SAT text
    bool is_binary = false;  // the data are the SAB bytes; readers parse them instead of the text
    std::vector<Point3> cached_geometry;
    Box<AcisBody> next;  // a further body that this one owns
    double value_1 = 0.0;
    double value_2 = 0.0;
    double value_3 = 0.0;
    std::uint32_t value_4 = 0;
    std::uint8_t flag = 0;

    bool operator==(const AcisBody&) const = default;
};

}  // namespace cad
