/*
 * Walks a proxy graphics stream primitive by primitive and turns each into one call, or none, on a
 * `ProxyGraphicsSink`. `read_proxy_graphics` frames the primitives by their stated sizes and gives
 * `read_primitive` a view bounded to one primitive's data, so a wrong count inside cannot reach
 * the next one. Point, face and text buffers are shared by all primitives of a read, so the spans
 * and views a sink receives hold until its call returns. `ProxyTransformStack` and
 * `proxy_text_place` serve sinks that follow the pushed transforms, and `proxy_graphics_placed`
 * writes a stream that the same reader accepts.
 */
#include "core/embedded/proxy_graphics.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/embedded/embedded_bytes.h"
#include "core/geometry/ocs_frame.h"
#include "core/platform/utf8.h"

namespace cad {

namespace {

using embedded_bytes::f64_at;
using embedded_bytes::u16_at;
using embedded_bytes::u32_at;

constexpr double PROXY_TWO_PI = 6.283185307179586;

// A bounded view of one primitive's data.
struct PrimitiveData {
    std::span<const std::uint8_t> bytes;
    // The read position, relative to the start of this primitive's data. Padding after a text can
    // carry it past the end, which `left` answers with 0 instead of a wrapped difference.
    std::size_t at = 0;

    std::size_t left() const { return at < bytes.size() ? bytes.size() - at : 0; }
    bool has(std::size_t count) const { return left() >= count; }
    // This reader and the ones below move `at` without checking the length themselves: callers ask
    // `has` for the whole fixed-size group first, then read its fields in stored order.
    std::int32_t i32() {
        const auto value = static_cast<std::int32_t>(u32_at(bytes, at));
        at += 4;
        return value;
    }
    double f64() {
        const double value = f64_at(bytes, at);
        at += 8;
        return value;
    }
    Point3 point() {
        // x and y are taken in statements of their own because each read moves the position; the
        // three coordinates have to be consumed in stored order.
        const double x = f64();
        const double y = f64();
        return {x, y, f64()};
    }
    Vector3 vector() {
        const Point3 p = point();
        return {p.x, p.y, p.z};
    }
};

// Reads `count` points into `out`; false when the data cannot hold them.
bool read_points(PrimitiveData& data, std::int64_t count, std::vector<Point3>& out) {
    out.clear();
    // A point takes 24 bytes, three doubles. Dividing what is left, rather than multiplying the
    // count, cannot overflow, and the test comes before `reserve` so that a wild count allocates
    // nothing. With 100 bytes left 4 points pass and 5 fail; a count of 0 passes and leaves `out`
    // empty.
    if (count < 0 || static_cast<std::uint64_t>(count) > data.left() / 24) return false;
    out.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i)
        out.push_back(data.point());
    return true;
}

// A unit normal; (0, 0, 1) for one of no finite length.
Vector3 unit_normal(const Vector3& normal) {
    const double length = vector3_length(normal);
    // Written as a negated comparison so that a NaN length takes the fallback too; a length near
    // zero would make the division blow up.
    if (!(length > 1e-300) || !std::isfinite(length)) return {0.0, 0.0, 1.0};
    return normal / length;
}

// The circle through three points as an arc from the first over the second to the third (or the
// whole circle); false when they are on one line.
bool arc_through(const Point3& p1, const Point3& p2, const Point3& p3, bool whole, ProxyArc& arc) {
    // Circumcentre relative to p3: ((|a|²b − |b|²a) × (a × b)) / (2|a × b|²). For (1,0,0),
    // (0,1,0), (−1,0,0): a = (2,0,0), b = (1,1,0), a × b = (0,0,2), so the offset is (8,0,0) / 8 =
    // (1,0,0) and the centre is the origin.
    const Vector3 a = p1 - p3;
    const Vector3 b = p2 - p3;
    const Vector3 axb = vector3_cross(a, b);
    const double axb_squared = vector3_length_squared(axb);
    // The squared cross product is zero for points on one line or coinciding, and the division
    // below needs it positive and finite. `arc` is still untouched at this return and at the next
    // one.
    if (!(axb_squared > 0.0) || !std::isfinite(axb_squared)) return false;
    const Vector3 offset = vector3_cross(vector3_length_squared(a) * b - vector3_length_squared(b) * a, axb) /
                           (2.0 * axb_squared);
    const Point3 centre = p3 + offset;
    const Vector3 to_start = p1 - centre;
    const double radius = vector3_length(to_start);
    if (!(radius > 0.0) || !std::isfinite(radius)) return false;
    // p1, p2, p3 turn counter-clockwise about this normal.
    const Vector3 normal = unit_normal(vector3_cross(p2 - p1, p3 - p2));
    const Vector3 u = to_start / radius;
    const Vector3 v = vector3_cross(normal, u);
    // The closure is not written here, so a value the caller set before the call survives.
    arc.centre = centre;
    arc.major = radius * u;
    arc.minor = radius * v;
    arc.start = 0.0;
    if (whole) {
        arc.sweep = PROXY_TWO_PI;
    } else {
        const Vector3 to_end = p3 - centre;
        // `atan2` answers within −π to π, while the sweep must run counter-clockwise from p1
        // through p2 to p3. A result of −π/2 therefore becomes 3π/2; the half circle of the
        // example above gives π directly.
        double sweep = std::atan2(vector3_dot(to_end, v), vector3_dot(to_end, u));
        if (sweep <= 0.0) sweep += PROXY_TWO_PI;
        arc.sweep = sweep;
    }
    return true;
}

// Any value other than 1 and 2, negative ones included, counts as open rather than as damage.
ProxyArcClosure closure_of(std::int32_t value) {
    if (value == 1) return ProxyArcClosure::Sector;
    if (value == 2) return ProxyArcClosure::Chord;
    return ProxyArcClosure::Open;
}

// A NUL-terminated 8-bit text within the data, moved past its padding to four bytes when `padded`.
std::string_view narrow_text(PrimitiveData& data, bool padded) {
    const std::size_t start = data.at;
    std::size_t end = start;
    // A text without a NUL runs to the end of the primitive's data. The view returned points into
    // the stream's own bytes, so nothing is copied and it lives as long as they do.
    while (end < data.bytes.size() && data.bytes[end] != 0)
        ++end;
    const std::string_view text(reinterpret_cast<const char*>(data.bytes.data()) + start, end - start);
    std::size_t next = end < data.bytes.size() ? end + 1 : end;
    // The padding is counted from the start of the text, NUL included: "abc" takes 4 bytes and
    // stays at 4, "abcd" takes 5 and moves to 8.
    if (padded) next = start + (next - start + 3) / 4 * 4;
    data.at = next;
    return text;
}

// A NUL-terminated UTF-16 text as UTF-8 in `out`, moved past its padding to four bytes when `padded`;
// returns the number of code units before the NUL.
std::size_t wide_text(PrimitiveData& data, bool padded, std::string& out) {
    out.clear();
    const std::size_t start = data.at;
    std::size_t at = start;
    std::size_t units = 0;
    // Needs two whole bytes for a unit, so an odd last byte is not read as half of one.
    while (at + 1 < data.bytes.size()) {
        char32_t unit = u16_at(data.bytes, at);
        if (unit == 0) break;
        at += 2;
        ++units;
        // A high surrogate joins the next unit only if that is a low one: D83D DE00 gives 0x10000
        // + (0x3D << 10) + 0x200 = 0x1F600. Otherwise the next unit is left in place for its own
        // turn.
        if (unit >= 0xD800 && unit < 0xDC00 && at + 1 < data.bytes.size()) {
            const char32_t low = u16_at(data.bytes, at);
            if (low >= 0xDC00 && low < 0xE000) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                at += 2;
                ++units;
            }
        }
        // A surrogate still in this range found no partner and has no valid UTF-8 form, so it
        // becomes the replacement character. A joined pair is at least 0x10000 and passes.
        if (unit >= 0xD800 && unit < 0xE000) unit = 0xFFFD;
        platform::utf8_append(out, unit);
    }
    // At a NUL, `at` still stands on it and two bytes step over it; without one, everything left
    // is consumed.
    std::size_t next = at + 1 < data.bytes.size() ? at + 2 : data.bytes.size();
    if (padded) next = start + (next - start + 3) / 4 * 4;
    data.at = next;
    return units;
}

