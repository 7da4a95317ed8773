// One page of the PDF: line work, fills, pictures, texts and wipeouts of a display snapshot, in its
// draw order, as the canvas draws them on a white sheet.

#include "core/plot/pdf_page.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <numbers>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/model/text_wrap.h"
#include "core/platform/utf8.h"

namespace cad::plot {
namespace {

// The advance widths of Helvetica's printable ASCII (32..126), in thousandths of an em.
constexpr std::array<std::uint16_t, 95> HELVETICA_WIDTHS{
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333,  278, 278, 556, 556, 556,
    556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556, 1015, 667, 667, 722, 722, 667,
    611, 778, 722, 278, 500, 667, 556, 833, 722, 778, 667, 778, 722, 667,  611, 722, 667, 944, 667,
    667, 611, 278, 278, 278, 469, 556, 333, 556, 556, 500, 556, 556, 278,  556, 556, 222, 222, 500,
    222, 833, 556, 556, 556, 556, 333, 500, 278, 556, 500, 722, 500, 500,  500, 334, 260, 334, 584};

// The width taken for Helvetica's Latin-1 letters and signs (most are 556 or close to it).
constexpr std::uint16_t LATIN1_WIDTH = 556;

// A segment of the snapshot as the page draws it. The snapshot's segment record is read here only,
// so that a change of the record touches this function alone.
struct LineRecord {
    // The ends are in drawing units; px() and py() turn them into points. Curves and infinite
    // lines fill this record too, so that line_width_pt() serves them as well.
    double x1, y1, x2, y2;
    std::uint32_t colour;
    std::uint32_t layer;
    std::int32_t line_weight;  // 1/100 mm
    std::uint32_t pattern;     // index + 1, 0 continuous
    bool continues;            // goes on with the pattern of the record before it
    double width;              // world units
};

// The pattern word of the snapshot holds two things, the pattern's index + 1 and the flag that it
// continues, which are separated here.
LineRecord line_record_of(const SceneSegment& s) {
    return {s.x1,
            s.y1,
            s.x2,
            s.y2,
            s.colour,
            s.layer,
            s.line_weight,
            s.pattern & SCENE_PATTERN_INDEX_MASK,
            (s.pattern & SCENE_PATTERN_CONTINUES) != 0,
            s.width};
}

// A PDF dash pattern in points: lengths alternating on and off, and the phase; empty: solid.
struct Dash {
    // dash_of() leaves an even number of lengths, the first one on, since a PDF dash array begins
    // with a dash.
    std::vector<double> lengths;
    double phase = 0.0;
};

// The shortest pattern period, in points, drawn as a pattern; shorter ones print continuous, as
// the canvas draws a pattern shorter than two pixels.
constexpr double DASH_PERIOD_MIN_PT = 1.0;
// Dots print as dashes of this length (points) or the line's width when wider.
constexpr double DOT_PT = 0.3;
// Ends closer than this (points) join one path.
constexpr double JOIN_PT = 0.01;

// Merges the elements into alternating runs, joins the last run to the first where both are of one
// kind, and turns the array so that it begins with a dash. The phase makes up for both moves.
// Elements 2, -1, 3 at one point per unit give lengths 5, 1 and phase 3: 2 on, 1 off, then 5 on,
// as the repeated elements do.
Dash dash_of(std::span<const double> elements, double pt_per_unit) {
    struct Run {
        bool on;
        double length;
    };
    std::vector<Run> runs;
    for (double e : elements) {
        // One element that is not finite makes the whole pattern solid.
        if (!std::isfinite(e)) return {};
        const bool on = e >= 0.0;
        // Zero or more is pen down, less than zero is a gap. A dot's length is already in points
        // and is not scaled.
        const double length = e == 0.0 ? DOT_PT : std::abs(e) * pt_per_unit;
        // Neighbours of the same kind become one run, because the dash array has no way to write
        // two dashes in a row.
        if (!runs.empty() && runs.back().on == on)
            runs.back().length += length;
        else
            runs.push_back({on, length});
    }
    double total = 0.0;
    for (const Run& r : runs)
        total += r.length;
    // A pattern of dashes alone or gaps alone prints solid, as does one with too short a period.
    // The comparison is negated so that a NaN total is caught as well.
    if (runs.size() < 2 || !(total >= DASH_PERIOD_MIN_PT) || !std::isfinite(total)) return {};
    double start = 0.0;  // where the pattern starts within runs[0]
    // The pattern repeats, so a last run of the same kind as the first flows into it. The pattern
    // then starts inside the joined run, after the part that came from the end.
    if (runs.front().on == runs.back().on) {
        runs.front().length += runs.back().length;
        start = runs.back().length;
        runs.pop_back();
    }
    if (runs.size() < 2) return {};
    Dash dash;
    if (!runs.front().on) {
        // Moving the leading gap to the end puts the start of the pattern inside the last run.
        // Elements -1, 2 give lengths 2, 1 and phase 3 - 1 + 0 = 2: the line begins with the gap
        // of 1, then the dash of 2.
        dash.phase = total - runs.front().length + start;
        std::rotate(runs.begin(), runs.begin() + 1, runs.end());
    } else {
        dash.phase = start;
    }
    for (const Run& r : runs)
        dash.lengths.push_back(r.length);
    return dash;
}

// The lowest byte is written first and so is the red operand: 0xFF8000 gives "0 0.502 1 ". The
// caller adds the operator, rg for fills or RG for strokes.
std::string colour_operands(std::uint32_t rgb) {
    std::string out;
    for (int shift = 0; shift <= 16; shift += 8) {
        append_pdf_number(out, static_cast<double>(rgb >> shift & 0xFF) / 255.0, 3);
        out += ' ';
    }
    return out;
}

}  // namespace

// Both printed_extents() and draw_texts() place texts through this function, so a fitted page is
// measured with the same lines that are drawn. None comes back for an index past the end, an empty
// text, a height that is not positive, or a position or rotation that is not finite. The text of
// the result is a view into the snapshot's characters, so the snapshot must outlive it.
std::optional<TextLine> text_line_of(const PreviewSnapshot* snapshot, std::uint32_t index) {
    if (index >= preview_count_texts(snapshot)) return std::nullopt;
    const SceneText& t = preview_get_texts(snapshot)[index];
    if (t.unit_count == 0 || !(t.height > 0.0) || !std::isfinite(t.height) || !std::isfinite(t.x) ||
        !std::isfinite(t.y) || !std::isfinite(t.rotation))
        return std::nullopt;
    SceneTextStyle style{0.0, 0.0, 1.0, 0.0, 0, 0};
    preview_get_text_style(snapshot, index, &style);
    TextLine line;
    line.text = std::u16string_view(
        reinterpret_cast<const char16_t*>(preview_get_text_chars(snapshot) + t.first_unit), t.unit_count);
    // The width the canvas gives the line: the face's advance, no wider than the core's fit.
    std::string utf8;
    for (std::size_t k = 0; k < line.text.size(); ++k) {
        char32_t cp = line.text[k];
        // A surrogate pair is joined into one character before it is measured: D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of k skips the second half.
        if (cp >= 0xD800 && cp <= 0xDBFF && k + 1 < line.text.size() && line.text[k + 1] >= 0xDC00 &&
            line.text[k + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (line.text[k + 1] - 0xDC00);
            ++k;
        }
        platform::utf8_append(utf8, cp);
    }
    double advance = text_advance_width(utf8);
    if (style.fit_width > 0.0f) advance = std::min(advance, static_cast<double>(style.fit_width));
    const double width_factor =
        std::isfinite(style.width_factor) && style.width_factor > 0.0 ? style.width_factor : 1.0;
    line.width = advance * t.height * width_factor;
    line.height = t.height;
    // The baseline's start: the anchor less the fractions of the line's width and height.
    line.cos = std::cos(t.rotation);
    line.sin = std::sin(t.rotation);
    const double along =
        -(std::isfinite(style.horizontal_fraction) ? style.horizontal_fraction : 0.0) * line.width;
    const double up = -(std::isfinite(style.vertical_fraction) ? style.vertical_fraction : 0.0) * t.height;
    line.x = t.x + line.cos * along - line.sin * up;
    line.y = t.y + line.sin * along + line.cos * up;
    // The angle is in radians. The limit keeps it away from a right angle, where the tangent grows
    // without bound; at 1.4 the slant is about 5.8.
    line.slant = std::isfinite(style.oblique) ? std::tan(std::clamp(style.oblique, -1.4, 1.4)) : 0.0;
    return line;
}

// Starts from the snapshot's own extents and can only enlarge them. Texts that text_line_of()
// turns down add nothing.
DrawingBox printed_extents(const PreviewSnapshot* snapshot) {
    DrawingBox box;
    preview_get_extents(snapshot, &box.min_x, &box.min_y, &box.max_x, &box.max_y);
    const std::uint32_t count = preview_count_texts(snapshot);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::optional<TextLine> line = text_line_of(snapshot, i);
        if (!line) continue;
        // The corners of the line's box: its baseline's ends and the cap height above them.
        for (const double a : {0.0, line->width}) {
            for (const double b : {0.0, line->height}) {
                const double x = line->x + line->cos * a - line->sin * b;
                const double y = line->y + line->sin * a + line->cos * b;
                // A corner that overflowed is left out, so that it cannot make the whole box
                // infinite.
                if (!std::isfinite(x) || !std::isfinite(y)) continue;
                box.min_x = std::min(box.min_x, x);
                box.min_y = std::min(box.min_y, y);
                box.max_x = std::max(box.max_x, x);
                box.max_y = std::max(box.max_y, y);
            }
        }
    }
    return box;
}

namespace {

// Builds the content stream of one page in `out_`, while pictures go straight into the file as
// objects of their own. The writer remembers the colours, width and dash the stream last set and
// writes an operator only on a change, so those settings must go through set_fill() and
// set_stroke(), and what a Q restores must be forgotten. The file, snapshot, page, styles and
// progress callback are not copied and must outlive it.
class PageWriter {
public:
    PageWriter(PdfFile& file, const PreviewSnapshot* s, const PlotPage& page, const PlotStyles& styles,
               const ObjectStyles* objects, const PageProgress& progress)
        : file_(file), s_(s), page_(page), styles_(styles), objects_(objects), progress_(progress) {
        // The page's scale and offsets are in millimetres; from here on positions are worked out
        // in points.
        scale_ = page.scale * PT_PER_MM;
        offset_x_ = page.offset_x * PT_PER_MM;
        offset_y_ = page.offset_y * PT_PER_MM;
        const std::uint32_t layer_count = preview_count_layers(s);
        const SceneLayer* layers = preview_get_layers(s);
        hidden_.resize(layer_count);
        for (std::uint32_t i = 0; i < layer_count; ++i)
            hidden_[i] = (layers[i].flags & 3u) != 0;  // off or frozen
        // Counts the kinds of record that call tick(); infinite lines do not. At least 1, because
        // tick() divides by it.
        total_ = std::max<std::uint64_t>(1, std::uint64_t{preview_count_segments(s)} +
                                                preview_count_curves(s) + preview_count_fills(s) +
                                                preview_count_texts(s) + preview_count_image_placements(s));
    }

