// Hatches, images, wipeouts and underlays of the corpus DWGs: counted against the manifest's
// independent reader with none left unknown, compared by handle with the DXF twins, drawn into the
// preview like the twin's hatch, and every such record cut at every byte decoded or contained.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <numbers>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/dwg_reader.h"
#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/record_dispatch.h"
#include "core/preview/build.h"
#include "core/preview/preview.h"
#include "core/preview/scene/entity_emission.h"
#include "tests/support/cut_sample.h"
#include "tests/support/dwg_bit_writer.h"
#include "tests/support/dwg_cut_short.h"
#include "tests/support/dwg_record_cuts.h"
#include "tests/support/dxf_files.h"
#include "tests/support/fixtures.h"
#include "tests/support/manifest_json.h"

namespace cad {
namespace {

using test::Json;

// The kinds of this file by the independent reader's names, and how to tell them in a document.
struct HatchImageKind {
    // The name does double duty: it is the key looked up in the manifest's entity counts and the
    // key of the test's own tally, so it has to match the manifest's spelling exactly.
    const char* manifest_name;
    // Takes the bare entity. The captureless lambdas in the table convert to this plain function
    // pointer, so a row needs no stored state.
    bool (*matches)(const Entity&);
};
// The rows exclude one another, so an entity is tallied at most once: a Hatch goes to HATCH or
// MPOLYGON by its mpolygon flag, and an Underlay to one of three rows by underlay_kind. An
// underlay with a kind outside 0 to 2 would match no row and show up as a count that is too low.
const HatchImageKind HATCH_IMAGE_KINDS[] = {
    {"HATCH",
     [](const Entity& e) { return std::holds_alternative<Hatch>(e) && !std::get<Hatch>(e).mpolygon; }},
    {"MPOLYGON",
     [](const Entity& e) { return std::holds_alternative<Hatch>(e) && std::get<Hatch>(e).mpolygon; }},
    {"IMAGE", [](const Entity& e) { return std::holds_alternative<RasterImage>(e); }},
    {"WIPEOUT", [](const Entity& e) { return std::holds_alternative<Wipeout>(e); }},
    {"PDFUNDERLAY",
     [](const Entity& e) {
         // The holds_alternative test has to come first, because std::get throws when the variant
         // holds another type.
         return std::holds_alternative<Underlay>(e) && std::get<Underlay>(e).underlay_kind == 0;
     }},
    {"DWFUNDERLAY",
     [](const Entity& e) {
         return std::holds_alternative<Underlay>(e) && std::get<Underlay>(e).underlay_kind == 1;
     }},
    {"DGNUNDERLAY",
     [](const Entity& e) {
         return std::holds_alternative<Underlay>(e) && std::get<Underlay>(e).underlay_kind == 2;
     }},
};

// The dispatch codes whose records this file's decoders take.
bool hatch_image_code(DwgTypeCode code) {
    // Both the count test, which refuses unknown entities with these codes, and the cut test,
    // which selects its records with them, rely on this list. A code left out here would drop out
    // of both checks without any failure.
    const auto c = static_cast<std::int16_t>(code);
    return c == 78 || c == -28 || c == -1 || c == -4 || c == -12 || c == -13 || c == -14;
}

// Gives null both when the handle is absent and when it belongs to an entity of another type, so
// one ASSERT_NE at the caller covers both. The pointer refers into the document and must not
// outlive it.
template <class T>
const T* hatch_image_entity(const Document& document, Handle handle) {
    const Entity* entity = entity_by_handle(document, handle);
    return entity ? std::get_if<T>(entity) : nullptr;
}

// The tolerance is absolute for values up to 1 and relative above that. For example, 0 and 5e-10
// agree, and 1000 and 1000.0000005 agree because the allowance there is 1e-6. A NaN on either side
// makes the comparison false, so it fails the check.
bool hatch_image_near(double a, double b) {
    return std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

// Uses EXPECT rather than ASSERT, so one differing point does not hide later differences. The text
// in what tells which field failed.
void hatch_image_expect_near(Point2 a, Point2 b, const char* what) {
    EXPECT_TRUE(hatch_image_near(a.x, b.x) && hatch_image_near(a.y, b.y))
        << what << ": (" << a.x << ", " << a.y << ") vs (" << b.x << ", " << b.y << ")";
}

void hatch_image_expect_near(const Point3& a, const Point3& b, const char* what) {
    EXPECT_TRUE(hatch_image_near(a.x, b.x) && hatch_image_near(a.y, b.y) && hatch_image_near(a.z, b.z))
        << what << ": (" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y << ", " << b.z
        << ")";
}

// Goes through the Point3 overload so that vectors share its tolerance and message.
void hatch_image_expect_near(const Vector3& a, const Vector3& b, const char* what) {
    hatch_image_expect_near(Point3{a.x, a.y, a.z}, Point3{b.x, b.y, b.z}, what);
}

// The common data both readers give an entity.
void hatch_image_expect_common(const EntityCommon& dwg, const EntityCommon& dxf) {
    // Handles, owners and flags must match exactly, since a DWG and its twin are the same drawing
    // under the same handles. Transparency is left out here; the image test checks it by version.
    EXPECT_EQ(dwg.handle, dxf.handle);
    EXPECT_EQ(dwg.owner, dxf.owner);
    EXPECT_EQ(dwg.layer, dxf.layer);
    EXPECT_EQ(dwg.linetype.value(), dxf.linetype.value());
    EXPECT_EQ(dwg.color, dxf.color);
    EXPECT_EQ(dwg.line_weight, dxf.line_weight);
    // This scale is a floating-point value that may reach the two readers by different number
    // formats, so it gets the tolerance.
    EXPECT_TRUE(hatch_image_near(dwg.linetype_scale, dxf.linetype_scale));
    EXPECT_EQ(dwg.invisible, dxf.invisible);
    EXPECT_EQ(dwg.extras->rare->reactors, dxf.extras->rare->reactors);
}

// Compares two boundary edges of any type. The variant index is asserted first, which is what
// makes each std::get on the DXF edge below valid. A failed ASSERT returns from this function
// only, so the caller goes on to the next edge.
void hatch_image_expect_same_edge(const HatchEdge& dwg, const HatchEdge& dxf) {
    ASSERT_EQ(dwg.index(), dxf.index());
    if (const auto* a = std::get_if<HatchLineEdge>(&dwg)) {
        const auto& b = std::get<HatchLineEdge>(dxf);
        hatch_image_expect_near(a->start, b.start, "line start");
        hatch_image_expect_near(a->end, b.end, "line end");
    } else if (const auto* a = std::get_if<HatchArcEdge>(&dwg)) {
        const auto& b = std::get<HatchArcEdge>(dxf);
        hatch_image_expect_near(a->center, b.center, "arc centre");
        EXPECT_TRUE(hatch_image_near(a->radius, b.radius));
        EXPECT_TRUE(hatch_image_near(a->start_angle, b.start_angle));
        EXPECT_TRUE(hatch_image_near(a->end_angle, b.end_angle));
        EXPECT_EQ(a->counter_clockwise, b.counter_clockwise);
    } else if (const auto* a = std::get_if<HatchEllipseEdge>(&dwg)) {
        const auto& b = std::get<HatchEllipseEdge>(dxf);
        hatch_image_expect_near(a->center, b.center, "ellipse centre");
        hatch_image_expect_near(a->major_axis, b.major_axis, "ellipse axis");
        EXPECT_TRUE(hatch_image_near(a->ratio, b.ratio));
        EXPECT_EQ(a->counter_clockwise, b.counter_clockwise);
    } else if (const auto* a = std::get_if<HatchPolylineEdge>(&dwg)) {
        const auto& b = std::get<HatchPolylineEdge>(dxf);
        EXPECT_EQ(a->closed, b.closed);
        // The loop indexes both lists by the DWG count, so unequal sizes have to stop here.
        ASSERT_EQ(a->vertices.size(), b.vertices.size());
        for (std::size_t i = 0; i < a->vertices.size(); ++i) {
            hatch_image_expect_near(Point2{a->vertices[i].x, a->vertices[i].y},
                                    Point2{b.vertices[i].x, b.vertices[i].y}, "polyline vertex");
            EXPECT_TRUE(hatch_image_near(a->vertices[i].bulge, b.vertices[i].bulge));
        }
    } else if (const auto* a = std::get_if<HatchSplineEdge>(&dwg)) {
        const auto& b = std::get<HatchSplineEdge>(dxf);
        // Splines are compared by degree and by the lengths of their three lists, not by the
        // values inside them.
        EXPECT_EQ(a->degree, b.degree);
        EXPECT_EQ(a->knots.size(), b.knots.size());
        EXPECT_EQ(a->control_points.size(), b.control_points.size());
        EXPECT_EQ(a->fit_points.size(), b.fit_points.size());
    }
}

// Compares everything a hatch carries, in stored order: paths, the edges in them, pattern lines,
// dashes and seed points. The same items in another order count as a difference. Each list size is
// asserted before its loop, because the loops index both sides by the DWG's count.
void hatch_image_expect_same_hatch(const Hatch& dwg, const Hatch& dxf) {
    hatch_image_expect_common(dwg.common, dxf.common);
    EXPECT_EQ(dwg.pattern_name, dxf.pattern_name);
    EXPECT_EQ(dwg.solid_fill, dxf.solid_fill);
    EXPECT_EQ(dwg.associative, dxf.associative);
    EXPECT_EQ(dwg.hatch_style, dxf.hatch_style);
    EXPECT_EQ(dwg.pattern_type, dxf.pattern_type);
    EXPECT_EQ(dwg.pattern_double, dxf.pattern_double);
    EXPECT_EQ(dwg.gradient, dxf.gradient);
    EXPECT_EQ(dwg.mpolygon, dxf.mpolygon);
    EXPECT_TRUE(hatch_image_near(dwg.pattern_angle, dxf.pattern_angle));
    EXPECT_TRUE(hatch_image_near(dwg.pattern_scale, dxf.pattern_scale));
    EXPECT_TRUE(hatch_image_near(dwg.elevation, dxf.elevation));
    hatch_image_expect_near(dwg.normal, dxf.normal, "normal");
    EXPECT_EQ(dwg.details->gradient_name, dxf.details->gradient_name);
    EXPECT_TRUE(hatch_image_near(dwg.details->pixel_size, dxf.details->pixel_size));
    ASSERT_EQ(dwg.boundary_paths.size(), dxf.boundary_paths.size());
    for (std::size_t p = 0; p < dwg.boundary_paths.size(); ++p) {
        // The edge comparison does not know which path it is in, so the trace adds the path number
        // to its failures.
        SCOPED_TRACE("path " + std::to_string(p));
        const HatchBoundaryPath& a = dwg.boundary_paths[p];
        const HatchBoundaryPath& b = dxf.boundary_paths[p];
        EXPECT_EQ(a.flags, b.flags);
        EXPECT_EQ(a.boundary_handles, b.boundary_handles);
        ASSERT_EQ(a.edges.size(), b.edges.size());
        for (std::size_t e = 0; e < a.edges.size(); ++e)
            hatch_image_expect_same_edge(a.edges[e], b.edges[e]);
    }
    ASSERT_EQ(dwg.pattern_lines.size(), dxf.pattern_lines.size());
    for (std::size_t i = 0; i < dwg.pattern_lines.size(); ++i) {
        const HatchPatternLine& a = dwg.pattern_lines[i];
        const HatchPatternLine& b = dxf.pattern_lines[i];
        // EXPECT_TRUE alone would report just a false condition, so both angles are printed.
        EXPECT_TRUE(hatch_image_near(a.angle, b.angle)) << a.angle << " vs " << b.angle;
        hatch_image_expect_near(a.base_point, b.base_point, "pattern base");
        hatch_image_expect_near(a.offset, b.offset, "pattern offset");
        ASSERT_EQ(a.dash_lengths.size(), b.dash_lengths.size());
        for (std::size_t d = 0; d < a.dash_lengths.size(); ++d)
            EXPECT_TRUE(hatch_image_near(a.dash_lengths[d], b.dash_lengths[d]));
    }
    ASSERT_EQ(dwg.seed_points.size(), dxf.seed_points.size());
    for (std::size_t i = 0; i < dwg.seed_points.size(); ++i)
        hatch_image_expect_near(dwg.seed_points[i], dxf.seed_points[i], "seed");
}

// Works for any type with these fields, and is used for both Wipeout and RasterImage. The image
// test also calls it on two DWG versions of one image, so handles must agree between versions as
// well. Brightness, contrast, fade and clipping are compared by that test itself.
template <class T>
void hatch_image_expect_same_raster(const T& dwg, const T& dxf) {
    hatch_image_expect_common(dwg.common, dxf.common);
    hatch_image_expect_near(dwg.insertion, dxf.insertion, "insertion");
    hatch_image_expect_near(dwg.u_vector, dxf.u_vector, "u vector");
    hatch_image_expect_near(dwg.v_vector, dxf.v_vector, "v vector");
    EXPECT_EQ(dwg.clip_boundary_type, dxf.clip_boundary_type);
    EXPECT_EQ(dwg.display_flags, dxf.display_flags);
    EXPECT_EQ(dwg.image_definition, dxf.image_definition);
    EXPECT_EQ(dwg.image_definition_reactor, dxf.image_definition_reactor);
    ASSERT_EQ(dwg.clip_boundary.size(), dxf.clip_boundary.size());
    for (std::size_t i = 0; i < dwg.clip_boundary.size(); ++i)
        hatch_image_expect_near(dwg.clip_boundary[i], dxf.clip_boundary[i], "clip point");
    EXPECT_EQ(dwg.clip_mode, dxf.clip_mode);
}

// Owns both documents. Entity pointers taken from them are valid only while the pair lives.
struct HatchImagePair {
    DwgReadOutput dwg;
    DxfReadResult dxf;
};

// Reads a DWG and the DXF of the same name beside it. A DWG failure is recorded here with its path
// and error, and either failure gives nullopt, so callers must assert the result before using it.
std::optional<HatchImagePair> hatch_image_read_pair(const std::filesystem::path& dwg_path) {
    auto dwg = read_dwg_file(dwg_path, nullptr, false);
    if (!dwg) {
        ADD_FAILURE() << dwg_path << ": " << display_read_error(dwg.error());
        return std::nullopt;
    }
    // replace_extension changes the path it is called on, so it works on a copy: example_2000.dwg
    // leads to example_2000.dxf in the same folder.
    auto dxf = test::read_dxf_file(std::filesystem::path(dwg_path).replace_extension(".dxf"));
    if (!dxf) return std::nullopt;
    return HatchImagePair{std::move(*dwg), std::move(*dxf)};
}

// The twin test looks up the same fixed handles in each of these files, so a name added here needs
// a DXF twin and the same hatch and wipeouts under those handles.
const char* const HATCH_IMAGE_EXAMPLES[] = {"example_r14.dwg",  "example_2000.dwg", "example_2004.dwg",
                                            "example_2007.dwg", "example_2010.dwg", "example_2013.dwg",
                                            "example_2018.dwg"};

// Tallies each kind per drawing and compares it with the manifest in both directions: too few
// means entities were lost, too many means something was taken for a kind it is not.
TEST(DwgHatchImageCorpus, CountsAgainstTheIndependentReaderAndNoneUnknown) {
    CAD_REQUIRE_CORPUS(root);
    const Json manifest = test::load_manifest(root);
    const Json* files = manifest.get("files");
    ASSERT_NE(files, nullptr);
    // Sums the manifest's expected counts, not the entities found, so the closing check can tell
    // whether the manifest gave anything to compare.
    std::size_t counted = 0;
    for (const auto& relative : test::supported_corpus_dwgs(root)) {
        SCOPED_TRACE(relative);
        auto output = read_dwg_file(root / relative, nullptr, false);
        ASSERT_TRUE(output) << display_read_error(output.error());
        std::map<std::string, std::size_t> have;
        for (const EntityNode& node : output->document.entities) {
            for (const HatchImageKind& kind : HATCH_IMAGE_KINDS)
                if (kind.matches(*node)) ++have[kind.manifest_name];
            // Other record types may stay unknown. An unknown entity fails the test only when its
            // code is one that these decoders should have handled.
            if (const auto* unknown = std::get_if<UnknownEntity>(node.get())) {
                EXPECT_FALSE(hatch_image_code(unknown->dwg_type_code))
                    << "unknown " << unknown->dwg_type_code << " at " << std::hex << unknown->common.handle;
            }
        }
        // Each supported drawing needs a manifest entry with an independent_reader object, found
        // under the same relative path.
        const Json* entities = files->get(relative)->get("independent_reader")->get("entities");
        ASSERT_NE(entities, nullptr);
        for (const HatchImageKind& kind : HATCH_IMAGE_KINDS) {
            const Json* expected = entities->get(kind.manifest_name);
            // A kind missing from the manifest means zero, and reading an absent key of the tally
            // also yields zero. Kinds that neither side has therefore agree, while an entity the
            // manifest does not list still fails.
            const auto want = expected ? static_cast<std::size_t>(*expected->number()) : 0u;
            EXPECT_EQ(have[kind.manifest_name], want) << kind.manifest_name;
            counted += want;
        }
    }
    // With no expected entities at all, every comparison above would be zero against zero and
    // prove nothing.
    EXPECT_GT(counted, 0u);
}

// Checks twice: first the DWG against its twin, then the DWG against literal values. The literals
// catch an error that both readers might share.
TEST(DwgHatchImageCorpus, ExampleHatchAndWipeoutsAgreeWithTheTwins) {
    CAD_REQUIRE_CORPUS(root);
    for (const char* name : HATCH_IMAGE_EXAMPLES) {
        SCOPED_TRACE(name);
        const auto pair = hatch_image_read_pair(root / name);
        ASSERT_TRUE(pair);
        const Hatch* dwg = hatch_image_entity<Hatch>(pair->dwg.document, 0x24F);
        const Hatch* dxf = hatch_image_entity<Hatch>(pair->dxf.document, 0x24F);
        ASSERT_NE(dwg, nullptr);
        ASSERT_NE(dxf, nullptr);
        hatch_image_expect_same_hatch(*dwg, *dxf);
        EXPECT_EQ(dwg->pattern_name, "ANGLE");
        EXPECT_EQ(dwg->pattern_scale, 2.0);
        ASSERT_EQ(dwg->boundary_paths.size(), 1u);
        EXPECT_EQ(dwg->boundary_paths[0].edges.size(), 6u);
        for (const HatchEdge& edge : dwg->boundary_paths[0].edges)
            EXPECT_TRUE(std::holds_alternative<HatchLineEdge>(edge));
        // Comparing whole vectors checks the number of handles and the value together: exactly one
        // source object, 0x8E.
        EXPECT_EQ(dwg->boundary_paths[0].boundary_handles, std::vector<Handle>{0x8E});
        ASSERT_EQ(dwg->pattern_lines.size(), 2u);
        for (const HatchPatternLine& line : dwg->pattern_lines)
            EXPECT_EQ(line.dash_lengths.size(), 2u);
        // A positive length is a drawn dash and a negative one a gap, so this line draws 10.16,
        // skips 3.81 and repeats every 13.97 units. A lost sign would still leave two lengths,
        // which the size check above would accept.
        EXPECT_NEAR(dwg->pattern_lines[0].dash_lengths[0], 10.16, 1e-9);
        EXPECT_NEAR(dwg->pattern_lines[0].dash_lengths[1], -3.81, 1e-9);
        EXPECT_EQ(dwg->seed_points, std::vector<Point2>{Point2{}});

        // Each pair is a wipeout's handle and the number of clip points expected for it.
        for (const auto& [handle, points] : {std::pair<Handle, std::size_t>{0x258, 13}, {0x75A, 5}}) {
            SCOPED_TRACE(handle);
            const Wipeout* a = hatch_image_entity<Wipeout>(pair->dwg.document, handle);
            const Wipeout* b = hatch_image_entity<Wipeout>(pair->dxf.document, handle);
            ASSERT_NE(a, nullptr);
            ASSERT_NE(b, nullptr);
            hatch_image_expect_same_raster(*a, *b);
            EXPECT_EQ(a->clip_boundary.size(), points);
            EXPECT_EQ(a->display_flags, 7);
        }
    }
}

TEST(DwgHatchImageCorpus, LeaderImagesAgreeWithTheTwinsInEveryVersion) {
    CAD_REQUIRE_CORPUS(root);
    // Holds copies, because each drawing is destroyed at the end of its loop pass while the first
    // image is still needed as the reference for later versions.
    std::vector<RasterImage> images;
    for (const char* name : {"2000/Leader.dwg", "2004/Leader.dwg", "2007/Leader.dwg", "2010/Leader.dwg",
                             "2013/Leader.dwg", "2018/Leader.dwg"}) {
        SCOPED_TRACE(name);
        auto output = read_dwg_file(root / name, nullptr, false);
        ASSERT_TRUE(output);
        const RasterImage* image = hatch_image_entity<RasterImage>(output->document, 0x81B);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->image_definition, std::optional<Handle>(0x80F));
        EXPECT_EQ(image->image_definition_reactor, std::optional<Handle>(0x81A));
        EXPECT_EQ(image->width, 300.0);
        EXPECT_EQ(image->height, 168.0);
        EXPECT_EQ(image->display_flags, 7);
        EXPECT_EQ(image->brightness, 50);
        EXPECT_EQ(image->contrast, 50);
        EXPECT_EQ(image->clip_boundary.size(), 6u);
        // The value is expected from AC1018 on and is zero in earlier versions. That difference is
        // why transparency cannot be part of the comparison across versions.
        EXPECT_EQ(image->common.transparency, output->document.version >= DwgVersion::AC1018 ? 197 : 0);
        // The first drawing has nothing to be compared with. Each later one is held to that first
        // image, so 2018 is compared directly with 2000.
        if (!images.empty()) {
            hatch_image_expect_same_raster(*image, images.front());
            EXPECT_EQ(image->clipping, images.front().clipping);
            EXPECT_EQ(image->fade, images.front().fade);
        }
        // Stored before the twin check, whose continue would otherwise leave the list empty when
        // the first drawing has no DXF beside it.
        images.push_back(*image);
        const auto twin = (root / name).replace_extension(".dxf");
        // A twin is optional here. Without one, the literal values and the comparison across
        // versions have already been checked.
        if (!std::filesystem::exists(twin)) continue;
        const auto dxf = test::read_dxf_file(twin);
        ASSERT_TRUE(dxf);
        const RasterImage* other = hatch_image_entity<RasterImage>(dxf->document, 0x81B);
        ASSERT_NE(other, nullptr);
        hatch_image_expect_same_raster(*image, *other);
        EXPECT_EQ(image->brightness, other->brightness);
        EXPECT_EQ(image->contrast, other->contrast);
        EXPECT_EQ(image->fade, other->fade);
        EXPECT_EQ(image->clipping, other->clipping);
    }
}

TEST(DwgHatchImageCorpus, PdfUnderlaysAgreeWithTheTwin) {
    CAD_REQUIRE_CORPUS(root);
    const auto pair = hatch_image_read_pair(root / "2004/Underlay.dwg");
    ASSERT_TRUE(pair);
    // Holds what differs between the three underlays. The definition handle, the kind and the
    // first scale factor are the same for all of them and stand as literals in the loop.
    struct Expected {
        Handle handle;
        std::uint8_t flags, contrast, fade;
        std::size_t clip_points;
        // Kept in degrees for readable rows, while the entity stores radians.
        double rotation_degrees;
    };
    const Expected expected[] = {
        {0x276, 30, 67, 12, 6, 5.0}, {0x405, 31, 69, 33, 11, 0.0}, {0x406, 27, 59, 45, 11, 10.0}};
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.handle);
        const Underlay* u = hatch_image_entity<Underlay>(pair->dwg.document, e.handle);
        const Underlay* twin = hatch_image_entity<Underlay>(pair->dxf.document, e.handle);
        ASSERT_NE(u, nullptr);
        ASSERT_NE(twin, nullptr);
        hatch_image_expect_common(u->common, twin->common);
        EXPECT_EQ(u->underlay_kind, 0);
        EXPECT_EQ(u->definition, 0x275u);
        EXPECT_NEAR(u->scale[0], 1.1, 1e-12);
        EXPECT_EQ(u->flags, e.flags);
        EXPECT_EQ(u->contrast, e.contrast);
        EXPECT_EQ(u->fade, e.fade);
        EXPECT_EQ(u->clip_boundary.size(), e.clip_points);
        // Converts the row's degrees before comparing: 5 degrees becomes about 0.0872665 radians
        // and 10 degrees about 0.1745329.
        EXPECT_NEAR(u->rotation, e.rotation_degrees * std::numbers::pi / 180.0, 1e-12);
        EXPECT_EQ(u->definition, twin->definition);
        EXPECT_EQ(u->flags, twin->flags);
        EXPECT_EQ(u->adjust_for_background, twin->adjust_for_background);
        EXPECT_EQ(u->contrast, twin->contrast);
        EXPECT_EQ(u->fade, twin->fade);
        EXPECT_TRUE(hatch_image_near(u->rotation, twin->rotation));
        hatch_image_expect_near(u->insertion, twin->insertion, "insertion");
        hatch_image_expect_near(u->normal, twin->normal, "normal");
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_TRUE(hatch_image_near(u->scale[i], twin->scale[i]));
        ASSERT_EQ(u->clip_boundary.size(), twin->clip_boundary.size());
        for (std::size_t i = 0; i < u->clip_boundary.size(); ++i)
            hatch_image_expect_near(u->clip_boundary[i], twin->clip_boundary[i], "clip point");
    }
}

