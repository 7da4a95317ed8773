// Circuit routes: branch attributes, the wire graph, link points, the route planners of the three
// link modes and the location paths.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/search/circuit_plan.h"
#include "tests/search/search_support.h"

namespace cad {
namespace {

using namespace testing_search;

// An empty tag leaves its attribute out altogether, while a tag with an empty value still adds the
// attribute. The insert has its wire number 1 in both cases.
Insert routes_branch_insert(const std::string& handle_tag, const std::string& handle_value,
                            const std::string& end_tag, const std::string& end_value) {
    Insert insert = reference("T");
    insert.attributes.push_back(attribute("线号", "1"));
    if (!handle_tag.empty()) insert.attributes.push_back(attribute(handle_tag, handle_value));
    if (!end_tag.empty()) insert.attributes.push_back(attribute(end_tag, end_value));
    return insert;
}

TEST(CircuitRoutes, BranchAttributes) {
    struct Case {
        const char* handle_tag;
        const char* handle;
        const char* end_tag;
        const char* end;
        std::optional<WireLink> link;
    };
    const auto start = [](Handle h) { return WireLink{h, WireEnd::Start}; };
    const auto end = [](Handle h) { return WireLink{h, WireEnd::End}; };
    // Tags and values are matched without regard to case or outer blanks, and the handle is read
    // as hexadecimal. A leading plus or lower-case 0x is accepted, but 0X is not. Leading zeros do
    // not count towards the size, so 18 digits ending in 1F give 0x1F, while a 1 followed by 16
    // zeros passes 64 bits and gives no link. For the end, "backend" counts as End and "both" as
    // Start.
    const Case cases[] = {
        {"分支handle", "2A0", "分支起始序号", "START", start(0x2A0)},
        {" 分支HANDLE ", " 1f ", " 分支起始序号 ", "end", end(0x1F)},
        {"分支handle", "0X1F", "分支起始序号", "START", std::nullopt},
        {"分支handle", "0x0x1F", "分支起始序号", "START", start(0x1F)},
        {"分支handle", "+1f", "分支起始序号", "START", start(0x1F)},
        {"分支handle", "+", "分支起始序号", "START", std::nullopt},
        {"分支handle", "-1", "分支起始序号", "START", std::nullopt},
        {"分支handle", "0x", "分支起始序号", "START", std::nullopt},
        {"分支handle", "1G", "分支起始序号", "START", std::nullopt},
        {"分支handle", "00000000000000001F", "分支起始序号", "START", start(0x1F)},
        {"分支handle", "10000000000000000", "分支起始序号", "START", std::nullopt},
        {"分支handle", "FFFFFFFFFFFFFFFF", "分支起始序号", "START", start(0xFFFFFFFFFFFFFFFFull)},
        {"分支handle", "1F", "分支起始序号", "backend", end(0x1F)},
        {"分支handle", "1F", "分支起始序号", "both", start(0x1F)},
        {"分支handle", "1F", "分支起始序号", "none", std::nullopt},
        {"分支handle", "1F", "分支起始序号", " ", std::nullopt},
        {"分支handle", "1F", "", "", std::nullopt},
        {"", "", "分支起始序号", "START", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.handle) + " / " + c.end);
        Document document = new_document();
        const Handle handle = add(document, routes_branch_insert(c.handle_tag, c.handle, c.end_tag, c.end));
        EXPECT_EQ(read_branch_attributes(document, handle), c.link);
    }
    Document document = new_document();
    // A handle that the document does not hold gives no link instead of an error.
    EXPECT_EQ(read_branch_attributes(document, 0x999), std::nullopt);
}

TEST(CircuitRoutes, GraphMergesEndsIntoTheFirstNodeWithinOne) {
    // Nodes are numbered as ends come in, start before end. Wire 1 makes nodes 0 and 1, wire 2
    // joins 1 and makes 2, wire 3 makes 3, and the NaN ends of wires 5 and 6 make 4 and 5. The end
    // of wire 6 lies 0.6 off node 2 in x and y, a squared distance of 0.72, so it joins that node.
    const std::vector<CircuitWire> wires = {
        {{{0, 0, 0}, {10, 0, 0}}, 1},
        {{{10.5, 0.5, 0}, {20, 0, 0}}, 2},         // joins node 1
        {{{5, 5, 0}}, 3},                          // one point: a loop on a new node
        {{}, 4},                                   // no points: no edge
        {{{0.9, 0, 0}, {NOT_A_NUMBER, 0, 0}}, 5},  // joins node 0; NaN never merges
        {{{NOT_A_NUMBER, 0, 0}, {19.4, 0.6, 0}}, 6},
        {{{10.9, 0, 0}, {10, 1.0, 0}}, 7},  // within 1.0 of node 1 (squared distance exactly 1)
    };
    const CircuitGraph graph = build_circuit_graph(wires);
    // Each edge is the wire's handle, its start node and its end node. Handle 4 is absent because
    // a wire without points gives no edge.
    const std::vector<CircuitEdge> edges = {{1, 0, 1}, {2, 1, 2}, {3, 3, 3}, {5, 0, 4}, {6, 5, 2}, {7, 1, 1}};
    EXPECT_EQ(graph.edges, edges);
    EXPECT_EQ(graph.nodes.size(), 6u);
    // Ends above one another merge only within 1.0 in z as well.
    const CircuitGraph stacked = build_circuit_graph({
        {{{0, 0, 0}, {10, 0, 0}}, 1},
        {{{0, 0, 2}, {0.5, 0.5, 5}}, 2},   // 2.0 and more above node 0: new nodes
        {{{0, 0, 1}, {0, 0.5, -0.5}}, 3},  // within 1.0 of nodes 0 and 2: the lower wins
        {{{10, 0, -3}, {0.5, 0.5, 4.5}}, 4},
    });
    // The start of wire 3 is exactly 1.0 from both node 0 and node 2 and takes 0. The start of
    // wire 4 is 3.0 below node 1 and becomes node 4; its end is 0.5 below node 3 and joins it.
    const std::vector<CircuitEdge> stacked_edges = {{1, 0, 1}, {2, 2, 3}, {3, 0, 0}, {4, 4, 3}};
    EXPECT_EQ(stacked.edges, stacked_edges);
    EXPECT_EQ(stacked.nodes.size(), 5u);
}

// The graph of `wires` as merged end by end over every node: an end joins the lowest-numbered node
// within 1.0 whose column of 1.0 by 1.0 (floored x and y) is one of the nine around the end's.
std::vector<CircuitEdge> routes_merged_over_all_nodes(const std::vector<CircuitWire>& wires) {
    std::vector<Point3> nodes;
    const auto near = [](const Point3& a, const Point3& b) {
        const auto finite = [](const Point3& p) {
            return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
        };
        // A point with a NaN or infinite coordinate is near nothing, not even an equal point, so
        // each such end gets a node of its own.
        if (!finite(a) || !finite(b)) return false;
        const double dx = a.x - b.x;
        const double dy = a.y - b.y;
        const double dz = a.z - b.z;
        // The distance alone is not enough: rounding can bring a distance of slightly more than
        // 1.0 down to 1.0 while the floored coordinates are two apart. The column test turns such
        // a pair down.
        return dx * dx + dy * dy + dz * dz <= 1.0 && std::abs(std::floor(a.x) - std::floor(b.x)) <= 1.0 &&
               std::abs(std::floor(a.y) - std::floor(b.y)) <= 1.0;
    };
    const auto merge = [&](const Point3& p) -> std::uint64_t {
        // Scanning upwards and stopping at the first hit is what makes the lowest-numbered node
        // win when several are in reach.
        for (std::uint64_t n = 0; n < nodes.size(); ++n) {
            if (near(nodes[n], p)) return n;
        }
        // A node keeps the position of the end that made it. Ends that join later do not move it,
        // so the order of the wires affects the result.
        nodes.push_back(p);
        return nodes.size() - 1;
    };
    std::vector<CircuitEdge> edges;
    for (const CircuitWire& wire : wires) {
        // Also needed before front() and back(), which are undefined on an empty vector.
        if (wire.points.empty()) continue;
        const std::uint64_t start = merge(wire.points.front());
        const std::uint64_t end = merge(wire.points.back());
        edges.push_back({wire.handle, start, end});
    }
    return edges;
}

TEST(CircuitRoutes, GraphMergesWithinTheNineColumnsAroundAnEnd) {
    const double tiny = 1e-17;  // 1.0 - (-tiny) rounds to 1.0: within 1.0, two columns apart
    struct Case {
        const char* name;
        Point3 first;
        Point3 second;
        bool merged;
    };
    // A tiny negative number floors to column -1, so 1.0 and -tiny are two columns apart although
    // their distance rounds to 1.0. The diagonal pair that merges has a squared distance of 0.72,
    // the one too far apart 2.0. At 1e17 neighbouring doubles are 16 apart, which makes that pair
    // the closest distinct one there, and 1e20 is beyond the range of a 64-bit integer.
    const Case cases[] = {
        {"two columns apart, rounded to 1.0 in x", {1.0, 0, 0}, {-tiny, 0, 0}, false},
        {"the same, the other way", {-tiny, 0, 0}, {1.0, 0, 0}, false},
        {"two columns apart, rounded to 1.0 in y", {0, 1.0, 0}, {0, -tiny, 0}, false},
        {"next columns across zero", {-tiny, 0, 0}, {0.9, 0, 0}, true},
        {"next columns, one block", {0.5, 0, 0}, {1.5, 0, 0}, true},
        {"next columns, two blocks", {1.9, 0, 0}, {2.9, 0, 0}, true},
        {"next columns below zero", {-2.0, 0, 0}, {-1.0, 0, 0}, true},
        {"diagonal columns", {-0.3, -0.3, 0}, {0.3, 0.3, 0}, true},
        {"diagonal, too far", {-0.5, 0.5, 0}, {0.5, -0.5, 0}, false},
        {"far out, the same point", {1e20, -1e20, 0}, {1e20, -1e20, 0}, true},
        {"far out, apart", {1e17, 0, 0}, {1e17 + 16, 0, 0}, false},
        {"minus zero", {-0.0, -0.0, 0}, {0.0, 0.9, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The far ends at 100 and 200 are out of reach of everything else, so only the two first
        // points can merge.
        const std::vector<CircuitWire> wires = {{{c.first, {100, 100, 0}}, 1},
                                                {{c.second, {200, 200, 0}}, 2}};
        const CircuitGraph graph = build_circuit_graph(wires);
        ASSERT_EQ(graph.edges.size(), 2u);
        // The starts are the points under test: sharing a node number means that they merged.
        EXPECT_EQ(graph.edges[1].start == graph.edges[0].start, c.merged);
        EXPECT_EQ(graph.edges, routes_merged_over_all_nodes(wires));
    }
    // Many ends close to the columns' borders, in a scrambled order.
    std::vector<CircuitWire> wires;
    // Added to a whole number from -3 to 3, these put ends on a column border or close to it. The
    // tiny offsets survive only at 0, since 1.0 + 1e-17 rounds back to 1.0.
    const double offsets[] = {-tiny, 0.0, tiny, 0.25, 0.5, 0.999};
    // A fixed seed gives the same numbers on each run, so a failure can be repeated.
    std::uint64_t seed = 7;
    const auto next = [&] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        // The low bits of such a generator repeat after short periods, and the callers take small
        // remainders, so only the upper 31 bits are used.
        return seed >> 33;
    };
    for (Handle h = 1; h <= 600; ++h) {
        const auto coordinate = [&] {
            return static_cast<double>(static_cast<int>(next() % 7) - 3) + offsets[next() % 6];
        };
        // A z of 0 or 1 puts some starts exactly 1.0 above other ends, which is still within
        // reach.
        const Point3 a{coordinate(), coordinate(), static_cast<double>(next() % 2)};
        const Point3 b{coordinate(), coordinate(), 0};
        wires.push_back({{a, b}, h});
    }
    // With 1200 ends crowded into a few columns, many have several nodes in reach. Equal edge
    // lists show that the same node is picked each time, not just that the same ends merge.
    EXPECT_EQ(build_circuit_graph(wires).edges, routes_merged_over_all_nodes(wires));
}

TEST(CircuitRoutes, BreadthFirstRoutes) {
    // 0 -1- 1 -2- 2 -3- 3, and a shortcut 0 -4- 3; a loop wire 5 on node 1; node 4 is apart.
    const std::vector<CircuitEdge> edges = {{1, 0, 1}, {2, 1, 2}, {3, 2, 3}, {4, 0, 3}, {5, 1, 1}};
    struct Case {
        std::vector<std::uint64_t> targets;
        std::vector<Handle> wires;
    };
    // Targets are joined pair by pair. For 2, 0, 3 the first pair gives wires 1 and 2 and the
    // second gives wire 4. Nodes 0 and 2 are also two wires apart by way of node 3, but the route
    // over wires 1 and 2 is the one expected. The result follows the order of the edges, not of
    // travel: going from 2 to 0 crosses wire 2 first. A repeated or single target needs no wires.
    const Case cases[] = {
        {{0, 2}, {1, 2}}, {{0, 3}, {4}}, {{2, 0, 3}, {1, 2, 4}}, {{1, 1}, {}},
        {{0}, {}},        {{0, 4}, {}},  {{0, 2, 4}, {}},  // one pair without a path empties the whole result
    };
    for (const Case& c : cases)
        EXPECT_EQ(find_route_bfs(edges, c.targets), c.wires) << c.targets.size();
}

EndpointGroup routes_group(std::string text, std::vector<std::uint64_t> members) {
    return {std::move(text), std::move(members)};
}

// Wire numbers are grouped without regard to case or outer blanks. A group takes the trimmed
// spelling of its first member, so " a1 " and "A1" give "a1", and groups stand in the order of
// their first members. The members are indexes into the endpoint list.
TEST(CircuitRoutes, EndpointGroups) {
    std::vector<WireEndpoint> endpoints(5);
    endpoints[0].wire_number = " a1 ";
    endpoints[1].wire_number = "B";
    endpoints[2].wire_number = "A1";
    endpoints[3].wire_number = "\xE3\x80\x80";  // blank: skipped
    endpoints[4].wire_number = "b";
    EXPECT_EQ(group_route_endpoints(endpoints),
              (std::vector<EndpointGroup>{routes_group("a1", {0, 2}), routes_group("B", {1, 4})}));
}

// The plan as a plan to be planned only: what the planners read of each endpoint.
RoutePlan routes_route_plan(const CircuitPlan& plan) {
    RoutePlan route_plan;
    // The order of the endpoints is kept, because routes name their ends by index and the results
    // of both plans are compared whole.
    for (const WireEndpoint& e : plan.endpoints)
        route_plan.endpoints.push_back({e.wire_number, e.location, e.link_id, e.handle, e.position});
    route_plan.wires = plan.wires;
    route_plan.node_links = plan.node_links;
    route_plan.link_mode = plan.link_mode;
    return route_plan;
}

// A mode-0 plan over wires drawn in model space, endpoints named by their branch attributes.
struct RoutesPlanDrawing {
    Document document = new_document();
    CircuitPlan plan;
    // Handles of the endpoints that are to be matched to a node by position; filled by clip() and
    // handed to the planner.
    HandleSet clips;

    Handle wire(Handle handle, std::vector<Point3> points) {
        // The wire goes into the plan only; nothing is added to the document for it.
        plan.wires.push_back({std::move(points), handle});
        return handle;
    }
    // `wire` is the attribute's text and is read as hexadecimal, so "11" names the wire 0x11. The
    // insert goes into the document and the endpoint into the plan, tied by the handle. The number
    // under test is the endpoint's, as the insert has wire number 1 throughout.
    Handle endpoint(const std::string& number, const std::string& wire, const std::string& end,
                    Point3 at = {}) {
        Insert insert = routes_branch_insert("分支handle", wire, "分支起始序号", end);
        insert.insertion = at;
        const Handle handle = add(document, insert);
        WireEndpoint e;
        e.name = number;
        e.wire_number = number;
        e.handle = handle;
        e.position = at;
        plan.endpoints.push_back(e);
        return handle;
    }
    Handle clip(const std::string& number, Point3 at) {
        // Empty values for the handle and the end give no branch link, which leaves the position
        // as the way to a node.
        const Handle handle = endpoint(number, "", "", at);
        clips.insert(handle);
        return handle;
    }
    std::vector<CircuitRoute> routes() {
        // The planner takes the budget by reference and lowers `left` as it hands out wires, so
        // each run needs a fresh one.
        RouteBudget budget;
        NotificationList notes;
        std::vector<CircuitRoute> routes = plan_circuit_routes(document, plan, &clips, budget, notes);
        // The same plan with its endpoints as the planners read them plans the same.
        RouteBudget same_budget;
        NotificationList same_notes;
        EXPECT_EQ(plan_circuit_routes(document, routes_route_plan(plan), &clips, same_budget, same_notes),
                  routes);
        // Both forms of the plan have to use up the same amount as well as give the same routes.
        EXPECT_EQ(same_budget.left, budget.left);
        return routes;
    }
};

TEST(CircuitRoutes, BranchAttributePlans) {
    RoutesPlanDrawing d;
    // Listed before 0x11 although the route for number 7 starts on 0x11, which lets the expected
    // order of the handles show plan order rather than travel order.
    d.wire(0x10, {{100, 0, 0}, {200, 0, 0}});
    d.wire(0x11, {{0, 0, 0}, {100, 0, 0}});
    d.wire(0x12, {{0, 50, 0}, {100, 50, 0}});
    d.wire(0x13, {{0, 100, 0}, {10, 100, 0}});
    d.wire(0x14, {{10.5, 100, 0}, {20, 100, 0}});
    d.wire(0x15, {{30, 200, 0}, {31.5, 200, 0}});
    d.endpoint("7", "11", "START");
    d.endpoint("7", "10", "END");    // path 0x11, 0x10: listed in plan order
    d.endpoint("7", "12", "START");  // not connected
    d.endpoint("8", "11", "START");
    d.endpoint("8", "11", "START");  // the same node: no wires
    d.endpoint("9", "13", "START");
    // The clip is 0.5 and 0.2 off the end of wire 0x14 at (20, 100), a squared distance of 0.29,
    // and no other node is near.
    d.clip("9", {20.5, 100.2, 0});  // one node within 1.0
    d.endpoint("6", "15", "START");
    // It lies 0.75 from both ends of wire 0x15, which are 1.5 apart and therefore separate nodes.
    // With two candidates none is chosen, and the route stays empty.
    d.clip("6", {30.75, 200, 0});    // two nodes within 1.0: unresolved
    d.endpoint("5", "99", "START");  // a wire the plan lacks
    d.endpoint("5", "10", "START");
    const std::vector<CircuitRoute> routes = d.routes();
    struct Expected {
        const char* text;
        std::uint64_t from;
        std::uint64_t to;
        std::vector<Handle> wires;
    };
    // Routes run from the first endpoint of a number to each later one, so three endpoints
    // numbered 7 give two routes. The indexes count through the whole plan, not within a group. A
    // pair that cannot be joined still gets its route, with no wires.
    const Expected expected[] = {
        {"7", 0, 1, {0x10, 0x11}}, {"7", 0, 2, {}}, {"8", 3, 4, {}},
        {"9", 5, 6, {0x13, 0x14}}, {"6", 7, 8, {}}, {"5", 9, 10, {}},
    };
    // The loop indexes `expected` by the routes' count, so a differing size has to end the test
    // here.
    ASSERT_EQ(routes.size(), std::size(expected));
    for (std::size_t i = 0; i < routes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(routes[i].text, expected[i].text);
        EXPECT_EQ(routes[i].from, expected[i].from);
        EXPECT_EQ(routes[i].to, expected[i].to);
        EXPECT_EQ(routes[i].wire_handles, expected[i].wires);
        EXPECT_TRUE(routes[i].paths.empty());
    }
}

TEST(CircuitRoutes, RouteOutputCap) {
    RoutesPlanDrawing d;
    d.wire(0x10, {{0, 0, 0}, {10, 0, 0}});
    d.wire(0x11, {{10, 0, 0}, {20, 0, 0}});
    d.endpoint("1", "10", "START");
    d.endpoint("1", "11", "END");
    d.endpoint("1", "10", "END");
    RouteBudget budget;
    // The first route, from (0, 0) to (20, 0), takes both wires and uses up the budget. The second
    // needs only wire 0x10, but nothing is left for it.
    budget.left = 2;
    NotificationList notes;
    // Called directly because routes() would plan with a default budget.
    const std::vector<CircuitRoute> routes = plan_circuit_routes(d.document, d.plan, &d.clips, budget, notes);
    RouteBudget same_budget;
    same_budget.left = 2;
    NotificationList same_notes;
    EXPECT_EQ(plan_circuit_routes(d.document, routes_route_plan(d.plan), &d.clips, same_budget, same_notes),
              routes);
    EXPECT_EQ(same_notes.entries.size(), 1u);
    // The route past the cap stays in the list with its ends but without wires, so the number of
    // routes does not depend on the budget.
    ASSERT_EQ(routes.size(), 2u);
    EXPECT_EQ(routes[0].wire_handles, (std::vector<Handle>{0x10, 0x11}));
    EXPECT_TRUE(routes[1].wire_handles.empty());  // one more wire would pass the cap
    ASSERT_EQ(notes.entries.size(), 1u);
    EXPECT_EQ(notes.entries[0].message, ROUTE_LIMIT_TEXT);
}

TEST(CircuitRoutes, LinkPoints) {
    Document document = new_document();
    const Handle model = document.header.model_space_block_handle;
    // The start at 10.4 joins the end at 10, so the nodes are 0 at x = 0, 1 at x = 10 and 2 at x =
    // 20. The wire with the higher handle is placed first on purpose.
    const CircuitGraph graph =
        build_circuit_graph({{{{0, 0, 0}, {10, 0, 0}}, 0x21}, {{{10.4, 0, 0}, {20, 0, 0}}, 0x20}});
    const auto link_point = [&](Point3 at, std::int32_t id, Handle owner) {
        Point p;
        p.location = at;
        p.common.owner = owner;
        // The link id is the last of the three items. The map is keyed by it.
        add_xdata(p.common, "LinkPoint", {XDataItem::int32(0), XDataItem::int16(3), XDataItem::int32(id)});
        return add(document, p);
    };
    link_point({0.5, 0, 0}, 1, model);           // start of 0x21
    link_point({10.3, 0, 0}, 2, model);          // node 1 holds the end of 0x21 and the start of 0x20
    link_point({20, 0.2, 0}, 1, model);          // id 1 again: the first one stays
    link_point({NOT_A_NUMBER, 0, 0}, 3, model);  // skipped, noted
    link_point({50, 0, 0}, 4, model);            // no node within 1.0
    link_point({20, 0, 0}, 5, new_block(document, "OTHER"));  // another owner
    Line named;
    named.start = {20, 0, 0};
    named.common.owner = model;
    add_xdata(named.common, "linkpoint", {XDataItem::int32(0), XDataItem::int32(6)});  // the name is exact
    add(document, named);
    NotificationList notes;
    const LinkPointMap links = read_link_points(document, graph, model, notes);
    // Only ids 1 and 2 remain: 3 has no usable position, 4 no node, 5 another owner, and 6 a name
    // that differs in case.
    EXPECT_EQ(links.size(), 2u);
    EXPECT_EQ(links.at(1), (WireLink{0x21, WireEnd::Start}));
    // Node 1 belongs to both wires, and the answer is 0x20 although 0x21 comes first in the graph.
    EXPECT_EQ(links.at(2), (WireLink{0x20, WireEnd::Start}));
    // Has to be checked before the next call, which is given the same list. Only the NaN position
    // is noted; a repeated id or a point without a node is dropped silently.
    EXPECT_EQ(notes.entries.size(), 1u);
    // Without an owner the points of every block count, which adds id 5 at the end of wire 0x20.
    EXPECT_EQ(read_link_points(document, graph, std::nullopt, notes).size(), 3u);
}

TEST(CircuitRoutes, AnchorPoints) {
    Hatch hatch;
    hatch.elevation = 3;
    hatch.boundary_paths.push_back({});
    HatchSplineEdge spline;
    // The 1 here differs from the elevation of 3, so the expected anchor (7, 8, 3) shows that z
    // comes from the hatch and not from the control point.
    spline.control_points = {{7, 8, 1}};
    hatch.boundary_paths[0].edges.push_back(spline);
    LwPolyline empty = default_lwpolyline();
    struct Case {
        const char* name;
        Entity entity;
        std::optional<Point3> anchor;
    };
    Line line;
    line.start = {1, 2, 3};
    Circle circle;
    circle.center = {4, 5, 6};
    // No anchor is expected for a polyline without vertices, which has no point to give, nor for a
    // text, although it has a position.
    const Case cases[] = {
        {"line", Entity{line}, Point3{1, 2, 3}},         {"circle", Entity{circle}, Point3{4, 5, 6}},
        {"hatch", Entity{hatch}, Point3{7, 8, 3}},       {"empty polyline", Entity{empty}, std::nullopt},
        {"text", Entity{text("x", 1, 1)}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(entity_anchor_point(c.entity), c.anchor) << c.name;
}

NodeLink routes_link(std::string a, std::string b) {
    return {std::move(a), std::move(b)};
}

TEST(CircuitRoutes, LocationPaths) {
    // The spellings vary in case and blanks on purpose: "P2" and "p2", or " P3" and "P3", have to
    // count as one location. The link from P4 to itself leads nowhere else.
    const std::vector<NodeLink> links = {routes_link("P1", "P2"), routes_link("p2", " P3"),
                                         routes_link("P4", "P4"), routes_link("P3", "P5")};
    using Path = std::optional<std::vector<std::string>>;
    struct Case {
        const char* from;
        const char* to;
        Path path;
    };
    // Links can be followed both ways. Each step is spelled as in the link that was crossed, so P3
    // comes out as " P3" when reached from P1 but as "P3" when reached from P5. A location is its
    // own path, and one that no link reaches gives none.
    const Case cases[] = {
        {"P1", "p1", Path{{"P1"}}},
        {"P1", "P3", Path{{"P1", "P2", " P3"}}},
        {"P5", "P1", Path{{"P5", "P3", "p2", "P1"}}},
        {"P1", "P4", std::nullopt},
        {"P4", "P4", Path{{"P4"}}},
        {" P1", "P1", Path{{" P1"}}},  // different lengths: the search starts and ends at once
        {"P1", "P9", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(find_location_path(links, c.from, c.to), c.path) << c.from << " -> " << c.to;
}

TEST(CircuitRoutes, LocationBlocks) {
    Document document = new_document();
    const Handle model = document.header.model_space_block_handle;
    const auto block = [&](Point3 at, std::vector<Attribute> attributes, const char* name = "LOC",
                           Handle owner = 0) {
        Insert insert = reference(name, at.x, at.y);
        insert.attributes = std::move(attributes);
        // An owner of 0 stands for model space, so only the block meant for another owner has to
        // name one.
        insert.common.owner = owner == 0 ? model : owner;
        add(document, insert);
    };
    block({1, 0, 0}, {attribute("位置", "P1"), attribute("线号", "7")});  // a wire-number block
    block({2, 0, 0}, {attribute("线号", " "), attribute("位置", "p1")});  // blank wire number: a location
    block({3, 0, 0}, {attribute("位置", "P1")});                          // the second P1: ignored
    block({4, 0, 0}, {attribute("位置", ""), attribute("e1", "P2")});     // falls back to E1
    block({5, 0, 0}, {attribute("位置", "P3")}, "节点长度");              // node-length block
    block({6, 0, 0}, {attribute("位置", "P3")}, "LOC", new_block(document, "OTHER"));  // another owner
    block({NOT_A_NUMBER, 0, 0}, {attribute("位置", "P4")});                            // skipped, noted
    block({8, 0, 0}, {attribute("位置", "P5")});                                       // not linked
    const std::vector<NodeLink> links = {routes_link("P1", "P2"), routes_link("P3", "P4")};
    NotificationList notes;
    const auto points = collect_location_points(document, links, model, notes);
    // P1 and P2 remain. P3 is named only by the node-length block and by the block of another
    // owner, and P4 only by the block at NaN, which gives the single note.
    EXPECT_EQ(points.size(), 2u);
    // The block at x = 2 wins: the one at x = 1 has a wire number and the one at x = 3 comes
    // later. It is found under "P1" although its attribute reads "p1".
    EXPECT_EQ(points.at("P1"), (Point3{2, 0, 0}));
    EXPECT_EQ(points.at("P2"), (Point3{4, 0, 0}));
    EXPECT_EQ(notes.entries.size(), 1u);
    // Without links no location is wanted, so the blocks are not collected at all.
    EXPECT_TRUE(collect_location_points(document, {}, model, notes).empty());
}

TEST(CircuitRoutes, NodeLinkPlans) {
    Document document = new_document();
    const Handle model = document.header.model_space_block_handle;
    // Only the middle location needs a block, as a path takes its first and last points from the
    // endpoints' own positions.
    Insert middle = reference("LOC", 150, 80);
    middle.attributes.push_back(attribute("位置", "P2"));
    middle.common.owner = model;
    add(document, middle);
    CircuitPlan plan;
    plan.link_mode = 2;
    plan.node_links = {routes_link("P1", "P2"), routes_link("P2", "P3")};
    const auto endpoint = [&](const char* number, std::optional<std::string> location, Point3 at) {
        WireEndpoint e;
        e.name = e.wire_number = number;
        e.location = std::move(location);
        e.position = at;
        plan.endpoints.push_back(e);
    };
    // All five share one number, so each of the other four is joined to this first endpoint.
    endpoint("1", "P1", {0, 0, 0});
    endpoint("1", "P3", {300, 0, 0});
    endpoint("1", "p1", {5, 5, 0});
    endpoint("1", std::nullopt, {9, 9, 0});
    endpoint("1", "P7", {9, 9, 0});
    RouteBudget budget;
    NotificationList notes;
    const std::vector<CircuitRoute> routes = plan_circuit_links(document, plan, model, budget, notes);
    RouteBudget same_budget;
    EXPECT_EQ(plan_circuit_links(document, routes_route_plan(plan), model, same_budget, notes), routes);
    using Paths = std::vector<std::vector<Point3>>;
    // From P1 to P3 the path bends at the P2 block. P1 and "p1" are the same location, which
    // leaves a straight line between the two endpoints. An endpoint without a location, or at P7,
    // which no link names, gets a route without paths.
    const Paths expected[] = {{{{0, 0, 0}, {150, 80, 0}, {300, 0, 0}}}, {{{0, 0, 0}, {5, 5, 0}}}, {}, {}};
    ASSERT_EQ(routes.size(), std::size(expected));
    for (std::size_t i = 0; i < routes.size(); ++i) {
        EXPECT_EQ(routes[i].paths, expected[i]) << i;
        EXPECT_TRUE(routes[i].wire_handles.empty());
        // `from` is endpoint 0 throughout, so the routes' targets are endpoints 1 to 4 in order.
        EXPECT_EQ(routes[i].to, i + 1);
    }
    // The middle location of another owner does not count.
    EXPECT_TRUE(
        plan_circuit_links(document, plan, new_block(document, "OTHER"), budget, notes)[0].paths.empty());
}

}  // namespace
}  // namespace cad
