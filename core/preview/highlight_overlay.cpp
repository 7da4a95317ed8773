/*
 * Turns point paths into overlay items, four for each path: three wide, faint glow copies and a
 * core. Both public builders split the double coordinates into high and low floats with
 * new_highlight_overlay, then hand the item to build_primitive_buffers, which appends the copies
 * and the core to the output list. The wire builder looks its targets up by handle in the plan of
 * the search state and sets bounds; the route builder takes paths as given and leaves its items
 * unbounded. Points and bounds must be set before build_primitive_buffers runs, because the copies
 * are taken from the item there.
 */
#include "core/preview/highlight_overlay.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/platform/handle_hash.h"

namespace cad {

namespace {

// The factor multiplies the width asked for, while the alpha replaces the alpha of the colour
// given.
struct GlowPass {
    float width_factor;
    float alpha;
};
constexpr GlowPass GLOW_PASSES[3] = {{2.8f, 0.10f}, {2.1f, 0.18f}, {1.5f, 0.32f}};

// The subtraction is done in double, so the remainder survives: 16777217.0 rounds to a high part
// of 16777216, and the low part is 1.
float low_part(double value, float high) {
    return static_cast<float>(value - static_cast<double>(high));
}

void set_colour(HighlightOverlay& item, OverlayColour colour) {
    item.red = colour.red;
    item.green = colour.green;
    item.blue = colour.blue;
    item.alpha = colour.alpha;
}

// The smallest and largest finite x and y; the item stays unbounded without a finite point.
void set_finite_bounds(HighlightOverlay& item, const std::vector<Point3>& points) {
    bool any = false;
    double min_x = 0.0, min_y = 0.0, max_x = 0.0, max_y = 0.0;
    for (const Point3& p : points) {
        // One bad coordinate drops the whole point from the box; z is not looked at.
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        if (!any) {
            min_x = max_x = p.x;
            min_y = max_y = p.y;
            any = true;
            continue;
        }
        min_x = std::min(min_x, p.x);
        min_y = std::min(min_y, p.y);
        max_x = std::max(max_x, p.x);
        max_y = std::max(max_y, p.y);
    }
    if (!any) return;
    item.bounds_min = {static_cast<float>(min_x), static_cast<float>(min_y)};
    item.bounds_max = {static_cast<float>(max_x), static_cast<float>(max_y)};
}

}  // namespace

HighlightOverlay new_highlight_overlay(std::string name, std::vector<Point3> points, OverlayColour colour,
                                       std::uint8_t tag) {
    HighlightOverlay item;
    item.name = std::move(name);
    item.points_high.reserve(points.size());
    item.points_low.reserve(points.size());
    for (const Point3& p : points) {
        const OverlayPoint high{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
        item.points_high.push_back(high);
        item.points_low.push_back({low_part(p.x, high.x), low_part(p.y, high.y), low_part(p.z, high.z)});
    }
    set_colour(item, colour);
    item.tag = tag;
    return item;
}

void build_primitive_buffers(std::vector<HighlightOverlay>& out, HighlightOverlay item, OverlayColour colour,
                             float width) {
    // 1. The width.
    const float w = std::isfinite(width) && width > 0.0f ? width : 1.0f;
    // 2. The glow copies.
    for (std::size_t pass = 0; pass < 3; ++pass) {
        // Copied from `item` before its own name changes, so the suffixes do not pile up. A width
        // of 10 gives copies 28, 21 and 15 wide.
        HighlightOverlay glow = item;
        glow.name = item.name + "-glow-" + std::to_string(pass);
        set_colour(glow, {colour.red, colour.green, colour.blue, GLOW_PASSES[pass].alpha});
        glow.width = w * GLOW_PASSES[pass].width_factor;
        out.push_back(std::move(glow));
    }
    // 3. The core.
    item.name += "-core";
    set_colour(item, colour);
    item.width = w;
    out.push_back(std::move(item));
}

std::vector<HighlightOverlay> build_highlight_overlays(const SearchState& state,
                                                       const std::vector<Handle>& targets, float width,
                                                       OverlayColour colour) {
    std::vector<HighlightOverlay> out;
    if (targets.empty()) return out;
    // Holds pointers into the plan's wires, so that array must not change while the map is in use.
    platform::HandleMap<const CircuitWire*> wires;
    for (const CircuitWire& wire : state.index.plan.wires)
        wires[wire.handle] = &wire;
    for (const Handle target : targets) {
        const auto found = wires.find(target);
        // A target that is no wire is passed over; a target listed twice gets its four items
        // twice.
        if (found == wires.end()) continue;
        const std::vector<Point3>& points = found->second->points;
        HighlightOverlay item =
            new_highlight_overlay("halvet-highlight-" + std::to_string(target), points, colour, 1);
        set_finite_bounds(item, points);
        build_primitive_buffers(out, std::move(item), colour, width);
    }
    return out;
}

void build_highlight_overlay(std::vector<HighlightOverlay>& out,
                             const std::vector<std::vector<Point3>>& paths, float width,
                             OverlayColour colour) {
    for (std::size_t n = 0; n < paths.size(); ++n) {
        // A skipped path still uses up its number: if path 0 has one point, the first item made is
        // number 1.
        if (paths[n].size() < 2) continue;
        HighlightOverlay item =
            new_highlight_overlay("halvet-fitted-circuit-" + std::to_string(n), paths[n], colour, 1);
        build_primitive_buffers(out, std::move(item), colour, width);
    }
}

}  // namespace cad
