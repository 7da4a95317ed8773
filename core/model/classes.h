#pragma once
// The class registry: the drawing's classes in insertion order with a lookup by upper-cased DXF
// name, and the built-in classes that every new drawing knows.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/name_key.h"

namespace cad {

struct ClassRecord {
    std::string dxf_name;
    std::string class_name;
    std::string application_name = "ObjectDBX Classes";
    std::int32_t instance_count = 0;
    std::int32_t dwg_version = 0;
    std::int32_t maintenance_version = 0;
    std::int32_t reserved_1 = 0;
    std::int32_t reserved_2 = 0;
    std::uint16_t proxy_flags = 0;
    std::int16_t class_number = 0;      // below 500: not yet assigned
    std::uint16_t item_class_id = 499;  // 498 entities, 499 objects
    bool was_proxy = false;
    bool is_entity = false;

    bool operator==(const ClassRecord&) const = default;
};

inline constexpr std::int16_t FIRST_CLASS_NUMBER = 500;
inline constexpr std::uint16_t ENTITY_CLASS_ID = 498;
inline constexpr std::uint16_t OBJECT_CLASS_ID = 499;

struct ClassRegistry {
    // In insertion order; a record's position never changes.
    std::vector<ClassRecord> records;
    // Upper-cased DXF name to position in `records`.
    NameKeyIndex index_by_name;
};

// A record with copies of both names, application "ObjectDBX Classes", item class id 499 and every
// other number and flag 0.
ClassRecord new_class_record(std::string_view dxf_name, std::string_view class_name);

// Adds the record, numbering it 500 + the record count (kept to 16 bits) when its number is below
// 500; when its DXF name is present already, only the stored record's instance count is updated.
void find_or_add_class(ClassRegistry& registry, ClassRecord record);

bool contains_class(const ClassRegistry& registry, std::string_view dxf_name);

// The record stored under the name's key, or null.
const ClassRecord* find_class(const ClassRegistry& registry, std::string_view dxf_name);

// Adds the built-in classes in table order, skipping every DXF name already present.
void builtin_classes(ClassRegistry& registry);

}  // namespace cad
