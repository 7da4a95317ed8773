/*
 * Builds one constant table of function pointers per entity kind and binds entities to it. Each
 * table entry casts an untyped record pointer back to its kind and forwards to that kind's
 * functions, so a table must only ever be paired with a record of its own kind. entity_as_shape
 * makes that pair by visiting the variant; translate_entity calls the kind's overload without a
 * table.
 */
#include "core/shape/entity_shape.h"

#include "core/model/entity_names.h"
#include "core/shape/kind_transform_dispatch.h"

#include <type_traits>
#include <utility>
#include <variant>

namespace cad {

namespace {

template <class K>
EntityCommon& common_of_kind(K& record) {
    // A dimension reaches its common data through base(), the other kinds through a direct member.
    if constexpr (std::is_same_v<K, Dimension>) {
        return record.base().common;
    } else {
        return record.common;
    }
}

template <class K>
const EntityCommon& common_of_kind(const K& record) {
    if constexpr (std::is_same_v<K, Dimension>) {
        return record.base().common;
    } else {
        return record.common;
    }
}

template <class K>
constexpr bool has_attribute_flag = std::is_same_v<K, Attribute> || std::is_same_v<K, AttributeDefinition>;

template <class K>
requires HasShapeOperations<K>
constexpr ShapeOperations operations_of() {
    // The entries are positional and must follow the member order of ShapeOperations. The last two
    // share a signature, so swapping them would still compile.
    return {
        [](void* record) -> EntityCommon& { return common_of_kind(*static_cast<K*>(record)); },
        [](const void* record) -> const EntityCommon& {
            return common_of_kind(*static_cast<const K*>(record));
        },
        [](const void* record) -> bool {
            const K& k = *static_cast<const K*>(record);
            if constexpr (has_attribute_flag<K>) {
                // Either flag hides an attribute. EntityShape::set_invisible writes only the
                // common one, so clearing it leaves an attribute hidden while its own flag is set.
                return k.common.invisible || k.invisible;
            } else {
                return common_of_kind(k).invisible;
            }
        },
        [](const void* record) -> BoundingBox { return kind_bounding_box(*static_cast<const K*>(record)); },
        [](void* record, const Vector3& offset) { kind_translate(*static_cast<K*>(record), offset); },
        [](const void* record) -> std::string_view {
            return entity_form_name_of(*static_cast<const K*>(record)).type_name;
        },
        [](void* record, const Matrix4& m) { kind_transform_of(*static_cast<K*>(record), m); },
        [](void* record, const Matrix4& m) { kind_transform_mirrored_of(*static_cast<K*>(record), m); },
    };
}

// The tables have static storage, so a shape can keep a plain pointer to one without owning it.
template <class K>
constexpr ShapeOperations KIND_OPERATIONS = operations_of<K>();

template <class Variant>
struct AllKindsHaveOperations;
template <class... K>
struct AllKindsHaveOperations<std::variant<K...>> {
    // The fold checks each alternative of the variant, so one kind lacking an operation makes the
    // whole value false.
    static constexpr bool value = (HasShapeOperations<K> && ...);
    static constexpr bool transforms = (HasKindTransform<K> && ...);
};
static_assert(AllKindsHaveOperations<EntityVariant>::value, "every entity kind needs its shape operations");
static_assert(AllKindsHaveOperations<EntityVariant>::transforms,
              "every entity kind needs its matrix transform");

}  // namespace

EntityShape entity_as_shape(Entity& entity) {
    return std::visit(
        [](auto& record) {
            using K = std::remove_cvref_t<decltype(record)>;
            // The record address lies inside the entity's variant; the view must not be used after
            // the entity is destroyed or takes another kind.
            return EntityShape(&KIND_OPERATIONS<K>, &record);
        },
        entity.as_variant());
}

ConstEntityShape entity_as_shape(const Entity& entity) {
    return std::visit(
        [](const auto& record) {
            using K = std::remove_cvref_t<decltype(record)>;
            return ConstEntityShape(&KIND_OPERATIONS<K>, &record);
        },
        entity.as_variant());
}

void translate_entity(Entity& entity, const Vector3& offset) {
    std::visit([&offset](auto& record) { kind_translate(record, offset); }, entity.as_variant());
}

}  // namespace cad
