/*
 * Decodes the bodies of the polyline family of DWG entity records and turns them into model
 * entities. Each decode function reads its fields in stream order and, for the 2D, 3D, mesh and
 * polyface kinds, then reads the owned vertex handles, whose number depends on a field just
 * decoded. The arm functions wrap the decoders: they pass on a failed decode, otherwise start from
 * a default entity, fill it and hand the owned handles to the caller. Vertices come from records
 * of their own, so those four kinds leave their arms without any read vertices, and
 * dwg_join_polyline_vertices adds them afterwards. A lightweight polyline carries its vertices in
 * its own record and needs no join.
 */
#include "core/dwg/object_reader/entities/polylines.h"

#include <algorithm>
#include <utility>

#include "core/dwg/object_reader/dwg_fields.h"

namespace cad {

namespace {

// Counts read from a record are clamped into 0 to this.
constexpr std::int64_t MAX_ITEMS = 100000;

// A count clamped into 0 to 100000 and bounded by the items of at least `item_bits` bits each
// that the stream still holds.
std::size_t bounded_count(std::int32_t count, const DwgBitReader& r, std::uint64_t item_bits) {
    // Widening to 64 bits comes before the clamp, and the clamp before the cast to unsigned, so a
    // negative count ends as 0 and not as a huge number. With 400 bits left and 4 bits an item, a
    // count of 250000 is clamped to 100000 and then cut to 100. The division drops a partial last
    // item, and item_bits must not be 0.
    const std::int64_t clamped = std::clamp<std::int64_t>(count, 0, MAX_ITEMS);
    return static_cast<std::size_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(clamped), dwg_bits_left(r) / item_bits));
}

// The handles after a polyline's fields: before AC1018 its first and last vertex, from AC1018 on
// each of its `owned_count` vertices; then its SEQEND. A count beyond what the record holds reads
// what it holds and leaves the record told as cut short, as does a record too short for the
// handles.
DwgOwnedHandles read_owned_vertex_handles(DwgStreamSet& streams, std::int32_t owned_count) {
    DwgOwnedHandles owned;
    if (streams.header.version < DwgVersion::AC1018) {
        // Tells the user of the handles that members holds the two ends of a run and not the full
        // list of vertices.
        owned.run = true;
        const Handle first = read_handle_reference(streams);
        const Handle last = read_handle_reference(streams);
        owned.members = {first, last};
    } else {
        // owned_count is filled by a row that applies from R2004 on, the same versions that reach
        // this branch. The reserve and the read below use the bounded n, not the stored count, so
        // a damaged count cannot ask for a huge allocation.
        const std::uint64_t n = dwg_held_handle_count(streams, owned_count, MAX_ITEMS);
        owned.members.reserve(static_cast<std::size_t>(n));
        read_handle_references(streams, static_cast<std::size_t>(n), owned.members);
    }
    // Read after the members in both branches, because handle references are taken from the stream
    // one after another.
    owned.seqend = read_handle_reference(streams);
    return owned;
}

// The rows stand in the order the fields are stored, so moving one shifts the reading of those
// after it. owned_count is the last, and its version range has to agree with the AC1018 test in
// read_owned_vertex_handles.
constexpr DwgField<DecodedPolyline2D> POLYLINE_2D_ROWS[] = {
    {DwgCode::BS, DWG_EVERY_VERSION, &DecodedPolyline2D::flags, 70},
    {DwgCode::BS, DWG_EVERY_VERSION, &DecodedPolyline2D::curve_type, 75},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedPolyline2D::start_width, 40},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedPolyline2D::end_width, 41},
    {DwgCode::BT, DWG_EVERY_VERSION, &DecodedPolyline2D::thickness, 39},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedPolyline2D::elevation, 30},
    {DwgCode::BE, DWG_EVERY_VERSION, &DecodedPolyline2D::extrusion, 210},
    {DwgCode::BL, DWG_R2004_ON, &DecodedPolyline2D::owned_count},
};
// A table that fails the check stops the build instead of misreading records at run time.
static_assert(dwg_fields_valid(POLYLINE_2D_ROWS));

