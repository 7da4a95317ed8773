#pragma once
// Decoders of the dimension entities: the seven DIMENSION types, ARC_DIMENSION and
// LARGE_RADIAL_DIMENSION. Every record opens with the common dimension part
// (`decode_dimension_common`), then the points of its type, each a field table. The arm builds the
// model's `Dimension` of the record's kind and `finish_dimension_entity` copies the common part in,
// naming the dimension style and the anonymous block (which holds the drawn dimension) by handle.
//
// The decoders take the family the dispatcher passes; their version gates read the streams'
// version, which the family is derived from.

#include <cstdint>
#include <string>

#include "core/dwg/dwg_document_builder.h"
#include "core/dwg/object_reader/entity_arm.h"
#include "core/dwg/object_reader/object_record.h"
#include "core/geometry/matrix.h"
#include "core/model/entities/dimensions.h"
#include "core/model/entity.h"
#include "core/model/handle.h"
#include "core/model/read_error.h"
#include "core/model/versions.h"

namespace cad {

// The common part of every dimension record, as read.
struct DimensionCommonFields {
    std::uint8_t class_version = 0;  // from AC1024 on
    Vector3 extrusion{0.0, 0.0, 1.0};
    Point2 text_midpoint;
    double elevation = 0.0;
    std::uint8_t flags = 0;
    std::string user_text;
    double text_rotation = 0.0;         // radians
    double horizontal_direction = 0.0;  // radians
    double insert_scale_x = 1.0;
    double insert_scale_y = 1.0;
    double insert_scale_z = 1.0;
    double insert_rotation = 0.0;  // radians
    std::int16_t attachment = 0;   // from AC1015 on
    std::int16_t line_spacing_style = 1;
    double line_spacing_factor = 1.0;
    double actual_measurement = 0.0;
    bool reserved = false;  // from AC1021 on, as the two flip bits
    bool flip_arrow_1 = false;
    bool flip_arrow_2 = false;
    Point2 clone_insertion_point;
    Handle dim_style = 0;
    Handle block = 0;
};

// Points are named by their DXF group numbers.
struct DecodedDimOrdinate {
    DimensionCommonFields common;
    Point3 point_10;
    Point3 point_13;
    Point3 point_14;
    std::uint8_t flags_2 = 0;  // 1: the dimension measures along X
};

struct DecodedDimLinear {
    DimensionCommonFields common;
    Point3 point_13;
    Point3 point_14;
    Point3 point_10;
    double extension_line_rotation = 0.0;
    double dimension_rotation = 0.0;
};

struct DecodedDimAligned {
    DimensionCommonFields common;
    Point3 point_13;
    Point3 point_14;
    Point3 point_10;
    double extension_line_rotation = 0.0;
};

struct DecodedDimAngular3Pt {
    DimensionCommonFields common;
    Point3 point_10;
    Point3 point_13;
    Point3 point_14;
    Point3 point_15;
};

struct DecodedDimAngular2Line {
    DimensionCommonFields common;
    Point2 point_16;
    Point3 point_13;
    Point3 point_14;
    Point3 point_15;
    Point3 point_10;
};

// Radius and diameter.
struct DecodedDimRadial {
    DimensionCommonFields common;
    Point3 point_10;
    Point3 point_15;
    double leader_length = 0.0;
};

struct DecodedArcDimension {
    DimensionCommonFields common;
    Point3 point_10;
    Point3 point_13;
    Point3 point_14;
    Point3 point_15;
    bool partial = false;
    double arc_start_parameter = 0.0;
    double arc_end_parameter = 0.0;
    bool has_leader = false;
    Point3 leader_point_1;
    Point3 leader_point_2;
};

struct DecodedDimLargeRadial {
    DimensionCommonFields common;
    Point3 point_10;
    Point3 point_15;
    double value = 0.0;  // stored as read: the jog angle
    Point3 point_12;
    Point3 point_13;
};

Result<DimensionCommonFields> decode_dimension_common(DwgStreamSet& streams, DwgFormatFamily family);
Result<DecodedDimOrdinate> decode_dim_ordinate(DwgStreamSet& streams, DwgFormatFamily family);
Result<DecodedDimLinear> decode_dim_linear(DwgStreamSet& streams, DwgFormatFamily family);
Result<DecodedDimAligned> decode_dim_aligned(DwgStreamSet& streams, DwgFormatFamily family);
Result<DecodedDimAngular3Pt> decode_dim_angular_3pt(DwgStreamSet& streams, DwgFormatFamily family);
Result<DecodedDimAngular2Line> decode_dim_angular_2line(DwgStreamSet& streams, DwgFormatFamily family);
Result<DecodedDimRadial> decode_dim_radial(DwgStreamSet& streams, DwgFormatFamily family);
Result<DecodedArcDimension> decode_arc_dimension(DwgStreamSet& streams, DwgFormatFamily family);
Result<DecodedDimLargeRadial> decode_dim_large_radial(DwgStreamSet& streams, DwgFormatFamily family);

// Copies the common part into the dimension (which already holds its kind and the record's
// `EntityCommon`): normal, text midpoint (x, y, elevation), clone insertion point (x, y, 0), the
// texts, angles, scales and flags as decoded, the measurement read (replacing one a constructor
// computed), the attachment (1 to 9 kept, anything else 5), and the names of the dimension style
// ("Standard" when the handle names none) and of the anonymous block ("*U" and the handle in
// decimal when it names none). `names` may be null: the fallbacks apply.
void finish_dimension_entity(Dimension& dimension, const DimensionCommonFields& fields,
                             const DwgNameIndex* names);

// The arm of each dimension row of the registry; the kind selects the decoder (radius and
// diameter share theirs).
template <DimensionKind Kind>
Result<Entity> dwg_dimension_arm(DwgStreamSet& streams, EntityCommon&& common,
                                 const DwgEntityArmContext& context);

extern template Result<Entity> dwg_dimension_arm<DimensionKind::Ordinate>(DwgStreamSet&, EntityCommon&&,
                                                                          const DwgEntityArmContext&);
extern template Result<Entity> dwg_dimension_arm<DimensionKind::Linear>(DwgStreamSet&, EntityCommon&&,
                                                                        const DwgEntityArmContext&);
extern template Result<Entity> dwg_dimension_arm<DimensionKind::Aligned>(DwgStreamSet&, EntityCommon&&,
                                                                         const DwgEntityArmContext&);
extern template Result<Entity> dwg_dimension_arm<DimensionKind::Angular3Point>(DwgStreamSet&, EntityCommon&&,
                                                                               const DwgEntityArmContext&);
extern template Result<Entity> dwg_dimension_arm<DimensionKind::Angular2Line>(DwgStreamSet&, EntityCommon&&,
                                                                              const DwgEntityArmContext&);
extern template Result<Entity> dwg_dimension_arm<DimensionKind::Radius>(DwgStreamSet&, EntityCommon&&,
                                                                        const DwgEntityArmContext&);
extern template Result<Entity> dwg_dimension_arm<DimensionKind::Diameter>(DwgStreamSet&, EntityCommon&&,
                                                                          const DwgEntityArmContext&);
extern template Result<Entity> dwg_dimension_arm<DimensionKind::ArcDimension>(DwgStreamSet&, EntityCommon&&,
                                                                              const DwgEntityArmContext&);
extern template Result<Entity> dwg_dimension_arm<DimensionKind::LargeRadial>(DwgStreamSet&, EntityCommon&&,
                                                                             const DwgEntityArmContext&);

}  // namespace cad
