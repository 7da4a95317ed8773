#pragma once
// The source of DXF pairs that every DXF section reader takes its input from: one pair at a time
// with one pair of look-ahead, for text files (DxfAsciiReader) and binary files (DxfBinaryReader).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/dxf/dxf_pair.h"
#include "core/model/dxf_location.h"
#include "core/model/read_error.h"
#include "core/platform/buffered_input.h"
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

// A record that the reader of an enclosing record took in as one of its sub-records (an ATTRIB or
// the SEQEND after an INSERT) although its name matched that kind only loosely, in another letter
// case or with blanks around it: the name as read, where its (0, name) pair lies, what it was read
// as, and its handle (0 when it has none or none was read).
struct DxfLooseRecordName {
    std::string name;
    DxfLocation at;
    std::string_view read_as;
    Handle handle = 0;
};

// A value of an entity record that the record's reader could not take, and whose loss the record
// as read shows only by what it lacks (a vertex coordinate that is no number leaves its vertex
// out): where its pair lies, with the record's name and handle there, and what became of it, worded
// to follow "Damaged {record} record at {place} (handle {h}): ".
struct DxfDamagedValue {
    DxfLocation at;
    std::string what;
};

class DxfPairReader {
public:
    virtual ~DxfPairReader() = default;

    // The pending pair if there is one; otherwise the next pair of the file. Inline, so that a
    // read without a pending pair costs its callers only the read.
    DxfPairResult next_pair() {
        if (pending_) return take_pending();
        return read_pair();
    }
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
    // reads fail only at the end of the file, which ends the search), except after a pair whose
    // code has no value type: the length of its value is unknown, so the bytes after its code are
    // searched one by one for the pair of a record name (`dxf_unassigned_code_error`).
    DxfPairResult resync_to_record(bool variables = false);
    // How often `resync_to_record` was called.
    std::uint64_t resync_count() const { return resync_count_; }
    // See `DxfSubRecordDrop`; none by default.
    void set_sub_record_drop(DxfSubRecordDrop drop) { sub_record_drop_ = std::move(drop); }
    const DxfSubRecordDrop& sub_record_drop() const { return sub_record_drop_; }
    // The loosely matched sub-record names noted since they were last taken: the reader that
    // contains each entity record takes them once the record is read, and tells those whose bytes
    // no record name uses as damaged.
    void note_loose_record_name(DxfLooseRecordName name) { loose_names_.push_back(std::move(name)); }
    bool has_loose_record_names() const { return !loose_names_.empty(); }
    std::vector<DxfLooseRecordName> take_loose_record_names() { return std::exchange(loose_names_, {}); }
    // The damaged values noted since they were last taken: the reader that contains each entity
    // record takes them once the record is read, and tells them as damage of that record.
    void note_damaged_value(DxfDamagedValue value) { damaged_values_.push_back(std::move(value)); }
    bool has_damaged_values() const { return !damaged_values_.empty(); }
    std::vector<DxfDamagedValue> take_damaged_values() { return std::exchange(damaged_values_, {}); }
    // Decodes later value texts that are not UTF-8 with `encoding` (text files only).
    virtual void set_encoding(platform::TextEncoding encoding) = 0;
    DxfLocation location() const { return location_; }
    // The location without a copy.
    const DxfLocation& location_ref() const { return location_; }

    // Forks for reading the records of one section in parallel. The bytes of the file (none for a
    // reader that reads the file through a buffer: its sections are read sequentially), and the
    // offset in the file of the next pair to be read (a pending pair not counted).
    virtual std::span<const std::uint8_t> file_bytes() const = 0;
    virtual std::size_t file_position() const = 0;
    // The lines read so far (text files; 0 for binary files).
    virtual std::uint64_t lines_read() const { return 0; }
    // Whether a read of the file through the buffer failed (an error of the system, a stopped read):
    // every later read fails the same way, so nothing past it can be found.
    virtual bool source_failed() const { return false; }
    // A reader of the same kind and encoding over the same bytes (which this reader keeps) that
    // reads on from `offset`, the start of a pair, as if `lines` lines came before it; nothing is
    // pending and it has no sub-record drop handler. (A reader without file bytes forks readers
    // of nothing.)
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
    // The pending pair, which is no longer pending.
    DxfPairResult take_pending();

    std::optional<DxfPair> pending_;
    std::uint64_t resync_count_ = 0;
    DxfSubRecordDrop sub_record_drop_;
    std::vector<DxfLooseRecordName> loose_names_;
    std::vector<DxfDamagedValue> damaged_values_;
};

// The ASCII pair reader over the bytes of a text DXF file.
class DxfAsciiReader final : public DxfPairReader {
public:
    // Reads `bytes`, which must outlive the reader.
    explicit DxfAsciiReader(std::span<const std::uint8_t> bytes);
    // Reads the file, which the reader keeps.
    explicit DxfAsciiReader(platform::MappedFile file);
    // Reads the input from its start, block by block.
    explicit DxfAsciiReader(std::unique_ptr<platform::BufferedInput> input);