// The first `count` characters of UTF-8 text (all of it when `count` is negative or not smaller).
std::string_view first_characters(std::string_view text, std::int32_t count) {
    if (count < 0) return text;
    std::size_t pos = 0;
    // Steps by whole characters, so the cut cannot fall inside a multi-byte sequence.
    for (std::int32_t i = 0; i < count && pos < text.size(); ++i)
        platform::utf8_next(text, pos);
    return text.substr(0, pos);
}

// One text primitive: 10 and 36 hold height, width and oblique before the text; 11 and 38 after it,
// behind the character count and the raw flag.
bool read_text(ProxyPrimitiveType type, PrimitiveData& data, std::string& scratch, ProxyText& text) {
    // Position, normal and direction, 24 bytes each, open all four forms.
    if (!data.has(72)) return false;
    text.position = data.point();
    text.normal = data.vector();
    text.direction = data.vector();
    const bool unicode = type == ProxyPrimitiveType::UnicodeText || type == ProxyPrimitiveType::UnicodeText2;
    const bool second_form = type == ProxyPrimitiveType::Text2 || type == ProxyPrimitiveType::UnicodeText2;
    text.unicode = unicode;
    if (!second_form) {
        if (!data.has(24)) return false;
        text.height = data.f64();
        text.width_factor = data.f64();
        text.oblique = data.f64();
        // The comma operator fills `scratch` before the view of it is made; a view taken earlier
        // could point at storage the string has since replaced. No padding is skipped here, as
        // this form has nothing after its text.
        text.text =
            unicode ? (wide_text(data, false, scratch), std::string_view(scratch)) : narrow_text(data, false);
        return true;
    }
    std::string_view value =
        unicode ? (wide_text(data, true, scratch), std::string_view(scratch)) : narrow_text(data, true);
    // Two 32-bit integers and three doubles. They can be located only once the text and its
    // padding have been passed, which is why the text is read before its length.
    if (!data.has(32)) return false;
    const std::int32_t length = data.i32();
    data.i32();  // raw: whether the text holds control codes
    text.height = data.f64();
    text.width_factor = data.f64();
    text.oblique = data.f64();
    // The stated length can shorten the text but not extend it: characters for Unicode, bytes for
    // the 8-bit form. Of "ABCDE", a length of 3 keeps "ABC", while −1 or 9 keeps all five.
    text.text = unicode ? first_characters(value, length)
                        : (length >= 0 && static_cast<std::size_t>(length) < value.size()
                               ? value.substr(0, static_cast<std::size_t>(length))
                               : value);
    return true;
}

