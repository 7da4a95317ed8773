// The named plot style of each record, from the plot-style names a real drawing keeps: a DWG file
// of the named kind names a style for each layer, each found in its plot-style-name dictionary.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <variant>

#include "core/model/document.h"
#include "core/plot/object_styles.h"
#include "core/preview/build.h"
#include "tests/support/plot_test_support.h"

namespace cad::plot_test {
namespace {

// The names of the plot-style-name dictionary of a document, by the handles of their objects.
std::map<Handle, std::string> style_names(const Document& document) {
    std::map<Handle, std::string> names;
    const DocObject* root = document.objects.find(document.header.named_objects_dictionary_handle);
    const auto* dictionary = root != nullptr ? std::get_if<Dictionary>(root) : nullptr;
    if (dictionary == nullptr) return names;
    const auto entry = find_name_ignore_case(dictionary->entries, "ACAD_PLOTSTYLENAME");
    const DocObject* styles = entry ? document.objects.find(*entry) : nullptr;
    if (const auto* with_default = styles != nullptr ? std::get_if<DictionaryWithDefault>(styles) : nullptr) {
        for (const auto& [name, handle] : with_default->entries)
            names.emplace(handle, name);
    }
    return names;
}

TEST(ObjectStyles, DwgLayersNameStylesOfTheirDictionary) {
    const auto drawing = test::fixtures_root() / "other_writers" / "sprinkler_sheet.dwg";
    if (!std::filesystem::exists(drawing)) GTEST_SKIP() << "absent: " << drawing;
    Snapshot model = open_snapshot(drawing);
    ASSERT_TRUE(model);
    ASSERT_NE(model->drawing, nullptr);
    const Document& document = model->drawing->document;
    const std::map<Handle, std::string> names = style_names(document);
    ASSERT_FALSE(names.empty());
    std::size_t named = 0;
    for (const auto& entry : document.layers.entries()) {
        const LayerRecord& layer = entry.record;
        if (layer.plot_style_handle == 0) continue;
        ++named;
        EXPECT_TRUE(names.count(layer.plot_style_handle)) << layer.name;
    }
    EXPECT_GT(named, 0u);
    // A named table of the drawing's style names prints each record in a style of that table, the
    // names all found (none told missing).
    plot::NamedPlotStyleTable table;
    std::set<std::string> distinct;
    for (const auto& [handle, name] : names)
        if (distinct.insert(name).second) table.styles.push_back({name, plot::PenStyle{}});
    std::vector<std::string> missing;
    const plot::ObjectStyles styles(*model, table, missing);
    EXPECT_TRUE(missing.empty()) << (missing.empty() ? "" : missing.front());
}

}  // namespace
}  // namespace cad::plot_test
