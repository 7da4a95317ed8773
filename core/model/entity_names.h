#pragma once
// The DXF names of the entity kinds, in one table: the model's type names, the entity operations, the
// entity census and the DXF reader's routing all read it.
//
// Some kinds are written in more than one form: a dimension in one per dimension kind, an underlay in
// one per underlay kind, an insert as a plain reference or an array, a solid as a solid or a trace, a
// hatch as a hatch or an MPOLYGON. Each form has two names: the type name the entity answers to, and
// the record name that follows group 0 when the entity stands in a DXF file.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <variant>

#include "core/model/entity.h"

namespace cad {

struct EntityFormName {
    EntityKind kind;
    std::uint8_t form;             // 0, or the form of the kind (see `entity_name_form`)
    std::string_view type_name;    // `entity_dxf_name`
    std::string_view record_name;  // empty for kinds whose records bring their own name
};

// One row per kind and form, in kind order and, within a kind, in form order from 0.
inline constexpr EntityFormName ENTITY_FORM_NAMES[] = {
    {EntityKind::Point, 0, "POINT", "POINT"},
    {EntityKind::Line, 0, "LINE", "LINE"},
    {EntityKind::Circle, 0, "CIRCLE", "CIRCLE"},
    {EntityKind::Arc, 0, "ARC", "ARC"},
    {EntityKind::Ellipse, 0, "ELLIPSE", "ELLIPSE"},
    {EntityKind::Polyline, 0, "POLYLINE", "POLYLINE"},
    {EntityKind::Polyline2D, 0, "POLYLINE", "POLYLINE"},
    {EntityKind::Polyline3D, 0, "POLYLINE", "POLYLINE"},
    {EntityKind::LwPolyline, 0, "LWPOLYLINE", "LWPOLYLINE"},
    {EntityKind::Text, 0, "TEXT", "TEXT"},
    {EntityKind::MText, 0, "MTEXT", "MTEXT"},
    {EntityKind::Spline, 0, "SPLINE", "SPLINE"},
    {EntityKind::Helix, 0, "HELIX", "HELIX"},
    // Forms: the dimension kinds.
    {EntityKind::Dimension, 0, "DIMENSION_ALIGNED", "DIMENSION"},
    {EntityKind::Dimension, 1, "DIMENSION_LINEAR", "DIMENSION"},
    {EntityKind::Dimension, 2, "DIMENSION_RADIUS", "DIMENSION"},
    {EntityKind::Dimension, 3, "DIMENSION_DIAMETER", "DIMENSION"},
    {EntityKind::Dimension, 4, "DIMENSION_ANGULAR_2LINE", "DIMENSION"},
    {EntityKind::Dimension, 5, "DIMENSION_ANGULAR_3POINT", "DIMENSION"},
    {EntityKind::Dimension, 6, "DIMENSION_ORDINATE", "DIMENSION"},
    {EntityKind::Dimension, 7, "ARC_DIMENSION", "ARC_DIMENSION"},
    {EntityKind::Dimension, 8, "LARGE_RADIAL_DIMENSION", "LARGE_RADIAL_DIMENSION"},
    // Forms: read from a HATCH, from an MPOLYGON.
    {EntityKind::Hatch, 0, "HATCH", "HATCH"},
    {EntityKind::Hatch, 1, "HATCH", "MPOLYGON"},
    // Forms: a solid, a trace (the solid's trace flag).
    {EntityKind::Solid, 0, "SOLID", "SOLID"},
    {EntityKind::Solid, 1, "SOLID", "TRACE"},
    {EntityKind::Face3D, 0, "3DFACE", "3DFACE"},
    // Forms: one reference, an array of them (written as an INSERT with its counts).
    {EntityKind::Insert, 0, "INSERT", "INSERT"},
    {EntityKind::Insert, 1, "MINSERT", "INSERT"},
    {EntityKind::Block, 0, "BLOCK", "BLOCK"},
    {EntityKind::BlockEnd, 0, "ENDBLK", "ENDBLK"},
    {EntityKind::Ray, 0, "RAY", "RAY"},
    {EntityKind::XLine, 0, "XLINE", "XLINE"},
    {EntityKind::Viewport, 0, "VIEWPORT", "VIEWPORT"},
    {EntityKind::AttributeDefinition, 0, "ATTDEF", "ATTDEF"},
    {EntityKind::Attribute, 0, "ATTRIB", "ATTRIB"},
    {EntityKind::Leader, 0, "LEADER", "LEADER"},
    {EntityKind::MultiLeader, 0, "MULTILEADER", "MULTILEADER"},
    {EntityKind::MLine, 0, "MLINE", "MLINE"},
    {EntityKind::Mesh, 0, "MESH", "MESH"},
    {EntityKind::RasterImage, 0, "IMAGE", "IMAGE"},
    {EntityKind::Solid3D, 0, "3DSOLID", "3DSOLID"},
    {EntityKind::Region, 0, "REGION", "REGION"},
    {EntityKind::Body, 0, "BODY", "BODY"},
    {EntityKind::Surface, 0, "SURFACE", "SURFACE"},
    {EntityKind::Table, 0, "ACAD_TABLE", "ACAD_TABLE"},
    {EntityKind::Tolerance, 0, "TOLERANCE", "TOLERANCE"},
    {EntityKind::PolyfaceMesh, 0, "POLYLINE", "POLYLINE"},
    {EntityKind::Wipeout, 0, "WIPEOUT", "WIPEOUT"},
    {EntityKind::Shape, 0, "SHAPE", "SHAPE"},
    // Forms: the underlay kinds.
    {EntityKind::Underlay, 0, "PDFUNDERLAY", "PDFUNDERLAY"},
    {EntityKind::Underlay, 1, "DWFUNDERLAY", "DWFUNDERLAY"},
    {EntityKind::Underlay, 2, "DGNUNDERLAY", "DGNUNDERLAY"},
    {EntityKind::Seqend, 0, "SEQEND", "SEQEND"},
    {EntityKind::Ole2FrameEntity, 0, "OLE2FRAME", "OLE2FRAME"},
    {EntityKind::PolygonMesh, 0, "POLYLINE", "POLYLINE"},
    {EntityKind::Light, 0, "LIGHT", "LIGHT"},
    {EntityKind::SectionLine, 0, "SECTIONLINE", "SECTIONLINE"},
    {EntityKind::DrawingView, 0, "DRAWINGVIEW", "DRAWINGVIEW"},
    // Add-on and unknown records keep the name they were read under.
    {EntityKind::ExtendedEntity, 0, "EXTENDED_ENTITY", ""},
    {EntityKind::UnknownEntity, 0, "UNKNOWN", ""},
};

// Further record names that DXF files use for a kind and form.
struct EntityNameAlias {
    std::string_view record_name;
    EntityKind kind;
    std::uint8_t form;
};

inline constexpr EntityNameAlias ENTITY_NAME_ALIASES[] = {
    {"3DLINE", EntityKind::Line, 0},
    {"MLEADER", EntityKind::MultiLeader, 0},
    {"ACDBVIEWREPBLOCKREFERENCE", EntityKind::Insert, 0},
};

// The record name of a vertex of a POLYLINE, which belongs to its polyline rather than being a kind.
inline constexpr std::string_view VERTEX_RECORD_NAME = "VERTEX";

namespace entity_names_detail {

inline constexpr std::size_t FORM_NAME_COUNT = std::size(ENTITY_FORM_NAMES);

// The first row of each kind, and one past the last row at the end.
struct FirstRows {
    std::size_t of_kind[ENTITY_KIND_COUNT + 1] = {};
};

constexpr FirstRows first_rows() {
    FirstRows rows;
    std::size_t row = 0;
    for (std::size_t kind = 0; kind < ENTITY_KIND_COUNT; ++kind) {
        rows.of_kind[kind] = row;
        while (row < FORM_NAME_COUNT && static_cast<std::size_t>(ENTITY_FORM_NAMES[row].kind) == kind)
            ++row;
    }
    rows.of_kind[ENTITY_KIND_COUNT] = row;
    return rows;
}

inline constexpr FirstRows FIRST_ROWS = first_rows();

// Every kind has its rows, in order, with forms counting from 0.
constexpr bool rows_in_order() {
    if (FIRST_ROWS.of_kind[ENTITY_KIND_COUNT] != FORM_NAME_COUNT) return false;
    for (std::size_t kind = 0; kind < ENTITY_KIND_COUNT; ++kind) {
        const std::size_t first = FIRST_ROWS.of_kind[kind];
        const std::size_t end = FIRST_ROWS.of_kind[kind + 1];
        if (first == end) return false;
        for (std::size_t row = first; row < end; ++row) {
            if (ENTITY_FORM_NAMES[row].form != row - first) return false;
        }
    }
    return true;
}
static_assert(rows_in_order(), "every entity kind needs its names, in kind and form order");
static_assert(FIRST_ROWS.of_kind[static_cast<std::size_t>(EntityKind::Dimension) + 1] -
                      FIRST_ROWS.of_kind[static_cast<std::size_t>(EntityKind::Dimension)] ==
                  DIMENSION_KIND_COUNT,
              "one dimension form per dimension kind");

template <class K, std::size_t I = 0>
constexpr std::size_t kind_index() {
    if constexpr (std::is_same_v<K, std::variant_alternative_t<I, EntityVariant>>) {
        return I;
    } else {
        return kind_index<K, I + 1>();
    }
}

}  // namespace entity_names_detail

// The kind of a kind record.
template <class K>
inline constexpr EntityKind ENTITY_KIND_OF = static_cast<EntityKind>(entity_names_detail::kind_index<K>());

// The number of forms of a kind (1 for most).
constexpr std::size_t entity_form_count(EntityKind kind) {
    const auto k = static_cast<std::size_t>(kind);
    return entity_names_detail::FIRST_ROWS.of_kind[k + 1] - entity_names_detail::FIRST_ROWS.of_kind[k];
}

// The names of a kind's form; form 0's for a form the kind does not have.
constexpr const EntityFormName& entity_form_name(EntityKind kind, std::uint8_t form = 0) {
    const std::size_t first = entity_names_detail::FIRST_ROWS.of_kind[static_cast<std::size_t>(kind)];
    return ENTITY_FORM_NAMES[form < entity_form_count(kind) ? first + form : first];
}

// The form a record is written in. An underlay kind outside 0..2 is written as a PDF underlay.
inline std::uint8_t entity_name_form(const Dimension& dimension) {
    return static_cast<std::uint8_t>(dimension.dimension_kind());
}
inline std::uint8_t entity_name_form(const Hatch& hatch) {
    return hatch.mpolygon ? 1 : 0;
}
inline std::uint8_t entity_name_form(const Solid& solid) {
    return solid.dwg_flag ? 1 : 0;
}
inline std::uint8_t entity_name_form(const Insert& insert) {
    return insert_is_minsert(insert) ? 1 : 0;
}
inline std::uint8_t entity_name_form(const Underlay& underlay) {
    return underlay.underlay_kind;
}
template <class K>
std::uint8_t entity_name_form(const K&) {
    return 0;
}

// The names of a kind record's form.
template <class K>
const EntityFormName& entity_form_name_of(const K& record) {
    return entity_form_name(ENTITY_KIND_OF<K>, entity_name_form(record));
}

// The record name an entity stands under in a DXF file: a dimension other than an arc or a large
// radial one is a "DIMENSION", an array of inserts an "INSERT"; add-on and unknown records by the
// kind's type name (their own names are in their records).
std::string_view entity_record_name(const Entity& entity);

}  // namespace cad
