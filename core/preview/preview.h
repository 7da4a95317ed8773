// The flat interface between the drawing core and the desktop front end.
//
// One function opens a drawing on a worker thread and hands back an opaque snapshot; the others
// read the snapshot's arrays in place, run searches and selections on it, report the calling
// thread's last error text and release the snapshot. Every record below is plain data with a
// fixed little-endian layout; padding fields are written as zero. No function lets a failure
// unwind into the caller. Texts are UTF-16 units (uint16_t; wchar_t on Windows).
#ifndef CAD_PREVIEW_PREVIEW_H
#define CAD_PREVIEW_PREVIEW_H

#include <stddef.h>
#include <stdint.h>

// SceneTextAnchor: the entity behind a text (the search links its items through it).
#include "core/search/scene_text_anchor.h"
// The search records handed out as arrays: results, items, markers, routes and the read summary.
#include "core/search/search_records.h"

#ifdef __cplusplus
extern "C" {
#endif

// The snapshot behind a handle; opaque to the front end.
typedef struct PreviewSnapshot PreviewSnapshot;

// Progress of an open: stage and value (per mille 0..1000, or -1 when the stage has no fraction).
// Called on the worker thread.
typedef void (*PreviewProgressCallback)(int32_t stage, int32_t value);

// One straight piece of line work.
typedef struct SceneSegment {
    double x1;
    double y1;
    double x2;
    double y2;
    uint32_t colour;      // red | green << 8 | blue << 16
    uint32_t layer;       // layer row index
    int32_t line_weight;  // 1/100 mm; 25 by default
    // The line pattern the segment is drawn with: 0 continuous; otherwise the low 31 bits are the
    // pattern's index in preview_get_line_patterns plus one, and the top bit is set when the
    // segment goes on with the pattern where the segment before it in the array ended (the next
    // piece of one curve); without it the pattern starts afresh at (x1, y1).
    uint32_t pattern;
    double width;  // constant width in world units, 0 for a hairline
} SceneSegment;

// SceneSegment.pattern: the pattern index field and the flag of a segment that goes on with it.
#define SCENE_PATTERN_INDEX_MASK 0x7FFFFFFFu
#define SCENE_PATTERN_CONTINUES 0x80000000u

// One circle, arc, ellipse or elliptical arc, kept as the curve it is: the points
//     (cx, cy) + (ux, uy) cos t + (vx, vy) sin t   for t from start to start + sweep.
// A circle of radius r has u and v at right angles, both of length r (an arc the same, its start
// and end angles start and start + sweep); an ellipse has u its major and v its minor semi-axis. A
// curve placed by an uneven or skewed block copy keeps the form with u and v the mapped axes, no
// longer at right angles (conjugate semi-diameters of the same ellipse), so that every placement is
// exact. sweep is in (0, 2π]; 2π is a closed curve. The pattern field is a segment's, its top bit
// never set: the pattern starts at the curve's first point and runs along it. A curve has no width.
typedef struct SceneCurve {
    double cx;
    double cy;
    double ux;
    double uy;
    double vx;
    double vy;
    double start;  // radians
    double sweep;  // radians
    uint32_t colour;
    uint32_t layer;
    int32_t line_weight;
    uint32_t pattern;
} SceneCurve;

// One line pattern: elements first_element .. first_element + element_count - 1 of the element
// array, each a length in world units, already scaled: > 0 a dash, < 0 a gap of its magnitude,
// 0 a dot. The pattern repeats with the given period (the sum of the magnitudes, > 0).
typedef struct SceneLinePattern {
    uint32_t first_element;
    uint32_t element_count;
    double period;
} SceneLinePattern;

// The drawing's own display choices (preview_get_display_flags).
enum {
    PREVIEW_DISPLAY_LINEWEIGHTS = 1  // the drawing shows line weights ($LWDISPLAY on)
};

// One filled area: rings of consecutive fill vertices, each ring followed by a NaN separator; or,
// with fill_rule PREVIEW_FILL_CURVE, a filled curve (see SceneFillCurve).
typedef struct SceneFill {
    uint32_t first_vertex;
    uint32_t vertex_count;  // separators included
    uint32_t colour;
    uint32_t layer;
    uint32_t fill_rule;  // 1 nonzero winding; PREVIEW_FILL_CURVE a filled curve; any other value even-odd
} SceneFill;

// A filled curve: the inside of the whole ellipse (cx, cy) + (ux, uy) cos t + (vx, vy) sin t (u and v
// as in SceneCurve), or, with inner in (0, 1), the ring between it and the same ellipse shrunk about
// its centre to that share (a donut). It is a SceneFill of fill_rule PREVIEW_FILL_CURVE whose
// PREVIEW_FILL_CURVE_VERTICES vertices are the corners c+u+v, c-u+v, c-u-v, c+u-v of the
// parallelogram around the ellipse and then (NaN, inner). The corners hold the whole area, so that a
// reader taking them as a ring of a fill finds a box around it; the area itself is read with
// preview_get_fill_curve and cut for the zoom shown, as curves are (preview_count_curve_pieces of
// the curve of sweep 2π with the same centre and axes).
enum { PREVIEW_FILL_CURVE = 2, PREVIEW_FILL_CURVE_VERTICES = 5 };
typedef struct SceneFillCurve {
    double cx;
    double cy;
    double ux;
    double uy;
    double vx;
    double vy;
    double inner;  // 0 a whole disc; in (0, 1) the hole's share of the outer curve
} SceneFillCurve;

// One vertex of the fill-vertex array.
typedef struct SceneFillVertex {
    double x;
    double y;
} SceneFillVertex;

// One line of text; its characters are units first_unit .. first_unit + unit_count - 1 of the
// text pool.
typedef struct SceneText {
    double x;
    double y;
    double height;
    double rotation;  // radians
    uint32_t first_unit;
    uint32_t unit_count;
    uint32_t colour;
    uint32_t layer;
} SceneText;

// How a text sits on its position.
typedef struct SceneTextStyle {
    double horizontal_fraction;  // 0 left, 0.5 centre, 1 right
    double vertical_fraction;    // 0 baseline or bottom, 0.5 middle, 1 top
    double width_factor;
    double oblique;      // radians
    uint32_t song_flag;  // 1 when the style name contains U+5B8B
    // The width the core gave the line, in text heights at width factor 1, when it broke a multi-line
    // text into lines (which the front end draws no wider); 0 for any other text.
    float fit_width;
} SceneTextStyle;

// One layer row; its name is units name_start .. name_start + name_length - 1 of the name pool.
typedef struct SceneLayer {
    uint32_t name_start;
    uint32_t name_length;
    uint32_t colour;
    uint32_t flags;  // 1 off, 2 frozen, 4 locked
} SceneLayer;

// Where an embedded picture stands: its top-left, top-right and bottom-left corners.
typedef struct SceneImagePlacement {
    double origin_x;
    double origin_y;
    double u_x;
    double u_y;
    double v_x;
    double v_y;
    uint32_t pixel_width;
    uint32_t pixel_height;
    uint32_t row_stride;  // pixel_width * 4
    uint32_t layer;
} SceneImagePlacement;

// A WIPEOUT: the area it hides, painted in the canvas's background colour over everything drawn
// before it. Its ring is fill vertices first_vertex .. first_vertex + vertex_count - 1 (separator
// included); the counts are the records of each array drawn before it (the first segment_count
// segments, the first curve_count curves, and so on), so that what lies under it and what lies over it are
// index ranges. Masks come in draw order, each count never below the one of the mask before it.
typedef struct SceneMask {
    uint32_t first_vertex;
    uint32_t vertex_count;
    uint32_t layer;
    uint32_t segment_count;
    uint32_t fill_count;
    uint32_t text_count;
    uint32_t image_count;  // image placements
    uint32_t infinite_line_count;
    uint32_t curve_count;
    uint32_t reserved;  // 0
} SceneMask;

// An XLINE (both ways from its base point) or a RAY (from its base point along its direction),
// drawn to the edges of whatever view shows it; the drawing's extents leave it out. The pattern
// field is a segment's (its top bit never set); the pattern starts at the base point.
typedef struct SceneInfiniteLine {
    double x;
    double y;
    double dx;  // unit direction
    double dy;
    uint32_t colour;
    uint32_t layer;
    int32_t line_weight;
    uint32_t pattern;
    uint32_t ray;       // 1 for a RAY, 0 for an XLINE
    uint32_t reserved;  // 0
} SceneInfiniteLine;

// Statuses of preview_open_drawing.
enum {
    PREVIEW_OK = 0,
    PREVIEW_INVALID_ARGUMENT = -1,
    PREVIEW_PATH_TOO_LONG = -2,
    PREVIEW_READ_FAILED = -3,
    PREVIEW_WORKER_NOT_STARTED = -4,
    PREVIEW_WORKER_FAILED = -5,
    PREVIEW_OPEN_FAILED = -6
};

// Progress stages reported through PreviewProgressCallback.
enum {
    PREVIEW_STAGE_READ = 1,
    PREVIEW_STAGE_RECOVERY = 2,
    PREVIEW_STAGE_SEARCH_INDEX = 3,
    PREVIEW_STAGE_SCENE = 4,
    PREVIEW_STAGE_DONE = 5
};

// Opening, errors and release.
int32_t preview_open_drawing(const uint16_t* path, PreviewSnapshot** out, PreviewProgressCallback progress);
const uint16_t* preview_get_last_error(void);
void preview_release_snapshot(PreviewSnapshot* snapshot);

// Scene getters.
void preview_get_extents(const PreviewSnapshot* snapshot, double* min_x, double* min_y, double* max_x,
                         double* max_y);
uint32_t preview_count_segments(const PreviewSnapshot* snapshot);
const SceneSegment* preview_get_segments(const PreviewSnapshot* snapshot);
uint32_t preview_count_fills(const PreviewSnapshot* snapshot);
const SceneFill* preview_get_fills(const PreviewSnapshot* snapshot);
const double* preview_get_fill_vertices(const PreviewSnapshot* snapshot);
uint32_t preview_count_texts(const PreviewSnapshot* snapshot);
const SceneText* preview_get_texts(const PreviewSnapshot* snapshot);
const uint16_t* preview_get_text_chars(const PreviewSnapshot* snapshot);
int32_t preview_get_text_style(const PreviewSnapshot* snapshot, uint32_t index, SceneTextStyle* out);
uint64_t preview_get_text_handle(const PreviewSnapshot* snapshot, uint32_t index);
uint64_t preview_get_text_owner_handle(const PreviewSnapshot* snapshot, uint32_t index);
uint32_t preview_count_layers(const PreviewSnapshot* snapshot);
const SceneLayer* preview_get_layers(const PreviewSnapshot* snapshot);
const uint16_t* preview_get_layer_names(const PreviewSnapshot* snapshot);
uint32_t preview_count_image_placements(const PreviewSnapshot* snapshot);
const SceneImagePlacement* preview_get_image_placements(const PreviewSnapshot* snapshot);
const uint8_t* preview_get_image_pixels(const PreviewSnapshot* snapshot, uint32_t placement);
uint32_t preview_count_image_errors(const PreviewSnapshot* snapshot);
uint32_t preview_count_line_patterns(const PreviewSnapshot* snapshot);
const SceneLinePattern* preview_get_line_patterns(const PreviewSnapshot* snapshot);
const double* preview_get_line_pattern_elements(const PreviewSnapshot* snapshot);
uint32_t preview_get_display_flags(const PreviewSnapshot* snapshot);
uint32_t preview_count_masks(const PreviewSnapshot* snapshot);
const SceneMask* preview_get_masks(const PreviewSnapshot* snapshot);
uint32_t preview_count_infinite_lines(const PreviewSnapshot* snapshot);
const SceneInfiniteLine* preview_get_infinite_lines(const PreviewSnapshot* snapshot);
uint32_t preview_count_curves(const PreviewSnapshot* snapshot);
const SceneCurve* preview_get_curves(const PreviewSnapshot* snapshot);

// The smallest box around a curve's points (its true extent, not that of a polygon through it);
// four NaN values when a field is not finite.
void preview_get_curve_extent(const SceneCurve* curve, double* min_x, double* min_y, double* max_x,
                              double* max_y);
// The pieces a curve is drawn in so that no chord lies further than chord_error from the curve (in
// the units of the curve: world units, or a pixel's worth of them for a view), at least one piece
// per quarter turn of its sweep and at most most_pieces (at least 1); the pieces are of equal steps
// of t. 0 when a field is not finite or chord_error is not positive.
uint32_t preview_count_curve_pieces(const SceneCurve* curve, double chord_error, uint32_t most_pieces);
// Whether a fill is a filled curve: 1 with its curve in *out when `fill` has fill_rule
// PREVIEW_FILL_CURVE, PREVIEW_FILL_CURVE_VERTICES vertices and finite values, where `vertices` points
// at its first vertex (x, y pairs); 0 otherwise, *out untouched.
int32_t preview_get_fill_curve(const SceneFill* fill, const double* vertices, SceneFillCurve* out);
// The rings that fill a filled curve, cut into `pieces` equal steps of t (taken as at least 3;
// preview_count_curve_pieces gives those of a zoom): the outer ring, then the hole's when inner > 0,
// each of pieces + 1 points (the last the first again) and a (NaN, NaN) separator, as x, y pairs
// into `out`, which has room for `capacity` points. Returns the points the rings take; nothing is
// written when that is more than `capacity` (or `curve` is null: 0).
uint32_t preview_get_fill_curve_rings(const SceneFillCurve* curve, uint32_t pieces, double* out,
                                      uint32_t capacity);

// Layouts. A drawing has its layouts in tab order, model space ("Model") first at index 0; a
// picture has none. Each snapshot shows one of them. preview_open_layout builds the snapshot of
// another layout of the drawing a snapshot came from, as preview_open_drawing does (on a worker,
// errors through preview_get_last_error); the new snapshot is released on its own.
uint32_t preview_count_layouts(const PreviewSnapshot* snapshot);
const uint16_t* preview_get_layout_name(const PreviewSnapshot* snapshot, uint32_t index);  // NUL-ended
uint32_t preview_get_layout_index(const PreviewSnapshot* snapshot);
int32_t preview_open_layout(const PreviewSnapshot* snapshot, uint32_t index, PreviewSnapshot** out,
                            PreviewProgressCallback progress);

// A layout's plot settings, as its LAYOUT object keeps them. Lengths on paper are millimetres, with
// the paper as the device feeds it (before the plot rotation); the plot window and the limits are
// in drawing units of the layout's space. The custom scale is `scale_numerator` paper units (inches
// or millimetres, `paper_units`) to `scale_denominator` drawing units.
typedef struct PreviewPlotSettings {
    double paper_width;
    double paper_height;
    double margin_left;
    double margin_bottom;
    double margin_right;
    double margin_top;
    double origin_x;  // offset of the plot from the printable area's lower-left corner
    double origin_y;
    double window_min_x;
    double window_min_y;
    double window_max_x;
    double window_max_y;
    double limits_min_x;
    double limits_min_y;
    double limits_max_x;
    double limits_max_y;
    double scale_numerator;
    double scale_denominator;
    int32_t rotation;           // quarter turns counter-clockwise: 0 none, 1 90°, 2 180°, 3 270°
    int32_t plot_type;          // 0 display, 1 extents, 2 limits, 3 view, 4 window, 5 layout
    int32_t paper_units;        // 0 inches, 1 millimetres, 2 pixels
    uint32_t flags;             // PREVIEW_PLOT_*
    uint16_t style_sheet[260];  // the plot-style table's file name ("monochrome.ctb"), NUL-ended
    uint16_t paper_name[128];   // the paper's name as the device lists it, NUL-ended
} PreviewPlotSettings;

// PreviewPlotSettings.flags.
enum {
    PREVIEW_PLOT_CENTERED = 1,       // the plot area is centred on the printable area
    PREVIEW_PLOT_LINEWEIGHTS = 2,    // line weights print
    PREVIEW_PLOT_STYLES = 4,         // the plot-style table applies
    PREVIEW_PLOT_SCALED_TO_FIT = 8,  // the plot area is fitted to the printable area
    PREVIEW_PLOT_SCALE_WEIGHTS = 16  // line weights scale with the plot scale
};

// The plot settings of layout `index` (in preview_get_layout_name's order) of the drawing behind a
// snapshot: 1 when filled, 0 when the layout has no plot settings (a picture, model space of a
// drawing without layouts, a layout without its LAYOUT object), -1 on a bad argument. Names longer
// than their field are cut at it.
int32_t preview_get_plot_settings(const PreviewSnapshot* snapshot, uint32_t index, PreviewPlotSettings* out);

// External references. A drawing whose blocks reference other drawings lists each reference, its own
// first and then those of each drawing read, in the order they were resolved. The getters read the
// open's list, the same for every layout of one drawing; a picture or a drawing without references
// has none.
enum {
    PREVIEW_REFERENCE_LOADED = 0,
    PREVIEW_REFERENCE_NOT_FOUND = 1,  // no file where the rules look
    PREVIEW_REFERENCE_REFUSED = 2,    // a path or file of a kind never opened, or past a limit
    PREVIEW_REFERENCE_DAMAGED = 3,    // found, but it does not read as a drawing
    PREVIEW_REFERENCE_CYCLE = 4,      // it names a drawing of its own chain of references
    PREVIEW_REFERENCE_TOO_DEEP = 5,   // nested deeper than the limit
    PREVIEW_REFERENCE_OVERLAY = 6     // overlaid inside a referenced drawing: neither read nor shown
};

typedef struct PreviewReference {
    uint32_t status;       // PREVIEW_REFERENCE_*
    uint32_t depth;        // 1 for the drawing's own references, 2 for theirs, ...
    uint32_t owner_file;   // the drawing whose block it is: 0 the drawing opened, else a source file
    uint32_t source_file;  // the drawing it loaded, as search results name it (0 when none)
    uint32_t overlaid;     // 1 an overlay, 0 an attachment
    uint32_t reserved;     // 0
} PreviewReference;

// What preview_get_reference_text gives.
enum {
    PREVIEW_REFERENCE_NAME = 0,          // the block's name
    PREVIEW_REFERENCE_WRITTEN_PATH = 1,  // the path the drawing gives
    PREVIEW_REFERENCE_FOUND_PATH = 2,    // the file it was found at (empty when none was)
    PREVIEW_REFERENCE_REASON = 3         // why it is not loaded (empty when it is)
};

uint32_t preview_count_references(const PreviewSnapshot* snapshot);
// Reference `index`: 0 when filled, -1 on a bad argument.
int32_t preview_get_reference(const PreviewSnapshot* snapshot, uint32_t index, PreviewReference* out);
// One text of reference `index` (PREVIEW_REFERENCE_NAME ...), NUL-ended, valid until release; null on
// a bad argument.
const uint16_t* preview_get_reference_text(const PreviewSnapshot* snapshot, uint32_t index, uint32_t which);
// The path of source file `source_file` (SearchResult.source_file, PreviewReference.source_file):
// the referenced drawing read, NUL-ended, valid until release; null for 0 and past the last.
const uint16_t* preview_get_source_file(const PreviewSnapshot* snapshot, uint32_t source_file);

// The folders looked in for a referenced drawing not found beside the drawing that names it, in
// order (the settings' list): `count` NUL-ended paths, replacing the list for the opens started
// after it. 0, or -1 on a bad argument.
int32_t preview_set_reference_folders(const uint16_t* const* folders, uint32_t count);

// Search and selection.
int32_t preview_search_texts(PreviewSnapshot* snapshot, const uint16_t* keyword, uint32_t category,
                             uint32_t mode, uint32_t* ids, uint32_t capacity, uint32_t* total,
                             uint32_t* exact);
int32_t preview_select_results(PreviewSnapshot* snapshot, const uint32_t* ids, uint32_t count);
void preview_clear_selection(PreviewSnapshot* snapshot);
const SearchResult* preview_get_search_results(const PreviewSnapshot* snapshot);
const uint16_t* preview_get_result_chars(const PreviewSnapshot* snapshot);
const SearchItem* preview_get_search_items(const PreviewSnapshot* snapshot);
uint32_t preview_count_result_texts(const PreviewSnapshot* snapshot, uint32_t item);
const uint32_t* preview_get_result_texts(const PreviewSnapshot* snapshot, uint32_t item);
uint32_t preview_count_markers(const PreviewSnapshot* snapshot);
const SearchMarker* preview_get_markers(const PreviewSnapshot* snapshot);
const uint32_t* preview_get_marker_items(const PreviewSnapshot* snapshot);
uint32_t preview_count_route_segments(const PreviewSnapshot* snapshot);
const RouteSegment* preview_get_route_segments(const PreviewSnapshot* snapshot);
uint32_t preview_count_highlight_lines(const PreviewSnapshot* snapshot);
const HighlightLine* preview_get_highlight_lines(const PreviewSnapshot* snapshot);
int32_t preview_get_read_summary(const PreviewSnapshot* snapshot, ReadSummary* out);
int32_t preview_get_halo_pass(uint32_t pass, float* width, float* alpha);

#ifdef __cplusplus
}  // extern "C"
#define CAD_PREVIEW_STATIC_ASSERT(condition) static_assert(condition, #condition)
#else
#define CAD_PREVIEW_STATIC_ASSERT(condition) _Static_assert(condition, #condition)
#endif

