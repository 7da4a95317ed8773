/*
 * Converts text between UTF-8 and the encodings of TextEncoding, in both directions. Decoding runs
 * from append_decoded_utf8 through run_decoder, which reserves room in a Utf8Sink chunk by chunk
 * and calls a step function for one character at a time; unreadable bytes become U+FFFD. Encoding
 * runs through encode_with, which copies ASCII and hands other code points to an encoder; what the
 * encoder refuses becomes a decimal character reference. The multi-byte encodings share one idea:
 * lead and trail byte fold into a single number, the pointer, which indexes a generated table, and
 * PointerTable holds the way back.
 */
#include "core/platform/text_codecs.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "core/platform/generated/codec_big5.h"
#include "core/platform/generated/codec_euc_kr.h"
#include "core/platform/generated/codec_gb18030.h"
#include "core/platform/generated/codec_jis0208.h"
#include "core/platform/generated/codec_single_byte.h"
#include "core/platform/native_thread.h"
#include "core/platform/utf8.h"

namespace cad::platform {
namespace {

namespace codec_data = codec_tables;

using Byte = unsigned char;

// ---------------------------------------------------------------------------------------------
// Output of the decoders: a UTF-8 writer into a std::string sized ahead of time, so that the inner
// loops write through a pointer without a capacity check per character.

class Utf8Sink {
public:
    // A new sink has no room: cursor and end both stand at the end of the text already in the
    // string, so reserve must come before the first write. begin_ marks where this sink's own
    // output starts.
    explicit Utf8Sink(std::string& out) : out_(out), begin_(out.size()) {
        cursor_ = out_.data() + out_.size();
        end_ = cursor_;
    }
    Utf8Sink(const Utf8Sink&) = delete;
    Utf8Sink& operator=(const Utf8Sink&) = delete;
    // Cuts off the room that was reserved but not written. The string has its true length only
    // once the sink is gone, so nothing else may use it in between.
    ~Utf8Sink() { out_.resize(static_cast<std::size_t>(cursor_ - out_.data())); }

    // Makes room for at least `n` more bytes.
    void reserve(std::size_t n) {
        if (static_cast<std::size_t>(end_ - cursor_) >= n) return;
        const std::size_t used = static_cast<std::size_t>(cursor_ - out_.data());
        // Growth past the capacity follows what this sink wrote, not the whole string, so a short
        // text appended to a long one asks for little. With 300000 bytes written and n = 49168,
        // the string is resized by 150000.
        const std::size_t written = used - begin_;
        // Within the capacity only what is needed; beyond it, grow geometrically.
        out_.resize(used + n <= out_.capacity() ? used + n : used + std::max(n, written / 2));
        // The resize may have moved the characters, so both pointers are taken anew, and a pointer
        // got from cursor() earlier is stale.
        cursor_ = out_.data() + used;
        end_ = out_.data() + out_.size();
    }

    // For callers that write several bytes themselves: they write at cursor() and then advance by
    // the bytes they want to keep. Neither call compares with end_.
    char* cursor() { return cursor_; }
    void advance(std::size_t n) { cursor_ += n; }

    // Like the other put functions this makes no check for room; run_decoder reserves for the
    // worst case of a chunk beforehand.
    void put_ascii(Byte b) { *cursor_++ = static_cast<char>(b); }

