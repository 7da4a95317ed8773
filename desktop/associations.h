// Per-user registration of the viewer for ".dwg" and ".dxf", its removal, and the default-apps page.
// The entries and the checks that need no system are here; the registry and shell calls are in
// associations_win.cpp. The setup program registers and unregisters through the program's own
// command-line modes, so that both use these entries.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cad::desktop {

constexpr wchar_t PROG_ID[] = L"QuarnelViewer.Drawing";
constexpr wchar_t REGISTERED_APP_NAME[] = L"QuarnelViewer";
constexpr std::uint32_t REGISTRY_STRING = 1;  // REG_SZ
constexpr std::uint32_t REGISTRY_NONE = 0;    // REG_NONE

// One value to write under HKEY_CURRENT_USER.
struct RegistryEntry {
    std::wstring subkey;
    std::optional<std::wstring> value_name;  // none: the key's unnamed value
    std::uint32_t type = REGISTRY_STRING;
    std::wstring data;
    std::uint32_t byte_count = 0;  // strings: 2 × (characters + 1); REG_NONE: 0
};

std::wstring association_open_command(const std::wstring& exe_path);
std::wstring association_icon_reference(const std::wstring& exe_path);
// The seventeen entries for a full executable path, in the order they are written.
std::vector<RegistryEntry> association_entries(const std::wstring& exe_path);

// The keys that removing the entries deletes once nothing is left in them: the keys of the entries and
// the keys above them up to "Software\Classes" (which stays, as "Software" does), deepest first, each
// once. Shared keys such as "Software\RegisteredApplications" are among them: they go only when the
// registration was all they held, as on a system where it created them.
std::vector<std::wstring> association_cleanup_keys(const std::vector<RegistryEntry>& entries);

// Steps of the path check that need no file system: length, no quote or null, absolute.
bool executable_path_form_ok(std::wstring_view path);
// At least 4 characters ending in ".exe", letter case ignored.
bool has_exe_extension(std::wstring_view path);

// Whether the default-apps page of the registered application is tried first on this version.
bool default_apps_page_for_app(std::uint32_t major, std::uint32_t build);
constexpr wchar_t DEFAULT_APPS_APP_PAGE[] = L"ms-settings:defaultapps?registeredAppUser=QuarnelViewer";
constexpr wchar_t DEFAULT_APPS_PAGE[] = L"ms-settings:defaultapps";

// The system calls, on Windows. On failure each leaves the reason as the thread's last error.
#ifdef _WIN32
}  // namespace cad::desktop
#include <windows.h>
namespace cad::desktop {

// Checks that a path names an existing executable file and gives its full form.
bool resolve_executable_path(const std::wstring& path, std::wstring& full_path);
// Creates or opens one key under HKEY_CURRENT_USER and sets one value.
bool write_registry_string(const std::wstring& subkey, const std::optional<std::wstring>& value_name,
                           std::uint32_t type, const std::wstring& data, std::uint32_t byte_count);
bool register_file_associations(const std::wstring& exe_path);
// Removes what register_file_associations writes for the program at exe_path: every entry's value,
// then each key of association_cleanup_keys that this left empty. Other programs' values under the same keys
// (their open-with entries, the default handler of ".dwg") stay. When the registration's open
// command names another executable, that copy owns it and nothing is removed. False, with the
// reason as the thread's last error, when the path is refused or a value or key could not be removed.
bool unregister_file_associations(const std::wstring& exe_path);
bool open_default_apps_settings(HWND owner);

// The same with the registry writer, the version query and the shell supplied, for tests.
using RegistryWriter = std::function<bool(const RegistryEntry&)>;
bool register_file_associations_with(const std::wstring& exe_path, const RegistryWriter& writer);
struct DefaultAppsSystem {
    std::function<bool(std::uint32_t& major, std::uint32_t& build)> version;  // false: unknown
    std::function<std::intptr_t(const wchar_t* url)> open_url;                // the shell's answer
};
// Opens the page after a registration that has already succeeded.
bool open_default_apps_page(const DefaultAppsSystem& system);
#endif

}  // namespace cad::desktop