// The two bytes stay apart here; dwg_polyline_3d_arm merges them into one flag word.
constexpr DwgField<DecodedPolyline3D> POLYLINE_3D_ROWS[] = {
    {DwgCode::RC, DWG_EVERY_VERSION, &DecodedPolyline3D::spline_flags},
    {DwgCode::RC, DWG_EVERY_VERSION, &DecodedPolyline3D::closed_flags},
    {DwgCode::BL, DWG_R2004_ON, &DecodedPolyline3D::owned_count},
};
static_assert(dwg_fields_valid(POLYLINE_3D_ROWS));

// The handles are counted by owned_count and not by the product of m_count and n_count.
constexpr DwgField<DecodedPolylineMesh> POLYLINE_MESH_ROWS[] = {
    {DwgCode::BS, DWG_EVERY_VERSION, &DecodedPolylineMesh::flags, 70},
    {DwgCode::BS, DWG_EVERY_VERSION, &DecodedPolylineMesh::curve_type, 75},
    {DwgCode::BS, DWG_EVERY_VERSION, &DecodedPolylineMesh::m_count, 71},
    {DwgCode::BS, DWG_EVERY_VERSION, &DecodedPolylineMesh::n_count, 72},
    {DwgCode::BS, DWG_EVERY_VERSION, &DecodedPolylineMesh::m_density, 73},
    {DwgCode::BS, DWG_EVERY_VERSION, &DecodedPolylineMesh::n_density, 74},
    {DwgCode::BL, DWG_R2004_ON, &DecodedPolylineMesh::owned_count},
};
static_assert(dwg_fields_valid(POLYLINE_MESH_ROWS));

constexpr DwgField<DecodedPolylinePface> POLYLINE_PFACE_ROWS[] = {
    {DwgCode::BS, DWG_EVERY_VERSION, &DecodedPolylinePface::vertex_count, 71},
    {DwgCode::BS, DWG_EVERY_VERSION, &DecodedPolylinePface::face_count, 72},
    {DwgCode::BL, DWG_R2004_ON, &DecodedPolylinePface::owned_count},
};
static_assert(dwg_fields_valid(POLYLINE_PFACE_ROWS));

// Serves the vertices of 3D polylines, meshes and polyface meshes alike; which kind a vertex
// belongs to is settled only at the join.
constexpr DwgField<DecodedVertex3D> VERTEX_3D_ROWS[] = {
    {DwgCode::RC, DWG_EVERY_VERSION, &DecodedVertex3D::flags, 70},
    {DwgCode::BD3, DWG_EVERY_VERSION, &DecodedVertex3D::point, 10},
};
static_assert(dwg_fields_valid(VERTEX_3D_ROWS));

// The POLYLINE flag bits the 3D kind keeps in its word, as the DXF group 70 gives them.
constexpr std::uint16_t POLYLINE_CLOSED = 1;
constexpr std::uint16_t POLYLINE_SPLINE_FIT = 4;
constexpr std::uint16_t POLYLINE_3D = 8;

}  // namespace

// Lets 5, 6 and 8 through and turns other values into 0. The comparison is made on the full 16
// bits before narrowing: 261 would become 5 if it were cut to a byte first, but gives 0 here.
std::uint8_t dwg_polyline_curve_type(std::uint16_t value) {
    return (value == 5 || value == 6 || value == 8) ? static_cast<std::uint8_t>(value) : 0;
}

