#pragma once
// The state the builder's phases share for one build.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/dwg/dwg_document_builder.h"
#include "core/dwg/object_reader/entities/polylines.h"
#include "core/model/notifications.h"

namespace cad {

namespace platform {
class WorkPool;
}

// A block's listing of its entities, as its table record gives it.
struct DwgBlockListing {
    Handle block = 0;
    std::vector<Handle> entities;
};

// The listing that lists each entity, by the entity's place: for each place p of the `places`
// that `entity_index` names, 1 + the number of the last listing, in the order of `listings`, that
// holds the handle the index names at p; 0 where none does. Handles the index lacks are passed
// over. The look-ups run on `pool`; the result does not depend on its size.
std::vector<std::uint32_t> dwg_listing_by_place(const HandleMap<std::size_t>& entity_index,
                                                std::size_t places,
                                                const std::vector<DwgBlockListing>& listings,
                                                platform::WorkPool& pool);

struct DwgBuildState {
    const DwgObjectReader* reader = nullptr;
    Document* document = nullptr;
    NotificationList notifications;
    ReaderDiagnostics diagnostics;
    // The object map's handle count and its highest handle.
    std::size_t handle_count = 0;
    Handle last_handle = 0;
    std::unordered_map<std::uint16_t, DwgTypeCode> class_type_codes;
    std::unordered_set<std::uint16_t> entity_class_numbers;
    std::unordered_map<std::uint16_t, std::string> class_names;
    std::unordered_map<std::uint16_t, std::string> class_dxf_names;
    DwgNameIndex names;
    // The located records, ascending by handle. The table pass takes the table records out; the
    // rest is freed once decoded.
    std::vector<DwgRecordCatalogEntry> catalogue;
    // Handles of the object map the catalogue failed on, ascending.
    std::vector<Handle> catalogue_failed;
    // The block headers' listings of their entities, in the order of the table records; the
    // ownership pass links the entities to them, then files them in the document.
    std::vector<DwgBlockListing> block_listings;
    // Handles of the decoded VIEW, UCS, VPORT and APPID records.
    HandleSet view_handles, ucs_handles, vport_handles, appid_handles;
    std::uint64_t catalogue_failures = 0;
    std::uint32_t table_records_skipped = 0;
    std::uint32_t records_skipped = 0;
    std::uint64_t table_records_decoded = 0;
    std::uint64_t pass2_decoded = 0;
    // What the commits gather for the post pass: POLYLINE headers in commit order, and the
    // vertices, SEQENDs and attributes of every owner across chunks.
    std::vector<DwgHeldPolyline> held_polylines;
    HandleMap<std::vector<DwgVertexRecord>> vertex_records_by_owner;
    HandleMap<Handle> seqends_by_owner;
    HandleMap<std::vector<Attribute>> attributes_by_owner;
    // The ATTRIB and SEQEND records each INSERT with attributes names, and the SEQEND records that
    // name no owner and that no POLYLINE or INSERT has taken yet.
    HandleMap<DwgOwnedHandles> owned_by_insert;
    HandleSet seqends_without_owner;
};

// Frees what `container` holds: assigning `{}` to a vector would keep its capacity.
template <class T>
void dwg_release(T& container) {
    T().swap(container);
}

// Pushes the failure as an error notice and a diagnostic of the objects section.
void dwg_note_record_failure(DwgBuildState& state, std::string_view code, std::string message,
                             std::optional<std::uint64_t> offset, Handle handle,
                             std::optional<DwgTypeCode> type_code);

// The table pass: the symbol-table records into the document's tables.
void dwg_table_pass(DwgBuildState& state);

}  // namespace cad
