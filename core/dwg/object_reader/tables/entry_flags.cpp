/*
 * Reads the flags of a table entry, bringing two stored layouts into one struct, and finds the
 * format family of a stream set.
 */
#include "core/dwg/object_reader/tables/entry_flags.h"

namespace cad {

TableEntryFlags read_table_entry_flags(DwgStreamSet& set, DwgFormatFamily family) {
    TableEntryFlags flags;
    if (family >= DwgFormatFamily::R2007) {
        const bool is_256 = dwg_read_bit_short(set.main) == 256;
        // From R2007 on only the short is read, so `flag64` is fixed and both xref fields share
        // one comparison.
        flags.flag64 = true;
        flags.xref_index_256 = is_256;
        flags.xref_dependent = is_256;
        return flags;
    }
    flags.flag64 = dwg_read_bit(set.main) != 0;
    flags.xref_index_256 = dwg_read_bit_short(set.main) == 256;
    flags.xref_dependent = dwg_read_bit(set.main) != 0;
    return flags;
}

DwgFormatFamily dwg_stream_family(const DwgStreamSet& set) {
    const Result<DwgFormatFamily> family = dwg_format_family(set.header.version);
    // A version without a family counts as R2010Plus.
    return family ? *family : DwgFormatFamily::R2010Plus;
}

}  // namespace cad
