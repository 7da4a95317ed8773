/*
 * Runs the measure tool on the canvas. A worker thread builds a snap index from the shown snapshot
 * and posts it to the main window, where it is adopted if its generation is still current. Clicks
 * become drawing points, through a search marker or a snap where one is near, and go into the
 * session; once complete, the core measures them and the result is stored as a record. Mouse moves
 * keep the snap and the cursor point that the overlay draws from. The state lives in one global,
 * and the index has to be dropped before its snapshot goes away.
 */
#include "desktop/measure_view.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <exception>
#include <new>

#include "desktop/app_state.h"
#include "desktop/canvas/markers.h"
#include "desktop/canvas/renderer.h"
#include "desktop/commands.h"
#include "desktop/icons.h"
#include "desktop/layout_tabs.h"
#include "desktop/load_flow.h"
#include "desktop/properties_panel.h"
#include "desktop/toolbar.h"

namespace cad::desktop {

// The worker thread never touches this object: it works on captured copies and hands its result
// over in a message, which is why no lock is needed.
MeasureView measure_view;

MeasureView::~MeasureView() {
    if (index_thread.joinable()) index_thread.join();
}

namespace {

// How near the cursor a snap or a picked entity counts, in pixels at 96 DPI.
constexpr int SNAP_APERTURE = 10;
// The full width of the marker; snap_marker_lines halves it.
constexpr int MARKER_SIZE = 12;
constexpr std::uint32_t CANDIDATE_CAPACITY = 4;
constexpr COLORREF RESULT_COLOUR = RGB(255, 190, 60);
constexpr COLORREF PROGRESS_COLOUR = RGB(61, 212, 224);
constexpr COLORREF SNAP_COLOUR = RGB(90, 235, 120);

// Travels through the message queue as a raw pointer. Whoever holds it last passes it to
// free_snap_index_result, which releases the index along with it.
struct SnapIndexResult {
    PreviewSnapIndex* index = nullptr;
    std::uint64_t generation = 0;
    double build_ms = 0.0;
};

void free_snap_index_result(LPARAM lparam) {
    auto* result = reinterpret_cast<SnapIndexResult*>(lparam);
    if (result == nullptr) return;
    // The index is null after a failed build and after the message handler has taken it over, so
    // this call is relied on to accept null.
    preview_release_snap_index(result->index);
    delete result;
}

int scaled(int v) {
    // Turns a length at 96 DPI into device pixels, rounded by MulDiv: 10 becomes 15 at 144 DPI.
    return MulDiv(v, static_cast<int>(app.current_dpi), 96);
}

// The snap distance in drawing units, so that it stays the same on screen at any zoom: 10 pixels
// at a scale of 2 pixels per unit are 5 units. The lower bound keeps a zero scale from dividing by
// zero.
double aperture() {
    return scaled(SNAP_APERTURE) / std::max(app.camera.scale, 1e-300);
}

// Layout 0 stands in when the session has no layouts, so records and panel still agree on one
// number.
std::uint32_t shown_layout() {
    return layout_session.count() > 0 ? layout_session.shown() : 0;
}

// The layer rows hidden in the view, as the snap query takes them.
std::vector<std::uint8_t> hidden_layers() {
    std::vector<std::uint8_t> hidden(app.layer_visibility.size());
    // The sense is turned round: visibility 0 becomes hidden 1, row for row, so the index of a
    // layer stays the same in both lists.
    for (std::size_t i = 0; i < hidden.size(); ++i)
        hidden[i] = app.layer_visibility[i] == 0 ? 1 : 0;
    return hidden;
}

// The best snap near the client point, or none (snaps off, no index yet, nothing near).
bool snap_near(std::int32_t x, std::int32_t y, PreviewSnapCandidate& found) {
    if (!app.display_settings.snaps || measure_view.index == nullptr) return false;
    const MeasureSession& s = measure_view.session;
    // The last point picked goes along with the query, null before the first one. It starts two
    // doubles from the end, since xy holds pairs, and the pointer holds for the call because
    // nothing changes the session meanwhile.
    const double* last = s.in_progress() ? &s.xy[s.xy.size() - 2] : nullptr;
    const std::vector<std::uint8_t> hidden = hidden_layers();
    PreviewSnapCandidate candidates[CANDIDATE_CAPACITY];
    const std::int32_t n =
        preview_snap(measure_view.index, world_x_of(app.camera, x), world_y_of(app.camera, y), aperture(),
                     app.display_settings.snap_kinds, last, hidden.data(),
                     static_cast<std::uint32_t>(hidden.size()), candidates, CANDIDATE_CAPACITY);
    // Zero and negative results both count as no snap, and found is left untouched.
    if (n <= 0) return false;
    found = candidates[0];
    return true;
}

// The point a click picks: a search marker's, else the snap's, else the point under the cursor.
void picked_point(std::int32_t x, std::int32_t y, double& px, double& py) {
    if (marker_anchor_at(x, y, px, py)) return;
    PreviewSnapCandidate snap{};
    if (snap_near(x, y, snap)) {
        px = snap.x;
        py = snap.y;
        return;
    }
    // With nothing near, the click counts exactly where it was made.
    px = world_x_of(app.camera, x);
    py = world_y_of(app.camera, y);
}

std::wstring text_of(const std::vector<std::uint16_t>& units, std::uint32_t length) {
    // The cast relies on wchar_t being 16 bits wide, as it is on Windows. The smaller of the two
    // lengths is used, so a reported length beyond the buffer is not read.
    return std::wstring(reinterpret_cast<const wchar_t*>(units.data()),
                        std::min<std::size_t>(length, units.size()));
}

std::wstring result_text(const PreviewMeasureResult& result) {
    // Asked twice: without a buffer for the length, then with one of length + 1 units, which
    // text_of cuts back to the length. A length of 0 gives an empty text.
    const std::uint32_t length = preview_measure_text(app.current_snapshot, &result, nullptr, 0);
    if (length == 0) return {};
    std::vector<std::uint16_t> units(static_cast<std::size_t>(length) + 1);
    preview_measure_text(app.current_snapshot, &result, units.data(),
                         static_cast<std::uint32_t>(units.size()));
    return text_of(units, length);
}

void set_status(std::wstring text) {
    app.status_text = std::move(text);
    if (app.main_window != nullptr) InvalidateRect(app.main_window, nullptr, FALSE);
}

// Only the composed frame changes: the scene stays.
void redraw_overlay() {
    // The flag has to be set as well as the window invalidated, so that the next paint composes
    // the frame again with the new overlay.
    app.frame_dirty = true;
    if (app.canvas != nullptr) InvalidateRect(app.canvas, nullptr, FALSE);
    if (app.main_window != nullptr) InvalidateRect(app.main_window, nullptr, FALSE);
}

void add_record(MeasureMode mode, std::vector<double> xy, const PreviewMeasureResult& result) {
    MeasureRecord record;
    record.mode = mode;
    record.xy = std::move(xy);
    record.result = result;
    // The text is made now, from the snapshot the measure was taken on, and kept, so listing and
    // drawing the record later need no call to the core.
    record.text = result_text(result);
    record.layout = shown_layout();
    // Taken before the record is moved into the list, which would leave its text unspecified. The
    // tab between label and value becomes a space for the status line.
    std::wstring first = record.text.substr(0, record.text.find(L'\n'));
    std::replace(first.begin(), first.end(), L'\t', L' ');
    measure_view.results.push_back(std::move(record));
    set_status(L"测量 · " + first + L" · Ctrl+C 复制结果");
}

// Measures the session's points and empties it whether that worked or not, so the next click
// starts a new measure in the same mode. Entity never gets here: measure_click sends it elsewhere
// and can_finish() is false for it.
void finish_points() {
    MeasureSession& s = measure_view.session;
    PreviewMeasureResult result{};
    if (preview_measure_points(app.current_snapshot, measure_kind_of(s.mode), s.xy.data(), s.count(),
                               &result) == 0) {
        // The points are copied, not moved, and the status add_record sets stays, because clear()
        // below leaves the status alone.
        add_record(s.mode, s.xy, result);
    } else {
        set_status(L"无法测量：" + last_core_error());
    }
    s.clear();
}

// Picks and measures in one click, bypassing the session, which therefore stays empty in this
// mode. The index is needed here even with snaps switched off, since it is also what finds the
// entity.
void measure_entity_at(std::int32_t x, std::int32_t y) {
    if (measure_view.index == nullptr) {
        set_status(L"捕捉索引正在建立，请稍候再点取对象");
        return;
    }
    const double wx = world_x_of(app.camera, x);
    const double wy = world_y_of(app.camera, y);
    const std::vector<std::uint8_t> hidden = hidden_layers();
    std::uint64_t path[17];
    // The return value is the number of path entries filled, passed on below as the length; the 17
    // given as capacity has to match the array.
    const std::int32_t depth =
        preview_pick_entity(app.current_snapshot, measure_view.index, wx, wy, aperture(), hidden.data(),
                            static_cast<std::uint32_t>(hidden.size()), path, 17);
    if (depth <= 0) {
        set_status(L"此处没有对象 · 点取圆、圆弧或闭合对象");
        return;
    }
    // Inside a block reference the entity hit is measured, not the reference.
    PreviewMeasureResult result{};
    if (preview_measure_entity(app.current_snapshot, path, static_cast<std::uint32_t>(depth), &result) != 0) {
        set_status(L"该对象没有可测量的值");
        return;
    }
    // The click's position is stored as the record's one point; draw_record puts the label beside
    // it.
    add_record(MeasureMode::Entity, {wx, wy}, result);
}

HPEN make_pen(int style, COLORREF colour, int width) {
    // At least one pixel wide, whatever the DPI. The caller owns the pen and must select it out of
    // the device context before deleting it.
    return CreatePen(style, std::max(1, scaled(width)), colour);
}

POINT screen_point(double x, double y) {
    return {to_device_coord(screen_x_of(app.camera, x)), to_device_coord(screen_y_of(app.camera, y))};
}

// first and count are in points, not doubles: first = 2, count = 2 reads xy[4] to xy[7]. A range
// past the end is cut short, and fewer than two points draw nothing.
void polyline(HDC dc, const std::vector<double>& xy, std::size_t first, std::size_t count, bool closed) {
    std::vector<POINT> points;
    for (std::size_t i = first; i < first + count && 2 * i + 1 < xy.size(); ++i)
        points.push_back(screen_point(xy[2 * i], xy[2 * i + 1]));
    // Closing repeats the first point, and needs three points; two would just draw the same line
    // back.
    if (closed && points.size() > 2) points.push_back(points.front());
    if (points.size() >= 2) Polyline(dc, points.data(), static_cast<int>(points.size()));
}

void cross(HDC dc, POINT p, int half) {
    MoveToEx(dc, p.x - half, p.y, nullptr);
    // LineTo leaves out its end pixel, so 1 is added to keep the arms equal: a half of 4 gives 9
    // pixels.
    LineTo(dc, p.x + half + 1, p.y);
    MoveToEx(dc, p.x, p.y - half, nullptr);
    LineTo(dc, p.x, p.y + half + 1);
}

// The lines of a measure: what was picked, in the shape of its mode.
void draw_measure_lines(HDC dc, MeasureMode mode, const std::vector<double>& xy) {
    const std::size_t n = xy.size() / 2;
    switch (mode) {
        case MeasureMode::Angle:
            if (n >= 2) polyline(dc, xy, 0, 2, false);
            if (n >= 3) {
                // Point 0 is the vertex, so the second side runs from it to point 2 (xy[4],
                // xy[5]). One polyline through all three would join the two sides' ends instead.
                const std::vector<double> second = {xy[0], xy[1], xy[4], xy[5]};
                polyline(dc, second, 0, 2, false);
            }
            break;
        case MeasureMode::Lines:
            // Points 0–1 and 2–3 are drawn as two separate lines, with nothing joining point 1 to
            // point 2.
            polyline(dc, xy, 0, std::min<std::size_t>(n, 2), false);
            if (n >= 3) polyline(dc, xy, 2, n - 2, false);
            break;
        case MeasureMode::Area:
            polyline(dc, xy, 0, n, n >= 3);
            break;
        default:
            polyline(dc, xy, 0, n, false);
            break;
    }
    // A cross marks each point, so a first point with no line yet can be seen too.
    for (std::size_t i = 0; i < n; ++i)
        cross(dc, screen_point(xy[2 * i], xy[2 * i + 1]), scaled(4));
}

// Records keep drawing coordinates and are projected again at each paint, so they follow pan and
// zoom.
void draw_record(HDC dc, const MeasureRecord& r) {
    draw_measure_lines(dc, r.mode, r.xy);
    if (r.mode == MeasureMode::Entity && (r.result.flags & PREVIEW_MEASURE_HAS_RADIUS) != 0) {
        const POINT c = screen_point(r.result.x, r.result.y);
        const int radius = to_device_coord(r.result.radius * app.camera.scale);
        // The hollow brush leaves the drawing visible inside the circle. It is a stock object, so
        // it is put back but not deleted.
        HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        // A circle too small to show or with a huge pixel radius from deep zoom is skipped; its
        // centre cross is still drawn.
        if (radius > 0 && radius < 100000)
            Ellipse(dc, c.x - radius, c.y - radius, c.x + radius + 1, c.y + radius + 1);
        SelectObject(dc, old_brush);
        cross(dc, c, scaled(5));
    }
    if (r.xy.size() < 2) return;
    // The first value beside the last point picked.
    std::wstring label = r.text.substr(0, r.text.find(L'\n'));
    std::replace(label.begin(), label.end(), L'\t', L' ');
    const POINT at = screen_point(r.xy[r.xy.size() - 2], r.xy.back());
    SIZE size{};
    GetTextExtentPoint32W(dc, label.c_str(), static_cast<int>(label.size()), &size);
    // The box starts 8 pixels right of the point and is 8 wider and 4 taller than the text (at 96
    // DPI), leaving 4 at each side and 2 above and below once the text is centred. It sits above
    // the point, its lower edge 4 pixels up.
    const RECT chip{at.x + scaled(8), at.y - scaled(8) - size.cy, at.x + scaled(16) + size.cx,
                    at.y - scaled(4)};
    fill_rect_blended(dc, chip, RGB(15, 30, 49), 200);
    SetTextColor(dc, RESULT_COLOUR);
    RECT text = chip;
    DrawTextW(dc, label.c_str(), -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

// The marker is built around the snap's screen position, so it keeps its pixel size at any zoom.
// hover_candidate means something just while hover is true, hence the test comes first.
void draw_snap_marker(HDC dc) {
    // F9 takes the marker away at once, before the cursor moves.
    if (!measure_view.hover || !app.display_settings.snaps) return;
    const PreviewSnapCandidate& c = measure_view.hover_candidate;
    const double sx = screen_x_of(app.camera, c.x);
    const double sy = screen_y_of(app.camera, c.y);
    HPEN pen = make_pen(PS_SOLID, SNAP_COLOUR, 2);
    HGDIOBJ old_pen = SelectObject(dc, pen);
    for (const MarkerLine& l : snap_marker_lines(c.kind, sx, sy, scaled(MARKER_SIZE))) {
        MoveToEx(dc, to_device_coord(l.x1), to_device_coord(l.y1), nullptr);
        LineTo(dc, to_device_coord(l.x2), to_device_coord(l.y2));
    }
    SelectObject(dc, old_pen);
    DeleteObject(pen);
    SetTextColor(dc, SNAP_COLOUR);
    const wchar_t* name = snap_kind_name(c.kind);
    TextOutW(dc, to_device_coord(sx) + scaled(10), to_device_coord(sy) + scaled(8), name,
             static_cast<int>(wcslen(name)));
}

// The panel: the prompt of the tool, then the results of the shown layout, the latest kept when they
// do not all fit.
void draw_panel(HDC dc, const RECT& canvas) {
    std::vector<std::wstring> lines;
    const std::wstring listed = measure_panel_text();
    std::size_t start = 0;
    // Splits at newlines and keeps the blank lines between records as empty rows. A closing
    // newline adds no row: "a\n\nb\n" gives "a", "" and "b".
    while (start < listed.size()) {
        const std::size_t end = listed.find(L'\n', start);
        lines.push_back(listed.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        if (end == std::wstring::npos) break;
        start = end + 1;
    }
    if (lines.empty() && !measure_view.active) return;
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    const int line_height = metrics.tmHeight + scaled(2);
    const int width = scaled(300);
    // Leaves 140 pixels of the canvas free and one row for the heading. With 20-pixel rows at 96
    // DPI, a canvas 300 high allows (300 - 140) / 20 - 1 = 7 rows; a tall one stops at 18, and a
    // very low one still gets 1.
    const int max_lines =
        std::max(1, static_cast<int>((canvas.bottom - scaled(140)) / std::max(line_height, 1)) - 1);
    const std::size_t shown =
        std::min<std::size_t>(lines.size(), static_cast<std::size_t>(std::min(max_lines, 18)));
    // One row more than shown, for the heading, and 7 pixels of margin above and below.
    const int height = line_height * static_cast<int>(shown + 1) + scaled(14);
    const RECT panel{scaled(16), canvas.bottom - scaled(16) - height, scaled(16) + width,
                     canvas.bottom - scaled(16)};
    fill_rect_blended(dc, panel, RGB(15, 30, 49), 215);
    int y = panel.top + scaled(7);
    SetTextColor(dc, RGB(156, 178, 200));
    RECT title{panel.left + scaled(10), y, panel.right - scaled(10), y + line_height};
    const wchar_t* heading =
        lines.empty() ? L"测量结果 · 尚无结果" : L"测量结果 · Ctrl+C 复制 · 右键清除测量";
    DrawTextW(dc, heading, -1, &title, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    y += line_height;
    SetTextColor(dc, RGB(229, 240, 249));
    for (std::size_t i = lines.size() - shown; i < lines.size(); ++i) {
        RECT row{panel.left + scaled(10), y, panel.right - scaled(10), y + line_height};
        // Tab stops every 12 average character widths line the values up in a column after their
        // labels. The cast below is needed because DrawTextExW takes a writable string; without
        // DT_MODIFYSTRING it does not write to it.
        DRAWTEXTPARAMS tabs{sizeof(tabs), 12, 0, 0, 0};
        DrawTextExW(dc, const_cast<wchar_t*>(lines[i].c_str()), -1, &row,
                    DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_EXPANDTABS | DT_TABSTOP | DT_END_ELLIPSIS,
                    &tabs);
        y += line_height;
    }
}

}  // namespace

void start_snap_index() {
    // Has to come first: it joins the previous thread, since assigning over a joinable std::thread
    // ends the process, and raises the generation that is read below.
    drop_snap_index();
    const PreviewSnapshot* snapshot = app.current_snapshot;
    HWND window = app.main_window;
    if (snapshot == nullptr || window == nullptr || app.headless_mode) return;
    const std::uint64_t generation = measure_view.index_generation;
    try {
        // Everything is captured by value. The snapshot is a bare pointer, valid for the whole
        // build because drop_snap_index joins this thread before the snapshot goes.
        measure_view.index_thread = std::thread([snapshot, window, generation] {
            auto* result = new (std::nothrow) SnapIndexResult;
            if (result == nullptr) return;
            result->generation = generation;
            const std::int64_t start = counter_now();
            // A failed build is posted too, with a null index; the drawing then simply stays
            // without snaps.
            if (preview_build_snap_index(snapshot, &result->index) != 0) result->index = nullptr;
            result->build_ms = elapsed_ms_since(start);
            // Once posted, the result belongs to the receiver. If posting fails nobody will
            // receive it, so it is freed here.
            if (!PostMessageW(window, WM_SNAP_INDEX, 0, reinterpret_cast<LPARAM>(result)))
                free_snap_index_result(reinterpret_cast<LPARAM>(result));
        });
    } catch (const std::exception&) {
        // No thread: the drawing is shown without snaps.
    }
}

void drop_snap_index() {
    // A build still running reads the snapshot: it ends before the snapshot may go.
    ++measure_view.index_generation;
    // Blocks the calling thread until the build ends. That cannot deadlock on the message, because
    // the worker posts it and does not wait for it to be handled.
    if (measure_view.index_thread.joinable()) measure_view.index_thread.join();
    preview_release_snap_index(measure_view.index);
    measure_view.index = nullptr;
    measure_view.index_bytes = 0;
    measure_view.hover = false;
}

void end_snap_indexes(HWND window) {
    // The join comes before the purge: a worker still running could otherwise post another result
    // after the queue was emptied.
    drop_snap_index();
    purge_posted_results(window, WM_SNAP_INDEX, free_snap_index_result);
}

bool handle_measure_message(HWND, UINT message, WPARAM, LPARAM lparam, LRESULT& result) {
    if (message != WM_SNAP_INDEX) return false;
    result = 0;
    auto* built = reinterpret_cast<SnapIndexResult*>(lparam);
    if (built == nullptr) return true;
    // Takes just a result of the current generation. A build started at generation 3 and dropped
    // since finds 4 here and is freed below, so an index never outlives the snapshot it was built
    // from.
    if (built->generation == measure_view.index_generation && measure_view.index == nullptr &&
        !app.window_closing) {
        measure_view.index = built->index;
        measure_view.index_build_ms = built->build_ms;
        measure_view.index_bytes = preview_get_snap_index_bytes(built->index);
        // Hands ownership to measure_view; without this the free below would release the index now
        // in use.
        built->index = nullptr;
    }
    free_snap_index_result(reinterpret_cast<LPARAM>(built));
    return true;
}

bool measure_tool_on() {
    // The active flag alone is not enough: it can still be set while no drawing is shown, and
    // input has to pass by the tool then.
    return measure_view.active && drawing_shown();
}

void start_measure(MeasureMode mode) {
    if (!drawing_shown()) return;
    // Choosing the mode already in use keeps its points, so pressing its key halfway through a
    // path loses nothing.
    if (!measure_view.active || measure_view.session.mode != mode) measure_view.session.clear();
    measure_view.active = true;
    measure_view.session.mode = mode;
    // Panning and zoom box are modes of the canvas as well; they are switched off so they do not
    // stay on beside the tool.
    app.modes.pan_mode = false;
    app.modes.zoom_box_mode = false;
    set_status(measure_prompt(measure_view.session));
    redraw_overlay();
    if (app.main_window != nullptr) {
        if (HWND button = GetDlgItem(app.main_window, COMMAND_MEASURE))
            InvalidateRect(button, nullptr, FALSE);
    }
}

// Leaves the finished records and the session's mode alone, so results stay on the canvas and
// toggling the tool on again returns to the same mode.
void stop_measure() {
    measure_view.active = false;
    measure_view.session.clear();
    measure_view.hover = false;
    set_status(L"测量已结束 · 结果保留到“清除测量”");
    redraw_overlay();
    if (app.main_window != nullptr) {
        if (HWND button = GetDlgItem(app.main_window, COMMAND_MEASURE))
            InvalidateRect(button, nullptr, FALSE);
    }
}

void toggle_measure_tool() {
    if (measure_tool_on()) {
        stop_measure();
    } else {
        start_measure(measure_view.session.mode);
    }
}

void show_measure_menu() {
    if (app.main_window == nullptr || !drawing_shown()) return;
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return;
    for (std::uint32_t i = 0; i < MEASURE_MODE_COUNT; ++i) {
        const auto mode = static_cast<MeasureMode>(i);
        // The part after the tab is shown in the menu's shortcut column. Its number matches the
        // keys of measure_mode_of_key: i + 1, so Distance shows 1.
        const std::wstring item = std::wstring(measure_mode_name(mode)) + L"\t" + std::to_wstring(i + 1);
        const bool checked = measure_tool_on() && measure_view.session.mode == mode;
        // Command numbers follow the enum's order from COMMAND_MEASURE_MODE_FIRST, so the
        // MEASURE_MODE_COUNT numbers from there on have to stay reserved for the modes.
        AppendMenuW(menu, MF_STRING | (checked ? MF_CHECKED : MF_UNCHECKED), COMMAND_MEASURE_MODE_FIRST + i,
                    item.c_str());
    }
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING | (app.display_settings.snaps ? MF_CHECKED : MF_UNCHECKED), COMMAND_SNAPS,
                L"对象捕捉\tF9");
    AppendMenuW(menu, MF_STRING | (measure_view.results.empty() ? MF_GRAYED : MF_ENABLED),
                COMMAND_CLEAR_MEASURES, L"清除测量");
    if (measure_tool_on()) AppendMenuW(menu, MF_STRING, COMMAND_MEASURE_TOGGLE, L"退出测量\tM");
    // Stays all zero if the button is not found; the menu then opens at the screen's top left
    // corner.
    RECT r{};
    if (HWND button = GetDlgItem(app.main_window, COMMAND_MEASURE)) GetWindowRect(button, &r);
    // TPM_RETURNCMD gives the choice back here in place of a WM_COMMAND, and 0 when the menu is
    // dismissed. The menu is destroyed before the command runs.
    const BOOL chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN, r.left, r.bottom,
                                       0, app.main_window, nullptr);
    DestroyMenu(menu);
    if (chosen != 0) dispatch_command(static_cast<std::uint32_t>(chosen));
}

// Changes state alone: unlike clear_measures it neither sets the status nor asks for a repaint.
// The hover goes too, as its candidate lies on the old drawing.
void reset_measures_for_drawing() {
    measure_view.session.clear();
    measure_view.results.clear();
    measure_view.hover = false;
}

void clear_measures() {
    measure_view.results.clear();
    measure_view.session.clear();
    // Clearing does not leave the tool: while it is on, the prompt goes back to the first point.
    set_status(measure_tool_on() ? measure_prompt(measure_view.session) : std::wstring(L"测量结果已清除"));
    redraw_overlay();
}

bool measure_click(std::int32_t x, std::int32_t y) {
    if (!measure_tool_on()) return false;
    MeasureSession& s = measure_view.session;
    if (s.mode == MeasureMode::Entity) {
        measure_entity_at(x, y);
    } else {
        double px = 0.0;
        double py = 0.0;
        picked_point(x, y, px, py);
        // True means the mode has its full count, and finish_points then sets the status itself;
        // otherwise the prompt asks for the next point.
        if (s.add(px, py)) {
            finish_points();
        } else {
            set_status(measure_prompt(s));
        }
    }
    // Looks for the snap again, because the click changed the last point that goes into the query,
    // and asks for the repaint that shows the new state.
    measure_mouse_move(x, y);
    return true;
}

bool measure_double_click(std::int32_t x, std::int32_t y) {
    if (!measure_tool_on()) return false;
    MeasureSession& s = measure_view.session;
    // The first click of the two picked the point; the second ends a path or an area.
    if (measure_points_needed(s.mode) == 0) {
        // With too few points the double click does nothing but is still taken, and the points
        // stay for more to be added.
        if (s.can_finish()) finish_points();
        redraw_overlay();
        return true;
    }
    // In a mode with a fixed count the second press is an ordinary click, so two points picked
    // quickly both count.
    return measure_click(x, y);
}

void measure_mouse_move(std::int32_t x, std::int32_t y) {
    if (!measure_tool_on()) return;
    measure_view.cursor_inside = true;
    measure_view.cursor_x = world_x_of(app.camera, x);
    measure_view.cursor_y = world_y_of(app.camera, y);
    PreviewSnapCandidate found{};
    // Entity mode looks for no snap, since it picks whole objects and not points.
    measure_view.hover = measure_view.session.mode != MeasureMode::Entity && snap_near(x, y, found);
    if (measure_view.hover) {
        measure_view.hover_candidate = found;
        // The cursor point moves onto the snap, so the line being drawn ends where a click would
        // put the point.
        measure_view.cursor_x = found.x;
        measure_view.cursor_y = found.y;
    }
    redraw_overlay();
}

bool measure_key(WPARAM key) {
    if (!measure_tool_on()) return false;
    MeasureSession& s = measure_view.session;
    if (const auto mode = measure_mode_of_key(static_cast<std::uint32_t>(key))) {
        start_measure(*mode);
        return true;
    }
    if (key == VK_RETURN) {
        // Enter is taken even when the measure cannot end yet; the points then stay as they are.
        if (s.can_finish()) finish_points();
        redraw_overlay();
        return true;
    }
    // Takes back the last point, one x, y pair. With no points left the key is not taken, and
    // false lets the caller use it for something else.
    if (key == VK_BACK && s.in_progress()) {
        s.xy.resize(s.xy.size() - 2);
        set_status(measure_prompt(s));
        redraw_overlay();
        return true;
    }
    return false;
}

void measure_escape() {
    // Two presses leave the tool from the middle of a measure: the first drops the points and
    // keeps the mode, the second switches the tool off.
    if (measure_view.session.in_progress()) {
        measure_view.session.clear();
        set_status(measure_prompt(measure_view.session));
        redraw_overlay();
    } else {
        stop_measure();
    }
}

std::wstring measure_panel_text() {
    return measure_records_text(measure_view.results, shown_layout());
}

bool copy_measures() {
    std::wstring text = measure_panel_text();
    // Returns before touching the clipboard or the status, so with nothing listed on this layout
    // whatever was copied earlier stays.
    if (text.empty() || app.main_window == nullptr) return false;
    // The clipboard's text ends lines with CR LF.
    std::wstring crlf;
    for (const wchar_t c : text) {
        if (c == L'\n') crlf += L'\r';
        crlf += c;
    }
    const bool copied = copy_text_to_clipboard(app.main_window, crlf);
    set_status(copied ? L"测量结果已复制" : L"无法复制测量结果");
    return copied;
}

void draw_measure_overlay(HDC dc) {
    if (!drawing_shown()) return;
    // Everything set on the device context from here on (font, background mode, text colour,
    // clipping) is undone by the RestoreDC at the end, so whatever draws next is not affected.
    const int saved = SaveDC(dc);
    SetBkMode(dc, TRANSPARENT);
    if (app.status_font != nullptr) SelectObject(dc, app.status_font);
    RECT canvas{0, 0, app.camera.width, app.camera.height};
    IntersectClipRect(dc, 0, 0, canvas.right, canvas.bottom);

    HPEN result_pen = make_pen(PS_SOLID, RESULT_COLOUR, 2);
    HGDIOBJ old_pen = SelectObject(dc, result_pen);
    const std::uint32_t layout = shown_layout();
    for (const MeasureRecord& r : measure_view.results) {
        if (r.layout == layout) draw_record(dc, r);
    }
    // The old pen goes back in first, because GDI does not delete a pen that is still selected.
    SelectObject(dc, old_pen);
    DeleteObject(result_pen);

    if (measure_tool_on()) {
        const MeasureSession& s = measure_view.session;
        HPEN pen = make_pen(PS_SOLID, PROGRESS_COLOUR, 1);
        old_pen = SelectObject(dc, pen);
        // A copy, so the cursor can be added as a provisional next point without entering the
        // session: one picked point of a distance already shows a line to the cursor, and an area
        // closes its ring from two picked points.
        std::vector<double> xy = s.xy;
        if (s.in_progress() && measure_view.cursor_inside) {
            xy.push_back(measure_view.cursor_x);
            xy.push_back(measure_view.cursor_y);
        }
        if (!xy.empty()) draw_measure_lines(dc, s.mode, xy);
        SelectObject(dc, old_pen);
        DeleteObject(pen);
        draw_snap_marker(dc);
    }
    // Drawn last, over the measures, and also with the tool off as long as the shown layout has
    // results.
    draw_panel(dc, canvas);
    RestoreDC(dc, saved);
}

}  // namespace cad::desktop
