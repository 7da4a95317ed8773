// The front end's open-and-paint harness: opens each drawing through the viewer's own load flow in a
// hidden main window of 1280 × 860 at 96 dpi and prints one JSON line per file with the open time,
// the index build time, the first scene rendering and paint in full view and at 1 % of the view, a
// repaint that reuses the scene, the status text the open leaves and the process's peak working set.
//
//   desktop_bench [--search CATEGORY:QUERY] FILE...
//                                                    with --search, each drawing is also searched: the
//                                                    search with its selection and list, the first frame
//                                                    with markers, the marker placement then and after a
//                                                    one-pixel pan, a warm frame, a frame zoomed in ten
//                                                    times, command 205 and one diagnostics report, with
//                                                    each step's process CPU
//                                                    time and marker targets measured, and the search's
//                                                    status text
//   desktop_bench --write-grid FILE SEGMENTS TEXTS   writes a synthetic ASCII DXF of about that many
//                                                    segments (closed 10-vertex polylines) and texts
//
// Every wait is for a state of the viewer (a message processed), never for a time.

#include <windows.h>
// (after windows.h, which it needs)
#include <psapi.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "desktop/app_entry.h"
#include "desktop/app_state.h"
#include "desktop/canvas/camera.h"
#include "desktop/canvas/frame_buffer.h"
#include "desktop/canvas/markers.h"
#include "desktop/canvas/renderer.h"
#include "desktop/diagnostics.h"
#include "desktop/load_flow.h"
#include "desktop/measure_view.h"
#include "desktop/search_run.h"
#include "desktop/toolbar.h"

namespace {

using namespace cad::desktop;

std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned char>(c));
            out += buffer;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string number(double v) {
    if (!std::isfinite(v)) return "null";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f", v);
    return buffer;
}

double now_ms() {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    return app.counter_frequency > 0
               ? static_cast<double>(counter.QuadPart) * 1000.0 / static_cast<double>(app.counter_frequency)
               : 0.0;
}

// User and kernel time of the process so far: on a loaded machine the wall times mislead.
double process_cpu_ms() {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0.0;
    const auto ticks = [](const FILETIME& t) {
        return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return static_cast<double>(ticks(kernel) + ticks(user)) / 10000.0;
}

double peak_working_set_mib() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) return 0.0;
    return static_cast<double>(counters.PeakWorkingSetSize) / (1024.0 * 1024.0);
}

// Dispatches one message, waiting for it. False when the queue ended.
bool dispatch_one() {
    MSG msg;
    if (GetMessageW(&msg, nullptr, 0, 0) <= 0) return false;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    return true;
}

// Paints the canvas now, as the hidden render does, and returns the frame statistics.
FrameStats paint_now() {
    RECT client{};
    GetClientRect(app.canvas, &client);
    if (HDC dc = GetDC(app.canvas)) {
        paint_canvas(dc, client);
        ReleaseDC(app.canvas, dc);
    }
    return frame_stats;
}

std::string frame_json(const FrameStats& s) {
    return "{\"draw_ms\":" + number(s.draw_ms) + ",\"frame_paint_ms\":" + number(s.frame_paint_ms) +
           ",\"visible_segments\":" + std::to_string(s.visible_segments) +
           ",\"drawn_segments\":" + std::to_string(s.drawn_segments) +
           ",\"visible_fills\":" + std::to_string(s.visible_fills) +
           ",\"drawn_fills\":" + std::to_string(s.drawn_fills) +
           ",\"visible_texts\":" + std::to_string(s.visible_texts) +
           ",\"drawn_texts\":" + std::to_string(s.drawn_texts) + "}";
}

// Dismisses the viewer's "图纸读取失败" message box, which a failed load shows, while it lives.
class FailureBoxWatcher {
public:
    FailureBoxWatcher()
        : thread_([this] {
              while (WaitForSingleObject(stop_, 50) == WAIT_TIMEOUT) {
                  if (HWND box = FindWindowW(L"#32770", L"图纸读取失败"))
                      PostMessageW(box, WM_COMMAND, IDOK, 0);
              }
          }) {}
    ~FailureBoxWatcher() {
        SetEvent(stop_);
        thread_.join();
        CloseHandle(stop_);
    }

private:
    HANDLE stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);  // before the thread that waits on it
    std::thread thread_;
};

std::string bench_search(std::uint32_t category, const std::wstring& query);

