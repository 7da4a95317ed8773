#pragma once
// The record dispatcher of the builder's record decoding: one record of the objects section into
// the fragment of its chunk, by its dispatch code. Entities are built by their kind's arm, or by
// the class-entity readers; an entity of a kind no reader takes stays an unknown entity holding
// its bytes. Objects are decoded through the registry or the chain of class-name readers and
// turned into the model's objects, or kept as unknown objects with their bytes.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/dwg/dwg_build_xdata.h"
#include "core/dwg/dwg_document_builder.h"
#include "core/dwg/object_reader/decoder_registry.h"
#include "core/dwg/object_reader/entities/block_refs.h"
#include "core/dwg/object_reader/entities/polylines.h"
#include "core/model/document.h"
#include "core/model/objects/doc_object.h"

namespace cad {

// What every chunk reads and nobody changes while the records decode.
struct DwgChunkContext {
    const DwgObjectReader* reader = nullptr;
    DwgVersion version = DwgVersion::AC1015;
    Handle model_space = 0;
    Handle paper_space = 0;
    const DwgNameIndex* names = nullptr;
    const std::unordered_set<std::uint16_t>* entity_class_numbers = nullptr;
    const std::unordered_map<std::uint16_t, std::string>* class_names = nullptr;
    const std::unordered_map<std::uint16_t, std::string>* class_dxf_names = nullptr;
    // What the entities' extended data decodes against; without it they keep none.
    const DwgXDataNames* xdata = nullptr;
    bool photometric_lighting = false;
};

// The result of one chunk. The keyed lists hold each handle once per record in record order; the
// commit inserts them in order, so a later record replaces an earlier one.
struct DwgDocumentFragment {
    std::vector<EntityNode> entities;
    // The handles of `entities`, one for one, gathered by the decoding thread so that the commit
    // reads no entity.
    std::vector<Handle> entity_handles;
    std::vector<std::pair<Handle, DocObject>> objects;
    std::vector<std::pair<Handle, std::vector<RawXDataBlock>>> object_xdata;
    std::vector<std::pair<Handle, Handle>> extension_dictionaries;
    std::vector<std::pair<Handle, std::vector<Handle>>> object_reactors;
    std::vector<DwgRecordDiagnostic> diagnostics;
    // A copy of each decoded BLOCKVISIBILITYPARAMETER, for the document's map of them.
    std::vector<std::pair<Handle, BlockVisibilityParameter>> block_visibility_parameters;
    // The block each BLOCKREPRESENTATION record names, under the record's handle.
    std::vector<std::pair<Handle, Handle>> block_representations;
    // Context-data records by handle to their annotation scale (none for a scale of 0).
    std::vector<std::pair<Handle, Handle>> context_data_scales;
    // Fields by handle, for the document's field map.
    std::vector<std::pair<Handle, FieldRecord>> fields;
    std::vector<std::pair<Handle, LinetypeDefinitionRecord>> linetype_definitions;
    std::vector<std::pair<Handle, LinetypeComponentRecord>> linetype_components;
    // View representations by handle to the handles they list.
    std::vector<std::pair<Handle, std::vector<Handle>>> view_representations;
    // Owners of section view definitions, each once.
    std::vector<Handle> section_view_owners;
    // The first section view style of the chunk.
    std::optional<SectionViewStyleSettings> section_view_style;
    // POLYLINE headers with the records they name, kept apart until their vertices are joined.
    std::vector<DwgHeldPolyline> held_polylines;
    // VERTEX records under the owner read from the record, in record order.
    HandleMap<std::vector<DwgVertexRecord>> vertex_records_by_owner;
    // The SEQEND of each owner; a later one replaces an earlier one.
    HandleMap<Handle> seqends_by_owner;
    // ATTRIB payloads under the owner read from the record, in record order.
    HandleMap<std::vector<Attribute>> attributes_by_owner;
    // The ATTRIB and SEQEND records each INSERT with attributes names, under the INSERT's handle.
    HandleMap<DwgOwnedHandles> owned_by_insert;
    // The handles of SEQEND records that name no owner (an entity mode other than 0), in record
    // order: their POLYLINE or INSERT may still name them.
    std::vector<Handle> seqends_without_owner;
    // The places of the chunk's entity nodes; its run ends with the chunk.
    EntityNodeFiller node_filler;
};

// The class name and the DXF name of a class number; "DWG_OBJ_" and the number when there is no
// class record.
std::string dwg_class_name_by_type_code(const std::unordered_map<std::uint16_t, std::string>& class_dxf_names,
                                        std::uint16_t type);

// Whether the dispatch code is an entity's (classes by the set of entity classes).
bool dwg_code_is_entity(DwgTypeCode code, const std::unordered_set<std::uint16_t>& entity_class_numbers);

// "0x" and upper-case hexadecimal digits without leading zeros.
std::string dwg_handle_text(Handle handle);

// The unknown object of a record that nothing decodes: its type name, its main-stream bytes and
// its handle-stream size.
Unknown dwg_unknown_object(const DwgChunkContext& context, const DwgRecordCatalogEntry& entry,
                           const ObjectCommon& common, const DwgStreamSet& streams);

// The notice of a record decoded and kept whose reading went past its stated size
// (`dwg_record_overrun` gives `overrun`).
DwgRecordDiagnostic dwg_record_cut_short(const DwgRecordCatalogEntry& entry, const std::string& overrun);

// Decodes one record into the fragment. A damaged record becomes one diagnostic in the fragment
// and an unknown record holding its bytes; nothing escapes.
void dwg_decode_record_contained(const DwgChunkContext& context, const DwgRecordCatalogEntry& entry,
                                 DwgDocumentFragment& fragment);

// Decodes one chunk of catalogue entries into a new fragment.
DwgDocumentFragment dwg_decode_record_chunk(const DwgChunkContext& context,
                                            std::span<const DwgRecordCatalogEntry> entries);

// Test seam: while set, `arm` replaces the registry's arm of the entity code `code` (null clears).
void dwg_set_entity_arm_override(DwgTypeCode code, DwgEntityArm arm);

// Test seam, set through `dwg_set_fault_hook`.
void dwg_run_fault_hook(DwgFaultPoint point, Handle handle);

}  // namespace cad
