// The search state of real drawings opened through the preview build: records, items, links to
// the scene texts, the load summary and queries.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/preview/build.h"
#include "core/preview/preview_snapshot.h"
#include "core/search/free_search.h"
#include "preview_support.h"
#include "tests/support/fixtures.h"

namespace cad {
namespace {

using testing_preview::TempFolder;
using testing_preview::utf8_of;

// Outcome of one build. An empty error means success; otherwise the snapshot is still
// default-constructed, so tests check the error before they look at it.
struct Opened {
    std::string error;
    PreviewSnapshot snapshot;
};

// Opens a corpus file through the build; a ".dxfb" goes through a copy named ".dxf", as the viewer
// routes files by extension.
Opened open_corpus_file(const std::filesystem::path& file, const TempFolder& folder) {
    std::filesystem::path path = file;
    if (file.extension() == ".dxfb") {
        // "example_2000.dxfb" becomes "example_2000_binary.dxf" in the temporary folder, so the
        // corpus itself is not written to. Overwriting lets the same file be opened again with the
        // same folder.
        path = folder.path() / (file.stem().string() + "_binary.dxf");
        std::filesystem::copy_file(file, path, std::filesystem::copy_options::overwrite_existing);
    }
    PreviewBuildResult built = build_preview(utf8_of(path), nullptr);
    Opened opened;
    // The build returns either an error text or a snapshot. The snapshot is moved out because the
    // variant is discarded on return.
    if (std::string* error = std::get_if<std::string>(&built)) {
        opened.error = *error;
    } else {
        opened.snapshot = std::move(std::get<PreviewSnapshot>(built));
    }
    return opened;
}

// A corpus file by name: at the top of the corpus or in one of its version folders; empty when absent.
std::filesystem::path find_corpus_file(const std::filesystem::path& corpus, const std::string& name) {
    // The first match wins: the top of the corpus, then the version folders from oldest to newest.
    if (std::filesystem::exists(corpus / name)) return corpus / name;
    for (const char* year : {"2000", "2004", "2007", "2010", "2013", "2018"}) {
        if (std::filesystem::exists(corpus / year / name)) return corpus / year / name;
    }
    return {};
}

// Start and length count UTF-16 units, not bytes or characters. Nothing is clamped, so the range
// must lie inside the state's shared result_text pool.
std::u16string pool_slice(const SearchState& state, std::uint32_t start, std::uint32_t length) {
    return std::u16string(state.result_text.begin() + start, state.result_text.begin() + start + length);
}

// Expected texts are written in UTF-8, while the pool holds UTF-16, so they are converted before a
// comparison.
std::u16string utf16(const std::string& utf8) {
    return testing_preview::utf16_of(utf8);
}

// What one search record must hold. In the lists below a key is the kind, two numbers and a
// running number; the running number need not match the record's position, as "text:379:379:2"
// comes first in the example drawings.
struct ExpectedRecord {
    SearchRecordKind kind;
    std::string text;
    std::string key;
};

// The records in order, each with one item whose label is the text and whose result slices hold
// the text; every item linked to `links[i]` scene texts of its own entity.
void expect_records(const PreviewSnapshot& snapshot, const std::vector<ExpectedRecord>& expected,
                    const std::vector<std::size_t>& links, const std::string& name) {
    // The sizes are asserted before the loop because it indexes all these lists by the same i.
    // `links` is not checked, so a caller must pass at least as many entries as `expected`.
    ASSERT_NE(snapshot.search_state, nullptr) << name;
    const SearchState& state = *snapshot.search_state;
    ASSERT_EQ(state.index.records.size(), expected.size()) << name;
    ASSERT_EQ(state.results.size(), expected.size()) << name;
    ASSERT_EQ(state.items.size(), expected.size()) << name;
    ASSERT_EQ(snapshot.search_item_texts.size(), state.items.size()) << name;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const SearchRecord& record = state.index.records[i];
        EXPECT_EQ(record.kind, expected[i].kind) << name << " record " << i;
        EXPECT_EQ(record.text, expected[i].text) << name << " record " << i;
        EXPECT_EQ(record.key, expected[i].key) << name << " record " << i;
        // The map from key to id must lead back to the record's position, which is also the id
        // that queries return.
        EXPECT_EQ(state.result_ids.at(record.key), i) << name;
        const SearchResult& result = state.results[i];
        EXPECT_EQ(result.kind_code, search_kind_code(expected[i].kind)) << name;
        EXPECT_EQ(pool_slice(state, result.text_start, result.text_length), utf16(expected[i].text)) << name;
        // With one item per record, result i owns item i, so the item and its scene texts can be
        // read with the same index.
        ASSERT_EQ(result.item_count, 1u) << name;
        ASSERT_EQ(result.first_item, i) << name;
        const SearchItem& item = state.items[i];
        EXPECT_EQ(pool_slice(state, item.text_start, item.text_length), utf16(expected[i].text)) << name;
        ASSERT_EQ(snapshot.search_item_texts[i].size(), links[i]) << name << " links of record " << i;
        // The entries are indexes into text_anchors. Comparing both handles shows that a link
        // leads to the text of this very record, which matters where several records share a text,
        // such as the "xx" cells of a table.
        for (const std::uint32_t text : snapshot.search_item_texts[i]) {
            EXPECT_EQ(snapshot.text_anchors[text].entity_handle, result.first_handle) << name;
            EXPECT_EQ(snapshot.text_anchors[text].owner_handle, result.second_handle) << name;
        }
    }
}

TEST(SearchCorpus, Entities2dRecordsItemsAndSummary) {
    // The macro declares `corpus`, the folder path used in the rest of the test.
    CAD_REQUIRE_CORPUS(corpus);
    const std::filesystem::path file = corpus / "2000" / "entities-2d.dxf";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "absent: " << file;
    TempFolder folder;
    const Opened opened = open_corpus_file(file, folder);
    ASSERT_EQ(opened.error, "");
    expect_records(opened.snapshot,
                   {{SearchRecordKind::Text, "FOO", "text:47:47:0"},
                    {SearchRecordKind::Attribute, "3", "attribute:59:59:1"},
                    {SearchRecordKind::Attribute, "4", "attribute:65:66:2"}},
                   {1, 1, 1}, "entities-2d");
    const SearchState& state = *opened.snapshot.search_state;
    // The text's estimated box (its item's) and the focus box around it.
    const SearchResult& result = state.results[0];
    ASSERT_EQ(result.item_count, 1u);
    // The result reaches its items through first_item and item_count, so the item is looked up by
    // that index.
    const SearchItem& foo = state.items[result.first_item];
    EXPECT_DOUBLE_EQ(foo.min_x, 1.0);
    EXPECT_DOUBLE_EQ(foo.min_y, 3.8125);
    EXPECT_DOUBLE_EQ(foo.max_x, 3.8125);
    EXPECT_DOUBLE_EQ(foo.max_y, 4.9375);
    // The focus box is the item's box widened by 2 units on all four sides: 1 - 2 = -1, 3.8125 - 2
    // = 1.8125, 3.8125 + 2 = 5.8125 and 4.9375 + 2 = 6.9375.
    EXPECT_DOUBLE_EQ(result.min_x, -1.0);
    EXPECT_DOUBLE_EQ(result.min_y, 1.8125);
    EXPECT_DOUBLE_EQ(result.max_x, 5.8125);
    EXPECT_DOUBLE_EQ(result.max_y, 6.9375);
    // Details and aliases of the attributes: the model-space ATTDEF and BLOCK2's attribute.
    EXPECT_EQ(state.index.records[0].detail(), "单行文字");
    EXPECT_EQ(state.index.records[1].detail(), "常量属性 · ATTR1");
    // The aliases hold the attribute's value and its tag, so a query can find a record by a word
    // that its text does not contain.
    EXPECT_EQ(state.index.records[1].alias_list(), (std::vector<std::string>{"3", "ATTR1"}));
    EXPECT_EQ(state.index.records[2].detail(), "块属性 · ATTR2 · BLOCK2");
    // The result carries the same detail text as the record's detail(), but as a slice of the
    // UTF-16 pool.
    EXPECT_EQ(pool_slice(state, state.results[2].detail_start, state.results[2].detail_length),
              utf16("块属性 · ATTR2 · BLOCK2"));
    // The load summary.
    const ReadSummary& summary = state.load_summary;
    EXPECT_EQ(summary.filled, 1u);
    // DXF input gives 2 here; the DWG test below expects 0.
    EXPECT_EQ(summary.source_code, 2u);
    // 1015 is the number in AC1015, the format version of AutoCAD 2000 drawings.
    EXPECT_EQ(summary.version_number, 1015u);
    EXPECT_EQ(summary.header_value, 1);
    EXPECT_EQ(summary.flags, 4u);
    EXPECT_EQ(summary.flagged_layer_count, 0u);
}

// The 25 records of the example drawings, in order, and the scene texts each item links to: the
// drawing's own texts and attributes, and the texts of its ten dimensions (in their blocks), of its
// table (in the table's block) and of its multileader (its MTEXT, of two lines).
const std::vector<ExpectedRecord>& example_drawing_records() {
    // The order is by kind (Text, Mtext, Attribute), then text, then key. Keys compare as strings:
    // of the two "valoro" attributes, "attribute:1878:1879:24" precedes "attribute:389:389:3"
    // because '1' sorts before '3', although 1878 is the larger number. The running numbers at the
    // end of the keys cover 0 to 24 once each. Query results refer to positions in this list, so
    // inserting or moving a row also changes the ids expected in QueriesOnExample2000 and the rows
    // picked for the shorter copy.
    static const std::vector<ExpectedRecord> records{
        {SearchRecordKind::Text, "teksto simpla", "text:379:379:2"},
        {SearchRecordKind::Text, "xx", "text:1251:1251:15"},
        {SearchRecordKind::Mtext, "108°", "mtext:1083:1100:9"},
        {SearchRecordKind::Mtext, "1504,68", "mtext:894:904:5"},
        {SearchRecordKind::Mtext, "2675,62", "mtext:921:942:6"},
        {SearchRecordKind::Mtext, "277,87", "mtext:1127:1246:11"},
        {SearchRecordKind::Mtext, "317,88", "mtext:1199:1228:14"},
        {SearchRecordKind::Mtext, "4177,65", "mtext:1056:1067:7"},
        {SearchRecordKind::Mtext, "449,6", "mtext:1175:1194:13"},
        {SearchRecordKind::Mtext, "4630,52", "mtext:1072:1079:8"},
        {SearchRecordKind::Mtext, "4701,85", "mtext:1107:1122:10"},
        {SearchRecordKind::Mtext, "514,34", "mtext:1151:1237:12"},
        {SearchRecordKind::Mtext, "Teksto granda nur por testi.\nAlia linio.\nAlia pli.", "mtext:377:377:1"},
        {SearchRecordKind::Mtext, "test", "mtext:1266:1304:16"},
        {SearchRecordKind::Mtext, "test", "mtext:1266:1305:17"},
        {SearchRecordKind::Mtext, "xx", "mtext:1266:1306:18"},
        {SearchRecordKind::Mtext, "xx", "mtext:1266:1307:19"},
        {SearchRecordKind::Mtext, "xx", "mtext:1266:1308:20"},
        {SearchRecordKind::Mtext, "xx", "mtext:1266:1309:21"},
        {SearchRecordKind::Mtext, "xx", "mtext:1266:1310:22"},
        {SearchRecordKind::Mtext, "xx\nxx", "mtext:1600:1600:23"},
        {SearchRecordKind::Attribute, "at", "attribute:376:376:0"},
        {SearchRecordKind::Attribute, "valoro", "attribute:1878:1879:24"},
        {SearchRecordKind::Attribute, "valoro", "attribute:389:389:3"},
        {SearchRecordKind::Attribute, "valoro de la teksto en bloko", "attribute:400:402:4"},
    };
    return records;
}
// Runs parallel to the records above, one scene text per line of text. Position 12 is the MTEXT of
// three lines and has 3 links, position 20 is the multileader's "xx\nxx" with 2, and the
// single-line texts have 1.
const std::vector<std::size_t> EXAMPLE_DRAWING_LINKS{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3,
                                                     1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1};

TEST(SearchCorpus, ExampleDrawingsInEveryVersion) {
    CAD_REQUIRE_CORPUS(corpus);
    const std::vector<ExpectedRecord>& all = example_drawing_records();
    // `hidden_layers` is the expected flagged_layer_count of the load summary; `shorter` marks a
    // copy that holds fewer entities than the others.
    struct Case {
        const char* file;
        std::uint32_t hidden_layers;
        bool shorter;
    };
    const Case cases[] = {
        {"example_2000.dxf", 1, false},  {"example_2004.dxf", 1, false}, {"example_2007.dxf", 0, false},
        {"example_2010.dxf", 0, false},  {"example_2013.dxf", 0, false}, {"example_2018.dxf", 0, false},
        {"example_2000.dxfb", 1, false}, {"example_2018.dxfb", 0, true},
    };
    TempFolder folder;
    // A corpus may lack some of the files, so absent ones are passed over. The test counts as
    // skipped when none was found, which keeps an empty corpus from looking like a pass.
    std::size_t present_count = 0;
    for (const Case& c : cases) {
        const std::filesystem::path file = find_corpus_file(corpus, c.file);
        if (file.empty()) continue;
        ++present_count;
        const Opened opened = open_corpus_file(file, folder);
        ASSERT_EQ(opened.error, "") << c.file;
        // Copied for each case, as the shorter drawing replaces both lists and the shared ones
        // must stay whole for the next case.
        std::vector<ExpectedRecord> expected = all;
        std::vector<std::size_t> links = EXAMPLE_DRAWING_LINKS;
        if (c.shorter) {
            // The drawing's own texts and attributes but the second TEXT and the block's attribute, as
            // ids 0-4: the copy holds no dimension, table or multileader.
            expected = {all[0], all[12], all[21], all[23], all[24]};
            links = {1, 3, 1, 1, 1};
        }
        expect_records(opened.snapshot, expected, links, c.file);
        // A failed ASSERT inside expect_records returns from that helper alone, so the loop still
        // gets here with a null state. The failure is already recorded; this check prevents the
        // dereference below.
        if (opened.snapshot.search_state == nullptr) continue;
        const ReadSummary& summary = opened.snapshot.search_state->load_summary;
        EXPECT_EQ(summary.header_value, 4) << c.file;
        EXPECT_EQ(summary.flags, 4u) << c.file;
        EXPECT_EQ(summary.flagged_layer_count, c.hidden_layers) << c.file;
    }
    if (present_count == 0) GTEST_SKIP() << "no example drawing in " << corpus;
}

// All versions must give the same key, handle numbers included, so one expected record serves
// every file.
TEST(SearchCorpus, SampleDrawingsHoldOneText) {
    CAD_REQUIRE_CORPUS(corpus);
    TempFolder folder;
    std::size_t present_count = 0;
    for (const char* name : {"sample_2000.dxf", "sample_2004.dxf", "sample_2007.dxf", "sample_2010.dxf",
                             "sample_2013.dxf", "sample_2018.dxf", "sample_r14.dxf"}) {
        const std::filesystem::path file = find_corpus_file(corpus, name);
        if (file.empty()) continue;
        ++present_count;
        // ".dxf" files are opened where they lie; the folder is there because the helper needs one
        // for binary copies.
        const Opened opened = open_corpus_file(file, folder);
        ASSERT_EQ(opened.error, "") << file;
        expect_records(opened.snapshot,
                       {{SearchRecordKind::Text, "Jen teksto simpla, cxu ne?", "text:142:142:0"}}, {1}, name);
    }
    if (present_count == 0) GTEST_SKIP() << "no sample drawing in " << corpus;
}

TEST(SearchCorpus, QueriesOnExample2000) {
    CAD_REQUIRE_CORPUS(corpus);
    const std::filesystem::path file = find_corpus_file(corpus, "example_2000.dxf");
    if (file.empty()) GTEST_SKIP() << "example_2000.dxf absent from " << corpus;
    TempFolder folder;
    const Opened opened = open_corpus_file(file, folder);
    ASSERT_EQ(opened.error, "");
    ASSERT_NE(opened.snapshot.search_state, nullptr);
    const SearchState& state = *opened.snapshot.search_state;
    // `ids` are record positions in ascending order, and `exact` is how many of the hits have a
    // text equal to a search term.
    struct Case {
        std::uint32_t category;
        std::uint32_t mode;
        const char* keyword;
        std::vector<std::size_t> ids;
        std::size_t exact;
    };
    // Mode 0 finds a term inside a text or alias, ignoring case; mode 1 wants the whole text.
    // "valoro" in mode 0 hits 22, 23 and 24, but 24 is the longer "valoro de la teksto en bloko",
    // so 2 are exact. "etikedo" hits the same three, yet none of their texts equals it, hence 0.
    // The keyword " ,;" holds separators and no term: mode 0 then returns all 25 records, even
    // "at", which contains none of these characters, while mode 1 returns nothing.
    const Case cases[] = {
        {1, 0, "valoro", {22, 23, 24}, 2},
        {1, 0, "etikedo", {22, 23, 24}, 0},  // through the tags
        {0, 0, "TEKSTO", {0, 12, 24}, 0},
        // The TEXT and the table's cells; not the multileader's two lines.
        {0, 1, "xx", {1, 15, 16, 17, 18, 19}, 6},
        {2, 1, "xx", {}, 0},
        {1,
         0,
         " ,;",
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24},
         0},
        {1, 1, " ,;", {}, 0},
    };
    for (const Case& c : cases) {
        // The filter is dereferenced without a check, so a new case must use a category for which
        // search_category_filter gives a value.
        const std::uint8_t filter = *search_category_filter(c.category);
        const std::vector<std::size_t> hits =
            search_query(state.index, state.query_texts, filter, c.keyword, c.mode);
        EXPECT_EQ(hits, c.ids) << c.category << " " << c.mode << " '" << c.keyword << "'";
        // Exact matches are counted among the hits alone, so the count cannot exceed the length of
        // `ids`.
        EXPECT_EQ(count_exact_term_hits(state.query_texts, hits, split_query_terms(c.keyword)), c.exact)
            << c.keyword;
    }
}