// Hands one primitive to the sink; false when its data are cut short.
bool read_primitive(ProxyPrimitiveType type, PrimitiveData data, ProxyGraphicsSink& sink,
                    std::vector<Point3>& points, std::vector<std::int32_t>& faces, std::string& scratch,
                    bool& skipped) {
    // `data` is a copy, so its position ends with this call. The caller advances by the
    // primitive's stated size, and bytes a case leaves unread do no harm to what follows.
    skipped = false;
    switch (type) {
        case ProxyPrimitiveType::Circle: {
            // Centre 24, radius 8 and normal 24 bytes. The circle stores no start direction, so
            // its axes come from the frame derived from the normal.
            if (!data.has(56)) return false;
            const Point3 centre = data.point();
            const double radius = data.f64();
            const OcsFrame frame = ocs_frame_from_normal(unit_normal(data.vector()));
            sink.arc(ProxyArc{centre, radius * frame.x_axis(), radius * frame.y_axis(), 0.0, PROXY_TWO_PI,
                              ProxyArcClosure::Open});
            return true;
        }
        case ProxyPrimitiveType::CircleThreePoints:
        case ProxyPrimitiveType::CircularArcThreePoints: {
            const bool whole = type == ProxyPrimitiveType::CircleThreePoints;
            // Three points are 72 bytes; the arc form adds a 4-byte closure.
            if (!data.has(whole ? 72 : 76)) return false;
            const Point3 p1 = data.point();
            const Point3 p2 = data.point();
            const Point3 p3 = data.point();
            ProxyArc arc;
            if (!whole) arc.closure = closure_of(data.i32());
            // Points on one line have no circle. The arc then becomes the open chain p1, p2, p3;
            // the three-point circle sends nothing, yet still counts as read.
            if (arc_through(p1, p2, p3, whole, arc)) {
                sink.arc(arc);
            } else if (!whole) {
                const Point3 chain[3] = {p1, p2, p3};
                sink.polyline(chain, false);
            }
            return true;
        }
        case ProxyPrimitiveType::CircularArc: {
            if (!data.has(92)) return false;
            const Point3 centre = data.point();
            const double radius = data.f64();
            const Vector3 normal = unit_normal(data.vector());
            const Vector3 start = data.vector();
            const double sweep = data.f64();
            const ProxyArcClosure closure = closure_of(data.i32());
            // The start direction within the arc's plane; the frame's x axis when it has none.
            Vector3 u = start - vector3_dot(start, normal) * normal;
            const double length = vector3_length(u);
            u = length > 1e-300 && std::isfinite(length) ? u / length
                                                         : ocs_frame_from_normal(normal).x_axis();
            const Vector3 v = vector3_cross(normal, u);
            sink.arc(ProxyArc{centre, radius * u, radius * v, 0.0, sweep, closure});
            return true;
        }
        case ProxyPrimitiveType::EllipticalArc: {
            if (!data.has(92)) return false;
            const Point3 centre = data.point();
            const Vector3 normal = unit_normal(data.vector());
            const double major_radius = data.f64();
            const double minor_radius = data.f64();
            const double start = data.f64();
            const double end = data.f64();
            const double rotation = data.f64();
            const ProxyArcClosure closure = closure_of(data.i32());
            const OcsFrame frame = ocs_frame_from_normal(normal);
            // `rotation` turns the major axis within the plane, from the frame's x axis towards
            // its y axis. The minor axis is the normal crossed with it, so positive angles run
            // counter-clockwise about the normal.
            const Vector3 direction =
                std::cos(rotation) * frame.x_axis() + std::sin(rotation) * frame.y_axis();
            double sweep = end - start;
            // An end at or before the start is taken to lie one turn on: from 3π/2 to π/2 the
            // difference −π becomes π, and equal angles give the full ellipse.
            if (!(sweep > 0.0)) sweep += PROXY_TWO_PI;
            sink.arc(ProxyArc{centre, major_radius * direction,
                              minor_radius * vector3_cross(normal, direction), start, sweep, closure});
            return true;
        }
        case ProxyPrimitiveType::Polyline:
        case ProxyPrimitiveType::Polygon:
        case ProxyPrimitiveType::PolylineWithNormal: {
            if (!data.has(4)) return false;
            // The count is read before `read_points` measures what is left, so its own 4 bytes are
            // not offered to the points. Bytes after the points stay unread for all three types.
            if (!read_points(data, data.i32(), points)) return false;
            sink.polyline(points, type == ProxyPrimitiveType::Polygon);
            return true;
        }
        case ProxyPrimitiveType::Mesh: {
            if (!data.has(8)) return false;
            const std::int32_t rows = data.i32();
            const std::int32_t columns = data.i32();
            if (rows < 0 || columns < 0) return false;
            // Multiplied in 64 bits: 65536 × 65536 would overflow a 32-bit product, and two
            // non-negative 32-bit factors always fit here.
            const std::int64_t count = std::int64_t{rows} * columns;
            if (!read_points(data, count, points)) return false;
            sink.mesh(static_cast<std::uint32_t>(rows), static_cast<std::uint32_t>(columns), points);
            return true;
        }
        case ProxyPrimitiveType::Shell: {
            if (!data.has(4)) return false;
            if (!read_points(data, data.i32(), points)) return false;
            if (!data.has(4)) return false;
            // Counts the integers of the face list, not the faces: one triangle and one
            // quadrilateral take 4 + 5 = 9. The values go on as stored, without being compared to
            // the number of points.
            const std::int32_t count = data.i32();
            if (count < 0 || static_cast<std::uint64_t>(count) > data.left() / 4) return false;
            faces.clear();
            faces.reserve(static_cast<std::size_t>(count));
            for (std::int32_t i = 0; i < count; ++i)
                faces.push_back(data.i32());
            sink.shell(points, faces);
            return true;
        }
        case ProxyPrimitiveType::Text:
        case ProxyPrimitiveType::Text2:
        case ProxyPrimitiveType::UnicodeText:
        case ProxyPrimitiveType::UnicodeText2: {
            ProxyText text;
            if (!read_text(type, data, scratch, text)) return false;
            sink.text(text);
            return true;
        }
        case ProxyPrimitiveType::LwPolyline: {
            // The byte count of the polyline's fields, then the fields.
            if (!data.has(4)) return false;
            const std::int32_t count = data.i32();
            // Bounded by the bytes after the count; the sink gets a view of the stream itself, not
            // a copy.
            if (count < 0 || static_cast<std::uint64_t>(count) > data.left()) return false;
            sink.lwpolyline(data.bytes.subspan(data.at, static_cast<std::size_t>(count)));
            return true;
        }
        case ProxyPrimitiveType::Color:
        case ProxyPrimitiveType::Layer:
        case ProxyPrimitiveType::Fill:
        case ProxyPrimitiveType::TrueColor:
        case ProxyPrimitiveType::LineWeight:
        case ProxyPrimitiveType::Linetype: {
            if (!data.has(4)) return false;
            const std::int32_t value = data.i32();
            const ProxyAttribute attribute = type == ProxyPrimitiveType::Color      ? ProxyAttribute::Color
                                             : type == ProxyPrimitiveType::Layer    ? ProxyAttribute::Layer
                                             : type == ProxyPrimitiveType::Fill     ? ProxyAttribute::Fill
                                             : type == ProxyPrimitiveType::Linetype ? ProxyAttribute::Linetype
                                             : type == ProxyPrimitiveType::TrueColor
                                                 ? ProxyAttribute::TrueColor
                                                 : ProxyAttribute::LineWeight;
            sink.attribute(attribute, value);
            return true;
        }
        case ProxyPrimitiveType::Extents:   // two corners of a box around what the stream draws
        case ProxyPrimitiveType::Marker:    // the subentity marker of what follows, for picking
        case ProxyPrimitiveType::Material:  // the material of what follows, for shaded views
            // Returning with `skipped` false counts these among the primitives read, not among
            // those left out.
            return true;
        case ProxyPrimitiveType::PushTransform: {
            if (!data.has(128)) return false;
            Matrix4 m;
            // Filled in the storage order of `Matrix4::values`, the order in which
            // `proxy_graphics_placed` writes them; the two have to change together.
            for (double& value : m.values)
                value = data.f64();
            sink.push_transform(m);
            return true;
        }
        case ProxyPrimitiveType::PopTransform:
            // Passed on even without a matching push; keeping the balance is up to the sink, and
            // `ProxyTransformStack::pop` does nothing when empty.
            sink.pop_transform();
            return true;
        default:
            // A type without a case is no damage: its size is known, so the reader counts it and
            // steps over it. Infinite lines, linetype scale and thickness end here.
            skipped = true;
            return true;
    }
}

}  // namespace

