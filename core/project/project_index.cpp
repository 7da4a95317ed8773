/*
 * Turns a drawing's search records into the bytes of a cache file and back, and keeps those files
 * in one folder. Encoding numbers the strings in `StringTable`, lays out the payload with
 * `Writer`, and fills the header last because it needs the payload's length and checksum. Decoding
 * checks the header, then runs `read_payload` over a `Reader` whose failure sticks, so the caller
 * gets a whole entry or none. `ProjectIndex` holds no state but the folder path: `find` touches
 * the file of each entry it returns, and `trim` relies on those times to drop the longest unused
 * first.
 */
#include "core/project/project_index.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>
#include <system_error>
#include <variant>

#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>

#include "core/platform/mapped_file.h"
#include "core/platform/outside_file.h"

namespace cad::project {

namespace {

// Spelled as single characters, so there is no ending zero and `sizeof MAGIC` is exactly the 8
// bytes that the decoder compares and then skips.
constexpr char MAGIC[8] = {'B', 'R', 'N', 'L', 'W', 'P', 'I', 'X'};
// Magic, two versions, payload length and checksum: 32 bytes. `write_header` and
// `decode_project_entry` must keep to the same fields in the same order.
constexpr std::size_t HEADER_BYTES = 8 + 4 + 4 + 8 + 8;
// The fewest bytes a record takes: kind, four numbers (layout, source, two handles), four
// coordinates and four numbers (key order, text, detail, alias count).
constexpr std::size_t RECORD_MIN_BYTES = 1 + 4 + 4 * 8 + 4;
// The most bytes a record's fixed part takes: kind, coordinates and its numbers at their longest.
constexpr std::size_t RECORD_MAX_FIXED_BYTES = 1 + 4 * 8 + 2 * 10 + 6 * 5;
// The fewest bytes a reference takes: three counts (owner, written and found paths) and the stamp.
constexpr std::size_t REFERENCE_MIN_BYTES = 3 * 4 + 8 + 8;
// `clear` spells this suffix again in its search for temporary files, so the two must change
// together.
constexpr const char* ENTRY_SUFFIX = ".bpix";

// The standard 64-bit FNV-1a constants. Both the names of the entry files and the payload checksum
// come from them, so other values would leave the entries already on disk unfound.
constexpr std::uint64_t FNV_OFFSET = 0xcbf29ce484222325ull;
constexpr std::uint64_t FNV_PRIME = 0x100000001b3ull;

// The product wraps modulo 2^64, as unsigned arithmetic does. Passing `hash` continues an earlier
// hash, which is how `payload_checksum` adds its last bytes.
std::uint64_t fnv1a(std::span<const std::uint8_t> bytes, std::uint64_t hash = FNV_OFFSET) {
    for (const std::uint8_t byte : bytes) {
        hash ^= byte;
        hash *= FNV_PRIME;
    }
    return hash;
}

// A payload of 19 bytes takes two steps of one word each, then three steps of one byte each. Below
// 8 bytes the result equals plain `fnv1a`.
std::uint64_t payload_checksum(std::span<const std::uint8_t> bytes) {
    std::uint64_t hash = FNV_OFFSET;
    std::size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        // The eight bytes as a little-endian number: one load where the machine is little-endian.
        std::uint64_t word = 0;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&word, bytes.data() + at, 8);
        } else {
            for (std::size_t i = 0; i < 8; ++i)
                word |= static_cast<std::uint64_t>(bytes[at + i]) << (8 * i);
        }
        hash = (hash ^ word) * FNV_PRIME;
    }
    return fnv1a(bytes.subspan(at), hash);
}

