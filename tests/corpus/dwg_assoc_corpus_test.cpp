// The associative objects of the corpus DWGs read by the associative reader record by record:
// where each record's decoding ends against its main data, the counts by class against the
// manifest, the values the DXF twins hold by handle, and every record cut at every byte.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/dwg_reader.h"
#include "core/dwg/object_reader/associative/assoc_object_reader.h"
#include "core/dwg/object_reader/common_data.h"
#include "core/model/assoc_class_names.h"
#include "core/model/document.h"
#include "tests/support/cut_sample.h"
#include "tests/support/dwg_record_cuts.h"
#include "tests/support/fixtures.h"
#include "tests/support/manifest_json.h"

namespace cad {
namespace {
namespace assoc_corpus {

// One decoded record: its class name as registered, the data and the main-data bits left after
// decoding (negative: read past the main data).
struct AssocRecord {
    Handle handle = 0;
    std::string dxf_name;
    // Empty when the associative reader gave no value for the record; the tests check it before
    // they look at the contents.
    std::optional<AssocData> data;
    std::int64_t bits_left = 0;
};

// A whole read of the drawing beside the same drawing's associative records decoded one at a time,
// so that a test can compare the two and take the version from the reader in `output`.
struct AssocFile {
    DwgReadOutput output;
    std::vector<AssocRecord> records;
};

// Finds the class a record's raw type refers to, or null when no class has that number, as for a
// built-in type. The first match wins, and the pointer is into `classes`, which must outlive it.
const ClassRecord* class_of_number(const ClassRegistry& classes, std::uint16_t number) {
    for (const ClassRecord& record : classes.records)
        if (record.class_number >= FIRST_CLASS_NUMBER &&
            static_cast<std::uint16_t>(record.class_number) == number)
            return &record;
    return nullptr;
}

// Where strings have a stream of their own, the main data stops at its start; otherwise the
// header's end applies. With an end at bit 800, a position of 793 gives 7 and one of 810 gives
// -10. Call it after the common data is read, since R13 and R14 store the end there.
std::int64_t main_bits_left(const DwgStreamSet& set) {
    const std::int64_t end = set.header.string_stream_start_bit > 0 ? set.header.string_stream_start_bit
                                                                    : set.header.main_data_end_bit;
    return end - static_cast<std::int64_t>(dwg_bit_position(set.main));
}

// The record decoded from `streams` at its start: the common data, then the associative reader.
AssocRecord decode_record(DwgStreamSet streams, const DwgCatalogFound& found, const std::string& dxf_name,
                          DwgVersion version) {
    // `streams` is a copy, so decoding moves its position and leaves the caller's record at its
    // start. The common data must be read first: the associative data follows it in the same
    // stream.
    AssocRecord r;
    r.handle = found.handle;
    r.dxf_name = dxf_name;
    (void)dwg_read_object_common(streams, found.raw_type);
    // The reader is handed the name in capitals while the record keeps the registered spelling.
    // Plain ASCII arithmetic keeps the result independent of the locale.
    std::string upper = dxf_name;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    r.data = dwg_read_assoc_object(streams, upper, dwg_format_family(version).value(), version);
    // Measured last, when the position stands where the associative reader stopped.
    r.bits_left = main_bits_left(streams);
    return r;
}

// Reads the drawing, then decodes its associative records again one by one through decode_record.
// An unreadable file adds a failure here and gives nullopt, so callers need only stop on an empty
// result.
std::optional<AssocFile> read_assoc_file(const std::filesystem::path& path) {
    auto output = read_dwg_file(path, nullptr, false);
    if (!output) {
        ADD_FAILURE() << "cannot read " << path;
        return std::nullopt;
    }
    // The output is moved in before the references below are taken; they have to point into
    // `file`, as `output` is left moved from.
    AssocFile file{std::move(*output), {}};
    const DwgObjectReader& reader = *file.output.details->object_reader;
    const ClassRegistry& classes = file.output.document.classes;
    // Every code is accepted because class numbers are given out by each drawing's own class list.
    // Which records are associative is decided below by class name, and records of no class are
    // passed over.
    const auto records = test::dwg_records_of_codes(reader, classes, [&](DwgTypeCode) { return true; });
    for (const test::DwgCorpusRecord& record : records) {
        const ClassRecord* c = class_of_number(classes, record.found.raw_type);
        if (!c || !assoc_dxf_name_for(c->dxf_name)) continue;
        file.records.push_back(
            decode_record(record.whole.streams, record.found, c->dxf_name, reader.version));
    }
    return file;
}

const AssocRecord* record_of(const AssocFile& file, Handle handle) {
    for (const AssocRecord& r : file.records)
        if (r.handle == handle) return &r;
    return nullptr;
}

// Points of the twins' texts, which round the last digit.
void expect_point(const Point3& a, const Point3& b) {
    // The tolerance grows with the expected value `b` but never falls below 1e-12: a coordinate of
    // 11789.649 may differ by about 1.2e-8, while an expected 0 allows 1e-12.
    for (const auto& [x, y] : {std::pair{a.x, b.x}, std::pair{a.y, b.y}, std::pair{a.z, b.z}})
        EXPECT_NEAR(x, y, 1e-12 * std::max(1.0, std::abs(y)));
}

// Gives null in three cases: no record has the handle, the record did not decode, or it decoded to
// another type. One ASSERT_NE against null in a test therefore covers all three. The pointer is
// into `file`.
template <class T>
const T* data_of(const AssocFile& file, Handle handle) {
    const AssocRecord* r = record_of(file, handle);
    if (!r || !r->data) return nullptr;
    return std::get_if<T>(&*r->data);
}

// ---- Alignment and counts ---------------------------------------------------------------------------

// Every associative record of every supported DWG decodes and ends within its main data; in
// AC1015 to AC1018, whose main data end on the record's own count of bits, within its last byte.
TEST(DwgAssocCorpus, EveryRecordEndsWithinItsMainData) {
    CAD_REQUIRE_CORPUS(root);
    // The extremes start at the opposite limits, so the first record of a class sets both. With
    // records leaving 3 and 6 bits, the row ends as 3..6.
    struct Row {
        std::size_t records = 0;
        std::int64_t min_left = std::numeric_limits<std::int64_t>::max();
        std::int64_t max_left = std::numeric_limits<std::int64_t>::min();
    };
    std::map<std::string, Row> report;
    for (const std::string& relative : test::supported_corpus_dwgs(root)) {
        SCOPED_TRACE(relative);
        const auto file = read_assoc_file(root / relative);
        ASSERT_TRUE(file);
        const DwgVersion version = file->output.details->object_reader->version;
        for (const AssocRecord& r : file->records) {
            SCOPED_TRACE(r.dxf_name);
            EXPECT_TRUE(r.data) << std::hex << r.handle;
            EXPECT_GE(r.bits_left, 0) << std::hex << r.handle;
            // Up to seven bits may be left as padding of the last byte; eight would mean a whole
            // byte the decoder did not read. Other versions are held only to the lower bound, not
            // reading past the end.
            if (version >= DwgVersion::AC1015 && version <= DwgVersion::AC1018) {
                EXPECT_LT(r.bits_left, 8) << std::hex << r.handle;
            }
            // Rows are kept by normalised class name and version together, so a layout that goes
            // wrong in one version stands out in the printed report.
            Row& row =
                report[normalize_assoc_class_name(r.dxf_name) + " " + std::string(dwg_version_name(version))];
            ++row.records;
            row.min_left = std::min(row.min_left, r.bits_left);
            row.max_left = std::max(row.max_left, r.bits_left);
        }
    }
    for (const auto& [name, row] : report)
        std::printf("%s: records %zu, main-data bits left %lld..%lld\n", name.c_str(), row.records,
                    static_cast<long long>(row.min_left), static_cast<long long>(row.max_left));
    // Without a single associative record the loops above would pass with nothing checked.
    EXPECT_FALSE(report.empty());
}

// The counts by class equal those of the independent reader wherever it names the class.
TEST(DwgAssocCorpus, CountsAgreeWithTheManifest) {
    CAD_REQUIRE_CORPUS(root);
    const test::Json manifest = test::load_manifest(root);
    const test::Json* files = manifest.get("files");
    ASSERT_NE(files, nullptr);
    std::size_t compared = 0;
    for (const std::string& relative : test::supported_corpus_dwgs(root)) {
        SCOPED_TRACE(relative);
        const auto file = read_assoc_file(root / relative);
        ASSERT_TRUE(file);
        // Counted under the normalised name, since the drawing's class list and the manifest may
        // spell the same class differently; both sides of the comparison go through the same
        // function.
        std::map<std::string, std::size_t> counts;
        for (const AssocRecord& r : file->records)
            counts[normalize_assoc_class_name(r.dxf_name)] += 1;
        const test::Json* objects = files->get(relative)->get("independent_reader")->get("objects");
        ASSERT_NE(objects, nullptr);
        // The manifest leads the comparison. A class it names that was not decoded here makes
        // counts[key] create a zero, which then fails against the manifest's number; a class found
        // only here is not compared.
        for (const auto& [name, value] : *objects->object()) {
            if (!assoc_dxf_name_for(name)) continue;
            const std::string key = normalize_assoc_class_name(name);
            EXPECT_EQ(counts[key], static_cast<std::size_t>(*value.number())) << name;
            ++compared;
        }
    }
    EXPECT_GT(compared, 0u);
}

// Through the whole read: every associative record becomes an associative object, none stays
// unknown, and each holds what the reader gives for it alone.
TEST(DwgAssocCorpus, TheDocumentKeepsEveryRecord) {
    CAD_REQUIRE_CORPUS(root);
    std::size_t objects = 0;
    for (const std::string& relative : test::supported_corpus_dwgs(root)) {
        SCOPED_TRACE(relative);
        const auto file = read_assoc_file(root / relative);
        ASSERT_TRUE(file);
        const Document& document = file->output.document;
        // Looks from the document's side: an object left unknown must not bear an associative
        // class name. The loop after this one looks from the records' side and finds each by
        // handle.
        for (const auto& [handle, object] : document.objects) {
            if (const auto* unknown = std::get_if<Unknown>(&object.as_variant())) {
                EXPECT_FALSE(assoc_dxf_name_for(unknown->type_name))
                    << unknown->type_name << " " << std::hex << handle;
            }
        }
        for (const AssocRecord& r : file->records) {
            SCOPED_TRACE(r.dxf_name);
            const DocObject* object = document.objects.find(r.handle);
            ASSERT_NE(object, nullptr) << std::hex << r.handle;
            const auto* assoc = std::get_if<AssocObject>(&object->as_variant());
            ASSERT_NE(assoc, nullptr) << std::hex << r.handle;
            ++objects;
            // Both values come from the same bytes by two routes, the whole read and
            // decode_record. A difference means that the whole read changed, mixed up or lost
            // something on the way to the document.
            EXPECT_EQ(*assoc->data, *r.data) << std::hex << r.handle;
            EXPECT_EQ(assoc->source_version,
                      static_cast<std::uint8_t>(file->output.details->object_reader->version));
            EXPECT_FALSE(assoc->class_name.empty());
            EXPECT_EQ(assoc->common.handle, r.handle);
        }
    }
    EXPECT_GT(objects, 0u);
}

// The decoded counts the issue names, the records the independent reader left unknown included.
TEST(DwgAssocCorpus, NamedCounts) {
    CAD_REQUIRE_CORPUS(root);
    struct Case {
        const char* file;
        const char* name;  // normalised
        std::size_t count;
    };
    const Case cases[] = {
        {"2004/Surface.dwg", "ASSOCACTION", 5},
        {"2004/Surface.dwg", "ASSOCDEPENDENCY", 12},
        {"2004/Surface.dwg", "ASSOCPATHACTIONPARAM", 9},
        {"2004/Surface.dwg", "ASSOCEDGEACTIONPARAM", 7},
        {"2004/Surface.dwg", "ASSOCSWEPTSURFACEACTIONBODY", 1},
        {"2004/Surface.dwg", "ASSOCPERSSUBENTMANAGER", 1},
        {"2000/Cone.dwg", "PERSUBENTMGR", 1},
        {"2010/Constraints.dwg", "ASSOCNETWORK", 2},
        {"2010/Constraints.dwg", "ASSOC2DCONSTRAINTGROUP", 1},
        {"2010/Constraints.dwg", "ASSOCGEOMDEPENDENCY", 2},
        {"example_r13.dwg", "DIMASSOC", 8},
        {"example_2018.dwg", "DIMASSOC", 8},
        {"example_2018.dwg", "ASSOCALIGNEDDIMACTIONBODY", 1},
        {"example_2018.dwg", "ASSOCVERTEXACTIONPARAM", 1},
        {"example_2018.dwg", "ASSOCOSNAPPOINTREFACTIONPARAM", 1},
    };
    // Cases that share a drawing share one read. The first lookup creates an empty optional, which
    // is filled then and found full by the later cases, so fifteen cases cost five reads.
    std::map<std::string, std::optional<AssocFile>> files;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.name);
        auto& file = files[c.file];
        if (!file) file = read_assoc_file(root / c.file);
        ASSERT_TRUE(file);
        // A record counts only if it also decoded, so a class with the right number of records but
        // a failing reader still falls short.
        const auto n = std::count_if(file->records.begin(), file->records.end(), [&](const AssocRecord& r) {
            return normalize_assoc_class_name(r.dxf_name) == c.name && r.data;
        });
        EXPECT_EQ(static_cast<std::size_t>(n), c.count);
    }
}

// ---- Values of the DXF twins, by handle -------------------------------------------------------------

TEST(DwgAssocCorpus, ConstraintsAgreeWithTheTwins) {
    CAD_REQUIRE_CORPUS(root);
    for (const char* name :
         {"2000/Constraints.dwg", "2004/Constraints.dwg", "2010/Constraints.dwg", "2013/Constraints.dwg"}) {
        SCOPED_TRACE(name);
        const auto file = read_assoc_file(root / name);
        ASSERT_TRUE(file);
        // The handles checked here form a chain: network 0x3E2 refers to 0x3E0, that to the
        // constraint group 0x3E3, and the group to the dependencies 0x3E5 and 0x3E4, each of which
        // leads to its own entity.
        const auto* network = data_of<AcDbAssocNetwork>(*file, 0x3E0);
        ASSERT_NE(network, nullptr);
        EXPECT_EQ(network->actions, (std::vector<AssocObjectRef>{{0x3E3, true}}));
        const auto* root_network = data_of<AcDbAssocNetwork>(*file, 0x3E2);
        ASSERT_NE(root_network, nullptr);
        EXPECT_EQ(root_network->actions, (std::vector<AssocObjectRef>{{0x3E0, false}}));

        const auto* group = data_of<AcDbAssoc2dConstraintGroup>(*file, 0x3E3);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->handles, (std::vector<Handle>{0x3E5, 0x3E4}));
        const ConstraintCircle* circle = nullptr;
        const ConstraintBoundedLine* line = nullptr;
        std::size_t named = 0;
        // Keeps the first circle and the first bounded line but runs through all nodes, because
        // the named ones are counted as well.
        for (const ConstraintGroupNode& node : group->nodes) {
            if (!node.class_name.empty()) ++named;
            if (!circle) circle = std::get_if<ConstraintCircle>(&node.body);
            if (!line) line = std::get_if<ConstraintBoundedLine>(&node.body);
        }
        EXPECT_EQ(named, 9u);
        ASSERT_NE(circle, nullptr);
        expect_point(circle->point_1, {11.31954640753645, 16.06385611731542, 0});
        EXPECT_NEAR(circle->values[0], 2.147788761572471, 1e-12);
        ASSERT_NE(line, nullptr);
        expect_point(line->point_3, {3.760368402663999, 20.75891407303142, 0});
        // The same coordinates as the circle's point_1: the line's second point lies on it, so a
        // shift in either node's fields breaks one of the two checks.
        expect_point(line->point_4, {11.31954640753645, 16.06385611731542, 0});

        const std::pair<Handle, Handle> dependencies[] = {{0x3E5, 0x1FE}, {0x3E4, 0x3DE}};
        for (const auto& [handle, depends_on] : dependencies) {
            const auto* g = data_of<AcDbAssocGeomDependency>(*file, handle);
            ASSERT_NE(g, nullptr) << std::hex << handle;
            EXPECT_EQ(g->dependency.handle_1, depends_on);
            EXPECT_EQ(g->subent_class_name, "AcDbAssocSingleEdgePersSubentId");
        }
    }
}

