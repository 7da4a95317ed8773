// The free search finds the texts the annotation kinds show: those of a dimension's and a table's
// block, a table's cells without one, and a multileader's text and block content.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/platform/work_pool.h"
#include "core/search/free_search.h"
#include "tests/search/search_support.h"

namespace cad {
namespace annotation_search_test {

using namespace testing_search;

// The owner is set before the entity is moved into the document, so it is added as part of `block`
// from the start.
Handle add_in(Document& document, Handle block, Entity entity) {
    entity_common(entity).owner = block;
    return add_entity(document, std::move(entity));
}

MText mtext(std::string contents, double x, double y) {
    MText m = default_mtext();
    m.contents = std::move(contents);
    m.insertion = {x, y, 0.0};
    return m;
}

// Names the block without making it. A case that wants its texts found has to add a block of that
// name itself; one case leaves it out on purpose.
Dimension dimension_of(const std::string& block) {
    Dimension dimension = new_dimension_of_kind(DimensionKind::Aligned);
    dimension.base().block_name = block;
    return dimension;
}

// One row with a column per text, each cell holding a single content. No block name is set here,
// so the texts can only come from the cells.
Table table_with_cells(const std::vector<std::string>& texts) {
    Table table = new_table_grid(Point3{0.0, 0.0, 0.0}, 1, static_cast<std::uint32_t>(texts.size()));
    for (std::size_t i = 0; i < texts.size(); ++i) {
        CellContent content;
        content.value.text = texts[i];
        table.rows[0].cells[i].contents = {content};
    }
    return table;
}

MultiLeader multileader_with_text(std::string text) {
    MultiLeader multileader = default_multileader();
    // The context is dereferenced unchecked, so this relies on default_multileader() filling it
    // in.
    MLeaderContext& context = *multileader.context;
    context.has_text_contents = true;
    context.text_contents = std::move(text);
    context.text_location = {5.0, 5.0, 0.0};
    return multileader;
}

std::vector<std::string> sorted(std::vector<std::string> texts) {
    std::sort(texts.begin(), texts.end());
    return texts;
}

// Each case fills a fresh document, builds the index from it and compares the texts of all
// records. An empty list means that nothing at all may be found.
TEST(AnnotationSearch, FindsTheTextsAnnotationsShow) {
    struct Case {
        const char* name;
        std::function<void(Document&)> make;
        std::vector<std::string> texts;
    };
    // The found texts are sorted before the comparison, so the expected lists have to be written
    // in sorted order.
    const std::vector<Case> cases = {
        {"a dimension's block",
         [](Document& d) {
             add_in(d, new_block(d, "*D1"), Entity{mtext("12.5", 1, 1)});
             add(d, dimension_of("*D1"));
         },
         {"12.5"}},
        {"a dimension without its block", [](Document& d) { add(d, dimension_of("*D1")); }, {}},
        {"a dimension in a placed block",
         [](Document& d) {
             add_in(d, new_block(d, "*D1"), Entity{mtext("7", 1, 1)});
             // The dimension sits inside DETAIL and its text inside *D1, so the walk has to go two
             // blocks deep from the placed reference to reach "7".
             add_in(d, new_block(d, "DETAIL"), Entity{dimension_of("*D1")});
             add(d, reference("DETAIL", 10, 10));
         },
         {"7"}},
        {"a dimension on a frozen layer",
         [](Document& d) {
             d.layers.insert_new(layer("FROZEN", false, true));
             // The text inside the block is not put on the frozen layer; only the dimension is.
             // Finding nothing shows that the dimension's own layer hides what its block holds.
             add_in(d, new_block(d, "*D1"), Entity{mtext("12.5", 1, 1)});
             Dimension dimension = dimension_of("*D1");
             dimension.base().common.layer = "FROZEN";
             add(d, dimension);
         },
         {}},
        {"a table's block",
         [](Document& d) {
             add_in(d, new_block(d, "*T1"), Entity{text("T1", 1, 1)});
             // The cell text differs from the block's text, so the result tells which was read:
             // with a block present, the cells must add nothing.
             Table table = table_with_cells({"not the block"});
             table.details->block_name = "*T1";
             add(d, table);
         },
         {"T1"}},
        {"a table's cells without a block",
         [](Document& d) {
             add(d, table_with_cells({"A", "B"}));
         },
         {"A", "B"}},
        {"a multileader's text", [](Document& d) { add(d, multileader_with_text("W-101")); }, {"W-101"}},
        {"a multileader's block",
         [](Document& d) {
             const Handle term = new_block(d, "TERM");
             add_in(d, term, Entity{text("X1", 0, 0)});
             MultiLeader multileader = default_multileader();
             MLeaderContext& context = *multileader.context;
             context.has_block_contents = true;
             // A multileader refers to its block by handle, while the dimension and the table
             // above refer to theirs by name.
             context.block_content_handle = term;
             context.block_location = {20.0, 10.0, 0.0};
             add(d, multileader);
         },
         {"X1"}},
    };
    for (const Case& c : cases) {
        Document document = new_document();
        c.make(document);
        const SearchIndexBuild built = build(std::move(document));
        EXPECT_EQ(sorted(record_texts(*built.state)), c.texts) << c.name;
    }
}

// A table laid out from its cells spends a walk visit per cell: one of more cells than the walk has
// left ends the walk, and says so.
TEST(AnnotationSearch, TableCellsSpendTheWalksVisits) {
    Document document = new_document();
    add(document, table_with_cells({"A", "B"}));
    // 20 by 20 gives 400 cells, more than the whole limit of 100 visits, so this table cannot fit
    // whatever the small table before it has used.
    Table large = new_table_grid(Point3{0.0, 0.0, 0.0}, 20, 20);
    add(document, large);
    // Placed after the large table to show that the walk ends there, instead of passing over the
    // table and going on.
    add(document, text("after", 0, 0));
    SearchLimits limits;
    limits.walk_visits = 100;
    const SearchIndexBuild built = build(std::move(document), limits);
    // The two cells read before the limit stay in the index; neither "after" nor anything of the
    // large table is in it.
    EXPECT_EQ(sorted(record_texts(*built.state)), (std::vector<std::string>{"A", "B"}));
    // The stop is reported once, in the notifications of the document that the build hands back.
    EXPECT_EQ(failure_messages(built.document), std::vector<std::string>{INSTANCE_LIMIT_TEXT});
}

// The model-space expansion shared out over a pool finds the annotations' texts as one walk does.
TEST(AnnotationSearch, ThePoolFindsWhatOneWalkFinds) {
    Document document = new_document();
    add_in(document, new_block(document, "*D1"), Entity{mtext("12.5", 1, 1)});
    const Handle term = new_block(document, "TERM");
    add_in(document, term, Entity{text("X1", 0, 0)});
    for (int i = 0; i < 40; ++i) {
        add(document, dimension_of("*D1"));
        add(document, table_with_cells({"A" + std::to_string(i)}));
        MultiLeader multileader = multileader_with_text("M" + std::to_string(i));
        // Text and block content are both switched on, so each multileader has to give two
        // records, its own text and X1.
        multileader.context->has_block_contents = true;
        multileader.context->block_content_handle = term;
        add(document, multileader);
    }
    // Each build gets its own list, so notes from one cannot end up among those of the other.
    NotificationList alone_notes;
    const auto alone = build_search_state(document, alone_notes, DrawingReadCounters{});
    platform::WorkPool pool(4);
    NotificationList pool_notes;
    const auto shared =
        build_search_state(document, pool_notes, DrawingReadCounters{}, SearchLimits{}, &pool, 1);
    // Compared without sorting: the pooled build has to give the records in the same order as the
    // single walk, not just the same set.
    EXPECT_EQ(record_texts(*shared), record_texts(*alone));
    // Each of the 40 rounds gives four texts: 12.5, its A text, its M text and X1, 160 in all.
    // Without this count, two empty results would pass as equal.
    EXPECT_EQ(record_texts(*alone).size(), 40u * 4u);
}

}  // namespace annotation_search_test
}  // namespace cad
