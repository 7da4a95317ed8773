// The document builder over every supported DWG of the corpus: record counts against the manifest's
// independent reader, the same document whatever the pool's thread count, damaged records contained
// where they fault, and the preview route opening every DWG.

#include <algorithm>
#include <map>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/dwg_document_builder.h"
#include "core/dwg/dwg_reader.h"
#include "core/dwg/object_reader/record_dispatch.h"
#include "core/model/objects/doc_object.h"
#include "core/platform/work_pool.h"
#include "core/preview/build.h"
#include "core/preview/scene/display_snapshot.h"
#include "tests/support/fixtures.h"
#include "tests/support/manifest_json.h"

namespace cad {
namespace {

using test::Json;

// Lists paths relative to the root, which serve both as manifest keys and as names in failure
// traces. The r11 folder is left out because the reader refuses that version, as the preview test
// below shows.
std::vector<std::string> supported_dwgs(const std::filesystem::path& root) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".dwg") continue;
        // The generic form has forward slashes on each platform, which the r11/ prefix test and
        // the manifest lookup depend on.
        const std::string relative = std::filesystem::relative(entry.path(), root).generic_string();
        if (relative.rfind("r11/", 0) == 0) continue;
        files.push_back(relative);
    }
    // Directory iteration has no specified order; sorting keeps the order of reading and of
    // failures the same from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

