// Outside files: the paths a drawing names that are never opened as written, the files looked for,
// and the kinds of file that are read (regular files of a local disk, within their limit) or refused
// (folders, devices, FIFOs, sockets, the kernel's files) without being read.

#include "core/platform/outside_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/platform/environment.h"

#if !defined(_WIN32)
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace cad::platform {
namespace {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed at the end of the test.
class OutsideFolder {
public:
    OutsideFolder() {
        static int counter = 0;
        path_ = fs::temp_directory_path() /
                ("cad_outside_" + std::to_string(process_id()) + "_" + std::to_string(++counter));
        fs::create_directories(path_);
    }
    ~OutsideFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

    fs::path write(const std::string& name, const std::string& bytes) const {
        const fs::path file = path_ / name;
        std::ofstream out(file, std::ios::binary);
        out << bytes;
        return file;
    }

private:
    fs::path path_;
};

TEST(OutsideFile, PathsThatAreNeverOpenedAsWritten) {
    struct Case {
        const char* written;
        bool refused;
    };
    const Case cases[] = {
        {"\\\\server\\share\\pic.png", true},
        {"//server/share/pic.png", true},
        {"\\/server/pic.png", true},
        {"\\\\?\\C:\\pics\\pic.png", true},
        {"\\\\.\\PhysicalDrive0", true},
        {"\\??\\C:\\pic.png", true},
        {"http://host/pic.png", true},
        {"file:///pictures/pic.png", true},
        {"ftp:pic.png", true},
        {"pic.png:stream", true},
        {"C:\\pics\\CON.png", true},
        {"lpt1", true},
        {"NUL", true},
        {"", true},
        {"C:\\pics\\pic.png", false},
        {"pics/pic.png", false},
        {"../pic.png", false},
        {"/srv/pics/pic.png", false},
        {"console.png", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(refused_outside_path(c.written).has_value(), c.refused);
    }
}

// An absolute folder of this system.
#ifdef _WIN32
constexpr std::string_view OUTSIDE_ROOT = "C:/";
#else
constexpr std::string_view OUTSIDE_ROOT = "/";
#endif

TEST(OutsideFile, FilesAreLookedForAsWrittenThenBesideTheDrawing) {
    const std::string root(OUTSIDE_ROOT);
    const fs::path folder = fs::path(root + "drawings") / "site";
    const std::string plan = root + "drawings/site/plan.dxf";
    const std::string absolute = root + "srv/pics/pic.png";
    struct Case {
        std::string written;
        std::vector<fs::path> expected;
    };
    const Case cases[] = {
        {"pics/pic.png", {folder / "pics/pic.png", folder / "pic.png"}},
        {absolute, {absolute, folder / "pic.png"}},
        {"pic.png", {folder / "pic.png"}},
        // A network path only by its name beside the drawing.
        {"//server/share/pic.png", {folder / "pic.png"}},
        {"http://host/a/pic.png", {folder / "pic.png"}},
        {"\\\\server\\CON", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(outside_file_candidates(c.written, plan), c.expected);
    }
    // Without the drawing's path only an absolute path is tried.
    EXPECT_EQ(outside_file_candidates("pic.png", ""), std::vector<fs::path>{});
    EXPECT_EQ(outside_file_candidates(absolute, ""), std::vector<fs::path>{absolute});
}

TEST(OutsideFile, TheSearchFoldersOfTheSettingsAreTriedLastInOrder) {
    const std::string root(OUTSIDE_ROOT);
    const fs::path folder = fs::path(root + "drawings") / "site";
    const std::string plan = root + "drawings/site/plan.dxf";
    const std::string first = root + "library";
    const std::string second = root + "support/refs";
    // A network folder, a relative folder and a URL are never searched.
    const std::vector<std::string> folders = {
        first, "\\\\server\\refs", "//server/refs", "refs", "http://host/refs", second, first};
    struct Case {
        std::string written;
        std::string drawing;
        std::vector<fs::path> expected;
    };
    const Case cases[] = {
        {"xrefs/title.dwg",
         plan,
         {folder / "xrefs/title.dwg", folder / "title.dwg", fs::path(first) / "title.dwg",
          fs::path(second) / "title.dwg"}},
        {"\\\\server\\share\\title.dwg",
         plan,
         {folder / "title.dwg", fs::path(first) / "title.dwg", fs::path(second) / "title.dwg"}},
        // Without the drawing's path the search folders still are.
        {"title.dwg", "", {fs::path(first) / "title.dwg", fs::path(second) / "title.dwg"}},
        {"C:\\refs\\NUL.dwg", plan, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(outside_file_candidates(c.written, c.drawing, folders), c.expected);
    }
}

// What reading one kind of file gives: its bytes, or the refusal.
struct OutsideKindCase {
    std::string name;
    fs::path file;
    std::optional<OutsideFileRefusal> refusal;  // none: read
    std::string bytes;                          // when read
};

void expect_outside_read(const OutsideKindCase& c) {
    SCOPED_TRACE(c.name);
    const auto start = std::chrono::steady_clock::now();
    const auto read = read_outside_file(c.file, 1 << 20);
    // A file refused is not read: a FIFO without a writer or a device that never ends would hold
    // the read for good.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    if (!c.refusal) {
        const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&read);
        ASSERT_NE(bytes, nullptr) << std::get<OutsideFileError>(read).message;
        EXPECT_EQ(std::string(bytes->begin(), bytes->end()), c.bytes);
        return;
    }
    const auto* error = std::get_if<OutsideFileError>(&read);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->refusal, *c.refusal) << error->message;
    EXPECT_FALSE(error->message.empty());
}

TEST(OutsideFile, OnlyRegularFilesOfALocalDiskAreRead) {
    OutsideFolder folder;
    std::vector<OutsideKindCase> cases = {
        {"a regular file", folder.write("pic.png", "picture"), std::nullopt, "picture"},
        {"an empty file", folder.write("empty.png", ""), std::nullopt, ""},
        {"no such file", folder.path() / "missing.png", OutsideFileRefusal::Missing, ""},
        {"below a file", folder.path() / "pic.png" / "inner.png", OutsideFileRefusal::Missing, ""},
        {"a folder", folder.path(), OutsideFileRefusal::NotAllowed, ""},
    };
#if !defined(_WIN32)
    const fs::path fifo = folder.path() / "fifo.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    cases.push_back({"a FIFO without a writer", fifo, OutsideFileRefusal::NotAllowed, ""});
    const fs::path socket_file = folder.path() / "socket.png";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socket_file.native().size(), sizeof(address.sun_path));
    std::copy(socket_file.native().begin(), socket_file.native().end(), address.sun_path);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    cases.push_back({"a socket", socket_file, OutsideFileRefusal::NotAllowed, ""});
    fs::create_symlink(folder.path() / "pic.png", folder.path() / "link.png");
    cases.push_back({"a link to a regular file", folder.path() / "link.png", std::nullopt, "picture"});
    for (const char* device : {"/dev/null", "/dev/zero", "/dev/urandom"})
        cases.push_back({device, device, OutsideFileRefusal::NotAllowed, ""});
#if defined(__linux__)
    // The kernel's files: regular by their status, of size 0 (or a page) whatever they give.
    for (const char* kernel : {"/proc/self/pagemap", "/proc/self/mem", "/proc/self/status", "/proc/kcore",
                               "/sys/kernel/mm/transparent_hugepage/enabled", "/sys/power/state"}) {
        if (fs::exists(kernel)) cases.push_back({kernel, kernel, OutsideFileRefusal::NotAllowed, ""});
    }
    fs::create_symlink("/proc/self/pagemap", folder.path() / "pagemap.png");
    cases.push_back({"a link into /proc", folder.path() / "pagemap.png", OutsideFileRefusal::NotAllowed, ""});
#endif
#endif
    for (const OutsideKindCase& c : cases)
        expect_outside_read(c);
#if !defined(_WIN32)
    ::close(listener);
#endif
}

TEST(OutsideFile, ReadsUpToItsLimit) {
    OutsideFolder folder;
    struct Case {
        std::size_t size;
        std::uint64_t limit;
        bool read;
    };
    const Case cases[] = {
        {0, 0, true},         {1, 0, false},         {100, 100, true},        {101, 100, false},
        {70000, 70000, true}, {70001, 70000, false}, {200000, 1 << 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, limit " + std::to_string(c.limit));
        const fs::path file = folder.write("file.bin", std::string(c.size, 'x'));
        const auto read = read_outside_file(file, c.limit);
        if (c.read) {
            ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(read));
            EXPECT_EQ(std::get<std::vector<std::uint8_t>>(read).size(), c.size);
        } else {
            ASSERT_TRUE(std::holds_alternative<OutsideFileError>(read));
            EXPECT_EQ(std::get<OutsideFileError>(read).refusal, OutsideFileRefusal::TooLarge);
            EXPECT_EQ(std::get<OutsideFileError>(read).message, outside_file_limit_text(c.limit));
        }
    }
}

// The count is of the bytes the reads give back: a file that claims less than it gives is refused
// once it passes its limit, without asking for more than the limit and one byte; one that claims
// more than it gives is what it gives.
TEST(OutsideFile, TheLimitCountsBytesReadWhateverSizeIsClaimed) {
    struct Case {
        const char* name;
        std::uint64_t claimed;
        std::uint64_t gives;  // bytes the reads give before the end; UINT64_MAX: never ends
        std::uint64_t limit;
        bool read;
    };
    constexpr std::uint64_t ENDLESS = std::numeric_limits<std::uint64_t>::max();
    const Case cases[] = {
        {"claims nothing, never ends", 0, ENDLESS, 1 << 20, false},
        {"claims nothing, gives the limit", 0, 300000, 300000, true},
        {"claims nothing, gives one past the limit", 0, 300001, 300000, false},
        {"claims a page, gives more", 4096, 5000000, 1 << 20, false},
        {"claims more than it gives", 500, 10, 1 << 20, true},
        {"claims more than the limit", 2000, 0, 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint64_t given = 0;
        const auto read = detail::read_within_limit(
            c.claimed, c.limit, [&](std::uint8_t* at, std::size_t count, std::string&) {
                const std::uint64_t n = std::min<std::uint64_t>(count, c.gives - given);
                std::fill(at, at + n, std::uint8_t{7});
                given += n;
                return static_cast<std::int64_t>(n);
            });
        EXPECT_LE(given, c.limit + 1);
        if (c.read) {
            ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(read));
            EXPECT_EQ(std::get<std::vector<std::uint8_t>>(read).size(), c.gives);
        } else {
            ASSERT_TRUE(std::holds_alternative<OutsideFileError>(read));
            EXPECT_EQ(std::get<OutsideFileError>(read).refusal, OutsideFileRefusal::TooLarge);
        }
    }
    // A failing read is told with its text.
    const auto failed = detail::read_within_limit(0, 100, [](std::uint8_t*, std::size_t, std::string& error) {
        error = "I/O error";
        return std::int64_t{-1};
    });
    ASSERT_TRUE(std::holds_alternative<OutsideFileError>(failed));
    EXPECT_EQ(std::get<OutsideFileError>(failed).refusal, OutsideFileRefusal::Unreadable);
    EXPECT_EQ(std::get<OutsideFileError>(failed).message, "I/O error");
}

}  // namespace
}  // namespace cad::platform
