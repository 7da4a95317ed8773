#include "core/model/normalize_handles.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/model/xrecord_names.h"

namespace cad {

namespace {

void remap_optional(const HandleRenumbering& map, std::optional<Handle>& handle) {
    if (handle) remap_handle(map, *handle);
}

void remap_list(const HandleRenumbering& map, std::vector<Handle>& handles) {
    for (Handle& h : handles)
        remap_handle(map, h);
}

template <class Entries>
void remap_entries(const HandleRenumbering& map, Entries& entries) {
    for (auto& entry : entries)
        remap_handle(map, entry.second);
}

template <class Pairs>
void remap_pair_handles(const HandleRenumbering& map, Pairs& pairs) {
    for (auto& pair : pairs)
        remap_handle(map, pair.first);
}

// Group 333 texts of a layout: hexadecimal handles are rewritten in upper case without leading
// zeros; other texts stay.
void remap_hex_texts(const HandleRenumbering& map, std::vector<std::pair<std::int32_t, std::string>>& pairs) {
    for (auto& [code, text] : pairs) {
        if (code != 333 || text.empty()) continue;
        if (text.size() == 1 && (text[0] == '+' || text[0] == '-')) continue;
        std::string_view digits = text;
        if (digits[0] == '+') digits.remove_prefix(1);
        Handle value = 0;
        bool valid = !digits.empty();
        for (const char c : digits) {
            int d = -1;
            if (c >= '0' && c <= '9') d = c - '0';
            if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            if (d < 0 || value >> 60 != 0) {
                valid = false;
                break;
            }
            value = (value << 4) | static_cast<Handle>(d);
        }
        if (!valid) continue;
        const auto it = map.find(value);
        if (it == map.end()) continue;
        static constexpr char HEX[] = "0123456789ABCDEF";
        std::string out;
        Handle h = it->second;
        do {
            out.insert(out.begin(), HEX[h & 15]);
            h >>= 4;
        } while (h != 0);
        text = std::move(out);
    }
}

// The fresh handles of one normalisation: the next handle, or, once that has reached all ones,
// the lowest handles not in use.
// Object keys count as used through the object map itself, which stays unchanged while handles
// are taken.
// The handles of entities, of their attributes and of the block records' entity lists count as
// used too: they do not change while fresh handles are taken, and their set is built only when the
// lowest free handle is first looked for, which a drawing whose next handle is below all ones never
// needs.
class FreshHandles {
public:
    FreshHandles(Document& document, HandleSet& used) : document_(document), used_(used) {}

    Handle take() {
        Handle h;
        if (document_.next_handle != NO_HANDLE) {
            h = document_.next_handle;
            document_.next_handle = handle_add(h, 1);
        } else {
            while (in_use(lowest_))
                ++lowest_;
            h = lowest_++;
        }
        used_.insert(h);
        return h;
    }

private:
    bool in_use(Handle h) {
        if (!entity_handles_built_) {
            const Document& d = document_;
            entity_handles_.reserve(d.entities.size() + 64);
            for (const auto& node : d.entities) {
                entity_handles_.insert(entity_common_of(*node).handle);
                if (const auto* insert = std::get_if<Insert>(node.get())) {
                    for (const auto& attribute : insert->attributes)
                        entity_handles_.insert(attribute.common.handle);
                }
            }
            for (const auto& entry : d.block_records) {
                for (const Handle listed : entry.record.entity_handles)
                    entity_handles_.insert(listed);
            }
            entity_handles_built_ = true;
        }
        return used_.count(h) != 0 || entity_handles_.count(h) != 0 || document_.objects.contains(h);
    }

