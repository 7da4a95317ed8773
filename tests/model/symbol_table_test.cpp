// Symbol tables: keys, checked and replacing inserts, viewports, removal, case-blind name lists.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/table_records.h"

namespace cad {
namespace {

// Lists the record names in table order, in the spelling the records carry, which can differ from
// their keys.
template <class R>
std::vector<std::string> names(const SymbolTable<R>& table) {
    std::vector<std::string> out;
    for (const auto& entry : table)
        out.push_back(entry.record.name);
    return out;
}

// Lists the keys in table order. Comparing them with names() shows where a key was upper-cased or
// derived instead of being the plain name.
template <class R>
std::vector<std::string> keys(const SymbolTable<R>& table) {
    std::vector<std::string> out;
    for (const auto& entry : table)
        out.push_back(entry.key);
    return out;
}

// Starts from the default layer so that the tests set just the name and the handle; handle 0
// stands for a layer whose handle does not matter to the test.
LayerRecord layer(std::string name, Handle handle = 0) {
    LayerRecord r = default_layer_record();
    r.name = std::move(name);
    r.handle = handle;
    return r;
}

BlockRecord block(std::string name, Handle handle = 0) {
    BlockRecord r;
    r.name = std::move(name);
    r.handle = handle;
    return r;
}

// A checked insert answers nullopt on success and a message when the key is taken, leaving the
// table as it was. The message quotes the refused spelling "Walls", not the stored "WALLS".
TEST(SymbolTable, CheckedInsertsKeepTheFirstRecord) {
    SymbolTable<LayerRecord> layers;
    EXPECT_EQ(insert_layer_record(layers, layer("WALLS", 1)), std::nullopt);
    EXPECT_EQ(insert_layer_record(layers, layer("Walls", 2)),
              std::optional<std::string>("Entry 'Walls' already exists in table"));
    EXPECT_EQ(names(layers), (std::vector<std::string>{"WALLS"}));
    EXPECT_EQ(layers.find("walls")->handle, 1u);

    SymbolTable<AppIdRecord> apps;
    EXPECT_EQ(insert_app_id_record(apps, AppIdRecord{"acad", 1}), std::nullopt);
    EXPECT_TRUE(insert_app_id_record(apps, AppIdRecord{"ACAD", 2}).has_value());
    EXPECT_EQ(app_id_record_by_name(apps, "Acad")->handle, 1u);
}

// Upper-casing may change the length of a name: sharp s becomes "SS", so "straße" and "STRASSE"
// share one key and the second insert is refused. Folding only ASCII letters would let both in.
TEST(SymbolTable, KeysAreFullUnicodeUpperCase) {
    SymbolTable<LayerRecord> layers;
    EXPECT_EQ(insert_layer_record(layers, layer("straße")), std::nullopt);
    EXPECT_EQ(keys(layers), (std::vector<std::string>{"STRASSE"}));
    // The key is used for finding only; the record keeps the spelling it was given.
    EXPECT_EQ(names(layers), (std::vector<std::string>{"straße"}));
    EXPECT_NE(layers.find("STRASSE"), nullptr);
    EXPECT_NE(layers.find("Strasse"), nullptr);
    EXPECT_TRUE(insert_layer_record(layers, layer("STRASSE")).has_value());
}

// A name that is its own key is looked up as it is; any other (a non-ASCII one even when it is
// upper case) through its key. Both find the same records.
TEST(SymbolTable, LookupsWithAndWithoutMakingTheKey) {
    SymbolTable<BlockRecord> blocks;
    blocks.insert_new(block("TB2", 1));
    blocks.insert_new(block("straße", 2));
    blocks.insert_new(block("*Model_Space", 3));
    blocks.insert_new(block("Ä1", 4));
    // A found value of 0 means that no record matches, which works because the four blocks have
    // handles 1 to 4. Trailing spaces count, and "A1" does not find "Ä1", since upper-casing keeps
    // the diaeresis.
    const struct {
        const char* name;
        bool own_key;
        Handle found;
    } cases[] = {
        {"TB2", true, 1},     {"tb2", false, 1},     {"Tb2", false, 1},         {"STRASSE", true, 2},
        {"straße", false, 2}, {"STRASSE ", true, 0}, {"*MODEL_SPACE", true, 3}, {"*model_space", false, 3},
        {"Ä1", false, 4},     {"ä1", false, 4},      {"A1", true, 0},           {"", true, 0},
        {"TB2 ", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_own_name_key(c.name), c.own_key);
        // The implication holds one way only. A true answer promises that the name equals its key,
        // while a false one merely sends the lookup through name_key, as for "Ä1", where the key
        // may turn out the same.
        if (c.own_key) {
            EXPECT_EQ(name_key(c.name), c.name);
        }
        const BlockRecord* record = blocks.find(c.name);
        EXPECT_EQ(record != nullptr ? record->handle : 0, c.found);
    }
}

// Lookups in an empty table answer null or nullopt, and so does removal. Handle 0 and the empty
// name are not special: they are simply not found.
TEST(SymbolTable, EmptyTableLookups) {
    const SymbolTable<BlockRecord> blocks;
    EXPECT_EQ(block_record_by_name(blocks, "*Model_Space"), nullptr);
    EXPECT_EQ(blocks.position_of(""), std::nullopt);
    EXPECT_EQ(blocks.first_position_with_handle(0), std::nullopt);
    SymbolTable<BlockRecord> mutable_blocks;
    EXPECT_EQ(block_record_by_name_mut(mutable_blocks, "x"), nullptr);
    EXPECT_EQ(remove_block_record(mutable_blocks, "x"), std::nullopt);
    const SymbolTable<AppIdRecord> apps;
    EXPECT_EQ(app_id_record_by_name(apps, "ACAD"), nullptr);
}

// These inserts overwrite the record under a taken key in place instead of refusing it. The new
// spelling comes with the new record, so "Standard" turns into "STANDARD" at position 1, between
// "A" and "C".
TEST(SymbolTable, ReplacingInsertsKeepThePosition) {
    SymbolTable<TextStyleRecord> styles;
    for (const char* name : {"A", "Standard", "C"}) {
        TextStyleRecord r = default_text_style_record();
        r.name = name;
        insert_text_style_record(styles, r);
    }
    TextStyleRecord replacement = default_text_style_record();
    replacement.name = "STANDARD";
    replacement.font_file = "romans";
    insert_text_style_record(styles, replacement);
    EXPECT_EQ(names(styles), (std::vector<std::string>{"A", "STANDARD", "C"}));
    EXPECT_EQ(styles.at(1).font_file, "romans");

    SymbolTable<BlockRecord> blocks;
    insert_block_record_from_blocks(blocks, block("B1", 1));
    insert_block_record_from_blocks(blocks, block("B2", 2));
    insert_block_record_from_blocks(blocks, block("b1", 3));
    EXPECT_EQ(names(blocks), (std::vector<std::string>{"b1", "B2"}));
    EXPECT_EQ(blocks.first_position_with_handle(3), 0u);
    // The replaced record's handle must stop being found, or a lookup of 1 would lead to the
    // record that now has handle 3.
    EXPECT_EQ(blocks.first_position_with_handle(1), std::nullopt);
}

// Several viewports may carry the name "*Active", so a taken name does not refuse or replace. The
// later record gets the name's key, a NUL and a suffix made of its handle in hex.
TEST(SymbolTable, ViewportsUnderTakenNamesGetDerivedKeys) {
    struct Case {
        std::vector<Handle> handles;
        std::vector<std::string> keys;
    };
    // The NUL is added as a string of length one because a literal holding it would be cut off
    // there when converted from a character pointer.
    const std::string active = "*ACTIVE";
    // In the third case the second viewport has handle 0 and one record is stored, so its suffix
    // is "1". The third viewport has handle 0x1, whose suffix "1" is then taken, and becomes
    // "1-1"; a fourth with the same handle becomes "1-2".
    const std::vector<Case> cases = {
        {{0x1F, 0x2A}, {active, active + std::string(1, '\0') + "2A"}},
        // Handle 0: the suffix is the record count, then "-1", "-2" while taken.
        {{0, 0}, {active, active + std::string(1, '\0') + "1"}},
        {{0x1, 0, 0x1}, {active, active + std::string(1, '\0') + "1", active + std::string(1, '\0') + "1-1"}},
        {{0x1, 0, 0x1, 0x1},
         {active, active + std::string(1, '\0') + "1", active + std::string(1, '\0') + "1-1",
          active + std::string(1, '\0') + "1-2"}},
    };
    for (const Case& c : cases) {
        SymbolTable<ViewportRecord> viewports;
        for (const Handle h : c.handles) {
            ViewportRecord r = default_viewport_record();
            r.handle = h;
            insert_viewport_record(viewports, r);
        }
        EXPECT_EQ(keys(viewports), c.keys);
        // Only the key is derived. The record's name has to stay "*Active", without the NUL and
        // the suffix.
        for (const auto& entry : viewports)
            EXPECT_EQ(entry.record.name, "*Active");
        // The plain name leads to the viewport inserted first, since that one holds the underived
        // key.
        ASSERT_NE(viewports.find("*active"), nullptr);
        EXPECT_EQ(viewports.find("*active")->handle, c.handles[0]);
    }
}

TEST(SymbolTable, RemovalKeepsTheOrderOfTheOthers) {
    SymbolTable<BlockRecord> blocks;
    for (const auto& [name, handle] :
         std::vector<std::pair<std::string, Handle>>{{"A", 1}, {"B", 2}, {"C", 3}}) {
        ASSERT_EQ(insert_block_record(blocks, block(name, handle)), std::nullopt);
    }
    // Asking for a handle before the removal makes sure that a position remembered from this
    // lookup would show up as a wrong answer below.
    EXPECT_EQ(blocks.first_position_with_handle(3), 2u);
    // Removal finds the record in any letter case and hands it back. Those behind it move up by
    // one, so C goes from position 2 to 1 under its name and its handle alike.
    const auto removed = remove_block_record(blocks, "b");
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(removed->handle, 2u);
    EXPECT_EQ(names(blocks), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(blocks.position_of("C"), 1u);
    EXPECT_EQ(blocks.first_position_with_handle(3), 1u);
    EXPECT_EQ(blocks.first_position_with_handle(2), std::nullopt);
    // Removed then inserted again: at the end.
    ASSERT_EQ(insert_block_record(blocks, block("B", 2)), std::nullopt);
    EXPECT_EQ(names(blocks), (std::vector<std::string>{"A", "C", "B"}));
}

// Handles are changed here directly in the records, through a pointer or a reference, without a
// call that tells the table. Lookups by handle must still see the new values, and among equal
// handles the lowest position wins.
TEST(SymbolTable, HandleIndexFollowsChangedRecords) {
    SymbolTable<BlockRecord> blocks;
    for (const auto& [name, handle] :
         std::vector<std::pair<std::string, Handle>>{{"A", 1}, {"B", 2}, {"C", 2}, {"D", 4}}) {
        ASSERT_EQ(insert_block_record(blocks, block(name, handle)), std::nullopt);
    }
    EXPECT_EQ(blocks.first_position_with_handle(2), 1u);
    block_record_by_name_mut(blocks, "B")->handle = 9;  // C is now the first with 2
    EXPECT_EQ(blocks.first_position_with_handle(2), 2u);
    EXPECT_EQ(blocks.first_position_with_handle(9), 1u);
    block_record_by_name_mut(blocks, "D")->handle = 1;  // A stays the first with 1
    EXPECT_EQ(blocks.first_position_with_handle(1), 0u);
    EXPECT_EQ(blocks.first_position_with_handle(4), std::nullopt);
    // With A moved from 1 to 7, D at position 3 is the only record left with handle 1.
    blocks.at_mut(0).handle = 7;
    EXPECT_EQ(blocks.first_position_with_handle(1), 3u);
}

// A word counts when its bits 25 to 31 equal 1, and the result is 255 minus its low byte.
// 0x02000080 gives 255 - 128 = 127, and 0x020000FF gives 0. 0x04000080 shifted right by 25 is 2,
// so it is ignored and the layer stays opaque.
TEST(LayerRecord, TransparencyFromExtendedData) {
    const auto xdata = [](std::string name, std::vector<XDataItem> items) {
        ExtendedData d;
        d.applications.push_back(XDataApplication{std::move(name), std::move(items)});
        return d;
    };
    struct Case {
        const char* name;
        ExtendedData data;
        std::uint8_t expected;
    };
    // In the two-integer case the second word alone would give 255; the 0 shows that the search
    // ends at the first integer even when that one is not valid.
    const std::vector<Case> cases = {
        {"alpha form", xdata("AcCmTransparency", {XDataItem::int32(0x02000080)}), 127},
        {"after other items",
         xdata("AcCmTransparency", {XDataItem::text(XDataItemKind::Text, "x"), XDataItem::int32(0x020000FF)}),
         0},
        {"bits 25 to 31 equal to 1 with bit 24 set",
         xdata("AcCmTransparency", {XDataItem::int32(0x03000080)}), 127},
        {"other top bits", xdata("AcCmTransparency", {XDataItem::int32(0x04000080)}), 0},
        {"negative word", xdata("AcCmTransparency", {XDataItem::int32(-1)}), 0},
        {"only the first integer counts",
         xdata("AcCmTransparency", {XDataItem::int32(0x00000080), XDataItem::int32(0x02000000)}), 0},
        {"another application", xdata("ACAD", {XDataItem::int32(0x02000000)}), 0},
        {"no extended data", ExtendedData{}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(layer_transparency_from_xdata(c.data), c.expected) << c.name;
}

TEST(NameLists, FindNameIgnoringAsciiCase) {
    const std::vector<std::pair<std::string, Handle>> entries = {
        {"ACAD_SORTENTS", 0x10}, {"acad_sortents", 0x11}, {"ÄBC", 0x12}};
    // The first match in list order wins, even though the second entry has exactly the spelling
    // asked for.
    EXPECT_EQ(find_name_ignore_case(entries, "acad_sortents"), 0x10u);
    EXPECT_EQ(find_name_ignore_case(entries, "Acad_SortEnts"), 0x10u);
    EXPECT_EQ(find_name_ignore_case(entries, "äbc"), std::nullopt);  // non-ASCII letters compare exactly
    EXPECT_EQ(find_name_ignore_case(entries, "ÄBC"), 0x12u);
    EXPECT_EQ(find_name_ignore_case({}, "x"), std::nullopt);
}

// All entries equal to the name but for ASCII case are dropped, and then the name is added at the
// end if asked for. From a, B, A, c the name "a" leaves B, c and then a; without the append the
// call is a plain removal.
TEST(NameLists, PushUniqueIgnoringAsciiCase) {
    struct Case {
        std::vector<std::string> names;
        std::string name;
        bool append;
        std::vector<std::string> expected;
    };
    // In the last case "É" stays beside "é", because letters outside ASCII match only themselves.
    const std::vector<Case> cases = {
        {{"a", "B", "A", "c"}, "a", true, {"B", "c", "a"}},
        {{"a", "B", "A", "c"}, "a", false, {"B", "c"}},
        {{"x"}, "Y", true, {"x", "Y"}},
        {{}, "Y", false, {}},
        {{"é", "É"}, "é", true, {"É", "é"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> list = c.names;
        push_unique_name_ignore_case(list, c.name, c.append);
        EXPECT_EQ(list, c.expected);
    }
}

}  // namespace
}  // namespace cad
