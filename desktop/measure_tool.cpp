/*
 * Holds the window-free decisions behind measuring and snapping. A session collects picked points
 * as x, y pairs; a mode's point count decides whether adding a point completes the measure or the
 * user has to end it, and the prompt is worked out afresh from the same counts. Finished records
 * are turned into numbered text per layout. Apart from the session's own points the functions keep
 * no state, so their results depend on their arguments alone. Snap markers come out as plain line
 * pieces in pixels, ready for a caller that owns a device context.
 */
#include "desktop/measure_tool.h"

#include <cmath>

namespace cad::desktop {

const wchar_t* measure_mode_name(MeasureMode mode) {
    switch (mode) {
        case MeasureMode::Distance:
            return L"距离";
        case MeasureMode::Path:
            return L"连续距离";
        case MeasureMode::Angle:
            return L"角度";
        case MeasureMode::Lines:
            return L"两线夹角";
        case MeasureMode::Entity:
            return L"半径/弧长";
        case MeasureMode::Area:
            return L"面积/周长";
        case MeasureMode::Point:
            return L"点坐标";
    }
    // A value outside the enum gives an empty string, not null, because callers append the result
    // to a std::wstring.
    return L"";
}

std::uint32_t measure_points_needed(MeasureMode mode) {
    switch (mode) {
        case MeasureMode::Distance:
            return 2;
        case MeasureMode::Angle:
            return 3;
        case MeasureMode::Lines:
            return 4;
        case MeasureMode::Entity:
        case MeasureMode::Point:
            return 1;
        // 0 is a signal, not a count: add() then never reports completion, and can_finish() takes
        // over with the least number from measure_points_least.
        case MeasureMode::Path:
        case MeasureMode::Area:
            return 0;
    }
    return 0;
}

std::uint32_t measure_points_least(MeasureMode mode) {
    if (mode == MeasureMode::Path) return 2;
    if (mode == MeasureMode::Area) return 3;
    return measure_points_needed(mode);
}

std::uint32_t measure_kind_of(MeasureMode mode) {
    switch (mode) {
        case MeasureMode::Distance:
            return PREVIEW_MEASURE_DISTANCE;
        case MeasureMode::Path:
            return PREVIEW_MEASURE_PATH;
        case MeasureMode::Angle:
            return PREVIEW_MEASURE_ANGLE;
        case MeasureMode::Lines:
            return PREVIEW_MEASURE_LINES;
        case MeasureMode::Area:
            return PREVIEW_MEASURE_AREA;
        case MeasureMode::Point:
            return PREVIEW_MEASURE_POINT;
        case MeasureMode::Entity:
            return 0;
    }
    return 0;
}

// Appends both coordinates together, so xy keeps an even length and count() stays exact. In Angle
// mode (3 points) the first two calls return false and the third true; the session is not cleared
// here, so the caller can still read the points.
bool MeasureSession::add(double x, double y) {
    xy.push_back(x);
    xy.push_back(y);
    const std::uint32_t needed = measure_points_needed(mode);
    return needed != 0 && count() >= needed;
}

// False for a mode with a fixed count, however many points it holds, since add() already reports
// its completion. A path passes from 2 points, an area from 3.
bool MeasureSession::can_finish() const {
    return measure_points_needed(mode) == 0 && count() >= measure_points_least(mode);
}

std::optional<MeasureMode> measure_mode_of_key(std::uint32_t key) {
    constexpr std::uint32_t ROW_ONE = 0x31;     // '1'
    constexpr std::uint32_t KEYPAD_ONE = 0x61;  // VK_NUMPAD1
    // Both key runs map to the enum by offset, so MeasureMode has to stay contiguous from 0 and
    // agree with MEASURE_MODE_COUNT. Key 0x33 gives 0x33 - 0x31 = 2, which is Angle; 0x67 on the
    // keypad gives 6, Point; 0x38 falls in neither run.
    for (const std::uint32_t first : {ROW_ONE, KEYPAD_ONE}) {
        if (key >= first && key < first + MEASURE_MODE_COUNT) return static_cast<MeasureMode>(key - first);
    }
    return std::nullopt;
}

std::wstring measure_prompt(const MeasureSession& session) {
    std::wstring text = std::wstring(L"测量 · ") + measure_mode_name(session.mode) + L" · ";
    const std::uint32_t n = session.count();
    switch (session.mode) {
        case MeasureMode::Entity:
            text += L"点取圆、圆弧或闭合对象";
            break;
        case MeasureMode::Lines:
            text += n < 2 ? L"点取第一条线的两点" : L"点取第二条线的两点";
            break;
        case MeasureMode::Angle:
            // The vertex comes first, so with n points picked the next one lies on side n: after
            // the vertex (n = 1) the prompt asks for side 1, then for side 2.
            text += n == 0 ? L"点取角的顶点" : L"点取第 " + std::to_wstring(n) + L" 条边上的点";
            break;
        default:
            text += L"点取第 " + std::to_wstring(n + 1) + L" 点";
            break;
    }
    if (measure_points_needed(session.mode) == 0)
        text += session.can_finish() ? L" · 双击或 Enter 结束"
                                     : L" · 双击或 Enter 结束（至少 " +
                                           std::to_wstring(measure_points_least(session.mode)) + L" 点）";
    text += L" · 1–7 切换方式 · Esc 取消";
    return text;
}

std::wstring measure_records_text(std::span<const MeasureRecord> records, std::uint32_t layout) {
    std::wstring out;
    std::uint32_t number = 0;
    for (const MeasureRecord& r : records) {
        // Numbering counts the records kept, not their place in the list: if records 1 and 3 are
        // on this layout they are listed as 1 and 2.
        if (r.layout != layout) continue;
        if (number > 0) out += L"\n";
        out += std::to_wstring(++number) + L". " + measure_mode_name(r.mode) + L"\n" + r.text;
        // Closes the text's last line when it is still open, so the newline put before the next
        // record makes exactly one blank line.
        if (!r.text.empty() && r.text.back() != L'\n') out += L"\n";
    }
    return out;
}

EscapeStep escape_step(bool zoom_box_or_drag, bool measure_in_progress, bool has_selection,
                       bool full_screen) {
    // The order of the tests is the priority: with a measure in progress and a selection, the
    // first Esc gives Measure and the selection waits for a later press.
    if (zoom_box_or_drag) return EscapeStep::ZoomOrDrag;
    if (measure_in_progress) return EscapeStep::Measure;
    if (has_selection) return EscapeStep::Selection;
    if (full_screen) return EscapeStep::FullScreen;
    return EscapeStep::Nothing;
}

std::uint32_t loaded_snap_kinds(std::int32_t stored) {
    const auto bits = static_cast<std::uint32_t>(stored);
    // Zero and negative values are turned down before the bit test. A single unknown bit discards
    // the whole value; the known bits beside it are not kept.
    if (stored <= 0 || (bits & ~static_cast<std::uint32_t>(PREVIEW_SNAP_ALL)) != 0) return SNAP_KINDS_DEFAULT;
    return bits;
}

std::vector<MarkerLine> snap_marker_lines(std::uint32_t kind, double x, double y, double size) {
    const double h = size / 2.0;
    std::vector<MarkerLine> out;
    // A closed polygon through the points, each (dx, dy) a share of the half size from (x, y).
    const auto ring = [&](std::initializer_list<std::pair<double, double>> points) {
        const auto* first = points.begin();
        for (const auto* p = points.begin(); p != points.end(); ++p) {
            // The last point joins back to the first, so n points give n lines.
            const auto* q = p + 1 == points.end() ? first : p + 1;
            out.push_back({x + p->first * h, y + p->second * h, x + q->first * h, y + q->second * h});
        }
    };
    const auto circle = [&](double radius) {
        // Sixteen chords of 22.5 degrees each stand in for the circle; the end of one is computed
        // with the same formula as the start of the next, so they meet.
        constexpr int PIECES = 16;
        for (int i = 0; i < PIECES; ++i) {
            const double a = 2.0 * 3.14159265358979323846 * i / PIECES;
            const double b = 2.0 * 3.14159265358979323846 * (i + 1) / PIECES;
            out.push_back({x + radius * h * std::cos(a), y + radius * h * std::sin(a),
                           x + radius * h * std::cos(b), y + radius * h * std::sin(b)});
        }
    };
    const auto cross = [&](double r) {
        out.push_back({x - r * h, y - r * h, x + r * h, y + r * h});
        out.push_back({x - r * h, y + r * h, x + r * h, y - r * h});
    };
    // Pixel rows grow downwards: a triangle's apex is up at -y.
    switch (kind) {
        case PREVIEW_SNAP_ENDPOINT:
            ring({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}});
            break;
        case PREVIEW_SNAP_MIDPOINT:
            ring({{0, -1}, {1, 1}, {-1, 1}});
            break;
        case PREVIEW_SNAP_CENTER:
            circle(1.0);
            break;
        case PREVIEW_SNAP_QUADRANT:
            ring({{0, -1}, {1, 0}, {0, 1}, {-1, 0}});
            break;
        case PREVIEW_SNAP_INTERSECTION:
            cross(1.0);
            break;
        case PREVIEW_SNAP_PERPENDICULAR:
            // The first two lines are the left and bottom legs of the corner; the last two close a
            // half-size square inside it.
            out.push_back({x - h, y - h, x - h, y + h});
            out.push_back({x - h, y + h, x + h, y + h});
            out.push_back({x - h, y, x, y});
            out.push_back({x, y, x, y + h});
            break;
        case PREVIEW_SNAP_INSERTION:
            // Two squares with sides of 1.2 half sizes, one towards the top left and one towards
            // the bottom right, overlapping between -0.2 and 0.2 around the point.
            ring({{-1, -1}, {0.2, -1}, {0.2, 0.2}, {-1, 0.2}});
            ring({{-0.2, -0.2}, {1, -0.2}, {1, 1}, {-0.2, 1}});
            break;
        case PREVIEW_SNAP_NODE:
            circle(1.0);
            // The arms reach 0.7 × √2 ≈ 0.99 of the radius, so the X ends just inside the circle.
            cross(0.7);
            break;
        case PREVIEW_SNAP_NEAREST:
            // The order of the points makes the hourglass: top edge, diagonal down to the left,
            // bottom edge, diagonal back up. Listed around the square they would draw the endpoint
            // marker.
            ring({{-1, -1}, {1, -1}, {-1, 1}, {1, 1}});
            break;
        default:
            break;
    }
    return out;
}

const wchar_t* snap_kind_name(std::uint32_t kind) {
    switch (kind) {
        case PREVIEW_SNAP_ENDPOINT:
            return L"端点";
        case PREVIEW_SNAP_MIDPOINT:
            return L"中点";
        case PREVIEW_SNAP_CENTER:
            return L"圆心";
        case PREVIEW_SNAP_QUADRANT:
            return L"象限点";
        case PREVIEW_SNAP_INTERSECTION:
            return L"交点";
        case PREVIEW_SNAP_PERPENDICULAR:
            return L"垂足";
        case PREVIEW_SNAP_INSERTION:
            return L"插入点";
        case PREVIEW_SNAP_NODE:
            return L"节点";
        case PREVIEW_SNAP_NEAREST:
            return L"最近点";
        default:
            return L"";
    }
}

}  // namespace cad::desktop
