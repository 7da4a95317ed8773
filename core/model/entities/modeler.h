#pragma once
// Entity kinds for modeler bodies (3DSOLID, REGION, BODY), surfaces, lights, section lines,
// drawing views, class-defined entities without a kind of their own, and unknown entities.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/embedded/compound_file.h"
#include "core/geometry/matrix.h"
#include "core/model/entities/acis_body.h"
#include "core/model/entities/common.h"
#include "core/model/entities/embedded_entity.h"
#include "core/model/entities/texts.h"
#include "core/model/entities/value_box.h"
#include "core/model/proxy_data.h"
#include "core/model/variant_record.h"

namespace cad {

struct Entity;

// One wire of the DWG wire or silhouette data.
struct ModelerWire {
    std::uint8_t type = 0;
    std::int32_t selection_marker = 0;
    EntityColor color;  // ByLayer, ByBlock or an index
    std::int32_t acis_index = 0;
    std::vector<Point3> points;
    bool has_transform = false;
    Vector3 x_axis{1.0, 0.0, 0.0};
    Vector3 y_axis{0.0, 1.0, 0.0};
    Vector3 z_axis{0.0, 0.0, 1.0};
    Vector3 translation;
    Vector3 scale{1.0, 1.0, 1.0};  // per axis
    bool has_rotation = false;
    bool has_reflection = false;
    bool has_shear = false;

    bool operator==(const ModelerWire&) const = default;
};

struct ModelerSilhouette {
    std::uint64_t viewport_id = 0;
    Point3 target;
    Vector3 direction_from_target;
    Vector3 up_direction;
    bool perspective = false;
    bool has_wires = false;
    std::vector<ModelerWire> wires;

    bool operator==(const ModelerSilhouette&) const = default;
};

// The values of a modeler body that most bodies leave at their defaults.
struct ModelerDetails {
    std::optional<std::uint64_t> dwg_value;
    std::string identifier;  // DXF group 2 of a 3DSOLID

    bool operator==(const ModelerDetails&) const = default;
};

// The record shared by 3DSOLID, REGION and BODY.
struct ModelerGeometry {
    EntityCommon common;
    // Kept on the heap; reads as the defaults until something is set through it.
    ValueBox<ModelerDetails> details;
    AcisBody acis;
    std::vector<ModelerWire> wires;
    std::vector<ModelerSilhouette> silhouettes;
    Point3 reference_point;         // moves with the body under translation
    std::optional<Handle> history;  // the solid-history object of a DWG 3DSOLID or BODY

    bool operator==(const ModelerGeometry&) const = default;
};

struct Solid3D : ModelerGeometry {
    bool operator==(const Solid3D&) const = default;
};

struct Region : ModelerGeometry {
    bool operator==(const Region&) const = default;
};

struct Body : ModelerGeometry {
    bool operator==(const Body&) const = default;
};

// Draft, twist, scale and alignment options of extruded and swept surfaces.
struct SweepOptions {
    double draft_angle = 0.0;
    double draft_start_distance = 0.0;
    double draft_end_distance = 0.0;
    double twist_angle = 0.0;
    double scale_factor = 1.0;
    double align_angle = 0.0;
    Matrix4 sweep_entity_transform;
    Matrix4 path_entity_transform;
    Vector3 reference_vector;
    bool solid = false;
    std::uint8_t sweep_alignment = 0;
    bool align_start = false;
    bool bank = false;
    bool base_point_set = false;
    bool sweep_transform_computed = false;
    bool path_transform_computed = false;
    std::int16_t value_71 = 0;  // DXF group 71

    bool operator==(const SweepOptions&) const = default;
};

// Parameters of the plain SURFACE kind (and of unknown kinds).
struct PlainSurfaceParameters {
    bool operator==(const PlainSurfaceParameters&) const = default;
};

struct PlaneSurfaceParameters {
    std::int32_t value_90 = 0;  // DXF group 90

