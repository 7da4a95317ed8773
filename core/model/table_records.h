#pragma once
// The records of the ten symbol tables, their constructors with the defaults of a new drawing, and
// the insert and lookup operations that the readers use.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/geometry/matrix.h"
#include "core/model/entities/common.h"
#include "core/model/extended_data.h"
#include "core/model/handle.h"
#include "core/model/name_key.h"
#include "core/model/symbol_table.h"

namespace cad {

struct LayerRecord {
    std::string name = "0";                               // 2
    std::string linetype_name = "Continuous";             // 6
    Handle handle = 0;                                    // 5
    EntityColor color = EntityColor::index(7);            // 62 / 420
    bool is_frozen = false;                               // 70 bit 1
    bool is_frozen_in_new_viewports = false;              // 70 bit 2
    bool is_locked = false;                               // 70 bit 4
    bool is_xref_dependent = false;                       // 70 bit 16
    bool is_off = false;                                  // negative 62
    bool plot = true;                                     // 290
    LineWeight line_weight{LineWeightKind::Default, -3};  // 370
    std::uint8_t transparency = 0;                        // from the "AcCmTransparency" extended data
    // Filled only by the DWG reader.
    std::string description;
    Handle plot_style_handle = 0;
    Handle material_handle = 0;
    Handle linetype_handle = 0;
};

// One element of a linetype pattern; `text` is the text of a text element of a complex linetype.
struct LinetypeElement {
    double length = 0.0;
    std::int16_t complex_type = 0;
    std::int16_t shape_number = 0;
    Handle style_handle = 0;
    double scale = 1.0;
    double rotation = 0.0;
    double offset_x = 0.0;
    double offset_y = 0.0;
    std::string text;
};

struct LinetypeRecord {
    std::string name = "Continuous";
    std::string description = "Solid line";
    std::vector<LinetypeElement> elements;
    Handle handle = 0;
    double pattern_length = 0.0;
    std::int32_t alignment = 65;  // the letter A
    std::int32_t flags = 0;
};

struct TextStyleRecord {
    std::string name = "Standard";   // 2
    std::string font_file = "txt";   // 3
    std::string big_font_file;       // 4
    Handle handle = 0;               // 5
    double fixed_height = 0.0;       // 40
    double width_factor = 1.0;       // 41
    double oblique_angle = 0.0;      // 50
    double last_height = 2.5;        // 42
    bool is_shape_file = false;      // 70 bit 1
    bool is_vertical = false;        // 70 bit 4
    bool is_xref_dependent = false;  // 70 bit 16
    bool is_backward = false;        // 71 bit 2
    bool is_upside_down = false;     // 71 bit 4
    bool annotative = false;         // the "AcadAnnotative" extended data
};

struct BlockRecord {
    std::string name;   // 2
    Handle handle = 0;  // 5
    Handle block_entity_handle = 0;
    Handle end_block_entity_handle = 0;
    Handle layout_handle = 0;       // 340
    std::int16_t insert_units = 0;  // 70
    bool is_explodable = true;      // 280
    bool is_scalable = false;       // 281
    // The block's entities in the order add_entity linked them.
    std::vector<Handle> entity_handles;
    // The references to the block.
    std::vector<Handle> insert_handles;
    Point3 base_point;
    // Filled by the DWG reader from the block header.
    std::string xref_path;
    std::string description;
    std::string block_entity_name;
    std::string block_entity_layer;
    bool is_anonymous = false;
    bool has_attributes = false;
    bool is_xref = false;
    bool is_xref_overlaid = false;
    bool is_xref_dependent = false;
    bool is_xref_resolved = false;
};

// The DIMSTYLE record; the fields are the dimension variables in lower case, with the defaults of
// the "Standard" style.
struct DimStyleRecord {
    std::string name = "Standard";  // 2
    std::string dimpost = "<>";     // 3
    std::string dimapost;           // 4
    std::string dimblk;             // 5
    std::string dimblk1;            // 6
    std::string dimblk2;            // 7
    std::string dimtxsty_name = "Standard";
    std::string dimldrblk_name;
    std::string dimltype_name;
    Handle handle = 0;  // 105

