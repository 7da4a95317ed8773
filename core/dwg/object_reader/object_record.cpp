#include "core/dwg/object_reader/object_record.h"

#include <algorithm>

namespace cad {

namespace {

ReadError past_data(std::uint64_t offset, std::uint64_t size, std::uint64_t length) {
    return ReadError::parse("Object record extends past data: offset=" + std::to_string(offset) +
                            ", size=" + std::to_string(size) + ", data_len=" + std::to_string(length));
}

// The size prefixes of a record: the data size, the AC24 handle-stream size and the data offset.
struct RecordPrefix {
    std::uint64_t size = 0;
    std::uint64_t handle_stream_bits = 0;
    std::uint64_t data_offset = 0;
    bool overlong = false;
};

RecordPrefix read_prefix(std::span<const std::uint8_t> section, std::uint64_t offset,
                         DwgFormatFamily family) {
    RecordPrefix prefix;
    const DwgModularValue ms = dwg_read_modular_short(section, static_cast<std::size_t>(offset));
    prefix.size = ms.value;
    prefix.data_offset = ms.next;
    prefix.overlong = ms.overlong;
    if (family == DwgFormatFamily::R2010Plus && !prefix.overlong) {
        const DwgModularValue mc = dwg_read_modular_char(section, ms.next);
        prefix.handle_stream_bits = mc.value;
        prefix.data_offset = mc.next;
        prefix.overlong = mc.overlong;
    }
    return prefix;
}

// Whether the handle stream of an AC1024 or later record, read on from where its decoder left it
// as handle references to its stated end, ends inside a reference. A sound stream holds whole
// references and at most seven bits of padding; a decoder that keeps only some of its handles
// leaves the rest unread, and this reading is what tells that the stream was cut. Nothing of it
// is kept.
bool handle_stream_ends_inside_a_reference(const DwgStreamSet& set) {
    if (set.header.handle_stream_bits == 0 || !set.handles) return false;
    DwgBitReader r = *set.handles;
    while (!r.ran_out && dwg_bits_left(r) >= 8)
        (void)dwg_read_handle_ref(r, 0);
    return r.ran_out;
}

}  // namespace

Result<DwgObjectReader> dwg_object_reader_new(std::span<const std::uint8_t> section, DwgVersion version,
                                              DwgSharedObjectMap object_map,
                                              platform::TextEncoding encoding) {
    return dwg_object_reader_new(dwg_section_bytes_of(section), version, std::move(object_map), encoding);
}

Result<DwgObjectReader> dwg_object_reader_new(DwgSectionBytes section, DwgVersion version,
                                              DwgSharedObjectMap object_map,
                                              platform::TextEncoding encoding) {
    Result<DwgFormatFamily> family = dwg_format_family(version);
    if (!family) return ReadError::unsupported_version("Unknown");
    DwgObjectReader reader;
    reader.section = std::move(section);
    reader.object_map = std::move(object_map);
    reader.text_encoding = encoding;
    reader.family = *family;
    reader.version = version;
    return reader;
}

std::vector<Handle> dwg_object_map_handles(const DwgObjectReader& reader) {
    return dwg_object_map_sorted_handles(reader.object_map.map());
}

Result<std::uint16_t> dwg_peek_object_type(const DwgObjectReader& reader, std::uint64_t offset) {
    const std::span<const std::uint8_t> section(reader.section);
    const std::uint64_t length = section.size();
    if (offset >= length) {
        return ReadError::parse("Object offset " + std::to_string(offset) + " out of range (data len " +
                                std::to_string(length) + ")");
    }
    const RecordPrefix prefix = read_prefix(section, offset, reader.family);
    if (prefix.overlong) return past_data(offset, prefix.size, length);
    if (prefix.size == 0 || prefix.data_offset >= length) {
        return ReadError::parse("Object record at " + std::to_string(offset) + " has no type prefix");
    }
    // A size too small for the type itself is damage to the size alone (`dwg_record_too_small`):
    // the type is read from the bytes that follow, which are the record's own.
    const std::uint64_t window = std::min<std::uint64_t>(length - prefix.data_offset, 32);
    DwgBitReader r = dwg_bit_reader_view(
        section.subspan(static_cast<std::size_t>(prefix.data_offset), static_cast<std::size_t>(window)),
        reader.version, reader.text_encoding);
    return dwg_read_object_type(r);
}

bool dwg_record_too_small(const DwgObjectReader& reader, std::uint64_t offset) {
    const std::span<const std::uint8_t> section(reader.section);
    const std::uint64_t length = section.size();
    if (offset >= length) return false;
    const RecordPrefix prefix = read_prefix(section, offset, reader.family);
    if (prefix.overlong || prefix.data_offset >= length) return false;
    const std::uint64_t window = std::min<std::uint64_t>(length - prefix.data_offset, 32);
    DwgBitReader r = dwg_bit_reader_view(
        section.subspan(static_cast<std::size_t>(prefix.data_offset), static_cast<std::size_t>(window)),
        reader.version, reader.text_encoding);
    dwg_read_object_type(r);
    // The type, the data size in bits (AC1015 to AC1021) and the shortest own handle (8 bits).
    std::uint64_t bits = dwg_bit_position(r) + 8;
    if (reader.family == DwgFormatFamily::R2000 || reader.family == DwgFormatFamily::R2004 ||
        reader.family == DwgFormatFamily::R2007)
        bits += 32;
    return prefix.size * 8 < bits;
}

Result<DwgObjectRecord> dwg_read_object_record(const DwgObjectReader& reader, std::uint64_t offset) {
    const std::span<const std::uint8_t> section(reader.section);
    const std::uint64_t length = section.size();
    if (offset >= length) {
        return ReadError::parse("Object offset " + std::to_string(offset) + " out of range (data len " +
                                std::to_string(length) + ")");
    }
    const RecordPrefix prefix = read_prefix(section, offset, reader.family);
    if (prefix.overlong || prefix.size > length - prefix.data_offset) {
        return past_data(offset, prefix.size, length);
    }
    const std::span<const std::uint8_t> data =
        section.subspan(static_cast<std::size_t>(prefix.data_offset), static_cast<std::size_t>(prefix.size));

    DwgObjectRecord record;
    DwgStreamSet& set = record.streams;
    set.main = dwg_bit_reader_view(data, reader.version, reader.text_encoding);
    set.header.version = reader.version;
    record.type_code = dwg_read_object_type(set.main);

    std::int64_t h = 0;
    switch (reader.family) {
        case DwgFormatFamily::R13R14:
            h = 0;  // the common data moves the handle reader
            break;
        case DwgFormatFamily::R2000:
        case DwgFormatFamily::R2004: {
            DwgBitReader temporary = set.main;
            h = dwg_read_raw_long(temporary);
            break;
        }
        case DwgFormatFamily::R2007:
            h = dwg_read_raw_long(set.main);
            break;
        case DwgFormatFamily::R2010Plus: {
            const std::uint64_t bits = prefix.size * 8;
            h = prefix.handle_stream_bits > bits
                    ? 0
                    : static_cast<std::int64_t>(bits - prefix.handle_stream_bits);
            set.header.handle_stream_bits = prefix.handle_stream_bits;
            break;
        }
    }
    set.header.main_data_end_bit = h;
    set.header.string_stream_start_bit = h;
    if (reader.version >= DwgVersion::AC1021) {
        DwgBitReader text = set.main;
        set.header.string_stream_start_bit = dwg_locate_text_stream(text, h - 1);
        set.text = std::move(text);
    }
    DwgBitReader handles = set.main;
    dwg_seek_bit(handles, h);
    set.handles = std::move(handles);
    return record;
}

std::optional<std::string> dwg_record_overrun(const DwgStreamSet& set) {
    const std::uint64_t size = set.main.length;
    const std::uint64_t bits = size * 8;
    // Made only for a record that overran: every record is checked.
    const auto stated = [size] { return "states a size of " + std::to_string(size) + " bytes"; };
    const std::int64_t end = set.header.main_data_end_bit;
    if (set.header.handle_stream_bits > bits)
        return stated() + " but a handle stream of " + std::to_string(set.header.handle_stream_bits) +
               " bits, more than it holds";
    if (end > 0 && static_cast<std::uint64_t>(end) > bits)
        return stated() + " but data of " + std::to_string(end) +
               " bits before its handles, more than it holds";
    // From AC1021 on, texts are read from the string stream only. A record that reads a text
    // when its flag bit says it has no string stream (its reader then stands at the end of the
    // data), counts more texts than the stream holds, or reads on past the stream's end into its
    // size word, was cut short: the flag and the size are read from the end of the data as
    // stated.
    if (set.text && set.text->ran_out)
        return stated() + ", too few for what it holds: " +
               (set.text->text_bit_cursor < 0 ? "it reads texts but has no string stream"
                                              : "its texts run past the end of its data");
    if (set.text && set.text->text_bit_cursor > set.text->string_stream_end_bit &&
        set.text->string_stream_end_bit >= 0)
        return stated() + ", too few for what it holds: its texts run past the end of its string stream";
    const bool past_main = end > 0 && dwg_bit_position(set.main) > static_cast<std::uint64_t>(end);
    if (past_main || set.main.ran_out || (set.handles && set.handles->ran_out) ||
        handle_stream_ends_inside_a_reference(set))
        return stated() + ", too few for what it holds: its reading ran past " +
               (past_main && !set.main.ran_out ? "the end of its data before its handles" : "them");
    return std::nullopt;
}

Handle read_handle_reference(DwgStreamSet& set, std::uint8_t& code) {
    DwgBitReader& r = set.handles ? *set.handles : set.main;
    return dwg_read_handle_ref(r, set.header.own_handle, code);
}

void read_handle_references(DwgStreamSet& set, std::size_t count, std::vector<Handle>& out) {
    dwg_read_handle_refs(set.handles ? *set.handles : set.main, set.header.own_handle, count, out);
}

std::uint64_t dwg_held_count(DwgBitReader& reader, std::int64_t count, std::uint64_t cap, std::uint64_t room,
                             std::uint64_t item_bits) {
    if (count < 1) return 0;
    const std::uint64_t wanted = std::min(static_cast<std::uint64_t>(count), cap);
    const std::uint64_t held = item_bits == 0 ? wanted : room / item_bits;
    if (wanted <= held) return wanted;
    reader.ran_out = true;
    return held;
}

std::uint64_t dwg_held_handle_count(DwgStreamSet& set, std::int64_t count, std::uint64_t cap) {
    DwgBitReader& r = set.handles ? *set.handles : set.main;
    return dwg_held_count(r, count, cap, dwg_bits_left(r), 8);
}

Handle read_handle_reference(DwgStreamSet& set) {
    std::uint8_t code = 0;
    return read_handle_reference(set, code);
}

std::string dwg_read_set_text(DwgStreamSet& set) {
    return dwg_read_variable_text(set.text ? *set.text : set.main);
}

std::uint8_t dwg_read_text_stream_bit(DwgStreamSet& set) {
    if (!set.text || set.text->text_bit_cursor < 0) return 0;
    DwgBitReader& r = *set.text;
    const auto cursor = static_cast<std::uint64_t>(r.text_bit_cursor);
    const std::uint64_t byte = cursor / 8;
    const std::uint8_t bit =
        byte < r.length ? static_cast<std::uint8_t>((r.bytes[byte] >> (7 - cursor % 8)) & 1) : 0;
    r.text_bit_cursor += 1;
    return bit;
}

EntityColor dwg_read_cmc_color_full(DwgStreamSet& set) {
    return dwg_read_cmc_color_body(set.main, set.text ? *set.text : set.main);
}

std::vector<std::uint8_t> dwg_copy_main_stream_bytes(const DwgStreamSet& set) {
    if (set.main.bytes == nullptr) return {};
    return std::vector<std::uint8_t>(set.main.bytes, set.main.bytes + set.main.length);
}

}  // namespace cad
