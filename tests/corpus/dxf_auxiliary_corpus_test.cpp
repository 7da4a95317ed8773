// Auxiliary objects of the shared corpus: every object of an auxiliary name is read as one, per
// name as often as the file holds it, and the sun, section view style, data tables and the
// drawing's section view style settings carry the values the files hold.

#include <filesystem>
#include <map>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "core/dxf/objects/dxf_object_names.h"
#include "core/dxf/objects/dxf_object_readers.h"
#include "tests/support/dxf_files.h"
#include "tests/support/fixtures.h"

namespace cad {
namespace {

// Reads through the shared test helper and moves the document out of the result. A failed read
// becomes nullopt and its error is dropped, so each caller asserts on the optional before it
// dereferences it.
std::optional<Document> aux_corpus_document(const std::filesystem::path& path) {
    auto read = test::read_dxf_file(path);
    if (!read) return std::nullopt;
    return std::move(read->document);
}

// Narrows in two steps: the object under the handle must be an AuxiliaryObject, and its data must
// hold the alternative T. A missing handle, another kind of object and another alternative all
// give nullptr. The pointer points into the document, so d has to outlive it.
template <class T>
const T* aux_corpus_kind(const Document& d, Handle handle) {
    const DocObject* object = d.objects.find(handle);
    const auto* aux = object ? std::get_if<AuxiliaryObject>(object) : nullptr;
    return aux ? std::get_if<T>(&*aux->data) : nullptr;
}

bool aux_corpus_name(std::string_view name) {
    return dxf_classify_object_name(name).reader == DxfObjectReader::Auxiliary;
}

// The auxiliary objects of a document by name; an unknown object of an auxiliary name fails.
std::map<std::string, std::size_t> aux_corpus_counts(const Document& d) {
    std::map<std::string, std::size_t> counts;
    // The two branches check both directions: what was read as auxiliary must have an auxiliary
    // name, and what stayed Unknown must not. Objects of other kinds are passed over, since
    // neither rule concerns them.
    for (const auto& [key, object] : d.objects) {
        if (const auto* aux = std::get_if<AuxiliaryObject>(&object)) {
            EXPECT_TRUE(aux_corpus_name(aux->name)) << aux->name;
            ++counts[aux->name];
        } else if (const auto* unknown = std::get_if<Unknown>(&object)) {
            EXPECT_FALSE(aux_corpus_name(unknown->type_name)) << unknown->type_name;
        }
    }
    return counts;
}

TEST(DxfAuxiliaryCorpus, EveryAuxiliaryNameIsReadAsOne) {
    CAD_REQUIRE_CORPUS(root);
    std::map<std::string, std::size_t> ascii_totals;
    std::size_t ascii_files = 0;
    std::map<std::string, std::map<std::string, std::size_t>> by_file;
    for (const auto& path : test::corpus_dxf_files(root)) {
        const std::string relative = std::filesystem::relative(path, root).generic_string();
        SCOPED_TRACE(relative);
        const auto d = aux_corpus_document(path);
        ASSERT_TRUE(d);
        const auto counts = aux_corpus_counts(*d);
        // Stored before the skip below, because the binary files are looked up by path at the end
        // of the test.
        by_file[relative] = counts;
        // Binary files stay out of the totals, where a twin would be counted a second time. A text
        // file without auxiliary objects is read and checked but does not count towards
        // ascii_files.
        if (relative.ends_with(".dxfb") || counts.empty()) continue;
        ++ascii_files;
        for (const auto& [name, count] : counts)
            ascii_totals[name] += count;
    }
    // The maps are compared whole, so a name that is missing here fails just as a wrong number
    // does.
    const std::map<std::string, std::size_t> expected{
        {"ACDBSECTIONVIEWSTYLE", 38},
        {"ACDBDETAILVIEWSTYLE", 38},
        {"SUN", 4},
        {"ACDBDATATABLE", 1},
        {"DATATABLE", 1},
        {"CSACDOCUMENTOPTIONS", 1},
    };
    EXPECT_EQ(ascii_totals, expected);
    EXPECT_EQ(ascii_files, 39u);
    // count() on a map only tells whether the name is present, 0 or 1. Together with the total of
    // 4 above it follows that each of these four files holds exactly one SUN.
    for (const char* year : {"2007", "2010", "2013", "2018"})
        EXPECT_EQ(by_file[std::string("example_") + year + ".dxf"].count("SUN"), 1u) << year;
    // operator[] makes an empty map for a path that was not read, so an absent file shows up as 0
    // instead of 1 and not as a crash.
    EXPECT_EQ(by_file["example_2000.dxf"].count("ACDBDATATABLE"), 1u);
    EXPECT_EQ(by_file["example_2004.dxf"].count("DATATABLE"), 1u);
    EXPECT_EQ(by_file["2000/PolyLine2D.dxf"].count("CSACDOCUMENTOPTIONS"), 1u);
    // The binary twin of example_2000.dxf holds what it holds; that of example_2018.dxf has no sun.
    EXPECT_EQ(by_file["example_2000.dxfb"], by_file["example_2000.dxf"]);
    EXPECT_EQ(by_file["example_2018.dxfb"],
              (std::map<std::string, std::size_t>{{"ACDBDETAILVIEWSTYLE", 1}, {"ACDBSECTIONVIEWSTYLE", 1}}));
}

TEST(DxfAuxiliaryCorpus, SunAndSectionViewStyleOfExample2007) {
    CAD_REQUIRE_CORPUS(root);
    const auto d = aux_corpus_document(root / "example_2007.dxf");
    ASSERT_TRUE(d);
    // The wrapper is fetched as well as the sun, because the owner handle sits in the common part
    // of the AuxiliaryObject and not in its data.
    const auto* aux = std::get_if<AuxiliaryObject>(d->objects.find(0x761));
    ASSERT_NE(aux, nullptr);
    EXPECT_EQ(aux->common.owner, 0x25Au);
    const auto* sun = aux_corpus_kind<Sun>(*d, 0x761);
    ASSERT_NE(sun, nullptr);
    EXPECT_EQ(sun->version, 1);
    EXPECT_TRUE(sun->status);
    EXPECT_EQ(sun->colour, EntityColor::index(7));
    EXPECT_EQ(sun->intensity, 1.0);
    EXPECT_TRUE(sun->shadows);
    EXPECT_EQ(sun->julian_day, 2458383);
    EXPECT_EQ(sun->time, 54000000);
    EXPECT_FALSE(sun->daylight_saving);
    EXPECT_EQ(sun->shadow_type, 0);
    EXPECT_EQ(sun->shadow_map_size, 256);
    EXPECT_EQ(sun->shadow_softness, 1);

    const auto* style = aux_corpus_kind<SectionViewStyle>(*d, 0x2B1);
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->int90[0], 102);
    EXPECT_EQ(style->handle340[0], 0x11u);
    EXPECT_EQ(style->text300[0], "I, O, Q, S, X, Z");
    EXPECT_EQ(style->text300[2], "ANSI31");
    EXPECT_EQ(style->colour62[6], EntityColor::by_entity());
    // Fatal on purpose: front() and back() below are undefined on an empty list.
    ASSERT_EQ(style->real_list.size(), 6u);
    EXPECT_EQ(style->real_list.front(), 0.0);
    // Between 1 and 2 neighbouring doubles lie about 2.2e-16 apart, so this tolerance lets the
    // parsed value be off by about four steps in the last place.
    EXPECT_NEAR(style->real_list.back(), 1.832595714594046, 1e-15);

