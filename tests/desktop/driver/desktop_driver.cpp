// Starts Brenlow.exe, waits for its main window, reports the window and its children as one JSON line,
// then closes it with WM_CLOSE and adds the process's exit code.
//
//   desktop_driver [--keep-open] [--until-title TEXT] Brenlow.exe [arguments of the viewer...]
//
// With --until-title the report waits until the main window's title reads TEXT (a drawing was
// installed), for at most two minutes, instead of only letting the first layout settle.
#include <windows.h>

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
    const wchar_t* until_title = nullptr;
    for (;;) {
        if (argc > first && std::wstring(argv[first]) == L"--keep-open") {
            keep_open = true;
            ++first;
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
    for (int i = 0; i < 300 && search.found == nullptr; ++i) {
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) break;
        EnumWindows(find_main_window, reinterpret_cast<LPARAM>(&search));
        if (search.found == nullptr) Sleep(100);
    }
    std::string report;
    if (search.found != nullptr && until_title != nullptr) {
        // The title changes when the UI thread installs the drawing; the process ending stops the wait.
        for (int i = 0; i < 1200 && window_text(search.found) != until_title; ++i) {
            if (WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0) break;
        }
    }
    if (search.found != nullptr) {
        Sleep(500);  // let the first layout and paint settle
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
