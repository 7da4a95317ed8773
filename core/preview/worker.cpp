/*
 * Opens a drawing on a thread of its own and turns what comes back into a status, an optional
 * snapshot and a last-error text. A job travels to the worker by raw pointer, runs under two
 * nested guards and leaves its outcome in a slot shared with the caller, who reads it only after
 * joining the thread. Statuses and texts are made on the calling thread, because the last-error
 * buffer is per thread. Exceptions never leave an open: the job, the worker and the open itself
 * each map theirs to a failure of its own. The rest converts between UTF-16 and UTF-8, forwards
 * progress and appends timing lines.
 */
#include "core/preview/worker.h"

#include <atomic>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/platform/environment.h"
#include "core/platform/native_thread.h"
#include "core/platform/utf8.h"
#include "core/preview/build.h"
#include "core/preview/external_references.h"

namespace cad {

using platform::join_worker_thread;
using platform::set_current_thread_name;
using platform::start_worker_thread;
using platform::WorkerThreadHandle;

namespace {

// The last-error buffer of each thread that kept one: UTF-16 units and the terminator.
platform::PerThread<std::vector<std::uint16_t>>& last_error_buffers() {
    static platform::PerThread<std::vector<std::uint16_t>> buffers;
    return buffers;
}
// Set when the buffer could not be filled; the empty text is shown instead.
thread_local bool last_error_lost = false;
// Has static storage, so the pointer handed out for "no text" stays valid on every thread.
constexpr std::uint16_t EMPTY_TEXT[1] = {0};

// The test seams are process-wide, while opens may run on several threads at once, hence the
// atomics.
std::atomic<PreviewFault> injected_fault{PreviewFault::None};
std::atomic<int> injected_os_code{0};
std::atomic<PreviewJobOverride> job_override{nullptr};

bool fault_is(PreviewFault fault) {
    return injected_fault.load(std::memory_order_relaxed) == fault;
}

// Empty tags that record which guard caught the exception; both end in the same status but in
// different texts.
struct JobFailure {};
struct ThreadFailure {};
using Outcome = std::variant<std::monostate, PreviewSnapshot, std::string, JobFailure, ThreadFailure>;

// Shared by the caller and the worker; the worker writes it once before it ends.
struct ResultSlot {
    // Starts as monostate, which after the join means that the worker wrote nothing.
    Outcome outcome;
};

// Everything the worker needs, owned by the job itself, so that the thread holds no reference into
// the caller's stack frame.
struct WorkerJob {
    std::string path;
    PreviewProgressCallback progress = nullptr;
    std::shared_ptr<ResultSlot> slot;
    platform::WorkPool* pool = nullptr;
    // Run in place of the build of `path` when set.
    PreviewJob job;
};

PreviewBuildResult build_preview_on(const WorkerJob& job) {
    PreviewBuildOptions options;
    options.pool = job.pool;
    options.reference_folders = external_reference_folders();
    return build_preview_with(job.path, job.progress, options);
}

Outcome run_preview_job(WorkerJob& job) {
    Outcome outcome;
    try {
        if (fault_is(PreviewFault::JobFailure)) throw std::runtime_error("injected job failure");
        const PreviewJobOverride override_job = job_override.load();
        // A job given by the caller wins over the test override, and the override over the build.
        // An empty `job` therefore counts as none and falls through to the path.
        PreviewBuildResult built = job.job                   ? job.job(job.progress)
                                   : override_job != nullptr ? override_job(job.path, job.progress)
                                                             : build_preview_on(job);
        if (auto* snapshot = std::get_if<PreviewSnapshot>(&built)) {
            outcome = std::move(*snapshot);
        } else {
            outcome = std::move(std::get<std::string>(built));
        }
    } catch (...) {
        outcome = JobFailure{};
    }
    // Reached after a failure too: the path and the callable, with whatever it captured, are let
    // go before the outcome is handed on.
    job.path.clear();
    job.path.shrink_to_fit();
    job.job = nullptr;
    return outcome;
}

// The job with the worker's own guard around it: a failure outside the job is a thread failure.
Outcome run_guarded(WorkerJob& job) {
    try {
        if (fault_is(PreviewFault::ThreadFailure)) throw std::runtime_error("injected thread failure");
        return run_preview_job(job);
    } catch (...) {
        return ThreadFailure{};
    }
}

// Takes ownership of the job from the raw pointer, so the starter must give up its own claim once
// the thread has started.
void preview_worker_main(void* raw) {
    std::unique_ptr<WorkerJob> job(static_cast<WorkerJob*>(raw));
    set_current_thread_name(PREVIEW_WORKER_NAME);
    Outcome outcome = run_guarded(*job);
    // Needs no lock, since the caller touches the slot only after the join.
    job->slot->outcome = std::move(outcome);
    job->slot.reset();
}

// Steps 9 to 12 of an open: the status, snapshot and last-error text of a job's outcome.
std::int32_t outcome_status(Outcome outcome, PreviewSnapshot** out) {
    // The allocation comes before anything is reported: if it throws, `*out` is still null and the
    // caller's guard reports a failed open.
    if (auto* snapshot = std::get_if<PreviewSnapshot>(&outcome)) {
        // 9. Success.
        auto owned = std::make_unique<PreviewSnapshot>(std::move(*snapshot));
        // A success clears the text that an earlier failure left on this thread.
        store_last_error("");
        *out = owned.release();
        return PREVIEW_OK;
    }
    if (auto* message = std::get_if<std::string>(&outcome)) {
        // 10. The reader's message.
        store_last_error(*message);
        return PREVIEW_READ_FAILED;
    }
    // 11.-12. Internal failures.
    store_last_error(std::holds_alternative<JobFailure>(outcome) ? JOB_FAILURE_TEXT : THREAD_FAILURE_TEXT);
    return PREVIEW_WORKER_FAILED;
}

// Steps 6 to 12 of an open, for a job whose slot is `slot`; internal failures escape to the
// caller's guard.
std::int32_t run_on_worker(std::unique_ptr<WorkerJob> job, std::shared_ptr<ResultSlot> slot,
                           PreviewSnapshot** out) {
    // 6. The thread.
    WorkerThreadHandle thread;
    int code = 0;
    if (fault_is(PreviewFault::WorkerStart)) {
        code = injected_os_code.load();
    } else {
        code = start_worker_thread(&preview_worker_main, job.get(), PREVIEW_WORKER_STACK_BYTES, thread);
    }
    // The thread never ran, so the job is still owned here and is freed on return.
    if (code != 0) {
        store_last_error(std::string(WORKER_START_TEXT) + worker_start_error_text(code));
        return PREVIEW_WORKER_NOT_STARTED;
    }
    // The worker may have finished and deleted the job by now, so `job` must not be dereferenced
    // after a successful start. Nothing that can throw or return may come between the start and
    // this line, or the job would be deleted twice.
    job.release();  // the worker owns it now
    // 7. Wait for the end.
    join_worker_thread(thread);
    // 8. The outcome.
    if (fault_is(PreviewFault::OpenFailure)) throw std::runtime_error("injected open failure");
    // The caller's reference must be the last one: a higher count means that the worker's job
    // still holds the slot, and its outcome cannot be relied on. The throw ends as
    // PREVIEW_OPEN_FAILED in the caller's guard.
    if (slot.use_count() != 1 || std::holds_alternative<std::monostate>(slot->outcome)) {
        throw std::logic_error("worker left no outcome");
    }
    Outcome outcome = std::move(slot->outcome);
    slot.reset();
    return outcome_status(std::move(outcome), out);
}

// Steps 4 to 12 of an open.
std::int32_t open_on_worker(const std::uint16_t* path, std::size_t length, PreviewSnapshot** out,
                            PreviewProgressCallback progress, platform::WorkPool* pool) {
    // 4. The path as UTF-8.
    std::string utf8 = utf16_to_utf8(path, length);
    // 5. Result slot and job.
    auto slot = std::make_shared<ResultSlot>();
    // The slot is copied into the job and then moved to `run_on_worker`, which makes exactly two
    // references; keeping a third here would fail the count check after the join.
    auto job = std::make_unique<WorkerJob>(WorkerJob{std::move(utf8), progress, slot, pool, nullptr});
    return run_on_worker(std::move(job), std::move(slot), out);
}

}  // namespace

std::int32_t run_preview_job(PreviewJob job, PreviewSnapshot** out, PreviewProgressCallback progress) {
    try {
        *out = nullptr;
        auto slot = std::make_shared<ResultSlot>();
        auto worker_job = std::make_unique<WorkerJob>(WorkerJob{{}, progress, slot, nullptr, std::move(job)});
        return run_on_worker(std::move(worker_job), std::move(slot), out);
    } catch (...) {
        *out = nullptr;
        store_last_error(OPEN_FAILURE_TEXT);
        return PREVIEW_OPEN_FAILED;
    }
}

std::int32_t run_preview_job_here(PreviewJob job, PreviewSnapshot** out) {
    try {
        *out = nullptr;
        // No slot is needed, as the outcome is returned directly; the job gets a null progress
        // callback.
        WorkerJob worker_job{{}, nullptr, nullptr, nullptr, std::move(job)};
        Outcome outcome = run_guarded(worker_job);
        if (fault_is(PreviewFault::OpenFailure)) throw std::runtime_error("injected open failure");
        return outcome_status(std::move(outcome), out);
    } catch (...) {
        *out = nullptr;
        store_last_error(OPEN_FAILURE_TEXT);
        return PREVIEW_OPEN_FAILED;
    }
}

void store_last_error(std::string_view text) noexcept {
    try {
        std::vector<std::uint16_t> units;
        // Well-formed UTF-8 never takes more units than bytes (four bytes become two units), so
        // this holds the text and its terminator.
        units.reserve(text.size() + 1);
        std::size_t pos = 0;
        while (pos < text.size()) {
            const char32_t cp = platform::utf8_next(text, pos);
            if (cp >= 0x10000) {
                // Code points past U+FFFF become a surrogate pair. U+1F600 less 0x10000 is 0xF600:
                // its upper bits 0x3D give 0xD83D, its low ten bits 0x200 give 0xDE00.
                units.push_back(static_cast<std::uint16_t>(0xD800 + ((cp - 0x10000) >> 10)));
                units.push_back(static_cast<std::uint16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
            } else {
                units.push_back(static_cast<std::uint16_t>(cp));
            }
        }
        units.push_back(0);
        last_error_buffers().get() = std::move(units);
        last_error_lost = false;
    } catch (...) {
        // The old buffer still holds the previous text, so the flag hides it; setting the flag
        // needs no memory and cannot fail in turn.
        last_error_lost = true;
    }
}

// Looks the buffer up without making one for a thread that never stored a text. The pointer holds
// until the same thread stores its next text, which replaces the buffer.
const std::uint16_t* last_error_text() noexcept {
    const std::vector<std::uint16_t>* units = last_error_buffers().find();
    if (last_error_lost || units == nullptr || units->empty()) return EMPTY_TEXT;
    return units->data();
}

std::string utf16_to_utf8(const std::uint16_t* units, std::size_t length) {
    std::string out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        char32_t cp = units[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // The bound is tested first, so a high surrogate at the very end reads nothing past
            // `length`. 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            if (i + 1 < length && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
                ++i;
            } else {
                // Only the high surrogate is replaced; the unit after it is decoded on its own, so
                // 0xD83D 0x0041 gives U+FFFD and then "A".
                cp = platform::REPLACEMENT_CHARACTER;
            }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            cp = platform::REPLACEMENT_CHARACTER;
        }
        platform::utf8_append(out, cp);
    }
    return out;
}

