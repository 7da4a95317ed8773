/*
 * Maps record type codes to the decoders that read them and runs a decoder so that a failing
 * record is reported and replaced, not fatal to the read. dwg_find_decoder searches a constant
 * table whose order is checked at compile time. A row's decoder is either a decode_object
 * instance, which reads the common object data and then the type's own fields, or
 * dwg_decode_common_only, which stops behind the common data and leaves the streams there.
 * dwg_decode_guarded turns errors and the exceptions it knows into a fault, and
 * dwg_decode_contained hands that fault to abandon.
 */
#include "core/dwg/object_reader/decoder_registry.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "core/dwg/object_reader/entities/acad_table.h"
#include "core/dwg/object_reader/entities/block_refs.h"
#include "core/dwg/object_reader/entities/dimensions.h"
#include "core/dwg/object_reader/entities/hatch.h"
#include "core/dwg/object_reader/entities/images.h"
#include "core/dwg/object_reader/entities/leaders.h"
#include "core/dwg/object_reader/entities/mesh_point_cloud.h"
#include "core/dwg/object_reader/entities/modeler_geometry.h"
#include "core/dwg/object_reader/entities/multileader.h"
#include "core/dwg/object_reader/entities/polylines.h"
#include "core/dwg/object_reader/entities/proxy_section_symbol.h"
#include "core/dwg/object_reader/entities/surface.h"
#include "core/dwg/object_reader/entities/table_content.h"
#include "core/dwg/object_reader/entities/texts.h"
#include "core/dwg/object_reader/entities/viewport_light.h"
#include "core/dwg/object_reader/geometry_arms.h"
#include "core/model/variant_record_members.h"

