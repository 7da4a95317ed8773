/*
 * Decodes a run of catalogued records into one fragment of the document, containing the faults of
 * single records. A record is read at its offset, classed as entity or object and dispatched
 * inside a guarded call, up to which errors are thrown. Entities try their special codes, the
 * registry's arms, the class names and last the unknown entity; objects file their side data and
 * then a model object. Children and owners are separate records, so vertices, attributes and
 * SEQENDs are filed by owner for a later join. After a fault the record is read afresh and kept as
 * bytes.
 */
#include "core/dwg/object_reader/record_dispatch.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/dwg/object_reader/class_object_chain.h"
#include "core/dwg/object_reader/dynamic_block/dynamic_block_object.h"
#include "core/dwg/object_reader/entities/proxy_section_symbol.h"
#include "core/dwg/object_reader/objects/unparsed_capture.h"
#include "core/dwg/object_reader/tables/entry_flags.h"
#include "core/model/entities/block_refs.h"
#include "core/model/entities/modeler.h"
#include "core/model/objects/layout.h"
#include "core/model/objects/simple_objects.h"
#include "core/model/objects/xrecord_kinds.h"
#include "core/model/reader_lookups.h"
#include "core/model/sort_entities_table.h"

namespace cad {

namespace {

// A local static is built on first use, and the language makes that first use safe between
// threads, so the lock does not depend on the order in which globals are built.
std::mutex& fault_hook_mutex() {
    static std::mutex mutex;
    return mutex;
}

// The hook itself is not atomic: it is read and replaced only with fault_hook_mutex held.
DwgFaultHook& fault_hook() {
    static DwgFaultHook hook;
    return hook;
}

// Whether a hook is set, read without the lock.
std::atomic<bool> fault_hook_present{false};

// The arm a test put in place of the registry's for one code.
std::atomic<std::uint32_t> overridden_code{0xFFFFFFFFU};
// Null while no override is set. The arm and the code are two separate atomics, so their order of
// writing and reading matters: the setter writes the arm first, and arm_of reads the code first.
std::atomic<DwgEntityArm> overriding_arm{nullptr};

// The override wins when its code matches and its arm is not null; otherwise the registry's arm is
// given, or null for a code without a decoder. An override therefore also works for a code the
// registry does not know.
DwgEntityArm arm_of(const DwgDecoderEntry* decoder, DwgTypeCode code) {
    if (overridden_code.load(std::memory_order_acquire) == code)
        if (DwgEntityArm arm = overriding_arm.load(std::memory_order_acquire)) return arm;
    return decoder ? decoder->arm : nullptr;
}

// ---- Entities ----------------------------------------------------------------------------------

// The model's common data of an entity record: the owner by the entity mode, the layer and
// linetype names by handle, and the extended data decoded (its raw blocks go with the record).
EntityCommon entity_common_of(DwgEntityCommonData& data, const DwgChunkContext& context) {
    // This moves the common data out of the record's, so it can be called once for a record, and
    // whatever is still needed from data.common must be copied before. The layer and the extended
    // data are separate members and remain readable below.
    EntityCommon common = std::move(data.common);
    if (context.xdata) dwg_decode_entity_xdata(common, data.extended_data, *context.xdata);
    // Mode 1 gives the paper space, 2 the model space and 3 no owner. Any other value, or no mode
    // at all, leaves the owner that was read from the record.
    if (common.space) {
        switch (*common.space) {
            case 1:
                common.owner = context.paper_space;
                break;
            case 2:
                common.owner = context.model_space;
                break;
            case 3:
                common.owner = 0;
                break;
            default:
                break;
        }
    }
    // A layer handle without a name falls back to layer "0".
    common.layer = dwg_name_by_handle(context.names->layer_names, data.layer, "0");
    const std::optional<Handle>& linetype = common.extras.value().rare->linetype_handle;
    // The handle is looked up only when the common data has no linetype name yet. A handle that
    // names nothing gives an empty text, and the linetype is then left as it was.
    if (common.linetype.value().empty() && linetype && *linetype != 0) {
        std::string name = dwg_name_by_handle(context.names->linetype_names, *linetype, "");
        if (!name.empty()) common.linetype = std::move(name);
    }
    return common;
}

// The first name found wins: the DXF name of the drawing's class, then the registry's, then one
// made from the number. The number is written as a signed 16-bit value, so code 65535 ends in -1.
std::string unknown_entity_name(const DwgChunkContext& context, DwgTypeCode code) {
    if (const auto found = context.class_dxf_names->find(code);
        found != context.class_dxf_names->end() && !found->second.empty())
        return found->second;
    if (const DwgDecoderEntry* entry = dwg_find_decoder(code); entry && !entry->dxf_name.empty())
        return std::string(entry->dxf_name);
    return "DWG_TYPE_" + std::to_string(static_cast<std::int16_t>(code));
}

// Gathers what an arm needs beside the streams and the common data. The class name is looked up by
// the type stored in the record, not by the type code, and stays at its default when the drawing
// has no such class.
DwgEntityArmContext arm_context_of(const DwgChunkContext& context, const DwgRecordCatalogEntry& entry,
                                   const DwgStreamSet& streams) {
    DwgEntityArmContext arm_context;
    arm_context.family = dwg_stream_family(streams);
    arm_context.version = context.version;
    arm_context.names = context.names;
    if (const auto found = context.class_dxf_names->find(entry.stored_type);
        found != context.class_dxf_names->end())
        arm_context.class_dxf_name = found->second;
    arm_context.photometric_lighting = context.photometric_lighting;
    return arm_context;
}

// Files a built entity: ATTRIBs under their owner, POLYLINE headers apart for their vertices,
// everything else into the entity list. The owner is the one read from the record (0 unless the
// entity mode is 0).
void file_entity(DwgDocumentFragment& fragment, DwgTypeCode code, Handle read_owner, Entity&& entity) {
    switch (code) {
        case 2:
            // Only a real Attribute can be filed by owner. An arm that built something else for
            // this code falls through to the entity list, so the entity is not lost.
            if (auto* attribute = std::get_if<Attribute>(&entity.as_variant())) {
                fragment.attributes_by_owner[read_owner].push_back(std::move(*attribute));
                return;
            }
            break;
        case 15:
        case 16:
        case 29:
        case 30: {
            // The registry's polyline arms go through decode_polyline_header, so these codes come
            // here only from an override, and the header is held with no named vertices. The
            // handle is taken out before the entity is moved.
            const Handle handle = entity_common_of(entity).handle;
            fragment.held_polylines.push_back({handle, std::move(entity), {}});
            return;
        }
        default:
            break;
    }
    new_entity_node(fragment.entities, std::move(entity), fragment.node_filler);
}

// An INSERT or MINSERT, with the ATTRIB and SEQEND records it names kept for the join.
void decode_block_reference(const DwgChunkContext& context, const DwgRecordCatalogEntry& entry,
                            DwgStreamSet& streams, DwgEntityCommonData& data, DwgDocumentFragment& fragment) {
    // The arm fills this with the handles of the attributes and the SEQEND while it builds the
    // entity, so it can be judged only after the call.
    DwgOwnedHandles owned;
    const DwgEntityArmContext arm_context = arm_context_of(context, entry, streams);
    // Only the chosen branch is evaluated, so the common data is moved out once although both
    // branches name it.
    Result<Entity> built =
        entry.type_code == 7 ? dwg_insert_arm(streams, entity_common_of(data, context), arm_context, owned)
                             : dwg_minsert_arm(streams, entity_common_of(data, context), arm_context, owned);
    // The error leaves as an exception, so the steps between here and the guarded call in
    // dwg_decode_record_contained need not pass it on. Nothing has been filed yet at this point.
    if (!built) throw std::move(built).error();
    // Taken before the entity is moved into the list. An insert without a handle, or one that
    // names no attribute and no SEQEND, gets no entry for the join; a second insert with the same
    // handle replaces the entry of the first.
    const Handle handle = entity_common_of(*built).handle;
    if (handle != 0 && (!owned.members.empty() || owned.seqend != 0))
        fragment.owned_by_insert.insert_or_assign(handle, std::move(owned));
    new_entity_node(fragment.entities, std::move(*built), fragment.node_filler);
}

// A POLYLINE header, kept apart with the VERTEX and SEQEND records it names.
void decode_polyline_header(const DwgChunkContext& context, const DwgRecordCatalogEntry& entry,
                            DwgStreamSet& streams, DwgEntityCommonData& data, DwgDocumentFragment& fragment) {
    using NamingArm =
        Result<Entity> (*)(DwgStreamSet&, EntityCommon&&, const DwgEntityArmContext&, DwgOwnedHandles&);
    // Code 15 has no case below and keeps this 2D arm. The four arms share one signature, so the
    // call further down is written once.
    NamingArm arm = &dwg_polyline_2d_arm;
    switch (entry.type_code) {
        case 16:
            arm = &dwg_polyline_3d_arm;
            break;
        case 29:
            arm = &dwg_polyline_pface_arm;
            break;
        case 30:
            arm = &dwg_polyline_mesh_arm;
            break;
        default:
            break;
    }
    DwgOwnedHandles owned;
    Result<Entity> built =
        arm(streams, entity_common_of(data, context), arm_context_of(context, entry, streams), owned);
    if (!built) throw std::move(built).error();
    // The handle is read before the entity is moved. Unlike an insert's, the owned handles are
    // kept even when empty, because they travel with the held header.
    const Handle handle = entity_common_of(*built).handle;
    fragment.held_polylines.push_back({handle, std::move(*built), std::move(owned)});
}

// What the class-name arm makes of an entity record of a class it knows by name.
enum class ClassEntityArm : std::uint8_t {
    Captured,           // the record's data kept as captured
    GripByName,         // a parameter or grip entity without data
    AngularConstraint,  // read as a dynamic-block element
    ViewBorder,
    SectionSymbol,
    ObjectFormat,
    LayoutPrintConfig,
};

// The application class names the arm knows, compared exactly.
constexpr std::pair<std::string_view, ClassEntityArm> CLASS_ENTITY_ARMS[] = {
    {"PtDbWall", ClassEntityArm::Captured},
    {"mcsDbObject", ClassEntityArm::Captured},
    {"mcsDbObjectLevelMark", ClassEntityArm::Captured},
    {"mcsDbObjectNotePosition", ClassEntityArm::Captured},
    {"mcsDbObjectRelationMark", ClassEntityArm::Captured},
    {"AcDbProxyEntityWrapper", ClassEntityArm::Captured},
    {"AcDbBlockXYGripEntity", ClassEntityArm::GripByName},
    {"AcDbBlockFlipGripEntity", ClassEntityArm::GripByName},
    {"AcDbBlockPolarGripEntity", ClassEntityArm::GripByName},
    {"AcDbBlockLinearGripEntity", ClassEntityArm::GripByName},
    {"AcDbBlockRotationGripEntity", ClassEntityArm::GripByName},
    {"AcDbBlockVisibilityGripEntity", ClassEntityArm::GripByName},
    {"AcDbBlockXYParameterEntity", ClassEntityArm::GripByName},
    {"AcDbBlockFlipParameterEntity", ClassEntityArm::GripByName},
    {"AcDbBlockPointParameterEntity", ClassEntityArm::GripByName},
    {"AcDbBlockLinearParameterEntity", ClassEntityArm::GripByName},
    {"AcDbBlockRotationParameterEntity", ClassEntityArm::GripByName},
    {"AcDbBlockAlignmentParameterEntity", ClassEntityArm::GripByName},
    {"AcDbBlockBasepointParameterEntity", ClassEntityArm::GripByName},
    {"AcDbBlockVisibilityParameterEntity", ClassEntityArm::GripByName},
    {"AcDbBlockAngularConstraintParameterEntity", ClassEntityArm::AngularConstraint},
    {"AcDbViewBorder", ClassEntityArm::ViewBorder},
    {"AcDbSectionSymbol", ClassEntityArm::SectionSymbol},
    {"mcsDbObjectFormat", ClassEntityArm::ObjectFormat},
    {"CAcLayoutPrintConfig", ClassEntityArm::LayoutPrintConfig},
};

// The dynamic-block name an angular constraint parameter entity record is read under.
constexpr std::string_view ANGULAR_CONSTRAINT_ENTITY_NAME = "BLOCKANGULARCONSTRAINTPARAMETERENTITY";

// Class names shorter or longer than every name the arm knows are not looked at.
constexpr std::size_t CLASS_ARM_SHORTEST_NAME = 8;
// The two bounds come from the table: PtDbWall has 8 characters and
// AcDbBlockAngularConstraintParameterEntity has 41. A new name outside them needs the bound moved
// too, or it is turned away before the table is searched.
constexpr std::size_t CLASS_ARM_LONGEST_NAME = 41;

// None tells the caller that the class is not one of the table's. The length test settles most
// foreign names without a comparison; the rest are compared one by one, with upper and lower case
// distinct.
std::optional<ClassEntityArm> class_entity_arm(std::string_view class_name) {
    if (class_name.size() < CLASS_ARM_SHORTEST_NAME || class_name.size() > CLASS_ARM_LONGEST_NAME)
        return std::nullopt;
    for (const auto& [name, arm] : CLASS_ENTITY_ARMS)
        if (name == class_name) return arm;
    return std::nullopt;
}

// A missing map and a missing code give the same null. The pointer leads into the map, so it holds
// only as long as the entry does.
const std::string* class_map_entry(const std::unordered_map<std::uint16_t, std::string>* map,
                                   DwgTypeCode code) {
    if (!map) return nullptr;
    const auto found = map->find(code);
    return found != map->end() ? &found->second : nullptr;
}

// The class-name arm of an entity record that no decoder took: files the entity the record's class
// name selects and returns true, or returns true having filed nothing (a parameter or grip class
// whose DXF name names no kind), or returns false for the unknown-entity fallback.
bool decode_class_entity(const DwgChunkContext& context, const DwgRecordCatalogEntry& entry,
                         DwgStreamSet& streams, DwgEntityCommonData& data, DwgDocumentFragment& fragment) {
    const std::string* class_name = class_map_entry(context.class_names, entry.type_code);
    if (!class_name) return false;
    const std::optional<ClassEntityArm> arm = class_entity_arm(*class_name);
    // The false returns come before the streams are read further and before the common data is
    // moved, so the caller can still build the unknown entity from both.
    if (!arm) return false;
    // The cases call this last, after the reads that may throw, so a fault while reading leaves no
    // half-built entity in the list.
    const auto file = [&](Entity&& entity) {
        new_entity_node(fragment.entities, std::move(entity), fragment.node_filler);
    };
    switch (*arm) {
        case ClassEntityArm::Captured: {
            // The record's data kept as captured, under the DXF name (the class name without one).
            const std::string* dxf_name = class_map_entry(context.class_dxf_names, entry.type_code);
            // The common data has been read, so the main stream stands at the class's own data and
            // the capture takes what follows. The entry's handle is the base for references stored
            // relative to the record.
            UnparsedRecord capture = capture_unparsed_record(streams, entry.handle);
            RegisteredClassEntity captured;
            captured.payload.class_name = *class_name;
            captured.payload.second_name = dxf_name && !dxf_name->empty() ? *dxf_name : *class_name;
            captured.payload.data = std::move(capture.payload);
            // Only the handles are kept from the captured pairs; their reference kinds are
            // dropped.
            captured.handles.reserve(capture.references.size());
            for (const auto& reference : capture.references)
                captured.handles.push_back(reference.first);
            file(Entity(ExtendedEntity{
                entity_common_of(data, context),
                ExtendedEntityData(std::in_place_type<RegisteredClassEntity>, std::move(captured))}));
            return true;
        }
        case ClassEntityArm::AngularConstraint: {
            std::optional<DynamicBlockData> read =
                dwg_read_dynamic_block_object(streams, ANGULAR_CONSTRAINT_ENTITY_NAME);
            // Two failures meet in this null: the reader gave nothing, or it gave a dynamic-block
            // object of another type.
            auto* parameter = read ? std::get_if<BlockAngularConstraintParameterEntity>(&*read) : nullptr;
            if (!parameter) return true;  // not taken: the record makes no entity
            ParameterGripEntity grip;
            grip.kind = ParameterGripKind::AngularConstraintParameterEntity;
            grip.angular.emplace(dwg_angular_constraint_parameter_of(std::move(parameter->parameter)));
            file(Entity(ExtendedEntity{
                entity_common_of(data, context),
                ExtendedEntityData(std::in_place_type<ParameterGripEntity>, std::move(grip))}));
            return true;
        }
        case ClassEntityArm::GripByName: {
            const std::string* dxf_name = class_map_entry(context.class_dxf_names, entry.type_code);
            // Both choices are strings that outlive the block, so the reference binds without a
            // copy. An empty DXF name counts as none, and the class name is then tried for a kind.
            const std::string& name = dxf_name && !dxf_name->empty() ? *dxf_name : *class_name;
            const std::optional<ParameterGripKind> kind = parameter_grip_entity_kind(name);
            if (!kind) return true;  // no kind of that name: the record makes no entity
            ParameterGripEntity grip;
            grip.kind = *kind;
            file(Entity(ExtendedEntity{
                entity_common_of(data, context),
                ExtendedEntityData(std::in_place_type<ParameterGripEntity>, std::move(grip))}));
            return true;
        }
        case ClassEntityArm::ViewBorder: {
            // The decoder reads only the view's own data; the common data, read before the
            // dispatch, is put in afterwards and replaces whatever the decoder left there.
            DrawingView view = decode_view_border(streams);
            view.common = entity_common_of(data, context);
            file(Entity(std::move(view)));
            return true;
        }
        case ClassEntityArm::SectionSymbol: {
            // A section symbol that cannot be decoded still makes an entity: the default line with
            // the record's own common data.
            SectionLine line = decode_section_symbol(streams).value_or(default_section_line());
            line.common = entity_common_of(data, context);
            file(Entity(std::move(line)));
            return true;
        }
        case ClassEntityArm::ObjectFormat: {
            RawRecordEntity raw;
            // The record is kept undecoded. The size below is the header's bit count for the
            // handle stream, not the length of these bytes.
            raw.bytes = dwg_copy_main_stream_bytes(streams);
            raw.size = streams.header.handle_stream_bits;
            raw.version = static_cast<std::uint8_t>(context.version);
            file(Entity(
                ExtendedEntity{entity_common_of(data, context),
                               ExtendedEntityData(std::in_place_type<RawRecordEntity>, std::move(raw))}));
            return true;
        }
        case ClassEntityArm::LayoutPrintConfig: {
            LayoutPrintConfigEntity config;
            // The two values stand one after the other in the stream, so the order of these
            // statements decides which is which. Each is kept as a signed 16-bit number.
            config.value_1 = static_cast<std::int16_t>(dwg_read_bit_short(streams.main));
            config.value_2 = static_cast<std::int16_t>(dwg_read_bit_short(streams.main));
            file(Entity(
                ExtendedEntity{entity_common_of(data, context),
                               ExtendedEntityData(std::in_place_type<LayoutPrintConfigEntity>, config)}));
            return true;
        }
    }
    // Each enumerator's case returns true, so this is reached only by a value outside the
    // enumeration.
    return false;
}

// The order of the attempts matters: fixed codes first, then vertex decoders, then the arm, then
// the class name, and the unknown entity when none took the record. Each attempt that takes the
// record returns, so the common data is moved out by one of them only.
void decode_entity(const DwgChunkContext& context, const DwgRecordCatalogEntry& entry, DwgStreamSet& streams,
                   DwgDocumentFragment& fragment, const DwgDecoderEntry* decoder) {
    // This must be the first read: it leaves the main stream at the entity's own data, where the
    // arms go on.
    DwgEntityCommonData data = dwg_read_entity_common(streams, static_cast<std::int16_t>(entry.type_code));
    // VERTEX, ATTRIB and SEQEND records are filed under the owner the record names, whatever its
    // mode (0 when it names none); their POLYLINE or INSERT may name them too.
    const Handle read_owner = data.common.owner;
    switch (entry.type_code) {
        // Only the name is read from the record here; the base point is set to the origin.
        case 4: {
            std::string name = dwg_read_set_text(streams);
            Block block = new_block_entity(std::move(name), Point3{});
            block.common = entity_common_of(data, context);
            new_entity_node(fragment.entities, Entity(std::move(block)), fragment.node_filler);
            return;
        }
        // Beyond the common data nothing is read for a block's end.
        case 5: {
            BlockEnd end = default_block_end();
            end.common = entity_common_of(data, context);
            new_entity_node(fragment.entities, Entity(std::move(end)), fragment.node_filler);
            return;
        }
        case 6:
            // A SEQEND makes no entity: its owner keeps the link.
            fragment.seqends_by_owner[read_owner] = data.common.handle;
            // Under key 0 the map holds just the last SEQEND without an owner, since each
            // overwrites the one before; the list keeps them all.
            if (read_owner == 0) fragment.seqends_without_owner.push_back(data.common.handle);
            return;
        case 7:
        case 8:
            // This path calls the registry's insert arms directly, to get at the owned handles.
            // When an override is in force the comparison fails, and the code goes on to the
            // general arm call below, which runs the override.
            if (decoder && arm_of(decoder, entry.type_code) == decoder->arm) {
                decode_block_reference(context, entry, streams, data, fragment);
                return;
            }
            break;
        case 15:
        case 16:
        case 29:
        case 30:
            // The same test as for inserts: an overridden polyline code skips the header path, and
            // its entity is held by file_entity instead.
            if (decoder && arm_of(decoder, entry.type_code) == decoder->arm) {
                decode_polyline_header(context, entry, streams, data, fragment);
                return;
            }
            break;
        default:
            break;
    }
    // A decoder with a vertex function makes a vertex record, not an entity. It is filed under the
    // owner read at the start, because the entity mode may have changed the one in the common
    // data.
    if (decoder && decoder->vertex) {
        Result<DwgVertexRecord> vertex = decoder->vertex(streams, entity_common_of(data, context),
                                                         arm_context_of(context, entry, streams));
        if (!vertex) throw std::move(vertex).error();
        fragment.vertex_records_by_owner[read_owner].push_back(std::move(*vertex));
        return;
    }
    // Null here means that neither an override nor the registry has an arm for the code, and the
    // class name decides next.
    if (const DwgEntityArm arm = arm_of(decoder, entry.type_code)) {
        Result<Entity> built =
            arm(streams, entity_common_of(data, context), arm_context_of(context, entry, streams));
        if (!built) throw std::move(built).error();
        file_entity(fragment, entry.type_code, read_owner, std::move(*built));
        return;
    }
    // True also covers records that were recognised but make no entity, so those do not turn into
    // unknown ones.
    if (decode_class_entity(context, entry, streams, data, fragment)) return;
    UnknownEntity unknown = default_unknown_entity(unknown_entity_name(context, entry.type_code));
    unknown.common = entity_common_of(data, context);
    // The whole main stream is copied with the type code and the version beside it, so the entity
    // carries its record's data although nothing decoded it.
    unknown.dwg_bytes = dwg_copy_main_stream_bytes(streams);
    unknown.dwg_value = streams.header.handle_stream_bits;
    unknown.dwg_type_code = entry.type_code;
    unknown.dwg_code = static_cast<std::uint8_t>(context.version);
    new_entity_node(fragment.entities, Entity(std::move(unknown)), fragment.node_filler);
}

// ---- Objects -----------------------------------------------------------------------------------

ObjectCommon object_common_of(const DwgObjectCommonData& data, Handle handle) {
    // A copy, so the record's data stays whole for the caller. The handle of the catalogue entry
    // replaces the one that was read.
    ObjectCommon common = data.common;
    common.handle = handle;
    return common;
}

// The object path's side data, filed before the object itself.
void file_side_data(const DwgObjectCommonData& data, DwgDocumentFragment& fragment) {
    // Each list gets an entry only when the record has something for it, so a record without
    // extended data, dictionary or reactors leaves no trace here.
    const Handle own = data.common.handle;
    if (!data.extended_data.empty()) fragment.object_xdata.emplace_back(own, data.extended_data);
    if (data.common.xdictionary) fragment.extension_dictionaries.emplace_back(own, *data.common.xdictionary);
    if (!data.common.reactors.empty()) fragment.object_reactors.emplace_back(own, data.common.reactors);
}

// Layouts and page setups share these fields. With convert false the coded numbers are only
// narrowed to 16 bits; with convert true they are brought into range and the plot window's corners
// are put in order.
PlotSettingsPart plot_settings_part(const DecodedPlotSettings& d, const DwgNameIndex& names, bool convert) {
    PlotSettingsPart p;
    p.page_setup_name = d.page_setup_name;
    p.printer_config_name = d.printer_name;
    p.paper_size = d.paper_size_name;
    p.plot_view_name = d.plot_view_name;
    // The stored name wins. The handle is looked up only when the name is empty, and a handle
    // without a view leaves it empty.
    if (p.plot_view_name.empty() && d.plot_view != 0)
        p.plot_view_name = dwg_name_by_handle(names.view_names, d.plot_view, "");
    p.current_style_sheet = d.style_sheet_name;
    p.margin_left = d.left_margin;
    p.margin_bottom = d.bottom_margin;
    p.margin_right = d.right_margin;
    p.margin_top = d.top_margin;
    p.paper_width = d.paper_width;
    p.paper_height = d.paper_height;
    p.plot_origin = Point2{d.plot_origin_x, d.plot_origin_y};
    p.real_world_units = d.real_world_units;
    p.drawing_units = d.drawing_units;
    p.scale_factor = d.scale_factor;
    p.paper_image_origin = Point2{d.image_origin_x, d.image_origin_y};
    p.plot_flags = layout_flags_from_bits(d.plot_layout_flags).first;
    p.plot_view_handle = d.plot_view;
    p.visual_style_handle = d.visual_style;
    p.shade_plot_custom_resolution = static_cast<std::int16_t>(d.shade_plot_custom_dpi);
    // The layout path ends here with the window's corners as stored, even when the first lies
    // above the second.
    if (!convert) {
        p.plot_window_lower_left = Point2{d.window_min_x, d.window_min_y};
        p.plot_window_upper_right = Point2{d.window_max_x, d.window_max_y};
        p.paper_units = static_cast<std::int16_t>(d.paper_units);
        p.rotation = static_cast<std::int16_t>(d.plot_rotation);
        p.plot_type = static_cast<std::int16_t>(d.plot_type);
        p.standard_scale_type = static_cast<std::int16_t>(d.scale_type);
        p.shade_plot_mode = static_cast<std::int16_t>(d.shade_plot_mode);
        p.shade_plot_resolution_level = static_cast<std::int16_t>(d.shade_plot_resolution);
        return p;
    }
    // A NaN loses to the other number: a NaN and 5 give 5. Only two NaNs give NaN. Calling
    // std::min alone would make the result depend on which side the NaN is.
    const auto lower = [](double a, double b) {
        return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b);
    };
    const auto upper = [](double a, double b) {
        return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b);
    };
    // Each axis is sorted on its own. Stored corners (10, 2) and (4, 8) give a lower left of (4,
    // 2) and an upper right of (10, 8).
    p.plot_window_lower_left =
        Point2{lower(d.window_min_x, d.window_max_x), lower(d.window_min_y, d.window_max_y)};
    p.plot_window_upper_right =
        Point2{upper(d.window_min_x, d.window_max_x), upper(d.window_min_y, d.window_max_y)};
    // A number out of range falls back to a fixed one, not to the nearest: paper units 5 give 0,
    // rotation 7 gives 0, plot type 9 gives 4, shade mode 6 gives 0 and resolution level 8 gives
    // 2.
    p.paper_units = (d.paper_units == 1 || d.paper_units == 2) ? static_cast<std::int16_t>(d.paper_units) : 0;
    p.rotation = d.plot_rotation <= 3 ? static_cast<std::int16_t>(d.plot_rotation) : 0;
    p.plot_type = d.plot_type <= 5 ? static_cast<std::int16_t>(d.plot_type) : 4;
    p.standard_scale_type = normalize_standard_scale_type(d.scale_type);
    p.shade_plot_mode = d.shade_plot_mode <= 3 ? static_cast<std::int16_t>(d.shade_plot_mode) : 0;
    p.shade_plot_resolution_level =
        d.shade_plot_resolution <= 5 ? static_cast<std::int16_t>(d.shade_plot_resolution) : 2;
    return p;
}