class Writer {
public:
    void u8(std::uint8_t value) { bytes.push_back(value); }
    void u32(std::uint32_t value) { put(value, 4); }
    void u64(std::uint64_t value) { put(value, 8); }
    // Stores the bit pattern, not a rounded text form, so a coordinate reads back exactly, down to
    // the sign of a zero.
    void f64(double value) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, 8);
        u64(bits);
    }
    // Writes seven bits a byte, lowest first, with the top bit set on all but the last byte. 300
    // (0x12C) gives 0xAC, then 2 is left and gives 0x02. Zero still takes one byte, because the
    // last push stands outside the loop.
    void var(std::uint64_t value) {
        while (value >= 0x80) {
            bytes.push_back(static_cast<std::uint8_t>(value | 0x80));
            value >>= 7;
        }
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    // The length is cut to 32 bits, so a text must be shorter than 4 GiB for its count to match
    // the bytes that follow.
    void str(std::string_view text) {
        u32(static_cast<std::uint32_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
    }
    std::vector<std::uint8_t> bytes;

private:
    void put(std::uint64_t value, std::size_t count) {
        std::uint8_t little[8];
        for (std::size_t i = 0; i < count; ++i)
            little[i] = static_cast<std::uint8_t>(value >> (8 * i));
        bytes.insert(bytes.end(), little, little + count);
    }
};

// Reads within the bytes it was given; every read past the end fails the reader for good.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool ok() const { return ok_; }
    // Lets a caller reject a value that was read correctly but breaks a rule of its own, as
    // `read_payload` does for string numbers. Nothing sets `ok_` back to true.
    void fail() { ok_ = false; }
    std::size_t left() const { return bytes_.size() - at_; }
    std::uint8_t u8() { return static_cast<std::uint8_t>(take(1)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(take(4)); }
    std::uint64_t u64() { return take(8); }
    // A failed `take` gives 0, which is finite, so the value is harmless and `ok_` still tells of
    // the failure.
    double f64() {
        const std::uint64_t bits = u64();
        double value = 0.0;
        std::memcpy(&value, &bits, 8);
        if (!std::isfinite(value)) ok_ = false;
        return value;
    }
    // A LEB128 number of at most `limit`, in its fewest bytes.
    std::uint64_t var(std::uint64_t limit) {
        std::uint64_t value = 0;
        // The shift reaches 63 at the tenth byte, where one bit of the number is left. Running out
        // of bytes, or a tenth byte that asks for another, ends the loop and falls through to the
        // failure below.
        for (unsigned shift = 0; ok_ && shift < 64 && at_ < bytes_.size(); shift += 7) {
            const std::uint8_t byte = bytes_[at_++];
            const std::uint64_t bits = byte & 0x7Fu;
            // Past 64 bits.
            if (shift == 63 && bits > 1) break;
            value |= bits << shift;
            if ((byte & 0x80u) != 0) continue;
            // A last byte of 0 after others is a longer form of a shorter number.
            if ((byte == 0 && shift != 0) || value > limit) break;
            return value;
        }
        ok_ = false;
        return 0;
    }
    // The view points into the reader's bytes and copies nothing, so it must not outlive them.
    // `str` is the same read with a copy of its own.
    std::string_view view() {
        const std::uint32_t length = u32();
        if (!ok_ || length > left()) {
            ok_ = false;
            return {};
        }
        const std::string_view text(reinterpret_cast<const char*>(bytes_.data() + at_), length);
        at_ += length;
        return text;
    }
    std::string str() { return std::string(view()); }
    // A count of items of at least `item_bytes` each that the bytes left can hold, at most `limit`.
    std::uint32_t count(std::size_t item_bytes, std::uint64_t limit) {
        const std::uint32_t value = u32();
        // Divides the bytes left rather than multiplying the count, so nothing can overflow. With
        // 100 bytes left and items of at least 41 bytes, a count of 3 fails. This keeps a damaged
        // count from making the caller reserve far more than the file could fill.
        if (!ok_ || value > limit || value > left() / item_bytes) {
            ok_ = false;
            return 0;
        }
        return value;
    }

private:
    // Takes all `count` bytes or none: on failure the position stays put and 0 comes back. `count`
    // is at most 8, the width of the result.
    std::uint64_t take(std::size_t count) {
        if (!ok_ || count > left()) {
            ok_ = false;
            return 0;
        }
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < count; ++i)
            value |= static_cast<std::uint64_t>(bytes_[at_ + i]) << (8 * i);
        at_ += count;
        return value;
    }
    std::span<const std::uint8_t> bytes_;
    // The next unread byte. Each step forward is checked first, so it never passes the size and
    // the unsigned subtraction in `left` cannot wrap.
    std::size_t at_ = 0;
    bool ok_ = true;
};

// An entry's own records as an entry file's writer reads them.
class EntryRecords final : public ProjectRecordList {
public:
    explicit EntryRecords(const std::vector<ProjectRecord>& records) : records_(records) {}
    std::size_t size() const override { return records_.size(); }
    ProjectRecordView record(std::size_t i) const override {
        const ProjectRecord& record = records_[i];
        // The fields are copied from the record's base part, while text and detail are views into
        // the record's own strings.
        return ProjectRecordView{record, record.text, record.detail, record.more_aliases.size()};
    }
    std::string_view alias(std::size_t i, std::size_t k) const override {
        return records_[i].more_aliases[k];
    }

private:
    // A reference, not a copy: the entry's records must stay alive and unchanged while this list,
    // or a view obtained from it, is in use.
    const std::vector<ProjectRecord>& records_;
};

