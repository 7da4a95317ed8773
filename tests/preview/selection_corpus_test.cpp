// Search and selection through the C interface on real drawings: scene texts of items, the read
// summary, a query and a selection of example_2000.dxf, and the invariants the front end relies on
// after selecting every result of every drawing.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/preview/preview.h"
#include "core/preview/preview_snapshot.h"
#include "core/search/free_search.h"
#include "tests/preview/preview_support.h"
#include "tests/preview/selection_support.h"
#include "tests/support/fixtures.h"

namespace cad {
namespace {

using testing_preview::TempFolder;

// One open through the interface, released with the object. A ".dxfb" goes through a copy named
// ".dxf", as the viewer routes files by extension.
struct SelectionCorpusOpen {
    SelectionCorpusOpen(const std::filesystem::path& file, const TempFolder& folder) {
        std::filesystem::path path = file;
        if (file.extension() == ".dxfb") {
            path = folder.path() / (file.stem().string() + "_binary.dxf");
            std::filesystem::copy_file(file, path, std::filesystem::copy_options::overwrite_existing);
        }
        const std::u16string units = testing_preview::utf16_of(testing_preview::utf8_of(path));
        status = preview_open_drawing(testing_preview::units_of(units), &snapshot, nullptr);
        if (status != 0) message = testing_preview::last_error_utf8();
    }
    ~SelectionCorpusOpen() { preview_release_snapshot(snapshot); }
    SelectionCorpusOpen(const SelectionCorpusOpen&) = delete;
    SelectionCorpusOpen& operator=(const SelectionCorpusOpen&) = delete;

    std::int32_t status = 0;
    PreviewSnapshot* snapshot = nullptr;
    std::string message;
};

std::filesystem::path selection_corpus_file(const std::filesystem::path& corpus, const std::string& name) {
    if (std::filesystem::exists(corpus / name)) return corpus / name;
    for (const char* year : {"2000", "2004", "2007", "2010", "2013", "2018"}) {
        if (std::filesystem::exists(corpus / year / name)) return corpus / year / name;
    }
    return {};
}

std::string result_chars_utf8(const PreviewSnapshot* snapshot, std::uint32_t start, std::uint32_t length) {
    return utf16_to_utf8(preview_get_result_chars(snapshot) + start, length);
}

TEST(SelectionCorpus, Entities2dSceneTextsAndSummary) {
    CAD_REQUIRE_CORPUS(corpus);
    const std::filesystem::path file = corpus / "2000" / "entities-2d.dxf";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "absent: " << file;
    TempFolder folder;
    const SelectionCorpusOpen opened(file, folder);
    ASSERT_EQ(opened.status, 0) << opened.message;
    const PreviewSnapshot* s = opened.snapshot;
    ASSERT_NE(s->search_state, nullptr);
    ASSERT_EQ(s->search_state->items.size(), 3u);
    // Item i belongs to result i; its scene text is the result's text entity.
    for (std::uint32_t item = 0; item < 3; ++item) {
        ASSERT_EQ(preview_count_result_texts(s, item), 1u) << item;
        const std::uint32_t text = preview_get_result_texts(s, item)[0];
        ASSERT_LT(text, preview_count_texts(s));
        EXPECT_EQ(preview_get_text_handle(s, text), preview_get_search_results(s)[item].first_handle) << item;
    }
    EXPECT_EQ(preview_count_result_texts(s, 3), 0u);
    ReadSummary summary;
    std::memset(&summary, 0xCD, sizeof(summary));
    ASSERT_EQ(preview_get_read_summary(s, &summary), 0);
    EXPECT_EQ(std::memcmp(&summary, &s->search_state->load_summary, sizeof(summary)), 0);
    EXPECT_EQ(summary.filled, 1u);
    EXPECT_EQ(summary.version_number, 1015u);
}

TEST(SelectionCorpus, Example2000SearchAndSelectAll) {
    CAD_REQUIRE_CORPUS(corpus);
    const std::filesystem::path file = selection_corpus_file(corpus, "example_2000.dxf");
    if (file.empty()) GTEST_SKIP() << "example_2000.dxf absent from " << corpus;
    TempFolder folder;
    const SelectionCorpusOpen opened(file, folder);
    ASSERT_EQ(opened.status, 0) << opened.message;
    PreviewSnapshot* s = opened.snapshot;
    // The query.
    const std::u16string keyword = u"valoro";
    std::uint32_t total = 0, exact = 0;
    ASSERT_EQ(preview_search_texts(s, testing_preview::units_of(keyword), 1, 0, nullptr, 0, &total, &exact),
              0);
    EXPECT_EQ(total, 3u);
    EXPECT_EQ(exact, 2u);
    std::vector<std::uint32_t> ids(total);
    ASSERT_EQ(
        preview_search_texts(s, testing_preview::units_of(keyword), 1, 0, ids.data(), total, &total, &exact),
        0);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{22, 23, 24}));
    // The results and items.
    const SearchResult* results = preview_get_search_results(s);
    EXPECT_EQ(result_chars_utf8(s, results[24].text_start, results[24].text_length),
              "valoro de la teksto en bloko");
    EXPECT_EQ(results[12].kind_code, 2u);
    EXPECT_EQ(preview_count_result_texts(s, results[12].first_item), 3u);
    // The results of the drawing's own texts and attributes (the others are the texts of its
    // dimensions, table and multileader): no route, seven markers in key order, one link each.
    const std::uint32_t all[7] = {0, 1, 12, 21, 22, 23, 24};
    ASSERT_EQ(preview_select_results(s, all, 7), 0) << testing_preview::last_error_utf8();
    EXPECT_EQ(preview_count_highlight_lines(s), 0u);
    EXPECT_EQ(preview_count_route_segments(s), 0u);
    ASSERT_EQ(preview_count_markers(s), 7u);
    const SearchMarker* markers = preview_get_markers(s);
    std::vector<std::uint32_t> first_results, kinds, items;
    for (std::uint32_t m = 0; m < 7; ++m) {
        first_results.push_back(markers[m].first_result);
        kinds.push_back(markers[m].kind_code);
        EXPECT_EQ(markers[m].link_count, 1u) << m;
        EXPECT_EQ(markers[m].first_link, m);
        items.push_back(preview_get_marker_items(s)[m]);
    }
    EXPECT_EQ(first_results, (std::vector<std::uint32_t>{22, 21, 23, 24, 12, 1, 0}));
    EXPECT_EQ(kinds, (std::vector<std::uint32_t>{3, 3, 3, 3, 2, 1, 1}));
    EXPECT_EQ(items, first_results);
}

