// Registration, the route digest, the notices' folder checks and display.ini, in process.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/app_state.h"
#include "desktop/associations.h"
#include "desktop/diagnostics.h"
#include "desktop/display_ini.h"
#include "desktop/notices.h"

namespace cad::desktop {
namespace {

// A scratch folder of this process under the temporary folder, removed with its files.
class ScratchFolder {
public:
    // GetTempPathW ends its answer with a backslash, so the name is appended directly. The process
    // id keeps test programs running side by side apart, but folders made one after another in one
    // process share the same path.
    ScratchFolder() {
        wchar_t temp[MAX_PATH + 1];
        GetTempPathW(MAX_PATH + 1, temp);
        path_ = std::wstring(temp) + L"brenlow-shell-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(path_.c_str(), nullptr);
    }
    // Waits for the removal, up to 30 seconds, because the next test in this process uses the same
    // folder name. CreateProcessW may write to its command line, so it gets the string's own
    // buffer and not a constant, and the quotes keep a path with spaces in one piece.
    ~ScratchFolder() {
        std::wstring command = L"cmd /c rmdir /s /q \"" + path_ + L"\"";
        STARTUPINFOW si{};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi{};
        if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                           nullptr, &si, &pi)) {
            WaitForSingleObject(pi.hProcess, 30000);
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
        }
    }
    // Replaces a file of the same name. The length comes from strlen, so the content ends at its
    // first zero byte.
    std::wstring file(const std::wstring& name, const char* content = "x") const {
        const std::wstring p = path_ + L"\\" + name;
        HANDLE h =
            CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        WriteFile(h, content, static_cast<DWORD>(strlen(content)), &written, nullptr);
        CloseHandle(h);
        return p;
    }
    std::wstring folder(const std::wstring& name) const {
        const std::wstring p = path_ + L"\\" + name;
        CreateDirectoryW(p.c_str(), nullptr);
        return p;
    }
    const std::wstring& path() const { return path_; }

private:
    // Holds no trailing backslash; callers add one before a name.
    std::wstring path_;
};

TEST(Shell, ExecutablePathChecks) {
    ScratchFolder scratch;
    const std::wstring exe = scratch.file(L"Viewer.EXE");
    const std::wstring folder = scratch.folder(L"x.exe");
    const std::wstring com = scratch.file(L"viewer.com");
    // The extension is accepted in upper case, but a quote, a relative path and another extension
    // are refused as invalid. A folder gets its own error even though it is named like a program,
    // and a missing file is told apart from a missing folder.
    const struct {
        std::wstring path;
        bool ok;
        DWORD error;
    } cases[] = {
        {exe, true, 0},
        {scratch.path() + L"\\a\"b.exe", false, ERROR_INVALID_PARAMETER},
        {L"Brenlow.exe", false, ERROR_INVALID_PARAMETER},
        {folder, false, ERROR_DIRECTORY},
        {com, false, ERROR_INVALID_PARAMETER},
        {scratch.path() + L"\\missing.exe", false, ERROR_FILE_NOT_FOUND},
        {scratch.path() + L"\\no\\such\\missing.exe", false, ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.path));
        std::wstring full;
        // Cleared so that the code read afterwards comes from this call and not from an earlier
        // one.
        SetLastError(0);
        EXPECT_EQ(resolve_executable_path(c.path, full), c.ok);
        if (!c.ok) {
            EXPECT_EQ(GetLastError(), c.error);
        }
        // Nothing is written for a refused path.
        int writes = 0;
        SetLastError(0);
        // The writer passed in only counts, so this check leaves the registry alone. An accepted
        // path yields 17 entries, a refused one none.
        EXPECT_EQ(register_file_associations_with(c.path,
                                                  [&](const RegistryEntry&) {
                                                      ++writes;
                                                      return true;
                                                  }),
                  c.ok);
        EXPECT_EQ(writes, c.ok ? 17 : 0);
    }
}

