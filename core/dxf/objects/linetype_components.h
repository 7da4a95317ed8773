#pragma once
// Complex-linetype objects (LSDEFINITION and the five component names), read from their raw
// record: the fields are taken out of the record's groups by subclass marker and group code, and
// the groups no field takes are kept.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/dxf/dxf_pair_reader.h"
#include "core/dxf/objects/dxf_raw_group_value.h"
#include "core/model/objects/linetype_component.h"

namespace cad {

// The raw groups of one object with the ones a field has taken marked.
class DxfLsValues {
public:
    explicit DxfLsValues(std::vector<DxfRawGroupValue> values)
        : values_(std::move(values)), taken_(values_.size(), false) {}

    // Takes the first untaken group of the marker (exact) and code; none when there is none.
    const DxfRawGroupValue::Value* take(std::string_view marker, std::int32_t code);
    // Takes every untaken group of the marker and code, in file order.
    std::vector<const DxfRawGroupValue::Value*> collect(std::string_view marker, std::int32_t code);
    // The groups no take consumed, in file order.
    std::vector<DxfRawGroupValue> remaining() const;

private:
    std::vector<DxfRawGroupValue> values_;
    std::vector<bool> taken_;
};

Result<LinetypeComponent> dxf_read_linetype_components(DxfPairReader& reader, std::string_view name);

}  // namespace cad