DictionaryEntries entries_of(const std::vector<std::pair<std::string, Handle>>& entries) {
    return DictionaryEntries(entries.begin(), entries.end());
}

// The model object of a decoded record; none when the payload has no object of its own.
std::optional<DocObject> object_of(const DwgChunkContext& context, DwgDecodedPayload& payload,
                                   const ObjectCommon& common, const ObjectCommon& plain,
                                   const DwgStreamSet& streams, DwgDocumentFragment& fragment) {
    // Each branch compiles only for its own payload type. The branches differ in which common data
    // they take: common is the full one, while plain carries only the handle and the owner. The
    // payload's members are moved out where possible, so it must not be used after the visit.
    return std::visit(
        [&](auto& d) -> std::optional<DocObject> {
            using T = std::decay_t<decltype(d)>;
            if constexpr (std::is_same_v<T, DecodedDictionary>) {
                Dictionary o;
                o.common = plain;
                o.entries = entries_of(d.entries);
                o.cloning = static_cast<std::int16_t>(d.cloning);
                o.hard_owner = d.hard_owner;
                return DocObject(std::move(o));
            } else if constexpr (std::is_same_v<T, DecodedDictionaryWithDefault>) {
                DictionaryWithDefault o;
                o.common = plain;
                o.entries = entries_of(d.entries);
                o.cloning = static_cast<std::int16_t>(d.cloning);
                o.hard_owner = d.hard_owner;
                o.default_entry = d.default_entry;
                return DocObject(std::move(o));
            } else if constexpr (std::is_same_v<T, DecodedDictionaryVar>) {
                // Built with an empty name, since the record holds only the value and the schema.
                DictionaryVariable o = new_dictionary_variable(d.value, "");
                o.common = plain;
                o.schema = d.schema;
                return DocObject(std::move(o));
            } else if constexpr (std::is_same_v<T, DecodedGroup>) {
                Group o;
                o.common = plain;
                o.description = std::move(d.description);
                o.entity_handles = std::move(d.entities);
                o.is_unnamed = d.unnamed != 0;
                o.is_selectable = d.selectable;
                return DocObject(std::move(o));
            } else if constexpr (std::is_same_v<T, DecodedXRecord>) {
                XRecord o;
                o.common = common;
                for (XRecordValue& value : d.entries)
                    o.values.push_back(std::move(value));
                // The references are kept apart from the parsed values, each as an item of group
                // code 330. An object-id value that took its handle from a reference therefore has
                // it in both lists.
                for (const XRecordReference& reference : d.references) {
                    XRecordValue value;
                    value.kind = xrecord_value_kind(330);
                    value.code = 330;
                    value.value = reference.handle;
                    o.handle_items.emplace_back(reference.handle, std::move(value));
                }
                // Values 0 to 5 are kept and anything higher becomes 0, so 9 gives 0.
                o.cloning = d.cloning < 6 ? static_cast<std::int16_t>(d.cloning) : 0;
                // This is the copy of the main stream, not the data block that the decoder cut out
                // of it.
                o.raw_data = dwg_copy_main_stream_bytes(streams);
                return DocObject(std::move(o));
            } else if constexpr (std::is_same_v<T, DecodedLayout>) {
                Layout o = default_layout_object(d.name);
                o.common = common;
                // A layout keeps its plot numbers as stored; the page setup below has them
                // converted.
                o.plot_settings = plot_settings_part(d.plot_settings, *context.names, false);
                LayoutSettings s;
                s.limits_min = d.limits_min;
                s.limits_max = d.limits_max;
                s.insertion_base = d.insertion_base;
                s.ucs_origin = d.ucs_origin;
                s.ucs_x_axis = Point3{d.ucs_x_axis.x, d.ucs_x_axis.y, d.ucs_x_axis.z};
                s.ucs_y_axis = Point3{d.ucs_y_axis.x, d.ucs_y_axis.y, d.ucs_y_axis.z};
                s.elevation = d.elevation;
                s.extents_min = d.extents_min;
                s.extents_max = d.extents_max;
                s.layout_flags = static_cast<std::int16_t>(d.flags);
                s.tab_order = static_cast<std::int16_t>(d.tab_order);
                s.ucs_orthographic_type = static_cast<std::int16_t>(d.orthographic_view_type);
                s.viewport_handles = std::move(d.viewports);
                s.block_record_handle = d.paper_space_block;
                s.last_active_viewport_handle = d.last_active_viewport;
                s.base_ucs_handle = d.base_ucs;
                s.named_ucs_handle = d.named_ucs;
                o.settings = std::move(s);
                return DocObject(std::move(o));
            } else if constexpr (std::is_same_v<T, DecodedPlotSettings>) {
                PlotSettings o = default_plot_settings_object(d.page_setup_name);
                o.common = common;
                o.plot_settings = plot_settings_part(d, *context.names, true);
                return DocObject(std::move(o));
            } else if constexpr (std::is_same_v<T, DecodedScale>) {
                Scale o = new_scale_object(d.name, d.paper_units, d.drawing_units);
                o.common = plain;
                o.is_unit_scale = d.unit_scale;
                return DocObject(std::move(o));
            } else if constexpr (std::is_same_v<T, DecodedDbColor>) {
                DbColor o;
                o.common = plain;
                o.color = d.color;
                o.color_name = std::move(d.color_name);
                o.book_name = std::move(d.book_name);
                return DocObject(std::move(o));
            } else if constexpr (std::is_same_v<T, DecodedImageDef>) {
                ImageDefinition o;
                o.common = plain;
                o.file_path = std::move(d.file_path);
                o.width_pixels = image_size_from_double(d.width);
                o.height_pixels = image_size_from_double(d.height);
                o.pixel_width = d.pixel_width;
                o.pixel_height = d.pixel_height;
                o.class_version = d.class_version;
                o.is_loaded = d.loaded;
                o.resolution_units = normalize_resolution_units(d.resolution_units);
                return DocObject(std::move(o));
            } else if constexpr (std::is_same_v<T, DecodedRasterVariables>) {
                RasterVariables o;
                o.common = plain;
                o.class_version = d.class_version;
                o.display_frame = static_cast<std::int16_t>(d.image_frame);
                o.display_quality = static_cast<std::int16_t>(d.image_quality);
                o.units = static_cast<std::int16_t>(d.units);
                return DocObject(std::move(o));
            } else if constexpr (std::is_same_v<T, DecodedSpatialFilter>) {
                SpatialFilter o;
                o.common = plain;
                for (const Point2& point : d.points)
                    o.boundary.push_back({point.x, point.y});
                o.normal = Point3{d.normal.x, d.normal.y, d.normal.z};
                o.origin = d.origin;
                o.display_boundary = d.display_boundary;
                o.front_clip = d.front_clip;
                o.back_clip = d.back_clip;
                SpatialFilterTransforms transforms;
                // The 12 numbers are three rows of four: row 1, column 2 is number 1 * 4 + 2 = 6.
                // The fourth row is not stored and stays as the matrix was built.
                const auto to_matrix = [](const std::array<double, 12>& v) {
                    Matrix4 m;
                    for (std::size_t r = 0; r < 3; ++r)
                        for (std::size_t c = 0; c < 4; ++c)
                            m(r, c) = v[r * 4 + c];
                    return m;
                };
                transforms.inverse_insert_transform = to_matrix(d.first_transform);
                transforms.clip_transform = to_matrix(d.second_transform);
                o.transforms = std::move(transforms);
                return DocObject(std::move(o));
            } else if constexpr (std::is_same_v<T, DecodedSortEntsTable>) {
                // The decoded pairs hold the sort handle first and the entity second, while the
                // insert takes the entity first; the loop below swaps them.
                SortEntitiesTable o = new_sort_entities_table();
                o.common = plain;
                for (const auto& [sort, entity] : d.entries)
                    sort_entities_insert(o, entity, sort);
                o.block_handle = d.block_owner;
                return DocObject(std::move(o));
            } else if constexpr (std::is_same_v<T, DecodedTableContent>) {
                return DocObject(dwg_table_content_object(std::move(d), common));
            } else if constexpr (std::is_same_v<T, DecodedMLineStyle>) {
                MLineStyle o =
                    mline_style_of(std::move(d), context.version, context.names->linetype_name_list,
                                   context.names->linetype_names);
                o.common = plain;
                return DocObject(std::move(o));
            } else if constexpr (std::is_same_v<T, DecodedMLeaderStyle>) {
                MLeaderStyle o = mleader_style_of(std::move(d));
                o.common = plain;
                return DocObject(std::move(o));
            } else if constexpr (std::is_same_v<T, VisualStyle>) {
                // The decoder already built the model object, so only the common data is put in.
                // The same holds for the other branches that move the payload whole.
                VisualStyle o = std::move(d);
                o.common = common;
                return DocObject(std::move(o));
            } else if constexpr (std::is_same_v<T, Material>) {
                Material o = std::move(d);
                o.common = common;
                return DocObject(std::move(o));
            } else if constexpr (std::is_same_v<T, GeoData>) {
                GeoData o = std::move(d);
                o.common = common;
                return DocObject(std::move(o));
            } else if constexpr (std::is_same_v<T, DecodedImageDefReactor>) {
                // The class version is read and not kept.
                ImageDefinitionReactor o;
                o.common = plain;
                return DocObject(std::move(o));
            } else if constexpr (std::is_same_v<T, DecodedWipeoutVariables>) {
                WipeoutVariables o;
                o.common = plain;
                o.display_frame = d.display_frame;
                return DocObject(std::move(o));
            } else if constexpr (std::is_same_v<T, DecodedUnderlayDefinition>) {
                UnderlayDefinition o;
                o.common = plain;
                o.kind = d.kind;
                o.file_name = std::move(d.file_name);
                o.item_name = std::move(d.item_name);
                return DocObject(std::move(o));
            } else if constexpr (std::is_same_v<T, TableStyle>) {
                TableStyle o = std::move(d);
                o.common = plain;
                return DocObject(std::move(o));
            } else if constexpr (std::is_same_v<T, Field>) {
                Field o = std::move(d);
                o.common = plain;
                // The side record copies from the field what a search by handle needs, and is
                // filed under the same handle. It has to be filled before the field is moved into
                // the result.
                FieldRecord side;
                side.evaluation_id = o.data->evaluator_id;
                side.code = o.data->field_code;
                side.child_handles = o.object_ids;
                side.handle = plain.handle;
                side.owner = plain.owner;
                fragment.fields.emplace_back(plain.handle, std::move(side));
                return DocObject(std::move(o));
            } else if constexpr (std::is_same_v<T, FieldList>) {
                FieldList o = std::move(d);
                o.common = plain;
                return DocObject(std::move(o));
            } else if constexpr (std::is_same_v<T, DecodedVbaProject>) {
                // An R13 or R14 drawing's project is not read: no object is filed.
                if (!d.project) return std::nullopt;
                AuxiliaryObject o;
                o.common = common;
                o.name = "VBA_PROJECT";
                o.data = AuxiliaryData(std::move(*d.project));
                return DocObject(std::move(o));
            } else if constexpr (std::is_same_v<T, DecodedBlockVisibilityParameter>) {
                BlockVisibilityParameter o = block_visibility_parameter_of(std::move(d));
                o.common = plain;
                // The fragment gets a copy here, because the parameter itself is moved into the
                // object list next.
                fragment.block_visibility_parameters.emplace_back(plain.handle, o);
                return DocObject(std::move(o));
            } else if constexpr (std::is_same_v<T, RepresentationData>) {
                // The link from this object to its block is filed beside the object, so it can be
                // found without opening the object's data.
                fragment.block_representations.emplace_back(plain.handle, d.block);
                DynamicBlockObject o;
                o.common = common;
                o.name = std::string(BLOCK_REPRESENTATION_DXF_NAME);
                o.class_name = std::string(BLOCK_REPRESENTATION_CLASS_NAME);
                o.data = DynamicBlockData(d);
                return DocObject(std::move(o));
            } else {
                // Table records never reach the object path.
                return std::nullopt;
            }
        },
        payload);
}

