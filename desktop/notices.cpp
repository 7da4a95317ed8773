/*
 * Works out, by string handling alone, which licence files to write and which folders lead to
 * their target. directory_chain_prefixes asks path_root_length where the root ends and grows the
 * path from there one element at a time, so a root length of 0 gives an empty list. Both slash
 * kinds count as separators on input, while added separators are backslashes.
 */
#include "desktop/notices.h"

#include "desktop/version.h"

namespace cad::desktop {

namespace {

bool is_separator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

bool is_drive_at(std::wstring_view path, std::size_t at) {
    // The size test runs first and keeps the three indexed reads in range. "C:" with no separator
    // after it does not count.
    return path.size() >= at + 3 && path[at + 1] == L':' && is_separator(path[at + 2]) &&
           ((path[at] >= L'A' && path[at] <= L'Z') || (path[at] >= L'a' && path[at] <= L'z'));
}

// The end of "server\share\" starting at `at`, or 0 when the share is incomplete.
std::size_t share_end(std::wstring_view path, std::size_t at) {
    std::size_t i = at;
    while (i < path.size() && !is_separator(path[i]))
        ++i;
    // Either the server name is empty or the path ends before a share name can start.
    if (i == at || i >= path.size()) return 0;
    const std::size_t share_start = ++i;
    while (i < path.size() && !is_separator(path[i]))
        ++i;
    if (i == share_start) return 0;
    // A closing separator belongs to the root when present: from 2, "\\srv\data" gives 10 and
    // "\\srv\data\" gives 11.
    return i < path.size() ? i + 1 : i;
}

}  // namespace

std::vector<ExportItem> notices_export_list(bool source_components) {
    const std::wstring version = release_version();
    std::vector<ExportItem> items;
    if (source_components)
        items.push_back({RESOURCE_SOURCE_COMPONENTS, L"QuarnelViewer-SourceComponents-" + version + L".zip"});
    items.push_back({RESOURCE_NOTICES, L"THIRD-PARTY-NOTICES.txt"});
    items.push_back({RESOURCE_LICENCE, L"LICENSE.txt"});
    items.push_back({RESOURCE_MANIFEST, L"bundle-manifest.json"});
    items.push_back({RESOURCE_LICENCE_ARCHIVE, L"QuarnelViewer-ThirdPartyLicenses-" + version + L".zip"});
    return items;
}

std::size_t path_root_length(std::wstring_view path) {
    constexpr std::wstring_view LONG_PREFIX = L"\\\\?\\";
    constexpr std::wstring_view LONG_UNC = L"\\\\?\\UNC\\";
    // The longest prefix is tested first because it also starts with the shorter one, and both
    // start with two separators, so the plain share test below would take "?" for a server name.
    if (path.starts_with(LONG_UNC)) return share_end(path, LONG_UNC.size());
    if (path.starts_with(LONG_PREFIX))
        return is_drive_at(path, LONG_PREFIX.size()) ? LONG_PREFIX.size() + 3 : 0;
    if (is_drive_at(path, 0)) return 3;
    if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) return share_end(path, 2);
    return 0;
}

std::vector<std::wstring> directory_chain_prefixes(std::wstring_view full_path) {
    std::vector<std::wstring> prefixes;
    const std::size_t root = path_root_length(full_path);
    if (root == 0) return prefixes;
    std::wstring prefix(full_path.substr(0, root));
    // Only a share root can lack its closing separator; a drive root includes it.
    if (!is_separator(prefix.back())) prefix.push_back(L'\\');
    std::size_t i = root;
    while (i < full_path.size()) {
        while (i < full_path.size() && is_separator(full_path[i]))
            ++i;
        const std::size_t start = i;
        while (i < full_path.size() && !is_separator(full_path[i]))
            ++i;
        // Trailing separators leave no element, so "C:\a\\b\" gives just "C:\a" and "C:\a\b".
        if (i == start) break;
        if (!is_separator(prefix.back())) prefix.push_back(L'\\');
        prefix.append(full_path.substr(start, i - start));
        prefixes.push_back(prefix);
    }
    return prefixes;
}

std::wstring join_path(std::wstring_view directory, std::wstring_view name) {
    std::wstring out(directory);
    if (!out.empty() && !is_separator(out.back())) out.push_back(L'\\');
    out.append(name);
    return out;
}

}  // namespace cad::desktop
