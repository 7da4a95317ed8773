#pragma once
// Outside files: the files a drawing names by path (pictures, external references; plot-style tables
// and a search index on disk go through the same rule). A path written in a drawing is never opened
// when it names a network or device path, a URL or another scheme, or a device name; it is looked for
// as written, then by its file name beside the drawing, then by its file name in the search folders
// the settings list. A file found is opened only
// when it is a regular file on a local file system (never a folder, a device, a FIFO or a socket; on
// Linux never a file of the kernel's own file systems, /proc, /sys and /dev, whatever size their
// status gives), and it is read up to its limit, counted in the bytes the reads give back rather than
// in the size the file system claims.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace cad::platform {

// Why an outside file was not read.
enum class OutsideFileRefusal : std::uint8_t {
    Missing,     // no such file
    NotAllowed,  // there, but of a kind that is never opened (a folder, a device, a kernel file)
    TooLarge,    // more bytes than the limit
    Unreadable,  // opening or reading failed
};

struct OutsideFileError {
    OutsideFileRefusal refusal = OutsideFileRefusal::Missing;
    std::string message;
};

inline constexpr const char* OUTSIDE_FILE_MISSING_TEXT = "not found";

// Why a path that a drawing names is not opened as written: a network or device path (two separators
// first, or "\??\"), a URL or another scheme, a colon anywhere but after a drive letter, or a device
// name as the file's name. None for a local path.
std::optional<std::string> refused_outside_path(std::string_view written);

// The files tried for an outside file a drawing names, in order: as written (an absolute path as it
// is, a relative one within the folder of `drawing_path`) unless the written path is refused, then
// the written file name in that folder, then the file name in each of `search_folders` in order,
// unless the name is refused. Only an absolute path and the search folders when `drawing_path` is
// empty. A search folder that is refused as a path or is not absolute is passed over. Each file is
// tried once. On systems other than Windows a backslash separates folders too.
std::vector<std::filesystem::path> outside_file_candidates(std::string_view written,
                                                           std::string_view drawing_path,
                                                           std::span<const std::string> search_folders = {});

// The bytes of one outside file, at most `limit` of them: a file that gives more is refused as too
// large. Only a regular file on a local file system is opened (see above); the refusal says why not.
std::variant<std::vector<std::uint8_t>, OutsideFileError> read_outside_file(const std::filesystem::path& file,
                                                                            std::uint64_t limit);

// Why a file found for an outside file would not be opened by `read_outside_file`, checked as that
// read checks it, the file opened but none of it read: none for a regular local file. A reader of its
// own (a drawing's) opens the file only after this passes.
std::optional<OutsideFileError> outside_file_refusal(const std::filesystem::path& file);

// The text of a limit refusal, "larger than the N byte limit".
std::string outside_file_limit_text(std::uint64_t limit);

namespace detail {
// Tests watch the files that outside reads open: `observer` is called with each file before any
// call of the system looks at it (none to stop watching).
using OutsideOpenObserver = void (*)(const std::filesystem::path& file);
void set_outside_open_observer_for_testing(OutsideOpenObserver observer) noexcept;
void note_outside_open(const std::filesystem::path& file) noexcept;

// The read of an opened file (outside_file_posix.cpp, outside_file_win.cpp): up to `limit` bytes and
// one more to tell a file that goes on past it. `claimed` (the size the system gives) only sizes the
// first buffer and refuses a file that claims more than the limit; the count is what `read` gives
// back: the bytes it put at the place given (at most the count given), 0 at the end, or -1 with the
// error's text set.
using OutsideRead = std::function<std::int64_t(std::uint8_t*, std::size_t, std::string&)>;
std::variant<std::vector<std::uint8_t>, OutsideFileError> read_within_limit(std::uint64_t claimed,
                                                                            std::uint64_t limit,
                                                                            const OutsideRead& read);
}  // namespace detail

}  // namespace cad::platform