// Stages count from 0 on the reader's side and from 1 for the callback: stage 0 with value 40
// arrives as (1, 40).
void progress_stage_adapter(PreviewProgressCallback callback, std::uint8_t stage, std::uint16_t value) {
    if (callback != nullptr) callback(static_cast<std::int32_t>(stage) + 1, static_cast<std::int32_t>(value));
}

void write_perf_log_line(std::string_view step, std::chrono::nanoseconds elapsed) noexcept {
    try {
        const std::optional<std::string> target = platform::environment_variable("QUARNELKIT_PERF_LOG");
        if (!target) return;
        const auto count = elapsed.count();
        // Rounds down, so 2,999,999 ns is logged as 2 ms; a negative time is logged as 0.
        const long long ms = count < 0 ? 0 : static_cast<long long>(count / 1'000'000);
        std::string line = "core stage=";
        line += step;
        line += " ms=";
        line += std::to_string(ms);
        line += " pid=";
        line += std::to_string(platform::process_id());
        // A path made from char8_t text is read as UTF-8; from plain char it would be read in the
        // platform's narrow encoding.
        const std::u8string u8(target->begin(), target->end());
        platform::append_line_to_file(std::filesystem::path(u8), line);
    } catch (...) {
    }
}

std::string worker_start_error_text(int code) {
    return platform::os_error_message(code) + " (os error " + std::to_string(code) + ")";
}

