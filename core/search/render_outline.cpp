// Display outlines of lines, curves and polylines, and the boxes of block references built from them.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/search/render_model.h"

#include "core/platform/work_pool.h"

namespace cad {

namespace {

// Turns drawing entities into lists of display points and measures the bounding boxes of requested
// entities, following block references into nested blocks. entity_to_render_primitives picks a
// point generator by entity kind; curves are cut by an angular step, and strokes that do not
// connect are divided by NaN points. For boxes, fold_requested sends a block reference to
// expand_block_box and other entities through their outline to fold_points. One BlockBoxBuild
// carries the step budget, the open block names and the kept expansions through that recursion.
// With a pool, ranges are folded apart and then merged in document order, so the budget is spent
// as in a sequential run.
constexpr double OUTLINE_PI = 3.141592653589793;
constexpr double OUTLINE_TWO_PI = 6.283185307179586;
constexpr double OUTLINE_FALLBACK_STEP = 0.1308996938995747;  // 7.5 degrees
constexpr double OUTLINE_SMALLEST_NORMAL = 2.2250738585072014e-308;
// Eight times the double epsilon: the relative slack within which count_of_ratio takes a ratio for
// a whole number.
constexpr double OUTLINE_COUNT_TOLERANCE = 1.7763568394002505e-15;
constexpr std::size_t OUTLINE_BLOCK_DEPTH = 32;

// Rejects a point as soon as one coordinate is NaN or infinite, which is also how the box code
// skips separators without testing for them by name.
bool finite_point(const Point3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

struct OutlineFrame {
    Vector3 x_axis;
    Vector3 y_axis;
};

// The arbitrary-axis frame of a normal as given (not normalised).
OutlineFrame outline_frame(const Vector3& n) {
    // A normal within 1e-10 of +Z gets exact world axes, so flat drawings keep their coordinates
    // without rounding from the division and cross product below.
    if (std::abs(n.x) < 1e-10 && std::abs(n.y) < 1e-10 && std::abs(n.z - 1.0) < 1e-10)
        return {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}};
    const double limit = 1.0 / 64.0;
    // The x axis is world Y cross n when n is nearly along Z, otherwise world Z cross n; near Z
    // the second product would shrink towards zero. For n = (0, 0, -1) this gives x = (-1, 0, 0)
    // and y = (0, 1, 0).
    Vector3 ax =
        std::abs(n.x) < limit && std::abs(n.y) < limit ? Vector3{n.z, 0.0, -n.x} : Vector3{-n.y, n.x, 0.0};
    // The floor of 1e-12 keeps a zero normal from dividing by zero; the axes then come out as zero
    // vectors.
    ax = ax / std::max(vector3_length(ax), 1e-12);
    // The x axis has length one but y keeps the length of n, so n = (0, 0, 2) gives y = (0, 2, 0)
    // and stretches the outline. Callers that need an undistorted frame pass the result of
    // unit_normal.
    return {ax, vector3_cross(n, ax)};
}

// Falls back to +Z when the length is zero, subnormal or not finite, so the division cannot blow
// up and callers always get a usable direction.
Vector3 unit_normal(const Vector3& n) {
    const double length = vector3_length(n);
    if (std::isfinite(length) && length > OUTLINE_SMALLEST_NORMAL) return n / length;
    return {0.0, 0.0, 1.0};
}

// Maps plane coordinates to world space, with z measured along n. Pass the same n the frame was
// built from; if it is not of unit length, the height is scaled by it as well.
Point3 frame_point(const OutlineFrame& f, const Vector3& n, double x, double y, double z) {
    return point3_from_vector(x * f.x_axis + y * f.y_axis + z * n);
}

std::uint64_t count_of_ratio(double v) {
    if (std::isfinite(v)) {
        const double r = std::round(v);
        if (std::abs(v - r) <= std::max(std::abs(v), 1.0) * OUTLINE_COUNT_TOLERANCE)
            return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::max(r, 0.0)));
    }
    const double up = std::ceil(v);
    return up >= 1.0 ? static_cast<std::uint64_t>(up) : 1;
}

bool usable_step(double step) {
    return std::isfinite(step) && step > 0.0;
}

// Caps a usable step at a quarter turn, so a coarse request cannot flatten a curve to almost
// nothing. A zero, negative or non-finite step is replaced by the fallback, which is not capped.
double clamped_step(double step, double fallback) {
    return usable_step(step) ? std::min(step, OUTLINE_PI / 2.0) : fallback;
}

void append_separator(std::vector<Point3>& out) {
    out.push_back(outline_separator());
}

// Base points, a separator, the same points moved by e, then connectors at `connector_indices`.
std::vector<Point3> extruded_outline(const std::vector<Point3>& base, const Vector3& e,
                                     std::initializer_list<std::size_t> connector_indices) {
    // The size is known in advance: twice the base, one separator, and three points per connector.
    // A 65-point circle with four connectors gives 130 + 1 + 12 = 143 points.
    std::vector<Point3> out;
    out.reserve(base.size() * 2 + 1 + connector_indices.size() * 3);
    out.insert(out.end(), base.begin(), base.end());
    append_separator(out);
    for (const Point3& p : base)
        out.push_back(p + e);
    // Each index must be below base.size(), since it is used unchecked. A connector is its own
    // two-point stroke, hence the separator in front of it.
    for (const std::size_t i : connector_indices) {
        append_separator(out);
        out.push_back(base[i]);
        out.push_back(base[i] + e);
    }
    return out;
}

