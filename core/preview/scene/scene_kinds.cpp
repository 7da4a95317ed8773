#include "core/preview/scene/scene_kinds.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/geometry/ocs_frame.h"
#include "core/model/objects/dictionary.h"
#include "core/model/objects/simple_objects.h"
#include "core/model/symbol_table.h"
#include "core/preview/scene/infinite_lines.h"
#include "core/preview/scene/line_work.h"
#include "core/preview/scene/multiline_work.h"
#include "core/preview/scene/point_marks.h"
#include "core/preview/scene/scene_texts.h"
#include "core/preview/scene/scene_walk.h"
#include "core/preview/scene/tolerance_frames.h"

namespace cad {

namespace {

// Edges of one mesh compared for repeats (shared by neighbouring faces) when there are no more than
// this many; a larger mesh draws every face's edges as they come.
constexpr std::uint64_t MESH_REPEAT_TEST_EDGES = std::uint64_t{1} << 20;

// The polygon-mesh flags: closed in the M direction, closed in the N direction.
constexpr std::uint16_t POLYGON_MESH_CLOSED_M = 1;
constexpr std::uint16_t POLYGON_MESH_CLOSED_N = 32;

// The undirected key of an edge between two vertex numbers.
std::uint64_t mesh_edge_key(std::uint64_t a, std::uint64_t b) {
    return a < b ? (a << 32 | b) : (b << 32 | a);
}

// Draws the edges `each_edge` visits (each a pair of vertex numbers below `vertex_count`, handed to
// a visitor that returns false to stop), straight between the vertices' x and y. An edge already
// drawn (by its vertices, in either direction) is drawn once when the mesh has few enough edges;
// the visits stop as soon as the scene's budget is spent.
template <class Location, class EachEdge>
void emit_edge_list(DisplayScene& scene, const SceneTransform& t, std::uint64_t vertex_count,
                    const Location& location, const EachEdge& each_edge) {
    // 1. Few enough edges to compare?
    std::uint64_t edges = 0;
    each_edge([&](std::uint64_t, std::uint64_t) { return ++edges <= MESH_REPEAT_TEST_EDGES; });
    std::vector<bool> repeated;
    if (edges <= MESH_REPEAT_TEST_EDGES && vertex_count <= (std::uint64_t{1} << 32)) {
        std::vector<std::pair<std::uint64_t, std::uint32_t>> keys;
        keys.reserve(static_cast<std::size_t>(edges));
        each_edge([&](std::uint64_t a, std::uint64_t b) {
            keys.emplace_back(mesh_edge_key(a, b), static_cast<std::uint32_t>(keys.size()));
            return true;
        });
        std::sort(keys.begin(), keys.end());
        repeated.assign(keys.size(), false);
        for (std::size_t i = 1; i < keys.size(); ++i) {
            if (keys[i].first == keys[i - 1].first) repeated[keys[i].second] = true;
        }
    }
    // 2. The edges.
    std::uint64_t index = 0;
    each_edge([&](std::uint64_t a, std::uint64_t b) {
        const std::uint64_t i = index++;
        if (i < repeated.size() && repeated[i]) return true;
        if (!scene_has_room(scene, sizeof(SceneSegment))) return false;
        const Point3& p = location(a);
        const Point3& q = location(b);
        if (p.x == q.x && p.y == q.y) return true;
        emit_scene_segment(scene, t, p.x, p.y, q.x, q.y, 0.0);
        return true;
    });
}

// The corners of a wipeout's frame in its image coordinates, by its clip boundary type: a
// rectangle's two corners opened into four, a polygon as given; a boundary of another type by its
// points when it has at least 3. The whole image when the boundary has too few points.
std::vector<Point2> wipeout_corners(const Wipeout& wipeout) {
    const std::vector<Point2>& boundary = wipeout.clip_boundary;
    const std::uint16_t type = wipeout.clip_boundary_type;
    if (boundary.size() >= 3 && type != 1) return boundary;
    Point2 low{-0.5, -0.5};
    Point2 high{wipeout.width - 0.5, wipeout.height - 0.5};
    if (boundary.size() >= 2 && (type == 1 || type == 2)) {
        low = boundary[0];
        high = boundary[1];
    }
    return {{low.x, low.y}, {high.x, low.y}, {high.x, high.y}, {low.x, high.y}};
}

// A SOLID corner in world x and y: its object coordinates through the frame of the normal.
Point2 solid_corner(const SceneTransform& frame, const Point3& corner) {
    return {frame.map_x(corner.x, corner.y), frame.map_y(corner.x, corner.y)};
}

}  // namespace

void emit_polyface_edges(DisplayScene& scene, const SceneTransform& t, const PolyfaceMesh& mesh) {
    const std::vector<PolyfaceVertex>& vertices = mesh.vertices;
    const std::uint64_t count = vertices.size();
    // A face naming a vertex the mesh does not hold is told once.
    for (const PolyfaceFace& face : mesh.faces) {
        for (const std::int16_t index : face.indices) {
            if (index == 0) break;
            if (static_cast<std::uint64_t>(index < 0 ? -static_cast<std::int32_t>(index) : index) > count) {
                ++scene.losses.faces_out_of_range;
                break;
            }
        }
    }
    // Each face's corners up to its first 0; the edge from a corner is hidden when its index is
    // negative, and left out when either corner names no vertex.
    const auto each_edge = [&](const auto& visit) {
        for (const PolyfaceFace& face : mesh.faces) {
            std::int32_t corners[4];
            std::size_t n = 0;
            for (const std::int16_t index : face.indices) {
                if (index == 0) break;
                corners[n++] = index;
            }
            if (n < 2) continue;
            const std::size_t sides = n == 2 ? 1 : n;
            for (std::size_t k = 0; k < sides; ++k) {
                const std::int32_t from = corners[k];
                if (from < 0) continue;
                const std::int32_t to = corners[(k + 1) % n];
                const std::uint64_t a = static_cast<std::uint64_t>(from) - 1;
                const std::uint64_t b = static_cast<std::uint64_t>(to < 0 ? -to : to) - 1;
                if (a >= count || b >= count) continue;
                if (!visit(a, b)) return;
            }
        }
    };
    emit_edge_list(
        scene, t, count, [&](std::uint64_t i) -> const Point3& { return vertices[i].location; }, each_edge);
}

void emit_polygon_mesh_edges(DisplayScene& scene, const SceneTransform& t, const PolygonMesh& mesh) {
    const std::uint64_t m = mesh.m_count;
    const std::uint64_t n = mesh.n_count;
    const std::vector<MeshVertex>& vertices = mesh.vertices;
    if (m == 0 || n == 0 || m * n > vertices.size()) {
        if (!vertices.empty()) ++scene.losses.meshes_without_grid;
        return;
    }
    const bool closed_m = (mesh.flags & POLYGON_MESH_CLOSED_M) != 0 && m > 2;
    const bool closed_n = (mesh.flags & POLYGON_MESH_CLOSED_N) != 0 && n > 2;
    const auto segment = [&](std::uint64_t a, std::uint64_t b) {
        if (!scene_has_room(scene, sizeof(SceneSegment))) return false;
        const Point3& p = vertices[a].location;
        const Point3& q = vertices[b].location;
        if (p.x != q.x || p.y != q.y) emit_scene_segment(scene, t, p.x, p.y, q.x, q.y, 0.0);
        return true;
    };
    // Along N within each row of the grid, then along M within each column.
    for (std::uint64_t i = 0; i < m; ++i) {
        for (std::uint64_t j = 0; j + 1 < n; ++j)
            if (!segment(i * n + j, i * n + j + 1)) return;
        if (closed_n && !segment(i * n + n - 1, i * n)) return;
    }
    for (std::uint64_t j = 0; j < n; ++j) {
        for (std::uint64_t i = 0; i + 1 < m; ++i)
            if (!segment(i * n + j, (i + 1) * n + j)) return;
        if (closed_m && !segment((m - 1) * n + j, j)) return;
    }
}

void emit_mesh_edges(DisplayScene& scene, const SceneTransform& t, const Mesh& mesh) {
    const std::vector<Point3>& vertices = mesh.vertices;
    const std::uint64_t count = vertices.size();
    const auto each_edge = [&](const auto& visit) {
        for (const std::vector<std::uint64_t>& face : mesh.faces) {
            const std::size_t n = face.size();
            if (n < 2) continue;
            const std::size_t sides = n == 2 ? 1 : n;
            for (std::size_t k = 0; k < sides; ++k) {
                const std::uint64_t a = face[k];
                const std::uint64_t b = face[(k + 1) % n];
                if (a >= count || b >= count) continue;
                if (!visit(a, b)) return;
            }
        }
    };
    emit_edge_list(
        scene, t, count, [&](std::uint64_t i) -> const Point3& { return vertices[i]; }, each_edge);
}

void emit_solid_fill(DisplayScene& scene, const SceneTransform& t, const Solid& solid) {
    const SceneTransform frame = scene_transform_after(t, conic_frame_new(solid.normal, solid.corner_1.z));
    const bool triangle = solid.corner_3 == solid.corner_4;
    const Point3* const order[5] = {&solid.corner_1, &solid.corner_2, &solid.corner_4, &solid.corner_3,
                                    &solid.corner_1};
    // 1. The fill: the ring of its corners (corner 4 once for a triangle), the first repeated, then
    // the separator; left out when a corner does not map into range.
    Point2 ring[5];
    std::size_t n = 0;
    bool in_range = true;
    for (std::size_t i = 0; i < 5; ++i) {
        if (triangle && i == 2) continue;
        ring[n] = solid_corner(frame, *order[i]);
        in_range = in_range && scene_point_in_range(ring[n].x, ring[n].y);
        ++n;
    }
    if (in_range && scene_has_room(scene, (n + 1) * sizeof(SceneFillVertex) + sizeof(SceneFill))) {
        const std::size_t first_vertex = scene.fill_vertices.size();
        for (std::size_t i = 0; i < n; ++i) {
            scene.fill_vertices.push_back({ring[i].x, ring[i].y});
            scene.drawn.grow(ring[i].x, ring[i].y);
            scene.content.grow(ring[i].x, ring[i].y);
        }
        const double nan = std::numeric_limits<double>::quiet_NaN();
        scene.fill_vertices.push_back({nan, nan});
        push_scene_fill(scene, first_vertex, 1, scene.colour);
    }
    // 2. The outline, 1 → 2 → 4 → 3 → 1.
    for (int i = 0; i < 4; ++i) {
        emit_scene_segment(scene, frame, order[i]->x, order[i]->y, order[i + 1]->x, order[i + 1]->y, 0.0);
    }
}

bool drawing_shows_wipeout_frames(const Document& document) {
    const WipeoutVariables* chosen = nullptr;
    if (const DocObject* root = document.objects.find(document.header.named_objects_dictionary_handle)) {
        if (const auto* dictionary = std::get_if<Dictionary>(root)) {
            if (const std::optional<Handle> entry =
                    find_name_ignore_case(dictionary->entries, "ACAD_WIPEOUT_VARS")) {
                const DocObject* named = document.objects.find(*entry);
                chosen = named != nullptr ? std::get_if<WipeoutVariables>(named) : nullptr;
            }
        }
    }
    if (chosen == nullptr) {
        for (const auto& [handle, object] : document.objects) {
            const auto* variables = std::get_if<WipeoutVariables>(&object);
            if (variables != nullptr && (chosen == nullptr || handle < chosen->common.handle))
                chosen = variables;
        }
    }
    return chosen == nullptr || chosen->display_frame != 0;
}

void emit_wipeout(DisplayScene& scene, const SceneTransform& t, const Wipeout& wipeout) {
    if (wipeout.clip_boundary_type != 1 && wipeout.clip_boundary_type != 2)
        ++scene.losses.wipeouts_of_unknown_boundary;
    // Image coordinates run right and down from the centre of the top-left pixel: (px, py) lies at
    // insertion + u·(px + 0.5) + v·(height − py − 0.5).
    const Vector3& u = wipeout.u_vector;
    const Vector3& v = wipeout.v_vector;
    const double height = wipeout.height;
    const auto world = [&](const Point2& p) {
        const double a = p.x + 0.5;
        const double b = height - p.y - 0.5;
        return Point2{wipeout.insertion.x + u.x * a + v.x * b, wipeout.insertion.y + u.y * a + v.y * b};
    };
    const std::vector<Point2> corners = wipeout_corners(wipeout);
    const std::size_t n = corners.size();
    const bool closed_already = n > 1 && corners.front() == corners.back();
    const std::size_t sides = closed_already ? n - 1 : n;
    // 1. The mask: its ring in world coordinates, and what is drawn before it. A ring with a point out
    // of range masks nothing (its frame's sides are told as left out).
    std::vector<Point2> ring;
    ring.reserve(sides);
    for (std::size_t i = 0; i < sides; ++i) {
        const Point2 p = world(corners[i]);
        const Point2 mapped{t.map_x(p.x, p.y), t.map_y(p.x, p.y)};
        if (!scene_point_in_range(mapped.x, mapped.y)) {
            ring.clear();
            break;
        }
        ring.push_back(mapped);
    }
    if (ring.size() >= 3 &&
        scene_has_room(scene, (ring.size() + 1) * sizeof(SceneFillVertex) + sizeof(SceneMask))) {
        const std::size_t first_vertex = scene.fill_vertices.size();
        reserve_scene_append(scene.fill_vertices, ring.size() + 1, scene.budget_bytes);
        for (const Point2& p : ring)
            scene.fill_vertices.push_back({p.x, p.y});
        const double nan = std::numeric_limits<double>::quiet_NaN();
        scene.fill_vertices.push_back({nan, nan});
        SceneMask mask{};
        mask.first_vertex = static_cast<std::uint32_t>(first_vertex);
        mask.vertex_count = static_cast<std::uint32_t>(ring.size() + 1);
        mask.layer = scene.layer;
        mask.segment_count = static_cast<std::uint32_t>(scene.segments.size());
        mask.fill_count = static_cast<std::uint32_t>(scene.fills.size());
        mask.text_count = static_cast<std::uint32_t>(scene.texts.size());
        mask.image_count = static_cast<std::uint32_t>(scene.image_placements.size());
        mask.infinite_line_count = static_cast<std::uint32_t>(scene.infinite_lines.size());
        mask.curve_count = static_cast<std::uint32_t>(scene.curves.size());
        grow_scene_array(scene.masks, scene.budget_bytes);
        scene.masks.push_back(mask);
    }
    // 2. The frame, over the mask, when the drawing shows wipeout frames.
    if (scene.document != nullptr) {
        if (!scene.kinds.wipeout_frames)
            scene.kinds.wipeout_frames = drawing_shows_wipeout_frames(*scene.document);
        if (!*scene.kinds.wipeout_frames) return;
    }
    for (std::size_t i = 0; i < sides; ++i) {
        if (!scene_has_room(scene, sizeof(SceneSegment))) return;
        const Point2 p = world(corners[i]);
        const Point2 q = world(corners[(i + 1) % n]);
        emit_scene_segment(scene, t, p.x, p.y, q.x, q.y, 0.0);
    }
}

namespace {

// The frame of a layout viewport that shows model space: its rectangle on paper, in the viewport's
// own layer, colour and linetype. A viewport clipped to a boundary entity has that entity as its
// frame, and the layout's overall viewport has none.
void emit_viewport_frame(DisplayScene& scene, const SceneTransform& t, const Viewport& viewport) {
    const std::vector<std::uint64_t>* frames = scene.kinds.viewport_frames;
    if (frames == nullptr || !std::binary_search(frames->begin(), frames->end(), viewport.common.handle))
        return;
    const double half_w = viewport.width / 2.0;
    const double half_h = viewport.height / 2.0;
    const double x0 = viewport.center.x - half_w;
    const double x1 = viewport.center.x + half_w;
    const double y0 = viewport.center.y - half_h;
    const double y1 = viewport.center.y + half_h;
    const double corners[5][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
    for (int i = 0; i < 4; ++i)
        emit_scene_segment(scene, t, corners[i][0], corners[i][1], corners[i + 1][0], corners[i + 1][1], 0.0);
}

// An underlay (PDF, DWF, DGN) draws its frame and its file's name; its content is not rendered. The
// frame is its clip boundary (two corners of a rectangle, or a polygon) or, without one, the unit
// square of its own coordinates, placed by its insertion point, scale and rotation; the name stands
// at the frame's first corner, a twentieth of the frame's height tall.
void emit_underlay_frame(DisplayScene& scene, const SceneTransform& t, const Underlay& underlay) {
    // An underlay turned off shows nothing.
    if ((underlay.flags & 2) == 0) return;
    std::vector<Point2> corners;
    const std::vector<Point2>& boundary = underlay.clip_boundary;
    if (boundary.size() == 2) {
        corners = {boundary[0], {boundary[1].x, boundary[0].y}, boundary[1], {boundary[0].x, boundary[1].y}};
    } else if (boundary.size() >= 3 && boundary.size() <= UNDERLAY_FRAME_POINT_LIMIT) {
        corners = boundary;
    } else {
        corners = {{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}};
    }
    const double c = std::cos(underlay.rotation);
    const double s = std::sin(underlay.rotation);
    const OcsFrame frame = ocs_frame_from_normal(underlay.normal);
    const Point3 origin = ocs_to_wcs(frame, Point3{0.0, 0.0, 0.0});
    const auto world = [&](const Point2& p) {
        const double x = p.x * underlay.scale[0];
        const double y = p.y * underlay.scale[1];
        const Point3 placed = ocs_to_wcs(frame, Point3{c * x - s * y, s * x + c * y, 0.0});
        return Point2{underlay.insertion.x + placed.x - origin.x, underlay.insertion.y + placed.y - origin.y};
    };
    double min_y = std::numeric_limits<double>::infinity();
    double max_y = -std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < corners.size(); ++i) {
        if (!scene_has_room(scene, sizeof(SceneSegment))) return;
        const Point2 p = world(corners[i]);
        const Point2 q = world(corners[(i + 1) % corners.size()]);
        emit_scene_segment(scene, t, p.x, p.y, q.x, q.y, 0.0);
        min_y = std::fmin(min_y, corners[i].y * underlay.scale[1]);
        max_y = std::fmax(max_y, corners[i].y * underlay.scale[1]);
    }
    const DocObject* object = scene.document != nullptr && underlay.definition != 0
                                  ? scene.document->objects.find(underlay.definition)
                                  : nullptr;
    const auto* definition = object != nullptr ? std::get_if<UnderlayDefinition>(object) : nullptr;
    if (definition == nullptr || definition->file_name.empty()) return;
    const double height = (max_y - min_y) / 20.0;
    if (!(std::isfinite(height) && height > 0.0)) return;
    const Point2 at = world(corners[0]);
    push_scene_text(scene, t, at.x, at.y, height, underlay.rotation, definition->file_name);
}

}  // namespace

bool emit_scene_kind(DisplayScene& scene, const SceneTransform& t, const Entity& entity,
                     std::uint64_t depth) {
    switch (entity.kind()) {
        case EntityKind::Point:
            emit_point_mark(scene, t, std::get<Point>(entity));
            return true;
        case EntityKind::XLine:
            keep_infinite_line(scene, t, std::get<XLine>(entity), false);
            return true;
        case EntityKind::Ray:
            keep_infinite_line(scene, t, std::get<Ray>(entity), true);
            return true;
        case EntityKind::Solid:
            emit_solid_fill(scene, t, std::get<Solid>(entity));
            return true;
        case EntityKind::MLine:
            emit_multiline(scene, t, std::get<MLine>(entity));
            return true;
        case EntityKind::Mesh:
            emit_mesh_edges(scene, t, std::get<Mesh>(entity));
            return true;
        case EntityKind::PolyfaceMesh:
            emit_polyface_edges(scene, t, std::get<PolyfaceMesh>(entity));
            return true;
        case EntityKind::PolygonMesh:
            emit_polygon_mesh_edges(scene, t, std::get<PolygonMesh>(entity));
            return true;
        case EntityKind::Helix:
            emit_spline(scene, t, *std::get<Helix>(entity).spline);
            return true;
        case EntityKind::Wipeout:
            emit_wipeout(scene, t, std::get<Wipeout>(entity));
            return true;
        case EntityKind::Tolerance:
            emit_tolerance_frame(scene, t, std::get<Tolerance>(entity), depth);
            return true;
        case EntityKind::Viewport:
            emit_viewport_frame(scene, t, std::get<Viewport>(entity));
            return true;
        case EntityKind::Underlay:
            emit_underlay_frame(scene, t, std::get<Underlay>(entity));
            return true;
        default:
            return false;
    }
}

void place_scene_kind(const Entity& source, Entity& placed, const Matrix4& m) {
    if (auto* mline = std::get_if<MLine>(&placed.as_variant())) {
        // The offsets scale with the placement's plane (mean of its two axes) and change side under
        // a mirror; the stored lengths along the elements scale too.
        const double det = m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0);
        if (!std::isfinite(det) || det == 0.0) return;
        const double factor = std::sqrt(std::fabs(det));
        mline->scale = std::get<MLine>(source).scale * (det < 0.0 ? -factor : factor);
        for (MLineVertex& vertex : mline->vertices) {
            for (std::vector<double>& parameters : vertex.parameters) {
                for (double& value : parameters)
                    value *= factor;
            }
        }
    } else if (auto* tolerance = std::get_if<Tolerance>(&placed.as_variant())) {
        // The unit direction carried through the placement: its length is the placement's scale.
        Vector3 direction = std::get<Tolerance>(source).x_direction;
        const double length = vector3_length(direction);
        direction = std::isfinite(length) && length > 1e-12 ? direction / length : Vector3{1.0, 0.0, 0.0};
        tolerance->x_direction = matrix4_transform_vector(m, direction);
    }
}

