/*
 * Builds the tab list in two passes: the first walks the document's objects, folding layouts of
 * model space into slot 0 and collecting the others; the second sorts those and appends them,
 * dropping repeats of a block record. Model space is matched by handle, so without a
 * "*Model_Space" record the first entry keeps both handles at 0.
 */
#include "core/model/drawing_layouts.h"

#include <algorithm>
#include <variant>

#include "core/model/objects/dictionary.h"
#include "core/model/objects/layout.h"
#include "core/model/symbol_table.h"
#include "core/platform/unicode.h"

namespace cad {

const BlockRecord* layout_block_record(const Document& document, Handle block_record_handle) {
    // Zero stands for "names no block record", so it must not match a record whose own handle is
    // 0.
    if (block_record_handle == 0) return nullptr;
    for (const auto& entry : document.block_records) {
        if (entry.record.handle == block_record_handle) return &entry.record;
    }
    return nullptr;
}

std::vector<DrawingLayout> drawing_layouts(const Document& document) {
    const BlockRecord* model_space = block_record_by_name(document.block_records, "*Model_Space");
    const Handle model_handle = model_space != nullptr ? model_space->handle : 0;
    std::vector<DrawingLayout> layouts(1);
    layouts[0].name = "Model";
    layouts[0].block_record_handle = model_handle;

    std::vector<DrawingLayout> paper;
    for (const auto& [handle, object] : document.objects) {
        const auto* layout = std::get_if<Layout>(&object);
        if (layout == nullptr) continue;
        DrawingLayout entry{layout->name, handle, layout->settings->block_record_handle,
                            layout->settings->tab_order};
        // The test for 0 keeps a layout that names no block from matching a model space that was
        // not found.
        if (entry.block_record_handle != 0 && entry.block_record_handle == model_handle) {
            // Of several layouts of model space, the one with the smallest handle names it.
            if (layouts[0].layout_handle == 0 || handle < layouts[0].layout_handle) {
                layouts[0].name = entry.name;
                layouts[0].layout_handle = handle;
            }
            continue;
        }
        if (layout_block_record(document, entry.block_record_handle) == nullptr) {
            // A Model layout that names no block is model space's, whose tab comes first.
            if (platform::eq_ignore_ascii_case(entry.name, "Model")) continue;
            // Clearing the handle also exempts the entry from the duplicate test below, so several
            // such layouts all stay listed.
            entry.block_record_handle = 0;
        }
        paper.push_back(std::move(entry));
    }
    // Tab orders 2, 1, 1 with handles 30, 50, 40 come out as 40, 50, 30. This must precede the
    // duplicate test, which keeps the first entry for a block record.
    std::sort(paper.begin(), paper.end(), [](const DrawingLayout& a, const DrawingLayout& b) {
        if (a.tab_order != b.tab_order) return a.tab_order < b.tab_order;
        return a.layout_handle < b.layout_handle;
    });
    for (DrawingLayout& entry : paper) {
        const bool taken = entry.block_record_handle != 0 &&
                           std::any_of(layouts.begin(), layouts.end(), [&](const DrawingLayout& listed) {
                               return listed.block_record_handle == entry.block_record_handle;
                           });
        if (!taken) layouts.push_back(std::move(entry));
    }
    return layouts;
}

}  // namespace cad