// The flag word decides which optional fields and counts are present. The counts are stored
// together ahead of the arrays, and the arrays follow in the same order: points, bulges, ids,
// widths. Setting raw_points forces plain double pairs even for AC1015 and later.
Result<DecodedLwPolyline> decode_lwpolyline(DwgStreamSet& streams, bool ac1015_or_later, bool raw_points) {
    DwgBitReader& m = streams.main;
    DecodedLwPolyline d;
    d.flags = dwg_read_bit_short(m);                                 // 1
    // The tests follow the stream order, not the order of the bits: 0x004, 0x008, 0x002, then
    // 0x001. A field whose bit is clear takes no bits in the stream and keeps its default in the
    // struct.
    if (d.flags & 0x004) d.constant_width = dwg_read_bit_double(m);  // 2
    if (d.flags & 0x008) d.elevation = dwg_read_bit_double(m);       // 3
    if (d.flags & 0x002) d.thickness = dwg_read_bit_double(m);       // 4
    if (d.flags & 0x001) {                                           // 5
        const double x = dwg_read_bit_double(m);
        const double y = dwg_read_bit_double(m);
        const double z = dwg_read_bit_double(m);
        d.normal = Vector3{x, y, z};
    }
    // The cast to signed lets a count with its top bit set turn negative, which bounded_count then
    // makes 0.
    const auto point_count = static_cast<std::int32_t>(dwg_read_bit_long(m));                          // 6
    const auto bulge_count = (d.flags & 0x010) ? static_cast<std::int32_t>(dwg_read_bit_long(m)) : 0;  // 7
    const auto id_count = (d.flags & 0x400) ? static_cast<std::int32_t>(dwg_read_bit_long(m)) : 0;     // 8
    const auto width_count = (d.flags & 0x020) ? static_cast<std::int32_t>(dwg_read_bit_long(m)) : 0;  // 9
    // 10: points. A DD pair takes at least 4 bits, a 2RD point 128.
    const bool chained = ac1015_or_later && !raw_points;
    // With 1280 bits left, at most 10 raw points or 320 chained ones are accepted. The chained
    // figure is a loose upper limit, since the first point is raw and takes 128 bits by itself.
    const std::size_t points = bounded_count(point_count, m, chained ? 4 : 128);
    d.vertices.resize(points);
    for (std::size_t i = 0; i < points; ++i) {
        LwVertex& v = d.vertices[i];
        // The first point has no predecessor to serve as a default, so it is stored raw even in
        // the chained form.
        if (!chained || i == 0) {
            v.x = dwg_read_raw_double(m);
            v.y = dwg_read_raw_double(m);
        } else {
            // Each coordinate defaults to the same coordinate of the previous vertex, so the
            // points must be decoded in ascending order and the previous one must be complete.
            v.x = dwg_read_bit_double_default(m, d.vertices[i - 1].x);
            v.y = dwg_read_bit_double_default(m, d.vertices[i - 1].y);
        }
    }
    // 11: bulges below both counts; surplus ones stay unread.
    const std::size_t bulges = std::min(bounded_count(bulge_count, m, 2), points);
    // Vertices past the bulge count keep the default bulge.
    for (std::size_t i = 0; i < bulges; ++i)
        d.vertices[i].bulge = dwg_read_bit_double(m);
    // 12: every id is read; those past the points are dropped.
    const std::size_t ids = bounded_count(id_count, m, 2);
    // With 4 points and 6 ids, six values are read and the last two are dropped. Stopping at the
    // fourth would make the widths start in the middle of the ids.
    for (std::size_t i = 0; i < ids; ++i) {
        const auto id = static_cast<std::int32_t>(dwg_read_bit_long(m));
        if (i < points) d.vertices[i].id = id;
    }
    // 13: widths below both counts.
    const std::size_t widths = std::min(bounded_count(width_count, m, 4), points);
    // A width item is a start and end pair, two bit doubles of at least 2 bits each, hence the 4
    // bits used in the bound.
    for (std::size_t i = 0; i < widths; ++i) {
        d.vertices[i].start_width = dwg_read_bit_double(m);
        d.vertices[i].end_width = dwg_read_bit_double(m);
    }
    return d;
}

