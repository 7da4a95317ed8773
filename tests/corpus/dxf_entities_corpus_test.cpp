// Whole-file checks of the entity and block readers against a plain pair scan of each corpus DXF.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dxf/document_reader.h"
#include "core/dxf/entities/entity_counts.h"
#include "core/platform/mapped_file.h"
#include "tests/support/fixtures.h"

namespace cad {
namespace {

constexpr double PI = 3.141592653589793;

std::unique_ptr<DxfPairReader> open_reader(const std::filesystem::path& path) {
    auto opened = platform::MappedFile::open(path);
    if (auto* error = std::get_if<platform::MappedFileError>(&opened)) {
        ADD_FAILURE() << path << ": " << error->message;
        return nullptr;
    }
    auto reader = dxf_open_pair_reader(std::move(std::get<platform::MappedFile>(opened)));
    if (!reader) {
        ADD_FAILURE() << path << ": " << display_read_error(reader.error());
        return nullptr;
    }
    return std::move(*reader);
}

std::optional<DxfReadResult> read_document(const std::filesystem::path& path) {
    DxfReadOptions options;
    options.reader = open_reader(path);
    if (!options.reader) return std::nullopt;
    auto read = dxf_read_document(std::move(options));
    if (!read) {
        ADD_FAILURE() << path << ": " << display_read_error(read.error());
        return std::nullopt;
    }
    return std::move(*read);
}

// The code-0 names inside the ENTITIES and BLOCKS sections, counted.
std::map<std::string, std::uint64_t> scan_entity_names(const std::filesystem::path& path) {
    std::map<std::string, std::uint64_t> counts;
    auto reader = open_reader(path);
    if (!reader) return counts;
    bool in_section = false;
    bool after_section = false;
    for (;;) {
        auto next = reader->next_pair();
        if (!next || !next->has_value()) break;
        const DxfPair& pair = **next;
        if (pair.code == 0) {
            after_section = pair.text == "SECTION";
            if (pair.text == "ENDSEC") in_section = false;
            if (in_section) ++counts[pair.text];
            continue;
        }
        if (after_section && pair.code == 2) in_section = pair.text == "ENTITIES" || pair.text == "BLOCKS";
        after_section = false;
    }
    return counts;
}

std::vector<std::filesystem::path> corpus_files(const std::filesystem::path& root) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const auto ext = entry.path().extension();
        if (ext == ".dxf" || ext == ".dxfb") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Distinct non-zero handles; block lists resolve and do not overlap; attributes owned by inserts.
void check_handles(const Document& d) {
    std::set<Handle> handles;
    std::size_t count = 0;
    for (const EntityNode& node : d.entities) {
        const Handle h = entity_common_of(*node).handle;
        EXPECT_NE(h, 0u);
        handles.insert(h);
        ++count;
        if (const auto* insert = std::get_if<Insert>(node.get())) {
            for (const Attribute& a : insert->attributes) {
                EXPECT_NE(a.common.handle, 0u);
                EXPECT_EQ(a.common.owner, h);
                handles.insert(a.common.handle);
                ++count;
            }
        }
    }
    EXPECT_EQ(handles.size(), count) << "duplicate handles";
    std::set<Handle> listed;
    for (const auto& entry : d.block_records) {
        const BlockRecord& record = entry.record;
        for (const Handle h : record.entity_handles) {
            const Entity* e = entity_by_handle(d, h);
            ASSERT_NE(e, nullptr) << record.name << " lists " << h;
            EXPECT_EQ(entity_common_of(*e).handle, h);
            EXPECT_TRUE(listed.insert(h).second) << "handle " << h << " listed twice";
        }
    }
}

TEST(DxfEntitiesCorpus, CountsMatchThePairScan) {
    CAD_REQUIRE_CORPUS(root);
    for (const auto& path : corpus_files(root)) {
        const std::string relative = std::filesystem::relative(path, root).generic_string();
        SCOPED_TRACE(relative);
        const auto read = read_document(path);
        ASSERT_TRUE(read);
        const Document& d = read->document;
        for (const Notification& n : d.notifications.entries) {
            EXPECT_EQ(n.message.find("Entity not supported"), std::string::npos) << n.message;
        }
        check_handles(d);
        auto counts = dxf_entity_counts(d);
        if (relative == "example_2018.dxfb") {
            const std::map<std::string, std::uint64_t> expected{
                {"ARC", 1},        {"ATTDEF", 3}, {"ATTRIB", 1},   {"BLOCK", 5},   {"CIRCLE", 1},
                {"ELLIPSE", 1},    {"ENDBLK", 5}, {"HATCH", 1},    {"INSERT", 9},  {"LINE", 12},
                {"LWPOLYLINE", 9}, {"MTEXT", 1},  {"POINT", 13},   {"RAY", 1},     {"REGION", 1},
                {"SPLINE", 1},     {"TEXT", 1},   {"VIEWPORT", 2}, {"WIPEOUT", 1}, {"XLINE", 1},
                {"SEQEND", 1}};
            EXPECT_EQ(counts, expected);
            continue;
        }
        auto scan = scan_entity_names(path);
        EXPECT_EQ(counts["SEQEND"], scan["SEQEND"]);
        counts.erase("SEQEND");
        scan.erase("SEQEND");
        EXPECT_EQ(counts, scan);
    }
}

template <class T>
const T* entity_of(const Document& d, Handle h) {
    const Entity* e = entity_by_handle(d, h);
    return e ? std::get_if<T>(e) : nullptr;
}

TEST(DxfEntitiesCorpus, ValuesOfKnownEntities) {
    CAD_REQUIRE_CORPUS(root);
    {
        const auto read = read_document(root / "2000/entities-2d.dxf");
        ASSERT_TRUE(read);
        const Document& d = read->document;
        const auto* insert = entity_of<Insert>(d, 0x41);
        ASSERT_NE(insert, nullptr);
        EXPECT_EQ(insert->block_name, "BLOCK2");
        ASSERT_EQ(insert->attributes.size(), 1u);
        EXPECT_EQ(insert->attributes[0].tag, "ATTR2");
        EXPECT_EQ(insert->attributes[0].value, "4");
        EXPECT_EQ(insert->attributes[0].common.owner, 0x41u);
        EXPECT_NEAR(insert->attributes[0].rotation, PI / 2, 1e-9);
        const auto* scaled = entity_of<Insert>(d, 0x36);
        ASSERT_NE(scaled, nullptr);
        EXPECT_EQ(scaled->scale_x, 0.5);
        EXPECT_EQ(scaled->scale_y, 0.5);
        EXPECT_NEAR(scaled->rotation, PI / 6, 1e-12);
        const auto* definition = entity_of<AttributeDefinition>(d, 0x3B);
        ASSERT_NE(definition, nullptr);
        EXPECT_EQ(definition->tag, "ATTR1");
        EXPECT_EQ(definition->prompt, "PROMPT");
        EXPECT_EQ(definition->value, "3");
        EXPECT_EQ(definition->height, 0.2);
        const auto* trace = entity_of<Solid>(d, 0x30);
        ASSERT_NE(trace, nullptr);
        EXPECT_TRUE(trace->dwg_flag);
        EXPECT_EQ(trace->corner_1.z, 2.0);
        EXPECT_EQ(trace->corner_4.z, 2.0);
    }
    {
        const auto read = read_document(root / "example_2000.dxf");
        ASSERT_TRUE(read);
        const Document& d = read->document;
        const auto* mesh = entity_of<PolyfaceMesh>(d, 0x4E4);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->vertices.size(), 6u);
        EXPECT_EQ(mesh->faces.size(), 3u);
        const auto* p3 = entity_of<Polyline3D>(d, 0x41A);
        ASSERT_NE(p3, nullptr);
        EXPECT_EQ(p3->vertices.size(), 4u);
        EXPECT_EQ(p3->flags & 1, 1);
        const auto* spline = entity_of<Spline>(d, 0x16E);
        ASSERT_NE(spline, nullptr);
        EXPECT_EQ(spline->knots.size(), 12u);
        EXPECT_EQ(spline->control_points.size(), 8u);
        EXPECT_EQ(spline->fit_points.size(), 6u);
        EXPECT_TRUE(spline->planar);
        EXPECT_FALSE(spline->closed || spline->periodic || spline->rational || spline->linear);
    }
    {
        const auto read = read_document(root / "example_r12.dxf");
        ASSERT_TRUE(read);
        const auto* p2 = entity_of<Polyline2D>(read->document, 0x75B);
        ASSERT_NE(p2, nullptr);
        EXPECT_EQ(p2->vertices.size(), 3635u);
        EXPECT_EQ(p2->flags & 1, 1);
    }
    {
        const auto read = read_document(root / "2007/Donut.dxf");
        ASSERT_TRUE(read);
        const auto* lw = entity_of<LwPolyline>(read->document, 0x1C2);
        ASSERT_NE(lw, nullptr);
        EXPECT_TRUE(lw->closed);
        ASSERT_EQ(lw->vertices.size(), 2u);
        EXPECT_EQ(lw->vertices[0].bulge, 1.0);
        EXPECT_EQ(lw->vertices[1].bulge, 1.0);
    }
}

TEST(DxfEntitiesCorpus, BinaryGivesTheSameEntitiesAsText) {
    CAD_REQUIRE_CORPUS(root);
    const auto text = read_document(root / "example_2000.dxf");
    const auto binary = read_document(root / "example_2000.dxfb");
    ASSERT_TRUE(text && binary);
    const auto& a = text->document.entities;
    const auto& b = binary->document.entities;
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        const EntityCommon& ca = entity_common_of(*a[i]);
        const EntityCommon& cb = entity_common_of(*b[i]);
        SCOPED_TRACE(i);
        EXPECT_EQ(a[i]->kind(), b[i]->kind());
        EXPECT_EQ(ca.handle, cb.handle);
        EXPECT_EQ(ca.owner, cb.owner);
        EXPECT_EQ(ca.layer, cb.layer);
        if (const auto* la = std::get_if<Line>(a[i].get())) {
            const auto& lb = std::get<Line>(*b[i]);
            EXPECT_NEAR(la->start.x, lb.start.x, 1e-12 * std::max(1.0, std::fabs(la->start.x)));
            EXPECT_NEAR(la->end.y, lb.end.y, 1e-12 * std::max(1.0, std::fabs(la->end.y)));
        }
    }
}

}  // namespace
}  // namespace cad

namespace cad {
namespace {

// Reads the file cut at `count` offsets spread over its length; every cut reads or fails cleanly.
void read_cuts(const std::filesystem::path& path, int count) {
    auto opened = platform::MappedFile::open(path);
    ASSERT_TRUE(std::holds_alternative<platform::MappedFile>(opened));
    const auto& file = std::get<platform::MappedFile>(opened);
    const std::vector<std::uint8_t> bytes(file.data(), file.data() + file.size());
    for (int i = 1; i <= count; ++i) {
        const std::size_t cut =
            bytes.size() * static_cast<std::size_t>(i) / static_cast<std::size_t>(count + 1);
        auto reader = dxf_open_pair_reader(
            platform::MappedFile::from_bytes(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + cut)));
        if (!reader) continue;
        DxfReadOptions options;
        options.reader = std::move(*reader);
        options.lenient = true;
        (void)dxf_read_document(std::move(options));
    }
}

TEST(DxfEntitiesCorpus, CutFilesReadCleanly) {
    CAD_REQUIRE_CORPUS(root);
    read_cuts(root / "2000/entities-2d.dxf", 300);
    read_cuts(root / "example_2018.dxfb", 300);
}

}  // namespace
}  // namespace cad
