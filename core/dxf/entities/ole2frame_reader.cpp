/*
 * Reads an OLE frame entity in two stages. While the record runs, plain fields go straight into
 * the frame, colour codes into a separate holder, and the bytes of the 310 chunks into one buffer.
 * After the last pair the colour is applied and the joined buffer is parsed as a whole, since a
 * single chunk is just a slice of the data.
 */
#include "core/dxf/entities/ole2frame_reader.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/dxf/entities/entity_frame.h"
#include "core/embedded/ole2frame.h"
#include "core/platform/unicode.h"

namespace cad {

namespace {

constexpr auto OLE2FRAME_FIELDS = dxf_field_table<Ole2FrameEntity>({
    dxf_text(3, &Ole2FrameEntity::type_name),
    dxf_coordinate(10, &Ole2FrameEntity::upper_left, 0),
    dxf_coordinate(20, &Ole2FrameEntity::upper_left, 1),
    dxf_coordinate(30, &Ole2FrameEntity::upper_left, 2),
    dxf_coordinate(11, &Ole2FrameEntity::lower_right, 0),
    dxf_coordinate(21, &Ole2FrameEntity::lower_right, 1),
    dxf_coordinate(31, &Ole2FrameEntity::lower_right, 2),
    dxf_short(70, &Ole2FrameEntity::version),
});

// One piece of two characters: a byte in hexadecimal with an optional leading "+".
std::optional<std::uint8_t> piece_byte(std::string_view piece) {
    // "+A" gives 10, from its one digit, and "1F" gives 1 * 16 + 15 = 31. The piece must have two
    // characters, which the caller's slicing ensures, because they are indexed unchecked.
    if (piece.size() == 2 && piece[0] == '+') return platform::ascii_hex_digit(piece[1]);
    const auto high = platform::ascii_hex_digit(piece[0]);
    const auto low = platform::ascii_hex_digit(piece[1]);
    if (!high || !low) return std::nullopt;
    return static_cast<std::uint8_t>(*high << 4 | *low);
}

// The whole-chunk rule: every piece of the trimmed text must read, or the chunk adds nothing; the
// last character of a text of odd length is dropped.
void append_whole_chunk(std::vector<std::uint8_t>& joined, std::string_view text) {
    text = platform::trim_white_space(text);
    const std::size_t pieces = text.size() / 2;
    // Bytes are staged here so that a bad piece can return with the joined data untouched.
    std::vector<std::uint8_t> chunk;
    chunk.reserve(pieces);
    for (std::size_t i = 0; i < pieces; ++i) {
        const auto byte = piece_byte(text.substr(2 * i, 2));
        if (!byte) return;
        chunk.push_back(*byte);
    }
    joined.insert(joined.end(), chunk.begin(), chunk.end());
}

}  // namespace

Result<Ole2FrameEntity> dxf_read_entity_ole2frame(DxfPairReader& reader) {
    Ole2FrameEntity frame = default_ole2frame();
    DxfFieldState<OLE2FRAME_FIELDS> fields;
    DxfColorAfterTrueColor color;
    std::vector<std::uint8_t> joined;
    auto read = dxf_read_entity_record(reader, frame.common, [&](DxfPair& pair) {
        if (fields.take(frame, pair) || color.take(pair)) return true;
        const auto small = dxf_i16(pair);
        switch (pair.code) {
            case 1:
            case 90:
                // Taken and discarded, so that these two codes do not reach the common codes.
                return true;
            case 71:
                if (small)
                    frame.object_type = *small == 1 || *small == 3 ? static_cast<std::uint16_t>(*small) : 2;
                return true;
            case 72:
                if (small) {
                    frame.tile_mode_1 = *small != 0;
                    frame.tile_mode_2 = *small != 0;
                }
                return true;
            case 73:
                if (small)
                    frame.value_73 = static_cast<std::uint8_t>(std::clamp<std::int16_t>(*small, 0, 255));
                return true;
            case 310:
                // Chunks are appended in the order they arrive, and a byte cannot span two chunks
                // because each text is split on its own.
                append_whole_chunk(joined, pair.text);
                return true;
            default:
                return false;
        }
    });
    if (!read) return std::move(read).error();
    // Applied after the loop, because a true colour wins over 62 in whichever order the two came.
    color.apply(frame.common);
    frame.ole_data.assign(ole2frame_parse(joined));
    return frame;
}

}  // namespace cad
