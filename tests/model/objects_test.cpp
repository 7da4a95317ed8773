// Non-graphical objects: constructors, flag words, scale types, multiline style elements, the map.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/model/objects/object_map.h"

namespace cad {
namespace {

TEST(Objects, PlotFlagWord) {
    // The second result reports the initializing bit separately. With every bit set, fourteen land
    // in named flags and the two without a name, 15 and 8, stay in raw: 0x8000 + 0x0100 = 0x8100.
    const auto [all, all_init] = layout_flags_from_bits(0xFFFF);
    EXPECT_EQ(all.raw, 0x8100u);
    const std::vector<bool> all_values = {
        all.plot_viewport_borders, all.show_plot_styles,  all.plot_centered,     all.plot_hidden,
        all.use_standard_scale,    all.plot_plot_styles,  all.scale_lineweights, all.print_lineweights,
        all.draw_viewports_first,  all.model_type,        all.update_paper,      all.zoom_to_paper_on_update,
        all.initializing,          all.previous_plot_init};
    for (std::size_t i = 0; i < all_values.size(); ++i)
        EXPECT_TRUE(all_values[i]) << i;
    EXPECT_TRUE(all_init);

    const auto [none, none_init] = layout_flags_from_bits(0x0100);
    EXPECT_EQ(none.raw, 0x0100u);
    // Comparing with a default PlotFlags that differs only in raw shows that an unnamed bit
    // switches no named flag.
    PlotFlags expected;
    expected.raw = 0x0100;
    EXPECT_EQ(none, expected);
    EXPECT_FALSE(none_init);

    struct Case {
        std::uint16_t bits;
        bool PlotFlags::*flag;
    };
    // Setting one bit at a time catches two flags swapped with each other, which the all-ones word
    // cannot show. The pointer to member lets one loop read a different flag for each row.
    const std::vector<Case> single = {{1u << 0, &PlotFlags::plot_viewport_borders},
                                      {1u << 7, &PlotFlags::print_lineweights},
                                      {1u << 9, &PlotFlags::draw_viewports_first},
                                      {1u << 13, &PlotFlags::initializing},
                                      {1u << 14, &PlotFlags::previous_plot_init}};
    for (const Case& c : single) {
        const auto [flags, init] = layout_flags_from_bits(c.bits);
        EXPECT_TRUE(flags.*c.flag) << c.bits;
        EXPECT_EQ(init, c.bits == (1u << 13));
        // A bit that has a named flag must not also be kept in raw, or it would be held in two
        // places.
        EXPECT_EQ(flags.raw, 0u);
    }
}

TEST(Objects, StandardScaleType) {
    // Codes 0, 16 and 31 are kept, while 1, 7 and 15 below that upper range and 32 and 0xFFFF
    // above it all become 1. The rows sit on both sides of each boundary.
    const std::vector<std::pair<std::uint16_t, std::uint8_t>> cases = {
        {0, 0}, {1, 1}, {7, 1}, {15, 1}, {16, 16}, {31, 31}, {32, 1}, {0xFFFF, 1}};
    for (const auto& [code, expected] : cases)
        EXPECT_EQ(normalize_standard_scale_type(code), expected) << code;
}

TEST(Objects, ScaleUnitFlag) {
    struct Case {
        double paper;
        double drawing;
        bool unit;
    };
    // The flag depends on the absolute difference of the two values, not on either being 1: 2 and
    // 2 match, and so do 0 and -5e-11, whose ratio would be useless. A difference of 1e-11 passes,
    // while 1.0 + 1e-10 rounds to slightly more than 1e-10 away and fails. NaN never counts as a
    // unit scale.
    const std::vector<Case> cases = {{1.0, 1.00000000001, true}, {1.0, 1.001, false},
                                     {2.0, 2.0, true},           {1.0, 1.0 + 1e-10, false},
                                     {0.0, -5e-11, true},        {1.0, std::nan(""), false}};
    for (const Case& c : cases) {
        const Scale s = new_scale_object("S", c.paper, c.drawing);
        EXPECT_EQ(s.is_unit_scale, c.unit) << c.paper << " " << c.drawing;
        EXPECT_FALSE(s.is_temporary);
        EXPECT_EQ(s.name, "S");
        EXPECT_EQ(s.common.handle, 0u);
    }
}

TEST(Objects, MLineStyleElements) {
    const std::vector<std::string> names = {"Continuous", "Dashed"};
    HandleMap<std::string> by_handle;
    by_handle[0x11] = "Continuous";
    struct Case {
        DwgVersion version;
        std::uint16_t index;
        Handle handle;
        std::string name;
    };
    // Up to AC1027 the linetype is looked up by index, in AC1032 by handle. Index 32767 is a
    // reserved value giving "ByLayer", while index 2, one past the two names, falls back to
    // "BYLAYER"; the spellings differ and are compared exactly. In the last row index 0 would name
    // "Continuous", yet the unknown handle 0x99 still gives the fallback, so the index is not
    // consulted there.
    const std::vector<Case> cases = {
        {DwgVersion::AC1024, 32767, 0, "ByLayer"},   {DwgVersion::AC1024, 1, 0, "Dashed"},
        {DwgVersion::AC1024, 2, 0, "BYLAYER"},       {DwgVersion::AC1027, 0, 0, "Continuous"},
        {DwgVersion::AC1032, 0, 0x11, "Continuous"}, {DwgVersion::AC1032, 0, 0x99, "BYLAYER"},
    };
    for (const Case& c : cases) {
        const auto out = collect_mline_style_elements({DecodedMLineElement{0.5, 3, c.index, c.handle}},
                                                      c.version, names, by_handle);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].linetype_name, c.name);
        EXPECT_EQ(out[0].offset, 0.5);
        EXPECT_EQ(out[0].color, 3);
    }
}