void ProxyTransformStack::push(const Matrix4& transform) {
    // A push beyond the depth is counted instead of stored, so that its pop can be matched later.
    // After 66 pushes 64 are stored and 2 counted.
    if (stack_.size() >= PROXY_TRANSFORM_DEPTH) {
        ++ignored_pushes_;
        return;
    }
    // Each entry is already the product of all pushes below it, with the outer transform on the
    // left, so placing a point needs just the top entry and a pop restores the previous state
    // without any inverse.
    stack_.push_back(stack_.empty() ? transform : matrix4_multiply(stack_.back(), transform));
}

void ProxyTransformStack::pop() {
    // The counted pushes are the innermost ones, so they are undone first. After 66 pushes the
    // first two pops lower the count and the third removes the 64th transform.
    if (ignored_pushes_ > 0) {
        --ignored_pushes_;
    } else if (!stack_.empty()) {
        stack_.pop_back();
    }
}

ProxyTextPlace proxy_text_place(const ProxyText& text, const ProxyTransformStack& transforms) {
    ProxyTextPlace place;
    place.position = transforms.place(text.position);
    Vector3 direction = transforms.place_vector(text.direction);
    // The up direction is the normal crossed with the text direction, both made unit length before
    // the transform, so that the length afterwards is the scale itself.
    const Vector3 up = transforms.place_vector(
        vector3_cross(vector3_normalized(text.normal), vector3_normalized(text.direction)));
    place.height = text.height;
    // Measured in the xy plane alone, as the text is placed in the drawing's plane. A scale of 2
    // turns a height of 2.5 into 5; an up direction standing along z has no length here and leaves
    // the height as it was.
    const double up_length = std::hypot(up.x, up.y);
    if (std::isfinite(up_length) && up_length > 0.0) place.height *= up_length;
    // A direction without an extent in xy, or with a NaN, has no angle to take; the x axis gives a
    // rotation of 0.
    if (!(std::hypot(direction.x, direction.y) > 0.0)) direction = {1.0, 0.0, 0.0};
    place.rotation = std::atan2(direction.y, direction.x);
    return place;
}

