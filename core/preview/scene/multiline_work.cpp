#include "core/preview/scene/multiline_work.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/model/generated/aci_palette.h"
#include "core/platform/unicode.h"
#include "core/preview/scene/entity_emission.h"
#include "core/preview/scene/line_patterns.h"
#include "core/preview/scene/line_work.h"
#include "core/preview/scene/scene_walk.h"

namespace cad {

namespace {

// Multiline style flags.
constexpr std::int16_t MLINE_STYLE_FILL = 1;
constexpr std::int16_t MLINE_STYLE_JOINTS = 2;
constexpr std::int16_t MLINE_STYLE_START_LINE = 16;
constexpr std::int16_t MLINE_STYLE_START_INNER_ARCS = 32;
constexpr std::int16_t MLINE_STYLE_START_ROUND = 64;
constexpr std::int16_t MLINE_STYLE_END_LINE = 256;
constexpr std::int16_t MLINE_STYLE_END_INNER_ARCS = 512;
constexpr std::int16_t MLINE_STYLE_END_ROUND = 1024;
// Multiline flags.
constexpr std::uint16_t MLINE_CLOSED = 2;
constexpr std::uint16_t MLINE_NO_START_CAPS = 4;
constexpr std::uint16_t MLINE_NO_END_CAPS = 8;
// Below this share of the offset, a miter is taken as running along its segment: the element
// point is then set off square to the segment instead.
constexpr double MITER_LEAST_SINE = 1e-3;

struct MLinePoint {
    double x = 0.0;
    double y = 0.0;
};

// One element as drawn: its offset from the vertices (justified, scaled), colour and dashes.
struct MLineElementDraw {
    double offset = 0.0;
    std::uint32_t colour = 0;
    // Dash lengths scaled to the drawing (positive drawn, negative a gap, 0 a dot); empty: solid.
    std::vector<double> dashes;
    double period = 0.0;
};

// The dashes of the line type an element names, scaled; empty when it names none with gaps.
std::vector<double> element_dashes(const Document* document, std::string_view name, double scale,
                                   double& period) {
    period = 0.0;
    if (document == nullptr || linetype_name_draws_continuous(name)) return {};
    const LinetypeRecord* linetype = document->linetypes.find(name);
    if (linetype == nullptr) return {};
    std::vector<double> dashes;
    bool gap = false;
    for (const LinetypeElement& element : linetype->elements) {
        const double length = element.length * scale;
        if (!std::isfinite(length)) return {};
        dashes.push_back(length);
        period += std::fabs(length);
        gap = gap || length < 0.0;
    }
    if (!gap || !(period > 1e-12) || !std::isfinite(period)) return {};
    return dashes;
}

// The colour of an element or fill colour: by layer the layer's, by block (and by entity) the
// multiline's own, else its index or true colour.
std::uint32_t mline_colour(const EntityColor& colour, std::uint32_t own, std::uint32_t layer_colour_value) {
    if (colour.kind == EntityColorKind::ByBlock || colour.kind == EntityColorKind::ByEntity) return own;
    if (colour.kind == EntityColorKind::Index && colour.value[0] == 0) return own;
    return entity_colour(colour, layer_colour_value);
}

// The point of an element at vertex `v`: the vertex moved along its miter until it lies `offset`
// to the left of the vertex's direction.
MLinePoint element_point(const MLineVertex& v, double offset) {
    double dx = v.direction.x;
    double dy = v.direction.y;
    const double length = std::hypot(dx, dy);
    if (length > 1e-12 && std::isfinite(length)) {
        dx /= length;
        dy /= length;
    } else {
        dx = 1.0;
        dy = 0.0;
    }
    const double nx = -dy;
    const double ny = dx;
    const double mx = v.miter_direction.x;
    const double my = v.miter_direction.y;
    const double sine = mx * nx + my * ny;
    if (std::isfinite(sine) && std::fabs(sine) >= MITER_LEAST_SINE) {
        const double along = offset / sine;
        return {v.position.x + mx * along, v.position.y + my * along};
    }
    return {v.position.x + nx * offset, v.position.y + ny * offset};
}

// The pieces and dashes one multiline may still try to draw: as many as the scene's budget holds
// segments, so that pieces left out (not finite, beyond the coordinate limit) cannot keep a loop of
// elements × vertices going.
struct MLineAttempts {
    std::uint64_t left = 0;

