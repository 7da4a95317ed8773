// The headless PDF export: the layouts it writes, the papers it takes and its exit codes.
#include "desktop/pdf_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/command_line.h"
#include "tests/support/fixtures.h"

namespace cad::desktop {
namespace {

// Searches the raw bytes for the page tree's count and reads the digits after it; stoul stops at
// the first character that is not a digit. This works only while the exporter writes the key
// uncompressed and with exactly this spacing. A file without the key, or one that cannot be
// opened, counts as 0 pages.
std::size_t page_count(const std::filesystem::path& pdf) {
    std::ifstream in(pdf, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    const std::string key = "/Type/Pages/Count ";
    const std::size_t at = text.find(key);
    return at == std::string::npos ? 0 : std::stoul(text.substr(at + key.size()));
}

TEST(PdfExport, ExitCodesAndPages) {
    const std::filesystem::path drawing = cad::test::fixtures_root() / "kinds" / "layout.dxf";
    // Without the fixture the test is skipped rather than failed.
    if (!std::filesystem::exists(drawing)) GTEST_SKIP() << "kinds folder absent";
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("brenlow-pdf-export-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    // The seed in the folder name can repeat between runs, so leftovers go first. An old PDF would
    // otherwise make a failed case look as if it had written one.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    struct Case {
        const char* name;
        std::filesystem::path drawing;
        std::filesystem::path out;
        PdfPages pages;
        std::wstring paper;
        int exit_code;
        // Zero means that no file may exist afterwards, which is checked along with the exit code.
        std::size_t pages_written;
    };
    // In the pages column the flag asks for all layouts and the string names a single one; left
    // empty, they mean the layout the drawing opens on, which gives 1 page where all layouts give
    // 2. Names match regardless of case. The failing rows each break one thing: the layout, the
    // paper, the drawing or the output folder.
    const Case cases[] = {
        {"the layout the drawing opens on", drawing, folder / "a.pdf", {}, L"", 0, 1},
        {"all layouts", drawing, folder / "b.pdf", {true, L""}, L"A4", 0, 2},
        {"a layout by name in another case", drawing, folder / "c.pdf", {false, L"layout1"}, L"", 0, 1},
        {"model space by its tab's name", drawing, folder / "d.pdf", {false, L"模型"}, L"420x297", 0, 1},
        {"no such layout", drawing, folder / "e.pdf", {false, L"Sheet9"}, L"", EXIT_UNKNOWN_LAYOUT, 0},
        {"a paper it does not know", drawing, folder / "f.pdf", {}, L"B5", 2, 0},
        {"no such drawing", folder / "missing.dxf", folder / "g.pdf", {}, L"", 3, 0},
        {"a folder that does not exist",
         drawing,
         folder / "missing" / "h.pdf",
         {},
         L"",
         EXIT_PDF_NOT_WRITTEN,
         0},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that messages from one case cannot satisfy the check of the
        // next.
        std::string errors;
        PdfExportRequest request{c.drawing.wstring(), c.out.wstring(), c.pages, PdfExportOptions{}};
        request.options.paper = c.paper;
        const int code = run_export_pdf(request, [&](std::string_view text) { errors += text; });
        EXPECT_EQ(code, c.exit_code) << c.name << ": " << errors;
        // A failing export must also say something; a bare exit code is not enough.
        EXPECT_TRUE(code == 0 || !errors.empty()) << c.name;
        EXPECT_EQ(std::filesystem::exists(c.out), c.pages_written > 0) << c.name;
        if (c.pages_written > 0) {
            EXPECT_EQ(page_count(c.out), c.pages_written) << c.name;
        }
    }
    // With an error_code, remove_all reports a failure there instead of throwing, so cleanup
    // cannot fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace
}  // namespace cad::desktop
