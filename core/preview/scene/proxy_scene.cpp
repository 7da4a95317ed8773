/*
 * Plays the recorded graphics of an entity into the display scene as segments, fills and texts.
 * `emit_proxy_graphics` finds the bytes and hands them, with a sink, to `read_proxy_graphics`,
 * which calls the sink back as it reads. Attribute records change only the sink's own state; a
 * drawing record first calls `ready`, which copies that state into the scene or refuses when the
 * layer is hidden. Points pass through two transforms, the stream's stack when they are mapped and
 * then the entity's `t_` when they are emitted. `place_proxy_graphics` stands apart: it rewrites
 * the bytes themselves for a block's copy.
 */
#include "core/preview/scene/proxy_scene.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/dwg/embedded_entity.h"
#include "core/embedded/proxy_graphics.h"
#include "core/model/generated/aci_palette.h"
#include "core/model/versions.h"
#include "core/preview/scene/entity_emission.h"
#include "core/preview/scene/line_patterns.h"
#include "core/preview/scene/line_work.h"
#include "core/preview/scene/scene_texts.h"
#include "core/preview/scene/scene_walk.h"

namespace cad {

namespace {

constexpr double PROXY_SCENE_TWO_PI = 6.283185307179586;
// The fill rules of a fill record: one ring, or rings whose holes alternate.
constexpr std::uint32_t PROXY_FILL_NONZERO = 1;
constexpr std::uint32_t PROXY_FILL_EVEN_ODD = 0;

// The colour the next primitives take: the layer's, the entity's, or their own.
enum class ProxyColourSource : std::uint8_t { Layer, Entity, Own };

// The linetype values of a linetype record that name no record of the table.
constexpr std::int32_t PROXY_LINETYPE_BY_LAYER = 32767;
constexpr std::int32_t PROXY_LINETYPE_BY_BLOCK = 32766;

// Draws the primitives of one stream into the scene under the state the stream sets.
class SceneProxySink final : public ProxyGraphicsSink {
public:
    // The scene must already hold the entity's resolved colour, line weight, pattern and layer
    // row: they are captured here, before `ready` overwrites them, so that a later record can go
    // back to the entity's own values.
    SceneProxySink(DisplayScene& scene, const SceneTransform& t, const EntityCommon& common)
        : scene_(scene),
          t_(t),
          entity_colour_(scene.colour),
          entity_line_weight_(scene.line_weight),
          entity_pattern_(scene.patterns.current),
          layer_row_(scene.layer),
          handle_(common.handle),
          linetype_scale_(common.linetype_scale) {
        // A layer name that the table lacks leaves `layer_` null: the primitives then count as
        // visible and a by-layer colour is white.
        layer_ = scene.document != nullptr ? scene.document->layers.find(common.layer) : nullptr;
        layer_colour_ = layer_ != nullptr ? layer_colour(layer_->color) : 0xFFFFFF;
        // Until the stream sets a colour or weight, primitives look like the entity itself.
        own_colour_ = entity_colour_;
        line_weight_ = entity_line_weight_;
    }

    // A polygon is either filled or outlined, not both; one with fewer than three points has no
    // area and goes to `chain` even when filling is on.
    void polyline(std::span<const Point3> points, bool polygon) override {
        if (!ready()) return;
        mapped_.clear();
        for (const Point3& p : points)
            mapped_.push_back(place(p));
        if (polygon && fill_ && mapped_.size() >= 3) {
            fill_rings({{0, mapped_.size()}}, PROXY_FILL_NONZERO);
            return;
        }
        chain(mapped_, polygon);
    }

