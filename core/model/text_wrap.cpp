#include "core/model/text_wrap.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/platform/utf8.h"

namespace cad {

namespace {

constexpr double EM_UNIT = 1.0 / static_cast<double>(ADVANCE_UNITS_PER_EM);

// East Asian wide and full-width characters: the ideographs, kana, hangul, the CJK symbols and
// punctuation, the full-width forms and the pictographs.
bool is_wide(char32_t c) {
    if (c < 0x1100) return false;
    return c <= 0x115F || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE10 && c <= 0xFE19) ||
           (c >= 0xFE30 && c <= 0xFE6F) || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) ||
           (c >= 0x1F300 && c <= 0x1F64F) || (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
}

// Punctuation that never begins a line, and punctuation that never ends one.
constexpr std::u32string_view CLOSING_PUNCTUATION =
    U",.;:!?)]}%\u2019\u201D\u2026\u3001\u3002\u3009\u300B\u300D\u300F\u3011\u3015\u3017\u3019\u301B"
    U"\u30FB\u30FC\uFF01\uFF05\uFF09\uFF0C\uFF0E\uFF1A\uFF1B\uFF1F\uFF3D\uFF5D\uFF5E";
constexpr std::u32string_view OPENING_PUNCTUATION =
    U"([{\u2018\u201C\u3008\u300A\u300C\u300E\u3010\u3014\u3016\u3018\u301A\uFF08\uFF3B\uFF5B";

bool is_closing(char32_t c) {
    return CLOSING_PUNCTUATION.find(c) != std::u32string_view::npos;
}

bool is_opening(char32_t c) {
    return OPENING_PUNCTUATION.find(c) != std::u32string_view::npos;
}

// Characters a line may break at, which a break swallows.
bool is_break_space(char32_t c) {
    return c == U' ' || c == U'\t' || c == U'\r';
}

}  // namespace

double character_advance_em(char32_t c) {
    if (c < 0x20) c = U' ';
    if (c < ADVANCE_TABLE.size()) {
        const std::uint16_t advance = ADVANCE_TABLE[c];
        return advance != 0 ? advance * EM_UNIT : 1.0;
    }
    if (c > 0xFFFF) return 1.0;
    const auto found =
        std::lower_bound(ADVANCE_EXCEPTIONS.begin(), ADVANCE_EXCEPTIONS.end(), c,
                         [](const AdvanceException& e, char32_t code) { return e.code < code; });
    if (found != ADVANCE_EXCEPTIONS.end() && found->code == c) return found->advance * EM_UNIT;
    return 1.0;
}

double text_advance_width(std::string_view utf8) {
    double ems = 0.0;
    for (std::size_t pos = 0; pos < utf8.size();)
        ems += character_advance_em(platform::utf8_next(utf8, pos));
    return ems * TEXT_EM_PER_HEIGHT;
}

double text_wrap_limit(double reference_width, double height, double width_factor) {
    const double scale = std::fabs(height) * std::fabs(width_factor);
    if (!(reference_width > 0.0) || !std::isfinite(reference_width) || !(scale > 0.0) ||
        !std::isfinite(scale))
        return 0.0;
    const double limit = reference_width / scale;
    return std::isfinite(limit) ? limit : 0.0;
}

namespace {

// The greedy filling of one paragraph (no line feed inside) into lines of at most `limit` ems.
class ParagraphBreaker {
public:
    ParagraphBreaker(std::string_view text, double limit, std::vector<TextLine>& lines)
        : text_(text), limit_(limit * (1.0 + 1e-9)), lines_(lines) {}

    // Bytes [begin, end) of the text form the paragraph.
    void run(std::size_t begin, std::size_t end) {
        line_begin_ = begin;
        content_end_ = begin;
        std::size_t pos = begin;
        char32_t previous = 0;
        bool previous_wide = false;
        while (pos < end) {
            const std::size_t at = pos;
            const char32_t c = platform::utf8_next(text_, pos);
            const double advance = character_advance_em(c);
            if (is_break_space(c)) {
                // Spaces before a piece that starts a new line are dropped with the break.
                end_piece();
                spaces_ += advance;
                previous = c;
                previous_wide = false;
                continue;
            }
            const bool wide = is_wide(c);
            // A piece ends where a break may come: between two characters of which one is wide,
            // unless the first opens or the second closes.
            if (piece_open_ && (wide || previous_wide) && !is_opening(previous) && !is_closing(c))
                end_piece();
            if (!piece_open_) {
                piece_open_ = true;
                piece_begin_ = at;
                piece_width_ = 0.0;
            }
            piece_width_ += advance;
            piece_end_ = pos;
            previous = c;
            previous_wide = wide;
        }
        end_piece();
        // The last line keeps its trailing spaces, which are drawn.
        lines_.push_back(TextLine{line_begin_, end, (line_width_ + spaces_) * TEXT_EM_PER_HEIGHT});
    }

private:
    // Places the open piece on the current line, or starts a new line with it when it does not fit.
    void end_piece() {
        if (!piece_open_) return;
        piece_open_ = false;
        if (!line_empty_ && limit_ > 0.0 && line_width_ + spaces_ + piece_width_ > limit_) {
            lines_.push_back(TextLine{line_begin_, content_end_, line_width_ * TEXT_EM_PER_HEIGHT});
            line_begin_ = piece_begin_;
            line_width_ = piece_width_;
        } else {
            line_width_ += spaces_ + piece_width_;
        }
        spaces_ = 0.0;
        content_end_ = piece_end_;
        line_empty_ = false;
    }

    std::string_view text_;
    double limit_;
    std::vector<TextLine>& lines_;
    std::size_t line_begin_ = 0;
    std::size_t content_end_ = 0;  // the end of the line's last piece
    double line_width_ = 0.0;      // ems up to that end
    double spaces_ = 0.0;          // ems of the spaces after it
    bool line_empty_ = true;
    bool piece_open_ = false;
    std::size_t piece_begin_ = 0;
    std::size_t piece_end_ = 0;
    double piece_width_ = 0.0;
};

}  // namespace

void wrap_text_lines(std::string_view text, double limit, std::vector<TextLine>& lines) {
    lines.clear();
    const double ems = limit > 0.0 && std::isfinite(limit) ? limit / TEXT_EM_PER_HEIGHT : 0.0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t feed = text.find('\n', start);
        const std::size_t end = feed == std::string_view::npos ? text.size() : feed;
        ParagraphBreaker(text, ems, lines).run(start, end);
        if (feed == std::string_view::npos) break;
        start = feed + 1;
    }
}

}  // namespace cad
