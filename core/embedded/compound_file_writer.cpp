// The compound-file writer: the tree flattened into directory records in depth-first pre-order,
// balanced sibling trees from sorted names, then streams, mini stream, mini FAT, directory, DIFAT
// and FAT laid out as 512-byte sectors behind the header.

#include <algorithm>
#include <numeric>

#include "core/embedded/compound_file.h"
#include "core/embedded/embedded_bytes.h"
#include "core/platform/unicode.h"

namespace cad {

namespace {

using embedded_bytes::as_span;
using embedded_bytes::set_u16;
using embedded_bytes::set_u32;
using embedded_bytes::set_u64;

// These sizes are tied together: 128 FAT entries of 4 bytes fill a sector, and a DIFAT sector
// holds 127 numbers plus a link. The shifts 9 and 6 in the header must agree with the two sector
// sizes.
constexpr std::size_t WRITE_SECTOR = 512;
constexpr std::size_t WRITE_MINI_SECTOR = 64;
constexpr std::size_t WRITE_MINI_CUTOFF = 4096;
constexpr std::size_t WRITE_FAT_PER_SECTOR = 128;
constexpr std::size_t WRITE_HEADER_DIFAT = 109;
constexpr std::size_t WRITE_DIFAT_PER_SECTOR = 127;
constexpr std::uint32_t WRITE_FREE = 0xFFFFFFFF;
constexpr std::uint32_t WRITE_END_OF_CHAIN = 0xFFFFFFFE;
constexpr std::uint32_t WRITE_FAT_SECTOR = 0xFFFFFFFD;
constexpr std::uint32_t WRITE_DIFAT_SECTOR = 0xFFFFFFFC;
constexpr std::uint32_t WRITE_NO_ENTRY = 0xFFFFFFFF;

// A directory entry before it is serialised. Its position in the record vector is its directory
// index, and the sibling and child links use that number.
struct DirectoryRecord {
    std::string name;
    std::vector<std::uint8_t> data;
    // It points into the tree being written, so that tree must stay alive and unchanged until the
    // streams are out.
    const ChunkedBytes* raw = nullptr;  // a raw stream's pieces, written without joining them first
    std::array<std::uint8_t, 16> clsid{};
    std::array<std::uint8_t, 16> times{};
    std::uint32_t state_bits = 0;
    // Size and start are filled in while the streams are laid out. The defaults stand for an entry
    // without data.
    std::uint64_t size = 0;
    std::uint32_t left_sibling = WRITE_NO_ENTRY;
    std::uint32_t right_sibling = WRITE_NO_ENTRY;
    std::uint32_t child = WRITE_NO_ENTRY;
    std::uint32_t start_sector = WRITE_END_OF_CHAIN;
    std::uint8_t object_type = 2;
    // 0 is red and 1 is black.
    std::uint8_t colour = 1;
};

// Serialises the content according to its kind. The load step calls it for parsed contents and
// keeps raw ones as a pointer.
std::vector<std::uint8_t> stream_bytes(const StreamContent& content) {
    switch (stream_content_kind(content)) {
        case StreamContentKind::PropertySet:
            return property_set_to_bytes(std::get<OlePropertySet>(content));
        case StreamContentKind::VbaDir:
            return vba_dir_to_bytes(std::get<VbaProject>(content));
        case StreamContentKind::VbaSource:
            return vba_module_to_bytes(std::get<VbaModuleSource>(content));
        case StreamContentKind::RawBytes:
            return join_chunks(std::get<ChunkedBytes>(content));
    }
    return {};
}

// Serves storages and streams alike, as both have these fields. Links, start and size keep their
// defaults until later steps know them.
template <typename Node>
DirectoryRecord record_of(const Node& node, std::uint8_t type) {
    DirectoryRecord record;
    record.name = node.name;
    record.clsid = node.clsid;
    record.times = node.times;
    record.state_bits = node.state_bits;
    record.object_type = type;
    return record;
}

// The name key of the directory order: length in UTF-16 units, then the upper-cased UTF-8 bytes.
struct NameKey {
    std::size_t units;
    std::string upper;
};

// Names are measured in UTF-16 units, not UTF-8 bytes: an accented letter of two bytes counts as
// one unit.
std::size_t utf16_units(std::string_view utf8) {
    return embedded_bytes::utf8_to_utf16(utf8).size();
}

// Links `sorted` as a balanced tree (the middle one the root) and colours it: the deepest level
// red when there is more than one level, every other node black. Returns the root.
std::uint32_t build_sibling_tree(std::vector<DirectoryRecord>& records,
                                 const std::vector<std::uint32_t>& sorted) {
    if (sorted.empty()) return WRITE_NO_ENTRY;
    // A half-open range of `sorted` with its level in the tree.
    struct Range {
        std::size_t lo, hi, depth;
    };
    // Must pick the same middle as `mid` in the loop, or a link would name a node other than the
    // root of that range. For four names the middle is index 2.
    const auto root_of = [&](std::size_t lo, std::size_t hi) {
        return hi > lo ? sorted[lo + (hi - lo) / 2] : WRITE_NO_ENTRY;
    };
    std::vector<std::pair<std::uint32_t, std::size_t>> depths;
    depths.reserve(sorted.size());
    std::vector<Range> pending{{0, sorted.size(), 0}};
    std::size_t deepest = 0;
    // Three names a, b, c make b the root with a and c as its siblings one level down. Halving the
    // ranges keeps the depth logarithmic, and the pending list takes the place of recursion.
    while (!pending.empty()) {
        const Range range = pending.back();
        pending.pop_back();
        const std::size_t mid = range.lo + (range.hi - range.lo) / 2;
        DirectoryRecord& node = records[sorted[mid]];
        node.left_sibling = root_of(range.lo, mid);
        node.right_sibling = root_of(mid + 1, range.hi);
        depths.emplace_back(sorted[mid], range.depth);
        deepest = std::max(deepest, range.depth);
        // Just ranges with something in them are queued, so `mid` is a valid index. The order of
        // the two halves does not affect the links.
        if (mid > range.lo) pending.push_back({range.lo, mid, range.depth + 1});
        if (range.hi > mid + 1) pending.push_back({mid + 1, range.hi, range.depth + 1});
    }
    // A second pass, because the deepest level is known once all ranges are done. In the example b
    // stays black while a and c turn red; a lone node stays black.
    for (const auto& [index, depth] : depths)
        records[index].colour = deepest > 0 && depth == deepest ? 0 : 1;
    return root_of(0, sorted.size());
}

// The records of `root`'s tree in depth-first pre-order, every storage's children linked as a
// sibling tree. An explicit stack keeps any depth of nesting off the call stack.
std::vector<DirectoryRecord> compound_file_load_tree(const CompoundStorage& root) {
    // The root comes first and so has index 0, which compound_file_write relies on when it stores
    // the mini stream's place.
    std::vector<DirectoryRecord> records;
    records.push_back(record_of(root, 5));
    struct Frame {
        const CompoundStorage* storage;
        std::uint32_t index;
        std::size_t next = 0;
        std::vector<std::uint32_t> children;
    };
    std::vector<Frame> stack{{&root, 0, 0, {}}};
    while (!stack.empty()) {
        // Valid until the push of a nested frame below, after which the loop starts over and takes
        // the new top.
        Frame& frame = stack.back();
        if (frame.next < frame.storage->children.size()) {
            const CompoundChild& child = frame.storage->children[frame.next++];
            // The index has to be read before the record is appended, when the vector's size
            // equals the new record's position.
            const auto index = static_cast<std::uint32_t>(records.size());
            frame.children.push_back(index);
            if (const auto* stream = std::get_if<CompoundStream>(&child.node)) {
                DirectoryRecord record = record_of(*stream, 2);
                // Raw contents are referenced to avoid a second copy. Other contents are
                // serialised now, because their size is needed for planning.
                if (const auto* raw = std::get_if<ChunkedBytes>(&stream->content))
                    record.raw = raw;
                else
                    record.data = stream_bytes(stream->content);
                records.push_back(std::move(record));
            } else {
                const auto& storage = std::get<CompoundStorage>(child.node);
                records.push_back(record_of(storage, 1));
                stack.push_back(Frame{&storage, index, 0, {}});
            }
            continue;
        }
        // All children have their records by now. The keys are built once for each child so that
        // the sort does not convert names in its comparisons.
        std::vector<NameKey> keys;
        keys.reserve(frame.children.size());
        for (const std::uint32_t index : frame.children)
            keys.push_back(
                NameKey{utf16_units(records[index].name), platform::to_upper(records[index].name)});
        std::vector<std::size_t> order(frame.children.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        // Shorter names come first whatever their letters, so "zz" sorts before "abc". Names with
        // equal keys keep their order in the tree.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            if (keys[a].units != keys[b].units) return keys[a].units < keys[b].units;
            return keys[a].upper < keys[b].upper;
        });
        std::vector<std::uint32_t> sorted;
        sorted.reserve(order.size());
        for (const std::size_t i : order)
            sorted.push_back(frame.children[i]);
        // Goes through the index, since appending records may have moved them in memory.
        records[frame.index].child = build_sibling_tree(records, sorted);
        stack.pop_back();
    }
    return records;
}

// Reads the live data, so it gives the right answer only until compound_file_write releases
// `data`.
std::size_t record_size(const DirectoryRecord& record) {
    return record.raw ? chunked_size(*record.raw) : record.data.size();
}

// Appends a stream record's bytes: its serialised data, or its raw pieces in index order.
void append_record_data(std::vector<std::uint8_t>& out, const DirectoryRecord& record) {
    if (!record.raw) {
        out.insert(out.end(), record.data.begin(), record.data.end());
        return;
    }
    const auto& chunks = record.raw->chunks;
    // Pieces already in index order are appended one by one. Any other order goes through
    // join_chunks, at the price of a temporary copy.
    const bool sorted =
        std::is_sorted(chunks.begin(), chunks.end(),
                       [](const ByteChunk& a, const ByteChunk& b) { return a.index < b.index; });
    if (!sorted) {
        const std::vector<std::uint8_t> joined = join_chunks(*record.raw);
        out.insert(out.end(), joined.begin(), joined.end());
        return;
    }
    for (const ByteChunk& chunk : chunks)
        out.insert(out.end(), chunk.bytes.begin(), chunk.bytes.end());
}

// The sectors of one write behind a 512-byte header gap, with the FAT growing in step.
struct SectorWriter {
    // The gap is there from the start, so sector s begins at byte (s + 1) * 512. `out` and `fat`
    // must grow together to keep the numbers and positions matched.
    std::vector<std::uint8_t> out = std::vector<std::uint8_t>(WRITE_SECTOR, 0);
    std::vector<std::uint32_t> fat;

