// Context data, multileader, table and visual styles of the shared corpus, checked against the
// values the files hold.

#include <array>
#include <filesystem>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/dxf/document_reader.h"
#include "core/platform/mapped_file.h"
#include "tests/support/dxf_files.h"
#include "tests/support/fixtures.h"

namespace cad {
namespace {

// Gives nullopt when the read fails. Otherwise the document is moved out of the read result and
// belongs to the caller, who must keep it alive while using pointers to its objects.
std::optional<Document> read_corpus_document(const std::filesystem::path& path) {
    auto read = test::read_dxf_file(path);
    if (!read) return std::nullopt;
    return std::move(read->document);
}

// A missing handle and an object of another type both give null, so the tests need one assertion
// before they use the result.
template <class T>
const T* object_at(const Document& d, Handle handle) {
    const DocObject* object = d.objects.find(handle);
    return object ? std::get_if<T>(object) : nullptr;
}

// The same drawing, saved in six format versions, keeps its handles, so one set of expected values
// serves them all. The exception is value_70, which depends on the version.
TEST(DxfObjectsCorpus, LeaderContextData) {
    CAD_REQUIRE_CORPUS(root);
    for (const char* year : {"2000", "2004", "2007", "2010", "2013", "2018"}) {
        SCOPED_TRACE(year);
        const auto d = read_corpus_document(root / year / "Leader.dxf");
        ASSERT_TRUE(d);
        const auto* o = object_at<ObjectContextData>(*d, 0x783);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->common.owner, 0x782u);
        EXPECT_EQ(o->common.reactors, (std::vector<Handle>{0x782}));
        // Four-digit years sort as text in the order of their numbers, giving 3 for 2000, 2004 and
        // 2007 and 4 from 2010 on. The std::string is needed because comparing two char pointers
        // would compare addresses.
        EXPECT_EQ(o->value_70, std::string(year) <= "2007" ? 3 : 4);
        EXPECT_TRUE(o->flag_290);
        EXPECT_EQ(o->scale_handle, 0xB7u);
        // The document-wide map must lead from the context object to the same scale as its own
        // scale_handle. The assertion guards against dereferencing end().
        const auto scale = d->first_link_map.find(0x783);
        ASSERT_NE(scale, d->first_link_map.end());
        EXPECT_EQ(scale->second, 0xB7u);
        // The payload is a variant; null here means that the context data was read as some kind
        // other than a leader.
        const auto* leader = std::get_if<LeaderContext>(&*o->payload);
        ASSERT_NE(leader, nullptr);
        ASSERT_EQ(leader->vertices.size(), 3u);
        EXPECT_NEAR(leader->vertices[0].x, 9.574467973499224, 1e-12);
        EXPECT_NEAR(leader->vertices[0].y, 10.0703252287432, 1e-12);
        EXPECT_NEAR(leader->vertices[2].x, 15.39139605215153, 1e-12);
        EXPECT_NEAR(leader->vertices[2].y, 12.75399576363243, 1e-12);
        EXPECT_EQ(leader->point_11, (Point3{1, 0, 0}));
        EXPECT_EQ(leader->point_13, (Point3{0, -0.09, 0}));
        EXPECT_FALSE(leader->flag_290);
    }
}

// Two styles of one drawing share their name and the settings checked here except for annotative,
// so they can be told apart by handle but not by name. A second drawing then supplies different
// sizes.
TEST(DxfObjectsCorpus, MLeaderStyles) {
    CAD_REQUIRE_CORPUS(root);
    const auto d = read_corpus_document(root / "2000" / "Leader.dxf");
    ASSERT_TRUE(d);
    for (const Handle h : {Handle{0xD8}, Handle{0xE5}}) {
        SCOPED_TRACE(h);
        const auto* s = object_at<MLeaderStyle>(*d, h);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->name, "Standard");
        EXPECT_EQ(s->common.owner, 0xD7u);
        EXPECT_EQ(s->settings->content_type, 2);
        EXPECT_EQ(s->settings->leader_type, 1);
        EXPECT_EQ(s->settings->leader_line_color, EntityColor::by_block());
        EXPECT_EQ(s->settings->leader_line_weight, -2);
        EXPECT_EQ(s->settings->leader_linetype_handle, 0x14u);
        EXPECT_EQ(s->settings->text_style_handle, 0x11u);
        EXPECT_EQ(s->settings->landing_gap, 0.09);
        EXPECT_EQ(s->settings->dogleg_length, 0.36);
        EXPECT_EQ(s->settings->arrow_size, 0.18);
        EXPECT_EQ(s->settings->text_height, 0.18);
        // The one expected difference in this loop: false for 0xD8, true for 0xE5.
        EXPECT_EQ(s->settings->annotative, h == 0xE5);
    }
    // Here the arrow size and text height are 4.0 instead of 0.18, so a reader that returned fixed
    // values for them could not pass both parts.
    const auto d2018 = read_corpus_document(root / "example_2018.dxf");
    ASSERT_TRUE(d2018);
    const auto* s = object_at<MLeaderStyle>(*d2018, 0x2AF);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->settings->landing_gap, 2.0);
    EXPECT_EQ(s->settings->arrow_size, 4.0);
    EXPECT_EQ(s->settings->text_height, 4.0);
    EXPECT_EQ(s->settings->text_right_attachment, 6);
}

