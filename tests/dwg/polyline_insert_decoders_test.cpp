// The decoders and arms of the polyline family (LWPOLYLINE, the POLYLINE headers and their VERTEX
// records) and of the block references (INSERT, MINSERT): field orders by version, the counts and
// their bounds, and the values the arms give the model.

#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/object_reader/entities/block_refs.h"
#include "core/dwg/object_reader/entities/polylines.h"
#include "tests/dwg/record_frame.h"

namespace cad {
namespace {

using test::DwgStreamWriter;
using test::MARKER;
using test::record_frame;

// Sets the version and its family only. Tests that need block names or a class name add them to
// the returned context themselves.
DwgEntityArmContext polyins_context(DwgVersion v) {
    DwgEntityArmContext context;
    context.family = test::family_of(v);
    context.version = v;
    return context;
}

// ---- LWPOLYLINE --------------------------------------------------------------------------------

struct PolyinsLwCase {
    const char* name;
    DwgVersion version;
    std::function<void(DwgStreamWriter&)> write;
    // Each vertex lists x, y, bulge, start width, end width and id, in that order.
    std::vector<LwVertex> vertices;
    // Cases that stop at the vertex list are still checked against these defaults, so a flag
    // misread as closed or as a width shows up in them too.
    bool closed = false;
    bool plinegen = false;
    double constant_width = 0.0;
    Vector3 normal{0.0, 0.0, 1.0};
};

TEST(DwgLwPolylineDecoder, PointsBulgesIdsAndWidths) {
    // Three points as AC1015 writes them: the first 2RD, then DD against the previous point.
    const auto points = [](DwgStreamWriter& s) {
        // The second argument of each dd is the coordinate of the previous point, which the reader
        // must supply as the default. Traced: (1, 2), then x 3 against 1 and y 2 against 2, then x
        // 3 against 3 and y 5 against 2, giving (1, 2), (3, 2) and (3, 5).
        s.main.rd2(1.0, 2.0).dd(3.0, 1.0).dd(2.0, 2.0).dd(3.0, 3.0).dd(5.0, 2.0);
    };
    const PolyinsLwCase cases[] = {
        {"flag word 0: three chained points",
         DwgVersion::AC1015,
         [&](DwgStreamWriter& s) {
             s.main.bs(0).bl(3);
             points(s);
         },
         {{1, 2, 0, 0, 0, 0}, {3, 2, 0, 0, 0, 0}, {3, 5, 0, 0, 0, 0}}},
        {"five bulges for three points: three are read",
         DwgVersion::AC1015,
         [&](DwgStreamWriter& s) {
             // Bit 0x10 announces a bulge count. It stands behind the point count and ahead of the
             // points, while the bulges themselves come after the points.
             s.main.bs(0x10).bl(3).bl(5);
             points(s);
             // Only three are written: a decoder reading five would take the marker.
             s.main.bd(0.5).bd(-0.25).bd(1.0);
         },
         {{1, 2, 0.5, 0, 0, 0}, {3, 2, -0.25, 0, 0, 0}, {3, 5, 1.0, 0, 0, 0}}},
        {"one bulge: the others stay 0",
         DwgVersion::AC1015,
         [&](DwgStreamWriter& s) {
             s.main.bs(0x10).bl(3).bl(1);
             points(s);
             s.main.bd(0.5);
         },
         {{1, 2, 0.5, 0, 0, 0}, {3, 2, 0, 0, 0, 0}, {3, 5, 0, 0, 0, 0}}},
        {"five ids: all read, the first three kept, then the widths",
         DwgVersion::AC1015,
         [&](DwgStreamWriter& s) {
             // 0x420 is 0x400 for ids plus 0x20 for widths, so the counts read as 3 points, 5 ids
             // and 3 width pairs.
             s.main.bs(0x420).bl(3).bl(5).bl(3);
             points(s);
             // Ids 10 and 11 have no vertex to go to but must still be consumed, or the first
             // width would be read from the bits of an id.
             s.main.bl(7).bl(8).bl(9).bl(10).bl(11);
             s.main.bd(0.1).bd(0.2).bd(0.3).bd(0.4).bd(0.5).bd(0.6);
         },
         {{1, 2, 0, 0.1, 0.2, 7}, {3, 2, 0, 0.3, 0.4, 8}, {3, 5, 0, 0.5, 0.6, 9}}},
        {"a count of -4 reads no point but every id",
         DwgVersion::AC1015,
         [&](DwgStreamWriter& s) {
             // 0x430 announces bulges, ids and widths together, each with a count of 2. With a
             // negative point count no bulge and no width is read, so the record holds just the
             // two ids before the marker.
             s.main.bs(0x430).bls(-4).bl(2).bl(2).bl(2);
             s.main.bl(7).bl(8);
         },
         {}},
        {"closed, linetype generation, width, elevation, thickness and normal",
         DwgVersion::AC1018,
         [&](DwgStreamWriter& s) {
             // The low four bits of 0x30F put width 0.75, elevation 2, thickness 1.5 and the
             // normal ahead of the point count, in this order. The bits 0x300 store no value and
             // only set closed and linetype generation.
             s.main.bs(0x30F).bd(0.75).bd(2.0).bd(1.5).bd3(0.0, 1.0, 0.0).bl(1);
             s.main.rd2(4.0, 5.0);
         },
         {{4, 5, 0, 0, 0, 0}},
         true,
         true,
         0.75,
         Vector3{0.0, 1.0, 0.0}},
        {"AC1014: every point 2RD",
         DwgVersion::AC1014,
         [&](DwgStreamWriter& s) { s.main.bs(0).bl(2).rd2(1.0, 2.0).rd2(3.0, 4.0); },
         {{1, 2, 0, 0, 0, 0}, {3, 4, 0, 0, 0, 0}}},
    };
    for (const PolyinsLwCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto frame = record_frame(c.version, [&](DwgStreamWriter& s) {
            c.write(s);
            // The marker directly follows the last field. Finding it afterwards proves that the
            // decoder consumed exactly the bits written: one value too many or too few would
            // misplace it.
            s.main.rl(MARKER);
        });
        auto built = dwg_lwpolyline_arm(frame.streams(), EntityCommon{}, polyins_context(c.version));
        ASSERT_TRUE(built);
        const auto& p = std::get<LwPolyline>(built->as_variant());
        EXPECT_EQ(p.vertices, c.vertices);
        EXPECT_EQ(p.closed, c.closed);
        EXPECT_EQ(p.plinegen, c.plinegen);
        EXPECT_EQ(p.constant_width, c.constant_width);
        EXPECT_EQ(p.normal, c.normal);
        // This relies on streams() handing back the same streams, still at the position where the
        // arm stopped.
        EXPECT_EQ(dwg_read_raw_long(frame.streams().main), MARKER);
    }
}

// Calls the decoder itself, as the table above does not compare elevation and thickness. 0x0A is 8
// plus 2, and the elevation is stored ahead of the thickness.
TEST(DwgLwPolylineDecoder, ElevationAndThicknessByFlag) {
    auto frame =
        record_frame(DwgVersion::AC1015, [](DwgStreamWriter& s) { s.main.bs(0x0A).bd(2.0).bd(3.0).bl(0); });
    auto d = decode_lwpolyline(frame.streams(), true, false);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->elevation, 2.0);
    EXPECT_EQ(d->thickness, 3.0);
}

// Counts far beyond what a short record holds stop at what its bits can hold.
TEST(DwgLwPolylineDecoder, HugeCountsInASmallRecordStayBounded) {
    struct Case {
        const char* name;
        std::uint16_t flags;
    };
    const Case cases[] = {{"points", 0}, {"points, bulges, ids and widths", 0x430}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto frame = record_frame(DwgVersion::AC1015, [&](DwgStreamWriter& s) {
            s.main.bs(c.flags).bl(100000);
            // The optional counts must be written in the order bulges, ids, widths, whatever the
            // order of their bits in the flag word.
            if (c.flags & 0x10) s.main.bl(100000);
            if (c.flags & 0x400) s.main.bl(100000);
            if (c.flags & 0x20) s.main.bl(100000);
            s.main.rd2(1.0, 2.0);
            // After the first point only 24 bytes follow, which is 192 bits. A decoder that
            // trusted the count of 100000 would go on far past them, while one bounded by the
            // remaining bits stays under the limit of 200 checked below.
            s.main.raw(test::counting_bytes(0, 24));
        });
        auto d = decode_lwpolyline(frame.streams(), true, false);
        // An oversized count is no error: the decode succeeds with what the record can hold, and
        // the first point, which is really there, must be intact.
        ASSERT_TRUE(d);
        EXPECT_LE(d->vertices.size(), 200u);
        EXPECT_GE(d->vertices.size(), 1u);
        EXPECT_EQ(d->vertices[0].x, 1.0);
    }
}

// ---- POLYLINE headers and VERTEX records -----------------------------------------------------------

TEST(DwgPolylineDecoders, HeaderFieldsByVersion) {
    struct Case {
        const char* name;
        DwgVersion version;
        // Curve types 5 and 6 pass through unchanged, while the unknown 7 is replaced by 0.
        std::uint16_t curve_type;
        std::uint8_t expected_curve;
    };
    const Case cases[] = {
        {"AC1015 reads no owned count, curve 7 becomes 0", DwgVersion::AC1015, 7, 0},
        {"AC1018 reads the owned count, curve 6 stays", DwgVersion::AC1018, 6, 6},
        {"AC1014: thickness BD and extrusion 3BD", DwgVersion::AC1014, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto frame = record_frame(c.version, [&](DwgStreamWriter& s) {
            s.main.bs(0x81).bs(c.curve_type).bd(0.5).bd(0.25);
            // bt and be take the same values for each version, and the AC1014 case covers their
            // plain form, a BD and a 3BD. A reader using the later short forms there would lose
            // its place before the marker.
            s.main.bt(1.5).bd(2.0).be(0.0, 0.0, 1.0);
            // Before AC1018 the marker stands where the count would be, so reading a count in
            // AC1015 would swallow it.
            if (c.version >= DwgVersion::AC1018) s.main.bl(4);
            s.main.rl(MARKER);
        });
        auto built = dwg_polyline_2d_arm(frame.streams(), EntityCommon{}, polyins_context(c.version));
        ASSERT_TRUE(built);
        const auto& p = std::get<Polyline2D>(built->as_variant());
        EXPECT_EQ(p.flags, 0x81);
        EXPECT_EQ(p.curve_type, c.expected_curve);
        EXPECT_EQ(p.start_width, 0.5);
        EXPECT_EQ(p.end_width, 0.25);
        EXPECT_EQ(p.thickness, 1.5);
        EXPECT_EQ(p.elevation, 2.0);
        EXPECT_EQ(p.normal, (Vector3{0.0, 0.0, 1.0}));
        EXPECT_EQ(dwg_read_raw_long(frame.streams().main), MARKER);
    }
}

TEST(DwgPolylineDecoders, ThreeDMeshAndPolyfaceHeaders) {
    const DwgVersion v = DwgVersion::AC1018;
    {
        SCOPED_TRACE("3D: closed and spline-fit into the word, curve type kept");
        // The first byte, 6, is kept whole in dwg_byte and, being a curve type, adds the
        // spline-fit 4 to the flags. The second byte adds the closed 1, and 8 marks a 3D polyline,
        // so the word is 8 + 4 + 1 = 13.
        auto frame = record_frame(v, [](DwgStreamWriter& s) { s.main.rc(6).rc(1).bl(4).rl(MARKER); });
        auto built = dwg_polyline_3d_arm(frame.streams(), EntityCommon{}, polyins_context(v));
        ASSERT_TRUE(built);
        const auto& p = std::get<Polyline3D>(built->as_variant());
        EXPECT_EQ(p.flags, 8 | 4 | 1);
        EXPECT_EQ(p.dwg_byte, 6);
        EXPECT_EQ(dwg_read_raw_long(frame.streams().main), MARKER);
    }
    {
        SCOPED_TRACE("mesh: flags 0x7F keep 0x37");
        // Masking 0x7F to 0x37 drops the bits 0x08 and 0x40. The counts and densities are four
        // different numbers, so swapping M with N, or a count with a density, would fail a check.
        auto frame = record_frame(
            v, [](DwgStreamWriter& s) { s.main.bs(0x7F).bs(8).bs(3).bs(4).bs(5).bs(6).bl(12).rl(MARKER); });
        auto built = dwg_polyline_mesh_arm(frame.streams(), EntityCommon{}, polyins_context(v));
        ASSERT_TRUE(built);
        const auto& m = std::get<PolygonMesh>(built->as_variant());
        EXPECT_EQ(m.flags, 0x37);
        EXPECT_EQ(m.surface_type, 8);
        EXPECT_EQ(m.m_count, 3);
        EXPECT_EQ(m.n_count, 4);
        EXPECT_EQ(m.m_density, 5);
        EXPECT_EQ(m.n_density, 6);
        EXPECT_EQ(dwg_read_raw_long(frame.streams().main), MARKER);
    }
    {
        SCOPED_TRACE("polyface: counts read and dropped");
        auto frame = record_frame(v, [](DwgStreamWriter& s) { s.main.bs(6).bs(3).bl(9).rl(MARKER); });
        auto built = dwg_polyline_pface_arm(frame.streams(), EntityCommon{}, polyins_context(v));
        ASSERT_TRUE(built);
        // Comparing with the default mesh shows that the 6 and the 3 leave no trace in the entity,
        // while the marker shows that they were consumed.
        EXPECT_EQ(std::get<PolyfaceMesh>(built->as_variant()), default_polyface_mesh());
        EXPECT_EQ(dwg_read_raw_long(frame.streams().main), MARKER);
    }
}

// The fields of a POLYLINE header of type `type` (15, 16, 29 or 30), with the owned-object count
// from AC1018 on.
void polyins_polyline_header(DwgStreamWriter& s, std::uint16_t type, std::int32_t owned_count) {
    // The four layouts differ in length and encoding, so the type given here must match the arm
    // picked in polyins_polyline_arm. A type outside these four writes no fields at all.
    if (type == 15) s.main.bs(0).bs(0).bd(0.0).bd(0.0).bt(0.0).bd(0.0).be(0.0, 0.0, 1.0);
    if (type == 16) s.main.rc(0).rc(0);
    if (type == 29) s.main.bs(2).bs(1);
    if (type == 30) s.main.bs(0).bs(0).bs(2).bs(2).bs(0).bs(0);
    // The writer's own version decides, so callers may pass a count for older versions too, and it
    // is simply left out.
    if (s.version >= DwgVersion::AC1018) s.main.bl(static_cast<std::uint32_t>(owned_count));
}

// Forwards to the overload that also reports owned handles. Type 15 has no test of its own:
// whatever is not 16, 29 or 30 goes to the 2D arm.
Result<Entity> polyins_polyline_arm(std::uint16_t type, DwgStreamSet& streams,
                                    const DwgEntityArmContext& context, DwgOwnedHandles& owned) {
    if (type == 16) return dwg_polyline_3d_arm(streams, EntityCommon{}, context, owned);
    if (type == 29) return dwg_polyline_pface_arm(streams, EntityCommon{}, context, owned);
    if (type == 30) return dwg_polyline_mesh_arm(streams, EntityCommon{}, context, owned);
    return dwg_polyline_2d_arm(streams, EntityCommon{}, context, owned);
}

// What a POLYLINE header names behind its fields: before AC1018 its first and its last VERTEX, from
// AC1018 on each VERTEX its owned-object count counts; then its SEQEND.
TEST(DwgPolylineDecoders, OwnedVertexAndSeqendHandles) {
    struct Case {
        const char* name;
        DwgVersion version;
        std::uint16_t type;
        std::vector<Handle> vertices;  // as written: the run's ends before AC1018, else each one
        bool run;
    };
    // Some lists are deliberately out of order, such as 0x53, 0x51, 0x52, to show that handles are
    // kept as stored and not sorted. For a run, members holds just the two ends: 0x51 and 0x56
    // stand for the whole range, and the handles between them are not filled in.
    const Case cases[] = {
        {"R2000 2D: a run", DwgVersion::AC1015, 15, {0x51, 0x53}, true},
        {"R2000 3D: a run", DwgVersion::AC1015, 16, {0x51, 0x53}, true},
        {"R2000 polyface: a run", DwgVersion::AC1015, 29, {0x51, 0x56}, true},
        {"R2000 mesh: a run", DwgVersion::AC1015, 30, {0x51, 0x54}, true},
        {"R2004 2D: each vertex", DwgVersion::AC1018, 15, {0x53, 0x51, 0x52}, false},
        {"R2004 3D: none", DwgVersion::AC1018, 16, {}, false},
        {"R2018 polyface: each vertex and face", DwgVersion::AC1032, 29, {0x51, 0x52, 0x53}, false},
        {"R2010 mesh: each vertex", DwgVersion::AC1024, 30, {0x52, 0x51}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto frame = record_frame(c.version, [&](DwgStreamWriter& s) {
            // The count is taken from the list itself, so the handles written below agree with it
            // from AC1018 on.
            polyins_polyline_header(s, c.type, static_cast<std::int32_t>(c.vertices.size()));
            s.main.rl(MARKER);
            for (const Handle h : c.vertices)
                s.h(4, h);
            s.h(3, 0x60);
        });
        // A fresh result for each case, so that no handle of an earlier case can satisfy the
        // checks.
        DwgOwnedHandles owned;
        ASSERT_TRUE(polyins_polyline_arm(c.type, frame.streams(), polyins_context(c.version), owned));
        EXPECT_EQ(owned.members, c.vertices);
        EXPECT_EQ(owned.run, c.run);
        // The SEQEND is whatever handle follows the last member. Reading one member too few or too
        // many would put a vertex handle, or nothing valid, in its place.
        EXPECT_EQ(owned.seqend, 0x60u);
        EXPECT_EQ(dwg_read_raw_long(frame.streams().main), MARKER);
        // The marker proves only the main stream. This check covers the other end: no handle was
        // read beyond the record.
        EXPECT_FALSE(dwg_record_overrun(frame.streams()).has_value());
    }
}

// An owned-object count far beyond what the handle stream holds reads no more handles than fit,
// and a header too short for its handles is told as cut short.
TEST(DwgPolylineDecoders, OwnedHandlesBeyondTheRecordAreToldAsCutShort) {
    struct Case {
        const char* name;
        DwgVersion version;
        std::uint32_t count;
        std::vector<Handle> written;
    };
    // The first case announces about two billion vertices but stores two handles. The second
    // stores none at all, although an AC1015 header needs two for the run and one for the SEQEND;
    // its count of 0 is never written.
    const Case cases[] = {
        {"R2004: a count beyond the handles", DwgVersion::AC1018, 0x7FFFFFFF, {0x51, 0x52}},
        {"R2000: no room for the run", DwgVersion::AC1015, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto frame = record_frame(c.version, [&](DwgStreamWriter& s) {
            polyins_polyline_header(s, 15, static_cast<std::int32_t>(c.count));
            for (const Handle h : c.written)
                s.h(4, h);
        });
        DwgOwnedHandles owned;
        // The arm itself still succeeds on a record cut short. The damage is told by the overrun
        // check at the end, so a caller has to ask for it separately.
        ASSERT_TRUE(polyins_polyline_arm(15, frame.streams(), polyins_context(c.version), owned));
        EXPECT_LE(owned.members.size(), 16u);
        // Stops at the shorter of the two lists, as the arm may return fewer or more handles than
        // were written.
        for (std::size_t i = 0; i < c.written.size() && i < owned.members.size(); ++i)
            EXPECT_EQ(owned.members[i], c.written[i]);
        EXPECT_TRUE(dwg_record_overrun(frame.streams()).has_value());
    }
}

TEST(DwgPolylineDecoders, Vertex2DWidthsAndId) {
    struct Case {
        const char* name;
        DwgVersion version;
        // A negative start width is a short form: its magnitude applies to both ends and no end
        // width is stored. So -2.5 decodes as 2.5 and 2.5, whereas 1.0 is followed by its own end
        // width, 3.0.
        double start_written;
        double start;
        double end;
        std::int32_t id;
    };
    const Case cases[] = {
        {"a start width of -2.5 stands for both", DwgVersion::AC1015, -2.5, 2.5, 2.5, 0},
        {"two widths", DwgVersion::AC1018, 1.0, 1.0, 3.0, 0},
        {"AC1024 reads the vertex id", DwgVersion::AC1024, 1.0, 1.0, 3.0, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto frame = record_frame(c.version, [&](DwgStreamWriter& s) {
            s.main.rc(0x21).bd3(1.0, 2.0, 3.0).bd(c.start_written);
            if (c.start_written >= 0.0) s.main.bd(3.0);
            s.main.bd(0.5);
            // The id sits between the bulge and the tangent direction. If its version limit were
            // wrong, the tangent would be read from the wrong bits and the marker lost.
            if (c.version >= DwgVersion::AC1024) s.main.bl(17);
            s.main.bd(0.75).rl(MARKER);
        });
        EntityCommon common;
        common.handle = 0x77;
        auto record = dwg_vertex_2d_arm(frame.streams(), std::move(common), polyins_context(c.version));
        ASSERT_TRUE(record);
        const auto& v = std::get<DecodedVertex2D>(record->form);
        // The vertex takes its handle from the common data passed in, not from its own fields.
        EXPECT_EQ(v.handle, 0x77u);
        EXPECT_EQ(v.flags, 0x21);
        EXPECT_EQ(v.point, (Point3{1.0, 2.0, 3.0}));
        EXPECT_EQ(v.start_width, c.start);
        EXPECT_EQ(v.end_width, c.end);
        EXPECT_EQ(v.bulge, 0.5);
        EXPECT_EQ(v.id, c.id);
        EXPECT_EQ(v.tangent_direction, 0.75);
        EXPECT_EQ(dwg_read_raw_long(frame.streams().main), MARKER);
    }
}

TEST(DwgPolylineDecoders, Vertex3DAndFaceKeepTheirCommonData) {
    const DwgVersion v = DwgVersion::AC1015;
    EntityCommon common;
    common.handle = 0x90;
    common.layer = "L";
    auto vertex_frame = record_frame(v, [](DwgStreamWriter& s) { s.main.rc(0xC4).bd3(4.0, 5.0, 6.0); });
    // Passes a copy, because the same common data is used again for the face below.
    auto vertex = dwg_vertex_3d_arm(vertex_frame.streams(), EntityCommon(common), polyins_context(v));
    ASSERT_TRUE(vertex);
    const auto& v3 = std::get<DwgVertexRecord::Vertex3D>(vertex->form);
    EXPECT_EQ(v3.common.layer, "L");
    EXPECT_EQ(v3.vertex.handle, 0x90u);
    EXPECT_EQ(v3.vertex.flags, 0xC4);
    EXPECT_EQ(v3.vertex.point, (Point3{4.0, 5.0, 6.0}));
    // The indices are signed shorts, and the sign of -2 has to survive. The fourth index, 0, is
    // kept as well, so the array always has four entries.
    auto face_frame =
        record_frame(v, [](DwgStreamWriter& s) { s.main.bss(1).bss(-2).bss(3).bss(0).rl(MARKER); });
    auto face = dwg_vertex_pface_face_arm(face_frame.streams(), EntityCommon(common), polyins_context(v));
    ASSERT_TRUE(face);
    const auto& f = std::get<DwgVertexRecord::Face>(face->form);
    EXPECT_EQ(f.face.indices, (std::array<std::int16_t, 4>{1, -2, 3, 0}));
    EXPECT_EQ(f.common.layer, "L");
    EXPECT_EQ(dwg_read_raw_long(face_frame.streams().main), MARKER);
}

// ---- INSERT and MINSERT ------------------------------------------------------------------------

TEST(DwgInsertDecoder, ScaleFormsByVersion) {
    struct Case {
        const char* name;
        DwgVersion version;
        // Writes only the scale part. The insertion point before it and the rotation, normal and
        // flag after it are the same for each case.
        std::function<void(DwgStreamWriter&)> scale;
        Vector3 expected;
    };
    // With flags 0, x is stored raw and is the default for the other two: 2, then y 2 against 2,
    // then z 4 against 2. With flags 1 the default is a fixed 1. In the zero case y and z are
    // written against the stored 0, not against the 1e-12 that replaces it afterwards, so the
    // replacement must come after all three are read.
    const Case cases[] = {
        {"flags 0: x raw, y and z against x", DwgVersion::AC1015,
         [](DwgStreamWriter& s) { s.main.bb(0).rd(2.0).dd(2.0, 2.0).dd(4.0, 2.0); }, Vector3{2.0, 2.0, 4.0}},
        {"flags 1: x is 1, y and z against 1", DwgVersion::AC1018,
         [](DwgStreamWriter& s) { s.main.bb(1).dd(1.0, 1.0).dd(1.0, 1.0); }, Vector3{1.0, 1.0, 1.0}},
        {"flags 2: one value for all three", DwgVersion::AC1024,
         [](DwgStreamWriter& s) { s.main.bb(2).rd(2.5); }, Vector3{2.5, 2.5, 2.5}},
        {"flags 3: no value", DwgVersion::AC1032, [](DwgStreamWriter& s) { s.main.bb(3); },
         Vector3{1.0, 1.0, 1.0}},
        {"a zero scale becomes 1e-12, signs stay", DwgVersion::AC1015,
         [](DwgStreamWriter& s) { s.main.bb(0).rd(0.0).dd(2.0, 0.0).dd(-3.0, 0.0); },
         Vector3{1e-12, 2.0, -3.0}},
        {"AC1014: three BD without flags", DwgVersion::AC1014,
         [](DwgStreamWriter& s) { s.main.bd3(3.0, 4.0, 5.0); }, Vector3{3.0, 4.0, 5.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto frame = record_frame(c.version, [&](DwgStreamWriter& s) {
            s.main.bd3(10.0, 20.0, 30.0);
            c.scale(s);
            s.main.bd(0.5).bd3(0.0, 0.0, 1.0).b(true);
            // From R2004 on a reference with attributes counts the records it owns.
            if (c.version >= DwgVersion::AC1018) s.main.bl(0);
            s.h(5, 0x2A);
            s.main.rl(MARKER);
        });
        auto built = dwg_insert_arm(frame.streams(), EntityCommon{}, polyins_context(c.version));
        ASSERT_TRUE(built);
        const auto& insert = std::get<Insert>(built->as_variant());
        EXPECT_EQ(insert.insertion, (Point3{10.0, 20.0, 30.0}));
        EXPECT_EQ((Vector3{insert.scale_x, insert.scale_y, insert.scale_z}), c.expected);
        EXPECT_EQ(insert.rotation, 0.5);
        EXPECT_EQ(insert.block_record, std::optional<Handle>(0x2A));
        EXPECT_FALSE(insert.is_minsert);
        // The context names no class, so no further handle may be taken as a view representation.
        EXPECT_EQ(insert.view_representation_handle, std::nullopt);
        EXPECT_EQ(dwg_read_raw_long(frame.streams().main), MARKER);
    }
}

TEST(DwgInsertDecoder, BlockNamesAndTheViewRepresentationHandle) {
    struct Case {
        const char* name;
        const char* class_name;
        bool listed;
        std::string block_name;
        std::optional<Handle> view_representation;
    };
    const Case cases[] = {
        {"a block the drawing lists", "", true, "bloko", std::nullopt},
        {"a missing block is *U and the decimal handle", "", false, "*U42", std::nullopt},
        {"the view-representation class in lower case reads one more handle", "acdbviewrepblockreference",
         true, "bloko", 0x99},
        {"another class reads none", "ACDBVIEWREPBLOCKREFERENCEX", true, "bloko", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DwgVersion v = DwgVersion::AC1018;
        auto frame = record_frame(v, [&](DwgStreamWriter& s) {
            s.main.bd3(0.0, 0.0, 0.0).bb(3).bd(0.0).bd3(0.0, 0.0, 1.0).b(false);
            s.h(5, 0x2A);
            // This handle is written in each case, so whether it is read depends on the class name
            // alone.
            s.h(5, 0x99);
        });
        DwgNameIndex names;
        if (c.listed) names.block_names[0x2A] = "bloko";
        DwgEntityArmContext context = polyins_context(v);
        // The context keeps a pointer to the index, which therefore has to live until the arm has
        // returned.
        context.names = &names;
        context.class_dxf_name = c.class_name;
        EntityCommon common;
        common.layer = "L1";
        auto built = dwg_insert_arm(frame.streams(), std::move(common), context);
        ASSERT_TRUE(built);
        const auto& insert = std::get<Insert>(built->as_variant());
        EXPECT_EQ(insert.block_name, c.block_name);
        EXPECT_EQ(insert.common.layer, "L1");
        EXPECT_EQ(insert.view_representation_handle, c.view_representation);
    }
}

// What a reference with attributes names behind its block header handle: up to R2000 the first and
// the last ATTRIB and the SEQEND; from R2004 on the owned-object count (main stream; a MINSERT's
// before its array) and each ATTRIB, then the SEQEND. The view-representation class reads none.
TEST(DwgInsertDecoder, OwnedAttributeAndSeqendHandles) {
    struct Case {
        const char* name;
        DwgVersion version;
        // 7 is an INSERT and 8 a MINSERT. The code decides both whether an array is written and
        // which arm is called.
        DwgTypeCode code;
        bool has_attributes;
        // Above 0 it also selects the list form of the handles below. It may not exceed 3, the
        // length of the list written there.
        std::int32_t owned_count;
        std::string_view class_name;
        std::vector<Handle> attributes;
        bool run;
        Handle seqend;
    };
    const Case cases[] = {
        {"R14: a run and the SEQEND", DwgVersion::AC1014, 7, true, 0, "", {0x51, 0x53}, true, 0x54},
        {"R2000: a run and the SEQEND", DwgVersion::AC1015, 7, true, 0, "", {0x51, 0x53}, true, 0x54},
        {"R2004: each ATTRIB listed", DwgVersion::AC1018, 7, true, 3, "", {0x53, 0x51, 0x52}, false, 0x54},
        {"R2018: each ATTRIB listed", DwgVersion::AC1032, 7, true, 2, "", {0x53, 0x51}, false, 0x54},
        {"no attributes: nothing read", DwgVersion::AC1015, 7, false, 0, "", {}, false, 0},
        {"the view-representation class reads its own handle",
         DwgVersion::AC1015,
         7,
         true,
         0,
         "ACDBVIEWREPBLOCKREFERENCE",
         {},
         false,
         0},
        {"MINSERT R2000: a run and the SEQEND", DwgVersion::AC1015, 8, true, 0, "", {0x51, 0x53}, true, 0x54},
        {"MINSERT R2004: each ATTRIB listed", DwgVersion::AC1018, 8, true, 2, "", {0x53, 0x51}, false, 0x54},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto frame = record_frame(c.version, [&](DwgStreamWriter& s) {
            s.main.bd3(0.0, 0.0, 0.0);
            // AC1014 has no scale flags and stores three plain values. Later versions write flags
            // 3, which needs no value at all. Both mean a scale of 1.
            if (c.version >= DwgVersion::AC1015) {
                s.main.bb(3);
            } else {
                s.main.bd3(1.0, 1.0, 1.0);
            }
            s.main.bd(0.0).bd3(0.0, 0.0, 1.0).b(c.has_attributes);
            // The count comes straight after the flag it depends on, so for a MINSERT it stands
            // ahead of the array written next.
            if (c.has_attributes && c.version >= DwgVersion::AC1018) s.main.bl(c.owned_count);
            if (c.code == 8) s.main.bs(1).bs(1).bd(0.0).bd(0.0);
            s.h(5, 0x2A);
            if (c.owned_count > 0) {
                const Handle listed[] = {0x53, 0x51, 0x52};
                for (std::int32_t i = 0; i < c.owned_count; ++i)
                    s.h(4, listed[i]);
            } else if (c.has_attributes) {
                // The view-representation case also gets these two handles and the SEQEND behind
                // them. Its arm must take one as its own and report no owned handle, which is why
                // members is expected empty and seqend 0.
                s.h(4, 0x51).h(4, 0x53);
            }
            if (c.has_attributes) s.h(3, 0x54);
        });
        DwgEntityArmContext context = polyins_context(c.version);
        context.class_dxf_name = c.class_name;
        DwgOwnedHandles owned;
        // Both arms build the same Insert type, so the checks below serve either one.
        auto built = c.code == 7 ? dwg_insert_arm(frame.streams(), EntityCommon{}, context, owned)
                                 : dwg_minsert_arm(frame.streams(), EntityCommon{}, context, owned);
        ASSERT_TRUE(built);
        EXPECT_EQ(std::get<Insert>(built->as_variant()).block_record, std::optional<Handle>(0x2A));
        EXPECT_EQ(owned.members, c.attributes);
        EXPECT_EQ(owned.run, c.run);
        EXPECT_EQ(owned.seqend, c.seqend);
    }
}

// An owned-object count far beyond what the handle stream holds reads no more handles than fit.
TEST(DwgInsertDecoder, AHugeOwnedCountStaysWithinTheRecord) {
    const DwgVersion v = DwgVersion::AC1018;
    auto frame = record_frame(v, [](DwgStreamWriter& s) {
        s.main.bd3(0.0, 0.0, 0.0).bb(3).bd(0.0).bd3(0.0, 0.0, 1.0).b(true).bl(0x7FFFFFFF);
        // Behind the block header only three handles exist, while the count asks for about two
        // billion.
        s.h(5, 0x2A).h(4, 0x51).h(4, 0x52).h(3, 0x54);
    });
    DwgOwnedHandles owned;
    ASSERT_TRUE(dwg_insert_arm(frame.streams(), EntityCommon{}, polyins_context(v), owned));
    // The count rules the reading, so 0x54, meant as the SEQEND, is taken as a third member. Hence
    // at least three are expected, and the upper limit of 16 shows that reading stops near the end
    // of the stream.
    EXPECT_GE(owned.members.size(), 3u);
    EXPECT_LE(owned.members.size(), 16u);
    EXPECT_EQ(owned.members[0], 0x51u);
    EXPECT_EQ(owned.members[1], 0x52u);
}

// From R2004 on a MINSERT with attributes stores its owned-object count between the has-attributes
// flag and its array: the array reads after it, and the count says how many ATTRIB handles stand
// before the SEQEND. Without attributes no count is stored. Both streams end where the record's
// fields end.
TEST(DwgInsertDecoder, MInsertOwnedCountThenArrayFromR2004) {
    struct Case {
        const char* name;
        DwgVersion version;
        bool has_attributes;
        std::vector<Handle> attributes;
    };
    // The lists cover counts from 0 to 3. A count of 0 still has a SEQEND, whereas a MINSERT
    // without attributes has neither a count nor a SEQEND.
    const Case cases[] = {
        {"R2004: two ATTRIBs", DwgVersion::AC1018, true, {0x53, 0x51}},
        {"R2007: three ATTRIBs", DwgVersion::AC1021, true, {0x51, 0x52, 0x53}},
        {"R2018: one ATTRIB", DwgVersion::AC1032, true, {0x51}},
        {"R2004: a count of 0, the SEQEND only", DwgVersion::AC1018, true, {}},
        {"R2004: no attributes, no count", DwgVersion::AC1018, false, {}},
        {"R2010: no attributes, no count", DwgVersion::AC1024, false, {}},
    };
    // Does for the handle stream what the marker does for the main stream: it is written last and
    // must be the next handle once the arm is done.
    constexpr Handle AFTER = 0x77;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto frame = record_frame(c.version, [&](DwgStreamWriter& s) {
            s.main.bd3(1.0, 2.0, 0.0).bb(3).bd(0.0).bd3(0.0, 0.0, 1.0).b(c.has_attributes);
            if (c.has_attributes) s.main.bl(static_cast<std::uint32_t>(c.attributes.size()));
            // Columns come before rows, for the counts as for the spacings. A skipped owned count
            // would be read as the start of this array and upset all four values.
            s.main.bs(3).bs(2).bd(10.0).bd(20.0).rl(MARKER);
            s.h(5, 0x2A);
            for (const Handle h : c.attributes)
                s.h(4, h);
            if (c.has_attributes) s.h(3, 0x54);
            s.h(5, AFTER);
        });
        DwgOwnedHandles owned;
        auto built = dwg_minsert_arm(frame.streams(), EntityCommon{}, polyins_context(c.version), owned);
        ASSERT_TRUE(built);
        const auto& insert = std::get<Insert>(built->as_variant());
        EXPECT_TRUE(insert.is_minsert);
        EXPECT_EQ(insert.column_count, 3);
        EXPECT_EQ(insert.row_count, 2);
        EXPECT_EQ(insert.column_spacing, 10.0);
        EXPECT_EQ(insert.row_spacing, 20.0);
        EXPECT_EQ(insert.block_record, std::optional<Handle>(0x2A));
        EXPECT_EQ(owned.members, c.attributes);
        EXPECT_FALSE(owned.run);
        EXPECT_EQ(owned.seqend, c.has_attributes ? Handle{0x54} : Handle{0});
        EXPECT_EQ(dwg_read_raw_long(frame.streams().main), MARKER);
        // Reading this handle next proves that exactly the block header, the counted ATTRIBs and,
        // with attributes, the SEQEND were consumed.
        EXPECT_EQ(read_handle_reference(frame.streams()), AFTER);
    }
}

// A MINSERT's owned-object count far beyond what the handle stream holds reads no more handles
// than fit, as an INSERT's does, and leaves its array as stored.
TEST(DwgInsertDecoder, AHugeMInsertOwnedCountStaysWithinTheRecord) {
    const DwgVersion v = DwgVersion::AC1018;
    auto frame = record_frame(v, [](DwgStreamWriter& s) {
        s.main.bd3(0.0, 0.0, 0.0).bb(3).bd(0.0).bd3(0.0, 0.0, 1.0).b(true).bl(0x7FFFFFFF);
        // The array lies in the main stream and the surplus reading happens in the handle stream,
        // so the grid must decode unharmed despite the impossible count.
        s.main.bs(4).bs(5).bd(1.5).bd(2.5);
        s.h(5, 0x2A).h(4, 0x51).h(4, 0x52).h(3, 0x54);
    });
    DwgOwnedHandles owned;
    auto built = dwg_minsert_arm(frame.streams(), EntityCommon{}, polyins_context(v), owned);
    ASSERT_TRUE(built);
    const auto& insert = std::get<Insert>(built->as_variant());
    EXPECT_EQ(insert.column_count, 4);
    EXPECT_EQ(insert.row_count, 5);
    EXPECT_EQ(insert.column_spacing, 1.5);
    EXPECT_EQ(insert.row_spacing, 2.5);
    // Ends the test here if too few handles came back, since the checks below index the list.
    ASSERT_GE(owned.members.size(), 3u);
    EXPECT_LE(owned.members.size(), 16u);
    EXPECT_EQ(owned.members[0], 0x51u);
    EXPECT_EQ(owned.members[1], 0x52u);
}

// The plain form of AC1015: without attributes the array directly follows the flag in the main
// stream, and the block header is the only handle.
TEST(DwgInsertDecoder, MInsertGrid) {
    const DwgVersion v = DwgVersion::AC1015;
    auto frame = record_frame(v, [](DwgStreamWriter& s) {
        s.main.bd3(1.0, 2.0, 0.0).bb(3).bd(0.0).bd3(0.0, 0.0, 1.0).b(false);
        s.h(5, 0x2A);
        s.main.bs(3).bs(2).bd(10.0).bd(20.0).rl(MARKER);
    });
    auto built = dwg_minsert_arm(frame.streams(), EntityCommon{}, polyins_context(v));
    ASSERT_TRUE(built);
    const auto& insert = std::get<Insert>(built->as_variant());
    EXPECT_EQ(insert.column_count, 3);
    EXPECT_EQ(insert.row_count, 2);
    EXPECT_EQ(insert.column_spacing, 10.0);
    EXPECT_EQ(insert.row_spacing, 20.0);
    EXPECT_TRUE(insert.is_minsert);
    // No name index is set in the context, so the block counts as missing and is named from its
    // handle, 0x2A, in decimal.
    EXPECT_EQ(insert.block_name, "*U42");
    EXPECT_EQ(dwg_read_raw_long(frame.streams().main), MARKER);
}

}  // namespace
}  // namespace cad
