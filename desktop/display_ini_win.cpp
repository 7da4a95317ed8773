/*
 * Keeps the display options in an INI file under the user's local application data and puts
 * changes into effect. Loading resets the shared app.display_settings, settles the file path and
 * fills the settings from the keys. Each apply function changes that shared state first, writes to
 * the file only if a path is known, then sets the status text and asks for a redraw, so a failed
 * save still leaves the option in use for the session. Loading has to come first, since an empty
 * ini_path makes the apply functions skip the file.
 */
#include "desktop/display_ini.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <string>

#include "desktop/app_state.h"
#include "desktop/canvas/frame_buffer.h"
#include "desktop/main_window.h"

namespace cad::desktop {

namespace {

constexpr wchar_t SECTION[] = L"Display";

// The API returns an unsigned value, and the cast turns a fallback of -1 back into -1, which the
// loading rules treat as absent.
std::int32_t read_int(const wchar_t* key, std::int32_t fallback, const std::wstring& path) {
    return static_cast<std::int32_t>(GetPrivateProfileIntW(SECTION, key, fallback, path.c_str()));
}

// The core looks in the folders for the drawings opened from now on.
void hand_reference_folders_to_core(const std::vector<std::wstring>& folders) {
    // The list holds pointers into the caller's strings, so these must stay alive and unchanged
    // during the call. The cast relies on wchar_t being 16 bits wide on Windows.
    std::vector<const std::uint16_t*> list;
    list.reserve(folders.size());
    for (const std::wstring& folder : folders)
        list.push_back(reinterpret_cast<const std::uint16_t*>(folder.c_str()));
    preview_set_reference_folders(list.data(), static_cast<std::uint32_t>(list.size()));
}

}  // namespace

void load_display_settings() {
    DisplaySettings& s = app.display_settings;
    // Resetting first means the early return below leaves plain defaults, with nothing left over
    // from an earlier load.
    s = DisplaySettings{};
    PWSTR folder = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &folder)) ||
        folder == nullptr) {
        // The shell allocates this string, and the caller has to free it even when the call fails.
        if (folder != nullptr) CoTaskMemFree(folder);
        return;
    }
    std::wstring path = folder;
    CoTaskMemFree(folder);
    path += L"\\Velkora";
    // CreateDirectoryW makes one level at a time, so the parent comes before the child. It also
    // fails when the folder already exists, the usual case after the first run, so the result is
    // not checked.
    CreateDirectoryW(path.c_str(), nullptr);
    path += L"\\QuarnelViewer";
    CreateDirectoryW(path.c_str(), nullptr);
    path += L"\\display.ini";
    s.ini_path = path;
    StoredDisplayValues stored;
    stored.light_canvas = read_int(L"LightCanvas", 0, path);
    stored.route_line_width = read_int(L"RouteLineWidth", -1, path);
    stored.marker_size_percent = read_int(L"MarkerSizePercent", -1, path);
    stored.line_weights = read_int(L"LineWeights", 0, path);
    stored.snaps = read_int(L"Snaps", 1, path);
    stored.snap_kinds = read_int(L"SnapKinds", -1, path);
    apply_stored_display_values(s, stored);
    std::wstring folder_text(32768, L'\0');
    const DWORD length = GetPrivateProfileStringW(SECTION, L"PlotStyleFolder", L"", folder_text.data(),
                                                  static_cast<DWORD>(folder_text.size()), path.c_str());
    // The returned length leaves out the terminator, so this cuts the buffer down to the text, or
    // to nothing when the key is absent.
    folder_text.resize(length);
    s.plot_style_folder = folder_text;
    // The buffer was just cut to the first text, so it needs its full size back before the second
    // read.
    folder_text.assign(32768, L'\0');
    const DWORD folders_length =
        GetPrivateProfileStringW(SECTION, L"ReferenceFolders", L"", folder_text.data(),
                                 static_cast<DWORD>(folder_text.size()), path.c_str());
    folder_text.resize(folders_length);
    s.reference_folders = reference_folders_of(folder_text);
    hand_reference_folders_to_core(s.reference_folders);
}

