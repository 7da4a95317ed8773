#pragma once
// Test-only builders of DWG containers: the AC15 file header with its locators, the AC18 layout
// (masked inner header, system pages, data pages, a literal-only type-2 encoder) and the AC1021
// layout (zero parity, stored system pages and literal-only streams).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace cad::test {

using ContainerBytes = std::vector<std::uint8_t>;

void put_le16(ContainerBytes& bytes, std::size_t at, std::uint16_t value);
void put_le32(ContainerBytes& bytes, std::size_t at, std::uint32_t value);
void put_le64(ContainerBytes& bytes, std::size_t at, std::uint64_t value);
void append_le32(ContainerBytes& bytes, std::uint32_t value);
void append_le64(ContainerBytes& bytes, std::uint64_t value);

// A type-2 (AC18) stream of literal runs only, ended by 0x11. Inputs of 1 to 3 bytes are padded
// with zeros to the shortest literal run (4 bytes).
ContainerBytes ac18_literal_stream(std::span<const std::uint8_t> data);

// An AC1021 stream of one literal run whose bytes are stored in the reordered sequence.
ContainerBytes ac21_literal_stream(std::span<const std::uint8_t> data);

// One code block of 255 bytes: `data` (k bytes, zero-padded) followed by its 255 - k parity
// bytes, for k = 239 (system pages, field 0x169) or 251 (data pages, field 0x11D). The parity is
// found by solving the code's equations c(a^i) = 0 (byte m the coefficient of x^m), not by the
// reader's syndrome pass.
ContainerBytes ac21_code_block(std::span<const std::uint8_t> data, std::size_t k);

// `blocks` code blocks of 255 bytes, column-wise: data bytes in blocks of k, each block with its
// parity bytes (`ac21_code_block`); with `parity` false the parity bytes stay zero.
ContainerBytes ac21_interleave(std::span<const std::uint8_t> data, std::size_t k, std::size_t blocks,
                               bool parity = true);

struct DwgTestHeader {
    std::string version = "AC1018";
    std::uint8_t maintenance_version = 0;
    std::int32_t preview_address = 0;
    std::uint16_t code_page = 30;
};

struct DwgTestSection {
    std::string name;
    ContainerBytes data;
    bool compressed = true;
    std::size_t page_size = 0x7400;  // data bytes per page
};

// --- AC15 --------------------------------------------------------------------------------

struct Ac15Locator {
    std::uint8_t number = 0;
    std::int32_t offset = 0;
    std::int32_t size = 0;
};

// The file header: 0x19 bytes and `records` (the stated count may differ from the records).
ContainerBytes ac15_header(const DwgTestHeader& header, std::int32_t count,
                           const std::vector<Ac15Locator>& records);

// A whole AC15 file: header, locator records 0 (header), 1 (classes), 5 (aux header, empty),
// then the objects, then record 2 (handles).
ContainerBytes build_ac15_file(const DwgTestHeader& header, const ContainerBytes& header_section,
                               const ContainerBytes& classes, const ContainerBytes& objects,
                               const ContainerBytes& handles);

// --- AC18 --------------------------------------------------------------------------------

// The 0x80-byte fixed header (also the first 0x80 bytes of an AC1021 file).
ContainerBytes ac18_fixed_header(const DwgTestHeader& header);
// The 0x6C-byte inner header, masked; `page_map_address` is the stored value (file offset - 0x100).
ContainerBytes ac18_inner_header(std::uint64_t page_map_address, std::uint32_t section_map_page);
// A system page: 20-byte header and data. Compressed pages use the literal-only encoder and
// state the data's length as decompressed size unless `decompressed_size` is given.
ContainerBytes ac18_system_page(std::span<const std::uint8_t> data, bool compressed,
                                std::optional<std::int32_t> decompressed_size = std::nullopt);
// A data page at `file_offset`: its masked 32-byte header and the stored bytes.
ContainerBytes ac18_data_page(std::uint64_t file_offset, std::span<const std::uint8_t> stored,
                              std::uint64_t start_offset);
// A whole AC18-layout file: data pages from 0x100, then the section map and the page map.
ContainerBytes build_ac18_file(const DwgTestHeader& header, const std::vector<DwgTestSection>& sections);

// --- AC1021 ------------------------------------------------------------------------------

// The 0x400-byte encoded header holding the 717 data bytes (shorter data is zero-padded).
ContainerBytes ac21_encoded_header(std::span<const std::uint8_t> data717);

// A stored system page (k = 239, factor 1): its file bytes.
ContainerBytes ac21_system_page(std::span<const std::uint8_t> data);

// A whole AC1021 file: data pages from 0x480 (k = 251, compressed with literal-only streams
// unless the section is stored; "stored" sections use encoding 1), then the sections map and
// the pages map (stored system pages, k = 239, factor 1), metadata stored (ComprLen < 0) unless
// `compress_metadata`.
ContainerBytes build_ac21_file(const DwgTestHeader& header, const std::vector<DwgTestSection>& sections,
                               bool compress_metadata = false);

// --- Preview -----------------------------------------------------------------------------

struct PreviewEntry {
    std::uint8_t code = 0;
    std::uint32_t start = 0;  // file offset
    std::uint32_t size = 0;
};

// The image-data block at `block_offset`: sentinel, overall size, one entry per image (code and
// bytes) pointing at the images stored one after the other, end sentinel.
ContainerBytes preview_block(std::uint64_t block_offset,
                             const std::vector<std::pair<std::uint8_t, ContainerBytes>>& images);

}  // namespace cad::test
