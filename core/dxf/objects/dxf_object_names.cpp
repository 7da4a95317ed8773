/*
 * Maps the name of a DXF object to the reader that handles it, and maps a stored object back to
 * the name it is counted under. Classification runs a fixed chain of tests and the first hit
 * decides: a length-ordered table of exact names, the associative lookup, an auxiliary list, then
 * two lists compared in upper case with the proxy name between them. The tables are compile-time
 * constants and the functions keep no state, so calls are independent of one another. The reverse
 * direction ignores these tables and picks the name from the type the object variant holds.
 */
#include "core/dxf/objects/dxf_object_names.h"

#include <array>
#include <optional>
#include <type_traits>

#include "core/dxf/objects/dxf_object_readers.h"
#include "core/model/assoc_class_names.h"
#include "core/platform/unicode.h"

namespace cad {

namespace {

// One row of the exact-name table. Several names may share a reader, as FIELD and ACDBFIELD do,
// but a name may have only one row.
struct ExactName {
    std::string_view name;
    DxfObjectReader reader;
};

// Test a: exact names, byte for byte, ordered by length and then bytes.
constexpr std::array<ExactName, 119> EXACT_NAMES{{
    {"DUMMY", DxfObjectReader::Simple},
    {"FIELD", DxfObjectReader::Field},
    {"GROUP", DxfObjectReader::Group},
    {"INDEX", DxfObjectReader::Simple},
    {"SCALE", DxfObjectReader::Scale},
    {"LAYOUT", DxfObjectReader::Layout},
    {"DBCOLOR", DxfObjectReader::DbColor},
    {"GEODATA", DxfObjectReader::GeoData},
    {"XRECORD", DxfObjectReader::XRecord},
    {"IDBUFFER", DxfObjectReader::Simple},
    {"IMAGEDEF", DxfObjectReader::ImageDef},
    {"MATERIAL", DxfObjectReader::Material},
    {"ACDBFIELD", DxfObjectReader::Field},
    {"BREAKDATA", DxfObjectReader::Simple},
    {"FIELDLIST", DxfObjectReader::FieldList},
    {"ACDSRECORD", DxfObjectReader::Simple},
    {"ACDSSCHEMA", DxfObjectReader::Simple},
    {"DICTIONARY", DxfObjectReader::Dictionary},
    {"MLINESTYLE", DxfObjectReader::MLineStyle},
    {"OBJECT_PTR", DxfObjectReader::Simple},
    {"TABLESTYLE", DxfObjectReader::TableStyle},
    {"BLOCKXYGRIP", DxfObjectReader::DynamicBlock},
    {"LAYER_INDEX", DxfObjectReader::Simple},
    {"VISUALSTYLE", DxfObjectReader::VisualStyle},
    {"CELLSTYLEMAP", DxfObjectReader::Simple},
    {"MLEADERSTYLE", DxfObjectReader::MLeaderStyle},
    {"PLOTSETTINGS", DxfObjectReader::PlotSettings},
    {"TABLECONTENT", DxfObjectReader::TableContent},
    {"ACDBFIELDLIST", DxfObjectReader::FieldList},
    {"BLOCKFLIPGRIP", DxfObjectReader::DynamicBlock},
    {"BREAKPOINTREF", DxfObjectReader::Simple},
    {"DGNDEFINITION", DxfObjectReader::DgnDefinition},
    {"DICTIONARYVAR", DxfObjectReader::DictionaryVar},
    {"DWFDEFINITION", DxfObjectReader::DwfDefinition},
    {"PDFDEFINITION", DxfObjectReader::PdfDefinition},
    {"SORTENTSTABLE", DxfObjectReader::SortEntsTable},
    {"SPATIALFILTER", DxfObjectReader::SpatialFilter},
    {"TABLEGEOMETRY", DxfObjectReader::Simple},
    {"ACSH_BOX_CLASS", DxfObjectReader::DynamicBlock},
    {"BLOCKPOLARGRIP", DxfObjectReader::DynamicBlock},
    {"SPATIAL_FILTER", DxfObjectReader::SpatialFilter},
    {"ACDBPLACEHOLDER", DxfObjectReader::PlaceHolder},
    {"ACSH_BREP_CLASS", DxfObjectReader::DynamicBlock},
    {"ACSH_CONE_CLASS", DxfObjectReader::DynamicBlock},
    {"ACSH_LOFT_CLASS", DxfObjectReader::DynamicBlock},
    {"BLOCKFLIPACTION", DxfObjectReader::DynamicBlock},
    {"BLOCKLINEARGRIP", DxfObjectReader::DynamicBlock},
    {"BLOCKLOOKUPGRIP", DxfObjectReader::DynamicBlock},
    {"BLOCKMOVEACTION", DxfObjectReader::DynamicBlock},
    {"RASTERVARIABLES", DxfObjectReader::RasterVariables},
    {"ACSH_SWEEP_CLASS", DxfObjectReader::DynamicBlock},
    {"ACSH_TORUS_CLASS", DxfObjectReader::DynamicBlock},
    {"ACSH_WEDGE_CLASS", DxfObjectReader::DynamicBlock},
    {"BLOCKARRAYACTION", DxfObjectReader::DynamicBlock},
    {"BLOCKSCALEACTION", DxfObjectReader::DynamicBlock},
    {"BLOCKXYPARAMETER", DxfObjectReader::DynamicBlock},
    {"IMAGEDEF_REACTOR", DxfObjectReader::ImageDefReactor},
    {"LONG_TRANSACTION", DxfObjectReader::Simple},
    {"WIPEOUTVARIABLES", DxfObjectReader::WipeoutVariables},
    {"ACSH_FILLET_CLASS", DxfObjectReader::DynamicBlock},
    {"ACSH_SPHERE_CLASS", DxfObjectReader::DynamicBlock},
    {"BLOCKLOOKUPACTION", DxfObjectReader::DynamicBlock},
    {"BLOCKROTATEACTION", DxfObjectReader::DynamicBlock},
    {"BLOCKROTATIONGRIP", DxfObjectReader::DynamicBlock},
    {"ACSH_BOOLEAN_CLASS", DxfObjectReader::DynamicBlock},
    {"ACSH_CHAMFER_CLASS", DxfObjectReader::DynamicBlock},
    {"ACSH_HISTORY_CLASS", DxfObjectReader::DynamicBlock},
    {"ACSH_PYRAMID_CLASS", DxfObjectReader::DynamicBlock},
    {"ACSH_REVOLVE_CLASS", DxfObjectReader::DynamicBlock},
    {"BLOCKALIGNMENTGRIP", DxfObjectReader::DynamicBlock},
    {"BLOCKFLIPPARAMETER", DxfObjectReader::DynamicBlock},
    {"BLOCKSTRETCHACTION", DxfObjectReader::DynamicBlock},
    {"BLOCKUSERPARAMETER", DxfObjectReader::DynamicBlock},
    {"ACDBDICTIONARYWDFLT", DxfObjectReader::DictionaryWithDefault},
    {"ACSH_CYLINDER_CLASS", DxfObjectReader::DynamicBlock},
    {"BLOCKPOINTPARAMETER", DxfObjectReader::DynamicBlock},
    {"BLOCKPOLARPARAMETER", DxfObjectReader::DynamicBlock},
    {"BLOCKVISIBILITYGRIP", DxfObjectReader::DynamicBlock},
    {"ACSH_EXTRUSION_CLASS", DxfObjectReader::DynamicBlock},
    {"BLOCKLINEARPARAMETER", DxfObjectReader::DynamicBlock},
    {"BLOCKLOOKUPPARAMETER", DxfObjectReader::DynamicBlock},
    {"BLOCKPROPERTIESTABLE", DxfObjectReader::DynamicBlock},
    {"ACAD_EVALUATION_GRAPH", DxfObjectReader::DynamicBlock},
    {"BLOCKROTATIONPARAMETER", DxfObjectReader::DynamicBlock},
    {"PARTIAL_VIEWING_FILTER", DxfObjectReader::Simple},
    {"BLOCKALIGNMENTPARAMETER", DxfObjectReader::DynamicBlock},
    {"BLOCKBASEPOINTPARAMETER", DxfObjectReader::DynamicBlock},
    {"BLOCKPOLARSTRETCHACTION", DxfObjectReader::DynamicBlock},
    {"BLOCKPARAMDEPENDENCYBODY", DxfObjectReader::DynamicBlock},
    {"BLOCKPROPERTIESTABLEGRIP", DxfObjectReader::DynamicBlock},
    {"BLOCKVISIBILITYPARAMETER", DxfObjectReader::DynamicBlock},
    {"ACDB_DYNAMICBLOCKPROXYNODE", DxfObjectReader::DynamicBlock},
    {"BLOCKGRIPLOCATIONCOMPONENT", DxfObjectReader::DynamicBlock},
    {"ACDBBLOCKPARAMDEPENDENCYBODY", DxfObjectReader::DynamicBlock},
    {"ACDB_BLOCKREPRESENTATION_DATA", DxfObjectReader::DynamicBlock},
    {"BLOCKLINEARCONSTRAINTPARAMETER", DxfObjectReader::DynamicBlock},
    {"BLOCKRADIALCONSTRAINTPARAMETER", DxfObjectReader::DynamicBlock},
    {"ACDB_FCFOBJECTCONTEXTDATA_CLASS", DxfObjectReader::ContextData},
    {"ACDB_HATCHVIEWCONTEXTDATA_CLASS", DxfObjectReader::ContextData},
    {"BLOCKALIGNEDCONSTRAINTPARAMETER", DxfObjectReader::DynamicBlock},
    {"BLOCKANGULARCONSTRAINTPARAMETER", DxfObjectReader::DynamicBlock},
    {"ACDB_HATCHSCALECONTEXTDATA_CLASS", DxfObjectReader::ContextData},
    {"ACDB_TEXTOBJECTCONTEXTDATA_CLASS", DxfObjectReader::ContextData},
    {"BLOCKVERTICALCONSTRAINTPARAMETER", DxfObjectReader::DynamicBlock},
    {"ACDB_ALDIMOBJECTCONTEXTDATA_CLASS", DxfObjectReader::ContextData},
    {"ACDB_DMDIMOBJECTCONTEXTDATA_CLASS", DxfObjectReader::ContextData},
    {"ACDB_MTEXTOBJECTCONTEXTDATA_CLASS", DxfObjectReader::ContextData},
    {"ACDB_RADIMOBJECTCONTEXTDATA_CLASS", DxfObjectReader::ContextData},
    {"BLOCKDIAMETRICCONSTRAINTPARAMETER", DxfObjectReader::DynamicBlock},
    {"ACDB_ANGDIMOBJECTCONTEXTDATA_CLASS", DxfObjectReader::ContextData},
    {"ACDB_BLKREFOBJECTCONTEXTDATA_CLASS", DxfObjectReader::ContextData},
    {"ACDB_LEADEROBJECTCONTEXTDATA_CLASS", DxfObjectReader::ContextData},
    {"ACDB_ORDDIMOBJECTCONTEXTDATA_CLASS", DxfObjectReader::ContextData},
    {"BLOCKHORIZONTALCONSTRAINTPARAMETER", DxfObjectReader::DynamicBlock},
    {"ACDB_MLEADEROBJECTCONTEXTDATA_CLASS", DxfObjectReader::ContextData},
    {"ACDB_RADIMLGOBJECTCONTEXTDATA_CLASS", DxfObjectReader::ContextData},
    {"ACDB_ANNOTSCALEOBJECTCONTEXTDATA_CLASS", DxfObjectReader::ContextData},
    {"ACDB_DYNAMICBLOCKPURGEPREVENTER_VERSION", DxfObjectReader::DynamicBlock},
    {"ACDB_MTEXTATTRIBUTEOBJECTCONTEXTDATA_CLASS", DxfObjectReader::ContextData},
}};

// Test c: auxiliary names, compared byte for byte. They happen to be grouped by length, but the
// search does not rely on it. The shortest entry, SUN, has 3 characters and the longest,
// COORDINATION_MODEL_DEFINITION, has 29. The classifier repeats those two numbers as literals and
// no assertion ties them to this list, so an entry outside that range is not found until the
// literals are changed too.
constexpr std::array<std::string_view, 62> AUXILIARY_NAMES{{
    "SUN",
    "DATALINK",
    "SUNSTUDY",
    "ACMESCOPE",
    "CURVEPATH",
    "DATATABLE",
    "LIGHTLIST",
    "POINTPATH",
    "MOTIONPATH",
    "ACDBVIEWREP",
    "GEOMAPIMAGE",
    "LAYERFILTER",
    "RENDERENTRY",
    "VBA_PROJECT",
    "ACMESTATEMGR",
    "RENDERGLOBAL",
    "ACDBCURVEPATH",
    "ACDBDATATABLE",
    "ACDBPOINTPATH",
    "POINTCLOUDDEF",
    "SPATIAL_INDEX",
    "ACDBMOTIONPATH",
    "IBL_BACKGROUND",
    "RENDERSETTINGS",
    "DETAILVIEWSTYLE",
    "POINTCLOUDDEFEX",
    "SECTION_MANAGER",
    "IMAGE_BACKGROUND",
    "SECTIONVIEWSTYLE",
    "SECTION_SETTINGS",
    "SOLID_BACKGROUND",
    "ACDBPOINTCLOUDDEF",
    "RENDERENVIRONMENT",
    "ACMECOMMANDHISTORY",
    "CONTEXTDATAMANAGER",
    "NAVISWORKSMODELDEF",
    "POINTCLOUDCOLORMAP",
    "TVDEVICEPROPERTIES",
    "ACDBDETAILVIEWSTYLE",
    "ACDBPOINTCLOUDDEFEX",
    "ACDBVIEWREPSTANDARD",
    "CSACDOCUMENTOPTIONS",
    "GRADIENT_BACKGROUND",
    "SKYLIGHT_BACKGROUND",
    "ACDBSECTIONVIEWSTYLE",
    "ACDBVIEWREPSOURCEMGR",
    "PARTIAL_VIEWING_INDEX",
    "POINTCLOUDDEF_REACTOR",
    "RAPIDRTRENDERSETTINGS",
    "ACDBPOINTCLOUDCOLORMAP",
    "ACDBVIEWREPORIENTATION",
    "GROUND_PLANE_BACKGROUND",
    "MENTALRAYRENDERSETTINGS",
    "POINTCLOUDDEF_REACTOR_EX",
    "RAPIDRTRENDERENVIRONMENT",
    "ACDBPOINTCLOUDDEF_REACTOR",
    "ACDBVIEWREPORIENTATIONDEF",
    "ACDBSYMODELSPACEVIEWSELSET",
    "ACDBVIEWREPMODELSPACESOURCE",
    "ACDBPOINTCLOUDDEF_REACTOR_EX",
    "ACDBVIEWREPSECTIONDEFINITION",
    "COORDINATION_MODEL_DEFINITION",
}};

// Length bounds of the exact names, DUMMY at 5 and ACDB_MTEXTATTRIBUTEOBJECTCONTEXTDATA_CLASS at
// 42. They let a lookup reject a name without touching the table, so they must be widened together
// with it when a shorter or longer name is added.
constexpr std::size_t SHORTEST_EXACT_NAME = 5;
constexpr std::size_t LONGEST_EXACT_NAME = 42;

// Compares each row with its predecessor, then checks both length bounds against the first and
// last row. Checking only the ends is enough for the bounds because the loop has already proved
// that lengths do not decrease.
constexpr bool exact_names_ordered() {
    for (std::size_t i = 1; i < EXACT_NAMES.size(); ++i) {
        const auto& a = EXACT_NAMES[i - 1].name;
        const auto& b = EXACT_NAMES[i].name;
        // Within one length the order must be strictly ascending, so a duplicate name is rejected
        // as well as a misplaced one. FIELD before GROUP passes, since F sorts before G; swapping
        // the two, or listing FIELD twice, returns false.
        if (a.size() > b.size() || (a.size() == b.size() && !(a < b))) return false;
    }
    // This also catches an array size larger than the number of rows. The surplus entries would be
    // value-initialised with empty names at the end, where a length of 0 after 42 breaks the
    // order.
    return EXACT_NAMES.front().name.size() == SHORTEST_EXACT_NAME &&
           EXACT_NAMES.back().name.size() == LONGEST_EXACT_NAME;
}
// Evaluated during compilation, so a row inserted in the wrong place stops the build instead of
// making a lookup miss a name at run time.
static_assert(exact_names_ordered());

// Test d: complex-linetype names, compared with the Unicode upper-cased name.
constexpr std::array<std::string_view, 6> LINETYPE_NAMES{{
    "LSDEFINITION",
    "LSPOINTCOMPONENT",
    "LSSYMBOLCOMPONENT",
    "LSCOMPOUNDCOMPONENT",
    "LSINTERNALCOMPONENT",
    "LSSTROKEPATTERNCOMPONENT",
}};

// Test f: foreign-application names, compared with the Unicode upper-cased name.
constexpr std::array<std::string_view, 6> FOREIGN_NAMES{{
    "NPOCOLLECTION",
    "MCDBCONTAINER2",
    "XREFPANELOBJECT",
    "EXACXREFPANELOBJECT",
    "ACAD_PROXY_OBJECT_WRAPPER",
    "AEC_REFEDIT_STATUS_TRACKER",
}};

// Linear search that works for a list in any order and of any size N. The comparison is
// case-sensitive, so a caller that wants to ignore case has to pass a name already upper-cased,
// against entries written in upper case.
template <std::size_t N>
bool contains(const std::array<std::string_view, N>& names, std::string_view name) {
    for (const auto& candidate : names) {
        // The length test comes first so that most candidates are dismissed without comparing
        // characters.
        if (candidate.size() == name.size() && candidate == name) return true;
    }
    return false;
}

// Finds the reader of an exact name, or nothing when the name is not in the table. It walks the
// table from the front and uses only the length order: shorter rows are skipped, and the first
// longer row ends the search. For a seven-letter name such as LAYOUTS it passes the rows of 5 and
// 6 letters, compares DBCOLOR, GEODATA and XRECORD, and gives up at IDBUFFER, which has 8.
std::optional<DxfObjectReader> exact_reader(std::string_view name) {
    // An empty name leaves here too, as its length of 0 is below the lower bound.
    if (name.size() < SHORTEST_EXACT_NAME || name.size() > LONGEST_EXACT_NAME) return std::nullopt;
    for (const auto& entry : EXACT_NAMES) {
        if (entry.name.size() < name.size()) continue;
        // Stopping here is correct only while the table stays sorted by length; with a longer row
        // placed too early, the names behind it would become unreachable.
        if (entry.name.size() > name.size()) break;
        if (entry.name == name) return entry.reader;
    }
    return std::nullopt;
}

}  // namespace

// The tests differ in how they treat case. Exact, auxiliary and proxy names must match as read,
// while linetype and foreign names match in any case. So "lsdefinition", if the associative lookup
// does not claim it, is still routed to the linetype reader, whereas "acad_proxy_object" falls
// through to Unknown. The returned test records which step accepted the name, and the reader says
// where to send the object.
DxfObjectRoute dxf_classify_object_name(std::string_view name) {
    // A shortcut for one name. The table holds the same LAYOUT row, so the route is identical
    // either way; a change to that row must be made here as well, because this line answers first.
    if (name == "LAYOUT") return {DxfNameTest::Exact, DxfObjectReader::Layout};
    if (const auto reader = exact_reader(name)) return {DxfNameTest::Exact, *reader};
    // Only whether the lookup finds something matters here; the name it yields is not used.
    if (assoc_dxf_name_for(name)) return {DxfNameTest::Associative, DxfObjectReader::Associative};
    // The length window saves scanning the list for names that cannot be in it. Its limits are
    // those of the shortest and longest entries.
    if (name.size() >= 3 && name.size() <= 29 && contains(AUXILIARY_NAMES, name)) {
        return {DxfNameTest::Auxiliary, DxfObjectReader::Auxiliary};
    }
    // Upper-casing builds a new string, so it waits until the byte-for-byte tests above have
    // failed. The string is kept in a local because the linetype and foreign tests both search
    // with it.
    const std::string upper = platform::to_upper(name);
    if (contains(LINETYPE_NAMES, upper)) return {DxfNameTest::Linetype, DxfObjectReader::LinetypeComponent};
    // This compares the original name, not the upper-cased copy. ACAD_PROXY_OBJECT_WRAPPER is
    // longer and does not match here; the foreign list takes it.
    if (name == "ACAD_PROXY_OBJECT") return {DxfNameTest::Proxy, DxfObjectReader::Proxy};
    if (contains(FOREIGN_NAMES, upper)) return {DxfNameTest::Foreign, DxfObjectReader::Foreign};
    // Nothing is rejected: a name no test accepts still gets a route.
    return {DxfNameTest::Unknown, DxfObjectReader::Unknown};
}

// Tests for the one value Unknown, so an enumerator added to DxfObjectReader counts as having a
// reader without any change here.
bool dxf_object_route_has_reader(DxfObjectReader reader) {
    return reader != DxfObjectReader::Unknown;
}

// Returns a view, not a copy. Some branches give string literals, others give text reached through
// the object, so the caller should keep the object alive and unchanged while it uses the result. A
// third-party object falls back to its class name when its own name is empty.
std::string_view dxf_object_count_name(const DocObject& object) {
    // The chain has to use if constexpr: the lambda is instantiated for each type in the variant,
    // and members such as kind, name or dxf_name do not exist on all of them. Discarded branches
    // are not compiled for the type at hand. The named types come first, then any type that has
    // data.type_name, and what remains is counted as OBJECT.
    return std::visit(
        [](const auto& o) -> std::string_view {
            using T = std::decay_t<decltype(o)>;
            // For types with a literal, spelling variants in the input merge into one count. The
            // classifier accepts both SPATIALFILTER and SPATIAL_FILTER, for example, but a
            // SpatialFilter object is counted as SPATIAL_FILTER.
            if constexpr (std::is_same_v<T, Dictionary>)
                return "DICTIONARY";
            else if constexpr (std::is_same_v<T, Layout>)
                return "LAYOUT";
            else if constexpr (std::is_same_v<T, XRecord>)
                return "XRECORD";
            else if constexpr (std::is_same_v<T, Group>)
                return "GROUP";
            else if constexpr (std::is_same_v<T, MLineStyle>)
                return "MLINESTYLE";
            else if constexpr (std::is_same_v<T, ImageDefinition>)
                return "IMAGEDEF";
            else if constexpr (std::is_same_v<T, UnderlayDefinition>) {
                // One type stands for three formats, so the name depends on a run-time value here,
                // not on the type alone.
                switch (o.kind) {
                    case UnderlayKind::Dwf:
                        return "DWFDEFINITION";
                    case UnderlayKind::Dgn:
                        return "DGNDEFINITION";
                    // PDF has no case of its own; it is covered here together with any other value
                    // of kind.
                    default:
                        return "PDFDEFINITION";
                }
            } else if constexpr (std::is_same_v<T, PlotSettings>)
                return "PLOTSETTINGS";
            else if constexpr (std::is_same_v<T, MLeaderStyle>)
                return "MLEADERSTYLE";
            else if constexpr (std::is_same_v<T, TableStyle>)
                return "TABLESTYLE";
            else if constexpr (std::is_same_v<T, TableContent>)
                return "TABLECONTENT";
            else if constexpr (std::is_same_v<T, Scale>)
                return "SCALE";
            else if constexpr (std::is_same_v<T, SortEntitiesTable>)
                return "SORTENTSTABLE";
            else if constexpr (std::is_same_v<T, DictionaryVariable>)
                return "DICTIONARYVAR";
            else if constexpr (std::is_same_v<T, VisualStyle>)
                return "VISUALSTYLE";
            else if constexpr (std::is_same_v<T, Material>)
                return "MATERIAL";
            else if constexpr (std::is_same_v<T, ImageDefinitionReactor>)
                return "IMAGEDEF_REACTOR";
            else if constexpr (std::is_same_v<T, GeoData>)
                return "GEODATA";
            else if constexpr (std::is_same_v<T, SpatialFilter>)
                return "SPATIAL_FILTER";
            else if constexpr (std::is_same_v<T, RasterVariables>)
                return "RASTERVARIABLES";
            else if constexpr (std::is_same_v<T, DbColor>)
                return "DBCOLOR";
            else if constexpr (std::is_same_v<T, Placeholder>)
                return "ACDBPLACEHOLDER";
            else if constexpr (std::is_same_v<T, DictionaryWithDefault>)
                return "ACDBDICTIONARYWDFLT";
            else if constexpr (std::is_same_v<T, WipeoutVariables>)
                return "WIPEOUTVARIABLES";
            else if constexpr (std::is_same_v<T, Field>)
                return "FIELD";
            else if constexpr (std::is_same_v<T, FieldList>)
                return "FIELDLIST";
            else if constexpr (std::is_same_v<T, ProxyObject>)
                return "ACAD_PROXY_OBJECT";
            else if constexpr (std::is_same_v<T, BlockVisibilityParameter>)
                return "BLOCKVISIBILITYPARAMETER";
            else if constexpr (std::is_same_v<T, ObjectContextData>)
                return dxf_context_data_name(o);
            else if constexpr (std::is_same_v<T, ThirdPartyObject>)
                return o.name.empty() ? std::string_view(o.class_name) : std::string_view(o.name);
            else if constexpr (std::is_same_v<T, LinetypeComponent>)
                return o.name;
            else if constexpr (std::is_same_v<T, AuxiliaryObject>)
                return o.name;
            else if constexpr (std::is_same_v<T, DynamicBlockObject>)
                return o.name;
            else if constexpr (std::is_same_v<T, AssocObject>)
                return o.dxf_name;
            else if constexpr (std::is_same_v<T, IndexObject>)
                return index_object_kind_name(o.kind);
            else if constexpr (std::is_same_v<T, Unknown>)
                return o.type_name;
            else if constexpr (requires { o.data.type_name; })
                return o.data.type_name;
            else
                return "OBJECT";
        },
        object);
}

}  // namespace cad