// The byte layouts are part of the interface.
CAD_PREVIEW_STATIC_ASSERT(sizeof(SceneSegment) == 56);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneSegment, x1) == 0);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneSegment, y1) == 8);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneSegment, x2) == 16);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneSegment, y2) == 24);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneSegment, colour) == 32);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneSegment, layer) == 36);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneSegment, line_weight) == 40);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneSegment, pattern) == 44);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneSegment, width) == 48);

CAD_PREVIEW_STATIC_ASSERT(sizeof(SceneCurve) == 80);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneCurve, cx) == 0);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneCurve, cy) == 8);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneCurve, ux) == 16);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneCurve, uy) == 24);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneCurve, vx) == 32);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneCurve, vy) == 40);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneCurve, start) == 48);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneCurve, sweep) == 56);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneCurve, colour) == 64);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneCurve, layer) == 68);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneCurve, line_weight) == 72);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneCurve, pattern) == 76);

CAD_PREVIEW_STATIC_ASSERT(sizeof(SceneLinePattern) == 16);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneLinePattern, first_element) == 0);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneLinePattern, element_count) == 4);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneLinePattern, period) == 8);

CAD_PREVIEW_STATIC_ASSERT(sizeof(SceneFill) == 20);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneFill, first_vertex) == 0);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneFill, vertex_count) == 4);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneFill, colour) == 8);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneFill, layer) == 12);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneFill, fill_rule) == 16);

