// The references window's rows: each reference of the drawing opened with its status and the path it
// was found at (or the one the drawing gives), nested ones indented, and a reference found only in a
// folder of 参照搜索路径 loaded once the folders are handed to the core.

#include "desktop/references_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/xref_drawing.h"

namespace cad::desktop {
namespace {

// Gives each test a scratch folder and holds the one snapshot open at a time. Drawings under host
// lie beside the host drawing; those under library can be found only through a search folder.
class ReferencesWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each case its own folder: the cases run as processes side by side.
        root_ = std::filesystem::temp_directory_path() /
                (std::string("brenlow-references-window-") +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted earlier run of the same test may have left, since the folder
        // name is the same on each run.
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "host");
        std::filesystem::create_directories(root_ / "library");
    }
    // The search folders are set in the core and not in the fixture, so they are reset here or the
    // next test in the process would inherit them. The overload of remove_all with an error code
    // keeps a file that can't be deleted from throwing out of the teardown.
    void TearDown() override {
        preview_release_snapshot(snapshot_);
        preview_set_reference_folders(nullptr, 0);
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    // The name is relative to root_ and its folder must exist already. Binary mode keeps the bytes
    // as given, and the temporary stream closes at the end of its statement, so the file is
    // complete when its path is returned.
    std::filesystem::path write(const std::string& name, const std::string& bytes) const {
        const std::filesystem::path file = root_ / name;
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }
    std::vector<ReferenceRow> open(const std::filesystem::path& file) {
        preview_release_snapshot(snapshot_);
        // Cleared before the next open, so that a failed open can't leave the released pointer
        // behind for TearDown to release a second time.
        snapshot_ = nullptr;
        const std::u16string units = file.u16string();
        EXPECT_EQ(
            preview_open_drawing(reinterpret_cast<const std::uint16_t*>(units.c_str()), &snapshot_, nullptr),
            PREVIEW_OK);
        return reference_rows(snapshot_);
    }
    // Resolves links in the temporary folder's path, so that the expected text is the file's real
    // path. The file must have been written before, because canonical throws when it doesn't
    // exist.
    std::wstring canonical(const std::string& name) const {
        return std::filesystem::canonical(root_ / name).wstring();
    }

    std::filesystem::path root_;
    PreviewSnapshot* snapshot_ = nullptr;
};

// The sheet refers to PLAN, which refers to GRID, so GRID is expected right after its parent with
// two spaces of indent. TITLE names a network path: it is refused at first, then loaded by its
// file name title.dxf once the library folder is searched.
TEST_F(ReferencesWindowTest, EachReferenceWithItsStatusAndPath) {
    write("host/plan.dxf", cad::test::xref_drawing_dxf({{"GRID", "grid.dxf"}}, "PLAN"));
    write("host/grid.dxf", cad::test::xref_drawing_dxf({}, "GRID"));
    write("library/title.dxf", cad::test::xref_drawing_dxf({}, "TITLE"));
    const std::filesystem::path host = write(
        "host/sheet.dxf", cad::test::xref_drawing_dxf({{"PLAN", "plan.dxf"},
                                                       {"MISSING", "old\\missing.dxf"},
                                                       {"TITLE", "\\\\server\\share\\library\\title.dxf"}},
                                                      "SHEET"));
    struct Row {
        std::wstring name;
        std::wstring status;
        std::wstring path;
    };
    // Keeps just the fields under test and cuts the status at the first separator, dropping any
    // detail behind it. Without a separator find gives npos, and substr then keeps the whole
    // status.
    const auto rows_of = [](const std::vector<ReferenceRow>& rows) {
        std::vector<Row> out;
        for (const ReferenceRow& row : rows)
            out.push_back({row.name, row.status.substr(0, row.status.find(L" · ")), row.path});
        return out;
    };
    struct Case {
        const char* name;
        std::vector<std::string> folders;  // 参照搜索路径
        std::vector<Row> rows;
        const wchar_t* count_line;
    };
    const std::string library = (root_ / "library").string();
    // The count line includes nested references. In the first case PLAN and GRID are loaded and
    // MISSING and TITLE are not, 2 and 2 of 4; with the library folder TITLE changes sides, which
    // makes 3 and 1.
    const std::vector<Case> cases = {
        {"beside the host only",
         {},
         {{L"PLAN", L"已载入", canonical("host/plan.dxf")},
          {L"  GRID", L"已载入", canonical("host/grid.dxf")},
          {L"MISSING", L"未找到", L"old\\missing.dxf"},
          // The network path is never opened; its name is found nowhere else.
          {L"TITLE", L"已拒绝", L"\\\\server\\share\\library\\title.dxf"}},
         L"4 个外部参照 · 已载入 2 · 未载入 2"},
        {"with the library folder in the settings",
         {library},
         {{L"PLAN", L"已载入", canonical("host/plan.dxf")},
          {L"  GRID", L"已载入", canonical("host/grid.dxf")},
          {L"MISSING", L"未找到", L"old\\missing.dxf"},
          {L"TITLE", L"已载入", canonical("library/title.dxf")}},
         L"4 个外部参照 · 已载入 3 · 未载入 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::u16string> folders;
        std::vector<const std::uint16_t*> list;
        for (const std::string& folder : c.folders)
            folders.push_back(std::filesystem::path(folder).u16string());
        // The pointers are taken in a second loop, after folders has its final size. Growing the
        // vector moves its strings, and a short string keeps its characters inside the object, so
        // pointers taken earlier could dangle.
        for (const std::u16string& folder : folders)
            list.push_back(reinterpret_cast<const std::uint16_t*>(folder.c_str()));
        // This has to come before open, because the references are looked up with the folders
        // known at that time. The case without folders passes a count of 0.
        ASSERT_EQ(preview_set_reference_folders(list.data(), static_cast<std::uint32_t>(list.size())), 0);
        const std::vector<ReferenceRow> rows = open(host);
        const std::vector<Row> got = rows_of(rows);
        // The loop below indexes both lists by the size of one, so a difference in length must
        // stop the test first.
        ASSERT_EQ(got.size(), c.rows.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].name, c.rows[i].name) << i;
            EXPECT_EQ(got[i].status, c.rows[i].status) << i;
            EXPECT_EQ(got[i].path, c.rows[i].path) << i;
        }
        EXPECT_EQ(reference_count_line(rows), c.count_line);
    }
}

