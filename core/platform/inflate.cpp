#include "core/platform/inflate.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <new>

namespace cad::platform {

namespace {

// zlib counts in 32-bit units; larger spans are fed in pieces of this size.
constexpr std::size_t ZLIB_STEP = std::size_t{1} << 30;

struct StreamGuard {
    z_stream* stream;
    ~StreamGuard() { inflateEnd(stream); }
};

std::string zlib_text(const z_stream& stream, int code) {
    if (stream.msg != nullptr) return stream.msg;
    switch (code) {
        case Z_MEM_ERROR:
            return "insufficient memory";
        case Z_BUF_ERROR:
            return INFLATE_TRUNCATED_TEXT;
        case Z_NEED_DICT:
            return "stream needs a preset dictionary";
        default:
            return "zlib error " + std::to_string(code);
    }
}

}  // namespace

InflateResult inflate(std::span<const std::uint8_t> input, std::size_t max_output, InflateFormat format) {
    z_stream stream{};
    const int window_bits = format == InflateFormat::Raw ? -MAX_WBITS : MAX_WBITS;
    if (const int code = inflateInit2(&stream, window_bits); code != Z_OK) {
        return InflateError{zlib_text(stream, code)};
    }
    const StreamGuard guard{&stream};

    std::vector<std::uint8_t> out;
    // A first guess from the input size; growth follows what the stream produces.
    const std::size_t guess = input.size() > max_output / 4 ? max_output : input.size() * 4;
    out.resize(std::min(max_output, std::max<std::size_t>(guess, 65536)));
    std::size_t produced = 0;
    std::size_t consumed = 0;
    for (;;) {
        if (produced == out.size()) {
            if (out.size() >= max_output) break;  // the cap: the caller sees the length
            const std::size_t grown = out.size() > max_output / 2 ? max_output : out.size() * 2;
            out.resize(std::max<std::size_t>(grown, 1));
        }
        if (stream.avail_in == 0 && consumed < input.size()) {
            const std::size_t piece = std::min(ZLIB_STEP, input.size() - consumed);
            // zlib takes a non-const pointer but never writes through next_in.
            stream.next_in = const_cast<Bytef*>(input.data() + consumed);
            stream.avail_in = static_cast<uInt>(piece);
            consumed += piece;
        }
        const std::size_t room = std::min(ZLIB_STEP, out.size() - produced);
        stream.next_out = out.data() + produced;
        stream.avail_out = static_cast<uInt>(room);
        const int code = ::inflate(&stream, Z_NO_FLUSH);
        produced += room - stream.avail_out;
        if (code == Z_STREAM_END) break;
        if (code == Z_BUF_ERROR) {
            // No progress possible: either the output is full (grown above) or the input ended.
            if (stream.avail_out != 0 && stream.avail_in == 0 && consumed == input.size()) {
                return InflateError{INFLATE_TRUNCATED_TEXT};
            }
            continue;
        }
        if (code != Z_OK) return InflateError{zlib_text(stream, code)};
        if (stream.avail_in == 0 && consumed == input.size() && stream.avail_out != 0) {
            // All input taken, room left, and the stream has not ended.
            return InflateError{INFLATE_TRUNCATED_TEXT};
        }
    }
    out.resize(produced);
    return out;
}

}  // namespace cad::platform