// The string table of an entry being written: each text, detail and alias once, numbered in the
// order the records first name them, and the numbers the records name, in record order.
struct StringTable {
    // Goes through each record as text, detail, then aliases, and `write_payload` must consume
    // `named` in that very order. Records ("X1", "wire") and ("X2", "wire") give strings X1, wire,
    // X2 and `named` 0, 1, 2, 1. The table keeps views, so the list's texts must stay in place
    // until the payload is written.
    explicit StringTable(const ProjectRecordList& records) {
        ids.reserve(records.size());
        named.reserve(2 * records.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            const ProjectRecordView record = records.record(i);
            named.push_back(id(record.text));
            named.push_back(id(record.detail));
            for (std::size_t k = 0; k < record.alias_count; ++k)
                named.push_back(id(records.alias(i, k)));
        }
    }
    std::uint32_t id(std::string_view text) {
        // The number offered is the index the text would get in `strings`. If the text is already
        // there, `try_emplace` keeps the old number and nothing is appended.
        const auto [at, added] = ids.try_emplace(text, static_cast<std::uint32_t>(strings.size()));
        if (added) strings.push_back(text);
        return at->second;
    }
    boost::unordered_flat_map<std::string_view, std::uint32_t, std::hash<std::string_view>> ids;
    std::vector<std::string_view> strings;
    std::vector<std::uint32_t> named;
};

// About the bytes of an entry's payload, for one reservation.
std::size_t payload_room(const ProjectEntry& entry, std::size_t records, const StringTable& table) {
    // The 64 covers the path's length, the stamp, the flags and the five section counts, 44 bytes
    // in all.
    std::size_t room = 64 + entry.path.size();
    for (const std::string& name : entry.layout_names)
        room += 4 + name.size();
    for (const ProjectReference& reference : entry.references)
        room += REFERENCE_MIN_BYTES + reference.owner_path.size() + reference.written_path.size() +
                reference.found_path.size();
    for (const std::string& file : entry.source_files)
        room += 4 + file.size();
    for (const std::string_view text : table.strings)
        room += 4 + text.size();
    // Text and detail numbers are counted in both terms, so the estimate errs on the high side and
    // the writer need not grow its buffer midway.
    return room + records * RECORD_MAX_FIXED_BYTES + table.named.size() * 5;
}

void write_payload(Writer& out, const ProjectEntry& entry, const ProjectRecordList& records,
                   const StringTable& table) {
    out.str(entry.path);
    out.u64(entry.stamp.size);
    out.u64(static_cast<std::uint64_t>(entry.stamp.modified_ns));
    out.u32(entry.flags);
    out.u32(static_cast<std::uint32_t>(entry.layout_names.size()));
    for (const std::string& name : entry.layout_names)
        out.str(name);
    out.u32(static_cast<std::uint32_t>(entry.references.size()));
    for (const ProjectReference& reference : entry.references) {
        out.str(reference.owner_path);
        out.str(reference.written_path);
        out.str(reference.found_path);
        out.u64(reference.stamp.size);
        out.u64(static_cast<std::uint64_t>(reference.stamp.modified_ns));
    }
    out.u32(static_cast<std::uint32_t>(entry.source_files.size()));
    for (const std::string& file : entry.source_files)
        out.str(file);
    out.u32(static_cast<std::uint32_t>(table.strings.size()));
    for (const std::string_view text : table.strings)
        out.str(text);
    out.u32(static_cast<std::uint32_t>(records.size()));
    // Walks `named` once through all records without looking any text up again. It stays in step
    // only if the list reports the same records and alias counts as it did when the table was
    // built.
    const std::uint32_t* named = table.named.data();
    for (std::size_t i = 0; i < records.size(); ++i) {
        const ProjectRecordView record = records.record(i);
        out.u8(static_cast<std::uint8_t>(record.kind));
        out.var(record.layout_index);
        out.var(record.source_file);
        out.var(record.first_handle);
        out.var(record.second_handle);
        out.f64(record.min_x);
        out.f64(record.min_y);
        out.f64(record.max_x);
        out.f64(record.max_y);
        out.var(record.key_order);
        out.var(*named++);  // text
        out.var(*named++);  // detail
        out.var(record.alias_count);
        for (std::size_t a = 0; a < record.alias_count; ++a)
            out.var(*named++);
    }
}

