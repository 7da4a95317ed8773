#pragma once
// Test-only drawings that reference others: a DXF with a line and a text in model space and the
// given external-reference blocks, each inserted in model space. Tests write a host and the drawings
// it names into a temporary folder.

#include <string>
#include <utility>
#include <vector>

#include "tests/support/dxf_pair_writer.h"

namespace cad::test {

// One external-reference block, inserted `inserts` times along x (20 apart) from (0, `y`); with
// `columns` above 1 each insert is an array of that many columns `column_spacing` apart (a MINSERT).
struct XrefBlock {
    std::string name;
    std::string path;
    bool overlaid = false;
    int inserts = 1;
    int columns = 1;
    double column_spacing = 0.0;
    double y = 0.0;
};

// The drawing: a line from (0, 0) to (10, 10) and the text `text` at (1, 1), 2.5 high, on layer "0",
// then the references.
inline std::string xref_drawing_dxf(const std::vector<XrefBlock>& blocks, const std::string& text = "PLAN") {
    std::string out;
    append_ascii_pair(out, 0, "SECTION");
    append_ascii_pair(out, 2, "BLOCKS");
    for (const XrefBlock& block : blocks) {
        append_ascii_pair(out, 0, "BLOCK");
        append_ascii_pair(out, 8, "0");
        append_ascii_pair(out, 2, block.name);
        append_ascii_pair(out, 70, block.overlaid ? "12" : "4");
        append_ascii_pair(out, 10, "0");
        append_ascii_pair(out, 20, "0");
        append_ascii_pair(out, 30, "0");
        append_ascii_pair(out, 3, block.name);
        append_ascii_pair(out, 1, block.path);
        append_ascii_pair(out, 0, "ENDBLK");
        append_ascii_pair(out, 8, "0");
    }
    append_ascii_pair(out, 0, "ENDSEC");
    append_ascii_pair(out, 0, "SECTION");
    append_ascii_pair(out, 2, "ENTITIES");
    append_ascii_pair(out, 0, "LINE");
    append_ascii_pair(out, 8, "0");
    for (const auto& [code, value] : std::vector<std::pair<int, const char*>>{
             {10, "0"}, {20, "0"}, {30, "0"}, {11, "10"}, {21, "10"}, {31, "0"}})
        append_ascii_pair(out, code, value);
    append_ascii_pair(out, 0, "TEXT");
    append_ascii_pair(out, 8, "0");
    for (const auto& [code, value] :
         std::vector<std::pair<int, const char*>>{{10, "1"}, {20, "1"}, {30, "0"}, {40, "2.5"}})
        append_ascii_pair(out, code, value);
    append_ascii_pair(out, 1, text);
    for (const XrefBlock& block : blocks) {
        for (int i = 0; i < block.inserts; ++i) {
            append_ascii_pair(out, 0, "INSERT");
            append_ascii_pair(out, 8, "0");
            append_ascii_pair(out, 2, block.name);
            append_ascii_pair(out, 10, std::to_string(i * 20));
            append_ascii_pair(out, 20, std::to_string(block.y));
            append_ascii_pair(out, 30, "0");
            if (block.columns > 1) {
                append_ascii_pair(out, 70, std::to_string(block.columns));
                append_ascii_pair(out, 71, "1");
                append_ascii_pair(out, 44, std::to_string(block.column_spacing));
            }
        }
    }
    append_ascii_pair(out, 0, "ENDSEC");
    append_ascii_pair(out, 0, "EOF");
    return out;
}

}  // namespace cad::test
