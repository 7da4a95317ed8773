// The open-drawing harness: reads each file given and prints one JSON line per file with the stage
// times, what the header and tables hold, the records kept unread (unknown entities and objects, by
// name) and the process's peak memory.
//
//   drawing_bench [--stage read] [--lenient] FILE...   --lenient: DXF read as the preview reads it,
//                                        keeping on after a damaged section; adds "diagnostics"
//   drawing_bench --stage pairs [MIB]   pair-reader throughput on a generated file (default 64 MiB)
//   drawing_bench --stage pairs FILE...  pair-reader throughput on each file, ASCII or binary, read
//                                        through the reader's buffer (peak memory taken then); then
//                                        "parse_*" of a second pass over a mapping, whose pages are
//                                        in place by then (the parse without reading the file)
//   drawing_bench --stage open FILE...  the whole open through the preview interface (the external
//                                        references listed with status, resolved path and what
//                                        the snapshot draws on their layers); with the
//                                        search records counted by kind and those with a route,
//                                        and the drawing's layout names in tab order
//   drawing_bench --stage open --layout NAME FILE...  the same, then layout NAME opened: its time
//                                        and its snapshot's counts (an unknown name is an error)
//   drawing_bench --stage scene FILE...  opens each file through the preview interface and prints
//                                        one line per file: the count and an FNV-1a 64 digest of
//                                        each of the snapshot's arrays (NaN payloads included): the
//                                        segments, masks and infinite lines field by field (the same
//                                        values give the same digest whatever the record's layout),
//                                        the others by their raw bytes; the text styles in key order
//                                        and the extents, so that the snapshots of two builds can be
//                                        compared
//   drawing_bench --stage generate KIND [ARGS...] OUT   writes a generated drawing (see
//                                        `generate_drawing`)
//   drawing_bench --stage objects [N]   OBJECTS-section throughput on a generated file (default 10^6)
//   drawing_bench --stage objects mix   the same on context objects, table contents, visual styles,
//                                       fields and cell style maps (objects/s, cells/s, MiB)
//   drawing_bench --stage search [--max-results N] FILE CATEGORY MODE KEYWORD...
//                                        opens FILE through the preview interface and prints one
//                                        line per keyword: the exact count and the ranked results
//                                        (id, kind, key, text), at most N of them when given
//   drawing_bench --stage records FILE   opens FILE through the preview interface and prints one
//                                        line per search record in id order: key, kind, text, note,
//                                        counts, flags, route handles, detail and aliases, then
//                                        the result the interface hands out for it (fields, texts,
//                                        anchors, and items with their text anchors)
//   drawing_bench --stage select FILE CATEGORY MODE KEYWORD RESULT_INDEX
//                                        opens FILE, searches and selects the result at RESULT_INDEX
//                                        through the preview interface and prints one line: the
//                                        markers (kind, position), segment and line counts with the
//                                        wires and paths the lines come from, the focus box, the read
//                                        summary, then the times and counts of selecting 1, 1,000,
//                                        every wire and 200,000 ids, and of clearing
//   drawing_bench --stage properties [--layout NAME] FILE HANDLE
//                                        opens FILE (and layout NAME) through the preview interface
//                                        and prints one line: the properties of the entity HANDLE as
//                                        the properties panel shows them ("A/B": entity B inside block
//                                        reference A), the open and properties times, the heap in use
//                                        and the part of it the kept document holds
//   drawing_bench --stage sheets DIR   the drawings of DIR (and its subfolders) read and opened for
//                                        their search data alone, one after the other on one thread
//                                        and then on the project search's threads (--threads, 4 by
//                                        default): the sums, the steps of the open and both walls
//   drawing_bench --stage snap [--layout NAME] FILE X,Y[,APERTURE]
//                                        opens FILE (and layout NAME) through the preview interface,
//                                        builds its snap index and prints one line: the candidates at
//                                        (X, Y) within APERTURE in the view's coordinates, the open,
//                                        index and query times (at five zooms) and the
//                                        index's and entity map's memory beside the open drawing's
//   drawing_bench --stage pdf FILE...   opens each file through the preview interface and writes the
//                                        PDF of the layout it opens on (beside the system's
//                                        temporary folder, removed after): the open and PDF times,
//                                        the PDF's and the file's sizes and their ratios
//   --keep-pages: the read stage keeps the pages of the DXF file it has read in memory to the end
//                of the read instead of handing them back as it goes (as reads did before)
//   --threads N: the pool the read stage runs on, the DWG records' decoding and the DXF ENTITIES
//                section's chunks, and the pool of the opens through the preview interface (their
//                read and scene build) (default: all hardware threads; 1 reads DXF and builds the
//                scene sequentially)

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if defined(__unix__)
#include <sys/resource.h>
#elif defined(_WIN32)
#include <windows.h>
// (after windows.h, which it needs)
#include <psapi.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "core/dwg/dwg_reader.h"
#include "core/dwg/embedded_entity.h"
#include "core/dxf/document_reader.h"
#include "core/dxf/dxf_pair_reader.h"
#include "core/dxf/entities/entity_counts.h"
#include "core/dxf/objects/dxf_object_names.h"
#include "core/dxf/objects/objects_section.h"
#include "core/measure/measure.h"
#include "core/platform/environment.h"
#include "core/platform/mapped_file.h"
#include "core/platform/native_thread.h"
#include "core/platform/work_pool.h"
#include "core/plot/plot.h"
#include "core/preview/build.h"
#include "core/preview/external_references.h"
#include "core/preview/preview.h"
#include "core/preview/preview_snapshot.h"
#include "core/preview/scene/display_snapshot.h"
#include "core/preview/search_entry.h"
#include "core/preview/worker.h"
#include "core/project/project_engine.h"
#include "core/project/project_search.h"
#include "core/search/free_search.h"

namespace {

using Clock = std::chrono::steady_clock;

// The read stage reads DXF files leniently (--lenient).
bool g_lenient = false;
// The read stage keeps the file's pages to the end of the read (--keep-pages).
bool g_keep_pages = false;
// The pool the read stage runs on (--threads N; all hardware threads by default).
std::unique_ptr<cad::platform::WorkPool> g_pool;
// The layout the open stage opens after the drawing (--layout NAME).
std::optional<std::string> g_layout;

double elapsed_ms(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The CPU time of the process so far (user and system), in milliseconds.
double cpu_ms() {
    return static_cast<double>(std::clock()) * 1000.0 / CLOCKS_PER_SEC;
}

double peak_rss_mib() {
#if defined(__unix__)
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
#elif defined(_WIN32)
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) return 0.0;
    return static_cast<double>(counters.PeakWorkingSetSize) / (1024.0 * 1024.0);
#else
    return 0.0;
#endif
}

void append_json_string(std::string& out, std::string_view text) {
    out.push_back('"');
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (b < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", b);
            out += buffer;
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

void append_number(std::string& out, double v) {
    char buffer[40];
    if (v != v || v > 1e308 || v < -1e308) {
        out += "null";
        return;
    }
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    out += buffer;
}

void append_point(std::string& out, const cad::Point3& p) {
    out.push_back('[');
    append_number(out, p.x);
    out.push_back(',');
    append_number(out, p.y);
    out.push_back(',');
    append_number(out, p.z);
    out.push_back(']');
}

// `,"KEY":{"NAME":count,...}` with the names in order.
void append_count_map(std::string& out, std::string_view key,
                      const std::map<std::string, std::uint64_t>& counts) {
    out += ",\"";
    out += key;
    out += "\":{";
    bool first = true;
    for (const auto& [name, count] : counts) {
        if (!first) out.push_back(',');
        first = false;
        append_json_string(out, name);
        out += ":" + std::to_string(count);
    }
    out += "}";
}

// The records the readers keep unread, for DXF and DWG files alike.
void append_unknown_records(std::string& out, const cad::Document& document) {
    const cad::UnknownRecordCounts unknown = cad::unknown_record_counts(document);
    append_count_map(out, "unknown_entities", unknown.entities);
    append_count_map(out, "unknown_objects", unknown.objects);
}

std::string hex_upper(std::uint64_t v) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%llX", static_cast<unsigned long long>(v));
    return buffer;
}

// The "tables", "entities" and "objects" counts of a document, for DXF and DWG files alike.
void append_document_counts(std::string& line, const cad::Document& d) {
    line += ",\"tables\":{";
    const std::pair<const char*, std::size_t> tables[] = {
        {"APPID", d.app_ids.size()},
        {"BLOCK_RECORD", d.block_records.size()},
        {"DIMSTYLE", d.dim_styles.size()},
        {"LAYER", d.layers.size()},
        {"LTYPE", d.linetypes.size()},
        {"STYLE", d.text_styles.size()},
        {"UCS", d.ucs.size()},
        {"VIEW", d.views.size()},
        {"VPORT", d.viewports.size()},
    };
    bool first = true;
    for (const auto& [name, count] : tables) {
        if (!first) line.push_back(',');
        first = false;
        line += "\"";
        line += name;
        line += "\":" + std::to_string(count);
    }
    line += "}";
    line += ",\"entities\":{";
    first = true;
    for (const auto& [name, count] : cad::dxf_entity_counts(d)) {
        if (!first) line.push_back(',');
        first = false;
        append_json_string(line, name);
        line += ":" + std::to_string(count);
    }
    line += "},\"objects\":{";
    std::map<std::string_view, std::uint64_t> objects;
    for (const auto& [key, object] : d.objects)
        ++objects[cad::dxf_object_count_name(object)];
    first = true;
    for (const auto& [name, count] : objects) {
        if (!first) line.push_back(',');
        first = false;
        append_json_string(line, name);
        line += ":" + std::to_string(count);
    }
    line += "}";
}

// The DWG route: the read driver on the mapped bytes, its records decoded on the bench's pool.
void bench_dwg(std::string line, const cad::platform::MappedFile& file, Clock::time_point start) {
    auto read = cad::read_dwg_bytes(file.bytes(), nullptr, false, std::nullopt, g_pool.get());
    const double ms = elapsed_ms(start);
    line += ",\"ok\":";
    line += read ? "true" : "false";
    line += ",\"error\":";
    if (read) {
        line += "null";
    } else {
        append_json_string(line, cad::display_read_error(read.error()));
    }
    line += ",\"format\":\"dwg\",\"version\":";
    if (read) {
        append_json_string(line, read->summary.version_name);
    } else {
        line += "null";
    }
    line += ",\"bytes\":" + std::to_string(file.size());
    line += ",\"ms\":{\"read\":";
    append_number(line, ms);
    line += "},\"peak_rss_mib\":";
    append_number(line, peak_rss_mib());
    if (read) {
        const cad::Document& d = read->document;
        line += ",\"header\":{\"$ACADVER\":";
        append_json_string(line, read->summary.version_name);
        line += ",\"$HANDSEED\":";
        append_json_string(line, hex_upper(d.header.handseed));
        line += ",\"$EXTMIN\":";
        append_point(line, d.header.extmin);
        line += ",\"$EXTMAX\":";
        append_point(line, d.header.extmax);
        line += "},\"classes\":[";
        bool first = true;
        for (const auto& record : d.classes.records) {
            if (!first) line.push_back(',');
            first = false;
            append_json_string(line, record.dxf_name);
        }
        line += "],\"handle_count\":" + std::to_string(read->details->object_map.size());
        line += ",\"notifications\":[";
        first = true;
        for (const auto& n : d.notifications.entries) {
            if (!first) line.push_back(',');
            first = false;
            append_json_string(line, n.message);
        }
        line += "]";
        append_document_counts(line, d);
        line += ",\"records\":" + std::to_string(read->summary.decoded_records);
        line += ",\"records_per_s\":";
        append_number(line,
                      ms > 0.0 ? static_cast<double>(read->summary.decoded_records) / (ms / 1000.0) : 0.0);
        line += ",\"threads\":" + std::to_string(g_pool->thread_count());
        append_unknown_records(line, d);
    }
    line += "}";
    std::puts(line.c_str());
}

void bench_file(const std::string& path) {
    std::string line = "{\"file\":";
    append_json_string(line, path);
    const auto start = Clock::now();
    auto opened = cad::platform::MappedFile::open(std::filesystem::path(path));
    if (auto* error = std::get_if<cad::platform::MappedFileError>(&opened)) {
        line += ",\"ok\":false,\"error\":";
        append_json_string(line, error->message);
        line += "}";
        std::puts(line.c_str());
        return;
    }
    auto file = std::move(std::get<cad::platform::MappedFile>(opened));
    const std::uint64_t bytes = file.size();
    const auto view = file.bytes();
    cad::platform::MappedPages pages = file.pages();
    const bool is_dwg = view.size() >= 4 && std::memcmp(view.data(), "AC10", 4) == 0;
    const bool is_binary = cad::dxf_is_binary(view);
    const char* format = is_dwg ? "dwg" : is_binary ? "dxf-binary" : "dxf-ascii";

    if (is_dwg) {
        bench_dwg(std::move(line), file, start);
        return;
    }
    std::optional<cad::Result<cad::DxfReadResult>> read;
    if (!is_dwg) {
        // The file is opened again as the read wants it: through a buffer when it reads
        // sequentially, mapped otherwise.
        file = {};
        auto opened = cad::dxf_open_file_reader(std::filesystem::path(path), g_pool.get());
        if (!opened) {
            read.emplace(opened.error());
        } else {
            pages = opened->pages;
            cad::DxfReadOptions options;
            options.reader = std::move(opened->reader);
            options.capacity_hint = cad::dxf_capacity_hint(bytes);
            options.lenient = g_lenient;
            options.pool = g_pool.get();
            if (!g_keep_pages) options.file_pages = &pages;
            options.embedded_entity_decoder = &cad::dwg_embedded_entity_decoder;
            read.emplace(cad::dxf_read_document(std::move(options)));
        }
    }
    const double ms = elapsed_ms(start);

    const bool ok = read && read->has_value();
    line += ",\"ok\":";
    line += ok ? "true" : "false";
    line += ",\"error\":";
    if (ok) {
        line += "null";
    } else if (!read) {
        append_json_string(line, "DWG files are not read yet");
    } else {
        append_json_string(line, cad::display_read_error(read->error()));
    }
    line += ",\"format\":\"";
    line += format;
    line += "\",\"version\":";
    if (ok) {
        append_json_string(line, (*read)->version_name);
    } else {
        line += "null";
    }
    line += ",\"bytes\":" + std::to_string(bytes);
    line += ",\"ms\":{\"read\":";
    append_number(line, ms);
    line += "},\"peak_rss_mib\":";
    append_number(line, peak_rss_mib());
    line += ",\"threads\":" + std::to_string(g_pool->thread_count());
    if (ok) {
        const cad::DxfReadResult& result = **read;
        const cad::Document& d = result.document;
        line += ",\"header\":{\"$ACADVER\":";
        append_json_string(line, result.version_name);
        line += ",\"$HANDSEED\":";
        append_json_string(line, hex_upper(d.header.handseed));
        line += ",\"$EXTMIN\":";
        append_point(line, d.header.extmin);
        line += ",\"$EXTMAX\":";
        append_point(line, d.header.extmax);
        line += "}";
        append_document_counts(line, d);
        line += ",\"notifications\":[";
        bool first = true;
        for (const auto& n : d.notifications.entries) {
            if (!first) line.push_back(',');
            first = false;
            append_json_string(line, n.message);
        }
        line += "]";
        if (g_lenient) line += ",\"diagnostics\":" + std::to_string(result.diagnostics.entries.size());
        append_unknown_records(line, d);
    }
    line += "}";
    std::puts(line.c_str());
}

// The UTF-16 units of a UTF-8 text (from the command line; not checked).
std::u16string utf16_units(const std::string& utf8) {
    std::u16string units;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        const std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        char32_t cp = n > 1 ? c & (0x7F >> n) : c;
        for (std::size_t k = 1; k < n && i + k < utf8.size(); ++k)
            cp = (cp << 6) | (utf8[i + k] & 0x3F);
        i += n;
        if (cp >= 0x10000) {
            units.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(cp));
        }
    }
    return units;
}

