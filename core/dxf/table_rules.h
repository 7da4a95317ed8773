#pragma once
// The shape that every record reader of the TABLES section follows, and the value rules the record
// readers share: handles, integers, switches, points, angles and colours taken from pairs.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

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
