/*
 * Reaches an entity's common data and DXF type name by visiting its variant, so a new kind needs
 * either a `common` member or a branch of its own here. Type names come from the table in
 * entity_names.h, by kind and form. The references returned point into the entity and last no
 * longer than the record it holds.
 */
#include "core/model/entity.h"

#include <type_traits>

#include "core/model/entity_names.h"
#include "core/model/variant_record_members.h"

namespace cad {

namespace {

template <class Record>
EntityCommon& common_of_record(Record& record) {
    if constexpr (std::is_same_v<std::remove_const_t<Record>, Dimension>) {
        return record.base().common;
    } else {
        return record.common;
    }
}

template <class Record>
const EntityCommon& common_of_record(const Record& record) {
    if constexpr (std::is_same_v<Record, Dimension>) {
        return record.base().common;
    } else {
        return record.common;
    }
}

}  // namespace

EntityCommon& entity_common(Entity& entity) {
    return std::visit([](auto& record) -> EntityCommon& { return common_of_record(record); },
                      entity.as_variant());
}

const EntityCommon& entity_common_of(const Entity& entity) {
    return std::visit([](const auto& record) -> const EntityCommon& { return common_of_record(record); },
                      entity.as_variant());
}

std::string_view dimension_kind_dxf_name(DimensionKind kind) {
    const auto form = static_cast<std::size_t>(kind);
    // Without this check `entity_form_name` would fall back to form 0, and a kind of 9 would read
    // as "DIMENSION_ALIGNED".
    if (form >= DIMENSION_KIND_COUNT) return {};
    return entity_form_name(EntityKind::Dimension, static_cast<std::uint8_t>(form)).type_name;
}

std::string_view entity_dxf_name(const Entity& entity) {
    return std::visit([](const auto& record) { return entity_form_name_of(record).type_name; },
                      entity.as_variant());
}

// Pairs with the `extern template` in entity.h, which keeps including files from instantiating it
// themselves.
template class VariantRecord<EntityVariant>;

}  // namespace cad
