// The text rules of the wire index: wire-number lists, the attribute that names a wire number,
// the first XDATA text of an application, group members and the tagged wire numbers of a block.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/search/drawing_search.h"
#include "tests/search/search_support.h"

namespace cad {
namespace {

using namespace testing_search;

// 线号, 左线号, 右线号, 含线号
const std::string LINE = "\xE7\xBA\xBF\xE5\x8F\xB7";
// Built from LINE, so LINE has to stay defined above: namespace-scope strings in one file are
// initialised from top to bottom, and an earlier use would read a string not yet constructed.
const std::string LEFT = "\xE5\xB7\xA6" + LINE;
const std::string RIGHT = "\xE5\x8F\xB3" + LINE;
const std::string CONTAINED = "\xE5\x90\xAB" + LINE;

const std::string FW_LEFT = "\xEF\xBC\x88";   // （
const std::string FW_RIGHT = "\xEF\xBC\x89";  // ）
const std::string FW_COMMA = "\xEF\xBC\x8C";  // ，
const std::string FW_SEMI = "\xEF\xBC\x9B";   // ；

// Trimming and bracket removal work on the whole text before it is split, not on each piece. That
// is why "(101),(102)" loses only its outermost brackets and gives "101)" and "(102". Nested
// brackets of both widths come off in turn, a blank inside a piece is kept, and pieces that are
// empty after trimming are dropped, so "101,  ,102" gives two numbers.
TEST(WireNumberText, SplitsLists) {
    struct Case {
        std::string text;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {" (101" + FW_COMMA + "102; 103)\r\n", {"101", "102", "103"}},
        {FW_LEFT + FW_RIGHT, {}},
        {"101,  ,102", {"101", "102"}},
        {"101 102", {"101 102"}},
        {"(101),(102)", {"101)", "(102"}},
        {"((" + FW_LEFT + "7" + FW_RIGHT + "))", {"7"}},
        {"a" + FW_SEMI + "b\rc\nd", {"a", "b", "c", "d"}},
        {"5,5", {"5", "5"}},
        {"\xE3\x80\x80"
         "12.1\xE3\x80\x80",
         {"12.1"}},  // ideographic spaces
        {"", {}},
        {" ,;\r\n", {}},
        {"()", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(split_wire_numbers(c.text), c.pieces) << c.text;
}

// The handle is what a lookup result is matched by, so attributes in one case need different
// handles.
Attribute tagged(const std::string& tag, const std::string& value, Handle handle, bool invisible = false) {
    Attribute a = attribute(tag, value);
    a.common.handle = handle;
    a.invisible = invisible;
    return a;
}

// The fixed handle 0x100 and the name TERM are the block data that a found source must report
// back.
Insert terminal_block(std::vector<Attribute> attributes) {
    Insert insert = reference("TERM");
    insert.common.handle = 0x100;
    insert.attributes = std::move(attributes);
    return insert;
}

// The tags are tried in ranks: LINE first, then LEFT and RIGHT together, then CONTAINED. Within a
// rank exactly one visible attribute may list the number. Two of them make the answer ambiguous
// and end the search with nothing, even when a lower rank has a single match, as with handles 1, 2
// and 3 under "two line tags". Repeats inside one attribute count once, so "101,101" still finds
// handle 1. Tags and numbers are compared exactly, without trimming or case folding.
TEST(WireNumberText, FindsTheAttributeOfAWireNumber) {
    struct Case {
        const char* name;
        std::vector<Attribute> attributes;
        std::string wire_number;
        std::optional<Handle> found;  // the attribute's handle
    };
    const Case cases[] = {
        {"line tag", {tagged(LINE, "101", 1)}, "101", 1},
        {"listed among others", {tagged(LINE, "(100, 101)", 1)}, "101", 1},
        {"pieces compare whole", {tagged(LINE, "1010", 1)}, "101", std::nullopt},
        {"line tag before left", {tagged(LEFT, "101", 1), tagged(LINE, "101", 2)}, "101", 2},
        {"two line tags",
         {tagged(LINE, "101", 1), tagged(LINE, "101", 2), tagged(LEFT, "101", 3)},
         "101",
         std::nullopt},
        {"left and right are one group",
         {tagged(LEFT, "101", 1), tagged(RIGHT, "101", 2)},
         "101",
         std::nullopt},
        {"right tag", {tagged(RIGHT, "9, 101", 4)}, "101", 4},
        {"contained tag last", {tagged(CONTAINED, "101", 1), tagged(RIGHT, "101", 2)}, "101", 2},
        {"contained tag", {tagged(CONTAINED, "101", 5)}, "101", 5},
        {"invisible ignored", {tagged(LINE, "101", 1, true), tagged(LEFT, "101", 2)}, "101", 2},
        {"tag compared untrimmed", {tagged(" " + LINE, "101", 1)}, "101", std::nullopt},
        {"wire number compared exactly", {tagged(LINE, "a105", 1)}, "A105", std::nullopt},
        {"other tags", {tagged("NO", "101", 1)}, "101", std::nullopt},
        {"listed last, after a bracket", {tagged(LINE, "(99; 100, 101)", 1)}, "101", 1},
        {"listed twice in one attribute", {tagged(LINE, "101,101", 1)}, "101", 1},
        {"listed twice in one, once in another of the group",
         {tagged(LEFT, "101,101", 1), tagged(RIGHT, "101", 2)},
         "101",
         std::nullopt},
    };
    for (const Case& c : cases) {
        const Insert insert = terminal_block(c.attributes);
        const std::optional<WireNumberSource> source = read_wire_number_attributes(insert, c.wire_number);
        // Stops the test on a mismatch, because the lines below dereference both optionals and
        // rely on them being filled or empty together.
        ASSERT_EQ(source.has_value(), c.found.has_value()) << c.name;
        if (!source) continue;
        EXPECT_EQ(source->attribute_handle, *c.found) << c.name;
        EXPECT_EQ(source->block_handle, 0x100u) << c.name;
        EXPECT_EQ(source->block_name, "TERM") << c.name;
        EXPECT_STREQ(source->source_kind, "attrib") << c.name;
        // Looks the expected tag up by handle, so a case need not state it a second time.
        for (const Attribute& a : c.attributes) {
            if (a.common.handle == *c.found) {
                EXPECT_EQ(source->attribute_tag, a.tag) << c.name;
            }
        }
    }
}

XDataApplication application(std::string name, std::vector<XDataItem> items) {
    return {std::move(name), std::move(items)};
}

// The search settles on the first application whose name matches, ignoring case, and then on its
// first Text item. Neither choice is revisited: a blank first text gives nothing although " L9 "
// follows it, and a first "nodeblk" holding only a number hides a second one that has text.
// Strings of another kind, such as a layer name, are passed over.
TEST(WireNumberText, ReadsTheFirstXdataText) {
    const XDataItem l9 = XDataItem::text(XDataItemKind::Text, " L9 ");
    const XDataItem blank = XDataItem::text(XDataItemKind::Text, "  ");
    const XDataItem count = XDataItem::int32(3);
    const XDataItem layer = XDataItem::text(XDataItemKind::LayerName, "LAYER");
    struct Case {
        const char* name;
        std::vector<XDataApplication> applications;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"first text trimmed", {application("nodeblk", {count, l9})}, "L9"},
        {"name case ignored", {application("NodeBlk", {l9})}, "L9"},
        {"only text items", {application("nodeblk", {layer, l9})}, "L9"},
        {"blank first text", {application("nodeblk", {blank, l9})}, std::nullopt},
        {"no text", {application("nodeblk", {count})}, std::nullopt},
        {"first application only",
         {application("nodeblk", {count}), application("nodeblk", {l9})},
         std::nullopt},
        {"other application", {application("other", {l9})}, std::nullopt},
        {"name compared whole", {application("nodeblk2", {l9})}, std::nullopt},
        {"no xdata", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        EntityCommon common;
        // Extended data is set only when a case lists applications, so "no xdata" runs on a common
        // part that was left as constructed.
        if (!c.applications.empty()) common.extras->extended_data = ExtendedData{c.applications, {}};
        EXPECT_EQ(xdata_first_text(common, "nodeblk"), c.text) << c.name;
    }
}

// The group name is trimmed before it becomes part of the key, so " 10 " and "10" meet under
// handle 31, while the wire number is stored as given and " 102" keeps its blank. Adding "101"
// twice leaves one member, a blank group name adds nothing, and the same name under handle 32 is a
// separate group.
TEST(WireNumberText, AddsGroupMembers) {
    WireGroupMap groups;
    add_group_member(groups, 31, " 10 ", "101");
    add_group_member(groups, 31, "10", "101");
    add_group_member(groups, 31, "10", " 102");
    add_group_member(groups, 31, "   ", "103");
    add_group_member(groups, 32, "10", "104");
    const WireGroupMap expected{
        {{31, "10"}, {" 102", "101"}},
        {{32, "10"}, {"104"}},
    };
    EXPECT_EQ(groups, expected);
}

// The cursor carries the progress between calls, so it lives outside the loop and starts fresh for
// each block. The first empty result ends the list.
std::vector<std::string> all_tagged(const Insert& insert) {
    std::vector<std::string> numbers;
    TaggedWireNumbers cursor;
    while (std::optional<std::string> number = next_tagged_wire_number(insert, cursor))
        numbers.push_back(std::move(*number));
    return numbers;
}

// Numbers come in the order LINE, CONTAINED, LEFT, RIGHT, whatever the attribute order; the lookup
// by number ranks CONTAINED last instead. Here invisible attributes count and tags are trimmed,
// also unlike that lookup. Only the first attribute of a tag is read, so a blank one yields
// nothing for its tag and "9" in the next is not reached, but the following tags are still read.
TEST(WireNumberText, ListsTaggedWireNumbers) {
    struct Case {
        const char* name;
        std::vector<Attribute> attributes;
        std::vector<std::string> numbers;
    };
    const Case cases[] = {
        {"tag order, not attribute order",
         {tagged(RIGHT, "4", 1), tagged(LEFT, "3", 2), tagged(CONTAINED, "2", 3), tagged(LINE, "1", 4)},
         {"1", "2", "3", "4"}},
        {"first matching attribute only", {tagged(LINE, "1", 1), tagged(LINE, "9", 2)}, {"1"}},
        {"blank first attribute hides later ones", {tagged(LINE, " ", 1), tagged(LINE, "9", 2)}, {}},
        {"invisible and trimmed tags", {tagged(" " + LINE + " ", "5;6", 1, true)}, {"5", "6"}},
        {"repeats kept", {tagged(LINE, "7", 1), tagged(LEFT, "7", 2)}, {"7", "7"}},
        {"brackets only", {tagged(LINE, "()", 1), tagged(LEFT, "8", 2)}, {"8"}},
        {"no tags", {tagged("X", "1", 1)}, {}},
        {"no attributes", {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(all_tagged(terminal_block(c.attributes)), c.numbers) << c.name;
}

}  // namespace
}  // namespace cad