    bool operator==(const PlaneSurfaceParameters&) const = default;
};

struct ExtrudedSurfaceParameters {
    Vector3 direction{0.0, 0.0, 1.0};
    Point3 reference_point;
    Matrix4 transform;
    SweepOptions sweep;
    std::int32_t profile_id = 0;  // the DWG type code of the profile
    std::int32_t profile_bits = 0;
    EmbeddedEntity profile;

    bool operator==(const ExtrudedSurfaceParameters&) const = default;
};

struct LoftedSurfaceParameters {
    Matrix4 transform;
    double start_draft_angle = 0.0;
    double start_draft_magnitude = 0.0;
    double end_draft_angle = 0.0;
    double end_draft_magnitude = 0.0;
    std::vector<EmbeddedEntity> cross_sections;
    std::vector<EmbeddedEntity> guides;
    EmbeddedEntity path;
    std::uint8_t normal_option = 0;
    bool arc_length_parameterization = false;
    bool no_twist = true;
    bool align_direction = true;
    bool simple_surfaces = true;
    bool closed_surfaces = false;
    bool ruled_surface = false;
    bool virtual_guide = false;
    bool value_297 = false;  // DXF group 297
    // DXF: the handles of the cross sections (groups 310 before the 350) and of the guides (after
    // it), and the path's handle (group 350).
    std::vector<Handle> cross_section_handles;
    std::vector<Handle> guide_handles;
    std::optional<Handle> path_handle;

    bool operator==(const LoftedSurfaceParameters&) const = default;
};

struct RevolvedSurfaceParameters {
    Point3 axis_point;
    Vector3 axis_direction{0.0, 0.0, 1.0};
    double revolve_angle = 0.0;
    double start_angle = 0.0;
    Matrix4 transform;
    double draft_angle = 0.0;
    double start_draft_distance = 0.0;
    double end_draft_distance = 0.0;
    double twist_angle = 0.0;
    bool solid = false;
    bool close_to_axis = false;
    std::int32_t profile_id = 0;  // the DWG type code of the profile
    std::int32_t profile_bits = 0;
    EmbeddedEntity profile;
    // The two numbers a DWG record of AC1021 on stores first.
    std::int32_t dwg_value_1 = 0;
    std::int32_t dwg_value_2 = 0;

    bool operator==(const RevolvedSurfaceParameters&) const = default;
};

struct SweptSurfaceParameters {
    std::int32_t profile_id = 0;  // the DWG type codes of the profile and the path
    std::int32_t path_id = 0;
    std::int32_t profile_bits = 0;
    std::int32_t path_bits = 0;
    Matrix4 profile_transform;  // DXF groups 40 and 41
    Matrix4 path_transform;
    EmbeddedEntity profile;
    EmbeddedEntity path;
    SweepOptions sweep;
    std::int32_t dwg_option = 0;  // the number a DWG record of AC1021 on stores first

    bool operator==(const SweptSurfaceParameters&) const = default;
};

struct NurbsSurfaceParameters {
    bool cv_hull_display = false;
    Vector3 u_direction{1.0, 0.0, 0.0};
    Vector3 v_direction{0.0, 1.0, 0.0};
    // DXF groups 10 to 13 and 170.
    Point3 point_10;
    Point3 point_11;
    Point3 point_12;
    Point3 point_13;
    std::int16_t value_170 = 0;

    bool operator==(const NurbsSurfaceParameters&) const = default;
};

// Surface-kind parameters, one alternative per surface kind (0 plain .. 6 NURBS).
using SurfaceParameters =
    std::variant<PlainSurfaceParameters, PlaneSurfaceParameters, ExtrudedSurfaceParameters,
                 LoftedSurfaceParameters, RevolvedSurfaceParameters, SweptSurfaceParameters,
                 NurbsSurfaceParameters>;

// One record for every surface type.
struct Surface {
    EntityCommon common;
    // The kind's parameters, kept on the heap.
    ValueBox<SurfaceParameters> parameters;
    // The modeler geometry part, as in `ModelerGeometry`.
    ValueBox<ModelerDetails> details;
    AcisBody acis;
    std::vector<ModelerWire> wires;
    std::vector<ModelerSilhouette> silhouettes;
    Point3 reference_point;
    std::uint16_t u_isolines = 4;
    std::uint16_t v_isolines = 4;
    std::int32_t class_id = 0;
    std::uint8_t format_version = 1;  // of the modeler data: 1, or 2 for text that is not encoded
    // The number a DWG LOFTEDSURFACE, REVOLVEDSURFACE or SWEPTSURFACE of AC1021 on stores before
    // its isoline counts; 1 where none is stored.
    std::int16_t dwg_format = 1;
    // 0 SURFACE, 1 plane, 2 extruded, 3 lofted, 4 revolved, 5 swept, 6 NURBS.
    std::uint8_t surface_kind = 0;

