// The ANGLE pattern hatch of the example drawings, read from the real files and drawn on its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/dxf/document_reader.h"
#include "core/dxf/dxf_pair_reader.h"
#include "core/platform/mapped_file.h"
#include "core/preview/scene/hatch_fill.h"
#include "tests/support/fixtures.h"

namespace cad {
namespace {

// Failure at any of the three stages (mapping the file, opening the pair reader, reading the
// document) gives nullopt, so the caller learns that a drawing was not read but not why. Reading
// is lenient. The mapped file moves into the reader and the reader into the options, so neither
// local can be used after its move.
std::optional<DxfReadResult> read_drawing(const std::filesystem::path& path) {
    auto opened = platform::MappedFile::open(path);
    if (std::holds_alternative<platform::MappedFileError>(opened)) return std::nullopt;
    auto reader = dxf_open_pair_reader(std::move(std::get<platform::MappedFile>(opened)));
    if (!reader) return std::nullopt;
    DxfReadOptions options;
    options.lenient = true;
    options.reader = std::move(*reader);
    auto read = dxf_read_document(std::move(options));
    if (!read) return std::nullopt;
    return std::move(*read);
}

// Returns the first hatch whose pattern name is ANGLE in any letter case, or null. The pointer
// leads into the document, which must outlive it.
const Hatch* angle_hatch(const Document& document) {
    for (const EntityNode& node : document.entities) {
        if (!node) continue;
        const Hatch* hatch = std::get_if<Hatch>(node.get());
        if (hatch == nullptr) continue;
        std::string name = hatch->pattern_name;
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return std::toupper(c); });
        if (name == "ANGLE") return hatch;
    }
    return nullptr;
}

// Whether (x, y) lies inside the convex polygon of the line edges, within `slack`, whichever way
// the edges run.
bool inside_edges(const std::vector<HatchLineEdge>& edges, double x, double y, double slack) {
    // Zero means that no edge has decided yet; the first edge farther from the point than the
    // slack sets the side that the others must match.
    int sign = 0;
    for (const HatchLineEdge& e : edges) {
        const double ex = e.end.x - e.start.x;
        const double ey = e.end.y - e.start.y;
        // The cross product divided by the edge's length is the signed distance to its line: for
        // an edge from (0, 0) to (2, 0) and the point (1, 3) it is 2 * 3 / 2 = 3. Edges must
        // therefore have a length.
        const double side = (ex * (y - e.start.y) - ey * (x - e.start.x)) / std::hypot(ex, ey);
        if (std::fabs(side) <= slack) continue;
        const int s = side > 0 ? 1 : -1;
        if (sign != 0 && s != sign) return false;
        sign = s;
    }
    return true;
}

TEST(PreviewHatchCorpus, AnglePatternInsideItsHexagon) {
    CAD_REQUIRE_CORPUS(corpus);
    const std::vector<const char*> files = {"example_r14.dxf",  "example_2000.dxf", "example_2004.dxf",
                                            "example_2007.dxf", "example_2010.dxf", "example_2013.dxf",
                                            "example_2018.dxf"};
    std::size_t checked = 0;
    for (const char* file : files) {
        const std::filesystem::path path = corpus / file;
        // A missing drawing is passed over here, but the count after the loop then fails the test.
        if (!std::filesystem::exists(path)) continue;
        const std::optional<DxfReadResult> read = read_drawing(path);
        ASSERT_TRUE(read) << file;
        const Hatch* hatch = angle_hatch(read->document);
        ASSERT_NE(hatch, nullptr) << file << ": the ANGLE hatch was not read";
        ++checked;
        std::vector<HatchLineEdge> edges;
        for (const HatchBoundaryPath& path_of_hatch : hatch->boundary_paths)
            for (const HatchEdge& edge : path_of_hatch.edges)
                if (const auto* line = std::get_if<HatchLineEdge>(&edge)) edges.push_back(*line);
        // Arcs and other curves were left out above, so six also shows that the outline was read
        // as straight edges.
        ASSERT_EQ(edges.size(), 6u) << file;

        DisplayScene scene;
        scene.document = &read->document;
        emit_hatch_fill(scene, SceneTransform{}, *hatch);
        std::size_t horizontal = 0;
        std::size_t vertical = 0;
        const double spacing = 13.97;
        const auto on_dash = [&](double a, double b) {
            const double from = std::min(a, b);
            const double to = std::max(a, b);
            // Finds the pattern period of the dash. Without the 1e-6, a start of 27.9399999 would
            // round down to period 1, whose dash ends at 24.13, instead of period 2, which starts
            // at 27.94.
            const double j = std::floor((from + 1e-6) / spacing);
            return from >= spacing * j - 1e-6 && to <= spacing * j + 10.16 + 1e-6;
        };
        for (const SceneSegment& s : scene.segments) {
            EXPECT_TRUE(inside_edges(edges, s.x1, s.y1, 1e-9)) << file;
            EXPECT_TRUE(inside_edges(edges, s.x2, s.y2, 1e-9)) << file;
            // Whatever is not horizontal is held to the vertical family, whose dashes are measured
            // along y.
            if (std::fabs(s.y1 - s.y2) <= 1e-9) {
                ++horizontal;
                EXPECT_TRUE(on_dash(s.x1, s.x2)) << file << " x " << s.x1 << " to " << s.x2;
            } else {
                ++vertical;
                EXPECT_TRUE(on_dash(s.y1, s.y2)) << file << " y " << s.y1 << " to " << s.y2;
            }
        }
        // An empty scene would pass the loop above, so both families must have drawn something.
        EXPECT_GT(horizontal, 0u) << file;
        EXPECT_GT(vertical, 0u) << file;
    }
    EXPECT_EQ(checked, files.size());
}

}  // namespace
}  // namespace cad
