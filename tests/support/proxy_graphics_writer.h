/*
 * Builds a stream in memory: the shape methods encode their data into a local buffer and hand it
 * to primitive(), which frames it and appends it to one shared buffer while counting it. bytes()
 * then puts the header in front of a copy, so it can be called at any point and writing can go on
 * afterwards. The writing calls return the writer itself, so they chain, and primitives stand in
 * the stream in call order. Numbers are laid down low byte first, whatever the host's byte order.
 */
#pragma once
// Test-only writer of proxy graphics streams, primitive by primitive, in the stream's own layout: a
// 32-bit byte size and primitive count, then each primitive's byte size, type and data.

#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/geometry/matrix.h"

namespace cad::test {

// Arguments are written as given, without checks, so inconsistent streams can be made too. Nothing
// resets the buffer or the count: a separate stream needs a new writer.
class ProxyGraphicsWriter {
public:
    using Bytes = std::vector<std::uint8_t>;

    // One primitive of `type` whose data are `data` (the size is worked out).
    ProxyGraphicsWriter& primitive(std::int32_t type, const Bytes& data) {
        // The size covers its own four bytes and the type's four besides the data: pop() gives 8,
        // value() gives 12.
        put_u32(primitives_, static_cast<std::uint32_t>(data.size() + 8));
        put_u32(primitives_, static_cast<std::uint32_t>(type));
        primitives_.insert(primitives_.end(), data.begin(), data.end());
        ++count_;
        return *this;
    }

