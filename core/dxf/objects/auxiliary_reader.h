#pragma once
// The auxiliary-object reader's shared parts: the collected values of one object with the takes
// every kind reads them by, the walker of plain field rows, and the readers of each family of
// kinds (one source file per family).
//
// Every take removes the next queued value of its (subclass marker, code), so that the n-th field
// of a code receives the n-th value of that code under the marker. A value that is absent or does
// not parse gives 0, 0.0, false, the empty text, handle 0, the point (0, 0, 0) or the colour of
// number 0. Lists are read to their clamped counts, but the elements that take no value at all
// number at most the object's pairs in total: past that a list ends, so that what is kept follows
// the size of the file.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/dxf/dxf_fields.h"
#include "core/dxf/objects/dxf_group_values.h"
#include "core/model/objects/auxiliary_objects.h"
#include "core/platform/unicode.h"

namespace cad {

// Counts read from the file are clamped to this unless a kind says otherwise.
inline constexpr std::int32_t AUXILIARY_COUNT_CAP = 100000;

class AuxiliaryValues {
public:
    DxfRecordValues values;

    // Starts the padding budget at the object's pair count.
    void set_pair_count(std::size_t pairs) { padding_left_ = pairs; }

    std::optional<std::string_view> take(std::string_view marker, std::int32_t code) {
        auto text = values.take_first(marker, code);
        if (text) ++taken_;
        return text;
    }
    std::string text(std::string_view marker, std::int32_t code) {
        count_take(marker, code);
        return dxf_values_take_text(values, marker, code);
    }
    std::int16_t i16(std::string_view marker, std::int32_t code) {
        count_take(marker, code);
        return dxf_values_take_i16(values, marker, code);
    }
    std::int32_t i32(std::string_view marker, std::int32_t code) {
        count_take(marker, code);
        return dxf_values_take_i32(values, marker, code);
    }
    std::int64_t i64(std::string_view marker, std::int32_t code) {
        count_take(marker, code);
        return dxf_values_take_i64(values, marker, code);
    }
    // The texts of every code-310 chunk of the marker, in file order.
    std::vector<std::string> binary(std::string_view marker) {
        std::vector<std::string> chunks = dxf_values_take_binary(values, marker);
        taken_ += chunks.size();
        return chunks;
    }
    // A 32-bit integer, true when not 0.
    bool flag(std::string_view marker, std::int32_t code) { return i32(marker, code) != 0; }
    // The low 8 bits of a 16-bit integer.
    std::uint8_t byte(std::string_view marker, std::int32_t code) {
        return static_cast<std::uint8_t>(i16(marker, code));
    }
    double f64(std::string_view marker, std::int32_t code) {
        count_take(marker, code);
        return dxf_values_take_f64(values, marker, code);
    }
    Handle handle(std::string_view marker, std::int32_t code) {
        count_take(marker, code);
        return dxf_values_take_handle(values, marker, code);
    }
    EntityColor colour(std::string_view marker, std::int32_t code) {
        return color_from_aci(i16(marker, code));
    }
    Point3 point3(std::string_view marker, std::int32_t code) {
        Point3 p;
        p.x = f64(marker, code);
        p.y = f64(marker, code + 10);
        p.z = f64(marker, code + 20);
        return p;
    }
    std::pair<double, double> point2(std::string_view marker, std::int32_t code) {
        const double x = f64(marker, code);
        const double y = f64(marker, code + 10);
        return {x, y};
    }
    // A count from the file clamped to 0 .. `cap`.
    std::size_t count(std::string_view marker, std::int32_t code, std::int32_t cap = AUXILIARY_COUNT_CAP) {
        return static_cast<std::size_t>(std::clamp(i32(marker, code), 0, cap));
    }

    // Reads up to `count` elements with `read_one(std::size_t index)`; an element that took no
    // value spends one unit of the padding budget, and the list ends when none is left (that
    // element is dropped by `drop_last`).
    template <class ReadOne, class DropLast>
    void read_list(std::size_t count, ReadOne&& read_one, DropLast&& drop_last) {
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t before = taken_;
            read_one(i);
            if (taken_ != before) continue;
            if (padding_left_ == 0) {
                drop_last();
                return;
            }
            --padding_left_;
        }
    }
    // The same for a vector whose elements `read_one()` returns.
    template <class T, class ReadOne>
    void read_into(std::vector<T>& list, std::size_t count, ReadOne&& read_one) {
        read_list(
            count, [&](std::size_t) { list.push_back(read_one()); }, [&] { list.pop_back(); });
    }

private:
    // Counts the value that a take of (marker, code) is about to consume, if there is one.
    void count_take(std::string_view marker, std::int32_t code) {
        if (dxf_values_find_queue(values, marker, code)) ++taken_;
    }

