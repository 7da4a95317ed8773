#pragma once
// The in-memory drawing: header, symbol tables, classes, notifications, the entity store with its
// handle index, and the object map.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model/classes.h"
#include "core/model/entity.h"
#include "core/model/extended_data.h"
#include "core/model/handle.h"
#include "core/model/header.h"
#include "core/model/notifications.h"
#include "core/model/objects/object_map.h"
#include "core/model/symbol_table.h"
#include "core/model/table_records.h"
#include "core/model/versions.h"
#include "core/platform/handle_hash.h"

namespace cad {

struct EntityNodeSlab;
class EntityNodeFiller;

// A shared node holding one entity, with an atomic reference count. Holders only read the entity;
// `make_mut` changes it through copy-on-write, so a holder never sees its entity change. Nodes are
// built side by side in slabs of many nodes rather than one heap block each; a slab is freed when
// the last node built in it is released, whichever document or thread holds it then.
class EntityNode {
public:
    EntityNode() noexcept = default;
    // A new node holding `entity`, with reference count 1.
    explicit EntityNode(Entity entity) : block_(new_block(std::move(entity))) {}
    // The same, its place taken from the filler's run.
    EntityNode(Entity entity, EntityNodeFiller& filler) : block_(new_block(std::move(entity), filler)) {}
    EntityNode(const EntityNode& other) noexcept : block_(other.block_) { retain(); }
    EntityNode(EntityNode&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    EntityNode& operator=(const EntityNode& other) noexcept {
        if (block_ != other.block_) {
            EntityNode copy(other);
            std::swap(block_, copy.block_);
        }
        return *this;
    }
    EntityNode& operator=(EntityNode&& other) noexcept {
        if (this != &other) {
            release();
            block_ = std::exchange(other.block_, nullptr);
        }
        return *this;
    }
    ~EntityNode() { release(); }

    explicit operator bool() const { return block_ != nullptr; }
    const Entity* get() const { return block_ ? &block_->entity : nullptr; }
    const Entity& operator*() const { return block_->entity; }
    const Entity* operator->() const { return &block_->entity; }

    // Number of holders of the node (0 for an empty holder).
    std::size_t use_count() const { return block_ ? block_->count.load(std::memory_order_acquire) : 0; }

    // The entity for changing: in place when this holder is the only one; otherwise the entity is
    // first copied into a new node that this holder then holds, and the old node is released
    // (the other holders keep it unchanged). The holder must not be empty.
    Entity& make_mut() {
        if (block_->count.load(std::memory_order_acquire) != 1) {
            Block* copy = new_block(block_->entity);
            release();
            block_ = copy;
        }
        return block_->entity;
    }

private:
    friend struct EntityNodeSlab;

    struct Block {
        Block(Entity&& e, EntityNodeSlab* s) : slab(s), entity(std::move(e)) {}
        Block(const Entity& e, EntityNodeSlab* s) : slab(s), entity(e) {}
        std::atomic<std::size_t> count{1};
        EntityNodeSlab* slab;
        Entity entity;
    };

    // A block with reference count 1 in the slab being filled.
    static Block* new_block(Entity&& entity);
    static Block* new_block(const Entity& entity);
    static Block* new_block(Entity&& entity, EntityNodeFiller& filler);
    // Destroys the entity and releases its hold on its slab (the place is not reused; the slab is
    // freed with its last node).
    static void delete_block(Block* block) noexcept;

    void retain() noexcept {
        if (block_) block_->count.fetch_add(1, std::memory_order_relaxed);
    }
    void release() noexcept {
        if (block_ && block_->count.fetch_sub(1, std::memory_order_acq_rel) == 1) delete_block(block_);
        block_ = nullptr;
    }

    Block* block_ = nullptr;
};

// Places for the nodes one thread builds one after another: it claims them from the slab being
// filled in runs, so that the slab's lock is taken once per run instead of once per node, and
// threads that build many nodes at once do not queue for it. A filler is used by one thread at a
// time. Ending a run gives its unused places back when no run was claimed after it.
class EntityNodeFiller {
public:
    EntityNodeFiller() noexcept = default;
    EntityNodeFiller(EntityNodeFiller&& other) noexcept
        : slab_(std::exchange(other.slab_, nullptr)), next_(other.next_), end_(other.end_) {}
    EntityNodeFiller& operator=(EntityNodeFiller&& other) noexcept {
        if (this != &other) {
            end_run();
            slab_ = std::exchange(other.slab_, nullptr);
            next_ = other.next_;
            end_ = other.end_;
        }
        return *this;
    }
    ~EntityNodeFiller() { end_run(); }

