#pragma once
// The matrix transform of an ACIS body: the body's first transform record composed with a matrix and
// the body written back as SAT text.

#include <cstdint>

#include "core/geometry/matrix.h"
#include "core/model/entities/acis_body.h"

namespace cad {

// What `acis_body_transform` did with a body.
enum class AcisTransformOutcome : std::uint8_t {
    NoData,     // the body holds no SAT text (or, when binary, no SAB bytes): nothing to do
    Unparsed,   // the data could not be parsed: the body is left exactly as it was
    Rewritten,  // the body holds SAT text whose first transform record is the composed transform
};

// Transforms the body in place: its data parsed (SAB or SAT), its first transform record composed
// with `m` (scale folded into the matrix) and the model written back as SAT text without the
// end-marker line; the binary data, cached geometry and further body are dropped. A body whose data
// cannot be parsed is left as it was.
AcisTransformOutcome acis_body_transform(AcisBody& body, const Matrix4& m);

// The number of `acis_body_transform` calls so far in this process (for tests that pin the call).
std::uint64_t acis_body_transform_call_count();

}  // namespace cad
