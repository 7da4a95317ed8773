// Query terms, category filters, the three match modes and the exact-first ranking.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/search/drawing_search.h"
#include "tests/search/search_support.h"

namespace cad {
namespace {

using namespace testing_search;

// Terms come back lower-cased, without duplicates and not in typing order: typing b, a, b gives a,
// then b. Separators are dropped even when nothing else was typed, so " ,;" yields no terms, while
// a hyphen stays inside its term.
TEST(SearchQuery, Terms) {
    struct Case {
        const char* keyword;
        std::vector<std::string> terms;
    };
    // Some literals are cut in two because a hex escape takes in every hex digit that follows it:
    // written in one piece, the B of "B2" would become part of \x9B.
    const Case cases[] = {
        {"A1, a1\xEF\xBC\x9B"
         "B2",
         {"a1", "b2"}},  // fullwidth semicolon
        {" ,;", {}},
        {"", {}},
        {"x-1", {"x-1"}},
        {"b\xE3\x80\x80"
         "a\xEF\xBC\x8C"
         "b",
         {"a", "b"}},  // ideographic space, fullwidth comma
        {"\tK1\n", {"k1"}},
        {"\xC3\x84Z", {"\xC3\xA4z"}},  // Unicode lower-casing
    };
    for (const Case& c : cases)
        EXPECT_EQ(split_query_terms(c.keyword), c.terms) << c.keyword;
}

// The result is an optional, so the filter value 0 for category 2 is a real filter and must not be
// mistaken for the missing one of category 7.
TEST(SearchQuery, CategoryFilters) {
    EXPECT_EQ(search_category_filter(0), SEARCH_FILTER_ALL);
    EXPECT_EQ(search_category_filter(1), SEARCH_FILTER_TEXTS);
    EXPECT_EQ(search_category_filter(2), 0);
    EXPECT_EQ(search_category_filter(6), 4);
    EXPECT_FALSE(search_category_filter(7).has_value());
}

// The ranking drawing: texts, an MTEXT with a colour code and a terminal block with two attributes.
SearchIndexBuild ranking_drawing() {
    Document document = new_document();
    double y = 0.0;
    for (const char* value : {"101", " 101 ", "1010", "A101", "X-1", "x-10", "K1", "AK1", "端子排"}) {
        add(document, text(value, 0, y));
        y += 10.0;
    }
    MText mtext = default_mtext();
    // The record must hold the plain text "101", without the braces and the colour code.
    mtext.contents = "{\\C1;101}";
    mtext.insertion = {0, y, 0};
    add(document, mtext);
    // The block itself stays empty, so the reference adds records only through its two attributes.
    new_block(document, "TB");
    Insert block = reference("TB", 100, 0);
    block.attributes.push_back(attribute("备注", "101", 100, 0));
    // The tag equals a query term used below but the value does not contain it, so only a match on
    // the tag can find this record.
    block.attributes.push_back(attribute("端子", "X1:3", 100, 5));
    add(document, block);
    return build(std::move(document));
}

// Names a hit by kind and text instead of by record position. The kind is needed because "101"
// occurs as a text, an MTEXT and an attribute.
struct Hit {
    SearchRecordKind kind;
    std::string text;
    bool operator==(const Hit&) const = default;
};

void PrintTo(const Hit& hit, std::ostream* out) {
    *out << static_cast<int>(hit.kind) << " '" << hit.text << "'";
}

TEST(SearchQuery, RankingDrawing) {
    const SearchIndexBuild built = ranking_drawing();
    const SearchState& state = *built.state;
    using K = SearchRecordKind;
    struct Case {
        std::uint32_t category;
        std::uint32_t mode;
        const char* keyword;
        std::vector<Hit> hits;
        std::size_t exact;
    };
    // Modes 1 and 2 put " 101 " first because a space sorts before "1", and both treat it as
    // exact. Mode 1 drops "1010" and "A101", which mode 2 keeps after the exact hits. An attribute
    // found through its tag does not raise the exact count, even where the tag equals the term.
    const Case cases[] = {
        // Mode 0 ranks by the untrimmed text; " 101 " still counts as exact right after the others.
        {1,
         0,
         "101",
         {{K::Text, "101"},
          {K::Mtext, "101"},
          {K::Attribute, "101"},
          {K::Text, " 101 "},
          {K::Text, "1010"},
          {K::Text, "A101"}},
         4},
        {1, 1, "101", {{K::Text, " 101 "}, {K::Text, "101"}, {K::Mtext, "101"}, {K::Attribute, "101"}}, 4},
        {1,
         2,
         "101",
         {{K::Text, " 101 "},
          {K::Text, "101"},
          {K::Mtext, "101"},
          {K::Attribute, "101"},
          {K::Text, "1010"},
          {K::Text, "A101"}},
         4},
        {1, 1, "x-1", {{K::Text, "X-1"}}, 1},
        {1, 2, "x-1", {{K::Text, "X-1"}, {K::Text, "x-10"}}, 1},
        {1, 2, "k1", {{K::Text, "K1"}, {K::Text, "AK1"}}, 1},
        {1, 0, "端子", {{K::Text, "端子排"}, {K::Attribute, "X1:3"}}, 0},  // through the tag alias
        {1, 1, "端子", {}, 0},
        {2, 2, "101", {}, 0},  // no wire records
        {0,
         1,
         "A1, a1\xEF\xBC\x9B"
         "B2",
         {},
         0},
    };
    for (const Case& c : cases) {
        // The filter is dereferenced unchecked, so a category in the table must be one that has a
        // filter.
        const std::vector<std::size_t> hits = search_query(
            state.index, state.query_texts, *search_category_filter(c.category), c.keyword, c.mode);
        std::vector<Hit> got;
        for (const std::size_t hit : hits)
            got.push_back(Hit{state.index.records[hit].kind, state.index.records[hit].text});
        EXPECT_EQ(got, c.hits) << c.category << " " << c.mode << " '" << c.keyword << "'";
        EXPECT_EQ(count_exact_term_hits(state.query_texts, hits, split_query_terms(c.keyword)), c.exact)
            << c.category << " " << c.mode << " '" << c.keyword << "'";
    }
    // Mode 0 without terms: every record of the category once.
    EXPECT_EQ(search_query(state.index, state.query_texts, SEARCH_FILTER_TEXTS, ";", 0).size(),
              state.index.records.size());
}

TEST(SearchQuery, KindsRankBeforeTextAndModeZeroKeepsOneHitPerKey) {
    DrawingSearchIndex index;
    auto record = [](SearchRecordKind kind, std::string text, std::string key) {
        SearchRecord r;
        r.kind = kind;
        r.text = std::move(text);
        r.key = std::move(key);
        return r;
    };
    // Positions matter here, as the expected hits are record indices: 0 is the only "k10", and 2
    // and 3 share the key "wire:2".
    index.records = {
        record(SearchRecordKind::Wire, "k10", "wire:1"), record(SearchRecordKind::Text, "k1", "text:1"),
        record(SearchRecordKind::Wire, "k1", "wire:2"), record(SearchRecordKind::Wire, "k1", "wire:2")};
    const SearchQueryTexts texts = search_query_texts(index);
    // Exact hits kind-ascending: the wire before the text; k10 after; the exact count is 2.
    const std::vector<std::size_t> contains = search_query(index, texts, SEARCH_FILTER_ALL, "k1", 2);
    // Exactness outranks kind: record 0 is a wire but comes after the text at 1, because "k10"
    // only contains the term. Mode 2 keeps both records of the shared key.
    EXPECT_EQ(contains, (std::vector<std::size_t>{2, 3, 1, 0}));
    // Mode 0 keeps the first record of a key.
    const std::vector<std::size_t> any = search_query(index, texts, SEARCH_FILTER_ALL, "k1", 0);
    // Record 3 is gone as a repeat of the key of record 2, which leaves two exact hits, 2 and 1.
    EXPECT_EQ(any, (std::vector<std::size_t>{2, 1, 0}));
    EXPECT_EQ(count_exact_term_hits(texts, any, {"k1"}), 2u);
}

}  // namespace
}  // namespace cad
