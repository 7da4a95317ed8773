// The class-based objects of the corpus DWGs: table geometry and cell-style maps, the leader
// context data of the Leader drawings and its scale link, the section view style the drawing
// keeps, against the DXF twins where there is one; and the names the class-object chain takes
// never left unknown.

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/dwg_reader.h"
#include "core/dwg/object_reader/common_data.h"
#include "core/dwg/object_reader/objects/auxiliary_object.h"
#include "core/dwg/object_reader/objects/context_data.h"
#include "core/dwg/object_reader/record_dispatch.h"
#include "core/dwg/object_reader/tables/entry_flags.h"
#include "core/model/document.h"
#include "core/platform/unicode.h"
#include "tests/support/cut_sample.h"
#include "tests/support/dwg_record_cuts.h"
#include "tests/support/dwg_twins.h"
#include "tests/support/fixtures.h"

namespace cad {
namespace {

// Tests below pick out single entries by comparing these exact strings (example_r13.dwg,
// example_r14.dwg, example_2000.dwg), so a name changed here must be changed in those comparisons
// too.
constexpr const char* CLASS_OBJECT_EXAMPLES[] = {
    "example_r13.dwg",  "example_r14.dwg",  "example_2000.dwg", "example_2004.dwg",
    "example_2007.dwg", "example_2010.dwg", "example_2013.dwg", "example_2018.dwg",
};

// Filters in two steps: first the stored object must be an IndexObject, then its kind must hold
// the alternative asked for. The pointers lead into the document's own objects, so the document
// has to outlive the result and stay unchanged while it is used. With no match the vector is
// empty, and callers check its size before taking the first element.
template <class Kind>
std::vector<const IndexObject*> index_objects_of(const Document& document) {
    std::vector<const IndexObject*> found;
    for (const auto& [handle, object] : document.objects)
        if (const auto* index = std::get_if<IndexObject>(&object))
            if (std::holds_alternative<Kind>(index->kind)) found.push_back(index);
    return found;
}

TEST(DwgClassObjectsCorpus, TableGeometryOfTheExamples) {
    CAD_REQUIRE_CORPUS(root);
    for (const char* file : CLASS_OBJECT_EXAMPLES) {
        SCOPED_TRACE(file);
        auto output = read_dwg_file(root / file, nullptr, false);
        ASSERT_TRUE(output) << display_read_error(output.error());
        const auto found = index_objects_of<IndexTableGeometry>(output->document);
        // An ASSERT and not an EXPECT, because the next line reads found[0]. A failed ASSERT
        // leaves the whole test, so the drawings after this one are not tried.
        ASSERT_EQ(found.size(), 1u);
        const auto& geometry = std::get<IndexTableGeometry>(found[0]->kind);
        EXPECT_EQ(geometry.value_90, 20);
        EXPECT_EQ(geometry.value_91, 9);
        // 180 is 20 times 9, the product of the two values checked just above. The exact count
        // also guards the reads of cells[0] further down.
        ASSERT_EQ(geometry.cells.size(), 180u);
        // The AC1012 drawing has no twin that keeps the geometry; its cells are not checked.
        if (std::string_view(file) == "example_r13.dwg") {
            std::size_t filled = 0;
            for (const TableGeometryCell& cell : geometry.cells)
                filled += cell.value_93 != 0 ? 1 : 0;
            std::cout << "[example_r13 table geometry] cells with flags " << filled << " of 180, first "
                      << geometry.cells[0].value_93 << " " << geometry.cells[0].real_40 << " "
                      << geometry.cells[0].contents.size() << "\n";
            // Only the cell values are passed over for this drawing; its single geometry object,
            // the 20 and 9 and the 180 cells have already been checked.
            continue;
        }
        const TableGeometryCell& first = geometry.cells[0];
        EXPECT_EQ(first.value_93, 3);
        EXPECT_TRUE(test::twin_values_agree(first.real_40, 25.1));
        EXPECT_TRUE(test::twin_values_agree(first.real_41, 9.0));
        ASSERT_EQ(first.contents.size(), 1u);
        const TableGeometryContent& content = first.contents[0];
        // The expected numbers fit together, which helps when one of them has to change: point_2
        // lies half of real_43 and half of real_44 away from point_1. In x, 274.7 + 22.1 / 2 =
        // 285.75; in y, -2.5 - 6.0 / 2 = -5.5. The cell's own 25.1 and 9.0 are each 3.0 larger
        // than the content's 22.1 and 6.0.
        EXPECT_TRUE(test::twin_points_agree(content.point_1, {274.6999999999998, -2.5, 0.0}));
        EXPECT_TRUE(test::twin_points_agree(content.point_2, {285.75, -5.5, 0.0}));
        EXPECT_TRUE(test::twin_values_agree(content.real_43, 22.1));
        EXPECT_TRUE(test::twin_values_agree(content.real_44, 6.0));
    }
}

TEST(DwgClassObjectsCorpus, CellStyleMapsAsTheTwins) {
    CAD_REQUIRE_CORPUS(root);
    // Counts the drawings that reach the end of the loop body. Two continue statements leave
    // early, so without this count the test could pass with no style ever compared to a twin. With
    // the present list it ends at 3: the 2000, 2004 and 2007 examples.
    std::size_t compared = 0;
    for (const char* file : CLASS_OBJECT_EXAMPLES) {
        SCOPED_TRACE(file);
        auto pair = test::read_dwg_twin_pair(root / file);
        ASSERT_TRUE(pair);
        const auto ours = index_objects_of<IndexCellStyleMap>(pair->dwg);
        // Only the drawings before AC1024 keep a cell-style map.
        const bool older = pair->dwg.version <= DwgVersion::AC1021;
        // The newer drawings must hold exactly none, so a map turning up there fails instead of
        // being ignored. The continue that follows keeps ours[0] from being read on an empty
        // vector.
        ASSERT_EQ(ours.size(), older ? 1u : 0u);
        if (!older) continue;
        const auto& styles = std::get<IndexCellStyleMap>(ours[0]->kind).styles;
        ASSERT_EQ(styles.size(), 3u);
        // By id, whatever order the file keeps them in.
        const std::map<std::int32_t, std::pair<std::string, std::int32_t>> expected = {
            {1, {"_TITLE", 1}}, {2, {"_HEADER", 1}}, {3, {"_DATA", 2}}};
        for (const NamedCellStyle& style : styles) {
            // The lookup is by id, and the ASSERT after it must come before found is dereferenced,
            // since an id outside 1 to 3 gives the end iterator.
            const auto found = expected.find(style.id);
            ASSERT_NE(found, expected.end()) << style.id;
            EXPECT_EQ(style.name, found->second.first);
            EXPECT_EQ(style.style_class, found->second.second);
        }
        // The twin's map (saved apart, so under a handle of its own), compared style by style by id.
        const auto theirs = index_objects_of<IndexCellStyleMap>(pair->dxf);
        if (std::string_view(file) == "example_2000.dwg") {
            // The two handles differ for the same map, so this test pairs the objects by kind,
            // unlike the leader test, which finds both sides under one handle.
            EXPECT_EQ(ours[0]->common.handle, 0xAD9u);
            ASSERT_EQ(theirs.size(), 1u);
            EXPECT_EQ(theirs[0]->common.handle, 0xBECu);
        }
        // The twins of example_r13 and example_r14 hold other content, without a cell-style map.
        const bool twin_keeps_map =
            std::string_view(file) != "example_r13.dwg" && std::string_view(file) != "example_r14.dwg";
        // Zero is demanded of the two exceptions as well: if one of those twins is ever replaced
        // by one with a map, this line fails and the exception has to be revisited.
        ASSERT_EQ(theirs.size(), twin_keeps_map ? 1u : 0u);
        if (!twin_keeps_map) continue;
        const auto& twin_styles = std::get<IndexCellStyleMap>(theirs[0]->kind).styles;
        // With equal counts and distinct ids, finding each of our styles in the twin also means
        // that the twin has no style we lack.
        ASSERT_EQ(twin_styles.size(), styles.size());
        for (const NamedCellStyle& x : styles) {
            SCOPED_TRACE(x.name);
            // Searches by id and not by position, because the two files may keep the styles in
            // different orders.
            const auto y = std::find_if(twin_styles.begin(), twin_styles.end(),
                                        [&](const NamedCellStyle& t) { return t.id == x.id; });
            ASSERT_NE(y, twin_styles.end());
            EXPECT_EQ(x.name, y->name);
            EXPECT_EQ(x.style_class, y->style_class);
            EXPECT_EQ(x.style.format_text, y->style.format_text);
            EXPECT_TRUE(test::twin_values_agree(x.style.text_height, y->style.text_height));
            EXPECT_EQ(x.style.alignment, y->style.alignment);
            EXPECT_EQ(x.style.edge_flags, y->style.edge_flags);
        }
        ++compared;
    }
    EXPECT_GT(compared, 0u);
}

// The first entry is compared by its exact string in the test below, where it is the one file
// whose twin lacks the object.
constexpr const char* LEADER_FILES[] = {
    "r14/Leader.dwg",  "2000/Leader.dwg", "2004/Leader.dwg", "2007/Leader.dwg",
    "2010/Leader.dwg", "2013/Leader.dwg", "2018/Leader.dwg",
};

TEST(DwgClassObjectsCorpus, LeaderContextDataAsTheTwins) {
    CAD_REQUIRE_CORPUS(root);
    for (const char* file : LEADER_FILES) {
        SCOPED_TRACE(file);
        auto pair = test::read_dwg_twin_pair(root / file);
        ASSERT_TRUE(pair);
        // The context data has the same handle in the drawing and in its twin, so both are looked
        // up directly. The two ASSERTs that follow tell a missing object apart from one of another
        // type.
        const DocObject* ours = pair->dwg.objects.find(0x783);
        ASSERT_NE(ours, nullptr);
        const auto* a = std::get_if<ObjectContextData>(ours);
        ASSERT_NE(a, nullptr);
        // The R14 twin lists the class but cannot hold the object: its own values are checked alone.
        const DocObject* theirs = pair->dxf.objects.find(0x783);
        const bool twin = std::string_view(file) != "r14/Leader.dwg";
        // The null test comes first so that a missing object is never dereferenced. For the R14
        // file both an absent object and one of another type give false, which is what is expected
        // there.
        ASSERT_EQ(theirs != nullptr && std::holds_alternative<ObjectContextData>(*theirs), twin);
        // Without a twin b points to a itself, so the comparisons between the two hold trivially
        // and only the fixed values test the R14 object. This spares a second branch through the
        // rest of the test.
        const ObjectContextData* b = twin ? &std::get<ObjectContextData>(*theirs) : a;
        EXPECT_EQ(a->common.owner, 0x782u);
        EXPECT_EQ(a->common.reactors, std::vector<Handle>{0x782});
        EXPECT_EQ(a->common.owner, b->common.owner);
        EXPECT_EQ(a->common.reactors, b->common.reactors);
        EXPECT_EQ(a->scale_handle, 0xB7u);
        EXPECT_EQ(a->scale_handle, b->scale_handle);
        EXPECT_EQ(a->value_70, b->value_70);
        EXPECT_EQ(a->flag_290, b->flag_290);
        const auto* la = std::get_if<LeaderContext>(&*a->payload);
        const auto* lb = std::get_if<LeaderContext>(&*b->payload);
        ASSERT_NE(la, nullptr);
        ASSERT_NE(lb, nullptr);
        ASSERT_EQ(la->vertices.size(), 3u);
        // The tolerance is absolute and applies to each axis. Near 10 to 15, neighbouring doubles
        // are about 1.8e-15 apart, so 1e-12 leaves room for some 560 steps of rounding but not for
        // a value stored with fewer digits. A NaN coordinate fails, since its comparison is false.
        const auto near = [](const Point3& p, const Point3& q) {
            return std::abs(p.x - q.x) <= 1e-12 && std::abs(p.y - q.y) <= 1e-12 &&
                   std::abs(p.z - q.z) <= 1e-12;
        };
        // Only the first and last of the three vertices have fixed values. The middle one is
        // checked solely by the loop against the twin, which for R14 compares it with itself.
        EXPECT_TRUE(near(la->vertices.front(), {9.574467973499224, 10.0703252287432, 0.0}));
        EXPECT_TRUE(near(la->vertices.back(), {15.39139605215153, 12.75399576363243, 0.0}));
        EXPECT_TRUE(near(la->point_11, {1.0, 0.0, 0.0}));
        EXPECT_FALSE(la->flag_290);
        EXPECT_TRUE(near(la->point_12, {0.0, 0.0, 0.0}));
        EXPECT_TRUE(near(la->point_13, {0.0, -0.09, 0.0}));
        ASSERT_EQ(lb->vertices.size(), la->vertices.size());
        for (std::size_t i = 0; i < la->vertices.size(); ++i)
            EXPECT_TRUE(near(la->vertices[i], lb->vertices[i])) << i;
        EXPECT_TRUE(near(la->point_11, lb->point_11));
        EXPECT_EQ(la->flag_290, lb->flag_290);
        EXPECT_TRUE(near(la->point_12, lb->point_12));
        EXPECT_TRUE(near(la->point_13, lb->point_13));
        // The document records the scale link a second time, outside the object, under the handle
        // of the context data. It must give the same 0xB7 as scale_handle above.
        const auto link = pair->dwg.first_link_map.find(0x783);
        ASSERT_NE(link, pair->dwg.first_link_map.end());
        EXPECT_EQ(link->second, 0xB7u);
    }
}

// The section view style the drawing keeps: the first style of the drawing, as its twin has it.
TEST(DwgClassObjectsCorpus, SectionViewStyleAsTheTwins) {
    CAD_REQUIRE_CORPUS(root);
    // The field names do not follow the positions in the settings: s5 is compared with reals[2]
    // and s11 with reals[1].
    struct Case {
        const char* file;
        double s5;
        double s11;
        std::array<bool, 3> flag_bits;
    };
    // In each row s11 is twice s5: 10.0 for 5.0 and 0.48 for 0.24. The Leader row also has its
    // second and third flags the other way round from the examples, so a reader that swapped these
    // two bits would fail on both kinds of row.
    const Case cases[] = {
        {"example_2000.dwg", 5.0, 10.0, {true, false, true}},
        {"example_2004.dwg", 5.0, 10.0, {true, false, true}},
        {"example_2007.dwg", 5.0, 10.0, {true, false, true}},
        {"example_2010.dwg", 5.0, 10.0, {true, false, true}},
        {"example_2013.dwg", 5.0, 10.0, {true, false, true}},
        {"example_2018.dwg", 5.0, 10.0, {true, false, true}},
        {"2018/Leader.dwg", 0.24, 0.48, {true, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto pair = test::read_dwg_twin_pair(root / c.file);
        ASSERT_TRUE(pair);
        ASSERT_TRUE(pair->dwg.section_view_style);
        const SectionViewStyleSettings& a = *pair->dwg.section_view_style;
        EXPECT_TRUE(test::twin_values_agree(a.reals[2], c.s5));
        EXPECT_TRUE(test::twin_values_agree(a.reals[1], c.s11));
        EXPECT_EQ(a.flag_bits, c.flag_bits);
        EXPECT_TRUE(a.handles_unset);
        ASSERT_TRUE(pair->dxf.section_view_style);
        const SectionViewStyleSettings& b = *pair->dxf.section_view_style;
        // Goes through all the reals, so those without a fixed expected value are still held to
        // the twin.
        for (std::size_t i = 0; i < a.reals.size(); ++i)
            EXPECT_TRUE(test::twin_values_agree(a.reals[i], b.reals[i]))
                << i << ": " << a.reals[i] << ", twin " << b.reals[i];
        EXPECT_EQ(a.handles, b.handles);
        EXPECT_EQ(a.integers, b.integers);
        EXPECT_EQ(a.flag_bits, b.flag_bits);
        EXPECT_EQ(a.handles_unset, b.handles_unset);
    }
}

// No supported drawing keeps an object unknown under a name the chain reads itself: the auxiliary
// names and the context-data classes with a layout. The names left are printed.
TEST(DwgClassObjectsCorpus, NamesTheChainReadsAreNotLeftUnknown) {
    CAD_REQUIRE_CORPUS(root);
    // The names are upper case because the lookup uses an upper-cased type name. The set is wider
    // than chain_reads below: it adds ACDSRECORD, ACDSSCHEMA, BREAKPOINTREF, LONG_TRANSACTION and
    // PARTIAL_VIEWING_FILTER to the six names spelled out there.
    const std::set<std::string> auxiliary = {"INDEX",
                                             "IDBUFFER",
                                             "LAYER_INDEX",
                                             "BREAKDATA",
                                             "CELLSTYLEMAP",
                                             "TABLEGEOMETRY",
                                             "ACDSRECORD",
                                             "ACDSSCHEMA",
                                             "BREAKPOINTREF",
                                             "LONG_TRANSACTION",
                                             "PARTIAL_VIEWING_FILTER"};
    std::map<std::string, std::uint64_t> left;
    for (const std::string& relative : test::supported_corpus_dwgs(root)) {
        SCOPED_TRACE(relative);
        auto output = read_dwg_file(root / relative, nullptr, false);
        ASSERT_TRUE(output) << display_read_error(output.error());
        for (const auto& [handle, object] : output->document.objects) {
            const auto* unknown = std::get_if<Unknown>(&object);
            if (!unknown) continue;
            const std::string upper = platform::to_upper(unknown->type_name);
            // Counted under the name as stored and not the upper-cased one, so the printed list
            // shows the spelling found in the drawings. Other unknown names are allowed and only
            // reported.
            ++left[unknown->type_name];
            EXPECT_EQ(auxiliary.count(upper), 0u) << unknown->type_name;
            EXPECT_FALSE(context_data_has_layout(upper))
                << unknown->type_name << " at " << dwg_handle_text(handle);
        }
    }
    std::cout << "[objects left unknown]\n";
    for (const auto& [name, count] : left)
        std::cout << "  " << name << " " << count << "\n";
}

// The upper-cased DXF name of a class number; empty without a class record.
std::string chain_class_name(const ClassRegistry& classes, std::uint16_t number) {
    for (const ClassRecord& record : classes.records)
        if (record.class_number == static_cast<std::int16_t>(number))
            return platform::to_upper(record.dxf_name);
    return {};
}

// Whether the chain reads a record of this name itself (an auxiliary kind or a context layout).
bool chain_reads(const std::string& upper) {
    return context_data_has_layout(upper) || upper == "INDEX" || upper == "IDBUFFER" ||
           upper == "LAYER_INDEX" || upper == "BREAKDATA" || upper == "CELLSTYLEMAP" ||
           upper == "TABLEGEOMETRY";
}

// The records the chain reads itself, each decoded alone behind its common data: what is left of
// its main data, per name. None reads past its main data; in AC1015 to AC1018 each ends within its
// last byte.
TEST(DwgClassObjectsCorpus, MainDataBitsLeftPerKind) {
    CAD_REQUIRE_CORPUS(root);
    // The minimum starts at the largest value and the maximum at the smallest, so the first record
    // sets both: one record with 3 bits left gives 3..3.
    struct Row {
        std::size_t records = 0;
        std::int64_t min_left = INT64_MAX;
        std::int64_t max_left = INT64_MIN;
    };
    std::map<std::string, Row> rows;
    for (const std::string& relative : test::supported_corpus_dwgs(root)) {
        SCOPED_TRACE(relative);
        auto output = read_dwg_file(root / relative, nullptr, false);
        ASSERT_TRUE(output) << display_read_error(output.error());
        const DwgObjectReader& reader = *output->details->object_reader;
        const ClassRegistry& classes = output->document.classes;
        // Class numbers start at 500 in DWG; lower codes are built-in types without a class
        // record, so they are turned away before the name lookup.
        const auto wanted = [&](DwgTypeCode code) {
            return code >= 500 && chain_reads(chain_class_name(classes, code));
        };
        for (test::DwgCorpusRecord& record : test::dwg_records_of_codes(reader, classes, wanted)) {
            const std::string name = chain_class_name(classes, record.found.raw_type);
            // Decoding moves the positions in these streams, which is why the record is taken by
            // non-const reference. The common data must be read first, since the decoder goes on
            // from where that read stops; its result is not needed.
            DwgStreamSet& streams = record.whole.streams;
            (void)dwg_read_object_common(streams, static_cast<std::int16_t>(record.found.code));
            if (context_data_has_layout(name)) {
                ASSERT_TRUE(decode_context_data(streams, name, dwg_stream_family(streams)));
            } else {
                ASSERT_TRUE(decode_auxiliary_object(streams, name));
            }
            // Where a string stream is present, it starts before the end of the main data area, so
            // its start is the real limit. With strings from bit 900 and an area ending at bit
            // 1000, a decoder stopping at 893 has 7 bits left, not 107.
            const std::int64_t end = streams.header.string_stream_start_bit > 0
                                         ? streams.header.string_stream_start_bit
                                         : streams.header.main_data_end_bit;
            // The subtraction is signed so that reading too far shows as a negative number:
            // stopping at bit 905 with the end at 900 gives -5. Unsigned, it would wrap to a huge
            // value and pass the check below.
            const std::int64_t left = end - static_cast<std::int64_t>(dwg_bit_position(streams.main));
            EXPECT_GE(left, 0) << name << " at " << dwg_handle_text(record.found.handle);
            // In these versions at most 7 padding bits may follow the last field, so 8 or more
            // mean that a field was not read. For the other versions only the lower limit is
            // checked and the range is printed.
            if (reader.version >= DwgVersion::AC1015 && reader.version <= DwgVersion::AC1018) {
                EXPECT_LT(left, 8) << name << " at " << dwg_handle_text(record.found.handle);
            }
            Row& row = rows[name];
            ++row.records;
            row.min_left = std::min(row.min_left, left);
            row.max_left = std::max(row.max_left, left);
        }
    }
    std::cout << "[main data left per class-object kind]\n";
    for (const auto& [name, row] : rows)
        std::cout << "  " << name << ": records " << row.records << ", bits left " << row.min_left << ".."
                  << row.max_left << "\n";
    // Indexing creates an empty row for a kind that was never met, so a missing kind fails here
    // with 0 records. These lookups come after the printing, which keeps such empty rows out of
    // the list.
    EXPECT_GT(rows["TABLEGEOMETRY"].records, 0u);
    EXPECT_GT(rows["ACDB_LEADEROBJECTCONTEXTDATA_CLASS"].records, 0u);
}

// Every record the chain reads itself, cut at every byte: each cut decodes to one object or is
// kept as unknown with one diagnostic; nothing escapes.
TEST(DwgClassObjectsCorpus, RecordsCutAtEveryByteDecodeOrAreContained) {
    const test::CutSample cut_sample;
    CAD_REQUIRE_CORPUS(root);
    std::size_t cuts = 0;
    for (const char* file :
         {"example_2000.dwg", "example_2018.dwg", "2018/Dynblocks.dwg", "2018/Leader.dwg"}) {
        SCOPED_TRACE(file);
        auto output = read_dwg_file(root / file, nullptr, false);
        ASSERT_TRUE(output) << display_read_error(output.error());
        const DwgObjectReader& reader = *output->details->object_reader;
        const ClassRegistry& classes = output->document.classes;
        // Holds the names as the drawing spells them, since this map goes to the decoder and not
        // to chain_reads. The cast back to unsigned makes the keys match raw type numbers, so
        // -25536 is stored under 40000.
        std::unordered_map<std::uint16_t, std::string> dxf_names;
        for (const ClassRecord& record : classes.records)
            dxf_names[static_cast<std::uint16_t>(record.class_number)] = record.dxf_name;
        // The named-class kinds of these files are cut too.
        const auto wanted = [&](DwgTypeCode code) {
            if (code < 500) return false;
            const std::string name = chain_class_name(classes, code);
            return chain_reads(name) || name == "ACDBSECTIONVIEWSTYLE" || name == "ACDBDETAILVIEWSTYLE" ||
                   name == "SUN" || name == "DATATABLE";
        };
        // The context keeps only pointers to these tables, so they must outlive each decode; being
        // static, they are built once and shared by all cuts. They stay empty, and only the DXF
        // names are filled from the drawing.
        static const DwgNameIndex names;
        static const std::unordered_set<std::uint16_t> entity_classes;
        static const std::unordered_map<std::uint16_t, std::string> class_names;
        for (const test::DwgCorpusRecord& record : test::dwg_records_of_codes(reader, classes, wanted)) {
            SCOPED_TRACE(dwg_handle_text(record.found.handle));
            test::DwgRecordCuts record_cuts(reader, record);
            const auto size = static_cast<std::size_t>(record.whole.streams.main.length);
            // Both ends are included: cut 0 leaves no bytes and cut size leaves the record whole,
            // so a record of 40 bytes offers 41 cuts. The sample may turn some of them down.
            for (std::size_t cut = 0; cut <= size; ++cut) {
                if (!cut_sample.take(record.found.handle, cut, 0, size)) continue;
                const DwgObjectReader& cut_reader = record_cuts.at(cut);
                // The context is filled anew for each cut because it points to that cut's reader
                // and takes its version from it.
                DwgChunkContext context;
                context.reader = &cut_reader;
                context.version = cut_reader.version;
                context.names = &names;
                context.entity_class_numbers = &entity_classes;
                context.class_names = &class_names;
                context.class_dxf_names = &dxf_names;
                // A fresh fragment for each cut, so that the limits of one below apply to this
                // decode alone and do not add up over the loop.
                DwgDocumentFragment fragment;
                dwg_decode_record_contained(
                    context,
                    DwgRecordCatalogEntry{record.found.handle, 0, record.found.raw_type, record.found.code},
                    fragment);
                // These are upper limits because a cut may give an object or only a diagnostic.
                // More than one of either would mean that a single record was reported twice.
                EXPECT_LE(fragment.objects.size(), 1u) << cut;
                EXPECT_LE(fragment.diagnostics.size(), 1u) << cut;
                EXPECT_LE(fragment.context_data_scales.size(), 1u) << cut;
                ++cuts;
            }
        }
    }
    // Fails when no cut was tried at all, whether because no record matched or because the sample
    // took none.
    EXPECT_GT(cuts, 0u);
}

}  // namespace
}  // namespace cad