// No snapshot at all gives the same empty list as a drawing without references.
TEST_F(ReferencesWindowTest, ADrawingWithoutReferencesListsNone) {
    const std::vector<ReferenceRow> rows =
        open(write("host/alone.dxf", cad::test::xref_drawing_dxf({}, "ALONE")));
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(reference_count_line(rows), L"当前图纸没有外部参照");
    EXPECT_TRUE(reference_rows(nullptr).empty());
}

// A status outside the known values, here 99, falls back to a text for unknown. The overlay text
// contains the separator itself, so cutting a status there, as rows_of does above, would shorten
// it.
TEST(ReferencesWindow, StatusTexts) {
    const struct {
        std::uint32_t status;
        const wchar_t* text;
    } cases[] = {
        {PREVIEW_REFERENCE_LOADED, L"已载入"},
        {PREVIEW_REFERENCE_NOT_FOUND, L"未找到"},
        {PREVIEW_REFERENCE_REFUSED, L"已拒绝"},
        {PREVIEW_REFERENCE_DAMAGED, L"已损坏"},
        {PREVIEW_REFERENCE_CYCLE, L"循环参照"},
        {PREVIEW_REFERENCE_TOO_DEEP, L"嵌套过深"},
        {PREVIEW_REFERENCE_OVERLAY, L"覆盖参照 · 不显示"},
        {99, L"未知"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reference_status_text(c.status), c.text) << c.status;
}

}  // namespace
}  // namespace cad::desktop