    // These settings belong to the document itself, apart from the style object above, and are
    // optional, so their presence is asserted before the dereference.
    ASSERT_TRUE(d->section_view_style);
    const SectionViewStyleSettings& s = *d->section_view_style;
    EXPECT_EQ(s.reals, (std::array<double, 6>{5.0, 10.0, 5.0, 2.5, 5.0, 2.5}));
    EXPECT_EQ(s.handles, (std::array<Handle, 2>{0, 0}));
    EXPECT_EQ(s.integers, (std::array<std::int32_t, 2>{0, 0}));
    EXPECT_EQ(s.flag_bits, (std::array<bool, 3>{true, false, true}));
    EXPECT_TRUE(s.handles_unset);
}

TEST(DxfAuxiliaryCorpus, DataTables) {
    CAD_REQUIRE_CORPUS(root);
    {
        const auto d = aux_corpus_document(root / "example_2004.dxf");
        ASSERT_TRUE(d);
        const auto* table = aux_corpus_kind<DataTable>(*d, 0xF48);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->short70_1, 2);
        EXPECT_EQ(table->int91_1, 180);
        // The loop below indexes columns 0 to 3, so a wrong count has to stop the test here.
        ASSERT_EQ(table->columns.size(), 4u);
        const std::int32_t kinds[] = {2, 1, 1, 6};
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(table->columns[i].int92, kinds[i]) << i;
            // Each column holds one cell for each of the 180 that int91_1 gives, which makes 4 x
            // 180 = 720 cells in all.
            EXPECT_EQ(table->columns[i].cells.size(), 180u) << i;
        }
        EXPECT_EQ(table->columns[0].cells[0].real40, 1127.0);
    }
    {
        // Its values sit under the marker "ACDBDATATABLE", which the kind does not read.
        const auto d = aux_corpus_document(root / "example_2000.dxf");
        ASSERT_TRUE(d);
        const auto* table = aux_corpus_kind<DataTable>(*d, 0xC34);
        ASSERT_NE(table, nullptr);
        // The object still becomes a DataTable, but every compared field keeps its default.
        // Reading any of its values would make this fail.
        EXPECT_EQ(*table, DataTable{});
    }
}

