// Every corpus DWG beside its DXF twin, opened whole through the preview interface: the two snapshots
// must agree item by item (segments, texts, fill rings), coordinates within 1e-9 of the drawing's
// size. What still differs is listed below by file and handle with its reason; the test fails on a
// difference the list does not hold and on a row whose handle no longer differs, so that the list
// shrinks as the DWG decoders catch up.
//
// The snapshot names no entity behind a segment or fill, so each document is also read on its own and
// its model-space entities are drawn one at a time: every item of the snapshot is attributed to the
// entity that draws exactly that item.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/document.h"
#include "core/model/table_records.h"
#include "core/preview/preview.h"
#include "core/preview/preview_snapshot.h"
#include "core/preview/scene/display_snapshot.h"
#include "core/preview/scene/entity_emission.h"
#include "core/preview/scene/scene_walk.h"
#include "core/preview/worker.h"
#include "core/shape/normalize_block_base_points.h"
#include "tests/support/dwg_twins.h"
#include "tests/support/fixtures.h"

namespace cad {
namespace twin_snapshot_test {

// ---- What still differs ------------------------------------------------------------------------
//
// One row per handle: the DWG's path below the corpus folder, the handle, and why its items differ.
// A row applies to every item (segment, text, fill) the handle draws in either snapshot; handle 0
// stands for the drawing as a whole (the two opens end differently) and for items drawn by no
// model-space entity of the document.
struct ExpectedDifference {
    std::string_view file;
    Handle handle;
    std::string_view reason;
};

// A fit-point spline whose writer kept a fit tolerance of 1.0: the twin's control points only come
// near its fit points, so its curve lies up to 0.53 units (0.028 % of its length) from the cubic
// through them. Not a decoder's matter: this row stays.
constexpr std::string_view LOOSE_FIT =
    "fit-point SPLINE with fit tolerance 1.0: the twin's curve only approximates it";

const std::vector<ExpectedDifference> EXPECTED_DIFFERENCES = {
    {"2007/Helix.dwg", 0x1BF,
     "the writer stored the helix's curve in each file as a spline of its own (the DWG 52 control points in "
     "cubic pieces, the DXF 44): both trace the same helix, sampled into 132 and 162 segments"},
    {"2000/PolyLine2D.dwg", 0,
     "LAYOUTPRINTCONFIG 0x359 lies in the DWG's model space (the twin keeps it among the objects), so the "
     "scene does not fall back to the other blocks: the DWG opens empty (-3), the twin draws them"},
    {"2018/Leader.dwg", 0x72E,
     "the twin puts the leader on a layer \"0 @ 1\" that the DWG does not hold, so its row differs"},
    {"example_2000.dwg", 0x894, LOOSE_FIT},
    {"example_2004.dwg", 0x894, LOOSE_FIT},
    {"example_2007.dwg", 0x894, LOOSE_FIT},
    {"example_2010.dwg", 0x894, LOOSE_FIT},
    {"example_2013.dwg", 0x894, LOOSE_FIT},
    {"example_2018.dwg", 0x894, LOOSE_FIT},
    {"example_r13.dwg", 0x894, LOOSE_FIT},
    {"example_r14.dwg", 0x640,
     "the twin holds the multileader as ACAD_PROXY_ENTITY and draws its proxy graphics; the DWG holds a "
     "MULTILEADER, drawn from its own data"},
    {"example_r14.dwg", 0x894, LOOSE_FIT},
    {"r14/Leader.dwg", 0x732,
     "the twin holds the multileader as ACAD_PROXY_ENTITY and draws its proxy graphics; the DWG holds a "
     "MULTILEADER, drawn from its own data"},
};

// ---- Opening -----------------------------------------------------------------------------------

std::u16string path_units(const std::filesystem::path& path) {
    const std::u8string u8 = path.u8string();
    const std::string utf8(u8.begin(), u8.end());
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        char32_t cp = c;
        const std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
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

struct OpenedSnapshot {
    explicit OpenedSnapshot(const std::filesystem::path& path) {
        const std::u16string units = path_units(path);
        status =
            preview_open_drawing(reinterpret_cast<const std::uint16_t*>(units.c_str()), &snapshot, nullptr);
        if (status != 0) {
            const std::uint16_t* error = preview_get_last_error();
            std::size_t length = 0;
            while (error[length] != 0)
                ++length;
            message = utf16_to_utf8(error, length);
        }
    }
    ~OpenedSnapshot() { preview_release_snapshot(snapshot); }
    OpenedSnapshot(const OpenedSnapshot&) = delete;
    OpenedSnapshot& operator=(const OpenedSnapshot&) = delete;

    std::int32_t status = 0;
    PreviewSnapshot* snapshot = nullptr;
    std::string message;
};

// ---- Owners of the items ------------------------------------------------------------------------

using SegmentKey = std::array<std::uint64_t, 4>;
using CurveKey = std::array<std::uint64_t, 4>;  // centre and first axis
using FillKey = std::array<std::uint64_t, 3>;   // vertex count, first x, first y

SegmentKey segment_key(const SceneSegment& s) {
    return {std::bit_cast<std::uint64_t>(s.x1), std::bit_cast<std::uint64_t>(s.y1),
            std::bit_cast<std::uint64_t>(s.x2), std::bit_cast<std::uint64_t>(s.y2)};
}

CurveKey curve_key(const SceneCurve& c) {
    return {std::bit_cast<std::uint64_t>(c.cx), std::bit_cast<std::uint64_t>(c.cy),
            std::bit_cast<std::uint64_t>(c.ux), std::bit_cast<std::uint64_t>(c.uy)};
}

FillKey fill_key(const SceneFill& f, const std::vector<SceneFillVertex>& vertices) {
    const SceneFillVertex first = f.vertex_count > 0 ? vertices[f.first_vertex] : SceneFillVertex{};
    return {f.vertex_count, std::bit_cast<std::uint64_t>(first.x), std::bit_cast<std::uint64_t>(first.y)};
}

// The model-space entities that draw each segment, curve and fill, by the items they draw alone: one owner
// per drawing of the item, in the order they are drawn (model space's draw order), so that items two entities
// draw alike (a surface's edge over the profile it was made from) are each given their own owner in turn.
struct ItemOwners {
    std::map<SegmentKey, std::vector<Handle>> segments;
    std::map<CurveKey, std::vector<Handle>> curves;
    std::map<FillKey, std::vector<Handle>> fills;
};

// The owner of the next item of `key` in the snapshot: the owners of the key in turn, the last one
// again once they are used up; 0 for a key no entity draws alone.
template <class Key>
Handle next_owner(const std::map<Key, std::vector<Handle>>& owners, std::map<Key, std::size_t>& taken,
                  const Key& key) {
    const auto found = owners.find(key);
    if (found == owners.end()) return 0;
    std::size_t& next = taken[key];
    const Handle owner = found->second[std::min(next, found->second.size() - 1)];
    ++next;
    return owner;
}

ItemOwners item_owners(Document& document) {
    ItemOwners owners;
    normalize_block_base_points(document);
    const BlockRecord* model_space = block_record_by_name(document.block_records, "*Model_Space");
    if (model_space == nullptr) return owners;
    DisplayScene scene;
    scene.document = &document;
    scene.keep_curves = true;
    const BlockSortTables sort_tables = build_block_sort_tables(document);
    std::vector<Handle> ordered;
    for (const Handle handle : draw_order_by_sort_table(block_sort_table(&sort_tables, model_space->handle),
                                                        model_space->entity_handles, ordered)) {
        const Entity* entity = entity_by_handle(document, handle);
        if (entity == nullptr) continue;
        const std::size_t segments = scene.segments.size();
        const std::size_t curves = scene.curves.size();
        const std::size_t fills = scene.fills.size();
        emit_scene_entity(scene, *entity, SceneTransform{}, 0);
        for (std::size_t i = segments; i < scene.segments.size(); ++i)
            owners.segments[segment_key(scene.segments[i])].push_back(handle);
        for (std::size_t i = curves; i < scene.curves.size(); ++i)
            owners.curves[curve_key(scene.curves[i])].push_back(handle);
        for (std::size_t i = fills; i < scene.fills.size(); ++i)
            owners.fills[fill_key(scene.fills[i], scene.fill_vertices)].push_back(handle);
        // Only the owners are wanted: drop the items, keep the state that numbers later ones.
        scene.segments.clear();
        scene.curves.clear();
        scene.fills.clear();
        scene.fill_vertices.clear();
        scene.texts.clear();
        scene.text_pool.clear();
        scene.text_anchors.clear();
    }
    return owners;
}

// ---- Items in comparable form -------------------------------------------------------------------

std::string handle_text(Handle h) {
    std::ostringstream out;
    out << "0x" << std::hex << std::uppercase << h;
    return out.str();
}

std::string layer_name(const PreviewSnapshot& s, std::uint32_t row) {
    if (row >= s.layers.size()) return "<row " + std::to_string(row) + ">";
    const SceneLayer& layer = s.layers[row];
    return utf16_to_utf8(s.layer_names.data() + layer.name_start, layer.name_length);
}

// One item of a snapshot, its owner and the values compared.
struct Item {
    Handle owner = 0;
    std::string what;             // "segment", "curve", "text" or "fill"
    std::vector<double> lengths;  // coordinates and sizes: compared within the drawing's tolerance
    std::vector<double> values;   // angles and factors: compared within 1e-9
    std::string exact;            // everything else, compared as text
};

std::vector<Item> snapshot_items(const PreviewSnapshot& s, const ItemOwners& owners) {
    std::vector<Item> items;
    std::map<SegmentKey, std::size_t> segments_taken;
    std::map<CurveKey, std::size_t> curves_taken;
    std::map<FillKey, std::size_t> fills_taken;
    for (const SceneSegment& g : s.segments) {
        Item item;
        item.owner = next_owner(owners.segments, segments_taken, segment_key(g));
        item.what = "segment";
        item.lengths = {g.x1, g.y1, g.x2, g.y2, g.width};
        std::ostringstream exact;
        exact << "colour " << g.colour << " layer " << layer_name(s, g.layer) << " weight " << g.line_weight;
        item.exact = exact.str();
        items.push_back(std::move(item));
    }
    for (const SceneCurve& c : s.curves) {
        Item item;
        item.owner = next_owner(owners.curves, curves_taken, curve_key(c));
        item.what = "curve";
        item.lengths = {c.cx, c.cy, c.ux, c.uy, c.vx, c.vy};
        item.values = {c.start, c.sweep};
        std::ostringstream exact;
        exact << "colour " << c.colour << " layer " << layer_name(s, c.layer) << " weight " << c.line_weight;
        item.exact = exact.str();
        items.push_back(std::move(item));
    }
    for (std::uint32_t i = 0; i < s.texts.size(); ++i) {
        const SceneText& t = s.texts[i];
        Item item;
        // Texts are grouped under the model-space entity that draws them, as segments and fills are.
        const Handle handle = preview_get_text_handle(&s, i);
        const Handle owner = preview_get_text_owner_handle(&s, i);
        item.owner = owner != 0 ? owner : handle;
        item.what = "text";
        item.lengths = {t.x, t.y, t.height};
        SceneTextStyle style{};
        const bool styled = preview_get_text_style(&s, i, &style) == 0;
        item.values = {t.rotation, style.horizontal_fraction, style.vertical_fraction, style.width_factor,
                       style.oblique};
        std::ostringstream exact;
        // A text of a block's contents is compared by its owner alone: a twin may hold the block
        // under other handles (the R13 DXF writes an arc dimension as a block of its own, *X18).
        exact << "handle " << (handle == item.owner ? handle_text(handle) : std::string("in block")) << " \""
              << utf16_to_utf8(s.text_pool.data() + t.first_unit, t.unit_count) << "\" colour " << t.colour
              << " layer " << layer_name(s, t.layer) << " style " << (styled ? "" : "none ")
              << style.song_flag;
        item.exact = exact.str();
        items.push_back(std::move(item));
    }
    for (const SceneFill& f : s.fills) {
        Item item;
        item.owner = next_owner(owners.fills, fills_taken, fill_key(f, s.fill_vertices));
        item.what = "fill";
        for (std::uint32_t v = 0; v < f.vertex_count; ++v) {
            const SceneFillVertex& p = s.fill_vertices[f.first_vertex + v];
            item.lengths.push_back(p.x);
            item.lengths.push_back(p.y);
        }
        std::ostringstream exact;
        exact << "vertices " << f.vertex_count << " colour " << f.colour << " layer "
              << layer_name(s, f.layer) << " rule " << f.fill_rule;
        item.exact = exact.str();
        items.push_back(std::move(item));
    }
    return items;
}

bool same_values(const std::vector<double>& a, const std::vector<double>& b, double tolerance) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::isnan(a[i]) && std::isnan(b[i])) continue;
        if (!(std::fabs(a[i] - b[i]) <= tolerance)) return false;
    }
    return true;
}