// The fault stays set for every thread until it is replaced, so a test has to put `None` back.
void set_preview_fault_for_testing(PreviewFault fault, int os_code) noexcept {
    injected_os_code.store(os_code);
    injected_fault.store(fault);
}

void set_preview_job_override_for_testing(PreviewJobOverride job) noexcept {
    job_override.store(job);
}

}  // namespace cad

extern "C" std::int32_t preview_open_drawing(const std::uint16_t* path, PreviewSnapshot** out,
                                             PreviewProgressCallback progress) {
    return cad::open_preview_drawing_on(path, out, progress, nullptr);
}

std::int32_t cad::open_preview_drawing_on(const std::uint16_t* path, PreviewSnapshot** out,
                                          PreviewProgressCallback progress, platform::WorkPool* pool) {
    try {
        // 1. Arguments.
        if (path == nullptr || out == nullptr) {
            cad::store_last_error(cad::INVALID_ARGUMENT_TEXT);
            return PREVIEW_INVALID_ARGUMENT;
        }
        // 2. No snapshot until success.
        *out = nullptr;
        // 3. The terminator within the first 32768 units.
        std::size_t length = 0;
        // The limit is tested before the unit is read, so index 32767 is the last one touched. A
        // terminator there gives the longest accepted path; without one `length` reaches 32768 and
        // the path is refused.
        while (length <= cad::PREVIEW_PATH_LIMIT && path[length] != 0)
            ++length;
        if (length > cad::PREVIEW_PATH_LIMIT) {
            cad::store_last_error(cad::PATH_TOO_LONG_TEXT);
            return PREVIEW_PATH_TOO_LONG;
        }
        return cad::open_on_worker(path, length, out, progress, pool);
    } catch (...) {
        // 13. Internal failure of the open itself.
        if (out != nullptr) *out = nullptr;
        cad::store_last_error(cad::OPEN_FAILURE_TEXT);
        return PREVIEW_OPEN_FAILED;
    }
}

// Must be called on the thread that made the open, as the text is kept per thread.
extern "C" const std::uint16_t* preview_get_last_error(void) {
    return cad::last_error_text();
}
