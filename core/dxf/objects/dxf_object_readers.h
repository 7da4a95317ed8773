#pragma once
// The object readers of the OBJECTS section. Each reads the pairs after the object's code-0 name
// on the record frame (core/dxf/dxf_record_frame.h): up to the next code-0 pair, which is pushed
// back to the pair reader; the end of the stream also ends the object, which is then returned as
// read. An error of the pair reader is returned and the object dropped. Values that do not parse
// keep their defaults, without a notification.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/dxf/dxf_fields.h"
#include "core/dxf/dxf_pair_reader.h"
#include "core/dxf/dxf_record_frame.h"
#include "core/model/objects/doc_object.h"

namespace cad {

class DxfRecordValues;

// The codes every object of the plain kinds shares: its handle (5) and owner (330), as read.
inline bool dxf_take_object_common(ObjectCommon& common, const DxfPair& pair) {
    switch (pair.code) {
        case 5:
            dxf_take_handle(common.handle, pair);
            return true;
        case 330:
            dxf_take_handle(common.owner, pair);
            return true;
        default:
            return false;
    }
}

// Reads an object by its common codes and the rows of `TABLE` (over the object's type); each pair
// neither takes goes to `own(object, pair)`.
template <const auto& TABLE, class R, class Own>
Result<R> dxf_read_object_by_rows(DxfPairReader& reader, R object, Own&& own) {
    DxfFieldState<TABLE> fields;
    auto read = dxf_for_each_record_pair(reader, [&](DxfPair& pair) {
        if (dxf_take_object_common(object.common, pair)) return;
        if (!fields.take(object, pair)) own(object, pair);
    });
    if (!read) return std::move(read).error();
    fields.store(object);
    return object;
}

template <const auto& TABLE, class R>
Result<R> dxf_read_object_by_rows(DxfPairReader& reader, R object) {
    return dxf_read_object_by_rows<TABLE>(reader, std::move(object), [](R&, const DxfPair&) {});
}

// Reads an object that has only the common codes.
template <class R>
Result<R> dxf_read_object_common(DxfPairReader& reader, R object) {
    auto read =
        dxf_for_each_record_pair(reader, [&](DxfPair& pair) { dxf_take_object_common(object.common, pair); });
    if (!read) return std::move(read).error();
    return object;
}

// A Julian date as its day number and the milliseconds into that day, rounded half away from 0;
// each part is clamped to 32 bits, and a part that is not a number is 0.
IndexTimestamp dxf_split_julian_date(double julian_date);

Result<Dictionary> dxf_read_object_dictionary(DxfPairReader& reader);
Result<DictionaryWithDefault> dxf_read_object_dictionary_with_default(DxfPairReader& reader);
Result<DictionaryVariable> dxf_read_object_dictionaryvar(DxfPairReader& reader);

Result<PlotSettings> dxf_read_object_plotsettings(DxfPairReader& reader);

// A layout and whether one of its 102 groups ran into the next object's code-0 pair.
struct DxfLayoutRead {
    Layout layout;
    bool unclosed_group = false;
};
Result<DxfLayoutRead> dxf_read_object_layout(DxfPairReader& reader);

Result<MLeaderStyle> dxf_read_object_mleaderstyle(DxfPairReader& reader);
Result<TableStyle> dxf_read_object_tablestyle(DxfPairReader& reader);
// The cell data of a table: columns, rows with their cells and contents, formats, merged ranges
// and the listed handles.
Result<TableContent> dxf_read_object_table_content(DxfPairReader& reader);

// The index and bookkeeping objects of one shared loop (IDBUFFER, LAYER_INDEX, BREAKDATA,
// TABLEGEOMETRY, CELLSTYLEMAP, ...): `name` chooses the part of the record.
Result<IndexObject> dxf_read_object_simple(DxfPairReader& reader, std::string_view name);

Result<VisualStyle> dxf_read_object_visualstyle(DxfPairReader& reader);

// `version` is the document's version: before AC1021 a field's values end earlier.
Result<Field> dxf_read_object_field(DxfPairReader& reader, DwgVersion version);
Result<GeoData> dxf_read_object_geodata(DxfPairReader& reader);

Result<ImageDefinition> dxf_read_object_imagedef(DxfPairReader& reader);
Result<ImageDefinitionReactor> dxf_read_object_imagedef_reactor(DxfPairReader& reader);
Result<WipeoutVariables> dxf_read_object_wipeoutvariables(DxfPairReader& reader);
Result<Scale> dxf_read_object_scale(DxfPairReader& reader);
Result<MLineStyle> dxf_read_object_mlinestyle(DxfPairReader& reader);
Result<Group> dxf_read_object_group(DxfPairReader& reader);
Result<FieldList> dxf_read_object_fieldlist(DxfPairReader& reader);
Result<SpatialFilter> dxf_read_object_spatial_filter(DxfPairReader& reader);
Result<UnderlayDefinition> dxf_read_object_underlay_definition(DxfPairReader& reader, UnderlayKind kind);
Result<RasterVariables> dxf_read_object_rastervariables(DxfPairReader& reader);
Result<Placeholder> dxf_read_object_placeholder(DxfPairReader& reader);
Result<DbColor> dxf_read_object_dbcolor(DxfPairReader& reader);

// `version` is the document's version ordinal, kept in the table.
Result<SortEntitiesTable> dxf_read_object_sortentstable(DxfPairReader& reader, std::uint8_t version);

// The context-data object named `name`, one of the sixteen context-data names (another name reads
// as the annotation-scale kind). The dispatcher records its scale in the annotation scale map.
Result<ObjectContextData> dxf_read_object_context_data(DxfPairReader& reader, std::string_view name);
bool dxf_is_context_data_name(std::string_view name);
// The object name of a context-data object, by its payload kind.
std::string_view dxf_context_data_name(const ObjectContextData& object);
// The hatch record of a hatch context object from its collected values; `budget` (the object's
// pair count) bounds the entries padded past the values.
HatchContextData dxf_read_hatch_context_data(DxfRecordValues& values, std::size_t budget);

// The auxiliary object named `name` (the code-0 text as read); the kind follows from the name
// upper-cased, an unrecognised name keeping only the common part.
Result<AuxiliaryObject> dxf_read_object_auxiliary(DxfPairReader& reader, std::string_view name);
// The position in `AuxiliaryData` of the kind the name selects.
std::size_t dxf_auxiliary_kind_of_name(std::string_view name);

Result<ProxyObject> dxf_read_object_proxy(DxfPairReader& reader);
// The unknown object named `name` (the code-0 text as read).
Result<Unknown> dxf_read_object_unknown(DxfPairReader& reader, std::string_view name);

}  // namespace cad
