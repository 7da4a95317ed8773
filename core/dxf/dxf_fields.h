#pragma once
// DXF record layouts written as rows, for tables, entities and objects alike: one row per group
// code (the code, how its value is taken, the member it fills), a table built from the rows at
// compile time, and one walker that applies a pair to a record by its table. Beside them the
// value rules every DXF reader shares: degrees, handles, the takes of single values and the point
// accumulator.
//
// A reader lists the plain fields of its record as rows and keeps the codes with rules of their
// own (counts, push-backs, values that decide what follows) in code. Numbers come from the pair's
// parsed value, which the pair source parses from the trimmed text; the walker never parses text
// except handles, by the rule the row names.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/dxf/dxf_pair.h"
#include "core/geometry/matrix.h"
#include "core/model/entities/common.h"
#include "core/model/handle.h"
#include "core/model/record_layout.h"

namespace cad {

// Degrees to radians, not normalised.
inline constexpr double DXF_DEGREES_TO_RADIANS = 0.017453292519943295;

// ---- Handles ------------------------------------------------------------------------------------
//
// A handle text is an optional "+" and hexadecimal digits of either case whose value fits 64 bits
// (leading zeros unlimited); anything else, the empty text and a lone sign included, is none. The
// readers differ only in whether the text is trimmed of white space first and in what a failure
// leaves behind:
//   as read, the field keeps its value    table records, objects, BLOCK and ENDBLK 5, IMAGE,
//                                         VIEWPORT, LEADER and the other readers' own handles
//   trimmed, the field keeps its value    common entity codes 5, 330, 348, the 102 groups, VERTEX 5
//   trimmed, none                         INSERT view-representation 330
//   trimmed, 0                            SECTIONLINE and DRAWINGVIEW 330/340, FIELDLIST

// The text as read.
std::optional<Handle> dxf_handle_as_read(std::string_view text);
// The text trimmed of white space (Unicode).
std::optional<Handle> dxf_handle_trimmed(std::string_view text);
// The trimmed text, 0 when it is not a handle.
Handle dxf_handle_trimmed_or_zero(std::string_view text);

// Sets `field` from the pair's text read as it is; a text that is not a handle leaves it.
inline void dxf_take_handle(Handle& field, const DxfPair& pair) {
    if (const auto h = dxf_handle_as_read(pair.text)) field = *h;
}
// Sets `field` from the pair's trimmed text; a text that is not a handle leaves it.
inline void dxf_take_trimmed_handle(Handle& field, const DxfPair& pair) {
    if (const auto h = dxf_handle_trimmed(pair.text)) field = *h;
}

// ---- Single values ------------------------------------------------------------------------------
//
// Each take sets the field only when the pair's value has the kind it needs; otherwise the field
// keeps its value.

inline void dxf_take_real(double& field, const DxfPair& pair) {
    if (const auto v = pair.number.as_double()) field = *v;
}
inline void dxf_take_short(std::int16_t& field, const DxfPair& pair) {
    if (const auto v = pair.number.as_i16()) field = *v;
}
// A switch: true for a non-zero 16-bit integer, false for 0.
inline void dxf_take_switch(bool& field, const DxfPair& pair) {
    if (const auto v = pair.number.as_i16()) field = *v != 0;
}
inline void dxf_take_flag(bool& field, const DxfPair& pair) {
    if (const auto v = pair.number.as_bool()) field = *v;
}
// A colour number (62, 63), decoded by `color_from_aci`.
inline void dxf_take_aci_color(EntityColor& field, const DxfPair& pair) {
    if (const auto v = pair.number.as_i16()) field = color_from_aci(*v);
}
// A 24-bit true colour (420, 421).
inline void dxf_take_true_color(EntityColor& field, const DxfPair& pair) {
    if (const auto v = pair.number.as_i32()) field = color_from_true_color(static_cast<std::uint32_t>(*v));
}

// The values of readers where a field of a wrong value becomes 0 (false for a flag).
inline std::int16_t dxf_i16_or_zero(const DxfPair& pair) {
    return pair.number.as_i16().value_or(0);
}
inline std::int32_t dxf_i32_or_zero(const DxfPair& pair) {
    return pair.number.as_i32().value_or(0);
}
inline double dxf_real_or_zero(const DxfPair& pair) {
    return pair.number.as_double().value_or(0.0);
}
inline bool dxf_flag_or_false(const DxfPair& pair) {
    return pair.number.as_bool().value_or(false);
}

// ---- The point accumulator ----------------------------------------------------------------------

// Assembles one point from coordinate pairs: the first pair fixes the code family, later pairs of
// other families are ignored. The point exists once it holds an X and a Y; Z is 0 when absent.
struct DxfPointAccumulator {
    std::optional<double> x;
    std::optional<double> y;
    std::optional<double> z;
    std::optional<std::uint8_t> family;

