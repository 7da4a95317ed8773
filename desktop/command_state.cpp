/*
 * Decides what a command id means for the main window without touching the window. apply_command
 * changes modes, camera, display flags and status text through the pointers in CommandContext,
 * then returns a CommandEffect for the caller to carry out. The menu and tooltip lookups read
 * constant tables, context_menu_entries combines a fixed order with control states that the caller
 * supplies, and route_message picks the path of a message from facts gathered beforehand.
 */
#include "desktop/command_state.h"

#include "desktop/commands.h"
#include "desktop/measure_tool.h"

namespace cad::desktop {

namespace {

// The two factors are reciprocals (1.35 x 0.7407... = 1), so a zoom in followed by a zoom out
// cancels, apart from rounding.
constexpr double KEYPAD_ZOOM_IN = 1.35;
constexpr double KEYPAD_ZOOM_OUT = 0.7407407407407407;

// Holds a row for every command that context_menu_entries lists. A command added there needs a row
// here too, or command_label returns null for it.
constexpr CommandLabel COMMAND_LABELS[] = {
    {COMMAND_OPEN, L"打开图纸", L"Ctrl+O"},
    {COMMAND_SHOW_SEARCH, L"查找", L"Ctrl+F"},
    {COMMAND_PROJECT_SEARCH, L"在文件夹中查找", L"Ctrl+Shift+A"},
    {COMMAND_LAYERS, L"图层管理", L"Ctrl+L"},
    {COMMAND_REFERENCES, L"外部参照", L"Ctrl+Shift+X"},
    {COMMAND_PROPERTIES, L"特性", L"Ctrl+1"},
    {COMMAND_EXPORT_PDF, L"导出PDF", L"Ctrl+Shift+E"},
    {COMMAND_PRINT, L"打印", L"Ctrl+P"},
    {COMMAND_PRINT_PREVIEW, L"打印预览", nullptr},
    {COMMAND_ZOOM_BOX, L"框选缩放", L"Z"},
    {COMMAND_MEASURE_TOGGLE, L"测量", L"M"},
    {COMMAND_CLEAR_MEASURES, L"清除测量", nullptr},
    {COMMAND_LIGHT_CANVAS, L"切换画布背景", nullptr},
    {COMMAND_FULL_SCREEN, L"全屏", L"F11"},
    {COMMAND_SETTINGS, L"显示设置", L"Ctrl+,"},
    {COMMAND_ABOUT, L"操作帮助", nullptr},
    {COMMAND_MINIMISE, L"最小化", nullptr},
    {COMMAND_MAXIMISE, L"最大化 / 还原", nullptr},
    {COMMAND_CLOSE, L"关闭软件", nullptr},
};

// The shortcut is part of the text here, whereas CommandLabel keeps it in a field of its own.
struct Tooltip {
    std::uint16_t id;
    const wchar_t* text;
};

// The ids differ in places from those of COMMAND_LABELS: measuring appears here as
// COMMAND_MEASURE, there as COMMAND_MEASURE_TOGGLE.
constexpr Tooltip TOOLTIPS[] = {
    {COMMAND_OPEN, L"打开图纸  Ctrl + O"},
    {COMMAND_SHOW_SEARCH, L"查找浮窗  Ctrl + F"},
    {COMMAND_PROJECT_SEARCH, L"在文件夹中查找  Ctrl + Shift + A"},
    {COMMAND_ZOOM_BOX, L"框选缩放  Z"},
    {COMMAND_LAYERS, L"图层管理  Ctrl + L"},
    {COMMAND_MEASURE, L"测量  M"},
    {COMMAND_SNAPS, L"对象捕捉  F9"},
    {COMMAND_REFERENCES, L"外部参照  Ctrl + Shift + X"},
    {COMMAND_EXPORT_PDF, L"导出PDF  Ctrl + Shift + E"},
    {COMMAND_PRINT, L"打印  Ctrl + P"},
    {COMMAND_PRINT_PREVIEW, L"打印预览"},
    {COMMAND_LIGHT_CANVAS, L"切换深色 / 浅色画布"},
    {COMMAND_FULL_SCREEN, L"全屏  F11"},
    {COMMAND_SETTINGS, L"显示设置  Ctrl + ,"},
    {COMMAND_LINE_WEIGHTS, L"线宽显示  Ctrl + W"},
    {COMMAND_ABOUT, L"操作帮助与版本"},
    {COMMAND_MINIMISE, L"最小化"},
    {COMMAND_MAXIMISE, L"最大化 / 还原"},
    {COMMAND_CLOSE, L"关闭"},
};

// The text is copied into the caller's string; a context without one simply gets no status.
void set_status(CommandContext& context, const wchar_t* text) {
    if (context.status_text != nullptr) *context.status_text = text;
}

// Flips a remembered display choice, writes it and says which way it went and whether it was kept.
// The texts are those of on and saved, off and saved, on and not saved, off and not saved.
CommandEffect toggle_display_choice(CommandContext& context, bool* flag,
                                    const std::function<bool(bool)>& save, const wchar_t* const (&texts)[4]) {
    // Without a flag there is nothing to flip, so neither the writer nor the status text is
    // touched.
    if (flag == nullptr) return CommandEffect::None;
    *flag = !*flag;
    // An empty writer counts as not saved. The flipped flag stays in force even when saving fails,
    // so the choice still applies to the running program.
    const bool saved = save && save(*flag);
    // Saving picks the pair and the new state the text within it: on and saved gives 0, off and
    // not saved gives 2 + 1 = 3.
    set_status(context, texts[(saved ? 0 : 2) + (*flag ? 0 : 1)]);
    return CommandEffect::Redraw;
}

// Zooms about the middle of the view, as there is no pointer position to use: a view of 800 x 600
// passes 400, 300.
CommandEffect keypad_zoom(CommandContext& context, double factor) {
    if (!context.drawing_shown || context.camera == nullptr) return CommandEffect::None;
    Camera& c = *context.camera;
    camera_zoom_at(c, factor, c.width * 0.5, c.height * 0.5);
    return CommandEffect::Redraw;
}

}  // namespace

// Missing pointers in the context make the command that needs them return None instead of failing.
// Commands tied to a drawing also return None when none is shown, so the caller need not test for
// that again.
CommandEffect apply_command(std::uint32_t id, CommandContext& context) {
    const bool drawing = context.drawing_shown;
    CommandModes* modes = context.modes;
    switch (id) {
        case COMMAND_OPEN:
        case COMMAND_EMPTY_STATE_OPEN:
            return CommandEffect::ShowOpenDialog;
        case COMMAND_FIT:
            return drawing ? CommandEffect::FitWholeDrawing : CommandEffect::None;
        case COMMAND_ZOOM_IN:
            return keypad_zoom(context, KEYPAD_ZOOM_IN);
        case COMMAND_ZOOM_OUT:
            return keypad_zoom(context, KEYPAD_ZOOM_OUT);
        case COMMAND_PAN_MODE:
            if (modes == nullptr) return CommandEffect::None;
            modes->pan_mode = !modes->pan_mode;
            // Switching one tool on switches the other off, which keeps the two modes exclusive.
            // Switching it off needs no such step, since the other is already off.
            if (modes->pan_mode) modes->zoom_box_mode = false;
            set_status(context, modes->pan_mode ? TEXT_PAN_ON : TEXT_PAN_OFF);
            return CommandEffect::Redraw;
        case COMMAND_ZOOM_BOX:
            if (modes == nullptr) return CommandEffect::None;
            modes->zoom_box_mode = !modes->zoom_box_mode;
            // The mirror of the pan case; both are needed, because either tool may be active when
            // the other is chosen.
            if (modes->zoom_box_mode) modes->pan_mode = false;
            set_status(context, modes->zoom_box_mode ? TEXT_ZOOM_BOX_ON : TEXT_ZOOM_BOX_OFF);
            return CommandEffect::Redraw;
        case COMMAND_FULL_SCREEN:
            return CommandEffect::ToggleFullScreen;
        case COMMAND_CLOSE_NOW:
            return CommandEffect::CloseNow;
        case COMMAND_ABOUT:
            return CommandEffect::About;
        case COMMAND_WEB_PAGE:
            return CommandEffect::WebPage;
        case COMMAND_RUN_SEARCH:
            // Passed on even without a drawing, as is stepping through results, so the receiver
            // has to cope with that state.
            return CommandEffect::RunSearch;
        case COMMAND_HIGHLIGHT_ALL:
            return drawing ? CommandEffect::HighlightAll : CommandEffect::None;
        case COMMAND_PREVIOUS_RESULT:
        case COMMAND_NEXT_RESULT:
            // The effect carries no direction; the caller has to tell previous from next by the
            // command id.
            return CommandEffect::StepResult;
        case COMMAND_CLEAR_MARKERS:
            return drawing ? CommandEffect::ClearMarkers : CommandEffect::None;
        case COMMAND_SHOW_SEARCH:
            return drawing ? CommandEffect::ShowSearch : CommandEffect::None;
        case COMMAND_PROJECT_SEARCH:
            return CommandEffect::ShowProjectSearch;
        case COMMAND_LAYERS:
            return CommandEffect::ShowLayers;
        case COMMAND_REFERENCES:
            return CommandEffect::ShowReferences;
        case COMMAND_PROPERTIES:
            return CommandEffect::ToggleProperties;
        case COMMAND_LIGHT_CANVAS: {
            // The order must be on and saved, off and saved, on and not saved, off and not saved,
            // as toggle_display_choice indexes it. Light is the "on" state.
            static constexpr const wchar_t* TEXTS[4] = {TEXT_LIGHT_SAVED, TEXT_DARK_SAVED,
                                                        TEXT_LIGHT_NOT_SAVED, TEXT_DARK_NOT_SAVED};
            return toggle_display_choice(context, context.light_canvas, context.save_light_canvas, TEXTS);
        }
        case COMMAND_LINE_WEIGHTS: {
            static constexpr const wchar_t* TEXTS[4] = {TEXT_LINE_WEIGHTS_SAVED, TEXT_DRAWING_WEIGHTS_SAVED,
                                                        TEXT_LINE_WEIGHTS_NOT_SAVED,
                                                        TEXT_DRAWING_WEIGHTS_NOT_SAVED};
            return toggle_display_choice(context, context.line_weights, context.save_line_weights, TEXTS);
        }
        case COMMAND_SNAPS: {
            static constexpr const wchar_t* TEXTS[4] = {TEXT_SNAPS_ON_SAVED, TEXT_SNAPS_OFF_SAVED,
                                                        TEXT_SNAPS_ON_NOT_SAVED, TEXT_SNAPS_OFF_NOT_SAVED};
            return toggle_display_choice(context, context.snaps, context.save_snaps, TEXTS);
        }
        case COMMAND_MEASURE:
            return drawing ? CommandEffect::MeasureMenu : CommandEffect::None;
        case COMMAND_MEASURE_TOGGLE:
            return drawing ? CommandEffect::ToggleMeasure : CommandEffect::None;
        case COMMAND_CLEAR_MEASURES:
            return drawing ? CommandEffect::ClearMeasures : CommandEffect::None;
        case COMMAND_SCREENSHOT:
            return drawing ? CommandEffect::Screenshot : CommandEffect::None;
        case COMMAND_HIDE_PANELS:
            return CommandEffect::HidePanels;
        case COMMAND_MINIMISE:
            return CommandEffect::Minimise;
        case COMMAND_MAXIMISE:
            return CommandEffect::Maximise;
        case COMMAND_CLOSE:
            return CommandEffect::AskAndClose;
        case COMMAND_DEFAULT_APPS:
            return CommandEffect::DefaultApps;
        case COMMAND_FUZZY:
            return drawing ? CommandEffect::ToggleFuzzy : CommandEffect::None;
        case COMMAND_SETTINGS:
            return drawing ? CommandEffect::ShowSettings : CommandEffect::None;
        case COMMAND_PREVIOUS_LAYOUT:
        case COMMAND_NEXT_LAYOUT:
            // As with StepResult, both directions share one effect and the id tells them apart.
            return drawing ? CommandEffect::StepLayout : CommandEffect::None;
        case COMMAND_EXPORT_PDF:
            return drawing ? CommandEffect::ExportPdf : CommandEffect::None;
        case COMMAND_PRINT:
            return drawing ? CommandEffect::Print : CommandEffect::None;
        case COMMAND_PRINT_PREVIEW:
            return drawing ? CommandEffect::PrintPreview : CommandEffect::None;
        default:
            // The measure modes take a run of consecutive ids, tested as a half-open range: the
            // first id is mode 0, and the id at first + MEASURE_MODE_COUNT is already unknown. The
            // caller derives the mode from the id.
            if (id >= COMMAND_MEASURE_MODE_FIRST && id < COMMAND_MEASURE_MODE_FIRST + MEASURE_MODE_COUNT)
                return drawing ? CommandEffect::ChooseMeasureMode : CommandEffect::None;
            return CommandEffect::None;
    }
}

// Returns a pointer into the constant table, so it stays valid for the whole run and must not be
// freed.
const CommandLabel* command_label(std::uint32_t id) {
    for (const auto& entry : COMMAND_LABELS) {
        if (entry.id == id) return &entry;
    }
    return nullptr;
}

// An id without a row gives null rather than an empty text, so callers must test before using it.
const wchar_t* toolbar_tooltip(std::uint32_t id) {
    for (const auto& entry : TOOLTIPS) {
        if (entry.id == id) return entry.text;
    }
    return nullptr;
}

std::vector<MenuEntry> context_menu_entries(bool drawing_shown,
                                            const std::function<ControlState(std::uint16_t)>& control_state) {
    // Captures control_state by reference, which is enough because the lambda is used only inside
    // this call.
    auto entry = [&control_state](std::uint16_t id) {
        // Close stays enabled whatever its control reports, so the menu always offers a way out.
        bool enabled = id == COMMAND_CLOSE;
        if (!enabled) {
            const ControlState state = control_state ? control_state(id) : ControlState{};
            // Only a control that exists and is disabled greys out its entry. A command with no
            // control, or an empty control_state function, leaves the entry enabled.
            enabled = !state.exists || state.enabled;
        }
        return MenuEntry{id, enabled};
    };
    std::vector<MenuEntry> entries;
    // With a drawing the menu has 16 commands, a separator and 3 window commands, 20 entries in
    // all; without one it has Open, a separator and Close.
    if (drawing_shown) {
        for (const std::uint16_t id :
             {COMMAND_OPEN, COMMAND_SHOW_SEARCH, COMMAND_PROJECT_SEARCH, COMMAND_LAYERS, COMMAND_REFERENCES,
              COMMAND_PROPERTIES, COMMAND_EXPORT_PDF, COMMAND_PRINT, COMMAND_PRINT_PREVIEW, COMMAND_ZOOM_BOX,
              COMMAND_MEASURE_TOGGLE, COMMAND_CLEAR_MEASURES, COMMAND_LIGHT_CANVAS, COMMAND_FULL_SCREEN,
              COMMAND_SETTINGS, COMMAND_ABOUT}) {
            entries.push_back(entry(id));
        }
        // A default MenuEntry has id 0, which marks a separator.
        entries.push_back({});
        for (const std::uint16_t id : {COMMAND_MINIMISE, COMMAND_MAXIMISE, COMMAND_CLOSE})
            entries.push_back(entry(id));
    } else {
        entries.push_back(entry(COMMAND_OPEN));
        entries.push_back({});
        entries.push_back(entry(COMMAND_CLOSE));
    }
    return entries;
}

// The order of the tests matters, as the first match wins. The key is looked at only for key-down
// messages, because wParam means something else in others.
MessageRoute route_message(const MessageFacts& facts) {
    const bool keydown = facts.message == MESSAGE_KEYDOWN;
    // Tested before the window checks, so Enter in the query edit runs the search whatever the
    // other flags say.
    if (keydown && facts.key == KEY_RETURN && facts.to_query_edit) return MessageRoute::RunSearch;
    // Everything for the layers window skips the accelerators, so its keys do not set off
    // main-window commands.
    if (facts.in_layers_window) return MessageRoute::Dispatch;
    if (facts.in_settings_window) {
        if (keydown && facts.key == KEY_ESCAPE) return MessageRoute::HideSettings;
        if (keydown && facts.key == KEY_TAB) return MessageRoute::NextTabStop;
        // Other keys and messages of the settings window bypass the accelerators too; only Esc and
        // Tab are handled specially.
        return MessageRoute::Dispatch;
    }
    return MessageRoute::AcceleratorFirst;
}

}  // namespace cad::desktop
