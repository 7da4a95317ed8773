/*
 * Reads a counted run of bytes from the main stream and hands it to the compound-file parser,
 * whose result becomes the project.
 */
#include "core/dwg/object_reader/objects/vba_project.h"

#include <vector>

#include "core/dwg/object_reader/build_lookups.h"
#include "core/embedded/compound_file.h"

namespace cad {

Result<DecodedVbaProject> decode_vba_project(DwgStreamSet& set, DwgFormatFamily family) {
    DecodedVbaProject r;
    if (family == DwgFormatFamily::R13R14) return r;
    const auto count = static_cast<std::int32_t>(dwg_read_bit_long(set.main));
    // The stored count is bounded before the read, so a damaged length cannot size the vector.
    const std::uint32_t n = dwg_bounded_count(count, DWG_MAX_VBA_PROJECT_BYTES, dwg_main_bits_left(set), 8);
    const std::vector<std::uint8_t> bytes = dwg_read_byte_vector(set.main, n);
    VbaProjectObject project;
    project.project = compound_file_parse(bytes);
    r.project = std::move(project);
    return r;
}

}  // namespace cad
