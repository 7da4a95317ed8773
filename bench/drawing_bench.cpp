// The open-drawing harness: reads each file given and prints one JSON line per file with the stage
// times, what the header and tables hold, and the process's peak memory.
//
//   drawing_bench [--stage read] FILE...
//   drawing_bench --stage pairs [MIB]   pair-reader throughput on a generated file (default 64 MiB)
//   drawing_bench --stage open FILE...  the whole open through the preview interface
//   drawing_bench --stage objects [N]   OBJECTS-section throughput on a generated file (default 10^6)

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#if defined(__unix__)
#include <sys/resource.h>
#endif

#include "core/dwg/dwg_reader.h"
#include "core/dxf/document_reader.h"
#include "core/dxf/dxf_pair_reader.h"
#include "core/dxf/entities/entity_counts.h"
#include "core/dxf/objects/dxf_object_names.h"
#include "core/dxf/objects/objects_section.h"
#include "core/platform/environment.h"
#include "core/platform/mapped_file.h"
#include "core/preview/preview.h"
#include "core/preview/worker.h"

namespace {

using Clock = std::chrono::steady_clock;

double elapsed_ms(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double peak_rss_mib() {
#if defined(__unix__)
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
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

std::string hex_upper(std::uint64_t v) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%llX", static_cast<unsigned long long>(v));
    return buffer;
}

// The DWG route: the read driver on the mapped bytes; "tables", "entities" and "objects" stay out
// until the document builder fills them.
void bench_dwg(std::string line, const cad::platform::MappedFile& file, Clock::time_point start) {
    auto read = cad::read_dwg_bytes(file.bytes(), nullptr, false);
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
    const bool is_dwg = view.size() >= 4 && std::memcmp(view.data(), "AC10", 4) == 0;
    const bool is_binary = cad::dxf_is_binary(view);
    const char* format = is_dwg ? "dwg" : is_binary ? "dxf-binary" : "dxf-ascii";

    if (is_dwg) {
        bench_dwg(std::move(line), file, start);
        return;
    }
    std::optional<cad::Result<cad::DxfReadResult>> read;
    if (!is_dwg) {
        auto reader = cad::dxf_open_pair_reader(std::move(file));
        if (!reader) {
            read.emplace(reader.error());
        } else {
            cad::DxfReadOptions options;
            options.reader = std::move(*reader);
            options.capacity_hint = cad::dxf_capacity_hint(bytes);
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
        line += "},\"tables\":{";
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
        line += "},\"notifications\":[";
        first = true;
        for (const auto& n : d.notifications.entries) {
            if (!first) line.push_back(',');
            first = false;
            append_json_string(line, n.message);
        }
        line += "]";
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
    line += "}";
    std::puts(line.c_str());
}

// The whole open through the preview interface: status, the open and scene times (the scene time
// is the core's "build_preview" timing line, read from a private log file), the snapshot's counts
// and extents, and the peak memory.
void bench_open(const std::filesystem::path& path) {
    const std::filesystem::path log =
        std::filesystem::temp_directory_path() /
        ("drawing_bench_open_" + std::to_string(cad::platform::process_id()) + ".log");
    std::error_code ignored;
    std::filesystem::remove(log, ignored);
    const std::u8string log_u8 = log.u8string();
    cad::platform::set_environment_variable("QUARNELKIT_PERF_LOG", std::string(log_u8.begin(), log_u8.end()));

    const std::u8string u8 = path.u8string();
    const std::string utf8(u8.begin(), u8.end());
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
    const auto start = Clock::now();
    PreviewSnapshot* snapshot = nullptr;
    const std::int32_t status =
        preview_open_drawing(reinterpret_cast<const std::uint16_t*>(units.c_str()), &snapshot, nullptr);
    const double open_ms = elapsed_ms(start);
    std::string error;
    if (status != 0) {
        const std::uint16_t* text = preview_get_last_error();
        std::size_t length = 0;
        while (text[length] != 0)
            ++length;
        error = cad::utf16_to_utf8(text, length);
    }
    double scene_ms = -1.0;
    if (std::FILE* in = std::fopen(log.string().c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof(buffer), in) != nullptr) {
            const std::string_view l(buffer);
            const std::string_view key = "core stage=build_preview ms=";
            if (l.rfind(key, 0) == 0) scene_ms = std::strtod(buffer + key.size(), nullptr);
        }
        std::fclose(in);
    }
    std::filesystem::remove(log, ignored);

    std::string line = "{\"file\":";
    append_json_string(line, path.filename().string());
    line += ",\"status\":" + std::to_string(status);
    if (status != 0) {
        line += ",\"error\":";
        append_json_string(line, error);
    }
    line += ",\"ms\":{\"open\":";
    append_number(line, open_ms);
    line += ",\"scene\":";
    append_number(line, scene_ms);
    line += "},\"peak_rss_mib\":";
    append_number(line, peak_rss_mib());
    if (status == 0) {
        double extents[4] = {0, 0, 0, 0};
        preview_get_extents(snapshot, &extents[0], &extents[1], &extents[2], &extents[3]);
        line += ",\"snapshot\":{\"segments\":" + std::to_string(preview_count_segments(snapshot));
        line += ",\"texts\":" + std::to_string(preview_count_texts(snapshot));
        line += ",\"layers\":" + std::to_string(preview_count_layers(snapshot));
        line += ",\"extents\":[";
        for (int i = 0; i < 4; ++i) {
            if (i > 0) line.push_back(',');
            append_number(line, extents[i]);
        }
        line += "]}";
    }
    line += "}";
    std::puts(line.c_str());
    preview_release_snapshot(snapshot);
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

int main(int argc, char** argv) {
    std::string stage = "read";
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--stage" && i + 1 < argc) {
            stage = argv[++i];
        } else {
            files.emplace_back(arg);
        }
    }
    if (stage == "pairs") {
        bench_pairs(files.empty() ? 64 : static_cast<std::size_t>(std::stoul(files[0])));
        return 0;
    }
    if (stage == "objects") {
        bench_objects(files.empty() ? 1000000 : std::stoull(files[0]));
        return 0;
    }
    if (stage == "open") {
        for (const auto& file : files)
            bench_open(file);
        return 0;
    }
    if (stage != "read") {
        std::fprintf(stderr, "unknown stage %s\n", stage.c_str());
        return 2;
    }
    for (const auto& file : files)
        bench_file(file);
    return 0;
}
