#pragma once
// The ENTITIES section reader and the containment of one entity record shared with the block
// reader: a record whose own reader fails (or runs out of memory) is dropped with a notification
// and a diagnostic, and reading goes on; an error of the pair source ends the section in a strict
// read and drops the record in a lenient one.

#include <cstdint>
#include <functional>
#include <limits>
#include <string_view>

#include "core/dxf/entities/entity_routing.h"
#include "core/dxf/section_context.h"
#include "core/model/document.h"

namespace cad {

// Reads the body of an ENTITIES section up to (0, "ENDSEC"), the end of the stream, or a
// (0, "SECTION") or (0, "EOF") pair, which is pushed back. `counter` grows by the entities stored
// (saturating). Diagnostics of dropped records go to `diagnostics` when given; `entity_fault_hook`
// is the test seam of the entity readers (null in normal use). An error of the pair source ends
// the section, or with `lenient` drops only the record it met (see `dxf_drop_damaged_record`).
Result<void> dxf_read_entities(DxfPairReader& reader, Document& document, std::uint64_t& counter,
                               ReaderDiagnostics* diagnostics, DxfEntityFaultHook entity_fault_hook = nullptr,
                               bool lenient = false);

// The loop of `dxf_read_entities` on its own: each entity read goes to `take` instead of the
// document, whose notifications (and version) the readers use. With `stop_offset` the loop stops
// at the first record whose (0, name) pair starts at or after that byte offset: the pair is left
// pending and `stopped` is set.
Result<void> dxf_read_entity_records(DxfPairReader& reader, Document& document,
                                     ReaderDiagnostics* diagnostics, DxfEntityFaultHook entity_fault_hook,
                                     bool lenient, const std::function<void(Entity&&)>& take,
                                     std::uint64_t stop_offset = std::numeric_limits<std::uint64_t>::max(),
                                     bool* stopped = nullptr);

// Stores an entity of the ENTITIES section as `dxf_read_entities` does: its handle settled, the
// handles of its attributes that are already indexed cleared; `counter` grows by the entities
// stored (saturating).
void dxf_store_section_entity(Document& document, Entity&& entity, std::uint64_t& counter);

// The same with the entity's node placed from `filler`'s run, for a reader that stores the section's
// entities one after another on one thread.
void dxf_store_section_entity(Document& document, Entity&& entity, std::uint64_t& counter,
                              EntityNodeFiller& filler);

// `dxf_store_section_entity` for an entity already in a node (built by the reader of a chunk of
// the section on another thread); the node itself is stored.
void dxf_store_section_node(Document& document, EntityNode&& node, std::uint64_t& counter);

// Reads one record after its (0, name) pair with the reader of `route`. Record faults of the
// record's own reader, std::bad_alloc and std::length_error drop the record: a failure notification
// and a "record-decode-failed" diagnostic are written, the rest of the record is skipped, and the
// result is empty. Errors of the pair source come back as they are. A non-null `entity_fault_hook`
// runs first (see `DxfEntityFaultHook`). The sub-records that the reader took in by a loosely
// matched name are judged then (`dxf_report_loose_record_names`).
DxfEntityRead dxf_read_entity_contained(DxfPairReader& reader, DxfEntityRoute route, std::string_view name,
                                        Document& document, ReaderDiagnostics* diagnostics,
                                        DxfEntityFaultHook entity_fault_hook = nullptr);

// The handle an entity keeps when it is stored: 0 (a fresh one is given) when its handle is
// already indexed; an explicit handle raises the next handle and the handle seed above it.
void dxf_settle_entity_handle(Document& document, EntityCommon& common);

}  // namespace cad
