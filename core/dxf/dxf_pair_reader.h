#pragma once
// The source of DXF pairs that every DXF section reader takes its input from: one pair at a time
// with one pair of look-ahead, for text files (DxfAsciiReader) and binary files (DxfBinaryReader).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/dxf/dxf_pair.h"
#include "core/model/dxf_location.h"
#include "core/model/read_error.h"
#include "core/platform/mapped_file.h"
#include "core/platform/text_encoding.h"

namespace cad {

// A pair, the end of the stream (no value) or the error of a failed read.
using DxfPairResult = Result<std::optional<DxfPair>>;

// What a lenient read does with a damaged sub-record (a VERTEX of a POLYLINE, an ATTRIB of an
// INSERT) that `kind` names and `error` broke: it records the loss, moves the reader to the next
// record and gives that pair back; the reader of the enclosing record then goes on. Strict reads
// have none, and the error ends the enclosing record.
using DxfSubRecordDrop = std::function<Result<void>(std::string_view kind, const ReadError& error)>;

class DxfPairReader {
public:
    virtual ~DxfPairReader() = default;

    // The pending pair if there is one; otherwise the next pair of the file.
    DxfPairResult next_pair();
    // The code of the next pair without consuming it (the pair becomes pending); none at the end.
    Result<std::optional<std::int32_t>> peek_code();
    // The pair becomes pending; a pair already pending is discarded.
    void push_back(DxfPair pair) { pending_ = std::move(pair); }
    // Starts again at the first pair of the file; the encoding stays.
    Result<void> rewind();
    // The pair given back with `push_back`, if any.
    const DxfPair* pending_pair() const { return pending_ ? &*pending_ : nullptr; }
    // Moves on to the next record after damage: the next pair of code 0 whose value starts with a
    // letter or '_' (a record name), or with `variables` also a pair of code 9 whose value starts
    // with '$' (a header variable), and reads it; none at the end of the file. A pending pair of
    // that kind is the answer itself. Text files are searched line by line, so a broken line or a
    // lost line break cannot shift the pairs that follow; binary files are read pair by pair (their
    // reads fail only at the end of the file, which ends the search).
    DxfPairResult resync_to_record(bool variables = false);
    // How often `resync_to_record` was called.
    std::uint64_t resync_count() const { return resync_count_; }
    // See `DxfSubRecordDrop`; none by default.
    void set_sub_record_drop(DxfSubRecordDrop drop) { sub_record_drop_ = std::move(drop); }
    const DxfSubRecordDrop& sub_record_drop() const { return sub_record_drop_; }
    // Decodes later value texts that are not UTF-8 with `encoding` (text files only).
    virtual void set_encoding(platform::TextEncoding encoding) = 0;
    DxfLocation location() const { return location_; }
    // The location without a copy.
    const DxfLocation& location_ref() const { return location_; }

    // Forks for reading the records of one section in parallel. The bytes of the file, and the
    // offset of the next pair to be read from them (a pending pair not counted).
    virtual std::span<const std::uint8_t> file_bytes() const = 0;
    virtual std::size_t file_position() const = 0;
    // The lines read so far (text files; 0 for binary files).
    virtual std::uint64_t lines_read() const { return 0; }
    // A reader of the same kind and encoding over the same bytes (which this reader keeps) that
    // reads on from `offset`, the start of a pair, as if `lines` lines came before it; nothing is
    // pending and it has no sub-record drop handler.
    virtual std::unique_ptr<DxfPairReader> fork_at(std::size_t offset, std::uint64_t lines) const = 0;
    // Goes on where `fork`, a fork of this reader, is: its position, location and pending pair;
    // its resyncs and `other_resyncs` (those of forks read before it) are added to this reader's.
    void continue_from(DxfPairReader& fork, std::uint64_t other_resyncs = 0);

protected:
    // Reads one pair from the file and tracks its location.
    virtual DxfPairResult read_pair() = 0;
    virtual Result<void> rewind_file() = 0;
    // The search of `resync_to_record` from the file position on.
    virtual DxfPairResult resync(bool variables) = 0;
    // Updates the location after a pair read from the file.
    void track_pair_location(const DxfPair& pair);
    // Takes the file position (and line count) of `fork`, a reader of the same kind.
    virtual void take_position(const DxfPairReader& fork) = 0;

