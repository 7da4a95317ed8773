#pragma once
// Locating the shared drawing fixtures for whole-file tests.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace cad::test {

// The fixtures folder: `../shared/fixtures/` seen from the repository root.
std::filesystem::path fixtures_root();

// The corpus folder, or nothing when it is absent.
std::optional<std::filesystem::path> corpus_root();

// The folder of damaged and hand-made drawings, or nothing when it is absent.
std::optional<std::filesystem::path> hostile_root();

// The DWG files of the corpus that the reader supports (all but those under r11/), as paths
// relative to `root` with forward slashes, sorted.
std::vector<std::string> supported_corpus_dwgs(const std::filesystem::path& root);

// The DWG files of `supported_corpus_dwgs` whose DXF twin (the same path with ".dxf") holds the
// same drawing: the twins of example_r13, example_r14 and sample_2000 hold other content.
std::vector<std::string> corpus_twin_dwgs(const std::filesystem::path& root);

// The DXF files of the corpus (".dxf" and ".dxfb"), full paths, sorted.
std::vector<std::filesystem::path> corpus_dxf_files(const std::filesystem::path& root);

// Every drawing of the corpus the readers support, as UTF-8 full paths: the DXF files of
// `corpus_dxf_files`, then the DWG files of `supported_corpus_dwgs`. Tell them apart with
// `is_dwg_path`.
std::vector<std::string> corpus_drawing_paths(const std::filesystem::path& root);
bool is_dwg_path(std::string_view path);

// The repository's own source folder.
std::filesystem::path source_root();

}  // namespace cad::test

// Skips the current test with a message naming the path when the corpus is absent; otherwise
// binds `var` to the corpus folder.
#define CAD_REQUIRE_CORPUS(var)                                                              \
    const auto var##_opt = ::cad::test::corpus_root();                                       \
    if (!var##_opt) {                                                                        \
        GTEST_SKIP() << "corpus folder absent: " << ::cad::test::fixtures_root() / "corpus"; \
    }                                                                                        \
    const std::filesystem::path& var = *var##_opt

// Skips the current test with a message naming the path when the folder of damaged drawings is
// absent; otherwise binds `var` to it.
#define CAD_REQUIRE_HOSTILE(var)                                                               \
    const auto var##_opt = ::cad::test::hostile_root();                                        \
    if (!var##_opt) {                                                                          \
        GTEST_SKIP() << "hostile folder absent: " << ::cad::test::fixtures_root() / "hostile"; \
    }                                                                                          \
    const std::filesystem::path& var = *var##_opt
