#include "core/model/document.h"

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <new>
#include <utility>

#include "core/model/default_content.h"
#include "core/platform/page_memory.h"

namespace cad {

// A run of node blocks built one after another. It is held by each block built in it and not yet
// destroyed, and by the process while new blocks go into it; the last holder frees it. The place of
// a destroyed block is not reused: documents rarely drop entities, and a slab lives only as long as
// one of its nodes.
//
// One slab is filled at a time, under a lock taken only to claim a place, or a run of places for
// an EntityNodeFiller; the entity is moved or copied in outside it. A slab per thread, released when the
// thread ends, would spare the lock, but the MinGW runtime can free a thread_local's storage before it runs
// the object's destructor at the thread's end, so that release would read freed memory (the front end's open
// thread crashed so).
//
// A slab is one page block from the system, its header at the start and the blocks after it: a
// drawing's nodes fill a few huge pages instead of faulting in thousands of small ones, which
// costs more than decoding the entities themselves and serialises threads that fault together.
//
// The kernel clears a fresh slab's huge page when its header is first written. So that the
// threads that need a place do not wait for that under the lock, the next slab is made ahead,
// outside the lock, by the thread whose claim takes the slab being filled past its half; the slab
// being filled is swapped for it at once when full.
//
// A few freed slabs are kept as spares and handed out again before the system is asked for more:
// a program that opens one drawing after another (a search through a folder of sheets) would
// otherwise have the kernel unmap, map and clear a huge page for every slab of every drawing.
struct EntityNodeSlab {
    using Block = EntityNode::Block;
    static constexpr std::size_t BYTES = platform::PAGE_BLOCK_ALIGNMENT;

    std::atomic<std::size_t> holds{1};
    std::size_t used = 0;  // guarded by the filling lock
    bool paged = true;     // from allocate_page_block; else from operator new

    // Where the blocks start, after the header, and how many fit.
    static constexpr std::size_t storage_offset() {
        return (sizeof(EntityNodeSlab) + alignof(Block) - 1) / alignof(Block) * alignof(Block);
    }
    static constexpr std::size_t capacity() { return (BYTES - storage_offset()) / sizeof(Block); }
    std::byte* storage() { return reinterpret_cast<std::byte*>(this) + storage_offset(); }

