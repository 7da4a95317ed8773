#pragma once
// The lookups of the dynamic-block builders on one subclass of an object's collected pairs, and the
// parses of single texts their lists use. Numbers read the trimmed text; an invalid text gives none
// (left out of a list) or 0 (a single value).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/dxf/objects/dxf_subclass_record.h"
#include "core/model/objects/dynamic_block.h"

namespace cad {

// The index of `T` among the alternatives of the variant `V`.
template <class T, class V, std::size_t I = 0>
constexpr std::size_t variant_index_of() {
    if constexpr (I == std::variant_size_v<V>) {
        static_assert(I != std::variant_size_v<V>, "not an alternative");
        return I;
    } else if constexpr (std::is_same_v<std::variant_alternative_t<I, V>, T>) {
        return I;
    } else {
        return variant_index_of<T, V, I + 1>();
    }
}

// The index of a payload in DynamicBlockData.
template <class T>
inline constexpr std::size_t DYNAMIC_BLOCK_KIND = variant_index_of<T, DynamicBlockVariant>();

std::optional<std::int32_t> dxf_plain_i32(std::string_view text);
std::optional<std::int16_t> dxf_plain_i16(std::string_view text);
std::optional<std::uint64_t> dxf_plain_u64(std::string_view text);
std::optional<double> dxf_plain_f64(std::string_view text);

class DynamicBlockValues {
public:
    DynamicBlockValues(const DxfSubclassRecord& record, std::string_view subclass)
        : map_(record.subclasses), subclass_(subclass) {}

    std::vector<std::string_view> all(std::int32_t code) const;
    // The subclass's pairs in file order.
    std::vector<std::pair<std::int32_t, std::string_view>> pairs() const;
    std::optional<std::string_view> last(std::int32_t code) const { return map_.last(subclass_, code); }
    std::string last_text(std::int32_t code) const;
    std::int32_t last_i32(std::int32_t code) const;
    std::int32_t last_plain_i32(std::int32_t code) const { return last_i32(code); }
    double last_f64(std::int32_t code) const;
    Handle last_handle(std::int32_t code) const;
    Point3 last_point3(std::int32_t code) const;
    // Every value of the code that parses, in file order.
    std::vector<std::int32_t> valid_i32s(std::int32_t code) const;
    std::vector<double> valid_f64s(std::int32_t code) const;
    // The bytes of every 310 in file order, and the same split into runs of consecutive 310 pairs.
    std::vector<std::uint8_t> binary() const;
    std::vector<std::vector<std::uint8_t>> binary_runs() const;

private:
    const DxfSubclassMap& map_;
    std::string_view subclass_;
};

// How the curves of history nodes are read: decoded by `decoder` (the DWG side's, which the caller
// of the read hands in) for a drawing of `version`; without one a curve keeps its type code, bit
// count and bytes.
struct DxfCurveDecoding {
    EmbeddedEntityDecoder decoder = nullptr;
    DwgVersion version = DwgVersion::Unknown;
};

// The solid-history payloads (kinds of `DynamicBlockData`), each from its own subclass `marker`.
DynamicBlockData dxf_build_solid_history(const DxfSubclassRecord& record, std::size_t kind,
                                         std::string_view marker, const DxfCurveDecoding& curves);

}  // namespace cad
