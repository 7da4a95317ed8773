/*
 * Reads the records of five view and scene kinds and builds their model entities. Field tables
 * drive the leading values of viewports, lights and section planes, while hand-written code reads
 * what a table cannot express: counted lists, handles and the optional photometric group.
 * Viewports and lights pass through a plain decoded struct that a build function copies over a
 * default entity; the other three decoders fill the model's own type and share one wrapper. A
 * stream only moves forward, so the reads must keep the record's order, and a viewport's values
 * have to be decoded before its handles because they hold the frozen layer count.
 */
#include "core/dwg/object_reader/entities/viewport_light.h"

#include <string_view>
#include <utility>

#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/dwg_fields.h"

namespace cad {

namespace {

using SceneV = DecodedViewport;

// VIEWPORT: every value before the handles. Records of AC1014 and older end after the height:
// their view settings are kept elsewhere (a DXF file of those versions carries them as extended
// data), and reading on would take the handle data for values.
constexpr DwgField<SceneV> VIEWPORT_ROWS[] = {
    {DwgCode::BD3, DWG_EVERY_VERSION, &SceneV::center, 10},
    {DwgCode::BD, DWG_EVERY_VERSION, &SceneV::width, 40},
    {DwgCode::BD, DWG_EVERY_VERSION, &SceneV::height, 41},
    {DwgCode::BD3, DWG_R2000_ON, &SceneV::view_target, 17},
    {DwgCode::BD3, DWG_R2000_ON, &SceneV::view_direction, 16},
    {DwgCode::BD, DWG_R2000_ON, &SceneV::twist_angle, 51},
    {DwgCode::BD, DWG_R2000_ON, &SceneV::view_height, 45},
    {DwgCode::BD, DWG_R2000_ON, &SceneV::lens_length, 42},
    {DwgCode::BD, DWG_R2000_ON, &SceneV::front_clip, 43},
    {DwgCode::BD, DWG_R2000_ON, &SceneV::back_clip, 44},
    {DwgCode::BD, DWG_R2000_ON, &SceneV::snap_angle, 50},
    {DwgCode::RD2, DWG_R2000_ON, &SceneV::view_center, 12},
    {DwgCode::RD2, DWG_R2000_ON, &SceneV::snap_base, 13},
    {DwgCode::RD2, DWG_R2000_ON, &SceneV::snap_spacing, 14},
    {DwgCode::RD2, DWG_R2000_ON, &SceneV::grid_spacing, 15},
    {DwgCode::BS, DWG_R2000_ON, &SceneV::circle_zoom, 72},
    {DwgCode::BS, DWG_R2007_ON, &SceneV::grid_major, 61},
    {DwgCode::BL, DWG_R2000_ON, &SceneV::frozen_layer_count},
    {DwgCode::BL, DWG_R2000_ON, &SceneV::status_flags, 90},
    {DwgCode::T, DWG_R2000_ON, &SceneV::style_sheet, 1},
    {DwgCode::RC, DWG_R2000_ON, &SceneV::render_mode, 281},
    {DwgCode::B, DWG_R2000_ON, &SceneV::ucs_at_origin, 74},
    {DwgCode::B, DWG_R2000_ON, &SceneV::ucs_per_viewport, 71},
    {DwgCode::BD3, DWG_R2000_ON, &SceneV::ucs_origin, 110},
    {DwgCode::BD3, DWG_R2000_ON, &SceneV::ucs_x_axis, 111},
    {DwgCode::BD3, DWG_R2000_ON, &SceneV::ucs_y_axis, 112},
    {DwgCode::BD, DWG_R2000_ON, &SceneV::ucs_elevation, 146},
    {DwgCode::BS, DWG_R2000_ON, &SceneV::ucs_ortho_view_type, 79},
    {DwgCode::BS, DWG_R2004_ON, &SceneV::shade_plot_mode, 170},
    {DwgCode::B, DWG_R2007_ON, &SceneV::use_default_lights, 292},
    {DwgCode::RC, DWG_R2007_ON, &SceneV::default_lighting_type, 282},
    {DwgCode::BD, DWG_R2007_ON, &SceneV::brightness, 141},
    {DwgCode::BD, DWG_R2007_ON, &SceneV::contrast, 142},
    {DwgCode::CMC, DWG_R2007_ON, &SceneV::ambient_light_color, 63},
};
// Checked at compile time, so a table that fails the check stops the build instead of misreading
// records. A row whose version mask excludes the file consumes no bits and leaves its field at the
// initial value: in an AC1018 file `grid_major` stays 0 and the next value read after
// `circle_zoom` is `frozen_layer_count`.
static_assert(dwg_fields_valid(VIEWPORT_ROWS));

using SceneL = DecodedLight;

// LIGHT: every value before the photometric group.
constexpr DwgField<SceneL> LIGHT_ROWS[] = {
    {DwgCode::BL, DWG_EVERY_VERSION, &SceneL::class_version, 90},
    {DwgCode::T, DWG_EVERY_VERSION, &SceneL::name, 1},
    {DwgCode::BL, DWG_EVERY_VERSION, &SceneL::light_type, 70},
    {DwgCode::B, DWG_EVERY_VERSION, &SceneL::status, 290},
    {DwgCode::CMC, DWG_EVERY_VERSION, &SceneL::color, 63},
    {DwgCode::B, DWG_EVERY_VERSION, &SceneL::plot_glyph, 291},
    {DwgCode::BD, DWG_EVERY_VERSION, &SceneL::intensity, 40},
    {DwgCode::BD3, DWG_EVERY_VERSION, &SceneL::position, 10},
    {DwgCode::BD3, DWG_EVERY_VERSION, &SceneL::target, 11},
    {DwgCode::BL, DWG_EVERY_VERSION, &SceneL::attenuation_type, 72},
    {DwgCode::B, DWG_EVERY_VERSION, &SceneL::use_attenuation_limits, 292},
    {DwgCode::BD, DWG_EVERY_VERSION, &SceneL::attenuation_start_limit, 41},
    {DwgCode::BD, DWG_EVERY_VERSION, &SceneL::attenuation_end_limit, 42},
    {DwgCode::BD, DWG_EVERY_VERSION, &SceneL::hotspot_angle, 50},
    {DwgCode::BD, DWG_EVERY_VERSION, &SceneL::falloff_angle, 51},
    {DwgCode::B, DWG_EVERY_VERSION, &SceneL::cast_shadows, 293},
    {DwgCode::BL, DWG_EVERY_VERSION, &SceneL::shadow_type, 73},
    {DwgCode::BS, DWG_EVERY_VERSION, &SceneL::shadow_map_size, 91},
    {DwgCode::RC, DWG_EVERY_VERSION, &SceneL::shadow_map_softness, 280},
};
// No row depends on the version, which is why `decode_light` takes none. The table has to stop
// here because whether anything follows is decided by the drawing's lighting, not by a version
// mask.
static_assert(dwg_fields_valid(LIGHT_ROWS));

// The values of the photometric group behind the web file: S a BS, D a BD.
constexpr std::string_view SCENE_LIGHT_PHOTOMETRIC_CODES = "SDDSDSDDDSDDDSSSDDDDDDS";

using SceneS = SectionObjectEntity;

// SECTIONOBJECT: the values before the vertex lists.
constexpr DwgField<SceneS> SECTION_OBJECT_ROWS[] = {
    {DwgCode::BL, DWG_EVERY_VERSION, &SceneS::state, 90},
    {DwgCode::BL, DWG_EVERY_VERSION, &SceneS::flags, 91},
    {DwgCode::T, DWG_EVERY_VERSION, &SceneS::name, 1},
    {DwgCode::BD3, DWG_EVERY_VERSION, &SceneS::vertical_direction, 10},
    {DwgCode::BD, DWG_EVERY_VERSION, &SceneS::top_height, 40},
    {DwgCode::BD, DWG_EVERY_VERSION, &SceneS::bottom_height, 41},
    {DwgCode::BS, DWG_EVERY_VERSION, &SceneS::indicator_transparency, 70},
    {DwgCode::CMC, DWG_EVERY_VERSION, &SceneS::color, 63},
};
// These rows point straight into the model's entity, so a changed member type there also changes
// what this table must declare.
static_assert(dwg_fields_valid(SECTION_OBJECT_ROWS));

// The fewest bits one vertex can take, three BD values at their shortest. It turns the bits left
// in the record into an upper limit for a vertex count.
constexpr std::uint64_t SCENE_MIN_BITS_3BD = 3 * DWG_MIN_BITS_BD;

// Reads one counted list of 3D points from the main stream; the caller has already read the count.
// A negative count gives an empty list.
std::vector<Point3> scene_read_section_vertices(DwgStreamSet& streams, std::int32_t count) {
    // The clamp must come before the reserve and the loop, so that a damaged count of two billion
    // costs neither memory nor time. The result is bounded by the item limit and by how many
    // shortest-form vertices the remaining bits could hold.
    const std::uint32_t n =
        dwg_bounded_count(count, DWG_MAX_SCENE_ITEMS, dwg_main_bits_left(streams), SCENE_MIN_BITS_3BD);
    std::vector<Point3> points;
    points.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i)
        points.push_back(dwg_read_3bd(streams.main));
    return points;
}

// Maps handle 0, which stands for no reference, to an empty optional, so users of the model need
// not know that convention.
std::optional<Handle> scene_present(Handle handle) {
    return handle != 0 ? std::optional<Handle>(handle) : std::nullopt;
}

}  // namespace

