/*
 * Walks the entities and objects of a document and tallies them by type name. One tally also adds
 * the sub-records that the model folds into their parent entity (attributes, vertices, sequence
 * ends), so its totals can stand beside a count of the records in a file. The other keeps just the
 * records stored unread, and a formatter turns a tally into one line of text. The maps are
 * ordered, which fixes the order of the names in that text.
 */
#include "core/dxf/entities/entity_counts.h"

#include <iterator>
#include <variant>

#include "core/dxf/entities/special_entities.h"
#include "core/model/entity_names.h"

namespace cad {

namespace {

// Unknown and add-on records by the name they were read under, every other entity by its record name.
std::string_view counted_name(const Entity& entity) {
    if (const auto* unknown = std::get_if<UnknownEntity>(&entity)) return unknown->type_name;
    if (const auto* extended = std::get_if<ExtendedEntity>(&entity)) {
        // An extended entity may give an empty name; it then falls through to the record name at
        // the end.
        const std::string_view name = dxf_extended_entity_name(*extended);
        if (!name.empty()) return name;
    }
    if (const auto* surface = std::get_if<Surface>(&entity)) {
        static constexpr std::string_view SURFACE_NAMES[] = {
            "SURFACE",         "PLANESURFACE", "EXTRUDEDSURFACE", "LOFTEDSURFACE",
            "REVOLVEDSURFACE", "SWEPTSURFACE", "NURBSURFACE"};
        // The kind indexes the seven names above, so a kind of 7 or more counts under the record
        // name instead of reading past the array.
        if (surface->surface_kind < std::size(SURFACE_NAMES)) return SURFACE_NAMES[surface->surface_kind];
    }
    return entity_record_name(entity);
}

}  // namespace

std::map<std::string, std::uint64_t> dxf_entity_counts(const Document& document) {
    std::map<std::string, std::uint64_t> counts;
    auto add = [&counts](std::string_view name, std::uint64_t n) {
        // Indexing the map would create an entry of 0, for example a "VERTEX" line for a polyline
        // without vertices.
        if (n == 0) return;
        counts[std::string(name)] += n;
    };
    const std::string_view attrib = entity_form_name(EntityKind::Attribute).record_name;
    const std::string_view seqend = entity_form_name(EntityKind::Seqend).record_name;
    for (const EntityNode& node : document.entities) {
        if (!node) continue;
        const Entity& entity = *node;
        add(counted_name(entity), 1);
        if (const auto* insert = std::get_if<Insert>(&entity)) {
            add(attrib, insert->attributes.size());
            // An insert with 3 attributes adds 1 under its own name, 3 attributes and 1 sequence
            // end; one without attributes adds only itself.
            if (!insert->attributes.empty()) add(seqend, 1);
        } else if (const auto* p2 = std::get_if<Polyline2D>(&entity)) {
            add(VERTEX_RECORD_NAME, p2->vertices.size());
            // Unlike an insert, a polyline counts its sequence end even when it has no vertices.
            add(seqend, 1);
        } else if (const auto* p3 = std::get_if<Polyline3D>(&entity)) {
            add(VERTEX_RECORD_NAME, p3->vertices.size());
            add(seqend, 1);
        } else if (const auto* mesh = std::get_if<PolygonMesh>(&entity)) {
            add(VERTEX_RECORD_NAME, mesh->vertices.size());
            add(seqend, 1);
        } else if (const auto* face = std::get_if<PolyfaceMesh>(&entity)) {
            // The faces are vertex records too: 8 vertices and 6 faces add 14.
            add(VERTEX_RECORD_NAME, face->vertices.size() + face->faces.size());
            add(seqend, 1);
        }
    }
    return counts;
}

UnknownRecordCounts unknown_record_counts(const Document& document) {
    UnknownRecordCounts counts;
    for (const EntityNode& node : document.entities) {
        if (!node) continue;
        const Entity& entity = *node;
        if (const auto* unknown = std::get_if<UnknownEntity>(&entity)) ++counts.entities[unknown->type_name];
    }
    for (const auto& [key, object] : document.objects) {
        if (const auto* unknown = std::get_if<Unknown>(&object)) ++counts.objects[unknown->type_name];
    }
    return counts;
}

std::string unknown_record_list(const std::map<std::string, std::uint64_t>& counts) {
    if (counts.empty()) return "none";
    std::string out;
    for (const auto& [name, count] : counts) {
        // The separator goes before each item but the first, so none trails.
        if (!out.empty()) out += ", ";
        out += name;
        out += ": ";
        out += std::to_string(count);
    }
    return out;
}

}  // namespace cad
