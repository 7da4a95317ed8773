// The licence material that the program carries as resources and writes out into a folder. The list
// of files and the walk of a folder's path are here; the file-system work is in notices_win.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cad::desktop {

constexpr std::uint16_t RESOURCE_SOURCE_COMPONENTS = 2401;
constexpr std::uint16_t RESOURCE_NOTICES = 2402;
constexpr std::uint16_t RESOURCE_LICENCE = 2403;
constexpr std::uint16_t RESOURCE_MANIFEST = 2404;
constexpr std::uint16_t RESOURCE_LICENCE_ARCHIVE = 2405;

// Exit codes of the export.
constexpr int NOTICES_OK = 0;
constexpr int NOTICES_BAD_DIRECTORY = 2;
constexpr int NOTICES_FILE_CONFLICT = 6;
constexpr int NOTICES_RESOURCE_MISSING = 7;
constexpr int NOTICES_FILE_SYSTEM = 8;

struct ExportItem {
    std::uint16_t resource_id = 0;
    std::wstring file_name;
};

// The files to write, in order; the source-components archive first when asked for.
std::vector<ExportItem> notices_export_list(bool source_components);

// The length of a full path's root: its drive ("C:\") or share ("\\server\share\"), with a leading
// "\\?\" or "\\?\UNC\" counted in; 0 when it has none.
std::size_t path_root_length(std::wstring_view path);

// The folders to check or create for a full path, shortest first: the root joined with one more
// element each time. The root itself and a bare drive are not listed; empty elements are skipped.
std::vector<std::wstring> directory_chain_prefixes(std::wstring_view full_path);

// The directory joined with a file name by one separator.
std::wstring join_path(std::wstring_view directory, std::wstring_view name);

#ifdef _WIN32
// Writes the export list into a folder; the result is the process exit code.
int export_notices(const std::wstring& directory, bool source_components);
// Resource 2401 exists and is not empty.
bool has_source_components_resource();
// Checks (create false) or creates (create true) every folder of a full path; false when one is not a
// plain folder or cannot be made.
bool ensure_directory_chain(const std::wstring& path, bool create);
// A regular file of exactly these bytes is at the path.
bool file_matches_bytes(const std::wstring& path, const void* data, std::size_t size);
#endif

}  // namespace cad::desktop
