// Every corpus and hostile DXF file, ASCII and binary, reads the same on work pools of 1 to 8
// threads as sequentially, strict and lenient, with the ENTITIES section cut into as many chunks
// as each pool takes.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/platform/mapped_file.h"
#include "tests/support/dxf_read_identity.h"
#include "tests/support/fixtures.h"

namespace cad {
namespace {

void expect_parallel_file_reads_match(const std::filesystem::path& path) {
    auto opened = platform::MappedFile::open(path);
    ASSERT_TRUE(std::holds_alternative<platform::MappedFile>(opened)) << path;
    const auto& file = std::get<platform::MappedFile>(opened);
    for (const bool lenient : {false, true}) {
        const auto sequential = test::read_dxf_bytes_on(file.bytes(), nullptr, 1, lenient);
        for (platform::WorkPool* pool : test::dxf_identity_pools()) {
            const auto parallel = test::read_dxf_bytes_on(file.bytes(), pool, 1, lenient);
            EXPECT_EQ(test::dxf_read_difference(sequential, parallel), "")
                << path << (lenient ? ", lenient, " : ", strict, ") << pool->thread_count() << " threads";
        }
    }
}

TEST(DxfParallelReadCorpus, EveryCorpusFileReadsAsSequentially) {
    CAD_REQUIRE_CORPUS(root);
    const auto files = test::corpus_dxf_files(root);
    ASSERT_FALSE(files.empty());
    for (const auto& path : files)
        expect_parallel_file_reads_match(path);
}

// The hostile files, and those kept apart until the tests that walk the hostile folder pass on them.
TEST(DxfParallelReadCorpus, EveryHostileFileReadsAsSequentially) {
    CAD_REQUIRE_HOSTILE(root);
    for (const std::filesystem::path& folder : {root, root.parent_path() / "hostile_pending"}) {
        if (!std::filesystem::is_directory(folder)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const auto extension = entry.path().extension();
            if (extension == ".dxf" || extension == ".dxfb") expect_parallel_file_reads_match(entry.path());
        }
    }
}

}  // namespace
}  // namespace cad
