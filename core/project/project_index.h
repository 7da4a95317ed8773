#pragma once
// The project index on disk: the search records of each drawing a project search has opened, one
// file per drawing in a per-user cache folder, so that a later search of an unchanged drawing reads
// its entry instead of the drawing.
//
// An entry is keyed by the drawing's full path, size and modification time; an entry whose key
// differs from the file's present one is never used. The format is the program's own, strict and
// little-endian:
//
//   magic "BRNLWPIX", u32 format version, u32 records version, u64 payload bytes,
//   u64 checksum of the payload, then the payload:
//   str path, u64 size, i64 modified (ns since 1970), u32 flags,
//   u32 layout count, str name per layout,
//   u32 reference count, per reference: str owner path, str written path, str found path, u64 size,
//   i64 modified,
//   u32 source file count, str path per source file,
//   u32 string count, str per string,
//   u32 record count, per record: u8 kind, v layout index, v source file, v first handle,
//   v second handle, f64 min x, min y, max x, max y, v key order, v text, v detail,
//   v alias count, v per alias
//   (str: u32 byte count, then the UTF-8 bytes; v: an unsigned LEB128 number in its fewest bytes).
//
// A record's text, detail and aliases are numbers into the string table, which holds each string
// once, in the order the records first name them, and each of them named: a drawing's records
// repeat a few strings many times (a wire number on its terminals, a kind's detail), and a search
// of a changed folder writes every entry whole.
//
// The checksum is FNV-1a taken over the payload's 64-bit little-endian words, then over its last
// bytes one by one: each step is a bijection of the hash, so that a change within one word is
// always seen, at a fraction of the time a byte-wise hash takes.
//
// The reader takes nothing on trust: a wrong magic or version, a checksum that differs, a length or
// count past the bytes left, a kind out of range, a coordinate that is not finite, a number past its
// field or not in its fewest bytes, a string table out of order or holding a string twice, or bytes
// left over make the whole entry unusable, and the drawing is read again and the entry rewritten.
// What it accepts is written again to the same bytes.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/cache_files.h"
#include "core/search/drawing_search.h"

