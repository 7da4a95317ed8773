#pragma once
// Decoder of the visibility parameter of a dynamic block (BLOCKVISIBILITYPARAMETER): the parts
// every block parameter carries, then the visibility states with the entities each shows.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/dwg/object_reader/object_record.h"
#include "core/geometry/matrix.h"
#include "core/model/handle.h"
#include "core/model/objects/dynamic_block.h"
#include "core/model/objects/shell_objects.h"
#include "core/model/read_error.h"

namespace cad {

// Lists of the parameter keep at most this many items.
inline constexpr std::uint32_t DWG_MAX_VISIBILITY_ITEMS = 100000;

struct DecodedBlockVisibilityParameter {
    // The evaluation-expression part: three values, the value type and the value it selects
    // (text 1, 2D point 10 and 11, real 40, 16-bit 70, 32-bit 90, handle 91; none otherwise).
    std::array<std::uint32_t, 3> expression_values{};
    std::int16_t value_type = 0;
    std::variant<std::monostate, std::string, Point2, double, std::int16_t, std::int32_t, Handle> value;
    // The block-element part.
    std::uint32_t element_value = 0;
    std::string element_name;
    std::array<std::uint32_t, 3> element_values{};
    // The block-parameter part.
    std::array<bool, 2> parameter_flags{};
    // The one-point-parameter part: two lists of (code, name).
    Point3 definition_point;
    std::array<std::vector<std::pair<std::uint32_t, std::string>>, 2> connections;
    std::uint32_t point_value = 0;
    // The visibility part.
    bool first_flag = false;
    std::string name;
    std::string description;
    bool second_flag = false;
    std::vector<Handle> entities;
    std::vector<BlockVisibilityState> states;
};

Result<DecodedBlockVisibilityParameter> decode_block_visibility_parameter(DwgStreamSet& set);

// The document's object: the name, description, entities and states.
BlockVisibilityParameter block_visibility_parameter_of(DecodedBlockVisibilityParameter&& decoded);

}  // namespace cad
