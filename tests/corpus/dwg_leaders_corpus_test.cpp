// Leaders, tolerances, multilines and multileaders of the corpus DWGs: their counts against the
// manifest's independent reader, the records that their DXF twins hold, the same geometry in
// every version, and every such record cut short decoded or contained.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/dwg_reader.h"
#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/decoder_registry.h"
#include "core/dwg/object_reader/record_dispatch.h"
#include "core/model/document.h"
#include "core/model/entities/leaders.h"
#include "core/model/entities/modeler.h"
#include "core/model/entities/texts.h"
#include "tests/support/cut_sample.h"
#include "tests/support/dwg_bit_writer.h"
#include "tests/support/dwg_record_cuts.h"
#include "tests/support/dxf_files.h"
#include "tests/support/fixtures.h"
#include "tests/support/manifest_json.h"

namespace cad {
namespace {

// The manifest's names of the kinds and the model's kinds that hold them.
struct LeaderKindName {
    // Serves two lookups: it is the key under the manifest's "entities" object and the spelling
    // compared with the type name of an unknown entity, so it must match both exactly, case
    // included.
    const char* manifest_name;
    EntityKind kind;
};
// Both checks of the counting test loop over this table. A kind added here is counted against the
// manifest and also refused as an unknown entity, with no other change to that test.
constexpr LeaderKindName LEADER_KIND_NAMES[] = {
    {"LEADER", EntityKind::Leader},
    {"TOLERANCE", EntityKind::Tolerance},
    {"MLINE", EntityKind::MLine},
    {"MULTILEADER", EntityKind::MultiLeader},
};

// Compares whole names, so a longer name that merely contains one of these does not match.
bool leader_kind_name_is_ours(const std::string& name) {
    for (const LeaderKindName& k : LEADER_KIND_NAMES)
        if (name == k.manifest_name) return true;
    return false;
}

// Gives one verdict for the whole point, so a failure prints both points in full instead of up to
// three separate coordinate messages. The second argument is the reference that sets the
// tolerance.
void expect_leader_points_near(const Point3& dwg, const Point3& dxf) {
    // The tolerance is relative to the reference but never below 1e-9, so coordinates near zero
    // are not held to an impossibly small difference. For b = 20.358 the allowance is about
    // 2.04e-8; for b = 0 it is 1e-9. A NaN on either side makes the comparison false and fails the
    // point.
    const auto near = [](double a, double b) { return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(b)); };
    EXPECT_TRUE(near(dwg.x, dxf.x) && near(dwg.y, dxf.y) && near(dwg.z, dxf.z))
        << "(" << dwg.x << ", " << dwg.y << ", " << dwg.z << ") vs (" << dxf.x << ", " << dxf.y << ", "
        << dxf.z << ")";
}

TEST(DwgLeadersCorpus, CountsAsTheIndependentReaderAndNoneUnknown) {
    CAD_REQUIRE_CORPUS(root);
    const test::Json manifest = test::load_manifest(root);
    const test::Json* files = manifest.get("files");
    ASSERT_NE(files, nullptr);
    std::size_t seen = 0;
    for (const std::string& relative : test::supported_corpus_dwgs(root)) {
        SCOPED_TRACE(relative);
        auto output = read_dwg_file(root / relative, nullptr, false);
        ASSERT_TRUE(output) << display_read_error(output.error());
        // The manifest is keyed by the same relative path that the corpus listing yields. A listed
        // drawing without an entry stops the test instead of being skipped.
        const test::Json* file = files->get(relative);
        ASSERT_NE(file, nullptr);
        const test::Json* entities = file->get("independent_reader")->get("entities");
        std::map<EntityKind, std::uint64_t> counted;
        for (const EntityNode& node : output->document.entities) {
            ++counted[node->kind()];
            // The counts alone would say that a record is missing, but not why. This names the
            // record that was kept as unknown although its type is one of the four.
            if (const auto* unknown = std::get_if<UnknownEntity>(&*node)) {
                EXPECT_FALSE(leader_kind_name_is_ours(unknown->type_name)) << unknown->type_name;
            }
        }
        for (const LeaderKindName& k : LEADER_KIND_NAMES) {
            // A kind absent from the manifest entry means that none is expected, not that the
            // check is left out: the drawing must then hold zero of it. The same goes for all four
            // kinds when the entry has no "entities" object.
            const test::Json* value = entities ? entities->get(k.manifest_name) : nullptr;
            const auto want = value ? static_cast<std::uint64_t>(*value->number()) : 0;
            // Indexing the map gives zero for a kind that was not met, so a drawing without
            // leaders compares 0 with 0.
            EXPECT_EQ(counted[k.kind], want) << k.manifest_name;
            seen += want;
        }
    }
    // Sums the manifest's numbers over all drawings, so the test cannot pass on an empty listing
    // or on a manifest that names hardly any of these kinds. At least 41 records are needed.
    EXPECT_GT(seen, 40u);
}

// One record of a DWG and its DXF twin, by handle.
struct LeaderTwinPair {
    // The pointers refer to entities inside the documents of a LeaderTwinFiles, which has to
    // outlive the pair. Either one is null when its file has no entity of the handle.
    const Entity* dwg = nullptr;
    const Entity* dxf = nullptr;
    const Document* document = nullptr;
};

struct LeaderTwinFiles {
    // Empty when the file could not be read. The tests assert that both are set before they look
    // anything up.
    std::optional<DwgReadOutput> dwg;
    std::optional<DxfReadResult> dxf;

