#pragma once
// The VBA project object: its bytes read as an OLE compound file. R13 and R14 drawings store none
// that the reader takes.

#include <cstdint>
#include <optional>

#include "core/dwg/object_reader/object_record.h"
#include "core/model/objects/auxiliary_objects.h"
#include "core/model/read_error.h"
#include "core/model/versions.h"

namespace cad {

// The most bytes of a project that are parsed; a longer project is cut to them.
inline constexpr std::uint32_t DWG_MAX_VBA_PROJECT_BYTES = 100000;

struct DecodedVbaProject {
    std::optional<VbaProjectObject> project;  // none for an R13 or R14 drawing: nothing was read
};

Result<DecodedVbaProject> decode_vba_project(DwgStreamSet& set, DwgFormatFamily family);

}  // namespace cad