std::string_view proxy_primitive_name(std::int32_t type) {
    // The enum has a fixed underlying type, so the cast is defined for any 32-bit value, and one
    // without a case falls through to the empty name. Types the reader skips are named too, which
    // lets a caller label `skipped_by_type`.
    switch (static_cast<ProxyPrimitiveType>(type)) {
        case ProxyPrimitiveType::Extents:
            return "EXTENTS";
        case ProxyPrimitiveType::Circle:
            return "CIRCLE";
        case ProxyPrimitiveType::CircleThreePoints:
            return "CIRCLE (three points)";
        case ProxyPrimitiveType::CircularArc:
            return "ARC";
        case ProxyPrimitiveType::CircularArcThreePoints:
            return "ARC (three points)";
        case ProxyPrimitiveType::Polyline:
            return "POLYLINE";
        case ProxyPrimitiveType::Polygon:
            return "POLYGON";
        case ProxyPrimitiveType::Mesh:
            return "MESH";
        case ProxyPrimitiveType::Shell:
            return "SHELL";
        case ProxyPrimitiveType::Text:
            return "TEXT";
        case ProxyPrimitiveType::Text2:
            return "TEXT2";
        case ProxyPrimitiveType::XLine:
            return "XLINE";
        case ProxyPrimitiveType::Ray:
            return "RAY";
        case ProxyPrimitiveType::Color:
            return "COLOR";
        case ProxyPrimitiveType::Layer:
            return "LAYER";
        case ProxyPrimitiveType::Linetype:
            return "LINETYPE";
        case ProxyPrimitiveType::Marker:
            return "MARKER";
        case ProxyPrimitiveType::Fill:
            return "FILL";
        case ProxyPrimitiveType::TrueColor:
            return "TRUE COLOR";
        case ProxyPrimitiveType::LineWeight:
            return "LINE WEIGHT";
        case ProxyPrimitiveType::LinetypeScale:
            return "LINETYPE SCALE";
        case ProxyPrimitiveType::Thickness:
            return "THICKNESS";
        case ProxyPrimitiveType::PushTransform:
            return "PUSH TRANSFORM";
        case ProxyPrimitiveType::PopTransform:
            return "POP TRANSFORM";
        case ProxyPrimitiveType::PolylineWithNormal:
            return "POLYLINE WITH NORMAL";
        case ProxyPrimitiveType::LwPolyline:
            return "LWPOLYLINE";
        case ProxyPrimitiveType::Material:
            return "MATERIAL";
        case ProxyPrimitiveType::UnicodeText:
            return "UNICODE TEXT";
        case ProxyPrimitiveType::UnicodeText2:
            return "UNICODE TEXT2";
        case ProxyPrimitiveType::EllipticalArc:
            return "ELLIPTICAL ARC";
    }
    return {};
}

