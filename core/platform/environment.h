#pragma once
// Process environment: a steady stopwatch, environment variables in UTF-8, the `PERF` switch and
// its timing lines on standard error, appending a line to a log file, the process id, and the
// texts of system errors.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace cad::platform {

// Measures elapsed time on the steady clock from its construction or last restart.
class Stopwatch {
public:
    using Clock = std::chrono::steady_clock;

    Stopwatch() noexcept : start_(Clock::now()) {}

    void restart() noexcept { start_ = Clock::now(); }
    Clock::duration elapsed() const noexcept { return Clock::now() - start_; }
    // Elapsed milliseconds, with the fraction.
    double elapsed_ms() const noexcept {
        return std::chrono::duration<double, std::milli>(elapsed()).count();
    }
    // Elapsed seconds, with the fraction.
    double elapsed_seconds() const noexcept { return std::chrono::duration<double>(elapsed()).count(); }
    // Elapsed whole milliseconds (the fraction dropped).
    std::uint64_t elapsed_whole_ms() const noexcept {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed()).count();
        return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
    }

private:
    Clock::time_point start_;
};

// Milliseconds with one digit after the decimal point ("12.3"), independent of any locale.
std::string format_ms(double ms);

// The value of an environment variable in UTF-8 (read through the wide API on Windows, where a
// lone surrogate becomes U+FFFD); nothing when it is not set. An empty value is a set variable.
std::optional<std::string> environment_variable(std::string_view name);

// Sets (or, with no value, removes) an environment variable of this process; names and values in
// UTF-8. Returns false when the system refuses.
bool set_environment_variable(std::string_view name, std::optional<std::string_view> value);

// Whether timing lines are wanted: the environment variable `PERF` is set, to any value.
bool perf_enabled();

// Writes `line` and a line break to standard error in one write, so that lines of several
// threads never interleave. Never throws; errors are ignored.
void write_perf_line(std::string_view line) noexcept;

// Appends `line` and a line break to the file at `path`, creating the file when it is missing
// (others may read, write and delete it meanwhile). Returns false when the file cannot be opened
// or written. Never throws.
bool append_line_to_file(const std::filesystem::path& path, std::string_view line) noexcept;

// The id of this process.
std::uint32_t process_id() noexcept;

// The system's text for an error number (errno on POSIX, GetLastError() on Windows) in UTF-8,
// without a trailing line break.
std::string os_error_message(int code);

#if defined(_WIN32)
// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string wide_to_utf8(std::wstring_view text);
// UTF-8 to UTF-16; an invalid sequence becomes U+FFFD per maximal subpart.
std::wstring utf8_to_wide(std::string_view text);
// The absolute form of `path` with the "\\?\" (or "\\?\UNC\") prefix, so that the wide file API
// takes it beyond 260 units. Device paths ("\\.\") and prefixed paths are kept as they are.
std::wstring extended_length_path(const std::filesystem::path& path);
#endif

}  // namespace cad::platform
