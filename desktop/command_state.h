// Command state of the main window that needs no window: modes, status texts, the context menu's
// entries, the labels and tooltips, and the routing of messages in the message loop.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "desktop/canvas/camera.h"

namespace cad::desktop {

inline constexpr const wchar_t* TEXT_PAN_ON = L"平移模式 · 左键拖动平移 · 中键始终支持平移";
inline constexpr const wchar_t* TEXT_PAN_OFF = L"平移模式已关闭";
inline constexpr const wchar_t* TEXT_ZOOM_BOX_ON = L"框选缩放 · 左键拖出要放大的区域";
inline constexpr const wchar_t* TEXT_ZOOM_BOX_OFF = L"框选缩放已关闭";
inline constexpr const wchar_t* TEXT_LIGHT_SAVED = L"浅色画布 · 显示偏好已保存";
inline constexpr const wchar_t* TEXT_DARK_SAVED = L"深色画布 · 显示偏好已保存";
inline constexpr const wchar_t* TEXT_LIGHT_NOT_SAVED = L"浅色画布 · 无法保存到本机";
inline constexpr const wchar_t* TEXT_DARK_NOT_SAVED = L"深色画布 · 无法保存到本机";
inline constexpr const wchar_t* TEXT_LINE_WEIGHTS_SAVED = L"显示线宽 · 显示偏好已保存";
inline constexpr const wchar_t* TEXT_DRAWING_WEIGHTS_SAVED = L"线宽按图纸设置显示 · 显示偏好已保存";
inline constexpr const wchar_t* TEXT_LINE_WEIGHTS_NOT_SAVED = L"显示线宽 · 无法保存到本机";
inline constexpr const wchar_t* TEXT_DRAWING_WEIGHTS_NOT_SAVED = L"线宽按图纸设置显示 · 无法保存到本机";
inline constexpr const wchar_t* TEXT_SNAPS_ON_SAVED = L"对象捕捉已打开 · 显示偏好已保存";
inline constexpr const wchar_t* TEXT_SNAPS_OFF_SAVED = L"对象捕捉已关闭 · 显示偏好已保存";
inline constexpr const wchar_t* TEXT_SNAPS_ON_NOT_SAVED = L"对象捕捉已打开 · 无法保存到本机";
inline constexpr const wchar_t* TEXT_SNAPS_OFF_NOT_SAVED = L"对象捕捉已关闭 · 无法保存到本机";

// The canvas tools; never both on.
struct CommandModes {
    bool pan_mode = false;
    bool zoom_box_mode = false;
};

// What the window has to do after apply_command has updated the state.
enum class CommandEffect {
    None,            // nothing (unknown id, or a drawing command without a drawing)
    Redraw,          // state or camera changed: request_redraw
    ShowOpenDialog,  // 100, 230
    FitWholeDrawing,
    ToggleFullScreen,
    CloseNow,  // 108: WM_CLOSE without asking
    About,
    WebPage,
    RunSearch,
    HighlightAll,
    StepResult,  // 206 (−1) and 207 (+1)
    ClearMarkers,
    ShowSearch,
    ShowLayers,
    ShowReferences,
    Screenshot,
    HidePanels,
    Minimise,
    Maximise,
    AskAndClose,
    DefaultApps,
    ToggleFuzzy,
    ShowSettings,
    StepLayout,  // 250 (−1) and 251 (+1)
    ShowProjectSearch,
    ExportPdf,          // 243
    Print,              // 244
    PrintPreview,       // 245
    MeasureMenu,        // 260: the menu of measure modes under the button
    ToggleMeasure,      // 263 (M): the tool on in its last mode, or off
    ChooseMeasureMode,  // 270 + mode: the tool on in that mode
    ClearMeasures,      // 262
    ToggleProperties,   // 247: shows or hides the properties panel
};

struct CommandContext {
    bool drawing_shown = false;
    Camera* camera = nullptr;
    CommandModes* modes = nullptr;
    bool* light_canvas = nullptr;  // the flag of the display settings
    std::wstring* status_text = nullptr;
    // Writes the light-canvas preference; true when it was written.
    std::function<bool(bool light)> save_light_canvas;
    // The user's line-weight choice (on: every drawing shows its line weights; off: as the drawing
    // says) and its writer.
    bool* line_weights = nullptr;
    std::function<bool(bool on)> save_line_weights;
    // Object snaps while measuring (F9) and their writer.
    bool* snaps = nullptr;
    std::function<bool(bool on)> save_snaps;
};

// Carries out the state part of a command; the returned effect is the window part.
CommandEffect apply_command(std::uint32_t id, CommandContext& context);

struct CommandLabel {
    std::uint16_t id;
    const wchar_t* label;
    const wchar_t* shortcut;  // null when none
};

// The label of a context-menu command, null when the id has none.
const CommandLabel* command_label(std::uint32_t id);
// The tooltip of a toolbar button, null when the id has none.
const wchar_t* toolbar_tooltip(std::uint32_t id);

struct MenuEntry {
    std::uint16_t id = 0;  // 0 for a separator
    bool enabled = false;
    bool operator==(const MenuEntry&) const = default;
};

struct ControlState {
    bool exists = false;
    bool enabled = false;
};

// The items of the context menu in order, with their enabled states.
std::vector<MenuEntry> context_menu_entries(bool drawing_shown,
                                            const std::function<ControlState(std::uint16_t)>& control_state);

// Routing of one message of the message loop.
enum class MessageRoute {
    RunSearch,         // Enter in the query edit: run the search, neither translate nor dispatch
    HideSettings,      // Esc in the settings window: hide it, consumed
    NextTabStop,       // Tab in the settings window: move the focus, consumed
    Dispatch,          // bypasses the accelerators: translate and dispatch
    AcceleratorFirst,  // offer to the accelerators, then translate and dispatch
};

struct MessageFacts {
    std::uint32_t message = 0;
    std::uintptr_t key = 0;  // wParam
    bool to_query_edit = false;
    bool in_layers_window = false;
    bool in_settings_window = false;
};

MessageRoute route_message(const MessageFacts& facts);

inline constexpr std::uint32_t MESSAGE_KEYDOWN = 0x0100;
inline constexpr std::uintptr_t KEY_RETURN = 0x0D;
inline constexpr std::uintptr_t KEY_ESCAPE = 0x1B;
inline constexpr std::uintptr_t KEY_TAB = 0x09;

}  // namespace cad::desktop