    void clear() { *this = DxfPointAccumulator{}; }
    // Sets axis 0, 1 or 2 from the pair's real; a pair without one changes nothing.
    void take_axis(int axis, const DxfPair& pair) {
        const auto v = pair.number.as_double();
        if (!v) return;
        (axis == 0 ? x : axis == 1 ? y : z) = *v;
    }
};

// The axis (0 X, 1 Y, 2 Z) and family of a coordinate code; none for other codes.
struct DxfCodeAxis {
    std::uint8_t axis = 0;
    std::uint8_t family = 0;
};
std::optional<DxfCodeAxis> dxf_code_axis(std::int32_t code);

// The line weight of a table grid's value: its low 16 bits, 0xFFFF by layer, 0xFFFE by block and
// 0xFFFD the default (each with the value 0), any other word that value.
LineWeight dxf_grid_line_weight(std::int32_t value);

// Feeds one pair (by its `known_code`) into the accumulator.
void dxf_group_code_axis(DxfPointAccumulator& accumulator, const DxfPair& pair);

// Feeds the pair into the accumulator when its code is `x_code`, `x_code` + 10 or `x_code` + 20
// (a point's X, Y and Z); whether it was one of them.
inline bool dxf_take_point_axis(DxfPointAccumulator& accumulator, const DxfPair& pair, std::int32_t x_code) {
    if (pair.code != x_code && pair.code != x_code + 10 && pair.code != x_code + 20) return false;
    dxf_group_code_axis(accumulator, pair);
    return true;
}

// The point of an accumulator that holds X and Y (Z 0 when absent).
std::optional<Point3> dxf_accumulated_point(const DxfPointAccumulator& accumulator);
// Each writes the field only when the accumulator holds a point.
void dxf_store_point(const DxfPointAccumulator& accumulator, Point3& field);
void dxf_store_point(const DxfPointAccumulator& accumulator, Vector3& field);
void dxf_store_point(const DxfPointAccumulator& accumulator, Point2& field);

// ---- Rows ---------------------------------------------------------------------------------------

// How a row takes its value.
enum class DxfTake : std::uint8_t {
    Real,          // a real
    RealOr,        // a real; a pair without one sets `fallback`
    Degrees,       // a real in degrees, stored in radians
    DegreesOr,     // as Degrees; a pair without a real sets `fallback`
    Short,         // a 16-bit integer, converted to the member's integer type
    Int32,         // a 32-bit integer
    Switch,        // a 16-bit integer, stored as non-zero
    Flag,          // a boolean value
    FlagOr,        // as Flag; a pair without one sets `fallback` (non-zero: true)
    Bit,           // one bit (`detail` is the mask) of a 16-bit integer
    Handle,        // a handle text as read, into a handle or an optional handle
    AciColor,      // a colour number
    TrueColor,     // a 24-bit true colour
    Coordinate,    // axis `detail` (0 x, 1 y, 2 z) of a point member, set on its own
    CoordinateOr,  // as Coordinate; a pair without a real sets `fallback`
    Point,         // a whole point from codes X, X+10 and X+20 (the row's code is X), stored at
                   // the end of the record when X and Y were both given, Z 0 when absent
    Text,          // the text as read
};

// The member a row fills (a row always names one).
template <class R>
using DxfFieldMember = RecordMember<R>;

// One field of a record type `R`. Several rows may share a code (one per bit, say); a text row is
// the only row of its code, as it moves the pair's text. A row with a subclass index applies only
// while the record is in that subclass (see DxfRecordFrame); others apply everywhere.
template <class R>
struct DxfField {
    std::int16_t code = 0;
    DxfTake take = DxfTake::Real;
    std::int8_t subclass = -1;
    std::int16_t detail = 0;
    double fallback = 0.0;
    DxfFieldMember<R> member{static_cast<double R::*>(nullptr)};
};

template <class R>
constexpr DxfField<R> dxf_real(std::int16_t code, double R::*member) {
    return {code, DxfTake::Real, -1, 0, 0.0, member};
}
template <class R>
constexpr DxfField<R> dxf_real_or(std::int16_t code, double R::*member, double fallback) {
    return {code, DxfTake::RealOr, -1, 0, fallback, member};
}
template <class R>
constexpr DxfField<R> dxf_degrees(std::int16_t code, double R::*member) {
    return {code, DxfTake::Degrees, -1, 0, 0.0, member};
}
template <class R>
constexpr DxfField<R> dxf_degrees_or(std::int16_t code, double R::*member, double fallback) {
    return {code, DxfTake::DegreesOr, -1, 0, fallback, member};
}
template <class R, class I>
constexpr DxfField<R> dxf_short(std::int16_t code, I R::*member) {
    return {code, DxfTake::Short, -1, 0, 0.0, member};
}
template <class R>
constexpr DxfField<R> dxf_int32(std::int16_t code, std::int32_t R::*member) {
    return {code, DxfTake::Int32, -1, 0, 0.0, member};
}
template <class R>
constexpr DxfField<R> dxf_switch(std::int16_t code, bool R::*member) {
    return {code, DxfTake::Switch, -1, 0, 0.0, member};
}
template <class R>
constexpr DxfField<R> dxf_flag(std::int16_t code, bool R::*member) {
    return {code, DxfTake::Flag, -1, 0, 0.0, member};
}
template <class R>
constexpr DxfField<R> dxf_flag_or(std::int16_t code, bool R::*member, bool fallback) {
    return {code, DxfTake::FlagOr, -1, 0, fallback ? 1.0 : 0.0, member};
}
template <class R>
constexpr DxfField<R> dxf_bit(std::int16_t code, std::int16_t mask, bool R::*member) {
    return {code, DxfTake::Bit, -1, mask, 0.0, member};
}
template <class R, class H>
constexpr DxfField<R> dxf_handle(std::int16_t code, H R::*member) {
    return {code, DxfTake::Handle, -1, 0, 0.0, member};
}
template <class R>
constexpr DxfField<R> dxf_aci_color(std::int16_t code, EntityColor R::*member) {
    return {code, DxfTake::AciColor, -1, 0, 0.0, member};
}
template <class R>
constexpr DxfField<R> dxf_true_color(std::int16_t code, EntityColor R::*member) {
    return {code, DxfTake::TrueColor, -1, 0, 0.0, member};
}
template <class R, class P>
constexpr DxfField<R> dxf_coordinate(std::int16_t code, P R::*member, std::int16_t axis) {
    return {code, DxfTake::Coordinate, -1, axis, 0.0, member};
}
template <class R, class P>
constexpr DxfField<R> dxf_coordinate_or(std::int16_t code, P R::*member, std::int16_t axis, double fallback) {
    return {code, DxfTake::CoordinateOr, -1, axis, fallback, member};
}
template <class R, class P>
constexpr DxfField<R> dxf_point(std::int16_t x_code, P R::*member) {
    return {x_code, DxfTake::Point, -1, 0, 0.0, member};
}
template <class R>
constexpr DxfField<R> dxf_text(std::int16_t code, std::string R::*member) {
    return {code, DxfTake::Text, -1, 0, 0.0, member};
}
// The row, applied only in subclass `index` of the record's frame.
template <class R>
constexpr DxfField<R> dxf_in_subclass(std::int8_t index, DxfField<R> row) {
    row.subclass = index;
    return row;
}

// Whether the row's take can fill its member.
template <class R>
constexpr bool dxf_field_valid(const DxfField<R>& row) {
    return visit_named_member(
        [&](auto member) {
            using M = std::remove_cvref_t<decltype(std::declval<R&>().*member)>;
            constexpr bool point =
                std::is_same_v<M, Point2> || std::is_same_v<M, Point3> || std::is_same_v<M, Vector3>;
            if (member == nullptr) return false;
            switch (row.take) {
                case DxfTake::Real:
                case DxfTake::RealOr:
                case DxfTake::Degrees:
                case DxfTake::DegreesOr:
                    return std::is_same_v<M, double>;
                case DxfTake::Short:
                    return std::is_integral_v<M> && !std::is_same_v<M, bool> && !std::is_same_v<M, Handle>;
                case DxfTake::Int32:
                    return std::is_same_v<M, std::int32_t>;
                case DxfTake::Switch:
                case DxfTake::Flag:
                case DxfTake::FlagOr:
                case DxfTake::Bit:
                    return std::is_same_v<M, bool>;
                case DxfTake::Handle:
                    return std::is_same_v<M, Handle> || std::is_same_v<M, std::optional<Handle>>;
                case DxfTake::AciColor:
                case DxfTake::TrueColor:
                    return std::is_same_v<M, EntityColor>;
                case DxfTake::Coordinate:
                case DxfTake::CoordinateOr:
                    return point && row.detail >= 0 && row.detail <= (std::is_same_v<M, Point2> ? 1 : 2);
                case DxfTake::Point:
                    return point;
                case DxfTake::Text:
                    return std::is_same_v<M, std::string>;
            }
            return false;
        },
        row.member);
}

// Applies the pair to the member of one row that is not a Point row. A value of the wrong kind
// leaves the member as it was, except for the takes with a fallback.
template <class R>
void dxf_apply_field(const DxfField<R>& row, R& record, DxfPair& pair) {
    visit_named_member(
        [&](auto member) {
            auto& target = record.*member;
            using M = std::remove_cvref_t<decltype(target)>;
            const DxfNumber& number = pair.number;
            if constexpr (std::is_same_v<M, double>) {
                const auto v = number.as_double();
                switch (row.take) {
                    case DxfTake::Real:
                        if (v) target = *v;
                        break;
                    case DxfTake::RealOr:
                        target = v ? *v : row.fallback;
                        break;
                    case DxfTake::Degrees:
                        if (v) target = *v * DXF_DEGREES_TO_RADIANS;
                        break;
                    default:
                        target = v ? *v * DXF_DEGREES_TO_RADIANS : row.fallback;
                        break;
                }
            } else if constexpr (std::is_same_v<M, bool>) {
                if (row.take == DxfTake::Flag) {
                    dxf_take_flag(target, pair);
                } else if (row.take == DxfTake::FlagOr) {
                    const auto v = number.as_bool();
                    target = v ? *v : row.fallback != 0.0;
                } else if (const auto v = number.as_i16()) {
                    target = row.take == DxfTake::Bit ? (*v & row.detail) != 0 : *v != 0;
                }
            } else if constexpr (std::is_same_v<M, Handle>) {
                dxf_take_handle(target, pair);
            } else if constexpr (std::is_same_v<M, std::optional<Handle>>) {
                if (const auto h = dxf_handle_as_read(pair.text)) target = *h;
            } else if constexpr (std::is_same_v<M, std::int32_t>) {
                if (const auto v = number.as_i32()) target = *v;
            } else if constexpr (std::is_integral_v<M>) {
                if (const auto v = number.as_i16()) target = static_cast<M>(*v);
            } else if constexpr (std::is_same_v<M, EntityColor>) {
                if (row.take == DxfTake::AciColor) {
                    dxf_take_aci_color(target, pair);
                } else {
                    dxf_take_true_color(target, pair);
                }
            } else if constexpr (std::is_same_v<M, std::string>) {
                target = std::move(pair.text);
            } else {
                double* axis = row.detail == 0 ? &target.x : &target.y;
                if constexpr (!std::is_same_v<M, Point2>) {
                    if (row.detail == 2) axis = &target.z;
                }
                if (const auto v = number.as_double()) {
                    *axis = *v;
                } else if (row.take == DxfTake::CoordinateOr) {
                    *axis = row.fallback;
                }
            }
        },
        row.member);
}

// The rows of one record type, with an index of their codes sorted at compile time. Build it with
// `dxf_field_table<R>({rows...})` into a constexpr variable and read records with
// `DxfFieldState<TABLE>`.
template <class R, std::size_t N>
struct DxfFieldTable {
    using Record = R;
    static constexpr std::size_t MAX_ENTRIES = 3 * N;

