#pragma once
// The DWG walker of the record layouts of core/model/record_layout.h: reads the rows a version
// stores, in order, by their bit codes.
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
#include "core/model/record_layout.h"
#include "core/model/versions.h"

namespace cad {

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

// Reads the rows that the streams' version stores, in order, into `record`.
template <class R>
void dwg_read_fields(DwgStreamSet& streams, std::span<const DwgField<R>> rows, R& record) {
    const DwgVersion version = streams.header.version;
    for (const DwgField<R>& row : rows) {
        if (!row.versions.contains(version)) continue;
        const DwgCode code = row.code;
        visit_member(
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