// Opens a file through the preview interface: the status, the snapshot, the error text and the
// milliseconds of the open.
std::int32_t open_through_interface(const std::filesystem::path& path, PreviewSnapshot*& snapshot,
                                    std::string& error, double& open_ms) {
    const std::u8string u8 = path.u8string();
    const std::u16string units = utf16_units(std::string(u8.begin(), u8.end()));
    const auto start = Clock::now();
    const std::int32_t status = cad::open_preview_drawing_on(
        reinterpret_cast<const std::uint16_t*>(units.c_str()), &snapshot, nullptr, g_pool.get());
    open_ms = elapsed_ms(start);
    if (status != 0) {
        const std::uint16_t* text = preview_get_last_error();
        std::size_t length = 0;
        while (text[length] != 0)
            ++length;
        error = cad::utf16_to_utf8(text, length);
    }
    return status;
}

// The name of layout `index` of a snapshot, in UTF-8; none when the snapshot has no such layout (a
// picture's has none at all).
std::optional<std::string> layout_name_utf8(const PreviewSnapshot* snapshot, std::uint32_t index) {
    const std::uint16_t* units = preview_get_layout_name(snapshot, index);
    if (units == nullptr) return std::nullopt;
    std::size_t length = 0;
    while (units[length] != 0)
        ++length;
    return cad::utf16_to_utf8(units, length);
}

// The calling thread's last error of the preview interface, in UTF-8.
std::string preview_error_utf8() {
    const std::uint16_t* text = preview_get_last_error();
    std::size_t length = 0;
    while (text[length] != 0)
        ++length;
    return cad::utf16_to_utf8(text, length);
}

// Opens layout `name` of the drawing `snapshot` shows, when it shows another one: `snapshot` becomes
// the layout's and `model` the drawing's first snapshot (left null when the layout is shown already).
// False, with the error, for a name the drawing does not have or a layout that does not open.
bool open_layout_named(PreviewSnapshot*& snapshot, PreviewSnapshot*& model, const std::string& name,
                       std::string& error, double& ms) {
    std::uint32_t index = 0;
    while (index < preview_count_layouts(snapshot) && layout_name_utf8(snapshot, index) != name)
        ++index;
    if (index == preview_count_layouts(snapshot)) {
        error = "Unknown layout: " + name;
        return false;
    }
    if (index == preview_get_layout_index(snapshot)) return true;
    PreviewSnapshot* layout = nullptr;
    const auto start = Clock::now();
    if (preview_open_layout(snapshot, index, &layout, nullptr) != 0) {
        error = preview_error_utf8();
        return false;
    }
    ms = elapsed_ms(start);
    model = snapshot;
    snapshot = layout;
    return true;
}

// The start of a drawing's line: its file name, the open's status and, when it failed, the error.
std::string open_line_head(const std::filesystem::path& path, std::int32_t status, const std::string& error) {
    std::string line = "{\"file\":";
    append_json_string(line, path.filename().string());
    line += ",\"status\":" + std::to_string(status);
    if (status != 0) {
        line += ",\"error\":";
        append_json_string(line, error);
    }
    return line;
}

// The open and the PDF of the layout it opens on: their times, the PDF's size beside the file's.
bool bench_pdf(const std::filesystem::path& path) {
    std::string error;
    double open_ms = 0.0;
    PreviewSnapshot* snapshot = nullptr;
    const std::int32_t status = open_through_interface(path, snapshot, error, open_ms);
    std::string line = open_line_head(path, status, error);
    if (status != 0) {
        std::puts((line + "}").c_str());
        return false;
    }
    const std::filesystem::path out =
        std::filesystem::temp_directory_path() /
        ("drawing_bench_pdf_" + std::to_string(cad::platform::process_id()) + ".pdf");
    const std::u8string out_u8 = out.u8string();
    const std::u16string out_units = utf16_units(std::string(out_u8.begin(), out_u8.end()));
    PlotRequest request{};
    request.margin = -1.0;
    const PreviewSnapshot* pages[] = {snapshot};
    const auto start = Clock::now();
    const std::int32_t written = plot_write_pdf(
        pages, 1, reinterpret_cast<const std::uint16_t*>(out_units.c_str()), &request, nullptr, nullptr);
    const double pdf_ms = elapsed_ms(start);
    std::error_code ignored;
    const std::uintmax_t pdf_bytes = written == PLOT_OK ? std::filesystem::file_size(out, ignored) : 0;
    const std::uintmax_t file_bytes = std::filesystem::file_size(path, ignored);
    std::filesystem::remove(out, ignored);
    preview_release_snapshot(snapshot);
    line += ",\"pdf_status\":" + std::to_string(written) + ",\"ms\":{\"open\":";
    append_number(line, open_ms);
    line += ",\"pdf\":";
    append_number(line, pdf_ms);
    line += "},\"bytes\":{\"file\":" + std::to_string(file_bytes) + ",\"pdf\":" + std::to_string(pdf_bytes) +
            "},\"pdf_time_ratio\":";
    append_number(line, open_ms > 0.0 ? pdf_ms / open_ms : 0.0);
    line += ",\"pdf_size_ratio\":";
    append_number(line,
                  file_bytes > 0 ? static_cast<double>(pdf_bytes) / static_cast<double>(file_bytes) : 0.0);
    std::puts((line + "}").c_str());
    return written == PLOT_OK;
}

// The drawing's external references: each one's block name, the path it gives, its status, the file
// found (null when none was), why it is not loaded, and what the snapshot draws on its layers (the
// rows "NAME|LAYER"; what lies on its layer "0" is drawn on its reference's layer and not counted).
void append_references_json(std::string& line, const PreviewSnapshot& snapshot) {
    const cad::ExternalReferences* references = snapshot.references.get();
    line += ",\"references\":[";
    if (references != nullptr) {
        // The records of each layer row, and each row's name.
        struct RowCounts {
            std::string name;
            std::uint64_t segments = 0;
            std::uint64_t curves = 0;
            std::uint64_t texts = 0;
            std::uint64_t fills = 0;
        };
        std::vector<RowCounts> rows(snapshot.layers.size());
        for (std::size_t row = 0; row < rows.size(); ++row) {
            const SceneLayer& layer = snapshot.layers[row];
            rows[row].name =
                cad::utf16_to_utf8(snapshot.layer_names.data() + layer.name_start, layer.name_length);
        }
        const auto count = [&rows](const auto& records, std::uint64_t RowCounts::*field) {
            for (const auto& record : records)
                if (record.layer < rows.size()) ++(rows[record.layer].*field);
        };
        count(snapshot.segments, &RowCounts::segments);
        count(snapshot.curves, &RowCounts::curves);
        count(snapshot.texts, &RowCounts::texts);
        count(snapshot.fills, &RowCounts::fills);
        bool first = true;
        for (const cad::ExternalReference& reference : references->references) {
            if (!first) line.push_back(',');
            first = false;
            line += "{\"name\":";
            append_json_string(line, reference.name);
            line += ",\"path\":";
            append_json_string(line, reference.written_path);
            line += ",\"depth\":" + std::to_string(reference.depth);
            line += ",\"overlaid\":";
            line += reference.overlaid ? "true" : "false";
            line += ",\"status\":";
            append_json_string(line, cad::external_reference_status_name(reference.status));
            line += ",\"resolved\":";
            if (reference.found_path.empty()) {
                line += "null";
            } else {
                append_json_string(line, reference.found_path);
            }
            if (!reference.reason.empty()) {
                line += ",\"reason\":";
                append_json_string(line, reference.reason);
            }
            RowCounts drawn;
            for (const RowCounts& row : rows) {
                if (row.name.size() <= reference.name.size() ||
                    row.name.compare(0, reference.name.size(), reference.name) != 0 ||
                    row.name[reference.name.size()] != '|')
                    continue;
                drawn.segments += row.segments;
                drawn.curves += row.curves;
                drawn.texts += row.texts;
                drawn.fills += row.fills;
            }
            line += ",\"drawn\":{\"segments\":" + std::to_string(drawn.segments) +
                    ",\"curves\":" + std::to_string(drawn.curves) +
                    ",\"texts\":" + std::to_string(drawn.texts) +
                    ",\"fills\":" + std::to_string(drawn.fills) + "}";
            line += "}";
        }
    }
    line += "],\"referenced_drawings\":";
    line += std::to_string(references != nullptr ? references->drawings.size() : 0);
}

