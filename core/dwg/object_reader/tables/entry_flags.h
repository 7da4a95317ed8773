#pragma once
// What every symbol-table record shares: the table-entry flags that follow its name.

#include "core/dwg/object_reader/object_record.h"
#include "core/model/versions.h"

namespace cad {

struct TableEntryFlags {
    bool flag64 = false;
    bool xref_index_256 = false;
    bool xref_dependent = false;

    bool operator==(const TableEntryFlags&) const = default;
};

// Up to AC1018: B 64-flag, BS xref index, B xref-dependent bit. From AC1021 on only the BS xref
// index, the 64-flag always set and both xref values the test "index = 256".
TableEntryFlags read_table_entry_flags(DwgStreamSet& set, DwgFormatFamily family);

// The family of the streams' version (AC1032 for an unknown one).
DwgFormatFamily dwg_stream_family(const DwgStreamSet& set);

}  // namespace cad
