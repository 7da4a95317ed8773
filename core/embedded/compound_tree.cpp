// The special members of the storage tree: copying, comparing and destroying walk the tree with
// an explicit stack, so that a tree nested a hundred thousand levels deep is handled on any thread.

#include <utility>

#include "core/embedded/compound_file.h"

namespace cad {

namespace {

// Copies the fields other than the child list, so that a caller can make one node without
// descending into the nodes below it.
void copy_storage_fields(CompoundStorage& to, const CompoundStorage& from) {
    to.name = from.name;
    to.clsid = from.clsid;
    to.times = from.times;
    to.state_bits = from.state_bits;
}

// Copies the children of `from` into the empty child list of `to`, level by level.
void copy_storage_children(CompoundStorage& to, const CompoundStorage& from) {
    // Each pair is a copied node whose child list is still empty and the source node it came from.
    // The stack lives on the heap, so nesting depth costs memory there and not call frames.
    std::vector<std::pair<CompoundStorage*, const CompoundStorage*>> pending{{&to, &from}};
    while (!pending.empty()) {
        const auto [target, source] = pending.back();
        pending.pop_back();
        target->children.reserve(source->children.size());
        for (const CompoundChild& child : source->children) {
            if (const auto* stream = std::get_if<CompoundStream>(&child.node)) {
                target->children.push_back(CompoundChild{*stream});
                continue;
            }
            const auto& storage = std::get<CompoundStorage>(child.node);
            // The storage is copied without its children, which its own pair fills in later.
            // Pushing a full copy of the source child would call the copy constructor again for
            // each level of the tree.
            CompoundStorage shell;
            copy_storage_fields(shell, storage);
            target->children.push_back(CompoundChild{std::move(shell)});
        }
        // The child list is complete, so pointers into it stay valid.
        for (std::size_t i = 0; i < source->children.size(); ++i)
            if (const auto* storage = std::get_if<CompoundStorage>(&source->children[i].node))
                pending.emplace_back(&std::get<CompoundStorage>(target->children[i].node), storage);
    }
}

}  // namespace

CompoundStorage::CompoundStorage() = default;

CompoundStorage::CompoundStorage(const CompoundStorage& other) {
    copy_storage_fields(*this, other);
    copy_storage_children(*this, other);
}

CompoundStorage::CompoundStorage(CompoundStorage&& other) noexcept = default;

CompoundStorage& CompoundStorage::operator=(const CompoundStorage& other) {
    if (this == &other) return *this;
    // The copy is finished before this object changes, so an exception while copying leaves it as
    // it was, and assigning from a storage inside this one's own tree still reads intact data.
    CompoundStorage copy(other);
    return *this = std::move(copy);
}

CompoundStorage& CompoundStorage::operator=(CompoundStorage&& other) noexcept {
    if (this == &other) return *this;
    // The old children go through the iterative destructor of a temporary.
    CompoundStorage old;
    // Moving the list hands its buffer to the temporary, where the old nodes live until the
    // function returns. That matters when the source is one of them: its fields are still read
    // below.
    old.children = std::move(children);
    name = std::move(other.name);
    children = std::move(other.children);
    clsid = other.clsid;
    times = other.times;
    state_bits = other.state_bits;
    return *this;
}

CompoundStorage::~CompoundStorage() {
    if (children.empty()) return;
    // Nodes are taken off a flat list. A storage hands its children to that list before it dies,
    // so its own destructor finds no children and returns at the test above, and destructor calls
    // do not nest with the depth of the tree.
    std::vector<CompoundChild> pending = std::move(children);
    while (!pending.empty()) {
        CompoundChild child = std::move(pending.back());
        pending.pop_back();
        if (auto* storage = std::get_if<CompoundStorage>(&child.node)) {
            for (CompoundChild& grandchild : storage->children)
                pending.push_back(std::move(grandchild));
            // Drops the moved-from elements, leaving the list empty for the destructor of the
            // popped child.
            storage->children.clear();
        }
    }
}

// Children are compared by position, so the same children in another order make two storages
// unequal. Nested storages are put off to the stack instead of being compared by a recursive call.
bool CompoundStorage::operator==(const CompoundStorage& other) const {
    std::vector<std::pair<const CompoundStorage*, const CompoundStorage*>> pending{{this, &other}};
    while (!pending.empty()) {
        const auto [a, b] = pending.back();
        pending.pop_back();
        if (a->name != b->name || a->clsid != b->clsid || a->times != b->times ||
            a->state_bits != b->state_bits || a->children.size() != b->children.size())
            return false;
        for (std::size_t i = 0; i < a->children.size(); ++i) {
            const auto& x = a->children[i].node;
            const auto& y = b->children[i].node;
            // With equal indexes, the std::get calls on the other side below cannot throw.
            if (x.index() != y.index()) return false;
            if (const auto* stream = std::get_if<CompoundStream>(&x)) {
                if (!(*stream == std::get<CompoundStream>(y))) return false;
            } else {
                pending.emplace_back(&std::get<CompoundStorage>(x), &std::get<CompoundStorage>(y));
            }
        }
    }
    return true;
}

bool CompoundChild::operator==(const CompoundChild& other) const {
    if (node.index() != other.node.index()) return false;
    if (const auto* stream = std::get_if<CompoundStream>(&node))
        return *stream == std::get<CompoundStream>(other.node);
    // Goes through the iterative comparison of storages, so a deep child does not recurse.
    return std::get<CompoundStorage>(node) == std::get<CompoundStorage>(other.node);
}

}  // namespace cad
