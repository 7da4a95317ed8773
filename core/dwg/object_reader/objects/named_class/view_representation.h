#pragma once
// The view representations of model documentation: the view representation itself and its
// source manager, standard, orientation, section definition, model-space source and model-space
// view selection set.

#include <array>
#include <cstdint>

#include "core/dwg/object_reader/object_record.h"
#include "core/model/objects/auxiliary_objects.h"

namespace cad {

struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};
    bool operator==(const Guid&) const = default;
};

// BL, BS, BS and eight RC.
Guid read_guid(DwgStreamSet& streams);

// The view representation ("ACDBVIEWREP").
ViewRep decode_view_rep(DwgStreamSet& streams);

}  // namespace cad
