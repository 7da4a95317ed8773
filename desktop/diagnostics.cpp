/*
 * Computes the pieces of the diagnostics report that need no window, and supplies the writer that
 * joins them into JSON. Marker placements are reduced to counters and a short sample, route
 * segments to a byte string that does not depend on their order, and a pair of pixel buffers to a
 * few header samples. Wide text goes through utf8_of and json_escaped before it reaches
 * ReportText, which adds quotes and commas but escapes nothing. The search state, marker target
 * cache and alpha samples defined here are plain globals, and nothing here locks them.
 */
#include "desktop/diagnostics.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace cad::desktop {

SearchRunState search_run;
MarkerTargetCache marker_target_cache;
std::uint64_t marker_target_measurements = 0;
std::vector<MarkerAlphaSample> marker_alpha_samples;

// The size, scale and centre keep their old values, so the null snapshot is what shows that the
// cache belongs to no drawing. A generation number noted earlier differs afterwards, even if the
// map was already empty.
void clear_marker_target_cache() {
    marker_target_cache.targets.clear();
    marker_target_cache.snapshot = nullptr;
    ++marker_target_cache.generation;
}

MarkerPassResult run_marker_pass(std::span<const MarkerPassInput> markers, std::int32_t canvas_width,
                                 std::int32_t canvas_height, std::uint32_t dpi) {
    MarkerPassResult result;
    // The header band is 56 units high at 96 dpi, so at 144 dpi it ends at pixel 84.
    const double header_bottom = 56.0 * static_cast<double>(dpi) / 96.0;
    const double w = canvas_width;
    const double h = canvas_height;
    bool any = false;
    double min_gap = 0.0;
    for (std::size_t i = 0; i < markers.size(); ++i) {
        const MarkerPlacement& p = markers[i].placement;
        // An unplaced marker is only counted; its zeroed boxes would distort the gap, error and
        // overlap figures.
        if (!p.visible) {
            ++result.unresolved;
            continue;
        }
        // Screen y grows downwards, so the gap is positive while the flag ends above the focus
        // box: 90 against 96 gives 6, and 99 against 96 gives −3.
        const double gap = p.focus_min_y - p.flag_max_y;
        // The first placed marker seeds the minimum; starting from 0 would hide gaps that are all
        // positive.
        min_gap = any ? std::min(min_gap, gap) : gap;
        any = true;
        // The larger of the two axis offsets, not the diagonal: offsets of 0.3 and 0.4 give 0.4.
        const double error = std::max(std::fabs(p.anchor_x - markers[i].target_x),
                                      std::fabs(p.anchor_y - markers[i].target_y));
        result.max_anchor_error = std::max(result.max_anchor_error, error);
        // Tests a marker's flag against its own focus box. The comparisons are strict, so boxes
        // that merely share an edge do not overlap.
        if (p.focus_max_x > p.flag_min_x && p.flag_max_x > p.focus_min_x && p.focus_max_y > p.flag_min_y &&
            p.flag_max_y > p.focus_min_y)
            ++result.overlaps;
        if (p.flag_min_x >= 0.0 && p.flag_min_y >= header_bottom && p.flag_max_x <= w && p.flag_max_y <= h)
            ++result.fully_visible;
        // Touching the canvas edge is enough here and the header is ignored, so a flag under the
        // header is visible but not fully visible.
        if (p.flag_max_x >= 0.0 && p.flag_min_x <= w && p.flag_max_y >= 0.0 && p.flag_min_y <= h) {
            ++result.visible;
            // The counters go on over all markers after the sample is full. The stored positions
            // index the caller's own arrays, so those must keep the order of this span.
            if (result.sampled.size() < MARKER_SAMPLE_LIMIT)
                result.sampled.push_back(static_cast<std::uint32_t>(i));
        }
    }
    result.min_gap = any && std::isfinite(min_gap) ? min_gap : 0.0;
    return result;
}

const char* load_stage_name(std::int32_t stage) {
    switch (stage) {
        case 1:
            return "reading";
        case 2:
            return "recovery-reading";
        case 3:
            return "search-index";
        case 4:
            return "preview";
        case 5:
            return "core-ready";
        case 6:
            return "display-index";
        case 7:
            return "first-frame";
        case 8:
            return "complete";
        default:
            return "preparing";
    }
}

