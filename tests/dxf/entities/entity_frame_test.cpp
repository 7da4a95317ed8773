/*
 * Checks the shared part of entity reading, mostly through the LINE reader. A script of code and
 * value pairs becomes a source, the reader consumes it up to the next code 0 or the end, and the
 * result is compared with a default line changed only where the script should have an effect.
 * Further tests look at which optional boxes were allocated, at the pair left unread, and at the
 * record loop driven directly with a caller's own step. Reading uses up a source, so each case
 * builds a new one, and the leftover pair can be asked for only after the read.
 */
#include "core/dxf/entities/entity_frame.h"

#include <gtest/gtest.h>

#include "tests/dxf/entities/entity_test_support.h"

namespace cad {
namespace {

using test::Pairs;

// Holds the whole expected Line rather than single fields, so a pair that changes something it
// should not touch fails the row as well.
struct LineCase {
    const char* name;
    Pairs pairs;
    Line expected;
};

// Starts from default_line() and applies one edit, so a row states only its difference from the
// default. The parameter is a plain function pointer, so the lambdas passed here cannot capture
// anything.
Line line_with(void (*edit)(Line&)) {
    Line line = default_line();
    edit(line);
    return line;
}

TEST(DxfEntityFrame, LineReaderFillsFieldsAndCommonCodes) {
    const LineCase cases[] = {
        {"start without z", {{10, "1"}, {20, "2"}, {0, "LINE"}}, line_with([](Line& l) {
             // A 10 and a 20 are enough for a point, and the missing 30 leaves z at 0. The next
             // row has a 10 without a 20, and there start keeps its default.
             l.start = {1, 2, 0};
         })},
        {"x alone is no point", {{10, "1"}, {0, "LINE"}}, default_line()},
        {"second x wins", {{10, "1"}, {10, "3"}, {20, "2"}}, line_with([](Line& l) {
             l.start = {3, 2, 0};
         })},
        {"end and extrusion",
         {{11, "4"}, {21, "5"}, {31, "6"}, {210, "0.6"}, {220, "0.8"}},
         line_with([](Line& l) {
             l.end = {4, 5, 6};
             l.normal = {0.6, 0.8, 0};
         })},
        {"z of extrusion alone", {{230, "-1"}}, default_line()},
        {"colour 0 by block", {{62, "0"}}, line_with([](Line& l) {
             // Code 62 is mapped by range. 0 means by block and 257 by entity, 300 is beyond the
             // indexes and gives 7, while -300 gives 255, so negative and positive overflow do not
             // end at the same index.
             l.common.color = EntityColor::by_block();
         })},
        {"colour 257", {{62, "257"}}, line_with([](Line& l) { l.common.color = EntityColor::by_entity(); })},
        {"colour 300", {{62, "300"}}, line_with([](Line& l) { l.common.color = EntityColor::index(7); })},
        {"colour -300", {{62, "-300"}}, line_with([](Line& l) { l.common.color = EntityColor::index(255); })},
        {"colour then true colour", {{62, "1"}, {420, "16711680"}}, line_with([](Line& l) {
             // 16711680 is 0xFF0000, which splits into red 255, green 0 and blue 0. For a line the
             // later of 62 and 420 decides, as this row and the next show with the same two pairs
             // in both orders.
             l.common.color = EntityColor::rgb(255, 0, 0);
         })},
        {"true colour then colour", {{420, "16711680"}, {62, "1"}}, line_with([](Line& l) {
             l.common.color = EntityColor::index(1);
         })},
        {"lineweight -3", {{370, "-3"}}, line_with([](Line& l) {
             l.common.line_weight = {LineWeightKind::Default, -3};
         })},
        {"lineweight -7", {{370, "-7"}}, line_with([](Line& l) {
             // -7 is not one of the special negative weights such as -3, so it is kept as a plain
             // value instead of being dropped or corrected.
             l.common.line_weight = {LineWeightKind::Value, -7};
         })},
        {"transparency 0x020000FF", {{440, "33554687"}}, line_with([](Line& l) {
             // The low byte of the 440 value counts the other way round from the field: 0xFF gives
             // 255 - 255 = 0 here, and 0x00 in the next row gives 255.
             l.common.transparency = 0;
         })},
        {"transparency 0x02000000", {{440, "33554432"}}, line_with([](Line& l) {
             l.common.transparency = 255;
         })},
        {"paper space", {{67, "1"}}, line_with([](Line& l) { l.common.space = std::uint8_t{1}; })},
        {"67 of 2 sets nothing", {{67, "2"}}, default_line()},
        {"handle 1A", {{5, "1A"}}, line_with([](Line& l) { l.common.handle = 0x1A; })},
        {"handle +1A", {{5, "+1A"}}, line_with([](Line& l) { l.common.handle = 0x1A; })},
        {"handle -1A kept", {{5, "2"}, {5, "-1A"}}, line_with([](Line& l) { l.common.handle = 2; })},
        {"handle 17 digits", {{5, "000000000000000FF"}}, line_with([](Line& l) { l.common.handle = 0xFF; })},
        {"owner and linetype",
         {{330, "1F"}, {6, "DASHED"}, {48, "2.5"}, {8, "WIRES"}},
         line_with([](Line& l) {
             l.common.owner = 0x1F;
             l.common.linetype = "DASHED";
             l.common.linetype_scale = 2.5;
             l.common.layer = "WIRES";
         })},
        {"four 348 groups", {{348, "A"}, {348, "B"}, {348, "C"}, {348, "D"}}, line_with([](Line& l) {
             // Repeated 348 groups are told apart only by their order: the first three fill these
             // three handles in turn, and the fourth, D, has no field left and changes nothing.
             l.common.extras->rare->visual_style_handle = 0xA;
             l.common.extras->rare->face_visual_style_handle = 0xB;
             l.common.extras->rare->edge_visual_style_handle = 0xC;
         })},
        {"plot style by its object", {{390, "3F"}}, line_with([](Line& l) {
             // A 390 without any 380 implies plot style type 3, so the flags and the handle are
             // set together. The row below with an explicit 380 of 3 must end in the same state.
             l.common.plot_style_flags = 3;
             l.common.extras->rare->plot_style_handle = 0x3F;
         })},
        {"plot style ByBlock", {{380, "1"}}, line_with([](Line& l) { l.common.plot_style_flags = 1; })},
        {"plot style type 3 then its object", {{380, "3"}, {390, "3F"}}, line_with([](Line& l) {
             l.common.plot_style_flags = 3;
             l.common.extras->rare->plot_style_handle = 0x3F;
         })},
        {"a later ByLayer drops the object", {{390, "3F"}, {380, "0"}}, line_with([](Line& l) {
             // A 380 of 0 after the 390 must undo both parts: the flags return to their default
             // and the handle is cleared, or the entity would keep an object its type no longer
             // refers to.
             l.common.extras->rare->plot_style_handle.reset();
         })},
        {"plot style type out of range", {{380, "7"}}, default_line()},
        {"plot style handle 0 names none", {{390, "0"}}, default_line()},
        {"reactors",
         {{102, "{ACAD_REACTORS"}, {330, "A"}, {330, "zz"}, {330, "B"}, {102, "}"}},
         line_with([](Line& l) {
             // "zz" is not a hexadecimal handle. It is passed over without ending the list, so A
             // and B on either side of it are both kept, in order.
             l.common.extras->rare->reactors = {0xA, 0xB};
         })},
        {"other group skipped",
         {{102, "{APP"}, {10, "5"}, {330, "7"}, {102, "}"}, {11, "1"}, {21, "1"}},
         line_with([](Line& l) {
             // The 10 and the 330 inside the {APP group must reach neither start nor owner. Normal
             // reading resumes after the closing brace, so the 11 and 21 set the end point.
             l.end = {1, 1, 0};
         })},
        {"extension dictionary",
         {{102, "{ACAD_XDICTIONARY"}, {360, "2B"}, {102, "}"}},
         line_with([](Line& l) { l.common.extras->rare->xdictionary = Handle{0x2B}; })},
        {"unclosed group ends before the next record",
         {{102, "{ACAD_REACTORS"}, {330, "A"}, {0, "LINE"}},
         line_with([](Line& l) { l.common.extras->rare->reactors = {0xA}; })},
        {"a later empty reactors group replaces the list",
         {{102, "{ACAD_REACTORS"}, {330, "A"}, {102, "}"}, {102, "{ACAD_REACTORS"}, {102, "}"}},
         default_line()},
    };
    // Each row runs in each write format, since text and binary files store values differently and
    // the reader has to arrive at the same line from both.
    for (const auto format : test::ALL_DXF_WRITE_FORMATS) {
        for (const LineCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " / " + test::dxf_write_format_name(format));
            auto source = test::dxf_source_after_marker(c.pairs, format);
            auto line = dxf_read_entity_line(*source);
            ASSERT_TRUE(line) << display_read_error(line.error());
            EXPECT_EQ(*line, c.expected);
        }
    }
    // A value a binary file cannot carry in its 16-bit slot.
    auto source = test::dxf_source_after_marker({{370, "70000"}});
    auto line = dxf_read_entity_line(*source);
    ASSERT_TRUE(line);
    // 70000 does not fit in 16 bits, so the weight keeps its default and the read still succeeds.
    // An odd value that does fit, such as the -7 in the table, is stored.
    EXPECT_EQ(*line, default_line());
}

// The extra data lives in a box of its own that an entity without such data never allocates, and
// the seldom-used part of it in a second box that an entity with extended data alone never allocates.
TEST(DxfEntityFrame, ExtraDataIsStoredOnlyWhenTheEntityHasSome) {
    struct Case {
        const char* name;
        Pairs pairs;
        bool stored;
        bool rare_stored;
    };
    // The first flag stands for the outer box and the second for the rare box inside it. Reactors,
    // an extension dictionary and a visual style need both, extended data needs the outer one
    // only, and an empty reactors group needs neither.
    const Case cases[] = {
        {"common codes only",
         {{5, "1A"}, {330, "1F"}, {8, "WIRES"}, {6, "DASHED"}, {62, "1"}, {370, "-3"}, {440, "33554432"}},
         false,
         false},
        {"empty reactors group", {{102, "{ACAD_REACTORS"}, {102, "}"}}, false, false},
        {"other 102 group", {{102, "{APP"}, {330, "7"}, {102, "}"}}, false, false},
        {"reactors", {{102, "{ACAD_REACTORS"}, {330, "A"}, {102, "}"}}, true, true},
        {"extension dictionary", {{102, "{ACAD_XDICTIONARY"}, {360, "2B"}, {102, "}"}}, true, true},
        {"extended data", {{1001, "APP"}, {1000, "x"}}, true, false},
        {"extended data and an empty reactors group",
         {{102, "{ACAD_REACTORS"}, {102, "}"}, {1001, "APP"}, {1070, "3"}},
         true,
         false},
        {"visual style", {{348, "2C"}}, true, true},
    };
    for (const auto format : test::ALL_DXF_WRITE_FORMATS) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " / " + test::dxf_write_format_name(format));
            auto source = test::dxf_source_after_marker(c.pairs, format);
            auto line = dxf_read_entity_line(*source);
            ASSERT_TRUE(line) << display_read_error(line.error());
            EXPECT_EQ(line->common.extras.stored(), c.stored);
            // Goes through value() because this check also runs for rows in which the outer box is
            // absent; those expect the inner one to be absent too.
            EXPECT_EQ(line->common.extras.value().rare.stored(), c.rare_stored);
        }
    }
}

