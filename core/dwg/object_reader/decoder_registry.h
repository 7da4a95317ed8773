#pragma once
// Every record decoder by type code and DXF name, and the one point where the builder runs them.
//
// The decoder contract
// --------------------
// 1. A decoder takes the record's stream set, positioned behind the record's type code (and the
//    main-data bit size where the version stores one), and what the builder knows of the record
//    (`DwgRecordRef`). It reads the common data first (`dwg_read_entity_common` or
//    `dwg_read_object_common`), then its own fields, by the reading rules of `object_record.h`.
// 2. It returns a fresh `Result<T>`: a value it built itself from defaults, or the `ReadError`
//    that stopped it. It never writes into a record or document that outlives the call, so a
//    decoder that stops half-way leaves nothing behind.
// 3. Plain runs of fields are `DwgField` tables (core/model/record_layout.h) read by
//    `dwg_read_fields` (dwg_fields.h); a layout whose rows carry DXF group codes serves the DXF
//    reader too (`dxf_field_table_of_layout`). Procedures are functions whose version gates sit
//    beside the fields they gate. Counts taken from the record are bounded by what the remaining
//    bits can hold.
// 4. The builder calls a decoder only through `dwg_decode_contained`, which turns a returned or
//    thrown `ReadError`, a `std::bad_alloc` or a `std::length_error` into a notification, a
//    diagnostic and the record kept as unknown. Nothing of an abandoned record is stored.
// 5. The streams view the objects section of the drawing's `DwgObjectReader` in place; a decoder
//    copies what it keeps (texts, byte runs) and keeps no pointer into the streams.
//
// The table in decoder_registry.cpp lists every type code the format fixes, every code given to
// a named class, and the proxy codes. An entry whose record is read past its common data by
// someone else (an entity's arm, the dispatcher's own object cases, the table pass) holds
// `dwg_decode_common_only`, which reads the common data and gives the record as unknown.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "core/dwg/object_reader/common_data.h"
#include "core/dwg/object_reader/dynamic_block/dynamic_block_object.h"
#include "core/dwg/object_reader/entities/polylines.h"
#include "core/dwg/object_reader/entities/table_content.h"
#include "core/dwg/object_reader/entity_arm.h"
#include "core/dwg/object_reader/object_record.h"
#include "core/dwg/object_reader/objects/block_visibility_parameter.h"
#include "core/dwg/object_reader/objects/dictionary_group.h"
#include "core/dwg/object_reader/objects/field.h"
#include "core/dwg/object_reader/objects/geo_data.h"
#include "core/dwg/object_reader/objects/layout.h"
#include "core/dwg/object_reader/objects/material.h"
#include "core/dwg/object_reader/objects/mline_mleader_style.h"
#include "core/dwg/object_reader/objects/small_objects.h"
#include "core/dwg/object_reader/objects/table_style.h"
#include "core/dwg/object_reader/objects/vba_project.h"
#include "core/dwg/object_reader/objects/visual_style.h"
#include "core/dwg/object_reader/objects/xrecord.h"
#include "core/dwg/object_reader/tables/block_header.h"
#include "core/dwg/object_reader/tables/dimstyle.h"
#include "core/dwg/object_reader/tables/layer_style_linetype.h"
#include "core/dwg/object_reader/tables/view_records.h"
#include "core/dwg/object_reader/type_codes.h"
#include "core/model/notifications.h"
#include "core/model/read_error.h"
#include "core/model/variant_record.h"