std::u16string utf16_of(const std::wstring& text) {
    std::u16string out;
    out.reserve(text.size());
    for (const wchar_t c : text) {
        const auto code = static_cast<std::uint32_t>(c);
        // Taken only where wchar_t is wider than 16 bits. U+1F600 less 0x10000 is 0xF600, which
        // splits into 0x3D and 0x200 and gives the pair D83D DE00.
        if (code > 0xFFFF && code <= 0x10FFFF) {
            out.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
    }
    return out;
}

std::wstring wide_of_units(const std::uint16_t* units) {
    std::wstring text;
    for (std::size_t i = 0; units != nullptr && units[i] != 0; ++i)
        text.push_back(static_cast<wchar_t>(units[i]));
    return text;
}

std::string utf8_of(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Keeps 16 bits per unit, so the input has to be UTF-16 even where wchar_t is wider.
        std::uint32_t c = static_cast<std::uint32_t>(text[i]) & 0xffffu;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
            const std::uint32_t low = static_cast<std::uint32_t>(text[i + 1]) & 0xffffu;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Reverses the split made in utf16_of: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
                // 0x1F600.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            } else {
                // The index does not move past the second unit, which is then judged by itself in
                // the next round.
                c = 0xFFFD;
            }
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // Reached by a low surrogate with no high one before it, and by a high surrogate that
            // ends the text.
            c = 0xFFFD;
        }
        // The ranges choose one to four bytes; U+00E9, for example, takes two and becomes C3 A9.
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::string json_escaped(std::wstring_view text) {
    const std::string bytes = utf8_of(text);
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control bytes
        // below. As unsigned values they are copied through, which keeps multi-byte UTF-8
        // sequences whole.
        const auto b = static_cast<unsigned char>(ch);
        if (b == '"' || b == '\\') {
            out.push_back('\\');
            out.push_back(ch);
        } else if (b < 32) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", b);
            out += escape;
        } else {
            out.push_back(ch);
        }
    }
    return out;
}

std::string escaped_status_filename(std::wstring_view path) {
    // Both separators count. A path without one is used whole, and a path that ends in one gives
    // an empty name.
    const std::size_t cut = path.find_last_of(L"\\/");
    return json_escaped(cut == std::wstring_view::npos ? path : path.substr(cut + 1));
}

std::optional<std::vector<std::uint8_t>> canonical_route_bytes(std::span<const RouteSegment> segments) {
    std::vector<RouteSegment> sorted(segments.begin(), segments.end());
    for (RouteSegment& s : sorted) {
        // One bad coordinate rejects the whole set; a NaN would also break the strict ordering
        // that std::sort requires.
        if (!std::isfinite(s.x1) || !std::isfinite(s.y1) || !std::isfinite(s.x2) || !std::isfinite(s.y2))
            return std::nullopt;
        // Puts the end with the smaller x first, or the smaller y when x is equal, so a segment
        // drawn either way gives the same bytes: (5,1)–(2,3) becomes (2,3)–(5,1).
        if (s.x1 > s.x2 || (s.x1 == s.x2 && s.y1 > s.y2)) {
            std::swap(s.x1, s.x2);
            std::swap(s.y1, s.y2);
        }
    }
    // Equal values may differ in their bits (0 and −0); the bit patterns break such ties, so the
    // bytes never depend on the input order.
    const auto key = [](const RouteSegment& s) { return std::array<double, 4>{s.x1, s.y1, s.x2, s.y2}; };
    std::sort(sorted.begin(), sorted.end(), [&](const RouteSegment& a, const RouteSegment& b) {
        const auto ka = key(a);
        const auto kb = key(b);
        for (std::size_t i = 0; i < 4; ++i) {
            if (ka[i] < kb[i]) return true;
            if (kb[i] < ka[i]) return false;
        }
        for (std::size_t i = 0; i < 4; ++i) {
            const auto ba = std::bit_cast<std::uint64_t>(ka[i]);
            const auto bb = std::bit_cast<std::uint64_t>(kb[i]);
            if (ba != bb) return ba < bb;
        }
        // Identical segments compare equal and are all kept, so a duplicate adds its own 32 bytes.
        return false;
    });
    std::vector<std::uint8_t> bytes;
    bytes.reserve(sorted.size() * 32);
    for (const RouteSegment& s : sorted) {
        for (const double v : key(s)) {
            const auto bits = std::bit_cast<std::uint64_t>(v);
            // Shifting writes the lowest byte first on any machine: 1.0 becomes six zero bytes,
            // then F0 and 3F.
            for (int k = 0; k < 8; ++k)
                bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * k)));
        }
    }
    return bytes;
}

