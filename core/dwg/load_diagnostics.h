#pragma once
// What a DWG load produced, beside the document: the load summary, the merge of one notification
// list into another, and the empty document of a fail-safe read.

#include <cstdint>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/notifications.h"

namespace cad {

struct DwgLoadSummary {
    std::string version_name;
    std::vector<ReaderDiagnostic> diagnostics;
    std::uint64_t object_sections_read = 0;
    std::uint64_t object_map_handles = 0;
    std::uint64_t decoded_records = 0;
    std::uint64_t skipped_records = 0;
    std::uint64_t entity_count = 0;
    std::uint64_t object_count = 0;
    std::uint64_t table_record_count = 0;
    std::uint64_t error_count = 0;
    bool failsafe_mode = false;
    bool file_header_read = false;
    bool objects_read = false;
    std::uint8_t reader_kind = 0;
    std::uint8_t document_flag = 0;
};

// Pushes every notice of `source` onto `target` in order (the target's limit applies), then adds
// the source's counters to the target's, saturating. The source is left empty.
void dwg_merge_diagnostics(NotificationList& target, NotificationList&& source);

struct DwgLoadCounts {
    std::uint8_t reader_kind = 0;
    std::uint64_t object_sections_read = 0;
    std::uint64_t object_map_handles = 0;
    std::uint64_t decoded_records = 0;
    std::uint64_t skipped_records = 0;
    bool objects_read = false;
    bool failsafe_mode = false;
    bool file_header_read = false;
};

DwgLoadSummary dwg_load_summary(const Document& document, const DwgLoadCounts& counts,
                                ReaderDiagnostics&& diagnostics);

// A new document with its default content: what a fail-safe read returns when the file header
// cannot be read.
Document dwg_failsafe_empty_document();

}  // namespace cad