// Compares the doubles within 1e-12 and clears them, so that the rest compares exactly.
template <class Reals>
void aux_corpus_near_then_clear(Reals& a, Reals& b) {
    // A fatal assertion leaves only this helper, not its caller. The exact comparison that follows
    // in the caller then still runs and reports the unequal lists too.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(a[i], b[i], 1e-12) << i;
        // Both sides get the same value even when the check above failed, so one differing number
        // is reported once and does not fail the exact comparison again.
        a[i] = b[i] = 0.0;
    }
}

// Takes both sides by value because the doubles are overwritten. For example 2.5 and
// 2.5000000000001 pass as near, both become 0.0, and the final comparison sees no difference
// between them. Data of other kinds goes straight to the exact comparison.
void aux_corpus_expect_twins(AuxiliaryData a, AuxiliaryData b) {
    if (auto* s = std::get_if<SectionViewStyle>(&a)) {
        auto* t = std::get_if<SectionViewStyle>(&b);
        ASSERT_NE(t, nullptr);
        aux_corpus_near_then_clear(s->real40, t->real40);
        aux_corpus_near_then_clear(s->real_list, t->real_list);
    } else if (auto* d = std::get_if<DetailViewStyle>(&a)) {
        auto* e = std::get_if<DetailViewStyle>(&b);
        ASSERT_NE(e, nullptr);
        aux_corpus_near_then_clear(d->real40, e->real40);
    }
    EXPECT_EQ(a, b);
}

TEST(DxfAuxiliaryCorpus, BinaryTwinGivesEqualViewStyles) {
    CAD_REQUIRE_CORPUS(root);
    const auto text = aux_corpus_document(root / "example_2000.dxf");
    const auto binary = aux_corpus_document(root / "example_2000.dxfb");
    ASSERT_TRUE(text && binary);
    std::size_t styles = 0;
    for (const auto& [key, object] : text->objects) {
        const auto* aux = std::get_if<AuxiliaryObject>(&object);
        if (!aux) continue;
        if (!std::holds_alternative<SectionViewStyle>(*aux->data) &&
            !std::holds_alternative<DetailViewStyle>(*aux->data))
            continue;
        SCOPED_TRACE(key);
        // The twins share their handles, so the key from the text file finds the counterpart in
        // the binary one.
        const auto* twin = std::get_if<AuxiliaryObject>(binary->objects.find(key));
        ASSERT_NE(twin, nullptr);
        aux_corpus_expect_twins(*aux->data, *twin->data);
        EXPECT_EQ(aux->common.owner, twin->common.owner);
        ++styles;
    }
    // Without this count the test would pass if the loop found no style to compare.
    EXPECT_EQ(styles, 2u);
    ASSERT_TRUE(text->section_view_style && binary->section_view_style);
    // Copies, since the helper clears the doubles in place and the documents are const.
    SectionViewStyleSettings a = *text->section_view_style;
    SectionViewStyleSettings b = *binary->section_view_style;
    aux_corpus_near_then_clear(a.reals, b.reals);
    EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace cad
