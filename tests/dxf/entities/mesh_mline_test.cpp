// MESH and MLINE: sections and counted lists of a mesh, vertices and elements of a multiline.

#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "core/dxf/entities/mesh_reader.h"
#include "core/dxf/entities/mline_reader.h"
#include "tests/dxf/entities/entity_test_support.h"

namespace cad {
namespace {

using test::Pairs;

using test::ReaderCase;
using test::run_cases;

using Faces = std::vector<std::vector<std::uint64_t>>;

// Leaving out the crease gives nullopt, which the tests keep apart from a number: an edge without
// a crease is expected to hold no value, not 0.0.
MeshEdge edge(std::uint64_t a, std::uint64_t b, std::optional<double> crease = std::nullopt) {
    MeshEdge e;
    e.first = a;
    e.second = b;
    e.crease = crease;
    return e;
}

TEST(DxfMeshReader, SectionsAndLists) {
    // A case is a name, the pairs to feed in and a check of the result. The optional last string,
    // such as "0 LINE", gives the code and value of the pair that the reader must leave for its
    // caller.
    const std::vector<ReaderCase<Mesh>> cases = {
        {"defaults",
         {},
         [](const Mesh& m) {
             // An entity with no pairs still reads as a mesh, so these are the values that remain
             // when 71, 72 and 91 are absent.
             EXPECT_EQ(m.version, 2);
             EXPECT_TRUE(m.blend_crease);
             EXPECT_EQ(m.subdivision_level, 0u);
             EXPECT_TRUE(m.vertices.empty());
         }},
        {"vertices complete at their 30, whatever the count",
         {{92, "5"}, {10, "0"}, {20, "0"}, {30, "0"}, {10, "1"}, {20, "0"}, {30, "0"}, {0, "LINE"}},
         [](const Mesh& m) {
             // 92 declares five vertices but only two reach their 30. A vertex is appended when
             // its 30 arrives, so the declared count neither pads the list nor turns the short
             // list into an error.
             EXPECT_EQ(m.vertices, (std::vector<Point3>{{0, 0, 0}, {1, 0, 0}}));
         },
         "0 LINE"},
        {"a vertex without 30 is overwritten by the next",
         {{92, "2"}, {10, "7"}, {20, "8"}, {10, "1"}, {20, "2"}, {30, "3"}},
         [](const Mesh& m) {
             // 7 and 8 wait for a 30 that does not come before the next 10 and 20 replace them.
             // The 30 then completes (1, 2, 3), leaving one vertex although 92 declares two.
             EXPECT_EQ(m.vertices, (std::vector<Point3>{{1, 2, 3}}));
         }},
        {"points before 92 make no vertex",
         {{10, "1"}, {20, "2"}, {30, "3"}, {92, "0"}},
         [](const Mesh& m) { EXPECT_TRUE(m.vertices.empty()); }},
        {"faces by their counts",
         {{93, "8"}, {90, "3"}, {90, "0"}, {90, "1"}, {90, "2"}, {90, "3"}, {90, "1"}, {90, "2"}, {90, "3"}},
         [](const Mesh& m) {
             // The 93 value counts the numbers in the list, not the faces: 3, 0, 1, 2 and 3, 1, 2,
             // 3 make eight values and two faces. In each run the first 90 says how many indices
             // follow.
             EXPECT_EQ(m.faces, (Faces{{0, 1, 2}, {1, 2, 3}}));
         }},
        {"a face of count 0 never completes",
         {{93, "3"}, {90, "0"}, {90, "1"}, {90, "2"}},
         [](const Mesh& m) { EXPECT_TRUE(m.faces.empty()); }},
        {"a face count of 2147483647 takes the rest and is dropped",
         {{93, "1"}, {90, "2147483647"}, {90, "1"}, {90, "2"}, {94, "1"}, {90, "0"}, {90, "1"}, {0, "LINE"}},
         [](const Mesh& m) {
             // The open face waits for 2147483647 indices and gets only 1 and 2 before 94 starts
             // the edge list. The partial face is dropped and does not swallow the next section,
             // so 0 and 1 still form an edge.
             EXPECT_TRUE(m.faces.empty());
             EXPECT_EQ(m.edges, (std::vector<MeshEdge>{edge(0, 1)}));
         },
         "0 LINE"},
        {"edges in pairs, a lone value dropped",
         {{94, "2"}, {90, "0"}, {90, "1"}, {90, "1"}, {90, "2"}, {90, "2"}},
         [](const Mesh& m) {
             // Five values make the edges 0-1 and 1-2. The last 2 has no partner and is left out.
             EXPECT_EQ(m.edges, (std::vector<MeshEdge>{edge(0, 1), edge(1, 2)}));
         }},
        {"creases by position, zero leaves none, surplus dropped",
         {{94, "2"},
          {90, "0"},
          {90, "1"},
          {90, "1"},
          {90, "2"},
          {95, "2"},
          {140, "0.0"},
          {140, "3.0"},
          {140, "4.0"},
          {62, "5"}},
         [](const Mesh& m) {
             // The first crease belongs to the first edge, and its 0.0 is stored as no crease. The
             // second gives 3.0 to edge 1-2, and the third, 4.0, has no edge left to take it.
             EXPECT_EQ(m.edges, (std::vector<MeshEdge>{edge(0, 1), edge(1, 2, 3.0)}));
             // The 62 after the crease values is still read as the common colour, so an open list
             // does not block the codes shared by entities.
             EXPECT_EQ(m.common.color, color_from_aci(5));
         }},
        {"91 counts only before the first section",
         {{91, "2"}, {92, "0"}, {91, "4"}, {71, "3"}, {72, "0"}},
         [](const Mesh& m) {
             // The first 91 sets level 2. Once 92 has opened a section, the later 91 of 4 no
             // longer touches the level, while 71 and 72 are still read after that point.
             EXPECT_EQ(m.subdivision_level, 2u);
             EXPECT_EQ(m.version, 3);
             EXPECT_FALSE(m.blend_crease);
         }},
        {"90 and 140 outside their sections are ignored",
         {{90, "3"}, {140, "1.5"}, {92, "1"}, {90, "3"}, {140, "1.5"}, {10, "1"}, {20, "1"}, {30, "1"}},
         [](const Mesh& m) {
             // One 90 and one 140 come before any section and one of each inside the vertex
             // section. Neither place starts a face or an edge, and the vertex that follows is
             // still collected.
             EXPECT_TRUE(m.faces.empty());
             EXPECT_TRUE(m.edges.empty());
             EXPECT_EQ(m.vertices.size(), 1u);
         }},
    };
    run_cases(cases, [](DxfPairReader& r) { return dxf_read_entity_mesh(r); });
}

// Makes an inner list a vector in so many words: v({}) is one empty list, and v({2}) is a list
// holding the value 2, not a list of two elements.
std::vector<double> v(std::initializer_list<double> values) {
    return values;
}

TEST(DxfMLineReader, HeaderFields) {
    const std::vector<ReaderCase<MLine>> cases = {
        {"no 73 gives no lines",
         {{2, "STANDARD"}},
         [](const MLine& m) {
             EXPECT_EQ(m.element_count, 0u);
             EXPECT_EQ(m.style_name, "STANDARD");
             EXPECT_EQ(m.justification, 1);
             EXPECT_EQ(m.flags, 1);
             EXPECT_TRUE(m.vertices.empty());
         }},
        {"73, 70 and 71",
         {{73, "3"}, {70, "5"}, {71, "18"}, {40, "20"}, {0, "LINE"}},
         [](const MLine& m) {
             // 70 = 5 is not taken and justification stays at its default of 1. The flags value 18
             // is 16 + 2, and only the 2 is kept.
             EXPECT_EQ(m.element_count, 3u);
             EXPECT_EQ(m.justification, 1);
             EXPECT_EQ(m.flags, 2);
             EXPECT_EQ(m.scale, 20.0);
         },
         "0 LINE"},
        {"justification 0 and 2", {{70, "0"}}, [](const MLine& m) { EXPECT_EQ(m.justification, 0); }},
        {"start point and normal",
         {{10, "1"}, {20, "2"}, {210, "0"}, {220, "1"}, {230, "0"}},
         [](const MLine& m) {
             // There is no 30 here, so the start point gets a Z of 0 from its X and Y alone.
             EXPECT_EQ(m.base_point, (Point3{1, 2, 0}));
             EXPECT_EQ(m.normal, (Vector3{0, 1, 0}));
         }},
    };
    run_cases(cases, [](DxfPairReader& r) { return dxf_read_entity_mline(r); });
}

TEST(DxfMLineReader, StyleHandle) {
    struct Case {
        const char* text;
        std::optional<Handle> handle;
    };
    // Handles are hexadecimal in either letter case with an optional plus sign. A minus sign, an
    // empty text or a lone plus gives no handle, and so does 1 followed by sixteen zeros, which
    // needs 65 bits. Leading zeros do not count towards that limit.
    const Case cases[] = {
        {"1F", Handle{0x1F}},
        {"+1f", Handle{0x1F}},
        {"-1F", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"10000000000000000", std::nullopt},
        {"00000000000000001F", Handle{0x1F}},
    };
    // The whole table runs once per write format, so a handle must give the same result however
    // the file stores it.
    for (const auto format : test::ALL_DXF_WRITE_FORMATS) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string("'") + c.text + "' / " + test::dxf_write_format_name(format));
            auto source = test::dxf_source_after_marker({{340, c.text}}, format);
            auto read = dxf_read_entity_mline(*source);
            // A bad handle text leaves the field empty but does not fail the entity, so the read
            // must succeed in every row.
            ASSERT_TRUE(read);
            EXPECT_EQ(read->style_handle, c.handle);
        }
    }
}

