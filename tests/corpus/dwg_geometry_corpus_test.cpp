// The simple geometry kinds of every supported DWG of the corpus: counts against the manifest's
// independent reader, the same entities by handle as the DXF twins, named values of the small
// drawings and of the drawings saved by every release, and each record of these kinds cut at every
// byte.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/dwg_reader.h"
#include "core/dwg/object_reader/record_dispatch.h"
#include "core/dxf/entities/entity_counts.h"
#include "core/model/entities/area_kinds.h"
#include "core/model/entities/points_curves.h"
#include "core/model/entities/texts.h"
#include "core/model/entity.h"
#include "tests/support/cut_sample.h"
#include "tests/support/dwg_bit_writer.h"
#include "tests/support/dwg_record_cuts.h"
#include "tests/support/dxf_files.h"
#include "tests/support/fixtures.h"
#include "tests/support/manifest_json.h"

namespace cad {
namespace {

// The kinds of this family by the names the manifest and the entity census use.
constexpr std::string_view GEOMETRY_CORPUS_NAMES[] = {"LINE",   "ARC",    "CIRCLE", "POINT", "ELLIPSE",
                                                      "SPLINE", "HELIX",  "RAY",    "XLINE", "SOLID",
                                                      "TRACE",  "3DFACE", "SHAPE"};

// Keeps the same twelve kinds that geometry_differences has a branch for. The two must change
// together: a kind accepted here without a branch there would compare as equal, because no
// difference would be written. TRACE has no case of its own, since it arrives as a Solid told
// apart by dwg_flag.
bool geometry_corpus_kind(EntityKind kind) {
    switch (kind) {
        case EntityKind::Line:
        case EntityKind::Arc:
        case EntityKind::Circle:
        case EntityKind::Point:
        case EntityKind::Ellipse:
        case EntityKind::Spline:
        case EntityKind::Helix:
        case EntityKind::Ray:
        case EntityKind::XLine:
        case EntityKind::Solid:
        case EntityKind::Face3D:
        case EntityKind::Shape:
            return true;
        default:
            return false;
    }
}

// Each DWG read once for all tests of this file.
const DwgReadOutput& geometry_corpus_dwg(const std::filesystem::path& path) {
    // A std::map leaves its elements in place when others are inserted, so the references handed
    // out here stay valid to the end of the run. SameEntityInEveryRelease relies on this, holding
    // an entity of one drawing while it reads the next.
    static std::map<std::filesystem::path, DwgReadOutput> cache;
    auto found = cache.find(path);
    if (found == cache.end()) {
        auto output = read_dwg_file(path, nullptr, false);
        DwgReadOutput read;
        if (output) {
            read = std::move(*output);
        } else {
            // A failed read is reported by whichever test asks first. The empty output is cached
            // all the same, so later callers get a document without entities and no second report
            // of the read error.
            ADD_FAILURE() << path << ": " << display_read_error(output.error());
        }
        found = cache.emplace(path, std::move(read)).first;
    }
    return found->second;
}

// The ASSERT lines leave the whole test at the first drawing that is not in the manifest, while a
// wrong count is an EXPECT, so the remaining names and drawings are still checked.
TEST(DwgGeometryCorpus, KindCountsMatchTheIndependentReader) {
    CAD_REQUIRE_CORPUS(root);
    const test::Json manifest = test::load_manifest(root);
    const test::Json* files = manifest.get("files");
    ASSERT_NE(files, nullptr);
    for (const std::string& relative : test::supported_corpus_dwgs(root)) {
        SCOPED_TRACE(relative);
        const Document& document = geometry_corpus_dwg(root / relative).document;
        const test::Json* file = files->get(relative);
        ASSERT_NE(file, nullptr);
        const test::Json* want = file->get("independent_reader")->get("entities");
        ASSERT_NE(want, nullptr);
        const auto counts = dxf_entity_counts(document);
        const auto unknown = unknown_record_counts(document).entities;
        for (const std::string_view name : GEOMETRY_CORPUS_NAMES) {
            const std::string key(name);
            const test::Json* expected = want->get(key);
            const auto got = counts.find(key);
            // A name missing on either side counts as zero. The check therefore works both ways: a
            // kind the manifest does not list for this drawing must not turn up in the document
            // either.
            EXPECT_EQ(got == counts.end() ? 0u : got->second,
                      expected ? static_cast<std::uint64_t>(*expected->number()) : 0u)
                << name;
            // A record that could not be decoded into its kind would already spoil the count
            // above; this check tells that cause apart from a record that was lost altogether.
            EXPECT_EQ(unknown.count(key), 0u) << name << " kept unknown";
        }
    }
}

// ---- Twins by handle ---------------------------------------------------------------------------

bool geometry_near(double a, double b) {
    // NaN compares unequal to everything, itself included, so without this line two unset values
    // that are both NaN would be reported as a difference. A NaN against a number still counts as
    // one.
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    const double scale = std::max(std::abs(a), std::abs(b));
    // The tolerance is relative, with an absolute floor for values near zero. At 1000 the two may
    // differ by 1e-6; below a magnitude of 0.001 the relative part drops under 1e-12 and the floor
    // takes over, so 0 and 1e-13 agree.
    return std::abs(a - b) <= std::max(1e-12, 1e-9 * scale);
}

// Collects every mismatch as text instead of stopping at the first, so one failure message shows
// all that is wrong with an entity. An empty string is the sign of agreement, which is why each
// check appends nothing when its values match.
struct GeometryComparison {
    std::string failures;
    void value(const char* name, double a, double b) {
        if (!geometry_near(a, b))
            failures += std::string(name) + " " + std::to_string(a) + " vs " + std::to_string(b) + "; ";
    }
    void point(const char* name, const Point3& a, const Point3& b) {
        if (!geometry_near(a.x, b.x) || !geometry_near(a.y, b.y) || !geometry_near(a.z, b.z))
            failures += std::string(name) + " differs; ";
    }
    void vector(const char* name, const Vector3& a, const Vector3& b) {
        // Components are compared as they stand, without normalising: (1, 0, 0) and (2, 0, 0)
        // point the same way but count as different.
        point(name, Point3{a.x, a.y, a.z}, Point3{b.x, b.y, b.z});
    }
    void points(const char* name, const std::vector<Point3>& a, const std::vector<Point3>& b) {
        // The sizes must be settled first, because the loop below runs to the size of a and would
        // index past the end of a shorter b. Lists of unequal length are reported by their counts
        // alone.
        if (a.size() != b.size()) {
            failures += std::string(name) + " count " + std::to_string(a.size()) + " vs " +
                        std::to_string(b.size()) + "; ";
            return;
        }
        for (std::size_t i = 0; i < a.size(); ++i)
            point(name, a[i], b[i]);
    }
    void values(const char* name, const std::vector<double>& a, const std::vector<double>& b) {
        // The same rule as for points: unequal lengths end the comparison before b is indexed.
        if (a.size() != b.size()) {
            failures += std::string(name) + " count " + std::to_string(a.size()) + " vs " +
                        std::to_string(b.size()) + "; ";
            return;
        }
        for (std::size_t i = 0; i < a.size(); ++i)
            value(name, a[i], b[i]);
    }
    void flag(const char* name, bool a, bool b) {
        if (a != b) failures += std::string(name) + " differs; ";
    }
};

// The curve of a spline. A DWG spline given by fit points stores no knots or control points, which
// its DXF twin lists beside the fit points: the knots and control points are compared where the
// DWG has them.
void geometry_compare_spline(GeometryComparison& c, const Spline& a, const Spline& b) {
    // The order of the arguments matters. The lists are skipped according to what a holds, so a
    // must be the DWG side; with the twin as a, its knots and control points would be held against
    // the empty lists of a fit-point spline.
    c.value("degree", a.degree, b.degree);
    // One filled list is enough to compare them all, so a DWG spline that has knots but lost its
    // control points, or the reverse, is still reported.
    if (!a.control_points.empty() || !a.knots.empty()) {
        c.values("knots", a.knots, b.knots);
        c.points("control points", a.control_points, b.control_points);
        c.values("weights", a.weights, b.weights);
        c.flag("rational", a.rational, b.rational);
        c.flag("periodic", a.periodic, b.periodic);
    }
    c.points("fit points", a.fit_points, b.fit_points);
    // The tangents belong to the fit points, so for a spline given by control points alone they
    // are not compared. The fit-point lists themselves are compared either way, so a DWG spline
    // that lost them still fails.
    if (!a.fit_points.empty()) {
        c.vector("start tangent", a.start_tangent, b.start_tangent);
        c.vector("end tangent", a.end_tangent, b.end_tangent);
    }
    c.flag("closed", a.closed, b.closed);
}

// What differs between the DWG entity `a` and its twin `b` of the same kind; empty when they agree.
std::string geometry_differences(const Entity& a, const Entity& b) {
    // The kind of a picks the branch, and std::get then takes the same kind from b, which throws
    // if b holds another. Callers must therefore match the kinds beforehand. A kind without a
    // branch falls through all the tests and returns an empty string, the same answer as for equal
    // entities.
    GeometryComparison c;
    if (const auto* x = std::get_if<Line>(&a)) {
        const auto& y = std::get<Line>(b);
        c.point("start", x->start, y.start);
        c.point("end", x->end, y.end);
        c.value("thickness", x->thickness, y.thickness);
        c.vector("normal", x->normal, y.normal);
    } else if (const auto* x = std::get_if<Point>(&a)) {
        const auto& y = std::get<Point>(b);
        c.point("location", x->location, y.location);
        c.value("thickness", x->thickness, y.thickness);
        c.vector("normal", x->normal, y.normal);
        c.value("x-axis angle", x->x_axis_angle, y.x_axis_angle);
    } else if (const auto* x = std::get_if<Circle>(&a)) {
        const auto& y = std::get<Circle>(b);
        c.point("centre", x->center, y.center);
        c.value("radius", x->radius, y.radius);
        c.value("thickness", x->thickness, y.thickness);
        c.vector("normal", x->normal, y.normal);
    } else if (const auto* x = std::get_if<Arc>(&a)) {
        const auto& y = std::get<Arc>(b);
        c.point("centre", x->center, y.center);
        c.value("radius", x->radius, y.radius);
        // Angles are compared as plain numbers and not reduced to one turn, so 0 and a full turn
        // count as different although they mark the same point of the circle.
        c.value("start angle", x->start_angle, y.start_angle);
        c.value("end angle", x->end_angle, y.end_angle);
        c.value("thickness", x->thickness, y.thickness);
        c.vector("normal", x->normal, y.normal);
    } else if (const auto* x = std::get_if<Ellipse>(&a)) {
        const auto& y = std::get<Ellipse>(b);
        c.point("centre", x->center, y.center);
        c.vector("major axis", x->major_axis, y.major_axis);
        c.value("ratio", x->ratio, y.ratio);
        c.value("start", x->start_parameter, y.start_parameter);
        c.value("end", x->end_parameter, y.end_parameter);
        c.vector("normal", x->normal, y.normal);
    } else if (const auto* x = std::get_if<Ray>(&a)) {
        const auto& y = std::get<Ray>(b);
        c.point("base", x->base_point, y.base_point);
        c.vector("direction", x->direction, y.direction);
    } else if (const auto* x = std::get_if<XLine>(&a)) {
        const auto& y = std::get<XLine>(b);
        c.point("base", x->base_point, y.base_point);
        c.vector("direction", x->direction, y.direction);
    } else if (const auto* x = std::get_if<Solid>(&a)) {
        const auto& y = std::get<Solid>(b);
        c.point("corner 1", x->corner_1, y.corner_1);
        c.point("corner 2", x->corner_2, y.corner_2);
        c.point("corner 3", x->corner_3, y.corner_3);
        c.point("corner 4", x->corner_4, y.corner_4);
        c.value("thickness", x->thickness, y.thickness);
        c.vector("normal", x->normal, y.normal);
        // SOLID and TRACE share the Solid type, so the kinds match even when one was read as the
        // other; this flag is what reveals it.
        c.flag("trace", x->dwg_flag, y.dwg_flag);
    } else if (const auto* x = std::get_if<Face3D>(&a)) {
        const auto& y = std::get<Face3D>(b);
        c.point("corner 1", x->corner_1, y.corner_1);
        c.point("corner 2", x->corner_2, y.corner_2);
        c.point("corner 3", x->corner_3, y.corner_3);
        c.point("corner 4", x->corner_4, y.corner_4);
        c.value("edges", x->invisible_edges, y.invisible_edges);
    } else if (const auto* x = std::get_if<Shape>(&a)) {
        // The DWG record names its shape by number within the style's shape file; the DXF name is
        // not in the record.
        const auto& y = std::get<Shape>(b);
        c.point("insertion", x->insertion, y.insertion);
        c.value("size", x->size, y.size);
        c.value("rotation", x->rotation, y.rotation);
        c.value("x scale", x->x_scale, y.x_scale);
        c.value("oblique", x->oblique, y.oblique);
        c.value("thickness", x->thickness, y.thickness);
        c.vector("normal", x->normal, y.normal);
    } else if (const auto* x = std::get_if<Spline>(&a)) {
        geometry_compare_spline(c, *x, std::get<Spline>(b));
    } else if (const auto* x = std::get_if<Helix>(&a)) {
        // The spline that approximates the helix is not the same in every save (the releases of
        // the corpus store 56, 31 and 48 knots for one helix): its degree is compared here, its
        // lists by the tests that name them.
        const auto& y = std::get<Helix>(b);
        c.value("degree", x->spline->degree, y.spline->degree);
        c.point("axis base", x->axis_base_point, y.axis_base_point);
        c.point("start", x->start_point, y.start_point);
        c.vector("axis", x->axis_vector, y.axis_vector);
        c.value("radius", x->radius, y.radius);
        c.value("turns", x->turns, y.turns);
        c.value("turn height", x->turn_height, y.turn_height);
        c.value("handedness", x->handedness, y.handedness);
        c.value("constraint", x->constraint, y.constraint);
    }
    return c.failures;
}

// Walks the twin's entities and looks each one up in the DWG, so a geometry entity missing from
// the DWG fails here. One that exists in the DWG alone is not noticed by this walk;
// KindCountsMatchTheIndependentReader covers that side through its counts.
TEST(DwgGeometryCorpus, EntitiesAgreeWithTheDxfTwinsByHandle) {
    CAD_REQUIRE_CORPUS(root);
    std::size_t compared = 0;
    for (const std::string& relative : test::corpus_twin_dwgs(root)) {
        SCOPED_TRACE(relative);
        const Document& ours = geometry_corpus_dwg(root / relative).document;
        const auto twin = test::read_dxf_file((root / relative).replace_extension(".dxf"));
        ASSERT_TRUE(twin);
        // Counted anew for each drawing, so one bad drawing cannot flood the output or hide the
        // results of the next.
        std::size_t failures = 0;
        for (const EntityNode& node : twin->document.entities) {
            const Entity& theirs = *node;
            if (!geometry_corpus_kind(theirs.kind())) continue;
            const EntityCommon& t = entity_common_of(theirs);
            const Entity* mine = entity_by_handle(ours, t.handle);
            // This has to come before geometry_differences, which takes the twin as the same kind
            // as the DWG entity.
            if (!mine || mine->kind() != theirs.kind()) {
                ADD_FAILURE() << "handle 0x" << std::hex << t.handle << std::dec << " "
                              << entity_dxf_name(theirs) << ": "
                              << (mine ? std::string(entity_dxf_name(*mine)) : std::string("missing"));
                // The count is raised before it is tested, so ten failures are reported and passed
                // over, and the eleventh is reported and ends the walk of this drawing. Missing
                // entities and differing ones share the one limit.
                if (++failures > 10) break;
                continue;
            }
            ++compared;
            const EntityCommon& m = entity_common_of(*mine);
            std::string differences = geometry_differences(*mine, theirs);
            // The properties common to all entities are compared exactly, without the tolerance
            // used for geometry, and are added to the same text so that one message covers the
            // whole entity.
            if (m.owner != t.owner) differences += "owner; ";
            if (m.layer != t.layer) differences += "layer " + m.layer + " vs " + t.layer + "; ";
            if (m.linetype != t.linetype)
                differences += "linetype " + m.linetype.value() + " vs " + t.linetype.value() + "; ";
            if (!(m.color == t.color)) differences += "colour; ";
            // A DXF line weight other than an explicit one keeps its group value (-1, -2, -3); the
            // DWG index gives the kind alone.
            if (m.line_weight.kind != t.line_weight.kind ||
                (m.line_weight.kind == LineWeightKind::Value && m.line_weight.value != t.line_weight.value))
                differences += "line weight; ";
            if (!differences.empty()) {
                ADD_FAILURE() << "handle 0x" << std::hex << t.handle << std::dec << " "
                              << entity_dxf_name(theirs) << ": " << differences;
                if (++failures > 10) break;
            }
        }
    }
    // Guards against passing with nothing checked, for instance when no twin was found or none
    // held a geometry kind.
    EXPECT_GT(compared, 0u);
}

// ---- Named values ------------------------------------------------------------------------------

template <class K>
const K* geometry_corpus_entity(const Document& document, Handle handle) {
    // Null stands both for a handle that is not in the document and for an entity of another kind,
    // so one ASSERT_NE against nullptr in a test covers the two cases.
    const Entity* entity = entity_by_handle(document, handle);
    return entity ? std::get_if<K>(entity) : nullptr;
}

TEST(DwgGeometryCorpus, NamedValuesOfTheSmallDrawings) {
    CAD_REQUIRE_CORPUS(root);
    for (const char* relative : {"2000/entities-2d.dwg", "2000/entities-3d.dwg"}) {
        SCOPED_TRACE(relative);
        const Document& document = geometry_corpus_dwg(root / relative).document;
        const auto* point = geometry_corpus_entity<Point>(document, 0x2B);
        ASSERT_NE(point, nullptr);
        // Small whole numbers are held exactly by a double, so these coordinates are compared for
        // equality and not within a tolerance.
        EXPECT_EQ(point->location, (Point3{1, 2, 3}));
        const auto* line = geometry_corpus_entity<Line>(document, 0x2C);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->start, (Point3{2, 3, 4}));
        EXPECT_EQ(line->end, (Point3{3, 4, 5}));
    }
    const Document& flat = geometry_corpus_dwg(root / "2000/entities-2d.dwg").document;
    const auto* trace = geometry_corpus_entity<Solid>(flat, 0x30);
    ASSERT_NE(trace, nullptr);
    // The entity is stored as a Solid, so the successful lookup does not yet prove it is a trace;
    // the flag does.
    EXPECT_TRUE(trace->dwg_flag);
    for (const Point3& corner : {trace->corner_1, trace->corner_2, trace->corner_3, trace->corner_4})
        EXPECT_EQ(corner.z, 2.0);
    const Document& dots = geometry_corpus_dwg(root / "2000/PolyLine2D.dwg").document;
    // These three lines take colour, linetype and line weight from the block. Each of the three
    // properties has its own by-block value, so each is checked separately.
    for (Handle handle = 0x1F7; handle <= 0x1F9; ++handle) {
        const auto* line = geometry_corpus_entity<Line>(dots, handle);
        ASSERT_NE(line, nullptr) << std::hex << handle;
        EXPECT_EQ(line->common.color.kind, EntityColor::by_block().kind) << std::hex << handle;
        EXPECT_EQ(line->common.linetype.value(), "ByBlock") << std::hex << handle;
        EXPECT_EQ(line->common.line_weight.kind, LineWeightKind::ByBlock) << std::hex << handle;
    }
    const auto* shape = geometry_corpus_entity<Shape>(flat, 0x39);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->insertion, (Point3{6, 6, 0}));
    // The arc cosine of -1 is pi, so the expected rotation is pi / 6, about 0.5236: the angle is
    // held in radians and equals 30 degrees.
    EXPECT_NEAR(shape->rotation, std::acos(-1.0) / 6, 1e-12);
}