// ---- The preview ---------------------------------------------------------------------------------

std::u16string hatch_image_utf16(const std::filesystem::path& path) {
    // Each char becomes one 16-bit unit with no decoding, which gives correct UTF-16 for ASCII
    // paths. Corpus paths have to be ASCII for this to name the right file.
    const std::string text = path.string();
    return std::u16string(text.begin(), text.end());
}

// Ties a preview snapshot to a scope, so it is released on every way out of the test, including
// the early return of a failed ASSERT. The constructor only records the status; callers check it
// before they use the snapshot.
struct HatchImageOpened {
    explicit HatchImageOpened(const std::filesystem::path& path) {
        const std::u16string units = hatch_image_utf16(path);
        // The call takes 16-bit units without a length, so it gets the zero-terminated buffer of
        // c_str, cast to the integer type it expects.
        status =
            preview_open_drawing(reinterpret_cast<const std::uint16_t*>(units.c_str()), &snapshot, nullptr);
    }
    ~HatchImageOpened() { preview_release_snapshot(snapshot); }
    // A copy would hold the same snapshot pointer, and both destructors would release it.
    HatchImageOpened(const HatchImageOpened&) = delete;
    HatchImageOpened& operator=(const HatchImageOpened&) = delete;

    std::int32_t status = 0;
    PreviewSnapshot* snapshot = nullptr;
};

