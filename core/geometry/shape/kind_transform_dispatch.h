#pragma once
// Binds each kind to its matrix transform. `kind_transform_of` calls the kind's `kind_transform`;
// `kind_transform_mirrored_of` calls its `kind_transform_mirrored` when it has one, else its
// `kind_transform`. A kind whose transform is still pending reaches `pending_kind_transform`, which
// leaves it unchanged; `has_kind_transform` tells the two apart.

#include "core/geometry/matrix.h"
#include "core/geometry/shape/block_reference_transform.h"
#include "core/geometry/shape/modeler_transform.h"
#include "core/geometry/shape/point_curve_transform.h"
#include "core/geometry/shape/polyline_transform.h"
#include "core/geometry/shape/special_transform.h"
#include "core/geometry/shape/text_transform.h"

namespace cad {

template <class K>
concept HasKindTransform = requires(K& record, const Matrix4& m) {
    kind_transform(record, m);
};

template <class K>
concept HasKindTransformMirrored = requires(K& record, const Matrix4& m) {
    kind_transform_mirrored(record, m);
};

template <class K>
inline constexpr bool has_kind_transform = HasKindTransform<K>;

// The transform of a kind not yet bound to one: the entity stays as it is.
template <class K>
void pending_kind_transform(K&, const Matrix4&) {}

template <class K>
void kind_transform_of(K& record, const Matrix4& m) {
    if constexpr (HasKindTransform<K>) {
        kind_transform(record, m);
    } else {
        pending_kind_transform(record, m);
    }
}

template <class K>
void kind_transform_mirrored_of(K& record, const Matrix4& m) {
    if constexpr (HasKindTransformMirrored<K>) {
        kind_transform_mirrored(record, m);
    } else {
        kind_transform_of(record, m);
    }
}

}  // namespace cad