// Leaves the handles unread, so `dwg_read_viewport_handles` has to come next with the
// `frozen_layer_count` found here. The family is ignored because the version masks in the table
// already select the fields. There is no failure path of its own.
Result<DecodedViewport> decode_viewport(DwgStreamSet& streams, DwgFormatFamily) {
    DecodedViewport d;
    dwg_read_fields(streams, VIEWPORT_ROWS, d);
    return d;
}

// Reads the handles in their fixed order. Each one takes up space even when it is 0, so none may
// be skipped on the grounds that it is empty; a missed read would shift every later handle into
// the wrong field. A negative layer count reads no layers.
DecodedViewportHandles dwg_read_viewport_handles(DwgStreamSet& streams, DwgVersion version,
                                                 std::int32_t frozen_layer_count) {
    DecodedViewportHandles h;
    // AC1014 and older: only the handle also read and dropped in AC1015 files follows.
    if (version <= DwgVersion::AC1014) {
        (void)read_handle_reference(streams);
        // The other handles stay 0, and `dwg_build_viewport` does not look at them for these
        // versions.
        return h;
    }
    // No cap: the count runs until the handle data ends, where every further handle would read as
    // 0 and be dropped. A handle takes at least 8 bits, so fewer bits left read as 0 as well.
    for (std::int64_t i = 0; i < frozen_layer_count; ++i) {
        // Taken before the read, so the check at the end of the loop can tell whether the read
        // consumed anything.
        const std::uint64_t left = dwg_handle_bits_left(streams);
        if (left < DWG_MIN_BITS_H) break;
        const Handle layer = read_handle_reference(streams);
        // A zero handle is dropped but still uses up one step of the count: a count of 3 with the
        // handles 1F, 0 and 20 gives two layers.
        if (layer != 0) h.frozen_layers.push_back(layer);
        // Stops when the read made no progress. Without this a huge count could keep looping at
        // the same position.
        if (dwg_handle_bits_left(streams) >= left) break;
    }
    h.clip_boundary = read_handle_reference(streams);
    // Only AC1015 stores this extra handle between the clip boundary and the named UCS. It is read
    // just to step over it; otherwise its value would land in `named_ucs` and the base UCS would
    // be off by one as well.
    if (version == DwgVersion::AC1015) (void)read_handle_reference(streams);
    h.named_ucs = read_handle_reference(streams);
    h.base_ucs = read_handle_reference(streams);
    // Older versions leave these four at 0, which the builder takes as absent.
    if (version >= DwgVersion::AC1021) {
        h.background = read_handle_reference(streams);
        h.visual_style = read_handle_reference(streams);
        h.shade_plot = read_handle_reference(streams);
        h.sun = read_handle_reference(streams);
    }
    return h;
}

