/*
 * Answers measuring, snapping, picking and property requests on a preview snapshot through a C
 * interface. Point measures are checked, placed in paper or model units by the layout shown, then
 * computed; entity measures first follow a handle path through block references. Both fill a
 * PreviewMeasureResult whose flags say which fields hold a value, and preview_measure_text turns
 * that struct into labelled rows in the drawing's units. Failures store an error text and come
 * back as a status or a zero length. Snap and pick queries need an index that is built beforehand
 * and released by the caller.
 */
#include "core/measure/measure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/measure/entity_measure.h"
#include "core/measure/entity_pick.h"
#include "core/measure/entity_properties.h"
#include "core/measure/layout_measure.h"
#include "core/measure/plane_measure.h"
#include "core/measure/snap_index.h"
#include "core/measure/units.h"
#include "core/model/drawing_layouts.h"
#include "core/platform/utf8.h"
#include "core/preview/build.h"
#include "core/preview/preview_snapshot.h"
#include "core/preview/worker.h"

namespace {

using cad::Point2;

constexpr const char* NO_DRAWING_TEXT = "当前快照没有图纸数据，无法测量或查看特性";
constexpr const char* MEASURE_ARGUMENT_TEXT = "测量参数无效";
constexpr const char* MEASURE_POINTS_TEXT = "测量点无效";
constexpr const char* MEASURE_FAILURE_TEXT = "测量失败";
constexpr const char* NO_MEASURE_TEXT = "该对象没有可测量的值";
// The most points one measure takes.
constexpr std::uint32_t MEASURE_POINT_LIMIT = 1000000;

// The drawing behind a snapshot, or null (pictures); stores the error then.
const cad::OpenDrawing* drawing_of(const PreviewSnapshot* s) {
    // A missing snapshot is a caller's mistake, while one without a drawing is a valid picture
    // that cannot answer, so the two store different texts. The pointer returned is borrowed from
    // the snapshot and must not outlive it.
    if (s == nullptr || s->drawing == nullptr) {
        cad::store_last_error(s == nullptr ? cad::INVALID_ARGUMENT_TEXT : NO_DRAWING_TEXT);
        return nullptr;
    }
    return s->drawing.get();
}

// The block record of the layout a snapshot shows; null for model space.
const cad::BlockRecord* shown_layout(const PreviewSnapshot& s, const cad::OpenDrawing& drawing) {
    // Index 0 stands for model space. An index past the layout list is treated the same way, which
    // also keeps the lookup below within bounds.
    if (s.layout_index == 0 || s.layout_index >= drawing.layouts.size()) return nullptr;
    return cad::layout_block_record(drawing.document, drawing.layouts[s.layout_index].block_record_handle);
}

// Converts to UTF-16 and copies what fits, always ending a non-empty buffer with a zero. The
// return value is the full length without that zero, even when the text was cut: 6 units into a
// capacity of 4 copies 3 units and a zero, and returns 6. A caller can therefore pass a null
// buffer first and allocate the result plus one.
std::uint32_t copy_text(std::string_view utf8, std::uint16_t* buffer, std::uint32_t capacity) {
    std::vector<std::uint16_t> units;
    cad::platform::utf16_append(units, utf8);
    // The capacity test also keeps capacity - 1 from wrapping round to a huge value at zero.
    if (buffer != nullptr && capacity > 0) {
        const std::size_t n = std::min<std::size_t>(units.size(), capacity - 1);
        std::copy_n(units.begin(), n, buffer);
        buffer[n] = 0;
    }
    return static_cast<std::uint32_t>(std::min<std::size_t>(units.size(), UINT32_MAX));
}

// Copies at most 18 handles, however large the depth given. A path of 16 references and an entity
// has 17, so one that is too deep stays too long after the cut and can be refused, instead of
// being shortened into a path that names another entity. A null path becomes an empty one.
std::vector<cad::Handle> path_of(const std::uint64_t* path, std::uint32_t depth) {
    if (path == nullptr) return {};
    return std::vector<cad::Handle>(path,
                                    path + std::min<std::uint32_t>(depth, cad::PROPERTY_PATH_LIMIT + 2));
}

// The properties of the entity at a path of the snapshot's drawing; none, with the error stored,
// when there is no drawing or the path names no entity.
std::optional<cad::EntityProperties> properties_at(const PreviewSnapshot* s, const std::uint64_t* path,
                                                   std::uint32_t depth) {
    const cad::OpenDrawing* drawing = drawing_of(s);
    if (drawing == nullptr) return std::nullopt;
    std::variant<cad::EntityProperties, std::string> properties =
        cad::entity_properties(drawing->document, path_of(path, depth));
    if (const auto* error = std::get_if<std::string>(&properties)) {
        cad::store_last_error(*error);
        return std::nullopt;
    }
    return std::move(std::get<cad::EntityProperties>(properties));
}

// Guards the fixed indices in measure_placed, which reads up to p[3] without checking the size. A
// new kind needs a case here as well as there, since unknown kinds are refused.
bool count_fits(std::uint32_t kind, std::uint32_t count) {
    switch (kind) {
        case PREVIEW_MEASURE_DISTANCE:
            return count == 2;
        case PREVIEW_MEASURE_PATH:
            return count >= 2;
        case PREVIEW_MEASURE_ANGLE:
            return count == 3;
        case PREVIEW_MEASURE_LINES:
            return count == 4;
        case PREVIEW_MEASURE_AREA:
            return count >= 3;
        case PREVIEW_MEASURE_POINT:
            return count == 1;
        default:
            return false;
    }
}

// The value of the points, in the space they were placed in; false when they give none.
bool measure_placed(std::uint32_t kind, const std::vector<Point2>& p, PreviewMeasureResult& out) {
    // Works on points already placed, so a viewport's scale is not applied again here. Fields may
    // be written even when the result is false; the caller must then drop the struct.
    switch (kind) {
        case PREVIEW_MEASURE_DISTANCE: {
            const cad::DistanceMeasure d = cad::measure_distance(p[0], p[1]);
            out.length = d.length;
            out.dx = d.dx;
            out.dy = d.dy;
            // The direction shares the angle field with the angle measures. Only the flag tells
            // them apart, and measure_lines picks the format by it.
            out.angle = d.direction;
            out.flags =
                PREVIEW_MEASURE_HAS_LENGTH | PREVIEW_MEASURE_HAS_DELTA | PREVIEW_MEASURE_HAS_DIRECTION;
            // Finite points can still give an infinite distance: x values of 1e308 and -1e308
            // differ by more than a double holds.
            return std::isfinite(d.length);
        }
        case PREVIEW_MEASURE_PATH:
            out.length = cad::path_length(p);
            out.flags = PREVIEW_MEASURE_HAS_LENGTH;
            return std::isfinite(out.length);
        case PREVIEW_MEASURE_ANGLE:
        case PREVIEW_MEASURE_LINES: {
            const std::optional<double> angle = kind == PREVIEW_MEASURE_ANGLE
                                                    ? cad::angle_at_vertex(p[0], p[1], p[2])
                                                    : cad::angle_between_lines(p[0], p[1], p[2], p[3]);
            // Some points define no angle, in which case the helper returns an empty value and the
            // measure fails rather than reporting zero.
            if (!angle) return false;
            out.angle = *angle;
            out.flags = PREVIEW_MEASURE_HAS_ANGLE;
            return true;
        }
        case PREVIEW_MEASURE_AREA: {
            const cad::AreaMeasure a = cad::polygon_measure(p);
            out.area = a.area;
            // The perimeter travels in the length field; the area flag beside it makes
            // measure_lines label it as a perimeter.
            out.length = a.perimeter;
            out.flags = PREVIEW_MEASURE_HAS_AREA | PREVIEW_MEASURE_HAS_LENGTH;
            return std::isfinite(a.area) && std::isfinite(a.perimeter);
        }
        case PREVIEW_MEASURE_POINT:
            out.x = p[0].x;
            out.y = p[0].y;
            out.flags = PREVIEW_MEASURE_HAS_POINT;
            return true;
        default:
            return false;
    }
}

// Returning the status lets a caller store the error and leave in one statement. The text is
// stored first, so it is in place by the time the status is seen.
int32_t fail(const char* text, int32_t status) {
    cad::store_last_error(text);
    return status;
}

// Lengths carry the unit's name where the format has no marks of its own (feet and inches have).
struct UnitWriter {
    cad::DrawingUnits units;
    std::string unit;

