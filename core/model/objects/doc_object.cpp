/*
 * Finds the ObjectCommon inside whichever kind a DocObject holds, and compiles the record's
 * members here so that sources including the header need only link to them.
 */
#include "core/model/objects/doc_object.h"

#include "core/model/variant_record_members.h"

namespace cad {

// Every alternative begins with its ObjectCommon.
const ObjectCommon& object_common(const DocObject& object) {
    return std::visit([](const auto& o) -> const ObjectCommon& { return o.common; }, object);
}

ObjectCommon& object_common(DocObject& object) {
    return std::visit([](auto& o) -> ObjectCommon& { return o.common; }, object);
}

template class VariantRecord<DocObjectVariant, VariantEquality::None>;

}  // namespace cad