// The object path: the common data and its side data first, then the object of the code.
void decode_as_object(const DwgChunkContext& context, const DwgRecordCatalogEntry& entry,
                      DwgStreamSet& streams, DwgDocumentFragment& fragment, const DwgDecoderEntry* decoder) {
    // A code without a decoder has its common data read alone and arrives below as an unknown
    // record, where the switch on the code or the class path takes it.
    DwgRecordRef ref;
    ref.handle = entry.handle;
    ref.type_code = entry.type_code;
    ref.record_class = DwgRecordClass::Object;
    if (decoder) ref.dxf_name = decoder->dxf_name;
    const DwgRecordDecoder decode = decoder ? decoder->decode : &dwg_decode_common_only;
    Result<DwgDecodedRecord> decoded = decode(streams, ref);
    if (!decoded) throw decoded.error();
    if (auto* object = std::get_if<DwgDecodedObject>(&*decoded)) {
        file_side_data(object->common, fragment);
        // Two forms of the common data are made: plain with the handle and owner only, and framed
        // with all that was read. object_of picks one for each type. Both carry the catalogue's
        // handle.
        ObjectCommon plain{entry.handle, object->common.common.owner, {}, std::nullopt};
        const ObjectCommon framed = object_common_of(object->common, entry.handle);
        // A payload without an object of its own files nothing here, but its side data has been
        // filed above and stays.
        if (auto made = object_of(context, object->record, framed, plain, streams, fragment))
            fragment.objects.emplace_back(entry.handle, std::move(*made));
        return;
    }
    auto& unknown = std::get<DwgUnknownRecord>(*decoded);
    auto* common = std::get_if<DwgObjectCommonData>(&unknown.common);
    // Without common data there is no owner or handle to frame an object with, and the record
    // files nothing.
    if (!common) return;
    file_side_data(*common, fragment);
    const ObjectCommon framed = object_common_of(*common, entry.handle);
    // These codes are settled by number: three index objects that differ only in their kind, the
    // proxy and the placeholder. Everything else is left to the class path, which continues on the
    // same streams.
    switch (entry.type_code) {
        case 75:
        case 76:
        case 142: {
            IndexObject o;
            o.common = framed;
            // Nothing of the record's own data is read for these kinds; the code alone tells them
            // apart.
            if (entry.type_code == 75) {
                o.kind = IndexDummy{};
            } else if (entry.type_code == 76) {
                o.kind = IndexLongTransaction{};
            } else {
                o.kind = IndexObjectPtr{};
            }
            fragment.objects.emplace_back(entry.handle, DocObject(std::move(o)));
            return;
        }
        case 499:
            fragment.objects.emplace_back(
                entry.handle,
                dwg_build_proxy_object(decode_proxy_record(streams, dwg_stream_family(streams),
                                                           context.version, DwgProxyTextBits::WholeStream),
                                       ObjectCommon(framed)));
            return;
        case 80: {
            Placeholder o;
            // A placeholder keeps its handle and owner only, even though the full common data is
            // at hand.
            o.common = ObjectCommon{entry.handle, common->common.owner, {}, std::nullopt};
            fragment.objects.emplace_back(entry.handle, DocObject(std::move(o)));
            return;
        }
        default:
            dwg_decode_class_object(context, entry, streams, framed, fragment);
            return;
    }
}

