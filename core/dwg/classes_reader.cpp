/*
 * Decodes the classes section in one forward pass. The sentinel, the size and the total length are
 * checked first, and only then is a bit reader opened on the data between them. Newer versions add
 * steps on the way: a bit count that leads to the string stream, then a highest class number. The
 * record loop runs to the end bit or to the first class number out of range, and hands each record
 * to the registry. Failures before the loop return an error, while the loop itself ends quietly
 * and keeps what it has.
 */
#include "core/dwg/classes_reader.h"

#include <cstring>

#include "core/dwg/bit_reader.h"
#include "core/model/name_key.h"

namespace cad {

namespace {

// Appends the record and points the index entry of its upper-cased DXF name at it (unlike
// `find_or_add_class`, nothing is merged).
void append_and_index(ClassRegistry& registry, ClassRecord record) {
    // The key is taken before the record is moved away, since its name is gone afterwards. With
    // "Abc" followed by "ABC", both records stay in the list and the index leads to the second.
    std::string key = name_key(record.dxf_name);
    registry.records.push_back(std::move(record));
    registry.index_by_name.insert_or_assign(std::move(key), registry.records.size() - 1);
}

}  // namespace

Result<ClassRegistry> dwg_read_classes_section(std::span<const std::uint8_t> section, DwgVersion version,
                                               int maintenance_version, platform::TextEncoding encoding) {
    if (version == DwgVersion::Unknown) return ReadError::unsupported_version("Unknown");
    // Makes the sentinel comparison and the four size bytes readable; the exact length is checked
    // once the size is known.
    if (section.size() <= 33) return ReadError::parse("Classes section too short");
    if (std::memcmp(section.data(), DWG_CLASSES_START_SENTINEL, 16) != 0) {
        return ReadError::invalid_sentinel("Classes section start sentinel mismatch");
    }
    // The bytes are joined as unsigned, least significant first, so a top byte of 0x80 or more
    // gives a negative size, which is refused below.
    const std::int32_t size = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(section[16]) | (static_cast<std::uint32_t>(section[17]) << 8) |
        (static_cast<std::uint32_t>(section[18]) << 16) | (static_cast<std::uint32_t>(section[19]) << 24));
    const bool gap =
        version == DwgVersion::AC1032 ||
        ((version == DwgVersion::AC1024 || version == DwgVersion::AC1027) && maintenance_version >= 4);
    // Four more bytes sit between the size and the data when there is a gap: AC1024 with
    // maintenance version 4 starts at 24, with version 3 at 20.
    const std::uint64_t start = gap ? 24 : 20;
    // The sign is tested before the cast to unsigned, which would turn a negative size into a huge
    // one. Eighteen bytes must follow the data, so size 100 without a gap needs 138 bytes.
    if (size < 0 || section.size() < start + static_cast<std::uint64_t>(size) + 18) {
        return ReadError::parse("Classes section data truncated");
    }
    DwgBitReader r =
        dwg_bit_reader_view(section.subspan(start, static_cast<std::size_t>(size)), version, encoding);

    std::int64_t end_bit = static_cast<std::int64_t>(size) * 8;
    if (version >= DwgVersion::AC1021) {
        // The cursor is saved right after this long, because class data continues there once the
        // string stream has been located.
        const std::int64_t bit_size = dwg_read_raw_long(r);
        const DwgBitCursor after_size = dwg_save_cursor(r);
        end_bit = dwg_locate_text_stream(r, bit_size - 1);
        // Texts are read at the text bit cursor, or in place when there is no string stream.
        dwg_restore_cursor(r, after_size);
    }
    // The largest 16-bit value, so before AC1018 the upper limit ends nothing.
    std::int16_t maximum = 32767;
    if (version >= DwgVersion::AC1018) {
        maximum = static_cast<std::int16_t>(dwg_read_bit_short(r));
        // Two raw bytes, not one, come before the bit: with one, the class numbers of every
        // drawing of these versions read as garbage.
        (void)dwg_read_raw_char(r);
        (void)dwg_read_raw_char(r);
        (void)dwg_read_bit(r);
    }

    ClassRegistry registry;
    while (static_cast<std::int64_t>(dwg_bit_position(r)) < end_bit) {
        const auto number = static_cast<std::int16_t>(dwg_read_bit_short(r));
        // A number out of range ends the list without an error; the records read so far are
        // returned.
        if (number < FIRST_CLASS_NUMBER || number > maximum) break;
        ClassRecord record;
        record.class_number = number;
        // The fields are read in stored order, and moving one read would shift those after it.
        record.proxy_flags = dwg_read_bit_short(r);
        record.application_name = dwg_read_variable_text(r);
        record.class_name = dwg_read_variable_text(r);
        record.dxf_name = dwg_read_variable_text(r);
        record.was_proxy = dwg_read_bit(r) != 0;
        record.item_class_id = dwg_read_bit_short(r);
        record.is_entity = record.item_class_id == ENTITY_CLASS_ID;
        if (version >= DwgVersion::AC1018) {
            record.instance_count = static_cast<std::int32_t>(dwg_read_bit_long(r));
            record.dwg_version = static_cast<std::int32_t>(dwg_read_bit_long(r));
            record.maintenance_version = static_cast<std::int32_t>(dwg_read_bit_long(r));
            record.reserved_1 = static_cast<std::int32_t>(dwg_read_bit_long(r));
            record.reserved_2 = static_cast<std::int32_t>(dwg_read_bit_long(r));
        } else {
            record.instance_count = 0;
        }
        append_and_index(registry, std::move(record));
    }
    return registry;
}

}  // namespace cad
