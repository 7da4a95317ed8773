/*
 * Splits an object's pairs into identity fields and a list of typed groups, then turns that record
 * into a third-party object. The object reader runs the record reader, moves the identity fields
 * out and converts the remaining values in order. The subclass and the open 102 group are carried
 * from pair to pair, so the meaning of a 330 or 360 depends on what came before it. A read error
 * is passed on and no partial object is returned.
 */
#include "core/dxf/objects/raw_record_reader.h"

#include <string>
#include <utility>

#include "core/dxf/dxf_fields.h"
#include "core/dxf/dxf_record_frame.h"
#include "core/dxf/entities/unknown_entity_reader.h"

namespace cad {

Result<DxfRawRecord> dxf_read_raw_record(DxfPairReader& reader) {
    DxfRawRecord record;
    std::string subclass;
    std::string group;  // the open 102 group's text; empty when none is open
    // Set even when the first owner text gives 0, so a second 330 outside a group is kept as a
    // value.
    bool owner_taken = false;
    auto read = dxf_for_each_record_pair(reader, [&](DxfPair& pair) {
        ++record.pair_count;
        switch (pair.code) {
            case 100:
                subclass = pair.text;
                break;
            case 102:
                group = pair.text;
                break;
            case 5:
                if (record.common.handle == 0) {
                    dxf_take_trimmed_handle(record.common.handle, pair);
                } else {
                    record.values.push_back(dxf_to_raw_group_value(subclass, pair));
                }
                break;
            case 330:
                // A 330 in a group of another name fails both this test and the owner test, so it
                // is kept among the values.
                if (group.size() == 14 && group == "{ACAD_REACTORS") {
                    record.common.reactors.push_back(dxf_handle_trimmed_or_zero(pair.text));
                } else if (!owner_taken && group.empty()) {
                    record.common.owner = dxf_handle_trimmed_or_zero(pair.text);
                    owner_taken = true;
                } else {
                    record.values.push_back(dxf_to_raw_group_value(subclass, pair));
                }
                break;
            case 360:
                if (group.size() == 17 && group == "{ACAD_XDICTIONARY") {
                    record.common.xdictionary = dxf_handle_trimmed_or_zero(pair.text);
                } else {
                    record.values.push_back(dxf_to_raw_group_value(subclass, pair));
                }
                break;
            default:
                record.values.push_back(dxf_to_raw_group_value(subclass, pair));
                break;
        }
        // Tested after the switch, which has just stored the "}" of a closing 102.
        if (group.size() == 1 && group[0] == '}') group.clear();
    });
    if (!read) return std::move(read).error();
    return record;
}

std::vector<RegisteredClassField> dxf_raw_group_fields(const std::vector<DxfRawGroupValue>& values) {
    std::vector<RegisteredClassField> fields;
    fields.reserve(values.size());
    for (const DxfRawGroupValue& value : values)
        fields.push_back(dxf_registered_class_field(value));
    return fields;
}

Result<ThirdPartyObject> dxf_read_object_raw_record(DxfPairReader& reader, std::string_view name) {
    auto read = dxf_read_raw_record(reader);
    if (!read) return std::move(read).error();
    ThirdPartyObject object;
    object.common = std::move(read->common);
    object.name = std::string(name);
    object.class_name = std::string(dxf_class_name_for_object(name));
    // With no groups left over, object.values keeps its default state.
    if (!read->values.empty()) object.values = dxf_raw_group_fields(read->values);
    return object;
}

}  // namespace cad