// The sizes of the side records a record may add to, so that a record that faults leaves none.
struct FragmentSideSizes {
    std::size_t context_data_scales = 0;
    std::size_t linetype_definitions = 0;
    std::size_t linetype_components = 0;
    std::size_t view_representations = 0;
    std::size_t section_view_owners = 0;
    // The style is a single optional value and not a list, so whether it was there takes the place
    // of a size.
    bool section_view_style = false;
};

// The values fill the struct by position, so this order must follow the order of its members. Most
// are plain sizes, and two exchanged ones would compile and cut the wrong lists.
FragmentSideSizes side_sizes_of(const DwgDocumentFragment& f) {
    return {f.context_data_scales.size(),  f.linetype_definitions.size(), f.linetype_components.size(),
            f.view_representations.size(), f.section_view_owners.size(),  f.section_view_style.has_value()};
}

// Cutting back to the old size is enough for lists that grow at the end. The style is dropped only
// when there was none before the record, so one filed by an earlier record stays.
void restore_side_sizes(DwgDocumentFragment& f, const FragmentSideSizes& sizes) {
    f.context_data_scales.resize(sizes.context_data_scales);
    f.linetype_definitions.resize(sizes.linetype_definitions);
    f.linetype_components.resize(sizes.linetype_components);
    f.view_representations.resize(sizes.view_representations);
    f.section_view_owners.resize(sizes.section_view_owners);
    if (!sizes.section_view_style) f.section_view_style.reset();
}

