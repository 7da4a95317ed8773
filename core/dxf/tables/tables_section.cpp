/*
 * Reads the TABLES section table by table. For each TABLE record the section loop takes the name
 * pair, and `read_table` looks up the name, empties the matching table, reads its header pairs and
 * hands the stream to the record reader for that name. Tables with an unknown name are skipped to
 * their end. All steps share one pair reader, so each must leave it at the pair the next one
 * expects, pushing back a pair that belongs to what follows.
 */
#include "core/dxf/tables/tables_section.h"

#include "core/dxf/dxf_record_frame.h"
#include "core/dxf/entities/dxf_common_groups.h"
#include "core/dxf/objects/dxf_group_values.h"
#include "core/dxf/record_recovery.h"
#include "core/dxf/tables/table_readers.h"
#include "core/platform/unicode.h"

namespace cad {

namespace {

using RecordReader = Result<void> (*)(DxfSectionContext&, Document&);

// Where the parts of one table go. The four pointers are set together for a known name and are all
// null for an unknown one, so testing one of them tells which case it is. The handle pointers lead
// into the document and last no longer than it does.
struct TableTarget {
    Handle* table_handle = nullptr;
    Handle* control_handle = nullptr;
    RecordReader read = nullptr;
    void (*clear)(Document&) = nullptr;
};

template <class R>
void clear_table(SymbolTable<R>& table) {
    table.clear();
}

// Matches the name exactly, so another case or surrounding blanks make it unknown. A new table
// needs its entry here, with both handles, a reader and a clearing function; `read_table` relies
// on the two handles being set together.
TableTarget table_target(std::string_view name, Document& d) {
    HeaderVariables& h = d.header;
    if (name == "BLOCK_RECORD") {
        return {&d.block_records.handle, &h.block_control_handle, dxf_read_table_block_record,
                [](Document& x) { clear_table(x.block_records); }};
    }
    if (name == "LAYER") {
        return {&d.layers.handle, &h.layer_control_handle, dxf_read_table_layer,
                [](Document& x) { clear_table(x.layers); }};
    }
    if (name == "STYLE") {
        return {&d.text_styles.handle, &h.style_control_handle, dxf_read_table_style,
                [](Document& x) { clear_table(x.text_styles); }};
    }
    if (name == "LTYPE") {
        return {&d.linetypes.handle, &h.linetype_control_handle, dxf_read_table_linetype,
                [](Document& x) { clear_table(x.linetypes); }};
    }
    if (name == "VIEW") {
        return {&d.views.handle, &h.view_control_handle, dxf_read_table_view,
                [](Document& x) { clear_table(x.views); }};
    }
    if (name == "UCS") {
        return {&d.ucs.handle, &h.ucs_control_handle, dxf_read_table_ucs,
                [](Document& x) { clear_table(x.ucs); }};
    }
    if (name == "VPORT") {
        return {&d.viewports.handle, &h.vport_control_handle, dxf_read_table_vport,
                [](Document& x) { clear_table(x.viewports); }};
    }
    if (name == "APPID") {
        return {&d.app_ids.handle, &h.appid_control_handle, dxf_read_table_app_id,
                [](Document& x) { clear_table(x.app_ids); }};
    }
    if (name == "DIMSTYLE") {
        return {&d.dim_styles.handle, &h.dimstyle_control_handle, dxf_read_table_dim_style,
                [](Document& x) { clear_table(x.dim_styles); }};
    }
    return {};
}

// Drops pairs up to and including (0, "ENDTAB"); a table without it ends at the pairs of
// `dxf_ends_table`, which is pushed back, with a warning.
Result<void> skip_table(DxfSectionContext& context, Document& document, const std::string& name) {
    DxfPairReader& reader = context.reader;
    for (;;) {
        auto next = reader.next_pair();
        if (!next) return std::move(next).error();
        if (!next->has_value()) return {};
        DxfPair& pair = **next;
        if (pair.code == 0 && pair.text == "ENDTAB") return {};
        if (dxf_ends_table(pair)) {
            // The report uses `pair.text`, so it has to precede the push-back, which moves the
            // pair away.
            dxf_report_not_closed(document, context.diagnostics, reader.location_ref(), name + " table",
                                  "ENDTAB", pair.text, "table-not-closed");
            reader.push_back(std::move(pair));
            return {};
        }
    }
}

// Expects the reader just after the table's name pair. The header pairs come first and the records
// after them, and the handles are assigned only once the whole header has been read.
Result<void> read_table(DxfSectionContext& context, Document& document, const std::string& name) {
    DxfPairReader& reader = context.reader;
    const TableTarget target = table_target(name, document);
    // Done before anything is read, so a second table of the same name in the section replaces the
    // records of the first and does not add to them.
    if (target.clear) target.clear(document);

    // Both are kept until the header ends because their order is not fixed: the dictionary group
    // can come before the handle that serves as its key.
    std::optional<Handle> header_handle;
    std::optional<Handle> dictionary;
    auto header = dxf_for_each_record_pair(reader, [&](DxfPair& pair) -> Result<void> {
        if (pair.code == 5) {
            header_handle = dxf_handle_trimmed_or_zero(pair.text);
        } else if (pair.code == 102 && platform::trim_white_space(pair.text) == "{ACAD_XDICTIONARY") {
            // Reads the group's pairs from the same reader, so they do not come back to this
            // callback as header pairs.
            auto group = dxf_read_xdictionary_group(reader);
            if (!group) return std::move(group).error();
            dictionary = *group;
        }
        return {};
    });
    if (!header) return header;
    // One handle goes to two places, the table and its control handle in the header variables.
    // Without a code-5 pair both keep their values and a dictionary that was read is dropped,
    // having no key. For an unknown table the dictionary is still recorded, although there is no
    // table handle to set.
    if (header_handle) {
        if (target.table_handle) {
            *target.table_handle = *header_handle;
            *target.control_handle = *header_handle;
        }
        if (dictionary) document.extension_dictionaries[*header_handle] = *dictionary;
    }
    if (!target.read) return skip_table(context, document, name);
    return target.read(context, document);
}

}  // namespace

Result<void> dxf_read_tables_section(DxfSectionContext& context, Document& document) {
    DxfPairReader& reader = context.reader;
    // A table whose frame cannot be read is dropped up to its next record, whose pairs are then
    // passed over until the next table.
    const auto drop = [&](const ReadError& error) {
        // In a strict read the error comes back and ends the section; in a lenient one only this
        // table is given up.
        return dxf_drop_damaged_record(reader, document, context.diagnostics, context.lenient, "TABLE",
                                       error);
    };
    // Records outside any table: a table whose (0, "TABLE") was lost.
    DxfStrayRecords strays;
    auto read = dxf_read_section_records(reader, "TABLE", strays, drop, [&]() -> Result<void> {
        auto name = reader.next_pair();
        if (!name) return std::move(name).error();
        // The stream ended right after (0, "TABLE"): there is no table to read, and this is not an
        // error.
        if (!name->has_value()) return {};
        if ((*name)->code != 2) {
            // A code-0 pair here is the next record or section marker.
            if ((*name)->code == 0) reader.push_back(std::move(**name));
            // Without a name pair the table is left unread. A pair with a code other than 0 and 2
            // is used up here, and the section loop continues from the one after it.
            return {};
        }
        return read_table(context, document, (*name)->text);
    });
    if (!read) return read;
    strays.report(document, context.diagnostics, "in the TABLES section");
    return {};
}

}  // namespace cad