// fmod keeps the sign of its input, so one pass can leave a negative angle. Adding a full turn and
// reducing again fixes that: -90 degrees becomes 270, and 450 becomes 90.
double normalized_angle(double a) {
    return std::fmod(std::fmod(a, OUTLINE_TWO_PI) + OUTLINE_TWO_PI, OUTLINE_TWO_PI);
}

// The plane ellipse of an ELLIPSE entity.
struct PlaneEllipse {
    // A world point on the ellipse's plane from which the frame coordinates are measured; it is
    // not the centre, which is (cx, cy) in the frame.
    Point3 origin;
    OutlineFrame frame;
    double cx = 0.0;
    double cy = 0.0;
    double a = 0.0;
    double b = 0.0;
    // The direction of the major axis within the frame, kept as cosine and sine so that no angle
    // has to be computed and expanded again.
    double cos_phi = 1.0;
    double sin_phi = 0.0;
    double start = 0.0;
    double sweep = 0.0;

    // The parameter runs from 0 at the start to 1 at the end of the sweep. The point is built on
    // the ellipse's own axes, turned by phi, shifted to the centre and then lifted into world
    // space.
    Point3 at(double t) const {
        const double theta = start + t * sweep;
        const double x = cx + a * std::cos(theta) * cos_phi - b * std::sin(theta) * sin_phi;
        const double y = cy + a * std::cos(theta) * sin_phi + b * std::sin(theta) * cos_phi;
        return origin + (x * frame.x_axis + y * frame.y_axis);
    }
    // The derivative of `at` with respect to t. Its length depends on the sweep, but
    // arc_step_points compares directions only, so that factor does no harm.
    Vector3 tangent(double t) const {
        const double theta = start + t * sweep;
        const double dx = sweep * (-a * std::sin(theta) * cos_phi - b * std::cos(theta) * sin_phi);
        const double dy = sweep * (-a * std::sin(theta) * sin_phi + b * std::cos(theta) * cos_phi);
        return dx * frame.x_axis + dy * frame.y_axis;
    }
};

void arc_step_points(const PlaneEllipse& e, double t0, double t1, int depth, double step,
                     std::vector<Point3>& out) {
    Vector3 tangents[9];
    for (int k = 0; k <= 8; ++k)
        tangents[k] = e.tangent(t0 + (k / 8.0) * (t1 - t0));
    double turn = 0.0;
    // All pairs are compared, not just the two ends: over a full turn the first and last tangents
    // are parallel, and their angle alone would make the curve look straight.
    for (int i = 0; i < 9; ++i) {
        for (int j = i + 1; j < 9; ++j) {
            const double product = vector3_length(tangents[i]) * vector3_length(tangents[j]);
            // A pair with a vanishing or non-finite tangent counts as a half turn, so the piece is
            // split further instead of being taken for straight.
            double angle = OUTLINE_PI;
            if (std::isfinite(product) && product > OUTLINE_SMALLEST_NORMAL) {
                // Rounding can push the cosine slightly outside [-1, 1], where acos would return
                // NaN.
                const double c = std::clamp(vector3_dot(tangents[i], tangents[j]) / product, -1.0, 1.0);
                angle = std::acos(c);
            }
            turn = std::max(turn, angle);
        }
    }
    // The depth test bounds the recursion. Pieces at depth 16 are emitted whatever their turn,
    // which limits one ellipse to 65536 pieces.
    if (depth <= 15 && turn > step) {
        const double mid = (t0 + t1) * 0.5;
        arc_step_points(e, t0, mid, depth + 1, step, out);
        arc_step_points(e, mid, t1, depth + 1, step, out);
        return;
    }
    out.push_back(e.at(t1));
}

// The joined or separated outline of 2D segments. `segment` yields the 2D list of segment j.
struct FlatPolyline {
    std::vector<Point2> vertices;
    // Runs parallel to `vertices`: entry j shapes the segment that leaves vertex j, so the two
    // lists must be filled and filtered together.
    std::vector<double> bulges;
    bool closed = false;
    double elevation = 0.0;
    Vector3 normal;
};

// Gives one segment in plane coordinates, at least two points long. The index wraps, so the last
// segment of a closed polyline ends at vertex 0; where no arc can be made from the bulge, the
// segment is the straight pair.
std::vector<Point2> segment_points(const FlatPolyline& p, std::size_t j, double step) {
    const Point2& a = p.vertices[j];
    const Point2& b = p.vertices[(j + 1) % p.vertices.size()];
    if (const std::optional<BulgeArc> arc = bulge_arc_from_points(a, b, p.bulges[j]))
        return bulge_arc_points(*arc, step);
    return {a, b};
}

// An open polyline of four vertices has three segments and a closed one has four. The early return
// for an empty list keeps c - 1 from wrapping around.
std::size_t segment_count(const FlatPolyline& p) {
    const std::size_t c = p.vertices.size();
    if (c == 0) return 0;
    return p.closed ? c : c - 1;
}

// Draws each segment as its own stroke, so a shared vertex appears twice with a separator between.
// A closed square gives 4 * 2 + 3 = 11 points. The normal is used as given, unlike in
// joined_outline.
std::vector<Point3> separated_outline(const FlatPolyline& p, double step) {
    std::vector<Point3> out;
    const OutlineFrame f = outline_frame(p.normal);
    const auto world = [&](const Point2& q) { return frame_point(f, p.normal, q.x, q.y, p.elevation); };
    const std::size_t segments = segment_count(p);
    for (std::size_t j = 0; j < segments; ++j) {
        if (j != 0) append_separator(out);
        const Point2& a = p.vertices[j];
        const Point2& b = p.vertices[(j + 1) % p.vertices.size()];
        out.push_back(world(a));
        if (const std::optional<BulgeArc> arc = bulge_arc_from_points(a, b, p.bulges[j])) {
            const std::vector<Point2> points = bulge_arc_points(*arc, step);
            // Starts at 1 because the exact vertex was already pushed in place of the arc's
            // computed first point.
            for (std::size_t k = 1; k < points.size(); ++k)
                out.push_back(world(points[k]));
        } else {
            out.push_back(world(b));
        }
    }
    return out;
}