    // Can be called once per writer, since the finished stream is moved out. It must run before
    // image_resources() is read, because drawing the pictures fills that list.
    std::string content() {
        // "1 j" gives round line joins to the whole page; the q is matched by the Q at the end.
        out_ += "q 1 j\n";
        // The printable area clips everything.
        const double x0 = page_.clip_min_x * PT_PER_MM;
        const double y0 = page_.clip_min_y * PT_PER_MM;
        // The re operator takes a corner, a width and a height, hence the differences. "W n" makes
        // the rectangle the clip without painting it.
        append_numbers({x0, y0, page_.clip_max_x * PT_PER_MM - x0, page_.clip_max_y * PT_PER_MM - y0});
        out_ += "re W n\n";
        // In phases between the wipeouts: each mask hides what the phases before it drew.
        const std::uint32_t mask_count = preview_count_masks(s_);
        const SceneMask* masks = preview_get_masks(s_);
        const Counts all{preview_count_image_placements(s_), preview_count_fills(s_),
                         preview_count_segments(s_),         preview_count_curves(s_),
                         preview_count_infinite_lines(s_),   preview_count_texts(s_)};
        // A mask's count, never before the phase's start nor past the array.
        const auto bound = [](std::uint32_t start, std::uint32_t count, std::uint32_t size) {
            // With a phase starting at 10 in an array of 50, a count of 7 gives 10, an empty
            // phase, and a count of 80 gives 50. The phases therefore do not run backwards, and no
            // record is drawn twice.
            return std::min(std::max(start, count), size);
        };
        Counts next{};
        // One round more than there are masks: the last draws what follows the final mask. Without
        // masks that round draws everything.
        for (std::uint32_t m = 0; m <= mask_count; ++m) {
            const SceneMask* mask = m < mask_count ? &masks[m] : nullptr;
            const Counts end = mask != nullptr
                                   ? Counts{bound(next.images, mask->image_count, all.images),
                                            bound(next.fills, mask->fill_count, all.fills),
                                            bound(next.segments, mask->segment_count, all.segments),
                                            bound(next.curves, mask->curve_count, all.curves),
                                            bound(next.lines, mask->infinite_line_count, all.lines),
                                            bound(next.texts, mask->text_count, all.texts)}
                                   : all;
            // Within a phase pictures lie lowest and texts on top. Both stay outside the units
            // block because their matrices are written in points; inside it they would shrink to a
            // hundredth.
            draw_images(next.images, end.images);
            begin_units();
            draw_fills(next.fills, end.fills);
            draw_segments(next.segments, end.segments);
            draw_curves(next.curves, end.curves);
            draw_infinite_lines(next.lines, end.lines);
            end_units();
            draw_texts(next.texts, end.texts);
            next = end;
            // The mask is painted as a white area over what the stream holds so far, so it must
            // come after its phase and before the next. A mask on a hidden layer hides nothing.
            if (mask != nullptr && !hidden(mask->layer)) {
                begin_units();
                set_fill(0xFFFFFFu);
                if (ring_path(mask->first_vertex, mask->vertex_count)) out_ += "f\n";
                end_units();
            }
        }
        out_ += "Q\n";
        return std::move(out_);
    }

