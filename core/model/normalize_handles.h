#pragma once
// Handle normalisation at the end of a DXF read: the next handle is lifted above every handle in
// use, colliding table handles, block begin/end handles and objects get fresh handles, references
// to renumbered objects are rewritten, and every entity gets an owner and a space.

#include "core/model/document.h"

namespace cad {

using HandleRenumbering = HandleMap<Handle>;

// Runs the normalisation over a finished document; reports nothing and cannot fail.
void normalize_handles(Document& document);

// Replaces `handle` by its new value when the renumbering holds it.
inline void remap_handle(const HandleRenumbering& renumbering, Handle& handle) {
    if (renumbering.empty()) return;
    const auto it = renumbering.find(handle);
    if (it != renumbering.end()) handle = it->second;
}

// Rewrites the references of one object that name renumbered objects.
void remap_object_references(DocObject& object, const HandleRenumbering& renumbering);
void remap_visibility_parameter(BlockVisibilityParameter& parameter, const HandleRenumbering& renumbering);

}  // namespace cad
