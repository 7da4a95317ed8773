#pragma once
// The object readers of the OBJECTS section. Each reads the pairs after the object's code-0 name
// up to the next code-0 pair, which it pushes back to the pair reader; the end of the stream also
// ends the object, which is then returned as read. An error of the pair reader is returned and the
// object dropped. Values that do not parse keep their defaults, without a notification.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/dxf/dxf_pair_reader.h"
#include "core/model/objects/doc_object.h"

namespace cad {

// Reads the object's pairs, calling `on_pair` with each one that is not the closing code-0 pair.
template <class OnPair>
Result<void> dxf_for_each_object_pair(DxfPairReader& reader, OnPair&& on_pair) {
    for (;;) {
        auto next = reader.next_pair();
        if (!next) return std::move(next).error();
        if (!next->has_value()) return {};
        DxfPair& pair = **next;
        if (pair.code == 0) {
            reader.push_back(std::move(pair));
            return {};
        }
        on_pair(pair);
    }
}

// Sets `field` to the pair's text read by the inline handle rule (untrimmed); a text that does not
// parse leaves it unchanged.
void dxf_set_inline_handle(Handle& field, const DxfPair& pair);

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

Result<ProxyObject> dxf_read_object_proxy(DxfPairReader& reader);
// The unknown object named `name` (the code-0 text as read).
Result<Unknown> dxf_read_object_unknown(DxfPairReader& reader, std::string_view name);

}  // namespace cad