// Draws all segments as one stroke, so a closed square gives five points, the first repeated at
// the end. Points are joined in the plane and placed in world space only afterwards, with a
// normalised normal.
std::vector<Point3> joined_outline(const FlatPolyline& p, double step) {
    std::vector<Point2> flat;
    const std::size_t segments = segment_count(p);
    for (std::size_t j = 0; j < segments; ++j) {
        std::vector<Point2> points = segment_points(p, j, step);
        // Arc ends are computed and may differ from the vertices in the last bits. Overwriting
        // both ends with the stored vertices makes neighbouring segments meet exactly, which the
        // equality test below depends on.
        points.front() = p.vertices[j];
        points.back() = p.vertices[(j + 1) % p.vertices.size()];
        std::size_t first = 0;
        if (!flat.empty() && flat.back().x == points.front().x && flat.back().y == points.front().y)
            first = 1;
        flat.insert(flat.end(), points.begin() + static_cast<std::ptrdiff_t>(first), points.end());
    }
    const Vector3 n = unit_normal(p.normal);
    const OutlineFrame f = outline_frame(n);
    std::vector<Point3> out;
    out.reserve(flat.size());
    for (const Point2& q : flat)
        out.push_back(frame_point(f, n, q.x, q.y, p.elevation));
    return out;
}

// --- block boxes ---

// What one entity of a block adds to the box of a reference: nothing, a nested reference, or its
// outline in block coordinates.
struct BlockBoxItem {
    // Points into the document, so the item must not outlive it. An item with neither this nor an
    // outline adds nothing but still stands for its handle.
    const Insert* nested = nullptr;
    std::optional<std::vector<Point3>> outline;
    // The box of the outline's finite points, in block coordinates; none when it has none.
    std::optional<BoundingBox> points_box;
    // Whether every one of those points lies at z = +0.0 (a flat outline, as most are).
    bool flat = false;
};

// A block as its references expand it: its base point and one item per entity handle of its
// record, in record order.
struct KeptBlock {
    Point3 base;
    std::vector<BlockBoxItem> items;
};

// The first expansion of a block only sets `expanded`; the second fills `kept`. Blocks used once
// therefore never pay for stored outlines.
struct BlockExpansions {
    bool expanded = false;
    std::optional<KeptBlock> kept;
};

// The state of one run over a document. It borrows the document, the notification list and the
// result map, and it changes as blocks are expanded, so concurrent runs each need their own.
struct BlockBoxBuild {
    const Document& document;
    NotificationList& notifications;
    HandleMap<BoundingBox>& boxes;
    // The work budget: one step per requested entity, per cell of a reference and per entity
    // handle visited in a cell. Once a request does not fit, `stopped` stays set and every later
    // request is refused.
    std::uint64_t steps_left = 0;
    bool stopped = false;
    // The blocks being expanded right now, outermost first; used both as the depth counter and to
    // detect a block that contains itself.
    std::vector<std::string> names;
    // Whether each block has been expanded; from its second expansion on, its entities are kept as
    // items (their outlines in block coordinates), so that a block placed many times is looked up
    // and outlined once.
    std::unordered_map<const BlockRecord*, BlockExpansions> expansions{};
    // The record of the block name looked up last: references in a row mostly name one block.
    std::string_view last_name{};
    const BlockRecord* last_record = nullptr;
};

// The early return keeps the notification to one per build, however many levels of recursion run
// into the limit.
void stop_block_boxes(BlockBoxBuild& build) {
    if (build.stopped) return;
    build.stopped = true;
    push_notification(build.notifications, NOTIFICATION_FAILURE, BLOCK_BOX_LIMIT_TEXT);
}

bool take_steps(BlockBoxBuild& build, std::uint64_t steps) {
    if (build.stopped) return false;
    // A request that does not fit takes nothing: with 5 steps left, a reference of 8 cells stops
    // the build and the 5 remain.
    if (steps > build.steps_left) {
        stop_block_boxes(build);
        return false;
    }
    build.steps_left -= steps;
    return true;
}

// An entity whose layer is not found counts as shown; only a layer that exists and is off or
// frozen hides it.
bool shown(const Document& document, const EntityCommon& common) {
    if (common.invisible) return false;
    const LayerRecord* layer = find_layer(document, common.layer);
    return layer == nullptr || (!layer->is_off && !layer->is_frozen);
}

// Widens the box of `top` in `boxes` by `add`.
void fold_box(HandleMap<BoundingBox>& boxes, Handle top, const BoundingBox& add) {
    const auto [it, inserted] = boxes.try_emplace(top, add);
    if (inserted) return;
    BoundingBox& box = it->second;
    // On a tie std::min and std::max return their first argument, so the box keeps the value it
    // already has. This decides whether +0 or -0 survives, and makes the order of folding matter
    // for exact results.
    box.min = {std::min(box.min.x, add.min.x), std::min(box.min.y, add.min.y),
               std::min(box.min.z, add.min.z)};
    box.max = {std::max(box.max.x, add.max.x), std::max(box.max.y, add.max.y),
               std::max(box.max.z, add.max.z)};
}