    // Dereferences both optionals, so both must be set. A handle that is not found is recorded as
    // a failure but still returned as null, which leader_twin_kinds accepts, so the remaining
    // comparisons of the drawing go on.
    LeaderTwinPair find(Handle handle) const {
        LeaderTwinPair pair{entity_by_handle(dwg->document, handle), entity_by_handle(dxf->document, handle),
                            &dwg->document};
        EXPECT_NE(pair.dwg, nullptr) << std::hex << handle;
        EXPECT_NE(pair.dxf, nullptr) << std::hex << handle;
        return pair;
    }
};

// Returns a value, so it cannot use the ASSERT macros, which need a void function. It records a
// failed read and leaves the optional empty, and the caller's ASSERT_TRUE then ends the test. The
// twin lies beside the drawing: 2018/Leader.dwg is paired with 2018/Leader.dxf.
LeaderTwinFiles read_leader_twins(const std::filesystem::path& dwg_path) {
    LeaderTwinFiles files;
    auto dwg = read_dwg_file(dwg_path, nullptr, false);
    EXPECT_TRUE(dwg);
    if (dwg) files.dwg = std::move(*dwg);
    // replace_extension changes the path in place, so it works on a copy of the const argument.
    files.dxf = test::read_dxf_file(std::filesystem::path(dwg_path).replace_extension(".dxf"));
    return files;
}

// 2018/Leader.dxf puts 0x72E on a layer "0 @ 1" that its DWG does not hold: the layer is
// compared only where the DWG has the twin's layer.
bool leader_dwg_has_layer(const Document& document, const std::string& name) {
    for (const auto& entry : document.layers)
        if (entry.record.name == name) return true;
    return false;
}

// Uses EXPECT checks throughout, so one run reports all the common fields that differ. The
// linetype scale may differ by 4 units in the last place; the other fields must be equal.
void expect_leader_common_as_twin(const Document& document, const Entity& dwg, const Entity& dxf) {
    const EntityCommon& a = entity_common_of(dwg);
    const EntityCommon& b = entity_common_of(dxf);
    EXPECT_EQ(a.handle, b.handle);
    EXPECT_EQ(a.owner, b.owner);
    if (leader_dwg_has_layer(document, b.layer)) {
        EXPECT_EQ(a.layer, b.layer);
    }
    EXPECT_EQ(a.linetype.value(), b.linetype.value());
    EXPECT_EQ(a.color, b.color);
    EXPECT_EQ(a.line_weight, b.line_weight);
    EXPECT_DOUBLE_EQ(a.linetype_scale, b.linetype_scale);
    EXPECT_EQ(a.transparency, b.transparency);
    EXPECT_EQ(a.invisible, b.invisible);
}

// Narrows both entities to K and compares their common fields only when both really are of that
// kind. A wrong kind gives a null pointer and a failure, so callers test both pointers before
// using them. The results point into the documents, not into the pair, so passing a temporary from
// find is fine.
template <class K>
std::pair<const K*, const K*> leader_twin_kinds(const LeaderTwinPair& pair) {
    // The failure was already recorded by find, so no second one is added here.
    if (!pair.dwg || !pair.dxf) return {nullptr, nullptr};
    const K* a = std::get_if<K>(pair.dwg);
    const K* b = std::get_if<K>(pair.dxf);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    if (a && b) expect_leader_common_as_twin(*pair.document, *pair.dwg, *pair.dxf);
    return {a, b};
}

TEST(DwgLeadersCorpus, ExampleTolerancesAndMultilinesAsTheirTwins) {
    CAD_REQUIRE_CORPUS(root);
    for (const char* name : {"example_2000.dwg", "example_2004.dwg", "example_2007.dwg", "example_2010.dwg",
                             "example_2013.dwg", "example_2018.dwg"}) {
        SCOPED_TRACE(name);
        const LeaderTwinFiles files = read_leader_twins(root / name);
        ASSERT_TRUE(files.dwg && files.dxf);
        const auto [tolerance, tolerance_twin] = leader_twin_kinds<Tolerance>(files.find(0x4F1));
        if (tolerance && tolerance_twin) {
            EXPECT_EQ(tolerance->text, tolerance_twin->text);
            // The twin's file writes the line break as "^J".
            EXPECT_EQ(tolerance->text, "{\\Fgdt;r}%%v1%%v2%%v%%v%%v\n10");
            // The position is compared with a tolerance, the direction on the next line exactly.
            expect_leader_points_near(tolerance->insertion, tolerance_twin->insertion);
            EXPECT_EQ(tolerance->x_direction, tolerance_twin->x_direction);
        }
        const auto [mline, mline_twin] = leader_twin_kinds<MLine>(files.find(0x75C));
        if (mline && mline_twin) {
            // The literal values stand beside the comparison with the twin because a mistake
            // shared by both readers would still make the two agree.
            EXPECT_EQ(mline->scale, 20.0);
            EXPECT_EQ(mline->justification, 0);
            EXPECT_EQ(mline->element_count, 2u);
            EXPECT_EQ(mline->flags, 3);
            EXPECT_EQ(mline->flags, mline_twin->flags);
            EXPECT_EQ(mline->style_handle, std::optional<Handle>(0x18));
            EXPECT_EQ(mline->style_handle, mline_twin->style_handle);
            // Both sizes are asserted before the loop indexes up to 3. A failed ASSERT leaves the
            // whole test, so the drawings later in the list are not reached either.
            ASSERT_EQ(mline->vertices.size(), 4u);
            ASSERT_EQ(mline_twin->vertices.size(), 4u);
            // There is one inner list for each element of the multiline: with an element count of
            // 2 the first vertex has two lists, each of two numbers here.
            const auto& first = mline->vertices[0].parameters;
            ASSERT_EQ(first.size(), 2u);
            EXPECT_EQ(first[0], (std::vector<double>{0.0, 0.0}));
            ASSERT_EQ(first[1].size(), 2u);
            EXPECT_NEAR(first[1][0], -35.95547762498612, 1e-9 * 35.95547762498612);
            EXPECT_EQ(first[1][1], 0.0);
            for (std::size_t i = 0; i < 4; ++i) {
                expect_leader_points_near(mline->vertices[i].position, mline_twin->vertices[i].position);
                // Compares how many lists each vertex has, not the numbers in them; the literals
                // above pin those of the first vertex.
                EXPECT_EQ(mline->vertices[i].parameters.size(), mline_twin->vertices[i].parameters.size());
            }
            expect_leader_points_near(mline->base_point, mline_twin->base_point);
        }
    }
}

TEST(DwgLeadersCorpus, LeaderFilesAsTheirTwins) {
    CAD_REQUIRE_CORPUS(root);
    for (const char* name : {"2000/Leader.dwg", "2004/Leader.dwg", "2007/Leader.dwg", "2010/Leader.dwg",
                             "2013/Leader.dwg", "2018/Leader.dwg"}) {
        SCOPED_TRACE(name);
        const LeaderTwinFiles files = read_leader_twins(root / name);
        ASSERT_TRUE(files.dwg && files.dxf);
        // Needed for the transparency below, whose expected value depends on the version of the
        // drawing.
        const DwgVersion version = files.dwg->document.version;
        const auto [leader, leader_twin] = leader_twin_kinds<Leader>(files.find(0x72E));
        if (leader && leader_twin) {
            ASSERT_EQ(leader->vertices.size(), 3u);
            ASSERT_EQ(leader_twin->vertices.size(), 3u);
            for (std::size_t i = 0; i < 3; ++i)
                expect_leader_points_near(leader->vertices[i], leader_twin->vertices[i]);
            EXPECT_TRUE(leader->is_spline);
            EXPECT_FALSE(leader->has_arrowhead);
            EXPECT_EQ(leader->is_spline, leader_twin->is_spline);
            EXPECT_EQ(leader->has_arrowhead, leader_twin->has_arrowhead);
            EXPECT_EQ(leader->annotation_handle, 0x731u);
            EXPECT_EQ(leader->dimension_style, "Annotative");
            EXPECT_EQ(leader->dimension_style, leader_twin->dimension_style);
            EXPECT_EQ(leader->common.linetype.value(), "ACAD_ISO02W100");
            EXPECT_EQ(leader->common.linetype_scale, 1.5);
            EXPECT_EQ(leader->common.line_weight, (LineWeight{LineWeightKind::Value, 5}));
            // Drawings before AC1018 are expected to give 0, so 2000/Leader.dwg has 0 where the
            // 2004 and later ones have 169. The twin must agree in each case, as the common fields
            // were compared before.
            EXPECT_EQ(leader->common.transparency, version >= DwgVersion::AC1018 ? 169 : 0);
        }
        const auto [mleader, mleader_twin] = leader_twin_kinds<MultiLeader>(files.find(0x732));
        if (mleader && mleader_twin) {
            EXPECT_EQ(mleader->context->text_contents, "LEADER");
            EXPECT_EQ(mleader->context->text_contents, mleader_twin->context->text_contents);
            ASSERT_EQ(mleader->context->roots.size(), 1u);
            ASSERT_EQ(mleader->context->roots[0].lines.size(), 1u);
            ASSERT_EQ(mleader->context->roots[0].lines[0].vertices.size(), 1u);
            expect_leader_points_near(mleader->context->roots[0].lines[0].vertices[0],
                                      {20.35815762854747, 13.73800829099032, 0});
            EXPECT_EQ(mleader->content_type, 2);
            EXPECT_EQ(mleader->content_type, mleader_twin->content_type);
            EXPECT_EQ(mleader->references->style_handle, std::optional<Handle>(0xD8));
            EXPECT_EQ(mleader->references->style_handle, mleader_twin->references->style_handle);
            expect_leader_points_near(mleader->context->content_base_point,
                                      mleader_twin->context->content_base_point);
        }
        // The name is a const char*, so it is made a string to compare the characters and not the
        // addresses. The handles 0x9DD and 0x9DE are looked up in this drawing alone.
        if (std::string(name) == "2010/Leader.dwg") {
            const auto [second, second_twin] = leader_twin_kinds<Leader>(files.find(0x9DD));
            if (second && second_twin) {
                // The record stores four points; the twin's file adds the hook line's start
                // before the last one.
                ASSERT_EQ(second->vertices.size(), 4u);
                ASSERT_EQ(second_twin->vertices.size(), 5u);
                for (std::size_t i = 0; i < 3; ++i)
                    expect_leader_points_near(second->vertices[i], second_twin->vertices[i]);
                // The stored points 0, 1 and 2 match the twin's 0, 1 and 2, and the stored point 3
                // matches the twin's 4. The twin's point 3 has no counterpart in the record.
                expect_leader_points_near(second->vertices[3], second_twin->vertices[4]);
                // This is the handle of the tolerance looked up next, so the leader and its
                // annotation are both checked.
                EXPECT_EQ(second->annotation_handle, 0x9DEu);
            }
            const auto [tolerance, tolerance_twin] = leader_twin_kinds<Tolerance>(files.find(0x9DE));
            if (tolerance && tolerance_twin) {
                EXPECT_EQ(tolerance->text, "{\\Fgdt;j}%%v1%%v%%v%%v%%v");
                EXPECT_EQ(tolerance->text, tolerance_twin->text);
            }
        }
    }
}

TEST(DwgLeadersCorpus, TheSameGeometryInEveryVersion) {
    CAD_REQUIRE_CORPUS(root);
    // The references are copies, not pointers, because each drawing's document is gone at the end
    // of its pass. The first entity met sets the reference and is then compared with itself; the
    // later ones are compared with it.
    std::optional<MLine> first_mline;
    std::optional<Leader> first_leader;
    std::optional<MLeaderContext> first_context;
    // The R14 drawing has a Leader.dwg only; its multileader is read by the same layout.
    for (const char* version : {"2000", "2004", "2007", "2010", "2013", "2018", "r14"}) {
        SCOPED_TRACE(version);
        auto multiline = read_dwg_file(root / version / "Multiline.dwg", nullptr, false);
        ASSERT_TRUE(multiline || std::string(version) == "r14");
        // The conditional yields a temporary vector, empty when the file was not read, and the
        // range-for keeps it alive for the whole loop. The loop body is thus simply skipped for a
        // missing R14 file.
        for (const EntityNode& node : multiline ? multiline->document.entities : std::vector<EntityNode>{}) {
            const auto* m = std::get_if<MLine>(&*node);
            if (!m) continue;
            // Each multiline is held against the first one met in any drawing, including a further
            // one in the same drawing.
            if (!first_mline) first_mline = *m;
            ASSERT_EQ(m->vertices.size(), first_mline->vertices.size());
            for (std::size_t i = 0; i < m->vertices.size(); ++i) {
                expect_leader_points_near(m->vertices[i].position, first_mline->vertices[i].position);
                EXPECT_EQ(m->vertices[i].parameters.size(), first_mline->vertices[i].parameters.size());
            }
            EXPECT_EQ(m->scale, first_mline->scale);
            EXPECT_EQ(m->justification, first_mline->justification);
            EXPECT_EQ(m->flags, first_mline->flags);
        }
        auto leaders = read_dwg_file(root / version / "Leader.dwg", nullptr, false);
        ASSERT_TRUE(leaders);
        const Entity* leader = entity_by_handle(leaders->document, 0x72E);
        const Entity* mleader = entity_by_handle(leaders->document, 0x732);
        // The kinds are asserted first, since std::get throws on a variant that holds another
        // alternative.
        ASSERT_TRUE(leader && std::holds_alternative<Leader>(*leader));
        ASSERT_TRUE(mleader && std::holds_alternative<MultiLeader>(*mleader));
        const Leader& l = std::get<Leader>(*leader);
        if (!first_leader) first_leader = l;
        ASSERT_EQ(l.vertices.size(), first_leader->vertices.size());
        for (std::size_t i = 0; i < l.vertices.size(); ++i)
            expect_leader_points_near(l.vertices[i], first_leader->vertices[i]);
        EXPECT_EQ(l.is_spline, first_leader->is_spline);
        EXPECT_EQ(l.annotation_handle, first_leader->annotation_handle);
        const MLeaderContext& c = *std::get<MultiLeader>(*mleader).context;
        if (!first_context) first_context = c;
        EXPECT_EQ(c.roots.size(), first_context->roots.size());
        // A different number of roots is reported above without ending the test, and this guard
        // keeps the index within the reference's roots. The base point and the text are still
        // compared after it.
        if (c.roots.size() == first_context->roots.size()) {
            for (std::size_t i = 0; i < c.roots.size(); ++i) {
                expect_leader_points_near(c.roots[i].connection_point,
                                          first_context->roots[i].connection_point);
                ASSERT_EQ(c.roots[i].lines.size(), first_context->roots[i].lines.size());
                for (std::size_t j = 0; j < c.roots[i].lines.size(); ++j) {
                    const auto& a = c.roots[i].lines[j].vertices;
                    const auto& b = first_context->roots[i].lines[j].vertices;
                    ASSERT_EQ(a.size(), b.size());
                    for (std::size_t k = 0; k < a.size(); ++k)
                        expect_leader_points_near(a[k], b[k]);
                }
            }
        }
        expect_leader_points_near(c.content_base_point, first_context->content_base_point);
        expect_leader_points_near(c.text_location, first_context->text_location);
        EXPECT_EQ(c.text_contents, first_context->text_contents);
    }
    // Any pass that gets through the assertions sets the leader and the context, but a multiline
    // is set only if a drawing holds one. Without this the multiline comparisons could pass by
    // never running.
    EXPECT_TRUE(first_mline && first_leader && first_context);
}

// The predicate that picks the records to cut. The cast reads the code as a signed 16-bit number,
// so 0xFFFD matches -3 just as a negative code does.
bool leader_code_is_ours(DwgTypeCode code) {
    return code == 45 || code == 46 || code == 47 || static_cast<std::int16_t>(code) == -3;
}

// Every record of these kinds cut at every byte: each cut that still frames as a record decodes
// to one entity or is kept as unknown with a diagnostic; nothing escapes.
TEST(DwgLeadersCorpus, RecordsCutAtEveryByteDecodeOrAreContained) {
    const test::CutSample cut_sample;
    CAD_REQUIRE_CORPUS(root);
    for (const char* file : {"example_2000.dwg", "example_2018.dwg", "2018/Leader.dwg"}) {
        SCOPED_TRACE(file);
        auto output = read_dwg_file(root / file, nullptr, false);
        ASSERT_TRUE(output);
        // Refers into output, which has to stay alive while the records and their cuts are in use.
        const DwgObjectReader& reader = *output->details->object_reader;
        const auto records =
            test::dwg_records_of_codes(reader, output->document.classes, leader_code_is_ours);
        std::size_t cuts = 0;
        std::size_t contained = 0;
        for (const test::DwgCorpusRecord& record : records) {
            const Handle handle = record.found.handle;
            test::DwgRecordCuts record_cuts(reader, record);
            // Stops one short of the full length, so the uncut record is not among the cuts: a
            // main stream of length 10 gives the cuts 1 to 9. The sampler below is given the same
            // bounds.
            for (std::size_t cut = 1; cut < record.whole.streams.main.length; ++cut) {
                if (!cut_sample.take(record.found.handle, cut, 1, record.whole.streams.main.length - 1))
                    continue;
                const DwgObjectReader& cut_reader = record_cuts.at(cut);
                // A cut that no longer reads as a record at offset 0 is passed over before it is
                // counted, so cuts holds just those that go on to the decoder.
                if (!dwg_read_object_record(cut_reader, 0)) continue;
                ++cuts;
                const DwgDocumentFragment fragment = test::dwg_decode_cut_record(cut_reader, record.found);
                // Entities and objects are added together, so a record may end up as either, but
                // it must neither vanish nor appear twice.
                ASSERT_EQ(fragment.entities.size() + fragment.objects.size(), 1u)
                    << std::hex << handle << " cut " << cut;
                if (!fragment.diagnostics.empty()) ++contained;
            }
        }
        EXPECT_GT(records.size(), 0u);
        // Guards against a run in which the sampling or the framing check drops nearly everything:
        // with 5 records at least 6 cuts must have been decoded.
        EXPECT_GT(cuts, records.size());
        // Goes to the test report for information; the number of fragments with a diagnostic does
        // not decide whether the test passes.
        RecordProperty("contained", static_cast<int>(contained));
    }
}

}  // namespace
}  // namespace cad
