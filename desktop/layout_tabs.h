// The layout tabs of the drawing on display: their labels, stepping between them, finding one by name,
// the strip's geometry, and what each layout keeps while the drawing is open (its snapshot, item boxes,
// layer bits and camera). Window-free; the strip window and the build thread are in layout_tabs_win.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/preview/preview.h"
#include "desktop/canvas/camera.h"
#include "desktop/canvas/item_boxes.h"
#include "desktop/layout.h"

namespace cad::desktop {

// The label of model space, whatever the file calls it.
inline constexpr const wchar_t* MODEL_TAB_LABEL = L"模型";
// Units of a layout name that are kept; a longer name is cut (the file decides its length).
inline constexpr std::size_t LAYOUT_NAME_LIMIT = 255;
// Layouts that get a tab; a file that names more shows the first ones.
inline constexpr std::uint32_t LAYOUT_TAB_LIMIT = 1000;

// A NUL-ended UTF-16 name read up to `limit` units; empty for null.
std::wstring bounded_name(const std::uint16_t* text, std::size_t limit = LAYOUT_NAME_LIMIT);

// The file's names of the layouts (index 0 model space), at most LAYOUT_TAB_LIMIT, each bounded;
// `name_of(i)` gives the NUL-ended name of layout i (or null).
template <typename NameOf>
std::vector<std::wstring> layout_names_of(std::uint32_t count, const NameOf& name_of) {
    const std::uint32_t n = count < LAYOUT_TAB_LIMIT ? count : LAYOUT_TAB_LIMIT;
    std::vector<std::wstring> names;
    names.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i)
        names.push_back(bounded_name(name_of(i)));
    return names;
}

// The tab labels: "模型" for index 0, the file's name for the others, "布局 N" for an empty name.
std::vector<std::wstring> layout_tab_labels(std::span<const std::wstring> names);

// What the status line says of a drawing whose read recovered or skipped records.
inline constexpr const wchar_t* READ_DAMAGE_TEXT = L"图纸包含恢复或跳过记录，请核对原图完整性";
// The status line's word on the read of the drawing a snapshot shows, the same on every layout:
// READ_DAMAGE_TEXT when its read summary says records were recovered or skipped, else empty.
std::wstring read_damage_notice(const PreviewSnapshot* snapshot);

// The tabs are shown when the drawing has a layout besides model space.
inline bool layout_tabs_shown(std::size_t count) {
    return count >= 2;
}

// The tab one step before (−1) or after (+1) `shown`; none at either end (the tabs do not wrap, so
// holding the key stops at the last sheet instead of starting over).
std::optional<std::uint32_t> stepped_layout(std::uint32_t shown, std::size_t count, int step);

// The layout a name asks for: the exact name first, then a match that ignores the case of A–Z; "模型"
// asks for model space. None when no layout has that name.
std::optional<std::uint32_t> find_layout(std::span<const std::wstring> names, std::wstring_view name);

// The strip: tabs laid out left to right from `first`, the shown one always inside.
struct TabStripLayout {
    std::uint32_t first = 0;      // the first tab placed
    std::vector<PixelRect> tabs;  // tabs first, first + 1, ... that start inside the strip
    bool more_before = false;
    bool more_after = false;
};

// Places tabs of the given widths from x = `left` in a strip `width` wide and `height` high (y 0).
// `first_hint` is the first tab of the previous placement: kept when the shown tab still fits,
// else moved just far enough to bring the shown tab in.
TabStripLayout layout_tab_strip(std::span<const std::int32_t> widths, std::int32_t left, std::int32_t width,
                                std::int32_t height, std::uint32_t shown, std::uint32_t first_hint);
// The tab under a point of the strip, if any.
std::optional<std::uint32_t> tab_at(const TabStripLayout& layout, std::int32_t x, std::int32_t y);

