#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/dxf/document_reader.h"
#include "core/dxf/dxf_pair_reader.h"
#include "core/platform/buffered_input.h"
#include "tests/support/dxf_pair_writer.h"

namespace cad {
namespace {

using test::DxfTestPair;
using test::DxfWriteFormat;

// Hands out the bytes at most `step` at a time, and fails once `fail_at` of them are handed out.
class SteppedSource final : public platform::ByteSource {
public:
    SteppedSource(std::vector<std::uint8_t> bytes, std::size_t step, std::size_t fail_at = SIZE_MAX)
        : bytes_(std::move(bytes)), step_(step), fail_at_(fail_at) {}

    std::variant<std::size_t, platform::MappedFileError> read(std::span<std::uint8_t> out) override {
        if (at_ >= fail_at_) return platform::MappedFileError{5, "Input/output error"};
        const std::size_t n = std::min({out.size(), step_, bytes_.size() - at_, fail_at_ - at_});
        if (n > 0) std::memcpy(out.data(), bytes_.data() + at_, n);  // an empty file has no data()
        at_ += n;
        return n;
    }
    std::optional<platform::MappedFileError> restart() override {
        at_ = 0;
        return std::nullopt;
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t step_;
    std::size_t fail_at_;
    std::size_t at_ = 0;
};

const platform::MappedFileError SOURCE_ERROR{5, "Input/output error"};

std::uint64_t bits(double v) {
    std::uint64_t out;
    std::memcpy(&out, &v, sizeof out);
    return out;
}

// One pair read, with where the reader stood after it, or the error of the read.
std::string event(const DxfPairReader& reader, const DxfPairResult& read) {
    if (!read) return "error: " + display_read_error(read.error());
    if (!read->has_value()) return "end";
    const DxfPair& pair = **read;
    const DxfLocation& at = reader.location_ref();
    std::string out =
        std::to_string(pair.code) + " [" + pair.text + "] known " + std::to_string(pair.known_code) +
        " number " + std::to_string(static_cast<int>(pair.number.tag)) + " " +
        std::to_string(pair.number.integer) + " " + std::to_string(bits(pair.number.real)) + " " +
        std::to_string(pair.number.flag) + " at line " + std::to_string(at.line.value_or(0)) + " byte " +
        std::to_string(at.byte_offset.value_or(0)) + " record " + at.record_type.value_or("-") + " handle " +
        std::to_string(at.handle.value_or(0)) + " next " + std::to_string(reader.file_position());
    return out;
}

// Every pair of the file as the reader gives it; after an error, with `resync` the reader moves on
// to the next record (as lenient section readers do), otherwise the read ends.
std::vector<std::string> read_through(DxfPairReader& reader, bool resync) {
    std::vector<std::string> events;
    for (int guard = 0; guard < 10000; ++guard) {
        auto read = reader.next_pair();
        events.push_back(event(reader, read));
        if (read && !read->has_value()) break;
        if (!read) {
            if (!resync) break;
            auto next = reader.resync_to_record(true);
            events.push_back("resync " + event(reader, next));
            if (!next || !next->has_value()) break;
        }
    }
    return events;
}

std::vector<std::string> read_whole(const std::vector<std::uint8_t>& bytes, bool resync) {
    auto opened = dxf_open_pair_reader(platform::MappedFile::from_bytes(bytes));
    if (!opened) return {"open error: " + display_read_error(opened.error())};
    return read_through(**opened, resync);
}

std::vector<std::string> read_buffered(const std::vector<std::uint8_t>& bytes, std::size_t block,
                                       std::size_t step, bool resync, std::size_t fail_at = SIZE_MAX) {
    auto opened = dxf_open_pair_reader(std::make_unique<SteppedSource>(bytes, step, fail_at), block);
    if (!opened) return {"open error: " + display_read_error(opened.error())};
    return read_through(**opened, resync);
}

std::vector<std::uint8_t> text_bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

struct NamedFile {
    const char* name;
    std::vector<std::uint8_t> bytes;
};

// Files whose pairs, damage and line endings fall across the edges of small blocks.
std::vector<NamedFile> boundary_files() {
    using namespace std::string_view_literals;  // the literals below hold zero bytes
    const std::string long_value(300, 'v');
    const std::vector<DxfTestPair> pairs = {
        {0, "SECTION"}, {2, "ENTITIES"}, {0, "LINE"},        {5, "1A"},     {8, "WALLS"},   {10, "12.375"},
        {20, "-7.25"},  {30, "0.0"},     {40, "1e300"},      {62, "7"},     {90, "-70000"}, {290, "1"},
        {310, "0AFF"},  {1, long_value}, {1000, "\xC3\xA9"}, {0, "ENDSEC"}, {0, "EOF"}};
    std::vector<NamedFile> files;
    for (const auto format : test::ALL_DXF_WRITE_FORMATS) {
        files.push_back({test::dxf_write_format_name(format), test::write_dxf_pairs(pairs, format)});
    }
    files.push_back(
        {"CR LF pairs and padded codes",
         text_bytes("  0\r\nSECTION\r\n  2\r\nENTITIES\r\n 10\r\n1.5\r\n1071\r\n40000\r\n  0\r\nEOF\r\n")});
    files.push_back(
        {"escapes, foreign bytes and a UTF-16 value",
         text_bytes(std::string("0\nTEXT\n1\nA^JB\n1\n\xE9t\xE9\n1\n\xFF\xFEh\0i\0\n0\nEOF\n"sv))});
    files.push_back(
        {"damage: a zeroed line, a bad code, a lost line",
         text_bytes(std::string("0\nLINE\n8\nab\0\0cd\n0\nLINE\nxx\n5\n0\nLINE\n10\n0\nEOF\n"sv))});
    // A binary pair whose code has no value type: the next record is searched for byte by byte.
    const std::vector<DxfTestPair> lines = {{0, "SECTION"}, {2, "ENTITIES"}, {0, "LINE"}, {5, "1A"},
                                            {10, "12.375"}, {20, "-7.25"},   {0, "LINE"}, {5, "1B"},
                                            {8, "WALLS"},   {0, "ENDSEC"},   {0, "EOF"}};
    const std::vector<DxfTestPair> before_damage(lines.begin(), lines.begin() + 4);
    for (const auto format : {DxfWriteFormat::Binary1, DxfWriteFormat::Binary2}) {
        std::vector<std::uint8_t> bytes = test::write_dxf_pairs(lines, format);
        const std::size_t at = test::write_dxf_pairs(before_damage, format).size();
        if (format == DxfWriteFormat::Binary1) {
            bytes[at] = 80;  // code 10 becomes 80
        } else {
            bytes[at + 1] = 2;  // code 10 becomes 522
        }
        files.push_back({format == DxfWriteFormat::Binary1 ? "binary, one-byte code without value type"
                                                           : "binary, two-byte code without value type",
                         std::move(bytes)});
    }
    files.push_back({"a code line ending the file", text_bytes("0\nLINE\n10")});
    files.push_back({"a last line without a line feed", text_bytes("0\nLINE\n8\nWALLS")});
    files.push_back({"a file shorter than a block", text_bytes("0\nEOF\n")});
    files.push_back({"an empty file", {}});
    return files;
}

TEST(DxfBufferedReader, ReadsEveryFileAsTheWholeFileReads) {
    // A reader that takes the file block by block must give every pair, location, error and
    // resynchronisation as the reader of the whole file does, wherever the blocks end: inside a
    // code line, a value, a CR LF pair or a binary double, and whether the file hands out its bytes
    // all at once or a few at a time.
    for (const auto& file : boundary_files()) {
        SCOPED_TRACE(file.name);
        const auto whole = read_whole(file.bytes, true);
        ASSERT_FALSE(whole.empty());
        for (std::size_t block = 1; block <= file.bytes.size() + 1; ++block) {
            for (const std::size_t step : {std::size_t{1}, std::size_t{3}, SIZE_MAX}) {
                ASSERT_EQ(read_buffered(file.bytes, block, step, true), whole)
                    << "block " << block << " step " << step;
            }
        }
        EXPECT_EQ(read_buffered(file.bytes, platform::BufferedInput::DEFAULT_BLOCK, SIZE_MAX, true), whole);
    }
}

TEST(DxfBufferedReader, AReadErrorEndsThePairsAtTheLastWholeOne) {
    // The source fails after `fail_at` bytes: the pairs that lie whole before it are read as
    // usual, then the read that needs more gives the source's error, and so does every read after.
    const std::string error = "error: " + display_read_error(dxf_file_read_error(SOURCE_ERROR));
    for (const auto& file : boundary_files()) {
        SCOPED_TRACE(file.name);
        const auto whole = read_whole(file.bytes, false);
        // Damage ends the read before the source fails.
        if (std::any_of(whole.begin(), whole.end(),
                        [](const std::string& e) { return e.starts_with("error"); }))
            continue;
        // Where each pair of the whole file ends.
        std::vector<std::size_t> ends;
        {
            auto reader = dxf_open_pair_reader(platform::MappedFile::from_bytes(file.bytes));
            ASSERT_TRUE(reader);
            for (;;) {
                auto read = (*reader)->next_pair();
                if (!read || !read->has_value()) break;
                ends.push_back((*reader)->file_position());
            }
        }
        const bool binary = dxf_is_binary(file.bytes);
        for (std::size_t fail_at = 0; fail_at < file.bytes.size(); ++fail_at) {
            for (const std::size_t block : {std::size_t{4}, std::size_t{64}}) {
                auto reader =
                    dxf_open_pair_reader(std::make_unique<SteppedSource>(file.bytes, 5, fail_at), block);
                // Bytes that may yet be a binary file's sentinel (none, or its start), or the
                // sentinel without the code width it tells.
                if (binary ? fail_at < DXF_BINARY_SENTINEL.size() + 2 : fail_at == 0) {
                    ASSERT_FALSE(reader) << fail_at;
                    EXPECT_EQ("error: " + display_read_error(reader.error()), error);
                    continue;
                }
                ASSERT_TRUE(reader) << fail_at;
                std::vector<std::string> expected;
                for (std::size_t i = 0; i < ends.size() && ends[i] <= fail_at; ++i)
                    expected.push_back(whole[i]);
                expected.push_back(error);
                ASSERT_EQ(read_through(**reader, false), expected)
                    << "fail at " << fail_at << " block " << block;
                EXPECT_EQ(event(**reader, (*reader)->next_pair()), error);
                EXPECT_EQ(event(**reader, (*reader)->resync_to_record(true)), binary ? "end" : error);
            }
        }
    }
}

TEST(DxfBufferedReader, ALenientReadEndsWhereTheFileFails) {
    // A file that can no longer be read past some byte (a drive gone, a stopped read): the lenient
    // read keeps what it read before and ends, rather than dropping record after record at the
    // same place for ever (which the test's time limit would tell).
    std::vector<DxfTestPair> pairs = {{0, "SECTION"}, {2, "ENTITIES"}};
    for (int i = 0; i < 40; ++i) {
        const std::string y = std::to_string(i);
        pairs.insert(pairs.end(), {{0, "LINE"}, {8, "0"}, {10, "0"}, {20, y}, {11, "5"}, {21, y}});
    }
    pairs.insert(pairs.end(), {{0, "ENDSEC"}, {0, "EOF"}});
    for (const DxfWriteFormat format : test::ALL_DXF_WRITE_FORMATS) {
        const std::vector<std::uint8_t> bytes = test::write_dxf_pairs(pairs, format);
        for (std::size_t fail_at = bytes.size() / 3; fail_at < bytes.size(); fail_at += bytes.size() / 5) {
            auto reader = dxf_open_pair_reader(std::make_unique<SteppedSource>(bytes, 7, fail_at), 32);
            ASSERT_TRUE(reader);
            DxfReadOptions options;
            options.lenient = true;
            options.reader = std::move(*reader);
            const Result<DxfReadResult> read = dxf_read_document(std::move(options));
            if (read) {
                SCOPED_TRACE(std::string(test::dxf_write_format_name(format)) + " fail at " +
                             std::to_string(fail_at));
                EXPECT_GT(read->document.entities.size(), 0u);
                EXPECT_LT(read->document.entities.size(), 40u);
                EXPECT_FALSE(read->ended_at_eof);
            }
        }
    }
}

TEST(DxfBufferedReader, HasNoFileBytesToFork) {
    // The parallel read cuts the mapped bytes of a file into chunks; a buffered reader has none,
    // so its sections read sequentially.
    auto reader =
        dxf_open_pair_reader(std::make_unique<SteppedSource>(text_bytes("0\nLINE\n0\nEOF\n"), 64), 16);
    ASSERT_TRUE(reader);
    ASSERT_TRUE((*reader)->next_pair());
    EXPECT_TRUE((*reader)->file_bytes().empty());
    EXPECT_EQ((*reader)->file_position(), 7u);
}

}  // namespace
}  // namespace cad