TEST(DwgGeometryCorpus, NamedValuesOfTheExampleDrawings) {
    CAD_REQUIRE_CORPUS(root);
    for (const char* relative : {"example_2000.dwg", "example_2004.dwg", "example_2007.dwg",
                                 "example_2010.dwg", "example_2013.dwg", "example_2018.dwg"}) {
        SCOPED_TRACE(relative);
        const Document& document = geometry_corpus_dwg(root / relative).document;
        const auto* spline = geometry_corpus_entity<Spline>(document, 0x16E);
        ASSERT_NE(spline, nullptr);
        EXPECT_EQ(spline->fit_points.size(), 6u);
        // A nonzero vector shows that the tangents were read from the record and not left at zero;
        // their exact values are compared with the twin in geometry_compare_spline.
        EXPECT_NE(spline->start_tangent, (Vector3{0, 0, 0}));
        EXPECT_NE(spline->end_tangent, (Vector3{0, 0, 0}));
        for (Handle handle = 0x250; handle <= 0x256; ++handle) {
            const auto* line = geometry_corpus_entity<Line>(document, handle);
            ASSERT_NE(line, nullptr) << std::hex << handle;
            // Comparing the whole list demands exactly one reactor, so a missing, additional or
            // repeated handle fails as well as a wrong one.
            EXPECT_EQ(line->common.extras->rare->reactors, (std::vector<Handle>{0x257}))
                << std::hex << handle;
        }
    }
}

