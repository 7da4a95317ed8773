/*
 * Turns stored or typed display options into usable values, without touching the file itself.
 * Stored numbers out of range fall back to defaults, while newly applied ones are clamped, both
 * over the same limits. Loading keeps the raw stored numbers beside the effective ones, so a
 * difference shows that the file does not hold what is in use. Folder lists are split and cleaned
 * on the way in and joined with the same separator on the way out.
 */
#include "desktop/display_ini.h"

#include <algorithm>
#include <limits>

#include "desktop/layout.h"
#include "desktop/measure_tool.h"

namespace cad::desktop {

// An absent width arrives as -1 and becomes 10. A stored 31 also becomes 10, where
// clamp_route_line_width would give 30.
std::int32_t loaded_route_line_width(std::int32_t stored) {
    return stored >= ROUTE_LINE_WIDTH_MIN && stored <= ROUTE_LINE_WIDTH_MAX ? stored
                                                                            : ROUTE_LINE_WIDTH_DEFAULT;
}

std::int32_t loaded_marker_size_percent(std::int32_t stored) {
    return stored >= MARKER_SIZE_PERCENT_MIN && stored <= MARKER_SIZE_PERCENT_MAX
               ? stored
               : MARKER_SIZE_PERCENT_DEFAULT;
}

void apply_stored_display_values(DisplaySettings& settings, const StoredDisplayValues& stored) {
    settings.light_canvas = stored.light_canvas == 1;
    settings.line_weights = stored.line_weights == 1;
    settings.snaps = stored.snaps != 0;
    settings.snap_kinds = loaded_snap_kinds(stored.snap_kinds);
    settings.persisted_route_line_width = stored.route_line_width;
    settings.route_line_width = loaded_route_line_width(stored.route_line_width);
    settings.persisted_marker_size_percent = stored.marker_size_percent;
    settings.marker_size_percent = loaded_marker_size_percent(stored.marker_size_percent);
    // With no stored width this compares -1 with 10, so the flag stays false after a first load
    // until an apply has written both numbers.
    settings.persist_succeeded = settings.persisted_route_line_width == settings.route_line_width &&
                                 settings.persisted_marker_size_percent == settings.marker_size_percent;
}

std::int32_t clamp_route_line_width(std::int32_t value) {
    return std::clamp(value, ROUTE_LINE_WIDTH_MIN, ROUTE_LINE_WIDTH_MAX);
}

std::int32_t clamp_marker_size_percent(std::int32_t value) {
    return std::clamp(value, MARKER_SIZE_PERCENT_MIN, MARKER_SIZE_PERCENT_MAX);
}

std::optional<std::int32_t> parse_settings_number(std::wstring_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        negative = text[i] == L'-';
        ++i;
    }
    if (i == text.size()) return std::nullopt;
    // One above the largest i32, because 2147483648 is the magnitude of the smallest one.
    constexpr std::int64_t LIMIT = static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1;
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c < L'0' || c > L'9') return std::nullopt;
        // Capping at each digit keeps the product within 64 bits however long the text is, while
        // later characters are still checked.
        magnitude = std::min<std::int64_t>(magnitude * 10 + (c - L'0'), LIMIT);
    }
    if (negative) return static_cast<std::int32_t>(-magnitude);
    return static_cast<std::int32_t>(std::min<std::int64_t>(magnitude, LIMIT - 1));
}

std::wstring plot_style_folder_of(std::wstring_view typed) {
    const auto blank = [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\u3000'; };
    const auto trim = [&](std::wstring_view& text) {
        while (!text.empty() && blank(text.front()))
            text.remove_prefix(1);
        while (!text.empty() && blank(text.back()))
            text.remove_suffix(1);
    };
    trim(typed);
    // The size test stops a lone quote from counting as both ends. Blanks inside the quotes need
    // the second trim.
    if (typed.size() >= 2 && typed.front() == L'"' && typed.back() == L'"') {
        typed = typed.substr(1, typed.size() - 2);
        trim(typed);
    }
    return std::wstring(typed);
}

std::vector<std::wstring> reference_folders_of(std::wstring_view typed) {
    std::vector<std::wstring> folders;
    while (true) {
        const std::size_t end = typed.find(L';');
        std::wstring folder = plot_style_folder_of(typed.substr(0, end));
        if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(std::move(folder));
        // This must come before the prefix is removed: npos + 1 wraps to 0, so nothing would be
        // removed and the loop would never end.
        if (end == std::wstring_view::npos) break;
        typed.remove_prefix(end + 1);
    }
    return folders;
}

std::wstring reference_folders_text(const std::vector<std::wstring>& folders) {
    std::wstring text;
    for (const std::wstring& folder : folders) {
        if (!text.empty()) text += L';';
        text += folder;
    }
    return text;
}

const wchar_t* display_settings_status_text(bool persisted) {
    return persisted ? L"显示参数已保存 · 下次打开继续使用" : L"显示参数已应用 · 无法保存到本机";
}

const wchar_t* settings_window_status_line(bool persisted) {
    return persisted ? L"即时生效 · 已保存到本机" : L"调整后自动保存到本机";
}

std::int32_t marker_label_font_height(std::int32_t marker_size_percent, std::uint32_t dpi) {
    // 9600 is 96 DPI times 100 percent, so 100 percent gives -12 at 96 DPI and -18 at 144 DPI.
    const std::int32_t a = mul_div(12, marker_size_percent * static_cast<std::int32_t>(dpi), 9600);
    return a < 7 ? -6 : -a;
}

}  // namespace cad::desktop
