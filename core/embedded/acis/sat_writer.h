#pragma once
// The SAT writer: an `AcisModel`, read from SAT or SAB, written back as SAT text in one fixed layout
// of three header lines, one line per record and the end marker.

#include <string>

#include "core/embedded/acis/acis_model.h"

namespace cad {

std::string sat_write(const AcisModel& model);

// The SAT text of one value (every kind; `sat_write` writes reals, vectors and counted strings
// itself).
std::string acis_value_to_sat_text(const AcisValue& value);

// The SAT real format: 0 for zero, integers below 1e15 as integers, magnitudes below 0.001 or from
// 1e15 on (and infinities) in exponent form with a three-digit exponent, other values as the
// shortest decimal; NaN for not-a-number.
std::string sat_format_real(double value);

// The shortest decimal that reads back as the value, without exponent; NaN, inf and -inf.
std::string acis_shortest_decimal(double value);

}  // namespace cad
