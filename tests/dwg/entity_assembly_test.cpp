// The entity assembly of the document builder over objects sections made in memory: the common
// part of every entity record (owner by entity mode, layer and linetype names, line weights,
// material and plot-style handles), and the special filings: POLYLINE headers joined with their
// VERTEX records wherever these were decoded, ATTRIBs and SEQENDs joined to their INSERT, and the
// bounds of what hostile sections can make the builder keep.

#include <functional>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/dwg_document_builder.h"
#include "core/dwg/object_reader/record_dispatch.h"
#include "core/model/entities/block_refs.h"
#include "core/platform/work_pool.h"
#include "tests/support/dwg_bit_writer.h"
#include "tests/support/dwg_cut_short.h"
#include "tests/support/dwg_entity_record.h"

namespace cad {
namespace {

using test::Bytes;
using test::DwgRecordWriter;
using test::DwgStreamWriter;

using AsmCommon = test::DwgEntityCommon;
using AsmEed = test::DwgEntityEed;
using test::dwg_entity_record;

AsmCommon asm_owned_by(Handle owner) {
    AsmCommon c;
    c.owner = owner;
    return c;
}

// An ACDBPLACEHOLDER object: a record that only takes room in the catalogue.
Bytes asm_placeholder_record(DwgVersion v, Handle own) {
    DwgRecordWriter rw(v);
    DwgStreamWriter& s = rw.streams;
    s.main.h(0, own).bs(0);
    s.handles.h(4, 0x0C);
    s.main.bl(0);
    s.handles.h(3, 0);
    return rw.build(80);
}

struct AsmSection {
    DwgVersion version = DwgVersion::AC1015;
    Bytes bytes;
    DwgObjectMap map;

