#pragma once
// Objects of other applications' classes, kept with every group they carry, and the record form
// the complex-linetype components are read from.

#include <string_view>
#include <vector>

#include "core/dxf/dxf_pair_reader.h"
#include "core/dxf/objects/dxf_raw_group_value.h"
#include "core/model/objects/doc_object.h"

namespace cad {

// An object's pairs as read: its identity fields and every other group, typed by its code, under
// the subclass marker in force.
struct DxfRawRecord {
    ObjectCommon common;
    std::vector<DxfRawGroupValue> values;
    std::size_t pair_count = 0;  // every pair of the object, the taken ones included
};

// Reads the pairs after an object's name. The first code-5 pair that gives a handle other than 0
// is the handle (later ones are values); 330 pairs inside "{ACAD_REACTORS" are reactors, the first
// outside any 102 group the owner; a 360 inside "{ACAD_XDICTIONARY" the extension dictionary;
// 100 and 102 pairs set the subclass and the group and are not kept. A 102 group closes at a 102
// pair whose text begins with "}".
Result<DxfRawRecord> dxf_read_raw_record(DxfPairReader& reader);

// The object named `name` (as read) from its raw record, with the class name of its name.
Result<ThirdPartyObject> dxf_read_object_raw_record(DxfPairReader& reader, std::string_view name);

// The raw groups in the model's form, in order.
std::vector<RegisteredClassField> dxf_raw_group_fields(const std::vector<DxfRawGroupValue>& values);

}  // namespace cad
