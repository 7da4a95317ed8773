// Writes the wiring drawings the search checks open into a folder:
//   m0_utf8.dxf, m0_gbk.dxf  the branch-attribute drawing in its UTF-8 and GBK forms
//   tens.dxf                 wire numbers "10", "10" and "101"
// Exit 1 when a file cannot be written.
//
//   wiring_drawings FOLDER
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/electrical_drawing.h"

namespace {

using cad::test::ElectricalForm;
using cad::test::WiringDrawing;

// Three wires one above the other. "10" is on both ends of the first and the start of the second: the
// search routes a group from its first member to each other one, so "10" gives two results; "101" is on
// both ends of the third.
WiringDrawing wiring_tens_drawing() {
    WiringDrawing d;
    cad::test::wiring_appid(d, "A0", "ACAD");
    cad::test::wiring_appid(d, "A1", "路径");
    cad::test::wiring_block(d, "90", "TERM",
                            {{0, "CIRCLE"}, {5, "91"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "2"}});
    const std::vector<cad::test::WiringXData> path = {{"路径", {"W"}}};
    cad::test::wiring_wire(d, "2A0", {{0, 0}, {100, 0}}, path);
    cad::test::wiring_wire(d, "2A1", {{0, 50}, {100, 50}}, path);
    cad::test::wiring_wire(d, "2A2", {{0, 100}, {100, 100}}, path);
    const struct {
        const char* handle;
        const char* number;
        const char* wire;
        const char* end;
        double x, y;
    } ends[] = {{"100", "10", "2A0", "START", -10, 0},
                {"110", "10", "2A0", "END", 110, 0},
                {"120", "10", "2A1", "START", -10, 50},
                {"130", "101", "2A2", "START", -10, 100},
                {"140", "101", "2A2", "END", 110, 100}};
    for (const auto& e : ends)
        cad::test::wiring_insert(d, e.handle, "TERM", e.x, e.y,
                                 {{"线号", e.number}, {"分支handle", e.wire}, {"分支起始序号", e.end}});
    return d;
}

bool write_file(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) return false;
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (f == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    const std::wstring folder = std::wstring(argv[1]) + L"\\";
    const WiringDrawing m0 = cad::test::wiring_mode0_drawing();
    bool ok =
        write_file(folder + L"m0_utf8.dxf", cad::test::write_wiring_drawing(m0, ElectricalForm::AsciiUtf8));
    ok = write_file(folder + L"m0_gbk.dxf", cad::test::write_wiring_drawing(m0, ElectricalForm::AsciiGbk)) &&
         ok;
    ok = write_file(folder + L"tens.dxf",
                    cad::test::write_wiring_drawing(wiring_tens_drawing(), ElectricalForm::AsciiUtf8)) &&
         ok;
    return ok ? 0 : 1;
}
