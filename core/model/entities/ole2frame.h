#pragma once
// The parsed payload of an OLE2FRAME entity: the frame corners stored with the embedded data. The
// header values and the embedded compound file join this record when OLE2FRAME data is parsed.

#include "core/geometry/matrix.h"

namespace cad {

struct Ole2Frame {
    Point3 first_corner{1.0, 1.0, 0.0};
    Point3 opposite_corner{0.0, 0.0, 0.0};

    bool operator==(const Ole2Frame&) const = default;
};

}  // namespace cad
