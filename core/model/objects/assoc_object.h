#pragma once
// The recurring parts of the associative-network objects (actions, dependencies, action
// parameters), the dimension-associativity and persistent-subentity-manager records, and the nodes
// of a 2D constraint group. DWG and DXF readers fill the same records; the DXF group code of each
// field is noted beside it.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/geometry/matrix.h"
#include "core/model/entities/acis_body.h"
#include "core/model/entities/value_box.h"
#include "core/model/handle.h"
#include "core/model/objects/object_common.h"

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
    std::optional<std::uint32_t> extra_value;  // the BL a DWG horizontal constraint holds after its flags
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

// ---- the associative objects ---------------------------------------------------------------------

// The part "AcDbAssocSingleDependencyActionParam" of the action parameters that depend on one
// object.
struct AssocSingleDependencyParamPart {
    AssocActionParamPart param;
    std::int32_t number_1 = 0;  // 90
    Handle handle = 0;          // 330
    std::int32_t number_2 = 0;  // 90 of the parameter's own subclass

    bool operator==(const AssocSingleDependencyParamPart&) const = default;
};

// The part "AcDbAssocArrayActionBody" of the array and array-modify action bodies.
struct AssocArrayActionBodyPart {
    std::int32_t number_1 = 0;  // 90 of "AcDbAssocActionBody"
    AcDbAssocParamBasedActionBody param_body;
    std::int32_t number_2 = 0;           // 90
    std::string name;                    // 1
    std::array<double, 16> transform{};  // 40 each, in file order

    bool operator==(const AssocArrayActionBodyPart&) const = default;
};

// The kind of a surface, edge-chamfer or edge-fillet action body by its normalised class name, 0 to
// 13; 255 for any other name.
std::uint8_t assoc_action_body_kind(std::string_view normalised_name);

// The kind of an edge action parameter's curve by its curve code, shared by both readers: codes 11,
// 17, 19, 23, 42 and 27 give 1 to 6, any other code 0.
std::uint8_t assoc_edge_curve_kind(std::int32_t curve_code);

