#include "core/model/entity.h"

#include <array>
#include <type_traits>

namespace cad {

namespace {

template <class Record>
EntityCommon& common_of_record(Record& record) {
    if constexpr (std::is_same_v<std::remove_const_t<Record>, Dimension>) {
        return record.base().common;
    } else {
        return record.common;
    }
}

template <class Record>
const EntityCommon& common_of_record(const Record& record) {
    if constexpr (std::is_same_v<Record, Dimension>) {
        return record.base().common;
    } else {
        return record.common;
    }
}

constexpr std::array<std::string_view, ENTITY_KIND_COUNT> KIND_NAMES{
    "POINT",       "LINE",        "CIRCLE",          "ARC",
    "ELLIPSE",     "POLYLINE",    "POLYLINE",        "POLYLINE",
    "LWPOLYLINE",  "TEXT",        "MTEXT",           "SPLINE",
    "HELIX",       "DIMENSION",   "HATCH",           "SOLID",
    "3DFACE",      "INSERT",      "BLOCK",           "ENDBLK",
    "RAY",         "XLINE",       "VIEWPORT",        "ATTDEF",
    "ATTRIB",      "LEADER",      "MULTILEADER",     "MLINE",
    "MESH",        "IMAGE",       "3DSOLID",         "REGION",
    "BODY",        "SURFACE",     "ACAD_TABLE",      "TOLERANCE",
    "POLYLINE",    "WIPEOUT",     "SHAPE",           "PDFUNDERLAY",
    "SEQEND",      "OLE2FRAME",   "POLYLINE",        "LIGHT",
    "SECTIONLINE", "DRAWINGVIEW", "EXTENDED_ENTITY", "UNKNOWN",
};

constexpr std::array<std::string_view, DIMENSION_KIND_COUNT> DIMENSION_NAMES{
    "DIMENSION_ALIGNED",  "DIMENSION_LINEAR",        "DIMENSION_RADIUS",
    "DIMENSION_DIAMETER", "DIMENSION_ANGULAR_2LINE", "DIMENSION_ANGULAR_3POINT",
    "DIMENSION_ORDINATE", "ARC_DIMENSION",           "LARGE_RADIAL_DIMENSION",
};

}  // namespace

EntityCommon& entity_common(Entity& entity) {
    return std::visit([](auto& record) -> EntityCommon& { return common_of_record(record); },
                      entity.as_variant());
}

const EntityCommon& entity_common_of(const Entity& entity) {
    return std::visit([](const auto& record) -> const EntityCommon& { return common_of_record(record); },
                      entity.as_variant());
}

std::string_view dimension_kind_dxf_name(DimensionKind kind) {
    const auto index = static_cast<std::size_t>(kind);
    return index < DIMENSION_NAMES.size() ? DIMENSION_NAMES[index] : std::string_view{};
}

std::string_view entity_dxf_name(const Entity& entity) {
    if (const auto* dimension = std::get_if<Dimension>(&entity.as_variant()))
        return dimension_kind_dxf_name(dimension->dimension_kind());
    if (const auto* insert = std::get_if<Insert>(&entity.as_variant()))
        return insert_is_minsert(*insert) ? "MINSERT" : "INSERT";
    if (const auto* underlay = std::get_if<Underlay>(&entity.as_variant())) {
        switch (underlay->underlay_kind) {
            case 1:
                return "DWFUNDERLAY";
            case 2:
                return "DGNUNDERLAY";
            default:
                return "PDFUNDERLAY";
        }
    }
    return KIND_NAMES[entity.index()];
}

}  // namespace cad
