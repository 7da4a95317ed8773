// Decoding walk of the table and object records of DWG files: every object-map handle is
// catalogued, and each record whose type has a table or object decoder is framed and decoded
// through the registry. One JSON line per file: the median of five walks in milliseconds, the
// records decoded by type with the median time of their framing and decoding and the rate it
// gives, and the process's peak resident memory.
//
//   dwg_records_bench FILE.dwg...

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "core/dwg/dwg_reader.h"
#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/decoder_registry.h"

namespace {

using namespace cad;

struct TypeStats {
    std::size_t count = 0;
    double ms = 0.0;  // framing and decoding
};

// Records decoded per type code in one walk, with the time they took.
std::map<DwgTypeCode, TypeStats> walk(const DwgReadOutput& output) {
    std::map<DwgTypeCode, TypeStats> counts;
    const DwgObjectReader& reader = *output.details->object_reader;
    const DwgClassCodeMap class_codes = dwg_class_code_map(output.document.classes);
    for (const Handle handle : dwg_object_map_handles(reader)) {
        const DwgCatalogLookup lookup = dwg_catalog_entry_for(reader, class_codes, handle);
        const auto* found = std::get_if<DwgCatalogFound>(&lookup);
        if (!found) continue;
        const DwgDecoderEntry* entry = dwg_find_decoder(found->code);
        if (!entry || entry->decode == &dwg_decode_common_only) continue;
        const auto start = std::chrono::steady_clock::now();
        auto record = dwg_read_object_record(reader, static_cast<std::uint64_t>(found->offset));
        if (!record) continue;
        NotificationList notifications;
        ReaderDiagnostics diagnostics;
        const DwgRecordRef ref{handle, found->code, entry->dxf_name, entry->record_class};
        const DwgDecodedRecord decoded =
            dwg_decode_contained(entry->decode, record->streams, ref, notifications, diagnostics);
        TypeStats& stats = counts[found->code];
        stats.ms +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (std::holds_alternative<DwgDecodedObject>(decoded)) ++stats.count;
    }
    return counts;
}

long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        auto output = read_dwg_file(argv[i], nullptr, false);
        if (!output || !output->details->object_reader) {
            std::printf("{\"file\":\"%s\",\"error\":true}\n", argv[i]);
            continue;
        }
        std::vector<double> times;
        std::map<DwgTypeCode, std::size_t> counts;
        std::map<DwgTypeCode, std::vector<double>> type_times;
        for (int run = 0; run < 5; ++run) {
            const auto start = std::chrono::steady_clock::now();
            const auto stats = walk(*output);
            times.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            for (const auto& [code, s] : stats) {
                counts[code] = s.count;
                type_times[code].push_back(s.ms);
            }
        }
        std::sort(times.begin(), times.end());
        const double median = times[2];
        std::size_t total = 0;
        for (const auto& [code, n] : counts)
            total += n;
        std::printf("{\"file\":\"%s\",\"records\":%zu,\"object_map\":%zu,\"median_ms\":%.2f,\"by_type\":{",
                    argv[i], total, output->details->object_map.size(), median);
        bool first = true;
        for (const auto& [code, n] : counts) {
            const DwgDecoderEntry* entry = dwg_find_decoder(code);
            std::vector<double>& ms = type_times[code];
            std::sort(ms.begin(), ms.end());
            const double type_median = ms[ms.size() / 2];
            std::printf("%s\"%s\":{\"count\":%zu,\"ms\":%.3f,\"per_s\":%.0f}", first ? "" : ",",
                        entry ? std::string(entry->dxf_name).c_str() : "?", n, type_median,
                        type_median > 0 ? static_cast<double>(n) * 1000.0 / type_median : 0.0);
            first = false;
        }
        std::printf("},\"peak_rss_kib\":%ld}\n", peak_rss_kib());
    }
    return 0;
}
