// The dynamic-block and solid-history objects of the corpus drawings, read by class name after
// their common data: every record of those classes is taken, ends within its main data, and holds
// the values its DXF twin shows.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/dwg_reader.h"
#include "core/dwg/embedded_entity.h"
#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/common_data.h"
#include "core/dwg/object_reader/dynamic_block/dynamic_block_object.h"
#include "core/model/document.h"
#include "tests/support/cut_sample.h"
#include "tests/support/dwg_record_cuts.h"
#include "tests/support/fixtures.h"
#include "tests/support/manifest_json.h"

namespace cad {
namespace {
namespace dynamic_block_corpus {

// Reads the class-specific records of corpus drawings straight from the object map and checks
// their counts, end positions and values. read_file opens a drawing and passes it to read_records,
// which reads the common data of each candidate record, offers the rest to read_by_name and keeps
// what is taken with the bits left over. The tests then query the resulting FileRead by handle or
// by class name. The block representation test instead looks at the finished document, and the
// last test repeats the record steps on shortened copies. In each path the common data must be
// read first, because it leaves the streams where the class data starts.
std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The class DXF name of a class number; empty when no class record has it.
std::string class_name_of(const ClassRegistry& classes, std::uint16_t number) {
    // The first record with the number wins. The comparison is made in 16 bits, the width of the
    // type code stored with an object.
    for (const ClassRecord& record : classes.records)
        if (static_cast<std::uint16_t>(record.class_number) == number) return record.dxf_name;
    return {};
}

// Both readers in the order the object chain offers a record to them.
std::optional<DynamicBlockData> read_by_name(DwgStreamSet& streams, const std::string& name) {
    // A nullopt here passes the same streams on to the second reader, which works only because a
    // declined name has consumed nothing.
    if (auto data = dwg_read_dynamic_block_object(streams, name)) return data;
    // Only the second reader needs the format family. A version without one gives the same nullopt
    // as a name that neither reader takes.
    const auto family = dwg_format_family(streams.header.version);
    if (!family) return std::nullopt;
    return dwg_read_solid_history_object(streams, name, *family, streams.header.version);
}

// Main-data bits left after a read; negative when it read past the main data.
std::int64_t main_bits_left(const DwgStreamSet& streams) {
    // A string stream, when present, starts where the main data stops, so its start is the nearer
    // end; a start of 0 or less falls back to the end of the main data.
    const std::int64_t end = streams.header.string_stream_start_bit > 0
                                 ? streams.header.string_stream_start_bit
                                 : streams.header.main_data_end_bit;
    // The position is made signed before the subtraction, so an overrun shows as a negative count:
    // an end at 900 with the position at 893 gives 7, at 910 it gives -10.
    return end - static_cast<std::int64_t>(dwg_bit_position(streams.main));
}

struct ReadRecord {
    Handle handle = 0;
    std::string name;  // the class DXF name, upper-cased
    DynamicBlockData data;
    // Measured straight after the class data was read; 0 means the read stopped exactly at the
    // end.
    std::int64_t bits_left = 0;
};

struct FileRead {
    DwgVersion version = DwgVersion::Unknown;
    std::vector<ReadRecord> records;