std::string lower_hex(std::span<const std::uint8_t> bytes) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const std::uint8_t b : bytes) {
        out.push_back(DIGITS[b >> 4]);
        out.push_back(DIGITS[b & 15]);
    }
    return out;
}

std::vector<HeaderSample> header_blend_samples(const std::uint32_t* scene, const std::uint32_t* composed,
                                               std::int32_t width, std::int32_t height, std::uint32_t dpi,
                                               std::uint32_t background) {
    std::vector<HeaderSample> samples;
    if (scene == nullptr || composed == nullptr || width <= 0 || height <= 0) return samples;
    // The product is formed in 64 bits and the division drops the fraction: 18 at 120 dpi is 22.
    const auto scaled = [dpi](std::int32_t v) {
        return static_cast<std::int32_t>(static_cast<std::int64_t>(v) * dpi / 96);
    };
    const auto rgb = [](std::uint32_t bgrx) { return bgrx & 0x00ffffffu; };
    const auto sample = [&](std::int32_t x, std::int32_t y) {
        // Rows are taken to follow one another without padding, in both buffers.
        const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x;
        const std::uint32_t s = rgb(scene[at]);
        return HeaderSample{x, y, s, rgb(composed[at]), s != background};
    };
    const std::int32_t rows = std::min(height, scaled(56));
    const std::int32_t left = scaled(18), right = scaled(152), top = scaled(8), bottom = scaled(48);
    for (std::int32_t y = 0; y < rows && samples.size() < 8; ++y) {
        for (std::int32_t x = 0; x < width && samples.size() < 8; ++x) {
            // Leaves out a fixed block of the band, 18 to 152 across and 8 to 48 down in logical
            // units.
            if (x >= left && x <= right && y >= top && y <= bottom) continue;
            const HeaderSample s = sample(x, y);
            if (s.scene_geometry) samples.push_back(s);
        }
    }
    // With nothing but background in the band, four fixed points stand in, at logical x 160, 180,
    // 200 and 220. The size test keeps them inside the buffer, and the clamp may repeat the last
    // column: a width of 190 at 96 dpi gives 160, 180, 189, 189.
    if (samples.empty() && width > scaled(160) && height > scaled(8)) {
        for (std::int32_t k = 0; k < 4; ++k)
            samples.push_back(sample(std::min(scaled(160 + 20 * k), width - 1), scaled(4)));
    }
    return samples;
}

// Writes no comma itself, so objects inside an array need theirs from the caller.
void ReportText::open() {
    text_ += '{';
    first_ = true;
}

void ReportText::close() {
    text_ += '}';
    // The enclosing object already has the key that held this one, so its next key needs a comma.
    // This spares a stack of nesting levels.
    first_ = false;
}

void ReportText::key(std::string_view name) {
    if (!first_) text_ += ',';
    first_ = false;
    text_ += '"';
    text_ += name;
    text_ += "\":";
}

void ReportText::u32(std::uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%u", static_cast<unsigned>(value));
    text_ += buffer;
}

void ReportText::i32(std::int32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(value));
    text_ += buffer;
}

void ReportText::u64(std::uint64_t value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%llu", static_cast<unsigned long long>(value));
    text_ += buffer;
}

void ReportText::number(const char* format, double value) {
    if (!std::isfinite(value)) value = 0.0;  // JSON has no infinities
    // The largest double has 309 digits before the point, so the fixed formats in use fit; the
    // format must take exactly one double.
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, value);
    text_ += buffer;
}

void ReportText::string(std::string_view escaped) {
    text_ += '"';
    text_ += escaped;
    text_ += '"';
}

// Values past the limit are dropped without a mark in the array, so the report states truncation
// under a separate key.
void ReportText::u32_array(std::span<const std::uint32_t> values, std::size_t limit) {
    text_ += '[';
    for (std::size_t i = 0; i < values.size() && i < limit; ++i) {
        if (i != 0) text_ += ',';
        u32(values[i]);
    }
    text_ += ']';
}

void ReportText::u64_array(std::span<const std::uint64_t> values, std::size_t limit) {
    text_ += '[';
    for (std::size_t i = 0; i < values.size() && i < limit; ++i) {
        if (i != 0) text_ += ',';
        u64(values[i]);
    }
    text_ += ']';
}

void ReportText::doubles(const char* format, std::initializer_list<double> values) {
    text_ += '[';
    bool first = true;
    for (const double v : values) {
        if (!first) text_ += ',';
        first = false;
        number(format, v);
    }
    text_ += ']';
}

}  // namespace cad::desktop
