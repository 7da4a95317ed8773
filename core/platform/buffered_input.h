#pragma once
// A file read once from start to end through one reused buffer: for readers that go through a
// file in order, the cheapest way to its bytes (no page of a mapping touched for the first time,
// and the memory held stays at one block while no item of the file is larger).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "core/platform/mapped_file.h"

namespace cad::platform {

// Where the bytes come from, in order: a file, or anything else that hands them out.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads the next bytes into the start of `out` (not empty) and gives their count; 0 at the end.
    virtual std::variant<std::size_t, MappedFileError> read(std::span<std::uint8_t> out) = 0;
    // Starts again at the first byte; an error where the source cannot (a pipe).
    virtual std::optional<MappedFileError> restart() = 0;
};

// The source of the file at `path`, opened for reading as `MappedFile::open` opens it (the same
// errors for a missing file or a folder). A stream (a pipe, a device) that holds more than
// `MappedFile::STREAM_LIMIT` bytes gives an error at the read that passes the limit.
struct FileSource {
    std::unique_ptr<ByteSource> source;
    // The length of a file on disk when it was opened (0 for some that hold bytes, as /proc files
    // do); none for a stream.
    std::optional<std::uint64_t> size;
};
std::variant<FileSource, MappedFileError> open_file_source(const std::filesystem::path& path);

// The text of the error that a stopped source gives.
inline constexpr const char* SOURCE_STOPPED_TEXT = "the read was stopped";

// `source` whose reads fail with SOURCE_STOPPED_TEXT once `stop` is set (by another thread): a
// reader that takes its bytes block by block leaves the file at its next block. `stop` outlives
// the source.
std::unique_ptr<ByteSource> stoppable_source(std::unique_ptr<ByteSource> source,
                                             const std::atomic<bool>& stop);

// The bytes of a source held in a buffer that is read on block by block: the held bytes are
// [offset(), offset() + size()) of the source.
class BufferedInput {
public:
    static constexpr std::size_t DEFAULT_BLOCK = std::size_t{256} << 10;

    // Nothing is read before the first `fill`. `block` (at least 1) is the buffer's first size.
    explicit BufferedInput(std::unique_ptr<ByteSource> source, std::size_t block = DEFAULT_BLOCK);

    const std::uint8_t* data() const noexcept { return buffer_.data(); }
    std::size_t size() const noexcept { return size_; }
    std::uint64_t offset() const noexcept { return offset_; }
    // Whether the source has no more bytes: the held bytes run to its end.
    bool ended() const noexcept { return ended_; }
    // The error of the read that failed; nothing is read after it.
    const std::optional<MappedFileError>& error() const noexcept { return error_; }

    // Drops the held bytes before `keep` (at most `size()`) and reads after the rest until the
    // buffer is full, the source ends or a read fails (the bytes read before it are kept); the
    // buffer doubles when the rest fills it. False when no byte was added.
    bool fill(std::size_t keep);
    // Starts again at the first byte of the source, nothing held.
    std::optional<MappedFileError> restart();

private:
    std::unique_ptr<ByteSource> source_;
    std::vector<std::uint8_t> buffer_;
    std::size_t size_ = 0;
    std::uint64_t offset_ = 0;
    bool ended_ = false;
    std::optional<MappedFileError> error_;
};

}  // namespace cad::platform
