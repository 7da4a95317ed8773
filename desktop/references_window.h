// The references window (外部参照): each external reference of the drawing on display, its status and
// the path it was found at. The rules that need no window are here; the window is in
// references_window_win.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/preview/preview.h"

namespace cad::desktop {

constexpr std::uint16_t CONTROL_REFERENCE_LIST = 260;

// "已载入", "未找到", "已拒绝", "已损坏", "循环参照", "嵌套过深", "覆盖参照 · 不显示"; "未知" for another.
std::wstring reference_status_text(std::uint32_t status);

// One row of the window.
struct ReferenceRow {
    std::wstring name;    // nested ones indented by their depth
    std::wstring status;  // the status text, with the reason when it adds to it
    std::wstring path;    // the file found, else the path the drawing gives
    bool loaded = false;
    bool overlay = false;  // an overlay reached through another reference: not shown, not missing
};

// The rows of a snapshot's references, in the order the core lists them (none without a snapshot).
std::vector<ReferenceRow> reference_rows(const PreviewSnapshot* snapshot);

// "N 个外部参照 · 已载入 L", with " · 未载入 U" when some are not loaded (overlays not shown left out);
// "当前图纸没有外部参照" without any.
std::wstring reference_count_line(const std::vector<ReferenceRow>& rows);

#ifdef _WIN32
void show_references_window();
void hide_references_window();
// The rows of the drawing now on display, when the window is open.
void refresh_references_window();
void destroy_references_window();
// Whether the window shows, and the rows its list holds (name, status and path of each; for reports).
bool references_window_visible();
std::vector<ReferenceRow> listed_references();
#endif

}  // namespace cad::desktop