    // The page's resources besides the fonts: its pictures.
    const std::string& image_resources() const { return image_resources_; }

private:
    struct Counts {
        std::uint32_t images, fills, segments, curves, lines, texts;
    };

    // An index outside the layer table counts as visible.
    bool hidden(std::uint32_t layer) const { return layer < hidden_.size() && hidden_[layer]; }

    // The printed pen of a scene colour; the last one is kept, as runs of records share a colour.
    PrintedPen pen_of(std::uint32_t rgb, RecordKind kind, std::uint32_t record, std::uint32_t layer) {
        // The style is looked up for each record, as it can change while the colour stays the
        // same; the kept pen is reused only when both match.
        const PenStyle* style = objects_ != nullptr ? &objects_->style_of(kind, record, layer) : nullptr;
        if (rgb != pen_rgb_ || style != pen_style_) {
            pen_rgb_ = rgb;
            pen_style_ = style;
            pen_ = styles_.pen(rgb, style);
        }
        return pen_;
    }

    // Drawing units to page points. Y is not flipped, since it grows upwards on a PDF page as
    // well.
    double px(double x) const { return offset_x_ + scale_ * x; }
    double py(double y) const { return offset_y_ + scale_ * y; }

    // A point of line work, in hundredths of a point (the line work's units, see begin_units).
    void append_point(double x, double y) {
        for (const double v : {x, y}) {
            // 12.34 points are written as 1234. A value that is not finite or is too large would
            // not convert to an integer in a defined way and becomes 0; below 1e15 there are at
            // most 15 digits and a sign, which the buffer holds.
            const double units = std::round(v * 100.0);
            const long long whole =
                std::isfinite(units) && std::abs(units) < 1e15 ? static_cast<long long>(units) : 0;
            char buffer[24];
            const auto written = std::to_chars(buffer, buffer + sizeof buffer, whole);
            out_.append(buffer, written.ptr);
            out_ += ' ';
        }
    }

    // Line work is written in hundredths of a point: whole numbers, shorter and faster to write than
    // decimals at the same precision. The state the block sets ends with it.
    void begin_units() { out_ += "q .01 0 0 .01 0 0 cm\n"; }
    // Q brings back the colours, width and dash from before the block, so the remembered ones no
    // longer hold. They are set to marker values, which makes the next set_stroke() or set_fill()
    // write its operators again.
    void end_units() {
        out_ += "Q\n";
        stroke_ = fill_ = pattern_ = 0xFFFFFFFFu;
        width_ = -1.0;
    }

    void append_numbers(std::initializer_list<double> values) {
        for (double v : values) {
            append_pdf_number(out_, v);
            out_ += ' ';
        }
    }

    // Reports after every 4096 records, in thousandths of the total: 4096 of 8192 gives 500. A
    // true answer from the callback cancels the plot, and the exception leaves the stream
    // unfinished.
    void tick() {
        if (++done_ % 4096 != 0 || !progress_) return;
        if (progress_(static_cast<std::uint32_t>(std::min<std::uint64_t>(1000, done_ * 1000 / total_))))
            throw PlotCancelled{};
    }

    void set_fill(std::uint32_t rgb) {
        if (rgb == fill_) return;
        fill_ = rgb;
        out_ += colour_operands(rgb) + "rg\n";
    }