TEST(DwgAssocCorpus, ExamplesAgreeWithTheTwins) {
    CAD_REQUIRE_CORPUS(root);
    for (const char* name : {"example_2000.dwg", "example_2004.dwg", "example_2007.dwg", "example_2010.dwg",
                             "example_2013.dwg", "example_2018.dwg"}) {
        SCOPED_TRACE(name);
        const auto file = read_assoc_file(root / name);
        ASSERT_TRUE(file);
        const DwgVersion version = file->output.details->object_reader->version;
        const auto* network = data_of<AcDbAssocNetwork>(*file, 0x38E);
        ASSERT_NE(network, nullptr);
        EXPECT_EQ(network->actions, (std::vector<AssocObjectRef>{{0x391, true}}));
        const auto* root_network = data_of<AcDbAssocNetwork>(*file, 0x390);
        ASSERT_NE(root_network, nullptr);
        EXPECT_EQ(root_network->actions, (std::vector<AssocObjectRef>{{0x38E, false}}));

        const auto* action = data_of<AcDbAssocAction>(*file, 0x391);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->action.handle_2, 0x392u);
        // The references are compared as a set: a copy is sorted by handle, so the order in the
        // record does not matter while each flag stays with its handle.
        std::vector<AssocObjectRef> want{{0x396, true}, {0x397, true}};
        std::vector<AssocObjectRef> refs = action->action.object_refs;
        std::sort(refs.begin(), refs.end(), [](auto& a, auto& b) { return a.handle < b.handle; });
        EXPECT_EQ(refs, want);
        // The owned handle is checked from AC1027 on, which leaves the 2013 and 2018 examples; for
        // the older ones nothing is claimed about it.
        if (version >= DwgVersion::AC1027) {
            EXPECT_EQ(action->action.owned_handles, std::vector<Handle>{0x393});
        }
        const auto* body = data_of<AssocEntityActionBody>(*file, 0x392);
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->kind, 2);

        const auto* dependency = data_of<AcDbAssocDependency>(*file, 0x397);
        ASSERT_NE(dependency, nullptr);
        EXPECT_EQ(dependency->dependency.handle_1, 0x37Eu);
        const auto* geom = data_of<AcDbAssocGeomDependency>(*file, 0x396);
        ASSERT_NE(geom, nullptr);
        EXPECT_EQ(geom->dependency.handle_1, 0x37Du);
        // The same dependency is stored under another class by version. The examples up to 2010
        // hold the simple class with -1003 as the middle number, the later two the other class
        // with 3 there.
        if (version <= DwgVersion::AC1024) {
            EXPECT_EQ(geom->subent_class_name, "AcDbAssocSimplePersSubentId");
            EXPECT_EQ(geom->subent_numbers, (std::vector<std::int32_t>{0, -1003, 3}));
        } else {
            EXPECT_EQ(geom->subent_class_name, "AcDbAssocAsmBasedEntityPersSubentId");
            EXPECT_EQ(geom->subent_numbers, (std::vector<std::int32_t>{0, 3, 3}));
        }

        const auto* vertex = data_of<AcDbAssocVertexActionParam>(*file, 0x394);
        ASSERT_NE(vertex, nullptr);
        EXPECT_EQ(vertex->param.handle, 0x396u);
        expect_point(vertex->point, {-54.05474532926735, 11789.64909083308, 0});

        const auto* dim = data_of<AcDbDimAssoc>(*file, 0x3B4);
        ASSERT_NE(dim, nullptr);
        EXPECT_EQ(dim->dimension, 0x399u);
        // The mask agrees with the references gathered below: 7 has three bits set and three types
        // are collected, and 15 for the second dimension has four bits set and goes with four
        // references.
        EXPECT_EQ(dim->ref_mask, 7u);
        std::vector<std::uint8_t> types;
        // Each slot is itself a list, so the types are gathered slot by slot; the expected 13, 1,
        // 3 depends on that order.
        for (const auto& slot : dim->point_refs)
            for (const DimAssocPointRef& ref : slot) {
                EXPECT_EQ(ref.class_name, "AcDbOsnapPointRef");
                EXPECT_EQ(ref.main_handles, std::vector<Handle>{0x398});
                types.push_back(ref.ref_type);
            }
        EXPECT_EQ(types, (std::vector<std::uint8_t>{13, 1, 3}));
        const auto* dim_2 = data_of<AcDbDimAssoc>(*file, 0x452);
        ASSERT_NE(dim_2, nullptr);
        EXPECT_EQ(dim_2->dimension, 0x43Bu);
        EXPECT_EQ(dim_2->ref_mask, 15u);
        std::size_t refs_2 = 0;
        for (const auto& slot : dim_2->point_refs)
            refs_2 += slot.size();
        EXPECT_EQ(refs_2, 4u);
    }
}

