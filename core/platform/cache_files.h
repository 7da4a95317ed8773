#pragma once
// Files of the program's own cache: the per-user cache folder, the stamp (size and modification
// time) that tells whether a file has changed since an entry was made from it, and the atomic
// replacement of an entry (a temporary file beside it, then a rename), so that two programs or a
// crash never leave a torn entry.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace cad::platform {

// What tells one version of a file from another without reading it: its size and its
// modification time in nanoseconds since 1970, as finely as the file system keeps it (a
// nanosecond on most POSIX systems, 100 ns on NTFS).
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The stamp of a regular file; none for a missing file, a folder or anything else.
std::optional<FileStamp> file_stamp(const std::filesystem::path& path);

// The per-user cache folder of the program: %LOCALAPPDATA%\Brenlow on Windows, elsewhere
// $XDG_CACHE_HOME/brenlow when that is an absolute path, else $HOME/.cache/brenlow. None when the
// variables it needs are unset or not absolute paths.
std::optional<std::filesystem::path> user_cache_folder();

// Writes `bytes` to a temporary file in the folder of `target` and renames it over `target`, so
// that a reader sees the old file or the new one, never a part. The error's text when it fails (the
// temporary file is removed then).
std::optional<std::string> replace_file_atomically(const std::filesystem::path& target,
                                                   std::span<const std::uint8_t> bytes);

// Marks a file used now (its modification time set to the present), for least-recently-used
// trimming; false when the system refuses.
bool touch_file(const std::filesystem::path& path) noexcept;

namespace detail {
// Renames `from` over `to`, replacing it in one step (cache_files_posix.cpp, cache_files_win.cpp);
// false with the system's text in `error`.
bool rename_over(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error);
}  // namespace detail

}  // namespace cad::platform
