/*
 * Decides which layers can be shown and words the texts of the layers window, without touching a
 * window. Visibility is one byte per layer, indexed like the layer table, and layer_barred
 * overrides the user's choice, so a barred layer gets 0. reset_layer_bits also sizes the bytes;
 * apply_layer_bits expects them to fit the table already.
 */
#include "desktop/layers_window.h"

namespace cad::desktop {

bool layer_barred(const LayerTable& table, std::int64_t layer) {
    // The negative test comes before the unsigned cast. A missing layer counts as barred, so −1
    // can be passed.
    if (layer < 0 || static_cast<std::uint64_t>(layer) >= table.layers.size()) return true;
    return (table.layers[static_cast<std::size_t>(layer)].flags & (LAYER_OFF | LAYER_FROZEN)) != 0;
}

std::wstring layer_state_text(std::uint32_t flags) {
    std::wstring text;
    const auto add = [&text](const wchar_t* word) {
        if (!text.empty()) text += L" · ";
        text += word;
    };
    if ((flags & LAYER_OFF) != 0) add(L"原图关闭");
    if ((flags & LAYER_FROZEN) != 0) {
        // After "原图关闭" the prefix is not repeated: flags 3 give "原图关闭 · 冻结", while 2 alone gives
        // "原图冻结".
        if (text.empty())
            text = L"原图冻结";
        else
            text += L" · 冻结";
    }
    if ((flags & LAYER_LOCKED) != 0) add(L"锁定");
    if (text.empty()) text = L"正常";
    return text;
}

std::wstring layer_display_name(const LayerTable& table, std::int64_t layer) {
    if (layer < 0 || static_cast<std::uint64_t>(layer) >= table.layers.size()) return {};
    if (table.name_pool == nullptr) return L"未命名图层";
    const SceneLayer& record = table.layers[static_cast<std::size_t>(layer)];
    std::wstring name(record.name_length, L'\0');
    // Copies UTF-16 units one by one; the record's start and length must lie within the pool.
    for (std::uint32_t i = 0; i < record.name_length; ++i)
        name[i] = static_cast<wchar_t>(table.name_pool[record.name_start + i]);
    return name;
}

std::wstring lower_case_text(std::wstring_view text) {
    std::wstring out(text);
    for (wchar_t& c : out) {
        // In these ranges the lower-case letter lies 0x20 above the capital. 0xD7 is the
        // multiplication sign and has no case.
        if ((c >= L'A' && c <= L'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB) ||
            (c >= 0x410 && c <= 0x42F)) {
            c = static_cast<wchar_t>(c + 0x20);
        } else if (c >= 0x400 && c <= 0x40F) {
            // This Cyrillic block is 0x50 apart: 0x401 becomes 0x451.
            c = static_cast<wchar_t>(c + 0x50);
        } else if (c >= 0xFF21 && c <= 0xFF3A) {
            c = static_cast<wchar_t>(c + 0x20);
        }
    }
    return out;
}

bool layer_name_matches(std::wstring_view name, std::wstring_view lower_filter) {
    if (lower_filter.empty()) return true;
    // Lower-casing keeps the length, so a shorter name cannot match and is refused before it is
    // copied.
    if (name.size() < lower_filter.size()) return false;
    return lower_case_text(name).find(lower_filter) != std::wstring::npos;
}

void reset_layer_bits(const LayerTable& table, std::vector<std::uint8_t>& bits) {
    bits.resize(table.layers.size(), 0);
    for (std::size_t i = 0; i < bits.size(); ++i)
        bits[i] = layer_barred(table, static_cast<std::int64_t>(i)) ? 0 : 1;
}

LayerCommandResult apply_layer_bits(const LayerTable& table, std::vector<std::uint8_t>& bits, int command,
                                    std::int64_t selected) {
    // Checked before the loop, so a refused isolate leaves the bits as they were.
    if (command == COMMAND_LAYERS_ISOLATE) {
        if (selected < 0 || static_cast<std::uint64_t>(selected) >= bits.size())
            return {false, L"先选择一个图层，再点击隔离"};
        if (layer_barred(table, selected)) return {false, L"该图层在原图中关闭或冻结，无法隔离显示"};
    }
    // Each bit is computed afresh and not from its old value, so show all and restore give the
    // same bits and differ in status text.
    for (std::size_t i = 0; i < bits.size(); ++i) {
        const auto layer = static_cast<std::int64_t>(i);
        const bool hidden = layer_barred(table, layer) || command == COMMAND_LAYERS_HIDE_ALL ||
                            (command == COMMAND_LAYERS_ISOLATE && layer != selected);
        bits[i] = hidden ? 0 : 1;
    }
    switch (command) {
        case COMMAND_LAYERS_SHOW_ALL:
            return {true, L"已显示所有可显示图层"};
        case COMMAND_LAYERS_HIDE_ALL:
            return {true, L"已隐藏所有图层"};
        case COMMAND_LAYERS_ISOLATE:
            return {true, L"已隔离：" + layer_display_name(table, selected)};
        default:
            return {true, L"已恢复原图显隐状态"};
    }
}

std::wstring layer_count_line(std::uint32_t visible, std::uint32_t total, std::uint32_t listed) {
    std::wstring line = L"显示 " + std::to_wstring(visible) + L" / " + std::to_wstring(total) + L" 个图层";
    if (listed != total) line += L"    ·    筛选 " + std::to_wstring(listed) + L" 个";
    return line;
}

std::uint32_t count_visible_layers(std::span<const std::uint8_t> bits) {
    std::uint32_t n = 0;
    for (const std::uint8_t b : bits)
        n += b != 0 ? 1 : 0;
    return n;
}

std::wstring layer_check_status(const LayerTable& table, std::int64_t layer, bool checked) {
    // Tested with the requested state, before the caller unchecks the row again.
    if (checked && layer_barred(table, layer)) return L"原图关闭或冻结的图层无法开启；原图状态保持不变";
    return (checked ? L"已显示：" : L"已隐藏：") + layer_display_name(table, layer);
}

}  // namespace cad::desktop
