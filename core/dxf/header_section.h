#pragma once
// The HEADER section reader: the header variables, the drawing's version and, for drawings before
// AC1021, the code page that later texts of the file are decoded with.

#include "core/dxf/dxf_pair_reader.h"
#include "core/geometry/matrix.h"
#include "core/model/document.h"

namespace cad {

// Reads the section after (0, "SECTION") (2, "HEADER") up to and including (0, "ENDSEC") or to
// the end of the stream; without its ENDSEC it ends at (0, "SECTION") or (0, "EOF"), which is
// pushed back. An error of the pair source ends the section, or with `lenient` drops only the
// variable it met and resumes at the next one.
Result<void> dxf_read_header_section(DxfPairReader& reader, Document& document, bool lenient = false);

// Two pairs, whatever they are: a real with code mod 100 below 20 sets X, otherwise Y.
Result<void> dxf_read_header_point2(DxfPairReader& reader, Point2& point);
// Up to three pairs with code mod 100 in 10..39 (X below 20, Y below 30, else Z); the first
// other pair is pushed back.
Result<void> dxf_read_header_point3(DxfPairReader& reader, Point3& point);

}  // namespace cad
