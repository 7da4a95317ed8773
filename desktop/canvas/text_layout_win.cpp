/*
 * Fits a scene text to a wanted capital height in pixels and works out the font, start point and
 * world transform to draw it with. layout_canvas_text measures the H of a first font, then takes a
 * second one sized from that measurement; both come from a cache that belongs to the thread. A
 * full cache evicts its least recently used font, so a CanvasFont pointer holds only until a later
 * lookup evicts it or the cache is cleared.
 */
#include "desktop/canvas/text_layout.h"

#include <cmath>
#include <map>

namespace cad::desktop {

namespace {

// The fonts of one thread, deleted when the thread ends.
struct FontCache {
    std::map<std::uint64_t, CanvasFont> entries;
    std::uint64_t use_counter = 0;
    ~FontCache() { clear(); }
    void clear() {
        for (auto& [key, entry] : entries) {
            if (entry.font != nullptr) DeleteObject(entry.font);
        }
        entries.clear();
    }
};

FontCache& font_cache() {
    thread_local FontCache cache;
    return cache;
}

// Gives each value its own bits: em height from bit 32, Song flag at 31, DPI in 8 to 30, quality
// below. For 96 DPI, quality 5 and no Song flag the lower half is 96 * 256 + 5 = 24581.
std::uint64_t font_key(std::uint32_t em_height, bool song, std::uint32_t dpi, std::uint8_t quality) {
    return (std::uint64_t{em_height} << 32) | (std::uint64_t{song ? 1u : 0u} << 31) |
           (std::uint64_t{dpi & 0x7fffffu} << 8) | quality;
}

std::uint32_t em_of(double pixels) {
    const double rounded = std::round(pixels);
    return rounded < 3.0 ? 3u : static_cast<std::uint32_t>(rounded);
}

}  // namespace

CanvasFont* get_canvas_font(std::uint32_t em_height, bool song, std::uint32_t dpi, std::uint8_t quality) {
    if (em_height < 3) em_height = 3;
    FontCache& cache = font_cache();
    const std::uint64_t key = font_key(em_height, song, dpi, quality);
    if (auto found = cache.entries.find(key); found != cache.entries.end()) {
        found->second.last_use = ++cache.use_counter;
        return &found->second;
    }
    if (cache.entries.size() >= CANVAS_FONT_CACHE_LIMIT) {
        auto oldest = cache.entries.begin();
        for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
            if (it->second.last_use < oldest->second.last_use) oldest = it;
        }
        if (oldest->second.font != nullptr) DeleteObject(oldest->second.font);
        cache.entries.erase(oldest);
    }
    // A negative height asks GDI for an em height; a positive one would mean the cell height,
    // internal leading included.
    HFONT font = CreateFontW(-static_cast<int>(em_height), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                             DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, quality,
                             DEFAULT_PITCH | FF_DONTCARE, song ? L"SimSun" : L"Microsoft YaHei");
    if (font == nullptr) return nullptr;
    CanvasFont& entry = cache.entries[key];
    entry = CanvasFont{};
    entry.font = font;
    entry.last_use = ++cache.use_counter;
    return &entry;
}

std::size_t canvas_font_count() {
    return font_cache().entries.size();
}

void clear_canvas_fonts() {
    font_cache().clear();
}

