// The dimension decoders and their arm: the common dimension part in every version, the points of
// each type, the attachment, the style and block names by handle, and records cut short under the
// dispatcher's containment.

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/dwg_document_builder.h"
#include "core/dwg/object_reader/common_data.h"
#include "core/dwg/object_reader/decoder_registry.h"
#include "core/dwg/object_reader/entities/dimensions.h"
#include "core/dwg/object_reader/record_dispatch.h"
#include "core/model/document.h"
#include "tests/support/dwg_bit_writer.h"
#include "tests/support/dwg_cut_short.h"

namespace cad {
namespace {

using test::ALL_DWG_VERSIONS;
using test::Bytes;
using test::DwgRecordWriter;
using test::DwgStreamWriter;

// The record's own handle, used by default and checked on the decoded entity; tests that put
// several dimensions in one section pass their own.
constexpr Handle DIMENSION_TEST_OWN = 0x4B0;
constexpr Handle DIMENSION_TEST_LAYER = 0x10;
// Written to the main stream right after the last dimension field and read back once the arm
// returns. A decoder that takes one bit too many or too few reads a different value here.
constexpr std::uint32_t DIMENSION_TEST_MARKER = 0x5A5A5A5A;

// The common entity data of a plain model-space entity on layer 0x10, by version: no extended
// data, graphics, reactors, extension dictionary or handles of its own.
void write_dimension_test_entity_common(DwgRecordWriter& rw, Handle own = DIMENSION_TEST_OWN) {
    // Fields go to the main stream or to the handle stream, and each stream is read in sequence.
    // Order within one stream is therefore binding, and a version gate that is wrong by one field
    // shifts everything after it.
    DwgStreamWriter& s = rw.streams;
    const DwgVersion v = s.version;
    const bool r13 = v < DwgVersion::AC1015;
    s.main.h(0, own).bs(0);  // own handle, no extended data
    s.main.b(false);         // no graphics
    if (r13) rw.rl_main_bit_size();
    s.main.bb(2).bl(0);  // model space, no reactors
    // From AC1018 a bit says there is no dictionary. Earlier versions have no such bit and need a
    // handle of 0 in its place, or the layer handle that follows would be taken for the
    // dictionary.
    if (v >= DwgVersion::AC1018) {
        s.main.b(true);  // no extension dictionary
    } else {
        s.handles.h(3, 0);
    }
    if (v >= DwgVersion::AC1027) s.main.b(false);
    // The layer is the next handle in both this branch and the later one. What differs is the main
    // stream: before AC1015 the linetype is a single bit ahead of the colour, afterwards a two-bit
    // code behind the colour and the scale.
    if (r13) {
        s.handles.h(5, DIMENSION_TEST_LAYER);
        s.main.b(true);  // linetype by layer
    }
    if (v < DwgVersion::AC1018) s.main.b(true);  // no previous and next entity
    s.main.bs(256);                              // colour by layer
    s.main.bd(1.0);
    if (!r13) {
        s.handles.h(5, DIMENSION_TEST_LAYER);
        s.main.bb(0);
    }
    if (v >= DwgVersion::AC1021) s.main.bb(0).rc(0);
    if (!r13) s.main.bb(0);
    if (v >= DwgVersion::AC1024) s.main.b(false).b(false).b(false);
    s.main.bs(0);
    if (!r13) s.main.rc(29);
}

// The common dimension part as written by a test.
struct DimensionTestCommon {
    // The defaults differ from what a decoder fills in for fields a version lacks, such as
    // attachment 7 against 5 and spacing factor 1.5 against 1.0, so a skipped field cannot pass as
    // a read one.
    std::uint8_t class_version = 2;
    double extrusion[3] = {0.0, 0.6, 0.8};
    double text_midpoint[2] = {11.5, -3.25};
    // Stored apart from the two-coordinate midpoint but decoded as its z, giving (11.5, -3.25,
    // 4.0).
    double elevation = 4.0;
    std::uint8_t flags = 0x81;
    std::string user_text = "<> mm";
    double text_rotation = 0.25;
    double horizontal_direction = 0.5;
    double insert_scale[3] = {2.0, 3.0, 4.0};
    double insert_rotation = 0.125;
    std::int16_t attachment = 7;
    std::int16_t line_spacing_style = 2;
    double line_spacing_factor = 1.5;
    // Chosen to match no distance between the test points, so a value computed from the geometry
    // is told from the one read.
    double measurement = 12.75;
    // The three bits alternate, true, false, true, so reading them one position off changes the
    // result.
    bool reserved = true;
    bool flip_arrow_1 = false;
    bool flip_arrow_2 = true;
    double clone_insertion_point[2] = {-1.5, 9.0};
    // These two handles are the ones StyleAndBlockNamesByHandle enters in its name index.
    Handle dim_style = 0x27;
    Handle block = 0x380;
};

// The common part in the order and by the gates of the format.
void write_dimension_test_common(DwgStreamWriter& s, const DimensionTestCommon& c) {
    // Each gate here has a counterpart in the expectations of CommonPartByVersion. When one moves,
    // the other must follow, or the marker check fails for the versions in between.
    const DwgVersion v = s.version;
    if (v >= DwgVersion::AC1024) s.main.rc(c.class_version);
    s.main.bd3(c.extrusion[0], c.extrusion[1], c.extrusion[2]);
    s.main.rd2(c.text_midpoint[0], c.text_midpoint[1]);
    s.main.bd(c.elevation);
    s.main.rc(c.flags);
    // Text is written through the stream writer rather than main, because from AC1021 the format
    // keeps strings in a stream of their own.
    s.t(c.user_text);
    s.main.bd(c.text_rotation).bd(c.horizontal_direction);
    s.main.bd(c.insert_scale[0]).bd(c.insert_scale[1]).bd(c.insert_scale[2]);
    s.main.bd(c.insert_rotation);
    // Before AC1015 these four values are absent from the record, and the decoder must supply
    // defaults without consuming bits.
    if (v >= DwgVersion::AC1015) {
        s.main.bss(c.attachment).bss(c.line_spacing_style);
        s.main.bd(c.line_spacing_factor).bd(c.measurement);
    }
    if (v >= DwgVersion::AC1021) s.main.b(c.reserved).b(c.flip_arrow_1).b(c.flip_arrow_2);
    s.main.rd2(c.clone_insertion_point[0], c.clone_insertion_point[1]);
    // Style before block: both are plain handles with the same code, so nothing but their order
    // tells them apart.
    s.h(5, c.dim_style);
    s.h(5, c.block);
}

// A whole dimension record, framed, with its common entity data read: the streams stand where
// the dimension's own fields begin.
struct DimensionTestRecord {
    // Held by pointer so that the reader keeps its address when this struct is returned or moved,
    // since the record's streams are obtained from it.
    std::unique_ptr<DwgObjectReader> reader;
    DwgObjectRecord record;
    EntityCommon common;
    Bytes section;
};

// Puts a record together in reading order: common entity data, common dimension part, the type's
// own fields from write_points, then the marker. The result is framed and can stand alone at
// offset 0 or be appended to a larger section.
Bytes dimension_test_section(DwgVersion v, std::uint16_t type, const DimensionTestCommon& c,
                             const std::function<void(DwgStreamWriter&)>& write_points,
                             Handle own = DIMENSION_TEST_OWN) {
    DwgRecordWriter rw(v);
    write_dimension_test_entity_common(rw, own);
    write_dimension_test_common(rw.streams, c);
    write_points(rw.streams);
    rw.streams.main.rl(DIMENSION_TEST_MARKER);
    return rw.build(type);
}

// Goes one step further than dimension_test_section and reads the record back up to the dimension
// fields. The result serves one decoding only, because the arm advances the streams and the common
// data is moved out of it.
DimensionTestRecord dimension_test_record(DwgVersion v, std::uint16_t type, const DimensionTestCommon& c,
                                          const std::function<void(DwgStreamWriter&)>& write_points) {
    DimensionTestRecord r;
    r.section = dimension_test_section(v, type, c, write_points);
    r.reader = std::make_unique<DwgObjectReader>(
        dwg_object_reader_new(r.section, v, {}, platform::TextEncoding::Windows1252).value());
    r.record = dwg_read_object_record(*r.reader, 0).value();
    // Takes the streams by reference and moves them past the entity data. Without this call the
    // arm would start on the wrong bits.
    DwgEntityCommonData data = dwg_read_entity_common(r.record.streams, type);
    r.common = std::move(data.common);
    return r;
}

// The format family is derived from the version so that the two cannot disagree. A null name index
// is allowed and makes the names fall back.
DwgEntityArmContext dimension_test_context(DwgVersion v, const DwgNameIndex* names = nullptr) {
    DwgEntityArmContext context;
    context.family = dwg_format_family(v).value();
    context.version = v;
    context.names = names;
    return context;
}

// Runs the registry's arm of `type` on the record.
Dimension run_dimension_arm(DwgTypeCode type, DimensionTestRecord& r, DwgVersion v,
                            const DwgNameIndex* names = nullptr) {
    // The lookup uses the registry code, which for class-based types is not the type number stored
    // in the record. Checks here are EXPECT because GoogleTest's ASSERT macros need a function
    // returning void.
    const DwgDecoderEntry* entry = dwg_find_decoder(type);
    EXPECT_NE(entry, nullptr);
    EXPECT_NE(entry->arm, nullptr);
    Result<Entity> built =
        entry->arm(r.record.streams, std::move(r.common), dimension_test_context(v, names));
    EXPECT_TRUE(built.has_value());
    const auto* dimension = built ? std::get_if<Dimension>(&built->as_variant()) : nullptr;
    EXPECT_NE(dimension, nullptr);
    // Comes after the arm, when the main stream should stand exactly behind the last field. A
    // decoder can return plausible values and still fail here if it skipped or overran something.
    EXPECT_EQ(dwg_read_raw_long(r.record.streams.main), DIMENSION_TEST_MARKER) << "fields misread";
    // After a failed build a default dimension is returned, so the caller's own checks still run
    // and report.
    return dimension ? *dimension : Dimension{};
}

void write_dimension_test_point(DwgStreamWriter& s, const Point3& p) {
    s.main.bd3(p.x, p.y, p.z);
}

// Class-based types are stored under a class number, here 500 and 501, while their arms are
// registered under -18 and -19 wrapped to 16 bits, 65518 and 65517. Tests of these two types need
// both numbers.
constexpr std::uint16_t DIMENSION_TEST_ARC_CLASS = 500;
constexpr std::uint16_t DIMENSION_TEST_LARGE_RADIAL_CLASS = 501;

// Every version: the fields each stores, and the defaults of those it does not.
TEST(DwgDimensionDecoders, CommonPartByVersion) {
    const DimensionTestCommon c;
    for (DwgVersion v : ALL_DWG_VERSIONS) {
        SCOPED_TRACE(dwg_version_name(v));
        // Type 22 takes three points and one angle. The first two points are 3 and 4 apart in x
        // and y, a distance of 5, which must not turn up as the measurement.
        auto r = dimension_test_record(v, 22, c, [](DwgStreamWriter& s) {
            write_dimension_test_point(s, {1, 2, 0});
            write_dimension_test_point(s, {4, 6, 0});
            write_dimension_test_point(s, {4, 9, 0});
            s.main.bd(0.0);
        });
        const Dimension d = run_dimension_arm(22, r, v);
        const DimensionBase& b = d.base();
        const bool r15 = v >= DwgVersion::AC1015;
        const bool r21 = v >= DwgVersion::AC1021;
        // The class version byte exists from AC1024 on, and older records yield 0.
        EXPECT_EQ(b.dwg_byte, v >= DwgVersion::AC1024 ? 2 : 0);
        EXPECT_EQ(b.normal, (Vector3{0.0, 0.6, 0.8}));
        EXPECT_EQ(b.text_midpoint, (Point3{11.5, -3.25, 4.0}));
        EXPECT_EQ(b.flags, 0x81);
        EXPECT_TRUE(b.flags_2_low_bit);
        EXPECT_EQ(b.text, "<> mm");
        EXPECT_EQ(b.text_rotation, 0.25);
        EXPECT_EQ(b.horizontal_direction, 0.5);
        EXPECT_EQ(b.insertion_scale, (std::array<double, 3>{2.0, 3.0, 4.0}));
        EXPECT_EQ(b.insertion_rotation, 0.125);
        EXPECT_EQ(b.attachment, r15 ? 7 : 5);
        EXPECT_EQ(b.line_spacing_style, r15 ? 2 : 1);
        EXPECT_EQ(b.line_spacing_factor, r15 ? 1.5 : 1.0);
        // The measurement read replaces the one computed from the points (5).
        EXPECT_EQ(b.measurement, r15 ? 12.75 : 0.0);
        // Flags 1 and 3 were written as true, so they follow the version gate. Flag 2 was written
        // as false and reads false either way.
        EXPECT_EQ(b.dwg_flag_1, r21);
        EXPECT_FALSE(b.dwg_flag_2);
        EXPECT_EQ(b.dwg_flag_3, r21);
        // Only x and y are stored, and z is filled with 0.
        EXPECT_EQ(b.clone_insertion_point, (Point3{-1.5, 9.0, 0.0}));
        EXPECT_EQ(b.dimension_type, 1);
        EXPECT_EQ(b.common.handle, DIMENSION_TEST_OWN);
        // The value 2 is the two-bit mode written by the common entity writer, which shows that
        // the common data reached the dimension.
        EXPECT_EQ(b.common.space, std::optional<std::uint8_t>(2));
    }
}

TEST(DwgDimensionDecoders, AttachmentOutsideOneToNineIsFive) {
    // Both edges of the valid range and their outer neighbours: 1 and 9 are kept, while 0 and 10
    // become 5, as does a negative value.
    const std::pair<std::int16_t, std::uint8_t> cases[] = {{0, 5}, {1, 1}, {9, 9}, {10, 5}, {12, 5}, {-1, 5}};
    for (const auto& [written, expected] : cases) {
        SCOPED_TRACE(written);
        DimensionTestCommon c;
        c.attachment = written;
        // AC1015 is the first version that stores the attachment, so an older one would give 5 for
        // every row and prove nothing.
        auto r = dimension_test_record(DwgVersion::AC1015, 25, c, [](DwgStreamWriter& s) {
            write_dimension_test_point(s, {0, 0, 0});
            write_dimension_test_point(s, {3, 4, 0});
            s.main.bd(1.0);
        });
        EXPECT_EQ(run_dimension_arm(25, r, DwgVersion::AC1015).base().attachment, expected);
    }
}

// The points of each type in the record's order, stored in the kind's fields.
TEST(DwgDimensionDecoders, PointsOfEachType) {
    struct Case {
        const char* name;
        // Used to find the arm, while stored_type below goes into the record. They are equal for
        // built-in types and differ for the class-based ones.
        DwgTypeCode registry_code;
        std::uint16_t stored_type;
        DimensionKind kind;
        std::uint8_t dimension_type;
        std::function<void(DwgStreamWriter&)> write;
        std::function<void(const Dimension&)> check;
    };
    // The number in a point's name is its x, y is half a unit more and z is 1. A point that lands
    // in the wrong field can be recognised from the failure output, and a dropped z shows as 0.
    const Point3 p10{10, 10.5, 1}, p13{13, 13.5, 1}, p14{14, 14.5, 1}, p15{15, 15.5, 1};
    const auto points = [](std::initializer_list<Point3> list) {
        // The list is copied into a vector because the array behind an initializer_list ends with
        // the calling expression, while the returned writer runs much later.
        return [list = std::vector<Point3>(list)](DwgStreamWriter& s) {
            for (const Point3& p : list)
                write_dimension_test_point(s, p);
        };
    };
    // Builds one ordinate case per flag value. The inner lambdas capture by copy since flags_2 and
    // x_type are parameters that are gone by the time they run; the other cases may capture by
    // reference because the points live as long as the test.
    const auto ordinate = [&](std::uint8_t flags_2, bool x_type) {
        return Case{"ordinate",
                    20,
                    20,
                    DimensionKind::Ordinate,
                    6,
                    [=](DwgStreamWriter& s) {
                        points({p10, p13, p14})(s);
                        s.main.rc(flags_2);
                    },
                    [=](const Dimension& d) {
                        const auto& k = std::get<OrdinateDimension>(*d.kind);
                        EXPECT_EQ(k.base.definition_point, p10);
                        EXPECT_EQ(k.feature_point, p13);
                        EXPECT_EQ(k.leader_end, p14);
                        EXPECT_EQ(k.base.flags_2, flags_2);
                        // Only the value 1 gives an x-type ordinate. With 3 the low bit is set as
                        // well and the result is still false, so testing that bit alone would fail
                        // here.
                        EXPECT_EQ(k.x_type, x_type) << int{flags_2};
                    }};
    };
    const Case cases[] = {
        ordinate(0, false),
        ordinate(1, true),
        ordinate(2, false),
        ordinate(3, false),
        {"linear: the extension-line rotation comes first", 21, 21, DimensionKind::Linear, 0,
         [&](DwgStreamWriter& s) {
             // The definition point is written last, after the two extension points, unlike the
             // ordinate record where it leads. The two angles differ so that swapping them is
             // noticed.
             points({p13, p14, p10})(s);
             s.main.bd(0.1).bd(0.7);
         },
         [&](const Dimension& d) {
             const auto& k = std::get<LinearDimension>(*d.kind);
             EXPECT_EQ(k.first_point, p13);
             EXPECT_EQ(k.second_point, p14);
             EXPECT_EQ(k.definition_point, p10);
             // The definition point is kept both in the kind and in its base, and both copies must
             // hold the same value.
             EXPECT_EQ(k.base.definition_point, p10);
             EXPECT_EQ(k.rotation, 0.7);
             EXPECT_EQ(k.extension_line_rotation, 0.1);
         }},
        {"aligned", 22, 22, DimensionKind::Aligned, 1,
         [&](DwgStreamWriter& s) {
             points({p13, p14, p10})(s);
             s.main.bd(0.3);
         },
         [&](const Dimension& d) {
             const auto& k = std::get<AlignedDimension>(*d.kind);
             EXPECT_EQ(k.first_point, p13);
             EXPECT_EQ(k.second_point, p14);
             EXPECT_EQ(k.definition_point, p10);
             EXPECT_EQ(k.base.definition_point, p10);
             EXPECT_EQ(k.extension_line_rotation, 0.3);
         }},
        {"angular 3-point", 23, 23, DimensionKind::Angular3Point, 5, points({p10, p13, p14, p15}),
         [&](const Dimension& d) {
             const auto& k = std::get<Angular3PointDimension>(*d.kind);
             EXPECT_EQ(k.base.definition_point, p10);
             EXPECT_EQ(k.first_point, p13);
             EXPECT_EQ(k.second_point, p14);
             EXPECT_EQ(k.vertex, p15);
         }},
        {"angular 2-line: the 16 point is 2RD with z 0", 24, 24, DimensionKind::Angular2Line, 2,
         [&](DwgStreamWriter& s) {
             // The arc point has two raw coordinates and no z, so reading it as a full point would
             // shift the four points that follow. The last of those, p10, becomes the base's
             // definition point.
             s.main.rd2(16.0, 16.5);
             points({p13, p14, p15, p10})(s);
         },
         [&](const Dimension& d) {
             const auto& k = std::get<Angular2LineDimension>(*d.kind);
             EXPECT_EQ(k.arc_point, (Point3{16.0, 16.5, 0.0}));
             EXPECT_EQ(k.first_line_start, p13);
             EXPECT_EQ(k.first_line_end, p14);
             EXPECT_EQ(k.second_line_start, p15);
             EXPECT_EQ(k.base.definition_point, p10);
         }},
        {"radius: centre 10, chord 15", 25, 25, DimensionKind::Radius, 4,
         [&](DwgStreamWriter& s) {
             // Same layout as the diameter record below, two points and a length. Only the meaning
             // of the first differs: the centre here, the far end of the chord there.
             points({p10, p15})(s);
             s.main.bd(2.5);
         },
         [&](const Dimension& d) {
             const auto& k = std::get<RadiusDimension>(*d.kind);
             EXPECT_EQ(k.center, p10);
             EXPECT_EQ(k.chord_point, p15);
             EXPECT_EQ(k.leader_length, 2.5);
         }},
        {"diameter: far chord 10, chord 15", 26, 26, DimensionKind::Diameter, 3,
         [&](DwgStreamWriter& s) {
             points({p10, p15})(s);
             s.main.bd(3.5);
         },
         [&](const Dimension& d) {
             const auto& k = std::get<DiameterDimension>(*d.kind);
             EXPECT_EQ(k.far_chord_point, p10);
             EXPECT_EQ(k.chord_point, p15);
             EXPECT_EQ(k.leader_length, 3.5);
         }},
        {"arc length", static_cast<DwgTypeCode>(-18 + 0x10000), DIMENSION_TEST_ARC_CLASS,
         DimensionKind::ArcDimension, 8,
         [&](DwgStreamWriter& s) {
             points({p10, p13, p14, p15})(s);
             // The start parameter is larger than the end parameter, and both must come back
             // exactly as written, neither swapped nor normalised.
             s.main.b(true).bd(4.131293495034893).bd(1.16526492696508).b(true);
             // The leader points come after the flag that announces them, and their z of 0 sets
             // them apart from the named points.
             points({{16, 16, 0}, {17, 17, 0}})(s);
         },
         [&](const Dimension& d) {
             const auto& k = std::get<ArcDimension>(*d.kind);
             EXPECT_EQ(k.base.definition_point, p10);
             EXPECT_EQ(k.first_point, p13);
             EXPECT_EQ(k.second_point, p14);
             EXPECT_EQ(k.arc_center, p15);
             EXPECT_TRUE(k.is_partial);
             EXPECT_EQ(k.arc_start_parameter, 4.131293495034893);
             EXPECT_EQ(k.arc_end_parameter, 1.16526492696508);
             EXPECT_TRUE(k.has_leader);
             EXPECT_EQ(k.leader_point_1, (Point3{16, 16, 0}));
             EXPECT_EQ(k.leader_point_2, (Point3{17, 17, 0}));
         }},
        {"large radial", static_cast<DwgTypeCode>(-19 + 0x10000), DIMENSION_TEST_LARGE_RADIAL_CLASS,
         DimensionKind::LargeRadial, 9,
         [&](DwgStreamWriter& s) {
             points({p10, p15})(s);
             s.main.bd(0.785);
             // The override centre precedes the jog point. It has its own coordinates, so
             // exchanging the two fails both checks.
             points({{12, 12, 0}, p13})(s);
         },
         [&](const Dimension& d) {
             const auto& k = std::get<LargeRadialDimension>(*d.kind);
             EXPECT_EQ(k.center, p10);
             EXPECT_EQ(k.chord_point, p15);
             EXPECT_EQ(k.jog_angle, 0.785);
             EXPECT_EQ(k.override_center, (Point3{12, 12, 0}));
             EXPECT_EQ(k.jog_point, p13);
         }},
    };
    // AC1014 stands for the records without attachment and measurement, and the other two for
    // those with them. The type's own fields are written alike in all three.
    for (const DwgVersion v : {DwgVersion::AC1014, DwgVersion::AC1018, DwgVersion::AC1032}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << dwg_version_name(v) << " " << c.name);
            auto r = dimension_test_record(v, c.stored_type, DimensionTestCommon{}, c.write);
            const Dimension d = run_dimension_arm(c.registry_code, r, v);
            EXPECT_EQ(d.dimension_kind(), c.kind);
            EXPECT_EQ(d.base().dimension_type, c.dimension_type);
            // The measurement read, never one computed from the points.
            EXPECT_EQ(d.base().measurement, v >= DwgVersion::AC1015 ? 12.75 : 0.0);
            c.check(d);
        }
    }
}

