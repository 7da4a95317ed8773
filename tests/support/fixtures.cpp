/*
 * Finds the fixture folders from a source path fixed at build time and lists the drawings in them.
 * The optional folder lookups report a missing folder as nothing, and the listing functions expect
 * a folder that exists. Lists are sorted, because directory iteration has no fixed order and tests
 * need a stable one.
 */
#include "tests/support/fixtures.h"
#include <algorithm>

namespace cad::test {

std::filesystem::path source_root() {
    return std::filesystem::path(CAD_SOURCE_DIR);
}

std::filesystem::path fixtures_root() {
    // Works on the text of the path alone, so it succeeds even when the folder is missing.
    return (source_root() / ".." / "shared" / "fixtures").lexically_normal();
}

std::optional<std::filesystem::path> corpus_root() {
    std::error_code ec;
    auto dir = fixtures_root() / "corpus";
    // With `ec` a failed lookup counts as absent and does not throw.
    if (std::filesystem::is_directory(dir, ec)) return dir;
    return std::nullopt;
}

std::optional<std::filesystem::path> hostile_root() {
    std::error_code ec;
    auto dir = fixtures_root() / "hostile";
    if (std::filesystem::is_directory(dir, ec)) return dir;
    return std::nullopt;
}

std::vector<std::string> supported_corpus_dwgs(const std::filesystem::path& root) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".dwg") continue;
        const std::string relative = std::filesystem::relative(entry.path(), root).generic_string();
        // Matches only at the start of the path; generic_string gives forward slashes on Windows
        // too.
        if (relative.rfind("r11/", 0) == 0) continue;
        files.push_back(relative);
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> corpus_twin_dwgs(const std::filesystem::path& root) {
    std::vector<std::string> files;
    for (const std::string& relative : supported_corpus_dwgs(root)) {
        if (relative == "example_r13.dwg" || relative == "example_r14.dwg" || relative == "sample_2000.dwg")
            continue;
        // The joined path is a temporary, so `relative` keeps its ".dwg".
        if (std::filesystem::exists((root / relative).replace_extension(".dxf"))) files.push_back(relative);
    }
    return files;
}

std::vector<std::filesystem::path> corpus_dxf_files(const std::filesystem::path& root) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const auto extension = entry.path().extension();
        if (entry.is_regular_file() && (extension == ".dxf" || extension == ".dxfb"))
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> corpus_drawing_paths(const std::filesystem::path& root) {
    std::vector<std::string> paths;
    const auto utf8 = [](const std::filesystem::path& path) {
        // u8string gives UTF-8 on every platform, whereas string() may use the local code page on
        // Windows.
        const std::u8string u8 = path.u8string();
        return std::string(u8.begin(), u8.end());
    };
    for (const std::filesystem::path& path : corpus_dxf_files(root))
        paths.push_back(utf8(path));
    for (const std::string& relative : supported_corpus_dwgs(root))
        paths.push_back(utf8(root / relative));
    return paths;
}

bool is_dwg_path(std::string_view path) {
    // Case-sensitive, like the extension test in supported_corpus_dwgs.
    return path.ends_with(".dwg");
}

}  // namespace cad::test
