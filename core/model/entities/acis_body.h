#pragma once
// The solid-modeler (ACIS) data of 3DSOLID, REGION, BODY and surface entities: SAT text or SAB
// bytes as read, with the values the DWG decoders and the geometry code keep beside them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/geometry/matrix.h"
#include "core/model/entities/value_box.h"
#include "core/model/handle.h"

namespace cad {

// One reference entry a DWG body stores beside its SAB data: two numbers and a handle.
struct ModelerReference {
    std::int32_t first = 0;
    std::int32_t second = 0;
    std::optional<Handle> handle;  // none where the record stores 0

    bool operator==(const ModelerReference&) const = default;
};

// The 16-byte identifier of a DWG body (AC1027 on), in its four parts.
struct ModelerIdentifier {
    std::uint32_t part_1 = 0;
    std::uint16_t part_2 = 0;
    std::uint16_t part_3 = 0;
    std::array<std::uint8_t, 8> part_4{};

    bool operator==(const ModelerIdentifier&) const = default;
};

// What a DWG record stores around its modeler data, kept apart so that a body stays small.
struct AcisRecordValues {
    std::vector<ModelerReference> references;
    ModelerIdentifier identifier;
    std::uint32_t trailing_value = 0;
    std::uint32_t isoline_count = 0;
    bool identifier_present = false;
    bool wireframe_present = false;
    bool point_present = false;
    bool wires_present = false;
    bool trailing_empty = false;

    bool operator==(const AcisRecordValues&) const = default;
};

struct AcisBody {
    // SAT text: lines, each ending with a line feed, without the end-marker line. Shared between
    // copies; replace it as a whole to change it.
    SharedValue<std::string> sat_text;
    // SAB bytes (binary form). Shared between copies like the text.
    SharedValue<std::vector<std::uint8_t>> sab_bytes;
    bool is_text = true;     // the data are SAT text
    bool is_binary = false;  // the data are the SAB bytes; readers parse them instead of the text
    std::vector<Point3> cached_geometry;
    // A second body a DWG surface record carries after its wireframe.
    Box<AcisBody> second_body;
    double value_1 = 0.0;
    double value_2 = 0.0;
    double value_3 = 0.0;
    std::uint32_t value_4 = 0;
    std::uint8_t flag = 0;
    ValueBox<AcisRecordValues> record;
    std::uint8_t format_version = 1;  // 1 SAT, 2 SAB

    bool operator==(const AcisBody&) const = default;
};

}  // namespace cad
