// Dimensions of the corpus DWGs: counted by type against the manifest's independent reader, none
// left unknown, chosen dimensions compared by handle with the DXF twins, and every dimension record
// of two drawings cut at every byte, decoded or contained.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/dwg_reader.h"
#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/decoder_registry.h"
#include "core/dwg/object_reader/record_dispatch.h"
#include "core/model/document.h"
#include "tests/support/cut_sample.h"
#include "tests/support/dwg_bit_writer.h"
#include "tests/support/dwg_cut_short.h"
#include "tests/support/dwg_record_cuts.h"
#include "tests/support/dxf_files.h"
#include "tests/support/fixtures.h"
#include "tests/support/manifest_json.h"

namespace cad {
namespace {

using test::Json;

// Kept apart because the manifest counts ARC_DIMENSION under a name of its own, while the other
// kinds are summed from the names beginning DIMENSION_.
bool dimension_corpus_is_arc(const Dimension& d) {
    return d.dimension_kind() == DimensionKind::ArcDimension;
}

// The search is held to position 0, so it is a prefix test: DIMENSION_LINEAR matches, whereas
// ARC_DIMENSION and LARGE_RADIAL_DIMENSION do not begin with the word and have to be named.
bool dimension_corpus_unknown_name(const std::string& name) {
    return name.rfind("DIMENSION", 0) == 0 || name == "ARC_DIMENSION" || name == "LARGE_RADIAL_DIMENSION";
}

// Every supported DWG: the DIMENSION_* types summed and ARC_DIMENSION as the independent reader
// counts them (block contents included), and no dimension record left unknown.
TEST(DwgDimensionsCorpus, CountsAgreeWithTheIndependentReader) {
    CAD_REQUIRE_CORPUS(root);
    const Json manifest = test::load_manifest(root);
    const Json* files = manifest.get("files");
    ASSERT_NE(files, nullptr);
    // First is the count without arc-length dimensions, second the arc-length count. The checks
    // after the loop read it with operator[], which yields {0, 0} for a drawing the loop never
    // reached, so a missing drawing fails there instead of going unnoticed.
    std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> named;
    for (const std::string& relative : test::supported_corpus_dwgs(root)) {
        SCOPED_TRACE(relative);
        auto output = read_dwg_file(root / relative, nullptr, false);
        ASSERT_TRUE(output) << display_read_error(output.error());
        const Json* file = files->get(relative);
        ASSERT_NE(file, nullptr);
        const Json* entities = file->get("independent_reader")->get("entities");
        std::uint64_t want_dimensions = 0;
        std::uint64_t want_arcs = 0;
        // The two tests cannot both hold for one name: ARC_DIMENSION does not start with
        // DIMENSION_, so no count goes into both sums.
        for (const auto& [name, value] : *entities->object()) {
            const auto n = static_cast<std::uint64_t>(*value.number());
            if (name.rfind("DIMENSION_", 0) == 0) want_dimensions += n;
            if (name == "ARC_DIMENSION") want_arcs += n;
        }
        std::uint64_t dimensions = 0;
        std::uint64_t arcs = 0;
        // Walks the flat entity list, where entities inside blocks stand beside those of the
        // layouts, which is what makes the sums comparable with figures that include block
        // contents.
        for (const EntityNode& node : output->document.entities) {
            if (const auto* d = std::get_if<Dimension>(&node->as_variant())) {
                (dimension_corpus_is_arc(*d) ? arcs : dimensions) += 1;
            } else if (const auto* u = std::get_if<UnknownEntity>(&node->as_variant())) {
                EXPECT_FALSE(dimension_corpus_unknown_name(u->type_name)) << u->type_name;
            }
        }
        EXPECT_EQ(dimensions, want_dimensions);
        EXPECT_EQ(arcs, want_arcs);
        named[relative] = {dimensions, arcs};
    }
    // The figures the manifest gives for the drawings that hold dimensions.
    for (const char* file : {"example_r14.dwg", "example_2000.dwg", "example_2004.dwg", "example_2007.dwg",
                             "example_2010.dwg", "example_2013.dwg", "example_2018.dwg"})
        EXPECT_EQ(named[file], (std::pair<std::uint64_t, std::uint64_t>{9, 1})) << file;
    // Pins the first figure alone; the arc count of this drawing was already held against the
    // manifest in the loop.
    EXPECT_EQ(named["2018/Dynblocks.dwg"].first, 30u);
}

// The tolerance is relative to the wanted coordinate with a floor of 1: a wanted 2675 allows about
// 2.7e-6, a wanted 0 allows 1e-9. A NaN on either side makes the comparison false, so it fails
// rather than slips through.
void expect_dimension_corpus_point(const Point3& have, const Point3& want, const char* what) {
    const auto close = [](double a, double b) {
        return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(b));
    };
    EXPECT_TRUE(close(have.x, want.x) && close(have.y, want.y) && close(have.z, want.z))
        << what << ": (" << have.x << ", " << have.y << ", " << have.z << ") against (" << want.x << ", "
        << want.y << ", " << want.z << ")";
}

// A handle without a block record gives a placeholder text instead of dereferencing an empty
// position, so the caller's comparison fails with a readable value.
std::string dimension_corpus_block_name(const Document& document, Handle handle) {
    const auto position = document.block_records.first_position_with_handle(handle);
    return position ? document.block_records.at(*position).name : std::string("(no block record)");
}

// The points 13 and 14 of the kinds that have them.
std::pair<Point3, Point3> dimension_corpus_points_13_14(const Dimension& d) {
    // The branches are chosen at compile time because each kind names its points differently, and
    // a member absent from one kind would not compile in a run-time branch. The kind is
    // dereferenced here, so it must be set.
    return std::visit(
        [](const auto& k) -> std::pair<Point3, Point3> {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, LinearDimension> || std::is_same_v<K, AlignedDimension> ||
                          std::is_same_v<K, Angular3PointDimension> || std::is_same_v<K, ArcDimension>) {
                return {k.first_point, k.second_point};
            } else if constexpr (std::is_same_v<K, OrdinateDimension>) {
                // Ordinate dimensions carry the same pair under other names: the feature point
                // stands for 13 and the leader's end for 14.
                return {k.feature_point, k.leader_end};
            } else if constexpr (std::is_same_v<K, Angular2LineDimension>) {
                return {k.first_line_start, k.first_line_end};
            } else {
                // Kinds without these points give two default points. Both sides of a comparison
                // then get the same pair, because the kinds were found equal beforehand, and the
                // check passes without saying anything about them.
                return {};
            }
        },
        *d.kind);
}

