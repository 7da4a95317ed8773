/*
 * Collects binary modeler data keyed by entity handle while reading pairs, and hands it to the
 * entities in one pass when reading stops. Code 0 closes the record in progress and resets the
 * collecting state, so nothing leaks from one record into the next. Every return path attaches
 * what was collected, including the one that reports an error.
 */
#include "core/dxf/acdsdata_section.h"

#include <string>
#include <utility>
#include <vector>

#include "core/dxf/dxf_fields.h"
#include "core/dxf/objects/dxf_group_values.h"
#include "core/dxf/record_recovery.h"
#include "core/model/entities/acis_body_data.h"

namespace cad {

namespace {

struct DataRecord {
    Handle handle = 0;
    std::vector<std::uint8_t> bytes;
};

// Replaces the body's binary data and sets the format flags to match, so both must change
// together.
void attach(AcisBody& body, std::vector<std::uint8_t> bytes) {
    body.sab_bytes = SharedValue<std::vector<std::uint8_t>>(std::move(bytes));
    body.is_binary = true;
    body.is_text = false;
    body.flag = ACIS_SOURCE_ACDSDATA;
}

void attach_records(std::vector<DataRecord>& records, Document& document) {
    for (auto& record : records) {
        Entity* entity = entity_by_handle_mut(document, record.handle);
        // A handle that names no entity is skipped, and its bytes go unused.
        if (!entity) continue;
        ModelerGeometry* modeler = nullptr;
        if (auto* solid = std::get_if<Solid3D>(entity)) {
            modeler = solid;
        } else if (auto* region = std::get_if<Region>(entity)) {
            modeler = region;
        } else if (auto* body = std::get_if<Body>(entity)) {
            modeler = body;
        } else if (auto* surface = std::get_if<Surface>(entity)) {
            // `modeler` stays null for a surface, so the loop moves on without setting a reference
            // point.
            attach(surface->acis, std::move(record.bytes));
        }
        if (!modeler) continue;
        // Solids, regions and bodies move to the centre of their body, else to its translation.
        attach(modeler->acis, std::move(record.bytes));
        // The point is computed from the body, so the bytes must be attached first. Without a
        // point the old one stays.
        if (const auto point = acis_body_reference_point(modeler->acis)) modeler->reference_point = *point;
    }
}

}  // namespace

Result<void> dxf_read_acdsdata_section(DxfPairReader& reader, Document& document, bool lenient) {
    std::vector<DataRecord> records;
    bool in_asm_data = false;
    std::optional<Handle> handle;
    std::vector<std::uint8_t> buffer;
    for (;;) {
        auto next = reader.next_pair();
        if (!next) {
            // The record being collected is dropped; the records before it are kept.
            buffer.clear();
            in_asm_data = false;
            handle.reset();
            const std::string kind = reader.location_ref().record_type.value_or("ACDSDATA");
            auto dropped = dxf_drop_damaged_record(reader, document, nullptr, lenient, kind, next.error());
            if (!dropped) {
                attach_records(records, document);
                return dropped;
            }
            continue;
        }
        if (!next->has_value()) break;
        DxfPair& pair = **next;
        switch (pair.code) {
            case 2:
                in_asm_data = pair.text == "ASM_Data";
                break;
            case 310:
                // One record's data may span several 310 pairs, which append to the same buffer.
                // Those outside ASM_Data are ignored.
                if (in_asm_data) dxf_decode_hex_bytes(buffer, pair.text);
                break;
            case 320:
                // A text that is no handle leaves an earlier valid one in place.
                if (const auto h = dxf_handle_trimmed(pair.text)) handle = *h;
                break;
            case 0: {
                // Only a record with both data and a handle is kept.
                if (in_asm_data && !buffer.empty() && handle) records.push_back({*handle, buffer});
                buffer.clear();
                in_asm_data = false;
                handle.reset();
                if (pair.text == "ENDSEC") {
                    attach_records(records, document);
                    return {};
                }
                if (dxf_ends_section(pair)) {
                    // This pair opens what follows the section, so it goes back for the next
                    // reader, unlike ENDSEC, which is consumed.
                    reader.push_back(std::move(pair));
                    attach_records(records, document);
                    return {};
                }
                break;
            }
            default:
                break;
        }
    }
    attach_records(records, document);
    return {};
}

}  // namespace cad