    std::string length(double value) const {
        std::string text = cad::format_length(value, units);
        // An empty unit name adds nothing, not even the space, so a unitless drawing shows the
        // bare number.
        if (!unit.empty() && !feet_and_inches()) text += " " + unit;
        return text;
    }
    std::string area(double value) const {
        std::string text = cad::format_area(value, units);
        // The two bytes are the UTF-8 form of the superscript two, giving for example "mm²".
        if (!unit.empty() && !feet_and_inches()) text += " " + unit + "\xC2\xB2";
        return text;
    }
    bool feet_and_inches() const {
        return units.length == cad::LengthFormat::Engineering ||
               units.length == cad::LengthFormat::Architectural;
    }
};

// Writes the scale as a ratio with 1 on the smaller side: 2 becomes "2:1" and 0.02 becomes "1:50".
// The scale matters only for the viewport case, as the two returns above it leave before reading
// it.
std::string space_text(const PreviewMeasureResult& r) {
    if (r.space == PREVIEW_MEASURE_PAPER) return "图纸";
    if (r.space != PREVIEW_MEASURE_VIEWPORT) return "模型";
    const double scale = r.viewport_scale;
    char buffer[64];
    if (scale >= 1.0) {
        std::snprintf(buffer, sizeof buffer, "%.6g:1", scale);
    } else {
        std::snprintf(buffer, sizeof buffer, "1:%.6g", 1.0 / scale);
    }
    return std::string("视口 ") + buffer + "（模型单位）";
}

// Writes one "label<TAB>value" row per set flag, in a fixed order, and ends with the space the
// values are in. Fields whose flag is not set are not read, so they may hold anything.
std::string measure_lines(const PreviewMeasureResult& r, const UnitWriter& w) {
    std::string out;
    const auto line = [&out](std::string_view label, const std::string& value) {
        out += label;
        out.push_back('\t');
        out += value;
        out.push_back('\n');
    };
    const bool entity = r.kind == PREVIEW_MEASURE_ENTITY;
    if ((r.flags & PREVIEW_MEASURE_HAS_POINT) != 0) {
        // For an entity the point is a centre and takes one row; for a measured point the
        // coordinates are the answer itself and take a row each.
        if (entity) {
            line("圆心", w.length(r.x) + ", " + w.length(r.y));
        } else {
            line("X", w.length(r.x));
            line("Y", w.length(r.y));
        }
    }
    if ((r.flags & PREVIEW_MEASURE_HAS_RADIUS) != 0) {
        line("半径", w.length(r.radius));
        line("直径", w.length(2.0 * r.radius));
    }
    if ((r.flags & PREVIEW_MEASURE_HAS_ANGLE) != 0)
        line(entity ? "包含角" : "角度", cad::format_angle(r.angle, w.units));
    if ((r.flags & PREVIEW_MEASURE_HAS_LENGTH) != 0) {
        // Later assignments override earlier ones. Any result with an area calls its length a
        // perimeter; an entity without an area has an arc length when it also has a radius, and a
        // plain length otherwise. An arc with length and radius thus gets "弧长", a line "长度" and a
        // closed entity "周长".
        const char* label = "距离";
        if (r.kind == PREVIEW_MEASURE_PATH) label = "总长";
        if (r.kind == PREVIEW_MEASURE_AREA || ((r.flags & PREVIEW_MEASURE_HAS_AREA) != 0)) label = "周长";
        if (entity && (r.flags & PREVIEW_MEASURE_HAS_AREA) == 0)
            label = (r.flags & PREVIEW_MEASURE_HAS_RADIUS) != 0 ? "弧长" : "长度";
        line(label, w.length(r.length));
    }
    if ((r.flags & PREVIEW_MEASURE_HAS_DELTA) != 0) {
        line("增量 X", w.length(r.dx));
        line("增量 Y", w.length(r.dy));
    }
    if ((r.flags & PREVIEW_MEASURE_HAS_DIRECTION) != 0) line("角度", cad::format_direction(r.angle, w.units));
    if ((r.flags & PREVIEW_MEASURE_HAS_AREA) != 0) line("面积", w.area(r.area));
    line("空间", space_text(r));
    return out;
}

// Entities looked at, and points kept, while the snap index gathers insertion points and nodes.
constexpr std::uint64_t SNAP_POINT_WORK = std::uint64_t{1} << 22;
constexpr const char* SNAP_INDEX_FAILURE_TEXT = "无法建立对象捕捉索引";

}  // namespace

