// PLOTSETTINGS and LAYOUT objects, on one row list of the plot-settings part. A page setup takes its
// typed values as the pairs arrive and maps out-of-range codes to defaults; a layout collects the
// pairs of its plot-settings part and reads them as texts after the object, keeping the codes as
// read, and takes its layout part by rows.

#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/dxf/objects/dxf_group_values.h"
#include "core/dxf/objects/dxf_object_readers.h"

namespace cad {

namespace {

// Splits one signed number two ways. The low 16 bits are decoded by `layout_flags_from_bits`, then
// `raw` is overwritten with just bits 8 and 15 of the value. A negative number is first
// reinterpreted as unsigned, so -1 decodes as 0xFFFF and leaves `raw` at 0x8100. Bits above 15
// have no effect.
PlotFlags plot_flags_from_value(std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    PlotFlags flags = layout_flags_from_bits(static_cast<std::uint16_t>(bits & 0xFFFFU)).first;
    flags.raw = bits & 0x8100U;
    return flags;
}

// The plot-settings part, as a PLOTSETTINGS object and the AcDbPlotSettings part of a LAYOUT hold
// it. The codes 72 to 77 have ranges of their own in PLOTSETTINGS (`clamp_plot_code`).
using P = PlotSettingsPart;
// Code 70 has no row because it holds packed bits; both readers pass it to `plot_flags_from_value`
// instead. A page setup tries these rows before its own codes, so a row added for 5, 70, 102, 330
// or 360 would hide the handling there.
constexpr auto PLOT_SETTINGS_FIELDS = dxf_field_table<P>({
    dxf_text(1, &P::page_setup_name),
    dxf_text(2, &P::printer_config_name),
    dxf_text(4, &P::paper_size),
    dxf_text(6, &P::plot_view_name),
    dxf_text(7, &P::current_style_sheet),
    dxf_real(40, &P::margin_left),
    dxf_real(41, &P::margin_bottom),
    dxf_real(42, &P::margin_right),
    dxf_real(43, &P::margin_top),
    dxf_real(44, &P::paper_width),
    dxf_real(45, &P::paper_height),
    dxf_coordinate(46, &P::plot_origin, 0),
    dxf_coordinate(47, &P::plot_origin, 1),
    dxf_coordinate(48, &P::plot_window_lower_left, 0),
    dxf_coordinate(49, &P::plot_window_lower_left, 1),
    dxf_coordinate(140, &P::plot_window_upper_right, 0),
    dxf_coordinate(141, &P::plot_window_upper_right, 1),
    dxf_real(142, &P::real_world_units),
    dxf_real(143, &P::drawing_units),
    dxf_real(147, &P::scale_factor),
    dxf_coordinate(148, &P::paper_image_origin, 0),
    dxf_coordinate(149, &P::paper_image_origin, 1),
    dxf_short(72, &P::paper_units),
    dxf_short(73, &P::rotation),
    dxf_short(74, &P::plot_type),
    dxf_short(75, &P::standard_scale_type),
    dxf_short(76, &P::shade_plot_mode),
    dxf_short(77, &P::shade_plot_resolution_level),
    dxf_short(78, &P::shade_plot_custom_resolution),
    dxf_handle(333, &P::shade_plot_handle),
});

// The layout part of a LAYOUT; its name (1) belongs to the layout itself.
using L = LayoutSettings;
// Codes 1 and 76 also occur in the plot-settings rows with other targets, and 330 is the owner
// before the first subclass marker. These rows therefore apply only once the AcDbLayout marker has
// been seen.
constexpr auto LAYOUT_FIELDS = dxf_field_table<L>({
    dxf_short(70, &L::layout_flags),
    dxf_short(71, &L::tab_order),
    dxf_short(76, &L::ucs_orthographic_type),
    dxf_handle(330, &L::block_record_handle),
    dxf_handle(331, &L::last_active_viewport_handle),
    dxf_handle(345, &L::named_ucs_handle),
    dxf_handle(346, &L::base_ucs_handle),
    dxf_coordinate(10, &L::limits_min, 0),
    dxf_coordinate(20, &L::limits_min, 1),
    dxf_coordinate(11, &L::limits_max, 0),
    dxf_coordinate(21, &L::limits_max, 1),
    dxf_coordinate(12, &L::insertion_base, 0),
    dxf_coordinate(22, &L::insertion_base, 1),
    dxf_coordinate(32, &L::insertion_base, 2),
    dxf_coordinate(13, &L::ucs_origin, 0),
    dxf_coordinate(23, &L::ucs_origin, 1),
    dxf_coordinate(33, &L::ucs_origin, 2),
    dxf_coordinate(14, &L::extents_min, 0),
    dxf_coordinate(24, &L::extents_min, 1),
    dxf_coordinate(34, &L::extents_min, 2),
    dxf_coordinate(15, &L::extents_max, 0),
    dxf_coordinate(25, &L::extents_max, 1),
    dxf_coordinate(35, &L::extents_max, 2),
    dxf_coordinate(16, &L::ucs_x_axis, 0),
    dxf_coordinate(26, &L::ucs_x_axis, 1),
    dxf_coordinate(36, &L::ucs_x_axis, 2),
    dxf_coordinate(17, &L::ucs_y_axis, 0),
    dxf_coordinate(27, &L::ucs_y_axis, 1),
    dxf_coordinate(37, &L::ucs_y_axis, 2),
    dxf_real(146, &L::elevation),
});

// Both bounds are inclusive, and the fallback need not be the lower bound: 6 with range 0 to 5 and
// fallback 4 gives 4, while 5 stays 5.
std::int16_t in_range_or(std::int16_t value, std::int16_t lo, std::int16_t hi, std::int16_t fallback) {
    return value >= lo && value <= hi ? value : fallback;
}

// Brings the value of code 72 to 77 into the code's range (a value in range stays).
void clamp_plot_code(PlotSettingsPart& part, std::int32_t code) {
    // Works on the member already stored in `part`, so the field must be taken before this runs.
    switch (code) {
        case 72:
            part.paper_units = part.paper_units == 1 || part.paper_units == 2 ? part.paper_units : 0;
            break;
        case 73:
            part.rotation = in_range_or(part.rotation, 0, 3, 0);
            break;
        case 74:
            // The fallback here is 4, not 0, so a plot type of 9 or -1 becomes 4.
            part.plot_type = in_range_or(part.plot_type, 0, 5, 4);
            break;
        case 75:
            // The cast hands a negative value over as a large unsigned one, -1 as 65535.
            part.standard_scale_type =
                normalize_standard_scale_type(static_cast<std::uint16_t>(part.standard_scale_type));
            break;
        case 76:
            part.shade_plot_mode = in_range_or(part.shade_plot_mode, 0, 3, 0);
            break;
        case 77:
            part.shade_plot_resolution_level = in_range_or(part.shade_plot_resolution_level, 0, 5, 2);
            break;
        // Other codes pass through unchanged, which lets the caller run this after a table field
        // without checking the code first.
        default:
            break;
    }
}

}  // namespace

// Starts from a default object and overwrites members as pairs arrive, so a code missing from the
// file keeps its default. `group` holds the text of the 102 group that is open, because 330 and
// 360 depend on it for their meaning.
Result<PlotSettings> dxf_read_object_plotsettings(DxfPairReader& reader) {
    PlotSettings settings = default_plot_settings_object("");
    PlotSettingsPart& part = *settings.plot_settings;
    std::optional<std::string> group;
    bool owner_taken = false;
    auto read = dxf_for_each_record_pair(reader, [&](DxfPair& pair) {
        const std::int32_t code = pair.code;
        if (dxf_take_fields<PLOT_SETTINGS_FIELDS>(part, pair)) {
            // The range applies only when the pair carries a 16-bit number; for codes outside 72
            // to 77 the call changes nothing.
            if (pair.number.as_i16()) clamp_plot_code(part, code);
        } else if (code == 70) {
            if (const auto v = pair.number.as_i32()) part.plot_flags = plot_flags_from_value(*v);
        } else if (code == 5) {
            dxf_take_handle(settings.common.handle, pair);
        } else if (code == 102) {
            // Opening and closing pairs both land here. A new opening text replaces the previous
            // one, so groups are not nested.
            group = pair.text;
        } else if (code == 330) {
            // A 330 pair has two uses: inside the reactors group each one adds a reactor, and
            // outside a group the first one is the owner. In another group it is ignored.
            if (group && *group == "{ACAD_REACTORS") {
                if (const auto h = dxf_handle_as_read(pair.text)) settings.common.reactors.push_back(*h);
            } else if (!group && !owner_taken) {
                // Set before the handle is read, so the first ungrouped 330 uses up the owner slot
                // whatever its text, and later ones cannot replace the owner.
                owner_taken = true;
                dxf_take_handle(settings.common.owner, pair);
            }
        } else if (code == 360) {
            // A 360 pair counts only inside the extension-dictionary group; if several readable
            // ones occur, the last wins.
            if (group && *group == "{ACAD_XDICTIONARY") {
                if (const auto h = dxf_handle_as_read(pair.text)) settings.common.xdictionary = *h;
            }
        }
        // Closes the group on the "}" pair itself, so the very next 330 is already seen as outside
        // a group.
        if (group && *group == "}") group.reset();
    });
    if (!read) return std::move(read).error();
    return settings;
}

namespace {

// The part of the record being read, switched by the 100 pairs. `None` lasts until the first known
// marker and is where the object's own handle and owner are read; the same codes mean something
// else in the later parts.
enum class LayoutState : std::uint8_t { None, PlotSettings, Layout };

// Reads a reactors or extension-dictionary group up to its closing 102 pair. A code-0 pair also
// ends it: the pair is pushed back and `unclosed` set.
Result<void> read_layout_group(DxfPairReader& reader, Layout& layout, bool reactors, bool& unclosed) {
    for (;;) {
        auto next = reader.next_pair();
        if (!next) return std::move(next).error();
        // Input that ends inside the group is not an error, and `unclosed` stays as it was.
        if (!next->has_value()) return {};
        DxfPair& pair = **next;
        // The text of the closing pair is not compared, so a second opening pair would end the
        // group as well.
        if (pair.code == 102) return {};
        // Code 0 starts the next record. The outer loop has to see that pair to stop, so it goes
        // back to the reader instead of being consumed here.
        if (pair.code == 0) {
            unclosed = true;
            reader.push_back(std::move(pair));
            return {};
        }
        const auto handle = dxf_handle_as_read(pair.text);
        if (!handle) continue;
        // Reactors accumulate in file order, whereas a repeated dictionary handle replaces the one
        // before it.
        if (reactors && pair.code == 330) layout.common.reactors.push_back(*handle);
        if (!reactors && pair.code == 360) layout.common.xdictionary = *handle;
    }
}

// Code 1 is handled apart because the name lives on the `Layout`, while the rows write to its
// `LayoutSettings`. A code without a row is dropped.
void read_layout_part_pair(Layout& layout, DxfPair& pair) {
    if (pair.code == 1) {
        layout.name = pair.text;
        return;
    }
    dxf_take_fields<LAYOUT_FIELDS>(*layout.settings, pair);
}

// Reads the collected plot-settings pairs, in file order. Texts are taken as read; numbers are read
// from the texts trimmed of white space (the shared parsers trim).
void interpret_layout_plot_settings(Layout& layout) {
    // No collected pairs means the part was absent or empty; the defaults set by the caller then
    // stand.
    if (!layout.raw_pairs) return;
    PlotSettingsPart& part = *layout.plot_settings;
    // A repeated code overwrites the earlier value, so the last readable one wins.
    for (const auto& raw : *layout.raw_pairs) {
        const std::int32_t code = raw.first;
        const std::string& text = raw.second;
        if (code == 70) {
            // A text that does not parse leaves the flags as they were.
            const auto v = dxf_parse_i32(text);
            if (!v.error) part.plot_flags = plot_flags_from_value(v.value);
            continue;
        }
        // The row of the code gives the member; the value is parsed from the text as stored.
        const std::size_t entry = PLOT_SETTINGS_FIELDS.first_entry(code);
        // `entry_count` is the result for a code without a row. Such a pair sets no member but
        // stays in `raw_pairs`.
        if (entry == PLOT_SETTINGS_FIELDS.entry_count) continue;
        const DxfField<PlotSettingsPart>& row =
            PLOT_SETTINGS_FIELDS.rows[PLOT_SETTINGS_FIELDS.entries[entry].row];
        // The member's type selects the parser. `clamp_plot_code` is not applied here: a rotation
        // of 7 stays 7, where a page setup would turn it into 0.
        visit_named_member(
            [&](auto member) {
                auto& field = part.*member;
                using M = std::remove_cvref_t<decltype(field)>;
                // The branches must be `if constexpr`, since each assignment compiles only for its
                // own member type.
                if constexpr (std::is_same_v<M, std::string>) {
                    // Copied rather than moved, because `raw_pairs` remains part of the layout and
                    // must keep its text.
                    field = text;
                } else if constexpr (std::is_same_v<M, double>) {
                    if (const auto v = dxf_parse_decimal_f64(text)) field = *v;
                } else if constexpr (std::is_same_v<M, Point2>) {
                    // The row's detail picks the coordinate: code 46 has 0 and sets x, code 47 has
                    // 1 and sets y.
                    if (const auto v = dxf_parse_decimal_f64(text))
                        (row.detail == 0 ? field.x : field.y) = *v;
                } else if constexpr (std::is_same_v<M, std::int16_t>) {
                    if (const auto v = dxf_parse_int_in(text, INT16_MIN, INT16_MAX))
                        field = static_cast<std::int16_t>(*v);
                } else if constexpr (std::is_same_v<M, Handle>) {
                    if (const auto h = dxf_handle_as_read(text)) field = *h;
                }
            },
            row.member);
    }
}

}  // namespace

// Sets defaults, walks the record with `state` deciding what a code means, and interprets the
// collected plot-settings pairs once the walk is done. An error in the walk returns before that
// last step.
Result<DxfLayoutRead> dxf_read_object_layout(DxfPairReader& reader) {
    DxfLayoutRead out;
    Layout& layout = out.layout;
    // The reader's defaults: limits and extents as a LAYOUT without values reads.
    layout.settings->limits_max = {0.0, 0.0};
    layout.settings->extents_max = {12.0, 9.0, 0.0};
    // Stays in force unless the plot-settings part holds a readable code 74.
    layout.plot_settings->plot_type = PLOT_TYPE_LAYOUT;
    LayoutState state = LayoutState::None;
    bool owner_taken = false;
    auto read = dxf_for_each_record_pair(reader, [&](DxfPair& pair) -> Result<void> {
        // Markers and 102 pairs are handled before the state switch, so they do not end up in
        // `raw_pairs`. An unknown marker leaves the state unchanged.
        if (pair.code == 100) {
            if (pair.text == "AcDbPlotSettings") state = LayoutState::PlotSettings;
            if (pair.text == "AcDbLayout") state = LayoutState::Layout;
            return {};
        }
        if (pair.code == 102) {
            const bool reactors = pair.text == "{ACAD_REACTORS";
            if (reactors || pair.text == "{ACAD_XDICTIONARY") {
                // Consumes the group's pairs from the same reader, so a reactor's 330 cannot be
                // mistaken for the owner or for the block record.
                auto group = read_layout_group(reader, layout, reactors, out.unclosed_group);
                if (!group) return std::move(group).error();
            }
            return {};
        }
        switch (state) {
            case LayoutState::None:
                if (pair.code == 5) {
                    dxf_take_handle(layout.common.handle, pair);
                } else if (pair.code == 330 && !owner_taken) {
                    owner_taken = true;
                    dxf_take_handle(layout.common.owner, pair);
                }
                break;
            case LayoutState::PlotSettings:
                // Created on the first pair, so an unset `raw_pairs` tells a layout without
                // plot-settings pairs from one that has some.
                if (!layout.raw_pairs) layout.raw_pairs.emplace();
                layout.raw_pairs->emplace_back(pair.code, std::move(pair.text));
                break;
            case LayoutState::Layout:
                read_layout_part_pair(layout, pair);
                break;
        }
        return {};
    });
    if (!read) return std::move(read).error();
    // Has to wait for the end of the walk, when `raw_pairs` is complete.
    interpret_layout_plot_settings(layout);
    return out;
}

}  // namespace cad
