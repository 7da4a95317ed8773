// REGION, 3DSOLID and BODY records and the modeler part of surfaces (SAT blocks, SAB data and
// where it ends, the wireframe, the second body), the seven surfaces in their AC1018 and AC1021
// forms, and the curves records embed.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/embedded_entity.h"
#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/entities/modeler_geometry.h"
#include "core/dwg/object_reader/entities/surface.h"
#include "tests/dwg/record_frame.h"
#include "tests/support/sab_writer.h"

namespace cad {
namespace {

using test::Bytes;
using test::DwgBitWriter;
using test::DwgStreamWriter;
using test::family_of;
using test::MARKER;
using test::record_frame;

// The stored form of SAT text: every character of 33 or more as 159 minus it.
Bytes sat_stored(std::string_view text) {
    // For characters from 33 to 126 the mapping is its own inverse: "P" is 80 and gives 79, "O",
    // and 79 gives 80 again. The same formula therefore serves to encode here and to check what
    // the decoder restores. Spaces and line feeds lie below 33 and stay as they are.
    Bytes out;
    for (const char c : text) {
        // A plain char may be signed, so it is made unsigned before the comparison with 33.
        const auto b = static_cast<std::uint8_t>(c);
        out.push_back(b >= 33 ? static_cast<std::uint8_t>(159 - b) : b);
    }
    return out;
}

// SAB data of one point record, with its end marker.
Bytes small_sab() {
    test::SabWriter w = test::SabWriter::with_header("ACIS BinaryFile", 21800, 1, 1, 0);
    w.record({"point"}, [](test::SabWriter& r) { r.position(1.0, 2.0, 3.0); });
    // No length is stored in front of SAB data in the records below, so the decoder has to find
    // their end by parsing, up to this marker.
    w.end_marker();
    return w.data();
}

// The empty wireframe of the versions before AC1027: no wireframe, trailing flag clear.
void no_wireframe(DwgStreamWriter& s) {
    s.main.b(false);
    if (s.version <= DwgVersion::AC1024) s.main.b(false);
}

// SAT text is a list of blocks, each led by its size, that runs until a size of 0, a negative one
// or one that is too large. Whatever ends the list, the wireframe bits and the marker must be
// found right behind that size.
TEST(DwgModelerGeometry, SatBlocks) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint32_t, Bytes>> blocks;  // size as stored, bytes written
        std::uint32_t end_size;
        std::string text;
        bool marker_follows;
    };
    // The first line with its line feed is 10 characters long, so the two-block case splits the
    // text at a line boundary. The text must be joined first and then cut at the end line, which
    // also drops "after".
    const Bytes body = sat_stored("400 3 1 0\nbody #\nEnd-of-ACIS-data\nafter\n");
    // The expected texts end in a line feed even where the stored bytes do not: the single byte
    // 0x50 gives "O" and a line feed, and the bytes 0x50 0x0A 0x20 give "O", a line feed, a space
    // and another line feed. The size 0xFFFFFFFF is -1 when read as signed.
    const Case cases[] = {
        {"a first size of 0 gives no text", {}, 0, "", true},
        {"P becomes O, line feed and space stay", {{3, {0x50, 0x0A, 0x20}}}, 0, "O\n \n", true},
        {"two blocks joined, cut at the end line",
         {{10, Bytes(body.begin(), body.begin() + 10)},
          {static_cast<std::uint32_t>(body.size() - 10), Bytes(body.begin() + 10, body.end())}},
         0,
         "400 3 1 0\nbody #\n",
         true},
        {"a size of 50000001 ends the list", {{1, {0x50}}}, 50000001, "O\n", true},
        {"a negative size ends the list", {{1, {0x50}}}, 0xFFFFFFFF, "O\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = record_frame(DwgVersion::AC1015, [&](DwgStreamWriter& s) {
            // The first bit is the data-empty bit, clear here because data follow. The short is
            // the format version, where 1 announces SAT blocks and 2 SAB data.
            s.main.b(false).b(false).bs(1);
            for (const auto& [size, bytes] : c.blocks)
                s.main.bl(size).raw(bytes);
            s.main.bl(c.end_size);
            no_wireframe(s);
            s.main.rl(MARKER);
        });
        // The last two arguments are the data-storage bit of the entity and whether a second body
        // may follow, as it can for surfaces. Both are off here.
        const ModelerGeometryFields g =
            decode_modeler_geometry(f.streams(), DwgFormatFamily::R2000, DwgVersion::AC1015, false, false);
        EXPECT_EQ(g.sat_text, c.text);
        EXPECT_FALSE(g.binary);
        EXPECT_EQ(g.format_version, 1);
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
    }
}

// A block of the largest size is read, but never beyond the bytes the record holds, however
// many such blocks it claims.
TEST(DwgModelerGeometry, LargestSatBlocksTakeOnlyWhatTheRecordHolds) {
    // Each block claims the largest size allowed but brings only two bytes. A thousand such claims
    // must not cost more than one, since the bytes present in the record are the limit.
    for (const std::uint32_t blocks : {1u, 1000u}) {
        SCOPED_TRACE(blocks);
        auto f = record_frame(DwgVersion::AC1018, [&](DwgStreamWriter& s) {
            s.main.b(false).b(false).bs(1);
            for (std::uint32_t i = 0; i < blocks; ++i)
                s.main.bl(DWG_SAT_BLOCK_MAX).raw(sat_stored("ab"));
        });
        // The room is measured before decoding, because decoding moves the stream. The bound below
        // allows three output bytes for each byte that was available and one more for the line
        // feed added at the end.
        const std::uint64_t room = dwg_main_bits_left(f.streams()) / 8;
        const ModelerGeometryFields g =
            decode_modeler_geometry(f.streams(), DwgFormatFamily::R2004, DwgVersion::AC1018, false, false);
        EXPECT_FALSE(g.sat_text.empty());
        // A byte that is no UTF-8 becomes a replacement character of three bytes.
        EXPECT_LE(g.sat_text.size(), 3 * room + 1);
        EXPECT_TRUE(g.sat_text.starts_with("ab"));
    }
}

