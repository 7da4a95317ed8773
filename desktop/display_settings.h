// The display options of the canvas (background, line weights, route width, marker size) and where they are
// kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cad::desktop {

struct DisplaySettings {
    bool light_canvas = false;
    bool line_weights = false;  // the user's choice; off, the drawing's own choice holds
    // Object snaps while measuring: on or off (the toolbar toggle and F9), and the kinds offered
    // (PREVIEW_SNAP_* bits, the settings' choice).
    bool snaps = true;
    std::uint32_t snap_kinds = 0;
    std::int32_t route_line_width = 10;
    std::int32_t marker_size_percent = 100;
    std::int32_t persisted_route_line_width = -1;
    std::int32_t persisted_marker_size_percent = -1;
    bool persist_succeeded = false;
    std::wstring ini_path;  // empty: nothing is ever written
    // A folder of plot-style tables (.ctb) besides the drawing's own (display.ini's
    // PlotStyleFolder); empty for none.
    std::wstring plot_style_folder;
    // The folders looked in, in order, for a referenced drawing not found beside the drawing that
    // names it (display.ini's ReferenceFolders, separated by ";").
    std::vector<std::wstring> reference_folders;
};

}  // namespace cad::desktop