    // The printed width of a line, in points.
    double line_width_pt(const LineRecord& r, const PrintedPen& pen) const {
        // The pen's width is on paper, while the record's own width is in drawing units and grows
        // with the scale; the wider one prints. A width of 2 units at 0.5 mm per unit gives 1 mm,
        // which wins over a 0.25 mm pen.
        const double mm = printed_width_mm(pen, r.line_weight, (page_.flags & PLOT_PAGE_LINEWEIGHTS) != 0);
        const double band = std::isfinite(r.width) && r.width > 0.0 ? r.width * page_.scale : 0.0;
        return std::max(mm, band) * PT_PER_MM;
    }

    // The pattern number is an index + 1; 0 and numbers past the table are solid. Each pattern is
    // converted once, which is enough because the scale is fixed for the page. The returned
    // reference stays valid, as an unordered_map does not move its elements when it grows.
    const Dash& dash_for(std::uint32_t pattern) {
        static const Dash solid;
        const std::uint32_t count = preview_count_line_patterns(s_);
        if (pattern == 0 || pattern > count) return solid;
        auto found = dashes_.find(pattern);
        if (found != dashes_.end()) return found->second;
        const SceneLinePattern& p = preview_get_line_patterns(s_)[pattern - 1];
        const double* elements = preview_get_line_pattern_elements(s_);
        return dashes_.emplace(pattern, dash_of({elements + p.first_element, p.element_count}, scale_))
            .first->second;
    }

    void end_path() {
        if (path_open_) out_ += "S\n";
        path_open_ = false;
    }

    // The stroke state of a line; a change ends the path drawn so far.
    void set_stroke(std::uint32_t rgb, double width, std::uint32_t pattern) {
        // An unchanged state keeps the path open, so that many records share one stroke operator.
        // On a change the path must be stroked first: PDF allows no state operators between
        // building a path and painting it, and the old lines need the old state.
        if (rgb == stroke_ && width == width_ && pattern == pattern_) return;
        end_path();
        if (rgb != stroke_) out_ += colour_operands(rgb) + "RG\n";
        if (width != width_) {
            // Widths are kept in points but written in the block's hundredths, so 0.7 points
            // become 70. The dash lengths and phase below follow the same rule.
            append_pdf_number(out_, width * 100.0, 1);
            out_ += " w\n";
        }
        // Pattern 0 has no lengths and writes "[] 0 d", which returns the stream to solid lines.
        if (pattern != pattern_) {
            const Dash& dash = dash_for(pattern);
            out_ += '[';
            for (double length : dash.lengths) {
                append_pdf_number(out_, length * 100.0, 1);
                out_ += ' ';
            }
            out_ += "] ";
            append_pdf_number(out_, dash.phase * 100.0, 1);
            out_ += " d\n";
        }
        stroke_ = rgb;
        width_ = width;
        pattern_ = pattern;
    }

    // One straight piece, joined to the path when it starts where the path ends (and, in a pattern,
    // goes on with it).
    void line(double x1, double y1, double x2, double y2, bool may_join) {
        // A piece that joins writes only its end, which saves output and gives the corner a proper
        // join. In a dashed line it also matters that PDF restarts the dash at every "m": a joined
        // piece carries the dash on round the corner, a separate one begins it afresh.
        if (!(std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2))) return;
        if (!(path_open_ && may_join && std::abs(x1 - last_x_) <= JOIN_PT &&
              std::abs(y1 - last_y_) <= JOIN_PT)) {
            append_point(x1, y1);
            out_ += "m ";
        }
        append_point(x2, y2);
        out_ += "l\n";
        path_open_ = true;
        last_x_ = x2;
        last_y_ = y2;
    }

    void draw_segments(std::uint32_t first, std::uint32_t end) {
        const SceneSegment* segments = preview_get_segments(s_);
        for (std::uint32_t i = first; i < end; ++i) {
            tick();
            const LineRecord r = line_record_of(segments[i]);
            // Skipping a record leaves the path open; the next visible one still joins only if it
            // starts where the last drawn piece ended.
            if (hidden(r.layer)) continue;
            const PrintedPen pen = pen_of(r.colour, RecordKind::Segment, i, r.layer);
            // A pattern that comes out solid is passed as 0. It then shares its path with
            // continuous lines, and the test on `pattern_` below lets its pieces join freely. That
            // test relies on set_stroke() having run first.
            set_stroke(pen.colour, line_width_pt(r, pen),
                       dash_for(r.pattern).lengths.empty() ? 0 : r.pattern);
            line(px(r.x1), py(r.y1), px(r.x2), py(r.y2), pattern_ == 0 || r.continues);
        }
        // The path must be stroked before other drawing follows, as the next function may write
        // operators that are not allowed inside a path.
        end_path();
    }

    // Circles, arcs and ellipses as PDF curves: each a path of cubic Béziers, one per quarter turn of
    // t at most. A curve is the image of a unit circle under c + u cos t + v sin t, and the Bézier
    // of a circular arc maps to that of its image, so ellipses and turned or uneven copies print as
    // exactly as circles do.
    void draw_curves(std::uint32_t first, std::uint32_t end) {
        const SceneCurve* curves = preview_get_curves(s_);
        for (std::uint32_t i = first; i < end; ++i) {
            tick();
            const SceneCurve& k = curves[i];
            if (hidden(k.layer)) continue;
            // One bad field would spoil every point of the curve, so the curve is left out whole.
            const double fields[] = {k.cx, k.cy, k.ux, k.uy, k.vx, k.vy, k.start, k.sweep};
            if (!std::all_of(std::begin(fields), std::end(fields), [](double v) { return std::isfinite(v); }))
                continue;
            // Serves to find the width and the pattern. Both ends are the centre and are not
            // drawn.
            const LineRecord r{k.cx,    k.cy,          k.cx,      k.cy,  k.colour,
                               k.layer, k.line_weight, k.pattern, false, 0.0};
            const PrintedPen pen = pen_of(r.colour, RecordKind::Curve, i, r.layer);
            set_stroke(pen.colour, line_width_pt(r, pen),
                       dash_for(r.pattern).lengths.empty() ? 0 : r.pattern);
            curve_path(k);
            // curve_path() starts its own subpath, so curves of equal state can share one stroke.
            // NaN as the last point fails the comparisons in line(), so no straight piece can be
            // joined to a curve.
            path_open_ = true;
            last_x_ = std::numeric_limits<double>::quiet_NaN();
            last_y_ = last_x_;
        }
        end_path();
    }