    // One code of a row: Point rows have three (X, Y, Z), the others one.
    struct Entry {
        std::int16_t code = 0;
        std::uint8_t row = 0;
        std::uint8_t axis = 0;
    };

    std::array<DxfField<R>, N> rows{};
    std::array<Entry, MAX_ENTRIES> entries{};  // sorted by code, rows in table order within a code
    std::size_t entry_count = 0;
    std::array<std::uint8_t, N> point_slot{};  // the accumulator of each Point row
    std::size_t point_count = 0;
    std::int16_t lowest = 0;
    std::int16_t highest = -1;

    // The first entry of the code; `entry_count` when there is none.
    constexpr std::size_t first_entry(std::int32_t code) const {
        std::size_t lo = 0;
        std::size_t hi = entry_count;
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            if (entries[mid].code < code) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        return lo < entry_count && entries[lo].code == code ? lo : entry_count;
    }
};

template <class R, std::size_t N>
consteval DxfFieldTable<R, N> dxf_field_table(const DxfField<R> (&rows)[N]) {
    static_assert(N > 0 && N < 256, "a table holds 1 to 255 rows");
    DxfFieldTable<R, N> table;
    for (std::size_t i = 0; i < N; ++i) {
        if (!dxf_field_valid(rows[i])) throw "a row's take cannot fill its member";
        table.rows[i] = rows[i];
        const bool point = rows[i].take == DxfTake::Point;
        if (point) table.point_slot[i] = static_cast<std::uint8_t>(table.point_count++);
        for (int axis = 0; axis < (point ? 3 : 1); ++axis) {
            typename DxfFieldTable<R, N>::Entry entry{static_cast<std::int16_t>(rows[i].code + 10 * axis),
                                                      static_cast<std::uint8_t>(i),
                                                      static_cast<std::uint8_t>(axis)};
            // Insertion keeps rows of one code in table order.
            std::size_t at = table.entry_count++;
            while (at > 0 && table.entries[at - 1].code > entry.code) {
                table.entries[at] = table.entries[at - 1];
                --at;
            }
            table.entries[at] = entry;
        }
    }
    table.lowest = table.entries[0].code;
    table.highest = table.entries[table.entry_count - 1].code;
    return table;
}

// The same for rows gathered in a std::array (see `dxf_join_rows`).
template <class R, std::size_t N>
consteval DxfFieldTable<R, N> dxf_field_table(const std::array<DxfField<R>, N>& rows) {
    DxfField<R> list[N];
    for (std::size_t i = 0; i < N; ++i)
        list[i] = rows[i];
    return dxf_field_table(list);
}

// Two lists of rows as one, for a table that shares rows with another record's.
template <class R, std::size_t A, std::size_t B>
constexpr std::array<DxfField<R>, A + B> dxf_join_rows(const std::array<DxfField<R>, A>& a,
                                                       const std::array<DxfField<R>, B>& b) {
    std::array<DxfField<R>, A + B> rows{};
    for (std::size_t i = 0; i < A; ++i)
        rows[i] = a[i];
    for (std::size_t i = 0; i < B; ++i)
        rows[A + i] = b[i];
    return rows;
}

// ---- Rows of a shared record layout -------------------------------------------------------------
//
// The DXF column of a layout of core/model/record_layout.h: every `DwgField<R>` row with a group
// code becomes a field row whose take its member's type implies:
//   double                       a real (in degrees, stored in radians, for a row whose DXF form
//                                says so)
//   Point2, Point3, Vector3      a whole point from the group and the groups 10 and 20 above it
//   std::string                  the text as read
//   bool                         a boolean value in groups 290-299, a switch elsewhere
//   std::int32_t                 a 32-bit integer
//   std::uint8_t, int16, uint16  a 16-bit integer
//   Handle, optional Handle      a handle text as read (rows with a handle code only)
// A group on a row whose member has no take of one group does not compile: a colour (DXF gives it
// in several groups, 62, 420 and 430), 32-bit unsigned and 64-bit integers, a row without a
// member. Such a row keeps DXF_NO_GROUP and the reader takes its groups in code. Rows that fill
// one member from one group (the forms of a field in different versions) become one row; the
// version range has no DXF meaning.

template <class R>
consteval DxfField<R> dxf_field_of_layout_row(const DwgField<R>& row) {
    const std::int16_t group = row.dxf_group;
    return visit_member(
        [&](auto member) -> DxfField<R> {
            if constexpr (std::is_same_v<decltype(member), std::monostate>) {
                throw "a row with a DXF group names no member";
            } else {
                using M = std::remove_cvref_t<decltype(std::declval<R&>().*member)>;
                if (row.dxf_form == DxfGroupForm::Degrees && !std::is_same_v<M, double>)
                    throw "only a real member takes its DXF group in degrees";
                if constexpr (std::is_same_v<M, double>) {
                    return row.dxf_form == DxfGroupForm::Degrees ? dxf_degrees(group, member)
                                                                 : dxf_real(group, member);
                } else if constexpr (std::is_same_v<M, Point2> || std::is_same_v<M, Point3> ||
                                     std::is_same_v<M, Vector3>) {
                    return dxf_point(group, member);
                } else if constexpr (std::is_same_v<M, std::string>) {
                    return dxf_text(group, member);
                } else if constexpr (std::is_same_v<M, bool>) {
                    return group >= 290 && group <= 299 ? dxf_flag(group, member) : dxf_switch(group, member);
                } else if constexpr (std::is_same_v<M, std::int32_t>) {
                    return dxf_int32(group, member);
                } else if constexpr (std::is_same_v<M, std::uint8_t> || std::is_same_v<M, std::int16_t> ||
                                     std::is_same_v<M, std::uint16_t>) {
                    return dxf_short(group, member);
                } else if constexpr (std::is_same_v<M, std::optional<Handle>> || std::is_same_v<M, Handle>) {
                    if (dwg_value_kind(row.code) != DwgValueKind::Handle)
                        throw "a 64-bit integer has no DXF take";
                    return dxf_handle(group, member);
                } else {
                    throw "a row's member has no DXF take of one group: give it DXF_NO_GROUP";
                }
            }
        },
        row.target);
}

// Whether an earlier row of the layout fills the same member from the same group.
template <class R, std::size_t N>
consteval bool dxf_layout_row_repeated(const DwgField<R> (&layout)[N], std::size_t i) {
    for (std::size_t j = 0; j < i; ++j) {
        if (layout[j].dxf_group == layout[i].dxf_group && layout[j].target == layout[i].target &&
            layout[j].dxf_form == layout[i].dxf_form)
            return true;
    }
    return false;
}

template <class R, std::size_t N>
consteval std::size_t dxf_layout_group_count(const DwgField<R> (&layout)[N]) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < N; ++i)
        if (layout[i].dxf_group != DXF_NO_GROUP && !dxf_layout_row_repeated(layout, i)) ++count;
    return count;
}

