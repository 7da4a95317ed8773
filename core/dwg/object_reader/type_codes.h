#pragma once
// The record type code the builder dispatches on, and the map from a class's DXF name to the code
// of the system's own that records of that class are dispatched under.

#include <cstdint>
#include <optional>
#include <string_view>

namespace cad {

// The code a record is dispatched on: fixed type numbers (1 to 82) as stored, codes of named
// classes (105 to 142, 498, 499, and 0xFFE4 to 0xFFFF, that is -28 to -1 as signed 16-bit) as the
// class table gives them, other class numbers (500 and above) unchanged.
using DwgTypeCode = std::uint16_t;

// The fixed type numbers the table and object decoders are listed under.
inline constexpr DwgTypeCode DWG_TYPE_DICTIONARY = 42;
inline constexpr DwgTypeCode DWG_TYPE_BLOCK_CONTROL = 48;
inline constexpr DwgTypeCode DWG_TYPE_BLOCK_HEADER = 49;
inline constexpr DwgTypeCode DWG_TYPE_LAYER_CONTROL = 50;
inline constexpr DwgTypeCode DWG_TYPE_LAYER = 51;
inline constexpr DwgTypeCode DWG_TYPE_STYLE_CONTROL = 52;
inline constexpr DwgTypeCode DWG_TYPE_STYLE = 53;
inline constexpr DwgTypeCode DWG_TYPE_LTYPE_CONTROL = 56;
inline constexpr DwgTypeCode DWG_TYPE_LTYPE = 57;
inline constexpr DwgTypeCode DWG_TYPE_VIEW_CONTROL = 60;
inline constexpr DwgTypeCode DWG_TYPE_VIEW = 61;
inline constexpr DwgTypeCode DWG_TYPE_UCS_CONTROL = 62;
inline constexpr DwgTypeCode DWG_TYPE_UCS = 63;
inline constexpr DwgTypeCode DWG_TYPE_VPORT_CONTROL = 64;
inline constexpr DwgTypeCode DWG_TYPE_VPORT = 65;
inline constexpr DwgTypeCode DWG_TYPE_APPID_CONTROL = 66;
inline constexpr DwgTypeCode DWG_TYPE_APPID = 67;
inline constexpr DwgTypeCode DWG_TYPE_DIMSTYLE_CONTROL = 68;
inline constexpr DwgTypeCode DWG_TYPE_DIMSTYLE = 69;
inline constexpr DwgTypeCode DWG_TYPE_VP_ENT_HDR_CONTROL = 70;
inline constexpr DwgTypeCode DWG_TYPE_VP_ENT_HDR = 71;
inline constexpr DwgTypeCode DWG_TYPE_GROUP = 72;
inline constexpr DwgTypeCode DWG_TYPE_MLINESTYLE = 73;
inline constexpr DwgTypeCode DWG_TYPE_XRECORD = 79;
inline constexpr DwgTypeCode DWG_TYPE_VBA_PROJECT = 81;
inline constexpr DwgTypeCode DWG_TYPE_LAYOUT = 82;
inline constexpr DwgTypeCode DWG_TYPE_TABLESTYLE = 106;
inline constexpr DwgTypeCode DWG_TYPE_DICTIONARY_WITH_DEFAULT = 120;
inline constexpr DwgTypeCode DWG_TYPE_DICTIONARY_VAR = 121;
inline constexpr DwgTypeCode DWG_TYPE_PLOT_SETTINGS = 122;
inline constexpr DwgTypeCode DWG_TYPE_MLEADERSTYLE = 123;
inline constexpr DwgTypeCode DWG_TYPE_IMAGE_DEF = 124;
inline constexpr DwgTypeCode DWG_TYPE_IMAGE_DEF_REACTOR = 125;
inline constexpr DwgTypeCode DWG_TYPE_SCALE = 126;
inline constexpr DwgTypeCode DWG_TYPE_SORT_ENTS_TABLE = 127;
inline constexpr DwgTypeCode DWG_TYPE_RASTER_VARIABLES = 128;
inline constexpr DwgTypeCode DWG_TYPE_DB_COLOR = 129;
inline constexpr DwgTypeCode DWG_TYPE_WIPEOUT_VARIABLES = 130;
inline constexpr DwgTypeCode DWG_TYPE_GEODATA = 131;
inline constexpr DwgTypeCode DWG_TYPE_BLOCK_VISIBILITY_PARAMETER = 132;
inline constexpr DwgTypeCode DWG_TYPE_BLOCK_REPRESENTATION = 133;
inline constexpr DwgTypeCode DWG_TYPE_SPATIAL_FILTER = 134;
inline constexpr DwgTypeCode DWG_TYPE_PDF_DEFINITION = 135;
inline constexpr DwgTypeCode DWG_TYPE_DWF_DEFINITION = 136;
inline constexpr DwgTypeCode DWG_TYPE_DGN_DEFINITION = 137;
inline constexpr DwgTypeCode DWG_TYPE_FIELD = 138;
inline constexpr DwgTypeCode DWG_TYPE_FIELDLIST = 139;
inline constexpr DwgTypeCode DWG_TYPE_VISUALSTYLE = 140;
inline constexpr DwgTypeCode DWG_TYPE_MATERIAL = 141;

// The first class number; lower stored types are fixed type numbers.
inline constexpr DwgTypeCode DWG_FIRST_CLASS_NUMBER = 500;

// The code of a named class whose number is written as its signed 16-bit value (-28 to -1).
constexpr DwgTypeCode dwg_class_code(int signed_code) {
    return static_cast<DwgTypeCode>(signed_code + 0x10000);
}

// The code of a class DXF name, compared after full Unicode upper-casing, exactly and as a whole;
// none when the name is not one of the mapped names.
std::optional<DwgTypeCode> dwg_type_code_for_class_name(std::string_view name);

}  // namespace cad
