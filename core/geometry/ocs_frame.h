#pragma once
// Object coordinate frames: the arbitrary-axis frame of a normal, OCS boxes mapped to world
// coordinates, and the pair of frames a matrix transform needs to carry OCS data to a new normal.

#include <array>
#include <cstddef>

#include "core/geometry/bounding_box.h"
#include "core/geometry/matrix.h"

namespace cad {

// A 3x3 matrix, row-major (values[3r + c] is row r, column c). Column 0 is the OCS X axis, column 1
// the OCS Y axis, column 2 the unit normal: WCS = F x OCS and OCS = F transposed x WCS. A
// default-constructed frame is the identity, the frame of (0, 0, 1).
struct OcsFrame {
    std::array<double, 9> values{1.0, 0.0, 0.0,  //
                                 0.0, 1.0, 0.0,  //
                                 0.0, 0.0, 1.0};

    constexpr double& operator()(std::size_t row, std::size_t column) { return values[3 * row + column]; }
    constexpr double operator()(std::size_t row, std::size_t column) const {
        return values[3 * row + column];
    }

    constexpr Vector3 column(std::size_t c) const { return {values[c], values[3 + c], values[6 + c]}; }
    constexpr Vector3 x_axis() const { return column(0); }
    constexpr Vector3 y_axis() const { return column(1); }
    constexpr Vector3 normal() const { return column(2); }

    bool operator==(const OcsFrame&) const = default;
};

// The frame of an entity's current normal with the axes of the frame of its transformed normal.
struct OcsFramePair {
    OcsFrame from_ocs;
    Vector3 to_x_axis;
    Vector3 to_y_axis;
    Vector3 to_normal;

    bool operator==(const OcsFramePair&) const = default;
};

// The arbitrary-axis frame of a normal of any length. The normal is divided by its length when its
// squared length is greater than 0; the reference axis is world Y when both |Nx| and |Ny| are below
// 1/64 (a NaN component fails that test), else world Z. A zero normal gives the all-zero frame.
OcsFrame ocs_frame_from_normal(const Vector3& normal);

// The axis-aligned WCS box of a box given in the OCS of `normal`. A normal of exactly (0, 0, 1) returns
// the box unchanged; otherwise the eight corners are mapped and folded from (+inf, -inf) with the
// NaN-ignoring minimum and maximum.
BoundingBox bounding_box_ocs_to_wcs(const BoundingBox& box, const Vector3& normal);

// `from_ocs` is the frame of `from_normal`; the three axes are the columns of the frame of `to_normal`.
OcsFramePair ocs_frame_pair(const Vector3& from_normal, const Vector3& to_normal);

// The 4x4 matrix with the frame in its upper-left 3x3 part, no translation and row 3 (0, 0, 0, 1).
Matrix4 matrix4_from_frame(const OcsFrame& frame);

// F x p: an OCS point or vector in WCS (row r: f(r, 0) x + f(r, 1) y + f(r, 2) z).
constexpr Point3 ocs_to_wcs(const OcsFrame& f, const Point3& p) {
    return {f(0, 0) * p.x + f(0, 1) * p.y + f(0, 2) * p.z,  //
            f(1, 0) * p.x + f(1, 1) * p.y + f(1, 2) * p.z,  //
            f(2, 0) * p.x + f(2, 1) * p.y + f(2, 2) * p.z};
}
constexpr Vector3 ocs_to_wcs(const OcsFrame& f, const Vector3& v) {
    return vector3_from_point(ocs_to_wcs(f, point3_from_vector(v)));
}

// F transposed x p: a WCS point or vector in the OCS (each coordinate the dot product with one column).
constexpr Point3 wcs_to_ocs(const OcsFrame& f, const Point3& p) {
    const Vector3 v = vector3_from_point(p);
    return {vector3_dot(v, f.x_axis()), vector3_dot(v, f.y_axis()), vector3_dot(v, f.normal())};
}
constexpr Vector3 wcs_to_ocs(const OcsFrame& f, const Vector3& v) {
    return vector3_from_point(wcs_to_ocs(f, point3_from_vector(v)));
}

// A point given in the OCS of the old normal, through the matrix, expressed in the OCS of the new
// normal: (q . to_x_axis, q . to_y_axis, q . to_normal) with q = matrix4_transform_point(m, from_ocs x p).
Point3 ocs_frame_pair_transform_point(const OcsFramePair& pair, const Matrix4& m, const Point3& p);

}  // namespace cad
