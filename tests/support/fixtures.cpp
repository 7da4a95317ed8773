#include "tests/support/fixtures.h"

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

}  // namespace cad::test