// Defined at global scope: the interface names it as an opaque C struct.
struct PreviewSnapIndex {
    cad::SnapIndex index;
};

extern "C" {

// Returns 0 on success, -1 for bad arguments or an exception, and -2 for points that are not
// finite or give no value. Unlike the entity measure it does not need a drawing: a snapshot
// without one has its points measured as given.
int32_t preview_measure_points(const PreviewSnapshot* s, uint32_t kind, const double* xy, uint32_t count,
                               PreviewMeasureResult* out) {
    try {
        // The count is checked before the point vector is allocated, so an oversized request is
        // refused without using memory.
        if (s == nullptr || xy == nullptr || out == nullptr || count > MEASURE_POINT_LIMIT ||
            !count_fits(kind, count))
            return fail(MEASURE_ARGUMENT_TEXT, -1);
        // Results are gathered in a local struct and copied out at the end, so a failing call
        // leaves the caller's struct as it was.
        PreviewMeasureResult result{};
        result.kind = kind;
        result.viewport_scale = 1.0;
        std::vector<Point2> points(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            points[i] = {xy[2 * i], xy[2 * i + 1]};
            if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y))
                return fail(MEASURE_POINTS_TEXT, -2);
        }
        const cad::OpenDrawing* drawing = s->drawing.get();
        // A null layout covers both model space and a snapshot without a drawing. In either case
        // the points skip placement and keep the scale of 1 set above.
        const cad::BlockRecord* layout = drawing != nullptr ? shown_layout(*s, *drawing) : nullptr;
        if (layout != nullptr) {
            cad::PlacedPoints placed = cad::place_layout_points(drawing->document, *layout, points);
            result.space = placed.space == cad::MeasureSpace::Viewport ? PREVIEW_MEASURE_VIEWPORT
                                                                       : PREVIEW_MEASURE_PAPER;
            result.viewport = placed.viewport;
            result.viewport_scale = placed.scale;
            // Replaces the paper points by the placed ones, so the measure below is in the units
            // that result.space names.
            points = std::move(placed.points);
        }
        if (!measure_placed(kind, points, result)) return fail(MEASURE_POINTS_TEXT, -2);
        *out = result;
        return 0;
    } catch (...) {
        return fail(MEASURE_FAILURE_TEXT, -1);
    }
}