CAD_PREVIEW_STATIC_ASSERT(sizeof(SceneFillCurve) == 56);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneFillCurve, cx) == 0);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneFillCurve, vy) == 40);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneFillCurve, inner) == 48);

CAD_PREVIEW_STATIC_ASSERT(sizeof(SceneFillVertex) == 16);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneFillVertex, x) == 0);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneFillVertex, y) == 8);

CAD_PREVIEW_STATIC_ASSERT(sizeof(SceneText) == 48);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneText, x) == 0);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneText, y) == 8);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneText, height) == 16);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneText, rotation) == 24);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneText, first_unit) == 32);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneText, unit_count) == 36);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneText, colour) == 40);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneText, layer) == 44);

CAD_PREVIEW_STATIC_ASSERT(sizeof(SceneTextAnchor) == 40);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneTextAnchor, anchor_x) == 0);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneTextAnchor, anchor_y) == 8);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneTextAnchor, entity_handle) == 16);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneTextAnchor, owner_handle) == 24);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneTextAnchor, ordinal) == 32);

CAD_PREVIEW_STATIC_ASSERT(sizeof(SceneTextStyle) == 40);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneTextStyle, horizontal_fraction) == 0);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneTextStyle, vertical_fraction) == 8);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneTextStyle, width_factor) == 16);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneTextStyle, oblique) == 24);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneTextStyle, song_flag) == 32);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneTextStyle, fit_width) == 36);

