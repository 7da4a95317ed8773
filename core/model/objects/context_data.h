#pragma once
// Object context data: the placement of an annotative object (text, multi-line text, block
// reference, dimension, leader, multileader, feature control frame, hatch) at one annotation
// scale. The object name selects the payload; its kinds are numbered in the order of
// `ContextDataPayload`, which handle normalisation follows.

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "core/geometry/matrix.h"
#include "core/model/entities/area_kinds.h"
#include "core/model/entities/leaders.h"
#include "core/model/entities/value_box.h"
#include "core/model/handle.h"
#include "core/model/objects/object_common.h"

namespace cad {

struct AnnotScaleContext {
    bool operator==(const AnnotScaleContext&) const = default;
};

struct BlkRefContext {
    double rotation = 0.0;  // degrees, as written
    Point3 insertion_point;
    double x_scale = 0.0;
    double y_scale = 0.0;
    double z_scale = 0.0;

    bool operator==(const BlkRefContext&) const = default;
};

struct TextContext {
    std::int16_t value_70 = 0;
    double rotation = 0.0;  // degrees, as written
    Point2 insertion_point;
    Point2 alignment_point;

    bool operator==(const TextContext&) const = default;
};

struct MTextColumns {
    std::int32_t column_count = 0;  // as read
    double value_44 = 0.0;
    double value_45 = 0.0;
    bool flag_73 = false;
    bool flag_74 = false;
    std::vector<double> column_heights;

    bool operator==(const MTextColumns&) const = default;
};

struct MTextContext {
    std::int32_t value_70 = 0;
    Point3 insertion_point;
    Point3 x_direction;
    double value_40 = 0.0;
    double value_41 = 0.0;
    double value_42 = 0.0;
    double value_43 = 0.0;
    std::int32_t column_kind = 0;
    std::optional<MTextColumns> columns;  // present exactly when `column_kind` is not 0

    bool operator==(const MTextContext&) const = default;
};

// The multi-line text context an attribute carries with its own scale.
struct EmbeddedMTextContext {
    std::int16_t value_70 = 0;
    bool flag_290 = false;
    Handle scale_handle = 0;
    MTextContext mtext;

    bool operator==(const EmbeddedMTextContext&) const = default;
};

struct MTextAttributeContext {
    std::int16_t value_70 = 0;
    double rotation = 0.0;  // radians
    Point2 insertion_point;
    Point2 alignment_point;
    bool has_embedded_mtext = false;
    std::optional<EmbeddedMTextContext> embedded_mtext;

    bool operator==(const MTextAttributeContext&) const = default;
};

// The dimension kinds, in the order of their object names.
enum class DimensionContextKind : std::uint8_t { Aligned, Angular, Diametric, Radial, RadialLarge, Ordinate };

struct DimensionContext {
    Handle block_handle = 0;
    bool flag_293 = false;
    Point2 point_10;
    bool flag_294 = false;
    double value_140 = 0.0;
    bool flag_298 = false;
    bool flag_291 = false;
    bool flag_70 = false;
    bool flag_292 = false;
    bool flag_71 = false;
    std::uint8_t value_280 = 0;
    bool flag_295 = false;
    bool flag_296 = false;
    bool flag_297 = false;
    DimensionContextKind kind = DimensionContextKind::Aligned;
    // The points of the kind's own subclass: Aligned, Angular and Radial read 11; Diametric and
    // Ordinate 11 and 12; RadialLarge 12 and 13. A point the kind does not read stays (0, 0, 0).
    Point3 point_11;
    Point3 point_12;
    Point3 point_13;

    bool operator==(const DimensionContext&) const = default;
};

struct LeaderContext {
    std::vector<Point3> vertices;
    Point3 point_11;
    bool flag_290 = false;
    Point3 point_12;
    Point3 point_13;

    bool operator==(const LeaderContext&) const = default;
};

struct FcfContext {
    Point3 insertion_point;
    Point3 x_direction;

    bool operator==(const FcfContext&) const = default;
};

// The pattern lines are those of the hatch entity (`HatchPatternLine`).
struct HatchContextData {
    std::vector<HatchPatternLine> pattern_lines;
    std::vector<std::int32_t> values_90;
    double value_40 = 0.0;
    Point3 point_10;
    bool flag_290 = false;

    bool operator==(const HatchContextData&) const = default;
};

struct HatchViewContext {
    HatchContextData hatch;
    Handle handle_330 = 0;
    Point3 point_10;
    double angle_51 = 0.0;  // radians
    bool flag_290 = false;

    bool operator==(const HatchViewContext&) const = default;
};

// The payload kinds, numbered from 0 in this order: AnnotScale, BlkRef, Text, MText, Dimension,
// MLeader, MTextAttribute, Leader, Fcf, HatchScale, HatchView.
using ContextDataPayload = std::variant<AnnotScaleContext, BlkRefContext, TextContext, MTextContext,
                                        DimensionContext, MLeaderContext, MTextAttributeContext,
                                        LeaderContext, FcfContext, HatchContextData, HatchViewContext>;

struct ObjectContextData {
    ObjectCommon common;
    std::int16_t value_70 = 0;
    bool flag_290 = false;
    Handle scale_handle = 0;
    // On the heap so that the object record stays small; an empty box reads as AnnotScale.
    ValueBox<ContextDataPayload> payload;

    bool operator==(const ObjectContextData&) const = default;
};

}  // namespace cad
