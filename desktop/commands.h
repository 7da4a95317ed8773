// Command ids of the main window: control ids, accelerator targets and context-menu items.
#pragma once

#include <cstdint>

namespace cad::desktop {

constexpr std::uint16_t COMMAND_OPEN = 100;
constexpr std::uint16_t COMMAND_FIT = 101;
constexpr std::uint16_t COMMAND_ZOOM_IN = 102;
constexpr std::uint16_t COMMAND_ZOOM_OUT = 103;
constexpr std::uint16_t COMMAND_PAN_MODE = 104;
constexpr std::uint16_t COMMAND_ZOOM_BOX = 105;
constexpr std::uint16_t COMMAND_FULL_SCREEN = 106;
constexpr std::uint16_t COMMAND_CLOSE_NOW = 108;
constexpr std::uint16_t COMMAND_ABOUT = 109;
constexpr std::uint16_t COMMAND_WEB_PAGE = 110;
constexpr std::uint16_t CONTROL_SEARCH_CATEGORY = 201;
constexpr std::uint16_t CONTROL_SEARCH_QUERY = 202;
constexpr std::uint16_t COMMAND_RUN_SEARCH = 203;
constexpr std::uint16_t CONTROL_SEARCH_RESULTS = 204;
constexpr std::uint16_t COMMAND_HIGHLIGHT_ALL = 205;
constexpr std::uint16_t COMMAND_PREVIOUS_RESULT = 206;
constexpr std::uint16_t COMMAND_NEXT_RESULT = 207;
constexpr std::uint16_t COMMAND_CLEAR_MARKERS = 208;
constexpr std::uint16_t COMMAND_SHOW_SEARCH = 209;
constexpr std::uint16_t COMMAND_LAYERS = 210;
constexpr std::uint16_t COMMAND_LIGHT_CANVAS = 213;
constexpr std::uint16_t COMMAND_SCREENSHOT = 214;
constexpr std::uint16_t COMMAND_HIDE_PANELS = 215;
constexpr std::uint16_t COMMAND_MINIMISE = 216;
constexpr std::uint16_t COMMAND_MAXIMISE = 217;
constexpr std::uint16_t COMMAND_CLOSE = 218;
constexpr std::uint16_t COMMAND_DEFAULT_APPS = 219;
constexpr std::uint16_t COMMAND_EMPTY_STATE_OPEN = 230;
constexpr std::uint16_t COMMAND_FUZZY = 232;
constexpr std::uint16_t COMMAND_SETTINGS = 240;
constexpr std::uint16_t COMMAND_LINE_WEIGHTS = 241;
// Ctrl+Shift+A: the project search window (在文件夹中查找).
constexpr std::uint16_t COMMAND_PROJECT_SEARCH = 242;
// Ctrl+Shift+E: 导出PDF; Ctrl+P: 打印; 打印预览.
constexpr std::uint16_t COMMAND_EXPORT_PDF = 243;
constexpr std::uint16_t COMMAND_PRINT = 244;
constexpr std::uint16_t COMMAND_PRINT_PREVIEW = 245;
// Ctrl+Shift+X: the external references window (外部参照).
constexpr std::uint16_t COMMAND_REFERENCES = 246;
// Ctrl+1: the properties panel (特性) of the entity selected on the canvas.
constexpr std::uint16_t COMMAND_PROPERTIES = 247;
constexpr std::uint16_t CONTROL_CANVAS = 300;
// Ctrl+PageUp and Ctrl+PageDown: the layout tab before or after the one shown.
constexpr std::uint16_t COMMAND_PREVIOUS_LAYOUT = 250;
constexpr std::uint16_t COMMAND_NEXT_LAYOUT = 251;
// 测量: the toolbar button opens the menu of measure modes; M on the canvas turns the tool on or off.
constexpr std::uint16_t COMMAND_MEASURE = 260;
// 捕捉 (F9): object snaps while measuring, remembered as Snaps in display.ini.
constexpr std::uint16_t COMMAND_SNAPS = 261;
// 清除测量: every measure result; search markers stay.
constexpr std::uint16_t COMMAND_CLEAR_MEASURES = 262;
constexpr std::uint16_t COMMAND_MEASURE_TOGGLE = 263;
// The measure modes, in MeasureMode's order: the tool on in that mode.
constexpr std::uint16_t COMMAND_MEASURE_MODE_FIRST = 270;

}  // namespace cad::desktop
