#include "core/dxf/entities/entity_counts.h"

#include <variant>

namespace cad {

namespace {

std::string_view counted_name(const Entity& entity) {
    if (const auto* dimension = std::get_if<Dimension>(&entity)) {
        const DimensionKind kind = dimension->dimension_kind();
        if (kind == DimensionKind::ArcDimension || kind == DimensionKind::LargeRadial) {
            return dimension_kind_dxf_name(kind);
        }
        return "DIMENSION";
    }
    if (const auto* solid = std::get_if<Solid>(&entity)) return solid->dwg_flag ? "TRACE" : "SOLID";
    if (std::holds_alternative<Insert>(entity)) return "INSERT";
    if (const auto* hatch = std::get_if<Hatch>(&entity)) return hatch->mpolygon ? "MPOLYGON" : "HATCH";
    if (const auto* unknown = std::get_if<UnknownEntity>(&entity)) return unknown->type_name;
    if (const auto* extended = std::get_if<ExtendedEntity>(&entity)) {
        if (const auto* record = std::get_if<RegisteredClassEntity>(&extended->data))
            return record->payload.second_name;
    }
    return entity_dxf_name(entity);
}

}  // namespace

std::map<std::string, std::uint64_t> dxf_entity_counts(const Document& document) {
    std::map<std::string, std::uint64_t> counts;
    auto add = [&counts](std::string_view name, std::uint64_t n) {
        if (n == 0) return;
        counts[std::string(name)] += n;
    };
    for (const EntityNode& node : document.entities) {
        if (!node) continue;
        const Entity& entity = *node;
        add(counted_name(entity), 1);
        if (const auto* insert = std::get_if<Insert>(&entity)) {
            add("ATTRIB", insert->attributes.size());
            if (!insert->attributes.empty()) add("SEQEND", 1);
        } else if (const auto* p2 = std::get_if<Polyline2D>(&entity)) {
            add("VERTEX", p2->vertices.size());
            add("SEQEND", 1);
        } else if (const auto* p3 = std::get_if<Polyline3D>(&entity)) {
            add("VERTEX", p3->vertices.size());
            add("SEQEND", 1);
        } else if (const auto* mesh = std::get_if<PolygonMesh>(&entity)) {
            add("VERTEX", mesh->vertices.size());
            add("SEQEND", 1);
        } else if (const auto* face = std::get_if<PolyfaceMesh>(&entity)) {
            add("VERTEX", face->vertices.size() + face->faces.size());
            add("SEQEND", 1);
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
        if (!out.empty()) out += ", ";
        out += name;
        out += ": ";
        out += std::to_string(count);
    }
    return out;
}

}  // namespace cad