std::string type_code_text(DwgTypeCode code) {
    return std::to_string(static_cast<std::int16_t>(code));
}

// A record that faulted after extraction stays in the drawing as an unknown record with its bytes,
// its common data read again from a fresh copy of its streams when that succeeds.
void keep_faulted_record(const DwgChunkContext& context, const DwgRecordCatalogEntry& entry,
                         DwgDocumentFragment& fragment, bool entity) {
    // Read again from the file, because the first set of streams has been moved on by the decoding
    // that failed. When even this read fails, nothing is kept.
    auto record = dwg_read_object_record(*context.reader, static_cast<std::uint64_t>(entry.offset));
    if (!record) return;
    DwgStreamSet& streams = record->streams;
    try {
        if (entity) {
            DwgEntityCommonData data =
                dwg_read_entity_common(streams, static_cast<std::int16_t>(entry.type_code));
            UnknownEntity unknown = default_unknown_entity(unknown_entity_name(context, entry.type_code));
            unknown.common = entity_common_of(data, context);
            // The catalogue's handle takes the place of the one in the common data, so the entity
            // is found under the handle the drawing lists it by.
            unknown.common.handle = entry.handle;
            unknown.dwg_bytes = dwg_copy_main_stream_bytes(streams);
            unknown.dwg_value = streams.header.handle_stream_bits;
            unknown.dwg_type_code = entry.type_code;
            unknown.dwg_code = static_cast<std::uint8_t>(context.version);
            new_entity_node(fragment.entities, Entity(std::move(unknown)), fragment.node_filler);
        } else {
            // Same plan as for an entity: the common data is read once more, and the rest of the
            // record is kept as bytes under the catalogue's handle.
            DwgObjectCommonData data =
                dwg_read_object_common(streams, static_cast<std::int16_t>(entry.type_code));
            file_side_data(data, fragment);
            fragment.objects.emplace_back(
                entry.handle,
                DocObject(dwg_unknown_object(context, entry, object_common_of(data, entry.handle), streams)));
        }
    } catch (const std::exception&) {
        // Even the common data is unreadable: the handle is still kept, with the bytes alone.
        if (entity) {
            // The common data is what failed, so the entity keeps its default layer and owner, and
            // the handle stream's bit count is not set on this path.
            UnknownEntity unknown = default_unknown_entity(unknown_entity_name(context, entry.type_code));
            unknown.common.handle = entry.handle;
            unknown.dwg_bytes = dwg_copy_main_stream_bytes(streams);
            unknown.dwg_type_code = entry.type_code;
            unknown.dwg_code = static_cast<std::uint8_t>(context.version);
            new_entity_node(fragment.entities, Entity(std::move(unknown)), fragment.node_filler);
        } else {
            fragment.objects.emplace_back(
                entry.handle, DocObject(dwg_unknown_object(
                                  context, entry, ObjectCommon{entry.handle, 0, {}, std::nullopt}, streams)));
        }
    }
}

}  // namespace

