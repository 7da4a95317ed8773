// Case mapping throughput over ASCII, mixed Latin/Greek and CJK text (bytes of input per second).

#include <cstddef>
#include <string>
#include <string_view>

#include <benchmark/benchmark.h>

#include "core/platform/unicode.h"

namespace {

using namespace cad::platform;

// Times upper- and lower-casing of texts of up to this many bytes, and append_upper on a handful
// of short names. bm_case takes the mapping and the text function as template arguments, so one
// body serves all six combinations registered at the end. Each text is a function-local static,
// built on the first call before the timed loop.
constexpr std::size_t TEXT_BYTES = 64 * 1024;

// Appends whole units only, so no UTF-8 character is split and the result may fall short of the
// limit: a 90-byte unit fits 728 times, giving 65,520 bytes. The unit must not be empty, or the
// loop would never end.
std::string repeat_to_size(std::string_view unit) {
    std::string text;
    while (text.size() + unit.size() <= TEXT_BYTES)
        text += unit;
    return text;
}

const std::string& ascii_text() {
    static const std::string text =
        repeat_to_size("LAYER_0 Wall-Hatch Dim.Style Standard; Block *U12 (Door 900x2100) text_height=2.5\n");
    return text;
}

// Chosen for characters that are not simple pairs: in full Unicode mapping ß and the ﬁ ligature
// become two letters in upper case, and a capital sigma at the end of a word has its own
// lower-case form.
const std::string& latin_greek_text() {
    static const std::string text = repeat_to_size(
        "Straße Électrique Ölpumpe ΟΔΟΣ Αθηνών ΣΧΕΔΙΟ ΚΑΤΟΨΗΣ ñandú çà et là ΣΗΜΕΙΩΣΕΙΣ ſtraße ﬁnal ");
    return text;
}

// Chinese characters have no case, so this shows the cost of passing over text that stays as it
// is.
const std::string& cjk_text() {
    static const std::string text =
        repeat_to_size("图层一 建筑平面图 配电箱（照明）回路编号 标注样式 第三层走廊 ");
    return text;
}

template <std::string (*MAP)(std::string_view), const std::string& (*TEXT)()>
void bm_case(benchmark::State& state) {
    const std::string& text = TEXT();
    for (auto _ : state) {
        std::string out = MAP(text);
        benchmark::DoNotOptimize(out.data());
        // Makes the compiler treat the written characters as observed, so it cannot drop the
        // stores into out.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}

// The symbol tables' use: many short names upper-cased into one reused buffer.
void bm_upper_short_names(benchmark::State& state) {
    const std::string_view names[] = {"Layer_0", "墙体", "Dim-Style", "ΣΧΕΔΙΟ", "Standard", "A$C1F2", "门窗"};
    std::string out;
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const std::string_view name : names) {
            // Clearing normally keeps the capacity, so after the first names the loop times the
            // mapping and not allocation.
            out.clear();
            append_upper(out, name);
            benchmark::DoNotOptimize(out.data());
            bytes += name.size();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

}  // namespace

BENCHMARK(bm_case<to_upper, ascii_text>)->Name("to_upper/ascii");
BENCHMARK(bm_case<to_upper, latin_greek_text>)->Name("to_upper/latin_greek");
BENCHMARK(bm_case<to_upper, cjk_text>)->Name("to_upper/cjk");
BENCHMARK(bm_case<to_lower, ascii_text>)->Name("to_lower/ascii");
BENCHMARK(bm_case<to_lower, latin_greek_text>)->Name("to_lower/latin_greek");
BENCHMARK(bm_case<to_lower, cjk_text>)->Name("to_lower/cjk");
BENCHMARK(bm_upper_short_names)->Name("append_upper/short_names");