// 2000/PolyLine2D.dwg, whose model space holds a LAYOUTPRINTCONFIG and so does not fall back to its
// blocks: it is refused as empty. (The underlay drawings draw their underlays' frames.)
bool selection_corpus_shows_nothing(const std::filesystem::path& corpus, const std::filesystem::path& file) {
    return file.lexically_relative(corpus).generic_string() == "2000/PolyLine2D.dwg";
}

TEST(SelectionCorpus, SelectAllInvariantsOnEveryDrawing) {
    CAD_REQUIRE_CORPUS(corpus);
    // Every corpus drawing opens but those that show nothing; a damaged one may be refused. A
    // refused drawing has nothing to select.
    struct SelectionCorpusDrawing {
        std::filesystem::path file;
        bool damaged;
    };
    std::vector<SelectionCorpusDrawing> files;
    for (const std::filesystem::path& dxf : test::corpus_dxf_files(corpus))
        files.push_back({dxf, false});
    for (const std::string& dwg : test::supported_corpus_dwgs(corpus))
        files.push_back({corpus / dwg, false});
    if (const std::optional<std::filesystem::path> hostile = test::hostile_root()) {
        for (const std::filesystem::path& folder : {*hostile, hostile->parent_path() / "hostile_pending"}) {
            if (!std::filesystem::is_directory(folder)) continue;
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                const std::string extension = entry.path().extension().string();
                if (extension == ".dxf" || extension == ".dwg") files.push_back({entry.path(), true});
            }
        }
    }
    TempFolder folder;
    std::size_t checked = 0;
    for (const auto& [file, damaged] : files) {
        const SelectionCorpusOpen opened(file, folder);
        if (damaged && opened.status != 0) continue;
        if (!damaged && selection_corpus_shows_nothing(corpus, file)) {
            EXPECT_EQ(opened.status, -3) << file;
            continue;
        }
        if (opened.status != 0) {
            ADD_FAILURE() << file << " refused (" << opened.status << "): " << opened.message;
            continue;
        }
        ASSERT_NE(opened.snapshot->search_state, nullptr) << file;
        testing_selection::expect_selection_invariants(opened.snapshot, file.filename().string());
        ++checked;
    }
    EXPECT_GT(checked, 0u);
}

}  // namespace
}  // namespace cad
