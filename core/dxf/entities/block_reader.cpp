/*
 * Turns the pairs of a DXF block definition into a DxfBlockDefinition and puts such a definition
 * into the document. Reading and storing are separate steps: dxf_read_block_parts collects header,
 * entities and end, and store_block later settles handles and fills the block record.
 * dxf_read_block runs both in a row, while dxf_read_block_records hands each definition to a
 * callback that decides what becomes of it. The readers share the reader's position, so a pair
 * that belongs to the next record is pushed back.
 */
#include "core/dxf/entities/block_reader.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/dxf/entities/block_only_entities.h"
#include "core/dxf/entities/entities_section.h"
#include "core/dxf/entities/entity_frame.h"
#include "core/dxf/entities/unknown_entity_note.h"
#include "core/dxf/record_recovery.h"

namespace cad {

namespace {

// The fields of the BLOCK record; the second name (3) counts only without the first, and the base
// point goes through an accumulator.
constexpr auto BLOCK_HEADER_FIELDS = dxf_field_table<DxfBlockHeader>({
    dxf_text(1, &DxfBlockHeader::xref_path),
    dxf_text(2, &DxfBlockHeader::name),
    dxf_handle(5, &DxfBlockHeader::block_entity_handle),
    dxf_text(8, &DxfBlockHeader::layer),
    dxf_short(70, &DxfBlockHeader::flags),
});

// Offers each pair to the field table first, then to the base point, and last to the code 3
// fallback. Since the fallback needs an empty name, a 3 that follows a filled 2 cannot replace it.
Result<DxfBlockHeader> read_header(DxfPairReader& reader) {
    DxfBlockHeader header;
    auto read = dxf_for_each_record_pair(reader, [&](DxfPair& pair) {
        if (dxf_take_fields<BLOCK_HEADER_FIELDS>(header, pair)) return;
        if (dxf_take_point_axis(header.base_point, pair, 10)) return;
        if (pair.code == 3 && header.name.empty()) header.name = std::move(pair.text);
    });
    if (!read) return std::move(read).error();
    return header;
}

// Gives the entity its stored handle (a fresh one when it has none or its handle is taken) and
// puts it into the entity store and the handle index.
Handle store_entity(Document& document, Entity entity) {
    EntityCommon& common = entity_common(entity);
    dxf_settle_entity_handle(document, common);
    if (common.handle == 0) common.handle = take_handles(document, 1);
    // Copied out now, because `common` refers into `entity`, which is moved into the store below.
    const Handle handle = common.handle;
    // Attributes live inside their insert and get no index entry here. One whose handle is already
    // indexed loses it and takes a fresh one; one that keeps its handle pushes the handseed past
    // it, so 0x50 leaves a handseed of at least 0x51.
    if (auto* insert = std::get_if<Insert>(&entity)) {
        for (Attribute& attribute : insert->attributes) {
            if (attribute.common.handle != 0 && document.entity_index.contains(attribute.common.handle)) {
                attribute.common.handle = 0;
            }
            if (attribute.common.handle == 0) {
                attribute.common.handle = take_handles(document, 1);
            } else {
                document.header.handseed =
                    std::max(document.header.handseed, handle_add(attribute.common.handle, 1));
            }
            attribute.common.owner = handle;
        }
    }
    // The index maps a handle to a place in the store, so the size is read before the append: with
    // 7 entities stored, the new one gets position 7.
    const std::size_t position = document.entities.size();
    new_entity_node(document.entities, std::move(entity));
    document.entity_index.insert_or_assign(handle, position);
    return handle;
}

// The name of the record a BLOCK belongs to: its own, or the space's when the table stored model or
// paper space under the BLOCK's name and gave the space's name as the record's true name.
std::string block_record_name_of(const Document& document, const std::string& name) {
    // A record under the BLOCK's own name wins over the spaces. The name returned may have no
    // record yet; store_block then creates it.
    if (block_record_by_name(document.block_records, name) != nullptr) return name;
    for (const char* space : {"*Model_Space", "*Paper_Space"}) {
        const BlockRecord* record = block_record_by_name(document.block_records, space);
        // The test for an empty name keeps a nameless BLOCK from matching a space record whose
        // block_entity_name is empty too.
        if (record != nullptr && !name.empty() && record->block_entity_name == name) return space;
    }
    return name;
}

// Keeps a fixed order: find or create the record, raise the handle counters, store the BLOCK
// entity, the contents and the ENDBLK, then fill the record with the handles that storing
// returned. `entities` and parts of `header` are moved from on the way.
void store_block(Document& document, DxfBlockHeader& header, std::vector<Entity>& entities, BlockEnd end) {
    // The record of the block's name, created when the drawing has none.
    const std::string record_name = block_record_name_of(document, header.name);
    if (!block_record_by_name_mut(document.block_records, record_name)) {
        BlockRecord record;
        record.name = record_name;
        record.handle = take_handles(document, 1);
        insert_block_record_from_blocks(document.block_records, std::move(record));
    }
    // Only the handle is kept across the stores; the record is looked up again by name once they
    // are done.
    const Handle record_handle = block_record_by_name(document.block_records, record_name)->handle;

    // Fresh handles start above every explicit handle of the definition, so that a handle given
    // to an entity without one never meets a later entity's own.
    Handle highest = std::max(header.block_entity_handle, end.common.handle);
    for (const Entity& entity : entities) {
        highest = std::max(highest, entity_common_of(entity).handle);
        if (const auto* insert = std::get_if<Insert>(&entity)) {
            for (const Attribute& attribute : insert->attributes)
                highest = std::max(highest, attribute.common.handle);
        }
    }
    // Zero means that nothing in the definition carries an explicit handle. Otherwise a highest
    // handle of 0x2F lifts both counters to at least 0x30, and max leaves alone a counter that is
    // already further on.
    if (highest != 0) {
        document.next_handle = std::max(document.next_handle, handle_add(highest, 1));
        document.header.handseed = std::max(document.header.handseed, handle_add(highest, 1));
    }

    Block block = new_block_entity(header.name, dxf_accumulated_point(header.base_point).value_or(Point3{}));
    // A zero here makes store_entity take a fresh handle, so the record below receives
    // block_handle and not the header's value.
    block.common.handle = header.block_entity_handle;
    block.common.layer = header.layer;
    block.common.owner = record_handle;
    // Copied because the block is moved into the store by the next statement.
    const Point3 base_point = block.base_point;
    const Handle block_handle = store_entity(document, Entity(std::move(block)));

    std::vector<Handle> handles;
    for (Entity& entity : entities)
        handles.push_back(store_entity(document, std::move(entity)));

    end.common.owner = record_handle;
    const std::string end_layer = end.common.layer;
    const Handle end_handle = store_entity(document, Entity(std::move(end)));

    BlockRecord* record = block_record_by_name_mut(document.block_records, record_name);
    // Replaces whatever list the record had. It holds the contents only; the BLOCK and ENDBLK
    // entities are reached through their own two handles.
    record->entity_handles = std::move(handles);
    record->xref_path = std::move(header.xref_path);
    // Each flag is one bit of code 70: a value of 5 is 4 + 1 and marks a block that is both
    // anonymous and an external reference.
    record->is_anonymous = (header.flags & 1) != 0;
    record->has_attributes = (header.flags & 2) != 0;
    record->is_xref = (header.flags & 4) != 0;
    record->is_xref_overlaid = (header.flags & 8) != 0;
    record->block_entity_handle = block_handle;
    record->end_block_entity_handle = end_handle;
    // The name as the BLOCK gave it, which differs from record_name when the definition was
    // matched to a space; block_record_name_of compares against this field.
    record->block_entity_name = header.name;
    record->block_entity_layer = header.layer;
    // Without a base point in the header the record keeps the one it has, although the BLOCK
    // entity was placed at the origin.
    if (dxf_accumulated_point(header.base_point)) record->base_point = base_point;
}

}  // namespace

void dxf_store_block_definition(Document& document, DxfBlockDefinition&& block) {
    store_block(document, block.header, block.entities, std::move(block.end));
}

// Loops over the records after the header until something closes the block. Entities stay in the
// definition with the handles they were read with; settling those is left to store_block.
Result<std::optional<DxfBlockDefinition>> dxf_read_block_parts(DxfPairReader& reader, Document& document,
                                                               ReaderDiagnostics* diagnostics,
                                                               DxfEntityFaultHook entity_fault_hook,
                                                               bool lenient) {
    auto header = read_header(reader);
    if (!header) return std::move(header).error();
    std::optional<DxfBlockDefinition> block;
    block.emplace();
    block->header = std::move(*header);
    std::vector<Entity>& entities = block->entities;
    for (;;) {
        auto next = reader.next_pair();
        if (!next) {
            // The record in which the pair source failed, or BLOCK when the location names none.
            const std::string kind = reader.location_ref().record_type.value_or("BLOCK");
            auto dropped = dxf_drop_damaged_record(reader, document, diagnostics, lenient, kind, next.error(),
                                                   DxfResume::Entity);
            if (!dropped) return std::move(dropped).error();
            continue;
        }
        // The header and the entities collected so far are discarded here.
        if (!next->has_value()) return std::optional<DxfBlockDefinition>();
        DxfPair& pair = **next;
        if (pair.code != 0) continue;
        if (pair.text == "BLOCK" || pair.text == "ENDSEC" || dxf_ends_section(pair)) {
            push_notification(document.notifications, NOTIFICATION_FAILURE,
                              "Block definition '" + block->header.name.substr(0, 256) + "' ended by " +
                                  pair.text + " without ENDBLK");
            // The caller's record loop meets this pair as its next one. The message is built first
            // because the pair is moved from here.
            reader.push_back(std::move(pair));
            block->end = default_block_end();
            return block;
        }
        const DxfEntityRoute route = dxf_route_entity_name(pair.text, DxfEntityContext::BlockDefinition);
        if (route == DxfEntityRoute::EndBlk) {
            auto end = dxf_read_entity_endblk(reader);
            if (!end) {
                // The block ends at the next BLOCK or ENDSEC instead.
                auto dropped =
                    dxf_drop_damaged_record(reader, document, diagnostics, lenient, "ENDBLK", end.error());
                if (!dropped) return std::move(dropped).error();
                continue;
            }
            block->end = std::move(*end);
            return block;
        }
        const std::string name = std::move(pair.text);
        std::optional<DxfLocation> damaged_name;
        // An unknown name is noted before the entity's own pairs are read; a damaged one is
        // reported only afterwards, because the report also takes the result of the read.
        if (route == DxfEntityRoute::Unrouted) damaged_name = dxf_note_unknown_entity(reader, document, name);
        DxfEntityRead read =
            dxf_read_entity_contained(reader, route, name, document, diagnostics, entity_fault_hook);
        if (damaged_name) dxf_report_damaged_entity_name(document, diagnostics, *damaged_name, name, read);
        if (read.error) {
            auto dropped = dxf_drop_damaged_record(reader, document, diagnostics, lenient, name, *read.error,
                                                   DxfResume::Entity);
            if (!dropped) return std::move(dropped).error();
            continue;
        }
        // A read can give neither an error nor an entity; the block then gains nothing and the
        // loop goes on.
        if (read.entity) entities.push_back(std::move(*read.entity));
    }
}

Result<void> dxf_read_block_records(DxfPairReader& reader, Document& document, ReaderDiagnostics* diagnostics,
                                    DxfEntityFaultHook entity_fault_hook, bool lenient,
                                    DxfStrayRecords& strays,
                                    const std::function<void(DxfBlockDefinition&&)>& take,
                                    std::uint64_t stop_offset, bool* stopped) {
    return dxf_for_each_section_record(
        reader, document, diagnostics, lenient, "BLOCK", DxfResume::Record, stop_offset, stopped,
        [&](const DxfPair& pair) -> Result<void> {
            if (pair.text != "BLOCK") {
                strays.note(pair, reader.location_ref());
                return {};
            }
            auto block = dxf_read_block_parts(reader, document, diagnostics, entity_fault_hook, lenient);
            if (!block) {
                // A block whose header cannot be read is lost with its entities up to the next BLOCK.
                return dxf_drop_damaged_record(reader, document, diagnostics, lenient, "BLOCK",
                                               block.error());
            }
            // An empty result means the stream ended inside the definition, so `take` never
            // receives a partial block from that case.
            if (*block) take(std::move(**block));
            return {};
        });
}

Result<bool> dxf_read_block(DxfPairReader& reader, Document& document, ReaderDiagnostics* diagnostics,
                            DxfEntityFaultHook entity_fault_hook, bool lenient) {
    auto block = dxf_read_block_parts(reader, document, diagnostics, entity_fault_hook, lenient);
    if (!block) return std::move(block).error();
    if (!*block) return false;
    dxf_store_block_definition(document, std::move(**block));
    return true;
}

}  // namespace cad