// Endpoints are compared in order with a fixed tolerance of 1e-6, so the same line drawn from its
// other end does not match.
bool hatch_image_same_segment(const SceneSegment& a, const SceneSegment& b) {
    return std::fabs(a.x1 - b.x1) <= 1e-6 && std::fabs(a.y1 - b.y1) <= 1e-6 &&
           std::fabs(a.x2 - b.x2) <= 1e-6 && std::fabs(a.y2 - b.y2) <= 1e-6;
}

// How many of `wanted` the snapshot draws (each drawn segment used once).
std::size_t hatch_image_found_segments(std::span<const SceneSegment> wanted,
                                       const PreviewSnapshot& snapshot) {
    // Marks drawn segments already matched, so duplicates are counted properly: two equal wanted
    // segments against a single drawn one give 1, not 2.
    std::vector<bool> used(snapshot.segments.size(), false);
    std::size_t found = 0;
    for (const SceneSegment& w : wanted) {
        for (std::size_t i = 0; i < snapshot.segments.size(); ++i) {
            if (used[i] || !hatch_image_same_segment(w, snapshot.segments[i])) continue;
            used[i] = true;
            ++found;
            break;
        }
    }
    return found;
}

// The hatch of the example drawing draws the same pattern lines and fill rings from the DWG as
// from its twin, alone and inside the whole drawing's snapshot.
TEST(DwgHatchImageCorpus, ExampleHatchReachesThePreviewLikeTheTwin) {
    CAD_REQUIRE_CORPUS(root);
    for (const char* name : {"example_2000.dwg", "example_2018.dwg"}) {
        SCOPED_TRACE(name);
        const auto pair = hatch_image_read_pair(root / name);
        ASSERT_TRUE(pair);
        const Entity* dwg_hatch = entity_by_handle(pair->dwg.document, 0x24F);
        const Entity* dxf_hatch = entity_by_handle(pair->dxf.document, 0x24F);
        ASSERT_NE(dwg_hatch, nullptr);
        ASSERT_NE(dxf_hatch, nullptr);
        DisplayScene from_dwg;
        // The scene only points at the document, which stays owned by the pair and has to outlive
        // the scene.
        from_dwg.document = &pair->dwg.document;
        emit_scene_entity(from_dwg, *dwg_hatch, SceneTransform{}, 0);
        DisplayScene from_dxf;
        from_dxf.document = &pair->dxf.document;
        emit_scene_entity(from_dxf, *dxf_hatch, SceneTransform{}, 0);
        // Without this, two empty scenes would agree and the comparison would prove nothing.
        ASSERT_GT(from_dxf.segments.size(), 0u);
        ASSERT_EQ(from_dwg.segments.size(), from_dxf.segments.size());
        // Segments are compared index by index, so both documents must also emit them in the same
        // order.
        for (std::size_t i = 0; i < from_dwg.segments.size(); ++i)
            EXPECT_TRUE(hatch_image_same_segment(from_dwg.segments[i], from_dxf.segments[i])) << i;
        // Fills are compared by number and by vertex count, not by vertex position.
        ASSERT_EQ(from_dwg.fills.size(), from_dxf.fills.size());
        for (std::size_t i = 0; i < from_dwg.fills.size(); ++i)
            EXPECT_EQ(from_dwg.fills[i].vertex_count, from_dxf.fills[i].vertex_count);

        // The second half opens the files again through the preview's own entry point, so the
        // hatch is now looked for among everything else in the drawing.
        const HatchImageOpened dwg_open(root / name);
        const HatchImageOpened dxf_open((root / name).replace_extension(".dxf"));
        ASSERT_EQ(dwg_open.status, 0);
        ASSERT_EQ(dxf_open.status, 0);
        // The twin's own result sets the mark, not the full number of segments. If the twin's
        // snapshot held 40 of 50 hatch segments, the DWG's would have to hold 40 of its own as
        // well.
        const std::size_t in_dxf = hatch_image_found_segments(from_dxf.segments, *dxf_open.snapshot);
        EXPECT_GT(in_dxf, 0u);
        EXPECT_EQ(hatch_image_found_segments(from_dwg.segments, *dwg_open.snapshot), in_dxf);
    }
}

