// Regions, solids, bodies and surfaces of the corpus DWGs: compared by handle with the DXF twins
// (SAT text, SAB data of the data storage, reference points, surface curves), and every such record
// cut at every byte decoded or contained. Their counts against the manifest are in
// dwg_scene_entities_corpus_test.cpp with the other kinds.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/dwg_reader.h"
#include "core/dwg/object_reader/record_dispatch.h"
#include "core/embedded/acis/acis_model.h"
#include "core/embedded/acis/sab_reader.h"
#include "core/model/entity.h"
#include "tests/support/cut_sample.h"
#include "tests/support/dwg_cut_short.h"
#include "tests/support/dwg_record_cuts.h"
#include "tests/support/dwg_twins.h"
#include "tests/support/fixtures.h"

namespace cad {
namespace {
namespace modeler_corpus {

constexpr Handle REGION_A = 0x176;
constexpr Handle SOLID = 0x2E1;
constexpr Handle REGION_B = 0x37D;
constexpr Handle BODIES[] = {REGION_A, SOLID, REGION_B};

// The body centres of the example drawings' ACIS data.
const std::map<Handle, Point3> CENTRES = {
    {REGION_A, {-5234.186669031271, 1968.7660943568626, 0}},
    {SOLID, {3233.3650644873205, 13865.685339575783, 2.0000000000000013}},
    {REGION_B, {-1126.6315080221684, 11440.062008686149, 0}},
};

const char* const EXAMPLES[] = {"example_r13.dwg",  "example_r14.dwg",  "example_2000.dwg",
                                "example_2004.dwg", "example_2007.dwg", "example_2010.dwg",
                                "example_2013.dwg", "example_2018.dwg"};

// The dispatch codes whose records this file's decoders take: REGION, 3DSOLID, BODY, the surfaces.
bool modeler_code(DwgTypeCode code) {
    const auto c = static_cast<std::int16_t>(code);
    return c == 37 || c == 38 || c == 39 || (c >= -11 && c <= -5);
}

const ModelerGeometry* modeler_of(const Entity* entity) {
    if (!entity) return nullptr;
    if (const auto* solid = std::get_if<Solid3D>(&entity->as_variant())) return solid;
    if (const auto* region = std::get_if<Region>(&entity->as_variant())) return region;
    if (const auto* body = std::get_if<Body>(&entity->as_variant())) return body;
    return nullptr;
}

const Surface* surface_of(const Document& document, Handle handle) {
    const Entity* entity = entity_by_handle(document, handle);
    return entity ? std::get_if<Surface>(&entity->as_variant()) : nullptr;
}

// The text with the spaces at the ends of its lines dropped: DXF group values lose theirs, the
// SAT text of a DWG record keeps them.
std::string without_line_end_spaces(const std::string& text) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::size_t last = end;
        while (last > start && text[last - 1] == ' ')
            --last;
        out.append(text, start, last - start);
        if (end < text.size()) out.push_back('\n');
        start = end + 1;
    }
    return out;
}

std::string first_line(const std::string& text) {
    return without_line_end_spaces(text.substr(0, text.find('\n')));
}

void expect_near(const Point3& a, const Point3& b, double tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// The ACIS version and record count of a body: the first two numbers of its SAT text's first line,
// or those of its SAB data.
std::pair<std::uint64_t, std::uint64_t> acis_header(const AcisBody& body) {
    if (body.is_binary) {
        const auto parsed = sab_parse(body.sab_bytes.value());
        const auto* ok = std::get_if<SabParsed>(&parsed);
        if (!ok) {
            ADD_FAILURE() << "SAB data does not parse";
            return {0, 0};
        }
        EXPECT_EQ(ok->end_offset, body.sab_bytes.value().size());
        return {acis_version_number(ok->model), ok->model.records.size()};
    }
    std::uint64_t version = 0, records = 0;
    if (std::sscanf(body.sat_text.value().c_str(), "%lu %lu", &version, &records) != 2)
        ADD_FAILURE() << "no SAT header line";
    return {version, records};
}

// The two regions and the solid of the example drawings: SAT text as the twins hold it, the
// reference point at the body's centre; from AC1027 on the SAB data of the data storage.
TEST(DwgModelerCorpus, ExampleBodiesAgreeWithTheTwins) {
    CAD_REQUIRE_CORPUS(root);
    for (const char* name : EXAMPLES) {
        SCOPED_TRACE(name);
        const auto pair = test::read_dwg_twin_pair(root / name);
        ASSERT_TRUE(pair);
        const std::string file = name;
        for (const Handle handle : BODIES) {
            SCOPED_TRACE(handle);
            const Entity* dwg_entity = entity_by_handle(pair->dwg, handle);
            const Entity* dxf_entity = entity_by_handle(pair->dxf, handle);
            ASSERT_TRUE(dwg_entity && dxf_entity);
            EXPECT_EQ(dwg_entity->kind(), handle == SOLID ? EntityKind::Solid3D : EntityKind::Region);
            EXPECT_EQ(test::twin_common_differences(*dwg_entity, *dxf_entity), std::vector<std::string>{});
            const ModelerGeometry& dwg = *modeler_of(dwg_entity);
            const ModelerGeometry& dxf = *modeler_of(dxf_entity);
            expect_near(dwg.reference_point, CENTRES.at(handle), 1e-9);
            if (file == "example_2013.dwg" || file == "example_2018.dwg") {
                EXPECT_TRUE(dwg.acis.is_binary);
                EXPECT_EQ(dwg.acis.format_version, 2);
                const auto a = sab_parse(dwg.acis.sab_bytes.value());
                const auto b = sab_parse(dxf.acis.sab_bytes.value());
                ASSERT_TRUE(std::holds_alternative<SabParsed>(a));
                ASSERT_TRUE(std::holds_alternative<SabParsed>(b));
                EXPECT_EQ(dwg.acis.sab_bytes.value().size(), dxf.acis.sab_bytes.value().size());
                const AcisModel& x = std::get<SabParsed>(a).model;
                const AcisModel& y = std::get<SabParsed>(b).model;
                ASSERT_EQ(x.records.size(), y.records.size());
                // The two saves differ only in the tag-2 value after a vertex's edge pointer.
                for (std::size_t i = 0; i < x.records.size(); ++i) {
                    AcisRecord r = x.records[i];
                    if (r.type_name == "vertex" && r.fields.size() > 2 && y.records[i].fields.size() > 2)
                        r.fields[2] = y.records[i].fields[2];
                    EXPECT_TRUE(r == y.records[i]) << i;
                }
                continue;
            }
            // The twins hold SAT text; the DWG files from AC1018 on hold SAB data of the same version
            // and records.
            const bool binary =
                file != "example_r13.dwg" && file != "example_r14.dwg" && file != "example_2000.dwg";
            EXPECT_EQ(dwg.acis.is_binary, binary);
            EXPECT_EQ(dwg.acis.format_version, binary ? 2 : 1);
            EXPECT_EQ(acis_header(dwg.acis), acis_header(dxf.acis));
            const std::string line = first_line(dxf.acis.sat_text.value());
            if (!binary) {
                EXPECT_EQ(first_line(dwg.acis.sat_text.value()), line);
            }
            if (file == "example_r13.dwg" || file == "example_r14.dwg") {
                const int n = handle == SOLID ? 133 : handle == REGION_A ? 26 : 31;
                EXPECT_EQ(line, "106 " + std::to_string(n) + " 1 0");
            } else if (file == "example_2000.dwg") {
                EXPECT_TRUE(line.starts_with("400 ")) << line;
            } else if (file == "example_2004.dwg") {
                EXPECT_TRUE(line.starts_with("20800 ")) << line;
            }
        }
        // 3DSOLID reads a history handle from AC1021 on; regions never do.
        const ModelerGeometry& solid = *modeler_of(entity_by_handle(pair->dwg, SOLID));
        EXPECT_FALSE(modeler_of(entity_by_handle(pair->dwg, REGION_A))->history);
        if (file < "example_2007.dwg" || file.starts_with("example_r")) {
            EXPECT_FALSE(solid.history);
        }
    }
}

TEST(DwgModelerCorpus, Cone2000HasItsSolid) {
    CAD_REQUIRE_CORPUS(root);
    auto output = read_dwg_file(root / "2000/Cone.dwg", nullptr, false);
    ASSERT_TRUE(output);
    std::size_t solids = 0;
    for (const EntityNode& node : output->document.entities) {
        if (const auto* solid = std::get_if<Solid3D>(node.get())) {
            ++solids;
            EXPECT_FALSE(solid->acis.sat_text.value().empty());
            EXPECT_TRUE(first_line(solid->acis.sat_text.value()).starts_with("400 "));
        }
    }
    EXPECT_EQ(solids, 1u);
}

// The five surfaces of 2004/Surface.dwg against the twin: kind, isolines, SAT text and the curves
// the records embed, as the twin's curve data decodes.
TEST(DwgModelerCorpus, Surfaces2004AgreeWithTheTwin) {
    CAD_REQUIRE_CORPUS(root);
    const auto pair = test::read_dwg_twin_pair(root / "2004/Surface.dwg");
    ASSERT_TRUE(pair);
    struct Case {
        Handle handle;
        std::uint8_t kind;
        int records;
    };
    const Case cases[] = {{0x2D8, 2, 25}, {0x34D, 3, 100}, {0x366, 4, 90}, {0x411, 5, 96}, {0x50A, 1, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle);
        const Surface* dwg = surface_of(pair->dwg, c.handle);
        const Surface* dxf = surface_of(pair->dxf, c.handle);
        ASSERT_TRUE(dwg && dxf);
        EXPECT_EQ(test::twin_common_differences(*entity_by_handle(pair->dwg, c.handle),
                                                *entity_by_handle(pair->dxf, c.handle)),
                  std::vector<std::string>{});
        EXPECT_EQ(dwg->surface_kind, c.kind);
        EXPECT_EQ(dwg->u_isolines, 6);
        EXPECT_EQ(dwg->v_isolines, 6);
        EXPECT_EQ(dwg->u_isolines, dxf->u_isolines);
        EXPECT_EQ(dwg->v_isolines, dxf->v_isolines);
        // The twin's SAT text; the DWG record's SAB data of the same version and records.
        EXPECT_EQ(first_line(dxf->acis.sat_text.value()), "20800 " + std::to_string(c.records) + " 2 0");
        EXPECT_TRUE(dwg->acis.is_binary);
        EXPECT_EQ(acis_header(dwg->acis), (std::pair<std::uint64_t, std::uint64_t>{20800, c.records}));
        EXPECT_EQ(dwg->dwg_format, 1);
    }

    const auto extruded = std::get<ExtrudedSurfaceParameters>(*surface_of(pair->dwg, 0x2D8)->parameters);
    EXPECT_EQ(extruded.profile_id, 35);
    EXPECT_EQ(extruded.profile_bits, 472);
    EXPECT_TRUE(std::holds_alternative<Ellipse>(extruded.profile.value));

    const auto lofted = std::get<LoftedSurfaceParameters>(*surface_of(pair->dwg, 0x34D)->parameters);
    ASSERT_EQ(lofted.cross_sections.size(), 2u);
    for (const EmbeddedEntity& section : lofted.cross_sections)
        EXPECT_TRUE(std::holds_alternative<LwPolyline>(section.value));
    EXPECT_TRUE(lofted.guides.empty());
    EXPECT_TRUE(lofted.path.is_none());

    const auto revolved = std::get<RevolvedSurfaceParameters>(*surface_of(pair->dwg, 0x366)->parameters);
    EXPECT_EQ(revolved.profile_id, 77);
    EXPECT_EQ(revolved.profile_bits, 1000);
    EXPECT_TRUE(std::holds_alternative<LwPolyline>(revolved.profile.value));

    const auto swept = std::get<SweptSurfaceParameters>(*surface_of(pair->dwg, 0x411)->parameters);
    EXPECT_EQ(swept.profile_id, 77);
    EXPECT_EQ(swept.profile_bits, 1072);
    EXPECT_EQ(swept.path_id, 19);
    EXPECT_EQ(swept.path_bits, 344);
    EXPECT_TRUE(std::holds_alternative<LwPolyline>(swept.profile.value));
    EXPECT_TRUE(std::holds_alternative<Line>(swept.path.value));

    // The curves as the twin's curve data decodes them.
    const auto twin_extruded = std::get<ExtrudedSurfaceParameters>(*surface_of(pair->dxf, 0x2D8)->parameters);
    EXPECT_EQ(extruded.profile, twin_extruded.profile);
    EXPECT_EQ(extruded.transform, twin_extruded.transform);
    const auto twin_revolved = std::get<RevolvedSurfaceParameters>(*surface_of(pair->dxf, 0x366)->parameters);
    EXPECT_EQ(revolved.profile, twin_revolved.profile);
    const auto twin_swept = std::get<SweptSurfaceParameters>(*surface_of(pair->dxf, 0x411)->parameters);
    EXPECT_EQ(swept.profile, twin_swept.profile);
    EXPECT_EQ(swept.path, twin_swept.path);
}

// ---- Damaged records -----------------------------------------------------------------------------

// Every record of this file's kinds cut at every byte, through the dispatcher: it gives its entity
// or is kept as an unknown entity with a diagnostic, and nothing else reaches the fragment.
TEST(DwgModelerCorpus, RecordsCutAtEveryByteDecodeOrAreContained) {
    const test::CutSample cut_sample;
    CAD_REQUIRE_CORPUS(root);
    for (const std::string file : {"example_2000.dwg", "example_2018.dwg", "2004/Surface.dwg"}) {
        SCOPED_TRACE(file);
        auto output = read_dwg_file(root / file, nullptr, false);
        ASSERT_TRUE(output);
        const DwgObjectReader& reader = *output->details->object_reader;
        const auto records = test::dwg_records_of_codes(reader, output->document.classes, modeler_code);
        std::size_t decoded = 0;
        // The fragment of the cut before stays until the next is made, so that the entity nodes of
        // successive cuts share their storage instead of each taking and giving back its own.
        DwgDocumentFragment previous;
        for (const test::DwgCorpusRecord& record : records) {
            const Handle handle = record.found.handle;
            test::DwgRecordCuts record_cuts(reader, record);
            for (std::size_t cut = 1; cut <= record.whole.streams.main.length; ++cut) {
                if (!cut_sample.take(record.found.handle, cut, 1, record.whole.streams.main.length)) continue;
                const DwgObjectReader& cut_reader = record_cuts.at(cut);
                DwgDocumentFragment fragment = test::dwg_decode_cut_record(cut_reader, record.found);
                const struct Keep {
                    DwgDocumentFragment& previous;
                    DwgDocumentFragment& fragment;
                    ~Keep() { previous = std::move(fragment); }
                } keep{previous, fragment};
                if (fragment.entities.empty()) {
                    ASSERT_EQ(fragment.diagnostics.size(), 1u) << std::hex << handle << " cut " << cut;
                    continue;
                }
                ASSERT_EQ(fragment.entities.size(), 1u);
                const Entity& entity = *fragment.entities[0];
                if (std::holds_alternative<UnknownEntity>(entity)) {
                    ASSERT_EQ(fragment.diagnostics.size(), 1u) << std::hex << handle << " cut " << cut;
                    EXPECT_EQ(fragment.diagnostics[0].code, DWG_RECORD_ABANDONED_CODE);
                } else {
                    EXPECT_TRUE(test::dwg_at_most_cut_short_noted(fragment));
                    ++decoded;
                }
            }
        }
        EXPECT_GE(records.size(), 3u);
        EXPECT_GT(decoded, records.size());
    }
}

}  // namespace modeler_corpus
}  // namespace
}  // namespace cad