struct UnknownAssocObject {
    bool operator==(const UnknownAssocObject&) const = default;
};
struct AcDbAssocDependency {
    AssocDependencyPart dependency;
    bool operator==(const AcDbAssocDependency&) const = default;
};
struct AcDbAssocValueDependency {
    AssocDependencyPart dependency;
    std::int32_t number = 0;
    std::string name;
    AssocEvaluatedValue value;
    bool operator==(const AcDbAssocValueDependency&) const = default;
};
struct AcDbAssocGeomDependency {
    AssocDependencyPart dependency;
    std::int16_t geom_short = 0;
    bool geom_flag = false;
    std::string subent_class_name;
    bool subent_flag = false;
    // The subentity id's 90s after its class name (DWG holds them too).
    std::vector<std::int32_t> subent_numbers;
    // DWG from AC1027 on: the id's leading bit and its kind (1 single edge, 3, 5 ASM-based), which
    // stand in place of the class name.
    bool subent_bit = false;
    std::int32_t subent_kind = 0;
    bool operator==(const AcDbAssocGeomDependency&) const = default;
};
struct AcDbAssocSurfaceActionBody {
    std::uint8_t kind = 0;
    std::int32_t body_number = 0;
    AcDbAssocParamBasedActionBody param_body;
    std::int32_t surface_number_1 = 0;
    Handle surface_handle = 0;
    bool surface_flag_1 = false;
    std::int32_t surface_number_2 = 0;
    bool surface_flag_2 = false;
    std::int16_t surface_short = 0;
    std::int32_t path_number = 0;
    std::int32_t kind_number = 0;
    std::uint8_t kind_byte = 0;
    std::array<bool, 5> flags{};  // flag_1 to flag_5
    std::int16_t short_1 = 0;
    std::int16_t short_2 = 0;
    double real = 0.0;
    Point2 point_1;
    Point2 point_2;
    bool operator==(const AcDbAssocSurfaceActionBody&) const = default;
};
struct AcDbAssocAction {
    AssocActionPart action;
    bool operator==(const AcDbAssocAction&) const = default;
};
struct AcDbAssocNetwork {
    AssocActionPart action;
    std::int16_t network_short = 0;
    std::int32_t network_number = 0;
    std::vector<AssocObjectRef> actions;
    std::vector<Handle> owned_actions;
    bool operator==(const AcDbAssocNetwork&) const = default;
};
struct AssocEntityActionBody {
    std::uint8_t kind = 0;  // 0 restore entity state, 1 multileader, 2 to 5 dimensions
    AcDbAssocParamBasedActionBody param_body;
    std::int32_t body_number = 0;
    std::int16_t body_short = 0;
    Handle body_handle = 0;
    std::int32_t number_1 = 0;
    std::int32_t number_2 = 0;
    std::vector<std::pair<Handle, std::int32_t>> refs;
    Handle handle_0 = 0;
    Handle handle_1 = 0;
    Handle handle_2 = 0;
    Handle handle_3 = 0;
    bool operator==(const AssocEntityActionBody&) const = default;
};
struct AcDbAssocPersSubentManager {
    std::array<std::int32_t, 4> numbers_1_to_4{0, 0, 0, 0};
    std::vector<std::int32_t> numbers;
    std::int32_t number_5 = 0;
    std::vector<std::int32_t> trailing_numbers;
    bool flag = false;
    bool operator==(const AcDbAssocPersSubentManager&) const = default;
};
struct AcDbAssocEdgeActionParam {
    AssocSingleDependencyParamPart param;
    Handle edge_handle = 0;
    bool edge_flag = false;
    std::int32_t curve_code = 0;
    std::uint8_t curve_kind = 0;
    // DWG: the curve's data after its code, to the end of the object's data, kept as read.
    std::vector<std::uint8_t> curve_bytes;
    std::uint64_t curve_bit_count = 0;
    bool operator==(const AcDbAssocEdgeActionParam&) const = default;
};
struct AcDbAssoc2dConstraintGroup {
    AssocActionPart action;
    std::int32_t version = 0;
    bool flag = false;
    Point3 point_1;
    Point3 point_2;
    Point3 point_3;
    Handle handle = 0;
    std::vector<Handle> handles;
    std::vector<ConstraintGroupNode> nodes;
    bool operator==(const AcDbAssoc2dConstraintGroup&) const = default;
};
struct AcDbAssocVariable {
    AssocActionPart action;
    std::int32_t number = 0;
    std::array<std::string, 4> texts;  // text_1 to text_4
    AssocEvaluatedValue value;
    bool has_text_5 = false;
    std::string text_5;
    bool flag = false;
    std::int32_t trailing_number = 0;
    bool operator==(const AcDbAssocVariable&) const = default;
};
struct AcDbAssocActionParam {
    AssocActionParamPart param;
    bool operator==(const AcDbAssocActionParam&) const = default;
};
struct AcDbAssocCompoundActionParam {
    AssocCompoundParamPart param;
    bool operator==(const AcDbAssocCompoundActionParam&) const = default;
};
struct AcDbAssocOsnapPointRefActionParam {
    AssocCompoundParamPart param;
    std::int16_t osnap_short = 0;
    std::uint8_t osnap_byte = 0;
    double osnap_real = 0.0;
    bool operator==(const AcDbAssocOsnapPointRefActionParam&) const = default;
};
struct AcDbAssocPointRefActionParam {
    AssocCompoundParamPart param;
    bool operator==(const AcDbAssocPointRefActionParam&) const = default;
};
struct AcDbAssocObjectActionParam {
    AssocSingleDependencyParamPart param;
    bool operator==(const AcDbAssocObjectActionParam&) const = default;
};
struct AcDbAssocPathActionParam {
    AssocCompoundParamPart param;
    std::int32_t path_number = 0;
    bool operator==(const AcDbAssocPathActionParam&) const = default;
};
struct AcDbAssocDimDependencyBody {
    std::int16_t body_short = 0;
    std::int16_t base_short = 0;
    std::string name;
    std::int16_t dim_short = 0;
    bool operator==(const AcDbAssocDimDependencyBody&) const = default;
};
struct AcDbAssocFaceActionParam {
    AssocSingleDependencyParamPart param;
    std::int32_t face_number = 0;
    bool operator==(const AcDbAssocFaceActionParam&) const = default;
};
struct AcDbAssocVertexActionParam {
    AssocSingleDependencyParamPart param;
    Point3 point;
    bool operator==(const AcDbAssocVertexActionParam&) const = default;
};
struct AcDbAssocAsmbodyActionParam {
    AssocSingleDependencyParamPart param;
    AcisBody geometry;
    Handle body_handle = 0;
    bool text_decoded = false;  // the DXF text was in the encoded form
    bool operator==(const AcDbAssocAsmbodyActionParam&) const = default;
};
struct AcDbAssocArrayActionBody {
    AssocArrayActionBodyPart array_body;
    bool operator==(const AcDbAssocArrayActionBody&) const = default;
};
struct AssocArrayModifyItem {
    std::int32_t number_1 = 0;
    std::int32_t number_2 = 0;
    std::int32_t number_3 = 0;
    bool operator==(const AssocArrayModifyItem&) const = default;
};
struct AcDbAssocArrayModifyActionBody {
    AssocArrayActionBodyPart array_body;
    std::int16_t modify_short = 0;
    std::vector<AssocArrayModifyItem> items;
    bool operator==(const AcDbAssocArrayModifyActionBody&) const = default;
};
struct AcDbAssocViewRepActionBody {
    std::int32_t body_number = 0;
    std::int16_t view_short = 0;
    Handle view_handle = 0;
    std::int32_t view_number = 0;
    double view_real = 0.0;
    bool operator==(const AcDbAssocViewRepActionBody&) const = default;
};
struct AssocViewActionParam {
    std::uint8_t kind = 0;  // 0 border, 1 representation, 2 symbol, 3 style
    AssocSingleDependencyParamPart param;
    std::int16_t view_short = 0;
    bool operator==(const AssocViewActionParam&) const = default;
};
struct AssocViewRepHatch {
    std::int64_t number_1 = 0;
    std::int64_t number_2 = 0;
    std::int32_t number_3 = 0;
    Handle handle = 0;
    bool operator==(const AssocViewRepHatch&) const = default;
};
struct AcDbAssocViewRepHatchManager {
    AssocCompoundParamPart param;
    std::int16_t manager_short = 0;
    std::vector<AssocViewRepHatch> hatches;
    bool operator==(const AcDbAssocViewRepHatchManager&) const = default;
};
struct AcDbAssocViewRepHatchActionParam {
    AssocSingleDependencyParamPart param;
    std::int16_t hatch_short = 0;
    Point3 point;
    std::int32_t number_1 = 0;
    std::int32_t number_2 = 0;
    bool operator==(const AcDbAssocViewRepHatchActionParam&) const = default;
};
struct AcDbAssocViewLabelActionParam {
    AssocSingleDependencyParamPart param;
    std::int16_t label_short_1 = 0;
    std::int16_t label_short_2 = 0;
    Point2 label_point;
    std::uint8_t label_byte = 0;
    bool operator==(const AcDbAssocViewLabelActionParam&) const = default;
};