bool same_item(const Item& a, const Item& b, double tolerance) {
    return a.owner == b.owner && a.what == b.what && a.exact == b.exact &&
           same_values(a.lengths, b.lengths, tolerance) && same_values(a.values, b.values, 1e-9);
}

std::string item_text(const Item& item) {
    std::ostringstream out;
    out.precision(17);
    out << item.what << " of " << handle_text(item.owner) << " " << item.exact << " (";
    for (std::size_t i = 0; i < item.lengths.size() && i < 8; ++i)
        out << (i ? ", " : "") << item.lengths[i];
    if (item.lengths.size() > 8) out << ", ...";
    out << ")";
    return out.str();
}

// The items of each handle, in snapshot order.
using ItemGroups = std::map<Handle, std::vector<const Item*>>;

ItemGroups group_by_owner(const std::vector<Item>& items) {
    ItemGroups groups;
    for (const Item& item : items)
        groups[item.owner].push_back(&item);
    return groups;
}

std::size_t group_size(const ItemGroups& groups, Handle handle) {
    const auto found = groups.find(handle);
    return found == groups.end() ? 0 : found->second.size();
}

// The first item of a handle that differs, as text; empty when none does.
std::string first_difference_of(const ItemGroups& dwg, const ItemGroups& dxf, Handle handle,
                                double tolerance) {
    static const std::vector<const Item*> none;
    const auto a_found = dwg.find(handle);
    const auto b_found = dxf.find(handle);
    const std::vector<const Item*>& a = a_found == dwg.end() ? none : a_found->second;
    const std::vector<const Item*>& b = b_found == dxf.end() ? none : b_found->second;
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        if (i < a.size() && i < b.size() && same_item(*a[i], *b[i], tolerance)) continue;
        return "first at its item " + std::to_string(i) + ": DWG " +
               (i < a.size() ? item_text(*a[i]) : "none") + "; DXF " +
               (i < b.size() ? item_text(*b[i]) : "none");
    }
    return {};
}