// ---- Damaged records -----------------------------------------------------------------------------

// Every record of this file's kinds cut at every byte, through the dispatcher: it gives its entity
// or is kept as an unknown entity with a diagnostic, and nothing else reaches the fragment.
TEST(DwgHatchImageCorpus, RecordsCutAtEveryByteDecodeOrAreContained) {
    const test::CutSample cut_sample;
    CAD_REQUIRE_CORPUS(root);
    for (const std::string file : {"example_2000.dwg", "example_2018.dwg", "2018/Leader.dwg"}) {
        SCOPED_TRACE(file);
        auto output = read_dwg_file(root / file, nullptr, false);
        ASSERT_TRUE(output);
        // A reference into output, which must stay alive as long as the reader and the cuts made
        // from it are used.
        const DwgObjectReader& reader = *output->details->object_reader;
        const auto records = test::dwg_records_of_codes(reader, output->document.classes, hatch_image_code);
        std::size_t decoded = 0;
        for (const test::DwgCorpusRecord& record : records) {
            const Handle handle = record.found.handle;
            // Built once per record and then asked for a reader at each cut length.
            test::DwgRecordCuts record_cuts(reader, record);
            // Starts at 1, so an empty stream is not tried, and includes the full length of the
            // main stream as its last step.
            for (std::size_t cut = 1; cut <= record.whole.streams.main.length; ++cut) {
                // The sampler may pass over a cut, so a run can cover a selection of the lengths
                // rather than every one.
                if (!cut_sample.take(record.found.handle, cut, 1, record.whole.streams.main.length)) continue;
                const DwgObjectReader& cut_reader = record_cuts.at(cut);
                const DwgDocumentFragment fragment = test::dwg_decode_cut_record(cut_reader, record.found);
                if (fragment.entities.empty()) {
                    // Not even framed: a read failure noted, nothing filed.
                    ASSERT_EQ(fragment.diagnostics.size(), 1u) << std::hex << handle << " cut " << cut;
                    continue;
                }
                // One record may yield one entity at most; a second would mean damaged data
                // spilled into extra objects.
                ASSERT_EQ(fragment.entities.size(), 1u);
                const Entity& entity = *fragment.entities[0];
                if (std::holds_alternative<UnknownEntity>(entity)) {
                    // The placeholder must come with a single diagnostic, and it has to be the one
                    // for an abandoned record, not some other complaint.
                    ASSERT_EQ(fragment.diagnostics.size(), 1u) << std::hex << handle << " cut " << cut;
                    EXPECT_EQ(fragment.diagnostics[0].code, DWG_RECORD_ABANDONED_CODE);
                } else {
                    EXPECT_TRUE(test::dwg_at_most_cut_short_noted(fragment));
                    ++decoded;
                }
            }
        }
        EXPECT_GT(records.size(), 0u);
        // Counts cuts, not records, so on average more than one cut per record must still decode.
        // If every cut were simply abandoned, the containment checks above would pass but this one
        // would fail.
        EXPECT_GT(decoded, records.size());
    }
}

