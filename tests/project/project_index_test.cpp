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
    wire.key = "wire:101";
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
    text.key = "text:100:100:0";
    text.text = "FOR APPROVAL";
    text.layout_index = 1;
    text.source_file = 2;
    entry.records = {wire, text};
    return entry;
}

// Bytes of a sound entry with the payload's checksum made right again after an edit, so that the
// reader's other checks are reached.
void reseal(std::vector<std::uint8_t>& bytes) {
    const std::vector<std::uint8_t> sealed =
        wrap_project_entry_payload(std::span<const std::uint8_t>(bytes).subspan(32));
    // The header's own fields (magic, versions, length) stay as the case edited them.
    std::copy(sealed.begin() + 24, sealed.begin() + 32, bytes.begin() + 24);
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

// Where the record count lies: after the source files.
std::size_t record_count_offset(const ProjectEntry& entry) {
    std::size_t at = source_count_offset(entry) + 4;
    for (const std::string& file : entry.source_files)
        at += 4 + file.size();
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

TEST(ProjectIndexEntry, DamagedOrForeignBytesAreRefused) {
    const ProjectEntry entry = sample_entry();
    const std::vector<std::uint8_t> sound = encode_project_entry(entry);
    const std::size_t records_at = record_count_offset(entry);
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
             std::memcpy(&b[records_at + 4 + 1 + 4 + 4 + 8 + 8], &nan, 8);
             reseal(b);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes = sound;
        c.edit(bytes);
        EXPECT_FALSE(decode_project_entry(bytes).has_value());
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
