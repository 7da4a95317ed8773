/*
 * Feeds lists of DXF code and text pairs to dxf_read_tables_section and checks the Document that
 * comes out. The table and section helpers build the pairs, run_table_cases encodes them in the
 * text and binary write formats, and read_tables reads them into a fresh Document, so no state
 * passes from one case to the next. A case's check then looks at the stored records, the count of
 * records read, the error and the pairs still left in the source. Tests that need raw text, or the
 * document's values from before the read, call the section reader directly.
 */
#include "core/dxf/tables/tables_section.h"

#include <cmath>
#include <functional>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "core/model/objects/layout.h"
#include "tests/support/dxf_pair_writer.h"

namespace cad {
namespace {

using test::DxfTestPair;
using Pairs = std::vector<DxfTestPair>;

// What one read leaves behind, kept by value so that a check can look at it once the source is
// gone. The document starts from new_document and not from nothing, so a check can tell a default
// that survived from a record that was read.
struct TablesRead {
    Document document = new_document();
    // Records read, not records stored: three LAYER records with two distinct names give 3 here
    // and 2 layers in the document.
    std::uint64_t items = 0;
    // Empty when the read succeeded.
    std::optional<std::string> error;
    std::vector<std::string> after;  // texts of the pairs left after the section
};

// Reads a TABLES section (without its SECTION/TABLES pairs) into a new document.
TablesRead read_tables(const Pairs& pairs, test::DxfWriteFormat format = test::DxfWriteFormat::AsciiLf) {
    // The order below matters: the section reader and the read of the leftovers work on the same
    // source, so whatever the first leaves unread is what the second finds.
    TablesRead out;
    auto source = test::dxf_source_after_marker(pairs, format);
    DxfSectionContext context{*source};
    auto read = dxf_read_tables_section(context, out.document);
    // The count lives in the context and not in the result of the read, so it is known after a
    // failed read too.
    out.items = context.items;
    // A failure is stored and not asserted here, so a case that cares about success has to look at
    // error itself.
    if (!read) out.error = display_read_error(read.error());
    // Shows where the section reader stopped: it must take the ENDSEC pair and nothing behind it.
    for (const auto& pair : test::read_all_pairs(*source))
        out.after.push_back(pair.text);
    return out;
}

// One table of records.
Pairs table(const std::string& name, const std::vector<Pairs>& records, const Pairs& header = {{5, "2"}}) {
    // The same name serves the TABLE pair and the 0 pair of the records, so an unknown table built
    // here holds unknown records as well. A caller that passes its own header replaces the default
    // handle 2, and so can build a table without a handle.
    Pairs out = {{0, "TABLE"}, {2, name}};
    out.insert(out.end(), header.begin(), header.end());
    for (const auto& record : records) {
        // The 0 pair opens the record, so callers list just the pairs that follow it; an empty
        // record is still a record.
        out.push_back({0, name});
        out.insert(out.end(), record.begin(), record.end());
    }
    // Cases about a table that is not closed, or that has no name, write their pairs by hand
    // because this helper adds both.
    out.push_back({0, "ENDTAB"});
    return out;
}

// Joins the tables in the order given and closes them with ENDSEC. The opening SECTION and TABLES
// pairs are left out since the section reader starts behind them. With no tables the result is the
// ENDSEC pair alone.
Pairs section(std::vector<Pairs> tables) {
    Pairs out;
    for (const auto& t : tables)
        out.insert(out.end(), t.begin(), t.end());
    out.push_back({0, "ENDSEC"});
    return out;
}

// One input with the check of its result. The same check runs for the text and binary encodings,
// so its expectations must not depend on the format.
struct TableCase {
    const char* name;
    Pairs pairs;
    // Gets the result by const reference; what it looks up in the document is valid just for the
    // length of the call.
    std::function<void(const TablesRead&)> check;
    // Set for numbers that the binary encoding has no room for, such as 70000 under code 62, which
    // binary DXF stores in 16 bits.
    bool text_only = false;
};

// Runs the cases once per write format. An ASSERT that fails inside a check leaves that check
// alone, so the cases and formats after it still run.
void run_table_cases(const std::vector<TableCase>& cases) {
    for (const auto format : test::ALL_DXF_WRITE_FORMATS) {
        const bool binary =
            format == test::DxfWriteFormat::Binary1 || format == test::DxfWriteFormat::Binary2;
        for (const auto& c : cases) {
            if (c.text_only && binary) continue;
            // The checks are lambdas shared by several formats, so a failure can be told apart
            // just by the case and format named here.
            SCOPED_TRACE(std::string(c.name) + " " + test::dxf_write_format_name(format));
            // The temporary result lives until the check returns, which is why checks may hold
            // references into its document.
            c.check(read_tables(c.pairs, format));
        }
    }
}

// Covers the frame around records: which tables count, where a table or the section ends, and what
// the table header sets. A table that is present empties its defaults first; one that is absent
// leaves them alone.
TEST(DxfTables, Framing) {
    run_table_cases({
        {"no tables keeps the defaults", section({}),
         [](const TablesRead& r) {
             // The section holds ENDSEC alone, so the layer and the viewport of a new document
             // must both survive.
             EXPECT_TRUE(r.document.layers.find("0"));
             EXPECT_TRUE(r.document.viewports.find("*Active"));
             EXPECT_EQ(r.items, 0u);
         }},
        {"a layer table replaces the defaults", section({table("LAYER", {{{2, "WALLS"}}})}),
         [](const TablesRead& r) {
             // A size of 1 shows that the default layer "0" is gone and was not merged with the
             // new record.
             ASSERT_EQ(r.document.layers.size(), 1u);
             EXPECT_EQ(r.document.layers.at(0).name, "WALLS");
             EXPECT_EQ(r.items, 1u);
         }},
        {"names are exact", section({table("layer", {{{2, "WALLS"}}})}),
         [](const TablesRead& r) {
             // Table names are compared by case, unlike record names: "layer" is an unknown table,
             // so its record is dropped and the default layer stays.
             EXPECT_TRUE(r.document.layers.find("0"));
             EXPECT_FALSE(r.document.layers.find("WALLS"));
         }},
        {"header handle", section({table("LAYER", {}, {{5, "2A"}, {70, "1"}})}),
         [](const TablesRead& r) {
             // Handles are hexadecimal. The same value goes to the table and to the header, and
             // the two must stay equal because both identify this table.
             EXPECT_EQ(r.document.layers.handle, Handle{0x2A});
             EXPECT_EQ(r.document.header.layer_control_handle, Handle{0x2A});
         }},
        {"bad header handle gives 0", section({table("LTYPE", {}, {{5, "ZZ"}})}),
         [](const TablesRead& r) {
             // A handle that does not parse overwrites the default with 0. That differs from a
             // header with no code 5, which keeps the handle of the new document.
             EXPECT_EQ(r.document.linetypes.handle, Handle{0});
             EXPECT_EQ(r.document.header.linetype_control_handle, Handle{0});
         }},
        {"dictionary of a header with a handle",
         section({table("STYLE", {}, {{5, " 3 "}, {102, "{ACAD_XDICTIONARY"}, {360, "40"}, {102, "}"}})}),
         [](const TablesRead& r) {
             // Spaces around a header handle are dropped, so " 3 " gives 3, while a record handle
             // with a leading space gives 0. The dictionary is stored under the handle of its
             // owner.
             EXPECT_EQ(r.document.text_styles.handle, Handle{3});
             EXPECT_EQ(r.document.extension_dictionaries.at(3), Handle{0x40});
         }},
        {"no handle, no dictionary",
         section({table("VIEW", {}, {{102, "{ACAD_XDICTIONARY"}, {360, "40"}, {102, "}"}})}),
         [](const TablesRead& r) {
             // Without a code 5 there is no key to store the dictionary under, so it is dropped,
             // even though the table still has its default handle.
             EXPECT_TRUE(r.document.extension_dictionaries.empty());
             EXPECT_EQ(r.document.views.handle, new_document().views.handle);
         }},
        {"a missing ENDTAB ends the table at ENDSEC",
         Pairs{{0, "TABLE"},
               {2, "LAYER"},
               {0, "LAYER"},
               {2, "A"},
               {0, "ENDSEC"},
               {0, "SECTION"},
               {2, "X"},
               {0, "LAYER"},
               {2, "B"},
               {0, "EOF"}},
         [](const TablesRead& r) {
             EXPECT_FALSE(r.error);
             // One layer: the LAYER record behind ENDSEC belongs to whatever follows the section
             // and must not be read as part of this table.
             EXPECT_EQ(r.document.layers.size(), 1u);
             // ENDSEC closes both the open table and the section and is itself consumed, so the
             // leftovers begin with SECTION.
             EXPECT_EQ(r.after, (std::vector<std::string>{"SECTION", "X", "LAYER", "B", "EOF"}));
         }},
        {"TABLE without a name",
         Pairs{{0, "TABLE"}, {70, "1"}, {0, "LAYER"}, {2, "A"}, {0, "ENDSEC"}, {0, "EOF"}},
         [](const TablesRead& r) {
             // The pair after TABLE is a 70 and not a 2, so the table has no known kind. Its LAYER
             // record is skipped and the default layer stays, yet reading still runs on to ENDSEC.
             EXPECT_TRUE(r.document.layers.find("0"));
             EXPECT_EQ(r.after, std::vector<std::string>{"EOF"});
         }},
        {"unknown table is skipped", section({table("FOO", {{{2, "x"}}}), table("APPID", {{{2, "A"}}})}),
         [](const TablesRead& r) {
             // Skipping has to stop at the end of FOO so that APPID is still read. The skipped
             // record adds nothing to the count, which is why items is 1 and not 2.
             EXPECT_EQ(r.document.app_ids.size(), 1u);
             EXPECT_EQ(r.items, 1u);
         }},
    });
}

// A failing source must not cost the records that were already complete. Raw text is used because
// the pair writer could not produce a group code that is no number.
TEST(DxfTables, ReaderErrorKeepsEarlierRecords) {
    auto source = test::dxf_source_text(
        "0\nDXF\n0\nTABLE\n2\nLAYER\n0\nLAYER\n2\nA\n0\nLAYER\n2\nB\n0\nLAYER\n2\nC\nbad\n");
    (void)source->next_pair();
    Document d = new_document();
    DxfSectionContext context{*source};
    auto read = dxf_read_tables_section(context, d);
    ASSERT_FALSE(read);
    EXPECT_EQ(display_read_error(read.error()), "Parse error: Invalid DXF code at line 19: 'bad'");
    // A and B were closed by the 0 pair of the next record. C was still open when the error came,
    // so it is neither stored nor counted.
    EXPECT_EQ(d.layers.size(), 2u);
    EXPECT_EQ(context.items, 2u);
}

// Covers the fields of a layer, and with them rules that other records share: handle texts,
// extension dictionaries and records with the same name.
TEST(DxfTables, Layers) {
    const auto layer = [](const TablesRead& r, const char* name) -> const LayerRecord& {
        // Static because the lambda returns a reference, which would dangle if it named a local.
        // It stands in for a layer that is not found, so the check goes on with default values and
        // does not dereference null.
        static const LayerRecord none;
        const LayerRecord* l = r.document.layers.find(name);
        // EXPECT and not ASSERT, since ASSERT needs a function that returns void.
        EXPECT_TRUE(l) << name;
        return l ? *l : none;
    };
    run_table_cases({
        {"defaults", section({table("LAYER", {{{2, "WALL"}}})}),
         [&](const TablesRead& r) {
             const auto& l = layer(r, "WALL");
             EXPECT_EQ(l.linetype_name, "Continuous");
             EXPECT_EQ(l.color, EntityColor::index(7));
             EXPECT_EQ(l.line_weight.kind, LineWeightKind::Default);
             EXPECT_TRUE(l.plot);
             EXPECT_FALSE(l.is_off);
             EXPECT_EQ(l.transparency, 0);
         }},
        {"colour numbers",
         section({table("LAYER", {{{2, "A"}, {62, "-5"}},
                                  {{2, "B"}, {62, "0"}},
                                  {{2, "C"}, {62, "256"}},
                                  {{2, "D"}, {62, "300"}},
                                  {{2, "E"}, {62, "-300"}},
                                  {{2, "F"}, {420, "16744448"}, {62, "-3"}},
                                  {{2, "G"}, {62, "3"}, {420, "16744448"}}})}),
         [&](const TablesRead& r) {
             // The sign of code 62 switches the layer off and its magnitude is the colour: -5
             // means off with index 5.
             EXPECT_TRUE(layer(r, "A").is_off);
             EXPECT_EQ(layer(r, "A").color, EntityColor::index(5));
             // 0 and 256 are no palette entries; they stand for by-block and by-layer.
             EXPECT_EQ(layer(r, "B").color, EntityColor::by_block());
             EXPECT_EQ(layer(r, "C").color, EntityColor::by_layer());
             // Beyond 256 the number names no colour and the default 7 is used. The sign still
             // counts, so -300 gives index 7 on a layer that is off.
             EXPECT_EQ(layer(r, "D").color, EntityColor::index(7));
             EXPECT_TRUE(layer(r, "E").is_off);
             EXPECT_EQ(layer(r, "E").color, EntityColor::index(7));
             // 16744448 is 0xFF8000, thus red 255, green 128, blue 0. The true colour wins over
             // code 62 in either order, but a negative 62 after it must still switch the layer
             // off.
             EXPECT_EQ(layer(r, "F").color, EntityColor::rgb(255, 128, 0));
             EXPECT_TRUE(layer(r, "F").is_off);
             EXPECT_EQ(layer(r, "G").color, EntityColor::rgb(255, 128, 0));
         }},
        {"a 62 beyond 16 bits is ignored", section({table("LAYER", {{{2, "A"}, {62, "70000"}}})}),
         [&](const TablesRead& r) {
             // 70000 does not fit in 16 bits. The pair has no effect at all, so both the colour
             // and the on state keep their defaults.
             EXPECT_EQ(layer(r, "A").color, EntityColor::index(7));
             EXPECT_FALSE(layer(r, "A").is_off);
         },
         true},
        {"colour -32768 is noted and reading goes on",
         section({table("LAYER", {{{2, "A"}, {62, "-32768"}}, {{2, "B"}}})}),
         [&](const TablesRead& r) {
             EXPECT_FALSE(r.error);
             // -32768 is the one 16-bit value whose magnitude, 32768, does not fit in 16 bits. The
             // layer is still off and takes colour 7, and the problem becomes a notification and
             // not an error, so layer B is read too.
             EXPECT_TRUE(layer(r, "A").is_off);
             EXPECT_EQ(layer(r, "A").color, EntityColor::index(7));
             ASSERT_EQ(r.document.notifications.entries.size(), 1u);
             EXPECT_EQ(r.document.notifications.entries[0].message, "Invalid LAYER color index -32768");
             EXPECT_EQ(r.document.notifications.entries[0].kind, NOTIFICATION_FAILURE);
             EXPECT_EQ(r.document.layers.size(), 2u);
         }},
        {"flags and line weights",
         section({table("LAYER", {{{2, "A"}, {70, "23"}, {370, "-1"}, {290, "0"}},
                                  {{2, "B"}, {370, "-2"}},
                                  {{2, "C"}, {370, "25"}},
                                  {{2, "D"}, {370, "-4"}}})}),
         [&](const TablesRead& r) {
             const auto& a = layer(r, "A");
             // 23 is 1 + 2 + 4 + 16: frozen, frozen in new viewports, locked and dependent on an
             // external reference.
             EXPECT_TRUE(a.is_frozen && a.is_frozen_in_new_viewports && a.is_locked && a.is_xref_dependent);
             EXPECT_EQ(a.line_weight.kind, LineWeightKind::ByLayer);
             EXPECT_FALSE(a.plot);
             EXPECT_EQ(layer(r, "B").line_weight.kind, LineWeightKind::ByBlock);
             EXPECT_EQ(layer(r, "C").line_weight, (LineWeight{LineWeightKind::Value, 25}));
             // -1 and -2 have kinds of their own. Another negative number such as -4 is kept as a
             // plain value, so it is not lost.
             EXPECT_EQ(layer(r, "D").line_weight, (LineWeight{LineWeightKind::Value, -4}));
         }},
        {"plot styles", section({table("LAYER", {{{2, "A"}, {390, "3F"}}, {{2, "B"}}})}),
         [&](const TablesRead& r) {
             EXPECT_EQ(layer(r, "A").plot_style_handle, Handle{0x3F});
             EXPECT_EQ(layer(r, "B").plot_style_handle, Handle{0});
         }},
        {"transparency",
         section({table("LAYER", {{{2, "A"}, {1001, "AcCmTransparency"}, {1071, "33554508"}},
                                  {{2, "B"}, {1001, "AcCmTransparency"}, {1071, "16777292"}},
                                  {{2, "C"}, {1001, "AcCmTransparency"}, {1070, "5"}, {6, "DASHED"}}})}),
         [&](const TablesRead& r) {
             // 33554508 is 0x0200004C. The low byte 0x4C is 76, and the stored transparency is 255
             // - 76 = 179.
             EXPECT_EQ(layer(r, "A").transparency, 179);
             // 16777292 is 0x0100004C: the low byte is the same but the top byte is 1 and not 2,
             // so it sets no transparency.
             EXPECT_EQ(layer(r, "B").transparency, 0);
             EXPECT_EQ(layer(r, "C").transparency, 0);
             // The extended data hold a 1070 where a 1071 is needed. Reading must carry on behind
             // them, so the code 6 that follows still sets the linetype.
             EXPECT_EQ(layer(r, "C").linetype_name, "DASHED");
         }},
        {"record dictionary",
         section(
             {table("LAYER", {{{2, "A"}, {5, "10"}, {102, "{ACAD_XDICTIONARY"}, {360, "1F"}, {102, "}"}}})}),
         [&](const TablesRead& r) { EXPECT_EQ(r.document.extension_dictionaries.at(0x10), Handle{0x1F}); }},
        {"stray pairs set the table handle",
         section({table("LAYER", {{{2, "A"}}, {{2, "B"}}}, {{5, "2"}}),
                  Pairs{{0, "TABLE"}, {2, "LTYPE"}, {0, "ENDTAB"}}}),
         [&](const TablesRead& r) { EXPECT_EQ(r.document.layers.handle, Handle{2}); }},
        {"stray code 5 after an unknown record",
         section({Pairs{{0, "TABLE"},
                        {2, "LAYER"},
                        {5, "2"},
                        {0, "XYZ"},
                        {5, "2B"},
                        {102, "{ACAD_XDICTIONARY"},
                        {360, "77"},
                        {102, "}"},
                        {0, "LAYER"},
                        {2, "A"},
                        {0, "ENDTAB"}}}),
         [&](const TablesRead& r) {
             // The unknown record XYZ is not skipped as a whole: its pairs count as pairs of the
             // table. Its code 5 therefore replaces the earlier 2 with 2B, and its dictionary is
             // stored under 2B.
             EXPECT_EQ(r.document.layers.handle, Handle{0x2B});
             EXPECT_EQ(r.document.header.layer_control_handle, Handle{0x2B});
             EXPECT_EQ(r.document.extension_dictionaries.at(0x2B), Handle{0x77});
         }},
        {"same name twice keeps one record in the first place",
         section({table("LAYER", {{{2, "Door"}, {62, "1"}}, {{2, "X"}}, {{2, "DOOR"}, {62, "2"}}})}),
         [&](const TablesRead& r) {
             ASSERT_EQ(r.document.layers.size(), 2u);
             // Names match without regard to case. The later record takes the place of the earlier
             // one, spelling and colour included, so position 0 holds "DOOR" and X stays at
             // position 1.
             EXPECT_EQ(r.document.layers.at(0).name, "DOOR");
             EXPECT_EQ(r.document.layers.at(0).color, EntityColor::index(2));
             EXPECT_EQ(r.items, 3u);
         }},
        {"handle texts",
         section({table("LAYER", {{{2, "A"}, {5, " 2A"}},
                                  {{2, "B"}, {5, "+2A"}},
                                  {{2, "C"}, {5, "-2A"}},
                                  {{2, "D"}, {5, "0000000000000000001"}},
                                  {{2, "E"}, {5, "10000000000000000"}}})}),
         [&](const TablesRead& r) {
             // A record handle is parsed strictly: a leading space or a minus sign gives 0, while
             // a plus sign is accepted.
             EXPECT_EQ(layer(r, "A").handle, Handle{0});
             EXPECT_EQ(layer(r, "B").handle, Handle{0x2A});
             EXPECT_EQ(layer(r, "C").handle, Handle{0});
             // Length alone is no error. These 19 digits are mostly leading zeros and give 1,
             // whereas the 17 digits of E are 2 to the power 64, one more than 64 bits can hold,
             // and give 0.
             EXPECT_EQ(layer(r, "D").handle, Handle{1});
             EXPECT_EQ(layer(r, "E").handle, Handle{0});
         }},
    });
}

// Covers linetype records, where code 49 starts a new dash element and the codes after it describe
// that element until the next 49.
TEST(DxfTables, Linetypes) {
    const auto ltype = [](const TablesRead& r, const char* name) -> const LinetypeRecord& {
        static const LinetypeRecord none;
        const LinetypeRecord* l = r.document.linetypes.find(name);
        EXPECT_TRUE(l) << name;
        return l ? *l : none;
    };
    run_table_cases({
        {"plain dashes",
         section({table("LTYPE", {{{2, "D"}, {49, "0.5"}, {74, "0"}, {49, "-0.25"}, {74, "0"}}})}),
         [&](const TablesRead& r) {
             const auto& l = ltype(r, "D");
             // Two 49 pairs give two elements. The sign of a length is kept, since a negative
             // length is a gap.
             ASSERT_EQ(l.elements.size(), 2u);
             EXPECT_EQ(l.elements[0].length, 0.5);
             EXPECT_EQ(l.elements[0].complex_type, 0);
             EXPECT_EQ(l.elements[1].length, -0.25);
             EXPECT_EQ(l.description, "");
         }},
        {"GAS",
         section({table("LTYPE", {{{2, "GAS"},
                                   {3, "Gas line"},
                                   {73, "1"},
                                   {49, "0.5"},
                                   {74, "2"},
                                   {75, "0"},
                                   {340, "11"},
                                   {46, "0.1"},
                                   {50, "0"},
                                   {44, "-0.1"},
                                   {45, "-0.05"},
                                   {9, "GAS"}}})}),
         [&](const TablesRead& r) {
             const auto& l = ltype(r, "GAS");
             ASSERT_EQ(l.elements.size(), 1u);
             const auto& e = l.elements[0];
             // Code 74 is a set of bits: 1 for absolute rotation, 2 for text, 4 for a shape. 2 is
             // thus text with relative rotation, and the 5 of the shape case is 4 + 1.
             EXPECT_EQ(e.complex_type, 2);  // text, relative rotation
             EXPECT_EQ(e.text, "GAS");
             EXPECT_EQ(e.style_handle, Handle{0x11});
             EXPECT_EQ(e.scale, 0.1);
             EXPECT_EQ(e.rotation, 0.0);
             EXPECT_EQ(e.offset_x, -0.1);
             EXPECT_EQ(e.offset_y, -0.05);
             EXPECT_EQ(l.description, "Gas line");
         }},
        {"shape with absolute rotation",
         section({table("LTYPE", {{{2, "S"}, {49, "0.5"}, {74, "5"}, {75, "132"}, {50, "90"}}})}),
         [&](const TablesRead& r) {
             const auto& e = ltype(r, "S").elements.at(0);
             EXPECT_EQ(e.complex_type, 5);
             EXPECT_EQ(e.shape_number, 132);
             // Rotation comes in degrees and is stored in radians, so 90 becomes pi / 2. The
             // comparison allows for rounding in the conversion.
             EXPECT_DOUBLE_EQ(e.rotation, std::numbers::pi / 2);
         }},
        {"75 without 74 is ignored; 44 before 49 too",
         section({table("LTYPE", {{{2, "P"}, {44, "3"}, {49, "0.5"}, {75, "7"}}})}),
         [&](const TablesRead& r) {
             const auto& e = ltype(r, "P").elements.at(0);
             // The 44 comes before the first 49, when there is no element to put it in, and the 75
             // needs a 74 that marks the element as complex. Neither leaves a trace.
             EXPECT_EQ(e.complex_type, 0);
             EXPECT_EQ(e.shape_number, 0);
             EXPECT_EQ(e.offset_x, 0.0);
         }},
        {"46 and 50 read their trimmed texts; a text that is no number gives the default",
         section({table("LTYPE", {{{2, "T"}, {49, "1"}, {74, "4"}, {46, "2 "}, {50, "x"}}})}),
         [&](const TablesRead& r) {
             const auto& e = ltype(r, "T").elements.at(0);
             EXPECT_EQ(e.scale, 2.0);
             EXPECT_EQ(e.rotation, 0.0);
         }},
        {"count is a hint",
         section({table("LTYPE", {{{2, "C"}, {73, "2"}, {49, "1"}, {49, "2"}, {49, "3"}}})}),
         [&](const TablesRead& r) { EXPECT_EQ(ltype(r, "C").elements.size(), 3u); }},
        {"negative count is noted", section({table("LTYPE", {{{2, "N"}, {73, "-1"}, {49, "1"}}})}),
         [&](const TablesRead& r) {
             EXPECT_FALSE(r.error);
             // A count of -1 just adds a notification. The elements come from the 49 pairs
             // themselves, as they do when the count is too small.
             EXPECT_EQ(ltype(r, "N").elements.size(), 1u);
             ASSERT_EQ(r.document.notifications.entries.size(), 1u);
             EXPECT_EQ(r.document.notifications.entries[0].message, "Negative LTYPE element count");
         }},
        {"no name is Continuous", section({table("LTYPE", {{{3, "a"}}, {{3, "b"}}})}),
         [&](const TablesRead& r) {
             // Both records lack a name and fall back to Continuous, so the second replaces the
             // first and its description "b" is the one left.
             EXPECT_EQ(r.document.linetypes.size(), 1u);
             EXPECT_EQ(ltype(r, "Continuous").description, "b");
         }},
    });
}

// Covers the records that hold points and angles, where a file may give just some coordinates, and
// viewports, which unlike other tables may share a name.
TEST(DxfTables, ViewportsViewsAndUcs) {
    run_table_cases({
        {"viewport defaults and values",
         section(
             {table("VPORT", {{{2, "*Active"}},
                              {{2, "V2"},
                               {11, "4"},
                               {16, "0"},
                               {26, "0"},
                               {40, "12.5"},
                               {50, "90"},
                               {51, "45"},
                               {71, "3"},
                               {74, "2"},
                               {281, "7"},
                               {63, "-300"},
                               {292, "0"},
                               {5, "1A"},
                               {1001, "ACAD"},
                               {1000, "t"}},
                              {{2, "V3"}, {71, "16"}, {281, "4"}, {421, "16711680"}, {63, "5"}, {5, "+1A"}},
                              {{2, "V4"}, {71, "256"}, {421, "16711680"}, {5, "-1A"}}})}),
         [](const TablesRead& r) {
             const auto& d = r.document;
             ASSERT_EQ(d.viewports.size(), 4u);
             const auto& a = d.viewports.at(0);
             // The first record has nothing but a name, so these are the defaults that a sparse
             // file ends up with.
             EXPECT_EQ(a.view_height, 10.0);
             EXPECT_EQ(a.grid_spacing, (Point2{10, 10}));
             EXPECT_EQ(a.circle_zoom_percent, 100);
             EXPECT_EQ(a.ambient_color, EntityColor::index(250));
             const auto& v2 = d.viewports.at(1);
             // The record gives x alone, so y keeps its default 1. In the same way a direction
             // given as 16 and 26 keeps its default z of 1, which prevents a null vector.
             EXPECT_EQ(v2.upper_right, (Point2{4, 1}));
             EXPECT_EQ(v2.view_direction, (Point3{0, 0, 1}));
             EXPECT_EQ(v2.view_height, 12.5);
             // Angles are compared exactly and not within a tolerance, so the product of degrees
             // and the factor 0.017453292519943295 must come out bit for bit.
             EXPECT_EQ(v2.snap_rotation, 1.5707963267948966);
             EXPECT_EQ(v2.twist_angle, 45 * 0.017453292519943295);
             // 71 is a set of bits: 3 is 1 + 2, perspective and front clipping, without the 4 for
             // back clipping.
             EXPECT_TRUE(v2.perspective && v2.front_clipping && !v2.back_clipping);
             // 74 is 2, so the bit 1 for a visible icon is clear and the bit 2 for an icon at the
             // origin is set.
             EXPECT_FALSE(v2.ucs_icon_on);
             EXPECT_TRUE(v2.ucs_icon_at_origin);
             // The render mode 7 is out of range and gives 0, while the 4 of V3 is kept.
             EXPECT_EQ(v2.render_mode, 0);
             // -300 ends up as index 255 here. A layer colour of -300 gives 7 instead, so the two
             // conversions must not be merged.
             EXPECT_EQ(v2.ambient_color, EntityColor::index(255));
             EXPECT_FALSE(v2.default_lighting_on);
             EXPECT_EQ(v2.handle, Handle{0x1A});
             const auto& v3 = d.viewports.at(2);
             EXPECT_TRUE(v3.front_clip_not_at_eye && !v3.perspective);
             EXPECT_EQ(v3.render_mode, 4);
             // The indexed colour comes after the true colour and replaces it. For viewports the
             // last of the two pairs counts, unlike for layers.
             EXPECT_EQ(v3.ambient_color, EntityColor::index(5));
             EXPECT_EQ(v3.handle, Handle{0x1A});
             const auto& v4 = d.viewports.at(3);
             // 256 has none of the tested bits. It must not be cut down to a byte or otherwise
             // read as one of the lower flags.
             EXPECT_FALSE(v4.front_clip_not_at_eye || v4.perspective);
             EXPECT_EQ(v4.ambient_color, EntityColor::rgb(255, 0, 0));
             EXPECT_EQ(v4.handle, Handle{0});
         }},
        {"empty VPORT table has no *Active", section({table("VPORT", {})}),
         [](const TablesRead& r) { EXPECT_TRUE(r.document.viewports.empty()); }},
        {"duplicate viewports are kept",
         section({table("VPORT", {{{2, "*Active"}}, {{2, "*ACTIVE"}}, {{2, "*Active"}}})}),
         [](const TablesRead& r) {
             // Several viewports named *Active describe a divided screen, so records are appended
             // and not matched by name, and each keeps its own spelling.
             ASSERT_EQ(r.document.viewports.size(), 3u);
             EXPECT_EQ(r.document.viewports.at(1).name, "*ACTIVE");
             EXPECT_EQ(r.items, 3u);
         }},
        {"a VPORT at the end of the stream", Pairs{{0, "TABLE"}, {2, "VPORT"}, {0, "VPORT"}},
         [](const TablesRead& r) {
             // The stream ends right after the 0 pair. The open record must still be stored, and
             // with no name given it becomes *Active.
             ASSERT_EQ(r.document.viewports.size(), 1u);
             EXPECT_EQ(r.document.viewports.at(0).name, "*Active");
         }},
        {"views",
         section({table("VIEW", {{{2, "V"}},
                                 {{2, "W"},
                                  {11, "0.5"},
                                  {21, "0.25"},
                                  {50, "90"},
                                  {281, "7"},
                                  {63, "-300"},
                                  {292, "0"},
                                  {70, "65"},
                                  {72, "1"}},
                                 {{2, "X"}, {281, "4"}, {63, "1"}, {421, "255"}, {10, "1"}}})}),
         [](const TablesRead& r) {
             const auto& v = *r.document.views.find("V");
             EXPECT_EQ(v.height, 1.0);
             EXPECT_EQ(v.lens_length, 50.0);
             EXPECT_EQ(v.direction, (Point3{0, 0, 1}));
             EXPECT_EQ(v.ambient_color, EntityColor::index(250));
             EXPECT_EQ(v.default_lighting_type, 1);
             EXPECT_TRUE(v.default_lighting_on);
             const auto& w = *r.document.views.find("W");
             // Codes 11 and 21 are given and 31 is not, and z becomes 0. A view direction thus
             // does not keep the default z of 1, as a viewport direction does.
             EXPECT_EQ(w.direction, (Point3{0.5, 0.25, 0}));
             EXPECT_EQ(w.twist_angle, 90 * 0.017453292519943295);
             EXPECT_EQ(w.render_mode, 0);
             EXPECT_EQ(w.ambient_color, EntityColor::index(255));
             EXPECT_FALSE(w.default_lighting_on);
             // 65 is 64 + 1, referenced and paper space; the bit 16 for an external reference is
             // clear.
             EXPECT_TRUE(w.paper_space && w.referenced && !w.xref_dependent);
             EXPECT_TRUE(w.ucs_associated);
             const auto& x = *r.document.views.find("X");
             EXPECT_EQ(x.render_mode, 4);
             // The true colour 255 is 0x0000FF, pure blue. It follows the 63 and so replaces index
             // 1.
             EXPECT_EQ(x.ambient_color, EntityColor::rgb(0, 0, 255));
             EXPECT_EQ(x.center, (Point3{0, 0, 0}));
         }},
        {"ucs",
         section({table("UCS", {{{10, "1"}, {20, "2"}, {13, "5"}, {23, "6"}, {33, "7"}},
                                {{11, "0"}, {21, "1"}, {31, "0"}}})}),
         [](const TablesRead& r) {
             ASSERT_EQ(r.document.ucs.size(), 1u);
             const auto& u = r.document.ucs.at(0);
             EXPECT_EQ(u.name, "World");
             // Both records are unnamed and become World. The second replaces the first and is not
             // merged into it, so the origin is back at its default and not at (1, 2, 0).
             EXPECT_EQ(u.origin, (Point3{0, 0, 0}));
             EXPECT_EQ(u.x_axis, (Point3{0, 1, 0}));
             EXPECT_EQ(r.items, 2u);
         }},
    });
}

// Covers dimension styles, whose codes differ from those of other records, along with text styles
// and application ids.
TEST(DxfTables, DimStylesStylesAppIds) {
    run_table_cases({
        {"dimension style",
         section({table(
             "DIMSTYLE",
             {{{2, "S"}},
              {{2, "T"},
               {70, "0"},
               {70, "5"},
               {5, "ARROW"},
               {105, "1A"},
               {90, "65537"},
               {290, "1"},
               {294, "1"},
               {50, "45"},
               {173, "0"},
               {40, "2"},
               {278, "44"},
               {342, "3F"}},
              {{2, "U"}, {70, "16"}, {1001, "AcadAnnotative"}, {1070, "1"}, {0, "DIMSTYLE"}, {2, "V"}}})}),
         [](const TablesRead& r) {
             const auto& s = *r.document.dim_styles.find("S");
             EXPECT_EQ(s.dimscale, 1.0);
             EXPECT_EQ(s.dimasz, 0.18);
             EXPECT_EQ(s.dimgap, 0.625);
             EXPECT_EQ(s.dimaltf, 25.4);
             EXPECT_EQ(s.dimtad, 1);
             EXPECT_TRUE(s.dimsah);
             // The separator is a character code: 46 is the full stop, and the 44 read for T is a
             // comma.
             EXPECT_EQ(s.dimdsep, 46);
             EXPECT_EQ(s.dimlwd, -2);
             EXPECT_EQ(s.dimpost, "<>");
             const auto& t = *r.document.dim_styles.find("T");
             // The second 70 in the record, with the value 5, must not overwrite the flags set by
             // the first.
             EXPECT_EQ(t.flags, 0);
             // In a DIMSTYLE record code 5 is a block name and the handle comes from code 105.
             // Reading 5 as a handle, as elsewhere, would lose both.
             EXPECT_EQ(t.dimblk, "ARROW");
             EXPECT_EQ(t.handle, Handle{0x1A});
             // 65537 is 0x10001, and the low 16 bits that are kept give 1.
             EXPECT_EQ(t.dimarcsym, 1);
             EXPECT_TRUE(t.dimfxlon);
             EXPECT_TRUE(t.dimtxtdirection);
             // This angle stays in degrees, unlike the oblique angle of a text style, which is
             // turned into radians.
             EXPECT_EQ(t.dimjogang, 45.0);
             EXPECT_FALSE(t.dimsah);
             EXPECT_EQ(t.dimscale, 2.0);
             EXPECT_EQ(t.dimdsep, 44);
             EXPECT_EQ(t.dimblk_handle, Handle{0x3F});
             EXPECT_TRUE(r.document.dim_styles.find("U")->is_xref_dependent);
             // The record U carries the 0 pair of a further DIMSTYLE after its extended data. That
             // pair must end the extended data and open V, which makes four records.
             EXPECT_TRUE(r.document.dim_styles.find("V"));
             EXPECT_EQ(r.items, 4u);
         }},
        {"90 beyond 32 bits is ignored", section({table("DIMSTYLE", {{{2, "S"}, {90, "5000000000"}}})}),
         [](const TablesRead& r) { EXPECT_EQ(r.document.dim_styles.find("S")->dimarcsym, 0); }, true},
        {"text styles",
         section({table("STYLE", {{{2, "ROMANS"},
                                   {3, "romans.shx"},
                                   {40, "0"},
                                   {41, "0.8"},
                                   {50, "15"},
                                   {70, "5"},
                                   {71, "6"},
                                   {5, "1A"}},
                                  {{2, "standard"}, {5, "1G"}, {1001, "ACAD"}, {1000, "x"}, {1071, "3"}}})}),
         [](const TablesRead& r) {
             const auto& d = r.document;
             ASSERT_EQ(d.text_styles.size(), 2u);
             const auto& s = *d.text_styles.find("ROMANS");
             EXPECT_EQ(s.font_file, "romans.shx");
             EXPECT_EQ(s.width_factor, 0.8);
             EXPECT_EQ(s.oblique_angle, 15 * 0.017453292519943295);
             // Two codes share the work: 70 is 5, which is 1 + 4 for shape file and vertical, and
             // 71 is 6, which is 2 + 4 for backward and upside down.
             EXPECT_TRUE(s.is_shape_file && s.is_vertical && s.is_backward && s.is_upside_down);
             EXPECT_EQ(s.handle, Handle{0x1A});
             EXPECT_EQ(d.text_styles.find("STANDARD")->name, "standard");
             // "1G" is not a hexadecimal number as a whole, so the handle is 0 and not the 1 that
             // its first digit would give.
             EXPECT_EQ(d.text_styles.find("STANDARD")->handle, Handle{0});
         }},
        {"application ids",
         section({table("APPID", {{{70, "0"}}, {{2, "ACAD"}, {5, "12"}}, {{2, "acad"}, {5, "13"}}})}),
         [](const TablesRead& r) {
             ASSERT_EQ(r.document.app_ids.size(), 1u);
             // Three records are read but one entry is left. ACAD and acad are the same name, and
             // the later record supplies both the spelling and the handle.
             EXPECT_EQ(r.document.app_ids.at(0).name, "acad");
             EXPECT_EQ(r.document.app_ids.at(0).handle, Handle{0x13});
             EXPECT_EQ(r.items, 3u);
         }},
    });
}

// Block records follow their own rules: those with the same name are merged, and the header and
// the layouts must follow when model or paper space gets a new handle.
TEST(DxfTables, BlockRecordsMergeAndFixLayouts) {
    Document d = new_document();
    // Both handles are taken before the read, because the read replaces them in the header and the
    // layout check below needs the old values.
    const Handle old_model = d.header.model_space_block_handle;
    const Handle old_paper = d.header.paper_space_block_handle;
    const Pairs pairs =
        section({table("BLOCK_RECORD", {{{2, "*MODEL_SPACE"}, {5, "1F"}},
                                        {{2, "*Paper_Space"}, {5, "1B"}},
                                        {{2, "Door"}, {5, "30"}, {280, "0"}},
                                        {{2, "DOOR"}, {5, "31"}, {340, "40"}, {70, "4"}, {281, "1"}},
                                        {{5, "50"}}})});
    auto source = test::dxf_source_after_marker(pairs);
    DxfSectionContext context{*source};
    ASSERT_TRUE(dxf_read_tables_section(context, d));
    EXPECT_EQ(context.items, 5u);
    // The last record has no name and counts as model space, so its 0x50 replaces the 0x1F that
    // the first record had set.
    EXPECT_EQ(d.header.model_space_block_handle, Handle{0x50});
    EXPECT_EQ(d.header.paper_space_block_handle, Handle{0x1B});
    const BlockRecord& door = *block_record_by_name(d.block_records, "Door");
    // The first spelling stays when records are merged, whereas a repeated layer takes the later
    // one. The handle comes from the second record, 0x31 and not 0x30.
    EXPECT_EQ(door.name, "Door");
    EXPECT_EQ(door.handle, Handle{0x31});
    EXPECT_EQ(door.layout_handle, Handle{0x40});
    EXPECT_EQ(door.insert_units, 4);
    // The 280 with value 0 stands in the first Door record alone, and its effect remains after the
    // merge with the second.
    EXPECT_FALSE(door.is_explodable);
    EXPECT_FALSE(door.is_scalable);
    // Five records leave three: model space, paper space and Door.
    EXPECT_EQ(d.block_records.size(), 3u);
    int layouts = 0;
    for (const auto& [handle, object] : d.objects) {
        if (const auto* layout = std::get_if<Layout>(&object)) {
            ++layouts;
            // A layout that still held an old handle would point to a block record that the table
            // has replaced.
            EXPECT_NE(layout->settings->block_record_handle, old_model);
            EXPECT_NE(layout->settings->block_record_handle, old_paper);
        }
    }
    // Guards the loop above, which would pass without checking anything if the document had no
    // layouts.
    EXPECT_GT(layouts, 0);
}

// A block record whose extended data give it the true name of model or paper space is that space,
// whatever name it is stored under; any other true name (an anonymous copy of a dynamic block)
// leaves the record its own name, which its references use.
TEST(DxfTables, BlockRecordsTakeTheTrueNameOfASpace) {
    // The expected name and header handles for one record. The second pair of the record must be
    // its code 5, since the check reads the expected handle from there.
    struct Case {
        const char* name;
        Pairs record;
        const char* stored_as;
        Handle model_space;
        Handle paper_space;
    };
    // Supplies the handles expected where a case leaves a space alone. This relies on new_document
    // giving the same handles each time it is called.
    const Document fresh = new_document();
    const Handle default_model = fresh.header.model_space_block_handle;
    const Handle default_paper = fresh.header.paper_space_block_handle;
    const std::vector<Case> cases = {
        {"model space stored as *U",
         {{2, "*U"}, {5, "1F"}, {1001, "ACDBDYNAMICBLOCKTRUENAME2"}, {1000, "*MODEL_SPACE"}},
         "*Model_Space",
         0x1F,
         default_paper},
        {"paper space stored as *U7, the older application name",
         {{2, "*U7"}, {5, "1E"}, {1001, "ACDBDYNAMICBLOCKTRUENAME"}, {1000, "*Paper_Space"}},
         "*Paper_Space",
         default_model,
         0x1E},
        {"a dynamic block's copy keeps its anonymous name",
         {{2, "*U8"}, {5, "1D"}, {1001, "ACDBDYNAMICBLOCKTRUENAME2"}, {1000, "Door"}},
         "*U8",
         default_model,
         default_paper},
        {"a space name under another application is no true name",
         {{2, "*U9"}, {5, "1C"}, {1001, "OTHER"}, {1000, "*MODEL_SPACE"}},
         "*U9",
         default_model,
         default_paper},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document d = new_document();
        auto source = test::dxf_source_after_marker(section({table("BLOCK_RECORD", {c.record})}));
        DxfSectionContext context{*source};
        ASSERT_TRUE(dxf_read_tables_section(context, d));
        const BlockRecord* stored = block_record_by_name(d.block_records, c.stored_as);
        // ASSERT, because the lines below dereference the pointer.
        ASSERT_NE(stored, nullptr);
        // The comparison is exact, so the true name "*MODEL_SPACE" must have been stored in the
        // spelling "*Model_Space".
        EXPECT_EQ(stored->name, c.stored_as);
        EXPECT_EQ(stored->handle, Handle{std::stoull(c.record[1].text, nullptr, 16)});
        // Only a record recognised as a space may change its handle in the header; the two cases
        // that keep their own name expect both defaults.
        EXPECT_EQ(d.header.model_space_block_handle, c.model_space);
        EXPECT_EQ(d.header.paper_space_block_handle, c.paper_space);
        // The table's one record, under the name it is stored as.
        EXPECT_EQ(d.block_records.size(), 1u);
    }
}

}  // namespace
}  // namespace cad
