// Table styles, fields, image reactors, wipeout variables and underlay definitions of the corpus
// DWGs, and what the DWG post pass copies between records: multiline style names and image file
// paths, against the DXF twins.

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/dwg_reader.h"
#include "core/model/objects/doc_object.h"
#include "tests/support/dwg_twins.h"
#include "tests/support/fixtures.h"

namespace cad {
namespace {

// Null both when the document has no object under the handle and when it has one of another kind.
// The pointer leads into `d`, which has to outlive it.
template <class T>
const T* object_as(const Document& d, Handle handle) {
    const DocObject* object = d.objects.find(handle);
    return object ? std::get_if<T>(&object->as_variant()) : nullptr;
}

// Checks each image of the DWG against the entity of the same handle in the twin, so the order in
// which the two files list their entities does not matter.
TEST(DwgObjectsIiCorpus, ImagesTakeTheirDefinitionsPaths) {
    CAD_REQUIRE_CORPUS(root);
    for (const char* relative : {"2000/Leader.dwg", "2004/Leader.dwg", "2007/Leader.dwg", "2010/Leader.dwg",
                                 "2013/Leader.dwg", "2018/Leader.dwg"}) {
        SCOPED_TRACE(relative);
        const auto pair = test::read_dwg_twin_pair(root / relative);
        ASSERT_TRUE(pair);
        const auto twin = test::twin_entities_by_handle(pair->dxf);
        std::size_t images = 0;
        for (const auto& [handle, entity] : test::twin_entities_by_handle(pair->dwg)) {
            const auto* image = std::get_if<RasterImage>(&entity->as_variant());
            if (!image) continue;
            ++images;
            // Asked apart from the comparison below, which would also hold if both paths were
            // empty.
            EXPECT_FALSE(image->file_path.empty()) << std::hex << handle;
            const auto found = twin.find(handle);
            ASSERT_NE(found, twin.end()) << std::hex << handle;
            const auto* theirs = std::get_if<RasterImage>(&found->second->as_variant());
            ASSERT_NE(theirs, nullptr);
            EXPECT_EQ(image->file_path, theirs->file_path) << std::hex << handle;
        }
        // Fixes the number of images, since a drawing read without any would pass through the loop
        // with nothing checked.
        EXPECT_EQ(images, 5u);
    }
}

// Checks the name twice: against the style that the multiline's handle leads to in the same
// drawing, and against the twin's multiline. A name taken from the wrong style fails the first
// check even without the twin.
TEST(DwgObjectsIiCorpus, MultilinesTakeTheirStylesNames) {
    CAD_REQUIRE_CORPUS(root);
    for (const char* relative :
         {"example_r14.dwg", "example_2000.dwg", "example_2007.dwg", "example_2018.dwg"}) {
        SCOPED_TRACE(relative);
        const auto pair = test::read_dwg_twin_pair(root / relative);
        ASSERT_TRUE(pair);
        const auto twin = test::twin_entities_by_handle(pair->dxf);
        std::size_t mlines = 0;
        for (const auto& [handle, entity] : test::twin_entities_by_handle(pair->dwg)) {
            const auto* mline = std::get_if<MLine>(&entity->as_variant());
            if (!mline) continue;
            ++mlines;
            // The handle is optional and is dereferenced on the next line, so the test has to end
            // here when it is unset.
            ASSERT_TRUE(mline->style_handle);
            const auto* style = object_as<MLineStyle>(pair->dwg, *mline->style_handle);
            ASSERT_NE(style, nullptr);
            EXPECT_EQ(mline->style_name, style->name);
            const auto found = twin.find(handle);
            ASSERT_NE(found, twin.end());
            // std::get throws if the twin holds another kind of entity under this handle, and the
            // test framework reports that as a failure.
            EXPECT_EQ(mline->style_name, std::get<MLine>(found->second->as_variant()).style_name);
        }
        EXPECT_EQ(mlines, 1u);
    }
}

TEST(DwgObjectsIiCorpus, TableStylesAndTheirCellStyles) {
    CAD_REQUIRE_CORPUS(root);
    std::size_t styles = 0;
    for (const auto& relative : test::supported_corpus_dwgs(root)) {
        SCOPED_TRACE(relative);
        auto output = read_dwg_file(root / relative, nullptr, false);
        ASSERT_TRUE(output);
        const Document& d = output->document;
        for (const auto& [handle, object] : d.objects) {
            const auto* style = std::get_if<TableStyle>(&object.as_variant());
            if (!style) continue;
            ++styles;
            EXPECT_EQ(style->description, "Standard");
            const TableStyleCells& named = style->cell_styles->named;
            // As the twins have them, in every version.
            if (handle == 0x87) {
                // Margins are checked for these two handles only; a table style under any other
                // handle goes on to the cell style checks.
                EXPECT_EQ(style->horizontal_margin, 0.06);
                EXPECT_EQ(style->vertical_margin, 0.06);
            } else if (handle == 0x29B) {
                EXPECT_EQ(style->horizontal_margin, 1.5);
                EXPECT_EQ(style->vertical_margin, 1.5);
            }
            // Below AC1024 the list of named cell styles has to be empty, and the checks of its
            // three entries are skipped.
            if (d.version < DwgVersion::AC1024) {
                EXPECT_TRUE(named.cell_styles.empty());
                continue;
            }
            // Ends the test on any other size, because the loop below indexes three entries
            // without looking at the size again.
            ASSERT_EQ(named.cell_styles.size(), 3u) << std::hex << handle;
            const char* names[] = {"_TITLE", "_HEADER", "_DATA"};
            const std::int32_t classes[] = {1, 1, 2};
            // Position, id, name and class go together: i = 2 expects "_DATA" with id 3 and class
            // 2. A changed order fails even if the same three styles are present.
            for (std::size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(named.cell_styles[i].name, names[i]);
                EXPECT_EQ(named.cell_styles[i].id, static_cast<std::int32_t>(i + 1));
                EXPECT_EQ(named.cell_styles[i].style_class, classes[i]);
            }
        }
        // No record of these kinds is left unknown.
        for (const auto& [handle, object] : d.objects) {
            // A pass of its own, because the loop above leaves every object that is not a table
            // style at once. A record kept as Unknown under one of the names below fails, while
            // other unknown types are allowed.
            const auto* unknown = std::get_if<Unknown>(&object.as_variant());
            if (!unknown) continue;
            for (const char* name :
                 {"TABLESTYLE", "FIELD", "FIELDLIST", "IMAGEDEF_REACTOR", "WIPEOUTVARIABLES", "PDFDEFINITION",
                  "DWFDEFINITION", "DGNDEFINITION", "VBA_PROJECT"})
                EXPECT_NE(unknown->type_name, name) << std::hex << handle;
        }
    }
    // A lower bound over the whole corpus, so added drawings do not break it but lost table styles
    // do.
    EXPECT_GE(styles, 118u);
}

// The field list is only counted, in one drawing read without its twin; the underlay definition is
// compared with the twin's by handle.
TEST(DwgObjectsIiCorpus, FieldListAndUnderlayDefinition) {
    CAD_REQUIRE_CORPUS(root);
    {
        auto output = read_dwg_file(root / "example_r13.dwg", nullptr, false);
        ASSERT_TRUE(output);
        std::size_t lists = 0;
        for (const auto& [handle, object] : output->document.objects)
            lists += std::holds_alternative<FieldList>(object.as_variant()) ? 1 : 0;
        EXPECT_EQ(lists, 1u);
    }
    {
        const auto pair = test::read_dwg_twin_pair(root / "2004/Underlay.dwg");
        ASSERT_TRUE(pair);
        std::size_t definitions = 0;
        for (const auto& [handle, object] : pair->dwg.objects) {
            const auto* ours = std::get_if<UnderlayDefinition>(&object.as_variant());
            if (!ours) continue;
            ++definitions;
            EXPECT_EQ(ours->kind, UnderlayKind::Pdf);
            // Looked up by the DWG's handle, so the twin must hold an underlay definition under
            // the same one; a missing object and one of another kind both end the test at the next
            // line.
            const auto* theirs = object_as<UnderlayDefinition>(pair->dxf, handle);
            ASSERT_NE(theirs, nullptr) << std::hex << handle;
            EXPECT_EQ(ours->file_name, theirs->file_name);
            EXPECT_EQ(ours->item_name, theirs->item_name);
        }
        EXPECT_EQ(definitions, 1u);
    }
}

}  // namespace
}  // namespace cad