    Document& document_;
    HandleSet& used_;
    HandleSet entity_handles_;
    bool entity_handles_built_ = false;
    Handle lowest_ = 1;
};

template <class R, class F>
void for_each_record(SymbolTable<R>& table, F f) {
    for (std::size_t i = 0; i < table.size(); ++i)
        f(table.at(i));
}

// Calls f(table handle field, header control handle field) for the tables in renumbering order.
template <class F>
void for_each_table_handle(Document& d, F f) {
    HeaderVariables& h = d.header;
    f(d.viewports.handle, h.vport_control_handle);
    f(d.linetypes.handle, h.linetype_control_handle);
    f(d.layers.handle, h.layer_control_handle);
    f(d.text_styles.handle, h.style_control_handle);
    f(d.views.handle, h.view_control_handle);
    f(d.ucs.handle, h.ucs_control_handle);
    f(d.app_ids.handle, h.appid_control_handle);
    f(d.dim_styles.handle, h.dimstyle_control_handle);
    f(d.block_records.handle, h.block_control_handle);
    f(d.viewport_entity_headers.handle, h.vx_control_handle);
}

// Calls f(record handle) for every record of the ten tables.
template <class F>
void for_each_record_handle(const Document& d, F f) {
    const auto each = [&](const auto& table) {
        for (const auto& entry : table)
            f(entry.record.handle);
    };
    each(d.layers);
    each(d.linetypes);
    each(d.text_styles);
    each(d.viewports);
    each(d.views);
    each(d.ucs);
    each(d.app_ids);
    each(d.dim_styles);
    each(d.viewport_entity_headers);
    each(d.block_records);
}

void remap_entity(Entity& entity, const HandleRenumbering& map) {
    if (auto* image = std::get_if<RasterImage>(&entity)) {
        remap_optional(map, image->image_definition);
    } else if (auto* underlay = std::get_if<Underlay>(&entity)) {
        remap_handle(map, underlay->definition);
    } else if (auto* section = std::get_if<SectionLine>(&entity)) {
        remap_handle(map, section->reference_1);
        remap_handle(map, section->reference_2);
    } else if (auto* view = std::get_if<DrawingView>(&entity)) {
        remap_handle(map, view->reference_1);
        remap_handle(map, view->reference_2);
    } else if (auto* extended = std::get_if<ExtendedEntity>(&entity)) {
        if (auto* proxy = std::get_if<ProxyEntityData>(&extended->data)) {
            remap_list(map, proxy->handles);
        } else if (auto* registered = std::get_if<RegisteredClassEntity>(&extended->data)) {
            remap_list(map, registered->handles);
        } else if (auto* section_object = std::get_if<SectionObjectEntity>(&extended->data)) {
            remap_handle(map, section_object->settings);
        } else if (auto* arc_text = std::get_if<ArcAlignedTextEntity>(&extended->data)) {
            remap_optional(map, arc_text->arc);
        } else if (auto* marker = std::get_if<GeoPositionMarkerEntity>(&extended->data)) {
            remap_optional(map, marker->text_style);
        } else if (auto* cloud = std::get_if<PointCloudEntity>(&extended->data)) {
            remap_handle(map, cloud->definition);
            remap_handle(map, cloud->reactor);
        } else if (auto* cloud_ex = std::get_if<PointCloudExEntity>(&extended->data)) {
            remap_handle(map, cloud_ex->definition);
            remap_handle(map, cloud_ex->reactor);
        } else if (auto* grip = std::get_if<ParameterGripEntity>(&extended->data)) {
            if (grip->angular) {
                remap_handle(map, grip->angular->constraint);
                if (auto* h = std::get_if<Handle>(&grip->angular->value)) remap_handle(map, *h);
            }
        }
    }
}

}  // namespace

void remap_visibility_parameter(BlockVisibilityParameter& p, const HandleRenumbering& map) {
    for_each_visibility_parameter_handle(p, [&](Handle& h) { remap_handle(map, h); });
}

namespace {

// The parts of an object's ObjectCommon that its references include, per alternative.
enum CommonReference : std::uint8_t {
    OWNER = 1,
    XDICTIONARY = 2,
    REACTORS = 4,
};

template <class T, class... Ts>
inline constexpr bool IS_ONE_OF = (std::is_same_v<T, Ts> || ...);

template <class T>
constexpr std::uint8_t common_references() {
    if constexpr (IS_ONE_OF<T, Layout, XRecord, PlotSettings, ObjectContextData, GeoData, DynamicBlockObject,
                            AssocObject, AuxiliaryObject, IndexObject, ThirdPartyObject, LinetypeComponent,
                            ProxyObject>) {
        return OWNER | XDICTIONARY | REACTORS;
    } else if constexpr (std::is_same_v<T, Field>) {
        return OWNER | XDICTIONARY;
    } else if constexpr (std::is_same_v<T, TableContent>) {
        return XDICTIONARY | REACTORS;
    } else if constexpr (IS_ONE_OF<T, Dictionary, DictionaryWithDefault, MLineStyle, Placeholder,
                                   FieldList>) {
        // A dictionary's own extension dictionary is not among its references.
        return OWNER;
    } else {
        // Every other alternative keeps its owner, extension dictionary and reactors; a visibility
        // parameter's own rule covers its handle and owner.
        return 0;
    }
}

void remap_common(const HandleRenumbering& map, ObjectCommon& common, std::uint8_t references) {
    if ((references & OWNER) != 0) remap_handle(map, common.owner);
    if ((references & XDICTIONARY) != 0) remap_optional(map, common.xdictionary);
    if ((references & REACTORS) != 0) remap_list(map, common.reactors);
}

}  // namespace

namespace {

// The scale of every context object, and the handles of the kinds that carry more: a dimension's
// block, a multileader's text style and block content and the line types and arrowheads of its
// leader lines, an attribute's embedded scale and a hatch view's handle.
void remap_context_data(ObjectContextData& o, const HandleRenumbering& map) {
    remap_handle(map, o.scale_handle);
    if (!o.payload.stored()) return;
    std::visit(
        [&](auto& payload) {
            using P = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<P, DimensionContext>) {
                remap_handle(map, payload.block_handle);
            } else if constexpr (std::is_same_v<P, MLeaderContext>) {
                remap_optional(map, payload.text_style_handle);
                remap_optional(map, payload.block_content_handle);
                for (auto& root : payload.roots) {
                    for (auto& line : root.lines) {
                        remap_optional(map, line.line_type_handle);
                        remap_optional(map, line.arrowhead_handle);
                    }
                }
            } else if constexpr (std::is_same_v<P, MTextAttributeContext>) {
                if (payload.embedded_mtext) remap_handle(map, payload.embedded_mtext->scale_handle);
            } else if constexpr (std::is_same_v<P, HatchViewContext>) {
                remap_handle(map, payload.handle_330);
            }
        },
        *o.payload);
}

// The handles of the index parts: a break data's last reference, a cell style map's text styles and
// grid line types, an id buffer's ids, a layer index's id handles and a table geometry's cell
// handles.
void remap_cell_style_map_style(CellStyle& style, const HandleRenumbering& map) {
    remap_optional(map, style.text_style_handle);
    for (CellBorder* border :
         {&style.top_border, &style.right_border, &style.bottom_border, &style.left_border})
        remap_optional(map, border->linetype_handle);
    for (auto& [mask, border] : style.extra_borders)
        remap_optional(map, border.linetype_handle);
}

// Every handle of a table content: the style, each format's text style and grid line types, each
// row's, column's and cell's format, each cell's own, link and content handles, each value's
// object, and the listed handles.
void remap_cell_value(CellValue& value, const HandleRenumbering& map) {
    remap_optional(map, value.handle);
}

void remap_custom_data(std::vector<CustomDataItem>& items, const HandleRenumbering& map) {
    for (auto& item : items)
        remap_cell_value(item.value, map);
}

void remap_optional_style(std::optional<CellStyle>& style, const HandleRenumbering& map) {
    if (style) remap_cell_style_map_style(*style, map);
}

void remap_optional_style(Box<CellStyle>& style, const HandleRenumbering& map) {
    if (style) remap_cell_style_map_style(*style, map);
}

void remap_table_content(TableContent& o, const HandleRenumbering& map) {
    remap_list(map, o.handles);
    if (!o.table.stored()) return;
    Table& table = o.table.edit();
    if (table.details.stored()) {
        TableDetails& details = table.details.edit();
        remap_optional(map, details.table_style_handle);
        remap_optional_style(details.table_cell_style, map);
    }
    for (auto& column : table.columns) {
        remap_optional_style(column.cell_style, map);
        remap_custom_data(column.custom_data_items, map);
    }
    for (auto& row : table.rows) {
        remap_optional_style(row.cell_style, map);
        remap_custom_data(row.custom_data_items, map);
        for (auto& cell : row.cells) {
            remap_optional(map, cell.cell_handle);
            remap_optional(map, cell.data_link_handle);
            remap_optional(map, cell.geometry_handle);
            remap_optional_style(cell.override_style, map);
            remap_custom_data(cell.custom_data_items, map);
            for (auto& content : cell.contents) {
                remap_cell_value(content.value, map);
                remap_optional(map, content.block_handle);
                remap_optional(map, content.text_style_handle);
                remap_optional(map, content.field_handle);
                for (auto& attribute : content.attributes)
                    remap_handle(map, attribute.attribute_definition);
            }
        }
    }
}

void remap_index_object(IndexObject& o, const HandleRenumbering& map) {
    if (auto* data = std::get_if<IndexBreakData>(&o.kind)) {
        remap_handle(map, data->reference_handle);
    } else if (auto* styles = std::get_if<IndexCellStyleMap>(&o.kind)) {
        for (auto& named : styles->styles)
            remap_cell_style_map_style(named.style, map);
    } else if (auto* buffer = std::get_if<IndexIdBuffer>(&o.kind)) {
        remap_list(map, buffer->ids);
    } else if (auto* layers = std::get_if<IndexLayerIndex>(&o.kind)) {
        for (auto& entry : layers->entries)
            remap_handle(map, entry.ids_handle);
    } else if (auto* geometry = std::get_if<IndexTableGeometry>(&o.kind)) {
        for (auto& cell : geometry->cells)
            remap_handle(map, cell.handle);
    }
}

}  // namespace

