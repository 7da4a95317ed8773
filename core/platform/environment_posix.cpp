/*
 * Reads and sets environment variables, appends lines to standard error or a file, and gives the
 * process id and error texts through POSIX calls. Both line writers build the whole line in memory
 * first and pass it to write_all.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "core/platform/environment.h"

namespace cad::platform {

namespace {

// Writes all of `data` to `fd`, going on after partial writes and interruptions.
bool write_all(int fd, const char* data, std::size_t size) noexcept {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            // A signal arrived before any byte was written, so the same bytes are tried again.
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::optional<std::string> environment_variable(std::string_view name) {
    // getenv would stop at an embedded NUL and look up a shorter name.
    if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

bool set_environment_variable(std::string_view name, std::optional<std::string_view> value) {
    // The explicit length 2 keeps the NUL in the set; without it the view would end after the
    // equals sign.
    if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != std::string_view::npos)
        return false;
    const std::string key(name);
    if (!value) return ::unsetenv(key.c_str()) == 0;
    // setenv takes a C string, so a NUL inside would silently cut the value short.
    if (value->find('\0') != std::string_view::npos) return false;
    return ::setenv(key.c_str(), std::string(*value).c_str(), 1) == 0;
}

void write_perf_line(std::string_view line) noexcept {
    try {
        std::string text;
        text.reserve(line.size() + 1);
        text.append(line);
        text.push_back('\n');
        write_all(STDERR_FILENO, text.data(), text.size());
    } catch (...) {
        // Out of memory: the line is dropped.
    }
}

bool append_line_to_file(const std::filesystem::path& path, std::string_view line) noexcept {
    try {
        std::string text;
        text.reserve(line.size() + 1);
        text.append(line);
        text.push_back('\n');
        int fd;
        do {
            // O_APPEND moves each write to the current end of the file, so lines added by others
            // meanwhile are not overwritten.
            fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) return false;
        const bool written = write_all(fd, text.data(), text.size());
        // The descriptor is closed even after a failed write, and the result counts because some
        // file systems report a delayed write error only here.
        const bool closed = ::close(fd) == 0;
        return written && closed;
    } catch (...) {
        return false;
    }
}

std::uint32_t process_id() noexcept {
    return static_cast<std::uint32_t>(::getpid());
}

std::string os_error_message(int code) {
    return std::generic_category().message(code);
}

}  // namespace cad::platform