ProxyGraphicsRead read_proxy_graphics(std::span<const std::uint8_t> bytes, ProxyGraphicsSink& sink) {
    ProxyGraphicsRead read;
    // No bytes at all means no graphics, not damage; 1 to 7 bytes cannot hold the header and do
    // count as damage.
    if (bytes.empty()) return read;
    if (bytes.size() < 8) {
        read.damaged = true;
        return read;
    }
    // The header's size may not reach past the bytes; its count is held to what the bytes can hold.
    const std::uint32_t stated_size = u32_at(bytes, 0);
    // A stated size below the header's own 8 bytes or beyond the data is replaced by the real
    // length. Either way `end` is at least 8, which the subtractions below rely on.
    const std::size_t end = stated_size >= 8 && stated_size < bytes.size() ? stated_size : bytes.size();
    const std::int32_t stated_count = static_cast<std::int32_t>(u32_at(bytes, 4));
    if (stated_count < 0) {
        read.damaged = true;
        return read;
    }
    // Each primitive takes at least its 8 header bytes, so an `end` of 108 allows 12 at most,
    // whatever the header claims.
    const std::uint64_t count =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(stated_count), (end - 8) / 8);
    // Kept outside the loop so that primitives reuse the storage already allocated.
    std::vector<Point3> points;
    std::vector<std::int32_t> faces;
    std::string scratch;
    std::size_t at = 8;
    for (std::uint64_t i = 0; i < count; ++i) {
        // `at` does not pass `end`, since each size is checked before it is added, so the unsigned
        // difference cannot wrap.
        if (end - at < 8) {
            read.damaged = true;
            break;
        }
        const std::uint32_t size = u32_at(bytes, at);
        const auto type = static_cast<ProxyPrimitiveType>(static_cast<std::int32_t>(u32_at(bytes, at + 4)));
        // A size below 8 would wrap `size - 8` and, at 0, leave the loop standing on the same
        // primitive. As no next start can be found from a bad size, reading stops; what the sink
        // already received stays with it.
        if (size < 8 || size > end - at) {
            read.damaged = true;
            break;
        }
        bool skipped = false;
        if (!read_primitive(type, PrimitiveData{bytes.subspan(at + 8, size - 8)}, sink, points, faces,
                            scratch, skipped)) {
            read.damaged = true;
            break;
        }
        if (skipped) {
            ++read.skipped;
            const auto code = static_cast<std::int32_t>(type);
            // Negative codes and those from 64 up share the extra last slot, so the index stays
            // inside the array of 65.
            ++read.skipped_by_type[code >= 0 && static_cast<std::size_t>(code) < PROXY_COUNTED_TYPES
                                       ? static_cast<std::size_t>(code)
                                       : PROXY_OTHER_TYPES];
        } else {
            ++read.primitives;
        }
        at += size;
    }
    return read;
}

