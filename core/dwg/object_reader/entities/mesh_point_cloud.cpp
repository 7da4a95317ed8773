/*
 * Decodes MESH, POINTCLOUD and POINTCLOUDEX records and builds their entities. A mesh goes through
 * a plain decoded struct and a separate build step that converts indices and joins creases to
 * edges; the point clouds are decoded straight into their model types and wrapped in an extended
 * entity. All reads advance the same streams, so they must follow the record order exactly. The
 * decoders create no errors: a count that is negative or too large for the remaining data is cut,
 * and decoding goes on with fewer items.
 */
#include "core/dwg/object_reader/entities/mesh_point_cloud.h"

#include <utility>

#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/dwg_fields.h"
#include "core/model/reader_lookups.h"

namespace cad {

namespace {

// The smallest BL is its two-bit prefix with no data behind it.
constexpr std::uint64_t MESH_MIN_BITS_BL = 2;
constexpr std::uint64_t MESH_MIN_BITS_3BD = 3 * DWG_MIN_BITS_BD;
// A point-cloud boundary: its flag and type at the least.
constexpr std::uint64_t MESH_MIN_BITS_CLOUD_BOUNDARY = 1 + 2;
// A POINTCLOUDEX item: type, two flags, nine values and a point count at the least.
constexpr std::uint64_t MESH_MIN_BITS_CLOUD_ITEM = 2 + 2 + 9 * DWG_MIN_BITS_BD + MESH_MIN_BITS_BL;

// The signed view matters for counts: 0xFFFFFFFF becomes -1, which bounds to no items instead of
// the maximum.
std::int32_t mesh_read_bl(DwgStreamSet& streams) {
    return static_cast<std::int32_t>(dwg_read_bit_long(streams.main));
}

// The one place where mesh counts meet the item cap and the bits left. A count of 1000 items of 6
// bits with 60 bits remaining yields 10. The bits are measured at the call, so the count itself
// must have been read before.
std::uint32_t mesh_bounded(DwgStreamSet& streams, std::int64_t count, std::uint64_t item_bits) {
    return dwg_bounded_count(count, DWG_MAX_MESH_ITEMS, dwg_main_bits_left(streams), item_bits);
}

// Callers pass the count read in the same expression; the argument is evaluated before the body
// runs, so the stream already stands at the first point.
std::vector<Point3> mesh_read_3bd_points(DwgStreamSet& streams, std::int32_t count) {
    const std::uint32_t n = mesh_bounded(streams, count, MESH_MIN_BITS_3BD);
    std::vector<Point3> points;
    points.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i)
        points.push_back(dwg_read_3bd(streams.main));
    return points;
}

Vector3 mesh_read_vector(DwgStreamSet& streams) {
    const Point3 p = dwg_read_3bd(streams.main);
    return {p.x, p.y, p.z};
}

// The type decides the layout, so it has to be read before the points and again steers what
// follows them.
PointCloudBoundary mesh_read_cloud_boundary(DwgStreamSet& streams) {
    PointCloudBoundary boundary;
    boundary.flag = dwg_read_bit(streams.main) != 0;
    boundary.type = static_cast<std::int16_t>(dwg_read_bit_short(streams.main));
    // Only type 3 stores a point count. Every other type has exactly two points and no count, and
    // reading one would consume the start of the first point.
    const std::uint32_t n =
        boundary.type == 3 ? mesh_bounded(streams, mesh_read_bl(streams), 2 * DWG_MIN_BITS_RD) : 2;
    boundary.points.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i)
        boundary.points.push_back(dwg_read_2rd(streams.main));
    // The two limits exist only for type 1; other types leave them at their defaults.
    if (boundary.type == 1) {
        boundary.lower = dwg_read_bit_double(streams.main);
        boundary.upper = dwg_read_bit_double(streams.main);
    }
    return boundary;
}

