// Opens a drawing through the preview interface and prints the snapshot's extents, which the viewer fits
// into its canvas, as one line "min_x min_y max_x max_y"; exit 1 when the drawing cannot be opened.
//
//   scene_extents DRAWING
#include <windows.h>

#include <cstdint>
#include <cstdio>

#include "core/preview/preview.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    PreviewSnapshot* snapshot = nullptr;
    const std::int32_t status =
        preview_open_drawing(reinterpret_cast<const std::uint16_t*>(argv[1]), &snapshot, nullptr);
    if (status != 0 || snapshot == nullptr) return 1;
    double e[4] = {0, 0, 0, 0};
    preview_get_extents(snapshot, &e[0], &e[1], &e[2], &e[3]);
    std::printf("%.17g %.17g %.17g %.17g\n", e[0], e[1], e[2], e[3]);
    preview_release_snapshot(snapshot);
    return 0;
}