// Widens the box of `top` by the finite points of `points`, placed by `world` when one is given
// (as `transform_points_in_place` places them): the points' own box first, then the map's entry
// once.
void fold_points(BlockBoxBuild& build, Handle top, const std::vector<Point3>& points,
                 const Matrix4* world = nullptr) {
    // Stays empty when no point is finite, and then no map entry is made: an entity without
    // drawable points is missing from the result rather than given an empty box.
    std::optional<BoundingBox> folded;
    for (const Point3& point : points) {
        if (!finite_point(point)) continue;
        const Point3 p = world != nullptr ? matrix4_transform_point(*world, point) : point;
        // Checked again because finite coordinates can overflow once they are transformed.
        if (!finite_point(p)) continue;
        if (!folded) {
            folded = BoundingBox{p, p};
            continue;
        }
        BoundingBox& box = *folded;
        box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z)};
        box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z)};
    }
    if (folded) fold_box(build.boxes, top, *folded);
}

// The box of an item's outline placed by `world`, worked out from the two corners of the item's own
// box, when that gives exactly what `fold_points` gives point by point; none otherwise.
//
// It does when `world` maps each axis on its own (the other terms of a row are zero and nothing is
// projective). Each placed coordinate is then fl(fl(m * c) + t) of the point's own coordinate c,
// a monotonic function of c, so the corners reach the placed extremes and every other point lies
// between them: none is skipped as not finite once the corners are finite. A placed extreme of zero
// is left to the point walk, since which zero (+0 or -0) the walk keeps depends on the points' order;
// so is z, unless every point lies at z = +0 and the z scale is not negative, when every point
// places at the same z.
std::optional<BoundingBox> placed_item_box(const BlockBoxItem& item, const Matrix4& world) {
    if (!item.points_box) return std::nullopt;
    const Matrix4& m = world;
    // Accepts only scaling along the axes plus translation. With a rotation, the corners of the
    // box need not bound the placed points tightly.
    if (m(0, 1) != 0.0 || m(0, 2) != 0.0 || m(1, 0) != 0.0 || m(1, 2) != 0.0 || m(2, 0) != 0.0 ||
        m(2, 1) != 0.0 || m(3, 0) != 0.0 || m(3, 1) != 0.0 || m(3, 2) != 0.0 || m(3, 3) != 1.0)
        return std::nullopt;
    const Point3 a = matrix4_transform_point(world, item.points_box->min);
    const Point3 b = matrix4_transform_point(world, item.points_box->max);
    const auto settled = [](double value) { return std::isfinite(value) && value != 0.0; };
    if (!settled(a.x) || !settled(b.x) || !settled(a.y) || !settled(b.y)) return std::nullopt;
    const bool same_z = item.flat && !std::signbit(m(2, 2)) && std::isfinite(a.z);
    if (!same_z && (!settled(a.z) || !settled(b.z))) return std::nullopt;
    const double low_z = same_z ? a.z : std::min(a.z, b.z);
    const double high_z = same_z ? a.z : std::max(a.z, b.z);
    // A negative scale swaps the corners, so they are sorted again: x from 1 to 3 with scale -2
    // and shift 10 places at 8 and 4, giving 4 to 8.
    return BoundingBox{{std::min(a.x, b.x), std::min(a.y, b.y), low_z},
                       {std::max(a.x, b.x), std::max(a.y, b.y), high_z}};
}

// Widens the box of `top` by a kept item's outline placed by `world`.
void fold_item(BlockBoxBuild& build, Handle top, const BlockBoxItem& item, const Matrix4& world) {
    if (const std::optional<BoundingBox> placed = placed_item_box(item, world))
        return fold_box(build.boxes, top, *placed);
    fold_points(build, top, *item.outline, &world);
}

// Repeats the lookup whenever the remembered record is null, so a name that was not found is
// searched for again each time. `last_name` only views the caller's string, which has to outlive
// the build's use of it; the names passed here belong to inserts in the document.
const BlockRecord* find_block(BlockBoxBuild& build, const std::string& name) {
    if (build.last_record == nullptr || name != build.last_name) {
        build.last_record = build.document.block_records.find(name);
        build.last_name = name;
    }
    return build.last_record;
}

// What each entity of the block adds to a reference's box, as `expand_block_box` would work it out.
KeptBlock keep_block(const BlockBoxBuild& build, const Insert& insert, const BlockRecord& record) {
    KeptBlock kept;
    kept.base = block_base_point(build.document, insert.block_name);
    // One item for every handle, even those that are skipped, so that walking the items costs
    // exactly as many steps as walking the handles.
    kept.items.resize(record.entity_handles.size());
    for (std::size_t k = 0; k < record.entity_handles.size(); ++k) {
        const Entity* entity = entity_by_handle(build.document, record.entity_handles[k]);
        if (entity == nullptr) continue;
        if (entity->kind() == EntityKind::Block || entity->kind() == EntityKind::BlockEnd) continue;
        if (!shown(build.document, entity_common_of(*entity))) continue;
        if (entity->kind() == EntityKind::Insert) {
            kept.items[k].nested = &std::get<Insert>(*entity);
        } else if (std::optional<RenderModel> model = entity_to_render_primitives(*entity)) {
            BlockBoxItem& item = kept.items[k];
            item.outline = std::move(model->outline);
            item.flat = true;
            BoundingBoxFold box;
            for (const Point3& point : *item.outline) {
                if (!finite_point(point)) continue;
                // -0.0 compares equal to 0.0, so the sign bit is tested as well; placed_item_box
                // relies on every z being +0.0.
                item.flat = item.flat && point.z == 0.0 && !std::signbit(point.z);
                box.add(point);
            }
            if (box.started()) item.points_box = box.box();
        }
    }
    return kept;
}

