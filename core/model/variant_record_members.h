#pragma once
// The members of VariantRecord, for the one source of each record union that instantiates them:
//     template class VariantRecord<TheVariant>;
// Every other source sees only their declarations (variant_record.h).

#include <utility>

#include "core/model/variant_record.h"

namespace cad {

template <class Variant, VariantEquality Equality>
VariantRecord<Variant, Equality>::VariantRecord(const VariantRecord& other) : Variant(other.as_variant()) {}

template <class Variant, VariantEquality Equality>
VariantRecord<Variant, Equality>::VariantRecord(VariantRecord&& other) noexcept
    : Variant(std::move(other.as_variant())) {}

template <class Variant, VariantEquality Equality>
VariantRecord<Variant, Equality>& VariantRecord<Variant, Equality>::operator=(const VariantRecord& other) {
    as_variant() = other.as_variant();
    return *this;
}

template <class Variant, VariantEquality Equality>
VariantRecord<Variant, Equality>& VariantRecord<Variant, Equality>::operator=(
    VariantRecord&& other) noexcept {
    as_variant() = std::move(other.as_variant());
    return *this;
}

template <class Variant, VariantEquality Equality>
VariantRecord<Variant, Equality>::~VariantRecord() = default;

template <class Variant, VariantEquality Equality>
bool VariantRecord<Variant, Equality>::operator==(const VariantRecord& other) const
    requires(Equality == VariantEquality::Compared) {
    // The constraint keeps a union without comparison from instantiating this, but clang 14 still
    // instantiates the body for an explicit instantiation of such a union.
    if constexpr (Equality == VariantEquality::Compared) {
        return as_variant() == other.as_variant();
    } else {
        return false;
    }
}

}  // namespace cad
