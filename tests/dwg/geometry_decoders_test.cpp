// The decoders and entity arms of the simple geometry kinds: LINE's chained defaults, 3DFACE by
// version, the thickness and extrusion forms, RAY and XLINE directions, SOLID and TRACE corners,
// SHAPE, SPLINE scenarios and counts, HELIX, and the registry rows that turn each record into its
// entity through the dispatcher, cut and damaged records included.

#include <cmath>
#include <functional>
#include <memory>
#include <new>
#include <numbers>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/object_reader/common_data.h"
#include "core/dwg/object_reader/entities/geometry.h"
#include "core/dwg/object_reader/record_dispatch.h"
#include "core/model/entities/area_kinds.h"
#include "core/model/entities/modeler.h"
#include "core/model/entities/points_curves.h"
#include "core/model/entities/texts.h"
#include "tests/support/dwg_bit_writer.h"
#include "tests/support/dwg_cut_short.h"

namespace cad {
namespace {

using test::DwgRecordWriter;
using test::DwgStreamWriter;

// The handle written in each record's common data. `geom_dispatch` adds the record's index to it
// for the catalog handles.
constexpr Handle GEOM_OWN = 0x4B0;
constexpr Handle GEOM_LAYER = 0x10;
constexpr Handle GEOM_MODEL_SPACE = 0x1F;
// Written right behind the fields under test and read back after decoding. A decoder that takes
// one bit too many or too few misses this value, even when its fields look right.
constexpr std::uint32_t GEOM_MARKER = 0x5A5A5A5A;
// A class number standing for HELIX's class.
constexpr std::uint16_t GEOM_HELIX_CLASS = 500;
// The code the catalog gives the dispatcher for HELIX, 65521. It never goes into a record:
// `geom_dispatch` writes `GEOM_HELIX_CLASS` there in its place.
constexpr DwgTypeCode GEOM_HELIX_CODE = 0x10000 - 15;

// Picks the older layout: plain doubles for points, the layer handle early in the common data and
// no lineweight byte. Of the versions used here only AC1014 takes it.
bool geom_r13(DwgVersion v) {
    return v < DwgVersion::AC1015;
}

// The common entity data in the version's form: no extended data, no graphics, model space, no
// reactors or extension dictionary, layer GEOM_LAYER, everything by layer, visible.
void geom_write_common(DwgRecordWriter& rw) {
    // The reader takes these fields by position, so a field written out of order or for the wrong
    // version shifts everything behind it, the entity's own fields included. Handles go to their
    // own stream, where the same rule holds among themselves.
    const DwgVersion v = rw.streams.version;
    test::DwgBitWriter& m = rw.streams.main;
    test::DwgBitWriter& hs = rw.streams.handles;
    m.h(0, GEOM_OWN).bs(0);
    m.b(false);
    if (geom_r13(v)) rw.rl_main_bit_size();
    // Mode 2 places the entity in model space and lets the record leave out an owner handle. The
    // decoded owner therefore comes from `DwgChunkContext::model_space`.
    m.bb(2);
    // A reactor count of zero means that no reactor handles come first in the handle stream.
    m.bl(0);
    // Before AC1018 a missing extension dictionary is a null handle. From AC1018 on a set bit says
    // it is missing, and then no handle may be written.
    if (v < DwgVersion::AC1018) {
        hs.h(3, 0);
    } else {
        m.b(true);
    }
    if (v >= DwgVersion::AC1027) m.b(false);
    // The layer handle comes here for AC1014 but after the color and linetype scale from AC1015
    // on. The handle stream is the same in both cases, and only the bits of the main stream around
    // it differ.
    if (geom_r13(v)) {
        hs.h(5, GEOM_LAYER);
        m.b(true);
    }
    if (v < DwgVersion::AC1018) m.b(true);
    // Color 256 is the index for "by layer".
    m.bs(256);
    m.bd(1.0);
    if (!geom_r13(v)) {
        hs.h(5, GEOM_LAYER);
        m.bb(0);
    }
    // Material and shadow flags came with AC1021, the three visual style bits below with AC1024.
    // Each is zero, so no further handles follow.
    if (v >= DwgVersion::AC1021) m.bb(0).rc(0);
    if (!geom_r13(v)) m.bb(0);
    if (v >= DwgVersion::AC1024) m.b(false).b(false).b(false);
    m.bs(0);
    if (!geom_r13(v)) m.rc(29);
}

// Writes the common data first and then lets the callback append the entity's own fields to the
// same streams, so a callback starts exactly where a decoder does. The stored type is the number
// framed into the record, which for HELIX is a class number.
test::Bytes geom_record_bytes(DwgVersion v, std::uint16_t stored_type,
                              const std::function<void(DwgStreamWriter&)>& write) {
    DwgRecordWriter rw(v);
    geom_write_common(rw);
    write(rw.streams);
    return rw.build(stored_type);
}

// One record framed and read up to the end of its common entity data.
struct GeomRecord {
    // Held by pointer so that the reader keeps its address when the struct is moved, and anything
    // in `record` that refers to it stays valid.
    std::unique_ptr<DwgObjectReader> reader;
    DwgObjectRecord record;
    DwgStreamSet& streams() { return record.streams; }
    // Reads 32 bits from wherever the decoder stopped and moves the stream on, so call it once and
    // only after decoding.
    std::uint32_t marker() { return dwg_read_raw_long(record.streams.main); }
};

// Leaves the main stream at the first field of the entity, ready for a direct call of one decoder.
// The default type 19 is LINE's; the tests of other decoders can keep it because they bypass the
// registry, which is what would choose a decoder by type.
GeomRecord geom_record(DwgVersion v, const std::function<void(DwgStreamWriter&)>& write,
                       std::uint16_t stored_type = 19) {
    GeomRecord g;
    g.reader =
        std::make_unique<DwgObjectReader>(dwg_object_reader_new(geom_record_bytes(v, stored_type, write), v,
                                                                {}, platform::TextEncoding::Windows1252)
                                              .value());
    // The section holds this one record, so it starts at offset 0.
    g.record = dwg_read_object_record(*g.reader, 0).value();
    (void)dwg_read_entity_common(g.record.streams, stored_type);
    return g;
}

// Records decoded through the dispatcher, one after the other, into one fragment.
struct GeomDispatch {
    // The context in `geom_dispatch` borrows pointers to these members, so the whole struct sits
    // on the heap and keeps one address while records are decoded and after it is returned.
    std::unique_ptr<DwgObjectReader> reader;
    // Left empty, so no handle resolves to a name and the entities show the fallback names, such
    // as layer "0" and style "Standard".
    DwgNameIndex names;
    // HELIX has no fixed type number. Its class number must be listed here as an entity class and
    // mapped to its DXF name below for the record to count as a HELIX entity.
    std::unordered_set<std::uint16_t> entity_classes{GEOM_HELIX_CLASS};
    std::unordered_map<std::uint16_t, std::string> class_names;
    std::unordered_map<std::uint16_t, std::string> class_dxf_names{{GEOM_HELIX_CLASS, "HELIX"}};
    DwgDocumentFragment fragment;
};

struct GeomRecordInput {
    DwgTypeCode code;
    std::function<void(DwgStreamWriter&)> write;
};

// Joins the records into one section, notes in the catalog where each begins, and then decodes
// them in order into one fragment. The entities and diagnostics of all the records therefore
// gather in the same lists.
std::unique_ptr<GeomDispatch> geom_dispatch(DwgVersion v, const std::vector<GeomRecordInput>& records) {
    auto d = std::make_unique<GeomDispatch>();
    test::Bytes section;
    std::vector<DwgRecordCatalogEntry> entries;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const GeomRecordInput& input = records[i];
        // Code 18 is stored as 18, while code 65521 is stored as class number 500. The catalog
        // entry carries both numbers.
        const std::uint16_t stored = input.code == GEOM_HELIX_CODE ? GEOM_HELIX_CLASS : input.code;
        const test::Bytes bytes = geom_record_bytes(v, stored, input.write);
        // The offset is the section's size before this record is appended: 0 for the first, the
        // first record's length for the second. The catalog handle goes up by one per record
        // although every record's own data says `GEOM_OWN`, and this lets the fault hook pick out
        // the first record.
        entries.push_back({GEOM_OWN + i, static_cast<std::int64_t>(section.size()), stored, input.code});
        section.insert(section.end(), bytes.begin(), bytes.end());
    }
    d->reader = std::make_unique<DwgObjectReader>(
        dwg_object_reader_new(section, v, {}, platform::TextEncoding::Windows1252).value());
    DwgChunkContext context;
    context.reader = d->reader.get();
    context.version = v;
    context.model_space = GEOM_MODEL_SPACE;
    context.names = &d->names;
    context.entity_class_numbers = &d->entity_classes;
    context.class_names = &d->class_names;
    context.class_dxf_names = &d->class_dxf_names;
    for (const DwgRecordCatalogEntry& entry : entries)
        dwg_decode_record_contained(context, entry, d->fragment);
    return d;
}

// The one entity of a single record decoded through the dispatcher.
Entity geom_entity(DwgVersion v, DwgTypeCode code, const std::function<void(DwgStreamWriter&)>& write) {
    auto d = geom_dispatch(v, {{code, write}});
    // A record meant to be whole must decode without any diagnostic, so a note about a cut record
    // fails the test even if the values match.
    EXPECT_TRUE(d->fragment.diagnostics.empty());
    // The fatal `ASSERT_` macros work only in functions that return void. This one records the
    // failure and returns an empty entity instead of reading past the list.
    if (d->fragment.entities.size() != 1) {
        ADD_FAILURE() << "expected one entity, got " << d->fragment.entities.size();
        return Entity{};
    }
    return *d->fragment.entities[0];
}

// Allows a few units in the last place, which results of a division such as the unit directions of
// RAY need. Values that are only stored and read back are often compared exactly elsewhere.
void geom_expect_point(const Point3& got, const Point3& want) {
    EXPECT_DOUBLE_EQ(got.x, want.x);
    EXPECT_DOUBLE_EQ(got.y, want.y);
    EXPECT_DOUBLE_EQ(got.z, want.z);
}

void geom_expect_vector(const Vector3& got, const Vector3& want) {
    geom_expect_point(Point3{got.x, got.y, got.z}, Point3{want.x, want.y, want.z});
}

TEST(DwgGeometryLine, EndPointsByVersion) {
    struct Case {
        const char* name;
        DwgVersion version;
        // When set, neither z is in the record and both must decode as 0.
        bool z_is_zero;
        Point3 start;
        Point3 end;
        double thickness;
        Vector3 extrusion;
    };
    const Case cases[] = {
        {"AC1014: two 3BD", DwgVersion::AC1014, false, {1, 2, 3}, {4, 5, 6}, 0.5, {0, 0, 1}},
        {"AC1015 z-is-zero: no z read", DwgVersion::AC1015, true, {1.5, -2, 0}, {7, 8, 0}, 0, {0, 0, 1}},
        {"AC1018 with z", DwgVersion::AC1018, false, {1, 2, 3}, {-4, 5.25, 6}, 2, {0, 1, 0}},
        {"AC1032 end equal to start: the DD default",
         DwgVersion::AC1032,
         false,
         {9, 9, 9},
         {9, 9, 9},
         0,
         {0, 0, 1}},
        {"AC1024 end x equal to start x only",
         DwgVersion::AC1024,
         false,
         {3, 1, 2},
         {3, 2, 2},
         0,
         {0, 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeomRecord g = geom_record(c.version, [&](DwgStreamWriter& s) {
            if (geom_r13(c.version)) {
                // AC1014 stores two full points one after the other, with no z flag and no
                // defaults.
                s.main.bd3(c.start.x, c.start.y, c.start.z).bd3(c.end.x, c.end.y, c.end.z);
            } else {
                s.main.b(c.z_is_zero);
                // Start and end are interleaved by axis because each end value is coded against
                // the start value just read. With start x 3 and end x 3 the end x shrinks to a
                // two-bit "same as default", while end y 2 against start y 1 needs stored bytes.
                s.main.rd(c.start.x).dd(c.end.x, c.start.x).rd(c.start.y).dd(c.end.y, c.start.y);
                if (!c.z_is_zero) s.main.rd(c.start.z).dd(c.end.z, c.start.z);
            }
            // From AC1015 on a thickness of 0 and an extrusion of (0, 0, 1) take one bit each, and
            // other values follow a cleared bit. The rows mix both so that each form is read at
            // least once.
            s.main.bt(c.thickness).be(c.extrusion.x, c.extrusion.y, c.extrusion.z).rl(GEOM_MARKER);
        });
        const DecodedLine r = decode_line(g.streams(), !geom_r13(c.version)).value();
        geom_expect_point(r.start, c.start);
        geom_expect_point(r.end, c.end);
        EXPECT_EQ(r.thickness, c.thickness);
        geom_expect_vector(r.extrusion, c.extrusion);
        EXPECT_EQ(g.marker(), GEOM_MARKER);
    }
}

TEST(DwgGeometryFace3D, CornersAndEdgesByVersion) {
    struct Case {
        const char* name;
        DwgVersion version;
        // When set, no edge flags are stored and the decoder must report 0. The AC1014 form has no
        // such bit and stores the flags each time.
        bool has_no_flags;
        bool z_is_zero;
        std::uint16_t edges;
        Point3 corners[4];
    };
    const Case cases[] = {
        {"AC1014: twelve BD and a BS",
         DwgVersion::AC1014,
         false,
         false,
         5,
         {{0, 0, 1}, {1, 0, 1}, {1, 1, 2}, {0, 1, 2}}},
        {"AC1015 with flags and z",
         DwgVersion::AC1015,
         false,
         false,
         10,
         {{0, 0, 1}, {1, 0, 1}, {1, 1, 2}, {0, 1, 2}}},
        {"AC1018 no flags, z is zero",
         DwgVersion::AC1018,
         true,
         true,
         0,
         {{2, 3, 0}, {4, 3, 0}, {4, 6, 0}, {4, 6, 0}}},
        {"AC1032 repeated corners take the defaults",
         DwgVersion::AC1032,
         false,
         false,
         15,
         {{5, 5, 5}, {5, 5, 5}, {6, 5, 5}, {6, 5, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeomRecord g = geom_record(c.version, [&](DwgStreamWriter& s) {
            if (geom_r13(c.version)) {
                for (const Point3& p : c.corners)
                    s.main.bd3(p.x, p.y, p.z);
                s.main.bs(c.edges);
            } else {
                s.main.b(c.has_no_flags).b(c.z_is_zero);
                s.main.rd(c.corners[0].x).rd(c.corners[0].y);
                // The z flag drops only the first corner's z, which then counts as 0. The later
                // corners still store their z against the one before, so in the AC1018 row each z
                // is a two-bit default.
                if (!c.z_is_zero) s.main.rd(c.corners[0].z);
                // The default is the previous corner, not the first. In the AC1032 row corner 3
                // has x 6 against a default of 5 and is stored, and corner 4 then takes 6 from
                // corner 3; a decoder that defaulted to corner 1 would give 5.
                for (int i = 1; i < 4; ++i) {
                    s.main.dd(c.corners[i].x, c.corners[i - 1].x)
                        .dd(c.corners[i].y, c.corners[i - 1].y)
                        .dd(c.corners[i].z, c.corners[i - 1].z);
                }
                if (!c.has_no_flags) s.main.bs(c.edges);
            }
            s.main.rl(GEOM_MARKER);
        });
        const DecodedFace3D r = decode_3dface(g.streams(), !geom_r13(c.version)).value();
        geom_expect_point(r.corner_1, c.corners[0]);
        geom_expect_point(r.corner_2, c.corners[1]);
        geom_expect_point(r.corner_3, c.corners[2]);
        geom_expect_point(r.corner_4, c.corners[3]);
        EXPECT_EQ(r.invisible_edges, c.edges);
        EXPECT_EQ(g.marker(), GEOM_MARKER);
    }
}

// POINT, CIRCLE, ARC, ELLIPSE and SHAPE through their registry rows, in the thickness and
// extrusion forms of AC1014 and of AC1015 on.
TEST(DwgGeometryArms, PlainKindsByVersion) {
    for (const DwgVersion v :
         {DwgVersion::AC1014, DwgVersion::AC1015, DwgVersion::AC1021, DwgVersion::AC1032}) {
        SCOPED_TRACE(dwg_version_name(v));
        {
            // Thickness and extrusion come before the x axis angle, so a misread short form of
            // either would spoil the angle.
            const Entity e = geom_entity(
                v, 27, [](DwgStreamWriter& s) { s.main.bd3(1, 2, 3).bt(0.25).be(0, 0, 1).bd(0.5); });
            const auto& p = std::get<Point>(e);
            geom_expect_point(p.location, {1, 2, 3});
            EXPECT_EQ(p.thickness, 0.25);
            geom_expect_vector(p.normal, {0, 0, 1});
            EXPECT_EQ(p.x_axis_angle, 0.5);
            EXPECT_EQ(p.common.handle, GEOM_OWN);
            // The record carries no owner handle, so this value can only have come from the
            // context.
            EXPECT_EQ(p.common.owner, GEOM_MODEL_SPACE);
            // The layer handle is in the record, but the name index is empty, so the name falls
            // back to "0".
            EXPECT_EQ(p.common.layer, "0");
        }
        {
            // Normal (0, 0, -1) differs from the default only in sign, and so must be stored in
            // full in every version.
            const Entity e = geom_entity(
                v, 18, [](DwgStreamWriter& s) { s.main.bd3(-1, 0, 4).bd(2.5).bt(0).be(0, 0, -1); });
            const auto& c = std::get<Circle>(e);
            geom_expect_point(c.center, {-1, 0, 4});
            EXPECT_EQ(c.radius, 2.5);
            EXPECT_EQ(c.thickness, 0.0);
            geom_expect_vector(c.normal, {0, 0, -1});
        }
        {
            // The two angles come last, behind the thickness and extrusion, not next to the
            // radius.
            const Entity e = geom_entity(v, 17, [](DwgStreamWriter& s) {
                s.main.bd3(5, 6, 0).bd(8.25).bt(1).be(0, 0, 1).bd(0.1).bd(3.0);
            });
            const auto& a = std::get<Arc>(e);
            geom_expect_point(a.center, {5, 6, 0});
            EXPECT_EQ(a.radius, 8.25);
            EXPECT_EQ(a.thickness, 1.0);
            EXPECT_EQ(a.start_angle, 0.1);
            EXPECT_EQ(a.end_angle, 3.0);
        }
        {
            // Three plain BD for the extrusion whatever the version.
            const Entity e = geom_entity(v, 35, [](DwgStreamWriter& s) {
                s.main.bd3(1, 1, 0).bd3(4, 0, 0).bd3(0, 0, 1).bd(0.25).bd(0.5).bd(6.0);
            });
            const auto& el = std::get<Ellipse>(e);
            geom_expect_point(el.center, {1, 1, 0});
            geom_expect_vector(el.major_axis, {4, 0, 0});
            geom_expect_vector(el.normal, {0, 0, 1});
            EXPECT_EQ(el.ratio, 0.25);
            EXPECT_EQ(el.start_parameter, 0.5);
            EXPECT_EQ(el.end_parameter, 6.0);
        }
        {
            const Entity e = geom_entity(v, 33, [](DwgStreamWriter& s) {
                // The thickness is a plain double here, not the form that shortens 0 to one bit,
                // and the extrusion is three plain doubles in every version. The size, rotation, x
                // scale and oblique angle all differ, so two swapped fields would show.
                s.main.bd3(6, 6, 0)
                    .bd(1.5)
                    .bd(std::numbers::pi / 6)
                    .bd(0.75)
                    .bd(0.2)
                    .bd(0.5)
                    .bs(134)
                    .bd3(0, 0, 1);
                // Goes into the handle stream behind the common handles, so it is read as the
                // style only if those were all taken first.
                s.h(5, 0);
            });
            const auto& sh = std::get<Shape>(e);
            geom_expect_point(sh.insertion, {6, 6, 0});
            EXPECT_EQ(sh.size, 1.5);
            EXPECT_DOUBLE_EQ(sh.rotation, std::numbers::pi / 6);
            EXPECT_EQ(sh.x_scale, 0.75);
            EXPECT_EQ(sh.oblique, 0.2);
            EXPECT_EQ(sh.thickness, 0.5);
            EXPECT_EQ(sh.shape_number, 134u);
            // The style handle is kept even when it is 0; its name falls back.
            EXPECT_EQ(sh.dwg_value, std::optional<std::uint64_t>(0));
            EXPECT_EQ(sh.style, "Standard");
        }
    }
}

// Calls the registry row's arm directly because `geom_dispatch` starts with an empty name index.
// Here the style handle 0x45 has an entry, so its name must be used and the handle kept beside it.
TEST(DwgGeometryArms, ShapeStyleByHandle) {
    const DwgVersion v = DwgVersion::AC1018;
    GeomRecord g = geom_record(
        v,
        [](DwgStreamWriter& s) {
            s.main.bd3(0, 0, 0).bd(1).bd(0).bd(1).bd(0).bd(0).bs(1).bd3(0, 0, 1);
            s.h(5, 0x45);
        },
        33);
    DwgNameIndex names;
    names.text_style_names.emplace(0x45, "ltypeshp");
    DwgEntityArmContext context;
    context.family = DwgFormatFamily::R2004;
    context.version = v;
    context.names = &names;
    const DwgDecoderEntry* row = dwg_find_decoder(33);
    ASSERT_TRUE(row && row->arm);
    // The arm takes the streams just behind the common data, where `geom_record` left them. The
    // common part is passed in separately and may be empty here, since only the style is checked.
    const Entity e = row->arm(g.streams(), EntityCommon{}, context).value();
    EXPECT_EQ(std::get<Shape>(e).style, "ltypeshp");
    EXPECT_EQ(std::get<Shape>(e).dwg_value, std::optional<std::uint64_t>(0x45));
}

// The stored direction is scaled to unit length: (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8).
// A zero vector has no direction and must stay zero, as dividing by its length would give NaN.
TEST(DwgGeometryArms, RayAndXLineDirections) {
    struct Case {
        DwgTypeCode code;
        Vector3 stored;
        Vector3 expected;
    };
    const Case cases[] = {
        {41, {0, 0, 2}, {0, 0, 1}},
        {41, {0, 0, 0}, {0, 0, 0}},
        {40, {0, 3, 4}, {0, 0.6, 0.8}},
        {40, {-5, 0, 0}, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const Entity e = geom_entity(DwgVersion::AC1015, c.code, [&](DwgStreamWriter& s) {
            s.main.bd3(1, 2, 3).bd3(c.stored.x, c.stored.y, c.stored.z);
        });
        // `std::get_if` gives null when the entity is of another kind, and the cast to the shared
        // base keeps it null. Rows that mixed up RAY and XLINE would therefore fail at the
        // assertion below.
        const RayLine* line = c.code == 41 ? static_cast<const RayLine*>(std::get_if<XLine>(&e))
                                           : static_cast<const RayLine*>(std::get_if<Ray>(&e));
        ASSERT_NE(line, nullptr);
        geom_expect_point(line->base_point, {1, 2, 3});
        geom_expect_vector(line->direction, c.expected);
    }
}

// The record holds one elevation and four flat corners, and the decoder must put the elevation
// into each corner's z: (1, 0) at 2.0 becomes (1, 0, 2). Both codes build a `Solid`, and
// `dwg_flag` tells them apart, true for 32 and false for 31.
TEST(DwgGeometryArms, SolidAndTraceCornersAtTheElevation) {
    struct Case {
        DwgVersion version;
        DwgTypeCode code;
        bool trace;
        double thickness;
        Vector3 extrusion;
    };
    const Case cases[] = {
        {DwgVersion::AC1014, 32, true, 0.5, {0, 0, 1}},
        {DwgVersion::AC1015, 32, true, 0.0, {0, 0, 1}},
        {DwgVersion::AC1018, 31, false, 1.0, {0, 0, -1}},
        {DwgVersion::AC1032, 31, false, 0.0, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(dwg_version_name(c.version));
        const Entity e = geom_entity(c.version, c.code, [&](DwgStreamWriter& s) {
            s.main.bt(c.thickness).bd(2.0).rd2(0, 0).rd2(1, 0).rd2(0, 1).rd2(1, 1);
            s.main.be(c.extrusion.x, c.extrusion.y, c.extrusion.z);
        });
        const auto& solid = std::get<Solid>(e);
        EXPECT_EQ(solid.dwg_flag, c.trace);
        geom_expect_point(solid.corner_1, {0, 0, 2});
        geom_expect_point(solid.corner_2, {1, 0, 2});
        geom_expect_point(solid.corner_3, {0, 1, 2});
        geom_expect_point(solid.corner_4, {1, 1, 2});
        EXPECT_EQ(solid.thickness, c.thickness);
        geom_expect_vector(solid.normal, c.extrusion);
    }
}

// The fields of a control-point spline, written in order.
void geom_write_control_spline(test::DwgBitWriter& m, std::int32_t knot_count, std::int32_t control_count,
                               const std::vector<double>& knots, const std::vector<Point3>& controls,
                               const std::vector<double>& weights) {
    // The three bits are rational, closed and periodic. Closed differs from its neighbours and the
    // two tolerances differ from each other, so fields read in the wrong order show up in the
    // checks.
    m.b(true).b(false).b(true).bd(1e-10).bd(1e-9);
    // The counts are passed apart from the vectors so that a test can state more items than it
    // writes, or a negative number. Valid input needs them equal to the vectors' sizes.
    m.bls(knot_count).bls(control_count).b(!weights.empty());
    for (double k : knots)
        m.bd(k);
    // Each weight follows its own point rather than coming in a list at the end, so a wrong weight
    // bit shifts every point after the first.
    for (std::size_t i = 0; i < controls.size(); ++i) {
        m.bd3(controls[i].x, controls[i].y, controls[i].z);
        if (!weights.empty()) m.bd(weights[i]);
    }
}

// Unlike the control-point form, this one takes its count from the points, so it can't state a
// wrong one. The tangents lie along different axes so that swapping begin and end is noticed.
void geom_write_fit_spline(test::DwgBitWriter& m, const std::vector<Point3>& fits) {
    m.bd(1e-6).bd3(1, 0, 0).bd3(0, 1, 0).bl(static_cast<std::uint32_t>(fits.size()));
    for (const Point3& p : fits)
        m.bd3(p.x, p.y, p.z);
}

// Before AC1027 the stored scenario decides the form. From AC1027 on it is ignored: the record has
// fit points when flag 8 is set and the parameterization is not 15, and control points otherwise.
// So stored 1 with flag 8 and parameterization 2 reads fit points, while stored 2 with flag 4
// alone reads control points.
TEST(DwgGeometrySpline, ScenarioByVersionAndFlags) {
    const std::vector<double> knots{0, 0, 0, 1, 1, 1};
    const std::vector<Point3> controls{{0, 0, 0}, {1, 2, 0}, {3, 0, 0}};
    const std::vector<Point3> fits{{0, 0, 0}, {1, 1, 0}, {2, 0, 1}};
    struct Case {
        const char* name;
        DwgVersion version;
        std::uint32_t stored_scenario;
        std::uint32_t flags;
        std::uint32_t knot_parameterization;
        bool fit;     // the record carries the fit-point form
        bool closed;  // the fit form's closed flag
        std::vector<double> weights;
    };
    const Case cases[] = {
        {"AC1015 control points, weighted", DwgVersion::AC1015, 1, 0, 0, false, false, {1, 0.5, 1}},
        {"AC1018 control points, not weighted", DwgVersion::AC1018, 1, 0, 0, false, false, {}},
        {"AC1024 fit points, never closed before AC1027", DwgVersion::AC1024, 2, 0, 0, true, false, {}},
        {"AC1027 stored 1, flag 8 and parameterization 2: fit points",
         DwgVersion::AC1027,
         1,
         8,
         2,
         true,
         false,
         {}},
        {"AC1032 fit points closed by flag 4", DwgVersion::AC1032, 1, 8 | 4, 0, true, true, {}},
        {"AC1032 parameterization 15 keeps control points", DwgVersion::AC1032, 2, 8, 15, false, false, {}},
        {"AC1027 stored 2 without flag 8: control points",
         DwgVersion::AC1027,
         2,
         4,
         0,
         false,
         false,
         {2, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeomRecord g = geom_record(c.version, [&](DwgStreamWriter& s) {
            s.main.bl(c.stored_scenario);
            // These two fields exist only from AC1027 on. Reading them in an older record would
            // take the degree for the flags.
            if (c.version >= DwgVersion::AC1027) s.main.bl(c.flags).bl(c.knot_parameterization);
            s.main.bl(3);
            if (c.fit) {
                geom_write_fit_spline(s.main, fits);
            } else {
                geom_write_control_spline(s.main, 6, 3, knots, controls, c.weights);
            }
            s.main.rl(GEOM_MARKER);
        });
        const DecodedSpline r = decode_spline(g.streams(), c.version).value();
        // The decoder reports the form it really read, not the number stored: a stored 1 can come
        // back as 2, and a stored 2 as 1.
        EXPECT_EQ(r.scenario, c.fit ? 2 : 1);
        EXPECT_EQ(r.degree, 3u);
        EXPECT_EQ(r.spline_flags, c.version >= DwgVersion::AC1027 ? c.flags : 0u);
        if (c.fit) {
            ASSERT_EQ(r.fit_points.size(), fits.size());
            geom_expect_point(r.fit_points[2], fits[2]);
            geom_expect_vector(r.begin_tangent, {1, 0, 0});
            geom_expect_vector(r.end_tangent, {0, 1, 0});
            EXPECT_EQ(r.fit_tolerance, 1e-6);
            // The fit form has no closed bit of its own. From AC1027 on it is closed by flag 4, as
            // with flags 12 in the AC1032 row, and in older records it is never closed.
            EXPECT_EQ(r.closed, c.closed);
            EXPECT_FALSE(r.rational);
            EXPECT_FALSE(r.periodic);
            EXPECT_TRUE(r.knots.empty());
            EXPECT_TRUE(r.control_points.empty());
        } else {
            EXPECT_TRUE(r.rational);
            // A control-point spline takes this from its own bit, which is written as false. The
            // last row sets flag 4 as well, and that must not close it.
            EXPECT_FALSE(r.closed);
            EXPECT_TRUE(r.periodic);
            EXPECT_EQ(r.knot_tolerance, 1e-10);
            EXPECT_EQ(r.control_point_tolerance, 1e-9);
            EXPECT_EQ(r.knots, knots);
            ASSERT_EQ(r.control_points.size(), controls.size());
            geom_expect_point(r.control_points[1], controls[1]);
            EXPECT_EQ(r.weights, c.weights);
            EXPECT_TRUE(r.fit_points.empty());
        }
        EXPECT_EQ(g.marker(), GEOM_MARKER);
    }
}

TEST(DwgGeometrySpline, CountsClampedAndBoundedByTheRecord) {
    // A knot count of 200000 with 100000 knots present reads 100000; a negative count reads none.
    {
        GeomRecord g = geom_record(DwgVersion::AC1015, [](DwgStreamWriter& s) {
            s.main.bl(1).bl(3);
            // A double of 0.0 takes two bits, so the 100000 knots fill 200000 bits and the marker
            // behind them could still pass for further knots. Only a fixed upper limit of 100000
            // stops the reading right before the marker.
            geom_write_control_spline(s.main, 200000, -5, std::vector<double>(100000, 0.0), {}, {});
            s.main.rl(GEOM_MARKER);
        });
        const DecodedSpline r = decode_spline(g.streams(), DwgVersion::AC1015).value();
        EXPECT_EQ(r.knots.size(), 100000u);
        EXPECT_TRUE(r.control_points.empty());
        EXPECT_EQ(g.marker(), GEOM_MARKER);
    }
    // Counts of 100000 in a record of about 40 bytes: no more items than the bits left can hold.
    struct Case {
        const char* name;
        bool fit;
    };
    for (const Case c : {Case{"knots and control points", false}, Case{"fit points", true}}) {
        SCOPED_TRACE(c.name);
        GeomRecord g = geom_record(DwgVersion::AC1018, [&](DwgStreamWriter& s) {
            s.main.bl(c.fit ? 2 : 1).bl(3);
            if (c.fit) {
                s.main.bd(0).bd3(0, 0, 0).bd3(0, 0, 0).bl(100000);
            } else {
                geom_write_control_spline(s.main, 100000, 100000, {}, {}, {});
            }
            // These 192 bits are all that is left for items: at most 96 knots of two bits, or 32
            // points of six. The stated 100000 can't be met.
            s.main.raw(test::counting_bytes(1, 24));
        });
        // Taken before decoding, since reading uses the bits up.
        const std::uint64_t bits = dwg_bits_left(g.streams().main);
        const DecodedSpline r = decode_spline(g.streams(), DwgVersion::AC1018).value();
        // A double takes at least two bits and a point, being three of them, at least six. More
        // items than this sum allows would have been made up from beyond the record.
        EXPECT_LE(r.knots.size() * 2 + r.control_points.size() * 6 + r.fit_points.size() * 6, bits);
        // Capacity matters as well as size: reserving room for the stated 100000 before reading
        // would pass the check above but fail here.
        EXPECT_LE(r.knots.capacity() + r.control_points.capacity() + r.fit_points.capacity(), bits);
    }
}

TEST(DwgGeometryHelix, SplineThenHelixFields) {
    struct Case {
        std::uint8_t stored_constraint;
        std::uint8_t constraint;
    };
    // Constraints 0 to 2 are kept as stored, and 7, which is outside that range, becomes 0.
    for (const Case c : {Case{7, 0}, Case{1, 1}, Case{2, 2}, Case{0, 0}}) {
        SCOPED_TRACE(static_cast<int>(c.stored_constraint));
        const Entity e = geom_entity(DwgVersion::AC1032, GEOM_HELIX_CODE, [&](DwgStreamWriter& s) {
            // The AC1032 spline header: scenario 1, flags 0, parameterization 0 and degree 3.
            // Without flag 8 control points follow, and the HELIX fields start right behind them,
            // so the spline part must end at the exact bit.
            s.main.bl(1).bl(0).bl(0).bl(3);
            geom_write_control_spline(s.main, 4, 2, {0, 0, 1, 1}, {{1, 0, 0}, {0, 1, 1}}, {});
            // The first point is the axis base and the second the start point. They differ so that
            // reading them in the wrong order is caught by the start point check.
            s.main.bl(27).bl(1).bd3(0, 0, 0).bd3(1, 0, 0).bd3(0, 0, 1).bd(1).bd(3).bd(0.5).b(false);
            s.main.rc(c.stored_constraint);
        });
        const auto& helix = std::get<Helix>(e);
        EXPECT_EQ(helix.spline->knots.size(), 4u);
        EXPECT_EQ(helix.spline->control_points.size(), 2u);
        EXPECT_EQ(helix.spline->degree, 3u);
        EXPECT_EQ(helix.major_release, 27u);
        EXPECT_EQ(helix.maintenance_release, 1u);
        geom_expect_point(helix.start_point, {1, 0, 0});
        geom_expect_vector(helix.axis_vector, {0, 0, 1});
        EXPECT_EQ(helix.radius, 1.0);
        EXPECT_EQ(helix.turns, 3.0);
        EXPECT_EQ(helix.turn_height, 0.5);
        EXPECT_EQ(helix.handedness, 0);
        EXPECT_EQ(helix.constraint, c.constraint);
        EXPECT_EQ(helix.common.handle, GEOM_OWN);
    }
}

// Each registry row builds its kind; a record cut right behind its common data still yields the
// entity.
TEST(DwgGeometryArms, EveryRowYieldsItsKindFromACutRecord) {
    struct Case {
        DwgTypeCode code;
        EntityKind kind;
    };
    const Case cases[] = {
        {17, EntityKind::Arc},
        {18, EntityKind::Circle},
        {19, EntityKind::Line},
        {27, EntityKind::Point},
        {28, EntityKind::Face3D},
        {31, EntityKind::Solid},
        {32, EntityKind::Solid},
        {33, EntityKind::Shape},
        {35, EntityKind::Ellipse},
        {36, EntityKind::Spline},
        {40, EntityKind::Ray},
        {41, EntityKind::XLine},
        {GEOM_HELIX_CODE, EntityKind::Helix},
    };
    // One version from each side of the layout changes in the common data, since the cut comes
    // right behind it and a misread there would leave no entity to keep.
    for (const DwgVersion v : {DwgVersion::AC1014, DwgVersion::AC1018, DwgVersion::AC1032}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << dwg_version_name(v) << " code " << c.code);
            // Cut after its common data, the record is told as cut short and kept.
            auto d = geom_dispatch(v, {{c.code, [](DwgStreamWriter&) {}}});
            EXPECT_TRUE(test::dwg_at_most_cut_short_noted(d->fragment));
            ASSERT_EQ(d->fragment.entities.size(), 1u);
            const Entity& e = *d->fragment.entities[0];
            // Codes 31 and 32 share one kind, so this check alone doesn't tell SOLID from TRACE.
            EXPECT_EQ(e.kind(), c.kind);
            EXPECT_EQ(entity_common_of(e).handle, GEOM_OWN);
            EXPECT_EQ(entity_common_of(e).owner, GEOM_MODEL_SPACE);
        }
    }
}

// A record whose decoding faults is kept as an unknown entity with its bytes and one diagnostic;
// the next record decodes.
TEST(DwgGeometryArms, FaultedRecordIsContained) {
    struct Case {
        const char* name;
        std::function<void()> fault;
    };
    // Two unrelated exception types, because containment must not depend on the fault being one of
    // the reader's own errors.
    const Case cases[] = {
        {"read error",
         [] {
             ReadError error;
             error.kind = ReadErrorKind::Parse;
             error.text = "cut";
             throw error;
         }},
        {"out of memory", [] { throw std::bad_alloc(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The hook is called with the catalog handle, so it throws for the first record,
        // `GEOM_OWN`, and lets the second, one higher, go on to its decoder.
        dwg_set_fault_hook([&](DwgFaultPoint point, Handle handle) {
            if (point == DwgFaultPoint::RecordDecoder && handle == GEOM_OWN) c.fault();
        });
        auto d =
            geom_dispatch(DwgVersion::AC1018,
                          {{36,
                            [](DwgStreamWriter& s) {
                                s.main.bl(1).bl(3);
                                geom_write_control_spline(s.main, 100000, 100000, {}, {}, {});
                            }},
                           {18, [](DwgStreamWriter& s) { s.main.bd3(1, 1, 1).bd(2).bt(0).be(0, 0, 1); }}});
        // Removed before the first assertion. A failed `ASSERT_` leaves the test at once, and the
        // hook would stay installed with a reference to a loop variable that no longer exists.
        dwg_set_fault_hook({});
        // Both records yield an entity and keep their order: the faulted one is replaced in its
        // place, not dropped.
        ASSERT_EQ(d->fragment.entities.size(), 2u);
        const auto* unknown = std::get_if<UnknownEntity>(&*d->fragment.entities[0]);
        ASSERT_NE(unknown, nullptr);
        EXPECT_FALSE(unknown->dwg_bytes.empty());
        EXPECT_EQ(unknown->common.handle, GEOM_OWN);
        // Exactly one, so the circle decoded after the fault added none. Both kinds of fault are
        // reported under the same code.
        ASSERT_EQ(d->fragment.diagnostics.size(), 1u);
        EXPECT_EQ(d->fragment.diagnostics[0].code, "record-decode-panicked");
        EXPECT_EQ(std::get<Circle>(*d->fragment.entities[1]).radius, 2.0);
    }
}

}  // namespace
}  // namespace cad
