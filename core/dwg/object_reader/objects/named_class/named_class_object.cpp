/*
 * Finds the layout reader for a class DXF name and runs it on the record's streams. The name is
 * checked for length, put into upper case in a fixed buffer and compared with a constexpr table
 * that pairs names with reader functions. The matching reader receives the streams and a Context
 * of family and version, and its result is returned. Names that are declined leave the streams
 * untouched, so the caller can still try another decoder.
 */
#include "core/dwg/object_reader/objects/named_class/named_class_object.h"

#include <array>
#include <cstddef>

#include "core/dwg/object_reader/objects/named_class/named_class_reading.h"

namespace cad {

namespace named_class {
namespace {

// The name views a string literal, so an entry owns nothing and the table can be built at compile
// time.
struct NamedLayout {
    std::string_view name;
    LayoutReader read;
};

// The class DXF names this decoder takes, each with its layout; two names of one layout decode
// into the same kind.
constexpr NamedLayout LAYOUTS[] = {
    {"ACDBVIEWREP", view_rep},
    {"ACDBVIEWREPSOURCEMGR", view_rep_source_manager},
    {"ACDBVIEWREPSTANDARD", view_rep_standard},
    {"ACDBVIEWREPORIENTATIONDEF", view_rep_orientation_def},
    {"ACDBVIEWREPORIENTATION", view_rep_orientation},
    {"ACDBVIEWREPSECTIONDEFINITION", view_rep_section_definition},
    {"ACDBSYMODELSPACEVIEWSELSET", view_rep_model_space_view_sel_set},
    {"ACDBVIEWREPMODELSPACESOURCE", view_rep_model_space_source},
    {"RENDERSETTINGS", render_settings},
    {"MENTALRAYRENDERSETTINGS", mental_ray_render_settings},
    {"RAPIDRTRENDERSETTINGS", rapid_rt_render_settings},
    {"RENDERENVIRONMENT", render_environment},
    {"RENDERENTRY", render_entry},
    {"RENDERGLOBAL", render_global},
    {"GRADIENT_BACKGROUND", gradient_background},
    {"GROUND_PLANE_BACKGROUND", ground_plane_background},
    {"IBL_BACKGROUND", ibl_background},
    {"RAPIDRTRENDERENVIRONMENT", ibl_background},
    {"IMAGE_BACKGROUND", image_background},
    {"SKYLIGHT_BACKGROUND", sky_background},
    {"SOLID_BACKGROUND", solid_background},
    {"SUN", sun},
    {"SUNSTUDY", sun_study},
    {"LIGHTLIST", light_list},
    {"POINTCLOUDDEF", point_cloud_def},
    {"ACDBPOINTCLOUDDEF", point_cloud_def},
    {"POINTCLOUDDEFEX", point_cloud_def_ex},
    {"ACDBPOINTCLOUDDEFEX", point_cloud_def_ex},
    {"POINTCLOUDDEF_REACTOR", point_cloud_def_reactor},
    {"ACDBPOINTCLOUDDEF_REACTOR", point_cloud_def_reactor},
    {"POINTCLOUDDEF_REACTOR_EX", point_cloud_def_reactor_ex},
    {"ACDBPOINTCLOUDDEF_REACTOR_EX", point_cloud_def_reactor_ex},
    {"POINTCLOUDCOLORMAP", point_cloud_color_map},
    {"ACDBPOINTCLOUDCOLORMAP", point_cloud_color_map},
    {"SECTIONVIEWSTYLE", section_view_style},
    {"ACDBSECTIONVIEWSTYLE", section_view_style},
    {"DETAILVIEWSTYLE", detail_view_style},
    {"ACDBDETAILVIEWSTYLE", detail_view_style},
    {"SECTION_SETTINGS", section_settings},
    {"SECTION_MANAGER", section_manager},
    {"SPATIAL_INDEX", spatial_index},
    {"PARTIAL_VIEWING_INDEX", partial_viewing_index},
    {"LAYERFILTER", layer_filter},
    {"VBA_PROJECT", vba_project},
    {"MOTIONPATH", motion_path},
    {"ACDBMOTIONPATH", motion_path},
    {"CURVEPATH", curve_path},
    {"ACDBCURVEPATH", curve_path},
    {"POINTPATH", point_path},
    {"ACDBPOINTPATH", point_path},
    {"TVDEVICEPROPERTIES", tv_device_properties},
    {"NAVISWORKSMODELDEF", navisworks_model_def},
    {"COORDINATION_MODEL_DEFINITION", navisworks_model_def},
    {"CONTEXTDATAMANAGER", context_data_manager},
    {"DATATABLE", data_table},
    {"DATALINK", data_link},
    {"GEOMAPIMAGE", geomap_image},
    {"ACMECOMMANDHISTORY", acme_command_history},
    {"ACMESCOPE", acme_scope},
    {"ACMESTATEMGR", acme_state_manager},
    {"CSACDOCUMENTOPTIONS", document_options},
};

// The lengths of the shortest and the longest name.
constexpr std::size_t SHORTEST_NAME = 3;
// Also the size of the name buffer in the decoder. COORDINATION_MODEL_DEFINITION sets it, with 29
// characters.
constexpr std::size_t LONGEST_NAME = 29;

// Checks at compile time that the table fits the two limits, since a name outside them would be
// turned away before the search. Adding a name of 30 characters stops the build until LONGEST_NAME
// is raised.
constexpr bool lengths_hold() {
    for (const NamedLayout& layout : LAYOUTS)
        if (layout.name.size() < SHORTEST_NAME || layout.name.size() > LONGEST_NAME) return false;
    return true;
}
static_assert(lengths_hold());

}  // namespace
}  // namespace named_class

std::optional<AuxiliaryData> decode_named_class_object(DwgStreamSet& streams, std::string_view upper_name,
                                                       DwgFormatFamily family, DwgVersion version) {
    using namespace named_class;
    // This must precede the copy below: it keeps the index inside the buffer, and it also turns
    // away an empty name.
    if (upper_name.size() < SHORTEST_NAME || upper_name.size() > LONGEST_NAME) return std::nullopt;
    // The names are ASCII: a byte outside it matches none of them.
    std::array<char, LONGEST_NAME> buffer{};
    for (std::size_t i = 0; i < upper_name.size(); ++i) {
        const char ch = upper_name[i];
        // Only a to z are changed, without regard to the locale, so "Sun" becomes "SUN" while
        // digits, underscores and other bytes stay as they are.
        buffer[i] = ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
    }
    // The view takes the length of the input, not of the buffer, so the zero padding does not take
    // part in the comparison.
    const std::string_view name(buffer.data(), upper_name.size());
    for (const NamedLayout& layout : LAYOUTS) {
        // Whole names are compared: POINTCLOUDDEF does not match the entry POINTCLOUDDEFEX, so the
        // order of the table does not matter for names that share a beginning.
        if (layout.name != name) continue;
        // The test is on the reader, so it would also cover another name given the same layout. It
        // stands before the call because a declined record must not have been read from.
        if (layout.read == vba_project && family == DwgFormatFamily::R13R14) return std::nullopt;
        return layout.read(streams, Context{family, version});
    }
    return std::nullopt;
}

}  // namespace cad