    bool operator==(const Surface&) const = default;
};

// The photometric part of a DXF light, after its group 295: values whose groups mean something
// else in the light part.
struct LightPhotometry {
    std::string text;       // group 300
    double value_40 = 0.0;  // groups 40 to 42
    double value_41 = 0.0;
    double value_42 = 0.0;
    Point3 triple{1.0, 1.0, 1.0};  // groups 43, 53, 63
    double value_46 = 0.0;         // groups 46 to 49
    double value_47 = 0.0;
    double value_48 = 0.0;
    double value_49 = 0.0;
    double value_50 = 0.0;  // groups 50, 51, 52 and 54; the fourth value has no group
    double value_51 = 0.0;
    double value_52 = 0.0;
    double value_53 = 0.0;
    double value_54 = 0.0;
    std::array<std::int16_t, 8> integers{0, 0, 0, 0, 0, 0, 0, 0};  // groups 70 to 77
    bool flag = false;                                             // group 290

    bool operator==(const LightPhotometry&) const = default;
};

struct Light {
    EntityCommon common;
    std::string name;
    std::optional<std::uint64_t> dwg_value;
    Point3 position;  // WCS
    Point3 target;    // WCS
    double intensity = 1.0;
    // Attenuation and shadow values of groups 41, 42, 43 and 46 to 49, as read.
    std::array<double, 7> attenuation_values{0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    double hotspot_angle = 0.0;  // as read
    double falloff_angle = 0.0;  // as read
    EntityColor color = EntityColor::index(7);
    std::uint8_t dwg_flag = 1;
    std::uint32_t light_type = 2;  // 1 distant, 2 point, 3 spot
    std::uint8_t attenuation_type = 0;
    std::uint8_t shadow_type = 0;
    bool is_on = true;
    bool plot_glyph = false;
    bool use_attenuation_limits = false;
    bool cast_shadows = true;
    // Values of the DXF form.
    std::int32_t version = 1;
    std::int16_t shadow_map_size = 0;
    std::uint8_t shadow_softness = 0;
    bool has_photometric_data = false;
    Box<LightPhotometry> photometry;  // present after a group 295

    bool operator==(const Light&) const = default;
};

struct SectionLabel {
    Point3 position;
    std::string text;
    double height = 0.0;
    std::int32_t id = 0;
    Vector3 offset;  // from the position to the label's second point

    bool operator==(const SectionLabel&) const = default;
};

struct SectionLine {
    EntityCommon common;
    std::vector<SectionLabel> labels;
    std::string dwg_text;
    Handle reference_1 = 0;
    double dwg_value = 1.0;
    Handle reference_2 = 0;
    Point2 first_point;
    Point2 last_point;
    double dwg_value_2 = 0.0;
    std::uint32_t dwg_flags = 0;
    // The view symbol's two 70 numbers and the section symbol's two 90 numbers.
    std::int16_t view_70_first = 0;
    std::int16_t view_70_second = 0;
    std::int32_t value_90_first = 0;
    std::int32_t value_90_second = 0;

    bool operator==(const SectionLine&) const = default;
};

struct DrawingView {
    EntityCommon common;
    Point2 corner_1;
    Point2 corner_2;
    Point2 corner_3;
    double scale = 1.0;
    double dwg_value = 0.0;
    Handle reference_1 = 0;
    Handle reference_2 = 0;
    std::uint16_t flags = 0;

