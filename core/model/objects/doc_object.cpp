#include "core/model/objects/doc_object.h"

#include <type_traits>

namespace cad {

namespace {

template <class T>
concept HasXdictionary = requires(const T& t) {
    { t.xdictionary } -> std::convertible_to<std::optional<Handle>>;
};

}  // namespace

Handle object_handle(const DocObject& object) {
    return std::visit([](const auto& o) { return o.handle; }, object);
}

Handle object_owner(const DocObject& object) {
    return std::visit([](const auto& o) { return o.owner; }, object);
}

void set_object_handle(DocObject& object, Handle handle) {
    std::visit([handle](auto& o) { o.handle = handle; }, object);
}

void set_object_owner(DocObject& object, Handle owner) {
    std::visit([owner](auto& o) { o.owner = owner; }, object);
}

std::optional<Handle> object_xdictionary(const DocObject& object) {
    return std::visit(
        [](const auto& o) -> std::optional<Handle> {
            if constexpr (HasXdictionary<std::decay_t<decltype(o)>>) {
                return o.xdictionary;
            } else {
                return std::nullopt;
            }
        },
        object);
}

}  // namespace cad