    // Gives back the run's unused places (when they are the last claimed) and its hold on the slab.
    void end_run() noexcept;

private:
    friend struct EntityNodeSlab;

    EntityNodeSlab* slab_ = nullptr;  // holds the run's hold and one for each place not yet used
    std::size_t next_ = 0;            // the run's places not yet used: [next_, end_)
    std::size_t end_ = 0;
};

// Moves `entity` into a new node (reference count 1) appended to `nodes`.
void new_entity_node(std::vector<EntityNode>& nodes, Entity entity);
// The same, its place taken from the filler's run.
void new_entity_node(std::vector<EntityNode>& nodes, Entity entity, EntityNodeFiller& filler);

// The number of node slabs alive in the process: those holding a live node, and the one being
// filled and the one made ahead to follow it while the one being filled holds any.
std::size_t entity_node_slabs_alive();

// Freed node slabs kept for the nodes built next, at most ENTITY_NODE_SPARE_SLABS (2 MiB each), so
// that drawings opened one after another reuse the memory of those released before them.
inline constexpr std::size_t ENTITY_NODE_SPARE_SLABS = 4;
std::size_t entity_node_spare_slabs();

// What the summary section of a DWG file says about the drawing.
struct SummaryInfo {
    std::string title;
    std::string subject;
    std::string author;
    std::string keywords;
    std::string comments;
    std::string last_saved_by;
    std::string revision_number;
    std::string hyperlink_base;
    std::vector<std::pair<std::string, std::string>> custom_properties;  // name, value
};

// A field as the readers keep it for handle normalisation.
struct FieldRecord {
    std::string evaluation_id;
    std::string code;
    std::vector<Handle> child_handles;
    Handle handle = 0;
    Handle owner = 0;
};

// What the drawing keeps of a complex-linetype definition beside its object: its name, its handle
// and the component it refers to.
struct LinetypeDefinitionRecord {
    std::string name;
    Handle handle = 0;
    Handle component = 0;

    bool operator==(const LinetypeDefinitionRecord&) const = default;
};

// What the drawing keeps of a complex-linetype component beside its object: its name, the handles
// it refers to, its handle, its 280 value and the component or symbol it names (0 for none).
struct LinetypeComponentRecord {
    std::string name;
    std::vector<Handle> references;
    Handle handle = 0;
    std::uint8_t value_280 = 0;
    Handle target = 0;

