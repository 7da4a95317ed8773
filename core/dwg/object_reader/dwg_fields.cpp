/*
 * Reads one field value at a time from a record's streams: the bit code picks both the encoding
 * and the stream the value comes from. The walker calls one reader per kind of member. A reader
 * given a code of another kind hands it to `dwg_skip_field`, which sends it to the reader of its
 * own kind and drops the value, so the streams still stand at the next field. The two sides call
 * each other, so every code must have a case in the reader that `dwg_value_kind` names for it;
 * without one they would recurse without end.
 */
#include "core/dwg/object_reader/dwg_fields.h"

namespace cad {

namespace {

// A date is two longs, whole days first and then milliseconds of the day. Day 2451545 with
// 43200000 ms gives 2451545.5.
double read_date(DwgBitReader& m) {
    const auto day = static_cast<std::int32_t>(dwg_read_bit_long(m));
    const auto milliseconds = static_cast<std::int32_t>(dwg_read_bit_long(m));
    return static_cast<double>(day) + static_cast<double>(milliseconds) / 86400000.0;
}

DwgBitReader& text_reader(DwgStreamSet& streams) {
    return streams.text ? *streams.text : streams.main;
}

}  // namespace

std::int64_t dwg_read_integer_field(DwgStreamSet& streams, DwgCode code) {
    DwgBitReader& m = streams.main;
    switch (code) {
        case DwgCode::B:
            return dwg_read_bit(m);
        case DwgCode::BB:
            return dwg_read_bit_pair(m);
        case DwgCode::B3:
            return dwg_read_bits(m, 3);
        case DwgCode::BS:
            // The cast to 16 bits comes before widening, so 0xFFFF gives -1 and not 65535. BL, RS
            // and RL need the same step.
            return static_cast<std::int16_t>(dwg_read_bit_short(m));
        case DwgCode::BL:
            return static_cast<std::int32_t>(dwg_read_bit_long(m));
        case DwgCode::BLL:
            return static_cast<std::int64_t>(dwg_read_bit_long_long(m));
        case DwgCode::RC:
            return dwg_read_raw_char(m);
        case DwgCode::RS:
            return static_cast<std::int16_t>(dwg_read_raw_short(m));
        case DwgCode::RL:
            return static_cast<std::int32_t>(dwg_read_raw_long(m));
        default:
            dwg_skip_field(streams, code);
            return 0;
    }
}

double dwg_read_real_field(DwgStreamSet& streams, DwgCode code, double current) {
    DwgBitReader& m = streams.main;
    switch (code) {
        case DwgCode::BD:
            return dwg_read_bit_double(m);
        case DwgCode::DD:
            // DD stores its value relative to a default, so what the member holds before the read
            // affects the result.
            return dwg_read_bit_double_default(m, current);
        case DwgCode::RD:
            return dwg_read_raw_double(m);
        case DwgCode::BT:
            return dwg_read_bit_thickness(m);
        case DwgCode::Date:
            return read_date(m);
        default:
            dwg_skip_field(streams, code);
            return current;
    }
}

Point2 dwg_read_point2_field(DwgStreamSet& streams, DwgCode code, Point2 current) {
    DwgBitReader& m = streams.main;
    switch (code) {
        case DwgCode::RD2:
            return dwg_read_2rd(m);
        case DwgCode::BD2:
            return dwg_read_2bd(m);
        case DwgCode::DD2: {
            // x has to be read before y, each against its own coordinate of `current`.
            const double x = dwg_read_bit_double_default(m, current.x);
            const double y = dwg_read_bit_double_default(m, current.y);
            return {x, y};
        }
        default:
            dwg_skip_field(streams, code);
            return current;
    }
}

Point3 dwg_read_point3_field(DwgStreamSet& streams, DwgCode code, Point3 current) {
    DwgBitReader& m = streams.main;
    switch (code) {
        case DwgCode::RD3:
            return dwg_read_3rd(m);
        case DwgCode::BD3:
            return dwg_read_3bd(m);
        case DwgCode::BE: {
            // An extrusion comes back as a vector; it is passed on as a point because the walker
            // fills Vector3 members through this reader too.
            const Vector3 v = dwg_read_bit_extrusion(m);
            return {v.x, v.y, v.z};
        }
        default:
            dwg_skip_field(streams, code);
            return current;
    }
}

Handle dwg_read_handle_field(DwgStreamSet& streams, DwgCode code) {
    switch (code) {
        case DwgCode::H:
            return read_handle_reference(streams);
        case DwgCode::HMain:
            // HMain stays in the main stream even when the set has a separate handle stream.
            return dwg_read_handle_ref(streams.main, 0);
        default:
            dwg_skip_field(streams, code);
            return 0;
    }
}

std::string dwg_read_text_field(DwgStreamSet& streams, DwgCode code) {
    switch (code) {
        case DwgCode::T:
            return dwg_read_set_text(streams);
        case DwgCode::TV:
            return dwg_read_text_8bit(streams.main);
        case DwgCode::TU:
            // TU follows the string stream when there is one, while TV above is read from the main
            // stream in either case.
            return dwg_read_text_utf16(text_reader(streams));
        default:
            dwg_skip_field(streams, code);
            return {};
    }
}

EntityColor dwg_read_color_field(DwgStreamSet& streams, DwgCode code) {
    if (code != DwgCode::CMC) {
        dwg_skip_field(streams, code);
        return {};
    }
    // Before AC1018 the colour is read from the main stream alone; from AC1018 on the reader gets
    // the whole stream set.
    if (streams.header.version < DwgVersion::AC1018) return dwg_read_cmc_color(streams.main);
    return dwg_read_cmc_color_full(streams);
}

void dwg_skip_field(DwgStreamSet& streams, DwgCode code) {
    switch (dwg_value_kind(code)) {
        case DwgValueKind::Integer:
            (void)dwg_read_integer_field(streams, code);
            return;
        case DwgValueKind::Real:
            (void)dwg_read_real_field(streams, code, 0.0);
            return;
        case DwgValueKind::Point2:
            (void)dwg_read_point2_field(streams, code, {});
            return;
        case DwgValueKind::Point3:
            (void)dwg_read_point3_field(streams, code, {});
            return;
        case DwgValueKind::Handle:
            (void)dwg_read_handle_field(streams, code);
            return;
        case DwgValueKind::Text:
            (void)dwg_read_text_field(streams, code);
            return;
        case DwgValueKind::Color:
            (void)dwg_read_color_field(streams, code);
            return;
    }
}

}  // namespace cad
