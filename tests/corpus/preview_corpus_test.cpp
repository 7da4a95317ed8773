// Whole real drawings through the preview interface: counts, coordinates and colours of the
// snapshot, the invariants every snapshot keeps, and damaged copies that must fail cleanly.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/dwg/dwg_reader.h"
#include "core/geometry/ocs_frame.h"
#include "core/platform/environment.h"
#include "core/preview/build.h"
#include "core/preview/external_references.h"
#include "core/preview/preview.h"
#include "core/preview/preview_snapshot.h"
#include "core/preview/scene/display_snapshot.h"
#include "core/preview/scene/entity_emission.h"
#include "core/preview/scene/scene_references.h"
#include "core/preview/scene/scene_texts.h"
#include "core/search/free_search.h"
#include "core/shape/normalize_block_base_points.h"
#include "tests/support/cut_sample.h"
#include "tests/support/fixtures.h"
#include "tests/support/snapshot_strings.h"

#if defined(__linux__)
#include <sys/resource.h>
#endif

namespace cad {
namespace {

std::u16string utf16_path(const std::filesystem::path& path) {
    const std::u8string u8 = path.u8string();
    const std::string utf8(u8.begin(), u8.end());
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        char32_t cp = c;
        std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (n > 1) cp = c & (0x7F >> n);
        for (std::size_t k = 1; k < n && i + k < utf8.size(); ++k)
            cp = (cp << 6) | (utf8[i + k] & 0x3F);
        i += n;
        if (cp >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string last_error() {
    const std::uint16_t* units = preview_get_last_error();
    std::size_t length = 0;
    while (units[length] != 0)
        ++length;
    return utf16_to_utf8(units, length);
}

// One open through the interface; the snapshot is released with the object.
struct Opened {
    explicit Opened(const std::filesystem::path& path) {
        const std::u16string units = utf16_path(path);
        status =
            preview_open_drawing(reinterpret_cast<const std::uint16_t*>(units.c_str()), &snapshot, nullptr);
        if (status != 0) message = last_error();
    }
    ~Opened() { preview_release_snapshot(snapshot); }
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;

    std::int32_t status = 0;
    PreviewSnapshot* snapshot = nullptr;
    std::string message;
};

// The DXF reader reads the file and yields entities. Every drawing these tests open holds some, so a
// regression that loses them all fails here, naming the file, before the snapshot is looked at.
testing::AssertionResult reader_yields_entities(const std::filesystem::path& path) {
    const std::u8string u8 = path.u8string();
    Result<DrawingReadResult> read = read_dxf_drawing(std::string(u8.begin(), u8.end()));
    if (!read)
        return testing::AssertionFailure() << path.filename() << ": " << display_read_error(read.error());
    if (read->document.entities.empty())
        return testing::AssertionFailure() << "the DXF reader yields no entities for " << path.filename();
    return testing::AssertionSuccess();
}

// Ranges in bounds, coordinates finite, patterns named by index.
void expect_invariants(const PreviewSnapshot* s, const std::string& name) {
    const PreviewSnapshot& raw = *s;
    const std::uint32_t layers = preview_count_layers(s);
    EXPECT_GE(layers, 1u) << name;
    for (const SceneSegment& segment : raw.segments) {
        EXPECT_TRUE(std::isfinite(segment.x1) && std::isfinite(segment.y1) && std::isfinite(segment.x2) &&
                    std::isfinite(segment.y2))
            << name;
        EXPECT_LT(segment.layer, layers) << name;
        EXPECT_LE(segment.pattern & SCENE_PATTERN_INDEX_MASK, preview_count_line_patterns(s)) << name;
        EXPECT_GE(segment.width, 0.0) << name;
    }
    for (const SceneCurve& curve : raw.curves) {
        for (const double value : {curve.cx, curve.cy, curve.ux, curve.uy, curve.vx, curve.vy, curve.start})
            EXPECT_TRUE(std::isfinite(value)) << name;
        EXPECT_TRUE(curve.sweep > 0.0 && curve.sweep <= 2 * 3.14159265358979324) << name;
        EXPECT_LT(curve.layer, layers) << name;
        EXPECT_LE(curve.pattern, preview_count_line_patterns(s)) << name;
    }
    for (const SceneText& text : raw.texts) {
        EXPECT_TRUE(std::isfinite(text.x) && std::isfinite(text.y) && std::isfinite(text.rotation)) << name;
        EXPECT_GT(text.height, 0.0) << name;
        EXPECT_LE(std::uint64_t{text.first_unit} + text.unit_count, raw.text_pool.size()) << name;
        EXPECT_LT(text.layer, layers) << name;
    }
    EXPECT_EQ(raw.text_anchors.size(), raw.texts.size()) << name;
    for (const SceneLayer& layer : raw.layers) {
        EXPECT_LE(std::uint64_t{layer.name_start} + layer.name_length, raw.layer_names.size()) << name;
        EXPECT_EQ(layer.flags & ~7u, 0u) << name;
    }
    for (const SceneFill& fill : raw.fills) {
        EXPECT_LE(std::uint64_t{fill.first_vertex} + fill.vertex_count, raw.fill_vertices.size()) << name;
    }
    double extents[4];
    preview_get_extents(s, &extents[0], &extents[1], &extents[2], &extents[3]);
    for (const double value : extents)
        EXPECT_TRUE(std::isfinite(value)) << name;
}

// Each circle, arc, ellipse and polyline bulge is one curve record; drawn at fit-all in a view 1000
// pixels wide within half a pixel, the first takes `pieces` pieces.
TEST(PreviewCorpus, SegmentCountsOfSingleEntityDrawings) {
    CAD_REQUIRE_CORPUS(root);
    struct Case {
        const char* file;
        std::uint32_t segments;
        std::uint32_t curves;
        std::uint32_t pieces;  // of the curve, when there is one
    };
    const std::vector<Case> cases = {
        {"2007/Line.dxf", 1, 0, 0},     {"2007/circle.dxf", 0, 1, 71},  {"2007/Arc.dxf", 0, 1, 65},
        {"2007/Ellipse.dxf", 0, 1, 81}, {"2007/Polyline.dxf", 4, 0, 0}, {"2007/Polygon.dxf", 10, 0, 0},
        {"2007/Donut.dxf", 0, 2, 36},  // two half-circle bulges of a polyline without width
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(reader_yields_entities(root / c.file));
        const Opened opened(root / c.file);
        ASSERT_EQ(opened.status, 0) << c.file << ": " << opened.message;
        EXPECT_EQ(preview_count_segments(opened.snapshot), c.segments);
        ASSERT_EQ(preview_count_curves(opened.snapshot), c.curves);
        if (c.curves != 0) {
            double box[4];
            preview_get_extents(opened.snapshot, &box[0], &box[1], &box[2], &box[3]);
            const double pixel = std::fmax(box[2] - box[0], box[3] - box[1]) / 1000;
            EXPECT_EQ(preview_count_curve_pieces(preview_get_curves(opened.snapshot), pixel / 2, 4096),
                      c.pieces);
        }
        expect_invariants(opened.snapshot, c.file);
    }
}

TEST(PreviewCorpus, TextDrawing) {
    CAD_REQUIRE_CORPUS(root);
    ASSERT_TRUE(reader_yields_entities(root / "2007/Text.dxf"));
    const Opened opened(root / "2007/Text.dxf");
    ASSERT_EQ(opened.status, 0) << opened.message;
    ASSERT_EQ(preview_count_texts(opened.snapshot), 1u);
    const SceneText& text = preview_get_texts(opened.snapshot)[0];
    EXPECT_EQ(text.unit_count, 98u);
    EXPECT_NEAR(text.x, 7.332977713194921, 1e-9);
    EXPECT_NEAR(text.y, 13.91579835023011, 1e-9);
    expect_invariants(opened.snapshot, "Text.dxf");
}

TEST(PreviewCorpus, SingleLetterDrawing) {
    CAD_REQUIRE_CORPUS(root);
    ASSERT_TRUE(reader_yields_entities(root / "r13/v.dxf"));
    const Opened opened(root / "r13/v.dxf");
    ASSERT_EQ(opened.status, 0) << opened.message;
    EXPECT_EQ(preview_count_segments(opened.snapshot), 16u);
    ASSERT_EQ(preview_count_texts(opened.snapshot), 1u);
    EXPECT_EQ(test::text_at(opened.snapshot, 0), u"V");
    const SceneText& text = preview_get_texts(opened.snapshot)[0];
    EXPECT_NEAR(text.x, 7.743707, 1e-6);
    EXPECT_NEAR(text.y, -58.844322, 1e-6);
    SceneTextStyle style{};
    ASSERT_EQ(preview_get_text_style(opened.snapshot, 0, &style), 0);
    EXPECT_EQ(style.horizontal_fraction, 0.5);
    EXPECT_EQ(style.vertical_fraction, 0.0);
    EXPECT_EQ(style.width_factor, 1.0);
    EXPECT_EQ(style.oblique, 0.0);
    EXPECT_EQ(style.song_flag, 0u);
}

TEST(PreviewCorpus, Entities2d) {
    CAD_REQUIRE_CORPUS(root);
    ASSERT_TRUE(reader_yields_entities(root / "2000/entities-2d.dxf"));
    const Opened opened(root / "2000/entities-2d.dxf");
    ASSERT_EQ(opened.status, 0) << opened.message;
    // BLOCK1's line comes in through the reference at scale 0.5 and 30 degrees; BLOCK2's ATTDEF
    // is not drawn through its reference; the DIMENSION draws its block *D3 (three lines, the
    // outlines of two solids and three definition points as dots: 14 segments); the POINT is a dot;
    // the circle and the arc are curves.
    EXPECT_EQ(preview_count_segments(opened.snapshot), 27u);
    EXPECT_EQ(preview_count_curves(opened.snapshot), 2u);
    EXPECT_EQ(preview_count_texts(opened.snapshot), 3u);
    bool found = false;
    for (const SceneSegment& segment : opened.snapshot->segments) {
        found = found || (std::fabs(segment.x1 - 6.0) <= 1e-9 && std::fabs(segment.y1 - 1.0) <= 1e-9 &&
                          std::fabs(segment.x2 - 6.18301270189222) <= 1e-9 &&
                          std::fabs(segment.y2 - 1.6830127018922194) <= 1e-9);
    }
    EXPECT_TRUE(found);
    expect_invariants(opened.snapshot, "entities-2d.dxf");
}

// ATTDEF 185 of the example drawings stands in model space: it shows its tag "ETIKEDO", not its
// default value "valoro", from every file that holds it.
TEST(PreviewCorpus, AttributeDefinitionInModelSpaceShowsItsTag) {
    CAD_REQUIRE_CORPUS(root);
    for (const char* file : {"example_2000.dxf", "example_2018.dxf", "example_2018.dwg", "example_r14.dwg"}) {
        SCOPED_TRACE(file);
        const Opened opened(root / file);
        ASSERT_EQ(opened.status, 0) << opened.message;
        std::vector<std::u16string> shown;
        for (std::uint32_t i = 0; i < preview_count_texts(opened.snapshot); ++i) {
            if (preview_get_text_handle(opened.snapshot, i) == 0x185)
                shown.push_back(test::text_at(opened.snapshot, i));
        }
        EXPECT_EQ(shown, std::vector<std::u16string>{u"ETIKEDO"});
    }
}

// The red notes of the sprinkler sheet's Layout1 are MTEXT with reference widths. Each is drawn in
// lines broken within its width (the note 18D4 has paragraphs of its own as well), and the box the
// lines grow the extents by is no wider than the width, where one line of the whole note ran off the
// sheet. The layout draws the same lines.
TEST(PreviewCorpus, SprinklerSheetNotesWrapWithinTheirWidths) {
    CAD_REQUIRE_CORPUS(corpus);
    const std::filesystem::path file = corpus.parent_path() / "other_writers" / "sprinkler_sheet.dwg";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << file << " absent";
    Result<DwgReadOutput> read = read_dwg_file(file, nullptr, false);
    ASSERT_TRUE(read);
    const Document& document = read->document;
    const Opened opened(file);
    ASSERT_EQ(opened.status, 0) << opened.message;
    std::uint32_t index = 0;
    while (index < preview_count_layouts(opened.snapshot) &&
           std::u16string(reinterpret_cast<const char16_t*>(
               preview_get_layout_name(opened.snapshot, index))) != u"Layout1")
        ++index;
    PreviewSnapshot* layout = nullptr;
    ASSERT_EQ(preview_open_layout(opened.snapshot, index, &layout, nullptr), 0);
    struct Case {
        Handle handle;
        std::size_t lines;
    };
    const Case cases[] = {{0x18D4, 8}, {0x7F98, 5}, {0x8742, 2}, {0x8747, 2}, {0x8756, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle);
        const Entity* entity = entity_by_handle(document, c.handle);
        ASSERT_NE(entity, nullptr);
        ASSERT_EQ(entity->kind(), EntityKind::MText);
        const MText& note = std::get<MText>(*entity);
        DisplayScene scene;
        scene.document = &document;
        emit_mtext(scene, SceneTransform{}, note);
        EXPECT_EQ(scene.texts.size(), c.lines);
        for (const SceneText& line : scene.texts) {
            const SceneTextStyle& style = scene.text_styles.at(line.first_unit);
            EXPECT_LE(static_cast<double>(style.fit_width) * line.height * style.width_factor,
                      note.reference_width);
        }
        const double wide = scene.content.max_x - scene.content.min_x;
        EXPECT_LE(wide, note.reference_width);
        EXPECT_GT(wide, 0.5 * note.reference_width);
        std::size_t drawn = 0;
        for (std::uint32_t i = 0; i < preview_count_texts(layout); ++i)
            drawn += preview_get_text_handle(layout, i) == c.handle ? 1 : 0;
        EXPECT_EQ(drawn, c.lines);
    }
    preview_release_snapshot(layout);
}

// The sprinkler sheet attaches two drawings from a network drive that is not there: both are listed,
// as DWG block headers give them, as not found, and one notification of the read names both.
TEST(PreviewCorpus, SprinklerSheetListsItsMissingReferences) {
    CAD_REQUIRE_CORPUS(corpus);
    const std::filesystem::path file = corpus.parent_path() / "other_writers" / "sprinkler_sheet.dwg";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << file << " absent";
    const Opened opened(file);
    ASSERT_EQ(opened.status, 0) << opened.message;
    ASSERT_NE(opened.snapshot->references, nullptr);
    const ExternalReferences& references = *opened.snapshot->references;
    ASSERT_EQ(references.references.size(), 2u);
    EXPECT_TRUE(references.drawings.empty());
    for (const ExternalReference& reference : references.references) {
        SCOPED_TRACE(reference.name);
        EXPECT_EQ(reference.status, ExternalReferenceStatus::NotFound);
        EXPECT_EQ(reference.written_path.rfind("N:\\2017\\Royal Wharf Phase 3\\", 0), 0u);
        EXPECT_EQ(reference.written_path.substr(reference.written_path.size() - reference.name.size() - 4),
                  reference.name + ".dwg");
        EXPECT_FALSE(reference.overlaid);
    }
    ASSERT_NE(opened.snapshot->read_report, nullptr);
    std::size_t told = 0;
    for (const auto& notification : opened.snapshot->read_report->notifications.entries) {
        if (notification.message.find("external reference") == std::string::npos) continue;
        ++told;
        for (const ExternalReference& reference : references.references)
            EXPECT_NE(notification.message.find(reference.name), std::string::npos);
    }
    EXPECT_EQ(told, 1u);
}

// The sprinkler sheet keeps its title block and notes in Layout1: "APPROVAL" (its "FOR APPROVAL") and
// "5623" (its project id) are found from model space's snapshot as results of Layout1, and a selection
// marks them on Layout1's snapshot, never on model space's.
TEST(PreviewCorpus, SprinklerSheetLayoutTextsAreFound) {
    CAD_REQUIRE_CORPUS(corpus);
    const std::filesystem::path file = corpus.parent_path() / "other_writers" / "sprinkler_sheet.dwg";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << file << " absent";
    const Opened opened(file);
    ASSERT_EQ(opened.status, 0) << opened.message;
    std::uint32_t index = 0;
    while (index < preview_count_layouts(opened.snapshot) &&
           std::u16string(reinterpret_cast<const char16_t*>(
               preview_get_layout_name(opened.snapshot, index))) != u"Layout1")
        ++index;
    ASSERT_LT(index, preview_count_layouts(opened.snapshot));
    PreviewSnapshot* layout = nullptr;
    ASSERT_EQ(preview_open_layout(opened.snapshot, index, &layout, nullptr), 0);
    for (const char16_t* keyword : {u"APPROVAL", u"5623"}) {
        SCOPED_TRACE(keyword[0] == u'A' ? "APPROVAL" : "5623");
        std::vector<std::uint32_t> ids(64);
        std::uint32_t total = 0;
        std::uint32_t exact = 0;
        ASSERT_EQ(preview_search_texts(opened.snapshot, reinterpret_cast<const std::uint16_t*>(keyword), 0, 0,
                                       ids.data(), static_cast<std::uint32_t>(ids.size()), &total, &exact),
                  0);
        ids.resize(std::min<std::size_t>(total, ids.size()));
        std::vector<std::uint32_t> in_layout;
        for (const std::uint32_t id : ids) {
            if (preview_get_search_results(opened.snapshot)[id].layout_index == index)
                in_layout.push_back(id);
        }
        ASSERT_FALSE(in_layout.empty());
        const auto count = static_cast<std::uint32_t>(in_layout.size());
        ASSERT_EQ(preview_select_results(layout, in_layout.data(), count), 0);
        EXPECT_GE(preview_count_markers(layout), 1u);
        ASSERT_EQ(preview_select_results(opened.snapshot, in_layout.data(), count), 0);
        EXPECT_EQ(preview_count_markers(opened.snapshot), 0u);
    }
    preview_release_snapshot(layout);
}

TEST(PreviewCorpus, SampleDrawingsAgreeAcrossVersions) {
    CAD_REQUIRE_CORPUS(root);
    ASSERT_TRUE(reader_yields_entities(root / "sample_2000.dxf"));
    const char* files[] = {"sample_2000.dxf", "sample_2004.dxf", "sample_2007.dxf", "sample_2010.dxf",
                           "sample_2013.dxf", "sample_2018.dxf", "sample_r14.dxf"};
    for (const char* file : files) {
        const Opened opened(root / file);
        ASSERT_EQ(opened.status, 0) << file << ": " << opened.message;
        const PreviewSnapshot* s = opened.snapshot;
        expect_invariants(s, file);
        EXPECT_EQ(preview_count_segments(s), 7u) << file;
        EXPECT_EQ(preview_count_curves(s), 1u) << file;
        if (std::string(file) == "sample_r14.dxf") continue;
        bool found_text = false;
        for (std::uint32_t i = 0; i < preview_count_texts(s); ++i) {
            const SceneText& text = preview_get_texts(s)[i];
            if (text.unit_count != 26) continue;
            found_text = true;
            EXPECT_NEAR(text.x, 9.264596078552017, 1e-9) << file;
            EXPECT_NEAR(text.y, 136.3624257905797, 1e-9) << file;
            SceneTextStyle style{};
            ASSERT_EQ(preview_get_text_style(s, i, &style), 0);
            EXPECT_EQ(style.horizontal_fraction, 0.5) << file;
            EXPECT_EQ(style.vertical_fraction, 0.5) << file;
        }
        EXPECT_TRUE(found_text) << file;
        bool green = false;
        for (std::uint32_t i = 0; i < preview_count_segments(s); ++i)
            green |= preview_get_segments(s)[i].colour == 0x00FF00;
        for (std::uint32_t i = 0; i < preview_count_curves(s); ++i)
            green |= preview_get_curves(s)[i].colour == 0x00FF00;
        EXPECT_TRUE(green) << file;
        bool row = false;
        for (std::uint32_t i = 0; i < preview_count_layers(s); ++i) {
            if (test::layer_name(s, i) == u"Tavolo 1") {
                row = true;
                EXPECT_EQ(preview_get_layers(s)[i].colour, 0x00FFFFu) << file;
            }
        }
        EXPECT_TRUE(row) << file;
    }
}

// A path in the temporary folder of this process's own: the native and asan trees run their corpus
// tests side by side, and a shared name lets one run read the other's half-written copy.
std::filesystem::path own_temp_path(const std::string& name) {
    return std::filesystem::temp_directory_path() / (std::to_string(platform::process_id()) + "_" + name);
}

std::filesystem::path copy_as_dxf(const std::filesystem::path& source, const std::string& name) {
    const std::filesystem::path target = own_temp_path(name);
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
    // The fixtures are read-only; the copy must not be, or Windows refuses to delete it.
    std::filesystem::permissions(target, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    return target;
}

// The PDF underlays of the corpus drawing draw their frames and file names, the same from the DWG and
// from its DXF twin (before, the drawing drew nothing).
TEST(PreviewCorpus, UnderlayFramesAreTheSameFromDwgAndDxf) {
    CAD_REQUIRE_CORPUS(corpus);
    std::vector<std::vector<std::string>> scenes;
    for (const char* name : {"2004/Underlay.dwg", "2004/Underlay.dxf"}) {
        SCOPED_TRACE(name);
        const Opened opened(corpus / name);
        ASSERT_EQ(opened.status, 0) << opened.message;
        const PreviewSnapshot& snapshot = *opened.snapshot;
        std::vector<std::string> records;
        const auto at = [](double value) { return std::to_string(std::round(value * 1e6) / 1e6); };
        for (const SceneSegment& s : snapshot.segments)
            records.push_back(at(s.x1) + "," + at(s.y1) + "," + at(s.x2) + "," + at(s.y2));
        for (const SceneText& text : snapshot.texts)
            records.push_back(utf16_to_utf8(snapshot.text_pool.data() + text.first_unit, text.unit_count) +
                              "@" + at(text.x) + "," + at(text.y));
        std::sort(records.begin(), records.end());
        EXPECT_FALSE(snapshot.texts.empty());
        EXPECT_GE(snapshot.segments.size(), 4u);
        scenes.push_back(std::move(records));
    }
    ASSERT_EQ(scenes.size(), 2u);
    EXPECT_EQ(scenes[0], scenes[1]);
}

// The sprinkler sheet with a drawing of each name its references give beside it (a corpus DWG under
// that name, in a folder of this process's own): both load and are drawn in model space, their
// layers as rows "NAME|LAYER" with line work on them; without them each draws its name and path.
TEST(PreviewCorpus, SprinklerSheetDrawsTheReferencesFoundBesideIt) {
    CAD_REQUIRE_CORPUS(corpus);
    const std::filesystem::path file = corpus.parent_path() / "other_writers" / "sprinkler_sheet.dwg";
    const std::filesystem::path referenced = corpus / "example_2018.dwg";
    if (!std::filesystem::exists(file) || !std::filesystem::exists(referenced)) GTEST_SKIP() << "absent";
    // Without them, the references placed in model space draw their names and paths.
    std::vector<std::string> names;
    {
        const Opened missing(file);
        ASSERT_EQ(missing.status, 0) << missing.message;
        ASSERT_NE(missing.snapshot->references, nullptr);
        std::vector<std::string> expected;
        for (const ExternalReference& reference : missing.snapshot->references->references) {
            names.push_back(reference.name);
            expected.push_back(unresolved_reference_text(reference.name, reference.written_path));
        }
        std::size_t drawn = 0;
        for (const SceneText& text : missing.snapshot->texts) {
            const std::string value =
                utf16_to_utf8(missing.snapshot->text_pool.data() + text.first_unit, text.unit_count);
            if (value.rfind("Xref ", 0) != 0) continue;
            ++drawn;
            EXPECT_NE(std::find(expected.begin(), expected.end(), value), expected.end()) << value;
        }
        EXPECT_GE(drawn, 1u);
    }
    const std::filesystem::path folder = own_temp_path("sprinkler_references");
    std::filesystem::create_directories(folder);
    const auto copy = [](const std::filesystem::path& source, const std::filesystem::path& target) {
        std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(target, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
    };
    copy(file, folder / "sprinkler_sheet.dwg");
    for (const std::string& name : names)
        copy(referenced, folder / (name + ".dwg"));
    {
        const Opened opened(folder / "sprinkler_sheet.dwg");
        ASSERT_EQ(opened.status, 0) << opened.message;
        const PreviewSnapshot& snapshot = *opened.snapshot;
        ASSERT_NE(snapshot.references, nullptr);
        EXPECT_EQ(snapshot.references->drawings.size(), names.size());
        // The rows of the referenced layers, and the line work on them.
        std::size_t rows = 0;
        std::size_t segments = 0;
        for (std::uint32_t row = 0; row < snapshot.layers.size(); ++row) {
            const SceneLayer& layer = snapshot.layers[row];
            const std::string row_name =
                utf16_to_utf8(snapshot.layer_names.data() + layer.name_start, layer.name_length);
            if (std::none_of(names.begin(), names.end(),
                             [&](const std::string& name) { return row_name.rfind(name + "|", 0) == 0; }))
                continue;
            ++rows;
            segments += static_cast<std::size_t>(
                std::count_if(snapshot.segments.begin(), snapshot.segments.end(),
                              [&](const SceneSegment& segment) { return segment.layer == row; }));
        }
        EXPECT_GT(rows, 1u);
        EXPECT_GT(segments, 0u);
        expect_invariants(opened.snapshot, "sprinkler_sheet.dwg with its references");
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

TEST(PreviewCorpus, ExampleLayersAndBinaryTwin) {
    CAD_REQUIRE_CORPUS(root);
    ASSERT_TRUE(reader_yields_entities(root / "example_2000.dxf"));
    const Opened text(root / "example_2000.dxf");
    ASSERT_EQ(text.status, 0) << text.message;
    const PreviewSnapshot* s = text.snapshot;
    expect_invariants(s, "example_2000.dxf");
    ASSERT_EQ(preview_count_layers(s), 5u);
    for (std::uint32_t i = 0; i < preview_count_layers(s); ++i) {
        if (test::layer_name(s, i) == u"Tavolo 3") {
            EXPECT_EQ(preview_get_layers(s)[i].colour, 0xFFFF00u);
        }
        if (test::layer_name(s, i) == u"ADSK_SYSTEM_LIGHTS") {
            EXPECT_EQ(preview_get_layers(s)[i].flags, 6u);
        }
    }
    const std::filesystem::path twin =
        copy_as_dxf(root / "example_2000.dxfb", "preview_twin_example_2000.dxf");
    const Opened binary(twin);
    std::error_code ignored;
    std::filesystem::remove(twin, ignored);
    ASSERT_EQ(binary.status, 0) << binary.message;
    ASSERT_EQ(preview_count_segments(binary.snapshot), preview_count_segments(s));
    ASSERT_EQ(preview_count_texts(binary.snapshot), preview_count_texts(s));
    ASSERT_EQ(preview_count_layers(binary.snapshot), preview_count_layers(s));
    const auto close = [](double a, double b) {
        return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(a));
    };
    for (std::uint32_t i = 0; i < preview_count_segments(s); ++i) {
        const SceneSegment& a = preview_get_segments(s)[i];
        const SceneSegment& b = preview_get_segments(binary.snapshot)[i];
        EXPECT_TRUE(close(a.x1, b.x1) && close(a.y1, b.y1) && close(a.x2, b.x2) && close(a.y2, b.y2)) << i;
    }
}

const char* const EXAMPLE_DRAWINGS[] = {"example_r12.dxf",  "example_r13.dxf",  "example_r14.dxf",
                                        "example_2000.dxf", "example_2004.dxf", "example_2007.dxf",
                                        "example_2010.dxf", "example_2013.dxf", "example_2018.dxf"};

// The segments one entity of a drawing gives on its own, drawn at model-space level.
SceneSegments segments_of_entity(const std::filesystem::path& file, Handle handle) {
    const std::u8string u8 = file.u8string();
    Result<DrawingReadResult> read = read_dxf_drawing(std::string(u8.begin(), u8.end()));
    if (!read) return {};
    DisplayScene scene;
    scene.document = &read->document;
    if (const Entity* entity = entity_by_handle(read->document, handle))
        emit_scene_entity(scene, *entity, SceneTransform{}, 0);
    return scene.segments;
}

TEST(PreviewCorpus, ClosedThreeDPolylines) {
    CAD_REQUIRE_CORPUS(root);
    // POLYLINE 41A has the flag word 9 (3D, closed): its fourth segment runs back to the first vertex.
    for (const char* file : EXAMPLE_DRAWINGS) {
        SCOPED_TRACE(file);
        const SceneSegments own = segments_of_entity(root / file, 0x41A);
        ASSERT_EQ(own.size(), 4u);
        EXPECT_NEAR(own[3].x1, 3869.533843413767, 1e-9);
        EXPECT_NEAR(own[3].y1, 4177.649923262783, 1e-9);
        EXPECT_NEAR(own[3].x2, 1945.931684777708, 1e-9);
        EXPECT_NEAR(own[3].y2, 4029.762227574174, 1e-9);
        const Opened opened(root / file);
        ASSERT_EQ(opened.status, 0) << opened.message;
        bool closing = false;
        for (const SceneSegment& s : opened.snapshot->segments)
            closing =
                closing || (s.x1 == own[3].x1 && s.y1 == own[3].y1 && s.x2 == own[3].x2 && s.y2 == own[3].y2);
        EXPECT_TRUE(closing);
    }
    // POLYLINE 1C1 has the flag word 8 (3D, open): six vertices, five segments.
    EXPECT_EQ(segments_of_entity(root / "2000/PolyLine3D.dxf", 0x1C1).size(), 5u);
}

// Aligned and fit texts start at their first alignment point, with horizontal fraction 0.
TEST(PreviewCorpus, AlignedTextsStartAtTheirFirstPoint) {
    CAD_REQUIRE_CORPUS(root);
    struct Case {
        std::string file;
        std::u16string value;  // found by its characters when the entity has no handle
        Handle handle;
        double x;
        double y;
    };
    std::vector<Case> cases = {
        {"2000/entities-2d.dxf", u"FOO", 0x2F, 1.0, 4.0},
        {"2000/entities-3d.dxf", u"FOO", 0x2F, 1.0, 4.0},
        {"r11/entities-2d.dxf", u"FOO", 0, 1.0, 4.0},
    };
    for (const char* file : EXAMPLE_DRAWINGS)
        cases.push_back({file, u"xx", 0x4E3, 7526.491852018399, 2445.251210013376});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Opened opened(root / c.file);
        ASSERT_EQ(opened.status, 0) << opened.message;
        std::size_t found = 0;
        for (std::uint32_t i = 0; i < preview_count_texts(opened.snapshot); ++i) {
            if (test::text_at(opened.snapshot, i) != c.value) continue;
            if (c.handle != 0 && opened.snapshot->text_anchors[i].entity_handle != c.handle) continue;
            ++found;
            const SceneText& text = preview_get_texts(opened.snapshot)[i];
            EXPECT_NEAR(text.x, c.x, 1e-9);
            EXPECT_NEAR(text.y, c.y, 1e-9);
            SceneTextStyle style{};
            ASSERT_EQ(preview_get_text_style(opened.snapshot, i, &style), 0);
            EXPECT_EQ(style.horizontal_fraction, 0.0);
            EXPECT_EQ(style.vertical_fraction, 0.0);
        }
        EXPECT_EQ(found, 1u);
    }
}

// The world insertion points of the references to a block (name case ignored), wherever they are
// stored: example_r14.dxf names its model-space record "*U", so its references are drawn by the
// fallback rather than by the model-space pass.
std::vector<Point3> insertion_points(const Document& document, std::string_view block) {
    std::vector<Point3> points;
    const BlockRecord* wanted = block_record_by_name(document.block_records, block);
    for (const EntityNode& node : document.entities) {
        const auto* insert = std::get_if<Insert>(&node->as_variant());
        if (insert == nullptr || wanted == nullptr ||
            block_record_by_name(document.block_records, insert->block_name) != wanted) {
            continue;
        }
        points.push_back(ocs_to_wcs(ocs_frame_from_normal(insert->normal), insert->insertion));
    }
    return points;
}

TEST(PreviewCorpus, ExampleDrawingsExpandTheirBlocks) {
    CAD_REQUIRE_CORPUS(root);
    const std::filesystem::path twin =
        copy_as_dxf(root / "example_2000.dxfb", "preview_blocks_example_2000.dxf");
    const std::vector<std::filesystem::path> files = {root / "example_r12.dxf",  root / "example_r13.dxf",
                                                      root / "example_r14.dxf",  root / "example_2000.dxf",
                                                      root / "example_2004.dxf", root / "example_2007.dxf",
                                                      root / "example_2010.dxf", root / "example_2013.dxf",
                                                      root / "example_2018.dxf", twin};
    for (const std::filesystem::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        const std::u8string u8 = file.u8string();
        Result<DrawingReadResult> read = read_dxf_drawing(std::string(u8.begin(), u8.end()));
        ASSERT_TRUE(read.has_value());
        const Document& document = read->document;
        const Opened opened(file);
        ASSERT_EQ(opened.status, 0) << opened.message;
        const SceneSegments& segments = opened.snapshot->segments;
        expect_invariants(opened.snapshot, file.filename().string());

        // Each CIRKLO_PUNKTOJ reference: one whole circle record around its point, its axes of the
        // circle's radius, and no segment on that circle.
        const std::vector<Point3> circles = insertion_points(document, "CIRKLO_PUNKTOJ");
        EXPECT_EQ(circles.size(), 8u);
        constexpr double RADIUS = 130.0490046078758;
        for (const Point3& centre : circles) {
            std::size_t records = 0;
            for (const SceneCurve& c : opened.snapshot->curves) {
                if (std::hypot(c.cx - centre.x, c.cy - centre.y) > 1e-6) continue;
                ++records;
                EXPECT_NEAR(std::hypot(c.ux, c.uy), RADIUS, 1e-6);
                EXPECT_NEAR(std::hypot(c.vx, c.vy), RADIUS, 1e-6);
                EXPECT_NEAR(c.sweep, 2 * 3.14159265358979324, 1e-12);
            }
            EXPECT_EQ(records, 1u) << centre.x << ", " << centre.y;
            for (const SceneSegment& s : segments) {
                const double r1 = std::hypot(s.x1 - centre.x, s.y1 - centre.y);
                const double r2 = std::hypot(s.x2 - centre.x, s.y2 - centre.y);
                EXPECT_FALSE(std::fabs(r1 - RADIUS) <= 1e-6 && std::fabs(r2 - RADIUS) <= 1e-6)
                    << centre.x << ", " << centre.y;
            }
        }

        // The first bloko reference: 4 segments, the first from the known corner.
        const std::vector<Point3> blokoj = insertion_points(document, "bloko");
        ASSERT_FALSE(blokoj.empty());
        bool corner = false;
        for (const SceneSegment& s : segments) {
            corner = corner || (std::fabs(s.x1 - 3913.6873392210546) <= 1e-9 &&
                                std::fabs(s.y1 - 6894.32349636867) <= 1e-9);
        }
        EXPECT_TRUE(corner);

        // The mirrored, unevenly scaled reference reaches the header's EXTMIN.
        double extents[4];
        preview_get_extents(opened.snapshot, &extents[0], &extents[1], &extents[2], &extents[3]);
        EXPECT_NEAR(extents[0], -2680430.068109198, 1e-6);
        EXPECT_NEAR(extents[1], -1672547.179547557, 1e-6);
    }
    std::error_code ignored;
    std::filesystem::remove(twin, ignored);
}

// Drawings that hold one RAY, one XLINE or one HELIX and nothing else: each shows it. The infinite
// lines are lines of the snapshot, with extents around their base points.
TEST(PreviewCorpus, DrawingsOfOneInfiniteLineOrHelix) {
    CAD_REQUIRE_CORPUS(root);
    struct Case {
        const char* file;
        std::uint32_t segments;
        std::uint32_t infinite_lines;
    };
    const Case cases[] = {
        {"2007/RAY.dxf", 0, 1}, {"2007/ConstructionLine.dxf", 0, 1}, {"2007/Helix.dxf", 374, 0}};
    for (const Case& c : cases) {
        const Opened opened(root / c.file);
        ASSERT_EQ(opened.status, 0) << c.file << ": " << opened.message;
        EXPECT_EQ(preview_count_segments(opened.snapshot), c.segments) << c.file;
        EXPECT_EQ(preview_count_infinite_lines(opened.snapshot), c.infinite_lines) << c.file;
        expect_invariants(opened.snapshot, c.file);
    }
}

TEST(PreviewCorpus, BlockFallback) {
    CAD_REQUIRE_CORPUS(root);
    ASSERT_TRUE(reader_yields_entities(root / "2000/PolyLine2D.dxf"));
    const Opened opened(root / "2000/PolyLine2D.dxf");
    ASSERT_EQ(opened.status, 0) << opened.message;
    expect_invariants(opened.snapshot, "PolyLine2D.dxf");
    // Model space draws nothing, so the other blocks are drawn; of them only _ARCHTICK, _OPEN30 and
    // _DOT hold anything drawable (the layouts are left out). The snapshot is exactly their line
    // work, in table order.
    const std::u8string u8 = (root / "2000/PolyLine2D.dxf").u8string();
    Result<DrawingReadResult> read = read_dxf_drawing(std::string(u8.begin(), u8.end()));
    ASSERT_TRUE(read.has_value());
    Document& document = read->document;
    normalize_block_base_points(document);
    DisplayScene expected;
    expected.document = &document;
    for (const char* name : {"_ARCHTICK", "_OPEN30", "_DOT"}) {
        const BlockRecord* block = block_record_by_name(document.block_records, name);
        ASSERT_NE(block, nullptr) << name;
        const std::size_t before = expected.segments.size();
        for (const Handle handle : block->entity_handles) {
            if (const Entity* entity = entity_by_handle(document, handle))
                emit_scene_entity(expected, *entity, SceneTransform{}, 0);
        }
        EXPECT_GT(expected.segments.size(), before) << name;
    }
    const SceneSegments& drawn = opened.snapshot->segments;
    ASSERT_EQ(drawn.size(), expected.segments.size());
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_EQ(drawn[i].x1, expected.segments[i].x1) << i;
        EXPECT_EQ(drawn[i].y1, expected.segments[i].y1) << i;
        EXPECT_EQ(drawn[i].x2, expected.segments[i].x2) << i;
        EXPECT_EQ(drawn[i].y2, expected.segments[i].y2) << i;
    }
}

std::vector<char> bytes_of(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each copy is opened whole, which costs many times more under the sanitizers: there every
// fourth copy of each kind is opened (the same copies at each run); natively all of them.
TEST(PreviewCorpus, DamagedCopiesFailCleanly) {
    CAD_REQUIRE_CORPUS(root);
    const int stride = test::sanitized_build() ? 4 : 1;
    const std::filesystem::path target = own_temp_path("preview_damaged_copy.dxf");
    std::mt19937_64 random(20261212);
    for (const char* file : {"sample_2000.dxf", "2000/entities-2d.dxf", "example_2018.dxfb"}) {
        const std::vector<char> original = bytes_of(root / file);
        ASSERT_FALSE(original.empty()) << file;
        const auto check = [&](const std::vector<char>& bytes, const std::string& what) {
            {
                std::ofstream out(target, std::ios::binary | std::ios::trunc);
                out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            }
            const Opened opened(target);
            EXPECT_TRUE(opened.status == 0 || opened.status == -3)
                << file << " " << what << ": " << opened.message;
            if (opened.status == 0) expect_invariants(opened.snapshot, file);
        };
        for (int i = 0; i < 64; i += stride) {
            const std::size_t length = original.size() * static_cast<std::size_t>(i) / 64;
            check(std::vector<char>(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(length)),
                  "cut at " + std::to_string(length));
        }
        for (int i = 0; i < 256; ++i) {
            const std::size_t at = static_cast<std::size_t>(random() % original.size());
            const char value = static_cast<char>(random() & 0xFF);
            if (i % stride != 0) continue;
            std::vector<char> flipped = original;
            flipped[at] = value;
            check(flipped, "byte " + std::to_string(at) + " changed");
        }
    }
    std::filesystem::remove(target);
}

// One flipped byte in a real drawing breaks one pair: the preview, which reads leniently, loses only
// the record that holds it and says so. The flip is made on a copy in memory, opened from a
// temporary file.
TEST(PreviewCorpus, OneFlippedByteLosesOneRecord) {
    CAD_REQUIRE_CORPUS(root);
    struct Case {
        const char* file;
        std::size_t at;
        char mask;
        std::uint32_t segments;  // of the sound drawing
        std::uint32_t curves;
        std::string warning;  // the start of the one warning of the damaged read
    };
    const Case cases[] = {
        {"example_2018.dxf", 126281, static_cast<char>(0x80), 2019, 3674,
         "Damaged ACAD_TABLE record dropped at line 13817: Parse error: Invalid UTF-8 in code at line 13817"},
        {"example_r12.dxf", 671735, 0x02, 2288, 3673,
         "Damaged VERTEX record dropped at line 89465: Parse error: Invalid DXF code at line 89465"},
    };
    const std::filesystem::path target = own_temp_path("preview_flipped_copy.dxf");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<char> bytes = bytes_of(root / c.file);
        ASSERT_GT(bytes.size(), c.at);
        {
            const Opened sound(root / c.file);
            ASSERT_EQ(sound.status, 0) << sound.message;
            EXPECT_EQ(preview_count_segments(sound.snapshot), c.segments);
            EXPECT_EQ(preview_count_curves(sound.snapshot), c.curves);
        }
        bytes[c.at] = static_cast<char>(bytes[c.at] ^ c.mask);
        {
            std::ofstream out(target, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        const Opened damaged(target);
        ASSERT_EQ(damaged.status, 0) << damaged.message;
        const std::uint32_t kept = preview_count_segments(damaged.snapshot);
        EXPECT_GE(std::uint64_t{kept} * 10, std::uint64_t{c.segments} * 9) << kept;
        EXPECT_LE(kept, c.segments);
        const std::uint32_t kept_curves = preview_count_curves(damaged.snapshot);
        EXPECT_GE(std::uint64_t{kept_curves} * 10, std::uint64_t{c.curves} * 9) << kept_curves;
        EXPECT_LE(kept_curves, c.curves);
        expect_invariants(damaged.snapshot, c.file);

        const std::u8string u8 = target.u8string();
        Result<DrawingReadResult> read = read_dxf_drawing(std::string(u8.begin(), u8.end()));
        ASSERT_TRUE(read);
        std::vector<std::string> warnings;
        for (const auto& note : read->document.notifications.entries)
            if (note.kind == NOTIFICATION_FAILURE) warnings.push_back(note.message);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].rfind(c.warning, 0), 0u) << warnings[0];
    }
    std::filesystem::remove(target);
}

// The preview open of a hand-made drawing with one bad group code: four of its five lines.
TEST(PreviewCorpus, BadGroupCodeDropsOneLine) {
    CAD_REQUIRE_HOSTILE(hostile);
    const Opened opened(hostile / "one_bad_group_code.dxf");
    ASSERT_EQ(opened.status, 0) << opened.message;
    EXPECT_EQ(preview_count_segments(opened.snapshot), 4u);
}

// Damaged drawings open with what could be read and say so by the read summary's damaged-load
// bit; a sound file of unusual layout opens in full without it.
TEST(PreviewCorpus, DamagedDrawingsOpenAndSaySo) {
    CAD_REQUIRE_HOSTILE(hostile);
    struct Case {
        const char* file;
        bool damaged;
    };
    const Case cases[] = {
        {"dwg2013_zeroed_block_never_ends.dwg", true},
        {"dwg2013_bitflip_loses_most.dwg", true},
        {"dwg2010_bitflip_loses_most.dwg", true},
        {"dwg_r14_record_size_too_small.dwg", true},
        {"dwg2000_record_size_too_small.dwg", true},
        {"dwg2000_objmap_repeated_handle.dwg", true},
        {"dwg2018_record_size_short_check_word_valid.dwg", true},
        {"dwg2004_record_size_short_check_word_valid.dwg", true},
        {"dwg_r14_objmap_shared_offset.dwg", true},
        {"dwg2010_last_record_past_section_end.dwg", true},
        {"dxfb_zeroed_block.dxf", true},
        {"dxf_layout_zeroed_quiet.dxf", true},
        {"../hostile_pending/dxf_model_space_name_flipped.dxf", true},
        {"dwg2000_aux_header_after_objects.dwg", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Opened opened(hostile / c.file);
        ASSERT_EQ(opened.status, 0) << opened.message;
        ReadSummary summary{};
        ASSERT_EQ(preview_get_read_summary(opened.snapshot, &summary), 0);
        EXPECT_EQ((summary.flags & 2) != 0, c.damaged) << summary.flags;
    }
}

// Damage that loses content without changing what the file's pairs look like is told: each
// damaged drawing opens with the read summary's damaged-load bit and one failure notification that
// names the damaged record; the sound drawings they were made from open in full without either.
TEST(PreviewCorpus, LossesOfTheThirdBatchAreTold) {
    CAD_REQUIRE_CORPUS(corpus);
    const std::filesystem::path root = corpus.parent_path();
    if (!std::filesystem::is_directory(root / "hostile") ||
        !std::filesystem::is_directory(root / "other_writers"))
        GTEST_SKIP() << "hostile or other_writers folder absent under " << root;
    struct Case {
        const char* file;  // under the fixtures folder
        std::uint32_t segments;
        std::uint32_t curves;
        std::string told;  // the one failure notification; empty for a sound drawing
    };
    const std::string no_number =
        " (handle 36): vertex coordinate '\xC2\xB0.0' of group 10 is no number; the polyline is read "
        "without that vertex";
    const Case cases[] = {
        {"corpus/example_2018.dxfb", 1698, 35, ""},
        // The LWPOLYLINE whose code became one without a value type is lost; the ARC after it is read.
        {"hostile/dxfb_bad_group_code_swallows_next_entity.dxf", 1694, 35,
         "Damaged LWPOLYLINE record dropped at byte offset 17787: Parse error: Damaged pair at byte 17787 "
         "(record handle 8F): group code 522 has no value type"},
        {"other_writers/terminals20.dxf", 180, 40, ""},
        // The vertex stays left out (one segment per INSERT of the block), and the record is told once.
        {"hostile/dxf_lwpolyline_nonnumeric_x_in_block.dxf", 160, 40,
         "Damaged LWPOLYLINE record at line 1921" + no_number},
        {"hostile/dxf_lwpolyline_nonnumeric_x.dxf", 3, 0, "Damaged LWPOLYLINE record at line 31" + no_number},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The preview opens binary files by the extension ".dxf" only.
        const std::filesystem::path file = root / c.file;
        const std::filesystem::path opened_file =
            file.extension() == ".dxfb" ? copy_as_dxf(file, "preview_third_batch_source.dxf") : file;
        const Opened opened(opened_file);
        ASSERT_EQ(opened.status, 0) << opened.message;
        EXPECT_EQ(preview_count_segments(opened.snapshot), c.segments);
        EXPECT_EQ(preview_count_curves(opened.snapshot), c.curves);
        ReadSummary summary{};
        ASSERT_EQ(preview_get_read_summary(opened.snapshot, &summary), 0);
        EXPECT_EQ((summary.flags & 2) != 0, !c.told.empty()) << summary.flags;

        const std::u8string u8 = opened_file.u8string();
        Result<DrawingReadResult> read = read_dxf_drawing(std::string(u8.begin(), u8.end()));
        ASSERT_TRUE(read);
        std::vector<std::string> told;
        for (const auto& note : read->document.notifications.entries)
            if (note.kind == NOTIFICATION_FAILURE) told.push_back(note.message);
        EXPECT_EQ(told, c.told.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.told});
        if (opened_file != file) std::filesystem::remove(opened_file);
    }
}

// An entity name with one flipped bit, in ENTITIES and in a block placed by an INSERT: the circle is
// not drawn and the read summary says the load was damaged. With the bit flipped back, the same
// file draws its circle and says nothing.
TEST(PreviewCorpus, GarbledEntityNameSaysDamageAndItsSoundSourceDoesNot) {
    CAD_REQUIRE_HOSTILE(hostile);
    const std::filesystem::path target = own_temp_path("preview_garbled_name_mended.dxf");
    for (const char* file : {"dxf_garbled_entity_name.dxf", "dxf_garbled_entity_name_in_block.dxf"}) {
        SCOPED_TRACE(file);
        std::vector<char> bytes = bytes_of(hostile / file);
        const auto flipped = std::find(bytes.begin(), bytes.end(), '\xD2');
        ASSERT_NE(flipped, bytes.end());
        *flipped = 'R';
        {
            std::ofstream out(target, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        const Opened damaged(hostile / file);
        const Opened sound(target);
        ASSERT_EQ(damaged.status, 0) << damaged.message;
        ASSERT_EQ(sound.status, 0) << sound.message;
        ReadSummary summary{};
        ASSERT_EQ(preview_get_read_summary(damaged.snapshot, &summary), 0);
        EXPECT_NE(summary.flags & 2, 0u) << summary.flags;
        ASSERT_EQ(preview_get_read_summary(sound.snapshot, &summary), 0);
        EXPECT_EQ(summary.flags & 2, 0u) << summary.flags;
        // The line alone, then the line and the circle.
        EXPECT_EQ(preview_count_segments(damaged.snapshot), 1u);
        EXPECT_EQ(preview_count_curves(damaged.snapshot), 0u);
        EXPECT_EQ(preview_count_segments(sound.snapshot), 1u);
        EXPECT_EQ(preview_count_curves(sound.snapshot), 1u);
    }
    std::filesystem::remove(target);
}

// What one layout of an opened drawing shows and says.
struct LayoutSeen {
    std::u16string name;
    std::uint32_t segments = 0;
    std::uint32_t texts = 0;
    bool damaged = false;      // the read summary's damaged-load bit
    std::size_t failures = 0;  // failure notifications of the read and of the layout's own scene
};

// Every layout of a drawing, each opened from the first snapshot as a tab opens it.
std::vector<LayoutSeen> every_layout(const std::filesystem::path& file) {
    const Opened opened(file);
    EXPECT_EQ(opened.status, 0) << file << ": " << opened.message;
    std::vector<LayoutSeen> seen;
    if (opened.status != 0) return seen;
    for (std::uint32_t i = 0; i < preview_count_layouts(opened.snapshot); ++i) {
        PreviewSnapshot* layout = nullptr;
        if (i != preview_get_layout_index(opened.snapshot)) {
            EXPECT_EQ(preview_open_layout(opened.snapshot, i, &layout, nullptr), 0) << file << " " << i;
            if (layout == nullptr) continue;
        }
        const PreviewSnapshot* s = layout != nullptr ? layout : opened.snapshot;
        LayoutSeen one;
        one.name = reinterpret_cast<const char16_t*>(preview_get_layout_name(s, i));
        one.segments = preview_count_segments(s);
        one.texts = preview_count_texts(s);
        ReadSummary summary{};
        EXPECT_EQ(preview_get_read_summary(s, &summary), 0) << file << " " << i;
        one.damaged = (summary.flags & 2) != 0;
        for (const NotificationList* list :
             {s->read_report ? &s->read_report->notifications : nullptr, &s->notifications}) {
            if (list == nullptr) continue;
            for (const Notification& note : list->entries)
                one.failures += note.kind == NOTIFICATION_FAILURE ? 1 : 0;
        }
        seen.push_back(std::move(one));
        preview_release_snapshot(layout);
    }
    return seen;
}

// Damaged copies of the layout drawing say they were damaged in model space and in every layout,
// by the read summary and by the read's failure notifications, which every layout carries. Model
// space whose record lost its name is found by the Model layout and the entities it owns: one
// Model tab, every layout drawn as in the sound source, the damaged name told.
TEST(PreviewCorpus, DamagedLayoutDrawingsDrawTheirSourceOrSaySoInEveryLayout) {
    CAD_REQUIRE_HOSTILE(hostile);
    const std::filesystem::path root = hostile.parent_path();
    const std::vector<LayoutSeen> sound = every_layout(root / "kinds" / "layout.dxf");
    ASSERT_EQ(sound.size(), 2u);
    EXPECT_EQ(sound[0].name, u"Model");
    EXPECT_EQ(sound[1].name, u"Layout1");
    for (const LayoutSeen& layout : sound) {
        EXPECT_FALSE(layout.damaged);
        EXPECT_EQ(layout.failures, 0u);
    }
    struct Case {
        const char* file;  // under the fixtures folder
        bool layouts_draw_their_source;
    };
    const Case cases[] = {
        {"hostile/dxf_layout_zeroed_quiet.dxf", false},
        {"hostile_pending/dxf_model_space_name_flipped.dxf", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<LayoutSeen> damaged = every_layout(root / c.file);
        ASSERT_EQ(damaged.size(), sound.size());
        for (std::size_t i = 0; i < damaged.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(damaged[i].name, sound[i].name);
            // A damaged drawing carries its flag and its failures wherever it opens.
            EXPECT_TRUE(damaged[i].damaged) << damaged[i].segments << " of " << sound[i].segments;
            EXPECT_GT(damaged[i].failures, 0u);
            if (c.layouts_draw_their_source) {
                EXPECT_EQ(damaged[i].segments, sound[i].segments);
                EXPECT_EQ(damaged[i].texts, sound[i].texts);
            }
        }
    }
}

// A sound R2000 file whose auxiliary header lies after its objects: five lines, a circle and the
// TEXT "101".
TEST(PreviewCorpus, ObjectsAfterWhichTheAuxiliaryHeaderLies) {
    CAD_REQUIRE_HOSTILE(hostile);
    const Opened opened(hostile / "dwg2000_aux_header_after_objects.dwg");
    ASSERT_EQ(opened.status, 0) << opened.message;
    ASSERT_EQ(preview_count_texts(opened.snapshot), 1u);
    EXPECT_EQ(test::text_at(opened.snapshot, 0), u"101");
    EXPECT_EQ(preview_count_segments(opened.snapshot), 5u);
    EXPECT_EQ(preview_count_curves(opened.snapshot), 1u);
}

// The peak resident memory of this process so far, in bytes; 0 where the system does not say.
std::uint64_t peak_memory_bytes() {
#if defined(__linux__)
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) == 0) return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
#endif
    return 0;
}

// The segments of each layout of a drawing, by name, and whether each told of a loss (a notification
// or the read summary's damaged-load bit).
struct LayoutOutcome {
    std::uint32_t segments = 0;
    bool told = false;
    std::vector<std::string> notifications;
};

std::map<std::u16string, LayoutOutcome> layout_outcomes(const PreviewSnapshot* opened) {
    std::map<std::u16string, LayoutOutcome> out;
    for (std::uint32_t i = 0; i < preview_count_layouts(opened); ++i) {
        PreviewSnapshot* layout = nullptr;
        const PreviewSnapshot* shown = opened;
        if (i != preview_get_layout_index(opened)) {
            EXPECT_EQ(preview_open_layout(opened, i, &layout, nullptr), 0) << i;
            shown = layout;
        }
        if (shown != nullptr) {
            LayoutOutcome outcome;
            outcome.segments = preview_count_segments(shown);
            for (const auto& n : shown->notifications.entries)
                outcome.notifications.push_back(n.message);
            ReadSummary summary{};
            preview_get_read_summary(shown, &summary);
            outcome.told = !outcome.notifications.empty() || (summary.flags & 2) != 0;
            out[reinterpret_cast<const char16_t*>(preview_get_layout_name(opened, i))] = std::move(outcome);
        }
        preview_release_snapshot(layout);
    }
    return out;
}

// Drawings of the fifth batch that name a kernel file as their picture or fan a dimension block out:
// each opens, and in Model and every other layout either draws what its sound source draws or says
// what it left out. The picture is refused without being read (its frame drawn and the file named),
// within 50 MiB of memory; the fan-out stops at the block-copy limit and says so.
TEST(PreviewCorpus, FifthBatchOutsideFilesAndFanOutsAreToldInEveryLayout) {
    CAD_REQUIRE_HOSTILE(hostile);
    struct Case {
        const char* file;
        const char* sound;  // under kinds/, or none
        std::string told;   // a notification of the layout the drawing opens on
    };
    const Case cases[] = {
        {"dxf_image_path_procfs.dxf", "image.dxf",
         "\"/proc/self/pagemap\" (a file of the system's devices or kernel is not opened)"},
        {"dxf_dimension_block_fanout_slow_open.dxf", nullptr, BLOCK_EXPANSION_MESSAGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::uint64_t peak_before = peak_memory_bytes();
        const Opened opened(hostile / c.file);
        ASSERT_EQ(opened.status, 0) << opened.message;
        if (c.sound != nullptr && peak_memory_bytes() > peak_before) {
            EXPECT_LT(peak_memory_bytes() - peak_before, std::uint64_t{50} << 20);
        }
        std::map<std::u16string, LayoutOutcome> damaged = layout_outcomes(opened.snapshot);
        const std::u16string first = reinterpret_cast<const char16_t*>(
            preview_get_layout_name(opened.snapshot, preview_get_layout_index(opened.snapshot)));
        const std::vector<std::string>& notes = damaged[first].notifications;
        EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [&](const std::string& n) {
            return n.find(c.told) != std::string::npos;
        })) << (notes.empty() ? std::string("no notification") : notes.front());
        // The search walks no further than the display copies: one visit for a copy's unit.
        ASSERT_NE(opened.snapshot->search_state, nullptr);
        EXPECT_LE(
            opened.snapshot->search_state->report.walk_visits,
            block_copies_for_budget(scene_budget_for_file(std::filesystem::file_size(hostile / c.file))));
        if (c.sound == nullptr) continue;
        const Opened sound(hostile.parent_path() / "kinds" / c.sound);
        ASSERT_EQ(sound.status, 0) << sound.message;
        for (const auto& [name, outcome] : layout_outcomes(sound.snapshot)) {
            SCOPED_TRACE(utf16_to_utf8(reinterpret_cast<const std::uint16_t*>(name.data()), name.size()));
            ASSERT_EQ(damaged.count(name), 1u);
            EXPECT_TRUE(damaged[name].segments == outcome.segments || damaged[name].told)
                << damaged[name].segments << " of " << outcome.segments << " segments, nothing told";
        }
    }
}

// The notifications of a snapshot, each on a line of its own.
std::string notifications_of(const PreviewSnapshot* s) {
    std::string out;
    for (const Notification& notification : s->notifications.entries)
        out += notification.message + "\n";
    return out;
}

// What the new kinds leave out of the Fifth-batch drawings is told, in Model and in every layout: each
// opens with a notification holding `told` (or, when it holds nothing else, fails with an error that
// holds it); a layout without it draws what the sound source's layout draws. A file without `told`
// draws what its sound source draws. The sound source is a kinds drawing, or the damaged file with
// its damaged value replaced (`from` by `to`).
TEST(PreviewCorpus, KindsOfTheFifthBatchTellWhatTheyLeaveOut) {
    CAD_REQUIRE_HOSTILE(hostile);
    const std::filesystem::path root = hostile.parent_path();
    if (!std::filesystem::is_directory(root / "hostile_pending") ||
        !std::filesystem::is_directory(root / "kinds"))
        GTEST_SKIP() << "hostile_pending or kinds folder absent under " << root;
    struct Case {
        const char* file;   // under the fixtures folder
        const char* sound;  // under the fixtures folder; none: the file mended
        std::string from;
        std::string to;
        std::string told;
        bool fails;  // the open fails: the file holds nothing else
    };
    const std::string not_finite =
        " segment(s) with a coordinate that is not finite or beyond 1e300 were not drawn";
    const Case cases[] = {
        {"hostile/dxf_polygon_mesh_negative_count.dxf", "kinds/meshes.dxf", "", "",
         "1 polygon mesh(es) whose M or N count does not fit their vertices were not drawn", false},
        // A path type other than 1 is straight: the leader draws as one of path type 0.
        {"hostile/dxf_leader_negative_path_type.dxf", nullptr, "\n 72\n-1\n", "\n 72\n0\n", "", false},
        {"hostile/dxf_dimension_names_paper_space.dxf", "kinds/dims.dxf", "", "",
         "1 block reference(s) or dimension(s) naming model space or a layout's block were not drawn", false},
        {"hostile_pending/dxf_mline_scale_nan.dxf", "kinds/mline.dxf", "", "", not_finite, true},
        {"hostile_pending/dxf_xline_direction_nan.dxf", "kinds/xray.dxf", "", "", "1" + not_finite, false},
    };
    const std::filesystem::path mended = own_temp_path("preview_fifth_batch_mended.dxf");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::filesystem::path sound_path;
        if (c.sound != nullptr) {
            sound_path = root / c.sound;
        } else {
            std::vector<char> bytes = bytes_of(root / c.file);
            std::string text(bytes.begin(), bytes.end());
            const std::size_t at = text.find(c.from);
            ASSERT_NE(at, std::string::npos);
            text.replace(at, c.from.size(), c.to);
            std::ofstream(mended, std::ios::binary | std::ios::trunc) << text;
            sound_path = mended;
        }
        const Opened damaged(root / c.file);
        const Opened sound(sound_path);
        ASSERT_EQ(sound.status, 0) << sound.message;
        if (c.fails) {
            EXPECT_NE(damaged.status, 0);
            EXPECT_EQ(damaged.message.rfind(LEFT_OUT_DRAWING_MESSAGE, 0), 0u) << damaged.message;
            EXPECT_NE(damaged.message.find(c.told), std::string::npos) << damaged.message;
            continue;
        }
        ASSERT_EQ(damaged.status, 0) << damaged.message;
        // Model, then every layout.
        const std::uint32_t layouts = preview_count_layouts(damaged.snapshot);
        ASSERT_EQ(layouts, preview_count_layouts(sound.snapshot));
        for (std::uint32_t index = 0; index < layouts; ++index) {
            SCOPED_TRACE("layout " + std::to_string(index));
            PreviewSnapshot* damaged_layout = damaged.snapshot;
            PreviewSnapshot* sound_layout = sound.snapshot;
            if (index > 0) {
                ASSERT_EQ(preview_open_layout(damaged.snapshot, index, &damaged_layout, nullptr), 0)
                    << last_error();
                ASSERT_EQ(preview_open_layout(sound.snapshot, index, &sound_layout, nullptr), 0)
                    << last_error();
            }
            const std::string notes = notifications_of(damaged_layout);
            if (c.told.empty() || notes.find(c.told) == std::string::npos) {
                EXPECT_TRUE(c.told.empty() || index > 0) << notes;
                EXPECT_EQ(preview_count_segments(damaged_layout), preview_count_segments(sound_layout));
                EXPECT_EQ(preview_count_texts(damaged_layout), preview_count_texts(sound_layout));
                EXPECT_EQ(preview_count_fills(damaged_layout), preview_count_fills(sound_layout));
            }
            if (index > 0) {
                preview_release_snapshot(damaged_layout);
                preview_release_snapshot(sound_layout);
            }
        }
    }
    std::filesystem::remove(mended);
}

}  // namespace
}  // namespace cad