// The one entity of a kind in a drawing's model space.
const Entity* geometry_only_entity(const Document& document, EntityKind kind) {
    // Returns null when the kind is absent and also when it occurs twice, so a result that is not
    // null is unambiguous. The pointer leads into the document and lasts no longer than it does.
    const Entity* found = nullptr;
    for (const EntityNode& node : document.entities) {
        if (node->kind() != kind) continue;
        if (found) return nullptr;
        found = &*node;
    }
    return found;
}

TEST(DwgGeometryCorpus, SameEntityInEveryRelease) {
    CAD_REQUIRE_CORPUS(root);
    const std::pair<const char*, EntityKind> drawings[] = {
        {"Arc", EntityKind::Arc},     {"circle", EntityKind::Circle},          {"Line", EntityKind::Line},
        {"Point", EntityKind::Point}, {"Ellipse", EntityKind::Ellipse},        {"Spline", EntityKind::Spline},
        {"RAY", EntityKind::Ray},     {"ConstructionLine", EntityKind::XLine}, {"Helix", EntityKind::Helix},
    };
    for (const auto& [stem, kind] : drawings) {
        SCOPED_TRACE(stem);
        // The entity of the earliest release that exists, used as the reference for the later
        // ones. It points into a cached document, so it remains valid while the loop reads the
        // other drawings.
        const Entity* first = nullptr;
        for (const char* release : {"2000", "2004", "2007", "2010", "2013", "2018"}) {
            const auto path = root / release / (std::string(stem) + ".dwg");
            // A drawing need not exist for every release; the check after the loop demands at
            // least one.
            if (!std::filesystem::exists(path)) continue;
            SCOPED_TRACE(release);
            const Entity* entity = geometry_only_entity(geometry_corpus_dwg(path).document, kind);
            ASSERT_NE(entity, nullptr);
            if (!first) {
                first = entity;
                continue;
            }
            // Comparing each release with the first is enough to tie them all together, and a
            // failure names the release that departs from it.
            EXPECT_EQ(geometry_differences(*entity, *first), "");
        }
        ASSERT_NE(first, nullptr);
        const auto twin_path = root / "2007" / (std::string(stem) + ".dxf");
        if (std::filesystem::exists(twin_path)) {
            const auto twin = test::read_dxf_file(twin_path);
            ASSERT_TRUE(twin);
            const Entity* theirs = geometry_only_entity(twin->document, kind);
            ASSERT_NE(theirs, nullptr);
            // The DWG entity goes first and the DXF one second, as the spline comparison needs.
            EXPECT_EQ(geometry_differences(*first, *theirs), "");
        }
        // Agreement between releases would also hold if all were read wrongly in the same way, so
        // for the arc the values themselves are pinned.
        if (kind == EntityKind::Arc) {
            const auto& arc = std::get<Arc>(*first);
            EXPECT_DOUBLE_EQ(arc.center.x, -18.19331722931173);
            EXPECT_DOUBLE_EQ(arc.center.y, 6.686516981032791);
            EXPECT_DOUBLE_EQ(arc.radius, 8.293098252883261);
        }
    }
}

