#pragma once
// What the wire-number search knows about the circuits of a wiring drawing: the block references
// that carry wire numbers, the drawn wires, the links between locations and the routes found
// between block references.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/geometry/bounding_box.h"
#include "core/geometry/matrix.h"
#include "core/model/document.h"
#include "core/model/handle.h"
#include "core/platform/handle_hash.h"

namespace cad {

namespace platform {
class WorkPool;
}

// The link marking of a drawing's wires and block references: bit 0 link XDATA, bit 1 wire-number
// or node-length blocks.
using DrawingStyle = std::uint8_t;

// A drawn wire: its polyline in drawing order and the handle of the wire entity.
struct CircuitWire {
    std::vector<Point3> points;
    Handle handle = 0;

    bool operator==(const CircuitWire&) const = default;
};

// Two location texts that are connected.
struct NodeLink {
    std::string first;
    std::string second;

    bool operator==(const NodeLink&) const = default;
};

// One wire-number block reference (an INSERT) of a plan. An optional text is absent when its
// attribute is missing or blank; a present one is never empty, except `spec_text`, which may be
// empty once its prefix is removed.
struct WireEndpoint {
    // The reference's box; set only in the per-owner plans.
    std::optional<BoundingBox> extent;
    // The value of the "线号" attribute.
    std::string name;
    // The grouping text; trimmed and with ASCII letters upper-cased it groups the endpoints of a
    // route search.
    std::string wire_number;
    std::optional<std::string> color;
    std::optional<std::string> gauge;
    std::optional<std::string> hole;
    // Label and specification of the block reference that `link_id` names.
    std::optional<std::string> label;
    std::optional<std::string> spec_text;
    std::optional<std::string> location;
    // The id of the reference's "linelinkblk" extended data.
    std::optional<std::int32_t> link_id;
    Handle handle = 0;
    // The insertion point as stored (not transformed).
    Point3 position;

    bool operator==(const WireEndpoint&) const = default;
};

// The plan of a drawing (or of one owner block): its wire-number references, wires and node links.
struct CircuitPlan {
    std::vector<WireEndpoint> endpoints;
    std::vector<CircuitWire> wires;
    // Read only in link mode 2.
    std::vector<NodeLink> node_links;
    // 0: references name their wire through branch attributes; 1: through link points; 2: through
    // node links.
    DrawingStyle link_mode = 0;

    bool operator==(const CircuitPlan&) const = default;
};

// What the route planners read of a wire-number reference, apart from the rest of its endpoint: the
// plans that are only planned (the wire index's plans per owner) keep their endpoints this way.
struct RouteEndpoint {
    std::string wire_number;
    std::optional<std::string> location;
    std::optional<std::int32_t> link_id;
    Handle handle = 0;
    Point3 position;

    bool operator==(const RouteEndpoint&) const = default;
};

// A plan to be planned only: its endpoints as the planners read them, its wires and node links.
// The wires are held elsewhere: the planners read a wire's handle and its first and last points.
struct RoutePlan {
    std::vector<RouteEndpoint> endpoints;
    std::span<const CircuitWire> wires;
    std::vector<NodeLink> node_links;
    DrawingStyle link_mode = 0;
};

// A route found between two endpoints of a plan. `from` is the index in the plan's endpoints of the
// group's first member, `to` that of the other member.
struct CircuitRoute {
    std::string text;
    // The wires on the path, in the order of the plan's wires; empty when no path was found and
    // always in link mode 2.
    std::vector<Handle> wire_handles;
    // At most one polyline, and only in link mode 2.
    std::vector<std::vector<Point3>> paths;
    std::uint64_t from = 0;
    std::uint64_t to = 0;

    bool operator==(const CircuitRoute&) const = default;
};

// A route is complete when it holds wires or a polyline.
inline bool circuit_route_complete(const std::vector<Handle>& wire_handles,
                                   const std::vector<std::vector<Point3>>& paths) {
    return !wire_handles.empty() || !paths.empty();
}

// --- route search ---

struct CircuitEdge {
    Handle wire_handle = 0;
    std::uint64_t start = 0;
    std::uint64_t end = 0;

    bool operator==(const CircuitEdge&) const = default;
};

// Wire ends merged into nodes: an end within 1.0 of a node joins the lowest-numbered such node.
struct CircuitGraph {
    std::vector<Point3> nodes;
    std::vector<CircuitEdge> edges;
};

CircuitGraph build_circuit_graph(const std::vector<CircuitWire>& wires);

// Endpoints grouped by their trimmed, ASCII-upper-cased wire number, in first-appearance order.
struct EndpointGroup {
    std::string text;
    std::vector<std::uint64_t> members;

