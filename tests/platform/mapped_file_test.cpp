/*
 * Writes files with a computed byte pattern into a temporary folder, opens them through MappedFile
 * or BufferedInput and compares what is read with the pattern. Each test declares its TempDir
 * before the objects that hold files open, so those are destroyed first and the folder can then be
 * removed, which matters on Windows, where a mapped file cannot be deleted. Other cases cover
 * bytes held in memory, moves between objects, failed opens and, on some systems only, pipes and
 * resident memory.
 */
#include "core/platform/mapped_file.h"

#include "core/platform/buffered_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/platform/environment.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace cad::platform {
namespace {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed at the end of the test.
class TempDir {
public:
    // The process id keeps test programs running at the same time apart, and the counter keeps the
    // folders of one process apart.
    TempDir() {
        static int counter = 0;
        path_ = fs::temp_directory_path() /
                ("cad_mapped_" + std::to_string(process_id()) + "_" + std::to_string(++counter));
        fs::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code form reports failure without throwing, which a destructor must not do.
        // The extended path lets it also remove trees deeper than 260 units.
        fs::remove_all(io_path(path_), ec);
    }
    const fs::path& path() const { return path_; }

    // The form of `p` that the standard library's file functions accept beyond 260 units.
    static fs::path io_path(const fs::path& p) {
#if defined(_WIN32)
        // Windows takes a path with this prefix literally, without resolving relative parts or
        // turning forward slashes, so it must be absolute and use backslashes first.
        return fs::path(L"\\\\?\\" + fs::absolute(p).make_preferred().native());
#else
        return p;
#endif
    }

private:
    fs::path path_;
};

// Since 131 is odd, each full run of 256 bytes holds every value once, and i / 256 shifts the next
// run by one: byte 0 is 0, byte 256 is 1, byte 4096 is 16. Swapped pages therefore show up. The
// sequence repeats after 65536 bytes.
std::vector<std::uint8_t> pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 131 + i / 256) & 0xFF);
    return bytes;
}

