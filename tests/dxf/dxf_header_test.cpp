/*
 * Feeds short scripts of DXF pairs to dxf_read_header_section and checks what ends up in the
 * Document. The table-driven tests walk HEADER_VARIABLES: value_pairs supplies the input for a
 * variable's kind and expect_field holds the matching expectation, so a value changed in one must
 * be changed in the other. The remaining tests spell out pairs for what the table can't express,
 * such as repeated names, a missing ENDSEC or a code page that alters later texts. All but the
 * reader error test go through read_header, which starts from a fresh document on each call.
 */
#include "core/dxf/header_section.h"

#include <functional>

#include <gtest/gtest.h>

#include "core/model/generated/header_variable_table.h"
#include "tests/support/dxf_pair_writer.h"

namespace cad {
namespace {

using test::DxfTestPair;

// Reads a HEADER section of the pairs (without its SECTION/HEADER pairs) into a new document.
Document read_header(std::vector<DxfTestPair> pairs,
                     test::DxfWriteFormat format = test::DxfWriteFormat::AsciiLf,
                     std::vector<std::string>* after = nullptr) {
    // The new document already holds the defaults, such as version AC1032 and LTSCALE 1.0, which
    // the tests expect back when a value is rejected.
    Document document = new_document();
    auto source = test::dxf_source_after_marker(pairs, format);
    auto read = dxf_read_header_section(*source, document);
    // A fatal ASSERT returns without a value, which isn't allowed in a function returning a
    // Document, so a failed read is recorded and the caller's checks still run.
    EXPECT_TRUE(read);
    // Draining the source shows where the section reader stopped. Only the texts are kept, so
    // callers compare values and not group codes.
    if (after) {
        for (const auto& pair : test::read_all_pairs(*source))
            after->push_back(pair.text);
    }
    return document;
}

// The good and the wrong-kind value pairs of a variable, by its kind.
std::vector<DxfTestPair> value_pairs(HeaderValueKind kind, bool good) {
    // A wrong value fails in one of two ways: its group code belongs to another kind, or the code
    // fits and the value doesn't.
    switch (kind) {
        case HeaderValueKind::Real:
            return good ? std::vector<DxfTestPair>{{40, "2.5"}} : std::vector<DxfTestPair>{{70, "3"}};
        case HeaderValueKind::Short:
            // The code is right here and only the range is wrong, as 70000 exceeds the 16-bit
            // maximum of 32767.
            return good ? std::vector<DxfTestPair>{{70, "12"}} : std::vector<DxfTestPair>{{70, "70000"}};
        case HeaderValueKind::Long:
            return good ? std::vector<DxfTestPair>{{90, "70000"}} : std::vector<DxfTestPair>{{40, "1.0"}};
        case HeaderValueKind::Wide:
            return good ? std::vector<DxfTestPair>{{160, "5000000000"}} : std::vector<DxfTestPair>{{1, "5"}};
        case HeaderValueKind::Switch:
            // Same code with a value other than 0 or 1, unlike Flag below, where the value is fine
            // and the code is wrong.
            return good ? std::vector<DxfTestPair>{{70, "1"}} : std::vector<DxfTestPair>{{70, "2"}};
        case HeaderValueKind::Flag:
            return good ? std::vector<DxfTestPair>{{290, "1"}} : std::vector<DxfTestPair>{{70, "1"}};
        case HeaderValueKind::Text:
            return good ? std::vector<DxfTestPair>{{1, "abc"}} : std::vector<DxfTestPair>{{40, "2.5"}};
        case HeaderValueKind::Color:
            return good ? std::vector<DxfTestPair>{{62, "5"}} : std::vector<DxfTestPair>{{62, "70000"}};
        case HeaderValueKind::Point2:
            // The wrong form also has two pairs, because a 2D point consumes two pairs whatever
            // their codes are.
            return good ? std::vector<DxfTestPair>{{10, "1"}, {20, "2"}}
                        : std::vector<DxfTestPair>{{1, "x"}, {1, "y"}};
        case HeaderValueKind::Point3:
            return good ? std::vector<DxfTestPair>{{10, "1"}, {20, "2"}, {30, "3"}}
                        : std::vector<DxfTestPair>{{1, "x"}};
        case HeaderValueKind::HandleSeed:
            return good ? std::vector<DxfTestPair>{{5, "1F"}} : std::vector<DxfTestPair>{{5, "-1F"}};
        case HeaderValueKind::Character:
            // 300 is 0x12C, so the low byte expected by expect_field is 0x2C, which is 44.
            return good ? std::vector<DxfTestPair>{{70, "300"}} : std::vector<DxfTestPair>{{1, "x"}};
        case HeaderValueKind::Version:
            return good ? std::vector<DxfTestPair>{{1, "AC1015"}} : std::vector<DxfTestPair>{{1, "AC101"}};
        case HeaderValueKind::Ignored:
            // Good and wrong are the same, since nothing from this pair may reach the document.
            return {{40, "9.5"}};
    }
    return {};
}

// Checks the field of one variable after its good (or wrong-kind) value.
void expect_field(const HeaderVariableDef& variable, const Document& d, bool good) {
    SCOPED_TRACE(std::string(variable.dxf_name) + (good ? " good" : " wrong"));
    const HeaderVariables& h = d.header;
    // Defaults come from a new document instead of being repeated here, so a changed default needs
    // no edit in this function.
    const HeaderVariables defaults = new_document().header;
    switch (variable.kind) {
        case HeaderValueKind::Real:
            // The table entry holds a pointer to a member of HeaderVariables for its kind, and the
            // kind decides which of these pointers may be used.
            EXPECT_EQ(h.*variable.real_field, good ? 2.5 : defaults.*variable.real_field);
            break;
        case HeaderValueKind::Short:
            EXPECT_EQ(h.*variable.short_field, good ? 12 : defaults.*variable.short_field);
            break;
        case HeaderValueKind::Long:
            EXPECT_EQ(h.*variable.long_field, good ? 70000 : defaults.*variable.long_field);
            break;
        case HeaderValueKind::Wide:
            // 5000000000 doesn't fit in 32 bits, so a read through a narrower integer would show
            // up here.
            EXPECT_EQ(h.*variable.wide_field, good ? 5000000000 : defaults.*variable.wide_field);
            break;
        case HeaderValueKind::Switch:
        case HeaderValueKind::Flag:
            // A wrong value is expected to store false, whatever the default is; these two kinds
            // don't fall back to it.
            EXPECT_EQ(h.*variable.bool_field, good);
            break;
        case HeaderValueKind::Text:
            // Text has no wrong kind: the text of the code 40 pair is stored as it stands.
            EXPECT_EQ(h.*variable.text_field, good ? "abc" : "2.5");
            break;
        case HeaderValueKind::Color:
            EXPECT_EQ(h.*variable.color_field, good ? EntityColor::index(5) : defaults.*variable.color_field);
            break;
        case HeaderValueKind::Point2:
            EXPECT_EQ(h.*variable.point2_field, good ? (Point2{1, 2}) : defaults.*variable.point2_field);
            break;
        case HeaderValueKind::Point3:
            EXPECT_EQ(h.*variable.point3_field, good ? (Point3{1, 2, 3}) : defaults.*variable.point3_field);
            break;
        case HeaderValueKind::HandleSeed:
            EXPECT_EQ(h.*variable.handle_field, good ? Handle{0x1F} : defaults.*variable.handle_field);
            break;
        case HeaderValueKind::Character:
            EXPECT_EQ(h.*variable.short_field, good ? 44 : defaults.*variable.short_field);
            break;
        case HeaderValueKind::Version:
            // An unrecognised version replaces the default with Unknown instead of leaving AC1032
            // in place.
            EXPECT_EQ(d.version, good ? DwgVersion::AC1015 : DwgVersion::Unknown);
            break;
        case HeaderValueKind::Ignored:
            break;
    }
}

TEST(DxfHeader, EveryVariableTakesItsKindOfValue) {
    // Pins the table size, so adding or removing a variable has to be matched by a change here.
    ASSERT_EQ(HEADER_VARIABLE_COUNT, 227u);
    for (const bool good : {true, false}) {
        // Each variable alone, so that variables sharing a field do not hide each other.
        for (const auto& variable : HEADER_VARIABLES) {
            std::vector<DxfTestPair> pairs = {{9, std::string(variable.dxf_name)}};
            for (auto& p : value_pairs(variable.kind, good))
                pairs.push_back(p);
            pairs.push_back({0, "ENDSEC"});
            const Document d = read_header(pairs);
            expect_field(variable, d, good);
            // expect_field has nothing to compare for this kind, so two well-known values stand in
            // as evidence that 9.5 was not stored elsewhere.
            if (variable.kind == HeaderValueKind::Ignored) {
                EXPECT_EQ(d.header.ltscale, 1.0);
                EXPECT_EQ(d.version, DwgVersion::AC1032);
            }
        }
    }
}

// Only good values are used, because variables sharing a field then agree on the result: $DIMFIT
// and $DIMATFIT, for instance, must both leave the same number. Reading them in one run also
// checks that each variable consumes exactly its own pairs and leaves the next name in place.
TEST(DxfHeader, AllVariablesInOneSectionInEveryFormat) {
    std::vector<DxfTestPair> pairs;
    for (const auto& variable : HEADER_VARIABLES) {
        pairs.push_back({9, std::string(variable.dxf_name)});
        for (auto& p : value_pairs(variable.kind, true))
            pairs.push_back(p);
    }
    pairs.push_back({0, "ENDSEC"});
    for (const auto format : test::ALL_DXF_WRITE_FORMATS) {
        SCOPED_TRACE(test::dxf_write_format_name(format));
        const Document d = read_header(pairs, format);
        for (const auto& variable : HEADER_VARIABLES)
            expect_field(variable, d, true);
    }
}

struct HeaderCase {
    const char* name;
    std::vector<DxfTestPair> pairs;
    // Gets the document after the section was read; it holds the expectations of its case.
    std::function<void(const Document&)> check;
};

// Each case starts from the defaults. Where a name is repeated, or two names share a field, the
// last accepted value stays: $DIMFIT 2 replaces $DIMATFIT 1. Malformed handle seeds are not
// accepted, so the 1F read first survives the three after it. A malformed switch does count, and
// resets $ORTHOMODE to false.
TEST(DxfHeader, EdgeCases) {
    const HeaderCase cases[] = {
        {"empty section keeps the defaults",
         {{0, "ENDSEC"}},
         [](const Document& d) {
             EXPECT_EQ(d.version, DwgVersion::AC1032);
             EXPECT_EQ(d.header.ltscale, 1.0);
             // This default matters below, where a missing Z has to keep its 1e20.
             EXPECT_EQ(d.header.extmin, (Point3{1e20, 1e20, 1e20}));
         }},
        {"the stream may end the section",
         {{9, "$LTSCALE"}, {40, "2.5"}},
         [](const Document& d) { EXPECT_EQ(d.header.ltscale, 2.5); }},
        {"a real needs a real",
         {{9, "$LTSCALE"}, {70, "2"}},
         [](const Document& d) { EXPECT_EQ(d.header.ltscale, 1.0); }},
        {"a short needs 16 bits",
         {{9, "$LUNITS"}, {70, "4"}, {9, "$AUNITS"}, {70, "70000"}},
         [](const Document& d) {
             EXPECT_EQ(d.header.lunits, 4);
             // 70000 is dropped without failing the read, and the variable before it is
             // unaffected.
             EXPECT_EQ(d.header.aunits, 0);
         }},
        {"switch values",
         {{9, "$ORTHOMODE"},
          {70, "1"},
          {9, "$TILEMODE"},
          {70, "2"},
          {9, "$FILLMODE"},
          {40, "1.0"},
          {9, "$ATTREQ"},
          {70, "0"}},
         [](const Document& d) {
             EXPECT_TRUE(d.header.orthomode);
             // 2 is not a switch value and $FILLMODE comes with a real's code, yet both give false
             // and not an error.
             EXPECT_FALSE(d.header.tilemode);
             EXPECT_FALSE(d.header.fillmode);
             EXPECT_FALSE(d.header.attreq);
         }},
        {"flag values",
         {{9, "$EXTNAMES"}, {70, "1"}, {9, "$XEDIT"}, {290, "0"}, {9, "$LWDISPLAY"}, {290, "1"}},
         [](const Document& d) {
             // A flag is taken from code 290 only, so the 1 under code 70 reads as false.
             EXPECT_FALSE(d.header.extnames);
             EXPECT_FALSE(d.header.xedit);
             EXPECT_TRUE(d.header.lwdisplay);
         }},
        {"colours",
         {{9, "$CECOLOR"}, {62, "-5"}, {9, "$DIMCLRD"}, {62, "300"}, {9, "$DIMCLRE"}, {62, "256"}},
         [](const Document& d) {
             // The sign is dropped, so -5 gives index 5. 300 lies beyond the index range and gives
             // 7, while 256 stands for by-layer.
             EXPECT_EQ(d.header.cecolor, EntityColor::index(5));
             EXPECT_EQ(d.header.dimclrd, EntityColor::index(7));
             EXPECT_EQ(d.header.dimclre, EntityColor::by_layer());
         }},
        {"decimal separator from the low byte",
         {{9, "$DIMDSEP"}, {70, "300"}},
         [](const Document& d) { EXPECT_EQ(d.header.dimdsep, 44); }},
        {"names are exact",
         {{9, "$acadver"},
          {1, "AC1015"},
          {5, "x"},
          {9, "$ACADVER "},
          {1, "AC1014"},
          {9, "$LTSCALE"},
          {40, "3"}},
         [](const Document& d) {
             // Lower case and a trailing space both make the name unknown. The pairs after an
             // unknown name, including the stray code 5, are skipped up to the next code 9.
             EXPECT_EQ(d.version, DwgVersion::AC1032);
             EXPECT_EQ(d.header.ltscale, 3.0);
         }},
        {"handle seeds",
         {{9, "$HANDSEED"},
          {5, "+1f"},
          {9, "$HANDSEED"},
          {5, " 2F"},
          {9, "$HANDSEED"},
          {5, ""},
          {9, "$HANDSEED"},
          {5, "11111111111111111"}},
         [](const Document& d) { EXPECT_EQ(d.header.handseed, Handle{0x1F}); }},
        {"a 3D point without Z stops at the next variable",
         {{9, "$EXTMIN"}, {10, "1"}, {20, "2"}, {9, "$EXTMAX"}, {10, "4"}, {20, "5"}, {30, "6"}},
         [](const Document& d) {
             // The point ends when code 9 arrives where Z was due. That pair must stay unread, or
             // $EXTMAX would be lost.
             EXPECT_EQ(d.header.extmin, (Point3{1, 2, 1e20}));
             EXPECT_EQ(d.header.extmax, (Point3{4, 5, 6}));
         }},
        {"a 2D point always takes two pairs",
         {{9, "$LIMMIN"}, {10, "1"}, {9, "$LIMMAX"}, {10, "5"}, {20, "6"}},
         [](const Document& d) {
             // The second pair taken for $LIMMIN is the 9/$LIMMAX pair itself, which gives Y 0.
             // The coordinates 5 and 6 then follow no known name and are skipped, so $LIMMAX is
             // never set.
             EXPECT_EQ(d.header.limmin, (Point2{1, 0}));
             EXPECT_EQ(d.header.limmax, (Point2{0, 0}));
         }},
        {"code 110 is an X",
         {{9, "$UCSORG"}, {110, "7"}, {120, "8"}, {130, "9"}},
         [](const Document& d) {
             EXPECT_EQ(d.header.ucsorg, (Point3{7, 8, 9}));
         }},
        {"the later occurrence wins",
         {{9, "$ORTHOMODE"}, {70, "1"}, {9, "$ORTHOMODE"}, {70, "x"}},
         [](const Document& d) { EXPECT_FALSE(d.header.orthomode); }},
        {"dropped values",
         {{9, "$TDUCREATE"}, {40, "2.5"}, {9, "$ACADMAINTVER"}, {70, "5"}},
         [](const Document& d) { EXPECT_EQ(d.header.tdcreate, 0.0); }},
        {"DIMFIT and DIMATFIT share their field",
         {{9, "$DIMATFIT"}, {70, "1"}, {9, "$DIMFIT"}, {70, "2"}},
         [](const Document& d) { EXPECT_EQ(d.header.dimatfit, 2); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Apart from the first case, the scripts have no ENDSEC and rely on the end of the stream
        // closing the section.
        c.check(read_header(c.pairs));
    }
}

// The byte E9 is й in ANSI_1251 (UTF-8 D0 B9) and é in the encoding the source starts with (C3
// A9), so the text read after the section tells whether $DWGCODEPAGE switched the reader. The
// version known at that moment decides: with the code page first, it is still the default AC1032
// and the later AC1015 doesn't switch anything.
TEST(DxfHeader, CodePageSwitchesLaterTexts) {
    struct Case {
        const char* name;
        std::vector<DxfTestPair> pairs;
        std::string decoded;  // of the byte E9 after the section
    };
    const Case cases[] = {
        {"before AC1021",
         {{9, "$ACADVER"}, {1, "AC1015"}, {9, "$DWGCODEPAGE"}, {3, "ANSI_1251"}},
         "\xD0\xB9"},
        {"AC1021 stores only the name",
         {{9, "$ACADVER"}, {1, "AC1021"}, {9, "$DWGCODEPAGE"}, {3, "ANSI_1251"}},
         "\xC3\xA9"},
        {"code page before the version",
         {{9, "$DWGCODEPAGE"}, {3, "ANSI_1251"}, {9, "$ACADVER"}, {1, "AC1015"}},
         "\xC3\xA9"},
        {"unknown version",
         {{9, "$ACADVER"}, {1, "AC1015 "}, {9, "$DWGCODEPAGE"}, {3, "ANSI_1251"}},
         "\xD0\xB9"},
        {"UTF-8 names keep the encoding",
         {{9, "$ACADVER"}, {1, "AC1015"}, {9, "$DWGCODEPAGE"}, {3, "UTF-8"}},
         "\xC3\xA9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<DxfTestPair> pairs = c.pairs;
        // The extra text goes after ENDSEC because the switch has to outlast the header section.
        pairs.push_back({0, "ENDSEC"});
        pairs.push_back({1, "\xE9"});
        std::vector<std::string> after;
        const Document d = read_header(pairs, test::DxfWriteFormat::AsciiLf, &after);
        // Exactly one text left means ENDSEC was consumed with the section; it also guards the
        // index below.
        ASSERT_EQ(after.size(), 1u);
        EXPECT_EQ(after[0], c.decoded);
    }
}

// Without its ENDSEC the header ends at the next section, which is left for the section loop.
TEST(DxfHeader, AMissingEndsecEndsAtTheNextSection) {
    std::vector<std::string> after;
    const Document d =
        read_header({{9, "$LTSCALE"}, {40, "2"}, {0, "SECTION"}, {2, "TABLES"}, {0, "ENDSEC"}, {0, "EOF"}},
                    test::DxfWriteFormat::AsciiLf, &after);
    EXPECT_EQ(d.header.ltscale, 2.0);
    // SECTION comes first in the list, so the header reader looked at that pair without consuming
    // it.
    EXPECT_EQ(after, (std::vector<std::string>{"SECTION", "TABLES", "ENDSEC", "EOF"}));
}

TEST(DxfHeader, AReaderErrorKeepsWhatWasSet) {
    Document document = new_document();
    auto source = test::dxf_source_text("9\n$LTSCALE\n40\n2\n9\n$LUNITS\nx\n");
    auto read = dxf_read_header_section(*source, document);
    ASSERT_FALSE(read);
    EXPECT_EQ(display_read_error(read.error()), "Parse error: Invalid DXF code at line 7: 'x'");
    EXPECT_EQ(document.header.ltscale, 2.0);
}

}  // namespace
}  // namespace cad
