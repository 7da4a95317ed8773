#pragma once
// What the emitters of points, infinite lines, multilines and wipeouts keep for the length of one
// scene walk: the XLINE and RAY entities met so far, drawn once the walk knows the extents of
// everything else, and the drawing settings looked up once per walk.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace cad {

struct DimStyleRecord;
struct MLineStyle;

// An XLINE or a RAY met during the walk, already in world coordinates, with the state its records
// take and the length of the segment array when it was met (where its segment goes in draw order).
struct PendingInfiniteLine {
    double x = 0.0;
    double y = 0.0;
    double dx = 0.0;
    double dy = 0.0;
    bool ray = false;
    std::uint32_t colour = 0;
    std::uint32_t layer = 0;
    std::int32_t line_weight = 0;
    std::size_t position = 0;
};

struct SceneKindState {
    std::vector<PendingInfiniteLine> infinite_lines;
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