    // The curve's path from its start to its end, in the Béziers described above.
    void curve_path(const SceneCurve& k) {
        // More than a full turn would only retrace the curve, so the sweep stops there in either
        // direction.
        const double sweep = std::clamp(k.sweep, -2.0 * std::numbers::pi, 2.0 * std::numbers::pi);
        // A sweep of 100 degrees gives 2 pieces of 50. The small subtraction keeps rounding from
        // making 5 pieces of a full turn, and a sweep of 0 still gets one piece.
        const int pieces =
            std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (std::numbers::pi / 2.0) - 1e-9)));
        const double step = sweep / pieces;
        // The usual handle length for a circular arc: for a quarter turn 4/3 * tan(22.5°), about
        // 0.5523 of the radius. A negative sweep makes it negative too, which turns the handles
        // the right way.
        const double handle = 4.0 / 3.0 * std::tan(step / 4.0);
        const auto point = [&](double t, double& x, double& y) {
            x = px(k.cx + k.ux * std::cos(t) + k.vx * std::sin(t));
            y = py(k.cy + k.uy * std::cos(t) + k.vy * std::sin(t));
        };
        // The derivative at t, in page points per radian.
        const auto tangent = [&](double t, double& x, double& y) {
            // The page offset drops out in a derivative; only the scale remains.
            x = scale_ * (-k.ux * std::sin(t) + k.vx * std::cos(t));
            y = scale_ * (-k.uy * std::sin(t) + k.vy * std::cos(t));
        };
        double x0 = 0.0, y0 = 0.0;
        point(k.start, x0, y0);
        append_point(x0, y0);
        out_ += "m\n";
        for (int piece = 0; piece < pieces; ++piece) {
            const double a = k.start + step * piece;
            const double b = a + step;
            double ax = 0.0, ay = 0.0, bx = 0.0, by = 0.0, dax = 0.0, day = 0.0, dbx = 0.0, dby = 0.0;
            point(a, ax, ay);
            point(b, bx, by);
            tangent(a, dax, day);
            tangent(b, dbx, dby);
            // The handles lie along the tangents, forward from the piece's start and back from its
            // end. On a unit circle the quarter from (1, 0) has its first handle at (1, 0.5523).
            append_point(ax + handle * dax, ay + handle * day);
            append_point(bx - handle * dbx, by - handle * dby);
            append_point(bx, by);
            out_ += "c\n";
        }
    }

    // Cuts each line to the part within the printable area, since a path needs finite ends. The
    // line is p + t * d, and each axis narrows the range t0 .. t1 to the values that lie between
    // its two bounds.
    void draw_infinite_lines(std::uint32_t first, std::uint32_t end) {
        const SceneInfiniteLine* lines = preview_get_infinite_lines(s_);
        // The printable area in drawing units, a little larger.
        const double pad = 1.0 / page_.scale;
        // The reverse of px() without the change to points: the offset is taken off, then the
        // scale divided out.
        const double min_x = (page_.clip_min_x - page_.offset_x) / page_.scale - pad;
        const double max_x = (page_.clip_max_x - page_.offset_x) / page_.scale + pad;
        const double min_y = (page_.clip_min_y - page_.offset_y) / page_.scale - pad;
        const double max_y = (page_.clip_max_y - page_.offset_y) / page_.scale + pad;
        for (std::uint32_t i = first; i < end; ++i) {
            const SceneInfiniteLine& l = lines[i];
            if (hidden(l.layer)) continue;
            // A ray begins at its base point, where t is 0; a full line runs both ways.
            double t0 = l.ray != 0 ? 0.0 : -std::numeric_limits<double>::infinity();
            double t1 = std::numeric_limits<double>::infinity();
            const double p[2] = {l.x, l.y};
            const double d[2] = {l.dx, l.dy};
            const double lo[2] = {min_x, min_y};
            const double hi[2] = {max_x, max_y};
            bool inside = true;
            for (int axis = 0; axis < 2 && inside; ++axis) {
                // A line parallel to the bounds does not cross them, and the division below would
                // be by zero. Its base point alone decides whether it lies between them.
                if (d[axis] == 0.0) {
                    inside = p[axis] >= lo[axis] && p[axis] <= hi[axis];
                    continue;
                }
                double a = (lo[axis] - p[axis]) / d[axis];
                double b = (hi[axis] - p[axis]) / d[axis];
                // A negative direction meets the upper bound first. With bounds 0 and 100, a start
                // at 20 and a step of -2, a is 10 and b is -40; after the swap a ray keeps t from
                // 0 to 10 and ends at 0.
                if (a > b) std::swap(a, b);
                t0 = std::max(t0, a);
                t1 = std::min(t1, b);
                inside = t0 <= t1;
            }
            // With a zero direction neither axis limits t, so it is still infinite here and there
            // is nothing to draw.
            if (!inside || !std::isfinite(t0) || !std::isfinite(t1)) continue;
            const LineRecord r{l.x + t0 * l.dx, l.y + t0 * l.dy, l.x + t1 * l.dx, l.y + t1 * l.dy, l.colour,
                               l.layer,         l.line_weight,   l.pattern,       false,           0.0};
            const PrintedPen pen = pen_of(r.colour, RecordKind::Other, i, r.layer);
            set_stroke(pen.colour, line_width_pt(r, pen),
                       dash_for(r.pattern).lengths.empty() ? 0 : r.pattern);
            line(px(r.x1), py(r.y1), px(r.x2), py(r.y2), false);
        }
        end_path();
    }

    // The rings of fill vertices first .. first + count - 1 as a path, each ring closed; false when
    // no ring has a point.
    bool ring_path(std::uint32_t first, std::uint32_t count) {
        // Used for fills and masks alike. A vertex that is not finite separates two rings: three
        // points, a separator and three more give two closed subpaths. Nothing is written when the
        // result is false, so the caller must then leave out the paint operator.
        const auto* vertices = reinterpret_cast<const SceneFillVertex*>(preview_get_fill_vertices(s_));
        bool start = true;
        bool any = false;
        for (std::uint32_t v = first; v < first + count; ++v) {
            const SceneFillVertex& p = vertices[v];
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
                // Closes the ring before the separator. Leading or repeated separators find no
                // open ring and write nothing.
                if (!start) out_ += "h\n";
                start = true;
                continue;
            }
            append_point(px(p.x), py(p.y));
            out_ += start ? "m\n" : "l\n";
            start = false;
            any = true;
        }
        if (!start) out_ += "h\n";
        return any;
    }

    void draw_fills(std::uint32_t first, std::uint32_t end) {
        const SceneFill* fills = preview_get_fills(s_);
        for (std::uint32_t i = first; i < end; ++i) {
            tick();
            const SceneFill& f = fills[i];
            if (hidden(f.layer)) continue;
            set_fill(pen_of(f.colour, RecordKind::Fill, i, f.layer).colour);
            // A filled curve prints as the true ellipse, and its hole as a second one, filled even-odd.
            SceneFillCurve curve{};
            // The vertex array holds two numbers for each point, hence twice the first index.
            if (preview_get_fill_curve(&f, preview_get_fill_vertices(s_) + 2 * std::size_t{f.first_vertex},
                                       &curve)) {
                const double shares[] = {1.0, curve.inner};
                for (const double share : shares) {
                    // An inner share of 0 means a filled curve without a hole; a share of 0.5
                    // leaves a hole half as large in both axes.
                    if (!(share > 0.0)) continue;
                    // A full turn about the same centre with both axes scaled. curve_path() reads
                    // just the centre, axes, start and sweep, so the other fields can stay 0.
                    const SceneCurve ring{curve.cx,
                                          curve.cy,
                                          share * curve.ux,
                                          share * curve.uy,
                                          share * curve.vx,
                                          share * curve.vy,
                                          0.0,
                                          2.0 * std::numbers::pi,
                                          0,
                                          0,
                                          0,
                                          0};
                    curve_path(ring);
                    out_ += "h\n";
                }
                out_ += "f*\n";
                continue;
            }
            // Rule 1 fills by nonzero winding, other values by even-odd, where a ring inside
            // another one is a hole.
            if (ring_path(f.first_vertex, f.vertex_count)) out_ += f.fill_rule == 1 ? "f\n" : "f*\n";
        }
    }

    // The picture of a placement as an image object (once per picture), its name in the page.
    std::string image_name(std::uint32_t placement) {
        const SceneImagePlacement& p = preview_get_image_placements(s_)[placement];
        const std::uint8_t* pixels = preview_get_image_pixels(s_, placement);
        // An empty name tells draw_images() to skip the placement. The stride has to cover four
        // bytes per pixel, or a row would run into the next.
        if (pixels == nullptr || p.pixel_width == 0 || p.pixel_height == 0 ||
            p.row_stride < p.pixel_width * 4)
            return {};
        // Pictures are told apart by the address of their pixels, so placements that share pixels
        // share one object in the file.
        if (auto found = images_.find(pixels); found != images_.end()) return found->second;
        const bool gray = styles_.monochrome;
        std::vector<std::uint8_t> colour;
        std::vector<std::uint8_t> alpha;
        const std::size_t count = std::size_t{p.pixel_width} * p.pixel_height;
        colour.reserve(count * (gray ? 1 : 3));
        alpha.reserve(count);
        bool translucent = false;
        for (std::uint32_t y = 0; y < p.pixel_height; ++y) {
            // Rows are found by the stride, which may be longer than the pixels of a row.
            const std::uint8_t* row = pixels + std::size_t{y} * p.row_stride;
            for (std::uint32_t x = 0; x < p.pixel_width; ++x) {
                const std::uint8_t* bgra = row + std::size_t{x} * 4;
                if (gray) {
                    colour.push_back(
                        static_cast<std::uint8_t>((299 * bgra[2] + 587 * bgra[1] + 114 * bgra[0]) / 1000));
                } else {
                    colour.push_back(bgra[2]);
                    colour.push_back(bgra[1]);
                    colour.push_back(bgra[0]);
                }
                alpha.push_back(bgra[3]);
                // Transparency is gathered for every pixel, but it is written only if at least one
                // of them is not opaque.
                translucent = translucent || bgra[3] != 255;
            }
        }
        const std::string size = "/Width " + std::to_string(p.pixel_width) + "/Height " +
                                 std::to_string(p.pixel_height) + "/BitsPerComponent 8";
        std::string dictionary = "/Type/XObject/Subtype/Image" + size;
        dictionary += gray ? "/ColorSpace/DeviceGray" : "/ColorSpace/DeviceRGB";
        if (translucent) {
            // PDF keeps transparency in a separate gray picture of the same size, which the colour
            // picture names in its dictionary.
            const std::uint32_t mask = file_.reserve();
            file_.set_stream(mask, "/Type/XObject/Subtype/Image" + size + "/ColorSpace/DeviceGray", alpha);
            dictionary += "/SMask " + std::to_string(mask) + " 0 R";
        }
        const std::uint32_t object = file_.reserve();
        file_.set_stream(object, dictionary, colour);
        const std::string name = "Im" + std::to_string(images_.size() + 1);
        // write_pdf_page() puts these entries into the page's /XObject dictionary, where the names
        // used by the Do operators are looked up.
        image_resources_ += "/" + name + " " + std::to_string(object) + " 0 R";
        images_.emplace(pixels, name);
        return name;
    }

    void draw_images(std::uint32_t first, std::uint32_t end) {
        const SceneImagePlacement* placements = preview_get_image_placements(s_);
        for (std::uint32_t i = first; i < end; ++i) {
            tick();
            const SceneImagePlacement& p = placements[i];
            if (hidden(p.layer)) continue;
            const std::string name = image_name(i);
            if (name.empty()) continue;
            // The unit square's x axis runs along the top edge, its y axis up the left edge from the
            // bottom-left corner.
            const double ox = px(p.origin_x), oy = py(p.origin_y);
            // u and v are the positions of the top right and bottom left corners, not directions.
            // With the origin at (10, 50), u at (40, 50) and v at (10, 30), in points, the matrix
            // is 30 0 0 20 10 30, which takes (0, 0) to (10, 30) and (1, 1) to (40, 50).
            const double ux = px(p.u_x), uy = py(p.u_y);
            const double vx = px(p.v_x), vy = py(p.v_y);
            // The matrix is kept between q and Q, so that it does not carry over to what is drawn
            // next.
            out_ += "q ";
            append_numbers({ux - ox, uy - oy, ox - vx, oy - vy, vx, vy});
            out_ += "cm /" + name + " Do Q\n";
        }
    }

    void draw_texts(std::uint32_t first, std::uint32_t end);

    PdfFile& file_;
    const PreviewSnapshot* s_;
    const PlotPage& page_;
    const PlotStyles& styles_;
    const ObjectStyles* objects_;
    const PageProgress& progress_;
    // Points per drawing unit; the offsets below are in points.
    double scale_ = 1.0;
    double offset_x_ = 0.0;
    double offset_y_ = 0.0;
    std::vector<bool> hidden_;
    std::uint64_t total_ = 1;
    std::uint64_t done_ = 0;
    std::string out_;
    // What the stream has set last, as far as the writer knows; the starting values mark it as
    // unknown.
    std::uint32_t stroke_ = 0xFFFFFFFFu;
    std::uint32_t fill_ = 0xFFFFFFFFu;
    double width_ = -1.0;
    std::uint32_t pattern_ = 0xFFFFFFFFu;
    bool path_open_ = false;
    // The colour and style that `pen_` was made for.
    std::uint32_t pen_rgb_ = 0xFFFFFFFFu;
    const PenStyle* pen_style_ = nullptr;
    PrintedPen pen_{};
    // Where the open path ends, in points.
    double last_x_ = 0.0;
    double last_y_ = 0.0;
    std::unordered_map<std::uint32_t, Dash> dashes_;
    std::unordered_map<const std::uint8_t*, std::string> images_;
    std::string image_resources_;
};