TEST(Shell, AWriterFailureStopsAtItsEntry) {
    ScratchFolder scratch;
    const std::wstring exe = scratch.file(L"Brenlow.exe");
    std::vector<std::wstring> written;
    SetLastError(0);
    const bool ok = register_file_associations_with(exe, [&](const RegistryEntry& e) {
        // Accepts four entries and refuses the fifth. The error set here must still be readable
        // after the function returns, so nothing on the way out may overwrite it.
        if (written.size() == 4) {
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        written.push_back(e.subkey);
        return true;
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // Fatal on a mismatch, because the next line reads element 3.
    ASSERT_EQ(written.size(), 4u);
    EXPECT_EQ(written[3], L"Software\\Classes\\QuarnelViewer.Drawing\\shell\\open\\command");
}

TEST(Shell, RegistryValuesKeepTheirTypesAndSizes) {
    ScratchFolder scratch;
    const std::wstring exe = scratch.file(L"Brenlow.exe");
    // Writes to the real registry of the current user, and the loop then reads each entry back.
    ASSERT_TRUE(register_file_associations(exe));
    std::wstring full;
    ASSERT_TRUE(resolve_executable_path(exe, full));
    for (const RegistryEntry& e : association_entries(full)) {
        SCOPED_TRACE(::testing::PrintToString(e.subkey));
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, e.subkey.c_str(), 0, KEY_QUERY_VALUE, &key),
                  ERROR_SUCCESS);
        // Starts at a type that is not expected. A start of 0 would equal REG_NONE and let a
        // failed query pass for those entries.
        DWORD type = 99;
        DWORD size = 0;
        EXPECT_EQ(RegQueryValueExW(key, e.value_name ? e.value_name->c_str() : nullptr, nullptr, &type,
                                   nullptr, &size),
                  ERROR_SUCCESS);
        // The size is in bytes, so half of it counts wide characters. The extra zero element ends
        // the string even if the stored value had no terminator.
        std::vector<wchar_t> data(size / 2 + 1, L'\0');
        DWORD size2 = size;
        RegQueryValueExW(key, e.value_name ? e.value_name->c_str() : nullptr, nullptr, nullptr,
                         reinterpret_cast<BYTE*>(data.data()), &size2);
        RegCloseKey(key);
        EXPECT_EQ(type, e.type);
        // A string is stored with its terminator at two bytes a character, so three characters
        // take 2 * (3 + 1) = 8 bytes. REG_NONE entries carry no data.
        EXPECT_EQ(size, e.type == REG_NONE ? 0u : 2 * (e.data.size() + 1));
        if (e.type == REG_SZ) {
            EXPECT_EQ(std::wstring(data.data()), e.data);
        }
    }
}

// Whether a value (a null name: the unnamed one) is set under HKEY_CURRENT_USER.
bool has_value(const wchar_t* subkey, const wchar_t* name) {
    // With no buffers given the call just reports whether the value exists, and RRF_RT_ANY accepts
    // it whatever its type.
    return RegGetValueW(HKEY_CURRENT_USER, subkey, name, RRF_RT_ANY, nullptr, nullptr, nullptr) ==
           ERROR_SUCCESS;
}

bool has_key(const std::wstring& subkey) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// The uninstaller's removal: the program's own entries and the keys they leave empty go; another
// program's default handler and open-with entry under the same extension key stay, and a
// registration of another copy of the program is left to that copy.
TEST(Shell, UnregisteringRemovesOnlyTheProgramsOwnEntries) {
    ScratchFolder scratch;
    const std::wstring exe = scratch.file(L"Brenlow.exe");
    const std::wstring other_copy = scratch.file(L"Other.exe");
    std::wstring full;
    ASSERT_TRUE(resolve_executable_path(exe, full));
    const std::vector<RegistryEntry> entries = association_entries(full);
    // Starts from a clean slate, since a registration may remain from before, such as the one the
    // previous test makes.
    for (const std::wstring& key : association_cleanup_keys(entries))
        RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
    RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\RegisteredApplications", REGISTERED_APP_NAME);
    // Another program: the default handler of ".dwg", an open-with entry and a registered application.
    ASSERT_TRUE(
        write_registry_string(L"Software\\Classes\\.dwg", std::nullopt, REG_SZ, L"Other.Drawing", 28));
    ASSERT_TRUE(write_registry_string(L"Software\\Classes\\.dwg\\OpenWithProgids", L"Other.Drawing", REG_NONE,
                                      L"", 0));
    // The last argument is the size in bytes with the terminator: "x" is two wide characters, so
    // 4.
    ASSERT_TRUE(write_registry_string(L"Software\\RegisteredApplications", L"OtherViewer", REG_SZ, L"x", 4));

    ASSERT_TRUE(register_file_associations(exe));
    SetLastError(0);
    EXPECT_TRUE(unregister_file_associations(other_copy));  // not its registration: nothing goes
    // All entries must still be there after the call with the other copy, which returned true
    // because having nothing to remove is no failure.
    for (const RegistryEntry& e : entries) {
        EXPECT_TRUE(has_value(e.subkey.c_str(), e.value_name ? e.value_name->c_str() : nullptr))
            << ::testing::PrintToString(e.subkey);
    }

    EXPECT_TRUE(unregister_file_associations(exe));
    for (const RegistryEntry& e : entries) {
        EXPECT_FALSE(has_value(e.subkey.c_str(), e.value_name ? e.value_name->c_str() : nullptr))
            << ::testing::PrintToString(e.subkey);
    }
    for (const std::wstring& key : association_cleanup_keys(entries)) {
        if (key == L"Software\\Classes\\Applications") continue;  // other programs' keys may be below it
        // These three keys still hold the other program's values written above, so they have to
        // stay. The remaining keys held nothing but the program's entries and must be gone.
        const bool kept = key == L"Software\\Classes\\.dwg" ||
                          key == L"Software\\Classes\\.dwg\\OpenWithProgids" ||
                          key == L"Software\\RegisteredApplications";
        EXPECT_EQ(has_key(key), kept) << ::testing::PrintToString(key);
    }
    EXPECT_TRUE(has_value(L"Software\\Classes\\.dwg", nullptr));
    EXPECT_TRUE(has_value(L"Software\\Classes\\.dwg\\OpenWithProgids", L"Other.Drawing"));
    EXPECT_TRUE(has_value(L"Software\\RegisteredApplications", L"OtherViewer"));
    // Nothing left to remove: still true.
    EXPECT_TRUE(unregister_file_associations(exe));
    // A path that is no program is refused.
    SetLastError(0);
    EXPECT_FALSE(unregister_file_associations(scratch.path() + L"\\missing.exe"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    // Takes away what the test wrote in the other program's name.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\.dwg");
    RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\RegisteredApplications", L"OtherViewer");
}

TEST(Shell, DefaultAppsPages) {
    struct Case {
        std::uint32_t major, build;
        bool version_known;
        // The replies of open_url in the order of its calls; opened lists the pages expected in
        // that same order.
        std::vector<std::intptr_t> answers;
        std::vector<std::wstring> opened;
        bool ok;
        DWORD error;
    };
    // Build 22000 is the first that gets the page of the app itself, and major version 11 gets it
    // whatever the build. An unknown version falls back to the general page. As with ShellExecute,
    // results above 32 mean success, so 31 leads to a second try with the general page. A final
    // failure turns into the last error: 5 stays 5, and 0, which names no error, becomes
    // ERROR_GEN_FAILURE.
    const Case cases[] = {
        {10, 21999, true, {42}, {DEFAULT_APPS_PAGE}, true, 0},
        {10, 22000, true, {42}, {DEFAULT_APPS_APP_PAGE}, true, 0},
        {11, 0, true, {42}, {DEFAULT_APPS_APP_PAGE}, true, 0},
        {10, 22000, true, {31, 42}, {DEFAULT_APPS_APP_PAGE, DEFAULT_APPS_PAGE}, true, 0},
        {10, 19045, true, {0}, {DEFAULT_APPS_PAGE}, false, ERROR_GEN_FAILURE},
        {10, 19045, true, {5}, {DEFAULT_APPS_PAGE}, false, 5},
        {11, 0, false, {42}, {DEFAULT_APPS_PAGE}, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.major << "." << c.build);
        std::vector<std::wstring> opened;
        std::size_t next = 0;
        DefaultAppsSystem system;
        system.version = [&](std::uint32_t& major, std::uint32_t& build) {
            major = c.major;
            build = c.build;
            return c.version_known;
        };
        system.open_url = [&](const wchar_t* url) {
            opened.push_back(url);
            // Once the replies run out the answer is 0, a failure, so an unexpected extra call
            // shows up in the list of opened pages.
            return next < c.answers.size() ? c.answers[next++] : std::intptr_t{0};
        };
        SetLastError(0);
        EXPECT_EQ(open_default_apps_page(system), c.ok);
        EXPECT_EQ(opened, c.opened);
        if (!c.ok) {
            EXPECT_EQ(GetLastError(), c.error);
        }
    }
}

TEST(Shell, RouteDigest) {
    // (1, 2)–(1, 0) and (1, 0)–(0, 0), in either order and direction.
    const std::vector<std::vector<RouteSegment>> inputs = {
        {{1, 2, 1, 0}, {1, 0, 0, 0}}, {{1, 0, 0, 0}, {1, 2, 1, 0}}, {{0, 0, 1, 0}, {1, 0, 1, 2}}};
    // All three inputs must reach the same bytes before hashing, so the digest depends on the
    // route's shape and not on how its segments were collected.
    for (const auto& in : inputs) {
        EXPECT_EQ(sha256_hex(*canonical_route_bytes(in)),
                  "4c334786c0dd2589d9038faa833276ffe8e2d0713e1bfa9e97f902ba13193956");
    }
    EXPECT_EQ(sha256_hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // Without a drawing the answer is an empty string, not the digest of zero bytes checked above,
    // so the two cases can be told apart.
    app.current_snapshot = nullptr;
    EXPECT_EQ(hash_route_geometry(), "");
}

TEST(Shell, NoticesFolderChecks) {
    ScratchFolder scratch;
    const std::wstring plain = scratch.file(L"plain", "abc");
    EXPECT_TRUE(file_matches_bytes(plain, "abc", 3));
    EXPECT_FALSE(file_matches_bytes(plain, "abd", 3));
    // Two bytes that match the start of a three-byte file are not enough; the lengths have to
    // agree as well.
    EXPECT_FALSE(file_matches_bytes(plain, "ab", 2));
    // A folder is no match even for zero bytes.
    EXPECT_FALSE(file_matches_bytes(scratch.folder(L"dir"), "", 0));
    EXPECT_FALSE(file_matches_bytes(scratch.path() + L"\\missing", "abc", 3));
    // A large file compares across chunks.
    std::string big(200000, 'q');
    big[150000] = 'r';
    const std::wstring large = scratch.file(L"large", big.c_str());
    EXPECT_TRUE(file_matches_bytes(large, big.data(), big.size()));
    // Only the copy in memory changes. The file keeps its "r" at offset 150000, so the difference
    // lies far behind the start.
    big[150000] = 'q';
    EXPECT_FALSE(file_matches_bytes(large, big.data(), big.size()));

    const std::wstring deep = scratch.path() + L"\\a\\b\\c";
    // With false the function only tells whether the chain could exist, and the attribute check
    // shows that nothing was created. With true it makes all three levels.
    EXPECT_TRUE(ensure_directory_chain(deep, false));
    EXPECT_EQ(GetFileAttributesW(deep.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(ensure_directory_chain(deep, true));
    EXPECT_NE(GetFileAttributesW(deep.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_TRUE(ensure_directory_chain(deep, false));
    // The parent is a plain file, so no folder can be made below it, and the dry check already
    // says so.
    EXPECT_FALSE(ensure_directory_chain(plain + L"\\x", false));
    EXPECT_FALSE(ensure_directory_chain(plain + L"\\x", true));
    // This test program carries no notices resources.
    EXPECT_EQ(export_notices(scratch.path() + L"\\out", false), NOTICES_RESOURCE_MISSING);
    EXPECT_EQ(export_notices(scratch.path() + L"\\out", true), NOTICES_RESOURCE_MISSING);
    // The empty folder name is reported although the resources are missing too, so the folder is
    // checked first.
    EXPECT_EQ(export_notices(L"", false), NOTICES_BAD_DIRECTORY);
    // The failed exports must not leave an empty target folder behind.
    EXPECT_EQ(GetFileAttributesW((scratch.path() + L"\\out").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(has_source_components_resource());
}

TEST(Shell, ApplyingDisplaySettings) {
    ScratchFolder scratch;
    // The settings are shared by the whole program, so they are saved here and put back at the
    // end.
    const DisplaySettings saved = app.display_settings;
    app.display_settings = DisplaySettings{};
    app.display_settings.ini_path = scratch.path() + L"\\display.ini";
    // Values out of range are pulled to the nearest limit before they are applied and saved: 45
    // becomes 30 and 20 becomes 50.
    EXPECT_TRUE(apply_display_settings(45, 20));
    EXPECT_EQ(app.display_settings.route_line_width, 30);
    EXPECT_EQ(app.display_settings.marker_size_percent, 50);
    EXPECT_EQ(app.display_settings.persisted_route_line_width, 30);
    EXPECT_EQ(app.display_settings.persisted_marker_size_percent, 50);
    // The default of -1 would come back if the key were missing, so 30 proves that the value
    // reached the file.
    EXPECT_EQ(GetPrivateProfileIntW(L"Display", L"RouteLineWidth", -1, app.display_settings.ini_path.c_str()),
              30u);
    EXPECT_EQ(app.status_text, L"显示参数已保存 · 下次打开继续使用");

    // No folder: the values apply, nothing is written.
    app.display_settings = DisplaySettings{};
    // Both values are within range and stay as given. The persisted width remains at -1, so what
    // is in use can be told from what was saved.
    EXPECT_FALSE(apply_display_settings(7, 150));
    EXPECT_EQ(app.display_settings.route_line_width, 7);
    EXPECT_EQ(app.display_settings.marker_size_percent, 150);
    EXPECT_EQ(app.display_settings.persisted_route_line_width, -1);
    EXPECT_FALSE(app.display_settings.persist_succeeded);
    EXPECT_EQ(app.status_text, L"显示参数已应用 · 无法保存到本机");
    app.display_settings = saved;
}

}  // namespace
}  // namespace cad::desktop