// Takes its own copy, so the dimension's text is untouched. Spaces at the end go, leading ones and
// other white space stay: " " becomes "" and " a " becomes " a".
std::string dimension_corpus_trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// A dimension against its twin: the common data, the style, texts and measurement, the 10, 11,
// 13 and 14 points and the kind's rotations and flags.
void expect_dimension_corpus_twin(const Dimension& have, const Dimension& want) {
    // Has to come first: the std::get calls further down throw if the twin holds another kind.
    // Being an ASSERT in a helper, it leaves this function, and the calling test goes on with its
    // next dimension.
    ASSERT_EQ(have.dimension_kind(), want.dimension_kind());
    const DimensionBase& a = have.base();
    const DimensionBase& b = want.base();
    EXPECT_EQ(a.common.handle, b.common.handle);
    EXPECT_EQ(a.common.owner, b.common.owner);
    EXPECT_EQ(a.common.layer, b.common.layer);
    EXPECT_EQ(a.common.linetype.value(), b.common.linetype.value());
    EXPECT_EQ(a.common.color, b.common.color);
    EXPECT_EQ(a.common.line_weight, b.common.line_weight);
    EXPECT_EQ(a.common.linetype_scale, b.common.linetype_scale);
    EXPECT_EQ(a.common.invisible, b.common.invisible);
    EXPECT_EQ(a.dimension_style, b.dimension_style);
    // A user text of one space (entities-2d.dwg) is written to the twin as an empty value line.
    EXPECT_EQ(dimension_corpus_trimmed(a.text), dimension_corpus_trimmed(b.text));
    EXPECT_EQ(a.attachment, b.attachment);
    EXPECT_EQ(a.dimension_type, b.dimension_type);
    // Scaled like the coordinates, since measurements run into the thousands: 2675.6 allows about
    // 2.7e-6, and anything up to 1 allows 1e-9. The rotations below use a fixed bound instead.
    EXPECT_NEAR(a.measurement, b.measurement, 1e-9 * std::max(1.0, std::abs(b.measurement)));
    EXPECT_NEAR(a.text_rotation, b.text_rotation, 1e-12);
    expect_dimension_corpus_point(a.definition_point, b.definition_point, "10");
    expect_dimension_corpus_point(a.text_midpoint, b.text_midpoint, "11");
    const auto [a13, a14] = dimension_corpus_points_13_14(have);
    const auto [b13, b14] = dimension_corpus_points_13_14(want);
    expect_dimension_corpus_point(a13, b13, "13");
    expect_dimension_corpus_point(a14, b14, "14");
    // get_if gives null for the other kinds, so the block is skipped for them. The twin can be
    // read with std::get because the kinds were asserted equal at the top.
    if (const auto* o = std::get_if<OrdinateDimension>(&*have.kind)) {
        EXPECT_EQ(o->x_type, std::get<OrdinateDimension>(*want.kind).x_type);
    }
    if (const auto* l = std::get_if<LinearDimension>(&*have.kind)) {
        const auto& m = std::get<LinearDimension>(*want.kind);
        EXPECT_NEAR(l->rotation, m.rotation, 1e-12);
        EXPECT_NEAR(l->extension_line_rotation, m.extension_line_rotation, 1e-12);
    }
}

