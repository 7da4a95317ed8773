// The build lookups, class-name tests and list builders the readers share.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/objects/simple_objects.h"
#include "core/model/reader_lookups.h"

namespace cad {
namespace {

using Texts = std::vector<std::string>;

TEST(ReaderLookups, HandleInFirstNotSecond) {
    const HandleSet a{0, 5, 6};
    const HandleSet b{6};
    // Handle 0 is refused although the first set holds it. 6 is in both sets and 7 in neither, so
    // only 5 passes.
    const std::pair<Handle, bool> cases[] = {{0, false}, {5, true}, {6, false}, {7, false}};
    for (const auto& [handle, expected] : cases)
        EXPECT_EQ(handle_in_first_not_second(a, handle, b), expected) << handle;
}

TEST(ReaderLookups, GroupNamesFromADictionary) {
    ObjectMap objects;
    objects.insert(0x10, Group{});
    objects.insert(0x11, Group{});
    objects.insert(0x12, Dictionary{});
    HandleMap<std::string> names;
    // A name counts only when its handle leads to a Group: 0x12 is a dictionary and 0x99 is
    // absent. Handle 0x10 appears twice, and the later name replaces "*A1".
    collect_group_names(
        objects, names,
        {{"*A1", 0x10}, {"NotAGroup", 0x12}, {"Missing", 0x99}, {"Later", 0x10}, {"B", 0x11}});
    EXPECT_EQ(names, (HandleMap<std::string>{{0x10, "Later"}, {0x11, "B"}}));
}

TEST(ReaderLookups, ClassNameTests) {
    EXPECT_EQ(is_viewrep_block_reference_class("AcDbViewRepBlockReference"), "AcDbViewRepBlockReference");
    EXPECT_EQ(is_viewrep_block_reference_class("ACDBVIEWREPBLOCKREFERENCE"), "ACDBVIEWREPBLOCKREFERENCE");
    EXPECT_EQ(is_viewrep_block_reference_class("AcDbViewRepBlockReferenc"), std::nullopt);
    EXPECT_EQ(is_viewrep_block_reference_class(std::nullopt), std::nullopt);
    // These names match by a part found anywhere inside, and case counts: an X before and a Y
    // after do no harm, while lowercase is refused.
    const std::pair<const char*, bool> context[] = {
        {"ACDB_TEXTOBJECTCONTEXTDATA_CLASS", true},
        {"XOBJECTCONTEXTDATAY", true},
        {"ACDB_HATCHSCALECONTEXTDATA_CLASS", true},
        {"ACDB_HATCHVIEWCONTEXTDATA_CLASS", true},
        {"acdb_hatchscalecontextdata_class", false},
        {"objectcontextdata", false},
        {"", false},
    };
    for (const auto& [name, expected] : context)
        EXPECT_EQ(is_context_data_class(name), expected) << name;
    // Here case is ignored but the whole name must match, so a known name behind a BLOCK prefix is
    // refused.
    const std::pair<const char*, std::optional<ParameterGripKind>> grips[] = {
        {"xygripentity", ParameterGripKind::XYGripEntity},
        {"ALIGNMENTPARAMETERENTITY", ParameterGripKind::AlignmentParameterEntity},
        {"FlipGripEntity", ParameterGripKind::FlipGripEntity},
        {"BLOCKXYGRIPENTITY", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [name, expected] : grips)
        EXPECT_EQ(parameter_grip_entity_kind(name), expected) << name;
    const ReadError error = invalid_layer_color_error();
    EXPECT_EQ(error.kind, ReadErrorKind::Parse);
    EXPECT_EQ(error.text, "Invalid LAYER color index -32768");
}

TEST(ReaderLookups, DecimalRealAndHandleTexts) {
    // A leading sign is allowed, but spaces, a bare sign and trailing characters give 0. A number
    // outside the bounds also gives 0, not the nearest bound: 99999999999 is above 2147483647.
    const std::pair<const char*, std::int64_t> decimals[] = {{"+5", 5}, {"-5", -5}, {" 5", 0},
                                                             {"5 ", 0}, {"-", 0},   {"+", 0},
                                                             {"", 0},   {"1e3", 0}, {"99999999999", 0}};
    for (const auto& [text, expected] : decimals)
        EXPECT_EQ(parse_decimal_or_zero(text, INT32_MIN, INT32_MAX), expected) << text;
    // The magnitude is one more than INT64_MAX, so reading the digits as a positive number and
    // then negating would overflow.
    EXPECT_EQ(parse_decimal_or_zero("-9223372036854775808", INT64_MIN, INT64_MAX), INT64_MIN);
    EXPECT_EQ(parse_real_or_zero("2.5"), 2.5);
    EXPECT_EQ(parse_real_or_zero("abc"), 0.0);
    // The C function strtod accepts these forms, so a parser built on it alone would not return 0
    // for the hexadecimal ones.
    for (const char* not_decimal : {"0x10", "0X1p3", "nan(1)"})
        EXPECT_EQ(parse_real_or_zero(not_decimal), 0.0) << not_decimal;
    // Unlike the decimal parser, this one accepts outer spaces. Sixteen hex digits fill 64 bits,
    // so the 17-digit text below does not fit and gives 0.
    EXPECT_EQ(parse_hex_handle_or_zero(" +1aF "), 0x1AFu);
    EXPECT_EQ(parse_hex_handle_or_zero("10000000000000000"), 0u);
    EXPECT_EQ(parse_hex_handle_or_zero("G1"), 0u);
}

TEST(ReaderLookups, PointPairsAndIntTexts) {
    // The last argument is the index where both lists start, and the shorter list sets the number
    // of pairs. Text that is no number becomes 0 and keeps its place, so later pairs stay aligned.
    EXPECT_EQ(parse_point_pairs({"1", "abc", "3"}, {"4", "5"}, 0),
              (std::vector<std::pair<double, double>>{{1, 4}, {0, 5}}));
    EXPECT_EQ(parse_point_pairs({"1", "2"}, {"4", "5"}, 1), (std::vector<std::pair<double, double>>{{2, 5}}));
    EXPECT_EQ(parse_point_pairs({"1"}, {"4"}, 5), (std::vector<std::pair<double, double>>{}));
    EXPECT_EQ(parse_int_texts({"1", "-2", "x", " 3"}), (std::vector<std::int32_t>{1, -2, 0, 0}));
    EXPECT_EQ(collect_assoc_values<std::string>({"b", "a"}, {"c"}),
              (std::vector<std::string>{"b", "a", "c"}));
}

TEST(ReaderLookups, LookupEntries) {
    LookupLists lists;
    lists.c303 = {"a", "b"};
    lists.c94 = {"1"};
    lists.c282 = {"258", "3", "4"};
    // Lists are joined by index, and one that runs out gives empty text or 0 for the missing item.
    // 258 is 0x102, whose low byte is 2.
    const auto entries = collect_lookup_entries(lists, 0, 1000000);
    ASSERT_EQ(entries.size(), 3u);  // the longest list
    EXPECT_EQ(entries[0].text_303, "a");
    EXPECT_EQ(entries[0].value_94, 1);
    EXPECT_EQ(entries[0].value_282, 2);  // low 8 bits
    EXPECT_EQ(entries[2].text_303, "");
    EXPECT_EQ(entries[2].value_94, 0);
    EXPECT_EQ(collect_lookup_entries(lists, 2, 1).size(), 0u);
}

TEST(ReaderLookups, CountedLists) {
    std::size_t cursor = 0;
    // The first list takes two values and moves the cursor to 2. The second asks for four, and 2 +
    // 4 = 6 passes the five values, so it gets none rather than the rest, yet the cursor still
    // moves to 6.
    const auto ints = collect_counted_int_lists({"7", "8"}, {"2", "4"}, 0, {1, 2, 3, 4, 5}, cursor);
    ASSERT_EQ(ints.size(), 2u);
    EXPECT_EQ(ints[0], (std::pair<std::int32_t, std::vector<std::int32_t>>{7, {1, 2}}));
    EXPECT_EQ(ints[1], (std::pair<std::int32_t, std::vector<std::int32_t>>{8, {}}));
    EXPECT_EQ(cursor, 6u);
    cursor = 1;
    // Counts are read from index 1, which skips "9", and the cursor starts at 1, so the first
    // handle gets 20 alone.
    const auto handles = collect_counted_handle_lists({"1F", "x"}, {"9", "1", "2"}, 1, {10, 20, 30}, cursor);
    ASSERT_EQ(handles.size(), 2u);
    EXPECT_EQ(handles[0], (std::pair<Handle, std::vector<std::int32_t>>{0x1F, {20}}));
    EXPECT_EQ(handles[1], (std::pair<Handle, std::vector<std::int32_t>>{0, {}}));  // 2 + 2 passes the end
    EXPECT_EQ(cursor, 4u);
    // A count is any unsigned 64-bit number: one past the 32-bit range still moves the cursor.
    cursor = 0;
    const auto far = collect_counted_int_lists({"1", "2"}, {"3000000000", "+1"}, 0, {5, 6}, cursor);
    EXPECT_EQ(far[1].second, (std::vector<std::int32_t>{}));
    EXPECT_EQ(cursor, 3000000001u);
}

TEST(ReaderLookups, VisibilityStates) {
    std::size_t a = 0;
    std::size_t b = 0;
    // Unlike the counted lists, a state keeps what is left when its count runs past the end: the
    // second asks for two and gets only 3. The cursor still moves by the full counts, 2 + 2 = 4.
    // The count "x" reads as 0, so `b` does not move.
    const auto states =
        collect_visibility_states({"On", "Off"}, {"2", "2"}, {"0", "x"}, 0, {"1", "2", "3"}, a, {"9"}, b);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0].handles_a, (std::vector<Handle>{1, 2}));
    EXPECT_EQ(states[1].handles_a, (std::vector<Handle>{3}));
    EXPECT_TRUE(states[1].handles_b.empty());
    EXPECT_EQ(a, 4u);
    EXPECT_EQ(b, 0u);
}

TEST(ReaderLookups, MeshEdgesChunksAndApplications) {
    // Creases are read from index 1, which skips 9.0. A crease of 0.0 comes back as none, and the
    // third edge has no crease left; the edges stay in the result either way, and the index -2
    // passes unchanged.
    const auto edges = mesh_edges_with_creases({{0, 1}, {1, -2}, {2, 3}}, {9.0, 0.0, 1.5}, 1);
    ASSERT_EQ(edges.size(), 3u);
    EXPECT_EQ(edges[0], std::make_tuple(std::optional<double>{}, std::int64_t{0}, std::int64_t{1}));
    EXPECT_EQ(edges[1], std::make_tuple(std::optional<double>{1.5}, std::int64_t{1}, std::int64_t{-2}));
    EXPECT_EQ(std::get<0>(edges[2]), std::nullopt);

    const std::vector<std::uint8_t> bytes{1, 0, 0, 0, 2, 0, 0, 0, 3, 3};
    // A chunk gives the little-endian number in its first four bytes, and a chunk shorter than
    // that, such as the last two bytes here, gives nothing. A size of 10 therefore makes one chunk
    // and one number.
    EXPECT_EQ(collect_u32_chunks(bytes, 4), (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(collect_u32_chunks(bytes, 2), (std::vector<std::uint32_t>{}));
    EXPECT_EQ(collect_u32_chunks(bytes, 10), (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(collect_u32_chunks({}, 4), (std::vector<std::uint32_t>{}));

    ExtendedData data;
    data.applications.push_back({"linkpoint", {}});
    data.applications.push_back({"LinkPoint", {XDataItem::int16(1)}});
    data.applications.push_back({"LinkPoint", {}});
    // Names match by exact case, and the first match wins over the later empty one. The result
    // points into `data`, so it is valid only while the list there does not change.
    EXPECT_EQ(find_xdata_application(data, "LinkPoint"), &data.applications[1]);
    EXPECT_EQ(find_xdata_application(data, "LINKPOINT"), nullptr);
}

}  // namespace
}  // namespace cad

namespace cad {
namespace {

TEST(ReaderLookups, BinaryChunkEntityTakesItsBytes) {
    const std::vector<std::uint8_t> chunk{1, 2, 3, 4, 5};
    struct Case {
        const char* name;
        std::size_t start;
        std::uint64_t bits;
        std::vector<std::uint8_t> taken;
        std::size_t end;
    };
    // Bits round up to whole bytes, so 17 need 3. For 2^64 - 1 the usual bits + 7 would wrap to 6
    // and yield 0 bytes, yet the rest of the chunk is expected. A start past the end is pulled
    // back to the end, from 9 to 5.
    const Case cases[] = {
        {"17 bits take 3 bytes", 0, 17, {1, 2, 3}, 3},
        {"16 bits take 2 bytes", 1, 16, {2, 3}, 3},
        {"no bits take nothing", 2, 0, {}, 2},
        {"the chunk ends first", 3, 64, {4, 5}, 5},
        {"2^64 - 1 bits take the rest", 1, UINT64_MAX, {2, 3, 4, 5}, 5},
        {"a cursor past the end takes nothing", 9, 8, {}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PayloadCursor cursor{chunk, c.start};
        const auto seen = decode_binary_chunk_entity(
            cursor, 17, c.bits, 23, true,
            [&](std::int32_t type, std::uint64_t bits, std::span<const std::uint8_t> bytes,
                std::uint8_t version, bool flag) {
                EXPECT_EQ(type, 17);
                // The callback gets the bit count as given, even when the chunk holds fewer bytes:
                // 64 bits arrive with only {4, 5}.
                EXPECT_EQ(bits, c.bits);
                EXPECT_EQ(version, 23);
                EXPECT_TRUE(flag);
                return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
            });
        EXPECT_EQ(seen, c.taken);
        EXPECT_EQ(cursor.at, c.end);
    }
}

}  // namespace
}  // namespace cad
