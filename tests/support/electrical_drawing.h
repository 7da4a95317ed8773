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

// The ranking drawing: TEXTs "101", " 101 ", "1010", "A101", "X-1", "x-10", "K1", "AK1", "端子排",
// an MTEXT "{\C1;101}" and a terminal-block reference "TB" (a circle and a line) with the
// attributes 备注 "101" and 端子 "X1:3".
void ranking_drawing_pairs(std::vector<DxfTestPair>& blocks, std::vector<DxfTestPair>& entities);

}  // namespace cad::test
