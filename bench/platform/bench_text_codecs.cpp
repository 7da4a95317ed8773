// Decoding speed of the text codecs on 16 MiB of drawing-like text: labels, dimensions and notes
// that mix ASCII with the encoding's own script, in a pseudo-random order.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/text_codecs.h"
#include "core/platform/text_encoding.h"

namespace {

using cad::platform::TextEncoding;

// Times decode_to_utf8 for five encodings and encode_from_utf8 for GBK, on inputs of this many
// encoded bytes. The phrase tables feed make_input, which strings phrases together, encodes them
// and repeats the result up to the full size; decode then runs the timed loop. Each input is a
// function-local static, so it is built on the first call, before timing, and reused when the
// library calls the benchmark again. A table should hold only characters its encoding can
// represent, or the input will not be the text written here.
constexpr std::size_t INPUT_SIZE = 16u << 20;

// The views point at string literals, which live for the whole program. The euro sign and the en
// dash matter: Windows-1252 places them at 0x80 and 0x96, where Latin-1 has control codes, so a
// plain byte-to-code-point copy would not decode them.
const std::vector<std::string_view> LATIN_PHRASES = {
    "Layer 0",
    "Façade nord – élévation",
    "Größe 1200×2400 mm",
    "Détail A-A",
    "Hôtel «Zürich»",
    "Coupe transversale",
    "Ø 150",
    "Cota ±0,00",
    "Straße",
    "Plan d'étage n° 3",
    "€ 1.250,00",
    "Baugrube",
    "Señal",
    "Wand 24 cm",
    "Übersicht",
    "DN 100",
    "1:50",
    "Maßstab",
};

// Pure ASCII entries such as A-1 and C30 sit among Chinese ones, so a decoder keeps switching
// between one-byte and two-byte characters.
const std::vector<std::string_view> SIMPLIFIED_PHRASES = {
    "图层 0",     "墙体",        "A-1",          "尺寸 2400×1200", "钢筋混凝土柱 KZ-3", "标注",
    "剖面图 1-1", "门窗表",      "建筑设计说明", "M1021",          "楼梯详图",          "±0.000",
    "给排水",     "第3层平面图", "C30",          "说明：",
};

// The same 16 phrases in the same order as the simplified table, so make_input picks matching
// sequences and the GBK and Big5 inputs are comparable.
const std::vector<std::string_view> TRADITIONAL_PHRASES = {
    "圖層 0",     "牆體",        "A-1",          "尺寸 2400×1200", "鋼筋混凝土柱 KZ-3", "標註",
    "剖面圖 1-1", "門窗表",      "建築設計說明", "M1021",          "樓梯詳圖",          "±0.000",
    "給排水",     "第3層平面圖", "C30",          "說明：",
};

// The half-width katakana entry takes one byte per character in Shift_JIS, above the ASCII range,
// while the other kana and the kanji take two.
const std::vector<std::string_view> JAPANESE_PHRASES = {
    "レイヤー 0", "壁",         "A-1",        "寸法 2400×1200", "鉄筋コンクリート柱 C-3",
    "注記",       "断面図 1-1", "建具表",     "設計概要",       "ｶﾞﾗｽ",
    "階段詳細図", "±0",         "給排水設備", "3階平面図",      "Fc24",
    "備考：",
};

// Phrases joined by spaces and line breaks in a fixed pseudo-random order, encoded, up to 16 MiB.
std::string make_input(TextEncoding encoding, const std::vector<std::vector<std::string_view>>& sets) {
    std::string utf8;
    std::uint32_t state = 12345;
    while (utf8.size() < INPUT_SIZE / 2) {
        // A linear congruential generator that relies on unsigned wrap-around at 32 bits. Its low
        // bits repeat with short periods, so the choices below use shifted, higher bits.
        state = state * 1664525u + 1013904223u;
        const auto& set = sets[(state >> 8) % sets.size()];
        utf8 += set[(state >> 16) % set.size()];
        // The top four bits are zero about once in 16 steps, so a line holds some 16 phrases on
        // average.
        utf8 += (state >> 28) == 0 ? "\r\n" : " ";
    }
    std::string encoded = cad::platform::encode_from_utf8(encoding, utf8);
    std::string out;
    out.reserve(INPUT_SIZE);
    // Repeats the encoded text and trims the last piece to fit: 6 MiB would be appended as 6, 6
    // and 4 MiB. The cut is by bytes, so the input may end in the middle of a character. The
    // encoded text must not be empty, or the loop would never end.
    while (out.size() < INPUT_SIZE)
        out.append(encoded, 0, std::min(encoded.size(), INPUT_SIZE - out.size()));
    return out;
}

void decode(benchmark::State& state, TextEncoding encoding, const std::string& input) {
    for (auto _ : state) {
        std::string text = cad::platform::decode_to_utf8(encoding, input);
        benchmark::DoNotOptimize(text.data());
    }
    // The rate counts encoded input bytes, not the UTF-8 produced.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(input.size()));
}

void BM_DecodeWindows1252(benchmark::State& state) {
    static const std::string input = make_input(TextEncoding::Windows1252, {LATIN_PHRASES});
    decode(state, TextEncoding::Windows1252, input);
}

void BM_DecodeGbk(benchmark::State& state) {
    static const std::string input = make_input(TextEncoding::Gbk, {SIMPLIFIED_PHRASES});
    decode(state, TextEncoding::Gbk, input);
}

void BM_DecodeBig5(benchmark::State& state) {
    static const std::string input = make_input(TextEncoding::Big5, {TRADITIONAL_PHRASES});
    decode(state, TextEncoding::Big5, input);
}

void BM_DecodeShiftJis(benchmark::State& state) {
    static const std::string input = make_input(TextEncoding::ShiftJis, {JAPANESE_PHRASES});
    decode(state, TextEncoding::ShiftJis, input);
}

void BM_DecodeUtf8(benchmark::State& state) {
    // Three sets are mixed phrase by phrase, so the input interleaves one-, two- and three-byte
    // UTF-8 sequences.
    static const std::string input =
        make_input(TextEncoding::Utf8, {LATIN_PHRASES, SIMPLIFIED_PHRASES, JAPANESE_PHRASES});
    decode(state, TextEncoding::Utf8, input);
}

void BM_EncodeGbk(benchmark::State& state) {
    // Goes through GBK and back to get UTF-8 input for the encoder. The rate counts those UTF-8
    // bytes, and a Chinese character takes three of them against two in GBK, so it is not directly
    // comparable with the GBK decoding rate.
    static const std::string input =
        cad::platform::decode_to_utf8(TextEncoding::Gbk, make_input(TextEncoding::Gbk, {SIMPLIFIED_PHRASES}));
    for (auto _ : state) {
        std::string bytes = cad::platform::encode_from_utf8(TextEncoding::Gbk, input);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(input.size()));
}

}  // namespace

BENCHMARK(BM_DecodeWindows1252)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeGbk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBig5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeShiftJis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeGbk)->Unit(benchmark::kMillisecond);