// The helix of every release: one axis, radius and number of turns, approximated by a spline of 52
// control points up to the 2013 release, 27 in the 2018 one, and 44 in the DXF twin of 2007.
TEST(DwgGeometryCorpus, HelixSplineOfEachRelease) {
    CAD_REQUIRE_CORPUS(root);
    const std::pair<const char*, std::size_t> releases[] = {{"2000", 52}, {"2004", 52}, {"2007", 52},
                                                            {"2010", 52}, {"2013", 52}, {"2018", 27}};
    for (const auto& [release, controls] : releases) {
        SCOPED_TRACE(release);
        const Entity* entity = geometry_only_entity(
            geometry_corpus_dwg(root / release / "Helix.dwg").document, EntityKind::Helix);
        ASSERT_NE(entity, nullptr);
        const auto& helix = std::get<Helix>(*entity);
        EXPECT_EQ(helix.spline->degree, 3u);
        EXPECT_EQ(helix.spline->control_points.size(), controls);
        // A spline has as many knots as control points plus its degree plus one, here 3 + 1 = 4:
        // 52 control points go with 56 knots, and 27 with 31.
        EXPECT_EQ(helix.spline->knots.size(), controls + 4);
        // The last knot is 6 pi, about 18.85, which is 2 pi for each of the three turns, so the
        // parameter of this spline runs with the angle in radians.
        EXPECT_DOUBLE_EQ(helix.spline->knots.back(), 6 * std::acos(-1.0));
        EXPECT_DOUBLE_EQ(helix.radius, 6.827831659934211);
        EXPECT_EQ(helix.turns, 3.0);
    }
    const auto twin = test::read_dxf_file(root / "2007" / "Helix.dxf");
    ASSERT_TRUE(twin);
    const Entity* theirs = geometry_only_entity(twin->document, EntityKind::Helix);
    ASSERT_NE(theirs, nullptr);
    // The twin obeys the same knot rule, 44 + 4 = 48, with lists of another length than the DWG of
    // its own release. This is why geometry_differences compares no more than the degree of a
    // helix spline.
    EXPECT_EQ(std::get<Helix>(*theirs).spline->knots.size(), 48u);
    EXPECT_EQ(std::get<Helix>(*theirs).spline->control_points.size(), 44u);
}

