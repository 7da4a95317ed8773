#include "core/dwg/header_reader.h"

#include <cstring>

#include "core/dwg/object_reader/dwg_fields.h"

namespace cad {

namespace {

using DH = DwgHeaderVariables;
using HV = HeaderVariables;
using V = DwgVersion;
using C = DwgCode;
using Row = DwgField<DH>;

// The variable sequence, numbered by its rows. Rows without a member are read and dropped. Rows
// 67 to 75 and 100 to 101 (AC1012, AC1014) stand where rows 78 to 80 and 82 to 99 stand from
// AC1015 on. Rows 88 and 111 to 113 are steps of `dwg_read_header_variables`.
constexpr Row ROWS_TO_87[] = {
    {C::BLL, DWG_R2013_ON, &HV::requiredversions},               // 1
    {C::BD, DWG_EVERY_VERSION},                                  // 2
    {C::BD, DWG_EVERY_VERSION},                                  // 2
    {C::BD, DWG_EVERY_VERSION},                                  // 2
    {C::BD, DWG_EVERY_VERSION},                                  // 2
    {C::T, DWG_EVERY_VERSION},                                   // 2
    {C::T, DWG_EVERY_VERSION},                                   // 2
    {C::T, DWG_EVERY_VERSION},                                   // 2
    {C::T, DWG_EVERY_VERSION},                                   // 2
    {C::BL, DWG_EVERY_VERSION},                                  // 2
    {C::BL, DWG_EVERY_VERSION},                                  // 2
    {C::BS, DWG_R13_R14},                                        // 3
    {C::H, DWG_UNTIL_R2000, &DH::leading_handle},                // 4
    {C::B, DWG_EVERY_VERSION, &HV::dimaso},                      // 5
    {C::B, DWG_EVERY_VERSION, &HV::dimsho},                      // 6
    {C::B, DWG_R13_R14},                                         // 7
    {C::B, DWG_EVERY_VERSION, &HV::plinegen},                    // 8
    {C::B, DWG_EVERY_VERSION, &HV::orthomode},                   // 8
    {C::B, DWG_EVERY_VERSION, &HV::regenmode},                   // 8
    {C::B, DWG_EVERY_VERSION, &HV::fillmode},                    // 8
    {C::B, DWG_EVERY_VERSION, &HV::qtextmode},                   // 8
    {C::B, DWG_EVERY_VERSION, &HV::psltscale},                   // 8
    {C::B, DWG_EVERY_VERSION, &HV::limcheck},                    // 8
    {C::B, DWG_R13_R14, &HV::blipmode},                          // 9
    {C::B, DWG_R2004_ON},                                        // 10
    {C::B, DWG_EVERY_VERSION, &HV::usrtimer},                    // 11
    {C::B, DWG_EVERY_VERSION},                                   // 12
    {C::B, DWG_EVERY_VERSION, &HV::angdir},                      // 13
    {C::B, DWG_EVERY_VERSION, &HV::splframe},                    // 14
    {C::B, DWG_R13_R14, &HV::attreq},                            // 15
    {C::B, DWG_R13_R14, &HV::attdia},                            // 15
    {C::B, DWG_EVERY_VERSION, &HV::mirrtext},                    // 16
    {C::B, DWG_EVERY_VERSION, &HV::worldview},                   // 16
    {C::B, DWG_R13_R14},                                         // 17
    {C::B, DWG_EVERY_VERSION, &HV::tilemode},                    // 18
    {C::B, DWG_EVERY_VERSION, &HV::plimcheck},                   // 18
    {C::B, DWG_EVERY_VERSION, &HV::visretain},                   // 18
    {C::B, DWG_R13_R14, &HV::delobj},                            // 19
    {C::B, DWG_EVERY_VERSION, &HV::dispsilh},                    // 20
    {C::B, DWG_EVERY_VERSION},                                   // 21
    {C::BS, DWG_EVERY_VERSION, &HV::proxygraphics},              // 22
    {C::BS, DWG_R13_R14, &HV::dragmode},                         // 23
    {C::BS, DWG_EVERY_VERSION, &HV::treedepth},                  // 24
    {C::BS, DWG_EVERY_VERSION, &HV::lunits},                     // 24
    {C::BS, DWG_EVERY_VERSION, &HV::luprec},                     // 24
    {C::BS, DWG_EVERY_VERSION, &HV::aunits},                     // 24
    {C::BS, DWG_EVERY_VERSION, &HV::auprec},                     // 24
    {C::BS, DWG_R13_R14, &HV::osmode},                           // 25
    {C::BS, DWG_EVERY_VERSION, &HV::attmode},                    // 26
    {C::BS, DWG_R13_R14, &HV::coords},                           // 27
    {C::BS, DWG_EVERY_VERSION, &HV::pdmode},                     // 28
    {C::BS, DWG_R13_R14, &HV::pickstyle},                        // 29
    {C::BL, DWG_R2004_ON},                                       // 30
    {C::BL, DWG_R2004_ON},                                       // 30
    {C::BL, DWG_R2004_ON},                                       // 30
    {C::BS, DWG_EVERY_VERSION, &HV::useri1},                     // 31
    {C::BS, DWG_EVERY_VERSION, &HV::useri2},                     // 31
    {C::BS, DWG_EVERY_VERSION, &HV::useri3},                     // 31
    {C::BS, DWG_EVERY_VERSION, &HV::useri4},                     // 31
    {C::BS, DWG_EVERY_VERSION, &HV::useri5},                     // 31
    {C::BS, DWG_EVERY_VERSION, &HV::splinesegs},                 // 31
    {C::BS, DWG_EVERY_VERSION, &HV::surfu},                      // 32
    {C::BS, DWG_EVERY_VERSION, &HV::surfv},                      // 32
    {C::BS, DWG_EVERY_VERSION, &HV::surftype},                   // 32
    {C::BS, DWG_EVERY_VERSION, &HV::surftab1},                   // 32
    {C::BS, DWG_EVERY_VERSION, &HV::surftab2},                   // 32
    {C::BS, DWG_EVERY_VERSION, &HV::splinetype},                 // 33
    {C::BS, DWG_EVERY_VERSION, &HV::shadedge},                   // 33
    {C::BS, DWG_EVERY_VERSION, &HV::shadedif},                   // 33
    {C::BS, DWG_EVERY_VERSION},                                  // 34
    {C::BS, DWG_EVERY_VERSION, &HV::maxactvp},                   // 35
    {C::BS, DWG_EVERY_VERSION, &HV::isolines},                   // 35
    {C::BS, DWG_EVERY_VERSION, &HV::cmljust},                    // 35
    {C::BS, DWG_EVERY_VERSION, &HV::textqlty},                   // 35
    {C::BD, DWG_EVERY_VERSION, &HV::ltscale},                    // 36
    {C::BD, DWG_EVERY_VERSION, &HV::textsize},                   // 36
    {C::BD, DWG_EVERY_VERSION, &HV::tracewid},                   // 36
    {C::BD, DWG_EVERY_VERSION, &HV::sketchinc},                  // 36
    {C::BD, DWG_EVERY_VERSION, &HV::filletrad},                  // 36
    {C::BD, DWG_EVERY_VERSION, &HV::thickness},                  // 36
    {C::BD, DWG_EVERY_VERSION, &HV::angbase},                    // 36
    {C::BD, DWG_EVERY_VERSION, &HV::pdsize},                     // 36
    {C::BD, DWG_EVERY_VERSION, &HV::plinewid},                   // 36
    {C::BD, DWG_EVERY_VERSION, &HV::userr1},                     // 37
    {C::BD, DWG_EVERY_VERSION, &HV::userr2},                     // 37
    {C::BD, DWG_EVERY_VERSION, &HV::userr3},                     // 37
    {C::BD, DWG_EVERY_VERSION, &HV::userr4},                     // 37
    {C::BD, DWG_EVERY_VERSION, &HV::userr5},                     // 37
    {C::BD, DWG_EVERY_VERSION, &HV::chamfera},                   // 38
    {C::BD, DWG_EVERY_VERSION, &HV::chamferb},                   // 38
    {C::BD, DWG_EVERY_VERSION, &HV::chamferc},                   // 38
    {C::BD, DWG_EVERY_VERSION, &HV::chamferd},                   // 38
    {C::BD, DWG_EVERY_VERSION, &HV::facetres},                   // 39
    {C::BD, DWG_EVERY_VERSION, &HV::cmlscale},                   // 39
    {C::BD, DWG_EVERY_VERSION, &HV::celtscale},                  // 39
    {C::T, DWG_EVERY_VERSION, &HV::menu},                        // 40
    {C::Date, DWG_EVERY_VERSION, &HV::tdcreate},                 // 41
    {C::Date, DWG_EVERY_VERSION, &HV::tdupdate},                 // 41
    {C::BL, DWG_R2004_ON},                                       // 42
    {C::BL, DWG_R2004_ON},                                       // 42
    {C::BL, DWG_R2004_ON},                                       // 42
    {C::Date, DWG_EVERY_VERSION, &HV::tdindwg},                  // 43
    {C::Date, DWG_EVERY_VERSION, &HV::tdusrtimer},               // 43
    {C::CMC, DWG_EVERY_VERSION, &HV::cecolor},                   // 44
    {C::HMain, DWG_EVERY_VERSION, &HV::handseed},                // 45
    {C::H, DWG_EVERY_VERSION, &HV::current_layer_handle},        // 46
    {C::H, DWG_EVERY_VERSION, &HV::current_text_style_handle},   // 46
    {C::H, DWG_EVERY_VERSION, &HV::current_linetype_handle},     // 46
    {C::H, DWG_R2007_ON, &DH::current_material_handle},          // 47
    {C::H, DWG_EVERY_VERSION, &HV::current_dim_style_handle},    // 48
    {C::H, DWG_EVERY_VERSION, &HV::current_mline_style_handle},  // 48
    {C::BD, DWG_R2000_ON, &HV::psvpscale},                       // 49
    {C::BD3, DWG_EVERY_VERSION, &HV::pinsbase},                  // 50
    {C::BD3, DWG_EVERY_VERSION, &HV::pextmin},                   // 50
    {C::BD3, DWG_EVERY_VERSION, &HV::pextmax},                   // 50
    {C::RD2, DWG_EVERY_VERSION, &HV::plimmin},                   // 51
    {C::RD2, DWG_EVERY_VERSION, &HV::plimmax},                   // 51
    {C::BD, DWG_EVERY_VERSION, &HV::pelevation},                 // 52
    {C::BD3, DWG_EVERY_VERSION, &HV::pucsorg},                   // 53
    {C::BD3, DWG_EVERY_VERSION, &HV::pucsxdir},                  // 53
    {C::BD3, DWG_EVERY_VERSION, &HV::pucsydir},                  // 53
    {C::H, DWG_EVERY_VERSION},                                   // 54
    {C::H, DWG_R2000_ON, &DH::paper_ucs_base_handle},            // 55
    {C::BS, DWG_R2000_ON, &HV::pucsorthoview},                   // 56
    {C::H, DWG_R2000_ON},                                        // 57
    {C::BD3, DWG_R2000_ON},                                      // 57
    {C::BD3, DWG_R2000_ON},                                      // 57
    {C::BD3, DWG_R2000_ON},                                      // 57
    {C::BD3, DWG_R2000_ON},                                      // 57
    {C::BD3, DWG_R2000_ON},                                      // 57
    {C::BD3, DWG_R2000_ON},                                      // 57
    {C::BD3, DWG_EVERY_VERSION, &HV::insbase},                   // 58
    {C::BD3, DWG_EVERY_VERSION, &HV::extmin},                    // 58
    {C::BD3, DWG_EVERY_VERSION, &HV::extmax},                    // 58
    {C::RD2, DWG_EVERY_VERSION, &HV::limmin},                    // 59
    {C::RD2, DWG_EVERY_VERSION, &HV::limmax},                    // 59
    {C::BD, DWG_EVERY_VERSION, &HV::elevation},                  // 60
    {C::BD3, DWG_EVERY_VERSION, &HV::ucsorg},                    // 61
    {C::BD3, DWG_EVERY_VERSION, &HV::ucsxdir},                   // 61
    {C::BD3, DWG_EVERY_VERSION, &HV::ucsydir},                   // 61
    {C::H, DWG_EVERY_VERSION},                                   // 62
    {C::H, DWG_R2000_ON, &DH::ucs_base_handle},                  // 63
    {C::BS, DWG_R2000_ON, &HV::ucsorthoview},                    // 64
    {C::H, DWG_R2000_ON},                                        // 65
    {C::BD3, DWG_R2000_ON},                                      // 65
    {C::BD3, DWG_R2000_ON},                                      // 65
    {C::BD3, DWG_R2000_ON},                                      // 65
    {C::BD3, DWG_R2000_ON},                                      // 65
    {C::BD3, DWG_R2000_ON},                                      // 65
    {C::BD3, DWG_R2000_ON},                                      // 65
    {C::T, DWG_R2000_ON, &HV::dimpost},                          // 66
    {C::T, DWG_R2000_ON, &HV::dimapost},                         // 66
    {C::B, DWG_R13_R14, &HV::dimtol},                            // 67
    {C::B, DWG_R13_R14, &HV::dimlim},                            // 67
    {C::B, DWG_R13_R14, &HV::dimtih},                            // 67
    {C::B, DWG_R13_R14, &HV::dimtoh},                            // 67
    {C::B, DWG_R13_R14, &HV::dimse1},                            // 67
    {C::B, DWG_R13_R14, &HV::dimse2},                            // 67
    {C::B, DWG_R13_R14, &HV::dimalt},                            // 67
    {C::B, DWG_R13_R14, &HV::dimtofl},                           // 67
    {C::B, DWG_R13_R14, &HV::dimsah},                            // 67
    {C::B, DWG_R13_R14, &HV::dimtix},                            // 67
    {C::B, DWG_R13_R14, &HV::dimsoxd},                           // 67
    {C::RC, DWG_R13_R14, &HV::dimaltd},                          // 68
    {C::RC, DWG_R13_R14, &HV::dimzin},                           // 68
    {C::B, DWG_R13_R14, &HV::dimsd1},                            // 69
    {C::B, DWG_R13_R14, &HV::dimsd2},                            // 69
    {C::RC, DWG_R13_R14, &HV::dimtolj},                          // 70
    {C::RC, DWG_R13_R14, &HV::dimjust},                          // 70
    {C::RC, DWG_R13_R14, &HV::dimatfit},                         // 70
    {C::B, DWG_R13_R14, &HV::dimupt},                            // 71
    {C::RC, DWG_R13_R14, &HV::dimtzin},                          // 72
    {C::RC, DWG_R13_R14, &HV::dimaltz},                          // 72
    {C::RC, DWG_R13_R14, &HV::dimalttz},                         // 72
    {C::RC, DWG_R13_R14, &HV::dimtad},                           // 72
    {C::BS, DWG_R13_R14},                                        // 73
    {C::BS, DWG_R13_R14, &HV::dimadec},                          // 74
    {C::BS, DWG_R13_R14, &HV::dimdec},                           // 74
    {C::BS, DWG_R13_R14, &HV::dimtdec},                          // 74
    {C::BS, DWG_R13_R14, &HV::dimaltu},                          // 74
    {C::BS, DWG_R13_R14, &HV::dimalttd},                         // 74
    {C::H, DWG_R13_R14, &HV::dim_text_style_handle},             // 75
    {C::BD, DWG_EVERY_VERSION, &HV::dimscale},                   // 76
    {C::BD, DWG_EVERY_VERSION, &HV::dimasz},                     // 76
    {C::BD, DWG_EVERY_VERSION, &HV::dimexo},                     // 76
    {C::BD, DWG_EVERY_VERSION, &HV::dimdli},                     // 76
    {C::BD, DWG_EVERY_VERSION, &HV::dimexe},                     // 76
    {C::BD, DWG_EVERY_VERSION, &HV::dimrnd},                     // 76
    {C::BD, DWG_EVERY_VERSION, &HV::dimdle},                     // 76
    {C::BD, DWG_EVERY_VERSION, &HV::dimtp},                      // 76
    {C::BD, DWG_EVERY_VERSION, &HV::dimtm},                      // 76
    {C::BD, DWG_R2007_ON},                                       // 77
    {C::BD, DWG_R2007_ON},                                       // 77
    {C::BS, DWG_R2007_ON},                                       // 77
    {C::CMC, DWG_R2007_ON},                                      // 77
    {C::B, DWG_R2000_ON, &HV::dimtol},                           // 78
    {C::B, DWG_R2000_ON, &HV::dimlim},                           // 78
    {C::B, DWG_R2000_ON, &HV::dimtih},                           // 78
    {C::B, DWG_R2000_ON, &HV::dimtoh},                           // 78
    {C::B, DWG_R2000_ON, &HV::dimse1},                           // 78
    {C::B, DWG_R2000_ON, &HV::dimse2},                           // 78
    {C::BS, DWG_R2000_ON, &HV::dimtad},                          // 79
    {C::BS, DWG_R2000_ON, &HV::dimzin},                          // 79
    {C::BS, DWG_R2000_ON, &HV::dimazin},                         // 79
    {C::BS, DWG_R2007_ON},                                       // 80
    {C::BD, DWG_EVERY_VERSION, &HV::dimtxt},                     // 81
    {C::BD, DWG_EVERY_VERSION, &HV::dimcen},                     // 81
    {C::BD, DWG_EVERY_VERSION, &HV::dimtsz},                     // 81
    {C::BD, DWG_EVERY_VERSION, &HV::dimaltf},                    // 81
    {C::BD, DWG_EVERY_VERSION, &HV::dimlfac},                    // 81
    {C::BD, DWG_EVERY_VERSION, &HV::dimtvp},                     // 81
    {C::BD, DWG_EVERY_VERSION, &HV::dimtfac},                    // 81
    {C::BD, DWG_EVERY_VERSION, &HV::dimgap},                     // 81
    {C::BD, DWG_R2000_ON, &HV::dimaltrnd},                       // 82
    {C::B, DWG_R2000_ON, &HV::dimalt},                           // 83
    {C::BS, DWG_R2000_ON, &HV::dimaltd},                         // 84
    {C::B, DWG_R2000_ON, &HV::dimtofl},                          // 85
    {C::B, DWG_R2000_ON, &HV::dimsah},                           // 85
    {C::B, DWG_R2000_ON, &HV::dimtix},                           // 85
    {C::B, DWG_R2000_ON, &HV::dimsoxd},                          // 85
    {C::CMC, DWG_R2000_ON, &HV::dimclrd},                        // 86
    {C::CMC, DWG_R2000_ON, &HV::dimclre},                        // 86
    {C::CMC, DWG_R2000_ON, &HV::dimclrt},                        // 86
    {C::BS, DWG_R2000_ON, &HV::dimadec},                         // 87
    {C::BS, DWG_R2000_ON, &HV::dimdec},                          // 87
    {C::BS, DWG_R2000_ON, &HV::dimtdec},                         // 87
    {C::BS, DWG_R2000_ON, &HV::dimaltu},                         // 87
    {C::BS, DWG_R2000_ON, &HV::dimalttd},                        // 87
    {C::BS, DWG_R2000_ON, &HV::dimaunit},                        // 87
    {C::BS, DWG_R2000_ON, &HV::dimfrac},                         // 87
    {C::BS, DWG_R2000_ON, &HV::dimlunit},                        // 87
};

constexpr Row ROWS_89_TO_110[] = {
    {C::BS, DWG_R2000_ON, &HV::dimtmove},                             // 89
    {C::BS, DWG_R2000_ON, &HV::dimjust},                              // 89
    {C::B, DWG_R2000_ON, &HV::dimsd1},                                // 90
    {C::B, DWG_R2000_ON, &HV::dimsd2},                                // 90
    {C::BS, DWG_R2000_ON, &HV::dimtolj},                              // 91
    {C::BS, DWG_R2000_ON, &HV::dimtzin},                              // 91
    {C::BS, DWG_R2000_ON, &HV::dimaltz},                              // 91
    {C::BS, DWG_R2000_ON, &HV::dimalttz},                             // 91
    {C::B, DWG_R2000_ON, &HV::dimupt},                                // 92
    {C::BS, DWG_R2000_ON, &HV::dimatfit},                             // 93
    {C::B, DWG_R2007_ON},                                             // 94
    {C::B, DWG_R2010_ON},                                             // 95
    {C::BD, DWG_R2010_ON},                                            // 95
    {C::T, DWG_R2010_ON},                                             // 95
    {C::BD, DWG_R2010_ON},                                            // 95
    {C::T, DWG_R2010_ON},                                             // 95
    {C::H, DWG_R2000_ON, &HV::dim_text_style_handle},                 // 96
    {C::H, DWG_R2000_ON},                                             // 97
    {C::H, DWG_R2000_ON},                                             // 97
    {C::H, DWG_R2000_ON},                                             // 97
    {C::H, DWG_R2000_ON},                                             // 97
    {C::H, DWG_R2007_ON, &HV::dim_linetype_handle},                   // 98
    {C::H, DWG_R2007_ON, &HV::dim_ext1_linetype_handle},              // 98
    {C::H, DWG_R2007_ON, &HV::dim_ext2_linetype_handle},              // 98
    {C::BS, DWG_R2000_ON, &HV::dimlwd},                               // 99
    {C::BS, DWG_R2000_ON, &HV::dimlwe},                               // 99
    {C::T, DWG_R13_R14, &HV::dimpost},                                // 100
    {C::T, DWG_R13_R14, &HV::dimapost},                               // 100
    {C::T, DWG_R13_R14, &HV::dimblk},                                 // 100
    {C::T, DWG_R13_R14, &HV::dimblk1},                                // 100
    {C::T, DWG_R13_R14, &HV::dimblk2},                                // 100
    {C::CMC, DWG_R13_R14, &HV::dimclrd},                              // 101
    {C::CMC, DWG_R13_R14, &HV::dimclre},                              // 101
    {C::CMC, DWG_R13_R14, &HV::dimclrt},                              // 101
    {C::H, DWG_EVERY_VERSION, &HV::block_control_handle},             // 102
    {C::H, DWG_EVERY_VERSION, &HV::layer_control_handle},             // 102
    {C::H, DWG_EVERY_VERSION, &HV::style_control_handle},             // 102
    {C::H, DWG_EVERY_VERSION, &HV::linetype_control_handle},          // 102
    {C::H, DWG_EVERY_VERSION, &HV::view_control_handle},              // 102
    {C::H, DWG_EVERY_VERSION, &HV::ucs_control_handle},               // 102
    {C::H, DWG_EVERY_VERSION, &HV::vport_control_handle},             // 102
    {C::H, DWG_EVERY_VERSION, &HV::appid_control_handle},             // 102
    {C::H, DWG_EVERY_VERSION, &HV::dimstyle_control_handle},          // 102
    {C::H, DWG_UNTIL_R2000, &HV::vx_control_handle},                  // 103
    {C::H, DWG_EVERY_VERSION, &HV::group_dictionary_handle},          // 104
    {C::H, DWG_EVERY_VERSION, &HV::mline_style_dictionary_handle},    // 104
    {C::H, DWG_EVERY_VERSION, &HV::named_objects_dictionary_handle},  // 104
    {C::BS, DWG_R2000_ON},                                            // 105
    {C::BS, DWG_R2000_ON},                                            // 105
    {C::T, DWG_R2000_ON, &HV::hyperlinkbase},                         // 106
    {C::T, DWG_R2000_ON, &HV::stylesheet},                            // 106
    {C::H, DWG_R2000_ON, &HV::layout_dictionary_handle},              // 107
    {C::H, DWG_R2000_ON, &HV::plot_settings_dictionary_handle},       // 107
    {C::H, DWG_R2000_ON, &HV::plot_style_name_dictionary_handle},     // 107
    {C::H, DWG_R2004_ON, &HV::material_dictionary_handle},            // 108
    {C::H, DWG_R2004_ON, &HV::color_dictionary_handle},               // 108
    {C::H, DWG_R2007_ON, &HV::visual_style_dictionary_handle},        // 109
    {C::H, DWG_R2013_ON},                                             // 110
};

constexpr Row ROWS_FROM_114[] = {
    {C::T, DWG_R2000_ON, &HV::fingerprintguid},                  // 114
    {C::T, DWG_R2000_ON, &HV::versionguid},                      // 114
    {C::RC, DWG_R2004_ON, &HV::sortents},                        // 115
    {C::RC, DWG_R2004_ON, &HV::indexctl},                        // 115
    {C::RC, DWG_R2004_ON, &HV::hidetext},                        // 115
    {C::RC, DWG_R2004_ON, &HV::xclipframe},                      // 115
    {C::RC, DWG_R2004_ON, &HV::dimassoc},                        // 115
    {C::RC, DWG_R2004_ON, &HV::halogap},                         // 115
    {C::BS, DWG_R2004_ON, &HV::obscolor},                        // 116
    {C::BS, DWG_R2004_ON, &HV::intersectioncolor},               // 116
    {C::RC, DWG_R2004_ON, &HV::obsltype},                        // 117
    {C::RC, DWG_R2004_ON, &HV::intersectiondisplay},             // 117
    {C::T, DWG_R2004_ON, &HV::projectname},                      // 118
    {C::H, DWG_EVERY_VERSION, &HV::paper_space_block_handle},    // 119
    {C::H, DWG_EVERY_VERSION, &HV::model_space_block_handle},    // 119
    {C::H, DWG_EVERY_VERSION, &HV::bylayer_linetype_handle},     // 120
    {C::H, DWG_EVERY_VERSION, &HV::byblock_linetype_handle},     // 120
    {C::H, DWG_EVERY_VERSION, &HV::continuous_linetype_handle},  // 120
    {C::B, DWG_R2007_ON, &HV::cameradisplay},                    // 121
    {C::BL, DWG_R2007_ON},                                       // 122
    {C::BL, DWG_R2007_ON},                                       // 122
    {C::BD, DWG_R2007_ON},                                       // 122
    {C::BD, DWG_R2007_ON, &HV::stepspersec},                     // 123
    {C::BD, DWG_R2007_ON, &HV::stepsize},                        // 123
    {C::BD, DWG_R2007_ON},                                       // 124
    {C::BD, DWG_R2007_ON, &HV::lenslength},                      // 125
    {C::BD, DWG_R2007_ON, &HV::cameraheight},                    // 125
    {C::RC, DWG_R2007_ON},                                       // 126
    {C::RC, DWG_R2007_ON},                                       // 126
    {C::BD, DWG_R2007_ON},                                       // 126
    {C::BD, DWG_R2007_ON},                                       // 126
    {C::BD, DWG_R2007_ON, &HV::loftang1},                        // 127
    {C::BD, DWG_R2007_ON, &HV::loftang2},                        // 127
    {C::BD, DWG_R2007_ON, &HV::loftmag1},                        // 127
    {C::BD, DWG_R2007_ON, &HV::loftmag2},                        // 127
    {C::BS, DWG_R2007_ON, &HV::loftparam},                       // 128
    {C::RC, DWG_R2007_ON, &HV::loftnormals},                     // 128
    {C::BD, DWG_R2007_ON, &HV::latitude},                        // 129
    {C::BD, DWG_R2007_ON, &HV::longitude},                       // 129
    {C::BD, DWG_R2007_ON, &HV::northdirection},                  // 129
    {C::BL, DWG_R2007_ON, &HV::timezone},                        // 130
    {C::RC, DWG_R2007_ON},                                       // 131
    {C::RC, DWG_R2007_ON},                                       // 131
    {C::RC, DWG_R2007_ON},                                       // 131
    {C::RC, DWG_R2007_ON},                                       // 131
    {C::B, DWG_R2007_ON},                                        // 131
    {C::CMC, DWG_R2007_ON},                                      // 131
    {C::H, DWG_R2007_ON},                                        // 131
    {C::H, DWG_R2007_ON},                                        // 131
    {C::H, DWG_R2007_ON},                                        // 131
    {C::RC, DWG_R2007_ON},                                       // 131
    {C::BD, DWG_R2007_ON, &HV::shadowplanelocation},             // 132
    {C::BS, DWG_R14_ON},                                         // 133
    {C::BS, DWG_R14_ON},                                         // 133
    {C::BS, DWG_R14_ON},                                         // 133
    {C::BS, DWG_R14_ON},                                         // 133
    {C::BL, DWG_R2004_ON},                                       // 134
    {C::BL, DWG_R2004_ON},                                       // 134
    {C::B, DWG_R2004_ON},                                        // 134
};

static_assert(dwg_fields_valid(ROWS_TO_87) && dwg_fields_valid(ROWS_89_TO_110) &&
              dwg_fields_valid(ROWS_FROM_114));

// Row 111: the bit flags of one BL.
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

}  // namespace

std::uint8_t dwg_header_read_raw_char(DwgStreamSet& streams) {
    return dwg_read_raw_char(streams.main);
}

DwgStreamSet dwg_header_stream_set_new(std::span<const std::uint8_t> data, DwgVersion version,
                                       platform::TextEncoding encoding) {
    DwgStreamSet streams;
    streams.main = dwg_bit_reader_new(dwg_share_bytes(data), version, encoding);
    streams.header.version = version;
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
    const DwgVersion v = version;
    streams.header.version = v;
    DwgBitReader& m = streams.main;
    dwg_read_fields(streams, ROWS_TO_87, variables);
    if (v >= DwgVersion::AC1015) {
        // 88: a BS of which the low byte, a character code, is kept.
        variables.dimdsep = static_cast<std::int16_t>(dwg_read_bit_short(m) & 0xFF);
    }
    dwg_read_fields(streams, ROWS_89_TO_110, variables);
    if (v >= DwgVersion::AC1015) {
        apply_flag_word(variables, dwg_read_bit_long(m));                        // 111
        variables.insunits = static_cast<std::int16_t>(dwg_read_bit_short(m));   // 112
        variables.cepsntype = static_cast<std::int16_t>(dwg_read_bit_short(m));  // 113
        if (variables.cepsntype == 3) (void)read_handle_reference(streams);      // the plot style
    }
    dwg_read_fields(streams, ROWS_FROM_114, variables);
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
