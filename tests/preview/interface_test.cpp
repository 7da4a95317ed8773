/*
 * Checks the preview interface from the caller's side: status codes, what is written to the out
 * pointer, the calling thread's last error text, snapshot getters, progress calls and the timing
 * log. A call to `preview_open_drawing` runs a job and turns its result into a status, so the
 * tests swap that job for small functions returning either an error string or a `PreviewSnapshot`.
 * The swapped job, the injected fault and the settings of the DWG reader are shared state outside
 * the tests, so each must be set before the open that uses it. Scope guards undo the first two. A
 * snapshot handed out by an open belongs to the test, which releases it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/platform/environment.h"
#include "core/platform/work_pool.h"
#include "core/preview/preview.h"
#include "core/preview/preview_snapshot.h"
#include "core/preview/worker.h"
#include "tests/preview/preview_support.h"

namespace cad {
namespace {

using namespace testing_preview;

// A non-null marker that is only compared, never dereferenced. It tells an out pointer the call
// left alone from one it set to null, which a null start value could not show.
PreviewSnapshot* const UNTOUCHED = reinterpret_cast<PreviewSnapshot*>(std::uintptr_t{0x1234});

// The job of the override seam: the path it received, as the failure message.
PreviewBuildResult echo_path(const std::string& path, PreviewProgressCallback) {
    // The string becomes the error alternative of the result, so the open ends with -3 and the
    // last error shows the path exactly as the job received it in UTF-8.
    return path;
}

// The success alternative with nothing in it: enough for an open to return 0 and a non-null handle
// without reading a file.
PreviewBuildResult empty_snapshot(const std::string&, PreviewProgressCallback) {
    return PreviewSnapshot{};
}

// Installs the job for one scope, so an ASSERT that leaves the test early still removes it. The
// destructor clears the override rather than restoring an earlier one, so two of these must not
// overlap.
struct JobOverride {
    explicit JobOverride(PreviewJobOverride job) { set_preview_job_override_for_testing(job); }
    ~JobOverride() { set_preview_job_override_for_testing(nullptr); }
};

// The same guard for an injected fault, with the same limit on overlapping. `code` is the system
// error number for faults that report one, as the WorkerStart case shows.
struct Fault {
    Fault(PreviewFault fault, int code = 0) { set_preview_fault_for_testing(fault, code); }
    ~Fault() { set_preview_fault_for_testing(PreviewFault::None); }
};

TEST(PreviewInterface, OpenArgumentsAndPathLength) {
    struct Case {
        const char* name;
        std::size_t units;  // path length; SIZE_MAX for a null path
        bool null_out;
        std::int32_t status;
        bool out_written;
        const char* text;
    };
    const std::size_t NO_PATH = static_cast<std::size_t>(-1);
    // The null cases return -1 before `out` is touched; from then on a failed open sets it to
    // null. The length limit lies between the rows: 32767 units reach the job, which fails with -3
    // and echoes the path, while 32768 are refused with -2 and the job's echo never appears.
    const std::vector<Case> cases = {
        {"null path", NO_PATH, false, -1, false, "Invalid argument"},
        {"null out", 4, true, -1, false, "Invalid argument"},
        {"32767 units", 32767, false, -3, true, "path"},
        {"32768 units", 32768, false, -2, true, "Path is too long"},
        {"40000 units", 40000, false, -2, true, "Path is too long"},
    };
    const JobOverride job(&echo_path);
    for (const Case& c : cases) {
        // The null-path case must not size the string by its marker, the largest `size_t`, so it
        // builds an empty one and passes null below.
        std::u16string path(c.units == NO_PATH ? 0 : c.units, u'a');
        PreviewSnapshot* out = UNTOUCHED;
        const std::int32_t status = preview_open_drawing(c.units == NO_PATH ? nullptr : units_of(path),
                                                         c.null_out ? nullptr : &out, nullptr);
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(out, c.out_written ? nullptr : UNTOUCHED) << c.name;
        // "path" stands for the echoed path itself, `units` letters long, which is too long to
        // write in the table.
        if (std::string(c.text) == "path") {
            EXPECT_EQ(last_error_utf8(), std::string(c.units, 'a')) << c.name;
        } else {
            EXPECT_EQ(last_error_utf8(), c.text) << c.name;
        }
    }
}

TEST(PreviewInterface, UnpairedSurrogatesBecomeReplacementCharacters) {
    const JobOverride job(&echo_path);
    // 0xD800 is followed by a letter and 0xDC00 has no high half before it, so each is unpaired.
    // 0xD83D and 0xDE00 form a valid pair, which must survive as one four-byte character.
    const std::u16string path = {
        u'a', char16_t(0xD800), u'b', char16_t(0xDC00), char16_t(0xD83D), char16_t(0xDE00)};
    PreviewSnapshot* out = nullptr;
    EXPECT_EQ(preview_open_drawing(units_of(path), &out, nullptr), -3);
    // The literal is split before "b" because a hex escape takes every hex digit that follows:
    // "\xBDb" would be read as one escape. EF BF BD is U+FFFD in UTF-8, and F0 9F 98 80 is the
    // pair, U+1F600.
    EXPECT_EQ(last_error_utf8(),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD\xF0\x9F\x98\x80");
}

TEST(PreviewInterface, LastErrorIsPerThreadAndClearedBySuccess) {
    // The start value "unset" proves that the thread ran and really read an empty text.
    std::string other_thread_text = "unset";
    std::thread([&] { other_thread_text = last_error_utf8(); }).join();
    EXPECT_EQ(other_thread_text, "");

    PreviewSnapshot* out = nullptr;
    EXPECT_EQ(preview_open_drawing(nullptr, &out, nullptr), -1);
    EXPECT_EQ(last_error_utf8(), "Invalid argument");
    // A new thread still sees no error although this one has just failed, so the text is not
    // shared by the process.
    std::thread([&] { other_thread_text = last_error_utf8(); }).join();
    EXPECT_EQ(other_thread_text, "");

    const JobOverride job(&empty_snapshot);
    const std::u16string path = u"x.dxf";
    ASSERT_EQ(preview_open_drawing(units_of(path), &out, nullptr), 0);
    EXPECT_NE(out, nullptr);
    // The earlier "Invalid argument" is gone: a successful open clears the text instead of leaving
    // it for the next reader.
    EXPECT_EQ(last_error_utf8(), "");
    preview_release_snapshot(out);
}

// The getters accept a null handle: counts and handles are 0, pointers are null, and the calls
// with a status return -1.
TEST(PreviewInterface, NullHandleGetters) {
    const PreviewSnapshot* none = nullptr;
    EXPECT_EQ(preview_count_segments(none), 0u);
    EXPECT_EQ(preview_count_fills(none), 0u);
    EXPECT_EQ(preview_count_texts(none), 0u);
    EXPECT_EQ(preview_count_layers(none), 0u);
    EXPECT_EQ(preview_count_image_placements(none), 0u);
    EXPECT_EQ(preview_count_image_errors(none), 0u);
    EXPECT_EQ(preview_count_markers(none), 0u);
    EXPECT_EQ(preview_count_route_segments(none), 0u);
    EXPECT_EQ(preview_count_highlight_lines(none), 0u);
    EXPECT_EQ(preview_count_result_texts(none, 0), 0u);
    EXPECT_EQ(preview_get_segments(none), nullptr);
    EXPECT_EQ(preview_get_fills(none), nullptr);
    EXPECT_EQ(preview_get_fill_vertices(none), nullptr);
    EXPECT_EQ(preview_get_texts(none), nullptr);
    EXPECT_EQ(preview_get_text_chars(none), nullptr);
    EXPECT_EQ(preview_get_layers(none), nullptr);
    EXPECT_EQ(preview_get_layer_names(none), nullptr);
    EXPECT_EQ(preview_get_image_placements(none), nullptr);
    EXPECT_EQ(preview_get_image_pixels(none, 0), nullptr);
    EXPECT_EQ(preview_get_search_results(none), nullptr);
    EXPECT_EQ(preview_get_result_chars(none), nullptr);
    EXPECT_EQ(preview_get_search_items(none), nullptr);
    EXPECT_EQ(preview_get_result_texts(none, 0), nullptr);
    EXPECT_EQ(preview_get_markers(none), nullptr);
    EXPECT_EQ(preview_get_marker_items(none), nullptr);
    EXPECT_EQ(preview_get_route_segments(none), nullptr);
    EXPECT_EQ(preview_get_highlight_lines(none), nullptr);
    EXPECT_EQ(preview_get_text_handle(none, 0), 0u);
    EXPECT_EQ(preview_get_text_owner_handle(none, 0), 0u);
    SceneTextStyle style{};
    EXPECT_EQ(preview_get_text_style(none, 0, &style), -1);
    ReadSummary summary{};
    EXPECT_EQ(preview_get_read_summary(none, &summary), -1);
    // The 7.0 must survive: without a snapshot the extents call writes nothing, and it also
    // accepts null for the outputs the caller does not want.
    double x = 7.0;
    preview_get_extents(none, &x, nullptr, nullptr, nullptr);
    EXPECT_EQ(x, 7.0);
    preview_release_snapshot(nullptr);
}

TEST(PreviewInterface, SnapshotGettersAndTextStyles) {
    // Allocated with `new` because `preview_release_snapshot` at the end takes it over and frees
    // it.
    auto* snapshot = new PreviewSnapshot;
    snapshot->texts.resize(2);
    snapshot->texts[0].first_unit = 0;
    snapshot->texts[1].first_unit = 3;
    snapshot->text_anchors.resize(2);
    snapshot->text_anchors[1].entity_handle = 0x2A;
    snapshot->text_anchors[1].owner_handle = 0x2B;
    // Styles are looked up by the text's `first_unit`, not by its index: the entry under 3 belongs
    // to text 1, whose `first_unit` is 3. Text 0 has no entry and gets the defaults, such as width
    // 1.0.
    snapshot->text_styles[3] = SceneTextStyle{0.5, 1.0, 0.8, 0.1, 1, 2.5f};

    struct Case {
        std::uint32_t index;
        std::int32_t status;
        double horizontal;
        double width;
        std::uint32_t song;
        float fit;
    };
    const std::vector<Case> cases = {
        {0, 0, 0.0, 1.0, 0, 0.0f}, {1, 0, 0.5, 0.8, 1, 2.5f}, {2, -1, 0, 0, 0, 0.0f}};
    for (const Case& c : cases) {
        SceneTextStyle out;
        // Filling the struct with a byte pattern makes any write visible, including one to a field
        // that would otherwise happen to hold the expected value.
        std::memset(&out, 0xAB, sizeof(out));
        EXPECT_EQ(preview_get_text_style(snapshot, c.index, &out), c.status) << c.index;
        if (c.status == 0) {
            EXPECT_EQ(out.horizontal_fraction, c.horizontal);
            EXPECT_EQ(out.width_factor, c.width);
            EXPECT_EQ(out.song_flag, c.song);
            EXPECT_EQ(out.fit_width, c.fit);
        } else {
            // Nothing written.
            SceneTextStyle untouched;
            std::memset(&untouched, 0xAB, sizeof(untouched));
            EXPECT_EQ(std::memcmp(&out, &untouched, sizeof(out)), 0);
        }
    }
    EXPECT_EQ(preview_get_text_handle(snapshot, 0), 0u);
    EXPECT_EQ(preview_get_text_handle(snapshot, 1), 0x2Au);
    EXPECT_EQ(preview_get_text_owner_handle(snapshot, 1), 0x2Bu);
    // An index past the end gives 0, the same answer as text 0, which has no handle.
    EXPECT_EQ(preview_get_text_handle(snapshot, 2), 0u);
    EXPECT_EQ(preview_count_texts(snapshot), 2u);
    EXPECT_NE(preview_get_segments(snapshot), nullptr);  // empty, but not null
    EXPECT_EQ(preview_get_image_pixels(snapshot, 0), nullptr);
    EXPECT_EQ(preview_get_search_results(snapshot), nullptr);
    ReadSummary summary{};
    // Two different failures: -2 means the snapshot carries no read summary, -1 that the arguments
    // are invalid.
    EXPECT_EQ(preview_get_read_summary(snapshot, &summary), -2);
    EXPECT_EQ(preview_get_read_summary(snapshot, nullptr), -1);
    double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    preview_get_extents(snapshot, &min_x, &min_y, &max_x, &max_y);
    // The 0 passed in is overwritten with 1.0, so a snapshot with nothing drawn still reports an
    // extent in x.
    EXPECT_EQ(max_x, 1.0);
    preview_release_snapshot(snapshot);
}

TEST(PreviewInterface, SearchEntryPointsWithoutSearchState) {
    // Lives on the stack, so it must not be passed to `preview_release_snapshot`.
    PreviewSnapshot snapshot;
    std::uint32_t total = 9, exact = 9;
    const std::u16string keyword = u"abc";
    // A snapshot without search data and a null snapshot both return -1; only the message tells
    // them apart, and selecting has a text of its own.
    EXPECT_EQ(preview_search_texts(&snapshot, units_of(keyword), 0, 0, nullptr, 0, &total, &exact), -1);
    EXPECT_EQ(last_error_utf8(), "当前快照没有原图查找数据，请重新打开 DWG/DXF");
    EXPECT_EQ(preview_select_results(&snapshot, nullptr, 0), -1);
    EXPECT_EQ(last_error_utf8(), "当前图纸没有查找数据");
    EXPECT_EQ(preview_search_texts(nullptr, units_of(keyword), 0, 0, nullptr, 0, &total, &exact), -1);
    EXPECT_EQ(last_error_utf8(), "图纸查找数据无效");
}

TEST(PreviewInterface, HaloPasses) {
    struct Case {
        std::uint32_t pass;
        std::int32_t status;
        float width;
        float alpha;
    };
    // Passes 0 to 2 go from wide and faint to narrow and stronger. Pass 3 is out of range and must
    // leave both outputs at their start value of -1.
    const std::vector<Case> cases = {
        {0, 0, 2.8f, 0.10f}, {1, 0, 2.1f, 0.18f}, {2, 0, 1.5f, 0.32f}, {3, -1, -1.0f, -1.0f}};
    for (const Case& c : cases) {
        float width = -1.0f, alpha = -1.0f;
        EXPECT_EQ(preview_get_halo_pass(c.pass, &width, &alpha), c.status);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(alpha, c.alpha);
    }
    float value = 0.0f;
    EXPECT_EQ(preview_get_halo_pass(0, nullptr, &value), -1);
}

TEST(PreviewInterface, InjectedFaults) {
    struct Case {
        PreviewFault fault;
        std::int32_t status;
        std::string prefix;
        std::string suffix;
    };
    const std::vector<Case> cases = {
        {PreviewFault::WorkerStart, -4, "Unable to start Vantor preview worker: ", " (os error 11)"},
        {PreviewFault::JobFailure, -5, "Vantor preview parser rejected the drawing unexpectedly", ""},
        {PreviewFault::ThreadFailure, -5, "Vantor preview worker terminated unexpectedly", ""},
        {PreviewFault::OpenFailure, -6,
         "Vantor preview parser stopped unexpectedly; the drawing may be damaged or unsupported", ""},
    };
    // This job would succeed, so every failure below comes from the injected fault and not from
    // the drawing.
    const JobOverride job(&empty_snapshot);
    for (const Case& c : cases) {
        // Built anew in each round, so one fault is cleared before the next is set. The 11 comes
        // back as "(os error 11)" in the WorkerStart text; the system's own wording before it
        // varies, which is why only the two ends are compared.
        const Fault fault(c.fault, 11);
        PreviewSnapshot* out = UNTOUCHED;
        const std::u16string path = u"x.dxf";
        EXPECT_EQ(preview_open_drawing(units_of(path), &out, nullptr), c.status);
        EXPECT_EQ(out, nullptr);
        const std::string text = last_error_utf8();
        EXPECT_EQ(text.rfind(c.prefix, 0), 0u) << text;
        // The size is checked first because the subtraction would wrap on a shorter text. An empty
        // suffix matches any text.
        EXPECT_TRUE(text.size() >= c.suffix.size() &&
                    text.compare(text.size() - c.suffix.size(), c.suffix.size(), c.suffix) == 0)
            << text;
    }
}

// Uses 48 MiB of stack in 1 MiB frames.
std::uint64_t deep(int level) {
    // `volatile` and the writes at both ends keep the array from being optimised away, and the
    // addition after the recursive call keeps each frame alive while the deeper ones run.
    volatile unsigned char frame[1 << 20];
    frame[0] = static_cast<unsigned char>(level);
    frame[sizeof(frame) - 1] = 1;
    const std::uint64_t below = level > 1 ? deep(level - 1) : 0;
    return below + frame[0] + frame[sizeof(frame) - 1];
}

PreviewBuildResult deep_job(const std::string&, PreviewProgressCallback) {
    // Each level adds its number and a 1: 48 · 49 / 2 = 1176, plus 48, gives 1224. Levels up to 48
    // fit in the `unsigned char` that stores them.
    if (deep(48) != 48 * 49 / 2 + 48) return std::string("wrong sum");
    return PreviewSnapshot{};
}

TEST(PreviewInterface, WorkerStackHolds48MiB) {
    const JobOverride job(&deep_job);
    PreviewSnapshot* out = nullptr;
    const std::u16string path = u"deep.dxf";
    ASSERT_EQ(preview_open_drawing(units_of(path), &out, nullptr), 0) << last_error_utf8();
    preview_release_snapshot(out);
}

// Progress through the interface, with the DWG route driven by test readers.
std::vector<std::pair<std::int32_t, std::int32_t>> progress_seen;
// Appends without a lock, so it relies on progress calls not overlapping. The tests read the list
// only after the open has returned.
void record_progress(std::int32_t stage, std::int32_t value) {
    progress_seen.emplace_back(stage, value);
}

// Attempts count from 0 and those below this number fail: 0 lets the first succeed, 1 fails
// attempt 0 and lets attempt 1 succeed.
int dwg_failures_before_success = 0;

// Reports 0 at the start and 1000 only on success, so a failed attempt leaves no 1000 in the
// sequence. The path is ignored: the drawing is always the one from `drawing_with_a_line`.
Result<DrawingReadResult> test_dwg_reader(const std::string&, const DwgProgress& progress,
                                          std::uint8_t attempt) {
    if (progress) progress(attempt, 0);
    if (attempt < dwg_failures_before_success) return ReadError::parse("first attempt broke");
    if (progress) progress(attempt, 1000);
    return drawing_with_a_line();
}

// The pool of the build: one thread builds the search index and then the scene, more build both at
// the same time.
platform::WorkPool* dwg_job_pool = nullptr;

// Runs the real build with only the reader and the pool replaced, so the stages after reading are
// the genuine ones.
PreviewBuildResult dwg_job(const std::string& path, PreviewProgressCallback progress) {
    PreviewBuildOptions options;
    options.dwg_reader = &test_dwg_reader;
    options.pool = dwg_job_pool;
    return build_preview_with(path, progress, options);
}

// The pools the progress and timing tests open on.
std::vector<platform::WorkPool*> progress_pools() {
    // Static, so the pointers returned stay valid for every test and the threads are started once.
    static platform::WorkPool one(1);
    static platform::WorkPool four(4);
    return {&one, &four};
}

TEST(PreviewInterface, ProgressSequences) {
    using Seq = std::vector<std::pair<std::int32_t, std::int32_t>>;
    TempFolder folder;
    const std::string dwg = utf8_of(folder.write("plan.dwg", "AC1032 and more bytes"));
    const std::string unknown = utf8_of(folder.write("plan.txt", "x"));
    const std::string photo = utf8_of(folder.write("photo.png", "x"));
    struct Case {
        const char* name;
        std::string path;
        int failures;
        std::int32_t status;
        Seq expected;
    };
    // The stage of a read report is the attempt plus one. With one failure, attempt 0 gives {1, 0}
    // and breaks off, then attempt 1 gives {2, 0} and {2, 1000}. An unsupported type ends after
    // the first report; the picture file gets as far as stage 4 before it fails.
    const std::vector<Case> cases = {
        {"dwg in one attempt", dwg, 0, 0, {{1, -1}, {1, 0}, {1, 1000}, {3, -1}, {4, -1}, {5, 1000}}},
        {"dwg with recovery", dwg, 1, 0, {{1, -1}, {1, 0}, {2, 0}, {2, 1000}, {3, -1}, {4, -1}, {5, 1000}}},
        {"unsupported type", unknown, 0, -3, {{1, -1}}},
        {"raster", photo, 0, -3, {{1, -1}, {4, -1}}},
    };
    const JobOverride job(&dwg_job);
    for (platform::WorkPool* pool : progress_pools()) {
        dwg_job_pool = pool;
        for (const Case& c : cases) {
            progress_seen.clear();
            dwg_failures_before_success = c.failures;
            const std::u16string path = utf16_of(c.path);
            PreviewSnapshot* out = nullptr;
            EXPECT_EQ(preview_open_drawing(units_of(path), &out, &record_progress), c.status)
                << c.name << " on " << pool->thread_count();
            EXPECT_EQ(progress_seen, c.expected) << c.name << " on " << pool->thread_count();
            // Also reached after a failed open, where `out` is null and the release does nothing.
            preview_release_snapshot(out);
        }
    }
    dwg_job_pool = nullptr;
    // No callback: the open still works.
    dwg_failures_before_success = 0;
    const std::u16string path = utf16_of(dwg);
    PreviewSnapshot* out = nullptr;
    EXPECT_EQ(preview_open_drawing(units_of(path), &out, nullptr), 0);
    EXPECT_EQ(preview_count_segments(out), 1u);
    preview_release_snapshot(out);
}

// A missing file gives an empty list, so a log that was never written shows up as a wrong line
// count.
std::vector<std::string> lines_of(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(PreviewInterface, TimingLog) {
    TempFolder folder;
    const std::u16string path = utf16_of(utf8_of(folder.write("plan.dwg", "AC1032 and more bytes")));
    const std::filesystem::path log = folder.path() / "perf.log";
    const JobOverride job(&dwg_job);
    dwg_failures_before_success = 0;
    const auto open = [&] {
        PreviewSnapshot* out = nullptr;
        const std::int32_t status = preview_open_drawing(units_of(path), &out, nullptr);
        preview_release_snapshot(out);
        return status;
    };

    // Removes a value the test run may have inherited, so that the first open proves no log is
    // written by default.
    ASSERT_TRUE(platform::set_environment_variable("QUARNELKIT_PERF_LOG", std::nullopt));
    EXPECT_EQ(open(), 0);
    EXPECT_FALSE(std::filesystem::exists(log));

    ASSERT_TRUE(platform::set_environment_variable("QUARNELKIT_PERF_LOG", utf8_of(log)));
    // The same three steps in the same order whether the search index is built before the scene or
    // beside it.
    for (platform::WorkPool* pool : progress_pools()) {
        dwg_job_pool = pool;
        // Starts each pool with no log, so the three lines counted below belong to this open
        // alone.
        std::filesystem::remove(log);
        EXPECT_EQ(open(), 0);
        const std::vector<std::string> lines = lines_of(log);
        ASSERT_EQ(lines.size(), 3u) << pool->thread_count();
        const std::string pid = " pid=" + std::to_string(platform::process_id());
        const char* steps[] = {"read", "retain_model", "build_preview"};
        for (int i = 0; i < 3; ++i) {
            // Only the start and the process id at the end are compared, as the milliseconds
            // between them differ on every run.
            EXPECT_EQ(lines[i].rfind(std::string("core stage=") + steps[i] + " ms=", 0), 0u) << lines[i];
            EXPECT_EQ(lines[i].substr(lines[i].size() - pid.size()), pid);
        }
    }
    dwg_job_pool = nullptr;

    // The folder "no" does not exist, so the log cannot be created; the open must still succeed.
    ASSERT_TRUE(
        platform::set_environment_variable("QUARNELKIT_PERF_LOG", utf8_of(folder.path() / "no" / "x.log")));
    EXPECT_EQ(open(), 0);
    // The variable belongs to the whole process, so it is removed again before other tests open
    // drawings.
    ASSERT_TRUE(platform::set_environment_variable("QUARNELKIT_PERF_LOG", std::nullopt));
}

}  // namespace
}  // namespace cad
