/*
 * Tests the measuring tool's logic without a window: how a session collects points, what its
 * prompt asks for next, which key picks which mode, and how finished records are turned into text.
 * A session takes points through add, which tells whether the measurement is complete; open-ended
 * modes report through can_finish instead. The remaining tests cover the order in which Escape
 * undoes things, the check on stored snap kinds, and the line shapes of the snap markers.
 */
#include "desktop/measure_tool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace cad::desktop {
namespace {

TEST(MeasureTool, ModesTakeTheirPoints) {
    const struct {
        MeasureMode mode;
        std::uint32_t points;   // added before the mode measures (or may be ended)
        bool measures_at_once;  // the last point completes it
    } cases[] = {
        {MeasureMode::Distance, 2, true}, {MeasureMode::Angle, 3, true},  {MeasureMode::Lines, 4, true},
        {MeasureMode::Point, 1, true},    {MeasureMode::Entity, 1, true}, {MeasureMode::Path, 2, false},
        {MeasureMode::Area, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        MeasureSession session;
        session.mode = c.mode;
        // Adds all but the last required point; none of these may complete the measurement or
        // allow it to be ended. With Angle that is two points, and the third one follows below the
        // loop.
        for (std::uint32_t i = 1; i < c.points; ++i) {
            EXPECT_FALSE(session.add(i, i));
            EXPECT_FALSE(session.can_finish());
        }
        EXPECT_EQ(session.add(0, 0), c.measures_at_once);
        // The two answers exclude each other here: a mode with a fixed number of points completes
        // inside add, while Path and Area wait for the user to end them once they have 2 or 3
        // points.
        EXPECT_EQ(session.can_finish(), !c.measures_at_once);
        // Completing a measurement does not reset the session, so its points can still be counted
        // and read.
        EXPECT_TRUE(session.in_progress());
        EXPECT_EQ(session.count(), c.points);
        EXPECT_NE(measure_mode_name(c.mode)[0], L'\0');
    }
    EXPECT_EQ(measure_kind_of(MeasureMode::Distance), static_cast<std::uint32_t>(PREVIEW_MEASURE_DISTANCE));
    EXPECT_EQ(measure_kind_of(MeasureMode::Area), static_cast<std::uint32_t>(PREVIEW_MEASURE_AREA));
    // Entity has no kind of its own for the measuring call and maps to 0.
    EXPECT_EQ(measure_kind_of(MeasureMode::Entity), 0u);
}

TEST(MeasureTool, KeysChooseModesInTheMenuOrder) {
    // Two runs of seven codes, '1' to '7' and 0x61 to 0x67, choose the same modes in the same
    // order. The codes just outside both runs are listed to pin the bounds.
    const struct {
        std::uint32_t key;
        std::optional<MeasureMode> mode;
    } cases[] = {
        {'1', MeasureMode::Distance}, {'2', MeasureMode::Path},      {'3', MeasureMode::Angle},
        {'4', MeasureMode::Lines},    {'5', MeasureMode::Entity},    {'6', MeasureMode::Area},
        {'7', MeasureMode::Point},    {0x61, MeasureMode::Distance}, {0x67, MeasureMode::Point},
        {'0', std::nullopt},          {'8', std::nullopt},           {0x60, std::nullopt},
        {0x68, std::nullopt},         {'M', std::nullopt},           {0, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(measure_mode_of_key(c.key), c.mode) << c.key;
}

TEST(MeasureTool, PromptSaysWhatComesNext) {
    const struct {
        MeasureMode mode;
        // A flat list of x, y pairs, so four numbers are two points and the prompt asks for the
        // third.
        std::vector<double> xy;
        const wchar_t* expected;
    } cases[] = {
        {MeasureMode::Distance, {}, L"测量 · 距离 · 点取第 1 点 · 1–7 切换方式 · Esc 取消"},
        {MeasureMode::Distance, {0, 0}, L"测量 · 距离 · 点取第 2 点 · 1–7 切换方式 · Esc 取消"},
        {MeasureMode::Angle, {}, L"测量 · 角度 · 点取角的顶点 · 1–7 切换方式 · Esc 取消"},
        {MeasureMode::Angle, {0, 0}, L"测量 · 角度 · 点取第 1 条边上的点 · 1–7 切换方式 · Esc 取消"},
        {MeasureMode::Lines, {0, 0, 1, 1}, L"测量 · 两线夹角 · 点取第二条线的两点 · 1–7 切换方式 · Esc 取消"},
        {MeasureMode::Entity, {}, L"测量 · 半径/弧长 · 点取圆、圆弧或闭合对象 · 1–7 切换方式 · Esc 取消"},
        {MeasureMode::Area,
         {0, 0, 1, 0},
         L"测量 · 面积/周长 · 点取第 3 点 · 双击或 Enter 结束（至少 3 点） · 1–7 切换方式 · Esc 取消"},
        {MeasureMode::Path,
         {0, 0, 1, 0},
         L"测量 · 连续距离 · 点取第 3 点 · 双击或 Enter 结束 · 1–7 切换方式 · Esc 取消"},
    };
    for (const auto& c : cases) {
        MeasureSession s;
        s.mode = c.mode;
        // The points are set directly instead of through add, since the prompt depends only on the
        // mode and the points held.
        s.xy = c.xy;
        EXPECT_EQ(measure_prompt(s), c.expected);
    }
}

TEST(MeasureTool, RecordsOfTheShownLayoutAreListedInOrder) {
    const auto record = [](MeasureMode mode, const wchar_t* text, std::uint32_t layout) {
        MeasureRecord r;
        r.mode = mode;
        r.text = text;
        r.layout = layout;
        return r;
    };
    // The record of layout 1 sits between two of layout 0, which shows that numbering counts only
    // the listed records: the area record is third here but is listed as 2. A blank line separates
    // the records, and a layout without records gives an empty text.
    const std::vector<MeasureRecord> records = {
        record(MeasureMode::Distance, L"距离\t5.0000\n空间\t模型\n", 0),
        record(MeasureMode::Point, L"X\t1.0000\nY\t2.0000", 1),
        record(MeasureMode::Area, L"面积\t100.0000\n", 0),
    };
    const struct {
        std::uint32_t layout;
        const wchar_t* expected;
    } cases[] = {
        {0, L"1. 距离\n距离\t5.0000\n空间\t模型\n\n2. 面积/周长\n面积\t100.0000\n"},
        // A text without its last line feed gets one.
        {1, L"1. 点坐标\nX\t1.0000\nY\t2.0000\n"},
        {2, L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(measure_records_text(records, c.layout), c.expected) << c.layout;
}

TEST(MeasureTool, EscapeStepsBackOneThingAtATime) {
    // The first flag that is set wins. Each line clears one more flag from the left, so the result
    // moves one step down the order.
    EXPECT_EQ(escape_step(true, true, true, true), EscapeStep::ZoomOrDrag);
    EXPECT_EQ(escape_step(false, true, true, true), EscapeStep::Measure);
    EXPECT_EQ(escape_step(false, false, true, true), EscapeStep::Selection);
    EXPECT_EQ(escape_step(false, false, false, true), EscapeStep::FullScreen);
    EXPECT_EQ(escape_step(false, false, false, false), EscapeStep::Nothing);
}

TEST(MeasureTool, StoredSnapKinds) {
    // A stored value is used only if it lies between 1 and PREVIEW_SNAP_ALL. Zero is refused too,
    // so a stored setting cannot leave snapping without a kind.
    EXPECT_EQ(loaded_snap_kinds(-1), SNAP_KINDS_DEFAULT);
    EXPECT_EQ(loaded_snap_kinds(0), SNAP_KINDS_DEFAULT);
    EXPECT_EQ(loaded_snap_kinds(PREVIEW_SNAP_ALL + 1), SNAP_KINDS_DEFAULT);
    EXPECT_EQ(loaded_snap_kinds(PREVIEW_SNAP_ENDPOINT | PREVIEW_SNAP_CENTER),
              static_cast<std::uint32_t>(PREVIEW_SNAP_ENDPOINT | PREVIEW_SNAP_CENTER));
    EXPECT_EQ(loaded_snap_kinds(PREVIEW_SNAP_ALL), static_cast<std::uint32_t>(PREVIEW_SNAP_ALL));
    // Nearest is not part of the default, so falling back to the default does not switch it on.
    EXPECT_EQ(SNAP_KINDS_DEFAULT & PREVIEW_SNAP_NEAREST, 0u);
}

TEST(MeasureTool, SnapMarkersHaveTheirShapes) {
    // Lines of each marker, all within its box, and no two kinds alike.
    const struct {
        std::uint32_t kind;
        std::size_t lines;
    } cases[] = {
        {PREVIEW_SNAP_ENDPOINT, 4},  {PREVIEW_SNAP_MIDPOINT, 3},     {PREVIEW_SNAP_CENTER, 16},
        {PREVIEW_SNAP_QUADRANT, 4},  {PREVIEW_SNAP_INTERSECTION, 2}, {PREVIEW_SNAP_PERPENDICULAR, 4},
        {PREVIEW_SNAP_INSERTION, 8}, {PREVIEW_SNAP_NODE, 18},        {PREVIEW_SNAP_NEAREST, 4},
    };
    std::set<std::wstring> names;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // Centred on (100, 50) with size 12, so no end may lie more than 6 from the centre on
        // either axis; the small tolerance absorbs floating-point rounding.
        const std::vector<MarkerLine> lines = snap_marker_lines(c.kind, 100.0, 50.0, 12.0);
        EXPECT_EQ(lines.size(), c.lines);
        for (const MarkerLine& l : lines) {
            for (const double x : {l.x1, l.x2})
                EXPECT_LE(std::fabs(x - 100.0), 6.0 + 1e-9);
            for (const double y : {l.y1, l.y2})
                EXPECT_LE(std::fabs(y - 50.0), 6.0 + 1e-9);
        }
        names.insert(snap_kind_name(c.kind));
    }
    // The set drops duplicates, so its size matches the number of cases only if the names all
    // differ.
    EXPECT_EQ(names.size(), std::size(cases));
    EXPECT_TRUE(snap_marker_lines(0, 0, 0, 12).empty());
    // The square of an endpoint is closed.
    const std::vector<MarkerLine> square = snap_marker_lines(PREVIEW_SNAP_ENDPOINT, 0, 0, 10);
    // Compared exactly: the last line must end on the very coordinates where the first one starts.
    EXPECT_EQ(square.back().x2, square.front().x1);
    EXPECT_EQ(square.back().y2, square.front().y1);
}

}  // namespace
}  // namespace cad::desktop
