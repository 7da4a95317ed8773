// The named plot style of each record: the entity behind it through the snapshot's entity map, and
// the style that entity, its layer or the block reference around it names.

#include "core/plot/object_styles.h"

#include <algorithm>
#include <variant>

#include "core/measure/entity_pick.h"
#include "core/model/document.h"
#include "core/model/entity.h"
#include "core/preview/build.h"
#include "core/preview/worker.h"

namespace cad::plot {
namespace {

// DWG and DXF plot-style choices of an entity.
constexpr std::uint8_t STYLE_BY_LAYER = 0;
constexpr std::uint8_t STYLE_BY_BLOCK = 1;
constexpr std::uint8_t STYLE_DICTIONARY_DEFAULT = 2;

// The default branch also takes in `RecordKind::Other`, but `style_of` answers that kind from the
// layer before it calls this, so an `Other` record is not looked up among the fills.
SnapSource source_of(RecordKind kind) {
    switch (kind) {
        case RecordKind::Segment:
            return SnapSource::Segment;
        case RecordKind::Curve:
            return SnapSource::Curve;
        case RecordKind::Text:
            return SnapSource::Text;
        default:
            return FILL_RECORDS;
    }
}

// The plot-style-name dictionary's entries and default entry: the named-object dictionary's
// "ACAD_PLOTSTYLENAME" entry, else the header's handle (DXF files name the dictionary only in the
// former).
const DictionaryEntries* style_dictionary(const Document& document, Handle& default_entry) {
    // The header's handle is only the starting value: an entry found in the named-object
    // dictionary below replaces it, even when that entry's handle leads to no object, in which
    // case the result is null.
    Handle handle = document.header.plot_style_name_dictionary_handle;
    if (const DocObject* root = document.objects.find(document.header.named_objects_dictionary_handle)) {
        if (const auto* dictionary = std::get_if<Dictionary>(root)) {
            if (const auto entry = find_name_ignore_case(dictionary->entries, "ACAD_PLOTSTYLENAME"))
                handle = *entry;
        }
    }
    const DocObject* object = document.objects.find(handle);
    if (object == nullptr) return nullptr;
    if (const auto* with_default = std::get_if<DictionaryWithDefault>(object)) {
        default_entry = with_default->default_entry;
        return &with_default->entries;
    }
    // A plain dictionary has no default entry, so `default_entry` keeps the value the caller gave
    // it.
    if (const auto* plain = std::get_if<Dictionary>(object)) return &plain->entries;
    return nullptr;
}

}  // namespace

// Resolves every style up front, so that `style_of` can be const and only look things up. Pens are
// kept as pointers into `table` and layers as pointers into the document, so both must outlive
// this object and stay unchanged.
ObjectStyles::ObjectStyles(const PreviewSnapshot& snapshot, const NamedPlotStyleTable& table,
                           std::vector<std::string>& missing)
    : snapshot_(snapshot), table_(table), missing_(missing), default_(&table.default_style().pen) {
    if (snapshot.drawing != nullptr) document_ = &snapshot.drawing->document;
    // The scene's layer rows by their names.
    scene_layers_.assign(snapshot.layers.size(), nullptr);
    // Without a document `entries_` stays empty and every scene layer stays null, so `style_of`
    // gives the default pen for every record.
    if (document_ == nullptr) return;
    for (std::size_t i = 0; i < snapshot.layers.size(); ++i) {
        const SceneLayer& row = snapshot.layers[i];
        // A row whose name runs past the shared name buffer keeps a null layer and prints in the
        // default style: start 10 and length 5 in a buffer of 12 units give 15 > 12.
        if (std::size_t{row.name_start} + row.name_length > snapshot.layer_names.size()) continue;
        const std::string name = utf16_to_utf8(snapshot.layer_names.data() + row.name_start, row.name_length);
        scene_layers_[i] = document_->layers.find(name);
    }
    Handle default_entry = 0;
    // The names must be read before any style is resolved: `layer_style` and `style_named` cache
    // their answers, so a handle looked up too early would stay on the default pen.
    if (const DictionaryEntries* entries = style_dictionary(*document_, default_entry)) {
        for (const auto& [name, handle] : *entries) {
            names_.emplace(handle, name);
            if (handle == default_entry) dictionary_default_ = name;
        }
    }
    // Fills `layer_styles_` for each scene layer, as `style_of` reads that cache but cannot add to
    // it. It also reports the missing styles of layers that no entity uses.
    for (const LayerRecord* layer : scene_layers_)
        layer_style(layer);
    // Each top-level entity's style, the entity map's end entry aside.
    const std::vector<EntityRecordStart>& map = snapshot.entity_records;
    entries_.resize(map.empty() ? 0 : map.size() - 1);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Entity* entity = entity_by_handle(*document_, map[i].handle);
        // The entry keeps its place with a null style, since `entries_` is indexed like the map;
        // `style_of` then falls back to the record's layer.
        if (entity == nullptr) continue;
        const EntityCommon& common = entity_common_of(*entity);
        const LayerRecord* layer = layer_named(common.layer, nullptr);
        // ByBlock outside any block prints in the table's default style.
        entries_[i].style = entity_style(common, layer, default_);
        const auto* insert = std::get_if<Insert>(entity);
        // The walk depends on exactly these three values: the block, the layer that stands in for
        // "0", and the style that ByBlock takes.
        if (insert == nullptr) continue;
        // The references of one block on one layer in one style share the block's walk.
        const BlockKey key{insert->block_name, layer, entries_[i].style};
        auto walked = blocks_.find(key);
        if (walked == blocks_.end()) {
            LayerStyles layers;
            walk_block(insert->block_name, layer, entries_[i].style, 1, layers);
            std::uint32_t index = 0;
            if (!layers.empty()) {
                by_layer_.push_back(std::move(layers));
                // Indices are stored one higher than the position, as 0 means no layer styles: the
                // first map pushed sits at position 0 and gets index 1.
                index = static_cast<std::uint32_t>(by_layer_.size());
            }
            walked = blocks_.emplace(key, index).first;
        }
        entries_[i].layers = walked->second;
        if (insert->attributes.empty()) continue;
        // Works on a copy, because attributes belong to this reference alone while the block's map
        // is shared with others of the same key.
        LayerStyles layers = walked->second != 0 ? by_layer_[walked->second - 1] : LayerStyles{};
        for (const Attribute& attribute : insert->attributes) {
            const LayerRecord* on = layer_named(attribute.common.layer, layer);
            const PenStyle* style = entity_style(attribute.common, on, entries_[i].style);
            const auto [at, added] = layers.emplace(on, style);
            // Null marks a layer whose entities disagree on their style. It cannot be mistaken for
            // a real result, as `entity_style` gives a pen in every case, and once set it stays.
            if (!added && at->second != style) at->second = nullptr;
        }
        if (layers.empty()) continue;
        by_layer_.push_back(std::move(layers));
        entries_[i].layers = static_cast<std::uint32_t>(by_layer_.size());
    }
}