namespace cad {

// Which part of the build a record belongs to.
enum class DwgRecordClass : std::uint8_t {
    Entity,
    TableRecord,  // a symbol-table record or table control object
    Object,
};

// What the builder knows of a record before it is decoded.
struct DwgRecordRef {
    Handle handle = 0;  // from the object map
    DwgTypeCode type_code = 0;
    std::string_view dxf_name;  // the registry's or the class's name; empty when none names it
    DwgRecordClass record_class = DwgRecordClass::Object;
};

// A record no decoder took, or whose decoder failed.
struct DwgUnknownRecord {
    Handle handle = 0;
    DwgTypeCode type_code = 0;
    std::string dxf_name;
    // The common data, when the record was read as far as that (`dwg_decode_common_only` reads it).
    std::variant<std::monostate, DwgEntityCommonData, DwgObjectCommonData> common;
    // Set when the decoder failed: nothing of the record was kept.
    bool abandoned = false;
};

// The decoded part of a symbol-table record, table control object or non-graphical object.
using DwgDecodedPayloadVariant =
    std::variant<DecodedAppId, DecodedLayer, DecodedTextStyle, DecodedLinetype, DecodedVport, DecodedView,
                 DecodedUcs, DecodedDimStyle, DecodedBlockHeader, DecodedBlockControl, DecodedVpEntHdrControl,
                 DecodedVpEntHdr, DecodedDictionary, DecodedDictionaryWithDefault, DecodedDictionaryVar,
                 DecodedGroup, DecodedXRecord, DecodedPlotSettings, DecodedLayout, DecodedScale,
                 DecodedDbColor, DecodedImageDef, DecodedRasterVariables, DecodedSpatialFilter,
                 DecodedSortEntsTable, DecodedTableContent, DecodedMLineStyle, DecodedMLeaderStyle,
                 VisualStyle, Material, GeoData, DecodedBlockVisibilityParameter, DecodedImageDefReactor,
                 DecodedWipeoutVariables, DecodedUnderlayDefinition, TableStyle, Field, FieldList,
                 DecodedVbaProject, RepresentationData>;
static_assert(std::is_nothrow_move_constructible_v<DwgDecodedPayloadVariant> &&
              std::is_nothrow_move_assignable_v<DwgDecodedPayloadVariant>);

extern template class VariantRecord<DwgDecodedPayloadVariant, VariantEquality::None>;

// A decoded record's values: the variant itself (variant_record.h), defined once in the registry.
struct DwgDecodedPayload : VariantRecord<DwgDecodedPayloadVariant, VariantEquality::None> {
    using VariantRecord::VariantRecord;
    using VariantRecord::operator=;
};
static_assert(NOTHROW_MOVABLE_RECORD<DwgDecodedPayload>);

// A record read by its own decoder: the common object data and the decoded fields.
struct DwgDecodedObject {
    Handle handle = 0;
    DwgTypeCode type_code = 0;
    DwgObjectCommonData common;
    DwgDecodedPayload record;
};

// What a decoder gives the builder.
using DwgDecodedRecord = std::variant<DwgUnknownRecord, DwgDecodedObject>;

using DwgRecordDecoder = Result<DwgDecodedRecord> (*)(DwgStreamSet& streams, const DwgRecordRef& record);

struct DwgDecoderEntry {
    DwgTypeCode type_code = 0;
    std::string_view dxf_name;  // empty for type 75, which no name maps to
    DwgRecordClass record_class = DwgRecordClass::Object;
    DwgRecordDecoder decode = nullptr;
    // Entities: the arm that decodes the record's own fields and builds its entity (see
    // entity_arm.h); null for BLOCK, ENDBLK and SEQEND, which the dispatcher reads itself, and for
    // the VERTEX records, which have `vertex`.
    DwgEntityArm arm = nullptr;
    // VERTEX records: the arm that decodes the vertex the builder files under its owner.
    DwgVertexArm vertex = nullptr;
};

// The registry, in ascending type code order.
std::span<const DwgDecoderEntry> dwg_decoder_entries();

// The entry of a type code; null for a code without one (class numbers, unused fixed numbers).
const DwgDecoderEntry* dwg_find_decoder(DwgTypeCode type_code);

// The record class of a dispatch code: entities 1 to 41, 43 to 47, 74, 77, 78, 498 and -28 to -1;
// table records 48 to 71; every other code an object. Class numbers (500 and above, not negative
// as signed) are entities when `entity_class` says so.
constexpr DwgRecordClass dwg_record_class(DwgTypeCode type_code, bool entity_class = false) {
    const auto as_signed = static_cast<std::int16_t>(type_code);
    if (as_signed > 499) return entity_class ? DwgRecordClass::Entity : DwgRecordClass::Object;
    const int c = type_code;
    if ((c >= 1 && c <= 41) || (c >= 43 && c <= 47) || c == 74 || c == 77 || c == 78 || c == 498 ||
        (as_signed >= -28 && as_signed <= -1))
        return DwgRecordClass::Entity;
    if (c >= 48 && c <= 71) return DwgRecordClass::TableRecord;
    return DwgRecordClass::Object;
}

// The decoder of the entries read past their common data elsewhere: reads the common data of the
// record's class and gives the record as unknown, for its reader to go on from there.
Result<DwgDecodedRecord> dwg_decode_common_only(DwgStreamSet& streams, const DwgRecordRef& record);

// The diagnostic code of an abandoned record.
inline constexpr std::string_view DWG_RECORD_ABANDONED_CODE = "record-decode-panicked";

// Why a guarded decoder gave no record.
struct DwgDecodeFault {
    std::string reason;
};

// The one containment point: runs `before` (when given) and then `decode` on the record; a
// returned or thrown `ReadError`, a `std::runtime_error`, a `std::bad_alloc` or a
// `std::length_error` becomes a fault naming it. Other exceptions are faults of the program and
// pass through.
std::variant<DwgDecodedRecord, DwgDecodeFault> dwg_decode_guarded(DwgRecordDecoder decode,
                                                                  DwgStreamSet& streams,
                                                                  const DwgRecordRef& record,
                                                                  const std::function<void()>& before = {});

// The containment point of a single record: runs `decode` on the record and returns its result; a returned or
// thrown `ReadError`, a `std::bad_alloc` or a `std::length_error` gives instead a notification (kind
// NOTIFICATION_FAILURE), a diagnostic (DWG_RECORD_ABANDONED_CODE, with the record's handle and
// type) and the record kept as unknown, abandoned, with nothing read from it. Other exceptions
// are faults of the program and pass through.
DwgDecodedRecord dwg_decode_contained(DwgRecordDecoder decode, DwgStreamSet& streams,
                                      const DwgRecordRef& record, NotificationList& notifications,
                                      ReaderDiagnostics& diagnostics);

}  // namespace cad