// Returns 0 on success, -1 for bad arguments, a path that leads nowhere or an exception, and -2
// when the entity was found but has no value to measure.
int32_t preview_measure_entity(const PreviewSnapshot* s, const uint64_t* path, uint32_t depth,
                               PreviewMeasureResult* out) {
    try {
        if (out == nullptr || path == nullptr) return fail(MEASURE_ARGUMENT_TEXT, -1);
        const cad::OpenDrawing* drawing = drawing_of(s);
        if (drawing == nullptr) return -1;
        const std::vector<cad::Handle> handles = path_of(path, depth);
        std::variant<cad::EntityPathHit, std::string> hit =
            cad::follow_entity_path(drawing->document, handles);
        if (const auto* error = std::get_if<std::string>(&hit)) {
            cad::store_last_error(*error);
            return -1;
        }
        const cad::EntityPathHit& found = std::get<cad::EntityPathHit>(hit);
        // An entity inside a reference is measured on its copy in world coordinates, so the scales
        // of the references count in its length. That copy lives in hit, which must stay alive as
        // long as this reference is used.
        const cad::Entity& entity = found.inner ? *found.inner : *found.top;
        const cad::EntityMeasure m = cad::measure_entity(entity);
        PreviewMeasureResult result{};
        result.kind = PREVIEW_MEASURE_ENTITY;
        result.viewport_scale = 1.0;
        const cad::BlockRecord* layout = shown_layout(*s, *drawing);
        // The outermost entity decides the space, because an inner one is owned by its block and
        // not by the sheet. Only an owner equal to the layout shown means paper units; model
        // entities stay in model units even while a layout is shown.
        const cad::Handle owner = cad::entity_common_of(*found.top).owner;
        result.space =
            layout != nullptr && owner == layout->handle ? PREVIEW_MEASURE_PAPER : PREVIEW_MEASURE_MODEL;
        // Each value the entity has sets its own flag, so a zero length that was measured remains
        // distinct from no length at all.
        if (m.length) {
            result.length = *m.length;
            result.flags |= PREVIEW_MEASURE_HAS_LENGTH;
        }
        if (m.area) {
            result.area = *m.area;
            result.flags |= PREVIEW_MEASURE_HAS_AREA;
        }
        if (m.radius) {
            result.radius = *m.radius;
            result.flags |= PREVIEW_MEASURE_HAS_RADIUS;
        }
        if (m.sweep) {
            result.angle = *m.sweep;
            result.flags |= PREVIEW_MEASURE_HAS_ANGLE;
        }
        if (m.center) {
            result.x = m.center->x;
            result.y = m.center->y;
            result.flags |= PREVIEW_MEASURE_HAS_POINT;
        }
        if (result.flags == 0) return fail(NO_MEASURE_TEXT, -2);
        *out = result;
        return 0;
    } catch (...) {
        return fail(MEASURE_FAILURE_TEXT, -1);
    }
}