CAD_PREVIEW_STATIC_ASSERT(sizeof(SceneLayer) == 16);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneLayer, name_start) == 0);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneLayer, name_length) == 4);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneLayer, colour) == 8);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneLayer, flags) == 12);

CAD_PREVIEW_STATIC_ASSERT(sizeof(SceneImagePlacement) == 64);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneImagePlacement, origin_x) == 0);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneImagePlacement, origin_y) == 8);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneImagePlacement, u_x) == 16);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneImagePlacement, u_y) == 24);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneImagePlacement, v_x) == 32);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneImagePlacement, v_y) == 40);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneImagePlacement, pixel_width) == 48);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneImagePlacement, pixel_height) == 52);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneImagePlacement, row_stride) == 56);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneImagePlacement, layer) == 60);

CAD_PREVIEW_STATIC_ASSERT(sizeof(SceneMask) == 40);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneMask, first_vertex) == 0);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneMask, vertex_count) == 4);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneMask, layer) == 8);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneMask, segment_count) == 12);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneMask, fill_count) == 16);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneMask, text_count) == 20);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneMask, image_count) == 24);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneMask, infinite_line_count) == 28);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneMask, curve_count) == 32);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneMask, reserved) == 36);

CAD_PREVIEW_STATIC_ASSERT(sizeof(SceneInfiniteLine) == 56);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneInfiniteLine, x) == 0);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneInfiniteLine, y) == 8);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneInfiniteLine, dx) == 16);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneInfiniteLine, dy) == 24);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneInfiniteLine, colour) == 32);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneInfiniteLine, layer) == 36);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneInfiniteLine, line_weight) == 40);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneInfiniteLine, pattern) == 44);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneInfiniteLine, ray) == 48);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SceneInfiniteLine, reserved) == 52);