// Folds everything a reference shows into the box of `top`, the requested entity at the root.
// `parent` places the space holding the insert. Going 32 blocks deep, or meeting a block already
// open, ends that branch quietly: if A holds B and B holds A, the inner A adds nothing.
void expand_block_box(BlockBoxBuild& build, const Insert& insert, const Matrix4& parent, Handle top) {
    if (build.names.size() >= OUTLINE_BLOCK_DEPTH) return;
    if (std::find(build.names.begin(), build.names.end(), insert.block_name) != build.names.end()) return;
    const BlockRecord* record = find_block(build, insert.block_name);
    if (record == nullptr) return;
    const std::uint64_t cells = minsert_cell_count(insert);
    // Cells are paid for before any is visited, so a huge array is refused at once. A reference
    // with 12 cells to a block of 5 plain entities costs 12 + 12 * 5 = 72 steps.
    if (!take_steps(build, cells)) return;
    build.names.push_back(insert.block_name);
    BlockExpansions& expansions = build.expansions[record];
    // Must come after the block is known to be affordable and before `expanded` is set, so that
    // the first visit walks the document and the second one stores the items.
    if (expansions.expanded && !expansions.kept) expansions.kept = keep_block(build, insert, *record);
    expansions.expanded = true;
    // Node-based: the entry stays where it is while nested blocks add theirs.
    const KeptBlock* kept = expansions.kept ? &*expansions.kept : nullptr;
    for (std::uint64_t c = 0; c < cells; ++c) {
        if (build.stopped) break;
        const Vector3 offset = minsert_cell_offset(insert, c);
        const Matrix4 cell = kept != nullptr ? block_reference_transform_from(insert, kept->base, offset)
                                             : block_reference_transform(build.document, insert, offset);
        // The result carries the whole chain of references down to this cell, and is handed on as
        // `parent` to the inserts nested in it.
        const Matrix4 world = matrix4_compose(cell, parent);
        if (kept != nullptr) {
            for (const BlockBoxItem& item : kept->items) {
                // Leaves only the inner loop; the outer one then sees `stopped`. Breaking instead
                // of returning makes sure the name pushed above is popped.
                if (!take_steps(build, 1)) break;
                if (item.nested != nullptr) {
                    expand_block_box(build, *item.nested, world, top);
                } else if (item.outline) {
                    fold_item(build, top, item, world);
                }
            }
            continue;
        }
        for (const Handle handle : record->entity_handles) {
            if (!take_steps(build, 1)) break;
            const Entity* entity = entity_by_handle(build.document, handle);
            if (entity == nullptr) continue;
            if (entity->kind() == EntityKind::Block || entity->kind() == EntityKind::BlockEnd) continue;
            if (!shown(build.document, entity_common_of(*entity))) continue;
            if (entity->kind() == EntityKind::Insert) {
                expand_block_box(build, std::get<Insert>(*entity), world, top);
                continue;
            }
            if (std::optional<RenderModel> model = entity_to_render_primitives(*entity)) {
                fold_points(build, top, model->outline, &world);
            }
        }
    }
    // Reopens the name for later references: the list guards against a block inside itself, not
    // against the same block placed twice side by side.
    build.names.pop_back();
}

}  // namespace

// Three NaN coordinates mark the end of a stroke. Since NaN never equals itself, the marker must
// be detected with is_outline_separator and not with a comparison.
Point3 outline_separator() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan, nan};
}

bool is_outline_separator(const Point3& point) {
    // All three must be NaN, so a damaged point with a single NaN coordinate is not taken for a
    // break.
    return std::isnan(point.x) && std::isnan(point.y) && std::isnan(point.z);
}

// A line without thickness is its two ends. With thickness it becomes the four edges of a
// parallelogram, 11 points with the separators; the offset uses the normal as given, so its length
// scales the thickness.
std::vector<Point3> line_render_points(const Line& line) {
    if (std::abs(line.thickness) <= 1e-10) return {line.start, line.end};
    const Vector3 e = line.thickness * line.normal;
    const Point3 sep = outline_separator();
    return {line.start, line.end,       sep, line.start + e, line.end + e, sep,
            line.start, line.start + e, sep, line.end,       line.end + e};
}

std::vector<Point3> legacy_polyline_render_points(const Polyline& polyline) {
    std::vector<Point3> out;
    out.reserve(polyline.vertices.size() + 1);
    for (const PolylineVertex& vertex : polyline.vertices)
        out.push_back(vertex.location);
    return out;
}

std::vector<Point3> polyline3d_render_points(const Polyline3D& polyline) {
    std::vector<Point3> out;
    // If at least one vertex has bit 8 set, only the vertices with that bit are drawn; otherwise
    // all of them are.
    const bool fitted = std::any_of(polyline.vertices.begin(), polyline.vertices.end(),
                                    [](const Polyline3DVertex& v) { return (v.flags & 8) != 0; });
    for (const Polyline3DVertex& vertex : polyline.vertices) {
        if (!fitted || (vertex.flags & 8) != 0) out.push_back(vertex.location);
    }
    // A closed polyline repeats the first point that was kept, not the first one stored. Fewer
    // than two points leave nothing to close.
    if ((polyline.flags & 1) != 0 && out.size() >= 2) out.push_back(out.front());
    return out;
}