// The result carries plain numbers only, so the snapshot should be the one it was measured on:
// formats and unit name come from that drawing's header. Returns the text length as copy_text
// does, or 0 with an error stored.
uint32_t preview_measure_text(const PreviewSnapshot* s, const PreviewMeasureResult* result, uint16_t* buffer,
                              uint32_t capacity) {
    try {
        if (result == nullptr) {
            cad::store_last_error(MEASURE_ARGUMENT_TEXT);
            return 0;
        }
        const cad::OpenDrawing* drawing = drawing_of(s);
        if (drawing == nullptr) return 0;
        UnitWriter w{cad::drawing_units_of(drawing->document.header),
                     std::string(cad::insertion_units_name(drawing->document.header.insunits))};
        return copy_text(measure_lines(*result, w), buffer, capacity);
    } catch (...) {
        cad::store_last_error(MEASURE_FAILURE_TEXT);
        return 0;
    }
}

// Gives the text as format_length writes it, without the unit name that UnitWriter would add;
// preview_get_unit_name supplies that separately.
uint32_t preview_format_length(const PreviewSnapshot* s, double value, uint16_t* buffer, uint32_t capacity) {
    try {
        const cad::OpenDrawing* drawing = drawing_of(s);
        if (drawing == nullptr) return 0;
        return copy_text(cad::format_length(value, cad::drawing_units_of(drawing->document.header)), buffer,
                         capacity);
    } catch (...) {
        cad::store_last_error(MEASURE_FAILURE_TEXT);
        return 0;
    }
}

