/*
 * Keeps sort handles in a vector of (entity, sort) pairs in insertion order, with a hash map from
 * entity handle to vector position beside it. sort_entities_insert writes both together, so each
 * map value stays a valid position, and sort_handle_of relies on that. When a DXF object is read,
 * sort_entities_dxf_pair parses one pair at a time and passes completed pairs to
 * sort_entities_insert, with the state holding the entity between calls.
 */
#include "core/model/sort_entities_table.h"

namespace cad {

SortEntitiesTable new_sort_entities_table() {
    return SortEntitiesTable{};
}

std::optional<Handle> sort_entities_insert(SortEntitiesTable& table, Handle entity, Handle sort) {
    // entries.size() is taken before the append below, so it is the position the new entry will
    // get.
    const auto [it, inserted] = table.index.try_emplace(entity, table.entries.size());
    if (!inserted) {
        const Handle previous = table.entries[it->second].second;
        table.entries[it->second].second = sort;
        return previous;
    }
    table.entries.emplace_back(entity, sort);
    return std::nullopt;
}

std::optional<Handle> sort_handle_of(const SortEntitiesTable& table, Handle entity) {
    if (table.entries.empty()) return std::nullopt;
    const auto it = table.index.find(entity);
    if (it == table.index.end()) return std::nullopt;
    return table.entries[it->second].second;
}

std::optional<Handle> parse_hex_handle(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    Handle value = 0;
    for (const char c : text) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else {
            return std::nullopt;
        }
        // Tests whether the top four bits are in use before the shift would drop them. Sixteen F
        // digits pass, a seventeenth fails, and leading zeros don't count.
        if (value > (~Handle{0} >> 4)) return std::nullopt;  // a fifth hex digit beyond 64 bits
        value = (value << 4) | digit;
    }
    return value;
}

void sort_entities_dxf_pair(SortEntitiesTable& table, SortEntitiesDxfState& state, std::int32_t code,
                            std::string_view text) {
    if (!table.raw_pairs) table.raw_pairs.emplace();
    table.raw_pairs->emplace_back(code, std::string(text));
    switch (code) {
        case 5: {
            const auto value = parse_hex_handle(text);
            if (!value) return;
            // With 5/1F, 331/A0, 5/B2 the own handle becomes 1F and the entry (A0, B2) is added.
            if (table.common.handle == 0) {
                table.common.handle = *value;
            } else if (state.pending_entity) {
                sort_entities_insert(table, *state.pending_entity, *value);
                state.pending_entity.reset();
            }
            return;
        }
        case 331:
            if (const auto value = parse_hex_handle(text)) state.pending_entity = *value;
            return;
        case 330:
            if (const auto value = parse_hex_handle(text)) table.block_handle = *value;
            return;
        default:
            return;
    }
}

}  // namespace cad