// 2004/HatchG.dwg has no twin: its two gradient hatches, one bounded by a polyline path with
// bulges and one by four lines, each draw one fill and no line work.
TEST(DwgHatchImageCorpus, GradientHatchesOf2004) {
    CAD_REQUIRE_CORPUS(root);
    auto output = read_dwg_file(root / "2004/HatchG.dwg", nullptr, false);
    ASSERT_TRUE(output);
    struct Expected {
        Handle handle;
        const char* gradient_name;
        std::uint32_t path_flags;
        std::size_t edges;
        // The position of the edge's type in the HatchEdge variant: 3 for the polyline path and 0
        // for the lines. Reordering that variant's alternatives would break these rows.
        std::size_t edge_kind;
    };
    // The polyline path counts as a single edge however many vertices it has, while the second
    // path lists its four lines one by one. Bit 2 of the path flags marks a polyline: it is set in
    // 7 and not in 1.
    const Expected expected[] = {{0x23D, "LINEAR", 7, 1, 3}, {0x29F, "INVCYLINDER", 1, 4, 0}};
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.gradient_name);
        const Entity* entity = entity_by_handle(output->document, e.handle);
        ASSERT_NE(entity, nullptr);
        // Throws if the handle belongs to another entity type, which GoogleTest reports as a
        // failure of this test.
        const Hatch& h = std::get<Hatch>(*entity);
        EXPECT_TRUE(h.gradient);
        // A gradient hatch is also marked as solid and has no pattern lines, which fits the single
        // fill and absence of segments expected below.
        EXPECT_TRUE(h.solid_fill);
        EXPECT_EQ(h.details->gradient_name, e.gradient_name);
        EXPECT_EQ(h.details->gradient_colors.size(), 2u);
        EXPECT_TRUE(h.pattern_lines.empty());
        EXPECT_EQ(h.seed_points.size(), 1u);
        ASSERT_EQ(h.boundary_paths.size(), 1u);
        EXPECT_EQ(h.boundary_paths[0].flags, e.path_flags);
        EXPECT_EQ(h.boundary_paths[0].boundary_handles.size(), 1u);
        ASSERT_EQ(h.boundary_paths[0].edges.size(), e.edges);
        EXPECT_EQ(h.boundary_paths[0].edges[0].index(), e.edge_kind);
        // A new scene for each hatch, so the counts below belong to that hatch alone.
        DisplayScene scene;
        scene.document = &output->document;
        emit_scene_entity(scene, *entity, SceneTransform{}, 0);
        EXPECT_TRUE(scene.segments.empty());
        EXPECT_EQ(scene.fills.size(), 1u);
    }
}

}  // namespace
}  // namespace cad
