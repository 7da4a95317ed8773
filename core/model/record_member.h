#pragma once
// A pointer to one member of a record, of one of the types the readers' field rows fill, or to
// none: what a row of a DWG or DXF field table names. It stands where a std::variant of member
// pointers would, as a tag and a union, and `visit_member` calls a function on the pointer by a
// switch. Every record type with a table has a member type of its own; a variant made each of them
// instantiate its converting constructors (an overload set of all its alternatives for every row's
// member) and its visit tables once per walker, which was most of what the readers' table sources
// cost to compile.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "core/geometry/matrix.h"
#include "core/model/entities/common.h"
#include "core/model/handle.h"

namespace cad {

enum class RecordMemberType : std::uint8_t {
    None,
    Bool,
    UInt8,
    Int16,
    UInt16,
    Int32,
    UInt32,
    Int64,
    UInt64,  // integers and handles (Handle is a 64-bit unsigned integer)
    Double,
    Text,
    Color,
    Point2,
    Point3,
    Vector3,
    OptionalHandle,
};

template <class R>
class RecordMember {
public:
    using Record = R;

    constexpr RecordMember() noexcept : none_{} {}
    constexpr RecordMember(std::monostate) noexcept : none_{} {}
    constexpr RecordMember(bool R::*m) noexcept : type_(RecordMemberType::Bool), bool_(m) {}
    constexpr RecordMember(std::uint8_t R::*m) noexcept : type_(RecordMemberType::UInt8), uint8_(m) {}
    constexpr RecordMember(std::int16_t R::*m) noexcept : type_(RecordMemberType::Int16), int16_(m) {}
    constexpr RecordMember(std::uint16_t R::*m) noexcept : type_(RecordMemberType::UInt16), uint16_(m) {}
    constexpr RecordMember(std::int32_t R::*m) noexcept : type_(RecordMemberType::Int32), int32_(m) {}
    constexpr RecordMember(std::uint32_t R::*m) noexcept : type_(RecordMemberType::UInt32), uint32_(m) {}
    constexpr RecordMember(std::int64_t R::*m) noexcept : type_(RecordMemberType::Int64), int64_(m) {}
    constexpr RecordMember(std::uint64_t R::*m) noexcept : type_(RecordMemberType::UInt64), uint64_(m) {}
    constexpr RecordMember(double R::*m) noexcept : type_(RecordMemberType::Double), double_(m) {}
    constexpr RecordMember(std::string R::*m) noexcept : type_(RecordMemberType::Text), text_(m) {}
    constexpr RecordMember(EntityColor R::*m) noexcept : type_(RecordMemberType::Color), color_(m) {}
    constexpr RecordMember(Point2 R::*m) noexcept : type_(RecordMemberType::Point2), point2_(m) {}
    constexpr RecordMember(Point3 R::*m) noexcept : type_(RecordMemberType::Point3), point3_(m) {}
    constexpr RecordMember(Vector3 R::*m) noexcept : type_(RecordMemberType::Vector3), vector3_(m) {}
    constexpr RecordMember(std::optional<Handle> R::*m) noexcept
        : type_(RecordMemberType::OptionalHandle), optional_handle_(m) {}

    constexpr RecordMemberType type() const { return type_; }

    // Calls `f` with the member pointer, or with `none` when the row names no member.
    template <class F, class None>
    constexpr decltype(auto) visit(F&& f, None none) const {
        switch (type_) {
            case RecordMemberType::None:
                break;
            case RecordMemberType::Bool:
                return f(bool_);
            case RecordMemberType::UInt8:
                return f(uint8_);
            case RecordMemberType::Int16:
                return f(int16_);
            case RecordMemberType::UInt16:
                return f(uint16_);
            case RecordMemberType::Int32:
                return f(int32_);
            case RecordMemberType::UInt32:
                return f(uint32_);
            case RecordMemberType::Int64:
                return f(int64_);
            case RecordMemberType::UInt64:
                return f(uint64_);
            case RecordMemberType::Double:
                return f(double_);
            case RecordMemberType::Text:
                return f(text_);
            case RecordMemberType::Color:
                return f(color_);
            case RecordMemberType::Point2:
                return f(point2_);
            case RecordMemberType::Point3:
                return f(point3_);
            case RecordMemberType::Vector3:
                return f(vector3_);
            case RecordMemberType::OptionalHandle:
                return f(optional_handle_);
        }
        return f(none);
    }

    // Same type and same member.
    friend constexpr bool operator==(const RecordMember& a, const RecordMember& b) {
        if (a.type_ != b.type_) return false;
        switch (a.type_) {
            case RecordMemberType::None:
                return true;
            case RecordMemberType::Bool:
                return a.bool_ == b.bool_;
            case RecordMemberType::UInt8:
                return a.uint8_ == b.uint8_;
            case RecordMemberType::Int16:
                return a.int16_ == b.int16_;
            case RecordMemberType::UInt16:
                return a.uint16_ == b.uint16_;
            case RecordMemberType::Int32:
                return a.int32_ == b.int32_;
            case RecordMemberType::UInt32:
                return a.uint32_ == b.uint32_;
            case RecordMemberType::Int64:
                return a.int64_ == b.int64_;
            case RecordMemberType::UInt64:
                return a.uint64_ == b.uint64_;
            case RecordMemberType::Double:
                return a.double_ == b.double_;
            case RecordMemberType::Text:
                return a.text_ == b.text_;
            case RecordMemberType::Color:
                return a.color_ == b.color_;
            case RecordMemberType::Point2:
                return a.point2_ == b.point2_;
            case RecordMemberType::Point3:
                return a.point3_ == b.point3_;
            case RecordMemberType::Vector3:
                return a.vector3_ == b.vector3_;
            case RecordMemberType::OptionalHandle:
                return a.optional_handle_ == b.optional_handle_;
        }
        return false;
    }

private:
    RecordMemberType type_ = RecordMemberType::None;
    union {
        std::monostate none_;
        bool R::*bool_;
        std::uint8_t R::*uint8_;
        std::int16_t R::*int16_;
        std::uint16_t R::*uint16_;
        std::int32_t R::*int32_;
        std::uint32_t R::*uint32_;
        std::int64_t R::*int64_;
        std::uint64_t R::*uint64_;
        double R::*double_;
        std::string R::*text_;
        EntityColor R::*color_;
        Point2 R::*point2_;
        Point3 R::*point3_;
        Vector3 R::*vector3_;
        std::optional<Handle> R::*optional_handle_;
    };
};

// Calls `f` with the member pointer of `member`, as std::visit would on a variant of the member
// pointer types: with std::monostate when it names no member.
template <class F, class R>
constexpr decltype(auto) visit_member(F&& f, const RecordMember<R>& member) {
    return member.visit(f, std::monostate{});
}

// The same for rows that always name a member (the DXF rows): a pointer to none is given as a null
// pointer to a double member, the value of a row that was never set.
template <class F, class R>
constexpr decltype(auto) visit_named_member(F&& f, const RecordMember<R>& member) {
    return member.visit(f, static_cast<double R::*>(nullptr));
}

}  // namespace cad