uint32_t preview_format_angle(const PreviewSnapshot* s, double radians, uint16_t* buffer, uint32_t capacity) {
    try {
        const cad::OpenDrawing* drawing = drawing_of(s);
        if (drawing == nullptr) return 0;
        return copy_text(cad::format_angle(radians, cad::drawing_units_of(drawing->document.header)), buffer,
                         capacity);
    } catch (...) {
        cad::store_last_error(MEASURE_FAILURE_TEXT);
        return 0;
    }
}

// An empty name also returns 0 but stores no error, so a zero here does not by itself mean
// failure.
uint32_t preview_get_unit_name(const PreviewSnapshot* s, uint16_t* buffer, uint32_t capacity) {
    try {
        const cad::OpenDrawing* drawing = drawing_of(s);
        if (drawing == nullptr) return 0;
        return copy_text(cad::insertion_units_name(drawing->document.header.insunits), buffer, capacity);
    } catch (...) {
        cad::store_last_error(MEASURE_FAILURE_TEXT);
        return 0;
    }
}

uint32_t preview_get_properties_text(const PreviewSnapshot* s, const uint64_t* path, uint32_t depth,
                                     uint16_t* buffer, uint32_t capacity) {
    try {
        const std::optional<cad::EntityProperties> properties = properties_at(s, path, depth);
        return properties ? copy_text(cad::properties_text(*properties), buffer, capacity) : 0;
    } catch (...) {
        cad::store_last_error(MEASURE_FAILURE_TEXT);
        return 0;
    }
}

// Copies raw UTF-8 bytes without a terminating zero, unlike the UTF-16 calls, so the reader must
// go by the returned size. That size is the full one: a value above the capacity means the JSON
// was cut and should be fetched again with a larger buffer.
uint64_t preview_get_properties_json(const PreviewSnapshot* s, const uint64_t* path, uint32_t depth,
                                     char* buffer, uint64_t capacity) {
    try {
        const std::optional<cad::EntityProperties> properties = properties_at(s, path, depth);
        if (!properties) return 0;
        const std::string json = cad::properties_json(*properties);
        if (buffer != nullptr && capacity > 0)
            std::memcpy(buffer, json.data(),
                        static_cast<std::size_t>(std::min<std::uint64_t>(json.size(), capacity)));
        return json.size();
    } catch (...) {
        cad::store_last_error(MEASURE_FAILURE_TEXT);
        return 0;
    }
}

// On success the caller owns the index and must hand it to preview_release_snap_index. Bad
// arguments give -1, and a failure while building, running out of memory included, gives -2.
int32_t preview_build_snap_index(const PreviewSnapshot* s, PreviewSnapIndex** out) {
    try {
        // Cleared before any check, so the caller holds null and not a stale pointer after a
        // failure.
        if (out != nullptr) *out = nullptr;
        if (s == nullptr || out == nullptr) return fail(cad::INVALID_ARGUMENT_TEXT, -1);
        *out = new PreviewSnapIndex{cad::SnapIndex(*s, cad::snapshot_snap_points(*s, SNAP_POINT_WORK))};
        return 0;
    } catch (...) {
        return fail(SNAP_INDEX_FAILURE_TEXT, -2);
    }
}

void preview_release_snap_index(PreviewSnapIndex* index) {
    // Deleting null does nothing, so releasing an index that was never built is allowed.
    delete index;
}

uint64_t preview_get_snap_index_bytes(const PreviewSnapIndex* index) {
    return index != nullptr ? index->index.bytes() : 0;
}