    bool take() {
        if (left == 0) return false;
        --left;
        return true;
    }
};

// A dot of a dash pattern: the least segment that keeps its ends apart.
void emit_pattern_dot(DisplayScene& scene, const SceneTransform& t, double x, double y) {
    const double cx = t.map_x(x, y);
    const double cy = t.map_y(x, y);
    const double reach = 1e-12 * std::max({1.0, std::fabs(cx), std::fabs(cy)});
    emit_scene_segment(scene, SceneTransform{}, cx, cy, cx + reach, cy, 0.0);
}

// The part of `a`..`b` from `from` to `to` (distances along it), dashed by the element's pattern.
void emit_element_piece(DisplayScene& scene, const SceneTransform& t, const MLineElementDraw& element,
                        const MLinePoint& a, const MLinePoint& b, double from, double to,
                        MLineAttempts& attempts) {
    if (!attempts.take()) return;
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    if (!std::isfinite(length)) {
        ++scene.losses.segments_out_of_range;
        return;
    }
    if (!(length > 0.0)) return;
    from = std::clamp(from, 0.0, length);
    to = std::clamp(to, 0.0, length);
    if (!(to > from)) return;
    const double ux = (b.x - a.x) / length;
    const double uy = (b.y - a.y) / length;
    const auto at = [&](double s) { return MLinePoint{a.x + ux * s, a.y + uy * s}; };
    if (element.dashes.empty() ||
        (to - from) / element.period > static_cast<double>(MLINE_DASHES_PER_PIECE)) {
        const MLinePoint p = at(from);
        const MLinePoint q = at(to);
        emit_scene_segment(scene, t, p.x, p.y, q.x, q.y, 0.0);
        return;
    }
    double s = from;
    std::size_t i = 0;
    const std::uint64_t most = (MLINE_DASHES_PER_PIECE + 1) * element.dashes.size();
    for (std::uint64_t step = 0; s < to && step < most; ++step) {
        if (!scene_has_room(scene, sizeof(SceneSegment)) || !attempts.take()) return;
        const double dash = element.dashes[i];
        if (dash > 0.0) {
            const MLinePoint p = at(s);
            const MLinePoint q = at(std::min(s + dash, to));
            emit_scene_segment(scene, t, p.x, p.y, q.x, q.y, 0.0);
        } else if (dash == 0.0) {
            const MLinePoint p = at(s);
            emit_pattern_dot(scene, t, p.x, p.y);
        }
        s += std::fabs(dash);
        i = (i + 1) % element.dashes.size();
    }
}

// One segment of one element, from vertex `v` (whose parameters give the element's breaks) between
// the element points `a` and `b`. The parameters after the first are distances along the element
// where its dashes start and end in turn; a start without an end runs to `b`.
void emit_element_segment(DisplayScene& scene, const SceneTransform& t, const MLineElementDraw& element,
                          const MLineVertex& v, std::size_t index, const MLinePoint& a, const MLinePoint& b,
                          MLineAttempts& attempts) {
    const double infinity = std::numeric_limits<double>::infinity();
    if (index >= v.parameters.size() || v.parameters[index].size() < 2) {
        emit_element_piece(scene, t, element, a, b, 0.0, infinity, attempts);
        return;
    }
    const std::vector<double>& p = v.parameters[index];
    for (std::size_t k = 1; k < p.size(); k += 2) {
        if (!scene_has_room(scene, sizeof(SceneSegment)) || attempts.left == 0) return;
        const double start = p[k];
        const double end = k + 1 < p.size() ? p[k + 1] : infinity;
        if (std::isfinite(start)) emit_element_piece(scene, t, element, a, b, start, end, attempts);
    }
}

// A cap arc between two element points, round on the side away from the multiline (`dx`, `dy`
// pointing out of it).
void emit_cap_arc(DisplayScene& scene, const SceneTransform& t, const MLinePoint& p, const MLinePoint& q,
                  double dx, double dy) {
    // A counter-clockwise half circle from p to q lies to the right of p → q.
    const double right = (q.y - p.y) * dx - (q.x - p.x) * dy;
    emit_bulge_arc(scene, t, p.x, p.y, q.x, q.y, right >= 0.0 ? 1.0 : -1.0, 0.0);
}

}  // namespace

const MLineStyle* multiline_style_of(DisplayScene& scene, const MLine& mline) {
    if (scene.document == nullptr) return nullptr;
    const Document& document = *scene.document;
    if (mline.style_handle) {
        const DocObject* object = document.objects.find(*mline.style_handle);
        if (const auto* style = object != nullptr ? std::get_if<MLineStyle>(object) : nullptr) return style;
    }
    std::optional<std::unordered_map<std::string, const MLineStyle*>>& styles = scene.kinds.mline_styles;
    if (!styles) {
        styles.emplace();
        for (const auto& [handle, object] : document.objects) {
            const auto* style = std::get_if<MLineStyle>(&object);
            if (style == nullptr) continue;
            const auto [it, inserted] = styles->emplace(platform::to_ascii_upper(style->name), style);
            // The smallest handle of a name wins, whatever the map's order.
            if (!inserted && it->second->common.handle > style->common.handle) it->second = style;
            (void)handle;
        }
    }
    const auto found = styles->find(platform::to_ascii_upper(mline.style_name));
    return found != styles->end() ? found->second : nullptr;
}

void emit_multiline(DisplayScene& scene, const SceneTransform& t, const MLine& mline) {
    const std::vector<MLineVertex>& vertices = mline.vertices;
    const std::size_t count = vertices.size();
    const double scale = mline.scale;
    if (count < 2) return;
    // 1. The style's elements, colours and dashes. A scale that leaves an element's offset not
    // finite leaves out every element's pieces, told as pieces that are not finite.
    static const MLineStyle STANDARD = default_standard_mline_style();
    const MLineStyle* found = multiline_style_of(scene, mline);
    const MLineStyle& used = found != nullptr && !found->elements.empty() ? *found : STANDARD;
    const bool closed = (mline.flags & MLINE_CLOSED) != 0;
    const std::size_t pieces = closed ? count : count - 1;
    const auto not_finite = [&] {
        scene.losses.segments_out_of_range += static_cast<std::uint64_t>(used.elements.size()) * pieces;
    };
    if (!std::isfinite(scale)) {
        not_finite();
        return;
    }
    const Document* document = scene.document;
    const LayerRecord* layer = document != nullptr ? document->layers.find(mline.common.layer) : nullptr;
    const std::uint32_t layer_colour_value = layer != nullptr ? layer_colour(layer->color) : 0xFFFFFF;
    const std::uint32_t own = scene.colour;
    double pattern_scale =
        mline.common.linetype_scale * (document != nullptr ? document->header.ltscale : 1.0);
    if (!std::isfinite(pattern_scale) || !(pattern_scale > 0.0)) pattern_scale = 1.0;
    const std::vector<EntityColor>& colours = *used.element_colors;
    double least = std::numeric_limits<double>::infinity();
    double most = -std::numeric_limits<double>::infinity();
    for (const MLineStyleElement& element : used.elements) {
        least = std::min(least, element.offset);
        most = std::max(most, element.offset);
    }
    const double reference = mline.justification == 0 ? most : mline.justification == 2 ? least : 0.0;
    std::vector<MLineElementDraw> elements;
    elements.reserve(used.elements.size());
    std::size_t lowest = 0;
    std::size_t highest = 0;
    for (std::size_t i = 0; i < used.elements.size(); ++i) {
        const MLineStyleElement& source = used.elements[i];
        MLineElementDraw element;
        element.offset = scale * (source.offset - reference);
        const EntityColor colour =
            colours.size() == used.elements.size() ? colours[i] : color_from_aci_wide(source.color);
        element.colour = mline_colour(colour, own, layer_colour_value);
        element.dashes = element_dashes(document, source.linetype_name, pattern_scale, element.period);
        if (!std::isfinite(element.offset)) {
            not_finite();
            return;
        }
        if (used.elements[i].offset < used.elements[lowest].offset) lowest = i;
        if (used.elements[i].offset > used.elements[highest].offset) highest = i;
        elements.push_back(std::move(element));
    }
    const auto point = [&](std::size_t element, std::size_t vertex) {
        return element_point(vertices[vertex], elements[element].offset);
    };
    // 2. The fill between the outermost elements, one ring per segment.
    if ((used.flags & MLINE_STYLE_FILL) != 0 && elements.size() >= 2) {
        const std::size_t first_vertex = scene.fill_vertices.size();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        bool whole = true;
        for (std::size_t i = 0; i < pieces && whole; ++i) {
            const std::size_t j = (i + 1) % count;
            const MLinePoint ring[5] = {point(lowest, i), point(lowest, j), point(highest, j),
                                        point(highest, i), point(lowest, i)};
            if (!scene_has_room(scene, 6 * sizeof(SceneFillVertex))) {
                whole = false;
                break;
            }
            for (const MLinePoint& p : ring) {
                const double x = t.map_x(p.x, p.y);
                const double y = t.map_y(p.x, p.y);
                whole = whole && scene_point_in_range(x, y);
                scene.fill_vertices.push_back({x, y});
            }
            scene.fill_vertices.push_back({nan, nan});
        }
        if (whole && scene_has_room(scene, sizeof(SceneFill))) {
            for (std::size_t v = first_vertex; v < scene.fill_vertices.size(); ++v) {
                const SceneFillVertex& p = scene.fill_vertices[v];
                if (std::isnan(p.x)) continue;
                scene.drawn.grow(p.x, p.y);
                scene.content.grow(p.x, p.y);
            }
            push_scene_fill(scene, first_vertex, 1,
                            mline_colour(used.fill_entity_color, own, layer_colour_value));
        } else {
            scene.fill_vertices.resize(first_vertex);
        }
    }
    // 3. Each element along the segments.
    MLineAttempts attempts{scene.budget_bytes / sizeof(SceneSegment) + 1};
    for (std::size_t e = 0; e < elements.size(); ++e) {
        scene.colour = elements[e].colour;
        for (std::size_t i = 0; i < pieces; ++i) {
            if (!scene_has_room(scene, sizeof(SceneSegment)) || attempts.left == 0) {
                scene.colour = own;
                return;
            }
            const std::size_t j = (i + 1) % count;
            emit_element_segment(scene, t, elements[e], vertices[i], e, point(e, i), point(e, j), attempts);
        }
    }
    scene.colour = own;
    if (elements.size() < 2) return;
    // 4. Joints across the elements at the inner vertices (at every vertex when closed).
    const auto across = [&](std::size_t vertex) {
        const MLinePoint p = point(lowest, vertex);
        const MLinePoint q = point(highest, vertex);
        emit_scene_segment(scene, t, p.x, p.y, q.x, q.y, 0.0);
    };
    if ((used.flags & MLINE_STYLE_JOINTS) != 0) {
        for (std::size_t i = closed ? 0 : 1; i < (closed ? count : count - 1); ++i) {
            if (!scene_has_room(scene, sizeof(SceneSegment))) return;
            across(i);
        }
    }
    if (closed) return;
    // 5. Caps: a line across, the outer arc, the inner arcs between the pairs of elements inside.
    std::vector<std::size_t> order(elements.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return elements[a].offset < elements[b].offset; });
    const auto cap = [&](std::size_t vertex, std::int16_t line, std::int16_t round, std::int16_t inner,
                         double outward) {
        const MLineVertex& v = vertices[vertex];
        const double length = std::hypot(v.direction.x, v.direction.y);
        const double dx =
            length > 1e-12 && std::isfinite(length) ? outward * v.direction.x / length : outward;
        const double dy = length > 1e-12 && std::isfinite(length) ? outward * v.direction.y / length : 0.0;
        if ((used.flags & line) != 0) across(vertex);
        if ((used.flags & round) != 0)
            emit_cap_arc(scene, t, point(order.front(), vertex), point(order.back(), vertex), dx, dy);
        if ((used.flags & inner) != 0) {
            for (std::size_t k = 1; k + 1 < order.size() - k; ++k) {
                if (!scene_has_room(scene, sizeof(SceneSegment))) return;
                emit_cap_arc(scene, t, point(order[k], vertex), point(order[order.size() - 1 - k], vertex),
                             dx, dy);
            }
        }
    };
    if ((mline.flags & MLINE_NO_START_CAPS) == 0)
        cap(0, MLINE_STYLE_START_LINE, MLINE_STYLE_START_ROUND, MLINE_STYLE_START_INNER_ARCS, -1.0);
    if ((mline.flags & MLINE_NO_END_CAPS) == 0)
        cap(count - 1, MLINE_STYLE_END_LINE, MLINE_STYLE_END_ROUND, MLINE_STYLE_END_INNER_ARCS, 1.0);
}

}  // namespace cad