// The whole open through the preview interface: status, the open and scene times (the scene time
// is the core's "build_preview" timing line, read from a private log file), the layout names, the
// snapshot's counts and extents (of the layout asked for by --layout, after its open time), and the
// peak memory. False when the drawing or the layout does not open.
bool bench_open(const std::filesystem::path& path) {
    const std::filesystem::path log =
        std::filesystem::temp_directory_path() /
        ("drawing_bench_open_" + std::to_string(cad::platform::process_id()) + ".log");
    std::error_code ignored;
    std::filesystem::remove(log, ignored);
    const std::u8string log_u8 = log.u8string();
    cad::platform::set_environment_variable("QUARNELKIT_PERF_LOG", std::string(log_u8.begin(), log_u8.end()));

    std::string error;
    double open_ms = 0.0;
    PreviewSnapshot* snapshot = nullptr;
    const std::int32_t status = open_through_interface(path, snapshot, error, open_ms);
    double scene_ms = -1.0;
    // Every timing line of the core, as "step":ms.
    std::string stages;
    if (std::FILE* in = std::fopen(log.string().c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof(buffer), in) != nullptr) {
            const std::string_view l(buffer);
            const std::string_view key = "core stage=build_preview ms=";
            if (l.rfind(key, 0) == 0) scene_ms = std::strtod(buffer + key.size(), nullptr);
            const std::string_view stage_key = "core stage=";
            const std::size_t ms_at = l.find(" ms=");
            if (l.rfind(stage_key, 0) != 0 || ms_at == std::string_view::npos) continue;
            if (!stages.empty()) stages.push_back(',');
            append_json_string(stages, std::string(l.substr(stage_key.size(), ms_at - stage_key.size())));
            stages.push_back(':');
            append_number(stages, std::strtod(buffer + ms_at + 4, nullptr));
        }
        std::fclose(in);
    }
    std::filesystem::remove(log, ignored);

    std::string line = open_line_head(path, status, error);
    line += ",\"ms\":{\"open\":";
    append_number(line, open_ms);
    line += ",\"scene\":";
    append_number(line, scene_ms);
    const cad::SearchState* search = status == 0 ? snapshot->search_state.get() : nullptr;
    // The layout asked for, opened from the drawing's snapshot; the counts below are its own.
    PreviewSnapshot* drawing = nullptr;
    std::string layout_error;
    if (status == 0 && g_layout) {
        double layout_ms = 0.0;
        if (open_layout_named(snapshot, drawing, *g_layout, layout_error, layout_ms) && drawing != nullptr) {
            line += ",\"layout\":";
            append_number(line, layout_ms);
        }
    }
    if (search != nullptr) {
        double search_ms = 0.0;
        for (const double ms : search->report.phase_ms)
            search_ms += ms;
        line += ",\"search\":";
        append_number(line, search_ms);
        line += ",\"search_phases\":[";
        for (std::size_t i = 0; i < search->report.phase_ms.size(); ++i) {
            if (i > 0) line.push_back(',');
            append_number(line, search->report.phase_ms[i]);
        }
        line += "],\"expansion\":";
        append_number(line, search->report.expansion_ms);
    }
    line += "},\"stages\":{" + stages + "}";
    line += ",\"peak_rss_mib\":";
    append_number(line, peak_rss_mib());
    if (status == 0) {
        line += ",\"layouts\":[";
        for (std::uint32_t i = 0; i < preview_count_layouts(snapshot); ++i) {
            if (i > 0) line.push_back(',');
            append_json_string(line, layout_name_utf8(snapshot, i).value_or(""));
        }
        line += "],\"layout\":";
        if (const std::optional<std::string> shown =
                layout_name_utf8(snapshot, preview_get_layout_index(snapshot))) {
            append_json_string(line, *shown);
        } else {
            line += "null";
        }
        if (!layout_error.empty()) {
            line += ",\"layout_error\":";
            append_json_string(line, layout_error);
        }
        double extents[4] = {0, 0, 0, 0};
        preview_get_extents(snapshot, &extents[0], &extents[1], &extents[2], &extents[3]);
        line += ",\"snapshot\":{\"segments\":" + std::to_string(preview_count_segments(snapshot));
        line += ",\"curves\":" + std::to_string(preview_count_curves(snapshot));
        line += ",\"segment_record_bytes\":" + std::to_string(sizeof(SceneSegment));
        line += ",\"curve_record_bytes\":" + std::to_string(sizeof(SceneCurve));
        line += ",\"texts\":" + std::to_string(preview_count_texts(snapshot));
        line += ",\"layers\":" + std::to_string(preview_count_layers(snapshot));
        line += ",\"fills\":" + std::to_string(preview_count_fills(snapshot));
        line += ",\"extents\":[";
        for (int i = 0; i < 4; ++i) {
            if (i > 0) line.push_back(',');
            append_number(line, extents[i]);
        }
        line += "]";
        // What the scene left out, when anything was.
        if (!snapshot->notifications.entries.empty()) {
            line += ",\"notifications\":[";
            bool first = true;
            for (const auto& n : snapshot->notifications.entries) {
                if (!first) line.push_back(',');
                first = false;
                append_json_string(line, n.message);
            }
            line += "]";
        }
        line += "}";
        // The read summary the user sees: bit 0 a lenient read that noted something, bit 1
        // recovered or skipped records.
        ReadSummary summary{};
        preview_get_read_summary(snapshot, &summary);
        line += ",\"read_summary\":{\"flags\":" + std::to_string(summary.flags) +
                ",\"first_value\":" + std::to_string(summary.first_value) +
                ",\"second_value\":" + std::to_string(summary.second_value) + "}";
        append_references_json(line, *snapshot);
    }
    if (search != nullptr) {
        const cad::SearchBuildReport& report = search->report;
        line += ",\"search\":{\"records\":" + std::to_string(search->index.records.size());
        line += ",\"items\":" + std::to_string(search->items.size());
        line += ",\"link_mode\":" + std::to_string(search->index.plan.link_mode);
        // The records by kind, in kind order, and how many have a route to highlight.
        std::map<cad::SearchRecordKind, std::uint64_t> kinds;
        std::uint64_t routed = 0;
        for (std::size_t r = 0; r < search->index.records.size(); ++r) {
            ++kinds[search->index.records[r].kind];
            if (r < search->results.size() && (search->results[r].flags & 1u) != 0) ++routed;
        }
        line += ",\"kinds\":{";
        for (const auto& [kind, count] : kinds) {
            if (line.back() != '{') line.push_back(',');
            append_json_string(line, cad::search_record_kind_name(kind));
            line += ":" + std::to_string(count);
        }
        line += "},\"routed\":" + std::to_string(routed);
        line += ",\"pool_units\":" + std::to_string(search->result_text.size());
        line += ",\"placed_texts\":" + std::to_string(report.placed_texts);
        line += ",\"walk_visits\":" + std::to_string(report.walk_visits);
        line += ",\"failures\":[";
        for (std::size_t i = 0; i < report.failure_messages.size(); ++i) {
            if (i > 0) line.push_back(',');
            append_json_string(line, report.failure_messages[i]);
        }
        line += "],\"phase_ms\":[";
        for (std::size_t i = 0; i < report.phase_ms.size(); ++i) {
            if (i > 0) line.push_back(',');
            append_number(line, report.phase_ms[i]);
        }
        line += "],\"wire_index\":{\"plan_ms\":";
        append_number(line, report.wire_index.plan_ms);
        line += ",\"boxes_ms\":";
        append_number(line, report.wire_index.boxes_ms);
        line += ",\"passes_ms\":";
        append_number(line, report.wire_index.passes_ms);
        line += ",\"routes_ms\":";
        append_number(line, report.wire_index.routes_ms);
        line += ",\"records_ms\":";
        append_number(line, report.wire_index.records_ms);
        line += ",\"routes\":" + std::to_string(report.wire_index.routes) + "}}";
    }
    line += "}";
    std::puts(line.c_str());
    preview_release_snapshot(snapshot);
    preview_release_snapshot(drawing);
    if (!layout_error.empty()) std::fprintf(stderr, "%s\n", layout_error.c_str());
    return status == 0 && layout_error.empty();
}

// FNV-1a 64 over raw bytes, fed piece by piece.
struct Fnv1a64 {
    std::uint64_t value = 0xcbf29ce484222325ull;

    void add(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            value ^= bytes[i];
            value *= 0x100000001b3ull;
        }
    }
};

// `"name":[count,"digest"]` of an array of trivially copyable items, after a comma unless first.
template <typename Items>
void append_array_digest(std::string& line, const char* name, const Items& items) {
    Fnv1a64 digest;
    if (!items.empty()) digest.add(items.data(), items.size() * sizeof(items[0]));
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%s\"%s\":[%zu,\"%016llx\"]", line.back() == '{' ? "" : ",", name,
                  items.size(), static_cast<unsigned long long>(digest.value));
    line += buffer;
}

// `"name":[count,"digest"]` of an array whose records are read field by field through `fields`
// (called with the digest and each record), so that the digest of the same values does not change
// with the record's layout.
template <typename Items, typename Fields>
void append_field_digest(std::string& line, const char* name, const Items& items, Fields&& fields) {
    Fnv1a64 digest;
    for (const auto& item : items)
        fields(digest, item);
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%s\"%s\":[%zu,\"%016llx\"]", line.back() == '{' ? "" : ",", name,
                  static_cast<std::size_t>(items.size()), static_cast<unsigned long long>(digest.value));
    line += buffer;
}

// The value of one field, in its own width, into a digest.
template <typename Value>
void add_field(Fnv1a64& digest, Value value) {
    digest.add(&value, sizeof value);
}

// One drawing opened through the interface, its snapshot as counts and digests of every array it
// hands out. The records the interface may lay out anew (segments, masks, infinite lines) are read
// field by field. False when it does not open.
bool bench_scene(const std::filesystem::path& path) {
    std::string error;
    double open_ms = 0.0;
    PreviewSnapshot* snapshot = nullptr;
    const std::int32_t status = open_through_interface(path, snapshot, error, open_ms);
    std::string line = open_line_head(path, status, error);
    if (status != 0) {
        line += "}";
        std::puts(line.c_str());
        preview_release_snapshot(snapshot);
        return false;
    }
    const PreviewSnapshot& s = *snapshot;
    line += ",\"arrays\":{";
    append_field_digest(line, "segments", s.segments, [](Fnv1a64& d, const SceneSegment& r) {
        add_field(d, r.x1);
        add_field(d, r.y1);
        add_field(d, r.x2);
        add_field(d, r.y2);
        add_field(d, static_cast<std::uint32_t>(r.colour));
        add_field(d, static_cast<std::uint32_t>(r.layer));
        add_field(d, static_cast<std::int32_t>(r.line_weight));
        add_field(d, static_cast<std::uint32_t>(r.pattern));
        add_field(d, static_cast<double>(r.width));
    });
    append_array_digest(line, "texts", s.texts);
    append_array_digest(line, "text_pool", s.text_pool);
    append_array_digest(line, "text_anchors", s.text_anchors);
    append_array_digest(line, "layers", s.layers);
    append_array_digest(line, "layer_names", s.layer_names);
    append_array_digest(line, "fills", s.fills);
    append_array_digest(line, "fill_vertices", s.fill_vertices);
    append_array_digest(line, "line_patterns", s.line_patterns);
    append_array_digest(line, "line_pattern_elements", s.line_pattern_elements);
    append_array_digest(line, "raster_pixels", s.raster_pixels);
    append_array_digest(line, "image_placements", s.image_placements);
    append_array_digest(line, "placement_images", s.placement_images);
    append_field_digest(line, "curves", s.curves, [](Fnv1a64& d, const SceneCurve& r) {
        add_field(d, r.cx);
        add_field(d, r.cy);
        add_field(d, r.ux);
        add_field(d, r.uy);
        add_field(d, r.vx);
        add_field(d, r.vy);
        add_field(d, r.start);
        add_field(d, r.sweep);
        add_field(d, static_cast<std::uint32_t>(r.colour));
        add_field(d, static_cast<std::uint32_t>(r.layer));
        add_field(d, static_cast<std::int32_t>(r.line_weight));
        add_field(d, static_cast<std::uint32_t>(r.pattern));
    });
    append_field_digest(line, "masks", s.masks, [](Fnv1a64& d, const SceneMask& r) {
        add_field(d, static_cast<std::uint32_t>(r.first_vertex));
        add_field(d, static_cast<std::uint32_t>(r.vertex_count));
        add_field(d, static_cast<std::uint32_t>(r.layer));
        add_field(d, static_cast<std::uint32_t>(r.segment_count));
        add_field(d, static_cast<std::uint32_t>(r.fill_count));
        add_field(d, static_cast<std::uint32_t>(r.text_count));
        add_field(d, static_cast<std::uint32_t>(r.image_count));
        add_field(d, static_cast<std::uint32_t>(r.infinite_line_count));
        // Curves came later; a mask over none digests as before them.
        if (r.curve_count != 0) add_field(d, static_cast<std::uint32_t>(r.curve_count));
    });
    append_field_digest(line, "infinite_lines", s.infinite_lines, [](Fnv1a64& d, const SceneInfiniteLine& r) {
        add_field(d, r.x);
        add_field(d, r.y);
        add_field(d, r.dx);
        add_field(d, r.dy);
        add_field(d, static_cast<std::uint32_t>(r.colour));
        add_field(d, static_cast<std::uint32_t>(r.layer));
        add_field(d, static_cast<std::int32_t>(r.line_weight));
        add_field(d, static_cast<std::uint32_t>(r.pattern));
        add_field(d, static_cast<std::uint32_t>(r.ray));
    });
    // Where each entity's records start: what picking and the plot styles read.
    append_field_digest(line, "entity_records", s.entity_records,
                        [](Fnv1a64& d, const cad::EntityRecordStart& r) {
                            add_field(d, static_cast<std::uint64_t>(r.handle));
                            add_field(d, static_cast<std::uint32_t>(r.segment));
                            add_field(d, static_cast<std::uint32_t>(r.curve));
                            add_field(d, static_cast<std::uint32_t>(r.fill));
                            add_field(d, static_cast<std::uint32_t>(r.text));
                        });
    Fnv1a64 images;
    for (const cad::EmbeddedImage& image : s.images) {
        images.add(&image.width, sizeof image.width);
        images.add(&image.height, sizeof image.height);
        images.add(&image.stride, sizeof image.stride);
        if (!image.pixels.empty()) images.add(image.pixels.data(), image.pixels.size());
    }
    std::vector<std::pair<std::uint32_t, SceneTextStyle>> styles(s.text_styles.begin(), s.text_styles.end());
    std::sort(styles.begin(), styles.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Fnv1a64 style_digest;
    for (const auto& [first_unit, style] : styles) {
        style_digest.add(&first_unit, sizeof first_unit);
        style_digest.add(&style, sizeof style);
    }
    Fnv1a64 layouts;
    for (const std::u16string& name : s.layout_names) {
        const std::size_t length = name.size();
        layouts.add(&length, sizeof length);
        layouts.add(name.data(), name.size() * sizeof(char16_t));
    }
    const double extents[4] = {s.min_x, s.min_y, s.max_x, s.max_y};
    Fnv1a64 extent_digest;
    extent_digest.add(extents, sizeof extents);
    char buffer[512];
    std::snprintf(
        buffer, sizeof buffer,
        ",\"images\":[%zu,\"%016llx\"],\"text_styles\":[%zu,\"%016llx\"],\"layouts\":[%zu,\"%016llx\"]},"
        "\"extents\":\"%016llx\",\"display_flags\":%u,\"layout_index\":%u,\"images_not_shown\":%u,"
        "\"shows_other_blocks\":%d,\"notifications\":%zu,\"raster\":[%u,%u,%u]}",
        s.images.size(), static_cast<unsigned long long>(images.value), styles.size(),
        static_cast<unsigned long long>(style_digest.value), s.layout_names.size(),
        static_cast<unsigned long long>(layouts.value), static_cast<unsigned long long>(extent_digest.value),
        s.display_flags, s.layout_index, s.images_not_shown, s.shows_other_blocks ? 1 : 0,
        s.notifications.entries.size(), s.raster_width, s.raster_height, s.raster_stride);
    line += buffer;
    std::puts(line.c_str());
    preview_release_snapshot(snapshot);
    return true;
}

// A drawing opened through the interface with its search state; null, after saying why on the
// standard error stream, when it does not open or has no search state.
PreviewSnapshot* open_with_search_state(const std::filesystem::path& path) {
    std::string error;
    double open_ms = 0.0;
    PreviewSnapshot* snapshot = nullptr;
    const std::int32_t status = open_through_interface(path, snapshot, error, open_ms);
    if (status == 0 && snapshot->search_state != nullptr) return snapshot;
    if (status == 0) {
        // A picture opens as a drawing of its pixels alone: there is nothing to search.
        std::fprintf(stderr, "%s: no search records (a picture)\n", path.filename().string().c_str());
    } else {
        std::fprintf(stderr, "open failed (%d): %s\n", status, error.c_str());
    }
    preview_release_snapshot(snapshot);
    return nullptr;
}

// The UTF-8 form of units [start, start + length) of the result text pool; "?" past its end.
std::string result_text_slice(const cad::SearchState& state, std::uint32_t start, std::uint32_t length) {
    if (start > state.result_text.size() || length > state.result_text.size() - start) return "?";
    return cad::utf16_to_utf8(state.result_text.data() + start, length);
}

// What the interface hands out for result `id`: its fields, texts, anchors and items with their text
// anchors and scene texts.
void append_result_json(std::string& line, const PreviewSnapshot& snapshot, std::size_t id) {
    const cad::SearchState& state = *snapshot.search_state;
    const SearchResult& result = state.results[id];
    line += ",\"result\":{\"kind_code\":" + std::to_string(result.kind_code) +
            ",\"layout_index\":" + std::to_string(result.layout_index) + ",\"text\":";
    append_json_string(line, result_text_slice(state, result.text_start, result.text_length));
    line += ",\"detail\":";
    append_json_string(line, result_text_slice(state, result.detail_start, result.detail_length));
    line += ",\"first_item\":" + std::to_string(result.first_item) +
            ",\"item_count\":" + std::to_string(result.item_count) + ",\"handles\":[" +
            std::to_string(result.first_handle) + "," + std::to_string(result.second_handle) + "],\"box\":[";
    for (const double v : {result.min_x, result.min_y, result.max_x, result.max_y}) {
        append_number(line, v);
        line.push_back(',');
    }
    line.back() = ']';
    line += ",\"anchors\":[";
    bool first = true;
    if (id < state.result_anchors.size()) {
        for (const cad::ResultAnchor& anchor : state.result_anchors[id]) {
            if (!first) line.push_back(',');
            first = false;
            line += "[" + std::to_string(anchor.item) + "," + std::to_string(anchor.kind) + "]";
        }
    }
    line += "],\"items\":[";
    for (std::uint32_t k = 0; k < result.item_count; ++k) {
        const std::size_t i = std::size_t{result.first_item} + k;
        if (i >= state.items.size()) break;
        const SearchItem& item = state.items[i];
        if (k > 0) line.push_back(',');
        line += "{\"label\":";
        append_json_string(line, result_text_slice(state, item.text_start, item.text_length));
        line += ",\"handle\":" + std::to_string(item.handle) + ",\"at\":[";
        for (const double v :
             {item.anchor_x, item.anchor_y, item.min_x, item.min_y, item.max_x, item.max_y}) {
            append_number(line, v);
            line.push_back(',');
        }
        line.back() = ']';
        if (i < state.item_text_anchors.size() && state.item_text_anchors[i].present) {
            const cad::ItemTextAnchor& anchor = state.item_text_anchors[i];
            line += ",\"text_anchor\":[";
            append_number(line, anchor.x);
            line.push_back(',');
            append_number(line, anchor.y);
            line += "," + std::to_string(anchor.handle) + "," + std::to_string(anchor.root_handle) + "]";
        }
        const cad::ItemSceneTexts& scene_texts = snapshot.search_item_texts;
        if (i < scene_texts.size() && !scene_texts[i].empty()) {
            line += ",\"scene_texts\":[";
            for (std::size_t t = 0; t < scene_texts[i].size(); ++t) {
                if (t > 0) line.push_back(',');
                line += std::to_string(scene_texts[i][t]);
            }
            line += "]";
        }
        line += "}";
    }
    line += "]}";
}

// The search records of one drawing, one line each in id order, with the result of each.
int bench_records(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: drawing_bench --stage records FILE\n");
        return 2;
    }
    PreviewSnapshot* snapshot = open_with_search_state(args[0]);
    if (!snapshot) return 1;
    const cad::SearchState& state = *snapshot->search_state;
    for (std::size_t id = 0; id < state.index.records.size(); ++id) {
        const cad::SearchRecord& record = state.index.records[id];
        std::string line = "{\"id\":" + std::to_string(id) + ",\"key\":";
        append_json_string(line, record.key);
        line += ",\"kind\":";
        append_json_string(line, cad::search_record_kind_name(record.kind));
        line += ",\"text\":";
        append_json_string(line, record.text);
        line += ",\"note\":";
        const cad::WireRecordPart& wire = record.wire_part();
        append_json_string(line, wire.note);
        const cad::AssociationCounts& counts = wire.association_counts;
        line += ",\"counts\":[" + std::to_string(counts.complete) + "," + std::to_string(counts.incomplete) +
                "," + std::to_string(counts.located_only) + "]";
        const std::uint32_t flags = id < state.results.size() ? state.results[id].flags : 0;
        line += ",\"flags\":" + std::to_string(flags) + ",\"handles\":[";
        for (std::size_t i = 0; i < wire.entity_handles.size(); ++i) {
            if (i > 0) line.push_back(',');
            line += std::to_string(wire.entity_handles[i]);
        }
        line += "],\"detail\":";
        append_json_string(line, record.detail());
        line += ",\"aliases\":[";
        for (std::size_t i = 0; i < record.alias_count(); ++i) {
            if (i > 0) line.push_back(',');
            append_json_string(line, record.alias(i));
        }
        line += "]";
        if (id < state.results.size()) append_result_json(line, *snapshot, id);
        line += "}";
        std::puts(line.c_str());
    }
    preview_release_snapshot(snapshot);
    return 0;
}

