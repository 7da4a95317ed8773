// The object readers, each on pair scripts in the notation of the format: a few pairs in, named
// fields out.

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dxf/objects/dxf_object_readers.h"
#include "tests/support/dxf_pair_writer.h"

namespace cad {
namespace {

using test::DxfTestPair;
using Pairs = std::vector<DxfTestPair>;

// Runs `read` over the pairs followed by (0, NEXT) and checks that exactly that pair is left.
template <class Read>
auto run(const Pairs& pairs, Read read) {
    // The closing pair makes each use of this helper also a test that the reader stops at code 0
    // without consuming it. A reader that swallowed it would cost the caller the start of the next
    // object.
    Pairs all = pairs;
    all.push_back({0, "NEXT"});
    auto source = test::dxf_source_after_marker(all);
    auto result = read(*source);
    // EXPECT is needed here because the ASSERT macros return without a value, which a function
    // with a result cannot do.
    EXPECT_TRUE(result.has_value());
    // There are two layers to look through: the read may have failed, and a read that worked may
    // have found no further pair.
    auto next = source->next_pair();
    EXPECT_TRUE(next && next->has_value() && (*next)->code == 0 && (*next)->text == "NEXT");
    return std::move(result).value();
}

// A 3 holds a name until a 350 or 360 handle completes the entry, and 360 also marks the name as
// hard owned. The rows cover what happens when either half is missing, repeated or malformed.
TEST(DxfDictionaryReaders, Dictionary) {
    struct Case {
        Pairs pairs;
        DictionaryEntries entries;
        std::vector<std::string> hard_owned;
        // These defaults are what the reader must yield when no 281 or 330 is given, so most rows
        // can leave them out.
        std::int16_t cloning = 1;
        Handle owner = 0;
    };
    // A second 3 replaces the waiting name, and a handle with no name is dropped. A bad handle
    // still uses up the name: after A and XYZ, the 1F has nothing to attach to. Entries keep
    // repeated names, but the hard-owned list holds one spelling per name regardless of case,
    // placed where it was last given, so A, B, a leaves B, a.
    const Case cases[] = {
        {{{3, "A"}, {350, "1F"}, {3, "B"}, {360, "20"}}, {{"A", 0x1F}, {"B", 0x20}}, {"B"}},
        {{{3, "A"}, {3, "B"}, {350, "1F"}}, {{"B", 0x1F}}, {}},
        {{{350, "1F"}}, {}, {}},
        {{{3, "A"}, {350, "XYZ"}, {350, "1F"}}, {}, {}},
        {{{3, "Layout"}, {360, "1"}, {3, "LAYOUT"}, {360, "2"}}, {{"Layout", 1}, {"LAYOUT", 2}}, {"LAYOUT"}},
        {{{3, "A"}, {360, "1"}, {3, "B"}, {360, "2"}, {3, "a"}, {360, "3"}},
         {{"A", 1}, {"B", 2}, {"a", 3}},
         {"B", "a"}},
        {{{3, "A"}, {350, "1"}, {3, "A"}, {350, "2"}}, {{"A", 1}, {"A", 2}}, {}},
        // Each name once, in the order in which each was last given.
        {{{3, "A"},
          {360, "1"},
          {3, "b"},
          {360, "2"},
          {3, "a"},
          {360, "3"},
          {3, "B"},
          {360, "4"},
          {3, "c"},
          {360, "5"}},
         {{"A", 1}, {"b", 2}, {"a", 3}, {"B", 4}, {"c", 5}},
         {"a", "B", "c"}},
        {{{281, "0"}, {330, "5"}, {330, "xyz"}}, {}, {}, 0, 5},
        {{{3, "A"}, {350, " 1F"}}, {}, {}},
    };
    for (const auto& c : cases) {
        const Dictionary d = run(c.pairs, dxf_read_object_dictionary);
        EXPECT_EQ(d.entries, c.entries);
        // The reader gathers the hard-owned names in texts, apart from the entries, which do not
        // show how a name is owned.
        EXPECT_EQ(d.texts, c.hard_owned);
        EXPECT_EQ(d.cloning, c.cloning);
        EXPECT_EQ(d.common.owner, c.owner);
    }
}

// Extends the plain dictionary with a 340 for the default entry and a 280 for hard ownership, and
// checks that neither disturbs the pairing of names and handles.
TEST(DxfDictionaryReaders, DictionaryWithDefault) {
    struct Case {
        Pairs pairs;
        DictionaryEntries entries;
        Handle default_entry;
        std::int16_t cloning = 1;
        bool hard_owner = false;
    };
    // The first usable 340 wins: A stays over B, while 0 does not count and lets the later 7 in. A
    // 340 between a name and its handle is not taken as the default, yet the name survives and
    // still pairs with C. A 280 that does not parse sets the flag back to false instead of keeping
    // the earlier 1.
    const Case cases[] = {
        {{{3, "Normal"}, {350, "F"}, {340, "F"}}, {{"Normal", 0xF}}, 0xF},
        {{{340, "A"}, {340, "B"}}, {}, 0xA},
        {{{3, "X"}, {340, "B"}, {350, "C"}}, {{"X", 0xC}}, 0},
        {{{340, "0"}, {340, "7"}}, {}, 7},
        {{{340, " 7"}}, {}, 0},
        {{{281, "0"}}, {}, 0, 0},
        {{{280, "1"}, {280, "x"}}, {}, 0, 1, false},
        {{{280, "1"}}, {}, 0, 1, true},
    };
    for (const auto& c : cases) {
        const DictionaryWithDefault d = run(c.pairs, dxf_read_object_dictionary_with_default);
        EXPECT_EQ(d.entries, c.entries);
        EXPECT_EQ(d.default_entry, c.default_entry);
        EXPECT_EQ(d.cloning, c.cloning);
        EXPECT_EQ(d.hard_owner, c.hard_owner);
    }
}

TEST(DxfDictionaryReaders, DictionaryVariable) {
    struct Case {
        Pairs pairs;
        std::string value;
        std::int16_t schema;
        Handle owner;
    };
    // The last 1 wins even when it is empty. A schema of 70000 does not fit 16 bits and gives 0.
    // The 330 inside the reactors group must not be taken for the owner, which is the C after the
    // group closes.
    const Case cases[] = {
        {{{1, "A"}, {1, "B"}}, "B", 0, 0},
        {{{1, "A"}, {1, ""}}, "", 0, 0},
        {{{280, "70000"}}, "", 0, 0},
        {{{280, "2"}}, "", 2, 0},
        {{{102, "{ACAD_REACTORS"}, {330, "9"}, {102, "}"}, {330, "C"}}, "", 0, 0xC},
    };
    for (const auto& c : cases) {
        const DictionaryVariable v = run(c.pairs, dxf_read_object_dictionaryvar);
        EXPECT_EQ(v.value, c.value);
        EXPECT_EQ(v.schema, c.schema);
        EXPECT_EQ(v.common.owner, c.owner);
    }
}

TEST(DxfLayoutReaders, PlotSettingsMapCodesAsTheyArrive) {
    struct Case {
        Pairs pairs;
        // Each row brings its own check, so it can look at just the fields its pairs bear on.
        std::function<void(const PlotSettings&)> check;
    };
    // These settings carry no subclass marker, so a code is mapped wherever it stands. For 75, the
    // values 0 and 16 are kept while 3 and 32 both become 1; as 3 lies between two accepted
    // values, the rule is more than an upper limit. A 360 counts as the extension dictionary
    // inside its own group and is ignored outside it.
    const Case cases[] = {
        {{{74, "9"}, {77, "-1"}, {73, "4"}},
         [](const PlotSettings& s) {
             // None of the out-of-range input shows up as written: 9, -1 and 4 end as plot type 4,
             // resolution level 2 and rotation 0.
             EXPECT_EQ(s.plot_settings->plot_type, 4);
             EXPECT_EQ(s.plot_settings->shade_plot_resolution_level, 2);
             EXPECT_EQ(s.plot_settings->rotation, 0);
         }},
        {{{75, "3"}}, [](const PlotSettings& s) { EXPECT_EQ(s.plot_settings->standard_scale_type, 1); }},
        {{{75, "32"}}, [](const PlotSettings& s) { EXPECT_EQ(s.plot_settings->standard_scale_type, 1); }},
        {{{75, "16"}}, [](const PlotSettings& s) { EXPECT_EQ(s.plot_settings->standard_scale_type, 16); }},
        {{{75, "0"}}, [](const PlotSettings& s) { EXPECT_EQ(s.plot_settings->standard_scale_type, 0); }},
        {{{72, "2"}, {76, "3"}, {78, "600"}},
         [](const PlotSettings& s) {
             EXPECT_EQ(s.plot_settings->paper_units, 2);
             EXPECT_EQ(s.plot_settings->shade_plot_mode, 3);
             EXPECT_EQ(s.plot_settings->shade_plot_custom_resolution, 600);
         }},
        {{{70, "688"}},
         [](const PlotSettings& s) {
             // 688 is 512 + 128 + 32 + 16, one bit for each of the four flags expected true.
             const PlotFlags& f = s.plot_settings->plot_flags;
             EXPECT_TRUE(f.draw_viewports_first && f.print_lineweights && f.plot_plot_styles &&
                         f.use_standard_scale);
             EXPECT_FALSE(f.plot_viewport_borders || f.plot_centered);
             // Raw holds the bits that have no named flag. Here each bit has one, so nothing is
             // left; the 256 of the next row has none and is kept there whole, so it is not lost.
             EXPECT_EQ(f.raw, 0u);
         }},
        {{{70, "256"}},
         [](const PlotSettings& s) {
             EXPECT_EQ(s.plot_settings->plot_flags.raw, 256u);
             EXPECT_FALSE(s.plot_settings->plot_flags.draw_viewports_first);
         }},
        {{{102, "{ACAD_REACTORS"}, {330, "1A"}, {330, "1B"}, {102, "}"}, {330, "C"}, {330, "D"}},
         [](const PlotSettings& s) {
             EXPECT_EQ(s.common.reactors, (std::vector<Handle>{0x1A, 0x1B}));
             // The first 330 outside a group is the owner, so the later D does not replace C.
             EXPECT_EQ(s.common.owner, 0xCu);
         }},
        {{{360, "5"}, {102, "{ACAD_XDICTIONARY"}, {360, "6"}, {102, "}"}},
         [](const PlotSettings& s) { EXPECT_EQ(s.common.xdictionary, Handle{6}); }},
        {{{360, "5"}}, [](const PlotSettings& s) { EXPECT_FALSE(s.common.xdictionary); }},
        {{{1, "Setup"}, {333, "2F"}},
         [](const PlotSettings& s) {
             EXPECT_EQ(s.plot_settings->page_setup_name, "Setup");
             EXPECT_EQ(s.plot_settings->shade_plot_handle, 0x2Fu);
             // With no pairs for them, the scale values must start at 1 and not 0, and the custom
             // resolution at 300.
             EXPECT_EQ(s.plot_settings->real_world_units, 1.0);
             EXPECT_EQ(s.plot_settings->drawing_units, 1.0);
             EXPECT_EQ(s.plot_settings->scale_factor, 1.0);
             EXPECT_EQ(s.plot_settings->shade_plot_custom_resolution, 300);
         }},
    };
    for (const auto& c : cases)
        c.check(run(c.pairs, dxf_read_object_plotsettings));
}

// Unlike bare plot settings, a layout is read by subclass: the same code means different things
// before the first marker, under AcDbPlotSettings and under AcDbLayout. The rows check those
// borders, the defaults, and which pairs are also kept raw.
TEST(DxfLayoutReaders, LayoutParts) {
    struct Case {
        Pairs pairs;
        std::function<void(const Layout&)> check;
    };
    const Case cases[] = {
        {{{5, "1F"}},
         [](const Layout& l) {
             // A layout with nothing but a handle shows the defaults. The upper extents start at
             // 12 by 9 although the upper limits start at 0.
             EXPECT_EQ(l.settings->extents_max, (Point3{12.0, 9.0, 0.0}));
             EXPECT_EQ(l.settings->limits_max, (Point2{0.0, 0.0}));
             EXPECT_EQ(l.plot_settings->plot_type, 5);
             // The raw list is absent, not empty, when no pair was kept, so callers must test it
             // before dereferencing.
             EXPECT_FALSE(l.raw_pairs);
         }},
        {{{5, "1F"}, {330, "1A"}, {330, "1B"}},
         [](const Layout& l) {
             EXPECT_EQ(l.common.handle, 0x1Fu);
             // Before any marker the first 330 is the owner, and a second one does not overwrite
             // it.
             EXPECT_EQ(l.common.owner, 0x1Au);
         }},
        {{{5, "1F"}, {100, "AcDbLayout"}, {5, "2F"}, {100, "AcDbPlotSettings"}, {5, "3F"}},
         [](const Layout& l) {
             EXPECT_EQ(l.common.handle, 0x1Fu);
             // A 5 is the handle only ahead of the first marker. Under AcDbLayout it is dropped,
             // and under AcDbPlotSettings it goes to the raw pairs without touching the handle.
             EXPECT_EQ(*l.raw_pairs, (RawPairs{{5, "3F"}}));
         }},
        {{{5, "1F "}}, [](const Layout& l) { EXPECT_EQ(l.common.handle, 0u); }},
        {{{100, "AcDbPlotSettings"},
          {1, "Setup A"},
          {74, "0"},
          {74, "3"},
          {100, "AcDbLayout"},
          {1, "Layout2"}},
         [](const Layout& l) {
             EXPECT_EQ(l.plot_settings->page_setup_name, "Setup A");
             // The last 74 wins. The rows after this one show that 9 is accepted as it stands,
             // whereas 7.5 is no integer and leaves the default of 5.
             EXPECT_EQ(l.plot_settings->plot_type, 3);
             EXPECT_EQ(l.name, "Layout2");
             // Plot settings pairs are kept raw as well as read, in order and with repeats, so the
             // overridden 74 of 0 is still there. The layout's own name is not among them.
             EXPECT_EQ(*l.raw_pairs, (RawPairs{{1, "Setup A"}, {74, "0"}, {74, "3"}}));
         }},
        {{{100, "AcDbPlotSettings"}, {74, "9"}},
         [](const Layout& l) { EXPECT_EQ(l.plot_settings->plot_type, 9); }},
        {{{100, "AcDbPlotSettings"}, {74, "7.5"}},
         [](const Layout& l) { EXPECT_EQ(l.plot_settings->plot_type, 5); }},
        {{{100, "AcDbPlotSettings"}, {76, "2"}, {100, "AcDbLayout"}, {76, "3"}},
         [](const Layout& l) {
             // Code 76 is the shade plot mode in one subclass and the orthographic UCS type in the
             // other, so mixing up the current subclass would overwrite one with the other.
             EXPECT_EQ(l.plot_settings->shade_plot_mode, 2);
             EXPECT_EQ(l.settings->ucs_orthographic_type, 3);
         }},
        {{{102, "{ACAD_REACTORS"}, {330, "1A"}, {102, "{ACAD_XDICTIONARY"}, {360, "2B"}},
         [](const Layout& l) {
             // An opening 102 inside a group that is still open does not start a new one. The 360
             // therefore falls in the reactors group, where it is not read as an extension
             // dictionary.
             EXPECT_EQ(l.common.reactors, (std::vector<Handle>{0x1A}));
             EXPECT_FALSE(l.common.xdictionary);
         }},
        {{{100, "AcDbLayout"}, {1, "L"},    {70, "1"},  {71, "2"},   {10, "1"},  {20, "2"},  {11, "3"},
          {21, "4"},           {12, "5"},   {22, "6"},  {32, "7"},   {14, "8"},  {24, "9"},  {34, "10"},
          {15, "11"},          {25, "12"},  {35, "13"}, {146, "14"}, {13, "15"}, {23, "16"}, {33, "17"},
          {16, "0"},           {26, "1"},   {36, "0"},  {17, "-1"},  {27, "0"},  {37, "0"},  {330, "50"},
          {331, "52"},         {345, "53"}, {346, "54"}},
         [](const Layout& l) {
             // Nearly every number is different, so a coordinate that lands in the wrong point or
             // axis shows up: limits from 10 to 21, then the insertion base from 12, 22 and 32,
             // and the extents from 14 to 35.
             EXPECT_EQ(l.name, "L");
             EXPECT_EQ(l.settings->layout_flags, 1);
             EXPECT_EQ(l.settings->tab_order, 2);
             EXPECT_EQ(l.settings->limits_min, (Point2{1, 2}));
             EXPECT_EQ(l.settings->limits_max, (Point2{3, 4}));
             EXPECT_EQ(l.settings->insertion_base, (Point3{5, 6, 7}));
             EXPECT_EQ(l.settings->extents_min, (Point3{8, 9, 10}));
             EXPECT_EQ(l.settings->extents_max, (Point3{11, 12, 13}));
             EXPECT_EQ(l.settings->elevation, 14.0);
             EXPECT_EQ(l.settings->ucs_origin, (Point3{15, 16, 17}));
             EXPECT_EQ(l.settings->ucs_x_axis, (Point3{0, 1, 0}));
             EXPECT_EQ(l.settings->ucs_y_axis, (Point3{-1, 0, 0}));
             // After the AcDbLayout marker a 330 is the block record, no longer the owner.
             EXPECT_EQ(l.settings->block_record_handle, 0x50u);
             EXPECT_EQ(l.settings->last_active_viewport_handle, 0x52u);
             EXPECT_EQ(l.settings->named_ucs_handle, 0x53u);
             EXPECT_EQ(l.settings->base_ucs_handle, 0x54u);
         }},
    };
    for (const auto& c : cases)
        c.check(run(c.pairs, [](DxfPairReader& r) {
            // The layout reader returns the layout together with a flag for an unclosed group.
            // This wrapper passes on the layout, or the error, so that the shared helper can be
            // used.
            auto read = dxf_read_object_layout(r);
            return read ? Result<Layout>(std::move(read->layout)) : Result<Layout>(read.error());
        }));
}

// Written without the shared helper because it needs the flag beside the layout and a next object
// of its own. With no closing 102, the 0 pair must end the group, or the following object would be
// swallowed as reactors.
TEST(DxfLayoutReaders, AnUnclosedLayoutGroupEndsAtTheNextObject) {
    auto source = test::dxf_source_after_marker(
        {{5, "1"}, {102, "{ACAD_REACTORS"}, {330, "2"}, {0, "DICTIONARY"}, {5, "3"}});
    auto read = dxf_read_object_layout(*source);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->unclosed_group);
    EXPECT_EQ(read->layout.common.reactors, (std::vector<Handle>{2}));
    auto next = source->next_pair();
    ASSERT_TRUE(next && next->has_value());
    // The 0 pair that ended the group is still unread, so the next object can start from it.
    EXPECT_EQ((*next)->text, "DICTIONARY");
}

TEST(DxfSmallObjectReaders, ImageDefinitionsScalesAndReactors) {
    const ImageDefinition image =
        run({{10, "12.7"}, {20, "-5"}, {90, "3"}, {281, "2"}, {280, "x"}}, dxf_read_object_imagedef);
    // Sizes arrive as reals and become unsigned pixel counts: 12.7 is cut to 12, and -5 becomes 0
    // instead of wrapping round to a huge value.
    EXPECT_EQ(image.width_pixels, 12u);
    EXPECT_EQ(image.height_pixels, 0u);
    EXPECT_EQ(image.class_version, 0);
    EXPECT_EQ(image.resolution_units, 0);
    EXPECT_FALSE(image.is_loaded);
    const ImageDefinition big =
        run({{10, "1e12"}, {280, "1"}, {102, "{ACAD_REACTORS"}, {330, "5"}, {102, "}"}, {330, "6"}},
            dxf_read_object_imagedef);
    // 1e12 is beyond 32 bits and is held at the largest value, 2^32 - 1.
    EXPECT_EQ(big.width_pixels, 4294967295u);
    EXPECT_TRUE(big.is_loaded);
    EXPECT_EQ(big.common.owner, 6u);

    const ImageDefinitionReactor reactor = run(
        {{5, "2A"}, {330, "29"}, {100, "AcDbRasterImageDefReactor"}, {90, "2"}, {330, "30"}, {330, "XYZ"}},
        dxf_read_object_imagedef_reactor);
    EXPECT_EQ(reactor.common.handle, 0x2Au);
    // Here the last valid 330 wins, so 30 replaces 29 while XYZ changes nothing. Most other
    // readers in these tests keep the first owner.
    EXPECT_EQ(reactor.common.owner, 0x30u);

    EXPECT_EQ(run({{70, "1"}}, dxf_read_object_wipeoutvariables).display_frame, 1);
    // 70000 does not fit 16 bits, so the value falls to 0.
    EXPECT_EQ(run({{70, "70000"}}, dxf_read_object_wipeoutvariables).display_frame, 0);

    const Scale plain = run({{5, "1"}}, dxf_read_object_scale);
    EXPECT_EQ(plain.name, "1:1");
    EXPECT_EQ(plain.paper_units, 1.0);
    EXPECT_EQ(plain.drawing_units, 1.0);
    EXPECT_TRUE(plain.is_unit_scale);
    const Scale ratio = run({{140, "1"}, {141, "50"}}, dxf_read_object_scale);
    EXPECT_EQ(ratio.drawing_units, 50.0);
    // The flag is not worked out from the two units: 1 to 50 still reports true, because true is
    // the default and no 290 was given.
    EXPECT_TRUE(ratio.is_unit_scale);
    EXPECT_FALSE(run({{290, "0"}}, dxf_read_object_scale).is_unit_scale);
    // A 290 that does not parse leaves the default of true, unlike the field list flag, which such
    // a value turns false.
    EXPECT_TRUE(run({{290, "x"}}, dxf_read_object_scale).is_unit_scale);
}

TEST(DxfSmallObjectReaders, MultilineStyles) {
    // Position decides what a 62 means. Before the first 49 it is the fill colour, so the element
    // that follows has no colour of its own and gets BYLAYER.
    const MLineStyle fill = run({{62, "1"}, {49, "0.5"}}, dxf_read_object_mlinestyle);
    EXPECT_EQ(fill.fill_entity_color, EntityColor::index(1));
    EXPECT_EQ(fill.element_colors, std::vector<EntityColor>{EntityColor::by_layer()});
    EXPECT_EQ(fill.start_angle, std::numbers::pi / 2);
    EXPECT_EQ(fill.end_angle, std::numbers::pi / 2);

    // Each 49 opens an element, and the 62 and 6 after it belong to that element. The 6 ahead of
    // them all is dropped, and the 5 given by 71 does not matter, since two 49s make two elements.
    const MLineStyle two = run({{6, "IGNORED"},
                                {71, "5"},
                                {49, "0.5"},
                                {62, "1"},
                                {6, "DASHED"},
                                {49, "-0.5"},
                                {51, "90"},
                                {52, "45"}},
                               dxf_read_object_mlinestyle);
    ASSERT_EQ(two.elements.size(), 2u);
    EXPECT_EQ(two.elements[0].offset, 0.5);
    // Colours stand in a list parallel to the elements, so an element without a 62 must still add
    // an entry to keep the indexes aligned.
    EXPECT_EQ(two.element_colors, (std::vector<EntityColor>{EntityColor::index(1), EntityColor::by_layer()}));
    EXPECT_EQ(two.elements[0].linetype_name, "DASHED");
    EXPECT_EQ(two.elements[1].offset, -0.5);
    EXPECT_EQ(two.elements[1].linetype_name, "BYLAYER");
    // Angles come in degrees and are stored in radians, 90 giving pi / 2 and 45 giving pi / 4. As
    // these are computed, they are compared with a small tolerance, whereas the defaults above are
    // compared exactly.
    EXPECT_DOUBLE_EQ(two.start_angle, std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(two.end_angle, std::numbers::pi / 4);
}

TEST(DxfSmallObjectReaders, GroupsAndFieldLists) {
    const Group group =
        run({{340, "1"}, {340, "xyz"}, {340, "+1A"}, {340, "-1A"}, {70, "1.5"}}, dxf_read_object_group);
    // A leading plus is accepted in a handle, but a minus is not, so -1A is dropped together with
    // xyz. The 70 of 1.5 is no integer and leaves the group named.
    EXPECT_EQ(group.entity_handles, (std::vector<Handle>{1, 0x1A}));
    EXPECT_FALSE(group.is_unnamed);
    EXPECT_TRUE(group.is_selectable);
    EXPECT_FALSE(run({{71, "0"}}, dxf_read_object_group).is_selectable);

    struct Case {
        Pairs pairs;
        Handle owner;
        std::vector<Handle> fields;
    };
    // The first valid 330 is the owner, and the 90 then says how many of the following ones are
    // fields, so 2D is past the count of 2. A 330 ahead of the count is skipped. A bad handle
    // within the count still takes its place as 0. The last count is 2^64, which does not fit and
    // leaves no fields.
    const Case cases[] = {
        {{{330, "1A"}, {90, "2"}, {330, "2B"}, {330, "2C"}, {330, "2D"}}, 0x1A, {0x2B, 0x2C}},
        {{{330, "1A"}, {90, "1"}, {330, "XYZ"}}, 0x1A, {0}},
        {{{330, "XYZ"}, {330, "1A"}, {330, "2B"}}, 0x1A, {}},
        {{{330, "1A"}, {330, "2B"}, {90, "1"}, {330, "2C"}}, 0x1A, {0x2C}},
        {{{330, "1A"}, {90, "18446744073709551616"}, {330, "2C"}}, 0x1A, {}},
    };
    for (const auto& c : cases) {
        const FieldList list = run(c.pairs, dxf_read_object_fieldlist);
        EXPECT_EQ(list.common.owner, c.owner);
        EXPECT_EQ(list.field_handles, c.fields);
    }
    // The announced count is not trusted beyond 20000: of 50000 promised and 25000 given, 20000
    // are kept. The helper still finds NEXT afterwards, so the surplus pairs are consumed and not
    // left in the stream.
    Pairs many = {{330, "1"}, {90, "50000"}};
    for (int i = 0; i < 25000; ++i)
        many.push_back({330, "2"});
    EXPECT_EQ(run(many, dxf_read_object_fieldlist).field_handles.size(), 20000u);

    // The handle trimmed, 0 when it is not one; the flag false when it does not parse, in ASCII and
    // binary files alike.
    struct FlagCase {
        const char* name;
        Pairs pairs;
        Handle handle;
        bool flag;
    };
    // For both the handle and the flag the last value counts even when it is malformed: 1F
    // followed by XYZ ends at 0, not back at 1F.
    const FlagCase flag_cases[] = {
        {"flag set", {{5, " 1F "}, {290, "1"}}, 0x1F, true},
        {"any non-zero", {{290, "-2"}}, 0, true},
        {"a later 0", {{290, "1"}, {290, "0"}}, 0, false},
        {"a later value that does not parse", {{5, "1F"}, {5, "XYZ"}, {290, "1"}, {290, "x"}}, 0, false},
    };
    for (const FlagCase& c : flag_cases) {
        SCOPED_TRACE(c.name);
        const FieldList list = run(c.pairs, dxf_read_object_fieldlist);
        EXPECT_EQ(list.common.handle, c.handle);
        EXPECT_EQ(list.flag, c.flag);
    }
    // Goes past the helper so that the format can be chosen. The count is padded with blanks, as
    // in text files, and must read as 1; A is then the owner and B the one field.
    for (const auto format : test::ALL_DXF_WRITE_FORMATS) {
        SCOPED_TRACE(test::dxf_write_format_name(format));
        auto source =
            test::dxf_source_after_marker({{290, "1"}, {90, "     1"}, {330, "A"}, {330, "B"}}, format);
        const auto list = dxf_read_object_fieldlist(*source);
        ASSERT_TRUE(list);
        EXPECT_TRUE(list->flag);
        EXPECT_EQ(list->field_handles, std::vector<Handle>{0xB});
    }
}

TEST(DxfSmallObjectReaders, SpatialFilters) {
    // A 10 holds an x until a 20 completes the vertex, so two such pairs make two boundary points.
    const SpatialFilter points =
        run({{10, "1"}, {20, "2"}, {10, "3"}, {20, "4"}}, dxf_read_object_spatial_filter);
    EXPECT_EQ(points.boundary, (std::vector<std::array<double, 2>>{{1, 2}, {3, 4}}));
    const SpatialFilter replaced =
        run({{20, "9"}, {10, "1"}, {10, "5"}, {20, "2"}}, dxf_read_object_spatial_filter);
    // The 20 with no x before it is dropped, and the second 10 replaces the first, which leaves
    // the single point (5, 2).
    EXPECT_EQ(replaced.boundary, (std::vector<std::array<double, 2>>{{5, 2}}));

    // A 72 of 1 announces a front clip, and its distance shares code 40 with the matrices. The
    // first 40 is then the distance, and the other twelve fill the first matrix.
    Pairs front = {{72, "1"}};
    for (int i = 0; i < 13; ++i)
        front.push_back({40, std::to_string(i + 1)});
    const SpatialFilter clipped = run(front, dxf_read_object_spatial_filter);
    EXPECT_EQ(clipped.front_clip, 1.0);
    EXPECT_EQ(clipped.transforms->inverse_insert_transform(0, 0), 2.0);
    // Twelve values fill three rows of four, row by row, so 2 lands at (0, 0) and 13 at (2, 3).
    // The bottom row is not in the pairs, and its last cell must come out as 1.
    EXPECT_EQ(clipped.transforms->inverse_insert_transform(2, 3), 13.0);
    EXPECT_EQ(clipped.transforms->inverse_insert_transform(3, 3), 1.0);
    EXPECT_EQ(clipped.transforms->clip_transform, Matrix4{});

    // With 72 at 0 no distance is taken from the 40s: 1 to 12 make the inverse insert transform,
    // 13 to 24 the clip transform, and 25 and 26 have no place to go.
    Pairs matrices = {{72, "0"}, {41, "3"}, {71, "0"}};
    for (int i = 0; i < 26; ++i)
        matrices.push_back({40, std::to_string(i + 1)});
    const SpatialFilter both = run(matrices, dxf_read_object_spatial_filter);
    EXPECT_FALSE(both.front_clip);
    EXPECT_EQ(both.back_clip, 3.0);
    EXPECT_FALSE(both.display_boundary);
    EXPECT_EQ(both.transforms->inverse_insert_transform(0, 0), 1.0);
    EXPECT_EQ(both.transforms->clip_transform(0, 0), 13.0);
    EXPECT_EQ(both.transforms->clip_transform(2, 3), 24.0);
    EXPECT_TRUE(run({{71, "2"}}, dxf_read_object_spatial_filter).display_boundary);
}

TEST(DxfSmallObjectReaders, UnderlaysRastersPlaceholdersColours) {
    // The kind comes from the caller and not from the pairs, hence the wrapper around the reader.
    const UnderlayDefinition dgn =
        run({{1, "a.dgn"}, {2, "Default"}, {102, "{ACAD_REACTORS"}, {330, "5"}, {102, "}"}, {330, "6"}},
            [](DxfPairReader& r) { return dxf_read_object_underlay_definition(r, UnderlayKind::Dgn); });
    EXPECT_EQ(dgn.kind, UnderlayKind::Dgn);
    EXPECT_EQ(dgn.file_name, "a.dgn");
    EXPECT_EQ(dgn.item_name, "Default");
    EXPECT_EQ(dgn.common.owner, 6u);

    const RasterVariables plain = run({}, dxf_read_object_rastervariables);
    EXPECT_EQ(plain.display_frame, 1);
    EXPECT_EQ(plain.display_quality, 1);
    EXPECT_EQ(plain.units, 0);
    const RasterVariables set =
        run({{72, "9"}, {70, "0"}, {70, "70000"}, {90, "3"}}, dxf_read_object_rastervariables);
    // The range of 72 is not checked, so 9 is kept as it stands. The 70 of 70000 does not fit and
    // leaves the 0 read before it, where a fresh default would have been 1.
    EXPECT_EQ(set.units, 9);
    EXPECT_EQ(set.display_frame, 0);
    EXPECT_EQ(set.class_version, 3);

    // Beyond the common handle and owner nothing is stored, and the stray 1 is passed over.
    const Placeholder placeholder = run({{5, "1"}, {330, "2"}, {1, "x"}}, dxf_read_object_placeholder);
    EXPECT_EQ(placeholder.common.handle, 1u);
    EXPECT_EQ(placeholder.common.owner, 2u);

    const DbColor color = run({{1, "a"}, {1, "b"}, {62, "5"}, {420, "255"}}, dxf_read_object_dbcolor);
    EXPECT_EQ(color.color_name, "b");
    // Neither the 62 nor the 420 changes the colour, which stays BYLAYER; the last name is what is
    // read.
    EXPECT_EQ(color.color, EntityColor::by_layer());
}

TEST(DxfProxyReaders, ProxyObjects) {
    const ProxyObject plain = run({{5, "1"}}, dxf_read_object_proxy);
    EXPECT_EQ(plain.proxy_class_id, 499);
    EXPECT_EQ(plain.application_class_id, 499);

    // Code 95 packs two numbers, the version in the low 16 bits and the maintenance release above
    // them, so 196635 splits into 27 and 3.
    const ProxyObject format = run({{95, std::to_string((3 << 16) | 27)}}, dxf_read_object_proxy);
    EXPECT_EQ(format.version, 27);
    EXPECT_EQ(format.maintenance_release, 3);
    // The same packing in the other direction: a separate 71 and 97 are joined into one format
    // value, 5 * 65536 + 27 = 327707.
    const ProxyObject composed = run({{71, "27"}, {97, "5"}}, dxf_read_object_proxy);
    EXPECT_EQ(composed.drawing_format, (5 << 16) | 27);

    // Mixes loose references with ones inside groups, which must stay apart, and puts the handle
    // last to show that it is accepted after other values.
    const ProxyObject refs = run({{102, "{ACAD_REACTORS"},
                                  {330, "9"},
                                  {102, "}"},
                                  {330, "1A"},
                                  {330, "2B"},
                                  {340, "3C"},
                                  {360, "4D"},
                                  {102, "{ACAD_XDICTIONARY"},
                                  {360, "5E"},
                                  {102, "}"},
                                  {93, "-8"},
                                  {310, "0A0B"},
                                  {310, "0C0"},
                                  {310, "0D0E"},
                                  {70, "1"},
                                  {5, "2"}},
                                 dxf_read_object_proxy);
    EXPECT_EQ(refs.common.owner, 0x1Au);
    EXPECT_EQ(refs.common.reactors, (std::vector<Handle>{9}));
    EXPECT_EQ(refs.common.xdictionary, Handle{0x5E});
    // The first loose 330 becomes the owner, and later ones are references. The number beside each
    // handle records the code it came from: 1 for 330, 2 for 340 and 4 for 360. The 9 and 5E
    // inside groups do not appear.
    EXPECT_EQ(refs.object_references,
              (std::vector<std::pair<Handle, std::uint8_t>>{{0x2B, 1}, {0x3C, 2}, {0x4D, 4}}));
    // The 310 chunks are joined in order. The odd digit at the end of 0C0 is dropped, and the next
    // chunk starts on a fresh byte.
    EXPECT_EQ(refs.data, (std::vector<std::uint8_t>{0x0A, 0x0B, 0x0C, 0x0D, 0x0E}));
    // A negative bit count becomes 0 instead of a huge unsigned value.
    EXPECT_EQ(refs.data_bit_count, 0u);
    EXPECT_TRUE(refs.custom_data_is_dxf);
    EXPECT_EQ(refs.common.handle, 2u);

    // The bit count never passes the bits present.
    EXPECT_EQ(run({{93, "2147483647"}, {310, "0A0B"}}, dxf_read_object_proxy).data_bit_count, 16u);
}

// The proxy's values stand in its own subclass (the first one: AcDbProxyObject, or AcDbZombieObject
// in older files); the 70, 90 and 310 of the custom object's subclasses after it are not the
// proxy's, while its references are kept wherever they stand.
TEST(DxfProxyReaders, ProxyValuesComeFromItsOwnSubclass) {
    for (const char* subclass : {"AcDbProxyObject", "AcDbZombieObject"}) {
        SCOPED_TRACE(subclass);
        // The later subclasses repeat 90, 91, 70, 93 and 310 with other values, so a reader that
        // did not stop at the second marker would overwrite what the first one gave.
        const ProxyObject proxy = run({{5, "3E3"},
                                       {330, "3E1"},
                                       {100, subclass},
                                       {90, "499"},
                                       {91, "515"},
                                       {71, "31"},
                                       {97, "125"},
                                       {70, "1"},
                                       {93, "16"},
                                       {310, "0A0B"},
                                       {100, "AcDbAssocAction"},
                                       {90, "2"},
                                       {70, "0"},
                                       {91, "7"},
                                       {93, "8"},
                                       {310, "FF"},
                                       {330, "3E2"},
                                       {100, "AcDbAssocNetwork"},
                                       {90, "0"},
                                       {360, "3E4"}},
                                      dxf_read_object_proxy);
        EXPECT_EQ(proxy.proxy_class_id, 499);
        EXPECT_EQ(proxy.application_class_id, 515);
        EXPECT_TRUE(proxy.custom_data_is_dxf);
        EXPECT_EQ(proxy.version, 31);
        EXPECT_EQ(proxy.maintenance_release, 125);
        EXPECT_EQ(proxy.data, (std::vector<std::uint8_t>{0x0A, 0x0B}));
        // The 16 matches the two bytes kept. Had the later 93 been taken, it would be 8, and the
        // data would have gained an FF.
        EXPECT_EQ(proxy.data_bit_count, 16u);
        EXPECT_EQ(proxy.common.owner, 0x3E1u);
        // The 3E2 and 3E4 stand in two later subclasses and are both kept. The owner came before
        // the first marker, so 3E2 is a reference and not a second owner.
        EXPECT_EQ(proxy.object_references,
                  (std::vector<std::pair<Handle, std::uint8_t>>{{0x3E2, 1}, {0x3E4, 4}}));
    }
}

TEST(DxfProxyReaders, UnknownObjects) {
    const Unknown only = run({{5, "1F"}}, [](DxfPairReader& r) { return dxf_read_object_unknown(r, "X"); });
    EXPECT_EQ(only.common.handle, 0x1Fu);
    // With the handle used up, nothing remains to keep, and the raw list is absent.
    EXPECT_FALSE(only.raw_pairs);
    const Unknown owners = run({{330, "ZZ"}, {330, "2A"}, {330, "3B"}, {5, "1F"}, {5, "XY"}, {100, "AcDbX"}},
                               [](DxfPairReader& r) { return dxf_read_object_unknown(r, "X"); });
    EXPECT_EQ(owners.common.owner, 0x2Au);
    EXPECT_EQ(owners.common.handle, 0x1Fu);
    // The first valid 330 is taken as the owner and a later one is kept raw, along with the
    // subclass marker. The malformed ZZ and the second 5 do not appear, and the handle stays 1F.
    EXPECT_EQ(*owners.raw_pairs, (RawPairs{{330, "3B"}, {100, "AcDbX"}}));
}

TEST(DxfProxyReaders, SortEntitiesTables) {
    struct Case {
        Pairs pairs;
        std::vector<std::pair<Handle, Handle>> entries;
        Handle handle;
    };
    // Code 5 plays two parts: the first non-zero one is the table's handle, and later ones
    // complete an entry begun by a 331. The 9 has no 331 waiting and is dropped, a second 331
    // replaces the first unless it is malformed, and an entity listed twice keeps its last sort
    // handle, 30.
    const Case cases[] = {
        {{{5, "1"}, {331, "10"}, {5, "20"}, {331, "11"}, {5, "21"}}, {{0x10, 0x20}, {0x11, 0x21}}, 1},
        {{{5, "1"}, {331, "10"}, {5, "20"}, {331, "10"}, {5, "30"}}, {{0x10, 0x30}}, 1},
        {{{5, "1"}, {5, "9"}, {331, "A"}, {331, "B"}, {5, "C"}}, {{0xB, 0xC}}, 1},
        {{{5, "1"}, {331, "A"}, {331, "XYZ"}, {5, "C"}}, {{0xA, 0xC}}, 1},
        {{{5, "0"}, {5, "7"}, {331, "A"}, {5, "C"}}, {{0xA, 0xC}}, 7},
    };
    for (const auto& c : cases) {
        const SortEntitiesTable table =
            run(c.pairs, [](DxfPairReader& r) { return dxf_read_object_sortentstable(r, 3); });
        EXPECT_EQ(table.entries, c.entries);
        EXPECT_EQ(table.common.handle, c.handle);
        // The version is handed in by the caller and stored as given.
        EXPECT_EQ(table.drawing_version, 3);
        ASSERT_TRUE(table.raw_pairs);
        // Raw pairs keep the whole input, including pairs that made no entry, so the count must
        // equal what was fed in.
        EXPECT_EQ(table.raw_pairs->size(), c.pairs.size());
    }
    const SortEntitiesTable owned = run({{102, "{ACAD_REACTORS"},
                                         {330, "A"},
                                         {102, "}"},
                                         {330, "B"},
                                         {100, "AcDbSortentsTable"},
                                         {330, "1F"}},
                                        [](DxfPairReader& r) { return dxf_read_object_sortentstable(r, 8); });
    // Under the table's own marker a 330 names the block. The B ahead of the marker goes neither
    // there nor into the owner, which stays 0.
    EXPECT_EQ(owned.block_handle, 0x1Fu);
    EXPECT_EQ(owned.common.owner, 0u);
}

}  // namespace
}  // namespace cad
