/*
 * Lays out compound files, and the payloads and metafiles that can be stored in them, as byte
 * vectors. ole_test_file adds the stream data, the mini stream, its FAT and the directory to one
 * SectorLayout in that order, because each later part records where earlier ones begin. The FAT
 * comes after them, and the header, which needs all those positions, is filled in last although it
 * leads the file. The remaining functions are independent of the layout and return plain bytes.
 */
#include "tests/support/ole_payload_builder.h"

#include <bit>
#include <cstring>

namespace cad::test {

namespace {

// Marks an unused FAT entry and, in directory entries, an absent sibling or child.
constexpr std::uint32_t FREE = 0xFFFFFFFF;
constexpr std::uint32_t END = 0xFFFFFFFE;
constexpr std::uint32_t FAT_SECTOR = 0xFFFFFFFD;
constexpr std::size_t SECTOR = 512;
constexpr std::size_t MINI = 64;

// The put functions overwrite in place, so the buffer must already reach that far; the append
// functions grow it.
void put16(OleBytes& out, std::size_t at, std::uint16_t v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(OleBytes& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void append32(OleBytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void append16(OleBytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Sectors laid out in order with their FAT entries.
struct SectorLayout {
    // A sector's index here is its number in the file, and `fat` holds the entry of the same
    // index. Both grow together in chain().
    std::vector<OleBytes> sectors;
    std::vector<std::uint32_t> fat;

    // Returns the number of the first sector, or END for empty data, which takes no sector.
    std::uint32_t chain(const OleBytes& data) {
        if (data.empty()) return END;
        const auto first = static_cast<std::uint32_t>(sectors.size());
        for (std::size_t at = 0; at < data.size(); at += SECTOR) {
            // Zero-filled, so a short last piece is padded to a whole sector.
            OleBytes sector(SECTOR, 0);
            std::memcpy(sector.data(), data.data() + at, std::min(SECTOR, data.size() - at));
            sectors.push_back(std::move(sector));
            // After the push the size is the number of the next sector, so each entry links
            // onward; the last is then replaced by END. In an empty layout 1100 bytes take sectors
            // 0, 1 and 2 with the entries 1, 2, END.
            fat.push_back(static_cast<std::uint32_t>(sectors.size()));
        }
        fat.back() = END;
        return first;
    }
};

OleBytes directory_entry(std::u16string_view name, std::uint8_t type, std::uint32_t right,
                         std::uint32_t child, std::uint32_t start, std::uint32_t size) {
    OleBytes entry(128, 0);
    // At most 31 units, so the 64-byte name field keeps its zero terminator.
    for (std::size_t i = 0; i < name.size() && i < 31; ++i)
        put16(entry, 2 * i, name[i]);
    // The length is in bytes and includes the terminator: "Root Entry" gives 2 * 11 = 22.
    put16(entry, 64, static_cast<std::uint16_t>(2 * (name.size() + 1)));
    entry[66] = type;
    entry[67] = 1;  // black
    put32(entry, 68, FREE);
    put32(entry, 72, right);
    put32(entry, 76, child);
    put32(entry, 116, start);
    put32(entry, 120, size);
    return entry;
}

}  // namespace

OleBytes ole_test_file(const std::vector<OleTestStream>& streams, const OleTestFileOptions& options) {
    SectorLayout layout;
    // The mini stream and its FAT for the short streams, regular chains for the others.
    OleBytes mini_stream;
    std::vector<std::uint32_t> mini_fat;
    std::vector<std::uint32_t> starts;
    for (const OleTestStream& s : streams) {
        // Empty streams take the other branch, where chain() returns END; mini_fat.back() below
        // needs at least one piece.
        if (s.data.size() < options.mini_stream_cutoff && !s.data.empty()) {
            // Whole 64-byte pieces are appended, so the division is exact. A stream of 100 bytes
            // takes mini sectors 0 and 1, and the next short one starts at 2.
            const auto first = static_cast<std::uint32_t>(mini_stream.size() / MINI);
            for (std::size_t at = 0; at < s.data.size(); at += MINI) {
                OleBytes piece(MINI, 0);
                std::memcpy(piece.data(), s.data.data() + at, std::min(MINI, s.data.size() - at));
                mini_stream.insert(mini_stream.end(), piece.begin(), piece.end());
                mini_fat.push_back(static_cast<std::uint32_t>(mini_stream.size() / MINI));
            }
            mini_fat.back() = END;
            starts.push_back(first);
        } else {
            starts.push_back(layout.chain(s.data));
        }
    }
    // The mini stream is itself stored as an ordinary chain, found through the root entry.
    const std::uint32_t mini_stream_start = layout.chain(mini_stream);
    OleBytes mini_fat_bytes;
    for (const std::uint32_t v : mini_fat)
        append32(mini_fat_bytes, v);
    const std::uint32_t mini_fat_start = layout.chain(mini_fat_bytes);
    const auto mini_fat_sectors = static_cast<std::uint32_t>((mini_fat_bytes.size() + SECTOR - 1) / SECTOR);

    // For the root, start and size describe the mini stream, and the child is entry 1, the first
    // stream.
    OleBytes directory = directory_entry(u"Root Entry", 5, FREE, streams.empty() ? FREE : 1,
                                         mini_stream_start, static_cast<std::uint32_t>(mini_stream.size()));
    for (std::size_t i = 0; i < streams.size(); ++i) {
        // Stream i sits in directory entry i + 1, so its right sibling is i + 2. Three streams are
        // linked 1, 2, 3, and the last has none.
        const std::uint32_t right = i + 1 < streams.size() ? static_cast<std::uint32_t>(i + 2) : FREE;
        const OleBytes entry = directory_entry(streams[i].name, 2, right, FREE, starts[i],
                                               static_cast<std::uint32_t>(streams[i].data.size()));
        directory.insert(directory.end(), entry.begin(), entry.end());
    }
    // Four entries fill a sector: the root and four streams need three unused entries more.
    while (directory.size() % SECTOR != 0) {
        const OleBytes unused = directory_entry(u"", 0, FREE, FREE, 0, 0);
        directory.insert(directory.end(), unused.begin(), unused.end());
    }
    const std::uint32_t directory_start = layout.chain(directory);

    // The FAT sectors last, enough for every sector including themselves.
    std::size_t fat_sectors = 1;
    // One FAT sector describes 128 sectors, and the FAT sectors need entries too: 127 other
    // sectors fit with one, 128 need two.
    while (fat_sectors * (SECTOR / 4) < layout.sectors.size() + fat_sectors)
        ++fat_sectors;
    const auto first_fat = static_cast<std::uint32_t>(layout.sectors.size());
    // These entries must directly follow those of the other sectors, as the FAT is written at
    // exactly these numbers; the padding with FREE comes after.
    for (std::size_t i = 0; i < fat_sectors; ++i)
        layout.fat.push_back(FAT_SECTOR);
    layout.fat.resize(fat_sectors * (SECTOR / 4), FREE);

    OleBytes out(SECTOR, 0);
    const std::uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(out.data(), signature, 8);
    put16(out, 24, 0x3E);
    put16(out, 26, 3);
    put16(out, 28, 0xFFFE);
    // Sector sizes are stored as powers of two: 2^9 is SECTOR and, below, 2^6 is MINI.
    put16(out, 30, 9);
    put16(out, 32, 6);
    put32(out, 44, static_cast<std::uint32_t>(fat_sectors));
    put32(out, 48, directory_start);
    put32(out, 56, options.mini_stream_cutoff);
    put32(out, 60, mini_fat_start);
    put32(out, 64, mini_fat_sectors);
    put32(out, 68, END);
    put32(out, 72, 0);
    // The header has 109 slots for the numbers of FAT sectors; those not needed are FREE.
    for (std::size_t i = 0; i < 109; ++i)
        put32(out, 76 + 4 * i, i < fat_sectors ? static_cast<std::uint32_t>(first_fat + i) : FREE);
    // The header takes the first 512 bytes, so sector n begins at (n + 1) * 512.
    for (const OleBytes& sector : layout.sectors)
        out.insert(out.end(), sector.begin(), sector.end());
    for (const std::uint32_t v : layout.fat)
        append32(out, v);
    return out;
}

OleBytes ole2frame_test_header(std::uint16_t word, const double (&corners)[4][3]) {
    OleBytes out;
    append16(out, word);
    for (const auto& corner : corners) {
        for (const double v : corner) {
            // Shifting the bit pattern writes each double little-endian whatever the host's byte
            // order.
            const auto bits = std::bit_cast<std::uint64_t>(v);
            for (int i = 0; i < 8; ++i)
                out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
        }
    }
    return out;
}

OleBytes ole_native_stream(const OleBytes& data) {
    OleBytes out;
    append32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

OleBytes ole_presentation_stream(std::uint32_t format, const OleBytes& data,
                                 std::optional<std::uint32_t> declared_size) {
    OleBytes out;
    append32(out, 0xFFFFFFFF);
    append32(out, format);
    append32(out, 4);           // target device: its own size field only
    append32(out, 1);           // aspect
    append32(out, 0xFFFFFFFF);  // index
    append32(out, 0);           // advise flags
    append32(out, 0);           // reserved
    append32(out, 100);         // width
    append32(out, 50);          // height
    // Only the size field follows `declared_size`; the data is written in full either way, so the
    // two can differ.
    append32(out, declared_size.value_or(static_cast<std::uint32_t>(data.size())));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

OleBytes wmf_test_file(const std::vector<WmfTestRecord>& records, bool placeable) {
    OleBytes out;
    if (placeable) {
        append32(out, 0x9AC6CDD7);
        // Fills the placeable header up to 22 bytes, leaving every field behind the key zero.
        out.resize(22, 0);
    }
    append16(out, 1);  // type
    append16(out, 9);  // header size in words
    append16(out, 0x0300);
    append32(out, 0);  // total size, not read
    append16(out, 0);
    append32(out, 0);
    append16(out, 0);
    for (const WmfTestRecord& r : records) {
        // A copy, so that padding does not touch the caller's record.
        OleBytes parameters = r.parameters;
        if (parameters.size() % 2 != 0) parameters.push_back(0);
        // The size is in words and includes the record's own six bytes: five parameter bytes are
        // padded to six and give (6 + 6) / 2 = 6.
        append32(out, static_cast<std::uint32_t>((6 + parameters.size()) / 2));
        append16(out, r.function);
        out.insert(out.end(), parameters.begin(), parameters.end());
    }
    // The end record: three words long, function 0, no parameters.
    append32(out, 3);
    append16(out, 0);
    return out;
}

WmfTestRecord wmf_emf_comment(const OleBytes& piece) {
    // From the record's offset 6: escape function, byte count, "WMFC", then the comment fields up to
    // the piece's byte count at offset 32 and the piece from offset 44.
    OleBytes p;
    append16(p, 0x000F);
    // The fields from "WMFC" up to the piece take 34 bytes. The count has 16 bits, so a piece may
    // have at most 65501 bytes.
    append16(p, static_cast<std::uint16_t>(34 + piece.size()));
    // Written lowest byte first, this reads "WMFC" in the file.
    append32(p, 0x43464D57);
    append32(p, 1);           // comment type
    append32(p, 0x00010000);  // version
    append16(p, 0);           // checksum
    append32(p, 0);           // flags
    append32(p, 1);           // records left, not read
    append32(p, static_cast<std::uint32_t>(piece.size()));
    append32(p, 0);  // bytes left, not read
    append32(p, 0);  // whole metafile size, not read
    p.insert(p.end(), piece.begin(), piece.end());
    return {0x0626, p};
}

OleBytes emf_test_file(std::size_t size) {
    OleBytes out(std::max<std::size_t>(size, 88), 0);
    put32(out, 0, 1);
    // The header record stays 88 bytes long however large the file is; the rest is zeros.
    put32(out, 4, 88);
    put32(out, 40, 0x464D4520);
    return out;
}

}  // namespace cad::test