    // Null also covers a handle that exists in the drawing but whose record was skipped or
    // declined. The pointer refers into records, so it lasts only as long as this object and its
    // vector stay unchanged.
    const ReadRecord* find(Handle handle) const {
        for (const ReadRecord& r : records)
            if (r.handle == handle) return &r;
        return nullptr;
    }
};

// Every object record of a class that no fixed code takes and that one of the readers takes.
FileRead read_records(const DwgReadOutput& output) {
    FileRead file;
    // Dereferenced without a check here; read_file has made sure that the object reader exists.
    const DwgObjectReader& reader = *output.details->object_reader;
    file.version = reader.version;
    const ClassRegistry& classes = output.document.classes;
    const DwgClassCodeMap class_codes = dwg_class_code_map(classes);
    for (const Handle handle : dwg_object_map_handles(reader)) {
        const DwgCatalogLookup lookup = dwg_catalog_entry_for(reader, class_codes, handle);
        const auto* found = std::get_if<DwgCatalogFound>(&lookup);
        // Class numbers start at 500, below that are the fixed types. A code that differs from the
        // raw type means the class map gave the class a fixed code: raw 503 with code 503 stays,
        // raw 503 with code 78 is dropped.
        if (!found || found->raw_type < 500 || found->code != found->raw_type) continue;
        const std::string name = upper(class_name_of(classes, found->raw_type));
        if (name.empty()) continue;
        auto record = dwg_read_object_record(reader, static_cast<std::uint64_t>(found->offset));
        if (!record) {
            // Recorded as a failure without leaving the loop, so one bad record does not hide the
            // others.
            ADD_FAILURE() << std::hex << "handle 0x" << handle << " " << name
                          << ": the record cannot be read";
            continue;
        }
        DwgStreamSet& streams = record->streams;
        (void)dwg_read_object_common(streams, found->raw_type);
        auto data = read_by_name(streams, name);
        // Not a failure, since drawings hold many other classes. A class that stops being taken
        // therefore just disappears from the list, and it is the tests' counts and handle lookups
        // that notice.
        if (!data) continue;
        // The bits left must be taken after read_by_name, as they measure where the main stream
        // stopped.
        file.records.push_back({handle, name, std::move(*data), main_bits_left(streams)});
    }
    return file;
}

// The fatal gtest assertions cannot be used in a function that returns a value, so a failure is
// added and nullopt returned; callers stop on it with ASSERT_TRUE.
std::optional<FileRead> read_file(const std::filesystem::path& path) {
    auto output = read_dwg_file(path, nullptr, false);
    if (!output || !output->details->object_reader) {
        ADD_FAILURE() << "cannot read " << path;
        return std::nullopt;
    }
    return read_records(*output);
}

// ---- Every record, counted and aligned -------------------------------------------------------------

// The independent reader's name of a class where it differs from the class's DXF name.
std::string manifest_name(const std::string& name) {
    // Compared with upper-cased names, as read_records stores them.
    if (name == "ACDB_DYNAMICBLOCKPURGEPREVENTER_VERSION") return "DYNAMICBLOCKPURGEPREVENTER";
    if (name == "ACAD_EVALUATION_GRAPH") return "EVALUATION_GRAPH";
    return name;
}

TEST(DwgDynamicBlockCorpus, DynblocksRecordsAreCountedAsTheIndependentReaderSays) {
    CAD_REQUIRE_CORPUS(root);
    const std::string relative = "2018/Dynblocks.dwg";
    const auto file = read_file(root / relative);
    ASSERT_TRUE(file);
    std::map<std::string, std::size_t> counts;
    for (const ReadRecord& r : file->records)
        ++counts[r.name];
    const test::Json manifest = test::load_manifest(root);
    const test::Json* objects =
        manifest.get("files")->get(relative)->get("independent_reader")->get("objects");
    ASSERT_NE(objects, nullptr);
    std::size_t compared = 0;
    for (const auto& [name, count] : counts) {
        std::printf("%s: %zu\n", name.c_str(), count);
        const test::Json* expected = objects->get(manifest_name(name));
        // A class the manifest does not list is passed over; the minimum on compared below keeps
        // the test from succeeding with hardly any names matched.
        if (!expected) continue;
        EXPECT_EQ(count, static_cast<std::size_t>(*expected->number())) << name;
        ++compared;
    }
    // Indexing the map gives 0 for an absent class, so a missing one fails the comparison.
    EXPECT_EQ(counts["BLOCKGRIPLOCATIONCOMPONENT"], 34u);
    EXPECT_GE(compared, 18u);
    // The one object the independent reader keeps unknown is the proxy node.
    const ReadRecord* node = file->find(0xBB50);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->name, "ACDB_DYNAMICBLOCKPROXYNODE");
    EXPECT_TRUE(std::holds_alternative<ProxyNode>(node->data));
    EXPECT_EQ(counts["ACDB_DYNAMICBLOCKPROXYNODE"], 1u);
}

TEST(DwgDynamicBlockCorpus, EveryRecordEndsWithinItsMainData) {
    CAD_REQUIRE_CORPUS(root);
    std::size_t records = 0;
    for (const std::string relative :
         {"2018/Dynblocks.dwg", "2000/Cone.dwg", "example_2000.dwg", "example_2004.dwg", "example_2007.dwg",
          "example_2010.dwg", "example_2013.dwg", "example_2018.dwg"}) {
        SCOPED_TRACE(relative);
        const auto file = read_file(root / relative);
        ASSERT_TRUE(file);
        std::map<std::string, std::pair<std::int64_t, std::int64_t>> ranges;
        for (const ReadRecord& r : file->records) {
            ++records;
            // The first record of a class sets both ends of the range and later ones widen it: 3,
            // 0, 5 bits left give 3..3, 0..3, then 0..5.
            auto [it, fresh] = ranges.try_emplace(r.name, r.bits_left, r.bits_left);
            it->second.first = std::min(it->second.first, r.bits_left);
            it->second.second = std::max(it->second.second, r.bits_left);
            EXPECT_GE(r.bits_left, 0) << std::hex << r.handle << " " << r.name;
            // Before AC1021 the main data is padded to the byte that holds its last bit.
            if (file->version <= DwgVersion::AC1018) {
                // Padding adds at most 7 bits: 801 bits of data fill 101 bytes, or 808 bits, and
                // leave 7. A larger rest means that part of the record was not read.
                EXPECT_LE(r.bits_left, 7) << std::hex << r.handle << " " << r.name;
            }
        }
        for (const auto& [name, range] : ranges)
            std::printf("%s %s: bits left %lld..%lld\n", relative.c_str(), name.c_str(),
                        static_cast<long long>(range.first), static_cast<long long>(range.second));
    }
    // Guards against a pass in which hardly any record was collected.
    EXPECT_GT(records, 100u);
}

// ---- Values the DXF twins show ----------------------------------------------------------------------

TEST(DwgDynamicBlockCorpus, SolidHistoryOfTheExamplesMatchesTheTwins) {
    CAD_REQUIRE_CORPUS(root);
    for (const std::string relative :
         {"example_2007.dwg", "example_2010.dwg", "example_2013.dwg", "example_2018.dwg"}) {
        SCOPED_TRACE(relative);
        const auto file = read_file(root / relative);
        ASSERT_TRUE(file);
        const ReadRecord* history = file->find(0x2E4);
        ASSERT_NE(history, nullptr);
        // std::get throws when the record was read as another type, which ends the test before any
        // value is compared.
        const auto& h = std::get<ShHistory>(history->data);
        EXPECT_EQ(h.value_90, 33);
        EXPECT_EQ(h.value_91, 29);
        // The three records checked here are linked: the history 0x2E4 names the graph 0x2E3, and
        // one of that graph's nodes names the sweep 0x2E2.
        EXPECT_EQ(h.history_handle, 0x2E3u);
        EXPECT_EQ(h.value_92, 1);

        const ReadRecord* sweep = file->find(0x2E2);
        ASSERT_NE(sweep, nullptr);
        const ShSweepBase& base = std::get<ShSweep>(sweep->data).base;
        EXPECT_EQ(base.history.material, 0x269u);
        // Profile and path are both optional embedded entities and go through the same checks,
        // presence first, then type, then content.
        for (const auto* curve : {&base.profile, &base.path}) {
            ASSERT_TRUE(curve->has_value());
            ASSERT_TRUE(std::holds_alternative<LwPolyline>((*curve)->value));
            EXPECT_GE(std::get<LwPolyline>((*curve)->value).vertices.size(), 2u);
        }

        const ReadRecord* graph = file->find(0x2E3);
        ASSERT_NE(graph, nullptr);
        const auto& g = std::get<EvalGraph>(graph->data);
        // The node may stand anywhere in the graph, so its index is not fixed.
        EXPECT_TRUE(std::any_of(g.nodes.begin(), g.nodes.end(),
                                [](const EvalGraphNode& n) { return n.expression == 0x2E2; }));
    }
}

TEST(DwgDynamicBlockCorpus, ConeHistoryNodeIsRead) {
    CAD_REQUIRE_CORPUS(root);
    const auto file = read_file(root / "2000/Cone.dwg");
    ASSERT_TRUE(file);
    // Found by class name, not by handle; the first cone record is used.
    const auto cone = std::find_if(file->records.begin(), file->records.end(),
                                   [](const ReadRecord& r) { return r.name == "ACSH_CONE_CLASS"; });
    ASSERT_NE(cone, file->records.end());
    const ShCylinder& values = std::get<ShCone>(cone->data).cylinder;
    // A cone has a height and a base radius.
    EXPECT_NE(values.values[0], 0.0);
    EXPECT_NE(values.values[1], 0.0);
}

// ---- The block representations through the whole read ------------------------------------------------

TEST(DwgDynamicBlockCorpus, EachBlockRepresentationLinksABlockRecord) {
    CAD_REQUIRE_CORPUS(root);
    auto output = read_dwg_file(root / "2018/Dynblocks.dwg", nullptr, false);
    ASSERT_TRUE(output);
    const Document& document = output->document;
    std::size_t representations = 0;
    for (const auto& [handle, object] : document.objects) {
        const auto* o = std::get_if<DynamicBlockObject>(&object.as_variant());
        if (!o || o->name != "ACDB_BLOCKREPRESENTATION_DATA") continue;
        ++representations;
        EXPECT_EQ(o->class_name, "AcDbBlockRepresentationData");
        const auto& link = std::get<RepresentationData>(*o->data);
        // The link has to name a block record that the document really holds, not merely be
        // nonzero.
        const bool is_block =
            std::any_of(document.block_records.begin(), document.block_records.end(),
                        [&](const auto& entry) { return entry.record.handle == link.block; });
        EXPECT_TRUE(is_block) << std::hex << handle << " links " << link.block;
        // The map is keyed by the representation's own handle and must repeat the block handle its
        // data holds.
        const auto side = document.second_link_map.find(handle);
        ASSERT_NE(side, document.second_link_map.end());
        EXPECT_EQ(side->second, link.block);
    }
    EXPECT_EQ(representations, 7u);
    // As each representation was found in the map above, an equal total leaves no room for entries
    // of other objects.
    EXPECT_EQ(document.second_link_map.size(), 7u);
}

// ---- Damaged records ---------------------------------------------------------------------------------

// Every record of these classes cut at every byte still reads to a record, within its streams.
TEST(DwgDynamicBlockCorpus, RecordsCutAtEveryByteStillRead) {
    const test::CutSample cut_sample;
    CAD_REQUIRE_CORPUS(root);
    for (const std::string relative : {"example_2018.dwg", "2018/Dynblocks.dwg"}) {
        SCOPED_TRACE(relative);
        auto output = read_dwg_file(root / relative, nullptr, false);
        ASSERT_TRUE(output);
        const DwgObjectReader& reader = *output->details->object_reader;
        const ClassRegistry& classes = output->document.classes;
        const auto wanted = [&](DwgTypeCode code) {
            if (code < 500) return false;
            const std::string name = upper(class_name_of(classes, code));
            DwgStreamSet none;
            // A declined name reads nothing, so an empty stream set tells which names are taken.
            return !name.empty() && read_by_name(none, name).has_value();
        };
        const auto records = test::dwg_records_of_codes(reader, classes, wanted);
        // Without this minimum the loops below could run over nothing and still pass.
        ASSERT_GE(records.size(), 3u);
        for (const test::DwgCorpusRecord& record : records) {
            const std::string name = upper(class_name_of(classes, record.found.raw_type));
            test::DwgRecordCuts cuts(reader, record);
            for (std::size_t cut = 1; cut <= record.whole.streams.main.length; ++cut) {
                // The sample decides from the handle, the cut and the length which cuts are tried
                // in this run.
                if (!cut_sample.take(record.found.handle, cut, 1, record.whole.streams.main.length)) continue;
                // Offset 0, because the shortened copy is read as data that starts with the record
                // itself.
                auto framed = dwg_read_object_record(cuts.at(cut), 0);
                // A cut that leaves no readable record frame is an accepted outcome; the test's
                // claim covers only the records that can still be framed.
                if (!framed) continue;
                DwgStreamSet& streams = framed->streams;
                (void)dwg_read_object_common(streams, record.found.raw_type);
                // Only the presence of a result is required, since fields past the cut cannot hold
                // their real values.
                ASSERT_TRUE(read_by_name(streams, name).has_value()) << std::hex << record.found.handle;
            }
        }
    }
}

}  // namespace dynamic_block_corpus
}  // namespace
}  // namespace cad