std::optional<ProjectEntry> read_payload(Reader& in) {
    ProjectEntry entry;
    entry.path = in.str();
    entry.stamp.size = in.u64();
    entry.stamp.modified_ns = static_cast<std::int64_t>(in.u64());
    entry.flags = in.u32();
    const std::uint32_t layouts = in.count(4, PROJECT_LAYOUT_LIMIT);
    entry.layout_names.reserve(layouts);
    // Testing `ok` in each round ends the loop at the first bad item; without it, a failed reader
    // would go on adding empty ones up to the count.
    for (std::uint32_t i = 0; i < layouts && in.ok(); ++i)
        entry.layout_names.push_back(in.str());
    const std::uint32_t references = in.count(REFERENCE_MIN_BYTES, UINT32_MAX);
    entry.references.reserve(references);
    for (std::uint32_t i = 0; i < references && in.ok(); ++i) {
        ProjectReference& reference = entry.references.emplace_back();
        reference.owner_path = in.str();
        reference.written_path = in.str();
        reference.found_path = in.str();
        reference.stamp.size = in.u64();
        reference.stamp.modified_ns = static_cast<std::int64_t>(in.u64());
    }
    const std::uint32_t source_files = in.count(4, UINT32_MAX);
    entry.source_files.reserve(source_files);
    for (std::uint32_t i = 0; i < source_files && in.ok(); ++i)
        entry.source_files.push_back(in.str());
    // The string table: each string once.
    const std::uint32_t string_count = in.count(4, UINT32_MAX);
    std::vector<std::string_view> strings;
    strings.reserve(string_count);
    boost::unordered_flat_set<std::string_view, std::hash<std::string_view>> distinct;
    distinct.reserve(string_count);
    for (std::uint32_t i = 0; i < string_count && in.ok(); ++i) {
        strings.push_back(in.view());
        // The writer merges equal strings, so a repeat cannot come from it, and accepting one
        // would make the entry encode to other bytes than those read.
        if (!distinct.insert(strings.back()).second) return std::nullopt;
    }
    // The strings the records name: each either one named before or the next one not yet named.
    std::size_t named = 0;
    const auto string_of = [&]() -> std::string {
        const std::uint64_t id = in.var(UINT32_MAX);
        if (!in.ok() || id > named || id >= strings.size()) {
            in.fail();
            return {};
        }
        if (id == named) ++named;
        return std::string(strings[static_cast<std::size_t>(id)]);
    };
    const std::uint32_t records = in.count(RECORD_MIN_BYTES, UINT32_MAX);
    entry.records.reserve(records);
    for (std::uint32_t i = 0; i < records && in.ok(); ++i) {
        ProjectRecord& record = entry.records.emplace_back();
        const std::uint8_t kind = in.u8();
        // `Annotation` is the highest kind accepted. A kind with a larger value needs this bound
        // raised, or entries that hold it will be dropped on every read.
        if (kind > static_cast<std::uint8_t>(SearchRecordKind::Annotation)) return std::nullopt;
        record.kind = static_cast<SearchRecordKind>(kind);
        record.layout_index = static_cast<std::uint32_t>(in.var(UINT32_MAX));
        record.source_file = static_cast<std::uint32_t>(in.var(UINT32_MAX));
        record.first_handle = in.var(UINT64_MAX);
        record.second_handle = in.var(UINT64_MAX);
        record.min_x = in.f64();
        record.min_y = in.f64();
        record.max_x = in.f64();
        record.max_y = in.f64();
        record.key_order = static_cast<std::uint32_t>(in.var(UINT32_MAX));
        record.text = string_of();
        record.detail = string_of();
        // Each alias takes a byte at least.
        const std::uint64_t aliases = in.var(in.left());
        record.more_aliases.reserve(static_cast<std::size_t>(aliases));
        for (std::uint64_t a = 0; a < aliases && in.ok(); ++a)
            record.more_aliases.push_back(string_of());
    }
    // The one place where a reader failure becomes a result: until here the entry may be half
    // filled. The last test refuses a table holding strings that no record names.
    if (!in.ok() || in.left() != 0 || named != strings.size()) return std::nullopt;
    return entry;
}

// Fills from the last digit backwards and keeps leading zeros, so 0x1F gives "000000000000001f"
// and each name has 16 digits.
std::string hex64(std::uint64_t value) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4)
        text[static_cast<std::size_t>(i)] = DIGITS[value & 15];
    return text;
}

