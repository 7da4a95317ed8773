// Handle cycles in a DWG built from records made in memory, through the document builder and the
// scene: a block that inserts itself stops at the scene's depth limit as a drawing read from DXF
// does; a LEADER annotating itself, a HATCH bounded by itself and a dimension block holding its own
// DIMENSION keep those handles and nothing follows them.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/dwg_document_builder.h"
#include "core/model/entities/area_kinds.h"
#include "core/model/entities/dimensions.h"
#include "core/model/entities/leaders.h"
#include "core/model/entity.h"
#include "core/platform/work_pool.h"
#include "core/preview/scene/scene_walk.h"
#include "tests/support/dwg_bit_writer.h"
#include "tests/support/dwg_entity_record.h"

namespace cad {
namespace {

using test::Bytes;
using test::DwgStreamWriter;

// Writes small AC1015 records in memory whose handles point back at themselves, and checks that
// building the document and its scene still comes to an end. A case's fill appends records to a
// CycleSection, which keeps the bytes together with the offset of each record by handle.
// cycle_build puts the model-space block first, runs fill, hands bytes and offsets to a reader and
// builds the document from it. The test then builds the display scene and passes document and
// snapshot to the case's check.
constexpr DwgVersion CYCLE_VERSION = DwgVersion::AC1015;

// An AC1015 entity record: model space (mode 2) or owned by `owner`, layer 0x10, colour 7, then
// what `body` writes.
Bytes cycle_entity_record(std::uint16_t type, Handle own, Handle owner,
                          const std::function<void(DwgStreamWriter&)>& body = {}) {
    test::DwgEntityCommon common;
    common.mode = owner == 0 ? 2 : 0;
    common.owner = owner;
    return test::dwg_entity_record(CYCLE_VERSION, type, own, common, body);
}

// The returned body runs after this function has ended, so it captures its arguments by value;
// captured by reference they would dangle.
std::function<void(DwgStreamWriter&)> cycle_insert_body(Handle block, double x, double y) {
    return [=](DwgStreamWriter& s) {
        // After bb(3) the rotation follows directly with no scale values between, so another code
        // here would also need other writes after it.
        s.main.bd3(x, y, 0.0).bb(3).bd(0.0).bd3(0.0, 0.0, 1.0).b(false);
        s.h(5, block);
    };
}

std::function<void(DwgStreamWriter&)> cycle_line_body(double x1, double y1, double x2, double y2) {
    return [=](DwgStreamWriter& s) {
        // Each end coordinate is written with its start coordinate as the default, which fixes the
        // order x1, x2, y1, y2. After the leading true no z values are written.
        s.main.b(true).rd(x1).dd(x2, x1).rd(y1).dd(y2, y1).bt(0.0).be(0.0, 0.0, 1.0);
    };
}

struct CycleSection {
    Bytes bytes;
    DwgObjectMap map;

