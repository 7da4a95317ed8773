/*
 * Keeps the change counter in step with the stored objects: insertions, removals that find their
 * key and successful mutable lookups raise it, while misses in the other calls leave it alone.
 * Replaced or removed objects are moved out to the caller.
 */
#include "core/model/objects/object_map.h"

#include <utility>

namespace cad {

std::optional<DocObject> ObjectMap::insert(Handle handle, DocObject object) {
    ++changes_;
    const auto [it, inserted] = map_.try_emplace(handle, std::move(object));
    if (inserted) return std::nullopt;
    // try_emplace left `object` untouched when the key was present.
    std::optional<DocObject> previous(std::move(it->second));
    it->second = std::move(object);
    return previous;
}

std::optional<DocObject> ObjectMap::remove(Handle handle) {
    const auto it = map_.find(handle);
    if (it == map_.end()) return std::nullopt;
    ++changes_;
    std::optional<DocObject> removed(std::move(it->second));
    map_.erase(it);
    return removed;
}

const DocObject* ObjectMap::find(Handle handle) const {
    if (map_.empty()) return nullptr;
    const auto it = map_.find(handle);
    return it == map_.end() ? nullptr : &it->second;
}

// Counts once per successful lookup, not per write, so fetch the pointer again for writes made
// after changes() was read.
DocObject* ObjectMap::find_mut(Handle handle) {
    if (map_.empty()) return nullptr;
    const auto it = map_.find(handle);
    if (it == map_.end()) return nullptr;
    ++changes_;
    return &it->second;
}

}  // namespace cad