std::vector<std::uint8_t> proxy_graphics_placed(std::span<const std::uint8_t> bytes,
                                                const Matrix4& transform) {
    if (bytes.size() < 8) return {bytes.begin(), bytes.end()};
    // The bytes the header's size keeps, as the reader takes them.
    const std::uint32_t stated_size = u32_at(bytes, 0);
    // Bytes past this end are not copied: once the new size is written, they would otherwise
    // become part of the stream.
    const std::size_t end = stated_size >= 8 && stated_size < bytes.size() ? stated_size : bytes.size();
    const std::uint32_t stated_count = u32_at(bytes, 4);
    constexpr std::size_t PUSH_BYTES = 8 + 16 * 8;
    // The reader takes the count as signed, so a value with the top bit set is unusable and the
    // largest positive one would turn negative when raised by one. The second test keeps the new
    // total within its 32-bit field.
    if (stated_count >= static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()) ||
        end > std::numeric_limits<std::uint32_t>::max() - PUSH_BYTES) {
        return {bytes.begin(), bytes.end()};
    }
    std::vector<std::uint8_t> out;
    out.reserve(end + PUSH_BYTES);
    // The header grows by one primitive of 136 bytes, 8 of header and 128 of matrix: size 108 and
    // count 3 become 244 and 4.
    embedded_bytes::put_u32(out, static_cast<std::uint32_t>(end + PUSH_BYTES));
    embedded_bytes::put_u32(out, stated_count + 1);
    embedded_bytes::put_u32(out, static_cast<std::uint32_t>(PUSH_BYTES));
    embedded_bytes::put_u32(out, static_cast<std::uint32_t>(ProxyPrimitiveType::PushTransform));
    for (const double value : transform.values)
        embedded_bytes::put_u64(out, std::bit_cast<std::uint64_t>(value));
    // The old primitives follow without their former header. No pop is added, so the push holds to
    // the end of the stream; placing the result again puts the newer push in front, outside this
    // one.
    out.insert(out.end(), bytes.begin() + 8, bytes.begin() + static_cast<std::ptrdiff_t>(end));
    return out;
}

}  // namespace cad
