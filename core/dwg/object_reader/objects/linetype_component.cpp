#include "core/dwg/object_reader/objects/linetype_component.h"

namespace cad {

// Placeholder until the complex-linetype layouts are read: every name is declined.
std::optional<LinetypeComponentPayload> decode_linetype_component(DwgStreamSet&, std::string_view) {
    return std::nullopt;
}

}  // namespace cad
