/*
 * Reads one outside file on Windows, with checks on both sides of the open: attributes and drive
 * type before it, the kind of handle after it. The attribute query, the drive lookup and the open
 * share one wide path, so they name the same file. A failed query or open is sorted into missing
 * or unreadable. The open handle then feeds the shared limit reader through a callback that gives
 * back one piece at a time.
 */
#include <windows.h>

#include <algorithm>
#include <new>

#include "core/platform/environment.h"
#include "core/platform/outside_file.h"

namespace cad::platform {

namespace {

// Closes the handle on each return after the open. The destructor closes without a test, so build
// it only from a handle already known to be valid.
struct OutsideHandle {
    HANDLE handle;
    ~OutsideHandle() { CloseHandle(handle); }
};

OutsideFileError outside_error(OutsideFileRefusal refusal, std::string message) {
    return OutsideFileError{refusal, std::move(message)};
}

bool is_missing_error(DWORD code) {
    // ERROR_DIRECTORY: a folder of the path is a file.
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_NAME ||
           code == ERROR_BAD_NETPATH || code == ERROR_DIRECTORY;
}

// Whether the volume that holds `wide` is a network drive (a mapped drive letter included).
bool on_network_drive(const std::wstring& wide) {
    // GetDriveTypeW takes the root of a volume, not a file path, so the root that holds the file
    // is looked up first.
    wchar_t volume[MAX_PATH + 1] = {};
    if (!GetVolumePathNameW(wide.c_str(), volume, MAX_PATH)) return false;
    return GetDriveTypeW(volume) == DRIVE_REMOTE;
}

}  // namespace

std::variant<std::vector<std::uint8_t>, OutsideFileError> read_outside_file(const std::filesystem::path& file,
                                                                            std::uint64_t limit) {
    detail::note_outside_open(file);
    std::wstring wide;
    try {
        wide = extended_length_path(file);
    } catch (const std::bad_alloc&) {
        return outside_error(OutsideFileRefusal::Unreadable, os_error_message(ERROR_NOT_ENOUGH_MEMORY));
    }
    // 1. A file of a local disk: never a folder, a device, a pipe or a file of another machine.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // Read at once, before another system call can replace the code.
        const DWORD code = GetLastError();
        if (is_missing_error(code))
            return outside_error(OutsideFileRefusal::Missing, OUTSIDE_FILE_MISSING_TEXT);
        return outside_error(OutsideFileRefusal::Unreadable, os_error_message(static_cast<int>(code)));
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || (attributes & FILE_ATTRIBUTE_DEVICE) != 0)
        return outside_error(OutsideFileRefusal::NotAllowed, "not a file");
    if (on_network_drive(wide))
        return outside_error(OutsideFileRefusal::NotAllowed, "a file on another machine is not opened");
    const HANDLE handle =
        CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // The file can vanish between the attribute query and the open, so missing is told apart
        // here again.
        if (is_missing_error(code))
            return outside_error(OutsideFileRefusal::Missing, OUTSIDE_FILE_MISSING_TEXT);
        return outside_error(OutsideFileRefusal::Unreadable, os_error_message(static_cast<int>(code)));
    }
    const OutsideHandle closer{handle};
    if (GetFileType(handle) != FILE_TYPE_DISK)
        return outside_error(OutsideFileRefusal::NotAllowed, "not a file");
    // 2. The bytes, counted as the reads give them back.
    LARGE_INTEGER size{};
    // An unknown size counts as 0, which refuses nothing by itself: the bytes read decide.
    const std::uint64_t claimed =
        GetFileSizeEx(handle, &size) && size.QuadPart > 0 ? static_cast<std::uint64_t>(size.QuadPart) : 0;
    return detail::read_within_limit(
        claimed, limit, [handle](std::uint8_t* at, std::size_t count, std::string& error) {
            DWORD got = 0;
            // ReadFile takes a 32-bit count. Uncapped, a request for exactly 4 GiB would be cast
            // to 0 and its empty result taken for the end of the file. A piece shorter than asked
            // is allowed.
            if (!ReadFile(handle, at, static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30)), &got,
                          nullptr)) {
                const DWORD code = GetLastError();
                if (code == ERROR_HANDLE_EOF) return std::int64_t{0};
                error = os_error_message(static_cast<int>(code));
                return std::int64_t{-1};
            }
            return static_cast<std::int64_t>(got);
        });
}

}  // namespace cad::platform