// `photometric` comes from the drawing's settings, not from this record, yet it decides how the
// record is laid out. It must be right for the file, or the group is either missed or read from
// bits that do not hold it.
Result<DecodedLight> decode_light(DwgStreamSet& streams, bool photometric) {
    DecodedLight d;
    dwg_read_fields(streams, LIGHT_ROWS, d);
    d.photometric = photometric;
    // The order of the two tests matters: the presence bit exists only in photometric drawings, so
    // it must not be read otherwise. When the bit is 0 the result has `photometric` true but no
    // `photometry`.
    if (!photometric || dwg_read_bit(streams.main) == 0) return d;
    DecodedLightPhotometry& p = d.photometry.emplace();
    p.has_web_file = dwg_read_bit(streams.main) != 0;
    // Read whether or not the flag before it is set, because the text has its place in the record
    // either way.
    p.web_file = dwg_read_set_text(streams);
    std::size_t shorts = 0;
    std::size_t reals = 0;
    // Each letter picks the reader and the array, and each array has its own running index. The
    // first four codes, S D D S, fill shorts[0], reals[0], reals[1] and shorts[1]. The string
    // holds 8 S and 15 D, exactly the sizes of the two arrays in `DecodedLightPhotometry`; the
    // indices are not checked, so string and arrays must change together.
    for (const char code : SCENE_LIGHT_PHOTOMETRIC_CODES) {
        if (code == 'S') {
            p.shorts[shorts++] = static_cast<std::int16_t>(dwg_read_bit_short(streams.main));
        } else {
            p.reals[reals++] = dwg_read_bit_double(streams.main);
        }
    }
    return d;
}

