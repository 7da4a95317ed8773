#include "core/preview/scene/entity_emission.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/model/generated/aci_palette.h"
#include "core/platform/unicode.h"
#include "core/preview/embedded_scene.h"
#include "core/preview/scene/block_clip.h"
#include "core/preview/scene/block_expansion.h"
#include "core/preview/scene/hatch_fill.h"
#include "core/preview/scene/image_entities.h"
#include "core/preview/scene/line_patterns.h"
#include "core/preview/scene/line_work.h"
#include "core/preview/scene/modeler_edges.h"
#include "core/preview/scene/proxy_scene.h"
#include "core/preview/scene/scene_annotations.h"
#include "core/preview/scene/scene_curves.h"
#include "core/preview/scene/scene_kinds.h"
#include "core/preview/scene/scene_references.h"
#include "core/preview/scene/scene_texts.h"
#include "core/preview/scene/scene_walk.h"

namespace cad {

std::uint32_t entity_colour(const EntityColor& colour, std::uint32_t layer_colour_value) {
    if (colour.kind == EntityColorKind::Rgb) return layer_colour(colour);
    if (colour.kind == EntityColorKind::Index && colour.value[0] >= 1) return ACI_PALETTE[colour.value[0]];
    return layer_colour_value;
}

std::int32_t entity_line_weight(const LineWeight& own, const LayerRecord* layer) {
    const LineWeight& source =
        (layer == nullptr || own.kind == LineWeightKind::Value) ? own : layer->line_weight;
    return source.kind == LineWeightKind::Value ? static_cast<std::int32_t>(source.value) : 25;
}

namespace {

// Array lengths and extents before an entity, for culling.
struct SceneMark {
    std::size_t segments;
    std::size_t texts;
    std::size_t text_anchors;
    std::size_t text_pool;
    std::size_t fills;
    std::size_t fill_vertices;
    std::size_t image_placements;
    std::size_t placement_images;
    std::size_t masks;
    std::size_t infinite_lines;
    std::size_t curves;
    std::size_t text_style_keys;
    SceneExtents drawn;
};

SceneMark mark_of(const DisplayScene& scene) {
    return {scene.segments.size(),
            scene.texts.size(),
            scene.text_anchors.size(),
            scene.text_pool.size(),
            scene.fills.size(),
            scene.fill_vertices.size(),
            scene.image_placements.size(),
            scene.placement_images.size(),
            scene.masks.size(),
            scene.infinite_lines.size(),
            scene.curves.size(),
            scene.text_style_keys.size(),
            scene.drawn};
}

// Touching counts as overlapping.
bool box_meets_clip(const SceneClipBox& clip, double min_x, double min_y, double max_x, double max_y) {
    return clip.max_x >= min_x && clip.max_y >= min_y && max_x >= clip.min_x && max_y >= clip.min_y;
}

bool entity_meets_clip(const DisplayScene& scene, const SceneMark& mark) {
    const SceneClipBox& clip = scene.clip_box;
    // 0. An infinite line is kept whatever the box: the front end draws it across any view.
    if (scene.infinite_lines.size() > mark.infinite_lines) return true;
    // 1. Segments, as one box.
    if (scene.segments.size() > mark.segments) {
        SceneExtents box;
        for (std::size_t i = mark.segments; i < scene.segments.size(); ++i) {
            box.grow(scene.segments[i].x1, scene.segments[i].y1);
            box.grow(scene.segments[i].x2, scene.segments[i].y2);
        }
        if (box_meets_clip(clip, box.min_x, box.min_y, box.max_x, box.max_y)) return true;
    }
    // Curves, by their true extents as one box.
    if (scene.curves.size() > mark.curves) {
        SceneExtents box;
        for (std::size_t i = mark.curves; i < scene.curves.size(); ++i)
            box.take(scene_curve_extents(scene.curves[i]));
        if (box_meets_clip(clip, box.min_x, box.min_y, box.max_x, box.max_y)) return true;
    }
    // 2. Texts, each on its own.
    for (std::size_t i = mark.texts; i < scene.texts.size(); ++i) {
        const SceneText& text = scene.texts[i];
        const double k =
            (static_cast<double>(std::max<std::uint32_t>(text.unit_count, 1)) + 2.0) * std::fabs(text.height);
        if (clip.max_y >= text.y - k && text.y + k >= clip.min_y && text.x + k >= clip.min_x &&
            clip.max_x >= text.x - k) {
            return true;
        }
    }
    // 3. Fill vertices, as one box without the separators.
    if (scene.fill_vertices.size() > mark.fill_vertices) {
        SceneExtents box;
        for (std::size_t i = mark.fill_vertices; i < scene.fill_vertices.size(); ++i) {
            const SceneFillVertex& v = scene.fill_vertices[i];
            if (std::isfinite(v.x) && std::isfinite(v.y)) box.grow(v.x, v.y);
        }
        if (box.all_finite() && box_meets_clip(clip, box.min_x, box.min_y, box.max_x, box.max_y)) return true;
    }
    // 4. Image placements, each on its own.
    for (std::size_t i = mark.image_placements; i < scene.image_placements.size(); ++i) {
        const SceneImagePlacement& p = scene.image_placements[i];
        SceneExtents box;
        box.grow(p.origin_x, p.origin_y);
        box.grow(p.u_x, p.u_y);
        box.grow(p.v_x, p.v_y);
        box.grow(p.u_x + p.v_x - p.origin_x, p.u_y + p.v_y - p.origin_y);
        if (box_meets_clip(clip, box.min_x, box.min_y, box.max_x, box.max_y)) return true;
    }
    return false;
}

void roll_back(DisplayScene& scene, const SceneMark& mark) {
    scene.image_placements.resize(mark.image_placements);
    scene.placement_images.resize(mark.placement_images);
    scene.masks.resize(mark.masks);
    scene.infinite_lines.resize(mark.infinite_lines);
    scene.curves.resize(mark.curves);
    scene.segments.resize(mark.segments);
    scene.texts.resize(mark.texts);
    scene.text_anchors.resize(mark.text_anchors);
    scene.text_pool.resize(mark.text_pool);
    scene.fills.resize(mark.fills);
    scene.fill_vertices.resize(mark.fill_vertices);
    scene.drawn = mark.drawn;
    // The style entries this entity added: those keyed at or above the old pool length.
    for (std::size_t i = mark.text_style_keys; i < scene.text_style_keys.size(); ++i) {
        const std::uint32_t key = scene.text_style_keys[i];
        if (key >= mark.text_pool) scene.text_styles.erase(key);
    }
    scene.text_style_keys.resize(mark.text_style_keys);
}

// The world x and y of a text kind's insertion point (single-line texts hold it in object
// coordinates), or none for other kinds.
std::optional<Point2> text_anchor_point(const Entity& entity) {
    switch (entity.kind()) {
        case EntityKind::Text: {
            const TextCommon& text = std::get<Text>(entity).text;
            return text_point_in_world(text.normal, text.insertion);
        }
        case EntityKind::MText: {
            const Point3& insertion = std::get<MText>(entity).insertion;
            return Point2{insertion.x, insertion.y};
        }
        case EntityKind::AttributeDefinition: {
            const TextCommon& text = std::get<AttributeDefinition>(entity).text;
            return text_point_in_world(text.normal, text.insertion);
        }
        case EntityKind::Attribute: {
            const TextCommon& text = std::get<Attribute>(entity).text;
            return text_point_in_world(text.normal, text.insertion);
        }
        default:
            return std::nullopt;
    }
}

void emit_block_geometry(DisplayScene& scene, const Entity& block_entity, const EntityCommon& reference,
                         const BlockEntityGeometry& geometry, const SceneTransform& transform,
                         std::uint64_t depth);

void emit_insert_attribute(DisplayScene& scene, const Attribute& attribute, const SceneTransform& transform,
                           std::uint64_t depth);

void dispatch(DisplayScene& scene, const Entity& entity, const SceneTransform& transform,
              std::uint64_t depth) {
    switch (entity.kind()) {
        case EntityKind::Text:
            resolve_text_style(scene, transform, std::get<Text>(entity));
            return;
        case EntityKind::MText:
            emit_mtext(scene, transform, std::get<MText>(entity));
            return;
        case EntityKind::AttributeDefinition: {
            // A definition drawn for itself (outside a block) shows its tag, as CAD shows it; the
            // copies of a block leave definitions out, and its references draw their attributes.
            const AttributeDefinition& a = std::get<AttributeDefinition>(entity);
            if (!a.invisible) {
                const Point2 world = text_point_in_world(a.text.normal, a.text.insertion);
                std::string scratch;
                push_scene_text(scene, transform, world.x, world.y, a.text.height, a.text.rotation,
                                single_line_text(a.tag, scratch));
            }
            return;
        }
        case EntityKind::Attribute: {
            const Attribute& a = std::get<Attribute>(entity);
            if (!a.invisible) push_text_common(scene, transform, a.text, a.text.insertion);
            return;
        }
        case EntityKind::Hatch:
            emit_hatch_fill(scene, transform, std::get<Hatch>(entity));
            return;
        case EntityKind::Insert: {
            // The block's entities, placed one at a time (copies one level further down than the
            // deepest drawn level would draw nothing), then the attributes as stored. Line work and
            // solid fills of a copy that only turns, moves and scales evenly are mapped from the
            // block's geometry, drawn once per walk.
            const Insert& insert = std::get<Insert>(entity);
            emit_block_copies(scene, insert, transform, depth);
            for (const Attribute& attribute : insert.attributes)
                emit_insert_attribute(scene, attribute, transform, depth + 1);
            return;
        }
        case EntityKind::Ole2FrameEntity:
            if (!scene.ole_frames_placed) emit_ole_frame(scene, transform, std::get<Ole2FrameEntity>(entity));
            return;
        case EntityKind::Dimension:
            emit_dimension(scene, transform, std::get<Dimension>(entity), depth);
            return;
        case EntityKind::Table:
            emit_table(scene, transform, std::get<Table>(entity), depth);
            return;
        case EntityKind::Leader:
            emit_leader(scene, transform, std::get<Leader>(entity), depth);
            return;
        case EntityKind::MultiLeader:
            emit_multileader(scene, transform, std::get<MultiLeader>(entity), depth);
            return;
        case EntityKind::RasterImage:
            emit_raster_image(scene, transform, std::get<RasterImage>(entity));
            return;
        case EntityKind::Solid3D:
        case EntityKind::Region:
        case EntityKind::Body:
        case EntityKind::Surface:
            emit_modeler_edges(scene, transform, *modeler_body_of(entity), depth);
            return;
        case EntityKind::ExtendedEntity:
        case EntityKind::UnknownEntity:
            emit_proxy_graphics(scene, transform, entity, depth);
            return;
        default:
            if (!emit_scene_kind(scene, transform, entity, depth)) emit_line_work(scene, transform, entity);
            return;
    }
}

// What the steps of one entity read of its common data: for a block copy, with layer "0", by-block
// colour and by-block line weight taken from the reference.
struct EntityLook {
    Handle handle;
    bool invisible;
    std::string_view layer;
    const EntityColor& colour;
    const LineWeight& line_weight;
    EntityKind kind;
    // The linetype name (empty: by layer) and the entity's own linetype scale.
    std::string_view linetype;
    double linetype_scale;
};

// Kinds whose line work is drawn in their linetype (infinite lines carry theirs to the front end).
// Texts, hatches, fills, points and pictures draw continuous; a block reference's copies take their
// own; a multiline's elements are dashed by the linetypes its style gives them.
bool kind_draws_patterns(EntityKind kind) {
    switch (kind) {
        case EntityKind::Line:
        case EntityKind::Circle:
        case EntityKind::Arc:
        case EntityKind::Ellipse:
        case EntityKind::Polyline:
        case EntityKind::Polyline2D:
        case EntityKind::Polyline3D:
        case EntityKind::LwPolyline:
        case EntityKind::Spline:
        case EntityKind::Face3D:
        case EntityKind::Dimension:
        case EntityKind::Leader:
        case EntityKind::MultiLeader:
        // Proxy graphics, until their stream sets another linetype.
        case EntityKind::ExtendedEntity:
        case EntityKind::UnknownEntity:
        case EntityKind::XLine:
        case EntityKind::Ray:
            return true;
        default:
            return false;
    }
}

// What `name` gives an entity drawn on it, from the memo of the layer names met last when it is there;
// else looked up, in place of the oldest.
SceneLayerLook& layer_look_of(DisplayScene& scene, std::string_view name) {
    SceneLookMemo& memo = scene.look_memo;
    if (memo.layer_count != 0 && memo.layers[memo.last].name == name) return memo.layers[memo.last];
    for (std::size_t i = 0; i < memo.layer_count; ++i) {
        if (memo.layers[i].name == name) {
            memo.last = i;
            return memo.layers[i];
        }
    }
    const std::size_t slot = memo.next;
    memo.next = (memo.next + 1) % SceneLookMemo::LAYERS;
    memo.layer_count = std::max(memo.layer_count, slot + 1);
    memo.last = slot;
    SceneLayerLook& look = memo.layers[slot];
    look.name.assign(name);
    look.row_name.clear();
    if (scene.reference.layer_prefix.empty()) {
        look.layer = scene.document != nullptr ? scene.document->layers.find(name) : nullptr;
    } else {
        look_up_referenced_layer(scene, name, look);
    }
    look.colour = look.layer != nullptr ? layer_colour(look.layer->color) : 0xFFFFFF;
    look.row_present = false;
    return look;
}

// The steps of one entity around `draw`, its emitter: depth, visibility, state, anchor, colour,
// layer row and line weight, then culling.
template <class Draw>
void emit_entity_steps(DisplayScene& scene, const EntityLook& look, const std::optional<Point2>& anchor_point,
                       const SceneTransform& transform, std::uint64_t depth, Draw&& draw) {
    // 1. Depth; 2. invisible entities.
    if (depth > SCENE_MAX_DEPTH) return;
    if (look.invisible) return;
    // 3. Hidden layers.
    SceneLookMemo& memo = scene.look_memo;
    SceneLayerLook& layer_look = layer_look_of(scene, look.layer);
    const LayerRecord* layer = layer_look.layer;
    if (layer != nullptr && (layer->is_off || layer->is_frozen)) return;

    // 4. Save the current state.
    const std::uint32_t saved_colour = scene.colour;
    const std::uint32_t saved_layer = scene.layer;
    const std::int32_t saved_line_weight = scene.line_weight;
    const std::uint32_t saved_pattern = scene.patterns.current;
    const bool saved_fresh = scene.patterns.fresh;
    const Handle saved_top_level = scene.top_level_handle;
    const SceneAnchorState saved_anchor = scene.anchor;
    const SceneMark mark = mark_of(scene);
    if (depth == 0) scene.top_level_handle = look.handle;

    // 5. Text anchor; the ordinal is consumed here.
    if (anchor_point) {
        scene.anchor.present = true;
        scene.anchor.x = transform.map_x(anchor_point->x, anchor_point->y);
        scene.anchor.y = transform.map_y(anchor_point->x, anchor_point->y);
        scene.anchor.entity_handle = look.handle;
        scene.anchor.top_level_handle = scene.top_level_handle;
        scene.anchor.ordinal = scene.anchor_counter;
        if (scene.anchor_counter != std::numeric_limits<std::uint64_t>::max()) ++scene.anchor_counter;
    } else {
        scene.anchor = SceneAnchorState{};
    }

    // 6. Colour, layer row and line weight.
    const std::uint32_t layer_colour_value = layer_look.colour;
    scene.colour = entity_colour(look.colour, layer_colour_value);
    if (!layer_look.row_present) {
        layer_look.row = intern_scene_layer(
            scene, layer_look.row_name.empty() ? look.layer : std::string_view(layer_look.row_name),
            layer_colour_value, 0);
        // A row the budget refused is asked for again next time, as room may have come back.
        layer_look.row_present = !scene.losses.budget_spent;
    }
    scene.layer = layer_look.row;
    scene.line_weight = entity_line_weight(look.line_weight, layer);
    // The line pattern, started afresh at the entity's first segment.
    const LinetypeRecord* linetype = nullptr;
    double pattern_scale = 1.0;
    if (kind_draws_patterns(look.kind)) {
        if (!memo.linetype_present || memo.linetype_layer != layer || memo.linetype_name != look.linetype) {
            memo.linetype_present = true;
            memo.linetype_name.assign(look.linetype);
            memo.linetype_layer = layer;
            memo.linetype = scene_entity_linetype(scene, look.linetype, layer);
        }
        linetype = memo.linetype;
        if (linetype != nullptr) pattern_scale = line_pattern_scale(scene, look.linetype_scale, transform);
    }
    scene.patterns.current = intern_line_pattern(scene, linetype, pattern_scale);
    scene.patterns.fresh = true;

    // 7. The emitter of the kind, and the texts of a complex linetype along what it drew (the texts
    // follow segments: such an entity draws its curves as segments).
    const bool pattern_texts = scene.patterns.current != 0 && linetype_has_texts(*linetype);
    const bool keep_curves = scene.keep_curves;
    if (pattern_texts) scene.keep_curves = false;
    draw();
    scene.keep_curves = keep_curves;
    if (pattern_texts) {
        // A recording cannot share out the walk's text budget: the walk draws such entities itself.
        if (scene.patterns.base != nullptr) scene.data_kinds.walk_only = true;
        emit_linetype_texts(scene, mark.segments, *linetype, pattern_scale);
    }

    // 8. Put the state back.
    scene.colour = saved_colour;
    scene.layer = saved_layer;
    scene.line_weight = saved_line_weight;
    scene.patterns.current = saved_pattern;
    scene.patterns.fresh = saved_fresh;
    scene.top_level_handle = saved_top_level;
    scene.anchor = saved_anchor;

    // 9. Culling against the clip box.
    if (scene.clip_box.present && !entity_meets_clip(scene, mark)) roll_back(scene, mark);

    // 10. The entity behind the records it drew at the top of the walk.
    if (depth == 0 && (scene.segments.size() > mark.segments || scene.curves.size() > mark.curves ||
                       scene.fills.size() > mark.fills || scene.texts.size() > mark.texts)) {
        scene.entity_records.push_back(
            {look.handle, static_cast<std::uint32_t>(mark.segments), static_cast<std::uint32_t>(mark.curves),
             static_cast<std::uint32_t>(mark.fills), static_cast<std::uint32_t>(mark.texts)});
    }
}

// A copy of a block entity drawn from the block's geometry, as `emit_scene_entity` draws the copy
// that `transform_block_entity` makes.
void emit_block_geometry(DisplayScene& scene, const Entity& block_entity, const EntityCommon& reference,
                         const BlockEntityGeometry& geometry, const SceneTransform& transform,
                         std::uint64_t depth) {
    const EntityCommon& own = entity_common_of(block_entity);
    const EntityLook look{
        own.handle,
        own.invisible,
        own.layer == "0" ? reference.layer : own.layer,
        own.color.kind == EntityColorKind::ByBlock ? reference.color : own.color,
        own.line_weight.kind == LineWeightKind::ByBlock ? reference.line_weight : own.line_weight,
        block_entity.kind(),
        linetype_is_by_block(own.linetype.value()) ? std::string_view(reference.linetype.value())
                                                   : std::string_view(own.linetype.value()),
        own.linetype_scale};
    emit_entity_steps(scene, look, std::nullopt, transform, depth, [&] {
        emit_mapped_segments(scene, transform, geometry.segments);
        if (scene.keep_curves) {
            emit_mapped_curves(scene, transform, geometry.curves);
        } else {
            // The texts of a complex linetype follow segments.
            for (const SceneCurve& curve : geometry.curves)
                emit_curve_as_segments(scene, transform, curve);
        }
        if (geometry.bulge_arcs) scene.drew_bulge_arcs = true;
        if (geometry.fill)
            emit_solid_fill_rings(scene, transform, geometry.rings, geometry.fill_rule, &geometry.rings_box);
        if (geometry.fill_curve && !emit_scene_fill_curve(scene, transform, *geometry.fill_curve))
            ++scene.losses.fills_out_of_range;
    });
}

// An attribute of a reference, drawn as `emit_scene_entity` draws it as an entity of its own, without
// copying it into one.
void emit_insert_attribute(DisplayScene& scene, const Attribute& attribute, const SceneTransform& transform,
                           std::uint64_t depth) {
    const EntityCommon& common = attribute.common;
    const EntityLook look{common.handle,
                          common.invisible,
                          common.layer,
                          common.color,
                          common.line_weight,
                          EntityKind::Attribute,
                          common.linetype.value(),
                          common.linetype_scale};
    const TextCommon& text = attribute.text;
    emit_entity_steps(scene, look, text_point_in_world(text.normal, text.insertion), transform, depth, [&] {
        if (!attribute.invisible) push_text_common(scene, transform, text, text.insertion);
    });
}

// Whether a block is model space or a layout's paper space: its name begins with "*Model_Space" or
// "*Paper_Space" in any case of its letters. A layout is shown on a tab of its own; no reference
// places one.
bool is_layout_block(const BlockRecord& block) {
    const std::string_view name = block.name;
    if (name.size() < 12 || name[0] != '*') return false;
    const std::string_view head = name.substr(0, 12);
    return platform::eq_ignore_ascii_case(head, "*Model_Space") ||
           platform::eq_ignore_ascii_case(head, "*Paper_Space");
}

}  // namespace

void emit_block_copies(DisplayScene& scene, const Insert& placement, const SceneTransform& transform,
                       std::uint64_t depth) {
    if (scene.document == nullptr || depth + 1 > SCENE_MAX_DEPTH) return;
    // A block met again inside its own copies refers to itself, which no sound drawing does: the
    // reference inside draws nothing, so that the block is drawn once instead of once per level.
    const BlockRecord* block = block_record_by_name(scene.document->block_records, placement.block_name);
    if (block == nullptr) return;
    if (is_layout_block(*block)) {
        ++scene.losses.layout_references;
        return;
    }
    // A clipped reference shows only what its copies draw within its boundary.
    const std::optional<SceneBlockClip> clip = scene_block_clip(scene, placement, transform);
    const SceneClipMark mark = clip ? scene_clip_mark(scene) : SceneClipMark{};
    if (block->is_xref || block->is_xref_overlaid) {
        emit_external_reference(scene, placement, *block, transform, depth);
    } else {
        emit_block_entities(scene, placement, *block, transform, depth);
    }
    if (clip) cut_to_block_clip(scene, mark, *clip);
}

void emit_block_entities(DisplayScene& scene, const Insert& placement, const BlockRecord& entered,
                         const SceneTransform& transform, std::uint64_t depth) {
    const BlockRecord* block = &entered;
    if (std::find(scene.block_stack.begin(), scene.block_stack.end(), block) != scene.block_stack.end()) {
        ++scene.losses.self_references;
        return;
    }
    scene.block_stack.push_back(block);
    // The scale the copies' line patterns take from the reference. A copy transformed into place keeps
    // its coordinates in the drawing's units, so it takes the reference's scale, which already holds
    // that of the references around it (a reference inside a copy is itself placed); a copy mapped from
    // the block's geometry takes it from the transform instead.
    const double outer_copy_scale = scene.patterns.copy_scale;
    const double copy_scale = block_copy_pattern_scale(placement.scale_x, placement.scale_y);
    // Once the scene can hold nothing more, no further copy is made: its work would draw nothing.
    std::vector<const Entity*> looked_up;
    const std::span<const Entity* const> entities =
        block_entity_list(scene.block_geometry, *block, *scene.document, looked_up, scene.sort_tables);
    const bool cut = gather_block_entities(
        placement, block, entities, scene.expansion_budget, scene.losses.budget_spent,
        [&](const Entity& copy) {
            scene.patterns.copy_scale = copy_scale;
            emit_scene_entity(scene, copy, transform, depth + 1);
            scene.patterns.copy_scale = outer_copy_scale;
        },
        [&](const Entity& block_entity) { return block_entity_geometry(scene, block_entity); },
        [&](const Entity& block_entity, const BlockEntityGeometry& geometry, const SceneTransform& plane) {
            scene.patterns.copy_scale = 1.0;
            emit_block_geometry(scene, block_entity, placement.common, geometry,
                                scene_transform_after(transform, plane), depth + 1);
            scene.patterns.copy_scale = outer_copy_scale;
        });
    scene.block_stack.pop_back();
    if (cut) scene.losses.copies_left_out = true;
}

void emit_scene_entity(DisplayScene& scene, const Entity& entity, const SceneTransform& transform,
                       std::uint64_t depth) {
    const EntityCommon& common = entity_common_of(entity);
    const EntityLook look{
        common.handle, common.invisible,        common.layer,         common.color, common.line_weight,
        entity.kind(), common.linetype.value(), common.linetype_scale};
    emit_entity_steps(scene, look, text_anchor_point(entity), transform, depth,
                      [&] { dispatch(scene, entity, transform, depth); });
}

}  // namespace cad
