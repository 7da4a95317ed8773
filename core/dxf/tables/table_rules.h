#pragma once
// The shape that every record reader of the TABLES section follows, and the value rules the record
// readers share: handles, integers, switches, points, angles and colours taken from pairs.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/dxf/dxf_pair.h"
#include "core/dxf/section_context.h"
#include "core/geometry/matrix.h"
#include "core/model/entities/common.h"

namespace cad {

inline constexpr double DXF_DEGREES_TO_RADIANS = 0.017453292519943295;

// The value text read as a handle, untrimmed; none when it is not one.
inline std::optional<Handle> dxf_record_handle(const DxfPair& pair) {
    return dxf_parse_hex_u64(pair.text);
}

// Sets `field` from the pair's handle text when it is one.
inline void dxf_take_handle(Handle& field, const DxfPair& pair) {
    if (const auto h = dxf_record_handle(pair)) field = *h;
}
inline void dxf_take_real(double& field, const DxfPair& pair) {
    if (const auto v = pair.number.as_double()) field = *v;
}
inline void dxf_take_short(std::int16_t& field, const DxfPair& pair) {
    if (const auto v = pair.number.as_i16()) field = *v;
}
// A switch: true for a non-zero 16-bit integer, false for 0, unchanged otherwise.
inline void dxf_take_switch(bool& field, const DxfPair& pair) {
    if (const auto v = pair.number.as_i16()) field = *v != 0;
}
inline void dxf_take_flag(bool& field, const DxfPair& pair) {
    if (const auto v = pair.number.as_bool()) field = *v;
}
// Group 63: a colour number; group 421: a true colour.
inline void dxf_take_aci_color(EntityColor& field, const DxfPair& pair) {
    if (const auto v = pair.number.as_i16()) field = color_from_aci(*v);
}
inline void dxf_take_true_color(EntityColor& field, const DxfPair& pair) {
    if (const auto v = pair.number.as_i32()) field = color_from_true_color(static_cast<std::uint32_t>(*v));
}

// One plain field of a record type `R`: the group code, how the value is taken and the member it
// goes to. A record reader lists its plain fields in a constexpr table and handles only the codes
// with their own rules in code; see `dxf_take_fields`.
template <class R>
struct DxfField {
    enum class Take : std::uint8_t {
        Real,        // a real
        Degrees,     // a real in degrees, stored in radians
        Short,       // a 16-bit integer
        Switch,      // a 16-bit integer, stored as non-zero
        Flag,        // a boolean value
        Bit,         // one bit (`detail` is the mask) of a 16-bit integer
        Handle,      // a handle in hexadecimal text
        AciColor,    // a colour number
        TrueColor,   // a 24-bit true colour
        Coordinate,  // axis `detail` (0 = x, 1 = y, 2 = z) of a point member
    };

