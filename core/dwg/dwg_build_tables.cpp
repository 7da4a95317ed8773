// The table pass of the document builder: the symbol-table control objects and records, decoded in
// catalogue order, their names indexed by handle, duplicate block names made unique, and the
// records placed in the document's tables.

#include <algorithm>
#include <cmath>
#include <map>
#include <new>
#include <stdexcept>
#include <variant>

#include "core/dwg/dwg_build_state.h"
#include "core/dwg/object_reader/common_data.h"
#include "core/dwg/object_reader/record_dispatch.h"
#include "core/dwg/object_reader/tables/block_header.h"
#include "core/dwg/object_reader/tables/dimstyle.h"
#include "core/dwg/object_reader/tables/layer_style_linetype.h"
#include "core/dwg/object_reader/tables/view_records.h"
#include "core/model/name_key.h"

namespace cad {

namespace {

using DecodedTable = std::variant<DecodedLayer, DecodedTextStyle, DecodedLinetype, DecodedView, DecodedUcs,
                                  DecodedVport, DecodedAppId, DecodedDimStyle, DecodedBlockHeader,
                                  DecodedBlockControl, DecodedVpEntHdrControl, DecodedVpEntHdr>;

// One decoded record waiting to be filed. The handle is the one read from the record's own common
// data, not the one the catalogue lists; the name index and the document's tables are keyed by it.
// The record stays mutable because duplicate block names are rewritten and the lists of a block
// are moved out before it is filed.
struct DecodedTableRecord {
    Handle handle = 0;
    DecodedTable record;
};

// Picks the decoder by type code and wraps its result in the variant. An empty result means there
// is nothing to file, which is not an error; a decoder's failure leaves as an exception, so the
// call has to run inside `guarded`.
std::optional<DecodedTable> decode_table(DwgTypeCode code, DwgStreamSet& set, DwgFormatFamily family,
                                         DwgVersion version) {
    // Unwraps a decoder's result: an error is thrown, a value is moved into the variant. This lets
    // each case below stay a single return although the decoders have different result types.
    const auto take = [](auto result) -> std::optional<DecodedTable> {
        if (!result) throw std::move(result).error();
        return DecodedTable(std::move(*result));
    };
    switch (code) {
        case DWG_TYPE_BLOCK_CONTROL:
            return take(decode_block_control(set));
        case DWG_TYPE_BLOCK_HEADER:
            return take(decode_block_header(set, family));
        case DWG_TYPE_LAYER:
            return take(decode_layer(set, family, version));
        case DWG_TYPE_STYLE:
            return take(decode_text_style(set, family));
        case DWG_TYPE_LTYPE:
            return take(decode_linetype(set, family));
        case DWG_TYPE_VIEW:
            return take(decode_view(set, family));
        case DWG_TYPE_UCS:
            return take(decode_ucs(set, family));
        case DWG_TYPE_VPORT:
            return take(decode_vport(set, family));
        case DWG_TYPE_APPID:
            return take(decode_appid(set, family));
        case DWG_TYPE_DIMSTYLE:
            return take(decode_dimstyle(set, family));
        case DWG_TYPE_VP_ENT_HDR_CONTROL:
            return take(decode_vp_ent_hdr_control(set));
        case DWG_TYPE_VP_ENT_HDR:
            return take(decode_vp_ent_hdr(set));
        // These control objects are read for their entries, but nothing of them is kept here:
        // their handles were already stored by the table pass, and the tables are filled from the
        // records themselves. The empty result makes the pass go on to the next entry once it has
        // checked for an overrun.
        case DWG_TYPE_LAYER_CONTROL:
        case DWG_TYPE_STYLE_CONTROL:
        case DWG_TYPE_LTYPE_CONTROL:
        case DWG_TYPE_VIEW_CONTROL:
        case DWG_TYPE_UCS_CONTROL:
        case DWG_TYPE_VPORT_CONTROL:
        case DWG_TYPE_APPID_CONTROL:
        case DWG_TYPE_DIMSTYLE_CONTROL:
            dwg_read_table_control_entries(set, code);
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

// Runs `job`, turning the faults a damaged record can raise into their text.
template <class F>
std::optional<std::string> guarded(F&& job) {
    // An empty return means success and a text means failure, so `if (guarded(...))` enters its
    // block when the job failed. Exceptions of other types than the four below pass through to the
    // caller. What the job changed before it threw is not undone.
    try {
        job();
        return std::nullopt;
    } catch (const ReadError& error) {
        return display_read_error(error);
    } catch (const std::bad_alloc&) {
        // A damaged length can ask for more memory than there is; treating that as a fault of the
        // one record lets the rest of the build go on.
        return std::string("out of memory");
    } catch (const std::length_error& error) {
        // `std::length_error` derives from `std::logic_error`, so the `std::runtime_error` handler
        // below would not catch it. Containers throw it when asked to grow beyond their maximum
        // size, as a damaged count can make them do.
        return std::string(error.what());
    } catch (const std::runtime_error& error) {
        return std::string(error.what());
    }
}

// Compares two names byte by byte, folding A to Z and nothing else, so the result does not depend
// on the locale. "*MODEL_SPACE" equals "*Model_Space", while bytes outside ASCII must match
// exactly.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// A record whose name's key is taken replaces the holder, at the end of the table.
template <class R>
void replace_at_end(SymbolTable<R>& table, R record) {
    // The last record of a name wins and takes the last place: layers A, B, A end up as B and the
    // second A. The old holder has to go first, so that the key is free when the new record is
    // appended.
    table.remove(record.name);
    // The key is computed into a local before the call because the record is moved in the same
    // argument list, and the order in which arguments are evaluated is not fixed.
    std::string key = name_key(record.name);
    table.append(std::move(key), std::move(record));
}

// The key of a record whose name's key is taken.
template <class R>
std::string unique_key(const SymbolTable<R>& table, const std::string& key, Handle handle) {
    // Builds the key, a NUL and a suffix; the NUL sets the suffix apart from the name's own
    // characters. The suffix is the handle's text without its first two characters or, for a
    // record with handle 0, the current size of the table: 3 when three records are in it.
    std::string candidate = key;
    candidate.push_back('\0');
    if (handle == 0) {
        candidate += std::to_string(table.size());
    } else {
        std::string hex = dwg_handle_text(handle).substr(2);
        candidate += hex;
    }
    // Reached when the first candidate is taken too. The suffix becomes the decimal handle and a
    // counter, so handle 42 tries "42-1", then "42-2". The table is finite, so a free key turns
    // up.
    for (std::uint64_t n = 1; table.contains_key(candidate); ++n) {
        candidate = key;
        candidate.push_back('\0');
        candidate += std::to_string(handle) + "-" + std::to_string(n);
    }
    return candidate;
}

// Adds a record without displacing one that has the same name. Just the key changes; `record.name`
// stays as it was read, so several records of one name can stand side by side. Compare
// `replace_at_end`, which drops the earlier record.
template <class R>
void append_unique(SymbolTable<R>& table, R record) {
    std::string key = name_key(record.name);
    if (table.contains_key(key)) key = unique_key(table, key, record.handle);
    table.append(std::move(key), std::move(record));
}

// Splits the stored number into a kind and a value. The values -1, -2 and -3 are the special kinds
// and keep their number; anything else is taken as a width as it stands, so 25 gives the kind
// Value with 25.
LineWeight layer_line_weight(std::int16_t value) {
    switch (value) {
        case -1:
            return LineWeight{LineWeightKind::ByLayer, -1};
        case -2:
            return LineWeight{LineWeightKind::ByBlock, -2};
        case -3:
            return LineWeight{LineWeightKind::Default, -3};
        default:
            return LineWeight{LineWeightKind::Value, value};
    }
}

// Reads a layer's transparency from the extended data stored under its handle. The table pass must
// have filled `object_xdata` for the layer before this runs. Without the application's handle,
// without data for the layer, or with data of another form, the result is 0.
std::uint8_t layer_transparency(const Document& document, Handle layer,
                                std::optional<Handle> transparency_app) {
    if (!transparency_app) return 0;
    const auto found = document.object_xdata.find(layer);
    if (found == document.object_xdata.end()) return 0;
    for (const RawXDataBlock& block : found->second) {
        // The first block of the application decides: each path after this line returns, so a
        // second block of the same application is not looked at.
        if (block.application != *transparency_app) continue;
        // The size test comes first because bytes 0 to 4 are read from here on; a block of four
        // bytes or fewer gives 0.
        if (block.bytes.size() <= 4 || block.bytes[0] != 71) return 0;
        // The four bytes after the first form a little-endian number. Each is widened to 32
        // unsigned bits before the shift, since a plain byte would be promoted to a signed int and
        // the shift by 24 could run into its sign bit.
        const std::uint32_t value = static_cast<std::uint32_t>(block.bytes[1]) |
                                    (static_cast<std::uint32_t>(block.bytes[2]) << 8) |
                                    (static_cast<std::uint32_t>(block.bytes[3]) << 16) |
                                    (static_cast<std::uint32_t>(block.bytes[4]) << 24);
        // The mask ignores the lowest bit of the top byte, so 2 and 3 both pass. The low byte
        // counts opacity and is inverted: bytes 0x7F, 0, 0, 2 give 0x0200007F, and 255 - 127 =
        // 128. A low byte of 255 gives 0.
        if (((value >> 24) & 0xFEu) == 2) return static_cast<std::uint8_t>(255 - (value & 0xFFu));
        return 0;
    }
    return 0;
}

// The view fields the VIEW and VPORT records share.
template <class Target, class Source>
void copy_view_fields(Target& target, const Source& source) {
    // Works for both pairs of types because their fields bear the same names; renaming one of
    // these fields has to be done in the view and the viewport types alike. The render mode is
    // left to the callers, since the two targets store it in different integer types.
    target.lens_length = source.lens_length;
    target.front_clip = source.front_clip;
    target.back_clip = source.back_clip;
    target.twist_angle = source.twist_angle;
    target.perspective = source.view_mode_1;
    target.front_clipping = source.view_mode_2;
    target.back_clipping = source.view_mode_3;
    target.front_clip_not_at_eye = source.view_mode_4;
    target.brightness = source.brightness;
    target.contrast = source.contrast;
    target.ambient_color = source.ambient_color;
    target.default_lighting_on = source.use_default_lights;
    target.default_lighting_type = source.default_lighting_type;
    target.visual_style_handle = source.visual_style;
    target.background_handle = source.background;
    target.sun_handle = source.sun;
    target.named_ucs_handle = source.named_ucs;
    target.base_ucs_handle = source.base_ucs;
    target.ucs_origin = source.ucs_origin;
    // The axes are rebuilt coordinate by coordinate because their decoded type is not the `Point3`
    // of the target; the origin above can be assigned directly.
    target.ucs_x_axis = Point3{source.ucs_x_axis.x, source.ucs_x_axis.y, source.ucs_x_axis.z};
    target.ucs_y_axis = Point3{source.ucs_y_axis.x, source.ucs_y_axis.y, source.ucs_y_axis.z};
    target.ucs_elevation = source.ucs_elevation;
}

// A dimension colour as a colour number. A true colour has no palette at this layer: it counts as
// the colour number 257 here.
std::int16_t dim_color_number(const EntityColor& color) {
    switch (color.kind) {
        case EntityColorKind::ByLayer:
            return 256;
        case EntityColorKind::ByBlock:
            return 0;
        case EntityColorKind::Index:
            return color.value[0];
        // 257 keeps such a colour apart from 256, which stands for ByLayer, and from 0, which
        // stands for ByBlock. Its actual components are not carried over.
        default:
            return 257;
    }
}

// Accepts the modes 0 to 6 and turns a missing or larger one into 0: 4 stays 4, 7 becomes 0. The
// bounded result is what lets the VIEW branch narrow it to eight bits without loss.
std::int16_t render_mode_of(std::optional<std::uint8_t> mode) {
    return mode && *mode <= 6 ? static_cast<std::int16_t>(*mode) : 0;
}

// Turns one decoded record into the document's record type and files it in its table. It must run
// after the names of all records are indexed, because a layer can refer to a linetype that comes
// later in the catalogue. It moves parts out of `decoded`, so each record can be inserted once.
// `viewports_cleared` carries over from call to call.
void insert_record(DwgBuildState& state, DecodedTableRecord& decoded, std::optional<Handle> transparency_app,
                   bool& viewports_cleared) {
    Document& document = *state.document;
    const Handle handle = decoded.handle;
    const DwgNameIndex& names = state.names;
    std::visit(
        [&](auto& d) {
            using T = std::decay_t<decltype(d)>;
            // The chain has to be `if constexpr`: the lambda is instantiated for each alternative
            // of the variant, and a branch may use just the fields its own type has. The two
            // control types match no branch and would be passed over; the table pass does not put
            // them in the list.
            if constexpr (std::is_same_v<T, DecodedLayer>) {
                LayerRecord r;
                r.name = d.name;
                r.color = d.color;
                r.handle = handle;
                // An absent optional handle is stored as 0, here and in the other branches.
                r.plot_style_handle = d.plot_style.value_or(0);
                r.material_handle = d.material.value_or(0);
                r.linetype_handle = d.linetype;
                // The handle is kept as read, even when the index has no name for it; the name
                // then comes from the default, "Continuous".
                r.linetype_name = dwg_name_by_handle(names.linetype_names, d.linetype, "Continuous");
                r.line_weight = layer_line_weight(d.line_weight);
                r.is_frozen = d.frozen;
                r.is_off = d.off;
                r.is_frozen_in_new_viewports = d.frozen_in_new_viewports;
                r.is_locked = d.locked;
                r.plot = d.plot;
                r.is_xref_dependent = d.xref_dependent;
                // Depends on the AcCmTransparency record being looked up before the first
                // insertion; without that handle the layer gets 0.
                r.transparency = layer_transparency(document, handle, transparency_app);
                replace_at_end(document.layers, std::move(r));
            } else if constexpr (std::is_same_v<T, DecodedTextStyle>) {
                TextStyleRecord r;
                r.name = d.name;
                r.font_file = d.font_file;
                r.big_font_file = d.big_font_file;
                r.handle = handle;
                r.fixed_height = d.fixed_height;
                r.width_factor = d.width_factor;
                r.oblique_angle = d.oblique_angle;
                r.last_height = d.last_height;
                // The two mirror flags are separate bits of one number: 2 is backward, 4 is upside
                // down, and 6 sets both.
                r.is_backward = (d.generation_flags & 2) != 0;
                r.is_upside_down = (d.generation_flags & 4) != 0;
                r.is_shape_file = d.shape_file;
                r.is_vertical = d.vertical;
                // The flag alone is not enough: a style counts as dependent when it also names the
                // block of its external reference.
                r.is_xref_dependent = d.xref_dependent && d.xref_block != 0;
                // Styles without a name all have the same key. Filing them by `append_unique`
                // gives the later ones a key made from their handles, so that they are all kept.
                if (r.name.empty()) {
                    append_unique(document.text_styles, std::move(r));
                } else {
                    insert_text_style_record(document.text_styles, std::move(r));
                }
            } else if constexpr (std::is_same_v<T, DecodedLinetype>) {
                LinetypeRecord r;
                r.name = d.name;
                r.description = d.description;
                r.handle = handle;
                r.pattern_length = d.pattern_length;
                r.alignment = 65;
                // The one flag bit set here is 16, for a linetype that depends on an external
                // reference.
                r.flags = d.xref_dependent ? 16 : 0;
                for (std::size_t i = 0; i < d.dashes.size(); ++i) {
                    const DecodedLinetypeDash& dash = d.dashes[i];
                    LinetypeElement e;
                    e.length = dash.length;
                    // The list of shape files can be shorter than the list of dashes; a dash past
                    // its end gets style handle 0 instead of a read out of bounds.
                    e.style_handle = i < d.shape_files.size() ? d.shape_files[i] : 0;
                    e.scale = dash.scale;
                    e.rotation = dash.rotation;
                    e.offset_x = dash.x_offset;
                    e.offset_y = dash.y_offset;
                    // A plain dash has no shift, no rotation, scale 1, no style and no shape
                    // number. The tolerance of 1e-12 lets values that are off by rounding alone
                    // still count as plain.
                    const bool plain = std::abs(dash.x_offset) <= 1e-12 && std::abs(dash.y_offset) <= 1e-12 &&
                                       std::abs(dash.rotation) <= 1e-12 &&
                                       std::abs(dash.scale - 1.0) <= 1e-12 && e.style_handle == 0 &&
                                       dash.shape_number == 0;
                    // The text bit is tested first: with it set the element takes the text and
                    // leaves `shape_number` at its default, whatever the other bits say.
                    if ((dash.shape_flags & 2) != 0) {
                        e.complex_type = static_cast<std::int16_t>(dash.shape_flags);
                        e.text = dash.text;
                    } else if (dash.shape_flags != 0 || !plain) {
                        // A dash whose flags are 0 but which is not plain is filed as type 4, so
                        // that its shape number, style and placement are not lost: flags 0 with
                        // scale 0.5 gives 4. Flags other than 0 are kept as they are, and a plain
                        // dash with flags 0 skips both branches and remains a simple one.
                        e.complex_type =
                            static_cast<std::int16_t>(dash.shape_flags == 0 ? 4 : dash.shape_flags);
                        e.shape_number = static_cast<std::int16_t>(dash.shape_number);
                    }
                    r.elements.push_back(std::move(e));
                }
                replace_at_end(document.linetypes, std::move(r));
            } else if constexpr (std::is_same_v<T, DecodedBlockHeader>) {
                BlockRecord r;
                r.name = d.name;
                r.handle = handle;
                r.base_point = d.base_point;
                r.xref_path = d.xref_path;
                r.description = d.description.value_or("");
                // The entity list is left to the ownership step, which builds it from the list the
                // table pass moved into the document.
                r.block_entity_handle = d.block_entity;
                r.end_block_entity_handle = d.end_block_entity;
                r.layout_handle = d.layout.value_or(0);
                // Moved rather than copied, since the list of inserts can be long and the decoded
                // record is not read again.
                r.insert_handles = std::move(d.inserts);
                r.is_anonymous = d.anonymous;
                r.has_attributes = d.has_attribute_definitions;
                r.is_xref = d.is_xref;
                r.is_xref_overlaid = d.is_overlaid;
                // Units, explodability and scaling are taken from the record just when `ac21` is
                // set. Otherwise the block gets units 0, is explodable and is not marked scalable.
                r.insert_units = static_cast<std::int16_t>(d.ac21 ? d.insert_units : 0);
                r.is_explodable = d.ac21 ? d.explodable : true;
                r.is_scalable = d.ac21 && d.block_scaling != 0;
                // The record's own handle overrides what the block control gave. Duplicates were
                // renamed before, so of a group that shared the name just the kept record matches
                // here, and the header points to a block that is in the table.
                if (equals_ignoring_ascii_case(r.name, "*Model_Space"))
                    document.header.model_space_block_handle = handle;
                if (equals_ignoring_ascii_case(r.name, "*Paper_Space"))
                    document.header.paper_space_block_handle = handle;
                replace_at_end(document.block_records, std::move(r));
            } else if constexpr (std::is_same_v<T, DecodedDimStyle>) {
                DimStyleRecord r;
                r.name = d.name;
                r.handle = handle;
                r.dimpost = d.dimpost;
                r.dimapost = d.dimapost;
                r.dimtxsty_handle = d.dimtxsty;
                // Two cases are told apart: handle 0 means the style names no text style and
                // leaves the name empty, while a handle the index does not know yields "Standard".
                r.dimtxsty_name = d.dimtxsty == 0
                                      ? std::string()
                                      : dwg_name_by_handle(names.text_style_names, d.dimtxsty, "Standard");
                r.dimscale = d.dimscale;
                r.dimasz = d.dimasz;
                r.dimexo = d.dimexo;
                r.dimdli = d.dimdli;
                r.dimexe = d.dimexe;
                r.dimrnd = d.dimrnd;
                r.dimdle = d.dimdle;
                r.dimtp = d.dimtp;
                r.dimtm = d.dimtm;
                r.dimtxt = d.dimtxt;
                r.dimcen = d.dimcen;
                r.dimtsz = d.dimtsz;
                r.dimaltf = d.dimaltf;
                r.dimlfac = d.dimlfac;
                r.dimtvp = d.dimtvp;
                r.dimtfac = d.dimtfac;
                r.dimgap = d.dimgap;
                r.dimaltrnd = d.dimaltrnd;
                r.dimfxl = d.dimfxl;
                r.dimjogang = d.dimjogang;
                // The three colours are reduced to plain numbers, so a true colour arrives in the
                // dimension style as 257.
                r.dimclrd = dim_color_number(d.dimclrd);
                r.dimclre = dim_color_number(d.dimclre);
                r.dimclrt = dim_color_number(d.dimclrt);
                r.dimtad = d.dimtad;
                r.dimzin = d.dimzin;
                r.dimazin = d.dimazin;
                r.dimaltd = d.dimaltd;
                r.dimadec = d.dimadec;
                r.dimdec = d.dimdec;
                r.dimtdec = d.dimtdec;
                r.dimaltu = d.dimaltu;
                r.dimalttd = d.dimalttd;
                r.dimaunit = d.dimaunit;
                r.dimfrac = d.dimfrac;
                r.dimlunit = d.dimlunit;
                r.dimdsep = d.dimdsep;
                r.dimtmove = d.dimtmove;
                r.dimjust = d.dimjust;
                r.dimtolj = d.dimtolj;
                r.dimtzin = d.dimtzin;
                r.dimaltz = d.dimaltz;
                r.dimalttz = d.dimalttz;
                r.dimfit = d.dimfit;
                r.dimatfit = d.dimatfit;
                r.dimunit = d.dimunit;
                r.dimlwd = d.dimlwd;
                r.dimlwe = d.dimlwe;
                r.dimtfill = d.dimtfill;
                r.dimarcsym = d.dimarcsym;
                r.dimtol = d.dimtol;
                r.dimlim = d.dimlim;
                r.dimtih = d.dimtih;
                r.dimtoh = d.dimtoh;
                r.dimse1 = d.dimse1;
                r.dimse2 = d.dimse2;
                r.dimalt = d.dimalt;
                r.dimtofl = d.dimtofl;
                r.dimsah = d.dimsah;
                r.dimtix = d.dimtix;
                r.dimsoxd = d.dimsoxd;
                r.dimsd1 = d.dimsd1;
                r.dimsd2 = d.dimsd2;
                r.dimupt = d.dimupt;
                r.dimfxlon = d.dimfxlon;
                r.dimtxtdirection = d.dimtxtdirection;
                r.dimltype_handle = d.dimltype;
                r.dimltex1_handle = d.dimltex1;
                r.dimltex2_handle = d.dimltex2;
                // The arrow blocks are kept twice, by handle with 0 for none and by the name the
                // decoded record carries. The names are not looked up in the block index here.
                r.dimldrblk_handle = d.dimldrblk.value_or(0);
                r.dimblk_handle = d.dimblk.value_or(0);
                r.dimblk1_handle = d.dimblk1.value_or(0);
                r.dimblk2_handle = d.dimblk2.value_or(0);
                r.dimblk = d.dimblk_name;
                r.dimblk1 = d.dimblk1_name;
                r.dimblk2 = d.dimblk2_name;
                r.is_xref_dependent = d.flags.xref_dependent;
                replace_at_end(document.dim_styles, std::move(r));
            } else if constexpr (std::is_same_v<T, DecodedAppId>) {
                replace_at_end(document.app_ids, AppIdRecord{d.name, handle});
            } else if constexpr (std::is_same_v<T, DecodedView>) {
                ViewRecord r;
                r.name = d.name;
                r.handle = handle;
                copy_view_fields(r, d);
                r.height = d.view_height;
                r.width = d.view_width;
                // The centre is a 2D point in the record, so its z is set to 0.
                r.center = Point3{d.view_center.x, d.view_center.y, 0.0};
                r.direction = Point3{d.direction.x, d.direction.y, d.direction.z};
                r.target = d.target;
                r.paper_space = d.paper_space;
                r.xref_dependent = d.flags.xref_dependent;
                r.ucs_associated = d.associated_ucs;
                r.camera_plottable = d.camera_plottable;
                r.render_mode = static_cast<std::uint8_t>(render_mode_of(d.render_mode));
                r.ucs_orthographic_type = static_cast<std::int16_t>(d.orthographic_view_type);
                r.live_section_handle = d.live_section;
                replace_at_end(document.views, std::move(r));
            } else if constexpr (std::is_same_v<T, DecodedUcs>) {
                UcsRecord r;
                r.name = d.name;
                r.handle = handle;
                r.origin = d.origin;
                r.x_axis = Point3{d.x_axis.x, d.x_axis.y, d.x_axis.z};
                r.y_axis = Point3{d.y_axis.x, d.y_axis.y, d.y_axis.z};
                r.xref_dependent = d.flags.xref_dependent;
                // An elevation or orthographic type the record does not carry becomes 0.
                r.elevation = d.elevation.value_or(0.0);
                r.orthographic_type = static_cast<std::int16_t>(d.orthographic_type.value_or(0));
                r.orthographic_view_type = static_cast<std::int16_t>(d.orthographic_view_type.value_or(0));
                r.named_ucs_handle = d.named_ucs;
                r.base_ucs_handle = d.base_ucs;
                replace_at_end(document.ucs, std::move(r));
            } else if constexpr (std::is_same_v<T, DecodedVport>) {
                // The first VPORT record drops the viewports the document held before. This waits
                // for a record to arrive so that a drawing without a decodable VPORT keeps the
                // ones it had. The flag belongs to the caller, because clearing again on the next
                // record would lose the ones already filed.
                if (!viewports_cleared) {
                    document.viewports.clear();
                    viewports_cleared = true;
                }
                ViewportRecord r;
                r.name = d.name;
                r.handle = handle;
                copy_view_fields(r, d);
                r.view_height = d.view_height;
                // The decoded value is a width in drawing units, and the ratio comes from dividing
                // it by the height: 20 over a height of 10 gives 2. A height within 1e-10 of zero
                // gives 1.0 and avoids the division.
                r.aspect_ratio = std::abs(d.view_height) <= 1e-10 ? 1.0 : d.aspect_ratio / d.view_height;
                r.view_center = d.view_center;
                r.view_target = d.view_target;
                r.view_direction = Point3{d.view_direction.x, d.view_direction.y, d.view_direction.z};
                r.render_mode = render_mode_of(d.render_mode);
                r.lower_left = d.lower_left;
                r.upper_right = d.upper_right;
                r.ucs_follow = d.ucs_follow;
                r.circle_zoom_percent = static_cast<std::int16_t>(d.circle_zoom);
                r.fast_zoom = d.fast_zoom;
                r.ucs_icon_on = d.ucs_icon_1;
                r.ucs_icon_at_origin = d.ucs_icon_2;
                r.grid_on = d.grid_on;
                r.grid_spacing = d.grid_spacing;
                r.snap_on = d.snap_on;
                r.snap_style = d.snap_style;
                r.snap_isopair = static_cast<std::int16_t>(d.snap_isopair);
                r.snap_rotation = d.snap_rotation;
                r.snap_base = d.snap_base;
                r.snap_spacing = d.snap_spacing;
                r.ucs_per_viewport = d.ucs_per_viewport;
                r.ucs_orthographic_type = static_cast<std::int16_t>(d.ucs_orthographic_type);
                r.grid_major = static_cast<std::int16_t>(d.grid_major);
                r.xref_dependent = d.flags.xref_dependent;
                // Viewports may share a name, as the tiles of one screen layout do, so an equal
                // name must not displace the earlier one. The viewport entity headers below are
                // filed the same way.
                append_unique(document.viewports, std::move(r));
            } else if constexpr (std::is_same_v<T, DecodedVpEntHdr>) {
                append_unique(document.viewport_entity_headers, ViewportEntityHeaderRecord{d.name, handle});
            }
        },
        decoded.record);
}

// Gives every block header of a repeated name but one the name and a counter.
void make_block_names_unique(DwgBuildState& state, std::vector<DecodedTableRecord>& decoded) {
    // Groups the block headers by name key and renames all but one of each group, in `decoded` and
    // in the name index together. It must run before the blocks are inserted, because
    // `replace_at_end` would otherwise drop all but the last of a name. The header's space handles
    // have to be known by then, as they decide which of the space blocks keeps its name.
    const HeaderVariables& header = state.document->header;
    std::map<std::string, std::vector<std::size_t>> groups;
    // Lists the keys by first appearance. The map alone would give them in sorted order, and the
    // counters handed out would then depend on the spelling of unrelated names instead of the
    // order of the records.
    std::vector<std::string> order;
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        auto* block = std::get_if<DecodedBlockHeader>(&decoded[i].record);
        if (!block) continue;
        std::string key = name_key(block->name);
        auto& group = groups[key];
        if (group.empty()) order.push_back(key);
        // Members are positions in `decoded`; they stay valid because the vector does not grow or
        // shrink while this runs.
        group.push_back(i);
    }
    HandleSet taken_keys;
    // Starts with the keys of all blocks, those with a unique name included, so that a new name
    // cannot hit an existing block: with "*U", "*U" and "*U0", the second "*U" skips "*U0" and
    // becomes "*U1".
    std::unordered_set<std::string> keys;
    for (const auto& [key, members] : groups)
        keys.insert(key);
    for (const std::string& key : order) {
        const auto& members = groups[key];
        if (members.size() < 2) continue;
        const std::string& first_name = std::get<DecodedBlockHeader>(decoded[members[0]].record).name;
        std::size_t keeper = members[0];
        // For the two space blocks the kept record is the one the header names. If no member has
        // that handle, or for another name, the first in catalogue order is kept.
        std::optional<Handle> wanted;
        if (equals_ignoring_ascii_case(first_name, "*Model_Space")) wanted = header.model_space_block_handle;
        if (equals_ignoring_ascii_case(first_name, "*Paper_Space")) wanted = header.paper_space_block_handle;
        if (wanted)
            for (std::size_t member : members)
                if (decoded[member].handle == *wanted) {
                    keeper = member;
                    break;
                }
        // The counter starts at 0 for each group and runs on over its members: three blocks "*D"
        // become "*D", "*D0" and "*D1".
        std::uint64_t counter = 0;
        for (std::size_t member : members) {
            if (member == keeper) continue;
            auto& block = std::get<DecodedBlockHeader>(decoded[member].record);
            // A copy, because the block's name is overwritten at the end of the step while the
            // candidates are built from the old one.
            const std::string base = block.name;
            std::string candidate;
            do {
                candidate = base + std::to_string(counter++);
            } while (keys.count(name_key(candidate)) != 0);
            // Reserves the new name at once, so that a later member or a later group cannot be
            // given the same one.
            keys.insert(name_key(candidate));
            // Entities name their block through the index: it must give the new name.
            state.names.block_names[decoded[member].handle] = candidate;
            // The move comes last, since the key set and the index above still needed the text.
            block.name = std::move(candidate);
        }
    }
}

}  // namespace

// Runs in two stages. The first loop reads and decodes the table records and indexes their names;
// after it, block names are made unique and the records are filed. The split is needed because
// filing resolves handles to names, and a record may refer to one further on in the catalogue.
// `state.reader` and `state.document` must be set. A record that fails is noted, counted as
// skipped and passed over, so one damaged record does not end the pass.
void dwg_table_pass(DwgBuildState& state) {
    Document& document = *state.document;
    const DwgObjectReader& reader = *state.reader;
    std::vector<DecodedTableRecord> decoded;
    for (const DwgRecordCatalogEntry& entry : state.catalogue) {
        // The symbol-table objects have the type codes 48 to 71, controls and records alike; other
        // entries are left to the later phases.
        if (entry.type_code < 48 || entry.type_code > 71) continue;
        const std::string h = dwg_handle_text(entry.handle);
        const auto offset = static_cast<std::uint64_t>(entry.offset);
        auto record = dwg_read_object_record(reader, offset);
        if (!record) {
            ++state.table_records_skipped;
            dwg_note_record_failure(
                state, "record-read-failed",
                "Could not read table record at handle " + h + ": " + display_read_error(record.error()),
                offset, entry.handle, entry.type_code);
            continue;
        }
        DwgStreamSet& streams = record->streams;
        // Declared outside the lambda because its handle, extended data and reactors are used long
        // after the guarded read. The common data must be read before the table's own fields, as
        // both are taken from the same streams in sequence.
        DwgObjectCommonData common;
        if (guarded([&] {
                // The hook is inside the guarded job, so a fault it raises takes the same path as
                // one from a damaged record.
                dwg_run_fault_hook(DwgFaultPoint::TableCommonData, entry.handle);
                common = dwg_read_object_common(streams, static_cast<std::int16_t>(entry.type_code));
            })) {
            ++state.table_records_skipped;
            dwg_note_record_failure(state, "record-decode-panicked",
                                    "Skipped corrupt table record at handle " + h + " (panic in common data)",
                                    offset, entry.handle, entry.type_code);
            continue;
        }
        // From here on the record is known by the handle it states itself. The catalogue's handle
        // is used in the notices, which concern the entry that was looked up.
        const Handle own = common.common.handle;
        // A control object gives its handle both to the header and to the table it governs, and
        // the two must stay equal. This happens before the body is decoded, so the handle is kept
        // even when the body turns out to be damaged.
        switch (entry.type_code) {
            case 48:
                document.header.block_control_handle = own;
                document.block_records.handle = own;
                break;
            case 50:
                document.header.layer_control_handle = own;
                document.layers.handle = own;
                break;
            case 52:
                document.header.style_control_handle = own;
                document.text_styles.handle = own;
                break;
            case 56:
                document.header.linetype_control_handle = own;
                document.linetypes.handle = own;
                break;
            case 60:
                document.header.view_control_handle = own;
                document.views.handle = own;
                break;
            case 62:
                document.header.ucs_control_handle = own;
                document.ucs.handle = own;
                break;
            case 64:
                document.header.vport_control_handle = own;
                document.viewports.handle = own;
                break;
            case 66:
                document.header.appid_control_handle = own;
                document.app_ids.handle = own;
                break;
            case 68:
                document.header.dimstyle_control_handle = own;
                document.dim_styles.handle = own;
                break;
            case 70:
                document.header.vx_control_handle = own;
                document.viewport_entity_headers.handle = own;
                break;
            default:
                break;
        }
        // Extended data, dictionary and reactors are stored before the body is decoded, so they
        // survive a failure there. Empty ones are not stored, which keeps the maps free of entries
        // without content. `layer_transparency` reads this extended data later.
        if (!common.extended_data.empty()) document.object_xdata[own] = common.extended_data;
        if (common.common.xdictionary) document.extension_dictionaries[own] = *common.common.xdictionary;
        if (!common.common.reactors.empty()) document.object_reactors[own] = common.common.reactors;
        std::optional<DecodedTable> table;
        // `table` can be empty after success as well as after a failure; the result of `guarded`
        // tells the two apart, and `!table` further down handles the objects that have nothing to
        // file.
        if (guarded([&] {
                dwg_run_fault_hook(DwgFaultPoint::TableDecoder, entry.handle);
                table = decode_table(entry.type_code, streams, reader.family, reader.version);
            })) {
            ++state.table_records_skipped;
            dwg_note_record_failure(state, "record-decode-failed",
                                    "Skipped corrupt table record at handle " + h + ", type_code=" +
                                        std::to_string(static_cast<std::int16_t>(entry.type_code)),
                                    offset, entry.handle, entry.type_code);
            continue;
        }
        // Can be asked only after decoding, when the streams show how far the read went. An
        // overrun is reported, but there is no `continue`: what was decoded is still used, and the
        // record does not count as skipped.
        if (std::optional<std::string> overrun = dwg_record_overrun(streams)) {
            const DwgRecordDiagnostic cut = dwg_record_cut_short(entry, *overrun);
            dwg_note_record_failure(state, cut.code, cut.message, offset, entry.handle, entry.type_code);
        }
        if (!table) continue;
        // Enters the names and handles by type, for the insertion below and for later phases. The
        // index has to be complete before `insert_record` runs for the first time.
        std::visit(
            [&](auto& d) {
                using T = std::decay_t<decltype(d)>;
                if constexpr (std::is_same_v<T, DecodedLayer>) {
                    state.names.layer_names[own] = d.name;
                } else if constexpr (std::is_same_v<T, DecodedBlockHeader>) {
                    state.names.block_names[own] = d.name;
                } else if constexpr (std::is_same_v<T, DecodedTextStyle>) {
                    state.names.text_style_names[own] = d.name;
                } else if constexpr (std::is_same_v<T, DecodedLinetype>) {
                    state.names.linetype_names[own] = d.name;
                    // The two pseudo linetypes stay in the index by handle, so that references to
                    // them resolve, but are left out of the list of names.
                    if (!equals_ignoring_ascii_case(d.name, "ByBlock") &&
                        !equals_ignoring_ascii_case(d.name, "ByLayer"))
                        state.names.linetype_name_list.push_back(d.name);
                } else if constexpr (std::is_same_v<T, DecodedDimStyle>) {
                    state.names.dim_style_names[own] = d.name;
                } else if constexpr (std::is_same_v<T, DecodedView>) {
                    state.names.view_names[own] = d.name;
                    state.view_handles.insert(own);
                } else if constexpr (std::is_same_v<T, DecodedUcs>) {
                    state.ucs_handles.insert(own);
                } else if constexpr (std::is_same_v<T, DecodedVport>) {
                    state.vport_handles.insert(own);
                } else if constexpr (std::is_same_v<T, DecodedAppId>) {
                    state.appid_handles.insert(own);
                }
            },
            *table);
        // The block control names the two space blocks. A handle of 0 leaves the header's value
        // alone. The values set here guide the choice between duplicate space blocks before
        // `insert_record` sets them from the records themselves.
        if (auto* control = std::get_if<DecodedBlockControl>(&*table)) {
            if (control->model_space != 0) document.header.model_space_block_handle = control->model_space;
            if (control->paper_space != 0) document.header.paper_space_block_handle = control->paper_space;
            continue;
        }
        if (auto* control = std::get_if<DecodedVpEntHdrControl>(&*table)) {
            // Stored directly in the document. Like the block control, it is not a table record,
            // so it is neither counted as decoded nor put in the list.
            document.viewport_entity_header_controls = control->entries;
            continue;
        }
        ++state.table_records_decoded;
        // The last use of `table`, so its content can be moved out. The order of the catalogue is
        // kept, and with it the order in which records of equal names replace each other.
        decoded.push_back(DecodedTableRecord{own, std::move(*table)});
    }

    // Has to follow the loop, which supplies all the names and the space handles, and to precede
    // the insertion, which would merge blocks of equal names.
    make_block_names_unique(state, decoded);
    // Takes out the space blocks the document already had, so that afterwards the table holds just
    // those that came from the records.
    document.block_records.remove("*Model_Space");
    document.block_records.remove("*Paper_Space");
    // Looked up ahead of the insertion because the APPID record may stand after the layers that
    // need its handle. The first match is taken; without one the layers all get transparency 0.
    std::optional<Handle> transparency_app;
    for (const DecodedTableRecord& record : decoded)
        if (const auto* app = std::get_if<DecodedAppId>(&record.record);
            app && equals_ignoring_ascii_case(app->name, "AcCmTransparency")) {
            transparency_app = record.handle;
            break;
        }
    bool viewports_cleared = false;
    for (DecodedTableRecord& record : decoded) {
        // The entity list leaves the block here, before the record is filed, and goes to the
        // ownership pass in the order of the table records. `insert_record` does not read it, so
        // moving it out first is harmless.
        if (auto* block = std::get_if<DecodedBlockHeader>(&record.record))
            state.block_listings.push_back(DwgBlockListing{record.handle, std::move(block->owned)});
        insert_record(state, record, transparency_app, viewports_cleared);
    }
    // The pass ends with an empty object store, whatever the document held in it before.
    document.objects.clear();
}

}  // namespace cad