// A null arm takes the override away. There is room for one at a time, so setting a second code
// ends the first.
void dwg_set_entity_arm_override(DwgTypeCode code, DwgEntityArm arm) {
    overriding_arm.store(arm, std::memory_order_release);
    // Written after the arm, with release order: a thread that sees this code in arm_of also sees
    // the arm that belongs to it. While an override is being removed, a thread may still match the
    // code but then finds a null arm and uses the registry's.
    overridden_code.store(arm ? code : 0xFFFFFFFFU, std::memory_order_release);
}

void dwg_set_fault_hook(DwgFaultHook hook) {
    std::lock_guard<std::mutex> lock(fault_hook_mutex());
    // The flag is raised before the hook is in place, but under the lock. A thread that sees it
    // early waits for the lock and then finds the new hook. An empty hook clears the flag, and
    // later records skip the lock again.
    fault_hook_present.store(static_cast<bool>(hook), std::memory_order_release);
    fault_hook() = std::move(hook);
}

void dwg_run_fault_hook(DwgFaultPoint point, Handle handle) {
    // The decoding threads run this for every record: without a hook they take no lock.
    if (!fault_hook_present.load(std::memory_order_acquire)) return;
    // The hook is copied under the lock and called after it is released. Called inside, it would
    // make the decoding threads wait for each other, and a hook that sets another hook would block
    // on the lock it already holds.
    DwgFaultHook hook;
    {
        std::lock_guard<std::mutex> lock(fault_hook_mutex());
        // Asked again under the lock, because the hook may have been taken away since the flag was
        // read.
        if (!fault_hook()) return;
        hook = fault_hook();
    }
    hook(point, handle);
}

