#include "core/preview/preview.h"
#include "desktop/pending.h"

#include "desktop/app_state.h"
#include "desktop/canvas/canvas_window.h"
#include "desktop/commands.h"

namespace cad::desktop {

void draw_route_highlights(HDC) {}

void draw_result_markers(HDC) {}

MarkerPlacement place_marker(const SearchItem&, const SearchMarker&) {
    return MarkerPlacement{};
}

MarkerTarget resolve_marker_target(std::uint32_t) {
    return MarkerTarget{};
}

std::uint32_t place_markers_on_screen() {
    if (app.current_snapshot == nullptr) return 0;
    const std::uint32_t count = preview_count_markers(app.current_snapshot);
    const SearchMarker* markers = preview_get_markers(app.current_snapshot);
    const SearchItem* items = preview_get_search_items(app.current_snapshot);
    if (markers == nullptr || items == nullptr) return count;
    std::uint32_t unplaced = 0;
    for (std::uint32_t i = 0; i < count; ++i)
        unplaced += place_marker(items[markers[i].item], markers[i]).visible ? 0 : 1;
    return unplaced;
}

}  // namespace cad::desktop