    bool operator==(const EndpointGroup&) const = default;
};
std::vector<EndpointGroup> group_route_endpoints(const std::vector<WireEndpoint>& endpoints);

enum class WireEnd : std::uint8_t { Start = 0, End = 1 };

struct WireLink {
    Handle wire_handle = 0;
    WireEnd end = WireEnd::Start;

    bool operator==(const WireLink&) const = default;
};

// Link mode 0: the wire and end that the "分支handle" and "分支起始序号" attributes name.
std::optional<WireLink> read_branch_attributes(const Document& document, Handle handle);

// The anchor of an entity for link points: a point's location, a line's start, a circle's or arc's
// centre, a polyline's first vertex, a hatch's first edge, an insertion point.
std::optional<Point3> entity_anchor_point(const Entity& entity);

// Link mode 1: link id -> the nearest wire end within 1.0 of each "LinkPoint" entity (first id
// wins). Entities whose anchor is not finite are skipped with a failure notification.
using LinkPointMap = boost::unordered_flat_map<std::int32_t, WireLink, platform::HandleHash>;
LinkPointMap read_link_points(const Document& document, const CircuitGraph& graph,
                              std::optional<Handle> owner, NotificationList& notifications);

// The wires of the shortest paths between consecutive targets; empty when a pair has no path.
std::vector<Handle> find_route_bfs(const std::vector<CircuitEdge>& edges,
                                   const std::vector<std::uint64_t>& targets);

// What the routes of one build may hold in all: wire handles plus polyline points. Once spent,
// later routes are stored empty and one failure notification is noted.
inline constexpr std::uint64_t ROUTE_OUTPUT_LIMIT = 16'000'000;
inline constexpr const char* ROUTE_LIMIT_TEXT = "图纸线路结果超过安全范围";
struct RouteBudget {
    std::uint64_t left = ROUTE_OUTPUT_LIMIT;
    bool spent = false;
};

// Routes of a plan of link mode 0 or 1: per wire-number group, one route from the first member to
// each other one. A pool, when given, shares the lookups of link points and endpoints; the routes
// and notifications do not depend on it.
// `link_points`, when given, names the entities among which the "LinkPoint" entities of its owners
// lie, in document order: a plan whose owner is among them looks at those entities only, rather
// than at the whole document.
// `ids`, when given, holds the link id of each of those entities' "LinkPoint" data, as read from it.
struct LinkPointCandidates {
    const HandleSet* owners = nullptr;
    const std::vector<const Entity*>* entities = nullptr;
    const std::vector<std::optional<std::int32_t>>* ids = nullptr;
};
std::vector<CircuitRoute> plan_circuit_routes(const Document& document, const CircuitPlan& plan,
                                              const HandleSet* clip_block_handles, RouteBudget& budget,
                                              NotificationList& notifications,
                                              platform::WorkPool* pool = nullptr,
                                              const LinkPointCandidates& link_points = {});
// The same for a plan to be planned only: the routes of a `CircuitPlan` with these endpoints.
std::vector<CircuitRoute> plan_circuit_routes(const Document& document, const RoutePlan& plan,
                                              const HandleSet* clip_block_handles, RouteBudget& budget,
                                              NotificationList& notifications,
                                              platform::WorkPool* pool = nullptr,
                                              const LinkPointCandidates& link_points = {});

// Link mode 2: location key -> insertion point of the first location block of `owner`.
std::unordered_map<std::string, Point3> collect_location_points(const Document& document,
                                                                const std::vector<NodeLink>& links,
                                                                Handle owner,
                                                                NotificationList& notifications);
// The location texts from `from` to `to` over the node links, or none.
std::optional<std::vector<std::string>> find_location_path(const std::vector<NodeLink>& links,
                                                           std::string_view from, std::string_view to);
// Routes of a plan of link mode 2: polylines through the location blocks of `owner`.
std::vector<CircuitRoute> plan_circuit_links(const Document& document, const CircuitPlan& plan, Handle owner,
                                             RouteBudget& budget, NotificationList& notifications);
std::vector<CircuitRoute> plan_circuit_links(const Document& document, const RoutePlan& plan, Handle owner,
                                             RouteBudget& budget, NotificationList& notifications);

}  // namespace cad