Result<DecodedPolyline2D> decode_polyline_2d(DwgStreamSet& streams, DwgFormatFamily) {
    DecodedPolyline2D d;
    dwg_read_fields(streams, POLYLINE_2D_ROWS, d);
    // Must follow the field read, which sets owned_count. The family parameter is unused because
    // the handle layout is chosen from the version in the stream header.
    d.owned = read_owned_vertex_handles(streams, d.owned_count);
    return d;
}

Result<DecodedPolyline3D> decode_polyline_3d(DwgStreamSet& streams, DwgFormatFamily) {
    DecodedPolyline3D d;
    dwg_read_fields(streams, POLYLINE_3D_ROWS, d);
    d.owned = read_owned_vertex_handles(streams, d.owned_count);
    return d;
}

Result<DecodedPolylineMesh> decode_polyline_mesh(DwgStreamSet& streams, DwgFormatFamily) {
    DecodedPolylineMesh d;
    dwg_read_fields(streams, POLYLINE_MESH_ROWS, d);
    d.owned = read_owned_vertex_handles(streams, d.owned_count);
    return d;
}

Result<DecodedPolylinePface> decode_polyline_pface(DwgStreamSet& streams, DwgFormatFamily) {
    DecodedPolylinePface d;
    dwg_read_fields(streams, POLYLINE_PFACE_ROWS, d);
    // owned_count alone sets how many handles are read; vertex_count and face_count play no part.
    d.owned = read_owned_vertex_handles(streams, d.owned_count);
    return d;
}

// Read by hand and not from a row table, because the presence of the end width depends on the
// value of the start width, and that of the id on the family.
Result<DecodedVertex2D> decode_vertex_2d(DwgStreamSet& streams, DwgFormatFamily family) {
    DwgBitReader& m = streams.main;
    DecodedVertex2D d;
    d.flags = dwg_read_raw_char(m);
    const double x = dwg_read_bit_double(m);
    const double y = dwg_read_bit_double(m);
    const double z = dwg_read_bit_double(m);
    d.point = Point3{x, y, z};
    d.start_width = dwg_read_bit_double(m);
    // A stored -0.5 gives 0.5 for both widths and takes one bit double; a stored 0.5 is followed
    // by a second bit double for the end.
    if (d.start_width < 0.0) {
        // A negative start width stands for both widths; no end width is stored.
        d.start_width = -d.start_width;
        // Copied after the sign is turned, so both widths come out positive.
        d.end_width = d.start_width;
    } else {
        d.end_width = dwg_read_bit_double(m);
    }
    d.bulge = dwg_read_bit_double(m);
    // The id sits between bulge and tangent direction. Reading it for an older family would take
    // bits that belong to the tangent direction; there d.id keeps its default.
    if (family == DwgFormatFamily::R2010Plus) d.id = static_cast<std::int32_t>(dwg_read_bit_long(m));
    d.tangent_direction = dwg_read_bit_double(m);
    return d;
}

Result<DecodedVertex3D> decode_vertex_3d(DwgStreamSet& streams) {
    DecodedVertex3D d;
    dwg_read_fields(streams, VERTEX_3D_ROWS, d);
    return d;
}

// The cast to signed keeps negative indices: a stored 65535 becomes -1. The number of reads is
// fixed by the size of the indices array, not by a count in the record.
Result<DecodedPfaceFace> decode_vertex_pface_face(DwgStreamSet& streams) {
    DecodedPfaceFace d;
    for (std::int16_t& index : d.indices)
        index = static_cast<std::int16_t>(dwg_read_bit_short(streams.main));
    return d;
}

// ---- Arms --------------------------------------------------------------------------------------

