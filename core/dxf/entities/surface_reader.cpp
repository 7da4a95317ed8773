/*
 * Turns the pairs of one surface entity into a `Surface`, and later decodes the curves embedded in
 * it. Each pair handed to `read_surface_code` is routed by the last subclass marker (100) and,
 * past the common sections, by the surface kind, because the same code number means different
 * things in different sections and kinds. Values that span several pairs wait in `SurfaceState`,
 * and `finish_type` moves them into the parameters once the record has been read. Curves leave the
 * reader as raw bits, and the two decode functions at the end replace them when the caller has a
 * decoder.
 */
#include "core/dxf/entities/surface_reader.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/dxf/entities/encoded_sat.h"
#include "core/dxf/entities/entity_frame.h"
#include "core/embedded/acis/acis_body_queries.h"

namespace cad {

namespace {

// The draft, twist, scale and alignment values of extruded and swept surfaces.
constexpr auto SWEEP_FIELDS = dxf_field_table<SweepOptions>({
    dxf_real_or(42, &SweepOptions::draft_angle, 0.0),
    dxf_real_or(43, &SweepOptions::draft_start_distance, 0.0),
    dxf_real_or(44, &SweepOptions::draft_end_distance, 0.0),
    dxf_real_or(45, &SweepOptions::twist_angle, 0.0),
    dxf_real_or(48, &SweepOptions::scale_factor, 1.0),
    dxf_real_or(49, &SweepOptions::align_angle, 0.0),
    dxf_flag_or(290, &SweepOptions::solid, false),
    dxf_flag_or(292, &SweepOptions::align_start, false),
    dxf_flag_or(293, &SweepOptions::bank, false),
    dxf_flag_or(294, &SweepOptions::base_point_set, false),
    dxf_flag_or(295, &SweepOptions::sweep_transform_computed, false),
    dxf_flag_or(296, &SweepOptions::path_transform_computed, false),
});

// Both entries are points, whose axes come in separate pairs, so `finish_type` has to call `store`
// to put them into the parameters. Tables without points, such as the sweep and lofted ones, need
// no such call.
constexpr auto EXTRUDED_FIELDS = dxf_field_table<ExtrudedSurfaceParameters>({
    dxf_point(10, &ExtrudedSurfaceParameters::reference_point),
    dxf_point(11, &ExtrudedSurfaceParameters::direction),
});

// The numbers overlap with `SWEEP_FIELDS` but mean other things: 42 is a magnitude here and the
// draft angle there. A table may therefore be tried only under its own surface kind. Code 40 is
// left out because it repeats, once per matrix element.
constexpr auto LOFTED_FIELDS = dxf_field_table<LoftedSurfaceParameters>({
    dxf_real_or(41, &LoftedSurfaceParameters::start_draft_angle, 0.0),
    dxf_real_or(42, &LoftedSurfaceParameters::start_draft_magnitude, 0.0),
    dxf_real_or(43, &LoftedSurfaceParameters::end_draft_angle, 0.0),
    dxf_real_or(44, &LoftedSurfaceParameters::end_draft_magnitude, 0.0),
    dxf_flag_or(290, &LoftedSurfaceParameters::arc_length_parameterization, false),
    dxf_flag_or(291, &LoftedSurfaceParameters::no_twist, false),
    dxf_flag_or(292, &LoftedSurfaceParameters::align_direction, false),
    dxf_flag_or(293, &LoftedSurfaceParameters::simple_surfaces, false),
    dxf_flag_or(294, &LoftedSurfaceParameters::closed_surfaces, false),
    dxf_flag_or(295, &LoftedSurfaceParameters::ruled_surface, false),
    dxf_flag_or(296, &LoftedSurfaceParameters::virtual_guide, false),
    dxf_flag_or(297, &LoftedSurfaceParameters::value_297, false),
});

// Here 40 is a single angle and the matrix comes in repeated 42 pairs, the reverse of the extruded
// surface, where 40 fills the matrix and 42 is an angle. That is why 42 is missing from this
// table.
constexpr auto REVOLVED_FIELDS = dxf_field_table<RevolvedSurfaceParameters>({
    dxf_point(10, &RevolvedSurfaceParameters::axis_point),
    dxf_point(11, &RevolvedSurfaceParameters::axis_direction),
    dxf_real_or(40, &RevolvedSurfaceParameters::revolve_angle, 0.0),
    dxf_real_or(41, &RevolvedSurfaceParameters::start_angle, 0.0),
    dxf_real_or(43, &RevolvedSurfaceParameters::draft_angle, 0.0),
    dxf_real_or(44, &RevolvedSurfaceParameters::start_draft_distance, 0.0),
    dxf_real_or(45, &RevolvedSurfaceParameters::end_draft_distance, 0.0),
    dxf_real_or(46, &RevolvedSurfaceParameters::twist_angle, 0.0),
    dxf_flag_or(290, &RevolvedSurfaceParameters::solid, false),
    dxf_flag_or(291, &RevolvedSurfaceParameters::close_to_axis, false),
});

// The kind's remaining code, 170, is read by hand in `read_type_code`.
constexpr auto NURBS_FIELDS = dxf_field_table<NurbsSurfaceParameters>({
    dxf_point(10, &NurbsSurfaceParameters::point_10),
    dxf_point(11, &NurbsSurfaceParameters::point_11),
    dxf_point(12, &NurbsSurfaceParameters::point_12),
    dxf_point(13, &NurbsSurfaceParameters::point_13),
    dxf_flag_or(290, &NurbsSurfaceParameters::cv_hull_display, false),
});

// Only the first 16 values of a list reach its matrix.
constexpr std::size_t MATRIX_VALUES = 16;

// What the reader keeps for one surface besides the surface itself.
struct SurfaceState {
    // Text of the latest 100 pair. It is empty until the first one, and pairs read in that time
    // are tried as codes of the surface type.
    std::string subclass;
    std::string sat;
    // Starts at 1, so modeler text without a version pair is treated as encoded.
    std::int16_t modeler_version = 1;
    DxfProxyGraphics graphics;
    // Matrix elements by group code, in file order. Which matrix a list fills depends on the
    // surface kind: 40 is the transform of extruded and lofted surfaces but the profile transform
    // of swept ones.
    std::vector<double> list_40, list_41, list_42, list_46, list_47;
    DxfPointAccumulator point_11;  // of swept surfaces
    // The embedded curves: DWG type code, size in bits and bytes of each.
    std::int32_t type_code_1 = 0, bits_1 = 0, type_code_2 = 0, bits_2 = 0;
    // The profile's bytes, then the path's; the second list is used by swept surfaces alone.
    std::vector<std::uint8_t> bytes_1, bytes_2;
    // Progress through the 90s of a swept surface: 0 expects the profile's type code, 1 its size,
    // 2 the profile's bytes or the path's type code, 3 the path's size, and 4 means that all four
    // are known.
    int state_90 = 0;
    // Used by extruded and revolved surfaces, which have one curve and so need no more than this
    // switch.
    bool first_90_read = false;
    bool class_id_seen = false;
    // Divides the 310 handles of a lofted surface into cross sections and guides.
    bool path_handle_read = false;
    // Of these field states, just those of the surface's own kind are fed; an extruded surface
    // uses two, its own and the sweep one.
    DxfFieldState<SWEEP_FIELDS> sweep;
    DxfFieldState<EXTRUDED_FIELDS> extruded;
    DxfFieldState<LOFTED_FIELDS> lofted;
    DxfFieldState<REVOLVED_FIELDS> revolved;
    DxfFieldState<NURBS_FIELDS> nurbs;
};

// A negative size becomes 0, which `unsupported_curve` takes as no curve.
std::int32_t positive_or_zero(const DxfPair& pair) {
    return std::max(dxf_i32_or_zero(pair), 0);
}

// An unreadable number is added as 0.0 instead of being skipped, so that the values after it keep
// their matrix positions. From the 17th on, values are dropped.
void add_to_list(std::vector<double>& list, const DxfPair& pair) {
    if (list.size() < MATRIX_VALUES) list.push_back(pair.number.as_double().value_or(0.0));
}

// The list's values replace the matrix's elements in order; the rest keep theirs.
void fill_matrix(Matrix4& matrix, const std::vector<double>& list) {
    // With a list of 3 values, elements 0 to 2 are replaced and 3 to 15 stay as the new surface
    // had them; an empty list leaves the matrix untouched.
    for (std::size_t i = 0; i < list.size() && i < MATRIX_VALUES; ++i)
        matrix.values[i] = list[i];
}

// The matrix lists (40, 46, 47) and the alignment values (70, 71) that extruded and swept surfaces
// read alike; whether the pair was one of them.
bool take_sweep_code(const DxfPair& pair, SweepOptions& sweep, SurfaceState& s) {
    switch (pair.code) {
        case 40:
            add_to_list(s.list_40, pair);
            return true;
        case 46:
            add_to_list(s.list_46, pair);
            return true;
        case 47:
            add_to_list(s.list_47, pair);
            return true;
        case 70:
            // Just the low byte is kept: 258 becomes 2.
            sweep.sweep_alignment = static_cast<std::uint8_t>(dxf_i16_or_zero(pair));
            return true;
        case 71:
            sweep.value_71 = dxf_i16_or_zero(pair);
            return true;
        default:
            return false;
    }
}

// Whether a drawing of this version is older than AC1021.
bool before_ac1021(DwgVersion version) {
    // The old versions are named one by one, so any value outside these four counts as AC1021 or
    // newer.
    return version == DwgVersion::AC1012 || version == DwgVersion::AC1014 || version == DwgVersion::AC1015 ||
           version == DwgVersion::AC1018;
}

// The 90 of extruded and revolved surfaces: the type code of the profile, then its size in bits.
void read_profile_90(const DxfPair& pair, SurfaceState& s) {
    // With 90s of 17 and 325, the type code is 17 and the size 325 bits. Any further 90 overwrites
    // the size.
    if (!s.first_90_read) {
        s.type_code_1 = dxf_i32_or_zero(pair);
        s.first_90_read = true;
    } else {
        s.bits_1 = positive_or_zero(pair);
    }
}

// The 90 of swept surfaces: from AC1021 the class id first, then the profile's type code and size,
// then the path's.
void read_swept_90(const DxfPair& pair, Surface& surface, SurfaceState& s, DwgVersion version) {
    // The early return leaves `state_90` at 0, so the next 90 is still read as the profile's type
    // code.
    if (!before_ac1021(version) && !s.class_id_seen) {
        surface.class_id = dxf_i32_or_zero(pair);
        s.class_id_seen = true;
        return;
    }
    // An AC1021 drawing with 90s of 5, 17, 325, 19 and 200 gives class id 5, a profile of type 17
    // with 325 bits, and a path of type 19 with 200 bits. The profile's 310s have to come between
    // 325 and 19, while the state is 2.
    switch (s.state_90) {
        case 0:
            s.type_code_1 = dxf_i32_or_zero(pair);
            s.state_90 = 1;
            break;
        case 1:
            s.bits_1 = positive_or_zero(pair);
            s.state_90 = 2;
            break;
        case 2:
            s.state_90 = 3;
            s.type_code_2 = dxf_i32_or_zero(pair);
            break;
        // States 3 and 4 both end here, so a repeated size replaces the earlier one.
        default:
            s.bits_2 = positive_or_zero(pair);
            s.state_90 = 4;
            break;
    }
}

// A code of the surface type's own table; false for a code that goes to the entity frame.
bool read_type_code(DxfPair& pair, Surface& surface, SurfaceState& s, DwgVersion version) {
    // The kind and the alternative held by `parameters` must agree, since `std::get` throws on a
    // mismatch. Kinds 1 to 6 are plane, extruded, lofted, revolved, swept and NURBS; any other
    // kind has no codes of its own and leaves its pairs to the entity frame.
    SurfaceParameters& parameters = *surface.parameters;
    switch (surface.surface_kind) {
        case 1:
            if (pair.code != 90) return false;
            std::get<PlaneSurfaceParameters>(parameters).value_90 = dxf_i32_or_zero(pair);
            return true;
        case 2: {
            auto& p = std::get<ExtrudedSurfaceParameters>(parameters);
            // The three sets of codes do not overlap, so their order is free. A code added to one
            // of them must not occur in the others, or the first would hide it.
            if (s.extruded.take(p, pair) || s.sweep.take(p.sweep, pair) || take_sweep_code(pair, p.sweep, s))
                return true;
            switch (pair.code) {
                case 90:
                    read_profile_90(pair, s);
                    return true;
                case 310:
                    dxf_decode_hex_bytes(s.bytes_1, pair.text);
                    return true;
                default:
                    return false;
            }
        }
        case 3: {
            auto& p = std::get<LoftedSurfaceParameters>(parameters);
            if (s.lofted.take(p, pair)) return true;
            switch (pair.code) {
                case 40:
                    add_to_list(s.list_40, pair);
                    return true;
                case 70:
                    p.normal_option = static_cast<std::uint8_t>(dxf_i32_or_zero(pair));
                    return true;
                case 350:
                    p.path_handle = dxf_handle_trimmed_or_zero(pair.text);
                    // Set whatever the handle's value is, so a path handle of 0 still ends the
                    // cross sections.
                    s.path_handle_read = true;
                    return true;
                case 310:
                    // Handles: the cross sections before the path's 350, the guides after it.
                    (s.path_handle_read ? p.guide_handles : p.cross_section_handles)
                        .push_back(dxf_handle_trimmed_or_zero(pair.text));
                    return true;
                default:
                    return false;
            }
        }
        case 4: {
            auto& p = std::get<RevolvedSurfaceParameters>(parameters);
            if (s.revolved.take(p, pair)) return true;
            switch (pair.code) {
                case 42:
                    add_to_list(s.list_42, pair);
                    return true;
                case 90:
                    read_profile_90(pair, s);
                    return true;
                case 310:
                    dxf_decode_hex_bytes(s.bytes_1, pair.text);
                    return true;
                default:
                    return false;
            }
        }
        case 5: {
            auto& p = std::get<SweptSurfaceParameters>(parameters);
            // The 11 point is gathered in the state instead of a field table because `finish_type`
            // must first put a default vector in its place.
            if (s.sweep.take(p.sweep, pair) || dxf_take_point_axis(s.point_11, pair, 11) ||
                take_sweep_code(pair, p.sweep, s))
                return true;
            switch (pair.code) {
                case 41:
                    add_to_list(s.list_41, pair);
                    return true;
                case 90:
                    read_swept_90(pair, surface, s, version);
                    return true;
                case 91:
                    // A 91 also carries the path's type code. It jumps to state 3 however many 90s
                    // came before, so the next 90 is the path's size and the following 310s go to
                    // the path.
                    s.state_90 = 3;
                    s.type_code_2 = dxf_i32_or_zero(pair);
                    return true;
                case 310:
                    // State 2 lasts from the profile's size to the path's type code, and bytes go
                    // to the profile only during that time.
                    dxf_decode_hex_bytes(s.state_90 == 2 ? s.bytes_1 : s.bytes_2, pair.text);
                    return true;
                default:
                    return false;
            }
        }
        case 6: {
            auto& p = std::get<NurbsSurfaceParameters>(parameters);
            if (s.nurbs.take(p, pair)) return true;
            if (pair.code != 170) return false;
            p.value_170 = dxf_i16_or_zero(pair);
            return true;
        }
        default:
            return false;
    }
}

// A code of the pair loop; false for a code that goes to the entity frame.
bool read_surface_code(DxfPair& pair, Surface& surface, SurfaceState& s, DwgVersion version) {
    // Handled before all else, because the tests below depend on the current marker.
    if (pair.code == 100) {
        s.subclass = pair.text;
        return true;
    }
    // In this section 310 holds proxy graphics. Without this branch it would reach
    // `read_type_code` and be taken for curve bytes or a handle.
    if (s.subclass == "AcDbEntity") {
        return (pair.code == 92 || pair.code == 160 || pair.code == 310) && s.graphics.take(pair);
    }
    if (s.subclass == "AcDbSurface") {
        // The same 71 is a sweep value once the marker has moved on to an extruded or swept
        // section.
        if (pair.code != 71 && pair.code != 72) return false;
        (pair.code == 71 ? surface.u_isolines : surface.v_isolines) =
            static_cast<std::uint16_t>(dxf_i16_or_zero(pair));
        return true;
    }
    if (s.subclass == "AcDbModelerGeometry") {
        if (pair.code == 1 || pair.code == 3) {
            s.sat += pair.text;
            s.sat.push_back('\n');
            return true;
        }
        if (pair.code != 70) return false;
        s.modeler_version = pair.number.as_i16().value_or(1);
        return true;
    }
    return read_type_code(pair, surface, s, version);
}

// An embedded curve in its unsupported form: the type code, the size in bits and the bytes, cut to
// the whole bytes of the size; none when the code or the size is 0.
EmbeddedEntity unsupported_curve(std::int32_t type_code, std::int32_t bits,
                                 std::vector<std::uint8_t>& bytes) {
    if (type_code == 0 || bits <= 0) return {};
    // Rounds up to whole bytes: 325 bits give 40 + 1 = 41, 320 give 40. Adding 7 before dividing
    // could overflow for sizes near the 32-bit limit.
    const auto whole = static_cast<std::size_t>(bits / 8 + (bits % 8 != 0 ? 1 : 0));
    // Surplus bytes are cut, but a shorter list stays as it is, so the bit count can promise more
    // than the bytes hold.
    if (bytes.size() > whole) bytes.resize(whole);
    return EmbeddedEntity{
        UnsupportedEmbeddedEntity{std::move(bytes), static_cast<std::uint64_t>(bits), type_code}};
}

// The curve decoded when it is in the unsupported form.
void decode_curve(EmbeddedEntity& curve, EmbeddedEntityDecoder decoder, DwgVersion version) {
    auto* raw = std::get_if<UnsupportedEmbeddedEntity>(&curve.value);
    // A curve that is empty or already decoded is left alone, so decoding a surface twice does not
    // disturb finished curves.
    if (!raw) return;
    // `raw` points into `curve` and must not be used after this assignment.
    curve = decoder(raw->type_code, raw->bit_count, std::move(raw->bytes), version);
}

// A read-only test that lets the document pass skip surfaces with nothing to decode. It has to
// look at the same curves as `dxf_decode_surface_curves`; a curve missing here would stay raw in
// the document pass.
bool has_unsupported_curve(const Surface& surface) {
    const auto raw = [](const EmbeddedEntity& e) {
        return std::holds_alternative<UnsupportedEmbeddedEntity>(e.value);
    };
    const SurfaceParameters& parameters = *surface.parameters;
    if (const auto* p = std::get_if<ExtrudedSurfaceParameters>(&parameters)) return raw(p->profile);
    if (const auto* p = std::get_if<RevolvedSurfaceParameters>(&parameters)) return raw(p->profile);
    if (const auto* p = std::get_if<SweptSurfaceParameters>(&parameters))
        return raw(p->profile) || raw(p->path);
    if (const auto* p = std::get_if<LoftedSurfaceParameters>(&parameters)) {
        return raw(p->path) || std::any_of(p->cross_sections.begin(), p->cross_sections.end(), raw) ||
               std::any_of(p->guides.begin(), p->guides.end(), raw);
    }
    return false;
}

// Meant to run once, after the last pair, since it moves the curve bytes out of the state. The ids
// and sizes are copied even when `unsupported_curve` returns an empty curve.
void finish_type(Surface& surface, SurfaceState& s) {
    SurfaceParameters& parameters = *surface.parameters;
    switch (surface.surface_kind) {
        case 2: {
            auto& p = std::get<ExtrudedSurfaceParameters>(parameters);
            p.profile_id = s.type_code_1;
            p.profile_bits = s.bits_1;
            p.profile = unsupported_curve(s.type_code_1, s.bits_1, s.bytes_1);
            s.extruded.store(p);
            fill_matrix(p.transform, s.list_40);
            fill_matrix(p.sweep.sweep_entity_transform, s.list_46);
            fill_matrix(p.sweep.path_entity_transform, s.list_47);
            break;
        }
        case 3:
            fill_matrix(std::get<LoftedSurfaceParameters>(parameters).transform, s.list_40);
            break;
        case 4: {
            auto& p = std::get<RevolvedSurfaceParameters>(parameters);
            p.profile_id = s.type_code_1;
            p.profile_bits = s.bits_1;
            p.profile = unsupported_curve(s.type_code_1, s.bits_1, s.bytes_1);
            s.revolved.store(p);
            fill_matrix(p.transform, s.list_42);
            break;
        }
        case 5: {
            auto& p = std::get<SweptSurfaceParameters>(parameters);
            p.profile_id = s.type_code_1;
            p.profile_bits = s.bits_1;
            p.path_id = s.type_code_2;
            p.path_bits = s.bits_2;
            p.profile = unsupported_curve(s.type_code_1, s.bits_1, s.bytes_1);
            p.path = unsupported_curve(s.type_code_2, s.bits_2, s.bytes_2);
            fill_matrix(p.profile_transform, s.list_40);
            fill_matrix(p.path_transform, s.list_41);
            fill_matrix(p.sweep.sweep_entity_transform, s.list_46);
            fill_matrix(p.sweep.path_entity_transform, s.list_47);
            // The default, the Z axis, has to be set before the store below, so that an 11 point
            // from the file can replace it.
            p.sweep.reference_vector = Vector3{0.0, 0.0, 1.0};
            dxf_store_point(s.point_11, p.sweep.reference_vector);
            break;
        }
        case 6:
            s.nurbs.store(std::get<NurbsSurfaceParameters>(parameters));
            break;
        default:
            break;
    }
}

}  // namespace

// Chooses by the alternative held, not by the kind number. Plane and NURBS surfaces match no
// branch, as they hold no curves.
void dxf_decode_surface_curves(Surface& surface, EmbeddedEntityDecoder decoder, DwgVersion version) {
    if (!decoder) return;
    SurfaceParameters& parameters = *surface.parameters;
    if (auto* p = std::get_if<ExtrudedSurfaceParameters>(&parameters)) {
        decode_curve(p->profile, decoder, version);
    } else if (auto* p = std::get_if<RevolvedSurfaceParameters>(&parameters)) {
        decode_curve(p->profile, decoder, version);
    } else if (auto* p = std::get_if<SweptSurfaceParameters>(&parameters)) {
        decode_curve(p->profile, decoder, version);
        decode_curve(p->path, decoder, version);
    } else if (auto* p = std::get_if<LoftedSurfaceParameters>(&parameters)) {
        decode_curve(p->path, decoder, version);
        for (EmbeddedEntity& e : p->cross_sections)
            decode_curve(e, decoder, version);
        for (EmbeddedEntity& e : p->guides)
            decode_curve(e, decoder, version);
    }
}

void dxf_decode_document_surface_curves(Document& document, EmbeddedEntityDecoder decoder) {
    if (!decoder) return;
    for (EntityNode& node : entities_mut(document)) {
        // Nodes are first looked at through a const view, and empty ones are passed over.
        // `make_mut` is called only for a surface that has a curve to decode, so the other nodes
        // are never opened for writing.
        const auto* surface = node.get() ? std::get_if<Surface>(&node.get()->as_variant()) : nullptr;
        if (!surface || !has_unsupported_curve(*surface)) continue;
        dxf_decode_surface_curves(std::get<Surface>(node.make_mut()), decoder, document.version);
    }
}

Result<Surface> dxf_read_entity_surface(DxfPairReader& reader, std::string_view name, DwgVersion version) {
    // The kind comes from the entity name and must be settled before the first pair, because it
    // selects the codes and the parameter type.
    Surface surface = new_surface(surface_kind_from_name(name));
    SurfaceState s;
    auto read = dxf_read_entity_record(
        reader, surface.common, [&](DxfPair& pair) { return read_surface_code(pair, surface, s, version); });
    // A failed read ends here, and the partly filled surface is discarded.
    if (!read) return std::move(read).error();
    // The modeler data: encoded text of version 1 decoded, cut at its end marker.
    if (s.modeler_version == 1 && !s.sat.empty()) s.sat = dxf_decode_text(s.sat);
    // The end marker is searched for in the decoded text, so this has to follow the decoding.
    surface.acis.sat_text.assign(sat_text_until_end_marker(s.sat));
    surface.acis.is_text = true;
    // Only 2 is kept as it is; any other version number is stored as 1.
    surface.format_version = s.modeler_version == 2 ? 2 : 1;
    finish_type(surface, s);
    s.graphics.store(surface.common);
    return surface;
}

}  // namespace cad
