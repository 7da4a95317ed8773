#pragma once
// What the named-class layouts share: the reading context, the value readers by bit code and the
// list counts, each bounded by its cap and by the bits left in the stream its items come from.

#include <cstdint>
#include <string>
#include <vector>

#include "core/dwg/bit_reader.h"
#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/dwg_fields.h"
#include "core/dwg/object_reader/object_record.h"
#include "core/model/objects/auxiliary_objects.h"
#include "core/model/versions.h"

namespace cad::named_class {

struct Context {
    DwgFormatFamily family = DwgFormatFamily::R2000;
    DwgVersion version = DwgVersion::AC1015;
};

// The layout of one kind: reads its fields and returns the record.
using LayoutReader = AuxiliaryData (*)(DwgStreamSet&, const Context&);

// The cap of every counted list but the sun study's.
inline constexpr std::uint32_t LIST_CAP = 100000;

inline bool b(DwgStreamSet& s) {
    return dwg_read_bit(s.main) != 0;
}
inline std::int16_t bs(DwgStreamSet& s) {
    return static_cast<std::int16_t>(dwg_read_bit_short(s.main));
}
inline std::int32_t bl(DwgStreamSet& s) {
    return static_cast<std::int32_t>(dwg_read_bit_long(s.main));
}
inline std::int64_t bll(DwgStreamSet& s) {
    return static_cast<std::int64_t>(dwg_read_bit_long_long(s.main));
}
inline double bd(DwgStreamSet& s) {
    return dwg_read_bit_double(s.main);
}
inline std::uint8_t rc(DwgStreamSet& s) {
    return dwg_read_raw_char(s.main);
}
inline Point3 bd3(DwgStreamSet& s) {
    return dwg_read_3bd(s.main);
}
inline std::string t(DwgStreamSet& s) {
    return dwg_read_set_text(s);
}
inline Handle h(DwgStreamSet& s) {
    return read_handle_reference(s);
}

// A count already read, bounded for a list whose items take at least `item_bits` of the main
// stream, of the handles or of the texts; a count beyond what the stream holds tells the record
// as cut short.
inline std::uint32_t main_items(DwgStreamSet& s, std::int64_t count, std::uint64_t item_bits,
                                std::uint32_t cap = LIST_CAP) {
    return dwg_held_main_count(s, count, cap, item_bits);
}
inline std::uint32_t handle_items(DwgStreamSet& s, std::int64_t count, std::uint32_t cap = LIST_CAP) {
    return static_cast<std::uint32_t>(dwg_held_handle_count(s, count, cap));
}
inline std::uint32_t text_items(DwgStreamSet& s, std::int64_t count, std::uint32_t cap = LIST_CAP) {
    return dwg_held_text_count(s, count, cap);
}

// A record of plain rows.
template <class R, std::size_t N>
AuxiliaryData read_rows(DwgStreamSet& s, const DwgField<R> (&rows)[N]) {
    R r;
    dwg_read_fields(s, rows, r);
    return r;
}

// `count` H values.
inline std::vector<Handle> handles(DwgStreamSet& s, std::uint32_t count) {
    std::vector<Handle> out;
    out.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        out.push_back(h(s));
    return out;
}

// The layouts, by family of kinds (view_representation.cpp, render.cpp, background_sun.cpp,
// point_cloud.cpp, section_view.cpp, misc.cpp).
AuxiliaryData view_rep(DwgStreamSet& s, const Context& c);
AuxiliaryData view_rep_source_manager(DwgStreamSet& s, const Context& c);
AuxiliaryData view_rep_standard(DwgStreamSet& s, const Context& c);
AuxiliaryData view_rep_orientation_def(DwgStreamSet& s, const Context& c);
AuxiliaryData view_rep_orientation(DwgStreamSet& s, const Context& c);
AuxiliaryData view_rep_section_definition(DwgStreamSet& s, const Context& c);
AuxiliaryData view_rep_model_space_view_sel_set(DwgStreamSet& s, const Context& c);
AuxiliaryData view_rep_model_space_source(DwgStreamSet& s, const Context& c);

AuxiliaryData render_settings(DwgStreamSet& s, const Context& c);
AuxiliaryData mental_ray_render_settings(DwgStreamSet& s, const Context& c);
AuxiliaryData rapid_rt_render_settings(DwgStreamSet& s, const Context& c);
AuxiliaryData render_environment(DwgStreamSet& s, const Context& c);
AuxiliaryData render_entry(DwgStreamSet& s, const Context& c);
AuxiliaryData render_global(DwgStreamSet& s, const Context& c);

AuxiliaryData gradient_background(DwgStreamSet& s, const Context& c);
AuxiliaryData ground_plane_background(DwgStreamSet& s, const Context& c);
AuxiliaryData ibl_background(DwgStreamSet& s, const Context& c);
AuxiliaryData image_background(DwgStreamSet& s, const Context& c);
AuxiliaryData sky_background(DwgStreamSet& s, const Context& c);
AuxiliaryData solid_background(DwgStreamSet& s, const Context& c);
AuxiliaryData sun(DwgStreamSet& s, const Context& c);
AuxiliaryData sun_study(DwgStreamSet& s, const Context& c);
AuxiliaryData light_list(DwgStreamSet& s, const Context& c);

AuxiliaryData point_cloud_def(DwgStreamSet& s, const Context& c);
AuxiliaryData point_cloud_def_ex(DwgStreamSet& s, const Context& c);
AuxiliaryData point_cloud_def_reactor(DwgStreamSet& s, const Context& c);
AuxiliaryData point_cloud_def_reactor_ex(DwgStreamSet& s, const Context& c);
AuxiliaryData point_cloud_color_map(DwgStreamSet& s, const Context& c);

AuxiliaryData section_view_style(DwgStreamSet& s, const Context& c);
AuxiliaryData detail_view_style(DwgStreamSet& s, const Context& c);
AuxiliaryData section_settings(DwgStreamSet& s, const Context& c);
AuxiliaryData section_manager(DwgStreamSet& s, const Context& c);

AuxiliaryData spatial_index(DwgStreamSet& s, const Context& c);
AuxiliaryData partial_viewing_index(DwgStreamSet& s, const Context& c);
AuxiliaryData layer_filter(DwgStreamSet& s, const Context& c);
AuxiliaryData vba_project(DwgStreamSet& s, const Context& c);
AuxiliaryData motion_path(DwgStreamSet& s, const Context& c);
AuxiliaryData curve_path(DwgStreamSet& s, const Context& c);
AuxiliaryData point_path(DwgStreamSet& s, const Context& c);
AuxiliaryData tv_device_properties(DwgStreamSet& s, const Context& c);
AuxiliaryData navisworks_model_def(DwgStreamSet& s, const Context& c);
AuxiliaryData context_data_manager(DwgStreamSet& s, const Context& c);
AuxiliaryData data_table(DwgStreamSet& s, const Context& c);
AuxiliaryData data_link(DwgStreamSet& s, const Context& c);
AuxiliaryData geomap_image(DwgStreamSet& s, const Context& c);
AuxiliaryData acme_command_history(DwgStreamSet& s, const Context& c);
AuxiliaryData acme_scope(DwgStreamSet& s, const Context& c);
AuxiliaryData acme_state_manager(DwgStreamSet& s, const Context& c);
AuxiliaryData document_options(DwgStreamSet& s, const Context& c);

}  // namespace cad::named_class
