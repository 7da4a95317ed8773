/*
 * Computes where a flag and its sample points lie, what its label says, and how wide and in which
 * colour a route line is drawn. Flag sizes go through marker_measure, so the box used for culling
 * and hit tests scales as the drawing does. The selection lookups check a marker's indices before
 * they touch the arrays. The text lookups are function pointers that get the snapshot back as an
 * untyped context.
 */
#include "desktop/canvas/markers.h"

#include <algorithm>
#include <cmath>

#include "desktop/canvas/scene_source.h"
#include "desktop/layout.h"

namespace cad::desktop {

namespace {

// The span borrows the array behind the returned pointer; the count is asked for only once that
// pointer is known not to be null.
std::span<const std::uint32_t> snapshot_result_texts(const void* context, std::uint32_t item) {
    const auto* snapshot = static_cast<const PreviewSnapshot*>(context);
    const std::uint32_t* texts = preview_get_result_texts(snapshot, item);
    if (texts == nullptr) return {};
    return std::span<const std::uint32_t>(texts, preview_count_result_texts(snapshot, item));
}

std::uint64_t snapshot_text_handle(const void* context, std::uint32_t text) {
    return preview_get_text_handle(static_cast<const PreviewSnapshot*>(context), text);
}

std::uint64_t snapshot_text_owner_handle(const void* context, std::uint32_t text) {
    return preview_get_text_owner_handle(static_cast<const PreviewSnapshot*>(context), text);
}

}  // namespace

// Context and functions belong together: each function casts the context back to PreviewSnapshot,
// so replacing one without the others breaks the lookups.
void add_snapshot_text_lookups(SelectionSource& source, const PreviewSnapshot* snapshot) {
    source.context = snapshot;
    source.result_texts = snapshot_result_texts;
    source.text_handle = snapshot_text_handle;
    source.text_owner_handle = snapshot_text_owner_handle;
}

const SearchItem* marker_item(const SelectionSource& selection, const SearchMarker& marker) {
    if (selection.items == nullptr || marker.item >= selection.item_count) return nullptr;
    return &selection.items[marker.item];
}

bool marker_links_result(const SelectionSource& selection, const SearchMarker& marker, std::uint32_t id) {
    if (selection.marker_links == nullptr) return false;
    // Added in 64 bits, because first_link 4294967295 plus 2 links would wrap to 1 in 32 bits and
    // pass the range check.
    const std::uint64_t end = std::uint64_t{marker.first_link} + marker.link_count;
    if (end > selection.marker_link_count) return false;
    // The links of a marker are ascending.
    const std::uint32_t* first = selection.marker_links + marker.first_link;
    const std::uint32_t* last = selection.marker_links + end;
    return std::binary_search(first, last, id);
}

bool clip_segment_to_rect(double& x1, double& y1, double& x2, double& y2, double min_x, double min_y,
                          double max_x, double max_y) {
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    if (!std::isfinite(dx) || !std::isfinite(dy)) return false;
    double t0 = 0.0;
    double t1 = 1.0;
    // A negative p enters the rectangle across that edge and raises t0, a positive p leaves it and
    // lowers t1. For x from -10 to 30 against 0..20, the left edge gives -10 / -40 = 0.25 and the
    // right one 30 / 40 = 0.75, so x becomes 0..20.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - min_x, max_x - x1, y1 - min_y, max_y - y1};
    for (int i = 0; i < 4; ++i) {
        if (!std::isfinite(q[i])) return false;
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return false;
            continue;
        }
        const double r = q[i] / p[i];
        if (p[i] < 0.0) {
            if (r > t1) return false;
            t0 = std::max(t0, r);
        } else {
            if (r < t0) return false;
            t1 = std::min(t1, r);
        }
    }
    if (t0 > t1) return false;
    // Both new ends are computed from the old start, which the next assignment overwrites.
    const double ox = x1;
    const double oy = y1;
    x1 = ox + t0 * dx;
    y1 = oy + t0 * dy;
    x2 = ox + t1 * dx;
    y2 = oy + t1 * dy;
    return true;
}

std::int32_t marker_measure(std::int32_t v, std::int32_t percent, std::uint32_t dpi) {
    // 9600 is 100 % times 96 dpi, so both scales share one division: 24 at 150 % and 192 dpi gives
    // 72.
    return mul_div(v, percent * static_cast<std::int32_t>(dpi), 9600);
}

FlagBox marker_flag_box(double anchor_x, double anchor_y, std::size_t label_units, std::int32_t percent,
                        std::uint32_t dpi) {
    const auto m = [&](std::int64_t v) {
        return static_cast<double>(
            marker_measure(static_cast<std::int32_t>(std::min<std::int64_t>(v, 1 << 24)), percent, dpi));
    };
    const auto n = static_cast<std::int64_t>(std::min<std::size_t>(label_units, 1 << 20));
    // The label chip ends at 8n + 47, so the box reaches two units past it.
    return FlagBox{anchor_x - m(10), anchor_y - m(44), anchor_x + m(8 * n + 49), anchor_y + m(10)};
}

std::wstring marker_label_of(const SearchMarker& marker,
                             const std::unordered_map<std::uint32_t, std::uint32_t>& row_of_result) {
    // Row 12 with three links reads "12+"; an unlisted result with three links reads just "+".
    std::wstring label;
    if (const auto found = row_of_result.find(marker.first_result); found != row_of_result.end())
        label = std::to_wstring(found->second);
    if (marker.link_count > 1) label += L'+';
    return label;
}

std::wstring layout_marker_label(const SearchMarker& marker) {
    return marker_label_of(marker, search_run.row_of_result);
}

std::uint32_t decimal_digits(std::uint32_t value) {
    std::uint32_t digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

std::uint32_t route_pen_argb(const HighlightLine& line) {
    const auto channel = [](float v) {
        // NaN would pass through clamp, so a channel that is not finite becomes 0; 0.5 gives 127.5
        // and rounds to 128.
        const double c = std::isfinite(v) ? std::clamp(static_cast<double>(v), 0.0, 1.0) : 0.0;
        return static_cast<std::uint32_t>(std::lround(c * 255.0));
    };
    return channel(line.alpha) << 24 | channel(line.red) << 16 | channel(line.green) << 8 |
           channel(line.blue);
}

float route_line_pixels(float route_width, float last_width, float width, std::uint32_t dpi) {
    if (!std::isfinite(route_width) || !(route_width > 0.0f) || !std::isfinite(last_width) ||
        !(last_width > 0.0f))
        return 0.0f;
    // With route width 3 and last width 0.5, a line of width 1 is 6 pixels wide at 96 dpi.
    const float k = route_width / last_width;
    const float pixels = k * width * static_cast<float>(dpi) / 96.0f;
    return std::isfinite(pixels) && pixels > 0.0f ? pixels : 0.0f;
}

std::array<MarkerSamplePoint, 5> marker_sample_points(std::int32_t anchor_x, std::int32_t anchor_y,
                                                      std::int32_t percent, std::uint32_t dpi) {
    const auto m = [&](std::int32_t v) { return marker_measure(v, percent, dpi); };
    return {MarkerSamplePoint{"face", anchor_x + m(12), anchor_y - m(33)},
            MarkerSamplePoint{"pole", anchor_x, anchor_y - m(12)},
            MarkerSamplePoint{"point", anchor_x, anchor_y},
            MarkerSamplePoint{"chip", anchor_x + m(37), anchor_y - m(35)},
            MarkerSamplePoint{"glyph", anchor_x + m(10), anchor_y - m(27)}};
}

}  // namespace cad::desktop
