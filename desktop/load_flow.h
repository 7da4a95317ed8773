// Opening a drawing: the load thread, the hand-over of its result to the UI thread, and installing the
// new drawing in place of the old one.
#pragma once

#include <windows.h>

#include <cstdint>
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
// A load or layout result after the core's open with `status`: the item boxes and indexes of its new
// snapshot, or the error text.
template <class Result>
void index_opened_snapshot(std::int32_t status, Result& result) {
    if (status != 0 || result.snapshot == nullptr) {
        result.error_text = last_core_error();
    } else if (index_new_snapshot(result.snapshot, result.boxes, result.index_build_ms)) {
        result.indexes_ready = true;
    } else {
        result.error_text = INDEX_FAILED_TEXT;
    }
}
// Puts a newly installed scene on screen: painted at once in a hidden render, else updated.
void show_new_frame();

// The main window's messages of the load flow: timer 18, dropped files, WM_APP+3 and WM_APP+7. True when
// handled, with the answer in result.
bool handle_load_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);

// On close: removes every queued WM_APP+3 and destroys its result.
void purge_load_results(HWND window);

// Takes the posted `message`s off the calling thread's queue and hands the lParam of each one sent
// to `window` (or to the thread) to `free_result`. A quit message comes back whatever the filter:
// it is put back and ends the search.
void purge_posted_results(HWND window, UINT message, void (*free_result)(LPARAM));
// Releases the drawing on display (window destruction).
void release_current_drawing();

}  // namespace cad::desktop
