/*
 * Keeps a list of class records and a name index in step. New records enter through
 * find_or_add_class, which appends to the list and notes the position, and the lookups go from
 * folded name to position to record. The built-in table is fed through the same path after the
 * classes already there.
 */
#include "core/model/classes.h"

#include <utility>

#include "core/model/generated/builtin_class_table.h"

namespace cad {

namespace {

// 500 + count, kept to its low 16 bits as a two's-complement value (defined for any count).
std::int16_t class_number_for(std::size_t count) {
    // A count of 32268 gives 32768, which wraps to -32768.
    const auto wide = static_cast<std::uint16_t>((static_cast<std::uint64_t>(count) + 500U) & 0xFFFFU);
    return static_cast<std::int16_t>(wide >= 0x8000U ? static_cast<std::int32_t>(wide) - 0x10000
                                                     : static_cast<std::int32_t>(wide));
}

}  // namespace

ClassRecord new_class_record(std::string_view dxf_name, std::string_view class_name) {
    ClassRecord record;
    record.dxf_name = std::string(dxf_name);
    record.class_name = std::string(class_name);
    return record;
}

void find_or_add_class(ClassRegistry& registry, ClassRecord record) {
    std::string key = name_key(record.dxf_name);
    const auto it = registry.index_by_name.find(key);
    if (it != registry.index_by_name.end()) {
        // The rest of the passed record is dropped.
        registry.records[it->second].instance_count = record.instance_count;
        return;
    }
    if (record.class_number < FIRST_CLASS_NUMBER)
        record.class_number = class_number_for(registry.records.size());
    // The size before the append is the new record's position, so the index entry comes first.
    registry.index_by_name.emplace(std::move(key), registry.records.size());
    registry.records.push_back(std::move(record));
}

// The pointer refers into the vector, so adding a class may invalidate it.
const ClassRecord* find_class(const ClassRegistry& registry, std::string_view dxf_name) {
    if (registry.index_by_name.empty()) return nullptr;
    const auto it = registry.index_by_name.find(name_key(dxf_name));
    return it == registry.index_by_name.end() ? nullptr : &registry.records[it->second];
}

bool contains_class(const ClassRegistry& registry, std::string_view dxf_name) {
    return find_class(registry, dxf_name) != nullptr;
}

void builtin_classes(ClassRegistry& registry) {
    for (const BuiltinClassRow& row : BUILTIN_CLASS_ROWS) {
        // Without this test, find_or_add_class would reset the present record's instance count to
        // 0.
        if (contains_class(registry, row.dxf_name)) continue;
        ClassRecord record = new_class_record(row.dxf_name, row.class_name);
        record.proxy_flags = row.proxy_flags;
        if (row.is_entity) {
            record.item_class_id = ENTITY_CLASS_ID;
            record.is_entity = true;
        }
        record.application_name = std::string(row.application_name);
        find_or_add_class(registry, std::move(record));
    }
}

}  // namespace cad