// The DWG twins of the example drawings give the DXF's records, keys and links, their block
// references holding their attributes.
TEST(SearchCorpus, DwgExamplesGiveTheSameRecords) {
    CAD_REQUIRE_CORPUS(corpus);
    TempFolder folder;
    std::size_t present_count = 0;
    for (const char* name : {"example_2000.dwg", "example_2018.dwg"}) {
        const std::filesystem::path file = find_corpus_file(corpus, name);
        if (file.empty()) continue;
        ++present_count;
        const Opened opened = open_corpus_file(file, folder);
        ASSERT_EQ(opened.error, "") << name;
        // The DXF lists are reused unchanged, so a difference in handles, order or links between
        // the two readers fails here.
        expect_records(opened.snapshot, example_drawing_records(), EXAMPLE_DRAWING_LINKS, name);
        if (opened.snapshot.search_state == nullptr) continue;
        const ReadSummary& summary = opened.snapshot.search_state->load_summary;
        // AC1015 is the 2000 format and AC1032 the 2018 format; the file name decides which one is
        // expected.
        EXPECT_EQ(summary.version_number, std::string(name) == "example_2000.dwg" ? 1015u : 1032u);
        EXPECT_EQ(summary.source_code, 0u);
        EXPECT_EQ(summary.flags, 4u);
    }
    if (present_count == 0) GTEST_SKIP() << "no example DWG in " << corpus;
}

}  // namespace
}  // namespace cad
