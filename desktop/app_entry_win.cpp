/*
 * Runs the process from command line to exit code. viewer_main parses the arguments and either
 * finishes a one-shot mode at once or copies the viewer options into the shared `app` state.
 * start_viewer then reads that state to create the main window, and run_viewer_loop opens the
 * start-up drawing, pumps messages and releases the shared fonts and brushes. The three must run
 * in that order, since the later steps rely on what the earlier ones left in `app`.
 */
#include "desktop/app_entry.h"

#include <commctrl.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "desktop/app_state.h"
#include "desktop/associations.h"
#include "desktop/canvas/canvas_window.h"
#include "desktop/capture.h"
#include "desktop/command_state.h"
#include "desktop/commands.h"
#include "desktop/diagnostics.h"
#include "desktop/display_ini.h"
#include "desktop/load_flow.h"
#include "desktop/main_window.h"
#include "desktop/measure_view.h"
#include "desktop/notices.h"
#include "desktop/pdf_export.h"
#include "desktop/search_folder.h"
#include "desktop/search_run.h"
#include "desktop/search_window.h"
#include "desktop/self_test.h"
#include "desktop/settings_window.h"
#include "desktop/toolbar.h"

namespace cad::desktop {

// The one definition of the state shared across the viewer. The functions below pass launch
// options, window handles and GDI objects to each other through it.
AppState app;

namespace {

constexpr int ICON_GROUP = 101;
// Buffer size in UTF-16 units, terminating null included, so the longest path returned has 32767
// units.
constexpr DWORD LONG_PATH_UNITS = 32768;

std::vector<std::wstring> command_line_arguments() {
    std::vector<std::wstring> args;
    int argc = 0;
    // The array and its strings are a single allocation that LocalFree releases, so the strings
    // are copied out first. On failure the caller gets an empty list.
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr) return args;
    for (int i = 0; i < argc; ++i)
        args.emplace_back(argv[i]);
    LocalFree(argv);
    return args;
}

void register_window_classes(HINSTANCE instance) {
    WNDCLASSEXW main{};
    main.cbSize = sizeof(main);
    // Without this style the window would receive no double-click messages, only a second
    // button-down.
    main.style = CS_DBLCLKS;
    main.lpfnWndProc = main_window_proc;
    main.hInstance = instance;
    // Loaded at the system's large and small icon sizes separately, so that Windows need not
    // stretch one image for both uses.
    main.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(ICON_GROUP), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    main.hIconSm =
        static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(ICON_GROUP), IMAGE_ICON,
                                      GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    main.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    main.lpszClassName = MAIN_WINDOW_CLASS;
    RegisterClassExW(&main);

    WNDCLASSEXW canvas{};
    canvas.cbSize = sizeof(canvas);
    canvas.style = CS_DBLCLKS;
    canvas.lpfnWndProc = canvas_window_proc;
    canvas.hInstance = instance;
    canvas.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    canvas.lpszClassName = CANVAS_WINDOW_CLASS;
    RegisterClassExW(&canvas);
}

}  // namespace

HACCEL create_viewer_accelerators() {
    // The modifiers must match exactly, which lets Ctrl+F and Ctrl+Shift+F, or F3 and Shift+F3,
    // carry different commands. FVIRTKEY makes the entries match virtual keys rather than
    // characters.
    ACCEL table[] = {
        {FVIRTKEY | FCONTROL, 'O', COMMAND_OPEN},
        {FVIRTKEY | FCONTROL, 'F', COMMAND_SHOW_SEARCH},
        {FVIRTKEY | FCONTROL, 'L', COMMAND_LAYERS},
        {FVIRTKEY | FCONTROL, '1', COMMAND_PROPERTIES},
        {FVIRTKEY | FCONTROL, VK_OEM_COMMA, COMMAND_SETTINGS},
        {FVIRTKEY | FCONTROL, 'W', COMMAND_LINE_WEIGHTS},
        {FVIRTKEY | FCONTROL | FSHIFT, 'F', COMMAND_HIDE_PANELS},
        {FVIRTKEY | FCONTROL | FSHIFT, 'A', COMMAND_PROJECT_SEARCH},
        {FVIRTKEY | FCONTROL | FSHIFT, 'E', COMMAND_EXPORT_PDF},
        {FVIRTKEY | FCONTROL | FSHIFT, 'X', COMMAND_REFERENCES},
        {FVIRTKEY | FCONTROL, 'P', COMMAND_PRINT},
        {FVIRTKEY, VK_F3, COMMAND_NEXT_RESULT},
        {FVIRTKEY | FSHIFT, VK_F3, COMMAND_PREVIOUS_RESULT},
        {FVIRTKEY, VK_F5, COMMAND_FIT},
        {FVIRTKEY, VK_F11, COMMAND_FULL_SCREEN},
        {FVIRTKEY, VK_F9, COMMAND_SNAPS},
        {FVIRTKEY, VK_ADD, COMMAND_ZOOM_IN},
        {FVIRTKEY, VK_SUBTRACT, COMMAND_ZOOM_OUT},
        {FVIRTKEY | FCONTROL, VK_PRIOR, COMMAND_PREVIOUS_LAYOUT},
        {FVIRTKEY | FCONTROL, VK_NEXT, COMMAND_NEXT_LAYOUT},
    };
    return CreateAcceleratorTableW(table, static_cast<int>(std::size(table)));
}