bool handle_differs(const ItemGroups& dwg, const ItemGroups& dxf, Handle handle, double tolerance) {
    const auto a = dwg.find(handle);
    const auto b = dxf.find(handle);
    if (a == dwg.end() || b == dxf.end()) return (a == dwg.end()) != (b == dxf.end());
    if (a->second.size() != b->second.size()) return true;
    for (std::size_t i = 0; i < a->second.size(); ++i) {
        if (!same_item(*a->second[i], *b->second[i], tolerance)) return true;
    }
    return false;
}

// Whether two snapshots agree item by item, whoever draws the items.
bool snapshots_agree(const PreviewSnapshot& a, const PreviewSnapshot& b) {
    const double size = std::fmax(std::fmax(b.max_x - b.min_x, b.max_y - b.min_y), 1e-300);
    const std::vector<Item> x = snapshot_items(a, ItemOwners{});
    std::vector<Item> y = snapshot_items(b, ItemOwners{});
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
        y[i].owner = x[i].owner;  // texts name their owners; the others have none here
        if (!same_item(x[i], y[i], 1e-9 * size)) return false;
    }
    return true;
}

// ---- The comparison ------------------------------------------------------------------------------

TEST(DwgTwinSnapshotCorpus, EveryPairDrawsTheSame) {
    CAD_REQUIRE_CORPUS(root);
    std::map<std::string, std::set<Handle>> listed;
    for (const ExpectedDifference& row : EXPECTED_DIFFERENCES) {
        EXPECT_TRUE(listed[std::string(row.file)].insert(row.handle).second)
            << row.file << " " << handle_text(row.handle) << ": listed twice";
    }
    std::size_t pairs = 0;
    for (const std::string& file : test::supported_corpus_dwgs(root)) {
        const std::filesystem::path dwg_path = root / file;
        if (!test::dwg_twin_path(dwg_path)) continue;
        SCOPED_TRACE(file);
        ++pairs;
        const std::set<Handle>& expected = listed[file];

        const OpenedSnapshot dwg(dwg_path);
        const OpenedSnapshot dxf(*test::dwg_twin_path(dwg_path));
        if (dwg.status != dxf.status) {
            // Only a row of handle 0 (the drawing as a whole) lets the two opens end differently.
            EXPECT_TRUE(expected.contains(0))
                << "the opens end differently and handle 0 is not listed: DWG " << dwg.status << " "
                << dwg.message << "; DXF " << dxf.status << " " << dxf.message;
            continue;
        }
        if (dwg.status != 0) {
            EXPECT_EQ(dwg.message, dxf.message);
            EXPECT_TRUE(expected.empty()) << "listed rows of a file that opens neither way";
            continue;
        }
        if (expected.contains(0)) {
            // The drawing as a whole is listed: it must still differ somewhere.
            EXPECT_FALSE(snapshots_agree(*dwg.snapshot, *dxf.snapshot))
                << "handle 0 is listed but the two snapshots agree: remove its row";
            continue;
        }
        const PreviewSnapshot& a = *dwg.snapshot;
        const PreviewSnapshot& b = *dxf.snapshot;
        const double size = std::fmax(std::fmax(b.max_x - b.min_x, b.max_y - b.min_y), 1e-300);
        const double tolerance = 1e-9 * size;

        std::optional<test::DwgTwinPair> documents = test::read_dwg_twin_pair(dwg_path);
        ASSERT_TRUE(documents.has_value());
        const std::vector<Item> dwg_items = snapshot_items(a, item_owners(documents->dwg));
        const std::vector<Item> dxf_items = snapshot_items(b, item_owners(documents->dxf));
        const ItemGroups dwg_groups = group_by_owner(dwg_items);
        const ItemGroups dxf_groups = group_by_owner(dxf_items);

        // Each listed row still differs.
        for (const Handle handle : expected) {
            EXPECT_TRUE(handle_differs(dwg_groups, dxf_groups, handle, tolerance))
                << handle_text(handle) << " is listed but draws the same in both: remove its row";
        }
        // Everything else agrees item by item, in order.
        std::vector<const Item*> rest_dwg;
        std::vector<const Item*> rest_dxf;
        for (const Item& item : dwg_items) {
            if (!expected.contains(item.owner)) rest_dwg.push_back(&item);
        }
        for (const Item& item : dxf_items) {
            if (!expected.contains(item.owner)) rest_dxf.push_back(&item);
        }
        std::set<Handle> unlisted;
        std::map<Handle, bool> differs;
        const auto note = [&](Handle h) {
            const auto known = differs.find(h);
            const bool differing =
                known != differs.end()
                    ? known->second
                    : differs.emplace(h, handle_differs(dwg_groups, dxf_groups, h, tolerance)).first->second;
            if (differing) unlisted.insert(h);
        };
        std::string first_difference;
        const std::size_t common = std::min(rest_dwg.size(), rest_dxf.size());
        for (std::size_t i = 0; i < common; ++i) {
            if (same_item(*rest_dwg[i], *rest_dxf[i], tolerance)) continue;
            if (first_difference.empty())
                first_difference = "item " + std::to_string(i) + ": DWG " + item_text(*rest_dwg[i]) +
                                   "; DXF " + item_text(*rest_dxf[i]);
            // Name the handles that differ, not every item after a shifted one.
            note(rest_dwg[i]->owner);
            note(rest_dxf[i]->owner);
        }
        for (std::size_t i = common; i < rest_dwg.size(); ++i)
            note(rest_dwg[i]->owner);
        for (std::size_t i = common; i < rest_dxf.size(); ++i)
            note(rest_dxf[i]->owner);
        EXPECT_EQ(rest_dwg.size(), rest_dxf.size()) << "items outside the listed handles";
        // Items that differ only by their place (the same items of each handle in another order).
        if (unlisted.empty()) {
            EXPECT_TRUE(first_difference.empty()) << first_difference;
        }
        for (const Handle h : unlisted) {
            ADD_FAILURE() << file << " " << handle_text(h) << " draws differently and is not listed ("
                          << group_size(dwg_groups, h) << " items in the DWG, " << group_size(dxf_groups, h)
                          << " in the DXF), " << first_difference_of(dwg_groups, dxf_groups, h, tolerance);
        }
    }
    EXPECT_GT(pairs, 30U) << "the corpus holds fewer DWG/DXF pairs than expected";
    for (const auto& [file, handles] : listed) {
        const std::filesystem::path path = root / file;
        EXPECT_TRUE(handles.empty() || std::filesystem::exists(path))
            << file << ": listed, but not in the corpus";
    }
}

