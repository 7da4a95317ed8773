#pragma once
// Decoder of the dimension-style table record: the AC1012/AC1014 layout and the layout of AC1015
// and later, each a table of its rows. Values are named by their dimension variables.

#include <cstdint>
#include <optional>
#include <string>

#include "core/dwg/object_reader/object_record.h"
#include "core/dwg/object_reader/tables/entry_flags.h"
#include "core/model/entities/common.h"
#include "core/model/read_error.h"

namespace cad {

struct DecodedDimStyle {
    std::string name;
    TableEntryFlags flags;
    std::string dimpost, dimapost, dimaltmzs, dimmzs;
    // Arrow blocks by name (AC1012 and AC1014 only).
    std::string dimblk_name, dimblk1_name, dimblk2_name;
    double dimscale = 0.0, dimasz = 0.0, dimexo = 0.0, dimdli = 0.0, dimexe = 0.0, dimrnd = 0.0, dimdle = 0.0,
           dimtp = 0.0, dimtm = 0.0, dimtxt = 0.0, dimcen = 0.0, dimtsz = 0.0, dimaltf = 0.0, dimlfac = 0.0,
           dimtvp = 0.0, dimtfac = 0.0, dimgap = 0.0, dimaltrnd = 0.0, dimfxl = 0.0, dimjogang = 0.0,
           dimaltmzf = 0.0, dimmzf = 0.0;
    EntityColor dimclrd, dimclre, dimclrt;
    EntityColor dimtfillclr = EntityColor::by_block();
    std::int16_t dimtad = 0, dimzin = 0, dimazin = 0, dimaltd = 0, dimadec = 0, dimdec = 0, dimtdec = 0,
                 dimaltu = 0, dimalttd = 0, dimaunit = 0, dimfrac = 0, dimlunit = 2, dimdsep = 46,
                 dimtmove = 0, dimjust = 0, dimtolj = 0, dimtzin = 0, dimaltz = 0, dimalttz = 0, dimfit = 0,
                 dimatfit = 3, dimunit = 2, dimlwd = 0, dimlwe = 0, dimtfill = 0, dimarcsym = 0;
    bool dimtol = false, dimlim = false, dimtih = false, dimtoh = false, dimse1 = false, dimse2 = false,
         dimalt = false, dimtofl = false, dimsah = false, dimtix = false, dimsoxd = false, dimsd1 = false,
         dimsd2 = false, dimupt = false, dimfxlon = false, dimtxtdirection = false;
    Handle xref_block = 0;
    Handle dimtxsty = 0;
    Handle dimltype = 0, dimltex1 = 0, dimltex2 = 0;
    // From AC1015 on.
    std::optional<Handle> dimldrblk, dimblk, dimblk1, dimblk2;
};

Result<DecodedDimStyle> decode_dimstyle(DwgStreamSet& set, DwgFormatFamily family);

}  // namespace cad
