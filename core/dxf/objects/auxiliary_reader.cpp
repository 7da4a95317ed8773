// The auxiliary objects: one reader collects the pairs of the object by subclass marker and code,
// takes its handle, owner, reactors and extension dictionary on the way, chooses the kind from the
// object name and reads that kind's fields from the collected values.

#include "core/dxf/objects/auxiliary_reader.h"

#include <array>
#include <string>
#include <string_view>

#include "core/dxf/objects/dxf_object_readers.h"
#include "core/platform/unicode.h"

namespace cad {

namespace {

// Pairs a name with a position in the variant instead of a type, which lets one plain table cover
// kinds of different types. Several names may lead to the same kind.
struct AuxiliaryName {
    // Must be written in upper case, because the lookup compares it with an upper-cased name and
    // does not convert this side.
    std::string_view name;
    std::size_t kind;
};

// Every name the dispatcher sends here, upper-cased, with its kind; another name is unrecognised.
constexpr std::array<AuxiliaryName, 62> AUXILIARY_KINDS{{
    {"ACDBVIEWREP", aux_kind<ViewRep>()},
    {"SPATIAL_INDEX", aux_kind<SpatialIndex>()},
    {"LAYERFILTER", aux_kind<LayerFilter>()},
    {"PARTIAL_VIEWING_INDEX", aux_kind<PartialViewingIndex>()},
    {"VBA_PROJECT", aux_kind<VbaProjectObject>()},
    {"SECTION_MANAGER", aux_kind<SectionManager>()},
    {"SECTION_SETTINGS", aux_kind<SectionSettings>()},
    {"LIGHTLIST", aux_kind<LightList>()},
    {"SUN", aux_kind<Sun>()},
    {"RENDERSETTINGS", aux_kind<RenderSettings>()},
    {"MENTALRAYRENDERSETTINGS", aux_kind<MentalRayRenderSettings>()},
    {"RAPIDRTRENDERSETTINGS", aux_kind<RapidRtRenderSettings>()},
    {"GRADIENT_BACKGROUND", aux_kind<GradientBackground>()},
    {"GROUND_PLANE_BACKGROUND", aux_kind<GroundPlaneBackground>()},
    {"IBL_BACKGROUND", aux_kind<IblBackground>()},
    {"RAPIDRTRENDERENVIRONMENT", aux_kind<IblBackground>()},
    {"IMAGE_BACKGROUND", aux_kind<ImageBackground>()},
    {"SKYLIGHT_BACKGROUND", aux_kind<SkylightBackground>()},
    {"SOLID_BACKGROUND", aux_kind<SolidBackground>()},
    {"RENDERENTRY", aux_kind<RenderEntry>()},
    {"RENDERENVIRONMENT", aux_kind<RenderEnvironment>()},
    {"RENDERGLOBAL", aux_kind<RenderGlobal>()},
    {"MOTIONPATH", aux_kind<MotionPath>()},
    {"ACDBMOTIONPATH", aux_kind<MotionPath>()},
    {"CURVEPATH", aux_kind<CurvePath>()},
    {"ACDBCURVEPATH", aux_kind<CurvePath>()},
    {"POINTPATH", aux_kind<PointPath>()},
    {"ACDBPOINTPATH", aux_kind<PointPath>()},
    {"TVDEVICEPROPERTIES", aux_kind<TvDeviceProperties>()},
    {"POINTCLOUDDEF", aux_kind<PointCloudDef>()},
    {"ACDBPOINTCLOUDDEF", aux_kind<PointCloudDef>()},
    {"POINTCLOUDDEFEX", aux_kind<PointCloudDefEx>()},
    {"ACDBPOINTCLOUDDEFEX", aux_kind<PointCloudDefEx>()},
    {"POINTCLOUDDEF_REACTOR", aux_kind<PointCloudDefReactor>()},
    {"ACDBPOINTCLOUDDEF_REACTOR", aux_kind<PointCloudDefReactor>()},
    {"POINTCLOUDDEF_REACTOR_EX", aux_kind<PointCloudDefReactorEx>()},
    {"ACDBPOINTCLOUDDEF_REACTOR_EX", aux_kind<PointCloudDefReactorEx>()},
    {"POINTCLOUDCOLORMAP", aux_kind<PointCloudColorMap>()},
    {"ACDBPOINTCLOUDCOLORMAP", aux_kind<PointCloudColorMap>()},
    {"NAVISWORKSMODELDEF", aux_kind<NavisworksModelDef>()},
    {"COORDINATION_MODEL_DEFINITION", aux_kind<NavisworksModelDef>()},
    {"CONTEXTDATAMANAGER", aux_kind<ContextDataManager>()},
    {"SUNSTUDY", aux_kind<SunStudy>()},
    {"DATATABLE", aux_kind<DataTable>()},
    {"ACDBDATATABLE", aux_kind<DataTable>()},
    {"DATALINK", aux_kind<DataLink>()},
    {"GEOMAPIMAGE", aux_kind<GeomapImage>()},
    {"DETAILVIEWSTYLE", aux_kind<DetailViewStyle>()},
    {"ACDBDETAILVIEWSTYLE", aux_kind<DetailViewStyle>()},
    {"SECTIONVIEWSTYLE", aux_kind<SectionViewStyle>()},
    {"ACDBSECTIONVIEWSTYLE", aux_kind<SectionViewStyle>()},
    {"ACMECOMMANDHISTORY", aux_kind<AcmeCommandHistory>()},
    {"ACMESCOPE", aux_kind<AcmeScope>()},
    {"ACMESTATEMGR", aux_kind<AcmeStateManager>()},
    {"CSACDOCUMENTOPTIONS", aux_kind<CsacDocumentOptions>()},
    {"ACDBVIEWREPSOURCEMGR", aux_kind<ViewRepSourceManager>()},
    {"ACDBVIEWREPSTANDARD", aux_kind<ViewRepStandard>()},
    {"ACDBVIEWREPORIENTATIONDEF", aux_kind<ViewRepOrientationDef>()},
    {"ACDBVIEWREPORIENTATION", aux_kind<ViewRepOrientation>()},
    {"ACDBVIEWREPSECTIONDEFINITION", aux_kind<ViewRepSectionDefinition>()},
    {"ACDBSYMODELSPACEVIEWSELSET", aux_kind<ViewRepModelSpaceViewSelSet>()},
    {"ACDBVIEWREPMODELSPACESOURCE", aux_kind<ViewRepModelSpaceSource>()},
}};

// The kinds without fields of their own, default-constructed by their position.
template <std::size_t I = 0>
AuxiliaryData default_of_kind(std::size_t kind) {
    // Ends the recursion one past the last alternative, so a position outside the variant gives
    // the unrecognised kind. The test has to be made at compile time, since the branch below would
    // not compile for that index.
    if constexpr (I == std::variant_size_v<AuxiliaryVariant>) {
        return UnrecognisedAuxiliary{};
    } else {
        // Compares the runtime position with the compile-time index step by step: for kind 2 the
        // calls for 0 and 1 pass it on and the call for 2 constructs the value.
        if (kind == I) return AuxiliaryData(std::in_place_index<I>);
        return default_of_kind<I + 1>(kind);
    }
}

}  // namespace

// The match ignores letter case, so "Sun" and "SUN" find the same entry. A name outside the table
// gets the position of the unrecognised kind, which is a valid kind and not an error.
std::size_t dxf_auxiliary_kind_of_name(std::string_view name) {
    const std::string upper = platform::to_upper(name);
    for (const AuxiliaryName& entry : AUXILIARY_KINDS) {
        if (entry.name == upper) return entry.kind;
    }
    return aux_kind<UnrecognisedAuxiliary>();
}

// Works in two passes: first all pairs of the record are collected, then the fields are taken from
// the queues. A kind's reader can therefore take codes in its own order, whatever their order
// across codes in the file.
Result<AuxiliaryObject> dxf_read_object_auxiliary(DxfPairReader& reader, std::string_view name) {
    AuxiliaryObject object;
    // Keeps the spelling the caller passed in, also for names that are not recognised.
    object.name = std::string(name);
    AuxiliaryValues v;
    DxfQueuedObjectCommon common;
    std::size_t pair_count = 0;
    DxfRecordFrame frame(reader);
    auto read = dxf_for_each_record_pair(frame, [&](DxfPair& pair) {
        // Counts the pairs that the common part takes as well, so the padding budget reflects the
        // whole record.
        ++pair_count;
        // The common part is offered the pair first, and what it declines is queued under the
        // subclass marker it holds at that moment. The marker must therefore be read after the
        // offer, not before.
        if (!common.take(object.common, pair)) v.values.push(common.subclass, pair.code, pair.text);
    });
    // A read error discards everything collected so far; no partial object is returned.
    if (!read) return std::move(read).error();
    // Has to precede the family readers. The budget starts at 0, and with that a list would end at
    // its first element without a value.
    v.set_pair_count(pair_count);

    const std::size_t kind = dxf_auxiliary_kind_of_name(name);
    // The families are asked in turn until one knows the kind. The later calls are skipped once
    // there is a result, so the values are consumed by one family only.
    std::optional<AuxiliaryData> data = dxf_read_render_sun_kind(v, kind);
    if (!data) data = dxf_read_pointcloud_section_kind(v, kind);
    if (!data) data = dxf_read_view_rep_kind(v, kind);
    if (!data) data = dxf_read_data_path_kind(v, kind);
    // Reached by kinds that no family reads, the unrecognised kind among them if no family claims
    // it. The object then keeps its name and common data beside a default value.
    if (!data) data = default_of_kind(kind);
    *object.data = std::move(*data);
    return object;
}

}  // namespace cad
