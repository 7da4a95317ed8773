/*
 * Works in two passes: the first lists each block record's viewport entities by record handle, the
 * second copies those lists into the layouts that name the records. The copying shares one budget,
 * and a failure is notified once, at the end.
 */
#include "core/model/layout_viewports.h"

#include <variant>
#include <vector>

namespace cad {

namespace {

constexpr std::string_view VIEWPORT_LIMIT_MESSAGE =
    "Layout viewport lists exceed the drawing's entity count; remaining layouts keep their lists";

}  // namespace

void link_layout_viewports(Document& document) {
    HandleMap<std::vector<Handle>> viewports_by_block;
    for (const auto& entry : document.block_records) {
        const BlockRecord& record = entry.record;
        std::vector<Handle> viewports;
        if (!record.entity_handles.empty() && !document.entity_index.empty()) {
            for (const Handle handle : record.entity_handles) {
                const auto it = document.entity_index.find(handle);
                // An index entry may point past the end of the entity list, so the position is
                // checked before it is used.
                if (it == document.entity_index.end() || it->second >= document.entities.size()) continue;
                const EntityNode& node = document.entities[it->second];
                if (node && node->kind() == EntityKind::Viewport) viewports.push_back(handle);
            }
        }
        viewports_by_block.insert_or_assign(record.handle, std::move(viewports));
    }
    if (viewports_by_block.empty()) return;

    std::uint64_t budget = document.entities.size();
    bool exhausted = false;
    for (auto& [key, object] : document.objects.all_mut()) {
        auto* layout = std::get_if<Layout>(&object);
        if (!layout) continue;
        const auto found = viewports_by_block.find(layout->settings->block_record_handle);
        if (found == viewports_by_block.end()) continue;
        // Several layouts may name one record, so the copies could outgrow the drawing. A list
        // that does not fit uses up no budget, and a later, shorter one can still be copied.
        if (found->second.size() > budget) {
            exhausted = true;
            continue;
        }
        budget -= found->second.size();
        layout->settings->viewport_handles = found->second;
    }
    if (exhausted)
        push_notification(document.notifications, NOTIFICATION_FAILURE, std::string(VIEWPORT_LIMIT_MESSAGE));
}

}  // namespace cad
