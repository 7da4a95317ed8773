/*
 * Names an entity's DXF record, using the type name where the table has no record name, as for
 * "UNKNOWN".
 */
#include "core/model/entity_names.h"

namespace cad {

std::string_view entity_record_name(const Entity& entity) {
    return std::visit(
        [](const auto& record) {
            const EntityFormName& names = entity_form_name_of(record);
            return names.record_name.empty() ? names.type_name : names.record_name;
        },
        entity.as_variant());
}

}  // namespace cad
