// The drawing's units: every $LUNITS format with its precisions (feet and inches, rounding that
// carries into the next inch, foot or exponent, negative values that round to zero, the precision
// limits), every $AUNITS format, directions from $ANGBASE in the sense of $ANGDIR, surveyor's
// bearings, areas, and the unit names of $INSUNITS.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "core/measure/units.h"

namespace cad {
namespace {

// The three parts are added with their own signs, so a negative angle needs the sign on each part:
// degrees(-30, -15) is -30.25 degrees, while degrees(-30, 15) would be -29.75.
double degrees(double d, double m = 0.0, double s = 0.0) {
    return (d + m / 60.0 + s / 3600.0) * std::numbers::pi / 180.0;
}

// Goes through drawing_units_of instead of filling DrawingUnits by hand, so rows with an undefined
// format or a precision out of range also test how the header values are checked. Variables not
// passed in keep their header defaults.
DrawingUnits units_of(int lunits, int luprec, int aunits = 0, int auprec = 0) {
    HeaderVariables header = default_header_variables();
    header.lunits = static_cast<std::int16_t>(lunits);
    header.luprec = static_cast<std::int16_t>(luprec);
    header.aunits = static_cast<std::int16_t>(aunits);
    header.auprec = static_cast<std::int16_t>(auprec);
    return drawing_units_of(header);
}

struct LengthCase {
    int lunits;
    int luprec;
    double value;
    const char* expected;
};

TEST(DrawingUnits, LengthsInEveryFormat) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Halves round away from zero on the decimal value as written: 2.675 is stored slightly below
    // that number, yet must give 2.68, so rounding the exact binary value would fail here. In the
    // feet formats the inches are rounded before they are split: 11.999 becomes 12.00 and so
    // 1'-0.00". For fractions LUPREC is a power of two, so 35.875 at 2 is 143.5 quarters, rounded
    // to 144, which is 36 inches or 3'-0". A result that rounds to zero loses its minus sign.
    const LengthCase cases[] = {
        // Decimal.
        {2, 4, 12.5, "12.5000"},
        {2, 0, 2.5, "3"},
        {2, 0, -2.5, "-3"},
        {2, 2, 2.675, "2.68"},
        {2, 2, -2.675, "-2.68"},
        {2, 2, 1.005, "1.01"},
        {2, 1, 0.35, "0.4"},
        {2, 4, -0.00004, "0.0000"},
        {2, 4, 0.00005, "0.0001"},
        {2, 8, 1.0 / 3.0, "0.33333333"},
        {2, 9, 0.5, "0.50000000"},
        {2, -1, 7.4, "7"},
        {2, 2, 1e20, "100000000000000000000.00"},
        {2, 3, 0.0, "0.000"},
        // Scientific.
        {1, 4, 12.5, "1.2500E+01"},
        {1, 2, 0.000123, "1.23E-04"},
        {1, 0, 9.6, "1E+01"},
        {1, 2, 9.999, "1.00E+01"},
        {1, 4, 0.0, "0.0000E+00"},
        {1, 3, -1234.5, "-1.235E+03"},
        {1, 2, 1e150, "1.00E+150"},
        {1, 2, -0.0, "0.00E+00"},
        // Engineering: feet and decimal inches.
        {3, 4, 15.5, "1'-3.5000\""},
        {3, 2, 11.999, "1'-0.00\""},
        {3, 0, 0.4, "0'-0\""},
        {3, 2, -30.25, "-2'-6.25\""},
        {3, 2, 120.0, "10'-0.00\""},
        // Architectural: feet and fractional inches, the fraction reduced.
        {4, 4, 15.5, "1'-3 1/2\""},
        {4, 4, 0.5, "0'-0 1/2\""},
        {4, 3, 11.97, "1'-0\""},
        {4, 4, 12.0625, "1'-0 1/16\""},
        {4, 0, 17.6, "1'-6\""},
        {4, 8, 0.00390625, "0'-0 1/256\""},
        {4, 12, 0.00390625, "0'-0 1/256\""},
        {4, 4, -15.5, "-1'-3 1/2\""},
        {4, 4, -0.01, "0'-0\""},
        {4, 2, 35.875, "3'-0\""},
        {4, 1, 25.74, "2'-1 1/2\""},
        // Fractional.
        {5, 4, 12.5, "12 1/2"},
        {5, 4, 0.25, "1/4"},
        {5, 2, 3.0, "3"},
        {5, 1, 2.74, "2 1/2"},
        {5, 4, -0.75, "-3/4"},
        {5, 8, 0.99999, "1"},
        // A format the variable does not define reads as decimal.
        {0, 2, 1.5, "1.50"},
        {6, 2, 1.5, "1.50"},
        // Values that are not finite.
        {2, 4, nan, "nan"},
        {4, 4, inf, "inf"},
        {1, 4, -inf, "-inf"},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the message gives
    // the inputs, which the two compared strings alone would not show.
    for (const LengthCase& c : cases) {
        EXPECT_EQ(format_length(c.value, units_of(c.lunits, c.luprec)), c.expected)
            << "LUNITS " << c.lunits << " LUPREC " << c.luprec << " value " << c.value;
    }
}

struct AngleCase {
    int aunits;
    int auprec;
    double radians;
    const char* expected;
};

TEST(DrawingUnits, IncludedAnglesInEveryFormat) {
    // In degrees, minutes and seconds the precision picks the smallest part shown: 0 stops at
    // degrees, 2 at minutes, 4 at whole seconds, and larger values add decimals of a second, so 6
    // gives two. Rounding carries upward: 59.99999 degrees is 59 degrees 59.9994 minutes, which
    // becomes 60d00'. An included angle keeps its sign and is not wrapped, so a full turn stays
    // 360.
    const AngleCase cases[] = {
        {0, 0, std::numbers::pi / 4.0, "45"},
        {0, 2, std::numbers::pi / 4.0, "45.00"},
        {0, 4, 1.0, "57.2958"},
        {0, 1, -std::numbers::pi / 6.0, "-30.0"},
        {0, 0, 2.0 * std::numbers::pi, "360"},
        {1, 0, degrees(45.25), "45d"},
        {1, 2, degrees(45.5), "45d30'"},
        {1, 4, degrees(45, 30, 15), "45d30'15\""},
        {1, 6, degrees(45, 30, 15.25), "45d30'15.25\""},
        {1, 4, degrees(10, 5, 3), "10d05'03\""},
        {1, 2, degrees(59.99999), "60d00'"},
        {1, 8, degrees(0, 0, 1.23456), "0d00'01.2346\""},
        {2, 2, std::numbers::pi / 4.0, "50.00g"},
        {3, 4, std::numbers::pi / 4.0, "0.7854r"},
        // Surveyor's drawings give an included angle in degrees, minutes and seconds.
        {4, 2, std::numbers::pi / 4.0, "45d00'"},
        // A format the variable does not define reads as decimal degrees; the precision is clamped.
        {7, 2, std::numbers::pi / 2.0, "90.00"},
        {0, 11, std::numbers::pi, "180.00000000"},
    };
    // The length settings are fixed at decimal with four places because the rows vary only the
    // angle variables.
    for (const AngleCase& c : cases) {
        EXPECT_EQ(format_angle(c.radians, units_of(2, 4, c.aunits, c.auprec)), c.expected)
            << "AUNITS " << c.aunits << " AUPREC " << c.auprec << " radians " << c.radians;
    }
}

// An angdir of 1 means clockwise; the loop below treats other values as counterclockwise. Both
// angbase and radians are in radians, measured counterclockwise from east.
struct DirectionCase {
    int aunits;
    int auprec;
    double angbase;
    int angdir;
    double radians;
    const char* expected;
};

TEST(DrawingUnits, DirectionsFromTheBaseAngleInTheDrawingsSense) {
    // The expected value is the angle less the base, negated when clockwise, then brought into the
    // range from 0 up to but not including 360. With the base at 90 degrees and clockwise, -30.25
    // gives 90 + 30.25 = 120.25, or 120d15'00". Wrapping must also hold after rounding: just under
    // a full turn prints 0, not 360. Bearings ignore base and sense, so 30 degrees is N 60d E, and
    // the four exact axes print a single letter.
    const DirectionCase cases[] = {
        {0, 0, 0.0, 0, std::numbers::pi / 2.0, "90"},
        {0, 0, std::numbers::pi / 2.0, 0, 0.0, "270"},
        {0, 0, 0.0, 1, std::numbers::pi / 2.0, "270"},
        {0, 0, 0.0, 0, 2.0 * std::numbers::pi - 1e-9, "0"},
        {0, 0, 0.0, 0, -std::numbers::pi / 2.0, "270"},
        // North as the base, clockwise: a compass, east at 90.
        {0, 2, std::numbers::pi / 2.0, 1, 0.0, "90.00"},
        {1, 4, std::numbers::pi / 2.0, 1, degrees(-30, -15), "120d15'00\""},
        {2, 0, 0.0, 0, std::numbers::pi, "200g"},
        // Bearings: from north or south toward east or west, whatever the base angle.
        {4, 0, 0.0, 0, std::numbers::pi / 4.0, "N 45d E"},
        {4, 0, 0.0, 0, 3.0 * std::numbers::pi / 4.0, "N 45d W"},
        {4, 0, 0.0, 0, 5.0 * std::numbers::pi / 4.0, "S 45d W"},
        {4, 0, 0.0, 0, 7.0 * std::numbers::pi / 4.0, "S 45d E"},
        {4, 0, std::numbers::pi / 3.0, 1, std::numbers::pi / 2.0, "N"},
        {4, 0, 0.0, 0, 0.0, "E"},
        {4, 0, 0.0, 0, std::numbers::pi, "W"},
        {4, 0, 0.0, 0, 3.0 * std::numbers::pi / 2.0, "S"},
        {4, 2, 0.0, 0, degrees(30), "N 60d00' E"},
    };
    for (const DirectionCase& c : cases) {
        // Base and sense are set on the finished DrawingUnits, so they skip the header check,
        // which HeaderVariablesReadAndChecked covers separately.
        DrawingUnits units = units_of(2, 4, c.aunits, c.auprec);
        units.angle_base = c.angbase;
        units.clockwise = c.angdir == 1;
        EXPECT_EQ(format_direction(c.radians, units), c.expected)
            << "AUNITS " << c.aunits << " ANGBASE " << c.angbase << " ANGDIR " << c.angdir << " radians "
            << c.radians;
    }
}

// Engineering and architectural drawings take one unit as an inch and add square feet at 144
// square inches each: 216 / 144 = 1.50 and 1296 / 144 = 9. Fractional drawings show areas as
// decimals, since 12.5 gives 12.50 and not 12 1/2.
TEST(DrawingUnits, AreasInSquareUnitsOrSquareInchesAndFeet) {
    EXPECT_EQ(format_area(12.345, units_of(2, 2)), "12.35");
    EXPECT_EQ(format_area(12.5, units_of(5, 2)), "12.50");
    EXPECT_EQ(format_area(1250.0, units_of(1, 2)), "1.25E+03");
    EXPECT_EQ(format_area(216.0, units_of(3, 2)), "216.00 sq in (1.50 sq ft)");
    EXPECT_EQ(format_area(1296.0, units_of(4, 0)), "1296 sq in (9 sq ft)");
}

TEST(DrawingUnits, HeaderVariablesReadAndChecked) {
    HeaderVariables header = default_header_variables();
    const DrawingUnits defaults = drawing_units_of(header);
    EXPECT_EQ(defaults.length, LengthFormat::Decimal);
    EXPECT_EQ(defaults.length_precision, 4);
    EXPECT_EQ(defaults.angle, AngleFormat::DecimalDegrees);
    EXPECT_EQ(defaults.angle_precision, 0);
    EXPECT_FALSE(defaults.clockwise);

    // Three of these values are unusable on purpose: the length precision is above the limit, the
    // angle precision is below zero and the base angle is not a number. They must come back as the
    // limit, 0 and 0.0, while the valid ones pass through unchanged.
    header.lunits = 4;
    header.luprec = 12;
    header.aunits = 1;
    header.auprec = -3;
    header.angbase = std::numeric_limits<double>::quiet_NaN();
    header.angdir = 1;
    header.insunits = 6;
    const DrawingUnits units = drawing_units_of(header);
    EXPECT_EQ(units.length, LengthFormat::Architectural);
    EXPECT_EQ(units.length_precision, UNIT_PRECISION_LIMIT);
    EXPECT_EQ(units.angle, AngleFormat::DegreesMinutesSeconds);
    EXPECT_EQ(units.angle_precision, 0);
    EXPECT_EQ(units.angle_base, 0.0);
    EXPECT_TRUE(units.clockwise);
    EXPECT_EQ(units.insertion_units, 6);
}

TEST(DrawingUnits, UnitNamesOfInsunits) {
    // Zero, a negative number and codes without a name here give an empty string, so a caller can
    // append the name without testing the code first.
    const std::pair<int, const char*> cases[] = {{0, ""},  {1, "in"}, {2, "ft"},  {4, "mm"},  {5, "cm"},
                                                 {6, "m"}, {7, "km"}, {10, "yd"}, {14, "dm"}, {21, "US ft"},
                                                 {25, ""}, {-1, ""},  {99, ""}};
    for (const auto& [insunits, name] : cases)
        EXPECT_EQ(insertion_units_name(insunits), name) << insunits;
}

}  // namespace
}  // namespace cad