// The heap the process has in use, in MiB (glibc's count; 0 elsewhere).
double heap_in_use_mib() {
#if defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
#else
    return 0.0;
#endif
}

// Opens FILE through the interface and, with --layout, the layout of that name (`model` keeps the
// model-space snapshot then). False, with the open's line printed, when either fails.
bool open_shown_layout(const std::filesystem::path& file, PreviewSnapshot*& snapshot, PreviewSnapshot*& model,
                       std::string& error, double& open_ms, double& layout_ms) {
    const std::int32_t status = open_through_interface(file, snapshot, error, open_ms);
    if (status == 0 && g_layout && !open_layout_named(snapshot, model, *g_layout, error, layout_ms)) {
        preview_release_snapshot(snapshot);
        snapshot = nullptr;
    }
    if (snapshot != nullptr && status == 0) return true;
    std::string line = open_line_head(file, status != 0 ? status : -1, error) + "}";
    std::puts(line.c_str());
    preview_release_snapshot(snapshot);
    snapshot = nullptr;
    return false;
}

// The shown layout's name and the open's times (the layout's too when one was opened), ending inside
// the "ms" object.
void append_shown_layout(std::string& line, const PreviewSnapshot* snapshot, const PreviewSnapshot* model,
                         double open_ms, double layout_ms) {
    line += ",\"layout\":";
    append_json_string(line, layout_name_utf8(snapshot, preview_get_layout_index(snapshot)).value_or(""));
    line += ",\"ms\":{\"open\":";
    append_number(line, open_ms);
    if (model != nullptr) {
        line += ",\"layout\":";
        append_number(line, layout_ms);
    }
}

// --stage properties [--layout NAME] FILE HANDLE: the properties panel of the entity HANDLE
// (hexadecimal; "A/B" for entity B hit inside block reference A, and so on) as one JSON line, with the
// open and properties times, the time the kept document takes to free, the heap in use with the
// drawing open and what the document kept behind the snapshot holds of it (the heap freed when it
// is let go).
int bench_properties(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        std::fprintf(stderr,
                     "usage: drawing_bench --stage properties [--layout NAME] FILE HANDLE[/HANDLE...]\n");
        return 2;
    }
    std::vector<std::uint64_t> path;
    for (std::size_t at = 0; at <= args[1].size();) {
        const std::size_t slash = std::min(args[1].find('/', at), args[1].size());
        const std::string part = args[1].substr(at, slash - at);
        char* end = nullptr;
        const unsigned long long handle = std::strtoull(part.c_str(), &end, 16);
        if (part.empty() || end == nullptr || *end != 0) {
            std::fprintf(stderr, "not a hexadecimal handle: %s\n", part.c_str());
            return 2;
        }
        path.push_back(handle);
        at = slash + 1;
    }
    const std::filesystem::path file = args[0];
    std::string error;
    double open_ms = 0.0;
    PreviewSnapshot* snapshot = nullptr;
    PreviewSnapshot* model = nullptr;
    double layout_ms = 0.0;
    if (!open_shown_layout(file, snapshot, model, error, open_ms, layout_ms)) return 1;
    const auto depth = static_cast<std::uint32_t>(path.size());
    const auto start = Clock::now();
    std::string json(preview_get_properties_json(snapshot, path.data(), depth, nullptr, 0), '\0');
    preview_get_properties_json(snapshot, path.data(), depth, json.data(), json.size());
    const double properties_ms = elapsed_ms(start);
    if (json.empty()) error = preview_error_utf8();
    std::string line = open_line_head(file, json.empty() ? -1 : 0, error);
    append_shown_layout(line, snapshot, model, open_ms, layout_ms);
    line += ",\"properties\":";
    append_number(line, properties_ms);
    // The document's share: what the heap gives back when the last snapshot lets it go.
    preview_release_snapshot(model);
    const double heap_open = heap_in_use_mib();
    const auto drop_start = Clock::now();
    snapshot->drawing.reset();
    const double drop_ms = elapsed_ms(drop_start);
    const double heap_without = heap_in_use_mib();
    // What letting the document go costs: the part of an open that used to end with it.
    line += ",\"free_document\":";
    append_number(line, drop_ms);
    line += "},\"memory\":{\"heap_mib\":";
    append_number(line, heap_open);
    line += ",\"document_mib\":";
    append_number(line, heap_open - heap_without);
    line += ",\"peak_rss_mib\":";
    append_number(line, peak_rss_mib());
    line += "}";
    if (!json.empty()) line += ",\"properties\":" + json;
    line += "}";
    std::puts(line.c_str());
    preview_release_snapshot(snapshot);
    return json.empty() ? 1 : 0;
}

const char* snap_kind_name(std::uint32_t kind) {
    switch (kind) {
        case PREVIEW_SNAP_ENDPOINT:
            return "endpoint";
        case PREVIEW_SNAP_MIDPOINT:
            return "midpoint";
        case PREVIEW_SNAP_CENTER:
            return "center";
        case PREVIEW_SNAP_QUADRANT:
            return "quadrant";
        case PREVIEW_SNAP_INTERSECTION:
            return "intersection";
        case PREVIEW_SNAP_PERPENDICULAR:
            return "perpendicular";
        case PREVIEW_SNAP_INSERTION:
            return "insertion";
        case PREVIEW_SNAP_NODE:
            return "node";
        default:
            return "nearest";
    }
}