    void set_encoding(platform::TextEncoding encoding) override { encoding_ = encoding; }
    std::span<const std::uint8_t> file_bytes() const override {
        return input_ ? std::span<const std::uint8_t>() : bytes_;
    }
    std::size_t file_position() const override { return static_cast<std::size_t>(base_offset_ + position_); }
    bool source_failed() const override { return input_ != nullptr && input_->error().has_value(); }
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
    // With an input: whether the held bytes from the position hold two whole lines, or all that
    // is left of the file, after reading more where they did not.
    enum class Hold { Held, Read, Failed };
    Hold hold_two_lines();
    // Reads on after the held bytes from the position on, and sets `bytes_` over them.
    void read_on();
    // Sets `bytes_` over the held bytes up to the end of their last line, knowing that the first
    // `kept` of them hold no line feed after the first `lines_kept`.
    void view_lines(std::size_t kept, std::size_t lines_kept);

    platform::MappedFile file_;
    // The input a file is read through, when it is; `bytes_` are then the held bytes up to the end
    // of their last line (all of them at the end of the file), so that every line within is whole,
    // and they lie at `base_offset_` in the file.
    std::unique_ptr<platform::BufferedInput> input_;
    std::uint64_t base_offset_ = 0;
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
    // Reads the input from its start, block by block.
    static Result<std::unique_ptr<DxfBinaryReader>> open(std::unique_ptr<platform::BufferedInput> input);

    // The code page of a drawing before R2007, whose strings are not UTF-8 (set once the header names
    // it): a string that is not valid UTF-8 is read through it, as in a text file.
    void set_encoding(platform::TextEncoding encoding) override { encoding_ = encoding; }
    bool one_byte_codes() const { return one_byte_codes_; }
    std::span<const std::uint8_t> file_bytes() const override {
        return input_ ? std::span<const std::uint8_t>() : bytes_;
    }
    std::size_t file_position() const override { return static_cast<std::size_t>(base_offset_ + position_); }
    bool source_failed() const override { return input_ != nullptr && input_->error().has_value(); }
    std::unique_ptr<DxfPairReader> fork_at(std::size_t offset, std::uint64_t lines) const override;

private:
    DxfBinaryReader() = default;
    void take_position(const DxfPairReader& fork) override;
    DxfPairResult read_pair() override;
    // Reads the pair at the position into `result` from the held bytes; false, with the position
    // back at the pair, when its string runs past them and more can be read.
    bool read_held_pair(DxfPairResult& result);
    Result<void> rewind_file() override;
    DxfPairResult resync(bool variables) override;
    // The search of `resync` after a pair whose code has no value type: from the position on, byte
    // by byte, for the first bytes that read as a pair of code 0 and a record name (of code 9 and
    // a variable name with `variables`) followed by a code that has a value type or by the end of
    // the file; that pair is read. None when the file ends first.
    DxfPairResult resync_by_bytes(bool variables);
    // With an input: reads on after the held bytes from the position on until `count` bytes are
    // held from it, or (`to_zero`) a zero byte is held after the `count` bytes, or the file ends
    // or a read fails.
    void hold(std::size_t count, bool to_zero);

    platform::MappedFile file_;
    // The input a file is read through, when it is; `bytes_` are then its held bytes, which lie
    // at `base_offset_` in the file.
    std::unique_ptr<platform::BufferedInput> input_;
    std::uint64_t base_offset_ = 0;
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
    bool one_byte_codes_ = false;
    std::optional<platform::TextEncoding> encoding_;
    // The last pair read was a record without a name (`dxf_nameless_record_error`).
    bool nameless_ = false;
    // A pair whose code has no value type was met (`dxf_unassigned_code_error`): the position is
    // just after its code, and where the next pair starts is unknown until a resync finds one.
    bool unaligned_ = false;
};

// The error of a read that the end of the file cut short.
ReadError dxf_truncated_error();

// The error of a text value line, line `line` of the file, that holds zero bytes (and is no UTF-16
// text): a text file holds none, so the line is damage, most often a block of the file overwritten
// with zeros whose lines have run into one.
ReadError dxf_zero_bytes_error(std::uint64_t line);

// The error of a binary record at byte `offset` whose name is empty: damage, most often a block of
// the file overwritten with zeros, which reads as a run of such records. Moving on to the next
// record passes over the whole run.
ReadError dxf_nameless_record_error(std::uint64_t offset);

// The error of a binary pair at byte `offset` whose group code `code` has no value type, in the
// record of `handle` when it has one: the length of its value cannot be told, so the pairs after it
// cannot be found by reading on. It is damage, most often a flipped bit in a group code, which
// would otherwise shift every later pair and lose the records they hold without a word.
ReadError dxf_unassigned_code_error(std::uint64_t offset, std::int32_t code, std::optional<Handle> handle);

// Replaces "^J", "^M", "^I" and then "^ " by line feed, carriage return, tab and caret.
std::string dxf_expand_caret_escapes(std::string text);

// True when the first 18 bytes are "AutoCAD Binary DXF".
bool dxf_is_binary(std::span<const std::uint8_t> bytes);

// The reader of a DXF file: binary when its first bytes say so, ASCII otherwise.
Result<std::unique_ptr<DxfPairReader>> dxf_open_pair_reader(platform::MappedFile file);
// The same reader over a file read block by block through one reused buffer of `block` bytes
// (larger while one pair does not fit): for a read from start to end, which it serves faster and
// in less memory than a mapping does. It has no file bytes to fork over. A failed read of the
// source is the error of the pair it cut short, and of every read after it.
Result<std::unique_ptr<DxfPairReader>> dxf_open_pair_reader(
    std::unique_ptr<platform::ByteSource> source, std::size_t block = platform::BufferedInput::DEFAULT_BLOCK);

// The error of a failed read of a file.
ReadError dxf_file_read_error(const platform::MappedFileError& error);

}  // namespace cad
