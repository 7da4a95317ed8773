#include "core/dwg/object_reader/objects/named_class/named_class_object.h"

namespace cad {

// Placeholder until the named-class layouts are read: every name is declined, so the chain goes
// on with its later steps.
std::optional<AuxiliaryData> decode_named_class_object(DwgStreamSet&, std::string_view, DwgFormatFamily,
                                                       DwgVersion) {
    return std::nullopt;
}

}  // namespace cad
