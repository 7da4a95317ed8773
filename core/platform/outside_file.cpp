/*
 * Decides which files a path written in a drawing may lead to, and reads a file's bytes under a
 * size limit. The written text is judged first, without touching the disk, and the same check
 * serves whole paths, bare file names and search folders. What passes becomes an ordered list of
 * candidates without duplicates. Reading goes through a callback into a growing buffer that holds
 * at most one byte more than the limit, which is enough to tell a file that fits from one that
 * does not. The one piece of shared state is an atomic observer of file opens.
 */
#include "core/platform/outside_file.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <new>

#include "core/platform/mapped_file.h"

namespace cad::platform {

namespace {

bool is_outside_path_separator(char c) {
    return c == '/' || c == '\\';
}

bool is_drive_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The part of a written path after its last separator.
std::string_view written_file_name(std::string_view written) {
    const std::size_t separator = written.find_last_of("/\\");
    return separator == std::string_view::npos ? written : written.substr(separator + 1);
}

// Whether a file name names a device on Windows whatever its extension (CON, PRN, AUX, NUL, COM1 to
// COM9, LPT1 to LPT9, CONIN$, CONOUT$).
bool is_device_file_name(std::string_view name) {
    // Cut at the first dot, so "con.tar.gz" gives "CON" and counts as a device. Trailing spaces go
    // too: "nul .txt" also matches.
    std::string stem(name.substr(0, name.find('.')));
    for (char& c : stem)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" || stem == "CONIN$" ||
        stem == "CONOUT$")
        return true;
    // Exactly four characters: "COM1" is a device, while "COM10" and "COM0" are ordinary names.
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' &&
           stem[3] <= '9';
}

}  // namespace

// Returns the reason a path is refused, or nullopt when its text is acceptable. Only the text is
// examined, so nullopt does not mean that the file exists.
std::optional<std::string> refused_outside_path(std::string_view written) {
    if (written.empty()) return std::string("no file name");
    if (written.find('\0') != std::string_view::npos) return std::string("not a file path");
    // Either slash counts in either place, so "\\server\a.png", "//server/a.png" and
    // "\\?\C:\a.png" all stop here.
    if (written.size() >= 2 && is_outside_path_separator(written[0]) && is_outside_path_separator(written[1]))
        return std::string("a network or device path is not opened");
    if (written.size() >= 4 && is_outside_path_separator(written[0]) && written[1] == '?' &&
        written[2] == '?' && is_outside_path_separator(written[3])) {
        return std::string("a device path is not opened");
    }
    if (written.find("://") != std::string_view::npos) return std::string("a URL is not opened");
    for (std::size_t colon = written.find(':'); colon != std::string_view::npos;
         colon = written.find(':', colon + 1)) {
        // The only colon allowed is the one after a drive letter. "C:\a.png" passes; "a.png:extra"
        // is refused because its colon is at index 5, and "C:\a:b" because of its second colon.
        if (colon != 1 || !is_drive_letter(written[0])) return std::string("not a local file path");
    }
    if (is_device_file_name(written_file_name(written))) return std::string("a device name is not opened");
    return std::nullopt;
}

// Lists the places to look, in order of preference: the path as written, its bare file name beside
// the drawing, then that name in each search folder. Nothing here checks that a candidate exists.
std::vector<std::filesystem::path> outside_file_candidates(std::string_view written,
                                                           std::string_view drawing_path,
                                                           std::span<const std::string> search_folders) {
    std::string local(written);
#ifndef _WIN32
    // A path written on Windows: its backslashes separate folders here too.
    std::replace(local.begin(), local.end(), '\\', '/');
#endif
    const std::filesystem::path as_written = path_from_utf8(local);
    const std::filesystem::path folder = drawing_path.empty()
                                             ? std::filesystem::path{}
                                             : path_from_utf8(std::string(drawing_path)).parent_path();
    std::vector<std::filesystem::path> candidates;
    // A refused path loses only this first candidate. For "\\server\share\a.png" the name "a.png"
    // is still looked for beside the drawing and in the search folders.
    if (refused_outside_path(written)) {
        // Not opened as written.
    } else if (as_written.is_absolute()) {
        candidates.push_back(as_written);
    } else if (!drawing_path.empty()) {
        candidates.push_back(folder / as_written);
    }
    const std::string_view name = written_file_name(written);
    // The name is judged again on its own. A path ending in a separator has an empty name, which
    // is refused, and "." or ".." would lead to a folder.
    if (refused_outside_path(name) || name == "." || name == "..") return candidates;
    const std::filesystem::path file_name = path_from_utf8(std::string(name));
    const auto add = [&](std::filesystem::path candidate) {
        // A plain "a.png" gives the same path as written and beside the drawing, so the second one
        // is dropped. The list is short enough for a linear search.
        if (std::find(candidates.begin(), candidates.end(), candidate) == candidates.end())
            candidates.push_back(std::move(candidate));
    };
    if (!drawing_path.empty()) add(folder / file_name);
    for (const std::string& search_folder : search_folders) {
        if (refused_outside_path(search_folder)) continue;
        const std::filesystem::path searched = path_from_utf8(search_folder);
        // A relative search folder is skipped, since it would depend on the process's current
        // folder.
        if (searched.is_absolute()) add(searched / file_name);
    }
    return candidates;
}