// Checks both ways the end of SAB data is found: by parsing up to the end marker, or, when parsing
// fails, by taking all bytes up to the handle data. Only in the first case can anything follow the
// data.
TEST(DwgModelerGeometry, SabDataEndsWhereTheParserSays) {
    const Bytes sab = small_sab();
    struct Case {
        const char* name;
        DwgVersion version;
        Bytes data;        // written after the format version
        bool wireframe;    // written after the data
        std::size_t kept;  // bytes kept
        bool record_ends;  // nothing is read after the data
    };
    // The header text and one more byte are too little to parse, so the decoder must fall back to
    // keeping everything it can, which is exactly these bytes.
    Bytes damaged = test::text_bytes("ACIS BinaryFile");
    damaged.push_back(17);
    const Case cases[] = {
        {"AC1018: the wireframe follows the parsed data", DwgVersion::AC1018, sab, true, sab.size(), false},
        {"AC1021: the wireframe follows the parsed data", DwgVersion::AC1021, sab, true, sab.size(), false},
        {"AC1021: data up to the end of the main data end the record", DwgVersion::AC1021, sab, false,
         sab.size(), true},
        {"AC1024: a parse failure keeps the bytes up to the handle data", DwgVersion::AC1024, damaged, false,
         damaged.size(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = record_frame(c.version, [&](DwgStreamWriter& s) {
            // The SAB bytes follow the format version directly, without a size. If the parser's
            // end were off by one byte, the wireframe below would be read from the wrong place and
            // the point would not match.
            s.main.b(false).b(false).bs(2).raw(c.data);
            if (c.wireframe) {
                // The first two bits say that a wireframe and a point are present. Then come the
                // point, the isoline count 7, a clear bit for no wires and a silhouette count of
                // 0.
                s.main.b(true).b(true).bd3(4.0, 5.0, 6.0).bl(7).b(false).bl(0);
                s.main.b(false);                                    // trailing empty flag
                if (c.version >= DwgVersion::AC1021) s.main.bl(0);  // reference count
                s.main.rl(MARKER);
            }
        });
        const ModelerGeometryFields g =
            decode_modeler_geometry(f.streams(), family_of(c.version), c.version, false, false);
        EXPECT_TRUE(g.binary);
        EXPECT_EQ(g.format_version, 2);
        EXPECT_EQ(g.sab_bytes, Bytes(c.data.begin(), c.data.begin() + static_cast<std::ptrdiff_t>(c.kept)));
        EXPECT_EQ(g.wireframe_present, c.wireframe);
        // When the data reach the end of the main data, no wireframe may be read, so the point
        // keeps its default. These records have no marker, which is why the loop goes on before
        // the marker check.
        if (c.record_ends) {
            EXPECT_FALSE(g.wireframe_present);
            EXPECT_EQ(g.point, Point3{});
            continue;
        }
        EXPECT_EQ(g.point, (Point3{4.0, 5.0, 6.0}));
        EXPECT_EQ(g.isoline_count, 7u);
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
    }
}

TEST(DwgModelerGeometry, SabDataStopsAtTheEndOfTheRecord) {
    // A damaged size that puts the end of the main data far past the record's bits once sized the
    // buffer the SAB data is read into (gigabytes for a record of a few bytes).
    const Bytes sab = small_sab();
    for (const DwgVersion version : {DwgVersion::AC1021, DwgVersion::AC1024}) {
        SCOPED_TRACE(static_cast<int>(version));
        auto f = record_frame(version, [&](DwgStreamWriter& s) { s.main.b(false).b(false).bs(2).raw(sab); });
        DwgStreamSet& streams = f.streams();
        // This is 2^40 bits, or 2^37 bytes, about 137 GB. It is set after the frame has been
        // built, so the record itself stays sound and only the claimed end is wrong.
        streams.header.main_data_end_bit = std::int64_t{1} << 40;
        const ModelerGeometryFields g =
            decode_modeler_geometry(streams, family_of(version), version, false, false);
        // The result has to be the SAB data alone, at their own length, whatever end the header
        // claims.
        EXPECT_EQ(g.sab_bytes, sab);
    }
}

// Three things depend on the version: the data-empty bit, which the AC1027 and later rows do not
// store, the data-storage bit, which then tells whether there are data, and the identifier block
// at the end.
TEST(DwgModelerGeometry, DataStorageAndDataEmptyByVersion) {
    struct Case {
        const char* name;
        DwgVersion version;
        bool data_storage;
        bool write_empty_bit;  // the record stores the data-empty bit (set)
        std::uint16_t format_version;
        bool binary;
    };
    const Case cases[] = {
        {"AC1024: the data-empty bit is read", DwgVersion::AC1024, false, true, 0, false},
        {"AC1027 with data storage: no bit, format 2", DwgVersion::AC1027, true, false, 2, true},
        {"AC1027 without data storage: no bit, no data", DwgVersion::AC1027, false, false, 0, false},
        {"AC1032 with data storage", DwgVersion::AC1032, true, false, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = record_frame(c.version, [&](DwgStreamWriter& s) {
            // Set where it is stored, so the AC1024 row carries no geometry. In the AC1027 and
            // AC1032 rows the wireframe bit is the first bit of the record, and a decoder that
            // still looked for a data-empty bit would be one bit off from the start.
            if (c.write_empty_bit) s.main.b(true);
            s.main.b(false);  // no wireframe
            if (c.version <= DwgVersion::AC1024) s.main.b(false);
            s.main.bl(0);  // reference count
            if (c.version >= DwgVersion::AC1027)
                s.main.b(true).bl(0x11223344).bs(0x5566).bs(0x7788).raw({1, 2, 3, 4, 5, 6, 7, 8}).bl(9);
            s.main.rl(MARKER);
        });
        // The data-storage bit is not part of the bits written above; the caller hands it in. When
        // it is set, the geometry is reported as binary in format 2 although the record itself
        // holds no bytes of it.
        const ModelerGeometryFields g =
            decode_modeler_geometry(f.streams(), family_of(c.version), c.version, c.data_storage, false);
        EXPECT_EQ(g.format_version, c.format_version);
        EXPECT_EQ(g.binary, c.binary);
        EXPECT_TRUE(g.sat_text.empty());
        EXPECT_TRUE(g.sab_bytes.empty());
        // From AC1027 on an identifier follows: a presence bit, one 32-bit part, two 16-bit parts
        // and eight raw bytes, and after it the trailing value 9. Checking the last raw byte and
        // the trailing value shows that each part had its proper width.
        if (c.version >= DwgVersion::AC1027) {
            EXPECT_TRUE(g.identifier_present);
            EXPECT_EQ(g.identifier.part_1, 0x11223344u);
            EXPECT_EQ(g.identifier.part_3, 0x7788);
            EXPECT_EQ(g.identifier.part_4[7], 8);
            EXPECT_EQ(g.trailing_value, 9u);
        }
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
    }
}

TEST(DwgModelerGeometry, WiresAndSilhouettes) {
    struct Case {
        DwgVersion version;
        std::uint32_t color;
        EntityColor expected;
        std::uint8_t type;
        std::uint8_t expected_type;
    };
    // Colour 0 is by block and 256 by layer, 7 stays index 7 and 257 becomes index 1. The wire
    // types 2 and 4 are kept, while 5 and 9 are replaced by 0.
    const Case cases[] = {
        {DwgVersion::AC1015, 0, EntityColor::by_block(), 2, 2},
        {DwgVersion::AC1015, 256, EntityColor::by_layer(), 9, 0},
        {DwgVersion::AC1018, 257, EntityColor::index(1), 4, 4},
        {DwgVersion::AC1018, 7, EntityColor::index(7), 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.color);
        auto f = record_frame(c.version, [&](DwgStreamWriter& s) {
            s.main.b(true);  // data empty
            // The wireframe is present without a point, with 3 isolines, and its wire list is
            // present with a count of 1. Since the data are marked empty, the wireframe begins
            // right after the first bit.
            s.main.b(true).b(false).bl(3).b(true).bl(1);
            s.main.rc(c.type).bl(5);
            // The wire colour is a short up to AC1015 and a long from AC1018 on. Writing the wrong
            // width would shift the index, the points and everything after them.
            if (c.version <= DwgVersion::AC1015) {
                s.main.bs(static_cast<std::uint16_t>(c.color));
            } else {
                s.main.bl(c.color);
            }
            // These are the ACIS index 6, the point count 2 with both points, and the bit saying
            // that a transform follows.
            s.main.bl(6).bl(2).bd3(1, 2, 3).bd3(4, 5, 6).b(true);
            // The transform holds three axes, the translation and one scale per axis. The second
            // axis is (-1, 0, 0), the one checked below as y_axis. The three bits after it are
            // rotation, reflection and shear, written in the pattern set, clear, set so that a
            // swap of reflection with a neighbour is noticed.
            s.main.bd3(0, 1, 0).bd3(-1, 0, 0).bd3(0, 0, 1).bd3(7, 8, 9).bd(2.0).bd(3.0).bd(4.0);
            s.main.b(true).b(false).b(true);
            // A negative silhouette count must mean an empty list. Taken as unsigned it would ask
            // for more than four billion silhouettes.
            s.main.bl(0xFFFFFFFF);  // silhouette count -1
            // The clear bit is the trailing flag that these versions store after the wireframe, so
            // it has to be consumed before the marker.
            s.main.b(false).rl(MARKER);
        });
        const ModelerGeometryFields g =
            decode_modeler_geometry(f.streams(), family_of(c.version), c.version, false, false);
        ASSERT_EQ(g.wires.size(), 1u);
        const ModelerWire& w = g.wires[0];
        EXPECT_EQ(w.type, c.expected_type);
        EXPECT_EQ(w.selection_marker, 5);
        EXPECT_EQ(w.color, c.expected);
        EXPECT_EQ(w.acis_index, 6);
        EXPECT_EQ(w.points, (std::vector<Point3>{{1, 2, 3}, {4, 5, 6}}));
        EXPECT_EQ(w.y_axis, (Vector3{-1, 0, 0}));
        EXPECT_EQ(w.translation, (Vector3{7, 8, 9}));
        EXPECT_EQ(w.scale, (Vector3{2, 3, 4}));
        EXPECT_TRUE(w.has_rotation);
        EXPECT_FALSE(w.has_reflection);
        EXPECT_TRUE(w.has_shear);
        EXPECT_TRUE(g.silhouettes.empty());
        EXPECT_EQ(g.isoline_count, 3u);
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
    }
}

// The second body of a surface: read when it is sound; a damaged one is dropped and the stream set
// back to where it began, so the fields after it are read from there.
TEST(DwgModelerGeometry, SecondBodyOrItsRewind) {
    const Bytes sab = small_sab();
    struct Case {
        const char* name;
        std::function<void(DwgBitWriter&)> body;
        bool present;
        bool binary;
    };
    // Two bodies are sound and three are not: an empty block list, a block of 5000 bytes where the
    // record has far fewer, and a format that is neither 1 nor 2. A damaged body must not fail the
    // record; it only leaves second_body empty.
    const Case cases[] = {
        {"SAT blocks", [](DwgBitWriter& m) { m.b(false).bs(1).bl(2).raw(sat_stored("ab")).bl(0); }, true,
         false},
        {"SAB data", [&](DwgBitWriter& m) { m.b(false).bs(2).raw(sab); }, true, true},
        {"no SAT block: rewound", [](DwgBitWriter& m) { m.b(false).bs(1).bl(0); }, false, false},
        {"a SAT block longer than the record: rewound",
         [](DwgBitWriter& m) { m.b(false).bs(1).bl(5000).raw(sat_stored("ab")); }, false, false},
        {"format 3: rewound", [](DwgBitWriter& m) { m.b(false).bs(3); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // AC1018: what follows the second body is the end of the record; a rewound stream reads
        // the body's first bit and format again as the next values.
        std::size_t body_start = 0;
        auto f = record_frame(DwgVersion::AC1018, [&](DwgStreamWriter& s) {
            // With no data and no wireframe, the second body begins after just three bits. The
            // third, the trailing flag, must be clear, as a set flag means that no second body
            // follows.
            s.main.b(true).b(false).b(false);  // data empty, no wireframe, trailing flag clear
            body_start = s.main.bit_size();
            c.body(s.main);
            // Only a body that is read in full has a marker behind it. After a rewind the stream
            // stands in front of the body, so a marker would not be the next value.
            if (c.present) s.main.rl(MARKER);
        });
        // The last argument is set here, so the decoder looks for a second body after the trailing
        // flag.
        const ModelerGeometryFields g =
            decode_modeler_geometry(f.streams(), DwgFormatFamily::R2004, DwgVersion::AC1018, false, true);
        ASSERT_EQ(g.second_body.has_value(), c.present);
        if (c.present) {
            EXPECT_EQ(g.second_body->is_binary, c.binary);
            EXPECT_EQ(g.second_body->format_version, c.binary ? 2 : 1);
            if (c.binary) {
                EXPECT_EQ(g.second_body->sab_bytes.value(), sab);
            } else {
                EXPECT_EQ(g.second_body->sat_text.value(), "ab\n");
            }
            EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
        } else {
            // Back at the body's start: its first bit and its format.
            EXPECT_EQ(dwg_read_bit(f.streams().main), 0);
            // The format written in the damaged bodies is 1 or 3, so a value other than zero
            // together with the clear bit before it shows that the stream is back at the start. A
            // stream left behind the body would give something else.
            EXPECT_NE(dwg_read_bit_short(f.streams().main), 0);
        }
        (void)body_start;
    }
    // A solid's modeler part reads no second body.
    auto f = record_frame(DwgVersion::AC1018,
                          [](DwgStreamWriter& s) { s.main.b(true).b(false).b(false).rl(MARKER); });
    // The bits are the same as for a surface, with the trailing flag clear, but the last argument
    // is off. The marker must follow at once, so no bit may be tried as a second body.
    const ModelerGeometryFields g =
        decode_modeler_geometry(f.streams(), DwgFormatFamily::R2004, DwgVersion::AC1018, false, false);
    EXPECT_FALSE(g.second_body);
    EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
}

// A header of three lines and a single point record at (2, 4, 6). With only one point, the centre
// of the body's points is that point, which gives the arm test an exact expected value.
constexpr std::string_view SAT_WITH_POINT =
    "700 0 1 0\n@4 Test @8 ACIS 7.0 @0 \n1 1e-06 1e-10\npoint $-1 -1 $-1 2 4 6 #\n";

// The entity arms: the history handle by kind and data-storage bit, the reference point.
TEST(DwgModelerArms, HistoryHandleAndReferencePoint) {
    struct Case {
        const char* name;
        DwgEntityArm arm;
        DwgVersion version;
        bool data_storage;
        bool reads_history;
    };
    // In these rows a 3DSOLID reads the history handle from AC1021 on, with or without data
    // storage. A BODY reads it in AC1024 but not with data storage, and a REGION does not read it.
    const Case cases[] = {
        {"3DSOLID AC1021", &dwg_solid3d_arm, DwgVersion::AC1021, false, true},
        {"3DSOLID AC1018 reads none", &dwg_solid3d_arm, DwgVersion::AC1018, false, false},
        {"REGION AC1024 reads none", &dwg_region_arm, DwgVersion::AC1024, false, false},
        {"BODY AC1024", &dwg_body_arm, DwgVersion::AC1024, false, true},
        {"BODY AC1032 with data storage reads none", &dwg_body_arm, DwgVersion::AC1032, true, false},
        {"3DSOLID AC1032 with data storage", &dwg_solid3d_arm, DwgVersion::AC1032, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = record_frame(c.version, [&](DwgStreamWriter& s) {
            // Up to AC1024 the body is stored in the record as one SAT block closed by a size of
            // 0. The later rows store no data in the record and rely on the data-storage bit.
            if (c.version <= DwgVersion::AC1024) {
                const Bytes sat = sat_stored(SAT_WITH_POINT);
                s.main.b(false).b(false).bs(1).bl(static_cast<std::uint32_t>(sat.size())).raw(sat).bl(0);
            }
            s.main.b(false);
            if (c.version <= DwgVersion::AC1024) s.main.b(false);
            if (c.version >= DwgVersion::AC1021) s.main.bl(0);
            if (c.version >= DwgVersion::AC1027) s.main.b(false).bl(0).bs(0).bs(0).raw(Bytes(8, 0)).bl(0);
            // Two handles are always written, whether the arm reads one or none. If it reads the
            // history handle, the second must be the next one on the handle stream.
            s.h(5, 0x123);
            s.h(5, 0x456);
        });
        EntityCommon common;
        common.handle = 0x4A0;
        // The arm takes the data-storage bit from the common data and not from the context, so it
        // has to be set before the common data are moved into the call.
        common.has_ds_data = c.data_storage;
        DwgEntityArmContext context;
        context.version = c.version;
        context.family = family_of(c.version);
        const Entity entity = c.arm(f.streams(), std::move(common), context).value();
        // The three entity types share ModelerGeometry as their base, so one pointer serves for
        // all of them. At most one of the lookups can match, and the pointer stays null if the arm
        // built something else.
        const ModelerGeometry* g = nullptr;
        if (const auto* e = std::get_if<Solid3D>(&entity)) g = e;
        if (const auto* e = std::get_if<Region>(&entity)) g = e;
        if (const auto* e = std::get_if<Body>(&entity)) g = e;
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->history, c.reads_history ? std::optional<Handle>(0x123) : std::nullopt);
        if (c.data_storage) {
            EXPECT_EQ(g->acis.format_version, 2);
            EXPECT_TRUE(g->acis.is_binary);
            // With data storage the record contains no points to take a centre from, so the
            // reference point stays at its default.
            EXPECT_EQ(g->reference_point, Point3{});
        } else {
            // No point stored: the centre of the body's points.
            EXPECT_EQ(g->acis.format_version, 1);
            EXPECT_EQ(g->reference_point, (Point3{2, 4, 6}));
        }
        // The handle after the history handle is next on the handle stream.
        if (c.reads_history) {
            EXPECT_EQ(read_handle_reference(f.streams()), 0x456u);
        }
    }
}

// ---- Surfaces ------------------------------------------------------------------------------------

// An embedded LINE: type 19 and its bits (two 3BD, thickness and extrusion in the version's form).
void embedded_line(DwgStreamWriter& s, double x) {
    // The line goes into a writer of its own because its size in bits stands in front of it and is
    // known only once it is written. The bits are then appended directly, without rounding up to
    // whole bytes. The x value tells the lines of a record apart.
    DwgBitWriter line(s.version);
    line.bd3(x, 0, 0).bd3(x, 1, 0).bt(0.0).be(0, 0, 1);
    s.main.bl(19).bl(static_cast<std::uint32_t>(line.bit_size())).append(line);
}

void sweep_options(DwgBitWriter& m) {
    // The six doubles are all different and the flags alternate, so that swapped fields show up in
    // the checks. The two shorts are the sweep alignment 2 and value_71, which is 3.
    m.bd(0.1).bd(0.2).bd(0.3).bd(0.4).bd(0.5).bd(0.6).b(true).bs(2).bs(3).b(true).b(false).b(true).b(false).b(
        true);
    m.bd3(0, 0, 1);
    // Both matrices are identities, as the entries 0, 5, 10 and 15 are the diagonal, except that
    // entry 3 of the first is 10. The first one is the sweep entity transform, and the 10 shows
    // that the two were not exchanged.
    for (int matrix = 0; matrix < 2; ++matrix)
        for (int i = 0; i < 16; ++i)
            m.bd(matrix == 0 && i == 3 ? 10.0 : (i % 5 == 0 ? 1.0 : 0.0));
}

void matrix(DwgBitWriter& m, double translation) {
    // Writes an identity with the given value in entry 3, the last of the first row. For 7 the
    // first row is 1, 0, 0, 7. The value acts as a label that tells the matrices of a record
    // apart.
    for (int i = 0; i < 16; ++i)
        m.bd(i == 3 ? translation : (i % 5 == 0 ? 1.0 : 0.0));
}

TEST(DwgSurfaceDecoder, EachKindInItsVersionForms) {
    struct Case {
        const char* name;
        std::uint8_t kind;
        DwgVersion version;
        std::function<void(DwgStreamWriter&)> data;
        std::function<void(const SurfaceFields&)> check;
    };
    // The returned check keeps its own copy of x, so it stays valid after this call. It identifies
    // an embedded line by the x of its start point, matching what embedded_line writes.
    const auto line_at = [](double x) {
        return [x](const EmbeddedEntity& e) {
            ASSERT_TRUE(std::holds_alternative<Line>(e.value));
            EXPECT_EQ(std::get<Line>(e.value).start, (Point3{x, 0, 0}));
        };
    };
    // Each row supplies the writer for the part that belongs to its kind, plus the matching check.
    // The loop below writes and checks what the kinds have in common. The AC1018 and AC1021 rows
    // of a kind mostly hold the same values in another order.
    const Case cases[] = {
        {"SURFACE reads nothing more", 0, DwgVersion::AC1021, [](DwgStreamWriter&) {},
         [](const SurfaceFields& f) { EXPECT_EQ(f.format, 1); }},
        {"PLANESURFACE AC1018", 1, DwgVersion::AC1018, [](DwgStreamWriter&) {},
         [](const SurfaceFields& f) { EXPECT_TRUE(std::holds_alternative<PlaneSurfaceParameters>(f.data)); }},
        {"EXTRUDEDSURFACE AC1018", 2, DwgVersion::AC1018,
         [&](DwgStreamWriter& s) {
             sweep_options(s.main);
             s.main.bd3(0, 0, 5);
             matrix(s.main, 7);
             embedded_line(s, 3);
         },
         [&](const SurfaceFields& f) {
             const auto& p = std::get<ExtrudedSurfaceParameters>(f.data);
             EXPECT_EQ(p.direction, (Vector3{0, 0, 5}));
             EXPECT_EQ(p.transform.values[3], 7.0);
             EXPECT_EQ(p.sweep.draft_angle, 0.1);
             EXPECT_EQ(p.sweep.align_angle, 0.6);
             EXPECT_TRUE(p.sweep.solid);
             EXPECT_EQ(p.sweep.sweep_alignment, 2);
             EXPECT_EQ(p.sweep.value_71, 3);
             EXPECT_TRUE(p.sweep.align_start);
             EXPECT_FALSE(p.sweep.bank);
             EXPECT_TRUE(p.sweep.path_transform_computed);
             EXPECT_EQ(p.sweep.sweep_entity_transform.values[3], 10.0);
             // The profile id is the type code of the embedded entity, 19 for a line.
             EXPECT_EQ(p.profile_id, 19);
             line_at(3)(p.profile);
         }},
        {"EXTRUDEDSURFACE AC1021 reads no format value", 2, DwgVersion::AC1021,
         [&](DwgStreamWriter& s) {
             sweep_options(s.main);
             s.main.bd3(0, 0, 5);
             matrix(s.main, 7);
             embedded_line(s, 3);
         },
         [&](const SurfaceFields& f) {
             // The extruded surface stores no format value even in AC1021, so the field keeps its
             // default of 1. The lofted, revolved and swept surfaces do store one there.
             EXPECT_EQ(f.format, 1);
             line_at(3)(std::get<ExtrudedSurfaceParameters>(f.data).profile);
         }},
        {"LOFTEDSURFACE AC1018", 3, DwgVersion::AC1018,
         [&](DwgStreamWriter& s) {
             // The matrix is followed by the counts 2 and 1, for two cross sections and one guide.
             // The embedded entities come at the end in that order, with the path last, so a wrong
             // count would hand a guide or the path to the wrong list.
             matrix(s.main, 1);
             s.main.bs(2).bs(1).b(true).bd(1).bd(2).bd(3).bd(4);
             for (int i = 0; i < 8; ++i)
                 s.main.b(i % 2 == 0);
             s.main.bl(5);
             embedded_line(s, 1);
             s.main.bl(0).bl(0);  // a none section, left out
             embedded_line(s, 2);
             embedded_line(s, 3);
         },
         [&](const SurfaceFields& f) {
             const auto& p = std::get<LoftedSurfaceParameters>(f.data);
             // Two sections were written, but the one with type 0 and no bits is dropped, so the
             // length of the list can be smaller than the stored count.
             ASSERT_EQ(p.cross_sections.size(), 1u);
             line_at(1)(p.cross_sections[0]);
             ASSERT_EQ(p.guides.size(), 1u);
             line_at(2)(p.guides[0]);
             line_at(3)(p.path);
             EXPECT_EQ(p.end_draft_magnitude, 4.0);
             EXPECT_TRUE(p.arc_length_parameterization);
             EXPECT_FALSE(p.no_twist);
             EXPECT_EQ(p.normal_option, 5);
             EXPECT_TRUE(p.cross_section_handles.empty());
         }},
        {"LOFTEDSURFACE AC1021", 3, DwgVersion::AC1021,
         [&](DwgStreamWriter& s) {
             // AC1021 puts the normal option and the four doubles ahead of the flags and the two
             // counts behind them. Sections, guides and the path are no longer embedded but
             // referred to by handle.
             matrix(s.main, 1);
             s.main.bl(5).bd(1).bd(2).bd(3).bd(4);
             for (int i = 0; i < 8; ++i)
                 s.main.b(i % 2 == 0);
             s.main.bs(3).bs(1);
             // The counts 3 and 1 split the five handles: 0x10, 0 and 0x12 are sections, 0x20 is
             // the guide and 0x30 the path. The null section handle is left out of the list but
             // still uses up its place, or 0x20 would be taken as a section.
             s.h(5, 0x10).h(5, 0).h(5, 0x12).h(5, 0x20).h(5, 0x30);
         },
         [&](const SurfaceFields& f) {
             EXPECT_EQ(f.format, 9);
             const auto& p = std::get<LoftedSurfaceParameters>(f.data);
             EXPECT_EQ(p.cross_section_handles, (std::vector<Handle>{0x10, 0x12}));
             EXPECT_EQ(p.guide_handles, (std::vector<Handle>{0x20}));
             EXPECT_EQ(p.path_handle, std::optional<Handle>(0x30));
             EXPECT_TRUE(p.cross_sections.empty());
             EXPECT_TRUE(p.path.is_none());
             EXPECT_EQ(p.normal_option, 5);
         }},
        {"REVOLVEDSURFACE AC1018", 4, DwgVersion::AC1018,
         [&](DwgStreamWriter& s) {
             // AC1018 begins with the four draft and twist doubles and two flags, then the axis,
             // the two angles, the matrix and the embedded profile.
             s.main.bd(1).bd(2).bd(3).bd(4).b(true).b(false);
             s.main.bd3(5, 6, 7).bd3(0, 0, 1).bd(8).bd(9);
             matrix(s.main, 2);
             embedded_line(s, 4);
         },
         [&](const SurfaceFields& f) {
             const auto& p = std::get<RevolvedSurfaceParameters>(f.data);
             EXPECT_EQ(p.draft_angle, 1.0);
             EXPECT_EQ(p.twist_angle, 4.0);
             EXPECT_TRUE(p.solid);
             EXPECT_EQ(p.axis_point, (Point3{5, 6, 7}));
             EXPECT_EQ(p.start_angle, 9.0);
             EXPECT_EQ(p.transform.values[3], 2.0);
             EXPECT_EQ(p.dwg_value_1, 0);
             line_at(4)(p.profile);
         }},
        {"REVOLVEDSURFACE AC1021", 4, DwgVersion::AC1021,
         [&](DwgStreamWriter& s) {
             // AC1021 starts with two longs and the axis and moves the draft and twist doubles
             // with their flags behind the matrix. It embeds no profile, which must then come back
             // as none.
             s.main.bl(11).bl(12).bd3(5, 6, 7).bd3(0, 0, 1).bd(8).bd(9);
             matrix(s.main, 2);
             s.main.bd(1).bd(2).bd(3).bd(4).b(true).b(false);
         },
         [&](const SurfaceFields& f) {
             const auto& p = std::get<RevolvedSurfaceParameters>(f.data);
             EXPECT_EQ(p.dwg_value_1, 11);
             EXPECT_EQ(p.dwg_value_2, 12);
             EXPECT_EQ(p.axis_point, (Point3{5, 6, 7}));
             EXPECT_EQ(p.twist_angle, 4.0);
             EXPECT_TRUE(p.profile.is_none());
         }},
        {"SWEPTSURFACE AC1018", 5, DwgVersion::AC1018,
         [&](DwgStreamWriter& s) {
             // The profile matrix stands before the path matrix, and the entities follow in the
             // same order. The labels 5 and 6 and the lines at 1 and 2 show that neither pair was
             // exchanged.
             sweep_options(s.main);
             matrix(s.main, 5);
             matrix(s.main, 6);
             embedded_line(s, 1);
             embedded_line(s, 2);
         },
         [&](const SurfaceFields& f) {
             const auto& p = std::get<SweptSurfaceParameters>(f.data);
             EXPECT_EQ(p.profile_transform.values[3], 5.0);
             EXPECT_EQ(p.path_transform.values[3], 6.0);
             EXPECT_EQ(p.dwg_option, 0);
             line_at(1)(p.profile);
             line_at(2)(p.path);
         }},
        {"SWEPTSURFACE AC1021 keeps identity matrices", 5, DwgVersion::AC1021,
         [&](DwgStreamWriter& s) {
             // Here the sweep options come last and the two matrices are not stored. Both
             // transforms must then be the default matrix, the identity, and the last check, on
             // value_71, confirms that the options were found behind the two lines.
             s.main.bl(33);
             embedded_line(s, 1);
             embedded_line(s, 2);
             sweep_options(s.main);
         },
         [&](const SurfaceFields& f) {
             const auto& p = std::get<SweptSurfaceParameters>(f.data);
             EXPECT_EQ(p.dwg_option, 33);
             EXPECT_EQ(p.profile_transform, Matrix4{});
             EXPECT_EQ(p.path_transform, Matrix4{});
             line_at(2)(p.path);
             EXPECT_EQ(p.sweep.value_71, 3);
         }},
        {"NURBSURFACE AC1024 reads nothing", 6, DwgVersion::AC1024, [](DwgStreamWriter&) {},
         [](const SurfaceFields& f) {
             // Up to AC1024 the record has nothing for this kind beyond the isolines, so the
             // points keep their defaults. The AC1027 row stores a short, a flag and four points.
             const auto& p = std::get<NurbsSurfaceParameters>(f.data);
             EXPECT_EQ(p.point_10, Point3{});
             EXPECT_EQ(p.point_13, Point3{});
         }},
        {"NURBSURFACE AC1027", 6, DwgVersion::AC1027,
         [](DwgStreamWriter& s) { s.main.bs(4).b(true).bd3(1, 0, 0).bd3(0, 1, 0).bd3(0, 0, 1).bd3(2, 2, 2); },
         [](const SurfaceFields& f) {
             const auto& p = std::get<NurbsSurfaceParameters>(f.data);
             EXPECT_EQ(p.value_170, 4);
             EXPECT_TRUE(p.cv_hull_display);
             EXPECT_EQ(p.point_13, (Point3{2, 2, 2}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = record_frame(c.version, [&](DwgStreamWriter& s) {
            // Modeler part: data empty (before AC1027), no wireframe, trailing flag set (so no
            // second body), reference count, identifier.
            if (c.version <= DwgVersion::AC1024) s.main.b(true);
            s.main.b(c.version >= DwgVersion::AC1027);
            // For AC1027 on the wireframe is present but empty: no point, an isoline count of 0,
            // no wires and no silhouettes.
            if (c.version >= DwgVersion::AC1027) s.main.b(false).bl(0).b(false).bl(0);
            s.main.b(true);
            if (c.version >= DwgVersion::AC1021) s.main.bl(0);
            if (c.version >= DwgVersion::AC1027) s.main.b(false).bl(0).bs(0).bs(0).raw(Bytes(8, 0)).bl(0);
            // The value 9 is stored only for the kinds 3, 4 and 5 from AC1021 on. For other rows
            // the decoder must not look for it, otherwise it would take the first isoline count as
            // the format.
            if ((c.kind == 3 || c.kind == 4 || c.kind == 5) && c.version >= DwgVersion::AC1021) s.main.bs(9);
            s.main.bs(6).bs(5);
            c.data(s);
            s.main.rl(MARKER);
        });
        // The data-storage bit is passed as set for AC1027 on, where the record has no data-empty
        // bit.
        const SurfaceFields fields = decode_surface(f.streams(), family_of(c.version), c.version,
                                                    c.version >= DwgVersion::AC1027, c.kind);
        EXPECT_EQ(fields.u_isolines, 6);
        EXPECT_EQ(fields.v_isolines, 5);
        // The check covers only what belongs to the kind. The marker is read after it and confirms
        // for every row that the decoder took exactly the bits written.
        c.check(fields);
        EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);
    }
}

// ---- Embedded entities ---------------------------------------------------------------------------

TEST(DwgEmbeddedEntity, ByTypeCode) {
    struct Case {
        const char* name;
        std::int32_t type;
        DwgVersion version;
        std::function<void(DwgBitWriter&)> write;
        std::uint64_t bits;  // 0: the written size
        std::function<void(const EmbeddedEntity&)> check;
    };
    const Case cases[] = {
        {"17 ARC", 17, DwgVersion::AC1018,
         [](DwgBitWriter& w) { w.bd3(1, 2, 0).bd(5).bt(0).be(0, 0, 1).bd(0.5).bd(1.5); }, 0,
         [](const EmbeddedEntity& e) {
             const Arc& a = std::get<Arc>(e.value);
             EXPECT_EQ(a.center, (Point3{1, 2, 0}));
             EXPECT_EQ(a.radius, 5.0);
             EXPECT_EQ(a.end_angle, 1.5);
             // An embedded entity has no common data of its own in these bits, so its layer is the
             // default "0".
             EXPECT_EQ(a.common.layer, "0");
         }},
        {"17 with no bits gives none", 17, DwgVersion::AC1018, [](DwgBitWriter& w) { w.bd(1); }, 0,
         [](const EmbeddedEntity& e) { EXPECT_TRUE(e.is_none()); }},
        {"19 LINE reads 3BD points in AC1018", 19, DwgVersion::AC1018,
         [](DwgBitWriter& w) { w.bd3(1, 2, 3).bd3(4, 5, 6).bt(0).be(0, 0, 1); }, 0,
         [](const EmbeddedEntity& e) {
             const Line& l = std::get<Line>(e.value);
             EXPECT_EQ(l.start, (Point3{1, 2, 3}));
             EXPECT_EQ(l.end, (Point3{4, 5, 6}));
         }},
        {"77 LWPOLYLINE reads 2RD points in AC1018", 77, DwgVersion::AC1018,
         [](DwgBitWriter& w) { w.bs(0).bl(2).rd2(1, 2).rd2(3, 4); }, 0,
         [](const EmbeddedEntity& e) {
             const LwPolyline& p = std::get<LwPolyline>(e.value);
             ASSERT_EQ(p.vertices.size(), 2u);
             // The points are raw doubles here, so the second vertex starts exactly 128 bits after
             // the first. Reading them as bit doubles would misplace it.
             EXPECT_EQ(p.vertices[1].x, 3.0);
             EXPECT_EQ(p.vertices[1].y, 4.0);
         }},
        {"41 XLINE direction made unit", 41, DwgVersion::AC1015,
         [](DwgBitWriter& w) { w.bd3(0, 0, 0).bd3(0, 3, 4); }, 0,
         [](const EmbeddedEntity& e) {
             const XLine& x = std::get<XLine>(e.value);
             // The stored direction (0, 3, 4) has length 5, so the unit vector is (0, 0.6, 0.8).
             // The small tolerance allows for rounding in the division.
             EXPECT_NEAR(x.direction.y, 0.6, 1e-15);
             EXPECT_NEAR(x.direction.z, 0.8, 1e-15);
         }},
        {"500 keeps two of three bytes for 13 bits", 500, DwgVersion::AC1018,
         [](DwgBitWriter& w) { w.rc(0xAB).rc(0xCD).rc(0xEF); }, 13,
         [](const EmbeddedEntity& e) {
             const auto& u = std::get<UnsupportedEmbeddedEntity>(e.value);
             // An unsupported type keeps its raw bits in whole bytes, rounded up: 13 bits need two
             // bytes, so the third byte, 0xEF, is dropped. The second byte is kept as written,
             // with the three bits behind the thirteenth still in it.
             EXPECT_EQ(u.bytes, (Bytes{0xAB, 0xCD}));
             EXPECT_EQ(u.bit_count, 13u);
             EXPECT_EQ(u.type_code, 500);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DwgBitWriter w(c.version);
        c.write(w);
        // A count of 0 in the table already stands for the written size, so the row that really
        // wants zero bits is recognised by "no bits" in its name. Renaming that row changes what
        // it tests.
        const std::uint64_t bits = std::string_view(c.name).find("no bits") != std::string_view::npos
                                       ? 0
                                       : (c.bits != 0 ? c.bits : w.bit_size());
        c.check(decode_embedded_entity(c.type, bits, w.bytes(), family_of(c.version), c.version));
    }
    // Type code 0 means no entity, even when bits and bytes are handed in with it.
    EXPECT_TRUE(
        decode_embedded_entity(0, 24, {1, 2, 3}, DwgFormatFamily::R2000, DwgVersion::AC1015).is_none());
}

TEST(DwgEmbeddedEntity, BitsAndBytesFromAStream) {
    // Ten set bits pack into 0xFF 0xC0; the stream stands behind them.
    auto f = record_frame(DwgVersion::AC1018, [](DwgStreamWriter& s) { s.main.bits(0x3FF, 10).rl(MARKER); });
    const EmbeddedEntity bits =
        decode_embedded_entity_bits(f.streams(), 500, 10, DwgFormatFamily::R2004, DwgVersion::AC1018);
    EXPECT_EQ(std::get<UnsupportedEmbeddedEntity>(bits.value).bytes, (Bytes{0xFF, 0xC0}));
    // Ten bits were taken, so the marker begins in the middle of a byte. It is found only if the
    // decoder did not skip to the next byte boundary.
    EXPECT_EQ(dwg_read_raw_long(f.streams().main), MARKER);

    auto g = record_frame(DwgVersion::AC1018, [](DwgStreamWriter& s) { s.main.raw({1, 2, 3}).rl(MARKER); });
    const EmbeddedEntity bytes =
        decode_embedded_entity_bytes(g.streams(), 600, 3, DwgFormatFamily::R2004, DwgVersion::AC1018);
    const auto& u = std::get<UnsupportedEmbeddedEntity>(bytes.value);
    EXPECT_EQ(u.bytes, (Bytes{1, 2, 3}));
    // The bytes variant takes its length in bytes but reports bits: 3 bytes give 24.
    EXPECT_EQ(u.bit_count, 24u);
    EXPECT_EQ(dwg_read_raw_long(g.streams().main), MARKER);

    // A count beyond the record reads only what it holds.
    auto h = record_frame(DwgVersion::AC1018, [](DwgStreamWriter& s) { s.main.raw({9, 9}); });
    // Measured before decoding, since the call moves the stream to the end of the record. The
    // entity must report this number as its bit count and not the 100000 that were asked for.
    const std::uint64_t room = dwg_main_bits_left(h.streams());
    const EmbeddedEntity cut =
        decode_embedded_entity_bits(h.streams(), 500, 100000, DwgFormatFamily::R2004, DwgVersion::AC1018);
    EXPECT_EQ(std::get<UnsupportedEmbeddedEntity>(cut.value).bit_count, room);
}

}  // namespace
}  // namespace cad
