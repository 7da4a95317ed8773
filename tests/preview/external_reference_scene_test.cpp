// External references and clipped blocks in the scene: a referenced drawing drawn at each reference
// as a block is (placement, MINSERT arrays, by-block colour), with its own layers as rows
// "XREFNAME|LAYER", nested references drawn but for overlays reached through another reference,
// unresolved ones drawn as their name and path; and block references clipped by their spatial
// filter (rectangle, polygon, inverted, turned off), on ordinary blocks and on references. Host and
// referenced drawings are small DXF files written into a temporary folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/model/objects/dictionary.h"
#include "core/preview/build.h"
#include "core/preview/external_references.h"
#include "core/preview/scene/block_clip.h"
#include "core/preview/scene/entity_emission.h"
#include "core/preview/scene/scene_references.h"
#include "tests/preview/preview_support.h"
#include "tests/preview/scene_support.h"
#include "tests/support/dwg_drawing_writer.h"
#include "tests/support/dxf_files.h"
#include "tests/support/dxf_pair_writer.h"

namespace cad {
namespace {
// Its own namespace: the preview tests are compiled in batches of several files.
namespace xref_scene {

namespace fs = std::filesystem;
using testing_preview::TempFolder;
using testing_preview::utf8_of;

std::string number(double value) {
    std::string text = std::to_string(value);
    return text;
}

// A DXF drawing written pair by pair, section by section.
class DxfDrawing {
public:
    DxfDrawing& pair(int code, const std::string& value) {
        test::append_ascii_pair(body_, code, value);
        return *this;
    }
    DxfDrawing& point(int code, double x, double y) {
        return pair(code, number(x)).pair(code + 10, number(y)).pair(code + 20, "0");
    }

    // Header: the base point that a reference places at its insertion point.
    DxfDrawing& insbase(double x, double y) {
        header_ = true;
        test::append_ascii_pair(header_pairs_, 9, "$INSBASE");
        test::append_ascii_pair(header_pairs_, 10, number(x));
        test::append_ascii_pair(header_pairs_, 20, number(y));
        test::append_ascii_pair(header_pairs_, 30, "0");
        return *this;
    }
    // A layer of the table: its colour index, negative when it is off.
    DxfDrawing& layer(const std::string& name, int colour) {
        test::append_ascii_pair(layers_, 0, "LAYER");
        test::append_ascii_pair(layers_, 2, name);
        test::append_ascii_pair(layers_, 70, "0");
        test::append_ascii_pair(layers_, 62, std::to_string(colour));
        test::append_ascii_pair(layers_, 6, "CONTINUOUS");
        return *this;
    }
    // An external-reference block (attached, or overlaid).
    DxfDrawing& xref_block(const std::string& name, const std::string& path, bool overlaid = false) {
        in(blocks_);
        pair(0, "BLOCK").pair(8, "0").pair(2, name).pair(70, overlaid ? "12" : "4").point(10, 0, 0);
        pair(3, name).pair(1, path).pair(0, "ENDBLK").pair(8, "0");
        return *this;
    }
    // An ordinary block; its entities follow until `end_block`.
    DxfDrawing& block(const std::string& name) {
        in(blocks_);
        return pair(0, "BLOCK").pair(8, "0").pair(2, name).pair(70, "0").point(10, 0, 0).pair(3, name);
    }
    DxfDrawing& end_block() { return pair(0, "ENDBLK").pair(8, "0"); }
    DxfDrawing& entities() {
        in(entities_);
        return *this;
    }
    DxfDrawing& line(const std::string& layer, double x1, double y1, double x2, double y2, int colour = 256) {
        return pair(0, "LINE")
            .pair(8, layer)
            .pair(62, std::to_string(colour))
            .point(10, x1, y1)
            .point(11, x2, y2);
    }
    DxfDrawing& circle(const std::string& layer, double x, double y, double radius) {
        return pair(0, "CIRCLE").pair(8, layer).point(10, x, y).pair(40, number(radius));
    }
    DxfDrawing& text(const std::string& layer, double x, double y, const std::string& value) {
        return pair(0, "TEXT").pair(8, layer).point(10, x, y).pair(40, "1").pair(1, value);
    }
    // A solid hatch over the rectangle (x0, y0)-(x1, y1).
    DxfDrawing& solid_square(const std::string& layer, double x0, double y0, double x1, double y1) {
        pair(0, "HATCH").pair(8, layer).point(10, 0, 0).pair(210, "0").pair(220, "0").pair(230, "1");
        pair(2, "SOLID").pair(70, "1").pair(71, "0").pair(91, "1").pair(92, "2").pair(72, "0").pair(73, "1");
        pair(93, "4").pair(10, number(x0)).pair(20, number(y0)).pair(10, number(x1)).pair(20, number(y0));
        pair(10, number(x1)).pair(20, number(y1)).pair(10, number(x0)).pair(20, number(y1));
        return pair(97, "0").pair(75, "0").pair(76, "1").pair(98, "0");
    }
    // A solid hatch bounded by the whole circle of centre (x, y) (a terminal dot).
    DxfDrawing& solid_dot(const std::string& layer, double x, double y, double radius) {
        pair(0, "HATCH").pair(8, layer).point(10, 0, 0).pair(210, "0").pair(220, "0").pair(230, "1");
        pair(2, "SOLID").pair(70, "1").pair(71, "0").pair(91, "1").pair(92, "1").pair(93, "1").pair(72, "2");
        pair(10, number(x)).pair(20, number(y)).pair(40, number(radius)).pair(50, "0").pair(51, "360");
        return pair(73, "1").pair(97, "0").pair(75, "0").pair(76, "1").pair(98, "0");
    }
    // An underlay of DXF type `type` at (x, y) in scale `scale`, clipped to `boundary` (none: its
    // extents), whose definition `definition` names `file`.
    DxfDrawing& underlay(const std::string& type, double x, double y, double scale,
                         const std::vector<std::pair<double, double>>& boundary,
                         const std::string& definition) {
        pair(0, type)
            .pair(8, "0")
            .point(10, x, y)
            .pair(41, number(scale))
            .pair(42, number(scale))
            .pair(43, "1");
        pair(340, definition).pair(280, "2");
        for (const auto& [bx, by] : boundary)
            pair(11, number(bx)).pair(21, number(by));
        return *this;
    }
    DxfDrawing& underlay_definition(const std::string& type, const std::string& handle,
                                    const std::string& file) {
        in(objects_);
        return pair(0, type).pair(5, handle).pair(100, "AcDbUnderlayDefinition").pair(1, file).pair(2, "1");
    }
    // A reference; `handle` (hexadecimal, none when empty) for a reference that a spatial filter clips.
    struct Placement {
        std::string block;
        double x = 0.0;
        double y = 0.0;
        double scale = 1.0;
        double rotation = 0.0;  // degrees
        std::string layer = "0";
        int colour = 256;
        int columns = 1;
        int rows = 1;
        double column_spacing = 0.0;
        double row_spacing = 0.0;
        std::string handle;
    };
    DxfDrawing& insert(const Placement& p) {
        pair(0, "INSERT");
        if (!p.handle.empty()) pair(5, p.handle);
        pair(8, p.layer).pair(62, std::to_string(p.colour)).pair(2, p.block).point(10, p.x, p.y);
        pair(41, number(p.scale))
            .pair(42, number(p.scale))
            .pair(43, number(p.scale))
            .pair(50, number(p.rotation));
        if (p.columns > 1 || p.rows > 1) {
            pair(70, std::to_string(p.columns)).pair(71, std::to_string(p.rows));
            pair(44, number(p.column_spacing)).pair(45, number(p.row_spacing));
        }
        return *this;
    }
    // The spatial filter of the reference of handle `owner`: its boundary (two corners, or a
    // polygon), turned on or off, inverted or not; the handles it and its dictionaries take begin at
    // `first` (hexadecimal).
    DxfDrawing& clip(const std::string& owner, int first,
                     const std::vector<std::pair<double, double>>& boundary, bool enabled, bool inverted) {
        const auto hex = [](int value) {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "%X", value);
            return std::string(buffer);
        };
        const std::string extension = hex(first);
        const std::string filters = hex(first + 1);
        const std::string filter = hex(first + 2);
        in(objects_);
        pair(0, "DICTIONARY").pair(5, extension).pair(330, owner).pair(100, "AcDbDictionary");
        pair(3, "ACAD_FILTER").pair(360, filters);
        pair(0, "DICTIONARY").pair(5, filters).pair(330, extension).pair(100, "AcDbDictionary");
        pair(3, "SPATIAL").pair(360, filter);
        pair(0, "SPATIAL_FILTER").pair(5, filter);
        if (inverted) pair(102, "{ACAD_XDICTIONARY").pair(360, hex(first + 3)).pair(102, "}");
        pair(330, filters).pair(100, "AcDbFilter").pair(100, "AcDbSpatialFilter");
        pair(70, std::to_string(boundary.size()));
        for (const auto& [x, y] : boundary)
            pair(10, number(x)).pair(20, number(y));
        pair(210, "0").pair(220, "0").pair(230, "1").point(11, 0, 0);
        pair(71, enabled ? "1" : "0").pair(72, "0").pair(73, "0");
        for (int matrix = 0; matrix < 2; ++matrix) {
            for (int row = 0; row < 3; ++row)
                for (int column = 0; column < 4; ++column)
                    pair(40, row == column ? "1" : "0");
        }
        if (inverted) {
            const std::string record = hex(first + 4);
            pair(0, "DICTIONARY").pair(5, hex(first + 3)).pair(330, filter).pair(100, "AcDbDictionary");
            pair(3, "ACAD_XREC_ROUNDTRIP").pair(360, record);
            pair(0, "XRECORD").pair(5, record).pair(330, hex(first + 3)).pair(100, "AcDbXrecord");
            pair(1, "ACAD_INVERTEDCLIP_ROUNDTRIP").pair(290, "1");
        }
        return *this;
    }

