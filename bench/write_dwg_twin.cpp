// Writes the DWG twin of a DXF drawing: the drawing read by the core's DXF reader, written as an
// AC1015 file by the tests' drawing writer (tests/support/dwg_drawing_writer.h), so that the open
// of a generated drawing can be measured from DWG as from DXF.
//
//   write_dwg_twin IN.dxf OUT.dwg
//
// Prints one JSON line: the entities written, the kinds left out with their counts, and the
// colours written as colour numbers. Exit status 0 when written, 1 on a read or write failure, 2
// on a usage error.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "core/dxf/document_reader.h"
#include "tests/support/dwg_drawing_writer.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: write_dwg_twin IN.dxf OUT.dwg\n");
        return 2;
    }
    const std::filesystem::path in = argv[1];
    const std::filesystem::path out = argv[2];
    auto file = cad::dxf_open_file_reader(in, nullptr);
    if (!file) {
        std::fprintf(stderr, "%s: %s\n", argv[1], cad::display_read_error(file.error()).c_str());
        return 1;
    }
    cad::DxfReadOptions options;
    options.reader = std::move(file->reader);
    options.capacity_hint = cad::dxf_capacity_hint(file->size);
    auto read = cad::dxf_read_document(std::move(options));
    if (!read) {
        std::fprintf(stderr, "%s: %s\n", argv[1], cad::display_read_error(read.error()).c_str());
        return 1;
    }
    cad::test::DwgDrawingReport report;
    const cad::test::Bytes bytes = cad::test::write_ac1015_drawing(read->document, &report);
    std::ofstream stream(out, std::ios::binary | std::ios::trunc);
    stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    stream.close();
    if (!stream) {
        std::fprintf(stderr, "%s: cannot be written\n", argv[2]);
        return 1;
    }
    std::string skipped;
    for (const auto& [kind, count] : report.skipped_kinds)
        skipped += (skipped.empty() ? "" : ",") + ("\"" + kind + "\":" + std::to_string(count));
    std::printf(
        "{\"file\":\"%s\",\"bytes\":%zu,\"entities\":%zu,\"skipped\":{%s},\"approximated_colors\":%zu}\n",
        out.filename().string().c_str(), bytes.size(), report.entities, skipped.c_str(),
        report.approximated_colors);
    return 0;
}