    std::size_t taken_ = 0;
    std::size_t padding_left_ = 0;
};

// Applies plain field rows in order, each taking the next queued value of its code under `marker`.
// Rows take reals, 16- and 32-bit integers, flags (true when the integer is not 0), handles
// (trimmed; 0 when not a handle), colour numbers, whole points and texts.
template <class R, std::size_t N>
void aux_take_rows(AuxiliaryValues& v, std::string_view marker, R& record,
                   const std::array<DxfField<R>, N>& rows) {
    for (const DxfField<R>& row : rows) {
        visit_named_member(
            [&](auto member) {
                auto& target = record.*member;
                using M = std::remove_cvref_t<decltype(target)>;
                if constexpr (std::is_same_v<M, Point3>) {
                    target = v.point3(marker, row.code);
                } else if constexpr (std::is_same_v<M, Handle>) {
                    target = v.handle(marker, row.code);
                } else if constexpr (std::is_same_v<M, EntityColor>) {
                    target = v.colour(marker, row.code);
                } else if constexpr (std::is_same_v<M, std::string>) {
                    target = v.text(marker, row.code);
                } else if constexpr (std::is_same_v<M, double>) {
                    target = v.f64(marker, row.code);
                } else if constexpr (std::is_same_v<M, bool>) {
                    target = v.flag(marker, row.code);
                } else if constexpr (std::is_same_v<M, std::int32_t>) {
                    target = v.i32(marker, row.code);
                } else if constexpr (std::is_same_v<M, std::uint8_t>) {
                    target = v.byte(marker, row.code);
                } else if constexpr (std::is_same_v<M, std::int16_t>) {
                    target = v.i16(marker, row.code);
                }
                // The row builder makes no rows of the other member types.
            },
            row.member);
    }
}

// A record read by its plain field rows alone.
template <class R, std::size_t N>
R aux_read_rows(AuxiliaryValues& v, std::string_view marker, const std::array<DxfField<R>, N>& rows) {
    R record;
    aux_take_rows(v, marker, record, rows);
    return record;
}

// A row whose take follows from the member's type.
template <class R, class M>
constexpr DxfField<R> aux_row(std::int16_t code, M R::*member) {
    static_assert(
        std::is_same_v<M, double> || std::is_same_v<M, std::int32_t> || std::is_same_v<M, std::int16_t> ||
            std::is_same_v<M, std::uint8_t> || std::is_same_v<M, bool> || std::is_same_v<M, Handle> ||
            std::is_same_v<M, EntityColor> || std::is_same_v<M, Point3> || std::is_same_v<M, std::string>,
        "a row's member has no auxiliary take");
    DxfTake take = DxfTake::Text;
    if constexpr (std::is_same_v<M, double>) take = DxfTake::Real;
    if constexpr (std::is_same_v<M, std::int32_t>) take = DxfTake::Int32;
    if constexpr (std::is_same_v<M, std::int16_t> || std::is_same_v<M, std::uint8_t>) take = DxfTake::Short;
    if constexpr (std::is_same_v<M, bool>) take = DxfTake::Flag;
    if constexpr (std::is_same_v<M, Handle>) take = DxfTake::Handle;
    if constexpr (std::is_same_v<M, EntityColor>) take = DxfTake::AciColor;
    if constexpr (std::is_same_v<M, Point3>) take = DxfTake::Point;
    return DxfField<R>{code, take, -1, 0, 0.0, member};
}

// The position of a kind in `AuxiliaryData`, which the name table stores.
template <class T, std::size_t I = 0>
constexpr std::size_t aux_kind() {
    if constexpr (std::is_same_v<std::variant_alternative_t<I, AuxiliaryVariant>, T>) {
        return I;
    } else {
        return aux_kind<T, I + 1>();
    }
}

// The families: each reads the kinds it knows (by their position in `AuxiliaryData`), none for
// another kind.
std::optional<AuxiliaryData> dxf_read_render_sun_kind(AuxiliaryValues& v, std::size_t kind);
std::optional<AuxiliaryData> dxf_read_pointcloud_section_kind(AuxiliaryValues& v, std::size_t kind);
std::optional<AuxiliaryData> dxf_read_view_rep_kind(AuxiliaryValues& v, std::size_t kind);
std::optional<AuxiliaryData> dxf_read_data_path_kind(AuxiliaryValues& v, std::size_t kind);

// `dxf_read_render_settings`: rows 1 to 9 of the common part, row 10 when `read_fifth_flag`.
RenderSettingsCommon dxf_read_render_settings(AuxiliaryValues& v, bool read_fifth_flag);
PointCloudDefData dxf_read_pointcloud_def(AuxiliaryValues& v, std::string_view marker);
std::vector<ColorMapScheme> dxf_read_pointcloud_colormap(AuxiliaryValues& v);

}  // namespace cad
