#include "core/dwg/object_reader/tables/dimstyle.h"

#include "core/dwg/object_reader/dwg_fields.h"

namespace cad {

namespace {

using D = DecodedDimStyle;

// AC1012 and AC1014; RC values are widened to 16 bits.
constexpr DwgVersionRange R14 = dwg_until(DwgVersion::AC1014);
constexpr DwgField<D> AC12_ROWS[] = {
    {DwgCode::B, R14, &D::dimtol, 71},
    {DwgCode::B, R14, &D::dimlim, 72},
    {DwgCode::B, R14, &D::dimtih, 73},
    {DwgCode::B, R14, &D::dimtoh, 74},
    {DwgCode::B, R14, &D::dimse1, 75},
    {DwgCode::B, R14, &D::dimse2, 76},
    {DwgCode::B, R14, &D::dimalt, 170},
    {DwgCode::B, R14, &D::dimtofl, 172},
    {DwgCode::B, R14, &D::dimsah, 173},
    {DwgCode::B, R14, &D::dimtix, 174},
    {DwgCode::B, R14, &D::dimsoxd, 175},
    {DwgCode::RC, R14, &D::dimaltd, 171},
    {DwgCode::RC, R14, &D::dimzin, 78},
    {DwgCode::B, R14, &D::dimsd1, 281},
    {DwgCode::B, R14, &D::dimsd2, 282},
    {DwgCode::RC, R14, &D::dimtolj, 283},
    {DwgCode::RC, R14, &D::dimjust, 280},
    {DwgCode::RC, R14, &D::dimfit, 287},
    {DwgCode::B, R14, &D::dimupt, 288},
    {DwgCode::RC, R14, &D::dimtzin, 284},
    {DwgCode::RC, R14, &D::dimaltz, 285},
    {DwgCode::RC, R14, &D::dimalttz, 286},
    {DwgCode::RC, R14, &D::dimtad, 77},
    {DwgCode::BS, R14, &D::dimunit, 270},
    {DwgCode::BS, R14, &D::dimaunit, 275},
    {DwgCode::BS, R14, &D::dimdec, 271},
    {DwgCode::BS, R14, &D::dimtdec, 272},
    {DwgCode::BS, R14, &D::dimaltu, 273},
    {DwgCode::BS, R14, &D::dimalttd, 274},
    {DwgCode::BD, R14, &D::dimscale, 40},
    {DwgCode::BD, R14, &D::dimasz, 41},
    {DwgCode::BD, R14, &D::dimexo, 42},
    {DwgCode::BD, R14, &D::dimdli, 43},
    {DwgCode::BD, R14, &D::dimexe, 44},
    {DwgCode::BD, R14, &D::dimrnd, 45},
    {DwgCode::BD, R14, &D::dimdle, 46},
    {DwgCode::BD, R14, &D::dimtp, 47},
    {DwgCode::BD, R14, &D::dimtm, 48},
    {DwgCode::BD, R14, &D::dimtxt, 140},
    {DwgCode::BD, R14, &D::dimcen, 141},
    {DwgCode::BD, R14, &D::dimtsz, 142},
    {DwgCode::BD, R14, &D::dimaltf, 143},
    {DwgCode::BD, R14, &D::dimlfac, 144},
    {DwgCode::BD, R14, &D::dimtvp, 145},
    {DwgCode::BD, R14, &D::dimtfac, 146},
    {DwgCode::BD, R14, &D::dimgap, 147},
    {DwgCode::T, R14, &D::dimpost, 3},
    {DwgCode::T, R14, &D::dimapost, 4},
    {DwgCode::T, R14, &D::dimblk_name, 5},
    {DwgCode::T, R14, &D::dimblk1_name, 6},
    {DwgCode::T, R14, &D::dimblk2_name, 7},
    {DwgCode::CMC, R14, &D::dimclrd, 176},
    {DwgCode::CMC, R14, &D::dimclre, 177},
    {DwgCode::CMC, R14, &D::dimclrt, 178},
    {DwgCode::B, R14},  // spare
    {DwgCode::H, R14, &D::xref_block},
    {DwgCode::H, R14, &D::dimtxsty, 340},
};
static_assert(dwg_fields_valid(AC12_ROWS));

// AC1015 and later.
constexpr DwgVersionRange AC15 = dwg_from(DwgVersion::AC1015);
constexpr DwgVersionRange AC21 = dwg_from(DwgVersion::AC1021);
constexpr DwgVersionRange AC24 = dwg_from(DwgVersion::AC1024);
constexpr DwgField<D> ROWS[] = {
    {DwgCode::T, AC15, &D::dimpost, 3},
    {DwgCode::T, AC15, &D::dimapost, 4},
    {DwgCode::BD, AC15, &D::dimscale, 40},
    {DwgCode::BD, AC15, &D::dimasz, 41},
    {DwgCode::BD, AC15, &D::dimexo, 42},
    {DwgCode::BD, AC15, &D::dimdli, 43},
    {DwgCode::BD, AC15, &D::dimexe, 44},
    {DwgCode::BD, AC15, &D::dimrnd, 45},
    {DwgCode::BD, AC15, &D::dimdle, 46},
    {DwgCode::BD, AC15, &D::dimtp, 47},
    {DwgCode::BD, AC15, &D::dimtm, 48},
    {DwgCode::BD, AC21, &D::dimfxl, 49},
    {DwgCode::BD, AC21, &D::dimjogang, 50},
    {DwgCode::BS, AC21, &D::dimtfill, 69},
    {DwgCode::CMC, AC21, &D::dimtfillclr, 70},
    {DwgCode::B, AC15, &D::dimtol, 71},
    {DwgCode::B, AC15, &D::dimlim, 72},
    {DwgCode::B, AC15, &D::dimtih, 73},
    {DwgCode::B, AC15, &D::dimtoh, 74},
    {DwgCode::B, AC15, &D::dimse1, 75},
    {DwgCode::B, AC15, &D::dimse2, 76},
    {DwgCode::BS, AC15, &D::dimtad, 77},
    {DwgCode::BS, AC15, &D::dimzin, 78},
    {DwgCode::BS, AC15, &D::dimazin, 79},
    {DwgCode::BS, AC21, &D::dimarcsym, 90},
    {DwgCode::BD, AC15, &D::dimtxt, 140},
    {DwgCode::BD, AC15, &D::dimcen, 141},
    {DwgCode::BD, AC15, &D::dimtsz, 142},
    {DwgCode::BD, AC15, &D::dimaltf, 143},
    {DwgCode::BD, AC15, &D::dimlfac, 144},
    {DwgCode::BD, AC15, &D::dimtvp, 145},
    {DwgCode::BD, AC15, &D::dimtfac, 146},
    {DwgCode::BD, AC15, &D::dimgap, 147},
    {DwgCode::BD, AC15, &D::dimaltrnd, 148},
    {DwgCode::B, AC15, &D::dimalt, 170},
    {DwgCode::BS, AC15, &D::dimaltd, 171},
    {DwgCode::B, AC15, &D::dimtofl, 172},
    {DwgCode::B, AC15, &D::dimsah, 173},
    {DwgCode::B, AC15, &D::dimtix, 174},
    {DwgCode::B, AC15, &D::dimsoxd, 175},
    {DwgCode::CMC, AC15, &D::dimclrd, 176},
    {DwgCode::CMC, AC15, &D::dimclre, 177},
    {DwgCode::CMC, AC15, &D::dimclrt, 178},
    {DwgCode::BS, AC15, &D::dimadec, 179},
    {DwgCode::BS, AC15, &D::dimdec, 271},
    {DwgCode::BS, AC15, &D::dimtdec, 272},
    {DwgCode::BS, AC15, &D::dimaltu, 273},
    {DwgCode::BS, AC15, &D::dimalttd, 274},
    {DwgCode::BS, AC15, &D::dimaunit, 275},
    {DwgCode::BS, AC15, &D::dimfrac, 276},
    {DwgCode::BS, AC15, &D::dimlunit, 277},
    {DwgCode::BS, AC15, &D::dimdsep, 278},
    {DwgCode::BS, AC15, &D::dimtmove, 279},
    {DwgCode::BS, AC15, &D::dimjust, 280},
    {DwgCode::B, AC15, &D::dimsd1, 281},
    {DwgCode::B, AC15, &D::dimsd2, 282},
    {DwgCode::BS, AC15, &D::dimtolj, 283},
    {DwgCode::BS, AC15, &D::dimtzin, 284},
    {DwgCode::BS, AC15, &D::dimaltz, 285},
    {DwgCode::BS, AC15, &D::dimalttz, 286},
    {DwgCode::B, AC15, &D::dimupt, 288},
    {DwgCode::BS, AC15, &D::dimatfit, 289},
    {DwgCode::B, AC21, &D::dimfxlon, 290},
    {DwgCode::B, AC24, &D::dimtxtdirection, 295},
    {DwgCode::BD, AC24, &D::dimaltmzf},
    {DwgCode::T, AC24, &D::dimaltmzs},
    {DwgCode::BD, AC24, &D::dimmzf},
    {DwgCode::T, AC24, &D::dimmzs},
    {DwgCode::BS, AC15, &D::dimlwd, 371},
    {DwgCode::BS, AC15, &D::dimlwe, 372},
    {DwgCode::B, AC15},  // spare
    {DwgCode::H, AC15, &D::xref_block},
    {DwgCode::H, AC15, &D::dimtxsty, 340},
    {DwgCode::H, AC15, &D::dimldrblk, 341},
    {DwgCode::H, AC15, &D::dimblk, 342},
    {DwgCode::H, AC15, &D::dimblk1, 343},
    {DwgCode::H, AC15, &D::dimblk2, 344},
    {DwgCode::H, AC21, &D::dimltype, 345},
    {DwgCode::H, AC21, &D::dimltex1, 346},
    {DwgCode::H, AC21, &D::dimltex2, 347},
};
static_assert(dwg_fields_valid(ROWS));

}  // namespace

Result<DecodedDimStyle> decode_dimstyle(DwgStreamSet& set, DwgFormatFamily family) {
    DecodedDimStyle r;
    r.name = dwg_read_set_text(set);
    r.flags = read_table_entry_flags(set, family);
    // The two layouts differ in order, not only in the fields they hold.
    if (family == DwgFormatFamily::R13R14) {
        dwg_read_fields(set, AC12_ROWS, r);
    } else {
        r.dimunit = 2;
        r.dimfit = 0;
        dwg_read_fields(set, ROWS, r);
    }
    return r;
}

}  // namespace cad
