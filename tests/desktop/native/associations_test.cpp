/*
 * Checks the calculations behind file association: the registry entries for one executable path,
 * the keys to clean up afterwards, the tests a path must pass and the choice of the settings page.
 * The tests compare returned values and write nothing to the registry themselves.
 * association_entries builds the entries from the path and association_cleanup_keys derives its
 * keys from that list, so a changed entry can alter the expected results of both of the first two
 * tests. The path checks are separate, form and .exe ending, and a path can pass one and fail the
 * other.
 */
#include "desktop/associations.h"

#include <gtest/gtest.h>

namespace cad::desktop {
namespace {

// The expected list is compared by position, so the order of the entries is fixed here too. The
// key under Applications uses the last part of the path, while the icon and the open command carry
// the whole path in quotes, which keeps the space in Program Files from splitting it.
TEST(Associations, SeventeenEntriesForAPath) {
    const std::wstring exe = L"C:\\Program Files\\Quarnel\\Brenlow.exe";
    const std::wstring icon = L"\"C:\\Program Files\\Quarnel\\Brenlow.exe\",0";
    const std::wstring open = L"\"C:\\Program Files\\Quarnel\\Brenlow.exe\" \"%1\"";
    const std::wstring prog = L"Software\\Classes\\QuarnelViewer.Drawing";
    const std::wstring app = L"Software\\Classes\\Applications\\Brenlow.exe";
    const std::wstring caps = prog + L"\\Capabilities";
    const struct {
        std::wstring key;
        const wchar_t* name;  // null: unnamed
        // 1 is REG_SZ and 0 is REG_NONE. The OpenWithProgids entries use 0 because there the
        // value's name carries the ProgID and the data stays empty.
        std::uint32_t type;
        std::wstring data;
    } expected[] = {
        {prog, nullptr, 1, L"Quarnel 图纸"},
        {prog, L"FriendlyTypeName", 1, L"Quarnel DWG / DXF 图纸"},
        {prog + L"\\DefaultIcon", nullptr, 1, icon},
        {prog + L"\\shell\\open\\command", nullptr, 1, open},
        {app, L"FriendlyAppName", 1, L"CAD查看器桌面端"},
        {app + L"\\DefaultIcon", nullptr, 1, icon},
        {app + L"\\shell\\open\\command", nullptr, 1, open},
        {app + L"\\SupportedTypes", L".dwg", 1, L""},
        {app + L"\\SupportedTypes", L".dxf", 1, L""},
        {caps, L"ApplicationName", 1, L"CAD查看器桌面端"},
        {caps, L"ApplicationDescription", 1, L"CAD查看器桌面端：只读查看 DWG / DXF 图纸，并按线号查找。"},
        {caps, L"ApplicationIcon", 1, icon},
        {caps + L"\\FileAssociations", L".dwg", 1, L"QuarnelViewer.Drawing"},
        {caps + L"\\FileAssociations", L".dxf", 1, L"QuarnelViewer.Drawing"},
        {L"Software\\Classes\\.dwg\\OpenWithProgids", L"QuarnelViewer.Drawing", 0, L""},
        {L"Software\\Classes\\.dxf\\OpenWithProgids", L"QuarnelViewer.Drawing", 0, L""},
        {L"Software\\RegisteredApplications", L"QuarnelViewer", 1, caps},
    };
    const auto entries = association_entries(exe);
    // A different count ends the test here, because the loop indexes expected with positions taken
    // from entries.
    ASSERT_EQ(entries.size(), std::size(expected));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i + 1);
        const RegistryEntry& e = entries[i];
        EXPECT_EQ(e.subkey, expected[i].key);
        // An unnamed value is an empty optional, not an empty string. The condition below avoids
        // dereferencing an empty one after this check has failed.
        EXPECT_EQ(e.value_name.has_value(), expected[i].name != nullptr);
        if (expected[i].name != nullptr && e.value_name) {
            EXPECT_EQ(*e.value_name, expected[i].name);
        }
        EXPECT_EQ(e.type, expected[i].type);
        EXPECT_EQ(e.data, expected[i].data);
        // The count covers UTF-16 units with the terminating null: the 21 characters of
        // QuarnelViewer.Drawing give 44 bytes, and an empty string of type 1 still gives 2.
        EXPECT_EQ(e.byte_count, e.type == 0 ? 0u : 2 * (expected[i].data.size() + 1));
        // The extension keys' own default handler is never written.
        EXPECT_FALSE(e.subkey == L"Software\\Classes\\.dwg" || e.subkey == L"Software\\Classes\\.dxf");
    }
}

