/*
 * Implements the file source on Windows handles. Opening tells disk files from pipes and devices:
 * a disk file reports its length and is read without a limit, and all else is a stream whose bytes
 * are counted. The source closes the handle when destroyed; until it exists, each failing path
 * closes the handle itself.
 */
#include <windows.h>

#include <algorithm>

#include "core/platform/buffered_input.h"
#include "core/platform/environment.h"
#include "core/platform/os_file_error.h"

namespace cad::platform {

namespace {

class HandleSource final : public ByteSource {
public:
    HandleSource(HANDLE handle, bool stream) : handle_(handle), stream_(stream) {}
    ~HandleSource() override { CloseHandle(handle_); }
    HandleSource(const HandleSource&) = delete;
    HandleSource& operator=(const HandleSource&) = delete;

    std::variant<std::size_t, MappedFileError> read(std::span<std::uint8_t> out) override {
        // ReadFile takes a 32-bit count, so one call asks for at most 1 GiB; a larger span is
        // filled only in part, and the returned count says how far.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(out.size(), std::size_t{1} << 30));
        DWORD got = 0;
        if (!ReadFile(handle_, out.data(), chunk, &got, nullptr)) {
            const DWORD err = GetLastError();
            // Both codes mean that no more bytes will come, so they are given as the end of the
            // source and not as a failure.
            if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF)
                return std::size_t{0};  // the writer is gone
            return os_error(err);
        }
        // The limit is tested by subtraction, which cannot wrap because total_ stays at or below
        // it.
        if (stream_) {
            // A stream is read no further than a file read into memory would be.
            if (got > MappedFile::STREAM_LIMIT - total_) return os_error(ERROR_FILE_TOO_LARGE);
            total_ += got;
        }
        return static_cast<std::size_t>(got);
    }

    std::optional<MappedFileError> restart() override {
        LARGE_INTEGER zero{};
        // A handle that cannot seek fails here, and the count is then left as it was.
        if (!SetFilePointerEx(handle_, zero, nullptr, FILE_BEGIN)) return os_error(GetLastError());
        total_ = 0;
        return std::nullopt;
    }

private:
    HANDLE handle_;
    bool stream_;
    std::size_t total_ = 0;
};

}  // namespace

std::variant<FileSource, MappedFileError> open_file_source(const std::filesystem::path& path) {
    std::wstring wide;
    try {
        wide = extended_length_path(path);
    } catch (const std::bad_alloc&) {
        return os_error(ERROR_NOT_ENOUGH_MEMORY);
    }
    // Full sharing lets other programs go on reading, writing, renaming or deleting the file while
    // it is open here.
    const HANDLE handle =
        CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return os_error(GetLastError());
    FileSource file;
    bool stream = true;
    if (GetFileType(handle) == FILE_TYPE_DISK) {
        BY_HANDLE_FILE_INFORMATION info{};
        LARGE_INTEGER length{};
        if (!GetFileInformationByHandle(handle, &info) || !GetFileSizeEx(handle, &length)) {
            // The error code is taken before CloseHandle, which may overwrite it.
            const DWORD err = GetLastError();
            CloseHandle(handle);
            return os_error(err);
        }
        // The code matches the one CreateFileW itself gives for a directory opened without
        // FILE_FLAG_BACKUP_SEMANTICS, so a folder yields the same error either way.
        if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            CloseHandle(handle);
            return os_error(ERROR_ACCESS_DENIED);
        }
        stream = false;
        // The clamp keeps a negative length from turning into a huge unsigned one.
        file.size = static_cast<std::uint64_t>(std::max<LONGLONG>(length.QuadPart, 0));
    }
    // From here the source owns the handle, so no later step may close it.
    file.source = std::make_unique<HandleSource>(handle, stream);
    return file;
}

}  // namespace cad::platform
