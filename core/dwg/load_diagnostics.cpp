/*
 * Turns a finished DWG load into figures for its caller and moves notices between lists. The
 * summary copies the reader's tallies and takes the other totals from the document as it stands,
 * so notices merged into the document's list afterwards are missing from the error count. Sums
 * with dropped counters saturate instead of wrapping.
 */
#include "core/dwg/load_diagnostics.h"

#include <limits>
#include <utility>

#include "core/model/entity.h"
#include "core/platform/saturating.h"

namespace cad {

namespace {

using platform::add_saturating;

}  // namespace

void dwg_merge_diagnostics(NotificationList& target, NotificationList&& source) {
    for (auto& entry : source.entries)
        push_notification(target, std::move(entry));
    target.dropped = add_saturating(target.dropped, source.dropped);
    target.dropped_failures = add_saturating(target.dropped_failures, source.dropped_failures);
    // The entries were moved from, so the source gives up its storage and counters too; merging it
    // again adds nothing.
    source.entries.clear();
    source.entries.shrink_to_fit();
    source.dropped = 0;
    source.dropped_failures = 0;
}

DwgLoadSummary dwg_load_summary(const Document& document, const DwgLoadCounts& counts,
                                ReaderDiagnostics&& diagnostics) {
    DwgLoadSummary summary;
    summary.version_name = std::string(dwg_version_name(document.version));
    summary.diagnostics = std::move(diagnostics.entries);
    summary.object_sections_read = counts.object_sections_read;
    summary.object_map_handles = counts.object_map_handles;
    summary.decoded_records = counts.decoded_records;
    summary.skipped_records = counts.skipped_records;
    // Null nodes and the block start and end markers are left out: a block start, one line and a
    // block end count as one entity.
    for (const auto& node : document.entities) {
        const Entity* entity = node.get();
        if (entity && entity->kind() != EntityKind::Block && entity->kind() != EntityKind::BlockEnd)
            ++summary.entity_count;
    }
    summary.object_count = document.objects.size();
    summary.table_record_count = document.layers.size() + document.linetypes.size() +
                                 document.text_styles.size() + document.block_records.size() +
                                 document.dim_styles.size() + document.app_ids.size() +
                                 document.views.size() + document.viewports.size() + document.ucs.size() +
                                 document.viewport_entity_headers.size();
    // Failures past the list's limit survive only as a counter, so both are added: three kept and
    // two dropped give five.
    std::uint64_t errors = 0;
    for (const auto& entry : document.notifications.entries)
        if (entry.kind == NOTIFICATION_FAILURE) ++errors;
    summary.error_count = add_saturating(errors, document.notifications.dropped_failures);
    summary.failsafe_mode = counts.failsafe_mode;
    summary.file_header_read = counts.file_header_read;
    summary.objects_read = counts.objects_read;
    summary.reader_kind = counts.reader_kind;
    summary.document_flag = document.load_summary_flag ? 1 : 0;
    return summary;
}

Document dwg_failsafe_empty_document() {
    return new_document();
}

}  // namespace cad
