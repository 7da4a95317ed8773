/*
 * Presses commands and checks what comes back: the returned CommandEffect, the state changed on
 * the way and the status text. Tests of apply_command build a Harness, whose context points at the
 * harness's own fields, run the command through it and then read those fields. State carries over
 * between calls on one harness, so the order of steps matters there, and a case that must start
 * from the defaults builds a new harness. Menu entries, labels, tooltips and message routes are
 * checked by passing in plain values, with no harness and no window.
 */
#include "desktop/command_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "desktop/commands.h"
#include "desktop/layout.h"

namespace cad::desktop {
namespace {

// The context keeps pointers to these fields and its save callback captures this, so a copied
// harness would still write to the one it was copied from. Build it in place and don't copy it.
struct Harness {
    Camera camera;
    CommandModes modes;
    bool light = false;
    bool line_weights = false;
    bool snaps = true;
    std::wstring status;
    // What the save callback answers; false plays a save that failed. It is read when a command
    // runs, so a test may set it after construction.
    bool save_result = true;
    // Counts save calls for all three display settings together, since they share one callback.
    int saves = 0;
    CommandContext context;

    explicit Harness(bool drawing) {
        camera.width = 1200;
        camera.height = 800;
        // Tests compare against this 3.0: a refused command must leave it exactly as it is, and
        // one zoom in must give 3.0 * 1.35.
        camera.scale = 3.0;
        context.drawing_shown = drawing;
        context.camera = &camera;
        context.modes = &modes;
        context.light_canvas = &light;
        context.status_text = &status;
        // The value handed over is ignored, so a test sees how often a save was asked for but not
        // what was to be saved.
        context.save_light_canvas = [this](bool) {
            ++saves;
            return save_result;
        };
        context.line_weights = &line_weights;
        // A copy of the same callback, counting into the same saves. Clearing one of the three
        // later leaves the other two working.
        context.save_line_weights = context.save_light_canvas;
        context.snaps = &snaps;
        context.save_snaps = context.save_light_canvas;
    }
};

// The two modes exclude each other: turning one on turns the other off, and pressing the active
// one again turns it off.
TEST(CommandState, ModeCommandsAndTheirTexts) {
    // The flags and text are what must hold after the command has run, not what is set before it.
    struct Step {
        std::uint32_t id;
        bool pan;
        bool zoom_box;
        const wchar_t* text;
    };
    // Rows build on the row before. Box zoom in row 2 finds pan on and clears it, row 3 turns box
    // zoom off again, and pan in row 5 clears the box zoom of row 4. Reordering rows changes what
    // they should expect.
    const std::vector<Step> steps = {
        {COMMAND_PAN_MODE, true, false, L"平移模式 · 左键拖动平移 · 中键始终支持平移"},
        {COMMAND_ZOOM_BOX, false, true, L"框选缩放 · 左键拖出要放大的区域"},
        {COMMAND_ZOOM_BOX, false, false, L"框选缩放已关闭"},
        {COMMAND_ZOOM_BOX, false, true, L"框选缩放 · 左键拖出要放大的区域"},
        {COMMAND_PAN_MODE, true, false, L"平移模式 · 左键拖动平移 · 中键始终支持平移"},
        {COMMAND_PAN_MODE, false, false, L"平移模式已关闭"},
    };
    // The mode commands must act the same with and without a drawing.
    for (const bool drawing : {false, true}) {
        Harness h(drawing);
        for (const auto& s : steps) {
            EXPECT_EQ(apply_command(s.id, h.context), CommandEffect::Redraw);
            EXPECT_EQ(h.modes.pan_mode, s.pan);
            EXPECT_EQ(h.modes.zoom_box_mode, s.zoom_box);
            EXPECT_EQ(h.status, s.text);
        }
    }
}

// Each setting flips its flag, asks for a save and builds its text from the new flag and the
// save's result.
TEST(CommandState, RememberedDisplayChoicesAndTheirTexts) {
    struct Case {
        std::uint32_t id;
        bool saved;
        const wchar_t* on;
        const wchar_t* off;
    };
    // Snaps start on: their first press turns them off, then on.
    {
        // A failed save changes only the text: the flag stays flipped for this session and is not
        // rolled back.
        for (const bool saved : {true, false}) {
            Harness h(false);
            h.save_result = saved;
            EXPECT_EQ(apply_command(COMMAND_SNAPS, h.context), CommandEffect::Redraw);
            EXPECT_FALSE(h.snaps);
            EXPECT_EQ(h.status,
                      saved ? L"对象捕捉已关闭 · 显示偏好已保存" : L"对象捕捉已关闭 · 无法保存到本机");
            apply_command(COMMAND_SNAPS, h.context);
            EXPECT_TRUE(h.snaps);
            EXPECT_EQ(h.status,
                      saved ? L"对象捕捉已打开 · 显示偏好已保存" : L"对象捕捉已打开 · 无法保存到本机");
            EXPECT_FALSE(h.light);
            EXPECT_FALSE(h.line_weights);
            // Two presses ask for two saves, also when the first one failed.
            EXPECT_EQ(h.saves, 2);
        }
    }
    const Case cases[] = {
        {COMMAND_LIGHT_CANVAS, true, L"浅色画布 · 显示偏好已保存", L"深色画布 · 显示偏好已保存"},
        {COMMAND_LIGHT_CANVAS, false, L"浅色画布 · 无法保存到本机", L"深色画布 · 无法保存到本机"},
        {COMMAND_LINE_WEIGHTS, true, L"显示线宽 · 显示偏好已保存", L"线宽按图纸设置显示 · 显示偏好已保存"},
        {COMMAND_LINE_WEIGHTS, false, L"显示线宽 · 无法保存到本机", L"线宽按图纸设置显示 · 无法保存到本机"},
    };
    for (const auto& c : cases) {
        Harness h(false);
        h.save_result = c.saved;
        // References into the harness, so they show the flip without being read again. The other
        // flag must stay false, which catches a command wired to the wrong setting.
        bool& flag = c.id == COMMAND_LIGHT_CANVAS ? h.light : h.line_weights;
        const bool& other = c.id == COMMAND_LIGHT_CANVAS ? h.line_weights : h.light;
        EXPECT_EQ(apply_command(c.id, h.context), CommandEffect::Redraw);
        EXPECT_TRUE(flag);
        EXPECT_FALSE(other);
        EXPECT_EQ(h.status, c.on);
        apply_command(c.id, h.context);
        EXPECT_FALSE(flag);
        EXPECT_EQ(h.status, c.off);
        EXPECT_EQ(h.saves, 2);
    }
    // Without a place to save, the flag still flips and the text says so.
    Harness h(true);
    h.context.save_light_canvas = nullptr;
    h.context.save_line_weights = nullptr;
    apply_command(COMMAND_LIGHT_CANVAS, h.context);
    EXPECT_TRUE(h.light);
    EXPECT_EQ(h.status, L"浅色画布 · 无法保存到本机");
    apply_command(COMMAND_LINE_WEIGHTS, h.context);
    EXPECT_TRUE(h.line_weights);
    EXPECT_EQ(h.status, L"显示线宽 · 无法保存到本机");
    // Without the flag the command does nothing.
    h.context.line_weights = nullptr;
    EXPECT_EQ(apply_command(COMMAND_LINE_WEIGHTS, h.context), CommandEffect::None);
}

TEST(CommandState, DrawingCommandsNeedADrawing) {
    // Measure modes take a run of ids, of which the first and the last, FIRST + 6, are tried here.
    const std::uint32_t drawing_commands[] = {COMMAND_FIT,
                                              COMMAND_ZOOM_IN,
                                              COMMAND_ZOOM_OUT,
                                              COMMAND_HIGHLIGHT_ALL,
                                              COMMAND_CLEAR_MARKERS,
                                              COMMAND_SHOW_SEARCH,
                                              COMMAND_SCREENSHOT,
                                              COMMAND_FUZZY,
                                              COMMAND_SETTINGS,
                                              COMMAND_PREVIOUS_LAYOUT,
                                              COMMAND_NEXT_LAYOUT,
                                              COMMAND_EXPORT_PDF,
                                              COMMAND_PRINT,
                                              COMMAND_PRINT_PREVIEW,
                                              COMMAND_MEASURE,
                                              COMMAND_MEASURE_TOGGLE,
                                              COMMAND_CLEAR_MEASURES,
                                              COMMAND_MEASURE_MODE_FIRST,
                                              COMMAND_MEASURE_MODE_FIRST + 6};
    // The same id runs on two harnesses. The first must refuse and leave zoom and text alone; the
    // second must act, which shows that the missing drawing was the reason for the refusal.
    for (const std::uint32_t id : drawing_commands) {
        Harness without(false);
        EXPECT_EQ(apply_command(id, without.context), CommandEffect::None) << id;
        EXPECT_EQ(without.camera.scale, 3.0);
        EXPECT_TRUE(without.status.empty());
        Harness with(true);
        EXPECT_NE(apply_command(id, with.context), CommandEffect::None) << id;
    }
    // Commands that work without a drawing, mixed with ids that must give None.
    const struct {
        std::uint32_t id;
        CommandEffect effect;
    } others[] = {
        {COMMAND_OPEN, CommandEffect::ShowOpenDialog},
        {COMMAND_EMPTY_STATE_OPEN, CommandEffect::ShowOpenDialog},
        {COMMAND_CLOSE, CommandEffect::AskAndClose},
        {COMMAND_CLOSE_NOW, CommandEffect::CloseNow},
        {COMMAND_FULL_SCREEN, CommandEffect::ToggleFullScreen},
        {COMMAND_MINIMISE, CommandEffect::Minimise},
        {COMMAND_MAXIMISE, CommandEffect::Maximise},
        {COMMAND_ABOUT, CommandEffect::About},
        {COMMAND_LAYERS, CommandEffect::ShowLayers},
        // The references window lists nothing without a drawing, but opens.
        {COMMAND_REFERENCES, CommandEffect::ShowReferences},
        {COMMAND_HIDE_PANELS, CommandEffect::HidePanels},
        // The project search can take another folder, so it opens without a drawing too.
        {COMMAND_PROJECT_SEARCH, CommandEffect::ShowProjectSearch},
        {111, CommandEffect::None},
        {0, CommandEffect::None},
        // Past the last measure mode.
        {COMMAND_MEASURE_MODE_FIRST + 7, CommandEffect::None},
    };
    for (const auto& o : others) {
        Harness h(false);
        EXPECT_EQ(apply_command(o.id, h.context), o.effect) << o.id;
    }
    // Exact effects with a drawing open. FIRST + 7 gives None here too, so it is refused for its
    // range and not for lack of a drawing.
    const struct {
        std::uint32_t id;
        CommandEffect effect;
    } measures[] = {
        {COMMAND_MEASURE, CommandEffect::MeasureMenu},
        {COMMAND_MEASURE_TOGGLE, CommandEffect::ToggleMeasure},
        {COMMAND_CLEAR_MEASURES, CommandEffect::ClearMeasures},
        {COMMAND_MEASURE_MODE_FIRST, CommandEffect::ChooseMeasureMode},
        {COMMAND_MEASURE_MODE_FIRST + 6, CommandEffect::ChooseMeasureMode},
        {COMMAND_MEASURE_MODE_FIRST + 7, CommandEffect::None},
    };
    for (const auto& m : measures) {
        Harness h(true);
        EXPECT_EQ(apply_command(m.id, h.context), m.effect) << m.id;
    }
}

TEST(CommandState, KeypadZoomAboutTheCentre) {
    Harness h(true);
    // The centre lies off the origin, so a zoom about any other point would move it and show up
    // below.
    h.camera.centre_x = 12.5;
    h.camera.centre_y = -4;
    EXPECT_EQ(apply_command(COMMAND_ZOOM_IN, h.context), CommandEffect::Redraw);
    EXPECT_DOUBLE_EQ(h.camera.scale, 3.0 * 1.35);
    EXPECT_DOUBLE_EQ(h.camera.centre_x, 12.5);
    EXPECT_EQ(apply_command(COMMAND_ZOOM_OUT, h.context), CommandEffect::Redraw);
    // Zooming out undoes zooming in: 3.0 goes to 4.05 and back to 3.0. The tolerance leaves room
    // for a few rounding steps.
    EXPECT_NEAR(h.camera.scale / 3.0 - 1.0, 0.0, 1e-15);
    EXPECT_NEAR(h.camera.centre_y, -4, 1e-12);
}

// The callback gives the state of a command's control, and the entry follows it. When the control
// doesn't exist, as in none_exist, the entry stays enabled: 100 is true there but false under
// all_disabled. Entry 218 stays enabled and entry 0 disabled whatever the callback says.
TEST(CommandState, ContextMenuEntries) {
    const auto all_enabled = [](std::uint16_t) { return ControlState{true, true}; };
    const auto all_disabled = [](std::uint16_t) { return ControlState{true, false}; };
    const auto none_exist = [](std::uint16_t) { return ControlState{false, false}; };
    // Turns off a single control, so just entry 105 may differ from the full menu.
    const auto zoom_box_disabled = [](std::uint16_t id) {
        return ControlState{true, id != COMMAND_ZOOM_BOX};
    };
    struct Case {
        const char* name;
        bool drawing;
        // std::function lets one array hold lambdas of different types.
        std::function<ControlState(std::uint16_t)> state;
        std::vector<MenuEntry> expected;
    };
    const Case cases[] = {
        {"no drawing", false, all_enabled, {{100, true}, {0, false}, {218, true}}},
        {"no drawing, disabled", false, all_disabled, {{100, false}, {0, false}, {218, true}}},
        {"no controls", false, none_exist, {{100, true}, {0, false}, {218, true}}},
        {"drawing", true, all_enabled, {{100, true}, {209, true}, {242, true}, {210, true}, {246, true},
                                        {247, true}, {243, true}, {244, true}, {245, true}, {105, true},
                                        {263, true}, {262, true}, {213, true}, {106, true}, {240, true},
                                        {109, true}, {0, false},  {216, true}, {217, true}, {218, true}}},
        {"drawing, box zoom disabled",
         true,
         zoom_box_disabled,
         {{100, true}, {209, true}, {242, true},  {210, true}, {246, true}, {247, true}, {243, true},
          {244, true}, {245, true}, {105, false}, {263, true}, {262, true}, {213, true}, {106, true},
          {240, true}, {109, true}, {0, false},   {216, true}, {217, true}, {218, true}}},
    };
    // Whole lists are compared, so the order of the entries counts as well as their presence.
    for (const auto& c : cases)
        EXPECT_EQ(context_menu_entries(c.drawing, c.state), c.expected) << c.name;
}

// Labels keep name and shortcut apart, while a tooltip holds both in one string and spaces the
// keys out, as in Ctrl + O.
TEST(CommandState, LabelsAndTooltips) {
    for (const std::uint16_t id :
         {100, 209, 242, 210, 243, 244, 245, 105, 213, 106, 240, 109, 216, 217, 218}) {
        EXPECT_NE(command_label(id), nullptr) << id;
        EXPECT_NE(toolbar_tooltip(id), nullptr) << id;
    }
    // Every toolbar button has its tooltip; the menu's measure entries have their labels.
    for (const std::uint16_t id : TOOLBAR_BUTTON_IDS)
        EXPECT_NE(toolbar_tooltip(id), nullptr) << id;
    // Wrapping in std::wstring compares the characters; comparing the bare pointers would compare
    // addresses.
    EXPECT_EQ(std::wstring(command_label(263)->label), L"测量");
    EXPECT_EQ(std::wstring(command_label(263)->shortcut), L"M");
    EXPECT_EQ(std::wstring(command_label(262)->label), L"清除测量");
    EXPECT_EQ(std::wstring(toolbar_tooltip(261)), L"对象捕捉  F9");
    // An id without a label or tooltip gives a null pointer, not an empty text, so callers must
    // check before use.
    EXPECT_EQ(command_label(102), nullptr);
    EXPECT_EQ(toolbar_tooltip(230), nullptr);
    EXPECT_EQ(std::wstring(command_label(240)->shortcut), L"Ctrl+,");
    // A command can have a label but no shortcut, and then the shortcut itself is null.
    EXPECT_EQ(command_label(213)->shortcut, nullptr);
    EXPECT_EQ(std::wstring(toolbar_tooltip(100)), L"打开图纸  Ctrl + O");
    EXPECT_EQ(std::wstring(toolbar_tooltip(241)), L"线宽显示  Ctrl + W");
    EXPECT_EQ(std::wstring(command_label(218)->label), L"关闭软件");
}

// The three flags say whether the message is for the query edit, the layers window or the settings
// window. The layers window gets its keys directly, even Esc. The settings window does too, except
// that Esc hides it and Tab moves to the next stop. So typing O in either one isn't taken as a
// shortcut.
TEST(CommandState, MessageRouting) {
    // The character message that Windows sends after a key press. It carries the same value for
    // Enter but must not run the search, or one press would search twice.
    constexpr std::uint32_t CHAR = 0x0102;
    const struct {
        const char* name;
        MessageFacts facts;
        MessageRoute route;
    } cases[] = {
        {"Enter in the query edit",
         {MESSAGE_KEYDOWN, KEY_RETURN, true, false, false},
         MessageRoute::RunSearch},
        {"Enter elsewhere",
         {MESSAGE_KEYDOWN, KEY_RETURN, false, false, false},
         MessageRoute::AcceleratorFirst},
        {"Enter character in the query edit",
         {CHAR, KEY_RETURN, true, false, false},
         MessageRoute::AcceleratorFirst},
        {"key in the layers window", {MESSAGE_KEYDOWN, 'O', false, true, false}, MessageRoute::Dispatch},
        {"Esc in the layers window",
         {MESSAGE_KEYDOWN, KEY_ESCAPE, false, true, false},
         MessageRoute::Dispatch},
        {"key in the settings window", {MESSAGE_KEYDOWN, 'O', false, false, true}, MessageRoute::Dispatch},
        {"Esc in the settings window",
         {MESSAGE_KEYDOWN, KEY_ESCAPE, false, false, true},
         MessageRoute::HideSettings},
        {"Tab in the settings window",
         {MESSAGE_KEYDOWN, KEY_TAB, false, false, true},
         MessageRoute::NextTabStop},
        {"Tab elsewhere", {MESSAGE_KEYDOWN, KEY_TAB, false, false, false}, MessageRoute::AcceleratorFirst},
        {"Esc elsewhere", {MESSAGE_KEYDOWN, KEY_ESCAPE, false, false, false}, MessageRoute::AcceleratorFirst},
    };
    for (const auto& c : cases)
        EXPECT_EQ(route_message(c.facts), c.route) << c.name;
}

}  // namespace
}  // namespace cad::desktop