bool apply_display_settings(std::int32_t route_line_width, std::int32_t marker_size_percent) {
    DisplaySettings& s = app.display_settings;
    s.route_line_width = clamp_route_line_width(route_line_width);
    const std::int32_t percent = clamp_marker_size_percent(marker_size_percent);
    // Compared before the field is overwritten, so the font is rebuilt only for a real change
    // after clamping. The rebuild takes no argument, so the new percentage is stored before it.
    const bool marker_changed = percent != s.marker_size_percent;
    s.marker_size_percent = percent;
    if (marker_changed) create_marker_label_font();
    s.persist_succeeded = false;
    if (!s.ini_path.empty()) {
        const wchar_t* path = s.ini_path.c_str();
        // Each write has its own result, so a failure here does not keep the percentage from being
        // written.
        const bool wrote_width =
            WritePrivateProfileStringW(SECTION, L"RouteLineWidth",
                                       std::to_wstring(s.route_line_width).c_str(), path) != 0;
        const bool wrote_percent =
            WritePrivateProfileStringW(SECTION, L"MarkerSizePercent",
                                       std::to_wstring(s.marker_size_percent).c_str(), path) != 0;
        // Null for section, key and value flushes the cached profile, so the reads below check
        // what reached the file.
        WritePrivateProfileStringW(nullptr, nullptr, nullptr, path);
        s.persisted_route_line_width = read_int(L"RouteLineWidth", -1, s.ini_path);
        s.persisted_marker_size_percent = read_int(L"MarkerSizePercent", -1, s.ini_path);
        // A missing key reads as -1, which can't match a clamped value, so it counts as not saved.
        s.persist_succeeded = wrote_width && wrote_percent &&
                              s.persisted_route_line_width == s.route_line_width &&
                              s.persisted_marker_size_percent == s.marker_size_percent;
    }
    app.status_text = display_settings_status_text(s.persist_succeeded);
    request_redraw();
    // A null window would make InvalidateRect repaint every window on the desktop, hence the test.
    if (app.main_window != nullptr) InvalidateRect(app.main_window, nullptr, FALSE);
    return s.persist_succeeded;
}

bool apply_snap_kinds(std::uint32_t kinds) {
    DisplaySettings& s = app.display_settings;
    s.snap_kinds = kinds;
    bool saved = false;
    if (!s.ini_path.empty()) {
        const wchar_t* path = s.ini_path.c_str();
        saved = WritePrivateProfileStringW(SECTION, L"SnapKinds", std::to_wstring(kinds).c_str(), path) != 0;
        WritePrivateProfileStringW(nullptr, nullptr, nullptr, path);
        // The kinds are written as unsigned decimal, so the value read back is cast to unsigned
        // before comparing.
        saved = saved && static_cast<std::uint32_t>(read_int(L"SnapKinds", -1, s.ini_path)) == kinds;
    }
    app.status_text = saved ? L"捕捉类型已保存" : L"捕捉类型已应用 · 无法保存到本机";
    request_redraw();
    return saved;
}

bool apply_plot_style_folder(const std::wstring& folder) {
    DisplaySettings& s = app.display_settings;
    // Taken as given: blanks and quotes are not removed here as they are in plot_style_folder_of.
    s.plot_style_folder = folder;
    bool saved = false;
    if (!s.ini_path.empty()) {
        const wchar_t* path = s.ini_path.c_str();
        // An empty folder removes the key.
        saved = WritePrivateProfileStringW(SECTION, L"PlotStyleFolder",
                                           folder.empty() ? nullptr : folder.c_str(), path) != 0;
        WritePrivateProfileStringW(nullptr, nullptr, nullptr, path);
    }
    app.status_text = saved ? L"打印样式表文件夹已保存" : L"打印样式表文件夹已应用 · 无法保存到本机";
    request_redraw();
    return saved;
}

bool apply_reference_folders(const std::vector<std::wstring>& folders) {
    DisplaySettings& s = app.display_settings;
    s.reference_folders = folders;
    // Done before the file is touched, so the core gets the folders even when they can't be saved.
    hand_reference_folders_to_core(folders);
    bool saved = false;
    if (!s.ini_path.empty()) {
        const wchar_t* path = s.ini_path.c_str();
        // Loading splits this text again with reference_folders_of, so a repeated folder in the
        // list would come back only once.
        const std::wstring text = reference_folders_text(folders);
        // No folders removes the key.
        saved = WritePrivateProfileStringW(SECTION, L"ReferenceFolders",
                                           text.empty() ? nullptr : text.c_str(), path) != 0;
        WritePrivateProfileStringW(nullptr, nullptr, nullptr, path);
    }
    app.status_text =
        saved ? L"参照搜索路径已保存 · 重新打开图纸后生效" : L"参照搜索路径已应用 · 无法保存到本机";
    request_redraw();
    return saved;
}

}  // namespace cad::desktop