// --stage snap [--layout NAME] FILE X,Y[,APERTURE]: the snap candidates at (X, Y) in the coordinates
// of the view (model or paper units) within APERTURE (by default a two-hundredth of the view's larger
// side), every kind enabled, as one JSON line; with the open time, the index build's (the median of
// five, and the first, which takes its memory fresh from the system) and the query time, the index's and the
// entity map's memory against the heap of the open drawing, and the median and the slowest of 200 queries at
// scattered points at each of five apertures from 1e-4 to 1 of the view's larger side.
int bench_snap(const std::vector<std::string>& args) {
    double x = 0.0;
    double y = 0.0;
    double aperture = -1.0;
    if (args.size() == 2) {
        const int read = std::sscanf(args[1].c_str(), "%lf,%lf,%lf", &x, &y, &aperture);
        if (read < 2) aperture = -2.0;
    }
    if (args.size() != 2 || aperture == -2.0) {
        std::fprintf(stderr, "usage: drawing_bench --stage snap [--layout NAME] FILE X,Y[,APERTURE]\n");
        return 2;
    }
    const std::filesystem::path file = args[0];
    std::string error;
    double open_ms = 0.0;
    double layout_ms = 0.0;
    PreviewSnapshot* snapshot = nullptr;
    PreviewSnapshot* model = nullptr;
    if (!open_shown_layout(file, snapshot, model, error, open_ms, layout_ms)) return 1;
    double min_x, min_y, max_x, max_y;
    preview_get_extents(snapshot, &min_x, &min_y, &max_x, &max_y);
    const double side = std::max(max_x - min_x, max_y - min_y);
    if (aperture < 0.0) aperture = side / 200.0;
    // The index built five times, its median time kept (a busy machine makes single builds vary).
    const double heap_open = heap_in_use_mib();
    PreviewSnapIndex* index = nullptr;
    std::int32_t built = 0;
    double heap_index = heap_open;
    std::vector<double> builds;
    for (int i = 0; i < 5 && built == 0; ++i) {
        preview_release_snap_index(index);
        index = nullptr;
        const auto build_start = Clock::now();
        built = preview_build_snap_index(snapshot, &index);
        builds.push_back(elapsed_ms(build_start));
        if (i == 0) heap_index = heap_in_use_mib();
    }
    const double first_index_ms = builds.front();
    std::sort(builds.begin(), builds.end());
    const double index_ms = builds[builds.size() / 2];
    std::vector<PreviewSnapCandidate> found(64);
    std::int32_t count = -1;
    double query_ms = 0.0;
    if (built == 0) {
        constexpr int REPEATS = 100;
        const auto start = Clock::now();
        for (int i = 0; i < REPEATS; ++i)
            count = preview_snap(index, x, y, aperture, PREVIEW_SNAP_ALL, nullptr, nullptr, 0, found.data(),
                                 static_cast<std::uint32_t>(found.size()));
        query_ms = elapsed_ms(start) / REPEATS;
    }
    std::string line =
        open_line_head(file, built == 0 && count >= 0 ? 0 : -1, built == 0 ? error : preview_error_utf8());
    append_shown_layout(line, snapshot, model, open_ms, layout_ms);
    line += ",\"index\":";
    append_number(line, index_ms);
    line += ",\"first_index\":";
    append_number(line, first_index_ms);
    line += ",\"query\":";
    append_number(line, query_ms);
    // The queries at each zoom, scattered points in a fixed sequence: their median and the slowest
    // (which a busy machine's preemptions may lengthen).
    line += ",\"queries\":{";
    std::uint64_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(seed >> 11) / 9007199254740992.0;
    };
    const double shares[] = {1e-4, 1e-3, 1e-2, 1e-1, 1.0};
    std::vector<PreviewSnapCandidate> scattered(found.size());
    for (std::size_t a = 0; a < std::size(shares) && built == 0; ++a) {
        std::vector<double> times;
        for (int i = 0; i < 200; ++i) {
            const double qx = min_x + next() * (max_x - min_x);
            const double qy = min_y + next() * (max_y - min_y);
            const auto start = Clock::now();
            preview_snap(index, qx, qy, shares[a] * side, PREVIEW_SNAP_ALL, nullptr, nullptr, 0,
                         scattered.data(), static_cast<std::uint32_t>(scattered.size()));
            times.push_back(elapsed_ms(start));
        }
        std::sort(times.begin(), times.end());
        line += a == 0 ? "\"" : ",\"";
        char key[32];
        std::snprintf(key, sizeof key, "%g", shares[a]);
        line += key;
        line += "\":{\"median\":";
        append_number(line, times[times.size() / 2]);
        line += ",\"slowest\":";
        append_number(line, times.back());
        line += "}";
    }
    line += "}},\"memory\":{\"heap_mib\":";
    append_number(line, heap_open);
    line += ",\"index_mib\":";
    append_number(line, static_cast<double>(preview_get_snap_index_bytes(index)) / (1024.0 * 1024.0));
    line += ",\"index_heap_mib\":";
    append_number(line, heap_index - heap_open);
    line += ",\"entity_map_mib\":";
    append_number(line, static_cast<double>(preview_get_entity_map_bytes(snapshot)) / (1024.0 * 1024.0));
    line += ",\"peak_rss_mib\":";
    append_number(line, peak_rss_mib());
    line += "},\"aperture\":";
    append_number(line, aperture);
    line += ",\"candidates\":[";
    for (std::int32_t i = 0; i < count && i < static_cast<std::int32_t>(found.size()); ++i) {
        const PreviewSnapCandidate& c = found[static_cast<std::size_t>(i)];
        line += i == 0 ? "{\"kind\":" : ",{\"kind\":";
        append_json_string(line, snap_kind_name(c.kind));
        line += ",\"x\":";
        append_number(line, c.x);
        line += ",\"y\":";
        append_number(line, c.y);
        line += ",\"distance\":";
        append_number(line, c.distance);
        line += ",\"source\":" + std::to_string(c.source) + ",\"record\":" + std::to_string(c.record);
        if (c.handle != 0) {
            char handle[24];
            std::snprintf(handle, sizeof handle, "%llX", static_cast<unsigned long long>(c.handle));
            line += ",\"handle\":";
            append_json_string(line, handle);
        }
        line += "}";
    }
    line += "]}";
    std::puts(line.c_str());
    preview_release_snap_index(index);
    preview_release_snapshot(model);
    preview_release_snapshot(snapshot);
    return built == 0 && count >= 0 ? 0 : 1;
}

// Queries on one drawing: one line per keyword with the time, the counts and the ranked results.
// One project search of a folder run to its end: its time, drawings, failures and hits.
struct ProjectRun {
    double ms = 0.0;
    PreviewProjectProgress progress{};
    bool started = false;
    std::string json;  // the search's results as the headless search of a folder writes them
};

ProjectRun run_project_search(const std::u16string& folder, const std::u16string& keyword,
                              std::uint32_t threads) {
    ProjectRun run;
    PreviewProjectOptions options{};
    options.category = 0;
    options.mode = 2;
    options.threads = threads;
    options.flags = PREVIEW_PROJECT_SUBFOLDERS;
    PreviewProject* project = nullptr;
    const cad::platform::Stopwatch watch;
    if (preview_project_search_folder(reinterpret_cast<const std::uint16_t*>(folder.c_str()),
                                      reinterpret_cast<const std::uint16_t*>(keyword.c_str()), &options,
                                      &project) != PREVIEW_OK)
        return run;
    while (preview_project_wait(project, 1000) == 0) {
    }
    run.ms = watch.elapsed_ms();
    run.started = true;
    preview_project_get_progress(project, &run.progress);
    run.json.resize(preview_project_get_json(project, nullptr, 0));
    preview_project_get_json(project, run.json.data(), run.json.size());
    while (!run.json.empty() && run.json.back() == '\n')
        run.json.pop_back();
    preview_project_release(project);
    return run;
}

// --stage project DIR KEYWORD...: each keyword searched through the drawings of DIR (and its
// subfolders), first with an empty index (every drawing read), then from the index the first
// search wrote; one JSON line per keyword: both times, whether both searches found the same, and
// under "search" the first search's results as Brenlow.exe --search-folder writes them. The index
// lives in a folder of the bench's own.
int bench_project(const std::vector<std::string>& args, std::size_t threads) {
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: drawing_bench --stage project DIR KEYWORD...\n");
        return 2;
    }
    const std::filesystem::path index_folder =
        std::filesystem::temp_directory_path() /
        ("brenlow-bench-index-" + std::to_string(cad::platform::process_id()));
    const std::u16string index_units = index_folder.u16string();
    preview_project_index_set_folder(reinterpret_cast<const std::uint16_t*>(index_units.c_str()));
    const std::u16string folder = cad::platform::path_from_utf8(args[0]).u16string();
    const std::uint32_t pool = static_cast<std::uint32_t>(threads == 0 ? 4 : threads);
    int status = 0;
    for (std::size_t k = 1; k < args.size(); ++k) {
        const std::u16string keyword = cad::platform::path_from_utf8(args[k]).u16string();
        preview_project_index_clear();
        const ProjectRun cold = run_project_search(folder, keyword, pool);
        const ProjectRun indexed = run_project_search(folder, keyword, pool);
        if (!cold.started || !indexed.started) {
            std::fprintf(stderr, "project search of %s failed\n", args[0].c_str());
            status = 1;
            continue;
        }
        std::uint64_t index_bytes = 0;
        std::uint64_t index_entries = 0;
        preview_project_index_get_size(&index_bytes, &index_entries);
        std::string line = "{\"stage\":\"project\",\"keyword\":";
        append_json_string(line, args[k]);
        line += ",\"threads\":" + std::to_string(pool);
        line += ",\"drawings\":" + std::to_string(cold.progress.total);
        line += ",\"failed\":" + std::to_string(cold.progress.failed);
        line += ",\"hits\":" + std::to_string(cold.progress.hits);
        line += ",\"cold_ms\":";
        append_number(line, cold.ms);
        line += ",\"indexed_ms\":";
        append_number(line, indexed.ms);
        line += ",\"from_index\":" + std::to_string(indexed.progress.from_index);
        line += ",\"indexed_hits\":" + std::to_string(indexed.progress.hits);
        line += ",\"index_bytes\":" + std::to_string(index_bytes);
        line += ",\"peak_rss_mib\":";
        append_number(line, peak_rss_mib());
        // Both searches find the same: their results and failures match.
        const auto answers = [](const std::string& json) {
            const std::size_t at = json.find("\"results\":[");
            return at == std::string::npos ? json : json.substr(at);
        };
        line += ",\"same_results\":";
        line += answers(cold.json) == answers(indexed.json) ? "true" : "false";
        line += ",\"search\":" + cold.json;
        line += "}";
        std::printf("%s\n", line.c_str());
    }
    preview_project_index_clear();
    std::error_code ignored;
    std::filesystem::remove_all(index_folder, ignored);
    return status;
}

// Wall milliseconds of `job(file)` for every file, on `threads` threads of the search's stack that
// each take the next file not yet taken, as the project search's threads do.
double on_sheet_threads(const std::vector<std::filesystem::path>& files, std::size_t threads,
                        const std::function<void(const std::string&)>& job) {
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next.fetch_add(1); i < files.size(); i = next.fetch_add(1)) {
            const std::u8string u8 = files[i].u8string();
            job(std::string(u8.begin(), u8.end()));
        }
    };
    const Clock::time_point start = Clock::now();
    std::vector<std::unique_ptr<cad::platform::ThreadBeside>> workers;
    for (std::size_t k = 0; k < threads; ++k) {
        workers.push_back(std::make_unique<cad::platform::ThreadBeside>());
        workers.back()->start(work, cad::PREVIEW_WORKER_STACK_BYTES);
    }
    for (const auto& worker : workers)
        worker->finish();
    return elapsed_ms(start);
}

// --stage sheets DIR: the drawings of DIR (and its subfolders) one after the other on one thread,
// each read as the project search's open reads it and then opened for its search data alone; one
// JSON line with the sums of both (wall and CPU), the steps of the search-only open (the search
// build by its phases, the query of the state for the generator's wire number 12-301, the index
// entry's file made in memory, the document's release, the file written to an index of the bench's
// own), what the open costs per read, the share of the search's opening threads (all of it but the
// entry file's creation, `open_hits`), and the reads and opens on the search's threads.
int bench_sheets(const std::vector<std::string>& args, std::size_t threads) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: drawing_bench --stage sheets DIR\n");
        return 2;
    }
    std::vector<std::filesystem::path> files;
    if (const std::optional<std::string> error =
            cad::project::list_project_drawings(cad::platform::path_from_utf8(args[0]), true, files)) {
        std::fprintf(stderr, "cannot list %s: %s\n", args[0].c_str(), error->c_str());
        return 1;
    }
    cad::platform::WorkPool single(1);
    double read_ms = 0.0;
    double open_ms = 0.0;
    double search_ms = 0.0;
    std::array<double, 6> phase_ms{};
    std::array<double, 5> wire_ms{};
    double entry_ms = 0.0;
    double release_ms = 0.0;
    double store_ms = 0.0;
    // The CPU time of the reads and opens (the process's: its other threads are idle then).
    double read_cpu_ms = 0.0;
    double open_cpu_ms = 0.0;
    double query_ms = 0.0;
    double hits_ms = 0.0;
    double hits_cpu_ms = 0.0;
    const std::filesystem::path index_folder =
        std::filesystem::temp_directory_path() /
        ("brenlow-bench-sheets-" + std::to_string(cad::platform::process_id()));
    const cad::project::ProjectIndex index(index_folder);
    cad::project::ProjectQuery query;
    query.keyword = "12-301";
    query.filter = cad::search_category_filter(0).value_or(0);
    query.mode = 2;
    std::size_t failed = 0;
    // What a search's opening thread does with a drawing it has no entry for: the open, the hits of
    // its state, the entry's file made in memory, the open released (the search's writer creates the
    // file).
    const auto opening_share = [&index, &query](const std::string& path) {
        std::string error;
        cad::project::OpenedSheetPtr sheet = cad::project::open_project_sheet(path, nullptr, error);
        if (!sheet) return;
        (void)cad::project::query_project_state(sheet->state(), query);
        const cad::project::ProjectIndex::EntryFile file =
            cad::project::project_entry_file(*sheet, cad::platform::FileStamp{}, index);
        sheet.reset();
    };
    // All on one thread with the stack of the search's threads, as a search's thread opens them.
    cad::platform::ThreadBeside runner;
    runner.start(
        [&] {
            for (const std::filesystem::path& file : files) {
                const std::u8string u8 = file.u8string();
                const std::string path(u8.begin(), u8.end());
                const bool dxf = cad::file_extension_lower(path) == "dxf";
                // The read alone, as the open reads the drawing (its release not counted).
                std::optional<cad::Result<cad::DrawingReadResult>> read;
                Clock::time_point start = Clock::now();
                double cpu_start = cpu_ms();
                read.emplace(dxf ? cad::read_dxf_drawing(path, &single)
                                 : cad::read_dwg_drawing_on(path, nullptr, 0, &single));
                read_ms += elapsed_ms(start);
                read_cpu_ms += cpu_ms() - cpu_start;
                if (!read->has_value()) {
                    ++failed;
                    continue;
                }
                // Its search build, on the same pool of one thread, in the steps of the open.
                cad::DrawingReadResult& drawing = read->value();
                const cad::DrawingReadCounters counters = cad::drawing_read_counters(drawing);
                start = Clock::now();
                std::shared_ptr<cad::SearchState> state = cad::build_search_state(
                    drawing.document, drawing.document.notifications, counters, cad::SearchLimits{}, &single,
                    cad::SEARCH_POOL_MIN_ITEMS, cad::SearchStateScope::Records);
                search_ms += elapsed_ms(start);
                for (std::size_t k = 0; k < phase_ms.size(); ++k)
                    phase_ms[k] += state->report.phase_ms[k];
                const cad::WireIndexReport& wires = state->report.wire_index;
                wire_ms[0] += wires.plan_ms;
                wire_ms[1] += wires.boxes_ms;
                wire_ms[2] += wires.passes_ms;
                wire_ms[3] += wires.routes_ms;
                wire_ms[4] += wires.records_ms;
                // What the search does with the state: queried first, then made into the entry,
                // released and stored in the index.
                start = Clock::now();
                (void)cad::project::query_project_state(*state, query);
                query_ms += elapsed_ms(start);
                start = Clock::now();
                const cad::project::ProjectIndex::EntryFile entry_file = cad::project::project_entry_file(
                    *state, {}, path, cad::platform::FileStamp{}, nullptr, index);
                entry_ms += elapsed_ms(start);
                start = Clock::now();
                read.reset();
                state.reset();
                release_ms += elapsed_ms(start);
                start = Clock::now();
                (void)index.write(entry_file);
                store_ms += elapsed_ms(start);
                // The whole search-only open made into its entry, and the share of the search's
                // opening threads.
                std::string error;
                start = Clock::now();
                cpu_start = cpu_ms();
                (void)cad::project::open_project_entry(path, cad::platform::FileStamp{}, nullptr, error);
                open_ms += elapsed_ms(start);
                open_cpu_ms += cpu_ms() - cpu_start;
                start = Clock::now();
                cpu_start = cpu_ms();
                opening_share(path);
                hits_ms += elapsed_ms(start);
                hits_cpu_ms += cpu_ms() - cpu_start;
            }
        },
        cad::PREVIEW_WORKER_STACK_BYTES);
    runner.finish();
    (void)index.clear();
    std::error_code ignored;
    std::filesystem::remove_all(index_folder, ignored);
    // The same reads and opens on the search's threads (4 by default), each thread one drawing at a
    // time: the reads' time is the sum of the reads divided among the threads under the same load.
    const std::size_t pool = threads == 0 ? 4 : threads;
    const double parallel_read_ms = on_sheet_threads(files, pool, [](const std::string& path) {
        cad::platform::WorkPool one(1);
        (void)(cad::file_extension_lower(path) == "dxf" ? cad::read_dxf_drawing(path, &one)
                                                        : cad::read_dwg_drawing_on(path, nullptr, 0, &one));
    });
    const double parallel_open_ms = on_sheet_threads(files, pool, [](const std::string& path) {
        std::string error;
        (void)cad::project::open_project_entry(path, cad::platform::FileStamp{}, nullptr, error);
    });
    const double parallel_hits_ms = on_sheet_threads(files, pool, opening_share);
    // Named figures, written as one JSON object each.
    struct Figure {
        const char* name;
        double value;
    };
    const auto append_figures = [](std::string& out, std::initializer_list<Figure> figures) {
        out += "{";
        for (const Figure& figure : figures) {
            if (out.back() != '{') out += ",";
            append_json_string(out, figure.name);
            out += ":";
            append_number(out, figure.value);
        }
        out += "}";
    };
    std::string line = "{\"stage\":\"sheets\",\"drawings\":" + std::to_string(files.size());
    line += ",\"failed\":" + std::to_string(failed);
    line += ",\"threads\":" + std::to_string(pool);
    line += ",\"ms\":";
    append_figures(line, {{"read", read_ms},
                          {"search_open", open_ms},
                          {"open_per_read", read_ms > 0.0 ? open_ms / read_ms : 0.0},
                          {"read_cpu", read_cpu_ms},
                          {"search_open_cpu", open_cpu_ms},
                          {"parallel_read", parallel_read_ms},
                          {"parallel_search_open", parallel_open_ms},
                          {"open_hits", hits_ms},
                          {"open_hits_per_read", read_ms > 0.0 ? hits_ms / read_ms : 0.0},
                          {"open_hits_cpu", hits_cpu_ms},
                          {"parallel_open_hits", parallel_hits_ms}});
    line += ",\"steps_ms\":";
    append_figures(line, {{"search", search_ms},
                          {"entry", entry_ms},
                          {"release", release_ms},
                          {"store", store_ms},
                          {"query", query_ms}});
    line += ",\"search_phases_ms\":";
    append_figures(line, {{"link_mode", phase_ms[0]},
                          {"wire_index", phase_ms[1]},
                          {"expansion", phase_ms[2]},
                          {"text_records", phase_ms[3]},
                          {"results", phase_ms[4]},
                          {"summary", phase_ms[5]}});
    line += ",\"wire_index_ms\":";
    append_figures(line, {{"plan", wire_ms[0]},
                          {"boxes", wire_ms[1]},
                          {"passes", wire_ms[2]},
                          {"routes", wire_ms[3]},
                          {"records", wire_ms[4]}});
    line += ",\"peak_rss_mib\":";
    append_number(line, peak_rss_mib());
    line += "}";
    std::puts(line.c_str());
    return failed == 0 ? 0 : 1;
}