// Reads one item of an extended point cloud: its fixed part, then a counted vertex list, so items
// differ in length and can only be reached one after the other.
PointCloudClipBoundary mesh_read_cloud_item(DwgStreamSet& streams) {
    PointCloudClipBoundary item;
    item.type = static_cast<std::int16_t>(dwg_read_bit_short(streams.main));
    item.flag_1 = dwg_read_bit(streams.main) != 0;
    item.flag_2 = dwg_read_bit(streams.main) != 0;
    item.point = dwg_read_3bd(streams.main);
    item.first_direction = mesh_read_vector(streams);
    item.second_direction = mesh_read_vector(streams);
    item.vertices = mesh_read_3bd_points(streams, mesh_read_bl(streams));
    return item;
}

}  // namespace

// Reads the mesh as a chain of counted lists. The face list is the exception: its count covers
// numbers, not faces, and the loop must also pick up the edge count that follows.
Result<DecodedMesh> decode_mesh(DwgStreamSet& streams) {
    DecodedMesh d;
    // 1.
    d.version = static_cast<std::int16_t>(dwg_read_bit_short(streams.main));
    d.blend_crease = dwg_read_bit(streams.main) != 0;
    d.subdivision_level = mesh_read_bl(streams);
    // 2.
    d.vertices = mesh_read_3bd_points(streams, mesh_read_bl(streams));
    // 3. The face data counts 32-bit numbers, each taking at least one BL.
    const std::uint32_t face_data = mesh_bounded(streams, mesh_read_bl(streams), MESH_MIN_BITS_BL);
    // 4. Faces until the counter reaches the face data size; the value read then is the edge
    // count, so it is read exactly once, also with no face data at all.
    std::uint64_t j = 0;
    // Declared outside the loop because the last value read there is still needed as the edge
    // count.
    std::int32_t n = 0;
    // With a face data size of 8 and two triangles, the counter goes 0, 4, 8; the third pass reads
    // one more number, sees 8 and leaves with that number as the edge count.
    for (;;) {
        n = mesh_read_bl(streams);
        // The test has to come after the read; in front of it, the edge count would stay unread
        // and the edge list would start one number too early.
        if (j >= face_data) break;
        // A negative size becomes 0 and gives an empty face. The counter still rises by one, so
        // the loop makes at most one pass more than the face data size.
        const std::uint32_t size = mesh_bounded(streams, n, MESH_MIN_BITS_BL);
        std::vector<std::int32_t>& face = d.faces.emplace_back();
        face.reserve(size);
        for (std::uint32_t i = 0; i < size; ++i)
            face.push_back(mesh_read_bl(streams));
        // The extra one is the size number itself, which belongs to the face data.
        j += std::uint64_t{size} + 1;
    }
    // 5.
    const std::uint32_t edges = mesh_bounded(streams, n, 2 * MESH_MIN_BITS_BL);
    d.edges.reserve(edges);
    for (std::uint32_t i = 0; i < edges; ++i) {
        // Read in a statement of its own, since two reads as arguments of one call could run in
        // either order and swap the ends of the edge.
        const std::int32_t first = mesh_read_bl(streams);
        d.edges.emplace_back(first, mesh_read_bl(streams));
    }
    // 6.
    const std::uint32_t creases = mesh_bounded(streams, mesh_read_bl(streams), DWG_MIN_BITS_BD);
    // This count is independent of the edge count and is not compared with it here; the two lists
    // are matched up in the build step.
    d.creases.reserve(creases);
    for (std::uint32_t i = 0; i < creases; ++i)
        d.creases.push_back(dwg_read_bit_double(streams.main));
    // 7.
    d.trailing_value = mesh_read_bl(streams);
    return d;
}