// One expected dimension, looked up under the same handle in each of the example drawings and in
// their twins.
struct DimensionCorpusTwin {
    Handle handle;
    DimensionKind kind;
    // Compared for ordinate dimensions alone; in the rows of other kinds the false is a filler.
    bool x_type;
    Handle block;  // the block record of the drawn dimension; 0: not checked
};

// The named dimensions of the example drawings against their DXF twins, by handle. R13 and R14
// records store no measurement, and their twins none either.
TEST(DwgDimensionsCorpus, ExampleDimensionsMatchTheTwins) {
    CAD_REQUIRE_CORPUS(root);
    const DimensionCorpusTwin twins[] = {
        {0x37E, DimensionKind::Aligned, false, 0x380},  {0x420, DimensionKind::Ordinate, false, 0},
        {0x453, DimensionKind::Ordinate, false, 0},     {0x430, DimensionKind::Ordinate, true, 0},
        {0x43B, DimensionKind::Angular2Line, false, 0}, {0x467, DimensionKind::Linear, false, 0},
        {0x47F, DimensionKind::Linear, false, 0},       {0x497, DimensionKind::Linear, false, 0},
        {0x4AF, DimensionKind::Linear, false, 0},       {0x399, DimensionKind::ArcDimension, false, 0x39A},
    };
    for (const char* year : {"r13", "r14", "2000", "2004", "2007", "2010", "2013", "2018"}) {
        const std::string name = std::string("example_") + year;
        // The first letter is enough to tell them apart, as the other names in the list begin with
        // the digit 2.
        const bool r13_r14 = year[0] == 'r';
        SCOPED_TRACE(name);
        auto dwg = read_dwg_file(root / (name + ".dwg"), nullptr, false);
        ASSERT_TRUE(dwg);
        auto dxf = test::read_dxf_file(root / (name + ".dxf"));
        ASSERT_TRUE(dxf);
        for (const DimensionCorpusTwin& twin : twins) {
            SCOPED_TRACE(testing::Message() << std::hex << "0x" << twin.handle);
            // The R13 and R14 twins hold the arc-length dimension as an insert of its block.
            if (r13_r14 && twin.kind == DimensionKind::ArcDimension) continue;
            const Entity* have_entity = entity_by_handle(dwg->document, twin.handle);
            const Entity* want_entity = entity_by_handle(dxf->document, twin.handle);
            // Both are checked before either is dereferenced. A missing one ends the whole test,
            // so later drawings are not tried.
            ASSERT_TRUE(have_entity && want_entity);
            const auto* have = std::get_if<Dimension>(&have_entity->as_variant());
            const auto* want = std::get_if<Dimension>(&want_entity->as_variant());
            ASSERT_TRUE(have && want);
            // Each side is held to the table as well as to the other, so two readers that agree on
            // the same wrong kind still fail.
            EXPECT_EQ(have->dimension_kind(), twin.kind);
            EXPECT_EQ(want->dimension_kind(), twin.kind);
            expect_dimension_corpus_twin(*have, *want);
            const DimensionBase& a = have->base();
            const DimensionBase& b = want->base();
            EXPECT_EQ(a.dimension_style, "ISO-25");
            // The anonymous block: the same block record in both files.
            if (twin.block != 0) {
                // Each name is looked up in its own document, because what the two files share is
                // the handle. The names are not compared with each other.
                EXPECT_EQ(a.block_name, dimension_corpus_block_name(dwg->document, twin.block));
                EXPECT_EQ(b.block_name, dimension_corpus_block_name(dxf->document, twin.block));
            }
            if (const auto* o = std::get_if<OrdinateDimension>(&*have->kind)) {
                EXPECT_EQ(o->x_type, twin.x_type);
            }
            if (const auto* arc = std::get_if<ArcDimension>(&*have->kind)) {
                // The values as the twin prints them, to its sixteen digits.
                EXPECT_NEAR(arc->arc_start_parameter, 4.131293495034893, 1e-14);
                EXPECT_NEAR(arc->arc_end_parameter, 1.16526492696508, 1e-14);
                // Doubles near 2675 lie about 4.5e-13 apart, so 1e-11 leaves some twenty steps.
                // The 1e-14 used for the angles would demand an exact match at this size.
                EXPECT_NEAR(a.measurement, 2675.622564958266, 1e-11);
                const auto& m = std::get<ArcDimension>(*want->kind);
                EXPECT_NEAR(arc->arc_start_parameter, m.arc_start_parameter, 1e-12);
                EXPECT_NEAR(arc->arc_end_parameter, m.arc_end_parameter, 1e-12);
                expect_dimension_corpus_point(arc->arc_center, m.arc_center, "15");
            }
        }
    }
}