// What removing the registration deletes when it is left empty: every key the entries name and the
// keys above them up to Software\Classes, the deepest first.
TEST(Associations, CleanupKeysStopAtSoftwareClasses) {
    const std::wstring prog = L"Software\\Classes\\QuarnelViewer.Drawing";
    const std::wstring app = L"Software\\Classes\\Applications\\Brenlow.exe";
    // Depth is the number of key parts, and keys of equal depth keep the order in which the
    // entries first lead to them. The Applications open command has 7 parts and comes first;
    // RegisteredApplications has 2 and comes last. A parent must follow its children, or it would
    // not be empty yet when its turn comes.
    const std::vector<std::wstring> expected = {
        app + L"\\shell\\open\\command",
        prog + L"\\shell\\open\\command",
        app + L"\\shell\\open",
        prog + L"\\shell\\open",
        app + L"\\DefaultIcon",
        app + L"\\shell",
        app + L"\\SupportedTypes",
        prog + L"\\Capabilities\\FileAssociations",
        prog + L"\\DefaultIcon",
        prog + L"\\shell",
        app,
        prog + L"\\Capabilities",
        L"Software\\Classes\\.dwg\\OpenWithProgids",
        L"Software\\Classes\\.dxf\\OpenWithProgids",
        prog,
        L"Software\\Classes\\Applications",
        L"Software\\Classes\\.dwg",
        L"Software\\Classes\\.dxf",
        L"Software\\RegisteredApplications",
    };
    EXPECT_EQ(association_cleanup_keys(association_entries(L"C:\\Brenlow\\Brenlow.exe")), expected);
    // Software and Software\Classes are never among them.
    const std::vector<RegistryEntry> entries = {
        {L"Software\\RegisteredApplications", L"X", REGISTRY_STRING, L"y", 4},
        {L"Software\\Classes\\Applications\\Other.exe", L"X", REGISTRY_STRING, L"y", 4},
        {L"Software\\Classes", L"X", REGISTRY_STRING, L"y", 4},
    };
    // The first entry moves to the end because its key is the shallowest, and the entry on
    // Software\Classes itself adds nothing.
    EXPECT_EQ(
        association_cleanup_keys(entries),
        (std::vector<std::wstring>{L"Software\\Classes\\Applications\\Other.exe",
                                   L"Software\\Classes\\Applications", L"Software\\RegisteredApplications"}));
}

TEST(Associations, PathForm) {
    const struct {
        const wchar_t* path;
        bool ok;
    } cases[] = {
        {L"C:\\a\\b.exe", true},  {L"c:/a/b.exe", true},   {L"\\\\srv\\share\\b.exe", true},
        {L"C:\\a\"b.exe", false}, {L"Brenlow.exe", false}, {L"C:", false},
        {L"C:a.exe", false},      {L"\\a\\b.exe", false},  {L"", false},
        {L"C:\\", true},  // long enough in form; the extension test refuses it later
    };
    for (const auto& c : cases)
        EXPECT_EQ(executable_path_form_ok(c.path), c.ok) << testing::PrintToString(std::wstring(c.path));
    // The explicit length 9 keeps the null inside the string; built from a plain pointer, the path
    // would end at C:\a and pass.
    EXPECT_FALSE(executable_path_form_ok(std::wstring(L"C:\\a\0.exe", 9)));
    // The limit is 32767 characters: 3 for the drive and root plus 32765 makes 32768 and is
    // refused, while one fewer is accepted.
    EXPECT_FALSE(executable_path_form_ok(L"C:\\" + std::wstring(32765, L'a')));
    EXPECT_TRUE(executable_path_form_ok(L"C:\\" + std::wstring(32764, L'a')));
}

// The last four characters decide, in any mix of capitals, so a bare .exe passes and a trailing
// space fails.
TEST(Associations, ExeExtension) {
    const struct {
        const wchar_t* path;
        bool ok;
    } cases[] = {{L"C:\\a.exe", true}, {L"C:\\a.EXE", true}, {L"C:\\a.ExE", true},   {L"C:\\a.com", false},
                 {L".exe", true},      {L"exe", false},      {L"C:\\a.exe ", false}, {L"C:\\a_exe", false}};
    for (const auto& c : cases)
        EXPECT_EQ(has_exe_extension(c.path), c.ok) << testing::PrintToString(std::wstring(c.path));
}

// Major version 10 needs build 22000 or above, a higher major version passes with any build tried
// here, and a lower one fails even with build 30000.
TEST(Associations, DefaultAppsPageByVersion) {
    const struct {
        std::uint32_t major, build;
        bool app_page;
    } cases[] = {{10, 21999, false}, {10, 22000, true}, {11, 0, true}, {6, 30000, false}, {10, 19045, false}};
    for (const auto& c : cases)
        EXPECT_EQ(default_apps_page_for_app(c.major, c.build), c.app_page) << c.major << "." << c.build;
}

}  // namespace
}  // namespace cad::desktop