// Appends the Tf and Tj operators of a text in runs of one font each (printable ASCII and Latin-1 in
// Helvetica, everything else through the CJK font's UCS-2 codes) and adds its advance at the fonts' own
// widths, in ems, to `natural_em`.
void append_runs(std::string& out, std::u16string_view text, double size, double& natural_em) {
    // -1 is neither font, so the first character always picks one; the flush that goes with it
    // finds an empty run and writes nothing.
    int font = -1;
    std::string run;
    auto flush = [&] {
        if (run.empty()) return;
        out += font == 0 ? "/F1 " : "/F2 ";
        append_pdf_number(out, size, 3);
        out += " Tf ";
        // The Latin font takes one byte per character in a literal, the CJK font four hexadecimal
        // digits per character.
        if (font == 0)
            append_pdf_literal(out, run);
        else
            out += '<' + run + '>';
        out += " Tj\n";
        run.clear();
    };
    static constexpr char HEX[] = "0123456789ABCDEF";
    for (char16_t c : text) {
        if (c < 0x20) c = u' ';
        // The codes used here have 16 bits, so a surrogate cannot be shown: a character made of a
        // pair prints as two question marks.
        if (c >= 0xD800 && c <= 0xDFFF) c = u'?';
        // Latin-1's letters and signs (Ø, °, ±, ×, ²) are WinAnsi codes of the same value.
        const int wanted = c <= 0x7E || (c >= 0xA0 && c <= 0xFF) ? 0 : 1;
        if (wanted != font) {
            flush();
            font = wanted;
        }
        if (font == 0) {
            run += static_cast<char>(c);
            // The degree sign followed by 中 adds 0.556 + 1 = 1.556 ems in two runs.
            natural_em += (c <= 0x7E ? HELVETICA_WIDTHS[c - 0x20] : LATIN1_WIDTH) / 1000.0;
        } else {
            // Highest digit first: U+4E2D is written as 4E2D. The full em added for it agrees with
            // the default width of 1000 that write_pdf_fonts() declares.
            for (int shift = 12; shift >= 0; shift -= 4)
                run += HEX[(c >> shift) & 0xF];
            natural_em += 1.0;
        }
    }
    flush();
}

