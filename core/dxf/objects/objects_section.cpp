/*
 * Turns the records of the objects section into entries of the document in two stages. Reading
 * picks a reader by the record's name and collects the object, with whatever else it sets, in a
 * `DxfObjectRead`; storing then applies that to the document's maps and settings. The document's
 * notifications are the exception, as they are added while reading. The split lets the record loop
 * hand finished objects to a callback, which for the whole section is the storing step. The
 * section entry point empties the object map before the loop and links layouts to viewports after
 * it.
 */
#include "core/dxf/objects/objects_section.h"

#include <limits>
#include <string>
#include <utility>

#include "core/dxf/associative/assoc_object_reader.h"
#include "core/dxf/objects/dxf_object_names.h"
#include "core/dxf/objects/dxf_object_readers.h"
#include "core/dxf/objects/dynamic_block_reader.h"
#include "core/dxf/objects/linetype_components.h"
#include "core/dxf/objects/material_readers.h"
#include "core/dxf/objects/raw_record_reader.h"
#include "core/dxf/objects/xrecord_reader.h"
#include "core/dxf/record_recovery.h"
#include "core/model/layout_viewports.h"
#include "core/model/split_proxy_data.h"

namespace cad {

namespace {

// Ends in a colon and a space because the object's name is appended to it.
constexpr std::string_view UNKNOWN_OBJECT_MESSAGE = "Object not supported, read as Unknown: ";
constexpr std::string_view UNCLOSED_LAYOUT_GROUP_MESSAGE =
    "LAYOUT group not closed before the next object; the group ends there";

// The common ending of most routes: passes a reader's error on with `out` unchanged, or files the
// record as the object. It works for record types that have `common.handle` and can become a
// `DocObject`.
template <class T>
Result<void> store(DxfObjectRead& out, Result<T> read) {
    if (!read) return std::move(read).error();
    T record = std::move(read).value();
    // The handle has to be copied before the next line moves the record away.
    out.handle = record.common.handle;
    out.object.emplace(std::move(record));
    return {};
}

// The version enum as a plain byte, the form in which several of the readers below take it.
std::uint8_t version_ordinal(const Document& document) {
    return static_cast<std::uint8_t>(document.version);
}

}  // namespace

namespace {

// Reads the object into `out`; what the object sets beyond its own entry in the object map goes
// into `out` too, for `dxf_store_object_read` to apply.
Result<void> read_object(DxfPairReader& reader, Document& document, std::string_view name, DxfObjectRead& out,
                         EmbeddedEntityDecoder decoder) {
    DxfObjectRoute route = dxf_classify_object_name(name);
    // The notice does not end the read: the record goes on to a reader and is still stored. It
    // depends on the name test alone, so a recognised name without a reader gets no notice.
    if (route.test == DxfNameTest::Unknown) {
        push_notification(document.notifications, NOTIFICATION_UNSUPPORTED,
                          std::string(UNKNOWN_OBJECT_MESSAGE) + std::string(name));
    }
    // Routes without a reader keep the object as an unknown one under its name, so its handle
    // still has an entry in the object map.
    if (!dxf_object_route_has_reader(route.reader)) return store(out, dxf_read_object_unknown(reader, name));
    switch (route.reader) {
        case DxfObjectReader::Layout: {
            auto read = dxf_read_object_layout(reader);
            if (!read) return std::move(read).error();
            // Looked at before the layout is moved out below. The unclosed group is only reported;
            // the layout read so far is stored like another.
            if (read->unclosed_group) {
                push_notification(document.notifications, NOTIFICATION_FAILURE,
                                  std::string(UNCLOSED_LAYOUT_GROUP_MESSAGE));
            }
            // Wrapped in a `Result` again because `store` takes one, while the reader returned the
            // layout together with its flag.
            return store(out, Result<Layout>(std::move(read->layout)));
        }
        case DxfObjectReader::Dictionary: {
            auto read = dxf_read_object_dictionary(reader);
            if (!read) return std::move(read).error();
            // The dictionary without an owner is the named-object dictionary; the last one stands.
            if (read->common.owner == 0) out.named_objects_dictionary = read->common.handle;
            return store(out, std::move(read));
        }
        case DxfObjectReader::DictionaryWithDefault:
            // Unlike the plain dictionary, this route does not become the named-object dictionary,
            // even with an owner of 0.
            return store(out, dxf_read_object_dictionary_with_default(reader));
        case DxfObjectReader::Group:
            return store(out, dxf_read_object_group(reader));
        case DxfObjectReader::MLineStyle:
            return store(out, dxf_read_object_mlinestyle(reader));
        case DxfObjectReader::ImageDef:
            return store(out, dxf_read_object_imagedef(reader));
        case DxfObjectReader::ImageDefReactor:
            return store(out, dxf_read_object_imagedef_reactor(reader));
        case DxfObjectReader::PdfDefinition:
            // The three underlay definitions share one reader, and the kind passed in is what
            // tells the results apart.
            return store(out, dxf_read_object_underlay_definition(reader, UnderlayKind::Pdf));
        case DxfObjectReader::DwfDefinition:
            return store(out, dxf_read_object_underlay_definition(reader, UnderlayKind::Dwf));
        case DxfObjectReader::DgnDefinition:
            return store(out, dxf_read_object_underlay_definition(reader, UnderlayKind::Dgn));
        case DxfObjectReader::PlotSettings:
            return store(out, dxf_read_object_plotsettings(reader));
        case DxfObjectReader::Scale:
            return store(out, dxf_read_object_scale(reader));
        case DxfObjectReader::SortEntsTable:
            return store(out, dxf_read_object_sortentstable(reader, version_ordinal(document)));
        case DxfObjectReader::DictionaryVar:
            return store(out, dxf_read_object_dictionaryvar(reader));
        case DxfObjectReader::SpatialFilter:
            return store(out, dxf_read_object_spatial_filter(reader));
        case DxfObjectReader::RasterVariables:
            return store(out, dxf_read_object_rastervariables(reader));
        case DxfObjectReader::DbColor:
            return store(out, dxf_read_object_dbcolor(reader));
        case DxfObjectReader::PlaceHolder:
            return store(out, dxf_read_object_placeholder(reader));
        case DxfObjectReader::WipeoutVariables:
            return store(out, dxf_read_object_wipeoutvariables(reader));
        case DxfObjectReader::FieldList:
            return store(out, dxf_read_object_fieldlist(reader));
        case DxfObjectReader::ContextData: {
            auto read = dxf_read_object_context_data(reader, name);
            if (!read) return std::move(read).error();
            // The annotation scale map, keyed by the context object's own handle.
            if (read->scale_handle != 0) out.scale_link.emplace(read->common.handle, read->scale_handle);
            return store(out, std::move(read));
        }
        case DxfObjectReader::MLeaderStyle:
            return store(out, dxf_read_object_mleaderstyle(reader));
        case DxfObjectReader::TableStyle:
            return store(out, dxf_read_object_tablestyle(reader));
        case DxfObjectReader::TableContent:
            return store(out, dxf_read_object_table_content(reader));
        case DxfObjectReader::VisualStyle:
            return store(out, dxf_read_object_visualstyle(reader));
        case DxfObjectReader::Field: {
            auto read = dxf_read_object_field(reader, document.version);
            if (!read) return std::move(read).error();
            // A field is kept twice: in full as an object, and as this shorter record for the
            // document's field map. The values are copied, not moved, because the full record is
            // still stored below.
            FieldRecord entry;
            entry.evaluation_id = read->data->evaluator_id;
            entry.code = read->data->field_code;
            entry.child_handles = read->object_ids;
            entry.handle = read->common.handle;
            entry.owner = read->common.owner;
            out.field.emplace(std::move(entry));
            return store(out, std::move(read));
        }
        case DxfObjectReader::Simple:
            return store(out, dxf_read_object_simple(reader, name));
        case DxfObjectReader::GeoData:
            return store(out, dxf_read_object_geodata(reader));
        case DxfObjectReader::XRecord:
            return store(out, dxf_read_object_xrecord(reader));
        case DxfObjectReader::Material:
            return store(out, dxf_read_object_material(reader));
        case DxfObjectReader::LinetypeComponent:
            return store(out, dxf_read_linetype_components(reader, name));
        case DxfObjectReader::Foreign:
            return store(out, dxf_read_object_raw_record(reader, name));
        case DxfObjectReader::Auxiliary: {
            auto read = dxf_read_object_auxiliary(reader, name);
            if (!read) return std::move(read).error();
            // The last section view style read gives the drawing its settings.
            if (const auto* style = std::get_if<SectionViewStyle>(&*std::as_const(read->data)))
                out.section_view_style = section_view_style_settings(*style);
            return store(out, std::move(read));
        }
        case DxfObjectReader::Proxy: {
            auto read = dxf_read_object_proxy(reader);
            if (!read) return std::move(read).error();
            // Data that holds a registered-class payload makes the object that class.
            if (auto payload = decode_registered_class_payload(
                    split_proxy_data(read->data, read->data_bit_count, true))) {
                return store(out,
                             Result<ThirdPartyObject>(registered_class_object(
                                 std::move(*payload), std::move(read->common), read->object_references)));
            }
            return store(out, std::move(read));
        }
        case DxfObjectReader::DynamicBlock: {
            auto read = dxf_read_object_dynamic_block(reader, name, version_ordinal(document), decoder);
            if (!read) return std::move(read).error();
            // A visibility parameter is kept without the rest of the record, in both maps.
            if (auto* parameter = std::get_if<BlockVisibilityParameter>(&*read->data)) {
                out.handle = parameter->common.handle;
                // Copied for the visibility map first; the next line moves the parameter into the
                // object, after which it can no longer be read.
                out.visibility_parameter = *parameter;
                out.object.emplace(std::move(*parameter));
                return {};
            }
            return store(out, std::move(read));
        }
        case DxfObjectReader::Associative:
            return store(out, dxf_read_object_associative(reader, name, version_ordinal(document)));
        // Catches a route that has a reader but no case above, with the same result as a route
        // that has none.
        default:
            return store(out, dxf_read_object_unknown(reader, name));
    }
}

}  // namespace

Result<DxfObjectRead> dxf_read_object_record(DxfPairReader& reader, Document& document, std::string_view name,
                                             EmbeddedEntityDecoder decoder) {
    DxfObjectRead out;
    // On an error `out` is discarded as a whole, so a handle or link already noted in it does not
    // reach the document. Notifications pushed before the error remain.
    if (auto read = read_object(reader, document, name, out, decoder); !read) return std::move(read).error();
    return out;
}

std::size_t dxf_store_object_read(Document& document, DxfObjectRead&& read) {
    // The side settings are applied before the check for an object, so they take effect even when
    // there is none to store. An absent one leaves the document's present value in place.
    if (read.named_objects_dictionary)
        document.header.named_objects_dictionary_handle = *read.named_objects_dictionary;
    if (read.scale_link)
        document.first_link_map.insert_or_assign(read.scale_link->first, read.scale_link->second);
    if (read.field) {
        // The key is taken first because it lies inside the record that is being moved into the
        // map.
        const Handle handle = read.field->handle;
        document.field_map.insert_or_assign(handle, std::move(*read.field));
    }
    if (read.section_view_style) document.section_view_style = std::move(*read.section_view_style);
    if (read.visibility_parameter) {
        const Handle handle = read.visibility_parameter->common.handle;
        document.visibility_parameter_map.insert_or_assign(handle, std::move(*read.visibility_parameter));
    }
    if (!read.object) return 0;
    const std::size_t before = document.objects.size();
    document.objects.insert(read.handle, std::move(*read.object));
    // A new handle gives 1 and a handle already in the map gives 0, since its object is replaced:
    // with 10 objects before, the size becomes 11 or stays 10. Counting this way keeps duplicates
    // out of the item total.
    return document.objects.size() - before;
}

Result<void> dxf_read_one_object(DxfPairReader& reader, Document& document, std::string_view name) {
    // Called without a decoder, so the default null one applies, and the growth returned by the
    // store is not used.
    auto read = dxf_read_object_record(reader, document, name);
    if (!read) return std::move(read).error();
    dxf_store_object_read(document, std::move(*read));
    return {};
}

Result<void> dxf_read_object_records(DxfPairReader& reader, Document& document,
                                     ReaderDiagnostics* diagnostics, bool lenient,
                                     const std::function<void(DxfObjectRead&&)>& take,
                                     std::uint64_t stop_offset, bool* stopped,
                                     EmbeddedEntityDecoder decoder) {
    // The walk from record to record, with its stop offset and damage handling, belongs to the
    // shared section loop; the callback only deals with the record whose name pair has just been
    // read.
    return dxf_for_each_section_record(
        reader, document, diagnostics, lenient, "OBJECTS", DxfResume::Record, stop_offset, stopped,
        [&](DxfPair& pair) -> Result<void> {
            // Moved into a string of its own because the readers go on pulling pairs, and the name
            // is needed again if the record turns out to be damaged.
            const std::string name = std::move(pair.text);
            auto read = dxf_read_object_record(reader, document, name, decoder);
            // A failed record does not reach `take`. The result of `dxf_drop_damaged_record`
            // becomes the callback's result, so that function decides whether the failure is
            // passed on.
            if (!read)
                return dxf_drop_damaged_record(reader, document, diagnostics, lenient, name, read.error());
            take(std::move(*read));
            return {};
        });
}

void dxf_store_object_read(Document& document, DxfObjectRead&& read, std::uint64_t& items) {
    const std::uint64_t growth = dxf_store_object_read(document, std::move(read));
    // Growth is compared with the room left instead of adding first, as an unsigned sum would
    // wrap. With the counter at its maximum the room is 0, so a growth of 1 leaves it there.
    const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - items;
    items = growth > room ? std::numeric_limits<std::uint64_t>::max() : items + growth;
}

Result<void> dxf_read_objects_section(DxfSectionContext& context, Document& document) {
    // Only the object map is emptied; the link, field and visibility maps keep their entries, and
    // storing overwrites those with the same handle.
    document.objects.clear();
    // The largest possible stop offset and the null flag make the loop run through the whole
    // section. The callback stores an object as soon as it is read, so a later object with the
    // same handle replaces it.
    auto read = dxf_read_object_records(
        context.reader, document, context.diagnostics, context.lenient,
        [&](DxfObjectRead&& object) { dxf_store_object_read(document, std::move(object), context.items); },
        std::numeric_limits<std::uint64_t>::max(), nullptr, context.embedded_entity_decoder);
    if (!read) return read;
    // Has to wait until the loop is done, because a layout stored later, or one replaced under the
    // same handle, would otherwise miss its link.
    link_layout_viewports(document);
    return {};
}

}  // namespace cad