    ProxyGraphicsWriter& polyline(std::span<const Point3> points, bool polygon = false) {
        Bytes data;
        put_u32(data, static_cast<std::uint32_t>(points.size()));
        for (const Point3& p : points)
            put_point(data, p);
        // Both types share one layout. A polygon's first point is not repeated at the end; only
        // the type tells that it closes.
        return primitive(polygon ? 7 : 6, data);
    }
    ProxyGraphicsWriter& circle(const Point3& centre, double radius, const Vector3& normal = {0, 0, 1}) {
        Bytes data;
        put_point(data, centre);
        put_f64(data, radius);
        put_vector(data, normal);
        return primitive(2, data);
    }
    // Without `closure` the word is left out altogether, giving 72 bytes of data instead of 76; a
    // closure of 0 is still written.
    ProxyGraphicsWriter& three_points(std::int32_t type, const Point3& a, const Point3& b, const Point3& c,
                                      std::optional<std::int32_t> closure = std::nullopt) {
        Bytes data;
        put_point(data, a);
        put_point(data, b);
        put_point(data, c);
        if (closure) put_u32(data, static_cast<std::uint32_t>(*closure));
        return primitive(type, data);
    }
    ProxyGraphicsWriter& arc(const Point3& centre, double radius, const Vector3& normal, const Vector3& start,
                             double sweep, std::int32_t closure = 0) {
        Bytes data;
        put_point(data, centre);
        put_f64(data, radius);
        put_vector(data, normal);
        put_vector(data, start);
        put_f64(data, sweep);
        put_u32(data, static_cast<std::uint32_t>(closure));
        return primitive(4, data);
    }
    // The normal comes before the lengths here, whereas circle() and arc() write the radius first.
    // Angles go out in the unit the caller gives.
    ProxyGraphicsWriter& ellipse(const Point3& centre, const Vector3& normal, double major, double minor,
                                 double start, double end, double rotation, std::int32_t closure = 0) {
        Bytes data;
        put_point(data, centre);
        put_vector(data, normal);
        for (const double value : {major, minor, start, end, rotation})
            put_f64(data, value);
        put_u32(data, static_cast<std::uint32_t>(closure));
        return primitive(44, data);
    }
    // No point count is written, so `points` must hold rows times columns entries: 2 by 3 needs
    // six, making 8 + 144 = 152 bytes of data.
    ProxyGraphicsWriter& mesh(std::uint32_t rows, std::uint32_t columns, std::span<const Point3> points) {
        Bytes data;
        put_u32(data, rows);
        put_u32(data, columns);
        for (const Point3& p : points)
            put_point(data, p);
        return primitive(8, data);
    }
    ProxyGraphicsWriter& shell(std::span<const Point3> points, std::span<const std::int32_t> faces) {
        Bytes data;
        put_u32(data, static_cast<std::uint32_t>(points.size()));
        for (const Point3& p : points)
            put_point(data, p);
        // This counts the entries of the flat list, not the faces: 3, 0, 1, 2 writes a count of 4.
        // Negative entries keep their two's complement bits.
        put_u32(data, static_cast<std::uint32_t>(faces.size()));
        for (const std::int32_t value : faces)
            put_u32(data, static_cast<std::uint32_t>(value));
        // Edge, face and vertex data flags, which the reader passes over.
        for (int i = 0; i < 3; ++i)
            put_u32(data, 0);
        return primitive(9, data);
    }
    // TEXT (10): position, normal, direction, height, width factor, oblique, the text and its NUL.
    ProxyGraphicsWriter& text(const Point3& position, const Vector3& direction, double height,
                              std::string_view value, double width_factor = 1.0, double oblique = 0.0) {
        Bytes data;
        put_point(data, position);
        put_vector(data, {0, 0, 1});
        put_vector(data, direction);
        put_f64(data, height);
        put_f64(data, width_factor);
        put_f64(data, oblique);
        data.insert(data.end(), value.begin(), value.end());
        data.push_back(0);
        // The fields before the text take 96 bytes, so padding the whole buffer also aligns the
        // text: "abc" with its NUL needs nothing, "abcd" gets three zeros.
        pad(data);
        return primitive(10, data);
    }
    // TEXT2 (11) or its Unicode form (38): the text (UTF-16 for the latter) padded to four bytes, then
    // the character count, the raw flag, height, width factor, oblique, tracking, five flags and the
    // two font names.
    ProxyGraphicsWriter& text2(const Point3& position, const Vector3& direction, double height,
                               std::u16string_view value, bool unicode, std::int32_t length = -1) {
        Bytes data;
        put_point(data, position);
        put_vector(data, {0, 0, 1});
        put_vector(data, direction);
        const std::size_t start = data.size();
        for (const char16_t unit : value) {
            // Without `unicode` only the low byte is kept, so units above 0xFF do not survive.
            data.push_back(static_cast<std::uint8_t>(unit));
            if (unicode) data.push_back(static_cast<std::uint8_t>(unit >> 8));
        }
        // The terminator is as wide as a character. "AB" takes 3 bytes padded to 4, or 6 padded to
        // 8 as UTF-16.
        data.push_back(0);
        if (unicode) data.push_back(0);
        while ((data.size() - start) % 4 != 0)
            data.push_back(0);
        // The length is the caller's and is not derived from `value`; the default -1 goes out as
        // FF FF FF FF.
        put_u32(data, static_cast<std::uint32_t>(length));
        put_u32(data, 1);
        for (const double value_of : {height, 1.0, 0.0, 1.0})
            put_f64(data, value_of);
        for (int i = 0; i < 5; ++i)
            put_u32(data, 0);
        // Each font name is empty: its NUL and three bytes of padding make one zero word.
        for (int i = 0; i < 2; ++i)
            put_u32(data, 0);
        return primitive(unicode ? 38 : 11, data);
    }
    // LWPOLYLINE (33): the byte count of the polyline's bit-coded fields, then the fields.
    ProxyGraphicsWriter& lwpolyline(const Bytes& fields) {
        Bytes data;
        // The count is taken before padding, so a reader can tell the fields from the filler: 5
        // bytes of fields write a count of 5, then three zeros, for 12 bytes of data.
        put_u32(data, static_cast<std::uint32_t>(fields.size()));
        data.insert(data.end(), fields.begin(), fields.end());
        pad(data);
        return primitive(33, data);
    }
    ProxyGraphicsWriter& value(std::int32_t type, std::int32_t value) {
        Bytes data;
        put_u32(data, static_cast<std::uint32_t>(value));
        return primitive(type, data);
    }
    // The values go out in the order Matrix4 stores them, with no transposing. Nothing checks that
    // each push() is matched by a pop().
    ProxyGraphicsWriter& push(const Matrix4& m) {
        Bytes data;
        for (const double v : m.values)
            put_f64(data, v);
        return primitive(29, data);
    }
    ProxyGraphicsWriter& pop() { return primitive(31, {}); }

    // The stream: its size and count (or `stated_count` in place of the count) and the primitives.
    Bytes bytes(std::optional<std::uint32_t> stated_count = std::nullopt) const {
        // The size includes these eight header bytes, so an empty writer gives 8 and 0.
        // `stated_count` changes the count alone; the size still matches the bytes.
        Bytes out;
        put_u32(out, static_cast<std::uint32_t>(primitives_.size() + 8));
        put_u32(out, stated_count.value_or(count_));
        out.insert(out.end(), primitives_.begin(), primitives_.end());
        return out;
    }

    static void put_u32(Bytes& out, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    static void put_f64(Bytes& out, double v) {
        // Copying the bit pattern keeps every value exact, negative zero and NaN included.
        const auto bits = std::bit_cast<std::uint64_t>(v);
        for (int i = 0; i < 8; ++i)
            out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
    static void put_point(Bytes& out, const Point3& p) {
        put_f64(out, p.x);
        put_f64(out, p.y);
        put_f64(out, p.z);
    }
    static void put_vector(Bytes& out, const Vector3& v) { put_point(out, {v.x, v.y, v.z}); }
    // Alignment is measured from the start of `out`, so this suits a primitive's own data buffer.
    // primitive() itself does not pad.
    static void pad(Bytes& out) {
        while (out.size() % 4 != 0)
            out.push_back(0);
    }

private:
    Bytes primitives_;
    std::uint32_t count_ = 0;
};

}  // namespace cad::test
