/*
 * Slides a window of bytes over a source: each fill drops the used front, moves the rest to the
 * start of the buffer and reads on behind it. The end of the source and a failed read are both
 * remembered, and no further read is tried until a successful restart. A wrapper source adds a
 * stop flag that is tested before each call, so a stop reaches the reader as an ordinary read
 * error.
 */
#include "core/platform/buffered_input.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace cad::platform {

namespace {

class StoppableSource final : public ByteSource {
public:
    StoppableSource(std::unique_ptr<ByteSource> source, const std::atomic<bool>& stop)
        : source_(std::move(source)), stop_(stop) {}

    std::variant<std::size_t, MappedFileError> read(std::span<std::uint8_t> out) override {
        // Relaxed order is enough, since the flag hands over no other data. A read already under
        // way in the wrapped source is not cut short.
        if (stop_.load(std::memory_order_relaxed)) return MappedFileError{0, SOURCE_STOPPED_TEXT};
        return source_->read(out);
    }
    std::optional<MappedFileError> restart() override {
        if (stop_.load(std::memory_order_relaxed)) return MappedFileError{0, SOURCE_STOPPED_TEXT};
        return source_->restart();
    }

private:
    std::unique_ptr<ByteSource> source_;
    const std::atomic<bool>& stop_;
};

}  // namespace

std::unique_ptr<ByteSource> stoppable_source(std::unique_ptr<ByteSource> source,
                                             const std::atomic<bool>& stop) {
    return std::make_unique<StoppableSource>(std::move(source), stop);
}

// A buffer of size 0 could never grow, because fill enlarges it by doubling.
BufferedInput::BufferedInput(std::unique_ptr<ByteSource> source, std::size_t block)
    : source_(std::move(source)), buffer_(std::max<std::size_t>(block, 1)) {}

bool BufferedInput::fill(std::size_t keep) {
    keep = std::min(keep, size_);
    if (keep != 0) {
        // The two ranges may overlap, which memcpy does not allow. With offset 100, size 50 and
        // keep 30, the last 20 bytes move to the front and the offset becomes 130.
        std::memmove(buffer_.data(), buffer_.data() + keep, size_ - keep);
        size_ -= keep;
        offset_ += keep;
    }
    // Tested after the drop, so a call at the end still releases the bytes before keep.
    if (ended_ || error_) return false;
    // The rest fills the buffer: one item of the source is longer than it.
    if (size_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
    // The buffer is filled whole (a stream hands out its bytes in small parts), so that a long
    // item takes few fills.
    const std::size_t before = size_;
    while (size_ < buffer_.size()) {
        auto read = source_->read(std::span<std::uint8_t>(buffer_.data() + size_, buffer_.size() - size_));
        if (auto* error = std::get_if<MappedFileError>(&read)) {
            error_ = std::move(*error);
            break;
        }
        // Keeps size_ within the buffer even if a source reports more bytes than it was given room
        // for.
        const std::size_t got = std::min(std::get<std::size_t>(read), buffer_.size() - size_);
        if (got == 0) {
            ended_ = true;
            break;
        }
        size_ += got;
    }
    return size_ != before;
}

std::optional<MappedFileError> BufferedInput::restart() {
    // On failure the held bytes, the offset and any earlier error stay as they were.
    if (auto error = source_->restart()) return error;
    size_ = 0;
    offset_ = 0;
    ended_ = false;
    error_.reset();
    return std::nullopt;
}

}  // namespace cad::platform
