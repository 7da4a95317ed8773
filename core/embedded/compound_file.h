#pragma once
// OLE compound files (structured storage) found anywhere in a byte buffer: read into a tree of
// storages and streams, with VBA and property-set streams decoded and every other byte kept, and
// written back as a version-3 file between the bytes that surrounded it.
//
// The reader never fails: a buffer without a usable compound file comes back whole in `leading`.
// Memory stays linear in the input, and every walk over the directory is iterative, so that a
// crafted file neither exhausts memory nor the stack of the thread that reads it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/embedded/chunked_bytes.h"
#include "core/embedded/property_set.h"
#include "core/embedded/vba.h"

namespace cad {

// A stream's contents, decoded as far as the reader understands them.
using StreamContent = std::variant<OlePropertySet,   // a property set
                                   VbaProject,       // a VBA "dir" stream
                                   VbaModuleSource,  // a VBA module stream
                                   ChunkedBytes>;    // anything else, as stored

// Indices of the `StreamContent` alternatives.
enum class StreamContentKind : std::uint8_t { PropertySet = 0, VbaDir = 1, VbaSource = 2, RawBytes = 3 };

inline StreamContentKind stream_content_kind(const StreamContent& content) {
    return static_cast<StreamContentKind>(content.index());
}

struct CompoundStream {
    std::string name;
    StreamContent content;
    std::array<std::uint8_t, 16> clsid{};
    std::array<std::uint8_t, 16> times{};  // creation and modification FILETIME, as stored
    std::uint32_t state_bits = 0;

    bool operator==(const CompoundStream&) const = default;
};

struct CompoundChild;

// A storage, or the root storage. Copying, comparing and destroying a tree are iterative, so any
// depth of nesting is safe.
struct CompoundStorage {
    std::string name;
    std::vector<CompoundChild> children;  // in stored sibling order
    std::array<std::uint8_t, 16> clsid{};
    std::array<std::uint8_t, 16> times{};
    std::uint32_t state_bits = 0;

    CompoundStorage();
    CompoundStorage(const CompoundStorage& other);
    CompoundStorage(CompoundStorage&& other) noexcept;
    CompoundStorage& operator=(const CompoundStorage& other);
    CompoundStorage& operator=(CompoundStorage&& other) noexcept;
    ~CompoundStorage();

    bool operator==(const CompoundStorage& other) const;
};

struct CompoundChild {
    std::variant<CompoundStorage, CompoundStream> node;

    bool operator==(const CompoundChild& other) const;
};

// The root storage with the header values kept from the file.
struct CompoundRoot {
    CompoundStorage storage;
    std::uint32_t transaction_signature = 0;  // header offset 52
    std::uint16_t minor_version = 0;          // header offset 24
    std::uint16_t major_version = 0;          // header offset 26

    bool operator==(const CompoundRoot&) const = default;
};

struct CompoundFile {
    ChunkedBytes leading;   // the bytes in front of the file (the whole buffer when none was read)
    ChunkedBytes trailing;  // the bytes behind the file's extent
    std::optional<CompoundRoot> root;

    bool operator==(const CompoundFile&) const = default;
};

// The compound file somewhere in `bytes`; never fails.
CompoundFile compound_file_parse(std::span<const std::uint8_t> bytes);

// A stream's content decided from its name and data: a VBA "dir" stream, a property set, or the
// bytes as stored.
StreamContent classify_compound_stream(std::string_view name, std::span<const std::uint8_t> data);

// The leading bytes, a compound file written anew from the tree (when there is one) and the
// trailing bytes. A file without a tree gives back the buffer it was read from.
std::vector<std::uint8_t> compound_file_assemble(const CompoundFile& file);

// One version-3 compound file (512-byte sectors) holding `root`'s tree.
std::vector<std::uint8_t> compound_file_write(const CompoundStorage& root, std::uint16_t minor_version,
                                              std::uint32_t transaction_signature);

// The directory order of compound-file names: shorter (in UTF-16 units) first, then by the
// upper-cased names' UTF-8 bytes.
bool compound_entry_name_less(std::string_view a, std::string_view b);

}  // namespace cad
