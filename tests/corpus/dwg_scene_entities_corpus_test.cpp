// Viewports, lights, cameras, section objects, coordination models, meshes and point clouds of the
// corpus DWGs: their records against the DXF twins by handle and every record cut at every byte.
// Beside them the checks over the last entity kinds decoded together with these: counts per kind
// against the manifest's independent reader, no record left unknown, and what the decoding of each
// kind leaves of a record's main data. These are tables over kinds, so that later kinds add rows.

#include <cstdint>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/dwg_reader.h"
#include "core/dwg/object_reader/decoder_registry.h"
#include "core/dwg/object_reader/record_dispatch.h"
#include "core/dxf/entities/entity_counts.h"
#include "core/model/document.h"
#include "core/model/entities/block_refs.h"
#include "core/model/entities/modeler.h"
#include "core/model/entities/polylines.h"
#include "tests/support/cut_sample.h"
#include "tests/support/dwg_main_data_report.h"
#include "tests/support/dwg_record_cuts.h"
#include "tests/support/dwg_twins.h"
#include "tests/support/fixtures.h"
#include "tests/support/manifest_json.h"

namespace cad {
namespace {

// Checks what the DWG reader makes of the corpus drawings, kind by kind. Tables pair a name from
// the manifest with a predicate over the model; one test counts the matches in each drawing and
// compares them with the independent reader's numbers, another looks the names up among the
// records left unknown. Two tests work on single records through the object reader that the read
// output keeps: one measures what decoding leaves of the main data, the other cuts records short.
// The remaining two compare chosen viewports, a light and two meshes with the DXF twins by handle.
template <class Nested>
bool scene_is_extended(const Entity& entity) {
    const auto* extended = std::get_if<ExtendedEntity>(&entity);
    return extended && std::holds_alternative<Nested>(extended->data);
}

// For kinds that are alternatives of Entity itself; those wrapped in an ExtendedEntity need
// scene_is_extended, since this test would not look inside the wrapper.
template <class Kind>
bool scene_is(const Entity& entity) {
    return std::holds_alternative<Kind>(entity);
}

// Both bounds are included, and an entity that is no Surface gives false. The table below asks for
// 1 to 1 for the plane surface and 2 to 5 for the four other kinds, so no surface is counted in
// both rows.
bool scene_is_surface_kind(const Entity& entity, std::uint8_t low, std::uint8_t high) {
    const auto* surface = std::get_if<Surface>(&entity);
    return surface && surface->surface_kind >= low && surface->surface_kind <= high;
}

// A kind the manifest counts among the entities and the model's entities that hold it.
struct SceneEntityCount {
    const char* manifest_name;
    // A plain function pointer, which takes the template instances as well as lambdas, as long as
    // these capture nothing.
    bool (*holds)(const Entity&);
};
// A row added here is checked in each supported drawing without further code. Its name must be
// spelled as in the manifest, because a name not found there is taken as a count of 0.
const SceneEntityCount SCENE_ENTITY_COUNTS[] = {
    {"VIEWPORT", &scene_is<Viewport>},
    {"LIGHT", &scene_is<Light>},
    {"MESH", &scene_is<Mesh>},
    {"CAMERA", &scene_is_extended<CameraEntity>},
    {"SECTIONOBJECT", &scene_is_extended<SectionObjectEntity>},
    {"COORDINATION_MODEL", &scene_is_extended<NavisworksModelEntity>},
    {"POINTCLOUD", &scene_is_extended<PointCloudEntity>},
    {"POINTCLOUDEX", &scene_is_extended<PointCloudExEntity>},
    {"3DSOLID", &scene_is<Solid3D>},
    {"REGION", &scene_is<Region>},
    {"BODY", &scene_is<Body>},
    {"PLANESURFACE", [](const Entity& e) { return scene_is_surface_kind(e, 1, 1); }},
    // The manifest's unknown entities: an ACAD_TABLE per example drawing and the extruded, lofted,
    // revolved and swept surfaces of 2004/Surface.dwg.
    {"UNKNOWN_ENT", [](const Entity& e) { return scene_is<Table>(e) || scene_is_surface_kind(e, 2, 5); }},
    {"LAYOUTPRINTCONFIG", &scene_is_extended<LayoutPrintConfigEntity>},
};

// Index objects share one alternative of DocObject and differ by the kind they hold, so both
// levels are tested.
template <class Kind>
bool scene_is_index(const DocObject& object) {
    const auto* index = std::get_if<IndexObject>(&object);
    return index && std::holds_alternative<Kind>(index->kind);
}

// A kind the manifest counts among the objects.
struct SceneObjectCount {
    const char* manifest_name;
    bool (*holds)(const DocObject&);
};
const SceneObjectCount SCENE_OBJECT_COUNTS[] = {
    {"PROXY_OBJECT", [](const DocObject& o) { return std::holds_alternative<ProxyObject>(o); }},
    {"CELLSTYLEMAP", &scene_is_index<IndexCellStyleMap>},
    {"TABLEGEOMETRY", &scene_is_index<IndexTableGeometry>},
    {"LEADEROBJECTCONTEXTDATA",
     [](const DocObject& o) {
         const auto* data = std::get_if<ObjectContextData>(&o);
         return data && std::holds_alternative<LeaderContext>(*data->payload);
     }},
};

TEST(DwgSceneEntitiesCorpus, CountsPerKindAsTheIndependentReader) {
    CAD_REQUIRE_CORPUS(root);
    const test::Json manifest = test::load_manifest(root);
    const test::Json* files = manifest.get("files");
    ASSERT_NE(files, nullptr);
    // Sums over all drawings by manifest name, for the totals checked after the loop. Entity and
    // object rows share this map, so their names must not clash.
    std::map<std::string, std::uint64_t> seen;
    for (const std::string& relative : test::supported_corpus_dwgs(root)) {
        SCOPED_TRACE(relative);
        auto output = read_dwg_file(root / relative, nullptr, false);
        ASSERT_TRUE(output) << display_read_error(output.error());
        const test::Json* reader = files->get(relative)->get("independent_reader");
        ASSERT_NE(reader, nullptr);
        // A section or name the manifest lacks counts as 0. The comparison thus works both ways:
        // an entity decoded as a kind that the independent reader did not see in this drawing
        // fails too.
        const auto want = [&](const char* section, const char* name) -> std::uint64_t {
            const test::Json* counts = reader->get(section);
            const test::Json* value = counts ? counts->get(name) : nullptr;
            return value ? static_cast<std::uint64_t>(*value->number()) : 0;
        };
        for (const SceneEntityCount& row : SCENE_ENTITY_COUNTS) {
            std::uint64_t counted = 0;
            // The whole document is walked once per row, so an entity counts for each row whose
            // predicate accepts it.
            for (const EntityNode& node : output->document.entities)
                counted += row.holds(*node) ? 1 : 0;
            EXPECT_EQ(counted, want("entities", row.manifest_name)) << row.manifest_name;
            seen[row.manifest_name] += counted;
        }
        for (const SceneObjectCount& row : SCENE_OBJECT_COUNTS) {
            std::uint64_t counted = 0;
            for (const auto& [handle, object] : output->document.objects)
                counted += row.holds(object) ? 1 : 0;
            EXPECT_EQ(counted, want("objects", row.manifest_name)) << row.manifest_name;
            seen[row.manifest_name] += counted;
        }
    }
    // VIEWPORT 2 and LIGHT 1 per example drawing, 7 and 4 more viewports, two meshes.
    EXPECT_GE(seen["VIEWPORT"], 8 * 2 + 7 + 4u);
    EXPECT_GE(seen["LIGHT"], 6u);
    EXPECT_EQ(seen["MESH"], 2u);
    // A solid in Cone and each example drawing, two regions in each example, the plane surface.
    EXPECT_GE(seen["3DSOLID"], 1 + 8u);
    EXPECT_GE(seen["REGION"], 8 * 2u);
    EXPECT_EQ(seen["PLANESURFACE"], 1u);
    // Five proxy objects in Constraints, thirteen in example_r13; one layout print configuration.
    EXPECT_EQ(seen["PROXY_OBJECT"], 5 + 13u);
    EXPECT_EQ(seen["LAYOUTPRINTCONFIG"], 1u);
    // A cell-style map in each of the 63 drawings from AC1012 to AC1021, a table geometry per example
    // drawing, the leader context data of each Leader drawing.
    EXPECT_EQ(seen["CELLSTYLEMAP"], 63u);
    EXPECT_EQ(seen["TABLEGEOMETRY"], 8u);
    EXPECT_EQ(seen["LEADEROBJECTCONTEXTDATA"], 7u);
}

// The names under which records stay unknown: an entity kind's or an object's. The row "*" stands
// for every unknown entity.
struct SceneUnknownName {
    const char* name;
    // Chooses the map to look in: the unknown objects when true, the unknown entities when false.
    bool object;
};
// The "*" row already covers the entity rows before it; those serve to name the kind in the
// failure. Objects have no such row, so unknown objects under other names do not fail the test.
const SceneUnknownName SCENE_UNKNOWN_NAMES[] = {
    {"VIEWPORT", false},
    {"LIGHT", false},
    {"MESH", false},
    {"CAMERA", false},
    {"SECTIONOBJECT", false},
    {"COORDINATION_MODEL", false},
    {"POINTCLOUD", false},
    {"POINTCLOUDEX", false},
    {"*", false},
    {"TABLECONTENT", true},
    {"ACAD_PROXY_OBJECT", true},
    {"CELLSTYLEMAP", true},
    {"TABLEGEOMETRY", true},
    {"ACDB_LEADEROBJECTCONTEXTDATA_CLASS", true},
};

TEST(DwgSceneEntitiesCorpus, NoRecordOfTheseKindsLeftUnknown) {
    CAD_REQUIRE_CORPUS(root);
    for (const std::string& relative : test::supported_corpus_dwgs(root)) {
        SCOPED_TRACE(relative);
        auto output = read_dwg_file(root / relative, nullptr, false);
        ASSERT_TRUE(output) << display_read_error(output.error());
        const UnknownRecordCounts unknown = unknown_record_counts(output->document);
        for (const SceneUnknownName& row : SCENE_UNKNOWN_NAMES) {
            const auto& counts = row.object ? unknown.objects : unknown.entities;
            // Compared as a string_view because == on two char pointers would compare addresses,
            // not text.
            if (std::string_view(row.name) == "*") {
                EXPECT_TRUE(counts.empty()) << unknown_record_list(counts);
                // "*" is no record name, so the lookup below would find nothing and prove nothing.
                continue;
            }
            EXPECT_EQ(counts.count(row.name), 0u) << row.name;
        }
    }
}

// The dispatch codes whose records the main-data check decodes through the registry. Proxy objects
// (499) are read by the dispatcher itself; their own cut test keeps them within their record.
struct SceneMainDataCode {
    std::int32_t code;
};
// Negative codes are written as signed numbers for reading; scene_type_code turns them into the
// form the reader uses.
constexpr SceneMainDataCode SCENE_MAIN_DATA_CODES[] = {
    {34}, {-17}, {-20}, {-21}, {-25}, {-2},  {-26}, {-27}, {37},  {38},  {39},
    {-5}, {-6},  {-7},  {-8},  {-9},  {-10}, {-11}, {-16}, {498}, {105},
};

// Adds 65536 to a negative code, giving its unsigned 16-bit form: -17 becomes 65519, while 34
// stays as it is. scene_code_is_ours goes the opposite way with a cast to int16_t.
DwgTypeCode scene_type_code(std::int32_t code) {
    return static_cast<DwgTypeCode>(code < 0 ? code + 0x10000 : code);
}

// Every record of these kinds decoded alone: what is left of its main data, reported per kind; no
// decoded record reads past its main data.
TEST(DwgSceneEntitiesCorpus, MainDataBitsLeftPerKind) {
    CAD_REQUIRE_CORPUS(root);
    // The codes are converted once into a set, which the filter passed to dwg_main_data_report
    // then asks for each code it is given.
    std::set<DwgTypeCode> wanted;
    for (const SceneMainDataCode& row : SCENE_MAIN_DATA_CODES)
        wanted.insert(scene_type_code(row.code));
    test::DwgMainDataReport total;
    for (const std::string& relative : test::supported_corpus_dwgs(root)) {
        SCOPED_TRACE(relative);
        auto output = read_dwg_file(root / relative, nullptr, false);
        ASSERT_TRUE(output) << display_read_error(output.error());
        const test::DwgMainDataReport report =
            test::dwg_main_data_report(*output->details->object_reader, output->document.classes,
                                       [&](DwgTypeCode code) { return wanted.count(code) > 0; });
        for (const SceneMainDataCode& row : SCENE_MAIN_DATA_CODES) {
            const auto found = report.find(scene_type_code(row.code));
            // A drawing without records of this code has no entry in the report, which is no
            // failure.
            if (found == report.end()) continue;
            SCOPED_TRACE(row.code);
            // The single entry is wrapped in braces to make a report of its own, so the message
            // shows this kind and not the whole drawing.
            EXPECT_EQ(found->second.read_past, 0u) << test::dwg_main_data_report_text({*found});
            EXPECT_EQ(found->second.failed, 0u);
            EXPECT_EQ(found->second.undecoded, 0u);
        }
        // Merged only after the drawing's own checks, so that failures above carry the drawing's
        // name while the total serves the printout.
        test::dwg_merge_main_data_report(total, report);
    }
    // Bits left over are printed and not judged. What fails the test is reading past the end, a
    // failed decode or a record that was not decoded.
    std::cout << "[main data left per kind]\n" << test::dwg_main_data_report_text(total);
    // Shows that the filter let records through at all; with an empty report the checks in the
    // loop would never run.
    EXPECT_GT(total[34].records, 0u);
}

// Gives null both for a missing entity and for one of another kind, so a single ASSERT_NE at the
// caller covers the two cases.
const Viewport* scene_viewport(const Entity* entity) {
    return entity ? std::get_if<Viewport>(entity) : nullptr;
}

TEST(DwgSceneEntitiesCorpus, ViewportsAndTheLightAsTheTwins) {
    CAD_REQUIRE_CORPUS(root);
    const char* files[] = {"example_2000.dwg", "example_2004.dwg", "example_2007.dwg",
                           "example_2010.dwg", "example_2013.dwg", "example_2018.dwg"};
    for (const char* file : files) {
        SCOPED_TRACE(file);
        auto pair = test::read_dwg_twin_pair(root / file);
        ASSERT_TRUE(pair);
        const auto dwg = test::twin_entities_by_handle(pair->dwg);
        const auto dxf = test::twin_entities_by_handle(pair->dxf);
        for (const Handle handle : {Handle{0x84}, Handle{0x88}}) {
            SCOPED_TRACE(handle);
            // The handle is looked for before at() is called, since at() throws on a missing key;
            // a missing viewport then ends in the ASSERT below.
            const Viewport* a = scene_viewport(dwg.count(handle) ? dwg.at(handle) : nullptr);
            const Viewport* b = scene_viewport(dxf.count(handle) ? dxf.at(handle) : nullptr);
            ASSERT_NE(a, nullptr);
            ASSERT_NE(b, nullptr);
            for (const std::string& difference : test::twin_common_differences(Entity(*a), Entity(*b)))
                ADD_FAILURE() << difference;
            // The DWG's values are held against fixed numbers first and against the twin
            // afterwards. Agreement with the twin alone would miss a mistake that both readers
            // share.
            EXPECT_TRUE(test::twin_points_agree(a->center, {133.3499908447265, 101.5999970436096, 0.0}));
            EXPECT_TRUE(test::twin_values_agree(a->width, 428.2916128921509));
            EXPECT_TRUE(test::twin_values_agree(a->height, 228.4221935424805));
            EXPECT_TRUE(test::twin_values_agree(a->view->view_height, 228.4221935424805));
            EXPECT_EQ(a->status, viewport_flag_bits(32800));
            EXPECT_TRUE(test::twin_points_agree(a->center, b->center));
            EXPECT_TRUE(test::twin_values_agree(a->width, b->width));
            EXPECT_TRUE(test::twin_values_agree(a->height, b->height));
            EXPECT_EQ(a->status, b->status);
            EXPECT_EQ(a->frozen_layers, b->frozen_layers);
            // The view is held apart from the viewport and has to be dereferenced; its values are
            // compared one by one, reals within the tolerance of the twin helpers and the render
            // mode exactly.
            const ViewportView& va = *a->view;
            const ViewportView& vb = *b->view;
            EXPECT_TRUE(test::twin_values_agree(va.view_height, vb.view_height));
            EXPECT_TRUE(test::twin_points_agree(va.view_target, vb.view_target));
            EXPECT_TRUE(test::twin_values_agree(va.view_center.x, vb.view_center.x));
            EXPECT_TRUE(test::twin_values_agree(va.view_center.y, vb.view_center.y));
            EXPECT_TRUE(test::twin_values_agree(va.lens_length, vb.lens_length));
            EXPECT_EQ(va.render_mode, vb.render_mode);
        }
        // One light, under the same handle in each of the six drawings. The pointers to the whole
        // entities are kept beside the Light pointers because twin_common_differences takes
        // entities.
        const Entity* light_dwg = dwg.count(0x75E) ? dwg.at(0x75E) : nullptr;
        const Entity* light_dxf = dxf.count(0x75E) ? dxf.at(0x75E) : nullptr;
        ASSERT_NE(light_dwg, nullptr);
        ASSERT_NE(light_dxf, nullptr);
        const auto* a = std::get_if<Light>(light_dwg);
        const auto* b = std::get_if<Light>(light_dxf);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        for (const std::string& difference : test::twin_common_differences(*light_dwg, *light_dxf))
            ADD_FAILURE() << difference;
        EXPECT_EQ(a->name, "Spotlight1");
        EXPECT_EQ(a->light_type, 3u);
        EXPECT_TRUE(test::twin_points_agree(a->position, {1861.377715175666, 2318.490304971529, 0.0}));
        EXPECT_EQ(a->name, b->name);
        EXPECT_EQ(a->light_type, b->light_type);
        EXPECT_TRUE(test::twin_points_agree(a->position, b->position));
        EXPECT_TRUE(test::twin_points_agree(a->target, b->target));
        EXPECT_TRUE(test::twin_values_agree(a->intensity, b->intensity));
        EXPECT_TRUE(test::twin_values_agree(a->hotspot_angle, b->hotspot_angle));
        EXPECT_TRUE(test::twin_values_agree(a->falloff_angle, b->falloff_angle));
        EXPECT_EQ(a->is_on, b->is_on);
        EXPECT_EQ(a->cast_shadows, b->cast_shadows);
    }
}

TEST(DwgSceneEntitiesCorpus, MeshesAsTheTwin) {
    CAD_REQUIRE_CORPUS(root);
    auto pair = test::read_dwg_twin_pair(root / "2004/Surface.dwg");
    ASSERT_TRUE(pair);
    const auto dwg = test::twin_entities_by_handle(pair->dwg);
    const auto dxf = test::twin_entities_by_handle(pair->dxf);
    struct Case {
        Handle handle;
        std::size_t vertices;
        std::size_t face_data;  // each face's size and its indices
        std::size_t edges;
    };
    // Two meshes of different size, so that the counts are checked on a small and on a larger
    // list. The numbers were fixed for this drawing and belong to these handles.
    const Case cases[] = {{0x2D0, 14, 30, 19}, {0x2D6, 169, 714, 312}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle);
        ASSERT_TRUE(dwg.count(c.handle) && dxf.count(c.handle));
        const auto* a = std::get_if<Mesh>(dwg.at(c.handle));
        const auto* b = std::get_if<Mesh>(dxf.at(c.handle));
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        for (const std::string& difference :
             test::twin_common_differences(*dwg.at(c.handle), *dxf.at(c.handle)))
            ADD_FAILURE() << difference;
        EXPECT_EQ(a->vertices.size(), c.vertices);
        // A face adds its number of indices plus one for the size itself: a triangle adds 4, a
        // quadrilateral 5.
        std::size_t face_data = 0;
        for (const auto& face : a->faces)
            face_data += face.size() + 1;
        EXPECT_EQ(face_data, c.face_data);
        EXPECT_EQ(a->edges.size(), c.edges);
        for (const MeshEdge& edge : a->edges)
            EXPECT_FALSE(edge.crease);
        // Must stop the test on a difference, because the loop below uses the index of one list in
        // both.
        ASSERT_EQ(a->vertices.size(), b->vertices.size());
        for (std::size_t i = 0; i < a->vertices.size(); ++i)
            EXPECT_TRUE(test::twin_points_agree(a->vertices[i], b->vertices[i])) << i;
        // Faces and edges are compared exactly, unlike the vertices, which may differ within the
        // helper's tolerance.
        EXPECT_EQ(a->faces, b->faces);
        EXPECT_EQ(a->edges, b->edges);
        EXPECT_EQ(a->version, b->version);
        EXPECT_EQ(a->blend_crease, b->blend_crease);
        EXPECT_EQ(a->subdivision_level, b->subdivision_level);
    }
}

// The cast to int16_t gives back the sign: 65519 is -17 again. These are the first eight codes of
// SCENE_MAIN_DATA_CODES; a code added only to that table is not cut by the test below.
bool scene_code_is_ours(DwgTypeCode code) {
    const auto signed_code = static_cast<std::int16_t>(code);
    return code == 34 || signed_code == -17 || signed_code == -20 || signed_code == -21 ||
           signed_code == -25 || signed_code == -2 || signed_code == -26 || signed_code == -27;
}

// Every record of these kinds cut at every byte: each cut that still frames as a record decodes to
// one entity or is kept as unknown with a diagnostic; nothing escapes.
TEST(DwgSceneEntitiesCorpus, RecordsCutAtEveryByteDecodeOrAreContained) {
    const test::CutSample cut_sample;
    CAD_REQUIRE_CORPUS(root);
    for (const char* file : {"example_2000.dwg", "example_2018.dwg", "2004/Surface.dwg"}) {
        SCOPED_TRACE(file);
        auto output = read_dwg_file(root / file, nullptr, false);
        ASSERT_TRUE(output);
        const DwgObjectReader& reader = *output->details->object_reader;
        const auto records = test::dwg_records_of_codes(reader, output->document.classes, scene_code_is_ours);
        std::size_t cuts = 0;
        for (const test::DwgCorpusRecord& record : records) {
            const Handle handle = record.found.handle;
            // Made once per record and asked for one cut after another.
            test::DwgRecordCuts record_cuts(reader, record);
            // Starts at 1 and ends one short of the full length, so neither an empty nor an uncut
            // record is tried.
            for (std::size_t cut = 1; cut < record.whole.streams.main.length; ++cut) {
                // The sample may pass over cuts; it is told the first and last cut possible for
                // this record, 1 and length - 1.
                if (!cut_sample.take(record.found.handle, cut, 1, record.whole.streams.main.length - 1))
                    continue;
                const DwgObjectReader& cut_reader = record_cuts.at(cut);
                // The cut record is read at offset 0. If its framing no longer holds there is
                // nothing to decode, and the cut is not counted.
                if (!dwg_read_object_record(cut_reader, 0)) continue;
                ++cuts;
                const DwgDocumentFragment fragment = test::dwg_decode_cut_record(cut_reader, record.found);
                // The sum covers both outcomes and both sorts of record: the fragment must hold
                // exactly one entity or one object, so a cut may neither lose the record nor split
                // it in two.
                ASSERT_EQ(fragment.entities.size() + fragment.objects.size(), 1u)
                    << std::hex << handle << " cut " << cut;
            }
        }
        EXPECT_GE(records.size(), 2u);
        // Shows that the loop did real work: on average more than one cut per record was framed
        // and decoded, even when the sample passes over many.
        EXPECT_GT(cuts, records.size());
    }
}

}  // namespace
}  // namespace cad
