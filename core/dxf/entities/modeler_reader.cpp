/*
 * Reads the shared record of the three modeler entities once, then moves the result into whichever
 * entity type the caller asked for. The text lines are gathered raw while the pairs go by, and are
 * decoded and cut only after the whole record has been read.
 */
#include "core/dxf/entities/modeler_reader.h"

#include <array>
#include <utility>

#include "core/dxf/entities/encoded_sat.h"
#include "core/dxf/entities/entity_frame.h"
#include "core/embedded/acis/acis_body_queries.h"

namespace cad {

namespace {

// The plain fields of the modeler-geometry part; the SAT lines (1 and 3) are appended in code.
struct ModelerRecord {
    std::string identifier;
    std::int16_t format_version = 1;  // the modeler format version; only its low eight bits count
};

using M = ModelerRecord;
constexpr auto MODELER_ROWS = std::to_array<DxfField<M>>({
    dxf_text(2, &M::identifier),
    dxf_short(70, &M::format_version),
});
constexpr auto MODELER_FIELDS = dxf_field_table(MODELER_ROWS);

// K needs the ModelerGeometry base. The defaults are assigned first so that the values read from
// the record replace them, and an empty identifier leaves the default one in place.
template <class K>
K modeler_entity(DxfModelerData data, bool keep_identifier) {
    K entity;
    static_cast<ModelerGeometry&>(entity) = default_modeler_geometry();
    entity.common = std::move(data.common);
    if (keep_identifier && !data.identifier.empty()) entity.details->identifier = std::move(data.identifier);
    entity.acis.sat_text.assign(std::move(data.sat_text));
    return entity;
}

}  // namespace

Result<DxfModelerData> dxf_read_modeler_data(DxfPairReader& reader) {
    DxfModelerData data;
    ModelerRecord record;
    std::string buffer;
    auto read = dxf_read_entity_record(reader, data.common, [&](DxfPair& pair) {
        // Each pair ends its own line, so "a" and "b" give "a", LF, "b", LF.
        if (pair.code == 1 || pair.code == 3) {
            buffer += pair.text;
            buffer.push_back('\n');
            return true;
        }
        return dxf_take_fields<MODELER_FIELDS>(record, pair);
    });
    if (!read) return std::move(read).error();
    // Decided after the loop, so code 70 may stand before or after the text. With only the low
    // byte compared, 257 (0x0101) counts as version 1 and 2 does not.
    const bool encoded = (static_cast<std::uint16_t>(record.format_version) & 0xFF) == 1;
    if (encoded && !buffer.empty()) buffer = dxf_decode_text(buffer);
    // Must follow the decoding, since the end marker is looked for in plain text.
    data.sat_text = sat_text_until_end_marker(buffer);
    data.identifier = std::move(record.identifier);
    return data;
}

Result<Solid3D> dxf_read_entity_3dsolid(DxfPairReader& reader) {
    auto data = dxf_read_modeler_data(reader);
    if (!data) return std::move(data).error();
    return modeler_entity<Solid3D>(std::move(*data), true);
}

Result<Entity> dxf_read_entity_modeler_geometry(DxfPairReader& reader, bool region) {
    auto data = dxf_read_modeler_data(reader);
    if (!data) return std::move(data).error();
    if (region) return Entity(modeler_entity<Region>(std::move(*data), false));
    return Entity(modeler_entity<Body>(std::move(*data), false));
}

}  // namespace cad