// The style and block names by handle, with the fallbacks for handles no record holds.
TEST(DwgDimensionDecoders, StyleAndBlockNamesByHandle) {
    // The keys are the default handles of DimensionTestCommon. The fallback cases either miss
    // these keys or pass no index at all.
    DwgNameIndex names;
    names.dim_style_names.emplace(0x27, "ISO-25");
    names.block_names.emplace(0x380, "*D1");
    struct Case {
        const char* name;
        Handle style;
        Handle block;
        bool with_names;
        std::string style_name;
        std::string block_name;
    };
    // An unknown style becomes Standard, and an unknown block becomes *U followed by its handle in
    // decimal: 0x1F gives *U31 and 0x380 gives *U896. Without an index even the handles known
    // above take this path.
    const Case cases[] = {
        {"both known", 0x27, 0x380, true, "ISO-25", "*D1"},
        {"unknown style and block", 0x28, 0x1F, true, "Standard", "*U31"},
        {"handles 0", 0, 0, true, "Standard", "*U0"},
        {"no name index", 0x27, 0x380, false, "Standard", "*U896"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DimensionTestCommon common;
        common.dim_style = c.style;
        common.block = c.block;
        auto r = dimension_test_record(DwgVersion::AC1018, 25, common, [](DwgStreamWriter& s) {
            write_dimension_test_point(s, {0, 0, 0});
            write_dimension_test_point(s, {1, 0, 0});
            s.main.bd(0.0);
        });
        const Dimension d = run_dimension_arm(25, r, DwgVersion::AC1018, c.with_names ? &names : nullptr);
        EXPECT_EQ(d.base().dimension_style, c.style_name);
        EXPECT_EQ(d.base().block_name, c.block_name);
    }
}

// An AC1015 BLOCK_HEADER record: the common object data, then an anonymous block of `name` with no
// entities, inserts, description or preview.
Bytes dimension_test_block_header(Handle own, std::string_view name) {
    // Writes what the block header decoder reads in AC1015, in that order. Both strings besides
    // the name are empty, and the counts are 0, so no list of inserts, no preview bytes and no
    // entities have to follow.
    DwgRecordWriter rw(DwgVersion::AC1015);
    DwgStreamWriter& s = rw.streams;
    s.main.h(0, own).bs(0);
    s.handles.h(4, 0x1);  // owner
    s.main.bl(0);         // no reactors
    s.handles.h(3, 0);    // no extension dictionary
    s.t(name);
    s.main.b(false).bs(0).b(false);                     // entry flags
    // The first bit marks the block as anonymous, which fits the *D names used here.
    s.main.b(true).b(false).b(false).b(false).b(true);  // anonymous, loaded
    s.main.bd3(0, 0, 0);
    s.t("");
    s.main.rc(0);  // no inserts
    s.t("");
    s.main.bl(0);  // no preview
    // All six closing handles are 0, but they must still be present, since handles are told apart
    // by position alone.
    s.h(4, 0).h(3, 0).h(4, 0).h(4, 0).h(3, 0).h(5, 0);
    return rw.build(49);
}

// Two anonymous block records of one stored name: the build renames the second, and each
// dimension still names its own block record.
TEST(DwgDimensionDecoders, DimensionsNameTheirBlockRecordsAfterDuplicateNamesAreRenamed) {
    struct Section {
        Bytes bytes;
        DwgObjectMap map;
        // The offset has to be taken before the bytes are appended, while the size still equals
        // the new record's start: the first record is mapped to 0, the second to the length of the
        // first.
        void add(Handle handle, const Bytes& record) {
            map[handle] = static_cast<std::int64_t>(bytes.size());
            bytes.insert(bytes.end(), record.begin(), record.end());
        }
    } section;
    section.add(0x40, dimension_test_block_header(0x40, "*D"));
    section.add(0x41, dimension_test_block_header(0x41, "*D"));
    // The pairs are crossed: the first dimension points to the second block and the other way
    // round. Matching by order instead of by handle would give each the wrong name.
    for (const auto& [own, block] : {std::pair<Handle, Handle>{0x50, 0x41}, {0x51, 0x40}}) {
        DimensionTestCommon c;
        c.block = block;
        section.add(own, dimension_test_section(
                             DwgVersion::AC1015, 25, c,
                             [](DwgStreamWriter& s) {
                                 write_dimension_test_point(s, {0, 0, 0});
                                 write_dimension_test_point(s, {1, 0, 0});
                                 s.main.bd(0.0);
                             },
                             own));
    }
    const DwgObjectReader reader =
        dwg_object_reader_new(std::move(section.bytes), DwgVersion::AC1015, std::move(section.map),
                              platform::TextEncoding::Windows1252)
            .value();
    Document document = new_document_with_version(DwgVersion::AC1015);
    const DwgBuildResult result = dwg_build_document(reader, document, {}, nullptr);
    EXPECT_TRUE(result.record_diagnostics.empty());
    // Looks the name up in the finished document, so it returns the name after any renaming. A
    // missing record gives a text that no dimension carries.
    const auto block_name = [&](Handle handle) {
        const auto position = document.block_records.first_position_with_handle(handle);
        return position ? document.block_records.at(*position).name : std::string("(none)");
    };
    // The first holder keeps the name and the second gets a number appended. Without this pair of
    // checks, equal names would make the comparison below meaningless.
    EXPECT_EQ(block_name(0x40), "*D");
    EXPECT_EQ(block_name(0x41), "*D0");
    for (const auto& [own, block] : {std::pair<Handle, Handle>{0x50, 0x41}, {0x51, 0x40}}) {
        const Entity* entity = entity_by_handle(document, own);
        ASSERT_NE(entity, nullptr);
        ASSERT_EQ(entity->kind(), EntityKind::Dimension);
        // Dimension 0x50 refers to block 0x41 and must therefore say *D0. Had it kept the name as
        // stored in the record, it would say *D and point to the other block.
        EXPECT_EQ(std::get<Dimension>(entity->as_variant()).base().block_name, block_name(block)) << own;
    }
}

// A dimension record cut at every byte through the dispatcher: each cut either decodes (with
// zeros where its bytes ended) into a dimension or is kept as an unknown entity with one
// diagnostic; nothing else reaches the fragment.
TEST(DwgDimensionDecoders, RecordsCutShortAreDecodedOrContained) {
    for (const DwgVersion v : {DwgVersion::AC1015, DwgVersion::AC1021, DwgVersion::AC1032}) {
        SCOPED_TRACE(dwg_version_name(v));
        // An ordinate record, three points and a flag byte, serves as the source of all cuts. It
        // is built and framed once, and its bytes are copied from the main stream below.
        DimensionTestRecord whole =
            dimension_test_record(v, 20, DimensionTestCommon{}, [](DwgStreamWriter& s) {
                write_dimension_test_point(s, {1, 2, 3});
                write_dimension_test_point(s, {4, 5, 6});
                write_dimension_test_point(s, {7, 8, 9});
                s.main.rc(1);
            });
        const DwgBitReader& data = whole.record.streams.main;
        DwgNameIndex names;
        const std::unordered_set<std::uint16_t> entity_classes;
        const std::unordered_map<std::uint16_t, std::string> class_names;
        std::size_t decoded = 0;
        // Runs up to and including the full length, so the last round decodes the uncut data.
        for (std::size_t cut = 1; cut <= static_cast<std::size_t>(data.length); ++cut) {
            // The record's bytes up to the cut, framed with the shorter size.
            Bytes section = test::dwg_modular_short(cut);
            // From AC1024 the frame also carries the size of the handle stream in bits. It keeps
            // the whole record's value, so at the shortest cuts it claims more bits than there
            // are.
            if (v >= DwgVersion::AC1024) {
                const Bytes mc = test::dwg_modular_char(whole.record.streams.header.handle_stream_bits);
                section.insert(section.end(), mc.begin(), mc.end());
            }
            section.insert(section.end(), data.bytes, data.bytes + cut);
            // Two zero bytes fill the place of the checksum behind the record's data.
            section.resize(section.size() + 2, 0);
            const DwgObjectReader reader =
                dwg_object_reader_new(section, v, {}, platform::TextEncoding::Windows1252).value();
            // The context holds pointers only, so the reader, the names and the class tables must
            // outlive the call. The empty tables suffice because type 20 is a built-in type and
            // not a class number.
            DwgChunkContext context;
            context.reader = &reader;
            context.version = v;
            context.names = &names;
            context.entity_class_numbers = &entity_classes;
            context.class_names = &class_names;
            context.class_dxf_names = &class_names;
            DwgDocumentFragment fragment;
            // The catalog entry names the record's handle and its offset 0, so the dispatcher
            // reads the frame itself and meets the shortened size.
            dwg_decode_record_contained(context, DwgRecordCatalogEntry{DIMENSION_TEST_OWN, 0, 20, 20},
                                        fragment);
            if (fragment.entities.empty()) {
                // The frame itself did not hold: noted as unreadable.
                ASSERT_EQ(fragment.diagnostics.size(), 1u) << cut;
                continue;
            }
            // From here the frame was readable, and exactly one entity must exist whatever
            // happened to its fields, so a damaged record is not silently dropped.
            ASSERT_EQ(fragment.entities.size(), 1u) << cut;
            const Entity& entity = *fragment.entities.front();
            if (entity.kind() == EntityKind::Dimension) {
                EXPECT_TRUE(test::dwg_at_most_cut_short_noted(fragment)) << cut;
                ++decoded;
            } else {
                EXPECT_EQ(entity.kind(), EntityKind::UnknownEntity) << cut;
                ASSERT_EQ(fragment.diagnostics.size(), 1u) << cut;
                // The code tells a failure inside the decoder, which the dispatcher caught and
                // turned into an unknown entity, from the unreadable frame handled above.
                EXPECT_EQ(fragment.diagnostics.front().code, "record-decode-panicked");
            }
        }
        // Without this the loop would also pass if every cut, the full record included, ended up
        // as unreadable or unknown.
        EXPECT_GT(decoded, 0u);
    }
}

}  // namespace
}  // namespace cad
