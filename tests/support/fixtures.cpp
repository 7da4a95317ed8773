#include "tests/support/fixtures.h"
#include <algorithm>

namespace cad::test {

std::filesystem::path source_root() {
    return std::filesystem::path(CAD_SOURCE_DIR);
}

std::filesystem::path fixtures_root() {
    return (source_root() / ".." / "shared" / "fixtures").lexically_normal();
}

std::optional<std::filesystem::path> corpus_root() {
    std::error_code ec;
    auto dir = fixtures_root() / "corpus";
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
        if (relative.rfind("r11/", 0) == 0) continue;
        files.push_back(relative);
    }
    std::sort(files.begin(), files.end());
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

}  // namespace cad::test
