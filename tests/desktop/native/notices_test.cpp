#include "desktop/notices.h"

#include <gtest/gtest.h>

namespace cad::desktop {
namespace {

TEST(Notices, ExportList) {
    const auto licences = notices_export_list(false);
    ASSERT_EQ(licences.size(), 4u);
    EXPECT_EQ(licences[0].resource_id, 2402);
    EXPECT_EQ(licences[0].file_name, L"THIRD-PARTY-NOTICES.txt");
    EXPECT_EQ(licences[1].resource_id, 2403);
    EXPECT_EQ(licences[1].file_name, L"LICENSE.txt");
    EXPECT_EQ(licences[2].resource_id, 2404);
    EXPECT_EQ(licences[2].file_name, L"bundle-manifest.json");
    EXPECT_EQ(licences[3].resource_id, 2405);
    EXPECT_EQ(licences[3].file_name, L"QuarnelViewer-ThirdPartyLicenses-2026.10.26.210231.zip");
    const auto sources = notices_export_list(true);
    ASSERT_EQ(sources.size(), 5u);
    EXPECT_EQ(sources[0].resource_id, 2401);
    EXPECT_EQ(sources[0].file_name, L"QuarnelViewer-SourceComponents-2026.10.26.210231.zip");
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(sources[i + 1].file_name, licences[i].file_name);
}

TEST(Notices, RootsOfPaths) {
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
    EXPECT_EQ(join_path(L"C:\\d", L"f.txt"), L"C:\\d\\f.txt");
    EXPECT_EQ(join_path(L"C:\\d\\", L"f.txt"), L"C:\\d\\f.txt");
    EXPECT_EQ(join_path(L"C:\\", L"f.txt"), L"C:\\f.txt");
}

}  // namespace
}  // namespace cad::desktop
