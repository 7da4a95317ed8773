#pragma once
// What the emitters of points, multilines and wipeouts keep for the length of one scene walk: the
// drawing settings looked up once per walk.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace cad {

struct DimStyleRecord;
struct MLineStyle;

struct SceneKindState {
    // Whether the drawing shows wipeout frames, once looked up.
    std::optional<bool> wipeout_frames;
    // The multiline styles by upper-cased name, once listed.
    std::optional<std::unordered_map<std::string, const MLineStyle*>> mline_styles;
    // The dimension styles by handle, once listed.
    std::optional<std::unordered_map<std::uint64_t, const DimStyleRecord*>> dim_styles;
    // The handles, in ascending order, of the layout viewports whose frame is drawn; null outside a
    // layout.
    const std::vector<std::uint64_t>* viewport_frames = nullptr;
};

}  // namespace cad