const PenStyle* ObjectStyles::style_named(const std::string& name) {
    if (name.empty()) return default_;
    if (auto found = by_name_.find(name); found != by_name_.end()) return found->second;
    const NamedPlotStyle* style = table_.find(name);
    // `by_name_` already limits each name to one lookup here; the search keeps out names the
    // caller's list held beforehand.
    if (style == nullptr && std::find(missing_.begin(), missing_.end(), name) == missing_.end())
        missing_.push_back(name);
    const PenStyle* pen = style != nullptr ? &style->pen : default_;
    by_name_.emplace(name, pen);
    return pen;
}

const PenStyle* ObjectStyles::style_of_handle(Handle handle) {
    // A handle the dictionary does not list has no name to report, so it gives the default pen
    // without an entry in `missing_`.
    const auto found = names_.find(handle);
    return found != names_.end() ? style_named(found->second) : default_;
}

const PenStyle* ObjectStyles::layer_style(const LayerRecord* layer) {
    if (layer == nullptr) return default_;
    if (auto found = layer_styles_.find(layer); found != layer_styles_.end()) return found->second;
    const PenStyle* style = style_of_handle(layer->plot_style_handle);
    layer_styles_.emplace(layer, style);
    return style;
}

const PenStyle* ObjectStyles::entity_style(const EntityCommon& common, const LayerRecord* layer,
                                           const PenStyle* by_block) {
    switch (common.plot_style_flags) {
        case STYLE_BY_LAYER:
            return layer_style(layer);
        case STYLE_BY_BLOCK:
            return by_block;
        case STYLE_DICTIONARY_DEFAULT:
            return style_named(dictionary_default_);
        // Any other flag value means the entity carries its own style handle.
        default:
            return common.extras->rare->plot_style_handle
                       ? style_of_handle(*common.extras->rare->plot_style_handle)
                       : default_;
    }
}

