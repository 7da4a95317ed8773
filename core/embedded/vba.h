#pragma once
// VBA projects inside compound files: the "dir" stream's records, the module list, module source
// streams, the compressed container and the code-page text conversion, plus the writers that give
// the stored bytes back while nothing changed and rebuild a stream with raw chunks otherwise.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/embedded/chunked_bytes.h"

namespace cad {

struct VbaEmpty {
    bool operator==(const VbaEmpty&) const = default;
};
struct VbaWord {
    std::uint16_t value = 0;
    bool operator==(const VbaWord&) const = default;
};
struct VbaDWord {
    std::uint32_t value = 0;
    bool operator==(const VbaDWord&) const = default;
};
struct VbaVersion {
    std::uint32_t major = 0;
    std::uint16_t minor = 0;
    bool operator==(const VbaVersion&) const = default;
};
// Text in the project code page; `raw` is the record data as stored (terminator included).
struct VbaText {
    std::string text;
    std::string text_as_read;
    ChunkedBytes raw;
    std::uint16_t code_page = 1252;
    bool operator==(const VbaText&) const = default;
};
// UTF-16LE text; `raw` is the record data as stored.
struct VbaUnicodeText {
    std::string text;
    std::string text_as_read;
    ChunkedBytes raw;
    bool operator==(const VbaUnicodeText&) const = default;
};
struct VbaRaw {
    ChunkedBytes data;
    bool operator==(const VbaRaw&) const = default;
};

using VbaRecordValue = std::variant<VbaEmpty, VbaWord, VbaDWord, VbaVersion, VbaText, VbaUnicodeText, VbaRaw>;

struct VbaDirRecord {
    std::uint16_t id = 0;
    VbaRecordValue value;
    bool operator==(const VbaDirRecord&) const = default;
};

// The decoded "dir" stream, with the stored (compressed) stream and a copy of the values as read.
struct VbaProject {
    std::vector<VbaDirRecord> records;
    std::vector<VbaDirRecord> records_as_read;
    ChunkedBytes dir_stream;
    std::uint16_t code_page = 1252;
    std::uint16_t code_page_as_read = 1252;
    bool operator==(const VbaProject&) const = default;
};

struct VbaModule {
    std::string name;
    std::string stream_name;
    std::uint32_t text_offset = 0;
    std::uint16_t code_page = 1252;
    bool operator==(const VbaModule&) const = default;
};

// A module stream: the bytes before the source's offset, the decoded source and the stored
// compressed container.
struct VbaModuleSource {
    ChunkedBytes performance_cache;
    std::string source;
    std::string source_as_read;
    ChunkedBytes compressed_source;
    std::uint32_t text_offset = 0;
    std::uint32_t text_offset_as_read = 0;
    std::uint16_t code_page = 1252;
    std::uint16_t code_page_as_read = 1252;
    bool operator==(const VbaModuleSource&) const = default;
};

// The project of a whole (compressed) "dir" stream, or nothing when it does not decompress or its
// records are cut short.
std::optional<VbaProject> vba_parse_dir(std::span<const std::uint8_t> dir_stream);

// The modules closed by a module terminator, in record order.
std::vector<VbaModule> vba_collect_modules(const VbaProject& project);

// A module stream read with the source at `text_offset`, or nothing when the stream is shorter than
// the offset or the rest does not decompress.
std::optional<VbaModuleSource> vba_read_module_stream(std::span<const std::uint8_t> stream,
                                                      std::uint32_t text_offset, std::uint16_t code_page);

// The bytes of a compressed container, or nothing when it is malformed or would expand past
// 64 times its length plus 4096 bytes.
std::optional<std::vector<std::uint8_t>> vba_decompress(std::span<const std::uint8_t> container);

// A container holding `bytes` in raw chunks of at most 4096 bytes.
std::vector<std::uint8_t> vba_compress_raw(std::span<const std::uint8_t> bytes);

// Text of `bytes` in `code_page` (a byte-order mark overrides it and is removed); never fails.
std::string vba_decode_text(std::span<const std::uint8_t> bytes, std::uint16_t code_page);

// Bytes of UTF-8 `text` in `code_page`; characters it cannot hold become "&#NNN;".
std::vector<std::uint8_t> vba_encode_text(const std::string& text, std::uint16_t code_page);

// The "dir" stream to store: the stored bytes while records and code page equal their values as
// read, else the records encoded anew in a raw-chunk container.
std::vector<std::uint8_t> vba_dir_to_bytes(const VbaProject& project);

// The module stream to store: the stored bytes while source, offset and code page are unchanged,
// else the performance cache padded or cut to the offset followed by the source re-encoded in a
// raw-chunk container.
std::vector<std::uint8_t> vba_module_to_bytes(const VbaModuleSource& module);

}  // namespace cad
