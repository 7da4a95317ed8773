#pragma once
// The outputs of a selection of search results on one snapshot: the route pieces, highlight lines and
// markers of the chosen results that the snapshot's layout holds.

#include <cstdint>
#include <vector>

#include "core/search/search_records.h"

namespace cad {

// Empty until the first selection.
struct SearchSelection {
    std::vector<RouteSegment> route_segments;
    std::vector<HighlightLine> highlight_lines;
    std::vector<SearchMarker> markers;
    std::vector<std::uint32_t> marker_items;
};

}  // namespace cad
