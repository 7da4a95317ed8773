// The leader, tolerance and multiline decoders: the layouts by version, the values the entities
// normalise, the one failure of the multiline and counts bounded by what a record holds.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/object_reader/entities/leaders.h"
#include "core/dwg/object_reader/record_dispatch.h"
#include "core/model/entities/leaders.h"
#include "core/model/entities/modeler.h"
#include "core/model/entities/texts.h"
#include "tests/dwg/record_frame.h"

namespace cad {
namespace {

using test::Bytes;
using test::DwgBitWriter;
using test::DwgRecordWriter;
using test::DwgStreamWriter;
using test::family_of;
using test::MARKER;
using test::record_frame;

// What the dispatcher gives an arm of a record of version `v`, without names.
DwgEntityArmContext leader_test_context(DwgVersion v) {
    // The context's names pointer is not set here, so an arm that looks up a dimension style has
    // nothing to search and the tests expect "Standard". A test that needs real names sets
    // context.names itself after the call.
    DwgEntityArmContext context;
    context.family = family_of(v);
    context.version = v;
    return context;
}

// Reads the marker written behind a record's fields: the decoder stopped where it should.
void expect_leader_marker(DwgStreamSet& set) {
    // The marker is a fixed raw long on the main stream. If a decoder reads one bit too many or
    // too few, this read starts at the wrong bit and the comparison fails, so the call has to come
    // after the decode. It says nothing about the handle stream, which the tests check through the
    // handle values.
    EXPECT_EQ(dwg_read_raw_long(set.main), MARKER);
}

// Writes one record per version and decodes it at field level, below the entity arm. The flags in
// the table steer both the writer and the expected values, so a field that a version lacks must be
// left out by the one and come back as its default from the other.
TEST(DwgLeaderDecoder, TailsByVersion) {
    struct Case {
        DwgVersion version;
        bool projection;  // end-point projection
        bool r13_r14;     // dimension gap, arrow size, two flags, two shorts
        bool box;         // box height and width
    };
    // AC1012 is the only row without the end-point projection and AC1024 the only one without the
    // box size. The extra dimension gap, arrow size, flags and shorts belong to AC1012 and AC1014
    // alone.
    const Case cases[] = {
        {DwgVersion::AC1012, false, true, true},  {DwgVersion::AC1014, true, true, true},
        {DwgVersion::AC1015, true, false, true},  {DwgVersion::AC1021, true, false, true},
        {DwgVersion::AC1024, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(dwg_version_name(c.version));
        auto frame = record_frame(c.version, [&](DwgStreamWriter& s) {
            // The order is the reserved bit, the annotation type, the path type and then the point
            // count. The count of 2 must match the two points written on the next line, or every
            // later field would be read from the wrong bits.
            s.main.b(true).bs(2).bs(0).bl(2);
            s.main.bd3(1, 2, 3).bd3(4, 5, 6);
            s.main.bd3(7, 8, 9).bd3(0, 0, 1).bd3(1, 0, 0).bd3(0.5, 0.25, 0);
            if (c.projection) s.main.bd3(11, 12, 13);
            // The R13 and R14 extras sit in two places: the dimension gap comes before the box
            // size, while the arrow size, two flags and two shorts follow the first short. Writing
            // them as one group would misplace the box size and the flags after it.
            if (c.r13_r14) s.main.bd(0.625);
            if (c.box) s.main.bd(3.5).bd(7.25);
            s.main.b(true).b(false).bs(9);
            if (c.r13_r14) s.main.bd(0.18).b(true).b(false).bs(21).bs(22);
            s.main.b(false).b(true);
            // The annotation handle comes first and the dimension style second. Both go through
            // the handle writer, and the marker that follows on the main stream is still expected
            // directly behind the last two flags.
            s.h(5, 0x731).h(5, 0x27);
            s.main.rl(MARKER);
        });
        auto d = decode_leader(frame.streams(), family_of(c.version), c.version);
        ASSERT_TRUE(d);
        EXPECT_TRUE(d->reserved);
        EXPECT_EQ(d->annotation_type, 2);
        ASSERT_EQ(d->points.size(), 2u);
        EXPECT_EQ(d->points[1], (Point3{4, 5, 6}));
        EXPECT_EQ(d->origin, (Point3{7, 8, 9}));
        EXPECT_EQ(d->block_offset, (Point3{0.5, 0.25, 0}));
        // Fields absent from a version are compared with zero instead of being skipped, which also
        // catches a decoder that fills them from neighbouring bits.
        EXPECT_EQ(d->end_point_projection, (c.projection ? Point3{11, 12, 13} : Point3{}));
        EXPECT_EQ(d->dimension_gap, c.r13_r14 ? 0.625 : 0.0);
        EXPECT_EQ(d->box_height, c.box ? 3.5 : 0.0);
        EXPECT_EQ(d->box_width, c.box ? 7.25 : 0.0);
        EXPECT_TRUE(d->hookline_on_x_direction);
        EXPECT_FALSE(d->arrowhead_on);
        EXPECT_EQ(d->first_short, 9);
        EXPECT_EQ(d->arrow_size, c.r13_r14 ? 0.18 : 0.0);
        EXPECT_EQ(d->first_flag, c.r13_r14);
        EXPECT_EQ(d->second_short, c.r13_r14 ? 21 : 0);
        EXPECT_EQ(d->third_short, c.r13_r14 ? 22 : 0);
        EXPECT_FALSE(d->first_trailing_flag);
        EXPECT_TRUE(d->second_trailing_flag);
        EXPECT_EQ(d->annotation, 0x731u);
        EXPECT_EQ(d->dimension_style, 0x27u);
        expect_leader_marker(frame.streams());
    }
}

// Runs the whole arm, where the raw numbers become entity values. Path type 1 gives a spline,
// while 0 and 2 do not. Annotation types 1, 2 and 3 are kept in value_73, and 5 and -1 both become
// 0.
TEST(DwgLeaderDecoder, EntityNormalisesPathAnnotationAndArrowhead) {
    struct Case {
        DwgVersion version;
        std::int16_t path_type;
        std::int16_t annotation_type;
        std::int16_t first_short;
        bool spline;
        std::uint8_t value_73;
        std::uint16_t arrowhead_type;
        bool arrowhead_bit_8;
        double text_height;  // the box height, or the default where the version stores none
    };
    // The first short has a meaning for the entity only in the AC1014 row: there 8 is kept as the
    // arrowhead type and sets flag 16. The same 8 in the AC1015 and AC1024 rows leaves both at
    // zero. AC1024 stores no box height, so its text height is the default 2.5 and not the 3.5 of
    // the others.
    const Case cases[] = {
        {DwgVersion::AC1015, 1, 5, 9, true, 0, 0, false, 3.5},
        {DwgVersion::AC1015, 0, 3, 8, false, 3, 0, false, 3.5},
        {DwgVersion::AC1015, 2, -1, 0, false, 0, 0, false, 3.5},
        {DwgVersion::AC1014, 1, 1, 8, true, 1, 8, true, 3.5},
        {DwgVersion::AC1024, 1, 2, 8, true, 2, 0, false, 2.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << dwg_version_name(c.version) << " path " << c.path_type
                                        << " annotation " << c.annotation_type);
        const bool r13_r14 = c.version <= DwgVersion::AC1014;
        auto frame = record_frame(c.version, [&](DwgStreamWriter& s) {
            // The signed writer is needed for the row whose annotation type is -1. The point count
            // is 1, matched by the single point at the end of the line, which becomes the one
            // vertex checked below.
            s.main.b(false).bss(c.annotation_type).bss(c.path_type).bl(1).bd3(1, 1, 0);
            s.main.bd3(0, 0, 0).bd3(0, 0, 1).bd3(1, 0, 0).bd3(0, 0, 0).bd3(0, 0, 0);
            if (r13_r14) s.main.bd(0.09);
            if (c.version <= DwgVersion::AC1021) s.main.bd(3.5).bd(1.0);
            s.main.b(false).b(true).bss(c.first_short);
            if (r13_r14) s.main.bd(0.18).b(false).b(false).bs(0).bs(0);
            s.main.b(false).b(false);
            s.h(5, 0x731).h(5, 0x27);
        });
        auto built = dwg_leader_arm(frame.streams(), EntityCommon{}, leader_test_context(c.version));
        ASSERT_TRUE(built);
        // std::get throws when the arm built another entity type, so a wrong type fails the test
        // here and not in the comparisons that follow.
        const Leader& leader = std::get<Leader>(*built);
        EXPECT_EQ(leader.is_spline, c.spline);
        EXPECT_EQ(leader.value_73, c.value_73);
        EXPECT_EQ(leader.details->dwg_short, c.arrowhead_type);
        EXPECT_EQ((leader.details->dwg_flags & 16) != 0, c.arrowhead_bit_8);
        EXPECT_EQ(leader.text_height, c.text_height);
        EXPECT_TRUE(leader.has_arrowhead);
        EXPECT_EQ(leader.annotation_handle, 0x731u);
        EXPECT_EQ(leader.dimension_style, "Standard");  // no names given
        ASSERT_EQ(leader.vertices.size(), 1u);
    }
}

// The style name is looked up by handle: 0x27 is in the index and gives its name, while the
// unknown 0x99 and the null handle both fall back to "Standard". The entry for 0x28 is there so
// that a lookup taking any entry at hand, and not the matching one, could be noticed.
TEST(DwgLeaderDecoder, DimensionStyleNameByHandle) {
    struct Case {
        Handle style;
        std::string name;
    };
    const Case cases[] = {{0x27, "Annotative"}, {0x99, "Standard"}, {0, "Standard"}};
    DwgNameIndex names;
    names.dim_style_names.emplace(0x27, "Annotative");
    names.dim_style_names.emplace(0x28, "ISO-25");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        auto frame = record_frame(DwgVersion::AC1018, [&](DwgStreamWriter& s) {
            // A point count of 0 is followed at once by the origin, so this record also covers a
            // leader without vertices. Annotation type 3 is the value expected back in value_73.
            s.main.b(false).bs(3).bs(0).bl(0);
            s.main.bd3(0, 0, 0).bd3(0, 0, 1).bd3(1, 0, 0).bd3(0, 0, 0).bd3(0, 0, 0);
            s.main.bd(2.5).bd(1.0).b(false).b(true).bs(0).b(false).b(false);
            // The first handle, the annotation, is null and only the second names the style. An
            // arm that mixed up the two would find no style in any row, and the "Annotative" row
            // would fail.
            s.h(5, 0).h(5, c.style);
        });
        DwgEntityArmContext context = leader_test_context(DwgVersion::AC1018);
        // The context holds only a pointer, so the index is declared outside the loop and outlives
        // each call of the arm.
        context.names = &names;
        auto built = dwg_leader_arm(frame.streams(), EntityCommon{}, context);
        ASSERT_TRUE(built);
        EXPECT_EQ(std::get<Leader>(*built).dimension_style, c.name);
        EXPECT_EQ(std::get<Leader>(*built).value_73, 3);
    }
}

// AC1012 and AC1014 store a short, the text height and the gap ahead of the insertion point. Later
// versions store none of them, and the entity is then expected to hold 0.18, 0.09 and a short of
// 0.
TEST(DwgToleranceDecoder, HeightAndGapByVersion) {
    struct Case {
        DwgVersion version;
        bool stored;  // first short, height and gap
        double height;
        double gap;
    };
    const Case cases[] = {
        {DwgVersion::AC1012, true, 2.5, 0.625},
        {DwgVersion::AC1014, true, 2.5, 0.625},
        {DwgVersion::AC1015, false, 0.18, 0.09},
        {DwgVersion::AC1024, false, 0.18, 0.09},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(dwg_version_name(c.version));
        auto frame = record_frame(c.version, [&](DwgStreamWriter& s) {
            if (c.stored) s.main.bs(4).bd(2.5).bd(0.625);
            s.main.bd3(10, 20, 0).bd3(0, 1, 0).bd3(0, 0, 1);
            // The text must come back exactly as written, formatting codes included. The doubled
            // backslash is C++ escaping, so the record holds a single one.
            s.t("{\\Fgdt;j}%%v1^J");
            s.h(5, 0x27);
            s.main.rl(MARKER);
        });
        auto built = dwg_tolerance_arm(frame.streams(), EntityCommon{}, leader_test_context(c.version));
        ASSERT_TRUE(built);
        const Tolerance& t = std::get<Tolerance>(*built);
        EXPECT_EQ(t.text_height, c.height);
        EXPECT_EQ(t.gap, c.gap);
        EXPECT_EQ(t.dwg_short, c.stored ? 4 : 0);
        EXPECT_EQ(t.insertion, (Point3{10, 20, 0}));
        EXPECT_EQ(t.x_direction, (Vector3{0, 1, 0}));
        EXPECT_EQ(t.text, "{\\Fgdt;j}%%v1^J");
        // The raw style handle is kept in dwg_value even though the context has no names to
        // resolve it, so the name falls back while the reference itself is not lost.
        EXPECT_EQ(t.dwg_value, std::optional<std::uint64_t>(0x27));
        EXPECT_EQ(t.dimension_style, "Standard");
        expect_leader_marker(frame.streams());
    }
}

// An MLINE record: scale 20, the justification, `lines` lines, then `vertices` vertices whose
// lines carry the given parameters.
void write_mline(DwgStreamWriter& s, std::uint8_t justification, std::uint8_t lines, std::int16_t vertices,
                 const std::vector<double>& segment, const std::vector<double>& fill) {
    // The line count is written once, ahead of the vertex count, and applies to every vertex. The
    // vertices carry no line count of their own, so a reader must keep it for the whole record.
    // The short 3 before it is the flags value the test expects back.
    s.main.bd(20.0).rc(justification).bd3(1, 2, 0).bd3(0, 0, 1).bs(3).rc(lines).bss(vertices);
    for (std::int16_t v = 0; v < vertices; ++v) {
        // The vertex number is used as the x coordinate, so vertex 2 lies at (2, 0, 0) and a
        // misread vertex shows up by its position. The direction and the miter direction follow.
        s.main.bd3(v, 0, 0).bd3(1, 0, 0).bd3(0, 1, 0);
        // Each line holds two runs, the segment parameters and then the fill parameters, each led
        // by its own count. An empty vector writes a count of 0 and no values, and with no lines
        // the vertex ends after its three vectors.
        for (std::uint8_t l = 0; l < lines; ++l) {
            s.main.bss(static_cast<std::int16_t>(segment.size()));
            for (double p : segment)
                s.main.bd(p);
            s.main.bss(static_cast<std::int16_t>(fill.size()));
            for (double p : fill)
                s.main.bd(p);
        }
    }
    s.h(5, 0x18);
}

// Covers the line counts 2, 1 and 0 and the range of the justification: 0, 1 and 2 are kept, and
// anything larger, such as 3 or 200, becomes 1.
TEST(DwgMLineDecoder, VerticesLinesAndJustification) {
    struct Case {
        const char* name;
        std::uint8_t justification;
        std::uint8_t lines;
        std::uint16_t expected_justification;
    };
    const Case cases[] = {
        {"two lines, top", 0, 2, 0},
        {"no lines: each vertex holds its three vectors only", 1, 0, 1},
        {"bottom", 2, 1, 2},
        {"justification 3 becomes 1", 3, 2, 1},
        {"justification 200 becomes 1", 200, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto frame = record_frame(DwgVersion::AC1018, [&](DwgStreamWriter& s) {
            write_mline(s, c.justification, c.lines, 3, {0.0, -35.95547762498612}, {});
            s.main.rl(MARKER);
        });
        auto built = dwg_mline_arm(frame.streams(), EntityCommon{}, leader_test_context(DwgVersion::AC1018));
        ASSERT_TRUE(built);
        const MLine& m = std::get<MLine>(*built);
        EXPECT_EQ(m.scale, 20.0);
        EXPECT_EQ(m.justification, c.expected_justification);
        EXPECT_EQ(m.element_count, c.lines);
        EXPECT_EQ(m.flags, 3);
        EXPECT_EQ(m.style_handle, std::optional<Handle>(0x18));
        EXPECT_EQ(m.base_point, (Point3{1, 2, 0}));
        ASSERT_EQ(m.vertices.size(), 3u);
        EXPECT_EQ(m.vertices[2].position, (Point3{2, 0, 0}));
        EXPECT_EQ(m.vertices[2].miter_direction, (Vector3{0, 1, 0}));
        // Both outer lists have one entry per line even where a run is empty, so the fill list has
        // two empty entries for two lines and not zero entries.
        ASSERT_EQ(m.vertices[1].parameters.size(), c.lines);
        ASSERT_EQ(m.vertices[1].fill_parameters.size(), c.lines);
        // Without lines the outer lists are empty, and indexing entry 0 would be undefined
        // behaviour.
        if (c.lines > 0) {
            EXPECT_EQ(m.vertices[1].parameters[0], (std::vector<double>{0.0, -35.95547762498612}));
            EXPECT_TRUE(m.vertices[1].fill_parameters[0].empty());
        }
        expect_leader_marker(frame.streams());
    }
}

// A negative count in any of the three places where the multiline has a signed count must give an
// error marked as a record fault. Read as a signed 16-bit value, 0x8001 is -32767.
TEST(DwgMLineDecoder, NegativeCountsFailTheRecord) {
    struct Case {
        const char* name;
        std::function<void(DwgStreamWriter&)> write;
    };
    const Case cases[] = {
        {"vertex count 0x8001",
         [](DwgStreamWriter& s) { s.main.bd(1).rc(0).bd3(0, 0, 0).bd3(0, 0, 1).bs(0).rc(2).bs(0x8001); }},
        {"segment-parameter count -1",
         [](DwgStreamWriter& s) {
             // One line and one vertex with its three vectors are valid, so the next count the
             // decoder reads is the segment-parameter count, and that is the one made negative.
             s.main.bd(1).rc(0).bd3(0, 0, 0).bd3(0, 0, 1).bs(0).rc(1).bs(1);
             s.main.bd3(0, 0, 0).bd3(1, 0, 0).bd3(0, 1, 0).bss(-1);
         }},
        {"area-fill-parameter count -2",
         [](DwgStreamWriter& s) {
             // A valid run with the single parameter 0.5 gets the decoder past the first count,
             // which places -2 exactly on the fill-parameter count.
             s.main.bd(1).rc(0).bd3(0, 0, 0).bd3(0, 0, 1).bs(0).rc(1).bs(1);
             s.main.bd3(0, 0, 0).bd3(1, 0, 0).bd3(0, 1, 0).bs(1).bd(0.5).bss(-2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto frame = record_frame(DwgVersion::AC1015, c.write);
        auto decoded = decode_mline(frame.streams());
        ASSERT_FALSE(decoded);
        EXPECT_TRUE(decoded.error().is_record_fault());
    }
}

// A whole AC1015 MLINE record in model space on layer 0x10, with the given fields behind the
// common entity data.
Bytes mline_entity_record(Handle own, const std::function<void(DwgStreamWriter&)>& fields) {
    DwgRecordWriter rw(DwgVersion::AC1015);
    DwgBitWriter& m = rw.streams.main;
    m.h(0, own).bs(0);              // own handle, no extended data
    m.b(false).bb(2).bl(0);         // no graphics, model space, no reactors
    rw.streams.handles.h(3, 0);     // no extension dictionary
    m.b(true).bs(256).bd(1.0);      // no links, colour by layer, linetype scale
    rw.streams.handles.h(5, 0x10);  // layer
    m.bb(0).bb(0).bs(0).rc(0x1F);   // linetype and plot-style flags, visible, line weight
    // The callback runs only after the common data are complete, so its bits start where the
    // multiline decoder takes over.
    fields(rw.streams);
    // The type code 47 given to the builder is repeated in the catalog entries of the test below
    // and in the message it expects, so the three have to change together.
    return rw.build(47);
}

// Follows a bad record through the chunk decoder. The failure must cost only the one record: it
// gives one diagnostic and an unknown entity holding the raw bytes, and the record after it
// decodes as usual.
TEST(DwgMLineDecoder, ANegativeCountAbandonsTheRecordAndTheNextOneDecodes) {
    struct Case {
        const char* name;
        std::function<void(DwgStreamWriter&)> write;
    };
    const Case cases[] = {
        {"vertex count 0x8001",
         [](DwgStreamWriter& s) { s.main.bd(1).rc(0).bd3(0, 0, 0).bd3(0, 0, 1).bs(0).rc(2).bs(0x8001); }},
        {"segment-parameter count -7",
         [](DwgStreamWriter& s) {
             s.main.bd(1).rc(0).bd3(0, 0, 0).bd3(0, 0, 1).bs(0).rc(1).bs(1);
             s.main.bd3(0, 0, 0).bd3(1, 0, 0).bd3(0, 1, 0).bss(-7);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bad = mline_entity_record(0x75C, c.write);
        const Bytes good =
            mline_entity_record(0x75D, [](DwgStreamWriter& s) { write_mline(s, 0, 2, 2, {0.0}, {}); });
        // The two records are laid end to end, so the good one starts at offset bad.size(). The
        // catalog entry for 0x75D uses that same offset and breaks if anything is put between
        // them.
        Bytes section = bad;
        section.insert(section.end(), good.begin(), good.end());
        const DwgObjectReader reader =
            dwg_object_reader_new(section, DwgVersion::AC1015, {}, platform::TextEncoding::Windows1252)
                .value();
        const DwgNameIndex names;
        const std::unordered_set<std::uint16_t> entity_classes;
        const std::unordered_map<std::uint16_t, std::string> class_names;
        DwgChunkContext context;
        // The context keeps pointers to the reader, the names and the class tables, so these
        // locals must live until the chunk is decoded. The tables are empty, which is enough
        // because type 47 needs no class lookup here.
        context.reader = &reader;
        context.version = DwgVersion::AC1015;
        context.names = &names;
        context.entity_class_numbers = &entity_classes;
        context.class_names = &class_names;
        context.class_dxf_names = &class_names;
        const DwgRecordCatalogEntry entries[] = {
            {0x75C, 0, 47, 47},
            {0x75D, static_cast<std::int64_t>(bad.size()), 47, 47},
        };
        const DwgDocumentFragment fragment = dwg_decode_record_chunk(context, entries);
        ASSERT_EQ(fragment.diagnostics.size(), 1u);
        EXPECT_EQ(fragment.diagnostics[0].code, "record-decode-panicked");
        EXPECT_EQ(fragment.diagnostics[0].message,
                  "Skipped corrupt record at handle 0x75C, type_code=47 (panic recovered)");
        ASSERT_EQ(fragment.entities.size(), 2u);
        // The failed record keeps its place in the entity list, ahead of the good one. Its type
        // name, handle and bytes survive, so it can still be told which record was skipped.
        const auto* kept = std::get_if<UnknownEntity>(&*fragment.entities[0]);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->type_name, "MLINE");
        EXPECT_EQ(kept->common.handle, 0x75Cu);
        EXPECT_FALSE(kept->dwg_bytes.empty());
        const auto* next = std::get_if<MLine>(&*fragment.entities[1]);
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->common.handle, 0x75Du);
        // The record refers to layer 0x10, but the name index is empty, so the layer falls back to
        // "0".
        EXPECT_EQ(next->common.layer, "0");
        EXPECT_EQ(next->vertices.size(), 2u);
    }
}

TEST(DwgMLineDecoder, CountsStopAtTheRecordsBits) {
    // 32767 vertices of 255 lines of 32767 parameters each, in a record of a few bytes.
    auto frame = record_frame(DwgVersion::AC1015, [](DwgStreamWriter& s) {
        // The claimed counts multiply to 32767 * 255 * 32767, about 274 billion parameters.
        // Allocating or looping by them, and not by the bits left, would exhaust memory or never
        // finish.
        s.main.bd(1).rc(0).bd3(0, 0, 0).bd3(0, 0, 1).bs(0).rc(255).bs(0x7FFF);
        s.main.bd3(0, 0, 0).bd3(1, 0, 0).bd3(0, 1, 0).bs(0x7FFF);
        // A bit double of 1.0 takes two bits, so the 4000 values fill 8000 bits, or 1000 bytes.
        // They give the first run real data to read before the record ends.
        for (int i = 0; i < 4000; ++i)
            s.main.bd(1.0);
    });
    auto decoded = decode_mline(frame.streams());
    // Counts that are too large but not negative do not fail the record: the decoder returns what
    // the bits could hold. The limits below are loose on purpose, as the exact number depends on
    // the padding of the record.
    ASSERT_TRUE(decoded);
    std::size_t values = 0;
    for (const DecodedMLineVertex& v : decoded->vertices)
        for (const auto& run : v.segment_parameters)
            values += run.size();
    EXPECT_LE(decoded->vertices.size(), 8u);
    EXPECT_LE(values, 4000u);
}

}  // namespace
}  // namespace cad