// example_r14.dxf stores its model space under the name "*U", with the space's own name as the
// record's true name: it shows each text as often as its DWG twin, the texts of the dimensions' and
// the table's blocks once, through the entities that place them.
TEST(DwgTwinSnapshotCorpus, ExampleR14ShowsEachTextAsOftenAsItsTwin) {
    CAD_REQUIRE_CORPUS(root);
    const OpenedSnapshot dwg(root / "example_r14.dwg");
    const OpenedSnapshot dxf(root / "example_r14.dxf");
    ASSERT_EQ(dwg.status, 0) << dwg.message;
    ASSERT_EQ(dxf.status, 0) << dxf.message;
    const auto texts = [](const PreviewSnapshot& s) {
        std::map<std::string, std::size_t> counts;
        for (const SceneText& t : s.texts)
            ++counts[utf16_to_utf8(s.text_pool.data() + t.first_unit, t.unit_count)];
        return counts;
    };
    const std::map<std::string, std::size_t> expected = texts(*dwg.snapshot);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(texts(*dxf.snapshot), expected);
}

// ---- A drawing of another writer -----------------------------------------------------------------

// All search records of a snapshot, by kind code.
std::map<std::uint32_t, std::size_t> search_records_by_kind(PreviewSnapshot* s) {
    std::map<std::uint32_t, std::size_t> kinds;
    const std::uint16_t every[] = {0};
    std::uint32_t total = 0;
    std::uint32_t exact = 0;
    if (preview_search_texts(s, every, 0, 0, nullptr, 0, &total, &exact) != 0) return kinds;
    std::vector<std::uint32_t> ids(total);
    if (preview_search_texts(s, every, 0, 0, ids.data(), total, &total, &exact) != 0) return kinds;
    const SearchResult* results = preview_get_search_results(s);
    for (const std::uint32_t id : ids)
        ++kinds[results[id].kind_code];
    return kinds;
}

