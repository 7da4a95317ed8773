#include "core/geometry/space/cubic_interpolation.h"

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace cad {

namespace {

constexpr double TANGENT_MIN_LENGTH = 1e-12;

bool finite_point(const Point3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

bool finite_vector(const Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The tangent as a unit vector, or none when it is not finite or not longer than 1e-12.
std::optional<Vector3> unit_tangent(const Vector3& t) {
    if (!finite_vector(t)) return std::nullopt;
    const double length = vector3_length(t);
    if (!(length > TANGENT_MIN_LENGTH) || !std::isfinite(length)) return std::nullopt;
    return t / length;
}

// One row of a tridiagonal system: lower * x[i - 1] + diagonal * x[i] + upper * x[i + 1] = rhs.
struct Row {
    double lower = 0.0;
    double diagonal = 1.0;
    double upper = 0.0;
    Vector3 rhs;
};

// Thomas's elimination; the rows here are diagonally dominant, so no pivot is needed. The lower
// coefficient of the first row and the upper one of the last are not used.
std::vector<Vector3> solve_tridiagonal(const std::vector<Row>& rows) {
    const std::size_t n = rows.size();
    std::vector<double> upper(n, 0.0);
    std::vector<Vector3> x(n);
    double pivot = rows[0].diagonal;
    upper[0] = n > 1 ? rows[0].upper / pivot : 0.0;
    x[0] = rows[0].rhs / pivot;
    for (std::size_t i = 1; i < n; ++i) {
        pivot = rows[i].diagonal - rows[i].lower * upper[i - 1];
        upper[i] = i + 1 < n ? rows[i].upper / pivot : 0.0;
        x[i] = (rows[i].rhs - rows[i].lower * x[i - 1]) / pivot;
    }
    for (std::size_t i = n - 1; i-- > 0;)
        x[i] = x[i] - upper[i] * x[i + 1];
    return x;
}

// The right-hand side of the smoothness condition at point k between chords h0 (before) and h1
// (after): 3 (h1 (Q_k - Q_k-1) / h0 + h0 (Q_k+1 - Q_k) / h1).
Vector3 inner_rhs(const Point3& before, const Point3& at, const Point3& after, double h0, double h1) {
    return 3.0 * ((h1 / h0) * (at - before) + (h0 / h1) * (after - at));
}

// Derivatives of the open curve: a given tangent fixes its end's derivative, a missing one makes the
// end free (2 D0 + D1 = 3 (Q1 - Q0) / h0, and the mirror at the other end).
std::vector<Vector3> open_derivatives(const std::vector<Point3>& q, const std::vector<double>& h,
                                      const std::optional<Vector3>& start,
                                      const std::optional<Vector3>& end) {
    const std::size_t n = q.size() - 1;  // chords
    std::vector<Row> rows(n + 1);
    if (start) {
        rows[0] = {0.0, 1.0, 0.0, *start};
    } else {
        rows[0] = {0.0, 2.0, 1.0, (3.0 / h[0]) * (q[1] - q[0])};
    }
    for (std::size_t k = 1; k < n; ++k)
        rows[k] = {h[k], 2.0 * (h[k - 1] + h[k]), h[k - 1],
                   inner_rhs(q[k - 1], q[k], q[k + 1], h[k - 1], h[k])};
    if (end) {
        rows[n] = {0.0, 1.0, 0.0, *end};
    } else {
        rows[n] = {1.0, 2.0, 0.0, (3.0 / h[n - 1]) * (q[n] - q[n - 1])};
    }
    return solve_tridiagonal(rows);
}

// Derivatives of the closed curve through the n >= 3 points of the loop (chord k runs from point k to
// point k + 1 mod n): the cyclic system, solved as a tridiagonal one corrected by Sherman and
// Morrison's formula for its two corner coefficients.
std::vector<Vector3> closed_derivatives(const std::vector<Point3>& q, const std::vector<double>& h) {
    const std::size_t n = q.size();
    std::vector<Row> rows(n);
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t before = (k + n - 1) % n;
        const std::size_t after = (k + 1) % n;
        rows[k] = {h[k], 2.0 * (h[before] + h[k]), h[before],
                   inner_rhs(q[before], q[k], q[after], h[before], h[k])};
    }
    const double top_right = rows[0].lower;        // the coefficient of x[n - 1] in row 0
    const double bottom_left = rows[n - 1].upper;  // the coefficient of x[0] in row n - 1
    const double gamma = -rows[0].diagonal;
    std::vector<Row> reduced = rows;
    reduced[0].lower = 0.0;
    reduced[n - 1].upper = 0.0;
    reduced[0].diagonal -= gamma;
    reduced[n - 1].diagonal -= bottom_left * top_right / gamma;
    std::vector<Vector3> x = solve_tridiagonal(reduced);
    // The correction: z solves the reduced system for u = (gamma, 0, ..., 0, bottom_left) in every
    // coordinate at once (one scalar system, carried in x of a vector).
    for (Row& row : reduced)
        row.rhs = {};
    reduced[0].rhs = {gamma, 0.0, 0.0};
    reduced[n - 1].rhs = {bottom_left, 0.0, 0.0};
    const std::vector<Vector3> z = solve_tridiagonal(reduced);
    const double denominator = 1.0 + z[0].x + top_right * z[n - 1].x / gamma;
    const Vector3 factor = (x[0] + (top_right / gamma) * x[n - 1]) / denominator;
    for (std::size_t k = 0; k < n; ++k)
        x[k] = x[k] - z[k].x * factor;
    return x;
}

}  // namespace

std::optional<NurbsCurve> nurbs_interpolate_cubic(std::span<const Point3> points,
                                                  const Vector3& start_tangent, const Vector3& end_tangent,
                                                  bool closed) {
    if (points.size() < 2) return std::nullopt;
    for (const Point3& p : points) {
        if (!finite_point(p)) return std::nullopt;
    }
    std::vector<Point3> q(points.begin(), points.end());
    bool loop = closed;
    if (loop && q.size() > 3 && q.back() == q.front()) q.pop_back();
    if (q.size() < 3 || q.back() == q.front()) loop = false;

    // Chord lengths; a loop has one more, from its last point back to its first.
    const std::size_t chords = loop ? q.size() : q.size() - 1;
    std::vector<double> h(chords);
    double total = 0.0;
    for (std::size_t k = 0; k < chords; ++k) {
        h[k] = vector3_length(q[(k + 1) % q.size()] - q[k]);
        if (!(h[k] > 0.0) || !std::isfinite(h[k])) return std::nullopt;
        total += h[k];
    }
    if (!std::isfinite(total)) return std::nullopt;

    std::vector<Vector3> d =
        loop ? closed_derivatives(q, h)
             : open_derivatives(q, h, unit_tangent(start_tangent), unit_tangent(end_tangent));
    if (loop) {
        q.push_back(q.front());
        d.push_back(d.front());
    }

    // One Bezier piece per chord: Q_k, Q_k + h_k D_k / 3, Q_k+1 - h_k D_k+1 / 3, Q_k+1.
    std::vector<Point3> control;
    control.reserve(3 * chords + 1);
    std::vector<double> knots;
    knots.reserve(3 * chords + 5);
    knots.assign(4, 0.0);
    double parameter = 0.0;
    control.push_back(q[0]);
    for (std::size_t k = 0; k < chords; ++k) {
        control.push_back(q[k] + (h[k] / 3.0) * d[k]);
        control.push_back(q[k + 1] - (h[k] / 3.0) * d[k + 1]);
        control.push_back(q[k + 1]);
        parameter = k + 1 == chords ? total : parameter + h[k];
        knots.insert(knots.end(), k + 1 == chords ? 4 : 3, parameter);
    }
    for (const Point3& p : control) {
        if (!finite_point(p)) return std::nullopt;
    }
    return nurbs_curve_new(3, std::move(control), std::move(knots));
}

}  // namespace cad
