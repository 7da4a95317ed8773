// Table tests of the entity readers: each row a pair script and a check of the fields read.

#include <cmath>
#include <functional>
#include <type_traits>

#include <gtest/gtest.h>

#include "core/dxf/entities/attribute_readers.h"
#include "core/dxf/entities/dimension_reader.h"
#include "core/dxf/entities/hatch_reader.h"
#include "core/dxf/entities/insert_reader.h"
#include "core/dxf/entities/lwpolyline_reader.h"
#include "core/dxf/entities/mtext_reader.h"
#include "core/dxf/entities/point_curve_readers.h"
#include "core/dxf/entities/polyline_reader.h"
#include "core/dxf/entities/solid_face_readers.h"
#include "core/dxf/entities/spline_helix_readers.h"
#include "core/dxf/entities/text_reader.h"
#include "tests/dxf/entities/entity_test_support.h"
#include "tests/support/test_values.h"

namespace cad {
namespace {

using test::Pairs;
using test_values::PI;

using test::ReaderCase;
using test::run_cases;

// A 10 only holds an x, and the following 20 completes the vertex. Widths, bulge and id then go to
// the newest completed vertex, so the order of pairs matters. For the flags, 129 is 128 + 1 and
// sets both plinegen and closed, 256 sets neither, and a later 70 replaces an earlier one.
TEST(DxfEntityReaders, LwPolylineAssemblesVertices) {
    std::vector<ReaderCase<LwPolyline>> cases = {
        {"bulge belongs to the newest vertex",
         {{10, "1"}, {20, "2"}, {10, "3"}, {20, "4"}, {42, "0.5"}, {0, "LINE"}},
         [](const LwPolyline& p) {
             ASSERT_EQ(p.vertices.size(), 2u);
             // The 42 comes after the second 20, when two vertices exist, so the 0.5 goes to the
             // second one and the first keeps a bulge of 0.
             EXPECT_EQ(p.vertices[0].bulge, 0.0);
             EXPECT_EQ(p.vertices[1].bulge, 0.5);
         },
         "0 LINE"},
        {"widths before the first vertex are lost",
         {{40, "1"}, {10, "0"}, {20, "0"}, {40, "1"}, {41, "2"}, {91, "7"}},
         [](const LwPolyline& p) {
             // The first 40 arrives when there is no vertex to hold it and is dropped. The 40, 41
             // and 91 after the 20 all land on the one vertex.
             ASSERT_EQ(p.vertices.size(), 1u);
             EXPECT_EQ(p.vertices[0].start_width, 1.0);
             EXPECT_EQ(p.vertices[0].end_width, 2.0);
             EXPECT_EQ(p.vertices[0].id, 7);
         }},
        {"count is not trusted",
         {{90, "5"}, {10, "0"}, {20, "0"}, {10, "1"}, {20, "0"}, {10, "2"}, {20, "0"}},
         [](const LwPolyline& p) { EXPECT_EQ(p.vertices.size(), 3u); }},
        {"latest x wins, second y makes nothing",
         {{10, "1"}, {10, "2"}, {20, "3"}, {20, "5"}},
         [](const LwPolyline& p) {
             // The second 10 replaces the x still waiting for its y, so the 20 of 3 completes (2,
             // 3). That uses up the x, and the 20 of 5 finds none waiting and must neither add a
             // vertex nor change y.
             ASSERT_EQ(p.vertices.size(), 1u);
             EXPECT_EQ(p.vertices[0].x, 2.0);
             EXPECT_EQ(p.vertices[0].y, 3.0);
         }},
        {"flags 129", {{70, "129"}}, [](const LwPolyline& p) { EXPECT_TRUE(p.closed && p.plinegen); }},
        {"flags 256", {{70, "256"}}, [](const LwPolyline& p) { EXPECT_FALSE(p.closed || p.plinegen); }},
        {"flags 1 then 0", {{70, "1"}, {70, "0"}}, [](const LwPolyline& p) { EXPECT_FALSE(p.closed); }},
        {"extrusion without z",
         {{210, "0.6"}, {220, "0.8"}, {38, "2"}, {43, "0.25"}},
         [](const LwPolyline& p) {
             EXPECT_EQ(p.normal, (Vector3{0.6, 0.8, 0}));
             EXPECT_EQ(p.elevation, 2.0);
             EXPECT_EQ(p.constant_width, 0.25);
         }},
        {"xdata after the vertices",
         {{10, "1"}, {20, "2"}, {1001, "路径"}, {1000, "W1"}, {0, "ENDSEC"}},
         [](const LwPolyline& p) {
             // Extended data that follows the vertices must not disturb them. The application name
             // is outside ASCII on purpose, so the row also shows that such text comes back
             // unchanged.
             EXPECT_EQ(p.vertices.size(), 1u);
             ASSERT_EQ(p.common.extras->extended_data.applications().size(), 1u);
             EXPECT_EQ(p.common.extras->extended_data.unpack().applications[0].name, "路径");
         },
         "0 ENDSEC"},
    };
    // Rows with a fourth entry also name the pair that should still be unread, which is where the
    // next record starts.
    run_cases(cases, dxf_read_entity_lwpolyline);
}

// One reader returns one of four kinds. The header flags point to the kind, 8 to a 3D polyline, 16
// to a polygon mesh and 64 to a polyface, but a vertex with flag 128 turns a polyline with header
// flags 0 into a polyface. The kind is therefore not settled until the vertices have been read.
TEST(DxfEntityReaders, PolylineChoosesItsKind) {
    const Pairs vertex0 = {{0, "VERTEX"}, {10, "1"}, {20, "2"}, {70, "0"}};
    // Takes the head by value and appends the tails to that copy, so vertex0 can be reused in many
    // rows without being changed.
    auto with = [](Pairs head, std::initializer_list<Pairs> tails) {
        for (const Pairs& t : tails)
            head.insert(head.end(), t.begin(), t.end());
        return head;
    };
    std::vector<ReaderCase<Entity>> cases = {
        {"2D with three vertices",
         with({{70, "0"}}, {vertex0, vertex0, vertex0, {{0, "SEQEND"}, {8, "0"}, {0, "LINE"}}}),
         [](const Entity& e) {
             // Uses get_if and a fatal check so that a wrong kind fails with a message. The
             // std::get in the rows below would throw std::bad_variant_access instead.
             const auto* p = std::get_if<Polyline2D>(&e);
             ASSERT_NE(p, nullptr);
             EXPECT_EQ(p->vertices.size(), 3u);
         },
         "0 LINE"},
        {"default widths and one own width",
         with({{40, "1"}, {41, "2"}}, {vertex0, {{0, "VERTEX"}, {40, "0.5"}}}),
         [](const Entity& e) {
             const auto& p = std::get<Polyline2D>(e);
             ASSERT_EQ(p.vertices.size(), 2u);
             // The header widths 1 and 2 are defaults for vertices that give none. The first
             // vertex takes both, while the second has its own 40 of 0.5 and takes only the end
             // width of 2.
             EXPECT_EQ(p.vertices[0].start_width, 1.0);
             EXPECT_EQ(p.vertices[1].start_width, 0.5);
             EXPECT_EQ(p.vertices[1].end_width, 2.0);
             // After being handed down to the vertices, the header width is not kept on the
             // polyline as well, so its own field stays 0.
             EXPECT_EQ(p.start_width, 0.0);
         }},
        {"closed 3D", with({{70, "9"}}, {vertex0, {{0, "VERTEX"}, {5, "2A"}, {70, "32"}}}),
         [](const Entity& e) {
             const auto& p = std::get<Polyline3D>(e);
             // 9 is 8 + 1: the 8 makes the polyline 3D and the 1 marks it as closed.
             EXPECT_EQ(p.flags & 1, 1);
             ASSERT_EQ(p.vertices.size(), 2u);
             EXPECT_EQ(p.vertices[1].handle, 0x2Au);
         }},
        {"polyface",
         {{70, "64"},
          {0, "VERTEX"},
          {70, "192"},
          {0, "VERTEX"},
          {70, "192"},
          {0, "VERTEX"},
          {70, "128"},
          {71, "1"},
          {72, "2"},
          {73, "-3"},
          {62, "1"}},
         [](const Entity& e) {
             // Vertex records are sorted by their flags: 192, which is 128 + 64, is a position,
             // and 128 without the 64 is a face. Two records of the first sort and one of the
             // second give two vertices and one face.
             const auto& p = std::get<PolyfaceMesh>(e);
             EXPECT_EQ(p.vertices.size(), 2u);
             ASSERT_EQ(p.faces.size(), 1u);
             // The sign of -3 must survive, and the fourth index stays 0 because the record has no
             // 74. Taking the absolute value here would lose what the file says.
             EXPECT_EQ(p.faces[0].indices, (std::array<std::int16_t, 4>{1, 2, -3, 0}));
             EXPECT_EQ(p.faces[0].common.color, EntityColor::index(1));
         }},
        {"a face vertex makes a polyface", with({{70, "0"}}, {vertex0, {{0, "VERTEX"}, {70, "128"}}}),
         [](const Entity& e) { EXPECT_TRUE(std::holds_alternative<PolyfaceMesh>(e)); }},
        {"polygon mesh",
         with({{70, "16"}, {71, "2"}, {72, "2"}, {75, "6"}, {210, "0"}, {220, "1"}},
              {vertex0, vertex0, vertex0, vertex0}),
         [](const Entity& e) {
             const auto& p = std::get<PolygonMesh>(e);
             EXPECT_EQ(p.vertices.size(), 4u);
             // In a mesh header 71 is the M count, although the same code is a face index in a
             // polyface vertex. The 75 is checked against known surface types: 6 is kept here, and
             // 7 in the next row becomes 0.
             EXPECT_EQ(p.m_count, 2);
             EXPECT_EQ(p.surface_type, 6);
             EXPECT_EQ(p.normal, (Vector3{0, 1, 0}));
         }},
        {"smooth type 7 is none",
         {{70, "16"}, {75, "7"}},
         [](const Entity& e) { EXPECT_EQ(std::get<PolygonMesh>(e).surface_type, 0); }},
        {"no vertices, next entity left",
         {{70, "0"}, {0, "CIRCLE"}},
         [](const Entity& e) { EXPECT_TRUE(std::get<Polyline2D>(e).vertices.empty()); },
         "0 CIRCLE"},
        {"stream ends inside a vertex",
         {{0, "VERTEX"}, {10, "3"}},
         [](const Entity& e) { EXPECT_EQ(std::get<Polyline2D>(e).vertices.size(), 1u); }},
    };
    // The last row ends the stream inside a vertex with only an x. That is not an error, and the
    // started vertex is still counted.
    run_cases(cases, dxf_read_entity_polyline);
}

// TEXT and MTEXT share several group codes but treat them differently. A second 1 replaces the
// text in TEXT, while in MTEXT the 3 and 1 groups are joined.
TEST(DxfEntityReaders, TextAndMText) {
    std::vector<ReaderCase<Text>> texts = {
        {"plain",
         {{1, "W101"}, {10, "1"}, {20, "2"}, {40, "3"}},
         [](const Text& t) {
             EXPECT_EQ(t.text.value, "W101");
             EXPECT_EQ(t.text.insertion, (Point3{1, 2, 0}));
             // The second point is optional and exists only if both 11 and 21 were given. Later
             // rows show that a 21 alone leaves it empty and that the pair creates it.
             EXPECT_FALSE(t.alignment_point);
             EXPECT_EQ(t.text.style, "Standard");
         }},
        {"angles",
         {{50, "90"}, {51, "-15"}},
         [](const Text& t) {
             // Angles are given in degrees and stored in radians, so 90 becomes PI / 2 and -15
             // becomes -PI / 12 with its sign kept. The conversion rounds, hence the comparison
             // with a tolerance.
             EXPECT_DOUBLE_EQ(t.text.rotation, PI / 2);
             EXPECT_DOUBLE_EQ(t.text.oblique, -PI / 12);
         }},
        {"alignments",
         {{72, "4"}, {73, "4"}},
         [](const Text& t) {
             EXPECT_EQ(t.text.horizontal_alignment, 4);
             // The two alignments have different ranges: 4 is valid horizontally and is kept, but
             // not vertically, where it falls back to 0.
             EXPECT_EQ(t.text.vertical_alignment, 0);
         }},
        {"second point only with x and y",
         {{21, "1"}},
         [](const Text& t) { EXPECT_FALSE(t.alignment_point); }},
        {"second point", {{11, "1"}, {21, "2"}}, [](const Text& t) { EXPECT_TRUE(t.alignment_point); }},
        {"second text wins", {{1, "a"}, {1, "b"}}, [](const Text& t) { EXPECT_EQ(t.text.value, "b"); }},
    };
    run_cases(texts, dxf_read_entity_text);

    // Text pieces are joined in file order, so "abc", "def" and "gh" give "abcdefgh". A direction
    // vector beats the angle in 50 unless it is the zero vector, which has no angle. Of the
    // background codes 63 and 421 the later one decides, and a 63 of -3 means index 3.
    std::vector<ReaderCase<MText>> mtexts = {
        {"chunks",
         {{3, "abc"}, {3, "def"}, {1, "gh"}},
         [](const MText& m) { EXPECT_EQ(m.contents, "abcdefgh"); }},
        {"no reference width: none", {{1, "a"}}, [](const MText& m) { EXPECT_EQ(m.reference_width, 0.0); }},
        {"reference width", {{41, "12.5"}}, [](const MText& m) { EXPECT_EQ(m.reference_width, 12.5); }},
        {"direction wins over 50",
         {{50, "30"}, {11, "0"}, {21, "1"}},
         [](const MText& m) { EXPECT_DOUBLE_EQ(m.rotation, PI / 2); }},
        {"zero direction keeps 50",
         {{11, "0"}, {21, "0"}, {50, "90"}},
         [](const MText& m) { EXPECT_DOUBLE_EQ(m.rotation, PI / 2); }},
        {"enumerations",
         {{71, "10"}, {72, "5"}, {73, "3"}, {46, "0"}},
         [](const MText& m) {
             // Each enumeration has its own range. 10 as attachment and 3 as line spacing style
             // are outside theirs and become 1, while 5 is a valid drawing direction and is kept.
             EXPECT_EQ(m.attachment, 1);
             EXPECT_EQ(m.drawing_direction, 5);
             EXPECT_EQ(m.line_spacing_style, 1);
             EXPECT_FALSE(m.frame->defined_height);
             // A height of 0 means that none is defined, so it must not create the frame box
             // either. Reading defined_height through the const reference just before must not
             // create it.
             EXPECT_FALSE(m.frame.stored());
         }},
        {"defined height then zero",
         {{46, "5"}, {46, "0"}},
         [](const MText& m) { EXPECT_FALSE(m.frame->defined_height); }},
        {"defined height and background scale",
         {{46, "5"}, {45, "1.25"}},
         [](const MText& m) {
             EXPECT_EQ(m.frame->defined_height, 5.0);
             EXPECT_EQ(m.frame->background_scale, 1.25);
         }},
        {"background 421 then 63",
         {{421, "16711680"}, {63, "1"}},
         [](const MText& m) { EXPECT_EQ(m.background_color, EntityColor::index(1)); }},
        {"background 63 -3",
         {{63, "-3"}},
         [](const MText& m) { EXPECT_EQ(m.background_color, EntityColor::index(3)); }},
        {"embedded columns and xdata",
         {{10, "1"},
          {20, "1"},
          {101, "Embedded Object"},
          {72, "2"},
          {46, "3"},
          {46, "4"},
          {10, "9"},
          {1001, "APP"},
          {1000, "v"}},
         [](const MText& m) {
             // After the 101 the codes change meaning: each 46 is now a column height and not the
             // defined height, giving 3 and 4.
             EXPECT_EQ(m.frame->column_heights, (std::vector<double>{3, 4}));
             // The 10 of 9 belongs to the embedded object and must not move the insertion point
             // read before it. The 1001 ends the object, and what follows is extended data of the
             // MTEXT itself.
             EXPECT_EQ(m.insertion, (Point3{1, 1, 0}));
             EXPECT_EQ(m.common.extras->extended_data.applications().size(), 1u);
         }},
    };
    run_cases(mtexts, dxf_read_entity_mtext);
}

TEST(DxfEntityReaders, AttributesAndInserts) {
    // The 280 is read by position: the first one is skipped and only a second one sets
    // lock_position, so a single 280 of 1 leaves it false.
    std::vector<ReaderCase<Attribute>> attribs = {
        {"tag and value",
         {{2, "TAG1"}, {1, "W101"}, {10, "5"}, {20, "6"}, {40, "3.5"}, {50, "90"}},
         [](const Attribute& a) {
             EXPECT_EQ(a.tag, "TAG1");
             EXPECT_EQ(a.text.value, "W101");
             EXPECT_EQ(a.text.insertion, (Point3{5, 6, 0}));
             EXPECT_EQ(a.text.height, 3.5);
             EXPECT_DOUBLE_EQ(a.text.rotation, PI / 2);
         }},
        {"default height", {}, [](const Attribute& a) { EXPECT_EQ(a.text.height, 2.5); }},
        {"first 280 skipped",
         {{280, "0"}, {280, "1"}},
         [](const Attribute& a) { EXPECT_TRUE(a.lock_position); }},
        {"single 280", {{280, "1"}}, [](const Attribute& a) { EXPECT_FALSE(a.lock_position); }},
        {"71 before and after the marker",
         {{71, "2"}, {100, "AcDbAttribute"}, {71, "4"}},
         [](const Attribute& a) {
             // The same code 71 has two meanings, split by the AcDbAttribute marker. The 2 before
             // it is the text generation and the 4 after it the multiline kind, so the reader has
             // to remember whether the marker has passed.
             EXPECT_EQ(a.text.generation, 2);
             EXPECT_TRUE(a.is_multiline);
             EXPECT_EQ(a.multiline_kind, 4);
         }},
        {"flags 9",
         {{70, "9"}},
         [](const Attribute& a) {
             // 9 is 8 + 1, so exactly two of the four flags are set, and the other two are checked
             // to be false.
             EXPECT_TRUE(a.invisible && a.preset);
             EXPECT_FALSE(a.constant || a.verify);
         }},
        {"embedded text replaces the value",
         {{1, "x"}, {101, "Embedded Object"}, {3, "abc"}, {1, "def"}, {1001, "APP"}},
         [](const Attribute& a) {
             // The embedded 3 and 1 are joined to "abcdef" and take the place of the earlier "x".
             // They are not appended to it.
             EXPECT_EQ(a.text.value, "abcdef");
             EXPECT_EQ(a.common.extras->extended_data.applications().size(), 1u);
         }},
        {"last colour wins",
         {{420, "255"}, {62, "1"}},
         [](const Attribute& a) { EXPECT_EQ(a.common.color, EntityColor::index(1)); }},
        {"normal",
         {{210, "0"}, {220, "0"}, {230, "-1"}},
         [](const Attribute& a) {
             EXPECT_EQ(a.text.normal, (Vector3{0, 0, -1}));
         }},
    };
    run_cases(attribs, dxf_read_entity_attrib);

    std::vector<ReaderCase<AttributeDefinition>> attdefs = {
        {"definition",
         {{2, "ATTR1"}, {3, "PROMPT"}, {1, "3"}, {40, "0.2"}, {62, "1"}, {420, "255"}},
         [](const AttributeDefinition& d) {
             EXPECT_EQ(d.tag, "ATTR1");
             EXPECT_EQ(d.details->prompt, "PROMPT");
             EXPECT_EQ(d.text.value, "3");
             EXPECT_EQ(d.text.height, 0.2);
             // 255 is 0x0000FF, which is pure blue. The true colour is kept over the index 1 given
             // by the 62.
             EXPECT_EQ(d.common.color, EntityColor::rgb(0, 0, 255));
         }},
        {"height 0 without 40", {}, [](const AttributeDefinition& d) { EXPECT_EQ(d.text.height, 0.0); }},
        // A definition without a prompt keeps no details on the heap.
        {"no prompt", {{2, "T"}}, [](const AttributeDefinition& d) { EXPECT_FALSE(d.details.stored()); }},
        {"an empty prompt",
         {{3, ""}},
         [](const AttributeDefinition& d) { EXPECT_FALSE(d.details.stored()); }},
        {"an empty prompt replaces an earlier one",
         {{3, "PROMPT"}, {3, ""}},
         [](const AttributeDefinition& d) { EXPECT_EQ(d.details->prompt, ""); }},
        // The embedded object ends at its XDATA; its 3 is text there, not the prompt.
        {"embedded text replaces the value",
         {{1, "x"}, {3, "P"}, {101, "Embedded Object"}, {3, "abc"}, {1, "def"}, {1001, "APP"}},
         [](const AttributeDefinition& d) {
             EXPECT_EQ(d.text.value, "abcdef");
             EXPECT_EQ(d.details->prompt, "P");
             EXPECT_EQ(d.common.extras->extended_data.applications().size(), 1u);
         }},
        {"an embedded object without text keeps the value",
         {{1, "x"}, {101, "Embedded Object"}, {70, "1"}},
         [](const AttributeDefinition& d) { EXPECT_EQ(d.text.value, "x"); }},
    };
    run_cases(attdefs, dxf_read_entity_attdef);

    // Attributes are read only after a 66 of 1, and then only while ATTRIB records follow. With a
    // 66 of 0 the ATTRIB stays unread for the caller, and with a 66 of 1 followed by a LINE the
    // list is empty and the LINE is left in place.
    std::vector<ReaderCase<Insert>> inserts = {
        {"plain",
         {{2, "MOTOR"}, {10, "1"}, {20, "2"}},
         [](const Insert& i) {
             EXPECT_EQ(i.block_name, "MOTOR");
             EXPECT_EQ(i.insertion, (Point3{1, 2, 0}));
             EXPECT_EQ(i.row_count, 1);
             EXPECT_TRUE(i.attributes.empty());
         }},
        {"scales and counts",
         {{41, "0"}, {42, "-2"}, {70, "-5"}, {71, "3"}},
         [](const Insert& i) {
             // A scale of 0 is replaced by a tiny positive number, so no axis collapses
             // completely. A negative scale is a mirror and stays as it is.
             EXPECT_EQ(i.scale_x, 1e-12);
             EXPECT_EQ(i.scale_y, -2.0);
             // A count below 1 makes no sense, so -5 becomes 1, while the 3 is taken unchanged.
             EXPECT_EQ(i.column_count, 1);
             EXPECT_EQ(i.row_count, 3);
         }},
        {"attribute sequence",
         {{66, "1"},
          {0, "ATTRIB"},
          {2, "A"},
          {0, " attrib "},
          {2, "B"},
          {0, "SEQEND"},
          {5, "9"},
          {0, "LINE"}},
         [](const Insert& i) {
             // The type name " attrib " still matches, with its spaces and in lower case. SEQEND
             // ends the sequence and is consumed with its own handle pair, so the next unread pair
             // is 0 LINE.
             ASSERT_EQ(i.attributes.size(), 2u);
             EXPECT_EQ(i.attributes[1].tag, "B");
         },
         "0 LINE"},
        {"66 then a line",
         {{66, "1"}, {0, "LINE"}},
         [](const Insert& i) { EXPECT_TRUE(i.attributes.empty()); },
         "0 LINE"},
        {"66 0 leaves the attributes",
         {{66, "0"}, {0, "ATTRIB"}},
         [](const Insert& i) { EXPECT_TRUE(i.attributes.empty()); },
         "0 ATTRIB"},
        {"stream ends after one attribute",
         {{66, "1"}, {0, "ATTRIB"}, {2, "A"}},
         [](const Insert& i) { EXPECT_EQ(i.attributes.size(), 1u); }},
        {"view representation",
         {{330, "1F"},
          {100, "AcDbViewRepBlockReference"},
          {330, "2F"},
          {100, "AcDbBlockReference"},
          {330, "3F"}},
         [](const Insert& i) {
             // Code 330 depends on the subclass marker before it. Inside AcDbViewRepBlockReference
             // it names the block record, 2F, and elsewhere the owner, where the later 3F replaces
             // 1F.
             EXPECT_EQ(i.block_record, Handle{0x2F});
             EXPECT_EQ(i.common.owner, 0x3Fu);
         }},
        {"true colour wins",
         {{420, "65280"}, {62, "1"}},
         [](const Insert& i) { EXPECT_EQ(i.common.color, EntityColor::rgb(0, 255, 0)); }},
    };
    run_cases(inserts, dxf_read_entity_insert);
}

TEST(DxfEntityReaders, PointsCurvesSplinesAndQuads) {
    std::vector<ReaderCase<Arc>> arcs = {
        {"start only",
         {{40, "2"}, {50, "90"}},
         [](const Arc& a) {
             EXPECT_EQ(a.radius, 2.0);
             EXPECT_DOUBLE_EQ(a.start_angle, PI / 2);
             // With a start angle but no 51, the end angle takes the value of the start, so both
             // are PI / 2.
             EXPECT_DOUBLE_EQ(a.end_angle, PI / 2);
         }},
        {"450 degrees", {{50, "450"}}, [](const Arc& a) { EXPECT_EQ(a.start_angle, 7.853981633974483); }},
    };
    // Angles are not brought back into one turn: 450 degrees is stored as 2.5 * PI, about 7.854.
    // The point rows below do the same with -540, which gives -3 * PI.
    run_cases(arcs, dxf_read_entity_arc);
    std::vector<ReaderCase<Point>> points = {
        {"angle from degrees to radians",
         {{50, "45"}},
         [](const Point& p) { EXPECT_DOUBLE_EQ(p.x_axis_angle, PI / 4); }},
        {"no angle", {{10, "1"}}, [](const Point& p) { EXPECT_EQ(p.x_axis_angle, 0.0); }},
        {"angle of a full turn and a half",
         {{50, "-540"}},
         [](const Point& p) { EXPECT_DOUBLE_EQ(p.x_axis_angle, -3 * PI); }},
    };
    run_cases(points, dxf_read_entity_point);
    std::vector<ReaderCase<Circle>> circles = {
        {"no radius",
         {{10, "1"}, {20, "1"}},
         [](const Circle& c) {
             // A circle without a 40 gets radius 1, not 0. The next row shows that a centre
             // without an x is ignored as a whole, even though y and z are present.
             EXPECT_EQ(c.radius, 1.0);
             EXPECT_EQ(c.center, (Point3{1, 1, 0}));
         }},
        {"centre without x", {{20, "1"}, {30, "1"}}, [](const Circle& c) { EXPECT_EQ(c.center, Point3{}); }},
        {"later colour wins",
         {{420, "255"}, {62, "1"}},
         [](const Circle& c) { EXPECT_EQ(c.common.color, EntityColor::index(1)); }},
    };
    run_cases(circles, dxf_read_entity_circle);
    // Compares the whole ellipse with the default one, which shows that a 39 leaves no trace in
    // any compared field.
    std::vector<ReaderCase<Ellipse>> ellipses = {
        {"defaults", {{39, "5"}}, [](const Ellipse& e) { EXPECT_EQ(e, default_ellipse()); }},
    };
    run_cases(ellipses, dxf_read_entity_ellipse);
    std::vector<ReaderCase<RayLine>> xlines = {
        {"unit direction",
         {{11, "3"}, {21, "4"}},
         [](const RayLine& r) {
             // The direction is scaled to unit length: (3, 4) has length 5 and becomes (0.6, 0.8).
             // A zero vector has no length to divide by and is left as zero, as the next row
             // checks.
             EXPECT_EQ(r.direction, (Vector3{0.6, 0.8, 0}));
         }},
        {"zero direction",
         {{11, "0"}, {21, "0"}},
         [](const RayLine& r) { EXPECT_EQ(r.direction, Vector3{}); }},
        {"true colour stays",
         {{420, "255"}, {62, "1"}, {370, "25"}},
         [](const RayLine& r) {
             EXPECT_EQ(r.common.color, EntityColor::rgb(0, 0, 255));
             EXPECT_EQ(r.common.line_weight, (LineWeight{LineWeightKind::Value, 25}));
         }},
        {"colour of the last valid 62",
         {{62, "1"}, {62, "3"}, {8, "L"}},
         [](const RayLine& r) {
             EXPECT_EQ(r.common.color, EntityColor::index(3));
             EXPECT_EQ(r.common.layer, "L");
         }},
        {"39 and the extrusion are not a ray's",
         {{39, "5"}, {210, "0"}, {220, "1"}, {230, "0"}, {10, "1"}, {20, "2"}},
         [](const RayLine& r) {
             EXPECT_EQ(r.base_point, (Point3{1, 2, 0}));
             // With no 11 or 21 the direction keeps its default along x. The extrusion (0, 1, 0)
             // in the script must not be mistaken for it.
             EXPECT_EQ(r.direction, (Vector3{1, 0, 0}));
         }},
    };
    run_cases(xlines, dxf_read_entity_xline);
    std::vector<ReaderCase<Spline>> splines = {
        {"control points",
         {{73, "5"}, {10, "1"}, {20, "1"}, {30, "1"}, {10, "2"}, {20, "2"}, {30, "2"}, {10, "3"}, {20, "3"}},
         [](const Spline& s) {
             // The 73 announces five control points but only three follow, and three are stored.
             // The last one has no 30 and no further 10 after it, so it has to be completed at the
             // end of the record, with z 0.
             ASSERT_EQ(s.control_points.size(), 3u);
             EXPECT_EQ(s.control_points[2], (Point3{3, 3, 0}));
         }},
        {"a 10 without y is dropped",
         {{10, "1"}, {10, "2"}, {20, "2"}},
         [](const Spline& s) { EXPECT_EQ(s.control_points.size(), 1u); }},
        {"flags 11",
         {{70, "11"}, {40, "0"}, {40, "1"}, {11, "1"}, {21, "2"}},
         [](const Spline& s) {
             // 11 is 8 + 2 + 1, which sets planar, periodic and closed. The bits 4 and 16 for
             // rational and linear are absent.
             EXPECT_TRUE(s.closed && s.periodic && s.planar);
             EXPECT_FALSE(s.rational || s.linear);
             EXPECT_EQ(s.knots.size(), 2u);
             EXPECT_EQ(s.fit_points.size(), 1u);
             // No 71 is given, so this is the default degree.
             EXPECT_EQ(s.degree, 3u);
         }},
    };
    run_cases(splines, dxf_read_entity_spline);
    std::vector<ReaderCase<Helix>> helices = {
        {"helix part",
         {{40, "0"}, {90, "31"}, {100, "AcDbHelix"}, {40, "5"}, {90, "30"}, {280, "5"}, {290, "0"}},
         [](const Helix& h) {
             // Before the AcDbHelix marker a 40 is a knot of the spline, and after it the radius.
             // Only the 0 may be counted as a knot, and the 5 becomes the radius.
             EXPECT_EQ(h.spline->knots.size(), 1u);
             EXPECT_EQ(h.radius, 5.0);
             EXPECT_EQ(h.major_release, 30u);
             // 5 is out of range for the constraint and falls back to 0.
             EXPECT_EQ(h.constraint, 0);
             EXPECT_EQ(h.handedness, 0);
         }},
        {"marker case matters",
         {{100, "AcDbhelix"}, {40, "5"}},
         [](const Helix& h) {
             // The marker is compared with exact case, so "AcDbhelix" does not start the helix
             // part. The 40 is then still a knot and the radius keeps its default of 1.
             EXPECT_EQ(h.radius, 1.0);
             EXPECT_EQ(h.spline->knots.size(), 1u);
         }},
    };
    run_cases(helices, dxf_read_entity_helix);
    std::vector<ReaderCase<Solid>> solids = {
        {"triangle",
         {{10, "1"}, {20, "0"}, {11, "0"}, {21, "1"}, {12, "1"}, {22, "1"}, {13, "5"}},
         [](const Solid& s) {
             // The 13 has no 23, so it makes no point. The fourth corner then repeats the third,
             // (1, 1, 0), and the solid is a triangle.
             EXPECT_EQ(s.corner_4, (Point3{1, 1, 0}));
         }},
        {"true colour and lineweight",
         {{420, "255"}, {62, "3"}, {370, "-2"}},
         [](const Solid& s) {
             EXPECT_EQ(s.common.color, EntityColor::rgb(0, 0, 255));
             EXPECT_EQ(s.common.line_weight.kind, LineWeightKind::ByBlock);
         }},
    };
    run_cases(solids, dxf_read_entity_solid);
    std::vector<ReaderCase<Face3D>> faces = {
        {"edge flags", {{70, "31"}, {39, "2"}}, [](const Face3D& f) { EXPECT_EQ(f.invisible_edges, 15); }},
    };
    // 31 has five bits set, but a face has four edges, so only the low four are kept, which gives
    // 15.
    run_cases(faces, dxf_read_entity_3dface);
}

}  // namespace
}  // namespace cad