// A temporary file such as "x.bpix.tmp-1" has the extension ".tmp-1" and does not count, so `size`
// and `trim` pass it over. An item whose type cannot be read counts as no entry.
bool is_entry_file(const std::filesystem::directory_entry& item) {
    std::error_code error;
    return item.is_regular_file(error) && item.path().extension() == ENTRY_SUFFIX;
}

}  // namespace

namespace {

// The header of the payload that follows it in `bytes` (whose first HEADER_BYTES it fills).
void write_header(std::vector<std::uint8_t>& bytes) {
    // `bytes` must already hold at least `HEADER_BYTES` and the finished payload; a payload byte
    // changed after this call would no longer match the checksum.
    const std::span<const std::uint8_t> payload = std::span<const std::uint8_t>(bytes).subspan(HEADER_BYTES);
    Writer header;
    header.bytes.assign(std::begin(MAGIC), std::end(MAGIC));
    header.u32(PROJECT_INDEX_FORMAT_VERSION);
    header.u32(PROJECT_RECORDS_VERSION);
    header.u64(payload.size());
    header.u64(payload_checksum(payload));
    std::copy(header.bytes.begin(), header.bytes.end(), bytes.begin());
}

}  // namespace

std::vector<std::uint8_t> wrap_project_entry_payload(std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> bytes(HEADER_BYTES + payload.size());
    std::copy(payload.begin(), payload.end(), bytes.begin() + HEADER_BYTES);
    write_header(bytes);
    return bytes;
}

std::vector<std::uint8_t> encode_project_entry(const ProjectEntry& entry) {
    // The temporary list lives until the full expression ends, which is long enough because the
    // returned bytes hold no views.
    return encode_project_entry(entry, EntryRecords(entry.records));
}

std::vector<std::uint8_t> encode_project_entry(const ProjectEntry& entry, const ProjectRecordList& records) {
    // The payload is written after room for the header, which is filled in once the payload is
    // whole: no copy of the payload is made.
    const StringTable table(records);
    Writer out;
    out.bytes.reserve(HEADER_BYTES + payload_room(entry, records.size(), table));
    out.bytes.resize(HEADER_BYTES);
    write_payload(out, entry, records, table);
    write_header(out.bytes);
    // A member of a local object is not moved on return by itself; without `std::move` the whole
    // buffer would be copied.
    return std::move(out.bytes);
}

std::optional<ProjectEntry> decode_project_entry(std::span<const std::uint8_t> bytes) {
    // The size test comes first so that the comparison and the fixed header reads stay within the
    // bytes.
    if (bytes.size() < HEADER_BYTES || std::memcmp(bytes.data(), MAGIC, sizeof MAGIC) != 0)
        return std::nullopt;
    Reader header(bytes.subspan(sizeof MAGIC, HEADER_BYTES - sizeof MAGIC));
    // Versions are compared before the checksum, so an entry of another version is turned away
    // without hashing its payload.
    if (header.u32() != PROJECT_INDEX_FORMAT_VERSION) return std::nullopt;
    if (header.u32() != PROJECT_RECORDS_VERSION) return std::nullopt;
    const std::uint64_t length = header.u64();
    const std::uint64_t checksum = header.u64();
    const std::span<const std::uint8_t> payload = bytes.subspan(HEADER_BYTES);
    // The length is tested first, so a cut-off file is refused without being hashed.
    if (length != payload.size() || payload_checksum(payload) != checksum) return std::nullopt;
    Reader in(payload);
    return read_payload(in);
}

ProjectIndex::ProjectIndex(std::filesystem::path folder) : folder_(std::move(folder)) {}

// Hashes the path's bytes as they are, so two spellings of one path give two files. Different
// paths can share a hash, which is why `find` compares the path held in the entry.
std::filesystem::path ProjectIndex::entry_path(const std::string& path) const {
    const auto* data = reinterpret_cast<const std::uint8_t*>(path.data());
    return folder_ / (hex64(fnv1a(std::span<const std::uint8_t>(data, path.size()))) + ENTRY_SUFFIX);
}

