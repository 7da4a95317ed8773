/*
 * Takes a file's size and modification time from stat, and replaces one file by another with
 * rename, turning errno into text on failure.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "core/platform/cache_files.h"
#include "core/platform/environment.h"

namespace cad::platform {

std::optional<FileStamp> file_stamp(const std::filesystem::path& path) {
    struct stat status {};
    // stat follows symbolic links, so a link to a regular file gets its target's stamp.
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0)
        return std::nullopt;
    FileStamp stamp;
    stamp.size = static_cast<std::uint64_t>(status.st_size);
    stamp.modified_ns = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 +
                        static_cast<std::int64_t>(status.st_mtim.tv_nsec);
    return stamp;
}

namespace detail {

bool rename_over(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    // errno is read straight after the failed rename, before another call can change it.
    error = os_error_message(errno);
    return false;
}

}  // namespace detail

}  // namespace cad::platform
