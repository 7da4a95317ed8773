#pragma once
// The shape that every record reader of the TABLES section follows. The record's rows and value
// rules are those of every DXF reader (core/dxf/dxf_fields.h).

#include <string>
#include <string_view>
#include <utility>

#include "core/dxf/dxf_fields.h"
#include "core/dxf/dxf_record_frame.h"
#include "core/dxf/record_recovery.h"
#include "core/dxf/section_context.h"
#include "core/model/document.h"

namespace cad {

// The record loop of one table: reads to (0, "ENDTAB") or the end of the stream; a table without
// its ENDTAB also ends at the next (0, "TABLE"), at (0, "ENDSEC"), (0, "SECTION") or (0, "EOF"),
// which is pushed back, with a warning. Each record named `record_type` starts from `make()`, takes its pairs
// through `apply(record, pair)` (which may fail) until a code-0 pair, which is pushed back, and is stored by
// `store(record)`, counted in the context. Pairs outside records go to `stray(pair)` (which may
// fail); records of other kinds among them are passed over and reported once when the table ends
// (`DxfStrayRecords`). A failure ends the loop, or in a lenient read drops the one record
// (`dxf_drop_damaged_record`).
// The name (2) and handle (5) of a table record; whether the pair was one of them.
template <class Record>
bool dxf_take_record_name_and_handle(Record& r, DxfPair& pair) {
    if (pair.code == 2) {
        r.name = std::move(pair.text);
        return true;
    }
    if (pair.code != 5) return false;
    dxf_take_handle(r.handle, pair);
    return true;
}

template <class Make, class Apply, class Store, class Stray>
Result<void> dxf_read_record_loop(DxfSectionContext& context, Document& document,
                                  std::string_view record_type, Make make, Apply apply, Store store,
                                  Stray stray) {
    DxfPairReader& reader = context.reader;
    const auto drop = [&](const ReadError& error) {
        const std::string kind = reader.location_ref().record_type.value_or(std::string(record_type));
        return dxf_drop_damaged_record(reader, document, context.diagnostics, context.lenient, kind, error);
    };
    DxfStrayRecords strays;
    const std::string place = "in the " + std::string(record_type) + " table";
    const auto end = [&]() -> Result<void> {
        strays.report(document, context.diagnostics, place);
        return {};
    };
    for (;;) {
        auto next = dxf_next_pair_or_drop(reader, drop);
        if (!next) return std::move(next).error();
        if (!next->has_value()) return end();
        DxfPair pair = std::move(**next);
        if (pair.code == 0 && pair.text == "ENDTAB") return end();
        if (dxf_ends_table(pair)) {
            strays.report(document, context.diagnostics, place);
            dxf_report_not_closed(document, context.diagnostics, reader.location_ref(),
                                  std::string(record_type) + " table", "ENDTAB", pair.text,
                                  "table-not-closed");
            reader.push_back(std::move(pair));
            return {};
        }
        if (pair.code != 0 || pair.text != record_type) {
            if (pair.code == 0) strays.note(pair, reader.location_ref());
            auto handled = stray(std::move(pair));
            if (!handled) {
                if (auto dropped = drop(handled.error()); !dropped) return dropped;
            }
            continue;
        }
        auto record = make();
        DxfRecordFrame frame(reader);
        bool damaged = false;
        for (;;) {
            auto more = frame.next();
            if (!more) {
                if (auto dropped = drop(more.error()); !dropped) return dropped;
                damaged = true;
                break;
            }
            if (!*more) break;
            auto applied = apply(record, std::move(frame.pair()));
            if (!applied) {
                if (auto dropped = drop(applied.error()); !dropped) return dropped;
                damaged = true;
                break;
            }
        }
        if (damaged) continue;
        store(std::move(record));
        context.count_item();
        if (frame.stream_ended()) return end();
    }
}

// A stray handler that drops the pair.
inline Result<void> dxf_drop_pair(DxfPair) {
    return {};
}

}  // namespace cad