// Every dimension of every DWG that has a DXF twin against the twin's dimension of its handle.
TEST(DwgDimensionsCorpus, EveryDimensionMatchesItsTwin) {
    CAD_REQUIRE_CORPUS(root);
    // Counts the pairs really compared. Drawings without a twin and dimensions without a
    // counterpart are skipped silently, so without the floor at the end the test could pass having
    // checked nothing.
    std::size_t compared = 0;
    for (const std::string& relative : test::supported_corpus_dwgs(root)) {
        const std::filesystem::path twin = (root / relative).replace_extension(".dxf");
        if (!std::filesystem::exists(twin)) continue;
        SCOPED_TRACE(relative);
        auto dwg = read_dwg_file(root / relative, nullptr, false);
        ASSERT_TRUE(dwg);
        auto dxf = test::read_dxf_file(twin);
        ASSERT_TRUE(dxf);
        for (const EntityNode& node : dwg->document.entities) {
            const auto* have = std::get_if<Dimension>(&node->as_variant());
            if (!have) continue;
            // The handle comes from the DWG side, so a dimension found in the twin alone is not
            // noticed here; the counts against the manifest cover the DWG's own total.
            const Entity* other = entity_by_handle(dxf->document, have->base().common.handle);
            const auto* want = other ? std::get_if<Dimension>(&other->as_variant()) : nullptr;
            if (!want) continue;  // the R13 and R14 twins hold the arc-length dimension as an insert
            SCOPED_TRACE(testing::Message() << std::hex << "0x" << have->base().common.handle);
            expect_dimension_corpus_twin(*have, *want);
            ++compared;
        }
    }
    // Eight example drawings with nine dimensions each make 72. Arc-length dimensions and further
    // drawings with twins can only raise the number, hence a lower bound.
    EXPECT_GE(compared, 8u * 9u);
}

