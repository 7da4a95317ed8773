#pragma once
// Lengths, areas and angles written as the drawing writes them: the length format and precision of
// $LUNITS and $LUPREC (scientific, decimal, engineering, architectural feet-and-inches, fractional),
// the angle format and precision of $AUNITS and $AUPREC (decimal degrees, degrees-minutes-seconds,
// gradians, radians, surveyor's bearings), directions counted from $ANGBASE in the sense of $ANGDIR,
// and the name of the drawing unit of $INSUNITS.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/model/header.h"

namespace cad {

// $LUNITS.
enum class LengthFormat : std::uint8_t {
    Scientific = 1,
    Decimal = 2,
    Engineering = 3,    // feet and decimal inches; one drawing unit is an inch
    Architectural = 4,  // feet and fractional inches; one drawing unit is an inch
    Fractional = 5,
};

// $AUNITS.
enum class AngleFormat : std::uint8_t {
    DecimalDegrees = 0,
    DegreesMinutesSeconds = 1,
    Gradians = 2,
    Radians = 3,
    Surveyor = 4,  // bearings: N or S, the angle from that pole, then E or W
};

// The most digits (or the smallest fraction, 1/256) a precision asks for.
inline constexpr int UNIT_PRECISION_LIMIT = 8;

// How a drawing writes its values; `drawing_units_of` reads it from the header.
struct DrawingUnits {
    LengthFormat length = LengthFormat::Decimal;
    int length_precision = 4;  // 0 .. UNIT_PRECISION_LIMIT
    AngleFormat angle = AngleFormat::DecimalDegrees;
    int angle_precision = 0;  // 0 .. UNIT_PRECISION_LIMIT
    double angle_base = 0.0;  // radians: the direction of angle 0
    bool clockwise = false;   // angles grow clockwise ($ANGDIR 1)
    int insertion_units = 0;  // $INSUNITS
};

// The header's unit variables. A format number outside its range takes the default (decimal,
// decimal degrees); a precision outside 0 .. 8 is clamped into it; a base angle that is not finite
// counts as 0.
DrawingUnits drawing_units_of(const HeaderVariables& header);

// A length (or a coordinate) in the drawing's length format, with "-" before a value that does not
// round to zero: "12.5000", "1.2500E+01", "1'-0.5000\"", "1'-0 1/2\"", "12 1/2". Values too large
// for the fixed forms are written in scientific form; not finite ones as "inf", "-inf", "nan".
std::string format_length(double value, const DrawingUnits& units);

// An area: square drawing units in the decimal form of the length precision (scientific for the
// scientific format); the feet-and-inches formats give square inches and then square feet:
// "216.0000 sq in (1.5000 sq ft)".
std::string format_area(double value, const DrawingUnits& units);

// An included angle (radians, a magnitude and not a direction) in the drawing's angle format:
// "45.00", "45d30'00\"", "50.0000g", "0.7854r"; surveyor's drawings give it in degrees, minutes and
// seconds.
std::string format_angle(double radians, const DrawingUnits& units);

// A direction (radians counter-clockwise from the world X axis) as the drawing reads it: counted from
// the base angle in the drawing's sense and written in [0, full turn); surveyor's drawings give a
// bearing, "N 45d0'0\" E", or "N", "E", "S", "W" along the axes.
std::string format_direction(double radians, const DrawingUnits& units);

// The short name of a $INSUNITS value ("mm", "m", "in", ...); empty for 0 (unitless) and for values
// the format does not define.
std::string_view insertion_units_name(int insunits);

}  // namespace cad
