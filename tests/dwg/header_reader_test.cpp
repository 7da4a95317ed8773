// The header variables section: its frame, and the variable sequence of every version written
// from the test's own transcription of the layout (names looked up in the model's table of DXF
// variables), each value distinct.

#include "core/dwg/header_reader.h"

#include <cmath>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/dwg_bit_writer.h"

namespace cad {
namespace {

using test::Bytes;
using test::DwgBitWriter;
using test::DwgStreamWriter;

using test::ALL_DWG_VERSIONS;

// One value of the layout: condition ("all", "13-14" for AC1012 and AC1014, "<18", ">=14",
// ">=15", ">=18", ">=21", ">=24", ">=27"), code, and the variable ("$NAME", "@handle field", or
// empty when the value is not kept).
struct LayoutValue {
    int row;
    const char* when;
    const char* code;
    const char* name;
};

// clang-format off
const LayoutValue LAYOUT[] = {
    {1, ">=27", "BLL", "$REQUIREDVERSIONS"},
    {2, "all", "BD", ""}, {2, "all", "BD", ""}, {2, "all", "BD", ""}, {2, "all", "BD", ""},
    {2, "all", "T", ""}, {2, "all", "T", ""}, {2, "all", "T", ""}, {2, "all", "T", ""},
    {2, "all", "BL", ""}, {2, "all", "BL", ""},
    {3, "13-14", "BS", ""},
    {4, "<18", "H", "@leading_handle"},
    {5, "all", "B", "$DIMASO"}, {6, "all", "B", "$DIMSHO"}, {7, "13-14", "B", ""},
    {8, "all", "B", "$PLINEGEN"}, {8, "all", "B", "$ORTHOMODE"}, {8, "all", "B", "$REGENMODE"},
    {8, "all", "B", "$FILLMODE"}, {8, "all", "B", "$QTEXTMODE"}, {8, "all", "B", "$PSLTSCALE"},
    {8, "all", "B", "$LIMCHECK"},
    {9, "13-14", "B", "$BLIPMODE"}, {10, ">=18", "B", ""}, {11, "all", "B", "$USRTIMER"}, {12, "all", "B", ""},
    {13, "all", "B", "$ANGDIR"}, {14, "all", "B", "$SPLFRAME"},
    {15, "13-14", "B", "$ATTREQ"}, {15, "13-14", "B", "$ATTDIA"},
    {16, "all", "B", "$MIRRTEXT"}, {16, "all", "B", "$WORLDVIEW"}, {17, "13-14", "B", ""},
    {18, "all", "B", "$TILEMODE"}, {18, "all", "B", "$PLIMCHECK"}, {18, "all", "B", "$VISRETAIN"},
    {19, "13-14", "B", "$DELOBJ"}, {20, "all", "B", "$DISPSILH"}, {21, "all", "B", ""},
    {22, "all", "BS", "$PROXYGRAPHICS"}, {23, "13-14", "BS", "$DRAGMODE"},
    {24, "all", "BS", "$TREEDEPTH"}, {24, "all", "BS", "$LUNITS"}, {24, "all", "BS", "$LUPREC"},
    {24, "all", "BS", "$AUNITS"}, {24, "all", "BS", "$AUPREC"},
    {25, "13-14", "BS", "$OSMODE"}, {26, "all", "BS", "$ATTMODE"}, {27, "13-14", "BS", "$COORDS"},
    {28, "all", "BS", "$PDMODE"}, {29, "13-14", "BS", "$PICKSTYLE"},
    {30, ">=18", "BL", ""}, {30, ">=18", "BL", ""}, {30, ">=18", "BL", ""},
    {31, "all", "BS", "$USERI1"}, {31, "all", "BS", "$USERI2"}, {31, "all", "BS", "$USERI3"},
    {31, "all", "BS", "$USERI4"}, {31, "all", "BS", "$USERI5"}, {31, "all", "BS", "$SPLINESEGS"},
    {32, "all", "BS", "$SURFU"}, {32, "all", "BS", "$SURFV"}, {32, "all", "BS", "$SURFTYPE"},
    {32, "all", "BS", "$SURFTAB1"}, {32, "all", "BS", "$SURFTAB2"},
    {33, "all", "BS", "$SPLINETYPE"}, {33, "all", "BS", "$SHADEDGE"}, {33, "all", "BS", "$SHADEDIF"},
    {34, "all", "BS", ""},
    {35, "all", "BS", "$MAXACTVP"}, {35, "all", "BS", "$ISOLINES"}, {35, "all", "BS", "$CMLJUST"},
    {35, "all", "BS", "$TEXTQLTY"},
    {36, "all", "BD", "$LTSCALE"}, {36, "all", "BD", "$TEXTSIZE"}, {36, "all", "BD", "$TRACEWID"},
    {36, "all", "BD", "$SKETCHINC"}, {36, "all", "BD", "$FILLETRAD"}, {36, "all", "BD", "$THICKNESS"},
    {36, "all", "BD", "$ANGBASE"}, {36, "all", "BD", "$PDSIZE"}, {36, "all", "BD", "$PLINEWID"},
    {37, "all", "BD", "$USERR1"}, {37, "all", "BD", "$USERR2"}, {37, "all", "BD", "$USERR3"},
    {37, "all", "BD", "$USERR4"}, {37, "all", "BD", "$USERR5"},
    {38, "all", "BD", "$CHAMFERA"}, {38, "all", "BD", "$CHAMFERB"}, {38, "all", "BD", "$CHAMFERC"},
    {38, "all", "BD", "$CHAMFERD"},
    {39, "all", "BD", "$FACETRES"}, {39, "all", "BD", "$CMLSCALE"}, {39, "all", "BD", "$CELTSCALE"},
    {40, "all", "T", "$MENU"},
    {41, "all", "DATE", "$TDCREATE"}, {41, "all", "DATE", "$TDUPDATE"},
    {42, ">=18", "BL", ""}, {42, ">=18", "BL", ""}, {42, ">=18", "BL", ""},
    {43, "all", "DATE", "$TDINDWG"}, {43, "all", "DATE", "$TDUSRTIMER"},
    {44, "all", "CMC", "$CECOLOR"},
    {45, "all", "HMAIN", "$HANDSEED"},
    {46, "all", "H", "@current_layer_handle"}, {46, "all", "H", "@current_text_style_handle"},
    {46, "all", "H", "@current_linetype_handle"},
    {47, ">=21", "H", "@current_material_handle"},
    {48, "all", "H", "@current_dim_style_handle"}, {48, "all", "H", "@current_mline_style_handle"},
    {49, ">=15", "BD", "$PSVPSCALE"},
    {50, "all", "3BD", "$PINSBASE"}, {50, "all", "3BD", "$PEXTMIN"}, {50, "all", "3BD", "$PEXTMAX"},
    {51, "all", "2RD", "$PLIMMIN"}, {51, "all", "2RD", "$PLIMMAX"},
    {52, "all", "BD", "$PELEVATION"},
    {53, "all", "3BD", "$PUCSORG"}, {53, "all", "3BD", "$PUCSXDIR"}, {53, "all", "3BD", "$PUCSYDIR"},
    {54, "all", "H", ""}, {55, ">=15", "H", "@paper_ucs_base_handle"}, {56, ">=15", "BS", "$PUCSORTHOVIEW"},
    {57, ">=15", "H", ""}, {57, ">=15", "3BD", ""}, {57, ">=15", "3BD", ""}, {57, ">=15", "3BD", ""},
    {57, ">=15", "3BD", ""}, {57, ">=15", "3BD", ""}, {57, ">=15", "3BD", ""},
    {58, "all", "3BD", "$INSBASE"}, {58, "all", "3BD", "$EXTMIN"}, {58, "all", "3BD", "$EXTMAX"},
    {59, "all", "2RD", "$LIMMIN"}, {59, "all", "2RD", "$LIMMAX"},
    {60, "all", "BD", "$ELEVATION"},
    {61, "all", "3BD", "$UCSORG"}, {61, "all", "3BD", "$UCSXDIR"}, {61, "all", "3BD", "$UCSYDIR"},
    {62, "all", "H", ""}, {63, ">=15", "H", "@ucs_base_handle"}, {64, ">=15", "BS", "$UCSORTHOVIEW"},
    {65, ">=15", "H", ""}, {65, ">=15", "3BD", ""}, {65, ">=15", "3BD", ""}, {65, ">=15", "3BD", ""},
    {65, ">=15", "3BD", ""}, {65, ">=15", "3BD", ""}, {65, ">=15", "3BD", ""},
    {66, ">=15", "T", "$DIMPOST"}, {66, ">=15", "T", "$DIMAPOST"},
    {67, "13-14", "B", "$DIMTOL"}, {67, "13-14", "B", "$DIMLIM"}, {67, "13-14", "B", "$DIMTIH"},
    {67, "13-14", "B", "$DIMTOH"}, {67, "13-14", "B", "$DIMSE1"}, {67, "13-14", "B", "$DIMSE2"},
    {67, "13-14", "B", "$DIMALT"}, {67, "13-14", "B", "$DIMTOFL"}, {67, "13-14", "B", "$DIMSAH"},
    {67, "13-14", "B", "$DIMTIX"}, {67, "13-14", "B", "$DIMSOXD"},
    {68, "13-14", "RC", "$DIMALTD"}, {68, "13-14", "RC", "$DIMZIN"},
    {69, "13-14", "B", "$DIMSD1"}, {69, "13-14", "B", "$DIMSD2"},
    {70, "13-14", "RC", "$DIMTOLJ"}, {70, "13-14", "RC", "$DIMJUST"}, {70, "13-14", "RC", "$DIMATFIT"},
    {71, "13-14", "B", "$DIMUPT"},
    {72, "13-14", "RC", "$DIMTZIN"}, {72, "13-14", "RC", "$DIMALTZ"}, {72, "13-14", "RC", "$DIMALTTZ"},
    {72, "13-14", "RC", "$DIMTAD"},
    {73, "13-14", "BS", ""},
    {74, "13-14", "BS", "$DIMADEC"}, {74, "13-14", "BS", "$DIMDEC"}, {74, "13-14", "BS", "$DIMTDEC"},
    {74, "13-14", "BS", "$DIMALTU"}, {74, "13-14", "BS", "$DIMALTTD"},
    {75, "13-14", "H", "@dim_text_style_handle"},
    {76, "all", "BD", "$DIMSCALE"}, {76, "all", "BD", "$DIMASZ"}, {76, "all", "BD", "$DIMEXO"},
    {76, "all", "BD", "$DIMDLI"}, {76, "all", "BD", "$DIMEXE"}, {76, "all", "BD", "$DIMRND"},
    {76, "all", "BD", "$DIMDLE"}, {76, "all", "BD", "$DIMTP"}, {76, "all", "BD", "$DIMTM"},
    {77, ">=21", "BD", ""}, {77, ">=21", "BD", ""}, {77, ">=21", "BS", ""}, {77, ">=21", "CMC", ""},
    {78, ">=15", "B", "$DIMTOL"}, {78, ">=15", "B", "$DIMLIM"}, {78, ">=15", "B", "$DIMTIH"},
    {78, ">=15", "B", "$DIMTOH"}, {78, ">=15", "B", "$DIMSE1"}, {78, ">=15", "B", "$DIMSE2"},
    {79, ">=15", "BS", "$DIMTAD"}, {79, ">=15", "BS", "$DIMZIN"}, {79, ">=15", "BS", "$DIMAZIN"},
    {80, ">=21", "BS", ""},
    {81, "all", "BD", "$DIMTXT"}, {81, "all", "BD", "$DIMCEN"}, {81, "all", "BD", "$DIMTSZ"},
    {81, "all", "BD", "$DIMALTF"}, {81, "all", "BD", "$DIMLFAC"}, {81, "all", "BD", "$DIMTVP"},
    {81, "all", "BD", "$DIMTFAC"}, {81, "all", "BD", "$DIMGAP"},
    {82, ">=15", "BD", "$DIMALTRND"}, {83, ">=15", "B", "$DIMALT"}, {84, ">=15", "BS", "$DIMALTD"},
    {85, ">=15", "B", "$DIMTOFL"}, {85, ">=15", "B", "$DIMSAH"}, {85, ">=15", "B", "$DIMTIX"},
    {85, ">=15", "B", "$DIMSOXD"},
    {86, ">=15", "CMC", "$DIMCLRD"}, {86, ">=15", "CMC", "$DIMCLRE"}, {86, ">=15", "CMC", "$DIMCLRT"},
    {87, ">=15", "BS", "$DIMADEC"}, {87, ">=15", "BS", "$DIMDEC"}, {87, ">=15", "BS", "$DIMTDEC"},
    {87, ">=15", "BS", "$DIMALTU"}, {87, ">=15", "BS", "$DIMALTTD"}, {87, ">=15", "BS", "$DIMAUNIT"},
    {87, ">=15", "BS", "$DIMFRAC"}, {87, ">=15", "BS", "$DIMLUNIT"},
    {88, ">=15", "BSLOW", "$DIMDSEP"},
    {89, ">=15", "BS", "$DIMTMOVE"}, {89, ">=15", "BS", "$DIMJUST"},
    {90, ">=15", "B", "$DIMSD1"}, {90, ">=15", "B", "$DIMSD2"},
    {91, ">=15", "BS", "$DIMTOLJ"}, {91, ">=15", "BS", "$DIMTZIN"}, {91, ">=15", "BS", "$DIMALTZ"},
    {91, ">=15", "BS", "$DIMALTTZ"},
    {92, ">=15", "B", "$DIMUPT"}, {93, ">=15", "BS", "$DIMATFIT"}, {94, ">=21", "B", ""},
    {95, ">=24", "B", ""}, {95, ">=24", "BD", ""}, {95, ">=24", "T", ""}, {95, ">=24", "BD", ""},
    {95, ">=24", "T", ""},
    {96, ">=15", "H", "@dim_text_style_handle"},
    {97, ">=15", "H", ""}, {97, ">=15", "H", ""}, {97, ">=15", "H", ""}, {97, ">=15", "H", ""},
    {98, ">=21", "H", "@dim_linetype_handle"}, {98, ">=21", "H", "@dim_ext1_linetype_handle"},
    {98, ">=21", "H", "@dim_ext2_linetype_handle"},
    {99, ">=15", "BS", "$DIMLWD"}, {99, ">=15", "BS", "$DIMLWE"},
    {100, "13-14", "T", "$DIMPOST"}, {100, "13-14", "T", "$DIMAPOST"}, {100, "13-14", "T", "$DIMBLK"},
    {100, "13-14", "T", "$DIMBLK1"}, {100, "13-14", "T", "$DIMBLK2"},
    {101, "13-14", "CMC", "$DIMCLRD"}, {101, "13-14", "CMC", "$DIMCLRE"}, {101, "13-14", "CMC", "$DIMCLRT"},
    {102, "all", "H", "@block_control_handle"}, {102, "all", "H", "@layer_control_handle"},
    {102, "all", "H", "@style_control_handle"}, {102, "all", "H", "@linetype_control_handle"},
    {102, "all", "H", "@view_control_handle"}, {102, "all", "H", "@ucs_control_handle"},
    {102, "all", "H", "@vport_control_handle"}, {102, "all", "H", "@appid_control_handle"},
    {102, "all", "H", "@dimstyle_control_handle"},
    {103, "<18", "H", "@vx_control_handle"},
    {104, "all", "H", "@group_dictionary_handle"}, {104, "all", "H", "@mline_style_dictionary_handle"},
    {104, "all", "H", "@named_objects_dictionary_handle"},
    {105, ">=15", "BS", ""}, {105, ">=15", "BS", ""},
    {106, ">=15", "T", "$HYPERLINKBASE"}, {106, ">=15", "T", "$STYLESHEET"},
    {107, ">=15", "H", "@layout_dictionary_handle"}, {107, ">=15", "H", "@plot_settings_dictionary_handle"},
    {107, ">=15", "H", "@plot_style_name_dictionary_handle"},
    {108, ">=18", "H", "@material_dictionary_handle"}, {108, ">=18", "H", "@color_dictionary_handle"},
    {109, ">=21", "H", "@visual_style_dictionary_handle"},
    {110, ">=27", "H", ""},
    {111, ">=15", "FLAGS", ""},
    {112, ">=15", "BS", "$INSUNITS"},
    {113, ">=15", "CEPSN", "$CEPSNTYPE"},
    {114, ">=15", "T", "$FINGERPRINTGUID"}, {114, ">=15", "T", "$VERSIONGUID"},
    {115, ">=18", "RC", "$SORTENTS"}, {115, ">=18", "RC", "$INDEXCTL"}, {115, ">=18", "RC", "$HIDETEXT"},
    {115, ">=18", "RC", "$XCLIPFRAME"}, {115, ">=18", "RC", "$DIMASSOC"}, {115, ">=18", "RC", "$HALOGAP"},
    {116, ">=18", "BS", "$OBSCOLOR"}, {116, ">=18", "BS", "$INTERSECTIONCOLOR"},
    {117, ">=18", "RC", "$OBSLTYPE"}, {117, ">=18", "RC", "$INTERSECTIONDISPLAY"},
    {118, ">=18", "T", "$PROJECTNAME"},
    {119, "all", "H", "@paper_space_block_handle"}, {119, "all", "H", "@model_space_block_handle"},
    {120, "all", "H", "@bylayer_linetype_handle"}, {120, "all", "H", "@byblock_linetype_handle"},
    {120, "all", "H", "@continuous_linetype_handle"},
    {121, ">=21", "B", "$CAMERADISPLAY"},
    {122, ">=21", "BL", ""}, {122, ">=21", "BL", ""}, {122, ">=21", "BD", ""},
    {123, ">=21", "BD", "$STEPSPERSEC"}, {123, ">=21", "BD", "$STEPSIZE"}, {124, ">=21", "BD", ""},
    {125, ">=21", "BD", "$LENSLENGTH"}, {125, ">=21", "BD", "$CAMERAHEIGHT"},
    {126, ">=21", "RC", ""}, {126, ">=21", "RC", ""}, {126, ">=21", "BD", ""}, {126, ">=21", "BD", ""},
    {127, ">=21", "BD", "$LOFTANG1"}, {127, ">=21", "BD", "$LOFTANG2"}, {127, ">=21", "BD", "$LOFTMAG1"},
    {127, ">=21", "BD", "$LOFTMAG2"},
    {128, ">=21", "BS", "$LOFTPARAM"}, {128, ">=21", "RC", "$LOFTNORMALS"},
    {129, ">=21", "BD", "$LATITUDE"}, {129, ">=21", "BD", "$LONGITUDE"}, {129, ">=21", "BD", "$NORTHDIRECTION"},
    {130, ">=21", "BL", "$TIMEZONE"},
    {131, ">=21", "RC", ""}, {131, ">=21", "RC", ""}, {131, ">=21", "RC", ""}, {131, ">=21", "RC", ""},
    {131, ">=21", "B", ""}, {131, ">=21", "CMC", ""}, {131, ">=21", "H", ""}, {131, ">=21", "H", ""},
    {131, ">=21", "H", ""}, {131, ">=21", "RC", ""},
    {132, ">=21", "BD", "$SHADOWPLANELOCATION"},
    {133, ">=14", "BS", ""}, {133, ">=14", "BS", ""}, {133, ">=14", "BS", ""}, {133, ">=14", "BS", ""},
    {134, ">=18", "BL", ""}, {134, ">=18", "BL", ""}, {134, ">=18", "B", ""},
};
// clang-format on

bool stored_in(const std::string& when, DwgVersion v) {
    if (when == "all") return true;
    if (when == "13-14") return v <= DwgVersion::AC1014;
    if (when == "<18") return v < DwgVersion::AC1018;
    const int n = std::stoi(when.substr(2));
    const DwgVersion first = n == 14   ? DwgVersion::AC1014
                             : n == 15 ? DwgVersion::AC1015
                             : n == 18 ? DwgVersion::AC1018
                             : n == 21 ? DwgVersion::AC1021
                             : n == 24 ? DwgVersion::AC1024
                                       : DwgVersion::AC1027;
    return v >= first;
}

const std::map<std::string, Handle DwgHeaderVariables::*>& handle_fields() {
    using D = DwgHeaderVariables;
    static const std::map<std::string, Handle D::*> fields = {
        {"@leading_handle", &D::leading_handle},
        {"@current_material_handle", &D::current_material_handle},
        {"@paper_ucs_base_handle", &D::paper_ucs_base_handle},
        {"@ucs_base_handle", &D::ucs_base_handle},
        {"@current_layer_handle", &D::current_layer_handle},
        {"@current_text_style_handle", &D::current_text_style_handle},
        {"@current_linetype_handle", &D::current_linetype_handle},
        {"@current_dim_style_handle", &D::current_dim_style_handle},
        {"@current_mline_style_handle", &D::current_mline_style_handle},
        {"@dim_text_style_handle", &D::dim_text_style_handle},
        {"@dim_linetype_handle", &D::dim_linetype_handle},
        {"@dim_ext1_linetype_handle", &D::dim_ext1_linetype_handle},
        {"@dim_ext2_linetype_handle", &D::dim_ext2_linetype_handle},
        {"@block_control_handle", &D::block_control_handle},
        {"@layer_control_handle", &D::layer_control_handle},
        {"@style_control_handle", &D::style_control_handle},
        {"@linetype_control_handle", &D::linetype_control_handle},
        {"@view_control_handle", &D::view_control_handle},
        {"@ucs_control_handle", &D::ucs_control_handle},
        {"@vport_control_handle", &D::vport_control_handle},
        {"@appid_control_handle", &D::appid_control_handle},
        {"@dimstyle_control_handle", &D::dimstyle_control_handle},
        {"@vx_control_handle", &D::vx_control_handle},
        {"@group_dictionary_handle", &D::group_dictionary_handle},
        {"@mline_style_dictionary_handle", &D::mline_style_dictionary_handle},
        {"@named_objects_dictionary_handle", &D::named_objects_dictionary_handle},
        {"@layout_dictionary_handle", &D::layout_dictionary_handle},
        {"@plot_settings_dictionary_handle", &D::plot_settings_dictionary_handle},
        {"@plot_style_name_dictionary_handle", &D::plot_style_name_dictionary_handle},
        {"@material_dictionary_handle", &D::material_dictionary_handle},
        {"@color_dictionary_handle", &D::color_dictionary_handle},
        {"@visual_style_dictionary_handle", &D::visual_style_dictionary_handle},
        {"@paper_space_block_handle", &D::paper_space_block_handle},
        {"@model_space_block_handle", &D::model_space_block_handle},
        {"@bylayer_linetype_handle", &D::bylayer_linetype_handle},
        {"@byblock_linetype_handle", &D::byblock_linetype_handle},
        {"@continuous_linetype_handle", &D::continuous_linetype_handle},
    };
    return fields;
}

// The flag word the layout test writes: line-weight index 5, end caps 2, join style 1, line-weight
// display off, external edit on, extended names, OLE start-up.
constexpr std::uint32_t FLAG_WORD = 5 | (2u << 5) | (1u << 7) | (1u << 9) | (1u << 11) | (1u << 14);

// What one value was written as, to check against the field.
struct Written {
    std::string name;
    std::string code;
    std::int64_t integer = 0;
    double real = 0;
    std::string text;
    Point2 p2;
    Point3 p3;
    EntityColor color;
    Handle handle = 0;
};

// Writes every value the version stores, each distinct, and records what was written.
std::vector<Written> write_layout(DwgStreamWriter& s) {
    std::vector<Written> written;
    const DwgVersion v = s.version;
    int k = 0;
    for (const LayoutValue& value : LAYOUT) {
        if (!stored_in(value.when, v)) continue;
        ++k;
        Written w;
        w.name = value.name;
        w.code = value.code;
        const std::string code = value.code;
        if (code == "B") {
            w.integer = k % 2;
            s.main.b(w.integer != 0);
        } else if (code == "BS") {
            w.integer = 1000 + k;
            s.main.bs(static_cast<std::uint16_t>(w.integer));
        } else if (code == "BSLOW") {
            w.integer = 0x2E;
            s.main.bs(0x12E);
        } else if (code == "BL") {
            w.integer = 100000 + k;
            s.main.bl(static_cast<std::uint32_t>(w.integer));
        } else if (code == "BLL") {
            w.integer = 0x10000000000LL + k;
            s.main.bll(static_cast<std::uint64_t>(w.integer));
        } else if (code == "RC") {
            w.integer = 1 + k % 200;
            s.main.rc(static_cast<std::uint8_t>(w.integer));
        } else if (code == "BD") {
            w.real = k + 0.25;
            s.main.bd(w.real);
        } else if (code == "DATE") {
            w.real = k + 0.5;
            s.main.bl(static_cast<std::uint32_t>(k)).bl(43200000);
        } else if (code == "2RD") {
            w.p2 = {static_cast<double>(k), -static_cast<double>(k)};
            s.main.rd2(w.p2.x, w.p2.y);
        } else if (code == "3BD") {
            w.p3 = {static_cast<double>(k), k + 0.5, -static_cast<double>(k)};
            s.main.bd3(w.p3.x, w.p3.y, w.p3.z);
        } else if (code == "T") {
            w.text = "t" + std::to_string(k);
            s.t(w.text);
        } else if (code == "CMC") {
            if (v < DwgVersion::AC1018) {
                w.color = EntityColor::index(static_cast<std::uint8_t>(1 + k % 250));
                s.main.cmc_index(static_cast<std::int16_t>(1 + k % 250));
            } else {
                w.color =
                    EntityColor::rgb(0, static_cast<std::uint8_t>(k >> 8), static_cast<std::uint8_t>(k));
                s.main.cmc_word(0xC2000000u | static_cast<std::uint32_t>(k));
            }
        } else if (code == "H") {
            w.handle = 0x1000 + k;
            s.h(5, w.handle);
        } else if (code == "HMAIN") {
            w.handle = 0x1000 + k;
            s.main.h(0, w.handle);
        } else if (code == "FLAGS") {
            s.main.bl(FLAG_WORD);
        } else if (code == "CEPSN") {
            w.integer = 3;
            s.main.bs(3);
            s.h(5, 0x77);
        }
        written.push_back(w);
    }
    return written;
}

void check_value(const DwgHeaderVariables& vars, const Written& w) {
    SCOPED_TRACE(w.name);
    if (w.name.empty()) return;
    if (w.name[0] == '@') {
        const auto it = handle_fields().find(w.name);
        ASSERT_NE(it, handle_fields().end());
        EXPECT_EQ(vars.*(it->second), w.handle);
        return;
    }
    const HeaderVariableDef* entry = find_header_variable(w.name);
    ASSERT_NE(entry, nullptr);
    if (entry->bool_field) {
        EXPECT_EQ(vars.*(entry->bool_field), w.integer != 0);
    } else if (entry->short_field) {
        EXPECT_EQ(vars.*(entry->short_field), static_cast<std::int16_t>(w.integer));
    } else if (entry->long_field) {
        EXPECT_EQ(vars.*(entry->long_field), static_cast<std::int32_t>(w.integer));
    } else if (entry->wide_field) {
        EXPECT_EQ(vars.*(entry->wide_field), w.integer);
    } else if (entry->real_field) {
        EXPECT_EQ(vars.*(entry->real_field), w.real);
    } else if (entry->text_field) {
        EXPECT_EQ(vars.*(entry->text_field), w.text);
    } else if (entry->color_field) {
        EXPECT_EQ(vars.*(entry->color_field), w.color);
    } else if (entry->point2_field) {
        EXPECT_EQ(vars.*(entry->point2_field), w.p2);
    } else if (entry->point3_field) {
        EXPECT_EQ(vars.*(entry->point3_field), w.p3);
    } else if (entry->handle_field) {
        EXPECT_EQ(vars.*(entry->handle_field), w.handle);
    } else {
        ADD_FAILURE() << "no field";
    }
}

Result<DwgHeaderVariables> read_section(const Bytes& section, DwgVersion v, int maintenance = 0) {
    return dwg_read_header_section(section, v, maintenance, platform::TextEncoding::Windows1252);
}

TEST(DwgHeader, EveryVersionReadsEveryRowIntoItsField) {
    for (DwgVersion v : ALL_DWG_VERSIONS) {
        SCOPED_TRACE(dwg_version_name(v));
        DwgStreamWriter s(v, v < DwgVersion::AC1021);
        const std::vector<Written> written = write_layout(s);
        // Anything after the last row is not read.
        s.main.bs(0x4444).bs(0x5555);
        const Bytes section = test::dwg_header_section(v, 0, test::dwg_header_data(s));
        const Result<DwgHeaderVariables> vars = read_section(section, v);
        ASSERT_TRUE(vars.has_value()) << vars.error().text;
        for (const Written& w : written)
            check_value(*vars, w);
        if (v >= DwgVersion::AC1015) {
            EXPECT_EQ(vars->celweight, 18);  // index 5 of the standard weights
            EXPECT_EQ(vars->endcaps, 2);
            EXPECT_EQ(vars->joinstyle, 1);
            EXPECT_FALSE(vars->lwdisplay);
            EXPECT_TRUE(vars->xedit);
            EXPECT_TRUE(vars->extnames);
            EXPECT_FALSE(vars->pstylemode);
            EXPECT_TRUE(vars->olestartup);
        }
    }
}

// The reader ends exactly where the layout ends, in each stream.
TEST(DwgHeader, ReadingEndsWithTheLayout) {
    for (DwgVersion v : ALL_DWG_VERSIONS) {
        SCOPED_TRACE(dwg_version_name(v));
        DwgStreamWriter s(v, v < DwgVersion::AC1021);
        write_layout(s);
        s.main.bs(0x4444);
        const Bytes data = test::dwg_header_data(s);
        DwgStreamSet streams = dwg_header_stream_set_new(data, v, platform::TextEncoding::Windows1252);
        std::uint64_t main_end = s.main.bit_size() - 18;
        if (v >= DwgVersion::AC1021) {
            const std::int64_t bit_size = dwg_read_raw_long(streams.main);
            dwg_header_stream_set_split(streams, bit_size);
            main_end += 32;
        }
        DwgHeaderVariables vars;
        dwg_read_header_variables(streams, v, vars);
        EXPECT_EQ(dwg_bit_position(streams.main), main_end);
        EXPECT_EQ(dwg_read_bit_short(streams.main), 0x4444);
        if (v >= DwgVersion::AC1021) {
            EXPECT_EQ(streams.text->text_bit_cursor, streams.text->string_stream_end_bit);
            EXPECT_EQ(dwg_bit_position(*streams.handles),
                      static_cast<std::uint64_t>(streams.header.main_data_end_bit) + s.handles.bit_size());
        }
    }
}

// The last row read in each version: AC1012 stops after the linetype handles of row 120.
TEST(DwgHeader, LastRowOfEachVersion) {
    const std::map<DwgVersion, int> last_row = {
        {DwgVersion::AC1012, 120}, {DwgVersion::AC1014, 133}, {DwgVersion::AC1015, 133},
        {DwgVersion::AC1018, 134}, {DwgVersion::AC1021, 134}, {DwgVersion::AC1024, 134},
        {DwgVersion::AC1027, 134}, {DwgVersion::AC1032, 134},
    };
    for (const auto& [v, row] : last_row) {
        int last = 0;
        for (const LayoutValue& value : LAYOUT)
            if (stored_in(value.when, v)) last = value.row;
        EXPECT_EQ(last, row) << dwg_version_name(v);
    }
}

TEST(DwgHeader, DimensionTextsMoveWithTheVersion) {
    for (DwgVersion v : {DwgVersion::AC1014, DwgVersion::AC1015}) {
        SCOPED_TRACE(dwg_version_name(v));
        DwgStreamWriter s(v, true);
        const std::vector<Written> written = write_layout(s);
        std::size_t dimpost = 0, dimscale = 0;
        for (std::size_t i = 0; i < written.size(); ++i) {
            if (written[i].name == "$DIMPOST") dimpost = i;
            if (written[i].name == "$DIMSCALE") dimscale = i;
        }
        EXPECT_EQ(dimpost < dimscale, v == DwgVersion::AC1015);
        const Result<DwgHeaderVariables> vars =
            read_section(test::dwg_header_section(v, 0, test::dwg_header_data(s)), v);
        ASSERT_TRUE(vars.has_value());
        EXPECT_EQ(vars->dimpost, written[dimpost].text);
        EXPECT_EQ(vars->dimscale, written[dimscale].real);
    }
}

TEST(DwgHeader, FlagWordDatesAndHandseed) {
    DwgStreamWriter s(DwgVersion::AC1021);
    write_layout(s);
    const Bytes data = test::dwg_header_data(s);
    const Result<DwgHeaderVariables> vars =
        read_section(test::dwg_header_section(DwgVersion::AC1021, 0, data), DwgVersion::AC1021);
    ASSERT_TRUE(vars.has_value());
    // $HANDSEED comes from the main stream, the other handles from the handle stream.
    EXPECT_GE(vars->handseed, 0x1000u);
    EXPECT_EQ(vars->current_layer_handle, vars->handseed + 1);
    // A date of day 2 and half a day.
    EXPECT_EQ(vars->tdcreate - std::floor(vars->tdcreate), 0.5);
}

TEST(DwgHeader, ZeroFlagWordAndEmptyData) {
    struct Case {
        DwgVersion version;
        EntityColor cecolor;
    };
    const Case cases[] = {{DwgVersion::AC1015, EntityColor::by_block()},
                          {DwgVersion::AC1018, EntityColor::rgb(0, 0, 0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(dwg_version_name(c.version));
        const Bytes section = test::dwg_header_section(c.version, 0, {});
        ASSERT_EQ(section.size(), 16u + 4 + 2 + 16);
        const Result<DwgHeaderVariables> vars =
            read_section(Bytes(section.begin(), section.begin() + 36), c.version);
        ASSERT_TRUE(vars.has_value());
        EXPECT_EQ(vars->cecolor, c.cecolor);
        EXPECT_EQ(vars->ltscale, 0.0);
        EXPECT_EQ(vars->treedepth, 0);
        EXPECT_EQ(vars->menu, "");
        EXPECT_EQ(vars->handseed, 0u);
        EXPECT_EQ(vars->block_control_handle, 0u);
        EXPECT_EQ(vars->extmin, (Point3{}));
        // A flag word of 0: line-weight display and external edit on, every other flag off.
        EXPECT_TRUE(vars->lwdisplay);
        EXPECT_TRUE(vars->xedit);
        EXPECT_FALSE(vars->extnames);
        EXPECT_FALSE(vars->pstylemode);
        EXPECT_FALSE(vars->olestartup);
        EXPECT_EQ(vars->celweight, 0);
    }
}

TEST(DwgHeader, DatesAreDayAndMilliseconds) {
    DwgStreamWriter s(DwgVersion::AC1015, true);
    for (const LayoutValue& value : LAYOUT) {
        if (value.row == 41) break;
        if (!stored_in(value.when, DwgVersion::AC1015)) continue;
        const std::string code = value.code;
        // Zero values up to the dates.
        if (code == "B") s.main.b(false);
        if (code == "BS" || code == "BL") s.main.bb(2);
        if (code == "BLL") s.main.b3(0);
        if (code == "BD") s.main.bb(2);
        if (code == "T") s.main.bs(0);
        if (code == "H") s.main.h(0, 0);
    }
    s.main.bl(2).bl(43200000);
    const Result<DwgHeaderVariables> vars =
        read_section(test::dwg_header_section(DwgVersion::AC1015, 0, s.main.bytes()), DwgVersion::AC1015);
    ASSERT_TRUE(vars.has_value());
    EXPECT_EQ(vars->tdcreate, 2.5);
}

TEST(DwgHeader, DataOffsetFollowsVersionAndMaintenance) {
    struct Case {
        DwgVersion version;
        int maintenance;
        bool gap;
    };
    const Case cases[] = {
        {DwgVersion::AC1032, 0, true},  {DwgVersion::AC1024, 4, true},  {DwgVersion::AC1027, 4, true},
        {DwgVersion::AC1024, 3, false}, {DwgVersion::AC1027, 3, false}, {DwgVersion::AC1018, 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << dwg_version_name(c.version) << " " << c.maintenance);
        DwgStreamWriter s(c.version, c.version < DwgVersion::AC1021);
        write_layout(s);
        const Bytes data = test::dwg_header_data(s);
        Bytes section = test::dwg_header_section(c.version, c.gap ? 0 : 1, data);
        // Build the frame by hand so the test, not the writer, decides where the data starts.
        section = Bytes(section.begin(), section.begin() + 20);
        if (c.gap) section.insert(section.end(), {0xEE, 0xEE, 0xEE, 0xEE});
        section.insert(section.end(), data.begin(), data.end());
        section.resize(section.size() + 18, 0);
        const Result<DwgHeaderVariables> vars = read_section(section, c.version, c.maintenance);
        ASSERT_TRUE(vars.has_value());
        EXPECT_GE(vars->handseed, 0x1000u);
        EXPECT_EQ(vars->current_layer_handle, vars->handseed + 1);
    }
}

TEST(DwgHeader, FrameErrors) {
    const Bytes good = test::dwg_header_section(DwgVersion::AC1015, 0, Bytes(8, 0));
    Bytes bad_sentinel = good;
    bad_sentinel[3] ^= 1;
    Bytes negative = good;
    negative[19] = 0xFF;
    Bytes past = good;
    past[16] = 100;
    struct Case {
        const char* name;
        Bytes section;
        DwgVersion version;
        ReadError error;
    };
    const Case cases[] = {
        {"35 bytes", Bytes(good.begin(), good.begin() + 35), DwgVersion::AC1015,
         ReadError::parse("Header section too short")},
        {"sentinel", bad_sentinel, DwgVersion::AC1015,
         ReadError::invalid_sentinel("Header section start sentinel mismatch")},
        {"d = -1", negative, DwgVersion::AC1015, ReadError::parse("Header section too short")},
        {"d past the section", past, DwgVersion::AC1015, ReadError::parse("Header section too short")},
        {"unknown version", good, DwgVersion::Unknown, ReadError::unsupported_version("Unknown")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<DwgHeaderVariables> vars = read_section(c.section, c.version);
        ASSERT_FALSE(vars.has_value());
        EXPECT_EQ(vars.error(), c.error);
    }
}

TEST(DwgHeader, NoStringStreamReadsEmptyTexts) {
    DwgStreamWriter s(DwgVersion::AC1021);
    write_layout(s);
    s.strings = DwgBitWriter(DwgVersion::AC1021);  // drop the texts: the flag bit is 0
    const Result<DwgHeaderVariables> vars = read_section(
        test::dwg_header_section(DwgVersion::AC1021, 0, test::dwg_header_data(s)), DwgVersion::AC1021);
    ASSERT_TRUE(vars.has_value());
    EXPECT_EQ(vars->menu, "");
    EXPECT_EQ(vars->dimpost, "");
    EXPECT_EQ(vars->projectname, "");
    EXPECT_GE(vars->ltscale, 1.0);
}

}  // namespace
}  // namespace cad
