// The headless search of a folder: its JSON, where it goes and its exit codes.
#include "desktop/search_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/project/project_search.h"

namespace cad::desktop {
namespace {

// A DXF of one TEXT entity.
std::string sheet_of(const std::string& text) {
    // Each value follows its group code on a line of its own, so a text with a line break would
    // shift all later pairs. Code 5 gives the entity the handle 100, which the test looks for in
    // the JSON.
    return "0\nSECTION\n2\nENTITIES\n0\nTEXT\n5\n100\n8\n0\n10\n0\n20\n0\n30\n0\n40\n2.5\n1\n" + text +
           "\n0\nENDSEC\n0\nEOF\n";
}

// Each test gets three sheets for the keyword 101: one that contains it, one that doesn't and one
// that is no drawing at all. The project index also goes into the scratch folder, so a test
// doesn't meet entries from elsewhere.
class SearchFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The counter outlives the fixture objects, so each test in the process gets a folder name
        // of its own.
        static int serial = 0;
        root_ =
            std::filesystem::temp_directory_path() /
            ("brenlow-search-folder-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + std::to_string(++serial));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "sheets");
        std::filesystem::create_directories(root_ / "empty");
        const std::u16string index = (root_ / "index").u16string();
        preview_project_index_set_folder(reinterpret_cast<const std::uint16_t*>(index.c_str()));
        write("sheets/a.dxf", sheet_of("W101"));
        write("sheets/b.dxf", sheet_of("X7"));
        write("sheets/c.dxf", "not a drawing");
    }
    void TearDown() override {
        // The index folder is a setting beyond this fixture, so it is reset before the folder it
        // names is deleted.
        preview_project_index_set_folder(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(root_ / name, std::ios::binary) << bytes;
    }
    std::wstring path(const std::string& name) const { return (root_ / name).wstring(); }

    std::filesystem::path root_;
};

TEST_F(SearchFolderTest, WritesTheResultsOrTellsWhyNot) {
    struct Case {
        const char* name;
        SearchFolderRequest request;
        int exit_code;
        bool to_file;
    };
    // The request holds the folder, keyword, category, mode and output file. Category 99 and mode
    // 7 are turned down with exit code 2, apart from the codes for a failed search and a failed
    // write. The last case fails because its target folder doesn't exist.
    const std::vector<Case> cases = {
        {"to standard output", {path("sheets"), L"101", 0, 2, L""}, 0, false},
        {"to a file", {path("sheets"), L"101", 0, 2, path("out.json")}, 0, true},
        {"a missing folder", {path("missing"), L"101", 0, 0, L""}, EXIT_SEARCH_FOLDER_FAILED, false},
        {"a folder without drawings", {path("empty"), L"101", 0, 0, L""}, EXIT_SEARCH_FOLDER_FAILED, false},
        {"a category the search has not", {path("sheets"), L"101", 99, 0, L""}, 2, false},
        {"a mode the search has not", {path("sheets"), L"101", 0, 7, L""}, 2, false},
        {"a file that cannot be written",
         {path("sheets"), L"101", 0, 2, path("missing/out.json")},
         EXIT_SEARCH_OUTPUT_FAILED,
         false},
    };
    for (const Case& c : cases) {
        std::string output;
        std::string error;
        // The first callback receives the JSON and returns true for written; the second receives
        // the messages. Both append, so text delivered in several calls is still compared whole.
        const int code = run_search_folder(
            c.request,
            [&](std::string_view text) {
                output += text;
                return true;
            },
            [&](std::string_view text) { error += text; });
        EXPECT_EQ(code, c.exit_code) << c.name << ": " << error;
        std::string json = output;
        if (c.to_file) {
            EXPECT_TRUE(output.empty()) << c.name;
            std::ifstream in(root_ / "out.json", std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            json = text.str();
        }
        // A failed run must leave standard output empty and explain itself through the error
        // callback. There is no JSON to check then, so the case ends here.
        if (c.exit_code != 0) {
            EXPECT_TRUE(output.empty()) << c.name;
            EXPECT_FALSE(error.empty()) << c.name;
            continue;
        }
        EXPECT_TRUE(error.empty()) << c.name << ": " << error;
        // All three files count as drawings, including b.dxf without a hit and c.dxf, which can't
        // be read.
        EXPECT_NE(json.find("\"keyword\":\"101\",\"category\":0,\"mode\":2,\"drawings\":3,"),
                  std::string::npos)
            << c.name << json;
        EXPECT_NE(json.find("\"layout\":\"Model\",\"layout_index\":0,\"kind\":\"text\",\"text\":\"W101\""),
                  std::string::npos)
            << c.name << json;
        EXPECT_NE(json.find("\"handle\":\"100\""), std::string::npos) << c.name << json;
        // The unreadable sheet is listed with its error while the exit code stays 0, so one bad
        // drawing doesn't fail the whole search.
        EXPECT_NE(json.find("c.dxf\",\"error\":\""), std::string::npos) << c.name << json;
    }
}

}  // namespace
}  // namespace cad::desktop
