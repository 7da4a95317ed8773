/*
 * Checks the manifest and icons built into a program without running it. The fixture maps the
 * executable named by an environment variable as data before each test and unmaps it afterwards;
 * without the variable the tests are skipped. Each test reads raw resource bytes through that
 * module handle and compares them with fixed text, counts and sizes.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The program's resources, loaded as data from the path in BRENLOW_EXE_W.
class ProgramResources : public ::testing::Test {
protected:
    void SetUp() override {
        const wchar_t* path = _wgetenv(L"BRENLOW_EXE_W");
        if (path == nullptr) GTEST_SKIP() << "BRENLOW_EXE_W is not set";
        module_ = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override {
        // TearDown runs after a skipped SetUp too, when no module was loaded.
        if (module_ != nullptr) FreeLibrary(module_);
    }
    // Copies the bytes out of the mapped module, which owns them. A resource that isn't found
    // gives an empty string, which fails the callers' checks.
    std::string data_of(LPCWSTR type, LPCWSTR name) const {
        HRSRC found = FindResourceW(module_, name, type);
        if (found == nullptr) return {};
        HGLOBAL loaded = LoadResource(module_, found);
        const auto* bytes = static_cast<const char*>(LockResource(loaded));
        return std::string(bytes, SizeofResource(module_, found));
    }
    HMODULE module_ = nullptr;
};

BOOL CALLBACK collect_name(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR list) {
    auto* names = reinterpret_cast<std::vector<ULONG_PTR>*>(list);
    // A resource named by a string is recorded as all ones, so it still counts and can't pass for
    // ID 1.
    names->push_back(IS_INTRESOURCE(name) ? reinterpret_cast<ULONG_PTR>(name) : ~ULONG_PTR{0});
    return TRUE;
}

TEST_F(ProgramResources, OneManifest) {
    std::vector<ULONG_PTR> names;
    EnumResourceNamesW(module_, RT_MANIFEST, collect_name, reinterpret_cast<LONG_PTR>(&names));
    ASSERT_EQ(names, std::vector<ULONG_PTR>{1});
    const std::string manifest = data_of(RT_MANIFEST, MAKEINTRESOURCEW(1));
    for (const char* part : {
             "level=\"asInvoker\"",
             "uiAccess=\"false\"",
             "PerMonitorV2, PerMonitor",
             "<longPathAware",
             ">true</longPathAware>",
             "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
             "processorArchitecture=\"amd64\"",
             "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
         }) {
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
    }
}

#pragma pack(push, 2)
// Two-byte packing keeps an entry at 14 bytes; default alignment would pad it to 16. Seven entries
// after the 6-byte header make 104 bytes.
struct GroupIconEntry {
    BYTE width;
    BYTE height;
    BYTE colours;
    BYTE reserved;
    WORD planes;
    WORD bit_count;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

TEST_F(ProgramResources, IconGroupOfSevenPngImages) {
    const std::string group = data_of(RT_GROUP_ICON, MAKEINTRESOURCEW(101));
    ASSERT_GE(group.size(), 6u);
    WORD count = 0;
    std::memcpy(&count, group.data() + 4, 2);
    ASSERT_EQ(count, 7);
    ASSERT_EQ(group.size(), 6u + count * sizeof(GroupIconEntry));
    std::vector<int> sizes;
    for (WORD i = 0; i < count; ++i) {
        GroupIconEntry entry;
        std::memcpy(&entry, group.data() + 6 + i * sizeof(GroupIconEntry), sizeof entry);
        // The width is a single byte, so 256 doesn't fit and is stored as 0.
        sizes.push_back(entry.width == 0 ? 256 : entry.width);
        const std::string image = data_of(RT_ICON, MAKEINTRESOURCEW(entry.id));
        ASSERT_EQ(image.size(), entry.bytes);
        EXPECT_EQ(image.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0) << "image " << i << " is PNG";
    }
    EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64, 128, 256}));
}

}  // namespace