std::optional<ProjectEntry> ProjectIndex::find(const std::string& path,
                                               const platform::FileStamp& stamp) const {
    const std::filesystem::path file = entry_path(path);
    auto read = platform::read_outside_file(file, PROJECT_ENTRY_BYTES_LIMIT);
    auto* bytes = std::get_if<std::vector<std::uint8_t>>(&read);
    if (bytes == nullptr) {
        // A missing entry is no fault; one too large or unreadable goes.
        if (std::get<platform::OutsideFileError>(read).refusal != platform::OutsideFileRefusal::Missing) {
            std::error_code ignored;
            // Removal is a best effort: whether or not it works, the caller just sees that there
            // is no entry.
            std::filesystem::remove(file, ignored);
        }
        return std::nullopt;
    }
    std::optional<ProjectEntry> entry = decode_project_entry(*bytes);
    if (!entry) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        return std::nullopt;
    }
    // Another drawing whose path shares the file name, or this one before it changed: not used, and
    // left for the store that follows to replace.
    if (entry->path != path || !(entry->stamp == stamp)) return std::nullopt;
    // Moves the file's write time forward only on a real hit, since `trim` takes that time as the
    // last use. Without it, entries would go by age, however often they are read.
    platform::touch_file(file);
    return entry;
}

std::optional<std::string> ProjectIndex::store(const ProjectEntry& entry) const {
    return write(entry_file(entry));
}

ProjectIndex::EntryFile ProjectIndex::entry_file(const ProjectEntry& entry) const {
    return EntryFile{entry_path(entry.path), encode_project_entry(entry)};
}

ProjectIndex::EntryFile ProjectIndex::entry_file(const ProjectEntry& entry,
                                                 const ProjectRecordList& records) const {
    return EntryFile{entry_path(entry.path), encode_project_entry(entry, records)};
}

std::optional<std::string> ProjectIndex::write(const EntryFile& file) const {
    std::error_code error;
    // Run at every write, so the folder need not exist beforehand and may vanish between writes. A
    // folder already there is no error.
    std::filesystem::create_directories(folder_, error);
    if (error) return error.message();
    return platform::replace_file_atomically(file.path, file.bytes);
}

ProjectIndex::Size ProjectIndex::size() const {
    Size total;
    std::error_code error;
    // A missing folder sets `error` at once and gives zero totals. An error midway ends the walk
    // with what was counted so far.
    for (std::filesystem::directory_iterator it(folder_, error), end; !error && it != end;
         it.increment(error)) {
        if (!is_entry_file(*it)) continue;
        std::error_code size_error;
        const std::uintmax_t bytes = it->file_size(size_error);
        // A file can vanish between the listing and this look at it; it is left out instead of
        // failing the whole count.
        if (size_error) continue;
        total.bytes += bytes;
        ++total.entries;
    }
    return total;
}

void ProjectIndex::trim(std::uint64_t limit) const {
    struct Item {
        std::int64_t used = 0;  // the last write, which marks a use
        std::uint64_t bytes = 0;
        std::filesystem::path path;
    };
    std::vector<Item> items;
    std::uint64_t total = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder_, error), end; !error && it != end;
         it.increment(error)) {
        if (!is_entry_file(*it)) continue;
        // Size and time in one look at the file: this runs at the end of every search.
        const std::optional<platform::FileStamp> stamp = platform::file_stamp(it->path());
        if (!stamp) continue;
        total += stamp->size;
        items.push_back(Item{stamp->modified_ns, stamp->size, it->path()});
    }
    if (total <= limit) return;
    // Oldest use first. With sizes 40, 30 and 50 in that order and a limit of 60, the total falls
    // from 120 to 80 to 50, and the third stays. An entry larger than the limit goes even if it is
    // the newest.
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.used < b.used; });
    for (const Item& item : items) {
        if (total <= limit) break;
        std::error_code remove_error;
        // Bytes are taken off only when a file was really removed, so one that cannot be deleted
        // makes the loop go on to more recently used entries.
        if (std::filesystem::remove(item.path, remove_error)) total -= item.bytes;
    }
}

bool ProjectIndex::clear() const {
    bool all = true;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder_, error), end; !error && it != end;
         it.increment(error)) {
        const std::u8string name = it->path().filename().u8string();
        // Entries and the temporary files of entries being written.
        if (!is_entry_file(*it) && name.find(u8".bpix.tmp-") == std::u8string::npos) continue;
        std::error_code remove_error;
        std::filesystem::remove(it->path(), remove_error);
        // Notes the failure but keeps going, so one locked file does not keep the others in the
        // folder.
        if (remove_error) all = false;
    }
    return all;
}

std::optional<std::filesystem::path> default_project_index_folder() {
    std::optional<std::filesystem::path> cache = platform::user_cache_folder();
    if (!cache) return std::nullopt;
    // Only names the folder; `ProjectIndex::write` creates it when an entry is first stored.
    return *cache / "project-index";
}

}  // namespace cad::project
