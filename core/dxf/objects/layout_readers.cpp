// PLOTSETTINGS and LAYOUT objects. A page setup takes its typed values as the pairs arrive and maps
// out-of-range codes to defaults; a layout collects the pairs of its plot-settings part and reads
// them as texts after the object, keeping the codes as read.

#include <string>
#include <vector>

#include "core/dxf/objects/dxf_group_values.h"
#include "core/dxf/objects/dxf_object_readers.h"

namespace cad {

namespace {

PlotFlags plot_flags_from_value(std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    PlotFlags flags = layout_flags_from_bits(static_cast<std::uint16_t>(bits & 0xFFFFU)).first;
    flags.raw = bits & 0x8100U;
    return flags;
}

// The f64 field of a plot-settings code, or null.
double* plot_settings_real(PlotSettingsPart& part, std::int32_t code) {
    switch (code) {
        case 40:
            return &part.margin_left;
        case 41:
            return &part.margin_bottom;
        case 42:
            return &part.margin_right;
        case 43:
            return &part.margin_top;
        case 44:
            return &part.paper_width;
        case 45:
            return &part.paper_height;
        case 46:
            return &part.plot_origin.x;
        case 47:
            return &part.plot_origin.y;
        case 48:
            return &part.plot_window_lower_left.x;
        case 49:
            return &part.plot_window_lower_left.y;
        case 140:
            return &part.plot_window_upper_right.x;
        case 141:
            return &part.plot_window_upper_right.y;
        case 142:
            return &part.real_world_units;
        case 143:
            return &part.drawing_units;
        case 147:
            return &part.scale_factor;
        case 148:
            return &part.paper_image_origin.x;
        case 149:
            return &part.paper_image_origin.y;
        default:
            return nullptr;
    }
}

// The text field of a plot-settings code, or null.
std::string* plot_settings_text(PlotSettingsPart& part, std::int32_t code) {
    switch (code) {
        case 1:
            return &part.page_setup_name;
        case 2:
            return &part.printer_config_name;
        case 4:
            return &part.paper_size;
        case 6:
            return &part.plot_view_name;
        case 7:
            return &part.current_style_sheet;
        default:
            return nullptr;
    }
}

// The 16-bit code field of codes 72 to 78, or null.
std::int16_t* plot_settings_code(PlotSettingsPart& part, std::int32_t code) {
    switch (code) {
        case 72:
            return &part.paper_units;
        case 73:
            return &part.rotation;
        case 74:
            return &part.plot_type;
        case 75:
            return &part.standard_scale_type;
        case 76:
            return &part.shade_plot_mode;
        case 77:
            return &part.shade_plot_resolution_level;
        case 78:
            return &part.shade_plot_custom_resolution;
        default:
            return nullptr;
    }
}

std::int16_t in_range_or(std::int16_t value, std::int16_t lo, std::int16_t hi, std::int16_t fallback) {
    return value >= lo && value <= hi ? value : fallback;
}

}  // namespace

Result<PlotSettings> dxf_read_object_plotsettings(DxfPairReader& reader) {
    PlotSettings settings = default_plot_settings_object("");
    PlotSettingsPart& part = *settings.plot_settings;
    std::optional<std::string> group;
    bool owner_taken = false;
    auto read = dxf_for_each_object_pair(reader, [&](DxfPair& pair) {
        const std::int32_t code = pair.code;
        if (std::string* text = plot_settings_text(part, code)) {
            *text = pair.text;
        } else if (double* real = plot_settings_real(part, code)) {
            if (const auto v = pair.number.as_double()) *real = *v;
        } else if (code == 70) {
            if (const auto v = pair.number.as_i32()) part.plot_flags = plot_flags_from_value(*v);
        } else if (code >= 72 && code <= 78) {
            if (const auto v = pair.number.as_i16()) {
                switch (code) {
                    case 72:
                        part.paper_units = *v == 1 || *v == 2 ? *v : 0;
                        break;
                    case 73:
                        part.rotation = in_range_or(*v, 0, 3, 0);
                        break;
                    case 74:
                        part.plot_type = in_range_or(*v, 0, 5, 4);
                        break;
                    case 75:
                        part.standard_scale_type = *v == 0 ? 0 : in_range_or(*v, 16, 31, 1);
                        break;
                    case 76:
                        part.shade_plot_mode = in_range_or(*v, 0, 3, 0);
                        break;
                    case 77:
                        part.shade_plot_resolution_level = in_range_or(*v, 0, 5, 2);
                        break;
                    default:
                        part.shade_plot_custom_resolution = *v;
                        break;
                }
            }
        } else if (code == 5) {
            dxf_set_inline_handle(settings.handle, pair);
        } else if (code == 102) {
            group = pair.text;
        } else if (code == 330) {
            if (group && *group == "{ACAD_REACTORS") {
                if (const auto h = dxf_parse_inline_handle(pair.text)) settings.reactors.push_back(*h);
            } else if (!group && !owner_taken) {
                owner_taken = true;
                dxf_set_inline_handle(settings.owner, pair);
            }
        } else if (code == 333) {
            dxf_set_inline_handle(part.shade_plot_handle, pair);
        } else if (code == 360) {
            if (group && *group == "{ACAD_XDICTIONARY") {
                if (const auto h = dxf_parse_inline_handle(pair.text)) settings.xdictionary = *h;
            }
        }
        if (group && *group == "}") group.reset();
    });
    if (!read) return std::move(read).error();
    return settings;
}

namespace {

enum class LayoutState : std::uint8_t { None, PlotSettings, Layout };

// Reads a reactors or extension-dictionary group up to its closing 102 pair. A code-0 pair also
// ends it: the pair is pushed back and `unclosed` set.
Result<void> read_layout_group(DxfPairReader& reader, Layout& layout, bool reactors, bool& unclosed) {
    for (;;) {
        auto next = reader.next_pair();
        if (!next) return std::move(next).error();
        if (!next->has_value()) return {};
        DxfPair& pair = **next;
        if (pair.code == 102) return {};
        if (pair.code == 0) {
            unclosed = true;
            reader.push_back(std::move(pair));
            return {};
        }
        const auto handle = dxf_parse_inline_handle(pair.text);
        if (!handle) continue;
        if (reactors && pair.code == 330) layout.reactors.push_back(*handle);
        if (!reactors && pair.code == 360) layout.xdictionary = *handle;
    }
}

void read_layout_part_pair(Layout& layout, const DxfPair& pair) {
    LayoutSettings& settings = *layout.settings;
    const std::int32_t code = pair.code;
    const auto real = pair.number.as_double();
    switch (code) {
        case 1:
            layout.name = pair.text;
            return;
        case 70:
        case 71:
        case 76:
            if (const auto v = pair.number.as_i16()) {
                (code == 70   ? settings.layout_flags
                 : code == 71 ? settings.tab_order
                              : settings.ucs_orthographic_type) = *v;
            }
            return;
        case 330:
            dxf_set_inline_handle(settings.block_record_handle, pair);
            return;
        case 331:
            dxf_set_inline_handle(settings.last_active_viewport_handle, pair);
            return;
        case 345:
            dxf_set_inline_handle(settings.named_ucs_handle, pair);
            return;
        case 346:
            dxf_set_inline_handle(settings.base_ucs_handle, pair);
            return;
        default:
            break;
    }
    if (!real) return;
    switch (code) {
        case 10:
            settings.limits_min.x = *real;
            break;
        case 20:
            settings.limits_min.y = *real;
            break;
        case 11:
            settings.limits_max.x = *real;
            break;
        case 21:
            settings.limits_max.y = *real;
            break;
        case 12:
            settings.insertion_base.x = *real;
            break;
        case 22:
            settings.insertion_base.y = *real;
            break;
        case 32:
            settings.insertion_base.z = *real;
            break;
        case 13:
            settings.ucs_origin.x = *real;
            break;
        case 23:
            settings.ucs_origin.y = *real;
            break;
        case 33:
            settings.ucs_origin.z = *real;
            break;
        case 14:
            settings.extents_min.x = *real;
            break;
        case 24:
            settings.extents_min.y = *real;
            break;
        case 34:
            settings.extents_min.z = *real;
            break;
        case 15:
            settings.extents_max.x = *real;
            break;
        case 25:
            settings.extents_max.y = *real;
            break;
        case 35:
            settings.extents_max.z = *real;
            break;
        case 16:
            settings.ucs_x_axis.x = *real;
            break;
        case 26:
            settings.ucs_x_axis.y = *real;
            break;
        case 36:
            settings.ucs_x_axis.z = *real;
            break;
        case 17:
            settings.ucs_y_axis.x = *real;
            break;
        case 27:
            settings.ucs_y_axis.y = *real;
            break;
        case 37:
            settings.ucs_y_axis.z = *real;
            break;
        case 146:
            settings.elevation = *real;
            break;
        default:
            break;
    }
}

// Reads the collected plot-settings pairs, in file order. Texts are taken as read; numbers are read
// from the texts trimmed of white space (the shared parsers trim).
void interpret_layout_plot_settings(Layout& layout) {
    if (!layout.raw_pairs) return;
    PlotSettingsPart& part = *layout.plot_settings;
    for (const auto& [code, text] : *layout.raw_pairs) {
        if (std::string* field = plot_settings_text(part, code)) {
            *field = text;
        } else if (double* real = plot_settings_real(part, code)) {
            if (const auto v = dxf_parse_decimal_f64(text)) *real = *v;
        } else if (code == 70) {
            const auto v = dxf_parse_i32(text);
            if (!v.error) part.plot_flags = plot_flags_from_value(v.value);
        } else if (std::int16_t* field16 = plot_settings_code(part, code)) {
            if (const auto v = dxf_parse_int_in(text, INT16_MIN, INT16_MAX))
                *field16 = static_cast<std::int16_t>(*v);
        } else if (code == 333) {
            if (const auto h = dxf_parse_inline_handle(text)) part.shade_plot_handle = *h;
        }
    }
}

}  // namespace

Result<DxfLayoutRead> dxf_read_object_layout(DxfPairReader& reader) {
    DxfLayoutRead out;
    Layout& layout = out.layout;
    // The reader's defaults: limits and extents as a LAYOUT without values reads.
    layout.settings->limits_max = {0.0, 0.0};
    layout.settings->extents_max = {12.0, 9.0, 0.0};
    layout.plot_settings->plot_type = PLOT_TYPE_LAYOUT;
    LayoutState state = LayoutState::None;
    bool owner_taken = false;
    for (;;) {
        auto next = reader.next_pair();
        if (!next) return std::move(next).error();
        if (!next->has_value()) break;
        DxfPair& pair = **next;
        if (pair.code == 0) {
            reader.push_back(std::move(pair));
            break;
        }
        if (pair.code == 100) {
            if (pair.text == "AcDbPlotSettings") state = LayoutState::PlotSettings;
            if (pair.text == "AcDbLayout") state = LayoutState::Layout;
            continue;
        }
        if (pair.code == 102) {
            const bool reactors = pair.text == "{ACAD_REACTORS";
            if (reactors || pair.text == "{ACAD_XDICTIONARY") {
                auto group = read_layout_group(reader, layout, reactors, out.unclosed_group);
                if (!group) return std::move(group).error();
            }
            continue;
        }
        switch (state) {
            case LayoutState::None:
                if (pair.code == 5) {
                    dxf_set_inline_handle(layout.handle, pair);
                } else if (pair.code == 330 && !owner_taken) {
                    owner_taken = true;
                    dxf_set_inline_handle(layout.owner, pair);
                }
                break;
            case LayoutState::PlotSettings:
                if (!layout.raw_pairs) layout.raw_pairs.emplace();
                layout.raw_pairs->emplace_back(pair.code, std::move(pair.text));
                break;
            case LayoutState::Layout:
                read_layout_part_pair(layout, pair);
                break;
        }
    }
    interpret_layout_plot_settings(layout);
    return out;
}

}  // namespace cad