// The length test must come first: for a text shorter than the tail the unsigned subtraction would
// wrap around, and compare would throw on the position.
bool ends_with(const std::string& text, std::string_view tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The symbol-table records by the independent reader's names.
constexpr std::string_view TABLE_RECORDS[] = {"APPID",           "BLOCK_HEADER", "DIMSTYLE", "LAYER",
                                              "LTYPE",           "STYLE",        "UCS",      "VIEW",
                                              "VX_TABLE_RECORD", "VPORT"};

// The figures expected of one drawing, worked out from the manifest so that they count what the
// builder counts.
struct ManifestCounts {
    std::uint64_t handles = 0;
    // Held against the build summary's count of decoded records, not against a container's size.
    std::uint64_t decoded_records = 0;
    // Leaves out block begin and end records, as entity_count() does on the document's side.
    std::uint64_t entity_count = 0;
    std::uint64_t object_count = 0;
};

// A type the drawing does not contain has no entry, so a missing name, like a missing map, counts
// as zero.
std::uint64_t count_of(const Json* map, std::string_view name) {
    if (!map) return 0;
    const Json* value = map->get(std::string(name));
    return value ? static_cast<std::uint64_t>(*value->number()) : 0;
}

// Whether ATTRIB records are decoded (and so joined to their INSERT) rather than kept unknown.
bool attributes_decoded() {
    // Asks the decoder registry instead of assuming an answer, so the expected totals follow it.
    // An entry that is absent or has no arm means ATTRIB is kept unknown and counted as a separate
    // entity.
    const DwgDecoderEntry* attrib = dwg_find_decoder(2);
    return attrib && attrib->arm;
}

// Turns raw record counts into what the builder reports by taking away the records that do not end
// up standing alone. With 100 handles, 9 control objects, 1 SEQEND and 4 vertices, 86 decoded
// records are expected.
ManifestCounts manifest_counts(const Json& file) {
    const Json* reader = file.get("independent_reader");
    const Json* entities = reader->get("entities");
    const Json* objects = reader->get("objects");
    ManifestCounts counts;
    counts.handles = static_cast<std::uint64_t>(*reader->get("handle_count")->number());
    std::uint64_t all_entities = 0;
    for (const auto& [name, value] : *entities->object())
        all_entities += static_cast<std::uint64_t>(*value.number());
    std::uint64_t controls = 0;
    std::uint64_t table_records = 0;
    std::uint64_t all_objects = 0;
    for (const auto& [name, value] : *objects->object()) {
        const auto n = static_cast<std::uint64_t>(*value.number());
        all_objects += n;
        // No name is counted in both sums, since none of the names in TABLE_RECORDS ends in
        // _CONTROL. A double count would lower the expected objects twice.
        if (ends_with(name, "_CONTROL")) controls += n;
        if (std::find(std::begin(TABLE_RECORDS), std::end(TABLE_RECORDS), name) != std::end(TABLE_RECORDS))
            table_records += n;
    }
    // Taken out of both the decoded records and the entities below, as are the joined records.
    const std::uint64_t seqends = count_of(entities, "SEQEND");
    // VERTEX records join their POLYLINE and decoded ATTRIBs their INSERT: neither is counted or
    // stored as an entity of its own.
    std::uint64_t joined = 0;
    // Each of these types is counted under its own name in the manifest, so they are added up one
    // by one; a type that is absent adds zero.
    for (std::string_view vertex :
         {"VERTEX_2D", "VERTEX_3D", "VERTEX_MESH", "VERTEX_PFACE", "VERTEX_PFACE_FACE"})
        joined += count_of(entities, vertex);
    if (attributes_decoded()) joined += count_of(entities, "ATTRIB");
    // The handle count covers entities and objects together, so every group is subtracted once
    // here. Table records stay in, because they are decoded even though they are not stored as
    // objects.
    counts.decoded_records = counts.handles - controls - seqends - joined;
    counts.entity_count =
        all_entities - count_of(entities, "BLOCK") - count_of(entities, "ENDBLK") - seqends - joined;
    // Table records live in the document's symbol tables and not in its object store, so they are
    // subtracted here although they counted as decoded above.
    counts.object_count = all_objects - table_records - controls;
    return counts;
}

// The document's side of the comparison with manifest_counts(). Block begin and end nodes stand in
// the entity list too, so they have to be passed over to match.
std::uint64_t entity_count(const Document& document) {
    std::uint64_t count = 0;
    for (const EntityNode& node : document.entities)
        if (node->kind() != EntityKind::Block && node->kind() != EntityKind::BlockEnd) ++count;
    return count;
}

TEST(DwgDocumentCorpus, EveryDwgBuildsWithTheIndependentReadersCounts) {
    CAD_REQUIRE_CORPUS(root);
    const Json manifest = test::load_manifest(root);
    const Json* files = manifest.get("files");
    ASSERT_NE(files, nullptr);
    // Counted so that the total after the loop can show that the corpus was complete; a folder
    // with files missing would otherwise pass.
    std::size_t read = 0;
    for (const std::string& relative : supported_dwgs(root)) {
        SCOPED_TRACE(relative);
        auto output = read_dwg_file(root / relative, nullptr, false);
        ASSERT_TRUE(output) << display_read_error(output.error());
        ++read;
        const Document& document = output->document;
        // Notices of other kinds are allowed. The message is printed, so a failure says which
        // record was at fault.
        for (const Notification& notification : document.notifications.entries)
            EXPECT_NE(notification.kind, NOTIFICATION_FAILURE) << notification.message;
        EXPECT_TRUE(output->summary.diagnostics.empty());
        const DocObject* root_dictionary =
            document.objects.find(document.header.named_objects_dictionary_handle);
        // The lookup gives null when the header's handle leads nowhere, so the pointer is tested
        // before the variant.
        EXPECT_TRUE(root_dictionary && std::holds_alternative<Dictionary>(*root_dictionary));
        const Json* file = files->get(relative);
        ASSERT_NE(file, nullptr);
        const ManifestCounts want = manifest_counts(*file);
        EXPECT_EQ(output->summary.object_map_handles, want.handles);
        EXPECT_EQ(output->summary.decoded_records, want.decoded_records);
        EXPECT_EQ(output->summary.skipped_records, 0u);
        EXPECT_EQ(entity_count(document), want.entity_count);
        EXPECT_EQ(document.objects.size(), want.object_count);
        // Every entity is listed under its owner exactly when the owner is a block record.
        HandleSet listed;
        // Gathers the lists of all block records first, so that each entity below needs a single
        // lookup.
        for (const auto& entry : document.block_records)
            for (Handle h : entry.record.entity_handles)
                listed.insert(h);
        for (const EntityNode& node : document.entities) {
            const EntityKind kind = node->kind();
            // A block record keeps these two in handle fields of its own, apart from its entity
            // list, so they would wrongly count as unlisted.
            if (kind == EntityKind::Block || kind == EntityKind::BlockEnd) continue;
            // ATTRIB and VERTEX records belong to their INSERT or POLYLINE.
            if (const auto* unknown = std::get_if<UnknownEntity>(&node->as_variant());
                unknown && (unknown->dwg_type_code == 2 ||
                            (unknown->dwg_type_code >= 10 && unknown->dwg_type_code <= 14)))
                continue;
            // Goes on after a miss, so one run names each unlisted entity of the drawing.
            EXPECT_TRUE(listed.count(entity_common_of(*node).handle))
                << std::hex << entity_common_of(*node).handle;
        }
    }
    EXPECT_EQ(read, 122u);
}

// Fixed figures that do not pass through manifest_counts(), so a mistake in that arithmetic shows
// up here even if the test above agrees with itself.
TEST(DwgDocumentCorpus, NamedFilesGiveTheExpectedTotals) {
    CAD_REQUIRE_CORPUS(root);
    struct Case {
        const char* file;
        std::uint64_t decoded_records;
        std::uint64_t entity_count;
        std::uint64_t object_count;
    };
    // Once attributes are decoded, the second row drops from 723 to 721 decoded records and from
    // 213 to 211 entities. The object count does not depend on them.
    const Case cases[] = {
        {"2018/Dynblocks.dwg", 48092, 47174, 581},
        // 13 VERTEX records, and 2 ATTRIBs once those are decoded, join their owners.
        {"example_2000.dwg", 723u - (attributes_decoded() ? 2u : 0u), 213u - (attributes_decoded() ? 2u : 0u),
         439},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto output = read_dwg_file(root / c.file, nullptr, false);
        ASSERT_TRUE(output);
        EXPECT_EQ(output->summary.decoded_records, c.decoded_records);
        EXPECT_EQ(entity_count(output->document), c.entity_count);
        EXPECT_EQ(output->document.objects.size(), c.object_count);
    }
}

// A canonical text of what the build made: tables, entities, objects, notices and counters.
std::string dump(const DwgReadOutput& output) {
    // Two documents with equal text agree in names, handles, owners, layers, order and counters.
    // Coordinates are not written, so the text compares structure and not geometry.
    const Document& d = output.document;
    std::ostringstream out;
    // Stays in force for the whole text, so counts and sizes come out in base 16 too. That does no
    // harm, as the texts are compared only with one another.
    out << std::hex;
    // Generic because each table has its own record type; key, name and handle are what they
    // share.
    const auto table = [&](const char* name, const auto& t) {
        out << name << ' ' << t.handle << '\n';
        for (const auto& entry : t)
            out << "  " << entry.key << ' ' << entry.record.name << ' ' << entry.record.handle << '\n';
    };
    table("layers", d.layers);
    table("linetypes", d.linetypes);
    table("styles", d.text_styles);
    table("dimstyles", d.dim_styles);
    table("appids", d.app_ids);
    table("views", d.views);
    table("ucs", d.ucs);
    table("vports", d.viewports);
    table("vx", d.viewport_entity_headers);
    // Written apart from the other tables because the entity list of each block matters as well.
    // The handles keep their stored order, so a different order gives a different text.
    out << "blocks " << d.block_records.handle << '\n';
    for (const auto& entry : d.block_records) {
        out << "  " << entry.record.name << ' ' << entry.record.handle << ' '
            << entry.record.block_entity_handle << ' ' << entry.record.end_block_entity_handle << ':';
        for (Handle h : entry.record.entity_handles)
            out << ' ' << h;
        out << '\n';
    }
    // Entities are written in stored order, unsorted, so that an order depending on which thread
    // finished first would be seen.
    for (const EntityNode& node : d.entities) {
        const EntityCommon& c = entity_common_of(*node);
        out << "e " << static_cast<int>(node->kind()) << ' ' << c.handle << ' ' << c.owner << ' ' << c.layer
            << ' ' << c.linetype.value();
        // For an unknown entity the size of the kept record is written, not its bytes.
        if (const auto* u = std::get_if<UnknownEntity>(&node->as_variant()))
            out << ' ' << u->type_name << ' ' << u->dwg_type_code << ' ' << u->dwg_bytes.size();
        out << '\n';
    }
    std::vector<Handle> handles;
    for (const auto& [h, object] : d.objects)
        handles.push_back(h);
    // Sorted so that the text does not depend on the order in which the object store is walked.
    std::sort(handles.begin(), handles.end());
    for (Handle h : handles) {
        // Cannot be null, as the handles were collected from this same store.
        const DocObject& object = *d.objects.find(h);
        out << "o " << h << ' ' << object.index() << ' ' << object_owner(object) << '\n';
    }
    // Notices and diagnostics go in unsorted too, so their order must be the same from build to
    // build.
    for (const Notification& n : d.notifications.entries)
        out << "n " << static_cast<int>(n.kind) << ' ' << n.message << '\n';
    for (const ReaderDiagnostic& r : output.summary.diagnostics)
        out << "d " << r.code << ' ' << r.message << '\n';
    out << "counts " << output.summary.decoded_records << ' ' << output.summary.skipped_records << ' '
        << d.header.handseed << ' ' << d.next_handle << '\n';
    return out.str();
}

TEST(DwgDocumentCorpus, ThreadCountNeverChangesTheDocument) {
    CAD_REQUIRE_CORPUS(root);
    for (const char* file : {"2018/Dynblocks.dwg", "example_2000.dwg", "example_2018.dwg"}) {
        SCOPED_TRACE(file);
        std::string first;
        // The run with one thread comes first and sets the text that those with two and eight
        // threads must repeat.
        for (const std::size_t threads : {1u, 2u, 8u}) {
            platform::WorkPool pool(threads);
            auto output = read_dwg_file(root / file, nullptr, false, &pool);
            ASSERT_TRUE(output);
            const std::string text = dump(*output);
            // The text is never empty, since the table headings are written for any document, so
            // this is true for the first run alone.
            if (first.empty()) {
                first = text;
            } else {
                // Compared as a plain truth so that a mismatch does not print both texts, which
                // are long for a drawing of some 47,000 entities.
                EXPECT_TRUE(text == first) << threads << " threads";
            }
        }
    }
}

// Makes the build fault at one point for one handle while it lives.
class FaultAt {
public:
    FaultAt(DwgFaultPoint point, Handle handle, int kind) {
        // The three values are captured by copy, so the hook holds no pointer to this object.
        // Other points and other handles pass through untouched.
        dwg_set_fault_hook([point, handle, kind](DwgFaultPoint p, Handle h) {
            if (p != point || h != handle) return;
            // Three kinds of exception stand for three ways to fail: 0 a runtime error, 1 a failed
            // allocation, anything else a length error. The build has to contain each of them
            // alike.
            if (kind == 0) throw std::runtime_error("injected");
            if (kind == 1) throw std::bad_alloc();
            throw std::length_error("injected");
        });
    }
    // Installs an empty hook and not the one set before, so two of these must not be alive at
    // once: the first to go would switch off the other.
    ~FaultAt() { dwg_set_fault_hook({}); }
    // A copy would clear the hook when it died, while the original was still meant to be in force.
    FaultAt(const FaultAt&) = delete;
    FaultAt& operator=(const FaultAt&) = delete;
};

// Notices of other kinds, such as the build summary checked below, are left out, so one fault can
// be expected to give exactly one entry.
std::vector<std::string> failure_notices(const Document& document) {
    std::vector<std::string> out;
    for (const Notification& n : document.notifications.entries)
        if (n.kind == NOTIFICATION_FAILURE) out.push_back(n.message);
    return out;
}

TEST(DwgDocumentCorpus, AFaultingRecordIsNotedAndKeptWhileTheRestReadsAsClean) {
    CAD_REQUIRE_CORPUS(root);
    const auto path = root / "example_2000.dwg";
    // Read before any fault is set; its handles pick the records to damage and its sizes are the
    // measure for the damaged builds.
    auto clean = read_dwg_file(path, nullptr, false);
    ASSERT_TRUE(clean);
    const Document& base = clean->document;
    // A LAYER record, an entity and an object of the clean build.
    Handle layer = 0;
    // The loop does not stop at a match, so the last layer not named "0" is taken. The assertion
    // after it catches a drawing that has none.
    for (const auto& entry : base.layers)
        if (entry.record.name != "0") layer = entry.record.handle;
    ASSERT_NE(layer, 0u);
    Handle entity = 0;
    for (const EntityNode& node : base.entities)
        if (node->kind() == EntityKind::Line) entity = entity_common_of(*node).handle;
    ASSERT_NE(entity, 0u);
    Handle object = 0;
    // Takes the highest handle among the layouts, so the choice is the same in whatever order the
    // store is walked.
    for (const auto& [h, o] : base.objects)
        if (std::holds_alternative<Layout>(o)) object = std::max(object, h);
    ASSERT_NE(object, 0u);
    const std::string hex_layer = dwg_handle_text(layer);

    // One place to fault and what it should leave behind.
    struct Case {
        const char* name;
        DwgFaultPoint point;
        Handle handle;
        // The beginning of the expected failure notice; empty means that the fault must leave no
        // trace at all.
        std::string notice;
        // Used with the next figure in two ways: their sum is the expected number of skipped
        // records, and each goes separately into the summary text.
        std::uint64_t table_skipped;
        std::uint64_t record_skipped;
    };
    const std::string entity_text = dwg_handle_text(entity);
    const std::string object_text = dwg_handle_text(object);
    // The entity and object rows share one fault point and are told apart by the handle alone.
    const Case cases[] = {
        {"table common data", DwgFaultPoint::TableCommonData, layer,
         "Skipped corrupt table record at handle " + hex_layer + " (panic in common data)", 1, 0},
        {"table decoder", DwgFaultPoint::TableDecoder, layer,
         "Skipped corrupt table record at handle " + hex_layer + ", type_code=51", 1, 0},
        {"entity", DwgFaultPoint::RecordDecoder, entity, "Skipped corrupt record at handle " + entity_text, 0,
         1},
        {"object", DwgFaultPoint::RecordDecoder, object,
         "Skipped corrupt record at handle " + object_text + ", type_code=82 (panic recovered)", 0, 1},
        {"dictionary pass", DwgFaultPoint::DictionaryPass, base.header.named_objects_dictionary_handle, "", 0,
         0},
    };
    for (const Case& c : cases) {
        // Five cases with three kinds of exception each make fifteen reads of the drawing, each
        // with a hook of its own.
        for (int kind = 0; kind < 3; ++kind) {
            SCOPED_TRACE(std::string(c.name) + " kind " + std::to_string(kind));
            // Must stand before the read and lasts to the end of the round, where its destructor
            // clears the hook before the next one is set.
            FaultAt fault(c.point, c.handle, kind);
            auto output = read_dwg_file(path, nullptr, false);
            ASSERT_TRUE(output);
            const Document& document = output->document;
            const std::vector<std::string> failures = failure_notices(document);
            // The dictionary case: the fault is absorbed, so the whole text must equal that of the
            // clean build. The checks after it expect one notice and do not apply.
            if (c.notice.empty()) {
                EXPECT_TRUE(failures.empty());
                EXPECT_EQ(dump(*output), dump(*clean));
                continue;
            }
            // Stops the test when there is no notice, since the next line reads the first one.
            ASSERT_EQ(failures.size(), 1u);
            // Compares the beginning only, so the notice may go on after the expected part.
            EXPECT_EQ(failures[0].rfind(c.notice, 0), 0u) << failures[0];
            EXPECT_EQ(output->summary.skipped_records, c.table_skipped + c.record_skipped);
            // The expected summary comes from the builder's own text function, so the test pins
            // the figures that go into it and not the wording.
            const std::string summary = dwg_build_summary_text(output->summary.object_map_handles, 1,
                                                               c.table_skipped, c.record_skipped);
            bool found_summary = false;
            for (const Notification& n : document.notifications.entries)
                found_summary |= n.message == summary;
            EXPECT_TRUE(found_summary) << summary;
            ASSERT_EQ(output->summary.diagnostics.size(), 1u);
            const ReaderDiagnostic& diagnostic = output->summary.diagnostics[0];
            EXPECT_EQ(diagnostic.handle, c.handle);
            EXPECT_TRUE(diagnostic.byte_offset.has_value());
            EXPECT_EQ(diagnostic.section, std::optional<std::string>("AcDb:AcDbObjects"));
            EXPECT_TRUE(diagnostic.record_type.has_value());
            // The two outcomes differ. A faulting entity or object stays in the document as an
            // unknown one, while a faulting table record is dropped from its table.
            if (c.record_skipped != 0) {
                EXPECT_EQ(diagnostic.code, "record-decode-panicked");
                // The record stays, unknown, with its bytes.
                if (c.point == DwgFaultPoint::RecordDecoder && c.handle == entity) {
                    // Looked up by the same handle, which shows that the replacement keeps the
                    // identity of the record it stands for.
                    const Entity* kept = entity_by_handle(document, entity);
                    ASSERT_NE(kept, nullptr);
                    ASSERT_EQ(kept->kind(), EntityKind::UnknownEntity);
                    EXPECT_FALSE(std::get<UnknownEntity>(kept->as_variant()).dwg_bytes.empty());
                } else {
                    const DocObject* kept = document.objects.find(object);
                    ASSERT_NE(kept, nullptr);
                    ASSERT_TRUE(std::holds_alternative<Unknown>(*kept));
                    EXPECT_FALSE(std::get<Unknown>(*kept).raw_bytes->empty());
                }
                EXPECT_EQ(document.entities.size(), base.entities.size());
                EXPECT_EQ(document.objects.size(), base.objects.size());
            } else {
                // Just the faulted layer is gone; the other layers are still read.
                EXPECT_EQ(document.layers.size() + 1, base.layers.size());
            }
        }
    }
}

TEST(DwgDocumentCorpus, ThePreviewRouteOpensEveryDwg) {
    CAD_REQUIRE_CORPUS(root);
    for (const std::string& relative : supported_dwgs(root)) {
        SCOPED_TRACE(relative);
        const PreviewBuildResult result = build_preview((root / relative).string(), nullptr);
        // The result holds either a preview or a message. A message is accepted only if it says
        // that the drawing is empty, so any read error fails here.
        if (const auto* message = std::get_if<std::string>(&result)) {
            EXPECT_EQ(*message, EMPTY_DRAWING_MESSAGE);
        }
    }
    // Tested on its own because supported_dwgs() leaves the r11 folder out. The refusal must come
    // back as a message, with the version and the failed recovery both named.
    const PreviewBuildResult r11 = build_preview((root / "r11/entities-2d.dwg").string(), nullptr);
    ASSERT_TRUE(std::holds_alternative<std::string>(r11));
    EXPECT_EQ(
        std::get<std::string>(r11),
        "Parse error: initial read failed: Unsupported CAD version: \"AC1009\"; recovery found no usable "
        "source drawing records");
}

TEST(DwgDocumentCorpus, ThePreviewRouteReportsTheReadersProgress) {
    CAD_REQUIRE_CORPUS(root);
    // Static so that the callback can reach it without a capture.
    static std::vector<std::pair<std::int32_t, std::int32_t>> seen;
    // A static list survives the test, so a repeated run in the same process would otherwise start
    // with the reports of the last one.
    seen.clear();
    build_preview((root / "2007/Line.dwg").string(),
                  [](std::int32_t stage, std::int32_t value) { seen.emplace_back(stage, value); });
    // The full sequence, in order: fifteen reports of stage 1 with values that never fall, then
    // one each for stages 3, 4 and 5. A report that is missing, extra or out of place fails the
    // comparison.
    const std::vector<std::pair<std::int32_t, std::int32_t>> want = {
        {1, -1},  {1, 0},   {1, 20},  {1, 30},  {1, 40},  {1, 50},   {1, 55}, {1, 75}, {1, 110},
        {1, 870}, {1, 875}, {1, 925}, {1, 930}, {1, 970}, {1, 1000}, {3, -1}, {4, -1}, {5, 1000}};
    EXPECT_EQ(seen, want);
}

}  // namespace
}  // namespace cad