void add_scene_kind_capacity(const Document& document, const Entity& entity, SceneCapacity& capacity) {
    static constexpr std::uint64_t CEILING = std::uint64_t{1} << 40;
    const auto at_most = [](std::uint64_t value) { return std::min(value, CEILING); };
    switch (entity.kind()) {
        case EntityKind::Point:
            capacity.segments = point_mark_segments(document.header.pdmode);
            break;
        case EntityKind::XLine:
        case EntityKind::Ray:
            capacity.segments = 1;
            break;
        case EntityKind::MLine: {
            const MLine& mline = std::get<MLine>(entity);
            capacity.segments =
                at_most((mline.vertices.size() + 2) * std::min<std::uint64_t>(mline.element_count + 1, 256));
            break;
        }
        case EntityKind::Mesh:
            capacity.segments = at_most(4 * static_cast<std::uint64_t>(std::get<Mesh>(entity).faces.size()));
            break;
        case EntityKind::PolyfaceMesh:
            capacity.segments =
                at_most(4 * static_cast<std::uint64_t>(std::get<PolyfaceMesh>(entity).faces.size()));
            break;
        case EntityKind::PolygonMesh:
            capacity.segments =
                at_most(2 * static_cast<std::uint64_t>(std::get<PolygonMesh>(entity).vertices.size()));
            break;
        case EntityKind::Helix:
            capacity.segments = at_most(
                16 * static_cast<std::uint64_t>(std::get<Helix>(entity).spline->control_points.size()));
            break;
        case EntityKind::Wipeout:
            capacity.segments = at_most(std::get<Wipeout>(entity).clip_boundary.size() + 4);
            break;
        case EntityKind::Underlay:
            capacity.segments = at_most(std::get<Underlay>(entity).clip_boundary.size() + 4);
            capacity.texts = 1;
            break;
        case EntityKind::Tolerance: {
            // About one box and one text a field, fields parted by "%%v".
            const std::string& text = std::get<Tolerance>(entity).text;
            std::uint64_t fields = 1;
            for (std::size_t i = 0; i + 2 < text.size(); ++i)
                if (text[i] == '%' && text[i + 1] == '%') ++fields;
            capacity.segments = at_most(2 * fields + 2);
            capacity.texts = at_most(fields);
            capacity.text_units = at_most(text.size());
            break;
        }
        default:
            break;
    }
}

}  // namespace cad
