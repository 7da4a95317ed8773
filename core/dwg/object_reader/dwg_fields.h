#pragma once
// Record layouts written as tables: one row per field (its bit code, the versions that store it,
// its DXF group code and the member it fills) and one walker that reads the rows in order.
//
// A plain run of fields is a `constexpr` table of `DwgField<R>` rows; a layout that is a procedure
// (counts that decide what follows, branches on values read, loops) stays a function that calls
// `dwg_read_fields` for its plain runs and keeps its own steps, with their version gates inline.
//
// Reading rules of the walker (those of every record decoder): H from the handle stream when the
// set has one, T from the string stream when the set has one, everything else from the main
// stream. A row without a target member is read and dropped. Nothing fails: past the end of the
// data every code reads zeros.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/dwg/object_reader/object_record.h"
#include "core/geometry/matrix.h"
#include "core/model/entities/common.h"
#include "core/model/handle.h"
#include "core/model/versions.h"

namespace cad {

// The bit codes a row can name.
enum class DwgCode : std::uint8_t {
    B,      // one bit
    BB,     // two bits
    B3,     // 3B: three bits
    BS,     // bit short, taken signed
    BL,     // bit long, taken signed
    BLL,    // bit long long
    BD,     // bit double
    DD,     // bit double against a default: the member's value before the read
    RC,     // raw byte
    RS,     // raw short, taken signed
    RL,     // raw long, taken signed
    RD,     // raw double
    RD2,    // 2RD
    RD3,    // 3RD
    BD2,    // 2BD
    BD3,    // 3BD
    DD2,    // 2DD: x and y each against the member's x and y before the read
    BE,     // extrusion in the form of the version
    BT,     // thickness in the form of the version
    H,      // handle reference by the reading rules, resolved against the record's own handle
    HMain,  // handle reference read from the main stream with reference 0
    T,      // text in the form of the version, by the reading rules
    TV,     // 8-bit text from the main stream
    TU,     // UTF-16 text by the reading rules
    CMC,    // colour: before AC1018 a colour number; from AC1018 on the full form, names by the T rule
    Date,   // two BL, day number and milliseconds, as days
};

// The versions that store a field, both ends included.
struct DwgVersionRange {
    DwgVersion first = DwgVersion::AC1012;
    DwgVersion last = DwgVersion::AC1032;

    constexpr bool contains(DwgVersion v) const { return v >= first && v <= last; }
};

inline constexpr DwgVersionRange DWG_EVERY_VERSION{};
// `v` and later.
constexpr DwgVersionRange dwg_from(DwgVersion v) {
    return {v, DwgVersion::AC1032};
}
// Up to and including `v`.
constexpr DwgVersionRange dwg_until(DwgVersion v) {
    return {DwgVersion::AC1012, v};
}

// A row whose value has no DXF group code (or whose DXF form is not a group of its own).
inline constexpr std::int16_t DXF_NO_GROUP = -1;

// The member a row fills. Integer codes fill integer and bool members (converted as by
// static_cast, bool as "not 0"); real codes double members; 2-codes Point2, 3-codes and BE Point3
// or Vector3; H Handle or optional Handle members; text codes strings; CMC colours.
template <class R>
using DwgFieldTarget =
    std::variant<std::monostate, bool R::*, std::uint8_t R::*, std::int16_t R::*, std::uint16_t R::*,
                 std::int32_t R::*, std::uint32_t R::*, std::int64_t R::*, std::uint64_t R::*, double R::*,
                 std::string R::*, EntityColor R::*, Point2 R::*, Point3 R::*, Vector3 R::*,
                 std::optional<Handle> R::*>;

template <class R>
struct DwgField {
    constexpr DwgField(DwgCode code, DwgVersionRange versions, DwgFieldTarget<R> target = {},
                       std::int16_t dxf_group = DXF_NO_GROUP)
        : code(code), versions(versions), target(target), dxf_group(dxf_group) {}