    // The curve is centre + cos(angle) * major + sin(angle) * minor, so axes of unequal length
    // give an ellipse and no separate circle case is needed. Both axes go through `place_vector`,
    // the centre through `place`.
    void arc(const ProxyArc& arc) override {
        if (!ready()) return;
        const Point3 centre = place(arc.centre);
        const Vector3 major = place_vector(arc.major);
        const Vector3 minor = place_vector(arc.minor);
        // Sweeps past one turn, infinite ones included, come down to a single turn, so the curve
        // is not traced over itself.
        const double sweep = std::clamp(arc.sweep, -PROXY_SCENE_TWO_PI, PROXY_SCENE_TWO_PI);
        if (!std::isfinite(sweep) || !std::isfinite(arc.start)) return;
        const bool whole = std::fabs(sweep) >= PROXY_SCENE_TWO_PI;
        // At least 4 pieces keep a tiny arc from collapsing to one chord, and at most 192 bound
        // what one record can add.
        const std::uint64_t steps = std::clamp<std::uint64_t>(arc_step_count(std::fabs(sweep)), 4, 192);
        mapped_.clear();
        for (std::uint64_t i = 0; i <= steps; ++i) {
            const double angle = arc.start + sweep * static_cast<double>(i) / static_cast<double>(steps);
            mapped_.push_back(centre + std::cos(angle) * major + std::sin(angle) * minor);
        }
        // With the centre as the last point, the closing edge runs from it back to the start,
        // which gives the two radii of a sector. Other closed arcs join their ends directly.
        if (!whole && arc.closure == ProxyArcClosure::Sector) mapped_.push_back(centre);
        const bool closed = whole || arc.closure != ProxyArcClosure::Open;
        // A full turn ends where it began. With 4 steps the points lie at 0, 90, 180, 270 and 360
        // degrees from the start; the fifth repeats the first and is dropped, and closing the
        // chain draws the last side.
        if (whole) mapped_.pop_back();
        if (closed && fill_ && mapped_.size() >= 3) {
            fill_rings({{0, mapped_.size()}}, PROXY_FILL_NONZERO);
            return;
        }
        chain(mapped_, closed);
    }

    // The fields are decoded by the layout of the drawing's version, or AC1032 without a document.
    // Fields that do not decode set `damaged_` and skip this primitive alone; the reader goes on
    // with the next record.
    void lwpolyline(std::span<const std::uint8_t> fields) override {
        if (!ready()) return;
        const DwgVersion version = scene_.document != nullptr ? scene_.document->version : DwgVersion::AC1032;
        std::optional<LwPolyline> polyline = decode_proxy_lwpolyline(fields, version);
        if (!polyline) {
            damaged_ = true;
            return;
        }
        // Bulges and widths drawn as those of an LWPOLYLINE entity, through the stream's transform
        // in the plane of the drawing.
        const Entity entity(std::move(*polyline));
        const Matrix4* top = transforms_.top();
        if (top == nullptr) {
            emit_line_work(scene_, t_, entity);
            return;
        }
        const Matrix4& m = *top;
        // The plane part of the matrix, column by column: the image of the x axis, the image of
        // the y axis, then the translation. The z row and column are dropped.
        const SceneTransform placed{m(0, 0), m(1, 0), m(0, 1), m(1, 1), m(0, 3), m(1, 3)};
        // The stream's transform applies first and the entity's after it, the same order in which
        // the other primitives map their points.
        emit_line_work(scene_, scene_transform_after(t_, placed), entity);
    }

    // Draws the grid as wires, whatever the fill state. `points` must hold rows * columns entries,
    // row after row, since `at` indexes them without a check.
    void mesh(std::uint32_t rows, std::uint32_t columns, std::span<const Point3> points) override {
        if (!ready()) return;
        mapped_.clear();
        for (const Point3& p : points)
            mapped_.push_back(place(p));
        const auto at = [&](std::uint32_t r, std::uint32_t c) {
            return mapped_[static_cast<std::size_t>(r) * columns + c];
        };
        // Each vertex draws only the edges to its right and to the next row, so no edge is drawn
        // twice. A mesh of 2 rows and 3 columns gives 4 edges along the rows and 3 across them, 7
        // in all.
        for (std::uint32_t r = 0; r < rows; ++r) {
            for (std::uint32_t c = 0; c < columns; ++c) {
                // Room for both edges of the vertex is asked for at once; when it runs out the
                // rest of the mesh is left undrawn.
                if (!scene_has_room(scene_, 2 * sizeof(SceneSegment))) return;
                if (c + 1 < columns) segment(at(r, c), at(r, c + 1));
                if (r + 1 < rows) segment(at(r, c), at(r + 1, c));
            }
        }
    }

