/*
 * Tests the search across many drawings, from choosing what to search to the rows and status line
 * shown. A chosen scope becomes a target of a folder or files, a small state machine follows the
 * run, and each drawing's hits go into a model that sorts and groups them into rows. A chosen hit
 * is later matched to a row of the drawing's own search. The last test runs the real engine on a
 * temporary folder and feeds its results through the same model.
 */
#include "desktop/project_search_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/electrical_drawing.h"

namespace cad::desktop {
namespace {

TEST(ProjectSearchWindow, PathParts) {
    const struct {
        const wchar_t* path;
        const wchar_t* folder;
        const wchar_t* name;
    } cases[] = {
        {L"C:\\work\\sheets\\a.dwg", L"C:\\work\\sheets", L"a.dwg"},
        {L"/home/u/b.dxf", L"/home/u", L"b.dxf"},
        {L"C:\\a.dxf", L"C:\\", L"a.dxf"},
        {L"/a.dxf", L"/", L"a.dxf"},
        {L"a.dxf", L"", L"a.dxf"},
        {L"", L"", L""},
        {L"D:\\mixed/dir\\c.dwg", L"D:\\mixed/dir", L"c.dwg"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(folder_of_path(c.path), c.folder) << c.path;
        EXPECT_EQ(name_of_path(c.path), c.name) << c.path;
    }
    // Letter case and the kind of separator do not matter. Two empty paths are not the same
    // drawing, so having no drawing open never counts as a match.
    EXPECT_TRUE(same_drawing_path(L"C:\\Work\\A.DWG", L"c:/work/a.dwg"));
    EXPECT_FALSE(same_drawing_path(L"C:\\work\\a.dwg", L"C:\\work\\b.dwg"));
    EXPECT_FALSE(same_drawing_path(L"C:\\work\\a.dwg", L"C:\\work\\a.dwg2"));
    EXPECT_FALSE(same_drawing_path(L"", L""));
}

TEST(ProjectSearchWindow, WhatIsSearched) {
    const std::wstring drawing = L"C:\\p\\s1.dwg";
    // Selection 0 takes the open drawing's folder, 1 the chosen folder and 2 the open drawings; -1
    // and 7 fall back to 0. A target fills either folder or files. The subfolder flag is dropped
    // for open drawings, where there is no folder to descend into.
    const struct {
        const char* name;
        std::int64_t selection;
        bool subfolders;
        std::wstring drawing;
        std::wstring chosen;
        std::wstring folder;
        std::vector<std::wstring> files;
        std::uint32_t flags;
        bool fails;
    } cases[] = {
        {"drawing's folder", 0, false, drawing, L"D:\\x", L"C:\\p", {}, 0, false},
        {"with subfolders", 0, true, drawing, L"", L"C:\\p", {}, PREVIEW_PROJECT_SUBFOLDERS, false},
        {"no drawing", 0, false, L"", L"D:\\x", L"", {}, 0, true},
        {"other folder", 1, true, drawing, L"D:\\x", L"D:\\x", {}, PREVIEW_PROJECT_SUBFOLDERS, false},
        {"other folder not chosen", 1, false, drawing, L"", L"", {}, 0, true},
        {"open drawings", 2, true, drawing, L"D:\\x", L"", {drawing}, 0, false},
        {"open drawings without one", 2, false, L"", L"", L"", {}, 0, true},
        {"no selection", -1, false, drawing, L"", L"C:\\p", {}, 0, false},
        {"past the list", 7, false, drawing, L"", L"C:\\p", {}, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProjectTarget t =
            project_target(scope_of_selection(c.selection), c.subfolders, c.drawing, c.chosen);
        // A null failure means the target can be used.
        EXPECT_EQ(t.failure != nullptr, c.fails);
        EXPECT_EQ(t.folder, c.folder);
        EXPECT_EQ(t.files, c.files);
        EXPECT_EQ(t.flags, c.flags);
    }
}

TEST(ProjectSearchWindow, RunningCancelDoneAndEsc) {
    ProjectSearchFlow flow;
    EXPECT_EQ(flow.phase(), ProjectPhase::Idle);
    // Escape stops a running search first; only when none is running does it hide the window.
    EXPECT_EQ(flow.escape(), ProjectEscape::Hide);
    EXPECT_FALSE(flow.cancel());
    EXPECT_STREQ(flow.run_label(), L"查找");

    ASSERT_TRUE(flow.start());
    EXPECT_FALSE(flow.start());  // one search at a time
    EXPECT_EQ(flow.escape(), ProjectEscape::Cancel);
    EXPECT_STREQ(flow.run_label(), L"停止");
    // Cancel ends it at once; the engine's later word of its end changes nothing.
    ASSERT_TRUE(flow.cancel());
    EXPECT_EQ(flow.phase(), ProjectPhase::Cancelled);
    EXPECT_EQ(flow.escape(), ProjectEscape::Hide);
    // Even a normal end reported now must not turn the cancelled search into a finished one.
    flow.finished(false);
    EXPECT_EQ(flow.phase(), ProjectPhase::Cancelled);

    ASSERT_TRUE(flow.start());
    flow.finished(false);
    EXPECT_EQ(flow.phase(), ProjectPhase::Done);
    EXPECT_FALSE(flow.cancel());
    EXPECT_EQ(flow.escape(), ProjectEscape::Hide);

    ASSERT_TRUE(flow.start());
    // The argument says that the search ended by being cancelled, so the phase is Cancelled
    // although cancel was not called here.
    flow.finished(true);
    EXPECT_EQ(flow.phase(), ProjectPhase::Cancelled);

    // A failure is taken from here too, and it does not block the next start.
    flow.failed();
    EXPECT_EQ(flow.phase(), ProjectPhase::Failed);
    EXPECT_TRUE(flow.start());
}

ProjectHit hit(const wchar_t* text, std::uint32_t layout, bool exact, std::uint64_t handle) {
    ProjectHit h;
    h.text = text;
    h.result.layout_index = layout;
    // Stored as 0 or 1 so that sheet can add the values up to the exact count.
    h.result.exact = exact ? 1 : 0;
    h.result.first_handle = handle;
    h.result.kind_code = 1;
    return h;
}

ProjectDrawingEntry sheet(std::uint32_t file, const wchar_t* path, std::vector<ProjectHit> hits) {
    ProjectDrawingEntry e;
    e.file_index = file;
    e.path = path;
    // The third layout has no name on purpose, to exercise the numbered fallback text.
    e.layout_names = {L"Model", L"Layout1", L""};
    // The exact hits have to be counted before the vector is moved into the entry, which leaves it
    // without them.
    for (const ProjectHit& h : hits)
        e.exact_count += h.result.exact;
    e.hits = std::move(hits);
    return e;
}

TEST(ProjectSearchWindow, RowsGroupedByDrawingThenLayout) {
    ProjectResultModel model;
    // Published out of order: the list keeps the order of the file list.
    model.add(sheet(2, L"C:\\p\\c.dxf", {hit(L"101", 0, true, 0x30), hit(L"101", 2, true, 0x31)}));
    model.add(sheet(1, L"C:\\p\\b.dxf", {}));  // no hits: not listed
    ProjectDrawingEntry failed;
    failed.file_index = 3;
    failed.path = L"C:\\p\\d.dwg";
    failed.failed = true;
    failed.error = L"文件头损坏";
    model.add(failed);
    // This one has no hits either, but unlike b.dxf it is listed, because its damage may be the
    // reason nothing was found.
    ProjectDrawingEntry damaged = sheet(4, L"C:\\p\\e.dwg", {});
    damaged.damaged = true;
    model.add(damaged);
    model.add(
        sheet(0, L"C:\\p\\a.dxf",
              {hit(L"101", 0, true, 0x10), hit(L"X101", 0, false, 0x11), hit(L"101A", 1, false, 0x12)}));

    using K = ProjectRowKind;
    // The numbers are the drawing, the layout and the hit. The drawing number still counts b.dxf,
    // so c.dxf is 2. Hits are numbered through the whole drawing rather than per layout: the only
    // hit in Layout1 of a.dxf is number 2.
    const std::vector<ProjectRow> expected = {
        {K::Drawing, 0, 0, 0}, {K::Layout, 0, 0, 0}, {K::Hit, 0, 0, 0},     {K::Hit, 0, 0, 1},
        {K::Layout, 0, 1, 0},  {K::Hit, 0, 1, 2},    {K::Drawing, 2, 0, 0}, {K::Layout, 2, 0, 0},
        {K::Hit, 2, 0, 0},     {K::Layout, 2, 2, 0}, {K::Hit, 2, 2, 1},     {K::Drawing, 3, 0, 0},
        {K::Drawing, 4, 0, 0},
    };
    EXPECT_EQ(model.rows(), expected);
    EXPECT_EQ(model.hit_count(), 5u);
    EXPECT_EQ(model.drawings_with_hits(), 2u);
    EXPECT_EQ(model.failed_count(), 1u);

    const struct {
        std::size_t row;
        const wchar_t* text;
        const wchar_t* detail;
    } texts[] = {
        {0, L"a.dxf · 3 项", L"1 项精确匹配 · C:\\p"},
        {1, L"模型 · 2 项", L""},
        {2, L"101", L"精确 · 点击打开图纸并定位"},
        {3, L"X101", L"点击打开图纸并定位"},
        {4, L"Layout1 · 1 项", L""},
        {9, L"布局 2 · 1 项", L""},  // a layout without a name
        {11, L"d.dwg · 无法打开", L"文件头损坏"},
        {12, L"e.dwg · 0 项", L"图纸有损坏，已按可读部分查找 · C:\\p"},
        {13, L"", L""},  // past the rows
    };
    for (const auto& t : texts) {
        EXPECT_EQ(model.row_text(t.row), t.text) << t.row;
        EXPECT_EQ(model.row_detail(t.row), t.detail) << t.row;
    }
    // Row 10 is the hit on the unnamed layout of c.dxf. Drawing 1 has no hits, so there is no row
    // to return.
    EXPECT_EQ(model.row_of_hit(2, 1), std::optional<std::size_t>(10));
    EXPECT_EQ(model.row_of_hit(1, 0), std::nullopt);

    model.clear();
    EXPECT_TRUE(model.rows().empty());
    EXPECT_EQ(model.hit_count(), 0u);
}

TEST(ProjectSearchWindow, HitRowsAreBounded) {
    ProjectResultModel model;
    // Five hits more than the list will show, followed by a second drawing with one. Only the rows
    // are capped; the total still counts them all, which makes the limit + 6.
    std::vector<ProjectHit> many(PROJECT_LISTED_HIT_LIMIT + 5, hit(L"W", 0, false, 1));
    model.add(sheet(0, L"a.dxf", std::move(many)));
    model.add(sheet(1, L"b.dxf", {hit(L"W", 0, false, 2)}));
    std::size_t hit_rows = 0;
    for (const ProjectRow& r : model.rows())
        hit_rows += r.kind == ProjectRowKind::Hit ? 1 : 0;
    EXPECT_EQ(hit_rows, PROJECT_LISTED_HIT_LIMIT);
    EXPECT_EQ(model.hit_count(), PROJECT_LISTED_HIT_LIMIT + 6);
    // The later drawing still has its own row with its count.
    EXPECT_EQ(model.row_text(model.rows().size() - 1), L"b.dxf · 1 项");
}

TEST(ProjectSearchWindow, StatusLines) {
    ProjectResultModel model;
    model.add(sheet(0, L"a.dxf", {hit(L"101", 0, true, 1), hit(L"101", 0, true, 2)}));
    ProjectDrawingEntry failed;
    failed.file_index = 1;
    failed.failed = true;
    model.add(failed);
    // Holds only the engine's counters. The number of hits and of drawings that failed comes from
    // the model, so the status line needs both.
    PreviewProjectProgress p{};
    p.total = 10;
    p.done = 3;
    p.from_index = 4;
    // Only a running search names the current file, and only by its name. A stopped one reports 3
    // of 10, while a finished one reports the total of 10 and adds how many came from the index. A
    // failure shows the message passed in and nothing else.
    const struct {
        ProjectPhase phase;
        const wchar_t* current;
        const wchar_t* expected;
    } cases[] = {
        {ProjectPhase::Running, L"C:\\p\\s3.dxf", L"正在查找 3 / 10 张图纸 · s3.dxf"},
        {ProjectPhase::Running, L"", L"正在查找 3 / 10 张图纸"},
        {ProjectPhase::Cancelled, L"", L"已停止 · 已查 3 / 10 张图纸 · 共 2 项 · 1 张无法打开"},
        {ProjectPhase::Done, L"", L"完成 · 10 张图纸 · 1 张有结果 · 共 2 项 · 1 张无法打开 · 4 张取自索引"},
        {ProjectPhase::Failed, L"", L"文件夹无法读取"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(project_status_line(c.phase, p, c.current, model, L"文件夹无法读取"), c.expected);
    EXPECT_FALSE(project_status_line(ProjectPhase::Idle, p, L"", model, L"").empty());
}

TEST(ProjectSearchWindow, IndexSizeText) {
    // Units step by 1024: 1536 bytes are 1.5 KB. KB and MB show one decimal, GB two.
    const struct {
        std::uint64_t bytes, entries;
        const wchar_t* text;
    } cases[] = {
        {0, 0, L"查找索引 0.0 KB · 0 张图纸"},
        {1536, 1, L"查找索引 1.5 KB · 1 张图纸"},
        {5u * 1024 * 1024 + 512 * 1024, 40, L"查找索引 5.5 MB · 40 张图纸"},
        {3ull * 1024 * 1024 * 1024, 70000, L"查找索引 3.00 GB · 70000 张图纸"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(index_size_text(c.bytes, c.entries), c.text);
}

TEST(ProjectSearchWindow, TheDrawingSearchRowOfAHit) {
    // Builds a row whose box is a unit square starting at x, so x alone tells apart rows with the
    // same handles and text.
    const auto key = [](std::uint32_t kind, std::uint64_t first, std::uint64_t second, double x,
                        const wchar_t* text, std::uint32_t layout = 0) {
        return ResultKey{kind, layout, first, second, {x, 0.0, x + 1.0, 1.0}, text};
    };
    // Rows 1 and 2 differ only in their box, as do rows 4 and 5. Row 7 repeats row 5 on another
    // layout.
    const std::vector<ResultKey> rows = {
        key(1, 0x10, 0, 0, L"101"),    key(4, 0x20, 0x21, 5, L"101"), key(4, 0x20, 0x21, 9, L"101"),
        key(1, 0x20, 0, 0, L"101"),    key(4, 0, 0, 30, L"101"),      key(4, 0, 0, 40, L"101"),
        key(4, 0x20, 0x21, 9, L"102"), key(4, 0, 0, 40, L"101", 2),
    };
    // Kind, layout, handles and text have to agree, and the box then picks among the rows left.
    // With handles, a box that fits none falls back to the first such row: x = 7 gives row 1.
    // Without handles the box is the only evidence of place, so x = 50 finds nothing.
    const struct {
        const char* name;
        std::uint32_t kind;
        std::uint64_t first, second;
        double x;
        const wchar_t* text;
        std::optional<std::uint32_t> row;
        std::uint32_t layout = 0;
    } cases[] = {
        {"handles and box", 4, 0x20, 0x21, 9, L"101", 2},
        {"handles, the box moved", 4, 0x20, 0x21, 7, L"101", 1},
        {"kind decides", 1, 0x20, 0, 0, L"101", 3},
        {"text decides", 4, 0x20, 0x21, 9, L"102", 6},
        {"no handles: the box", 4, 0, 0, 40, L"101", 5},
        {"no handles, no such box", 4, 0, 0, 50, L"101", std::nullopt},
        {"no such handle", 1, 0x77, 0, 0, L"101", std::nullopt},
        {"no such text", 1, 0x10, 0, 0, L"999", std::nullopt},
        // The same wire number at the same place in model space and on a layout's sheet.
        {"layout decides", 4, 0, 0, 40, L"101", 7, 2},
        {"no such layout", 4, 0, 0, 40, L"101", std::nullopt, 1},
    };
    for (const auto& c : cases) {
        ProjectJump jump;
        jump.hit = true;
        jump.kind_code = c.kind;
        jump.first_handle = c.first;
        jump.second_handle = c.second;
        // The same unit square as in the rows, so an equal x means an equal box.
        jump.box[0] = c.x;
        jump.box[2] = c.x + 1.0;
        jump.box[3] = 1.0;
        jump.text = c.text;
        jump.layout_index = c.layout;
        EXPECT_EQ(matching_result_row(rows, jump), c.row) << c.name;
    }
}

// A folder of sheets of TEXT entities, removed with the object.
class SheetFolder {
public:
    SheetFolder() {
        // The counter keeps two folders apart even if they are made within the same clock tick.
        static std::atomic<int> serial{0};
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        path_ = std::filesystem::temp_directory_path() /
                ("brenlow-project-window-" + std::to_string(stamp) + "-" + std::to_string(++serial));
        std::filesystem::create_directories(path_);
    }
    ~SheetFolder() {
        // A destructor must not throw, so errors from the removal go into this variable and are
        // dropped.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    void write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        // Binary mode keeps the bytes unchanged; in text mode Windows would expand line feeds.
        std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void write_texts(const std::string& name, const std::vector<std::string>& texts) const {
        write(name, cad::test::sheet_of_texts(texts));
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Copies the UTF-16 units and adds a closing zero. The search call gets bare pointers without a
// length, so the zero is what marks the end. The returned vector has to live until that call is
// made.
std::vector<std::uint16_t> units_of(const std::u16string& text) {
    std::vector<std::uint16_t> out(text.begin(), text.end());
    out.push_back(0);
    return out;
}

TEST(ProjectSearchWindow, AFolderSearchListedPerDrawing) {
    SheetFolder folder;
    // The keyword 101 occurs in two of these three texts; W7 must not turn up among the hits.
    folder.write_texts("a.dxf", {"101A", "W7", "101"});
    folder.write_texts("b.dxf", {"205"});
    folder.write_texts("c.dxf", {"X101", "101"});
    // Not a drawing at all, to get a file that fails to open while the search carries on with the
    // others.
    folder.write("broken.dxf", {'n', 'o', 't', ' ', 'a', ' ', 'd', 'x', 'f'});

    const std::vector<std::uint16_t> path = units_of(folder.path().u16string());
    const std::vector<std::uint16_t> keyword = units_of(u"101");
    PreviewProjectOptions options{};
    options.category = 1;
    options.mode = 2;
    options.threads = 2;
    // The search then takes nothing from the index, so the final status line must lack the part
    // that counts drawings from it.
    options.flags = PREVIEW_PROJECT_NO_INDEX;
    PreviewProject* project = nullptr;
    ASSERT_EQ(preview_project_search_folder(path.data(), keyword.data(), &options, &project), PREVIEW_OK);
    // The search runs on its own threads, so the progress counters and entries are final only
    // after this wait returns 1.
    ASSERT_EQ(preview_project_wait(project, 60000), 1);
    PreviewProjectProgress progress{};
    ASSERT_EQ(preview_project_get_progress(project, &progress), PREVIEW_OK);
    ProjectResultModel model;
    // With two threads the drawings may be published in any order; the model puts them back into
    // the order of the file list.
    for (std::uint32_t i = 0; i < progress.published; ++i)
        model.add(project_drawing_entry(project, i));
    // Out of range: an empty entry, nothing read.
    EXPECT_TRUE(project_drawing_entry(project, progress.published).path.empty());
    // Comes after the last read through the handle; everything below works on the model and the
    // copied counters.
    preview_project_release(project);

    // The model keeps b.dxf, which has no hits, though it gets no row.
    ASSERT_EQ(model.drawings().size(), 4u);
    std::vector<std::wstring> texts;
    for (std::size_t i = 0; i < model.rows().size(); ++i)
        texts.push_back(model.row_text(i));
    // The exact hit leads within its group, although 101A and X101 come first in their files. Row
    // 4 is the file that failed, in its place between a.dxf and c.dxf.
    const std::vector<std::wstring> expected = {
        L"a.dxf · 2 项", L"模型 · 2 项", L"101", L"101A", L"broken.dxf · 无法打开",
        L"c.dxf · 2 项", L"模型 · 2 项", L"101", L"X101"};
    EXPECT_EQ(texts, expected);
    EXPECT_FALSE(model.row_detail(4).empty());  // the reason it failed
    // A search backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(model.row_detail(2).rfind(L"精确 · ", 0), 0u) << "the exact hit is marked";
    EXPECT_EQ(project_status_line(ProjectPhase::Done, progress, L"", model, L""),
              L"完成 · 4 张图纸 · 2 张有结果 · 共 4 项 · 1 张无法打开");
}

}  // namespace
}  // namespace cad::desktop