CAD_PREVIEW_STATIC_ASSERT(sizeof(PreviewPlotSettings) == 160 + 2 * (260 + 128));
CAD_PREVIEW_STATIC_ASSERT(offsetof(PreviewPlotSettings, scale_denominator) == 136);
CAD_PREVIEW_STATIC_ASSERT(offsetof(PreviewPlotSettings, rotation) == 144);
CAD_PREVIEW_STATIC_ASSERT(offsetof(PreviewPlotSettings, flags) == 156);
CAD_PREVIEW_STATIC_ASSERT(offsetof(PreviewPlotSettings, style_sheet) == 160);
CAD_PREVIEW_STATIC_ASSERT(offsetof(PreviewPlotSettings, paper_name) == 160 + 2 * 260);

CAD_PREVIEW_STATIC_ASSERT(sizeof(SearchResult) == 88);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SearchResult, kind_code) == 0);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SearchResult, text_start) == 4);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SearchResult, text_length) == 8);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SearchResult, detail_start) == 12);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SearchResult, detail_length) == 16);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SearchResult, first_item) == 20);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SearchResult, item_count) == 24);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SearchResult, flags) == 28);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SearchResult, first_handle) == 32);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SearchResult, second_handle) == 40);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SearchResult, min_x) == 48);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SearchResult, min_y) == 56);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SearchResult, max_x) == 64);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SearchResult, max_y) == 72);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SearchResult, layout_index) == 80);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SearchResult, source_file) == 84);

