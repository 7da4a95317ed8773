#include "core/platform/cache_files.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <system_error>

#include "core/platform/environment.h"
#include "core/platform/mapped_file.h"

namespace cad::platform {

namespace {

// A variable's value as an absolute path; none when unset, empty or relative.
std::optional<std::filesystem::path> absolute_variable(std::string_view name) {
    const std::optional<std::string> value = environment_variable(name);
    if (!value || value->empty()) return std::nullopt;
    std::filesystem::path path = path_from_utf8(*value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

// Tells apart the temporary files of the threads of one process.
std::atomic<std::uint64_t> temporary_serial{0};

}  // namespace

std::optional<std::filesystem::path> user_cache_folder() {
#if defined(_WIN32)
    if (std::optional<std::filesystem::path> local = absolute_variable("LOCALAPPDATA"))
        return *local / "Brenlow";
    return std::nullopt;
#else
    if (std::optional<std::filesystem::path> xdg = absolute_variable("XDG_CACHE_HOME"))
        return *xdg / "brenlow";
    if (std::optional<std::filesystem::path> home = absolute_variable("HOME"))
        return *home / ".cache" / "brenlow";
    return std::nullopt;
#endif
}

std::optional<std::string> replace_file_atomically(const std::filesystem::path& target,
                                                   std::span<const std::uint8_t> bytes) {
    // The temporary name is of this process and thread alone, so that two programs writing one
    // entry each write a whole file of their own and the last rename wins.
    std::filesystem::path temporary = target;
    temporary += ".tmp-" + std::to_string(process_id()) + "-" + std::to_string(++temporary_serial);
    std::string error;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (out)
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        if (out) out.flush();
        if (!out) error = "cannot write " + temporary.filename().string();
    }
    if (error.empty() && detail::rename_over(temporary, target, error)) return std::nullopt;
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return error;
}

bool touch_file(const std::filesystem::path& path) noexcept {
    std::error_code error;
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now(), error);
    return !error;
}

}  // namespace cad::platform