    // A new slab holding only the filling hold; throws std::bad_alloc when there is no memory.
    static EntityNodeSlab* make();
    // Gives back `count` holds of the slab (at least 1); the last frees it.
    static void release(EntityNodeSlab* slab, std::size_t count = 1) noexcept;
    template <class E>
    static Block* build(E&& entity);
    static Block* build(Entity&& entity, EntityNodeFiller& filler);
    // Gives the slab being filled a free place, with the slab made ahead or a fresh slab when it is
    // full. Under the lock.
    static EntityNodeSlab* filling_with_room_locked();
    // Whether a claim that left the slab being filled at `used` places should make the next slab
    // ahead; if so, marks it being made. Under the lock.
    static bool should_make_next_locked(std::size_t used) noexcept;
    // Makes the next slab, outside the lock, after `should_make_next_locked` said so.
    static void make_next() noexcept;
};

namespace {

std::atomic<std::size_t> entity_node_slab_count{0};

// Freed page-block slabs kept for reuse, at most ENTITY_NODE_SPARE_SLABS; their memory keeps what
// their last nodes left, and the blocks built in them overwrite it.
std::mutex entity_node_spare_lock;
EntityNodeSlab* entity_node_spares[ENTITY_NODE_SPARE_SLABS] = {};
std::size_t entity_node_spare_count = 0;  // guarded by the spare lock

// A spare slab's memory, or null when none is kept.
void* take_spare_slab() noexcept {
    std::lock_guard lock(entity_node_spare_lock);
    return entity_node_spare_count == 0 ? nullptr : entity_node_spares[--entity_node_spare_count];
}

// Keeps the memory of a destroyed page-block slab as a spare; false when the spares are full.
bool keep_spare_slab(EntityNodeSlab* memory) noexcept {
    std::lock_guard lock(entity_node_spare_lock);
    if (entity_node_spare_count == ENTITY_NODE_SPARE_SLABS) return false;
    entity_node_spares[entity_node_spare_count++] = memory;
    return true;
}

std::mutex entity_node_filling_lock;
EntityNodeSlab* entity_node_filling = nullptr;  // guarded by the lock; holds one hold of its slab
// The slab that follows the one being filled, made ahead and holding only the hold of this pointer,
// and whether a thread is making it. Guarded by the lock.
EntityNodeSlab* entity_node_next = nullptr;
bool entity_node_next_being_made = false;

void free_slab(EntityNodeSlab* slab) noexcept {
    const bool paged = slab->paged;
    slab->~EntityNodeSlab();
    if (paged) {
        if (!keep_spare_slab(slab)) platform::free_page_block(slab, EntityNodeSlab::BYTES);
    } else {
        ::operator delete (static_cast<void*>(slab), std::align_val_t{alignof(EntityNodeSlab::Block)});
    }
    entity_node_slab_count.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace

EntityNodeSlab* EntityNodeSlab::make() {
    static_assert(capacity() >= 64, "a slab holds many nodes");
    // Left uninitialised past the header: a block's memory is first touched when the block is built.
    void* memory = take_spare_slab();
    if (memory == nullptr) memory = platform::allocate_page_block(BYTES);
    const bool paged = memory != nullptr;
    if (!paged) memory = ::operator new (BYTES, std::align_val_t{alignof(Block)});
    auto* slab = ::new (memory) EntityNodeSlab;
    slab->paged = paged;
    entity_node_slab_count.fetch_add(1, std::memory_order_relaxed);
    return slab;
}

void EntityNodeSlab::release(EntityNodeSlab* slab, std::size_t count) noexcept {
    const std::size_t before = slab->holds.fetch_sub(count, std::memory_order_acq_rel);
    if (before == count) {
        free_slab(slab);
    } else if (before == count + 1) {
        // Perhaps only the filling hold is left: a slab being filled whose every node has gone is
        // freed rather than kept for the next node. While it is the one being filled, its other
        // holds can only grow under the lock, so it cannot go away under this check.
        EntityNodeSlab* next = nullptr;
        {
            std::lock_guard lock(entity_node_filling_lock);
            if (entity_node_filling != slab || slab->holds.load(std::memory_order_acquire) != 1) return;
            entity_node_filling = nullptr;
            // The slab made ahead of it goes too: no node is being built.
            next = std::exchange(entity_node_next, nullptr);
        }
        free_slab(slab);
        if (next) free_slab(next);
    }
}

EntityNodeSlab* EntityNodeSlab::filling_with_room_locked() {
    if (!entity_node_filling || entity_node_filling->used == capacity()) {
        EntityNodeSlab* fresh = entity_node_next ? std::exchange(entity_node_next, nullptr) : make();
        if (EntityNodeSlab* full = std::exchange(entity_node_filling, fresh)) {
            if (full->holds.fetch_sub(1, std::memory_order_acq_rel) == 1) free_slab(full);
        }
    }
    return entity_node_filling;
}

bool EntityNodeSlab::should_make_next_locked(std::size_t used) noexcept {
    if (entity_node_next || entity_node_next_being_made || used < capacity() / 2) return false;
    entity_node_next_being_made = true;
    return true;
}

void EntityNodeSlab::make_next() noexcept {
    EntityNodeSlab* fresh = nullptr;
    try {
        fresh = make();
    } catch (...) {
        // No memory now: the slab is made when needed, as without a slab made ahead.
    }
    {
        std::lock_guard lock(entity_node_filling_lock);
        entity_node_next_being_made = false;
        // Kept only while a slab is being filled: when every node has gone meanwhile, none is held.
        if (fresh && entity_node_filling && !entity_node_next) {
            entity_node_next = std::exchange(fresh, nullptr);
        }
    }
    if (fresh) free_slab(fresh);
}

template <class E>
EntityNode::Block* EntityNodeSlab::build(E&& entity) {
    EntityNodeSlab* slab;
    std::byte* place;
    bool make_ahead;
    {
        std::lock_guard lock(entity_node_filling_lock);
        slab = filling_with_room_locked();
        place = slab->storage() + slab->used++ * sizeof(Block);
        slab->holds.fetch_add(1, std::memory_order_relaxed);
        make_ahead = should_make_next_locked(slab->used);
    }
    if (make_ahead) make_next();
    try {
        return ::new (place) Block(std::forward<E>(entity), slab);
    } catch (...) {
        // The claimed place stays unused.
        release(slab);
        throw;
    }
}

// The places a filler claims at a time: few enough that a run given up unused wastes little of a
// slab, many enough that the lock is rarely taken.
constexpr std::size_t FILLER_RUN_PLACES = 32;

EntityNode::Block* EntityNodeSlab::build(Entity&& entity, EntityNodeFiller& filler) {
    if (filler.next_ == filler.end_) {
        filler.end_run();
        bool make_ahead;
        {
            std::lock_guard lock(entity_node_filling_lock);
            EntityNodeSlab* slab = filling_with_room_locked();
            filler.slab_ = slab;
            filler.next_ = slab->used;
            filler.end_ = std::min(capacity(), slab->used + FILLER_RUN_PLACES);
            slab->used = filler.end_;
            // The run's hold and one for each of its places, taken at once: threads whose runs lie in
            // one slab would otherwise pass the line of its count between them for every node.
            slab->holds.fetch_add(1 + (filler.end_ - filler.next_), std::memory_order_relaxed);
            make_ahead = should_make_next_locked(slab->used);
        }
        if (make_ahead) make_next();
    }
    EntityNodeSlab* slab = filler.slab_;
    std::byte* place = slab->storage() + filler.next_++ * sizeof(Block);
    try {
        return ::new (place) Block(std::move(entity), slab);
    } catch (...) {
        // The place stays unused.
        release(slab);
        throw;
    }
}

void EntityNodeFiller::end_run() noexcept {
    EntityNodeSlab* slab = std::exchange(slab_, nullptr);
    if (!slab) return;
    const std::size_t unused = end_ - next_;
    {
        std::lock_guard lock(entity_node_filling_lock);
        if (entity_node_filling == slab && slab->used == end_) slab->used = next_;
    }
    next_ = end_ = 0;
    // The run's hold and those of the places it did not use.
    EntityNodeSlab::release(slab, 1 + unused);
}

EntityNode::Block* EntityNode::new_block(Entity&& entity, EntityNodeFiller& filler) {
    return EntityNodeSlab::build(std::move(entity), filler);
}

EntityNode::Block* EntityNode::new_block(Entity&& entity) {
    return EntityNodeSlab::build(std::move(entity));
}

EntityNode::Block* EntityNode::new_block(const Entity& entity) {
    return EntityNodeSlab::build(entity);
}

void EntityNode::delete_block(Block* block) noexcept {
    EntityNodeSlab* slab = block->slab;
    block->~Block();
    EntityNodeSlab::release(slab);
}

std::size_t entity_node_slabs_alive() {
    return entity_node_slab_count.load(std::memory_order_relaxed);
}

std::size_t entity_node_spare_slabs() {
    std::lock_guard lock(entity_node_spare_lock);
    return entity_node_spare_count;
}

namespace {

// The key of "*Model_Space", computed once.
const std::string& model_space_key() {
    static const std::string key = name_key("*Model_Space");
    return key;
}

bool is_unlinked_kind(const Entity& entity) {
    const EntityKind kind = entity.kind();
    return kind == EntityKind::Block || kind == EntityKind::BlockEnd || kind == EntityKind::Attribute;
}

void link_to_block_record(Document& document, EntityCommon& common, Handle h) {
    auto& records = document.block_records;
    if (common.owner != 0) {
        if (const auto position = records.first_position_with_handle(common.owner)) {
            records.at_mut_same_handle(*position).entity_handles.push_back(h);
            return;
        }
    }
    if (const auto position = records.position_of_key(model_space_key())) {
        BlockRecord& model_space = records.at_mut_same_handle(*position);
        model_space.entity_handles.push_back(h);
        common.owner = model_space.handle;
    }
}

void rebuild_owner_dictionary_index(const Document& document) {
    auto& index = document.owner_dictionary_index_;
    index.clear();
    for (const auto& [handle, object] : document.objects) {
        const auto* dictionary = std::get_if<Dictionary>(&object);
        if (dictionary == nullptr) continue;
        const auto [it, inserted] = index.try_emplace(dictionary->common.owner, handle);
        if (!inserted && handle < it->second) it->second = handle;
    }
    document.owner_dictionary_index_changes_ = document.objects.changes();
    document.owner_dictionary_index_built_ = true;
}

}  // namespace

void new_entity_node(std::vector<EntityNode>& nodes, Entity entity) {
    nodes.emplace_back(std::move(entity));
}

void new_entity_node(std::vector<EntityNode>& nodes, Entity entity, EntityNodeFiller& filler) {
    nodes.emplace_back(std::move(entity), filler);
}

Document new_document() {
    Document document;
    document.header = default_header_variables();
    document_defaults(document);
    return document;
}

Document new_document_with_version(DwgVersion version) {
    Document document = new_document();
    document.version = version;
    return document;
}

Handle take_handles(Document& document, std::uint64_t count) {
    const Handle h = std::max(document.header.handseed, document.next_handle);
    const Handle after = handle_add(h, count);
    document.header.handseed = after;
    document.next_handle = after;
    return h;
}

namespace {

// Steps 1 to 5 of adding an entity: its handle, its attributes' handles and owner, its owner and
// its place in the owning block record's list. Returns the entity's handle.
Handle prepare_added_entity(Document& document, Entity& entity) {
    HeaderVariables& header = document.header;

    // 1. The attributes of an insert raise the seed past their handles.
    if (const auto* insert = std::get_if<Insert>(&entity)) {
        for (const Attribute& attribute : insert->attributes) {
            header.handseed = std::max(header.handseed, handle_add(attribute.common.handle, 1));
        }
    }

    // 2. The entity's own handle: accepted, or the next fresh one.
    EntityCommon& common = entity_common(entity);
    Handle h = common.handle;
    if (h != 0) {
        document.next_handle = std::max(document.next_handle, handle_add(h, 1));
        header.handseed = std::max(header.handseed, handle_add(h, 1));
    } else {
        h = take_handles(document, 1);
        common.handle = h;
    }

    // 3. Attributes without a handle get fresh ones; all are owned by the insert.
    if (auto* insert = std::get_if<Insert>(&entity)) {
        for (Attribute& attribute : insert->attributes) {
            if (attribute.common.handle == 0) attribute.common.handle = take_handles(document, 1);
        }
        for (Attribute& attribute : insert->attributes)
            attribute.common.owner = h;
    }

    // 4. Default owner by space.
    if (common.owner == 0) {
        if (common.space == std::uint8_t{1} && header.paper_space_block_handle != 0) {
            common.owner = header.paper_space_block_handle;
        } else if (header.model_space_block_handle != 0) {
            common.owner = header.model_space_block_handle;
        }
    }

    // 5. Linking into the owning block record's entity list.
    if (!is_unlinked_kind(entity)) link_to_block_record(document, common, h);
    return h;
}

}  // namespace

Handle add_entity(Document& document, Entity entity) {
    const Handle h = prepare_added_entity(document, entity);
    // 6. Store and index.
    const std::size_t position = document.entities.size();
    new_entity_node(document.entities, std::move(entity));
    document.entity_index.insert_or_assign(h, position);
    return h;
}

Handle add_entity_node(Document& document, EntityNode node) {
    const Handle h = prepare_added_entity(document, node.make_mut());
    const std::size_t position = document.entities.size();
    document.entities.push_back(std::move(node));
    document.entity_index.insert_or_assign(h, position);
    return h;
}

const Entity* entity_by_handle(const Document& document, Handle handle) {
    if (document.entity_index.empty()) return nullptr;
    const auto it = document.entity_index.find(handle);
    if (it == document.entity_index.end()) return nullptr;
    return document.entities[it->second].get();
}

Entity* entity_by_handle_mut(Document& document, Handle handle) {
    if (document.entity_index.empty()) return nullptr;
    const auto it = document.entity_index.find(handle);
    if (it == document.entity_index.end()) return nullptr;
    return &document.entities[it->second].make_mut();
}

std::span<EntityNode> entities_mut(Document& document) {
    return document.entities;
}

std::optional<Handle> extension_dictionary_of(const Document& document, Handle handle) {
    // 1. An entity's own field.
    if (const Entity* entity = entity_by_handle(document, handle)) {
        const auto& xdictionary = entity_common_of(*entity).extras->rare->xdictionary;
        if (xdictionary) return *xdictionary != 0 ? xdictionary : std::nullopt;
    }
    // 2. Table control objects and table records.
    if (!document.extension_dictionaries.empty()) {
        const auto it = document.extension_dictionaries.find(handle);
        if (it != document.extension_dictionaries.end()) {
            return it->second != 0 ? std::optional<Handle>(it->second) : std::nullopt;
        }
    }
    // 3. and 4. The object's own field, for the kinds that are asked.
    const DocObject* object = document.objects.find(handle);
    if (object != nullptr) {
        const bool asked =
            std::holds_alternative<Dictionary>(*object) || std::holds_alternative<Layout>(*object) ||
            std::holds_alternative<XRecord>(*object) || std::holds_alternative<PlotSettings>(*object) ||
            std::holds_alternative<VisualStyle>(*object) || std::holds_alternative<Material>(*object) ||
            std::holds_alternative<ProxyObject>(*object);
        if (asked) {
            const auto xdictionary = object_xdictionary(*object);
            if (xdictionary && *xdictionary != 0) return xdictionary;
        }
        if (std::holds_alternative<Dictionary>(*object)) return std::nullopt;
    }
    // 5. A dictionary owned by the handle (the smallest handle of several).
    if (document.objects.empty()) return std::nullopt;
    if (!document.owner_dictionary_index_built_ ||
        document.owner_dictionary_index_changes_ != document.objects.changes()) {
        rebuild_owner_dictionary_index(document);
    }
    const auto it = document.owner_dictionary_index_.find(handle);
    if (it == document.owner_dictionary_index_.end()) return std::nullopt;
    return it->second;
}

bool is_paper_space_block_name(std::string_view name) {
    return name.substr(0, 12) == "*Paper_Space" && name.size() >= 12;
}

}  // namespace cad