CAD_PREVIEW_STATIC_ASSERT(sizeof(PreviewReference) == 24);
CAD_PREVIEW_STATIC_ASSERT(offsetof(PreviewReference, source_file) == 12);
CAD_PREVIEW_STATIC_ASSERT(offsetof(PreviewReference, reserved) == 20);

CAD_PREVIEW_STATIC_ASSERT(sizeof(SearchItem) == 64);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SearchItem, text_start) == 0);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SearchItem, text_length) == 4);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SearchItem, handle) == 8);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SearchItem, anchor_x) == 16);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SearchItem, anchor_y) == 24);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SearchItem, min_x) == 32);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SearchItem, min_y) == 40);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SearchItem, max_x) == 48);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SearchItem, max_y) == 56);

CAD_PREVIEW_STATIC_ASSERT(sizeof(SearchMarker) == 20);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SearchMarker, item) == 0);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SearchMarker, first_result) == 4);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SearchMarker, kind_code) == 8);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SearchMarker, first_link) == 12);
CAD_PREVIEW_STATIC_ASSERT(offsetof(SearchMarker, link_count) == 16);

CAD_PREVIEW_STATIC_ASSERT(sizeof(RouteSegment) == 32);
CAD_PREVIEW_STATIC_ASSERT(offsetof(RouteSegment, x1) == 0);
CAD_PREVIEW_STATIC_ASSERT(offsetof(RouteSegment, y1) == 8);
CAD_PREVIEW_STATIC_ASSERT(offsetof(RouteSegment, x2) == 16);
CAD_PREVIEW_STATIC_ASSERT(offsetof(RouteSegment, y2) == 24);