LwPolyline dwg_build_lwpolyline(DecodedLwPolyline&& decoded, EntityCommon&& common) {
    // Starting from the default entity gives a defined value to members the record does not
    // supply.
    LwPolyline polyline = default_lwpolyline();
    polyline.common = std::move(common);
    polyline.vertices = std::move(decoded.vertices);
    polyline.constant_width = decoded.constant_width;
    polyline.elevation = decoded.elevation;
    polyline.thickness = decoded.thickness;
    polyline.normal = decoded.normal;
    // Only these two bits of the flag word reach the model; the presence bits have done their work
    // in the decoder. Flags of 0x204, for example, mean closed, with a constant width and without
    // plinegen.
    polyline.closed = (decoded.flags & 0x200) != 0;
    polyline.plinegen = (decoded.flags & 0x100) != 0;
    return polyline;
}

Result<Entity> dwg_lwpolyline_arm(DwgStreamSet& streams, EntityCommon&& common,
                                  const DwgEntityArmContext& context) {
    // Points are chained for families other than R13R14, and this arm does not ask for the raw
    // form.
    auto decoded = decode_lwpolyline(streams, context.family != DwgFormatFamily::R13R14, false);
    // common is moved from only after this check, so a failed decode leaves it intact.
    if (!decoded) return std::move(decoded).error();
    return Entity(dwg_build_lwpolyline(std::move(*decoded), std::move(common)));
}

Result<Entity> dwg_polyline_2d_arm(DwgStreamSet& streams, EntityCommon&& common,
                                   const DwgEntityArmContext& context) {
    // The handles still have to be read from the stream; this overload just discards them for
    // callers that do not join vertices.
    DwgOwnedHandles unused;
    return dwg_polyline_2d_arm(streams, std::move(common), context, unused);
}

Result<Entity> dwg_polyline_2d_arm(DwgStreamSet& streams, EntityCommon&& common,
                                   const DwgEntityArmContext& context, DwgOwnedHandles& owned) {
    auto decoded = decode_polyline_2d(streams, context.family);
    if (!decoded) return std::move(decoded).error();
    // Assigned only after a successful decode, so on failure the caller's owned keeps its earlier
    // content. The other arms with this parameter do the same.
    owned = std::move(decoded->owned);
    Polyline2D polyline = default_polyline_2d();
    polyline.common = std::move(common);
    // The flag word is taken over whole, unlike the mesh arm, which masks it.
    polyline.flags = decoded->flags;
    polyline.curve_type = dwg_polyline_curve_type(decoded->curve_type);
    polyline.start_width = decoded->start_width;
    polyline.end_width = decoded->end_width;
    polyline.thickness = decoded->thickness;
    polyline.elevation = decoded->elevation;
    polyline.normal = decoded->extrusion;
    return Entity(std::move(polyline));
}

Result<Entity> dwg_polyline_3d_arm(DwgStreamSet& streams, EntityCommon&& common,
                                   const DwgEntityArmContext& context) {
    DwgOwnedHandles unused;
    return dwg_polyline_3d_arm(streams, std::move(common), context, unused);
}

Result<Entity> dwg_polyline_3d_arm(DwgStreamSet& streams, EntityCommon&& common,
                                   const DwgEntityArmContext& context, DwgOwnedHandles& owned) {
    auto decoded = decode_polyline_3d(streams, context.family);
    if (!decoded) return std::move(decoded).error();
    owned = std::move(decoded->owned);
    Polyline3D polyline = default_polyline_3d();
    polyline.common = std::move(common);
    // The word holds what a DXF POLYLINE's group 70 gives: 3D, closed and spline-fit.
    polyline.flags = POLYLINE_3D;
    // With closed_flags 1 and spline_flags 5 the word becomes 8 + 1 + 4 = 13 and dwg_byte 5. A
    // nonzero spline_flags outside 5, 6 and 8 still sets the spline-fit bit but leaves dwg_byte at
    // 0.
    if (decoded->closed_flags & 0x01) polyline.flags |= POLYLINE_CLOSED;
    if (decoded->spline_flags != 0) polyline.flags |= POLYLINE_SPLINE_FIT;
    polyline.dwg_byte = dwg_polyline_curve_type(decoded->spline_flags);
    return Entity(std::move(polyline));
}