// The table style has the same handle and the same values in two format versions and in the binary
// form, so a single set of expectations covers the three files.
TEST(DxfObjectsCorpus, TableStyles) {
    CAD_REQUIRE_CORPUS(root);
    for (const char* file : {"example_2000.dxf", "example_2018.dxf", "example_2000.dxfb"}) {
        SCOPED_TRACE(file);
        const auto d = read_corpus_document(root / file);
        ASSERT_TRUE(d);
        const auto* s = object_at<TableStyle>(*d, 0x29B);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->name, "Standard");
        EXPECT_EQ(s->common.owner, 0x29Au);
        EXPECT_EQ(s->horizontal_margin, 1.5);
        EXPECT_EQ(s->vertical_margin, 1.5);
        EXPECT_EQ(s->version, 0);
        // Text height and alignment of the three cell styles, matched by position. The larger
        // text, 6.0, belongs to the second one, so a change in their order is noticed.
        const std::pair<double, std::int16_t> rows[] = {{4.5, 2}, {6.0, 5}, {4.5, 5}};
        for (std::size_t i = 0; i < 3; ++i) {
            const TableCellStyle& row = s->cell_styles->at(i);
            EXPECT_EQ(row.text_height, rows[i].first) << i;
            EXPECT_EQ(row.alignment, rows[i].second) << i;
            EXPECT_EQ(row.fill_color, EntityColor::index(7));
            EXPECT_EQ(row.text_color, EntityColor::by_block());
            for (const TableCellBorder& border : row.borders) {
                EXPECT_EQ(border.color, EntityColor::by_block());
                EXPECT_EQ(border.line_weight, -2);
                EXPECT_TRUE(border.visible);
            }
        }
        // The number of raw pairs kept beside the typed fields differs between the files, and
        // either of the two counts is accepted for each.
        const std::size_t raw = s->raw_pairs->size();
        EXPECT_TRUE(raw == 89 || raw == 99) << raw;
    }
}

// Reads the same style, under the same handle, from an older and a newer drawing. Its property
// list grows from 24 to 58 entries, while the name and the lighting and edge settings checked in
// both stay equal.
TEST(DxfObjectsCorpus, VisualStyles) {
    CAD_REQUIRE_CORPUS(root);
    {
        const auto d = read_corpus_document(root / "example_2000.dxf");
        ASSERT_TRUE(d);
        const auto* s = object_at<VisualStyle>(*d, 0x287);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->name, "2dWireframe");
        EXPECT_EQ(s->type, 4);
        ASSERT_EQ(s->properties.size(), 24u);
        for (const auto& p : s->properties)
            EXPECT_EQ(p.override_flag, 1);
        // Naming the alternative makes the expected value a double, so the same property stored
        // under another type would not compare equal.
        EXPECT_EQ(s->properties[0].value, VisualStylePropertyValue(std::in_place_type<double>, -0.6));
        EXPECT_EQ(s->face_lighting_quality, 2);
        EXPECT_EQ(s->edge_style_model, 1);
        EXPECT_EQ(s->edge_style, 4);
    }
    {
        const auto d = read_corpus_document(root / "example_2018.dxf");
        ASSERT_TRUE(d);
        const auto* s = object_at<VisualStyle>(*d, 0x287);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->name, "2dWireframe");
        ASSERT_EQ(s->properties.size(), 58u);
        // In the longer list this position holds a color, which checks that properties of
        // different types keep their places.
        EXPECT_EQ(s->properties[6].value, VisualStylePropertyValue(EntityColor::rgb(255, 255, 255)));
        EXPECT_EQ(s->value_177, 3);
        // These three fields have the values found in the 2000 drawing, although the property list
        // behind them is more than twice as long.
        EXPECT_EQ(s->face_lighting_quality, 2);
        EXPECT_EQ(s->edge_style_model, 1);
        EXPECT_EQ(s->edge_style, 4);
    }
}

}  // namespace
}  // namespace cad