CAD_PREVIEW_STATIC_ASSERT(sizeof(HighlightLine) == 56);
CAD_PREVIEW_STATIC_ASSERT(offsetof(HighlightLine, x1) == 0);
CAD_PREVIEW_STATIC_ASSERT(offsetof(HighlightLine, y1) == 8);
CAD_PREVIEW_STATIC_ASSERT(offsetof(HighlightLine, x2) == 16);
CAD_PREVIEW_STATIC_ASSERT(offsetof(HighlightLine, y2) == 24);
CAD_PREVIEW_STATIC_ASSERT(offsetof(HighlightLine, red) == 32);
CAD_PREVIEW_STATIC_ASSERT(offsetof(HighlightLine, green) == 36);
CAD_PREVIEW_STATIC_ASSERT(offsetof(HighlightLine, blue) == 40);
CAD_PREVIEW_STATIC_ASSERT(offsetof(HighlightLine, alpha) == 44);
CAD_PREVIEW_STATIC_ASSERT(offsetof(HighlightLine, width) == 48);
CAD_PREVIEW_STATIC_ASSERT(offsetof(HighlightLine, padding) == 52);

CAD_PREVIEW_STATIC_ASSERT(sizeof(ReadSummary) == 48);
CAD_PREVIEW_STATIC_ASSERT(offsetof(ReadSummary, filled) == 0);
CAD_PREVIEW_STATIC_ASSERT(offsetof(ReadSummary, source_code) == 4);
CAD_PREVIEW_STATIC_ASSERT(offsetof(ReadSummary, version_number) == 8);
CAD_PREVIEW_STATIC_ASSERT(offsetof(ReadSummary, header_value) == 12);
CAD_PREVIEW_STATIC_ASSERT(offsetof(ReadSummary, flags) == 16);
CAD_PREVIEW_STATIC_ASSERT(offsetof(ReadSummary, flagged_layer_count) == 20);
CAD_PREVIEW_STATIC_ASSERT(offsetof(ReadSummary, first_value) == 24);
CAD_PREVIEW_STATIC_ASSERT(offsetof(ReadSummary, second_value) == 32);
CAD_PREVIEW_STATIC_ASSERT(offsetof(ReadSummary, reader_count) == 40);

#undef CAD_PREVIEW_STATIC_ASSERT

#endif  // CAD_PREVIEW_PREVIEW_H