    bool operator==(const LinetypeComponentRecord&) const = default;
};

struct Document {
    HeaderVariables header;
    SymbolTable<LayerRecord> layers;
    SymbolTable<LinetypeRecord> linetypes;
    SymbolTable<TextStyleRecord> text_styles;
    SymbolTable<BlockRecord> block_records;
    SymbolTable<DimStyleRecord> dim_styles;
    SymbolTable<AppIdRecord> app_ids;
    SymbolTable<ViewRecord> views;
    SymbolTable<ViewportRecord> viewports;
    SymbolTable<UcsRecord> ucs;
    SymbolTable<ViewportEntityHeaderRecord> viewport_entity_headers;
    ClassRegistry classes;
    NotificationList notifications;
    // The entity store, in the order entities were added.
    std::vector<EntityNode> entities;
    // Handle to position in `entities` (the last node added under the handle).
    HandleMap<std::size_t> entity_index;
    ObjectMap objects;
    SummaryInfo summary_info;
    // Owner to its extension dictionary, for table control objects, table records and objects.
    HandleMap<Handle> extension_dictionaries;
    // DWG side data of table records and objects: the raw extended-data blocks and the reactors.
    HandleMap<std::vector<RawXDataBlock>> object_xdata;
    HandleMap<std::vector<Handle>> object_reactors;
    // Block record to the entity handles its DWG BLOCK_HEADER record lists (from AC1018).
    HandleMap<std::vector<Handle>> block_entity_lists;
    // The entry handles of the DWG viewport-entity-header control object.
    std::vector<Handle> viewport_entity_header_controls;
    // Entities whose ACIS data the DWG reader still has to attach; ascending.
    std::vector<Handle> acis_entity_handles;
    // The handle of the next entity that arrives without one.
    Handle next_handle = 0x10;
    DwgVersion version = DwgVersion::AC1032;

    // Maps the readers fill for their own passes; handle normalisation re-keys them.
    HandleMap<BlockVisibilityParameter> visibility_parameter_map;
    HandleMap<FieldRecord> field_map;
    HandleMap<std::vector<std::pair<std::int32_t, std::string>>> object_xdata_map;
    HandleMap<Handle> first_link_map;
    HandleMap<Handle> second_link_map;
    HandleMap<std::vector<Handle>> handle_list_map;
    // The settings of the drawing's section view style; in DXF the last one read sets them, in DWG
    // the first one in record order.
    std::optional<SectionViewStyleSettings> section_view_style;
    // DWG: the complex-linetype definitions and components by handle.
    HandleMap<LinetypeDefinitionRecord> linetype_definitions;
    HandleMap<LinetypeComponentRecord> linetype_components;
    // DWG: the owners of section view definitions, each once, in record order.
    std::vector<Handle> section_view_owners;
    // Reported by the DWG reader's load summary; false in a new document.
    bool load_summary_flag = false;

    // Owner handle to the smallest handle of a dictionary it owns, built on first use by
    // extension_dictionary_of and rebuilt after the object map changed.
    mutable HandleMap<Handle> owner_dictionary_index_;
    mutable std::uint64_t owner_dictionary_index_changes_ = 0;
    mutable bool owner_dictionary_index_built_ = false;
};

// A document with the default content of a new drawing; version AC1032.
Document new_document();
// new_document, then `version` set to the argument.
Document new_document_with_version(DwgVersion version);

// `h + n`, saturating at all bits set.
constexpr Handle handle_add(Handle h, std::uint64_t n) {
    return h > NO_HANDLE - n ? NO_HANDLE : h + n;
}

// Takes `count` consecutive fresh handles: h = max(header seed, next_handle); both counters become
// h + count (saturating). Returns h.
Handle take_handles(Document& document, std::uint64_t count);

// Registers the entity (handle numbering, default owner, block-record linking) and returns its handle.
Handle add_entity(Document& document, Entity entity);

// `add_entity` for an entity already in a node (built apart, for instance on another thread): the
// same steps, the node itself stored. The node must not be empty.
Handle add_entity_node(Document& document, EntityNode node);

// The entity stored under the handle, or null.
const Entity* entity_by_handle(const Document& document, Handle handle);
// The same, made unique first (copy-on-write), or null.
Entity* entity_by_handle_mut(Document& document, Handle handle);
// All entity slots in store order; change an entity through its slot's make_mut.
std::span<EntityNode> entities_mut(Document& document);

// The extension dictionary of an entity, object, table or record, or none. Not for concurrent
// calls: the first call after a change of the object map builds an index.
std::optional<Handle> extension_dictionary_of(const Document& document, Handle handle);

// True when the name's first 12 bytes are exactly "*Paper_Space".
bool is_paper_space_block_name(std::string_view name);

}  // namespace cad
