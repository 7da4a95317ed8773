// The entity operations over real drawings: the block base-point pass, boxes and moves of every
// entity read from the example and sample DXF files.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/dxf/document_reader.h"
#include "core/platform/mapped_file.h"
#include "core/shape/entity_shape.h"
#include "core/shape/normalize_block_base_points.h"
#include "tests/support/fixtures.h"

namespace cad {
namespace {

// Moves each entity of the chosen drawings by a fixed offset and back, and checks that its
// bounding box and stored points follow. Each file is mapped, read into a document and put through
// the block base-point pass before anything is checked. Blocks must then have their base point at
// the origin, apart from layout blocks. Every entity goes through check_entity, which works on a
// copy and compares with a relative tolerance, because the round trip can lose low bits. Read
// failures are recorded and the run goes on with the next file.
std::vector<std::filesystem::path> example_and_sample_files(const std::filesystem::path& root) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        const bool wanted = name.starts_with("example_") || name.starts_with("sample_");
        // The whole extension is compared, so ".dxfb" files stay out; subfolders are not entered.
        if (wanted && entry.path().extension() == ".dxf") files.push_back(entry.path());
    }
    // Directory iteration has no specified order; sorting makes runs report in the same order.
    std::sort(files.begin(), files.end());
    return files;
}

// Each failure is recorded here with its path before the empty result is returned, so the caller
// can skip the file without reporting it again.
std::optional<Document> read_drawing(const std::filesystem::path& path) {
    auto opened = platform::MappedFile::open(path);
    if (auto* error = std::get_if<platform::MappedFileError>(&opened)) {
        ADD_FAILURE() << path << ": " << error->message;
        return std::nullopt;
    }
    // The mapping moves into the reader, so the opened variant must not be used for the file after
    // this.
    auto reader = dxf_open_pair_reader(std::move(std::get<platform::MappedFile>(opened)));
    if (!reader) {
        ADD_FAILURE() << path << ": " << display_read_error(reader.error());
        return std::nullopt;
    }
    DxfReadOptions options;
    options.reader = std::move(*reader);
    auto read = dxf_read_document(std::move(options));
    if (!read) {
        ADD_FAILURE() << path << ": " << display_read_error(read.error());
        return std::nullopt;
    }
    // The document is a member of the result, not a local variable, so a plain return would not
    // move it.
    return std::move(read->document);
}

// The stored points of the kinds the drawings hold, in a fixed order; other kinds are checked
// through their boxes only.
struct PointCollector {
    // Points are appended to the caller's vector, which must outlive the collector.
    std::vector<Point3>& out;

    void add(const Point3& p) const { out.push_back(p); }
    void operator()(const Point& e) const { add(e.location); }
    void operator()(const Line& e) const {
        add(e.start);
        add(e.end);
    }
    void operator()(const Circle& e) const { add(e.center); }
    void operator()(const Arc& e) const { add(e.center); }
    void operator()(const Ellipse& e) const { add(e.center); }
    void operator()(const Ray& e) const { add(e.base_point); }
    void operator()(const XLine& e) const { add(e.base_point); }
    void operator()(const Spline& e) const {
        for (const Point3& p : e.control_points)
            add(p);
        for (const Point3& p : e.fit_points)
            add(p);
    }
    // The vertices are flat, so the elevation supplies z: vertex (1, 2) at elevation 5 gives (1,
    // 2, 5), and a move along z shows up in the comparison.
    void operator()(const LwPolyline& e) const {
        for (const LwVertex& v : e.vertices)
            add({v.x, v.y, e.elevation});
    }
    void operator()(const Polyline2D& e) const {
        for (const auto& v : e.vertices)
            add(v.location);
    }
    void operator()(const Polyline3D& e) const {
        for (const auto& v : e.vertices)
            add(v.location);
    }
    void operator()(const PolyfaceMesh& e) const {
        for (const auto& v : e.vertices)
            add(v.location);
    }
    void operator()(const PolygonMesh& e) const {
        for (const auto& v : e.vertices)
            add(v.location);
    }
    void operator()(const Mesh& e) const {
        for (const Point3& p : e.vertices)
            add(p);
    }
    void operator()(const Text& e) const { add(e.text.insertion); }
    void operator()(const MText& e) const { add(e.insertion); }
    void operator()(const Attribute& e) const {
        add(e.text.insertion);
        add(e.alignment_point);
    }
    void operator()(const AttributeDefinition& e) const {
        add(e.text.insertion);
        add(e.alignment_point);
    }
    // Attributes held by the reference go through the Attribute overload, so each adds its
    // insertion and alignment points after the reference's own.
    void operator()(const Insert& e) const {
        add(e.insertion);
        for (const Attribute& a : e.attributes)
            (*this)(a);
    }
    void operator()(const Solid& e) const {
        add(e.corner_1);
        add(e.corner_2);
        add(e.corner_3);
        add(e.corner_4);
    }
    void operator()(const Face3D& e) const {
        add(e.corner_1);
        add(e.corner_2);
        add(e.corner_3);
        add(e.corner_4);
    }
    void operator()(const Shape& e) const { add(e.insertion); }
    void operator()(const Viewport& e) const { add(e.center); }
    void operator()(const Tolerance& e) const { add(e.insertion); }
    // Overload resolution prefers the exact overloads above. A kind without one lands here and
    // gives no points, so the later size check compares 0 with 0 and passes.
    template <class Other>
    void operator()(const Other&) const {}
};

