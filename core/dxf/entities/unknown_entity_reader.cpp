/*
 * Reads records that have no reader of their own, in one of two ways. An unknown entity keeps the
 * pairs left over from the common codes as plain code and text. An add-on record turns its
 * leftover pairs into typed fields, each labelled with the subclass marker in force when it came.
 * Both walk the record pair by pair and pass on the first error, giving up the entity read so far.
 */
#include "core/dxf/entities/unknown_entity_reader.h"

#include <array>
#include <cstring>
#include <utility>

#include "core/dxf/entities/entity_frame.h"
#include "core/platform/unicode.h"

namespace cad {

Result<UnknownEntity> dxf_read_entity_unknown(DxfPairReader& reader, std::string_view name) {
    UnknownEntity entity;
    entity.type_name = std::string(name);
    std::vector<std::pair<std::int32_t, std::string>> pairs;
    auto read = dxf_for_each_record_pair(reader, [&](DxfPair& pair) -> Result<void> {
        auto handled = dxf_read_common_entity_code(reader, pair, entity.common);
        if (!handled) return std::move(handled).error();
        // The text is moved out only once the common codes have declined the pair. File order and
        // repeated codes are kept.
        if (!*handled) pairs.emplace_back(pair.code, std::move(pair.text));
        return {};
    });
    if (!read) return std::move(read).error();
    if (!pairs.empty()) entity.raw_groups = std::move(pairs);
    return entity;
}

bool dxf_is_addon_entity_name(std::string_view name) {
    // The longest add-on name has 25 bytes; upper-casing never shortens a name below its length
    // in characters, so longer names are passed over without upper-casing them.
    static constexpr std::array<std::string_view, 6> NAMES{
        "WALL",          "MCSDBOBJECT",      "NOTEPOSITION",
        "SPDSLEVELMARK", "SPDSRELATIONMARK", "ACAD_PROXY_ENTITY_WRAPPER"};
    // A UTF-8 character takes at most 4 bytes, so a name of 101 bytes has at least 26 characters
    // and cannot match the longest entry of 25.
    if (name.empty() || name.size() > 4 * 25) return false;
    const std::string upper = platform::to_upper(name);
    for (std::string_view candidate : NAMES) {
        if (upper == candidate) return true;
    }
    return false;
}

// The held type picks both the type number and the member that carries the value, so a reader of
// the field must look at `type` first. Small integers have members of their own, while text,
// 64-bit values, reals and handles share `value`.
RegisteredClassField dxf_registered_class_field(const DxfRawGroupValue& value) {
    RegisteredClassField field;
    field.name = value.subclass;
    field.code = static_cast<std::uint32_t>(value.code);
    std::visit(
        [&field](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>) {
                field.type = 0;
                field.value = v;
            } else if constexpr (std::is_same_v<T, bool>) {
                field.type = 1;
                field.byte_value = v ? 1 : 0;
            } else if constexpr (std::is_same_v<T, std::int8_t>) {
                field.type = 2;
                // Stored by bit pattern: -1 becomes 255.
                field.byte_value = static_cast<std::uint8_t>(v);
            } else if constexpr (std::is_same_v<T, std::int16_t>) {
                field.type = 3;
                field.int16_value = v;
            } else if constexpr (std::is_same_v<T, std::int32_t>) {
                field.type = 4;
                field.int32_value = v;
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                field.type = 5;
                field.value = static_cast<std::uint64_t>(v);
            } else if constexpr (std::is_same_v<T, double>) {
                field.type = 6;
                std::uint64_t bits = 0;
                // Copies the bits of the real without converting the number: 1.0 is kept as
                // 0x3FF0000000000000, not as 1.
                std::memcpy(&bits, &v, sizeof bits);
                field.value = bits;
            } else if constexpr (std::is_same_v<T, DxfRawHandle>) {
                field.type = 7;
                field.value = std::uint64_t{v.value};
            } else {
                // Takes whatever alternative the tests above did not name.
                field.type = 8;
                field.value = v;
            }
        },
        value.value);
    return field;
}

Result<ExtendedEntity> dxf_read_entity_addon(DxfPairReader& reader, std::string_view name) {
    EntityCommon common;
    std::string subclass;
    std::vector<RegisteredClassField> fields;
    auto read = dxf_for_each_record_pair(reader, [&](DxfPair& pair) -> Result<void> {
        // These four codes are taken under any subclass and never become fields. The marker of
        // code 100 lives on only as the name of the fields after it.
        switch (pair.code) {
            case 8:
                common.layer = std::move(pair.text);
                return {};
            case 62:
                // A value that is not a 16-bit integer means by layer here.
                common.color = dxf_color_of_62(pair).value_or(EntityColor::by_layer());
                return {};
            case 370:
                dxf_apply_line_weight(common, pair);
                return {};
            case 100:
                subclass = std::move(pair.text);
                return {};
            default:
                break;
        }
        // The other common codes count only before the first marker or under AcDbEntity. Under a
        // later subclass the same number belongs to that subclass's own data, and reading it as
        // common would overwrite the entity's properties and lose the field.
        if (subclass.empty() || subclass == "AcDbEntity") {
            auto handled = dxf_read_common_entity_code(reader, pair, common);
            if (!handled) return std::move(handled).error();
            if (*handled) return {};
        }
        fields.push_back(dxf_registered_class_field(dxf_to_raw_group_value(subclass, pair)));
        return {};
    });
    if (!read) return std::move(read).error();
    RegisteredClassEntity record;
    record.payload.class_name = std::string(dxf_class_name_for_object(name));
    record.payload.second_name = std::string(name);
    record.payload.fields = std::move(fields);
    // The data stream stays empty: no bytes, bit count 0, bit-aligned.
    record.payload.data.is_bit_data = 1;
    ExtendedEntity entity =
        new_extended_entity(ExtendedEntityData(std::in_place_type<RegisteredClassEntity>, std::move(record)));
    // Assigned after construction, so the properties read from the record replace those that the
    // new entity came with.
    entity.common = std::move(common);
    return entity;
}

}  // namespace cad
