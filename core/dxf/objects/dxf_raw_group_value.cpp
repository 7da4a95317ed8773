/*
 * Turns a DXF pair into a typed raw value tagged with its subclass and group code, and separately
 * looks up the class name that belongs to an object name. The group code alone decides the type of
 * the value; the pair's text or number then supplies the content.
 */
#include "core/dxf/objects/dxf_raw_group_value.h"

#include <array>
#include <utility>

#include "core/dxf/objects/dxf_group_values.h"
#include "core/platform/unicode.h"

namespace cad {

DxfRawGroupValue dxf_to_raw_group_value(std::string_view subclass, const DxfPair& pair) {
    DxfRawGroupValue raw;
    raw.subclass = std::string(subclass);
    raw.code = pair.code;
    // A number that does not parse becomes 0 instead of an error. It is copied to unsigned so the
    // narrower cases below can mask off low bits.
    const std::int64_t integer = pair.number.as_integer().value_or(0);
    const auto bits = static_cast<std::uint64_t>(integer);
    switch (dxf_classify_group_code(pair.code)) {
        case DxfValueType::Bool:
            raw.value = pair.number.as_bool().value_or(false);
            break;
        case DxfValueType::Int8:
            // Oversized values wrap instead of clamping: 300 keeps its low byte and becomes 44,
            // and 200 becomes -56. The 16- and 32-bit cases work alike, so 40000 as Int16 gives
            // -25536.
            raw.value = static_cast<std::int8_t>(static_cast<std::uint8_t>(bits & 0xFFU));
            break;
        case DxfValueType::Int16:
            raw.value = static_cast<std::int16_t>(static_cast<std::uint16_t>(bits & 0xFFFFU));
            break;
        case DxfValueType::Int32:
            raw.value = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits & 0xFFFFFFFFU));
            break;
        case DxfValueType::Int64:
            raw.value = integer;
            break;
        case DxfValueType::Double:
            raw.value = pair.number.as_double().value_or(0.0);
            break;
        case DxfValueType::Handle:
            raw.value = DxfRawHandle{dxf_handle_trimmed_or_zero(pair.text)};
            break;
        case DxfValueType::Binary: {
            std::vector<std::uint8_t> bytes;
            dxf_decode_hex_bytes(bytes, pair.text);
            raw.value = std::move(bytes);
            break;
        }
        // Codes of unknown type keep their text unchanged.
        case DxfValueType::String:
        case DxfValueType::Unknown:
            raw.value = pair.text;
            break;
    }
    return raw;
}

// Ignores the case of the name, so the keys must be written in upper case to match. The result
// refers to a literal and may outlive the argument.
std::string_view dxf_class_name_for_object(std::string_view name) {
    struct Row {
        std::string_view name;
        std::string_view class_name;
    };
    static constexpr std::array<Row, 18> ROWS{{
        {"WALL", "PtDbWall"},
        {"MCSDBOBJECT", "mcsDbObject"},
        {"NOTEPOSITION", "mcsDbObjectNotePosition"},
        {"SPDSLEVELMARK", "mcsDbObjectLevelMark"},
        {"SPDSRELATIONMARK", "mcsDbObjectRelationMark"},
        {"NPOCOLLECTION", "AcDbImpNonPersistentObjectsCollection"},
        {"MCDBCONTAINER2", "McDbContainer2"},
        {"XREFPANELOBJECT", "ExAcXREFPanelObject"},
        {"EXACXREFPANELOBJECT", "ExAcXREFPanelObject"},
        {"ACAD_PROXY_ENTITY_WRAPPER", "AcDbProxyEntityWrapper"},
        {"ACAD_PROXY_OBJECT_WRAPPER", "AcDbProxyObjectWrapper"},
        {"AEC_REFEDIT_STATUS_TRACKER", "AecDbRefEditStatusTracker"},
        {"LSDEFINITION", "AcDbLSDefinition"},
        {"LSPOINTCOMPONENT", "AcDbLSPointComponent"},
        {"LSSYMBOLCOMPONENT", "AcDbLSSymbolComponent"},
        {"LSINTERNALCOMPONENT", "AcDbLSInternalComponent"},
        {"LSCOMPOUNDCOMPONENT", "AcDbLSCompoundComponent"},
        {"LSSTROKEPATTERNCOMPONENT", "AcDbLSStrokePatternComponent"},
    }};
    const std::string upper = platform::to_upper(name);
    for (const Row& row : ROWS) {
        if (row.name == upper) return row.class_name;
    }
    // A name without a row gets this general class, not an empty result.
    return "AcDbObject";
}

}  // namespace cad
