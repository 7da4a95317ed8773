/*
 * Builds a file's stamp from its attribute data and moves one file over another through the wide
 * Windows API, with both paths first put in extended-length form.
 */
#include <windows.h>

#include <cstdint>

#include "core/platform/cache_files.h"
#include "core/platform/environment.h"

namespace cad::platform {

namespace {

// 100 ns intervals between 1601 and 1970.
constexpr std::int64_t FILE_TIME_TO_UNIX = 116444736000000000;

}  // namespace

std::optional<FileStamp> file_stamp(const std::filesystem::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    const std::wstring wide = extended_length_path(path);
    if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    if ((data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
        return std::nullopt;
    FileStamp stamp;
    stamp.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    // The two halves join into one count of 100 ns ticks since 1601. A count 10,000,000 above
    // FILE_TIME_TO_UNIX ends as 1,000,000,000 ns, one second after 1970.
    const std::int64_t ticks =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                  data.ftLastWriteTime.dwLowDateTime);
    // Times before 1970 or after 2262 are held at the ends of the range.
    constexpr std::int64_t LIMIT = INT64_MAX / 100;
    const std::int64_t since_1970 = ticks < 0 ? -FILE_TIME_TO_UNIX : ticks - FILE_TIME_TO_UNIX;
    stamp.modified_ns = since_1970 > LIMIT ? LIMIT * 100 : since_1970 * 100;
    return stamp;
}

namespace detail {

bool rename_over(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error) {
    const std::wstring wide_from = extended_length_path(from);
    const std::wstring wide_to = extended_length_path(to);
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the target is already there.
    // MOVEFILE_WRITE_THROUGH holds the return back until the move has reached the disk.
    if (MoveFileExW(wide_from.c_str(), wide_to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    error = os_error_message(static_cast<int>(GetLastError()));
    return false;
}

}  // namespace detail

}  // namespace cad::platform
