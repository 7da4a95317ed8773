/*
 * Checks the small platform layer: number formatting, environment variables, perf output,
 * appending to files, process id, timing, system error texts and, on Windows, text and path
 * conversion. Most tests run a table of inputs through one function and compare exact results.
 * Several touch state shared by the whole process, namely the locales, the environment and
 * standard error, so they save or clear what they change. Text is UTF-8 on the caller's side
 * throughout, including in variable names and values.
 */
#include "core/platform/environment.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <locale>
#include <optional>
#include <sstream>
#include <string>

namespace cad::platform {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line ends as they are on disk, so a CR LF written on Windows would show up in
// the comparison. A file that cannot be opened reads as an empty string.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(EnvironmentTest, FormatsMillisecondsWithOneDecimal) {
    struct Case {
        double ms;
        const char* expected;
    };
    // Rounding can carry through the digits, as 99.96 to 100.0, and large values must stay in
    // plain notation without an exponent or grouping.
    const Case cases[] = {
        {0.0, "0.0"},     {12.34, "12.3"}, {12.36, "12.4"},           {0.04, "0.0"},
        {99.96, "100.0"}, {7.0, "7.0"},    {1234567.89, "1234567.9"}, {1e15, "1000000000000000.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_ms(c.ms), c.expected) << c.ms;
}

// A numeric punctuation with a decimal comma and grouping, as many locales have.
struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The string holds one character of value 3, meaning groups of three digits; with this facet a
    // stream would print 1234.56 to one decimal as 1.234,6.
    std::string do_grouping() const override { return "\3"; }
};

TEST(EnvironmentTest, FormatIgnoresTheLocale) {
    // The locale takes ownership of the facet and deletes it with its last copy, so there is no
    // delete here.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    const char* c_locales[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "German_Germany.1252"};
    // The result is copied because a later setlocale call may overwrite the buffer it points to.
    const std::string previous_c = std::setlocale(LC_ALL, nullptr);
    // Stops at the first locale the machine has. If none is installed, the C locale stays as it
    // was and only the C++ one is put to the test.
    for (const char* name : c_locales)
        if (std::setlocale(LC_ALL, name) != nullptr) break;
    const std::string text = format_ms(1234.56);
    // Both locales are put back before the comparison, so that a failure report is not formatted
    // with the test's punctuation.
    std::setlocale(LC_ALL, previous_c.c_str());
    std::locale::global(previous);
    EXPECT_EQ(text, "1234.6");
}

TEST(EnvironmentTest, VariablesInUtf8) {
    struct Case {
        const char* name;
        std::optional<std::string> value;  // nothing: not set
    };
    // An empty value must read back as set but empty, distinct from a variable that is not set.
    // The last name holds the UTF-8 bytes of U+540D, so names are converted as well as values.
    const Case cases[] = {
        {"CAD_TEST_PLAIN", "abc"},
        {"CAD_TEST_EMPTY", ""},
        {"CAD_TEST_WIDE", "C:\\图纸\\résumé ✓.dwg"},
        {"CAD_TEST_UNSET", std::nullopt},
        {"CAD_TEST_\xE5\x90\x8D", "name"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(set_environment_variable(c.name, c.value)) << c.name;
        EXPECT_EQ(environment_variable(c.name), c.value) << c.name;
        // Clearing each variable both tests removal and leaves the environment clean for later
        // tests.
        set_environment_variable(c.name, std::nullopt);
        EXPECT_EQ(environment_variable(c.name), std::nullopt) << c.name;
    }
    EXPECT_EQ(environment_variable(""), std::nullopt);
    // The explicit length keeps the zero byte inside the name; taken as a C string it would shrink
    // to "A".
    EXPECT_EQ(environment_variable(std::string_view("A\0B", 3)), std::nullopt);
    // An equals sign separates name from value in the environment block, so it cannot be part of
    // this name.
    EXPECT_FALSE(set_environment_variable("A=B", "x"));
}

TEST(EnvironmentTest, PerfIsOnWhenSetToAnyValue) {
    const auto saved = environment_variable("PERF");
    struct Case {
        std::optional<std::string> value;
        bool enabled;
    };
    // Only presence counts, so "0" and "false" switch it on too. The first row expects off and the
    // next on, so an answer remembered from the first call would fail.
    const Case cases[] = {{std::nullopt, false}, {"", true}, {"0", true}, {"1", true}, {"false", true}};
    for (const auto& c : cases) {
        ASSERT_TRUE(set_environment_variable("PERF", c.value));
        EXPECT_EQ(perf_enabled(), c.enabled) << c.value.value_or("(unset)");
    }
    set_environment_variable("PERF", saved);
}

TEST(EnvironmentTest, PerfLineGoesToStandardErrorWithALineBreak) {
    testing::internal::CaptureStderr();
    write_perf_line("[perf] dwg-read header=1.5ms sections=3 pages=4");
    write_perf_line("[perf] dwg-read total=2.0ms");
    const std::string text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(text, "[perf] dwg-read header=1.5ms sections=3 pages=4\n[perf] dwg-read total=2.0ms\n");
}

TEST(EnvironmentTest, AppendsLinesCreatingTheFile) {
    // The process id in the folder name keeps test runs going on at the same time apart.
    const fs::path dir = fs::temp_directory_path() / ("cad_env_" + std::to_string(process_id()));
    fs::create_directories(dir);
    struct Case {
        fs::path path;
        bool ok;
    };
    // Only the file itself is created: a missing parent folder is a failure, and so is a path that
    // names a folder.
    const Case cases[] = {
        {dir / "perf.log", true},
        {dir / u8"日志 ✓.log", true},
        {dir / "missing folder" / "perf.log", false},
        {dir, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(append_line_to_file(c.path, "core stage=read ms=12 pid=7"), c.ok) << c.path;
        // The second call must add to the file the first one created, not replace its content.
        EXPECT_EQ(append_line_to_file(c.path, "core stage=retain_model ms=0 pid=7"), c.ok) << c.path;
        if (c.ok) {
            EXPECT_EQ(read_all(c.path), "core stage=read ms=12 pid=7\ncore stage=retain_model ms=0 pid=7\n");
        }
    }
    // The error_code overload keeps a failed cleanup from throwing out of the test.
    std::error_code ec;
    fs::remove_all(dir, ec);
}

TEST(EnvironmentTest, ProcessIdAndStopwatch) {
    EXPECT_NE(process_id(), 0u);
    EXPECT_EQ(process_id(), process_id());
    const Stopwatch watch;
    const double first = watch.elapsed_ms();
    EXPECT_GE(first, 0.0);
    EXPECT_GE(watch.elapsed_ms(), first);
    // The macro's arguments may be evaluated in either order, so the whole-millisecond reading can
    // be the later one; the added 1 leaves room for that.
    EXPECT_LE(watch.elapsed_whole_ms(), static_cast<std::uint64_t>(watch.elapsed_ms()) + 1);
}

TEST(EnvironmentTest, SystemErrorTexts) {
    for (const int code : {1, 2, 5, 13}) {
        const std::string text = os_error_message(code);
        EXPECT_FALSE(text.empty()) << code;
        // System texts can end in a line break, as those of FormatMessage on Windows do, and it
        // must be gone for use within a single line.
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << code;
    }
}

#if defined(_WIN32)
TEST(EnvironmentTest, WideConversions) {
    struct Case {
        std::wstring wide;
        std::string utf8;
    };
    // The pair D834 DD1E is one character, U+1D11E, and takes four UTF-8 bytes. The literals
    // around "b" are split because a hex escape would otherwise swallow the b as another digit.
    const Case cases[] = {
        {L"abc", "abc"},
        {L"\x56FE\x7EB8", "\xE5\x9B\xBE\xE7\xBA\xB8"},
        {L"\xD834\xDD1E", "\xF0\x9D\x84\x9E"},
        {L"a\xD834"
         L"b",
         "a\xEF\xBF\xBD"
         "b"},  // a lone surrogate becomes U+FFFD
        {L"\xDD1E", "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wide_to_utf8(c.wide), c.utf8);
    EXPECT_EQ(utf8_to_wide("\xE5\x9B\xBE\xF0\x9D\x84\x9E"), L"\x56FE\xD834\xDD1E");
    // C0 80 is an overlong form that UTF-8 forbids; each of its two bytes gives a replacement
    // character of its own.
    EXPECT_EQ(utf8_to_wide("a\xC0\x80"), L"a\xFFFD\xFFFD");
}

TEST(EnvironmentTest, ExtendedLengthPaths) {
    struct Case {
        std::wstring path;
        std::wstring expected;
    };
    const Case cases[] = {
        {L"C:\\a\\b.dwg", L"\\\\?\\C:\\a\\b.dwg"},
        {L"C:/a/./c/../b.dwg", L"\\\\?\\C:\\a\\b.dwg"},
        {L"\\\\server\\share\\b.dwg", L"\\\\?\\UNC\\server\\share\\b.dwg"},
        {L"\\\\?\\C:\\x.dwg", L"\\\\?\\C:\\x.dwg"},
        {L"\\\\.\\NUL", L"\\\\.\\NUL"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(extended_length_path(c.path), c.expected);
}
#endif

}  // namespace
}  // namespace cad::platform