std::string bench_file(const std::wstring& path, const std::wstring& search) {
    std::string line = "{\"file\":" + json_string(utf8(path));
    const PreviewSnapshot* before = app.current_snapshot;
    const double start = now_ms();
    {
        FailureBoxWatcher watcher;
        open_drawing(path);
        // The load result arrives as a posted message; its handling installs the drawing or reports.
        while (app.loading && app.current_snapshot == before)
            if (!dispatch_one()) break;
    }
    const double open_ms = now_ms() - start;
    if (app.current_snapshot == before) {
        return line + ",\"ok\":false,\"error\":" + json_string(utf8(app.status_text)) +
               ",\"peak_working_set_mib\":" + number(peak_working_set_mib()) + "}";
    }
    line += ",\"ok\":true,\"canvas\":[" + std::to_string(app.camera.width) + "," +
            std::to_string(app.camera.height) + "]";
    line += ",\"segments\":" + std::to_string(app.segment_boxes.size()) +
            ",\"fills\":" + std::to_string(app.fill_boxes.size()) +
            ",\"texts\":" + std::to_string(app.text_boxes.size());
    line += ",\"open_ms\":" + number(open_ms) + ",\"index_build_ms\":" + number(app.index_build_ms);
    // The status the open left: it says when the read or the search index skipped records.
    line += ",\"status\":" + json_string(utf8(app.status_text));

    // The first frame of the drawing, in full view: it ends the load (WM_APP+7).
    const FrameStats first = paint_now();
    while (app.loading)
        if (!dispatch_one()) break;
    const double first_frame_ms = now_ms() - start;
    // The same view again, with the fonts cached.
    request_redraw();
    const FrameStats full_again = paint_now();
    // 1 % of the view's area, about the canvas centre.
    camera_zoom_at(app.camera, 10.0, app.camera.width * 0.5, app.camera.height * 0.5);
    request_redraw();
    const FrameStats zoomed = paint_now();
    // A repaint without a change reuses the rendered scene.
    const std::uint64_t reuses = frame_stats.scene_buffer_reuses;
    const FrameStats reused = paint_now();

    line += ",\"first_frame_ms\":" + number(first_frame_ms);
    line += ",\"full\":" + frame_json(first);
    line += ",\"full_again\":" + frame_json(full_again);
    line += ",\"view_1pct\":" + frame_json(zoomed);
    line += ",\"reuse\":{\"frame_paint_ms\":" + number(reused.frame_paint_ms) +
            ",\"scene_reused\":" + (reused.scene_buffer_reuses == reuses + 1 ? "true" : "false") + "}";
    if (!search.empty()) {
        const std::size_t colon = search.find(L':');
        const std::uint32_t category =
            colon == std::wstring::npos
                ? 1u
                : static_cast<std::uint32_t>(std::wcstoul(search.c_str(), nullptr, 10));
        line += bench_search(category, colon == std::wstring::npos ? search : search.substr(colon + 1));
    }
    line += ",\"peak_working_set_mib\":" + number(peak_working_set_mib()) + "}";
    return line;
}

// The search step of a drawing that is shown.
std::string bench_search(std::uint32_t category, const std::wstring& query) {
    SendMessageW(app.search_category, CB_SETCURSEL, category, 0);
    SetWindowTextW(app.search_query, query.c_str());
    // Each step's CPU time beside its wall time, and the marker targets it measured.
    std::string cpu = ",\"cpu_ms\":{";
    std::string measured = ",\"measurements\":{";
    double cpu_start = process_cpu_ms();
    std::uint64_t measurements = marker_target_measurements;
    const auto step = [&](const char* name) {
        const double c = process_cpu_ms();
        const char* sep = cpu.back() == '{' ? "" : ",";
        cpu += std::string(sep) + "\"" + name + "\":" + number(c - cpu_start);
        measured += std::string(sep) + "\"" + name +
                    "\":" + std::to_string(marker_target_measurements - measurements);
        cpu_start = c;
        measurements = marker_target_measurements;
    };
    double t = now_ms();
    run_search();
    const double search_ms = now_ms() - t;
    const std::wstring search_status = app.status_text;
    step("search");
    const FrameStats first = paint_now();
    step("first_frame");
    t = now_ms();
    const std::uint32_t unplaced = place_markers_on_screen();
    const double place_ms = now_ms() - t;
    step("place");
    app.camera.centre_x += 1.0 / app.camera.scale;
    request_redraw();
    const FrameStats panned = paint_now();
    step("panned");
    t = now_ms();
    place_markers_on_screen();
    const double place_after_pan_ms = now_ms() - t;
    step("place_after_pan");
    request_redraw();
    const FrameStats warm = paint_now();
    step("warm");
    // A tenth of the view's width about its centre: only the flags that may show are measured.
    camera_zoom_at(app.camera, 10.0, app.camera.width * 0.5, app.camera.height * 0.5);
    request_redraw();
    const FrameStats zoomed = paint_now();
    step("zoomed_in");
    t = now_ms();
    highlight_all_results();
    const double all_ms = now_ms() - t;
    step("command_205");
    t = now_ms();
    const std::string report = build_ui_diagnostics_report();
    const double report_ms = now_ms() - t;
    step("report");
    return ",\"search\":{\"hits\":" + std::to_string(search_run.search_total) +
           ",\"markers\":" + std::to_string(preview_count_markers(app.current_snapshot)) +
           ",\"unplaced\":" + std::to_string(unplaced) + ",\"search_ms\":" + number(search_ms) +
           ",\"first_frame\":" + frame_json(first) + ",\"place_ms\":" + number(place_ms) +
           ",\"panned\":" + frame_json(panned) + ",\"place_after_pan_ms\":" + number(place_after_pan_ms) +
           ",\"warm\":" + frame_json(warm) + ",\"zoomed_in\":" + frame_json(zoomed) +
           ",\"command_205_ms\":" + number(all_ms) + ",\"report_ms\":" + number(report_ms) +
           ",\"report_bytes\":" + std::to_string(report.size()) +
           ",\"status\":" + json_string(utf8(search_status)) + cpu + "}" + measured + "}}";
}

