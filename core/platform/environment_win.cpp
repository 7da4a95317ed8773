/*
 * Provides the environment, line output, process id and error texts on Windows, where the system
 * speaks UTF-16 and the callers UTF-8. Names and values pass through utf8_to_wide on the way in
 * and wide_to_utf8 on the way out. File paths go through extended_length_path before they are
 * opened. The two line writers build the full line first and then loop until its bytes are written
 * or a write fails.
 */
#include <io.h>
#include <windows.h>

#include <algorithm>

#include "core/platform/environment.h"
#include "core/platform/utf8.h"

namespace cad::platform {

std::string wide_to_utf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t unit = static_cast<char16_t>(text[i]);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size()) {
            const char32_t low = static_cast<char16_t>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Each half of the pair carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200
                // = U+1F600.
                utf8_append(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        utf8_append(out, unit);  // a lone surrogate becomes U+FFFD
    }
    return out;
}

std::wstring utf8_to_wide(std::string_view text) {
    std::wstring out;
    // No code point takes more UTF-16 units than UTF-8 bytes, so the byte count is enough room.
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t cp = utf8_next(text, pos);
        if (cp >= 0x10000) {
            // The reverse of the pairing in wide_to_utf8: U+1F600 less 0x10000 is 0xF600, whose
            // top bits 0x3D give D83D and low bits 0x200 give DE00.
            out.push_back(static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<wchar_t>(cp));
        }
    }
    return out;
}

std::wstring extended_length_path(const std::filesystem::path& path) {
    const std::wstring& native = path.native();
    const auto has_prefix = [](std::wstring_view p) {
        return p.size() >= 4 && p[0] == L'\\' && p[1] == L'\\' && (p[2] == L'?' || p[2] == L'.') &&
               p[3] == L'\\';
    };
    if (native.empty() || has_prefix(native)) return native;
    // With no buffer the call returns the size needed including the terminator, while the second
    // call, when it succeeds, returns the length without it.
    DWORD needed = GetFullPathNameW(native.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return native;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(native.c_str(), needed, full.data(), nullptr);
    // A length that reaches `needed` means the full path grew between the two calls, for instance
    // because the current directory changed, so the buffer holds no usable result.
    if (length == 0 || length >= needed) return native;
    full.resize(length);
    // Checked again because the system may turn a device name such as NUL into a "\\.\" path.
    if (has_prefix(full)) return full;
    // The two leading backslashes are replaced: \\server\share\a becomes \\?\UNC\server\share\a.
    if (full.size() >= 2 && full[0] == L'\\' && full[1] == L'\\') return L"\\\\?\\UNC\\" + full.substr(2);
    if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
    return full;
}

std::optional<std::string> environment_variable(std::string_view name) {
    if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
    const std::wstring key = utf8_to_wide(name);
    std::wstring value(64, L'\0');
    // Another thread may lengthen the value between two calls, so the read is repeated with a
    // larger buffer, but not without end.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // An empty value and a missing variable both return length 0. Clearing the error first
        // keeps a stale code from being taken for this call's.
        SetLastError(ERROR_SUCCESS);
        const DWORD length =
            GetEnvironmentVariableW(key.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        // On success the length leaves out the terminator, so it is below the buffer size. A value
        // of 63 units fits the first buffer; one of 64 returns 65 and is read on the next attempt.
        if (length < value.size()) {
            value.resize(length);
            return wide_to_utf8(value);
        }
        value.assign(length, L'\0');  // too small: `length` counts the terminator
    }
    return std::nullopt;  // the value kept growing while it was read
}

bool set_environment_variable(std::string_view name, std::optional<std::string_view> value) {
    if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != std::string_view::npos)
        return false;
    const std::wstring key = utf8_to_wide(name);
    if (!value) {
        if (SetEnvironmentVariableW(key.c_str(), nullptr)) return true;
        // Removing a variable that is not set counts as success, as it does with unsetenv on
        // POSIX.
        return GetLastError() == ERROR_ENVVAR_NOT_FOUND;
    }
    if (value->find('\0') != std::string_view::npos) return false;
    const std::wstring text = utf8_to_wide(*value);
    return SetEnvironmentVariableW(key.c_str(), text.c_str()) != 0;
}

void write_perf_line(std::string_view line) noexcept {
    try {
        std::string text;
        text.reserve(line.size() + 1);
        text.append(line);
        text.push_back('\n');
        // The C runtime's descriptor 2, so that a redirection of stderr is honoured.
        std::size_t done = 0;
        while (done < text.size()) {
            // _write returns an int, so a chunk is kept to a size whose count an int can hold.
            const std::size_t chunk = std::min<std::size_t>(text.size() - done, 1u << 30);
            const int n = _write(2, text.data() + done, static_cast<unsigned>(chunk));
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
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
        const std::wstring wide = extended_length_path(path);
        // FILE_APPEND_DATA without FILE_WRITE_DATA makes each write land at the end of the file,
        // wherever other writers have moved it.
        const HANDLE file = CreateFileW(wide.c_str(), FILE_APPEND_DATA,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        bool ok = true;
        std::size_t done = 0;
        while (ok && done < text.size()) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1u << 30));
            DWORD written = 0;
            // A write that succeeds with no bytes also ends the loop, which would otherwise never
            // advance.
            ok = WriteFile(file, text.data() + done, chunk, &written, nullptr) != 0 && written > 0;
            done += written;
        }
        const bool closed = CloseHandle(file) != 0;
        return ok && closed;
    } catch (...) {
        return false;
    }
}

std::uint32_t process_id() noexcept {
    return static_cast<std::uint32_t>(GetCurrentProcessId());
}

std::string os_error_message(int code) {
    wchar_t* buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system stores a new buffer's address through the
    // cast pointer. Inserts are ignored because no arguments are passed for placeholders such as
    // %1.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // Frees the system's buffer on every way out, including an exception from the conversion
    // below, so the text must be converted before `owner` goes.
    struct LocalBuffer {
        wchar_t* p;
        ~LocalBuffer() {
            if (p != nullptr) LocalFree(p);
        }
    } owner{buffer};
    if (length == 0 || buffer == nullptr) return "Unknown error " + std::to_string(static_cast<DWORD>(code));
    std::wstring_view text(buffer, length);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n'))
        text.remove_suffix(1);
    return wide_to_utf8(text);
}

}  // namespace cad::platform
