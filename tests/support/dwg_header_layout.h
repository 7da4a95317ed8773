#pragma once
// The header variables of every version in the readers' order, transcribed from the layout: each
// value's condition, code and variable, for the writers of header sections.

#include <map>
#include <span>
#include <string>

#include "core/dwg/header_reader.h"
#include "core/model/versions.h"

namespace cad::test {

// One value of the layout: condition ("all", "13-14" for AC1012 and AC1014, "<18", ">=14",
// ">=15", ">=18", ">=21", ">=24", ">=27"), code, and the variable ("$NAME", "@handle field", or
// empty when the value is not kept). Codes beyond the bit codes: "HMAIN" a handle in the main
// stream, "DATE" a day and milliseconds, "BSLOW" a BS of which the low byte counts, "FLAGS" the
// flag word, "CEPSN" the plot-style type and its handle.
struct DwgHeaderRow {
    int row;
    const char* when;
    const char* code;
    const char* name;
};

std::span<const DwgHeaderRow> dwg_header_rows();

// Whether version `v` stores a value of condition `when`.
bool dwg_header_row_stored(const std::string& when, DwgVersion v);

// The handle fields of the "@" names.
const std::map<std::string, Handle DwgHeaderVariables::*>& dwg_header_handle_fields();

}  // namespace cad::test