// The one field read behind the common data is a handle, which is kept as read, even when it is 0.
Result<CameraEntity> decode_camera(DwgStreamSet& streams) {
    CameraEntity camera;
    camera.view_handle = read_handle_reference(streams);
    return camera;
}

Result<SectionObjectEntity> decode_section_object(DwgStreamSet& streams) {
    SectionObjectEntity section;
    dwg_read_fields(streams, SECTION_OBJECT_ROWS, section);
    const auto count = static_cast<std::int32_t>(dwg_read_bit_long(streams.main));
    // Keeps the count as stored, while `vertices` holds the clamped number of points. The two can
    // differ for a damaged record, so loops over the points should go by the size of the vector.
    section.vertex_count = count;
    section.vertices = scene_read_section_vertices(streams, count);
    // The second list starts where the first one ended, with its own count, which is not kept in
    // the entity.
    section.back_line_vertices =
        scene_read_section_vertices(streams, static_cast<std::int32_t>(dwg_read_bit_long(streams.main)));
    section.settings = read_handle_reference(streams);
    return section;
}

Result<NavisworksModelEntity> decode_coordination_model(DwgStreamSet& streams) {
    NavisworksModelEntity model;
    model.flags = static_cast<std::int16_t>(dwg_read_bit_short(streams.main));
    // A zero handle becomes an empty optional here, unlike the section's `settings`, which keeps
    // the 0.
    model.definition = scene_present(read_handle_reference(streams));
    // Fills the matrix in the order its array stores the values, without transposing; the unit
    // factor follows directly behind the last of them.
    for (double& value : model.transform.values)
        value = dwg_read_bit_double(streams.main);
    model.unit_factor = dwg_read_bit_double(streams.main);
    return model;
}

