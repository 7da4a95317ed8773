#pragma once
// The dynamic-block objects of a block definition (parameters, constraint parameters, actions,
// grips, the evaluation graph and its bookkeeping objects) and the solid-history nodes of 3D
// solids. DWG and DXF readers fill the same records; the DXF group code of a field is noted beside
// it where the name does not say it.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/geometry/matrix.h"
#include "core/model/entities/common.h"
#include "core/model/entities/embedded_entity.h"
#include "core/model/entities/modeler.h"
#include "core/model/entities/value_box.h"
#include "core/model/handle.h"
#include "core/model/objects/object_common.h"
#include "core/model/variant_record.h"

namespace cad {

// The typed value of an evaluation expression.
using EvalValue = EvalExprValue;

// "AcDbEvalExpr": the expression part of every parameter, action, grip and history node.
struct EvalExpr {
    std::int32_t node_id = 0;     // the first 90
    std::int32_t reserved = 0;    // always 0 from DXF
    std::int32_t major = 0;       // 98
    std::int32_t minor = 0;       // 99
    std::int16_t value_type = 0;  // the first 70
    EvalValue value;

    bool operator==(const EvalExpr&) const = default;
};

// "AcDbBlockElement", after the expression.
struct BlockElement {
    EvalExpr expression;
    std::string name;                  // 300
    std::int32_t element_major = 0;    // 98
    std::int32_t element_minor = 0;    // 99
    std::int32_t element_version = 0;  // 1071

    bool operator==(const BlockElement&) const = default;
};

// A connection of a parameter or action to another element's property.
struct BlockConnection {
    std::string name;
    std::int32_t code = 0;

    bool operator==(const BlockConnection&) const = default;
};

// ---- parameters ---------------------------------------------------------------------------------

struct Block1PtParameter {
    BlockElement element;
    bool show_properties = false;                // 280
    bool chain_actions = false;                  // 281
    Point3 location;                             // 1010
    std::vector<BlockConnection> connections_1;  // 91, 301
    std::vector<BlockConnection> connections_2;  // 92, 302
    std::int32_t value_93 = 0;

    bool operator==(const Block1PtParameter&) const = default;
};

struct Block2PtParameter {
    BlockElement element;
    bool show_properties = false;
    bool chain_actions = false;
    Point3 base_point;                                        // 1010
    Point3 end_point;                                         // 1011
    std::array<std::vector<BlockConnection>, 4> connections;  // (92, 301) to (95, 304)
    std::array<std::int32_t, 4> property_states{0, 0, 0, 0};  // the first four 91
    std::int16_t base_location = 0;                           // 177

    bool operator==(const Block2PtParameter&) const = default;
};

// The allowed values of a parameter's property.
struct BlockValueSet {
    std::string label;
    std::int32_t flags = 0;
    double minimum = 0.0;
    double maximum = 0.0;
    double increment = 0.0;
    std::vector<double> values;

    bool operator==(const BlockValueSet&) const = default;
};

struct BlockConstraintParameter {
    Block2PtParameter parameter;
    Handle dependency = 0;  // 330 of "AcDbBlockConstraintParameter"

    bool operator==(const BlockConstraintParameter&) const = default;
};

struct BlockLinearConstraintParameter {
    BlockConstraintParameter constraint;
    std::string expression_name;         // 305
    std::string expression_description;  // 306
    double value = 0.0;                  // 140
    BlockValueSet value_set;             // 96, 128, 307

