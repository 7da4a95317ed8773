#include "core/dwg/object_reader/objects/section_view_style.h"

#include <cmath>

namespace cad {

namespace {

double svs_finite_or_zero(double v) {
    return std::isfinite(v) ? v : 0.0;
}

// Bits 1, 3 and 5 of the style's flags.
std::array<bool, 3> svs_flag_bits(std::uint32_t flags) {
    return {(flags & 0x02u) != 0, (flags & 0x08u) != 0, (flags & 0x20u) != 0};
}

// CMC in the form of the drawing's version: the colour number alone before AC1018.
void svs_skip_colour(DwgStreamSet& streams) {
    if (streams.header.version < DwgVersion::AC1018) {
        dwg_read_cmc_color(streams.main);
    } else {
        dwg_read_cmc_color_full(streams);
    }
}

}  // namespace

std::optional<SectionViewStyleSettings> decode_section_view_style(DwgStreamSet& streams, bool ac1032) {
    DwgBitReader& r = streams.main;
    const bool texts_in_main = streams.header.version < DwgVersion::AC1021;
    // Common part: class version, description, modified for recompute, then on AC1032 the display
    // name and the view style flags.
    dwg_read_bit_short(r);
    dwg_read_set_text(streams);
    dwg_read_bit(r);
    if (ac1032) {
        dwg_read_set_text(streams);
        dwg_read_bit_long(r);
    }
    dwg_read_bit_short(r);                             // S1
    const std::uint32_t flags = dwg_read_bit_long(r);  // S2
    svs_skip_colour(streams);                          // S4
    const double s5 = dwg_read_bit_double(r);
    read_handle_reference(streams);  // S3
    const Handle s6 = read_handle_reference(streams);
    const Handle s7 = read_handle_reference(streams);
    svs_skip_colour(streams);  // S8
    const double s9 = dwg_read_bit_double(r);
    dwg_read_set_text(streams);  // S10
    const double s11 = dwg_read_bit_double(r);
    dwg_read_bit_long(r);      // S13
    svs_skip_colour(streams);  // S14
    dwg_read_bit_long(r);      // S16
    svs_skip_colour(streams);  // S17
    dwg_read_bit_double(r);    // S18
    const double s19 = dwg_read_bit_double(r);
    svs_skip_colour(streams);                       // S21
    dwg_read_bit_double(r);                         // S22
    dwg_read_bit_long(r);                           // S23
    dwg_read_bit_double(r);                         // S24
    dwg_read_bit_long(r);                           // S25
    if (texts_in_main) dwg_read_set_text(streams);  // S26
    svs_skip_colour(streams);                       // S27
    svs_skip_colour(streams);                       // S28
    if (texts_in_main) dwg_read_set_text(streams);  // S29
    dwg_read_bit_double(r);                         // S30
    dwg_read_bit_long(r);                           // S31
    dwg_read_bit(r);                                // S32
    dwg_read_bit(r);                                // S33
    const auto s34 = static_cast<std::int32_t>(dwg_read_bit_long(r));
    const double s35 = dwg_read_bit_double(r);
    const auto s36 = static_cast<std::int32_t>(dwg_read_bit_long(r));
    const double s37 = dwg_read_bit_double(r);
    if (!std::isfinite(s5) || !std::isfinite(s9) || !std::isfinite(s11)) return std::nullopt;
    SectionViewStyleSettings settings;
    settings.reals = {s9, s11, s5, svs_finite_or_zero(s35), svs_finite_or_zero(s19), svs_finite_or_zero(s37)};
    settings.handles = {s6, s7};
    settings.integers = {s34, s36};
    settings.flag_bits = svs_flag_bits(flags);
    settings.handles_unset = s6 == 0 && s7 == 0;
    return settings;
}

}  // namespace cad