    void add(Handle handle, const Bytes& record) {
        map[handle] = static_cast<std::int64_t>(bytes.size());
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
};

struct AsmBuilt {
    Document document;
    DwgBuildResult result;
};

AsmBuilt asm_build(AsmSection section) {
    const DwgVersion v = section.version;
    const DwgObjectReader reader = dwg_object_reader_new(std::move(section.bytes), v, std::move(section.map),
                                                         platform::TextEncoding::Windows1252)
                                       .value();
    AsmBuilt built{new_document_with_version(v), {}};
    platform::WorkPool pool(2);
    built.result = dwg_build_document(reader, built.document, {}, &pool);
    return built;
}

const Entity* asm_find(const Document& document, Handle handle) {
    const auto found = document.entity_index.find(handle);
    return found == document.entity_index.end() ? nullptr : &*document.entities[found->second];
}

std::size_t asm_count_kind(const Document& document, EntityKind kind) {
    std::size_t n = 0;
    for (const EntityNode& node : document.entities)
        n += node->kind() == kind ? 1 : 0;
    return n;
}

// Record bodies.
void asm_polyline_2d(DwgStreamWriter& s) {
    s.main.bs(1).bs(0).bd(0.5).bd(0.5).bt(0.0).bd(0.0).be(0.0, 0.0, 1.0);
    s.handles.h(4, 0).h(4, 0).h(3, 0);  // first and last vertex, SEQEND: the reader goes by owners
}
std::function<void(DwgStreamWriter&)> asm_vertex_2d(double x, double bulge) {
    return [=](DwgStreamWriter& s) { s.main.rc(0).bd3(x, 0.0, 0.0).bd(0.5).bd(0.5).bd(bulge).bd(0.0); };
}
std::function<void(DwgStreamWriter&)> asm_vertex_3d(std::uint8_t flags, double x) {
    return [=](DwgStreamWriter& s) { s.main.rc(flags).bd3(x, 1.0, 2.0); };
}

// ---- POLYLINE and VERTEX -------------------------------------------------------------------------

TEST(DwgEntityAssembly, VerticesJoinTheirPolylineWhereverTheyWereDecoded) {
    struct Case {
        const char* name;
        Handle header;
        std::vector<Handle> vertices;  // in catalogue order
        std::size_t fillers;           // placeholder records between the vertices
    };
    const Case cases[] = {
        {"vertices after their header", 0x100, {0x101, 0x102, 0x103}, 0},
        {"vertices before their header", 0x900, {0x101, 0x102, 0x103}, 0},
        {"vertices in other chunks than their header and than each other",
         0x100,
         {0x101, 0x800, 0x1000},
         1200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AsmSection section;
        section.add(c.header,
                    dwg_entity_record(section.version, 15, c.header, AsmCommon{2}, asm_polyline_2d));
        double x = 1.0;
        for (Handle h : c.vertices) {
            section.add(
                h, dwg_entity_record(section.version, 10, h, asm_owned_by(c.header), asm_vertex_2d(x, 1.0)));
            x += 1.0;
        }
        for (std::size_t i = 0; i < c.fillers; ++i) {
            // Half between the first and second vertex, half between the second and third: more
            // than a chunk each.
            const Handle h = i < c.fillers / 2 ? 0x200 + i : 0x900 + (i - c.fillers / 2);
            section.add(h, asm_placeholder_record(section.version, h));
        }
        section.add(0x2000, dwg_entity_record(section.version, 6, 0x2000, asm_owned_by(c.header)));
        const AsmBuilt built = asm_build(std::move(section));
        EXPECT_TRUE(built.result.notifications.entries.empty());
        const Entity* entity = asm_find(built.document, c.header);
        ASSERT_NE(entity, nullptr);
        const auto& polyline = std::get<Polyline2D>(entity->as_variant());
        ASSERT_EQ(polyline.vertices.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(polyline.vertices[i].location.x, 1.0 + static_cast<double>(i));
            EXPECT_EQ(polyline.vertices[i].bulge, 1.0);
            EXPECT_EQ(polyline.vertices[i].start_width, 0.5);
        }
        EXPECT_EQ(polyline.flags, 1);
        // Only the header is an entity: no vertex, no SEQEND, nothing unknown.
        EXPECT_EQ(built.document.entities.size(), 1u);
        EXPECT_EQ(built.result.decoded_records, 1u + c.fillers);
    }
}

TEST(DwgEntityAssembly, VertexFormsByPolylineKind) {
    const DwgVersion v = DwgVersion::AC1015;
    AsmSection section;
    // A polyface mesh: two vertices (flag 4 cleared), one face, its SEQEND.
    section.add(0x40,
                dwg_entity_record(v, 29, 0x40, AsmCommon{2}, [](DwgStreamWriter& s) { s.main.bs(2).bs(1); }));
    section.add(0x41, dwg_entity_record(v, 13, 0x41, asm_owned_by(0x40), asm_vertex_3d(0xC4, 1.0)));
    section.add(0x42, dwg_entity_record(v, 13, 0x42, asm_owned_by(0x40), asm_vertex_3d(0xC0, 2.0)));
    section.add(0x43, dwg_entity_record(v, 14, 0x43, asm_owned_by(0x40),
                                        [](DwgStreamWriter& s) { s.main.bss(1).bss(-2).bss(0).bss(0); }));
    section.add(0x44, dwg_entity_record(v, 6, 0x44, asm_owned_by(0x40)));
    // A 3D polyline, closed, with one vertex and a 2D vertex that does not belong to its kind.
    section.add(0x50,
                dwg_entity_record(v, 16, 0x50, AsmCommon{2}, [](DwgStreamWriter& s) { s.main.rc(0).rc(1); }));
    section.add(0x51, dwg_entity_record(v, 11, 0x51, asm_owned_by(0x50), asm_vertex_3d(0x20, 5.0)));
    section.add(0x52, dwg_entity_record(v, 10, 0x52, asm_owned_by(0x50), asm_vertex_2d(9.0, 0.0)));
    // A polygon mesh: its vertices keep only handle and point.
    section.add(0x60, dwg_entity_record(v, 30, 0x60, AsmCommon{2}, [](DwgStreamWriter& s) {
                    s.main.bs(16).bs(0).bs(1).bs(1).bs(0).bs(0);
                }));
    AsmCommon on_layer = asm_owned_by(0x60);
    on_layer.layer = 0x11;
    section.add(0x61, dwg_entity_record(v, 12, 0x61, on_layer, asm_vertex_3d(0x40, 7.0)));
    // A 2D polyline given a 3D vertex, which is dropped.
    section.add(0x70, dwg_entity_record(v, 15, 0x70, AsmCommon{2}, asm_polyline_2d));
    section.add(0x71, dwg_entity_record(v, 11, 0x71, asm_owned_by(0x70), asm_vertex_3d(0, 1.0)));
    const AsmBuilt built = asm_build(std::move(section));
    const Document& d = built.document;

    const auto& pface = std::get<PolyfaceMesh>(asm_find(d, 0x40)->as_variant());
    ASSERT_EQ(pface.vertices.size(), 2u);
    EXPECT_EQ(pface.vertices[0].flags, 0xC0);
    EXPECT_EQ(pface.vertices[0].common.handle, 0x41u);
    EXPECT_EQ(pface.vertices[1].location, (Point3{2.0, 1.0, 2.0}));
    ASSERT_EQ(pface.faces.size(), 1u);
    EXPECT_EQ(pface.faces[0].indices, (std::array<std::int16_t, 4>{1, -2, 0, 0}));
    EXPECT_EQ(pface.seqend_handle, std::optional<Handle>(0x44));

    const auto& p3 = std::get<Polyline3D>(asm_find(d, 0x50)->as_variant());
    ASSERT_EQ(p3.vertices.size(), 1u);
    EXPECT_EQ(p3.vertices[0].handle, 0x51u);
    EXPECT_EQ(p3.vertices[0].flags, 0x20);
    EXPECT_EQ(p3.vertices[0].location, (Point3{5.0, 1.0, 2.0}));
    EXPECT_EQ(p3.flags & 1, 1);

    const auto& mesh = std::get<PolygonMesh>(asm_find(d, 0x60)->as_variant());
    ASSERT_EQ(mesh.vertices.size(), 1u);
    EXPECT_EQ(mesh.vertices[0].common.handle, 0x61u);
    EXPECT_EQ(mesh.vertices[0].common.layer, "0");
    EXPECT_EQ(mesh.vertices[0].flags, 0);
    EXPECT_EQ(mesh.vertices[0].location, (Point3{7.0, 1.0, 2.0}));

    EXPECT_TRUE(std::get<Polyline2D>(asm_find(d, 0x70)->as_variant()).vertices.empty());
    // The held polylines stand after every other entity, in catalogue order.
    ASSERT_EQ(d.entities.size(), 4u);
    EXPECT_EQ(entity_common_of(*d.entities[0]).handle, 0x40u);
    EXPECT_EQ(entity_common_of(*d.entities[3]).handle, 0x70u);
    EXPECT_EQ(built.result.decoded_records, 4u);
}

// A VERTEX of entity mode 2 is filed under owner 0, not under the model-space record, even when a
// POLYLINE carries that record's handle.
TEST(DwgEntityAssembly, AVertexOfEntityMode2HasNoOwner) {
    const DwgVersion v = DwgVersion::AC1015;
    const Handle model = new_document_with_version(v).header.model_space_block_handle;
    ASSERT_NE(model, 0u);
    AsmSection section;
    section.add(model, dwg_entity_record(v, 15, model, AsmCommon{2}, asm_polyline_2d));
    section.add(model + 1, dwg_entity_record(v, 10, model + 1, AsmCommon{2}, asm_vertex_2d(1.0, 0.0)));
    const AsmBuilt built = asm_build(std::move(section));
    EXPECT_TRUE(std::get<Polyline2D>(asm_find(built.document, model)->as_variant()).vertices.empty());
}

// The handles of the records a POLYLINE holds, in its order: a 2D vertex (which keeps no handle)
// by its x, which the test writes as its handle; a polyface mesh's vertices, then its faces.
std::vector<Handle> asm_polyline_vertex_handles(const Entity& entity) {
    std::vector<Handle> handles;
    if (const auto* p2 = std::get_if<Polyline2D>(&entity.as_variant()))
        for (const Polyline2DVertex& v : p2->vertices)
            handles.push_back(static_cast<Handle>(v.location.x));
    if (const auto* p3 = std::get_if<Polyline3D>(&entity.as_variant()))
        for (const Polyline3DVertex& v : p3->vertices)
            handles.push_back(v.handle);
    if (const auto* mesh = std::get_if<PolygonMesh>(&entity.as_variant()))
        for (const MeshVertex& v : mesh->vertices)
            handles.push_back(v.common.handle);
    if (const auto* pface = std::get_if<PolyfaceMesh>(&entity.as_variant())) {
        for (const PolyfaceVertex& v : pface->vertices)
            handles.push_back(v.common.handle);
        for (const PolyfaceFace& f : pface->faces)
            handles.push_back(f.common.handle);
    }
    return handles;
}

// A writer that gives its VERTEX and SEQEND records entity mode 2 writes no owner handle in them;
// the POLYLINE names them (before AC1018 its first and last VERTEX, from AC1018 on each one, then
// its SEQEND), and they join it in the order it names them, as does a VERTEX that states another
// owner. Those that no POLYLINE names and that name no owner are told by one notice.
TEST(DwgEntityAssembly, VerticesJoinThePolylineThatNamesThemWhateverTheirMode) {
    struct Case {
        const char* name;
        DwgVersion version;
        std::uint16_t polyline;  // the header's type
        std::uint16_t vertex;    // the type of 0x51 to 0x53 (for a polyface 0x53 is a face)
        std::vector<Handle> named;
        std::vector<Handle> joined;
        std::string notice;
    };
    const std::string one_left =
        "A VERTEX record names no owner and no polyline names it; it is not drawn (handle 0x70)";
    const Case cases[] = {
        {"R2000 2D: the run from the first to the last",
         DwgVersion::AC1015,
         15,
         10,
         {0x51, 0x53},
         {0x51, 0x52, 0x53},
         one_left},
        {"R2000 3D: a run of one",
         DwgVersion::AC1015,
         16,
         11,
         {0x53, 0x53},
         {0x53},
         "2 VERTEX records name no owner and no polyline names them; they are not drawn (the first at handle "
         "0x51)"},
        {"R2000 polygon mesh", DwgVersion::AC1015, 30, 12, {0x51, 0x53}, {0x51, 0x52, 0x53}, one_left},
        {"R2000 polyface mesh: vertices and a face",
         DwgVersion::AC1015,
         29,
         13,
         {0x51, 0x53},
         {0x51, 0x52, 0x53},
         one_left},
        {"R2004 2D: the vertices listed, in their order",
         DwgVersion::AC1018,
         15,
         10,
         {0x53, 0x51, 0x52},
         {0x53, 0x51, 0x52},
         one_left},
        {"R2004 3D: the vertices listed",
         DwgVersion::AC1018,
         16,
         11,
         {0x52, 0x51},
         {0x52, 0x51},
         "2 VERTEX records name no owner and no polyline names them; they are not drawn (the first at handle "
         "0x53)"},
        {"R2018 polygon mesh", DwgVersion::AC1032, 30, 12, {0x51, 0x52, 0x53}, {0x51, 0x52, 0x53}, one_left},
        {"R2010 polyface mesh", DwgVersion::AC1024, 29, 13, {0x51, 0x52, 0x53}, {0x51, 0x52, 0x53}, one_left},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DwgVersion v = c.version;
        const auto header_body = [&](DwgStreamWriter& s) {
            if (c.polyline == 15) s.main.bs(0).bs(0).bd(0.0).bd(0.0).bt(0.0).bd(0.0).be(0.0, 0.0, 1.0);
            if (c.polyline == 16) s.main.rc(0).rc(0);
            if (c.polyline == 29) s.main.bs(2).bs(1);
            if (c.polyline == 30) s.main.bs(0).bs(0).bs(1).bs(3).bs(0).bs(0);
            if (v >= DwgVersion::AC1018) s.main.bl(static_cast<std::uint32_t>(c.named.size()));
            for (const Handle h : c.named)
                s.h(4, h);
            s.h(3, 0x54);
        };
        const auto vertex_record = [&](Handle h, const AsmCommon& common) {
            if (c.polyline == 29 && h == 0x53)
                return dwg_entity_record(v, 14, h, common,
                                         [](DwgStreamWriter& s) { s.main.bss(1).bss(2).bss(0).bss(0); });
            const double x = static_cast<double>(h);
            return dwg_entity_record(v, c.vertex, h, common,
                                     c.vertex == 10 ? asm_vertex_2d(x, 0.0) : asm_vertex_3d(0, x));
        };
        AsmSection section;
        section.version = v;
        section.add(0x50, dwg_entity_record(v, c.polyline, 0x50, AsmCommon{2}, header_body));
        section.add(0x51, vertex_record(0x51, AsmCommon{2}));
        // A VERTEX that states an owner that is not its POLYLINE joins the one that names it.
        section.add(0x52, vertex_record(0x52, asm_owned_by(0x99)));
        section.add(0x53, vertex_record(0x53, AsmCommon{2}));
        section.add(0x54, dwg_entity_record(v, 6, 0x54, AsmCommon{2}));
        // A second POLYLINE naming the same records gets none: each joins one POLYLINE.
        section.add(0x60, dwg_entity_record(v, c.polyline, 0x60, AsmCommon{2}, header_body));
        section.add(0x70, vertex_record(0x70, AsmCommon{2}));
        const AsmBuilt built = asm_build(std::move(section));
        const Entity* polyline = asm_find(built.document, 0x50);
        ASSERT_NE(polyline, nullptr);
        EXPECT_EQ(asm_polyline_vertex_handles(*polyline), c.joined);
        const Entity* second = asm_find(built.document, 0x60);
        ASSERT_NE(second, nullptr);
        EXPECT_TRUE(asm_polyline_vertex_handles(*second).empty());
        if (const auto* pface = std::get_if<PolyfaceMesh>(&polyline->as_variant())) {
            // The SEQEND it names closes its lists, and what it holds belongs to it.
            EXPECT_EQ(pface->seqend_handle, std::optional<Handle>(0x54));
            EXPECT_EQ(std::get<PolyfaceMesh>(second->as_variant()).seqend_handle, std::nullopt);
            for (const PolyfaceVertex& vertex : pface->vertices)
                EXPECT_EQ(vertex.common.owner, 0x50u);
            for (const PolyfaceFace& face : pface->faces)
                EXPECT_EQ(face.common.owner, 0x50u);
        }
        ASSERT_EQ(built.result.notifications.entries.size(), 1u);
        EXPECT_EQ(built.result.notifications.entries[0].message, c.notice);
        EXPECT_EQ(built.result.notifications.entries[0].kind, NOTIFICATION_FAILURE);
        ASSERT_EQ(built.result.record_diagnostics.size(), 1u);
        EXPECT_EQ(built.result.record_diagnostics[0].code, "vertices-without-polyline");
    }
}

// ---- INSERT, ATTRIB and SEQEND -------------------------------------------------------------------

// The test's ATTRIB arm: an attribute whose tag names the record.
Result<Entity> asm_attrib_arm(DwgStreamSet&, EntityCommon&& common, const DwgEntityArmContext&) {
    Attribute attribute = new_attribute("T" + std::to_string(common.handle), "v");
    attribute.common = std::move(common);
    return Entity(std::move(attribute));
}

struct AsmArmOverride {
    AsmArmOverride(DwgTypeCode code, DwgEntityArm arm) { dwg_set_entity_arm_override(code, arm); }
    ~AsmArmOverride() { dwg_set_entity_arm_override(0, nullptr); }
};

// An R2000 INSERT that states attributes and names none of them (its first and last ATTRIB and its
// SEQEND are null handles): its attributes join it by their owner alone.
void asm_insert_body(DwgStreamWriter& s) {
    s.main.bd3(1.0, 2.0, 0.0).bb(3).bd(0.0).bd3(0.0, 0.0, 1.0).b(true);
    s.h(5, 0x2A);
    s.h(4, 0).h(4, 0).h(3, 0);
}

TEST(DwgEntityAssembly, AttributesAndSeqendsJoinTheirInsert) {
    const AsmArmOverride arm(2, &asm_attrib_arm);
    const DwgVersion v = DwgVersion::AC1015;
    AsmSection section;
    section.add(0x30, dwg_entity_record(v, 2, 0x30, asm_owned_by(0x50)));  // before its INSERT
    section.add(0x50, dwg_entity_record(v, 7, 0x50, AsmCommon{2}, asm_insert_body));
    section.add(0x51, dwg_entity_record(v, 2, 0x51, asm_owned_by(0x50)));
    section.add(0x52, dwg_entity_record(v, 2, 0x52, asm_owned_by(0x51)));  // owned by an ATTRIB
    section.add(0x53, dwg_entity_record(v, 2, 0x53, AsmCommon{2}));        // mode 2: owner 0
    section.add(0x54, dwg_entity_record(v, 6, 0x54, asm_owned_by(0x50)));
    section.add(0x55, dwg_entity_record(v, 6, 0x55, asm_owned_by(0x50)));  // the later SEQEND wins
    section.add(0x60, dwg_entity_record(v, 7, 0x60, AsmCommon{2}, asm_insert_body));
    const AsmBuilt built = asm_build(std::move(section));
    const Document& d = built.document;
    // The mode-2 ATTRIB names no owner and no INSERT names it: one notice tells it is not drawn.
    ASSERT_EQ(built.result.notifications.entries.size(), 1u);
    EXPECT_EQ(built.result.notifications.entries[0].message,
              "An ATTRIB record names no owner and no block reference names it; it is not drawn (handle "
              "0x53)");
    const auto& insert = std::get<Insert>(asm_find(d, 0x50)->as_variant());
    ASSERT_EQ(insert.attributes.size(), 2u);
    EXPECT_EQ(insert.attributes[0].tag, "T48");
    EXPECT_EQ(insert.attributes[1].tag, "T81");
    EXPECT_EQ(insert.attributes[1].common.handle, 0x51u);
    EXPECT_EQ(insert.seqend_handle, std::optional<Handle>(0x55));
    EXPECT_EQ(insert.block_name, "*U42");
    const auto& other = std::get<Insert>(asm_find(d, 0x60)->as_variant());
    EXPECT_TRUE(other.attributes.empty());
    EXPECT_EQ(other.seqend_handle, std::nullopt);
    // ATTRIBs are no entities of their own, and are not counted as decoded.
    EXPECT_EQ(asm_count_kind(d, EntityKind::Attribute), 0u);
    EXPECT_EQ(asm_count_kind(d, EntityKind::UnknownEntity), 0u);
    EXPECT_EQ(d.entities.size(), 2u);
    EXPECT_EQ(built.result.decoded_records, 2u);
}

// A writer that gives its ATTRIB and SEQEND records entity mode 2 writes no owner handle in them;
// the INSERT or MINSERT names them (up to R2000 its first and last ATTRIB, from R2004 on each one,
// then its SEQEND), and they join it in the order it names them. One that none names is told.
TEST(DwgEntityAssembly, AttributesJoinTheInsertThatNamesThemWhateverTheirMode) {
    struct Case {
        const char* name;
        DwgVersion version;
        std::vector<Handle> named;  // the run's ends up to R2000, else each ATTRIB
        std::vector<std::string> tags;
        std::string notice;
        DwgTypeCode code = 7;
    };
    const Case cases[] = {
        {"R2000: the run from the first to the last",
         DwgVersion::AC1015,
         {0x51, 0x53},
         {"T81", "T82", "T83"},
         "An ATTRIB record names no owner and no block reference names it; it is not drawn (handle 0x70)"},
        {"R2000: a run of one",
         DwgVersion::AC1015,
         {0x52, 0x52},
         {"T82"},
         "3 ATTRIB records name no owner and no block reference names them; they are not drawn (the first "
         "at handle 0x51)"},
        {"R2004: the ATTRIBs listed, in their order",
         DwgVersion::AC1018,
         {0x53, 0x51},
         {"T83", "T81"},
         "An ATTRIB record names no owner and no block reference names it; it is not drawn (handle 0x52)"},
        {"MINSERT R2000: the run from the first to the last",
         DwgVersion::AC1015,
         {0x51, 0x53},
         {"T81", "T82", "T83"},
         "An ATTRIB record names no owner and no block reference names it; it is not drawn (handle 0x70)",
         8},
        {"MINSERT R2004: the ATTRIBs listed, in their order",
         DwgVersion::AC1018,
         {0x53, 0x51},
         {"T83", "T81"},
         "An ATTRIB record names no owner and no block reference names it; it is not drawn (handle 0x52)",
         8},
    };
    const AsmArmOverride arm(2, &asm_attrib_arm);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DwgVersion v = c.version;
        const auto insert_body = [&](DwgStreamWriter& s) {
            s.main.bd3(1.0, 2.0, 0.0).bb(3).bd(0.0).bd3(0.0, 0.0, 1.0).b(true);
            if (v >= DwgVersion::AC1018) s.main.bl(static_cast<std::uint32_t>(c.named.size()));
            if (c.code == 8) s.main.bs(3).bs(2).bd(10.0).bd(20.0);
            s.h(5, 0x2A);
            for (const Handle h : c.named)
                s.h(4, h);
            s.h(3, 0x54);
        };
        AsmSection section;
        section.version = v;
        section.add(0x50, dwg_entity_record(v, c.code, 0x50, AsmCommon{2}, insert_body));
        for (const Handle h : {0x51, 0x52, 0x53})
            section.add(h, dwg_entity_record(v, 2, h, AsmCommon{2}));
        section.add(0x54, dwg_entity_record(v, 6, 0x54, AsmCommon{2}));
        // A second INSERT naming the same run gets nothing: each ATTRIB joins one INSERT.
        section.add(0x60, dwg_entity_record(v, c.code, 0x60, AsmCommon{2}, insert_body));
        if (v == DwgVersion::AC1015) section.add(0x70, dwg_entity_record(v, 2, 0x70, AsmCommon{2}));
        const AsmBuilt built = asm_build(std::move(section));
        const auto& insert = std::get<Insert>(asm_find(built.document, 0x50)->as_variant());
        std::vector<std::string> tags;
        for (const Attribute& attribute : insert.attributes) {
            tags.push_back(attribute.tag);
            EXPECT_EQ(attribute.common.owner, 0x50u);
        }
        EXPECT_EQ(tags, c.tags);
        EXPECT_EQ(insert.seqend_handle, std::optional<Handle>(0x54));
        EXPECT_EQ(insert.is_minsert, c.code == 8);
        EXPECT_EQ(insert.column_count, c.code == 8 ? 3 : 1);
        const auto& second = std::get<Insert>(asm_find(built.document, 0x60)->as_variant());
        EXPECT_TRUE(second.attributes.empty());
        ASSERT_EQ(built.result.notifications.entries.size(), 1u);
        EXPECT_EQ(built.result.notifications.entries[0].message, c.notice);
        EXPECT_EQ(built.result.notifications.entries[0].kind, NOTIFICATION_FAILURE);
    }
}

// Without any attribute in the drawing, SEQEND links are not joined to INSERTs either.
TEST(DwgEntityAssembly, AnInsertWithASeqendButNoAttributeGetsNoLink) {
    const DwgVersion v = DwgVersion::AC1015;
    AsmSection section;
    section.add(0x50, dwg_entity_record(v, 7, 0x50, AsmCommon{2}, asm_insert_body));
    section.add(0x51, dwg_entity_record(v, 6, 0x51, asm_owned_by(0x50)));
    const AsmBuilt built = asm_build(std::move(section));
    EXPECT_EQ(std::get<Insert>(asm_find(built.document, 0x50)->as_variant()).seqend_handle, std::nullopt);
}

// ---- The common part -----------------------------------------------------------------------------

void asm_lwpolyline_body(DwgStreamWriter& s) {
    s.main.bs(0).bl(1).rd2(1.0, 2.0);
}

TEST(DwgEntityAssembly, CommonPartOfEveryRecord) {
    struct Case {
        const char* name;
        DwgVersion version;
        AsmCommon common;
        std::string layer;
        std::string linetype;
        std::optional<Handle> linetype_handle;
        LineWeight line_weight;
        std::optional<Handle> material;
        std::optional<Handle> plot_style;
    };
    const LineWeight by_layer{LineWeightKind::ByLayer, 0};
    const LineWeight by_block{LineWeightKind::ByBlock, 0};
    const LineWeight by_default{LineWeightKind::Default, 0};
    const auto with = [](auto change) {
        AsmCommon c = asm_owned_by(0x1F);
        change(c);
        return c;
    };
    const Case cases[] = {
        {"an unknown layer is 0, linetype by layer", DwgVersion::AC1015, with([](AsmCommon&) {}), "0", "",
         std::nullopt, by_layer, std::nullopt, std::nullopt},
        {"linetype flags 1", DwgVersion::AC1015, with([](AsmCommon& c) { c.linetype_flags = 1; }), "0",
         "ByBlock", std::nullopt, by_layer, std::nullopt, std::nullopt},
        {"linetype flags 2", DwgVersion::AC1018, with([](AsmCommon& c) { c.linetype_flags = 2; }), "0",
         "Continuous", std::nullopt, by_layer, std::nullopt, std::nullopt},
        {"linetype flags 3 of an unknown linetype: empty name, handle kept", DwgVersion::AC1015,
         with([](AsmCommon& c) {
             c.linetype_flags = 3;
             c.linetype = 0x77;
         }),
         "0", "", 0x77, by_layer, std::nullopt, std::nullopt},
        {"line weight index 5", DwgVersion::AC1015, with([](AsmCommon& c) { c.line_weight = 5; }), "0", "",
         std::nullopt, LineWeight{LineWeightKind::Value, 18}, std::nullopt, std::nullopt},
        {"line weight index 24", DwgVersion::AC1015, with([](AsmCommon& c) { c.line_weight = 24; }), "0", "",
         std::nullopt, by_default, std::nullopt, std::nullopt},
        {"line weight index 28", DwgVersion::AC1015, with([](AsmCommon& c) { c.line_weight = 28; }), "0", "",
         std::nullopt, by_layer, std::nullopt, std::nullopt},
        {"line weight index 30", DwgVersion::AC1015, with([](AsmCommon& c) { c.line_weight = 30; }), "0", "",
         std::nullopt, by_block, std::nullopt, std::nullopt},
        {"line weight index 31", DwgVersion::AC1015, with([](AsmCommon& c) { c.line_weight = 31; }), "0", "",
         std::nullopt, by_default, std::nullopt, std::nullopt},
        {"line weight index 200", DwgVersion::AC1015, with([](AsmCommon& c) { c.line_weight = 200; }), "0",
         "", std::nullopt, by_default, std::nullopt, std::nullopt},
        {"material and plot-style flags 3", DwgVersion::AC1021, with([](AsmCommon& c) {
             c.material_flags = 3;
             c.material = 0x88;
             c.plot_style_flags = 3;
             c.plot_style = 0x99;
         }),
         "0", "", std::nullopt, by_layer, 0x88, 0x99},
        {"material and plot-style flags 1 name no handle", DwgVersion::AC1024, with([](AsmCommon& c) {
             c.material_flags = 1;
             c.plot_style_flags = 1;
         }),
         "0", "", std::nullopt, by_layer, std::nullopt, std::nullopt},
        {"AC1014: line weight by layer", DwgVersion::AC1014, with([](AsmCommon& c) { c.line_weight = 5; }),
         "0", "", std::nullopt, by_layer, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AsmSection section;
        section.version = c.version;
        section.add(0x80, dwg_entity_record(c.version, 77, 0x80, c.common, asm_lwpolyline_body));
        const AsmBuilt built = asm_build(std::move(section));
        const Entity* entity = asm_find(built.document, 0x80);
        ASSERT_NE(entity, nullptr);
        const auto& lw = std::get<LwPolyline>(entity->as_variant());
        EXPECT_EQ(lw.vertices.size(), 1u);
        EXPECT_EQ(lw.common.layer, c.layer);
        EXPECT_EQ(lw.common.linetype, c.linetype);
        EXPECT_EQ(lw.common.extras->rare->linetype_handle, c.linetype_handle);
        EXPECT_EQ(lw.common.line_weight, c.line_weight);
        EXPECT_EQ(lw.common.extras->rare->material_handle, c.material);
        EXPECT_EQ(lw.common.extras->rare->plot_style_handle, c.plot_style);
        EXPECT_EQ(lw.common.material_flags, c.common.material_flags);
        EXPECT_EQ(lw.common.plot_style_flags, c.common.plot_style_flags);
    }
}

TEST(DwgEntityAssembly, OwnerByEntityMode) {
    const DwgVersion v = DwgVersion::AC1015;
    const Document fresh = new_document_with_version(v);
    struct Case {
        std::uint8_t mode;
        Handle expected;
    };
    // The owner written is the paper-space record, which the ownership pass keeps as it is a block.
    const Handle paper = fresh.header.paper_space_block_handle;
    const Case cases[] = {
        {0, paper},
        {1, paper},
        {2, fresh.header.model_space_block_handle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.mode});
        AsmCommon common = asm_owned_by(paper);
        common.mode = c.mode;
        AsmSection section;
        section.add(0x80, dwg_entity_record(v, 77, 0x80, common, asm_lwpolyline_body));
        const AsmBuilt built = asm_build(std::move(section));
        const EntityCommon& got = entity_common_of(*asm_find(built.document, 0x80));
        EXPECT_EQ(got.owner, c.expected);
        EXPECT_EQ(got.space, std::optional<std::uint8_t>(c.mode));
    }
}

// Each block lists an entity handle once, however many records carry it, and every record stays.
TEST(DwgEntityAssembly, BlocksListEachEntityHandleOnce) {
    const DwgVersion v = DwgVersion::AC1015;
    struct Case {
        const char* name;
        // The own handle written in each record, filed in the object map under 0x80, 0x81, ...
        std::vector<Handle> own;
        std::vector<Handle> listed;
    };
    const Case cases[] = {
        {"distinct handles", {0x80, 0x81, 0x82}, {0x80, 0x81, 0x82}},
        {"a handle repeated by the next record", {0x80, 0x80, 0x82}, {0x80, 0x82}},
        {"a handle repeated by the last record", {0x80, 0x81, 0x80}, {0x80, 0x81}},
        {"one handle throughout", {0x90, 0x90, 0x90}, {0x90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AsmSection section;
        for (std::size_t i = 0; i < c.own.size(); ++i)
            section.add(0x80 + i, dwg_entity_record(v, 77, c.own[i], AsmCommon{2}, asm_lwpolyline_body));
        const AsmBuilt built = asm_build(std::move(section));
        EXPECT_EQ(built.document.entities.size(), c.own.size());
        const auto model = built.document.block_records.first_position_with_handle(
            built.document.header.model_space_block_handle);
        ASSERT_TRUE(model);
        EXPECT_EQ(built.document.block_records.at(*model).entity_handles, c.listed);
    }
}

// ---- Hostile sections ------------------------------------------------------------------------------

TEST(DwgEntityAssembly, ManyRecordsOfOneOwnerStayBounded) {
    const AsmArmOverride arm(2, &asm_attrib_arm);
    const DwgVersion v = DwgVersion::AC1015;
    constexpr std::size_t MANY = 100000;
    struct Case {
        const char* name;
        std::uint16_t type;
        bool with_insert;
        std::size_t attributes;
    };
    const Case cases[] = {
        {"VERTEXes of a missing POLYLINE", 10, false, 0},
        {"ATTRIBs under one INSERT", 2, true, MANY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AsmSection section;
        if (c.with_insert) section.add(0x50, dwg_entity_record(v, 7, 0x50, AsmCommon{2}, asm_insert_body));
        for (std::size_t i = 0; i < MANY; ++i) {
            const Handle h = 0x100 + i;
            section.add(h, dwg_entity_record(v, c.type, h, asm_owned_by(0x50), asm_vertex_2d(1.0, 0.0)));
        }
        const AsmBuilt built = asm_build(std::move(section));
        EXPECT_EQ(built.document.entities.size(), c.with_insert ? 1u : 0u);
        if (c.with_insert) {
            EXPECT_EQ(std::get<Insert>(asm_find(built.document, 0x50)->as_variant()).attributes.size(),
                      c.attributes);
        }
        EXPECT_TRUE(built.result.notifications.entries.empty());
    }
}

// Records of these kinds cut after their common data decode to zeros and still give their entity.
TEST(DwgEntityAssembly, CutRecordsStillYieldTheirEntities) {
    struct Case {
        std::uint16_t type;
        EntityKind kind;
    };
    const Case cases[] = {
        {7, EntityKind::Insert},      {8, EntityKind::Insert},        {15, EntityKind::Polyline2D},
        {16, EntityKind::Polyline3D}, {29, EntityKind::PolyfaceMesh}, {30, EntityKind::PolygonMesh},
        {77, EntityKind::LwPolyline},
    };
    for (const DwgVersion v : {DwgVersion::AC1014, DwgVersion::AC1018, DwgVersion::AC1032}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << dwg_version_name(v) << " type " << c.type);
            AsmSection section;
            section.version = v;
            section.add(0x80, dwg_entity_record(v, c.type, 0x80, AsmCommon{2}));
            const AsmBuilt built = asm_build(std::move(section));
            const Entity* entity = asm_find(built.document, 0x80);
            ASSERT_NE(entity, nullptr);
            EXPECT_EQ(entity->kind(), c.kind);
            // Told as cut short (the notice names the record), and kept.
            for (const ReaderDiagnostic& diagnostic : built.result.record_diagnostics) {
                EXPECT_EQ(diagnostic.code, "record-cut-short");
                EXPECT_EQ(diagnostic.handle, std::optional<Handle>(0x80));
            }
            EXPECT_EQ(built.result.skipped_records, 0u);
        }
    }
}

// A failing ATTRIB arm leaves nothing filed under its owner: the record is kept as an unknown
// entity, which the INSERT does not take.
TEST(DwgEntityAssembly, AFailingAttributeIsKeptUnknownAndNotJoined) {
    struct Case {
        const char* name;
        DwgEntityArm arm;
    };
    const Case cases[] = {
        {"an error returned",
         [](DwgStreamSet&, EntityCommon&&, const DwgEntityArmContext&) -> Result<Entity> {
             return ReadError::record_fault("bad attribute");
         }},
        {"out of memory",
         [](DwgStreamSet&, EntityCommon&&, const DwgEntityArmContext&) -> Result<Entity> {
             throw std::bad_alloc();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AsmArmOverride arm(2, c.arm);
        const DwgVersion v = DwgVersion::AC1015;
        AsmSection section;
        section.add(0x50, dwg_entity_record(v, 7, 0x50, AsmCommon{2}, asm_insert_body));
        section.add(0x51, dwg_entity_record(v, 2, 0x51, asm_owned_by(0x50)));
        section.add(0x52, dwg_entity_record(v, 77, 0x52, AsmCommon{2}, asm_lwpolyline_body));
        const AsmBuilt built = asm_build(std::move(section));
        const Document& d = built.document;
        EXPECT_TRUE(std::get<Insert>(asm_find(d, 0x50)->as_variant()).attributes.empty());
        ASSERT_NE(asm_find(d, 0x51), nullptr);
        EXPECT_EQ(asm_find(d, 0x51)->kind(), EntityKind::UnknownEntity);
        ASSERT_NE(asm_find(d, 0x52), nullptr);
        EXPECT_EQ(asm_find(d, 0x52)->kind(), EntityKind::LwPolyline);
        ASSERT_EQ(built.result.record_diagnostics.size(), 1u);
        EXPECT_EQ(built.result.record_diagnostics[0].code, "record-decode-panicked");
    }
}

// ---- Extended data ---------------------------------------------------------------------------

// An entity's extended-data blocks reach the built entity decoded against the drawing's application
// ids ("ACAD" 0x1C, "AcadAnnotative" 0x1D of a new drawing), in block order, strings in the form of
// the version; blocks of unknown applications and malformed blocks are left out, and the raw blocks
// are not kept beside the items. An ATTRIB's blocks reach the attribute its INSERT takes.
TEST(DwgEntityAssembly, ExtendedDataBlocksAreDecodedIntoTheEntity) {
    const AsmArmOverride arm(2, &asm_attrib_arm);
    const auto string8 = [](const std::string& text) {
        Bytes b{0, static_cast<std::uint8_t>(text.size()), 0x1E, 0};
        b.insert(b.end(), text.begin(), text.end());
        return b;
    };
    const auto string16 = [](const std::string& text) {
        Bytes b{0, static_cast<std::uint8_t>(text.size()), 0};
        for (const char c : text) {
            b.push_back(static_cast<std::uint8_t>(c));
            b.push_back(0);
        }
        return b;
    };
    for (const DwgVersion v :
         {DwgVersion::AC1015, DwgVersion::AC1018, DwgVersion::AC1021, DwgVersion::AC1032}) {
        SCOPED_TRACE(dwg_version_name(v));
        const bool utf16 = v >= DwgVersion::AC1021;
        Bytes acad = utf16 ? string16("DSTYLE") : string8("DSTYLE");
        acad.insert(acad.end(), {2, 0, 70, 0x29, 0, 2, 1});
        const AsmEed eed = {{0x99, {70, 1, 0}}, {0x1C, acad}, {0x1D, {1, 0}}, {0x1D, {70, 1, 0}}};
        AsmSection section;
        section.version = v;
        // A VIEWPORT stays an unknown record; its common data carries the blocks all the same.
        section.add(0x50, dwg_entity_record(v, 34, 0x50, AsmCommon{2}, {}, eed));
        section.add(0x51, dwg_entity_record(v, 34, 0x51, AsmCommon{2}));
        section.add(0x60, dwg_entity_record(v, 7, 0x60, AsmCommon{2}, asm_insert_body));
        section.add(0x61, dwg_entity_record(v, 2, 0x61, asm_owned_by(0x60), {}, eed));
        const AsmBuilt built = asm_build(std::move(section));
        const Entity* entity = asm_find(built.document, 0x50);
        ASSERT_NE(entity, nullptr);
        const auto& insert = std::get<Insert>(asm_find(built.document, 0x60)->as_variant());
        ASSERT_EQ(insert.attributes.size(), 1u);
        for (const EntityCommon* common : {&entity_common_of(*entity), &insert.attributes[0].common}) {
            SCOPED_TRACE(common->handle);
            const ExtendedData data = common->extras->extended_data.unpack();
            ASSERT_EQ(data.applications.size(), 2u);
            EXPECT_EQ(data.applications[0].name, "ACAD");
            EXPECT_EQ(data.applications[0].items,
                      (std::vector<XDataItem>{XDataItem::text(XDataItemKind::Text, "DSTYLE"),
                                              XDataItem::text(XDataItemKind::ControlString, "{"),
                                              XDataItem::int16(41),
                                              XDataItem::text(XDataItemKind::ControlString, "}")}));
            EXPECT_EQ(data.applications[1].name, "AcadAnnotative");
            EXPECT_EQ(data.applications[1].items, std::vector<XDataItem>{XDataItem::int16(1)});
        }
        EXPECT_TRUE(entity_common_of(*asm_find(built.document, 0x51)).extras->extended_data.empty());
    }
}

}  // namespace
}  // namespace cad
