/*
 * Carries progress from the loading side to the UI thread without locks and turns it into text.
 * Events are recorded in the atomic load_progress, and the UI thread copies them with
 * refresh_progress_copy and reads the copy. reset_load_progress overwrites both records, so it has
 * to run before a load's thread starts.
 */
#include "desktop/load_progress.h"

namespace cad::desktop {

LoadProgress load_progress;
LoadProgressCopy load_progress_copy;

void record_load_progress(LoadProgress& progress, std::int32_t stage, std::int32_t value) {
    progress.stage_value.store(pack_stage_value(stage, value));
    progress.events.fetch_add(1);
    if (value >= 0) {
        std::int32_t peak = progress.peak_value.load();
        // A failed exchange reloads peak, so the loop ends once this value is stored or one at
        // least as large is there. With a peak of 300, a report of 250 changes nothing and 420
        // raises it to 420.
        while (peak < value && !progress.peak_value.compare_exchange_weak(peak, value)) {
        }
    }
}

void on_load_progress(std::int32_t stage, std::int32_t value) {
    record_load_progress(load_progress, stage, value);
}

void reset_load_progress() {
    load_progress_copy = LoadProgressCopy{};
    load_progress_copy.shown_stage = LOAD_STAGE_START;
    load_progress_copy.shown_value = -1;
    load_progress.stage_value.store(pack_stage_value(LOAD_STAGE_START, -1));
    load_progress.events.store(0);
    load_progress.peak_value.store(0);
}

void refresh_progress_copy() {
    const std::uint64_t word = load_progress.stage_value.load();
    load_progress_copy.shown_stage = stage_of(word);
    load_progress_copy.shown_value = value_of(word);
    load_progress_copy.shown_events = load_progress.events.load();
    load_progress_copy.shown_peak = load_progress.peak_value.load();
}

std::wstring progress_stage_line(std::int32_t stage, std::int32_t value) {
    std::wstring line;
    switch (stage) {
        case 1:
            line = L"读取图纸";
            break;
        case 2:
            line = L"恢复读取";
            break;
        case 3:
            line = L"建立查找索引";
            break;
        case 4:
            line = L"生成图纸预览";
            break;
        case 5:
            line = L"准备显示";
            break;
        case 6:
            line = L"建立显示索引";
            break;
        case 7:
            line = L"绘制图纸";
            break;
        case 8:
            line = L"显示完成";
            break;
        default:
            line = L"准备读取";
            break;
    }
    // Values are tenths of a percent and the division drops the rest: stage 1 with 456 gives "读取图纸
    // · 45%".
    if (value >= 0 && (stage == 1 || stage == 2)) {
        line += L" · ";
        line += std::to_wstring(value / 10);
        line += L"%";
    } else {
        line += L"…";
    }
    return line;
}

std::wstring file_name_of(const std::wstring& path) {
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring drawing_window_title(const std::wstring& path) {
    return file_name_of(path) + L" \u2014 CAD查看器桌面端";
}

}  // namespace cad::desktop