namespace cad::project {

// The layout of the entry files; raised when it changes.
inline constexpr std::uint32_t PROJECT_INDEX_FORMAT_VERSION = 2;
// What the search puts in its records (the texts it finds, their keys, kinds and places); raised
// whenever a change of the search would give other records for the same drawing, so that entries
// written before are rebuilt.
inline constexpr std::uint32_t PROJECT_RECORDS_VERSION = 2;

// The default bound of the index's size.
inline constexpr std::uint64_t PROJECT_INDEX_DEFAULT_LIMIT = 1ull << 30;
// The largest entry file that is read at all.
inline constexpr std::uint64_t PROJECT_ENTRY_BYTES_LIMIT = 512ull << 20;
// The most layouts an entry may name.
inline constexpr std::uint32_t PROJECT_LAYOUT_LIMIT = 65536;

// What the project search keeps of one search record beside its texts: its kind and key order,
// which its query compares, and the fields a result carries.
struct ProjectRecordFields {
    SearchRecordKind kind = SearchRecordKind::Text;
    // The place of the record's key among the distinct keys of its drawing, in key order: all the
    // query asks of keys is whether two are equal and which sorts first.
    std::uint32_t key_order = 0;
    std::uint32_t layout_index = 0;
    std::uint32_t source_file = 0;
    std::uint64_t first_handle = 0;
    std::uint64_t second_handle = 0;
    double min_x = 0.0;
    double min_y = 0.0;
    double max_x = 0.0;
    double max_y = 0.0;
    friend bool operator==(const ProjectRecordFields&, const ProjectRecordFields&) = default;
};

// What the project search keeps of one search record.
struct ProjectRecord : ProjectRecordFields {
    std::string text;
    std::string detail;
    std::vector<std::string> more_aliases;
    friend bool operator==(const ProjectRecord&, const ProjectRecord&) = default;
};

// One external reference that the records were made through: the drawing whose block names it, the
// path the block gives, and the file the rules found for it then (empty when none) with that file's
// stamp. The entry holds only while the rules find the same file under the same stamp.
struct ProjectReference {
    std::string owner_path;  // UTF-8
    std::string written_path;
    std::string found_path;
    platform::FileStamp stamp;
    friend bool operator==(const ProjectReference&, const ProjectReference&) = default;
};

// ProjectEntry.flags.
inline constexpr std::uint32_t PROJECT_ENTRY_DAMAGED = 1;

// The search records of one drawing and the key they were made under.
struct ProjectEntry {
    std::string path;  // UTF-8, the full path
    platform::FileStamp stamp;
    std::uint32_t flags = 0;
    std::vector<std::string> layout_names;  // UTF-8, tab order, model space first
    std::vector<ProjectReference> references;
    // The referenced drawings the records' source files name: source file i is path i - 1 (UTF-8).
    std::vector<std::string> source_files;
    std::vector<ProjectRecord> records;
    friend bool operator==(const ProjectEntry&, const ProjectEntry&) = default;
};

// One record as an entry file's writer reads it: its fields, and its text and detail seen where
// they are held.
struct ProjectRecordView : ProjectRecordFields {
    std::string_view text;
    std::string_view detail;
    std::size_t alias_count = 0;  // the aliases after the text (`ProjectRecordList::alias`)
};

// The records an entry file is written from: an entry's own, or those of a search state that an open
// has just built, read where they lie, so that no copy of every text is made only to be written.
class ProjectRecordList {
public:
    virtual std::size_t size() const = 0;
    virtual ProjectRecordView record(std::size_t i) const = 0;
    // Alias k (below the view's `alias_count`) of record i.
    virtual std::string_view alias(std::size_t i, std::size_t k) const = 0;

protected:
    ~ProjectRecordList() = default;
};

// The bytes of an entry file.
std::vector<std::uint8_t> encode_project_entry(const ProjectEntry& entry);
// The same with the records taken from `records` (`entry.records` is not read).
std::vector<std::uint8_t> encode_project_entry(const ProjectEntry& entry, const ProjectRecordList& records);
// The bytes of an entry file around a payload: the header (magic, this program's format and records
// versions, the payload's length and checksum), then the payload.
std::vector<std::uint8_t> wrap_project_entry_payload(std::span<const std::uint8_t> payload);
// The entry of an entry file's bytes; none when they are not a whole, sound entry of this format
// and records version.
std::optional<ProjectEntry> decode_project_entry(std::span<const std::uint8_t> bytes);

// The entry files of one folder.
class ProjectIndex {
public:
    explicit ProjectIndex(std::filesystem::path folder);

    const std::filesystem::path& folder() const { return folder_; }

    // The entry file of a drawing's path.
    std::filesystem::path entry_path(const std::string& path) const;
    // The drawing's entry when one is there under `path` and `stamp`; marks it used. An entry that
    // cannot be read as sound is removed.
    std::optional<ProjectEntry> find(const std::string& path, const platform::FileStamp& stamp) const;
    // Writes (or replaces) the entry of `entry.path`; the error's text when it fails.
    std::optional<std::string> store(const ProjectEntry& entry) const;

    // An entry's file made in memory, to be written later (by another thread): `store` in two steps.
    struct EntryFile {
        std::filesystem::path path;
        std::vector<std::uint8_t> bytes;
    };
    EntryFile entry_file(const ProjectEntry& entry) const;
    // The same with the records taken from `records` (`entry.records` is not read).
    EntryFile entry_file(const ProjectEntry& entry, const ProjectRecordList& records) const;
    std::optional<std::string> write(const EntryFile& file) const;

    struct Size {
        std::uint64_t bytes = 0;
        std::uint64_t entries = 0;
    };
    Size size() const;
    // Removes the least recently used entries until the rest hold at most `limit` bytes.
    void trim(std::uint64_t limit) const;
    // Removes every entry; false when one could not be removed.
    bool clear() const;

private:
    std::filesystem::path folder_;
};

// The index folder of the program: ".../project-index" in the per-user cache folder.
std::optional<std::filesystem::path> default_project_index_folder();

}  // namespace cad::project
