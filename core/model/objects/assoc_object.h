#pragma once
// The recurring parts of the associative-network objects (actions, dependencies, action
// parameters), the dimension-associativity and persistent-subentity-manager records, and the nodes
// of a 2D constraint group. DWG and DXF readers fill the same records; the DXF group code of each
// field is noted beside it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/geometry/matrix.h"
#include "core/model/handle.h"

namespace cad {

// Counts of the associative lists are cut to this many items.
inline constexpr std::int32_t MAX_ASSOC_ITEMS = 100'000;

// A typed value; its group code chooses the variant and is kept whatever was read.
struct AssocEvaluatedValue {
    using Value = std::variant<std::monostate,  // None
                               double,          // Real
                               std::int32_t,    // Long
                               std::int16_t,    // Short
                               std::uint8_t,    // Byte
                               Handle,          // Handle
                               std::string>;    // Text
    std::int16_t group_code = 0;
    Value value;

    bool operator==(const AssocEvaluatedValue&) const = default;
};

struct AssocValueEntry {
    AssocEvaluatedValue value;
    Handle handle = 0;  // 330

    bool operator==(const AssocValueEntry&) const = default;
};

// One named value list of an action or an action body.
struct AssocValueParam {
    std::int32_t number_1 = 0;  // 90
    std::string name;           // 1
    std::int32_t number_2 = 0;  // 90
    std::vector<AssocValueEntry> values;
    Handle handle = 0;  // 330

    bool operator==(const AssocValueParam&) const = default;
};

// A handle an action refers to; owned when written under 360 rather than 330.
struct AssocObjectRef {
    Handle handle = 0;
    bool owned = false;

    bool operator==(const AssocObjectRef&) const = default;
};

// The part "AcDbAssocAction" that opens every action, network, variable and constraint group.
struct AssocActionPart {
    std::int16_t version = 0;   // 90
    std::int32_t number_1 = 0;  // 90
    Handle handle_1 = 0;        // 330
    Handle handle_2 = 0;        // 360
    std::int32_t number_2 = 0;  // 90
    std::int32_t number_3 = 0;  // 90
    std::vector<AssocObjectRef> object_refs;
    std::vector<Handle> owned_handles;          // version 2 and later
    std::vector<AssocValueParam> value_params;  // version 2 and later

    bool operator==(const AssocActionPart&) const = default;
};

// The part "AcDbAssocDependency" of every dependency.
struct AssocDependencyPart {
    std::int16_t version = 0;                               // 90
    std::int32_t number_1 = 0;                              // 90
    std::array<bool, 4> flags{false, false, false, false};  // flag_1 to flag_4, 290 each
    std::int32_t number_2 = 0;                              // 90
    Handle handle_1 = 0;                                    // 330
    std::optional<std::string> name;                        // 290, then 1 when the 290 is set
    Handle handle_2 = 0;                                    // 330
    Handle handle_3 = 0;                                    // 330
    Handle handle_4 = 0;                                    // 360
    std::int32_t number_3 = 0;                              // 90

    bool operator==(const AssocDependencyPart&) const = default;
};

// The part "AcDbAssocActionParam".
struct AssocActionParamPart {
    std::int16_t version = 0;  // 90
    std::int32_t number = 0;   // 90
    std::string name;          // 1

    bool operator==(const AssocActionParamPart&) const = default;
};

struct CompoundParamExtra {
    std::int16_t extra_short = 0;   // 90
    std::int32_t extra_count = 0;   // 90
    Handle extra_handle_1 = 0;      // 330
    Handle extra_handle_2 = 0;      // 330, when the count is not 0
    std::int32_t extra_number = 0;  // 90, when the count is not 0
    Handle extra_handle_3 = 0;      // 330, when the count is not 0

    bool operator==(const CompoundParamExtra&) const = default;
};

// The part "AcDbAssocCompoundActionParam".
struct AssocCompoundParamPart {
    AssocActionParamPart param;
    std::int16_t short_1 = 0;  // 90
    std::int16_t short_2 = 0;  // 90
    std::vector<Handle> param_handles;
    std::optional<CompoundParamExtra> extra;