namespace {

// The handle values of an xrecord, of the handle codes and of the object-id codes 330 to 369
// alike, and its references (with the values they carry).
void remap_xrecord(XRecord& o, const HandleRenumbering& map) {
    const auto remap_value = [&](XRecordValue& value) {
        if (value.kind != XRecordValueKind::Handle && value.kind != XRecordValueKind::ObjectId) return;
        if (auto* h = std::get_if<Handle>(&value.value)) remap_handle(map, *h);
    };
    for (auto& value : o.values)
        remap_value(value);
    for (auto& [handle, value] : o.handle_items) {
        remap_handle(map, handle);
        remap_value(value);
    }
}

// The handle-typed groups of a record kept as read.
void remap_raw_fields(const HandleRenumbering& map, std::vector<RegisteredClassField>& fields) {
    for (auto& field : fields) {
        if (field.type != 7) continue;
        if (auto* bits = std::get_if<std::uint64_t>(&field.value)) {
            Handle h = *bits;
            remap_handle(map, h);
            *bits = h;
        }
    }
}

// The definition's component, a symbol's symbol, the members of a compound, a point component's
// component and the symbols of its entries, and the handle-typed groups no field took.
void remap_linetype_component(LinetypeComponent& o, const HandleRenumbering& map) {
    remap_raw_fields(map, o.remaining);
    if (!o.payload.stored()) return;
    std::visit(
        [&](auto& payload) {
            using P = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<P, LinetypeDefinition>) {
                remap_handle(map, payload.component);
            } else if constexpr (std::is_same_v<P, LinetypeSymbolComponent>) {
                remap_handle(map, payload.symbol);
            } else if constexpr (std::is_same_v<P, LinetypeCompoundComponent>) {
                for (auto& member : payload.members)
                    remap_handle(map, member.component);
            } else if constexpr (std::is_same_v<P, LinetypePointComponent>) {
                remap_handle(map, payload.component);
                for (auto& point : payload.points)
                    remap_handle(map, point.symbol);
            }
        },
        *o.payload);
}

}  // namespace