// Returns void because ASSERT_TRUE needs it; a failure leaves only this helper, not the calling
// test. The stream is closed on return, so the caller can open the file at once.
void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(TempDir::io_path(path), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

std::vector<std::uint8_t> contents(const MappedFile& file) {
    return {file.bytes().begin(), file.bytes().end()};
}

TEST(MappedFileTest, GivesTheWholeFile) {
    struct Case {
        fs::path name;
        std::size_t size;
    };
    // The sizes sit around page limits: with 4096-byte pages, 4096 fills one exactly and 12289
    // puts a single byte in a fourth. The last two names need more than ASCII.
    const Case cases[] = {
        {"empty.dwg", 0},    {"one.dxf", 1},
        {"page.dwg", 4096},  {"pages.dwg", 3 * 4096 + 1},
        {u8"图纸.dxf", 777}, {u8"résumé ✓.dwg", 70000},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const fs::path path = dir.path() / c.name;
        const auto bytes = pattern(c.size);
        write_file(path, bytes);
        auto result = MappedFile::open(path);
        ASSERT_TRUE(std::holds_alternative<MappedFile>(result))
            << c.size << ": " << std::get<MappedFileError>(result).message;
        const auto& file = std::get<MappedFile>(result);
        EXPECT_EQ(file.size(), c.size);
        EXPECT_EQ(file.empty(), c.size == 0);
        EXPECT_EQ(contents(file), bytes) << c.size;
        // An empty file opens successfully but has no mapping behind it.
        EXPECT_EQ(file.is_mapped(), c.size > 0) << c.size;
    }
}

TEST(MappedFileTest, PathBeyond260Units) {
    TempDir dir;
    // Each folder name is 52 UTF-16 units on Windows, so six of them with separators add 318, past
    // the 300 asserted below. Each single name stays under the usual limit of 255.
    fs::path folder = dir.path();
    for (int i = 0; i < 6; ++i)
        folder /= std::u8string(50, static_cast<char8_t>(u8'a' + i)) + u8"_图";
    fs::create_directories(TempDir::io_path(folder));
    const fs::path path = folder / u8"图纸.dxf";
    ASSERT_GT(path.native().size(), 300u);
    const auto bytes = pattern(5000);
    write_file(path, bytes);
    // The path is passed without the extended prefix, so MappedFile::open has to cope with its
    // length itself.
    auto result = MappedFile::open(path);
    ASSERT_TRUE(std::holds_alternative<MappedFile>(result)) << std::get<MappedFileError>(result).message;
    EXPECT_EQ(contents(std::get<MappedFile>(result)), bytes);
}

TEST(MappedFileTest, FailuresCarryTheSystemError) {
#if defined(_WIN32)
    const int not_found = 2, path_not_found = 3, folder = 5;  // the system's error numbers
#else
    // POSIX uses ENOENT for both a missing file and a missing parent folder, while Windows tells
    // them apart.
    const int not_found = ENOENT, path_not_found = ENOENT, folder = EISDIR;
#endif
    TempDir dir;
    fs::create_directories(dir.path() / "folder.dwg");
    struct Case {
        fs::path path;
        int os_code;
    };
    const Case cases[] = {
        {dir.path() / "missing.dwg", not_found},
        {dir.path() / u8"缺少" / "missing.dxf", path_not_found},
        {dir.path() / "folder.dwg", folder},
    };
    for (const auto& c : cases) {
        const auto result = MappedFile::open(c.path);
        ASSERT_TRUE(std::holds_alternative<MappedFileError>(result)) << c.path;
        const auto& error = std::get<MappedFileError>(result);
        EXPECT_EQ(error.os_code, c.os_code) << c.path;
        EXPECT_EQ(error.message, os_error_message(c.os_code)) << c.path;
        EXPECT_FALSE(error.message.empty());
        // Windows ends its system messages with a line break, which must not reach the caller.
        EXPECT_NE(error.message.back(), '\n');
        EXPECT_NE(error.message.back(), '\r');
    }
}

TEST(MappedFileTest, OpensWhileAnotherHolderWrites) {
    TempDir dir;
    const fs::path path = dir.path() / "busy.dxf";
    const auto bytes = pattern(10000);
    write_file(path, bytes);
    // Append mode leaves the bytes already written in place. The writer stays open across
    // MappedFile::open, which on Windows succeeds only if the open shares write access.
    std::ofstream writer(TempDir::io_path(path), std::ios::binary | std::ios::app);
    ASSERT_TRUE(writer.is_open());
    auto result = MappedFile::open(path);
    ASSERT_TRUE(std::holds_alternative<MappedFile>(result)) << std::get<MappedFileError>(result).message;
    EXPECT_EQ(contents(std::get<MappedFile>(result)), bytes);
}

TEST(MappedFileTest, MovesKeepTheView) {
    TempDir dir;
    const fs::path path = dir.path() / "move.dwg";
    const auto bytes = pattern(9000);
    write_file(path, bytes);
    MappedFile mapped = std::get<MappedFile>(MappedFile::open(path));
    MappedFile held = MappedFile::from_bytes(pattern(300));

    MappedFile moved(std::move(mapped));
    // A file that was moved from reads as empty, so it no longer shows the view that moved took
    // over.
    EXPECT_TRUE(mapped.empty());
    EXPECT_EQ(contents(moved), bytes);

    MappedFile target = MappedFile::from_bytes({1, 2, 3});
    // Assignment is tried over a target that already holds bytes, first with bytes in memory and
    // then with a mapping, so both the old content and the kind of storage must be replaced.
    target = std::move(held);
    EXPECT_FALSE(target.is_mapped());
    EXPECT_EQ(contents(target), pattern(300));
    target = std::move(moved);
    EXPECT_TRUE(target.is_mapped());
    EXPECT_EQ(contents(target), bytes);
}

// Bytes read into memory have no pages to hand back: handing them back leaves every byte.
TEST(MappedFileTest, BytesInMemoryKeepTheirPages) {
    MappedFile file = MappedFile::from_bytes(pattern(3 * 65536));
    MappedPages pages = file.pages();
    pages.release_before(file.size());
    EXPECT_EQ(pages.released(), 0u);
    EXPECT_EQ(contents(file), pattern(3 * 65536));
}

#if defined(__linux__)
// The resident memory of the mapping that starts at `base`, in bytes, from /proc/self/smaps.
std::size_t mapped_file_resident_bytes(const void* base) {
    std::FILE* in = std::fopen("/proc/self/smaps", "r");
    // With no smaps to read the result is 0, which fails the lower limit the test sets before it
    // releases anything.
    if (in == nullptr) return 0;
    char line[512];
    char start[32];
    // A mapping's header line starts with its address in plain hex and a dash. Including the dash
    // stops a longer address with the same leading digits from matching.
    std::snprintf(start, sizeof(start), "%lx-", reinterpret_cast<unsigned long>(base));
    // Every mapping has its own Rss line, so only the first one after the matching header counts.
    bool inside = false;
    std::size_t kib = 0;
    while (std::fgets(line, sizeof(line), in) != nullptr) {
        if (std::strncmp(line, start, std::strlen(start)) == 0) {
            inside = true;
        } else if (inside && std::sscanf(line, "Rss: %zu kB", &kib) == 1) {
            break;
        }
    }
    std::fclose(in);
    return kib * 1024;
}

// Pages handed back leave the process's memory, only whole ones and only once, and the bytes read
// the same afterwards (read back from the file), also through the file the mapping moved into.
TEST(MappedFileTest, PagesHandedBackLeaveMemoryAndKeepTheBytes) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // 64 whole pages and a partial one, so the end of the file does not fall on a page boundary.
    const std::size_t size = 64 * page + 100;
    TempDir dir;
    const fs::path path = dir.path() / "pages.dxf";
    const auto bytes = pattern(size);
    write_file(path, bytes);
    MappedFile opened = std::get<MappedFile>(MappedFile::open(path));
    // Taken before the move on the next line, so it must go on working when opened no longer holds
    // the mapping.
    MappedPages pages = opened.pages();
    const MappedFile file(std::move(opened));
    ASSERT_TRUE(file.is_mapped());
    // Reading every byte also brings the pages into memory; without that there would be nothing to
    // measure leaving.
    EXPECT_EQ(contents(file), bytes);
    const std::size_t all = mapped_file_resident_bytes(file.data());
    ASSERT_GE(all, 60 * page);

    struct Step {
        std::size_t end;
        std::size_t released;
    };
    // The steps run in order on one object, and released never shrinks. With 4096-byte pages the
    // file has 262244 bytes: an end of 262243 rounds down to 262144, while an end past the file is
    // held to 262244.
    const Step steps[] = {
        {0, 0},                    // nothing read yet
        {page - 1, 0},             // a page not read to its end stays
        {3 * page + 5, 3 * page},  // whole pages only
        {2 * page, 3 * page},      // never back
        {40 * page, 40 * page},    //
        {size - 1, 64 * page},     // the partial last page stays while it is read
        {size + 1000, size},       // the end of the file takes the last page
    };
    for (const Step& step : steps) {
        pages.release_before(step.end);
        EXPECT_EQ(pages.released(), step.released) << step.end;
        if (step.end == 40 * page) {
            // Forty pages have been handed back by now; the limit allows one page of slack.
            EXPECT_LE(mapped_file_resident_bytes(file.data()), all - 39 * page);
        }
    }
    // Measured before the contents are compared, because that read brings the pages back in.
    EXPECT_LE(mapped_file_resident_bytes(file.data()), page);
    EXPECT_EQ(contents(file), bytes);
}
#endif