// ---- Cut records -------------------------------------------------------------------------------

// The size of a record at `offset` and where its data starts: a modular short, then from AC1024 on
// a modular char of the handle-stream size.
struct GeometryRecordPrefix {
    // Counted from the start of the section, not from the record's own offset.
    std::size_t data_offset = 0;
    // In bytes from data_offset onwards, so the prefix itself is not included.
    std::size_t size = 0;
    // In bits, unlike the size; stays 0 where the format has no modular char.
    std::uint64_t handle_bits = 0;
};

// Reads the numbers in the order they are stored, moving one position forward through both.
// Returns nothing if the section ends inside the prefix or cannot hold the stated size.
std::optional<GeometryRecordPrefix> geometry_record_prefix(std::span<const std::uint8_t> section,
                                                           std::size_t offset, bool modular_char) {
    GeometryRecordPrefix p;
    std::size_t at = offset;
    // Each little-endian word gives 15 bits, lowest first, and its top bit says that another
    // follows. The bytes 01 80 02 00 form the words 0x8001 and 0x0002, which give 1 + 2 * 32768 =
    // 65537. The bound stops after four words even if the top bit is still set.
    for (int shift = 0; shift < 60; shift += 15) {
        if (at + 2 > section.size()) return std::nullopt;
        const unsigned word = section[at] | (section[at + 1] << 8);
        at += 2;
        p.size |= static_cast<std::size_t>(word & 0x7FFF) << shift;
        if ((word & 0x8000) == 0) break;
    }
    if (modular_char) {
        // The same scheme by bytes, with 7 bits in each and at most nine bytes: 0x85 0x01 gives 5
        // + 1 * 128 = 133.
        for (int shift = 0; shift < 63; shift += 7) {
            if (at >= section.size()) return std::nullopt;
            const std::uint8_t byte = section[at++];
            p.handle_bits |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0) break;
        }
    }
    p.data_offset = at;
    // Every read above was checked, so the position is at most the section size and the
    // subtraction cannot wrap, whereas adding a huge size to the position could.
    if (p.size > section.size() - at) return std::nullopt;
    return p;
}