    // `faces` is a run of rings, each a count followed by that many indices into `points`. For
    // example 4, 0, 1, 2, 3, -3, 4, 5, 6 is a ring of four points with a triangular hole.
    void shell(std::span<const Point3> points, std::span<const std::int32_t> faces) override {
        if (!ready()) return;
        mapped_.clear();
        for (const Point3& p : points)
            mapped_.push_back(place(p));
        // Each face: an outer ring and the holes after it (negative counts).
        std::vector<Point3> ring_points;
        // First index and length of each ring within `ring_points`, for the face being gathered.
        std::vector<std::pair<std::size_t, std::size_t>> rings;
        // Draws the gathered face and empties the buffers for the next one. Without fill, the
        // outer ring and its holes are all outlined.
        const auto flush = [&] {
            if (rings.empty()) return;
            if (fill_) {
                // `fill_rings` reads its points from `mapped_`, so the ring points are swapped in
                // for the call and the shell's vertices are swapped back, because later faces
                // still index them.
                std::swap(mapped_, ring_points);
                // Even-odd makes the holes empty whichever way their points run; a lone ring needs
                // no such rule.
                fill_rings(rings, rings.size() > 1 ? PROXY_FILL_EVEN_ODD : PROXY_FILL_NONZERO);
                std::swap(mapped_, ring_points);
            } else {
                for (const auto& [first, count] : rings)
                    chain(std::span<const Point3>(ring_points).subspan(first, count), true);
            }
            rings.clear();
            ring_points.clear();
        };
        std::size_t i = 0;
        while (i < faces.size()) {
            // Widened to 64 bits before the sign is changed, as the negative of the lowest 32-bit
            // value does not fit in 32 bits.
            const std::int64_t stated = faces[i++];
            if (stated == 0) continue;
            const std::uint64_t count = static_cast<std::uint64_t>(stated < 0 ? -stated : stated);
            // A count that runs past the list ends the reading; the face gathered so far is still
            // drawn by the last flush.
            if (count > faces.size() - i) break;
            // A positive count starts a new face, so the one before it is complete only now. A
            // hole's negative count adds to the current face.
            if (stated > 0) flush();
            const std::size_t first = ring_points.size();
            bool usable = true;
            for (std::uint64_t k = 0; k < count; ++k) {
                const std::int32_t index = faces[i + k];
                if (index < 0 || static_cast<std::size_t>(index) >= mapped_.size()) {
                    // One bad index spoils the whole ring, since leaving out a corner would change
                    // its shape.
                    usable = false;
                    continue;
                }
                ring_points.push_back(mapped_[static_cast<std::size_t>(index)]);
            }
            // Moves past the indices even when the ring is dropped, so that the next value read is
            // a count again.
            i += count;
            if (!usable || ring_points.size() - first < 2) {
                // Takes the partial ring back out, so that the offsets of the following rings stay
                // right.
                ring_points.resize(first);
                continue;
            }
            rings.emplace_back(first, ring_points.size() - first);
        }
        // The last face has no positive count after it to set it off.
        flush();
    }

    void text(const ProxyText& text) override {
        if (!ready()) return;
        // The shown text: the Unicode primitives are UTF-8 already, the others in the drawing's
        // code page (or UTF-8 when it has none).
        std::string decoded = proxy_text_utf8(text, scene_.document);
        std::string_view value = decoded;
        // Must live as long as `value`, which may be a view into it or into `decoded`.
        std::string scratch;
        value = single_line_text(value, scratch);
        // Position, direction and height through the stream's transforms.
        const ProxyTextPlace placed = proxy_text_place(text, transforms_);
        const Point3& position = placed.position;
        const double height = placed.height;
        const double rotation = placed.rotation;
        // The text names the entity as its own and as the one it belongs to; it takes no ordinal,
        // which only the text kinds' search items have.
        scene_.anchor.present = true;
        scene_.anchor.x = t_.map_x(position.x, position.y);
        scene_.anchor.y = t_.map_y(position.x, position.y);
        scene_.anchor.entity_handle = handle_;
        scene_.anchor.top_level_handle = scene_.top_level_handle;
        scene_.anchor.ordinal = 0;
        // The end of the pool before the push serves as the text's key in `text_styles`, so it has
        // to be read before the text is added.
        const std::size_t key = scene_.text_pool.size();
        const std::size_t before = scene_.texts.size();
        push_scene_text(scene_, t_, position.x, position.y, height, rotation, value);
        // Nothing was added when the count of texts stands still, and then no style may be stored;
        // nor may one whose key would not fit in 32 bits.
        if (scene_.texts.size() == before || key > std::numeric_limits<std::uint32_t>::max()) return;
        // Plain texts get no entry in the style table.
        if (text.width_factor == 1.0 && text.oblique == 0.0) return;
        const double width =
            std::isfinite(text.width_factor) && text.width_factor > 0.0 ? text.width_factor : 1.0;
        const double oblique = std::isfinite(text.oblique) ? text.oblique : 0.0;
        const auto k = static_cast<std::uint32_t>(key);
        // `second` is true only for a new key, so a key that is assigned again is not listed
        // twice.
        if (scene_.text_styles.insert_or_assign(k, SceneTextStyle{0.0, 0.0, width, oblique, 0, 0}).second)
            scene_.text_style_keys.push_back(k);
    }