    CycleSection& add(Handle handle, const Bytes& record) {
        // The offset is taken before the append, so it marks where this record begins: the first
        // record gets 0, the second the size of the first.
        map[handle] = static_cast<std::int64_t>(bytes.size());
        bytes.insert(bytes.end(), record.begin(), record.end());
        return *this;
    }
    // A block record with its BLOCK and ENDBLK entities around `contents` (handles own + 1 and
    // own + 2).
    CycleSection& block(Handle own, std::string_view name, bool anonymous) {
        // A block uses up three handles in a row, so its contents start at own + 3: block 0x40
        // takes 0x40 to 0x42 and its first entity is 0x43.
        add(own, test::dwg_ac1015_block_header_record(own, name, anonymous));
        add(own + 1, cycle_entity_record(4, own + 1, own, [=](DwgStreamWriter& s) { s.t(name); }));
        return add(own + 2, cycle_entity_record(5, own + 2, own));
    }
};

struct CycleBuilt {
    Document document;
    DwgBuildResult result;
};

// The model-space block record the header names, then the records `fill` adds.
CycleBuilt cycle_build(const std::function<void(CycleSection&)>& fill) {
    CycleBuilt built{new_document_with_version(CYCLE_VERSION), {}};
    CycleSection section;
    // The handle comes from the new document's own header, so that the header finds its
    // model-space block among the records.
    section.block(built.document.header.model_space_block_handle, "*Model_Space", false);
    fill(section);
    // The reader takes over the bytes and the map by move, so the records must all be added before
    // this point.
    const DwgObjectReader reader =
        dwg_object_reader_new(std::move(section.bytes), CYCLE_VERSION, std::move(section.map),
                              platform::TextEncoding::Windows1252)
            .value();
    platform::WorkPool pool(2);
    built.result = dwg_build_document(reader, built.document, {}, &pool);
    return built;
}

TEST(DwgReferenceCycles, CyclesEndAtTheirLimitsOrAreNeverFollowed) {
    struct Case {
        const char* name;
        std::function<void(CycleSection&)> fill;
        std::function<void(const Document&, const PreviewSnapshot&)> check;
    };
    const Case cases[] = {
        {"a block that inserts itself draws its other contents once",
         [](CycleSection& s) {
             s.block(0x40, "SELF", false);
             s.add(0x43, cycle_entity_record(19, 0x43, 0x40, cycle_line_body(0, 0, 1, 0)));
             // The inner insert is shifted by one in y, so a second copy of the line would lie at
             // y = 1 and can be told from the first at y = 0.
             s.add(0x44, cycle_entity_record(7, 0x44, 0x40, cycle_insert_body(0x40, 0, 1)));
             // This insert in model space is what brings the block into the scene.
             s.add(0x45, cycle_entity_record(7, 0x45, 0, cycle_insert_body(0x40, 0, 0)));
         },
         [](const Document& d, const PreviewSnapshot& snapshot) {
             const auto& self = std::get<Insert>(entity_by_handle(d, 0x44)->as_variant());
             EXPECT_EQ(self.block_name, "SELF");
             // One segment at y = 0 is the line drawn through the outer insert 0x45; the insert
             // inside the block has added none.
             ASSERT_EQ(snapshot.segments.size(), 1u);
             EXPECT_EQ(snapshot.segments.back().y1, 0.0);
         }},
        {"a LEADER annotating itself",
         [](CycleSection& s) {
             s.add(0x50, cycle_entity_record(45, 0x50, 0, [](DwgStreamWriter& w) {
                       // bl(2) counts the two points written after it, (0, 0, 0) and (4, 3, 0).
                       w.main.b(false).bss(1).bss(0).bl(2).bd3(0, 0, 0).bd3(4, 3, 0);
                       w.main.bd3(0, 0, 0).bd3(0, 0, 1).bd3(1, 0, 0).bd3(0, 0, 0).bd3(0, 0, 0);
                       w.main.bd(3.5).bd(1.0);
                       w.main.b(false).b(false).bss(8);
                       w.main.b(false).b(false);
                       // The first handle is the annotation, here the leader's own 0x50, which the
                       // check reads back from annotation_handle.
                       w.h(5, 0x50).h(5, 0);
                   }));
         },
         [](const Document& d, const PreviewSnapshot&) {
             const Entity* entity = entity_by_handle(d, 0x50);
             ASSERT_NE(entity, nullptr);
             ASSERT_EQ(entity->kind(), EntityKind::Leader);
             EXPECT_EQ(std::get<Leader>(entity->as_variant()).annotation_handle, 0x50u);
         }},
        {"a HATCH bounded by itself",
         [](CycleSection& s) {
             s.add(0x60, cycle_entity_record(78, 0x60, 0, [](DwgStreamWriter& w) {
                       w.main.bd(0.0).bd3(0, 0, 1);
                       w.t("SOLID");
                       w.main.b(true).b(true).bl(1);
                       w.main.bl(1).bl(4);
                       // Five corners for four edges: the last repeats the first, so edge i runs
                       // from corner i to corner i + 1 and the fourth, (0, 2) to (0, 0), closes
                       // the square without wrapping the index.
                       const double corners[5][2] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}};
                       for (int i = 0; i < 4; ++i)
                           w.main.rc(1)
                               .rd2(corners[i][0], corners[i][1])
                               .rd2(corners[i + 1][0], corners[i + 1][1]);
                       // The number of bounding handles of the path; it must match the single
                       // handle 0x60 written at the end.
                       w.main.bl(1);
                       w.main.bs(0).bs(1);
                       w.main.bl(0);
                       w.h(4, 0x60);
                   }));
         },
         [](const Document& d, const PreviewSnapshot& snapshot) {
             const Entity* entity = entity_by_handle(d, 0x60);
             ASSERT_NE(entity, nullptr);
             ASSERT_EQ(entity->kind(), EntityKind::Hatch);
             const Hatch& hatch = std::get<Hatch>(entity->as_variant());
             ASSERT_EQ(hatch.boundary_paths.size(), 1u);
             EXPECT_EQ(hatch.boundary_paths[0].boundary_handles, std::vector<Handle>{0x60});
             // The square's edges are in the record itself, so the hatch is filled although its
             // only boundary handle leads back to it.
             EXPECT_EQ(snapshot.fills.size(), 1u);
         }},
        {"a dimension block holding its own DIMENSION",
         [](CycleSection& s) {
             s.block(0x70, "*D1", true);
             s.add(0x73, cycle_entity_record(25, 0x73, 0x70, [](DwgStreamWriter& w) {
                       w.main.bd3(0, 0, 1).rd2(1, 1).bd(0.0).rc(0);
                       w.t("");
                       w.main.bd(0.0).bd(0.0).bd(1.0).bd(1.0).bd(1.0).bd(0.0);
                       w.main.bss(5).bss(1).bd(1.0).bd(2.0);
                       w.main.rd2(0, 0);
                       // The second handle is the dimension's block, the same 0x70 that owns the
                       // record; this closes the cycle.
                       w.h(5, 0).h(5, 0x70);
                       w.main.bd3(0, 0, 0).bd3(2, 0, 0).bd(0.0);
                   }));
             s.add(0x74, cycle_entity_record(19, 0x74, 0x70, cycle_line_body(0, 0, 2, 0)));
             // Inserting the block in model space makes the scene enter it and meet the dimension
             // inside.
             s.add(0x75, cycle_entity_record(7, 0x75, 0, cycle_insert_body(0x70, 0, 0)));
         },
         [](const Document& d, const PreviewSnapshot&) {
             const Entity* entity = entity_by_handle(d, 0x73);
             ASSERT_NE(entity, nullptr);
             ASSERT_EQ(entity->kind(), EntityKind::Dimension);
             EXPECT_EQ(std::get<Dimension>(entity->as_variant()).base().block_name, "*D1");
             const auto block = d.block_records.first_position_with_handle(0x70);
             ASSERT_TRUE(block);
             // The block lists the dimension and the line in the order they were added; its BLOCK
             // and ENDBLK entities, 0x71 and 0x72, are not among them.
             EXPECT_EQ(d.block_records.at(*block).entity_handles, (std::vector<Handle>{0x73, 0x74}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CycleBuilt built = cycle_build(c.fill);
        // A cycle is no decoding error: a diagnostic here means that a body above does not match
        // the layout the decoder expects.
        EXPECT_TRUE(built.result.record_diagnostics.empty());
        const SceneBuildResult scene = build_display_scene(built.document, SceneClipBox{});
        // An ASSERT that fails inside check leaves only that lambda, so the cases after it still
        // run.
        c.check(built.document, scene.snapshot);
    }
}

}  // namespace
}  // namespace cad