int bench_search(const std::vector<std::string>& args, std::size_t max_results) {
    if (args.size() < 4) {
        std::fprintf(stderr,
                     "usage: drawing_bench --stage search [--max-results N] FILE CATEGORY MODE KEYWORD...\n");
        return 2;
    }
    const unsigned long category = std::stoul(args[1]);
    const unsigned long mode = std::stoul(args[2]);
    const std::optional<std::uint8_t> filter =
        cad::search_category_filter(static_cast<std::uint32_t>(category));
    if (!filter || mode > 2) {
        std::fprintf(stderr, "category 0..6 and mode 0..2\n");
        return 2;
    }
    PreviewSnapshot* snapshot = open_with_search_state(args[0]);
    if (!snapshot) return 1;
    const cad::SearchState& state = *snapshot->search_state;
    for (std::size_t k = 3; k < args.size(); ++k) {
        const auto start = Clock::now();
        const std::vector<std::size_t> hits = cad::search_query(state.index, state.query_texts, *filter,
                                                                args[k], static_cast<std::uint32_t>(mode));
        const std::size_t exact =
            cad::count_exact_term_hits(state.query_texts, hits, cad::split_query_terms(args[k]));
        const double ms = elapsed_ms(start);
        std::string line = "{\"keyword\":";
        append_json_string(line, args[k]);
        line += ",\"ms\":";
        append_number(line, ms);
        line += ",\"total\":" + std::to_string(hits.size()) + ",\"exact\":" + std::to_string(exact);
        line += ",\"results\":[";
        for (std::size_t i = 0; i < hits.size() && i < max_results; ++i) {
            const cad::SearchRecord& record = state.index.records[hits[i]];
            if (i > 0) line.push_back(',');
            line += "{\"id\":" + std::to_string(hits[i]) + ",\"kind\":";
            append_json_string(line, cad::search_record_kind_name(record.kind));
            line += ",\"key\":";
            append_json_string(line, record.key);
            line += ",\"text\":";
            append_json_string(line, record.text);
            line += "}";
        }
        line += "]}";
        std::puts(line.c_str());
    }
    preview_release_snapshot(snapshot);
    return 0;
}

// The lines, segments, markers and links of the current selection as JSON fields.
std::string selection_counts_json(const PreviewSnapshot* snapshot) {
    std::uint64_t links = 0;
    const SearchMarker* markers = preview_get_markers(snapshot);
    for (std::uint32_t m = 0; m < preview_count_markers(snapshot); ++m)
        links += markers[m].link_count;
    return "\"lines\":" + std::to_string(preview_count_highlight_lines(snapshot)) +
           ",\"segments\":" + std::to_string(preview_count_route_segments(snapshot)) +
           ",\"markers\":" + std::to_string(preview_count_markers(snapshot)) +
           ",\"links\":" + std::to_string(links);
}

