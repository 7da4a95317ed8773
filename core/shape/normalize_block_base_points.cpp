/*
 * Finds blocks with a base point away from the origin, then shifts their contents and clears the
 * base points. The selection copies names, handles and base points out of the document, so the
 * second pass can change entities and records without affecting what was chosen.
 */
#include "core/shape/normalize_block_base_points.h"

#include <array>
#include <cmath>
#include <string_view>

#include "core/shape/entity_shape.h"

namespace cad {

namespace {

constexpr double BASE_POINT_LIMIT = 1e-12;

char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    }
    return true;
}

double length_of(const Point3& p) {
    return vector3_length(vector3_from_point(p));
}

}  // namespace

bool is_layout_block_name(std::string_view name) {
    constexpr std::string_view PAPER_SPACE_PREFIX = "*Paper_Space";
    if (ascii_equal_ignoring_case(name, "*Model_Space")) return true;
    if (ascii_equal_ignoring_case(name, "$MODEL_SPACE")) return true;
    if (ascii_equal_ignoring_case(name, "$PAPER_SPACE")) return true;
    // Only the first 12 characters are compared here, so "*PAPER_SPACE7" counts as a layout block,
    // while "$PAPER_SPACE7" does not.
    return name.size() >= PAPER_SPACE_PREFIX.size() &&
           ascii_equal_ignoring_case(name.substr(0, PAPER_SPACE_PREFIX.size()), PAPER_SPACE_PREFIX);
}

std::optional<BlockToRebase> next_block_to_rebase(std::size_t& position, const Document& document) {
    while (position < document.block_records.size()) {
        const BlockRecord& record = document.block_records.at(position);
        // Advanced before the checks, so that a skipped record is not read again and the loop
        // ends.
        ++position;
        if (is_layout_block_name(record.name)) continue;
        Point3 e;
        if (const Entity* entity = entity_by_handle(document, record.block_entity_handle)) {
            if (const auto* block = std::get_if<Block>(&entity->as_variant())) e = block->base_point;
        }
        // The BLOCK entity has priority: (1, 2, 0) there wins over (5, 0, 0) in the record.
        const Point3 b = length_of(e) > BASE_POINT_LIMIT ? e : record.base_point;
        // The negated test also skips a base point whose length is NaN, which a plain <= would let
        // through.
        if (!(length_of(b) > BASE_POINT_LIMIT)) continue;
        return BlockToRebase{record.name, record.entity_handles, record.block_entity_handle, b};
    }
    return std::nullopt;
}

void normalize_block_base_points(Document& document) {
    // The whole selection is made before anything changes.
    std::vector<BlockToRebase> selected;
    std::size_t position = 0;
    while (std::optional<BlockToRebase> block = next_block_to_rebase(position, document))
        selected.push_back(std::move(*block));

    for (const BlockToRebase& block : selected) {
        // A base point of (10, 5, 0) gives (-10, -5, 0), so a point at (12, 5, 0) ends at (2, 0,
        // 0).
        const Vector3 offset{-block.base_point.x, -block.base_point.y, -block.base_point.z};
        for (const Handle handle : block.entity_handles) {
            Entity* entity = entity_by_handle_mut(document, handle);
            if (entity == nullptr) continue;
            if (auto* b = std::get_if<Block>(&entity->as_variant())) {
                b->base_point = {};
            } else if (!std::holds_alternative<BlockEnd>(entity->as_variant())) {
                translate_entity(*entity, offset);
            }
        }
        // The loop resets a BLOCK entity only if the record's list names it, so it is also reached
        // through its own handle; setting the origin twice changes nothing.
        if (Entity* entity = entity_by_handle_mut(document, block.block_entity_handle)) {
            if (auto* b = std::get_if<Block>(&entity->as_variant())) b->base_point = {};
        }
        if (const auto found = document.block_records.position_of(block.name))
            document.block_records.at_mut_same_handle(*found).base_point = {};
    }
}

}  // namespace cad
