#pragma once
// The data every object record begins with: its own handle and extended entity data (the common
// start), then the common entity data or the common object data. The per-type decoders continue
// from where these readers leave the streams.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/dwg/object_reader/object_record.h"

namespace cad {

// The type code the builder gives MULTILEADER records; the common entity reader probes for the
// AC1027 bit of such records.
inline constexpr std::int32_t DWG_MULTILEADER_TYPE_CODE = -3;

// Reactor lists hold at most this many handles.
inline constexpr std::uint32_t DWG_MAX_REACTORS = 100000;

// One block of extended entity data: the application's handle and the raw bytes.
struct DwgEedBlock {
    Handle application = 0;
    std::vector<std::uint8_t> bytes;

    bool operator==(const DwgEedBlock&) const = default;
};

struct DwgCommonStart {
    Handle own_handle = 0;
    std::vector<DwgEedBlock> extended_data;
    std::int32_t type_code = 0;
};

struct DwgEntityCommonData {
    DwgCommonStart start;
    bool graphics_present = false;
    std::optional<std::vector<std::uint8_t>> graphics;
    std::uint8_t entity_mode = 0;
    Handle owner = 0;
    std::vector<Handle> reactors;
    std::optional<Handle> xdictionary;
    bool ac1027_bit = false;
    std::optional<std::pair<Handle, Handle>> previous_and_next;
    EntityColor color;
    std::uint8_t transparency = 0;
    std::optional<Handle> color_handle;
    double linetype_scale = 0.0;
    Handle layer = 0;
    std::uint8_t linetype_flags = 0;
    std::optional<Handle> linetype;
    std::uint8_t material_flags = 0;
    std::optional<Handle> material;
    std::uint8_t shadow_flags = 0;
    std::uint8_t plot_style_flags = 0;
    std::optional<Handle> plot_style;
    std::optional<Handle> full_visual_style;
    std::optional<Handle> face_visual_style;
    std::optional<Handle> edge_visual_style;
    bool invisible = false;
    std::uint8_t line_weight = 0;
};

struct DwgObjectCommonData {
    DwgCommonStart start;
    Handle owner = 0;
    std::vector<Handle> reactors;
    std::optional<Handle> xdictionary;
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