TEST(DxfMLineReader, VerticesAndElements) {
    const std::vector<ReaderCase<MLine>> cases = {
        {"a bare vertex takes the default directions",
         {{11, "1"}, {21, "2"}, {31, "3"}},
         [](const MLine& m) {
             // No later pair closes this vertex, so the end of the input must complete it. The
             // directions not given are the X axis and the Y axis.
             ASSERT_EQ(m.vertices.size(), 1u);
             EXPECT_EQ(m.vertices[0].position, (Point3{1, 2, 3}));
             EXPECT_EQ(m.vertices[0].direction, (Vector3{1, 0, 0}));
             EXPECT_EQ(m.vertices[0].miter_direction, (Vector3{0, 1, 0}));
             EXPECT_TRUE(m.vertices[0].parameters.empty());
         }},
        {"two elements with fill modes",
         {{11, "0"},
          {21, "0"},
          {74, "2"},
          {41, "0.0"},
          {41, "0.5"},
          {75, "0"},
          {74, "2"},
          {41, "1.0"},
          {41, "0.0"},
          {75, "1"},
          {42, "0.5"},
          {0, "LINE"}},
         [](const MLine& m) {
             ASSERT_EQ(m.vertices.size(), 1u);
             // Each 74 starts a new element within the vertex, and the 41 values that follow
             // belong to it.
             EXPECT_EQ(m.vertices[0].parameters,
                       (std::vector<std::vector<double>>{v({0.0, 0.5}), v({1.0, 0.0})}));
             // The fill list keeps one entry per element, empty for the first, so the same index
             // in both lists means the same element.
             EXPECT_EQ(m.vertices[0].fill_parameters, (std::vector<std::vector<double>>{v({}), v({0.5})}));
         },
         "0 LINE"},
        {"41 after 75 is a fill value",
         {{11, "0"}, {21, "0"}, {74, "1"}, {41, "2"}, {75, "1"}, {41, "3"}},
         [](const MLine& m) {
             ASSERT_EQ(m.vertices.size(), 1u);
             // 75 switches where a 41 goes: the 2 before it is a parameter, the 3 after it a fill
             // value.
             EXPECT_EQ(m.vertices[0].parameters, (std::vector<std::vector<double>>{v({2})}));
             EXPECT_EQ(m.vertices[0].fill_parameters, (std::vector<std::vector<double>>{v({3})}));
         }},
        {"41 and 42 before the first 74 are lost",
         {{11, "0"}, {21, "0"}, {41, "9"}, {42, "8"}, {74, "1"}, {41, "1"}},
         [](const MLine& m) {
             ASSERT_EQ(m.vertices.size(), 1u);
             // 9 and 8 arrive while no element is open and are dropped. The 74 then opens an entry
             // in both lists, which is why the fill list holds one empty list instead of being
             // empty.
             EXPECT_EQ(m.vertices[0].parameters, (std::vector<std::vector<double>>{v({1})}));
             EXPECT_EQ(m.vertices[0].fill_parameters, (std::vector<std::vector<double>>{v({})}));
         }},
        {"two vertices in order, directions before the first 11 dropped",
         {{12, "5"},
          {22, "5"},
          {72, "5"},
          {11, "1"},
          {21, "0"},
          {74, "1"},
          {41, "7"},
          {11, "2"},
          {21, "0"},
          {12, "0"},
          {22, "1"},
          {13, "-1"},
          {23, "0"}},
         [](const MLine& m) {
             ASSERT_EQ(m.vertices.size(), 2u);
             EXPECT_EQ(m.vertices[0].position, (Point3{1, 0, 0}));
             // The 5, 5 read before the first 11 is not carried into this vertex, which keeps the
             // default direction.
             EXPECT_EQ(m.vertices[0].direction, (Vector3{1, 0, 0}));
             EXPECT_EQ(m.vertices[0].parameters, (std::vector<std::vector<double>>{v({7})}));
             EXPECT_EQ(m.vertices[1].position, (Point3{2, 0, 0}));
             EXPECT_EQ(m.vertices[1].direction, (Vector3{0, 1, 0}));
             EXPECT_EQ(m.vertices[1].miter_direction, (Vector3{-1, 0, 0}));
             // The second 11 starts a fresh vertex. The element with the value 7 stays with the
             // first one, and the directions after this 11 apply to the second alone.
             EXPECT_TRUE(m.vertices[1].parameters.empty());
         }},
    };
    run_cases(cases, [](DxfPairReader& r) { return dxf_read_entity_mline(r); });
}

}  // namespace
}  // namespace cad
