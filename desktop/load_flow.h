// Opening a drawing: the load thread, the hand-over of its result to the UI thread, and installing the
// new drawing in place of the old one.
#pragma once

#include <windows.h>

#include <string>

#include "core/preview/preview.h"
#include "desktop/canvas/item_boxes.h"

namespace cad::desktop {

constexpr UINT WM_LOAD_RESULT = WM_APP + 3;
constexpr UINT WM_FIRST_FRAME = WM_APP + 7;
constexpr UINT_PTR LOAD_PROGRESS_TIMER = 18;

// Made by the load thread, handed over with WM_APP+3, destroyed by the UI thread.
struct LoadResult {
    PreviewSnapshot* snapshot = nullptr;
    SceneBoxes boxes;
    double index_build_ms = 0.0;
    bool indexes_ready = false;
    std::wstring drawing_path;
    std::wstring error_text;
};

void free_load_result(LoadResult* result);

// Starts a load, or refuses while one runs.
void open_drawing(std::wstring path);
void show_open_dialog();
// Joins a load thread that exists (finished or running).
void join_load_thread();

// Builds a LoadResult for a path and posts it to the main window (freed when posting fails).
void load_drawing_worker(const std::wstring& path);

inline constexpr wchar_t INDEX_FAILED_TEXT[] = L"无法建立图纸显示索引，请检查可用内存后重试";

// The core's last error text, or the text of an unreadable drawing when it has none.
std::wstring last_core_error();
// The item boxes and indexes of a snapshot the core has just built (on the thread that built it, with
// the stages of the preparation published); false when memory ran out.
bool index_new_snapshot(const PreviewSnapshot* snapshot, SceneBoxes& boxes, double& build_ms);
// Puts a newly installed scene on screen: painted at once in a hidden render, else updated.
void show_new_frame();

// The main window's messages of the load flow: timer 18, dropped files, WM_APP+3 and WM_APP+7. True when
// handled, with the answer in result.
bool handle_load_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);

// On close: removes every queued WM_APP+3 and destroys its result.
void purge_load_results(HWND window);
// Releases the drawing on display (window destruction).
void release_current_drawing();

}  // namespace cad::desktop