// Each text is written at its own size and stretched sideways to the width text_line_of() gives
// it, so that the PDF fonts fill the same space as the canvas face whatever their own widths are.
void PageWriter::draw_texts(std::uint32_t first, std::uint32_t end) {
    const SceneText* texts = preview_get_texts(s_);
    for (std::uint32_t i = first; i < end; ++i) {
        tick();
        const SceneText& t = texts[i];
        if (hidden(t.layer)) continue;
        const std::optional<TextLine> line = text_line_of(s_, i);
        if (!line) continue;
        const double size = t.height * TEXT_EM_PER_HEIGHT * scale_;  // points
        // Text too small to see is left out, which also keeps a zero size out of the division
        // below.
        if (!(size > 0.01) || !std::isfinite(size)) continue;
        double natural_em = 0.0;
        std::string runs;
        // The runs go to a string of their own, because the stretch is written before them and
        // needs their total width.
        append_runs(runs, line->text, size, natural_em);
        const double natural = natural_em * size;
        // A percentage of the fonts' own width: a line meant to be 40 points wide whose glyphs
        // take 50 gets 80. Without a usable width the text keeps its natural one.
        double stretch = natural > 0.0 && line->width > 0.0 ? 100.0 * line->width * scale_ / natural : 100.0;
        stretch = std::clamp(stretch, 1.0, 1000.0);
        const double c = line->cos, s = line->sin, slant = line->slant;
        // Set outside a units block, so it stays in force for the next text and is inherited by
        // the block that follows.
        set_fill(pen_of(t.colour, RecordKind::Text, i, t.layer).colour);
        out_ += "BT ";
        append_pdf_number(out_, stretch, 2);
        out_ += " Tz ";
        // The first pair is the direction of the baseline, the second the upright direction leaned
        // over by the slant, the last the start of the baseline. Unrotated text with a slant of
        // 0.25 gives 1 0 0.25 1.
        append_numbers({c, s, -s + slant * c, c + slant * s, px(line->x), py(line->y)});
        out_ += "Tm\n";
        out_ += runs;
        out_ += "ET\n";
    }
}