    std::int16_t code;
    Take take;
    std::variant<double R::*, std::int16_t R::*, bool R::*, Handle R::*, EntityColor R::*, Point2 R::*,
                 Point3 R::*>
        member;
    std::int16_t detail = 0;
};

template <class R>
constexpr DxfField<R> dxf_real(std::int16_t code, double R::*member) {
    return {code, DxfField<R>::Take::Real, member};
}
template <class R>
constexpr DxfField<R> dxf_degrees(std::int16_t code, double R::*member) {
    return {code, DxfField<R>::Take::Degrees, member};
}
template <class R>
constexpr DxfField<R> dxf_short(std::int16_t code, std::int16_t R::*member) {
    return {code, DxfField<R>::Take::Short, member};
}
template <class R>
constexpr DxfField<R> dxf_switch(std::int16_t code, bool R::*member) {
    return {code, DxfField<R>::Take::Switch, member};
}
template <class R>
constexpr DxfField<R> dxf_flag(std::int16_t code, bool R::*member) {
    return {code, DxfField<R>::Take::Flag, member};
}
template <class R>
constexpr DxfField<R> dxf_bit(std::int16_t code, std::int16_t mask, bool R::*member) {
    return {code, DxfField<R>::Take::Bit, member, mask};
}
template <class R>
constexpr DxfField<R> dxf_handle(std::int16_t code, Handle R::*member) {
    return {code, DxfField<R>::Take::Handle, member};
}
template <class R>
constexpr DxfField<R> dxf_aci_color(std::int16_t code, EntityColor R::*member) {
    return {code, DxfField<R>::Take::AciColor, member};
}
template <class R>
constexpr DxfField<R> dxf_true_color(std::int16_t code, EntityColor R::*member) {
    return {code, DxfField<R>::Take::TrueColor, member};
}
template <class R, class P>
constexpr DxfField<R> dxf_coordinate(std::int16_t code, P R::*member, std::int16_t axis) {
    return {code, DxfField<R>::Take::Coordinate, member, axis};
}

// Applies every row of `fields` whose code is the pair's (several rows may share a code, one per
// bit); false when no row has the code. A value of the wrong type leaves the member as it was.
template <class R, std::size_t N>
bool dxf_take_fields(const DxfField<R> (&fields)[N], R& record, const DxfPair& pair) {
    using Take = typename DxfField<R>::Take;
    bool taken = false;
    for (const DxfField<R>& field : fields) {
        if (field.code != pair.code) continue;
        taken = true;
        std::visit(
            [&](auto member) {
                using Member = std::remove_cvref_t<decltype(record.*member)>;
                Member& target = record.*member;
                if constexpr (std::is_same_v<Member, double>) {
                    if (field.take == Take::Real) {
                        dxf_take_real(target, pair);
                    } else if (const auto v = pair.number.as_double()) {
                        target = *v * DXF_DEGREES_TO_RADIANS;
                    }
                } else if constexpr (std::is_same_v<Member, std::int16_t>) {
                    dxf_take_short(target, pair);
                } else if constexpr (std::is_same_v<Member, bool>) {
                    if (field.take == Take::Switch) {
                        dxf_take_switch(target, pair);
                    } else if (field.take == Take::Flag) {
                        dxf_take_flag(target, pair);
                    } else if (const auto v = pair.number.as_i16()) {
                        target = (*v & field.detail) != 0;
                    }
                } else if constexpr (std::is_same_v<Member, Handle>) {
                    dxf_take_handle(target, pair);
                } else if constexpr (std::is_same_v<Member, EntityColor>) {
                    if (field.take == Take::AciColor) {
                        dxf_take_aci_color(target, pair);
                    } else {
                        dxf_take_true_color(target, pair);
                    }
                } else if constexpr (std::is_same_v<Member, Point2>) {
                    dxf_take_real(field.detail == 0 ? target.x : target.y, pair);
                } else {
                    dxf_take_real(field.detail == 0   ? target.x
                                  : field.detail == 1 ? target.y
                                                      : target.z,
                                  pair);
                }
            },
            field.member);
    }
    return taken;
}

// The coordinates of one point field of a record, each as given by its code.
struct DxfRecordPoint {
    std::optional<double> x;
    std::optional<double> y;
    std::optional<double> z;

    // Takes the pair's real for axis 0, 1 or 2.
    void take(int axis, const DxfPair& pair) {
        const auto v = pair.number.as_double();
        if (!v) return;
        (axis == 0 ? x : axis == 1 ? y : z) = *v;
    }
    // Writes the field when X and Y were both given; Z is 0.0 when absent.
    void apply(Point3& field) const {
        if (x && y) field = Point3{*x, *y, z.value_or(0.0)};
    }
};

// Takes the pair into the point among `points` whose X code it names (the X code, +10 for Y, +20
// for Z); false when it names none of them.
inline bool dxf_take_record_points(std::initializer_list<std::pair<int, DxfRecordPoint*>> points,
                                   const DxfPair& pair) {
    for (const auto& [x_code, point] : points) {
        const int offset = pair.code - x_code;
        if (offset == 0 || offset == 10 || offset == 20) {
            point->take(offset / 10, pair);
            return true;
        }
    }
    return false;
}

// The record loop of one table: reads to (0, "ENDTAB") or the end of the stream. Each record named
// `record_type` starts from `make()`, takes its pairs through `apply(record, pair)` (which may
// fail) until a code-0 pair, which is pushed back, and is stored by `store(record)`, counted in the
// context. Pairs outside records go to `stray(pair)` (which may fail).
template <class Make, class Apply, class Store, class Stray>
Result<void> dxf_read_record_loop(DxfSectionContext& context, std::string_view record_type, Make make,
                                  Apply apply, Store store, Stray stray) {
    DxfPairReader& reader = context.reader;
    for (;;) {
        auto next = reader.next_pair();
        if (!next) return std::move(next).error();
        if (!next->has_value()) return {};
        DxfPair pair = std::move(**next);
        if (pair.code == 0 && pair.text == "ENDTAB") return {};
        if (pair.code != 0 || pair.text != record_type) {
            auto handled = stray(std::move(pair));
            if (!handled) return handled;
            continue;
        }
        auto record = make();
        bool stream_ended = false;
        for (;;) {
            auto field = reader.next_pair();
            if (!field) return std::move(field).error();
            if (!field->has_value()) {
                stream_ended = true;
                break;
            }
            if ((*field)->code == 0) {
                reader.push_back(std::move(**field));
                break;
            }
            auto applied = apply(record, std::move(**field));
            if (!applied) return applied;
        }
        store(std::move(record));
        context.count_item();
        if (stream_ended) return {};
    }
}

// A stray handler that drops the pair.
inline Result<void> dxf_drop_pair(DxfPair) {
    return {};
}

}  // namespace cad