    bool operator==(const BlockLinearConstraintParameter&) const = default;
};

struct AlignmentParameter {
    Block2PtParameter parameter;
    bool flag_280 = false;
    bool operator==(const AlignmentParameter&) const = default;
};
struct BasePointParameter {
    Block1PtParameter parameter;
    Point3 point_1011;
    Point3 point_1012;
    bool operator==(const BasePointParameter&) const = default;
};
struct FlipParameter {
    Block2PtParameter parameter;
    std::array<std::string, 4> texts;  // 305 to 308
    Point3 point_1012;
    std::int32_t value_96 = 0;
    std::string text_309;
    bool operator==(const FlipParameter&) const = default;
};
struct LinearParameter {
    Block2PtParameter parameter;
    std::string distance_name;         // 305
    std::string distance_description;  // 306
    double distance = 0.0;             // 140
    BlockValueSet value_set;           // 96, 141, 307
    bool operator==(const LinearParameter&) const = default;
};
struct LookupParameter {
    Block1PtParameter parameter;
    std::int32_t value_94 = 0;
    std::string lookup_name;         // 303
    std::string lookup_description;  // 304
    std::string text_3{};            // DWG only: the third text
    bool operator==(const LookupParameter&) const = default;
};
struct PointParameter {
    Block1PtParameter parameter;
    std::string position_name;         // 303
    std::string position_description;  // 304
    Point3 point_1011;
    bool operator==(const PointParameter&) const = default;
};
struct PolarParameter {
    Block2PtParameter parameter;
    std::string distance_name;         // the first 305
    std::string distance_description;  // the first 306
    std::string angle_name;            // the second 305
    std::string angle_description;     // the second 306
    double offset = 0.0;               // 140
    BlockValueSet distance_value_set;  // 96, 142, 410
    BlockValueSet angle_value_set;     // 97, 146, 309
    bool operator==(const PolarParameter&) const = default;
};
struct RotationParameter {
    Block2PtParameter parameter;
    Point3 point_1011;
    std::string angle_name;         // 305
    std::string angle_description;  // 306
    double angle = 0.0;             // 140
    BlockValueSet value_set;        // 96, 141, 307
    bool operator==(const RotationParameter&) const = default;
};
struct UserParameter {
    EvalValue user_value;  // chosen by the 70
    Block1PtParameter parameter;
    std::int16_t value_90 = 0;
    Handle variable = 0;    // 330
    std::string user_name;  // 301
    std::int16_t value_170 = 0;
    bool operator==(const UserParameter&) const = default;
};

// One visibility state: its name (303), entities (332) and parameters (333).
struct BlockVisibilityState {
    std::string name;
    std::vector<Handle> entities;
    std::vector<Handle> parameters;

    bool operator==(const BlockVisibilityState&) const = default;
};

// A block visibility parameter, kept apart from the other dynamic-block objects: the document holds
// it in its visibility-parameter map too. Its handle and owner are the object's own.
struct BlockVisibilityParameter {
    ObjectCommon common;
    ValueBox<Block1PtParameter> parameter;  // on the heap so that the object record stays small
    std::vector<Handle> entities;           // 331
    std::vector<BlockVisibilityState> states;
    std::string visibility_name;         // 301
    std::string visibility_description;  // 302
    bool flag_281 = false;
    bool flag_91 = false;

    bool operator==(const BlockVisibilityParameter&) const = default;
};

struct XYParameter {
    Block2PtParameter parameter;
    std::array<std::string, 4> texts;  // 305 to 308
    double value_142 = 0.0;
    double value_141 = 0.0;
    BlockValueSet x_value_set;  // 96, 142, 410
    BlockValueSet y_value_set;  // 97, 146, 309
    bool operator==(const XYParameter&) const = default;
};
struct BlockAngularConstraintParameter {
    BlockConstraintParameter constraint;
    Point3 point_1011;
    Point3 point_1012;
    std::string expression_name;         // 305
    std::string expression_description;  // 306
    double angle = 0.0;                  // 140
    bool flag_280 = false;
    BlockValueSet value_set;  // 96, 128, 307
    bool operator==(const BlockAngularConstraintParameter&) const = default;
};
// The diametric and radial constraint parameters.
struct BlockRadialConstraintParameter {
    BlockConstraintParameter constraint;
    std::string expression_name;         // 305
    std::string expression_description;  // 306
    double value = 0.0;                  // 140
    BlockValueSet value_set;             // 96, 128, 307
    bool operator==(const BlockRadialConstraintParameter&) const = default;
};

// ---- actions ------------------------------------------------------------------------------------

struct BlockAction {
    BlockElement element;
    Point3 display_location;                // 1010
    std::vector<Handle> selection;          // 330
    std::vector<std::int32_t> element_ids;  // 91

    bool operator==(const BlockAction&) const = default;
};

struct BlockActionWithBasePoint {
    BlockAction action;
    Point3 base_point;                           // 1011
    std::array<BlockConnection, 2> connections;  // 92/301, 93/302
    bool dependent = false;                      // 280
    Point3 base_point_offset;                    // 1012

