#include "core/platform/unicode.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "core/platform/generated/unicode_tables.h"
#include "core/platform/utf8.h"

namespace cad::platform {

namespace {

namespace tables = unicode_tables;

constexpr char32_t CAPITAL_SIGMA = 0x03A3;
constexpr char32_t SMALL_FINAL_SIGMA = 0x03C2;

constexpr const tables::CaseInfo& case_info(char32_t cp) {
    if (cp >= tables::CASE_TABLE_LIMIT) return tables::CASE_INFO[0];
    const std::size_t block = tables::CASE_STAGE1[cp >> tables::CASE_SHIFT];
    const std::size_t offset = cp & ((char32_t{1} << tables::CASE_SHIFT) - 1);
    return tables::CASE_INFO[tables::CASE_STAGE2[(block << tables::CASE_SHIFT) | offset]];
}

// Cased / Case_Ignorable flags of the ASCII characters, for the fast path.
constexpr std::array<std::uint8_t, 128> ASCII_FLAGS = [] {
    std::array<std::uint8_t, 128> flags{};
    for (char32_t cp = 0; cp < 128; ++cp)
        flags[cp] = case_info(cp).flags;
    return flags;
}();

// Eight bytes at a time: flips bit 5 of every byte in [lo, hi] whose top bit is clear. Bytes are
// handled independently (no carry crosses a byte), so the byte order of the load does not matter.
constexpr std::uint64_t ONES = 0x0101010101010101ULL;
constexpr std::uint64_t HIGH = 0x8080808080808080ULL;

inline std::uint64_t flip_ascii_range(std::uint64_t w, unsigned char lo, unsigned char hi) {
    const std::uint64_t low7 = w & ~HIGH;
    const std::uint64_t ge_lo = low7 + ONES * (0x80u - lo);
    const std::uint64_t gt_hi = low7 + ONES * (0x80u - hi - 1u);
    const std::uint64_t in_range = ge_lo & ~gt_hi & ~w & HIGH;
    return w ^ (in_range >> 2);
}

inline std::uint64_t load8(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

inline void append8(std::string& out, std::uint64_t w) {
    char buf[8];
    std::memcpy(buf, &w, sizeof buf);
    out.append(buf, sizeof buf);
}

// Final_Sigma's "before" context, carried along the text: true when the last character that is
// not case-ignorable was cased.
inline void step_context(bool& after_cased, std::uint8_t flags) {
    if (flags & tables::FLAG_CASED)
        after_cased = true;
    else if (!(flags & tables::FLAG_CASE_IGNORABLE))
        after_cased = false;
}

// Final_Sigma's "after" context: true when the text from `pos` is not a run of case-ignorable
// characters followed by a cased one.
bool sigma_is_final_after(std::string_view text, std::size_t pos) {
    while (pos < text.size()) {
        const std::uint8_t flags = case_info(utf8_next(text, pos)).flags;
        if (flags & tables::FLAG_CASED) return false;
        if (!(flags & tables::FLAG_CASE_IGNORABLE)) return true;
    }
    return true;
}

template <bool UPPER>
void append_case(std::string& out, std::string_view text) {
    const std::size_t n = text.size();
    const char* data = text.data();
    // A text of ASCII alone, as most are, maps its letters A-Z (a-z) and nothing else: only beyond
    // ASCII can a mapping depend on the characters around it.
    {
        std::size_t ascii = 0;
        while (ascii + 8 <= n && !(load8(data + ascii) & HIGH))
            ascii += 8;
        while (ascii < n && static_cast<unsigned char>(data[ascii]) < 0x80)
            ++ascii;
        if (ascii == n) {
            const std::size_t before = out.size();
            out.resize(before + n);
            char* to = out.data() + before;
            for (std::size_t i = 0; i < n; ++i)
                to[i] = UPPER ? ascii_upper(data[i]) : ascii_lower(data[i]);
            return;
        }
    }
    out.reserve(out.size() + text.size());
    std::size_t pos = 0;
    bool after_cased = false;
    while (pos < n) {
        // ASCII, eight bytes at a time.
        while (pos + 8 <= n) {
            const std::uint64_t w = load8(data + pos);
            if (w & HIGH) break;
            append8(out, UPPER ? flip_ascii_range(w, 'a', 'z') : flip_ascii_range(w, 'A', 'Z'));
            pos += 8;
            if constexpr (!UPPER) {
                for (std::size_t i = pos; i-- > pos - 8;) {
                    const std::uint8_t flags = ASCII_FLAGS[static_cast<unsigned char>(data[i])];
                    if (flags & tables::FLAG_CASED) {
                        after_cased = true;
                        break;
                    }
                    if (!(flags & tables::FLAG_CASE_IGNORABLE)) {
                        after_cased = false;
                        break;
                    }
                }
            }
        }
        if (pos >= n) break;
        const auto lead = static_cast<unsigned char>(data[pos]);
        if (lead < 0x80) {
            out.push_back(UPPER ? ascii_upper(data[pos]) : ascii_lower(data[pos]));
            if constexpr (!UPPER) step_context(after_cased, ASCII_FLAGS[lead]);
            ++pos;
            continue;
        }
        // A run of non-ASCII characters; those the mapping leaves alone are copied as they stand.
        std::size_t unchanged_from = pos;
        while (pos < n && static_cast<unsigned char>(data[pos]) >= 0x80) {
            const std::size_t start = pos;
            const char32_t cp = utf8_next(text, pos);
            const tables::CaseInfo& info = case_info(cp);
            const unsigned special = UPPER ? info.upper_special : info.lower_special;
            const std::int32_t delta = UPPER ? info.upper_delta : info.lower_delta;
            const bool final_sigma =
                !UPPER && cp == CAPITAL_SIGMA && after_cased && sigma_is_final_after(text, pos);
            if constexpr (!UPPER) step_context(after_cased, info.flags);
            if (special == 0 && delta == 0 && cp != REPLACEMENT_CHARACTER) continue;
            out.append(data + unchanged_from, start - unchanged_from);
            unchanged_from = pos;
            if (final_sigma) {
                utf8_append(out, SMALL_FINAL_SIGMA);
            } else if (special != 0) {
                const tables::SpecialMapping& mapping = tables::CASE_SPECIAL[special];
                for (std::size_t i = 0; i < mapping.length; ++i)
                    utf8_append(out, mapping.code_points[i]);
            } else {
                utf8_append(out, static_cast<char32_t>(static_cast<std::int32_t>(cp) + delta));
            }
        }
        out.append(data + unchanged_from, pos - unchanged_from);
    }
}

template <bool UPPER>
std::string ascii_case(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    for (; pos + 8 <= text.size(); pos += 8) {
        const std::uint64_t w = load8(text.data() + pos);
        append8(out, UPPER ? flip_ascii_range(w, 'a', 'z') : flip_ascii_range(w, 'A', 'Z'));
    }
    for (; pos < text.size(); ++pos)
        out.push_back(UPPER ? ascii_upper(text[pos]) : ascii_lower(text[pos]));
    return out;
}

}  // namespace

void append_upper(std::string& out, std::string_view utf8) {
    append_case<true>(out, utf8);
}

void append_lower(std::string& out, std::string_view utf8) {
    append_case<false>(out, utf8);
}

std::string to_upper(std::string_view utf8) {
    std::string out;
    append_case<true>(out, utf8);
    return out;
}

std::string to_lower(std::string_view utf8) {
    std::string out;
    append_case<false>(out, utf8);
    return out;
}

bool is_white_space(char32_t cp) {
    if (cp < 0x80) return cp == 0x20 || (cp >= 0x09 && cp <= 0x0D);
    for (const tables::CodePointRange& range : tables::WHITE_SPACE_RANGES) {
        if (cp < range.first) return false;
        if (cp <= range.last) return true;
    }
    return false;
}

std::string_view trim_white_space(std::string_view utf8) {
    // Most texts, CJK ones too, cannot start or end in white space beyond ASCII once their ASCII
    // white space is gone: those need no decoding. White space beyond ASCII is encoded from the lead
    // bytes C2, E1, E2 and E3 only, and the walk back below looks two bytes back for C2 and three
    // for a three-byte lead.
    {
        const auto ascii_white = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
        const auto white_lead = [](unsigned char c) { return c == 0xC2 || (c >= 0xE1 && c <= 0xE3); };
        std::size_t first = 0;
        std::size_t last = utf8.size();
        while (first < last && ascii_white(utf8[first]))
            ++first;
        while (last > first && ascii_white(utf8[last - 1]))
            --last;
        if (first == last) return utf8.substr(utf8.size());
        if (!white_lead(byte(first)) && (last - first < 2 || byte(last - 2) != 0xC2) &&
            (last - first < 3 || !white_lead(byte(last - 3))))
            return utf8.substr(first, last - first);
    }
    std::size_t begin = 0;
    while (begin < utf8.size()) {
        std::size_t next = begin;
        if (!is_white_space(utf8_next(utf8, next))) break;
        begin = next;
    }
    // White space is encoded in one to three bytes and its lead byte never continues a sequence,
    // so a sequence of that length ending at `end` that decodes to exactly those bytes is the last
    // character of the text.
    std::size_t end = utf8.size();
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
    while (end > begin) {
        std::size_t length = 0;
        if (byte(end - 1) < 0x80)
            length = 1;
        else if (end - begin >= 2 && byte(end - 2) == 0xC2)
            length = 2;
        else if (end - begin >= 3 && (byte(end - 3) & 0xF0) == 0xE0)
            length = 3;
        else
            break;
        std::size_t next = end - length;
        if (!is_white_space(utf8_next(utf8, next)) || next != end) break;
        end -= length;
    }
    return utf8.substr(begin, end - begin);
}

std::string to_ascii_lower(std::string_view text) {
    return ascii_case<false>(text);
}

std::string to_ascii_upper(std::string_view text) {
    return ascii_case<true>(text);
}

}  // namespace cad::platform