    bool operator==(const DrawingView&) const = default;
};

// The inner kind of the dynamic-block parameter and grip entities (nested kind 13).
enum class ParameterGripKind : std::uint8_t {
    AlignmentParameterEntity,
    BasePointParameterEntity,
    FlipParameterEntity,
    LinearParameterEntity,
    PointParameterEntity,
    RotationParameterEntity,
    VisibilityParameterEntity,
    XYParameterEntity,
    AngularConstraintParameterEntity,
    FlipGripEntity,
    LinearGripEntity,
    PolarGripEntity,
    RotationGripEntity,
    VisibilityGripEntity,
    XYGripEntity,
};

// One group of a class-defined record kept as read: the group code and the value's text.
struct RawGroupValue {
    std::int32_t code = 0;
    std::string text;

    bool operator==(const RawGroupValue&) const = default;
};

// Nested kinds of `ExtendedEntity`. Kinds 0 to 6 carry geometry.
struct CameraEntity {  // 0, "CAMERA"
    std::vector<Point3> view_points;
    std::vector<Point3> target_points;
    Handle view_handle = 0;  // 0: none

    bool operator==(const CameraEntity&) const = default;
};

struct SectionObjectEntity {  // 1, "SECTIONOBJECT"
    std::string name;
    std::vector<Point3> vertices;
    std::vector<Point3> back_line_vertices;
    Vector3 vertical_direction{0.0, 0.0, 1.0};
    double top_height = 0.0;
    double bottom_height = 0.0;
    Handle settings = 0;  // 0: none
    // The section's own colour, apart from the entity's.
    EntityColor color;
    std::int32_t flags = 0;
    // The vertex count as read; the lists are not held to it.
    std::int32_t vertex_count = 0;
    std::int32_t state = 0;
    std::int16_t indicator_transparency = 0;  // DWG only

    bool operator==(const SectionObjectEntity&) const = default;
};

// The fields of a DWG ARCALIGNEDTEXT record beyond its first two texts, its centre and its arc,
// in the order the record stores them: two more texts, twelve reals, one 32-bit value, five
// 16-bit values and six flags.
struct ArcAlignedTextValues {
    std::string big_font;
    std::string style;
    std::array<double, 12> reals{};
    std::int32_t long_value = 0;
    std::array<std::int16_t, 5> numbers{};
    std::array<bool, 6> flags{};

    bool operator==(const ArcAlignedTextValues&) const = default;
};

struct ArcAlignedTextEntity {  // 2, "ARCALIGNEDTEXT"
    std::string text;
    std::string font;
    Point3 center;
    Vector3 normal{0.0, 0.0, 1.0};
    double radius = 0.0;
    double start_angle = 0.0;
    double end_angle = 0.0;
    double height = 0.0;
    std::optional<Handle> arc;
    // What a DWG record stores beyond the members above.
    ValueBox<ArcAlignedTextValues> values;

    bool operator==(const ArcAlignedTextEntity&) const = default;
};

struct RTextEntity {  // 3, "RTEXT"
    std::string contents;
    std::string style;
    Point3 insertion;
    Vector3 normal{0.0, 0.0, 1.0};
    double rotation = 0.0;
    double height = 0.0;
    std::uint16_t flags = 0;
    Handle style_handle = 0;  // DWG only

    bool operator==(const RTextEntity&) const = default;
};

struct GeoPositionMarkerEntity {  // 4, "GEOPOSITIONMARKER"
    Point3 position;
    double radius = 0.0;
    double landing_gap = 0.0;
    std::string notes;
    std::optional<Handle> text_style;
    std::int32_t marker_type = 0;
    bool enable_frame_text = false;
    std::uint8_t text_alignment = 0;
    // The multi-line text the marker carries, when it has one.
    Box<MText> text;

    bool operator==(const GeoPositionMarkerEntity&) const = default;
};

struct NavisworksModelEntity {  // 5, "NAVISWORKSMODEL"
    Point3 location;
    Matrix4 transform;
    std::optional<Handle> definition;
    double unit_factor = 1.0;
    std::int16_t flags = 0;

