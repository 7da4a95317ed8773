/*
 * Turns a record of a numbered class into a document object by offering it to a fixed sequence of
 * readers, selected by the upper-cased DXF name of the class. The first reader that accepts
 * supplies the object and ends the chain; where a refusal may have moved the stream cursors, they
 * are put back so that the next reader starts from the same bits. Along the way some classes leave
 * side records in the fragment, such as linetype components, scale links and section view owners.
 * A record that runs through the whole chain is stored as an unknown object.
 */
#include "core/dwg/object_reader/class_object_chain.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>

#include "core/dwg/object_reader/associative/assoc_object_reader.h"
#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/dynamic_block/dynamic_block_object.h"
#include "core/dwg/object_reader/objects/auxiliary_object.h"
#include "core/dwg/object_reader/objects/context_data.h"
#include "core/dwg/object_reader/objects/linetype_component.h"
#include "core/dwg/object_reader/objects/named_class/named_class_object.h"
#include "core/dwg/object_reader/objects/section_view_style.h"
#include "core/dwg/object_reader/objects/unparsed_capture.h"
#include "core/dwg/object_reader/tables/entry_flags.h"
#include "core/model/assoc_class_names.h"
#include "core/model/reader_lookups.h"
#include "core/model/split_proxy_data.h"
#include "core/platform/unicode.h"