namespace {

bool within(HWND window, HWND root) {
    // IsChild is false for the root itself, hence the separate comparison. A null root, such as a
    // window not yet created, contains nothing.
    return root != nullptr && (window == root || IsChild(root, window));
}

}  // namespace

std::wstring full_path_of(const std::wstring& path) {
    std::vector<wchar_t> buffer(LONG_PATH_UNITS);
    const DWORD n = GetFullPathNameW(path.c_str(), LONG_PATH_UNITS, buffer.data(), nullptr);
    // When the buffer is too small the call returns the size it needs, which is at least
    // LONG_PATH_UNITS, so this test covers both failure and an overlong path.
    if (n == 0 || n >= LONG_PATH_UNITS) return {};
    return std::wstring(buffer.data(), n);
}

std::wstring executable_path() {
    std::vector<wchar_t> buffer(LONG_PATH_UNITS);
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), LONG_PATH_UNITS);
    // Here a path that does not fit is cut and the buffer size itself is returned, so equality
    // means a truncated path and is refused.
    if (n == 0 || n >= LONG_PATH_UNITS) return {};
    return std::wstring(buffer.data(), n);
}

HWND start_viewer(HINSTANCE instance, int show_command) {
    app.instance = instance;
    INITCOMMONCONTROLSEX controls{sizeof(controls),
                                  ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    app.counter_frequency = frequency.QuadPart;
    // Loaded before the headless override below, so that the override has the last word on line
    // weights.
    load_display_settings();
    // The hidden render shows line weights as the drawing says, or when its command line asks.
    if (app.headless_mode) app.display_settings.line_weights = app.render_line_weights;
    // Created only when absent, so an existing brush is not leaked. run_viewer_loop deletes both
    // brushes at shutdown.
    if (app.control_brush_dark == nullptr) app.control_brush_dark = CreateSolidBrush(RGB(15, 30, 49));
    if (app.control_brush_edit == nullptr) app.control_brush_edit = CreateSolidBrush(RGB(21, 40, 62));
    // The window class must exist before CreateWindowExW below names it.
    register_window_classes(instance);

    // A headless run takes its DPI from the command line, so its window size does not depend on
    // the machine's display setting.
    const int dpi =
        app.headless_mode ? static_cast<int>(app.render_dpi) : static_cast<int>(GetDpiForSystem());
    // Sizes are given at 96 DPI and scaled: at 144 DPI the window becomes 1920 by 1290.
    int width = MulDiv(1280, dpi, 96);
    int height = MulDiv(860, dpi, 96);
    int x = 80;
    int y = 80;
    if (!app.headless_mode) {
        MONITORINFO mi{};
        mi.cbSize = sizeof(mi);
        // Uses the monitor that holds the point (80, 80), or the primary one. If the query fails,
        // the unclamped size at (80, 80) stands.
        if (GetMonitorInfoW(MonitorFromPoint(POINT{80, 80}, MONITOR_DEFAULTTOPRIMARY), &mi)) {
            const RECT& work = mi.rcWork;
            const int work_w = work.right - work.left;
            const int work_h = work.bottom - work.top;
            // Leaves at least 16 pixels free on each side. With a work area of 1920 by 1040 at 144
            // DPI, 1920 by 1290 shrinks to 1888 by 1008, placed 16 pixels in from the left and
            // top.
            width = std::min(width, work_w - 32);
            height = std::min(height, work_h - 32);
            x = work.left + (work_w - width) / 2;
            y = work.top + (work_h - height) / 2;
        }
    }
    HWND window = CreateWindowExW(
        0, MAIN_WINDOW_CLASS, MAIN_WINDOW_TITLE,
        WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, x, y,
        width, height, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) return nullptr;
    // The headless window is a real window that is kept hidden, whatever show state the process
    // was started with.
    ShowWindow(window, app.headless_mode ? SW_HIDE : show_command);
    UpdateWindow(window);
    return window;
}

int run_viewer_loop() {
    update_command_states();
    if (!app.startup_drawing_path.empty()) {
        std::wstring path;
        // The swap empties the shared path before the drawing is opened, so the start-up request
        // is used once.
        path.swap(app.startup_drawing_path);
        open_drawing(std::move(path));
    }
    HACCEL accelerators = create_viewer_accelerators();
    MSG msg;
    // GetMessageW returns 0 for WM_QUIT and -1 on error; comparing with > 0 ends the loop in both
    // cases.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        MessageFacts facts;
        facts.message = msg.message;
        facts.key = msg.wParam;
        // Thread messages have a null window. Without the null test they would match a search box
        // that does not exist yet, as both handles would be null.
        facts.to_query_edit = msg.hwnd != nullptr && msg.hwnd == app.search_query;
        facts.in_layers_window = msg.hwnd != nullptr && within(msg.hwnd, app.layers_window);
        facts.in_settings_window = msg.hwnd != nullptr && within(msg.hwnd, app.settings_window);
        // Inside this switch `continue` goes on with the message loop, so the message is consumed;
        // `break` leads to the translate and dispatch calls below.
        switch (route_message(facts)) {
            case MessageRoute::RunSearch:
                run_search();
                continue;
            case MessageRoute::HideSettings:
                hide_settings_window();
                write_ui_diagnostics();
                continue;
            case MessageRoute::NextTabStop: {
                // With Shift held the search runs backwards, to the previous tab stop.
                const HWND next = GetNextDlgTabItem(app.settings_window, GetFocus(),
                                                    GetKeyState(VK_SHIFT) < 0 ? TRUE : FALSE);
                if (next != nullptr) SetFocus(next);
                continue;
            }
            case MessageRoute::AcceleratorFirst:
                // A key that matches an accelerator has already been sent as a command and must
                // not be dispatched again. One that matches none is handled as an ordinary
                // message.
                if (accelerators != nullptr && app.main_window != nullptr &&
                    TranslateAcceleratorW(app.main_window, accelerators, &msg)) {
                    continue;
                }
                break;
            case MessageRoute::Dispatch:
                break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (accelerators != nullptr) DestroyAcceleratorTable(accelerators);
    // Joined before the snap index, fonts and brushes are released, so the thread has ended by
    // then.
    join_load_thread();
    drop_snap_index();
    // The handles are cleared after deletion so that `app` keeps no stale ones; the null tests
    // allow for objects that were never created.
    for (HFONT* font : {&app.ui_font, &app.status_font, &app.heading_font, &app.marker_label_font}) {
        if (*font != nullptr) DeleteObject(*font);
        *font = nullptr;
    }
    for (HBRUSH* brush : {&app.control_brush_dark, &app.control_brush_edit}) {
        if (*brush != nullptr) DeleteObject(*brush);
        *brush = nullptr;
    }
    // After WM_QUIT, wParam holds the code given to PostQuitMessage.
    return static_cast<int>(msg.wParam);
}

int viewer_main(HINSTANCE instance, int show_command) {
    const std::vector<std::wstring> args = command_line_arguments();
    const std::wstring exe = executable_path();
    const CommandLine line = parse_command_line(args, exe, full_path_of);
    // Every mode except Viewer returns from inside the switch, so none of them creates the main
    // window or enters the message loop here.
    switch (line.mode) {
        case LaunchMode::Exit:
            return line.exit_code;
        case LaunchMode::SelfTest:
            return run_self_test();
        case LaunchMode::ExportNotices:
            return export_notices(line.export_directory, line.export_source_components);
        case LaunchMode::RegisterAssociations:
            // The association and default-apps modes report 0 for success and 5 for failure as the
            // exit code.
            return register_file_associations(exe) ? 0 : 5;
        case LaunchMode::UnregisterAssociations:
            return unregister_file_associations(exe) ? 0 : 5;
        case LaunchMode::DefaultApps:
            return open_default_apps_settings(nullptr) ? 0 : 5;
        case LaunchMode::SearchFolder:
            // The error callback copies its string_view into a std::string because a view need not
            // end in a null, which c_str() guarantees.
            return run_search_folder(
                SearchFolderRequest{line.search_folder, line.search_keyword, line.search_category,
                                    line.search_mode, line.search_output_path},
                write_standard_output,
                [](std::string_view text) { write_standard_error(std::string(text).c_str()); });
        case LaunchMode::ExportPdf:
            // The settings give the folder of plot-style tables.
            load_display_settings();
            return run_export_pdf(
                PdfExportRequest{line.pdf_drawing, line.pdf_output,
                                 PdfPages{line.pdf_all_layouts, line.pdf_layout},
                                 PdfExportOptions{line.pdf_paper,
                                                  line.pdf_monochrome,
                                                  line.pdf_line_weights,
                                                  {},
                                                  app.display_settings.plot_style_folder}},
                [](std::string_view text) { write_standard_error(std::string(text).c_str()); });
        case LaunchMode::Viewer:
            break;
    }
    // These fields must be set before start_viewer, which reads the headless flag, the DPI and the
    // line-weight choice; run_viewer_loop later takes the drawing path.
    app.startup_drawing_path = line.startup_drawing_path;
    app.headless_mode = line.headless_mode;
    app.render_dpi = line.render_dpi;
    app.render_line_weights = line.render_line_weights;
    app.render_output_path = line.render_output_path;
    app.render_layout = line.render_layout;
    app.diagnostics_report_path = line.diagnostics_report_path;
    // Without a main window the loop is not entered, and the process exits with 1.
    if (start_viewer(instance, show_command) == nullptr) return 1;
    return run_viewer_loop();
}

}  // namespace cad::desktop