    bool operator==(const AssocCompoundParamPart&) const = default;
};

// The part "AcDbAssocParamBasedActionBody" of the surface, entity and array action bodies. The DXF
// form announces its value parameters before the trailing 90 and 330, and writes those two only
// when it announces none.
struct AcDbAssocParamBasedActionBody {
    std::int32_t number_1 = 0;                  // 90, the version
    std::int32_t number_2 = 0;                  // 90
    std::vector<Handle> handles;                // 90 count, then 360 each
    std::int32_t number_3 = 0;                  // 90
    std::int32_t number_4 = 0;                  // 90, only when no value parameters are announced
    Handle handle = 0;                          // 330, only when no value parameters are announced
    std::vector<AssocValueParam> value_params;  // 90 count, then each

    bool operator==(const AcDbAssocParamBasedActionBody&) const = default;
};

// One item of an associative array: its place as a point or a transform, an optional relative
// transform and its handles.
struct AssocArrayItem {
    std::int32_t number_1 = 0;    // 90
    std::int32_t number_2 = 0;    // 90
    std::int32_t number_3 = 0;    // 90
    std::int32_t number_4 = 0;    // 90
    std::int32_t flags = 0;       // 90; bit value 2: a relative transform follows; 16: the item's handle
    std::optional<Point3> point;  // 11, 21, 31, in place of the transform
    std::array<double, 16> transform{};                        // 40 each, in file order
    std::optional<std::array<double, 16>> relative_transform;  // 40 each, when the flags have 2
    std::optional<Handle> first_handle;  // a leading 330 the DXF form may write before the item's handle
    std::optional<Handle> handle;        // 330, when the flags have 16

    bool operator==(const AssocArrayItem&) const = default;
};

// The part "AcDbAssocArrayCommonParameters" of the array parameter objects.
struct AcDbAssocArrayCommonParameters {
    std::int32_t version = 0;  // 90
    std::string name;          // 1, after the item count
    std::vector<AssocArrayItem> items;
    std::int32_t number_1 = 0;  // 90, after the items
    std::int32_t number_2 = 0;  // 90
    std::int32_t number_3 = 0;  // 90

    bool operator==(const AcDbAssocArrayCommonParameters&) const = default;
};

// One point reference of a dimension-associativity object.
struct DimAssocPointRef {
    std::string class_name;                 // 1
    std::uint8_t ref_type = 0;              // 72
    std::vector<Handle> main_handles;       // 331
    std::int32_t main_number_1 = 0;         // 73, when the type is not 0
    std::int32_t main_number_2 = 0;         // 91, when the type is not 0
    std::vector<std::string> main_texts;    // 301, when the type is not 0
    double value = 0.0;                     // 40
    Point3 point;                           // 10, 20, 30
    std::vector<Handle> second_handles;     // 332, when the type is 6 or 11
    std::int32_t second_number_1 = 0;       // 74, when the type is 6 or 11
    std::int32_t second_number_2 = 0;       // 92, when the type is 6 or 11
    std::vector<std::string> second_texts;  // 302, when the type is 6 or 11
    bool has_next = false;                  // 75

    bool operator==(const DimAssocPointRef&) const = default;
};

// The dimension-associativity object (DIMASSOC): a dimension linked to up to four chains of point
// references, at most six references in all.
struct AcDbDimAssoc {
    std::array<std::vector<DimAssocPointRef>, 4> point_refs;
    Handle dimension = 0;        // 330
    std::uint32_t ref_mask = 0;  // 90
    bool flag = false;           // 70
    std::uint8_t type_byte = 0;  // 71

    bool operator==(const AcDbDimAssoc&) const = default;
};

// The persistent-subentity manager; every value is a 90.
struct AcDbPersSubentManager {
    std::array<std::int32_t, 5> numbers{0, 0, 0, 0, 0};
    std::vector<std::int32_t> first_values;
    std::vector<std::int32_t> second_values;

    bool operator==(const AcDbPersSubentManager&) const = default;
};

// ---- 2D constraint-group nodes ------------------------------------------------------------------

struct ConstraintPart {
    std::uint32_t number = 0;  // 90
    bool flag_1 = false;       // 290
    bool flag_2 = false;       // 290

    bool operator==(const ConstraintPart&) const = default;
};

struct DimensionalConstraintPart {
    ConstraintPart constraint;
    Handle handle_1 = 0;  // 340
    Handle handle_2 = 0;  // 340

    bool operator==(const DimensionalConstraintPart&) const = default;
};

struct ConstraintGeometryPart {
    Handle reference = 0;      // 330
    std::uint32_t number = 0;  // 90