// Drawings that another program saved as R2000 DWGs from their DXFs. That writer gives each ATTRIB,
// VERTEX and SEQEND entity mode 2 and no owner (the INSERT or POLYLINE names them), stores an MTEXT
// line spacing factor of 0 where the DXF has none, and lists a few handles twice in the object map
// (an earlier copy of a record, then the record). Each DWG opens as its DXF does, item by item,
// within the same extents, with the same search records and no damage reported.
TEST(DwgTwinSnapshotCorpus, AnotherWritersPairDrawsTheSame) {
    struct Case {
        const char* dwg;
        const char* dxf;
        std::uint32_t segments;
        std::uint32_t curves;
        std::uint32_t texts;
        std::size_t search_records;
    };
    const Case cases[] = {
        // A panel: 20 rows of a wire LINE, its number, a terminal INSERT with two ATTRIBs and an
        // LWPOLYLINE cell, and a two-line MTEXT note every tenth row.
        {"terminals20_r2000.dwg", "terminals20.dxf", 180, 40, 64, 62},
        // A closed 2D POLYLINE of four vertices, a 2D POLYLINE with a bulge, a 3D POLYLINE and a LINE.
        {"polylines_r2000.dwg", "polylines.dxf", 8, 1, 0, 0},
        // A TArch floor plan whose building is proxy graphics (an AC1027 DWG and the DXF its writer
        // saved beside it): the DWG keeps the add-on's entities, the DXF ACAD_PROXY_ENTITY records. One
        // of its MTEXT notes wraps at its width onto a second line.
        {"tarch_gh109_1.dwg", "tarch_gh109_1.dxf", 514, 3, 30, 29},
    };
    const std::filesystem::path folder = test::fixtures_root() / "other_writers";
    if (!std::filesystem::exists(folder)) GTEST_SKIP() << "folder absent: " << folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dwg);
        const std::filesystem::path dwg_path = folder / c.dwg;
        const std::filesystem::path dxf_path = folder / c.dxf;
        const OpenedSnapshot dwg(dwg_path);
        const OpenedSnapshot dxf(dxf_path);
        ASSERT_EQ(dwg.status, 0) << dwg.message;
        ASSERT_EQ(dxf.status, 0) << dxf.message;
        for (const OpenedSnapshot* opened : {&dwg, &dxf}) {
            SCOPED_TRACE(opened == &dwg ? "DWG" : "DXF");
            PreviewSnapshot* s = opened->snapshot;
            EXPECT_EQ(preview_count_segments(s), c.segments);
            EXPECT_EQ(preview_count_curves(s), c.curves);
            EXPECT_EQ(preview_count_texts(s), c.texts);
            ReadSummary summary{};
            ASSERT_EQ(preview_get_read_summary(s, &summary), 0);
            EXPECT_EQ(summary.flags & 2u, 0u) << "damage reported";
            std::size_t records = 0;
            for (const auto& [kind, count] : search_records_by_kind(s))
                records += count;
            EXPECT_EQ(records, c.search_records);
        }
        EXPECT_EQ(search_records_by_kind(dwg.snapshot), search_records_by_kind(dxf.snapshot));

        const PreviewSnapshot& a = *dwg.snapshot;
        const PreviewSnapshot& b = *dxf.snapshot;
        const double tolerance = 1e-9 * std::fmax(std::fmax(b.max_x - b.min_x, b.max_y - b.min_y), 1e-300);
        EXPECT_NEAR(a.min_x, b.min_x, tolerance);
        EXPECT_NEAR(a.min_y, b.min_y, tolerance);
        EXPECT_NEAR(a.max_x, b.max_x, tolerance);
        EXPECT_NEAR(a.max_y, b.max_y, tolerance);
        std::optional<test::DwgTwinPair> documents = test::read_dwg_twin_pair(dwg_path, dxf_path);
        ASSERT_TRUE(documents.has_value());
        const std::vector<Item> dwg_items = snapshot_items(a, item_owners(documents->dwg));
        const std::vector<Item> dxf_items = snapshot_items(b, item_owners(documents->dxf));
        ASSERT_EQ(dwg_items.size(), dxf_items.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < dwg_items.size(); ++i) {
            if (same_item(dwg_items[i], dxf_items[i], tolerance)) continue;
            if (++differing <= 5)
                ADD_FAILURE() << "item " << i << ": DWG " << item_text(dwg_items[i]) << "; DXF "
                              << item_text(dxf_items[i]);
        }
        EXPECT_EQ(differing, 0u);
    }
}

}  // namespace twin_snapshot_test
}  // namespace cad
