// The arithmetic of the scene renderer that needs no window: colours, pen widths and segment clipping.
#pragma once

#include <cstdint>

namespace cad::desktop {

constexpr std::uint32_t CANVAS_DARK = 0x211309;       // RGB(9,19,33)
constexpr std::uint32_t CANVAS_LIGHT = 0xfbf7f4;      // RGB(244,247,251)
constexpr std::uint32_t LIGHT_CANVAS_INK = 0x423023;  // RGB(35,48,66)

// A scene colour (red | green << 8 | blue << 16) as drawn: on a light canvas a near-white colour
// (components summing to 661 or more) becomes the dark ink.
std::uint32_t canvas_colour(std::uint32_t colour, bool light_canvas);

// The pen width in pixels of a segment of a width in drawing units at a scale: 1 up to 128.
std::int32_t segment_pen_width(double width, double scale);

// The pen width in pixels of a line weight in 1/100 mm at a DPI, at least 1: a negative weight (the
// default, by-layer and by-block marks) is drawn as 0.25 mm, and one above 2.11 mm as 2.11 mm.
std::int32_t line_weight_pixels(std::int32_t weight, std::uint32_t dpi);
constexpr std::int32_t DEFAULT_LINE_WEIGHT = 25;
constexpr std::int32_t MAX_LINE_WEIGHT = 211;

// The pen width in pixels of a width in millimetres at a DPI (at most 9600): at least 1, at most
// MAX_PEN_PIXELS; 1 for a width that is not a number.
std::int32_t millimetre_pixels(double mm, std::uint32_t dpi);
constexpr std::int32_t MAX_PEN_PIXELS = 32767;

// Counts the records a long drawing (the printed page) draws and asks, at the first and then at
// every `step`-th, how far it is (per mille of `total`); once the answer is true it stays stopped
// and the drawing leaves the rest out.
class DrawProgress {
public:
    using Report = bool (*)(void* context, std::uint32_t per_mille);
    DrawProgress(std::uint64_t total, std::uint32_t step, Report report, void* context)
        : total_(total == 0 ? 1 : total), step_(step == 0 ? 1 : step), report_(report), context_(context) {}

    // Counts `count` records; false once stopped.
    bool advance(std::uint64_t count = 1);
    bool stopped() const { return stopped_; }
    std::uint64_t done() const { return done_; }

private:
    std::uint64_t total_;
    std::uint64_t step_;
    Report report_;
    void* context_;
    std::uint64_t done_ = 0;
    std::uint64_t next_ask_ = 1;
    bool stopped_ = false;
};

// The smallest text height in pixels that is drawn.
constexpr double MIN_TEXT_PIXELS = 3.0;

// The clip box of a device context in pixels; valid when the region is simple or complex and not empty.
struct ClipBox {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    bool valid = false;
};

// Clips a segment in screen coordinates to the clip box widened by half the pen width; false when
// nothing is left. The ends keep the segment's direction.
bool clip_segment(const ClipBox& clip, double& x1, double& y1, double& x2, double& y2,
                  std::int32_t pen_width);

}  // namespace cad::desktop
