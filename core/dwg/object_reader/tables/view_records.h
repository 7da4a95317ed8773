/*
 * Holds the results of decoding one viewport, view or UCS record and declares the functions that
 * fill them. The caller passes the record's streams and their format family, which decides what is
 * read. A value the file's version does not store shows up as a member's default, as an empty
 * optional or, for viewports, through a flag that covers the R2000 fields.
 */
#pragma once
// Decoders of the viewport-table, view and UCS table records.

#include <cstdint>
#include <optional>
#include <string>

#include "core/dwg/object_reader/object_record.h"
#include "core/dwg/object_reader/tables/entry_flags.h"
#include "core/geometry/matrix.h"
#include "core/model/entities/common.h"
#include "core/model/read_error.h"

namespace cad {

// The initial values matter: they are what a caller sees for a field the version does not store,
// and several are not zero.
struct DecodedVport {
    std::string name;
    TableEntryFlags flags;
    double view_height = 0.0;
    double aspect_ratio = 0.0;
    Point2 view_center;
    Point3 view_target;
    Vector3 view_direction;
    double twist_angle = 0.0;
    double lens_length = 0.0;
    double front_clip = 0.0;
    double back_clip = 0.0;
    bool view_mode_1 = false;
    bool view_mode_2 = false;
    bool view_mode_3 = false;
    bool view_mode_4 = false;
    // Set from the family, not read from the record: true from R2000 on.
    bool ac15_data = false;
    std::uint8_t render_mode = 0;
    // Stored from R2007 on, as are the four members after it; older files show these defaults.
    bool use_default_lights = true;
    std::uint8_t default_lighting_type = 1;
    double brightness = 0.0;
    double contrast = 0.0;
    EntityColor ambient_color = EntityColor::index(250);
    Point2 lower_left;
    Point2 upper_right;
    bool ucs_follow = false;
    std::uint16_t circle_zoom = 0;
    bool fast_zoom = false;
    bool ucs_icon_1 = false;
    bool ucs_icon_2 = false;
    bool grid_on = false;
    Point2 grid_spacing;
    bool snap_on = false;
    bool snap_style = false;
    std::uint16_t snap_isopair = 0;
    double snap_rotation = 0.0;
    Point2 snap_base;
    Point2 snap_spacing;
    bool spare = false;
    // Stored from R2000 on. The default is true, so check ac15_data before taking it as the file's
    // own value.
    bool ucs_per_viewport = true;
    Point3 ucs_origin;
    // The default axes are the unit X and Y vectors, so a viewport without stored axes still has a
    // usable UCS and not a zero-length one.
    Vector3 ucs_x_axis{1.0, 0.0, 0.0};
    Vector3 ucs_y_axis{0.0, 1.0, 0.0};
    double ucs_elevation = 0.0;
    std::uint16_t ucs_orthographic_type = 0;
    // This and grid_major are stored from R2007 on; older files show 2 and 5.
    std::uint16_t grid_flags = 2;
    std::uint16_t grid_major = 5;
    Handle xref_block = 0;
    // Background, visual style and sun are stored from R2007 on, the two UCS handles below from
    // R2000 on; 0 covers both "not stored" and a null handle.
    Handle background = 0;
    Handle visual_style = 0;
    Handle sun = 0;
    Handle named_ucs = 0;
    Handle base_ucs = 0;
};

// Unlike the viewport it has no flag for the R2000 fields; an empty render_mode tells that the
// file is older.
struct DecodedView {
    std::string name;
    TableEntryFlags flags;
    double view_height = 0.0;
    double view_width = 0.0;
    Point2 view_center;
    Point3 target;
    Vector3 direction;
    double twist_angle = 0.0;
    double lens_length = 0.0;
    double front_clip = 0.0;
    double back_clip = 0.0;
    bool view_mode_1 = false;
    bool view_mode_2 = false;
    bool view_mode_3 = false;
    bool view_mode_4 = false;
    std::optional<std::uint8_t> render_mode;  // from AC1015
    bool use_default_lights = true;
    std::uint8_t default_lighting_type = 1;
    double brightness = 0.0;
    double contrast = 0.0;
    EntityColor ambient_color = EntityColor::index(250);
    bool paper_space = false;
    // When false, the UCS origin, axes, elevation, orthographic view type and both UCS handles
    // below hold defaults, not file data.
    bool associated_ucs = false;
    bool camera_plottable = false;
    Point3 ucs_origin;
    Vector3 ucs_x_axis{1.0, 0.0, 0.0};
    Vector3 ucs_y_axis{0.0, 1.0, 0.0};
    double ucs_elevation = 0.0;
    std::uint16_t orthographic_view_type = 0;
    Handle xref_block = 0;
    Handle background = 0;
    Handle visual_style = 0;
    Handle sun = 0;
    Handle live_section = 0;
    Handle named_ucs = 0;
    Handle base_ucs = 0;
};

// The axes have no unit defaults here because every version stores them.
struct DecodedUcs {
    std::string name;
    TableEntryFlags flags;
    Point3 origin;
    Vector3 x_axis;
    Vector3 y_axis;
    // From AC1015 on.
    std::optional<double> elevation;
    std::optional<std::uint16_t> orthographic_view_type;
    std::optional<std::uint16_t> orthographic_type;
    Handle xref_block = 0;
    Handle base_ucs = 0;   // 0 before AC1015
    Handle named_ucs = 0;  // 0 before AC1015
};

// For all three, the family has to be that of the streams, as dwg_stream_family gives it; another
// one reads fields the record lacks or skips some it has.
Result<DecodedVport> decode_vport(DwgStreamSet& set, DwgFormatFamily family);
Result<DecodedView> decode_view(DwgStreamSet& set, DwgFormatFamily family);
Result<DecodedUcs> decode_ucs(DwgStreamSet& set, DwgFormatFamily family);

}  // namespace cad
