#pragma once
// The object map of a document: objects keyed by their own handle. Inserting under a used handle
// replaces (and destroys) the earlier value. The map counts its changes so that indexes built over
// it know when to rebuild.

#include <cstdint>
#include <optional>

#include "core/model/handle.h"
#include "core/model/objects/doc_object.h"
#include "core/platform/handle_hash.h"

namespace cad {

class ObjectMap {
public:
    // Node-based: readers hold an object found here while they insert others.
    using Map = StableHandleMap<DocObject>;

    // Stores `object` under `handle`; returns the value it replaced, if any.
    std::optional<DocObject> insert(Handle handle, DocObject object);
    // Removes and returns the value under `handle`.
    std::optional<DocObject> remove(Handle handle);
    const DocObject* find(Handle handle) const;
    // Mutable access counts as a change.
    DocObject* find_mut(Handle handle);
    bool contains(Handle handle) const { return find(handle) != nullptr; }

    std::size_t size() const { return map_.size(); }
    bool empty() const { return map_.empty(); }
    // Iteration in the map's own order.
    Map::const_iterator begin() const { return map_.begin(); }
    Map::const_iterator end() const { return map_.end(); }
    // The underlying map, read-only.
    const Map& map() const { return map_; }
    // Mutable iteration counts as a change.
    Map& all_mut() {
        ++changes_;
        return map_;
    }
    void clear() {
        map_.clear();
        ++changes_;
    }

    // Grows with every change; equal values mean an unchanged map.
    std::uint64_t changes() const { return changes_; }

private:
    Map map_;
    std::uint64_t changes_ = 0;
};

}  // namespace cad
