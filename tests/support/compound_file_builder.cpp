/*
 * Lays out a compound file in memory and encodes VBA chunks for tests. Stream data go to sectors_
 * or mini_stream_, while fat_ and mini_fat_ gain one entry per sector or mini sector, so an index
 * in them is also the sector number. build turns the mini stream, mini FAT and directory into
 * ordinary chains, adds the FAT and DIFAT sectors and puts the header in front; entries, links,
 * patches and settings must be in place before it. The VBA functions nest: tokens become chunks,
 * and vba_container joins the chunks.
 */
#include "tests/support/compound_file_builder.h"

#include <algorithm>

namespace cad::test {

// Overwrites bytes already in the buffer, low byte first: 0x1234 becomes 34 12. Neither this nor
// the wider versions grow the vector or check the range, so the whole field must lie inside it.
void cfb_put_u16(std::vector<std::uint8_t>& file, std::size_t at, std::uint16_t value) {
    file[at] = static_cast<std::uint8_t>(value);
    file[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void cfb_put_u32(std::vector<std::uint8_t>& file, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void cfb_put_u64(std::vector<std::uint8_t>& file, std::size_t at, std::uint64_t value) {
    for (std::size_t i = 0; i < 8; ++i)
        file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t cfb_get_u32(const std::vector<std::uint8_t>& file, std::size_t at) {
    // The bytes are widened before the shifts: a uint8_t alone promotes to int, and a byte of 0x80
    // or more shifted by 24 would reach its sign bit.
    return static_cast<std::uint32_t>(file[at]) | static_cast<std::uint32_t>(file[at + 1]) << 8 |
           static_cast<std::uint32_t>(file[at + 2]) << 16 | static_cast<std::uint32_t>(file[at + 3]) << 24;
}

namespace {

// Grows the buffer by four bytes where cfb_put_u32 overwrites, which suits tables built up value
// by value.
void append_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

CfbBuilder::CfbBuilder(std::uint16_t major_version)
    : major_(major_version), sector_size_(major_version >= 4 ? 4096 : 512) {
    CfbEntry root;
    root.name = u"Root Entry";
    root.type = 5;
    // The root has to be entry 0, because build stores the mini stream's start and size there.
    entries_.push_back(root);
}

// Sectors of a chain are consecutive, so each FAT entry points to the next number. With 512-byte
// sectors and 3 sectors laid out, 1000 bytes take sectors 3 and 4: fat_[3] is 4 and fat_[4] ends
// the chain.
std::uint32_t CfbBuilder::add_chain(const std::vector<std::uint8_t>& data) {
    if (data.empty()) return CFB_END_OF_CHAIN;
    const auto first = static_cast<std::uint32_t>(fat_.size());
    const std::size_t count = (data.size() + sector_size_ - 1) / sector_size_;
    sectors_.insert(sectors_.end(), data.begin(), data.end());
    // Padding to whole sectors keeps sectors_ at sector_size_ bytes per FAT entry; without it the
    // next chain's data would not start where its sector number says.
    sectors_.resize(sectors_.size() + count * sector_size_ - data.size(), 0);
    for (std::size_t i = 0; i < count; ++i)
        fat_.push_back(i + 1 == count ? CFB_END_OF_CHAIN : first + static_cast<std::uint32_t>(i) + 1);
    return first;
}

std::uint32_t CfbBuilder::add_mini_chain(const std::vector<std::uint8_t>& data) {
    if (data.empty()) return CFB_END_OF_CHAIN;
    // The mini sector size is read at each call, so set_mini_shift has to come before the first
    // small stream. At the default shift of 6, 100 bytes take two mini sectors with 28 zeros at
    // the end.
    const std::size_t mini = std::size_t{1} << mini_shift_;
    const auto first = static_cast<std::uint32_t>(mini_fat_.size());
    const std::size_t count = (data.size() + mini - 1) / mini;
    mini_stream_.insert(mini_stream_.end(), data.begin(), data.end());
    mini_stream_.resize(mini_stream_.size() + count * mini - data.size(), 0);
    for (std::size_t i = 0; i < count; ++i)
        mini_fat_.push_back(i + 1 == count ? CFB_END_OF_CHAIN : first + static_cast<std::uint32_t>(i) + 1);
    return first;
}

std::uint32_t CfbBuilder::add_entry(const CfbEntry& entry) {
    // Adding an entry can move the others in memory, so a reference obtained from entry() must not
    // be kept across this call; the returned index stays valid.
    entries_.push_back(entry);
    return static_cast<std::uint32_t>(entries_.size() - 1);
}

// The cutoff is the one in force at the call: by default 4095 bytes go to the mini stream and 4096
// to sectors of their own. The entry is in no tree until chain_children or the test links it.
std::uint32_t CfbBuilder::add_stream(std::u16string name, const std::vector<std::uint8_t>& data) {
    CfbEntry entry;
    entry.name = std::move(name);
    entry.type = 2;
    entry.size = data.size();
    if (data.empty())
        entry.start = CFB_END_OF_CHAIN;
    else
        entry.start = data.size() < mini_cutoff_ ? add_mini_chain(data) : add_chain(data);
    return add_entry(entry);
}

std::uint32_t CfbBuilder::add_storage(std::u16string name) {
    CfbEntry entry;
    entry.name = std::move(name);
    entry.type = 1;
    entry.start = 0;
    return add_entry(entry);
}

void CfbBuilder::chain_children(std::uint32_t parent, const std::vector<std::uint32_t>& children) {
    // For children {3, 5, 4} the parent points to 3, the right link of 3 is 5, that of 5 is 4, and
    // 4 ends the list. The left links are cleared, so an in-order walk meets them in that order.
    // The indices must come from earlier add calls.
    entries_[parent].child = children.empty() ? CFB_NO_STREAM : children.front();
    for (std::size_t i = 0; i < children.size(); ++i) {
        CfbEntry& node = entries_[children[i]];
        node.left = CFB_NO_STREAM;
        node.right = i + 1 < children.size() ? children[i + 1] : CFB_NO_STREAM;
        node.colour = 1;
    }
}

// The order of the steps fixes the sector numbers: each table must have its place before the
// directory, the FAT or the header can refer to it. The FAT is padded beyond the stored sectors
// here, so chains have to be added before this call.
std::vector<std::uint8_t> CfbBuilder::build() {
    // The mini stream, held by the root entry.
    entries_[0].start = add_chain(mini_stream_);
    // Replaces any start or size a test gave the root entry. The size is a whole number of mini
    // sectors, since add_mini_chain padded every stream.
    entries_[0].size = mini_stream_.size();

    // The mini FAT, padded with free entries to whole sectors.
    std::vector<std::uint8_t> mini_fat_bytes;
    for (const std::uint32_t value : mini_fat_)
        append_u32(mini_fat_bytes, value);
    while (mini_fat_bytes.size() % sector_size_ != 0)
        append_u32(mini_fat_bytes, CFB_FREE);
    // With no mini streams the table is empty, so the start becomes end-of-chain and the sector
    // count below is 0.
    mini_fat_start_ = add_chain(mini_fat_bytes);
    const auto mini_fat_sector_count = static_cast<std::uint32_t>(mini_fat_bytes.size() / sector_size_);

    // The directory: 128 bytes per entry, unused entries with no links.
    const std::size_t per_sector = sector_size_ / 128;
    // Rounds up to whole sectors: 512-byte sectors hold 4 entries, so 5 entries take 8 slots.
    const std::size_t slots = (entries_.size() + per_sector - 1) / per_sector * per_sector;
    std::vector<std::uint8_t> directory(slots * 128, 0);
    for (std::size_t i = 0; i < slots; ++i) {
        const std::size_t at = 128 * i;
        if (i >= entries_.size()) {
            // The links need the no-stream value because the zeros of the fresh buffer would point
            // to entry 0, the root.
            cfb_put_u32(directory, at + 68, CFB_NO_STREAM);
            cfb_put_u32(directory, at + 72, CFB_NO_STREAM);
            cfb_put_u32(directory, at + 76, CFB_NO_STREAM);
            continue;
        }
        const CfbEntry& entry = entries_[i];
        // The name field is 64 bytes, so 31 units leave room for the terminator, which is the zero
        // fill already there. A longer name is cut.
        const std::size_t units = std::min<std::size_t>(entry.name.size(), 31);
        for (std::size_t u = 0; u < units; ++u)
            cfb_put_u16(directory, at + 2 * u, static_cast<std::uint16_t>(entry.name[u]));
        cfb_put_u16(directory, at + 64,
                    entry.name_length.value_or(static_cast<std::uint16_t>(2 * (units + 1))));
        directory[at + 66] = entry.type;
        directory[at + 67] = entry.colour;
        cfb_put_u32(directory, at + 68, entry.left);
        cfb_put_u32(directory, at + 72, entry.right);
        cfb_put_u32(directory, at + 76, entry.child);
        std::copy(entry.clsid.begin(), entry.clsid.end(),
                  directory.begin() + static_cast<std::ptrdiff_t>(at + 80));
        cfb_put_u32(directory, at + 96, entry.state_bits);
        std::copy(entry.times.begin(), entry.times.end(),
                  directory.begin() + static_cast<std::ptrdiff_t>(at + 100));
        cfb_put_u32(directory, at + 116, entry.start);
        cfb_put_u64(directory, at + 120, entry.size);
    }
    directory_start_ = add_chain(directory);
    const auto directory_sector_count = static_cast<std::uint32_t>(directory.size() / sector_size_);

    // FAT and DIFAT sectors: enough FAT sectors to map every sector, themselves included.
    const std::size_t fat_per_sector = sector_size_ / 4;
    const std::size_t difat_per_sector = sector_size_ / 4 - 1;
    const std::size_t data_sectors = fat_.size();
    std::size_t fat_count = 1;
    std::size_t difat_count = 0;
    // The FAT must also map its own sectors and the DIFAT's, so the count grows until it fits.
    // With 128 entries per sector, 127 data sectors need one FAT sector (127 + 1 = 128), while 128
    // need two. The loop ends because each added FAT sector maps far more sectors than it costs.
    while (true) {
        const std::size_t listed_beyond =
            fat_count > header_difat_limit_ ? fat_count - header_difat_limit_ : 0;
        difat_count = (listed_beyond + difat_per_sector - 1) / difat_per_sector;
        if (fat_count * fat_per_sector >= data_sectors + fat_count + difat_count) break;
        ++fat_count;
    }
    fat_sector_numbers_.clear();
    difat_sector_numbers_.clear();
    // FAT sectors are numbered before DIFAT sectors, and their bytes must be appended to sectors_
    // in that same order below.
    for (std::size_t i = 0; i < fat_count; ++i) {
        fat_sector_numbers_.push_back(static_cast<std::uint32_t>(fat_.size()));
        fat_.push_back(CFB_FAT_SECTOR);
    }
    for (std::size_t i = 0; i < difat_count; ++i) {
        difat_sector_numbers_.push_back(static_cast<std::uint32_t>(fat_.size()));
        fat_.push_back(CFB_DIFAT_SECTOR);
    }
    fat_.resize(fat_count * fat_per_sector, CFB_FREE);
    // Patches come after the layout and before the FAT is turned into bytes, so they change the
    // stored table but move no data. The sector must lie within the padded FAT; of two patches for
    // one sector, the later wins.
    for (const auto& [sector, value] : fat_patches_)
        fat_[sector] = value;
    std::vector<std::uint8_t> fat_bytes;
    for (const std::uint32_t value : fat_)
        append_u32(fat_bytes, value);
    sectors_.insert(sectors_.end(), fat_bytes.begin(), fat_bytes.end());
    for (std::size_t k = 0; k < difat_count; ++k) {
        std::vector<std::uint8_t> sector;
        for (std::size_t i = 0; i < difat_per_sector; ++i) {
            // Position in the list of all FAT sectors, after those in the header. With a limit of
            // 109 and 127 numbers per 512-byte sector, the second DIFAT sector starts at position
            // 236.
            const std::size_t position = header_difat_limit_ + k * difat_per_sector + i;
            append_u32(sector, position < fat_count ? fat_sector_numbers_[position] : CFB_FREE);
        }
        // The last four bytes of a DIFAT sector hold the number of the next one, which is why
        // difat_per_sector is one less than the FAT's count.
        append_u32(sector, k + 1 < difat_count ? difat_sector_numbers_[k + 1] : CFB_END_OF_CHAIN);
        sectors_.insert(sectors_.end(), sector.begin(), sector.end());
    }

    // The header fills a whole sector, so sector n starts at byte (n + 1) * sector_size_.
    std::vector<std::uint8_t> file(sector_size_, 0);
    const std::uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::copy(std::begin(signature), std::end(signature), file.begin());
    cfb_put_u16(file, 24, 0x003E);
    cfb_put_u16(file, 26, major_);
    cfb_put_u16(file, 28, 0xFFFE);
    // The shift is the base-2 logarithm of the sector size: 1 << 12 is 4096 and 1 << 9 is 512.
    cfb_put_u16(file, 30, sector_size_ == 4096 ? 12 : 9);
    cfb_put_u16(file, 32, mini_shift_);
    cfb_put_u32(file, 40, major_ >= 4 ? directory_sector_count : 0);
    cfb_put_u32(file, 44, static_cast<std::uint32_t>(fat_count));
    cfb_put_u32(file, 48, directory_start_);
    cfb_put_u32(file, 56, mini_cutoff_);
    cfb_put_u32(file, 60, mini_fat_start_);
    cfb_put_u32(file, 64, mini_fat_sector_count);
    cfb_put_u32(file, 68, difat_count > 0 ? difat_sector_numbers_.front() : CFB_END_OF_CHAIN);
    cfb_put_u32(file, 72, static_cast<std::uint32_t>(difat_count));
    // The header has 109 slots whatever the limit, so a limit above 109 would leave FAT sectors
    // that neither the header nor a DIFAT sector lists.
    for (std::size_t i = 0; i < 109; ++i)
        cfb_put_u32(file, 76 + 4 * i,
                    i < std::min(fat_count, header_difat_limit_) ? fat_sector_numbers_[i] : CFB_FREE);
    file.insert(file.end(), sectors_.begin(), sectors_.end());
    return file;
}

std::vector<std::uint8_t> vba_compressed_chunk(const std::vector<VbaToken>& tokens) {
    std::vector<std::uint8_t> data;
    std::size_t produced = 0;
    for (std::size_t group = 0; group < tokens.size(); group += 8) {
        // The flag byte is reserved first and filled in as the group's copies turn up; bit 0
        // belongs to the first token, and a clear bit means a literal.
        const std::size_t flag_at = data.size();
        data.push_back(0);
        for (std::size_t i = group; i < std::min(group + 8, tokens.size()); ++i) {
            const VbaToken& token = tokens[i];
            if (!token.copy) {
                data.push_back(token.literal);
                ++produced;
                continue;
            }
            data[flag_at] = static_cast<std::uint8_t>(data[flag_at] | 1u << (i - group));
            // The split between offset and length depends on the bytes decoded so far, so
            // `produced` counts output, not tokens. The offset gets the fewest bits, at least 4,
            // whose power of two reaches `produced`: 16 bytes give 4 bits, 17 give 5.
            unsigned bits = 4;
            while ((std::size_t{1} << bits) < produced)
                ++bits;
            // The offset less one takes the high bits and the length less three the low bits.
            // After 20 bytes, a copy of 3 from 20 back has 5 offset bits: 19 << 11 is 0x9800,
            // stored as 00 98. Offsets start at 1 and lengths at 3, and both must fit their bits.
            const auto value =
                static_cast<std::uint16_t>((token.offset - 1) << (16 - bits) | (token.length - 3));
            data.push_back(static_cast<std::uint8_t>(value));
            data.push_back(static_cast<std::uint8_t>(value >> 8));
            produced += token.length;
        }
    }
    std::vector<std::uint8_t> chunk;
    // The low 12 bits hold the chunk's size, header included, less 3. Three literals make 4 data
    // bytes and the header 0xB003. The data must be 1 to 4096 bytes, or the size would spill into
    // the upper bits.
    const auto header = static_cast<std::uint16_t>(0xB000 | (data.size() + 2 - 3));
    chunk.push_back(static_cast<std::uint8_t>(header));
    chunk.push_back(static_cast<std::uint8_t>(header >> 8));
    chunk.insert(chunk.end(), data.begin(), data.end());
    return chunk;
}

std::vector<std::uint8_t> vba_raw_chunk(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> chunk;
    // The size field again is the chunk's total less 3, here the byte count less 1: 4096 bytes
    // give 0x3FFF. The input must not be empty, as the subtraction would wrap.
    const auto header = static_cast<std::uint16_t>(0x3000 | (bytes.size() - 1));
    chunk.push_back(static_cast<std::uint8_t>(header));
    chunk.push_back(static_cast<std::uint8_t>(header >> 8));
    chunk.insert(chunk.end(), bytes.begin(), bytes.end());
    return chunk;
}

std::vector<std::uint8_t> vba_container(const std::vector<std::vector<std::uint8_t>>& chunks) {
    std::vector<std::uint8_t> out{0x01};
    for (const auto& chunk : chunks)
        out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
}

std::vector<std::uint8_t> vba_literal_container(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::vector<std::uint8_t>> chunks;
    // All literals need a flag byte per eight, so a chunk holds fewer than 4096 of them.
    constexpr std::size_t per_chunk = 3584;
    // Empty input makes no chunks, which leaves the container's first byte alone.
    for (std::size_t at = 0; at < bytes.size(); at += per_chunk) {
        std::vector<VbaToken> tokens;
        for (std::size_t i = at; i < std::min(at + per_chunk, bytes.size()); ++i)
            tokens.push_back(vba_literal(bytes[i]));
        chunks.push_back(vba_compressed_chunk(tokens));
    }
    return vba_container(chunks);
}

}  // namespace cad::test
