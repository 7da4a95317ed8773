// Starts Brenlow.exe, waits for its main window, reports the window and its children as one JSON line,
// then closes it with WM_CLOSE and adds the process's exit code.
//
//   desktop_driver [--keep-open] [--until-title TEXT] [--report PATH] [--poll-load] [--step STEP]...
//                  Brenlow.exe [arguments of the viewer...]
//
// With --until-title the report waits until the main window's title reads TEXT (a drawing was
// installed), for at most two minutes, instead of only letting the first layout settle.
//
// With --report (the viewer's "--ui-diagnostics" file) every step is followed by one printed line
// {"step":N,"report":...}: the report once the viewer has handled what the step gave it, asked for by
// removing the file and posting WM_APP+20 to the main window, again until two reports in a row read the
// same (at most four), the last one a complete line whose frame is current ("scene_dirty":false and
// "frame_dirty":false). With --poll-load the report
// is asked for as soon as the main window exists, again and again while the drawing loads, each
// complete line printed as {"poll":N,"report":...} whatever its frame, until one reads
// "load_stage":"complete" (at most 600 polls). Steps, where WINDOW is main,
// layers, settings, search, project or references and ID a control of it (0: the window itself):
//   command:ID                 WM_COMMAND to the main window
//   click:WINDOW:ID            BM_CLICK
//   settext:WINDOW:ID:TEXT     WM_SETTEXT
//   trackbar:WINDOW:ID:POS     TBM_SETPOS, then WM_HSCROLL to the control's parent
//   key:WINDOW:ID:VK           WM_KEYDOWN and WM_KEYUP
//   lclick:WINDOW:ID:X:Y       WM_LBUTTONDOWN and WM_LBUTTONUP at a client point
//   dpi:WINDOW:DPI             WM_DPICHANGED with the window's rectangle scaled
//   describe:WINDOW            prints the window, its owner and its children (as for the main window)
//   count:WINDOW:ID            prints the list view's item count
//   select:WINDOW:ID:INDEX     CB_SETCURSEL or LB_SETCURSEL, then the selection-change notification
//   post:WINDOW:ID:MESSAGE:WPARAM:LPARAM   PostMessage with decimal numbers
//   size:WINDOW:W:H            SetWindowPos to that outer size, the position kept
//   until:KEY:VALUE            asks for reports until one holds "KEY":VALUE (VALUE as the report writes
//                              it, or a string's text), for at most two minutes; not done when none does
//   while:KEY:VALUE            the same, until one no longer holds it
//   sleep:MS                   a pause, where a check wants to see that nothing happens in that time
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Search {
    DWORD process_id;
    HWND found;
};

