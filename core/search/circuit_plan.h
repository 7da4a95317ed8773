#pragma once
// What the wire-number search knows about the circuits of a wiring drawing: the block references
// that carry wire numbers, the drawn wires, the links between locations and the routes found
// between block references.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/geometry/bounding_box.h"
#include "core/geometry/matrix.h"
#include "core/model/handle.h"

namespace cad {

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

}  // namespace cad