    bool operator==(const NavisworksModelEntity&) const = default;
};

// The three axes of a point cloud's placement.
struct PointCloudAxes {
    Vector3 x{1.0, 0.0, 0.0};
    Vector3 y{0.0, 1.0, 0.0};
    Vector3 z{0.0, 0.0, 1.0};

    bool operator==(const PointCloudAxes&) const = default;
};

// A clipping boundary of a DWG point cloud: two corners, or a polygon for type 3, and for type 1
// a lower and an upper value.
struct PointCloudBoundary {
    std::vector<Point2> points;
    double lower = 0.0;
    double upper = 0.0;
    std::int16_t type = 0;
    bool flag = false;

    bool operator==(const PointCloudBoundary&) const = default;
};

// The seldom-read fields of a point cloud, kept apart so that the entity stays small.
struct PointCloudDetails {
    Point3 point_13;
    PointCloudAxes axes;
    std::vector<std::string> texts;  // group 2, one per pair
    std::string text_3;
    std::int64_t value_92 = 0;
    std::array<double, 4> values{};  // groups 40 to 43
    std::int16_t value_70 = 0;
    std::int16_t value_71 = 0;
    bool flag_290 = false;
    bool flag_2 = false;                         // no DXF group sets it
    std::vector<PointCloudBoundary> boundaries;  // DWG only

    bool operator==(const PointCloudDetails&) const = default;
};

struct PointCloudEntity {   // 6, "POINTCLOUD"
    Point3 origin;          // group 10
    Point3 extents_min;     // group 11
    Point3 extents_max;     // group 12
    Handle definition = 0;  // 330; 0: none
    Handle reactor = 0;     // 360; 0: none
    std::string source;     // group 1
    ValueBox<PointCloudDetails> details;

    bool operator==(const PointCloudEntity&) const = default;
};

// A clipping boundary of an extended point cloud.
struct PointCloudClipBoundary {
    std::vector<Point3> vertices;
    Point3 point;
    Vector3 first_direction{1.0, 0.0, 0.0};
    Vector3 second_direction{0.0, 1.0, 0.0};
    std::int16_t type = 0;
    bool flag_1 = false;
    bool flag_2 = false;

    bool operator==(const PointCloudClipBoundary&) const = default;
};

// The placement and values of an extended point cloud, kept apart so that the entity stays small.
struct PointCloudExDetails {
    std::array<std::string, 3> texts;
    Point3 point_a;
    Point3 point_b;
    Point3 point_c;
    PointCloudAxes axes;
    double value_40 = 0.0;
    double value_41 = 0.0;
    std::uint64_t value_64 = 0;  // no DXF group sets it
    std::int32_t value_90 = 0;
    std::int32_t value_91 = 0;
    // The two 32-bit values a DWG record stores behind groups 40 and 41.
    std::int32_t third_number = 0;
    std::int32_t fourth_number = 0;
    std::int16_t value_70 = 0;
    std::int16_t value_71_first = 0;
    std::int16_t value_71_later = 0;
    std::int16_t value_72 = 0;
    // Groups 290, 291, 295, 292, 293 and 294, in this order.
    std::array<bool, 6> flags{};

    bool operator==(const PointCloudExDetails&) const = default;
};

struct PointCloudExEntity {  // 7, "POINTCLOUDEX"
    std::string name;
    std::vector<PointCloudClipBoundary> boundaries;
    Handle definition = 0;  // 330; 0: none
    Handle reactor = 0;     // 360; 0: none
    ValueBox<PointCloudExDetails> details;

    bool operator==(const PointCloudExEntity&) const = default;
};

// Raw data of proxy entities (nested kind 8): proxy graphics, the data, referenced handles and
// the numeric proxy header values as read.
struct ProxyEntityData {
    SharedValue<std::vector<std::uint8_t>> graphics;
    SharedValue<ProxyData> data;
    // DWG only: the text read behind the class id (AC1018 and later) and the bits of the record's
    // text stream.
    std::string text;
    SharedValue<ProxyData> text_bits;
    std::vector<Handle> handles;
    // The kind of each handle: 1 soft pointer (330), 2 hard pointer (340), 3 soft owner (350),
    // 4 hard owner (360); empty where the reader gives none.
    std::vector<std::uint8_t> handle_kinds;
    // 498, the class id, the format word, the version, the maintenance version and the
    // data-format flag (1 or 0).
    std::vector<std::int64_t> header_values;