    DxfLocation location_;

private:
    std::optional<DxfPair> pending_;
    std::uint64_t resync_count_ = 0;
    DxfSubRecordDrop sub_record_drop_;
};

// The ASCII pair reader over the bytes of a text DXF file.
class DxfAsciiReader final : public DxfPairReader {
public:
    // Reads `bytes`, which must outlive the reader.
    explicit DxfAsciiReader(std::span<const std::uint8_t> bytes);
    // Reads the file, which the reader keeps.
    explicit DxfAsciiReader(platform::MappedFile file);

    void set_encoding(platform::TextEncoding encoding) override { encoding_ = encoding; }
    std::span<const std::uint8_t> file_bytes() const override { return bytes_; }
    std::size_t file_position() const override { return position_; }
    std::uint64_t lines_read() const override { return line_count_; }
    std::unique_ptr<DxfPairReader> fork_at(std::size_t offset, std::uint64_t lines) const override;

private:
    void take_position(const DxfPairReader& fork) override;
    DxfPairResult read_pair() override;
    // Reads the next pair into `pair` (a new one) when it has the usual form; false, with nothing
    // read, otherwise.
    bool read_usual_pair(DxfPair& pair);
    // `read_pair` for every form of pair, also the damaged ones.
    DxfPairResult read_pair_general();
    Result<void> rewind_file() override;
    DxfPairResult resync(bool variables) override;
    // The next line without its line ending; none at the end of the file.
    std::optional<std::string_view> read_line();

    platform::MappedFile file_;
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
    std::uint64_t line_count_ = 0;
    std::optional<platform::TextEncoding> encoding_;
    // Whether the line `read_line` returned last is all ASCII, and whether it holds a caret.
    bool line_ascii_ = true;
    bool line_caret_ = false;
    // Whether that line holds a zero byte.
    bool line_zero_ = false;
};

// The 22 bytes that open a binary DXF file.
inline constexpr std::string_view DXF_BINARY_SENTINEL{"AutoCAD Binary DXF\r\n\x1A\0", 22};

// The binary pair reader over the bytes of a binary DXF file.
class DxfBinaryReader final : public DxfPairReader {
public:
    // Checks the sentinel and decides the code width: an I/O error for a file shorter than 24
    // bytes, "Invalid binary DXF sentinel" for other first bytes.
    static Result<std::unique_ptr<DxfBinaryReader>> open(std::span<const std::uint8_t> bytes);
    static Result<std::unique_ptr<DxfBinaryReader>> open(platform::MappedFile file);

    // Binary strings are always UTF-8.
    void set_encoding(platform::TextEncoding) override {}
    bool one_byte_codes() const { return one_byte_codes_; }
    std::span<const std::uint8_t> file_bytes() const override { return bytes_; }
    std::size_t file_position() const override { return position_; }
    std::unique_ptr<DxfPairReader> fork_at(std::size_t offset, std::uint64_t lines) const override;

private:
    DxfBinaryReader() = default;
    void take_position(const DxfPairReader& fork) override;
    DxfPairResult read_pair() override;
    Result<void> rewind_file() override;
    DxfPairResult resync(bool variables) override;

    platform::MappedFile file_;
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
    bool one_byte_codes_ = false;
};

// The error of a read that the end of the file cut short.
ReadError dxf_truncated_error();

// The error of a text value line, line `line` of the file, that holds zero bytes (and is no UTF-16
// text): a text file holds none, so the line is damage, most often a block of the file overwritten
// with zeros whose lines have run into one.
ReadError dxf_zero_bytes_error(std::uint64_t line);

// Replaces "^J", "^M", "^I" and then "^ " by line feed, carriage return, tab and caret.
std::string dxf_expand_caret_escapes(std::string text);

// True when the first 18 bytes are "AutoCAD Binary DXF".
bool dxf_is_binary(std::span<const std::uint8_t> bytes);

// The reader of a DXF file: binary when its first bytes say so, ASCII otherwise.
Result<std::unique_ptr<DxfPairReader>> dxf_open_pair_reader(platform::MappedFile file);

}  // namespace cad
