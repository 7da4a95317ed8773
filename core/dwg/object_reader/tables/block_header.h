#pragma once
// Decoders of the block header, the block control object, the viewport-entity-header control
// object and the viewport entity header.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/dwg/object_reader/object_record.h"
#include "core/dwg/object_reader/tables/entry_flags.h"
#include "core/geometry/matrix.h"
#include "core/model/read_error.h"

namespace cad {

// Lists of a block header and of the block control hold at most this many items.
inline constexpr std::uint32_t DWG_MAX_TABLE_LIST = 100000;

struct DecodedBlockHeader {
    std::string name;
    std::string xref_path;
    std::optional<std::string> description;  // from AC1015
    bool anonymous = false;
    bool has_attribute_definitions = false;
    bool is_xref = false;
    bool is_overlaid = false;
    std::optional<bool> loaded;                // from AC1015
    std::optional<std::uint32_t> owned_count;  // from AC1018, neither xref nor overlaid
    Point3 base_point;
    // Each non-zero; as many as insert handles.
    std::vector<std::uint8_t> insert_count_bytes;
    std::int32_t preview_size = 0;  // the clamped count
    std::vector<std::uint8_t> preview;
    // From AC1021 on.
    bool ac21 = false;
    std::uint16_t insert_units = 0;
    bool explodable = false;
    std::uint8_t block_scaling = 0;
    Handle first_handle = 0;
    Handle block_entity = 0;
    Handle end_block_entity = 0;
    std::vector<Handle> owned;     // from AC1018
    std::vector<Handle> inserts;   // from AC1015
    std::optional<Handle> layout;  // from AC1015
};

struct DecodedBlockControl {
    std::vector<Handle> entries;
    std::uint32_t entry_count = 0;
    Handle model_space = 0;
    Handle paper_space = 0;
};

struct DecodedVpEntHdrControl {
    std::vector<Handle> entries;
    std::uint32_t entry_count = 0;
};

struct DecodedVpEntHdr {
    std::string name;
    bool flag64 = false;
    bool xref_index_256 = false;
    bool xref_dependent = false;
    bool flag1 = false;
    Handle handles[3] = {0, 0, 0};
};

Result<DecodedBlockHeader> decode_block_header(DwgStreamSet& set, DwgFormatFamily family);
Result<DecodedBlockControl> decode_block_control(DwgStreamSet& set);
Result<DecodedVpEntHdrControl> decode_vp_ent_hdr_control(DwgStreamSet& set);
Result<DecodedVpEntHdr> decode_vp_ent_hdr(DwgStreamSet& set);

// The entry list of a control object of the other tables (layers, text styles, linetypes, views,
// UCSs, viewports, registered applications, dimension styles) of type `control`: BL count, then
// that many H; the linetype control adds its ByLayer and ByBlock linetypes after them, and from
// AC1015 on the dimension-style control an RC count after the BL and that many H after the
// entries. Nothing of it is kept (each entry is a record of its own); it is read so that a record
// too short for its list is told as cut short.
void dwg_read_table_control_entries(DwgStreamSet& set, DwgTypeCode control);

}  // namespace cad
