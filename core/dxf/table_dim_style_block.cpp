// The DIMSTYLE, BLOCK_RECORD and APPID record readers.

#include "core/dxf/entities/dxf_common_groups.h"
#include "core/dxf/table_readers.h"
#include "core/dxf/table_rules.h"
#include "core/model/objects/layout.h"

namespace cad {

namespace {

// Turns the pairs of the DIMSTYLE, BLOCK_RECORD and APPID tables into records of the document.
// Each reader hands three functions to `dxf_read_record_loop`: one makes a record with its
// starting values, one takes a single pair into it, and one stores it when the next code-0 pair or
// the end of the stream closes it. Pairs with codes that no reader knows are dropped without an
// error. The BLOCK_RECORD reader goes on after the loop: it brings the header's space handles, and
// the layouts that point at the old ones, into line with the table just read.
struct DimStyleInProgress {
    DimStyleRecord record;
    // Set by the first code 70 whose value reads as a 16-bit integer; from then on a code 70 no
    // longer touches the flags.
    bool flags_seen = false;
};

// Picks the field by code and converts the value in one place at the end, so an unreadable number
// leaves the field as it was. It reports nothing back: its codes are shared with none of the other
// three helpers, so the caller can run them after it in any case.
void apply_dim_real(DimStyleRecord& r, const DxfPair& pair) {
    double* field = nullptr;
    switch (pair.code) {
        // clang-format off
        case 40: field = &r.dimscale; break;
        case 41: field = &r.dimasz; break;
        case 42: field = &r.dimexo; break;
        case 43: field = &r.dimdli; break;
        case 44: field = &r.dimexe; break;
        case 45: field = &r.dimrnd; break;
        case 46: field = &r.dimdle; break;
        case 47: field = &r.dimtp; break;
        case 48: field = &r.dimtm; break;
        case 49: field = &r.dimfxl; break;
        case 50: field = &r.dimjogang; break;
        case 140: field = &r.dimtxt; break;
        case 141: field = &r.dimcen; break;
        case 142: field = &r.dimtsz; break;
        case 143: field = &r.dimaltf; break;
        case 144: field = &r.dimlfac; break;
        case 145: field = &r.dimtvp; break;
        case 146: field = &r.dimtfac; break;
        case 147: field = &r.dimgap; break;
        case 148: field = &r.dimaltrnd; break;
        // clang-format on
        default:
            return;
    }
    dxf_take_real(*field, pair);
}

// Returns whether the code belongs to this group, not whether a value was stored: code 77 with an
// unreadable number still gives true and leaves `dimtad` alone. A new code must go into just one
// of the helpers, since a match here ends the search.
bool apply_dim_short(DimStyleRecord& r, const DxfPair& pair) {
    std::int16_t* field = nullptr;
    switch (pair.code) {
        // clang-format off
        case 69: field = &r.dimtfill; break;
        case 77: field = &r.dimtad; break;
        case 78: field = &r.dimzin; break;
        case 79: field = &r.dimazin; break;
        case 171: field = &r.dimaltd; break;
        case 176: field = &r.dimclrd; break;
        case 177: field = &r.dimclre; break;
        case 178: field = &r.dimclrt; break;
        case 179: field = &r.dimadec; break;
        case 270: field = &r.dimunit; break;
        case 271: field = &r.dimdec; break;
        case 272: field = &r.dimtdec; break;
        case 273: field = &r.dimaltu; break;
        case 274: field = &r.dimalttd; break;
        case 275: field = &r.dimaunit; break;
        case 276: field = &r.dimfrac; break;
        case 277: field = &r.dimlunit; break;
        case 278: field = &r.dimdsep; break;
        case 279: field = &r.dimtmove; break;
        case 280: field = &r.dimjust; break;
        case 283: field = &r.dimtolj; break;
        case 284: field = &r.dimtzin; break;
        case 285: field = &r.dimaltz; break;
        case 286: field = &r.dimalttz; break;
        case 287: field = &r.dimfit; break;
        case 289: field = &r.dimatfit; break;
        case 371: field = &r.dimlwd; break;
        case 372: field = &r.dimlwe; break;
        // clang-format on
        default:
            return false;
    }
    dxf_take_short(*field, pair);
    return true;
}

// These codes hold integers in the file but booleans in the record, so 1, 2 and -1 all become
// true. The result means the same as in `apply_dim_short`.
bool apply_dim_switch(DimStyleRecord& r, const DxfPair& pair) {
    bool* field = nullptr;
    switch (pair.code) {
        // clang-format off
        case 71: field = &r.dimtol; break;
        case 72: field = &r.dimlim; break;
        case 73: field = &r.dimtih; break;
        case 74: field = &r.dimtoh; break;
        case 75: field = &r.dimse1; break;
        case 76: field = &r.dimse2; break;
        case 170: field = &r.dimalt; break;
        case 172: field = &r.dimtofl; break;
        case 173: field = &r.dimsah; break;
        case 174: field = &r.dimtix; break;
        case 175: field = &r.dimsoxd; break;
        case 281: field = &r.dimsd1; break;
        case 282: field = &r.dimsd2; break;
        case 288: field = &r.dimupt; break;
        // clang-format on
        default:
            return false;
    }
    dxf_take_switch(*field, pair);
    return true;
}

// The record's own handle comes from code 105 here, because code 5 carries the `dimblk` text in
// this table. The other codes refer to further objects by handle; they are stored as numbers and
// not looked up.
bool apply_dim_handle(DimStyleRecord& r, const DxfPair& pair) {
    Handle* field = nullptr;
    switch (pair.code) {
        // clang-format off
        case 105: field = &r.handle; break;
        case 340: field = &r.dimtxsty_handle; break;
        case 341: field = &r.dimldrblk_handle; break;
        case 342: field = &r.dimblk_handle; break;
        case 343: field = &r.dimblk1_handle; break;
        case 344: field = &r.dimblk2_handle; break;
        case 345: field = &r.dimltype_handle; break;
        case 346: field = &r.dimltex1_handle; break;
        case 347: field = &r.dimltex2_handle; break;
        // clang-format on
        default:
            return false;
    }
    dxf_take_handle(*field, pair);
    return true;
}

}  // namespace

// Handles the text codes and the special cases in a switch that returns, and passes what is left
// to the four helpers above.
Result<void> dxf_read_table_dim_style(DxfSectionContext& context, Document& document) {
    DxfPairReader& reader = context.reader;
    const auto make = [] {
        DimStyleInProgress d;
        // Starting from the default style means that a variable missing from the file keeps that
        // style's value, and a record without code 2 keeps its name.
        d.record = default_dim_style_standard();
        return d;
    };
    // Captures the reader because the xdata case below reads further pairs itself, ahead of the
    // record loop.
    const auto apply = [&](DimStyleInProgress& d, DxfPair pair) -> Result<void> {
        DimStyleRecord& r = d.record;
        switch (pair.code) {
            case 2:
                r.name = std::move(pair.text);
                return {};
            case 3:
                r.dimpost = std::move(pair.text);
                return {};
            case 4:
                r.dimapost = std::move(pair.text);
                return {};
            case 5:
                r.dimblk = std::move(pair.text);
                return {};
            case 6:
                r.dimblk1 = std::move(pair.text);
                return {};
            case 7:
                r.dimblk2 = std::move(pair.text);
                return {};
            case 70:
                // A value that does not fit 16 bits does not count as seen, so a later code 70 can
                // still supply the flags.
                if (const auto v = pair.number.as_i16()) {
                    if (!d.flags_seen) {
                        d.flags_seen = true;
                        r.flags = *v;
                        // The bits are kept twice, raw in `flags` and split out here: 48 is 16 +
                        // 32 and sets both booleans, while 64 sets neither.
                        r.is_xref_dependent = (*v & 16) != 0;
                        r.is_xref_resolved = (*v & 32) != 0;
                    }
                    // A second code 70 is the fill colour, which the record does not keep.
                }
                return {};
            case 90:
                if (const auto v = pair.number.as_i32()) {
                    // Keeps the low 16 bits and reads them as signed: 65538 gives 2, and 65535
                    // gives -1. The mask comes first so that a large value wraps instead of being
                    // refused.
                    r.dimarcsym = static_cast<std::int16_t>(static_cast<std::uint16_t>(*v & 0xFFFF));
                }
                return {};
            case 290:
                dxf_take_flag(r.dimfxlon, pair);
                return {};
            // Both codes write the same field, so the later one in the record wins.
            case 294:
            case 295:
                dxf_take_flag(r.dimtxtdirection, pair);
                return {};
            case 1001:
                // For another application name just this pair is dropped. The xdata pairs after it
                // come through `apply` one by one and fall out at the end, as no case or helper
                // takes a code above 1001.
                if (pair.text == "AcadAnnotative") {
                    // The annotative flag is read through; the record has no field for it.
                    auto annotative = dxf_read_record_xdata(reader, std::move(pair));
                    // An error while reading the xdata ends the whole table read, and the record
                    // in progress is not stored.
                    if (!annotative) return std::move(annotative).error();
                }
                return {};
            default:
                break;
        }
        // The pair is still whole here, since each case that moves from it has returned.
        apply_dim_real(r, pair);
        if (apply_dim_short(r, pair) || apply_dim_switch(r, pair)) return {};
        // The result is ignored on purpose of the flow: whether or not the code was known, the
        // pair is finished with.
        apply_dim_handle(r, pair);
        return {};
    };
    const auto store = [&](DimStyleInProgress d) {
        document.dim_styles.insert_or_replace(std::move(d.record));
    };
    return dxf_read_record_loop(context, "DIMSTYLE", make, apply, store, dxf_drop_pair);
}

// Reads the records first and repairs the references afterwards, because the handles of the two
// spaces are known for sure only when the table has ended.
Result<void> dxf_read_table_block_record(DxfSectionContext& context, Document& document) {
    // Taken before anything is read: the header is overwritten below, and these values are what
    // identifies the layouts to be moved.
    const Handle old_model = document.header.model_space_block_handle;
    const Handle old_paper = document.header.paper_space_block_handle;
    const auto make = [] {
        BlockRecord r;
        // A record that never gives a code 2 is therefore stored as the model space block.
        r.name = "*Model_Space";
        return r;
    };
    const auto apply = [](BlockRecord& r, DxfPair pair) -> Result<void> {
        switch (pair.code) {
            case 2:
                r.name = std::move(pair.text);
                break;
            case 5:
                dxf_take_handle(r.handle, pair);
                break;
            case 340:
                dxf_take_handle(r.layout_handle, pair);
                break;
            case 70:
                dxf_take_short(r.insert_units, pair);
                break;
            case 280:
                dxf_take_switch(r.is_explodable, pair);
                break;
            case 281:
                dxf_take_switch(r.is_scalable, pair);
                break;
            default:
                break;
        }
        return {};
    };
    const auto store = [&](BlockRecord r) {
        const Handle handle = r.handle;
        const Handle layout = r.layout_handle;
        const std::int16_t units = r.insert_units;
        const std::string name = r.name;
        // The record is moved away here, which is why its handle, layout, units and name were
        // copied first. They are then written to whichever record the table holds under that name.
        if (!insert_block_record(document.block_records, std::move(r))) return;
        BlockRecord* existing = block_record_by_name_mut(document.block_records, name);
        if (!existing) return;
        // A zero handle or layout means the file gave none, so it must not wipe one that the
        // stored record has. The units have no such test: without a code 70 the starting value of
        // `BlockRecord` is written.
        if (handle != 0) existing->handle = handle;
        if (layout != 0) existing->layout_handle = layout;
        existing->insert_units = units;
    };
    auto result = dxf_read_record_loop(context, "BLOCK_RECORD", make, apply, store, dxf_drop_pair);
    // On an error the header and the layouts stay untouched, though records stored before it
    // remain in the document.
    if (!result) return result;

    HeaderVariables& header = document.header;
    // A missing block or one with handle 0 leaves the header's handle as it was.
    if (const BlockRecord* model = block_record_by_name(document.block_records, "*Model_Space");
        model && model->handle != 0) {
        header.model_space_block_handle = model->handle;
    }
    if (const BlockRecord* paper = block_record_by_name(document.block_records, "*Paper_Space");
        paper && paper->handle != 0) {
        header.paper_space_block_handle = paper->handle;
    }
    // Walks all objects only when a space handle has really changed.
    if (header.model_space_block_handle != old_model || header.paper_space_block_handle != old_paper) {
        for (auto& [handle, object] : document.objects.all_mut()) {
            auto* layout = std::get_if<Layout>(&object);
            if (!layout) continue;
            // The two tests must stay exclusive and compare with the old handles. If the file
            // swaps them, say model 1F to 1B and paper 1B to 1F, a layout at 1F becomes 1B and
            // must not then be turned back to 1F by the second test.
            if (layout->block_record_handle == old_model) {
                layout->block_record_handle = header.model_space_block_handle;
            } else if (layout->block_record_handle == old_paper) {
                layout->block_record_handle = header.paper_space_block_handle;
            }
        }
    }
    return {};
}

// Keeps just the name and the handle of each record; one without a code 2 is stored as "ACAD".
Result<void> dxf_read_table_app_id(DxfSectionContext& context, Document& document) {
    const auto make = [] {
        AppIdRecord r;
        r.name = "ACAD";
        return r;
    };
    const auto apply = [](AppIdRecord& r, DxfPair pair) -> Result<void> {
        if (pair.code == 2) r.name = std::move(pair.text);
        if (pair.code == 5) dxf_take_handle(r.handle, pair);
        return {};
    };
    const auto store = [&](AppIdRecord r) { document.app_ids.insert_or_replace(std::move(r)); };
    return dxf_read_record_loop(context, "APPID", make, apply, store, dxf_drop_pair);
}

}  // namespace cad
