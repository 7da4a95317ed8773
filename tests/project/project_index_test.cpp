// The index's entry files: what is written reads back the same, and bytes that are cut, flipped,
// foreign, of another version or with counts beyond the file are refused without a crash; the
// folder's entries are found under their key only, and trimmed oldest first.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/project/project_index.h"
#include "tests/project/project_test_support.h"

namespace cad::project {
namespace {

using testing_project::ProjectFolder;

ProjectEntry sample_entry(const std::string& path = "/drawings/sheet 1.dwg") {
    ProjectEntry entry;
    entry.path = path;
    entry.stamp = {12345, 1'700'000'000'123'456'789};
    entry.flags = PROJECT_ENTRY_DAMAGED;
    entry.layout_names = {"Model", "布局1"};
    entry.references = {{path, "plan\\平面.dwg", "/drawings/plan/平面.dwg", {777, 1'700'000'000'000'000'001}},
                        {path, "missing.dxf", "", {}}};
    entry.source_files = {"/drawings/plan/平面.dwg"};
    ProjectRecord wire;
    wire.key_order = 1;
    wire.text = "101";
    wire.detail = "线号 101";
    wire.more_aliases = {"X1:3", "X2:4"};
    wire.kind = SearchRecordKind::Wire;
    wire.first_handle = 0x2A0;
    wire.second_handle = 0x2A1;
    wire.min_x = -1.5;
    wire.max_x = 200.0;
    wire.max_y = 10.0;
    ProjectRecord text;
    text.text = "FOR APPROVAL";
    text.layout_index = 1;
    text.source_file = 2;
    entry.records = {wire, text};
    return entry;
}

// The string table of `sample_entry`: each text, detail and alias once, in the order the records
// first name them.
const std::vector<std::string> SAMPLE_STRINGS = {"101", "线号 101", "X1:3", "X2:4", "FOR APPROVAL", ""};

// Bytes of a sound entry with the payload's checksum made right again after an edit, so that the
// reader's other checks are reached.
void reseal(std::vector<std::uint8_t>& bytes) {
    const std::vector<std::uint8_t> sealed =
        wrap_project_entry_payload(std::span<const std::uint8_t>(bytes).subspan(32));
    // The header's own fields (magic, versions, length) stay as the case edited them.
    std::copy(sealed.begin() + 24, sealed.begin() + 32, bytes.begin() + 24);
}

// Bytes of a sound entry whose payload was edited to another length: the header made anew.
void rewrap(std::vector<std::uint8_t>& bytes) {
    bytes = wrap_project_entry_payload(std::span<const std::uint8_t>(bytes).subspan(32));
}

void put_u32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Where the reference count lies: after the header, the path, size, time, flags and the layouts.
std::size_t reference_count_offset(const ProjectEntry& entry) {
    std::size_t at = 32 + 4 + entry.path.size() + 8 + 8 + 4 + 4;
    for (const std::string& name : entry.layout_names)
        at += 4 + name.size();
    return at;
}

// Where the source-file count lies: after the references.
std::size_t source_count_offset(const ProjectEntry& entry) {
    std::size_t at = reference_count_offset(entry) + 4;
    for (const ProjectReference& reference : entry.references)
        at += 3 * 4 + reference.owner_path.size() + reference.written_path.size() +
              reference.found_path.size() + 16;
    return at;
}

// Where the string count lies: after the source files.
std::size_t string_count_offset(const ProjectEntry& entry) {
    std::size_t at = source_count_offset(entry) + 4;
    for (const std::string& file : entry.source_files)
        at += 4 + file.size();
    return at;
}

// Where the record count of `sample_entry` lies: after the string table.
std::size_t record_count_offset(const ProjectEntry& entry) {
    std::size_t at = string_count_offset(entry) + 4;
    for (const std::string& text : SAMPLE_STRINGS)
        at += 4 + text.size();
    return at;
}

TEST(ProjectIndexEntry, ReadsBackWhatWasWritten) {
    const ProjectEntry entry = sample_entry();
    const std::vector<std::uint8_t> bytes = encode_project_entry(entry);
    const std::optional<ProjectEntry> read = decode_project_entry(bytes);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, entry);
    EXPECT_TRUE(decode_project_entry(encode_project_entry(ProjectEntry{})).has_value());
}

// Texts that many records share are written once.
TEST(ProjectIndexEntry, WritesEachStringOnce) {
    ProjectEntry entry = sample_entry();
    for (int i = 0; i < 50; ++i)
        entry.records.push_back(entry.records[i % 2]);
    const std::vector<std::uint8_t> bytes = encode_project_entry(entry);
    const std::string text(bytes.begin(), bytes.end());
    for (const std::string_view shared : {"线号 101", "FOR APPROVAL", "X2:4"}) {
        const std::size_t first = text.find(shared);
        ASSERT_NE(first, std::string::npos) << shared;
        EXPECT_EQ(text.find(shared, first + 1), std::string::npos) << shared;
    }
    EXPECT_EQ(decode_project_entry(bytes), entry);
}

TEST(ProjectIndexEntry, DamagedOrForeignBytesAreRefused) {
    const ProjectEntry entry = sample_entry();
    const std::vector<std::uint8_t> sound = encode_project_entry(entry);
    const std::size_t strings_at = string_count_offset(entry);
    const std::size_t records_at = record_count_offset(entry);
    // The first record: kind, layout (1 byte), source (1), handles (2 each), coordinates, key order
    // (1), then its text's number.
    const std::size_t layout_at = records_at + 4 + 1;
    const std::size_t first_handle_at = layout_at + 2;
    const std::size_t text_number_at = layout_at + 6 + 32 + 1;
    const auto replace = [](std::vector<std::uint8_t>& b, std::size_t at, std::size_t count,
                            std::initializer_list<std::uint8_t> with) {
        b.erase(b.begin() + static_cast<std::ptrdiff_t>(at),
                b.begin() + static_cast<std::ptrdiff_t>(at + count));
        b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), with);
        rewrap(b);
    };
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> edit;
    };
    const std::vector<Case> cases = {
        {"empty", [](auto& b) { b.clear(); }},
        {"header only", [](auto& b) { b.resize(32); }},
        {"last byte cut", [](auto& b) { b.pop_back(); }},
        {"a byte more", [](auto& b) { b.push_back(0); }},
        {"foreign magic", [](auto& b) { b[0] = 'P'; }},
        {"foreign text file",
         [](auto& b) {
             b.assign({'h', 'e', 'l', 'l', 'o', '\n'});
         }},
        {"later format", [](auto& b) { put_u32(b, 8, PROJECT_INDEX_FORMAT_VERSION + 1); }},
        {"other records", [](auto& b) { put_u32(b, 12, PROJECT_RECORDS_VERSION + 1); }},
        {"payload length", [](auto& b) { put_u32(b, 16, static_cast<std::uint32_t>(b.size())); }},
        {"bit flipped in the payload", [](auto& b) { b[40] ^= 0x10; }},
        {"bit flipped in the checksum", [](auto& b) { b[30] ^= 1; }},
        {"huge record count",
         [&](auto& b) {
             put_u32(b, records_at, 0xFFFFFFFFu);
             reseal(b);
         }},
        {"record count one too many",
         [&](auto& b) {
             put_u32(b, records_at, static_cast<std::uint32_t>(entry.records.size() + 1));
             reseal(b);
         }},
        {"huge reference count",
         [&](auto& b) {
             put_u32(b, reference_count_offset(entry), 0x7FFFFFFFu);
             reseal(b);
         }},
        {"reference count one too many",
         [&](auto& b) {
             put_u32(b, reference_count_offset(entry),
                     static_cast<std::uint32_t>(entry.references.size() + 1));
             reseal(b);
         }},
        {"huge source file count",
         [&](auto& b) {
             put_u32(b, source_count_offset(entry), 0xFFFFFFFFu);
             reseal(b);
         }},
        {"huge layout count",
         [&](auto& b) {
             put_u32(b, 32 + 4 + entry.path.size() + 20, 0x7FFFFFFFu);
             reseal(b);
         }},
        {"huge path length",
         [](auto& b) {
             put_u32(b, 32, 0xFFFFFFF0u);
             reseal(b);
         }},
        {"kind out of range",
         [&](auto& b) {
             b[records_at + 4] = 200;
             reseal(b);
         }},
        {"coordinate not finite",
         [&](auto& b) {
             const double nan = std::numeric_limits<double>::quiet_NaN();
             std::memcpy(&b[first_handle_at + 4], &nan, 8);
             reseal(b);
         }},
        {"huge string count",
         [&](auto& b) {
             put_u32(b, strings_at, 0xFFFFFFFFu);
             reseal(b);
         }},
        {"string twice in the table",
         [&](auto& b) {
             // "X2:4" written as "X1:3".
             b[strings_at + 4 + (4 + 3) + (4 + SAMPLE_STRINGS[1].size()) + (4 + 4) + 4 + 1] = '1';
             b[strings_at + 4 + (4 + 3) + (4 + SAMPLE_STRINGS[1].size()) + (4 + 4) + 4 + 3] = '3';
             reseal(b);
         }},
        {"string named before its turn", [&](auto& b) { replace(b, text_number_at, 1, {1}); }},
        {"string number past the table", [&](auto& b) { replace(b, text_number_at, 1, {100}); }},
        {"string never named",
         [&](auto& b) {
             put_u32(b, strings_at, static_cast<std::uint32_t>(SAMPLE_STRINGS.size() + 1));
             replace(b, records_at, 0, {6, 0, 0, 0, 'u', 'n', 'u', 's', 'e', 'd'});
         }},
        {"number not in its fewest bytes",
         [&](auto& b) {
             replace(b, layout_at, 1, {0x80, 0x00});
         }},
        {"number past its field",
         [&](auto& b) {
             replace(b, layout_at, 1, {0x80, 0x80, 0x80, 0x80, 0x10});
         }},
        {"number past 64 bits",
         [&](auto& b) {
             replace(b, first_handle_at, 2, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02});
         }},

    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes = sound;
        c.edit(bytes);
        EXPECT_FALSE(decode_project_entry(bytes).has_value());
    }
    // The same places edited to sound numbers read: the cases above are refused for what they edit.
    EXPECT_EQ(sound[text_number_at - 1], 1u);  // the key order
    EXPECT_EQ(sound[text_number_at], 0u);      // "101"
    EXPECT_EQ(sound[text_number_at + 1], 1u);  // "线号 101"
    {
        std::vector<std::uint8_t> bytes = sound;
        replace(bytes, layout_at, 1, {0x81, 0x01});
        // One byte later now.
        replace(bytes, first_handle_at + 1, 2, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01});
        const std::optional<ProjectEntry> read = decode_project_entry(bytes);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->records[0].layout_index, 129u);
        EXPECT_EQ(read->records[0].first_handle, UINT64_MAX);
        EXPECT_EQ(read->records[0].text, "101");
    }
    // Every cut of the sound bytes.
    for (std::size_t length = 0; length < sound.size(); ++length)
        EXPECT_FALSE(decode_project_entry(std::span(sound.data(), length)).has_value()) << length;
}

