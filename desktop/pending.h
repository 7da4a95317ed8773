// Operations whose full behaviour arrives with later work. Each stands in here, in one place, with
// the smallest behaviour that keeps the program whole; callers use the final names and signatures.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "desktop/capture.h"
#include "desktop/diagnostics.h"
#include "desktop/load_flow.h"

namespace cad::desktop {

// Route highlights and result markers of the selection: none are drawn yet.
void draw_route_highlights(HDC dc);
void draw_result_markers(HDC dc);

// Markers: none is placed or resolved.
MarkerPlacement place_marker(const SearchItem& item, const SearchMarker& marker);
MarkerTarget resolve_marker_target(std::uint32_t item);
// The markers of the selection that place_marker cannot place.
std::uint32_t place_markers_on_screen();

}  // namespace cad::desktop
