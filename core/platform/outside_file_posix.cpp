#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/vfs.h>
#endif

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "core/platform/environment.h"
#include "core/platform/outside_file.h"

namespace cad::platform {

namespace {

struct OutsideFd {
    int fd;
    ~OutsideFd() { ::close(fd); }
};

OutsideFileError outside_error(OutsideFileRefusal refusal, std::string message) {
    return OutsideFileError{refusal, std::move(message)};
}

// Whether a resolved path lies in the kernel's own trees, whose files tell nothing true of their
// size or are no files at all.
bool in_kernel_tree(const std::filesystem::path& resolved) {
    const std::string& text = resolved.native();
    for (const std::string_view root : {"/proc", "/sys", "/dev"}) {
        if (text.size() >= root.size() && text.compare(0, root.size(), root) == 0 &&
            (text.size() == root.size() || text[root.size()] == '/'))
            return true;
    }
    return false;
}

#if defined(__linux__)
// The file systems whose files are never opened: the kernel's own (whose regular files give what the
// kernel makes up as they are read, whatever size their status gives) and those of other machines.
const char* refused_file_system(const struct statfs& info) {
    switch (static_cast<unsigned long>(info.f_type)) {
        case 0x9fa0:      // proc
        case 0x62656572:  // sysfs
        case 0x64626720:  // debugfs
        case 0x74726163:  // tracefs
        case 0x73636673:  // securityfs
        case 0x27e0eb:    // cgroup
        case 0x63677270:  // cgroup2
        case 0x62656570:  // configfs
        case 0xcafe4a11:  // bpf
        case 0x6165676c:  // pstore
        case 0xde5e81e4:  // efivarfs
        case 0x1cd1:      // devpts
        case 0x42494e4d:  // binfmt_misc
        case 0xf97cff8c:  // selinuxfs
        case 0x65735543:  // fusectl
            return "a file of the system's kernel is not opened";
        case 0x6969:      // NFS
        case 0x517b:      // SMB
        case 0xff534d42:  // CIFS
        case 0xfe534d42:  // SMB2
        case 0x564c:      // NCP
        case 0x73757245:  // Coda
        case 0x5346414f:  // AFS
        case 0x00c36400:  // Ceph
            return "a file on another machine is not opened";
        default:
            return nullptr;
    }
}
#endif

}  // namespace

std::variant<std::vector<std::uint8_t>, OutsideFileError> read_outside_file(const std::filesystem::path& file,
                                                                            std::uint64_t limit) {
    detail::note_outside_open(file);
    // 1. The file itself, its links followed: never one of the kernel's trees, never anything but a
    // regular file (a FIFO would wait for a writer, a device or a socket never ends).
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::canonical(file, error);
    if (error) {
        if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory)
            return outside_error(OutsideFileRefusal::Missing, OUTSIDE_FILE_MISSING_TEXT);
        return outside_error(OutsideFileRefusal::Unreadable, "not readable");
    }
    if (in_kernel_tree(resolved))
        return outside_error(OutsideFileRefusal::NotAllowed,
                             "a file of the system's devices or kernel is not opened");
    struct stat info {};
    if (::stat(resolved.c_str(), &info) != 0)
        return outside_error(OutsideFileRefusal::Missing, OUTSIDE_FILE_MISSING_TEXT);
    if (!S_ISREG(info.st_mode)) return outside_error(OutsideFileRefusal::NotAllowed, "not a file");
    // 2. Opened without waiting, then checked again on what was opened.
    int fd;
    do {
        fd = ::open(resolved.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ENOENT) return outside_error(OutsideFileRefusal::Missing, OUTSIDE_FILE_MISSING_TEXT);
        return outside_error(OutsideFileRefusal::Unreadable, os_error_message(errno));
    }
    const OutsideFd closer{fd};
    if (::fstat(fd, &info) != 0)
        return outside_error(OutsideFileRefusal::Unreadable, os_error_message(errno));
    if (!S_ISREG(info.st_mode)) return outside_error(OutsideFileRefusal::NotAllowed, "not a file");
#if defined(__linux__)
    struct statfs system {};
    if (::fstatfs(fd, &system) != 0)
        return outside_error(OutsideFileRefusal::Unreadable, os_error_message(errno));
    if (const char* refused = refused_file_system(system))
        return outside_error(OutsideFileRefusal::NotAllowed, refused);
#endif
    // 3. The bytes, counted as the reads give them back.
    const auto claimed = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
    return detail::read_within_limit(claimed, limit,
                                     [fd](std::uint8_t* at, std::size_t count, std::string& error) {
                                         for (;;) {
                                             const ssize_t n = ::read(fd, at, count);
                                             if (n >= 0) return static_cast<std::int64_t>(n);
                                             if (errno == EINTR) continue;
                                             error = os_error_message(errno);
                                             return std::int64_t{-1};
                                         }
                                     });
}

}  // namespace cad::platform
