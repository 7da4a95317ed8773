#pragma once
// Proxy graphics: the drawing that an entity of a class a program may lack carries for such programs
// (ACAD_PROXY_ENTITY and the class-defined entities). The stream is a 32-bit byte size, a 32-bit
// primitive count, then primitives of a 32-bit byte size (its own eight header bytes included), a
// 32-bit type and the type's little-endian data. The reader hands each primitive it knows to a sink
// in stream order: geometry already in centre form, attribute changes as they come. The extents,
// subentity markers and materials mean nothing to a drawing in lines: they are read and passed over.
// Every count is held to the bytes that can hold it; a primitive cut short ends the stream.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/geometry/matrix.h"

namespace cad {

// The primitive types of the stream.
enum class ProxyPrimitiveType : std::int32_t {
    Extents = 1,
    Circle = 2,
    CircleThreePoints = 3,
    CircularArc = 4,
    CircularArcThreePoints = 5,
    Polyline = 6,
    Polygon = 7,
    Mesh = 8,
    Shell = 9,
    Text = 10,
    Text2 = 11,
    XLine = 12,
    Ray = 13,
    Color = 14,
    Layer = 16,
    Linetype = 18,
    Marker = 19,
    Fill = 20,
    TrueColor = 22,
    LineWeight = 23,
    LinetypeScale = 24,
    Thickness = 25,
    PushTransform = 29,
    PopTransform = 31,
    PolylineWithNormal = 32,
    LwPolyline = 33,
    Material = 34,
    UnicodeText = 36,
    UnicodeText2 = 38,
    EllipticalArc = 44,
};

// How an arc closes: open, with two lines to its centre, or with its chord.
enum class ProxyArcClosure : std::uint8_t { Open = 0, Sector = 1, Chord = 2 };

// An elliptical arc in centre form: the points centre + major·cos t + minor·sin t for t from
// `start` over `sweep` (radians, positive counter-clockwise from major towards minor). A circle or a
// circular arc has two perpendicular axes of its radius.
struct ProxyArc {
    Point3 centre;
    Vector3 major;
    Vector3 minor;
    double start = 0.0;
    double sweep = 0.0;
    ProxyArcClosure closure = ProxyArcClosure::Open;
};

struct ProxyText {
    Point3 position;
    Vector3 normal{0.0, 0.0, 1.0};
    Vector3 direction{1.0, 0.0, 0.0};
    double height = 0.0;
    double width_factor = 1.0;
    double oblique = 0.0;
    // UTF-8 for the Unicode primitives; the drawing's code page for the others.
    std::string_view text;
    bool unicode = false;
};

// The attribute changes the stream carries, with their 32-bit value.
enum class ProxyAttribute : std::uint8_t {
    Color,       // an index: 0 by block, 256 by layer, 1 to 255 the palette
    TrueColor,   // a colour word: top byte 0xC0 by layer, 0xC1 by block, 0xC2 RGB, 0xC3 an index
    Layer,       // an index into the drawing's layer table
    LineWeight,  // hundredths of a millimetre; -1 by layer, -2 by block, -3 the default
    Fill,        // 1 fills polygons, circles and shells from here on; any other value stops filling
    Linetype,    // an index into the drawing's linetype table; 32767 by layer, 32766 by block
};

class ProxyGraphicsSink {
public:
    virtual ~ProxyGraphicsSink() = default;
    // An open chain of points, or a closed polygon.
    virtual void polyline(std::span<const Point3> points, bool polygon) = 0;
    // A whole circle or ellipse (sweep 2π) or an arc.
    virtual void arc(const ProxyArc& arc) = 0;
    // A lightweight polyline: the bytes of its own fields, bit-coded as a DWG record of the drawing
    // holds them (flags, widths, elevation, thickness, normal, the counts, vertices, bulges, vertex
    // ids and widths), for a layer that reads those codes.
    virtual void lwpolyline(std::span<const std::uint8_t> fields) = 0;
    // A grid of `rows` × `columns` points, row after row.
    virtual void mesh(std::uint32_t rows, std::uint32_t columns, std::span<const Point3> points) = 0;
    // Faces over the points: each face a count n and n point indices, a negative count a hole of the
    // face before it.
    virtual void shell(std::span<const Point3> points, std::span<const std::int32_t> faces) = 0;
    virtual void text(const ProxyText& text) = 0;
    virtual void attribute(ProxyAttribute attribute, std::int32_t value) = 0;
    // The transform every primitive goes through until its pop (the pushes nest).
    virtual void push_transform(const Matrix4& transform) = 0;
    virtual void pop_transform() = 0;
};

// The primitive types a stream's read tells apart in what it left out: 0 to 63, every other type
// counted under PROXY_OTHER_TYPES.
inline constexpr std::size_t PROXY_COUNTED_TYPES = 64;
inline constexpr std::size_t PROXY_OTHER_TYPES = PROXY_COUNTED_TYPES;

// What a read met.
struct ProxyGraphicsRead {
    std::uint64_t primitives = 0;  // handed to the sink, or read for what they mean
    std::uint64_t skipped = 0;     // of types the sink is not given (infinite lines, clips, ...)
    // The skipped ones by type (see PROXY_COUNTED_TYPES).
    std::array<std::uint64_t, PROXY_COUNTED_TYPES + 1> skipped_by_type{};
    bool damaged = false;  // the stream ended inside a primitive or its header was unusable
};

// Transforms of a stream nested deeper than this are not followed (the primitives keep the outer
// ones).
inline constexpr std::size_t PROXY_TRANSFORM_DEPTH = 64;

// The transform a stream's pushes and pops set for the primitives between them: each push goes
// after the ones it is nested in.
class ProxyTransformStack {
public:
    void push(const Matrix4& transform);
    void pop();
    // The current transform; null outside every push.
    const Matrix4* top() const { return stack_.empty() ? nullptr : &stack_.back(); }
    Point3 place(const Point3& p) const {
        return stack_.empty() ? p : matrix4_transform_point(stack_.back(), p);
    }
    Vector3 place_vector(const Vector3& v) const {
        return stack_.empty() ? v : matrix4_transform_vector(stack_.back(), v);
    }

private:
    std::vector<Matrix4> stack_;
    std::uint64_t ignored_pushes_ = 0;
};

// Where a text primitive stands through the stream's transform: its point, its turn about the
// drawing's z axis and its height (scaled as the transform scales the text's up direction).
struct ProxyTextPlace {
    Point3 position;
    double rotation = 0.0;
    double height = 0.0;
};
ProxyTextPlace proxy_text_place(const ProxyText& text, const ProxyTransformStack& transforms);

// The name of a primitive type ("XLINE", "LINETYPE SCALE", ...); empty for a type of no name here.
std::string_view proxy_primitive_name(std::int32_t type);

// The stream's primitives, in order, to `sink`.
ProxyGraphicsRead read_proxy_graphics(std::span<const std::uint8_t> bytes, ProxyGraphicsSink& sink);

// The stream with every primitive placed by `transform`: a push of the transform put before them
// (the pushes of a stream placed again nest, the last one outermost). A stream without a usable
// header comes back as it is.
std::vector<std::uint8_t> proxy_graphics_placed(std::span<const std::uint8_t> bytes,
                                                const Matrix4& transform);

}  // namespace cad
