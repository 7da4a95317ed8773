// Test helpers: a top-down 32-bit DIB section of any size in a memory DC, and a scene built in memory.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "desktop/canvas/scene_source.h"

namespace cad::desktop::testing {

// Owns the DC and its bitmap: GDI draws through dc() while tests read the same pixels from memory.
// Colours go in and out as COLORREF and are swapped to the DIB's order in fill() and at().
class DibCanvas {
public:
    DibCanvas(int width, int height, std::uint32_t background = 0) : width_(width), height_(height) {
        dc_ = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        // A negative height puts row 0 at the top, so a pixel is found at y * width + x without a
        // flip.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        bitmap_ =
            CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&pixels_), nullptr, 0);
        previous_ = SelectObject(dc_, bitmap_);
        fill(background);
    }
    ~DibCanvas() {
        // A bitmap can't be deleted while it is selected into a DC, so the old one goes back
        // first.
        SelectObject(dc_, previous_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    // A copy would release the same handles twice.
    DibCanvas(const DibCanvas&) = delete;
    DibCanvas& operator=(const DibCanvas&) = delete;

    HDC dc() const { return dc_; }
    // The DIB section's memory, top-down rows of width() pixels.
    std::uint32_t* pixels() const { return pixels_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // The pixel as a COLORREF (red in the low byte).
    std::uint32_t at(int x, int y) const {
        // GDI may batch its drawing; the flush makes it reach memory before the direct read. x and
        // y aren't checked against the canvas size.
        GdiFlush();
        const std::uint32_t p = pixels_[static_cast<std::size_t>(y) * width_ + x];
        // The DIB has red in bits 16 to 23 and COLORREF in bits 0 to 7, so the two ends swap: a
        // stored 0xff0000 comes back as 0x0000ff. The top byte is dropped.
        return ((p >> 16) & 0xff) | (p & 0xff00) | ((p & 0xff) << 16);
    }
    void fill(std::uint32_t colour) {
        GdiFlush();
        const std::uint32_t p = ((colour & 0xff) << 16) | (colour & 0xff00) | ((colour >> 16) & 0xff);
        for (std::size_t i = 0; i < static_cast<std::size_t>(width_) * height_; ++i)
            pixels_[i] = p;
    }
    // Pixels in a rectangle (inclusive-exclusive) that differ from a colour.
    int count_not(std::uint32_t colour, int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += at(x, y) != colour;
        return n;
    }
    int count_not(std::uint32_t colour) const { return count_not(colour, 0, 0, width_, height_); }

private:
    int width_;
    int height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    std::uint32_t* pixels_ = nullptr;
};

// A scene of hand-made records with one style per text.
struct TestScene {
    std::vector<SceneSegment> segments;
    std::vector<SceneFill> fills;
    std::vector<SceneFillVertex> vertices;
    std::vector<SceneText> texts;
    std::vector<SceneTextStyle> styles;
    std::vector<std::uint16_t> chars;
    std::vector<SceneInfiniteLine> infinite_lines;

    // The text's start is the length of chars before its units are appended: after a first text of
    // two units, the next starts at 2. One style is pushed per text, so both share the returned
    // index.
    std::uint32_t add_text(double x, double y, double height, const std::u16string& units,
                           SceneTextStyle style = default_text_style(), double rotation = 0.0,
                           std::uint32_t colour = 0xffffff) {
        texts.push_back(SceneText{x, y, height, rotation, static_cast<std::uint32_t>(chars.size()),
                                  static_cast<std::uint32_t>(units.size()), colour, 0});
        chars.insert(chars.end(), units.begin(), units.end());
        styles.push_back(style);
        return static_cast<std::uint32_t>(texts.size() - 1);
    }
    std::uint32_t add_fill(const std::vector<SceneFillVertex>& ring, std::uint32_t colour,
                           std::uint32_t rule) {
        // The start must be taken before the insert below. The count covers every vertex passed,
        // NaN separators included.
        fills.push_back(SceneFill{static_cast<std::uint32_t>(vertices.size()),
                                  static_cast<std::uint32_t>(ring.size()), colour, 0, rule});
        vertices.insert(vertices.end(), ring.begin(), ring.end());
        return static_cast<std::uint32_t>(fills.size() - 1);
    }

    // The result points into this scene's vectors, so the scene must outlive it; adding records
    // can move their memory, so call this again afterwards.
    SceneSource source() const {
        SceneSource s;
        s.segments = segments;
        s.fills = fills;
        s.fill_vertices = vertices.data();
        s.fill_vertex_count = vertices.size();
        s.texts = texts;
        s.text_chars = chars.data();
        s.text_char_count = chars.size();
        s.infinite_lines = infinite_lines;
        s.context = &styles;
        s.text_style = [](const void* context, std::uint32_t i, SceneTextStyle* out) -> std::int32_t {
            const auto& all = *static_cast<const std::vector<SceneTextStyle>*>(context);
            // An index past the styles gives -1 and leaves the output untouched.
            if (i >= all.size()) return -1;
            *out = all[i];
            return 0;
        };
        return s;
    }
};

}  // namespace cad::desktop::testing
