/*
 * Applies the association entries to the current user's registry and opens the default-apps page.
 * Registering resolves the executable path, writes the entries in order and then notifies the
 * shell. Unregistering rebuilds the same entries from the path, checks that the stored open
 * commands belong to it, deletes the values and only then the keys this left empty. Registry
 * functions return their status instead of setting the last error, so the helpers copy it there
 * for the caller.
 */
#include "desktop/associations.h"

#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace cad::desktop {

namespace {

// Room for the longest path executable_path_form_ok accepts, 32767 characters, and its ending
// null.
constexpr DWORD PATH_BUFFER = 32768;

using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);

// RtlGetVersion is asked because GetVersionEx answers according to the application manifest. The
// module handle is borrowed and needs no release. The outputs are set only on success.
bool real_windows_version(std::uint32_t& major, std::uint32_t& build) {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr) return false;
    const auto get_version = reinterpret_cast<RtlGetVersionFunction>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
    if (get_version == nullptr) return false;
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);  // 276 bytes
    if (get_version(&info) != 0) return false;
    major = info.dwMajorVersion;
    build = info.dwBuildNumber;
    return true;
}

// ShellExecuteW answers with a number above 32 on success and an error code otherwise; the result
// is no real handle.
std::intptr_t shell_open(const wchar_t* url) {
    return reinterpret_cast<std::intptr_t>(
        ShellExecuteW(nullptr, L"open", url, nullptr, nullptr, SW_SHOWNORMAL));
}

void set_shell_error(std::intptr_t answer) {
    // An answer of 0 would read as "no error", so anything below 1 becomes a general failure.
    SetLastError(answer < 1 ? ERROR_GEN_FAILURE : static_cast<DWORD>(answer));
}

// Null selects the key's unnamed value. The pointer belongs to the entry and lasts only as long as
// it does.
const wchar_t* value_name_of(const RegistryEntry& entry) {
    return entry.value_name ? entry.value_name->c_str() : nullptr;
}

// The string an entry's value holds now; none when its key or value is missing or holds no string.
std::optional<std::wstring> read_registry_string(const RegistryEntry& entry) {
    // The first call asks only for the size in bytes, the second fetches the text. A value that
    // has outgrown the buffer in between counts as none.
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, entry.subkey.c_str(), value_name_of(entry), RRF_RT_REG_SZ, nullptr,
                     nullptr, &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_CURRENT_USER, entry.subkey.c_str(), value_name_of(entry), RRF_RT_REG_SZ, nullptr,
                     text.data(), &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    // Building from the pointer stops at the first null, so no padding from the buffer reaches the
    // comparison with the open command.
    return std::wstring(text.data());
}

// What is already gone counts as removed, so unregistering can be repeated.
bool missing(LSTATUS status) {
    return status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND;
}

// Returns false so that it can end a chain of "||", where it runs, and sets the error, only if the
// accepted statuses did not match.
bool fail_with(LSTATUS status) {
    SetLastError(static_cast<DWORD>(status));
    return false;
}

// Deletes one entry's value (`deleted` tells whether there was one); a missing key or value is no
// failure.
bool delete_registry_value(const RegistryEntry& entry, bool& deleted) {
    deleted = false;
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, entry.subkey.c_str(), 0, KEY_SET_VALUE, &key);
    if (missing(status)) return true;
    if (status != ERROR_SUCCESS) return fail_with(status);
    status = RegDeleteValueW(key, value_name_of(entry));
    RegCloseKey(key);
    deleted = status == ERROR_SUCCESS;
    return missing(status) || status == ERROR_SUCCESS || fail_with(status);
}

// Deletes a key that holds no value and no subkey; a key that holds something stays.
bool delete_empty_registry_key(const std::wstring& subkey) {
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, subkey.c_str(), 0, KEY_QUERY_VALUE, &key);
    if (missing(status)) return true;
    if (status != ERROR_SUCCESS) return fail_with(status);
    DWORD subkeys = 0;
    DWORD values = 0;
    status = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                              nullptr, nullptr, nullptr);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return fail_with(status);
    // The value count matters as much as the subkey count: RegDeleteKeyW refuses a key with
    // subkeys but would delete one together with its values.
    if (subkeys != 0 || values != 0) return true;
    status = RegDeleteKeyW(HKEY_CURRENT_USER, subkey.c_str());
    return missing(status) || status == ERROR_SUCCESS || fail_with(status);
}

}  // namespace

