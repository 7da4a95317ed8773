/*
 * Rebuilds the lists of a MESH record from a flat run of pairs in which the same code means
 * different things in different places. Groups 92 to 95 set the current section, and that section
 * decides whether a 90 belongs to a face or an edge and whether coordinates or creases are wanted.
 * Faces and edges are assembled over several pairs, so their half-built state lives outside the
 * callback. Creases are collected apart and matched to the edges after the record has been read.
 */
#include "core/dxf/entities/mesh_reader.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/dxf/entities/entity_frame.h"

namespace cad {

namespace {

// The counted lists of a mesh come one after the other; 92 to 95 switch between them and the
// counts themselves are never trusted.
enum class MeshSection : std::uint8_t { None, Vertices, Faces, Edges, Creases };

// A face being assembled: count is the number of indices its first 90 announced, and indices holds
// those that have come since.
struct OpenFace {
    std::int64_t count = 0;
    std::vector<std::uint64_t> indices;
};

}  // namespace

Result<Mesh> dxf_read_entity_mesh(DxfPairReader& reader) {
    Mesh mesh = default_mesh();
    MeshSection section = MeshSection::None;
    DxfPointAccumulator vertex;
    std::optional<OpenFace> face;
    std::optional<std::int64_t> pending_edge;
    std::vector<double> creases;
    auto read = dxf_read_entity_record(reader, mesh.common, [&](DxfPair& pair) {
        switch (pair.code) {
            case 71:
                if (const auto v = dxf_i16(pair)) mesh.version = static_cast<std::uint16_t>(*v);
                return true;
            case 72:
                if (const auto v = dxf_i16(pair)) mesh.blend_crease = *v != 0;
                return true;
            case 91:
                // Taken as the subdivision level only before the first list, so a 91 that comes
                // later in the record cannot overwrite it.
                if (const auto v = dxf_i32(pair); v && section == MeshSection::None)
                    mesh.subdivision_level = static_cast<std::uint32_t>(*v);
                return true;
            case 92:
            case 93:
            case 94:
            case 95:
                // The number only has to be readable for the section to change; its value is not
                // used, and the lists grow with the pairs that actually arrive.
                if (dxf_i32(pair)) {
                    section = pair.code == 92   ? MeshSection::Vertices
                              : pair.code == 93 ? MeshSection::Faces
                              : pair.code == 94 ? MeshSection::Edges
                                                : MeshSection::Creases;
                }
                return true;
            case 10:
            case 20:
                if (section == MeshSection::Vertices) dxf_group_code_axis(vertex, pair);
                return true;
            case 30:
                // The 30 completes a vertex, so the coordinates must come as 10, 20, 30. Clearing
                // afterwards keeps the next vertex from reusing old axes.
                if (section == MeshSection::Vertices) {
                    dxf_group_code_axis(vertex, pair);
                    if (const auto p = dxf_accumulated_point(vertex)) mesh.vertices.push_back(*p);
                    vertex.clear();
                }
                return true;
            case 90: {
                const auto v = dxf_i32(pair);
                if (!v) return true;
                if (section == MeshSection::Faces) {
                    if (!face) {
                        face = OpenFace{*v, {}};
                        return true;
                    }
                    // Indices are stored as read; a negative one keeps its bit pattern.
                    face->indices.push_back(static_cast<std::uint64_t>(static_cast<std::int64_t>(*v)));
                    // For the values 3, 0, 1, 2 the first opens a face of three corners, and the 2
                    // fills it and moves {0, 1, 2} into the mesh. The next 90 then opens a new
                    // face.
                    if (static_cast<std::int64_t>(face->indices.size()) == face->count) {
                        mesh.faces.push_back(std::move(face->indices));
                        face.reset();
                    }
                } else if (section == MeshSection::Edges) {
                    // Two successive values make one edge: 4 is held back, and a following 7
                    // stores the edge {4, 7}.
                    if (!pending_edge) {
                        pending_edge = *v;
                        return true;
                    }
                    MeshEdge edge;
                    // The held value is a 64-bit signed integer, so -1 becomes a number with all
                    // 64 bits set, just as for face indices.
                    edge.first = static_cast<std::uint64_t>(*pending_edge);
                    edge.second = static_cast<std::uint64_t>(static_cast<std::int64_t>(*v));
                    mesh.edges.push_back(edge);
                    pending_edge.reset();
                }
                return true;
            }
            case 140:
                if (const auto v = pair.number.as_double(); v && section == MeshSection::Creases)
                    creases.push_back(*v);
                return true;
            default:
                return false;
        }
    });
    if (!read) return std::move(read).error();
    // Creases apply by position; a zero crease leaves its edge without one.
    for (std::size_t i = 0; i < creases.size() && i < mesh.edges.size(); ++i) {
        // With creases 0 and 2.5 for three edges, the second edge gets 2.5 and the other two keep
        // their default. Creases beyond the last edge are dropped by the loop condition.
        if (!(creases[i] == 0.0)) mesh.edges[i].crease = creases[i];
    }
    return mesh;
}

}  // namespace cad
