#pragma once
// Record layouts the two readers share, written as tables: one row per field (its bit code, the
// versions that store it, its DXF group code and the member it fills). The DWG reader walks the
// rows by their bit codes (`dwg_read_fields`, core/dwg/object_reader/dwg_fields.h); the DXF reader
// builds its field table from the rows that have a group code (`dxf_rows_of_layout`,
// core/dxf/dxf_fields.h). Nothing here reads a stream.
//
// A plain run of fields is a `constexpr` table of `DwgField<R>` rows; a layout that is a procedure
// (counts that decide what follows, branches on values read, loops) stays a function that calls
// the walkers for its plain runs and keeps its own steps, with their version gates inline.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/geometry/matrix.h"
#include "core/model/entities/common.h"
#include "core/model/handle.h"
#include "core/model/record_member.h"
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
// The ranges the record layouts gate on most, named by release.
inline constexpr DwgVersionRange DWG_R13_R14 = dwg_until(DwgVersion::AC1014);
inline constexpr DwgVersionRange DWG_UNTIL_R2000 = dwg_until(DwgVersion::AC1015);
inline constexpr DwgVersionRange DWG_R14_ON = dwg_from(DwgVersion::AC1014);
inline constexpr DwgVersionRange DWG_R2000_ON = dwg_from(DwgVersion::AC1015);
inline constexpr DwgVersionRange DWG_R2004_ON = dwg_from(DwgVersion::AC1018);
inline constexpr DwgVersionRange DWG_R2007_ON = dwg_from(DwgVersion::AC1021);
inline constexpr DwgVersionRange DWG_R2010_ON = dwg_from(DwgVersion::AC1024);
inline constexpr DwgVersionRange DWG_R2013_ON = dwg_from(DwgVersion::AC1027);

// A row whose value has no DXF group code (or whose DXF form is not a group of its own).
inline constexpr std::int16_t DXF_NO_GROUP = -1;

// How a row's DXF group holds the value where it differs from the member: an angle the record
// keeps in radians and the DXF group gives in degrees.
enum class DxfGroupForm : std::uint8_t { AsMember, Degrees };

// The member a row fills. Integer codes fill integer and bool members (converted as by
// static_cast, bool as "not 0"); real codes double members; 2-codes Point2, 3-codes and BE Point3
// or Vector3; H Handle or optional Handle members; text codes strings; CMC colours. None: the
// value is read and dropped.
template <class R>
using DwgFieldTarget = RecordMember<R>;

template <class R>
struct DwgField {
    using Record = R;

    constexpr DwgField(DwgCode code, DwgVersionRange versions, DwgFieldTarget<R> target = {},
                       std::int16_t dxf_group = DXF_NO_GROUP, DxfGroupForm dxf_form = DxfGroupForm::AsMember)
        : code(code), versions(versions), target(target), dxf_group(dxf_group), dxf_form(dxf_form) {}

    DwgCode code = DwgCode::B;
    DwgVersionRange versions = DWG_EVERY_VERSION;
    DwgFieldTarget<R> target;  // empty: read and dropped
    std::int16_t dxf_group = DXF_NO_GROUP;
    DxfGroupForm dxf_form = DxfGroupForm::AsMember;
};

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
    return visit_member(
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

}  // namespace cad
