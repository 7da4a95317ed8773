#pragma once
// The payload of an OLE2FRAME entity: a header holding the frame's four corners, then the embedded
// object's OLE compound file. Parsed into an `Ole2Frame`, written back to bytes, and searched for
// the object's picture.

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "core/embedded/chunked_bytes.h"
#include "core/embedded/compound_file.h"
#include "core/embedded/ole_presentation.h"
#include "core/geometry/matrix.h"

namespace cad {

// The header's first 98 bytes: a word, then four corners of three 64-bit floats each.
inline constexpr std::size_t OLE2FRAME_HEADER_BYTES = 98;
// Corner values at or beyond this magnitude are refused.
inline constexpr double OLE2FRAME_CORNER_LIMIT = 1e15;

// Fewer than 98 bytes stood before the compound file; they stay in its leading bytes.
struct Ole2FrameHeaderAbsent {
    bool operator==(const Ole2FrameHeaderAbsent&) const = default;
};

// A header whose corners were accepted. Corners 1 and 3 are not kept: the writer rebuilds them
// from corners 0 and 2.
struct Ole2FrameHeaderParsed {
    std::uint16_t leading_word = 0;
    ChunkedBytes extra;  // the header from byte 98 on

    bool operator==(const Ole2FrameHeaderParsed&) const = default;
};

// A header of at least 98 bytes whose corners were refused, kept whole.
struct Ole2FrameHeaderRaw {
    ChunkedBytes bytes;

    bool operator==(const Ole2FrameHeaderRaw&) const = default;
};

using Ole2FrameHeader = std::variant<Ole2FrameHeaderAbsent, Ole2FrameHeaderParsed, Ole2FrameHeaderRaw>;

struct Ole2Frame {
    CompoundFile compound_file;
    Ole2FrameHeader header;
    Point3 first_corner{1.0, 1.0, 0.0};     // corner 0
    Point3 opposite_corner{0.0, 0.0, 0.0};  // corner 2

    bool operator==(const Ole2Frame&) const = default;
};

// Any byte string, empty included; never fails.
Ole2Frame ole2frame_parse(std::span<const std::uint8_t> payload);

// The payload bytes the frame stands for: the header (corners 1 and 3 rebuilt from 0 and 2), then
// the compound file assembled anew between its leading and trailing bytes.
std::vector<std::uint8_t> compound_file_to_bytes(const Ole2Frame& frame);

// The frame's picture, searched in its serialised payload; nothing when there is none.
std::optional<OlePresentation> read_ole2frame_presentation(const Ole2Frame& frame);

}  // namespace cad
