/*
 * Reads a POLYLINE header and the VERTEX records after it, then builds one of four entity kinds.
 * Everything is first gathered in one header object, because the vertices as well as the header
 * flags decide the kind. Each vertex is filed by its flags into one of three lists, and the final
 * step moves those lists and the common data into the chosen entity. The main loop also decides
 * where the polyline ends, and leaves the reader at the record that follows.
 */
#include "core/dxf/entities/polyline_reader.h"

#include <utility>

#include "core/dxf/entities/entity_frame.h"

namespace cad {

namespace {

// The flag bits of a POLYLINE and its VERTEX entities.
constexpr std::uint16_t FLAG_3D = 8;
constexpr std::uint16_t FLAG_MESH = 16;
constexpr std::uint16_t FLAG_POLYFACE = 64;
// On a VERTEX, 128 together with 64 (192) marks a polyface position, 128 alone a polyface face,
// and anything without 128 a plain vertex.
constexpr std::uint16_t VERTEX_FACE = 128;
constexpr std::uint16_t VERTEX_POLYFACE = 64;

// Keeps 5, 6 and 8 and turns any other value, such as 7 or a negative one, into 0.
std::uint16_t smooth_surface_type(std::int16_t value) {
    return (value == 5 || value == 6 || value == 8) ? static_cast<std::uint16_t>(value) : 0;
}

// Collects the whole polyline before its kind is known. The three lists stay separate so that a
// polyface mesh gets its positions and faces already sorted, while the other kinds are built from
// the plain vertices.
struct PolylineHeader {
    EntityCommon common;
    std::uint16_t flags = 0;
    double elevation = 0.0;
    double thickness = 0.0;
    double start_width = 0.0;
    double end_width = 0.0;
    std::int16_t m_count = 0;
    std::int16_t n_count = 0;
    std::int16_t m_density = 0;
    std::int16_t n_density = 0;
    std::int16_t smooth_type = 0;
    DxfPointAccumulator normal;
    std::vector<CollectedVertex> plain;
    std::vector<PolyfaceVertex> polyface_vertices;
    std::vector<PolyfaceFace> faces;
};

// The plain fields of the POLYLINE record; the normal goes through an accumulator and the other
// codes to the common entity codes.
constexpr auto POLYLINE_FIELDS = dxf_field_table<PolylineHeader>({
    dxf_real(30, &PolylineHeader::elevation),
    dxf_real(39, &PolylineHeader::thickness),
    dxf_real(40, &PolylineHeader::start_width),
    dxf_real(41, &PolylineHeader::end_width),
    dxf_short(70, &PolylineHeader::flags),
    dxf_short(71, &PolylineHeader::m_count),
    dxf_short(72, &PolylineHeader::n_count),
    dxf_short(73, &PolylineHeader::m_density),
    dxf_short(74, &PolylineHeader::n_density),
    dxf_short(75, &PolylineHeader::smooth_type),
});

// One VERTEX after its (0, "VERTEX") pair, filed into the header's lists by its flags.
Result<void> read_vertex(DxfPairReader& reader, PolylineHeader& header) {
    CollectedVertex vertex;
    // The layer of a vertex that has no 8 group.
    vertex.layer = "0";
    // 62 and 420 both write here, so the later one wins; the value is used for faces only.
    std::optional<EntityColor> color;
    auto read = dxf_for_each_record_pair(reader, [&](DxfPair& pair) -> Result<void> {
        const auto real = pair.number.as_double();
        switch (pair.code) {
            case 5:
                if (const auto h = dxf_handle_trimmed(pair.text)) vertex.handle = *h;
                break;
            case 8:
                vertex.layer = std::move(pair.text);
                break;
            case 10:
                if (real) vertex.location.x = *real;
                break;
            case 20:
                if (real) vertex.location.y = *real;
                break;
            case 30:
                if (real) vertex.location.z = *real;
                break;
            case 40:
                if (real) {
                    vertex.start_width = *real;
                    // Records that a width was given, so that an explicit 0 differs from no width
                    // at all; the 2D polyline depends on this.
                    vertex.has_start_width = true;
                }
                break;
            case 41:
                if (real) {
                    vertex.end_width = *real;
                    vertex.has_end_width = true;
                }
                break;
            case 42:
                if (real) vertex.bulge = *real;
                break;
            case 50:
                if (real) vertex.tangent_direction = *real;
                break;
            case 62:
                if (const auto c = dxf_color_of_62(pair)) color = *c;
                break;
            case 70:
                if (const auto v = dxf_i16(pair)) vertex.flags = static_cast<std::uint16_t>(*v);
                break;
            case 71:
            case 72:
            case 73:
            case 74:
                // Codes 71 to 74 map to slots 0 to 3, and the sign of the index is kept.
                if (const auto v = dxf_i16(pair))
                    vertex.face_indices[static_cast<std::size_t>(pair.code - 71)] = *v;
                break;
            case 420:
                if (const auto v = dxf_i32(pair))
                    color = color_from_true_color(static_cast<std::uint32_t>(*v));
                break;
            // Other vertex codes are ignored here and do not reach the header's common data.
            default:
                break;
        }
        return {};
    });
    if (!read) return std::move(read).error();
    // Filing waits until the whole record has been read, because the flags may come after the
    // coordinates and a failed vertex must leave no trace in the lists.
    const bool face = (vertex.flags & VERTEX_FACE) != 0;
    const bool polyface = (vertex.flags & VERTEX_POLYFACE) != 0;
    if (face && polyface) {
        PolyfaceVertex out;
        out.location = vertex.location;
        // Keeps the low byte without the bit of value 4: 196 (128 + 64 + 4) becomes 192.
        out.flags = static_cast<std::uint16_t>(vertex.flags & 0xFBU);
        header.polyface_vertices.push_back(std::move(out));
    } else if (face) {
        PolyfaceFace out;
        // The face colour, when the VERTEX gave one, is the face's own colour.
        if (color) out.common.color = *color;
        out.indices = vertex.face_indices;
        header.faces.push_back(std::move(out));
    } else {
        header.plain.push_back(std::move(vertex));
    }
    return {};
}

// Tests the kinds in a fixed order: polyface, polygon mesh, 3D, and 2D for the rest. With several
// flags set the first match wins, so 16 + 8 gives a polygon mesh. The common data and polyface
// lists are moved out, so the header is used up afterwards.
Entity finish_polyline(PolylineHeader& header) {
    const auto normal = dxf_accumulated_point(header.normal);
    // Without a normal in the record the extrusion is the Z axis.
    const Vector3 extrusion = normal ? Vector3{normal->x, normal->y, normal->z} : Vector3{0.0, 0.0, 1.0};
    // Polyface vertices or faces are enough on their own, so a header that lacks the 64 bit still
    // gives a polyface mesh.
    if ((header.flags & FLAG_POLYFACE) != 0 || !header.polyface_vertices.empty() || !header.faces.empty()) {
        PolyfaceMesh mesh = default_polyface_mesh();
        mesh.common = std::move(header.common);
        mesh.vertices = std::move(header.polyface_vertices);
        mesh.faces = std::move(header.faces);
        mesh.flags = static_cast<std::uint16_t>(header.flags & 0xFFU);
        return mesh;
    }
    if ((header.flags & FLAG_MESH) != 0) {
        PolygonMesh mesh = default_polygon_mesh();
        mesh.common = std::move(header.common);
        mesh.vertices = collect_polygon_mesh_vertices(header.plain);
        mesh.elevation = header.elevation;
        mesh.normal = extrusion;
        mesh.surface_type = smooth_surface_type(header.smooth_type);
        // Keeps the low byte without the 3D and polyface bits (8 and 64): 25 (16 + 8 + 1) becomes
        // 17.
        mesh.flags = static_cast<std::uint16_t>(header.flags & 0xB7U);
        mesh.m_count = static_cast<std::uint16_t>(header.m_count);
        mesh.n_count = static_cast<std::uint16_t>(header.n_count);
        mesh.m_density = static_cast<std::uint16_t>(header.m_density);
        mesh.n_density = static_cast<std::uint16_t>(header.n_density);
        return mesh;
    }
    if ((header.flags & FLAG_3D) != 0) {
        Polyline3D polyline = default_polyline_3d();
        polyline.common = std::move(header.common);
        polyline.vertices = collect_polyline_3d_vertices(header.plain);
        // A 3D polyline carries the header's widths and elevation as one point: 40 = 0.5, 41 =
        // 0.25 and 30 = 2 give (0.5, 0.25, 2).
        polyline.dwg_point = Point3{header.start_width, header.end_width, header.elevation};
        polyline.dwg_normal = extrusion;
        // The closed, spline-fit, closed-in-N and linetype-generation bits are read from the word.
        polyline.flags = header.flags;
        polyline.dwg_byte = static_cast<std::uint8_t>(smooth_surface_type(header.smooth_type));
        return polyline;
    }
    Polyline2D polyline = default_polyline_2d();
    polyline.common = std::move(header.common);
    polyline.vertices = collect_polyline_2d_vertices(header.plain, header.start_width, header.end_width);
    // One vertex with a width of its own, even 0, sets both polyline-wide widths to 0. The header
    // widths were already handed to the vertex collection above.
    bool own_widths = false;
    for (const CollectedVertex& v : header.plain)
        own_widths = own_widths || v.has_start_width || v.has_end_width;
    polyline.start_width = own_widths ? 0.0 : header.start_width;
    polyline.end_width = own_widths ? 0.0 : header.end_width;
    polyline.thickness = header.thickness;
    polyline.elevation = header.elevation;
    polyline.normal = extrusion;
    polyline.flags = header.flags;
    polyline.curve_type = static_cast<std::uint8_t>(smooth_surface_type(header.smooth_type));
    return polyline;
}

}  // namespace

Result<Entity> dxf_read_entity_polyline(DxfPairReader& reader) {
    PolylineHeader header;
    for (;;) {
        auto next = reader.next_pair();
        if (!next) return std::move(next).error();
        // The end of the input closes the polyline with what was read so far.
        if (!next->has_value()) break;
        DxfPair& pair = **next;
        if (pair.code == 0) {
            if (pair.text == "VERTEX") {
                auto vertex = read_vertex(reader, header);
                if (!vertex) {
                    // A lenient read loses this vertex only.
                    if (!reader.sub_record_drop() || vertex.error().is_record_fault())
                        return std::move(vertex).error();
                    // The callback receives the lost vertex's error and can still stop the read by
                    // returning one of its own. Without a callback, or on a record fault, the
                    // whole polyline fails.
                    if (auto dropped = reader.sub_record_drop()("VERTEX", vertex.error()); !dropped)
                        return std::move(dropped).error();
                }
                continue;
            }
            if (pair.text == "SEQEND") {
                // SEQEND belongs to this polyline, so its remaining pairs are consumed before the
                // loop ends.
                auto skip = dxf_skip_record_rest(reader);
                if (!skip) return std::move(skip).error();
                break;
            }
            // Any other record start belongs to the next entity, so the pair goes back for its
            // reader; a polyline without SEQEND ends this way.
            reader.push_back(std::move(pair));
            break;
        }
        // The header's own rows come first, then the axes of the normal, and only what is left
        // goes to the common codes.
        if (dxf_take_fields<POLYLINE_FIELDS>(header, pair)) continue;
        if (dxf_take_point_axis(header.normal, pair, 210)) continue;
        auto handled = dxf_read_entity_frame_code(reader, pair, header.common);
        if (!handled) return std::move(handled).error();
    }
    return finish_polyline(header);
}

}  // namespace cad
