// The subclass record of an associative object: what the collector keeps aside, the positional
// lookups, and the cursors that walk one subclass's pairs.

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/dxf/objects/dxf_subclass_record.h"
#include "core/dxf/objects/objects_section.h"
#include "tests/support/dxf_pair_writer.h"

namespace cad {
namespace {

// These tests fill a subclass record and check the two ways of reading it: lookups that name a
// subclass, a code and a position and can be repeated, and cursors that only move forward through
// one subclass. The first test fills its record from a pair source through the collector, while
// most others push triples of subclass, code and text directly. The last one leaves the record
// aside and checks how a finished object read is stored in the document.
struct SubclassTestPair {
    const char* subclass;
    std::int32_t code;
    const char* text;
};

// Pushes the triples in the order given, with no source, frame or 100 marker involved. Pairs of
// one subclass may be scattered among those of another; their order within the subclass is what
// the lookups and cursors see.
DxfSubclassRecord subclass_record_of(const std::vector<SubclassTestPair>& pairs) {
    DxfSubclassRecord record;
    for (const auto& p : pairs)
        record.subclasses.push(p.subclass, p.code, p.text);
    return record;
}

TEST(DxfSubclassRecord, CollectorKeepsTheCommonPartAside) {
    for (const auto format : test::ALL_DXF_WRITE_FORMATS) {
        SCOPED_TRACE(test::dxf_write_format_name(format));
        auto source = test::dxf_source_after_marker({{5, "2A"},
                                                     {102, "{ACAD_REACTORS"},
                                                     {330, "1B"},
                                                     {102, "}"},
                                                     {102, "{ACAD_XDICTIONARY"},
                                                     {360, "1C"},
                                                     {102, "}"},
                                                     {330, "1D"},
                                                     {330, "1E"},
                                                     {100, "AcDbA"},
                                                     {330, "1F"},
                                                     {90, "3"},
                                                     {100, "AcDbB"},
                                                     {90, "4"},
                                                     {100, "AcDbA"},
                                                     {90, "5"},
                                                     {0, "NEXT"}},
                                                    format);
        DxfRecordFrame frame(*source);
        DxfSubclassRecord record;
        ObjectCommon common;
        ASSERT_TRUE(dxf_collect_subclass_record(frame, record, common));
        EXPECT_EQ(common.handle, 0x2Au);
        // Four 330 pairs end in four places: 1B inside the group is a reactor, 1D is the first
        // outside it and so the owner, 1E stays under the empty subclass name and 1F belongs to
        // AcDbA.
        EXPECT_EQ(common.owner, 0x1Du);
        // The collector puts the reactors and the extension dictionary in the record, and only the
        // handle and owner are checked in the common part.
        EXPECT_EQ(record.reactors, std::vector<Handle>{0x1B});
        EXPECT_EQ(record.xdictionary, Handle{0x1C});
        // A later 330 before the first marker is stored; a marker met twice continues its list.
        EXPECT_EQ(dxf_subclass_values(record, "", 330), std::vector<std::string_view>{"1E"});
        // The 4 between these two values belongs to AcDbB and must not slip into the list.
        EXPECT_EQ(dxf_subclass_values(record, "AcDbA", 90), (std::vector<std::string_view>{"3", "5"}));
        EXPECT_EQ(dxf_subclass_nth_handle(record, "AcDbA", 330, 0), 0x1Fu);
        // The code 0 pair that ends the record must still be waiting in the source, or the reader
        // of the next object would miss its start.
        auto next = source->next_pair();
        ASSERT_TRUE(next && next->has_value());
        EXPECT_EQ((*next)->text, "NEXT");
    }
}

TEST(DxfSubclassRecord, ValueParses) {
    // One text is read as three kinds of number. Blanks around it and a leading plus are accepted,
    // but the rest must parse whole: "12.5" and "1e3" are 0 as integers, yet 12.5 and 1000 as
    // reals. 2147483648 is one above the int32 range, so it gives 0 there instead of wrapping, and
    // fits the int64.
    struct Case {
        const char* text;
        std::int32_t i32;
        std::int64_t i64;
        double f64;
    };
    const Case cases[] = {
        {" 42 ", 42, 42, 42.0},
        {"+7", 7, 7, 7.0},
        {"-", 0, 0, 0.0},
        {"+", 0, 0, 0.0},
        {"12.5", 0, 0, 12.5},
        {"2147483648", 0, 2147483648LL, 2147483648.0},
        {"-2147483648", -2147483648LL, -2147483648LL, -2147483648.0},
        {"1e3", 0, 0, 1000.0},
        {"x1", 0, 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The codes stand in the order in which the cursor asks for them below. Asking for the 40
        // first would pass over the 90 and lose it.
        const auto record = subclass_record_of({{"S", 90, c.text}, {"S", 40, c.text}, {"S", 160, c.text}});
        EXPECT_EQ(dxf_subclass_nth_i32(record, "S", 90, 0), c.i32);
        EXPECT_EQ(dxf_subclass_nth_f64(record, "S", 40, 0), c.f64);
        auto cursor = dxf_subclass_cursor(record, "S");
        EXPECT_EQ(dxf_cursor_next_i32(cursor, 90), c.i32);
        EXPECT_EQ(dxf_cursor_next_f64(cursor, 40), c.f64);
        EXPECT_EQ(dxf_cursor_next_i64(cursor), c.i64);
    }
    const auto record = subclass_record_of({{"S", 1, " 42 "}});
    // Texts keep their blanks, unlike the numbers above.
    EXPECT_EQ(dxf_subclass_name_text(record, "S"), " 42 ");
    auto cursor = dxf_subclass_cursor(record, "S");
    EXPECT_EQ(dxf_cursor_next_text(cursor, 1), " 42 ");
}

TEST(DxfSubclassRecord, PositionalLookups) {
    const auto record = subclass_record_of(
        {{"S", 30, "3"}, {"S", 20, "2"}, {"T", 10, "9"}, {"S", 10, "1"}, {"S", 10, "4"}, {"S", 330, "+a1"}});
    // The coordinates are found by code, 10, 20 and 30, so it does not matter that z is written
    // first. Of the two 10s the earlier one counts, giving 1 and not 4.
    EXPECT_EQ(dxf_subclass_point3(record, "S", 10), (Point3{1, 2, 3}));
    // Positions count from 0 within the subclass, so the 9 stored under T is not counted. Position
    // 2 is past the end and gives 0.0.
    EXPECT_EQ(dxf_subclass_nth_f64(record, "S", 10, 1), 4.0);
    EXPECT_EQ(dxf_subclass_nth_f64(record, "S", 10, 2), 0.0);
    // A plus sign and lower case letters are accepted in a handle.
    EXPECT_EQ(dxf_subclass_nth_handle(record, "S", 330, 0), 0xA1u);
    // A missing subclass: every lookup gives its default, every cursor is empty.
    EXPECT_TRUE(dxf_subclass_values(record, "U", 10).empty());
    EXPECT_EQ(dxf_subclass_nth_i32(record, "U", 10, 0), 0);
    EXPECT_EQ(dxf_subclass_name_text(record, "U"), "");
    auto cursor = dxf_subclass_cursor(record, "U");
    EXPECT_TRUE(cursor.exhausted());
    EXPECT_EQ(dxf_cursor_next_f64(cursor, 10), 0.0);
    // Subclass names compare exactly.
    EXPECT_TRUE(dxf_subclass_cursor(record, "s").exhausted());
}

TEST(DxfSubclassRecord, CursorReads) {
    {
        SCOPED_TRACE("a code that is not there exhausts the cursor");
        const auto record = subclass_record_of({{"S", 90, "1"}, {"S", 40, "2"}, {"S", 90, "3"}});
        auto cursor = dxf_subclass_cursor(record, "S");
        // The search for a 330 runs past each pair and finds nothing, so the 90s it passed cannot
        // be read afterwards.
        EXPECT_EQ(dxf_cursor_next_handle(cursor, 330), 0u);
        EXPECT_TRUE(cursor.exhausted());
        EXPECT_EQ(dxf_cursor_next_i32(cursor, 90), 0);
    }
    {
        SCOPED_TRACE("pairs skipped on the way to a match are gone for good");
        const auto record = subclass_record_of({{"S", 90, "1"}, {"S", 330, "A1"}, {"S", 90, "2"}});
        auto cursor = dxf_subclass_cursor(record, "S");
        // Reaching the 330 passes over the 90 of 1, so the next 90 found is the 2.
        EXPECT_EQ(dxf_cursor_next_handle(cursor, 330), 0xA1u);
        EXPECT_EQ(dxf_cursor_next_i32(cursor, 90), 2);
    }
    {
        SCOPED_TRACE("a text run stops at the first other code and leaves it");
        const auto record = subclass_record_of(
            {{"S", 301, "a"}, {"T", 40, "9"}, {"S", 301, "b"}, {"S", 40, "1.5"}, {"S", 301, "c"}});
        auto cursor = dxf_subclass_cursor(record, "S");
        // The pair of T between "a" and "b" does not break the run, since the cursor sees only the
        // pairs of S.
        EXPECT_EQ(dxf_cursor_text_run(cursor, 301), (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(cursor.code_at(), 40);
        // A run asked for while the cursor stands on another code is empty and moves nothing, so
        // the 40 can still be read below. The later "c" is not searched for.
        EXPECT_TRUE(dxf_cursor_text_run(cursor, 301).empty());
        EXPECT_EQ(dxf_cursor_next_f64(cursor, 40), 1.5);
    }
    {
        SCOPED_TRACE("a handle run keeps texts that are not handles as 0");
        const auto record = subclass_record_of({{"S", 331, "1A"}, {"S", 331, "zz"}, {"S", 331, " 2b "}});
        auto cursor = dxf_subclass_cursor(record, "S");
        // The 0 holds the place of "zz", so the handle after it keeps its position in the list.
        EXPECT_EQ(dxf_cursor_handle_run(cursor, 331), (std::vector<Handle>{0x1A, 0, 0x2B}));
        EXPECT_TRUE(cursor.exhausted());
    }
    {
        SCOPED_TRACE("a point reads each coordinate from where the last one stopped");
        const auto record = subclass_record_of(
            {{"S", 20, "9"}, {"S", 10, "1"}, {"S", 30, "8"}, {"S", 20, "2"}, {"S", 30, "3"}});
        auto cursor = dxf_subclass_cursor(record, "S");
        // The search for 10 passes the 20 of 9, the search for 20 then passes the 30 of 8, and the
        // last one takes the 30 of 3.
        EXPECT_EQ(dxf_cursor_next_point3(cursor, 10), (Point3{1, 2, 3}));
    }
    {
        SCOPED_TRACE("find looks ahead without consuming");
        const auto record = subclass_record_of({{"S", 90, "1"}, {"S", 1, "name"}});
        auto cursor = dxf_subclass_cursor(record, "S");
        EXPECT_EQ(cursor.find(1), std::optional<std::string_view>("name"));
        EXPECT_EQ(dxf_cursor_next_i32(cursor, 90), 1);
    }
}

// A visibility parameter is stored in its own map and in the object map; other results whole.
TEST(DxfSubclassRecord, DynamicBlockResultsAreStored) {
    Document d = new_document();
    // The handle is 0x2F at each call, so a second call must replace the first entry in both maps.
    const auto store_parameter = [&](const std::string& name) {
        BlockVisibilityParameter parameter;
        parameter.common.handle = 0x2F;
        parameter.visibility_name = name;
        DxfObjectRead read;
        read.handle = 0x2F;
        read.visibility_parameter = parameter;
        // The read carries the parameter twice because the two maps are filled from separate
        // members. With only one of them set, one of the checks below would fail.
        read.object.emplace(parameter);
        dxf_store_object_read(d, std::move(read));
    };
    store_parameter("first");
    store_parameter("second");
    ASSERT_TRUE(d.visibility_parameter_map.contains(0x2F));
    EXPECT_EQ(d.visibility_parameter_map.at(0x2F).visibility_name, "second");
    // The lookup can give null and get_if gives null for another type, so one ASSERT covers both
    // failures.
    const auto* stored =
        d.objects.find(0x2F) ? std::get_if<BlockVisibilityParameter>(d.objects.find(0x2F)) : nullptr;
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->visibility_name, "second");

    DynamicBlockObject flip;
    flip.common.handle = 0x30;
    flip.common.reactors = {0x31};
    flip.common.xdictionary = 0x32;
    flip.name = "BLOCKFLIPACTION";
    DxfObjectRead read;
    read.handle = 0x30;
    // No visibility parameter is set in this read, so only the object map may gain an entry.
    read.object.emplace(flip);
    dxf_store_object_read(d, std::move(read));
    const auto* whole =
        d.objects.find(0x30) ? std::get_if<DynamicBlockObject>(d.objects.find(0x30)) : nullptr;
    ASSERT_NE(whole, nullptr);
    // Comparing the whole object also covers the reactors and the dictionary set above, which must
    // pass through the store unchanged.
    EXPECT_EQ(*whole, flip);
    EXPECT_FALSE(d.visibility_parameter_map.contains(0x30));
}

}  // namespace
}  // namespace cad
