/*
 * Holds any one non-graphical object in a closed variant, so that objects of different kinds can
 * be stored and passed as one type without a common base class. The accessors at the end work
 * whatever the kind is: each goes through object_common, which visits the active alternative and
 * returns a reference to its `common` member; the getters then copy one field out and the setters
 * write one in place. Fields particular to a kind are reached through the variant itself, with
 * std::visit or std::get_if. A new kind therefore needs a `common` member, a place in the list and
 * a new count.
 */
#pragma once
// DocObject: every non-graphical object of a drawing that is not a symbol-table record, as one of
// 36 alternatives in a fixed order.

#include <cstddef>
#include <optional>
#include <type_traits>
#include <variant>

#include "core/model/entities/table_content.h"
#include "core/model/handle.h"
#include "core/model/objects/assoc_object.h"
#include "core/model/objects/auxiliary_objects.h"
#include "core/model/objects/context_data.h"
#include "core/model/objects/dictionary.h"
#include "core/model/objects/dynamic_block.h"
#include "core/model/objects/field.h"
#include "core/model/objects/geo_data.h"
#include "core/model/objects/index_object.h"
#include "core/model/objects/layout.h"
#include "core/model/objects/linetype_component.h"
#include "core/model/objects/material.h"
#include "core/model/objects/object_common.h"
#include "core/model/objects/shell_objects.h"
#include "core/model/objects/simple_objects.h"
#include "core/model/objects/styles.h"
#include "core/model/objects/visual_style.h"
#include "core/model/objects/xrecord.h"
#include "core/model/sort_entities_table.h"
#include "core/model/variant_record.h"

namespace cad {

using DocObjectVariant = std::variant<Dictionary,                // 0
                                      Layout,                    // 1
                                      XRecord,                   // 2
                                      Group,                     // 3
                                      MLineStyle,                // 4
                                      ImageDefinition,           // 5
                                      UnderlayDefinition,        // 6
                                      PlotSettings,              // 7
                                      MLeaderStyle,              // 8
                                      TableStyle,                // 9
                                      TableContent,              // 10
                                      Scale,                     // 11
                                      ObjectContextData,         // 12
                                      SortEntitiesTable,         // 13
                                      DictionaryVariable,        // 14
                                      VisualStyle,               // 15
                                      Material,                  // 16
                                      ImageDefinitionReactor,    // 17
                                      GeoData,                   // 18
                                      SpatialFilter,             // 19
                                      RasterVariables,           // 20
                                      DbColor,                   // 21
                                      Placeholder,               // 22
                                      DictionaryWithDefault,     // 23
                                      WipeoutVariables,          // 24
                                      BlockVisibilityParameter,  // 25
                                      DynamicBlockObject,        // 26
                                      AssocObject,               // 27
                                      AuxiliaryObject,           // 28
                                      IndexObject,               // 29
                                      Field,                     // 30
                                      FieldList,                 // 31
                                      ThirdPartyObject,          // 32
                                      LinetypeComponent,         // 33
                                      ProxyObject,               // 34
                                      Unknown>;                  // 35

inline constexpr std::size_t DOC_OBJECT_ALTERNATIVES = std::variant_size_v<DocObjectVariant>;
// Indices run from 0 (Dictionary) to 35 (Unknown), which makes 36. Adding or removing a kind stops
// the build here until the number is changed, but swapping two kinds does not, although it changes
// their index().
static_assert(DOC_OBJECT_ALTERNATIVES == 36);
// Kinds with large values keep them in boxes, so that a record costs little whatever its kind.
static_assert(sizeof(DocObjectVariant) <= 192);

// Keeps each including source from instantiating these members itself. It must name the same
// arguments as the explicit instantiation in doc_object.cpp, or the link fails.
extern template class VariantRecord<DocObjectVariant, VariantEquality::None>;

// One object of a drawing: the variant itself (variant_record.h). Objects are not compared as a
// whole: most kinds have no ==.
struct DocObject : VariantRecord<DocObjectVariant, VariantEquality::None> {
    using VariantRecord::VariantRecord;
    using VariantRecord::operator=;
};
// A std::vector that grows moves its elements only if the move cannot throw; a copyable type whose
// move may throw is copied instead.
static_assert(NOTHROW_MOVABLE_RECORD<DocObject>);
// Fails if DocObject gains a data member of its own: shared fields belong in ObjectCommon.
static_assert(sizeof(DocObject) == sizeof(DocObjectVariant));

// The part every alternative begins with.
const ObjectCommon& object_common(const DocObject& object);
// The reference points into `object` and dies when another kind is assigned to it, so fetch it
// again after such a change.
ObjectCommon& object_common(DocObject& object);

// The object's own handle and its owner (0 = none).
inline Handle object_handle(const DocObject& object) {
    return object_common(object).handle;
}
inline Handle object_owner(const DocObject& object) {
    return object_common(object).owner;
}
// Changes only this record. Handles held elsewhere that refer to the object keep their old value,
// so the caller must update them.
inline void set_object_handle(DocObject& object, Handle handle) {
    object_common(object).handle = handle;
}
// Writes the child's side of the link only; a list of children kept by the old or new owner is not
// touched.
inline void set_object_owner(DocObject& object, Handle owner) {
    object_common(object).owner = owner;
}

// The object's extension dictionary; none when the file gives none.
inline std::optional<Handle> object_xdictionary(const DocObject& object) {
    // Returned as stored: an empty optional and one holding 0 remain different answers.
    return object_common(object).xdictionary;
}

}  // namespace cad
