#pragma once
// External references in the walk: a reference whose block is marked as an external reference
// draws the model space of the drawing it names, placed as a block's copies are placed, with that
// drawing's own layers, linetypes and text styles; its layers show as rows "XREFNAME|LAYER". A
// reference that is not loaded draws its name and path as text at its insertion point; an overlaid
// one reached through another reference draws nothing.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/document.h"
#include "core/preview/scene/display_snapshot.h"
#include "core/preview/scene/scene_annotations.h"

namespace cad {

struct ExternalReferences;

// What a walk looks up once in one drawing: its records by handle, the sort table of each block and
// the spatial filter (XCLIP boundary) of each block reference that has one.
struct SceneDrawingTables {
    SceneRecordIndex record_index;
    BlockSortTables sort_tables;
    SceneBlockClips block_clips;
};

SceneDrawingTables build_scene_drawing_tables(const Document& document);

// The tables of each drawing `references` read, in the order of its drawings.
std::vector<SceneDrawingTables> build_reference_tables(const ExternalReferences& references);

// Draws reference `placement` to the external-reference block `block` of the drawing walked.
void emit_external_reference(DisplayScene& scene, const Insert& placement, const BlockRecord& block,
                             const SceneTransform& transform, std::uint64_t depth);

// The record and row name of layer `name` of the referenced drawing being walked (see
// `SceneReferenceState`) into `look`.
void look_up_referenced_layer(const DisplayScene& scene, std::string_view name, SceneLayerLook& look);

// The text an unresolved reference draws: "Xref NAME: PATH".
std::string unresolved_reference_text(std::string_view name, std::string_view path);

}  // namespace cad
