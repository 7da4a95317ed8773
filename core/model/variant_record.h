#pragma once
// A variant made a class of its own, for the record unions of the model and the readers (entities,
// objects, the nested kinds of extended entities and auxiliary objects, decoded DWG records). It is
// the variant itself (std::get, std::get_if, std::holds_alternative and std::visit apply); a class
// deriving from it has a name that records can refer to before it is complete.
//
// Its copy, move, destruction and comparison are only declared here. Each union defines them once,
// in its own source (variant_record_members.h and an explicit instantiation), so that a source that
// builds, holds or passes records along does not instantiate and optimise the many-way visit tables
// behind them again.

#include <type_traits>

namespace cad {

// Whether a record union compares its values (then every alternative has ==).
enum class VariantEquality : bool { None, Compared };

template <class Variant, VariantEquality Equality = VariantEquality::Compared>
class VariantRecord : public Variant {
public:
    using Variant::Variant;
    using Variant::operator=;

    VariantRecord() = default;
    VariantRecord(const VariantRecord& other);
    VariantRecord(VariantRecord&& other) noexcept;
    VariantRecord& operator=(const VariantRecord& other);
    VariantRecord& operator=(VariantRecord&& other) noexcept;
    ~VariantRecord();

    Variant& as_variant() { return *this; }
    const Variant& as_variant() const { return *this; }

    bool operator==(const VariantRecord& other) const requires(Equality == VariantEquality::Compared);
};

// Containers move records when they grow; a throwing move would make them copy instead.
template <class Record>
inline constexpr bool NOTHROW_MOVABLE_RECORD =
    std::is_nothrow_move_constructible_v<Record>&& std::is_nothrow_move_assignable_v<Record>;

}  // namespace cad
