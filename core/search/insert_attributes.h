#pragma once
// Attribute and block-name tests on block references, shared by the wire index and the circuit plan.

#include <optional>
#include <string>
#include <string_view>

#include "core/model/entities/block_refs.h"

namespace cad {

// The trimmed value of the first attribute whose trimmed tag is `tag` (ASCII case ignored); none
// when there is no such attribute or its value is blank.
std::optional<std::string> insert_tag_value(const Insert& insert, std::string_view tag);

// Whether the reference's trimmed block name is `name` (ASCII case ignored).
bool insert_block_name_is(const Insert& insert, std::string_view name);

}  // namespace cad
