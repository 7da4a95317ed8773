#pragma once
// The header variables of a drawing: one field per variable (named like the DXF variable in lower
// case without the "$"), the handle fields that tie the tables and root objects together, and the
// table of DXF variable names with the kind of value each takes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/geometry/matrix.h"
#include "core/model/entities/common.h"
#include "core/model/handle.h"

namespace cad {

struct HeaderVariables {
#include "core/model/generated/header_fields.inc"
};

// How the value of a DXF header variable is taken.
enum class HeaderValueKind : std::uint8_t {
    Real,        // a real
    Short,       // an integer within the signed 16-bit range
    Long,        // an integer within the signed 32-bit range
    Wide,        // any integer
    Switch,      // always written: true exactly for the integer 1
    Flag,        // always written: the pair's boolean, false without one
    Text,        // always written: the value text
    Color,       // a 16-bit colour number through color_from_aci
    Point2,      // two coordinates
    Point3,      // three coordinates
    HandleSeed,  // hexadecimal text
    Character,   // an integer's low 8 bits as a character code
    Version,     // the document's version, not a header field
    Ignored,     // the value is read and dropped
};

// One DXF header variable: its name, kind, the field it fills (the member pointer of its kind; none
// for Version and Ignored) and the field's default (reals and points in default_x/y/z, integers,
// booleans, colour numbers and handles in default_integer, texts in default_text). A variable
// that shares its field with another ("$DIMFIT") carries no default of its own.
struct HeaderVariableDef {
    std::string_view dxf_name;
    HeaderValueKind kind = HeaderValueKind::Ignored;
    double HeaderVariables::*real_field = nullptr;
    std::int16_t HeaderVariables::*short_field = nullptr;
    std::int32_t HeaderVariables::*long_field = nullptr;
    std::int64_t HeaderVariables::*wide_field = nullptr;
    bool HeaderVariables::*bool_field = nullptr;
    std::string HeaderVariables::*text_field = nullptr;
    EntityColor HeaderVariables::*color_field = nullptr;
    Point2 HeaderVariables::*point2_field = nullptr;
    Point3 HeaderVariables::*point3_field = nullptr;
    Handle HeaderVariables::*handle_field = nullptr;
    double default_x = 0.0;
    double default_y = 0.0;
    double default_z = 0.0;
    std::int64_t default_integer = 0;
    std::string_view default_text;
};

// The header of a new drawing: every field at its default (`handseed` 1, extents +-1e20, handle
// fields 0).
HeaderVariables default_header_variables();

// The table entry of a DXF variable name, compared exactly; null for an unknown name.
const HeaderVariableDef* find_header_variable(std::string_view dxf_name);

}  // namespace cad
