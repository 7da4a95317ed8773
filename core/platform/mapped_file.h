#pragma once
// A whole file as one read-only byte range: memory-mapped where the system allows it, read into
// memory otherwise (pipes, devices, file systems that refuse to map).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace cad::platform {

// Why a file could not be opened: the system's error number (errno on POSIX, GetLastError() on
// Windows) and its text in UTF-8 without a trailing line break.
struct MappedFileError {
    int os_code = 0;
    std::string message;
};

// The path of a UTF-8 file name, whatever the system's narrow code page is.
inline std::filesystem::path path_from_utf8(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

class MappedFile;

// The pages of a file mapping, for handing back to the system the ones a reader has gone past:
// the bytes stay readable (a page read again comes back from the file), only the memory they take
// goes. Empty for bytes read into memory, where it does nothing. Usable while the file it came
// from (or the file that one was moved into) is open.
class MappedPages {
public:
    MappedPages() noexcept = default;

    // Hands back the whole pages of [0, end) not handed back yet. On Windows it does nothing.
    void release_before(std::size_t end) noexcept;
    // The offset up to which pages were handed back (a page boundary, or the file's size).
    std::size_t released() const noexcept { return released_; }

private:
    friend class MappedFile;

    const std::uint8_t* base_ = nullptr;  // the start of the mapping; null when there is none
    std::size_t size_ = 0;
    std::size_t released_ = 0;
};

using MappedFileResult = std::variant<MappedFile, MappedFileError>;

class MappedFile {
public:
    // A file read without a mapping is never larger than this (a pipe or a device that never
    // ends gives an error instead).
    static constexpr std::size_t STREAM_LIMIT = std::size_t{1} << 30;

    MappedFile() noexcept = default;
    ~MappedFile() { release(); }
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Opens the file for reading (on Windows sharing reading, writing and deleting with others)
    // and maps it whole. The file handle is closed before this returns. A missing file, a folder
    // or any other failure gives the system's error. A zero-length file gives an empty view.
    static MappedFileResult open(const std::filesystem::path& path);

    // A view over bytes held in memory (for callers that have the contents already).
    static MappedFile from_bytes(std::vector<std::uint8_t> bytes);

    const std::uint8_t* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    std::span<const std::uint8_t> bytes() const noexcept { return {data_, size_}; }
    // Whether the bytes are a mapping of the file (false: they were read into memory).
    bool is_mapped() const noexcept { return mapping_ != nullptr; }
    // The pages of the mapping (empty when the bytes were read into memory).
    MappedPages pages() const noexcept;

private:
    void release() noexcept;  // unmaps or frees; leaves an empty view

    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    void* mapping_ = nullptr;  // the mapped view, when there is one
    std::vector<std::uint8_t> buffer_;
};

}  // namespace cad::platform
