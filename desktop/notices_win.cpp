/*
 * Writes the program's embedded licence resources into a folder in two passes. The first makes the
 * path absolute, checks the folders that exist, finds each resource and compares any file already
 * in place, creating nothing. The second creates the folders and then the files, so a missing
 * resource or differing file found earlier stops the export before the disk is changed. Files that
 * already hold the right bytes are kept, which lets the export be repeated into the same folder.
 */
#include "desktop/notices.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace cad::desktop {

namespace {

constexpr DWORD PATH_BUFFER = 32768;

// A view of resource memory that belongs to the loaded module, so nothing here frees it. Null data
// stands for a resource that is absent, empty or could not be loaded.
struct ResourceBytes {
    const void* data = nullptr;
    DWORD size = 0;
};

ResourceBytes find_resource(std::uint16_t id) {
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10));  // RT_RCDATA
    if (info == nullptr) return {};
    const DWORD size = SizeofResource(module, info);
    HGLOBAL handle = LoadResource(module, info);
    if (handle == nullptr || size == 0) return {};
    const void* data = LockResource(handle);
    if (data == nullptr) return {};
    return {data, size};
}

// The prefix is a plain folder: a directory that is not a reparse point.
bool plain_directory(DWORD attributes) {
    // A junction or directory symbolic link carries both bits, so the masked value differs from
    // the directory bit alone.
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
               FILE_ATTRIBUTE_DIRECTORY;
}

int export_to(const std::wstring& directory, bool source_components) {
    if (directory.empty()) return NOTICES_BAD_DIRECTORY;
    if (source_components && !has_source_components_resource()) return NOTICES_RESOURCE_MISSING;
    std::vector<wchar_t> buffer(PATH_BUFFER, L'\0');
    const DWORD n = GetFullPathNameW(directory.c_str(), PATH_BUFFER, buffer.data(), nullptr);
    // On success the call returns the length without the terminator; when the buffer is too small
    // it returns the size needed with it. A result up to 32767 therefore fits, and a larger one
    // means the buffer was not filled.
    if (n == 0 || n > PATH_BUFFER - 1) return NOTICES_BAD_DIRECTORY;
    const std::wstring full(buffer.data(), n);
    if (!ensure_directory_chain(full, false)) return NOTICES_FILE_SYSTEM;

    const std::vector<ExportItem> items = notices_export_list(source_components);
    std::vector<ResourceBytes> resources;
    for (const ExportItem& item : items) {
        const ResourceBytes r = find_resource(item.resource_id);
        if (r.data == nullptr) return NOTICES_RESOURCE_MISSING;
        resources.push_back(r);
        const std::wstring target = join_path(full, item.file_name);
        if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
            if (!file_matches_bytes(target, r.data, r.size)) return NOTICES_FILE_CONFLICT;
        } else {
            const DWORD error = GetLastError();
            // Not finding the path is expected here, since the folder itself may not exist until
            // the second pass. Another error, such as denied access, leaves it unknown whether a
            // file is there, so the export stops.
            if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return NOTICES_FILE_SYSTEM;
        }
    }
    // Runs after the whole list has passed, and looks at the existing folders again because they
    // may have changed since the first check.
    if (!ensure_directory_chain(full, true)) return NOTICES_FILE_SYSTEM;

    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::wstring target = join_path(full, items[i].file_name);
        // CREATE_NEW refuses an existing name, so a file that appeared since the first pass is not
        // overwritten.
        HANDLE file = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            // Files that matched in the first pass arrive here too, and are compared again before
            // being skipped.
            if ((error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) &&
                file_matches_bytes(target, resources[i].data, resources[i].size))
                continue;
            return NOTICES_FILE_CONFLICT;
        }
        DWORD written = 0;
        // A short write counts as a failure even when WriteFile reports success, and the flush
        // makes late disk errors show up before the handle is closed.
        const bool ok = WriteFile(file, resources[i].data, resources[i].size, &written, nullptr) != 0 &&
                        written == resources[i].size && FlushFileBuffers(file) != 0;
        CloseHandle(file);
        if (!ok) return NOTICES_FILE_SYSTEM;
    }
    return NOTICES_OK;
}

}  // namespace

bool has_source_components_resource() {
    return find_resource(RESOURCE_SOURCE_COMPONENTS).data != nullptr;
}

bool ensure_directory_chain(const std::wstring& path, bool create) {
    for (const std::wstring& prefix : directory_chain_prefixes(path)) {
        const DWORD attributes = GetFileAttributesW(prefix.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            if (!plain_directory(attributes)) return false;
            continue;
        }
        // Read straight after the failed query, before another system call can replace the code.
        const DWORD error = GetLastError();
        if (!create) {
            if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return false;
            continue;
        }
        // Another process may create the folder between the query and this call, so "already
        // exists" is accepted; the check below then makes sure that what exists is a plain folder.
        if (CreateDirectoryW(prefix.c_str(), nullptr) == 0 && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
        if (!plain_directory(GetFileAttributesW(prefix.c_str()))) return false;
    }
    return true;
}

bool file_matches_bytes(const std::wstring& path, const void* data, std::size_t size) {
    // The reparse flag opens a link itself instead of its target, so the attribute test below can
    // turn it down.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool same = false;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(file, &info) != 0 &&
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
        info.nFileSizeHigh == 0 && info.nFileSizeLow == size) {
        // Sizes are equal at this point, so an empty file matches without a read.
        same = true;
        std::vector<unsigned char> chunk(std::min<std::size_t>(size, 65536));
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t at = 0; at < size && same;) {
            // For 150000 bytes the reads are 65536, 65536 and 18928; the first failed, short or
            // differing read ends the loop.
            const auto want = static_cast<DWORD>(std::min<std::size_t>(size - at, 65536));
            DWORD got = 0;
            same = ReadFile(file, chunk.data(), want, &got, nullptr) != 0 && got == want &&
                   std::memcmp(chunk.data(), bytes + at, want) == 0;
            at += want;
        }
    }
    CloseHandle(file);
    return same;
}

int export_notices(const std::wstring& directory, bool source_components) {
    // Running out of memory while building paths or lists becomes an ordinary exit code.
    try {
        return export_to(directory, source_components);
    } catch (const std::bad_alloc&) {
        return NOTICES_FILE_SYSTEM;
    }
}

}  // namespace cad::desktop
