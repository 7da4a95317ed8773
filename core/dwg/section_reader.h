#pragma once
// The container layer of a DWG file: the read context every reader of the file uses, the file
// header records of the three container families, the AC18 file header, page map and section
// map, the AC21 page geometry, page decoder and maps, and the extraction of named sections.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/dwg/section_bytes.h"
#include "core/model/notifications.h"
#include "core/model/read_error.h"
#include "core/model/versions.h"
#include "core/platform/mapped_file.h"

namespace cad {

namespace platform {
class WorkPool;
}

// A page that failed its checks: an AC18 data page its checksums, an AC1021 page (or the
// encoded header) its parity bytes.
struct DwgDamagedPage {
    std::string section;
    std::int32_t page = 0;
    std::string message;
    // A page of the container itself (file header, page map, section map), not of a section.
    bool container = false;
};

// The state of one read of a DWG file.

struct DwgReadContext {
    platform::MappedFile file;  // owner of the bytes (empty for in-memory reads)
    std::span<const std::uint8_t> bytes;
    std::uint64_t cursor = 0;
    NotificationList notifications;
    std::optional<std::string> source_path;
    std::function<void(std::uint16_t)> progress;  // already bound to the attempt number
    bool failsafe = false;
    // The pool the records decode on; null for the shared default pool.
    platform::WorkPool* pool = nullptr;
    // The data pages the extractions found damaged, in the order read; the driver warns of them.
    std::vector<DwgDamagedPage> damaged_pages;
};

// The checksum of AC18 data pages: two sums modulo 0xFFF1 (the low and the high half of `seed`
// to start), reduced every 0x15B0 bytes.
std::uint32_t dwg_ac18_checksum(std::uint32_t seed, std::span<const std::uint8_t> bytes);
// Whether a data page passes its checks: `words` its 32-byte header unmasked, whose last word is
// the checksum of `data` (seed 0) and whose seventh that of the header itself, with that word
// zero, seeded with the data's checksum.
bool dwg_ac18_page_checks(const std::array<std::uint32_t, 8>& words, std::span<const std::uint8_t> data);

// The end-of-data error: ReadError Io "failed to fill whole buffer".
ReadError dwg_end_of_data_error();

// Takes `count` bytes at the cursor and advances it; a read that does not fit moves the cursor to
// the end and fails with the end-of-data error.
Result<std::span<const std::uint8_t>> dwg_read_bytes(DwgReadContext& context, std::uint64_t count);

// The largest buffer a size read from the file may ask for: min(1 GiB, 1024 x file length).
std::uint64_t dwg_buffer_limit(std::uint64_t file_length);

// Little-endian readers of a byte slice; the caller checks the range.
std::uint16_t dwg_le16(std::span<const std::uint8_t> bytes, std::size_t at);
std::uint32_t dwg_le32(std::span<const std::uint8_t> bytes, std::size_t at);
std::uint64_t dwg_le64(std::span<const std::uint8_t> bytes, std::size_t at);

// "0x" and 16 upper-case hexadecimal digits.
std::string dwg_hex16(std::uint64_t value);

// Where a section of an AC12 or AC15 file lies.
struct DwgSectionLocator {
    std::int64_t offset = 0;
    std::int64_t size = 0;
};

// One page map entry: where the page starts (absolute for AC18, from 0x480 for AC21) and its size.
struct DwgPageRecord {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

struct DwgSectionPage {
    std::int64_t page_number = 0;
    std::uint64_t data_offset = 0;
    std::uint64_t size = 0;
    std::uint64_t decompressed_size = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t checksum = 0;
    std::uint64_t crc = 0;
};

struct DwgSectionDescriptor {
    std::string name;
    std::vector<DwgSectionPage> pages;
    std::uint64_t data_size = 0;
    std::uint64_t max_page_size = 0;
    std::uint64_t encrypted = 0;
    std::uint64_t hash_code = 0;
    std::uint64_t compression = 0;
    std::uint64_t page_count = 0;
};

// The 34 words of the AC1021 metadata record, with the names of those the reader uses.
struct DwgAc21Metadata {
    std::array<std::uint64_t, 34> words{};