namespace cad {
namespace {

// The common part of any reader's record.
template <class K>
Result<EntityCommon> common_of(Result<K> read) {
    // A failed read passes its error on unchanged, so a test row reports the reader's own fault.
    if (!read) return std::move(read).error();
    // Dimension reaches its common part through base(). The test has to be if constexpr, because
    // the branch not taken is then not compiled for that type and need not have a matching member.
    if constexpr (std::is_same_v<K, Dimension>) {
        return read->base().common;
    } else {
        return read->common;
    }
}

using CommonReader = std::function<Result<EntityCommon>(DxfPairReader&)>;

// The readers whose kinds keep a true colour (420) whatever the order of 420 and 62, and a curve
// whose colour is the later of the two, as the frame has it. Layer and line weight come through
// the frame in all of them.
TEST(DxfEntityReaders, ColourLayerAndLineWeightByEachKindsRule) {
    struct Reader {
        const char* name;
        CommonReader read;
        bool true_colour_wins;
    };
    // The lambdas give readers with different result types, and the hatch reader with its extra
    // argument, one common signature, so a single table of cases can run over them.
    const Reader readers[] = {
        {"INSERT", [](DxfPairReader& r) { return common_of(dxf_read_entity_insert(r)); }, true},
        {"SOLID", [](DxfPairReader& r) { return common_of(dxf_read_entity_solid(r)); }, true},
        {"3DFACE", [](DxfPairReader& r) { return common_of(dxf_read_entity_3dface(r)); }, true},
        {"ATTDEF", [](DxfPairReader& r) { return common_of(dxf_read_entity_attdef(r)); }, true},
        {"HATCH", [](DxfPairReader& r) { return common_of(dxf_read_entity_hatch(r, false)); }, true},
        {"XLINE", [](DxfPairReader& r) { return common_of(dxf_read_entity_xline(r)); }, true},
        {"DIMENSION", [](DxfPairReader& r) { return common_of(dxf_read_entity_dimension(r)); }, true},
        {"CIRCLE", [](DxfPairReader& r) { return common_of(dxf_read_entity_circle(r)); }, false},
    };
    const EntityColor green = EntityColor::rgb(0, 255, 0);
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.name);
        // The cases are built anew for each reader because the expected colour in one of them
        // depends on it. The checks capture by reference, which is sound since they run within the
        // same pass of the loop.
        std::vector<ReaderCase<EntityCommon>> cases = {
            {"62 then 420",
             {{62, "1"}, {420, "65280"}},
             [&](const EntityCommon& c) { EXPECT_EQ(c.color, green); }},
            {"420 then 62",
             {{420, "65280"}, {62, "1"}},
             [&](const EntityCommon& c) {
                 // Only this order separates the two rules. With the 420 last, as in the row
                 // above, both rules give green.
                 EXPECT_EQ(c.color, reader.true_colour_wins ? green : EntityColor::index(1));
             }},
            {"62 alone",
             {{62, "3"}},
             [](const EntityCommon& c) { EXPECT_EQ(c.color, EntityColor::index(3)); }},
            {"nothing",
             {},
             [](const EntityCommon& c) {
                 // A record without these pairs still has a full set of common values: colour by
                 // layer, layer "0" and the default line weight.
                 EXPECT_EQ(c.color, EntityColor::by_layer());
                 EXPECT_EQ(c.layer, "0");
                 EXPECT_EQ(c.line_weight, LineWeight{});
             }},
            {"layer and line weight, the last of each",
             {{8, "A"}, {370, "25"}, {8, "B"}, {370, "-2"}},
             [](const EntityCommon& c) {
                 EXPECT_EQ(c.layer, "B");
                 EXPECT_EQ(c.line_weight.kind, LineWeightKind::ByBlock);
             }},
        };
        run_cases(cases, reader.read);
    }
}

