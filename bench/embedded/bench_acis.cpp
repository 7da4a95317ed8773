// ACIS data: SAT and SAB reading throughput on a generated body (50 MB by default of the run, as
// the benchmark's argument in MB), the centre query and the transform rewrite of a moved body.

#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/embedded/acis/acis_body_queries.h"
#include "core/embedded/acis/sab_reader.h"
#include "core/embedded/acis/sat_reader.h"
#include "core/embedded/acis/sat_writer.h"

namespace {

// SAT text of about `megabytes` MB: points, edges and straight curves.
std::string sat_body(std::size_t megabytes) {
    // With megabytes at 0 the loop below never runs, since the text already holds the header and
    // the body record, and those alone are returned.
    std::string text =
        "21800 0 1 0\n@8 Autodesk @8 ASM 1.0 @0 \n1 1e-06 1e-10\nbody $-1 -1 $-1 $1 $-1 $-1 #\n";
    // The size is tested once per turn, so the text ends on a whole record and passes the target
    // by less than one group of point, edge and curve. An argument of 50 aims at 50 << 20 =
    // 52,428,800 bytes.
    for (std::size_t i = 0; text.size() < (megabytes << 20); ++i) {
        text += "point $-1 -1 $-1 " + std::to_string(static_cast<double>(i) * 0.5) + " 2.5 -3.25 #\n";
        text += "edge $-1 -1 $-1 $2 0 $3 1.5 $4 $5 forward @7 unknown F #\n";
        text += "straight-curve $-1 -1 $-1 1 2 3 0 0 1 I I #\n";
    }
    return text;
}

// The same records in SAB form.
std::vector<std::uint8_t> sab_body(std::size_t megabytes) {
    std::vector<std::uint8_t> out;
    // Appends loose tag bytes; the helpers below append a tag's value in the layout it needs.
    const auto bytes = [&out](std::initializer_list<std::uint8_t> values) { out.insert(out.end(), values); };
    // Low byte first whatever the host's byte order: 22300 is 0x571C and goes out as 1C 57 00 00.
    const auto u32 = [&out](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    const auto f64 = [&out](double v) {
        // The bits are taken unchanged and written low byte first, so 1.0 ends in the bytes F0 3F.
        const auto bits = std::bit_cast<std::uint64_t>(v);
        for (int i = 0; i < 8; ++i)
            out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    };
    const auto text = [&out](std::uint8_t tag, std::string_view s) {
        out.push_back(tag);
        // The length has one byte, so a string must stay within 255 characters.
        out.push_back(static_cast<std::uint8_t>(s.size()));
        out.insert(out.end(), s.begin(), s.end());
    };
    const std::string_view signature = "ASM BinaryFile";
    out.insert(out.end(), signature.begin(), signature.end());
    bytes({0});
    u32(22300);
    u32(0);
    u32(1);
    u32(1);
    text(7, "Autodesk");
    text(7, "ASM 1.0");
    text(7, "");
    bytes({6});
    f64(1);
    bytes({6});
    f64(1e-6);
    // A record's name in parts: the last part gets tag 13 and those before it 14, so {"straight",
    // "curve"} writes 14 "straight", 13 "curve". The two 0xFFFFFFFF values after it are the -1 of
    // the SAT records.
    const auto head = [&](std::initializer_list<std::string_view> parts) {
        std::size_t left = parts.size();
        for (std::string_view part : parts)
            text(--left == 0 ? 13 : 14, part);
        bytes({12});
        u32(0xFFFFFFFF);
        bytes({4});
        u32(0xFFFFFFFF);
    };
    for (std::size_t i = 0; out.size() < (megabytes << 20); ++i) {
        head({"point"});
        bytes({12});
        u32(0xFFFFFFFF);
        bytes({19});
        f64(static_cast<double>(i) * 0.5);
        f64(2.5);
        f64(-3.25);
        bytes({17});
        head({"edge"});
        bytes({12});
        u32(2);
        bytes({6});
        f64(0);
        bytes({12});
        u32(3);
        bytes({11});
        text(7, "unknown");
        bytes({10, 17});
        head({"straight", "curve"});
        bytes({19});
        f64(1);
        f64(2);
        f64(3);
        bytes({20});
        f64(0);
        f64(0);
        f64(1);
        bytes({11, 11, 17});
    }
    // The closing words follow the same tag rule as a name of several parts, 14 until the last,
    // which has 13, but no fields come after them.
    text(14, "End");
    text(14, "of");
    text(14, "ASM");
    text(13, "data");
    return out;
}

void BM_SatParse(benchmark::State& state) {
    // The text is built before the timed loop, so its generation is not part of the measured time.
    const std::string text = sat_body(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(cad::sat_parse(text));
    // The rate uses the text's real size, which is a little over the requested megabytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}
// One iteration is fixed because a single parse of 50 MB is long enough to time.
BENCHMARK(BM_SatParse)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SabParse(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = sab_body(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(cad::sab_parse(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_SabParse)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_BodyCenter(benchmark::State& state) {
    // The body is fixed at 1 MB and the library chooses the number of iterations.
    const std::string text = sat_body(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(cad::acis_body_center(cad::AcisData{false, text, {}}));
}
BENCHMARK(BM_BodyCenter)->Unit(benchmark::kMillisecond);

// What moving a body costs: parse, set the transform record, write, cut the end marker.
void BM_TranslateBody(benchmark::State& state) {
    const std::string text = sat_body(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // Each iteration parses afresh, because the next call changes the model. std::get throws
        // if the parse gave anything but a model, which ends the run instead of timing a failure.
        auto model = std::get<cad::AcisModel>(cad::sat_parse(text));
        // The nine numbers are an identity matrix, so the body is shifted by (10, 20, 30) without
        // turning, and the factor 1 keeps its size.
        cad::acis_model_set_transform(model, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {10, 20, 30}, 1);
        benchmark::DoNotOptimize(cad::sat_text_until_end_marker(cad::sat_write(model)));
    }
}
BENCHMARK(BM_TranslateBody)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
