/*
 * Builds the registry values that tie the viewer to ".dwg" and ".dxf" as plain data; nothing here
 * touches the registry. The executable path is turned into an open command and an icon reference,
 * which association_entries places in a fixed list. association_cleanup_keys derives the keys to
 * delete from that same list, so an entry added there is covered by removal as well. The path and
 * version checks depend on their arguments alone.
 */
#include "desktop/associations.h"

#include <algorithm>
#include <iterator>

namespace cad::desktop {

namespace {

// The last part must equal PROG_ID: the extension entries name the class by PROG_ID, and Windows
// looks it up under "Software\Classes".
constexpr wchar_t PROG_ID_KEY[] = L"Software\\Classes\\QuarnelViewer.Drawing";
constexpr wchar_t APPLICATION_KEY[] = L"Software\\Classes\\Applications\\Brenlow.exe";
constexpr wchar_t CAPABILITIES_KEY[] = L"Software\\Classes\\QuarnelViewer.Drawing\\Capabilities";
constexpr wchar_t APPLICATION_NAME[] = L"CAD查看器桌面端";
constexpr wchar_t APPLICATION_DESCRIPTION[] = L"CAD查看器桌面端：只读查看 DWG / DXF 图纸，并按线号查找。";

// The size counts the ending null, two bytes a character: empty data gives 2, ten characters give
// 22. It is taken before data is moved from.
RegistryEntry string_entry(std::wstring subkey, std::optional<std::wstring> name, std::wstring data) {
    const auto bytes = static_cast<std::uint32_t>(2 * (data.size() + 1));
    return RegistryEntry{std::move(subkey), std::move(name), REGISTRY_STRING, std::move(data), bytes};
}

}  // namespace

// The shell puts the drawing's path in place of %1, and the quotes keep paths with spaces whole.
// Unregistering compares this exact text, so after a change of format older registrations look
// like another copy's.
std::wstring association_open_command(const std::wstring& exe_path) {
    return L"\"" + exe_path + L"\" \"%1\"";
}

std::wstring association_icon_reference(const std::wstring& exe_path) {
    return L"\"" + exe_path + L"\",0";
}

std::vector<RegistryEntry> association_entries(const std::wstring& exe_path) {
    const std::wstring command = association_open_command(exe_path);
    const std::wstring icon = association_icon_reference(exe_path);
    const std::wstring prog = PROG_ID_KEY;
    const std::wstring application = APPLICATION_KEY;
    const std::wstring capabilities = CAPABILITIES_KEY;
    std::vector<RegistryEntry> entries;
    entries.reserve(17);
    entries.push_back(string_entry(prog, std::nullopt, L"Quarnel 图纸"));
    entries.push_back(string_entry(prog, L"FriendlyTypeName", L"Quarnel DWG / DXF 图纸"));
    entries.push_back(string_entry(prog + L"\\DefaultIcon", std::nullopt, icon));
    entries.push_back(string_entry(prog + L"\\shell\\open\\command", std::nullopt, command));
    entries.push_back(string_entry(application, L"FriendlyAppName", APPLICATION_NAME));
    entries.push_back(string_entry(application + L"\\DefaultIcon", std::nullopt, icon));
    entries.push_back(string_entry(application + L"\\shell\\open\\command", std::nullopt, command));
    entries.push_back(string_entry(application + L"\\SupportedTypes", L".dwg", L""));
    entries.push_back(string_entry(application + L"\\SupportedTypes", L".dxf", L""));
    entries.push_back(string_entry(capabilities, L"ApplicationName", APPLICATION_NAME));
    entries.push_back(string_entry(capabilities, L"ApplicationDescription", APPLICATION_DESCRIPTION));
    entries.push_back(string_entry(capabilities, L"ApplicationIcon", icon));
    entries.push_back(string_entry(capabilities + L"\\FileAssociations", L".dwg", PROG_ID));
    entries.push_back(string_entry(capabilities + L"\\FileAssociations", L".dxf", PROG_ID));
    // Here the value's name carries the information and the data is empty. It offers the program
    // under "Open with" and leaves the extension's default handler alone.
    entries.push_back(RegistryEntry{L"Software\\Classes\\.dwg\\OpenWithProgids", std::wstring(PROG_ID),
                                    REGISTRY_NONE, L"", 0});
    entries.push_back(RegistryEntry{L"Software\\Classes\\.dxf\\OpenWithProgids", std::wstring(PROG_ID),
                                    REGISTRY_NONE, L"", 0});
    // Written last, once the capabilities key it points to is filled.
    entries.push_back(string_entry(L"Software\\RegisteredApplications", REGISTERED_APP_NAME, capabilities));
    return entries;
}

std::vector<std::wstring> association_cleanup_keys(const std::vector<RegistryEntry>& entries) {
    constexpr std::wstring_view SHARED[] = {L"Software", L"Software\\Classes"};
    const auto shared = [&](std::wstring_view key) {
        return std::find(std::begin(SHARED), std::end(SHARED), key) != std::end(SHARED);
    };
    std::vector<std::wstring> keys;
    for (const RegistryEntry& entry : entries) {
        std::wstring_view key = entry.subkey;
        // Climbs one level a turn: "Software\Classes\.dwg\OpenWithProgids" yields itself and
        // "Software\Classes\.dwg", then stops. The stop compares exact spelling, so entries must
        // write the shared keys as in SHARED.
        while (!key.empty() && !shared(key)) {
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.emplace_back(key);
            const std::size_t cut = key.rfind(L'\\');
            key = cut == std::wstring_view::npos ? std::wstring_view{} : key.substr(0, cut);
        }
    }
    const auto depth = [](const std::wstring& key) { return std::count(key.begin(), key.end(), L'\\'); };
    // A key has more backslashes than its parent, so children are deleted first and the parent can
    // then be found empty.
    std::stable_sort(keys.begin(), keys.end(),
                     [&](const std::wstring& a, const std::wstring& b) { return depth(a) > depth(b); });
    return keys;
}

bool executable_path_form_ok(std::wstring_view path) {
    // More than two characters also makes path[2] below valid.
    if (path.size() <= 2 || path.size() > 32767) return false;
    for (const wchar_t c : path) {
        if (c == L'"' || c == L'\0') return false;
    }
    // "C:viewer.exe" is refused, being relative to the drive's current directory.
    const bool drive = path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
    const bool share = path[0] == L'\\' && path[1] == L'\\';
    return drive || share;
}

bool has_exe_extension(std::wstring_view path) {
    if (path.size() < 4) return false;
    const std::wstring_view tail = path.substr(path.size() - 4);
    constexpr wchar_t LOWER[] = L".exe";
    for (std::size_t i = 0; i < 4; ++i) {
        wchar_t c = tail[i];
        // Folds ASCII letters only, so the result does not depend on the locale.
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c != LOWER[i]) return false;
    }
    return true;
}

bool default_apps_page_for_app(std::uint32_t major, std::uint32_t build) {
    // Windows 11 still reports major version 10 and starts at build 22000; 10 with 19045 gives
    // false.
    return major > 10 || (major == 10 && build > 21999);
}

}  // namespace cad::desktop