    // Records take effect on the primitives after them. Values outside the handled ranges leave
    // the state as it was.
    void attribute(ProxyAttribute attribute, std::int32_t value) override {
        switch (attribute) {
            case ProxyAttribute::Color:
                if (value == 0) {
                    colour_source_ = ProxyColourSource::Entity;
                } else if (value == 256) {
                    colour_source_ = ProxyColourSource::Layer;
                } else if (value >= 1 && value <= 255) {
                    colour_source_ = ProxyColourSource::Own;
                    own_colour_ = ACI_PALETTE[static_cast<std::size_t>(value)];
                }
                return;
            case ProxyAttribute::TrueColor: {
                const auto word = static_cast<std::uint32_t>(value);
                const std::uint32_t form = word >> 24;
                if (form == 0xC0) {
                    colour_source_ = ProxyColourSource::Layer;
                } else if (form == 0xC1) {
                    colour_source_ = ProxyColourSource::Entity;
                } else if (form == 0xC2) {
                    colour_source_ = ProxyColourSource::Own;
                    // Swaps the first and third colour bytes, as the scene keeps red lowest:
                    // 0xC2FF8000 becomes 0x0080FF.
                    own_colour_ = ((word >> 16) & 0xFF) | (word & 0xFF00) | ((word & 0xFF) << 16);
                } else if (form == 0xC3 && (word & 0xFF) >= 1) {
                    colour_source_ = ProxyColourSource::Own;
                    own_colour_ = ACI_PALETTE[word & 0xFF];
                }
                return;
            }
            case ProxyAttribute::Layer:
                // An index into the drawing's layer table; one past it leaves the layer as it is.
                if (scene_.document != nullptr && value >= 0 &&
                    static_cast<std::size_t>(value) < scene_.document->layers.size()) {
                    layer_ = &scene_.document->layers.at(static_cast<std::size_t>(value));
                    layer_colour_ = layer_colour(layer_->color);
                    layer_row_ =
                        intern_scene_layer(scene_, layer_->name, layer_colour_, layer_flags(*layer_));
                    // A by-layer pattern depends on the layer, so it is looked up again by the
                    // next `ready`, not here, which spares the work when no primitive follows.
                    pattern_known_ = false;
                }
                return;
            case ProxyAttribute::Linetype:
                // By layer follows the layer records after it; by block is the entity's own. A
                // linetype named by its place in the table is not applied: the draw keeps the
                // linetype it had and counts the record as left out.
                if (value == PROXY_LINETYPE_BY_LAYER) {
                    linetype_by_layer_ = true;
                } else if (value == PROXY_LINETYPE_BY_BLOCK) {
                    linetype_by_layer_ = false;
                } else {
                    ++linetypes_left_out_;
                    return;
                }
                pattern_known_ = false;
                return;
            case ProxyAttribute::LineWeight:
                if (value >= 0 && value <= 211) {
                    line_weight_ = value;
                } else if (value == -1) {
                    // Taken from the layer current at this record, with an empty weight standing
                    // in for an entity's own.
                    line_weight_ = entity_line_weight(LineWeight{}, layer_);
                } else if (value == -2) {
                    line_weight_ = entity_line_weight_;
                } else if (value == -3) {
                    line_weight_ = 25;
                }
                return;
            case ProxyAttribute::Fill:
                fill_ = value == 1;
                return;
        }
    }

