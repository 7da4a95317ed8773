/*
 * Implements the file source on POSIX descriptors. Opening sorts the path into a regular file with
 * a known length or a stream, and the source then owns the descriptor until it is destroyed. Only
 * streams are counted against the size limit, and a restart sets that count back to zero.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/platform/buffered_input.h"
#include "core/platform/os_file_error.h"

namespace cad::platform {

namespace {

class FdSource final : public ByteSource {
public:
    FdSource(int fd, bool stream) : fd_(fd), stream_(stream) {}
    ~FdSource() override { ::close(fd_); }
    FdSource(const FdSource&) = delete;
    FdSource& operator=(const FdSource&) = delete;

    std::variant<std::size_t, MappedFileError> read(std::span<std::uint8_t> out) override {
        for (;;) {
            const ssize_t n = ::read(fd_, out.data(), out.size());
            if (n < 0) {
                // A signal came before any byte was read, so the same read is tried again.
                if (errno == EINTR) continue;
                return os_error(errno);
            }
            const auto got = static_cast<std::size_t>(n);
            // total_ never exceeds the limit, so the subtraction in the test cannot wrap, whereas
            // adding first could overflow.
            if (stream_) {
                // A stream is read no further than a file read into memory would be.
                if (got > MappedFile::STREAM_LIMIT - total_) return os_error(EFBIG);
                total_ += got;
            }
            return got;
        }
    }

    std::optional<MappedFileError> restart() override {
        // Pipes cannot seek, so a restart on one ends here with the system's error.
        if (::lseek(fd_, 0, SEEK_SET) != 0) return os_error(errno);
        total_ = 0;
        return std::nullopt;
    }

private:
    int fd_;
    bool stream_;
    std::size_t total_ = 0;
};

}  // namespace

std::variant<FileSource, MappedFileError> open_file_source(const std::filesystem::path& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return os_error(errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        // errno is saved before close, which may change it. If fstat failed, info is still all
        // zero, so it is not taken for a directory and errno is used.
        const int code = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(fd);
        return os_error(code);
    }
    // A regular file of length 0 may still hold bytes, as under /proc, so it is read under the
    // stream limit, though its size is reported as 0 below.
    const bool regular = S_ISREG(info.st_mode) && info.st_size > 0;
    FileSource file;
    file.source = std::make_unique<FdSource>(fd, !regular);
    if (S_ISREG(info.st_mode)) file.size = static_cast<std::uint64_t>(info.st_size);
    // The reads go from start to end: the system may read ahead as far as it likes.
    if (regular) (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return file;
}

}  // namespace cad::platform
