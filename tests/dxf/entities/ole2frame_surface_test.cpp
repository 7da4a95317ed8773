// OLE2FRAME: corners, values and the joined binary chunks. Surfaces: the modeler text, the isolines,
// the fields of each surface type, the matrices of their lists and the 90 sequences.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dxf/entities/ole2frame_reader.h"
#include "core/dxf/entities/surface_reader.h"
#include "core/embedded/acis/acis_body_queries.h"
#include "core/embedded/ole2frame.h"
#include "tests/dxf/entities/entity_test_support.h"

namespace cad {
namespace {

using test::Pairs;
using test::ReaderCase;
using test::run_cases;

using Bytes = std::vector<std::uint8_t>;

// The bytes that reached the payload parser, for payloads too short for a header or a compound
// file: all of them stay in the compound file's leading bytes.
Bytes ole2frame_joined_leading(const Ole2FrameEntity& frame) {
    // These are EXPECT checks because ASSERT needs a void function. They confirm that no header or
    // root took part of the payload, so the leading bytes returned below are the whole of it.
    EXPECT_TRUE(std::holds_alternative<Ole2FrameHeaderAbsent>(frame.ole_data->header));
    EXPECT_FALSE(frame.ole_data->compound_file.root);
    return join_chunks(frame.ole_data->compound_file.leading);
}

TEST(DxfOle2FrameReader, Codes) {
    // Each case holds a name, the input pairs and a check on the entity read from them. The two
    // colour cases hold the same pairs in opposite order: 420 wins both times, and 255 is
    // 0x0000FF, hence rgb(0, 0, 255).
    const std::vector<ReaderCase<Ole2FrameEntity>> cases = {
        {"no corners: the defaults",
         {},
         [](const Ole2FrameEntity& f) {
             EXPECT_EQ(f.upper_left, (Point3{1, 1, 0}));
             EXPECT_EQ(f.lower_right, (Point3{0, 0, 0}));
             EXPECT_EQ(f.object_type, 2);
             EXPECT_EQ(f.version, 2);
             EXPECT_TRUE(f.raw_data->empty());
             // With no 310 the parsed data equals the parse of an empty payload, so ole_data can
             // be dereferenced even when the entity carried no bytes.
             EXPECT_EQ(*f.ole_data, ole2frame_parse({}));
         }},
        {"10 without 20 changes X only",
         {{10, "5"}},
         [](const Ole2FrameEntity& f) {
             // Y keeps its default of 1: a missing 20 does not reset the coordinate to 0.
             EXPECT_EQ(f.upper_left, (Point3{5, 1, 0}));
         }},
        {"chunks joined and parsed; 90 and 1 change nothing",
         {{310, "0102"}, {310, "0304"}, {90, "5"}, {1, "OLE"}},
         [](const Ole2FrameEntity& f) {
             // The 90 says 5 while the chunks hold 4 bytes, and all 4 arrive, so 90 neither cuts
             // nor pads the payload.
             EXPECT_EQ(ole2frame_joined_leading(f), (Bytes{1, 2, 3, 4}));
             // The joined bytes end up in ole_data; raw_data stays empty even when chunks were
             // read.
             EXPECT_TRUE(f.raw_data->empty());
         }},
        {"values",
         {{3, "Paintbrush Picture"},
          {70, "1"},
          {71, "7"},
          {72, "1"},
          {73, "300"},
          {11, "4"},
          {21, "5"},
          {31, "6"}},
         [](const Ole2FrameEntity& f) {
             EXPECT_EQ(f.type_name, "Paintbrush Picture");
             EXPECT_EQ(f.version, 1);
             // The input has 71 = 7, which is not taken over: the default 2 remains. The next case
             // shows that 3 is accepted.
             EXPECT_EQ(f.object_type, 2);
             // The single pair 72 = 1 sets both tile mode flags.
             EXPECT_TRUE(f.tile_mode_1);
             EXPECT_TRUE(f.tile_mode_2);
             // Out-of-range values of 73 are clamped to 0..255 and do not wrap: 300 gives 255,
             // where wrapping to a byte would give 44, and -1 in the next case gives 0.
             EXPECT_EQ(f.value_73, 255);
             EXPECT_EQ(f.lower_right, (Point3{4, 5, 6}));
         }},
        {"71 = 3, 73 = -1",
         {{71, "3"}, {73, "-1"}},
         [](const Ole2FrameEntity& f) {
             EXPECT_EQ(f.object_type, 3);
             EXPECT_EQ(f.value_73, 0);
         }},
        {"420 before 62 keeps the true colour",
         {{420, "255"}, {62, "1"}},
         [](const Ole2FrameEntity& f) { EXPECT_EQ(f.common.color, EntityColor::rgb(0, 0, 255)); }},
        {"62 before 420 ends with the true colour",
         {{62, "1"}, {420, "255"}},
         [](const Ole2FrameEntity& f) { EXPECT_EQ(f.common.color, EntityColor::rgb(0, 0, 255)); }},
    };
    run_cases(cases, [](DxfPairReader& reader) { return dxf_read_entity_ole2frame(reader); });
}

// Pins how hex text that is not clean pairs of digits is read. "01ZZ" adds nothing, not even its
// valid 01, while spaces around " 0304 " are ignored. In "0A0B0" the odd last digit is dropped.
// "+1+2" is taken two characters at a time, a sign and a digit, giving 1 and 2. "-1", an empty
// text and a lone "0" give no bytes.
TEST(DxfOle2FrameReader, ChunkTextsOfAsciiFiles) {
    // Binary files carry 310 as bytes, so these texts exist only in ASCII.
    const std::pair<Pairs, Bytes> cases[] = {
        {{{310, "0102"}, {310, "01ZZ"}, {310, " 0304 "}}, {1, 2, 3, 4}},
        {{{310, "0A0B0"}, {310, "+1+2"}}, {0x0A, 0x0B, 1, 2}},
        {{{310, "-1"}, {310, ""}, {310, "0"}}, {}},
    };
    for (const auto& [pairs, bytes] : cases) {
        auto source = test::dxf_source_after_marker(pairs);
        auto read = dxf_read_entity_ole2frame(*source);
        // This must be an ASSERT, since the next line dereferences the result.
        ASSERT_TRUE(read);
        EXPECT_EQ(ole2frame_joined_leading(*read), bytes);
    }
}

// Reads a surface of `name` in a drawing of `version`.
auto read_surface(std::string name, DwgVersion version = DwgVersion::AC1018) {
    // Both values are captured by copy because the lambda is called after this function has
    // returned; captured references would dangle.
    return [name, version](DxfPairReader& reader) { return dxf_read_entity_surface(reader, name, version); };
}

// "ABC" written as modeler text: every printable character c as 159 - c.
std::string encoded(std::string_view text) {
    std::string out;
    // The range 33..126 maps onto itself, since 159 - 33 = 126, so applying the function twice
    // restores the text. 'A' (65) becomes '^' (94). A space (32) lies outside the range and stays
    // as it is.
    for (const char c : text)
        out.push_back(c >= 33 && c <= 126 ? static_cast<char>(159 - c) : c);
    return out;
}

TEST(DxfSurfaceReader, CommonParts) {
    // The last case has a fourth value, the pair that must still be there for the next reader: the
    // 0 that starts the LINE ends this surface without being consumed.
    run_cases(
        std::vector<ReaderCase<Surface>>{
            {"modeler text of version 1 is decoded and cut at the end marker",
             {{100, "AcDbEntity"},
              {8, "L"},
              {100, "AcDbModelerGeometry"},
              {70, "1"},
              {1, encoded("700 0 1 0")},
              {3, encoded("body $-1 #")},
              {1, encoded("End-of-ACIS-data")},
              {1, encoded("after")},
              {100, "AcDbSurface"},
              {71, "6"},
              {72, "7"}},
             [](const Surface& s) {
                 // The chunks under 1 and 3 each become a line ending in a newline. The end marker
                 // arrives encoded like the rest and is still recognised; neither it nor the text
                 // after it is kept.
                 EXPECT_EQ(*s.acis.sat_text, "700 0 1 0\nbody $-1 #\n");
                 EXPECT_TRUE(s.acis.is_text);
                 EXPECT_EQ(s.format_version, 1);
                 EXPECT_EQ(s.u_isolines, 6);
                 EXPECT_EQ(s.v_isolines, 7);
                 EXPECT_EQ(s.common.layer, "L");
                 // The plain name SURFACE gives kind 0; the plane and extruded names used further
                 // down give 1 and 2.
                 EXPECT_EQ(s.surface_kind, 0);
             }},
            {"version 2: joined, not decoded",
             {{100, "AcDbModelerGeometry"}, {70, "2"}, {1, "abc"}, {1, "def"}},
             [](const Surface& s) {
                 // Decoding would have turned 'a' (97) into '>' (62), so the unchanged letters
                 // show that version 2 text is passed through.
                 EXPECT_EQ(*s.acis.sat_text, "abc\ndef\n");
                 EXPECT_EQ(s.format_version, 2);
             }},
            {"proxy graphics cut to the count; bytes without a count give an empty list",
             {{100, "AcDbEntity"}, {92, "3"}, {310, "01020304"}},
             [](const Surface& s) {
                 // The 92 announces 3 bytes and the 310 brings 4, so the last one, 04, is dropped.
                 EXPECT_EQ(*s.common.extras->rare->graphics_data, (Bytes{1, 2, 3}));
             }},
            {"the next entity is pushed back",
             {{0, "LINE"}},
             [](const Surface& s) { EXPECT_TRUE(s.acis.sat_text->empty()); },
             "0 LINE"},
        },
        read_surface("SURFACE"));
}

TEST(DxfSurfaceReader, ExtrudedAndRevolved) {
    // One value more than the 16 elements of a matrix, numbered from 1 so that an element's value
    // shows which pair filled it.
    Pairs seventeen;
    for (int i = 1; i <= 17; ++i)
        seventeen.push_back({40, std::to_string(i)});
    run_cases(
        std::vector<ReaderCase<Surface>>{
            {"points, lists, values and the profile's type code and size",
             {{100, "AcDbExtrudedSurface"},
              {90, "35"},
              {10, "0"},
              {20, "0"},
              {30, "200"},
              {11, "1"},
              {21, "2"},
              {40, "5"},
              {40, "6"},
              {40, "7"},
              {46, "9"},
              {42, "0.5"},
              {90, "472"},
              {292, "1"},
              {295, "1"},
              {310, "0102"}},
             [](const Surface& s) {
                 const auto& p = std::get<ExtrudedSurfaceParameters>(*s.parameters);
                 EXPECT_EQ(s.surface_kind, 2);
                 // The meaning of a 90 depends on its position: the first is the profile's type
                 // code, the second its size in bits. The size stays 472, which is 59 bytes,
                 // although the 310 brings just two.
                 EXPECT_EQ(p.profile_id, 35);
                 EXPECT_EQ(p.profile_bits, 472);
                 EXPECT_EQ(p.reference_point, (Point3{0, 0, 200}));
                 // The 11 and 21 come without a 31, and Z becomes 0. The default direction (0, 0,
                 // 1) applies when there is no 11; its Z does not leak into a direction that was
                 // given.
                 EXPECT_EQ(p.direction, (Vector3{1, 2, 0}));
                 // Repeated 40 pairs fill the matrix in order. Three values replace elements 0 to
                 // 2 and the others keep the identity matrix, so element 3 is 0 and element 5, on
                 // the diagonal, is 1.
                 EXPECT_EQ(p.transform.values[0], 5.0);
                 EXPECT_EQ(p.transform.values[2], 7.0);
                 EXPECT_EQ(p.transform.values[3], 0.0);
                 EXPECT_EQ(p.transform.values[5], 1.0);
                 // The 46 pairs fill a second matrix, separate from the one filled by 40.
                 EXPECT_EQ(p.sweep.sweep_entity_transform.values[0], 9.0);
                 EXPECT_EQ(p.sweep.draft_angle, 0.5);
                 EXPECT_EQ(p.sweep.scale_factor, 1.0);
                 EXPECT_TRUE(p.sweep.align_start);
                 EXPECT_TRUE(p.sweep.sweep_transform_computed);
                 EXPECT_FALSE(p.sweep.solid);
             }},
            {"no 11: direction (0, 0, 1); 17 values fill 16 elements", seventeen,
             [](const Surface& s) {
                 const auto& p = std::get<ExtrudedSurfaceParameters>(*s.parameters);
                 EXPECT_EQ(p.direction, (Vector3{0, 0, 1}));
                 // The seventeenth value is ignored: the last element holds 16, so the extra pair
                 // neither overwrites it nor restarts the matrix.
                 EXPECT_EQ(p.transform.values[15], 16.0);
             }},
        },
        read_surface("EXTRUDEDSURFACE"));
    run_cases(
        std::vector<ReaderCase<Surface>>{
            {"revolved values",
             {{10, "1"},
              {20, "2"},
              {40, "0.1929873338236447"},
              {42, "3"},
              {90, "77"},
              {90, "1000"},
              {291, "1"}},
             [](const Surface& s) {
                 const auto& p = std::get<RevolvedSurfaceParameters>(*s.parameters);
                 EXPECT_EQ(p.axis_point, (Point3{1, 2, 0}));
                 EXPECT_EQ(p.axis_direction, (Vector3{0, 0, 1}));
                 EXPECT_EQ(p.revolve_angle, 0.1929873338236447);
                 // Codes change meaning with the surface type. Here 42 fills the matrix and 40 is
                 // the angle, whereas for the extruded surface 40 fills the matrix and 42 is the
                 // draft angle.
                 EXPECT_EQ(p.transform.values[0], 3.0);
                 EXPECT_EQ(p.profile_id, 77);
                 EXPECT_EQ(p.profile_bits, 1000);
                 EXPECT_TRUE(p.close_to_axis);
             }},
        },
        read_surface("REVOLVEDSURFACE"));
}

TEST(DxfSurfaceReader, LoftedPlaneAndNurbs) {
    run_cases(
        std::vector<ReaderCase<Surface>>{
            {"handles before the 350 are cross sections, after it guides",
             {{310, "1A"},
              {310, "00"},
              {350, "2B"},
              {310, "3C"},
              {41, "1.570796326794896"},
              {70, "3"},
              {291, "0"}},
             [](const Surface& s) {
                 const auto& p = std::get<LoftedSurfaceParameters>(*s.parameters);
                 // For a lofted surface a 310 is a handle in hex, not binary data: "1A" gives
                 // 0x1A. The null handle "00" is kept in the list, so the other entries keep their
                 // positions.
                 EXPECT_EQ(p.cross_section_handles, (std::vector<Handle>{0x1A, 0}));
                 EXPECT_EQ(p.guide_handles, (std::vector<Handle>{0x3C}));
                 EXPECT_EQ(p.path_handle, std::optional<Handle>(0x2B));
                 EXPECT_EQ(p.start_draft_angle, 1.570796326794896);
                 // Without a modeler geometry marker before it, 70 is read as this surface's own
                 // option; in the common parts above it is the format version.
                 EXPECT_EQ(p.normal_option, 3);
                 EXPECT_FALSE(p.no_twist);
             }},
        },
        read_surface("LOFTEDSURFACE"));
    run_cases(
        std::vector<ReaderCase<Surface>>{
            {"plane 90",
             {{90, "7"}},
             [](const Surface& s) {
                 // The name is passed in lower case and still selects the plane type, so the name
                 // is matched without regard to case.
                 EXPECT_EQ(s.surface_kind, 1);
                 EXPECT_EQ(std::get<PlaneSurfaceParameters>(*s.parameters).value_90, 7);
             }},
        },
        read_surface("planesurface"));
    run_cases(
        std::vector<ReaderCase<Surface>>{
            {"NURBS points and values",
             {{12, "1"}, {22, "2"}, {13, "3"}, {170, "4"}, {290, "1"}},
             [](const Surface& s) {
                 const auto& p = std::get<NurbsSurfaceParameters>(*s.parameters);
                 EXPECT_EQ(p.point_12, (Point3{1, 2, 0}));
                 // The input has a 13 but no 23, and the point stays at its default. For point_12
                 // the 12 and 22 are enough, with Z left at 0.
                 EXPECT_EQ(p.point_13, Point3{});
                 EXPECT_EQ(p.value_170, 4);
                 EXPECT_TRUE(p.cv_hull_display);
             }},
        },
        read_surface("NURBSURFACE"));
}

TEST(DxfSurfaceReader, SweptNinetiesByVersion) {
    // The 90 values count up from 1, so each expected field shows which 90 reached it. For AC1024
    // the first 90 is the class id and the fields after it shift by one; for AC1018 there is no
    // class id and the first 90 is already the profile's type code.
    const Pairs pairs = {{90, "1"},   {90, "2"}, {310, "0A"}, {90, "3"},
                         {310, "0B"}, {90, "4"}, {90, "5"},   {310, "0C"}};
    struct Case {
        DwgVersion version;
        std::int32_t class_id, profile_id, profile_bits, path_id, path_bits;
    };
    const Case cases[] = {
        {DwgVersion::AC1018, 0, 1, 2, 3, 5},
        {DwgVersion::AC1024, 1, 2, 3, 4, 5},
    };
    for (const Case& c : cases) {
        // Adds the version to failure messages, as both rounds run the same checks.
        SCOPED_TRACE(dwg_version_name(c.version));
        auto source = test::dxf_source_after_marker(pairs);
        auto read = dxf_read_entity_surface(*source, "SWEPTSURFACE", c.version);
        ASSERT_TRUE(read);
        const auto& p = std::get<SweptSurfaceParameters>(*read->parameters);
        EXPECT_EQ(read->class_id, c.class_id);
        EXPECT_EQ(p.profile_id, c.profile_id);
        EXPECT_EQ(p.profile_bits, c.profile_bits);
        EXPECT_EQ(p.path_id, c.path_id);
        // The size is 5 for both versions. For AC1018 the path's type code is 3, so the sequence
        // is complete at 4, and the further 90 replaces that size with 5.
        EXPECT_EQ(p.path_bits, c.path_bits);
        EXPECT_EQ(p.sweep.reference_vector, (Vector3{0, 0, 1}));
    }
    // 91 is the path's type code and moves the sequence to the path's size.
    auto source = test::dxf_source_after_marker({{90, "1"}, {91, "9"}, {90, "8"}, {11, "1"}, {21, "1"}});
    auto read = dxf_read_entity_surface(*source, "SWEPTSURFACE", DwgVersion::AC1018);
    ASSERT_TRUE(read);
    const auto& p = std::get<SweptSurfaceParameters>(*read->parameters);
    EXPECT_EQ(p.path_id, 9);
    // The 8 is the second 90, which would otherwise be the profile's size; after the 91 it goes to
    // the path instead.
    EXPECT_EQ(p.path_bits, 8);
    EXPECT_EQ(p.sweep.reference_vector, (Vector3{1, 1, 0}));
}

// The size is the largest 32-bit signed value, so adding 7 to it in that type to round up to bytes
// would overflow. It announces 268435456 bytes while three follow; the read must still succeed and
// keep the size as stated.
TEST(DxfSurfaceReader, HugeBitSizesStayBounded) {
    auto source = test::dxf_source_after_marker({{90, "35"}, {90, "2147483647"}, {310, "010203"}});
    auto read = dxf_read_entity_surface(*source, "EXTRUDEDSURFACE", DwgVersion::AC1018);
    ASSERT_TRUE(read);
    EXPECT_EQ(std::get<ExtrudedSurfaceParameters>(*read->parameters).profile_bits, 2147483647);
}

// The curves keep their type code, size and bytes (cut to the size's whole bytes) until a decoder
// takes them; the decoder is given exactly those and the drawing's version.
TEST(DxfSurfaceReader, CurvesUnsupportedUntilDecoded) {
    // Records the arguments of one decoder call, so the test can count the calls and compare what
    // was passed.
    struct Seen {
        std::int32_t type_code = 0;
        std::uint64_t bits = 0;
        std::vector<std::uint8_t> bytes;
        DwgVersion version = DwgVersion::AC1012;
    };
    // Static storage lets the decoder lambda use the list without a capture. The list outlives the
    // test body, so it is cleared in case the test is repeated in the same process.
    static std::vector<Seen> seen;
    seen.clear();
    const EmbeddedEntityDecoder decoder = [](std::int32_t type_code, std::uint64_t bits,
                                             std::vector<std::uint8_t> bytes, DwgVersion version) {
        seen.push_back({type_code, bits, bytes, version});
        Line line = default_line();
        // Puts the type code into the line, so the entity found in the surface later can be traced
        // to this call.
        line.start.x = static_cast<double>(type_code);
        return EmbeddedEntity{line};
    };
    auto source = test::dxf_source_after_marker(
        {{90, "1"}, {90, "9"}, {310, "0A0B0C"}, {90, "19"}, {90, "0"}, {310, "0D"}});
    auto read = dxf_read_entity_surface(*source, "SWEPTSURFACE", DwgVersion::AC1018);
    ASSERT_TRUE(read);
    Surface surface = std::move(*read);
    {
        // The block ends the life of these references before decoding, which replaces the value
        // that `profile` refers to.
        const auto& p = std::get<SweptSurfaceParameters>(*surface.parameters);
        const auto& profile = std::get<UnsupportedEmbeddedEntity>(p.profile.value);
        EXPECT_EQ(profile.type_code, 1);
        // The exact bit count is kept, not one rounded to bytes. 9 bits need 2 bytes, so 0A and 0B
        // stay and 0C is cut.
        EXPECT_EQ(profile.bit_count, 9u);
        EXPECT_EQ(profile.bytes, (std::vector<std::uint8_t>{0x0A, 0x0B}));
        // A size of 0 gives no curve.
        EXPECT_TRUE(p.path.is_none());
    }
    // Without a decoder the call leaves the curves as they are, so they can still be decoded
    // later.
    dxf_decode_surface_curves(surface, nullptr, DwgVersion::AC1018);
    EXPECT_TRUE(std::holds_alternative<UnsupportedEmbeddedEntity>(
        std::get<SweptSurfaceParameters>(*surface.parameters).profile.value));
    dxf_decode_surface_curves(surface, decoder, DwgVersion::AC1018);
    // One call, for the profile: the path had size 0, holds no curve and is not offered to the
    // decoder.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].type_code, 1);
    EXPECT_EQ(seen[0].bits, 9u);
    EXPECT_EQ(seen[0].bytes, (std::vector<std::uint8_t>{0x0A, 0x0B}));
    EXPECT_EQ(seen[0].version, DwgVersion::AC1018);
    const auto& p = std::get<SweptSurfaceParameters>(*surface.parameters);
    // Checked with ASSERT because std::get on the next line throws if the variant holds another
    // type.
    ASSERT_TRUE(std::holds_alternative<Line>(p.profile.value));
    EXPECT_EQ(std::get<Line>(p.profile.value).start.x, 1.0);
    // Decoded curves are not decoded again.
    dxf_decode_surface_curves(surface, decoder, DwgVersion::AC1018);
    EXPECT_EQ(seen.size(), 1u);
}

// Covers the line rules: CRLF becomes LF, a missing final newline is added, empty lines are kept,
// and empty input stays empty. The marker line goes along with everything after it. Text following
// the marker on its line does not hide it, but a marker one letter short is ordinary text.
TEST(SatTextUntilEndMarker, Lines) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"a\r\nb\n", "a\nb\n"},
        {"a\nb", "a\nb\n"},
        {"a\nEnd-of-ACIS-data\nb\n", "a\n"},
        {"a\nEnd-of-ASM-data x\n", "a\n"},
        {"End-of-ACIS-dat\n", "End-of-ACIS-dat\n"},
        {"\n\n", "\n\n"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(sat_text_until_end_marker(in), out) << in;
}

}  // namespace
}  // namespace cad