TEST(Objects, Constructors) {
    const PlotSettings ps = default_plot_settings_object("Setup");
    EXPECT_EQ(ps.plot_settings->page_setup_name, "Setup");
    // The constructor function picks plot type 4, whereas a bare Layout{} holds 0 in its plot
    // settings, as BoxedValuesHoldDefaults checks.
    EXPECT_EQ(ps.plot_settings->plot_type, 4);
    EXPECT_EQ(ps.plot_settings->shade_plot_resolution_level, 2);
    EXPECT_EQ(ps.plot_settings->shade_plot_custom_resolution, 300);
    EXPECT_EQ(ps.plot_settings->scale_factor, 1.0);
    EXPECT_FALSE(ps.common.xdictionary.has_value());

    const MLineStyle ml = default_mline_style("M");
    EXPECT_TRUE(ml.elements.empty());
    // acos(0) is a quarter turn, so the angle is held in radians.
    EXPECT_EQ(ml.start_angle, std::acos(0.0));

    const DictionaryVariable dv = new_dictionary_variable("v", "n");
    EXPECT_EQ(dv.value, "v");
    EXPECT_EQ(dv.name, "n");
    EXPECT_EQ(dv.schema, 0);

    const TableStyle ts = default_table_style("T");
    EXPECT_EQ((*ts.cell_styles)[0].text_style_name, "Standard");
    EXPECT_EQ((*ts.cell_styles)[0].text_style_handle, 0u);

    // Fractions are dropped, not rounded: 640.9 gives 640. Negative values and NaN give 0, and
    // anything above the 32-bit range gives its maximum. Converting such a double directly would
    // be undefined behaviour in C++, so these cases must be settled before the cast.
    const std::vector<std::pair<double, std::uint32_t>> sizes = {
        {-1.0, 0},          {0.5, 0},          {640.9, 640},
        {5e9, 4294967295u}, {std::nan(""), 0}, {std::numeric_limits<double>::infinity(), 4294967295u}};
    for (const auto& [value, expected] : sizes)
        EXPECT_EQ(image_size_from_double(value), expected) << value;
    EXPECT_EQ(normalize_resolution_units(2), 2);
    EXPECT_EQ(normalize_resolution_units(5), 5);
    // Values 2 and 5 pass through unchanged; 3 is not accepted and becomes 0.
    EXPECT_EQ(normalize_resolution_units(3), 0);
}