// The order depends only on the entity's kind and contents, so the lists of an entity and its
// moved copy can be compared index by index.
std::vector<Point3> stored_points(const Entity& entity) {
    std::vector<Point3> points;
    std::visit(PointCollector{points}, entity.as_variant());
    return points;
}

bool is_acis_kind(const Entity& entity) {
    switch (entity.kind()) {
        case EntityKind::Solid3D:
        case EntityKind::Region:
        case EntityKind::Body:
        case EntityKind::Surface:
            return true;
        default:
            return false;
    }
}

// Block ends, sequence ends, unknown entities and the extended entities of the kinds without
// geometry (proxies, OLE frames, records; kinds 7 and above) have no geometry: their box is fixed and
// a move leaves them as they are.
bool is_fixed_kind(const Entity& entity) {
    // An extended entity is decided by its nested kind alone: 6 is still treated as geometry, 7 is
    // fixed.
    if (const auto* extended = std::get_if<ExtendedEntity>(&entity)) return extended->nested_kind() > 6;
    return entity.kind() == EntityKind::BlockEnd || entity.kind() == EntityKind::Seqend ||
           entity.kind() == EntityKind::UnknownEntity;
}

::testing::AssertionResult near_relative(double actual, double expected) {
    // Non-finite values are settled first, since the difference of two equal infinities is NaN and
    // would fail the tolerance test. NaN matches only NaN, and an infinity only one of the same
    // sign.
    if (!std::isfinite(expected)) {
        if (std::isnan(expected) ? std::isnan(actual) : actual == expected)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << actual << " vs " << expected;
    }
    // Relative for large values, absolute below 1: expecting 2000000 allows 0.002, expecting 0.5
    // allows 1e-9. A NaN against a finite value fails the comparison.
    const double tolerance = 1e-9 * std::max(1.0, std::fabs(expected));
    if (std::fabs(actual - expected) <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << actual << " vs " << expected << " (tolerance " << tolerance << ")";
}

void expect_points_near(const Point3& actual, const Point3& expected, const std::string& where) {
    EXPECT_TRUE(near_relative(actual.x, expected.x)) << where << " x";
    EXPECT_TRUE(near_relative(actual.y, expected.y)) << where << " y";
    EXPECT_TRUE(near_relative(actual.z, expected.z)) << where << " z";
}

// A box component that holds a coordinate (not the empty-box sentinel).
bool is_coordinate(double v) {
    // The bound is strict, so a component equal to LARGEST_FINITE_DOUBLE or its negative is
    // skipped by both box loops.
    return std::isfinite(v) && std::fabs(v) < LARGEST_FINITE_DOUBLE;
}

// Works on a copy and keeps the original as the reference. A failed size assertion leaves only
// this function, so the caller continues with the next entity.
void check_entity(const Entity& original, const std::string& where) {
    const BoundingBox box = entity_as_shape(original).bounding_box();

    Entity moved = original;
    // The three offsets differ in size and one is negative, so swapped axes or a lost sign would
    // show.
    const Vector3 offset{1234.5, -678.25, 3.5};
    translate_entity(moved, offset);
    // Placed after the move, so translate_entity still runs on these kinds although its result is
    // not compared.
    if (is_acis_kind(original)) return;  // modeler bodies move their bytes, not stored points
    if (is_fixed_kind(original)) {
        // Compared exactly, without tolerance, since nothing may have changed.
        EXPECT_EQ(entity_as_shape(moved).bounding_box(), box) << where;
        return;
    }

    // The moved box is the old box moved, for every coordinate the box holds.
    const BoundingBox moved_box = entity_as_shape(moved).bounding_box();
    // Components 0 to 2 are the minimum and 3 to 5 the maximum; box_out, shift and restored_box
    // use the same order.
    const double box_in[6] = {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
    const double box_out[6] = {moved_box.min.x, moved_box.min.y, moved_box.min.z,
                               moved_box.max.x, moved_box.max.y, moved_box.max.z};
    const double shift[6] = {offset.x, offset.y, offset.z, offset.x, offset.y, offset.z};
    // A viewport's box lies flat in paper space at z = 0 wherever its centre is.
    const bool flat = original.kind() == EntityKind::Viewport;
    for (int i = 0; i < 6; ++i) {
        if (!is_coordinate(box_in[i])) continue;
        // A minimum x of 10 must become 1244.5. Components 2 and 5 are the z values, which for a
        // viewport must stay where they were instead of rising by 3.5.
        const double expected = flat && (i == 2 || i == 5) ? box_in[i] : box_in[i] + shift[i];
        EXPECT_TRUE(near_relative(box_out[i], expected)) << where << " box component " << i;
    }

    translate_entity(moved, Vector3{-offset.x, -offset.y, -offset.z});
    const auto before = stored_points(original);
    const auto after = stored_points(moved);
    // Equal sizes are required before the loop indexes both lists with one counter.
    ASSERT_EQ(before.size(), after.size()) << where;
    for (std::size_t i = 0; i < before.size(); ++i) {
        expect_points_near(after[i], before[i], where + " point " + std::to_string(i));
    }
    const BoundingBox restored = entity_as_shape(moved).bounding_box();
    const double restored_box[6] = {restored.min.x, restored.min.y, restored.min.z,
                                    restored.max.x, restored.max.y, restored.max.z};
    for (int i = 0; i < 6; ++i) {
        if (!is_coordinate(box_in[i])) continue;
        // Compared with the original box directly; the viewport needs no exception here, as its z
        // should be unchanged both ways.
        EXPECT_TRUE(near_relative(restored_box[i], box_in[i])) << where << " restored box component " << i;
    }
}

TEST(EntityOperationsCorpus, BasePointsBoxesAndMovesOnExampleAndSampleDrawings) {
    CAD_REQUIRE_CORPUS(corpus);
    const auto files = example_and_sample_files(corpus);
    // Without this, a corpus folder with no matching files would pass with nothing checked.
    ASSERT_FALSE(files.empty());
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        auto document = read_drawing(path);
        if (!document) continue;
        // Changes the document in place and has to come before the loop below, which checks its
        // result.
        normalize_block_base_points(*document);
        for (const auto& entry : document->block_records) {
            const BlockRecord& record = entry.record;
            if (is_layout_block_name(record.name)) continue;
            const Point3& base = record.base_point;
            // The distance from the origin is measured, so a leftover on any axis counts; NaN
            // fails too.
            EXPECT_LE(std::hypot(base.x, base.y, base.z), 1e-12)
                << "block " << record.name << " keeps base point " << base.x << "," << base.y << ","
                << base.z;
        }
        for (const EntityNode& node : document->entities) {
            const ConstEntityShape shape = entity_as_shape(*node);
            char handle[24];
            // The cast matches what %llX requires whatever the width of Handle. A 64-bit value
            // takes at most 16 digits and a terminator, which fits the 24 characters; handle 0x1C1
            // prints as "1C1".
            std::snprintf(handle, sizeof handle, "%llX", static_cast<unsigned long long>(shape.handle()));
            check_entity(*node, std::string(shape.dxf_name()) + " " + handle);
        }
    }
}

}  // namespace
}  // namespace cad
