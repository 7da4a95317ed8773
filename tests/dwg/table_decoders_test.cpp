// The symbol-table record decoders: table-entry flags, application ids, layers, text styles,
// linetypes and their text areas, viewport-table records, views, UCSs, dimension styles, block
// headers and the two decoded control objects; a row per version where the layouts differ.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/object_reader/tables/block_header.h"
#include "core/dwg/object_reader/tables/dimstyle.h"
#include "core/dwg/object_reader/tables/layer_style_linetype.h"
#include "core/dwg/object_reader/tables/view_records.h"
#include "tests/dwg/record_frame.h"

namespace cad {
namespace {

using test::DwgStreamWriter;
using test::family_of;
using test::record_frame;
using test::write_entry_flags;

using test::MARKER;

// A colour number in the writer's CMC form.
void cmc(DwgStreamWriter& s, std::uint8_t index) {
    // From AC1018 on the number goes into the low byte of a word with 0xC3 on top, so 5 becomes
    // 0xC3000005. The 8-bit parameter leaves no room for 256, so by-layer can't be written with
    // this helper.
    if (s.version >= DwgVersion::AC1018) {
        s.main.cmc_word(0xC3000000u | index);
    } else {
        s.main.cmc_index(index);
    }
}

// Reads the flags alone, without a table record round them. The marker shows whether exactly the
// bits of that version's form were taken.
TEST(DwgTableEntryFlags, ByFamily) {
    struct Case {
        DwgVersion version;
        bool flag64;
        std::uint16_t index;
        bool dependent;
        TableEntryFlags expected;
    };
    // The expected values are, in order, the 64-flag, whether the index is 256, and the dependent
    // mark. With index 5 the AC1018 row still takes its mark from the stored bit, while the AC1032
    // row gets false from the index.
    const Case cases[] = {
        {DwgVersion::AC1014, true, 256, false, {true, true, false}},
        {DwgVersion::AC1018, false, 5, true, {false, false, true}},
        // From AC1021 on only the index is stored: the 64-flag is set, both xref values follow it.
        {DwgVersion::AC1021, false, 256, false, {true, true, true}},
        {DwgVersion::AC1032, false, 5, false, {true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(dwg_version_name(c.version));
        auto f = record_frame(c.version, [&](DwgStreamWriter& s) {
            write_entry_flags(s, c.flag64, c.index, c.dependent);
            s.main.rl(MARKER);
        });
        EXPECT_EQ(read_table_entry_flags(f.streams(), family_of(c.version)), c.expected);
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
    }
}

// An application id has one byte after the entry flags and one handle. The byte is kept as read,
// and 0xAB with its top bit set shows that it is not cut or made negative.
TEST(DwgAppIdDecoder, SpareByteAndXrefBlock) {
    for (const DwgVersion v : {DwgVersion::AC1014, DwgVersion::AC1021}) {
        SCOPED_TRACE(dwg_version_name(v));
        auto f = record_frame(v, [](DwgStreamWriter& s) {
            s.t("ACAD");
            write_entry_flags(s);
            s.main.rc(0xAB);
            s.h(5, 0x77);
        });
        const DecodedAppId r = decode_appid(f.streams(), family_of(v)).value();
        EXPECT_EQ(r.name, "ACAD");
        EXPECT_EQ(r.spare, 0xAB);
        EXPECT_EQ(r.xref_block, 0x77u);
    }
}

// Checks the three things that change with the version: where the state flags are stored, how the
// line weight is coded, and which handles follow the xref block.
TEST(DwgLayerDecoder, FlagsLineWeightAndHandlesByVersion) {
    struct Case {
        DwgVersion version;
        std::uint16_t flag_word;  // AC1015 and later
        bool frozen, off, frozen_new, locked, plot;
        std::int16_t line_weight;
        std::vector<Handle> handles;  // as written after the xref block handle
        std::optional<Handle> plot_style, material, visual_style;
        Handle linetype;
    };
    // The flag word holds frozen 1, off 2, frozen in new viewports 4, locked 8 and plot 16, with
    // the line weight index from bit 5 up. For AC1018, 1 | 8 | (7 << 5) is 233: frozen, locked,
    // not plotted, and index 7 for weight 25. The plot style handle starts at AC1015, the material
    // at AC1021, and the visual style at AC1027, after the linetype.
    const Case cases[] = {
        // Four bits, no line weight (the default one), no plot flag.
        {DwgVersion::AC1012, 0, false, true, false, false, false, -3, {0x14}, {}, {}, {}, 0x14},
        {DwgVersion::AC1014, 0, true, false, true, true, false, -3, {0x14}, {}, {}, {}, 0x14},
        {DwgVersion::AC1015,
         2 | 16 | (26 << 5),
         false,
         true,
         false,
         false,
         true,
         -3,
         {0x0F, 0x14},
         0x0F,
         {},
         {},
         0x14},
        {DwgVersion::AC1018,
         1 | 8 | (7 << 5),
         true,
         false,
         false,
         true,
         false,
         25,
         {0x0F, 0x14},
         0x0F,
         {},
         {},
         0x14},
        {DwgVersion::AC1021,
         4 | (29 << 5),
         false,
         false,
         true,
         false,
         false,
         -1,
         {0x0F, 0x40, 0x14},
         0x0F,
         0x40,
         {},
         0x14},
        {DwgVersion::AC1024,
         30 << 5,
         false,
         false,
         false,
         false,
         false,
         -2,
         {0x0F, 0x40, 0x14},
         0x0F,
         0x40,
         {},
         0x14},
        {DwgVersion::AC1027,
         31 << 5,
         false,
         false,
         false,
         false,
         false,
         -3,
         {0x0F, 0x40, 0x14, 0x50},
         0x0F,
         0x40,
         0x50,
         0x14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(dwg_version_name(c.version));
        auto f = record_frame(c.version, [&](DwgStreamWriter& s) {
            s.t("Walls");
            // Index 256 together with a set dependent bit makes the layer dependent in both forms
            // of the entry flags, so one expectation holds for the whole table.
            write_entry_flags(s, false, 256, true);
            if (c.version >= DwgVersion::AC1015) {
                s.main.bs(c.flag_word);
            } else {
                // The old form is four separate bits in this order. It has neither a plot bit nor
                // a line weight, so plot is expected false and the weight -3.
                s.main.b(c.frozen).b(c.off).b(c.frozen_new).b(c.locked);
            }
            cmc(s, 5);
            s.h(5, 0x33);
            // Handles carry no name, so their order decides their meaning. With the material
            // missing before AC1021, the linetype is the second one in AC1015 but the third in
            // AC1021.
            for (const Handle h : c.handles)
                s.h(5, h);
            // Handles go to a stream of their own, so the marker directly follows the colour in
            // the main stream although it is written after them.
            s.main.rl(MARKER);
        });
        const DecodedLayer r = decode_layer(f.streams(), family_of(c.version), c.version).value();
        EXPECT_EQ(r.name, "Walls");
        EXPECT_TRUE(r.xref_dependent);
        EXPECT_EQ(r.frozen, c.frozen);
        EXPECT_EQ(r.off, c.off);
        EXPECT_EQ(r.frozen_in_new_viewports, c.frozen_new);
        EXPECT_EQ(r.locked, c.locked);
        EXPECT_EQ(r.plot, c.plot);
        EXPECT_EQ(r.line_weight, c.line_weight);
        EXPECT_EQ(r.color, EntityColor::index(5));
        EXPECT_EQ(r.xref_block, 0x33u);
        // These are optionals: a handle that the version doesn't store has to be empty, which is
        // not the same as a stored handle of 0.
        EXPECT_EQ(r.plot_style, c.plot_style);
        EXPECT_EQ(r.material, c.material);
        EXPECT_EQ(r.visual_style, c.visual_style);
        EXPECT_EQ(r.linetype, c.linetype);
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
    }
}

// Checks the index conversion apart from any record, at the ends of the table and round its
// special values.
TEST(DwgLayerDecoder, LineWeightIndexes) {
    // Index 23 is the last one checked with a real width, 211. The gap from 24 to 27 falls back to
    // -3, both 28 and 29 give -1, and 31, the largest number that five bits hold, gives -3 again.
    const std::pair<std::uint32_t, std::int16_t> cases[] = {{0, 0},   {1, 5},   {7, 25},  {23, 211},
                                                            {24, -3}, {26, -3}, {27, -3}, {28, -1},
                                                            {29, -1}, {30, -2}, {31, -3}};
    for (const auto& [index, weight] : cases)
        EXPECT_EQ(layer_line_weight_from_index(index), weight) << index;
}

// The layout is the same in both versions, but text is stored differently, so one version from
// each side of AC1021 is enough to check the field order.
TEST(DwgTextStyleDecoder, FieldsInOrder) {
    for (const DwgVersion v : {DwgVersion::AC1015, DwgVersion::AC1024}) {
        SCOPED_TRACE(dwg_version_name(v));
        auto f = record_frame(v, [](DwgStreamWriter& s) {
            s.t("");
            write_entry_flags(s);
            // The shape bit comes before the vertical bit, and the two are set unequal so that a
            // swap fails. After the fixed height, width factor and angle come the generation byte
            // 4 and the last height.
            s.main.b(true).b(false).bd(0.0).bd(1.0).bd(0.25).rc(4).bd(0.2);  // shape file, not vertical
            s.t("ltypeshp.shx");
            s.t("big.shx");
            s.h(5, 0x11);
            s.main.rl(MARKER);
        });
        const DecodedTextStyle r = decode_text_style(f.streams(), family_of(v)).value();
        // A style with an empty name must decode as it is; the decoder neither refuses it nor puts
        // a name in.
        EXPECT_EQ(r.name, "");
        EXPECT_FALSE(r.vertical);
        EXPECT_TRUE(r.shape_file);
        EXPECT_EQ(r.fixed_height, 0.0);
        EXPECT_EQ(r.width_factor, 1.0);
        EXPECT_EQ(r.oblique_angle, 0.25);
        EXPECT_EQ(r.generation_flags, 4);
        EXPECT_EQ(r.last_height, 0.2);
        EXPECT_EQ(r.font_file, "ltypeshp.shx");
        EXPECT_EQ(r.big_font_file, "big.shx");
        EXPECT_EQ(r.xref_block, 0x11u);
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
    }
}

// A dash: length, shape number, offsets, scale, rotation, flags.
void dash(DwgStreamWriter& s, double length, std::uint16_t shape, std::uint16_t flags) {
    // The offsets are raw doubles and the other real numbers are bit-coded, so mixing up the two
    // forms would shift the rest of the dash. The offsets have opposite signs to show a swap of x
    // and y.
    s.main.bd(length).bs(shape).rd(0.5).rd(-0.5).bd(1.0).bd(0.0).bs(flags);
}

// For a dash with flag 2 the shape number is a byte offset into a text area that follows the
// dashes. The cases check when that area is present, its size, and what happens at its end.
TEST(DwgLinetypeDecoder, TextAreasByVersion) {
    struct Case {
        const char* name;
        DwgVersion version;
        std::vector<std::pair<std::uint16_t, std::uint16_t>> dashes;  // shape number, flags
        std::size_t area_bytes;                                       // written after the dashes
        std::vector<std::pair<std::size_t, std::uint8_t>> area;       // bytes set in the area
        std::vector<std::string> texts;
    };
    // Up to AC1018 the 256-byte area is there even without dashes, and texts are single bytes
    // ended by a zero: offset 2 finds A, B, then a zero, so "AB". Offset 300 is limited to 255,
    // the last byte. In AC1021 the 512-byte area needs a dash with flag 2, and texts have two-byte
    // units, so offset 510 leaves one unit and 511 none.
    const Case cases[] = {
        {"AC1018 without dashes reads 256 bytes", DwgVersion::AC1018, {}, 256, {}, {}},
        {"AC1015 text at its offset",
         DwgVersion::AC1015,
         {{2, 2}, {0, 0}},
         256,
         {{2, 'A'}, {3, 'B'}},
         {"AB", ""}},
        {"AC1015 offset 300 reads from 255",
         DwgVersion::AC1015,
         {{300, 2}},
         256,
         {{254, 'Y'}, {255, 'Z'}},
         {"Z"}},
        {"AC1015 text without a zero runs to the end",
         DwgVersion::AC1015,
         {{250, 2}},
         256,
         {{250, 'a'}, {251, 'b'}, {252, 'c'}, {253, 'd'}, {254, 'e'}, {255, 'f'}},
         {"abcdef"}},
        {"AC1021 without a text dash reads no area", DwgVersion::AC1021, {{0, 4}, {0, 0}}, 0, {}, {"", ""}},
        {"AC1021 a text dash reads 512 bytes",
         DwgVersion::AC1021,
         {{4, 2}},
         512,
         {{4, 'H'}, {5, 0}, {6, 'i'}, {7, 0}},
         {"Hi"}},
        {"AC1021 offset 511 is empty", DwgVersion::AC1021, {{511, 2}}, 512, {{510, 'x'}}, {""}},
        {"AC1021 offset 510 reads one unit", DwgVersion::AC1021, {{510, 2}}, 512, {{510, 'x'}}, {"x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = record_frame(c.version, [&](DwgStreamWriter& s) {
            s.t("DASHED");
            write_entry_flags(s);
            s.t("__ __");
            // The dash count is a byte and stands right before the dashes. The pattern length 15
            // is stored, not summed from them, as each dash here is 12 long.
            s.main.bd(15.0).rc('A').rc(static_cast<std::uint8_t>(c.dashes.size()));
            for (const auto& [shape, flags] : c.dashes)
                dash(s, 12.0, shape, flags);
            // The area starts out as zeros, so a text ends where the case sets no further bytes.
            // With a size of 0 nothing is written and the marker follows the last dash.
            std::vector<std::uint8_t> area(c.area_bytes, 0);
            for (const auto& [at, byte] : c.area)
                area[at] = byte;
            s.main.raw(area);
            s.main.rl(MARKER);
            s.h(5, 0x44);
            // There is one shape file handle for each dash, whether or not the dash has a shape or
            // a text, and they come after the xref block handle.
            for (std::size_t i = 0; i < c.dashes.size(); ++i)
                s.h(5, 0x60 + i);
        });
        const DecodedLinetype r = decode_linetype(f.streams(), family_of(c.version)).value();
        EXPECT_EQ(r.name, "DASHED");
        EXPECT_EQ(r.description, "__ __");
        EXPECT_EQ(r.pattern_length, 15.0);
        EXPECT_EQ(r.alignment, 'A');
        // This has to stop the test on a mismatch, because the loop below indexes the dashes by
        // the expected count.
        ASSERT_EQ(r.dashes.size(), c.texts.size());
        for (std::size_t i = 0; i < c.texts.size(); ++i) {
            EXPECT_EQ(r.dashes[i].text, c.texts[i]) << i;
            EXPECT_EQ(r.dashes[i].length, 12.0);
            EXPECT_EQ(r.dashes[i].x_offset, 0.5);
            EXPECT_EQ(r.dashes[i].y_offset, -0.5);
            // The number is kept as stored: the case with offset 300 still gives 300, though its
            // text was read from 255.
            EXPECT_EQ(r.dashes[i].shape_number, c.dashes[i].first);
        }
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
        EXPECT_EQ(r.xref_block, 0x44u);
        std::vector<Handle> shapes;
        for (std::size_t i = 0; i < c.dashes.size(); ++i)
            shapes.push_back(0x60 + i);
        EXPECT_EQ(r.shape_files, shapes);
    }
}

// Uses one version for each of the three layouts. The stored values differ from the defaults
// wherever a default is checked, so a default left in place can't pass for a value that was read.
TEST(DwgVportDecoder, DefaultsAndFieldsByVersion) {
    for (const DwgVersion v : {DwgVersion::AC1014, DwgVersion::AC1018, DwgVersion::AC1021}) {
        SCOPED_TRACE(dwg_version_name(v));
        auto f = record_frame(v, [&](DwgStreamWriter& s) {
            s.t("*ACTIVE");
            write_entry_flags(s);
            // The view height 10 comes first, and the centre (1, 2) is the third item, after a
            // double that is not checked. The lens length 50 follows two 3D points and another
            // double.
            s.main.bd(10.0).bd(1.5).rd2(1.0, 2.0).bd3(0, 0, 0).bd3(0, 0, 1).bd(0.0).bd(50.0).bd(0.0).bd(0.0);
            // The four view mode bits are numbered from 1 here. The first and last are set and the
            // second is clear, which fixes their order.
            s.main.b(true).b(false).b(false).b(true);
            if (v >= DwgVersion::AC1015) s.main.rc(3);
            if (v >= DwgVersion::AC1021) {
                // The default lights flag is followed by its type, brightness 0.5, another real
                // number and the ambient colour.
                s.main.b(false).rc(2).bd(0.5).bd(0.25);
                cmc(s, 7);
            }
            s.main.rd2(0, 0).rd2(1, 1).b(false).bs(1000).b(true).b(true).b(false).b(true).rd2(0.5, 0.5);
            s.main.b(false).b(false).bs(0).bd(0.0).rd2(0, 0).rd2(1, 1);
            if (v >= DwgVersion::AC1015) {
                // The spare bit is set and the per-viewport bit clear, so the two can't be swapped
                // unnoticed. Origin, x axis, y axis, elevation and orthographic type follow.
                s.main.b(true).b(false).bd3(1, 2, 3).bd3(0, 1, 0).bd3(-1, 0, 0).bd(4.0).bs(2);
            }
            if (v >= DwgVersion::AC1021) s.main.bs(3).bs(10);
            s.main.rl(MARKER);
            s.h(5, 0x21);
            if (v >= DwgVersion::AC1021) s.h(5, 0x22).h(5, 0x23).h(5, 0x24);
            // A viewport record has the named UCS before the base UCS, the reverse of the view and
            // UCS records below. The three handles of AC1021 go in front of this pair.
            if (v >= DwgVersion::AC1015) s.h(5, 0x25).h(5, 0x26);
            // An extra handle after the last real one does for the handle stream what the marker
            // does for the main stream: it must be the next one read.
            s.h(5, 0x99);
        });
        // Held by reference, so that both checks after decoding go on from the positions the
        // decoder left.
        DwgStreamSet& streams = f.streams();
        const DecodedVport r = decode_vport(streams, family_of(v)).value();
        EXPECT_EQ(dwg_read_raw_long(streams.main), MARKER);
        EXPECT_EQ(read_handle_reference(streams), 0x99u);
        EXPECT_EQ(r.name, "*ACTIVE");
        EXPECT_EQ(r.view_height, 10.0);
        EXPECT_EQ(r.view_center, (Point2{1.0, 2.0}));
        EXPECT_EQ(r.lens_length, 50.0);
        EXPECT_TRUE(r.view_mode_1 && r.view_mode_4 && !r.view_mode_2);
        EXPECT_EQ(r.circle_zoom, 1000);
        EXPECT_EQ(r.grid_spacing, (Point2{0.5, 0.5}));
        EXPECT_EQ(r.snap_spacing, (Point2{1.0, 1.0}));
        EXPECT_EQ(r.xref_block, 0x21u);
        if (v == DwgVersion::AC1014) {
            EXPECT_FALSE(r.ac15_data);
            EXPECT_EQ(r.render_mode, 0);
            // Here the default is true, while the records of the later versions store false. The
            // axes default to the unit x and y directions.
            EXPECT_TRUE(r.ucs_per_viewport);
            EXPECT_EQ(r.ucs_x_axis, (Vector3{1, 0, 0}));
            EXPECT_EQ(r.ucs_y_axis, (Vector3{0, 1, 0}));
            EXPECT_EQ(r.named_ucs, 0u);
        } else {
            EXPECT_TRUE(r.ac15_data);
            EXPECT_EQ(r.render_mode, 3);
            EXPECT_TRUE(r.spare);
            EXPECT_FALSE(r.ucs_per_viewport);
            EXPECT_EQ(r.ucs_origin, (Point3{1, 2, 3}));
            EXPECT_EQ(r.ucs_elevation, 4.0);
            EXPECT_EQ(r.ucs_orthographic_type, 2);
            EXPECT_EQ(r.named_ucs, 0x25u);
            EXPECT_EQ(r.base_ucs, 0x26u);
        }
        // Before AC1021 the lighting and grid values are not stored, so these are the decoder's
        // defaults. Both sides of the branch have unequal numbers, such as grid major 5 against a
        // stored 10.
        if (v < DwgVersion::AC1021) {
            EXPECT_TRUE(r.use_default_lights);
            EXPECT_EQ(r.default_lighting_type, 1);
            EXPECT_EQ(r.ambient_color, EntityColor::index(250));
            EXPECT_EQ(r.grid_flags, 2);
            EXPECT_EQ(r.grid_major, 5);
            EXPECT_EQ(r.background, 0u);
        } else {
            EXPECT_FALSE(r.use_default_lights);
            EXPECT_EQ(r.default_lighting_type, 2);
            EXPECT_EQ(r.brightness, 0.5);
            EXPECT_EQ(r.ambient_color, EntityColor::index(7));
            EXPECT_EQ(r.grid_flags, 3);
            EXPECT_EQ(r.grid_major, 10);
            EXPECT_EQ(r.background, 0x22u);
            EXPECT_EQ(r.sun, 0x24u);
        }
    }
}

// The UCS values and their two handles are present only if the associated bit is set. The AC1024
// pair checks both settings of that bit in an otherwise equal record.
TEST(DwgViewDecoder, UcsBlockOnlyWithAnAssociatedUcs) {
    struct Case {
        DwgVersion version;
        bool associated;
    };
    const Case cases[] = {{DwgVersion::AC1014, false},
                          {DwgVersion::AC1015, true},
                          {DwgVersion::AC1024, false},
                          {DwgVersion::AC1024, true}};
    for (const Case& c : cases) {
        const DwgVersion v = c.version;
        SCOPED_TRACE(std::string(dwg_version_name(v)) + (c.associated ? " with UCS" : ""));
        auto f = record_frame(v, [&](DwgStreamWriter& s) {
            s.t("TEST");
            write_entry_flags(s);
            // A view stores its height before its width, and the two long fractions must come back
            // exactly, with no rounding.
            s.main.bd(13314.9512542887).bd(19003.49850377354).rd2(5, 6).bd3(1, 1, 0).bd3(0, 0, 1);
            s.main.bd(0.0).bd(50.0).bd(0.0).bd(0.0).b(false).b(true).b(false).b(false);
            if (v >= DwgVersion::AC1015) s.main.rc(1);
            if (v >= DwgVersion::AC1021) {
                s.main.b(true).rc(1).bd(0.0).bd(0.0);
                cmc(s, 250);
            }
            s.main.b(true);  // paper space
            // AC1014 has no such bit, and its row must keep associated false, or the UCS block
            // below would be written into a layout that can't announce it.
            if (v >= DwgVersion::AC1015) s.main.b(c.associated);
            if (c.associated) s.main.bd3(7, 8, 9).bd3(0, 1, 0).bd3(-1, 0, 0).bd(2.5).bs(4);
            if (v >= DwgVersion::AC1021) s.main.b(true);  // camera plottable
            s.main.rl(MARKER);
            s.h(5, 0x31);
            if (v >= DwgVersion::AC1021) s.h(5, 0x32).h(5, 0x33).h(5, 0x34);
            // The base UCS comes before the named one here. Without an associated UCS both are
            // missing and the live section handle moves up, so a decoder that read them regardless
            // would take 0x37 for the base UCS.
            if (c.associated) s.h(5, 0x35).h(5, 0x36);
            if (v >= DwgVersion::AC1021) s.h(5, 0x37);
            s.h(5, 0x99);
        });
        DwgStreamSet& streams = f.streams();
        const DecodedView r = decode_view(streams, family_of(v)).value();
        EXPECT_EQ(dwg_read_raw_long(streams.main), MARKER);
        EXPECT_EQ(read_handle_reference(streams), 0x99u);
        EXPECT_EQ(r.view_height, 13314.9512542887);
        EXPECT_EQ(r.view_width, 19003.49850377354);
        EXPECT_EQ(r.lens_length, 50.0);
        EXPECT_TRUE(r.view_mode_2);
        EXPECT_TRUE(r.paper_space);
        // The render mode is an optional, which keeps a version without the byte apart from a
        // stored mode of 0.
        EXPECT_EQ(r.render_mode.has_value(), v >= DwgVersion::AC1015);
        EXPECT_EQ(r.associated_ucs, c.associated);
        EXPECT_EQ(r.camera_plottable, v >= DwgVersion::AC1021);
        EXPECT_EQ(r.xref_block, 0x31u);
        EXPECT_EQ(r.live_section, v >= DwgVersion::AC1021 ? 0x37u : 0u);
        if (c.associated) {
            EXPECT_EQ(r.ucs_origin, (Point3{7, 8, 9}));
            EXPECT_EQ(r.ucs_elevation, 2.5);
            EXPECT_EQ(r.orthographic_view_type, 4);
            EXPECT_EQ(r.base_ucs, 0x35u);
            EXPECT_EQ(r.named_ucs, 0x36u);
        } else {
            // Without a stored UCS the axes must still be usable, so the x axis is expected as the
            // unit vector and not as zeros.
            EXPECT_EQ(r.ucs_x_axis, (Vector3{1, 0, 0}));
            EXPECT_EQ(r.base_ucs, 0u);
        }
    }
}

// The origin and axes are shared by both versions, and the values after them begin with AC1015.
// The y axis (0, 0, 1) is not the usual one, so a default can't pass for it.
TEST(DwgUcsDecoder, OptionalValuesFromAC1015) {
    for (const DwgVersion v : {DwgVersion::AC1014, DwgVersion::AC1015}) {
        SCOPED_TRACE(dwg_version_name(v));
        auto f = record_frame(v, [&](DwgStreamWriter& s) {
            s.t("Front");
            write_entry_flags(s);
            s.main.bd3(1, 2, 3).bd3(1, 0, 0).bd3(0, 0, 1);
            // Elevation, orthographic view type and orthographic type, in that order; 5 and 6
            // differ to show a swap.
            if (v >= DwgVersion::AC1015) s.main.bd(4.0).bs(5).bs(6);
            s.main.rl(MARKER);
            s.h(5, 0x41);
            if (v >= DwgVersion::AC1015) s.h(5, 0x42).h(5, 0x43);
        });
        const DecodedUcs r = decode_ucs(f.streams(), family_of(v)).value();
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
        EXPECT_EQ(r.origin, (Point3{1, 2, 3}));
        EXPECT_EQ(r.y_axis, (Vector3{0, 0, 1}));
        EXPECT_EQ(r.xref_block, 0x41u);
        if (v == DwgVersion::AC1014) {
            // All three optionals have to be empty. A stored 0 would still count as present and
            // fail this check.
            EXPECT_FALSE(r.elevation || r.orthographic_view_type || r.orthographic_type);
            EXPECT_EQ(r.base_ucs, 0u);
            EXPECT_EQ(r.named_ucs, 0u);
        } else {
            EXPECT_EQ(r.elevation, 4.0);
            EXPECT_EQ(r.orthographic_view_type, 5);
            EXPECT_EQ(r.orthographic_type, 6);
            // The base UCS handle is the second in the record and the named one the third, as in a
            // view.
            EXPECT_EQ(r.base_ucs, 0x42u);
            EXPECT_EQ(r.named_ucs, 0x43u);
        }
    }
}

// AC1014 has a layout of its own; the later versions share one that gains fields at AC1021 and
// AC1024. Many values are the same in both, so the first checks apply to all versions and only the
// rest split.
TEST(DwgDimStyleDecoder, R14LayoutAndLaterLayout) {
    for (const DwgVersion v : {DwgVersion::AC1014, DwgVersion::AC1015, DwgVersion::AC1018, DwgVersion::AC1021,
                               DwgVersion::AC1024}) {
        SCOPED_TRACE(dwg_version_name(v));
        auto f = record_frame(v, [&](DwgStreamWriter& s) {
            s.t("ISO-25");
            write_entry_flags(s);
            // In this layout the switches come first, as one run of bits. The first and the eighth
            // are set, which the checks expect as dimtol and dimtofl.
            if (v < DwgVersion::AC1015) {
                // DIMTOL .. DIMSOXD, then DIMALTD and DIMZIN as bytes.
                s.main.b(true)
                    .b(false)
                    .b(false)
                    .b(false)
                    .b(false)
                    .b(false)
                    .b(false)
                    .b(true)
                    .b(false)
                    .b(false)
                    .b(false);
                // Small numbers are single bytes here and shorts in the later layout. Checked in
                // this row are dimaltd 2, dimzin 8, the set bit dimsd2, dimtolj 1, dimfit 3 and,
                // at the end, dimtad 1.
                s.main.rc(2).rc(8).b(false).b(true).rc(1).rc(0).rc(3).b(false).rc(0).rc(0).rc(0).rc(1);
                s.main.bs(6).bs(0).bs(2).bs(2).bs(2).bs(2);
                // All 17 real numbers stand in one run, beginning with the scale and ending with
                // dimgap. The later layout stores the same 17 in two parts.
                for (double d : {1.0, 2.5, 0.625, 3.75, 1.25, 0.0, 0.0, 0.0, 0.0, 2.5, 2.5, 0.0, 0.0394, 1.0,
                                 0.0, 1.0, 0.625})
                    s.main.bd(d);
                s.t("");
                s.t("");
                // The arrow block is stored by name in this layout. The third of the five texts is
                // dimblk, and the empty ones round it would reveal a read that is off by one.
                s.t("_OPEN");
                s.t("");
                s.t("");
                s.main.cmc_index(1).cmc_index(2).cmc_index(3);
                s.main.b(false);
                s.main.rl(MARKER);
                s.h(5, 0x21).h(5, 0x11);
                // Leaves the writer with a complete AC1014 record; the rest of the lambda is the
                // later layout.
                return;
            }
            s.t("");
            s.t("");
            // The first nine real numbers, dimasz 2.5, dimexo 0.625 and dimdli 3.75 among them,
            // now stand before the switches instead of after them.
            for (double d : {1.0, 2.5, 0.625, 3.75, 1.25, 0.0, 0.0, 0.0, 0.0})
                s.main.bd(d);
            if (v >= DwgVersion::AC1021) {
                // The fields added with AC1021 are spread over the record, not put at its end.
                // These are dimfxl 1.0, an angle, dimtfill 1 and the fill colour, while dimarcsym
                // and dimfxlon follow further down.
                s.main.bd(1.0).bd(0.7854).bs(1);
                cmc(s, 4);
            }
            s.main.b(true).b(false).b(false).b(false).b(false).b(false);
            s.main.bs(1).bs(8).bs(0);
            if (v >= DwgVersion::AC1021) s.main.bs(2);
            // The remaining real numbers, with one more at the end than in AC1014: dimgap 0.625 is
            // now the last but one and dimaltrnd 0.5 follows it.
            for (double d : {2.5, 2.5, 0.0, 0.0394, 1.0, 0.0, 1.0, 0.625, 0.5})
                s.main.bd(d);
            // dimaltd is a short between bits. The set bit after it is dimtofl and the next one
            // dimsah, which is clear.
            s.main.b(false).bs(2).b(true).b(false).b(false).b(false);
            cmc(s, 1);
            cmc(s, 2);
            cmc(s, 3);
            // Eleven shorts, of which the eighth is dimlunit 2 and the ninth dimdsep 44, the
            // character code of a comma.
            for (std::uint16_t n : {0, 2, 2, 2, 2, 0, 0, 2, 44, 0, 0})
                s.main.bs(n);
            s.main.b(false).b(true).bs(0).bs(8).bs(0).bs(0).b(false).bs(3);
            if (v >= DwgVersion::AC1021) s.main.b(true);
            if (v >= DwgVersion::AC1024) {
                // The direction bit is followed by two pairs of a factor and its text, first
                // dimaltmzf 100 with "m", then 10 with dimmzs "cm". The texts differ, so swapped
                // pairs would fail.
                s.main.b(true).bd(100.0);
                s.t("m");
                s.main.bd(10.0);
                s.t("cm");
            }
            // Both line weights are signed shorts, so the negative values must come back as -2 and
            // -1, not as large positive numbers.
            s.main.bss(-2).bss(-1).b(false);
            s.main.rl(MARKER);
            // After the xref block and the text style come four arrow blocks, with the leader's
            // first and dimblk2 last. From AC1021 on three linetypes follow, from dimltype to
            // dimltex2.
            s.h(5, 0x21).h(5, 0x11).h(5, 0x61).h(5, 0x62).h(5, 0x63).h(5, 0x64);
            if (v >= DwgVersion::AC1021) s.h(5, 0x65).h(5, 0x66).h(5, 0x67);
        });
        const DecodedDimStyle r = decode_dimstyle(f.streams(), family_of(v)).value();
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
        EXPECT_EQ(r.name, "ISO-25");
        EXPECT_TRUE(r.dimtol);
        EXPECT_EQ(r.dimasz, 2.5);
        EXPECT_EQ(r.dimexo, 0.625);
        EXPECT_EQ(r.dimdli, 3.75);
        EXPECT_EQ(r.dimgap, 0.625);
        EXPECT_EQ(r.dimtad, 1);
        EXPECT_EQ(r.dimzin, 8);
        EXPECT_EQ(r.dimaltd, 2);
        EXPECT_EQ(r.dimclrd, EntityColor::index(1));
        EXPECT_EQ(r.dimclrt, EntityColor::index(3));
        EXPECT_TRUE(r.dimsd2);
        EXPECT_EQ(r.xref_block, 0x21u);
        EXPECT_EQ(r.dimtxsty, 0x11u);
        if (v == DwgVersion::AC1014) {
            EXPECT_TRUE(r.dimtofl);
            EXPECT_EQ(r.dimblk_name, "_OPEN");
            // With the block given by name there is no handle, and the optional stays empty. The
            // later layout is the reverse: handles, and an empty dimblk_name.
            EXPECT_FALSE(r.dimblk.has_value());
            EXPECT_EQ(r.dimunit, 6);
            EXPECT_EQ(r.dimfit, 3);
            EXPECT_EQ(r.dimlunit, 2);
            // The record holds no 46 anywhere: the decoder supplies it, the character code of a
            // full stop.
            EXPECT_EQ(r.dimdsep, 46);
            EXPECT_EQ(r.dimatfit, 3);
            EXPECT_EQ(r.dimtolj, 1);
            // The checks after this belong to the later layout and would fail on an AC1014 result.
            continue;
        }
        EXPECT_TRUE(r.dimtofl);
        EXPECT_FALSE(r.dimsah);
        EXPECT_EQ(r.dimblk_name, "");
        EXPECT_EQ(r.dimldrblk, 0x61u);
        EXPECT_EQ(r.dimblk2, 0x64u);
        EXPECT_EQ(r.dimunit, 2);
        EXPECT_EQ(r.dimfit, 0);
        EXPECT_EQ(r.dimaltrnd, 0.5);
        EXPECT_EQ(r.dimdsep, 44);
        EXPECT_EQ(r.dimlunit, 2);
        EXPECT_EQ(r.dimtzin, 8);
        EXPECT_EQ(r.dimatfit, 3);
        EXPECT_EQ(r.dimlwd, -2);
        EXPECT_EQ(r.dimlwe, -1);
        // Fields that AC1021 brought in fall back when they are not stored: the fill colour to
        // by-block, the linetype handle to 0 and dimfxlon to false.
        if (v < DwgVersion::AC1021) {
            EXPECT_EQ(r.dimtfillclr, EntityColor::by_block());
            EXPECT_EQ(r.dimltype, 0u);
            EXPECT_FALSE(r.dimfxlon);
        } else {
            EXPECT_EQ(r.dimfxl, 1.0);
            EXPECT_EQ(r.dimtfill, 1);
            EXPECT_EQ(r.dimtfillclr, EntityColor::index(4));
            EXPECT_EQ(r.dimarcsym, 2);
            EXPECT_TRUE(r.dimfxlon);
            EXPECT_EQ(r.dimltype, 0x65u);
            EXPECT_EQ(r.dimltex2, 0x67u);
        }
        // The last three fields start at AC1024, so AC1021 must give false, an empty text and 0.0
        // although it has the other additions.
        EXPECT_EQ(r.dimtxtdirection, v >= DwgVersion::AC1024);
        EXPECT_EQ(r.dimmzs, v >= DwgVersion::AC1024 ? "cm" : "");
        EXPECT_EQ(r.dimaltmzf, v >= DwgVersion::AC1024 ? 100.0 : 0.0);
    }
}

}  // namespace
}  // namespace cad