// Each record of these kinds cut at every byte of its data, the prefix stating the cut size: it
// decodes or is contained, and leaves at most one entity.
TEST(DwgGeometryCorpus, RecordsCutAtEveryByteAreContained) {
    const test::CutSample cut_sample;
    CAD_REQUIRE_CORPUS(root);
    for (const char* relative : {"example_2000.dwg", "example_2018.dwg"}) {
        SCOPED_TRACE(relative);
        const DwgReadOutput& output = geometry_corpus_dwg(root / relative);
        ASSERT_TRUE(output.details && output.details->object_reader);
        const DwgObjectReader& file = *output.details->object_reader;
        const bool modular_char = file.family == DwgFormatFamily::R2010Plus;
        // The name index and the class tables stay empty, so this test judges whether a cut record
        // is contained, not what values it yields. The context keeps pointers to them, which is
        // why they are declared outside the loops.
        const DwgNameIndex names;
        const std::unordered_set<std::uint16_t> entity_classes;
        const std::unordered_map<std::uint16_t, std::string> class_names;
        std::size_t records = 0;
        for (const EntityNode& node : output.document.entities) {
            // The entities come from a full read of the drawing, so each should have an entry in
            // the object map and a complete prefix, as the assertions below demand. Helix is left
            // out here although geometry_corpus_kind accepts it.
            if (!geometry_corpus_kind(node->kind()) || node->kind() == EntityKind::Helix) continue;
            const Handle handle = entity_common_of(*node).handle;
            const auto offset = file.object_map.find(handle);
            ASSERT_NE(offset, file.object_map.end());
            const auto prefix =
                geometry_record_prefix(file.section, static_cast<std::size_t>(offset->second), modular_char);
            ASSERT_TRUE(prefix);
            // The type is taken from the uncut record, since a short cut may end before the bits
            // that hold it.
            const std::uint16_t type =
                dwg_peek_object_type(file, static_cast<std::uint64_t>(offset->second)).value();
            ++records;
            test::DwgCutFrames frames(file,
                                      std::span(file.section).subspan(prefix->data_offset, prefix->size));
            // The cut stops one byte short of the full size, so the intact record is not among the
            // cases. With a size of 0 the body does not run, which keeps the size minus 1 passed
            // to the sampler from wrapping round.
            for (std::size_t cut = 0; cut < prefix->size; ++cut) {
                if (!cut_sample.take(handle, cut, 0, prefix->size - 1)) continue;
                // The prefix is written anew with the cut as its size, so the record is consistent
                // in stating its length and the decoder has to cope with data that ends early, not
                // with a size that overruns the section.
                test::Bytes section_prefix = test::dwg_modular_short(cut);
                if (modular_char) {
                    // The handle stream cannot be longer than the data left, so its size is capped
                    // at the bits of the cut: with 90 handle bits, a cut of 5 bytes states 40,
                    // while a cut of 20 bytes keeps 90.
                    const test::Bytes bits =
                        test::dwg_modular_char(std::min<std::uint64_t>(prefix->handle_bits, cut * 8));
                    section_prefix.insert(section_prefix.end(), bits.begin(), bits.end());
                }
                const DwgObjectReader& reader = frames.frame(section_prefix, cut);
                DwgChunkContext context;
                context.reader = &reader;
                context.version = file.version;
                context.names = &names;
                context.entity_class_numbers = &entity_classes;
                context.class_names = &class_names;
                context.class_dxf_names = &class_names;
                // A new fragment for each cut, so the limits below apply to a single attempt and
                // nothing carries over from the one before.
                DwgDocumentFragment fragment;
                dwg_decode_record_contained(context, DwgRecordCatalogEntry{handle, 0, type, type}, fragment);
                // Both limits also allow zero, since a cut record may yield no entity. A second
                // entity or a second diagnostic would mean that one damaged record had more than
                // one outcome.
                ASSERT_LE(fragment.entities.size(), 1u) << std::hex << handle << std::dec << " cut " << cut;
                ASSERT_LE(fragment.diagnostics.size(), 1u)
                    << std::hex << handle << std::dec << " cut " << cut;
            }
        }
        // Checked for each drawing, so neither release can pass without a single record having
        // been tried.
        EXPECT_GT(records, 0u);
    }
}

}  // namespace
}  // namespace cad