    void push_transform(const Matrix4& m) override { transforms_.push(m); }
    void pop_transform() override { transforms_.pop(); }

    // Linetype records that named a linetype the draw did not apply.
    std::uint64_t linetypes_left_out() const { return linetypes_left_out_; }
    // A primitive whose own data did not read (the stream's layout was sound).
    bool damaged() const { return damaged_; }

private:
    // Sets the scene's colour, layer row, line weight and line pattern for the next primitive; false
    // when the primitive's layer is hidden.
    bool ready() {
        // Tested before anything is written, so a primitive on a hidden layer leaves the scene's
        // state untouched. The layer is the stream's current one, so one entity can be partly
        // hidden.
        if (layer_ != nullptr && (layer_->is_off || layer_->is_frozen)) return false;
        scene_.colour = colour_source_ == ProxyColourSource::Layer    ? layer_colour_
                        : colour_source_ == ProxyColourSource::Entity ? entity_colour_
                                                                      : own_colour_;
        scene_.layer = layer_row_;
        scene_.line_weight = line_weight_;
        // The pattern is interned once after a change and reused for the primitives that follow.
        if (!pattern_known_) {
            pattern_ = linetype_by_layer_
                           ? intern_line_pattern(scene_, scene_entity_linetype(scene_, {}, layer_),
                                                 line_pattern_scale(scene_, linetype_scale_, t_))
                           : entity_pattern_;
            pattern_known_ = true;
        }
        scene_.patterns.current = pattern_;
        scene_.patterns.fresh = true;
        return true;
    }

    Point3 place(const Point3& p) const { return transforms_.place(p); }
    Vector3 place_vector(const Vector3& v) const { return transforms_.place_vector(v); }

    void segment(const Point3& a, const Point3& b) {
        emit_scene_segment(scene_, t_, a.x, a.y, b.x, b.y, 0.0);
    }

    // Draws n - 1 segments for n points and one more when closed. Two points are not closed, as
    // that would only retrace their segment.
    void chain(std::span<const Point3> points, bool closed) {
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            if (!scene_has_room(scene_, sizeof(SceneSegment))) return;
            segment(points[i], points[i + 1]);
        }
        if (closed && points.size() > 2) segment(points.back(), points.front());
    }

    // One fill of the rings (first point and count in `mapped_`), each followed by a separator.
    void fill_rings(const std::vector<std::pair<std::size_t, std::size_t>>& rings, std::uint32_t rule) {
        // Counts a separator for each ring: rings of 4 and 3 points need 5 + 4 = 9 vertices. Room
        // for the whole fill is asked for before any vertex is written, so a fill is never cut in
        // the middle.
        std::uint64_t count = 0;
        for (const auto& ring : rings)
            count += ring.second + 1;
        if (!scene_has_room(scene_, count * sizeof(SceneFillVertex) + sizeof(SceneFill))) return;
        // Every point mapped and in range first: a fill without one of them would have another shape.
        for (const auto& [first, n] : rings) {
            for (std::size_t i = first; i < first + n; ++i) {
                if (!scene_point_in_range(t_.map_x(mapped_[i].x, mapped_[i].y),
                                          t_.map_y(mapped_[i].x, mapped_[i].y))) {
                    ++scene_.losses.fills_out_of_range;
                    return;
                }
            }
        }
        // The fill starts here in the shared vertex list, so its vertices must be appended without
        // a break up to `push_scene_fill`.
        const std::size_t first_vertex = scene_.fill_vertices.size();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        for (const auto& [first, n] : rings) {
            for (std::size_t i = first; i < first + n; ++i) {
                const double x = t_.map_x(mapped_[i].x, mapped_[i].y);
                const double y = t_.map_y(mapped_[i].x, mapped_[i].y);
                scene_.fill_vertices.push_back({x, y});
                scene_.drawn.grow(x, y);
                scene_.content.grow(x, y);
            }
            // The NaN pair ends the ring and is kept out of the extents.
            scene_.fill_vertices.push_back({nan, nan});
        }
        push_scene_fill(scene_, first_vertex, rule, scene_.colour);
    }

