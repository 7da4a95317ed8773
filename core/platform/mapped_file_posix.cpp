#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <new>

#include "core/platform/mapped_file.h"
#include "core/platform/os_file_error.h"

namespace cad::platform {

namespace {

struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
};

// Reads into `out` until the end of the file or `limit` bytes, starting with room for `expected`.
// At the limit, a stream (`refuse_longer`) that holds more gives EFBIG; a regular file stops there
// (it grew after its length was taken). Returns 0 or an errno value.
int read_into(int fd, std::vector<std::uint8_t>& out, std::size_t expected, std::size_t limit,
              bool refuse_longer) {
    try {
        out.resize(expected);
        std::size_t filled = 0;
        for (;;) {
            if (filled == out.size()) {
                if (out.size() >= limit) {
                    if (!refuse_longer) break;
                    // Look for one more byte: a stream that goes on past the limit is refused.
                    std::uint8_t probe;
                    ssize_t n;
                    do {
                        n = ::read(fd, &probe, 1);
                    } while (n < 0 && errno == EINTR);
                    if (n < 0) return errno;
                    if (n != 0) return EFBIG;
                    break;
                }
                out.resize(std::min(limit, std::max<std::size_t>(out.size() * 2, 65536)));
            }
            const ssize_t n = ::read(fd, out.data() + filled, out.size() - filled);
            if (n < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            if (n == 0) break;
            filled += static_cast<std::size_t>(n);
        }
        out.resize(filled);
        out.shrink_to_fit();
        return 0;
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    } catch (const std::length_error&) {
        return ENOMEM;
    }
}

}  // namespace

MappedFileResult MappedFile::open(const std::filesystem::path& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return os_error(errno);
    const FdCloser closer{fd};

    struct stat info {};
    if (::fstat(fd, &info) != 0) return os_error(errno);
    if (S_ISDIR(info.st_mode)) return os_error(EISDIR);

    MappedFile file;
    if (S_ISREG(info.st_mode) && info.st_size > 0) {
        if (static_cast<std::uintmax_t>(info.st_size) > std::numeric_limits<std::size_t>::max() / 2)
            return os_error(EFBIG);
        const auto size = static_cast<std::size_t>(info.st_size);
        void* view = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (view != MAP_FAILED) {
            file.mapping_ = view;
            file.data_ = static_cast<const std::uint8_t*>(view);
            file.size_ = size;
            return file;
        }
        // The file system refuses to map: read the file's bytes instead.
        if (const int err = read_into(fd, file.buffer_, size, size, false)) return os_error(err);
    } else {
        // Pipes, devices and files that report no length (such as /proc): read to the end.
        if (const int err = read_into(fd, file.buffer_, 0, STREAM_LIMIT, true)) return os_error(err);
    }
    file.data_ = file.buffer_.data();
    file.size_ = file.buffer_.size();
    return file;
}

void MappedPages::release_before(std::size_t end) noexcept {
    if (base_ == nullptr) return;
    static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // The last page is handed back with the end of the file, whole or not.
    end = end >= size_ ? size_ : end - end % page;
    if (end <= released_) return;
    // A read-only mapping holds no changed page: dropping one only frees its memory.
    const int failed =
        ::madvise(const_cast<std::uint8_t*>(base_ + released_), end - released_, MADV_DONTNEED);
    if (failed == 0) released_ = end;
}

void MappedFile::release() noexcept {
    if (mapping_ != nullptr) ::munmap(mapping_, size_);
    mapping_ = nullptr;
    data_ = nullptr;
    size_ = 0;
    buffer_ = {};
}

}  // namespace cad::platform