// A synthetic drawing: closed 10-vertex polylines on a grid (10 segments each) in green and cyan, and
// short yellow texts spread over the same area.
int write_grid(const std::wstring& path, long long segments, long long texts) {
    if (segments < 0 || texts < 0 || segments > 100'000'000 || texts > 100'000'000) return 2;
    std::FILE* out = _wfopen(path.c_str(), L"wb");
    if (out == nullptr) return 1;
    const long long polylines = (segments + 9) / 10;
    const long long side =
        std::max<long long>(1, static_cast<long long>(std::ceil(std::sqrt(double(polylines)))));
    const double cell = 10.0;
    const double extent = static_cast<double>(side) * cell;
    std::fprintf(out,
                 "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n9\n$EXTMIN\n10\n0.0\n20\n0.0\n30\n0.0\n");
    std::fprintf(out, "9\n$EXTMAX\n10\n%.1f\n20\n%.1f\n30\n0.0\n0\nENDSEC\n", extent, extent);
    std::fprintf(out, "0\nSECTION\n2\nENTITIES\n");
    const char* layers[] = {"WIRES", "PARTS"};
    const int colours[] = {3, 4};
    unsigned handle = 0x100;
    for (long long i = 0; i < polylines; ++i) {
        const double x0 = static_cast<double>(i % side) * cell;
        const double y0 = static_cast<double>(i / side) * cell;
        std::fprintf(
            out, "0\nLWPOLYLINE\n5\n%X\n100\nAcDbEntity\n8\n%s\n62\n%d\n100\nAcDbPolyline\n90\n10\n70\n1\n",
            handle++, layers[i % 2], colours[i % 2]);
        for (int k = 0; k < 10; ++k) {
            const double a = k * 0.6283185307179586;
            std::fprintf(out, "10\n%.3f\n20\n%.3f\n", x0 + 5.0 + 4.0 * std::cos(a),
                         y0 + 5.0 + 4.0 * std::sin(a));
        }
    }
    const long long text_side =
        std::max<long long>(1, static_cast<long long>(std::ceil(std::sqrt(double(texts)))));
    const double text_cell = extent / static_cast<double>(text_side);
    for (long long i = 0; i < texts; ++i) {
        const double x = static_cast<double>(i % text_side) * text_cell;
        const double y = static_cast<double>(i / text_side) * text_cell;
        std::fprintf(
            out,
            "0\nTEXT\n5\n%X\n100\nAcDbEntity\n8\nLABELS\n62\n2\n100\nAcDbText\n10\n%.3f\n20\n%.3f\n30\n0.0\n"
            "40\n%.3f\n1\nW%lld\n100\nAcDbText\n",
            handle++, x, y, text_cell * 0.2, i);
    }
    std::fprintf(out, "0\nENDSEC\n0\nEOF\n");
    return std::fclose(out) == 0 ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc >= 2 && std::wstring(argv[1]) == L"--write-grid") {
        if (argc != 5) return 2;
        return write_grid(argv[2], std::wcstoll(argv[3], nullptr, 10), std::wcstoll(argv[4], nullptr, 10));
    }
    if (argc < 2) {
        std::fputs("usage: desktop_bench FILE... | --write-grid FILE SEGMENTS TEXTS\n", stderr);
        return 2;
    }
    // A hidden main window of the headless size: the same canvas on any screen.
    app.headless_mode = true;
    app.render_dpi = 96;
    const HWND window = start_viewer(GetModuleHandleW(nullptr), SW_HIDE);
    app.headless_mode = false;
    if (window == nullptr) {
        std::fputs("{\"error\":\"the main window was not created\"}\n", stdout);
        return 1;
    }
    update_command_states();
    int failures = 0;
    int first = 1;
    std::wstring search;
    if (argc >= 3 && std::wstring(argv[1]) == L"--search") {
        search = argv[2];
        first = 3;
    }
    for (int i = first; i < argc; ++i) {
        const std::string line = bench_file(argv[i], search);
        if (line.find("\"ok\":false") != std::string::npos) ++failures;
        std::fputs((line + "\n").c_str(), stdout);
        std::fflush(stdout);
    }
    join_load_thread();
    drop_snap_index();
    return failures == 0 ? 0 : 1;
}
