#pragma once
// Test-only wiring drawings: one table of blocks and entities written as a whole DXF file in three
// forms that must read the same: ASCII UTF-8 (AC1027), binary (AC1027) and ASCII AC1018 under
// code page ANSI_936 with every value in GBK.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/dxf_pair_writer.h"

namespace cad::test {

enum class ElectricalForm { AsciiUtf8, Binary, AsciiGbk };
inline constexpr ElectricalForm ALL_ELECTRICAL_FORMS[] = {ElectricalForm::AsciiUtf8, ElectricalForm::Binary,
                                                          ElectricalForm::AsciiGbk};
const char* electrical_form_name(ElectricalForm form);

// The GBK bytes of a value; none, with the reason in `error`, when GBK lacks one of its characters
// or when the bytes are valid UTF-8 with a byte above 127 (a reader takes those as UTF-8).
std::optional<std::string> gbk_dxf_value(std::string_view utf8, std::string* error = nullptr);

// The file of the blocks and entities (pairs from the BLOCKS and ENTITIES sections, values in
// UTF-8) in one form; empty, with the reason in `error`, when a value cannot be written.
std::vector<std::uint8_t> write_electrical_drawing(const std::vector<DxfTestPair>& blocks,
                                                   const std::vector<DxfTestPair>& entities,
                                                   ElectricalForm form, std::string* error = nullptr);

// A sheet of model-space TEXT entities, one per text, placed 10 units apart (ASCII, UTF-8 unless
// another form is asked for; empty when a text cannot be written in it).
std::vector<std::uint8_t> sheet_of_texts(const std::vector<std::string>& texts,
                                         ElectricalForm form = ElectricalForm::AsciiUtf8);

// The pairs of one wiring drawing: the APPID table, the blocks and the model-space entities.
struct WiringDrawing {
    std::vector<DxfTestPair> appids;
    std::vector<DxfTestPair> blocks;
    std::vector<DxfTestPair> entities;
};

// The file of a wiring drawing in one form, its APPID table in a TABLES section.
std::vector<std::uint8_t> write_wiring_drawing(const WiringDrawing& drawing, ElectricalForm form,
                                               std::string* error = nullptr);

// Writers of the pieces, handles in hexadecimal, every entity owned by model space (1F).
struct WiringAttribute {
    std::string tag;
    std::string value;
};
// A 1001 group: the application, then 1000 texts and 1071 integers in the given order (a text
// starting with "#" is written as a 1071 integer of the rest).
struct WiringXData {
    std::string application;
    std::vector<std::string> values;
};
void wiring_block(WiringDrawing& drawing, const std::string& handle, const std::string& name,
                  const std::vector<DxfTestPair>& contents);
// An LWPOLYLINE of the given vertices.
void wiring_wire(WiringDrawing& drawing, const std::string& handle,
                 const std::vector<std::pair<double, double>>& points, const std::vector<WiringXData>& xdata);
// An INSERT with 66 = 1, its ATTRIBs (handles following the insert's) and SEQEND.
void wiring_insert(WiringDrawing& drawing, const std::string& handle, const std::string& block, double x,
                   double y, const std::vector<WiringAttribute>& attributes,
                   const std::vector<WiringXData>& xdata = {});
void wiring_appid(WiringDrawing& drawing, const std::string& handle, const std::string& name);

// Mode 0 (branch attributes): wires W1 2A0 (0,0)-(100,0), W2 2A1 (100.5,0)-(200,0), W3 2A2 (0,50)-(100,50),
// W4 2A3 (0,100)-(100,100); TERM references A 100 .. H 180 with wire numbers 101-104 and 301, "a105"
// at 190 and "A105" at 1A0, 1B0, 1C0; the sheath S 200 and the clip K 210. `with_106` adds 106 on
// four unlinked references 1D0..200+ (holes 1-4, base wire number 12) at 300, 310, 320, 330.
WiringDrawing wiring_mode0_drawing(bool with_106 = false);
// Mode 1 (link points): connectors X1 1F4 and X2 1F5, wires W1 2A0 and W2 2A1 with llentxtid,
// endpoints 100 and 110 with wire number 201; `x1_sheath` marks X1 as a sheath.
WiringDrawing wiring_mode1_drawing(bool x1_sheath = false);
// Mode 2 (node links): endpoints 100 (12.1, P1) and 110 (12.1, P3), node-length references P1-P2
// and p2-P3, the P2 location block at (150,80) (left out without `with_p2`) and a P2 decoy inside a
// block definition; `with_half` adds an endpoint ".5" at 120.
WiringDrawing wiring_mode2_drawing(bool with_p2 = true, bool with_half = false);
// Mode 3: link XDATA and a node-length reference together.
WiringDrawing wiring_mode3_drawing();

// The ranking drawing: TEXTs "101", " 101 ", "1010", "A101", "X-1", "x-10", "K1", "AK1", "端子排",
// an MTEXT "{\C1;101}" and a terminal-block reference "TB" (a circle and a line) with the
// attributes 备注 "101" and 端子 "X1:3".
void ranking_drawing_pairs(std::vector<DxfTestPair>& blocks, std::vector<DxfTestPair>& entities);

}  // namespace cad::test