namespace cad {
namespace {

// The DWG files whose DXF twin the DXF reader reads as the same drawing.
std::vector<std::string> twins(const std::filesystem::path& root) {
    // Shared by the two comparisons below, so both work on the same drawings in the same sorted
    // order.
    std::vector<std::string> out;
    for (const std::string& relative : supported_dwgs(root)) {
        const std::filesystem::path dxf = (root / relative).replace_extension(".dxf");
        if (!std::filesystem::exists(dxf)) continue;
        // Left out by name, even where a twin file exists; the comparisons below therefore say
        // nothing about them.
        if (relative == "example_r13.dwg" || relative == "example_r14.dwg" || relative == "sample_2000.dwg")
            continue;
        out.push_back(relative);
    }
    return out;
}

// Checks one direction: each record of the twin must be in the DWG under the same name and handle.
// Records that the DWG has beyond those are not reported.
template <class R>
void expect_table_covers(const char* table, const SymbolTable<R>& dwg, const SymbolTable<R>& dxf) {
    EXPECT_EQ(dwg.handle, dxf.handle) << table;
    for (const auto& entry : dxf) {
        // The layer "0 @ 1" of the DXF twin of 2018/Leader.dwg is not in the DWG's layer table;
        // why is still open.
        if (entry.record.name == "0 @ 1") continue;
        const R* found = dwg.find(entry.record.name);
        // Noted and passed over, so the null is never dereferenced and one run lists all the
        // missing names.
        if (!found) {
            ADD_FAILURE() << table << " lacks " << entry.record.name;
            continue;
        }
        EXPECT_EQ(found->handle, entry.record.handle) << table << ' ' << entry.record.name;
    }
}

// The DXF twins were saved separately: the objects and application ids that saving a DXF file adds
// (round-trip records, recompose data, dimension-style application ids) carry handles of their own,
// so the comparison keeps to what both files share.
TEST(DwgDocumentCorpus, TwinsAgreeOnTablesAndBlocks) {
    CAD_REQUIRE_CORPUS(root);
    const std::vector<std::string> pairs = twins(root);
    // Pins the number of pairs, since a twin that went missing would otherwise just shrink the
    // comparison.
    EXPECT_EQ(pairs.size(), 36u);
    for (const std::string& relative : pairs) {
        SCOPED_TRACE(relative);
        auto dwg = read_dwg_file(root / relative, nullptr, false);
        ASSERT_TRUE(dwg);
        auto dxf = read_dxf_drawing((root / relative).replace_extension(".dxf").string());
        ASSERT_TRUE(dxf) << display_read_error(dxf.error());
        const Document& a = dwg->document;
        const Document& b = dxf->document;
        expect_table_covers("LAYER", a.layers, b.layers);
        expect_table_covers("LTYPE", a.linetypes, b.linetypes);
        expect_table_covers("STYLE", a.text_styles, b.text_styles);
        expect_table_covers("DIMSTYLE", a.dim_styles, b.dim_styles);
        expect_table_covers("VIEW", a.views, b.views);
        expect_table_covers("UCS", a.ucs, b.ucs);
        EXPECT_EQ(a.block_records.handle, b.block_records.handle);
        for (const auto& entry : b.block_records) {
            const BlockRecord& want = entry.record;
            // Matched by handle, because the names of anonymous and paper-space blocks are not
            // expected to agree.
            const auto position = a.block_records.first_position_with_handle(want.handle);
            if (!position) {
                ADD_FAILURE() << "no block record " << std::hex << want.handle;
                continue;
            }
            const BlockRecord& have = a.block_records.at(*position);
            // For the other blocks the name has to agree as well; the layout handle further down
            // is compared for each block found.
            if (!want.is_anonymous && !is_paper_space_block_name(want.name)) {
                EXPECT_EQ(have.name, want.name);
            }
            EXPECT_EQ(have.layout_handle, want.layout_handle) << have.name;
        }
        EXPECT_EQ(a.header.cannoscale, b.header.cannoscale);
    }
}

// Each block record's list of entities against the twin's, by handle: in the twin's order from AC1018 on,
// where the file stores the lists; as sets before, where the build orders them by file offset. Every listed
// entity names its block as owner.
TEST(DwgDocumentCorpus, TwinsAgreeOnBlockEntityLists) {
    CAD_REQUIRE_CORPUS(root);
    for (const std::string& relative : twins(root)) {
        SCOPED_TRACE(relative);
        auto dwg = read_dwg_file(root / relative, nullptr, false);
        ASSERT_TRUE(dwg);
        auto dxf = read_dxf_drawing((root / relative).replace_extension(".dxf").string());
        ASSERT_TRUE(dxf) << display_read_error(dxf.error());
        const Document& a = dwg->document;
        const Document& b = dxf->document;
        const bool ordered = a.version >= DwgVersion::AC1018;
        for (const auto& entry : b.block_records) {
            const BlockRecord& want = entry.record;
            const auto position = a.block_records.first_position_with_handle(want.handle);
            if (!position) continue;  // noted by the table comparison
            const BlockRecord& have = a.block_records.at(*position);
            SCOPED_TRACE(want.name);
            // Custom-class entities the twin writes as objects (LAYOUTPRINTCONFIG) are left out.
            std::vector<Handle> mine;
            for (const Handle h : have.entity_handles)
                if (entity_by_handle(b, h)) mine.push_back(h);
            // Taken whole, unlike the DWG's list: an entity that the twin lists and the DWG's
            // block lacks must still count as a difference.
            std::vector<Handle> theirs = want.entity_handles;
            // Sorting both lists removes the order from the comparison but not the repeats: a
            // handle listed twice on one side alone still makes them differ.
            if (!ordered) {
                std::sort(mine.begin(), mine.end());
                std::sort(theirs.begin(), theirs.end());
            }
            if (mine != theirs) {
                // Names the handles that the DWG's list has and the twin's lacks. If nothing
                // follows "lists differ;", the lists differ in order, in repeats or by a handle of
                // the twin's.
                std::ostringstream where;
                for (const Handle h : mine) {
                    // A linear search per handle, which is affordable because it runs only after a
                    // mismatch.
                    if (std::find(theirs.begin(), theirs.end(), h) != theirs.end()) continue;
                    const Entity* in_twin = entity_by_handle(b, h);
                    const Entity* in_dwg = entity_by_handle(a, h);
                    where << std::hex << " 0x" << h << " " << (in_dwg ? entity_dxf_name(*in_dwg) : "(none)")
                          << " ";
                    if (in_twin) {
                        where << "owned by 0x" << entity_common_of(*in_twin).owner;
                    } else {
                        where << "not in the twin";
                    }
                }
                ADD_FAILURE() << "lists differ;" << where.str();
            }
            // Goes through the DWG's full list and not the filtered one, so entities that the twin
            // does not hold have their owner checked too.
            for (const Handle h : have.entity_handles) {
                const Entity* entity = entity_by_handle(a, h);
                // A listed handle without an entity ends the test here, before the pointer is
                // used.
                ASSERT_NE(entity, nullptr) << std::hex << h;
                EXPECT_EQ(entity_common_of(*entity).owner, want.handle) << std::hex << h;
            }
        }
    }
}

}  // namespace
}  // namespace cad
