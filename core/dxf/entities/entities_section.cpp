/*
 * Reads the entity records of a section and stores them in the document, keeping one bad record
 * from ending the read. The loop routes each name to a reader, the containment step turns that
 * reader's own failures into a notification, a diagnostic and a skipped record, and good entities
 * go to a callback. When storing, handles are settled against the document's index before the
 * entity is added, so the first holder of a handle keeps it. Errors of the pair source are not
 * contained there but go back to the loop, which applies the strict or lenient rule.
 */
#include "core/dxf/entities/entities_section.h"

#include <exception>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/dxf/entities/unknown_entity_note.h"
#include "core/dxf/entities/unknown_entity_reader.h"
#include "core/dxf/record_recovery.h"
#include "core/model/handle_text.h"
#include "core/platform/saturating.h"

namespace cad {

namespace {

using platform::add_saturating;

// Takes the place from where the reader stands now, so call it before skipping the rest of the
// record.
void report_dropped_record(DxfPairReader& reader, Document& document, ReaderDiagnostics* diagnostics,
                           std::string message) {
    if (diagnostics) {
        push_diagnostic(*diagnostics, diagnostic_at_reader_location(reader.location_ref(),
                                                                    "record-decode-failed", 3, message));
    }
    // The diagnostic above copies the message; it may be moved only here, at its last use.
    push_notification(document.notifications, NOTIFICATION_FAILURE, std::move(message));
}

// Tells the damaged values that the reader of one entity record noted on `reader`, when the record
// is kept: "Damaged {name} record at {place} (handle {h}): {what}" as a failure notification and a
// "value-damaged" diagnostic (when `diagnostics` is given). The handle is the one the record
// carries, else the one read before the value. A record that is not kept is told as dropped
// instead: its noted values go with it.
void report_damaged_entity_values(DxfPairReader& reader, Document& document, ReaderDiagnostics* diagnostics,
                                  const DxfEntityRead& read) {
    if (!reader.has_damaged_values()) return;
    // Taken off the reader even when no entity was kept; otherwise the values would be told
    // against the next record.
    std::vector<DxfDamagedValue> values = reader.take_damaged_values();
    if (!read.entity) return;
    const Handle record_handle = entity_common_of(*read.entity).handle;
    for (DxfDamagedValue& value : values) {
        // A handle of 0 counts as none, and then both the message and the diagnostic leave it out.
        const Handle handle = record_handle != 0 ? record_handle : value.at.handle.value_or(0);
        std::string message = "Damaged " + dxf_name_text(value.at.record_type.value_or("entity")) +
                              " record at " + dxf_location_text(value.at);
        if (handle != 0) message += " (handle " + handle_hex_text(handle) + ")";
        message += ": " + value.what;
        if (diagnostics) {
            ReaderDiagnostic diagnostic =
                diagnostic_at_reader_location(value.at, "value-damaged", 3, message);
            if (handle != 0) diagnostic.handle = handle;
            push_diagnostic(*diagnostics, std::move(diagnostic));
        }
        push_notification(document.notifications, NOTIFICATION_FAILURE, std::move(message));
    }
}

// An error from the hook is returned as the reader's own error, so it takes the same path as a
// real record fault, and the routed reader does not run.
DxfEntityRead run_reader(DxfPairReader& reader, DxfEntityRoute route, std::string_view name,
                         DwgVersion version, DxfEntityFaultHook hook) {
    if (hook) {
        if (auto error = hook(name)) return DxfEntityRead::reader_error(std::move(*error));
    }
    return dxf_read_routed_entity(reader, route, name, version);
}

}  // namespace

// Three outcomes meet here: a finished read is returned at once, an error of the pair source is
// returned for the caller to judge, and a fault of the record itself or a lack of memory falls
// through to the dropping steps at the end.
DxfEntityRead dxf_read_entity_contained(DxfPairReader& reader, DxfEntityRoute route, std::string_view name,
                                        Document& document, ReaderDiagnostics* diagnostics,
                                        DxfEntityFaultHook entity_fault_hook) {
    std::string message;
    try {
        DxfEntityRead read = run_reader(reader, route, name, document.version, entity_fault_hook);
        dxf_report_loose_record_names(reader, document, diagnostics);
        report_damaged_entity_values(reader, document, diagnostics, read);
        // An error with own_error unset belongs to the pair source. It is returned untouched,
        // since skipping ahead would need that same source.
        if (!read.error || !read.own_error) return read;
        message = display_read_error(*read.error);
    } catch (const std::bad_alloc&) {
        // The name comes from the file and may be very long, so 64 characters at most go into the
        // message.
        message = "Out of memory reading " + std::string(name.substr(0, 64));
    } catch (const std::length_error&) {
        message = "Out of memory reading " + std::string(name.substr(0, 64));
    }
    dxf_report_loose_record_names(reader, document, diagnostics);
    // After an exception the values noted so far are still on the reader. The empty read makes
    // this call discard them, as the record is told as dropped instead.
    report_damaged_entity_values(reader, document, diagnostics, DxfEntityRead::empty());
    report_dropped_record(reader, document, diagnostics, std::move(message));
    auto skip = dxf_skip_record_rest(reader);
    // If even the skip fails, the source itself is at fault, and the caller gets that error in
    // place of an empty result.
    if (!skip) return DxfEntityRead::source_error(std::move(skip).error());
    return DxfEntityRead::empty();
}

void dxf_settle_entity_handle(Document& document, EntityCommon& common) {
    if (common.handle == 0) return;
    // The entity already stored keeps the handle, and the newcomer is stored with a fresh one.
    if (document.entity_index.contains(common.handle)) {
        common.handle = 0;
        return;
    }
    // Taking the maximum means neither value ever goes down. With next_handle 0x20, a handle of
    // 0x2F raises it to 0x30, while a handle of 0x10 leaves it alone.
    document.next_handle = std::max(document.next_handle, handle_add(common.handle, 1));
    document.header.handseed = std::max(document.header.handseed, handle_add(common.handle, 1));
}

namespace {

// The handles of a section entity and of its attributes settled against those already stored.
void settle_section_entity(Document& document, Entity& entity) {
    dxf_settle_entity_handle(document, entity_common(entity));
    if (auto* insert = std::get_if<Insert>(&entity)) {
        for (Attribute& attribute : insert->attributes) {
            // The insert and its attributes are not stored yet, so a match means that an earlier
            // entity holds the handle.
            if (attribute.common.handle != 0 && document.entity_index.contains(attribute.common.handle)) {
                attribute.common.handle = 0;
            }
        }
    }
}

}  // namespace

void dxf_store_section_entity(Document& document, Entity&& entity, std::uint64_t& counter) {
    const std::size_t before = document.entities.size();
    // Must come before the entity is added: once its own handle is indexed, it would look like a
    // duplicate of itself.
    settle_section_entity(document, entity);
    add_entity(document, std::move(entity));
    const std::size_t after = document.entities.size();
    // The growth of the list is counted, not the call, so the counter follows what was really
    // stored. The test also keeps the unsigned difference from wrapping.
    if (after > before) counter = add_saturating(counter, after - before);
}

void dxf_store_section_node(Document& document, EntityNode&& node, std::uint64_t& counter) {
    const std::size_t before = document.entities.size();
    // The entity is changed inside its node, so the node built elsewhere can be stored without
    // rebuilding it.
    settle_section_entity(document, node.make_mut());
    add_entity_node(document, std::move(node));
    const std::size_t after = document.entities.size();
    if (after > before) counter = add_saturating(counter, after - before);
}

void dxf_store_section_entity(Document& document, Entity&& entity, std::uint64_t& counter,
                              EntityNodeFiller& filler) {
    dxf_store_section_node(document, EntityNode(std::move(entity), filler), counter);
}

Result<void> dxf_read_entities(DxfPairReader& reader, Document& document, std::uint64_t& counter,
                               ReaderDiagnostics* diagnostics, DxfEntityFaultHook entity_fault_hook,
                               bool lenient) {
    // The nodes take their places in runs: the slab's lock once a run rather than once a node.
    EntityNodeFiller filler;
    // The filler is declared outside the loop and captured by reference, so all entities of the
    // section share its runs.
    return dxf_read_entity_records(
        reader, document, diagnostics, entity_fault_hook, lenient,
        [&](Entity&& entity) { dxf_store_section_entity(document, std::move(entity), counter, filler); });
}

Result<void> dxf_read_entity_records(DxfPairReader& reader, Document& document,
                                     ReaderDiagnostics* diagnostics, DxfEntityFaultHook entity_fault_hook,
                                     bool lenient, const std::function<void(Entity&&)>& take,
                                     std::uint64_t stop_offset, bool* stopped) {
    return dxf_for_each_section_record(
        reader, document, diagnostics, lenient, "ENTITIES", DxfResume::Entity, stop_offset, stopped,
        [&](DxfPair& pair) -> Result<void> {
            // The name is moved out of the pair, so pair.text must not be read after this.
            const std::string name = std::move(pair.text);

            DxfEntityRoute route = dxf_route_entity_name(name, DxfEntityContext::EntitiesSection);
            DxfEntityRead read;
            // Add-on names are tried only when routing knows no reader, so a routed name always
            // wins. These reads bypass the containment step, and an error they return is treated
            // as one of the pair source.
            if (route == DxfEntityRoute::Unrouted && dxf_is_addon_entity_name(name)) {
                try {
                    auto addon = dxf_read_entity_addon(reader, name);
                    read = addon ? DxfEntityRead::of(Entity(std::move(*addon)))
                                 : DxfEntityRead::source_error(std::move(addon).error());
                } catch (const std::bad_alloc&) {
                    // Here read keeps its initial state, so nothing is stored and the loop goes on
                    // with the next record.
                    report_dropped_record(reader, document, diagnostics,
                                          "Out of memory reading " + name.substr(0, 64));
                    auto skip = dxf_skip_record_rest(reader);
                    if (!skip) return std::move(skip).error();
                }
            } else {
                std::optional<DxfLocation> damaged_name;
                // An unknown name is noted before its record is read, while the reader still
                // stands at its start. The report on a damaged name waits until after the read
                // because it needs the result.
                if (route == DxfEntityRoute::Unrouted)
                    damaged_name = dxf_note_unknown_entity(reader, document, name);
                read =
                    dxf_read_entity_contained(reader, route, name, document, diagnostics, entity_fault_hook);
                if (damaged_name)
                    dxf_report_damaged_entity_name(document, diagnostics, *damaged_name, name, read);
            }
            // Faults of a contained record were already dropped and come back empty, so what
            // arrives here is treated as an error of the pair source, and lenient decides whether
            // the section goes on.
            if (read.error) {
                return dxf_drop_damaged_record(reader, document, diagnostics, lenient, name, *read.error,
                                               DxfResume::Entity);
            }
            if (read.entity) take(std::move(*read.entity));
            return {};
        });
}

}  // namespace cad
