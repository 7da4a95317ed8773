// The measure tool's rules that need no window: its modes and the points each takes, what Esc steps
// back, the snap kinds the settings keep, and the shapes of the snap markers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/measure/measure.h"

namespace cad::desktop {

enum class MeasureMode : std::uint8_t {
    Distance,  // two points: length, ΔX, ΔY and angle
    Path,      // a path of points and its total, ended by a double click or Enter
    Angle,     // three points, the vertex first
    Lines,     // two picked lines, two points each
    Entity,    // one picked arc, circle or closed entity: radius, diameter, arc length, area
    Area,      // the ring of the points picked, ended by a double click or Enter
    Point,     // one point: its coordinates
};
inline constexpr std::uint32_t MEASURE_MODE_COUNT = 7;

// The name of a mode on the measure menu and in the panel.
const wchar_t* measure_mode_name(MeasureMode mode);

// The points a mode measures at once: its fixed count, or 0 for the modes that go on until they are
// ended (a path, an area).
std::uint32_t measure_points_needed(MeasureMode mode);
// The least points an open-ended mode measures (2 for a path, 3 for an area); the fixed count else.
std::uint32_t measure_points_least(MeasureMode mode);
// The interface's measure kind of a mode (PREVIEW_MEASURE_*); 0 for Entity, measured by its path.
std::uint32_t measure_kind_of(MeasureMode mode);

// The measure in progress: the mode and the points picked so far, in the view's coordinates.
struct MeasureSession {
    MeasureMode mode = MeasureMode::Distance;
    std::vector<double> xy;  // x, y pairs

    std::uint32_t count() const { return static_cast<std::uint32_t>(xy.size() / 2); }
    // Adds a point; true when the mode has all it measures at once (the caller measures and starts
    // afresh).
    bool add(double x, double y);
    // Whether an open-ended mode may be ended now.
    bool can_finish() const;
    bool in_progress() const { return !xy.empty(); }
    void clear() { xy.clear(); }
};

// The mode a key chooses inside the tool: 1 to 7, in the menu's order (the number row or the keypad).
std::optional<MeasureMode> measure_mode_of_key(std::uint32_t virtual_key);

// What the status line asks for next while the tool is on.
std::wstring measure_prompt(const MeasureSession& session);

// A finished measure: its mode, the points picked (for an entity, where it was picked), the core's
// result and its text ("label<TAB>value" lines), and the layout it was taken on.
struct MeasureRecord {
    MeasureMode mode = MeasureMode::Distance;
    std::vector<double> xy;
    PreviewMeasureResult result{};
    std::wstring text;
    std::uint32_t layout = 0;
};

// The measures of one layout as the panel lists them and Ctrl+C copies them: each numbered with its
// mode's name on a line of its own, then its text, a blank line between two.
std::wstring measure_records_text(std::span<const MeasureRecord> records, std::uint32_t layout);

// What one press of Esc undoes, the first that applies.
enum class EscapeStep : std::uint8_t { ZoomOrDrag, Measure, Selection, FullScreen, Nothing };
EscapeStep escape_step(bool zoom_box_or_drag, bool measure_in_progress, bool has_selection, bool full_screen);

// The snap kinds a new user has: every kind but the nearest point.
inline constexpr std::uint32_t SNAP_KINDS_DEFAULT =
    PREVIEW_SNAP_ALL & ~static_cast<std::uint32_t>(PREVIEW_SNAP_NEAREST);
// The kinds display.ini keeps (SnapKinds): a stored value with no known kind, or one with bits past
// the known kinds, gives the default.
std::uint32_t loaded_snap_kinds(std::int32_t stored);

// One straight piece of a snap marker, in pixels.
struct MarkerLine {
    double x1;
    double y1;
    double x2;
    double y2;
};

// The marker of a snap kind around (x, y), `size` pixels across, in CAD's usual shapes: a square for
// an endpoint, a triangle for a midpoint, a circle for a centre, a diamond for a quadrant, an X for
// an intersection, a right-angle mark for a perpendicular, two squares for an insertion point, a
// circle with an X for a node and an hourglass for the nearest point.
std::vector<MarkerLine> snap_marker_lines(std::uint32_t kind, double x, double y, double size);

// The name of a snap kind, as the settings and the tooltip give it.
const wchar_t* snap_kind_name(std::uint32_t kind);

}  // namespace cad::desktop
