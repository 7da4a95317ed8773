#pragma once
// Helpers of the scene tests: documents built in memory and a fresh scene over them.

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/preview/scene/display_snapshot.h"
#include "core/preview/scene/entity_emission.h"

namespace cad::testing_preview {

// Model-space and layout snapshots built while it lives keep curve records, or draw circles, arcs
// and ellipses as segments; the switch is set back as it was after.
class CurveRecords {
public:
    explicit CurveRecords(bool keep) : was_(scene_curve_records()) { set_scene_curve_records(keep); }
    ~CurveRecords() { set_scene_curve_records(was_); }
    CurveRecords(const CurveRecords&) = delete;
    CurveRecords& operator=(const CurveRecords&) = delete;

private:
    bool was_;
};

class CurveRecordsOn : public CurveRecords {
public:
    CurveRecordsOn() : CurveRecords(true) {}
};

inline Document drawing() {
    return new_document();
}

template <class Kind>
Handle add(Document& document, Kind record) {
    return add_entity(document, Entity{std::move(record)});
}

// A new block definition named `name`; returns its handle.
inline Handle new_block(Document& document, const std::string& name) {
    BlockRecord block;
    block.name = name;
    block.handle = take_handles(document, 1);
    document.block_records.insert_new(block);
    return block.handle;
}

// Adds `record` to the block `block`.
template <class Kind>
Handle add_to(Document& document, Handle block, Kind record) {
    record.common.owner = block;
    return add(document, std::move(record));
}

inline Line line(double x1, double y1, double x2, double y2) {
    Line value = default_line();
    value.start = {x1, y1, 0.0};
    value.end = {x2, y2, 0.0};
    return value;
}

inline Text text(std::string value, double x, double y, double height = 1.0) {
    Text t = default_text();
    t.text.value = std::move(value);
    t.text.insertion = {x, y, 0.0};
    t.text.height = height;
    return t;
}

// A reference to the block `block` at (x, y).
inline Insert reference(const std::string& block, double x, double y) {
    Insert insert;
    insert.block_name = block;
    insert.insertion = {x, y, 0.0};
    return insert;
}

inline LayerRecord layer(std::string name) {
    LayerRecord record;
    record.name = std::move(name);
    return record;
}

inline DisplayScene scene_over(const Document& document, SceneClipBox clip = {}) {
    DisplayScene scene;
    scene.document = &document;
    scene.clip_box = clip;
    return scene;
}

// Every model-space entity of the scene's document emitted at depth 0, in stored order.
inline void emit_model_space(DisplayScene& scene) {
    const BlockRecord* model = block_record_by_name(scene.document->block_records, "*Model_Space");
    for (const Handle handle : model->entity_handles) {
        if (const Entity* entity = entity_by_handle(*scene.document, handle))
            emit_scene_entity(scene, *entity, {}, 0);
    }
}

// A fresh scene over `document` with its model space emitted, without a clip box.
inline DisplayScene draw_model_space(const Document& document) {
    DisplayScene scene = scene_over(document);
    emit_model_space(scene);
    return scene;
}

// The name of a layer row of the scene.
inline std::string scene_layer_name(const DisplayScene& scene, std::uint32_t row) {
    const SceneLayer& layer = scene.layers.at(row);
    std::string name;
    for (std::uint32_t i = 0; i < layer.name_length; ++i)
        name.push_back(static_cast<char>(scene.layer_names.at(layer.name_start + i)));
    return name;
}

inline std::u16string units(const std::u16string_view text) {
    return std::u16string(text);
}

// A linetype of plain elements: > 0 dash, < 0 gap, 0 dot.
inline LinetypeRecord linetype(std::string name, const std::vector<double>& lengths) {
    LinetypeRecord record;
    record.name = std::move(name);
    for (const double length : lengths) {
        LinetypeElement e;
        e.length = length;
        record.elements.push_back(e);
    }
    return record;
}

inline std::u16string text_of(const DisplayScene& scene, std::size_t index) {
    const SceneText& t = scene.texts.at(index);
    return std::u16string(scene.text_pool.begin() + t.first_unit,
                          scene.text_pool.begin() + t.first_unit + t.unit_count);
}

}  // namespace cad::testing_preview