std::optional<OutsideFileError> outside_file_refusal(const std::filesystem::path& file) {
    // With no byte allowed the read ends at its checks: a file that holds anything is refused as
    // too large before any of it is read, and that refusal is what a file that may be read gives.
    std::variant<std::vector<std::uint8_t>, OutsideFileError> checked = read_outside_file(file, 0);
    auto* error = std::get_if<OutsideFileError>(&checked);
    if (error == nullptr || error->refusal == OutsideFileRefusal::TooLarge) return std::nullopt;
    return std::move(*error);
}

std::string outside_file_limit_text(std::uint64_t limit) {
    return "larger than the " + std::to_string(limit) + " byte limit";
}

namespace detail {

namespace {
std::atomic<OutsideOpenObserver> outside_open_observer{nullptr};
}  // namespace

void set_outside_open_observer_for_testing(OutsideOpenObserver observer) noexcept {
    outside_open_observer.store(observer);
}

// Does nothing while no observer is set. The observer must not throw: an exception leaving this
// noexcept function ends the program.
void note_outside_open(const std::filesystem::path& file) noexcept {
    if (const OutsideOpenObserver observer = outside_open_observer.load(std::memory_order_relaxed))
        observer(file);
}

// Reads through the callback until it returns 0 and gives the bytes, or an error when there are
// more than the limit. The claimed size gives an early refusal and a first buffer size, but the
// bytes that arrive decide. A negative count means failure, with its text in the error string.
std::variant<std::vector<std::uint8_t>, OutsideFileError> read_within_limit(std::uint64_t claimed,
                                                                            std::uint64_t limit,
                                                                            const OutsideRead& read) {
    const OutsideFileError too_large{OutsideFileRefusal::TooLarge, outside_file_limit_text(limit)};
    if (claimed > limit) return too_large;
    // The most bytes ever held: the limit and the one more.
    const std::uint64_t most =
        std::min<std::uint64_t>(limit, std::numeric_limits<std::size_t>::max() / 2) + 1;
    std::vector<std::uint8_t> bytes;
    try {
        // One byte beyond the claim lets a file of exactly that size reach its end without growing
        // the buffer. With a claim of 10 and a limit of 100, the sizes are max(11, 65536) and then
        // min(65536, 101), so 101 bytes.
        bytes.resize(static_cast<std::size_t>(std::min(std::max<std::uint64_t>(claimed + 1, 65536), most)));
        std::size_t filled = 0;
        for (;;) {
            if (filled == bytes.size()) {
                // A full buffer at its greatest size holds limit + 1 bytes, so the file is too
                // large. A smaller full buffer doubles, up to that size.
                if (filled > limit) return too_large;
                bytes.resize(
                    static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t{bytes.size()} * 2, most)));
            }
            std::string error;
            const std::int64_t got = read(bytes.data() + filled, bytes.size() - filled, error);
            if (got < 0) return OutsideFileError{OutsideFileRefusal::Unreadable, std::move(error)};
            if (got == 0) break;
            // The count is capped at the room that was offered, so filled never passes the
            // buffer's size.
            filled += static_cast<std::size_t>(
                std::min<std::uint64_t>(static_cast<std::uint64_t>(got), bytes.size() - filled));
        }
        // The end can also come just after the extra byte was filled, so the limit is tested once
        // more.
        if (filled > limit) return too_large;
        bytes.resize(filled);
        bytes.shrink_to_fit();
    } catch (const std::bad_alloc&) {
        return OutsideFileError{OutsideFileRefusal::Unreadable, "out of memory"};
    } catch (const std::length_error&) {
        return OutsideFileError{OutsideFileRefusal::Unreadable, "out of memory"};
    }
    return bytes;
}

}  // namespace detail

}  // namespace cad::platform