TEST(DxfEntityFrame, ReaderStopsBeforeTheNextRecordAndHandsBackXDataEnd) {
    struct Case {
        const char* name;
        Pairs pairs;
        std::string next;
        std::size_t applications;
    };
    // In the last row the 40 follows the extended data. That pair ends the 1001 block but not the
    // record, so reading must go on to the ARC; stopping at the 40 would leave it as the next
    // pair.
    const Case cases[] = {
        {"code 0 pushed back", {{10, "1"}, {0, "CIRCLE"}, {10, "2"}}, "0 CIRCLE", 0},
        {"end of stream", {{10, "1"}}, "end", 0},
        {"xdata then code 40 goes to the reader",
         {{1001, "APP"}, {1000, "x"}, {40, "1"}, {0, "ARC"}},
         "0 ARC",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = test::dxf_source_after_marker(c.pairs);
        auto line = dxf_read_entity_line(*source);
        ASSERT_TRUE(line);
        EXPECT_EQ(line->common.extras->extended_data.applications().size(), c.applications);
        EXPECT_EQ(test::next_pair_text(*source), c.next);
    }
}

}  // namespace
}  // namespace cad

namespace cad {
namespace {

// An own step that returns a result: a pair it takes, one it hands to the frame, and an error that
// ends the record at once.
TEST(DxfEntityFrame, AnOwnStepWithAResultHandsOnOrEndsTheRecord) {
    // The 8 M behind the failing 41 is a probe. If the loop read on after the error, the layer
    // would become M and the next pair would be 0 NEXT.
    auto source = test::dxf_source_after_marker({{40, "2"}, {8, "L"}, {41, "x"}, {8, "M"}, {0, "NEXT"}});
    EntityCommon common;
    double taken = 0.0;
    auto read = dxf_read_entity_record(*source, common, [&](DxfPair& pair) -> Result<bool> {
        if (pair.code == 41) return ReadError::record_fault("own step failed");
        // False passes the pair on to the frame, which is how 8 L gets into common although this
        // step knows nothing about layers.
        if (pair.code != 40) return false;
        dxf_take_real(taken, pair);
        return true;
    });
    ASSERT_FALSE(read);
    EXPECT_TRUE(read.error().is_record_fault());
    // What was read before the fault stays in the caller's variables: the 2 taken by the own step
    // and layer L set by the frame. A caller must therefore look at the result before using them.
    EXPECT_EQ(taken, 2.0);
    EXPECT_EQ(common.layer, "L");
    EXPECT_EQ(test::next_pair_text(*source), "8 M");
}

}  // namespace
}  // namespace cad
