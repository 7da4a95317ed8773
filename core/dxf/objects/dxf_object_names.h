#pragma once
// The names of the OBJECTS section: which reader each object name goes to (tests a to g, in this
// order, the first that accepts a name deciding), the routing of readers that are not built yet
// to the unknown-object reader, and the name under which a stored object is counted.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/model/assoc_class_names.h"
#include "core/model/objects/doc_object.h"

namespace cad {

// The reader of an object name; the underlay readers carry their format.
enum class DxfObjectReader : std::uint8_t {
    Layout,
    Dictionary,
    DictionaryWithDefault,
    XRecord,
    Group,
    MLineStyle,
    ImageDef,
    ImageDefReactor,
    PdfDefinition,
    DwfDefinition,
    DgnDefinition,
    PlotSettings,
    MLeaderStyle,
    TableStyle,
    TableContent,
    Scale,
    ContextData,
    SortEntsTable,
    DictionaryVar,
    VisualStyle,
    GeoData,
    SpatialFilter,
    RasterVariables,
    DbColor,
    PlaceHolder,
    WipeoutVariables,
    Field,
    FieldList,
    Material,
    Simple,
    DynamicBlock,
    Associative,
    Auxiliary,
    LinetypeComponent,
    Proxy,
    Foreign,
    Unknown,
};

// The test that accepted a name: a exact names, b associative, c auxiliary, d complex-linetype,
// e proxy, f foreign application, g anything else.
enum class DxfNameTest : std::uint8_t { Exact, Associative, Auxiliary, Linetype, Proxy, Foreign, Unknown };

struct DxfObjectRoute {
    DxfNameTest test = DxfNameTest::Unknown;
    DxfObjectReader reader = DxfObjectReader::Unknown;
};

// Classifies an object name (the code-0 text as read).
DxfObjectRoute dxf_classify_object_name(std::string_view name);

// Whether the route has a reader of its own; the objects of the one route without (Unknown) are
// read by the unknown-object reader.
bool dxf_object_route_has_reader(DxfObjectReader reader);

// The DXF name under which an object is counted: the name as read for an unknown object, the
// kind's object name otherwise.
std::string_view dxf_object_count_name(const DocObject& object);

}  // namespace cad