void remap_object_references(DocObject& object, const HandleRenumbering& map) {
    // Fields that name a record or an entity by type are left alone: an object is renumbered
    // because a record or an entity keeps its handle.
    std::visit(
        [&](auto& o) {
            using T = std::decay_t<decltype(o)>;
            remap_common(map, o.common, common_references<T>());
            if constexpr (std::is_same_v<T, Dictionary> || std::is_same_v<T, DictionaryWithDefault>) {
                remap_entries(map, o.entries);
            } else if constexpr (std::is_same_v<T, Layout>) {
                remap_handle(map, o.plot_settings->visual_style_handle);
                if (o.raw_pairs) remap_hex_texts(map, *o.raw_pairs);
            } else if constexpr (std::is_same_v<T, XRecord>) {
                remap_xrecord(o, map);
            } else if constexpr (std::is_same_v<T, FieldList>) {
                remap_list(map, o.field_handles);
            } else if constexpr (std::is_same_v<T, PlotSettings>) {
                remap_handle(map, o.plot_settings->visual_style_handle);
            } else if constexpr (std::is_same_v<T, BlockVisibilityParameter>) {
                remap_visibility_parameter(o, map);
            } else if constexpr (std::is_same_v<T, Field>) {
                remap_list(map, o.child_fields);
                remap_list(map, o.object_ids);
                if (o.data.stored()) {
                    remap_optional(map, o.data->value.handle);
                    for (auto& [key, value] : o.data->child_values)
                        remap_optional(map, value.handle);
                }
            } else if constexpr (std::is_same_v<T, GeoData>) {
                remap_handle(map, o.host_block);
            } else if constexpr (std::is_same_v<T, ObjectContextData>) {
                remap_context_data(o, map);
            } else if constexpr (std::is_same_v<T, ThirdPartyObject>) {
                if (o.values.stored()) remap_raw_fields(map, *o.values);
                remap_pair_handles(map, o.handle_values);
            } else if constexpr (std::is_same_v<T, LinetypeComponent>) {
                remap_linetype_component(o, map);
            } else if constexpr (std::is_same_v<T, IndexObject>) {
                remap_index_object(o, map);
            } else if constexpr (std::is_same_v<T, TableContent>) {
                remap_table_content(o, map);
            } else if constexpr (std::is_same_v<T, AuxiliaryObject>) {
                if (o.data.stored())
                    for_each_auxiliary_handle(*o.data, [&](Handle& h) { remap_handle(map, h); });
            } else if constexpr (std::is_same_v<T, DynamicBlockObject>) {
                if (o.data.stored())
                    for_each_dynamic_block_handle(*o.data, [&](Handle& h) { remap_handle(map, h); });
            } else if constexpr (std::is_same_v<T, AssocObject>) {
                if (o.data.stored()) for_each_assoc_handle(*o.data, [&](Handle& h) { remap_handle(map, h); });
            }
        },
        object);
}