    // Appends the data as consecutive sectors and returns the first number. Empty data takes no
    // sector and yields the end mark as its start.
    std::uint32_t write_sector_chain(std::span<const std::uint8_t> data) {
        if (data.empty()) return WRITE_END_OF_CHAIN;
        out.insert(out.end(), data.begin(), data.end());
        return finish_chain(data.size());
    }

    // The same for a stream record, whose raw pieces go straight into `out`.
    std::uint32_t write_record_chain(const DirectoryRecord& record) {
        const std::size_t n = record_size(record);
        if (n == 0) return WRITE_END_OF_CHAIN;
        append_record_data(out, record);
        return finish_chain(n);
    }

    // Pads the `n` bytes just appended to whole sectors and chains them in the FAT.
    std::uint32_t finish_chain(std::size_t n) {
        // The FAT has one entry for each sector written, so its length is the number of the next
        // sector. For 700 bytes, two sectors are chained and 324 zero bytes are added: the first
        // entry names the second, and the second holds the end mark.
        const auto first = static_cast<std::uint32_t>(fat.size());
        const std::size_t count = (n + WRITE_SECTOR - 1) / WRITE_SECTOR;
        out.resize(out.size() + (count * WRITE_SECTOR - n), 0);
        for (std::size_t i = 0; i < count; ++i)
            fat.push_back(i + 1 < count ? first + static_cast<std::uint32_t>(i + 1) : WRITE_END_OF_CHAIN);
        return first;
    }

