/*
 * Decodes a dimension style by walking one of two row tables, chosen by format family. The name
 * and the entry flags come first and are read by hand; `dwg_read_fields` then takes the rows, each
 * pairing a storage code and a version range with the member it fills. Row order is the order of
 * the fields in the record, so moving, adding or dropping a row shifts what the rows after it
 * read. Both tables fill the same struct, and a member without a row for the record's version
 * keeps the value it had before the walk.
 */
#include "core/dwg/object_reader/tables/dimstyle.h"

#include "core/dwg/object_reader/dwg_fields.h"

namespace cad {

namespace {

using D = DecodedDimStyle;

// AC1012 and AC1014; RC values are widened to 16 bits.
constexpr DwgField<D> AC12_ROWS[] = {
    {DwgCode::B, DWG_R13_R14, &D::dimtol, 71},
    {DwgCode::B, DWG_R13_R14, &D::dimlim, 72},
    {DwgCode::B, DWG_R13_R14, &D::dimtih, 73},
    {DwgCode::B, DWG_R13_R14, &D::dimtoh, 74},
    {DwgCode::B, DWG_R13_R14, &D::dimse1, 75},
    {DwgCode::B, DWG_R13_R14, &D::dimse2, 76},
    {DwgCode::B, DWG_R13_R14, &D::dimalt, 170},
    {DwgCode::B, DWG_R13_R14, &D::dimtofl, 172},
    {DwgCode::B, DWG_R13_R14, &D::dimsah, 173},
    {DwgCode::B, DWG_R13_R14, &D::dimtix, 174},
    {DwgCode::B, DWG_R13_R14, &D::dimsoxd, 175},
    {DwgCode::RC, DWG_R13_R14, &D::dimaltd, 171},
    {DwgCode::RC, DWG_R13_R14, &D::dimzin, 78},
    {DwgCode::B, DWG_R13_R14, &D::dimsd1, 281},
    {DwgCode::B, DWG_R13_R14, &D::dimsd2, 282},
    {DwgCode::RC, DWG_R13_R14, &D::dimtolj, 283},
    {DwgCode::RC, DWG_R13_R14, &D::dimjust, 280},
    {DwgCode::RC, DWG_R13_R14, &D::dimfit, 287},
    {DwgCode::B, DWG_R13_R14, &D::dimupt, 288},
    {DwgCode::RC, DWG_R13_R14, &D::dimtzin, 284},
    {DwgCode::RC, DWG_R13_R14, &D::dimaltz, 285},
    {DwgCode::RC, DWG_R13_R14, &D::dimalttz, 286},
    {DwgCode::RC, DWG_R13_R14, &D::dimtad, 77},
    {DwgCode::BS, DWG_R13_R14, &D::dimunit, 270},
    {DwgCode::BS, DWG_R13_R14, &D::dimaunit, 275},
    {DwgCode::BS, DWG_R13_R14, &D::dimdec, 271},
    {DwgCode::BS, DWG_R13_R14, &D::dimtdec, 272},
    {DwgCode::BS, DWG_R13_R14, &D::dimaltu, 273},
    {DwgCode::BS, DWG_R13_R14, &D::dimalttd, 274},
    {DwgCode::BD, DWG_R13_R14, &D::dimscale, 40},
    {DwgCode::BD, DWG_R13_R14, &D::dimasz, 41},
    {DwgCode::BD, DWG_R13_R14, &D::dimexo, 42},
    {DwgCode::BD, DWG_R13_R14, &D::dimdli, 43},
    {DwgCode::BD, DWG_R13_R14, &D::dimexe, 44},
    {DwgCode::BD, DWG_R13_R14, &D::dimrnd, 45},
    {DwgCode::BD, DWG_R13_R14, &D::dimdle, 46},
    {DwgCode::BD, DWG_R13_R14, &D::dimtp, 47},
    {DwgCode::BD, DWG_R13_R14, &D::dimtm, 48},
    {DwgCode::BD, DWG_R13_R14, &D::dimtxt, 140},
    {DwgCode::BD, DWG_R13_R14, &D::dimcen, 141},
    {DwgCode::BD, DWG_R13_R14, &D::dimtsz, 142},
    {DwgCode::BD, DWG_R13_R14, &D::dimaltf, 143},
    {DwgCode::BD, DWG_R13_R14, &D::dimlfac, 144},
    {DwgCode::BD, DWG_R13_R14, &D::dimtvp, 145},
    {DwgCode::BD, DWG_R13_R14, &D::dimtfac, 146},
    {DwgCode::BD, DWG_R13_R14, &D::dimgap, 147},
    {DwgCode::T, DWG_R13_R14, &D::dimpost, 3},
    {DwgCode::T, DWG_R13_R14, &D::dimapost, 4},
    {DwgCode::T, DWG_R13_R14, &D::dimblk_name, 5},
    {DwgCode::T, DWG_R13_R14, &D::dimblk1_name, 6},
    {DwgCode::T, DWG_R13_R14, &D::dimblk2_name, 7},
    {DwgCode::CMC, DWG_R13_R14, &D::dimclrd, 176},
    {DwgCode::CMC, DWG_R13_R14, &D::dimclre, 177},
    {DwgCode::CMC, DWG_R13_R14, &D::dimclrt, 178},
    {DwgCode::B, DWG_R13_R14},  // spare
    {DwgCode::H, DWG_R13_R14, &D::xref_block},
    {DwgCode::H, DWG_R13_R14, &D::dimtxsty, 340},
};
// Checked while compiling, so a table that breaks the row rules stops the build. The rows above
// are not sorted by their last number (170 stands before 78) and must not be, since the layout
// sets their order. Arrow blocks are texts here and go to the `_name` members, while the later
// layout stores them as handles. The spare row names no member; it keeps the place of a stored
// bit.
static_assert(dwg_fields_valid(AC12_ROWS));

// AC1015 and later.
constexpr DwgField<D> ROWS[] = {
    {DwgCode::T, DWG_R2000_ON, &D::dimpost, 3},
    {DwgCode::T, DWG_R2000_ON, &D::dimapost, 4},
    {DwgCode::BD, DWG_R2000_ON, &D::dimscale, 40},
    {DwgCode::BD, DWG_R2000_ON, &D::dimasz, 41},
    {DwgCode::BD, DWG_R2000_ON, &D::dimexo, 42},
    {DwgCode::BD, DWG_R2000_ON, &D::dimdli, 43},
    {DwgCode::BD, DWG_R2000_ON, &D::dimexe, 44},
    {DwgCode::BD, DWG_R2000_ON, &D::dimrnd, 45},
    {DwgCode::BD, DWG_R2000_ON, &D::dimdle, 46},
    {DwgCode::BD, DWG_R2000_ON, &D::dimtp, 47},
    {DwgCode::BD, DWG_R2000_ON, &D::dimtm, 48},
    {DwgCode::BD, DWG_R2007_ON, &D::dimfxl, 49},
    {DwgCode::BD, DWG_R2007_ON, &D::dimjogang, 50},
    {DwgCode::BS, DWG_R2007_ON, &D::dimtfill, 69},
    {DwgCode::CMC, DWG_R2007_ON, &D::dimtfillclr, 70},
    {DwgCode::B, DWG_R2000_ON, &D::dimtol, 71},
    {DwgCode::B, DWG_R2000_ON, &D::dimlim, 72},
    {DwgCode::B, DWG_R2000_ON, &D::dimtih, 73},
    {DwgCode::B, DWG_R2000_ON, &D::dimtoh, 74},
    {DwgCode::B, DWG_R2000_ON, &D::dimse1, 75},
    {DwgCode::B, DWG_R2000_ON, &D::dimse2, 76},
    {DwgCode::BS, DWG_R2000_ON, &D::dimtad, 77},
    {DwgCode::BS, DWG_R2000_ON, &D::dimzin, 78},
    {DwgCode::BS, DWG_R2000_ON, &D::dimazin, 79},
    {DwgCode::BS, DWG_R2007_ON, &D::dimarcsym, 90},
    {DwgCode::BD, DWG_R2000_ON, &D::dimtxt, 140},
    {DwgCode::BD, DWG_R2000_ON, &D::dimcen, 141},
    {DwgCode::BD, DWG_R2000_ON, &D::dimtsz, 142},
    {DwgCode::BD, DWG_R2000_ON, &D::dimaltf, 143},
    {DwgCode::BD, DWG_R2000_ON, &D::dimlfac, 144},
    {DwgCode::BD, DWG_R2000_ON, &D::dimtvp, 145},
    {DwgCode::BD, DWG_R2000_ON, &D::dimtfac, 146},
    {DwgCode::BD, DWG_R2000_ON, &D::dimgap, 147},
    {DwgCode::BD, DWG_R2000_ON, &D::dimaltrnd, 148},
    {DwgCode::B, DWG_R2000_ON, &D::dimalt, 170},
    {DwgCode::BS, DWG_R2000_ON, &D::dimaltd, 171},
    {DwgCode::B, DWG_R2000_ON, &D::dimtofl, 172},
    {DwgCode::B, DWG_R2000_ON, &D::dimsah, 173},
    {DwgCode::B, DWG_R2000_ON, &D::dimtix, 174},
    {DwgCode::B, DWG_R2000_ON, &D::dimsoxd, 175},
    {DwgCode::CMC, DWG_R2000_ON, &D::dimclrd, 176},
    {DwgCode::CMC, DWG_R2000_ON, &D::dimclre, 177},
    {DwgCode::CMC, DWG_R2000_ON, &D::dimclrt, 178},
    {DwgCode::BS, DWG_R2000_ON, &D::dimadec, 179},
    {DwgCode::BS, DWG_R2000_ON, &D::dimdec, 271},
    {DwgCode::BS, DWG_R2000_ON, &D::dimtdec, 272},
    {DwgCode::BS, DWG_R2000_ON, &D::dimaltu, 273},
    {DwgCode::BS, DWG_R2000_ON, &D::dimalttd, 274},
    {DwgCode::BS, DWG_R2000_ON, &D::dimaunit, 275},
    {DwgCode::BS, DWG_R2000_ON, &D::dimfrac, 276},
    {DwgCode::BS, DWG_R2000_ON, &D::dimlunit, 277},
    {DwgCode::BS, DWG_R2000_ON, &D::dimdsep, 278},
    {DwgCode::BS, DWG_R2000_ON, &D::dimtmove, 279},
    {DwgCode::BS, DWG_R2000_ON, &D::dimjust, 280},
    {DwgCode::B, DWG_R2000_ON, &D::dimsd1, 281},
    {DwgCode::B, DWG_R2000_ON, &D::dimsd2, 282},
    {DwgCode::BS, DWG_R2000_ON, &D::dimtolj, 283},
    {DwgCode::BS, DWG_R2000_ON, &D::dimtzin, 284},
    {DwgCode::BS, DWG_R2000_ON, &D::dimaltz, 285},
    {DwgCode::BS, DWG_R2000_ON, &D::dimalttz, 286},
    {DwgCode::B, DWG_R2000_ON, &D::dimupt, 288},
    {DwgCode::BS, DWG_R2000_ON, &D::dimatfit, 289},
    {DwgCode::B, DWG_R2007_ON, &D::dimfxlon, 290},
    {DwgCode::B, DWG_R2010_ON, &D::dimtxtdirection, 295},
    {DwgCode::BD, DWG_R2010_ON, &D::dimaltmzf},
    {DwgCode::T, DWG_R2010_ON, &D::dimaltmzs},
    {DwgCode::BD, DWG_R2010_ON, &D::dimmzf},
    {DwgCode::T, DWG_R2010_ON, &D::dimmzs},
    {DwgCode::BS, DWG_R2000_ON, &D::dimlwd, 371},
    {DwgCode::BS, DWG_R2000_ON, &D::dimlwe, 372},
    {DwgCode::B, DWG_R2000_ON},  // spare
    {DwgCode::H, DWG_R2000_ON, &D::xref_block},
    {DwgCode::H, DWG_R2000_ON, &D::dimtxsty, 340},
    {DwgCode::H, DWG_R2000_ON, &D::dimldrblk, 341},
    {DwgCode::H, DWG_R2000_ON, &D::dimblk, 342},
    {DwgCode::H, DWG_R2000_ON, &D::dimblk1, 343},
    {DwgCode::H, DWG_R2000_ON, &D::dimblk2, 344},
    {DwgCode::H, DWG_R2007_ON, &D::dimltype, 345},
    {DwgCode::H, DWG_R2007_ON, &D::dimltex1, 346},
    {DwgCode::H, DWG_R2007_ON, &D::dimltex2, 347},
};
// One table serves every version from AC1015 on because rows of later versions stand at the place
// where their fields were inserted. After `dimtm` an AC1015 record goes straight on to `dimtol`,
// while an AC1021 record first reads `dimfxl`, `dimjogang`, `dimtfill` and `dimtfillclr`. Several
// values held as RC in the older layout, such as `dimzin` and `dimtad`, are BS here, so a row
// cannot be copied from one table to the other without checking its code.
static_assert(dwg_fields_valid(ROWS));

}  // namespace

// `family` selects the table and the layout of the flags, but it is not passed on to
// `dwg_read_fields`, which gets only the stream set, the rows and the result. It therefore has to
// match the version of `set`.
Result<DecodedDimStyle> decode_dimstyle(DwgStreamSet& set, DwgFormatFamily family) {
    DecodedDimStyle r;
    r.name = dwg_read_set_text(set);
    // Has to run between the name and the rows: the number of bits the flags take depends on the
    // family, and the first row starts right after them.
    r.flags = read_table_entry_flags(set, family);
    // The two layouts differ in order, not only in the fields they hold.
    if (family == DwgFormatFamily::R13R14) {
        // Members known only to the later layout keep their initial values here: `dimlunit` 2,
        // `dimdsep` 46 and `dimatfit` 3. The optional handles `dimldrblk`, `dimblk`, `dimblk1` and
        // `dimblk2` stay empty, which tells a field the layout lacks from a stored handle of 0.
        dwg_read_fields(set, AC12_ROWS, r);
    } else {
        // `ROWS` has no row for `dimunit` or `dimfit`, so these two values stand for every record
        // of AC1015 and later, whatever it stores. The values read from such a record are in
        // `dimlunit` and `dimatfit`.
        r.dimunit = 2;
        r.dimfit = 0;
        dwg_read_fields(set, ROWS, r);
    }
    return r;
}

}  // namespace cad