    std::string text() const {
        std::string out;
        if (header_) {
            test::append_ascii_pair(out, 0, "SECTION");
            test::append_ascii_pair(out, 2, "HEADER");
            out += header_pairs_;
            test::append_ascii_pair(out, 0, "ENDSEC");
        }
        if (!layers_.empty()) {
            test::append_ascii_pair(out, 0, "SECTION");
            test::append_ascii_pair(out, 2, "TABLES");
            test::append_ascii_pair(out, 0, "TABLE");
            test::append_ascii_pair(out, 2, "LAYER");
            out += layers_;
            test::append_ascii_pair(out, 0, "ENDTAB");
            test::append_ascii_pair(out, 0, "ENDSEC");
        }
        for (const auto& [name, pairs] : {std::pair<const char*, const std::string&>{"BLOCKS", blocks_},
                                          {"ENTITIES", entities_},
                                          {"OBJECTS", objects_}}) {
            if (pairs.empty()) continue;
            test::append_ascii_pair(out, 0, "SECTION");
            test::append_ascii_pair(out, 2, name);
            out += pairs;
            test::append_ascii_pair(out, 0, "ENDSEC");
        }
        test::append_ascii_pair(out, 0, "EOF");
        return out;
    }

private:
    void in(std::string& section) {
        flush();
        current_ = &section;
    }
    void flush() {
        if (current_ != nullptr) *current_ += body_;
        body_.clear();
    }

public:
    // The pairs written so far, moved to their section.
    DxfDrawing& done() {
        flush();
        current_ = nullptr;
        return *this;
    }

private:
    bool header_ = false;
    std::string header_pairs_;
    std::string layers_;
    std::string blocks_;
    std::string entities_;
    std::string objects_;
    std::string body_;
    std::string* current_ = nullptr;
};

DxfDrawing::Placement placed(const std::string& block, double x, double y) {
    DxfDrawing::Placement p;
    p.block = block;
    p.x = x;
    p.y = y;
    return p;
}

PreviewSnapshot open_host(const fs::path& host) {
    PreviewBuildResult built = build_preview_with(utf8_of(host), nullptr, PreviewBuildOptions{});
    if (auto* error = std::get_if<std::string>(&built)) {
        ADD_FAILURE() << "the host does not open: " << *error;
        return {};
    }
    return std::move(std::get<PreviewSnapshot>(built));
}

std::string row_name(const PreviewSnapshot& snapshot, std::uint32_t row) {
    const SceneLayer& layer = snapshot.layers.at(row);
    std::string name;
    for (std::uint32_t i = 0; i < layer.name_length; ++i)
        name.push_back(static_cast<char>(snapshot.layer_names.at(layer.name_start + i)));
    return name;
}

const SceneLayer* row_named(const PreviewSnapshot& snapshot, const std::string& name) {
    for (std::uint32_t row = 0; row < snapshot.layers.size(); ++row)
        if (row_name(snapshot, row) == name) return &snapshot.layers[row];
    return nullptr;
}

// A segment as ((x1, y1), (x2, y2)) rounded to thousandths, its ends in ascending order.
using Piece = std::pair<std::pair<double, double>, std::pair<double, double>>;

double rounded(double value) {
    const double r = std::round(value * 1000.0) / 1000.0;
    return r == 0.0 ? 0.0 : r;
}

Piece piece(double x1, double y1, double x2, double y2) {
    std::pair<double, double> a{rounded(x1), rounded(y1)};
    std::pair<double, double> b{rounded(x2), rounded(y2)};
    if (b < a) std::swap(a, b);
    return {a, b};
}

// The segments of the rows named `layer`, sorted.
std::vector<Piece> pieces_on(const PreviewSnapshot& snapshot, const std::string& layer) {
    std::vector<Piece> found;
    for (const SceneSegment& s : snapshot.segments)
        if (row_name(snapshot, s.layer) == layer) found.push_back(piece(s.x1, s.y1, s.x2, s.y2));
    std::sort(found.begin(), found.end());
    return found;
}

std::string text_at(const PreviewSnapshot& snapshot, std::size_t index) {
    const SceneText& t = snapshot.texts.at(index);
    std::string text;
    for (std::uint32_t i = 0; i < t.unit_count; ++i)
        text.push_back(static_cast<char>(snapshot.text_pool.at(t.first_unit + i)));
    return text;
}

const SceneText* text_named(const PreviewSnapshot& snapshot, const std::string& value) {
    for (std::size_t i = 0; i < snapshot.texts.size(); ++i)
        if (text_at(snapshot, i) == value) return &snapshot.texts[i];
    return nullptr;
}

// A plan of one line from (0, 0) to (10, 0) on layer WALL.
std::string wall_plan(double base_x = 0.0, double base_y = 0.0) {
    DxfDrawing plan;
    if (base_x != 0.0 || base_y != 0.0) plan.insbase(base_x, base_y);
    plan.layer("0", 7).layer("WALL", 1);
    plan.entities().line("WALL", 0, 0, 10, 0);
    return plan.done().text();
}

TEST(ExternalReferenceScene, AReferenceIsPlacedAsABlockIs) {
    struct Case {
        std::string name;
        DxfDrawing::Placement placement;
        double base_x = 0.0;
        double base_y = 0.0;
        std::vector<Piece> expected;
    };
    const auto at = [](double x, double y, double scale = 1.0, double rotation = 0.0) {
        DxfDrawing::Placement p = placed("PLAN", x, y);
        p.scale = scale;
        p.rotation = rotation;
        return p;
    };
    DxfDrawing::Placement grid = at(100, 0);
    grid.columns = 2;
    grid.rows = 2;
    grid.column_spacing = 20;
    grid.row_spacing = 30;
    const std::vector<Case> cases = {
        {"moved", at(100, 50), 0, 0, {piece(100, 50, 110, 50)}},
        {"scaled and turned", at(100, 50, 2, 90), 0, 0, {piece(100, 50, 100, 70)}},
        {"base point", at(0, 0), 5, 1, {piece(-5, -1, 5, -1)}},
        {"MINSERT",
         grid,
         0,
         0,
         {piece(100, 0, 110, 0), piece(100, 30, 110, 30), piece(120, 0, 130, 0), piece(120, 30, 130, 30)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        folder.write("plan.dxf", wall_plan(c.base_x, c.base_y));
        DxfDrawing host;
        host.xref_block("PLAN", "plan.dxf").entities().insert(c.placement);
        const PreviewSnapshot snapshot = open_host(folder.write("host.dxf", host.done().text()));
        EXPECT_EQ(pieces_on(snapshot, "PLAN|WALL"), c.expected);
    }
}

TEST(ExternalReferenceScene, ItsEntitiesKeepTheirOwnLayersAndTakeTheReferencesByBlockValues) {
    TempFolder folder;
    DxfDrawing plan;
    plan.layer("0", 7).layer("WALL", 1).layer("HIDDEN", -2);
    plan.entities()
        .line("WALL", 0, 0, 10, 0)
        .line("WALL", 0, 2, 10, 2, 0)  // by block
        .line("HIDDEN", 0, 5, 10, 5)
        .text("0", 1, 1, "ROOM");
    folder.write("plan.dxf", plan.done().text());
    DxfDrawing host;
    host.layer("0", 7).layer("E", 3).layer("WALL", 4);
    DxfDrawing::Placement p;
    p.block = "PLAN";
    p.layer = "E";
    p.colour = 5;
    host.xref_block("PLAN", "plan.dxf").entities().line("WALL", 0, -10, 10, -10).insert(p);
    const PreviewSnapshot snapshot = open_host(folder.write("host.dxf", host.done().text()));

    // The host's own WALL and the referenced one are two rows.
    EXPECT_EQ(pieces_on(snapshot, "WALL"), std::vector<Piece>{piece(0, -10, 10, -10)});
    EXPECT_EQ(pieces_on(snapshot, "PLAN|WALL"), (std::vector<Piece>{piece(0, 0, 10, 0), piece(0, 2, 10, 2)}));
    for (const SceneSegment& s : snapshot.segments) {
        if (row_name(snapshot, s.layer) != "PLAN|WALL") continue;
        // Red by its layer, blue by the reference.
        EXPECT_EQ(s.colour, s.y1 == 0.0 ? 0x0000FFu : 0xFF0000u) << s.y1;
    }
    // A layer that is off in the referenced drawing is listed, off, and draws nothing.
    const SceneLayer* hidden = row_named(snapshot, "PLAN|HIDDEN");
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->flags & 1u, 1u);
    EXPECT_TRUE(pieces_on(snapshot, "PLAN|HIDDEN").empty());
    // What lies on the referenced layer 0 takes the reference's layer.
    const SceneText* room = text_named(snapshot, "ROOM");
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(row_name(snapshot, room->layer), "E");
    EXPECT_EQ(room->colour, 0x00FF00u);
    EXPECT_EQ(row_named(snapshot, "PLAN|0"), nullptr);
}

// The scene of a host may hold what the files read allow, the referenced drawings' bytes with its own:
// a small host that references a large drawing is not cut to the floor of its own size.
TEST(ExternalReferenceScene, TheReferencedFilesCountInTheScenesBudget) {
    TempFolder folder;
    DxfDrawing plan;
    plan.layer("0", 7).layer("WALL", 1);
    plan.entities();
    for (int i = 0; i < 2000; ++i)
        plan.line("WALL", i, 0, i, 10);
    const fs::path plan_file = folder.write("plan.dxf", plan.done().text());
    DxfDrawing host;
    host.xref_block("PLAN", "plan.dxf").entities().insert(placed("PLAN", 0, 0));
    const fs::path host_file = folder.write("host.dxf", host.done().text());
    const PreviewSnapshot snapshot = open_host(host_file);
    ASSERT_NE(snapshot.drawing, nullptr);
    EXPECT_EQ(snapshot.drawing->budget_bytes,
              scene_budget_for_file(fs::file_size(host_file) + fs::file_size(plan_file)));
    EXPECT_EQ(pieces_on(snapshot, "PLAN|WALL").size(), 2000u);
}

TEST(ExternalReferenceScene, NestedAttachedReferencesAreDrawnAndOverlaysOnlyAtTheHost) {
    TempFolder folder;
    for (const char* name : {"B", "C", "O"}) {
        DxfDrawing inner;
        inner.layer("0", 7).layer(std::string("L") + name, 2);
        inner.entities().line(std::string("L") + name, 0, 0, 1, 0);
        folder.write(std::string(name) + ".dxf", inner.done().text());
    }
    DxfDrawing a;
    a.layer("0", 7).layer("LA", 2);
    const DxfDrawing::Placement b = placed("B", 100, 0);
    const DxfDrawing::Placement c = placed("C", 200, 0);
    a.xref_block("B", "B.dxf")
        .xref_block("C", "C.dxf", true)
        .entities()
        .line("LA", 0, 0, 1, 0)
        .insert(b)
        .insert(c);
    folder.write("A.dxf", a.done().text());
    DxfDrawing host;
    host.xref_block("A", "A.dxf").xref_block("O", "O.dxf", true);
    host.entities().insert(placed("A", 0, 10)).insert(placed("O", 0, 20));
    const PreviewSnapshot snapshot = open_host(folder.write("host.dxf", host.done().text()));
    EXPECT_EQ(pieces_on(snapshot, "A|LA"), std::vector<Piece>{piece(0, 10, 1, 10)});
    EXPECT_EQ(pieces_on(snapshot, "B|LB"), std::vector<Piece>{piece(100, 10, 101, 10)});
    EXPECT_EQ(pieces_on(snapshot, "O|LO"), std::vector<Piece>{piece(0, 20, 1, 20)});
    // The overlay inside A is neither drawn nor listed, nor told as text.
    EXPECT_TRUE(pieces_on(snapshot, "C|LC").empty());
    EXPECT_EQ(row_named(snapshot, "C|LC"), nullptr);
    for (std::size_t i = 0; i < snapshot.texts.size(); ++i)
        EXPECT_EQ(text_at(snapshot, i).find("Xref"), std::string::npos) << text_at(snapshot, i);
}

TEST(ExternalReferenceScene, AnUnresolvedReferenceDrawsItsNameAndPath) {
    TempFolder folder;
    const fs::path damaged = folder.write("damaged.dxf", "not a drawing\n");
    DxfDrawing host;
    host.xref_block("MISSING", "sub/missing.dxf").xref_block("BROKEN", "damaged.dxf");
    host.entities().insert(placed("MISSING", 7, 8)).insert(placed("BROKEN", 30, 40));
    const PreviewSnapshot snapshot = open_host(folder.write("host.dxf", host.done().text()));
    struct Case {
        std::string text;
        double x;
        double y;
    };
    for (const Case& c :
         {Case{unresolved_reference_text("MISSING", "sub/missing.dxf"), 7, 8},
          Case{unresolved_reference_text("BROKEN", utf8_of(fs::canonical(damaged))), 30, 40}}) {
        SCOPED_TRACE(c.text);
        const SceneText* text = text_named(snapshot, c.text);
        ASSERT_NE(text, nullptr);
        EXPECT_DOUBLE_EQ(text->x, c.x);
        EXPECT_DOUBLE_EQ(text->y, c.y);
    }
}

// The clips of the reference at (100, 0) to a block (or a drawing) of one line from (0, 0) to
// (10, 0), in the block's coordinates.
TEST(ExternalReferenceScene, AClippedReferenceShowsOnlyItsClip) {
    struct Case {
        std::string name;
        std::vector<std::pair<double, double>> boundary;
        bool enabled;
        bool inverted;
        std::vector<Piece> expected;
    };
    const std::vector<Case> cases = {
        {"rectangle", {{2, -1}, {6, 1}}, true, false, {piece(102, 0, 106, 0)}},
        {"polygon", {{2, -1}, {8, -1}, {5, 3}}, true, false, {piece(102.75, 0, 107.25, 0)}},
        {"inverted", {{2, -1}, {6, 1}}, true, true, {piece(100, 0, 102, 0), piece(106, 0, 110, 0)}},
        {"turned off", {{2, -1}, {6, 1}}, false, false, {piece(100, 0, 110, 0)}},
    };
    for (const bool external : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + (external ? " of a reference" : " of a block"));
            TempFolder folder;
            folder.write("plan.dxf", wall_plan());
            DxfDrawing host;
            host.layer("0", 7).layer("WALL", 1);
            if (external) {
                host.xref_block("PLAN", "plan.dxf");
            } else {
                host.block("PLAN").line("WALL", 0, 0, 10, 0).end_block();
            }
            DxfDrawing::Placement p = placed("PLAN", 100, 0);
            p.handle = "A0";
            host.entities().insert(p).line("WALL", 0, 50, 10, 50);
            host.clip("A0", 0xB0, c.boundary, c.enabled, c.inverted);
            const PreviewSnapshot snapshot = open_host(folder.write("host.dxf", host.done().text()));
            std::vector<Piece> drawn = pieces_on(snapshot, external ? "PLAN|WALL" : "WALL");
            // The host's own line is no part of the reference.
            drawn.erase(std::remove(drawn.begin(), drawn.end(), piece(0, 50, 10, 50)), drawn.end());
            EXPECT_EQ(drawn, c.expected);
        }
    }
}

// A clip costs a unit of the walk's clip work for each boundary point placed and for each record cut
// by each edge; a reference whose clip the work left does not cover is drawn whole, and told.
TEST(ExternalReferenceScene, AClipBeyondTheWalksClipWorkIsDrawnWhole) {
    Document document = testing_preview::drawing();
    const Handle block = testing_preview::new_block(document, "B");
    testing_preview::add_to(document, block, testing_preview::line(0, 0, 10, 0));
    const Handle reference = testing_preview::add(document, testing_preview::reference("B", 0, 0));
    const Handle extension = take_handles(document, 3);
    const Handle filters = extension + 1;
    const Handle filter_handle = extension + 2;
    Dictionary outer;
    outer.common = {extension, reference, {}, std::nullopt};
    outer.entries = {{"ACAD_FILTER", filters}};
    Dictionary inner;
    inner.common = {filters, extension, {}, std::nullopt};
    inner.entries = {{"SPATIAL", filter_handle}};
    SpatialFilter filter;
    filter.common = {filter_handle, filters, {}, std::nullopt};
    filter.boundary = {{2.0, -1.0}, {6.0, 1.0}};
    document.objects.insert(extension, DocObject{outer});
    document.objects.insert(filters, DocObject{inner});
    document.objects.insert(filter_handle, DocObject{filter});
    const SceneBlockClips clips = build_block_clips(document);
    ASSERT_EQ(clips.size(), 1u);
    struct Case {
        std::uint64_t work;
        std::vector<Piece> expected;
        std::uint64_t drawn_whole;
    };
    // The boundary costs its two points and four; the line, one record, four edges.
    for (const Case& c : {Case{BLOCK_CLIP_WORK, {piece(2, 0, 6, 0)}, 0}, Case{10, {piece(2, 0, 6, 0)}, 0},
                          Case{9, {piece(0, 0, 10, 0)}, 1}, Case{5, {piece(0, 0, 10, 0)}, 1}}) {
        SCOPED_TRACE(c.work);
        DisplayScene scene = testing_preview::scene_over(document);
        scene.block_clips = &clips;
        scene.clip_work_left = c.work;
        testing_preview::emit_model_space(scene);
        std::vector<Piece> drawn;
        for (const SceneSegment& s : scene.segments)
            drawn.push_back(piece(s.x1, s.y1, s.x2, s.y2));
        EXPECT_EQ(drawn, c.expected);
        EXPECT_EQ(scene.losses.clips_drawn_whole, c.drawn_whole);
    }
}

// Circles (as curve records, and as lines) and solid fills of a clipped block lie within the clip
// (or, inverted, outside it), and some of them is left.
TEST(ExternalReferenceScene, ClippedCurvesAndFillsAreCut) {
    const double min_x = 2;
    const double max_x = 6;
    const double min_y = -1;
    const double max_y = 1;
    const auto inside = [&](double x, double y) {
        return x >= min_x - 1e-9 && x <= max_x + 1e-9 && y >= min_y - 1e-9 && y <= max_y + 1e-9;
    };
    const auto on_border = [&](double x, double y) {
        return std::fabs(x - min_x) < 1e-9 || std::fabs(x - max_x) < 1e-9 || std::fabs(y - min_y) < 1e-9 ||
               std::fabs(y - max_y) < 1e-9;
    };
    for (const bool curves : {false, true}) {
        for (const bool inverted : {false, true}) {
            SCOPED_TRACE(std::string(curves ? "curve records" : "segments") + (inverted ? ", inverted" : ""));
            TempFolder folder;
            DxfDrawing host;
            host.block("B");
            if (curves) {
                host.circle("0", 4, 0, 2);
            } else {
                // The same circle as another program writes it, cut into 48 lines.
                for (int i = 0; i < 48; ++i) {
                    const double a0 = 2.0 * std::numbers::pi * i / 48.0;
                    const double a1 = 2.0 * std::numbers::pi * (i + 1) / 48.0;
                    host.line("0", 4 + 2 * std::cos(a0), 2 * std::sin(a0), 4 + 2 * std::cos(a1),
                              2 * std::sin(a1));
                }
            }
            host.solid_square("0", 0, -3, 10, 3).end_block();
            DxfDrawing::Placement p = placed("B", 0, 0);
            p.handle = "A0";
            host.entities().insert(p);
            host.clip("A0", 0xB0, {{min_x, min_y}, {max_x, max_y}}, true, inverted);
            const PreviewSnapshot snapshot = open_host(folder.write("host.dxf", host.done().text()));
            EXPECT_EQ(snapshot.curves.empty(), !curves);
            std::size_t points = 0;
            const auto check = [&](double x, double y) {
                ++points;
                if (inverted) {
                    EXPECT_TRUE(!inside(x, y) || on_border(x, y)) << x << ", " << y;
                } else {
                    EXPECT_TRUE(inside(x, y)) << x << ", " << y;
                }
            };
            for (const SceneSegment& s : snapshot.segments) {
                check(s.x1, s.y1);
                check(s.x2, s.y2);
            }
            for (const SceneCurve& c : snapshot.curves) {
                for (int step = 0; step <= 8; ++step) {
                    const double t = c.start + c.sweep * step / 8.0;
                    check(c.cx + c.ux * std::cos(t) + c.vx * std::sin(t),
                          c.cy + c.uy * std::cos(t) + c.vy * std::sin(t));
                }
            }
            EXPECT_GT(points, 0u);
            ASSERT_EQ(snapshot.fills.size(), 1u);
            const SceneFill& fill = snapshot.fills[0];
            std::size_t rings = 0;
            for (std::uint32_t i = 0; i < fill.vertex_count; ++i) {
                const SceneFillVertex& v = snapshot.fill_vertices.at(fill.first_vertex + i);
                if (std::isnan(v.x)) {
                    ++rings;
                    continue;
                }
                // Not inverted: the square cut to the clip; inverted: the square with the clip as a hole.
                if (!inverted) {
                    EXPECT_TRUE(inside(v.x, v.y)) << v.x << ", " << v.y;
                }
            }
            EXPECT_EQ(rings, inverted ? 2u : 1u);
        }
    }
}

// Dots of a clipped block, by a rectangle and by a triangle, plain and inverted: a dot wholly on the
// kept side stays a filled curve, one wholly on the other goes, and one across the border is cut to
// rings on the kept side.
TEST(ExternalReferenceScene, ClippedDotsStayWholeOrAreCut) {
    struct Dot {
        double x;
        double y;
        double radius;
    };
    const Dot in_both{3.5, 0.0, 0.4};  // inside the rectangle and the triangle
    const Dot across{6.0, 0.0, 0.8};
    const Dot out_of_both{9.0, 0.0, 0.5};
    const std::vector<std::pair<double, double>> rectangle{{2, -1}, {6, 1}};
    const std::vector<std::pair<double, double>> triangle{{2, -1}, {7, -1}, {2, 3}};
    struct Case {
        const char* name;
        const std::vector<std::pair<double, double>>* boundary;
        bool inverted;
    };
    const Case cases[] = {{"rectangle", &rectangle, false},
                          {"rectangle, inverted", &rectangle, true},
                          {"triangle", &triangle, false},
                          {"triangle, inverted", &triangle, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        DxfDrawing host;
        host.block("B");
        for (const Dot& d : {in_both, across, out_of_both})
            host.solid_dot("0", d.x, d.y, d.radius);
        host.end_block();
        DxfDrawing::Placement p = placed("B", 0, 0);
        p.handle = "A0";
        host.entities().insert(p);
        host.clip("A0", 0xB0, *c.boundary, true, c.inverted);
        const PreviewSnapshot snapshot = open_host(folder.write("host.dxf", host.done().text()));
        ASSERT_EQ(snapshot.fills.size(), 2u);
        // The whole dot kept: the one inside, or (inverted) the one outside.
        const Dot& whole = c.inverted ? out_of_both : in_both;
        const SceneFill& kept = snapshot.fills[c.inverted ? 1 : 0];
        SceneFillCurve curve{};
        ASSERT_EQ(preview_get_fill_curve(&kept, &snapshot.fill_vertices[kept.first_vertex].x, &curve), 1);
        EXPECT_NEAR(curve.cx, whole.x, 1e-12);
        EXPECT_NEAR(std::hypot(curve.ux, curve.uy), whole.radius, 1e-12);
        // The dot across: rings, none of whose points lies on the side cut away.
        const SceneFill& cut = snapshot.fills[c.inverted ? 0 : 1];
        EXPECT_NE(cut.fill_rule, static_cast<std::uint32_t>(PREVIEW_FILL_CURVE));
        const auto in_region = [&](double x, double y) {
            const double e = 1e-9;
            if (x < 2 - e || y < -1 - e) return false;
            return c.boundary == &rectangle ? x <= 6 + e && y <= 1 + e : 4 * (x - 2) + 5 * (y + 1) <= 20 + e;
        };
        std::size_t points = 0;
        for (std::uint32_t i = 0; i < cut.vertex_count; ++i) {
            const SceneFillVertex& v = snapshot.fill_vertices.at(cut.first_vertex + i);
            if (std::isnan(v.x)) continue;
            ++points;
            EXPECT_LE(std::hypot(v.x - across.x, v.y - across.y), across.radius + 1e-9) << v.x << ", " << v.y;
            // Not inverted: within the region; inverted, the dot's ring and the part inside as a hole.
            if (!c.inverted) {
                EXPECT_TRUE(in_region(v.x, v.y)) << v.x << ", " << v.y;
            }
        }
        EXPECT_GT(points, 3u);
    }
}

TEST(ExternalReferenceScene, UnderlaysDrawTheirFrameAndFileName) {
    struct Case {
        std::string type;
        std::string definition_type;
        std::vector<std::pair<double, double>> boundary;
        std::vector<Piece> expected;  // around the insertion point (10, 20), at scale 10
    };
    const std::vector<Case> cases = {
        {"PDFUNDERLAY",
         "PDFDEFINITION",
         {},
         {piece(10, 20, 20, 20), piece(10, 30, 20, 30), piece(10, 20, 10, 30), piece(20, 20, 20, 30)}},
        {"DWFUNDERLAY",
         "DWFDEFINITION",
         {{0, 0}, {2, 1}},
         {piece(10, 20, 30, 20), piece(10, 30, 30, 30), piece(10, 20, 10, 30), piece(30, 20, 30, 30)}},
        {"DGNUNDERLAY",
         "DGNDEFINITION",
         {{0, 0}, {1, 0}, {0, 1}},
         {piece(10, 20, 20, 20), piece(10, 20, 10, 30), piece(20, 20, 10, 30)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        TempFolder folder;
        DxfDrawing host;
        host.entities().underlay(c.type, 10, 20, 10, c.boundary, "D0");
        host.underlay_definition(c.definition_type, "D0", "sheets/plan.pdf");
        const PreviewSnapshot snapshot = open_host(folder.write("host.dxf", host.done().text()));
        std::vector<Piece> expected = c.expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(pieces_on(snapshot, "0"), expected);
        const SceneText* name = text_named(snapshot, "sheets/plan.pdf");
        ASSERT_NE(name, nullptr);
        EXPECT_DOUBLE_EQ(name->x, 10.0);
        EXPECT_DOUBLE_EQ(name->y, 20.0);
    }
}

// ---- The same host from DXF and from DWG ---------------------------------------------------------

// One drawing of a world of references, as DXF text.
struct WorldFile {
    std::string stem;
    std::string dxf;
};

// A host with an ordinary block, an attached reference A (which holds an attached B and an overlaid
// C) placed once, turned and as a MINSERT, and an overlaid O; clips on the block and on three of
// the references (one turned off, one inverted); each drawing its own layers and line work.
std::vector<WorldFile> reference_world() {
    std::vector<WorldFile> files;
    for (const char* name : {"B", "C"}) {
        DxfDrawing inner;
        inner.layer("0", 7).layer(std::string("L") + name, 2);
        inner.entities().line(std::string("L") + name, 0, 0, 1, 0).circle(std::string("L") + name, 0, 0, 0.5);
        files.push_back({name, inner.done().text()});
    }
    DxfDrawing overlay;
    overlay.layer("0", 7).layer("LO", 4);
    overlay.entities().circle("LO", 1, 1, 2).text("LO", 0, 3, "OVERLAY");
    files.push_back({"O", overlay.done().text()});
    DxfDrawing a;
    a.insbase(1, 0).layer("0", 7).layer("LA", 3);
    a.xref_block("B", "B.dxf").xref_block("C", "C.dxf", true);
    a.entities().line("LA", 0, 0, 4, 0).line("LA", 4, 0, 4, 3, 5).text("LA", 0, 1, "IN A");
    a.insert(placed("B", 10, 0)).insert(placed("C", 20, 0));
    files.push_back({"A", a.done().text()});
    DxfDrawing host;
    host.layer("0", 7).layer("WIRES", 1).layer("HIDDEN", -6);
    host.block("TERM").circle("0", 0, 0, 1).line("0", -1, 0, 1, 0).end_block();
    host.xref_block("A", "A.dxf").xref_block("O", "O.dxf", true);
    DxfDrawing::Placement turned = placed("TERM", 50, 50);
    turned.scale = 2.0;
    turned.rotation = 30.0;
    turned.layer = "WIRES";
    DxfDrawing::Placement array = placed("A", 0, 100);
    array.columns = 2;
    array.rows = 2;
    array.column_spacing = 40;
    array.row_spacing = 30;
    array.colour = 2;
    DxfDrawing::Placement rotated = placed("A", 100, 0);
    rotated.rotation = 90.0;
    turned.handle = "A0";
    rotated.handle = "A1";
    array.handle = "A2";
    host.entities().line("WIRES", 0, 0, 30, 0).line("HIDDEN", 0, 5, 30, 5).text("WIRES", 0, -3, "HOST");
    DxfDrawing::Placement overlaid = placed("O", 0, 200);
    overlaid.handle = "A3";
    host.insert(turned).insert(placed("A", 0, 0)).insert(rotated).insert(array).insert(overlaid);
    // A rectangle on the block, a polygon on a reference, a clip turned off and an inverted one.
    host.clip("A0", 0xB0, {{-0.5, -2}, {2, 2}}, true, false);
    host.clip("A1", 0xC0, {{0, -1}, {3, -1}, {3, 2}, {0, 2}}, true, false);
    host.clip("A2", 0xD0, {{0, 0}, {1, 1}}, false, false);
    host.clip("A3", 0xE0, {{0, 0}, {2, 2}}, true, true);
    files.push_back({"host", host.done().text()});
    return files;
}

// Writes the world into `folder` as DXF files, or as the DWG twins of those files, their references
// naming the twins. `edit` may change a twin's document before it is written.
fs::path write_world(const TempFolder& folder, bool dwg,
                     const std::function<void(const std::string&, Document&)>& edit = {}) {
    for (const WorldFile& file : reference_world()) {
        const fs::path dxf = folder.write(file.stem + ".dxf", file.dxf);
        if (!dwg) continue;
        std::optional<DxfReadResult> read = test::read_dxf_file(dxf);
        if (!read) return {};
        Document& document = read->document;
        for (std::size_t i = 0; i < document.block_records.size(); ++i) {
            std::string& path = document.block_records.at_mut_same_handle(i).xref_path;
            if (path.size() > 4 && path.ends_with(".dxf")) path.replace(path.size() - 4, 4, ".dwg");
        }
        if (edit) edit(file.stem, document);
        test::DwgDrawingReport report;
        const test::Bytes bytes = test::write_ac1015_drawing(document, &report);
        EXPECT_TRUE(report.skipped_kinds.empty()) << file.stem;
        fs::remove(dxf);
        folder.write(file.stem + ".dwg", std::string(bytes.begin(), bytes.end()));
    }
    return folder.path() / (dwg ? "host.dwg" : "host.dxf");
}

// The snapshot item by item, in an order of its own: segments, curves, texts and fills with their
// layer rows' names, colours, weights and patterns; the layer rows; the references with their
// statuses and the names of the files found.
std::vector<std::string> scene_items(const PreviewSnapshot& snapshot) {
    const auto at = [](double value) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.6f", std::abs(value) < 5e-7 ? 0.0 : value);
        return std::string(buffer);
    };
    const auto ink = [&](std::uint32_t colour, std::uint32_t layer) {
        return " c" + std::to_string(colour) + " " + row_name(snapshot, layer);
    };
    std::vector<std::string> items;
    for (const SceneSegment& s : snapshot.segments)
        items.push_back("segment " + at(s.x1) + "," + at(s.y1) + " " + at(s.x2) + "," + at(s.y2) +
                        ink(s.colour, s.layer) + " w" + std::to_string(s.line_weight) + " p" +
                        std::to_string(s.pattern) + " " + at(s.width));
    for (const SceneCurve& c : snapshot.curves)
        items.push_back("curve " + at(c.cx) + "," + at(c.cy) + " " + at(c.ux) + "," + at(c.uy) + " " +
                        at(c.vx) + "," + at(c.vy) + " " + at(c.start) + " " + at(c.sweep) +
                        ink(c.colour, c.layer) + " w" + std::to_string(c.line_weight) + " p" +
                        std::to_string(c.pattern));
    for (std::size_t i = 0; i < snapshot.texts.size(); ++i) {
        const SceneText& t = snapshot.texts[i];
        items.push_back("text " + text_at(snapshot, i) + " " + at(t.x) + "," + at(t.y) + " " + at(t.height) +
                        " " + at(t.rotation) + ink(t.colour, t.layer));
    }
    for (const SceneFill& f : snapshot.fills) {
        std::string item = "fill" + ink(f.colour, f.layer);
        for (std::uint32_t i = 0; i < f.vertex_count; ++i) {
            const SceneFillVertex& v = snapshot.fill_vertices.at(f.first_vertex + i);
            item += " " + at(v.x) + "," + at(v.y);
        }
        items.push_back(item);
    }
    for (std::uint32_t row = 0; row < snapshot.layers.size(); ++row)
        items.push_back("row " + row_name(snapshot, row) + " c" +
                        std::to_string(snapshot.layers[row].colour) + " f" +
                        std::to_string(snapshot.layers[row].flags));
    if (snapshot.references)
        for (const ExternalReference& r : snapshot.references->references)
            items.push_back("reference " + r.name + " " + external_reference_status_name(r.status) +
                            (r.overlaid ? " overlaid" : "") + " depth " + std::to_string(r.depth) + " " +
                            fs::path(r.found_path).stem().string());
    std::sort(items.begin(), items.end());
    return items;
}

// The items one list holds and the other does not, each marked with the side that holds it.
std::vector<std::string> scene_differences(const std::vector<std::string>& dxf,
                                           const std::vector<std::string>& dwg) {
    std::vector<std::string> only_dxf;
    std::vector<std::string> only_dwg;
    std::set_difference(dxf.begin(), dxf.end(), dwg.begin(), dwg.end(), std::back_inserter(only_dxf));
    std::set_difference(dwg.begin(), dwg.end(), dxf.begin(), dxf.end(), std::back_inserter(only_dwg));
    std::vector<std::string> out;
    for (const std::string& item : only_dxf)
        out.push_back("DXF only: " + item);
    for (const std::string& item : only_dwg)
        out.push_back("DWG only: " + item);
    return out;
}

TEST(ExternalReferenceScene, ADwgAndADxfHostGiveTheSameScene) {
    TempFolder dxf_folder;
    const std::vector<std::string> dxf = scene_items(open_host(write_world(dxf_folder, false)));
    // The world draws what it is meant to: nested attached references, the MINSERT's cells, and no
    // overlay reached through A.
    ASSERT_FALSE(dxf.empty());
    const auto holds = [&](const std::string& prefix) {
        return std::count_if(dxf.begin(), dxf.end(),
                             [&](const std::string& item) { return item.starts_with(prefix); });
    };
    EXPECT_GT(holds("row B|LB"), 0);
    EXPECT_EQ(holds("row C|LC"), 0);
    EXPECT_GT(holds("text OVERLAY"), 0);
    EXPECT_GE(holds("text IN A"), 5);  // placed once and in four cells (the turned one is clipped)

    struct Case {
        const char* name;
        std::function<void(const std::string&, Document&)> edit;
        bool same;
    };
    const auto clear_overlay = [](const std::string& stem, Document& document) {
        if (stem != "A") return;
        for (std::size_t i = 0; i < document.block_records.size(); ++i)
            document.block_records.at_mut_same_handle(i).is_xref_overlaid = false;
    };
    const auto move_base = [](const std::string& stem, Document& document) {
        if (stem == "A") document.header.insbase = Point3{0, 0, 0};
    };
    const Case cases[] = {
        {"the twins", {}, true},
        // Controls: the comparison sees a DWG side that loses the overlay flag or the base point.
        {"a twin of A whose C is attached", clear_overlay, false},
        {"a twin of A without its base point", move_base, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dwg_folder;
        const std::vector<std::string> dwg = scene_items(open_host(write_world(dwg_folder, true, c.edit)));
        const std::vector<std::string> differences = scene_differences(dxf, dwg);
        if (c.same) {
            EXPECT_TRUE(differences.empty()) << testing::PrintToString(differences);
        } else {
            EXPECT_FALSE(differences.empty());
        }
    }
}

}  // namespace xref_scene
}  // namespace
}  // namespace cad
