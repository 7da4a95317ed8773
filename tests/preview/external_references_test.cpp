// External references: the drawings a host names through its external-reference blocks, looked for
// by the outside-file rules, read once each, followed into nested references with cycles and depth
// stopped, and told in one notification when they cannot be loaded. Host and referenced drawings are
// small DXF files written into a temporary folder.

#include "core/preview/external_references.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/platform/outside_file.h"
#include "core/preview/build.h"
#include "core/preview/preview.h"
#include "core/preview/worker.h"
#include "tests/preview/preview_support.h"
#include "tests/support/xref_drawing.h"

namespace cad {
namespace {

namespace fs = std::filesystem;
using testing_preview::TempFolder;
using testing_preview::utf8_of;

using test::XrefBlock;

std::string drawing_dxf(const std::vector<XrefBlock>& blocks, const std::string& text = "PLAN") {
    return test::xref_drawing_dxf(blocks, text);
}

// The files the outside-file rules open while a test watches them.
std::mutex g_opened_mutex;
std::vector<std::string> g_opened;

void note_opened(const fs::path& file) {
    const std::lock_guard<std::mutex> lock(g_opened_mutex);
    g_opened.push_back(utf8_of(file));
}

class WatchedOpens {
public:
    WatchedOpens() {
        g_opened.clear();
        platform::detail::set_outside_open_observer_for_testing(&note_opened);
    }
    ~WatchedOpens() { platform::detail::set_outside_open_observer_for_testing(nullptr); }
    std::vector<std::string> opened() const {
        const std::lock_guard<std::mutex> lock(g_opened_mutex);
        return g_opened;
    }
};

// The host opened as the preview opens it.
struct OpenedHost {
    OpenedHost(const fs::path& host, std::vector<std::string> folders = {}) {
        PreviewBuildOptions options;
        options.reference_folders = std::move(folders);
        PreviewBuildResult built = build_preview_with(utf8_of(host), nullptr, options);
        if (auto* error = std::get_if<std::string>(&built)) {
            ADD_FAILURE() << "the host does not open: " << *error;
            return;
        }
        snapshot = std::move(std::get<PreviewSnapshot>(built));
    }
    const ExternalReferences& references() const {
        static const ExternalReferences none;
        return snapshot.references != nullptr ? *snapshot.references : none;
    }
    // The reference of the given block name (the first, in the order resolved).
    const ExternalReference* named(const std::string& name) const {
        for (const ExternalReference& reference : references().references)
            if (reference.name == name) return &reference;
        return nullptr;
    }
    // The notifications of the read that list unresolved references.
    std::vector<std::string> reference_notifications() const {
        std::vector<std::string> found;
        if (snapshot.read_report == nullptr) return found;
        for (const auto& n : snapshot.read_report->notifications.entries)
            if (n.message.find("external reference") != std::string::npos) found.push_back(n.message);
        return found;
    }
    PreviewSnapshot snapshot;
};

std::string canonical_utf8(const fs::path& file) {
    return utf8_of(fs::canonical(file));
}

TEST(ExternalReferences, AReferenceIsLookedForByTheOutsideFileRules) {
    TempFolder folder;
    fs::create_directories(folder.path() / "sub");
    fs::create_directories(folder.path() / "support");
    fs::create_directories(folder.path() / "folder.dxf");
    const fs::path relative = folder.write("sub/relative.dxf", drawing_dxf({}, "REL"));
    const fs::path absolute = folder.write("sub/absolute.dxf", drawing_dxf({}, "ABS"));
    const fs::path by_name = folder.write("by_name.dxf", drawing_dxf({}, "NAME"));
    const fs::path in_settings = folder.write("support/settings.dxf", drawing_dxf({}, "SET"));
    const fs::path damaged = folder.write("damaged.dxf", std::string("not a drawing\n\x01\x02\x03", 17));
    struct Case {
        std::string name;
        std::string written;
        ExternalReferenceStatus status;
        std::string found;  // the file found, empty when none
    };
    const std::vector<Case> cases = {
        {"RELATIVE", "sub/relative.dxf", ExternalReferenceStatus::Loaded, canonical_utf8(relative)},
        {"RELATIVE_BACKSLASH", "sub\\relative.dxf", ExternalReferenceStatus::Loaded,
         canonical_utf8(relative)},
        {"ABSOLUTE", utf8_of(absolute), ExternalReferenceStatus::Loaded, canonical_utf8(absolute)},
        // Found only by its name beside the host.
        {"BY_NAME", "/no/such/folder/by_name.dxf", ExternalReferenceStatus::Loaded, canonical_utf8(by_name)},
        // Found only in the folder the settings list.
        {"SETTINGS", "old\\library\\settings.dxf", ExternalReferenceStatus::Loaded,
         canonical_utf8(in_settings)},
        {"MISSING", "sub/missing.dxf", ExternalReferenceStatus::NotFound, ""},
        {"DAMAGED", "damaged.dxf", ExternalReferenceStatus::Damaged, canonical_utf8(damaged)},
        {"NOT_A_FILE", "folder.dxf", ExternalReferenceStatus::Refused, utf8_of(folder.path() / "folder.dxf")},
        {"UNC", "\\\\server\\share\\unc_plan.dxf", ExternalReferenceStatus::Refused, ""},
        {"URL", "http://host/drawings/url_plan.dxf", ExternalReferenceStatus::Refused, ""},
        {"DEVICE", "C:\\drawings\\NUL.dxf", ExternalReferenceStatus::Refused, ""},
        {"DEVICE_PATH", "\\\\.\\PhysicalDrive0", ExternalReferenceStatus::Refused, ""},
    };
    std::vector<XrefBlock> blocks;
    for (const Case& c : cases)
        blocks.push_back({c.name, c.written});
    const fs::path host = folder.write("host.dxf", drawing_dxf(blocks));
    const WatchedOpens watched;
    const OpenedHost opened(host, {utf8_of(folder.path() / "no_such_folder"), "\\\\server\\support",
                                   "//server/support", utf8_of(folder.path() / "support")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ExternalReference* reference = opened.named(c.name);
        ASSERT_NE(reference, nullptr);
        EXPECT_EQ(reference->status, c.status) << reference->reason;
        EXPECT_EQ(reference->found_path, c.found);
        EXPECT_EQ(reference->depth, 1u);
        EXPECT_EQ(reference->owner, -1);
        EXPECT_EQ(reference->drawing >= 0, c.status == ExternalReferenceStatus::Loaded);
    }
    // The network path, the URL and the device names were never opened, nor the network folder of
    // the settings; each was looked for by its name beside the host only.
    for (const std::string& file : watched.opened()) {
        SCOPED_TRACE(file);
        EXPECT_FALSE(platform::refused_outside_path(file).has_value());
        for (const char* never : {"server", "http", "NUL"})
            EXPECT_EQ(file.find(never), std::string::npos);
    }
    const std::vector<std::string> opened_files = watched.opened();
    EXPECT_NE(std::find(opened_files.begin(), opened_files.end(), utf8_of(folder.path() / "unc_plan.dxf")),
              opened_files.end());
    // One notification lists what could not be loaded, and nothing that was.
    const std::vector<std::string> notifications = opened.reference_notifications();
    ASSERT_EQ(notifications.size(), 1u);
    for (const Case& c : cases) {
        const bool listed = notifications[0].find("\n" + c.name + " (") != std::string::npos;
        EXPECT_EQ(listed, c.status != ExternalReferenceStatus::Loaded) << c.name;
    }
}

TEST(ExternalReferences, NestedReferencesFollowTheOverlayRuleAndStopAtCyclesAndDepth) {
    TempFolder folder;
    // host -> A (attached) -> B (attached), A -> C (overlaid: not followed), A -> host (a cycle),
    // A -> A (itself); host -> O (overlaid: loaded, as the host's own).
    folder.write("b.dxf", drawing_dxf({}, "B"));
    folder.write("c.dxf", drawing_dxf({}, "C"));
    folder.write("o.dxf", drawing_dxf({}, "O"));
    folder.write(
        "a.dxf",
        drawing_dxf({{"B", "b.dxf"}, {"C", "c.dxf", true}, {"BACK", "host.dxf"}, {"SELF", "a.dxf"}}, "A"));
    const fs::path host = folder.write("host.dxf", drawing_dxf({{"A", "a.dxf"}, {"O", "o.dxf", true}}));
    const OpenedHost opened(host);
    struct Case {
        std::string name;
        ExternalReferenceStatus status;
        std::uint32_t depth;
    };
    const Case cases[] = {
        {"A", ExternalReferenceStatus::Loaded, 1},   {"O", ExternalReferenceStatus::Loaded, 1},
        {"B", ExternalReferenceStatus::Loaded, 2},   {"C", ExternalReferenceStatus::Overlay, 2},
        {"BACK", ExternalReferenceStatus::Cycle, 2}, {"SELF", ExternalReferenceStatus::Cycle, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ExternalReference* reference = opened.named(c.name);
        ASSERT_NE(reference, nullptr);
        EXPECT_EQ(reference->status, c.status) << reference->reason;
        EXPECT_EQ(reference->depth, c.depth);
    }
    // A's references are found by the walk under A's drawing and the block's handle.
    const ExternalReferences& references = opened.references();
    const ExternalReference* a = opened.named("A");
    ASSERT_NE(a, nullptr);
    const Document& a_document = references.drawings[a->drawing]->document;
    const BlockRecord* b_block = block_record_by_name(a_document.block_records, "B");
    ASSERT_NE(b_block, nullptr);
    const ExternalReference* b = references.find(a->drawing, b_block->handle);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->name, "B");
    ASSERT_GE(b->drawing, 0);
    EXPECT_EQ(references.drawings[b->drawing]->path, canonical_utf8(folder.path() / "b.dxf"));
    // Three drawings read: A, O and B; the overlay inside A is not.
    EXPECT_EQ(references.drawings.size(), 3u);
    // The cycles are told; the overlay that is not shown is not.
    const std::vector<std::string> notifications = opened.reference_notifications();
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_NE(notifications[0].find("BACK"), std::string::npos);
    EXPECT_NE(notifications[0].find("SELF"), std::string::npos);
    EXPECT_EQ(notifications[0].find("\nC ("), std::string::npos);
}

TEST(ExternalReferences, AChainDeeperThanTheLimitIsStoppedAndTold) {
    TempFolder folder;
    // d0 -> d1 -> ... -> d(limit + 3): each file references the next.
    const std::uint32_t files = EXTERNAL_REFERENCE_DEPTH_LIMIT + 4;
    for (std::uint32_t i = 1; i < files; ++i) {
        const std::string next = "d" + std::to_string(i + 1) + ".dxf";
        folder.write("d" + std::to_string(i) + ".dxf", drawing_dxf({{"D" + std::to_string(i + 1), next}}));
    }
    const fs::path host = folder.write("d0.dxf", drawing_dxf({{"D1", "d1.dxf"}}));
    const OpenedHost opened(host);
    const ExternalReferences& references = opened.references();
    EXPECT_EQ(references.drawings.size(), EXTERNAL_REFERENCE_DEPTH_LIMIT);
    for (const ExternalReference& reference : references.references) {
        SCOPED_TRACE(reference.name);
        EXPECT_EQ(reference.status, reference.depth <= EXTERNAL_REFERENCE_DEPTH_LIMIT
                                        ? ExternalReferenceStatus::Loaded
                                        : ExternalReferenceStatus::TooDeep);
        EXPECT_LE(reference.depth, EXTERNAL_REFERENCE_DEPTH_LIMIT + 1);
    }
    const std::vector<std::string> notifications = opened.reference_notifications();
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_NE(notifications[0].find("too deep"), std::string::npos);
}

TEST(ExternalReferences, OneDrawingNamedAThousandTimesIsReadOnce) {
    TempFolder folder;
    const fs::path plan = folder.write("plan.dxf", drawing_dxf({}, "PLAN"));
    // 500 blocks naming the drawing by three spellings, and one block inserted 500 times.
    std::vector<XrefBlock> blocks;
    for (int i = 0; i < 500; ++i) {
        const char* spellings[] = {"plan.dxf", "./plan.dxf", "\\old\\plan.dxf"};
        blocks.push_back({"P" + std::to_string(i), spellings[i % 3]});
    }
    blocks.push_back({"MANY", "plan.dxf", false, 500});
    const fs::path host = folder.write("host.dxf", drawing_dxf(blocks));
    const WatchedOpens watched;
    const OpenedHost opened(host);
    const ExternalReferences& references = opened.references();
    ASSERT_EQ(references.references.size(), 501u);
    ASSERT_EQ(references.drawings.size(), 1u);
    for (const ExternalReference& reference : references.references) {
        EXPECT_EQ(reference.status, ExternalReferenceStatus::Loaded);
        EXPECT_EQ(reference.drawing, 0);
    }
    // The file was looked at once for each spelling, not once for each reference.
    const std::vector<std::string> opened_files = watched.opened();
    EXPECT_LE(std::count(opened_files.begin(), opened_files.end(), utf8_of(plan)), 3);
    EXPECT_TRUE(opened.reference_notifications().empty());
}

// The search's hits of one keyword in a snapshot: each hit's source file named by the interface
// (empty for the drawing itself) and the left edge of its box.
struct SearchHit {
    std::string file;
    double min_x = 0.0;
};

std::vector<SearchHit> search_hits(PreviewSnapshot& snapshot, const std::string& keyword) {
    const std::u16string units = testing_preview::utf16_of(keyword);
    std::vector<std::uint32_t> ids(64);
    std::uint32_t total = 0;
    std::uint32_t exact = 0;
    EXPECT_EQ(preview_search_texts(&snapshot, testing_preview::units_of(units), 0, 1, ids.data(),
                                   static_cast<std::uint32_t>(ids.size()), &total, &exact),
              0);
    std::vector<SearchHit> hits;
    const SearchResult* results = preview_get_search_results(&snapshot);
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(total, 64); ++i) {
        const SearchResult& result = results[ids[i]];
        SearchHit hit;
        hit.min_x = result.min_x;
        if (result.source_file != 0) {
            const std::uint16_t* path = preview_get_source_file(&snapshot, result.source_file);
            EXPECT_NE(path, nullptr) << keyword;
            std::size_t length = 0;
            while (path != nullptr && path[length] != 0)
                ++length;
            if (path != nullptr) hit.file = utf16_to_utf8(path, length);
        }
        hits.push_back(std::move(hit));
    }
    std::sort(hits.begin(), hits.end(),
              [](const SearchHit& a, const SearchHit& b) { return a.min_x < b.min_x; });
    return hits;
}

// host -> A twice (at x 0 and 20) -> B (attached) and C (overlaid, not shown through A); the host's
// own text "HOST" and a block of its own, the MINSERT of M in three columns 100 apart.
struct SearchFixture {
    SearchFixture() {
        folder.write("b.dxf", drawing_dxf({}, "BTEXT"));
        folder.write("c.dxf", drawing_dxf({}, "CTEXT"));
        folder.write("m.dxf", drawing_dxf({}, "MTEXT"));
        folder.write("a.dxf", drawing_dxf({{"B", "b.dxf"}, {"C", "c.dxf", true}}, "ATEXT"));
        XrefBlock m{"M", "m.dxf"};
        m.columns = 3;
        m.column_spacing = 100.0;
        m.y = 100.0;
        const std::string host_dxf = drawing_dxf({{"A", "a.dxf", false, 2}, m}, "HOST");
        host = folder.write("host.dxf", host_dxf);
    }
    std::string file(const char* name) const { return canonical_utf8(folder.path() / name); }
    TempFolder folder;
    fs::path host;
};

TEST(ExternalReferences, SearchHitsInsideReferencesNameTheirFile) {
    const SearchFixture fixture;
    OpenedHost opened(fixture.host);
    struct Case {
        std::string keyword;
        std::vector<SearchHit> hits;  // by their boxes' left edges
    };
    // Each text stands at (1, 1) of its drawing, its box from x 1 on; A is placed at x 0 and 20, B
    // inside each, M's three cells 100 apart.
    const std::vector<Case> cases = {
        {"HOST", {{"", 1.0}}},
        {"ATEXT", {{fixture.file("a.dxf"), 1.0}, {fixture.file("a.dxf"), 21.0}}},
        {"BTEXT", {{fixture.file("b.dxf"), 1.0}, {fixture.file("b.dxf"), 21.0}}},
        {"MTEXT",
         {{fixture.file("m.dxf"), 1.0}, {fixture.file("m.dxf"), 101.0}, {fixture.file("m.dxf"), 201.0}}},
        // An overlay reached through another reference is neither shown nor searched.
        {"CTEXT", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        const std::vector<SearchHit> hits = search_hits(opened.snapshot, c.keyword);
        ASSERT_EQ(hits.size(), c.hits.size());
        for (std::size_t i = 0; i < hits.size(); ++i) {
            EXPECT_EQ(hits[i].file, c.hits[i].file);
            // The focus box has a margin around the text's own box.
            EXPECT_NEAR(hits[i].min_x, c.hits[i].min_x - 2.0, 0.5);
        }
    }
    EXPECT_EQ(preview_get_source_file(&opened.snapshot, 0), nullptr);
    EXPECT_EQ(preview_get_source_file(&opened.snapshot, 99), nullptr);
}

TEST(ExternalReferences, AnOpenForTheSearchDataAloneFindsTheReferencedTexts) {
    const SearchFixture fixture;
    PreviewBuildOptions options;
    options.search_only = true;
    PreviewBuildResult built = build_preview_with(utf8_of(fixture.host), nullptr, options);
    ASSERT_TRUE(std::holds_alternative<PreviewSnapshot>(built));
    const PreviewSnapshot& snapshot = std::get<PreviewSnapshot>(built);
    ASSERT_NE(snapshot.references, nullptr);
    ASSERT_NE(snapshot.search_state, nullptr);
    std::map<std::string, std::vector<std::string>> files_by_text;
    for (const SearchRecord& record : snapshot.search_state->index.records) {
        const std::uint32_t source = record.source_file;
        ASSERT_LE(source, snapshot.references->drawings.size());
        files_by_text[record.text].push_back(source == 0 ? ""
                                                         : snapshot.references->drawings[source - 1]->path);
    }
    const std::map<std::string, std::vector<std::string>> expected = {
        {"HOST", {""}},
        {"ATEXT", {fixture.file("a.dxf"), fixture.file("a.dxf")}},
        {"BTEXT", {fixture.file("b.dxf"), fixture.file("b.dxf")}},
        {"MTEXT", {fixture.file("m.dxf"), fixture.file("m.dxf"), fixture.file("m.dxf")}},
    };
    EXPECT_EQ(files_by_text, expected);
}

TEST(ExternalReferences, ADrawingWithoutReferencesHasNone) {
    TempFolder folder;
    const fs::path host = folder.write("host.dxf", drawing_dxf({}));
    const OpenedHost opened(host);
    EXPECT_EQ(opened.snapshot.references, nullptr);
    EXPECT_TRUE(opened.reference_notifications().empty());
}

}  // namespace
}  // namespace cad