    bool operator==(const ConstraintGeometryPart&) const = default;
};

struct ConstraintUnrecognised {
    bool operator==(const ConstraintUnrecognised&) const = default;
};
struct GeometricConstraint {
    ConstraintPart constraint;
    bool operator==(const GeometricConstraint&) const = default;
};
struct AngleConstraint {
    DimensionalConstraintPart dimensional;
    std::uint8_t value_byte = 0;  // 280
    bool operator==(const AngleConstraint&) const = default;
};
struct ParallelConstraint {
    ConstraintPart constraint;
    std::optional<std::uint32_t> extra_value;  // 90
    bool operator==(const ParallelConstraint&) const = default;
};
struct DistanceConstraint {
    DimensionalConstraintPart dimensional;
    std::uint8_t direction_flag = 0;  // 280
    std::optional<Point3> direction;  // 10, when the flag is not 0
    bool operator==(const DistanceConstraint&) const = default;
};
struct RadiusDiameterConstraint {
    DimensionalConstraintPart dimensional;
    std::uint8_t value_byte = 0;  // 280
    bool operator==(const RadiusDiameterConstraint&) const = default;
};
struct ConstraintImplicitPoint {
    ConstraintGeometryPart geometry;
    std::optional<Point3> position;  // 10, when the reference is not 0
    std::uint8_t point_byte = 0;     // 280
    std::uint32_t value_1 = 0;       // 90
    std::uint32_t value_2 = 0;       // 90
    bool operator==(const ConstraintImplicitPoint&) const = default;
};
struct ConstraintPoint {
    ConstraintGeometryPart geometry;
    std::optional<Point3> position;  // 10, when the reference is not 0
    bool operator==(const ConstraintPoint&) const = default;
};
struct ConstraintLine {
    ConstraintGeometryPart geometry;
    Point3 point_1;  // 10
    Point3 point_2;  // 10
    bool operator==(const ConstraintLine&) const = default;
};
struct ConstraintBoundedLine {
    ConstraintGeometryPart geometry;
    Point3 point_1;             // 10
    Point3 point_2;             // 10
    bool bounded_flag = false;  // 290
    Point3 point_3;             // 10
    Point3 point_4;             // 11
    bool operator==(const ConstraintBoundedLine&) const = default;
};
struct ConstraintCircle {
    ConstraintGeometryPart geometry;
    Point3 point_1;                            // 10
    Point3 point_2;                            // 10
    Point3 point_3;                            // 10
    std::array<double, 4> values{0, 0, 0, 0};  // value_1 to value_4, 40 each
    bool operator==(const ConstraintCircle&) const = default;
};
struct ConstraintArc {
    ConstraintGeometryPart geometry;
    Point3 point_1;                            // 10
    Point3 point_2;                            // 10
    Point3 point_3;                            // 10
    std::array<double, 4> values{0, 0, 0, 0};  // value_1 to value_4, 40 each
    Point3 point_4;                            // 10
    Point3 point_5;                            // 11
    bool operator==(const ConstraintArc&) const = default;
};
struct ConstraintEllipse {
    ConstraintPart constraint;
    Point3 point_1;      // 10
    Point3 point_2;      // 11
    double value_1 = 0;  // 40
    bool operator==(const ConstraintEllipse&) const = default;
};
struct ConstraintBoundedEllipse {
    ConstraintPart constraint;
    Point3 point_1;      // 10
    Point3 point_2;      // 11
    double value_1 = 0;  // 40
    Point3 point_3;      // 10
    Point3 point_4;      // 11
    bool operator==(const ConstraintBoundedEllipse&) const = default;
};

// The body of a node by its class name; the variant's index is the node kind.
using ConstraintNodeBody =
    std::variant<ConstraintUnrecognised, GeometricConstraint, AngleConstraint, ParallelConstraint,
                 DistanceConstraint, RadiusDiameterConstraint, ConstraintImplicitPoint, ConstraintPoint,
                 ConstraintLine, ConstraintBoundedLine, ConstraintCircle, ConstraintArc, ConstraintEllipse,
                 ConstraintBoundedEllipse>;

// One node of a 2D constraint group.
struct ConstraintGroupNode {
    std::vector<std::uint32_t> linked_ids;  // 90 count, then 90 each
    std::string class_name;
    ConstraintNodeBody body;
    std::uint32_t id = 0;  // 90
    bool entry_flag = false;
    std::uint8_t node_byte = 0;  // 70; the first node's 290

    bool operator==(const ConstraintGroupNode&) const = default;
};

}  // namespace cad