// Starts from the model's default viewport, so that whatever the record's version does not store
// keeps a usable default rather than the zeros of the decoded struct. `version` must be the one
// the record was decoded with. The layer list is moved out of `h`.
Viewport dwg_build_viewport(const DecodedViewport& d, DecodedViewportHandles&& h, DwgVersion version,
                            EntityCommon&& common) {
    Viewport viewport = default_viewport();
    viewport.common = std::move(common);
    viewport.center = d.center;
    viewport.width = d.width;
    viewport.height = d.height;
    // AC1014 and older records store nothing more: the rest keeps the defaults.
    if (version <= DwgVersion::AC1014) return viewport;
    // Only the low 16 bits go into the status, while the next line keeps the full value: for
    // 0x28001 the status is built from 0x8001 and `status_flags` holds 0x28001.
    viewport.status = viewport_flag_bits(static_cast<std::uint16_t>(d.status_flags & 0xFFFF));
    viewport.status_flags = static_cast<std::uint32_t>(d.status_flags);
    viewport.dwg_text = d.style_sheet;
    viewport.frozen_layers = std::move(h.frozen_layers);
    // Dereferenced without a test, so this relies on `default_viewport` having supplied a view.
    ViewportView& view = *viewport.view;
    view.view_center = d.view_center;
    view.snap_base = d.snap_base;
    view.snap_spacing = d.snap_spacing;
    view.grid_spacing = d.grid_spacing;
    view.view_direction = d.view_direction;
    view.view_target = d.view_target;
    view.lens_length = d.lens_length;
    view.front_clip = d.front_clip;
    view.back_clip = d.back_clip;
    view.view_height = d.view_height;
    view.snap_angle = d.snap_angle;
    view.twist_angle = d.twist_angle;
    view.circle_zoom_percent = d.circle_zoom;
    // The version tests here and below match the masks in the field table. Copying without them
    // would overwrite the defaults with zeros that were never in the file.
    if (version >= DwgVersion::AC1021) view.grid_major = d.grid_major;
    // Modes 0 to 6 pass through; 7 and above become 0.
    view.render_mode = d.render_mode < 7 ? d.render_mode : 0;
    view.ucs_at_origin = d.ucs_at_origin;
    view.ucs_per_viewport = d.ucs_per_viewport;
    view.ucs_origin = d.ucs_origin;
    view.ucs_x_axis = d.ucs_x_axis;
    view.ucs_y_axis = d.ucs_y_axis;
    view.elevation = d.ucs_elevation;
    view.ucs_ortho_view_type = d.ucs_ortho_view_type;
    if (version >= DwgVersion::AC1018) view.shade_plot_mode = d.shade_plot_mode;
    if (version >= DwgVersion::AC1021) {
        view.default_lighting = d.use_default_lights;
        view.default_lighting_type = d.default_lighting_type;
        view.value_141 = d.brightness;
        view.value_142 = d.contrast;
        view.ambient_light_color = d.ambient_light_color;
    }
    // In this group a zero handle leaves the default view's value in place instead of storing a
    // reference to nothing.
    if (h.clip_boundary != 0) view.clip_boundary = h.clip_boundary;
    if (h.named_ucs != 0) view.named_ucs = h.named_ucs;
    if (h.base_ucs != 0) view.base_ucs = h.base_ucs;
    if (h.background != 0) view.background = h.background;
    if (h.visual_style != 0) view.visual_style = h.visual_style;
    if (h.shade_plot != 0) view.shade_plot = h.shade_plot;
    if (h.sun != 0) view.sun = h.sun;
    return viewport;
}