std::vector<Point3> circle_render_points(const Circle& circle, double step) {
    // With thickness, the step is ignored: both rings have 64 segments and the connectors stand at
    // the quarter points 0, 16, 32 and 48. The normal is used as given here, while the flat case
    // below normalises it.
    if (std::abs(circle.thickness) > 1e-10) {
        const Vector3& n = circle.normal;
        const OutlineFrame f = outline_frame(n);
        const Point3 c = frame_point(f, n, circle.center.x, circle.center.y, circle.center.z);
        std::vector<Point3> base;
        base.reserve(65);
        for (int k = 0; k <= 64; ++k) {
            const double theta = OUTLINE_TWO_PI * k / 64.0;
            base.push_back(c + circle.radius * (std::cos(theta) * f.x_axis + std::sin(theta) * f.y_axis));
        }
        return extruded_outline(base, circle.thickness * n, {0, 16, 32, 48});
    }
    const Vector3 n = unit_normal(circle.normal);
    const OutlineFrame f = outline_frame(n);
    const Point3 c = frame_point(f, n, circle.center.x, circle.center.y, circle.center.z);
    // The quarter-turn cap guarantees at least 4 segments, and a step of 7.5 degrees gives 48, the
    // same as the count used when the step is unusable.
    const std::uint64_t count =
        usable_step(step) ? count_of_ratio(OUTLINE_TWO_PI / std::min(step, OUTLINE_PI / 2.0)) : 48;
    std::vector<Point3> out;
    out.reserve(count + 1);
    const auto at = [&](double theta) {
        return c + circle.radius * (std::cos(theta) * f.x_axis + std::sin(theta) * f.y_axis);
    };
    for (std::uint64_t k = 0; k < count; ++k)
        out.push_back(at(OUTLINE_TWO_PI * static_cast<double>(k) / static_cast<double>(count)));
    out.push_back(at(OUTLINE_TWO_PI));
    return out;
}

std::vector<Point3> arc_render_points(const Arc& arc, double step) {
    if (std::abs(arc.thickness) > 1e-10) {
        const Vector3& n = arc.normal;
        const OutlineFrame f = outline_frame(n);
        const Point3 c = frame_point(f, n, arc.center.x, arc.center.y, arc.center.z);
        // One full turn is added when the end lies before the start, so 350 to 10 degrees runs to
        // 370 and the 32 segments share a sweep of 20 degrees.
        const double end = arc.end_angle >= arc.start_angle ? arc.end_angle : arc.end_angle + OUTLINE_TWO_PI;
        const double sweep = end - arc.start_angle;
        std::vector<Point3> base;
        base.reserve(33);
        for (int k = 0; k <= 32; ++k) {
            const double theta = arc.start_angle + k * sweep / 32.0;
            base.push_back(c + arc.radius * (std::cos(theta) * f.x_axis + std::sin(theta) * f.y_axis));
        }
        return extruded_outline(base, arc.thickness * n, {0, 32});
    }
    const Vector3 n = unit_normal(arc.normal);
    const OutlineFrame f = outline_frame(n);
    const Point3 c = frame_point(f, n, arc.center.x, arc.center.y, arc.center.z);
    const double start = normalized_angle(arc.start_angle);
    // Both angles lie within one turn, so a single correction is enough. From 350 to 10 degrees
    // the difference is -340 and becomes 20, which takes three segments at 7.5 degrees. Equal
    // angles give a full circle.
    double sweep = normalized_angle(arc.end_angle) - start;
    if (sweep <= 0.0) sweep += OUTLINE_TWO_PI;
    const std::uint64_t count = count_of_ratio(std::abs(sweep) / clamped_step(step, OUTLINE_FALLBACK_STEP));
    const auto at = [&](double theta) {
        return c + arc.radius * (std::cos(theta) * f.x_axis + std::sin(theta) * f.y_axis);
    };
    std::vector<Point3> out;
    out.reserve(count + 1);
    for (std::uint64_t k = 0; k < count; ++k)
        out.push_back(at(start + static_cast<double>(k) * sweep / static_cast<double>(count)));
    out.push_back(at(start + sweep));
    return out;
}

// Returns nothing when the data cannot describe an ellipse: non-finite input, a degenerate frame,
// a major axis without extent in the plane, or no positive sweep. Unlike circle and arc centres,
// the centre is taken in world coordinates and has to be solved back into the frame.
std::optional<std::vector<Point3>> ellipse_render_points(const Ellipse& ellipse, double step) {
    const Point3& centre = ellipse.center;
    const Vector3& major = ellipse.major_axis;
    if (!finite_point(centre) || !finite_point(point3_from_vector(major)) || !std::isfinite(ellipse.ratio) ||
        !std::isfinite(ellipse.start_parameter) || !std::isfinite(ellipse.end_parameter)) {
        return std::nullopt;
    }
    const Vector3 n = unit_normal(ellipse.normal);
    PlaneEllipse e;
    e.frame = outline_frame(n);
    // The foot of the world origin on the ellipse's plane: the part of the centre along the normal
    // goes here, and the part within the plane goes into cx and cy.
    e.origin = point3_from_vector(vector3_dot(vector3_from_point(centre), n) * n);
    const Vector3& ax = e.frame.x_axis;
    const Vector3& ay = e.frame.y_axis;
    const double gxx = vector3_dot(ax, ax);
    const double gyy = vector3_dot(ay, ay);
    const double gxy = vector3_dot(ax, ay);
    const double p = gxx * gyy;
    const double det = p - gxy * gxy;
    // The threshold is relative to the product of the squared axis lengths, so nearly parallel
    // axes are refused before the division by det.
    if (std::abs(det) <= std::max(p, OUTLINE_SMALLEST_NORMAL) * 1e-24) return std::nullopt;
    // Finds the x and y for which x * ax + y * ay best matches v, by Cramer's rule on the axes'
    // dot products. It holds even if the axes are not exactly perpendicular or of unit length, and
    // drops the part of v outside the plane.
    const auto solve = [&](const Vector3& v, double& x, double& y) {
        const double bx = vector3_dot(v, ax);
        const double by = vector3_dot(v, ay);
        x = (gyy * bx - gxy * by) / det;
        y = (gxx * by - gxy * bx) / det;
    };
    solve(vector3_from_point(centre), e.cx, e.cy);
    double mx = 0.0;
    double my = 0.0;
    solve(major, mx, my);
    e.a = std::hypot(mx, my);
    // Zero happens when the major axis is zero or points along the normal; dividing by it would
    // make the direction NaN.
    if (!std::isfinite(e.a) || e.a == 0.0) return std::nullopt;
    e.cos_phi = mx / e.a;
    e.sin_phi = my / e.a;
    e.b = ellipse.ratio * e.a;
    e.start = ellipse.start_parameter;
    e.sweep = ellipse.end_parameter - ellipse.start_parameter;
    // Only one turn is added: parameters 6 to 1 give -5 + 6.283 = 1.283, but a difference of -10
    // stays negative and is refused on the next line.
    if (e.sweep <= 0.0) e.sweep += OUTLINE_TWO_PI;
    if (!(e.sweep > 0.0)) return std::nullopt;
    std::vector<Point3> out;
    // arc_step_points appends piece ends only, so the start has to be pushed first.
    out.push_back(e.at(0.0));
    arc_step_points(e, 0.0, 1.0, 0, clamped_step(step, OUTLINE_FALLBACK_STEP), out);
    return out;
}

