#include "core/dwg/header_reader.h"

#include <algorithm>
#include <cstring>

namespace cad {

namespace {

using DH = DwgHeaderVariables;
using V = DwgVersion;

// The bit code of one value of the sequence.
enum class Code : std::uint8_t {
    B,
    BS,
    BL,
    BLL,
    BD,
    RC,
    RD2,        // 2RD
    BD3,        // 3BD
    T,          // text of the version's form, from the text stream where there is one
    CMC,        //
    H,          // handle, from the handle stream where there is one
    HMain,      // handle read from the main stream
    Date,       // two BL: day number and milliseconds
    FlagWord,   // BL of bit flags
    CepsnType,  // BS; 3 is followed by a handle
    BSLowByte,  // BS of which the low byte is kept
};

struct Range {
    V first;
    V last;
};

constexpr Range ALL{V::AC1012, V::AC1032};
constexpr Range R13_R14{V::AC1012, V::AC1014};
constexpr Range BEFORE_R18{V::AC1012, V::AC1015};
constexpr Range R14_ON{V::AC1014, V::AC1032};
constexpr Range R15_ON{V::AC1015, V::AC1032};
constexpr Range R18_ON{V::AC1018, V::AC1032};
constexpr Range R21_ON{V::AC1021, V::AC1032};
constexpr Range R24_ON{V::AC1024, V::AC1032};
constexpr Range R27_ON{V::AC1027, V::AC1032};

// One value of the sequence: its row number, code, the versions that store it and the field it
// fills (none: read and dropped).
struct Row {
    std::uint8_t row = 0;
    Code code = Code::B;
    Range versions = ALL;
    bool DH::*b = nullptr;
    std::int16_t DH::*i16 = nullptr;
    std::int32_t DH::*i32 = nullptr;
    std::int64_t DH::*i64 = nullptr;
    double DH::*d = nullptr;
    std::string DH::*s = nullptr;
    EntityColor DH::*c = nullptr;
    Point2 DH::*p2 = nullptr;
    Point3 DH::*p3 = nullptr;
    Handle DH::*h = nullptr;
};

constexpr Row r(std::uint8_t n, Code code, Range v) {
    return Row{n, code, v};
}
constexpr Row r(std::uint8_t n, Code code, Range v, bool DH::*f) {
    Row x{n, code, v};
    x.b = f;
    return x;
}
constexpr Row r(std::uint8_t n, Code code, Range v, std::int16_t DH::*f) {
    Row x{n, code, v};
    x.i16 = f;
    return x;
}
constexpr Row r(std::uint8_t n, Code code, Range v, std::int32_t DH::*f) {
    Row x{n, code, v};
    x.i32 = f;
    return x;
}
constexpr Row r(std::uint8_t n, Code code, Range v, std::int64_t DH::*f) {
    Row x{n, code, v};
    x.i64 = f;
    return x;
}
constexpr Row r(std::uint8_t n, Code code, Range v, double DH::*f) {
    Row x{n, code, v};
    x.d = f;
    return x;
}
constexpr Row r(std::uint8_t n, Code code, Range v, std::string DH::*f) {
    Row x{n, code, v};
    x.s = f;
    return x;
}
constexpr Row r(std::uint8_t n, Code code, Range v, EntityColor DH::*f) {
    Row x{n, code, v};
    x.c = f;
    return x;
}
constexpr Row r(std::uint8_t n, Code code, Range v, Point2 DH::*f) {
    Row x{n, code, v};
    x.p2 = f;
    return x;
}
constexpr Row r(std::uint8_t n, Code code, Range v, Point3 DH::*f) {
    Row x{n, code, v};
    x.p3 = f;
    return x;
}
constexpr Row r(std::uint8_t n, Code code, Range v, Handle DH::*f) {
    Row x{n, code, v};
    x.h = f;
    return x;
}

using C = Code;
using HV = HeaderVariables;

// The variable sequence. Rows 67 to 75 and 100 to 101 (AC1012, AC1014) stand where rows 78 to
// 80 and 82 to 99 stand from AC1015 on.
constexpr Row ROWS[] = {
    r(1, C::BLL, R27_ON, &HV::requiredversions),
    r(2, C::BD, ALL),
    r(2, C::BD, ALL),
    r(2, C::BD, ALL),
    r(2, C::BD, ALL),
    r(2, C::T, ALL),
    r(2, C::T, ALL),
    r(2, C::T, ALL),
    r(2, C::T, ALL),
    r(2, C::BL, ALL),
    r(2, C::BL, ALL),
    r(3, C::BS, R13_R14),
    r(4, C::H, BEFORE_R18, &DH::leading_handle),
    r(5, C::B, ALL, &HV::dimaso),
    r(6, C::B, ALL, &HV::dimsho),
    r(7, C::B, R13_R14),
    r(8, C::B, ALL, &HV::plinegen),
    r(8, C::B, ALL, &HV::orthomode),
    r(8, C::B, ALL, &HV::regenmode),
    r(8, C::B, ALL, &HV::fillmode),
    r(8, C::B, ALL, &HV::qtextmode),
    r(8, C::B, ALL, &HV::psltscale),
    r(8, C::B, ALL, &HV::limcheck),
    r(9, C::B, R13_R14, &HV::blipmode),
    r(10, C::B, R18_ON),
    r(11, C::B, ALL, &HV::usrtimer),
    r(12, C::B, ALL),
    r(13, C::B, ALL, &HV::angdir),
    r(14, C::B, ALL, &HV::splframe),
    r(15, C::B, R13_R14, &HV::attreq),
    r(15, C::B, R13_R14, &HV::attdia),
    r(16, C::B, ALL, &HV::mirrtext),
    r(16, C::B, ALL, &HV::worldview),
    r(17, C::B, R13_R14),
    r(18, C::B, ALL, &HV::tilemode),
    r(18, C::B, ALL, &HV::plimcheck),
    r(18, C::B, ALL, &HV::visretain),
    r(19, C::B, R13_R14, &HV::delobj),
    r(20, C::B, ALL, &HV::dispsilh),
    r(21, C::B, ALL),
    r(22, C::BS, ALL, &HV::proxygraphics),
    r(23, C::BS, R13_R14, &HV::dragmode),
    r(24, C::BS, ALL, &HV::treedepth),
    r(24, C::BS, ALL, &HV::lunits),
    r(24, C::BS, ALL, &HV::luprec),
    r(24, C::BS, ALL, &HV::aunits),
    r(24, C::BS, ALL, &HV::auprec),
    r(25, C::BS, R13_R14, &HV::osmode),
    r(26, C::BS, ALL, &HV::attmode),
    r(27, C::BS, R13_R14, &HV::coords),
    r(28, C::BS, ALL, &HV::pdmode),
    r(29, C::BS, R13_R14, &HV::pickstyle),
    r(30, C::BL, R18_ON),
    r(30, C::BL, R18_ON),
    r(30, C::BL, R18_ON),
    r(31, C::BS, ALL, &HV::useri1),
    r(31, C::BS, ALL, &HV::useri2),
    r(31, C::BS, ALL, &HV::useri3),
    r(31, C::BS, ALL, &HV::useri4),
    r(31, C::BS, ALL, &HV::useri5),
    r(31, C::BS, ALL, &HV::splinesegs),
    r(32, C::BS, ALL, &HV::surfu),
    r(32, C::BS, ALL, &HV::surfv),
    r(32, C::BS, ALL, &HV::surftype),
    r(32, C::BS, ALL, &HV::surftab1),
    r(32, C::BS, ALL, &HV::surftab2),
    r(33, C::BS, ALL, &HV::splinetype),
    r(33, C::BS, ALL, &HV::shadedge),
    r(33, C::BS, ALL, &HV::shadedif),
    r(34, C::BS, ALL),
    r(35, C::BS, ALL, &HV::maxactvp),
    r(35, C::BS, ALL, &HV::isolines),
    r(35, C::BS, ALL, &HV::cmljust),
    r(35, C::BS, ALL, &HV::textqlty),
    r(36, C::BD, ALL, &HV::ltscale),
    r(36, C::BD, ALL, &HV::textsize),
    r(36, C::BD, ALL, &HV::tracewid),
    r(36, C::BD, ALL, &HV::sketchinc),
    r(36, C::BD, ALL, &HV::filletrad),
    r(36, C::BD, ALL, &HV::thickness),
    r(36, C::BD, ALL, &HV::angbase),
    r(36, C::BD, ALL, &HV::pdsize),
    r(36, C::BD, ALL, &HV::plinewid),
    r(37, C::BD, ALL, &HV::userr1),
    r(37, C::BD, ALL, &HV::userr2),
    r(37, C::BD, ALL, &HV::userr3),
    r(37, C::BD, ALL, &HV::userr4),
    r(37, C::BD, ALL, &HV::userr5),
    r(38, C::BD, ALL, &HV::chamfera),
    r(38, C::BD, ALL, &HV::chamferb),
    r(38, C::BD, ALL, &HV::chamferc),
    r(38, C::BD, ALL, &HV::chamferd),
    r(39, C::BD, ALL, &HV::facetres),
    r(39, C::BD, ALL, &HV::cmlscale),
    r(39, C::BD, ALL, &HV::celtscale),
    r(40, C::T, ALL, &HV::menu),
    r(41, C::Date, ALL, &HV::tdcreate),
    r(41, C::Date, ALL, &HV::tdupdate),
    r(42, C::BL, R18_ON),
    r(42, C::BL, R18_ON),
    r(42, C::BL, R18_ON),
    r(43, C::Date, ALL, &HV::tdindwg),
    r(43, C::Date, ALL, &HV::tdusrtimer),
    r(44, C::CMC, ALL, &HV::cecolor),
    r(45, C::HMain, ALL, &HV::handseed),
    r(46, C::H, ALL, &HV::current_layer_handle),
    r(46, C::H, ALL, &HV::current_text_style_handle),
    r(46, C::H, ALL, &HV::current_linetype_handle),
    r(47, C::H, R21_ON, &DH::current_material_handle),
    r(48, C::H, ALL, &HV::current_dim_style_handle),
    r(48, C::H, ALL, &HV::current_mline_style_handle),
    r(49, C::BD, R15_ON, &HV::psvpscale),
    r(50, C::BD3, ALL, &HV::pinsbase),
    r(50, C::BD3, ALL, &HV::pextmin),
    r(50, C::BD3, ALL, &HV::pextmax),
    r(51, C::RD2, ALL, &HV::plimmin),
    r(51, C::RD2, ALL, &HV::plimmax),
    r(52, C::BD, ALL, &HV::pelevation),
    r(53, C::BD3, ALL, &HV::pucsorg),
    r(53, C::BD3, ALL, &HV::pucsxdir),
    r(53, C::BD3, ALL, &HV::pucsydir),
    r(54, C::H, ALL),
    r(55, C::H, R15_ON, &DH::paper_ucs_base_handle),
    r(56, C::BS, R15_ON, &HV::pucsorthoview),
    r(57, C::H, R15_ON),
    r(57, C::BD3, R15_ON),
    r(57, C::BD3, R15_ON),
    r(57, C::BD3, R15_ON),
    r(57, C::BD3, R15_ON),
    r(57, C::BD3, R15_ON),
    r(57, C::BD3, R15_ON),
    r(58, C::BD3, ALL, &HV::insbase),
    r(58, C::BD3, ALL, &HV::extmin),
    r(58, C::BD3, ALL, &HV::extmax),
    r(59, C::RD2, ALL, &HV::limmin),
    r(59, C::RD2, ALL, &HV::limmax),
    r(60, C::BD, ALL, &HV::elevation),
    r(61, C::BD3, ALL, &HV::ucsorg),
    r(61, C::BD3, ALL, &HV::ucsxdir),
    r(61, C::BD3, ALL, &HV::ucsydir),
    r(62, C::H, ALL),
    r(63, C::H, R15_ON, &DH::ucs_base_handle),
    r(64, C::BS, R15_ON, &HV::ucsorthoview),
    r(65, C::H, R15_ON),
    r(65, C::BD3, R15_ON),
    r(65, C::BD3, R15_ON),
    r(65, C::BD3, R15_ON),
    r(65, C::BD3, R15_ON),
    r(65, C::BD3, R15_ON),
    r(65, C::BD3, R15_ON),
    r(66, C::T, R15_ON, &HV::dimpost),
    r(66, C::T, R15_ON, &HV::dimapost),
    r(67, C::B, R13_R14, &HV::dimtol),
    r(67, C::B, R13_R14, &HV::dimlim),
    r(67, C::B, R13_R14, &HV::dimtih),
    r(67, C::B, R13_R14, &HV::dimtoh),
    r(67, C::B, R13_R14, &HV::dimse1),
    r(67, C::B, R13_R14, &HV::dimse2),
    r(67, C::B, R13_R14, &HV::dimalt),
    r(67, C::B, R13_R14, &HV::dimtofl),
    r(67, C::B, R13_R14, &HV::dimsah),
    r(67, C::B, R13_R14, &HV::dimtix),
    r(67, C::B, R13_R14, &HV::dimsoxd),
    r(68, C::RC, R13_R14, &HV::dimaltd),
    r(68, C::RC, R13_R14, &HV::dimzin),
    r(69, C::B, R13_R14, &HV::dimsd1),
    r(69, C::B, R13_R14, &HV::dimsd2),
    r(70, C::RC, R13_R14, &HV::dimtolj),
    r(70, C::RC, R13_R14, &HV::dimjust),
    r(70, C::RC, R13_R14, &HV::dimatfit),
    r(71, C::B, R13_R14, &HV::dimupt),
    r(72, C::RC, R13_R14, &HV::dimtzin),
    r(72, C::RC, R13_R14, &HV::dimaltz),
    r(72, C::RC, R13_R14, &HV::dimalttz),
    r(72, C::RC, R13_R14, &HV::dimtad),
    r(73, C::BS, R13_R14),
    r(74, C::BS, R13_R14, &HV::dimadec),
    r(74, C::BS, R13_R14, &HV::dimdec),
    r(74, C::BS, R13_R14, &HV::dimtdec),
    r(74, C::BS, R13_R14, &HV::dimaltu),
    r(74, C::BS, R13_R14, &HV::dimalttd),
    r(75, C::H, R13_R14, &HV::dim_text_style_handle),
    r(76, C::BD, ALL, &HV::dimscale),
    r(76, C::BD, ALL, &HV::dimasz),
    r(76, C::BD, ALL, &HV::dimexo),
    r(76, C::BD, ALL, &HV::dimdli),
    r(76, C::BD, ALL, &HV::dimexe),
    r(76, C::BD, ALL, &HV::dimrnd),
    r(76, C::BD, ALL, &HV::dimdle),
    r(76, C::BD, ALL, &HV::dimtp),
    r(76, C::BD, ALL, &HV::dimtm),
    r(77, C::BD, R21_ON),
    r(77, C::BD, R21_ON),
    r(77, C::BS, R21_ON),
    r(77, C::CMC, R21_ON),
    r(78, C::B, R15_ON, &HV::dimtol),
    r(78, C::B, R15_ON, &HV::dimlim),
    r(78, C::B, R15_ON, &HV::dimtih),
    r(78, C::B, R15_ON, &HV::dimtoh),
    r(78, C::B, R15_ON, &HV::dimse1),
    r(78, C::B, R15_ON, &HV::dimse2),
    r(79, C::BS, R15_ON, &HV::dimtad),
    r(79, C::BS, R15_ON, &HV::dimzin),
    r(79, C::BS, R15_ON, &HV::dimazin),
    r(80, C::BS, R21_ON),
    r(81, C::BD, ALL, &HV::dimtxt),
    r(81, C::BD, ALL, &HV::dimcen),
    r(81, C::BD, ALL, &HV::dimtsz),
    r(81, C::BD, ALL, &HV::dimaltf),
    r(81, C::BD, ALL, &HV::dimlfac),
    r(81, C::BD, ALL, &HV::dimtvp),
    r(81, C::BD, ALL, &HV::dimtfac),
    r(81, C::BD, ALL, &HV::dimgap),
    r(82, C::BD, R15_ON, &HV::dimaltrnd),
    r(83, C::B, R15_ON, &HV::dimalt),
    r(84, C::BS, R15_ON, &HV::dimaltd),
    r(85, C::B, R15_ON, &HV::dimtofl),
    r(85, C::B, R15_ON, &HV::dimsah),
    r(85, C::B, R15_ON, &HV::dimtix),
    r(85, C::B, R15_ON, &HV::dimsoxd),
    r(86, C::CMC, R15_ON, &HV::dimclrd),
    r(86, C::CMC, R15_ON, &HV::dimclre),
    r(86, C::CMC, R15_ON, &HV::dimclrt),
    r(87, C::BS, R15_ON, &HV::dimadec),
    r(87, C::BS, R15_ON, &HV::dimdec),
    r(87, C::BS, R15_ON, &HV::dimtdec),
    r(87, C::BS, R15_ON, &HV::dimaltu),
    r(87, C::BS, R15_ON, &HV::dimalttd),
    r(87, C::BS, R15_ON, &HV::dimaunit),
    r(87, C::BS, R15_ON, &HV::dimfrac),
    r(87, C::BS, R15_ON, &HV::dimlunit),
    r(88, C::BSLowByte, R15_ON, &HV::dimdsep),
    r(89, C::BS, R15_ON, &HV::dimtmove),
    r(89, C::BS, R15_ON, &HV::dimjust),
    r(90, C::B, R15_ON, &HV::dimsd1),
    r(90, C::B, R15_ON, &HV::dimsd2),
    r(91, C::BS, R15_ON, &HV::dimtolj),
    r(91, C::BS, R15_ON, &HV::dimtzin),
    r(91, C::BS, R15_ON, &HV::dimaltz),
    r(91, C::BS, R15_ON, &HV::dimalttz),
    r(92, C::B, R15_ON, &HV::dimupt),
    r(93, C::BS, R15_ON, &HV::dimatfit),
    r(94, C::B, R21_ON),
    r(95, C::B, R24_ON),
    r(95, C::BD, R24_ON),
    r(95, C::T, R24_ON),
    r(95, C::BD, R24_ON),
    r(95, C::T, R24_ON),
    r(96, C::H, R15_ON, &HV::dim_text_style_handle),
    r(97, C::H, R15_ON),
    r(97, C::H, R15_ON),
    r(97, C::H, R15_ON),
    r(97, C::H, R15_ON),
    r(98, C::H, R21_ON, &HV::dim_linetype_handle),
    r(98, C::H, R21_ON, &HV::dim_ext1_linetype_handle),
    r(98, C::H, R21_ON, &HV::dim_ext2_linetype_handle),
    r(99, C::BS, R15_ON, &HV::dimlwd),
    r(99, C::BS, R15_ON, &HV::dimlwe),
    r(100, C::T, R13_R14, &HV::dimpost),
    r(100, C::T, R13_R14, &HV::dimapost),
    r(100, C::T, R13_R14, &HV::dimblk),
    r(100, C::T, R13_R14, &HV::dimblk1),
    r(100, C::T, R13_R14, &HV::dimblk2),
    r(101, C::CMC, R13_R14, &HV::dimclrd),
    r(101, C::CMC, R13_R14, &HV::dimclre),
    r(101, C::CMC, R13_R14, &HV::dimclrt),
    r(102, C::H, ALL, &HV::block_control_handle),
    r(102, C::H, ALL, &HV::layer_control_handle),
    r(102, C::H, ALL, &HV::style_control_handle),
    r(102, C::H, ALL, &HV::linetype_control_handle),
    r(102, C::H, ALL, &HV::view_control_handle),
    r(102, C::H, ALL, &HV::ucs_control_handle),
    r(102, C::H, ALL, &HV::vport_control_handle),
    r(102, C::H, ALL, &HV::appid_control_handle),
    r(102, C::H, ALL, &HV::dimstyle_control_handle),
    r(103, C::H, BEFORE_R18, &HV::vx_control_handle),
    r(104, C::H, ALL, &HV::group_dictionary_handle),
    r(104, C::H, ALL, &HV::mline_style_dictionary_handle),
    r(104, C::H, ALL, &HV::named_objects_dictionary_handle),
    r(105, C::BS, R15_ON),
    r(105, C::BS, R15_ON),
    r(106, C::T, R15_ON, &HV::hyperlinkbase),
    r(106, C::T, R15_ON, &HV::stylesheet),
    r(107, C::H, R15_ON, &HV::layout_dictionary_handle),
    r(107, C::H, R15_ON, &HV::plot_settings_dictionary_handle),
    r(107, C::H, R15_ON, &HV::plot_style_name_dictionary_handle),
    r(108, C::H, R18_ON, &HV::material_dictionary_handle),
    r(108, C::H, R18_ON, &HV::color_dictionary_handle),
    r(109, C::H, R21_ON, &HV::visual_style_dictionary_handle),
    r(110, C::H, R27_ON),
    r(111, C::FlagWord, R15_ON),
    r(112, C::BS, R15_ON, &HV::insunits),
    r(113, C::CepsnType, R15_ON, &HV::cepsntype),
    r(114, C::T, R15_ON, &HV::fingerprintguid),
    r(114, C::T, R15_ON, &HV::versionguid),
    r(115, C::RC, R18_ON, &HV::sortents),
    r(115, C::RC, R18_ON, &HV::indexctl),
    r(115, C::RC, R18_ON, &HV::hidetext),
    r(115, C::RC, R18_ON, &HV::xclipframe),
    r(115, C::RC, R18_ON, &HV::dimassoc),
    r(115, C::RC, R18_ON, &HV::halogap),
    r(116, C::BS, R18_ON, &HV::obscolor),
    r(116, C::BS, R18_ON, &HV::intersectioncolor),
    r(117, C::RC, R18_ON, &HV::obsltype),
    r(117, C::RC, R18_ON, &HV::intersectiondisplay),
    r(118, C::T, R18_ON, &HV::projectname),
    r(119, C::H, ALL, &HV::paper_space_block_handle),
    r(119, C::H, ALL, &HV::model_space_block_handle),
    r(120, C::H, ALL, &HV::bylayer_linetype_handle),
    r(120, C::H, ALL, &HV::byblock_linetype_handle),
    r(120, C::H, ALL, &HV::continuous_linetype_handle),
    r(121, C::B, R21_ON, &HV::cameradisplay),
    r(122, C::BL, R21_ON),
    r(122, C::BL, R21_ON),
    r(122, C::BD, R21_ON),
    r(123, C::BD, R21_ON, &HV::stepspersec),
    r(123, C::BD, R21_ON, &HV::stepsize),
    r(124, C::BD, R21_ON),
    r(125, C::BD, R21_ON, &HV::lenslength),
    r(125, C::BD, R21_ON, &HV::cameraheight),
    r(126, C::RC, R21_ON),
    r(126, C::RC, R21_ON),
    r(126, C::BD, R21_ON),
    r(126, C::BD, R21_ON),
    r(127, C::BD, R21_ON, &HV::loftang1),
    r(127, C::BD, R21_ON, &HV::loftang2),
    r(127, C::BD, R21_ON, &HV::loftmag1),
    r(127, C::BD, R21_ON, &HV::loftmag2),
    r(128, C::BS, R21_ON, &HV::loftparam),
    r(128, C::RC, R21_ON, &HV::loftnormals),
    r(129, C::BD, R21_ON, &HV::latitude),
    r(129, C::BD, R21_ON, &HV::longitude),
    r(129, C::BD, R21_ON, &HV::northdirection),
    r(130, C::BL, R21_ON, &HV::timezone),
    r(131, C::RC, R21_ON),
    r(131, C::RC, R21_ON),
    r(131, C::RC, R21_ON),
    r(131, C::RC, R21_ON),
    r(131, C::B, R21_ON),
    r(131, C::CMC, R21_ON),
    r(131, C::H, R21_ON),
    r(131, C::H, R21_ON),
    r(131, C::H, R21_ON),
    r(131, C::RC, R21_ON),
    r(132, C::BD, R21_ON, &HV::shadowplanelocation),
    r(133, C::BS, R14_ON),
    r(133, C::BS, R14_ON),
    r(133, C::BS, R14_ON),
    r(133, C::BS, R14_ON),
    r(134, C::BL, R18_ON),
    r(134, C::BL, R18_ON),
    r(134, C::B, R18_ON),
};

void store_integer(const Row& row, DH& vars, std::int64_t value) {
    if (row.b != nullptr) vars.*row.b = value != 0;
    if (row.i16 != nullptr) vars.*row.i16 = static_cast<std::int16_t>(value);
    if (row.i32 != nullptr) vars.*row.i32 = static_cast<std::int32_t>(value);
    if (row.i64 != nullptr) vars.*row.i64 = value;
}

void store_real(const Row& row, DH& vars, double value) {
    if (row.d != nullptr) vars.*row.d = value;
}

// CMC in the form of the version; colour names follow the text rule.
EntityColor read_cmc(DwgStreamSet& streams) {
    if (streams.header.version < DwgVersion::AC1018) return dwg_read_cmc_color(streams.main);
    return dwg_read_cmc_color_full(streams);
}

double read_date(DwgBitReader& m) {
    const auto day = static_cast<std::int32_t>(dwg_read_bit_long(m));
    const auto milliseconds = static_cast<std::int32_t>(dwg_read_bit_long(m));
    return static_cast<double>(day) + static_cast<double>(milliseconds) / 86400000.0;
}

void apply_flag_word(DH& vars, std::uint32_t flags) {
    // The file keeps a line-weight index; the header holds the weight as DXF writes it.
    vars.celweight = group_370_from_line_weight(line_weight_from_dwg_index(flags & 0x1F));
    vars.endcaps = static_cast<std::int16_t>((flags >> 5) & 0x3);
    vars.joinstyle = static_cast<std::int16_t>((flags >> 7) & 0x3);
    vars.lwdisplay = (flags & (1u << 9)) == 0;
    vars.xedit = (flags & (1u << 10)) == 0;
    vars.extnames = (flags & (1u << 11)) != 0;
    vars.pstylemode = (flags & (1u << 13)) != 0;
    vars.olestartup = (flags & (1u << 14)) != 0;
}

void read_row(const Row& row, DwgStreamSet& streams, DH& vars) {
    DwgBitReader& m = streams.main;
    switch (row.code) {
        case Code::B:
            store_integer(row, vars, dwg_read_bit(m));
            break;
        case Code::BS:
            store_integer(row, vars, static_cast<std::int16_t>(dwg_read_bit_short(m)));
            break;
        case Code::BL:
            store_integer(row, vars, static_cast<std::int32_t>(dwg_read_bit_long(m)));
            break;
        case Code::BLL:
            store_integer(row, vars, static_cast<std::int64_t>(dwg_read_bit_long_long(m)));
            break;
        case Code::RC:
            store_integer(row, vars, dwg_header_read_raw_char(streams));
            break;
        case Code::BSLowByte:
            store_integer(row, vars, dwg_read_bit_short(m) & 0xFF);
            break;
        case Code::BD:
            store_real(row, vars, dwg_read_bit_double(m));
            break;
        case Code::Date:
            store_real(row, vars, read_date(m));
            break;
        case Code::RD2: {
            const Point2 p = dwg_read_2rd(m);
            if (row.p2 != nullptr) vars.*row.p2 = p;
            break;
        }
        case Code::BD3: {
            const Point3 p = dwg_read_3bd(m);
            if (row.p3 != nullptr) vars.*row.p3 = p;
            break;
        }
        case Code::T: {
            std::string text = dwg_read_set_text(streams);
            if (row.s != nullptr) vars.*row.s = std::move(text);
            break;
        }
        case Code::CMC: {
            const EntityColor color = read_cmc(streams);
            if (row.c != nullptr) vars.*row.c = color;
            break;
        }
        case Code::H: {
            const Handle h = read_handle_reference(streams);
            if (row.h != nullptr) vars.*row.h = h;
            break;
        }
        case Code::HMain: {
            const Handle h = dwg_read_handle_ref(m, 0);
            if (row.h != nullptr) vars.*row.h = h;
            break;
        }
        case Code::FlagWord:
            apply_flag_word(vars, dwg_read_bit_long(m));
            break;
        case Code::CepsnType: {
            const auto type = static_cast<std::int16_t>(dwg_read_bit_short(m));
            store_integer(row, vars, type);
            if (type == 3) (void)read_handle_reference(streams);
            break;
        }
    }
}

}  // namespace

std::uint8_t dwg_header_read_raw_char(DwgStreamSet& streams) {
    return dwg_read_raw_char(streams.main);
}

DwgStreamSet dwg_header_stream_set_new(std::span<const std::uint8_t> data, DwgVersion version,
                                       platform::TextEncoding encoding) {
    DwgStreamSet streams;
    streams.main = dwg_bit_reader_new(dwg_share_bytes(data), version, encoding);
    streams.header.version = version;
    streams.raw_section_bytes.assign(data.begin(), data.end());
    return streams;
}

void dwg_header_stream_set_split(DwgStreamSet& streams, std::int64_t main_data_bit_size) {
    DwgBitReader text = streams.main;
    text.text_bit_cursor = -1;
    streams.header.string_stream_start_bit = dwg_locate_text_stream(text, main_data_bit_size - 1);
    streams.text = std::move(text);
    DwgBitReader handles = streams.main;
    dwg_seek_bit(handles, main_data_bit_size);
    streams.handles = std::move(handles);
    streams.header.main_data_end_bit = main_data_bit_size;
}

void dwg_read_header_variables(DwgStreamSet& streams, DwgVersion version, DwgHeaderVariables& variables) {
    for (const Row& row : ROWS) {
        if (version < row.versions.first || version > row.versions.last) continue;
        read_row(row, streams, variables);
    }
}

Result<DwgHeaderVariables> dwg_read_header_section(std::span<const std::uint8_t> section, DwgVersion version,
                                                   int maintenance_version, platform::TextEncoding encoding) {
    if (section.size() <= 35) return ReadError::parse("Header section too short");
    if (std::memcmp(section.data(), DWG_HEADER_START_SENTINEL, 16) != 0) {
        return ReadError::invalid_sentinel("Header section start sentinel mismatch");
    }
    const std::int32_t size = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(section[16]) | (static_cast<std::uint32_t>(section[17]) << 8) |
        (static_cast<std::uint32_t>(section[18]) << 16) | (static_cast<std::uint32_t>(section[19]) << 24));
    const bool gap =
        version == DwgVersion::AC1032 ||
        ((version == DwgVersion::AC1024 || version == DwgVersion::AC1027) && maintenance_version >= 4);
    const std::size_t start = gap ? 24 : 20;
    if (size < 0 || static_cast<std::uint64_t>(size) > section.size() - start) {
        return ReadError::parse("Header section too short");
    }
    if (version == DwgVersion::Unknown) return ReadError::unsupported_version("Unknown");
    const std::span<const std::uint8_t> data = section.subspan(start, static_cast<std::size_t>(size));

    DwgHeaderVariables variables;
    static_cast<HeaderVariables&>(variables) = default_header_variables();
    DwgStreamSet streams = dwg_header_stream_set_new(data, version, encoding);
    if (version >= DwgVersion::AC1021) {
        const std::int64_t bit_size = dwg_read_raw_long(streams.main);
        dwg_header_stream_set_split(streams, bit_size);
    }
    dwg_read_header_variables(streams, version, variables);
    return variables;
}

}  // namespace cad