Result<Entity> dwg_polyline_mesh_arm(DwgStreamSet& streams, EntityCommon&& common,
                                     const DwgEntityArmContext& context) {
    DwgOwnedHandles unused;
    return dwg_polyline_mesh_arm(streams, std::move(common), context, unused);
}

Result<Entity> dwg_polyline_mesh_arm(DwgStreamSet& streams, EntityCommon&& common,
                                     const DwgEntityArmContext& context, DwgOwnedHandles& owned) {
    auto decoded = decode_polyline_mesh(streams, context.family);
    if (!decoded) return std::move(decoded).error();
    owned = std::move(decoded->owned);
    PolygonMesh mesh = default_polygon_mesh();
    mesh.common = std::move(common);
    // The mask clears bits 0x08 and 0x40 and those above 0x80, so 0x51 becomes 0x11. 0x08 is the
    // bit that marks a 3D polyline in the same word.
    mesh.flags = static_cast<std::uint16_t>(decoded->flags & 0xB7U);
    mesh.m_count = decoded->m_count;
    mesh.n_count = decoded->n_count;
    mesh.m_density = decoded->m_density;
    mesh.n_density = decoded->n_density;
    mesh.surface_type = dwg_polyline_curve_type(decoded->curve_type);
    return Entity(std::move(mesh));
}

Result<Entity> dwg_polyline_pface_arm(DwgStreamSet& streams, EntityCommon&& common,
                                      const DwgEntityArmContext& context) {
    DwgOwnedHandles unused;
    return dwg_polyline_pface_arm(streams, std::move(common), context, unused);
}

Result<Entity> dwg_polyline_pface_arm(DwgStreamSet& streams, EntityCommon&& common,
                                      const DwgEntityArmContext& context, DwgOwnedHandles& owned) {
    // The counts are read and dropped: the vertex and face records give the mesh its lists.
    auto decoded = decode_polyline_pface(streams, context.family);
    if (!decoded) return std::move(decoded).error();
    // The handles cover vertices and faces together, as both are stored as vertex records; the
    // join separates them by record form.
    owned = std::move(decoded->owned);
    PolyfaceMesh mesh = default_polyface_mesh();
    mesh.common = std::move(common);
    return Entity(std::move(mesh));
}

Result<DwgVertexRecord> dwg_vertex_2d_arm(DwgStreamSet& streams, EntityCommon&& common,
                                          const DwgEntityArmContext& context) {
    auto decoded = decode_vertex_2d(streams, context.family);
    if (!decoded) return std::move(decoded).error();
    // Only the handle is kept from the common data of a 2D vertex; the 3D and face arms carry the
    // whole of it along.
    decoded->handle = common.handle;
    return DwgVertexRecord{std::move(*decoded)};
}

Result<DwgVertexRecord> dwg_vertex_3d_arm(DwgStreamSet& streams, EntityCommon&& common,
                                          const DwgEntityArmContext&) {
    auto decoded = decode_vertex_3d(streams);
    if (!decoded) return std::move(decoded).error();
    // Copied out before the next line moves common into the record.
    decoded->handle = common.handle;
    return DwgVertexRecord{DwgVertexRecord::Vertex3D{std::move(common), *decoded}};
}

Result<DwgVertexRecord> dwg_vertex_pface_face_arm(DwgStreamSet& streams, EntityCommon&& common,
                                                  const DwgEntityArmContext&) {
    auto decoded = decode_vertex_pface_face(streams);
    if (!decoded) return std::move(decoded).error();
    decoded->handle = common.handle;
    return DwgVertexRecord{DwgVertexRecord::Face{std::move(common), *decoded}};
}

