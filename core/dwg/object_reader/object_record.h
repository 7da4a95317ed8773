#pragma once
// Object records of the AcDb:AcDbObjects section: locating a record through the object map,
// cutting it into its main, string and handle streams (`DwgStreamSet`), peeking at its type code,
// and the reading rules every record decoder follows (H from the handle stream with the record's
// own handle as reference, T from the string stream, everything else from the main stream).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/dwg/bit_reader.h"
#include "core/dwg/handle_reader.h"
#include "core/dwg/section_bytes.h"
#include "core/model/read_error.h"
#include "core/model/versions.h"

namespace cad {

struct DwgRecordHeader {
    // AC24 family: the bit size of the handle stream; 0 before.
    std::uint64_t handle_stream_bits = 0;
    // 0 until the common start has been read.
    Handle own_handle = 0;
    // Where the handle stream begins.
    std::int64_t main_data_end_bit = 0;
    // Before AC1021 equal to the main-data end bit; from AC1021 on the string stream's start (or
    // the last main-data bit when there is none).
    std::int64_t string_stream_start_bit = 0;
    DwgVersion version = DwgVersion::AC1015;
};

// The readers of one record (or of the header section's data), all over the same bytes. A record's
// readers view the section bytes of its `DwgObjectReader` in place, so the reader must outlive
// the set; the header section's readers share one owned copy of its data.
struct DwgStreamSet {
    DwgBitReader main;
    // From AC1021 on: placed on the string stream.
    std::optional<DwgBitReader> text;
    // Placed at the handle stream.
    std::optional<DwgBitReader> handles;
    DwgRecordHeader header;
};

// The object data of one drawing, read-only after creation and shared by the decoding threads.
// Its section bytes outlive every record read from them.
struct DwgObjectReader {
    DwgSectionBytes section;
    // The map the read details hold too.
    DwgSharedObjectMap object_map;
    platform::TextEncoding text_encoding = platform::TextEncoding::Windows1252;
    DwgFormatFamily family = DwgFormatFamily::R2000;
    DwgVersion version = DwgVersion::AC1015;
};

// An extracted record: its type code and streams, which view the reader's section bytes.
struct DwgObjectRecord {
    std::uint16_t type_code = 0;
    DwgStreamSet streams;
};

// Takes over the section bytes and shares the object map; an unknown version fails with
// UnsupportedVersion "Unknown".
Result<DwgObjectReader> dwg_object_reader_new(DwgSectionBytes section, DwgVersion version,
                                              DwgSharedObjectMap object_map, platform::TextEncoding encoding);
// The same over a copy of `section`.
Result<DwgObjectReader> dwg_object_reader_new(std::span<const std::uint8_t> section, DwgVersion version,
                                              DwgSharedObjectMap object_map, platform::TextEncoding encoding);

// Every handle of the object map, ascending, so that catalogues and diagnostics never depend on
// the hash seed.
std::vector<Handle> dwg_object_map_handles(const DwgObjectReader& reader);

// The type code of the record at `offset` without building its readers; reads at most 32 bytes,
// past the record's stated size when that cannot hold the type.
Result<std::uint16_t> dwg_peek_object_type(const DwgObjectReader& reader, std::uint64_t offset);

// Whether the size the record at `offset` states cannot hold its type and its own handle: the
// size is damaged, and the record's data cannot be decoded.
bool dwg_record_too_small(const DwgObjectReader& reader, std::uint64_t offset);

// Frames the record at `offset` and builds its stream set over the section bytes in place (no
// copy); the record is valid while `reader` lives.
Result<DwgObjectRecord> dwg_read_object_record(const DwgObjectReader& reader, std::uint64_t offset);

// What a record's reading found beyond its stated size, once it has been decoded: its own bit
// size (read at extraction from AC1015 to AC1021, in the common data for AC1012 and AC1014) or
// its handle-stream size (AC1024 on) more than the stated size holds, its main data read on past
// that bit size, a read of its main or handle stream that wanted bits past the end of its data,
// (AC1021 on) a text read without a string stream or past its end, or (AC1024 on) a handle stream
// that, read on to its stated end, ends inside a reference. The reading itself never leaves the
// record: such bits read as zeros. The text goes after "Record at handle H (offset O) "; none
// when the record was read within its size.
std::optional<std::string> dwg_record_overrun(const DwgStreamSet& set);

// ---- Reading rules -----------------------------------------------------------------------------

// H: from the handle stream when the set has one, else from the main stream, resolved against the
// record's own handle. `code` receives the reported code.
Handle read_handle_reference(DwgStreamSet& set);
Handle read_handle_reference(DwgStreamSet& set, std::uint8_t& code);
// `count` H values by the same rule, appended to `out`; the caller bounds `count`.
void read_handle_references(DwgStreamSet& set, std::size_t count, std::vector<Handle>& out);
// A list's count as read, bounded to `cap` and to the items of `item_bits` each that `room` bits
// of `reader` still hold; below 1 gives 0. A count beyond that room is a read past the record's
// data, which marks `reader` as run out, so that the record is told as cut short.
std::uint64_t dwg_held_count(DwgBitReader& reader, std::int64_t count, std::uint64_t cap, std::uint64_t room,
                             std::uint64_t item_bits);
// The same for H values: the references the handle stream (the main stream without one) still
// holds, 8 bits each.
std::uint64_t dwg_held_handle_count(DwgStreamSet& set, std::int64_t count, std::uint64_t cap);
// T: from the string stream when the set has one, else from the main stream.
std::string dwg_read_set_text(DwgStreamSet& set);
// One bit at the text bit cursor of the set's text reader; 0 without one.
std::uint8_t dwg_read_text_stream_bit(DwgStreamSet& set);
// CMC always in the AC1018 form, with the names read by the T rule.
EntityColor dwg_read_cmc_color_full(DwgStreamSet& set);
// Every byte of the main reader's data, ignoring its cursor.
std::vector<std::uint8_t> dwg_copy_main_stream_bytes(const DwgStreamSet& set);

}  // namespace cad