// Returns how many candidates were found, which may exceed the capacity; only the first ones that
// fit are written. A null out with capacity 0 just counts them. A negative result means an error.
int32_t preview_snap(const PreviewSnapIndex* index, double x, double y, double aperture, uint32_t kinds,
                     const double* last, const uint8_t* hidden_layers, uint32_t layer_count,
                     PreviewSnapCandidate* out, uint32_t capacity) {
    try {
        // The negated comparison also refuses a NaN aperture, which "aperture < 0" would let
        // through. Zero is allowed.
        if (index == nullptr || (out == nullptr && capacity != 0) || !std::isfinite(x) || !std::isfinite(y) ||
            !(aperture >= 0.0) || !std::isfinite(aperture))
            return fail(MEASURE_ARGUMENT_TEXT, -1);
        cad::SnapQuery query;
        query.x = x;
        query.y = y;
        query.aperture = aperture;
        query.kinds = kinds;
        // The last point is optional: when it is null or not finite, the query runs without one
        // instead of failing.
        if (last != nullptr && std::isfinite(last[0]) && std::isfinite(last[1])) {
            query.has_last = true;
            query.last_x = last[0];
            query.last_y = last[1];
        }
        if (hidden_layers != nullptr)
            query.hidden = std::span<const std::uint8_t>(hidden_layers, layer_count);
        // The span in the query borrows the caller's layer bytes, so hidden_layers must hold
        // layer_count entries until this call returns.
        const std::vector<cad::SnapCandidate> found = index->index.query(query);
        for (std::size_t i = 0; i < found.size() && i < capacity; ++i) {
            const cad::SnapCandidate& c = found[i];
            out[i] = PreviewSnapCandidate{c.x,      c.y, c.distance, c.kind, static_cast<uint32_t>(c.source),
                                          c.record, 0,   c.handle};
        }
        return static_cast<int32_t>(found.size());
    } catch (...) {
        return fail(MEASURE_FAILURE_TEXT, -1);
    }
}

// Returns 1 with the record ranges filled in, 0 when no range is found for the handle, and -1 on
// an error. For 0 and -1 nothing is written to out, and for 0 no error is stored.
int32_t preview_get_entity_records(const PreviewSnapshot* s, uint64_t handle, PreviewEntityRecords* out) {
    try {
        if (s == nullptr || out == nullptr) return fail(MEASURE_ARGUMENT_TEXT, -1);
        const std::optional<cad::EntityRecordRange> range = cad::entity_record_range(*s, handle);
        if (!range) return 0;
        *out = PreviewEntityRecords{range->first_segment, range->segment_count, range->first_curve,
                                    range->curve_count,   range->first_fill,    range->fill_count,
                                    range->first_text,    range->text_count};
        return 1;
    } catch (...) {
        return fail(MEASURE_FAILURE_TEXT, -1);
    }
}

// Writes the handles in the order the path calls take them, so the result can go straight to
// preview_measure_entity or the property calls. As in preview_snap, the count returned is the full
// one: if it exceeds the capacity, the path was cut and names only its outer part.
int32_t preview_pick_entity(const PreviewSnapshot* s, const PreviewSnapIndex* index, double x, double y,
                            double aperture, const uint8_t* hidden_layers, uint32_t layer_count,
                            uint64_t* path, uint32_t capacity) {
    try {
        if (s == nullptr || index == nullptr || (path == nullptr && capacity != 0) || !std::isfinite(x) ||
            !std::isfinite(y) || !(aperture >= 0.0) || !std::isfinite(aperture))
            return fail(MEASURE_ARGUMENT_TEXT, -1);
        cad::SnapQuery query;
        query.x = x;
        query.y = y;
        query.aperture = aperture;
        if (hidden_layers != nullptr)
            query.hidden = std::span<const std::uint8_t>(hidden_layers, layer_count);
        const std::vector<cad::Handle> found = cad::pick_entity_path(*s, index->index, query);
        for (std::size_t i = 0; i < found.size() && i < capacity; ++i)
            path[i] = found[i];
        return static_cast<int32_t>(found.size());
    } catch (...) {
        return fail(MEASURE_FAILURE_TEXT, -1);
    }
}

// Counts the capacity and not the size, as reserved but unused entries take memory too.
uint64_t preview_get_entity_map_bytes(const PreviewSnapshot* s) {
    return s != nullptr ? s->entity_records.capacity() * sizeof(cad::EntityRecordStart) : 0;
}

}  // extern "C"
