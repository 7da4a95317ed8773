#pragma once
// What a DXF read hands back on success: the drawing and a summary of the read.

#include <cstdint>
#include <optional>
#include <string>

#include "core/model/document.h"
#include "core/model/notifications.h"

namespace cad {

struct DxfReadResult {
    Document document;
    std::string version_name;
    ReaderDiagnostics diagnostics;  // damaged sections (lenient reads) and dropped entities
    std::uint64_t sections_read = 0;
    std::uint64_t items_and_failures = 0;
    std::uint64_t items_read = 0;
    std::uint64_t failed_sections = 0;
    std::uint64_t entity_count = 0;
    std::uint64_t object_count = 0;
    std::uint64_t table_record_count = 0;
    std::uint64_t warning_count = 0;
    bool lenient = false;
    bool ended_at_eof = false;
    bool any_section_read = false;
    std::optional<bool> source_state;
    std::uint8_t document_flag = 0;
};

}  // namespace cad