// Writes full_path only on success; each refusal leaves a last error.
bool resolve_executable_path(const std::wstring& path, std::wstring& full_path) {
    if (!executable_path_form_ok(path)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::vector<wchar_t> buffer(PATH_BUFFER, L'\0');
    const DWORD n = GetFullPathNameW(path.c_str(), PATH_BUFFER, buffer.data(), nullptr);
    // 0 means failure, and a result beyond the buffer is the size needed, with no usable path
    // written.
    if (n < 1 || n > PATH_BUFFER - 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::wstring full(buffer.data(), n);
    // Checked on the full form because normalising can change the ending: "C:\v.exe." becomes
    // "C:\v.exe".
    if (!has_exe_extension(full)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const DWORD attributes = GetFileAttributesW(full.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;  // its own error stays
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        SetLastError(ERROR_DIRECTORY);
        return false;
    }
    full_path = std::move(full);
    return true;
}

bool write_registry_string(const std::wstring& subkey, const std::optional<std::wstring>& value_name,
                           std::uint32_t type, const std::wstring& data, std::uint32_t byte_count) {
    HKEY key = nullptr;
    // Creates missing parent keys too, and opens the key if it exists.
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(status));
        return false;
    }
    // A byte count of 0 passes no data at all, as the REG_NONE entries need. For strings the count
    // must include the ending null.
    status =
        RegSetValueExW(key, value_name ? value_name->c_str() : nullptr, 0, type,
                       byte_count == 0 ? nullptr : reinterpret_cast<const BYTE*>(data.c_str()), byte_count);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(status));
        return false;
    }
    return true;
}

// The first entry the writer refuses ends the run: those before it stay written and the shell is
// not notified.
bool register_file_associations_with(const std::wstring& exe_path, const RegistryWriter& writer) {
    std::wstring full;
    if (!resolve_executable_path(exe_path, full)) return false;
    for (const RegistryEntry& entry : association_entries(full)) {
        if (!writer(entry)) return false;
    }
    // Makes the shell reload its associations, so that icons and "Open with" lists follow.
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return true;
}

bool register_file_associations(const std::wstring& exe_path) {
    return register_file_associations_with(exe_path, [](const RegistryEntry& e) {
        return write_registry_string(e.subkey, e.value_name, e.type, e.data, e.byte_count);
    });
}

// The executable must still exist, since the path is resolved first; an uninstaller has to call
// this before deleting it.
bool unregister_file_associations(const std::wstring& exe_path) {
    std::wstring full;
    if (!resolve_executable_path(exe_path, full)) return false;
    const std::vector<RegistryEntry> entries = association_entries(full);
    const std::wstring command = association_open_command(full);
    for (const RegistryEntry& entry : entries) {
        // Only the two open-command entries pass. Both are checked before anything is deleted,
        // ignoring letter case as file names do. A missing command does not stop the removal, so a
        // partial registration can be cleared.
        if (entry.data != command) continue;
        const std::optional<std::wstring> current = read_registry_string(entry);
        if (current &&
            CompareStringOrdinal(current->c_str(), static_cast<int>(current->size()), command.c_str(),
                                 static_cast<int>(command.size()), TRUE) != CSTR_EQUAL)
            return true;  // registered by another copy of the program
    }
    // The keys that held a deleted value, and the keys above them, are the ones that may be left empty
    // by this removal; an empty key that was there before stays.
    bool removed = true;
    std::vector<std::wstring> emptied;
    for (const RegistryEntry& entry : entries) {
        bool deleted = false;
        // The call stands left of "&&" so that it runs even after an earlier failure; one failure
        // still makes the result false.
        removed = delete_registry_value(entry, deleted) && removed;
        if (deleted) emptied.push_back(entry.subkey + L"\\");
    }
    for (const std::wstring& key : association_cleanup_keys(entries)) {
        // The backslash on both sides makes whole key names match: "Software\Classes\.dwg\" is a
        // prefix of "Software\Classes\.dwg\OpenWithProgids\" but not of a key named ".dwgx".
        const std::wstring prefix = key + L"\\";
        if (std::any_of(emptied.begin(), emptied.end(),
                        [&](const std::wstring& e) { return e.starts_with(prefix); }))
            removed = delete_empty_registry_key(key) && removed;
    }
    // Sent even after a failure, since some values may be gone.
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return removed;
}

bool open_default_apps_page(const DefaultAppsSystem& system) {
    std::uint32_t major = 0;
    std::uint32_t build = 0;
    // With an unknown or older version, or when the application's page does not open, the general
    // page is tried. The last error has meaning only if that fails too.
    if (system.version(major, build) && default_apps_page_for_app(major, build)) {
        const std::intptr_t answer = system.open_url(DEFAULT_APPS_APP_PAGE);
        if (answer > 32) return true;
        set_shell_error(answer);
    }
    const std::intptr_t answer = system.open_url(DEFAULT_APPS_PAGE);
    if (answer > 32) return true;
    set_shell_error(answer);
    return false;
}

bool open_default_apps_settings(HWND) {
    std::vector<wchar_t> buffer(PATH_BUFFER, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), PATH_BUFFER);
    // A truncated name is reported as the full buffer size, hence ">=".
    if (n == 0 || n >= PATH_BUFFER) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    // The application's page is addressed by its registered name, so the registration has to be in
    // place first.
    if (!register_file_associations(std::wstring(buffer.data(), n))) return false;
    return open_default_apps_page(DefaultAppsSystem{real_windows_version, shell_open});
}

}  // namespace cad::desktop