    // Reserves sectors whose contents are filled in later. Their FAT entries carry a marker
    // instead of a chain.
    void append_blank_sectors(std::size_t count, std::uint32_t fat_entry) {
        out.resize(out.size() + count * WRITE_SECTOR, 0);
        fat.insert(fat.end(), count, fat_entry);
    }
};

// `b` must not be zero. Zero for `a` gives zero.
std::size_t ceil_div(std::size_t a, std::size_t b) {
    return (a + b - 1) / b;
}

// The header names the first 109 FAT sectors. 110 to 236 need one DIFAT sector, and 237 needs a
// second.
std::size_t difat_sectors_for(std::size_t fat_sectors) {
    return fat_sectors > WRITE_HEADER_DIFAT
               ? ceil_div(fat_sectors - WRITE_HEADER_DIFAT, WRITE_DIFAT_PER_SECTOR)
               : 0;
}

// The FAT and DIFAT sector counts for `m` other sectors: the smallest fixed point.
std::pair<std::size_t, std::size_t> fat_and_difat_sectors(std::size_t m) {
    // The FAT has to cover its own sectors and the DIFAT's too, so the first guess may be too
    // small. For m = 128 the guess is 1, but 129 sectors need 2, and 130 still fit in 2. The
    // counts can only grow from the guess, so the loop stops at the smallest pair that fits.
    std::size_t fat_count = std::max<std::size_t>(1, ceil_div(m, WRITE_FAT_PER_SECTOR));
    std::size_t difat_count = difat_sectors_for(fat_count);
    while (true) {
        const std::size_t f =
            std::max<std::size_t>(1, ceil_div(m + fat_count + difat_count, WRITE_FAT_PER_SECTOR));
        const std::size_t x = difat_sectors_for(f);
        if (f == fat_count && x == difat_count) return {fat_count, difat_count};
        fat_count = f;
        difat_count = x;
    }
}

// The number of sectors of the whole file, so that the output is allocated once.
std::size_t planned_sectors(const std::vector<DirectoryRecord>& records) {
    // Follows the layout of compound_file_write step by step and should change with it. The result
    // is used just to reserve memory, so a wrong count would cost a reallocation or spare space,
    // not change the output.
    std::size_t sectors = 0;
    std::size_t mini_sectors = 0;
    for (const DirectoryRecord& record : records) {
        if (record.object_type != 2) continue;
        const std::size_t n = record_size(record);
        if (n >= WRITE_MINI_CUTOFF)
            sectors += ceil_div(n, WRITE_SECTOR);
        else
            mini_sectors += ceil_div(n, WRITE_MINI_SECTOR);
    }
    // Eight mini sectors of 64 bytes share a sector, so nine of them take two. Their mini FAT
    // entries need 4 bytes each.
    sectors += ceil_div(mini_sectors * WRITE_MINI_SECTOR, WRITE_SECTOR);
    sectors += ceil_div(mini_sectors * 4, WRITE_SECTOR);
    // A directory entry has 128 bytes, so four fit in a sector.
    sectors += ceil_div(std::max<std::size_t>(records.size(), 1) * 128, WRITE_SECTOR);
    const auto [fat, difat] = fat_and_difat_sectors(sectors);
    return sectors + fat + difat;
}

}  // namespace

