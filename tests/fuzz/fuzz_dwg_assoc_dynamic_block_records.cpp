// The associative-network, dynamic-block and solid-history readers over any record, reached as the
// builder reaches them: the record's type is the class number of a row of the class registry, and
// the class-based object chain offers the record by that row's DXF name. The rows are those of the
// built-in registry whose names one of these readers takes.
//
// Input: the first byte chooses the version; then the row's DXF name, ended by a zero byte (a name
// that no row has picks a row by its length and bytes, so that every row is reached); the rest is
// the objects section, whose record at offset 0 is read after its common object data. Records cut
// from drawings seed the run in this form.
//
// Checked: no crash, no undefined behaviour, the main stream stays within the record, and one
// record files at most one object.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/dwg/object_reader/class_object_chain.h"
#include "core/dwg/object_reader/common_data.h"
#include "core/dwg/object_reader/dynamic_block/dynamic_block_object.h"
#include "core/dwg/object_reader/object_record.h"
#include "core/model/assoc_class_names.h"
#include "core/model/classes.h"
#include "core/platform/unicode.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

constexpr std::uint16_t CLASS_NUMBER = 500;

// Whether the dynamic-block or the solid-history reader takes `name`: both decline a name before
// reading anything, so a record of zero bytes tells.
bool block_readers_take(const std::string& name) {
    static const std::vector<std::uint8_t> zeros(256, 0);
    cad::DwgStreamSet set{
        cad::dwg_bit_reader_view(zeros, cad::DwgVersion::AC1015, cad::platform::TextEncoding::Windows1252),
        std::nullopt,
        std::nullopt,
        {}};
    if (cad::dwg_read_dynamic_block_object(set, name)) return true;
    set.main =
        cad::dwg_bit_reader_view(zeros, cad::DwgVersion::AC1015, cad::platform::TextEncoding::Windows1252);
    return cad::dwg_read_solid_history_object(set, name, cad::DwgFormatFamily::R2000, cad::DwgVersion::AC1015)
        .has_value();
}

struct Row {
    std::string dxf_name;
    std::string class_name;
};

// The rows of the built-in class registry that the three readers take, in registry order.
const std::vector<Row>& reader_rows() {
    static const std::vector<Row> rows = [] {
        cad::ClassRegistry registry;
        cad::builtin_classes(registry);
        std::vector<Row> out;
        for (const cad::ClassRecord& record : registry.records) {
            const std::string upper = cad::platform::to_upper(record.dxf_name);
            if (cad::assoc_dxf_name_for(upper) || block_readers_take(upper))
                out.push_back({record.dxf_name, record.class_name});
        }
        check(!out.empty());
        return out;
    }();
    return rows;
}

const Row& row_for(std::string_view name) {
    const std::vector<Row>& rows = reader_rows();
    for (const Row& row : rows)
        if (row.dxf_name == name) return row;
    std::size_t pick = name.size();
    for (const char c : name)
        pick = pick * 31 + static_cast<unsigned char>(c);
    return rows[pick % rows.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const auto version = static_cast<cad::DwgVersion>(1 + data[0] % 8);
    const std::uint8_t* name_end = std::find(data + 1, data + std::min<std::size_t>(size, 64), 0);
    if (name_end == data + size) return 0;
    const Row& row = row_for(std::string_view(reinterpret_cast<const char*>(data + 1),
                                              static_cast<std::size_t>(name_end - (data + 1))));
    std::vector<std::uint8_t> section(name_end + 1, data + size);
    cad::Result<cad::DwgObjectReader> reader =
        cad::dwg_object_reader_new(std::move(section), version, {}, cad::platform::TextEncoding::Windows1252);
    if (!reader) return 0;
    cad::Result<cad::DwgObjectRecord> record = cad::dwg_read_object_record(*reader, 0);
    if (!record) return 0;
    cad::DwgStreamSet& streams = record->streams;
    const cad::DwgObjectCommonData common = cad::dwg_read_object_common(streams, CLASS_NUMBER);

    const std::unordered_map<std::uint16_t, std::string> dxf_names{{CLASS_NUMBER, row.dxf_name}};
    const std::unordered_map<std::uint16_t, std::string> class_names{{CLASS_NUMBER, row.class_name}};
    cad::DwgChunkContext context;
    context.reader = &*reader;
    context.version = version;
    context.class_names = &class_names;
    context.class_dxf_names = &dxf_names;
    cad::DwgRecordCatalogEntry entry;
    entry.handle = common.common.handle != 0 ? common.common.handle : 1;
    entry.type_code = CLASS_NUMBER;
    cad::DwgDocumentFragment fragment;
    cad::dwg_decode_class_object(context, entry, streams, common.common, fragment);

    check(fragment.objects.size() <= 1);
    check(streams.main.next_byte_index <= streams.main.length);
    return 0;
}