namespace cad {
namespace {

// Several kinds of object share the IndexObject type, so a result that is not null still needs a
// look at its kind. Null covers both a missing handle and another type.
const IndexObject* corpus_index_object(const Document& d, Handle handle) {
    const DocObject* object = d.objects.find(handle);
    return object ? std::get_if<IndexObject>(object) : nullptr;
}

// Reads the map of named cell styles from three files and compares its three styles field by
// field. The handle and the two spacings vary with the file; the other expectations are common to
// them.
TEST(DxfObjectsCorpus, CellStyleMaps) {
    CAD_REQUIRE_CORPUS(root);
    // The binary twin keeps its own handles and writes 0.18 for the last two margins.
    const std::tuple<const char*, Handle, double> files[] = {{"example_2000.dxf", 0xBEC, 4.5},
                                                             {"example_2000.dxfb", 0xF06, 0.18},
                                                             {"example_2018.dxf", 0x9B4, 4.5}};
    for (const auto& [file, handle, spacing] : files) {
        SCOPED_TRACE(file);
        const auto d = read_corpus_document(root / file);
        ASSERT_TRUE(d);
        const IndexObject* o = corpus_index_object(*d, handle);
        ASSERT_NE(o, nullptr);
        const auto* map = std::get_if<IndexCellStyleMap>(&o->kind);
        ASSERT_NE(map, nullptr);
        ASSERT_EQ(map->styles.size(), 3u);
        // Name, id, class and text height, in the order of the map. The 6.0 height comes first
        // here but second in the cell styles of the TableStyles test, so positions cannot be
        // carried over from one list to the other.
        const std::tuple<const char*, std::int32_t, std::int32_t, double> expected[] = {
            {"_TITLE", 1, 1, 6.0}, {"_HEADER", 2, 1, 4.5}, {"_DATA", 3, 2, 4.5}};
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const NamedCellStyle& named = map->styles[i];
            const auto& [name, id, style_class, text_height] = expected[i];
            EXPECT_EQ(named.name, name);
            EXPECT_EQ(named.id, id);
            EXPECT_EQ(named.style_class, style_class);
            const CellStyle& s = named.style;
            EXPECT_EQ(s.text_height, text_height);
            EXPECT_EQ(s.background_color, EntityColor::by_entity());
            // Grouping the six distances in one array lets a single failure show them together.
            // The last two take the value given for the file.
            EXPECT_EQ((std::array<double, 6>{s.horizontal_margin, s.vertical_margin, s.right_margin,
                                             s.bottom_margin, s.horizontal_spacing, s.vertical_spacing}),
                      (std::array<double, 6>{1.5, 1.5, 1.5, 1.5, spacing, spacing}));
            // 63 is 1 + 2 + 4 + 8 + 16 + 32, six bits for six borders: the four named ones and the
            // two extra ones with masks 16 and 32.
            EXPECT_EQ(s.edge_flags, 63u);
            // The named and extra borders are gathered in one list so that the same checks run
            // over the six of them. The masks are kept apart, because their order is checked too.
            std::vector<CellBorder> grids{s.top_border, s.right_border, s.bottom_border, s.left_border};
            std::vector<std::uint32_t> extra_masks;
            for (const auto& [mask, border] : s.extra_borders) {
                extra_masks.push_back(mask);
                grids.push_back(border);
            }
            EXPECT_EQ(extra_masks, (std::vector<std::uint32_t>{16, 32}));
            for (const CellBorder& grid : grids) {
                EXPECT_EQ(grid.color, EntityColor::by_block());
                EXPECT_EQ(grid.border_type, 1);
                EXPECT_FALSE(grid.invisible);
                EXPECT_EQ(grid.spacing, 1.125);
            }
        }
    }
}

// Checks the number of cells, which of them have content, and the first cell in detail.
TEST(DxfObjectsCorpus, TableGeometry) {
    CAD_REQUIRE_CORPUS(root);
    // The binary twin keeps its own handles and gives every cell one content.
    const std::tuple<const char*, Handle, bool> files[] = {{"example_2000.dxf", 0x9BD, false},
                                                           {"example_2000.dxfb", 0xF08, true},
                                                           {"example_2018.dxf", 0x9B6, false}};
    for (const auto& [file, handle, every_cell_has_content] : files) {
        SCOPED_TRACE(file);
        const auto d = read_corpus_document(root / file);
        ASSERT_TRUE(d);
        const IndexObject* o = corpus_index_object(*d, handle);
        ASSERT_NE(o, nullptr);
        const auto* g = std::get_if<IndexTableGeometry>(&o->kind);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->value_90, 20);
        EXPECT_EQ(g->value_91, 9);
        // 180 is 20 times 9, the two numbers checked just above.
        ASSERT_EQ(g->cells.size(), 180u);
        // In the text files the cells with content are 0, 9, 18 and so on up to 63, the first of
        // each group of nine in the first eight groups. Cell 72 is also a multiple of 9 but lies
        // past the limit and must be empty. In the binary file the first condition is true, so one
        // content is expected throughout.
        for (std::size_t i = 0; i < g->cells.size(); ++i)
            EXPECT_EQ(g->cells[i].contents.size(),
                      every_cell_has_content || (i % 9 == 0 && i <= 63) ? 1u : 0u)
                << i;
        const TableGeometryCell& cell = g->cells[0];
        EXPECT_EQ(cell.value_93, 3);
        EXPECT_EQ(cell.real_40, 25.1);
        EXPECT_EQ(cell.real_41, 9.0);
        EXPECT_EQ(cell.handle, 0u);
        // Cell 0 has content in all three files, so the same two points can be checked for each
        // once the size is confirmed.
        ASSERT_EQ(cell.contents.size(), 1u);
        EXPECT_EQ(cell.contents[0].point_1, (Point3{274.6999999999998, -2.5, 0.0}));
        EXPECT_EQ(cell.contents[0].point_2, (Point3{285.75, -5.5, 0.0}));
    }
}

}  // namespace
}  // namespace cad