    bool operator==(const BlockActionWithBasePoint&) const = default;
};

struct MoveAction {
    std::array<BlockConnection, 2> connections;
    BlockAction action;
    double value_140 = 0.0;
    double value_141 = 0.0;
    std::uint8_t trailing_byte = 0;  // DWG only: the byte that ends the record
    bool operator==(const MoveAction&) const = default;
};
struct FlipAction {
    std::array<BlockConnection, 4> connections;
    BlockAction action;
    bool operator==(const FlipAction&) const = default;
};
struct RotateAction {
    BlockActionWithBasePoint action;
    BlockConnection own_connection;  // 94, 303
    bool operator==(const RotateAction&) const = default;
};
struct ScaleAction {
    BlockActionWithBasePoint action;
    std::array<BlockConnection, 3> own_connections;  // 94/303 to 96/305
    std::uint8_t trailing_byte = 0;                  // DWG only: the byte after the connections
    bool operator==(const ScaleAction&) const = default;
};
struct ArrayAction {
    std::array<BlockConnection, 4> connections;
    BlockAction action;
    double value_140 = 0.0;
    double value_141 = 0.0;
    bool operator==(const ArrayAction&) const = default;
};

// One entry of a lookup action.
struct BlockLookupEntry {
    BlockConnection connection_1;  // 94, 303
    BlockConnection connection_2;  // 95, 304
    BlockConnection connection_3;  // 96, 305
    bool flag_282 = false;
    bool flag_281 = false;
    bool operator==(const BlockLookupEntry&) const = default;
};
// The entries a file announces (rows × columns) number at most the values it holds; the rest would
// all be defaults, and `rows` and `columns` stay as read.
struct LookupAction {
    std::int32_t rows = 0;     // 92
    std::int32_t columns = 0;  // 93
    std::vector<BlockLookupEntry> entries;
    BlockAction action;
    std::vector<std::string> cells;  // 302
    bool flag_280 = false;
    bool operator==(const LookupAction&) const = default;
};

struct StretchEntity {
    Handle entity = 0;
    std::vector<std::int32_t> nodes;
    bool operator==(const StretchEntity&) const = default;
};
struct StretchGroup {
    std::int32_t value_95 = 0;
    std::vector<std::int32_t> nodes;
    bool operator==(const StretchGroup&) const = default;
};
struct StretchAction {
    std::array<BlockConnection, 2> connections;
    std::vector<Point2> frame;  // 1011, 1021
    std::vector<StretchEntity> entities;
    std::vector<StretchGroup> groups;
    BlockAction action;
    double value_140 = 0.0;
    double value_141 = 0.0;
    std::uint8_t trailing_byte = 0;  // DWG only: the byte that ends the record
    bool operator==(const StretchAction&) const = default;
};
struct PolarStretchAction {
    std::array<BlockConnection, 6> connections;
    std::vector<Point2> frame;  // 10, 20
    BlockAction action;
    std::vector<Handle> rotate_entities;  // 331
    std::vector<std::int16_t> values_74;
    std::vector<std::int32_t> values_76;
    bool operator==(const PolarStretchAction&) const = default;
};

// ---- grips, graph and bookkeeping objects -------------------------------------------------------

struct BlockGrip {
    BlockElement element;
    std::int32_t value_91 = 0;
    std::int32_t value_92 = 0;
    Point3 location;  // 1010
    bool flag_280 = false;
    std::int32_t value_93 = 0;

