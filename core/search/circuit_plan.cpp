/*
 * Finds which wires connect drawing endpoints that share a wire number. Wire ends lying within 1.0
 * of each other are merged into nodes through a hashed grid, wires become edges, and endpoints are
 * mapped to nodes by clip position, branch attributes or link points. A breadth-first search from
 * the first endpoint of a group then yields one route per further member. A second path does the
 * same over named location links, turning the walk into a polyline through the blocks found for
 * those names. Both draw on a shared route budget, so the order in which groups are handled
 * decides which routes are filled once it runs out.
 */
#include "core/search/circuit_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <limits>
#include <span>
#include <unordered_set>

#include "core/model/reader_lookups.h"
#include "core/platform/pool_memory.h"
#include "core/platform/unicode.h"
#include "core/platform/work_pool.h"
#include "core/search/insert_attributes.h"
#include "core/search/render_model.h"

namespace cad {

namespace {

// An insert with a non-blank value under this tag is passed over when location blocks are
// collected, as is any insert of the block named on the next line.
constexpr std::string_view PLAN_TAG_WIRE = "线号";
constexpr std::string_view PLAN_NODE_LENGTH_BLOCK = "节点长度";
// Doubles as "not reached" in the search tree and as the end of a grid list. Being the largest
// value, it is also the neutral start for std::min over node numbers.
constexpr std::uint64_t NO_NODE = std::numeric_limits<std::uint64_t>::max();

// Grid columns come from casting a floored coordinate to an integer, which is undefined for NaN,
// so points pass through here before they are filed or looked up.
bool plan_finite(const Point3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

double squared_distance(const Point3& a, const Point3& b) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    const double dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

bool within_one(const Point3& a, const Point3& b) {
    return squared_distance(a, b) <= 1.0;  // false for NaN
}

// The link id of an entity's "LinkPoint" data (the application named in exactly this case).
std::optional<std::int32_t> link_point_id(const EntityCommon& common) {
    if (!common.extras.stored()) return std::nullopt;
    // The first application with this name settles the result, even if it yields no second
    // integer; later ones with the same name are not looked at.
    for (const XDataApplicationView application : common.extras->extended_data.applications())
        if (application.name == "LinkPoint") return second_int32(application);
    return std::nullopt;
}

// Two location texts mean the same place when these keys match: " e1" and "E1 " both give "E1".
// Letters outside ASCII keep their case.
std::string location_key(std::string_view text) {
    return platform::to_ascii_upper(platform::trim_white_space(text));
}

// The test subtracts b from the maximum instead of adding first, so it cannot wrap itself. With a
// at the maximum less 1 and b = 3, a exceeds the maximum less 3 and the result is the maximum.
std::uint64_t plan_saturating_sum(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                             : a + b;
}

std::string skipped_coordinates_message(const char* what, Handle handle) {
    return std::string("CAD ") + what + " with non-finite coordinates skipped at handle " +
           std::to_string(handle);
}

// Nodes in columns of 1.0 by 1.0 in x and y: the lowest-numbered node within 1.0 of a point, or all
// of them. A column holds nodes of every z; the distance test sorts them out.
//
// A node is near a point when it lies within 1.0 and its column is one of the nine around the
// point's. The columns are filed in blocks of 2 by 2, so that those nine lie in the four blocks
// around the point's column rather than in nine filings of their own: a lookup finds four blocks
// and leaves out the nodes of the seven columns that only share a block with the nine.
class NodeGrid {
public:
    // The grid works on the caller's vector and appends to it in merge, so that vector must
    // outlive the grid. Nodes are referred to by index, which is why a reallocation does no harm.
    explicit NodeGrid(std::vector<Point3>& nodes) : nodes_(nodes) {}

    // The lowest-numbered node within 1.0, or NO_NODE.
    std::uint64_t first_within(const Point3& p) const {
        std::uint64_t best = NO_NODE;
        visit_near(p, [&](std::uint64_t node) { best = std::min(best, node); });
        return best;
    }

    // The count lets the caller tell a unique hit from an ambiguous one; `first` is the
    // lowest-numbered hit, or NO_NODE when the count is 0.
    std::size_t count_within(const Point3& p, std::uint64_t& first) const {
        std::size_t count = 0;
        first = NO_NODE;
        visit_near(p, [&](std::uint64_t node) {
            ++count;
            first = std::min(first, node);
        });
        return count;
    }

    // The node of a wire end: an existing one within 1.0, or a new one.
    std::uint64_t merge(const Point3& p) {
        // An end is compared with the node's stored position, not with other ends merged there, so
        // the order of wires matters. For ends at x = 0, 0.9 and 1.8 in that order, 0.9 joins the
        // node at 0, but 1.8 is too far from 0 and starts a new node.
        const std::uint64_t found = first_within(p);
        if (found != NO_NODE) return found;
        // A non-finite point also ends up here, since the lookup finds nothing for it. It gets a
        // node of its own that is never filed, so no other end can join it.
        nodes_.push_back(p);
        const std::uint64_t node = nodes_.size() - 1;
        file(node);
        return node;
    }

    // Room for `count` nodes, filed or merged, without growing on the way.
    void reserve(std::size_t count) {
        nodes_.reserve(count);
        next_in_cell_.reserve(count);
        cells_.reserve(count);
    }

    // Files an existing node in its column without merging.
    void file(std::uint64_t node) {
        const Point3& p = nodes_[node];
        if (!plan_finite(p)) return;
        // Grows to the full node count rather than by one, because non-finite nodes are skipped
        // above and leave gaps. New slots hold NO_NODE, so the first node of a block already ends
        // its list.
        if (next_in_cell_.size() <= node) next_in_cell_.resize(nodes_.size(), NO_NODE);
        // A block is a list threaded through `next_in_cell_`, newest first.
        const auto [cell, inserted] = cells_.try_emplace(block_of(cell_of(p.x), cell_of(p.y)), node);
        // The new node goes in front of the old head: filing 0, 3 and 5 in one block gives 5, 3,
        // 0, NO_NODE. A node must be filed once only, since a second filing would link the list
        // back into itself and a lookup would not end.
        if (!inserted) {
            next_in_cell_[node] = cell->second;
            cell->second = node;
        }
    }

    // Calls f with every node within 1.0 of p, in no particular order; none for a non-finite p.
    template <class F>
    void visit_near(const Point3& p, F&& f) const {
        if (!plan_finite(p)) return;
        const std::int64_t cx = cell_of(p.x);
        const std::int64_t cy = cell_of(p.y);
        // The blocks of columns cx - 1 and cx + 1 are next to each other, and hold cx between them.
        const CellKey first = block_of(cx - 1, cy - 1);
        // Two blocks per axis cover the three columns needed. For p.x = 4.3 the column is 4,
        // columns 3 to 5 are wanted, and the blocks are 1 and 2, which hold columns 2 to 5. Column
        // 2 is the extra one that the column test below leaves out.
        for (std::int64_t bx = first.x; bx <= first.x + 1; ++bx) {
            for (std::int64_t by = first.y; by <= first.y + 1; ++by) {
                const auto found = cells_.find(CellKey{bx, by});
                if (found == cells_.end()) continue;
                for (std::uint64_t node = found->second; node != NO_NODE; node = next_in_cell_[node]) {
                    const Point3& q = nodes_[node];
                    if (!within_one(q, p)) continue;
                    // The distance test alone does not settle this, because differences are
                    // rounded. With p.x = -1e-20 in column -1 and q.x = 1.0 in column 1, the
                    // difference rounds to exactly 1.0. Dropping such a node keeps the result
                    // independent of which columns happen to share a block.
                    if (std::abs(cell_of(q.x) - cx) > 1 || std::abs(cell_of(q.y) - cy) > 1) continue;
                    f(node);
                }
            }
        }
    }

private:
    // Casting a double beyond the int64 range is undefined, so huge values fold into one far
    // column on either side. Half the integer limit leaves room for the neighbouring columns cx -
    // 1 and cx + 1. Distant points that fold together are still told apart by the distance test.
    static std::int64_t cell_of(double v) {
        const double f = std::floor(v);
        if (f <= -9.0e18) return std::numeric_limits<std::int64_t>::min() / 2;
        if (f >= 9.0e18) return std::numeric_limits<std::int64_t>::max() / 2;
        return static_cast<std::int64_t>(f);
    }
    struct CellKey {
        std::int64_t x, y;
        bool operator==(const CellKey&) const = default;
    };
    // The block of 2 by 2 columns that holds column (x, y).
    static CellKey block_of(std::int64_t x, std::int64_t y) { return {x >> 1, y >> 1}; }
    // Coordinates come from files: the columns are hashed with the process's seed.
    struct CellHash {
        using is_avalanching = void;
        std::uint64_t seed = platform::handle_hash_seed();
        std::size_t operator()(const CellKey& k) const {
            // x is mixed before y is added, so swapped pairs such as (1, 2) and (2, 1) do not
            // simply add up to the same input.
            const std::uint64_t h = platform::mix64(static_cast<std::uint64_t>(k.x) ^ seed);
            return static_cast<std::size_t>(platform::mix64(h + static_cast<std::uint64_t>(k.y)));
        }
    };

    // Shared with the owner of the graph: a merge through the grid is what adds nodes to it.
    std::vector<Point3>& nodes_;
    // Per block its newest node; per node the one filed before it in its block, or NO_NODE.
    boost::unordered_flat_map<CellKey, std::uint64_t, CellHash> cells_;
    std::vector<std::uint64_t> next_in_cell_;
};

// Per node: (edge index, neighbour), in edge order, the lists end to end in one array.
struct Adjacency {
    std::vector<std::size_t> first;  // per node, then one past the last list
    std::vector<std::pair<std::uint64_t, std::uint64_t>> entries;

    // Entries of a node run from first[node] up to, but not including, first[node + 1]; the extra
    // last element makes this work for the final node too. The node must be a valid index.
    std::span<const std::pair<std::uint64_t, std::uint64_t>> of(std::uint64_t node) const {
        return {entries.data() + first[node], entries.data() + first[node + 1]};
    }
};

// Counts, sums, then fills, so that all lists fit one allocation. For edges 0-1 and 1-2 the
// counts, shifted by one place, are {0, 1, 2, 1} and sum to {0, 1, 3, 4}: node 1 owns entries 1
// and 2. An edge from a node to itself is entered twice there, which the search ignores because
// the node is already reached.
Adjacency build_adjacency(const CircuitGraph& graph) {
    Adjacency adjacency;
    adjacency.first.assign(graph.nodes.size() + 1, 0);
    for (const CircuitEdge& edge : graph.edges) {
        ++adjacency.first[edge.start + 1];
        ++adjacency.first[edge.end + 1];
    }
    for (std::size_t n = 1; n < adjacency.first.size(); ++n)
        adjacency.first[n] += adjacency.first[n - 1];
    adjacency.entries.resize(adjacency.first.back());
    // A write cursor per node, copied from the list starts so that those stay intact. Filling in
    // edge order is what puts each list in edge order, and with it makes ties in the search go to
    // the lower edge index.
    std::vector<std::size_t> next(adjacency.first.begin(), adjacency.first.end() - 1);
    for (std::uint64_t i = 0; i < graph.edges.size(); ++i) {
        const CircuitEdge& edge = graph.edges[i];
        adjacency.entries[next[edge.start]++] = {i, edge.end};
        adjacency.entries[next[edge.end]++] = {i, edge.start};
    }
    return adjacency;
}

// First-discovery parents of breadth-first searches, kept between searches: each search resets only
// the nodes the one before it reached.
class SearchTree {
public:
    explicit SearchTree(std::size_t nodes) : parent_edge_(nodes, NO_NODE), depth_(nodes, NO_NODE) {}

    // Searches from `from` until every node of `targets` (ascending, distinct) is reached or the
    // component is exhausted; a node's parent does not depend on where the search stops.
    void search(const Adjacency& adjacency, std::uint64_t from, const std::vector<std::uint64_t>& targets) {
        // Must run before anything else, including the early return below: for a start outside the
        // graph, every depth then reads as not reached instead of showing the previous search.
        for (const std::uint64_t node : touched_) {
            parent_edge_[node] = NO_NODE;
            depth_[node] = NO_NODE;
        }
        touched_.clear();
        if (from >= depth_.size()) return;
        // Counts the targets still to be found. The start is left out because it is reached
        // without passing through `found`, and numbers outside the graph because they can never be
        // reached; counting either would keep the search from stopping early.
        std::size_t missing = 0;
        for (const std::uint64_t target : targets) {
            if (target < depth_.size() && target != from) ++missing;
        }
        reach(from, NO_NODE, 0);
        std::size_t head = 0;
        const auto found = [&](std::uint64_t node) {
            // Needs the targets in ascending order. Each node is reached once, so a target listed
            // twice would be counted twice above but taken off once.
            if (std::binary_search(targets.begin(), targets.end(), node)) --missing;
        };
        // The count is checked between nodes, so the neighbours of the current node are finished
        // even after the last target turns up.
        while (head < touched_.size() && missing != 0) {
            const std::uint64_t node = touched_[head++];
            for (const auto& [edge, neighbour] : adjacency.of(node)) {
                // The first discovery stands, which makes a depth the fewest edges from the start.
                // It also means an edge from a node to itself never becomes a parent edge, so
                // walking back through parents makes progress with each step.
                if (depth_[neighbour] != NO_NODE) continue;
                reach(neighbour, edge, depth_[node] + 1);
                found(neighbour);
            }
        }
    }
    std::uint64_t depth(std::uint64_t node) const { return node < depth_.size() ? depth_[node] : NO_NODE; }
    // Has no range check, unlike depth: ask only for reached nodes. For the start of the search it
    // gives NO_NODE, which is not an edge index.
    std::uint64_t parent_edge(std::uint64_t node) const { return parent_edge_[node]; }

private:
    void reach(std::uint64_t node, std::uint64_t edge, std::uint64_t depth) {
        parent_edge_[node] = edge;
        depth_[node] = depth;
        touched_.push_back(node);
    }
    std::vector<std::uint64_t> parent_edge_;
    std::vector<std::uint64_t> depth_;
    std::vector<std::uint64_t> touched_;  // in discovery order: also the queue
};

// Takes `amount` from the route budget; false (noting the cap once) when it does not fit.
bool take_route_output(RouteBudget& budget, std::uint64_t amount, NotificationList& notifications) {
    // Running out is final. With 5 left, a request for 7 sets `spent`, and a later request for 2
    // is refused as well although `left` still says 5. A request for exactly what is left does
    // fit.
    if (budget.spent) return false;
    if (amount > budget.left) {
        budget.spent = true;
        push_notification(notifications, NOTIFICATION_FAILURE, ROUTE_LIMIT_TEXT);
        return false;
    }
    budget.left -= amount;
    return true;
}

struct GraphLookups {
    HandleMap<std::uint64_t> first_edge;  // wire handle -> first edge
    // (wire handle, position in the plan's wires), ascending: the positions of one handle in a run.
    std::vector<std::pair<Handle, std::uint64_t>> positions;
};

// Reads hexadecimal digits after any number of "0x" prefixes and one optional plus sign: "0x1F",
// "+1f" and "1F" all give 31. An upper-case "0X" is refused at the X, as is any other character
// that is not a hex digit.
std::optional<std::uint64_t> parse_branch_handle(std::string_view text) {
    while (text.starts_with("0x"))
        text.remove_prefix(2);
    if (text.empty()) return std::nullopt;
    if (text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        // A value above this would lose its top four bits in the shift. Sixteen significant digits
        // fit, a seventeenth is refused, and leading zeros cost nothing.
        if (value > (std::numeric_limits<std::uint64_t>::max() >> 4)) return std::nullopt;
        value = (value << 4) | digit;
    }
    return value;
}

}  // namespace

// With wires (0,0)-(10,0) and (10.5,0)-(20,0), the start of the second joins node 1 at (10,0),
// giving nodes 0, 1, 2 and edges 0-1 and 1-2. A finite wire whose ends lie within 1.0 of each
// other usually becomes an edge from a node to itself. Wires without points are skipped, so edge
// indexes can lag behind wire indexes.
CircuitGraph build_circuit_graph(const std::vector<CircuitWire>& wires) {
    CircuitGraph graph;
    NodeGrid grid(graph.nodes);
    // Each wire adds at most two nodes.
    grid.reserve(2 * wires.size());
    for (const CircuitWire& wire : wires) {
        if (wire.points.empty()) continue;
        const std::uint64_t start = grid.merge(wire.points.front());
        const std::uint64_t end = grid.merge(wire.points.back());
        graph.edges.push_back({wire.handle, start, end});
    }
    return graph;
}

namespace {

// The groups of endpoints of either kind: each has a `wire_number`.
template <class Endpoint>
std::vector<EndpointGroup> endpoint_groups_of(const std::vector<Endpoint>& endpoints) {
    // Each endpoint's group first, then each group's members in room made for all of them.
    constexpr std::size_t NO_GROUP = std::numeric_limits<std::size_t>::max();
    // Groups stand in order of first appearance and keep the trimmed spelling of their first
    // member, while matching ignores ASCII case. Wire numbers "w1", " W1 ", "" and "W2" give group
    // "w1" with members 0 and 1 and group "W2" with member 3; the blank one belongs to no group.
    std::vector<EndpointGroup> groups;
    groups.reserve(endpoints.size());
    std::vector<std::size_t> group_of(endpoints.size(), NO_GROUP);
    std::vector<std::size_t> sizes;
    sizes.reserve(endpoints.size());
    boost::unordered_flat_map<std::string, std::size_t> by_key;
    by_key.reserve(endpoints.size());
    for (std::uint64_t i = 0; i < endpoints.size(); ++i) {
        const std::string_view text = platform::trim_white_space(endpoints[i].wire_number);
        if (text.empty()) continue;
        // The value offered is the index the next group will have, so the push below has to follow
        // each insertion directly to keep map and vector in step.
        const auto [it, inserted] = by_key.try_emplace(platform::to_ascii_upper(text), groups.size());
        if (inserted) {
            groups.push_back({std::string(text), {}});
            sizes.push_back(0);
        }
        group_of[i] = it->second;
        ++sizes[it->second];
    }
    for (std::size_t g = 0; g < groups.size(); ++g)
        groups[g].members.reserve(sizes[g]);
    // Going through the endpoints in order again leaves the members ascending, so members[0] is
    // the earliest endpoint, the one routes start from.
    for (std::uint64_t i = 0; i < endpoints.size(); ++i) {
        if (group_of[i] != NO_GROUP) groups[group_of[i]].members.push_back(i);
    }
    return groups;
}

}  // namespace

std::vector<EndpointGroup> group_route_endpoints(const std::vector<WireEndpoint>& endpoints) {
    return endpoint_groups_of(endpoints);
}

// Gives a link only if both attributes exist, the handle parses and the end text is understood;
// every other case gives none. Where a tag occurs more than once on the insert, its first
// attribute counts.
std::optional<WireLink> read_branch_attributes(const Document& document, Handle handle) {
    const Entity* entity = entity_by_handle(document, handle);
    if (entity == nullptr || entity->kind() != EntityKind::Insert) return std::nullopt;
    const Insert& insert = std::get<Insert>(*entity);
    const Attribute* handle_attribute = nullptr;
    const Attribute* end_attribute = nullptr;
    for (const Attribute& attribute : insert.attributes) {
        const std::string_view tag = platform::trim_white_space(attribute.tag);
        if (handle_attribute == nullptr && platform::eq_ignore_ascii_case(tag, "分支handle"))
            handle_attribute = &attribute;
        if (end_attribute == nullptr && platform::eq_ignore_ascii_case(tag, "分支起始序号"))
            end_attribute = &attribute;
    }
    if (handle_attribute == nullptr || end_attribute == nullptr) return std::nullopt;
    const std::optional<std::uint64_t> wire =
        parse_branch_handle(platform::trim_white_space(handle_attribute->text.value));
    if (!wire) return std::nullopt;
    const std::string_view end_text = platform::trim_white_space(end_attribute->text.value);
    if (end_text.empty()) return std::nullopt;
    const std::string upper = platform::to_ascii_upper(end_text);
    // END is looked for before START, so a text holding both, such as "START-END", gives the end
    // of the wire. "BOTH" counts only as the whole text and gives the start.
    if (upper.find("END") != std::string::npos) return WireLink{*wire, WireEnd::End};
    if (upper.find("START") != std::string::npos || upper == "BOTH") return WireLink{*wire, WireEnd::Start};
    return std::nullopt;
}

// One representative point per kind of entity; kinds not listed have none and so cannot act as
// link points. The result may be non-finite, which callers have to check.
std::optional<Point3> entity_anchor_point(const Entity& entity) {
    switch (entity.kind()) {
        case EntityKind::Point:
            return std::get<Point>(entity).location;
        case EntityKind::Line:
            return std::get<Line>(entity).start;
        case EntityKind::Circle:
            return std::get<Circle>(entity).center;
        case EntityKind::Arc:
            return std::get<Arc>(entity).center;
        case EntityKind::LwPolyline: {
            const LwPolyline& polyline = std::get<LwPolyline>(entity);
            if (polyline.vertices.empty()) return std::nullopt;
            // The vertices are read as x and y only, so z comes from the polyline's elevation; the
            // hatch case below does the same.
            return Point3{polyline.vertices[0].x, polyline.vertices[0].y, polyline.elevation};
        }
        case EntityKind::Hatch: {
            const Hatch& hatch = std::get<Hatch>(entity);
            // Only the first edge of the first boundary path is looked at. If that gives no point,
            // the hatch has no anchor, even if later edges would give one.
            if (hatch.boundary_paths.empty() || hatch.boundary_paths[0].edges.empty()) return std::nullopt;
            const HatchEdge& edge = hatch.boundary_paths[0].edges[0];
            std::optional<Point2> p;
            if (const auto* line = std::get_if<HatchLineEdge>(&edge)) {
                p = line->start;
            } else if (const auto* arc = std::get_if<HatchArcEdge>(&edge)) {
                p = arc->center;
            } else if (const auto* ellipse = std::get_if<HatchEllipseEdge>(&edge)) {
                p = ellipse->center;
            } else if (const auto* spline = std::get_if<HatchSplineEdge>(&edge)) {
                // Fit points take precedence over control points; a spline with neither leaves the
                // anchor unset.
                if (!spline->fit_points.empty()) {
                    p = spline->fit_points[0];
                } else if (!spline->control_points.empty()) {
                    p = Point2{spline->control_points[0].x, spline->control_points[0].y};
                }
            }
            if (!p) return std::nullopt;
            return Point3{p->x, p->y, hatch.elevation};
        }
        case EntityKind::Insert:
            return std::get<Insert>(entity).insertion;
        default:
            return std::nullopt;
    }
}

namespace {

// Incident edges per node, in edge order, the lists end to end.
struct IncidentEdges {
    std::vector<std::size_t> first;
    std::vector<std::uint64_t> edges;
};

// Built like build_adjacency, but without the neighbour, and an edge from a node to itself is
// listed once. The reader of these lists tests both ends of every edge it finds, so a second entry
// would only repeat the work.
IncidentEdges incident_edges(const CircuitGraph& graph) {
    IncidentEdges incident;
    std::vector<std::size_t>& first = incident.first;
    first.assign(graph.nodes.size() + 1, 0);
    for (const CircuitEdge& edge : graph.edges) {
        ++first[edge.start + 1];
        if (edge.end != edge.start) ++first[edge.end + 1];
    }
    for (std::size_t n = 1; n < first.size(); ++n)
        first[n] += first[n - 1];
    incident.edges.resize(first.back());
    std::vector<std::size_t> next(first.begin(), first.end() - 1);
    for (std::uint64_t i = 0; i < graph.edges.size(); ++i) {
        incident.edges[next[graph.edges[i].start]++] = i;
        if (graph.edges[i].end != graph.edges[i].start) incident.edges[next[graph.edges[i].end]++] = i;
    }
    return incident;
}

// The link points among entities [begin, end) of the document, or of `candidates` when given, in
// entity order: (id, link). `ids`, when given, holds the candidates' link ids, read already.
void link_points_in(const Document& document, const std::vector<const Entity*>* candidates,
                    const std::vector<std::optional<std::int32_t>>* ids, const CircuitGraph& graph,
                    const NodeGrid& grid, const IncidentEdges& incident, std::optional<Handle> owner,
                    std::size_t begin, std::size_t end,
                    std::vector<std::pair<std::int32_t, WireLink>>& found_links,
                    NotificationList& notifications) {
    for (std::size_t i = begin; i < end; ++i) {
        // The index counts either candidates or document entities, depending on which list is in
        // use, and `begin` and `end` must refer to the same one.
        const Entity* stored = candidates != nullptr ? (*candidates)[i] : stored_entity(document, i);
        if (stored == nullptr) continue;
        const Entity& entity = *stored;
        const EntityCommon& common = entity_common_of(entity);
        if (owner && common.owner != *owner) continue;
        // `ids` runs parallel to `candidates`, so both are read at the same index; ids given
        // without candidates would be matched to the wrong entities.
        const std::optional<std::int32_t> id = ids != nullptr ? (*ids)[i] : link_point_id(common);
        if (!id) continue;
        const std::optional<Point3> anchor = entity_anchor_point(entity);
        if (!anchor) continue;
        // Stands before the test for an empty graph, so a link point with bad coordinates is
        // reported even when there are no wires to link to.
        if (!plan_finite(*anchor)) {
            push_notification(notifications, NOTIFICATION_FAILURE,
                              skipped_coordinates_message("link point", common.handle));
            continue;
        }
        if (graph.edges.empty()) continue;
        bool found = false;
        double best_distance = 0.0;
        WireLink best;
        const auto consider = [&](std::uint64_t node_index) {
            const double d = squared_distance(graph.nodes[node_index], *anchor);
            if (!(d <= 1.0)) return;
            for (std::size_t k = incident.first[node_index]; k < incident.first[node_index + 1]; ++k) {
                const std::uint64_t e = incident.edges[k];
                const CircuitEdge& edge = graph.edges[e];
                for (const WireEnd end_kind : {WireEnd::Start, WireEnd::End}) {
                    if ((end_kind == WireEnd::Start ? edge.start : edge.end) != node_index) continue;
                    // The nearest node wins, then the lower wire handle, then the lesser end. The
                    // full order is needed because visit_near promises none: if wires 0x20 and
                    // 0x1F meet at one node, 0x1F is chosen whichever comes first.
                    const bool better = !found || d < best_distance ||
                                        (d == best_distance &&
                                         (edge.wire_handle < best.wire_handle ||
                                          (edge.wire_handle == best.wire_handle && end_kind < best.end)));
                    if (better) {
                        found = true;
                        best_distance = d;
                        best = {edge.wire_handle, end_kind};
                    }
                }
            }
        };
        grid.visit_near(*anchor, consider);
        // `best` holds a meaningful link only once `found` is set; a link point with no wire end
        // in reach adds nothing.
        if (found) found_links.emplace_back(*id, best);
    }
}

// Link points against a grid that holds the graph's nodes; the entities are cut into ranges on the
// pool when one is given, and the ranges joined in order (the first id still wins).
LinkPointMap link_points_on(const Document& document, const CircuitGraph& graph, const NodeGrid& grid,
                            std::optional<Handle> owner, NotificationList& notifications,
                            platform::WorkPool* pool = nullptr,
                            const std::vector<const Entity*>* candidates = nullptr,
                            const std::vector<std::optional<std::int32_t>>* ids = nullptr) {
    LinkPointMap links;
    const IncidentEdges incident = incident_edges(graph);
    const std::size_t count = candidates != nullptr ? candidates->size() : document.entities.size();
    struct Piece {
        std::vector<std::pair<std::int32_t, WireLink>> links;
        NotificationList notifications;
    };
    std::vector<Piece> pieces;
    // Without real parallelism a single piece covers everything and reports straight into the
    // caller's list, so its own notification list stays empty and the joining below adds nothing
    // for it.
    if (pool == nullptr || pool->thread_count() <= 1) {
        Piece& piece = pieces.emplace_back();
        link_points_in(document, candidates, ids, graph, grid, incident, owner, 0, count, piece.links,
                       notifications);
    } else {
        // Each range fills its own piece, so the workers share only data they read: document,
        // graph, grid and incident edges. Joining the pieces afterwards in range order gives the
        // links the same order as a single pass.
        pieces = pool->parallel_map_ranges(count, [&](std::size_t begin, std::size_t end) {
            Piece piece;
            link_points_in(document, candidates, ids, graph, grid, incident, owner, begin, end, piece.links,
                           piece.notifications);
            return piece;
        });
    }
    std::size_t found = 0;
    for (const Piece& piece : pieces)
        found += piece.links.size();
    links.reserve(found);
    for (Piece& piece : pieces) {
        for (const auto& [id, link] : piece.links)
            links.try_emplace(id, link);
        for (Notification& entry : piece.notifications.entries)
            push_notification(notifications, std::move(entry));
        // A piece may have dropped notifications of its own, which are no longer among its
        // entries, so the counts have to be carried over separately.
        notifications.dropped = plan_saturating_sum(notifications.dropped, piece.notifications.dropped);
        notifications.dropped_failures =
            plan_saturating_sum(notifications.dropped_failures, piece.notifications.dropped_failures);
    }
    return links;
}

}  // namespace

LinkPointMap read_link_points(const Document& document, const CircuitGraph& graph,
                              std::optional<Handle> owner, NotificationList& notifications) {
    // The grid needs a vector it may change, while the graph is const, so it gets a copy. The
    // nodes are filed, not merged, so their numbers stay those of the graph even if two lie within
    // 1.0 of each other.
    std::vector<Point3> nodes = graph.nodes;
    NodeGrid grid(nodes);
    grid.reserve(nodes.size());
    for (std::uint64_t n = 0; n < nodes.size(); ++n)
        grid.file(n);
    return link_points_on(document, graph, grid, owner, notifications);
}

// Joins the shortest legs between consecutive targets. For edges 0-1 with handle 7 and 1-2 with
// handle 5, targets {0, 2} collect 5 and then 7 on the way back and return {5, 7}. The result is
// sorted by handle, not in path order, and a wire used by two legs appears once.
std::vector<Handle> find_route_bfs(const std::vector<CircuitEdge>& edges,
                                   const std::vector<std::uint64_t>& targets) {
    if (targets.size() < 2) return {};
    CircuitGraph graph;
    std::uint64_t node_count = 0;
    for (const CircuitEdge& edge : edges)
        node_count = std::max({node_count, edge.start + 1, edge.end + 1});
    // Targets may be nodes that no edge touches; counting them in keeps their lookups within the
    // arrays, and they simply turn out unreachable.
    for (const std::uint64_t target : targets)
        node_count = std::max(node_count, target + 1);
    graph.nodes.resize(node_count);
    graph.edges = edges;
    const Adjacency adjacency = build_adjacency(graph);
    SearchTree tree(graph.nodes.size());
    std::vector<Handle> handles;
    for (std::size_t i = 0; i + 1 < targets.size(); ++i) {
        const std::uint64_t a = targets[i];
        const std::uint64_t b = targets[i + 1];
        if (a == b) continue;
        tree.search(adjacency, a, {b});
        // One unreachable leg voids the whole route, including handles already collected from
        // earlier legs.
        if (tree.depth(b) == NO_NODE) return {};
        for (std::uint64_t node = b; node != a;) {
            const CircuitEdge& edge = graph.edges[tree.parent_edge(node)];
            handles.push_back(edge.wire_handle);
            node = edge.start == node ? edge.end : edge.start;
        }
    }
    std::sort(handles.begin(), handles.end());
    handles.erase(std::unique(handles.begin(), handles.end()), handles.end());
    return handles;
}

namespace {

// The routes of a plan of either kind of endpoints (`CircuitPlan` or `RoutePlan`).
template <class Plan>
std::vector<CircuitRoute> routes_of(const Document& document, const Plan& plan,
                                    const HandleSet* clip_block_handles, RouteBudget& budget,
                                    NotificationList& notifications, platform::WorkPool* pool,
                                    const LinkPointCandidates& link_points) {
    // From here on a null pool means single-threaded, so the later branches need just one test.
    if (pool != nullptr && pool->thread_count() <= 1) pool = nullptr;
    std::vector<CircuitRoute> routes;
    CircuitGraph graph;
    NodeGrid grid(graph.nodes);
    grid.reserve(2 * plan.wires.size());
    std::vector<std::uint64_t> edge_wire;  // the plan position of each edge's wire
    graph.edges.reserve(plan.wires.size());
    edge_wire.reserve(plan.wires.size());
    // The same construction as build_circuit_graph, done here because edge_wire has to grow in
    // step with the edges: skipping a wire without points shifts all later edge indexes.
    for (std::uint64_t i = 0; i < plan.wires.size(); ++i) {
        const CircuitWire& wire = plan.wires[i];
        if (wire.points.empty()) continue;
        const std::uint64_t start = grid.merge(wire.points.front());
        const std::uint64_t end = grid.merge(wire.points.back());
        graph.edges.push_back({wire.handle, start, end});
        edge_wire.push_back(i);
    }
    LinkPointMap links;
    if (plan.link_mode == 1) {
        std::optional<Handle> owner;
        // Passing a clip set, even an empty one, limits link points to the owner of the first
        // endpoint's entity. Without it, or if that entity is not found, link points of every
        // owner count.
        if (clip_block_handles != nullptr && !plan.endpoints.empty()) {
            if (const Entity* first = entity_by_handle(document, plan.endpoints[0].handle))
                owner = entity_common_of(*first).owner;
        }
        // The ready-made candidates are used only when they cover this owner; otherwise the whole
        // document is scanned, since links would be missed.
        const bool among_candidates = owner && link_points.owners != nullptr &&
                                      link_points.entities != nullptr && link_points.owners->contains(*owner);
        links = link_points_on(document, graph, grid, owner, notifications, pool,
                               among_candidates ? link_points.entities : nullptr,
                               among_candidates ? link_points.ids : nullptr);
    }
    GraphLookups lookups;
    lookups.first_edge.reserve(graph.edges.size());
    // Where several wires share a handle, the link goes to the first one that has points.
    for (std::uint64_t i = 0; i < graph.edges.size(); ++i)
        lookups.first_edge.try_emplace(graph.edges[i].wire_handle, i);
    lookups.positions.reserve(plan.wires.size());
    for (std::uint64_t i = 0; i < plan.wires.size(); ++i)
        lookups.positions.emplace_back(plan.wires[i].handle, i);
    std::sort(lookups.positions.begin(), lookups.positions.end());
    // Sorting has put equal handles side by side, so comparing neighbours is enough. The answer
    // picks the way a path is turned into wires below.
    const bool distinct_handles = std::adjacent_find(lookups.positions.begin(), lookups.positions.end(),
                                                     [](const auto& a, const auto& b) {
                                                         return a.first == b.first;
                                                     }) == lookups.positions.end();
    const Adjacency adjacency = build_adjacency(graph);
    const bool clips = clip_block_handles != nullptr && !clip_block_handles->empty();
    // An endpoint in the clip set is placed by position alone and needs exactly one node within
    // 1.0; with none or two it stays unresolved and is not tried by link. Other endpoints use
    // branch attributes in link mode 0 and link points in mode 1; any other mode leaves them
    // unresolved.
    const auto resolve = [&](const auto& endpoint) -> std::uint64_t {
        if (clips && clip_block_handles->contains(endpoint.handle)) {
            std::uint64_t first = NO_NODE;
            return grid.count_within(endpoint.position, first) == 1 ? first : NO_NODE;
        }
        std::optional<WireLink> link;
        if (plan.link_mode == 0) {
            link = read_branch_attributes(document, endpoint.handle);
        } else if (plan.link_mode == 1 && endpoint.link_id) {
            if (const auto found = links.find(*endpoint.link_id); found != links.end()) link = found->second;
        }
        if (!link) return NO_NODE;
        const auto edge = lookups.first_edge.find(link->wire_handle);
        // The link may name a wire that is not in the plan, or one without points; such an
        // endpoint has no node.
        if (edge == lookups.first_edge.end()) return NO_NODE;
        const CircuitEdge& e = graph.edges[edge->second];
        return link->end == WireEnd::Start ? e.start : e.end;
    };
    // The node of each endpoint that is routed: independent of the others, so worked out on the
    // pool when there is one.
    const std::vector<EndpointGroup> groups = endpoint_groups_of(plan.endpoints);
    std::vector<std::uint8_t> routed(plan.endpoints.size(), 0);
    std::size_t route_count = 0;
    for (const EndpointGroup& group : groups) {
        if (group.members.size() < 2) continue;
        // Routes run from the first member to each other member, so a group of three gives two.
        // The sum is the exact number pushed below.
        route_count += group.members.size() - 1;
        for (const std::uint64_t member : group.members)
            routed[member] = 1;
    }
    std::vector<std::uint64_t> nodes(plan.endpoints.size(), NO_NODE);
    const auto resolve_range = [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            // Each index writes its own element and reads shared data otherwise, so ranges can run
            // side by side in any order.
            if (routed[i] != 0) nodes[i] = resolve(plan.endpoints[i]);
        }
    };
    if (pool == nullptr) {
        resolve_range(0, nodes.size());
    } else {
        pool->parallel_for_ranges(nodes.size(), resolve_range);
    }
    if (pool != nullptr) {
        platform::reserve_on_pool(routes, route_count, *pool);
    } else {
        routes.reserve(route_count);
    }
    SearchTree tree(graph.nodes.size());
    // Reused from group to group: most groups are pairs.
    std::vector<std::uint64_t> targets;
    std::vector<std::uint64_t> wanted;
    std::vector<std::uint64_t> positions;
    for (const EndpointGroup& group : groups) {
        if (group.members.size() < 2) continue;
        const std::uint64_t first = group.members[0];
        // If this is NO_NODE, no search is made for the group and the tree still holds an earlier
        // group's result. The test on `from` further down therefore has to come before any use of
        // a depth.
        const std::uint64_t from = nodes[first];
        // Runs parallel to members 1 onwards and keeps unresolved entries, so targets[m - 1]
        // belongs to members[m].
        targets.clear();
        for (std::size_t m = 1; m < group.members.size(); ++m)
            targets.push_back(nodes[group.members[m]]);
        if (from != NO_NODE) {
            wanted.clear();
            for (const std::uint64_t target : targets) {
                if (target != NO_NODE) wanted.push_back(target);
            }
            // The search needs ascending, distinct targets; two members on one node would
            // otherwise be counted twice. One search then serves the whole group.
            std::sort(wanted.begin(), wanted.end());
            wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
            tree.search(adjacency, from, wanted);
        }
        for (std::size_t m = 1; m < group.members.size(); ++m) {
            CircuitRoute route;
            route.text = group.text;
            route.from = first;
            route.to = group.members[m];
            const std::uint64_t to = targets[m - 1];
            // The budget comes last, so pairs that are unresolved, on the same node or not
            // connected cost nothing. The charge is the depth, which is the number of edges on the
            // path.
            if (from != NO_NODE && to != NO_NODE && from != to && tree.depth(to) != NO_NODE &&
                take_route_output(budget, tree.depth(to), notifications)) {
                positions.clear();
                if (distinct_handles) {
                    // Each wire of the path is the only one with its handle.
                    for (std::uint64_t node = to; node != from;) {
                        const std::uint64_t e = tree.parent_edge(node);
                        positions.push_back(edge_wire[e]);
                        node = graph.edges[e].start == node ? graph.edges[e].end : graph.edges[e].start;
                    }
                    // The walk back yields positions from target to start; sorting puts the wires
                    // of the route in plan order instead.
                    std::sort(positions.begin(), positions.end());
                } else {
                    // With repeated handles a route lists every plan wire that carries a handle of
                    // the path, including wires off the path itself, because handles are all the
                    // result can express.
                    std::vector<Handle> on_path;
                    for (std::uint64_t node = to; node != from;) {
                        const CircuitEdge& edge = graph.edges[tree.parent_edge(node)];
                        on_path.push_back(edge.wire_handle);
                        node = edge.start == node ? edge.end : edge.start;
                    }
                    std::sort(on_path.begin(), on_path.end());
                    on_path.erase(std::unique(on_path.begin(), on_path.end()), on_path.end());
                    for (const Handle handle : on_path) {
                        // Position 0 is the lowest possible, so this lands on the first entry of
                        // the handle's run.
                        auto found = std::lower_bound(lookups.positions.begin(), lookups.positions.end(),
                                                      std::pair<Handle, std::uint64_t>{handle, 0});
                        for (; found != lookups.positions.end() && found->first == handle; ++found)
                            positions.push_back(found->second);
                    }
                    std::sort(positions.begin(), positions.end());
                    // The first charge covered the edges of the path; this one covers the wires
                    // added by repeated handles. With handles A and B on the path and three wires
                    // carrying A, there are 4 positions for 2 handles, so 2 more are taken. If
                    // they do not fit, the route is left without wires.
                    if (positions.size() > on_path.size() &&
                        !take_route_output(budget, positions.size() - on_path.size(), notifications)) {
                        positions.clear();
                    }
                }
                route.wire_handles.reserve(positions.size());
                for (const std::uint64_t position : positions)
                    route.wire_handles.push_back(plan.wires[position].handle);
            }
            // Pushed even with no wires, so every pair of a group is represented and an empty list
            // stands for "no path".
            routes.push_back(std::move(route));
        }
    }
    return routes;
}

}  // namespace

std::vector<CircuitRoute> plan_circuit_routes(const Document& document, const CircuitPlan& plan,
                                              const HandleSet* clip_block_handles, RouteBudget& budget,
                                              NotificationList& notifications, platform::WorkPool* pool,
                                              const LinkPointCandidates& link_points) {
    return routes_of(document, plan, clip_block_handles, budget, notifications, pool, link_points);
}

std::vector<CircuitRoute> plan_circuit_routes(const Document& document, const RoutePlan& plan,
                                              const HandleSet* clip_block_handles, RouteBudget& budget,
                                              NotificationList& notifications, platform::WorkPool* pool,
                                              const LinkPointCandidates& link_points) {
    return routes_of(document, plan, clip_block_handles, budget, notifications, pool, link_points);
}

// Maps each location key named by a link to the insertion point of a block that carries it. Only
// inserts directly under `owner` are considered, and keys without a block are absent from the
// result.
std::unordered_map<std::string, Point3> collect_location_points(const Document& document,
                                                                const std::vector<NodeLink>& links,
                                                                Handle owner,
                                                                NotificationList& notifications) {
    std::unordered_map<std::string, Point3> points;
    std::unordered_set<std::string> keys;
    for (const NodeLink& link : links) {
        keys.insert(location_key(link.first));
        keys.insert(location_key(link.second));
    }
    if (keys.empty()) return points;
    for (const EntityNode& node : document.entities) {
        if (!node || node->kind() != EntityKind::Insert) continue;
        const Insert& insert = std::get<Insert>(*node);
        if (insert.common.owner != owner) continue;
        bool wire_block = false;
        // The first attribute with the wire tag decides; if its value is blank, the insert can
        // still serve as a location block.
        for (const Attribute& attribute : insert.attributes) {
            if (!platform::eq_ignore_ascii_case(platform::trim_white_space(attribute.tag), PLAN_TAG_WIRE))
                continue;
            wire_block = !platform::trim_white_space(attribute.text.value).empty();
            break;
        }
        if (wire_block || insert_block_name_is(insert, PLAN_NODE_LENGTH_BLOCK) || insert.attributes.empty())
            continue;
        std::optional<std::string> text = insert_tag_value(insert, "位置");
        // The second tag is a fallback, asked for only when the first yields nothing.
        if (!text) text = insert_tag_value(insert, "E1");
        if (!text) continue;
        std::string key = location_key(*text);
        // The first usable block in document order keeps the key. A block with non-finite
        // coordinates does not claim it, so a later one still can; once the key is taken, further
        // blocks are passed over without a notification.
        if (!keys.contains(key) || points.contains(key)) continue;
        if (!plan_finite(insert.insertion)) {
            push_notification(notifications, NOTIFICATION_FAILURE,
                              skipped_coordinates_message("location block", insert.common.handle));
            continue;
        }
        points.emplace(std::move(key), insert.insertion);
    }
    return points;
}

namespace {

// Breadth-first search over location keys from one start text.
struct LocationTree {
    std::unordered_map<std::string, std::string> parent;  // key -> parent key ("" for the root)
    std::unordered_map<std::string, std::string> text;    // key -> text that reached it
    std::unordered_map<std::string, std::uint64_t> depth;
};

using LocationAdjacency = std::unordered_map<std::string, std::vector<const std::string*>>;

// The lists point at the strings inside `links`, so these must outlive the adjacency and must not
// be changed meanwhile. Each link is entered from both sides, in link order.
LocationAdjacency location_adjacency(const std::vector<NodeLink>& links) {
    LocationAdjacency adjacency;
    for (const NodeLink& link : links) {
        adjacency[location_key(link.first)].push_back(&link.second);
        adjacency[location_key(link.second)].push_back(&link.first);
    }
    return adjacency;
}

// Searches until every key of `wanted` is reached (all of the component without `wanted`).
LocationTree search_locations(const LocationAdjacency& adjacency, std::string_view from,
                              const std::unordered_set<std::string>* wanted = nullptr) {
    LocationTree tree;
    const std::string root = location_key(from);
    tree.parent.emplace(root, std::string());
    tree.text.emplace(root, std::string(from));
    tree.depth.emplace(root, 0);
    // Without `wanted` this stays at 1, so the search ends when the queue is empty. With it, the
    // root is taken off because it is reached at once; an empty set, or one holding just the root,
    // means no searching at all.
    std::size_t missing = wanted == nullptr ? 1 : wanted->size() - (wanted->contains(root) ? 1 : 0);
    std::deque<std::string> queue{root};
    while (!queue.empty() && missing != 0) {
        const std::string key = std::move(queue.front());
        queue.pop_front();
        const auto list = adjacency.find(key);
        if (list == adjacency.end()) continue;
        const std::uint64_t depth = tree.depth[key];
        for (const std::string* t : list->second) {
            std::string next = location_key(*t);
            // The first arrival fixes parent, text and depth, so walks are as short as possible
            // and ties go to the earlier link. The text kept is the spelling in the link that got
            // there first.
            if (tree.parent.contains(next)) continue;
            tree.parent.emplace(next, key);
            tree.text.emplace(next, *t);
            tree.depth.emplace(next, depth + 1);
            if (wanted != nullptr && wanted->contains(next)) --missing;
            queue.push_back(std::move(next));
        }
    }
    return tree;
}

// The texts from the root to `to`'s key, or none when it was not reached.
std::optional<std::vector<std::string>> location_walk(const LocationTree& tree, std::string_view from,
                                                      std::string_view to) {
    // Equal names need no tree: the walk is the one text. This also answers for a tree that was
    // never searched.
    if (from.size() == to.size() && platform::eq_ignore_ascii_case(from, to))
        return std::vector<std::string>{std::string(from)};
    const std::string root = location_key(from);
    std::string key = location_key(to);
    if (!tree.parent.contains(key)) return std::nullopt;
    std::vector<std::string> texts;
    // Follows parents from the target back to the root, then reverses. For links A-B and B-C,
    // going from "a" to "C" collects C, B, a and returns a, B, C. The tree must have been searched
    // from the same `from`, or the walk would miss the root it stops at.
    while (true) {
        const auto text = tree.text.find(key);
        texts.push_back(text != tree.text.end() ? text->second : key);
        if (key == root) break;
        key = tree.parent.at(key);
    }
    std::reverse(texts.begin(), texts.end());
    return texts;
}

}  // namespace

std::optional<std::vector<std::string>> find_location_path(const std::vector<NodeLink>& links,
                                                           std::string_view from, std::string_view to) {
    if (from.size() == to.size() && platform::eq_ignore_ascii_case(from, to))
        return std::vector<std::string>{std::string(from)};
    // The adjacency is a temporary that lives until this expression ends; the tree holds copies of
    // the texts, so nothing in the result depends on it.
    return location_walk(search_locations(location_adjacency(links), from), from, to);
}

namespace {

// The node-link routes of a plan of either kind of endpoints.
template <class Plan>
std::vector<CircuitRoute> links_of(const Document& document, const Plan& plan, Handle owner,
                                   RouteBudget& budget, NotificationList& notifications) {
    std::vector<CircuitRoute> routes;
    const std::unordered_map<std::string, Point3> points =
        collect_location_points(document, plan.node_links, owner, notifications);
    const LocationAdjacency adjacency = location_adjacency(plan.node_links);
    for (const EndpointGroup& group : endpoint_groups_of(plan.endpoints)) {
        if (group.members.size() < 2) continue;
        const auto& first = plan.endpoints[group.members[0]];
        LocationTree tree;
        // Without a location on the first endpoint the tree stays empty, and all routes of the
        // group come out without a path.
        if (first.location) {
            std::unordered_set<std::string> wanted;
            for (std::size_t m = 1; m < group.members.size(); ++m) {
                const auto& other = plan.endpoints[group.members[m]];
                if (other.location) wanted.insert(location_key(*other.location));
            }
            tree = search_locations(adjacency, *first.location, &wanted);
        }
        for (std::size_t m = 1; m < group.members.size(); ++m) {
            CircuitRoute route;
            route.text = group.text;
            route.from = group.members[0];
            route.to = group.members[m];
            const auto& other = plan.endpoints[route.to];
            if (first.location && other.location) {
                const std::string to_key = location_key(*other.location);
                const auto depth = tree.depth.find(to_key);
                const bool same = first.location->size() == other.location->size() &&
                                  platform::eq_ignore_ascii_case(*first.location, *other.location);
                // The number of texts on the walk: one for the same location, 0 when it was not
                // reached, otherwise one more than the number of links.
                const std::uint64_t length = same ? 1 : (depth == tree.depth.end() ? 0 : depth->second + 1);
                // A polyline has at least its two endpoint positions, hence the minimum of 2: the
                // same location costs 2, and a walk over 3 links has 4 texts and costs 4. If no
                // location block was found at all, nothing is drawn or charged, even for directly
                // linked ends.
                if (length != 0 && !points.empty() &&
                    take_route_output(budget, std::max<std::uint64_t>(length, 2), notifications)) {
                    const std::optional<std::vector<std::string>> path =
                        location_walk(tree, *first.location, *other.location);
                    std::vector<Point3> polyline{first.position};
                    bool complete = path.has_value();
                    // Only the inner texts are looked up, since the two ends use the endpoints'
                    // own positions. A single inner location without a block discards the polyline
                    // instead of cutting a corner past it.
                    for (std::size_t i = 1; complete && i + 1 < path->size(); ++i) {
                        const auto found = points.find(location_key((*path)[i]));
                        if (found == points.end()) {
                            complete = false;
                        } else {
                            polyline.push_back(found->second);
                        }
                    }
                    polyline.push_back(other.position);
                    if (complete) route.paths.push_back(std::move(polyline));
                }
            }
            // As with wire routes, each pair gets its entry whether or not a path was found;
            // `paths` is then simply empty.
            routes.push_back(std::move(route));
        }
    }
    return routes;
}

}  // namespace

std::vector<CircuitRoute> plan_circuit_links(const Document& document, const CircuitPlan& plan, Handle owner,
                                             RouteBudget& budget, NotificationList& notifications) {
    return links_of(document, plan, owner, budget, notifications);
}

std::vector<CircuitRoute> plan_circuit_links(const Document& document, const RoutePlan& plan, Handle owner,
                                             RouteBudget& budget, NotificationList& notifications) {
    return links_of(document, plan, owner, budget, notifications);
}

}  // namespace cad
