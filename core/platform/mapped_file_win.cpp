#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>

#include "core/platform/environment.h"
#include "core/platform/mapped_file.h"
#include "core/platform/os_file_error.h"

namespace cad::platform {

namespace {

struct HandleCloser {
    HANDLE handle;
    ~HandleCloser() { CloseHandle(handle); }
};

// Reads into `out` until the end of the file or `limit` bytes, starting with room for `expected`.
// At the limit, a stream (`refuse_longer`) that holds more gives ERROR_FILE_TOO_LARGE; a disk
// file stops there. Returns ERROR_SUCCESS or a system error.
DWORD read_into(HANDLE file, std::vector<std::uint8_t>& out, std::size_t expected, std::size_t limit,
                bool refuse_longer) {
    try {
        out.resize(expected);
        std::size_t filled = 0;
        for (;;) {
            if (filled == out.size()) {
                if (out.size() >= limit) {
                    if (!refuse_longer) break;
                    std::uint8_t probe;
                    DWORD got = 0;
                    if (!ReadFile(file, &probe, 1, &got, nullptr)) {
                        const DWORD err = GetLastError();
                        if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF) break;
                        return err;
                    }
                    if (got != 0) return ERROR_FILE_TOO_LARGE;
                    break;
                }
                out.resize(std::min(limit, std::max<std::size_t>(out.size() * 2, 65536)));
            }
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(out.size() - filled, 1u << 30));
            DWORD got = 0;
            if (!ReadFile(file, out.data() + filled, chunk, &got, nullptr)) {
                const DWORD err = GetLastError();
                if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF) break;  // the writer is gone
                return err;
            }
            if (got == 0) break;
            filled += got;
        }
        out.resize(filled);
        out.shrink_to_fit();
        return ERROR_SUCCESS;
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    } catch (const std::length_error&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

}  // namespace

MappedFileResult MappedFile::open(const std::filesystem::path& path) {
    std::wstring wide;
    try {
        wide = extended_length_path(path);
    } catch (const std::bad_alloc&) {
        return os_error(ERROR_NOT_ENOUGH_MEMORY);
    }
    const HANDLE handle =
        CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return os_error(GetLastError());
    const HandleCloser closer{handle};

    MappedFile file;
    if (GetFileType(handle) == FILE_TYPE_DISK) {
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(handle, &info)) return os_error(GetLastError());
        if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return os_error(ERROR_ACCESS_DENIED);
        LARGE_INTEGER length{};
        if (!GetFileSizeEx(handle, &length)) return os_error(GetLastError());
        if (length.QuadPart <= 0) return file;  // the system refuses to map zero bytes
        if (static_cast<std::uint64_t>(length.QuadPart) > std::numeric_limits<std::size_t>::max() / 2)
            return os_error(ERROR_FILE_TOO_LARGE);
        const auto size = static_cast<std::size_t>(length.QuadPart);
        if (const HANDLE section = CreateFileMappingW(handle, nullptr, PAGE_READONLY, 0, 0, nullptr)) {
            void* view = MapViewOfFile(section, FILE_MAP_READ, 0, 0, 0);
            CloseHandle(section);  // the view keeps the section alive
            if (view != nullptr) {
                file.mapping_ = view;
                file.data_ = static_cast<const std::uint8_t*>(view);
                file.size_ = size;
                return file;
            }
        }
        // The file system refuses to map: read the file's bytes instead.
        if (const DWORD err = read_into(handle, file.buffer_, size, size, false)) return os_error(err);
    } else {
        // Pipes and character devices: read to the end.
        if (const DWORD err = read_into(handle, file.buffer_, 0, STREAM_LIMIT, true)) return os_error(err);
    }
    file.data_ = file.buffer_.data();
    file.size_ = file.buffer_.size();
    return file;
}

// Here the pages of a view stay until the view is unmapped.
void MappedPages::release_before(std::size_t) noexcept {}

void MappedFile::release() noexcept {
    if (mapping_ != nullptr) UnmapViewOfFile(mapping_);
    mapping_ = nullptr;
    data_ = nullptr;
    size_ = 0;
    buffer_ = {};
}

}  // namespace cad::platform