void normalize_handles(Document& document) {
    Document& d = document;
    // Step 1: the next handle lies above every handle in use. The handles of entities, their
    // attributes and the block records' lists are used too; `FreshHandles` answers for them.
    HandleSet used;
    Handle next = d.next_handle;
    const auto raise = [&](Handle h) { next = std::max(next, handle_add(h, 1)); };
    const auto note = [&](Handle h) {
        raise(h);
        used.insert(h);
    };
    for (const auto& node : d.entities) {
        raise(entity_common_of(*node).handle);
        if (const auto* insert = std::get_if<Insert>(node.get())) {
            for (const auto& attribute : insert->attributes)
                raise(attribute.common.handle);
        }
    }
    // Object keys are not copied into `used`: the object map answers for them.
    for (const auto& [key, object] : d.objects)
        raise(key);
    for (const auto& entry : d.block_records) {
        for (const Handle h : entry.record.entity_handles)
            raise(h);
    }
    for_each_record_handle(d, note);
    for_each_table_handle(d, [&](Handle& table, Handle&) { note(table); });
    d.next_handle = next;
    for (const auto& entry : d.block_records) {
        used.insert(entry.record.block_entity_handle);
        used.insert(entry.record.end_block_entity_handle);
    }
    used.insert(0);
    FreshHandles fresh(d, used);

    // Step 2: handles of records and entities, then of objects.
    HandleSet seen;
    for_each_record_handle(d, [&](Handle h) {
        if (h != 0) seen.insert(h);
    });
    // Of the entities' handles only those that an object key, a table or a block begin or end
    // holds are ever asked for (the fresh handles taken below are never an entity's): those are
    // looked for among the entities, instead of collecting every entity's handle.
    HandleSet asked;
    for (const auto& [key, object] : d.objects)
        asked.insert(key);
    for_each_table_handle(d, [&](Handle& table, Handle&) { asked.insert(table); });
    for (const auto& entry : d.block_records) {
        asked.insert(entry.record.block_entity_handle);
        asked.insert(entry.record.end_block_entity_handle);
    }
    asked.erase(0);
    for (const auto& node : d.entities) {
        const Handle h = entity_common_of(*node).handle;
        if (asked.count(h) != 0) seen.insert(h);
    }
    // The objects whose handle a record or an entity holds, in handle order; they are renumbered
    // in step 5, after the tables and blocks have taken their fresh handles. Object keys other than
    // 0 count as seen through the object map, which does not change before step 6.
    std::vector<Handle> colliding_objects;
    for (const auto& [key, object] : d.objects) {
        if (seen.count(key) != 0) colliding_objects.push_back(key);
    }
    std::sort(colliding_objects.begin(), colliding_objects.end());
    const auto is_seen = [&](Handle h) { return seen.count(h) != 0 || (h != 0 && d.objects.contains(h)); };

    // Step 3: table handles that collide.
    // A table without a handle (0) has nothing to collide with.
    for_each_table_handle(d, [&](Handle& table, Handle& control) {
        if (table == 0) return;
        if (is_seen(table)) {
            table = fresh.take();
            control = table;
        }
        seen.insert(table);
    });

    // Step 4: block begin and end handles that collide.
    for (std::size_t i = 0; i < d.block_records.size(); ++i) {
        BlockRecord& record = d.block_records.at_mut_same_handle(i);
        if (record.block_entity_handle != 0 && is_seen(record.block_entity_handle)) {
            record.block_entity_handle = fresh.take();
        }
        if (record.end_block_entity_handle != 0 && is_seen(record.end_block_entity_handle)) {
            record.end_block_entity_handle = fresh.take();
        }
    }

    // Step 5: objects whose handle a record or an entity holds.
    std::vector<std::pair<Handle, Handle>> renumberings;
    renumberings.reserve(colliding_objects.size());
    for (const Handle key : colliding_objects)
        renumberings.emplace_back(key, fresh.take());

    // Step 6: move them.
    for (const auto& [old_handle, new_handle] : renumberings) {
        auto object = d.objects.remove(old_handle);
        if (!object) continue;
        set_object_handle(*object, new_handle);
        d.objects.insert(new_handle, std::move(*object));
    }

    if (!renumberings.empty()) {
        HandleRenumbering map;
        map.reserve(renumberings.size());
        for (const auto& [old_handle, new_handle] : renumberings)
            map.emplace(old_handle, new_handle);

        // Step 7: object references.
        for (auto& [key, object] : d.objects.all_mut())
            remap_object_references(object, map);

        // Step 8: side maps keyed by a renumbered handle move.
        for (const auto& [old_handle, new_handle] : renumberings) {
            if (auto parameter = take_mapped(d.visibility_parameter_map, old_handle)) {
                remap_visibility_parameter(*parameter, map);
                d.visibility_parameter_map.insert_or_assign(new_handle, std::move(*parameter));
            }
            if (auto field = take_mapped(d.field_map, old_handle)) {
                remap_handle(map, field->handle);
                remap_handle(map, field->owner);
                remap_list(map, field->child_handles);
                d.field_map.insert_or_assign(new_handle, std::move(*field));
            }
            for (auto* link : {&d.first_link_map, &d.second_link_map}) {
                if (auto target = take_mapped(*link, old_handle)) {
                    remap_handle(map, *target);
                    link->insert_or_assign(new_handle, *target);
                }
            }
            if (auto xdata = take_mapped(d.object_xdata_map, old_handle)) {
                d.object_xdata_map.insert_or_assign(new_handle, std::move(*xdata));
            }
            if (auto dictionary = take_mapped(d.extension_dictionaries, old_handle)) {
                remap_handle(map, *dictionary);
                d.extension_dictionaries.insert_or_assign(new_handle, *dictionary);
            }
            if (auto list = take_mapped(d.handle_list_map, old_handle)) {
                remap_list(map, *list);
                d.handle_list_map.insert_or_assign(new_handle, std::move(*list));
            }
        }

        // Step 9: rewrite in place.
        for (auto& [key, parameter] : d.visibility_parameter_map)
            remap_visibility_parameter(parameter, map);
        for (auto& [key, field] : d.field_map) {
            remap_handle(map, field.owner);
            remap_list(map, field.child_handles);
        }
        for (auto& [key, value] : d.first_link_map)
            remap_handle(map, value);
        for (auto& [key, value] : d.second_link_map)
            remap_handle(map, value);
        for (auto& [key, value] : d.extension_dictionaries)
            remap_handle(map, value);
        for (auto& [key, list] : d.handle_list_map)
            remap_list(map, list);
        HeaderVariables& h = d.header;
        for (Handle* field :
             {&h.current_mline_style_handle, &h.named_objects_dictionary_handle, &h.group_dictionary_handle,
              &h.mline_style_dictionary_handle, &h.layout_dictionary_handle,
              &h.plot_settings_dictionary_handle, &h.plot_style_name_dictionary_handle,
              &h.material_dictionary_handle, &h.color_dictionary_handle, &h.visual_style_dictionary_handle}) {
            remap_handle(map, *field);
        }
        for (std::size_t i = 0; i < d.block_records.size(); ++i) {
            remap_handle(map, d.block_records.at_mut_same_handle(i).layout_handle);
        }
        for (std::size_t i = 0; i < d.views.size(); ++i) {
            ViewRecord& view = d.views.at_mut_same_handle(i);
            remap_handle(map, view.named_ucs_handle);
            remap_handle(map, view.base_ucs_handle);
            remap_handle(map, view.background_handle);
            remap_handle(map, view.live_section_handle);
        }
        for (std::size_t i = 0; i < d.viewports.size(); ++i) {
            ViewportRecord& viewport = d.viewports.at_mut_same_handle(i);
            remap_handle(map, viewport.background_handle);
            remap_handle(map, viewport.named_ucs_handle);
            remap_handle(map, viewport.base_ucs_handle);
        }

        // Step 10: entity references.
        for (auto& node : d.entities) {
            const Entity& entity = *node;
            const EntityKind kind = entity.kind();
            if (kind == EntityKind::RasterImage || kind == EntityKind::Underlay ||
                kind == EntityKind::SectionLine || kind == EntityKind::DrawingView ||
                kind == EntityKind::ExtendedEntity) {
                remap_entity(node.make_mut(), map);
            }
        }
    }

    // Step 11: owners from block records.
    HandleSet paper_space_blocks;
    for (const auto& entry : d.block_records) {
        const std::string& name = entry.record.name;
        if (name.size() < 12) continue;
        std::string head = name.substr(0, 12);
        for (char& c : head) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        if (head != "*PAPER_SPACE") continue;
        const bool digits =
            std::all_of(name.begin() + 12, name.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (digits) paper_space_blocks.insert(entry.record.handle);
    }
    for (const auto& entry : d.block_records) {
        for (const Handle h : entry.record.entity_handles) {
            const auto it = d.entity_index.find(h);
            if (it == d.entity_index.end() || it->second >= d.entities.size()) continue;
            EntityNode& node = d.entities[it->second];
            if (entity_common_of(*node).owner == 0)
                entity_common(node.make_mut()).owner = entry.record.handle;
        }
    }

    // Step 12: owners and space of all entities.
    const Handle model_space = d.header.model_space_block_handle;
    const Handle paper_space = d.header.paper_space_block_handle;
    for (auto& node : d.entities) {
        const EntityCommon& current = entity_common_of(*node);
        Handle owner = current.owner;
        if (owner == 0) owner = current.space == std::optional<std::uint8_t>(1) ? paper_space : model_space;
        const std::uint8_t space = owner == model_space ? 2 : paper_space_blocks.count(owner) != 0 ? 1 : 0;
        if (current.owner == owner && current.space == std::optional<std::uint8_t>(space)) continue;
        EntityCommon& common = entity_common(node.make_mut());
        common.owner = owner;
        common.space = space;
    }

    // Step 13: image paths.
    HandleMap<std::string> image_paths;
    for (const auto& [key, object] : d.objects) {
        if (const auto* definition = std::get_if<ImageDefinition>(&object);
            definition && !definition->file_path.empty()) {
            image_paths.emplace(key, definition->file_path);
        }
    }
    if (!image_paths.empty()) {
        for (auto& node : d.entities) {
            const auto* image = std::get_if<RasterImage>(node.get());
            if (!image || !image->file_path.empty() || !image->image_definition) continue;
            const auto it = image_paths.find(*image->image_definition);
            if (it == image_paths.end()) continue;
            std::get<RasterImage>(node.make_mut()).file_path = it->second;
        }
    }

    // Step 14: xrecord names from the dictionaries, then the advanced materials.
    name_xrecords_from_dictionaries(d);
    link_advanced_materials(d);
}

}  // namespace cad
