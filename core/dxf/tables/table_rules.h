#pragma once
// The shape that every record reader of the TABLES section follows. The record's rows and value
// rules are those of every DXF reader (core/dxf/dxf_fields.h).

#include <string_view>
#include <utility>

#include "core/dxf/dxf_fields.h"
#include "core/dxf/dxf_record_frame.h"
#include "core/dxf/section_context.h"

namespace cad {

// The record loop of one table: reads to (0, "ENDTAB") or the end of the stream. Each record named
// `record_type` starts from `make()`, takes its pairs through `apply(record, pair)` (which may
// fail) until a code-0 pair, which is pushed back, and is stored by `store(record)`, counted in the
// context. Pairs outside records go to `stray(pair)` (which may fail).
template <class Make, class Apply, class Store, class Stray>
Result<void> dxf_read_record_loop(DxfSectionContext& context, std::string_view record_type, Make make,
                                  Apply apply, Store store, Stray stray) {
    DxfPairReader& reader = context.reader;
    for (;;) {
        auto next = reader.next_pair();
        if (!next) return std::move(next).error();
        if (!next->has_value()) return {};
        DxfPair pair = std::move(**next);
        if (pair.code == 0 && pair.text == "ENDTAB") return {};
        if (pair.code != 0 || pair.text != record_type) {
            auto handled = stray(std::move(pair));
            if (!handled) return handled;
            continue;
        }
        auto record = make();
        DxfRecordFrame frame(reader);
        for (;;) {
            auto more = frame.next();
            if (!more) return std::move(more).error();
            if (!*more) break;
            auto applied = apply(record, std::move(frame.pair()));
            if (!applied) return applied;
        }
        store(std::move(record));
        context.count_item();
        if (frame.stream_ended()) return {};
    }
}

// A stray handler that drops the pair.
inline Result<void> dxf_drop_pair(DxfPair) {
    return {};
}

}  // namespace cad
