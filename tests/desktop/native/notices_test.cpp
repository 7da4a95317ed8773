/*
 * Tests which notice files are offered for export and the path helpers used for writing them. The
 * export list pairs resource numbers with file names, two of which carry the release version. The
 * path tests cover finding the root, listing the directories below it from the outermost inward,
 * and joining a folder with a file name.
 */
#include "desktop/notices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "desktop/version.h"

namespace cad::desktop {
namespace {

TEST(Notices, ExportList) {
    const std::wstring version = release_version();
    const auto licences = notices_export_list(false);
    // Stops here on a wrong count, because the lines below index the list.
    ASSERT_EQ(licences.size(), 4u);
    EXPECT_EQ(licences[0].resource_id, 2402);
    EXPECT_EQ(licences[0].file_name, L"THIRD-PARTY-NOTICES.txt");
    EXPECT_EQ(licences[1].resource_id, 2403);
    EXPECT_EQ(licences[1].file_name, L"LICENSE.txt");
    EXPECT_EQ(licences[2].resource_id, 2404);
    EXPECT_EQ(licences[2].file_name, L"bundle-manifest.json");
    EXPECT_EQ(licences[3].resource_id, 2405);
    EXPECT_EQ(licences[3].file_name, L"QuarnelViewer-ThirdPartyLicenses-" + version + L".zip");
    const auto sources = notices_export_list(true);
    ASSERT_EQ(sources.size(), 5u);
    // With the flag set, the source archive comes first and the four licence files follow in the
    // same order, shifted by one.
    EXPECT_EQ(sources[0].resource_id, 2401);
    EXPECT_EQ(sources[0].file_name, L"QuarnelViewer-SourceComponents-" + version + L".zip");
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(sources[i + 1].file_name, licences[i].file_name);
}

// The version as a Windows file version holds it: four decimal parts, each at most 65535.
TEST(Notices, VersionFitsAFileVersion) {
    const std::wstring version = release_version();
    std::size_t parts = 0;
    std::size_t at = 0;
    while (at <= version.size()) {
        // Without a further dot, find returns npos and min turns it into the length. The next
        // start is then length + 1, which ends the loop. A trailing dot instead leaves one more
        // pass with an empty part, which fails.
        const std::size_t dot = std::min(version.find(L'.', at), version.size());
        const std::wstring part = version.substr(at, dot - at);
        SCOPED_TRACE(::testing::PrintToString(part));
        ASSERT_FALSE(part.empty());
        // The length and digit checks come before stoul, so it can neither throw nor overflow.
        // Five digits can still exceed 65535, which the last check catches.
        ASSERT_LE(part.size(), 5u);
        ASSERT_EQ(part.find_first_not_of(L"0123456789"), std::wstring::npos);
        EXPECT_LE(std::stoul(part), 65535u);
        ++parts;
        at = dot + 1;
    }
    EXPECT_EQ(parts, 4u);
}

TEST(Notices, RootsOfPaths) {
    // The root includes its trailing separator when there is one: \\srv\share\a gives 12,
    // \\srv\share gives 11. A drive without a separator, a server without a share and a relative
    // path have no root and give 0.
    const struct {
        const wchar_t* path;
        std::size_t root;
    } cases[] = {
        {L"C:\\a\\b", 3},
        {L"c:/a", 3},
        {L"\\\\srv\\share\\a", 12},
        {L"\\\\srv\\share", 11},
        {L"\\\\srv", 0},
        {L"\\\\?\\C:\\a", 7},
        {L"\\\\?\\UNC\\srv\\sh\\a", 15},
        {L"C:", 0},
        {L"relative\\path", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(path_root_length(c.path), c.root) << testing::PrintToString(std::wstring(c.path));
}

TEST(Notices, DirectoryChainStartsBelowTheRoot) {
    // Doubled and trailing separators add no entry. The root is kept as written while later parts
    // are joined with a backslash, so C:/a/b yields C:/a and then C:/a\b. A path without a root
    // yields nothing.
    const struct {
        const wchar_t* path;
        std::vector<std::wstring> prefixes;
    } cases[] = {
        {L"C:\\a\\b\\c", {L"C:\\a", L"C:\\a\\b", L"C:\\a\\b\\c"}},
        {L"C:\\a\\\\b\\", {L"C:\\a", L"C:\\a\\b"}},
        {L"C:/a/b", {L"C:/a", L"C:/a\\b"}},
        {L"C:\\", {}},
        {L"\\\\srv\\share\\x\\y", {L"\\\\srv\\share\\x", L"\\\\srv\\share\\x\\y"}},
        {L"\\\\srv\\share", {}},
        {L"rel\\x", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(directory_chain_prefixes(c.path), c.prefixes)
            << testing::PrintToString(std::wstring(c.path));
}

TEST(Notices, JoinPath) {
    // A separator is added only if the folder does not already end in one.
    EXPECT_EQ(join_path(L"C:\\d", L"f.txt"), L"C:\\d\\f.txt");
    EXPECT_EQ(join_path(L"C:\\d\\", L"f.txt"), L"C:\\d\\f.txt");
    EXPECT_EQ(join_path(L"C:\\", L"f.txt"), L"C:\\f.txt");
}

}  // namespace
}  // namespace cad::desktop