    bool operator==(const ProxyEntityData&) const = default;
};

struct OleFrameEntity {  // 9, "OLEFRAME"
    std::int16_t value_70 = 0;
    std::int16_t value_71 = 0;
    // The embedded compound file; shared between copies, replaced as a whole.
    SharedValue<CompoundFile> compound_file;

    bool operator==(const OleFrameEntity&) const = default;
};

struct LayoutPrintConfigEntity {  // 10, "LAYOUTPRINTCONFIG"
    std::int16_t value_1 = 0;
    std::int16_t value_2 = 0;

    bool operator==(const LayoutPrintConfigEntity&) const = default;
};

// A record kept as read (11, "FORMAT"): DXF keeps its groups, DWG its bytes.
struct RawRecordEntity {
    std::optional<std::vector<std::uint8_t>> bytes;
    std::optional<std::vector<std::pair<std::int32_t, std::string>>> groups;
    std::uint64_t size = 0;
    std::uint8_t version = 255;

    bool operator==(const RawRecordEntity&) const = default;
};

enum class LegacyRecordKind : std::uint8_t { Repeat, EndRepeat, Load, Jump };

// The records of old drawings (12): REPEAT (no data), ENDREP (groups 70, 71, 40, 41), LOAD (the
// text) and JUMP (the count).
struct LegacyRecordEntity {
    LegacyRecordKind kind = LegacyRecordKind::Repeat;
    std::int16_t value_70 = 0;
    std::int16_t value_71 = 0;
    double value_40 = 0.0;
    double value_41 = 0.0;
    std::string text;
    std::int32_t count = 0;

    bool operator==(const LegacyRecordEntity&) const = default;
};

// The value of an expression: none, a real, a 2D point, a text, an integer, a handle or a 16-bit
// integer.
using EvalExprValue =
    std::variant<std::monostate, double, Point2, std::string, std::int32_t, Handle, std::int16_t>;

// One entry of a two-point parameter's lists: a number and its text.
struct ParameterListEntry {
    std::int32_t value = 0;
    std::string text;

    bool operator==(const ParameterListEntry&) const = default;
};

// The record of an angular constraint parameter entity, by the part that fills it.
struct AngularConstraintParameter {
    // Expression.
    EvalExprValue value;
    std::int16_t value_type = 0;
    std::int32_t expression_90 = 0;  // group 90 when it is not the value
    std::int32_t expression_98 = 0;
    std::int32_t expression_99 = 0;
    // Block element.
    std::string element_name;
    std::int32_t element_98 = 0;
    std::int32_t element_99 = 0;
    std::int32_t element_1071 = 0;
    // Block parameter.
    bool parameter_280 = false;
    bool parameter_281 = false;
    // Two-point parameter.
    Point3 first_point;
    Point3 second_point;
    std::array<std::int32_t, 4> values_91{};
    std::int16_t value_177 = 0;
    std::array<std::vector<ParameterListEntry>, 4> entry_lists;  // groups 92/301 to 95/304
    // Constraint parameter.
    Handle constraint = 0;  // 0: none
    // Angular part.
    std::int32_t angular_96 = 0;
    double angular_128 = 0.0;
    double angular_129 = 0.0;
    double angular_130 = 0.0;
    std::vector<double> angular_131;
    double angular_140 = 0.0;
    Point3 angular_first_point;
    Point3 angular_second_point;
    bool angular_280 = false;
    std::array<std::string, 3> angular_texts;  // groups 305, 306, 307

    bool operator==(const AngularConstraintParameter&) const = default;
};

struct ParameterGripEntity {  // 13
    ParameterGripKind kind = ParameterGripKind::AlignmentParameterEntity;
    // Present for the angular constraint parameter only.
    Box<AngularConstraintParameter> angular;