// The field rows of a layout's rows with a group code, in layout order; join further rows to them
// with `dxf_join_rows` and build the table with `dxf_field_table`.
template <const auto& LAYOUT>
consteval auto dxf_rows_of_layout() {
    using R = typename std::remove_cvref_t<decltype(LAYOUT[0])>::Record;
    constexpr std::size_t COUNT = dxf_layout_group_count(LAYOUT);
    static_assert(COUNT > 0, "a layout without DXF groups has no DXF rows");
    std::array<DxfField<R>, COUNT> rows{};
    std::size_t at = 0;
    for (std::size_t i = 0; i < std::size(LAYOUT); ++i)
        if (LAYOUT[i].dxf_group != DXF_NO_GROUP && !dxf_layout_row_repeated(LAYOUT, i))
            rows[at++] = dxf_field_of_layout_row(LAYOUT[i]);
    return rows;
}

// The field table of a layout's rows with a group code.
template <const auto& LAYOUT>
consteval auto dxf_field_table_of_layout() {
    return dxf_field_table(dxf_rows_of_layout<LAYOUT>());
}

// The walker: the state of one record read by `TABLE` (the accumulators of its points). Pairs go
// in through `take`; `store` writes the points at the end of the record.
template <const auto& TABLE>
struct DxfFieldState {
    using Table = std::remove_cvref_t<decltype(TABLE)>;
    using Record = typename Table::Record;