// Reads one of three layouts: a list of file names when their count is positive, otherwise the
// extents and axes, and from AC1027 on also handles, flags, values and boundaries.
Result<PointCloudEntity> decode_point_cloud(DwgStreamSet& streams, DwgVersion version) {
    PointCloudEntity cloud;
    PointCloudDetails& details = *cloud.details;
    details.value_70 = static_cast<std::int16_t>(dwg_read_bit_short(streams.main));
    cloud.origin = dwg_read_3bd(streams.main);
    cloud.source = dwg_read_set_text(streams);
    const std::int32_t file_count = mesh_read_bl(streams);
    // Zero or negative takes the long layout; a negative count is not an error.
    if (file_count > 0) {
        // Only the file names follow; everything else keeps its default.
        const std::uint32_t n =
            dwg_bounded_count(file_count, DWG_MAX_MESH_ITEMS, dwg_text_bits_left(streams), DWG_MIN_BITS_T);
        // The names lie among the texts, so their number was bounded by the text bits, not by
        // those of the main stream.
        details.texts.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i)
            details.texts.push_back(dwg_read_set_text(streams));
        return cloud;
    }
    cloud.extents_min = dwg_read_3bd(streams.main);
    cloud.extents_max = dwg_read_3bd(streams.main);
    details.value_92 = static_cast<std::int64_t>(dwg_read_bit_long_long(streams.main));
    details.text_3 = dwg_read_set_text(streams);
    details.point_13 = dwg_read_3bd(streams.main);
    details.axes.x = mesh_read_vector(streams);
    details.axes.y = mesh_read_vector(streams);
    details.axes.z = mesh_read_vector(streams);
    // Older records end here. Reading on would take bits that belong to no field of theirs.
    if (version < DwgVersion::AC1027) return cloud;
    cloud.definition = read_handle_reference(streams);
    cloud.reactor = read_handle_reference(streams);
    details.flag_290 = dwg_read_bit(streams.main) != 0;
    details.value_71 = static_cast<std::int16_t>(dwg_read_bit_short(streams.main));
    // The number of values is the fixed size of the array; no count is stored for them.
    for (double& value : details.values)
        value = dwg_read_bit_double(streams.main);
    details.flag_2 = dwg_read_bit(streams.main) != 0;
    const std::uint32_t boundaries =
        mesh_bounded(streams, mesh_read_bl(streams), MESH_MIN_BITS_CLOUD_BOUNDARY);
    details.boundaries.reserve(boundaries);
    for (std::uint32_t i = 0; i < boundaries; ++i)
        details.boundaries.push_back(mesh_read_cloud_boundary(streams));
    return cloud;
}

// Reads an extended point cloud, whose record either ends with a list of items or, without items,
// goes on with single values. The flags are spread over the record: index 0 before the handles, 1
// and 2 after the name, 3 to 5 at the very end.
Result<PointCloudExEntity> decode_point_cloud_ex(DwgStreamSet& streams) {
    PointCloudExEntity cloud;
    PointCloudExDetails& details = *cloud.details;
    details.value_70 = static_cast<std::int16_t>(dwg_read_bit_short(streams.main));
    details.point_a = dwg_read_3bd(streams.main);
    details.point_b = dwg_read_3bd(streams.main);
    details.point_c = dwg_read_3bd(streams.main);
    details.axes.x = mesh_read_vector(streams);
    details.axes.y = mesh_read_vector(streams);
    details.axes.z = mesh_read_vector(streams);
    details.flags[0] = dwg_read_bit(streams.main) != 0;
    cloud.definition = read_handle_reference(streams);
    cloud.reactor = read_handle_reference(streams);
    cloud.name = dwg_read_set_text(streams);
    details.flags[1] = dwg_read_bit(streams.main) != 0;
    details.flags[2] = dwg_read_bit(streams.main) != 0;
    const std::int32_t item_count = mesh_read_bl(streams);
    // A count of zero or less means the single values follow, so this test chooses the layout as
    // well as the number of items.
    if (item_count > 0) {
        // Only the items follow; the values between stay at their defaults.
        const std::uint32_t n = mesh_bounded(streams, item_count, MESH_MIN_BITS_CLOUD_ITEM);
        cloud.boundaries.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i)
            cloud.boundaries.push_back(mesh_read_cloud_item(streams));
        return cloud;
    }
    details.value_90 = mesh_read_bl(streams);
    details.value_91 = mesh_read_bl(streams);
    details.value_71_first = static_cast<std::int16_t>(dwg_read_bit_short(streams.main));
    // The array size fixes how many texts are read, so changing that size would shift the later
    // texts.
    for (std::string& text : details.texts)
        text = dwg_read_set_text(streams);
    details.value_40 = dwg_read_bit_double(streams.main);
    details.value_41 = dwg_read_bit_double(streams.main);
    details.third_number = mesh_read_bl(streams);
    details.fourth_number = mesh_read_bl(streams);
    details.value_71_later = static_cast<std::int16_t>(dwg_read_bit_short(streams.main));
    details.value_72 = static_cast<std::int16_t>(dwg_read_bit_short(streams.main));
    for (std::size_t i = 3; i < 6; ++i)
        details.flags[i] = dwg_read_bit(streams.main) != 0;
    return cloud;
}