// One result of a query selected through the interface: the search calls, the selection (markers
// with kind and position, counts of segments and lines, the wire handles and route paths the lines
// come from), the focus box and the read summary; then selections of 1, 1,000, every wire and
// 200,000 ids with their times and counts, and the time of clearing.
int bench_select(const std::vector<std::string>& args) {
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: drawing_bench --stage select FILE CATEGORY MODE KEYWORD RESULT_INDEX\n");
        return 2;
    }
    const auto category = static_cast<std::uint32_t>(std::stoul(args[1]));
    const auto mode = static_cast<std::uint32_t>(std::stoul(args[2]));
    const std::u16string keyword = utf16_units(args[3]);
    const std::size_t result_index = std::stoul(args[4]);
    PreviewSnapshot* snapshot = open_with_search_state(args[0]);
    if (!snapshot) return 1;
    const auto fail = [&](const char* what) {
        const std::uint16_t* text = preview_get_last_error();
        std::size_t length = 0;
        while (text[length] != 0)
            ++length;
        std::fprintf(stderr, "%s failed: %s\n", what, cad::utf16_to_utf8(text, length).c_str());
        preview_release_snapshot(snapshot);
        return 1;
    };
    const auto* units = reinterpret_cast<const std::uint16_t*>(keyword.c_str());
    std::uint32_t total = 0, exact = 0;
    auto start = Clock::now();
    if (preview_search_texts(snapshot, units, category, mode, nullptr, 0, &total, &exact) != 0)
        return fail("search");
    const double count_ms = elapsed_ms(start);
    std::vector<std::uint32_t> ids(total);
    start = Clock::now();
    if (preview_search_texts(snapshot, units, category, mode, ids.data(), total, &total, &exact) != 0)
        return fail("search");
    const double search_ms = elapsed_ms(start);
    if (result_index >= ids.size()) {
        std::fprintf(stderr, "%u results; none at %zu\n", total, result_index);
        preview_release_snapshot(snapshot);
        return 1;
    }
    const std::uint32_t id = ids[result_index];
    start = Clock::now();
    if (preview_select_results(snapshot, &id, 1) != 0) return fail("select");
    const double select_ms = elapsed_ms(start);
    const cad::SearchState& state = *snapshot->search_state;
    const cad::SearchRecord& record = state.index.records[id];

    std::string line =
        "{\"total\":" + std::to_string(total) + ",\"exact\":" + std::to_string(exact) + ",\"count_ms\":";
    append_number(line, count_ms);
    line += ",\"search_ms\":";
    append_number(line, search_ms);
    line += ",\"id\":" + std::to_string(id) + ",\"key\":";
    append_json_string(line, record.key);
    line += ",\"select_ms\":";
    append_number(line, select_ms);
    line += "," + selection_counts_json(snapshot) + ",\"marker_list\":[";
    const SearchMarker* markers = preview_get_markers(snapshot);
    const SearchItem* items = preview_get_search_items(snapshot);
    for (std::uint32_t m = 0; m < preview_count_markers(snapshot); ++m) {
        if (m > 0) line.push_back(',');
        line += "{\"kind\":" + std::to_string(markers[m].kind_code) + ",\"x\":";
        append_number(line, items[markers[m].item].anchor_x);
        line += ",\"y\":";
        append_number(line, items[markers[m].item].anchor_y);
        line += ",\"handle\":" + std::to_string(items[markers[m].item].handle) + "}";
    }
    // Where the lines come from: the core item of each overlay names its wire or route path.
    line += "],\"line_sources\":[";
    bool first = true;
    if (preview_count_highlight_lines(snapshot) > 0) {
        for (const cad::HighlightOverlay& overlay : cad::build_search_selection(state, {&record})) {
            const std::string_view name = overlay.name;
            if (!name.ends_with("-core")) continue;
            if (!first) line.push_back(',');
            first = false;
            append_json_string(line, name.substr(0, name.size() - 5));
        }
    }
    const SearchResult& result = preview_get_search_results(snapshot)[id];
    line += "],\"focus\":[";
    for (const double v : {result.min_x, result.min_y, result.max_x, result.max_y}) {
        append_number(line, v);
        line.push_back(',');
    }
    line.back() = ']';
    ReadSummary summary{};
    preview_get_read_summary(snapshot, &summary);
    line += ",\"summary\":{\"filled\":" + std::to_string(summary.filled) +
            ",\"source_code\":" + std::to_string(summary.source_code) +
            ",\"version_number\":" + std::to_string(summary.version_number) +
            ",\"header_value\":" + std::to_string(summary.header_value) +
            ",\"flags\":" + std::to_string(summary.flags) +
            ",\"flagged_layer_count\":" + std::to_string(summary.flagged_layer_count) +
            ",\"first_value\":" + std::to_string(summary.first_value) +
            ",\"second_value\":" + std::to_string(summary.second_value) +
            ",\"reader_count\":" + std::to_string(summary.reader_count) + "}";

    // Selections of growing size.
    const std::size_t record_count = state.index.records.size();
    std::vector<std::uint32_t> wires;
    for (std::size_t r = 0; r < record_count; ++r) {
        if (state.index.records[r].kind == cad::SearchRecordKind::Wire)
            wires.push_back(static_cast<std::uint32_t>(r));
    }
    const auto cycled = [record_count](std::size_t n) {
        std::vector<std::uint32_t> out(n);
        for (std::size_t i = 0; i < n; ++i)
            out[i] = static_cast<std::uint32_t>(i % record_count);
        return out;
    };
    const std::pair<const char*, std::vector<std::uint32_t>> sets[] = {
        {"one", {id}}, {"thousand", cycled(1000)}, {"wires", wires}, {"many", cycled(200'000)}};
    line += ",\"selections\":[";
    for (const auto& [name, chosen] : sets) {
        if (chosen.size() > 200'000) continue;  // beyond the interface's cap
        start = Clock::now();
        const std::int32_t selected =
            preview_select_results(snapshot, chosen.data(), static_cast<std::uint32_t>(chosen.size()));
        const double ms = elapsed_ms(start);
        if (line.back() != '[') line.push_back(',');
        line += "{\"set\":\"" + std::string(name) + "\",\"ids\":" + std::to_string(chosen.size()) +
                ",\"status\":" + std::to_string(selected) + ",\"ms\":";
        append_number(line, ms);
        line += "," + selection_counts_json(snapshot) + "}";
    }
    start = Clock::now();
    preview_clear_selection(snapshot);
    line += "],\"clear_ms\":";
    append_number(line, elapsed_ms(start));
    line += ",\"peak_rss_mib\":";
    append_number(line, peak_rss_mib());
    line += "}";
    std::puts(line.c_str());
    preview_release_snapshot(snapshot);
    return 0;
}

// Pair-reader throughput on a generated file of about `mib` MiB, ASCII and binary.
void bench_pairs(std::size_t mib) {
    const std::size_t target = mib << 20;
    std::vector<std::uint8_t> ascii;
    std::vector<std::uint8_t> binary(cad::DXF_BINARY_SENTINEL.begin(), cad::DXF_BINARY_SENTINEL.end());
    ascii.reserve(target + 256);
    const auto put = [](std::vector<std::uint8_t>& out, std::string_view s) {
        out.insert(out.end(), s.begin(), s.end());
    };
    std::uint64_t pairs = 0;
    for (std::uint64_t i = 0; ascii.size() < target; ++i) {
        const std::string handle = hex_upper(i + 16);
        put(ascii,
            "  0\nLINE\n  5\n" + handle + "\n  8\nWALLS\n 10\n12.5\n 20\n-7.25\n 30\n0.0\n 62\n     7\n");
        pairs += 7;
        binary.push_back(0);
        put(binary, std::string_view("LINE\0", 5));
        binary.push_back(5);
        put(binary, handle);
        binary.push_back(0);
        binary.push_back(8);
        put(binary, std::string_view("WALLS\0", 6));
        for (const auto& [code, value] : {std::pair{10, 12.5}, std::pair{20, -7.25}, std::pair{30, 0.0}}) {
            binary.push_back(static_cast<std::uint8_t>(code));
            std::uint64_t bits;
            std::memcpy(&bits, &value, 8);
            for (int k = 0; k < 8; ++k)
                binary.push_back(static_cast<std::uint8_t>(bits >> (8 * k)));
        }
        binary.push_back(62);
        binary.push_back(7);
        binary.push_back(0);
    }
    const auto run = [&](const char* name, std::unique_ptr<cad::DxfPairReader> reader, std::size_t size) {
        const auto start = Clock::now();
        std::uint64_t count = 0;
        for (;;) {
            auto next = reader->next_pair();
            if (!next || !next->has_value()) break;
            ++count;
        }
        const double ms = elapsed_ms(start);
        std::printf("{\"reader\":\"%s\",\"bytes\":%zu,\"pairs\":%llu,\"ms\":%.1f,\"mb_per_s\":%.1f}\n", name,
                    size, static_cast<unsigned long long>(count), ms,
                    static_cast<double>(size) / 1e6 / (ms / 1000.0));
    };
    run("ascii", std::make_unique<cad::DxfAsciiReader>(std::span<const std::uint8_t>(ascii)), ascii.size());
    auto opened = cad::DxfBinaryReader::open(std::span<const std::uint8_t>(binary));
    if (opened) run("binary", std::move(*opened), binary.size());
    (void)pairs;
}

// Pair-reader throughput on a file: every pair read, nothing kept.
void bench_pairs_file(const std::string& path) {
    auto opened = cad::platform::open_file_source(std::filesystem::path(path));
    if (auto* error = std::get_if<cad::platform::MappedFileError>(&opened)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error->message.c_str());
        return;
    }
    // The whole stage: the file read from start to end through the reader's buffer, as a
    // sequential read reads it.
    const auto start = Clock::now();
    const double cpu_start = cpu_ms();
    auto reader = cad::dxf_open_pair_reader(std::move(std::get<cad::platform::FileSource>(opened).source));
    std::uint64_t count = 0;
    bool failed = !reader;
    std::size_t size = 0;
    while (!failed) {
        auto next = (*reader)->next_pair();
        if (!next) failed = true;
        if (failed || !next->has_value()) break;
        ++count;
    }
    if (!failed) size = (*reader)->file_position();
    const double ms = elapsed_ms(start);
    const double cpu = cpu_ms() - cpu_start;
    const double stage_peak = peak_rss_mib();
    // The parse alone: a second pass over a mapping of the file whose pages are in place after a
    // first pass.
    double parse_ms = 0.0;
    double parse_cpu = 0.0;
    bool binary = false;
    auto mapped = cad::platform::MappedFile::open(std::filesystem::path(path));
    if (auto* file = std::get_if<cad::platform::MappedFile>(&mapped); file && !failed) {
        binary = cad::dxf_is_binary(file->bytes());
        auto again = cad::dxf_open_pair_reader(std::move(*file));
        const auto pass = [&] {
            for (;;) {
                auto next = (*again)->next_pair();
                if (!next || !next->has_value()) break;
            }
        };
        if (again) pass();
        if (again && (*again)->rewind()) {
            const auto parse_start = Clock::now();
            const double parse_cpu_start = cpu_ms();
            pass();
            parse_ms = elapsed_ms(parse_start);
            parse_cpu = cpu_ms() - parse_cpu_start;
        }
    }
    // No rate for a pass that took no measurable time (a file that did not read): 0, since JSON
    // has no NaN.
    const auto rate = [size](double taken_ms) {
        return taken_ms > 0.0 ? static_cast<double>(size) / 1e6 / (taken_ms / 1000.0) : 0.0;
    };
    std::string line = "{\"file\":";
    append_json_string(line, path);
    char buffer[400];
    std::snprintf(buffer, sizeof buffer,
                  ",\"reader\":\"%s\",\"ok\":%s,\"bytes\":%zu,\"pairs\":%llu,\"ms\":%.1f,\"mb_per_s\":%.1f,"
                  "\"cpu_ms\":%.1f,\"cpu_mb_per_s\":%.1f,\"parse_ms\":%.1f,\"parse_mb_per_s\":%.1f,"
                  "\"parse_cpu_ms\":%.1f,\"parse_cpu_mb_per_s\":%.1f,\"peak_rss_mib\":%.1f}",
                  binary ? "binary" : "ascii", failed ? "false" : "true", size,
                  static_cast<unsigned long long>(count), ms, rate(ms), cpu, rate(cpu), parse_ms,
                  rate(parse_ms), parse_cpu, rate(parse_cpu), stage_peak);
    line += buffer;
    std::puts(line.c_str());
}

// Generated drawings for the open stage, written as R12 ASCII DXF (no handles, no tables beyond
// what the reader fills in itself).
class DxfWriter {
public:
    void pair(int code, std::string_view value) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "%3d\n", code);
        out_ += buffer;
        out_ += value;
        out_.push_back('\n');
    }
    void number(int code, double value) {
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%.10g", value);
        pair(code, buffer);
    }
    void integer(int code, long long value) { pair(code, std::to_string(value)); }
    void point(int code, double x, double y) {
        number(code, x);
        number(code + 10, y);
        number(code + 20, 0.0);
    }
    void begin_section(std::string_view name) {
        pair(0, "SECTION");
        pair(2, name);
    }
    void end_section() { pair(0, "ENDSEC"); }
    void header(double x0, double y0, double x1, double y1) {
        begin_section("HEADER");
        pair(9, "$ACADVER");
        pair(1, "AC1009");
        pair(9, "$EXTMIN");
        point(10, x0, y0);
        pair(9, "$EXTMAX");
        point(10, x1, y1);
        end_section();
    }
    void line(double x1, double y1, double x2, double y2, std::string_view layer = "0") {
        pair(0, "LINE");
        pair(8, layer);
        point(10, x1, y1);
        point(11, x2, y2);
    }
    void circle(double x, double y, double r, std::string_view layer = "0") {
        pair(0, "CIRCLE");
        pair(8, layer);
        point(10, x, y);
        number(40, r);
    }
    void arc(double x, double y, double r, double a0, double a1, std::string_view layer = "0") {
        pair(0, "ARC");
        pair(8, layer);
        point(10, x, y);
        number(40, r);
        number(50, a0);
        number(51, a1);
    }
    void text(double x, double y, double h, std::string_view value, std::string_view layer = "0") {
        pair(0, "TEXT");
        pair(8, layer);
        point(10, x, y);
        number(40, h);
        pair(1, value);
    }
    void bulged_polyline(double x, double y, double size, std::string_view layer = "0") {
        pair(0, "POLYLINE");
        pair(8, layer);
        integer(66, 1);
        point(10, 0.0, 0.0);
        integer(70, 1);
        const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (const auto& c : corners) {
            pair(0, "VERTEX");
            pair(8, layer);
            point(10, x + c[0] * size, y + c[1] * size);
            number(42, 0.4);
        }
        pair(0, "SEQEND");
        pair(8, layer);
    }
    void insert(std::string_view block, double x, double y, double scale, double degrees, int columns = 1,
                int rows = 1, double column_spacing = 0.0, double row_spacing = 0.0,
                std::string_view layer = "0") {
        pair(0, "INSERT");
        pair(8, layer);
        pair(2, block);
        point(10, x, y);
        number(41, scale);
        number(42, scale);
        number(50, degrees);
        if (columns != 1 || rows != 1) {
            integer(70, columns);
            integer(71, rows);
            number(44, column_spacing);
            number(45, row_spacing);
        }
    }
    void begin_block(std::string_view name) {
        pair(0, "BLOCK");
        pair(8, "0");
        pair(2, name);
        integer(70, 0);
        point(10, 0.0, 0.0);
        pair(3, name);
    }
    void end_block() {
        pair(0, "ENDBLK");
        pair(8, "0");
    }
    std::string finish() {
        pair(0, "EOF");
        return std::move(out_);
    }

private:
    std::string out_;
};

// The 50 entities of the referenced block: lines, circles, arcs and a text.
void write_block_contents(DxfWriter& w, int count) {
    for (int i = 0; i < count; ++i) {
        const double x = (i % 10) * 2.0;
        const double y = (i / 10) * 2.0;
        switch (i % 5) {
            case 0:
            case 1:
                w.line(x, y, x + 1.5, y + 0.5);
                break;
            case 2:
                w.circle(x + 0.5, y + 0.5, 0.4);
                break;
            case 3:
                w.arc(x + 0.5, y + 0.5, 0.6, 10.0, 200.0);
                break;
            default:
                w.text(x, y, 0.3, "T" + std::to_string(i));
                break;
        }
    }
}