// The same order as the sort in compound_file_load_tree: length in UTF-16 units first, then the
// upper-cased name. The two must stay in agreement.
bool compound_entry_name_less(std::string_view a, std::string_view b) {
    const std::size_t units_a = utf16_units(a);
    const std::size_t units_b = utf16_units(b);
    if (units_a != units_b) return units_a < units_b;
    return platform::to_upper(a) < platform::to_upper(b);
}

// Lays out large streams, mini stream, mini FAT and directory in that order, then the DIFAT and
// FAT, whose size depends on all before them. The header is filled in at the end, when the start
// numbers are known.
std::vector<std::uint8_t> compound_file_write(const CompoundStorage& root, std::uint16_t minor_version,
                                              std::uint32_t transaction_signature) {
    std::vector<DirectoryRecord> records = compound_file_load_tree(root);
    SectorWriter sectors;
    // The extra one is the header's sector.
    sectors.out.reserve(WRITE_SECTOR * (1 + planned_sectors(records)));

    std::vector<std::uint8_t> mini_stream;
    std::vector<std::uint32_t> mini_fat;
    for (DirectoryRecord& record : records) {
        const std::size_t n = record_size(record);
        // Storages, the root and empty streams keep size 0 and the end mark as their start.
        if (record.object_type != 2 || n == 0) continue;
        record.size = n;
        // The start is a mini sector number here, which is the current length of the mini FAT. A
        // 100-byte stream takes two mini sectors with 28 zero bytes of padding.
        if (n < WRITE_MINI_CUTOFF) {
            record.start_sector = static_cast<std::uint32_t>(mini_fat.size());
            const std::size_t pieces = ceil_div(n, WRITE_MINI_SECTOR);
            append_record_data(mini_stream, record);
            mini_stream.resize(mini_stream.size() + (pieces * WRITE_MINI_SECTOR - n), 0);
            // Before the push, the table's length is the number of the current piece, so one more
            // is the number of the next.
            for (std::size_t i = 0; i < pieces; ++i)
                mini_fat.push_back(i + 1 < pieces ? static_cast<std::uint32_t>(mini_fat.size() + 1)
                                                  : WRITE_END_OF_CHAIN);
        } else {
            record.start_sector = sectors.write_record_chain(record);
        }
        // Releases the serialised bytes, which are already copied. From here on `record.size`
        // holds the length.
        record.data = {};
    }

    // The mini stream is stored like an ordinary stream. Its start number is kept for the root
    // entry.
    const std::uint32_t mini_stream_start = sectors.write_sector_chain(as_span(mini_stream));
    std::vector<std::uint8_t> mini_fat_bytes;
    for (const std::uint32_t entry : mini_fat)
        embedded_bytes::put_u32(mini_fat_bytes, entry);
    // Fills the last sector with free marks. The zero padding of finish_chain would read as links
    // to mini sector 0.
    while (mini_fat_bytes.size() % WRITE_SECTOR != 0)
        embedded_bytes::put_u32(mini_fat_bytes, WRITE_FREE);
    const std::uint32_t mini_fat_start = sectors.write_sector_chain(as_span(mini_fat_bytes));
    const auto mini_fat_sectors = static_cast<std::uint32_t>(mini_fat_bytes.size() / WRITE_SECTOR);

    // Rounded up to whole sectors: five records take 640 bytes and so a directory of 1024. The
    // rest stays zero.
    std::vector<std::uint8_t> directory(
        ceil_div(std::max<std::size_t>(records.size(), 1) * 128, WRITE_SECTOR) * WRITE_SECTOR, 0);
    for (std::size_t i = 0; i < records.size(); ++i) {
        DirectoryRecord& record = records[i];
        // The root entry describes the mini stream, which is why the directory is built after that
        // stream has been written. The size includes the padding of the last mini sector.
        if (i == 0) {
            record.start_sector = mini_stream_start;
            record.size = mini_stream.size();
        }
        const std::span<std::uint8_t> entry(directory.data() + 128 * i, 128);
        std::u16string units = embedded_bytes::utf8_to_utf16(record.name);
        // The name field has 64 bytes, enough for 31 units and a zero unit, so longer names are
        // cut. The terminator is already there, as the buffer starts out zeroed.
        if (units.size() > 31) units.resize(31);
        for (std::size_t u = 0; u < units.size(); ++u)
            set_u16(entry, 2 * u, static_cast<std::uint16_t>(units[u]));
        // In bytes with the terminator: a name of 10 units is stored as 22. The reader's
        // read_directory takes the 2 off again.
        set_u16(entry, 64, static_cast<std::uint16_t>(2 * (units.size() + 1)));
        entry[66] = record.object_type;
        entry[67] = record.colour;
        set_u32(entry, 68, record.left_sibling);
        set_u32(entry, 72, record.right_sibling);
        set_u32(entry, 76, record.child);
        std::copy(record.clsid.begin(), record.clsid.end(), entry.begin() + 80);
        set_u32(entry, 96, record.state_bits);
        std::copy(record.times.begin(), record.times.end(), entry.begin() + 100);
        set_u32(entry, 116, record.start_sector);
        set_u64(entry, 120, record.size);
    }
    const std::uint32_t directory_start = sectors.write_sector_chain(as_span(directory));

    // The directory was the last chain, so this is the number of sectors the FAT and DIFAT have to
    // be sized for.
    const std::size_t m = sectors.fat.size();
    const auto [fat_count, difat_count] = fat_and_difat_sectors(m);
    // The DIFAT sectors come directly behind the data and the FAT sectors behind those.
    const std::size_t difat_first = m;
    const std::size_t fat_first = m + difat_count;
    // Both blocks are added before the FAT is serialised because it has to contain their own
    // entries too. The order of the two calls must match `difat_first` and `fat_first`.
    sectors.append_blank_sectors(difat_count, WRITE_DIFAT_SECTOR);
    sectors.append_blank_sectors(fat_count, WRITE_FAT_SECTOR);
    // Fills the last FAT sector with free marks. The computed count covers all sectors, so this
    // does not cut entries off.
    sectors.fat.resize(fat_count * WRITE_FAT_PER_SECTOR, WRITE_FREE);

    // `out` no longer grows from here on, so the spans made from it stay valid.
    std::vector<std::uint8_t>& out = sectors.out;
    const auto sector_at = [&](std::size_t s) {
        return std::span<std::uint8_t>(out.data() + (s + 1) * WRITE_SECTOR, WRITE_SECTOR);
    };
    for (std::size_t k = 0; k < fat_count; ++k) {
        const std::span<std::uint8_t> sector = sector_at(fat_first + k);
        for (std::size_t i = 0; i < WRITE_FAT_PER_SECTOR; ++i)
            set_u32(sector, 4 * i, sectors.fat[WRITE_FAT_PER_SECTOR * k + i]);
    }
    // Lists the FAT sectors that did not fit in the header. Slot 0 of the first DIFAT sector
    // stands for FAT sector 109, and slot 0 of the second for 236. Slots past the last FAT sector
    // are marked free.
    for (std::size_t k = 0; k < difat_count; ++k) {
        const std::span<std::uint8_t> sector = sector_at(difat_first + k);
        for (std::size_t i = 0; i < WRITE_DIFAT_PER_SECTOR; ++i) {
            const std::size_t position = WRITE_HEADER_DIFAT + WRITE_DIFAT_PER_SECTOR * k + i;
            set_u32(sector, 4 * i,
                    position < fat_count ? static_cast<std::uint32_t>(fat_first + position) : WRITE_FREE);
        }
        // The last word links to the next DIFAT sector, where read_fat_sector_list looks for it.
        set_u32(sector, 4 * WRITE_DIFAT_PER_SECTOR,
                k + 1 < difat_count ? static_cast<std::uint32_t>(difat_first + k + 1) : WRITE_END_OF_CHAIN);
    }

    const std::span<std::uint8_t> header(out.data(), WRITE_SECTOR);
    constexpr std::uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::copy(std::begin(signature), std::end(signature), header.begin());
    set_u16(header, 24, minor_version);
    // Major version 3 goes with the 512-byte sectors used throughout, whatever version and sector
    // size the tree was read with.
    set_u16(header, 26, 3);
    set_u16(header, 28, 0xFFFE);
    set_u16(header, 30, 9);
    set_u16(header, 32, 6);
    set_u32(header, 40, 0);
    set_u32(header, 44, static_cast<std::uint32_t>(fat_count));
    set_u32(header, 48, directory_start);
    set_u32(header, 52, transaction_signature);
    set_u32(header, 56, static_cast<std::uint32_t>(WRITE_MINI_CUTOFF));
    set_u32(header, 60, mini_fat_start);
    set_u32(header, 64, mini_fat_sectors);
    // Without DIFAT sectors the link is the end mark, at which the reader's DIFAT loop stops at
    // once.
    set_u32(header, 68, difat_count > 0 ? static_cast<std::uint32_t>(difat_first) : WRITE_END_OF_CHAIN);
    set_u32(header, 72, static_cast<std::uint32_t>(difat_count));
    // The first 109 FAT sectors are named here, and spare slots are marked free, which the reader
    // skips.
    for (std::size_t i = 0; i < WRITE_HEADER_DIFAT; ++i)
        set_u32(header, 76 + 4 * i, i < fat_count ? static_cast<std::uint32_t>(fat_first + i) : WRITE_FREE);
    // `out` is a reference to a member, so a plain return would copy the whole file.
    return std::move(out);
}

// Puts the parts back in the order in which compound_file_parse took them apart. Without a root,
// the result is the leading bytes followed by the trailing ones.
std::vector<std::uint8_t> compound_file_assemble(const CompoundFile& file) {
    std::vector<std::uint8_t> out = join_chunks(file.leading);
    if (file.root) {
        const std::vector<std::uint8_t> body = compound_file_write(
            file.root->storage, file.root->minor_version, file.root->transaction_signature);
        out.insert(out.end(), body.begin(), body.end());
    }
    const std::vector<std::uint8_t> trailing = join_chunks(file.trailing);
    out.insert(out.end(), trailing.begin(), trailing.end());
    return out;
}

}  // namespace cad
