#pragma once
// Binds each kind to its matrix transform. `kind_transform_of` calls the kind's `kind_transform`;
// `kind_transform_mirrored_of` calls its `kind_transform_mirrored` when it has one (the kinds that
// repair orientation-dependent data), else its `kind_transform`. A kind without a `kind_transform`
// does not compile.

#include "core/geometry/matrix.h"
#include "core/shape/block_reference_transform.h"
#include "core/shape/hatch_transform.h"
#include "core/shape/leader_transform.h"
#include "core/shape/modeler_transform.h"
#include "core/shape/point_curve_transform.h"
#include "core/shape/polyline_transform.h"
#include "core/shape/special_transform.h"
#include "core/shape/text_transform.h"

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
requires HasKindTransform<K>
void kind_transform_of(K& record, const Matrix4& m) {
    kind_transform(record, m);
}

template <class K>
requires HasKindTransform<K>
void kind_transform_mirrored_of(K& record, const Matrix4& m) {
    if constexpr (HasKindTransformMirrored<K>) {
        kind_transform_mirrored(record, m);
    } else {
        kind_transform(record, m);
    }
}

}  // namespace cad
