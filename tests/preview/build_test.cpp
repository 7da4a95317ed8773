/*
 * Exercises the way from a file path to a preview: the lower-cased extension picks a route, a
 * reader turns the bytes into a drawing, and the build ends in either a snapshot or one message
 * string. Inputs are small files written to a temporary folder, results handed over by reader
 * lambdas, and damaged drawings from the fixtures folder. Expected failures are mostly compared as
 * exact text, so rewording a message breaks tests here. The one piece of mutable state outside the
 * tests is the atomic stop_at_read, which has to be cleared before a build that watches it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/dxf/dxf_pair_reader.h"
#include "core/platform/work_pool.h"
#include "core/preview/build.h"
#include "core/preview/scene/display_snapshot.h"
#include "tests/preview/preview_support.h"
#include "tests/support/electrical_drawing.h"
#include "tests/support/fixtures.h"

namespace cad {
namespace {

using namespace testing_preview;

// Turns either outcome into text, so a test can compare it with one expected message. A build that
// succeeds against expectation then fails the comparison with <snapshot> shown in place of an
// error.
std::string message_of(const PreviewBuildResult& result) {
    const auto* text = std::get_if<std::string>(&result);
    return text != nullptr ? *text : std::string("<snapshot>");
}

// A binary DXF holding a header section with one variable, in 1-byte or 2-byte group codes.
std::string binary_dxf(bool one_byte_codes) {
    std::string out(DXF_BINARY_SENTINEL);
    // Group codes go out low byte first: 9 becomes 09 in the 1-byte form and 09 00 in the 2-byte
    // form. The codes used below are all under 256, so the 1-byte form loses nothing.
    const auto code = [&](int value) {
        out.push_back(static_cast<char>(value & 0xFF));
        if (!one_byte_codes) out.push_back(static_cast<char>(value >> 8));
    };
    // Writes one pair. The zero byte ends the value, and the next group code follows it directly,
    // without the line breaks of the text form.
    const auto text = [&](int group, const std::string& value) {
        code(group);
        out += value;
        out.push_back('\0');
    };
    text(0, "SECTION");
    text(2, "HEADER");
    text(9, "$ACADVER");
    text(1, "AC1015");
    text(0, "ENDSEC");
    text(0, "EOF");
    return out;
}

// A DXF of `count` model-space lines, each about 150 bytes.
std::vector<std::uint8_t> dxf_of_lines(int count) {
    std::vector<test::DxfTestPair> entities;
    for (int i = 0; i < count; ++i) {
        char hex[16];
        // Handles count up from 100 hex, so no two lines share one. With 12000 lines the last is
        // 256 + 11999 = 12255, which is 2FDF.
        std::snprintf(hex, sizeof hex, "%X", 0x100 + i);
        const std::string y = std::to_string(i);
        // Line i runs from x 0 to x 10 at height i, so no line has zero length and no two
        // coincide.
        entities.insert(entities.end(), {{0, "LINE"},
                                         {5, hex},
                                         {330, "1F"},
                                         {100, "AcDbEntity"},
                                         {8, "0"},
                                         {100, "AcDbLine"},
                                         {10, "0"},
                                         {20, y},
                                         {30, "0"},
                                         {11, "10"},
                                         {21, y},
                                         {31, "0"}});
    }
    return test::write_electrical_drawing({}, entities, test::ElectricalForm::AsciiUtf8);
}

// The flag that the progress callback of the stop test sets when the read begins.
std::atomic<bool> stop_at_read{false};

// The callback receives two integers and no context pointer, so it has to report through a flag at
// namespace level. It reacts to the read stage alone, and repeated calls change nothing because it
// just stores true.
void set_stop_at_read(std::int32_t stage, std::int32_t) {
    if (stage == PREVIEW_STAGE_READ) stop_at_read.store(true);
}

// Stops work at two levels: first the DXF reader, with a flag already set on entry, then the whole
// build, with a flag that its own progress callback sets. The second level shows that the flag is
// looked at after the read stage has been announced, not merely at the start.
TEST(PreviewBuild, AStopFlagEndsTheReadAndTheOpen) {
    TempFolder folder;
    const std::vector<std::uint8_t> bytes = dxf_of_lines(12000);
    // The file has to span more than two input blocks. If it fitted into one, leaving at the first
    // block could not be told apart from having taken in the whole file.
    ASSERT_GT(bytes.size(), 2 * platform::BufferedInput::DEFAULT_BLOCK);
    const std::string path = utf8_of(folder.write("lines.dxf", std::string(bytes.begin(), bytes.end())));
    platform::WorkPool single(1);
    platform::WorkPool four(4);

    // The read itself: a flag set before it leaves the file at its first block, whatever the pool.
    for (platform::WorkPool* pool : {&single, &four}) {
        std::atomic<bool> stop{false};
        // The same path, pool and flag first give the full 12000 entities while the flag is false.
        // An empty result below is therefore due to the flag and not to a bad file.
        const Result<DrawingReadResult> whole = read_dxf_drawing(path, pool, &stop);
        ASSERT_TRUE(whole);
        EXPECT_EQ(whole->document.entities.size(), 12000u);
        stop.store(true);
        const Result<DrawingReadResult> stopped = read_dxf_drawing(path, pool, &stop);
        // Two outcomes count as stopped: a successful result without entities, or an error whose
        // text contains the stop text. A partly filled drawing is accepted in neither.
        if (stopped) {
            EXPECT_EQ(stopped->document.entities.size(), 0u);
        } else {
            EXPECT_NE(display_read_error(stopped.error()).find(platform::SOURCE_STOPPED_TEXT),
                      std::string::npos)
                << display_read_error(stopped.error());
        }
    }

    // The open for the search data alone: no scene, and a flag set once the read has begun fails it.
    struct Case {
        const char* name;
        PreviewProgressCallback progress;
        bool stopped;
    };
    for (const Case& c : {Case{"runs to its end", nullptr, false}, Case{"stopped", set_stop_at_read, true}}) {
        // The flag outlives a loop pass and would still be true after a stopped case, so it is
        // cleared before the build starts.
        stop_at_read.store(false);
        PreviewBuildOptions options;
        options.pool = &single;
        options.search_only = true;
        // The build watches the very flag that the callback writes. In the first case the callback
        // is null, so nothing sets the flag and the build runs to its end.
        options.stop = &stop_at_read;
        const PreviewBuildResult result = build_preview_with(path, c.progress, options);
        if (c.stopped) {
            EXPECT_EQ(message_of(result), BUILD_STOPPED_TEXT) << c.name;
            continue;
        }
        const auto* snapshot = std::get_if<PreviewSnapshot>(&result);
        ASSERT_NE(snapshot, nullptr) << message_of(result);
        // A search-only build leaves out the segments but still has to deliver the search state
        // and the layout names, with the model layout first.
        EXPECT_NE(snapshot->search_state, nullptr) << c.name;
        EXPECT_TRUE(snapshot->segments.empty()) << c.name;
        ASSERT_FALSE(snapshot->layout_names.empty()) << c.name;
        EXPECT_EQ(snapshot->layout_names[0], u"Model") << c.name;
    }
}

TEST(PreviewBuild, ExtensionsAndRoutes) {
    struct Case {
        const char* path;
        const char* extension;
        PreviewRoute route;
    };
    // The extension is what follows the last dot of the file name, in lower case: a.b.DxF gives
    // dxf. A dot in a folder name does not count, a name that starts with its sole dot has no
    // extension, and a trailing dot gives an empty one. Near misses such as dwgx get no route.
    const std::vector<Case> cases = {
        {"/a/PLAN.DWG", "dwg", PreviewRoute::Dwg},
        {"plan.Dwg", "dwg", PreviewRoute::Dwg},
        {"plan.dwgx", "dwgx", PreviewRoute::Unsupported},
        {"/x.y/plan", "", PreviewRoute::Unsupported},
        {"plan.", "", PreviewRoute::Unsupported},
        {".dxf", "", PreviewRoute::Unsupported},
        {"c:\\d\\photo.jfif", "jfif", PreviewRoute::Raster},
        {"a.PSD", "psd", PreviewRoute::Psd},
        {"a.b.DxF", "dxf", PreviewRoute::Dxf},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(file_extension_lower(c.path), c.extension) << c.path;
        EXPECT_EQ(preview_route_of(file_extension_lower(c.path)), c.route) << c.path;
    }
}

TEST(PreviewBuild, DispatchFailures) {
    TempFolder folder;
    // Keeps the first 18 bytes of the sentinel and ends with 1B where the binary DXF format has
    // 1A. The file is thus recognised as binary but refused for its sentinel, instead of being
    // read as text.
    std::string wrong_sentinel(DXF_BINARY_SENTINEL.substr(0, 18));
    wrong_sentinel += "\r\n\x1B";
    wrong_sentinel.push_back('\0');
    wrong_sentinel += "0000";
    struct Case {
        const char* name;
        std::string file;
        std::string bytes;
        std::string message;
    };
    const std::string header = "Invalid file header: Invalid or damaged DWG file header";
    // The first two rows fail on the signature: one is too short, the other has a letter where a
    // digit belongs. The third passes that check and reaches both read attempts, so its message
    // joins the first error with the outcome of the recovery.
    const std::vector<Case> cases = {
        {"upper-case DWG of 5 bytes", "PLAN.DWG", "AC101", header},
        {"mixed-case DWG with a letter", "plan.Dwg", "AC10x9 and more", header},
        {"good signature, file header cut short: both attempts fail", "plan.dwg", "AC1032 and more",
         "Parse error: initial read failed: IO error: failed to fill whole buffer; recovery found no usable "
         "source drawing records"},
        {"dwgx", "plan.dwgx", "x", "Unsupported file format: .dwgx"},
        {"no extension", "plan", "x", "Unsupported file format: ."},
        {"trailing dot", "plan.", "x", "Unsupported file format: ."},
        {"jfif", "photo.jfif", "x", "Unable to decode image: The image format could not be determined"},
        {"wrong sentinel", "bad.dxf", wrong_sentinel, "Parse error: Invalid binary DXF sentinel"},
    };
    for (const Case& c : cases) {
        const std::string path = utf8_of(folder.write(c.file, c.bytes));
        EXPECT_EQ(message_of(build_preview(path, nullptr)), c.message) << c.name;
    }
    const std::string missing = utf8_of(folder.path() / "missing.dxf");
    const std::string io = message_of(build_preview(missing, nullptr));
    // A result of 0 from rfind with start 0 means that the text begins with the prefix. The
    // system's own wording is not compared, since it differs between platforms; error number 2
    // means a missing file on Windows and on POSIX systems alike.
    EXPECT_EQ(io.rfind("IO error: ", 0), 0u) << io;
    EXPECT_NE(io.find("(os error 2)"), std::string::npos) << io;
    const std::string missing_dwg =
        message_of(build_preview(utf8_of(folder.path() / "missing.dwg"), nullptr));
    EXPECT_NE(missing_dwg.find("(os error 2)"), std::string::npos) << missing_dwg;
}

TEST(PreviewBuild, DxfFilesWithoutDrawingRead) {
    // These files read, but hold nothing to draw: the open fails after the read with one of the
    // two texts, never with a read error.
    TempFolder folder;
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"binary, 1-byte codes", binary_dxf(true)},
        {"binary, 2-byte codes", binary_dxf(false)},
        {"ascii header only",
         "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  0\nENDSEC\n  0\nEOF\n"},
    };
    for (const Case& c : cases) {
        // The cases share one file name, so each has to be built before the next one is written.
        const std::string path = utf8_of(folder.write("f.dxf", c.bytes));
        const std::string message = message_of(build_preview(path, nullptr));
        EXPECT_TRUE(message == NO_USABLE_RECORDS_TEXT || message == EMPTY_DRAWING_MESSAGE)
            << c.name << ": " << message;
    }
}

TEST(PreviewBuild, ShortFilesAreReadAsText) {
    // 17 bytes cannot hold the binary prefix: the text reader takes the file and reports its end.
    TempFolder folder;
    const std::string bytes = "AutoCAD Binary DX";
    ASSERT_EQ(bytes.size(), 17u);
    const std::string message = message_of(build_preview(utf8_of(folder.write("short.dxf", bytes)), nullptr));
    EXPECT_EQ(message.rfind("Parse error: ", 0), 0u) << message;
    // The message for a wrong sentinel contains this word, as DispatchFailures shows, so its
    // absence tells that the binary check did not produce the error.
    EXPECT_EQ(message.find("sentinel"), std::string::npos) << message;
}

TEST(PreviewBuild, UnusableReads) {
    TempFolder folder;
    const std::string path = utf8_of(folder.write("plan.dwg", "AC1032 and more"));
    PreviewBuildOptions options;
    // Replaces the DWG reader, so the outcome depends on the returned fields and not on the file's
    // bytes. The drawing does hold a line, but a count of zero records read is enough to make it
    // unusable.
    options.dwg_reader = [](const std::string&, const DwgProgress&,
                            std::uint8_t) -> Result<DrawingReadResult> {
        DrawingReadResult result = drawing_with_a_line();
        result.records_read = 0;
        return result;
    };
    EXPECT_EQ(message_of(build_preview_with(path, nullptr, options)), NO_USABLE_RECORDS_TEXT);
    // The opposite case: the counters report one record read, but the document is new and has no
    // entities. The build gets past the record check and fails with the text for an empty drawing.
    options.dwg_reader = [](const std::string&, const DwgProgress&,
                            std::uint8_t) -> Result<DrawingReadResult> {
        DrawingReadResult result;
        result.document = new_document();
        result.records_reached = true;
        result.source_records = result.records_read = 1;
        return result;
    };
    EXPECT_EQ(message_of(build_preview_with(path, nullptr, options)), EMPTY_DRAWING_MESSAGE);
}

// Drives the two-attempt DWG read with scripted outcomes. The second attempt runs after a failed
// first one; if it is usable, the first error survives as a diagnostic, and otherwise both
// outcomes are merged into one parse error.
TEST(PreviewBuild, RecoveryTable) {
    const std::string long_text(2100, 'e');
    struct Case {
        const char* name;
        std::optional<ReadError> first;
        std::optional<ReadError> second;
        bool second_usable;
        std::string error;  // empty: success
        // Expected severity of the diagnostic that records the first failure: 5 after a parse
        // error, 0 after a header or version error. Rows that end in an error, or that succeed at
        // once, do not compare it.
        std::uint8_t kind;
        std::string first_message;
    };
    // In the last row the prefix "Parse error: " takes 13 bytes, so 1987 of the 2100 letters
    // remain before the cut at 2000 bytes. The ellipsis and the truncation note come on top of
    // those 2000.
    const std::vector<Case> cases = {
        {"first attempt reads", std::nullopt, std::nullopt, true, "", 0, ""},
        {"both fail", ReadError::parse("one"), ReadError::parse("two"), true,
         "Parse error: initial read failed: Parse error: one; recovery: Parse error: two", 0, ""},
        {"recovery unusable", ReadError::parse("one"), std::nullopt, false,
         "Parse error: initial read failed: Parse error: one; recovery found no usable source drawing "
         "records",
         0, ""},
        {"recovered after a parse error", ReadError::parse("one"), std::nullopt, true, "", 5,
         "Parse error: one"},
        {"recovered after a header error", ReadError::invalid_file_header("bad"), std::nullopt, true, "", 0,
         "Invalid file header: bad"},
        {"recovered after an unsupported version", ReadError::unsupported_version("AC9"), std::nullopt, true,
         "", 0, "Unsupported CAD version: \"AC9\""},
        {"long message cut", ReadError::parse(long_text), std::nullopt, true, "", 5,
         "Parse error: " + long_text.substr(0, 2000 - 13) + "\xE2\x80\xA6 [message truncated]"},
    };
    for (const Case& c : cases) {
        const DwgAttemptReader reader = [&](const std::string&, const DwgProgress&,
                                            std::uint8_t attempt) -> Result<DrawingReadResult> {
            // Attempt 0 is the initial read and any other number the recovery. The lambda ignores
            // the path, so it opens no file.
            const std::optional<ReadError>& error = attempt == 0 ? c.first : c.second;
            if (error) return *error;
            DrawingReadResult result = drawing_with_a_line();
            if (!c.second_usable) result.records_read = 0;
            push_diagnostic(result.diagnostics, new_diagnostic("reader-own", 3, "own"));
            return result;
        };
        Result<DrawingReadResult> read = read_dwg_with_recovery("x.dwg", nullptr, reader);
        if (!c.error.empty()) {
            ASSERT_FALSE(read) << c.name;
            EXPECT_EQ(display_read_error(read.error()), c.error) << c.name;
            continue;
        }
        ASSERT_TRUE(read) << c.name;
        const std::vector<ReaderDiagnostic>& entries = read->diagnostics.entries;
        // Without a first failure nothing is added, and the reader's own diagnostic is the single
        // entry.
        if (!c.first) {
            ASSERT_EQ(entries.size(), 1u);
            continue;
        }
        // The initial failure has to stand in front of the diagnostics of the attempt that
        // succeeded. It concerns the read as a whole, so it carries neither a handle nor a byte
        // offset.
        ASSERT_EQ(entries.size(), 2u) << c.name;
        EXPECT_EQ(entries[0].code, "initial-read-failed") << c.name;
        EXPECT_EQ(entries[0].severity, c.kind) << c.name;
        EXPECT_EQ(entries[0].message, c.first_message) << c.name;
        EXPECT_FALSE(entries[0].handle.has_value());
        EXPECT_FALSE(entries[0].byte_offset.has_value());
        EXPECT_EQ(entries[1].code, "reader-own") << c.name;
    }
}

TEST(PreviewBuild, HostileCoordinatesOpenWithFiniteExtentsOrFail) {
    // Damaged drawings of the robustness campaign (fixtures/hostile): a bulge of 1e308 is drawn as
    // its chord with a notification; a text of height 1e308 is dropped, and with nothing else to
    // draw the open fails with a message that says why.
    const std::filesystem::path folder = test::fixtures_root() / "hostile";
    if (!std::filesystem::exists(folder)) GTEST_SKIP() << "hostile fixtures absent: " << folder;
    struct Case {
        const char* file;
        std::string error;
        // Compared when the open succeeds; a row with an error text leaves the loop before this
        // check.
        std::size_t segments;
    };
    const std::vector<Case> cases = {
        {"bulge_1e308.dxf", "", 2},
        {"text_height_1e308.dxf",
         std::string(LEFT_OUT_DRAWING_MESSAGE) +
             "1 text(s) whose position or size is not finite or beyond 1e300 were not drawn",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        PreviewBuildResult result = build_preview(utf8_of(folder / c.file), nullptr);
        if (!c.error.empty()) {
            EXPECT_EQ(message_of(result), c.error);
            continue;
        }
        const auto* snapshot = std::get_if<PreviewSnapshot>(&result);
        ASSERT_NE(snapshot, nullptr) << message_of(result);
        EXPECT_EQ(snapshot->segments.size(), c.segments);
        // The difference is tested because two finite ends can still overflow: as doubles, 1e308 -
        // (-1e308) is infinite. An infinite or NaN end also makes the difference non-finite.
        EXPECT_TRUE(std::isfinite(snapshot->max_x - snapshot->min_x));
        EXPECT_TRUE(std::isfinite(snapshot->max_y - snapshot->min_y));
        // Both arcs are counted in a single notification, not reported one by one.
        ASSERT_EQ(snapshot->notifications.entries.size(), 1u);
        EXPECT_EQ(snapshot->notifications.entries[0].message,
                  "2 polyline arc(s) whose radius or bulge is out of range were drawn as straight segments");
    }
}

TEST(PreviewBuild, ReadSummaryFieldsOfBothReaders) {
    // DWG: warnings are the errors, failed sections what is missing of the two object sections.
    struct DwgCase {
        std::uint64_t sections_read;
        bool objects_read;
        std::uint64_t failed_sections;
    };
    // The expected count is 2 minus the sections read, but not below zero: 0 gives 2, 1 gives 1,
    // and 5 gives 0. The field is unsigned, so a plain 2 - 5 would wrap to a huge number.
    for (const DwgCase& c :
         {DwgCase{2, true, 0}, DwgCase{1, true, 1}, DwgCase{0, false, 2}, DwgCase{5, true, 0}}) {
        DwgLoadSummary summary;
        summary.version_name = "AC1032";
        summary.error_count = 3;
        summary.object_sections_read = c.sections_read;
        summary.objects_read = c.objects_read;
        DrawingReadResult result;
        // Set beforehand so that the check below proves that the fill clears it, rather than
        // finding it empty from the start.
        result.source_state = true;
        fill_dwg_read_summary(result, summary);
        EXPECT_EQ(result.version_name, "AC1032");
        EXPECT_EQ(result.warning_count, 3u);
        EXPECT_EQ(result.failed_sections, c.failed_sections) << c.sections_read;
        EXPECT_EQ(result.ended_at_eof, c.objects_read);
        EXPECT_FALSE(result.source_state.has_value());
        EXPECT_TRUE(result.lenient);
    }
    // DXF: the read's own fields; diagnostics alone mark the read as recovered.
    TempFolder folder;
    // A minimal drawing: one header variable and one LINE without handle, subclass markers or z
    // values. Its EOF record is what lets the test expect ended_at_eof.
    const std::string bytes =
        "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
        "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n1\n21\n1\n0\nENDSEC\n0\nEOF\n";
    Result<DrawingReadResult> read = read_dxf_drawing(utf8_of(folder.write("line.dxf", bytes)));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->version_name, "AC1015");
    EXPECT_TRUE(read->lenient);
    EXPECT_TRUE(read->ended_at_eof);
    EXPECT_EQ(read->failed_sections, 0u);
    // The counters are compared with the read they come from, not with fixed numbers, so the test
    // does not depend on whether this file causes diagnostics.
    const DrawingReadCounters counters = drawing_read_counters(*read);
    EXPECT_EQ(counters.has_diagnostics, !read->diagnostics.entries.empty());
    EXPECT_EQ(counters.items_read, read->records_read);
}

}  // namespace
}  // namespace cad