    std::uint64_t pages_map_crc_compressed() const { return words[2]; }
    std::uint64_t pages_map_factor() const { return words[3]; }
    std::uint64_t pages_map_crc_seed() const { return words[4]; }
    std::uint64_t pages_map_offset() const { return words[7]; }
    std::uint64_t pages_map_size_compressed() const { return words[10]; }
    std::uint64_t pages_map_size_uncompressed() const { return words[11]; }
    std::uint64_t pages_map_crc_uncompressed() const { return words[16]; }
    std::uint64_t sections_map_crc_uncompressed() const { return words[21]; }
    std::uint64_t sections_map_size_compressed() const { return words[22]; }
    std::uint64_t sections_map_id() const { return words[24]; }
    std::uint64_t sections_map_size_uncompressed() const { return words[25]; }
    std::uint64_t sections_map_crc_compressed() const { return words[26]; }
    std::uint64_t sections_map_factor() const { return words[27]; }
    std::uint64_t sections_map_crc_seed() const { return words[28]; }
    std::uint64_t crc_seed() const { return words[30]; }
    std::uint64_t crc_seed_encoded() const { return words[31]; }
    std::uint64_t random_seed() const { return words[32]; }
    std::uint64_t header_crc64() const { return words[33]; }
};

// What the file header readers learn about the file; read-only once sections are extracted.
struct DwgFileHeader {
    std::string version_text;
    DwgFormatFamily family = DwgFormatFamily::R2000;
    std::uint8_t maintenance_version = 0;
    std::int32_t preview_address = 0;
    std::uint8_t application_version = 0;
    std::uint8_t application_maintenance_version = 0;
    std::uint16_t code_page = 0;
    std::uint32_t security_flags = 0;
    std::uint32_t summary_info_address = 0;
    std::uint32_t vba_project_address = 0;
    // AC12 and AC15 families.
    std::unordered_map<std::string, DwgSectionLocator> ac15_locators;
    std::uint64_t objects_offset = 0;
    // Paged families.
    bool ac18_layout = false;
    std::unordered_map<std::int32_t, DwgPageRecord> page_map;
    std::vector<DwgSectionDescriptor> sections;
    // AC1021 only.
    std::optional<std::uint64_t> ac21_crc;
    std::optional<std::uint64_t> ac21_unknown_key;
    std::optional<std::uint64_t> ac21_compressed_data_crc;
    std::optional<DwgAc21Metadata> ac21_metadata;
};

// --- AC18 layout -------------------------------------------------------------------------

// Reads the fixed header fields from 0x06 to 0x7F (the cursor stands at 0x06) and leaves the
// cursor at 0x80.
Result<void> dwg_read_r2004_file_header(DwgReadContext& context, DwgFileHeader& header);

// XORs the block with the format's mask sequence (a linear congruential generator from 1).
void dwg_unmask_r2004_header(std::span<std::uint8_t> block);

// The inner header at 0x80 of an AC18-layout file: checks the identifier, sets the AC18 layout
// flag and reads the page map and the section map.
Result<void> dwg_read_ac18_inner_header(DwgReadContext& context, DwgFileHeader& header);

Result<void> dwg_read_ac18_page_map(DwgReadContext& context, DwgFileHeader& header,
                                    std::uint64_t page_map_address);
Result<void> dwg_read_ac18_section_map(DwgReadContext& context, DwgFileHeader& header,
                                       std::uint32_t section_map_page);

// --- AC21 layout -------------------------------------------------------------------------

struct DwgAc21PageGeometry {
    std::uint64_t total = 0;
    std::uint64_t blocks = 0;
    std::uint64_t page_bytes = 0;
};

// The bytes a page of `compressed_size` occupies in the file: aligned to 8, times the factor
// (total, 1..100,000,000), in code blocks of `k` data bytes stored as 255 bytes each.
Result<DwgAc21PageGeometry> dwg_ac21_page_geometry(std::uint64_t compressed_size, std::uint64_t factor,
                                                   std::uint64_t k);

// De-interleaves the page bytes and, when the sizes differ, decompresses them. The result is
// `uncompressed_size` bytes long (or min(compressed, total) bytes for a stored page); bytes the
// decoder did not write are zero. The caller bounds `uncompressed_size`.
std::vector<std::uint8_t> dwg_decode_ac21_page(std::span<const std::uint8_t> page_bytes,
                                               const DwgAc21PageGeometry& geometry, std::uint64_t k,
                                               std::uint64_t compressed_size,
                                               std::uint64_t uncompressed_size);

// Reads one system page at 0x480 + `page_offset` (k = 239); bytes past the end of the file read
// as zero.
Result<std::vector<std::uint8_t>> dwg_read_ac21_page(DwgReadContext& context, std::uint64_t page_offset,
                                                     std::uint64_t compressed_size,
                                                     std::uint64_t uncompressed_size, std::uint64_t factor);

Result<void> dwg_read_ac21_page_map(DwgReadContext& context, DwgFileHeader& header,
                                    const DwgAc21Metadata& metadata);
Result<void> dwg_read_ac21_section_map(DwgReadContext& context, DwgFileHeader& header,
                                       const DwgAc21Metadata& metadata);

// --- Section extraction ------------------------------------------------------------------

// The number of workers that decode pages at once (at least 1); chunks hold twice as many pages.
std::size_t dwg_page_worker_count();

// The complete bytes of a named section, by the procedure of the file's container family. Bytes
// that no page fills (gaps between pages, the tail of a page that decodes short, pages skipped
// as damaged) are zero.
Result<DwgSectionBytes> dwg_extract_section(DwgReadContext& context, std::string_view name,
                                            const DwgFileHeader& header);

}  // namespace cad