// ---- Damaged records --------------------------------------------------------------------------------

// Every associative record cut at every byte decodes without reading past its data's frame (the
// address sanitizer watches the bytes past the cut).
TEST(DwgAssocCorpus, RecordsCutAtEveryByteDecode) {
    const test::CutSample cut_sample;
    CAD_REQUIRE_CORPUS(root);
    for (const char* name : {"example_2018.dwg", "2004/Surface.dwg", "2013/Constraints.dwg"}) {
        SCOPED_TRACE(name);
        auto output = read_dwg_file(root / name, nullptr, false);
        ASSERT_TRUE(output);
        const DwgObjectReader& reader = *output->details->object_reader;
        const ClassRegistry& classes = output->document.classes;
        const auto records = test::dwg_records_of_codes(reader, classes, [&](DwgTypeCode) { return true; });
        std::size_t cut_records = 0;
        for (const test::DwgCorpusRecord& record : records) {
            const ClassRecord* c = class_of_number(classes, record.found.raw_type);
            if (!c || !assoc_dxf_name_for(c->dxf_name)) continue;
            ++cut_records;
            test::DwgRecordCuts cuts(reader, record);
            // The last cut is the full length, so the undamaged record goes through the same path.
            // The sample is given the same bounds as the loop, because it uses them to find the
            // cuts near either end.
            for (std::size_t cut = 1; cut <= record.whole.streams.main.length; ++cut) {
                if (!cut_sample.take(record.found.handle, cut, 1, record.whole.streams.main.length)) continue;
                const DwgObjectReader& cut_reader = cuts.at(cut);
                auto framed = dwg_read_object_record(cut_reader, 0);
                // A cut that no longer frames as a record never reaches the associative reader, so
                // there is nothing to check for it.
                if (!framed) continue;
                const AssocRecord r =
                    decode_record(framed->streams, record.found, c->dxf_name, reader.version);
                // Even a shortened record must yield a value instead of none. What it contains and
                // how many bits are left are not checked, as both depend on where the cut fell.
                ASSERT_TRUE(r.data) << std::hex << record.found.handle << " cut " << std::dec << cut;
            }
        }
        // Guards against a class filter that matches too little: each of the three drawings must
        // supply at least five associative records.
        EXPECT_GE(cut_records, 5u);
    }
}

}  // namespace assoc_corpus
}  // namespace
}  // namespace cad