// The associative object's data; the variant's index is its tag.
using AssocData =
    std::variant<UnknownAssocObject, AcDbAssocDependency, AcDbAssocValueDependency, AcDbAssocGeomDependency,
                 AcDbAssocSurfaceActionBody, AcDbAssocAction, AcDbAssocNetwork, AssocEntityActionBody,
                 AcDbAssocPersSubentManager, AcDbAssocEdgeActionParam, AcDbAssoc2dConstraintGroup,
                 AcDbAssocVariable, AcDbAssocActionParam, AcDbAssocCompoundActionParam,
                 AcDbAssocOsnapPointRefActionParam, AcDbAssocPointRefActionParam, AcDbAssocObjectActionParam,
                 AcDbAssocPathActionParam, AcDbAssocDimDependencyBody, AcDbAssocFaceActionParam,
                 AcDbAssocVertexActionParam, AcDbAssocAsmbodyActionParam, AcDbAssocArrayCommonParameters,
                 AcDbAssocArrayActionBody, AcDbAssocArrayModifyActionBody, AcDbDimAssoc,
                 AcDbPersSubentManager, AcDbAssocViewRepActionBody, AssocViewActionParam,
                 AcDbAssocViewRepHatchManager, AcDbAssocViewRepHatchActionParam,
                 AcDbAssocViewLabelActionParam>;
static_assert(std::variant_size_v<AssocData> == 32);

// An associative object: its common part, its names and its data.
struct AssocObject {
    ObjectCommon common;
    std::string dxf_name;               // as written in a DXF file; upper-cased from DWG
    std::string class_name;             // the canonical class name, "AcDbObject" from DXF for none
    ValueBox<AssocData> data;           // on the heap so that the object record stays small
    std::uint8_t source_version = 255;  // the DWG version code; 255 from DXF

    bool operator==(const AssocObject&) const = default;
};

// Calls `visit` on every handle the object's data refers to.
void for_each_assoc_handle(AssocData& data, const std::function<void(Handle&)>& visit);

}  // namespace cad