// Most entities name no linetype: the name is kept only when a record gives one, so that such an
// entity allocates nothing for it. An empty name is ByLayer and drops an earlier one.
TEST(DxfEntityReaders, LinetypeIsStoredOnlyWhenTheRecordNamesOne) {
    struct Reader {
        const char* name;
        CommonReader read;
    };
    const Reader readers[] = {
        {"LINE", [](DxfPairReader& r) { return common_of(dxf_read_entity_line(r)); }},
        {"CIRCLE", [](DxfPairReader& r) { return common_of(dxf_read_entity_circle(r)); }},
        {"TEXT", [](DxfPairReader& r) { return common_of(dxf_read_entity_text(r)); }},
        {"MTEXT", [](DxfPairReader& r) { return common_of(dxf_read_entity_mtext(r)); }},
        {"LWPOLYLINE", [](DxfPairReader& r) { return common_of(dxf_read_entity_lwpolyline(r)); }},
        {"INSERT", [](DxfPairReader& r) { return common_of(dxf_read_entity_insert(r)); }},
        {"ATTRIB", [](DxfPairReader& r) { return common_of(dxf_read_entity_attrib(r)); }},
        {"ATTDEF", [](DxfPairReader& r) { return common_of(dxf_read_entity_attdef(r)); }},
        {"HATCH", [](DxfPairReader& r) { return common_of(dxf_read_entity_hatch(r, false)); }},
        {"DIMENSION", [](DxfPairReader& r) { return common_of(dxf_read_entity_dimension(r)); }},
    };
    // The linetype and the stored flag are separate columns because value() gives an empty text
    // both for a name never given and for one that was dropped, so the text alone cannot show
    // whether anything is still held.
    struct Case {
        const char* name;
        test::Pairs pairs;
        const char* linetype;
        bool stored;
    };
    const Case cases[] = {
        {"no linetype group", {{8, "WIRES"}, {48, "2"}}, "", false},
        {"a name", {{6, "DASHED"}}, "DASHED", true},
        {"ByBlock is a name", {{6, "ByBlock"}}, "ByBlock", true},
        {"an empty name", {{6, ""}}, "", false},
        {"a later name wins", {{6, "DASHED"}, {6, "HIDDEN"}}, "HIDDEN", true},
        {"a later empty name drops the earlier one", {{6, "DASHED"}, {6, ""}}, "", false},
    };
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.name);
        std::vector<ReaderCase<EntityCommon>> rows;
        for (const Case& c : cases) {
            // Copies the case into the check, so the row does not depend on the loop variable.
            // Taking it by reference would tie the std::function to the lifetime of the table.
            rows.push_back({c.name, c.pairs, [c](const EntityCommon& common) {
                                EXPECT_EQ(common.linetype.value(), c.linetype);
                                // For the row with DASHED and then an empty name this must be
                                // false: the earlier name has to be released, not just overwritten
                                // with an empty one.
                                EXPECT_EQ(common.linetype.stored(), c.stored);
                            }});
        }
        run_cases(rows, reader.read);
    }
}

}  // namespace
}  // namespace cad
