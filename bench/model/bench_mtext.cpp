// MTEXT parsing: throughput on realistic contents, and time and memory on adversarial contents.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/model/mtext_format.h"

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/resource.h>
#endif

namespace {

// About 1 MB of contents as drawings write them: fonts, heights, colours, underlines, stacks,
// paragraph properties, symbols and a mix of Latin and CJK text.
std::string realistic_contents() {
    const std::string block =
        "\\pxi-1,l2,t4;{\\fArial|b1|i0|c0|p34;\\H1.5x;\\C1;Section title}\\P"
        "Plain text of a note with several words, 50%%d and %%c20 and \\S1/2; of an inch.\\P"
        "{\\fSimSun|b0|i0|c134|p2;\\H2.5;\u4E2D\u6587\u5B57\u7B26\u6D4B\u8BD5\u56FE\u7EB8\u8BF4\u660E}\\P"
        "\\LUnderlined part\\l and \\Ooverlined\\o, then \\C3;green\\C256; again.\\P"
        "\\pqc;Centred line with \\U+00B1 tolerance \\S+0.1^-0.1;\\P"
        "{\\W0.8;\\T1.1;\\Q15;Condensed oblique}\\~text\\P";
    std::string out;
    // Whole blocks are appended, so the text ends up to one block over 1,000,000 bytes and no
    // format code or multi-byte character is cut in half.
    while (out.size() < 1'000'000)
        out += block;
    return out;
}

// Both fields stay 0 where glibc is absent, and the memory counters then read 0. The two behave
// differently: bytes_in_use falls when memory is freed, while max_rss_kb is a peak for the whole
// process and does not.
struct MemorySample {
    long long bytes_in_use = 0;
    long long max_rss_kb = 0;
};

MemorySample sample_memory() {
    MemorySample s;
#if defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    s.bytes_in_use = static_cast<long long>(info.uordblks + info.hblkhd);
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    s.max_rss_kb = usage.ru_maxrss;
#endif
    return s;
}

// Parses the same contents on each pass and reports the figures of the last one. Both heap samples
// sit inside the timed loop, so their small cost is part of the result.
void run_parse(benchmark::State& state, const std::string& contents) {
    std::size_t paragraphs = 0;
    long long result_bytes = 0;
    for (auto _ : state) {
        const MemorySample before = sample_memory();
        auto result = cad::parse_mtext_runs(contents, true);
        const MemorySample after = sample_memory();
        // Taken while result is still alive, so this is the heap held by the returned paragraphs.
        // Temporary memory the parser has already released does not show here, only in the peak.
        result_bytes = after.bytes_in_use - before.bytes_in_use;
        paragraphs = result.size();
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * contents.size()));
    state.counters["paragraphs"] = static_cast<double>(paragraphs);
    state.counters["result_bytes"] = static_cast<double>(result_bytes);
    // The peak includes benchmarks that ran earlier in the same process, so run one alone to read
    // its own peak.
    state.counters["max_rss_kb"] = static_cast<double>(sample_memory().max_rss_kb);
}

void BM_ParseMTextRealistic(benchmark::State& state) {
    // Static because the library may call this function several times while it settles the
    // iteration count; the text is built just once.
    static const std::string contents = realistic_contents();
    run_parse(state, contents);
}
BENCHMARK(BM_ParseMTextRealistic)->Unit(benchmark::kMillisecond);

void BM_JoinTextFragmentsRealistic(benchmark::State& state) {
    static const std::string contents = realistic_contents();
    // Parsed once before the loop, so only the joining is timed. The byte rate still refers to the
    // raw contents, not to the joined text.
    const auto paragraphs = cad::parse_mtext_runs(contents, true);
    for (auto _ : state)
        benchmark::DoNotOptimize(cad::join_text_fragments(paragraphs));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * contents.size()));
}
BENCHMARK(BM_JoinTextFragmentsRealistic)->Unit(benchmark::kMillisecond);

void BM_ParseMTextOpenBraces(benchmark::State& state) {
    // A million groups are opened and none is closed, which shows what each nesting level costs in
    // time and memory.
    static const std::string contents(1'000'000, '{');
    run_parse(state, contents);
}
BENCHMARK(BM_ParseMTextOpenBraces)->Unit(benchmark::kMillisecond);

void BM_ParseMTextLongFaceThenBraces(benchmark::State& state) {
    // Pairs a very long font name with deep nesting. A parser that copied the name for each open
    // group would need 500,000 x 250,000 bytes, about 125 GB. The final x puts one character of
    // text at the deepest level.
    static const std::string contents =
        "\\F" + std::string(500'000, 'n') + ";" + std::string(250'000, '{') + "x";
    run_parse(state, contents);
}
BENCHMARK(BM_ParseMTextLongFaceThenBraces)->Unit(benchmark::kMillisecond);

void BM_ParseMTextLongFaceAlternatingUnderline(benchmark::State& state) {
    static const std::string contents = [] {
        // Each six-byte unit turns underline on for A and off for B, so the format changes at
        // every letter. That gives about 166,000 short stretches of text under one
        // 500,000-character font name, which is costly if each stretch holds its own copy.
        std::string s = "\\F" + std::string(500'000, 'n') + ";";
        while (s.size() < 1'000'000)
            s += "\\LA\\lB";
        return s;
    }();
    run_parse(state, contents);
}
BENCHMARK(BM_ParseMTextLongFaceAlternatingUnderline)->Unit(benchmark::kMillisecond);

void BM_ParseMTextLongUnicodeEscape(benchmark::State& state) {
    // F is a valid hex digit, so nothing but a limit on the digit count ends the escape before the
    // end of the input.
    static const std::string contents = "\\U+" + std::string(200'000, 'F');
    run_parse(state, contents);
}
BENCHMARK(BM_ParseMTextLongUnicodeEscape)->Unit(benchmark::kMillisecond);

void BM_ParseMTextCloseBraces(benchmark::State& state) {
    // No group is open, so every brace meets the case of closing nothing.
    static const std::string contents(1'000'000, '}');
    run_parse(state, contents);
}
BENCHMARK(BM_ParseMTextCloseBraces)->Unit(benchmark::kMillisecond);

void BM_ParseMTextColorRollback(benchmark::State& state) {
    static const std::string contents = [] {
        std::string s;
        // Each colour code has neither a number nor a closing semicolon. As no semicolon occurs
        // anywhere, a parser that searched for one to the end from each code would take quadratic
        // time over some 333,000 codes.
        while (s.size() < 1'000'000)
            s += "\\Cx";
        return s;
    }();
    run_parse(state, contents);
}
BENCHMARK(BM_ParseMTextColorRollback)->Unit(benchmark::kMillisecond);

}  // namespace