// Consumes the decoded mesh: the vertices are moved out, the faces are widened to 64-bit indices
// and the edges are rebuilt with their creases. Indices are not compared with the number of
// vertices, so users of the mesh must expect out-of-range values.
Mesh dwg_build_mesh(DecodedMesh&& d, EntityCommon&& common) {
    Mesh mesh = default_mesh();
    mesh.common = std::move(common);
    mesh.version = static_cast<std::uint16_t>(d.version);
    mesh.blend_crease = d.blend_crease;
    // The bits are kept as they are: a stored -1 becomes 4294967295, not 0.
    mesh.subdivision_level = static_cast<std::uint32_t>(d.subdivision_level);
    mesh.vertices = std::move(d.vertices);
    mesh.faces.reserve(d.faces.size());
    for (const std::vector<std::int32_t>& face : d.faces) {
        // Indices widened with their sign: -1 stays all bits set.
        std::vector<std::uint64_t>& indices = mesh.faces.emplace_back();
        indices.reserve(face.size());
        for (const std::int32_t index : face)
            indices.push_back(static_cast<std::uint64_t>(static_cast<std::int64_t>(index)));
    }
    // Joins the two separately counted lists, so that each edge of the mesh carries its own
    // crease.
    const auto edges = mesh_edges_with_creases(d.edges, d.creases, 0);
    mesh.edges.reserve(edges.size());
    for (const auto& [crease, first, second] : edges)
        mesh.edges.push_back(
            MeshEdge{crease, static_cast<std::uint64_t>(first), static_cast<std::uint64_t>(second)});
    mesh.trailing_value = d.trailing_value;
    return mesh;
}

// The decoded mesh is moved into the build step and must not be used after it.
Result<Entity> dwg_mesh_arm(DwgStreamSet& streams, EntityCommon&& common, const DwgEntityArmContext&) {
    auto decoded = decode_mesh(streams);
    if (!decoded) return std::move(decoded).error();
    return Entity(dwg_build_mesh(std::move(*decoded), std::move(common)));
}

Result<Entity> dwg_point_cloud_arm(DwgStreamSet& streams, EntityCommon&& common,
                                   const DwgEntityArmContext& context) {
    auto decoded = decode_point_cloud(streams, context.version);
    if (!decoded) return std::move(decoded).error();
    // The common part is set after wrapping, because it belongs to the outer extended entity and
    // not to the point cloud inside.
    ExtendedEntity entity = new_extended_entity(std::move(*decoded));
    entity.common = std::move(common);
    return Entity(std::move(entity));
}

// Unlike the plain point cloud, the layout here does not depend on the file version, so the
// context is unused.
Result<Entity> dwg_point_cloud_ex_arm(DwgStreamSet& streams, EntityCommon&& common,
                                      const DwgEntityArmContext&) {
    auto decoded = decode_point_cloud_ex(streams);
    if (!decoded) return std::move(decoded).error();
    ExtendedEntity entity = new_extended_entity(std::move(*decoded));
    entity.common = std::move(common);
    return Entity(std::move(entity));
}

}  // namespace cad
