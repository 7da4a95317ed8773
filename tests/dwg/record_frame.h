#pragma once
// A whole object record of one version built in memory: the common object data (own handle
// OWN_HANDLE, owner 0x30, no reactors, no extension dictionary), then the fields the test writes;
// the record is framed and its common data read, so that the streams stand where a decoder
// starts.

#include <functional>
#include <memory>

#include "core/dwg/object_reader/common_data.h"
#include "core/dwg/object_reader/object_record.h"
#include "tests/support/dwg_bit_writer.h"

namespace cad::test {

// A value written after a record's fields, read back to show that a decoder stopped where it should.
inline constexpr std::uint32_t MARKER = 0x5A5A5A5A;

inline constexpr Handle OWN_HANDLE = 0x4A0;

struct RecordFrame {
    std::unique_ptr<DwgObjectReader> reader;
    DwgObjectRecord record;
    DwgStreamSet& streams() { return record.streams; }
};

inline RecordFrame record_frame(DwgVersion v, const std::function<void(DwgStreamWriter&)>& write,
                                std::uint16_t type = 0x2A) {
    DwgRecordWriter rw(v);
    DwgStreamWriter& s = rw.streams;
    s.main.h(0, OWN_HANDLE).bs(0);
    if (v < DwgVersion::AC1015) rw.rl_main_bit_size();
    s.handles.h(4, 0x30);
    s.main.bl(0);
    if (v >= DwgVersion::AC1018) {
        s.main.b(true);
    } else {
        s.handles.h(3, 0);
    }
    if (v >= DwgVersion::AC1027) s.main.b(false);
    write(s);
    RecordFrame f;
    f.reader = std::make_unique<DwgObjectReader>(
        dwg_object_reader_new(rw.build(type), v, {}, platform::TextEncoding::Windows1252).value());
    f.record = dwg_read_object_record(*f.reader, 0).value();
    (void)dwg_read_object_common(f.record.streams, type);
    return f;
}

// The table-entry flags in the writer's version form: 64-flag, xref index 0, not dependent.
inline void write_entry_flags(DwgStreamWriter& s, bool flag64 = false, std::uint16_t xref_index = 0,
                              bool dependent = false) {
    if (s.version >= DwgVersion::AC1021) {
        s.main.bs(xref_index);
        return;
    }
    s.main.b(flag64).bs(xref_index).b(dependent);
}

inline DwgFormatFamily family_of(DwgVersion v) {
    return dwg_format_family(v).value();
}

}  // namespace cad::test