    std::array<DxfPointAccumulator, TABLE.point_count> points{};

    // Applies every row of the pair's code that is open in `subclass` (the frame's subclass
    // index); false when there is none, so that the caller can hand the pair on.
    bool take(Record& record, DxfPair& pair, int subclass = -1) {
        const std::int32_t code = pair.code;
        if (code < TABLE.lowest || code > TABLE.highest) return false;
        bool taken = false;
        for (std::size_t i = TABLE.first_entry(code); i < TABLE.entry_count && TABLE.entries[i].code == code;
             ++i) {
            const auto& entry = TABLE.entries[i];
            const DxfField<Record>& row = TABLE.rows[entry.row];
            if (row.subclass >= 0 && row.subclass != subclass) continue;
            taken = true;
            if (row.take == DxfTake::Point) {
                points[TABLE.point_slot[entry.row]].take_axis(entry.axis, pair);
            } else {
                dxf_apply_field(row, record, pair);
            }
        }
        return taken;
    }

    // Writes each point that holds an X and a Y into its member.
    void store(Record& record) const {
        if constexpr (TABLE.point_count > 0) {
            for (std::size_t i = 0; i < TABLE.rows.size(); ++i) {
                const DxfField<Record>& row = TABLE.rows[i];
                if (row.take != DxfTake::Point) continue;
                visit_named_member(
                    [&](auto member) {
                        using M = std::remove_cvref_t<decltype(record.*member)>;
                        if constexpr (std::is_same_v<M, Point2> || std::is_same_v<M, Point3> ||
                                      std::is_same_v<M, Vector3>) {
                            dxf_store_point(points[TABLE.point_slot[i]], record.*member);
                        }
                    },
                    row.member);
            }
        }
    }
};

// Applies the pair to a record of a table without Point rows.
template <const auto& TABLE>
bool dxf_take_fields(typename DxfFieldState<TABLE>::Record& record, DxfPair& pair, int subclass = -1) {
    static_assert(TABLE.point_count == 0, "a table with points needs a DxfFieldState per record");
    DxfFieldState<TABLE> state;
    return state.take(record, pair, subclass);
}

}  // namespace cad
