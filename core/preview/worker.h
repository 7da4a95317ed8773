#pragma once
// The preview worker: `preview_open_drawing` runs `build_preview` on a thread of its own with a
// 64 MiB stack and turns the outcome into a status, a snapshot and the thread's last-error text.
// Also the per-thread last-error buffer, the progress adapter of the DWG reader and the timing log.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "core/preview/preview.h"
#include "core/preview/preview_snapshot.h"

namespace cad::platform {
class WorkPool;
}

namespace cad {

// Reports a progress step to the caller's callback, if there is one.
inline void report_progress(PreviewProgressCallback progress, std::int32_t stage, std::int32_t value) {
    if (progress != nullptr) progress(stage, value);
}

inline constexpr std::uint64_t PREVIEW_WORKER_STACK_BYTES = 67108864;
inline constexpr const char* PREVIEW_WORKER_NAME = "quarnelkit-vantor-2d";

inline constexpr const char* INVALID_ARGUMENT_TEXT = "Invalid argument";
inline constexpr const char* PATH_TOO_LONG_TEXT = "Path is too long";
inline constexpr const char* WORKER_START_TEXT = "Unable to start Vantor preview worker: ";
inline constexpr const char* JOB_FAILURE_TEXT = "Vantor preview parser rejected the drawing unexpectedly";
inline constexpr const char* THREAD_FAILURE_TEXT = "Vantor preview worker terminated unexpectedly";
inline constexpr const char* OPEN_FAILURE_TEXT =
    "Vantor preview parser stopped unexpectedly; the drawing may be damaged or unsupported";

// Paths hold at most this many UTF-16 units before their terminator.
inline constexpr std::size_t PREVIEW_PATH_LIMIT = 32767;

// What `build_preview` hands back: the snapshot, or the error text.
using PreviewBuildResult = std::variant<PreviewSnapshot, std::string>;

// `preview_open_drawing` with the pool that the read and the scene build run on (the process's
// shared pool when null).
std::int32_t open_preview_drawing_on(const std::uint16_t* path, PreviewSnapshot** out,
                                     PreviewProgressCallback progress, platform::WorkPool* pool);

// A build run on the worker in place of the build of a file (the snapshot of another layout).
using PreviewJob = std::function<PreviewBuildResult(PreviewProgressCallback progress)>;

// Runs `job` on a worker thread as `preview_open_drawing` runs the build of a file: the same
// statuses, last-error texts and guards. `out` must not be null.
std::int32_t run_preview_job(PreviewJob job, PreviewSnapshot** out, PreviewProgressCallback progress);

// The same on the calling thread, for a caller that runs many opens on threads of its own: the
// same statuses, last-error texts and guards, without a thread started per open. The calling
// thread must have a stack of PREVIEW_WORKER_STACK_BYTES (platform::start_worker_thread), as the
// worker's has. `out` must not be null.
std::int32_t run_preview_job_here(PreviewJob job, PreviewSnapshot** out);

// Stores `text` (UTF-8) as the calling thread's last error; never throws.
void store_last_error(std::string_view text) noexcept;
// The calling thread's last-error text, zero-terminated; never null.
const std::uint16_t* last_error_text() noexcept;

// UTF-16 to UTF-8; every unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8(const std::uint16_t* units, std::size_t length);

// Forwards a DWG reader's progress: (attempt + 1, value) to the callback.
void progress_stage_adapter(PreviewProgressCallback callback, std::uint8_t stage, std::uint16_t value);

// Appends "core stage=<step> ms=<whole ms> pid=<pid>" to the file named by QUARNELKIT_PERF_LOG;
// nothing when the variable is unset or the file cannot be written.
void write_perf_log_line(std::string_view step, std::chrono::nanoseconds elapsed) noexcept;

// The text of a failure to start the worker: the system's message and " (os error N)".
std::string worker_start_error_text(int code);

// Seams for tests: faults injected at each guard, and a job run in place of `build_preview`.
enum class PreviewFault : std::uint8_t {
    None,
    WorkerStart,    // the thread cannot be started (with the given system code)
    JobFailure,     // an internal failure inside the read or build
    ThreadFailure,  // an internal failure of the worker outside the job
    OpenFailure,    // an internal failure inside preview_open_drawing itself
};
using PreviewJobOverride = PreviewBuildResult (*)(const std::string& path, PreviewProgressCallback progress);
void set_preview_fault_for_testing(PreviewFault fault, int os_code = 0) noexcept;
void set_preview_job_override_for_testing(PreviewJobOverride job) noexcept;

}  // namespace cad