Unknown dwg_unknown_object(const DwgChunkContext& context, const DwgRecordCatalogEntry& entry,
                           const ObjectCommon& common, const DwgStreamSet& streams) {
    Unknown unknown;
    unknown.common = common;
    // Only stored types below the first class number have a fixed meaning, so the registry's name
    // is used for those alone. A class number is given out by each drawing, and its name comes
    // from the drawing's own class map.
    const DwgDecoderEntry* fixed =
        entry.stored_type < DWG_FIRST_CLASS_NUMBER ? dwg_find_decoder(entry.type_code) : nullptr;
    unknown.type_name = fixed && !fixed->dxf_name.empty()
                            ? std::string(fixed->dxf_name)
                            : dwg_class_name_by_type_code(*context.class_dxf_names, entry.stored_type);
    unknown.raw_bytes = dwg_copy_main_stream_bytes(streams);
    unknown.handle_stream_bits = streams.header.handle_stream_bits;
    return unknown;
}

// A class without an entry gets a name made from its number: type 612 gives DWG_OBJ_612.
std::string dwg_class_name_by_type_code(const std::unordered_map<std::uint16_t, std::string>& class_dxf_names,
                                        std::uint16_t type) {
    if (const auto found = class_dxf_names.find(type); found != class_dxf_names.end()) return found->second;
    return "DWG_OBJ_" + std::to_string(type);
}