namespace cad {

// An explicit instantiation: the compiler emits the members of the payload variant in this
// translation unit, so that others can link against them. The member definitions must be visible
// at this point, so it has to stay below the includes.
template class VariantRecord<DwgDecodedPayloadVariant, VariantEquality::None>;

namespace {

// Short names that keep a table row on one line; classes_agree checks the class given in each row.
constexpr DwgRecordClass E = DwgRecordClass::Entity;
constexpr DwgRecordClass T = DwgRecordClass::TableRecord;
constexpr DwgRecordClass O = DwgRecordClass::Object;
// The entries whose fields behind the common data are read elsewhere: by the entry's arm (entities),
// by the dispatcher (BLOCK, ENDBLK, SEQEND and the objects it builds itself) or by the table pass.
constexpr DwgRecordDecoder COMMON_ONLY = &dwg_decode_common_only;

// Calls a decoder with the arguments it takes: the streams, then the family and the version
// where it takes them.
template <class F>
auto call_decoder(F decode, DwgStreamSet& streams) {
    const DwgFormatFamily family = dwg_stream_family(streams);
    // The branch is picked at compile time, longest argument list first. Default arguments are not
    // part of a function pointer's type, so a decoder has to take exactly one of these three
    // lists; one that fits none fails to compile in the last branch.
    if constexpr (std::is_invocable_v<F, DwgStreamSet&, DwgFormatFamily, DwgVersion>) {
        return decode(streams, family, streams.header.version);
    } else if constexpr (std::is_invocable_v<F, DwgStreamSet&, DwgFormatFamily>) {
        return decode(streams, family);
    } else {
        return decode(streams);
    }
}

// A record decoded by `Decode` after the common object data.
template <auto Decode>
Result<DwgDecodedRecord> decode_object(DwgStreamSet& streams, const DwgRecordRef& record) {
    // The handle and type code are taken from the record reference, not from the stream; the own
    // handle read from the stream is kept in the common data.
    DwgDecodedObject decoded;
    decoded.handle = record.handle;
    decoded.type_code = record.type_code;
    // The cast gives the signed form of the code: low 16 bits of 0xFFFD become -3, while a fixed
    // number such as 42 stays 42.
    decoded.common = dwg_read_object_common(streams, static_cast<std::int16_t>(record.type_code));
    // Has to follow the common data, since the decoder starts at the bit where that reader left
    // the main stream and at the next unread handle.
    auto result = call_decoder(Decode, streams);
    // A returned error goes up unchanged and the common data already read is dropped with it. An
    // exception thrown by either reader is not caught here; dwg_decode_guarded handles it.
    if (!result) return std::move(result).error();
    decoded.record = std::move(*result);
    return DwgDecodedRecord(std::move(decoded));
}

// Every decoder, in ascending type code order. Fixed numbers without a meaning of their own (9,
// 54, 55, 58, 59, 83 to 104) and class numbers have no entry.
constexpr DwgDecoderEntry REGISTRY[] = {
    {1, "TEXT", E, COMMON_ONLY, &dwg_text_arm},
    {2, "ATTRIB", E, COMMON_ONLY, &dwg_attrib_arm},
    {3, "ATTDEF", E, COMMON_ONLY, &dwg_attdef_arm},
    {4, "BLOCK", E, COMMON_ONLY},
    {5, "ENDBLK", E, COMMON_ONLY},
    {6, "SEQEND", E, COMMON_ONLY},
    {7, "INSERT", E, COMMON_ONLY, &dwg_insert_arm},
    {8, "MINSERT", E, COMMON_ONLY, &dwg_minsert_arm},
    {10, "VERTEX_2D", E, COMMON_ONLY, nullptr, &dwg_vertex_2d_arm},
    {11, "VERTEX_3D", E, COMMON_ONLY, nullptr, &dwg_vertex_3d_arm},
    {12, "VERTEX_MESH", E, COMMON_ONLY, nullptr, &dwg_vertex_3d_arm},
    {13, "VERTEX_PFACE", E, COMMON_ONLY, nullptr, &dwg_vertex_3d_arm},
    {14, "VERTEX_PFACE_FACE", E, COMMON_ONLY, nullptr, &dwg_vertex_pface_face_arm},
    {15, "POLYLINE_2D", E, COMMON_ONLY, &dwg_polyline_2d_arm},
    {16, "POLYLINE_3D", E, COMMON_ONLY, &dwg_polyline_3d_arm},
    {17, "ARC", E, COMMON_ONLY, &dwg_arc_arm},
    {18, "CIRCLE", E, COMMON_ONLY, &dwg_circle_arm},
    {19, "LINE", E, COMMON_ONLY, &dwg_line_arm},
    {20, "DIMENSION_ORDINATE", E, COMMON_ONLY, &dwg_dimension_arm<DimensionKind::Ordinate>},
    {21, "DIMENSION_LINEAR", E, COMMON_ONLY, &dwg_dimension_arm<DimensionKind::Linear>},
    {22, "DIMENSION_ALIGNED", E, COMMON_ONLY, &dwg_dimension_arm<DimensionKind::Aligned>},
    {23, "DIMENSION_ANG3PT", E, COMMON_ONLY, &dwg_dimension_arm<DimensionKind::Angular3Point>},
    {24, "DIMENSION_ANG2LN", E, COMMON_ONLY, &dwg_dimension_arm<DimensionKind::Angular2Line>},
    {25, "DIMENSION_RADIUS", E, COMMON_ONLY, &dwg_dimension_arm<DimensionKind::Radius>},
    {26, "DIMENSION_DIAMETER", E, COMMON_ONLY, &dwg_dimension_arm<DimensionKind::Diameter>},
    {27, "POINT", E, COMMON_ONLY, &dwg_point_arm},
    {28, "3DFACE", E, COMMON_ONLY, &dwg_3dface_arm},
    {29, "POLYLINE_PFACE", E, COMMON_ONLY, &dwg_polyline_pface_arm},
    {30, "POLYLINE_MESH", E, COMMON_ONLY, &dwg_polyline_mesh_arm},
    {31, "SOLID", E, COMMON_ONLY, &dwg_solid_arm},
    {32, "TRACE", E, COMMON_ONLY, &dwg_trace_arm},
    {33, "SHAPE", E, COMMON_ONLY, &dwg_shape_arm},
    {34, "VIEWPORT", E, COMMON_ONLY, &dwg_viewport_arm},
    {35, "ELLIPSE", E, COMMON_ONLY, &dwg_ellipse_arm},
    {36, "SPLINE", E, COMMON_ONLY, &dwg_spline_arm},
    {37, "REGION", E, COMMON_ONLY, &dwg_region_arm},
    {38, "3DSOLID", E, COMMON_ONLY, &dwg_solid3d_arm},
    {39, "BODY", E, COMMON_ONLY, &dwg_body_arm},
    {40, "RAY", E, COMMON_ONLY, &dwg_ray_arm},
    {41, "XLINE", E, COMMON_ONLY, &dwg_xline_arm},
    {42, "DICTIONARY", O, &decode_object<&decode_dictionary>},
    {43, "OLEFRAME", E, COMMON_ONLY, &dwg_ole_frame_arm},
    {44, "MTEXT", E, COMMON_ONLY, &dwg_mtext_arm},
    {45, "LEADER", E, COMMON_ONLY, &dwg_leader_arm},
    {46, "TOLERANCE", E, COMMON_ONLY, &dwg_tolerance_arm},
    {47, "MLINE", E, COMMON_ONLY, &dwg_mline_arm},
    {48, "BLOCK_CONTROL", T, &decode_object<&decode_block_control>},
    {49, "BLOCK_HEADER", T, &decode_object<&decode_block_header>},
    {50, "LAYER_CONTROL", T, COMMON_ONLY},
    {51, "LAYER", T, &decode_object<&decode_layer>},
    {52, "STYLE_CONTROL", T, COMMON_ONLY},
    {53, "STYLE", T, &decode_object<&decode_text_style>},
    {56, "LTYPE_CONTROL", T, COMMON_ONLY},
    {57, "LTYPE", T, &decode_object<&decode_linetype>},
    {60, "VIEW_CONTROL", T, COMMON_ONLY},
    {61, "VIEW", T, &decode_object<&decode_view>},
    {62, "UCS_CONTROL", T, COMMON_ONLY},
    {63, "UCS", T, &decode_object<&decode_ucs>},
    {64, "VPORT_CONTROL", T, COMMON_ONLY},
    {65, "VPORT", T, &decode_object<&decode_vport>},
    {66, "APPID_CONTROL", T, COMMON_ONLY},
    {67, "APPID", T, &decode_object<&decode_appid>},
    {68, "DIMSTYLE_CONTROL", T, COMMON_ONLY},
    {69, "DIMSTYLE", T, &decode_object<&decode_dimstyle>},
    {70, "VP_ENT_HDR_CONTROL", T, &decode_object<&decode_vp_ent_hdr_control>},
    {71, "VP_ENT_HDR", T, &decode_object<&decode_vp_ent_hdr>},
    {72, "GROUP", O, &decode_object<&decode_group>},
    {73, "MLINESTYLE", O, &decode_object<&decode_mlinestyle>},
    {74, "OLE2FRAME", E, COMMON_ONLY, &dwg_ole2frame_arm},
    {75, "", O, COMMON_ONLY},
    {76, "LONG_TRANSACTION", O, COMMON_ONLY},
    {77, "LWPOLYLINE", E, COMMON_ONLY, &dwg_lwpolyline_arm},
    {78, "HATCH", E, COMMON_ONLY, &dwg_hatch_arm},
    {79, "XRECORD", O, &decode_object<&decode_xrecord>},
    {80, "ACDBPLACEHOLDER", O, COMMON_ONLY},
    {81, "VBA_PROJECT", O, &decode_object<&decode_vba_project>},
    {82, "LAYOUT", O, &decode_object<&decode_layout>},
    {105, "TABLECONTENT", O, &decode_object<&decode_table_content>},
    {106, "TABLESTYLE", O, &decode_object<&decode_tablestyle>},
    {120, "ACDBDICTIONARYWDFLT", O, &decode_object<&decode_dictionary_with_default>},
    {121, "DICTIONARYVAR", O, &decode_object<&decode_dictionary_var>},
    {122, "PLOTSETTINGS", O, &decode_object<&decode_plot_settings>},
    {123, "MLEADERSTYLE", O, &decode_object<&decode_mleader_style>},
    {124, "IMAGEDEF", O, &decode_object<&decode_image_def>},
    {125, "IMAGEDEF_REACTOR", O, &decode_object<&decode_image_def_reactor>},
    {126, "SCALE", O, &decode_object<&decode_scale>},
    {127, "SORTENTSTABLE", O, &decode_object<&decode_sort_ents_table>},
    {128, "RASTERVARIABLES", O, &decode_object<&decode_raster_variables>},
    {129, "DBCOLOR", O, &decode_object<&decode_db_color>},
    {130, "WIPEOUTVARIABLES", O, &decode_object<&decode_wipeout_variables>},
    {131, "GEODATA", O, &decode_object<&decode_geo_data>},
    {132, "BLOCKVISIBILITYPARAMETER", O, &decode_object<&decode_block_visibility_parameter>},
    {133, "BLOCKREPRESENTATION", O, &decode_object<&decode_block_representation>},
    {134, "SPATIAL_FILTER", O, &decode_object<&decode_spatial_filter>},
    {135, "PDFDEFINITION", O, &decode_object<&decode_underlay_definition_of<UnderlayKind::Pdf>>},
    {136, "DWFDEFINITION", O, &decode_object<&decode_underlay_definition_of<UnderlayKind::Dwf>>},
    {137, "DGNDEFINITION", O, &decode_object<&decode_underlay_definition_of<UnderlayKind::Dgn>>},
    {138, "FIELD", O, &decode_object<&decode_field>},
    {139, "FIELDLIST", O, &decode_object<&decode_field_list>},
    {140, "VISUALSTYLE", O, &decode_object<&decode_visual_style>},
    {141, "MATERIAL", O, &decode_object<&decode_material>},
    {142, "OBJECT_PTR", O, COMMON_ONLY},
    {498, "ACAD_PROXY_ENTITY", E, COMMON_ONLY, &dwg_proxy_entity_arm},
    {499, "ACAD_PROXY_OBJECT", O, COMMON_ONLY},
    {dwg_class_code(-28), "MPOLYGON", E, COMMON_ONLY, &dwg_mpolygon_arm},
    {dwg_class_code(-27), "POINTCLOUDEX", E, COMMON_ONLY, &dwg_point_cloud_ex_arm},
    {dwg_class_code(-26), "POINTCLOUD", E, COMMON_ONLY, &dwg_point_cloud_arm},
    {dwg_class_code(-25), "COORDINATION_MODEL", E, COMMON_ONLY, &dwg_coordination_model_arm},
    {dwg_class_code(-24), "GEOPOSITIONMARKER", E, COMMON_ONLY, &dwg_geo_position_marker_arm},
    {dwg_class_code(-23), "RTEXT", E, COMMON_ONLY, &dwg_rtext_arm},
    {dwg_class_code(-22), "ARCALIGNEDTEXT", E, COMMON_ONLY, &dwg_arc_aligned_text_arm},
    {dwg_class_code(-21), "SECTIONOBJECT", E, COMMON_ONLY, &dwg_section_object_arm},
    {dwg_class_code(-20), "CAMERA", E, COMMON_ONLY, &dwg_camera_arm},
    {dwg_class_code(-19), "LARGE_RADIAL_DIMENSION", E, COMMON_ONLY,
     &dwg_dimension_arm<DimensionKind::LargeRadial>},
    {dwg_class_code(-18), "ARC_DIMENSION", E, COMMON_ONLY, &dwg_dimension_arm<DimensionKind::ArcDimension>},
    {dwg_class_code(-17), "LIGHT", E, COMMON_ONLY, &dwg_light_arm},
    {dwg_class_code(-16), "ACAD_TABLE", E, COMMON_ONLY, &dwg_acad_table_arm},
    {dwg_class_code(-15), "HELIX", E, COMMON_ONLY, &dwg_helix_arm},
    {dwg_class_code(-14), "DGNUNDERLAY", E, COMMON_ONLY, &dwg_dgn_underlay_arm},
    {dwg_class_code(-13), "DWFUNDERLAY", E, COMMON_ONLY, &dwg_dwf_underlay_arm},
    {dwg_class_code(-12), "PDFUNDERLAY", E, COMMON_ONLY, &dwg_pdf_underlay_arm},
    {dwg_class_code(-11), "NURBSURFACE", E, COMMON_ONLY, &dwg_surface_arm<6>},
    {dwg_class_code(-10), "SWEPTSURFACE", E, COMMON_ONLY, &dwg_surface_arm<5>},
    {dwg_class_code(-9), "REVOLVEDSURFACE", E, COMMON_ONLY, &dwg_surface_arm<4>},
    {dwg_class_code(-8), "LOFTEDSURFACE", E, COMMON_ONLY, &dwg_surface_arm<3>},
    {dwg_class_code(-7), "EXTRUDEDSURFACE", E, COMMON_ONLY, &dwg_surface_arm<2>},
    {dwg_class_code(-6), "PLANESURFACE", E, COMMON_ONLY, &dwg_surface_arm<1>},
    {dwg_class_code(-5), "SURFACE", E, COMMON_ONLY, &dwg_surface_arm<0>},
    {dwg_class_code(-4), "WIPEOUT", E, COMMON_ONLY, &dwg_wipeout_arm},
    {dwg_class_code(-3), "MULTILEADER", E, COMMON_ONLY, &dwg_multileader_arm},
    {dwg_class_code(-2), "MESH", E, COMMON_ONLY, &dwg_mesh_arm},
    {dwg_class_code(-1), "IMAGE", E, COMMON_ONLY, &dwg_image_arm},
};

// dwg_find_decoder's binary search needs this order. The comparison is strict, so a duplicate code
// fails as well as a misplaced one: a row for 105 put behind the one for 106 stops the build at
// the assertion below.
constexpr bool ascending() {
    for (std::size_t i = 1; i < std::size(REGISTRY); ++i)
        if (REGISTRY[i - 1].type_code >= REGISTRY[i].type_code) return false;
    return true;
}
static_assert(ascending());

// The class is stated twice, in the table and by dwg_record_class. Checking them against each
// other at compile time keeps a new or changed row from sending a record down the path of another
// class.
constexpr bool classes_agree() {
    for (const DwgDecoderEntry& entry : REGISTRY)
        if (dwg_record_class(entry.type_code) != entry.record_class) return false;
    return true;
}
static_assert(classes_agree());

// Builds the text that the notification and the diagnostic share. For type 19 named LINE and the
// reason "out of memory", the part after the handle reads "(type 19, LINE) abandoned: out of
// memory"; with an empty name the comma and the name are left out.
std::string abandoned_message(const DwgRecordRef& record, std::string_view reason) {
    std::string message = "Record ";
    append_hex(message, record.handle);
    message += " (type ";
    message += std::to_string(record.type_code);
    if (!record.dxf_name.empty()) {
        message += ", ";
        message += record.dxf_name;
    }
    message += ") abandoned: ";
    message += reason;
    return message;
}

// Reports one failed record in two places, the notifications and the diagnostics, and returns the
// record that stands in for it. The caller therefore still gets a result for the record's handle
// and can go on with the next one.
DwgDecodedRecord abandon(const DwgRecordRef& record, std::string_view reason, NotificationList& notifications,
                         ReaderDiagnostics& diagnostics) {
    std::string message = abandoned_message(record, reason);
    // Severity 4: the objects stage, as the read driver's other object warnings.
    ReaderDiagnostic diagnostic = new_diagnostic(DWG_RECORD_ABANDONED_CODE, 4, message);
    diagnostic.handle = record.handle;
    diagnostic.section = std::string("AcDb:AcDbObjects");
    // A record without a DXF name is identified by its type code in decimal, so the field is
    // filled in both cases.
    diagnostic.record_type =
        record.dxf_name.empty() ? std::to_string(record.type_code) : std::string(record.dxf_name);
    // The message is moved only now, after the diagnostic was built from it; moving it earlier
    // would leave the diagnostic without its text.
    push_notification(notifications, NOTIFICATION_FAILURE, std::move(message));
    push_diagnostic(diagnostics, std::move(diagnostic));
    // Carries only what the record reference knows. Fields decoded before the failure are not
    // passed on, so the common data stays as constructed, and the abandoned mark tells this record
    // from one that dwg_decode_common_only returned.
    DwgUnknownRecord unknown;
    unknown.handle = record.handle;
    unknown.type_code = record.type_code;
    unknown.dxf_name = std::string(record.dxf_name);
    unknown.abandoned = true;
    return unknown;
}

}  // namespace

// The span looks at a constant table with static storage, so it stays valid for the whole run and
// needs no copy.
std::span<const DwgDecoderEntry> dwg_decoder_entries() {
    return REGISTRY;
}

// Returns null for a code without a row. For 9 the search stops at the row for 10, whose code
// differs, so the result is null; for 19 it stops at LINE itself. A code above the last row gives
// the end pointer, which must be ruled out before the row is looked at.
const DwgDecoderEntry* dwg_find_decoder(DwgTypeCode type_code) {
    const auto* end = std::end(REGISTRY);
    const auto* found =
        std::lower_bound(std::begin(REGISTRY), end, type_code,
                         [](const DwgDecoderEntry& e, DwgTypeCode c) { return e.type_code < c; });
    return found != end && found->type_code == type_code ? found : nullptr;
}

// Reads the common data and nothing behind it, leaving the streams at the first field of the type
// itself so that a later reader can continue there. The result is an unknown record whose common
// part is filled.
Result<DwgDecodedRecord> dwg_decode_common_only(DwgStreamSet& streams, const DwgRecordRef& record) {
    DwgUnknownRecord unknown;
    unknown.handle = record.handle;
    unknown.type_code = record.type_code;
    unknown.dxf_name = std::string(record.dxf_name);
    // The common readers take the signed form of the codes of named entity classes.
    const std::int32_t code = static_cast<std::int16_t>(record.type_code);
    // The class comes from the record reference, not from the table. Table records take the object
    // branch, as they begin with the same common data as objects.
    if (record.record_class == DwgRecordClass::Entity) {
        unknown.common = dwg_read_entity_common(streams, code);
    } else {
        unknown.common = dwg_read_object_common(streams, code);
    }
    return DwgDecodedRecord(std::move(unknown));
}

// Runs a decoder and returns either its record or the reason it failed. Failures arrive in two
// ways, as an error in the result or as an exception, and both end up as a fault with a text. The
// streams are not put back after a fault: they stay where the decoder stopped.
std::variant<DwgDecodedRecord, DwgDecodeFault> dwg_decode_guarded(DwgRecordDecoder decode,
                                                                  DwgStreamSet& streams,
                                                                  const DwgRecordRef& record,
                                                                  const std::function<void()>& before) {
    try {
        // Called inside the try block, so that an exception from this step becomes a fault of the
        // record just like one from the decoder. An empty function is skipped.
        if (before) before();
        Result<DwgDecodedRecord> decoded = decode(streams, record);
        if (decoded) return std::move(decoded).value();
        return DwgDecodeFault{display_read_error(decoded.error())};
    } catch (const ReadError& error) {
        // Handlers are tried in order, so this one stands ahead of the general runtime_error
        // handler and keeps the read error's own wording.
        return DwgDecodeFault{display_read_error(error)};
    } catch (const std::bad_alloc&) {
        return DwgDecodeFault{"out of memory"};
    } catch (const std::length_error& error) {
        // Standard containers throw this when asked for more elements than they can ever hold,
        // which a size taken from a damaged record can cause. It derives from logic_error, so the
        // runtime_error handler would not catch it. Exceptions outside the four listed types, such
        // as out_of_range, leave this function.
        return DwgDecodeFault{std::string("length error: ") + error.what()};
    } catch (const std::runtime_error& error) {
        return DwgDecodeFault{std::string("runtime error: ") + error.what()};
    }
}

// The form for callers that want a record in either case: a fault is reported through abandon and
// answered with an unknown record marked as abandoned. No preparing step is passed on, so work
// that may throw before decoding is not covered here.
DwgDecodedRecord dwg_decode_contained(DwgRecordDecoder decode, DwgStreamSet& streams,
                                      const DwgRecordRef& record, NotificationList& notifications,
                                      ReaderDiagnostics& diagnostics) {
    auto result = dwg_decode_guarded(decode, streams, record);
    // get_if yields null when the variant holds a decoded record, so the std::get below cannot
    // meet the wrong alternative.
    if (auto* fault = std::get_if<DwgDecodeFault>(&result))
        return abandon(record, fault->reason, notifications, diagnostics);
    return std::move(std::get<DwgDecodedRecord>(result));
}

}  // namespace cad
