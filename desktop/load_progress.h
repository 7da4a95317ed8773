// Progress of a drawing load, shared by the core's worker, the load thread and the UI thread, and the
// texts derived from it. Window-free.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace cad::desktop {

// Stages of a load as the progress card numbers them.
constexpr std::int32_t LOAD_STAGE_START = 1;
constexpr std::int32_t LOAD_STAGE_INDEXES = 6;
constexpr std::int32_t LOAD_STAGE_INDEXED = 7;
constexpr std::int32_t LOAD_STAGE_SHOWN = 8;

struct LoadProgress {
    // Stage in the high 32 bits, value (read as i32) in the low 32 bits: one word, never torn.
    std::atomic<std::uint64_t> stage_value{0};
    std::atomic<std::uint32_t> events{0};
    std::atomic<std::int32_t> peak_value{0};
};

// The UI thread's copy, read by the progress card and the diagnostics report.
struct LoadProgressCopy {
    std::int32_t shown_stage = 0;
    std::int32_t shown_value = -1;
    std::uint32_t shown_events = 0;
    std::int32_t shown_peak = 0;
    std::uint32_t timer_ticks = 0;
};

extern LoadProgress load_progress;
extern LoadProgressCopy load_progress_copy;

constexpr std::uint64_t pack_stage_value(std::int32_t stage, std::int32_t value) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(stage)) << 32) |
           static_cast<std::uint32_t>(value);
}
constexpr std::int32_t stage_of(std::uint64_t word) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(word >> 32));
}
constexpr std::int32_t value_of(std::uint64_t word) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(word & 0xffffffffu));
}

// Records one progress event in a progress record.
void record_load_progress(LoadProgress& progress, std::int32_t stage, std::int32_t value);
// The callback handed to the core: records into load_progress.
void on_load_progress(std::int32_t stage, std::int32_t value);
// Stage 1 with −1, no events, no peak; and the UI copy to its start.
void reset_load_progress();
// Copies load_progress into load_progress_copy (timer ticks stay).
void refresh_progress_copy();

// The stage line of the progress card: the stage's label and " · NN%" or "…".
std::wstring progress_stage_line(std::int32_t stage, std::int32_t value);

// The text after the last "\" or "/", or the whole path.
std::wstring file_name_of(const std::wstring& path);
// The main window's title with a drawing.
std::wstring drawing_window_title(const std::wstring& path);

}  // namespace cad::desktop