// The map from the CJK font's codes (UCS-2) to Unicode: each code is its own character.
std::string identity_to_unicode() {
    std::string map =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo <</Registry (Adobe) /Ordering (UCS) /Supplement 0>> def\n"
        "/CMapName /Brenlow-UCS2 def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::vector<int> highs;
    // The high bytes D8 to DF belong to surrogates, which are not characters by themselves. That
    // leaves 248 ranges.
    for (int high = 0; high < 256; ++high)
        if (high < 0xD8 || high > 0xDF) highs.push_back(high);
    // A CMap allows at most 100 ranges in a block, so the 248 are written as 100, 100 and 48.
    for (std::size_t at = 0; at < highs.size(); at += 100) {
        const std::size_t n = std::min<std::size_t>(100, highs.size() - at);
        map += std::to_string(n) + " beginbfrange\n";
        for (std::size_t k = at; k < at + n; ++k) {
            const std::string h{HEX[highs[k] >> 4], HEX[highs[k] & 0xF]};
            // Within a range only the last byte may change, so there is one for each high byte,
            // such as <4E00> <4EFF> <4E00>.
            map += "<" + h + "00> <" + h + "FF> <" + h + "00>\n";
        }
        map += "endbfrange\n";
    }
    map += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return map;
}

}  // namespace

// Called for the file, not for a page: the returned numbers go to write_pdf_page(), which names
// them F1 and F2. The dictionaries only name the fonts and embed no font data, so a viewer has to
// supply the glyphs. The parts of the CJK font are written from the inside out, because each one
// refers to the numbers of those before it.
PdfFonts write_pdf_fonts(PdfFile& file) {
    PdfFonts fonts;
    fonts.latin = file.reserve();
    file.set(fonts.latin, "<</Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding/WinAnsiEncoding>>");
    const std::uint32_t descriptor = file.reserve();
    file.set(descriptor,
             "<</Type/FontDescriptor/FontName/STSong-Light/Flags 6/FontBBox[-25 -254 1000 880]/ItalicAngle 0"
             "/Ascent 880/Descent -120/CapHeight 626/StemV 93>>");
    const std::uint32_t cid = file.reserve();
    file.set(cid,
             "<</Type/Font/Subtype/CIDFontType0/BaseFont/STSong-Light"
             "/CIDSystemInfo<</Registry(Adobe)/Ordering(GB1)/Supplement 2>>/FontDescriptor " +
                 std::to_string(descriptor) + " 0 R/DW 1000>>");
    const std::uint32_t to_unicode = file.reserve();
    // Lets a viewer turn the codes back into characters when text is searched or copied.
    file.set_stream(to_unicode, "", identity_to_unicode());
    fonts.cjk = file.reserve();
    file.set(fonts.cjk,
             "<</Type/Font/Subtype/Type0/BaseFont/STSong-Light-UniGB-UCS2-H/Encoding/UniGB-UCS2-H"
             "/DescendantFonts[" +
                 std::to_string(cid) + " 0 R]/ToUnicode " + std::to_string(to_unicode) + " 0 R>>");
    return fonts;
}

// Adds the content stream and then the page object, whose number it returns for the page tree
// `pages`. Picture objects are added earlier, while the content is being built. If the progress
// callback cancels, PlotCancelled leaves before either of the two is reserved, though pictures
// already written remain in `file`.
std::uint32_t write_pdf_page(PdfFile& file, const PreviewSnapshot* snapshot, const PlotPage& page,
                             const PlotStyles& styles, const ObjectStyles* objects, const PdfFonts& fonts,
                             std::uint32_t pages, const PageProgress& progress) {
    PageWriter writer(file, snapshot, page, styles, objects, progress);
    const std::string content = writer.content();
    const std::uint32_t stream = file.reserve();
    file.set_stream(stream, "", content);
    const std::uint32_t object = file.reserve();
    std::string body = "<</Type/Page/Parent " + std::to_string(pages) + " 0 R/MediaBox[0 0 ";
    // The sheet's size in points, with the lower left corner at the origin, as px() and py()
    // assume.
    append_pdf_number(body, page.width * PT_PER_MM);
    body += ' ';
    append_pdf_number(body, page.height * PT_PER_MM);
    body += "]/Resources<</Font<</F1 " + std::to_string(fonts.latin) + " 0 R/F2 " +
            std::to_string(fonts.cjk) + " 0 R>>";
    if (!writer.image_resources().empty()) body += "/XObject<<" + writer.image_resources() + ">>";
    body += "/ProcSet[/PDF/Text/ImageB/ImageC]>>/Contents " + std::to_string(stream) + " 0 R>>";
    file.set(object, std::move(body));
    return object;
}

}  // namespace cad::plot
