/*
 * Builds the JSON text of a project search by appending to a single string. project_results_json
 * takes one progress snapshot, gathers the drawings published up to it, sorts them by file index
 * and walks that list three times: for the searched files, for the hits and for the failures. The
 * append helpers take care of escaping and of number and handle formats, so the main function
 * deals with keys, commas and brackets. The search may still be running; drawings published after
 * the snapshot are left out, which keeps the counts and the lists in step.
 */
#include "core/project/project_json.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <vector>

#include "core/preview/worker.h"
#include "core/project/project_engine.h"
#include "core/search/drawing_search.h"

namespace cad::project {

namespace {

// Escapes the quote, the backslash and the control characters; other bytes pass through unchanged,
// so multi-byte UTF-8 sequences stay whole.
void append_string(std::string& out, std::string_view text) {
    out.push_back('"');
    for (const char c : text) {
        // Where char is signed, a UTF-8 byte such as 0xE9 would be negative and pass the `< 0x20`
        // test below.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (byte < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", byte);
            out += buffer;
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

// UTF-16 units (up to a NUL, or `length` of them) as a JSON string.
void append_json_units(std::string& out, const std::uint16_t* units, std::size_t length) {
    append_string(out, utf16_to_utf8(units, length));
}

// The bound is tested before the unit, so a vector without a NUL is taken whole and an empty one
// gives length 0.
void append_terminated(std::string& out, const std::vector<std::uint16_t>& units) {
    std::size_t length = 0;
    while (length < units.size() && units[length] != 0)
        ++length;
    append_json_units(out, units.data(), length);
}

// A number that reads back as the same double; null for one JSON cannot hold.
void append_number(std::string& out, double value) {
    // "%g" would print words such as nan or inf, which no JSON reader has to accept.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buffer[40];
    // 17 significant digits are enough to restore any double: 0.1 is written as
    // 0.10000000000000001.
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    out += buffer;
}

// Handles are quoted because many JSON readers keep numbers as doubles, which lose exactness above
// 2^53. The value 418 gives "1A2" and 0 gives "0".
void append_handle(std::string& out, std::uint64_t handle) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "\"%" PRIX64 "\"", handle);
    out += buffer;
}

const char* boolean(bool value) {
    return value ? "true" : "false";
}

// The name of a result's kind code, as the drawing search names its kinds.
std::string_view kind_name(std::uint32_t code) {
    // Inverts search_kind_code by trying every value from 0 up to Annotation. A kind placed after
    // Annotation would not be tried and would get the fallback name.
    for (std::uint8_t k = 0; k <= static_cast<std::uint8_t>(SearchRecordKind::Annotation); ++k) {
        const auto kind = static_cast<SearchRecordKind>(k);
        if (search_kind_code(kind) == code) return search_record_kind_name(kind);
    }
    return "annotation";
}

}  // namespace

std::string project_results_json(const PreviewProject& project) {
    // Taken once, before the drawings are gathered: its published count is the bound of the loop
    // below.
    const PreviewProjectProgress progress = project.progress();
    // The drawings in the order of the search's file list, whichever thread finished first.
    std::vector<const ProjectDrawingOutcome*> drawings;
    for (std::uint32_t i = 0; i < progress.published; ++i) {
        if (const ProjectDrawingOutcome* outcome = project.drawing(i)) drawings.push_back(outcome);
    }
    // Drawings published in the order 2, 0, 1 of the file list are written as 0, 1, 2.
    std::sort(drawings.begin(), drawings.end(),
              [](const auto* a, const auto* b) { return a->drawing.file_index < b->drawing.file_index; });

    std::string out = "{\"keyword\":";
    append_string(out, project.query().keyword);
    out += ",\"category\":" + std::to_string(project.query().category);
    out += ",\"mode\":" + std::to_string(project.query().mode);
    // This is the size of the whole search, so the files and failures listed below can add up to
    // less while it runs.
    out += ",\"drawings\":" + std::to_string(progress.total);
    out += ",\"done\":" + std::to_string(progress.done);
    out += ",\"failed\":" + std::to_string(progress.failed);
    out += ",\"from_index\":" + std::to_string(progress.from_index);
    out += ",\"hits\":" + std::to_string(progress.hits);
    out += ",\"finished\":";
    out += boolean(progress.finished != 0);
    out += ",\"cancelled\":";
    out += boolean(progress.cancelled != 0);

    out += ",\"files\":[";
    bool first = true;
    for (const ProjectDrawingOutcome* outcome : drawings) {
        // The test precedes the comma, so a skipped drawing leaves no stray separator.
        if (outcome->drawing.status != PREVIEW_PROJECT_SEARCHED) continue;
        if (!first) out.push_back(',');
        first = false;
        out += "{\"file\":";
        append_terminated(out, outcome->path);
        out += ",\"hits\":" + std::to_string(outcome->drawing.result_count);
        out += ",\"exact\":" + std::to_string(outcome->drawing.exact_count);
        out += ",\"damaged\":";
        out += boolean((outcome->drawing.flags & PREVIEW_PROJECT_DAMAGED) != 0);
        out += ",\"from_index\":";
        out += boolean((outcome->drawing.flags & PREVIEW_PROJECT_FROM_INDEX) != 0);
        out += "}";
    }

    out += "],\"results\":[";
    first = true;
    for (const ProjectDrawingOutcome* outcome : drawings) {
        // Text offsets count from the start of this drawing's own pool, so they mean nothing with
        // another drawing's chars.
        const std::vector<std::uint16_t>& chars = outcome->hits.chars;
        for (const PreviewProjectResult& result : outcome->hits.results) {
            if (!first) out.push_back(',');
            first = false;
            out += "{\"file\":";
            append_terminated(out, outcome->path);
            out += ",\"layout\":";
            // A layout index without a name still yields a record: the name is null and the number
            // follows.
            if (result.layout_index < outcome->layouts.size())
                append_terminated(out, outcome->layouts[result.layout_index]);
            else
                out += "null";
            out += ",\"layout_index\":" + std::to_string(result.layout_index);
            out += ",\"kind\":";
            append_string(out, kind_name(result.kind_code));
            out += ",\"text\":";
            // With text_start 10 and text_length 4 this reads units 10 to 13 of the pool.
            append_json_units(out, chars.data() + result.text_start, result.text_length);
            out += ",\"detail\":";
            append_json_units(out, chars.data() + result.detail_start, result.detail_length);
            out += ",\"exact\":";
            out += boolean(result.exact != 0);
            out += ",\"position\":[";
            // The middle of the box: min_x 10 and max_x 30 give 20.
            append_number(out, (result.min_x + result.max_x) / 2.0);
            out.push_back(',');
            append_number(out, (result.min_y + result.max_y) / 2.0);
            out += "],\"box\":[";
            append_number(out, result.min_x);
            out.push_back(',');
            append_number(out, result.min_y);
            out.push_back(',');
            append_number(out, result.max_x);
            out.push_back(',');
            append_number(out, result.max_y);
            out += "],\"handle\":";
            append_handle(out, result.first_handle);
            out += ",\"through_handle\":";
            append_handle(out, result.second_handle);
            // Zero means the hit lies in the drawing itself, and both source keys are left out.
            if (result.source_file != 0) {
                out += ",\"source_file\":" + std::to_string(result.source_file);
                // The referenced drawing it comes from, by its path.
                if (result.source_file <= outcome->source_files.size()) {
                    out += ",\"source\":";
                    // source_file counts from 1, so 1 names element 0. A number past the list is
                    // written without a path.
                    append_terminated(out, outcome->source_files[result.source_file - 1]);
                }
            }
            out += "}";
        }
    }

    out += "],\"failures\":[";
    first = true;
    for (const ProjectDrawingOutcome* outcome : drawings) {
        if (outcome->drawing.status != PREVIEW_PROJECT_FAILED) continue;
        if (!first) out.push_back(',');
        first = false;
        out += "{\"file\":";
        append_terminated(out, outcome->path);
        out += ",\"error\":";
        append_terminated(out, outcome->error);
        out += "}";
    }
    out += "]}\n";
    return out;
}

}  // namespace cad::project