    bool operator==(const BlockGrip&) const = default;
};

struct AlignmentGrip {
    BlockGrip grip;
    Point3 orientation;  // 140, 150, 160
    bool operator==(const AlignmentGrip&) const = default;
};
struct FlipGrip {
    BlockGrip grip;
    std::int32_t flip_state = 0;  // 93
    Point3 orientation;
    bool operator==(const FlipGrip&) const = default;
};
struct LinearGrip {
    BlockGrip grip;
    Point3 orientation;
    bool operator==(const LinearGrip&) const = default;
};
// The grips with no fields of their own.
struct LookupGrip {
    BlockGrip grip;
    bool operator==(const LookupGrip&) const = default;
};
struct PolarGrip {
    BlockGrip grip;
    bool operator==(const PolarGrip&) const = default;
};
struct RotationGrip {
    BlockGrip grip;
    bool operator==(const RotationGrip&) const = default;
};
struct VisibilityGrip {
    BlockGrip grip;
    bool operator==(const VisibilityGrip&) const = default;
};
struct XYGrip {
    BlockGrip grip;
    bool operator==(const XYGrip&) const = default;
};
struct PropertiesTableGrip {
    BlockGrip grip;
    bool operator==(const PropertiesTableGrip&) const = default;
};

struct GripLocationComponent {
    EvalExpr expression_part;
    std::int32_t grip_kind = 0;  // 91
    std::string expression;      // 300
    bool operator==(const GripLocationComponent&) const = default;
};
struct ProxyNode {
    EvalExpr expression_part;
    bool operator==(const ProxyNode&) const = default;
};
// Representation data and the purge preventer, each from its own subclass.
struct RepresentationData {
    std::int32_t value_70 = 0;
    Handle block = 0;  // 340
    bool operator==(const RepresentationData&) const = default;
};
struct ParameterDependencyBody {
    std::int32_t assoc_body_value = 0;      // 90 of "AcDbAssocDependencyBody"
    std::int32_t dim_body_value = 0;        // 90 of "AcDbImpAssocDimDependencyBodyBase"
    std::string dim_body_text;              // 1 of "AcDbImpAssocDimDependencyBodyBase"
    std::int32_t parameter_body_value = 0;  // 90 of "AcDbBlockParameterDependencyBody"
    bool operator==(const ParameterDependencyBody&) const = default;
};
struct PropertiesTable {
    bool operator==(const PropertiesTable&) const = default;
};
struct EvalGraphNode {
    std::int32_t id = 0;
    std::int32_t flags = 0;
    std::int32_t next = 0;
    Handle expression = 0;
    std::array<std::int32_t, 4> data{0, 0, 0, 0};
    bool operator==(const EvalGraphNode&) const = default;
};
struct EvalGraphEdge {
    std::int32_t id = 0;
    std::int32_t flags = 0;
    std::int32_t ref_count = 0;
    std::int32_t from = 0;
    std::int32_t to = 0;
    std::array<std::int32_t, 5> data{0, 0, 0, 0, 0};
    bool operator==(const EvalGraphEdge&) const = default;
};
struct EvalGraph {
    std::vector<EvalGraphNode> nodes;
    std::vector<EvalGraphEdge> edges;
    std::int32_t value_96 = 0;
    std::int32_t value_97 = 0;
    bool operator==(const EvalGraph&) const = default;
};

// ---- solid history ------------------------------------------------------------------------------

// A curve a history node carries as a DWG entity record: the curve decoded when the reader was
// given the DWG side's decoder, else the record's type code, bit count and bytes (the unsupported
// form).
using EmbeddedCurveData = EmbeddedEntity;

struct ShHistoryNode {
    std::array<double, 16> transform{};
    EntityColor color = EntityColor::by_block();
    EvalExpr expression_part;
    std::int32_t value_90 = 0;
    std::int32_t value_91 = 0;
    std::int32_t value_92 = 0;
    Handle material = 0;  // 347

    bool operator==(const ShHistoryNode&) const = default;
};

// The part of the sweep and extrusion nodes.
struct ShSweepBase {
    std::optional<EmbeddedEntity> profile;
    std::optional<EmbeddedEntity> path;
    ShHistoryNode history;
    std::int32_t value_90 = 0;  // the last 90
    std::int32_t value_91 = 0;
    Point3 direction;                          // 10
    std::array<double, 16> sweep_transform{};  // 46
    std::array<double, 16> path_transform{};   // 47
    double draft_angle = 0.0;                  // 42
    double draft_start_distance = 0.0;         // 43
    double draft_end_distance = 0.0;           // 44
    double twist_angle = 0.0;                  // 45
    double scale_factor = 0.0;                 // 48
    double align_angle = 0.0;                  // 49
    std::uint8_t align_option = 0;             // 70
    std::uint8_t option_71 = 0;
    std::array<bool, 6> flags{};  // 290, 292 to 296
    Point3 reference_vector;      // 11