// Writes the generated drawing `kind` to `out`; false for an unknown kind.
//   mixed N         N entities: lines, circles, bulged polylines and texts, in turn
//   references N    N references to a block of 50 entities
//   minsert C R     one C x R grid reference to that block
//   fanout L        L nested levels, each block referencing the next twice; a line at the bottom
//   grid C R        one C x R grid reference to a block of one line
//   wirechain N     a wiring drawing: N wires joined end to end, each with one wire-number
//                   reference (wire number 1) on its start through branch attributes
//   bulges N B      one open LWPOLYLINE of N vertices one unit apart, each with bulge B (the
//                   default, 200000 vertices of bulge 1e10, is about 4.9 MB of near-full circles)
bool generate_drawing(const std::string& kind, const std::vector<std::string>& args, const std::string& out) {
    const auto arg = [&](std::size_t i, long long fallback) {
        return i < args.size() ? std::stoll(args[i]) : fallback;
    };
    DxfWriter w;
    if (kind == "mixed") {
        const long long n = arg(0, 200000);
        const long long side = static_cast<long long>(std::sqrt(static_cast<double>(n))) + 1;
        w.header(0.0, 0.0, static_cast<double>(side) * 10.0, static_cast<double>(side) * 10.0);
        w.begin_section("ENTITIES");
        for (long long i = 0; i < n; ++i) {
            const double x = static_cast<double>(i % side) * 10.0;
            const double y = static_cast<double>(i / side) * 10.0;
            switch (i % 4) {
                case 0:
                    w.line(x, y, x + 8.0, y + 3.0, "LINES");
                    break;
                case 1:
                    w.circle(x + 5.0, y + 5.0, 4.0, "CIRCLES");
                    break;
                case 2:
                    w.bulged_polyline(x + 1.0, y + 1.0, 6.0, "POLYLINES");
                    break;
                default:
                    w.text(x, y, 2.0, "Item " + std::to_string(i), "TEXTS");
                    break;
            }
        }
        w.end_section();
    } else if (kind == "references" || kind == "minsert") {
        const long long n = kind == "references" ? arg(0, 10000) : 1;
        const int columns = kind == "minsert" ? static_cast<int>(arg(0, 100)) : 1;
        const int rows = kind == "minsert" ? static_cast<int>(arg(1, 100)) : 1;
        const long long side = static_cast<long long>(std::sqrt(static_cast<double>(n))) + 1;
        const double extent =
            kind == "minsert" ? 25.0 * std::max(columns, rows) : 25.0 * static_cast<double>(side);
        w.header(0.0, 0.0, extent, extent);
        w.begin_section("BLOCKS");
        w.begin_block("B50");
        write_block_contents(w, 50);
        w.end_block();
        w.end_section();
        w.begin_section("ENTITIES");
        for (long long i = 0; i < n; ++i) {
            w.insert("B50", static_cast<double>(i % side) * 25.0, static_cast<double>(i / side) * 25.0, 1.0,
                     static_cast<double>(i % 8) * 45.0, columns, rows, 25.0, 25.0);
        }
        w.end_section();
    } else if (kind == "grid") {
        const int columns = static_cast<int>(std::clamp<long long>(arg(0, 32767), 0, 32767));
        const int rows = static_cast<int>(std::clamp<long long>(arg(1, 32767), 0, 32767));
        w.header(0.0, 0.0, 2.0 * columns, 2.0 * rows);
        w.begin_section("BLOCKS");
        w.begin_block("ONE");
        w.line(0.0, 0.0, 1.0, 1.0);
        w.end_block();
        w.end_section();
        w.begin_section("ENTITIES");
        w.insert("ONE", 0.0, 0.0, 1.0, 0.0, columns, rows, 2.0, 2.0);
        w.end_section();
    } else if (kind == "bulges") {
        const long long n = std::clamp<long long>(arg(0, 200000), 2, 100000000);
        const double bulge = args.size() > 1 ? std::stod(args[1]) : 1e10;
        char bulge_text[40];
        std::snprintf(bulge_text, sizeof bulge_text, "%.10g", bulge);
        w.begin_section("ENTITIES");
        w.pair(0, "LWPOLYLINE");
        w.pair(8, "0");
        w.integer(90, n);
        w.integer(70, 0);
        for (long long i = 0; i < n; ++i) {
            w.integer(10, i);
            w.integer(20, 0);
            w.pair(42, bulge_text);
        }
        w.end_section();
    } else if (kind == "wirechain") {
        const long long n = std::clamp<long long>(arg(0, 20000), 1, 10000000);
        w.pair(0, "SECTION");
        w.pair(2, "HEADER");
        w.pair(9, "$ACADVER");
        w.pair(1, "AC1027");
        w.pair(0, "ENDSEC");
        w.begin_section("BLOCKS");
        w.begin_block("TERM");
        w.circle(0.0, 0.0, 2.0);
        w.end_block();
        w.end_section();
        w.begin_section("ENTITIES");
        for (long long i = 0; i < n; ++i) {
            const double x = static_cast<double>(i) * 10.0;
            w.pair(0, "LWPOLYLINE");
            w.pair(5, hex_upper(0x100000 + static_cast<std::uint64_t>(i)));
            w.pair(8, "0");
            w.integer(90, 2);
            w.integer(70, 0);
            w.number(10, x);
            w.number(20, 0.0);
            w.number(10, x + 10.0);
            w.number(20, 0.0);
            w.pair(1001, "路径");
            w.pair(1000, "W");
        }
        for (long long i = 0; i < n; ++i) {
            const double x = static_cast<double>(i) * 10.0;
            const std::uint64_t handle = 0x2000000 + 8 * static_cast<std::uint64_t>(i);
            w.pair(0, "INSERT");
            w.pair(5, hex_upper(handle));
            w.pair(8, "0");
            w.integer(66, 1);
            w.pair(2, "TERM");
            w.point(10, x, -5.0);
            const std::pair<const char*, std::string> attributes[] = {
                {"线号", "1"},
                {"分支handle", hex_upper(0x100000 + static_cast<std::uint64_t>(i))},
                {"分支起始序号", "START"}};
            std::uint64_t next = handle + 1;
            for (const auto& [tag, value] : attributes) {
                w.pair(0, "ATTRIB");
                w.pair(5, hex_upper(next++));
                w.pair(8, "0");
                w.point(10, x, -5.0);
                w.number(40, 1.0);
                w.pair(1, value);
                w.pair(2, tag);
                w.integer(70, 0);
            }
            w.pair(0, "SEQEND");
            w.pair(5, hex_upper(next));
            w.pair(8, "0");
        }
        w.end_section();
    } else if (kind == "fanout") {
        const long long levels = std::clamp<long long>(arg(0, 32), 1, 64);
        w.header(0.0, 0.0, 100.0, 100.0);
        w.begin_section("BLOCKS");
        for (long long level = 0; level < levels; ++level) {
            w.begin_block("L" + std::to_string(level));
            if (level + 1 < levels) {
                w.insert("L" + std::to_string(level + 1), 0.0, 0.0, 1.0, 0.0);
                w.insert("L" + std::to_string(level + 1), 1e-3, 1e-3, 1.0, 0.0);
            } else {
                w.line(0.0, 0.0, 1.0, 1.0);
            }
            w.end_block();
        }
        w.end_section();
        w.begin_section("ENTITIES");
        w.insert("L0", 0.0, 0.0, 1.0, 0.0);
        w.end_section();
    } else {
        return false;
    }
    const std::string bytes = w.finish();
    std::FILE* file = std::fopen(out.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

// OBJECTS-section throughput on a generated ASCII file of `count` objects (dictionaries, scales,
// groups and unknown objects in turn).
void bench_objects(std::uint64_t count) {
    std::string text = "  0\nSECTION\n  2\nOBJECTS\n";
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::string handle = hex_upper(i + 16);
        switch (i % 4) {
            case 0:
                text += "  0\nDICTIONARY\n  5\n" + handle + "\n330\nC\n100\nAcDbDictionary\n  3\nA" + handle +
                        "\n350\n" + handle + "\n";
                break;
            case 1:
                text +=
                    "  0\nSCALE\n  5\n" + handle + "\n330\nC\n100\nAcDbScale\n300\n1:2\n140\n1.0\n141\n2.0\n";
                break;
            case 2:
                text += "  0\nGROUP\n  5\n" + handle + "\n330\nC\n300\nG\n 70\n     1\n340\n" + handle + "\n";
                break;
            default:
                text += "  0\nXRECORD\n  5\n" + handle + "\n330\nC\n100\nAcDbXrecord\n  1\nvalue\n 40\n2.5\n";
                break;
        }
    }
    text += "  0\nENDSEC\n  0\nEOF\n";
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              text.size());
    // The section reader alone, then the whole read with the end-of-read passes.
    const auto section_start = Clock::now();
    double section_ms = 0.0;
    {
        cad::DxfAsciiReader reader(bytes);
        (void)reader.next_pair();
        (void)reader.next_pair();
        cad::Document document = cad::new_document();
        cad::DxfSectionContext context{reader};
        (void)cad::dxf_read_objects_section(context, document);
        section_ms = elapsed_ms(section_start);
    }
    const auto start = Clock::now();
    cad::DxfReadOptions options;
    options.reader = std::make_unique<cad::DxfAsciiReader>(bytes);
    options.embedded_entity_decoder = &cad::dwg_embedded_entity_decoder;
    auto read = cad::dxf_read_document(std::move(options));
    const double ms = elapsed_ms(start);
    const std::uint64_t objects = read ? read->document.objects.size() : 0;
    std::printf(
        "{\"objects\":%llu,\"mib\":%.1f,\"section_ms\":%.1f,\"section_objects_per_s\":%.0f,\"ms\":%.1f,"
        "\"objects_per_s\":%.0f,\"peak_rss_mib\":%.1f}\n",
        static_cast<unsigned long long>(objects), static_cast<double>(text.size()) / 1048576.0, section_ms,
        static_cast<double>(objects) / (section_ms / 1000.0), ms,
        static_cast<double>(objects) / (ms / 1000.0), peak_rss_mib());
}

}  // namespace

// OBJECTS-section throughput on the second family's mix: 10^5 context objects, 100 table contents
// of 100 rows of 20 cells, and 10^4 each of visual styles, fields and cell style maps.
void bench_objects_mix() {
    constexpr int CONTEXTS = 100000;
    constexpr int TABLES = 100;
    constexpr int ROWS = 100;
    constexpr int COLUMNS = 20;
    constexpr int EACH = 10000;
    std::string text = "  0\nSECTION\n  2\nOBJECTS\n";
    std::uint64_t next = 16;
    const auto head = [&](const char* name) {
        text += "  0\n";
        text += name;
        text += "\n  5\n" + hex_upper(next++) + "\n330\nC\n";
    };
    for (int i = 0; i < CONTEXTS; ++i) {
        head("ACDB_MTEXTOBJECTCONTEXTDATA_CLASS");
        text +=
            "100\nAcDbObjectContextData\n 70\n     3\n290\n     1\n100\nAcDbAnnotScaleObjectContextData\n"
            "340\nB7\n 70\n     1\n 10\n1.5\n 20\n2.5\n 30\n0.0\n 40\n3.0\n";
    }
    for (int t = 0; t < TABLES; ++t) {
        head("TABLECONTENT");
        text += "100\nAcDbLinkedData\n  1\n\n300\n\n100\nAcDbLinkedTableData\n 90\n" +
                std::to_string(COLUMNS) + "\n";
        for (int c = 0; c < COLUMNS; ++c)
            text += "300\nCOLUMN\n  1\nTABLECOLUMN_BEGIN\n 90\n0\n 40\n63.5\n309\nTABLECOLUMN_END\n";
        text += " 91\n" + std::to_string(ROWS) + "\n";
        for (int r = 0; r < ROWS; ++r) {
            text += "301\nROW\n  1\nLINKEDTABLEDATAROW_BEGIN\n 90\n" + std::to_string(COLUMNS) + "\n";
            for (int c = 0; c < COLUMNS; ++c) {
                text +=
                    "300\nCELL\n  1\nLINKEDTABLEDATACELL_BEGIN\n 90\n0\n302\nCONTENT\n  "
                    "1\nCELLCONTENT_BEGIN\n"
                    " 90\n1\n300\nVALUE\n 93\n6\n 90\n4\n  1\ncell\n 94\n0\n302\ncell\n304\nACVALUE_END\n"
                    "309\nCELLCONTENT_END\n  1\nFORMATTEDCELLCONTENT_BEGIN\n309\nFORMATTEDCELLCONTENT_END\n"
                    "309\nLINKEDTABLEDATACELL_END\n  1\nTABLECELL_BEGIN\n 90\n0\n "
                    "91\n0\n309\nTABLECELL_END\n";
            }
            text += "309\nLINKEDTABLEDATAROW_END\n  1\nTABLEROW_BEGIN\n 90\n0\n 40\n9.0\n309\nTABLEROW_END\n";
        }
    }
    for (int i = 0; i < EACH; ++i) {
        head("VISUALSTYLE");
        text += "100\nAcDbVisualStyle\n  2\nStyle" + std::to_string(i) +
                "\n 70\n     4\n177\n     3\n291\n     1\n 70\n     2\n 90\n     1\n176\n     1\n";
        head("FIELD");
        text +=
            "100\nAcDbField\n  1\nAcVar\n  2\n\\AcVarDate\n 90\n     0\n 97\n     0\n 91\n    63\n"
            " 92\n     0\n 94\n    59\n 95\n     2\n 96\n     0\n300\n\n 93\n     1\n  6\nACFD_FIELD_VALUE\n"
            " 90\n     2\n 70\n     0\n140\n2.5\n304\nACVALUE_END\n301\nx\n 98\n     1\n";
        head("CELLSTYLEMAP");
        text +=
            "100\nAcDbCellStyleMap\n 90\n     1\n300\nCELLSTYLE\n  1\nCELLSTYLE_BEGIN\n 90\n     1\n 91\n    "
            " 1\n"
            "300\n_TITLE\n309\nCELLSTYLE_END\n";
    }
    text += "  0\nENDSEC\n  0\nEOF\n";
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              text.size());
    const auto start = Clock::now();
    cad::DxfAsciiReader reader(bytes);
    (void)reader.next_pair();
    (void)reader.next_pair();
    cad::Document document = cad::new_document();
    cad::DxfSectionContext context{reader};
    (void)cad::dxf_read_objects_section(context, document);
    const double ms = elapsed_ms(start);
    std::uint64_t cells = 0;
    for (const auto& [key, object] : document.objects) {
        if (const auto* table = std::get_if<cad::TableContent>(&object)) {
            for (const auto& row : table->table->rows)
                cells += row.cells.size();
        }
    }
    const std::uint64_t objects = document.objects.size();
    std::printf(
        "{\"objects\":%llu,\"cells\":%llu,\"mib\":%.1f,\"ms\":%.1f,\"objects_per_s\":%.0f,"
        "\"cells_per_s\":%.0f,\"peak_rss_mib\":%.1f}\n",
        static_cast<unsigned long long>(objects), static_cast<unsigned long long>(cells),
        static_cast<double>(text.size()) / 1048576.0, ms, static_cast<double>(objects) / (ms / 1000.0),
        static_cast<double>(cells) / (ms / 1000.0), peak_rss_mib());
}

int main(int argc, char** argv) {
    std::string stage = "read";
    std::vector<std::string> files;
    std::size_t max_results = static_cast<std::size_t>(-1);
    std::size_t threads = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--stage" && i + 1 < argc) {
            stage = argv[++i];
        } else if (arg == "--keep-pages") {
            g_keep_pages = true;
        } else if (arg == "--lenient") {
            g_lenient = true;
        } else if (arg == "--max-results" && i + 1 < argc) {
            max_results = static_cast<std::size_t>(std::stoull(argv[++i]));
        } else if (arg == "--layout" && i + 1 < argc) {
            g_layout = argv[++i];
        } else if (arg == "--threads" && i + 1 < argc) {
            threads = static_cast<std::size_t>(std::stoul(argv[++i]));
        } else {
            files.emplace_back(arg);
        }
    }
    g_pool = std::make_unique<cad::platform::WorkPool>(threads == 0 ? cad::platform::default_thread_count()
                                                                    : threads);
    if (stage == "pairs") {
        if (!files.empty() && std::filesystem::is_regular_file(files[0])) {
            for (const auto& file : files)
                bench_pairs_file(file);
            return 0;
        }
        bench_pairs(files.empty() ? 64 : static_cast<std::size_t>(std::stoul(files[0])));
        return 0;
    }
    if (stage == "generate") {
        if (files.size() < 2) {
            std::fprintf(stderr, "usage: drawing_bench --stage generate KIND [ARGS...] OUT\n");
            return 2;
        }
        const std::vector<std::string> args(files.begin() + 1, files.end() - 1);
        if (!generate_drawing(files.front(), args, files.back())) {
            std::fprintf(stderr, "cannot generate %s\n", files.front().c_str());
            return 2;
        }
        return 0;
    }
    if (stage == "objects" && !files.empty() && files[0] == "mix") {
        bench_objects_mix();
        return 0;
    }
    if (stage == "objects") {
        bench_objects(files.empty() ? 1000000 : std::stoull(files[0]));
        return 0;
    }
    if (stage == "search") return bench_search(files, max_results);
    if (stage == "project") return bench_project(files, threads);
    if (stage == "sheets") return bench_sheets(files, threads);
    if (stage == "records") return bench_records(files);
    if (stage == "properties") return bench_properties(files);
    if (stage == "snap") return bench_snap(files);
    if (stage == "select") return bench_select(files);
    if (stage == "scene") {
        bool opened = true;
        for (const auto& file : files)
            opened = bench_scene(file) && opened;
        return opened ? 0 : 1;
    }
    if (stage == "pdf") {
        bool written = true;
        for (const auto& file : files)
            written = bench_pdf(file) && written;
        return written ? 0 : 1;
    }
    if (stage == "open") {
        bool opened = true;
        for (const auto& file : files)
            opened = bench_open(file) && opened;
        return opened ? 0 : 1;
    }
    if (stage != "read") {
        std::fprintf(stderr, "unknown stage %s\n", stage.c_str());
        return 2;
    }
    for (const auto& file : files)
        bench_file(file);
    return 0;
}
