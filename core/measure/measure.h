// The flat interface of measuring and inspecting a drawing: distances, paths, angles, areas and
// points measured exactly in the coordinates of the snapshot's view (a layout's points that lie in
// one viewport in model units through that viewport), the measures of an entity (radius, diameter,
// arc length, area and perimeter of closed entities), values written in the drawing's units
// ($LUNITS, $LUPREC, $AUNITS, $AUPREC, $ANGBASE, $ANGDIR, $INSUNITS), and an entity's properties
// by handle. Every function takes the snapshot first, checks its arguments and never lets a failure
// unwind into the caller; failures store the calling thread's last-error text
// (preview_get_last_error). Texts are UTF-16 units unless named JSON (UTF-8).
#ifndef CAD_MEASURE_MEASURE_H
#define CAD_MEASURE_MEASURE_H

#include <stddef.h>
#include <stdint.h>

#include "core/preview/preview.h"

#ifdef __cplusplus
extern "C" {
#endif

// What preview_measure_points measures.
enum {
    PREVIEW_MEASURE_DISTANCE = 1,  // two points: length, delta X, delta Y and direction
    PREVIEW_MEASURE_PATH = 2,      // two or more points: the total length
    PREVIEW_MEASURE_ANGLE = 3,     // three points, the vertex first: the angle between the rays to the others
    PREVIEW_MEASURE_LINES = 4,     // four points, two per line: the angle between the lines
    PREVIEW_MEASURE_AREA = 5,      // three or more points: the area and perimeter of their ring
    PREVIEW_MEASURE_POINT = 6,     // one point: its coordinates
    PREVIEW_MEASURE_ENTITY = 7     // set by preview_measure_entity
};

// The units a result is given in.
enum {
    PREVIEW_MEASURE_MODEL = 0,    // model space
    PREVIEW_MEASURE_PAPER = 1,    // a layout's paper
    PREVIEW_MEASURE_VIEWPORT = 2  // model space, through the layout viewport that holds every point
};

// Which fields of a result hold values.
enum {
    PREVIEW_MEASURE_HAS_LENGTH = 1,
    PREVIEW_MEASURE_HAS_DELTA = 2,
    PREVIEW_MEASURE_HAS_ANGLE = 4,
    PREVIEW_MEASURE_HAS_AREA = 8,
    PREVIEW_MEASURE_HAS_RADIUS = 16,
    PREVIEW_MEASURE_HAS_POINT = 32,
    PREVIEW_MEASURE_HAS_DIRECTION = 64
};

// A measurement. Lengths and areas are in drawing units of the space given, angles in radians.
typedef struct PreviewMeasureResult {
    uint32_t kind;   // PREVIEW_MEASURE_DISTANCE ..
    uint32_t space;  // PREVIEW_MEASURE_MODEL, _PAPER or _VIEWPORT
    uint32_t flags;  // PREVIEW_MEASURE_HAS_*
    uint32_t reserved;
    uint64_t viewport;      // the VIEWPORT entity's handle for PREVIEW_MEASURE_VIEWPORT, else 0
    double viewport_scale;  // paper units per model unit of that viewport, else 1
    double length;          // distance, path total, perimeter, arc length or circumference
    double dx;              // distance: the second point less the first
    double dy;
    double angle;   // the included angle (angle kinds, arcs); a distance's direction (radians from +X)
    double area;    // area kinds and closed entities
    double radius;  // arcs and circles (the diameter is twice it)
    double x;       // a point's coordinates (in the space given); an entity's centre
    double y;
} PreviewMeasureResult;

// Measures `count` points (x, y pairs in `xy`, in the snapshot's coordinates: model units, or paper
// units on a layout). -1 for a null argument, an unknown kind or a count the kind does not take;
// -2 when the points give no value (an angle with a ray of no length, coordinates not finite).
int32_t preview_measure_points(const PreviewSnapshot* snapshot, uint32_t kind, const double* xy,
                               uint32_t count, PreviewMeasureResult* out);

// Measures the entity at `path` (`depth` handles: an entity's handle, or a block reference's then
// those of the entities inside it; see preview_get_properties_json): its length, the radius and
// centre of circles and arcs, the included angle of arcs, the area of closed entities. The space is
// that of the entity's own block: paper for the entities of a layout, model otherwise. -1 for a
// null argument or a path that names no entity (the error text says why); -2 when the entity has
// no measure.
int32_t preview_measure_entity(const PreviewSnapshot* snapshot, const uint64_t* path, uint32_t depth,
                               PreviewMeasureResult* out);

// The result as the panel lists it, one "label<TAB>value" line each, values in the drawing's units
// with the unit name ($INSUNITS) after lengths, and a last line naming the space ("模型", "图纸",
// or "视口 1:N (模型单位)").
// The text functions copy at most capacity - 1 units and a terminating 0 into `buffer` (nothing when
// capacity is 0) and return the number of units of the whole text, without the terminator; 0 on
// failure.
uint32_t preview_measure_text(const PreviewSnapshot* snapshot, const PreviewMeasureResult* result,
                              uint16_t* buffer, uint32_t capacity);

// A length (or coordinate) and an included angle (radians) in the drawing's formats, and the name of
// its unit (empty text, return 0, for a unitless drawing).
uint32_t preview_format_length(const PreviewSnapshot* snapshot, double value, uint16_t* buffer,
                               uint32_t capacity);
uint32_t preview_format_angle(const PreviewSnapshot* snapshot, double radians, uint16_t* buffer,
                              uint32_t capacity);
uint32_t preview_get_unit_name(const PreviewSnapshot* snapshot, uint16_t* buffer, uint32_t capacity);

// The properties of the entity at `path` (`depth` handles, 1 to 17: the entity's handle, or a block
// reference's handle followed by those of the entities inside it, one block level each; the last
// may be an attribute of the reference before it). As the panel shows them: "label<TAB>value" lines,
// an attribute "属性<TAB>tag = value".
uint32_t preview_get_properties_text(const PreviewSnapshot* snapshot, const uint64_t* path, uint32_t depth,
                                     uint16_t* buffer, uint32_t capacity);

// The same as one JSON object (see core/measure/entity_properties.h), copied into `buffer` of
// `capacity` bytes (cut to fit, no terminator added); returns the bytes of the whole document, 0 on
// failure.
uint64_t preview_get_properties_json(const PreviewSnapshot* snapshot, const uint64_t* path, uint32_t depth,
                                     char* buffer, uint64_t capacity);

// Object snaps. The index of a snapshot is built once, off the UI thread (it reads the whole
// scene), and read by any number of queries; it reads the snapshot's records in place, so it is
// released before the snapshot.
typedef struct PreviewSnapIndex PreviewSnapIndex;

// Snap kinds, as bits of a query's `kinds` and as a candidate's kind.
enum {
    PREVIEW_SNAP_ENDPOINT = 1,        // ends of segments and of open curves
    PREVIEW_SNAP_MIDPOINT = 2,        // middles of segments and of arcs
    PREVIEW_SNAP_CENTER = 4,          // centres of circles, arcs and ellipses
    PREVIEW_SNAP_QUADRANT = 8,        // quadrant points of circles, arcs and ellipses
    PREVIEW_SNAP_INTERSECTION = 16,   // crossings of two segments
    PREVIEW_SNAP_PERPENDICULAR = 32,  // the foot of the perpendicular from the last point
    PREVIEW_SNAP_INSERTION = 64,      // insertion points of block references and texts
    PREVIEW_SNAP_NODE = 128,          // POINT entities
    PREVIEW_SNAP_NEAREST = 256,       // the nearest point of a segment or curve
    PREVIEW_SNAP_ALL = 511
};

// What a candidate lies on.
enum {
    PREVIEW_SNAP_SOURCE_SEGMENT = 1,  // `record`: index in preview_get_segments
    PREVIEW_SNAP_SOURCE_CURVE = 2,    // index in preview_get_curves
    PREVIEW_SNAP_SOURCE_TEXT = 3,     // index in preview_get_texts
    PREVIEW_SNAP_SOURCE_REFERENCE = 4,
    PREVIEW_SNAP_SOURCE_POINT = 5
};

typedef struct PreviewSnapCandidate {
    double x;  // in the snapshot's coordinates (model units, or paper units on a layout)
    double y;
    double distance;  // from the queried point
    uint32_t kind;    // one PREVIEW_SNAP_* bit
    uint32_t source;  // PREVIEW_SNAP_SOURCE_*
    uint32_t record;
    uint32_t reserved;  // 0
    uint64_t handle;    // the entity of a text, reference or point; 0 for segments and curves
} PreviewSnapCandidate;

// Builds the snap index of a snapshot. 0 on success; -1 for a null argument; -2 when it could not be
// built (the error text says why).
int32_t preview_build_snap_index(const PreviewSnapshot* snapshot, PreviewSnapIndex** out);
void preview_release_snap_index(PreviewSnapIndex* index);
// The bytes the index holds.
uint64_t preview_get_snap_index_bytes(const PreviewSnapIndex* index);

// The snap candidates within `aperture` (drawing units of the view) of (x, y) among the `kinds`
// enabled, best first: the nearest to the point, a nearest-point candidate only after all others.
// `last` (x, y pair, or null) is the last point picked, for perpendiculars. Layer rows r with
// r < layer_count and hidden_layers[r] != 0 are not snapped (hidden_layers may be null). At most
// `capacity` candidates are copied to `out`; returns how many were found, -1 on a bad argument.
// Zoomed far out (an aperture over many records) the query stops at its work budget and may return
// fewer kinds.
int32_t preview_snap(const PreviewSnapIndex* index, double x, double y, double aperture, uint32_t kinds,
                     const double* last, const uint8_t* hidden_layers, uint32_t layer_count,
                     PreviewSnapCandidate* out, uint32_t capacity);

// Picking and highlighting. Each entity drawn at the top of the shown space (model space, or a
// layout's paper space) is known by the records it drew; records that model space shows through a
// layout's viewports are no entity's on the layout.
typedef struct PreviewEntityRecords {
    uint32_t first_segment;
    uint32_t segment_count;
    uint32_t first_curve;
    uint32_t curve_count;
    uint32_t first_fill;
    uint32_t fill_count;
    uint32_t first_text;
    uint32_t text_count;
} PreviewEntityRecords;

// The records the entity `handle` drew in the snapshot, for its highlight: 1 when filled, 0 when it
// drew nothing in this snapshot, -1 on a bad argument.
int32_t preview_get_entity_records(const PreviewSnapshot* snapshot, uint64_t handle,
                                   PreviewEntityRecords* out);

// The entity at (x, y) within `aperture` (drawing units of the view): a text whose box holds the
// point, else the nearest segment or curve, else a fill that holds the point. Its path (see
// preview_get_properties_json) goes to `path`: the top-level entity's handle and, for a block
// reference, the handle of the entity of its block (or the attribute) drawn nearest the point.
// Returns the path's depth (0 when nothing is there; at most `capacity` handles are written), -1 on
// a bad argument. Hidden layers as preview_snap takes them.
int32_t preview_pick_entity(const PreviewSnapshot* snapshot, const PreviewSnapIndex* index, double x,
                            double y, double aperture, const uint8_t* hidden_layers, uint32_t layer_count,
                            uint64_t* path, uint32_t capacity);

// The bytes the snapshot's map from entities to records holds.
uint64_t preview_get_entity_map_bytes(const PreviewSnapshot* snapshot);

#ifdef __cplusplus
}  // extern "C"
#define CAD_MEASURE_STATIC_ASSERT(condition) static_assert(condition, #condition)
#else
#define CAD_MEASURE_STATIC_ASSERT(condition) _Static_assert(condition, #condition)
#endif

CAD_MEASURE_STATIC_ASSERT(sizeof(PreviewMeasureResult) == 96);
CAD_MEASURE_STATIC_ASSERT(offsetof(PreviewMeasureResult, viewport) == 16);
CAD_MEASURE_STATIC_ASSERT(offsetof(PreviewMeasureResult, viewport_scale) == 24);
CAD_MEASURE_STATIC_ASSERT(offsetof(PreviewMeasureResult, length) == 32);
CAD_MEASURE_STATIC_ASSERT(offsetof(PreviewMeasureResult, y) == 88);

CAD_MEASURE_STATIC_ASSERT(sizeof(PreviewSnapCandidate) == 48);
CAD_MEASURE_STATIC_ASSERT(offsetof(PreviewSnapCandidate, kind) == 24);
CAD_MEASURE_STATIC_ASSERT(offsetof(PreviewSnapCandidate, handle) == 40);

CAD_MEASURE_STATIC_ASSERT(sizeof(PreviewEntityRecords) == 32);

#undef CAD_MEASURE_STATIC_ASSERT

#endif  // CAD_MEASURE_MEASURE_H
