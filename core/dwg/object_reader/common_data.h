#pragma once
// The data every object record begins with: its own handle and extended entity data (the common
// start), then the common entity data or the common object data. The per-type decoders continue
// from where these readers leave the streams.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/dwg/object_reader/object_record.h"
#include "core/model/entities/common.h"
#include "core/model/extended_data.h"
#include "core/model/objects/object_common.h"

namespace cad {

// The type code the builder gives MULTILEADER records; the common entity reader probes for the
// AC1027 bit of such records.
inline constexpr std::int32_t DWG_MULTILEADER_TYPE_CODE = -3;

// Reactor lists hold at most this many handles.
inline constexpr std::uint32_t DWG_MAX_REACTORS = 100000;

// One block of extended entity data: the application's handle and the raw bytes.
using DwgEedBlock = RawXDataBlock;

struct DwgCommonStart {
    Handle own_handle = 0;
    std::vector<DwgEedBlock> extended_data;
    std::int32_t type_code = 0;
};

// The common entity data: the model's part, filled directly, and beside it what only the DWG
// reading needs. The entity mode goes to `EntityCommon::space` (0 another block, 1 paper space,
// 2 model space, 3 none), the AC1027 data-storage bit to `has_ds_data`, the line-weight index to
// `line_weight` (before AC1015 there is none: it stays ByLayer), linetype flags 1 and 2 to the
// names "ByBlock" and "Continuous" (flags 3 leave the name to the builder, which looks up
// `linetype_handle`). The owner is the one read (0 unless the mode is 0); the builder replaces it
// for modes 1 and 2.
struct DwgEntityCommonData {
    EntityCommon common;
    // Raw until the builder reads them against the drawing's application ids.
    std::vector<DwgEedBlock> extended_data;
    // The layer record; the builder gives `common.layer` its name.
    Handle layer = 0;
    // AC1012 to AC1015: the previous and next entity of the old entity chain.
    std::optional<std::pair<Handle, Handle>> previous_and_next;
    // Set even when the graphics are empty (a size of 0).
    bool graphics_present = false;
};

// The common object data: the model's part and the raw extended data.
struct DwgObjectCommonData {
    ObjectCommon common;
    std::vector<DwgEedBlock> extended_data;
};

// The common start; stores the own handle in the set's record header.
DwgCommonStart dwg_read_record_handle_and_eed(DwgStreamSet& set, std::int32_t type_code);
DwgEntityCommonData dwg_read_entity_common(DwgStreamSet& set, std::int32_t type_code);
DwgObjectCommonData dwg_read_object_common(DwgStreamSet& set, std::int32_t type_code);

// The probe's decision from the opening BS read with the AC1027 bit (p1) and without it (p0).
bool dwg_multileader_probe_reads_bit(std::uint16_t p1, std::uint16_t p0);

// Advances the main stream over the common entity fields that follow the AC1027 bit (the bit
// itself when `leading_bit` is set) and reads the BS that opens the entity's own data. Returns
// that BS and the linetype scale read on the way.
std::pair<std::uint16_t, double> skip_common_entity_bits(bool material, bool visual_style, DwgStreamSet& set,
                                                         bool leading_bit);

}  // namespace cad