    double dimscale = 1.0;                      // 40
    double dimasz = 0.18;                       // 41
    double dimexo = 0.625;                      // 42
    double dimdli = 3.75;                       // 43
    double dimexe = 1.25;                       // 44
    double dimrnd = 0.0;                        // 45
    double dimdle = 0.0;                        // 46
    double dimtp = 0.0;                         // 47
    double dimtm = 0.0;                         // 48
    double dimfxl = 1.0;                        // 49
    double dimjogang = 0.78539816339744830962;  // 50, pi/4
    double dimtxt = 0.18;                       // 140
    double dimcen = 0.09;                       // 141
    double dimtsz = 0.0;                        // 142
    double dimaltf = 25.4;                      // 143
    double dimlfac = 1.0;                       // 144
    double dimtvp = 0.0;                        // 145
    double dimtfac = 1.0;                       // 146
    double dimgap = 0.625;                      // 147
    double dimaltrnd = 0.0;                     // 148

    std::int16_t dimtfill = 0;   // 69
    std::int16_t flags = 0;      // 70, kept whole
    std::int16_t dimtad = 1;     // 77
    std::int16_t dimzin = 8;     // 78
    std::int16_t dimazin = 0;    // 79
    std::int16_t dimarcsym = 0;  // 90
    std::int16_t dimclrd = 0;    // 176, ACI (0 by block)
    std::int16_t dimclre = 0;    // 177
    std::int16_t dimclrt = 0;    // 178
    std::int16_t dimadec = 0;    // 179
    std::int16_t dimunit = 2;    // 270
    std::int16_t dimdec = 2;     // 271
    std::int16_t dimtdec = 2;    // 272
    std::int16_t dimaltu = 2;    // 273
    std::int16_t dimalttd = 3;   // 274
    std::int16_t dimaunit = 0;   // 275
    std::int16_t dimfrac = 0;    // 276
    std::int16_t dimlunit = 2;   // 277
    std::int16_t dimdsep = 46;   // 278
    std::int16_t dimtmove = 0;   // 279
    std::int16_t dimjust = 0;    // 280
    std::int16_t dimtolj = 0;    // 283
    std::int16_t dimtzin = 8;    // 284
    std::int16_t dimaltz = 0;    // 285
    std::int16_t dimalttz = 0;   // 286
    std::int16_t dimfit = 0;     // 287
    std::int16_t dimatfit = 3;   // 289
    std::int16_t dimaltd = 3;    // 171
    std::int16_t dimlwd = -2;    // 371
    std::int16_t dimlwe = -2;    // 372

    bool is_xref_dependent = false;  // 70 bit 16
    bool is_xref_resolved = false;   // 70 bit 32
    bool dimtol = false;             // 71
    bool dimlim = false;             // 72
    bool dimtih = false;             // 73
    bool dimtoh = false;             // 74
    bool dimse1 = false;             // 75
    bool dimse2 = false;             // 76
    bool dimalt = false;             // 170
    bool dimtofl = false;            // 172
    bool dimsah = true;              // 173
    bool dimtix = false;             // 174
    bool dimsoxd = false;            // 175
    bool dimsd1 = false;             // 281
    bool dimsd2 = false;             // 282
    bool dimupt = false;             // 288
    bool dimfxlon = false;           // 290
    bool dimtxtdirection = false;    // 294 / 295
    bool annotative = false;         // the "AcadAnnotative" extended data

    // Set only by the constructor.
    std::array<std::int32_t, 4> extra_values{255, 255, 255, 255};