// Finds the handle in whichever of the three forms the record holds, so records can be matched
// with owned handles without knowing their kind.
Handle dwg_vertex_record_handle(const DwgVertexRecord& record) {
    if (const auto* v2 = std::get_if<DecodedVertex2D>(&record.form)) return v2->handle;
    if (const auto* v3 = std::get_if<DwgVertexRecord::Vertex3D>(&record.form)) return v3->vertex.handle;
    // Reached only when the first two tests fail. A fourth form added to the variant would make
    // this std::get throw, so it needs its own test above.
    return std::get<DwgVertexRecord::Face>(record.form).face.handle;
}

// ---- Join --------------------------------------------------------------------------------------

void dwg_join_polyline_vertices(Entity& polyline, std::vector<DwgVertexRecord>&& records) {
    // The entity's type picks the record form that is taken; records of other forms are skipped
    // without an error. Vertices keep the order of the records, so the caller must pass them in
    // polyline order.
    if (auto* p2 = std::get_if<Polyline2D>(&polyline.as_variant())) {
        std::vector<Polyline2DVertex> vertices;
        vertices.reserve(records.size());
        for (const DwgVertexRecord& record : records)
            if (const auto* v = std::get_if<DecodedVertex2D>(&record.form))
                vertices.push_back(Polyline2DVertex{v->point, v->start_width, v->end_width, v->bulge,
                                                    v->tangent_direction, static_cast<std::uint32_t>(v->id),
                                                    v->flags});
        // Replaces the vertices already present, as the 3D and mesh branches do, whereas the
        // polyface branch appends to its lists.
        p2->vertices = std::move(vertices);
    } else if (auto* p3 = std::get_if<Polyline3D>(&polyline.as_variant())) {
        std::vector<Polyline3DVertex> vertices;
        vertices.reserve(records.size());
        for (const DwgVertexRecord& record : records)
            if (const auto* v = std::get_if<DwgVertexRecord::Vertex3D>(&record.form))
                vertices.push_back(Polyline3DVertex{std::string(), v->vertex.handle, v->vertex.point,
                                                    static_cast<std::int32_t>(v->vertex.flags)});
        p3->vertices = std::move(vertices);
    } else if (auto* pface = std::get_if<PolyfaceMesh>(&polyline.as_variant())) {
        // The loop takes records by non-const reference because the common data is moved out of
        // them.
        for (DwgVertexRecord& record : records) {
            if (auto* v = std::get_if<DwgVertexRecord::Vertex3D>(&record.form)) {
                PolyfaceVertex vertex;
                vertex.common = std::move(v->common);
                vertex.location = v->vertex.point;
                // Clears bit 0x04 and keeps the others: 0xC4 becomes 0xC0.
                vertex.flags = static_cast<std::uint16_t>(v->vertex.flags & ~0x04U);
                pface->vertices.push_back(std::move(vertex));
            } else if (auto* f = std::get_if<DwgVertexRecord::Face>(&record.form)) {
                // Faces refer to vertices by number, so taking faces out into their own list must
                // not disturb the order of the vertices, even if the two are mixed in the records.
                PolyfaceFace face;
                face.common = std::move(f->common);
                face.indices = f->face.indices;
                pface->faces.push_back(std::move(face));
            }
        }
    } else if (auto* mesh = std::get_if<PolygonMesh>(&polyline.as_variant())) {
        std::vector<MeshVertex> vertices;
        vertices.reserve(records.size());
        for (const DwgVertexRecord& record : records) {
            if (const auto* v = std::get_if<DwgVertexRecord::Vertex3D>(&record.form)) {
                MeshVertex vertex;
                // A mesh vertex keeps just the handle and the location; its flags and the rest of
                // its common data are dropped.
                vertex.common.handle = v->vertex.handle;
                vertex.location = v->vertex.point;
                vertices.push_back(std::move(vertex));
            }
        }
        mesh->vertices = std::move(vertices);
    }
    // Done for every entity type, including one that matched no branch, so the caller's vector
    // always comes back empty and no moved-from record can be used again.
    records.clear();
}

}  // namespace cad
