#pragma once
// Attribute and block-name tests on block references, and the link ids of extended data, shared by
// the wire index and the circuit plan.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/entities/block_refs.h"
#include "core/model/packed_extended_data.h"

namespace cad {

// The trimmed value of the first attribute whose trimmed tag is `tag` (ASCII case ignored); none
// when there is no such attribute or its value is blank.
std::optional<std::string> insert_tag_value(const Insert& insert, std::string_view tag);

// Whether the reference's trimmed block name is `name` (ASCII case ignored).
bool insert_block_name_is(const Insert& insert, std::string_view name);

// The value of the second 32-bit integer (1071) item of an extended-data application, the link id
// of "linelinkblk" and "LinkPoint" data; none when it holds fewer than two.
std::optional<std::int32_t> second_int32(const XDataApplicationView& application);

}  // namespace cad
