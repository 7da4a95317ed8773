// The page of a plot: paper, orientation, printable area and placement from plot settings, the
// fallback of unusable settings and the pages fitted to a paper the caller gives.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/plot/page_setup.h"

namespace cad::plot {
namespace {

// The four margins differ, so a test can tell from a single number which edge of the paper ended
// up at the left or bottom of the page. The scale is 1:1 and the plotted limits are as large as
// the paper, so tests that need a plot within the margins set smaller limits.
PreviewPlotSettings sheet(double w, double h, int rotation) {
    PreviewPlotSettings s{};
    s.paper_width = w;
    s.paper_height = h;
    s.margin_left = 5;
    s.margin_bottom = 10;
    s.margin_right = 15;
    s.margin_top = 20;
    s.limits_max_x = w;
    s.limits_max_y = h;
    s.scale_numerator = 1;
    s.scale_denominator = 1;
    s.rotation = rotation;
    s.plot_type = 5;
    s.paper_units = 1;
    return s;
}

// The negative request margin stands for none given: the tests then expect the margins of the
// settings, or 10 mm where the page does not come from them. Zero is a real margin, as the printer
// test shows.
PageInput layout_input(std::optional<PreviewPlotSettings> settings, DrawingBox extents) {
    PageInput input;
    input.settings = settings;
    input.model_space = false;
    input.extents = extents;
    input.layout_name = "Layout1";
    input.request.margin = -1.0;
    return input;
}

TEST(PlotPageSetup, PaperAndOrientationFromPlotSettings) {
    struct Case {
        const char* name;
        PreviewPlotSettings settings;
        double width, height;   // the page
        double clip_x, clip_y;  // the printable area's lower-left corner
    };
    // The corner shows which margins moved. Rotation 3 puts the top margin (20) at the left and
    // the left one (5) at the bottom; rotation 2 puts the right one (15) at the left and the top
    // one (20) at the bottom.
    const Case cases[] = {
        // A1 as the device feeds it (portrait), turned a quarter: a landscape sheet whose left
        // margin is the paper's bottom one and whose bottom margin is the paper's right one.
        {"A1 rotated", sheet(594, 841, 1), 841, 594, 10, 15},
        {"A1 turned the other way", sheet(594, 841, 3), 841, 594, 20, 5},
        {"A4 portrait", sheet(210, 297, 0), 210, 297, 5, 10},
        {"A4 upside down", sheet(210, 297, 2), 210, 297, 15, 20},
    };
    for (const Case& c : cases) {
        // The limits are cut to 100 x 100, which fits the printable area of each sheet at 1:1, so
        // the page need not be fitted and no notice is due.
        PreviewPlotSettings s = c.settings;
        s.limits_max_x = 100;
        s.limits_max_y = 100;
        const PageSetup setup = page_setup_of(layout_input(s, {0, 0, 100, 100}));
        EXPECT_DOUBLE_EQ(setup.page.width, c.width) << c.name;
        EXPECT_DOUBLE_EQ(setup.page.height, c.height) << c.name;
        EXPECT_DOUBLE_EQ(setup.page.clip_min_x, c.clip_x) << c.name;
        EXPECT_DOUBLE_EQ(setup.page.clip_min_y, c.clip_y) << c.name;
        // 1:1 in millimetres, the layout's origin on the printable area's corner.
        EXPECT_DOUBLE_EQ(setup.page.scale, 1.0) << c.name;
        // The limits start at 0,0, so the offset equals the lower-left corner of the printable
        // area.
        EXPECT_DOUBLE_EQ(setup.page.offset_x, c.clip_x) << c.name;
        EXPECT_DOUBLE_EQ(setup.page.offset_y, c.clip_y) << c.name;
        EXPECT_EQ(setup.page.flags & (PLOT_PAGE_FALLBACK | PLOT_PAGE_FITTED), 0u) << c.name;
        EXPECT_TRUE(setup.notice.empty()) << c.name;
    }
}

TEST(PlotPageSetup, ScaleCentringInchesAndFit) {
    PreviewPlotSettings s = sheet(420, 297, 0);
    // Equal margins put the centre of the printable area at the centre of the sheet and leave 400
    // x 277 mm to print on.
    s.margin_left = s.margin_bottom = s.margin_right = s.margin_top = 10;
    s.limits_min_x = 0;
    s.limits_min_y = 0;
    s.limits_max_x = 200;
    s.limits_max_y = 100;
    // 1:2, centred: the 200 x 100 area is 100 x 50 mm in the middle of the sheet.
    s.scale_denominator = 2;
    s.flags = PREVIEW_PLOT_CENTERED;
    PageSetup setup = page_setup_of(layout_input(s, {0, 0, 200, 100}));
    EXPECT_DOUBLE_EQ(setup.page.scale, 0.5);
    // The sheet's centre less half the plotted size: 420 / 2 - 100 / 2 = 160 across, and 297 / 2 -
    // 50 / 2 = 123.5 up.
    EXPECT_DOUBLE_EQ(setup.page.offset_x, 210 - 50);
    EXPECT_DOUBLE_EQ(setup.page.offset_y, 148.5 - 25);
    // Inches: one paper inch to 100 drawing units.
    s.flags = 0;
    // The settings are changed step by step and each step builds on the last, so a new step must
    // reset what it does not want to inherit.
    s.paper_units = 0;
    s.scale_denominator = 100;
    setup = page_setup_of(layout_input(s, {0, 0, 200, 100}));
    // The scale is in millimetres per drawing unit, so one inch to 100 units is 25.4 / 100.
    EXPECT_DOUBLE_EQ(setup.page.scale, 0.254);
    // Scaled to fit: the area fills the printable width.
    s.flags = PREVIEW_PLOT_SCALED_TO_FIT;
    setup = page_setup_of(layout_input(s, {0, 0, 200, 100}));
    // The smaller ratio wins: 400 / 200 = 2 across against 277 / 100 = 2.77 up. The 1:100 scale
    // left from the step before has no effect once the fit flag is set.
    EXPECT_DOUBLE_EQ(setup.page.scale, 2.0);
    EXPECT_NE(setup.page.flags & PLOT_PAGE_FITTED, 0u);
    // A plot that would pass the paper is fitted, and told.
    s.flags = 0;
    s.paper_units = 1;
    s.scale_denominator = 1;
    s.limits_max_x = 2000;
    setup = page_setup_of(layout_input(s, {0, 0, 2000, 100}));
    EXPECT_NE(setup.page.flags & PLOT_PAGE_FITTED, 0u);
    // 2000 units at 1:1 would need 2000 mm, so the scale drops to 400 / 2000.
    EXPECT_NEAR(setup.page.scale, 0.2, 1e-12);
    EXPECT_FALSE(setup.notice.empty());
}

TEST(PlotPageSetup, MissingOrUnusableSettingsFallBackToA3Landscape) {
    PreviewPlotSettings zero = sheet(0, 0, 0);
    // The other tests use rotations 0 to 3; 7 is no quarter turn among them and makes the settings
    // unusable.
    PreviewPlotSettings turned = sheet(210, 297, 7);
    PreviewPlotSettings no_room = sheet(210, 297, 0);
    // A left margin of 200 and a right one of 15 exceed the 210 mm width, so no printable area is
    // left.
    no_room.margin_left = 200;
    // NaN compares false with everything, so a plain check for a width of zero or less would let
    // it through.
    PreviewPlotSettings not_finite = sheet(NAN, 297, 0);
    const std::optional<PreviewPlotSettings> cases[] = {std::nullopt, zero, turned, no_room, not_finite};
    for (const auto& settings : cases) {
        const PageSetup setup = page_setup_of(layout_input(settings, {0, 0, 100, 50}));
        EXPECT_DOUBLE_EQ(setup.page.width, 420);
        EXPECT_DOUBLE_EQ(setup.page.height, 297);
        EXPECT_NE(setup.page.flags & PLOT_PAGE_FALLBACK, 0u);
        // The notice must name the layout, so that the user can tell which one has lost its
        // settings.
        EXPECT_NE(setup.notice.find("Layout1"), std::string::npos);
        // The extents fill the printable width within 10 mm margins.
        EXPECT_DOUBLE_EQ(setup.page.scale, 4.0);
    }
}

TEST(PlotPageSetup, ModelSpaceAndGivenPaperFitTheirArea) {
    struct Case {
        const char* name;
        bool model;
        double paper_w, paper_h;
        DrawingBox extents;
        double width, height, scale;
    };
    // The paper turns to suit the area, and a square one gives landscape. The scale is the smaller
    // ratio within 10 mm margins: on A4 landscape 190 / 100 = 1.9, and for the layout row the
    // lesser of 190 / 100 and 277 / 200 = 1.385. A paper of 0 x 0 means that none was given, and
    // model space then takes A3.
    const Case cases[] = {
        {"model, wide: A3 landscape", true, 0, 0, {0, 0, 800, 100}, 420, 297, 0.5},
        {"model, tall: A3 portrait", true, 0, 0, {0, 0, 100, 800}, 297, 420, 0.5},
        {"model on A4, square: landscape", true, 210, 297, {-50, -50, 50, 50}, 297, 210, 1.9},
        {"layout on a given paper, turned to suit", false, 297, 210, {0, 0, 100, 200}, 210, 297, 1.385},
    };
    for (const Case& c : cases) {
        // The settings name an 841 x 594 sheet with a left margin of 5, but no row expects either:
        // model space and a given paper both override the layout's own page.
        PageInput input = layout_input(sheet(841, 594, 0), c.extents);
        input.model_space = c.model;
        input.request.paper_width = c.paper_w;
        input.request.paper_height = c.paper_h;
        // The given paper's plot area is the layout's limits.
        input.settings->limits_max_x = 100;
        input.settings->limits_max_y = 200;
        const PageSetup setup = page_setup_of(input);
        EXPECT_DOUBLE_EQ(setup.page.width, c.width) << c.name;
        EXPECT_DOUBLE_EQ(setup.page.height, c.height) << c.name;
        EXPECT_NEAR(setup.page.scale, c.scale, 1e-9) << c.name;
        EXPECT_DOUBLE_EQ(setup.page.clip_min_x, 10) << c.name;
        // Choosing A3 for model space is the normal course and not a fallback, so nothing is told.
        EXPECT_TRUE(setup.notice.empty()) << c.name;
    }
}

TEST(PlotPageSetup, PrinterPageKeepsItsOrientation) {
    PageInput input = layout_input(std::nullopt, {0, 0, 800, 100});
    input.model_space = true;
    input.request.paper_width = 210;
    input.request.paper_height = 297;
    input.request.margin = 0;
    // Without this flag a drawing of 800 x 100 would turn the paper to landscape, as in the test
    // above.
    input.request.flags = PLOT_REQUEST_PAPER_AS_GIVEN;
    const PageSetup setup = page_setup_of(input);
    EXPECT_DOUBLE_EQ(setup.page.width, 210);
    EXPECT_DOUBLE_EQ(setup.page.height, 297);
    EXPECT_DOUBLE_EQ(setup.page.scale, 210.0 / 800.0);
    // With no margin the scale is 210 / 800 = 0.2625. The drawing's middle, y = 50, lands at half
    // the paper height, so the offset is 148.5 - 13.125 = 135.375.
    EXPECT_DOUBLE_EQ(setup.page.offset_y, 148.5 - 50 * 210.0 / 800.0);
}

TEST(PlotPageSetup, PaperNames) {
    struct Case {
        const char* text;
        bool valid;
        double w, h;
    };
    // Names are matched without regard to case and give the portrait size. A size of the form WxH
    // may have decimals and either case of x, but a zero or missing side, an exponent or a
    // trailing unit makes the whole text invalid.
    const Case cases[] = {{"A4", true, 210, 297},      {"a0", true, 841, 1189},     {"A3", true, 297, 420},
                          {"500x300", true, 500, 300}, {"12.5X20", true, 12.5, 20}, {"A5", false, 0, 0},
                          {"0x100", false, 0, 0},      {"100x", false, 0, 0},       {"x100", false, 0, 0},
                          {"1e9x10", false, 0, 0},     {"10x10mm", false, 0, 0},    {"", false, 0, 0}};
    for (const Case& c : cases) {
        const auto paper = paper_by_name(c.text);
        ASSERT_EQ(paper.has_value(), c.valid) << c.text;
        // Rows that are rightly rejected have no paper to compare, and reading an empty optional
        // would be undefined.
        if (!paper) continue;
        EXPECT_DOUBLE_EQ(paper->width, c.w) << c.text;
        EXPECT_DOUBLE_EQ(paper->height, c.h) << c.text;
    }
}

}  // namespace
}  // namespace cad::plot
