// The project search through its flat interface, over folders of small sheets written for each test:
// the hits of each sheet in rank order, a sheet that cannot be opened, cancelling, and the index on
// disk reused for unchanged sheets and bypassed for changed ones.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/platform/cache_files.h"
#include "core/platform/native_thread.h"
#include "core/platform/utf8.h"
#include "core/preview/preview_snapshot.h"
#include "core/preview/worker.h"
#include "core/project/project_engine.h"
#include "core/project/project_search.h"
#include "core/search/free_search.h"
#include "tests/project/project_test_support.h"
#include "tests/support/fixtures.h"
#include "tests/support/xref_drawing.h"

namespace cad {
namespace {

using namespace testing_project;

// One search run to its end, with what it published by file name.
struct SearchRun {
    // One published drawing, copied out of the search so that it stays valid after `run_search`
    // releases the project. `texts` and `exact` run in parallel: entry r of both comes from result
    // r.
    struct Sheet {
        PreviewProjectDrawing drawing{};
        std::string error;
        std::vector<std::string> texts;    // in result order
        std::vector<std::uint32_t> exact;  // per result
    };
    // Holds -1 until the search call returns its own status. When that status is not PREVIEW_OK,
    // `progress` and `sheets` stay empty, so a test checks the status first.
    std::int32_t status = -1;
    PreviewProjectProgress progress{};
    // Keyed by the file name without its folder, so lookups do not depend on the order of
    // publishing. Two sheets of one name in different folders would overwrite each other: the
    // files of a test need distinct names.
    std::map<std::string, Sheet> sheets;
};

// The options start zeroed, so a field not set here is zero. With the default flags a search may
// use the index on disk; a test that must open its sheets passes PREVIEW_PROJECT_NO_INDEX.
PreviewProjectOptions options_of(std::uint32_t category, std::uint32_t mode, std::uint32_t threads = 2,
                                 std::uint32_t flags = 0) {
    PreviewProjectOptions options{};
    options.category = category;
    options.mode = mode;
    options.threads = threads;
    options.flags = flags;
    return options;
}

// Starts the search, waits up to 60 seconds for its end, copies out what was published and
// releases the project. A wait that runs out is recorded as a test failure, and the copying still
// goes on.
SearchRun run_search(const std::filesystem::path& folder, const std::u16string& keyword,
                     const PreviewProjectOptions& options) {
    SearchRun run;
    PreviewProject* project = nullptr;
    // A named local, because the pointer from `c_str()` must stay valid through the call below.
    // The casts only turn char16_t units into the uint16_t units of the flat interface.
    const std::u16string units = utf16_path(folder);
    run.status = preview_project_search_folder(reinterpret_cast<const std::uint16_t*>(units.c_str()),
                                               reinterpret_cast<const std::uint16_t*>(keyword.c_str()),
                                               &options, &project);
    // A refused search leaves nothing to wait for, read or release, so the handle is not touched.
    // The tests of bad arguments depend on this early return.
    if (run.status != PREVIEW_OK) return run;
    EXPECT_EQ(preview_project_wait(project, 60'000), 1);
    preview_project_get_progress(project, &run.progress);
    // The count was taken after the wait, so for a finished search it covers each published sheet.
    // The index i is the sheet's place in the published list and says nothing about its file name.
    for (std::uint32_t i = 0; i < run.progress.published; ++i) {
        SearchRun::Sheet sheet;
        sheet.drawing = *preview_project_get_drawing(project, i);
        sheet.error = utf8_of_units(preview_project_get_drawing_error(project, i));
        const PreviewProjectResult* results = preview_project_get_results(project, i);
        const std::uint16_t* chars = preview_project_get_result_chars(project, i);
        // Each text is a slice of one character array that the sheet's results share, counted in
        // UTF-16 units: a result with text_start 3 and text_length 4 takes units 3 to 6.
        for (std::uint32_t r = 0; r < sheet.drawing.result_count; ++r) {
            sheet.texts.push_back(utf16_to_utf8(chars + results[r].text_start, results[r].text_length));
            sheet.exact.push_back(results[r].exact);
        }
        const std::string path = utf8_of_units(preview_project_get_drawing_path(project, i));
        // The path goes through a u8string so that it is read as UTF-8 on each platform; a plain
        // std::string would be taken in the platform's narrow encoding, which on Windows need not
        // be UTF-8.
        run.sheets[std::filesystem::path(std::u8string(path.begin(), path.end())).filename().string()] =
            sheet;
    }
    // Comes last: the results, characters and paths read above were pointers handed out by the
    // project.
    preview_project_release(project);
    return run;
}

// A folder of its own for the index of one test.
struct IndexFolder {
    // The member `folder` is built before this body runs, so its path can be given to the index.
    // The setting belongs to no search handle, so a test declares this object before it searches.
    IndexFolder() : folder("index") {
        const std::u16string units = utf16_path(folder.path());
        preview_project_index_set_folder(reinterpret_cast<const std::uint16_t*>(units.c_str()));
    }
    // A destructor's body runs before its members are destroyed, so the index is turned away from
    // the folder while `folder` still exists.
    ~IndexFolder() { preview_project_index_set_folder(nullptr); }
    ProjectFolder folder;
};

// The same folder is searched in three ways. A sheet without hits is still published, with an
// empty list, and a sheet that cannot be opened is counted beside the others without ending the
// search.
TEST(ProjectSearch, EachSheetGivesItsOwnHitsExactFirst) {
    // The searches below leave the index on, so a later case may be answered from entries that an
    // earlier one stored. The expected hits are the same either way.
    IndexFolder index;
    ProjectFolder project("sheets");
    project.write("a.dxf", sheet_of_texts({"101A", "W7", "101"}));
    project.write("b.dxf", sheet_of_texts({"X101", "101", "205"}));
    project.write("c.dxf", sheet_of_texts({"205"}));
    project.write("sub/d.dxf", sheet_of_texts({"101"}));
    // This file holds the keyword but is no drawing by its extension, so it must be neither listed
    // nor counted. broken.dxf is the opposite: listed by its extension, then failing to open.
    project.write("notes.txt", {'1', '0', '1'});
    project.write("broken.dxf", {'n', 'o', 't', ' ', 'a', ' ', 'd', 'x', 'f'});

    // `texts` serves twice: its keys are the sheets that must be searched, and its values are
    // their hits in result order. A sheet expected without hits therefore needs an empty list, or
    // the total would be wrong.
    struct Case {
        const char* name;
        std::uint32_t flags;
        std::u16string keyword;
        std::uint32_t mode;
        std::map<std::string, std::vector<std::string>> texts;
    };
    // Mode 2 finds 101 inside longer texts and mode 1 takes equal texts alone. In a.dxf "101A" is
    // written before "101", yet "101" must lead because it is exact; with mode 1 "101A" and "X101"
    // drop out. d.dxf is expected just where the subfolder flag is set.
    const std::vector<Case> cases = {
        {"contains", 0, u"101", 2, {{"a.dxf", {"101", "101A"}}, {"b.dxf", {"101", "X101"}}, {"c.dxf", {}}}},
        {"equals", 0, u"101", 1, {{"a.dxf", {"101"}}, {"b.dxf", {"101"}}, {"c.dxf", {}}}},
        {"subfolders",
         PREVIEW_PROJECT_SUBFOLDERS,
         u"205",
         1,
         {{"a.dxf", {}}, {"b.dxf", {"205"}}, {"c.dxf", {"205"}}, {"d.dxf", {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SearchRun run = run_search(project.path(), c.keyword, options_of(1, c.mode, 2, c.flags));
        ASSERT_EQ(run.status, PREVIEW_OK);
        // For the first two cases this is 3 + 1 = 4, with the subfolder 4 + 1 = 5. The broken
        // sheet also counts as done, which is why done reaches the total below.
        EXPECT_EQ(run.progress.total, c.texts.size() + 1);  // and the broken sheet
        EXPECT_EQ(run.progress.done, run.progress.total);
        EXPECT_EQ(run.progress.finished, 1u);
        EXPECT_EQ(run.progress.cancelled, 0u);
        EXPECT_EQ(run.progress.failed, 1u);
        for (const auto& [name, texts] : c.texts) {
            // Stops here when the sheet is absent, because `at` on the next line would throw.
            ASSERT_EQ(run.sheets.count(name), 1u) << name;
            const SearchRun::Sheet& sheet = run.sheets.at(name);
            // Having no hits is not a failure: c.dxf has this status in the first two cases too,
            // with an empty result list.
            EXPECT_EQ(sheet.drawing.status, PREVIEW_PROJECT_SEARCHED) << name;
            EXPECT_EQ(sheet.texts, texts) << name;
            // The exact hits lead.
            for (std::size_t i = 0; i < sheet.exact.size(); ++i)
                EXPECT_EQ(sheet.exact[i], i < sheet.drawing.exact_count ? 1u : 0u) << name;
            EXPECT_GE(sheet.drawing.layout_count, 1u);
        }
        // A failed sheet is published like the others and carries its own error text, so a caller
        // can name the file that was left out.
        ASSERT_EQ(run.sheets.count("broken.dxf"), 1u);
        EXPECT_EQ(run.sheets.at("broken.dxf").drawing.status, PREVIEW_PROJECT_FAILED);
        EXPECT_FALSE(run.sheets.at("broken.dxf").error.empty());
        EXPECT_EQ(run.sheets.count("notes.txt"), 0u);
    }
    // A mode or category out of range and a folder that is not there are refused by the call
    // itself, before a search exists. The folder has a status of its own, apart from the one for
    // bad arguments.
    EXPECT_EQ(run_search(project.path(), u"101", options_of(1, 7)).status, PREVIEW_INVALID_ARGUMENT);
    EXPECT_EQ(run_search(project.path(), u"101", options_of(99, 0)).status, PREVIEW_INVALID_ARGUMENT);
    EXPECT_EQ(run_search(project.path() / "missing", u"101", options_of(1, 0)).status,
              PREVIEW_PROJECT_FOLDER_FAILED);
}

// The whole text of a search's JSON, run to its end.
std::string json_of_search(const std::filesystem::path& folder, const std::u16string& keyword,
                           const PreviewProjectOptions& options) {
    PreviewProject* project = nullptr;
    const std::u16string units = utf16_path(folder);
    EXPECT_EQ(preview_project_search_folder(reinterpret_cast<const std::uint16_t*>(units.c_str()),
                                            reinterpret_cast<const std::uint16_t*>(keyword.c_str()), &options,
                                            &project),
              PREVIEW_OK);
    // Without a project there is nothing to wait for or release. The empty text then fails the
    // comparisons of the calling test.
    if (project == nullptr) return {};
    EXPECT_EQ(preview_project_wait(project, 60'000), 1);
    // The first call, with no buffer, gives the length to allocate; the second fills it. The
    // search must have ended before, or the text could grow between the two calls. The length
    // counts no terminator.
    std::string text(preview_project_get_json(project, nullptr, 0), '\0');
    EXPECT_EQ(preview_project_get_json(project, text.data(), text.size()), text.size());
    // A short buffer takes what fits.
    char head[8] = {};
    // The return value is the length of the whole text, not the count of bytes copied, so a caller
    // can tell that its buffer was short. `head` gets no terminator, so the next line gives its
    // size explicitly.
    EXPECT_EQ(preview_project_get_json(project, head, sizeof head), text.size());
    EXPECT_EQ(std::string(head, sizeof head), text.substr(0, sizeof head));
    preview_project_release(project);
    return text;
}

// The files are named so that their order by path is a, b, broken, c. The expected counts follow
// from the texts: a has one hit, b has two and c has none, which makes 3 hits, with 4 drawings
// done and 1 failed.
TEST(ProjectSearch, JsonListsEveryHitAndFailureInFileOrder) {
    ProjectFolder project("json");
    const std::string a = utf8_path(project.write("a.dxf", sheet_of_texts({"W7", "101"})));
    const std::string b = utf8_path(project.write("b.dxf", sheet_of_texts({"say \"101\"", "101"})));
    const std::string broken = utf8_path(project.write("broken.dxf", {'n', 'o', 't'}));
    const std::string c = utf8_path(project.write("c.dxf", sheet_of_texts({"205"})));
    // Both runs bypass the index. With it, the second run could be answered from entries of the
    // first, and the from_index fields would make the two texts differ for a reason other than the
    // threads.
    const std::string one =
        json_of_search(project.path(), u"101", options_of(1, 2, 1, PREVIEW_PROJECT_NO_INDEX));
    // Whichever thread finishes first, the text is the same.
    EXPECT_EQ(json_of_search(project.path(), u"101", options_of(1, 2, 4, PREVIEW_PROJECT_NO_INDEX)), one);
    // Writes a path as the JSON should: a backslash or quote gets a backslash before it, so C:\x
    // becomes "C:\\x". Other characters pass unchanged, which is enough for the paths of this
    // test.
    const auto quoted = [](const std::string& path) {
        std::string out;
        for (const char ch : path) {
            if (ch == '\\' || ch == '"') out.push_back('\\');
            out.push_back(ch);
        }
        return "\"" + out + "\"";
    };
    // Fragments that must appear in this order; what lies between them, such as the coordinates,
    // is not checked. The handles follow the order of writing, not of rank: in b.dxf the exact
    // "101" comes first in the results, while the quoted text after it was written first and has
    // handle 100.
    const std::vector<std::string> pieces = {
        "{\"keyword\":\"101\",\"category\":1,\"mode\":2,\"drawings\":4,\"done\":4,\"failed\":1,"
        "\"from_index\":0,\"hits\":3,\"finished\":true,\"cancelled\":false,\"files\":[",
        "{\"file\":" + quoted(a) + ",\"hits\":1,\"exact\":1,\"damaged\":false,\"from_index\":false}",
        "{\"file\":" + quoted(c) + ",\"hits\":0,",
        "\"results\":[{\"file\":" + quoted(a) +
            ",\"layout\":\"Model\",\"layout_index\":0,\"kind\":\"text\",\"text\":\"101\",",
        "\"exact\":true,\"position\":[",
        "\"handle\":\"101\",\"through_handle\":",
        "{\"file\":" + quoted(b) +
            ",\"layout\":\"Model\",\"layout_index\":0,\"kind\":\"text\",\"text\":\"101\",",
        "\"text\":\"say \\\"101\\\"\",",
        "\"handle\":\"100\",",
        "],\"failures\":[{\"file\":" + quoted(broken) + ",\"error\":\"",
    };
    // Each search begins after the end of the piece before it, so a piece that is present but too
    // early fails, and one stretch of the text cannot satisfy two pieces.
    std::size_t at = 0;
    for (const std::string& piece : pieces) {
        const std::size_t found = one.find(piece, at);
        ASSERT_NE(found, std::string::npos) << piece << "\n in order in\n" << one;
        at = found + piece.size();
    }
    EXPECT_EQ(one.back(), '\n');
}

// Four searches over the same three sheets: one that fills the index, one answered from it, one
// after two sheets changed, and one that bypasses it. The order matters, since each relies on the
// entries that the earlier ones left.
TEST(ProjectSearch, TheIndexAnswersUnchangedSheetsAndNotChangedOnes) {
    IndexFolder index;
    ProjectFolder project("reuse");
    project.write("a.dxf", sheet_of_texts({"101", "W7"}));
    const std::filesystem::path b = project.write("b.dxf", sheet_of_texts({"101"}));
    const std::filesystem::path c = project.write("c.dxf", sheet_of_texts({"102"}));

    const SearchRun first = run_search(project.path(), u"101", options_of(1, 1));
    EXPECT_EQ(first.progress.from_index, 0u);
    std::uint64_t bytes = 0;
    std::uint64_t entries = 0;
    ASSERT_EQ(preview_project_index_get_size(&bytes, &entries), PREVIEW_OK);
    // c.dxf has no hit for 101 and still gets an entry: what is stored is the sheet's records, not
    // the answer to one keyword.
    EXPECT_EQ(entries, 3u);
    EXPECT_GT(bytes, 0u);

    const SearchRun second = run_search(project.path(), u"101", options_of(1, 1));
    EXPECT_EQ(second.progress.from_index, 3u);
    for (const auto& [name, sheet] : second.sheets) {
        // The flag of each sheet is checked beside the total, and its texts against the first
        // search, so an answer from the index must repeat what opening the sheet gave.
        EXPECT_NE(sheet.drawing.flags & PREVIEW_PROJECT_FROM_INDEX, 0u) << name;
        EXPECT_EQ(sheet.texts, first.sheets.at(name).texts) << name;
    }

    // b grows; c keeps its size and gets another time.
    project.write("b.dxf", sheet_of_texts({"101", "101"}));
    // Time and size are read before the sheet is written again, because writing replaces both.
    const auto c_time = std::filesystem::last_write_time(c);
    const std::uintmax_t c_size = std::filesystem::file_size(c);
    project.write("c.dxf", sheet_of_texts({"101"}));
    // Guards the premise: "102" and "101" are equally long, so the time alone can show that c.dxf
    // changed. With another size this case would only repeat that of b.dxf.
    ASSERT_EQ(std::filesystem::file_size(c), c_size);
    // Set explicitly, because two writes in quick succession can get the same time on a file
    // system with coarse time stamps. Five seconds are enough to tell them apart.
    std::filesystem::last_write_time(c, c_time + std::chrono::seconds(5));
    const SearchRun third = run_search(project.path(), u"101", options_of(1, 1));
    // Only a.dxf is still answered from the index. A stale entry for c.dxf would hold "102" and
    // give no hit, so its expected "101" below also shows that the sheet was opened again.
    EXPECT_EQ(third.progress.from_index, 1u);
    EXPECT_NE(third.sheets.at("a.dxf").drawing.flags & PREVIEW_PROJECT_FROM_INDEX, 0u);
    EXPECT_EQ(third.sheets.at("b.dxf").texts, (std::vector<std::string>{"101", "101"}));
    EXPECT_EQ(third.sheets.at("c.dxf").texts, (std::vector<std::string>{"101"}));

    // Without the index every sheet is opened; emptied, the index holds nothing.
    EXPECT_EQ(
        run_search(project.path(), u"101", options_of(1, 1, 2, PREVIEW_PROJECT_NO_INDEX)).progress.from_index,
        0u);
    ASSERT_EQ(preview_project_index_clear(), PREVIEW_OK);
    ASSERT_EQ(preview_project_index_get_size(&bytes, &entries), PREVIEW_OK);
    EXPECT_EQ(entries, 0u);
    EXPECT_EQ(bytes, 0u);
}

// The hits of one search in one sheet, each as its text and the referenced file it names (empty for
// the sheet's own).
std::vector<std::pair<std::string, std::string>> hits_with_sources(const std::filesystem::path& folder,
                                                                   const std::u16string& keyword,
                                                                   bool& from_index) {
    // Takes the first sheet alone, so the folder must hold one listed drawing. The result is
    // sorted at the end, which means that callers compare which hits there are and not their rank.
    std::vector<std::pair<std::string, std::string>> hits;
    PreviewProject* project = nullptr;
    const std::u16string units = utf16_path(folder);
    const PreviewProjectOptions options = options_of(1, 2);
    EXPECT_EQ(preview_project_search_folder(reinterpret_cast<const std::uint16_t*>(units.c_str()),
                                            reinterpret_cast<const std::uint16_t*>(keyword.c_str()), &options,
                                            &project),
              PREVIEW_OK);
    if (project == nullptr) return hits;
    EXPECT_EQ(preview_project_wait(project, 60'000), 1);
    // Subfolders are not searched with these options, so drawings placed below the folder are not
    // listed and the host sheet is number 0.
    const PreviewProjectDrawing* drawing = preview_project_get_drawing(project, 0);
    EXPECT_NE(drawing, nullptr);
    if (drawing != nullptr) {
        // Set only when there is a drawing; otherwise the caller's own value stays, so the caller
        // initialises it.
        from_index = (drawing->flags & PREVIEW_PROJECT_FROM_INDEX) != 0;
        const PreviewProjectResult* results = preview_project_get_results(project, 0);
        const std::uint16_t* chars = preview_project_get_result_chars(project, 0);
        for (std::uint32_t r = 0; r < drawing->result_count; ++r) {
            std::string source;
            // 0 stands for the sheet's own text, and the numbers of referenced files begin at 1.
            // Asking for the name of file 0 therefore gives null, as checked after the loop.
            if (results[r].source_file != 0) {
                source = utf8_of_units(preview_project_get_source_file(project, 0, results[r].source_file));
                EXPECT_FALSE(source.empty());
            }
            hits.emplace_back(
                utf16_to_utf8(chars + results[r].text_start, results[r].text_length),
                std::filesystem::path(std::u8string(source.begin(), source.end())).filename().string());
        }
        EXPECT_EQ(preview_project_get_source_file(project, 0, 0), nullptr);
    }
    preview_project_release(project);
    std::sort(hits.begin(), hits.end());
    return hits;
}

// The host sheet is written once and never changed. Whether the index may answer for it depends
// from then on only on the two drawings it refers to.
TEST(ProjectSearch, ASheetsReferencesFindTheirTextsAndKeyItsIndexEntry) {
    IndexFolder index;
    ProjectFolder project("references");
    // The referenced drawings lie in a folder below, which the search does not list as sheets.
    const auto drawing = [](const std::string& text) {
        const std::string dxf = test::xref_drawing_dxf({}, text);
        return std::vector<std::uint8_t>(dxf.begin(), dxf.end());
    };
    const std::filesystem::path plan = project.write("refs/plan.dxf", drawing("PLAN-1"));
    {
        // One reference exists at the first search and the other does not. The missing one has to
        // be remembered as well, or its later arrival would go unnoticed.
        const std::string host =
            test::xref_drawing_dxf({{"PLAN", "refs/plan.dxf"}, {"LATER", "refs/later.dxf"}}, "SHEET-1");
        project.write("host.dxf", std::vector<std::uint8_t>(host.begin(), host.end()));
    }
    using Hits = std::vector<std::pair<std::string, std::string>>;
    // One change followed by one search. The steps share the folder and the index and build on
    // each other, so their order is part of the test: a step's hits include what the earlier steps
    // left behind.
    struct Step {
        const char* name;
        std::function<void()> change;  // what changes before the search
        bool from_index;
        Hits hits;
    };
    // The keyword "-" occurs in each text, so the hits show which files were read. "PLAN-22" is
    // one character longer than "PLAN-1", which changes the file's size even if its time stays the
    // same. After each change the first search must miss the index; where nothing changed, it must
    // be answered from it.
    const std::vector<Step> steps = {
        {"first search", [] {}, false, {{"PLAN-1", "plan.dxf"}, {"SHEET-1", ""}}},
        {"nothing changed", [] {}, true, {{"PLAN-1", "plan.dxf"}, {"SHEET-1", ""}}},
        {"the reference changed",
         [&] { project.write("refs/plan.dxf", drawing("PLAN-22")); },
         false,
         {{"PLAN-22", "plan.dxf"}, {"SHEET-1", ""}}},
        {"a missing reference added",
         [&] { project.write("refs/later.dxf", drawing("LATER-1")); },
         false,
         {{"LATER-1", "later.dxf"}, {"PLAN-22", "plan.dxf"}, {"SHEET-1", ""}}},
        {"unchanged again",
         [] {},
         true,
         {{"LATER-1", "later.dxf"}, {"PLAN-22", "plan.dxf"}, {"SHEET-1", ""}}},
        {"a reference removed",
         [&] { std::filesystem::remove(plan); },
         false,
         {{"LATER-1", "later.dxf"}, {"SHEET-1", ""}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        bool from_index = false;
        EXPECT_EQ(hits_with_sources(project.path(), u"-", from_index), step.hits);
        EXPECT_EQ(from_index, step.from_index);
    }
}

TEST(ProjectSearch, CancelEndsTheSearchWithin100Milliseconds) {
    ProjectFolder project("cancel");
    std::vector<std::string> texts;
    // 3000 texts in each of 200 sheets, 600,000 in total, keep two threads busy long enough for
    // the cancel to arrive in the middle of the search.
    for (int i = 0; i < 3000; ++i)
        texts.push_back("W" + std::to_string(i));
    // Built once and written 200 times; the sheets need different names, not different content.
    const std::vector<std::uint8_t> sheet = sheet_of_texts(texts);
    for (int i = 0; i < 200; ++i)
        project.write("s" + std::to_string(1000 + i) + ".dxf", sheet);
    // Without the index each sheet has to be opened, so no entry can shorten the search and end it
    // before the cancel.
    const PreviewProjectOptions options = options_of(1, 2, 2, PREVIEW_PROJECT_NO_INDEX);
    const std::u16string folder = utf16_path(project.path());
    PreviewProject* search = nullptr;
    ASSERT_EQ(preview_project_search_folder(reinterpret_cast<const std::uint16_t*>(folder.c_str()),
                                            reinterpret_cast<const std::uint16_t*>(u"W1"), &options, &search),
              PREVIEW_OK);
    PreviewProjectProgress progress{};
    // Until the first sheets are published.
    for (int i = 0; i < 2000 && progress.published < 2; ++i) {
        // At most 2000 rounds of 5 milliseconds, so about 10 seconds pass before the test gives up
        // on seeing two published sheets.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        preview_project_get_progress(search, &progress);
    }
    ASSERT_GE(progress.published, 2u);
    // A search that had already ended would pass the timing checks below without showing anything
    // about cancelling.
    ASSERT_EQ(progress.finished, 0u) << "the search ended before it could be cancelled";
    const auto before = std::chrono::steady_clock::now();
    preview_project_cancel(search);
    // The wait itself is limited to 100 milliseconds and must report the end within them. The
    // clock beside it also covers the time spent in the cancel call.
    EXPECT_EQ(preview_project_wait(search, 100), 1);
    EXPECT_LE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(100));
    preview_project_get_progress(search, &progress);
    EXPECT_EQ(progress.cancelled, 1u);
    // Fewer than the 200 sheets written, so the search stopped early and did not merely finish
    // fast.
    EXPECT_LT(progress.published, 200u);
    // Nothing is published after the cancel, and the threads let go soon.
    const std::uint32_t published = progress.published;
    // Leaves time for a sheet that was being read at the cancel to come to its end; it must not be
    // added to the published ones afterwards.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    preview_project_get_progress(search, &progress);
    EXPECT_EQ(progress.published, published);
    const auto release_start = std::chrono::steady_clock::now();
    preview_project_release(search);
    EXPECT_LE(std::chrono::steady_clock::now() - release_start, std::chrono::milliseconds(1000));
}

// A drawing opened through the preview's full open, with the entry of its search state.
struct FullOpen {
    // Owns the snapshot and gives it back through the preview's own release function. The deleter
    // is set here, so a later `reset` needs only the pointer.
    std::unique_ptr<PreviewSnapshot, void (*)(PreviewSnapshot*)> snapshot{nullptr, preview_release_snapshot};
    project::ProjectEntry entry;
};

// Gives nothing when the drawing does not open or its snapshot has no search state. The path and
// stamp passed in go into the entry, so a caller that compares whole entries must use the same
// stamp on both sides.
std::optional<FullOpen> open_full(const std::filesystem::path& file, const platform::FileStamp& stamp) {
    const std::u16string units = utf16_path(file);
    PreviewSnapshot* snapshot = nullptr;
    if (preview_open_drawing(reinterpret_cast<const std::uint16_t*>(units.c_str()), &snapshot, nullptr) !=
        PREVIEW_OK)
        return std::nullopt;
    FullOpen open;
    // Taken over before the first check that can return early, so the snapshot is released on that
    // path too.
    open.snapshot.reset(snapshot);
    if (snapshot->search_state == nullptr) return std::nullopt;
    // The snapshot keeps layout names as UTF-16, and the entry takes them as UTF-8 in the same
    // order.
    std::vector<std::string> layouts;
    for (const std::u16string& layout : snapshot->layout_names)
        layouts.push_back(
            utf16_to_utf8(reinterpret_cast<const std::uint16_t*>(layout.data()), layout.size()));
    open.entry = project::project_entry_of(*snapshot->search_state, layouts, utf8_path(file), stamp);
    // The references the open looked for key the entry too (the sprinkler sheet names two).
    if (snapshot->references != nullptr) project::add_entry_references(open.entry, *snapshot->references);
    return open;
}

// Fixture drawings with layouts, proxies, dimensions, attributes and wires, in both formats.
constexpr const char* ENTRY_FIXTURES[] = {"other_writers/sprinkler_sheet.dwg",
                                          "other_writers/tarch_gh109_1.dxf", "other_writers/terminals20.dxf",
                                          "kinds/layout.dxf", "kinds/layout_r2000.dwg"};

// `check(file)` for each of the fixtures that is there (traced by name); how many were.
std::size_t for_each_entry_fixture(const std::function<void(const std::filesystem::path&)>& check) {
    std::size_t present = 0;
    for (const char* name : ENTRY_FIXTURES) {
        const std::filesystem::path file = test::fixtures_root() / name;
        // An absent fixture is passed over without failing. The callers skip their test when the
        // count is 0, so a run without fixtures is not reported as passed.
        if (!std::filesystem::exists(file)) continue;
        SCOPED_TRACE(name);
        check(file);
        // Counts files that were present, not files that passed: a failed ASSERT inside `check`
        // returns from the callback alone, and the loop goes on to the next fixture.
        ++present;
    }
    return present;
}

// `job` on a thread with the stack of the search's threads, as the search opens a drawing.
void on_search_thread(const std::function<void()>& job) {
    platform::ThreadBeside opener;
    // A failed ASSERT leaves just this function, not the calling test. The callers therefore check
    // that the job produced its result before they use it.
    ASSERT_TRUE(opener.start(job, PREVIEW_WORKER_STACK_BYTES));
    // The jobs fill the caller's locals by reference, and the caller reads them as soon as this
    // function returns, so the job must be over by then.
    opener.finish();
}

// `check(query)` for every mode on words that many records share (ties that only the keys break)
// and on one record's own text.
void for_each_entry_query(const std::string& own_text,
                          const std::function<void(const project::ProjectQuery&)>& check) {
    // Four keywords in three modes make 12 queries for each fixture. The last keyword comes from
    // the fixture itself, so at least one search is for a text the drawing is known to hold.
    for (const std::string& keyword : {std::string("1"), std::string("a"), std::string("0 1"), own_text}) {
        for (std::uint32_t mode = 0; mode <= 2; ++mode) {
            SCOPED_TRACE("'" + keyword + "' mode " + std::to_string(mode));
            project::ProjectQuery query;
            query.keyword = keyword;
            query.filter = search_category_filter(0).value_or(0);
            query.mode = mode;
            check(query);
        }
    }
}

// The open of the project search reads a drawing for its search data alone (no scene): the entry it
// gives must be the entry of the drawing's full open, on every layout.
TEST(ProjectEntryOpen, TheSearchOnlyOpenGivesTheEntryOfTheFullOpen) {
    const std::size_t compared = for_each_entry_fixture([](const std::filesystem::path& file) {
        const std::optional<platform::FileStamp> stamp = platform::file_stamp(file);
        ASSERT_TRUE(stamp.has_value());
        std::string error;
        std::optional<project::ProjectEntry> searched;
        on_search_thread(
            [&] { searched = project::open_project_entry(utf8_path(file), *stamp, nullptr, error); });
        ASSERT_TRUE(searched.has_value()) << error;

        // Opened with the stamp used above, since the stamp is part of the entries compared.
        const std::optional<FullOpen> full = open_full(file, *stamp);
        ASSERT_TRUE(full.has_value());
        // Two empty entries would also be equal, so the comparison counts only if there are
        // records.
        EXPECT_FALSE(full->entry.records.empty());
        // The layouts and the record count are compared first to show where a difference lies; the
        // last check covers the whole entry and reports only that the two differ.
        EXPECT_EQ(searched->layout_names, full->entry.layout_names);
        EXPECT_EQ(searched->records.size(), full->entry.records.size());
        EXPECT_TRUE(*searched == full->entry);
    });
    if (compared == 0) GTEST_SKIP() << "fixtures absent: " << test::fixtures_root();
}

// An entry keeps only the order of its records' keys: its query finds, ranks and drops repeated keys
// as the drawing search does with the keys themselves, in every mode.
TEST(ProjectEntryOpen, TheEntrysQueryRanksAsTheDrawingSearch) {
    const std::size_t compared = for_each_entry_fixture([](const std::filesystem::path& file) {
        // The entry is queried in memory and never looked up in an index, so an empty stamp will
        // do.
        const std::optional<FullOpen> full = open_full(file, platform::FileStamp{});
        ASSERT_TRUE(full.has_value());
        // Refers into the snapshot that `full` owns, so it must not be used after `full` is gone.
        const SearchState& state = *full->snapshot->search_state;
        ASSERT_FALSE(full->entry.records.empty());
        for_each_entry_query(full->entry.records.back().text, [&](const project::ProjectQuery& query) {
            const project::ProjectHits hits = project::query_project_entry(full->entry, query);
            // The drawing search's hits, grouped by layout as the project search groups them.
            std::vector<std::size_t> expected =
                search_query(state.index, state.query_texts, query.filter, query.keyword, query.mode);
            // The hits are positions in the state's records. A position at or past the entry's
            // record count has no record in the entry to compare with, so it is dropped.
            std::erase_if(expected, [&](std::size_t hit) { return hit >= full->entry.records.size(); });
            // The sort has to be stable to keep the rank within a layout: hits A, B, C on layouts
            // 1, 0, 1 become B, A, C, with A still before C.
            std::stable_sort(expected.begin(), expected.end(), [&](std::size_t a, std::size_t b) {
                return state.index.records[a].layout_index < state.index.records[b].layout_index;
            });
            // The loop reads both lists by the same position, so it must not run on lists of
            // different length.
            ASSERT_EQ(hits.results.size(), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i) {
                // An expected hit is one position for two parallel lists: the handles come from
                // `state.results`, the kind from `state.index.records`.
                EXPECT_EQ(hits.results[i].first_handle, state.results[expected[i]].first_handle) << i;
                EXPECT_EQ(hits.results[i].second_handle, state.results[expected[i]].second_handle) << i;
                EXPECT_EQ(hits.results[i].kind_code, search_kind_code(state.index.records[expected[i]].kind))
                    << i;
            }
        });
    });
    if (compared == 0) GTEST_SKIP() << "fixtures absent: " << test::fixtures_root();
}

// A drawing's first search answers from its open before the entry is made; a later one from the
// entry. Both must give the same hits, texts, details, handles and boxes, in the same order, with
// the same exact count: the second search of a folder repeats the first.
TEST(ProjectEntryOpen, AnOpensOwnHitsAreThoseOfItsEntry) {
    const std::size_t compared = for_each_entry_fixture([](const std::filesystem::path& file) {
        std::string error;
        project::OpenedSheetPtr sheet;
        on_search_thread([&] { sheet = project::open_project_sheet(utf8_path(file), nullptr, error); });
        ASSERT_TRUE(sheet != nullptr) << error;
        const SearchState& state = sheet->state();
        const project::ProjectEntry entry =
            project::project_entry_of(state, sheet->layout_names, utf8_path(file), platform::FileStamp{});
        ASSERT_FALSE(entry.records.empty());
        for_each_entry_query(entry.records.back().text, [&](const project::ProjectQuery& query) {
            SearchState opened = state;  // the query uses up the state's lower-cased texts
            const project::ProjectHits own = project::query_project_state(opened, query);
            const project::ProjectHits kept = project::query_project_entry(entry, query);
            EXPECT_EQ(own.exact, kept.exact);
            // The characters are compared as one block, which also fixes the order in which the
            // texts were laid down. The offsets inside the results can then be compared directly.
            EXPECT_TRUE(own.chars == kept.chars);
            ASSERT_EQ(own.results.size(), kept.results.size());
            // Each result is compared byte by byte, which takes in its text offsets and any
            // padding, so both queries must fill the whole structure alike.
            for (std::size_t i = 0; i < own.results.size(); ++i)
                EXPECT_EQ(std::memcmp(&own.results[i], &kept.results[i], sizeof(PreviewProjectResult)), 0)
                    << i;
        });
    });
    if (compared == 0) GTEST_SKIP() << "fixtures absent: " << test::fixtures_root();
}

// The index entry's file is written straight from an open's state, after the query the search makes
// of it: its bytes must be those of the entry made from the same state (records, key orders, texts,
// aliases, the references that key it), and read back as that entry.
TEST(ProjectEntryOpen, AnOpensEntryFileIsTheFileOfItsEntry) {
    // The index is used here just to work out where an entry's file would lie. The test stores
    // nothing through it, so the folder need not exist.
    const project::ProjectIndex index(std::filesystem::temp_directory_path() / "never written");
    const std::size_t compared = for_each_entry_fixture([&](const std::filesystem::path& file) {
        const std::optional<platform::FileStamp> stamp = platform::file_stamp(file);
        ASSERT_TRUE(stamp.has_value());
        std::string error;
        project::OpenedSheetPtr sheet;
        on_search_thread([&] { sheet = project::open_project_sheet(utf8_path(file), nullptr, error); });
        ASSERT_TRUE(sheet != nullptr) << error;
        // This query runs on the sheet's own state and not on a copy, and it uses up the
        // lower-cased texts there. What follows thus also checks that neither the file nor the
        // entry depends on them.
        project::ProjectQuery query;
        query.keyword = "1";
        query.filter = search_category_filter(0).value_or(0);
        query.mode = 2;
        (void)project::query_project_state(sheet->state(), query);
        const project::ProjectIndex::EntryFile written = project::project_entry_file(*sheet, *stamp, index);
        const project::ProjectEntry entry = project::project_entry_of(*sheet, *stamp);
        ASSERT_FALSE(entry.records.empty());
        EXPECT_EQ(written.path, index.entry_path(entry.path));
        EXPECT_TRUE(written.bytes == project::encode_project_entry(entry));
        // Equal bytes show that the two ways of writing agree; reading them back shows that what
        // they agree on is a sound entry with the same content.
        const std::optional<project::ProjectEntry> read = project::decode_project_entry(written.bytes);
        ASSERT_TRUE(read.has_value());
        EXPECT_TRUE(*read == entry);
    });
    if (compared == 0) GTEST_SKIP() << "fixtures absent: " << test::fixtures_root();
}

}  // namespace
}  // namespace cad
