// Wiring drawings written in three forms (ASCII UTF-8, binary, ASCII GBK) and opened through the
// preview build: the same search records from each, and queries over them.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "core/platform/text_codecs.h"
#include "core/preview/build.h"
#include "core/preview/preview_snapshot.h"
#include "core/search/free_search.h"
#include "tests/preview/preview_support.h"
#include "tests/support/electrical_drawing.h"

namespace cad {
namespace {

using namespace testing_preview;

using RecordRow =
    std::tuple<SearchRecordKind, std::string, std::string, std::string>;  // kind, text, key, detail

// Writes the bytes to a temporary DXF file, builds a preview from it and flattens each search
// record into a tuple that compares with ==. A failure is recorded without ending the test and
// gives an empty list. When found is given, keyword must be too, because it is handed straight to
// the query.
std::vector<RecordRow> open_records(const std::vector<std::uint8_t>& bytes,
                                    std::vector<std::string>* found = nullptr,
                                    const char* keyword = nullptr) {
    TempFolder folder;
    const std::filesystem::path file = folder.write("drawing.dxf", std::string(bytes.begin(), bytes.end()));
    PreviewBuildResult built = build_preview(utf8_of(file), nullptr);
    if (const std::string* error = std::get_if<std::string>(&built)) {
        ADD_FAILURE() << *error;
        return {};
    }
    const PreviewSnapshot& snapshot = std::get<PreviewSnapshot>(built);
    if (snapshot.search_state == nullptr) {
        ADD_FAILURE() << "no search state";
        return {};
    }
    const SearchState& state = *snapshot.search_state;
    std::vector<RecordRow> rows;
    // The detail is copied into a string of its own, so the rows stay valid after the snapshot is
    // gone.
    for (const SearchRecord& record : state.index.records)
        rows.emplace_back(record.kind, record.text, record.key, std::string(record.detail()));
    if (found != nullptr) {
        // Hits are positions in the record list, so the texts land in found in the order the query
        // ranks them.
        for (const std::size_t hit :
             search_query(state.index, state.query_texts, SEARCH_FILTER_TEXTS, keyword, 0))
            found->push_back(state.index.records[hit].text);
    }
    return rows;
}

TEST(SearchDrawings, EveryFormGivesTheSameRecords) {
    std::vector<test::DxfTestPair> blocks;
    std::vector<test::DxfTestPair> entities;
    test::ranking_drawing_pairs(blocks, entities);
    std::vector<RecordRow> first;
    // The first form's rows become the reference that the later forms must equal, including their
    // order.
    for (const test::ElectricalForm form : test::ALL_ELECTRICAL_FORMS) {
        SCOPED_TRACE(test::electrical_form_name(form));
        std::string error;
        const std::vector<std::uint8_t> bytes =
            test::write_electrical_drawing(blocks, entities, form, &error);
        // The writer reports refusal through an empty result, so opening the file makes sense only
        // past this point.
        ASSERT_FALSE(bytes.empty()) << error;
        std::vector<std::string> found;
        const std::vector<RecordRow> rows = open_records(bytes, &found, "端子");
        // The fixed count keeps the comparison below from passing on lists that are equal but
        // incomplete.
        EXPECT_EQ(rows.size(), 12u);
        EXPECT_EQ(found, (std::vector<std::string>{"端子排", "X1:3"}));
        if (first.empty()) {
            first = rows;
            // The terminal block's attributes, with their tags and the block's name.
            EXPECT_EQ(std::get<3>(rows.back()), "块属性 · 端子 · TB");
        } else {
            EXPECT_EQ(rows, first);
        }
    }
}

TEST(SearchDrawings, GbkWriterRefusesWhatItCannotWrite) {
    std::string error;
    EXPECT_TRUE(test::gbk_dxf_value("端子排 X1:3", &error).has_value()) << error;
    // A character GBK lacks.
    EXPECT_FALSE(test::gbk_dxf_value("\xF0\x9F\x98\x80", &error).has_value());
    EXPECT_NE(error.find("lacks"), std::string::npos);
    // A character whose GBK bytes C2 A1 are also valid UTF-8.
    const std::string twin = platform::decode_to_utf8(platform::TextEncoding::Gbk, "\xC2\xA1");
    // Written as GBK, this one character would be the bytes C2 A1, which a UTF-8 reader takes for
    // U+00A1, so the writer must refuse it.
    EXPECT_FALSE(test::gbk_dxf_value(twin, &error).has_value());
    EXPECT_NE(error.find("UTF-8"), std::string::npos);
    std::vector<test::DxfTestPair> blocks;
    // One TEXT entity: group 0 is its type, 8 its layer, 40 its height and 1 its text.
    std::vector<test::DxfTestPair> entities = {{0, "TEXT"}, {8, "0"}, {40, "1"}, {1, twin}};
    EXPECT_TRUE(
        test::write_electrical_drawing(blocks, entities, test::ElectricalForm::AsciiGbk, &error).empty());
    // The same pairs succeed as UTF-8, which ties the refusal above to the GBK form and not to the
    // entity.
    EXPECT_FALSE(test::write_electrical_drawing(blocks, entities, test::ElectricalForm::AsciiUtf8).empty());
}

}  // namespace
}  // namespace cad