// The kinds whose values live in boxes: a default record holds its defaults there, a copy owns
// its own values, and equality looks at the values.
TEST(Objects, BoxedValuesHoldDefaults) {
    struct Case {
        const char* name;
        DocObject object;
        // Run on the original and again on a copy, so it must only read. It fetches the record
        // with std::get, which throws if the variant holds another kind.
        std::function<void(const DocObject&)> check;
    };
    const std::vector<Case> cases = {
        {"layout", Layout{},
         [](const DocObject& o) {
             const Layout& l = std::get<Layout>(o);
             EXPECT_EQ(l.settings->limits_max, (Point2{12.0, 9.0}));
             EXPECT_EQ(l.settings->ucs_x_axis, (Point3{1.0, 0.0, 0.0}));
             EXPECT_EQ(l.settings->ucs_y_axis, (Point3{0.0, 1.0, 0.0}));
             EXPECT_TRUE(l.settings->viewport_handles.empty());
             EXPECT_EQ(l.plot_settings->real_world_units, 1.0);
             EXPECT_EQ(l.plot_settings->shade_plot_custom_resolution, 300);
             EXPECT_EQ(l.plot_settings->plot_type, 0);
         }},
        {"page setup", PlotSettings{},
         [](const DocObject& o) {
             const PlotSettings& s = std::get<PlotSettings>(o);
             EXPECT_EQ(s.plot_settings->scale_factor, 1.0);
             EXPECT_EQ(s.plot_settings->page_setup_name, "");
         }},
        {"multileader style", MLeaderStyle{},
         [](const DocObject& o) {
             const MLeaderStyleSettings& s = *std::get<MLeaderStyle>(o).settings;
             EXPECT_EQ(s.content_type, 2);
             EXPECT_EQ(s.max_leader_points, 2);
             EXPECT_EQ(s.text_height, 0.18);
             EXPECT_EQ(s.block_scale, (Point3{1.0, 1.0, 1.0}));
             EXPECT_EQ(s.leader_line_color, EntityColor::by_block());
             EXPECT_EQ(s.top_attachment, 9);
         }},
        {"table style", TableStyle{},
         [](const DocObject& o) {
             const TableStyle& t = std::get<TableStyle>(o);
             EXPECT_EQ(t.horizontal_margin, 0.06);
             // Every cell style is visited, because a default set on the first alone would leave
             // the others wrong.
             for (const TableCellStyle& cell : *t.cell_styles) {
                 EXPECT_EQ(cell.text_style_name, "Standard");
                 EXPECT_EQ(cell.text_height, 0.18);
                 EXPECT_EQ(cell.fill_color, EntityColor::index(7));
                 EXPECT_TRUE(cell.borders[5].visible);
             }
         }},
        {"spatial filter", SpatialFilter{},
         [](const DocObject& o) {
             const SpatialFilter& f = std::get<SpatialFilter>(o);
             EXPECT_EQ(f.transforms->inverse_insert_transform, Matrix4{});
             EXPECT_EQ(f.transforms->clip_transform, Matrix4{});
             EXPECT_EQ(f.normal, (Point3{0.0, 0.0, 1.0}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(c.object);
        // The copy goes through the variant, so this also covers copying a box whose values were
        // never written.
        const DocObject copy = c.object;
        c.check(copy);
    }
}

// Guards the ownership rule of boxes: a write through one object must never be seen through
// another, whichever way the second was made from the first.
TEST(Objects, BoxedValuesCopyDeeply) {
    struct Case {
        const char* name;
        DocObject object;
        // Writes and reads one value inside a box.
        std::function<void(DocObject&, double)> write;
        std::function<double(const DocObject&)> read;
    };
    const std::vector<Case> cases = {
        {"layout plot settings", default_layout_object("L"),
         [](DocObject& o, double v) { std::get<Layout>(o).plot_settings->paper_width = v; },
         [](const DocObject& o) { return std::get<Layout>(o).plot_settings->paper_width; }},
        {"layout settings", default_layout_object("L"),
         [](DocObject& o, double v) { std::get<Layout>(o).settings->elevation = v; },
         [](const DocObject& o) { return std::get<Layout>(o).settings->elevation; }},
        {"page setup", default_plot_settings_object("P"),
         [](DocObject& o, double v) { std::get<PlotSettings>(o).plot_settings->margin_top = v; },
         [](const DocObject& o) { return std::get<PlotSettings>(o).plot_settings->margin_top; }},
        {"multileader style", default_mleader_style("M", 0x14),
         [](DocObject& o, double v) { std::get<MLeaderStyle>(o).settings->arrow_size = v; },
         [](const DocObject& o) { return std::get<MLeaderStyle>(o).settings->arrow_size; }},
        {"table style", default_table_style("T"),
         [](DocObject& o, double v) { (*std::get<TableStyle>(o).cell_styles)[2].text_height = v; },
         [](const DocObject& o) { return (*std::get<TableStyle>(o).cell_styles)[2].text_height; }},
        {"spatial filter", SpatialFilter{},
         [](DocObject& o, double v) { std::get<SpatialFilter>(o).transforms->clip_transform(1, 3) = v; },
         [](const DocObject& o) { return std::get<SpatialFilter>(o).transforms->clip_transform(1, 3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double before = c.read(c.object);
        DocObject copy = c.object;
        // If the copy shared its box with the source, 101 would show up in c.object and the
        // comparison with the earlier value would fail.
        c.write(copy, 101.0);
        EXPECT_EQ(c.read(copy), 101.0);
        EXPECT_EQ(c.read(c.object), before);
        // Assignment over the same kind and over another kind.
        DocObject same_kind = c.object;
        // The target already holds a record of this kind, so its old box content has to be
        // replaced by a copy of the new one.
        same_kind = copy;
        DocObject other_kind = Placeholder{};
        // Here the variant has to discard the Placeholder and build a new record with its own box,
        // a different path from assigning over the same kind.
        other_kind = copy;
        // Writing 202 after both assignments tells deep from shallow: each target must still read
        // 101, the value at the time it was assigned.
        c.write(copy, 202.0);
        EXPECT_EQ(c.read(same_kind), 101.0);
        EXPECT_EQ(c.read(other_kind), 101.0);
        // Moving hands the value on; same_kind is not read again afterwards.
        const DocObject moved = std::move(same_kind);
        EXPECT_EQ(c.read(moved), 101.0);
        EXPECT_EQ(c.read(c.object), before);
    }
}

TEST(Objects, LayoutEqualityComparesBoxedValues) {
    struct Case {
        const char* name;
        std::function<void(Layout&)> change;
        bool equal;
    };
    // Each change runs against both makers. The first and fourth rows must stay equal even when
    // one layout's settings box is unstored and the other's stored, so equality has to look at
    // values and not at whether a box is filled.
    const std::vector<Case> cases = {
        {"same values in separate boxes", [](Layout&) {}, true},
        {"plot settings", [](Layout& l) { l.plot_settings->plot_view_name = "V"; }, false},
        {"layout settings", [](Layout& l) { l.settings->viewport_handles.push_back(0x2A); }, false},
        {"same value written back", [](Layout& l) { l.settings->tab_order = 0; }, true},
        {"name", [](Layout& l) { l.name = "Other"; }, false},
    };
    Layout base = default_layout_object("L");
    // Writing through the box stores it, even though 0 is the value it already had.
    base.settings->tab_order = 0;  // both boxes stored
    // The other layout made afresh (its settings box unstored until a change stores it) and as a copy
    // of the first (every box stored, copied deep).
    const std::function<Layout()> makers[] = {[] { return default_layout_object("L"); },
                                              [&base] { return base; }};
    for (const auto& make : makers) {
        for (const Case& c : cases) {
            Layout other = make();
            c.change(other);
            EXPECT_EQ(other == base, c.equal) << c.name;
            // The two layouts never share a box: a stored value lives in its own holder's box.
            ASSERT_TRUE(other.plot_settings.stored()) << c.name;
            EXPECT_NE(&other.plot_settings.value(), &base.plot_settings.value()) << c.name;
            // A fresh layout's settings box may still be unstored, and then it has no value of its
            // own whose address could be compared. Plot settings need no such condition, since
            // both makers store them.
            if (other.settings.stored()) {
                EXPECT_NE(&other.settings.value(), &base.settings.value()) << c.name;
            }
        }
    }
}

TEST(ObjectMap, LaterObjectUnderAUsedHandleReplacesTheFirst) {
    ObjectMap map;
    Group first;
    first.common.handle = 0x40;
    first.name = "first";
    Scale second = new_scale_object("second", 1, 1);
    second.common.handle = 0x40;
    EXPECT_EQ(map.insert(0x40, first), std::nullopt);
    // Taken after the first insert, so that the later comparison measures the replacement alone.
    const std::uint64_t changes = map.changes();
    // Insert hands back the object it displaces, or nothing for an unused handle. The kinds may
    // differ: a Scale takes over from a Group here.
    const auto replaced = map.insert(0x40, second);
    ASSERT_TRUE(replaced.has_value());
    EXPECT_EQ(std::get<Group>(*replaced).name, "first");
    // The size stays at 1 when an object is replaced, so the change counter is what reveals that
    // the content is different.
    EXPECT_GT(map.changes(), changes);
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(std::get<Scale>(*map.find(0x40)).name, "second");
    EXPECT_EQ(map.find(0x41), nullptr);
    // A handle that is not in the map is no error: find gives a null pointer and remove an empty
    // optional, so callers must test the result before using it.
    EXPECT_EQ(map.remove(0x41), std::nullopt);
    EXPECT_TRUE(map.remove(0x40).has_value());
    EXPECT_TRUE(map.empty());
}

TEST(DocObject, IdentityAccessors) {
    // The accessors work on the variant without the caller naming the kind, so the identity of any
    // stored record can be read or set alike.
    DocObject object = Placeholder{};
    set_object_handle(object, 0x2F);
    set_object_owner(object, 0x24);
    EXPECT_EQ(object_handle(object), 0x2Fu);
    EXPECT_EQ(object_owner(object), 0x24u);
    EXPECT_EQ(object_xdictionary(object), std::nullopt);
    Layout layout = default_layout_object("L");
    layout.common.xdictionary = 0x55;
    EXPECT_EQ(object_xdictionary(DocObject(layout)), 0x55u);
    // index() is the position of a kind in the variant's list of alternatives. Inserting, removing
    // or reordering kinds shifts the later positions; these four samples, from 0 to 35, make such
    // a shift fail here.
    EXPECT_EQ(DocObject(Unknown{}).index(), 35u);
    EXPECT_EQ(DocObject(Dictionary{}).index(), 0u);
    EXPECT_EQ(DocObject(SortEntitiesTable{}).index(), 13u);
    EXPECT_EQ(DocObject(DictionaryWithDefault{}).index(), 23u);
}

}  // namespace
}  // namespace cad