    DwgCode code = DwgCode::B;
    DwgVersionRange versions = DWG_EVERY_VERSION;
    DwgFieldTarget<R> target;  // empty: read and dropped
    std::int16_t dxf_group = DXF_NO_GROUP;
};

// ---- The value readers behind the walker; one per kind of member ---------------------------------

// Reads a value of `code` and drops it.
void dwg_skip_field(DwgStreamSet& streams, DwgCode code);
// Integer codes as the format's signedness gives them (BS, RS: 16-bit signed; BL, RL: 32-bit
// signed; BLL unsigned 64-bit taken as the same bits); other codes are read and give 0.
std::int64_t dwg_read_integer_field(DwgStreamSet& streams, DwgCode code);
// Real codes; DD reads against `current`; other codes are read and give `current`.
double dwg_read_real_field(DwgStreamSet& streams, DwgCode code, double current);
Point2 dwg_read_point2_field(DwgStreamSet& streams, DwgCode code, Point2 current);
Point3 dwg_read_point3_field(DwgStreamSet& streams, DwgCode code, Point3 current);
Handle dwg_read_handle_field(DwgStreamSet& streams, DwgCode code);
std::string dwg_read_text_field(DwgStreamSet& streams, DwgCode code);
EntityColor dwg_read_color_field(DwgStreamSet& streams, DwgCode code);

// Whether a row's code can fill its member (the rule above DwgFieldTarget); a table checks its
// rows at compile time with `static_assert(dwg_fields_valid(ROWS))`.
enum class DwgValueKind : std::uint8_t { Integer, Real, Point2, Point3, Handle, Text, Color };

constexpr DwgValueKind dwg_value_kind(DwgCode code) {
    switch (code) {
        case DwgCode::B:
        case DwgCode::BB:
        case DwgCode::B3:
        case DwgCode::BS:
        case DwgCode::BL:
        case DwgCode::BLL:
        case DwgCode::RC:
        case DwgCode::RS:
        case DwgCode::RL:
            return DwgValueKind::Integer;
        case DwgCode::BD:
        case DwgCode::DD:
        case DwgCode::RD:
        case DwgCode::BT:
        case DwgCode::Date:
            return DwgValueKind::Real;
        case DwgCode::RD2:
        case DwgCode::BD2:
        case DwgCode::DD2:
            return DwgValueKind::Point2;
        case DwgCode::RD3:
        case DwgCode::BD3:
        case DwgCode::BE:
            return DwgValueKind::Point3;
        case DwgCode::H:
        case DwgCode::HMain:
            return DwgValueKind::Handle;
        case DwgCode::T:
        case DwgCode::TV:
        case DwgCode::TU:
            return DwgValueKind::Text;
        case DwgCode::CMC:
            return DwgValueKind::Color;
    }
    return DwgValueKind::Integer;
}

template <class R>
constexpr bool dwg_field_valid(const DwgField<R>& row) {
    const DwgValueKind kind = dwg_value_kind(row.code);
    return std::visit(
        [kind](auto member) {
            using M = decltype(member);
            if constexpr (std::is_same_v<M, std::monostate>) {
                return true;
            } else {
                using T = std::remove_cvref_t<decltype(std::declval<R&>().*member)>;
                if constexpr (std::is_same_v<T, double>) return kind == DwgValueKind::Real;
                if constexpr (std::is_same_v<T, Point2>) return kind == DwgValueKind::Point2;
                if constexpr (std::is_same_v<T, Point3> || std::is_same_v<T, Vector3>)
                    return kind == DwgValueKind::Point3;
                if constexpr (std::is_same_v<T, std::string>) return kind == DwgValueKind::Text;
                if constexpr (std::is_same_v<T, EntityColor>) return kind == DwgValueKind::Color;
                if constexpr (std::is_same_v<T, std::optional<Handle>>) return kind == DwgValueKind::Handle;
                // Handle is std::uint64_t: a 64-bit unsigned member takes handles and integers.
                if constexpr (std::is_same_v<T, std::uint64_t>)
                    return kind == DwgValueKind::Handle || kind == DwgValueKind::Integer;
                if constexpr (std::is_integral_v<T>) return kind == DwgValueKind::Integer;
                return false;
            }
        },
        row.target);
}

template <class R, std::size_t N>
constexpr bool dwg_fields_valid(const DwgField<R> (&rows)[N]) {
    for (const DwgField<R>& row : rows)
        if (!dwg_field_valid(row)) return false;
    return true;
}

// Reads the rows that the streams' version stores, in order, into `record`.
template <class R>
void dwg_read_fields(DwgStreamSet& streams, std::span<const DwgField<R>> rows, R& record) {
    const DwgVersion version = streams.header.version;
    for (const DwgField<R>& row : rows) {
        if (!row.versions.contains(version)) continue;
        const DwgCode code = row.code;
        std::visit(
            [&](auto member) {
                using M = decltype(member);
                if constexpr (std::is_same_v<M, std::monostate>) {
                    dwg_skip_field(streams, code);
                } else {
                    auto& field = record.*member;
                    using T = std::remove_cvref_t<decltype(field)>;
                    if constexpr (std::is_same_v<T, double>) {
                        field = dwg_read_real_field(streams, code, field);
                    } else if constexpr (std::is_same_v<T, Point2>) {
                        field = dwg_read_point2_field(streams, code, field);
                    } else if constexpr (std::is_same_v<T, Point3>) {
                        field = dwg_read_point3_field(streams, code, field);
                    } else if constexpr (std::is_same_v<T, Vector3>) {
                        const Point3 p =
                            dwg_read_point3_field(streams, code, Point3{field.x, field.y, field.z});
                        field = Vector3{p.x, p.y, p.z};
                    } else if constexpr (std::is_same_v<T, std::string>) {
                        field = dwg_read_text_field(streams, code);
                    } else if constexpr (std::is_same_v<T, EntityColor>) {
                        field = dwg_read_color_field(streams, code);
                    } else if constexpr (std::is_same_v<T, std::optional<Handle>>) {
                        field = dwg_read_handle_field(streams, code);
                    } else if constexpr (std::is_same_v<T, bool>) {
                        field = dwg_read_integer_field(streams, code) != 0;
                    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
                        field = dwg_value_kind(code) == DwgValueKind::Handle
                                    ? dwg_read_handle_field(streams, code)
                                    : static_cast<std::uint64_t>(dwg_read_integer_field(streams, code));
                    } else {
                        static_assert(std::is_integral_v<T>, "a member the walker cannot fill");
                        field = static_cast<T>(dwg_read_integer_field(streams, code));
                    }
                }
            },
            row.target);
    }
}

template <class R, std::size_t N>
void dwg_read_fields(DwgStreamSet& streams, const DwgField<R> (&rows)[N], R& record) {
    dwg_read_fields(streams, std::span<const DwgField<R>>(rows, N), record);
}

}  // namespace cad