// What a layout keeps while another is shown.
struct LayoutView {
    PreviewSnapshot* snapshot = nullptr;  // null: not built yet, or shown (the app holds it)
    SceneBoxes boxes;
    bool indexes_ready = false;
    double index_build_ms = 0.0;
    std::vector<std::uint8_t> layer_visibility;
    bool viewed = false;  // the camera below was set for this layout
    double centre_x = 0.0;
    double centre_y = 0.0;
    double scale = 1.0;
    double fit_scale = 1.0;
};

// The camera of a layout shown again: its centre and scale, the canvas size as it is now.
void restore_layout_camera(Camera& camera, double& fit_scale, const LayoutView& view);
void remember_layout_camera(LayoutView& view, const Camera& camera, double fit_scale);

// The layouts of the drawing on display. Snapshots that the session holds are released through
// `release` when the session ends; the one shown is held by the caller.
class LayoutSession {
public:
    // A new drawing: `names` from its snapshot, which shows `shown` (the index is bounded to the list).
    void begin(std::vector<std::wstring> names, std::uint32_t shown);
    // Releases every snapshot held (`release(snapshot)`) and forgets the layouts.
    template <typename Release>
    void end(const Release& release) {
        for (LayoutView& v : views_) {
            if (v.snapshot != nullptr) release(v.snapshot);
            v.snapshot = nullptr;
        }
        forget();
    }

    const std::vector<std::wstring>& names() const { return names_; }
    const std::vector<std::wstring>& labels() const { return labels_; }
    std::size_t count() const { return names_.size(); }
    std::uint32_t shown() const { return shown_; }
    // The layout whose snapshot came from the open.
    std::uint32_t primary() const { return primary_; }
    // The session's generation: a build result of another generation belongs to another drawing.
    std::uint64_t generation() const { return generation_; }

    LayoutView& view(std::uint32_t index) { return views_[index]; }
    const LayoutView& view(std::uint32_t index) const { return views_[index]; }
    // Whether a layout can be shown without a build (its snapshot is held, or it is shown).
    bool cached(std::uint32_t index) const;
    // Marks `index` as shown; the caller has parked the previous one with its view and taken this one's.
    void set_shown(std::uint32_t index);

    // The layout being built, if any.
    std::optional<std::uint32_t> building;

private:
    void forget();

    std::vector<std::wstring> names_;
    std::vector<std::wstring> labels_;
    std::vector<LayoutView> views_;
    std::uint32_t shown_ = 0;
    std::uint32_t primary_ = 0;
    std::uint64_t generation_ = 0;
};

}  // namespace cad::desktop

#ifdef _WIN32
#include <windows.h>

namespace cad::desktop {

inline constexpr wchar_t LAYOUT_TABS_CLASS[] = L"QuarnelViewer.Tabs";
inline constexpr std::uint16_t CONTROL_LAYOUT_TABS = 310;
// A layout built on its thread, handed to the main window (lParam: the result).
inline constexpr UINT WM_LAYOUT_RESULT = WM_APP + 9;

// The layouts of the drawing on display.
extern LayoutSession layout_session;

// After a drawing is installed: its layouts, the one it shows, the strip.
void begin_layout_session();
// Before another drawing is installed or the window goes: waits for a build, releases the layouts held.
void end_layout_session();
// Shows a layout: at once when it is held, else after building it on a thread.
void show_layout(std::uint32_t index);
// The previous (−1) or next (+1) tab.
void step_layout(int step);
// Whether the strip is wanted now (a drawing with layouts, on screen).
bool layout_tabs_wanted();
// A hidden render asked for a layout by name: starts its build and answers true (the frame waits for
// it), or ends the process when the drawing has no such layout. False when the layout opened is it.
bool open_requested_layout();

// The strip window (created with the main window) and its placement.
HWND create_layout_tab_strip(HWND main);
void place_layout_tab_strip(bool visible, const PixelRect& rect);

// WM_LAYOUT_RESULT; true when handled.
bool handle_layout_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);
// On close: waits for a build and destroys every queued result.
void stop_layout_builds(HWND window);

}  // namespace cad::desktop
#endif
