/*
 * Moves ownership of a file's bytes between objects and builds views over memory. The bytes sit
 * either in a mapping or in the buffer, and the data pointer and size describe whichever is in
 * use.
 */
#include "core/platform/mapped_file.h"

#include <utility>

namespace cad::platform {

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapping_(std::exchange(other.mapping_, nullptr)),
      buffer_(std::move(other.buffer_)) {
    other.buffer_.clear();
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        // The old mapping must go before its pointer is overwritten, or nothing could unmap it.
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapping_ = std::exchange(other.mapping_, nullptr);
        buffer_ = std::move(other.buffer_);  // the heap block moves, so data_ stays valid
        other.buffer_.clear();
    }
    return *this;
}

MappedPages MappedFile::pages() const noexcept {
    MappedPages pages;
    if (mapping_ != nullptr) {
        pages.base_ = data_;
        pages.size_ = size_;
    }
    return pages;
}

MappedFile MappedFile::from_bytes(std::vector<std::uint8_t> bytes) {
    MappedFile file;
    file.buffer_ = std::move(bytes);
    // Taken after the move, so the pointer refers to the member's own storage.
    file.data_ = file.buffer_.data();
    file.size_ = file.buffer_.size();
    return file;
}

}  // namespace cad::platform