    DisplayScene& scene_;
    // Held by reference: the transform must outlive the sink.
    const SceneTransform& t_;
    const std::uint32_t entity_colour_;
    const std::int32_t entity_line_weight_;
    const std::uint32_t entity_pattern_;
    std::uint32_t layer_row_;
    const Handle handle_;
    const double linetype_scale_;
    const LayerRecord* layer_ = nullptr;
    std::uint32_t layer_colour_ = 0xFFFFFF;
    ProxyColourSource colour_source_ = ProxyColourSource::Entity;
    std::uint32_t own_colour_ = 0;
    std::int32_t line_weight_ = 25;
    bool fill_ = false;
    // The line pattern: the entity's own until a linetype record asks for the layer's.
    bool linetype_by_layer_ = false;
    // True from the start because `pattern_` begins as the entity's pattern. That initializer
    // relies on `entity_pattern_` being declared, and so set, before it.
    bool pattern_known_ = true;
    std::uint32_t pattern_ = entity_pattern_;
    std::uint64_t linetypes_left_out_ = 0;
    bool damaged_ = false;
    ProxyTransformStack transforms_;
    // Scratch points after the stream's transforms but before `t_`, refilled by each primitive
    // that uses it to keep its storage.
    std::vector<Point3> mapped_;
};

}  // namespace

void emit_proxy_graphics(DisplayScene& scene, const SceneTransform& t, const Entity& entity,
                         std::uint64_t depth) {
    const std::span<const std::uint8_t> graphics = proxy_graphics_of(entity);
    if (graphics.empty()) return;
    if (depth > 0) {
        // 1000 bytes cost 1000 / 256 = 3 units; 100 bytes would come to 0 and are raised to 1, so
        // that no copy is free.
        const std::uint64_t units =
            std::max<std::uint64_t>(1, graphics.size() / PROXY_GRAPHICS_BYTES_PER_EXPANSION_UNIT);
        // The budget is unsigned, so the cost is capped at what is left to keep it from wrapping
        // round.
        scene.expansion_budget -= std::min(units, scene.expansion_budget);
    }
    SceneProxySink sink(scene, t, entity_common_of(entity));
    const ProxyGraphicsRead read = read_proxy_graphics(graphics, sink);
    SceneDataKindState& state = scene.data_kinds;
    if (read.damaged || sink.damaged()) ++state.proxy_graphics_cut;
    std::uint64_t left_out = sink.linetypes_left_out();
    // Added to whatever the reader itself skipped, which the loop below counts under the same
    // index.
    state.proxy_left_out[static_cast<std::size_t>(ProxyPrimitiveType::Linetype)] += left_out;
    for (std::size_t type = 0; type < read.skipped_by_type.size(); ++type) {
        state.proxy_left_out[type] += read.skipped_by_type[type];
        left_out += read.skipped_by_type[type];
    }
    // A recording does not report: the walk draws the entity again itself.
    if ((read.damaged || sink.damaged() || left_out > 0) && scene.base_layer_index != nullptr)
        state.walk_only = true;
}

void place_proxy_graphics(Entity& copy, const Matrix4& m) {
    const std::span<const std::uint8_t> graphics = proxy_graphics_of(copy);
    if (graphics.empty()) return;
    // Built in a buffer of its own, because `graphics` looks into the storage that the assignments
    // below replace.
    std::vector<std::uint8_t> placed = proxy_graphics_placed(graphics, m);
    if (auto* extended = std::get_if<ExtendedEntity>(&copy.as_variant())) {
        if (auto* proxy = std::get_if<ProxyEntityData>(&extended->data.as_variant())) {
            // The placed bytes go back where the graphics came from: the proxy's own data if that
            // holds any, else the common data. The last line relies on `extras` and `rare` being
            // there.
            if (!proxy->graphics.value().empty()) {
                proxy->graphics.assign(std::move(placed));
                return;
            }
        }
    }
    entity_common(copy).extras->rare->graphics_data.assign(std::move(placed));
}

}  // namespace cad