std::vector<Point2> bulge_arc_points(const BulgeArc& arc, double step) {
    const double v = std::abs(bulge_arc_sweep_angle(arc)) / clamped_step(step, OUTLINE_FALLBACK_STEP);
    // At least two segments, so even a shallow arc keeps a point off its chord. A sweep of 90
    // degrees at 7.5 degrees gives 12 segments, while one of 5 degrees gives 2 rather than 1.
    const std::uint64_t count = std::max<std::uint64_t>(count_of_ratio(v), 2);
    std::vector<Point2> out;
    out.reserve(count + 1);
    for (std::uint64_t k = 0; k < count; ++k)
        out.push_back(bulge_arc_point_at(arc, static_cast<double>(k) / static_cast<double>(count)));
    out.push_back(bulge_arc_point_at(arc, 1.0));
    return out;
}

std::optional<std::vector<Point3>> lwpolyline_render_points(const LwPolyline& polyline, double step) {
    // An empty polyline has an outline without points, which differs from the missing outline
    // returned below for thick or wide ones.
    if (polyline.vertices.empty()) return std::vector<Point3>{};
    if (std::abs(polyline.thickness) > 1e-10 || polyline.constant_width > 1e-9) return std::nullopt;
    FlatPolyline flat;
    for (const LwVertex& v : polyline.vertices) {
        if (v.start_width > 1e-9 || v.end_width > 1e-9) return std::nullopt;
        flat.vertices.push_back({v.x, v.y});
        flat.bulges.push_back(v.bulge);
    }
    flat.closed = polyline.closed;
    flat.elevation = polyline.elevation;
    flat.normal = polyline.normal;
    // Joined or separated decides both where strokes break and whether the normal is scaled to
    // unit length.
    return polyline.plinegen ? joined_outline(flat, step) : separated_outline(flat, step);
}

std::optional<std::vector<Point3>> polyline2d_render_points(const Polyline2D& polyline, double step) {
    if (std::abs(polyline.thickness) > 1e-10 || polyline.start_width > 1e-9 || polyline.end_width > 1e-9)
        return std::nullopt;
    // Widths are checked on every vertex, including those the fitting filter below drops, so a
    // width on a dropped vertex still refuses the outline.
    for (const Polyline2DVertex& v : polyline.vertices) {
        if (v.start_width > 1e-9 || v.end_width > 1e-9) return std::nullopt;
    }
    const bool fitted = std::any_of(polyline.vertices.begin(), polyline.vertices.end(),
                                    [](const Polyline2DVertex& v) { return (v.flags & (1 | 8)) != 0; });
    FlatPolyline flat;
    for (const Polyline2DVertex& v : polyline.vertices) {
        // Vertices with bit 16 are dropped only when some vertex has bit 1 or 8 set. Skipping
        // before both pushes keeps vertices and bulges aligned.
        if (fitted && (v.flags & 16) != 0) continue;
        flat.vertices.push_back({v.location.x, v.location.y});
        flat.bulges.push_back(v.bulge);
    }
    flat.closed = (polyline.flags & 1) != 0;
    flat.elevation = polyline.elevation;
    flat.normal = polyline.normal;
    return joined_outline(flat, step);
}

// Nothing is returned for kinds without an outline here, block references among them, so the box
// code must handle an insert before calling this. An empty model is different: the kind is
// supported but has no points.
std::optional<RenderModel> entity_to_render_primitives(const Entity& entity) {
    const auto model = [](std::vector<Point3> points) { return RenderModel{std::move(points)}; };
    const auto optional_model = [](std::optional<std::vector<Point3>> points) -> std::optional<RenderModel> {
        if (!points) return std::nullopt;
        return RenderModel{std::move(*points)};
    };
    switch (entity.kind()) {
        case EntityKind::Line:
            return model(line_render_points(std::get<Line>(entity)));
        case EntityKind::Circle:
            return model(circle_render_points(std::get<Circle>(entity), RENDER_ANGULAR_STEP));
        case EntityKind::Arc:
            return model(arc_render_points(std::get<Arc>(entity), RENDER_ANGULAR_STEP));
        case EntityKind::Ellipse:
            return optional_model(ellipse_render_points(std::get<Ellipse>(entity), RENDER_ANGULAR_STEP));
        case EntityKind::Polyline:
            return model(legacy_polyline_render_points(std::get<Polyline>(entity)));
        case EntityKind::Polyline2D:
            return optional_model(
                polyline2d_render_points(std::get<Polyline2D>(entity), RENDER_ANGULAR_STEP));
        case EntityKind::Polyline3D:
            return model(polyline3d_render_points(std::get<Polyline3D>(entity)));
        case EntityKind::LwPolyline:
            return optional_model(
                lwpolyline_render_points(std::get<LwPolyline>(entity), RENDER_ANGULAR_STEP));
        default:
            return std::nullopt;
    }
}

