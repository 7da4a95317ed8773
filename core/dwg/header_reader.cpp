/*
 * Turns the header section of a DWG file into header variables. The entry point checks the frame
 * around the data, fills in defaults, sets up the bit readers and then runs three row tables in
 * file order, with hand-written steps between them where a value needs masking, splitting or a
 * condition. Fields carry no tags, so the tables are the layout: a row left out, added or moved
 * shifts every later read from the same stream. From AC1021 on the main data, strings and handles
 * have separate readers, which must be split off before the first variable is read.
 */
#include "core/dwg/header_reader.h"

#include <cstring>

#include "core/dwg/object_reader/dwg_fields.h"

namespace cad {

namespace {

using HdrDwg = DwgHeaderVariables;
using HdrVar = HeaderVariables;
using HdrVersion = DwgVersion;
using HdrCode = DwgCode;
using HdrRow = DwgField<HdrDwg>;

// The variable sequence, numbered by its rows. Rows without a member are read and dropped. Rows
// 67 to 75 and 100 to 101 (AC1012, AC1014) stand where rows 78 to 80 and 82 to 99 stand from
// AC1015 on. Rows 88 and 111 to 113 are steps of `dwg_read_header_variables`.
constexpr HdrRow ROWS_TO_87[] = {
    {HdrCode::BLL, DWG_R2013_ON, &HdrVar::requiredversions},               // 1
    {HdrCode::BD, DWG_EVERY_VERSION},                                      // 2
    {HdrCode::BD, DWG_EVERY_VERSION},                                      // 2
    {HdrCode::BD, DWG_EVERY_VERSION},                                      // 2
    {HdrCode::BD, DWG_EVERY_VERSION},                                      // 2
    {HdrCode::T, DWG_EVERY_VERSION},                                       // 2
    {HdrCode::T, DWG_EVERY_VERSION},                                       // 2
    {HdrCode::T, DWG_EVERY_VERSION},                                       // 2
    {HdrCode::T, DWG_EVERY_VERSION},                                       // 2
    {HdrCode::BL, DWG_EVERY_VERSION},                                      // 2
    {HdrCode::BL, DWG_EVERY_VERSION},                                      // 2
    {HdrCode::BS, DWG_R13_R14},                                            // 3
    {HdrCode::H, DWG_UNTIL_R2000, &HdrDwg::leading_handle},                // 4
    {HdrCode::B, DWG_EVERY_VERSION, &HdrVar::dimaso},                      // 5
    {HdrCode::B, DWG_EVERY_VERSION, &HdrVar::dimsho},                      // 6
    {HdrCode::B, DWG_R13_R14},                                             // 7
    {HdrCode::B, DWG_EVERY_VERSION, &HdrVar::plinegen},                    // 8
    {HdrCode::B, DWG_EVERY_VERSION, &HdrVar::orthomode},                   // 8
    {HdrCode::B, DWG_EVERY_VERSION, &HdrVar::regenmode},                   // 8
    {HdrCode::B, DWG_EVERY_VERSION, &HdrVar::fillmode},                    // 8
    {HdrCode::B, DWG_EVERY_VERSION, &HdrVar::qtextmode},                   // 8
    {HdrCode::B, DWG_EVERY_VERSION, &HdrVar::psltscale},                   // 8
    {HdrCode::B, DWG_EVERY_VERSION, &HdrVar::limcheck},                    // 8
    {HdrCode::B, DWG_R13_R14, &HdrVar::blipmode},                          // 9
    {HdrCode::B, DWG_R2004_ON},                                            // 10
    {HdrCode::B, DWG_EVERY_VERSION, &HdrVar::usrtimer},                    // 11
    {HdrCode::B, DWG_EVERY_VERSION},                                       // 12
    {HdrCode::B, DWG_EVERY_VERSION, &HdrVar::angdir},                      // 13
    {HdrCode::B, DWG_EVERY_VERSION, &HdrVar::splframe},                    // 14
    {HdrCode::B, DWG_R13_R14, &HdrVar::attreq},                            // 15
    {HdrCode::B, DWG_R13_R14, &HdrVar::attdia},                            // 15
    {HdrCode::B, DWG_EVERY_VERSION, &HdrVar::mirrtext},                    // 16
    {HdrCode::B, DWG_EVERY_VERSION, &HdrVar::worldview},                   // 16
    {HdrCode::B, DWG_R13_R14},                                             // 17
    {HdrCode::B, DWG_EVERY_VERSION, &HdrVar::tilemode},                    // 18
    {HdrCode::B, DWG_EVERY_VERSION, &HdrVar::plimcheck},                   // 18
    {HdrCode::B, DWG_EVERY_VERSION, &HdrVar::visretain},                   // 18
    {HdrCode::B, DWG_R13_R14, &HdrVar::delobj},                            // 19
    {HdrCode::B, DWG_EVERY_VERSION, &HdrVar::dispsilh},                    // 20
    {HdrCode::B, DWG_EVERY_VERSION},                                       // 21
    {HdrCode::BS, DWG_EVERY_VERSION, &HdrVar::proxygraphics},              // 22
    {HdrCode::BS, DWG_R13_R14, &HdrVar::dragmode},                         // 23
    {HdrCode::BS, DWG_EVERY_VERSION, &HdrVar::treedepth},                  // 24
    {HdrCode::BS, DWG_EVERY_VERSION, &HdrVar::lunits},                     // 24
    {HdrCode::BS, DWG_EVERY_VERSION, &HdrVar::luprec},                     // 24
    {HdrCode::BS, DWG_EVERY_VERSION, &HdrVar::aunits},                     // 24
    {HdrCode::BS, DWG_EVERY_VERSION, &HdrVar::auprec},                     // 24
    {HdrCode::BS, DWG_R13_R14, &HdrVar::osmode},                           // 25
    {HdrCode::BS, DWG_EVERY_VERSION, &HdrVar::attmode},                    // 26
    {HdrCode::BS, DWG_R13_R14, &HdrVar::coords},                           // 27
    {HdrCode::BS, DWG_EVERY_VERSION, &HdrVar::pdmode},                     // 28
    {HdrCode::BS, DWG_R13_R14, &HdrVar::pickstyle},                        // 29
    {HdrCode::BL, DWG_R2004_ON},                                           // 30
    {HdrCode::BL, DWG_R2004_ON},                                           // 30
    {HdrCode::BL, DWG_R2004_ON},                                           // 30
    {HdrCode::BS, DWG_EVERY_VERSION, &HdrVar::useri1},                     // 31
    {HdrCode::BS, DWG_EVERY_VERSION, &HdrVar::useri2},                     // 31
    {HdrCode::BS, DWG_EVERY_VERSION, &HdrVar::useri3},                     // 31
    {HdrCode::BS, DWG_EVERY_VERSION, &HdrVar::useri4},                     // 31
    {HdrCode::BS, DWG_EVERY_VERSION, &HdrVar::useri5},                     // 31
    {HdrCode::BS, DWG_EVERY_VERSION, &HdrVar::splinesegs},                 // 31
    {HdrCode::BS, DWG_EVERY_VERSION, &HdrVar::surfu},                      // 32
    {HdrCode::BS, DWG_EVERY_VERSION, &HdrVar::surfv},                      // 32
    {HdrCode::BS, DWG_EVERY_VERSION, &HdrVar::surftype},                   // 32
    {HdrCode::BS, DWG_EVERY_VERSION, &HdrVar::surftab1},                   // 32
    {HdrCode::BS, DWG_EVERY_VERSION, &HdrVar::surftab2},                   // 32
    {HdrCode::BS, DWG_EVERY_VERSION, &HdrVar::splinetype},                 // 33
    {HdrCode::BS, DWG_EVERY_VERSION, &HdrVar::shadedge},                   // 33
    {HdrCode::BS, DWG_EVERY_VERSION, &HdrVar::shadedif},                   // 33
    {HdrCode::BS, DWG_EVERY_VERSION},                                      // 34
    {HdrCode::BS, DWG_EVERY_VERSION, &HdrVar::maxactvp},                   // 35
    {HdrCode::BS, DWG_EVERY_VERSION, &HdrVar::isolines},                   // 35
    {HdrCode::BS, DWG_EVERY_VERSION, &HdrVar::cmljust},                    // 35
    {HdrCode::BS, DWG_EVERY_VERSION, &HdrVar::textqlty},                   // 35
    {HdrCode::BD, DWG_EVERY_VERSION, &HdrVar::ltscale},                    // 36
    {HdrCode::BD, DWG_EVERY_VERSION, &HdrVar::textsize},                   // 36
    {HdrCode::BD, DWG_EVERY_VERSION, &HdrVar::tracewid},                   // 36
    {HdrCode::BD, DWG_EVERY_VERSION, &HdrVar::sketchinc},                  // 36
    {HdrCode::BD, DWG_EVERY_VERSION, &HdrVar::filletrad},                  // 36
    {HdrCode::BD, DWG_EVERY_VERSION, &HdrVar::thickness},                  // 36
    {HdrCode::BD, DWG_EVERY_VERSION, &HdrVar::angbase},                    // 36
    {HdrCode::BD, DWG_EVERY_VERSION, &HdrVar::pdsize},                     // 36
    {HdrCode::BD, DWG_EVERY_VERSION, &HdrVar::plinewid},                   // 36
    {HdrCode::BD, DWG_EVERY_VERSION, &HdrVar::userr1},                     // 37
    {HdrCode::BD, DWG_EVERY_VERSION, &HdrVar::userr2},                     // 37
    {HdrCode::BD, DWG_EVERY_VERSION, &HdrVar::userr3},                     // 37
    {HdrCode::BD, DWG_EVERY_VERSION, &HdrVar::userr4},                     // 37
    {HdrCode::BD, DWG_EVERY_VERSION, &HdrVar::userr5},                     // 37
    {HdrCode::BD, DWG_EVERY_VERSION, &HdrVar::chamfera},                   // 38
    {HdrCode::BD, DWG_EVERY_VERSION, &HdrVar::chamferb},                   // 38
    {HdrCode::BD, DWG_EVERY_VERSION, &HdrVar::chamferc},                   // 38
    {HdrCode::BD, DWG_EVERY_VERSION, &HdrVar::chamferd},                   // 38
    {HdrCode::BD, DWG_EVERY_VERSION, &HdrVar::facetres},                   // 39
    {HdrCode::BD, DWG_EVERY_VERSION, &HdrVar::cmlscale},                   // 39
    {HdrCode::BD, DWG_EVERY_VERSION, &HdrVar::celtscale},                  // 39
    {HdrCode::T, DWG_EVERY_VERSION, &HdrVar::menu},                        // 40
    {HdrCode::Date, DWG_EVERY_VERSION, &HdrVar::tdcreate},                 // 41
    {HdrCode::Date, DWG_EVERY_VERSION, &HdrVar::tdupdate},                 // 41
    {HdrCode::BL, DWG_R2004_ON},                                           // 42
    {HdrCode::BL, DWG_R2004_ON},                                           // 42
    {HdrCode::BL, DWG_R2004_ON},                                           // 42
    {HdrCode::Date, DWG_EVERY_VERSION, &HdrVar::tdindwg},                  // 43
    {HdrCode::Date, DWG_EVERY_VERSION, &HdrVar::tdusrtimer},               // 43
    {HdrCode::CMC, DWG_EVERY_VERSION, &HdrVar::cecolor},                   // 44
    {HdrCode::HMain, DWG_EVERY_VERSION, &HdrVar::handseed},                // 45
    {HdrCode::H, DWG_EVERY_VERSION, &HdrVar::current_layer_handle},        // 46
    {HdrCode::H, DWG_EVERY_VERSION, &HdrVar::current_text_style_handle},   // 46
    {HdrCode::H, DWG_EVERY_VERSION, &HdrVar::current_linetype_handle},     // 46
    {HdrCode::H, DWG_R2007_ON, &HdrDwg::current_material_handle},          // 47
    {HdrCode::H, DWG_EVERY_VERSION, &HdrVar::current_dim_style_handle},    // 48
    {HdrCode::H, DWG_EVERY_VERSION, &HdrVar::current_mline_style_handle},  // 48
    {HdrCode::BD, DWG_R2000_ON, &HdrVar::psvpscale},                       // 49
    {HdrCode::BD3, DWG_EVERY_VERSION, &HdrVar::pinsbase},                  // 50
    {HdrCode::BD3, DWG_EVERY_VERSION, &HdrVar::pextmin},                   // 50
    {HdrCode::BD3, DWG_EVERY_VERSION, &HdrVar::pextmax},                   // 50
    {HdrCode::RD2, DWG_EVERY_VERSION, &HdrVar::plimmin},                   // 51
    {HdrCode::RD2, DWG_EVERY_VERSION, &HdrVar::plimmax},                   // 51
    {HdrCode::BD, DWG_EVERY_VERSION, &HdrVar::pelevation},                 // 52
    {HdrCode::BD3, DWG_EVERY_VERSION, &HdrVar::pucsorg},                   // 53
    {HdrCode::BD3, DWG_EVERY_VERSION, &HdrVar::pucsxdir},                  // 53
    {HdrCode::BD3, DWG_EVERY_VERSION, &HdrVar::pucsydir},                  // 53
    {HdrCode::H, DWG_EVERY_VERSION},                                       // 54
    {HdrCode::H, DWG_R2000_ON, &HdrDwg::paper_ucs_base_handle},            // 55
    {HdrCode::BS, DWG_R2000_ON, &HdrVar::pucsorthoview},                   // 56
    {HdrCode::H, DWG_R2000_ON},                                            // 57
    {HdrCode::BD3, DWG_R2000_ON},                                          // 57
    {HdrCode::BD3, DWG_R2000_ON},                                          // 57
    {HdrCode::BD3, DWG_R2000_ON},                                          // 57
    {HdrCode::BD3, DWG_R2000_ON},                                          // 57
    {HdrCode::BD3, DWG_R2000_ON},                                          // 57
    {HdrCode::BD3, DWG_R2000_ON},                                          // 57
    {HdrCode::BD3, DWG_EVERY_VERSION, &HdrVar::insbase},                   // 58
    {HdrCode::BD3, DWG_EVERY_VERSION, &HdrVar::extmin},                    // 58
    {HdrCode::BD3, DWG_EVERY_VERSION, &HdrVar::extmax},                    // 58
    {HdrCode::RD2, DWG_EVERY_VERSION, &HdrVar::limmin},                    // 59
    {HdrCode::RD2, DWG_EVERY_VERSION, &HdrVar::limmax},                    // 59
    {HdrCode::BD, DWG_EVERY_VERSION, &HdrVar::elevation},                  // 60
    {HdrCode::BD3, DWG_EVERY_VERSION, &HdrVar::ucsorg},                    // 61
    {HdrCode::BD3, DWG_EVERY_VERSION, &HdrVar::ucsxdir},                   // 61
    {HdrCode::BD3, DWG_EVERY_VERSION, &HdrVar::ucsydir},                   // 61
    {HdrCode::H, DWG_EVERY_VERSION},                                       // 62
    {HdrCode::H, DWG_R2000_ON, &HdrDwg::ucs_base_handle},                  // 63
    {HdrCode::BS, DWG_R2000_ON, &HdrVar::ucsorthoview},                    // 64
    {HdrCode::H, DWG_R2000_ON},                                            // 65
    {HdrCode::BD3, DWG_R2000_ON},                                          // 65
    {HdrCode::BD3, DWG_R2000_ON},                                          // 65
    {HdrCode::BD3, DWG_R2000_ON},                                          // 65
    {HdrCode::BD3, DWG_R2000_ON},                                          // 65
    {HdrCode::BD3, DWG_R2000_ON},                                          // 65
    {HdrCode::BD3, DWG_R2000_ON},                                          // 65
    {HdrCode::T, DWG_R2000_ON, &HdrVar::dimpost},                          // 66
    {HdrCode::T, DWG_R2000_ON, &HdrVar::dimapost},                         // 66
    {HdrCode::B, DWG_R13_R14, &HdrVar::dimtol},                            // 67
    {HdrCode::B, DWG_R13_R14, &HdrVar::dimlim},                            // 67
    {HdrCode::B, DWG_R13_R14, &HdrVar::dimtih},                            // 67
    {HdrCode::B, DWG_R13_R14, &HdrVar::dimtoh},                            // 67
    {HdrCode::B, DWG_R13_R14, &HdrVar::dimse1},                            // 67
    {HdrCode::B, DWG_R13_R14, &HdrVar::dimse2},                            // 67
    {HdrCode::B, DWG_R13_R14, &HdrVar::dimalt},                            // 67
    {HdrCode::B, DWG_R13_R14, &HdrVar::dimtofl},                           // 67
    {HdrCode::B, DWG_R13_R14, &HdrVar::dimsah},                            // 67
    {HdrCode::B, DWG_R13_R14, &HdrVar::dimtix},                            // 67
    {HdrCode::B, DWG_R13_R14, &HdrVar::dimsoxd},                           // 67
    {HdrCode::RC, DWG_R13_R14, &HdrVar::dimaltd},                          // 68
    {HdrCode::RC, DWG_R13_R14, &HdrVar::dimzin},                           // 68
    {HdrCode::B, DWG_R13_R14, &HdrVar::dimsd1},                            // 69
    {HdrCode::B, DWG_R13_R14, &HdrVar::dimsd2},                            // 69
    {HdrCode::RC, DWG_R13_R14, &HdrVar::dimtolj},                          // 70
    {HdrCode::RC, DWG_R13_R14, &HdrVar::dimjust},                          // 70
    {HdrCode::RC, DWG_R13_R14, &HdrVar::dimatfit},                         // 70
    {HdrCode::B, DWG_R13_R14, &HdrVar::dimupt},                            // 71
    {HdrCode::RC, DWG_R13_R14, &HdrVar::dimtzin},                          // 72
    {HdrCode::RC, DWG_R13_R14, &HdrVar::dimaltz},                          // 72
    {HdrCode::RC, DWG_R13_R14, &HdrVar::dimalttz},                         // 72
    {HdrCode::RC, DWG_R13_R14, &HdrVar::dimtad},                           // 72
    {HdrCode::BS, DWG_R13_R14},                                            // 73
    {HdrCode::BS, DWG_R13_R14, &HdrVar::dimadec},                          // 74
    {HdrCode::BS, DWG_R13_R14, &HdrVar::dimdec},                           // 74
    {HdrCode::BS, DWG_R13_R14, &HdrVar::dimtdec},                          // 74
    {HdrCode::BS, DWG_R13_R14, &HdrVar::dimaltu},                          // 74
    {HdrCode::BS, DWG_R13_R14, &HdrVar::dimalttd},                         // 74
    {HdrCode::H, DWG_R13_R14, &HdrVar::dim_text_style_handle},             // 75
    {HdrCode::BD, DWG_EVERY_VERSION, &HdrVar::dimscale},                   // 76
    {HdrCode::BD, DWG_EVERY_VERSION, &HdrVar::dimasz},                     // 76
    {HdrCode::BD, DWG_EVERY_VERSION, &HdrVar::dimexo},                     // 76
    {HdrCode::BD, DWG_EVERY_VERSION, &HdrVar::dimdli},                     // 76
    {HdrCode::BD, DWG_EVERY_VERSION, &HdrVar::dimexe},                     // 76
    {HdrCode::BD, DWG_EVERY_VERSION, &HdrVar::dimrnd},                     // 76
    {HdrCode::BD, DWG_EVERY_VERSION, &HdrVar::dimdle},                     // 76
    {HdrCode::BD, DWG_EVERY_VERSION, &HdrVar::dimtp},                      // 76
    {HdrCode::BD, DWG_EVERY_VERSION, &HdrVar::dimtm},                      // 76
    {HdrCode::BD, DWG_R2007_ON},                                           // 77
    {HdrCode::BD, DWG_R2007_ON},                                           // 77
    {HdrCode::BS, DWG_R2007_ON},                                           // 77
    {HdrCode::CMC, DWG_R2007_ON},                                          // 77
    {HdrCode::B, DWG_R2000_ON, &HdrVar::dimtol},                           // 78
    {HdrCode::B, DWG_R2000_ON, &HdrVar::dimlim},                           // 78
    {HdrCode::B, DWG_R2000_ON, &HdrVar::dimtih},                           // 78
    {HdrCode::B, DWG_R2000_ON, &HdrVar::dimtoh},                           // 78
    {HdrCode::B, DWG_R2000_ON, &HdrVar::dimse1},                           // 78
    {HdrCode::B, DWG_R2000_ON, &HdrVar::dimse2},                           // 78
    {HdrCode::BS, DWG_R2000_ON, &HdrVar::dimtad},                          // 79
    {HdrCode::BS, DWG_R2000_ON, &HdrVar::dimzin},                          // 79
    {HdrCode::BS, DWG_R2000_ON, &HdrVar::dimazin},                         // 79
    {HdrCode::BS, DWG_R2007_ON},                                           // 80
    {HdrCode::BD, DWG_EVERY_VERSION, &HdrVar::dimtxt},                     // 81
    {HdrCode::BD, DWG_EVERY_VERSION, &HdrVar::dimcen},                     // 81
    {HdrCode::BD, DWG_EVERY_VERSION, &HdrVar::dimtsz},                     // 81
    {HdrCode::BD, DWG_EVERY_VERSION, &HdrVar::dimaltf},                    // 81
    {HdrCode::BD, DWG_EVERY_VERSION, &HdrVar::dimlfac},                    // 81
    {HdrCode::BD, DWG_EVERY_VERSION, &HdrVar::dimtvp},                     // 81
    {HdrCode::BD, DWG_EVERY_VERSION, &HdrVar::dimtfac},                    // 81
    {HdrCode::BD, DWG_EVERY_VERSION, &HdrVar::dimgap},                     // 81
    {HdrCode::BD, DWG_R2000_ON, &HdrVar::dimaltrnd},                       // 82
    {HdrCode::B, DWG_R2000_ON, &HdrVar::dimalt},                           // 83
    {HdrCode::BS, DWG_R2000_ON, &HdrVar::dimaltd},                         // 84
    {HdrCode::B, DWG_R2000_ON, &HdrVar::dimtofl},                          // 85
    {HdrCode::B, DWG_R2000_ON, &HdrVar::dimsah},                           // 85
    {HdrCode::B, DWG_R2000_ON, &HdrVar::dimtix},                           // 85
    {HdrCode::B, DWG_R2000_ON, &HdrVar::dimsoxd},                          // 85
    {HdrCode::CMC, DWG_R2000_ON, &HdrVar::dimclrd},                        // 86
    {HdrCode::CMC, DWG_R2000_ON, &HdrVar::dimclre},                        // 86
    {HdrCode::CMC, DWG_R2000_ON, &HdrVar::dimclrt},                        // 86
    {HdrCode::BS, DWG_R2000_ON, &HdrVar::dimadec},                         // 87
    {HdrCode::BS, DWG_R2000_ON, &HdrVar::dimdec},                          // 87
    {HdrCode::BS, DWG_R2000_ON, &HdrVar::dimtdec},                         // 87
    {HdrCode::BS, DWG_R2000_ON, &HdrVar::dimaltu},                         // 87
    {HdrCode::BS, DWG_R2000_ON, &HdrVar::dimalttd},                        // 87
    {HdrCode::BS, DWG_R2000_ON, &HdrVar::dimaunit},                        // 87
    {HdrCode::BS, DWG_R2000_ON, &HdrVar::dimfrac},                         // 87
    {HdrCode::BS, DWG_R2000_ON, &HdrVar::dimlunit},                        // 87
};

// Continues right after the row 88 step, which is why the sequence is cut here. In AC1012 and
// AC1014 nothing from row 89 to 99 applies, so the row after dimgap (81) is dimpost (100). Members
// such as dimjust appear in both tables with different codes, RC in row 70 and BS in row 89. Their
// version ranges do not overlap, so one file sets such a member once. Keep that true when changing
// a range.
constexpr HdrRow ROWS_89_TO_110[] = {
    {HdrCode::BS, DWG_R2000_ON, &HdrVar::dimtmove},                             // 89
    {HdrCode::BS, DWG_R2000_ON, &HdrVar::dimjust},                              // 89
    {HdrCode::B, DWG_R2000_ON, &HdrVar::dimsd1},                                // 90
    {HdrCode::B, DWG_R2000_ON, &HdrVar::dimsd2},                                // 90
    {HdrCode::BS, DWG_R2000_ON, &HdrVar::dimtolj},                              // 91
    {HdrCode::BS, DWG_R2000_ON, &HdrVar::dimtzin},                              // 91
    {HdrCode::BS, DWG_R2000_ON, &HdrVar::dimaltz},                              // 91
    {HdrCode::BS, DWG_R2000_ON, &HdrVar::dimalttz},                             // 91
    {HdrCode::B, DWG_R2000_ON, &HdrVar::dimupt},                                // 92
    {HdrCode::BS, DWG_R2000_ON, &HdrVar::dimatfit},                             // 93
    {HdrCode::B, DWG_R2007_ON},                                                 // 94
    {HdrCode::B, DWG_R2010_ON},                                                 // 95
    {HdrCode::BD, DWG_R2010_ON},                                                // 95
    {HdrCode::T, DWG_R2010_ON},                                                 // 95
    {HdrCode::BD, DWG_R2010_ON},                                                // 95
    {HdrCode::T, DWG_R2010_ON},                                                 // 95
    {HdrCode::H, DWG_R2000_ON, &HdrVar::dim_text_style_handle},                 // 96
    {HdrCode::H, DWG_R2000_ON},                                                 // 97
    {HdrCode::H, DWG_R2000_ON},                                                 // 97
    {HdrCode::H, DWG_R2000_ON},                                                 // 97
    {HdrCode::H, DWG_R2000_ON},                                                 // 97
    {HdrCode::H, DWG_R2007_ON, &HdrVar::dim_linetype_handle},                   // 98
    {HdrCode::H, DWG_R2007_ON, &HdrVar::dim_ext1_linetype_handle},              // 98
    {HdrCode::H, DWG_R2007_ON, &HdrVar::dim_ext2_linetype_handle},              // 98
    {HdrCode::BS, DWG_R2000_ON, &HdrVar::dimlwd},                               // 99
    {HdrCode::BS, DWG_R2000_ON, &HdrVar::dimlwe},                               // 99
    {HdrCode::T, DWG_R13_R14, &HdrVar::dimpost},                                // 100
    {HdrCode::T, DWG_R13_R14, &HdrVar::dimapost},                               // 100
    {HdrCode::T, DWG_R13_R14, &HdrVar::dimblk},                                 // 100
    {HdrCode::T, DWG_R13_R14, &HdrVar::dimblk1},                                // 100
    {HdrCode::T, DWG_R13_R14, &HdrVar::dimblk2},                                // 100
    {HdrCode::CMC, DWG_R13_R14, &HdrVar::dimclrd},                              // 101
    {HdrCode::CMC, DWG_R13_R14, &HdrVar::dimclre},                              // 101
    {HdrCode::CMC, DWG_R13_R14, &HdrVar::dimclrt},                              // 101
    {HdrCode::H, DWG_EVERY_VERSION, &HdrVar::block_control_handle},             // 102
    {HdrCode::H, DWG_EVERY_VERSION, &HdrVar::layer_control_handle},             // 102
    {HdrCode::H, DWG_EVERY_VERSION, &HdrVar::style_control_handle},             // 102
    {HdrCode::H, DWG_EVERY_VERSION, &HdrVar::linetype_control_handle},          // 102
    {HdrCode::H, DWG_EVERY_VERSION, &HdrVar::view_control_handle},              // 102
    {HdrCode::H, DWG_EVERY_VERSION, &HdrVar::ucs_control_handle},               // 102
    {HdrCode::H, DWG_EVERY_VERSION, &HdrVar::vport_control_handle},             // 102
    {HdrCode::H, DWG_EVERY_VERSION, &HdrVar::appid_control_handle},             // 102
    {HdrCode::H, DWG_EVERY_VERSION, &HdrVar::dimstyle_control_handle},          // 102
    {HdrCode::H, DWG_UNTIL_R2000, &HdrVar::vx_control_handle},                  // 103
    {HdrCode::H, DWG_EVERY_VERSION, &HdrVar::group_dictionary_handle},          // 104
    {HdrCode::H, DWG_EVERY_VERSION, &HdrVar::mline_style_dictionary_handle},    // 104
    {HdrCode::H, DWG_EVERY_VERSION, &HdrVar::named_objects_dictionary_handle},  // 104
    {HdrCode::BS, DWG_R2000_ON},                                                // 105
    {HdrCode::BS, DWG_R2000_ON},                                                // 105
    {HdrCode::T, DWG_R2000_ON, &HdrVar::hyperlinkbase},                         // 106
    {HdrCode::T, DWG_R2000_ON, &HdrVar::stylesheet},                            // 106
    {HdrCode::H, DWG_R2000_ON, &HdrVar::layout_dictionary_handle},              // 107
    {HdrCode::H, DWG_R2000_ON, &HdrVar::plot_settings_dictionary_handle},       // 107
    {HdrCode::H, DWG_R2000_ON, &HdrVar::plot_style_name_dictionary_handle},     // 107
    {HdrCode::H, DWG_R2004_ON, &HdrVar::material_dictionary_handle},            // 108
    {HdrCode::H, DWG_R2004_ON, &HdrVar::color_dictionary_handle},               // 108
    {HdrCode::H, DWG_R2007_ON, &HdrVar::visual_style_dictionary_handle},        // 109
    {HdrCode::H, DWG_R2013_ON},                                                 // 110
};

// Starts after rows 111 to 113, whose flag word and conditional handle a plain row cannot express.
// Much of it depends on the version: an AC1012 file takes just the five handles of rows 119 and
// 120, and AC1014 adds the four BS of row 133. Rows without a member still have to stay, because
// they move the reader past values that are in the file.
constexpr HdrRow ROWS_FROM_114[] = {
    {HdrCode::T, DWG_R2000_ON, &HdrVar::fingerprintguid},                  // 114
    {HdrCode::T, DWG_R2000_ON, &HdrVar::versionguid},                      // 114
    {HdrCode::RC, DWG_R2004_ON, &HdrVar::sortents},                        // 115
    {HdrCode::RC, DWG_R2004_ON, &HdrVar::indexctl},                        // 115
    {HdrCode::RC, DWG_R2004_ON, &HdrVar::hidetext},                        // 115
    {HdrCode::RC, DWG_R2004_ON, &HdrVar::xclipframe},                      // 115
    {HdrCode::RC, DWG_R2004_ON, &HdrVar::dimassoc},                        // 115
    {HdrCode::RC, DWG_R2004_ON, &HdrVar::halogap},                         // 115
    {HdrCode::BS, DWG_R2004_ON, &HdrVar::obscolor},                        // 116
    {HdrCode::BS, DWG_R2004_ON, &HdrVar::intersectioncolor},               // 116
    {HdrCode::RC, DWG_R2004_ON, &HdrVar::obsltype},                        // 117
    {HdrCode::RC, DWG_R2004_ON, &HdrVar::intersectiondisplay},             // 117
    {HdrCode::T, DWG_R2004_ON, &HdrVar::projectname},                      // 118
    {HdrCode::H, DWG_EVERY_VERSION, &HdrVar::paper_space_block_handle},    // 119
    {HdrCode::H, DWG_EVERY_VERSION, &HdrVar::model_space_block_handle},    // 119
    {HdrCode::H, DWG_EVERY_VERSION, &HdrVar::bylayer_linetype_handle},     // 120
    {HdrCode::H, DWG_EVERY_VERSION, &HdrVar::byblock_linetype_handle},     // 120
    {HdrCode::H, DWG_EVERY_VERSION, &HdrVar::continuous_linetype_handle},  // 120
    {HdrCode::B, DWG_R2007_ON, &HdrVar::cameradisplay},                    // 121
    {HdrCode::BL, DWG_R2007_ON},                                           // 122
    {HdrCode::BL, DWG_R2007_ON},                                           // 122
    {HdrCode::BD, DWG_R2007_ON},                                           // 122
    {HdrCode::BD, DWG_R2007_ON, &HdrVar::stepspersec},                     // 123
    {HdrCode::BD, DWG_R2007_ON, &HdrVar::stepsize},                        // 123
    {HdrCode::BD, DWG_R2007_ON},                                           // 124
    {HdrCode::BD, DWG_R2007_ON, &HdrVar::lenslength},                      // 125
    {HdrCode::BD, DWG_R2007_ON, &HdrVar::cameraheight},                    // 125
    {HdrCode::RC, DWG_R2007_ON},                                           // 126
    {HdrCode::RC, DWG_R2007_ON},                                           // 126
    {HdrCode::BD, DWG_R2007_ON},                                           // 126
    {HdrCode::BD, DWG_R2007_ON},                                           // 126
    {HdrCode::BD, DWG_R2007_ON, &HdrVar::loftang1},                        // 127
    {HdrCode::BD, DWG_R2007_ON, &HdrVar::loftang2},                        // 127
    {HdrCode::BD, DWG_R2007_ON, &HdrVar::loftmag1},                        // 127
    {HdrCode::BD, DWG_R2007_ON, &HdrVar::loftmag2},                        // 127
    {HdrCode::BS, DWG_R2007_ON, &HdrVar::loftparam},                       // 128
    {HdrCode::RC, DWG_R2007_ON, &HdrVar::loftnormals},                     // 128
    {HdrCode::BD, DWG_R2007_ON, &HdrVar::latitude},                        // 129
    {HdrCode::BD, DWG_R2007_ON, &HdrVar::longitude},                       // 129
    {HdrCode::BD, DWG_R2007_ON, &HdrVar::northdirection},                  // 129
    {HdrCode::BL, DWG_R2007_ON, &HdrVar::timezone},                        // 130
    {HdrCode::RC, DWG_R2007_ON},                                           // 131
    {HdrCode::RC, DWG_R2007_ON},                                           // 131
    {HdrCode::RC, DWG_R2007_ON},                                           // 131
    {HdrCode::RC, DWG_R2007_ON},                                           // 131
    {HdrCode::B, DWG_R2007_ON},                                            // 131
    {HdrCode::CMC, DWG_R2007_ON},                                          // 131
    {HdrCode::H, DWG_R2007_ON},                                            // 131
    {HdrCode::H, DWG_R2007_ON},                                            // 131
    {HdrCode::H, DWG_R2007_ON},                                            // 131
    {HdrCode::RC, DWG_R2007_ON},                                           // 131
    {HdrCode::BD, DWG_R2007_ON, &HdrVar::shadowplanelocation},             // 132
    {HdrCode::BS, DWG_R14_ON},                                             // 133
    {HdrCode::BS, DWG_R14_ON},                                             // 133
    {HdrCode::BS, DWG_R14_ON},                                             // 133
    {HdrCode::BS, DWG_R14_ON},                                             // 133
    {HdrCode::BL, DWG_R2004_ON},                                           // 134
    {HdrCode::BL, DWG_R2004_ON},                                           // 134
    {HdrCode::B, DWG_R2004_ON},                                            // 134
};

// Checked while compiling, so a row that breaks the rules of `dwg_fields_valid` stops the build
// instead of misreading files at run time. A further table has to be added to this condition to
// get the same check.
static_assert(dwg_fields_valid(ROWS_TO_87) && dwg_fields_valid(ROWS_89_TO_110) &&
              dwg_fields_valid(ROWS_FROM_114));

// Row 111: the bit flags of one BL.
void apply_flag_word(HdrDwg& vars, std::uint32_t flags) {
    // The file keeps a line-weight index; the header holds the weight as DXF writes it.
    vars.celweight = group_370_from_line_weight(line_weight_from_dwg_index(flags & 0x1F));
    // Bits 5 and 6, giving 0 to 3. As a worked word for this and the lines below, take 0x2ADD: its
    // low five bits give line-weight index 29, and 0x2ADD >> 5 ends in binary 10, so endcaps is 2.
    vars.endcaps = static_cast<std::int16_t>((flags >> 5) & 0x3);
    // Bits 7 and 8, again 0 to 3. In 0x2ADD bit 7 is set and bit 8 is clear, so joinstyle is 1.
    // The mask keeps bit 9 and the flags above it out of the value.
    vars.joinstyle = static_cast<std::int16_t>((flags >> 7) & 0x3);
    // Stored inverted: a set bit means off. 0x2ADD has bit 9 set, so lwdisplay becomes false,
    // while a flag word of 0 turns it on.
    vars.lwdisplay = (flags & (1u << 9)) == 0;
    // Inverted in the same way. Bit 10 is clear in 0x2ADD, so xedit becomes true.
    vars.xedit = (flags & (1u << 10)) == 0;
    // From here on a set bit means on, unlike the two flags before. Bit 11 is set in 0x2ADD, so
    // extnames is true.
    vars.extnames = (flags & (1u << 11)) != 0;
    // Bit 12 is passed over and goes to no member, so the positions jump from 11 to 13. Bit 13 is
    // set in 0x2ADD, which makes pstylemode true.
    vars.pstylemode = (flags & (1u << 13)) != 0;
    // The highest bit used; anything from bit 15 up is ignored. Bit 14 is clear in 0x2ADD, so
    // olestartup is false.
    vars.olestartup = (flags & (1u << 14)) != 0;
}

}  // namespace

// Takes one raw char from the main stream and moves its cursor on. The char is then consumed:
// `dwg_read_header_variables` called afterwards on the same set starts behind it.
std::uint8_t dwg_header_read_raw_char(DwgStreamSet& streams) {
    return dwg_read_raw_char(streams.main);
}

// Builds a set in which only the main reader is placed, at the start of `data`. The text and
// handle readers stay as constructed, which suits versions before AC1021, where everything is read
// from one sequence. For later versions `dwg_header_stream_set_split` has to follow before strings
// or handles are read.
DwgStreamSet dwg_header_stream_set_new(std::span<const std::uint8_t> data, DwgVersion version,
                                       platform::TextEncoding encoding) {
    DwgStreamSet streams;
    // The encoding is given to the main reader only. The split later copies that reader, so the
    // text and handle readers get the same bytes, version and encoding without being told again.
    streams.main = dwg_bit_reader_new(dwg_share_bytes(data), version, encoding);
    // The version is kept in the set as well as in the reader, because functions handed only the
    // set, such as `dwg_read_fields`, have no version argument of their own.
    streams.header.version = version;
    return streams;
}

// Derives the text and handle readers from the main one by copying it and placing each copy. The
// main reader keeps its position, so the variables can be read from where it stands.
// `main_data_bit_size` is used as a bit position in the reader's own numbering, not as a distance
// from the current cursor. With 4000, the main data ends with bit 3999 and the handles start at
// bit 4000.
void dwg_header_stream_set_split(DwgStreamSet& streams, std::int64_t main_data_bit_size) {
    // A copy, so that the search for the strings moves this reader and leaves the main cursor
    // alone.
    DwgBitReader text = streams.main;
    // Replaces whatever the copy took over from the main reader with a value that is no bit
    // position, so the search below starts without an earlier string position.
    text.text_bit_cursor = -1;
    // The last bit of the main data, at size - 1, is the flag telling whether a string stream is
    // present, and the strings are located from there. Passing the size itself would test the
    // first bit of the handles instead. The start found is also noted in the set's header.
    streams.header.string_stream_start_bit = dwg_locate_text_stream(text, main_data_bit_size - 1);
    // Handed over only after the search, since the search is given this copy to work on; moving it
    // earlier would leave the set without its result.
    streams.text = std::move(text);
    // Copied from the main reader again, not from the text reader, which has been moved into the
    // set by now and was placed for strings.
    DwgBitReader handles = streams.main;
    // The handles follow the main data directly, so the size in bits is also the position of their
    // first bit.
    dwg_seek_bit(handles, main_data_bit_size);
    streams.handles = std::move(handles);
    // Recorded so that code holding only the set can tell where the main data stops.
    streams.header.main_data_end_bit = main_data_bit_size;
}

// Reads the whole variable sequence, alternating between tables and single steps: rows 1 to 87,
// step 88, rows 89 to 110, steps 111 to 113, then rows 114 to 134. The streams must be placed at
// the first variable, and for AC1021 and later already split. Members that the version does not
// store are not touched, so the caller fills `variables` with defaults beforehand.
void dwg_read_header_variables(DwgStreamSet& streams, DwgVersion version, DwgHeaderVariables& variables) {
    const DwgVersion v = version;
    // Set again from the argument, so that the tables and the version tests below go by the same
    // version even if the set was made with another one. This has to come before the first
    // `dwg_read_fields`.
    streams.header.version = v;
    // A reference, not a copy: the single steps below and the table reads must advance one shared
    // cursor. With a copy, row 89 would read the bits of row 88 again.
    DwgBitReader& m = streams.main;
    dwg_read_fields(streams, ROWS_TO_87, variables);
    // Earlier versions have no value here, so reading one would shift everything after it; dimdsep
    // then keeps what the caller put in. The mask bounds the result to 0 to 255: 0x012E becomes
    // 0x2E, which is 46, the full stop.
    if (v >= DwgVersion::AC1015) {
        // 88: a BS of which the low byte, a character code, is kept.
        variables.dimdsep = static_cast<std::int16_t>(dwg_read_bit_short(m) & 0xFF);
    }
    dwg_read_fields(streams, ROWS_89_TO_110, variables);
    // The three values stand between rows 110 and 114 and exist from AC1015 on. In older files the
    // next table follows at once, and celweight, insunits and the others set here keep the
    // caller's values.
    if (v >= DwgVersion::AC1015) {
        // One BL carries eight settings. It is read whole and taken apart by `apply_flag_word`,
        // because a table row stores a value in at most one member.
        apply_flag_word(variables, dwg_read_bit_long(m));                        // 111
        variables.insunits = static_cast<std::int16_t>(dwg_read_bit_short(m));   // 112
        // Has to be stored before the next line, which decides by it whether another value
        // follows.
        variables.cepsntype = static_cast<std::int16_t>(dwg_read_bit_short(m));  // 113
        // The handle is in the file only when the type is 3, so this read is conditional. Its
        // value is dropped, but it must still be consumed: otherwise the next handle, or before
        // AC1021 the next string, would start at the wrong bit. For types other than 3 an extra
        // read would do the same harm in the other direction.
        if (variables.cepsntype == 3) (void)read_handle_reference(streams);      // the plot style
    }
    dwg_read_fields(streams, ROWS_FROM_114, variables);
}

// Checks the frame first and decodes afterwards. The section starts with a 16-byte sentinel and a
// 4-byte size, followed in some versions by 4 more bytes, and then the data. Each failed check
// returns its own error and no variables. `section` must include the sentinel, as all offsets here
// count from it.
Result<DwgHeaderVariables> dwg_read_header_section(std::span<const std::uint8_t> section, DwgVersion version,
                                                   int maintenance_version, platform::TextEncoding encoding) {
    // At least 36 bytes are required. This covers the 16 sentinel bytes and the size word read
    // below, and it keeps `section.size() - start` from wrapping round, since `start` is at most
    // 24.
    if (section.size() <= 35) return ReadError::parse("Header section too short");
    // Compared before the size is looked at, because without the sentinel the bytes at 16 to 19
    // cannot be taken for a size.
    if (std::memcmp(section.data(), DWG_HEADER_START_SENTINEL, 16) != 0) {
        return ReadError::invalid_sentinel("Header section start sentinel mismatch");
    }
    // Put together byte by byte as little-endian, so the result does not depend on the byte order
    // or alignment of the machine. The bytes 10 02 00 00 give 0x210, or 528. The shifts are done
    // unsigned, because moving a byte of 0x80 or more into the top of a signed int is not well
    // defined in every language version; the cast then makes such a size negative.
    const std::int32_t size = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(section[16]) | (static_cast<std::uint32_t>(section[17]) << 8) |
        (static_cast<std::uint32_t>(section[18]) << 16) | (static_cast<std::uint32_t>(section[19]) << 24));
    // These files have four more bytes between the size and the data. AC1032 has them whatever its
    // maintenance version, AC1024 and AC1027 only from maintenance version 4. AC1027 with 3
    // therefore starts its data at 20, and with 8 at 24. Getting this wrong moves the bit stream
    // by 32 bits and spoils every value.
    const bool gap =
        version == DwgVersion::AC1032 ||
        ((version == DwgVersion::AC1024 || version == DwgVersion::AC1027) && maintenance_version >= 4);
    const std::size_t start = gap ? 24 : 20;
    // The sign is tested first, since a negative size turned into an unsigned one would be huge.
    // The rest is compared as a subtraction on the side of the section length, which avoids the
    // overflow that adding `start` to `size` could bring. In a section of 100 bytes with `start`
    // 20, a size of 80 passes and 81 fails.
    if (size < 0 || static_cast<std::uint64_t>(size) > section.size() - start) {
        return ReadError::parse("Header section too short");
    }
    // Tested after the frame, so a damaged section is reported as damaged even when the version is
    // unknown too. It must come before decoding, where the version decides which rows are read.
    if (version == DwgVersion::Unknown) return ReadError::unsupported_version("Unknown");
    // Limits the readers to the declared bytes, so whatever follows them in the section is not
    // taken for variables. A size of 0 passes the check above and gives an empty span here.
    const std::span<const std::uint8_t> data = section.subspan(start, static_cast<std::size_t>(size));

    DwgHeaderVariables variables;
    // Assigns the base part only, through a reference to it; the handles that `DwgHeaderVariables`
    // adds keep their initial values. It has to happen before reading, so that variables missing
    // from this version end up with their defaults and those read are not overwritten.
    static_cast<HeaderVariables&>(variables) = default_header_variables();
    DwgStreamSet streams = dwg_header_stream_set_new(data, version, encoding);
    // Older versions have no leading size and keep strings and handles among the other values, so
    // they go straight to the variables.
    if (version >= DwgVersion::AC1021) {
        // The first value in the data is the length of the main part in bits. Reading it also
        // moves the main cursor past it, so this must happen once and before the split, and
        // requiredversions or the first BD is read from the right place.
        const std::int64_t bit_size = dwg_read_raw_long(streams.main);
        // Called while the main reader stands just behind the size. The split copies that reader
        // and places the copies itself, leaving the main one ready for the first row.
        dwg_header_stream_set_split(streams, bit_size);
    }
    // By now the defaults are in place and the streams are placed for the version, which are the
    // two things this call relies on.
    dwg_read_header_variables(streams, version, variables);
    return variables;
}

}  // namespace cad
