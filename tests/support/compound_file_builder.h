#pragma once
// A compound-file layout for tests, written by hand from the published format and independent of
// the production writer: header, DIFAT (in the header and in DIFAT sectors), FAT, mini FAT, mini
// stream and directory entries whose names, types, colours, sibling and child links the tests set
// as they like, for version 3 (512-byte sectors) and version 4 (4096-byte sectors). After
// `build`, patches of header fields, FAT entries and raw bytes make damaged files.
//
// Also a VBA container writer that emits compressed chunks of given literal and copy tokens, and
// raw chunks, so that tests can state the exact tokens a stream holds.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cad::test {

inline constexpr std::uint32_t CFB_NO_STREAM = 0xFFFFFFFF;
inline constexpr std::uint32_t CFB_END_OF_CHAIN = 0xFFFFFFFE;
inline constexpr std::uint32_t CFB_FAT_SECTOR = 0xFFFFFFFD;
inline constexpr std::uint32_t CFB_DIFAT_SECTOR = 0xFFFFFFFC;
inline constexpr std::uint32_t CFB_FREE = 0xFFFFFFFF;

struct CfbEntry {
    std::u16string name;
    std::optional<std::uint16_t> name_length;  // stored length in bytes; by default 2 × (units + 1)
    std::uint8_t type = 2;                     // 1 storage, 2 stream, 5 root
    std::uint8_t colour = 1;                   // 0 red, 1 black
    std::uint32_t left = CFB_NO_STREAM;
    std::uint32_t right = CFB_NO_STREAM;
    std::uint32_t child = CFB_NO_STREAM;
    std::array<std::uint8_t, 16> clsid{};
    std::uint32_t state_bits = 0;
    std::array<std::uint8_t, 16> times{};
    std::uint32_t start = CFB_END_OF_CHAIN;
    std::uint64_t size = 0;
};

class CfbBuilder {
public:
    // Version 3 uses 512-byte sectors, version 4 4096-byte sectors; entry 0 is the root entry.
    explicit CfbBuilder(std::uint16_t major_version = 3);

    std::uint32_t sector_size() const { return sector_size_; }

    // The data as a chain of new sectors (the last padded with zeros); the first sector's number,
    // or end-of-chain for no data.
    std::uint32_t add_chain(const std::vector<std::uint8_t>& data);
    // The data as consecutive new mini sectors of 64 bytes; the first mini sector's number.
    std::uint32_t add_mini_chain(const std::vector<std::uint8_t>& data);

    std::uint32_t add_entry(const CfbEntry& entry);
    CfbEntry& entry(std::uint32_t index) { return entries_[index]; }

    // An entry of type 2 whose data go to the mini stream below the cutoff and to sectors
    // otherwise; no links set.
    std::uint32_t add_stream(std::u16string name, const std::vector<std::uint8_t>& data);
    std::uint32_t add_storage(std::u16string name);

    // Links `children` under `parent` as a chain of right siblings, giving that order to an
    // in-order walk (the nodes black).
    void chain_children(std::uint32_t parent, const std::vector<std::uint32_t>& children);

    // Below this many FAT sectors are listed in the header; the rest go to DIFAT sectors.
    void set_header_difat_limit(std::size_t limit) { header_difat_limit_ = limit; }
    void set_mini_cutoff(std::uint32_t cutoff) { mini_cutoff_ = cutoff; }
    void set_mini_shift(std::uint16_t shift) { mini_shift_ = shift; }
    // FAT entries written over the laid-out ones (sector number, value).
    void patch_fat(std::uint32_t sector, std::uint32_t value) { fat_patches_.emplace_back(sector, value); }

    // The whole file.
    std::vector<std::uint8_t> build();

    // Where the last build put its tables.
    std::uint32_t directory_start() const { return directory_start_; }
    std::uint32_t mini_fat_start() const { return mini_fat_start_; }
    const std::vector<std::uint32_t>& fat_sectors() const { return fat_sector_numbers_; }
    const std::vector<std::uint32_t>& difat_sectors() const { return difat_sector_numbers_; }

private:
    std::uint16_t major_;
    std::uint32_t sector_size_;
    std::uint16_t mini_shift_ = 6;
    std::uint32_t mini_cutoff_ = 4096;
    std::size_t header_difat_limit_ = 109;
    std::vector<std::uint8_t> sectors_;
    std::vector<std::uint32_t> fat_;
    std::vector<std::uint8_t> mini_stream_;
    std::vector<std::uint32_t> mini_fat_;
    std::vector<CfbEntry> entries_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> fat_patches_;
    std::uint32_t directory_start_ = CFB_END_OF_CHAIN;
    std::uint32_t mini_fat_start_ = CFB_END_OF_CHAIN;
    std::vector<std::uint32_t> fat_sector_numbers_;
    std::vector<std::uint32_t> difat_sector_numbers_;
};

// Little-endian patches of a built file.
void cfb_put_u16(std::vector<std::uint8_t>& file, std::size_t at, std::uint16_t value);
void cfb_put_u32(std::vector<std::uint8_t>& file, std::size_t at, std::uint32_t value);
void cfb_put_u64(std::vector<std::uint8_t>& file, std::size_t at, std::uint64_t value);
std::uint32_t cfb_get_u32(const std::vector<std::uint8_t>& file, std::size_t at);

// One token of a compressed VBA chunk: a literal byte, or a copy of `length` bytes from `offset`
// bytes back.
struct VbaToken {
    bool copy = false;
    std::uint8_t literal = 0;
    std::uint16_t offset = 0;
    std::uint16_t length = 0;
};
inline VbaToken vba_literal(std::uint8_t byte) {
    return VbaToken{false, byte, 0, 0};
}
inline VbaToken vba_copy(std::uint16_t offset, std::uint16_t length) {
    return VbaToken{true, 0, offset, length};
}

// A compressed chunk (header included) of `tokens`, with flag bytes before each group of eight.
std::vector<std::uint8_t> vba_compressed_chunk(const std::vector<VbaToken>& tokens);
// A raw chunk of up to 4096 bytes (header included).
std::vector<std::uint8_t> vba_raw_chunk(const std::vector<std::uint8_t>& bytes);
// The container signature followed by the chunks.
std::vector<std::uint8_t> vba_container(const std::vector<std::vector<std::uint8_t>>& chunks);
// Every byte as a literal, in compressed chunks of 3584 bytes of output each.
std::vector<std::uint8_t> vba_literal_container(const std::vector<std::uint8_t>& bytes);

}  // namespace cad::test