TEST(BufferedInputTest, HoldsEachPartOfTheFileAtItsOffset) {
    // A reader keeps a part of what it holds at each fill (none, half, all): what is held must be
    // the file's bytes at the offset given, the buffer growing only while the part kept fills it.
    struct Case {
        std::size_t size;
        std::size_t block;
    };
    // The blocks run from a single byte to more than the whole file, and one file is empty.
    const Case cases[] = {{0, 16},       {1, 1},           {5, 16},          {4096, 7},
                          {70000, 4096}, {70000, 1 << 20}, {3 * 4096 + 1, 1}};
    TempDir dir;
    for (const auto& c : cases) {
        const fs::path path = dir.path() / u8"图纸.dxf";
        const auto bytes = pattern(c.size);
        write_file(path, bytes);
        auto opened = open_file_source(path);
        ASSERT_TRUE(std::holds_alternative<FileSource>(opened)) << std::get<MappedFileError>(opened).message;
        // A regular file's size is known on opening, even when it is 0.
        EXPECT_EQ(std::get<FileSource>(opened).size, std::optional<std::uint64_t>(c.size));
        BufferedInput input(std::move(std::get<FileSource>(opened).source), c.block);
        std::size_t fills = 0;
        for (std::size_t keep_kind = 0; !input.ended(); ++keep_kind) {
            // Stops the test if fill makes no progress, instead of looping for ever.
            ASSERT_LT(++fills, 3 * c.size + 10) << c.size;
            // This is the position from which held bytes are kept, so it counts the bytes dropped
            // from the front. With 10 bytes held, 0 keeps them all, 5 keeps the last five and 10
            // keeps none.
            const std::size_t keep = keep_kind % 3 == 0   ? 0
                                     : keep_kind % 3 == 1 ? input.size() / 2
                                                          : input.size();
            // Worked out before fill changes the input: dropping bytes from the front moves the
            // offset forward by the same number.
            const std::uint64_t offset = input.offset() + keep;
            const std::size_t held = input.size() - keep;
            input.fill(keep);
            ASSERT_EQ(input.offset(), offset) << c.size;
            ASSERT_GE(input.size(), held) << c.size;
            const std::uint64_t end = input.offset() + input.size();
            // Has to hold before the comparison below, which would otherwise run past the end of
            // the pattern.
            ASSERT_LE(end, std::uint64_t{c.size}) << c.size;
            EXPECT_TRUE(std::equal(input.data(), input.data() + input.size(), bytes.begin() + offset))
                << c.size;
            // A short fill is the end of the file.
            if (!input.ended()) {
                EXPECT_GE(input.size(), std::min(c.block, c.size)) << c.size;
            }
        }
        EXPECT_EQ(input.offset() + input.size(), c.size) << c.size;
        EXPECT_FALSE(input.error());
        // Once the end is reached, a further fill returns false.
        EXPECT_FALSE(input.fill(0));
        // Read again from the start.
        ASSERT_FALSE(input.restart());
        EXPECT_EQ(input.offset(), 0u);
        EXPECT_EQ(input.size(), 0u);
        // Dropping nothing at each fill makes the buffer grow until it holds the whole file, so
        // data() can be compared with all the bytes at once.
        while (input.fill(0)) {
        }
        EXPECT_EQ(std::vector<std::uint8_t>(input.data(), input.data() + input.size()), bytes) << c.size;
    }
}

