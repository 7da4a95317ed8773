/*
 * Draws an external reference by lending the scene's walk to the referenced drawing: the state
 * tied to the current drawing is set aside, the other drawing's document, tables and layer names
 * are put in its place, and the ordinary block walk runs over its model space. Afterwards the old
 * state goes back, so the caller carries on in its own drawing. References inside references work
 * the same way, each level keeping the outer state in a local variable. Tables are built
 * beforehand, one set per drawing, and found by the same index as the drawing itself.
 */
#include "core/preview/scene/scene_references.h"

#include <cmath>
#include <variant>

#include "core/model/symbol_table.h"
#include "core/preview/external_references.h"
#include "core/preview/scene/block_clip.h"
#include "core/preview/scene/block_expansion.h"
#include "core/preview/scene/entity_emission.h"
#include "core/preview/scene/scene_texts.h"
#include "core/preview/scene/scene_walk.h"
#include "core/shape/insert_transform.h"

namespace cad {

SceneDrawingTables build_scene_drawing_tables(const Document& document) {
    SceneDrawingTables tables;
    tables.record_index = build_scene_record_index(document);
    tables.sort_tables = build_block_sort_tables(document);
    tables.block_clips = build_block_clips(document);
    return tables;
}

// The walk keeps pointers into the elements of this vector, so it must neither grow nor go away
// while a scene is being drawn from it.
std::vector<SceneDrawingTables> build_reference_tables(const ExternalReferences& references) {
    std::vector<SceneDrawingTables> tables;
    tables.reserve(references.drawings.size());
    for (const auto& drawing : references.drawings)
        tables.push_back(build_scene_drawing_tables(drawing->document));
    return tables;
}

void look_up_referenced_layer(const DisplayScene& scene, std::string_view name, SceneLayerLook& look) {
    const SceneReferenceState& state = scene.reference;
    // Layer "0" of a referenced drawing is no layer of its own: what lies on it takes the layer of
    // the reference, as the contents of a block do.
    if (name == "0") {
        look.layer = state.zero_layer_record;
        look.row_name = state.zero_layer;
        return;
    }
    // A name missing from the layer table gives a null record but still a row name: with prefix
    // "SITE|", layer "ROADS" becomes "SITE|ROADS" either way.
    look.layer = scene.document != nullptr ? scene.document->layers.find(name) : nullptr;
    look.row_name.reserve(state.layer_prefix.size() + name.size());
    look.row_name = state.layer_prefix;
    look.row_name += name;
}

std::string unresolved_reference_text(std::string_view name, std::string_view path) {
    std::string text = "Xref ";
    text += name;
    text += ": ";
    text += path;
    return text;
}

namespace {

// What the walk reads from the drawing walked, kept while a referenced drawing is walked instead.
struct WalkedDrawing {
    const Document* document;
    const SceneRecordIndex* record_index;
    const BlockSortTables* sort_tables;
    const SceneBlockClips* block_clips;
    SceneLookMemo look_memo;
    std::string drawing_path;
    SceneKindState kinds;
    std::int32_t owner;
    std::string layer_prefix;
    std::string zero_layer;
    const LayerRecord* zero_layer_record;
};

// Leaves the strings, the memo and the kind state in the scene moved-from, so the caller must
// assign each of them before the walk goes on. A new field that depends on the drawing has to be
// added to the struct, here, to the put-back and to the switch in `emit_external_reference`.
WalkedDrawing take_walked(DisplayScene& scene) {
    SceneReferenceState& state = scene.reference;
    // Values are matched to members by position, so this order must follow the declaration order
    // of `WalkedDrawing`.
    return {scene.document,
            scene.record_index,
            scene.sort_tables,
            scene.block_clips,
            std::move(scene.look_memo),
            std::move(scene.data_kinds.drawing_path),
            std::move(scene.kinds),
            state.owner,
            std::move(state.layer_prefix),
            std::move(state.zero_layer),
            state.zero_layer_record};
}

void put_back_walked(DisplayScene& scene, WalkedDrawing&& walked) {
    SceneReferenceState& state = scene.reference;
    scene.document = walked.document;
    scene.record_index = walked.record_index;
    scene.sort_tables = walked.sort_tables;
    scene.block_clips = walked.block_clips;
    scene.look_memo = std::move(walked.look_memo);
    scene.data_kinds.drawing_path = std::move(walked.drawing_path);
    scene.kinds = std::move(walked.kinds);
    state.owner = walked.owner;
    state.layer_prefix = std::move(walked.layer_prefix);
    state.zero_layer = std::move(walked.zero_layer);
    state.zero_layer_record = walked.zero_layer_record;
}

// The unresolved reference's name and path, at its insertion point, in the host's text height
// scaled as the reference is.
void emit_unresolved_reference(DisplayScene& scene, const Insert& placement,
                               const ExternalReference* reference, const BlockRecord& block,
                               const SceneTransform& transform) {
    std::string_view path = block.xref_path;
    if (reference != nullptr && !reference->found_path.empty()) path = reference->found_path;
    // The origin sent through the placement's own matrix gives the insertion point in the
    // coordinates that `transform` expects.
    const Point3 at = matrix4_transform_point(insert_transform_matrix(placement), Point3{});
    double height = scene.document != nullptr ? scene.document->header.textsize : 2.5;
    if (!(std::isfinite(height) && height > 0.0)) height = 2.5;
    // A mirrored reference has a negative scale, hence the absolute value: height 2.5 at scale -2
    // gives 5. A zero or non-finite scale leaves the height as it is.
    const double scale = std::fabs(placement.scale_y);
    if (std::isfinite(scale) && scale > 0.0) height *= scale;
    push_scene_text(scene, transform, at.x, at.y, height, placement.rotation,
                    unresolved_reference_text(block.name, path));
}

// The reference placed so that the referenced drawing's base point ($INSBASE) lands on its
// insertion point, on layer "0" (its own layer is the row that the referenced layer "0" takes).
Insert referenced_placement(const Insert& placement, const Point3& base) {
    Insert moved;
    moved.common = placement.common;
    moved.common.layer = "0";
    moved.block_name = placement.block_name;
    moved.scale_x = placement.scale_x;
    moved.scale_y = placement.scale_y;
    moved.scale_z = placement.scale_z;
    moved.rotation = placement.rotation;
    moved.normal = placement.normal;
    moved.is_minsert = placement.is_minsert;
    moved.column_count = placement.column_count;
    moved.row_count = placement.row_count;
    moved.column_spacing = placement.column_spacing;
    moved.row_spacing = placement.row_spacing;
    // The base point is scaled, then rotated, then subtracted from the insertion point. With base
    // (10, 0), scale 2, a quarter turn and insertion (100, 50), the scaled base (20, 0) turns to
    // (0, 20), so the insertion becomes (100, 30) and the base point lands on (100, 50) again.
    const double x = base.x * placement.scale_x;
    const double y = base.y * placement.scale_y;
    const double c = std::cos(placement.rotation);
    const double s = std::sin(placement.rotation);
    moved.insertion = Point3{placement.insertion.x - (c * x - s * y), placement.insertion.y - (s * x + c * y),
                             placement.insertion.z - base.z * placement.scale_z};
    return moved;
}

}  // namespace

void emit_external_reference(DisplayScene& scene, const Insert& placement, const BlockRecord& block,
                             const SceneTransform& transform, std::uint64_t depth) {
    SceneReferenceState& state = scene.reference;
    const ExternalReference* reference =
        state.references != nullptr ? state.references->find(state.owner, block.handle) : nullptr;
    if (reference != nullptr && reference->status == ExternalReferenceStatus::Overlay) return;
    // Drawings and tables are separate vectors sharing one index, so it is checked against both
    // before either is read.
    const bool loaded = reference != nullptr && reference->status == ExternalReferenceStatus::Loaded &&
                        reference->drawing >= 0 &&
                        static_cast<std::size_t>(reference->drawing) < state.references->drawings.size() &&
                        state.tables != nullptr &&
                        static_cast<std::size_t>(reference->drawing) < state.tables->size();
    if (!loaded) return emit_unresolved_reference(scene, placement, reference, block, transform);
    const ExternalDrawing& drawing =
        *state.references->drawings[static_cast<std::size_t>(reference->drawing)];
    const BlockRecord* model_space = block_record_by_name(drawing.document.block_records, "*Model_Space");
    // Like the returns above, this one comes before the state is taken, so nothing needs putting
    // back.
    if (model_space == nullptr) return;
    const SceneDrawingTables& tables = (*state.tables)[static_cast<std::size_t>(reference->drawing)];

    // The layer "0" of the drawing takes the row and record of the reference's own layer, as the
    // drawing walked names it.
    SceneLayerLook reference_layer;
    if (state.layer_prefix.empty()) {
        reference_layer.layer = scene.document->layers.find(placement.common.layer);
        reference_layer.row_name = placement.common.layer;
    } else {
        look_up_referenced_layer(scene, placement.common.layer, reference_layer);
    }

    WalkedDrawing walked = take_walked(scene);
    scene.document = &drawing.document;
    scene.record_index = &tables.record_index;
    scene.sort_tables = &tables.sort_tables;
    scene.block_clips = &tables.block_clips;
    // Starts empty, so that nothing remembered for the outer drawing answers for this one.
    scene.look_memo = SceneLookMemo{};
    scene.data_kinds.drawing_path = drawing.path;
    scene.kinds = SceneKindState{};
    // Read from `walked`, since the scene's own kind state has been moved out. This setting alone
    // carries over into the referenced drawing.
    scene.kinds.viewport_frames = walked.kinds.viewport_frames;
    state.owner = reference->drawing;
    // Replaces the outer prefix instead of extending it: a reference INNER within OUTER gives rows
    // "INNER|LAYER", not "OUTER|INNER|LAYER".
    state.layer_prefix = block.name + "|";
    state.zero_layer = std::move(reference_layer.row_name);
    state.zero_layer_record = reference_layer.layer;
    // Its layers are listed whether anything of them is drawn or not, so that each can be turned on
    // and off like the host's.
    for (const auto& entry : drawing.document.layers) {
        const LayerRecord& layer = entry.record;
        if (layer.name == "0") continue;
        intern_scene_layer(scene, state.layer_prefix + layer.name, layer_colour(layer.color),
                           layer_flags(layer));
    }
    // The placement now lies on "0", which the switched state resolves to the reference's own
    // layer, so the layer found above takes effect here.
    emit_block_entities(scene, referenced_placement(placement, drawing.document.header.insbase), *model_space,
                        transform, depth);
    put_back_walked(scene, std::move(walked));
}

}  // namespace cad
