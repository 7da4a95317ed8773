// Hostile wiring drawings: huge arrays and fans as terminal blocks, long chains, crowded points and
// non-finite coordinates. Each build ends, bounded, with its notifications.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "core/search/circuit_plan.h"
#include "core/search/render_model.h"
#include "tests/search/search_support.h"

namespace cad {
namespace {

using namespace testing_search;

// The caller chooses the handle, so terminals can name a wire without its return value, as the
// chain test does. The extended data has an application name and no items.
Handle limits_wire(Document& document, Handle handle, std::vector<LwVertex> vertices) {
    LwPolyline polyline = default_lwpolyline();
    polyline.common.handle = handle;
    polyline.vertices = std::move(vertices);
    add_xdata(polyline.common, "路径");
    return add(document, std::move(polyline));
}

// Ties a terminal to one end of a wire by three attributes: the wire number, the wire's handle in
// upper-case hex without a prefix (0x500 becomes "500"), and the end. Terminals meant to be joined
// get the same number.
Handle limits_terminal(Document& document, const std::string& number, Handle wire, const char* end,
                       Insert insert = reference("T")) {
    insert.attributes.push_back(attribute("线号", number));
    char hex[32];
    std::snprintf(hex, sizeof hex, "%llX", static_cast<unsigned long long>(wire));
    insert.attributes.push_back(attribute("分支handle", hex));
    insert.attributes.push_back(attribute("分支起始序号", end));
    return add(document, std::move(insert));
}

std::size_t limits_count(const std::vector<std::string>& messages, const std::string& message) {
    return static_cast<std::size_t>(std::count(messages.begin(), messages.end(), message));
}

// 65535 x 65535 cells make 4,294,836,225 copies of the block, far too many to visit one by one.
// The build is expected to say so once and still route the wire between its two terminals.
TEST(WireIndexLimits, HugeArrayTerminal) {
    Document document = new_document();
    const Handle block = new_block(document, "T");
    Line line;
    line.end = {1, 1, 0};
    add_to(document, block, line);
    Insert huge = reference("T");
    huge.row_count = 65535;
    huge.column_count = 65535;
    huge.row_spacing = huge.column_spacing = 1;
    const Handle wire = limits_wire(document, 0x500, {{0, 0}, {10, 0}});
    limits_terminal(document, "1", wire, "START", huge);
    limits_terminal(document, "1", wire, "END");
    // The document is moved into the build, so the messages have to be read from built.document
    // afterwards.
    const SearchIndexBuild built = build(std::move(document));
    const std::vector<std::string> messages = failure_messages(built.document);
    EXPECT_EQ(limits_count(messages, BLOCK_BOX_LIMIT_TEXT), 1u);
    // An ASSERT ends the test here when there are no records, since the next line takes the first
    // one.
    ASSERT_FALSE(built.state->index.records.empty());
    const SearchRecord& wire_record = built.state->index.records[0];
    EXPECT_EQ(wire_record.wire_part().entity_handles, (std::vector<Handle>{0x500}));
    // The array's box was never built: its terminal keeps the widened insertion point.
    EXPECT_EQ(wire_record.wire_part().terminals[0].bounds, (BoundingBox{{-8, -8, -8}, {8, 8, 8}}));
}

// Each level places the one below it ten times, so 32 blocks with 310 references between them
// stand for 10^31 lines once L31 is expanded.
TEST(WireIndexLimits, DeepFanTerminal) {
    Document document = new_document();
    Handle owner = new_block(document, "L0");
    Line line;
    line.end = {1, 1, 0};
    add_to(document, owner, line);
    for (int level = 1; level < 32; ++level) {
        owner = new_block(document, "L" + std::to_string(level));
        for (int i = 0; i < 10; ++i)
            add_to(document, owner, reference("L" + std::to_string(level - 1), i, 0));
    }
    const Handle wire = limits_wire(document, 0x500, {{0, 0}, {10, 0}});
    limits_terminal(document, "1", wire, "START", reference("L31"));
    limits_terminal(document, "1", wire, "END");
    const SearchIndexBuild built = build(std::move(document));
    EXPECT_EQ(limits_count(failure_messages(built.document), BLOCK_BOX_LIMIT_TEXT), 1u);
    EXPECT_FALSE(built.state->index.records.empty());
}

// Wire i runs from x = 10i to 10(i + 1), so each wire ends where the next one starts and all
// 20,000 form one line. The terminals share number 1, each at the start of its own wire.
TEST(WireIndexLimits, LongChainOfOneWireNumber) {
    Document document = new_document();
    new_block(document, "T");
    constexpr int count = 20000;
    for (int i = 0; i < count; ++i)
        limits_wire(document, 0x100000 + i, {{10.0 * i, 0}, {10.0 * (i + 1), 0}});
    for (int i = 0; i < count; ++i)
        limits_terminal(document, "1", 0x100000 + i, "START");
    const SearchIndexBuild built = build(std::move(document));
    const std::vector<std::string> messages = failure_messages(built.document);
    EXPECT_EQ(limits_count(messages, ROUTE_LIMIT_TEXT), 1u);
    // One record per routed pair, the routes past the cap stored empty.
    std::size_t wires = 0;
    std::size_t routed = 0;
    std::uint64_t handles = 0;
    for (const SearchRecord& record : built.state->index.records) {
        if (record.kind != SearchRecordKind::Wire) continue;
        ++wires;
        if (record.wire_part().has_route) ++routed;
        handles += record.wire_part().entity_handles.size();
    }
    // 20,000 terminals of one number give 19,999 pairs, and each keeps its record whether or not
    // its route was stored. The two bounds on `routed` show that the cap fell partway. The last
    // check adds up the handles of all wire records, not those of a single route.
    EXPECT_EQ(wires, static_cast<std::size_t>(count - 1));
    EXPECT_GT(routed, 0u);
    EXPECT_LT(routed, wires);
    EXPECT_LE(handles, ROUTE_OUTPUT_LIMIT);
}

// The short wires run from (0, 0) to (0.5, 0.5), about 0.71 apart, and the far wire starts at the
// second point. The route is expected to hold the far wire alone although the first terminal names
// a short one, so the two points have to count as one.
TEST(WireIndexLimits, CrowdedWireEnds) {
    Document document = new_document();
    new_block(document, "T");
    constexpr int count = 50000;  // 100,000 wire ends at one point
    for (int i = 0; i < count; ++i)
        limits_wire(document, 0x100000 + i, {{0, 0}, {0.5, 0.5}});
    const Handle far = limits_wire(document, 0x500, {{0.5, 0.5}, {100, 0}});
    limits_terminal(document, "1", 0x100000, "START");
    limits_terminal(document, "1", far, "END");
    const SearchIndexBuild built = build(std::move(document));
    ASSERT_FALSE(built.state->index.records.empty());
    EXPECT_EQ(built.state->index.records[0].wire_part().entity_handles, (std::vector<Handle>{far}));
}

TEST(WireIndexLimits, NonFiniteWiresAndLinkPoints) {
    Document document = new_document();
    new_block(document, "T");
    LwPolyline wire = default_lwpolyline();
    wire.vertices = {{0, 0}, {10, 0}};
    add_xdata(wire.common, "llentxtid");
    add(document, wire);
    LwPolyline bad = wire;
    bad.vertices[1].y = NOT_A_NUMBER;
    add(document, bad);
    Point link;
    link.location = {NOT_A_NUMBER, 0, 0};
    add_xdata(link.common, "LinkPoint", {XDataItem::int32(0), XDataItem::int32(7)});
    add(document, link);
    // Two terminals of the same number are enough for a record, which the last check expects to be
    // without a route.
    for (int i = 0; i < 2; ++i) {
        Insert terminal = reference("T", 0, -5);
        terminal.attributes.push_back(attribute("线号", "1"));
        add_xdata(terminal.common, "linelinkblk", {XDataItem::int32(1), XDataItem::int32(7)});
        add(document, terminal);
    }
    const SearchIndexBuild built = build(std::move(document));
    EXPECT_EQ(built.state->index.plan.link_mode, 1);
    EXPECT_EQ(built.state->index.plan.wires.size(), 1u);
    // The plan keeps after the build only what a selection's highlight reads, its wires: the two
    // terminals' endpoints went with their room.
    EXPECT_EQ(built.state->index.plan.endpoints.capacity(), 0u);
    const std::vector<std::string> messages = failure_messages(built.document);
    // Two entities carry a NaN, the second polyline and the link point, and two messages are
    // expected.
    EXPECT_EQ(messages.size(), 2u);
    // Only one bit is tested, so other flags do not matter: a value of 3 would pass and a value of
    // 1 would not.
    EXPECT_EQ(built.state->load_summary.flags & 2, 2u);
    ASSERT_FALSE(built.state->index.records.empty());
    EXPECT_FALSE(built.state->index.records[0].wire_part().has_route);
}

}  // namespace
}  // namespace cad
