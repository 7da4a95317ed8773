// Opens a drawing through the preview interface and prints the snapshot's extents, which the viewer fits
// into its canvas, as one line "min_x min_y max_x max_y"; exit 1 when the drawing (or the layout)
// cannot be opened, 3 when it has no layout of that name.
//
//   scene_extents DRAWING [LAYOUT]
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/preview/preview.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 2 && argc != 3) return 2;
    PreviewSnapshot* snapshot = nullptr;
    const std::int32_t status =
        preview_open_drawing(reinterpret_cast<const std::uint16_t*>(argv[1]), &snapshot, nullptr);
    if (status != 0 || snapshot == nullptr) return 1;
    if (argc == 3) {
        const std::uint32_t count = preview_count_layouts(snapshot);
        std::uint32_t index = count;
        for (std::uint32_t i = 0; i < count && index == count; ++i) {
            const auto* name = reinterpret_cast<const wchar_t*>(preview_get_layout_name(snapshot, i));
            if (name != nullptr && std::wstring(name) == argv[2]) index = i;
        }
        if (index == count) {
            preview_release_snapshot(snapshot);
            return 3;
        }
        if (index != preview_get_layout_index(snapshot)) {
            PreviewSnapshot* layout = nullptr;
            const std::int32_t opened = preview_open_layout(snapshot, index, &layout, nullptr);
            preview_release_snapshot(snapshot);
            if (opened != 0 || layout == nullptr) return 1;
            snapshot = layout;
        }
    }
    double e[4] = {0, 0, 0, 0};
    preview_get_extents(snapshot, &e[0], &e[1], &e[2], &e[3]);
    std::printf("%.17g %.17g %.17g %.17g\n", e[0], e[1], e[2], e[3]);
    preview_release_snapshot(snapshot);
    return 0;
}