namespace cad {

namespace {

// Compared exactly with the upper-cased class name, so an entry containing a lower-case letter
// would never match.
constexpr std::array<std::string_view, 6> LINETYPE_COMPONENT_NAMES{{
    "LSDEFINITION",
    "LSPOINTCOMPONENT",
    "LSSYMBOLCOMPONENT",
    "LSCOMPOUNDCOMPONENT",
    "LSINTERNALCOMPONENT",
    "LSSTROKEPATTERNCOMPONENT",
}};

// Classes of other applications whose records are kept as captured data.
constexpr std::array<std::string_view, 6> CAPTURED_OBJECT_NAMES{{
    "NPOCOLLECTION",
    "MCDBCONTAINER2",
    "XREFPANELOBJECT",
    "EXACXREFPANELOBJECT",
    "ACAD_PROXY_OBJECT_WRAPPER",
    "AEC_REFEDIT_STATUS_TRACKER",
}};

template <std::size_t N>
bool chain_listed(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Gives null both for an absent map and for a code without an entry, so callers need one test. The
// pointer refers to the string inside the map and is good only while that entry exists.
const std::string* chain_class_entry(const std::unordered_map<std::uint16_t, std::string>* map,
                                     DwgTypeCode code) {
    if (!map) return nullptr;
    const auto found = map->find(code);
    return found != map->end() ? &found->second : nullptr;
}

// Where a record's streams stand, so that a reader that declines leaves them as it found them.
struct ChainStreamMarks {
    DwgBitCursor main;
    std::optional<DwgBitCursor> text;
    std::optional<DwgBitCursor> handles;
};

// A stream the record lacks gets no mark, and chain_restore skips it in turn. Marks are therefore
// only meaningful for the set they were taken from.
ChainStreamMarks chain_mark(const DwgStreamSet& s) {
    ChainStreamMarks m{dwg_save_cursor(s.main), std::nullopt, std::nullopt};
    if (s.text) m.text = dwg_save_cursor(*s.text);
    if (s.handles) m.handles = dwg_save_cursor(*s.handles);
    return m;
}

void chain_restore(DwgStreamSet& s, const ChainStreamMarks& m) {
    dwg_restore_cursor(s.main, m.main);
    if (s.text && m.text) dwg_restore_cursor(*s.text, *m.text);
    if (s.handles && m.handles) dwg_restore_cursor(*s.handles, *m.handles);
}

// The side record of a complex-linetype object.
void note_linetype_component(const LinetypeComponentPayload& payload, Handle handle,
                             DwgDocumentFragment& fragment) {
    // A definition goes to a list of its own and is finished here; the code below deals with the
    // other component kinds.
    if (const auto* definition = std::get_if<LinetypeDefinition>(&payload)) {
        fragment.linetype_definitions.emplace_back(
            handle, LinetypeDefinitionRecord{definition->name, handle, definition->component});
        return;
    }
    LinetypeComponentRecord record;
    record.handle = handle;
    record.references = handles_from_reference_list(payload);
    std::visit(
        [&](const auto& c) {
            using T = std::decay_t<decltype(c)>;
            // The visitor is instantiated for LinetypeDefinition too, although that case has
            // already returned. The constexpr test keeps the body from being compiled for it. Only
            // symbol and point components set a target; for the others it keeps its initial value.
            if constexpr (!std::is_same_v<T, LinetypeDefinition>) {
                record.name = c.shared.name;
                record.value_280 = c.shared.value_280;
                if constexpr (std::is_same_v<T, LinetypeSymbolComponent>) record.target = c.symbol;
                if constexpr (std::is_same_v<T, LinetypePointComponent>) record.target = c.component;
            }
        },
        payload);
    fragment.linetype_components.emplace_back(handle, std::move(record));
}

// ACDBVIEWREP: its 20 handle references without the trailing null ones.
std::vector<Handle> read_view_representation_handles(DwgStreamSet& streams) {
    std::vector<Handle> handles;
    // Never asks for more references than the handle bits allow at 8 bits each: with 100 bits left
    // the count is 12.
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(
        DWG_VIEW_REPRESENTATION_HANDLES, dwg_handle_bits_left(streams) / DWG_MIN_BITS_H));
    handles.reserve(count);
    read_handle_references(streams, count, handles);
    // Only nulls at the end are dropped. One between two handles stays, so that the later handles
    // keep their positions.
    while (!handles.empty() && handles.back() == 0)
        handles.pop_back();
    return handles;
}

}  // namespace

// Stores at most one object per record, since each accepting step returns right after its insert.
// The order of the steps is part of the result: a name that two readers would accept goes to the
// earlier one.
void dwg_decode_class_object(const DwgChunkContext& context, const DwgRecordCatalogEntry& entry,
                             DwgStreamSet& streams, const ObjectCommon& common,
                             DwgDocumentFragment& fragment) {
    const auto insert = [&](DocObject&& object) {
        fragment.objects.emplace_back(entry.handle, std::move(object));
    };
    // 1. The class's DXF name; a record without one is unknown at once.
    const std::string* dxf_name = chain_class_entry(context.class_dxf_names, entry.type_code);
    if (dxf_name) {
        // 2. Upper-cased for every reader.
        const std::string name = platform::to_upper(*dxf_name);
        const DwgFormatFamily family = dwg_stream_family(streams);
        // Taken once, before any reader runs; each later restore returns to this same position.
        const ChainStreamMarks start = chain_mark(streams);

        // 3. The associative network.
        if (assoc_dxf_name_for(name)) {
            // A name of the network does not guarantee a result. When the reader declines, the
            // streams are rewound and the later steps still get their turn.
            if (std::optional<AssocData> data =
                    dwg_read_assoc_object(streams, name, family, context.version)) {
                AssocObject object;
                object.common = common;
                object.dxf_name = name;
                const std::string* class_name = chain_class_entry(context.class_names, entry.type_code);
                // Two fallbacks meet here: a class without a stored class name is passed on with
                // an empty one, and when no name comes back the object's class_name is empty.
                object.class_name =
                    class_record_with_cached_name(new_class_record(*dxf_name, class_name ? *class_name : ""))
                        .value_or("");
                object.data = std::move(*data);
                object.source_version = static_cast<std::uint8_t>(context.version);
                insert(DocObject(std::move(object)));
                return;
            }
            chain_restore(streams, start);
        }

        // 4. The auxiliary objects.
        if (std::optional<IndexObject> index = decode_auxiliary_object(streams, name)) {
            index->common = common;
            insert(DocObject(std::move(*index)));
            return;
        }
        // Needed for every name that gets this far, because the auxiliary reader is tried without
        // a check of the name beforehand.
        chain_restore(streams, start);

        // 5. The dynamic-block objects; 6. the solid-history objects, when the version has a
        // format family. A reader that declines has read nothing.
        std::optional<DynamicBlockData> dynamic_block = dwg_read_dynamic_block_object(streams, name);
        // The solid-history reader runs only if the dynamic-block one declined. Both deliver the
        // same data type, so a single block below builds the object for either.
        if (!dynamic_block)
            if (const Result<DwgFormatFamily> version_family = dwg_format_family(context.version))
                dynamic_block =
                    dwg_read_solid_history_object(streams, name, *version_family, context.version);
        if (dynamic_block) {
            DynamicBlockObject object;
            object.common = common;
            object.name = name;
            if (const std::string* class_name = chain_class_entry(context.class_names, entry.type_code))
                object.class_name = *class_name;
            object.data = std::move(*dynamic_block);
            insert(DocObject(std::move(object)));
            return;
        }

        // 7. Complex linetypes and the captured classes of other applications.
        if (chain_listed(LINETYPE_COMPONENT_NAMES, name)) {
            std::optional<LinetypeComponentPayload> payload = decode_linetype_component(streams, name);
            // A listed class whose data cannot be decoded ends here: it leaves neither a side
            // record nor an object, and the later steps are not tried.
            if (!payload) return;
            // Has to come before the payload is moved into the component.
            note_linetype_component(*payload, entry.handle, fragment);
            LinetypeComponent component;
            component.common = common;
            // Keeps the spelling of the class data, whereas the dynamic-block and captured objects
            // hold the upper-cased name.
            component.name = *dxf_name;
            component.payload = std::move(*payload);
            insert(DocObject(std::move(component)));
            return;
        }
        if (chain_listed(CAPTURED_OBJECT_NAMES, name)) {
            UnparsedRecord capture = capture_unparsed_record(streams, entry.handle);
            ThirdPartyObject object;
            object.common = common;
            object.name = name;
            if (const std::string* class_name = chain_class_entry(context.class_names, entry.type_code))
                object.class_name = *class_name;
            object.raw_data = assemble_proxy_data(capture.payload);
            // Kept beside the bytes because bit-packed data need not end on a byte boundary.
            object.raw_bit_count = capture.payload.total_bits;
            object.handle_values.reserve(capture.references.size());
            // Kinds 1 to 4 become the texts "330", "340", "350" and "360", by 320 + 10 * kind; any
            // other kind becomes "0".
            for (const auto& [handle, kind] : capture.references)
                object.handle_values.emplace_back(
                    handle, kind >= 1 && kind <= 4 ? std::to_string(320 + 10 * kind) : "0");
            insert(DocObject(std::move(object)));
            return;
        }

        // 8. The named classes.
        if (std::optional<AuxiliaryData> data =
                decode_named_class_object(streams, name, family, context.version)) {
            // The settings are copied out before the data is moved into the object below. A later
            // style record replaces those of an earlier one, while the fallback in step 10 only
            // fills an empty place.
            if (name == "ACDBSECTIONVIEWSTYLE")
                if (const auto* style = std::get_if<SectionViewStyle>(&data->as_variant()))
                    fragment.section_view_style = section_view_style_settings(*style);
            AuxiliaryObject object;
            object.common = common;
            object.name = *dxf_name;
            object.data = std::move(*data);
            insert(DocObject(std::move(object)));
            return;
        }
        chain_restore(streams, start);

        // 9. Context data; a name of the family without a layout here keeps its scale link.
        if (is_context_data_class(name)) {
            if (std::optional<ObjectContextData> data = decode_context_data(streams, name, family)) {
                data->common = common;
                // A null scale handle is not noted, so every link in the list names a scale.
                if (data->scale_handle != 0)
                    fragment.context_data_scales.emplace_back(entry.handle, data->scale_handle);
                insert(DocObject(std::move(*data)));
                return;
            }
            chain_restore(streams, start);
            // After the rewind, the first handle reference is taken as the scale. There is no
            // return here, so the record itself goes on to the steps below.
            const Handle scale = read_handle_reference(streams);
            if (scale != 0) fragment.context_data_scales.emplace_back(entry.handle, scale);
        }

        // 10. Side notes.
        if (name == "ACDBVIEWREP") {
            // A side note does not end the chain: the record is still stored as an unknown object
            // afterwards.
            fragment.view_representations.emplace_back(entry.handle,
                                                       read_view_representation_handles(streams));
        } else if (name == "ACDBVIEWREPSECTIONDEFINITION") {
            std::vector<Handle>& owners = fragment.section_view_owners;
            // Several definitions can have the same owner, so each is entered once, in the order
            // met, and a null owner is passed over.
            if (common.owner != 0 && std::find(owners.begin(), owners.end(), common.owner) == owners.end())
                owners.push_back(common.owner);
        } else if (name == "ACDBSECTIONVIEWSTYLE" && !fragment.section_view_style) {
            // Reached only when the named-class reader declined this style and no settings have
            // been stored yet.
            fragment.section_view_style =
                decode_section_view_style(streams, context.version >= DwgVersion::AC1032);
        }
    }
    // 11. Unknown.
    insert(DocObject(dwg_unknown_object(context, entry, common, streams)));
}

}  // namespace cad
