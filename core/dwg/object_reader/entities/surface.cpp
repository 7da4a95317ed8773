/*
 * Reads surface records and builds `Surface` entities from them. An arm, instantiated per kind,
 * calls `decode_surface`, which reads the modeler geometry, the isoline counts and then the
 * parameters its `kind` selects: 2 extruded, 3 lofted, 4 revolved, 5 swept, 6 NURBS.
 * `dwg_build_surface` then moves the result into a new surface of the same kind. The helpers share
 * the main bit cursor, so the order of the reads is the order of storage; lofted, revolved and
 * swept surfaces have one layout from AC1021 on and another before it.
 */
#include "core/dwg/object_reader/entities/surface.h"

#include <utility>

#include "core/dwg/embedded_entity.h"
#include "core/dwg/object_reader/build_lookups.h"

namespace cad {

namespace {

// The largest bit count of one embedded entity.
constexpr std::uint32_t EMBEDDED_MAX_BITS = 100000;
// The smallest embedded entity: its type code and bit count.
constexpr std::uint64_t MIN_BITS_EMBEDDED = 4;
// The BS counts of the lofted lists reach 32767 at most.
constexpr std::uint32_t LOFTED_MAX_ITEMS = 32767;

Vector3 read_surface_vector(DwgBitReader& m) {
    const Point3 p = dwg_read_3bd(m);
    return {p.x, p.y, p.z};
}

struct Reading {
    DwgStreamSet& streams;
    DwgFormatFamily family;
    DwgVersion version;
};

// An embedded entity: type code (BL), bit count (BL, 0 to 100000) and the bits. `type_code` and
// `bits` receive what was stored.
EmbeddedEntity read_embedded(const Reading& r, std::int32_t* type_code = nullptr,
                             std::int32_t* bits = nullptr) {
    const auto code = static_cast<std::int32_t>(dwg_read_bit_long(r.streams.main));
    const std::uint32_t count = dwg_bounded_count(
        static_cast<std::int32_t>(dwg_read_bit_long(r.streams.main)), EMBEDDED_MAX_BITS, UINT64_MAX, 0);
    // Both outputs are optional; `bits` gets the bounded count, the same value the decoder
    // receives.
    if (type_code) *type_code = code;
    if (bits) *bits = static_cast<std::int32_t>(count);
    return decode_embedded_entity_bits(r.streams, code, count, r.family, r.version);
}

// The order of the pointers in the braces is the order of the stored values; swapping two swaps
// their meaning without any error.
void read_bds(DwgBitReader& m, std::initializer_list<double*> values) {
    for (double* v : values)
        *v = dwg_read_bit_double(m);
}

void read_flags(DwgBitReader& m, std::initializer_list<bool*> flags) {
    for (bool* f : flags)
        *f = dwg_read_bit(m) != 0;
}

// A BS count of the lofted lists: negative gives 0, and never more than `room` holds.
std::uint32_t lofted_count(DwgBitReader& m, std::uint64_t room, std::uint64_t item_bits) {
    // Seen as signed, 0xFFFF is -1 and so counts as 0 and not as 65535.
    const auto count = static_cast<std::int16_t>(dwg_read_bit_short(m));
    return dwg_bounded_count(count, LOFTED_MAX_ITEMS, room, item_bits);
}

void read_extruded(const Reading& r, ExtrudedSurfaceParameters& p) {
    p.sweep = decode_sweep_options(r.streams);
    p.direction = read_surface_vector(r.streams.main);
    p.transform = read_matrix4(r.streams);
    p.profile = read_embedded(r, &p.profile_id, &p.profile_bits);
}

void read_lofted_flags(DwgBitReader& m, LoftedSurfaceParameters& p) {
    read_flags(m, {&p.arc_length_parameterization, &p.no_twist, &p.align_direction, &p.simple_surfaces,
                   &p.closed_surfaces, &p.ruled_surface, &p.virtual_guide, &p.value_297});
}

void read_lofted_values(DwgBitReader& m, LoftedSurfaceParameters& p) {
    read_bds(m, {&p.start_draft_angle, &p.start_draft_magnitude, &p.end_draft_angle, &p.end_draft_magnitude});
}

// Handles of a lofted list; a handle of 0 is read and left out.
void read_lofted_handles(DwgStreamSet& streams, std::uint32_t count, std::vector<Handle>& out) {
    for (std::uint32_t i = 0; i < count; ++i)
        if (const Handle h = read_handle_reference(streams); h != 0) out.push_back(h);
}

// Entities of a lofted list; a none result is left out.
void read_lofted_entities(const Reading& r, std::uint32_t count, std::vector<EmbeddedEntity>& out) {
    for (std::uint32_t i = 0; i < count; ++i)
        if (EmbeddedEntity e = read_embedded(r); !e.is_none()) out.push_back(std::move(e));
}

// From AC1021 on the sections, guides and path are handles to other entities; before that they are
// whole entities embedded in the main data. Each layout fills its own members and leaves those of
// the other as they were.
void read_lofted(const Reading& r, LoftedSurfaceParameters& p) {
    DwgBitReader& m = r.streams.main;
    p.transform = read_matrix4(r.streams);
    if (r.version >= DwgVersion::AC1021) {
        p.normal_option = static_cast<std::uint8_t>(dwg_read_bit_long(m));
        read_lofted_values(m, p);
        read_lofted_flags(m, p);
        // Both counts are bounded by the handle stream, where the items lie. No handle is read
        // between them, so one measurement serves both.
        const std::uint64_t room = dwg_handle_bits_left(r.streams);
        const std::uint32_t sections = lofted_count(m, room, DWG_MIN_BITS_H);
        const std::uint32_t guides = lofted_count(m, room, DWG_MIN_BITS_H);
        read_lofted_handles(r.streams, sections, p.cross_section_handles);
        read_lofted_handles(r.streams, guides, p.guide_handles);
        // The path has no flag before it in this layout: the reference is read in any case, and a
        // null handle leaves `path_handle` untouched.
        if (const Handle path = read_handle_reference(r.streams); path != 0) p.path_handle = path;
        return;
    }
    // The items lie in the main data here, and the first count uses up some of it, so the room is
    // measured again for the second.
    const std::uint32_t sections = lofted_count(m, dwg_main_bits_left(r.streams), MIN_BITS_EMBEDDED);
    const std::uint32_t guides = lofted_count(m, dwg_main_bits_left(r.streams), MIN_BITS_EMBEDDED);
    // The flag comes early, but the path it announces is stored last, behind the sections and
    // guides.
    const bool path_present = dwg_read_bit(m) != 0;
    read_lofted_values(m, p);
    read_lofted_flags(m, p);
    p.normal_option = static_cast<std::uint8_t>(dwg_read_bit_long(m));
    read_lofted_entities(r, sections, p.cross_sections);
    read_lofted_entities(r, guides, p.guides);
    if (path_present) p.path = read_embedded(r);
}

// Both layouts hold the same two groups of doubles, so each group is a lambda, called in the order
// its version stores: axis values first from AC1021 on, draft values first before that.
void read_revolved(const Reading& r, RevolvedSurfaceParameters& p) {
    DwgBitReader& m = r.streams.main;
    const auto eight_values = [&] {
        read_bds(m, {&p.axis_point.x, &p.axis_point.y, &p.axis_point.z, &p.axis_direction.x,
                     &p.axis_direction.y, &p.axis_direction.z, &p.revolve_angle, &p.start_angle});
    };
    const auto four_values = [&] {
        read_bds(m, {&p.draft_angle, &p.start_draft_distance, &p.end_draft_distance, &p.twist_angle});
    };
    if (r.version >= DwgVersion::AC1021) {
        p.dwg_value_1 = static_cast<std::int32_t>(dwg_read_bit_long(m));
        p.dwg_value_2 = static_cast<std::int32_t>(dwg_read_bit_long(m));
        eight_values();
        p.transform = read_matrix4(r.streams);
        four_values();
        read_flags(m, {&p.solid, &p.close_to_axis});
        return;
    }
    four_values();
    read_flags(m, {&p.solid, &p.close_to_axis});
    eight_values();
    p.transform = read_matrix4(r.streams);
    p.profile = read_embedded(r, &p.profile_id, &p.profile_bits);
}

// From AC1021 on an option and the embedded entities come first, and no profile or path transform
// is read, so those two matrices keep their defaults. Before that the sweep options and matrices
// precede the entities.
void read_swept(const Reading& r, SweptSurfaceParameters& p) {
    if (r.version >= DwgVersion::AC1021) {
        p.dwg_option = static_cast<std::int32_t>(dwg_read_bit_long(r.streams.main));
        p.profile = read_embedded(r, &p.profile_id, &p.profile_bits);
        p.path = read_embedded(r, &p.path_id, &p.path_bits);
        p.sweep = decode_sweep_options(r.streams);
        return;
    }
    p.sweep = decode_sweep_options(r.streams);
    p.profile_transform = read_matrix4(r.streams);
    p.path_transform = read_matrix4(r.streams);
    p.profile = read_embedded(r, &p.profile_id, &p.profile_bits);
    p.path = read_embedded(r, &p.path_id, &p.path_bits);
}

void read_nurbs(const Reading& r, NurbsSurfaceParameters& p) {
    // Before AC1027 nothing is read: the defaults stay and the cursor does not move.
    if (r.version < DwgVersion::AC1027) return;
    DwgBitReader& m = r.streams.main;
    p.value_170 = static_cast<std::int16_t>(dwg_read_bit_short(m));
    p.cv_hull_display = dwg_read_bit(m) != 0;
    p.point_10 = dwg_read_3bd(m);
    p.point_11 = dwg_read_3bd(m);
    p.point_12 = dwg_read_3bd(m);
    p.point_13 = dwg_read_3bd(m);
}

// Gives the default parameters of a kind by building a whole surface and taking them out. The
// switch in `decode_surface` relies on the variant holding the type of that kind, since `std::get`
// throws on a mismatch.
SurfaceParameters parameters_of_kind(std::uint8_t kind) {
    return std::move(*new_surface(kind).parameters);
}

}  // namespace

// Each value is a BD, so the bits a matrix takes depend on its contents and it cannot be skipped
// by a fixed length.
Matrix4 read_matrix4(DwgStreamSet& streams) {
    Matrix4 matrix;
    for (double& v : matrix.values)
        v = dwg_read_bit_double(streams.main);
    return matrix;
}

// Shared by extruded and swept surfaces. Two BS numbers stand between the `solid` bit and the
// other five flags, which is why the flags are not read in one run.
SweepOptions decode_sweep_options(DwgStreamSet& streams) {
    DwgBitReader& m = streams.main;
    SweepOptions o;
    read_bds(m, {&o.draft_angle, &o.draft_start_distance, &o.draft_end_distance, &o.twist_angle,
                 &o.scale_factor, &o.align_angle});
    o.solid = dwg_read_bit(m) != 0;
    o.sweep_alignment = static_cast<std::uint8_t>(dwg_read_bit_short(m));
    o.value_71 = static_cast<std::int16_t>(dwg_read_bit_short(m));
    read_flags(m, {&o.align_start, &o.bank, &o.base_point_set, &o.sweep_transform_computed,
                   &o.path_transform_computed});
    o.reference_vector = read_surface_vector(m);
    o.sweep_entity_transform = read_matrix4(streams);
    o.path_entity_transform = read_matrix4(streams);
    return o;
}

SurfaceFields decode_surface(DwgStreamSet& streams, DwgFormatFamily family, DwgVersion version,
                             bool data_storage, std::uint8_t kind) {
    SurfaceFields f;
    f.modeler = decode_modeler_geometry(streams, family, version, data_storage, true);
    DwgBitReader& m = streams.main;
    // Only lofted, revolved and swept records from AC1021 on carry this extra number. Reading it
    // for another kind, or leaving it out here, would shift each later field.
    if ((kind == 3 || kind == 4 || kind == 5) && version >= DwgVersion::AC1021)
        f.format = static_cast<std::int16_t>(dwg_read_bit_short(m));
    f.u_isolines = dwg_read_bit_short(m);
    f.v_isolines = dwg_read_bit_short(m);
    f.data = parameters_of_kind(kind);
    const Reading r{streams, family, version};
    switch (kind) {
        case 2:
            read_extruded(r, std::get<ExtrudedSurfaceParameters>(f.data));
            break;
        case 3:
            read_lofted(r, std::get<LoftedSurfaceParameters>(f.data));
            break;
        case 4:
            read_revolved(r, std::get<RevolvedSurfaceParameters>(f.data));
            break;
        case 5:
            read_swept(r, std::get<SweptSurfaceParameters>(f.data));
            break;
        case 6:
            read_nurbs(r, std::get<NurbsSurfaceParameters>(f.data));
            break;
        // Kinds 0 and 1 end up here: they have no parameters to read.
        default:
            break;
    }
    return f;
}

Surface dwg_build_surface(SurfaceFields&& f, std::uint8_t kind, EntityCommon&& common) {
    Surface surface = new_surface(kind);
    surface.common = std::move(common);
    surface.parameters = std::move(f.data);
    // The body is filled first: the next line takes its format version from it, and the lists of
    // `f.modeler` are moved out after that.
    dwg_fill_acis_body(f.modeler, surface.acis);
    surface.format_version = surface.acis.format_version;
    surface.wires = std::move(f.modeler.wires);
    surface.silhouettes = std::move(f.modeler.silhouettes);
    surface.reference_point = f.modeler.point;
    surface.dwg_format = f.format;
    surface.u_isolines = f.u_isolines;
    surface.v_isolines = f.v_isolines;
    return surface;
}

template <std::uint8_t Kind>
Result<Entity> dwg_surface_arm(DwgStreamSet& streams, EntityCommon&& common,
                               const DwgEntityArmContext& context) {
    SurfaceFields fields = decode_surface(streams, context.family, context.version, common.has_ds_data, Kind);
    return Entity(dwg_build_surface(std::move(fields), Kind, std::move(common)));
}

// The template is defined in this source file, so other files can link only to the kinds
// instantiated here; a new kind needs its own line.
template Result<Entity> dwg_surface_arm<0>(DwgStreamSet&, EntityCommon&&, const DwgEntityArmContext&);
template Result<Entity> dwg_surface_arm<1>(DwgStreamSet&, EntityCommon&&, const DwgEntityArmContext&);
template Result<Entity> dwg_surface_arm<2>(DwgStreamSet&, EntityCommon&&, const DwgEntityArmContext&);
template Result<Entity> dwg_surface_arm<3>(DwgStreamSet&, EntityCommon&&, const DwgEntityArmContext&);
template Result<Entity> dwg_surface_arm<4>(DwgStreamSet&, EntityCommon&&, const DwgEntityArmContext&);
template Result<Entity> dwg_surface_arm<5>(DwgStreamSet&, EntityCommon&&, const DwgEntityArmContext&);
template Result<Entity> dwg_surface_arm<6>(DwgStreamSet&, EntityCommon&&, const DwgEntityArmContext&);

}  // namespace cad