    bool operator==(const ShSweepBase&) const = default;
};

// The box and the wedge.
struct ShBox {
    ShHistoryNode history;
    std::int32_t value_90 = 0;
    std::int32_t value_91 = 0;
    double length = 0.0;  // 40
    double width = 0.0;   // 41
    double height = 0.0;  // 42
    bool operator==(const ShBox&) const = default;
};
struct ShWedge {
    ShBox box;
    bool operator==(const ShWedge&) const = default;
};
struct ShSphere {
    ShHistoryNode history;
    std::int32_t value_90 = 0;
    std::int32_t value_91 = 0;
    double radius = 0.0;
    bool operator==(const ShSphere&) const = default;
};
// The cylinder and the cone: 40 to 43.
struct ShCylinder {
    ShHistoryNode history;
    std::int32_t value_90 = 0;
    std::int32_t value_91 = 0;
    std::array<double, 4> values{0, 0, 0, 0};
    bool operator==(const ShCylinder&) const = default;
};
struct ShCone {
    ShCylinder cylinder;
    bool operator==(const ShCone&) const = default;
};
struct ShPyramid {
    ShHistoryNode history;
    std::int32_t value_90 = 0;
    std::int32_t value_91 = 0;
    double value_40 = 0.0;
    std::int32_t sides = 0;  // 92
    double value_41 = 0.0;
    double value_42 = 0.0;
    bool operator==(const ShPyramid&) const = default;
};
struct ShTorus {
    ShHistoryNode history;
    std::int32_t value_90 = 0;
    std::int32_t value_91 = 0;
    double value_40 = 0.0;
    double value_41 = 0.0;
    bool operator==(const ShTorus&) const = default;
};
struct ShBoolean {
    ShHistoryNode history;
    std::int32_t value_90 = 0;
    std::int32_t value_91 = 0;
    std::uint8_t operation = 0;  // 280
    std::int32_t operand_1 = 0;  // 92
    std::int32_t operand_2 = 0;  // 93
    bool operator==(const ShBoolean&) const = default;
};
struct ShBrep {
    std::string sat_text;
    std::vector<std::uint8_t> sab_bytes{};  // DWG only: binary modeler data
    ShHistoryNode history;
    std::int32_t value_90 = 0;
    std::int32_t value_91 = 0;
    bool operator==(const ShBrep&) const = default;
};
struct ShFillet {
    ShHistoryNode history;
    std::int32_t value_90 = 0;
    std::int32_t value_91 = 0;
    std::int32_t value_92 = 0;
    std::vector<std::int32_t> values_94;
    std::vector<double> values_41;
    std::vector<double> values_42;
    std::vector<double> values_43;
    bool operator==(const ShFillet&) const = default;
};
struct ShChamfer {
    ShHistoryNode history;
    std::int32_t value_90 = 0;
    std::int32_t value_91 = 0;
    std::int32_t value_92 = 0;
    double value_41 = 0.0;
    double value_42 = 0.0;
    std::vector<std::int32_t> values_94;
    std::int32_t value_95 = 0;
    bool operator==(const ShChamfer&) const = default;
};
struct ShSweep {
    ShSweepBase base;
    bool operator==(const ShSweep&) const = default;
};
struct ShExtrusion {
    ShSweepBase base;
    bool operator==(const ShExtrusion&) const = default;
};
struct ShLoft {
    std::vector<EmbeddedEntity> cross_sections;
    std::vector<EmbeddedEntity> guides;
    ShHistoryNode history;
    std::int32_t value_90 = 0;
    std::int32_t value_91 = 0;
    bool operator==(const ShLoft&) const = default;
};
struct ShRevolve {
    std::optional<EmbeddedEntity> profile;
    ShHistoryNode history;
    std::int32_t value_90 = 0;
    std::int32_t value_91 = 0;
    Point3 axis_point;              // 10
    double axis_direction_x = 0.0;  // 11
    double axis_direction_y = 0.0;  // 21
    double value_40 = 0.0;
    double value_41 = 0.0;
    std::array<double, 4> values_43{0, 0, 0, 0};  // 43 to 46
    bool flag_290 = false;
    bool flag_291 = false;
    bool operator==(const ShRevolve&) const = default;
};
struct ShHistory {
    std::int32_t value_90 = 0;
    std::int32_t value_91 = 0;
    Handle history_handle = 0;  // 360
    std::int32_t value_92 = 0;
    bool flag_280 = false;
    bool flag_281 = false;
    bool operator==(const ShHistory&) const = default;
};

// A name outside the reader's table: no data.
struct UnknownDynamicBlockData {
    bool operator==(const UnknownDynamicBlockData&) const = default;
};

// The linear-family constraint parameters share one payload; the variant tells them apart.
struct AlignedConstraintParameter {
    BlockLinearConstraintParameter parameter;
    bool operator==(const AlignedConstraintParameter&) const = default;
};
struct LinearConstraintParameter {
    BlockLinearConstraintParameter parameter;
    bool operator==(const LinearConstraintParameter&) const = default;
};
struct HorizontalConstraintParameter {
    BlockLinearConstraintParameter parameter;
    bool operator==(const HorizontalConstraintParameter&) const = default;
};
struct VerticalConstraintParameter {
    BlockLinearConstraintParameter parameter;
    bool operator==(const VerticalConstraintParameter&) const = default;
};
struct DiametricConstraintParameter {
    BlockRadialConstraintParameter parameter;
    bool operator==(const DiametricConstraintParameter&) const = default;
};
struct RadialConstraintParameter {
    BlockRadialConstraintParameter parameter;
    bool operator==(const RadialConstraintParameter&) const = default;
};

// DWG only: the angular constraint parameter read for an entity record of that class, the same
// fields as the object.
struct BlockAngularConstraintParameterEntity {
    BlockAngularConstraintParameter parameter;
    bool operator==(const BlockAngularConstraintParameterEntity&) const = default;
};

// The payload by object name, in the reader's table order; readers of other formats append the
// kinds only they fill.
using DynamicBlockVariant = std::variant<
    ShBox, ShWedge, ShSphere, ShCylinder, ShCone, ShPyramid, ShTorus, ShBoolean, ShBrep, ShFillet, ShChamfer,
    ShSweep, ShExtrusion, ShLoft, ShRevolve, UnknownDynamicBlockData, RepresentationData, ProxyNode,
    GripLocationComponent, AlignmentGrip, FlipGrip, LinearGrip, LookupGrip, PolarGrip, RotationGrip,
    VisibilityGrip, XYGrip, PropertiesTableGrip, AlignmentParameter, BasePointParameter, FlipParameter,
    LinearParameter, LookupParameter, PointParameter, PolarParameter, RotationParameter, UserParameter,
    BlockVisibilityParameter, XYParameter, BlockAngularConstraintParameter, DiametricConstraintParameter,
    RadialConstraintParameter, AlignedConstraintParameter, LinearConstraintParameter,
    HorizontalConstraintParameter, VerticalConstraintParameter, ParameterDependencyBody, MoveAction,
    FlipAction, RotateAction, ScaleAction, ArrayAction, LookupAction, StretchAction, PolarStretchAction,
    PropertiesTable, EvalGraph, ShHistory, BlockAngularConstraintParameterEntity>;

extern template class VariantRecord<DynamicBlockVariant>;

// The payload itself (variant_record.h): its copies, moves and comparison are compiled once, in
// dynamic_block.cpp, rather than in each reader source that builds or passes one along.
struct DynamicBlockData : VariantRecord<DynamicBlockVariant> {
    using VariantRecord::VariantRecord;
    using VariantRecord::operator=;
};
static_assert(NOTHROW_MOVABLE_RECORD<DynamicBlockData>);

struct DynamicBlockObject {
    ObjectCommon common;
    std::string name;                 // the object name as read
    std::string class_name;           // its primary class marker
    ValueBox<DynamicBlockData> data;  // on the heap so that the object record stays small

    bool operator==(const DynamicBlockObject&) const = default;
};

}  // namespace cad

namespace cad {

// Calls `visit` on every handle a dynamic-block payload refers to: expression values that hold a
// handle, dependencies, selections, entities, blocks, graph expressions and materials. A visibility
// parameter's own handle and owner are among them.
void for_each_dynamic_block_handle(DynamicBlockData& data, const std::function<void(Handle&)>& visit);
void for_each_visibility_parameter_handle(BlockVisibilityParameter& parameter,
                                          const std::function<void(Handle&)>& visit);

}  // namespace cad
