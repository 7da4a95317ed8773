#pragma once
// The named plot style each record of a snapshot prints in, when its layout prints through a named
// plot-style table: the style its entity names (group 390, a handle into the ACAD_PLOTSTYLENAME
// dictionary), ByLayer through the layer's own style, ByBlock through the block reference that
// draws it. The snapshot's entity map gives the entity behind each record; the drawing the snapshot
// keeps gives the entities, layers and dictionary.

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "core/plot/plot_style.h"
#include "core/preview/preview_snapshot.h"

namespace cad {
struct Document;
struct EntityCommon;
struct LayerRecord;
}  // namespace cad

namespace cad::plot {

// The arrays of a snapshot whose records the entity map covers; `Other` for the rest (pictures,
// infinite lines), which print in their layer's style.
enum class RecordKind : std::uint8_t { Segment, Curve, Fill, Text, Other };

// Blocks nested deeper than this, and more block entities than this per drawing, are not walked:
// what lies below prints in the style of the reference above it.
inline constexpr int OBJECT_STYLE_NESTING_LIMIT = 16;
inline constexpr std::uint64_t OBJECT_STYLE_WALK_LIMIT = std::uint64_t{1} << 20;

class ObjectStyles {
public:
    // The styles of the snapshot's records under `table`. Style names the table lacks print in its
    // default style and are added to `missing`, each once. The snapshot and the table must outlive
    // this object.
    ObjectStyles(const PreviewSnapshot& snapshot, const NamedPlotStyleTable& table,
                 std::vector<std::string>& missing);

    // The style record `record` of `kind`, drawn on scene layer `layer`, prints in.
    const PenStyle& style_of(RecordKind kind, std::uint32_t record, std::uint32_t layer) const;

private:
    // What the records of one top-level entity print in: one style, or (for a block reference) the
    // style of the layer each record lies on, `style` where the layer does not decide.
    struct EntryStyle {
        const PenStyle* style = nullptr;
        // Index into `by_layer_` + 1; 0 for none.
        std::uint32_t layers = 0;
    };
    // For the entities of a reference: from a layer to the style its entities there print in; null
    // where entities of that layer print in different styles.
    using LayerStyles = std::unordered_map<const LayerRecord*, const PenStyle*>;

    const PenStyle* style_named(const std::string& name);
    const PenStyle* style_of_handle(Handle handle);
    const PenStyle* layer_style(const LayerRecord* layer);
    // The style an entity on `layer` names, with `by_block` for ByBlock.
    const PenStyle* entity_style(const EntityCommon& common, const LayerRecord* layer,
                                 const PenStyle* by_block);
    const LayerRecord* layer_named(const std::string& name, const LayerRecord* in_block) const;
    void walk_block(const std::string& block_name, const LayerRecord* layer, const PenStyle* by_block,
                    int depth, LayerStyles& out);

    const PreviewSnapshot& snapshot_;
    const Document* document_ = nullptr;
    const NamedPlotStyleTable& table_;
    std::vector<std::string>& missing_;
    const PenStyle* default_ = nullptr;
    std::unordered_map<Handle, std::string> names_;  // plot-style object to its name
    std::string dictionary_default_;
    std::map<std::string, const PenStyle*> by_name_;
    std::unordered_map<const LayerRecord*, const PenStyle*> layer_styles_;
    std::vector<const LayerRecord*> scene_layers_;  // by scene layer index
    std::vector<EntryStyle> entries_;               // by entry of the entity map
    std::vector<LayerStyles> by_layer_;
    // A block's walk by the block, the reference's layer and style: its index in `by_layer_` + 1.
    using BlockKey = std::tuple<std::string, const LayerRecord*, const PenStyle*>;
    std::map<BlockKey, std::uint32_t> blocks_;
    std::uint64_t walked_ = 0;
};

}  // namespace cad::plot