namespace {

// Folds the requested entities among [begin, end) of the document into the build's boxes.
void fold_requested(BlockBoxBuild& build, const HandleSet& handles, std::size_t begin, std::size_t end) {
    const Document& document = build.document;
    for (std::size_t i = begin; i < end; ++i) {
        if (build.stopped) break;
        const Entity* stored = stored_entity(document, i);
        if (stored == nullptr) continue;
        const Entity& entity = *stored;
        const EntityCommon& common = entity_common_of(entity);
        if (!handles.contains(common.handle)) continue;
        // Paid before the visibility test, so a hidden requested entity still costs one step,
        // while entities not asked for cost nothing.
        if (!take_steps(build, 1)) break;
        if (!shown(document, common)) continue;
        if (entity.kind() == EntityKind::Insert) {
            // The handle passed on is that of the outermost reference, so everything nested below
            // it widens one box.
            expand_block_box(build, std::get<Insert>(entity), matrix4_identity(), common.handle);
            continue;
        }
        if (std::optional<RenderModel> model = entity_to_render_primitives(entity))
            fold_points(build, common.handle, model->outline);
    }
}

// One requested entity's box as worked out on its own, with the steps it took.
struct FoldedEntity {
    std::size_t index = 0;
    Handle handle = 0;
    std::uint64_t steps = 0;
    // Empty when the entity is hidden or yields no finite point; the merge then adds no entry for
    // it.
    std::optional<BoundingBox> box;
    // False when the whole budget ran out within it: its box is not known.
    bool complete = true;
};

// The requested entities among [begin, end), each folded alone, with the budget spent as if the
// range began the build: the list ends at the first entity that does not fit, and the whole build
// cannot fit it either.
std::vector<FoldedEntity> fold_apart(const Document& document, const HandleSet& handles, std::size_t begin,
                                     std::size_t end, std::uint64_t step_budget) {
    std::vector<FoldedEntity> folded;
    // Notifications raised here are thrown away. If the budget really runs out, the final build
    // meets the limit itself and reports it once.
    NotificationList unused;
    HandleMap<BoundingBox> boxes;
    BlockBoxBuild build{document, unused, boxes, step_budget, false, {}, {}, {}, nullptr};
    for (std::size_t i = begin; i < end; ++i) {
        const Entity* stored = stored_entity(document, i);
        if (stored == nullptr) continue;
        const Entity& entity = *stored;
        const Handle handle = entity_common_of(entity).handle;
        if (!handles.contains(handle)) continue;
        const std::uint64_t before = build.steps_left;
        // Running the shared routine on a single index charges each entity the same steps as a
        // sequential run would. The kept blocks stay in `build` between calls and change only the
        // speed.
        fold_requested(build, handles, i, i + 1);
        FoldedEntity& result = folded.emplace_back();
        result.index = i;
        result.handle = handle;
        result.steps = before - build.steps_left;
        if (build.stopped) {
            result.complete = false;
            break;
        }
        if (const auto found = boxes.find(handle); found != boxes.end()) result.box = found->second;
        // Cleared so that a later entity with the same handle starts from nothing; the merge joins
        // such boxes.
        boxes.clear();
    }
    return folded;
}

}  // namespace

HandleMap<BoundingBox> entity_geometry_to_render(const Document& document, const HandleSet& handles,
                                                 NotificationList& notifications, std::uint64_t step_budget,
                                                 platform::WorkPool* pool) {
    HandleMap<BoundingBox> boxes;
    if (handles.empty()) return boxes;
    BlockBoxBuild build{document, notifications, boxes, step_budget, false, {}, {}, {}, nullptr};
    const std::size_t count = document.entities.size();
    if (pool == nullptr || pool->thread_count() <= 1) {
        fold_requested(build, handles, 0, count);
        return boxes;
    }
    // Each entity's box apart from the others on the pool, then taken in document order while the
    // budget lasts; the entity that would spend it is folded again here, and the build stops there
    // as it would have.
    std::vector<std::vector<FoldedEntity>> pieces =
        pool->parallel_map_ranges(count, [&](std::size_t begin, std::size_t end) {
            return fold_apart(document, handles, begin, end, step_budget);
        });
    boxes.reserve(handles.size());
    for (const std::vector<FoldedEntity>& piece : pieces) {
        for (const FoldedEntity& entity : piece) {
            // Folds this entity and all later ones again with what is left of the budget. With a
            // budget of 100 and two entities of 60 steps, the first leaves 40, so the second is
            // walked until it stops. What it had folded by then stays in the result, and the limit
            // is notified as in a sequential run.
            if (!entity.complete || entity.steps > build.steps_left) {
                fold_requested(build, handles, entity.index, count);
                return boxes;
            }
            build.steps_left -= entity.steps;
            // Goes through fold_box rather than plain insertion, because a handle that occurs at
            // more than one index must widen the same box, as it does without a pool.
            if (entity.box) fold_box(boxes, entity.handle, *entity.box);
        }
    }
    return boxes;
}

}  // namespace cad
