// The object decoders: dictionaries with their entry-name cleaning, groups, dictionary variables,
// plot settings and layouts by family, and the small objects (SCALE, DBCOLOR, IMAGEDEF,
// RASTERVARIABLES, SPATIAL_FILTER, SORTENTSTABLE).

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/object_reader/objects/dictionary_group.h"
#include "core/dwg/object_reader/objects/layout.h"
#include "core/dwg/object_reader/objects/small_objects.h"
#include "tests/dwg/record_frame.h"

namespace cad {
namespace {

using test::DwgStreamWriter;
using test::family_of;
using test::record_frame;

using test::MARKER;
using Entries = std::vector<std::pair<std::string, Handle>>;

// Each case writes one dictionary record field by field in the layout of its version, decodes it
// and compares the result, a pattern the later tests repeat. Flags that a version does not store
// must come back as zero or false: AC1012 has neither, AC1014 has the hard-owner byte but no
// cloning value, and AC1015 onwards has both.
TEST(DwgDictionaryDecoder, FlagsByVersionAndEntries) {
    struct Case {
        const char* name;
        DwgVersion version;
        // The count goes into the record as given and may disagree with the number of pairs in
        // `written`, which is how the -5 case puts one pair behind a negative count.
        std::int32_t count;
        Entries written;
        std::uint16_t cloning;
        bool hard_owner;
        Entries expected;
    };
    const Case cases[] = {
        {"AC1012: no flags", DwgVersion::AC1012, 1, {{"ACAD_GROUP", 0xD}}, 0, false, {{"ACAD_GROUP", 0xD}}},
        {"AC1014: the hard-owner byte only", DwgVersion::AC1014, 1, {{"A", 0xD}}, 0, true, {{"A", 0xD}}},
        {"AC1015", DwgVersion::AC1015, 2, {{"A", 0xD}, {"B", 0xE}}, 1, true, {{"A", 0xD}, {"B", 0xE}}},
        {"AC1024 texts from the string stream",
         DwgVersion::AC1024,
         1,
         {{"Layout1", 0x51}},
         1,
         false,
         {{"Layout1", 0x51}}},
        {"a negative count reads no pairs", DwgVersion::AC1018, -5, {{"A", 0xD}}, 1, false, {}},
        {"AC1018 name cut at a control character",
         DwgVersion::AC1018,
         1,
         {{"ACAD_GROUP\x01junk", 0xD}},
         1,
         false,
         {{"ACAD_GROUP", 0xD}}},
        {"a name starting with a control character is empty",
         DwgVersion::AC1018,
         1,
         {{"\x02"
           "ABC",
           0xD}},
         1,
         false,
         {{"", 0xD}}},
        {"AC1014 name cut at a character outside ASCII",
         DwgVersion::AC1014,
         1,
         {{"Caf\xE9 au lait", 0xD}},
         0,
         true,
         {{"Caf", 0xD}}},
        {"AC1015 keeps the character",
         DwgVersion::AC1015,
         1,
         {{"Caf\xE9", 0xD}},
         1,
         true,
         {{"Caf\xC3\xA9", 0xD}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DwgVersion v = c.version;
        auto f = record_frame(v, [&](DwgStreamWriter& s) {
            s.main.bls(c.count);
            // The hard-owner byte is written as 1 here and as 2 from AC1015 on, so the decoder has
            // to take a nonzero byte as true and not compare it with 1.
            if (v == DwgVersion::AC1014) s.main.rc(c.hard_owner ? 1 : 0);
            if (v >= DwgVersion::AC1015) s.main.bs(c.cloning).rc(c.hard_owner ? 2 : 0);
            // Name and handle are written in turn through the writer itself, not through `s.main`,
            // so the writer places them where the version keeps its texts and handles. For AC1024
            // the names then come from the string stream while the count and flags stay in the
            // main one.
            for (const auto& [name, handle] : c.written) {
                s.t(name);
                s.h(2, handle);
            }
            // The marker follows the last main-stream field. Reading it back after decoding shows
            // that the decoder consumed exactly the fields of this version; one field too many or
            // too few would leave the position elsewhere and give a different number.
            s.main.rl(MARKER);
        });
        const DecodedDictionary r = decode_dictionary(f.streams(), family_of(v)).value();
        EXPECT_EQ(r.entries, c.expected);
        EXPECT_EQ(r.cloning, c.cloning);
        EXPECT_EQ(r.hard_owner, c.hard_owner);
        // With a negative count the written pair stays unread, so the marker is not necessarily
        // the next value in the main stream and the check is left out.
        if (c.count >= 0) {
            EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
        }
    }
}

TEST(DwgDictionaryDecoder, CleaningByVersion) {
    // Names here are already UTF-8, unlike the single-byte \xE9 of the record test, so AC1014 cuts
    // "Caf\xC3\xA9" at the byte 0xC3 and gives "Caf". The cases fix two limits: AC1012 keeps '~'
    // (0x7E) but cuts at 0x7F, while AC1032 keeps 0x7F and cuts at 0x1F. Literals are split after
    // \x7F because the following 'b' is a hex digit and would become part of the escape.
    const std::tuple<const char*, DwgVersion, const char*> cases[] = {
        {"ACAD_GROUP\x01more", DwgVersion::AC1018, "ACAD_GROUP"},
        {"Caf\xC3\xA9", DwgVersion::AC1014, "Caf"},
        {"Caf\xC3\xA9", DwgVersion::AC1015, "Caf\xC3\xA9"},
        {"a~b", DwgVersion::AC1012, "a~b"},
        {"a\x7F"
         "b",
         DwgVersion::AC1012, "a"},
        {"a\x7F"
         "b",
         DwgVersion::AC1032,
         "a\x7F"
         "b"},
        {"\x1F", DwgVersion::AC1032, ""},
        {"", DwgVersion::AC1032, ""},
    };
    for (const auto& [name, version, expected] : cases)
        EXPECT_EQ(clean_dictionary_entry_name(name, version), expected) << name;
}

// The default entry is one more handle after the pairs, so the decoder must finish the whole entry
// list before it reads it. AC1015 and AC1021 are both run, and the same field order is written for
// the two.
TEST(DwgDictionaryDecoder, WithDefaultAndVariable) {
    for (const DwgVersion v : {DwgVersion::AC1015, DwgVersion::AC1021}) {
        SCOPED_TRACE(dwg_version_name(v));
        auto f = record_frame(v, [&](DwgStreamWriter& s) {
            s.main.bl(1).bs(1).rc(1);
            s.t("Normal");
            s.h(2, 0xF);
            s.h(5, 0xF);
            s.main.rl(MARKER);
        });
        const DecodedDictionaryWithDefault r = decode_dictionary_with_default(f.streams()).value();
        EXPECT_EQ(r.entries, (Entries{{"Normal", 0xF}}));
        EXPECT_EQ(r.cloning, 1);
        EXPECT_TRUE(r.hard_owner);
        EXPECT_EQ(r.default_entry, 0xFu);
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);

        // The schema is a raw byte and the value a text: "2" must come back as a string, with no
        // conversion to a number.
        auto g = record_frame(v, [&](DwgStreamWriter& s) {
            s.main.rc(0);
            s.t("2");
        });
        const DecodedDictionaryVar var = decode_dictionary_var(g.streams()).value();
        EXPECT_EQ(var.schema, 0);
        EXPECT_EQ(var.value, "2");
    }
}

// The two flags are treated differently: `unnamed` keeps its stored number, so 2 stays 2, while
// `selectable` is reduced to a bool, so 2 becomes true.
TEST(DwgGroupDecoder, FlagsAsStoredAndEntities) {
    struct Case {
        std::uint16_t unnamed, selectable;
        std::int32_t count;
        std::vector<Handle> expected;
    };
    const Case cases[] = {{0, 1, 2, {0x81B, 0x82A}}, {2, 2, 0, {}}, {1, 0, -3, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        auto f = record_frame(DwgVersion::AC1018, [&](DwgStreamWriter& s) {
            s.t("Superhatch");
            s.main.bs(c.unnamed).bs(c.selectable).bls(c.count);
            // Both handles are written whatever the count says. With a count of 0 or -3 they must
            // be left unread and the entity list must be empty.
            s.h(5, 0x81B).h(5, 0x82A);
        });
        const DecodedGroup r = decode_group(f.streams()).value();
        EXPECT_EQ(r.description, "Superhatch");
        EXPECT_EQ(r.unnamed, c.unnamed);
        EXPECT_EQ(r.selectable, c.selectable != 0);
        EXPECT_EQ(r.entities, c.expected);
    }
}

// Writes the plot settings that open a layout record, so it must run before the layout's own
// fields and handles are written. The order of the calls is the record format: the sixth double,
// 297, is read back as the paper height, and the 5 as the plot type.
void write_plot_settings(DwgStreamWriter& s) {
    const DwgVersion v = s.version;
    s.t("Setup");
    s.t("none_device");
    s.main.bs(688);
    for (double d : {7.5, 20.0, 7.5, 20.0, 210.0, 297.0})
        s.main.bd(d);
    s.t("ISO_A4");
    s.main.bd(0.0).bd(0.0).bs(1).bs(0).bs(5);
    s.main.bd(0).bd(0).bd(0).bd(0);
    // Before AC1018 the plot view is stored as a name; from AC1018 on it is the handle 0x70
    // instead. The decoder leaves the form that a version lacks empty or zero, which the layout
    // test checks for both.
    if (v < DwgVersion::AC1018) s.t("plotview");
    s.main.bd(1.0).bd(1.0);
    s.t("acad.ctb");
    s.main.bs(0).bd(1.0).bd(0.0).bd(0.0);
    // The last of these three shorts, 300, is the custom shade plot resolution. Older records lack
    // all three, and the decoded value is then 0.
    if (v >= DwgVersion::AC1018) s.main.bs(0).bs(2).bs(300);
    if (v >= DwgVersion::AC1018) s.h(4, 0x70);
    // This handle must come after the plot view handle, because handles are read back in the order
    // they were written. AC1018 has the first but not the second.
    if (v >= DwgVersion::AC1021) s.h(4, 0x71);
}

// Covers the version differences of a layout: no viewport count in AC1015, a count from AC1018 on,
// and the changing tail of the plot settings. Two end checks are needed because main-stream data
// and handles are followed separately: the marker closes the first and handle 0x99 the second.
TEST(DwgLayoutDecoder, ByFamily) {
    struct Case {
        DwgVersion version;
        std::int32_t viewports;
        std::vector<Handle> expected_viewports;
    };
    const Case cases[] = {
        {DwgVersion::AC1015, 0, {}},      {DwgVersion::AC1018, 2, {0x25A, 0x25B}},
        {DwgVersion::AC1018, -1, {}},     {DwgVersion::AC1021, 1, {0x25A}},
        {DwgVersion::AC1032, 1, {0x25A}},
    };
    for (const Case& c : cases) {
        const DwgVersion v = c.version;
        SCOPED_TRACE(std::string(dwg_version_name(v)) + " " + std::to_string(c.viewports));
        auto f = record_frame(v, [&](DwgStreamWriter& s) {
            write_plot_settings(s);
            s.t("Model");
            s.main.bl(0).bs(1).bd3(0, 0, 0).rd2(0, 0).rd2(420, 297).bd3(0, 0, 0).bd3(1, 0, 0).bd3(0, 1, 0);
            s.main.bd(0.0).bs(0).bd3(-1, -2, 0).bd3(100, 200, 0);
            if (v >= DwgVersion::AC1018) s.main.bls(c.viewports);
            s.main.rl(MARKER);
            // The block is 0x1F and the last active viewport 0x25A. The two null handles after
            // them still take up a place and must be consumed, or they would be taken for the
            // first viewports.
            s.h(4, 0x1F).h(4, 0x25A).h(5, 0).h(5, 0);
            // Looping over the expected handles, not up to the count, means that nothing is
            // written for -1. The next handle is then 0x99, and a decoder that tried to read
            // viewports would swallow it.
            for (const Handle h : c.expected_viewports)
                s.h(4, h);
            s.h(5, 0x99);
        });
        DwgStreamSet& streams = f.streams();
        const DecodedLayout r = decode_layout(streams, family_of(v)).value();
        EXPECT_EQ(dwg_read_raw_long(streams.main), MARKER);
        EXPECT_EQ(read_handle_reference(streams), 0x99u);
        const DecodedPlotSettings& p = r.plot_settings;
        EXPECT_EQ(p.page_setup_name, "Setup");
        EXPECT_EQ(p.paper_size_name, "ISO_A4");
        EXPECT_EQ(p.style_sheet_name, "acad.ctb");
        EXPECT_EQ(p.paper_height, 297.0);
        EXPECT_EQ(p.plot_type, 5);
        EXPECT_EQ(p.plot_view_name, v < DwgVersion::AC1018 ? "plotview" : "");
        EXPECT_EQ(p.shade_plot_custom_dpi, v >= DwgVersion::AC1018 ? 300 : 0);
        EXPECT_EQ(p.plot_view, v >= DwgVersion::AC1018 ? 0x70u : 0u);
        EXPECT_EQ(p.visual_style, v >= DwgVersion::AC1021 ? 0x71u : 0u);
        EXPECT_EQ(r.name, "Model");
        EXPECT_EQ(r.flags, 1);
        EXPECT_EQ(r.limits_max, (Point2{420, 297}));
        EXPECT_EQ(r.extents_max, (Point3{100, 200, 0}));
        EXPECT_EQ(r.paper_space_block, 0x1Fu);
        EXPECT_EQ(r.last_active_viewport, 0x25Au);
        EXPECT_EQ(r.viewports, c.expected_viewports);
        // The decoded count must match the list that was read, so a stored -1 comes back as 0.
        EXPECT_EQ(r.viewport_count, c.expected_viewports.size());
    }
}

TEST(DwgSmallObjectDecoders, ScaleImageDefAndRasterVariables) {
    auto f = record_frame(DwgVersion::AC1018, [](DwgStreamWriter& s) {
        s.main.bs(0);
        s.t("1:1");
        s.main.bd(1.0).bd(1.0).b(true);
    });
    const DecodedScale scale = decode_scale(f.streams()).value();
    EXPECT_EQ(scale.name, "1:1");
    EXPECT_EQ(scale.paper_units, 1.0);
    EXPECT_TRUE(scale.unit_scale);

    auto g = record_frame(DwgVersion::AC1021, [](DwgStreamWriter& s) {
        s.main.bl(0).rd(300.0).rd(168.0);
        s.t("superhatch.png");
        // The pixel sizes are raw doubles, which keep every bit, so even 1.0 / 300 can be compared
        // for exact equality after the round trip.
        s.main.b(true).rc(2).rd(1.0 / 300).rd(1.0 / 300);
        s.main.rl(MARKER);
    });
    const DecodedImageDef image = decode_image_def(g.streams()).value();
    EXPECT_EQ(image.width, 300.0);
    EXPECT_EQ(image.height, 168.0);
    EXPECT_EQ(image.file_path, "superhatch.png");
    EXPECT_TRUE(image.loaded);
    EXPECT_EQ(image.resolution_units, 2);
    EXPECT_EQ(image.pixel_width, 1.0 / 300);
    EXPECT_EQ(dwg_read_raw_long(g.streams().main), MARKER);

    // The 5 reaches `units` when the leading long and the two shorts before it have been read in
    // turn.
    auto h = record_frame(DwgVersion::AC1015, [](DwgStreamWriter& s) { s.main.bl(0).bs(1).bs(1).bs(5); });
    const DecodedRasterVariables raster = decode_raster_variables(h.streams()).value();
    EXPECT_EQ(raster.image_frame, 1);
    EXPECT_EQ(raster.image_quality, 1);
    EXPECT_EQ(raster.units, 5);
}

// AC1015 stores just a color index, where 0 means by block and -300 comes back as index 255. From
// AC1018 on the color word decides: 0xC2112233 gives red 0x11, green 0x22 and blue 0x33 from its
// low three bytes, and in the 0xC3000005 case the stored index 5 is overridden by RGB (0, 0, 5).
TEST(DwgSmallObjectDecoders, DbColorByVersion) {
    struct Case {
        const char* name;
        DwgVersion version;
        std::int16_t index;
        std::uint32_t word;
        std::uint8_t name_flags;
        EntityColor color;
        const char* color_name;
        const char* book_name;
    };
    const Case cases[] = {
        {"AC1015 index 0 is by block", DwgVersion::AC1015, 0, 0, 0, EntityColor::by_block(), "", ""},
        {"AC1015 index -300 is 255", DwgVersion::AC1015, -300, 0, 0, EntityColor::index(255), "", ""},
        {"AC1018 a word with high byte 0xC3 is RGB", DwgVersion::AC1018, 5, 0xC3000005, 0,
         EntityColor::rgb(0, 0, 5), "", ""},
        {"AC1018 both names", DwgVersion::AC1018, 0, 0xC2112233, 3, EntityColor::rgb(0x11, 0x22, 0x33),
         "RED 1", "BOOK"},
        {"AC1024 the book name only", DwgVersion::AC1024, 0, 0xC2010203, 2, EntityColor::rgb(1, 2, 3), "",
         "BOOK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = record_frame(c.version, [&](DwgStreamWriter& s) {
            s.main.bss(c.index);
            if (c.version >= DwgVersion::AC1018) {
                s.main.bl(c.word).rc(c.name_flags);
                // Bit 1 announces the color name and bit 2 the book name, in that order. With
                // flags of 2 the first text is already the book name, so a reader that ignored the
                // bits would put "BOOK" into the color name.
                if (c.name_flags & 1) s.t("RED 1");
                if (c.name_flags & 2) s.t("BOOK");
            }
            s.main.rl(MARKER);
        });
        const DecodedDbColor r = decode_db_color(f.streams()).value();
        EXPECT_EQ(r.color, c.color);
        EXPECT_EQ(r.color_name, c.color_name);
        EXPECT_EQ(r.book_name, c.book_name);
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
    }
}

// The cases switch the front and back clips separately, so an absent distance must give an empty
// optional and take no double from the stream. A count of -1 writes no points and must decode to
// an empty list.
TEST(DwgSmallObjectDecoders, SpatialFilterClips) {
    struct Case {
        std::int16_t count;
        std::uint16_t front, back;
        std::size_t points;
    };
    const Case cases[] = {{2, 0, 1, 2}, {4, 1, 0, 4}, {-1, 1, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        auto f = record_frame(DwgVersion::AC1018, [&](DwgStreamWriter& s) {
            s.main.bss(c.count);
            for (int i = 0; i < c.count; ++i)
                s.main.rd2(i, -i);
            s.main.bd3(0, 0, 1).bd3(5, 5, 0).bs(1).bs(c.front);
            // The distance is present just when its flag is set. Reading it regardless would take
            // the next field as a distance and shift everything after it, including both
            // transforms.
            if (c.front) s.main.bd(2.0);
            s.main.bs(c.back);
            if (c.back) s.main.bd(-3.0);
            // Each value equals its position, so the split into two transforms of twelve can be
            // checked: 0 to 11 fill the first, whose element 11 is 11.0, and the second starts at
            // 12.0.
            for (int i = 0; i < 24; ++i)
                s.main.bd(i);
            s.main.rl(MARKER);
        });
        const DecodedSpatialFilter r = decode_spatial_filter(f.streams()).value();
        // A fatal assertion, because `points[1]` is read below and would be out of range if too
        // few points came back.
        ASSERT_EQ(r.points.size(), c.points);
        if (c.points > 1) {
            EXPECT_EQ(r.points[1], (Point2{1, -1}));
        }
        EXPECT_EQ(r.origin, (Point3{5, 5, 0}));
        EXPECT_TRUE(r.display_boundary);
        EXPECT_EQ(r.front_clip, c.front ? std::optional<double>(2.0) : std::nullopt);
        EXPECT_EQ(r.back_clip, c.back ? std::optional<double>(-3.0) : std::nullopt);
        EXPECT_EQ(r.first_transform[11], 11.0);
        EXPECT_EQ(r.second_transform[0], 12.0);
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
    }
}

// The two halves of an entry lie apart: sort handles are in the main stream right after the count,
// entity handles follow the block owner among the other handles. The decoder joins them by
// position, so the first sort handle 0x301 pairs with the first entity 0x201, and 0x302 with
// 0x202.
TEST(DwgSmallObjectDecoders, SortEntsTableSortHandlesFromTheMainStream) {
    struct Case {
        DwgVersion version;
        std::int32_t count;
        std::vector<std::pair<Handle, Handle>> expected;
    };
    const Case cases[] = {
        {DwgVersion::AC1015, 2, {{0x301, 0x201}, {0x302, 0x202}}},
        {DwgVersion::AC1018, 2, {{0x301, 0x201}, {0x302, 0x202}}},
        {DwgVersion::AC1024, 1, {{0x301, 0x201}}},
        {DwgVersion::AC1018, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(dwg_version_name(c.version)) + " " + std::to_string(c.count));
        auto f = record_frame(c.version, [&](DwgStreamWriter& s) {
            s.main.bls(c.count);
            for (const auto& [sort, entity] : c.expected)
                s.main.h(0, sort);
            s.main.rl(MARKER);
            // The owner is written even when the count is 0, so an empty table must still read it
            // before handle 0x99 comes up.
            s.h(4, 0x1F);
            for (const auto& [sort, entity] : c.expected)
                s.h(4, entity);
            s.h(5, 0x99);
        });
        DwgStreamSet& streams = f.streams();
        const DecodedSortEntsTable r = decode_sort_ents_table(streams).value();
        EXPECT_EQ(r.entries, c.expected);
        EXPECT_EQ(r.block_owner, 0x1Fu);
        EXPECT_EQ(dwg_read_raw_long(streams.main), MARKER);
        EXPECT_EQ(read_handle_reference(streams), 0x99u);
    }
}

}  // namespace
}  // namespace cad
