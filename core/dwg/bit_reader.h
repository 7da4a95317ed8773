#pragma once
// The cursor over the bit-packed data of DWG sections and object records, its primitives (the bit
// codes B, BB, 3B, BS, BL, BLL, BD, DD, RC, RS, RL, RD, 2RD, 3RD, 2BD, 3BD, BE, BT, OT and H), and
// the text and colour values built on them (TV, TU, T, CMC and ENC).
//
// Bits are taken most significant first, bytes in increasing order. No primitive fails: reading
// past the end of the data yields zero bits, the next byte index stays at the length and the bit
// shift keeps advancing; the reader then remembers that it ran out. Callers detect damage by
// counts, positions, sentinels and that mark.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/geometry/matrix.h"
#include "core/model/entities/common.h"
#include "core/model/handle.h"
#include "core/model/versions.h"
#include "core/platform/text_encoding.h"

namespace cad {

// The bytes one section or record is read from, shared read-only by all of its readers. The
// reference count of std::shared_ptr is atomic, so readers may be dropped on any thread.
using DwgSharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

struct DwgBitReader {
    // Keeps the bytes alive; null for a reader that views bytes owned elsewhere.
    DwgSharedBytes data;
    const std::uint8_t* bytes = nullptr;
    std::uint64_t length = 0;
    // Index of the next byte to fetch; never exceeds `length`.
    std::uint64_t next_byte_index = 0;
    // Bit position of the next text value in the string stream; -1 without a string stream.
    std::int64_t text_bit_cursor = -1;
    // Bit position where the string-stream size field begins; -1 until the stream is located.
    std::int64_t string_stream_end_bit = -1;
    // The drawing's code page, for 8-bit texts.
    platform::TextEncoding text_encoding = platform::TextEncoding::Windows1252;
    // Bits of `current_byte` already consumed, 0..7; 0 means the next bit needs a new byte.
    std::uint8_t bit_shift = 0;
    std::uint8_t current_byte = 0;
    // Set once a read wanted a byte past the end of the data (and got zeros); a seek never sets it.
    bool ran_out = false;
    DwgVersion version = DwgVersion::AC1015;
};

// A reader over shared bytes, at bit 0.
DwgBitReader dwg_bit_reader_new(DwgSharedBytes data, DwgVersion version, platform::TextEncoding encoding);
// A reader over bytes owned by the caller, which must outlive it.
DwgBitReader dwg_bit_reader_view(std::span<const std::uint8_t> bytes, DwgVersion version,
                                 platform::TextEncoding encoding);
// Shares a copy of `bytes`.
DwgSharedBytes dwg_share_bytes(std::span<const std::uint8_t> bytes);

// The saved cursor of a reader (position, current byte and whether it had run out), to try a read
// and return as if it had not been made.
struct DwgBitCursor {
    std::uint64_t next_byte_index = 0;
    std::uint8_t bit_shift = 0;
    std::uint8_t current_byte = 0;
    bool ran_out = false;
};
inline DwgBitCursor dwg_save_cursor(const DwgBitReader& r) {
    return {r.next_byte_index, r.bit_shift, r.current_byte, r.ran_out};
}
inline void dwg_restore_cursor(DwgBitReader& r, const DwgBitCursor& c) {
    r.next_byte_index = c.next_byte_index;
    r.bit_shift = c.bit_shift;
    r.current_byte = c.current_byte;
    r.ran_out = c.ran_out;
}

// The bit position: next byte index × 8 at shift 0, else (next byte index − 1) × 8 + shift.
std::uint64_t dwg_bit_position(const DwgBitReader& r);
// Seeks to bit `position`, clamped to [0, length × 8].
void dwg_seek_bit(DwgBitReader& r, std::int64_t position);
// Bits from the position to the end of the data (0 past the end).
std::uint64_t dwg_bits_left(const DwgBitReader& r);

// B, BB, 3B and up to 8 bits in general (first bit most significant).
std::uint8_t dwg_read_bit(DwgBitReader& r);
std::uint8_t dwg_read_bits(DwgBitReader& r, int count);
std::uint8_t dwg_read_bit_pair(DwgBitReader& r);

// RC, RS, RL, RD.
std::uint8_t dwg_read_raw_char(DwgBitReader& r);
std::uint16_t dwg_read_raw_short(DwgBitReader& r);
std::uint32_t dwg_read_raw_long(DwgBitReader& r);
double dwg_read_raw_double(DwgBitReader& r);
// A run of `count` raw bytes into `out`, which the caller has zero-filled; bytes past the end of
// the data keep their zeros.
void dwg_read_raw_bytes(DwgBitReader& r, std::uint8_t* out, std::size_t count);
// `count` raw bytes into a new vector.
std::vector<std::uint8_t> dwg_read_byte_vector(DwgBitReader& r, std::size_t count);

// BS (16 bits; callers take it signed where the field says so), BL, BLL, BD, DD.
std::uint16_t dwg_read_bit_short(DwgBitReader& r);
std::uint32_t dwg_read_bit_long(DwgBitReader& r);
std::uint64_t dwg_read_bit_long_long(DwgBitReader& r);
double dwg_read_bit_double(DwgBitReader& r);
double dwg_read_bit_double_default(DwgBitReader& r, double default_value);

// 2RD, 3RD, 2BD, 3BD.
Point2 dwg_read_2rd(DwgBitReader& r);
Point3 dwg_read_3rd(DwgBitReader& r);
Point2 dwg_read_2bd(DwgBitReader& r);
Point3 dwg_read_3bd(DwgBitReader& r);

// BE (extrusion) and BT (thickness), in the form of the reader's version.
Vector3 dwg_read_bit_extrusion(DwgBitReader& r);
double dwg_read_bit_thickness(DwgBitReader& r);

// OT: a BS before AC1024, the prefixed byte or short from AC1024 on.
std::uint16_t dwg_read_object_type(DwgBitReader& r);

// H: a handle reference resolved against `reference` (the record's own handle; 0 in the header
// section). `code` receives the reported code.
Handle dwg_read_handle_ref(DwgBitReader& r, Handle reference, std::uint8_t& code);
Handle dwg_read_handle_ref(DwgBitReader& r, Handle reference);
// `count` H values in a row, each resolved against `reference`, appended to `out`: what as many
// calls of dwg_read_handle_ref give, with the same reader state after. The caller bounds `count`.
void dwg_read_handle_refs(DwgBitReader& r, Handle reference, std::size_t count, std::vector<Handle>& out);

// ---- Texts -------------------------------------------------------------------------------------

// TV before AC1021, TU from AC1021 on (TU reads at the text bit cursor when there is one).
std::string dwg_read_variable_text(DwgBitReader& r);
// TV and TU explicitly.
std::string dwg_read_text_8bit(DwgBitReader& r);
std::string dwg_read_text_utf16(DwgBitReader& r);
// Decodes bytes already read with the byte-order-mark rules of TV and the reader's code page;
// U+0000 characters are kept.
std::string dwg_decode_text_bytes(const DwgBitReader& r, std::span<const std::uint8_t> bytes);
// Places the reader on the string stream whose last data bit is `last_bit` and returns the
// stream's start bit, or `last_bit` when there is none (the reader then stands at the end of its
// data and reads every TU as empty).
std::int64_t dwg_locate_text_stream(DwgBitReader& r, std::int64_t last_bit);

// ---- Colours -----------------------------------------------------------------------------------

// The result of ENC.
struct DwgEntityColor {
    EntityColor color;
    std::uint8_t transparency = 0;  // 0 opaque
    bool has_color_handle = false;  // a colour-object handle follows in the handle stream

    bool operator==(const DwgEntityColor&) const = default;
};

// CMC in the form of the reader's version; the names are read as T from the same reader.
EntityColor dwg_read_cmc_color(DwgBitReader& r);
// The AC1018 form of CMC (index BS, colour BL, name flags), with the names read as T from `name_reader`.
EntityColor dwg_read_cmc_color_body(DwgBitReader& r, DwgBitReader& name_reader);
// ENC in the form of the reader's version.
DwgEntityColor dwg_read_enc_color(DwgBitReader& r);

}  // namespace cad
