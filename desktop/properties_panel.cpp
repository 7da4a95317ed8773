/*
 * Turns plain values into what the pick, the highlight and the panel need, with no window or
 * shared state. A scale that cannot be used gives a zero aperture, a start past the end an empty
 * index list.
 */
#include "desktop/properties_panel.h"

#include <algorithm>
#include <cmath>

namespace cad::desktop {

double pick_aperture(double scale, std::uint32_t dpi) {
    if (!std::isfinite(scale) || scale <= 0.0) return 0.0;
    // At 144 dpi the 4 pixels become 6; at a scale of 2 that is 3 drawing units. A dpi of 0 counts
    // as 96.
    const double pixels = PICK_APERTURE_PIXELS * static_cast<double>(dpi == 0 ? 96 : dpi) / 96.0;
    const double aperture = pixels / scale;
    return std::isfinite(aperture) ? aperture : 0.0;
}

std::vector<std::uint8_t> hidden_layer_rows(std::span<const std::uint8_t> visibility) {
    std::vector<std::uint8_t> hidden(visibility.size());
    std::transform(visibility.begin(), visibility.end(), hidden.begin(),
                   [](std::uint8_t shown) { return static_cast<std::uint8_t>(shown == 0 ? 1 : 0); });
    return hidden;
}

std::vector<std::uint32_t> selection_record_indexes(std::uint32_t first, std::uint32_t count,
                                                    std::size_t size) {
    std::vector<std::uint32_t> indexes;
    if (first >= size) return indexes;
    // Size 10, first 7 and count 5 end at 10, giving 7, 8 and 9.
    const std::size_t end = std::min<std::size_t>(size, static_cast<std::size_t>(first) + count);
    indexes.reserve(end - first);
    for (std::size_t i = first; i < end; ++i)
        indexes.push_back(static_cast<std::uint32_t>(i));
    return indexes;
}

std::wstring properties_panel_text(std::u16string_view core_text) {
    if (core_text.empty()) return PROPERTIES_EMPTY_TEXT;
    std::wstring text;
    text.reserve(core_text.size() + core_text.size() / 8);
    for (const char16_t unit : core_text) {
        // Dropped so that a CR LF in the input does not become CR CR LF.
        if (unit == u'\r') continue;
        if (unit == u'\n') text.push_back(L'\r');
        text.push_back(static_cast<wchar_t>(unit));
    }
    return text;
}

}  // namespace cad::desktop