// The aligned dimension of entities-2d.dwg.
TEST(DwgDimensionsCorpus, AlignedDimensionOfTheTwoDimensionalDrawing) {
    CAD_REQUIRE_CORPUS(root);
    auto dwg = read_dwg_file(root / "2000/entities-2d.dwg", nullptr, false);
    ASSERT_TRUE(dwg);
    const Entity* entity = entity_by_handle(dwg->document, 0x45);
    ASSERT_NE(entity, nullptr);
    const auto* d = std::get_if<Dimension>(&entity->as_variant());
    ASSERT_NE(d, nullptr);
    const auto* k = std::get_if<AlignedDimension>(&*d->kind);
    ASSERT_NE(k, nullptr);
    // The points below are the square root of 2 apart, which as a double is 1.4142135623730951.
    // That is about 1.1e-15 from the wanted figure, so a value recomputed from the points would
    // miss this bound.
    EXPECT_NEAR(k->base.measurement, 1.414213562373094, 1e-15);
    // Small whole numbers are exact as doubles, so the points are compared without a tolerance.
    EXPECT_EQ(k->first_point, (Point3{6, 8, 2}));
    EXPECT_EQ(k->second_point, (Point3{7, 7, 2}));
}

// Every dimension record of two drawings cut at every byte and run through the dispatcher: each
// cut that still frames as a record decodes into a dimension or is kept, contained, as an unknown
// entity with one diagnostic.
TEST(DwgDimensionsCorpus, RecordsCutAtEveryByteAreDecodedOrContained) {
    const test::CutSample cut_sample;
    CAD_REQUIRE_CORPUS(root);
    for (const std::string file : {"example_2000.dwg", "example_2018.dwg"}) {
        SCOPED_TRACE(file);
        auto output = read_dwg_file(root / file, nullptr, false);
        ASSERT_TRUE(output);
        // A reference into the read output, which therefore has to outlive the cuts made from its
        // records.
        const DwgObjectReader& reader = *output->details->object_reader;
        const auto records =
            test::dwg_records_of_codes(reader, output->document.classes, [](DwgTypeCode type) {
                // The code is taken as a signed 16-bit number so that the two codes below zero can
                // be matched beside the range 20 to 26, both ends included.
                const auto code = static_cast<std::int16_t>(type);
                return (code >= 20 && code <= 26) || code == -18 || code == -19;
            });
        std::size_t decoded = 0;
        for (const test::DwgCorpusRecord& record : records) {
            const Handle handle = record.found.handle;
            test::DwgRecordCuts record_cuts(reader, record);
            // Neither the empty nor the whole record is tried: a main stream of length 100 gives
            // the cuts 1 to 99.
            for (std::size_t cut = 1; cut < record.whole.streams.main.length; ++cut) {
                // The sample may pass over a cut. It is given the record's handle, the cut and the
                // first and last cut of the range to decide by.
                if (!cut_sample.take(record.found.handle, cut, 1, record.whole.streams.main.length - 1))
                    continue;
                const DwgObjectReader& cut_reader = record_cuts.at(cut);
                const DwgDocumentFragment fragment = test::dwg_decode_cut_record(cut_reader, record.found);
                if (fragment.entities.empty()) continue;  // no longer frames as a record
                ASSERT_EQ(fragment.entities.size(), 1u);
                const Entity& entity = *fragment.entities.front();
                if (entity.kind() == EntityKind::Dimension) {
                    // A record cut near its end can still yield a dimension, and the diagnostics
                    // that come with it must then satisfy this check.
                    ASSERT_TRUE(test::dwg_at_most_cut_short_noted(fragment))
                        << std::hex << handle << " cut " << cut;
                    ++decoded;
                } else {
                    ASSERT_EQ(entity.kind(), EntityKind::UnknownEntity)
                        << std::hex << handle << " cut " << cut;
                    ASSERT_EQ(fragment.diagnostics.size(), 1u);
                    EXPECT_EQ(fragment.diagnostics.front().code, "record-decode-panicked");
                }
            }
        }
        // Nine dimensions and one arc-length dimension, the same {9, 1} that the count test
        // expects of both drawings.
        EXPECT_EQ(records.size(), 10u);
        // Guards against a run in which nearly every cut is contained or dropped: more cuts than
        // there are records must still decode into a dimension.
        EXPECT_GT(decoded, records.size());
    }
}

}  // namespace
}  // namespace cad
