// The compound-file reader: the signature search, header, DIFAT and FAT, the directory, the mini
// stream and the walk over storages and streams.
//
// Bounds against crafted files: the FAT keeps only the entries that can name a sector inside the
// available bytes (plus one flag for any later entry in use, each distinct FAT sector read once);
// every chain stops at a repeated number; the stream data of one tree total at most the available
// bytes (a decoded VBA stream counting at least a 64th of its decoded size) and its listings at
// most the number of directory entries; the sibling and storage walks use explicit stacks.

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "core/embedded/compound_file.h"
#include "core/embedded/embedded_bytes.h"
#include "core/platform/text_codecs.h"
#include "core/platform/unicode.h"

namespace cad {

namespace {

using embedded_bytes::u16_at;
using embedded_bytes::u32_at;
using embedded_bytes::u64_at;

// compound_file_parse looks for these eight bytes anywhere in its input, so a compound file may
// start behind other data.
constexpr std::uint8_t COMPOUND_SIGNATURE[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::uint32_t SECTOR_FREE = 0xFFFFFFFF;
constexpr std::uint32_t SECTOR_END_OF_CHAIN = 0xFFFFFFFE;
// Numbers from here up are markers, not sectors. One comparison against this bound therefore ends
// a chain at a free entry, an end mark or any other marker.
constexpr std::uint32_t SECTOR_FIRST_SPECIAL = 0xFFFFFFFC;
constexpr std::uint32_t NO_ENTRY = 0xFFFFFFFF;
constexpr std::size_t DIRECTORY_ENTRY_SIZE = 128;

// One decoded 128-byte directory entry. `left`, `right` and `child` are indexes into `entries_`,
// with NO_ENTRY for none. The types the reader acts on are 1 (storage), 2 (stream) and 5 (root).
struct DirectoryEntry {
    std::string name;
    std::uint8_t type = 0;
    std::uint32_t left = NO_ENTRY;
    std::uint32_t right = NO_ENTRY;
    std::uint32_t child = NO_ENTRY;
    std::array<std::uint8_t, 16> clsid{};
    std::uint32_t state_bits = 0;
    std::array<std::uint8_t, 16> times{};
    std::uint32_t start = 0;
    std::uint64_t size = 0;
};

// A table of next-unit numbers with the marks of one chain walk: a number is taken in the current
// walk when its mark equals the walk's serial, so no set is cleared between walks.
struct ChainTable {
    // `next[i]` is the number that follows unit i. `marks` must have the same length, so it is
    // assigned afresh once `next` has been filled.
    std::vector<std::uint32_t> next;
    std::vector<std::uint32_t> marks;
    std::uint32_t serial = 0;
};

// Reads one compound file from a span that starts at its signature. The steps in read() depend on
// each other: the header gives the sector sizes, the FAT makes chains readable, the directory is
// itself a chain, and its root entry locates the mini stream. walk() comes last because it needs
// all of these and the two budgets.
class CompoundReader {
public:
    // The bytes are viewed, not copied, so they must outlive the reader.
    explicit CompoundReader(std::span<const std::uint8_t> file) : file_(file) {}

    // Gives nullopt when the header, the FAT or the root entry is unusable. `extent` is written on
    // success alone and counts bytes from the signature.
    std::optional<CompoundRoot> read(std::uint64_t& extent);

private:
    bool read_header();
    bool read_fat_sector_list(std::vector<std::uint32_t>& list);
    bool read_fat(const std::vector<std::uint32_t>& list);
    void read_directory();
    void read_mini_stream();

    // Appends the units of the chain from `start` to `out`, at most `limit` bytes.
    void follow_chain(ChainTable& table, std::uint32_t start, bool mini, std::uint64_t limit,
                      std::vector<std::uint8_t>& out);
    // The data of a stream entry, cut to its size and to `budget` bytes.
    std::vector<std::uint8_t> read_stream(const DirectoryEntry& entry, std::uint64_t budget);
    std::vector<std::uint32_t> collect_children(const DirectoryEntry& storage);
    // Stops at zero instead of wrapping. With no budget left, read_stream returns empty data while
    // the walk still lists the entries.
    void charge(std::uint64_t bytes) { data_budget_ -= std::min(bytes, data_budget_); }
    std::optional<CompoundStorage> walk(std::uint32_t root_index);

    std::span<const std::uint8_t> file_;
    std::uint32_t sector_shift_ = 0;
    std::uint64_t sector_size_ = 0;
    std::uint64_t mini_sector_size_ = 0;
    std::uint16_t major_version_ = 0;
    std::uint64_t mini_cutoff_ = 0;
    ChainTable fat_;
    ChainTable mini_fat_;
    bool fat_used_beyond_ = false;  // an entry past the kept FAT is in use
    std::vector<DirectoryEntry> entries_;
    // The joined sectors of the root entry's chain. Chains of the mini FAT are cut out of this
    // buffer, not out of `file_`.
    std::vector<std::uint8_t> mini_stream_;
    std::uint32_t root_index_ = NO_ENTRY;
    std::uint64_t data_budget_ = 0;
    std::uint64_t listings_left_ = 0;
    // One mark for each directory entry, compared with `met_serial_` as in ChainTable, so that a
    // sibling walk needs no clearing.
    std::vector<std::uint32_t> met_marks_;
    std::uint32_t met_serial_ = 0;
};

// Checks the header before any size is derived from it. The shifts are powers of two: 9 gives
// 512-byte sectors and 12 gives 4096, and a mini shift of 6 gives 64-byte mini sectors. A mini
// sector must be smaller than a sector.
bool CompoundReader::read_header() {
    if (file_.size() < 512) return false;
    sector_shift_ = u16_at(file_, 30);
    const std::uint32_t mini_shift = u16_at(file_, 32);
    if (sector_shift_ < 9 || sector_shift_ > 12) return false;
    if (mini_shift < 6 || mini_shift >= sector_shift_) return false;
    sector_size_ = std::uint64_t{1} << sector_shift_;
    mini_sector_size_ = std::uint64_t{1} << mini_shift;
    // The header takes up one whole sector, so with 4096-byte sectors the 512 bytes checked above
    // are not enough.
    if (file_.size() < sector_size_) return false;
    major_version_ = u16_at(file_, 26);
    mini_cutoff_ = u32_at(file_, 56);
    return true;
}

// Whether sector `s` lies wholly inside the available bytes.
bool sector_inside(std::uint64_t s, std::uint64_t sector_size, std::uint64_t available) {
    // Sector 0 follows the header, hence the + 1. With 512-byte sectors, sector 0 covers bytes 512
    // to 1023 and needs 1024 bytes available.
    const std::uint64_t start = (s + 1) * sector_size;  // s < 2^32 and size <= 2^12: no overflow
    // The first test keeps the unsigned subtraction from wrapping.
    return start <= available && available - start >= sector_size;
}

// Lists the numbers of the FAT sectors in FAT order: first the header's slots, then those in the
// DIFAT chain. The order matters, because a FAT entry's sector number is its position in the
// joined table.
bool CompoundReader::read_fat_sector_list(std::vector<std::uint32_t>& list) {
    // The 109 slots start at byte 76 and end exactly at byte 512, the header size that read_header
    // has checked.
    for (std::size_t i = 0; i < 109; ++i) {
        const std::uint32_t s = u32_at(file_, 76 + 4 * i);
        if (s < SECTOR_FIRST_SPECIAL) list.push_back(s);
    }
    // The declared count is capped by the whole sectors the file can hold. This also ends a DIFAT
    // chain that loops, as repeated numbers are not looked for here.
    const std::uint64_t count = std::min<std::uint64_t>(file_.size() / sector_size_, u32_at(file_, 72));
    std::uint32_t s = u32_at(file_, 68);
    // The last word of a DIFAT sector links to the next one, which leaves 127 FAT sector numbers
    // in 512 bytes.
    const std::size_t per_sector = static_cast<std::size_t>(sector_size_ / 4 - 1);
    for (std::uint64_t taken = 0; taken < count && s <= 0xFFFFFFFB; ++taken) {
        // Failing here gives up the whole read, and compound_file_parse then keeps the input as
        // raw bytes. A FAT with a gap would assign wrong numbers to everything behind it.
        if (!sector_inside(s, sector_size_, file_.size())) return false;
        const std::size_t at = static_cast<std::size_t>((std::uint64_t{s} + 1) * sector_size_);
        for (std::size_t i = 0; i < per_sector; ++i) {
            const std::uint32_t entry = u32_at(file_, at + 4 * i);
            if (entry != SECTOR_FREE) list.push_back(entry);
        }
        s = u32_at(file_, at + 4 * per_sector);
    }
    return true;
}

bool CompoundReader::read_fat(const std::vector<std::uint32_t>& list) {
    const std::uint64_t declared = u32_at(file_, 44);
    // Surplus numbers in the list are ignored, and a declared count above the list's length is cut
    // to it.
    const std::size_t sectors = static_cast<std::size_t>(std::min<std::uint64_t>(declared, list.size()));
    if (sectors == 0) return false;
    // No chain reaches a sector past the available bytes, so the entries beyond them need only be
    // known to be in use or not, for the file's extent.
    const std::uint64_t keep = (file_.size() + sector_size_ - 1) / sector_size_;
    const std::size_t per_sector = static_cast<std::size_t>(sector_size_ / 4);
    std::unordered_map<std::uint32_t, bool> in_use_by_sector;
    for (std::size_t k = 0; k < sectors; ++k) {
        const std::uint32_t s = list[k];
        if (!sector_inside(s, sector_size_, file_.size())) return false;
        const std::span<const std::uint8_t> sector =
            file_.subspan(static_cast<std::size_t>((std::uint64_t{s} + 1) * sector_size_), per_sector * 4);
        // The whole sector still fits in the kept table. The sums count entries, not bytes.
        if (fat_.next.size() + per_sector <= keep) {
            collect_u32_chunks_into(sector, 4, fat_.next);
            continue;
        }
        std::size_t first_dropped = 0;
        // The sector that crosses the limit is split. With 128 entries a sector and a limit of
        // 200, the second sector gives its first 72 entries to the table, and entries 72 to 127
        // are just tested for use.
        if (fat_.next.size() < keep) {
            first_dropped = static_cast<std::size_t>(keep - fat_.next.size());
            collect_u32_chunks_into(sector.first(first_dropped * 4), 4, fat_.next);
            for (std::size_t i = first_dropped; i < per_sector; ++i)
                if (u32_at(sector, 4 * i) != SECTOR_FREE) fat_used_beyond_ = true;
            continue;
        }
        // Nothing more can be learnt from the contents once the flag is set. The loop still goes
        // on, so that the remaining sector numbers pass the bounds check above.
        if (fat_used_beyond_) continue;
        // The list may name one sector many times. The map remembers the answer, so a repeat costs
        // a lookup instead of another scan.
        const auto [found, inserted] = in_use_by_sector.try_emplace(s, false);
        if (inserted)
            for (std::size_t i = 0; i < per_sector && !found->second; ++i)
                found->second = u32_at(sector, 4 * i) != SECTOR_FREE;
        if (found->second) fat_used_beyond_ = true;
    }
    // Zero means not taken, since follow_chain raises the serial to at least 1 before it compares.
    fat_.marks.assign(fat_.next.size(), 0);
    return true;
}

// Copies unit after unit until a marker, a repeated number, a unit outside the space or the limit.
// None of these is reported: the caller just gets fewer bytes. With 512-byte sectors and a limit
// of 700, the first unit gives 512 bytes and the second 188.
void CompoundReader::follow_chain(ChainTable& table, std::uint32_t start, bool mini, std::uint64_t limit,
                                  std::vector<std::uint8_t>& out) {
    const std::uint64_t unit = mini ? mini_sector_size_ : sector_size_;
    const std::span<const std::uint8_t> space =
        mini ? std::span<const std::uint8_t>(mini_stream_.data(), mini_stream_.size()) : file_;
    // When the serial wraps to 0, marks left from old walks could match a new serial, so they are
    // wiped and counting restarts at 1.
    if (++table.serial == 0) {
        std::fill(table.marks.begin(), table.marks.end(), 0);
        table.serial = 1;
    }
    std::uint64_t taken = 0;
    std::uint64_t written = 0;
    std::uint32_t s = start;
    while (s < SECTOR_FIRST_SPECIAL && taken < std::uint64_t{table.next.size()} + 1 && written < limit) {
        // A number past the table has no mark to set. It can still be read once, which is why the
        // loop allows one unit more than the table has entries.
        if (s < table.marks.size()) {
            if (table.marks[s] == table.serial) break;
            table.marks[s] = table.serial;
        }
        // Mini units count from the start of the mini stream. Sectors are shifted by one for the
        // header.
        const std::uint64_t at = mini ? std::uint64_t{s} * unit : (std::uint64_t{s} + 1) * unit;
        // A unit must lie wholly inside the space, even when the limit asks for less than all of
        // it.
        if (at > space.size() || space.size() - at < unit) break;
        const std::uint64_t n = std::min(unit, limit - written);
        out.insert(out.end(), space.begin() + static_cast<std::ptrdiff_t>(at),
                   space.begin() + static_cast<std::ptrdiff_t>(at + n));
        written += n;
        ++taken;
        // A number past the table ends the chain; it was taken, so it cannot repeat.
        s = s < table.next.size() ? table.next[s] : SECTOR_END_OF_CHAIN;
    }
}

// Joins the directory chain and decodes it in steps of 128 bytes. Unused entries are kept too,
// because the sibling and child links are positions in this list. A partial entry at the end is
// dropped.
void CompoundReader::read_directory() {
    std::vector<std::uint8_t> bytes;
    follow_chain(fat_, u32_at(file_, 48), false, file_.size(), bytes);
    const std::span<const std::uint8_t> all(bytes.data(), bytes.size());
    const std::size_t count = bytes.size() / DIRECTORY_ENTRY_SIZE;
    entries_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::span<const std::uint8_t> raw = all.subspan(i * DIRECTORY_ENTRY_SIZE, DIRECTORY_ENTRY_SIZE);
        DirectoryEntry& entry = entries_[i];
        // The length is in bytes and includes the two-byte terminator: 10 gives (10 - 0 - 2) / 2 =
        // 4 units, and an odd 11 also gives 4. Outside 2 to 64 the name stays empty.
        const std::uint16_t length = u16_at(raw, 64);
        if (length >= 2 && length <= 64) {
            const std::size_t units = static_cast<std::size_t>((length - length % 2 - 2) / 2);
            entry.name = platform::decode_to_utf8(
                platform::TextEncoding::Utf16Le,
                std::string_view(reinterpret_cast<const char*>(raw.data()), units * 2));
        }
        entry.type = raw[66];
        entry.left = u32_at(raw, 68);
        entry.right = u32_at(raw, 72);
        entry.child = u32_at(raw, 76);
        std::copy_n(raw.begin() + 80, 16, entry.clsid.begin());
        entry.state_bits = u32_at(raw, 96);
        std::copy_n(raw.begin() + 100, 16, entry.times.begin());
        entry.start = u32_at(raw, 116);
        // Up to major version 3 just the low 32 bits count as the size, and the upper four bytes
        // are ignored.
        entry.size = major_version_ <= 3 ? u32_at(raw, 120) : u64_at(raw, 120);
        // The first root entry wins. Later ones are skipped by walk(), which handles types 1 and 2
        // below the root.
        if (entry.type == 5 && root_index_ == NO_ENTRY) root_index_ = static_cast<std::uint32_t>(i);
    }
}

// Loads the mini FAT and the mini stream, both through the ordinary FAT. `root_index_` must
// already be valid, which read() checks before the call.
void CompoundReader::read_mini_stream() {
    std::vector<std::uint8_t> bytes;
    // The mini FAT's declared sector count bounds it; the product cannot overflow in 64 bits.
    const std::uint64_t limit = std::uint64_t{u32_at(file_, 64)} * sector_size_;
    follow_chain(fat_, u32_at(file_, 60), false, limit, bytes);
    collect_u32_chunks_into(std::span<const std::uint8_t>(bytes.data(), bytes.size()), 4, mini_fat_.next);
    mini_fat_.marks.assign(mini_fat_.next.size(), 0);
    const DirectoryEntry& root = entries_[root_index_];
    // The root entry's start and size describe the mini stream, not data of the root itself.
    follow_chain(fat_, root.start, false, root.size, mini_stream_);
}

std::vector<std::uint8_t> CompoundReader::read_stream(const DirectoryEntry& entry, std::uint64_t budget) {
    std::vector<std::uint8_t> out;
    // An empty stream has no chain, so its start number is not looked at.
    const std::uint64_t limit = std::min(entry.size, budget);
    if (entry.size == 0 || limit == 0) return out;
    // The declared size, not the limit, picks the table. A 5000-byte stream with a cutoff of 4096
    // and 300 bytes of budget is still read from the FAT, because its size decided where it is
    // stored.
    follow_chain(entry.size < mini_cutoff_ ? mini_fat_ : fat_, entry.start, entry.size < mini_cutoff_, limit,
                 out);
    return out;
}

// Gives the entries of a storage's sibling tree in order: a child 5 with left 3 and right 8 yields
// 3, 5, 8. Types are not looked at here; walk() sorts them out.
std::vector<std::uint32_t> CompoundReader::collect_children(const DirectoryEntry& storage) {
    std::vector<std::uint32_t> children;
    if (++met_serial_ == 0) {
        std::fill(met_marks_.begin(), met_marks_.end(), 0);
        met_serial_ = 1;
    }
    // In-order walk: the left subtree, the node, then on to the right sibling. `stack` holds the
    // nodes whose left subtree is being collected.
    std::vector<std::uint32_t> stack;
    std::uint32_t node = storage.child;
    // The allowance is shared by all storages, so entries reachable from several of them cannot
    // multiply the listings.
    while (children.size() < listings_left_) {
        // A link out of range or back to a node already met is treated as no link, which ends that
        // branch of a looping tree.
        if (node != NO_ENTRY && node < entries_.size() && met_marks_[node] != met_serial_) {
            met_marks_[node] = met_serial_;
            stack.push_back(node);
            node = entries_[node].left;
            continue;
        }
        if (stack.empty()) break;
        const std::uint32_t done = stack.back();
        stack.pop_back();
        children.push_back(done);
        node = entries_[done].right;
    }
    listings_left_ -= children.size();
    return children;
}

// About how many bytes a decoded VBA stream holds; decompression can give up to 64 times the
// stored bytes, so a listing is counted as at least a 64th of this.
std::uint64_t decoded_weight(const VbaProject& project) {
    // The 6 added for a record makes records without text or raw data count as well. One record
    // with 58 bytes of text weighs 64, which a caller charges as 1 byte.
    std::uint64_t total = 0;
    for (const VbaDirRecord& record : project.records) {
        total += 6;
        if (const auto* text = std::get_if<VbaText>(&record.value)) total += chunked_size(text->raw);
        if (const auto* text = std::get_if<VbaUnicodeText>(&record.value)) total += chunked_size(text->raw);
        if (const auto* raw = std::get_if<VbaRaw>(&record.value)) total += chunked_size(raw->data);
    }
    return total;
}

// Property sets and raw bytes weigh nothing here, so they are charged by their stored bytes alone.
std::uint64_t decoded_weight(const StreamContent& content) {
    if (const auto* project = std::get_if<VbaProject>(&content)) return decoded_weight(*project);
    if (const auto* source = std::get_if<VbaModuleSource>(&content)) return source->source.size();
    return 0;
}

// Tries the forms from the most specific to the plainest. A failed parse falls through to the next
// test, and raw chunks accept whatever is left.
StreamContent classify_bytes(std::string_view name, std::vector<std::uint8_t>&& data) {
    const std::span<const std::uint8_t> view(data.data(), data.size());
    if (name.size() == 3 && platform::eq_ignore_ascii_case(name, "dir"))
        if (std::optional<VbaProject> project = vba_parse_dir(view)) return std::move(*project);
    if ((!name.empty() && name[0] == 0x05) || (data.size() >= 2 && data[0] == 0xFE && data[1] == 0xFF))
        if (std::optional<OlePropertySet> set = property_set_parse(view)) return std::move(*set);
    return split_into_chunks(view);
}

// Builds the tree from the bottom up: a storage is moved into its parent once its own children are
// finished. The root's finished storage is the result.
std::optional<CompoundStorage> CompoundReader::walk(std::uint32_t root_index) {
    struct Frame {
        CompoundStorage storage;
        std::vector<std::uint32_t> children;
        std::size_t next = 0;
        std::optional<VbaProject> project;
        // Tells the loop below which child has already been parsed as the project.
        std::uint32_t project_entry = NO_ENTRY;
        std::vector<VbaModule> modules;
    };
    // Marks storages alone. One that is reached again, even from inside itself, is not opened a
    // second time.
    std::vector<bool> visited(entries_.size(), false);
    std::vector<Frame> stack;

    // False means that nothing was pushed. For the root this fails the read; for a nested storage
    // the entry is just left out.
    const auto open = [&](std::uint32_t index, bool is_root) -> bool {
        if (index >= entries_.size() || visited[index]) return false;
        visited[index] = true;
        const DirectoryEntry& entry = entries_[index];
        Frame frame;
        frame.storage.name = is_root && entry.name.empty() ? std::string("Root Entry") : entry.name;
        frame.storage.clsid = entry.clsid;
        frame.storage.times = entry.times;
        frame.storage.state_bits = entry.state_bits;
        frame.children = collect_children(entry);
        // The project is parsed before any child is visited, since it supplies the offset and code
        // page that the module streams are decoded with, and a module may come before it in the
        // listing.
        if (platform::eq_ignore_ascii_case(frame.storage.name, "VBA")) {
            for (const std::uint32_t child : frame.children) {
                if (child >= entries_.size()) continue;
                const DirectoryEntry& stream = entries_[child];
                if (stream.type != 2 || !platform::eq_ignore_ascii_case(stream.name, "dir")) continue;
                const std::vector<std::uint8_t> data = read_stream(stream, data_budget_);
                charge(data.size());
                frame.project = vba_parse_dir(std::span<const std::uint8_t>(data.data(), data.size()));
                if (frame.project) {
                    frame.project_entry = child;
                    frame.modules = vba_collect_modules(*frame.project);
                    charge(decoded_weight(*frame.project) / 64);
                }
                // The first matching stream settles it, whether or not it could be parsed.
                break;
            }
        }
        // The push may move the frames in memory, so references to them do not survive a call of
        // `open`.
        stack.push_back(std::move(frame));
        return true;
    };

    if (!open(root_index, true)) return std::nullopt;
    while (true) {
        // Taken anew on each round for that reason. After `open` below, the loop continues without
        // touching `frame` again.
        Frame& frame = stack.back();
        if (frame.next == frame.children.size()) {
            // The storage has to be moved out before the pop destroys its frame. The parent is
            // then on top of the stack.
            CompoundStorage done = std::move(frame.storage);
            stack.pop_back();
            if (stack.empty()) return done;
            stack.back().storage.children.push_back(CompoundChild{std::move(done)});
            continue;
        }
        // `next` advances before the child is handled, so the position is right when the walk
        // returns from a nested storage.
        const std::uint32_t index = frame.children[frame.next++];
        if (index >= entries_.size()) continue;
        const DirectoryEntry& entry = entries_[index];
        if (entry.type == 1) {
            open(index, false);
            continue;
        }
        if (entry.type != 2) continue;
        CompoundStream stream;
        stream.name = entry.name;
        stream.clsid = entry.clsid;
        stream.times = entry.times;
        stream.state_bits = entry.state_bits;
        if (index == frame.project_entry) {
            // Read and counted once already, for the project.
            stream.content = *frame.project;
            frame.storage.children.push_back(CompoundChild{std::move(stream)});
            continue;
        }
        std::vector<std::uint8_t> data = read_stream(entry, data_budget_);
        // Noted now because `data` may be moved away by the time the weight is compared.
        const std::uint64_t read = data.size();
        charge(read);
        const std::span<const std::uint8_t> view(data.data(), data.size());
        std::optional<StreamContent> content;
        if (platform::eq_ignore_ascii_case(entry.name, "dir")) {
            if (frame.project) content = *frame.project;
        } else if (!frame.modules.empty()) {
            // Modules are matched by stream name without regard to case. If the source cannot be
            // read, the bytes go on to classify_bytes.
            const auto module =
                std::find_if(frame.modules.begin(), frame.modules.end(), [&](const VbaModule& m) {
                    return platform::eq_ignore_ascii_case(m.stream_name, entry.name);
                });
            if (module != frame.modules.end())
                if (std::optional<VbaModuleSource> source =
                        vba_read_module_stream(view, module->text_offset, module->code_page))
                    content = std::move(*source);
        }
        stream.content = content ? std::move(*content) : classify_bytes(entry.name, std::move(data));
        // The stream is charged the larger of its stored bytes and its weight. With 100 bytes read
        // and 12800 decoded, the weight is 200, so another 100 are charged.
        const std::uint64_t weight = decoded_weight(stream.content) / 64;
        if (weight > read) charge(weight - read);
        frame.storage.children.push_back(CompoundChild{std::move(stream)});
    }
}

std::optional<CompoundRoot> CompoundReader::read(std::uint64_t& extent) {
    if (!read_header()) return std::nullopt;
    std::vector<std::uint32_t> list;
    if (!read_fat_sector_list(list)) return std::nullopt;
    if (!read_fat(list)) return std::nullopt;
    // Frees the list, which is not needed once the FAT is loaded.
    list = {};
    read_directory();
    if (root_index_ == NO_ENTRY) return std::nullopt;
    read_mini_stream();
    // These limits and marks depend on the directory's length or the file's size and must be set
    // before walk() uses them.
    data_budget_ = file_.size();
    listings_left_ = entries_.size();
    met_marks_.assign(entries_.size(), 0);
    std::optional<CompoundStorage> storage = walk(root_index_);
    if (!storage) return std::nullopt;

    // Counts sectors including the header, so 1 is right for a FAT with no entry in use.
    std::uint64_t in_use = 1;
    if (fat_used_beyond_) {
        // The flag is set only when the kept table already covers the available bytes, so this
        // count exceeds them and the extent becomes the whole span.
        in_use = fat_.next.size() + 2;
    } else {
        // Looks for the last entry in use. If that is entry 4, i is 5 and the count 6, so with
        // 512-byte sectors the file ends at byte 3072.
        for (std::size_t i = fat_.next.size(); i > 0; --i)
            if (fat_.next[i - 1] != SECTOR_FREE) {
                in_use = i + 1;
                break;
            }
    }
    // The cap covers a cut-off last sector and keeps the caller's `trailing` slice in range.
    extent = std::min<std::uint64_t>(in_use * sector_size_, file_.size());

    CompoundRoot root;
    root.storage = std::move(*storage);
    root.transaction_signature = u32_at(file_, 52);
    root.minor_version = u16_at(file_, 24);
    root.major_version = major_version_;
    return root;
}

// Without a root, the whole input is kept in `leading`, and compound_file_assemble writes it back
// from there.
CompoundFile compound_fallback(std::span<const std::uint8_t> bytes) {
    CompoundFile file;
    file.leading = split_into_chunks(bytes);
    return file;
}

}  // namespace

// Copies the data because classify_bytes takes over a vector of its own.
StreamContent classify_compound_stream(std::string_view name, std::span<const std::uint8_t> data) {
    return classify_bytes(name, std::vector<std::uint8_t>(data.begin(), data.end()));
}

// Splits the input into the bytes before the signature, the compound file and the bytes behind its
// extent. Only the first signature is tried; if reading there fails, the entire input goes to the
// fallback.
CompoundFile compound_file_parse(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 8) return compound_fallback(bytes);
    const auto found =
        std::search(bytes.begin(), bytes.end(), std::begin(COMPOUND_SIGNATURE), std::end(COMPOUND_SIGNATURE));
    if (found == bytes.end()) return compound_fallback(bytes);
    const std::size_t offset = static_cast<std::size_t>(found - bytes.begin());
    // Starting the span at the signature lets the reader use header offsets and sector positions
    // unchanged.
    CompoundReader reader(bytes.subspan(offset));
    std::uint64_t extent = 0;
    std::optional<CompoundRoot> root = reader.read(extent);
    if (!root) return compound_fallback(bytes);
    CompoundFile file;
    file.leading = split_into_chunks(bytes.first(offset));
    file.trailing = split_into_chunks(bytes.subspan(offset + static_cast<std::size_t>(extent)));
    file.root = std::move(root);
    return file;
}

}  // namespace cad
