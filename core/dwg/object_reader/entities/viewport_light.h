#pragma once
// Decoders of the view and scene entities: paper-space viewports (VIEWPORT), lights (LIGHT),
// cameras (CAMERA), section planes (SECTIONOBJECT) and attached coordination models
// (COORDINATION_MODEL). A viewport becomes a `Viewport`, a light a `Light`; the other three are
// nested kinds of `ExtendedEntity` that the decoders build themselves.
//
// Reading rules: values from the main stream, texts by the text rule, handles by the handle
// rule. Counts are clamped to 0..DWG_MAX_SCENE_ITEMS and to what the remaining bits can hold,
// except the viewport's frozen layers, whose count has no cap: they are read until the handle
// data ends (every handle past it would read as 0 and be dropped).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/dwg/object_reader/entity_arm.h"
#include "core/dwg/object_reader/object_record.h"
#include "core/geometry/matrix.h"
#include "core/model/entities/block_refs.h"
#include "core/model/entities/modeler.h"
#include "core/model/read_error.h"
#include "core/model/versions.h"

namespace cad {

// The most vertices of a section line one record gives.
inline constexpr std::uint32_t DWG_MAX_SCENE_ITEMS = 100000;

// A decoded VIEWPORT record, in stream order; the handles follow in the arm.
struct DecodedViewport {
    Point3 center;
    double width = 0.0;
    double height = 0.0;
    Point3 view_target;
    Vector3 view_direction;
    double twist_angle = 0.0;
    double view_height = 0.0;
    double lens_length = 0.0;
    double front_clip = 0.0;
    double back_clip = 0.0;
    double snap_angle = 0.0;
    Point2 view_center;
    Point2 snap_base;
    Point2 snap_spacing;
    Point2 grid_spacing;
    std::uint16_t circle_zoom = 0;
    std::int16_t grid_major = 0;  // from AC1021 on
    std::int32_t frozen_layer_count = 0;
    std::int32_t status_flags = 0;
    std::string style_sheet;
    std::uint8_t render_mode = 0;
    bool ucs_at_origin = false;
    bool ucs_per_viewport = false;
    Point3 ucs_origin;
    Vector3 ucs_x_axis;
    Vector3 ucs_y_axis;
    double ucs_elevation = 0.0;
    std::int16_t ucs_ortho_view_type = 0;
    std::int16_t shade_plot_mode = 0;  // from AC1018 on
    bool use_default_lights = false;   // from AC1021 on, as the four values below
    std::uint8_t default_lighting_type = 0;
    double brightness = 0.0;
    double contrast = 0.0;
    EntityColor ambient_light_color;
};

// The handles behind a viewport's values.
struct DecodedViewportHandles {
    std::vector<Handle> frozen_layers;  // the non-zero ones, in order
    Handle clip_boundary = 0;
    Handle named_ucs = 0;
    Handle base_ucs = 0;
    Handle background = 0;  // from AC1021 on, as the three below
    Handle visual_style = 0;
    Handle shade_plot = 0;
    Handle sun = 0;
};

// The photometric group of a light: the web file and the values behind it, the reals and the
// 16-bit values each in stream order.
struct DecodedLightPhotometry {
    bool has_web_file = false;
    std::string web_file;
    std::array<std::int16_t, 8> shorts{};
    std::array<double, 15> reals{};
};

// A decoded LIGHT record.
struct DecodedLight {
    std::int32_t class_version = 0;
    std::string name;
    std::int32_t light_type = 0;
    bool status = false;
    EntityColor color;
    bool plot_glyph = false;
    double intensity = 0.0;
    Point3 position;
    Point3 target;
    std::int32_t attenuation_type = 0;
    bool use_attenuation_limits = false;
    double attenuation_start_limit = 0.0;
    double attenuation_end_limit = 0.0;
    double hotspot_angle = 0.0;
    double falloff_angle = 0.0;
    bool cast_shadows = false;
    std::int32_t shadow_type = 0;
    std::int16_t shadow_map_size = 0;
    std::uint8_t shadow_map_softness = 0;
    // The drawing's lighting is photometric (the dispatcher's flag).
    bool photometric = false;
    std::optional<DecodedLightPhotometry> photometry;
};

Result<DecodedViewport> decode_viewport(DwgStreamSet& streams, DwgFormatFamily family);
// The handle tail of a viewport, read after `decode_viewport` by the arm.
DecodedViewportHandles dwg_read_viewport_handles(DwgStreamSet& streams, DwgVersion version,
                                                 std::int32_t frozen_layer_count);
Result<DecodedLight> decode_light(DwgStreamSet& streams, bool photometric);
Result<CameraEntity> decode_camera(DwgStreamSet& streams);
Result<SectionObjectEntity> decode_section_object(DwgStreamSet& streams);
Result<NavisworksModelEntity> decode_coordination_model(DwgStreamSet& streams);

// The model's entities of decoded records.
Viewport dwg_build_viewport(const DecodedViewport& decoded, DecodedViewportHandles&& handles,
                            DwgVersion version, EntityCommon&& common);
Light dwg_build_light(DecodedLight&& decoded, EntityCommon&& common);

Result<Entity> dwg_viewport_arm(DwgStreamSet& streams, EntityCommon&& common,
                                const DwgEntityArmContext& context);
Result<Entity> dwg_light_arm(DwgStreamSet& streams, EntityCommon&& common,
                             const DwgEntityArmContext& context);
Result<Entity> dwg_camera_arm(DwgStreamSet& streams, EntityCommon&& common,
                              const DwgEntityArmContext& context);
Result<Entity> dwg_section_object_arm(DwgStreamSet& streams, EntityCommon&& common,
                                      const DwgEntityArmContext& context);
Result<Entity> dwg_coordination_model_arm(DwgStreamSet& streams, EntityCommon&& common,
                                          const DwgEntityArmContext& context);

}  // namespace cad