const LayerRecord* ObjectStyles::layer_named(const std::string& name, const LayerRecord* in_block) const {
    // Inside a block, layer "0" is the reference's layer.
    if (in_block != nullptr && name == "0") return in_block;
    return document_->layers.find(name);
}

// Collects the style of each layer drawn on inside the block, nested references included. `layer`
// and `by_block` are the context of the reference being expanded.
void ObjectStyles::walk_block(const std::string& block_name, const LayerRecord* layer,
                              const PenStyle* by_block, int depth, LayerStyles& out) {
    const BlockRecord* block = block_record_by_name(document_->block_records, block_name);
    // The depth starts at 1 for a top-level reference, and this test also ends the walk of a block
    // that contains itself.
    if (block == nullptr || depth > OBJECT_STYLE_NESTING_LIMIT) return;
    for (const Handle handle : block->entity_handles) {
        // `walked_` is not reset between blocks, so the limit covers all walks together. Once it
        // is passed, the enclosing calls stop at their next entity too, and `out` keeps what was
        // gathered.
        if (++walked_ > OBJECT_STYLE_WALK_LIMIT) return;
        const Entity* entity = entity_by_handle(*document_, handle);
        if (entity == nullptr) continue;
        const EntityCommon& common = entity_common_of(*entity);
        const LayerRecord* on = layer_named(common.layer, layer);
        const PenStyle* style = entity_style(common, on, by_block);
        if (const auto* insert = std::get_if<Insert>(entity)) {
            // A nested reference adds no entry of its own; its resolved layer and style become the
            // context of its contents. With an outer reference on layer A in style S, a nested one
            // on "0" set to ByBlock passes A and S on.
            walk_block(insert->block_name, on, style, depth + 1, out);
            continue;
        }
        const auto [at, added] = out.emplace(on, style);
        if (!added && at->second != style) at->second = nullptr;
    }
}

// Tries the record's layer within its reference, then the entity's own style; without a known
// entity, the layer's style. If a block draws on layer B in two different styles, B maps to null
// and its records take the reference's style.
const PenStyle& ObjectStyles::style_of(RecordKind kind, std::uint32_t record, std::uint32_t layer) const {
    const LayerRecord* row = layer < scene_layers_.size() ? scene_layers_[layer] : nullptr;
    const auto by_layer = [&]() -> const PenStyle& {
        const auto found = layer_styles_.find(row);
        return found != layer_styles_.end() ? *found->second : *default_;
    };
    if (kind == RecordKind::Other) return by_layer();
    const std::optional<std::size_t> entry = entity_of_record(snapshot_, source_of(kind), record);
    if (!entry || *entry >= entries_.size() || entries_[*entry].style == nullptr) return by_layer();
    const EntryStyle& style = entries_[*entry];
    if (style.layers != 0) {
        const LayerStyles& layers = by_layer_[style.layers - 1];
        // Rows match by pointer, which works because `scene_layers_` and `layer_named` both take
        // their records from the document's layer table.
        if (const auto found = layers.find(row); found != layers.end() && found->second != nullptr)
            return *found->second;
    }
    return *style.style;
}

}  // namespace cad::plot