bool layout_canvas_text(HDC dc, const SceneSource& source, std::uint32_t index, const SceneText& text,
                        double anchor_x, double anchor_y, double pixel_height, double angle,
                        TextRunLayout& out, std::uint8_t quality, bool) {
    const std::uint16_t* units = text_units(source, text);
    if (dc == nullptr || units == nullptr || text.unit_count == 0 || text.unit_count > MAX_TEXT_UNITS ||
        !std::isfinite(pixel_height) || !(pixel_height > 0.0)) {
        return false;
    }
    SceneTextStyle style;
    if (!read_text_style(source, index, style)) return false;

    const double f = std::min(std::max(pixel_height, 3.0), MAX_FONT_PIXELS);
    // A height of 2 is laid out at 3 with a factor of 0.667, which is handed to the caller and not
    // put into the transform.
    const double small_text_factor = pixel_height < 3.0 ? pixel_height / 3.0 : 1.0;
    const bool song = style.song_flag != 0;
    const std::uint32_t dpi = static_cast<std::uint32_t>(GetDeviceCaps(dc, LOGPIXELSY));

    CanvasFont* first = get_canvas_font(em_of(f), song, dpi, quality);
    if (first == nullptr) return false;
    HGDIOBJ previous = SelectObject(dc, first->font);
    // Measured once per font, and a failure is not tried again: cap_height stays 0 and the first
    // font is used as it is.
    if (!first->cap_measured) {
        GLYPHMETRICS metrics{};
        const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
        if (GetGlyphOutlineW(dc, L'H', GGO_METRICS, &metrics, 0, nullptr, &identity) != GDI_ERROR)
            first->cap_height = static_cast<std::int32_t>(metrics.gmBlackBoxY);
        first->cap_measured = true;
    }
    CanvasFont* used = first;
    if (first->cap_height != 0) {
        SelectObject(dc, previous);
        // With f = 100 and an H of 70 pixels the em becomes 100 * 100 / 70, rounded to 143, whose
        // H is about 100 pixels high.
        used = get_canvas_font(em_of(f * f / first->cap_height), song, dpi, quality);
        if (used == nullptr) return false;
        SelectObject(dc, used->font);
    }

    SIZE extent{0, 0};
    if (!GetTextExtentPoint32W(dc, reinterpret_cast<const wchar_t*>(units), static_cast<int>(text.unit_count),
                               &extent)) {
        return false;
    }

    // Above the largest font the run is drawn with it and scaled up by the transform.
    const double k = pixel_height > MAX_FONT_PIXELS ? pixel_height / f : 1.0;
    // A line the core broke to a width is drawn no wider than the core measured it: a face whose
    // advances differ from the core's table, or hinting at small sizes, narrows the run instead of
    // letting it run past the text's reference width.
    double narrow = 1.0;
    // fit_width counts in multiples of f: 5 at f = 20 allows 100 pixels, so a run of 125 gets
    // narrow = 0.8. Zero sets no limit.
    const double fit = static_cast<double>(style.fit_width) * f;
    if (fit > 0.0 && std::isfinite(fit) && extent.cx > fit) narrow = fit / static_cast<double>(extent.cx);
    const double theta = text.rotation - angle;
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    const double t = std::tan(style.oblique);
    const double w = style.width_factor;
    out.font = used;
    out.chars = units;
    out.unit_count = text.unit_count;
    out.extent = extent;
    // With y growing downwards, the minus sign in eM12 makes a positive theta turn the run
    // counterclockwise. Width factor and narrowing scale only the run's x direction, so they leave
    // height and slant alone.
    out.transform.eM11 = static_cast<float>(k * narrow * w * c);
    out.transform.eM12 = static_cast<float>(-k * narrow * w * s);
    out.transform.eM21 = static_cast<float>(k * (s - t * c));
    out.transform.eM22 = static_cast<float>(k * (c + t * s));
    out.transform.eDx = static_cast<float>(anchor_x);
    out.transform.eDy = static_cast<float>(anchor_y);
    // Both offsets apply before the transform: a fraction of 0.5 on a run 200 wide starts at -100,
    // which centres it on the anchor.
    const double start_x = std::round(-(style.horizontal_fraction * extent.cx));
    const double start_y = std::round(f * style.vertical_fraction);
    // Casting a value outside the int32 range is undefined, so such offsets become 0.
    out.start_x = std::isfinite(start_x) && std::fabs(start_x) < 1e9 ? static_cast<std::int32_t>(start_x) : 0;
    out.start_y = std::isfinite(start_y) && std::fabs(start_y) < 1e9 ? static_cast<std::int32_t>(start_y) : 0;
    out.small_text_factor = small_text_factor;
    return true;
}

}  // namespace cad::desktop