// Takes over the strings of `d`, which must not be used for them afterwards.
Light dwg_build_light(DecodedLight&& d, EntityCommon&& common) {
    Light light = default_light();
    light.common = std::move(common);
    light.name = std::move(d.name);
    light.version = d.class_version;
    light.color = d.color;
    light.intensity = d.intensity;
    light.position = d.position;
    light.target = d.target;
    light.light_type = static_cast<std::uint32_t>(d.light_type);
    light.attenuation_type = static_cast<std::uint8_t>(d.attenuation_type);
    light.attenuation_values[0] = d.attenuation_start_limit;
    light.attenuation_values[1] = d.attenuation_end_limit;
    light.hotspot_angle = d.hotspot_angle;
    light.falloff_angle = d.falloff_angle;
    light.is_on = d.status;
    light.plot_glyph = d.plot_glyph;
    light.use_attenuation_limits = d.use_attenuation_limits;
    light.cast_shadows = d.cast_shadows;
    light.shadow_type = static_cast<std::uint8_t>(d.shadow_type);
    light.shadow_map_size = d.shadow_map_size;
    light.shadow_softness = d.shadow_map_softness;
    // Records the drawing's lighting kind, so true does not promise that `photometry` is filled;
    // that depends on the presence bit in the record.
    light.has_photometric_data = d.photometric;
    if (d.photometry) {
        // The reals fill the values in the order of their groups, the 16-bit values the integers.
        DecodedLightPhotometry& p = *d.photometry;
        LightPhotometry photometry;
        photometry.flag = p.has_web_file;
        photometry.text = std::move(p.web_file);
        const auto& r = p.reals;
        photometry.value_40 = r[0];
        photometry.value_41 = r[1];
        photometry.value_42 = r[2];
        // Three reals go into one triple, which is why the index moves on by three: 3 single
        // values, 3 in the triple and 9 more singles use up all 15.
        photometry.triple = {r[3], r[4], r[5]};
        photometry.value_46 = r[6];
        photometry.value_47 = r[7];
        photometry.value_48 = r[8];
        photometry.value_49 = r[9];
        photometry.value_50 = r[10];
        photometry.value_51 = r[11];
        photometry.value_52 = r[12];
        photometry.value_53 = r[13];
        photometry.value_54 = r[14];
        photometry.integers = p.shorts;
        light.photometry.emplace(std::move(photometry));
    }
    return light;
}

namespace {

// Shared ending of the camera, section and coordination model arms. A failed decode passes its
// error on and builds nothing; otherwise the common data is set last, replacing what the new
// entity was constructed with.
template <class T>
Result<Entity> scene_extended_entity(Result<T>&& decoded, EntityCommon&& common) {
    if (!decoded) return std::move(decoded).error();
    ExtendedEntity entity = new_extended_entity(std::move(*decoded));
    entity.common = std::move(common);
    return Entity(std::move(entity));
}

}  // namespace

// Values first, then handles, then the build, all with the version from the stream header, so that
// decoding and building agree on which fields exist.
Result<Entity> dwg_viewport_arm(DwgStreamSet& streams, EntityCommon&& common,
                                const DwgEntityArmContext& context) {
    auto decoded = decode_viewport(streams, context.family);
    if (!decoded) return std::move(decoded).error();
    const DwgVersion version = streams.header.version;
    DecodedViewportHandles handles = dwg_read_viewport_handles(streams, version, decoded->frozen_layer_count);
    return Entity(dwg_build_viewport(*decoded, std::move(handles), version, std::move(common)));
}

// Passes on the drawing-wide lighting flag, the only part of the context a light needs.
Result<Entity> dwg_light_arm(DwgStreamSet& streams, EntityCommon&& common,
                             const DwgEntityArmContext& context) {
    auto decoded = decode_light(streams, context.photometric_lighting);
    if (!decoded) return std::move(decoded).error();
    return Entity(dwg_build_light(std::move(*decoded), std::move(common)));
}

Result<Entity> dwg_camera_arm(DwgStreamSet& streams, EntityCommon&& common, const DwgEntityArmContext&) {
    return scene_extended_entity(decode_camera(streams), std::move(common));
}

// The context goes unused because the section layout has no version-dependent fields.
Result<Entity> dwg_section_object_arm(DwgStreamSet& streams, EntityCommon&& common,
                                      const DwgEntityArmContext&) {
    return scene_extended_entity(decode_section_object(streams), std::move(common));
}

Result<Entity> dwg_coordination_model_arm(DwgStreamSet& streams, EntityCommon&& common,
                                          const DwgEntityArmContext&) {
    return scene_extended_entity(decode_coordination_model(streams), std::move(common));
}

}  // namespace cad