TEST(BufferedInputTest, OpenFailuresAreThoseOfTheMappedFile) {
    TempDir dir;
    fs::create_directories(dir.path() / "folder.dxf");
    for (const fs::path& path :
         {dir.path() / "missing.dxf", dir.path() / u8"缺少" / "missing.dxf", dir.path() / "folder.dxf"}) {
        // Both ways of opening are compared with each other, so no error numbers for the platform
        // are needed here.
        const auto mapped = MappedFile::open(path);
        const auto opened = open_file_source(path);
        ASSERT_TRUE(std::holds_alternative<MappedFileError>(mapped)) << path;
        ASSERT_TRUE(std::holds_alternative<MappedFileError>(opened)) << path;
        EXPECT_EQ(std::get<MappedFileError>(opened).os_code, std::get<MappedFileError>(mapped).os_code)
            << path;
        EXPECT_EQ(std::get<MappedFileError>(opened).message, std::get<MappedFileError>(mapped).message)
            << path;
    }
}

#if !defined(_WIN32)
TEST(MappedFileTest, StreamIsReadWithoutAMapping) {
    TempDir dir;
    const fs::path path = dir.path() / "pipe.dxf";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    const auto bytes = pattern(200000);
    // Opening a pipe normally waits for the other end, so writing and reading need separate
    // threads. The 200000 bytes are also more than a Linux pipe holds by default, so the reader
    // has to read repeatedly.
    std::thread writer([&] {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    });
    auto result = MappedFile::open(path);
    // Joined before the assertion, since a failed one leaves the test and destroying a thread that
    // is still joinable ends the program.
    writer.join();
    ASSERT_TRUE(std::holds_alternative<MappedFile>(result)) << std::get<MappedFileError>(result).message;
    const auto& file = std::get<MappedFile>(result);
    // A pipe cannot be mapped, so its bytes must have been read into memory.
    EXPECT_FALSE(file.is_mapped());
    EXPECT_EQ(contents(file), bytes);
}
#endif

}  // namespace
}  // namespace cad::platform
