/*
 * Builds small documents with clashing handles, runs normalize_handles and checks which holder
 * keeps a handle, which one moves and whether the references follow. Where only the rewriting
 * matters, a hand-made map goes straight to remap_object_references instead. The expected order of
 * claims runs through the cases: entities and table records keep their handles, while objects,
 * table handles and block begin or end handles give way. A fresh handle normally lies above the
 * highest one in use, so many setups add an entity at 0xFF to make the first fresh handle 0x100.
 */
#include "core/model/normalize_handles.h"

#include <functional>
#include <iterator>
#include <utility>

#include <gtest/gtest.h>

namespace cad {
namespace {

// Reaches the common part of a concrete kind before it is wrapped in an Entity, so put_entity can
// fill it without a variant lookup.
template <class K>
EntityCommon& entity_common_of_kind(K& kind) {
    return kind.common;
}

// Appends an entity to the store as a reader leaves it, without add_entity's own numbering.
template <class K>
void put_entity(Document& d, Handle handle, Handle owner = 0,
                std::optional<std::uint8_t> space = std::nullopt, std::function<void(K&)> edit = nullptr) {
    K kind;
    EntityCommon& common = entity_common_of_kind(kind);
    common.handle = handle;
    common.owner = owner;
    common.space = space;
    // The edit runs after the common fields are set, so it sees them and may override them. It
    // also runs before the move below, after which kind no longer holds the data.
    if (edit) edit(kind);
    // The size before the append is the position the new entity will take, so the index entry must
    // be written first. Swapping these two steps would make it point one past the entity.
    d.entity_index[handle] = d.entities.size();
    new_entity_node(d.entities, Entity(std::move(kind)));
}

// The handle must belong to a stored entity, because the lookup result is dereferenced directly.
const EntityCommon& common_of(const Document& d, Handle handle) {
    return entity_common_of(*entity_by_handle(d, handle));
}

// The record carries its own handle as well as the key it is inserted under. Callers pass the same
// value to both, and the pass is expected to keep the two in step.
XRecord xrecord(Handle handle) {
    XRecord x;
    x.common.handle = handle;
    return x;
}

// Two objects clash: 0x1F with an entity and 0x20 with the layer record. The highest handle is
// 0xFF, so they move to 0x100 and 0x101 and the next handle ends at 0x102. The objects at 0x21 to
// 0x25 clash with nothing and keep their keys, but hold references that have to follow.
TEST(NormalizeHandles, RenumbersObjectsThatCollide) {
    Document d;
    LayerRecord layer;
    layer.name = "L";
    layer.handle = 0x20;
    d.layers.insert_or_replace(layer);
    put_entity<Line>(d, 0x1F);
    put_entity<Line>(d, 0xFF);
    d.objects.insert(0x1F, xrecord(0x1F));
    d.objects.insert(0x20, xrecord(0x20));
    Dictionary dictionary;
    dictionary.common.handle = 0x21;
    // One entry names the object that moves and the other a handle nobody holds here, so the
    // result is {0x100, 0x30}.
    dictionary.entries = {{"x", 0x1F}, {"y", 0x30}};
    dictionary.common.owner = 0x20;
    d.objects.insert(0x21, dictionary);
    Layout layout;
    layout.common.handle = 0x22;
    layout.settings->block_record_handle = 0x1F;
    // Handles written as text follow too, under conditions. With code 333, "1f", "+1F" and "001F"
    // all read as 0x1F and become "100". A minus sign, a lone plus, a non-hex letter or an empty
    // text leaves the pair as it was, and so does the code 330 even with a matching value.
    layout.raw_pairs = std::vector<std::pair<std::int32_t, std::string>>{
        {333, "1f"}, {333, "+1F"}, {333, "-1F"}, {333, "+"},
        {333, "1G"}, {333, ""},    {330, "1F"},  {333, "001F"}};
    d.objects.insert(0x22, layout);
    XRecord values = xrecord(0x23);
    values.values.push_back({XRecordValueKind::Handle, 320, XRecordValue::Value{Handle{0x1F}}});
    values.values.push_back({XRecordValueKind::ObjectId, 330, XRecordValue::Value{Handle{0x1F}}});
    // The handle is the first half of the pair, outside the value, so it needs rewriting
    // separately from the values list.
    values.handle_items.push_back({0x20, XRecordValue{}});
    d.objects.insert(0x23, values);
    DictionaryWithDefault with_default;
    with_default.common.handle = 0x24;
    with_default.entries = {{"a", 0x20}};
    with_default.default_entry = 0x20;
    d.objects.insert(0x24, with_default);
    Group group;
    group.common.handle = 0x25;
    d.objects.insert(0x25, group);
    // Both sides name moved objects here, so the entry must be stored again under a new key: 0x1F
    // to 0x20 becomes 0x100 to 0x101. In the next map the key 0x40 stays and only the value
    // changes.
    d.first_link_map[0x1F] = 0x20;
    d.extension_dictionaries[0x40] = 0x20;

    normalize_handles(d);

    EXPECT_EQ(d.next_handle, Handle{0x102});
    EXPECT_EQ(d.layers.at(0).handle, Handle{0x20});
    EXPECT_TRUE(entity_by_handle(d, 0x1F));
    ASSERT_TRUE(d.objects.find(0x100));
    ASSERT_TRUE(d.objects.find(0x101));
    EXPECT_FALSE(d.objects.find(0x1F));
    EXPECT_FALSE(d.objects.find(0x20));
    // The handle inside the object must change together with its key, or a lookup would return an
    // object that claims another handle.
    EXPECT_EQ(object_handle(*d.objects.find(0x100)), Handle{0x100});
    const auto& dict = std::get<Dictionary>(*d.objects.find(0x21));
    EXPECT_EQ(dict.entries[0].second, Handle{0x100});
    EXPECT_EQ(dict.entries[1].second, Handle{0x30});
    EXPECT_EQ(dict.common.owner, Handle{0x101});
    const auto& lay = std::get<Layout>(*d.objects.find(0x22));
    EXPECT_EQ(lay.settings->block_record_handle, Handle{0x1F});  // names a record or entity by type
    const std::vector<std::string> texts = {"100", "100", "-1F", "+", "1G", "", "1F", "100"};
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ((*lay.raw_pairs)[i].second, texts[i]) << i;
    const auto& x = std::get<XRecord>(*d.objects.find(0x23));
    EXPECT_EQ(std::get<Handle>(x.values[0].value), Handle{0x100});
    EXPECT_EQ(std::get<Handle>(x.values[1].value), Handle{0x100});  // object-id codes hold handles too
    EXPECT_EQ(x.handle_items[0].first, Handle{0x101});
    const auto& w = std::get<DictionaryWithDefault>(*d.objects.find(0x24));
    EXPECT_EQ(w.entries[0].second, Handle{0x101});
    EXPECT_EQ(w.default_entry, Handle{0x20});
    // The old key must be gone, not merely joined by a new one, since 0x1F now means the entity
    // alone.
    EXPECT_EQ(d.first_link_map.count(0x1F), 0u);
    EXPECT_EQ(d.first_link_map.at(0x100), Handle{0x101});
    EXPECT_EQ(d.extension_dictionaries.at(0x40), Handle{0x101});

    // A second run changes nothing.
    const Handle next = d.next_handle;
    // After the first run no two holders share a handle, so a second run has nothing to move and
    // must not use up fresh handles.
    const std::size_t objects = d.objects.size();
    normalize_handles(d);
    EXPECT_EQ(d.next_handle, next);
    EXPECT_EQ(d.objects.size(), objects);
    EXPECT_TRUE(d.objects.find(0x100));
}

// Which of owner, extension dictionary and reactors an object's references include, alternative by
// alternative in DocObject order.
TEST(NormalizeHandles, CommonReferencesOfEveryAlternative) {
    struct Case {
        bool owner;
        bool xdictionary;
        bool reactors;
    };
    constexpr Case NONE{false, false, false};
    constexpr Case OWNER{true, false, false};
    constexpr Case ALL{true, true, true};
    // The row position is the alternative's index, so the order must match DocObject; the names
    // beside the rows are labels that nothing checks.
    const Case cases[] = {
        OWNER,                // Dictionary
        ALL,                  // Layout
        ALL,                  // XRecord
        NONE,                 // Group
        OWNER,                // MLineStyle
        NONE,                 // ImageDefinition
        NONE,                 // UnderlayDefinition
        ALL,                  // PlotSettings
        NONE,                 // MLeaderStyle
        NONE,                 // TableStyle
        {false, true, true},  // TableContent
        NONE,                 // Scale
        ALL,                  // ObjectContextData
        NONE,                 // SortEntitiesTable
        NONE,                 // DictionaryVariable
        NONE,                 // VisualStyle
        NONE,                 // Material
        NONE,                 // ImageDefinitionReactor
        ALL,                  // GeoData
        NONE,                 // SpatialFilter
        NONE,                 // RasterVariables
        NONE,                 // DbColor
        OWNER,                // Placeholder
        OWNER,                // DictionaryWithDefault
        NONE,                 // WipeoutVariables
        OWNER,                // BlockVisibilityParameter, through its own rule
        ALL,                  // DynamicBlockObject
        ALL,                  // AssocObject
        ALL,                  // AuxiliaryObject
        ALL,                  // IndexObject
        {true, true, false},  // Field
        OWNER,                // FieldList
        ALL,                  // ThirdPartyObject
        ALL,                  // LinetypeComponent
        ALL,                  // ProxyObject
        NONE,                 // Unknown
    };
    // Adding an alternative to DocObject stops the build until a row is added here. It checks the
    // count but not the order, so a new row has to be put at the matching position.
    static_assert(std::size(cases) == DOC_OBJECT_ALTERNATIVES);
    // The three kinds of reference use different handles, so a mix-up shows: an owner that took
    // the dictionary's mapping would read 0x91 instead of 0x90.
    const HandleRenumbering map{{0x10, 0x90}, {0x11, 0x91}, {0x12, 0x92}};
    // Constructing an alternative by index needs a compile-time constant, so an index sequence is
    // expanded over a lambda in place of a runtime loop. The comma fold runs the cases in order,
    // from 0 up.
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (
            [&] {
                const Case& c = cases[I];
                DocObject object{std::in_place_index<I>};
                ObjectCommon& common = object_common(object);
                // 0x50 is not in the map, so the object's own handle has to come through unchanged
                // for each alternative.
                common.handle = 0x50;
                common.owner = 0x10;
                common.xdictionary = 0x11;
                // The list mixes a mapped and an unmapped handle. Where reactors are followed the
                // result is {0x92, 0x40}; elsewhere it stays {0x12, 0x40}.
                common.reactors = {0x12, 0x40};
                remap_object_references(object, map);
                SCOPED_TRACE(I);
                EXPECT_EQ(object_handle(object), Handle{0x50});
                EXPECT_EQ(object_owner(object), c.owner ? Handle{0x90} : Handle{0x10});
                EXPECT_EQ(object_xdictionary(object), c.xdictionary ? Handle{0x91} : Handle{0x11});
                EXPECT_EQ(object_common(object).reactors,
                          (std::vector<Handle>{c.reactors ? Handle{0x92} : Handle{0x12}, 0x40}));
            }(),
            ...);
    }
    (std::make_index_sequence<DOC_OBJECT_ALTERNATIVES>{});
}

// Each index part rewrites the handles it holds: ids, layer entries, cell handles, the break
// reference, and a cell style's text style and grid line types.
TEST(NormalizeHandles, IndexObjectParts) {
    // Two mappings are used so that, within one part, a field given the wrong handle's replacement
    // would also be noticed.
    const HandleRenumbering map{{0x10, 0x90}, {0x11, 0x91}};
    IndexCellStyleMap styles;
    styles.styles.emplace_back();
    styles.styles[0].style.text_style_handle = 0x10;
    styles.styles[0].style.left_border.linetype_handle = 0x11;
    styles.styles[0].style.extra_borders.push_back({32, CellBorder{}});
    styles.styles[0].style.extra_borders[0].second.linetype_handle = 0x10;
    // The expected value starts as a copy and then changes just the three handles, so the
    // comparison also proves that the rest of the style is untouched.
    IndexCellStyleMap styles_after = styles;
    styles_after.styles[0].style.text_style_handle = 0x90;
    styles_after.styles[0].style.left_border.linetype_handle = 0x91;
    styles_after.styles[0].style.extra_borders[0].second.linetype_handle = 0x90;
    // Each pair holds a part before and after the pass. Where a part lists several handles, one
    // the map lacks sits among them: {0x10, 0x40, 0x11} becomes {0x90, 0x40, 0x91}.
    const std::pair<IndexObjectKind, IndexObjectKind> cases[] = {
        {IndexIdBuffer{{0x10, 0x40, 0x11}}, IndexIdBuffer{{0x90, 0x40, 0x91}}},
        {IndexLayerIndex{{{"0", 0x10, 1}, {"A", 0x41, 2}}, {}},
         IndexLayerIndex{{{"0", 0x90, 1}, {"A", 0x41, 2}}, {}}},
        {IndexTableGeometry{{{1, 0.0, 0.0, 0x11, {}}}, 0, 0},
         IndexTableGeometry{{{1, 0.0, 0.0, 0x91, {}}}, 0, 0}},
        {IndexBreakData{{}, 0x10}, IndexBreakData{{}, 0x90}},
        {styles, styles_after},
    };
    for (const auto& [before, after] : cases) {
        SCOPED_TRACE(before.index());
        IndexObject o;
        o.kind = before;
        DocObject object(std::move(o));
        remap_object_references(object, map);
        // The whole part is compared, so numbers and names next to the handles are checked as
        // well.
        EXPECT_EQ(std::get<IndexObject>(object).kind, after);
    }
}

// A table content rewrites every handle of its records: the style, the formats' text styles and
// grid line types, the cells' own, link and content handles, values' objects and the listed
// handles; a handle the map does not hold stays.
TEST(NormalizeHandles, TableContentHandles) {
    const HandleRenumbering map{{0x10, 0x90}};
    // One format is planted in four places, namely the cell override, the row, the column and the
    // table, each of which the pass must reach separately.
    CellStyle format;
    format.text_style_handle = 0x10;
    format.bottom_border.linetype_handle = 0x10;
    format.extra_borders.push_back({16, CellBorder{}});
    format.extra_borders[0].second.linetype_handle = 0x10;
    CellContent content;
    content.value.handle = 0x10;
    content.block_handle = 0x10;
    content.field_handle = 0x10;
    content.text_style_handle = 0x10;
    content.attributes.push_back(CellAttribute{"", 0x10, 0});
    TableCell cell;
    cell.cell_handle = 0x10;
    cell.data_link_handle = 0x10;
    cell.override_style.emplace(format);
    cell.contents.push_back(content);
    // The item copies content.value, whose handle was set above, so this reference exists twice
    // and both copies have to be rewritten.
    cell.custom_data_items.push_back(CustomDataItem{content.value, "k"});
    TableRow row;
    row.cell_style = format;
    // The parts are copied as they are added, so they are filled from the inside out: content,
    // cell, row, then table. A change to cell after this line would not reach the table.
    row.cells.push_back(cell);
    TableColumn column;
    column.cell_style = format;
    TableContent o;
    o.handles = {0x10, 0x41};
    o.table->rows.push_back(row);
    o.table->columns.push_back(column);
    o.table->details->table_style_handle = 0x10;
    o.table->details->table_cell_style = format;
    DocObject object(std::move(o));
    remap_object_references(object, map);
    const TableContent& after = std::get<TableContent>(object);
    EXPECT_EQ(after.handles, (std::vector<Handle>{0x90, 0x41}));
    const Table& t = after.table.value();
    EXPECT_EQ(t.details->table_style_handle, Handle{0x90});
    // The four holders of the format are reduced to plain pointers so that a single set of checks
    // covers them.
    for (const CellStyle* style : {&*t.details->table_cell_style, &*t.rows[0].cell_style,
                                   &*t.columns[0].cell_style, &*t.rows[0].cells[0].override_style}) {
        EXPECT_EQ(style->text_style_handle, Handle{0x90});
        EXPECT_EQ(style->bottom_border.linetype_handle, Handle{0x90});
        EXPECT_EQ(style->extra_borders[0].second.linetype_handle, Handle{0x90});
    }
    const TableCell& c = t.rows[0].cells[0];
    EXPECT_EQ(c.cell_handle, Handle{0x90});
    EXPECT_EQ(c.data_link_handle, Handle{0x90});
    EXPECT_EQ(c.custom_data_items[0].value.handle, Handle{0x90});
    const CellContent& k = c.contents[0];
    EXPECT_EQ(k.value.handle, Handle{0x90});
    EXPECT_EQ(k.block_handle, Handle{0x90});
    EXPECT_EQ(k.field_handle, Handle{0x90});
    EXPECT_EQ(k.text_style_handle, Handle{0x90});
    EXPECT_EQ(k.attributes[0].attribute_definition, 0x90u);
}

// An absent extension dictionary stays absent, even when handle 0 is renumbered; a present one of
// handle 0 is rewritten like any other.
TEST(NormalizeHandles, AbsentAndZeroExtensionDictionaries) {
    // Mapping handle 0 is what separates the two cases: code that treated a missing dictionary as
    // 0 would turn it into 0x90.
    const HandleRenumbering map{{0, 0x90}};
    DocObject absent{Layout{}};
    remap_object_references(absent, map);
    EXPECT_EQ(object_xdictionary(absent), std::nullopt);
    Layout zero;
    // Now the optional is engaged with the value 0, so the map applies and the result is 0x90.
    zero.common.xdictionary = 0;
    DocObject present{zero};
    remap_object_references(present, map);
    EXPECT_EQ(object_xdictionary(present), Handle{0x90});
}

// A table's own handle gives way to a record's, and between two tables the earlier one keeps the
// handle. So linetypes leaves 0x5 to the layer, and ucs leaves 0x9 to views.
TEST(NormalizeHandles, TableHandles) {
    Document d;
    LayerRecord layer;
    layer.handle = 0x5;
    d.layers.insert_or_replace(layer);
    d.linetypes.handle = 0x5;  // equals a layer record
    // The header keeps a second copy of the table's handle, which must be updated together with it
    // or the two would disagree.
    d.header.linetype_control_handle = 0x5;
    d.views.handle = 0x9;
    d.ucs.handle = 0x9;  // later in the order than views
    BlockRecord block;
    block.name = "B";
    block.handle = 0x6;
    // The block's begin handle clashes with the layer record as well, so it has to move while the
    // layer keeps 0x5.
    block.block_entity_handle = 0x5;
    d.block_records.insert_or_replace(block);
    normalize_handles(d);
    EXPECT_EQ(d.views.handle, Handle{0x9});
    EXPECT_NE(d.ucs.handle, Handle{0x9});
    EXPECT_NE(d.linetypes.handle, Handle{0x5});
    EXPECT_EQ(d.header.linetype_control_handle, d.linetypes.handle);
    EXPECT_EQ(d.layers.at(0).handle, Handle{0x5});
    EXPECT_NE(d.block_records.at(0).block_entity_handle, Handle{0x5});
    // The handles set here go no higher than 0x9, yet a replacement must be at least 0x10, so
    // fresh handles do not simply continue from the highest one.
    EXPECT_GE(d.linetypes.handle, Handle{0x10});
}

// Owner and space are worked out from each other. An entity without an owner gets one from its
// space or from the block that lists it, and an entity with an owner gets its space from that
// block's name.
TEST(NormalizeHandles, OwnersAndSpaces) {
    Document d;
    d.header.model_space_block_handle = 0x1F;
    d.header.paper_space_block_handle = 0x1B;
    // The names probe how a paper space block is recognised. Letter case does not matter and
    // digits may follow directly, so 0x70 and 0x71 count. An underscore before the number or a
    // letter after the name makes it an ordinary block, as with 0x72 and 0x73.
    const std::pair<const char*, Handle> blocks[] = {
        {"*Model_Space", 0x1F},   {"*Paper_Space", 0x1B},  {"*PAPER_SPACE7", 0x70}, {"*paper_space12", 0x71},
        {"*Paper_Space_1", 0x72}, {"*Paper_SpaceA", 0x73}, {"DOOR", 0x74}};
    for (const auto& [name, handle] : blocks) {
        BlockRecord b;
        b.name = name;
        b.handle = handle;
        d.block_records.insert_or_replace(b);
    }
    // The space is given but no owner, so the owner comes from the header's paper space block,
    // 0x1B.
    put_entity<Line>(d, 0x100, 0, 1);
    // With no owner, no space and no block listing it, the entity falls back to the model space
    // block 0x1F and space 2.
    put_entity<Line>(d, 0x101);
    put_entity<Line>(d, 0x102, 0x74);
    put_entity<Line>(d, 0x103, 0x70);
    put_entity<Line>(d, 0x104, 0x71);
    put_entity<Line>(d, 0x105, 0x72);
    put_entity<Line>(d, 0x106, 0x73);
    put_entity<Line>(d, 0x107);
    // Position 6 is DOOR, the last block inserted. Its list is the only link to 0x107, which must
    // win over the model space fallback and give owner 0x74 and space 0.
    d.block_records.at_mut(6).entity_handles.push_back(0x107);
    normalize_handles(d);
    const auto expect = [&](Handle h, Handle owner, std::uint8_t space) {
        EXPECT_EQ(common_of(d, h).owner, owner) << h;
        EXPECT_EQ(common_of(d, h).space, std::optional<std::uint8_t>(space)) << h;
    };
    expect(0x100, 0x1B, 1);
    expect(0x101, 0x1F, 2);
    expect(0x102, 0x74, 0);
    expect(0x103, 0x70, 1);
    expect(0x104, 0x71, 1);
    expect(0x105, 0x72, 0);
    expect(0x106, 0x73, 0);
    expect(0x107, 0x74, 0);
}

// The references of section objects, point clouds, the angular constraint parameter, arc-aligned
// texts and position markers follow an object that moves; a handle the renumbering does not hold
// stays.
TEST(NormalizeHandles, ExtendedEntityReferences) {
    // The entity at 0x1F forces the object at 0x1F to move, and 0xFF makes its new handle 0x100.
    // The references to 0x1F below mean the object, so they are expected to follow it and not stay
    // with the entity.
    Document d;
    put_entity<Line>(d, 0x1F);
    put_entity<Line>(d, 0xFF);
    d.objects.insert(0x1F, xrecord(0x1F));
    SectionObjectEntity section;
    section.settings = 0x1F;
    PointCloudEntity cloud;
    cloud.definition = 0x1F;
    // The two cloud kinds swap which field holds the moving handle, so definition and reactor are
    // each tested once as changed and once as kept.
    cloud.reactor = 0x30;
    PointCloudExEntity cloud_ex;
    cloud_ex.definition = 0x30;
    cloud_ex.reactor = 0x1F;
    ParameterGripEntity angular{ParameterGripKind::AngularConstraintParameterEntity,
                                Box<AngularConstraintParameter>(AngularConstraintParameter{})};
    angular.angular->constraint = 0x1F;
    angular.angular->value = Handle{0x1F};
    // The copy must own its own parameter record. The next line changes the copy to an integer,
    // while the checks still expect the first one to hold a handle.
    ParameterGripEntity integer_value = angular;
    integer_value.angular->value = std::int32_t{0x1F};
    ArcAlignedTextEntity arc_text;
    arc_text.arc = 0x1F;
    GeoPositionMarkerEntity marker;
    marker.text_style = 0x1F;
    const ExtendedEntityData datas[] = {section, cloud, cloud_ex, angular, integer_value, arc_text, marker};
    // Entities take 0x50 to 0x56 in the order of datas, and the checks rely on those numbers. A
    // new element therefore belongs at the end, or the handles below shift.
    Handle handle = 0x50;
    for (const ExtendedEntityData& data : datas) {
        put_entity<ExtendedEntity>(d, handle++, 0, std::nullopt, [&](ExtendedEntity& e) { e.data = data; });
    }
    normalize_handles(d);
    const auto data_at = [&](Handle h) -> const ExtendedEntityData& {
        return std::get<ExtendedEntity>(*entity_by_handle(d, h)).data;
    };
    EXPECT_EQ(std::get<SectionObjectEntity>(data_at(0x50)).settings, Handle{0x100});
    EXPECT_EQ(std::get<PointCloudEntity>(data_at(0x51)).definition, Handle{0x100});
    EXPECT_EQ(std::get<PointCloudEntity>(data_at(0x51)).reactor, Handle{0x30});
    EXPECT_EQ(std::get<PointCloudExEntity>(data_at(0x52)).definition, Handle{0x30});
    EXPECT_EQ(std::get<PointCloudExEntity>(data_at(0x52)).reactor, Handle{0x100});
    const auto& record = *std::get<ParameterGripEntity>(data_at(0x53)).angular;
    EXPECT_EQ(record.constraint, Handle{0x100});
    EXPECT_EQ(std::get<Handle>(record.value), Handle{0x100});
    // An integer value is no reference.
    EXPECT_EQ(std::get<std::int32_t>(std::get<ParameterGripEntity>(data_at(0x54)).angular->value), 0x1F);
    EXPECT_EQ(std::get<ArcAlignedTextEntity>(data_at(0x55)).arc, std::optional<Handle>(0x100));
    EXPECT_EQ(std::get<GeoPositionMarkerEntity>(data_at(0x56)).text_style, std::optional<Handle>(0x100));
}

// An image without a path takes it from the definition it refers to, a path of its own is kept,
// and a definition handle that no object holds supplies nothing.
TEST(NormalizeHandles, ImagePaths) {
    Document d;
    ImageDefinition definition;
    definition.common.handle = 0x40;
    definition.file_path = "a.png";
    d.objects.insert(0x40, definition);
    put_entity<RasterImage>(d, 0x50, 0, std::nullopt, [](RasterImage& i) { i.image_definition = 0x40; });
    put_entity<RasterImage>(d, 0x51, 0, std::nullopt, [](RasterImage& i) {
        i.image_definition = 0x40;
        i.file_path = "own.png";
    });
    put_entity<RasterImage>(d, 0x52, 0, std::nullopt, [](RasterImage& i) { i.image_definition = 0x41; });
    normalize_handles(d);
    EXPECT_EQ(std::get<RasterImage>(*entity_by_handle(d, 0x50)).file_path, "a.png");
    EXPECT_EQ(std::get<RasterImage>(*entity_by_handle(d, 0x51)).file_path, "own.png");
    EXPECT_EQ(std::get<RasterImage>(*entity_by_handle(d, 0x52)).file_path, "");
}

// With an entity at the largest handle there is no room above, so the search turns to the lowest
// free one. Handles 1 and 3 belong to entities, hence the two clashing objects end up at 2 and 4.
TEST(NormalizeHandles, FreshHandlesAreNeverInUse) {
    Document d;
    put_entity<Line>(d, NO_HANDLE);
    put_entity<Line>(d, 1);
    d.objects.insert(1, xrecord(1));
    d.objects.insert(3, xrecord(3));
    put_entity<Line>(d, 3);
    normalize_handles(d);
    // The next handle must stay at its limit; counting one further would wrap around to 0.
    EXPECT_EQ(d.next_handle, NO_HANDLE);
    EXPECT_TRUE(d.objects.find(2));
    EXPECT_TRUE(d.objects.find(4));
    // Both objects survive: a fresh handle that landed on another object's key would have cost one
    // of them.
    EXPECT_EQ(d.objects.size(), 2u);
}

// Once the next handle has reached all ones, a fresh handle is the lowest one no entity, attribute,
// block-record list, record, table or object holds; and an entity holding a table's or a block
// begin's handle moves that handle.
TEST(NormalizeHandles, EveryKindOfHandleCountsAsInUse) {
    // The first two cases use the lowest-free search to reveal what counts as taken, because the
    // handle it picks depends directly on which ones it skips. The last two check that handles
    // held by entities push table and block handles away.
    struct Case {
        const char* what;
        std::function<void(Document&)> setup;
        std::function<void(const Document&)> check;
    };
    const Case cases[] = {
        {"lowest free handle skips an attribute's",
         [](Document& d) {
             put_entity<Line>(d, NO_HANDLE);
             put_entity<Insert>(d, 1, 0, std::nullopt, [](Insert& insert) {
                 Attribute attribute;
                 // Handle 1 is the insert's and 2 belongs to an attribute nested inside it, so the
                 // object that clashes at 1 must land on 3.
                 attribute.common.handle = 2;
                 insert.attributes.push_back(attribute);
             });
             d.objects.insert(1, xrecord(1));
         },
         [](const Document& d) {
             EXPECT_TRUE(d.objects.find(3));
             EXPECT_EQ(d.objects.size(), 1u);
         }},
        {"lowest free handle skips one a block record lists",
         [](Document& d) {
             put_entity<Line>(d, NO_HANDLE);
             put_entity<Line>(d, 1);
             d.objects.insert(1, xrecord(1));
             BlockRecord block;
             block.name = "B";
             block.handle = 0x40;
             // No entities with these handles exist, but being listed is enough to reserve them,
             // so the object at 1 moves past 2 and 3 to 4.
             block.entity_handles = {2, 3};
             d.block_records.insert_or_replace(block);
         },
         [](const Document& d) {
             EXPECT_TRUE(d.objects.find(4));
             EXPECT_EQ(d.objects.size(), 1u);
         }},
        {"table handle an entity holds",
         [](Document& d) {
             put_entity<Line>(d, 0x30);
             d.linetypes.handle = 0x30;
             d.header.linetype_control_handle = 0x30;
         },
         [](const Document& d) {
             EXPECT_NE(d.linetypes.handle, Handle{0x30});
             EXPECT_EQ(d.header.linetype_control_handle, d.linetypes.handle);
         }},
        {"block begin handle an entity holds",
         [](Document& d) {
             put_entity<Line>(d, 0x30);
             BlockRecord block;
             block.name = "B";
             block.handle = 0x6;
             block.block_entity_handle = 0x30;
             d.block_records.insert_or_replace(block);
         },
         [](const Document& d) {
             EXPECT_NE(d.block_records.at(0).block_entity_handle, Handle{0x30});
             // Differing from 0x30 is not enough, since clearing the handle would pass that check
             // too; the block must receive a real replacement.
             EXPECT_NE(d.block_records.at(0).block_entity_handle, Handle{0});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Document d;
        c.setup(d);
        normalize_handles(d);
        c.check(d);
    }
}

// Object keys are in use for every later step: a table or block handle equal to one moves, and a
// fresh handle never lands on one.
TEST(NormalizeHandles, ObjectKeysCountAsInUse) {
    // Here nothing clashes with the objects except in the last case, so they keep their keys and
    // the other holder has to move.
    struct Case {
        const char* what;
        std::function<void(Document&)> setup;
        std::function<void(const Document&)> check;
    };
    const Case cases[] = {
        {"table handle equal to an object key",
         [](Document& d) {
             d.objects.insert(0x30, xrecord(0x30));
             d.linetypes.handle = 0x30;
             d.header.linetype_control_handle = 0x30;
         },
         [](const Document& d) {
             EXPECT_NE(d.linetypes.handle, Handle{0x30});
             EXPECT_EQ(d.header.linetype_control_handle, d.linetypes.handle);
             // The object must still be found under its key, which shows that the clash was
             // settled by moving the table and not the object.
             EXPECT_TRUE(d.objects.find(0x30));
         }},
        {"block end handle equal to an object key",
         [](Document& d) {
             d.objects.insert(0x30, xrecord(0x30));
             BlockRecord block;
             block.name = "B";
             block.handle = 0x6;
             // The end handle takes the same route as the begin handle tested above, this time
             // against an object key.
             block.end_block_entity_handle = 0x30;
             d.block_records.insert_or_replace(block);
         },
         [](const Document& d) {
             EXPECT_NE(d.block_records.at(0).end_block_entity_handle, Handle{0x30});
             EXPECT_TRUE(d.objects.find(0x30));
         }},
        {"lowest free handle skips an object key",
         [](Document& d) {
             put_entity<Line>(d, NO_HANDLE);
             put_entity<Line>(d, 1);
             d.objects.insert(1, xrecord(1));
             // Object 2 clashes with nothing and stays, so its key has to be skipped when object 1
             // looks for a place: 1 and 2 are taken, which leaves 3. Using 2 would merge the two
             // objects, which the size check would catch.
             d.objects.insert(2, xrecord(2));
         },
         [](const Document& d) {
             EXPECT_TRUE(d.objects.find(2));
             EXPECT_TRUE(d.objects.find(3));
             EXPECT_FALSE(d.objects.find(1));
             EXPECT_EQ(d.objects.size(), 2u);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Document d;
        c.setup(d);
        normalize_handles(d);
        c.check(d);
    }
}

}  // namespace
}  // namespace cad
