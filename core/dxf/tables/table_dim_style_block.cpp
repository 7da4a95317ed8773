// The DIMSTYLE, BLOCK_RECORD and APPID record readers.

#include "core/dxf/entities/dxf_common_groups.h"
#include "core/dxf/tables/table_readers.h"
#include "core/dxf/tables/table_rules.h"
#include "core/model/objects/layout.h"
#include "core/platform/unicode.h"

namespace cad {

namespace {

// The fields of a block record besides its name and handle.
constexpr auto BLOCK_RECORD_FIELDS = dxf_field_table<BlockRecord>({
    dxf_handle(340, &BlockRecord::layout_handle),
    dxf_short(70, &BlockRecord::insert_units),
    dxf_switch(280, &BlockRecord::is_explodable),
    dxf_switch(281, &BlockRecord::is_scalable),
});

// A block record as read, with the true name that its extended data may give: the application
// "ACDBDYNAMICBLOCKTRUENAME" (or "...2") followed by the name in a 1000 group.
struct BlockRecordInProgress {
    BlockRecord record;
    // Reset by each 1001, so it is true just between a true-name application and the first 1000
    // after it.
    bool true_name_next = false;
    std::string true_name;
};

// The name a block record is stored under: model or paper space by its true name when a writer
// stored the space under another (anonymous) name; otherwise the name it carries. Only the spaces
// take their true name: an anonymous copy of a dynamic block keeps its own, which its references
// name.
std::string stored_block_record_name(const BlockRecordInProgress& r) {
    // The match ignores case but the fixed spelling is returned, because the reader later looks
    // the spaces up as "*Model_Space" and "*Paper_Space". A record without a true name matches
    // neither and keeps its own.
    if (platform::eq_ignore_ascii_case(r.true_name, "*Model_Space")) return "*Model_Space";
    if (platform::eq_ignore_ascii_case(r.true_name, "*Paper_Space")) return "*Paper_Space";
    return r.record.name;
}

// A dimension style while its pairs arrive. Code 70 can come twice with different meanings, so the
// reader has to remember whether the flags were already taken.
struct DimStyleInProgress {
    DimStyleRecord record;
    // Set by the first code 70 that holds a readable 16-bit number; an unreadable one leaves it
    // false, so the next 70 can still give the flags.
    bool flags_seen = false;
};

// The plain fields of a dimension style; the flags, the arc-symbol value and the annotative XDATA
// have their own rules in the reader. Code 5 is a block name here, not the handle (105).
using D = DimStyleRecord;
// Keyed by group code. Codes 70, 90 and 1001 are absent because the reader's switch handles them
// and returns before this table is consulted.
constexpr auto DIM_STYLE_FIELDS = dxf_field_table<DimStyleRecord>({
    dxf_text(2, &D::name),
    dxf_text(3, &D::dimpost),
    dxf_text(4, &D::dimapost),
    dxf_text(5, &D::dimblk),
    dxf_text(6, &D::dimblk1),
    dxf_text(7, &D::dimblk2),
    dxf_real(40, &D::dimscale),
    dxf_real(41, &D::dimasz),
    dxf_real(42, &D::dimexo),
    dxf_real(43, &D::dimdli),
    dxf_real(44, &D::dimexe),
    dxf_real(45, &D::dimrnd),
    dxf_real(46, &D::dimdle),
    dxf_real(47, &D::dimtp),
    dxf_real(48, &D::dimtm),
    dxf_real(49, &D::dimfxl),
    dxf_real(50, &D::dimjogang),
    dxf_real(140, &D::dimtxt),
    dxf_real(141, &D::dimcen),
    dxf_real(142, &D::dimtsz),
    dxf_real(143, &D::dimaltf),
    dxf_real(144, &D::dimlfac),
    dxf_real(145, &D::dimtvp),
    dxf_real(146, &D::dimtfac),
    dxf_real(147, &D::dimgap),
    dxf_real(148, &D::dimaltrnd),
    dxf_short(69, &D::dimtfill),
    dxf_short(77, &D::dimtad),
    dxf_short(78, &D::dimzin),
    dxf_short(79, &D::dimazin),
    dxf_short(171, &D::dimaltd),
    dxf_short(176, &D::dimclrd),
    dxf_short(177, &D::dimclre),
    dxf_short(178, &D::dimclrt),
    dxf_short(179, &D::dimadec),
    dxf_short(270, &D::dimunit),
    dxf_short(271, &D::dimdec),
    dxf_short(272, &D::dimtdec),
    dxf_short(273, &D::dimaltu),
    dxf_short(274, &D::dimalttd),
    dxf_short(275, &D::dimaunit),
    dxf_short(276, &D::dimfrac),
    dxf_short(277, &D::dimlunit),
    dxf_short(278, &D::dimdsep),
    dxf_short(279, &D::dimtmove),
    dxf_short(280, &D::dimjust),
    dxf_short(283, &D::dimtolj),
    dxf_short(284, &D::dimtzin),
    dxf_short(285, &D::dimaltz),
    dxf_short(286, &D::dimalttz),
    dxf_short(287, &D::dimfit),
    dxf_short(289, &D::dimatfit),
    dxf_short(371, &D::dimlwd),
    dxf_short(372, &D::dimlwe),
    dxf_switch(71, &D::dimtol),
    dxf_switch(72, &D::dimlim),
    dxf_switch(73, &D::dimtih),
    dxf_switch(74, &D::dimtoh),
    dxf_switch(75, &D::dimse1),
    dxf_switch(76, &D::dimse2),
    dxf_switch(170, &D::dimalt),
    dxf_switch(172, &D::dimtofl),
    dxf_switch(173, &D::dimsah),
    dxf_switch(174, &D::dimtix),
    dxf_switch(175, &D::dimsoxd),
    dxf_switch(281, &D::dimsd1),
    dxf_switch(282, &D::dimsd2),
    dxf_switch(288, &D::dimupt),
    dxf_handle(105, &D::handle),
    dxf_handle(340, &D::dimtxsty_handle),
    dxf_handle(341, &D::dimldrblk_handle),
    dxf_handle(342, &D::dimblk_handle),
    dxf_handle(343, &D::dimblk1_handle),
    dxf_handle(344, &D::dimblk2_handle),
    dxf_handle(345, &D::dimltype_handle),
    dxf_handle(346, &D::dimltex1_handle),
    dxf_handle(347, &D::dimltex2_handle),
    dxf_flag(290, &D::dimfxlon),
    dxf_flag(294, &D::dimtxtdirection),
    dxf_flag(295, &D::dimtxtdirection),
});

}  // namespace

// Hands three callbacks to the shared record loop: make gives a fresh style, apply takes one pair
// into it, and store moves the finished style into the document. Pairs outside a record go to
// dxf_drop_pair.
Result<void> dxf_read_table_dim_style(DxfSectionContext& context, Document& document) {
    DxfPairReader& reader = context.reader;
    const auto make = [] {
        DimStyleInProgress d;
        // Starting from the standard style means that a variable the record leaves out keeps that
        // style's value.
        d.record = default_dim_style_standard();
        return d;
    };
    const auto apply = [&](DimStyleInProgress& d, DxfPair pair) -> Result<void> {
        DimStyleRecord& r = d.record;
        switch (pair.code) {
            case 70:
                if (const auto v = pair.number.as_i16()) {
                    if (!d.flags_seen) {
                        d.flags_seen = true;
                        r.flags = *v;
                        // Both switches are derived from the same value that is kept whole in
                        // flags: 48 sets both, 16 sets the dependent one alone, and 0 clears both.
                        r.is_xref_dependent = (*v & 16) != 0;
                        r.is_xref_resolved = (*v & 32) != 0;
                    }
                    // A second code 70 is the fill colour, which the record does not keep.
                }
                return {};
            case 90:
                if (const auto v = pair.number.as_i32()) {
                    // The low 16 bits are kept and reread as a signed number: 65537 (0x10001)
                    // becomes 1, and 65535 becomes -1. Going through the unsigned type keeps the
                    // bit pattern exact.
                    r.dimarcsym = static_cast<std::int16_t>(static_cast<std::uint16_t>(*v & 0xFFFF));
                }
                return {};
            case 1001:
                // The match is exact. For another application nothing is read ahead here: its
                // items come back as ordinary pairs, and no code of 1000 or above has an entry in
                // the field table.
                if (pair.text == "AcadAnnotative") {
                    // The helper gets the reader as well as the pair, so it can take the
                    // application's items itself. The pair is moved from here on, which is why
                    // this case returns and does not reach the field table. A failure ends the
                    // reading of the table.
                    auto annotative = dxf_read_record_xdata(reader, std::move(pair));
                    if (!annotative) return std::move(annotative).error();
                    r.annotative = *annotative;
                }
                return {};
            default:
                break;
        }
        // The result is ignored on purpose: a code without an entry is skipped and is no error.
        dxf_take_fields<DIM_STYLE_FIELDS>(r, pair);
        return {};
    };
    const auto store = [&](DimStyleInProgress d) {
        document.dim_styles.insert_or_replace(std::move(d.record));
    };
    return dxf_read_record_loop(context, document, "DIMSTYLE", make, apply, store, dxf_drop_pair);
}

// Works in three steps whose order matters: the records are read and stored, then the header takes
// the handles of the two space records, then layouts that pointed at the former handles are moved
// to the new ones.
Result<void> dxf_read_table_block_record(DxfSectionContext& context, Document& document) {
    // Both handles must be copied before the header is overwritten at the end, since the layouts
    // still hold these values and are matched by them.
    const Handle old_model = document.header.model_space_block_handle;
    const Handle old_paper = document.header.paper_space_block_handle;
    const auto make = [] {
        BlockRecordInProgress r;
        // The name of a record that gives none.
        r.record.name = "*Model_Space";
        return r;
    };
    const auto apply = [](BlockRecordInProgress& in, DxfPair pair) -> Result<void> {
        if (pair.code == 1001) {
            // Assigned on every 1001, not just set, so a following application clears it and its
            // strings are not mistaken for a true name.
            in.true_name_next =
                pair.text == "ACDBDYNAMICBLOCKTRUENAME" || pair.text == "ACDBDYNAMICBLOCKTRUENAME2";
        } else if (pair.code == 1000 && in.true_name_next) {
            in.true_name = std::move(pair.text);
            // One string is taken per application; a further 1000 falls through to the ordinary
            // fields.
            in.true_name_next = false;
        } else if (BlockRecord& r = in.record; !dxf_take_record_name_and_handle(r, pair)) {
            // Reached when the pair is neither the name nor the handle, nor part of the true name.
            dxf_take_fields<BLOCK_RECORD_FIELDS>(r, pair);
        }
        return {};
    };
    // Inserts the record under its stored name, then looks that name up and writes the values read
    // onto whatever entry is found there.
    const auto store = [&](BlockRecordInProgress in) {
        std::string stored_name = stored_block_record_name(in);
        BlockRecord r = std::move(in.record);
        // A space stored under another name keeps that name as its BLOCK's, which the BLOCKS
        // section gives.
        if (stored_name != r.name) r.block_entity_name = std::move(r.name);
        r.name = std::move(stored_name);
        // These values are copied out first because the record itself is moved into the insert
        // below.
        const Handle handle = r.handle;
        const Handle layout = r.layout_handle;
        const std::int16_t units = r.insert_units;
        const std::string name = r.name;
        std::string block_name = r.block_entity_name;
        // A refused insert drops this one record without an error, and reading goes on.
        if (!insert_block_record(document.block_records, std::move(r))) return;
        BlockRecord* existing = block_record_by_name_mut(document.block_records, name);
        if (!existing) return;
        // A zero handle, a zero layout or an empty block name counts as not given and leaves the
        // entry's value alone. The units below have no such test and are written even if the
        // record had no group 70.
        if (handle != 0) existing->handle = handle;
        if (layout != 0) existing->layout_handle = layout;
        if (!block_name.empty()) existing->block_entity_name = std::move(block_name);
        existing->insert_units = units;
    };
    auto result = dxf_read_record_loop(context, document, "BLOCK_RECORD", make, apply, store, dxf_drop_pair);
    // On an error the header and the layouts are left as they were.
    if (!result) return result;

    HeaderVariables& header = document.header;
    // The header changes just when the space has a record with a nonzero handle; otherwise the
    // earlier handle stands.
    if (const BlockRecord* model = block_record_by_name(document.block_records, "*Model_Space");
        model && model->handle != 0) {
        header.model_space_block_handle = model->handle;
    }
    if (const BlockRecord* paper = block_record_by_name(document.block_records, "*Paper_Space");
        paper && paper->handle != 0) {
        header.paper_space_block_handle = paper->handle;
    }
    // The walk over all objects is needed only if one of the two handles changed.
    if (header.model_space_block_handle != old_model || header.paper_space_block_handle != old_paper) {
        for (auto& [handle, object] : document.objects.all_mut()) {
            auto* layout = std::get_if<Layout>(&object);
            if (!layout) continue;
            // Both tests use the old handles and exclude each other, so a layout is moved at most
            // once. If model goes from 1A to 1B and paper from 1B to 1C, a layout at 1A ends at 1B
            // and is not carried on to 1C.
            if (layout->settings->block_record_handle == old_model) {
                layout->settings->block_record_handle = header.model_space_block_handle;
            } else if (layout->settings->block_record_handle == old_paper) {
                layout->settings->block_record_handle = header.paper_space_block_handle;
            }
        }
    }
    return {};
}

// Same loop as for the dimension styles, but an application id needs just its name and handle, so
// the record serves as its own state.
Result<void> dxf_read_table_app_id(DxfSectionContext& context, Document& document) {
    const auto make = [] {
        AppIdRecord r;
        // Stands when the record has no group 2.
        r.name = "ACAD";
        return r;
    };
    const auto apply = [](AppIdRecord& r, DxfPair pair) -> Result<void> {
        // A pair has a single code, so the text moved out here is not needed by the test for code
        // 5.
        if (pair.code == 2) r.name = std::move(pair.text);
        if (pair.code == 5) dxf_take_handle(r.handle, pair);
        return {};
    };
    const auto store = [&](AppIdRecord r) { document.app_ids.insert_or_replace(std::move(r)); };
    return dxf_read_record_loop(context, document, "APPID", make, apply, store, dxf_drop_pair);
}

}  // namespace cad