    // A Unicode scalar value (the tables hold no surrogates).
    void put(char32_t cp) {
        // The lead byte tells the length and each later byte carries six bits. U+20AC takes the
        // three-byte branch: 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C, that is E2 82 AC.
        if (cp < 0x80) {
            *cursor_++ = static_cast<char>(cp);
        } else if (cp < 0x800) {
            cursor_[0] = static_cast<char>(0xC0 | (cp >> 6));
            cursor_[1] = static_cast<char>(0x80 | (cp & 0x3F));
            cursor_ += 2;
        } else if (cp < 0x10000) {
            cursor_[0] = static_cast<char>(0xE0 | (cp >> 12));
            cursor_[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            cursor_[2] = static_cast<char>(0x80 | (cp & 0x3F));
            cursor_ += 3;
        } else {
            cursor_[0] = static_cast<char>(0xF0 | (cp >> 18));
            cursor_[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            cursor_[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            cursor_[3] = static_cast<char>(0x80 | (cp & 0x3F));
            cursor_ += 4;
        }
    }

    // The UTF-8 form of U+FFFD, the same bytes that put(0xFFFD) would write.
    void put_error() {
        cursor_[0] = static_cast<char>(0xEF);
        cursor_[1] = static_cast<char>(0xBF);
        cursor_[2] = static_cast<char>(0xBD);
        cursor_ += 3;
    }

private:
    std::string& out_;
    std::size_t begin_;
    char* cursor_;
    char* end_;
};

// The top bit of each of eight bytes: a word masked with it is zero exactly when all eight are
// ASCII, whatever the byte order of the machine.
constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ull;

// Copies the run of ASCII bytes at `pos` (8 at a time, stopping before `limit`).
inline void copy_ascii_run(const Byte* in, std::size_t& pos, std::size_t limit, Utf8Sink& out) {
    // Fewer than eight ASCII bytes before a non-ASCII byte or before the limit are left where they
    // are, so each step function used with runs must handle ASCII as well. Going through memcpy
    // allows any alignment of the input.
    while (pos + 8 <= limit) {
        std::uint64_t word;
        std::memcpy(&word, in + pos, 8);
        if (word & HIGH_BITS) break;
        std::memcpy(out.cursor(), &word, 8);
        out.advance(8);
        pos += 8;
    }
}

// Every decoder step consumes at least one byte and writes at most 3 bytes per byte consumed and
// at most 4 bytes in all, so a chunk of k input bytes needs at most 3k + 4 bytes of room.
constexpr std::size_t CHUNK = 16384;
// Also covers decode_single_byte, which writes four bytes even for a shorter character. For a full
// chunk run_decoder reserves 3 * 16384 + 16 = 49168 bytes.
constexpr std::size_t CHUNK_SLACK = 16;

// Runs `step(in, size, pos, out)`, which decodes one character at `pos` and returns the position
// after it, over the whole input, copying ASCII runs directly when `ascii_runs` is set.
template <bool ascii_runs, typename Step>
void run_decoder(std::string_view bytes, std::string& out_text, Step step) {
    const Byte* in = reinterpret_cast<const Byte*>(bytes.data());
    const std::size_t size = bytes.size();
    Utf8Sink out(out_text);
    std::size_t pos = 0;
    // The chunk limits only where a character may begin. The step gets the full size, so a
    // character may reach past chunk_end, and the next chunk starts after it. A step must return a
    // position beyond the one it was given, or the loop would not end.
    while (pos < size) {
        const std::size_t chunk_end = std::min(size, pos + CHUNK);
        out.reserve(3 * (chunk_end - pos) + CHUNK_SLACK);
        while (pos < chunk_end) {
            if constexpr (ascii_runs) {
                copy_ascii_run(in, pos, chunk_end, out);
                // The run may have ended exactly at the end of the input, where a step would read
                // a byte that is not there.
                if (pos >= chunk_end) break;
            }
            pos = step(in, size, pos, out);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Single-byte encodings.

// The row of the single-byte tables for an encoding, or -1.
constexpr int single_byte_row(TextEncoding encoding) {
    // The numbers are row positions in SINGLE_BYTE_INDEX, and both tables derived from it keep
    // that order, so an encoding added here needs its row at the same place there. UTF-8, UTF-16
    // and the multi-byte encodings give -1; the public functions handle those before asking.
    switch (encoding) {
        case TextEncoding::Windows874:
            return 0;
        case TextEncoding::Windows1250:
            return 1;
        case TextEncoding::Windows1251:
            return 2;
        case TextEncoding::Windows1252:
            return 3;
        case TextEncoding::Windows1253:
            return 4;
        case TextEncoding::Windows1254:
            return 5;
        case TextEncoding::Windows1255:
            return 6;
        case TextEncoding::Windows1256:
            return 7;
        case TextEncoding::Windows1257:
            return 8;
        case TextEncoding::Windows1258:
            return 9;
        case TextEncoding::Iso8859_2:
            return 10;
        case TextEncoding::Iso8859_3:
            return 11;
        case TextEncoding::Iso8859_4:
            return 12;
        case TextEncoding::Iso8859_5:
            return 13;
        case TextEncoding::Iso8859_6:
            return 14;
        case TextEncoding::Iso8859_7:
            return 15;
        case TextEncoding::Iso8859_8:
            return 16;
        case TextEncoding::Iso8859_10:
            return 17;
        case TextEncoding::Iso8859_13:
            return 18;
        case TextEncoding::Iso8859_14:
            return 19;
        case TextEncoding::Iso8859_15:
            return 20;
        case TextEncoding::Ibm866:
            return 21;
        case TextEncoding::Koi8R:
            return 22;
        case TextEncoding::Koi8U:
            return 23;
        default:
            return -1;
    }
}

// The UTF-8 form of a byte 0x80..0xFF: up to three bytes and their count (U+FFFD when unmapped).
struct Utf8Form {
    char bytes[3];
    std::uint8_t length;
};
// decode_single_byte copies a whole form with one four-byte memcpy, and the room reserved per
// chunk counts on that size.
static_assert(sizeof(Utf8Form) == 4);

using SingleByteUtf8 = std::array<std::array<Utf8Form, 128>, codec_data::SINGLE_BYTE_COUNT>;

// Does the UTF-8 encoding at compile time, so that decoding a byte is one lookup and one copy.
// There is no one-byte branch, so entries must be 0x80 or above, and three bytes hold them only
// below 0x10000. The code point 0xE9 gives C3 A9 with length 2.
constexpr SingleByteUtf8 make_single_byte_utf8() {
    SingleByteUtf8 result{};
    for (int row = 0; row < codec_data::SINGLE_BYTE_COUNT; ++row) {
        for (int i = 0; i < 128; ++i) {
            char32_t cp = codec_data::SINGLE_BYTE_INDEX[row][i];
            if (cp == 0) cp = REPLACEMENT_CHARACTER;
            Utf8Form& form = result[static_cast<std::size_t>(row)][static_cast<std::size_t>(i)];
            if (cp < 0x800) {
                form.bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
                form.bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
                form.length = 2;
            } else {
                form.bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
                form.bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                form.bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
                form.length = 3;
            }
        }
    }
    return result;
}

constexpr SingleByteUtf8 SINGLE_BYTE_UTF8 = make_single_byte_utf8();

void decode_single_byte(int row, std::string_view bytes, std::string& out) {
    const auto& forms = SINGLE_BYTE_UTF8[static_cast<std::size_t>(row)];
    run_decoder<true>(bytes, out, [&forms](const Byte* in, std::size_t, std::size_t pos, Utf8Sink& sink) {
        const Byte b = in[pos];
        if (b < 0x80) {
            sink.put_ascii(b);
        } else {
            const Utf8Form& form = forms[b - 0x80];
            // The copy has a fixed size, so it needs no branch on the length; advance counts only
            // the character's own bytes. After the last character the surplus is cut off by the
            // sink's destructor.
            std::memcpy(sink.cursor(), &form, sizeof form);  // the length byte is overwritten later
            sink.advance(form.length);
        }
        return pos + 1;
    });
}

// ---------------------------------------------------------------------------------------------
// UTF-8 and UTF-16.

// The length of the well-formed UTF-8 sequence at `pos`, or 0 when it is not well formed.
inline std::size_t valid_utf8_length(const Byte* in, std::size_t size, std::size_t pos) {
    const Byte lead = in[pos];
    // False past the end of the input, so a sequence cut short counts as ill formed and nothing is
    // read beyond size.
    const auto cont = [&](std::size_t i, Byte lower, Byte upper) {
        return pos + i < size && in[pos + i] >= lower && in[pos + i] <= upper;
    };
    // Leads 0x80 to 0xC1 match no branch and give 0: they are continuation bytes, or could only
    // begin an overlong form of an ASCII character.
    if (lead >= 0xC2 && lead <= 0xDF) return cont(1, 0x80, 0xBF) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        // After E0 a second byte below A0 would spell a code point under 0x800 with too many
        // bytes; after ED one above 9F would spell a surrogate. So E0 80 80 and ED A0 80 both give
        // 0.
        const Byte lower = lead == 0xE0 ? 0xA0 : 0x80;
        const Byte upper = lead == 0xED ? 0x9F : 0xBF;
        return cont(1, lower, upper) && cont(2, 0x80, 0xBF) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        // The same two limits for four bytes: below 90 after F0 the code point would fit in three
        // bytes, and above 8F after F4 it would exceed 0x10FFFF.
        const Byte lower = lead == 0xF0 ? 0x90 : 0x80;
        const Byte upper = lead == 0xF4 ? 0x8F : 0xBF;
        return cont(1, lower, upper) && cont(2, 0x80, 0xBF) && cont(3, 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

// Copies well-formed sequences unchanged and replaces the rest. A byte order mark is a well-formed
// sequence, so it stays in the output.
void decode_utf8(std::string_view bytes, std::string& out) {
    run_decoder<true>(bytes, out, [bytes](const Byte* in, std::size_t size, std::size_t pos, Utf8Sink& sink) {
        if (in[pos] < 0x80) {
            sink.put_ascii(in[pos]);
            return pos + 1;
        }
        const std::size_t length = valid_utf8_length(in, size, pos);
        if (length != 0) {
            // A non-zero length is at least 2 here, so the first two bytes need no test.
            char* to = sink.cursor();
            to[0] = static_cast<char>(in[pos]);
            to[1] = static_cast<char>(in[pos + 1]);
            if (length > 2) to[2] = static_cast<char>(in[pos + 2]);
            if (length > 3) to[3] = static_cast<char>(in[pos + 3]);
            sink.advance(length);
            return pos + length;
        }
        // utf8_next moves pos, the lambda's own copy, past the bad bytes; the loop learns the new
        // position only from the return value.
        sink.put(utf8_next(bytes, pos));  // U+FFFD over the maximal subpart
        return pos;
    });
}

void decode_utf16(std::string_view bytes, bool big_endian, std::string& out) {
    // ASCII runs are off: in UTF-16 an ASCII character has a zero byte beside it, and the
    // eight-byte copy would pass that byte through as a character of its own.
    run_decoder<false>(bytes, out,
                       [big_endian](const Byte* in, std::size_t size, std::size_t pos, Utf8Sink& sink) {
                           // Reads two bytes without a check, so each use comes after a test that
                           // they lie within size.
                           const auto unit = [&](std::size_t at) -> char32_t {
                               return big_endian ? (char32_t{in[at]} << 8) | in[at + 1]
                                                 : (char32_t{in[at + 1]} << 8) | in[at];
                           };
                           if (pos + 2 > size) {  // an odd byte at the end
                               sink.put_error();
                               return size;
                           }
                           const char32_t first = unit(pos);
                           if (first < 0xD800 || first > 0xDFFF) {
                               sink.put(first);
                               return pos + 2;
                           }
                           if (first >= 0xDC00) {  // a trail surrogate without a lead
                               sink.put_error();
                               return pos + 2;
                           }
                           if (pos + 4 > size) {  // a lead surrogate, perhaps with one more byte, at the end
                               sink.put_error();
                               return size;
                           }
                           // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
                           // For D800 0041 the lead alone becomes U+FFFD, and the next step reads
                           // the A.
                           const char32_t second = unit(pos + 2);
                           if (second >= 0xDC00 && second <= 0xDFFF) {
                               sink.put(0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00));
                               return pos + 4;
                           }
                           sink.put_error();  // the unit after the lead surrogate is read again
                           return pos + 2;
                       });
}

// ---------------------------------------------------------------------------------------------
// Multi-byte decoders. Each handles one character at `pos`; a failed trail byte that is ASCII is
// read again, any other failed trail byte is consumed with its lead.

template <std::size_t N>
constexpr char32_t index_code_point(const std::uint16_t (&index)[N], std::size_t pointer) {
    // 0 means no character, both past the end of the table and in its empty entries, so callers
    // test a single value.
    return pointer < N ? index[pointer] : 0;
}

// The code point of a four-byte gb18030 pointer, or 0.
char32_t gb18030_ranges_code_point(std::uint32_t pointer) {
    // The pointers in use form two stretches. The first ends at 39419, the bytes 84 31 A4 39; the
    // second runs from 189000, the bytes 90 30 81 30, to 1237575, the bytes E3 32 9A 35.
    if ((pointer > 39419 && pointer < 189000) || pointer > 1237575) return 0;
    // The bytes 81 35 F4 37, answered before the search because the ranges do not decide this one.
    if (pointer == 7457) return 0xE7C7;
    const auto* begin = std::begin(codec_data::GB18030_RANGES);
    const auto* end = std::end(codec_data::GB18030_RANGES);
    // Finds the first range that starts after the pointer; the one before it contains the pointer.
    // This needs the ranges sorted by start. If ranges started at 0 and 36, pointer 40 would lie 4
    // code points into the second.
    const auto* after =
        std::upper_bound(begin, end, pointer,
                         [](std::uint32_t p, const codec_data::Gb18030Range& r) { return p < r.pointer; });
    if (after == begin) return 0;
    const auto& range = *(after - 1);
    return range.code_point + (pointer - range.pointer);
}

// The second byte picks the form: 0x30 to 0x39 continues a four-byte sequence, and other values
// are tried as the trail of a two-byte one.
std::size_t gb18030_step(const Byte* in, std::size_t size, std::size_t pos, Utf8Sink& out) {
    const Byte first = in[pos];
    if (first < 0x80) {
        out.put_ascii(first);
        return pos + 1;
    }
    if (first == 0x80) {
        out.put(0x20AC);
        return pos + 1;
    }
    if (first == 0xFF) {
        out.put_error();
        return pos + 1;
    }
    // A character cut off by the end of the input gives one U+FFFD for all that is left. This
    // holds for the longer checks below too, so a final 81 30 81 gives one U+FFFD and no digit.
    if (pos + 1 >= size) {
        out.put_error();
        return size;
    }
    const Byte second = in[pos + 1];
    if (second >= 0x30 && second <= 0x39) {
        if (pos + 2 >= size) {
            out.put_error();
            return size;
        }
        const Byte third = in[pos + 2];
        if (third < 0x81 || third > 0xFE) {
            out.put_error();  // the second and third bytes are read again
            return pos + 1;
        }
        if (pos + 3 >= size) {
            out.put_error();
            return size;
        }
        const Byte fourth = in[pos + 3];
        if (fourth < 0x30 || fourth > 0x39) {
            out.put_error();  // the second, third and fourth bytes are read again
            return pos + 1;
        }
        // A number with mixed digits: the fourth byte has 10 values, the third 126, the second 10.
        // For 84 31 A4 39 it is 3 * 12600 + 1 * 1260 + 35 * 10 + 9 = 39419.
        const std::uint32_t pointer = (first - 0x81u) * (10 * 126 * 10) + (second - 0x30u) * (10 * 126) +
                                      (third - 0x81u) * 10 + (fourth - 0x30u);
        const char32_t cp = gb18030_ranges_code_point(pointer);
        if (cp == 0) {
            out.put_error();
        } else {
            out.put(cp);
        }
        return pos + 4;
    }
    if ((second >= 0x40 && second <= 0x7E) || (second >= 0x80 && second <= 0xFE)) {
        // 0x7F is no trail byte, so trails above it shift down by one more, which leaves 63 + 127
        // = 190 columns per lead. B0 A1 gives 47 * 190 + 96 = 9026.
        const std::size_t offset = second < 0x7F ? 0x40 : 0x41;
        const std::size_t pointer = (first - 0x81u) * 190 + (second - offset);
        const char32_t cp = index_code_point(codec_data::GB18030_INDEX, pointer);
        if (cp != 0) {
            out.put(cp);
            return pos + 2;
        }
    }
    // Reached by a byte that cannot be a trail and by a pair without a character. An ASCII second
    // byte stays in the input: 81 0A gives U+FFFD and keeps the line break.
    out.put_error();
    return second < 0x80 ? pos + 1 : pos + 2;
}

// The code point of a Big5 pointer, or 0.
char32_t big5_code_point(std::size_t pointer) {
    if (pointer >= std::size(codec_data::BIG5_INDEX_LOW)) return 0;
    const char32_t low = codec_data::BIG5_INDEX_LOW[pointer];
    // The table holds the low 16 bits; one bit per pointer, 32 to a word, says whether 0x20000 is
    // added. Pointer 1133 has bit 13 of word 35.
    const bool plane2 = (codec_data::BIG5_INDEX_PLANE2[pointer / 32] >> (pointer % 32)) & 1u;
    return plane2 ? 0x20000 + low : low;
}

std::size_t big5_step(const Byte* in, std::size_t size, std::size_t pos, Utf8Sink& out) {
    const Byte lead = in[pos];
    if (lead < 0x80) {
        out.put_ascii(lead);
        return pos + 1;
    }
    if (lead == 0x80 || lead == 0xFF) {
        out.put_error();
        return pos + 1;
    }
    if (pos + 1 >= size) {
        out.put_error();
        return size;
    }
    const Byte trail = in[pos + 1];
    if ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0xA1 && trail <= 0xFE)) {
        // Trails come in two blocks, 0x40 to 0x7E and 0xA1 to 0xFE. The second offset makes 0xA1
        // follow 0x7E directly as column 63, for 63 + 94 = 157 columns.
        const std::size_t offset = trail < 0x7F ? 0x40 : 0x62;
        const std::size_t pointer = (lead - 0x81u) * 157 + (trail - offset);
        // Four pointers give two code points each.
        switch (pointer) {
            // The bytes 88 62: 7 * 157 + 34 = 1133. Both code points take two bytes in UTF-8, so
            // the pair stays within the four bytes a step may write.
            case 1133:
                out.put(0x00CA);
                out.put(0x0304);
                return pos + 2;
            case 1135:
                out.put(0x00CA);
                out.put(0x030C);
                return pos + 2;
            case 1164:
                out.put(0x00EA);
                out.put(0x0304);
                return pos + 2;
            case 1166:
                out.put(0x00EA);
                out.put(0x030C);
                return pos + 2;
            default:
                break;
        }
        const char32_t cp = big5_code_point(pointer);
        if (cp != 0) {
            out.put(cp);
            return pos + 2;
        }
    }
    out.put_error();
    return trail < 0x80 ? pos + 1 : pos + 2;
}

std::size_t euc_kr_step(const Byte* in, std::size_t size, std::size_t pos, Utf8Sink& out) {
    const Byte lead = in[pos];
    if (lead < 0x80) {
        out.put_ascii(lead);
        return pos + 1;
    }
    if (lead == 0x80 || lead == 0xFF) {
        out.put_error();
        return pos + 1;
    }
    if (pos + 1 >= size) {
        out.put_error();
        return size;
    }
    const Byte trail = in[pos + 1];
    // The trails form one block of 190 columns, so no gap has to be taken out. ASCII values from
    // 0x41 on are valid here, and one is read again as a character only when its pair has no
    // entry.
    if (trail >= 0x41 && trail <= 0xFE) {
        const std::size_t pointer = (lead - 0x81u) * 190 + (trail - 0x41u);
        const char32_t cp = index_code_point(codec_data::EUC_KR_INDEX, pointer);
        if (cp != 0) {
            out.put(cp);
            return pos + 2;
        }
    }
    out.put_error();
    return trail < 0x80 ? pos + 1 : pos + 2;
}

std::size_t shift_jis_step(const Byte* in, std::size_t size, std::size_t pos, Utf8Sink& out) {
    const Byte lead = in[pos];
    // 0x80 passes through as U+0080, which takes two bytes in UTF-8; hence put and not put_ascii.
    if (lead <= 0x80) {
        out.put(lead);
        return pos + 1;
    }
    // One-byte katakana, moved by a fixed distance: 0xB1 gives U+FF71.
    if (lead >= 0xA1 && lead <= 0xDF) {
        out.put(0xFF61 - 0xA1 + char32_t{lead});
        return pos + 1;
    }
    if (lead > 0xFC || lead == 0xA0) {
        out.put_error();
        return pos + 1;
    }
    if (pos + 1 >= size) {
        out.put_error();
        return size;
    }
    const Byte trail = in[pos + 1];
    if ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC)) {
        const std::size_t offset = trail < 0x7F ? 0x40 : 0x41;
        // The leads come in two blocks around the katakana, 0x81 to 0x9F and 0xE0 to 0xFC. The
        // second offset lets row 31 (0xE0) follow row 30 (0x9F).
        const std::size_t lead_offset = lead < 0xA0 ? 0x81 : 0xC1;
        const std::size_t pointer = (lead - lead_offset) * 188 + (trail - offset);
        // Computed and not looked up: F0 40 is pointer 8836 and gives U+E000, F9 FC is pointer
        // 10715 and gives U+E757.
        if (pointer >= 8836 && pointer <= 10715) {  // the user-defined area
            out.put(0xE000 - 8836 + static_cast<char32_t>(pointer));
            return pos + 2;
        }
        const char32_t cp = index_code_point(codec_data::JIS0208_INDEX, pointer);
        if (cp != 0) {
            out.put(cp);
            return pos + 2;
        }
    }
    out.put_error();
    return trail < 0x80 ? pos + 1 : pos + 2;
}

// A decoder step function as a function object, so that the decoding loop inlines it.
template <auto step>
struct StepOf {
    std::size_t operator()(const Byte* in, std::size_t size, std::size_t pos, Utf8Sink& out) const {
        return step(in, size, pos, out);
    }
};

// The room to reserve for decoding `size` bytes: the usual output for the encoding plus what the
// last chunk may need beyond it, so that typical text never grows the buffer again.
std::size_t estimated_utf8_size(TextEncoding encoding, std::size_t size) {
    std::size_t usual = size + size / 4;
    switch (encoding) {
        case TextEncoding::Utf8:
            usual = size;
            break;
        case TextEncoding::Gbk:
        case TextEncoding::Big5:
        case TextEncoding::EucKr:
        case TextEncoding::ShiftJis:
        case TextEncoding::Utf16Le:
        case TextEncoding::Utf16Be:
            // A two-byte character often becomes three bytes of UTF-8, hence half as much again.
            usual = size + size / 2;
            break;
        default:
            break;
    }
    // run_decoder asks for three times the chunk even when little of it gets used, so the last
    // chunk's request is added to the usual output. For 100 bytes of UTF-8 this is 100 + 300 + 16
    // = 416.
    return usual + 3 * std::min(size, CHUNK) + CHUNK_SLACK;
}

// ---------------------------------------------------------------------------------------------
// Encoders.

void append_character_reference(std::string& out, char32_t cp) {
    // A 32-bit number has at most ten decimal digits, so to_chars cannot run out of room here.
    // U+1F600 becomes &#128512;.
    char digits[16];
    const auto result = std::to_chars(std::begin(digits), std::end(digits), static_cast<std::uint32_t>(cp));
    out += "&#";
    out.append(digits, result.ptr);
    out += ';';
}

// The byte-to-code-point direction of a single-byte encoding, sorted by code point.
struct SingleByteEntry {
    std::uint16_t code_point;
    std::uint8_t byte;
};
using SingleByteReverse = std::array<std::array<SingleByteEntry, 128>, codec_data::SINGLE_BYTE_COUNT>;

constexpr SingleByteReverse make_single_byte_reverse() {
    SingleByteReverse result{};
    for (std::size_t row = 0; row < result.size(); ++row) {
        auto& entries = result[row];
        for (std::size_t i = 0; i < 128; ++i) {
            // Unmapped bytes sort last with code point 0xFFFF, which no table holds.
            const std::uint16_t cp = codec_data::SINGLE_BYTE_INDEX[row][i];
            entries[i] = {cp == 0 ? std::uint16_t{0xFFFF} : cp, static_cast<std::uint8_t>(0x80 + i)};
        }
        // encode_single_byte finds code points by binary search and relies on this order.
        std::sort(entries.begin(), entries.end(), [](const SingleByteEntry& a, const SingleByteEntry& b) {
            return a.code_point < b.code_point;
        });
    }
    return result;
}

constexpr SingleByteReverse SINGLE_BYTE_REVERSE = make_single_byte_reverse();

// The pointers of a multi-byte index by code point: a direct table for the Basic Multilingual Plane
// (pointer + 1, 0 for none) and a sorted list above it. Built once, on first use.
class PointerTable {
public:
    // Adds a pointer for `cp`; an earlier pointer wins unless `replace` is set.
    void add(char32_t cp, std::uint32_t pointer, bool replace) {
        if (cp < 0x10000) {
            auto& slot = bmp_[cp];
            // Stored as pointer + 1 in 16 bits, so that 0 can mean none; pointers must therefore
            // stay below 65535.
            if (slot == 0 || replace) slot = static_cast<std::uint16_t>(pointer + 1);
        } else {
            // Above the plane duplicates are all kept for now, and replace plays no part; finish()
            // then leaves the one added first.
            supplementary_.push_back({cp, pointer});
        }
    }
    void finish() {
        // Must run after the last add and before a find above the plane, which searches by halves.
        // The sort has to be stable: unique keeps the first of equal code points, and that is then
        // the earliest pointer.
        std::stable_sort(supplementary_.begin(), supplementary_.end(),
                         [](const Entry& a, const Entry& b) { return a.code_point < b.code_point; });
        supplementary_.erase(
            std::unique(supplementary_.begin(), supplementary_.end(),
                        [](const Entry& a, const Entry& b) { return a.code_point == b.code_point; }),
            supplementary_.end());
    }
    // The pointer of `cp`, or -1.
    std::int32_t find(char32_t cp) const {
        // An empty slot holds 0 and so gives -1 without a test of its own.
        if (cp < 0x10000) return static_cast<std::int32_t>(bmp_[cp]) - 1;
        const auto it = std::lower_bound(supplementary_.begin(), supplementary_.end(), cp,
                                         [](const Entry& e, char32_t value) { return e.code_point < value; });
        if (it == supplementary_.end() || it->code_point != cp) return -1;
        return static_cast<std::int32_t>(it->pointer);
    }

private:
    struct Entry {
        char32_t code_point;
        std::uint32_t pointer;
    };
    // One slot for each 16-bit code point, 128 KiB in each table, for a lookup without a search.
    std::vector<std::uint16_t> bmp_ = std::vector<std::uint16_t>(0x10000, 0);
    std::vector<Entry> supplementary_;
};

template <std::size_t N>
PointerTable first_pointers(const std::uint16_t (&index)[N], std::size_t skip_begin = 0,
                            std::size_t skip_end = 0) {
    PointerTable table;
    for (std::size_t pointer = 0; pointer < N; ++pointer) {
        // The skipped stretch is half open, and the default of 0 to 0 skips nothing. As pointers
        // are added in rising order, the lowest one left wins for a code point that occurs twice.
        if (pointer >= skip_begin && pointer < skip_end) continue;
        if (index[pointer] != 0) table.add(index[pointer], static_cast<std::uint32_t>(pointer), false);
    }
    table.finish();
    return table;
}

const PointerTable& gb18030_pointers() {
    // C++ builds a local static once, even when several threads arrive together, and the table is
    // only read afterwards. The other tables below are made the same way.
    static const PointerTable table = first_pointers(codec_data::GB18030_INDEX);
    return table;
}

const PointerTable& euc_kr_pointers() {
    static const PointerTable table = first_pointers(codec_data::EUC_KR_INDEX);
    return table;
}

// Shift_JIS leaves out the pointers 8272 to 8835 (duplicates of other rows).
const PointerTable& shift_jis_pointers() {
    // These are the rows of leads 0xED to 0xEF. Only encoding leaves them out; shift_jis_step
    // still reads them.
    static const PointerTable table = first_pointers(codec_data::JIS0208_INDEX, 8272, 8836);
    return table;
}

// Big5 leaves out the pointers before lead 0xA1 and takes the last pointer of six code points.
const PointerTable& big5_pointers() {
    static const PointerTable table = [] {
        PointerTable t;
        // 32 rows of 157 columns, so 5024 is the first pointer used. Rows below it can be decoded
        // but are not written.
        constexpr std::uint32_t first_pointer = (0xA1 - 0x81) * 157;
        for (std::uint32_t pointer = first_pointer; pointer < std::size(codec_data::BIG5_INDEX_LOW);
             ++pointer) {
            const char32_t cp = big5_code_point(pointer);
            if (cp == 0) continue;
            // Pointers rise through the loop, so replacing at each occurrence leaves the highest
            // one for these six, while other code points keep their lowest from 5024 on.
            const bool last =
                cp == 0x2550 || cp == 0x255E || cp == 0x2561 || cp == 0x256A || cp == 0x5341 || cp == 0x5345;
            t.add(cp, pointer, last);
        }
        t.finish();
        return t;
    }();
    return table;
}

void put2(std::string& out, std::uint32_t lead, std::uint32_t trail) {
    out.push_back(static_cast<char>(lead));
    out.push_back(static_cast<char>(trail));
}

// Each encoder writes one non-ASCII code point and returns false when it cannot.

// GBK is the gb18030 encoder with its GBK flag: two-byte sequences only, U+20AC as 0x80.
bool encode_gbk(char32_t cp, std::string& out) {
    // Refused before the lookup, so U+E5E5 is written as &#58853; whatever the table holds.
    if (cp == 0xE5E5) return false;
    if (cp == 0x20AC) {
        out.push_back(static_cast<char>(0x80));
        return true;
    }
    // Only two-byte pointers are in this table. A character that gb18030_step reads from four
    // bytes and that has no two-byte form is refused here.
    const std::int32_t found = gb18030_pointers().find(cp);
    if (found < 0) return false;
    const auto pointer = static_cast<std::uint32_t>(found);
    const std::uint32_t trail = pointer % 190;
    // Undoes the folding of gb18030_step: 9026 is row 47 and column 96, which gives B0 A1. Columns
    // from 0x3F on step over 0x7F.
    put2(out, pointer / 190 + 0x81, trail + (trail < 0x3F ? 0x40 : 0x41));
    return true;
}

bool encode_big5(char32_t cp, std::string& out) {
    const std::int32_t found = big5_pointers().find(cp);
    if (found < 0) return false;
    const auto pointer = static_cast<std::uint32_t>(found);
    const std::uint32_t trail = pointer % 157;
    // Column 0x3F is the first of the upper block and becomes 0xA1. Pointer 5024 gives A1 40.
    put2(out, pointer / 157 + 0x81, trail + (trail < 0x3F ? 0x40 : 0x62));
    return true;
}

bool encode_euc_kr(char32_t cp, std::string& out) {
    const std::int32_t found = euc_kr_pointers().find(cp);
    if (found < 0) return false;
    const auto pointer = static_cast<std::uint32_t>(found);
    // One unbroken trail block, so one offset does: pointer 9026 gives B0 A1.
    put2(out, pointer / 190 + 0x81, pointer % 190 + 0x41);
    return true;
}

bool encode_shift_jis(char32_t cp, std::string& out) {
    if (cp == 0x80) {
        out.push_back(static_cast<char>(0x80));
        return true;
    }
    // The yen sign and, below, the overline take the bytes 5C and 7E. Decoding reads these bytes
    // as ASCII, so the two do not survive a round trip.
    if (cp == 0xA5) {
        out.push_back('\x5C');
        return true;
    }
    if (cp == 0x203E) {
        out.push_back('\x7E');
        return true;
    }
    // The reverse of the fixed shift in shift_jis_step: U+FF71 gives 0xB1.
    if (cp >= 0xFF61 && cp <= 0xFF9F) {
        out.push_back(static_cast<char>(cp - 0xFF61 + 0xA1));
        return true;
    }
    // The minus sign is looked up as the full-width hyphen-minus, so both are written as the same
    // bytes.
    if (cp == 0x2212) cp = 0xFF0D;
    const std::int32_t found = shift_jis_pointers().find(cp);
    if (found < 0) return false;
    const auto pointer = static_cast<std::uint32_t>(found);
    const std::uint32_t lead = pointer / 188;
    const std::uint32_t trail = pointer % 188;
    // Rows from 0x1F on jump over the katakana bytes: row 31 gets the lead 0xE0. Columns from 0x3F
    // on step over 0x7F.
    put2(out, lead + (lead < 0x1F ? 0x81 : 0xC1), trail + (trail < 0x3F ? 0x40 : 0x41));
    return true;
}

bool encode_single_byte(int row, char32_t cp, std::string& out) {
    // 0xFFFF marks unmapped bytes in the table, so letting it through could match one of them. The
    // test also turns away everything above 16 bits before the search.
    if (cp >= 0xFFFF) return false;
    const auto& entries = SINGLE_BYTE_REVERSE[static_cast<std::size_t>(row)];
    const auto it =
        std::lower_bound(entries.begin(), entries.end(), cp,
                         [](const SingleByteEntry& e, char32_t value) { return e.code_point < value; });
    // lower_bound gives the first entry not below cp, which may be a different code point, so
    // equality is checked as well.
    if (it == entries.end() || it->code_point != cp) return false;
    out.push_back(static_cast<char>(it->byte));
    return true;
}

// Encodes every code point of `utf8` with `encode_one` (ASCII is copied as it is).
template <typename EncodeOne>
std::string encode_with(std::string_view utf8, EncodeOne encode_one) {
    std::string out;
    out.reserve(utf8.size());
    const Byte* in = reinterpret_cast<const Byte*>(utf8.data());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        // ASCII is appended a run at a time and never reaches encode_one, so the encoders need no
        // case for it.
        std::size_t run = pos;
        while (run < utf8.size() && in[run] < 0x80)
            ++run;
        out.append(utf8.data() + pos, run - pos);
        pos = run;
        if (pos >= utf8.size()) break;
        // Decodes one code point and moves pos past it, which is what carries the loop on.
        const char32_t cp = utf8_next(utf8, pos);
        if (!encode_one(cp, out)) append_character_reference(out, cp);
    }
    return out;
}

}  // namespace

// Appends to out and keeps what it already holds. bytes must not point into out, since the reserve
// below may move its characters.
void append_decoded_utf8(TextEncoding encoding, std::string_view bytes, std::string& out) {
    if (bytes.empty()) return;
    out.reserve(out.size() + estimated_utf8_size(encoding, bytes.size()));
    switch (encoding) {
        case TextEncoding::Utf8:
            return decode_utf8(bytes, out);
        case TextEncoding::Utf16Le:
            return decode_utf16(bytes, false, out);
        case TextEncoding::Utf16Be:
            return decode_utf16(bytes, true, out);
        case TextEncoding::Gbk:
            return run_decoder<true>(bytes, out, StepOf<gb18030_step>{});
        case TextEncoding::Big5:
            return run_decoder<true>(bytes, out, StepOf<big5_step>{});
        case TextEncoding::EucKr:
            return run_decoder<true>(bytes, out, StepOf<euc_kr_step>{});
        case TextEncoding::ShiftJis:
            return run_decoder<true>(bytes, out, StepOf<shift_jis_step>{});
        default:
            break;
    }
    const int row = single_byte_row(encoding);
    // An encoding outside the enumeration reads as windows-1252.
    decode_single_byte(row >= 0 ? row : single_byte_row(TextEncoding::Windows1252), bytes, out);
}

std::string decode_to_utf8(TextEncoding encoding, std::string_view bytes) {
    // Short texts (the common case) decode into a per-thread buffer and are copied out at their
    // exact size, so that a drawing's many small strings do not keep the decoder's headroom.
    constexpr std::size_t SHORT_TEXT = 4096;
    if (bytes.size() <= SHORT_TEXT) {
        // Each thread has its own buffer, so no lock is needed, and its room serves the next short
        // text again.
        static PerThread<std::string> scratches;
        std::string& scratch = scratches.get();
        scratch.clear();
        append_decoded_utf8(encoding, bytes, scratch);
        // scratch is a reference, so this copies the text and leaves the buffer with the thread.
        return scratch;
    }
    std::string out;
    append_decoded_utf8(encoding, bytes, out);
    return out;
}

std::string encode_from_utf8(TextEncoding encoding, std::string_view utf8) {
    switch (encoding) {
        case TextEncoding::Utf8:
        case TextEncoding::Utf16Le:
        case TextEncoding::Utf16Be:
            // For the UTF-16 encodings too the result is UTF-8, not UTF-16 bytes. Passing it
            // through the decoder replaces ill-formed sequences with U+FFFD.
            return decode_to_utf8(TextEncoding::Utf8, utf8);
        case TextEncoding::Gbk:
            return encode_with(utf8, encode_gbk);
        case TextEncoding::Big5:
            return encode_with(utf8, encode_big5);
        case TextEncoding::EucKr:
            return encode_with(utf8, encode_euc_kr);
        case TextEncoding::ShiftJis:
            return encode_with(utf8, encode_shift_jis);
        default:
            break;
    }
    int row = single_byte_row(encoding);
    // The same fallback as in append_decoded_utf8, so an unknown encoding is written and read with
    // one table.
    if (row < 0) row = single_byte_row(TextEncoding::Windows1252);
    return encode_with(utf8,
                       [row](char32_t cp, std::string& out) { return encode_single_byte(row, cp, out); });
}

}  // namespace cad::platform
