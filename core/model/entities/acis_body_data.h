#pragma once
// The ACIS queries on a model body: its data as the embedded readers take them, its centre and
// translation, and the reference point the readers give a body after attaching its data.

#include <optional>

#include "core/embedded/acis/acis_body_queries.h"
#include "core/model/entities/acis_body.h"

namespace cad {

// The body's data as the ACIS queries read it (a view into the body).
inline AcisData acis_data_of(const AcisBody& body) {
    return AcisData{body.is_binary, body.sat_text.value(), body.sab_bytes.value()};
}

inline std::optional<Point3> acis_body_center(const AcisBody& body) {
    return acis_body_center(acis_data_of(body));
}
inline std::optional<Vector3> acis_body_translation(const AcisBody& body) {
    return acis_body_translation(acis_data_of(body));
}

// The reference point a reader gives a solid, region or body after attaching its data: the body's
// centre, else its transform's translation; none when the data give neither.
inline std::optional<Point3> acis_body_reference_point(const AcisBody& body) {
    if (const auto center = acis_body_center(body)) return center;
    if (const auto translation = acis_body_translation(body))
        return Point3{translation->x, translation->y, translation->z};
    return std::nullopt;
}

}  // namespace cad