TEST(ProjectIndexFolder, FindsAnEntryUnderItsKeyOnlyAndDropsDamagedOnes) {
    ProjectFolder folder("entries");
    const ProjectIndex index(folder.path() / "index");
    const ProjectEntry entry = sample_entry();
    EXPECT_FALSE(index.find(entry.path, entry.stamp).has_value());
    ASSERT_FALSE(index.store(entry).has_value());
    EXPECT_EQ(index.find(entry.path, entry.stamp), entry);
    EXPECT_FALSE(index.find(entry.path, {entry.stamp.size + 1, entry.stamp.modified_ns}).has_value());
    EXPECT_FALSE(index.find(entry.path, {entry.stamp.size, entry.stamp.modified_ns + 1}).has_value());
    EXPECT_FALSE(index.find(entry.path + "x", entry.stamp).has_value());
    EXPECT_EQ(index.size().entries, 1u);

    // A damaged file is not used and goes.
    const std::filesystem::path file = index.entry_path(entry.path);
    {
        std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(40);
        out.put('\x5A');
    }
    EXPECT_FALSE(index.find(entry.path, entry.stamp).has_value());
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(index.size().entries, 0u);
}

TEST(ProjectIndexFolder, TrimsTheLeastRecentlyUsedFirst) {
    ProjectFolder folder("trim");
    const ProjectIndex index(folder.path());
    const auto now = std::filesystem::file_time_type::clock::now();
    std::uint64_t one = 0;
    for (int i = 0; i < 3; ++i) {
        const ProjectEntry entry = sample_entry("/sheet" + std::to_string(i) + ".dwg");
        ASSERT_FALSE(index.store(entry).has_value());
        one = std::filesystem::file_size(index.entry_path(entry.path));
        std::filesystem::last_write_time(index.entry_path(entry.path), now - std::chrono::hours(3 - i));
    }
    // Sheet 0 is used now: sheet 1 is the least recently used.
    ASSERT_TRUE(index.find("/sheet0.dwg", sample_entry().stamp).has_value());
    index.trim(2 * one);
    EXPECT_TRUE(std::filesystem::exists(index.entry_path("/sheet0.dwg")));
    EXPECT_FALSE(std::filesystem::exists(index.entry_path("/sheet1.dwg")));
    EXPECT_TRUE(std::filesystem::exists(index.entry_path("/sheet2.dwg")));
    index.trim(0);
    EXPECT_EQ(index.size().entries, 0u);
}

}  // namespace
}  // namespace cad::project
