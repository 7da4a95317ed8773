/*
 * Turns the names in a drawing into tab labels, answers which layout a step, a name or a point
 * means, and works out where the tabs sit. The free functions keep no state: layout_tab_strip
 * returns a placement and tab_at reads a point against it, so the point must belong to the same
 * placement. LayoutSession keeps names, labels and views as lists of equal length under one index.
 * Its begin and forget raise the generation, which lets a late build result be told from one of
 * the present drawing.
 */
#include "desktop/layout_tabs.h"

#include <algorithm>
#include <cmath>

namespace cad::desktop {

namespace {

// Folds A–Z only, without the locale, so other letters must match exactly.
wchar_t fold_ascii(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

bool equal_ignoring_ascii_case(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (fold_ascii(a[i]) != fold_ascii(b[i])) return false;
    }
    return true;
}

}  // namespace

std::wstring bounded_name(const std::uint16_t* text, std::size_t limit) {
    std::wstring out;
    if (text == nullptr) return out;
    for (std::size_t i = 0; i < limit && text[i] != 0; ++i)
        out += static_cast<wchar_t>(text[i]);
    return out;
}

std::wstring read_damage_notice(const PreviewSnapshot* snapshot) {
    ReadSummary summary{};
    if (preview_get_read_summary(snapshot, &summary) != 0 || (summary.flags & 3u) == 0) return {};
    return READ_DAMAGE_TEXT;
}

std::vector<std::wstring> layout_tab_labels(std::span<const std::wstring> names) {
    std::vector<std::wstring> labels;
    labels.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i == 0) {
            labels.emplace_back(MODEL_TAB_LABEL);
        } else if (names[i].empty()) {
            // The number is the layout's index, not a count of unnamed ones: an empty name at
            // index 3 gives "布局 3" even when 1 and 2 are named.
            labels.push_back(L"布局 " + std::to_wstring(i));
        } else {
            labels.push_back(names[i]);
        }
    }
    return labels;
}

std::optional<std::uint32_t> stepped_layout(std::uint32_t shown, std::size_t count, int step) {
    if (count == 0 || shown >= count || step == 0) return std::nullopt;
    // Only the sign of step counts; −5 also moves a single tab.
    if (step < 0) {
        if (shown == 0) return std::nullopt;
        return shown - 1;
    }
    if (shown + 1 >= count) return std::nullopt;
    return shown + 1;
}

std::optional<std::uint32_t> find_layout(std::span<const std::wstring> names, std::wstring_view name) {
    if (names.empty()) return std::nullopt;
    if (name == MODEL_TAB_LABEL) return 0u;
    // The exact pass must finish before the folded one: with names "Model", "a1", "A1", asking for
    // "A1" gives 2, while a single folded pass would stop at 1.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return static_cast<std::uint32_t>(i);
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (equal_ignoring_ascii_case(names[i], name)) return static_cast<std::uint32_t>(i);
    }
    return std::nullopt;
}

TabStripLayout layout_tab_strip(std::span<const std::int32_t> widths, std::int32_t left, std::int32_t width,
                                std::int32_t height, std::uint32_t shown, std::uint32_t first_hint) {
    TabStripLayout layout;
    const auto count = static_cast<std::uint32_t>(widths.size());
    if (count == 0) return layout;
    shown = std::min(shown, count - 1);
    // A hint to the right of the shown tab falls back to it, so stepping left makes the shown tab
    // the first.
    std::uint32_t first = std::min(first_hint, shown);
    // Move the first tab on until the shown one ends inside the strip (or is the first).
    const auto span_width = [&](std::uint32_t from, std::uint32_t to) {
        // Summed in 64 bits so that many wide tabs cannot overflow; a width below 1 counts as 1,
        // here and in the placement below.
        std::int64_t w = 0;
        for (std::uint32_t i = from; i <= to; ++i)
            w += std::max<std::int32_t>(widths[i], 1);
        return w;
    };
    // Five tabs of 100, left 8, width 250, shown 3, hint 0: the shown tab would end at 408, then
    // 308, then 208, so first becomes 2.
    while (first < shown && left + span_width(first, shown) > width)
        ++first;
    layout.first = first;
    layout.more_before = first > 0;
    std::int64_t x = left;
    for (std::uint32_t i = first; i < count && x < width; ++i) {
        const std::int32_t w = std::max<std::int32_t>(widths[i], 1);
        layout.tabs.push_back({static_cast<std::int32_t>(x), 0, w, height});
        x += w;
    }
    // The second test covers a last tab that starts inside but is cut: in the same example tab 4
    // runs from 208 to 308, past 250.
    layout.more_after = first + layout.tabs.size() < count || x > width;
    return layout;
}

std::optional<std::uint32_t> tab_at(const TabStripLayout& layout, std::int32_t x, std::int32_t y) {
    for (std::size_t i = 0; i < layout.tabs.size(); ++i) {
        const PixelRect& r = layout.tabs[i];
        // Right and bottom edges are exclusive, so the pixel where two tabs meet belongs to the
        // right one.
        if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height)
            return layout.first + static_cast<std::uint32_t>(i);
    }
    return std::nullopt;
}

void restore_layout_camera(Camera& camera, double& fit_scale, const LayoutView& view) {
    if (!view.viewed) return;
    camera.centre_x = view.centre_x;
    camera.centre_y = view.centre_y;
    camera.scale = clamp_camera_scale(view.scale);
    fit_scale = view.fit_scale;
}

void remember_layout_camera(LayoutView& view, const Camera& camera, double fit_scale) {
    view.viewed = true;
    view.centre_x = camera.centre_x;
    view.centre_y = camera.centre_y;
    view.scale = camera.scale;
    view.fit_scale = fit_scale;
}

void LayoutSession::begin(std::vector<std::wstring> names, std::uint32_t shown) {
    names_ = std::move(names);
    labels_ = layout_tab_labels(names_);
    // The old views are dropped without releasing their snapshots, so end has to run before a new
    // begin.
    views_.clear();
    views_.resize(names_.size());
    shown_ =
        names_.empty() ? 0 : std::min<std::uint32_t>(shown, static_cast<std::uint32_t>(names_.size() - 1));
    primary_ = shown_;
    building.reset();
    ++generation_;
}

void LayoutSession::forget() {
    views_.clear();
    names_.clear();
    labels_.clear();
    shown_ = 0;
    primary_ = 0;
    building.reset();
    ++generation_;
}

bool LayoutSession::cached(std::uint32_t index) const {
    if (index >= views_.size()) return false;
    return index == shown_ || views_[index].snapshot != nullptr;
}

void LayoutSession::set_shown(std::uint32_t index) {
    if (index < views_.size()) shown_ = index;
}

}  // namespace cad::desktop