// A built-in code and a class number go through the same test; for a class, the set says whether
// the drawing declared it as an entity.
bool dwg_code_is_entity(DwgTypeCode code, const std::unordered_set<std::uint16_t>& entity_class_numbers) {
    return dwg_record_class(code, entity_class_numbers.count(code) != 0) == DwgRecordClass::Entity;
}

std::string dwg_handle_text(Handle handle) {
    std::string text;
    append_hex(text, handle);
    return text;
}

// The overrun text is set into the middle of the sentence, so it has to read on from the offset.
// The kept mark tells this report apart from those for records that were lost or replaced.
DwgRecordDiagnostic dwg_record_cut_short(const DwgRecordCatalogEntry& entry, const std::string& overrun) {
    DwgRecordDiagnostic diagnostic{"Record at handle " + dwg_handle_text(entry.handle) + " (offset " +
                                       std::to_string(entry.offset) + ") " + overrun +
                                       "; it is cut short or its size is damaged, and what could be "
                                       "read within it is kept",
                                   "record-cut-short", entry.handle, static_cast<std::uint64_t>(entry.offset),
                                   entry.type_code};
    diagnostic.kept = true;
    return diagnostic;
}

// Runs one record from reading to filing. A record that cannot be read leaves a diagnostic only.
// One that faults while decoding is rolled back, reported and kept as unknown. One that decodes
// but ran past its data is reported and keeps its result.
void dwg_decode_record_contained(const DwgChunkContext& context, const DwgRecordCatalogEntry& entry,
                                 DwgDocumentFragment& fragment) {
    auto record = dwg_read_object_record(*context.reader, static_cast<std::uint64_t>(entry.offset));
    // The handle's text is made only for a failure's message.
    const auto h = [&] { return dwg_handle_text(entry.handle); };
    if (!record) {
        fragment.diagnostics.push_back(DwgRecordDiagnostic{
            "Could not read record at handle " + h() + ", type_code=" + type_code_text(entry.type_code) +
                ": " + display_read_error(record.error()),
            "record-read-failed", entry.handle, static_cast<std::uint64_t>(entry.offset), entry.type_code});
        return;
    }
    const bool entity = dwg_code_is_entity(entry.type_code, *context.entity_class_numbers);
    // Such a record is not given to a decoder at all; it goes straight to the unknown form,
    // without a diagnostic from here.
    if (entry.too_small) {
        keep_faulted_record(context, entry, fragment, entity);
        return;
    }
    // Objects with codes 48 to 71 are not handled on this path and are left out without a report.
    // The entity test comes first, so an entity could not be dropped by its number.
    if (!entity && entry.type_code >= 48 && entry.type_code <= 71) return;
    // The sizes are noted before the dispatch, since a fault can strike after some lists have
    // already grown.
    const std::size_t entities_before = fragment.entities.size();
    const std::size_t objects_before = fragment.objects.size();
    const FragmentSideSizes side_before = side_sizes_of(fragment);
    const DwgDecoderEntry* decoder = dwg_find_decoder(entry.type_code);
    // The dispatch runs as the decoder of the one containment point.
    struct Call {
        const DwgChunkContext* context;
        const DwgRecordCatalogEntry* entry;
        DwgDocumentFragment* fragment;
        const DwgDecoderEntry* decoder;
        bool entity;
    };
    // The dispatch is passed as a plain decoder, whose two parameters have no room for the context
    // or the fragment, so it finds them through this pointer. Being thread-local, it lets several
    // threads decode their chunks at once without seeing each other's call.
    thread_local const Call* current = nullptr;
    const Call call{&context, &entry, &fragment, decoder, entity};
    current = &call;
    const DwgRecordDecoder dispatch = [](DwgStreamSet& streams,
                                         const DwgRecordRef&) -> Result<DwgDecodedRecord> {
        const Call& c = *current;
        if (c.entity) {
            decode_entity(*c.context, *c.entry, streams, *c.fragment, c.decoder);
        } else {
            decode_as_object(*c.context, *c.entry, streams, *c.fragment, c.decoder);
        }
        // The real result is already in the fragment; this empty record only satisfies the
        // decoder's signature and is not looked at.
        return DwgDecodedRecord(DwgUnknownRecord{});
    };
    DwgRecordRef ref;
    ref.handle = entry.handle;
    ref.type_code = entry.type_code;
    // The fault hook is handed to the guarded call instead of being run before it, so a fault that
    // a test raises there takes the same way as one from a decoder.
    auto result = dwg_decode_guarded(dispatch, record->streams, ref,
                                     [&] { dwg_run_fault_hook(DwgFaultPoint::RecordDecoder, entry.handle); });
    // The call is a local of this function, so the pointer must not outlive it.
    current = nullptr;
    // No fault was met, but the readers may have run past the record's data. What they made stays
    // in the fragment, and the diagnostic says that it was cut short.
    if (!std::holds_alternative<DwgDecodeFault>(result)) {
        if (std::optional<std::string> overrun = dwg_record_overrun(record->streams))
            fragment.diagnostics.push_back(dwg_record_cut_short(entry, *overrun));
        return;
    }
    // The entity path files last, so nothing of a faulted entity is in the fragment; an object may
    // have filed its object before a later step failed.
    fragment.entities.resize(entities_before);
    fragment.objects.resize(objects_before);
    restore_side_sizes(fragment, side_before);
    fragment.diagnostics.push_back(DwgRecordDiagnostic{
        "Skipped corrupt record at handle " + h() + ", type_code=" + type_code_text(entry.type_code) +
            " (panic recovered)",
        "record-decode-panicked", entry.handle, static_cast<std::uint64_t>(entry.offset), entry.type_code});
    // This comes after the cut, or the resizing above would remove the unknown record again.
    keep_faulted_record(context, entry, fragment, entity);
}

DwgDocumentFragment dwg_decode_record_chunk(const DwgChunkContext& context,
                                            std::span<const DwgRecordCatalogEntry> entries) {
    DwgDocumentFragment fragment;
    // Room for the case that each record is an entity, and for one object in eight: 800 entries
    // reserve 800 and 100. These are starting sizes only, and the lists still grow when needed.
    fragment.entities.reserve(entries.size());
    fragment.objects.reserve(entries.size() / 8);
    for (const DwgRecordCatalogEntry& entry : entries)
        dwg_decode_record_contained(context, entry, fragment);
    // Closes the filler's run after the last record, since filing an entity node still uses the
    // filler.
    fragment.node_filler.end_run();
    return fragment;
}

}  // namespace cad
