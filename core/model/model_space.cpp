#include "core/model/model_space.h"

#include <variant>

#include "core/model/handle_text.h"
#include "core/model/objects/layout.h"
#include "core/platform/handle_hash.h"
#include "core/platform/unicode.h"

namespace cad {

namespace {

constexpr std::string_view MODEL_SPACE_NAME = "*Model_Space";

// The record of `handle` that may be model space: it exists and is not named as paper space.
std::optional<std::size_t> candidate_position(const Document& document, Handle handle) {
    if (handle == 0) return std::nullopt;
    const std::optional<std::size_t> position = document.block_records.first_position_with_handle(handle);
    if (!position) return std::nullopt;
    const std::string& name = document.block_records.at(*position).name;
    if (platform::eq_ignore_ascii_case(std::string_view(name).substr(0, 12), "*Paper_Space"))
        return std::nullopt;
    return position;
}

// The record the layout named "Model" draws, when it is not `named` (the record holding the name);
// of several such layouts the one of the smallest handle.
Handle model_layout_record(const Document& document, Handle named) {
    Handle layout_handle = 0;
    Handle record = 0;
    for (const auto& [handle, object] : document.objects) {
        const auto* layout = std::get_if<Layout>(&object);
        if (layout == nullptr || !platform::eq_ignore_ascii_case(layout->name, "Model")) continue;
        const Handle drawn = layout->settings->block_record_handle;
        if (drawn == 0 || drawn == named || !candidate_position(document, drawn)) continue;
        if (layout_handle == 0 || handle < layout_handle) {
            layout_handle = handle;
            record = drawn;
        }
    }
    return record;
}

// The record that owns most entities outside block definitions and not in paper space, other than
// `named`; 0 when none does.
Handle entities_section_owner(const Document& document, Handle named) {
    HandleMap<std::uint64_t> counts;
    std::size_t depth = 0;
    for (const EntityNode& node : document.entities) {
        const Entity* entity = node.get();
        if (entity == nullptr) continue;
        const EntityKind kind = entity->kind();
        if (kind == EntityKind::Block) {
            ++depth;
            continue;
        }
        if (kind == EntityKind::BlockEnd) {
            if (depth != 0) --depth;
            continue;
        }
        if (depth != 0) continue;
        const EntityCommon& common = entity_common_of(*entity);
        if (common.space == std::optional<std::uint8_t>(1) || common.owner == 0 || common.owner == named)
            continue;
        ++counts[common.owner];
    }
    Handle best = 0;
    std::uint64_t most = 0;
    for (const auto& [owner, count] : counts) {
        if (count < most || (count == most && owner > best)) continue;
        if (!candidate_position(document, owner)) continue;
        best = owner;
        most = count;
    }
    return best;
}

}  // namespace

std::optional<std::string> settle_model_space(Document& document, std::optional<Handle> header_record) {
    SymbolTable<BlockRecord>& records = document.block_records;
    const std::optional<std::size_t> named_position = records.position_of(MODEL_SPACE_NAME);
    const BlockRecord* named = named_position ? &records.at(*named_position) : nullptr;
    const Handle named_handle = named != nullptr ? named->handle : 0;
    Handle found = 0;
    if (header_record) {
        if (candidate_position(document, *header_record)) found = *header_record;
    } else {
        // A record that holds entities under the name is model space.
        if (named != nullptr && !named->entity_handles.empty()) return std::nullopt;
        // The Model layout's record, unless the entities outside block definitions name another.
        found = model_layout_record(document, named_handle);
        if (found == 0) return std::nullopt;
        const Handle owner = entities_section_owner(document, named_handle);
        if (owner != 0 && owner != found) return std::nullopt;
    }
    if (found == 0 || found == named_handle) return std::nullopt;
    // A record holding the name with entities of its own keeps it; an empty one (the reader's
    // default, or a damaged copy) goes.
    if (named != nullptr) {
        if (!named->entity_handles.empty()) return std::nullopt;
        records.remove(MODEL_SPACE_NAME);
    }
    const std::optional<std::size_t> position = records.first_position_with_handle(found);
    if (!position) return std::nullopt;
    const std::string damaged = records.at(*position).name;
    if (!records.rename(*position, std::string(MODEL_SPACE_NAME))) return std::nullopt;
    document.header.model_space_block_handle = found;
    if (named_handle != 0) {
        for (auto& [handle, object] : document.objects.all_mut()) {
            auto* layout = std::get_if<Layout>(&object);
            if (layout != nullptr && layout->settings->block_record_handle == named_handle)
                layout->settings->block_record_handle = found;
        }
    }
    return "Damaged name '" + damaged + "' of the model-space block record (handle " +
           handle_hex_text(found) + "): read as model space";
}

}  // namespace cad
