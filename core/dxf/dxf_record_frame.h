#pragma once
// The pair loop every DXF record reader shares, tables, entities and objects alike: a record runs
// from the pair after its code-0 name to the next code-0 pair, which is pushed back for the
// caller, or to the end of the stream. The frame also follows the record's subclass markers (100).

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/dxf/dxf_pair_reader.h"

namespace cad {

class DxfRecordFrame {
public:
    // `subclasses` names the markers whose index `subclass()` reports; the names must outlive the
    // frame.
    explicit DxfRecordFrame(DxfPairReader& reader, std::span<const std::string_view> subclasses = {})
        : reader_(reader), subclasses_(subclasses) {}

    // Reads the record's next pair into `pair()`; false at the end of the record. A subclass
    // marker sets `subclass()` and is handed on like any other pair.
    Result<bool> next() {
        auto next = reader_.next_pair();
        if (!next) return std::move(next).error();
        if (!next->has_value()) {
            stream_ended_ = true;
            return false;
        }
        if ((*next)->code == 0) {
            reader_.push_back(std::move(**next));
            return false;
        }
        pair_ = std::move(**next);
        if (pair_.code == 100) subclass_ = subclass_index(pair_.text);
        return true;
    }

    DxfPair& pair() { return pair_; }
    DxfPairReader& reader() { return reader_; }
    // The index among the frame's names of the last subclass marker (its text as read); -1 before
    // the first marker and after a marker of another name.
    int subclass() const { return subclass_; }
    // True once the record ended at the end of the stream rather than at a code-0 pair.
    bool stream_ended() const { return stream_ended_; }

private:
    int subclass_index(std::string_view text) const {
        for (std::size_t i = 0; i < subclasses_.size(); ++i) {
            if (subclasses_[i] == text) return static_cast<int>(i);
        }
        return -1;
    }

    DxfPairReader& reader_;
    std::span<const std::string_view> subclasses_;
    DxfPair pair_;
    int subclass_ = -1;
    bool stream_ended_ = false;
};

// Reads the rest of a record, handing each pair to `on_pair(DxfPair&)`, which returns nothing, a
// `Result<void>` whose error ends the reading, or a bool that is false to end it at that pair (the
// rest of the record is then left to the caller).
template <class OnPair>
Result<void> dxf_for_each_record_pair(DxfRecordFrame& frame, OnPair&& on_pair) {
    using Handled = decltype(on_pair(frame.pair()));
    for (;;) {
        auto more = frame.next();
        if (!more) return std::move(more).error();
        if (!*more) return {};
        if constexpr (std::is_void_v<Handled>) {
            on_pair(frame.pair());
        } else if constexpr (std::is_same_v<Handled, bool>) {
            if (!on_pair(frame.pair())) return {};
        } else {
            auto handled = on_pair(frame.pair());
            if (!handled) return handled;
        }
    }
}

template <class OnPair>
Result<void> dxf_for_each_record_pair(DxfPairReader& reader, OnPair&& on_pair) {
    DxfRecordFrame frame(reader);
    return dxf_for_each_record_pair(frame, std::forward<OnPair>(on_pair));
}

}  // namespace cad
