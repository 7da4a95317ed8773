#pragma once
// The entity union: every graphical object of a drawing is one `Entity`, holding exactly one of 48
// kinds. Each kind's record begins with its `EntityCommon` (a dimension's inside its common
// dimension data); copying an entity copies all of it.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "core/model/entities/area_kinds.h"
#include "core/model/entities/block_refs.h"
#include "core/model/entities/common.h"
#include "core/model/entities/dimensions.h"
#include "core/model/entities/leaders.h"
#include "core/model/entities/modeler.h"
#include "core/model/entities/points_curves.h"
#include "core/model/entities/polylines.h"
#include "core/model/entities/texts.h"
#include "core/model/variant_record.h"

namespace cad {

// The kinds in union order; the number is the kind's index in `Entity`.
using EntityVariant =
    std::variant<Point, Line, Circle, Arc, Ellipse, Polyline, Polyline2D, Polyline3D, LwPolyline, Text, MText,
                 Spline, Helix, Dimension, Hatch, Solid, Face3D, Insert, Block, BlockEnd, Ray, XLine,
                 Viewport, AttributeDefinition, Attribute, Leader, MultiLeader, MLine, Mesh, RasterImage,
                 Solid3D, Region, Body, Surface, Table, Tolerance, PolyfaceMesh, Wipeout, Shape, Underlay,
                 Seqend, Ole2FrameEntity, PolygonMesh, Light, SectionLine, DrawingView, ExtendedEntity,
                 UnknownEntity>;

enum class EntityKind : std::uint8_t {
    Point = 0,
    Line = 1,
    Circle = 2,
    Arc = 3,
    Ellipse = 4,
    Polyline = 5,
    Polyline2D = 6,
    Polyline3D = 7,
    LwPolyline = 8,
    Text = 9,
    MText = 10,
    Spline = 11,
    Helix = 12,
    Dimension = 13,
    Hatch = 14,
    Solid = 15,
    Face3D = 16,
    Insert = 17,
    Block = 18,
    BlockEnd = 19,
    Ray = 20,
    XLine = 21,
    Viewport = 22,
    AttributeDefinition = 23,
    Attribute = 24,
    Leader = 25,
    MultiLeader = 26,
    MLine = 27,
    Mesh = 28,
    RasterImage = 29,
    Solid3D = 30,
    Region = 31,
    Body = 32,
    Surface = 33,
    Table = 34,
    Tolerance = 35,
    PolyfaceMesh = 36,
    Wipeout = 37,
    Shape = 38,
    Underlay = 39,
    Seqend = 40,
    Ole2FrameEntity = 41,
    PolygonMesh = 42,
    Light = 43,
    SectionLine = 44,
    DrawingView = 45,
    ExtendedEntity = 46,
    UnknownEntity = 47,
};

inline constexpr std::size_t ENTITY_KIND_COUNT = 48;
static_assert(std::variant_size_v<EntityVariant> == ENTITY_KIND_COUNT);
// Every entity costs the size of the largest kind: kinds keep their seldom-used bulk in value boxes
// so that a line or a text does not pay for a table or a multileader context.
static_assert(sizeof(EntityVariant) <= 328);

extern template class VariantRecord<EntityVariant>;

// One entity of a drawing: the variant itself (variant_record.h), made a class of its own so that
// records can refer to it before it is complete.
struct Entity : VariantRecord<EntityVariant> {
    using VariantRecord::VariantRecord;
    using VariantRecord::operator=;

    EntityKind kind() const { return static_cast<EntityKind>(index()); }
};
static_assert(NOTHROW_MOVABLE_RECORD<Entity>);

// The common data of an entity of any kind; a dimension's lies inside its common dimension data.
EntityCommon& entity_common(Entity& entity);
const EntityCommon& entity_common_of(const Entity& entity);

// The DXF type name of an entity (the table of entity_names.h): the kind's name, a dimension's by its
// dimension kind, "MINSERT" for an insert written as one, an underlay's by its underlay kind.
std::string_view entity_dxf_name(const Entity& entity);

// The DXF type name of a dimension kind ("DIMENSION_ALIGNED" .. "LARGE_RADIAL_DIMENSION").
std::string_view dimension_kind_dxf_name(DimensionKind kind);

}  // namespace cad
