#pragma once
// Objects kept close to what the file holds: the spatial filter and the field list, and the
// objects of classes this system does not interpret (another application's, proxies and unknown
// ones), each with its identity fields, the handles it references and its raw values or bytes.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/geometry/matrix.h"
#include "core/model/entities/value_box.h"
#include "core/model/handle.h"
#include "core/model/objects/object_common.h"
#include "core/model/proxy_data.h"

namespace cad {

// The two transforms of a spatial filter.
struct SpatialFilterTransforms {
    Matrix4 inverse_insert_transform;
    Matrix4 clip_transform;
};

struct SpatialFilter {
    ObjectCommon common;
    std::vector<std::array<double, 2>> boundary;
    ValueBox<RawPairs> raw_pairs;  // on the heap so that the object record stays small
    Point3 normal{0.0, 0.0, 1.0};
    Point3 origin;
    bool display_boundary = true;
    std::optional<double> front_clip;
    std::optional<double> back_clip;
    // On the heap so that the object record stays small; an empty box reads as the defaults.
    ValueBox<SpatialFilterTransforms> transforms;
};

struct FieldList {
    ObjectCommon common;
    std::vector<Handle> field_handles;
    bool flag = false;  // DXF 290
};

// An object of another application's class, kept with every group it carries.
struct ThirdPartyObject {
    ObjectCommon common;
    std::string name;  // the object name as read
    std::string class_name;
    // The groups no other field took, typed by their codes, each under its subclass marker (the
    // field's name); on the heap so that the object record stays small.
    ValueBox<std::vector<RegisteredClassField>> values;
    std::vector<std::uint8_t> raw_data;
    std::vector<std::pair<Handle, std::string>> handle_values;
    std::uint32_t raw_bit_count = 0;  // DWG: the valid bits of `raw_data` (0 from DXF)
};

struct ProxyObjectText {
    std::string text;
    std::vector<std::uint8_t> bits;
    std::uint32_t bit_count = 0;  // at most 8 times the bytes of `bits`
};

struct ProxyObject {
    ObjectCommon common;
    std::int32_t proxy_class_id = 0;
    std::int32_t application_class_id = 0;
    std::vector<std::uint8_t> data;
    std::vector<Handle> handles;
    // (handle, kind) of the references outside 102 groups: 1 for 330, 2 for 340, 3 for 350, 4 for 360.
    std::vector<std::pair<Handle, std::uint8_t>> object_references;
    std::uint32_t data_bit_count = 0;  // at most 8 times the bytes of `data`
    std::int32_t drawing_format = 0;
    std::int32_t version = 0;
    std::int32_t maintenance_release = 0;
    bool custom_data_is_dxf = false;
    // DWG only: the text read behind the class id (AC1018 and later) and the bits of the record's
    // text stream; on the heap so that the object record stays small.
    ValueBox<ProxyObjectText> text;
};

struct Unknown {
    ObjectCommon common;
    std::string type_name;
    std::optional<RawPairs> raw_pairs;  // present when read from DXF
    // DWG: the record's main-stream bytes and its handle-stream size in bits (R2010 and later).
    std::optional<std::vector<std::uint8_t>> raw_bytes;
    std::uint64_t handle_stream_bits = 0;
};

}  // namespace cad
