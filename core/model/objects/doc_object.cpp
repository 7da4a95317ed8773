#include "core/model/objects/doc_object.h"

#include <utility>

namespace cad {

// Every alternative begins with its ObjectCommon.
const ObjectCommon& object_common(const DocObject& object) {
    return std::visit([](const auto& o) -> const ObjectCommon& { return o.common; }, object);
}

ObjectCommon& object_common(DocObject& object) {
    return std::visit([](auto& o) -> ObjectCommon& { return o.common; }, object);
}

DocObject::DocObject(const DocObject& other) : DocObjectVariant(other.as_variant()) {}
DocObject::DocObject(DocObject&& other) noexcept : DocObjectVariant(std::move(other.as_variant())) {}
DocObject& DocObject::operator=(const DocObject& other) {
    as_variant() = other.as_variant();
    return *this;
}
DocObject& DocObject::operator=(DocObject&& other) noexcept {
    as_variant() = std::move(other.as_variant());
    return *this;
}
DocObject::~DocObject() = default;
bool operator==(const DocObject& a, const DocObject& b) {
    return a.as_variant() == b.as_variant();
}

}  // namespace cad
