/*
 * Turns lengths, areas, angles and directions into text by rounding a magnitude once to a whole
 * count of its last printed place, then splitting that count with integer division, so a carry
 * reaches the larger unit and no text shows 12 inches or 60 seconds. The public formatters first
 * answer NaN and infinities, then clamp the precision that the helpers use as a table index or
 * shift. Signs are added last, from the digits that came out, while directions are brought into
 * one turn instead. Magnitudes too large for an exact count fall back to printf or scientific
 * text. Nothing mutable is shared between calls.
 */
#include "core/measure/units.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>

namespace cad {

namespace {

constexpr double FULL_TURN = 2.0 * std::numbers::pi;
// Indexed directly by a precision, so the precision must already be clamped. Raising
// UNIT_PRECISION_LIMIT without adding entries would leave zeros at the end.
constexpr std::array<std::uint64_t, UNIT_PRECISION_LIMIT + 1> POWERS_OF_TEN{
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
// Counts of the last place kept up to here are exact in a double with room for the nudge below.
constexpr double COUNT_LIMIT = 1.0e13;

// DrawingUnits is a plain struct that can be filled without drawing_units_of, so the public
// formatters clamp again before a precision indexes a table or becomes a shift.
int clamped_precision(int precision) {
    return std::clamp(precision, 0, UNIT_PRECISION_LIMIT);
}

// |value| x scale rounded half away from zero to a whole count; none beyond COUNT_LIMIT. A value
// written in decimal lies a few units of its last binary place off that decimal: the nudge of four
// such units lets 2.675 round to 2.68, as its text reads.
std::optional<std::uint64_t> rounded_count(double magnitude, double scale) {
    const double scaled = magnitude * scale;
    // Written as a negated "less than" so that NaN is turned away together with large values; the
    // cast below is defined only for values that fit the integer.
    if (!(scaled < COUNT_LIMIT)) return std::nullopt;
    // 1.005 x 100 gives 100.49999999999999, which plain rounding would take to 100; the nudge
    // lifts it to 101. The nudge grows with the value, yet at COUNT_LIMIT it is still under a
    // hundredth of a count.
    return static_cast<std::uint64_t>(std::floor(scaled + 0.5 + scaled * 4.0 * DBL_EPSILON));
}

// A count of 10^-places as a decimal text.
std::string count_text(std::uint64_t count, int places) {
    std::string digits = std::to_string(count);
    if (places == 0) return digits;
    const auto wanted = static_cast<std::size_t>(places) + 1;
    // Zeros in front guarantee one digit before the point: 5 with 2 places becomes "005" and then
    // "0.05".
    if (digits.size() < wanted) digits.insert(0, wanted - digits.size(), '0');
    digits.insert(digits.size() - static_cast<std::size_t>(places), 1, '.');
    return digits;
}

// The same with at least two digits before the point (minutes and seconds).
std::string padded_count_text(std::uint64_t count, int places) {
    std::string text = count_text(count, places);
    const std::size_t point = text.find('.');
    // One zero is enough because count_text gives at least one digit before the point: 55 with 1
    // place is "5.5" and becomes "05.5".
    if ((point == std::string::npos ? text.size() : point) < 2) text.insert(0, 1, '0');
    return text;
}

// The format must take an int for its "*" and then a double. The largest double has 309 digits
// before the point, so with 8 decimals it fits the buffer.
std::string printed(const char* format, int places, double value) {
    std::array<char, 512> buffer{};
    std::snprintf(buffer.data(), buffer.size(), format, places, value);
    return buffer.data();
}

// A finite magnitude with `places` decimals.
std::string fixed_text(double magnitude, int places) {
    // With 8 places the count runs out at a magnitude of 100000, with 0 places at 1.0e13; from
    // there on printf writes the decimals.
    if (const std::optional<std::uint64_t> count = rounded_count(magnitude, double(POWERS_OF_TEN[places])))
        return count_text(*count, places);
    return printed("%.*f", places, magnitude);
}

// A finite magnitude as m.mmmmE+XX with `places` decimals of the mantissa.
std::string scientific_text(double magnitude, int places) {
    // Zero has no logarithm: log10 would give minus infinity, which cannot be cast to an int.
    if (magnitude == 0.0) return count_text(0, places) + "E+00";
    int exponent = static_cast<int>(std::floor(std::log10(magnitude)));
    double mantissa = magnitude / std::pow(10.0, exponent);
    // For the very smallest doubles the power of ten underflows to zero and the division gives
    // infinity, so printf formats those.
    if (!std::isfinite(mantissa) || !(mantissa > 0.0)) return printed("%.*E", places, magnitude);
    // Rounding in log10 and pow can put the exponent one off near a power of ten; one step either
    // way brings the mantissa back to 1 .. 10.
    if (mantissa >= 10.0) {
        mantissa /= 10.0;
        ++exponent;
    } else if (mantissa < 1.0) {
        mantissa *= 10.0;
        --exponent;
    }
    std::uint64_t count = rounded_count(mantissa, double(POWERS_OF_TEN[places])).value_or(0);
    // Rounding can carry the mantissa up to 10: 9.99996 with 4 places counts 100000, which is
    // rewritten as 10000 with the exponent raised, giving "1.0000E+01".
    if (count >= 10 * POWERS_OF_TEN[places]) {
        count = POWERS_OF_TEN[places];
        ++exponent;
    }
    std::string text = count_text(count, places);
    text += exponent < 0 ? "E-" : "E+";
    const int shown = std::abs(exponent);
    if (shown < 10) text += '0';
    text += std::to_string(shown);
    return text;
}

// "n/d" of a count of 1/denominator below one, reduced (the denominator is a power of two).
std::string fraction_text(std::uint64_t numerator, std::uint64_t denominator) {
    // Halving both is a full reduction because 2 is the denominator's only prime factor: 8/16 ends
    // as 1/2. Callers pass a numerator above zero, having written whole values without a fraction.
    while (numerator % 2 == 0 && denominator > 1) {
        numerator /= 2;
        denominator /= 2;
    }
    return std::to_string(numerator) + "/" + std::to_string(denominator);
}

std::string fractional_text(double magnitude, int precision) {
    // Here the precision is a power of two, not a number of decimals: 12.5 at precision 4 counts
    // 200 sixteenths, which split into 12 and 8/16, written "12 1/2".
    const std::uint64_t denominator = std::uint64_t{1} << precision;
    const std::optional<std::uint64_t> count = rounded_count(magnitude, double(denominator));
    if (!count) return scientific_text(magnitude, precision);
    const std::uint64_t whole = *count / denominator;
    const std::uint64_t part = *count % denominator;
    if (part == 0) return std::to_string(whole);
    if (whole == 0) return fraction_text(part, denominator);
    return std::to_string(whole) + " " + fraction_text(part, denominator);
}

// Feet and inches of a magnitude in inches: the inches as a decimal of `precision` places or, with
// `fraction`, as whole inches and a fraction of 1/2^precision.
std::string feet_inches_text(double magnitude, int precision, bool fraction) {
    const std::uint64_t per_inch = fraction ? std::uint64_t{1} << precision : POWERS_OF_TEN[precision];
    const std::optional<std::uint64_t> count = rounded_count(magnitude, double(per_inch));
    if (!count) return scientific_text(magnitude, precision) + "\"";
    // Feet are taken from the rounded count, not from the magnitude: 11.99 inches with 1 decimal
    // counts 120 tenths, which is 1 foot and 0 tenths, "1'-0.0\"".
    const std::uint64_t feet = *count / (12 * per_inch);
    const std::uint64_t inches = *count % (12 * per_inch);
    std::string text = std::to_string(feet) + "'-";
    if (!fraction) return text + count_text(inches, precision) + "\"";
    text += std::to_string(inches / per_inch);
    if (inches % per_inch != 0) text += " " + fraction_text(inches % per_inch, per_inch);
    return text + "\"";
}

bool has_nonzero_digit(const std::string& text) {
    // Up to the exponent: "0.0000E+05" is zero.
    for (const char c : text) {
        if (c == 'E') break;
        if (c >= '1' && c <= '9') return true;
    }
    return false;
}

// The sign depends on the rounded text rather than the value, so -0.00001 with 4 places reads
// "0.0000" and not "-0.0000".
std::string with_sign(bool negative, std::string body) {
    if (negative && has_nonzero_digit(body)) body.insert(0, 1, '-');
    return body;
}

std::optional<std::string> non_finite_text(double value) {
    if (std::isnan(value)) return std::string("nan");
    if (std::isinf(value)) return std::string(value < 0.0 ? "-inf" : "inf");
    return std::nullopt;
}

std::string length_body(double magnitude, LengthFormat format, int precision) {
    switch (format) {
        case LengthFormat::Scientific:
            return scientific_text(magnitude, precision);
        case LengthFormat::Engineering:
            return feet_inches_text(magnitude, precision, false);
        case LengthFormat::Architectural:
            return feet_inches_text(magnitude, precision, true);
        case LengthFormat::Fractional:
            return fractional_text(magnitude, precision);
        // Decimal shares the exit below with a format value that matches no enumerator.
        case LengthFormat::Decimal:
            break;
    }
    return fixed_text(magnitude, precision);
}

// The counts per degree of a degrees-minutes-seconds text of a precision: 0 whole degrees, 1 and 2
// whole minutes, 3 and 4 whole seconds, 5 to 8 seconds with 1 to 4 decimals.
std::uint64_t dms_counts_per_degree(int precision) {
    if (precision == 0) return 1;
    if (precision <= 2) return 60;
    if (precision <= 4) return 3600;
    // Precision 6 keeps 2 decimals of a second, so a degree holds 3600 x 100 = 360000 counts.
    return 3600 * POWERS_OF_TEN[precision - 4];
}

// "45d30'15.5\"" of a count of dms_counts_per_degree(precision) per degree.
std::string dms_text(std::uint64_t count, int precision) {
    // The count must have been made with the same precision. At precision 3, 45.5 degrees is
    // 163800 seconds: 45 degrees, rest 1800, 30 minutes, 0 seconds, written 45d30'00".
    const std::uint64_t per_degree = dms_counts_per_degree(precision);
    std::string text = std::to_string(count / per_degree) + "d";
    if (precision == 0) return text;
    const std::uint64_t rest = count % per_degree;
    const std::uint64_t per_minute = per_degree / 60;
    text += padded_count_text(rest / per_minute, 0) + "'";
    if (precision <= 2) return text;
    return text + padded_count_text(rest % per_minute, std::max(precision - 4, 0)) + "\"";
}

// A non-negative finite angle; with `wrap`, one that rounds to a full turn is written as 0.
std::string angle_body(double radians, AngleFormat format, int precision, bool wrap) {
    const double degrees = radians * 180.0 / std::numbers::pi;
    std::uint64_t per_unit = POWERS_OF_TEN[precision];
    double value = degrees;
    double full = 360.0;
    std::string suffix;
    switch (format) {
        case AngleFormat::Gradians:
            value = radians * 200.0 / std::numbers::pi;
            full = 400.0;
            suffix = "g";
            break;
        case AngleFormat::Radians:
            value = radians;
            full = FULL_TURN;
            suffix = "r";
            break;
        case AngleFormat::DegreesMinutesSeconds:
        case AngleFormat::Surveyor:
            per_unit = dms_counts_per_degree(precision);
            break;
        case AngleFormat::DecimalDegrees:
            break;
    }
    std::optional<std::uint64_t> count = rounded_count(value, double(per_unit));
    // Beyond the count limit the degrees-minutes-seconds formats also come out as plain decimal
    // degrees, with an empty suffix.
    if (!count) return printed("%.*f", precision, value) + suffix;
    // The full turn is rounded the same way as the value, so the test works in every unit:
    // 359.9999 degrees with 2 places counts 36000, as 360 does, and reads "0.00". In radians with
    // 2 places both 6.28 and the full turn count 628.
    if (wrap && count == rounded_count(full, double(per_unit))) count = 0;
    if (format == AngleFormat::DegreesMinutesSeconds || format == AngleFormat::Surveyor)
        return dms_text(*count, precision);
    return count_text(*count, precision) + suffix;
}

double turn_normalized(double radians) {
    double a = std::fmod(radians, FULL_TURN);
    // fmod keeps the sign of its argument, so negative angles are lifted by one turn. A tiny
    // negative one can round to exactly a full turn in that sum, which the next test sends to 0 to
    // keep the result below it.
    if (a < 0.0) a += FULL_TURN;
    if (a >= FULL_TURN) a = 0.0;
    return a;
}

// A bearing: the angle from north or south toward east or west, in degrees, minutes and seconds.
std::string bearing_text(double direction, int precision) {
    // Direction 0 is east and 90 degrees is north. 135 degrees lies 45 from north toward west, and
    // 200 degrees lies 270 - 200 = 70 from south toward west.
    const double degrees = turn_normalized(direction) * 180.0 / std::numbers::pi;
    const bool north = degrees <= 180.0;
    double from_pole = 0.0;
    bool east = true;
    if (degrees <= 90.0) {
        from_pole = 90.0 - degrees;
    } else if (degrees <= 180.0) {
        from_pole = degrees - 90.0;
        east = false;
    } else if (degrees < 270.0) {
        from_pole = 270.0 - degrees;
        east = false;
    } else {
        from_pole = degrees - 270.0;
    }
    const std::uint64_t per_degree = dms_counts_per_degree(precision);
    const std::uint64_t count = rounded_count(from_pole, double(per_degree)).value_or(0);
    const std::string pole = north ? "N" : "S";
    const std::string side = east ? "E" : "W";
    // The axis names are chosen after rounding: at precision 0, a direction of 89.8 degrees is 0.2
    // from north, counts 0 and reads "N".
    if (count == 0) return pole;
    if (count == 90 * per_degree) return side;
    return pole + " " + dms_text(count, precision) + " " + side;
}

}  // namespace

DrawingUnits drawing_units_of(const HeaderVariables& header) {
    DrawingUnits units;
    // The enumerators carry the header's own numbers, so a number in range casts directly;
    // otherwise the member default stays.
    if (header.lunits >= 1 && header.lunits <= 5) units.length = static_cast<LengthFormat>(header.lunits);
    units.length_precision = clamped_precision(header.luprec);
    if (header.aunits >= 0 && header.aunits <= 4) units.angle = static_cast<AngleFormat>(header.aunits);
    units.angle_precision = clamped_precision(header.auprec);
    units.angle_base = std::isfinite(header.angbase) ? header.angbase : 0.0;
    units.clockwise = header.angdir == 1;
    units.insertion_units = header.insunits;
    return units;
}

std::string format_length(double value, const DrawingUnits& units) {
    if (std::optional<std::string> text = non_finite_text(value)) return *text;
    const int precision = clamped_precision(units.length_precision);
    return with_sign(value < 0.0, length_body(std::fabs(value), units.length, precision));
}

std::string format_area(double value, const DrawingUnits& units) {
    if (std::optional<std::string> text = non_finite_text(value)) return *text;
    const int precision = clamped_precision(units.length_precision);
    const double magnitude = std::fabs(value);
    const bool negative = value < 0.0;
    switch (units.length) {
        case LengthFormat::Scientific:
            return with_sign(negative, scientific_text(magnitude, precision));
        case LengthFormat::Engineering:
        case LengthFormat::Architectural:
            // Each figure gets its own sign test: -0.01 with 2 places gives "-0.01 sq in (0.00 sq
            // ft)", as the square feet round to zero. A square foot is 144 square inches.
            return with_sign(negative, fixed_text(magnitude, precision)) + " sq in (" +
                   with_sign(negative, fixed_text(magnitude / 144.0, precision)) + " sq ft)";
        case LengthFormat::Decimal:
        case LengthFormat::Fractional:
            break;
    }
    return with_sign(negative, fixed_text(magnitude, precision));
}

std::string format_angle(double radians, const DrawingUnits& units) {
    if (std::optional<std::string> text = non_finite_text(radians)) return *text;
    const int precision = clamped_precision(units.angle_precision);
    // No turn is taken off here, so 360 or 450 degrees stay as they are.
    return with_sign(radians < 0.0, angle_body(std::fabs(radians), units.angle, precision, false));
}

std::string format_direction(double radians, const DrawingUnits& units) {
    if (std::optional<std::string> text = non_finite_text(radians)) return *text;
    const int precision = clamped_precision(units.angle_precision);
    // Bearings are measured from the world axes, so this returns before the base angle and the
    // sense are applied.
    if (units.angle == AngleFormat::Surveyor) return bearing_text(radians, precision);
    double angle = radians - units.angle_base;
    // The base is subtracted before the sense is flipped, so the base direction reads 0 in both
    // senses. With a base of 90 degrees, clockwise, direction 0 gives -90, flipped to 90.
    if (units.clockwise) angle = -angle;
    return angle_body(turn_normalized(angle), units.angle, precision, true);
}

std::string_view insertion_units_name(int insunits) {
    // The position is the $INSUNITS value, so an entry added or removed in the middle would rename
    // all those after it. The returned views refer to string literals and stay valid.
    static constexpr std::array<std::string_view, 25> NAMES{
        "",    "in", "ft",       "mi",    "mm",        "cm",    "m",    "km", "\xC2\xB5in",
        "mil", "yd", "\xC3\x85", "nm",    "\xC2\xB5m", "dm",    "dam",  "hm", "Gm",
        "AU",  "ly", "pc",       "US ft", "US in",     "US yd", "US mi"};
    if (insunits < 0 || insunits >= static_cast<int>(NAMES.size())) return {};
    return NAMES[static_cast<std::size_t>(insunits)];
}

}  // namespace cad
