#pragma once
// Which drawing a scene walk is in: the host, or a referenced drawing drawn at one of its external
// references, with the names its layers take in the host's layer rows.

#include <cstdint>
#include <string>
#include <vector>

namespace cad {

struct ExternalReferences;
struct LayerRecord;
struct SceneDrawingTables;

struct SceneReferenceState {
    // The drawings the open's external references read, and the tables of each looked up once per
    // walk (by drawing index); null: references are drawn as unresolved.
    const ExternalReferences* references = nullptr;
    const std::vector<SceneDrawingTables>* tables = nullptr;
    // The drawing walked: -1 the host, else an index into `references->drawings`.
    std::int32_t owner = -1;
    // Inside a referenced drawing its layer rows are named "XREFNAME|LAYER" (the prefix is
    // "XREFNAME|"); its layer "0" takes the row and record of the layer its reference lies on.
    std::string layer_prefix;
    std::string zero_layer;
    const LayerRecord* zero_layer_record = nullptr;
};

}  // namespace cad