BOOL CALLBACK find_main_window(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    wchar_t cls[64] = {};
    GetClassNameW(window, cls, 64);
    if (pid == search->process_id && std::wstring(cls) == L"QuarnelViewer.Main") {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

std::string json_string(const std::wstring& text) {
    std::string out = "\"";
    for (const char c : utf8(text)) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            out += buffer;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::wstring window_text(HWND window) {
    wchar_t buffer[512] = {};
    GetWindowTextW(window, buffer, 512);
    return buffer;
}

std::string rect_json(const RECT& r) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "\"x\":%ld,\"y\":%ld,\"width\":%ld,\"height\":%ld", r.left, r.top,
                  r.right - r.left, r.bottom - r.top);
    return buffer;
}

std::string describe(HWND main) {
    std::string out = "{";
    RECT r;
    GetWindowRect(main, &r);
    out += "\"window\":{" + rect_json(r) + "}";
    RECT client;
    GetClientRect(main, &client);
    out += ",\"client\":{" + rect_json(client) + "}";
    out += ",\"title\":" + json_string(window_text(main));
    const LONG_PTR style = GetWindowLongPtrW(main, GWL_STYLE);
    out += std::string(",\"caption\":") + ((style & WS_CAPTION) == WS_CAPTION ? "true" : "false");
    out += std::string(",\"visible\":") + (IsWindowVisible(main) ? "true" : "false");
    struct Child {
        int id;
        std::string json;
    };
    std::vector<Child> children;
    for (HWND child = GetWindow(main, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t cls[64] = {};
        GetClassNameW(child, cls, 64);
        RECT cr;
        GetWindowRect(child, &cr);
        MapWindowPoints(HWND_DESKTOP, main, reinterpret_cast<POINT*>(&cr), 2);
        const int id = GetDlgCtrlID(child);
        std::string c = "{\"id\":" + std::to_string(id) + ",\"class\":" + json_string(cls) + "," +
                        rect_json(cr) + ",\"visible\":" + (IsWindowVisible(child) ? "true" : "false") +
                        ",\"enabled\":" + (IsWindowEnabled(child) ? "true" : "false") +
                        ",\"text\":" + json_string(window_text(child)) + "}";
        children.push_back({id, c});
    }
    std::stable_sort(children.begin(), children.end(),
                     [](const Child& a, const Child& b) { return a.id < b.id; });
    out += ",\"children\":[";
    for (std::size_t i = 0; i < children.size(); ++i)
        out += (i ? "," : "") + children[i].json;
    return out + "]";
}

BOOL CALLBACK find_class_window(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<std::pair<Search*, const wchar_t*>*>(data);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    wchar_t cls[64] = {};
    GetClassNameW(window, cls, 64);
    if (pid == search->first->process_id && std::wstring(cls) == search->second) {
        search->first->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND window_of(DWORD pid, HWND main, const std::wstring& name) {
    if (name == L"main") return main;
    const wchar_t* cls = name == L"layers"       ? L"QuarnelViewer.Layers"
                         : name == L"search"     ? L"QuarnelViewer.Search"
                         : name == L"project"    ? L"QuarnelViewer.ProjectSearch"
                         : name == L"references" ? L"QuarnelViewer.References"
                                                 : L"QuarnelViewer.Settings";
    Search search{pid, nullptr};
    std::pair<Search*, const wchar_t*> data{&search, cls};
    EnumWindows(find_class_window, reinterpret_cast<LPARAM>(&data));
    return search.found;
}

std::vector<std::wstring> split(const std::wstring& text, std::size_t parts) {
    std::vector<std::wstring> out;
    std::size_t at = 0;
    while (out.size() + 1 < parts) {
        const std::size_t colon = text.find(L':', at);
        if (colon == std::wstring::npos) break;
        out.push_back(text.substr(at, colon - at));
        at = colon + 1;
    }
    out.push_back(text.substr(at));
    return out;
}

// How often a wait looks again at what it waits for.
constexpr DWORD POLL_MS = 15;

// The milliseconds left until `deadline` (a GetTickCount64 time), 0 once it has passed.
DWORD left_until(ULONGLONG deadline) {
    const ULONGLONG now = GetTickCount64();
    return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
}

// The last complete report line whose frame is current (any frame when `any_frame`), or empty after
// `timeout_ms` (two minutes by default: a frame of 12 000 markers takes tens of seconds on a loaded
// machine).
std::string read_current_report(const std::wstring& path, bool any_frame = false, DWORD timeout_ms = 120000) {
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    for (;;) {
        HANDLE file =
            CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            std::string text(1 << 20, '\0');
            DWORD got = 0;
            ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &got, nullptr);
            CloseHandle(file);
            text.resize(got);
            if (!text.empty() && text.back() == '\n' &&
                (any_frame || (text.find("\"scene_dirty\":false") != std::string::npos &&
                               text.find("\"frame_dirty\":false") != std::string::npos))) {
                text.pop_back();
                return text;
            }
        }
        if (left_until(deadline) == 0) return {};
        Sleep(POLL_MS);
    }
}

// Removes the report, asks the viewer for a new one (WM_APP+20, posted behind whatever its queue holds)
// and reads it as read_current_report does. The viewer also writes the report by itself (after each
// frame, when a window of it opens), so the line read may be one of those.
std::string ask_report(HWND main, const std::wstring& path, bool any_frame, DWORD timeout_ms = 120000) {
    for (int k = 0; k < 50 && !DeleteFileW(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND; ++k)
        Sleep(20);
    PostMessageW(main, WM_APP + 20, 0, 0);
    return read_current_report(path, any_frame, timeout_ms);
}

// The report once the viewer has handled what a step gave it: the messages the step posted and those
// they posted in turn. A request only waits for what the queue held when it was made, and the line read
// may be one the viewer wrote by itself on the way; so requests follow one another until two lines in a
// row are the same, or four were asked for (a running search changes every line). The last one
// describes a current frame; empty when none came.
std::string settled_report(HWND main, const std::wstring& path) {
    std::string previous = ask_report(main, path, true);
    std::string line = previous;
    for (int round = 0; round < 3 && !line.empty(); ++round) {
        line = ask_report(main, path, false);
        if (line == previous) break;
        previous = line;
    }
    return line;
}

// Whether a report holds "KEY":VALUE, with VALUE as JSON writes it (a number, true) or as the text of a
// string, and nothing of the value cut off.
bool report_holds(const std::string& line, const std::string& key, const std::string& value) {
    for (const std::string& item : {"\"" + key + "\":" + value, "\"" + key + "\":\"" + value + "\""}) {
        for (std::size_t at = line.find(item); at != std::string::npos; at = line.find(item, at + 1)) {
            const std::size_t end = at + item.size();
            if (end == line.size() || line[end] == ',' || line[end] == '}' || line[end] == ']') return true;
        }
    }
    return false;
}

// The steps until:KEY:VALUE and while:KEY:VALUE: reports asked for until one holds (until) or no longer
// holds (while) "KEY":VALUE, for at most two minutes; false when that never came.
bool wait_for_report(HWND main, const std::wstring& path, const std::vector<std::wstring>& p) {
    if (p.size() != 3) return false;
    const bool until = p[0] == L"until";
    const std::string key = utf8(p[1]);
    const std::string value = utf8(p[2]);
    const ULONGLONG deadline = GetTickCount64() + 120000;
    for (;;) {
        const std::string line = ask_report(main, path, false, left_until(deadline));
        if (!line.empty() && report_holds(line, key, value) == until) return true;
        if (left_until(deadline) == 0) return false;
        Sleep(POLL_MS);
    }
}

BOOL CALLBACK find_unpainted(HWND window, LPARAM data) {
    if (IsWindowVisible(window) && GetUpdateRect(window, nullptr, FALSE)) {
        *reinterpret_cast<bool*>(data) = true;
        return FALSE;
    }
    return TRUE;
}

// Waits (at most ten seconds) until the viewer's UI thread takes messages again, done with what it was
// doing (its first layout, say), and neither the main window nor a child of it has a part left to paint.
void wait_painted(HWND main, HANDLE process) {
    const ULONGLONG deadline = GetTickCount64() + 10000;
    do {
        DWORD_PTR answer = 0;
        SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_NORMAL, left_until(deadline) + 1, &answer);
        bool unpainted = GetUpdateRect(main, nullptr, FALSE) != FALSE;
        if (!unpainted) EnumChildWindows(main, find_unpainted, reinterpret_cast<LPARAM>(&unpainted));
        if (!unpainted) return;
    } while (left_until(deadline) > 0 && WaitForSingleObject(process, POLL_MS) == WAIT_TIMEOUT);
}

std::string describe_window(HWND window, HWND main) {
    if (window == nullptr) return "null";
    std::string out = describe(window);
    out += std::string(",\"owned\":") + (GetWindow(window, GW_OWNER) == main ? "true" : "false");
    out += ",\"dpi\":" + std::to_string(GetDpiForWindow(window)) + "}";
    return out;
}

// Carries out one step; a printed result (describe, count) goes to `out`.
bool run_step(const std::wstring& step, DWORD pid, HWND main, std::string& out) {
    const std::vector<std::wstring> p = split(step, 6);
    const std::wstring& kind = p[0];
    if (kind == L"sleep" && p.size() == 2) {
        Sleep(static_cast<DWORD>(std::wcstoul(p[1].c_str(), nullptr, 10)));
        return true;
    }
    if (kind == L"command" && p.size() == 2) {
        PostMessageW(main, WM_COMMAND, std::wcstoul(p[1].c_str(), nullptr, 10), 0);
        return true;
    }
    if (p.size() < 2) return false;
    HWND window = window_of(pid, main, p[1]);
    if (window == nullptr) return false;
    if (kind == L"describe") {
        out = describe_window(window, main);
        return true;
    }
    if (kind == L"dpi" && p.size() == 3) {
        const int dpi = static_cast<int>(std::wcstol(p[2].c_str(), nullptr, 10));
        RECT r;
        GetWindowRect(window, &r);
        RECT suggested{r.left, r.top, r.left + MulDiv(r.right - r.left, dpi, 96),
                       r.top + MulDiv(r.bottom - r.top, dpi, 96)};
        SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
        return true;
    }
    if (kind == L"size" && p.size() == 4) {
        SetWindowPos(window, nullptr, 0, 0, static_cast<int>(std::wcstol(p[2].c_str(), nullptr, 10)),
                     static_cast<int>(std::wcstol(p[3].c_str(), nullptr, 10)),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return true;
    }
    if (p.size() < 3) return false;
    const int id = static_cast<int>(std::wcstol(p[2].c_str(), nullptr, 10));
    HWND control = id == 0 ? window : GetDlgItem(window, id);
    if (control == nullptr) return false;
    if (kind == L"count") {
        out = std::to_string(SendMessageW(control, LVM_GETITEMCOUNT, 0, 0));
        return true;
    }
    if (kind == L"click") {
        SendMessageW(control, BM_CLICK, 0, 0);
        return true;
    }
    if (kind == L"settext" && p.size() >= 4) {
        std::wstring text = p[3];
        for (std::size_t i = 4; i < p.size(); ++i)
            text += L":" + p[i];
        SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        return true;
    }
    if (kind == L"select" && p.size() == 4) {
        const WPARAM index = std::wcstoul(p[3].c_str(), nullptr, 10);
        wchar_t cls[32] = {};
        GetClassNameW(control, cls, 32);
        const bool combo = lstrcmpiW(cls, L"ComboBox") == 0;
        SendMessageW(control, combo ? CB_SETCURSEL : LB_SETCURSEL, index, 0);
        SendMessageW(GetParent(control), WM_COMMAND, MAKEWPARAM(id, combo ? CBN_SELCHANGE : LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(control));
        return true;
    }
    if (kind == L"trackbar" && p.size() == 4) {
        SendMessageW(control, TBM_SETPOS, TRUE, std::wcstol(p[3].c_str(), nullptr, 10));
        SendMessageW(GetParent(control), WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0),
                     reinterpret_cast<LPARAM>(control));
        return true;
    }
    if (kind == L"post" && p.size() == 6) {
        PostMessageW(control, static_cast<UINT>(std::wcstoul(p[3].c_str(), nullptr, 10)),
                     static_cast<WPARAM>(std::wcstoll(p[4].c_str(), nullptr, 10)),
                     static_cast<LPARAM>(std::wcstoll(p[5].c_str(), nullptr, 10)));
        return true;
    }
    if (kind == L"key" && p.size() == 4) {
        const WPARAM vk = std::wcstoul(p[3].c_str(), nullptr, 10);
        PostMessageW(control, WM_KEYDOWN, vk, 1);
        PostMessageW(control, WM_KEYUP, vk, 1 | (1u << 30) | (1u << 31));
        return true;
    }
    if (kind == L"lclick" && p.size() == 5) {
        const LPARAM at =
            MAKELPARAM(std::wcstol(p[3].c_str(), nullptr, 10), std::wcstol(p[4].c_str(), nullptr, 10));
        PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageW(control, WM_LBUTTONUP, 0, at);
        return true;
    }
    return false;
}

std::wstring quote(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    std::size_t slashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++slashes;
        } else if (c == L'"') {
            out.append(slashes * 2 + 1, L'\\');
            slashes = 0;
        } else {
            slashes = 0;
        }
        out += c;
    }
    out.append(slashes, L'\\');
    return out + L"\"";
}

void print(const std::string& text) {
    DWORD written = 0;
    const std::string line = text + "\n";
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written,
              nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    int first = 1;
    bool keep_open = false;
    bool poll_load = false;
    const wchar_t* until_title = nullptr;
    std::wstring report_path;
    std::vector<std::wstring> steps;
    for (;;) {
        if (argc > first && std::wstring(argv[first]) == L"--keep-open") {
            keep_open = true;
            ++first;
        } else if (argc > first && std::wstring(argv[first]) == L"--poll-load") {
            poll_load = true;
            ++first;
        } else if (argc > first + 1 && std::wstring(argv[first]) == L"--report") {
            report_path = argv[first + 1];
            first += 2;
        } else if (argc > first + 1 && std::wstring(argv[first]) == L"--step") {
            steps.push_back(argv[first + 1]);
            first += 2;
        } else if (argc > first + 1 && std::wstring(argv[first]) == L"--until-title") {
            until_title = argv[first + 1];
            first += 2;
        } else {
            break;
        }
    }
    if (argc <= first) {
        print(
            "{\"error\":\"usage: desktop_driver [--keep-open] [--until-title TEXT] Brenlow.exe "
            "[arguments]\"}");
        return 2;
    }
    std::wstring command = quote(argv[first]);
    for (int i = first + 1; i < argc; ++i)
        command += L" " + quote(argv[i]);

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(argv[first], command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        print("{\"error\":\"the viewer did not start\"}");
        return 2;
    }
    WaitForInputIdle(process.hProcess, 20000);
    Search search{process.dwProcessId, nullptr};
    ULONGLONG deadline = GetTickCount64() + 30000;
    for (;;) {
        EnumWindows(find_main_window, reinterpret_cast<LPARAM>(&search));
        if (search.found != nullptr || left_until(deadline) == 0 ||
            WaitForSingleObject(process.hProcess, POLL_MS) == WAIT_OBJECT_0)
            break;
    }
    // The window exists before the program shows it and lays out its children: on a loaded machine
    // that can take longer than any fixed pause, so wait (for at most 30 s) until it is shown.
    deadline = GetTickCount64() + 30000;
    while (search.found != nullptr && !IsWindowVisible(search.found) && left_until(deadline) > 0) {
        if (WaitForSingleObject(process.hProcess, POLL_MS) == WAIT_OBJECT_0) break;
    }
    if (search.found != nullptr && poll_load && !report_path.empty()) {
        for (int i = 0; i < 600; ++i) {
            if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) break;
            const std::string line = ask_report(search.found, report_path, true, 5000);
            print("{\"poll\":" + std::to_string(i) +
                  ",\"report\":" + (line.empty() ? std::string("null") : line) + "}");
            if (line.find("\"load_stage\":\"complete\"") != std::string::npos) break;
            Sleep(20);
        }
    }
    std::string report;
    if (search.found != nullptr && until_title != nullptr) {
        // The title changes when the UI thread installs the drawing; the process ending stops the wait.
        deadline = GetTickCount64() + 120000;
        while (window_text(search.found) != until_title && left_until(deadline) > 0) {
            if (WaitForSingleObject(process.hProcess, POLL_MS) == WAIT_OBJECT_0) break;
        }
    }
    if (search.found != nullptr && !report_path.empty()) {
        for (std::size_t i = 0; i <= steps.size(); ++i) {
            std::string result;
            bool done = true;
            if (i > 0) {
                const std::vector<std::wstring> p = split(steps[i - 1], 3);
                if (p[0] == L"until" || p[0] == L"while") {
                    done = wait_for_report(search.found, report_path, p);
                } else {
                    done = run_step(steps[i - 1], process.dwProcessId, search.found, result);
                }
            }
            const std::string line = settled_report(search.found, report_path);
            print("{\"step\":" + std::to_string(i) + ",\"done\":" + (done ? "true" : "false") +
                  (result.empty() ? std::string() : ",\"result\":" + result) +
                  ",\"report\":" + (line.empty() ? std::string("null") : line) + "}");
        }
    }
    if (search.found != nullptr) {
        wait_painted(search.found, process.hProcess);  // the first layout and paint
        report = describe(search.found);
        if (!keep_open) PostMessageW(search.found, WM_CLOSE, 0, 0);
    } else {
        report = "{\"window\":null";
    }
    DWORD exit_code = 259;
    if (WaitForSingleObject(process.hProcess, keep_open ? 0 : 20000) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &exit_code);
        report += ",\"exit_code\":" + std::to_string(exit_code) + "}";
    } else {
        if (!keep_open) TerminateProcess(process.hProcess, 99);
        report += ",\"exit_code\":null}";
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    print(report);
    return search.found != nullptr ? 0 : 1;
}
