// Polylines and block references of every supported corpus DWG: their counts against the
// manifest's independent reader, none kept unknown, the named ones against their DXF twins by
// handle, and the preview snapshot of each DWG beside its twin's.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/dwg_reader.h"
#include "core/dwg/object_reader/common_data.h"
#include "core/dwg/object_reader/decoder_registry.h"
#include "core/dxf/entities/entity_counts.h"
#include "core/preview/preview.h"
#include "core/preview/preview_snapshot.h"
#include "tests/support/cut_sample.h"
#include "tests/support/dwg_twins.h"
#include "tests/support/fixtures.h"
#include "tests/support/manifest_json.h"

namespace cad {
namespace {

using test::Json;

// Whether ATTRIB records are decoded and joined to their INSERT, which then takes its SEQEND.
bool polyins_attributes_decoded() {
    const DwgDecoderEntry* attrib = dwg_find_decoder(2);
    return attrib && attrib->arm;
}

std::uint64_t polyins_manifest_count(const Json& entities, std::initializer_list<std::string_view> names) {
    std::uint64_t n = 0;
    for (std::string_view name : names)
        if (const Json* value = entities.get(std::string(name)))
            n += static_cast<std::uint64_t>(*value->number());
    return n;
}

std::uint64_t polyins_count(const std::map<std::string, std::uint64_t>& counts, const std::string& name) {
    const auto found = counts.find(name);
    return found == counts.end() ? 0 : found->second;
}

// The record names of these kinds as an unknown entity would carry them.
constexpr std::string_view POLYINS_RECORD_NAMES[] = {
    "INSERT",         "MINSERT",           "LWPOLYLINE", "POLYLINE_2D", "POLYLINE_3D",
    "POLYLINE_PFACE", "POLYLINE_MESH",     "VERTEX_2D",  "VERTEX_3D",   "VERTEX_MESH",
    "VERTEX_PFACE",   "VERTEX_PFACE_FACE", "SEQEND",
};

TEST(DwgPolylinesInsertsCorpus, KindCountsMatchTheIndependentReader) {
    CAD_REQUIRE_CORPUS(root);
    const Json manifest = test::load_manifest(root);
    const Json* files = manifest.get("files");
    ASSERT_NE(files, nullptr);
    const bool attributes = polyins_attributes_decoded();
    for (const std::string& relative : test::supported_corpus_dwgs(root)) {
        SCOPED_TRACE(relative);
        auto output = read_dwg_file(root / relative, nullptr, false);
        ASSERT_TRUE(output) << display_read_error(output.error());
        const Json* file = files->get(relative);
        ASSERT_NE(file, nullptr);
        const Json& entities = *file->get("independent_reader")->get("entities");
        const auto counts = dxf_entity_counts(output->document);
        EXPECT_EQ(polyins_count(counts, "INSERT"), polyins_manifest_count(entities, {"INSERT", "MINSERT"}));
        EXPECT_EQ(polyins_count(counts, "LWPOLYLINE"), polyins_manifest_count(entities, {"LWPOLYLINE"}));
        EXPECT_EQ(polyins_count(counts, "POLYLINE"),
                  polyins_manifest_count(entities,
                                         {"POLYLINE_2D", "POLYLINE_3D", "POLYLINE_PFACE", "POLYLINE_MESH"}));
        EXPECT_EQ(polyins_count(counts, "VERTEX"),
                  polyins_manifest_count(entities, {"VERTEX_2D", "VERTEX_3D", "VERTEX_MESH", "VERTEX_PFACE",
                                                    "VERTEX_PFACE_FACE"}));
        // An INSERT counts its SEQEND once it holds its attributes.
        if (attributes || polyins_manifest_count(entities, {"ATTRIB"}) == 0) {
            EXPECT_EQ(polyins_count(counts, "SEQEND"), polyins_manifest_count(entities, {"SEQEND"}));
        }
        const UnknownRecordCounts unknown = unknown_record_counts(output->document);
        for (std::string_view name : POLYINS_RECORD_NAMES)
            EXPECT_EQ(polyins_count(unknown.entities, std::string(name)), 0u) << name;
    }
}

// ---- Twins -------------------------------------------------------------------------------------

const Entity* polyins_entity(const HandleMap<const Entity*>& index, Handle handle) {
    const auto found = index.find(handle);
    return found == index.end() ? nullptr : found->second;
}

// Every twin entity of these kinds has its DWG entity of the same handle with the same common data
// and values.
TEST(DwgPolylinesInsertsCorpus, TwinEntitiesAgreeByHandle) {
    CAD_REQUIRE_CORPUS(root);
    const auto kinds_compared = [](EntityKind kind) {
        return kind == EntityKind::Insert || kind == EntityKind::LwPolyline ||
               kind == EntityKind::Polyline2D || kind == EntityKind::Polyline3D ||
               kind == EntityKind::PolyfaceMesh || kind == EntityKind::PolygonMesh;
    };
    std::size_t pairs = 0;
    for (const std::string& relative : test::supported_corpus_dwgs(root)) {
        // The twins of these hold other content than their DWG.
        if (relative == "example_r13.dwg" || relative == "example_r14.dwg" || relative == "sample_2000.dwg")
            continue;
        if (!test::dwg_twin_path(root / relative)) continue;
        SCOPED_TRACE(relative);
        const auto pair = test::read_dwg_twin_pair(root / relative);
        ASSERT_TRUE(pair);
        ++pairs;
        const auto dwg = test::twin_entities_by_handle(pair->dwg);
        for (const EntityNode& node : pair->dxf.entities) {
            if (!kinds_compared(node->kind())) continue;
            const Handle handle = entity_common_of(*node).handle;
            const Entity* mine = polyins_entity(dwg, handle);
            if (!mine) {
                ADD_FAILURE() << "no DWG entity 0x" << std::hex << handle;
                continue;
            }
            for (const std::string& line : test::twin_entity_differences(*mine, *node))
                ADD_FAILURE() << "0x" << std::hex << handle << " " << line;
        }
    }
    EXPECT_GT(pairs, 0u);
}

constexpr double POLYINS_DEGREES = std::numbers::pi / 180.0;

TEST(DwgPolylinesInsertsCorpus, NamedEntitiesOfTheExampleDrawings) {
    CAD_REQUIRE_CORPUS(root);
    for (const char* file : {"example_2000.dwg", "example_2004.dwg", "example_2007.dwg", "example_2010.dwg",
                             "example_2013.dwg", "example_2018.dwg"}) {
        SCOPED_TRACE(file);
        auto output = read_dwg_file(root / file, nullptr, false);
        ASSERT_TRUE(output);
        const auto index = test::twin_entities_by_handle(output->document);

        const Entity* bloko = polyins_entity(index, 0x190);
        ASSERT_NE(bloko, nullptr);
        const auto& reference = std::get<Insert>(bloko->as_variant());
        EXPECT_EQ(reference.block_name, "bloko");
        if (polyins_attributes_decoded()) {
            ASSERT_EQ(reference.attributes.size(), 1u);
            EXPECT_EQ(reference.attributes[0].common.handle, 0x192u);
            EXPECT_EQ(test::twin_plain_text(reference.attributes[0].text.value, false),
                      "valoro de la teksto en bloko");
            EXPECT_EQ(reference.seqend_handle, std::optional<Handle>(0x191));
        }

        const Entity* scaled = polyins_entity(index, 0x756);
        ASSERT_NE(scaled, nullptr);
        const auto& insert = std::get<Insert>(scaled->as_variant());
        EXPECT_TRUE(
            test::twin_points_agree(Point3{insert.scale_x, insert.scale_y, insert.scale_z},
                                    Point3{3256.517756985835, -1843.492018676836, 3256.517756985835}));
        EXPECT_TRUE(test::twin_values_agree(insert.rotation, 311.3439199910583 * POLYINS_DEGREES))
            << insert.rotation;

        const Entity* three_d = polyins_entity(index, 0x41A);
        ASSERT_NE(three_d, nullptr);
        const auto& polyline = std::get<Polyline3D>(three_d->as_variant());
        EXPECT_EQ(polyline.flags & 1, 1);
        ASSERT_EQ(polyline.vertices.size(), 4u);
        const auto z5 = std::find_if(polyline.vertices.begin(), polyline.vertices.end(),
                                     [](const Polyline3DVertex& v) { return v.handle == 0x41E; });
        ASSERT_NE(z5, polyline.vertices.end());
        EXPECT_EQ(z5->location.z, 5.0);

        const Entity* pface = polyins_entity(index, 0x4E4);
        ASSERT_NE(pface, nullptr);
        const auto& mesh = std::get<PolyfaceMesh>(pface->as_variant());
        EXPECT_EQ(mesh.vertices.size(), 6u);
        EXPECT_EQ(mesh.faces.size(), 3u);
        EXPECT_TRUE(mesh.seqend_handle.has_value());

        const Entity* lw = polyins_entity(index, 0x75B);
        ASSERT_NE(lw, nullptr);
        const auto& lwpolyline = std::get<LwPolyline>(lw->as_variant());
        EXPECT_EQ(lwpolyline.vertices.size(), 3635u);
        EXPECT_TRUE(std::any_of(lwpolyline.vertices.begin(), lwpolyline.vertices.end(),
                                [](const LwVertex& v) { return std::fabs(v.bulge - 0.52056705) < 5e-9; }));
    }
}

TEST(DwgPolylinesInsertsCorpus, NamedEntitiesOfTheSmallDrawings) {
    CAD_REQUIRE_CORPUS(root);
    for (const char* file : {"2000/entities-2d.dwg", "2000/entities-3d.dwg"}) {
        SCOPED_TRACE(file);
        auto output = read_dwg_file(root / file, nullptr, false);
        ASSERT_TRUE(output);
        const auto index = test::twin_entities_by_handle(output->document);
        const Entity* insert = polyins_entity(index, 0x41);
        ASSERT_NE(insert, nullptr);
        if (polyins_attributes_decoded()) {
            const auto& attributes = std::get<Insert>(insert->as_variant()).attributes;
            ASSERT_EQ(attributes.size(), 1u);
            EXPECT_EQ(attributes[0].common.handle, 0x42u);
            EXPECT_EQ(attributes[0].tag, "ATTR2");
            EXPECT_EQ(attributes[0].text.value, "4");
        }
        const Entity* lw = polyins_entity(index, 0x44);
        ASSERT_NE(lw, nullptr);
        EXPECT_EQ(std::get<LwPolyline>(lw->as_variant()).elevation, 2.0);
    }
    {
        SCOPED_TRACE("2000/PolyLine2D.dwg");
        auto output = read_dwg_file(root / "2000/PolyLine2D.dwg", nullptr, false);
        ASSERT_TRUE(output);
        const Document& document = output->document;
        const auto index = test::twin_entities_by_handle(document);
        const Entity* entity = polyins_entity(index, 0x1FF);
        ASSERT_NE(entity, nullptr);
        const auto& polyline = std::get<Polyline2D>(entity->as_variant());
        EXPECT_EQ(polyline.flags & 1, 1);
        ASSERT_EQ(polyline.vertices.size(), 2u);
        for (const Polyline2DVertex& v : polyline.vertices) {
            EXPECT_EQ(v.bulge, 1.0);
            EXPECT_EQ(v.start_width, 0.5);
            EXPECT_EQ(v.end_width, 0.5);
        }
        const BlockRecord* owner = nullptr;
        for (const auto& entry : document.block_records)
            if (entry.record.handle == polyline.common.owner) owner = &entry.record;
        ASSERT_NE(owner, nullptr);
        EXPECT_EQ(owner->name, "_DOT");
    }
}

// ---- Across versions ---------------------------------------------------------------------------

// The polylines of a drawing as text: kind, closed flag and each vertex's point and bulge.
std::string polyins_polyline_text(const Document& document) {
    std::ostringstream out;
    out.precision(12);
    for (const EntityNode& node : document.entities) {
        if (const auto* lw = std::get_if<LwPolyline>(&node->as_variant())) {
            out << "lw " << lw->closed;
            for (const LwVertex& v : lw->vertices)
                out << " (" << v.x << " " << v.y << " " << v.bulge << ")";
        } else if (const auto* p2 = std::get_if<Polyline2D>(&node->as_variant())) {
            out << "2d " << (p2->flags & 1);
            for (const Polyline2DVertex& v : p2->vertices)
                out << " (" << v.location.x << " " << v.location.y << " " << v.bulge << ")";
        } else if (const auto* p3 = std::get_if<Polyline3D>(&node->as_variant())) {
            out << "3d " << (p3->flags & 1);
            for (const Polyline3DVertex& v : p3->vertices)
                out << " (" << v.location.x << " " << v.location.y << " " << v.location.z << ")";
        } else {
            continue;
        }
        out << "\n";
    }
    return out.str();
}

TEST(DwgPolylinesInsertsCorpus, PolylineDrawingsAgreeAcrossVersions) {
    CAD_REQUIRE_CORPUS(root);
    for (const char* name : {"Donut.dwg", "Polygon.dwg", "Polyline.dwg", "PolyLine3D.dwg"}) {
        SCOPED_TRACE(name);
        std::string first;
        for (const char* year : {"2000", "2004", "2007", "2010", "2013", "2018"}) {
            auto output = read_dwg_file(root / year / name, nullptr, false);
            ASSERT_TRUE(output) << year;
            const std::string text = polyins_polyline_text(output->document);
            EXPECT_FALSE(text.empty()) << year;
            if (first.empty()) {
                first = text;
            } else {
                EXPECT_EQ(text, first) << year;
            }
        }
        if (std::string_view(name) == "Donut.dwg") {
            // A closed polyline of two half circles.
            EXPECT_EQ(first.substr(0, first.find(' ', 3)), "lw 1") << first;
            EXPECT_EQ(std::count(first.begin(), first.end(), '('), 2) << first;
            EXPECT_NE(first.find(" 1)"), std::string::npos) << first;
        }
    }
}

// ---- Cut records ---------------------------------------------------------------------------------

// Every record of these kinds in the two example drawings, cut after each byte of its own data,
// still decodes: the arm returns its entity or vertex, never faults, and reads nothing beyond the cut.
TEST(DwgPolylinesInsertsCorpus, EveryRecordCutAtEveryByteStillDecodes) {
    const test::CutSample cut_sample;
    CAD_REQUIRE_CORPUS(root);
    for (const char* file : {"example_2000.dwg", "example_2018.dwg"}) {
        SCOPED_TRACE(file);
        auto output = read_dwg_file(root / file, nullptr, false);
        ASSERT_TRUE(output);
        ASSERT_TRUE(output->details && output->details->object_reader);
        const DwgObjectReader& reader = *output->details->object_reader;
        std::size_t records = 0;
        for (const Handle handle : dwg_object_map_handles(reader)) {
            const std::int64_t offset = reader.object_map.at(handle);
            const auto type = dwg_peek_object_type(reader, static_cast<std::uint64_t>(offset));
            if (!type) continue;
            const DwgDecoderEntry* entry = dwg_find_decoder(*type);
            if (!entry || (!entry->vertex && !(entry->arm && *type != 2))) continue;
            auto record = dwg_read_object_record(reader, static_cast<std::uint64_t>(offset));
            ASSERT_TRUE(record);
            DwgEntityCommonData common = dwg_read_entity_common(record->streams, *type);
            ++records;
            DwgEntityArmContext context;
            context.family = reader.family;
            context.version = reader.version;
            const std::uint64_t start = record->streams.main.next_byte_index;
            for (std::uint64_t cut = start; cut <= record->streams.main.length; ++cut) {
                if (!cut_sample.take(handle, cut, start, record->streams.main.length)) continue;
                DwgStreamSet streams = record->streams;
                const auto cut_reader = [cut](DwgBitReader& r) {
                    r.length = std::min(r.length, cut);
                    r.next_byte_index = std::min(r.next_byte_index, r.length);
                };
                cut_reader(streams.main);
                if (streams.handles) cut_reader(*streams.handles);
                if (streams.text) cut_reader(*streams.text);
                if (entry->vertex) {
                    EXPECT_TRUE(entry->vertex(streams, EntityCommon(common.common), context))
                        << std::hex << handle;
                } else {
                    EXPECT_TRUE(entry->arm(streams, EntityCommon(common.common), context))
                        << std::hex << handle;
                }
            }
        }
        EXPECT_GT(records, 30u);
    }
}

// ---- Snapshots ---------------------------------------------------------------------------------

struct PolyinsSnapshot {
    std::int32_t status = 0;
    std::uint32_t segments = 0;
    std::vector<std::u16string> texts;
};

PolyinsSnapshot polyins_open(const std::filesystem::path& path) {
    std::u16string units;
    for (const char c : path.string())
        units.push_back(static_cast<unsigned char>(c));
    PreviewSnapshot* snapshot = nullptr;
    PolyinsSnapshot out;
    out.status =
        preview_open_drawing(reinterpret_cast<const std::uint16_t*>(units.c_str()), &snapshot, nullptr);
    if (out.status != PREVIEW_OK) return out;
    out.segments = preview_count_segments(snapshot);
    const std::uint16_t* pool = preview_get_text_chars(snapshot);
    for (std::uint32_t i = 0; i < preview_count_texts(snapshot); ++i) {
        const SceneText& t = preview_get_texts(snapshot)[i];
        out.texts.emplace_back(pool + t.first_unit, pool + t.first_unit + t.unit_count);
    }
    std::sort(out.texts.begin(), out.texts.end());
    preview_release_snapshot(snapshot);
    return out;
}

// Whether the reader decodes every entity kind the DWG holds (by the registry's arms; block markers
// and SEQENDs, which draw nothing of their own, count as decoded): such a pair must open to the same
// snapshot as its twin. Viewports do not count: a drawing with an empty model space shows its paper
// space, whose viewports are drawn. A LAYOUTPRINTCONFIG record draws nothing either, but one in model
// space leaves it not empty, so that the other blocks are not shown in its place (0x359 of
// 2000/PolyLine2D.dwg, which its twin does not hold): its drawings are listed, not compared.
bool polyins_only_decoded_kinds(const Json& entities) {
    static const std::set<std::string> MARKERS = {"BLOCK", "ENDBLK", "SEQEND"};
    for (const auto& entry_of_kind : *entities.object()) {
        const std::string& name = entry_of_kind.first;
        if (MARKERS.count(name)) continue;
        const auto entries = dwg_decoder_entries();
        const auto entry = std::find_if(entries.begin(), entries.end(),
                                        [&](const DwgDecoderEntry& e) { return e.dxf_name == name; });
        if (entry == entries.end() || (!entry->arm && !entry->vertex)) return false;
    }
    return true;
}

// Each DWG and its twin open with the same status, texts and segment count. Pairs holding kinds
// that are still read as unknown are listed with their differences; pairs of decoded kinds alone
// must agree.
TEST(DwgPolylinesInsertsCorpus, SnapshotsMatchTheTwins) {
    CAD_REQUIRE_CORPUS(root);
    const Json manifest = test::load_manifest(root);
    const Json* files = manifest.get("files");
    ASSERT_NE(files, nullptr);
    std::size_t checked = 0;
    for (const std::string& relative : test::supported_corpus_dwgs(root)) {
        // r14/Leader's twin holds its multileader as an ACAD_PROXY_ENTITY, drawn from its proxy graphics.
        if (relative == "example_r13.dwg" || relative == "example_r14.dwg" || relative == "r14/Leader.dwg")
            continue;
        const auto twin = test::dwg_twin_path(root / relative);
        if (!twin) continue;
        const PolyinsSnapshot dwg = polyins_open(root / relative);
        const PolyinsSnapshot dxf = polyins_open(*twin);
        std::ostringstream differences;
        if (dwg.status != dxf.status) differences << " status " << dwg.status << " vs " << dxf.status;
        if (dwg.segments != dxf.segments)
            differences << " segments " << dwg.segments << " vs " << dxf.segments;
        if (dwg.texts != dxf.texts)
            differences << " texts " << dwg.texts.size() << " vs " << dxf.texts.size();
        const Json* file = files->get(relative);
        ASSERT_NE(file, nullptr) << relative;
        // The R14 twin of r14/Leader.dwg holds its MULTILEADER as an ACAD_PROXY_ENTITY, which draws
        // nothing: the pair is listed, not compared.
        const bool decoded = relative != "r14/Leader.dwg" &&
                             polyins_only_decoded_kinds(*file->get("independent_reader")->get("entities"));
        // The writer stored the helix's curve in each file as a spline of its own: both trace the
        // same helix, sampled into different numbers of segments.
        const bool curve_stored_apart = relative == "2007/Helix.dwg";
        if (decoded && !curve_stored_apart) {
            ++checked;
            EXPECT_TRUE(differences.str().empty()) << relative << ":" << differences.str();
        } else if (!differences.str().empty()) {
            std::cout << "[ snapshot ] " << relative << " differs from its twin:" << differences.str()
                      << "\n";
        }
    }
    EXPECT_GT(checked, 0u);
}

}  // namespace
}  // namespace cad