    bool operator==(const ParameterGripEntity&) const = default;
};

struct RegisteredClassEntity {  // 14
    RegisteredClassPayload payload;
    std::vector<Handle> handles;

    bool operator==(const RegisteredClassEntity&) const = default;
};

// Class data of the other nested kinds (15 to 58): the type name, raw group
// values, referenced handles and texts. The number keeps the kinds apart.
template <int N>
struct ExtendedClassData {
    std::string type_name;
    std::vector<RawGroupValue> values;
    std::vector<Handle> handles;
    std::vector<std::string> texts;

    bool operator==(const ExtendedClassData&) const = default;
};

namespace detail {
template <class Head, class Seq>
struct ExtendedEntityVariantOf;
template <class... Head, int... N>
struct ExtendedEntityVariantOf<std::variant<Head...>, std::integer_sequence<int, N...>> {
    using type = std::variant<Head..., ExtendedClassData<N + 15>...>;
};
}  // namespace detail

// The 59 nested kinds, numbered 0 to 58.
using ExtendedEntityDataVariant = detail::ExtendedEntityVariantOf<
    std::variant<CameraEntity, SectionObjectEntity, ArcAlignedTextEntity, RTextEntity,
                 GeoPositionMarkerEntity, NavisworksModelEntity, PointCloudEntity, PointCloudExEntity,
                 ProxyEntityData, OleFrameEntity, LayoutPrintConfigEntity, RawRecordEntity,
                 LegacyRecordEntity, ParameterGripEntity, RegisteredClassEntity>,
    std::make_integer_sequence<int, 44>>::type;

inline constexpr std::size_t EXTENDED_ENTITY_KIND_COUNT = 59;
static_assert(std::variant_size_v<ExtendedEntityDataVariant> == EXTENDED_ENTITY_KIND_COUNT);
static_assert(std::is_nothrow_move_constructible_v<ExtendedEntityDataVariant> &&
              std::is_nothrow_move_assignable_v<ExtendedEntityDataVariant>);

extern template class VariantRecord<ExtendedEntityDataVariant>;

// The values of an extended entity's nested kind: the variant itself (variant_record.h).
struct ExtendedEntityData : VariantRecord<ExtendedEntityDataVariant> {
    using VariantRecord::VariantRecord;
    using VariantRecord::operator=;
};
static_assert(NOTHROW_MOVABLE_RECORD<ExtendedEntityData>);

struct ExtendedEntity {
    EntityCommon common;
    ExtendedEntityData data;

    std::size_t nested_kind() const { return data.index(); }

    bool operator==(const ExtendedEntity&) const = default;
};

struct UnknownEntity {
    EntityCommon common;
    // The type name as the file gives it, the class DXF name of the DWG record, or "DWG_TYPE_"
    // and the decimal type code.
    std::string type_name;
    std::optional<std::string> dwg_text;
    // DXF: every group after the name, in file order; present when there was at least one.
    std::optional<std::vector<std::pair<std::int32_t, std::string>>> raw_groups;
    std::uint64_t dwg_value = 0;
    std::uint16_t dwg_type_code = 0;
    std::uint8_t dwg_code = 255;  // 255: none
    // DWG: the record's main-stream bytes, kept for the decoders that do not exist yet.
    std::vector<std::uint8_t> dwg_bytes;

    bool operator==(const UnknownEntity&) const = default;
};

ModelerGeometry default_modeler_geometry();
// The surface kind of a surface type name, upper-cased first (ASCII): "PLANESURFACE" 1,
// "EXTRUDEDSURFACE" 2, "LOFTEDSURFACE" 3, "REVOLVEDSURFACE" 4, "SWEPTSURFACE" 5, "NURBSURFACE" 6,
// any other name 0.
std::uint8_t surface_kind_from_name(std::string_view name);
// A surface of the given kind; kinds 0 and above 6 take the plain parameters.
Surface new_surface(std::uint8_t surface_kind);
Light default_light();
SectionLine default_section_line();
DrawingView default_drawing_view();
ExtendedEntity new_extended_entity(ExtendedEntityData data);
UnknownEntity default_unknown_entity(std::string type_name);

}  // namespace cad