    Handle dimtxsty_handle = 0;   // 340
    Handle dimldrblk_handle = 0;  // 341
    Handle dimblk_handle = 0;     // 342
    Handle dimblk1_handle = 0;    // 343
    Handle dimblk2_handle = 0;    // 344
    Handle dimltype_handle = 0;   // 345
    Handle dimltex1_handle = 0;   // 346
    Handle dimltex2_handle = 0;   // 347
};

struct AppIdRecord {
    std::string name;
    Handle handle = 0;
};

// The VPORT record; the defaults are those of a record that a file gives only by name.
struct ViewportRecord {
    std::string name = "*Active";                         // 2
    Handle handle = 0;                                    // 5
    Point2 lower_left{0.0, 0.0};                          // 10, 20
    Point2 upper_right{1.0, 1.0};                         // 11, 21
    Point2 view_center{0.0, 0.0};                         // 12, 22
    Point2 snap_base{0.0, 0.0};                           // 13, 23
    Point2 snap_spacing{0.5, 0.5};                        // 14, 24
    Point2 grid_spacing{10.0, 10.0};                      // 15, 25
    Point3 view_direction{0.0, 0.0, 1.0};                 // 16, 26, 36
    Point3 view_target{0.0, 0.0, 0.0};                    // 17, 27, 37
    double view_height = 10.0;                            // 40
    double aspect_ratio = 1.0;                            // 41
    double lens_length = 50.0;                            // 42
    double front_clip = 0.0;                              // 43
    double back_clip = 0.0;                               // 44
    double snap_rotation = 0.0;                           // 50, radians
    double twist_angle = 0.0;                             // 51, radians
    Point3 ucs_origin{0.0, 0.0, 0.0};                     // 110, 120, 130
    Point3 ucs_x_axis{1.0, 0.0, 0.0};                     // 111, 121, 131
    Point3 ucs_y_axis{0.0, 1.0, 0.0};                     // 112, 122, 132
    double brightness = 0.0;                              // 141
    double contrast = 0.0;                                // 142
    double ucs_elevation = 0.0;                           // 146
    bool grid_beyond_limits = false;                      // 60 bit 0
    bool grid_adaptive = true;                            // 60 bit 1
    bool grid_subdivide = false;                          // 60 bit 2
    bool grid_follow_ucs = false;                         // 60 bit 3
    std::int16_t grid_major = 5;                          // 61
    EntityColor ambient_color = EntityColor::index(250);  // 63 / 421
    bool ucs_per_viewport = true;                         // 65
    bool xref_dependent = false;                          // 70 bit 4
    bool xref_resolved = false;                           // 70 bit 5
    bool referenced = false;                              // 70 bit 6
    bool perspective = false;                             // 71 bit 0
    bool front_clipping = false;                          // 71 bit 1
    bool back_clipping = false;                           // 71 bit 2
    bool ucs_follow = false;                              // 71 bit 3
    bool front_clip_not_at_eye = false;                   // 71 bit 4
    std::int16_t circle_zoom_percent = 100;               // 72
    bool fast_zoom = true;                                // 73
    bool ucs_icon_on = true;                              // 74 bit 0
    bool ucs_icon_at_origin = true;                       // 74 bit 1
    bool snap_on = false;                                 // 75
    bool grid_on = false;                                 // 76
    bool snap_style = false;                              // 77
    std::int16_t snap_isopair = 0;                        // 78
    std::int16_t ucs_orthographic_type = 0;               // 79
    std::int16_t render_mode = 0;                         // 281
    std::int16_t default_lighting_type = 1;               // 282
    bool default_lighting_on = true;                      // 292
    Handle background_handle = 0;                         // 332
    Handle named_ucs_handle = 0;                          // 345
    Handle base_ucs_handle = 0;                           // 346
    Handle visual_style_handle = 0;                       // 348
    Handle sun_handle = 0;                                // 361
    // Filled only by the DWG reader.
    std::int32_t dwg_extra_value = 0;
    bool dwg_extra_flag = false;
};

struct ViewRecord {
    std::string name = "*Active";                         // 2
    Handle handle = 0;                                    // 5
    double height = 1.0;                                  // 40
    double width = 1.0;                                   // 41
    Point3 center{0.0, 0.0, 0.0};                         // 10, 20, 30
    Point3 direction{0.0, 0.0, 1.0};                      // 11, 21, 31
    Point3 target{0.0, 0.0, 0.0};                         // 12, 22, 32
    double lens_length = 50.0;                            // 42
    double front_clip = 0.0;                              // 43
    double back_clip = 0.0;                               // 44
    double twist_angle = 0.0;                             // 50, radians
    bool paper_space = false;                             // 70 bit 1
    bool xref_dependent = false;                          // 70 bit 16
    bool xref_resolved = false;                           // 70 bit 32
    bool referenced = false;                              // 70 bit 64
    bool perspective = false;                             // 71 bit 1
    bool front_clipping = false;                          // 71 bit 2
    bool back_clipping = false;                           // 71 bit 4
    bool front_clip_not_at_eye = false;                   // 71 bit 16
    bool ucs_associated = false;                          // 72
    bool camera_plottable = false;                        // 73
    std::uint8_t render_mode = 0;                         // 281
    Point3 ucs_origin{0.0, 0.0, 0.0};                     // 110, 120, 130
    Point3 ucs_x_axis{1.0, 0.0, 0.0};                     // 111, 121, 131
    Point3 ucs_y_axis{0.0, 1.0, 0.0};                     // 112, 122, 132
    std::int16_t ucs_orthographic_type = 0;               // 79
    double ucs_elevation = 0.0;                           // 146
    Handle named_ucs_handle = 0;                          // 345
    Handle base_ucs_handle = 0;                           // 346
    Handle background_handle = 0;                         // 332
    Handle live_section_handle = 0;                       // 334
    Handle visual_style_handle = 0;                       // 348
    Handle sun_handle = 0;                                // 361
    EntityColor ambient_color = EntityColor::index(250);  // 63 / 421
    double brightness = 0.0;                              // 141
    double contrast = 0.0;                                // 142
    std::int16_t default_lighting_type = 1;               // 282
    bool default_lighting_on = true;                      // 292
};

struct UcsRecord {
    std::string name = "World";               // 2
    Handle handle = 0;                        // 5
    Point3 origin{0.0, 0.0, 0.0};             // 10, 20, 30
    Point3 x_axis{1.0, 0.0, 0.0};             // 11, 21, 31
    Point3 y_axis{0.0, 1.0, 0.0};             // 12, 22, 32
    bool xref_dependent = false;              // 70 bit 16
    bool xref_resolved = false;               // 70 bit 32
    bool referenced = false;                  // 70 bit 64
    std::int16_t orthographic_type = 0;       // 71
    std::int16_t orthographic_view_type = 0;  // 79
    double elevation = 0.0;                   // 146
    Handle named_ucs_handle = 0;              // 345
    Handle base_ucs_handle = 0;               // 346
};

struct ViewportEntityHeaderRecord {
    std::string name;
    Handle handle = 0;
};

// A layer's transparency from its extended data: when the first 32-bit integer item of the first
// "AcCmTransparency" application has the value 1 in its bits 25 to 31, 255 minus its low byte;
// otherwise 0.
std::uint8_t layer_transparency_from_xdata(const ExtendedData& xdata);

// Constructors with the defaults of a new drawing.
LayerRecord default_layer_record();
LinetypeRecord default_linetype_record();
TextStyleRecord default_text_style_record();
DimStyleRecord default_dim_style_standard();
ViewportRecord default_viewport_record();

// The checked inserts: when a record is stored under the upper-cased name already, the new record
// is dropped and the failure message "Entry '<name>' already exists in table" is returned (the
// stored record is unchanged); none when the record was appended.
std::optional<std::string> insert_layer_record(SymbolTable<LayerRecord>& table, LayerRecord record);
std::optional<std::string> insert_linetype_record(SymbolTable<LinetypeRecord>& table, LinetypeRecord record);
std::optional<std::string> insert_block_record(SymbolTable<BlockRecord>& table, BlockRecord record);
std::optional<std::string> insert_dim_style_record(SymbolTable<DimStyleRecord>& table, DimStyleRecord record);
std::optional<std::string> insert_app_id_record(SymbolTable<AppIdRecord>& table, AppIdRecord record);

// Replaces the record under the name's key in its position, or appends it; never fails.
void insert_text_style_record(SymbolTable<TextStyleRecord>& table, TextStyleRecord record);
void insert_block_record_from_blocks(SymbolTable<BlockRecord>& table, BlockRecord record);

// Never fails: a record whose key is taken is stored under a derived key (the key, a NUL, the
// record's handle in hexadecimal or, for handle 0, the number of records in decimal, then "-1",
// "-2", ... while that is taken); its name is kept. `next_suffix` remembers, per derived key, the
// next suffix to try, so that a reader storing many duplicates under one table pays no search; the
// short form starts with no memory and suits single inserts.
void insert_viewport_record(SymbolTable<ViewportRecord>& table, ViewportRecord record,
                            NameKeyIndex& next_suffix);
void insert_viewport_record(SymbolTable<ViewportRecord>& table, ViewportRecord record);

const BlockRecord* block_record_by_name(const SymbolTable<BlockRecord>& table, std::string_view name);
BlockRecord* block_record_by_name_mut(SymbolTable<BlockRecord>& table, std::string_view name);
const AppIdRecord* app_id_record_by_name(const SymbolTable<AppIdRecord>& table, std::string_view name);
// Removes the record stored under the name's key and returns it; later records move up one place.
std::optional<BlockRecord> remove_block_record(SymbolTable<BlockRecord>& table, std::string_view name);

}  // namespace cad
