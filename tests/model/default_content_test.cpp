// The content of a new drawing, checked as data.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/model/document.h"

namespace cad {
namespace {

// Flattens a symbol table into name and handle pairs in iteration order. One comparison then
// checks the number of records, their order, their names and their handles together, and a failure
// prints the whole list.
template <class R>
std::vector<std::pair<std::string, Handle>> names_and_handles(const SymbolTable<R>& table) {
    std::vector<std::pair<std::string, Handle>> out;
    for (const auto& entry : table)
        out.emplace_back(entry.record.name, entry.record.handle);
    return out;
}

using Entries = std::vector<std::pair<std::string, Handle>>;

// The records take handles 0x10 to 0x1F, with gaps at 0x16, 0x17, 0x19 and 0x1A. Those four belong
// to the block and end-block entities named by the two block records, which the next test checks.
TEST(DefaultContent, TablesHoldTheirRecordsInOrder) {
    const Document d = new_document();
    EXPECT_EQ(names_and_handles(d.layers), (Entries{{"0", 0x10}}));
    EXPECT_EQ(names_and_handles(d.linetypes),
              (Entries{{"Continuous", 0x11}, {"ByLayer", 0x12}, {"ByBlock", 0x13}}));
    EXPECT_EQ(names_and_handles(d.text_styles), (Entries{{"Standard", 0x14}}));
    EXPECT_EQ(names_and_handles(d.block_records), (Entries{{"*Model_Space", 0x15}, {"*Paper_Space", 0x18}}));
    EXPECT_EQ(names_and_handles(d.dim_styles), (Entries{{"Standard", 0x1B}}));
    EXPECT_EQ(names_and_handles(d.app_ids),
              (Entries{{"ACAD", 0x1C}, {"AcadAnnotative", 0x1D}, {"AcCmTransparency", 0x1E}}));
    EXPECT_EQ(names_and_handles(d.viewports), (Entries{{"*Active", 0x1F}}));
    EXPECT_TRUE(d.views.empty());
    EXPECT_TRUE(d.ucs.empty());
    EXPECT_TRUE(d.viewport_entity_headers.empty());
    EXPECT_TRUE(d.entities.empty());
    EXPECT_TRUE(d.entity_index.empty());
    // The root dictionary has handle 12 and the other sixteen objects take 0x20 to 0x2F, which
    // makes 17.
    EXPECT_EQ(d.objects.size(), 17u);
    EXPECT_EQ(d.version, DwgVersion::AC1032);
    // One past 0x2F, the highest handle in use. The document counter and the header seed must
    // agree, or the first entity added could collide with a default object.
    EXPECT_EQ(d.next_handle, 0x30u);
    EXPECT_EQ(d.header.handseed, 0x30u);
    EXPECT_EQ(new_document_with_version(DwgVersion::AC1015).version, DwgVersion::AC1015);
}

// The tables themselves use the low handles 1 to 11, skipping 4, so they stay clear of the records
// that start at 0x10.
TEST(DefaultContent, TableHandlesAndRecordContents) {
    const Document d = new_document();
    const std::vector<std::pair<Handle, Handle>> table_handles = {
        {d.block_records.handle, 1}, {d.layers.handle, 2},
        {d.text_styles.handle, 3},   {d.linetypes.handle, 5},
        {d.views.handle, 6},         {d.ucs.handle, 7},
        {d.viewports.handle, 8},     {d.app_ids.handle, 9},
        {d.dim_styles.handle, 10},   {d.viewport_entity_headers.handle, 11}};
    // The index in the message is the position in the list above, not the handle: "table 3" is the
    // linetype table, whose handle is 5.
    for (std::size_t i = 0; i < table_handles.size(); ++i) {
        EXPECT_EQ(table_handles[i].first, table_handles[i].second) << "table " << i;
    }

    const LayerRecord& layer = d.layers.at(0);
    EXPECT_EQ(layer.linetype_name, "Continuous");
    EXPECT_EQ(layer.color, EntityColor::index(7));
    EXPECT_EQ(d.linetypes.at(0).description, "Solid line");
    // Records 1 and 2 are ByLayer and ByBlock. They stand for a linetype taken from elsewhere, so
    // they carry no pattern of their own.
    for (std::size_t i = 1; i < 3; ++i) {
        const LinetypeRecord& lt = d.linetypes.at(i);
        EXPECT_EQ(lt.description, "");
        EXPECT_TRUE(lt.elements.empty());
        EXPECT_EQ(lt.pattern_length, 0.0);
        EXPECT_EQ(lt.alignment, 65);
        EXPECT_EQ(lt.flags, 0);
    }
    const BlockRecord& model = d.block_records.at(0);
    // A block record is followed directly by the handles of its two marker entities: 0x15, then
    // 0x16 and 0x17. These handles are taken although the entity list of a new document is empty.
    EXPECT_EQ(model.block_entity_handle, 0x16u);
    EXPECT_EQ(model.end_block_entity_handle, 0x17u);
    // This link runs both ways: layout 0x2D must name block record 0x15 in return, and 0x2E must
    // name 0x18. The layout test checks the other direction.
    EXPECT_EQ(model.layout_handle, 0x2Du);
    EXPECT_TRUE(model.entity_handles.empty());
    const BlockRecord& paper = d.block_records.at(1);
    EXPECT_EQ(paper.block_entity_handle, 0x19u);
    EXPECT_EQ(paper.end_block_entity_handle, 0x1Au);
    EXPECT_EQ(paper.layout_handle, 0x2Eu);
    // The handle of the Standard text style, so the dimension style refers to a record that
    // exists.
    EXPECT_EQ(d.dim_styles.at(0).dimtxsty_handle, 0x14u);
}

// The header repeats handles that the tables and the object map also hold. Renumbering a default
// record or object therefore means changing the header in step, and this test catches a header
// left behind.
TEST(DefaultContent, HeaderHandleFields) {
    const HeaderVariables h = new_document().header;
    // Each row holds the field's name, then the actual and the expected handle. The current
    // linetype is ByLayer (0x12), while the three dimension linetypes are ByBlock (0x13).
    const std::vector<std::pair<const char*, std::pair<Handle, Handle>>> cases = {
        {"block_control_handle", {h.block_control_handle, 1}},
        {"layer_control_handle", {h.layer_control_handle, 2}},
        {"style_control_handle", {h.style_control_handle, 3}},
        {"linetype_control_handle", {h.linetype_control_handle, 5}},
        {"view_control_handle", {h.view_control_handle, 6}},
        {"ucs_control_handle", {h.ucs_control_handle, 7}},
        {"vport_control_handle", {h.vport_control_handle, 8}},
        {"appid_control_handle", {h.appid_control_handle, 9}},
        {"dimstyle_control_handle", {h.dimstyle_control_handle, 10}},
        {"vx_control_handle", {h.vx_control_handle, 11}},
        {"named_objects_dictionary_handle", {h.named_objects_dictionary_handle, 12}},
        {"group_dictionary_handle", {h.group_dictionary_handle, 0x20}},
        {"mline_style_dictionary_handle", {h.mline_style_dictionary_handle, 0x21}},
        {"layout_dictionary_handle", {h.layout_dictionary_handle, 0x22}},
        {"plot_settings_dictionary_handle", {h.plot_settings_dictionary_handle, 0x23}},
        {"plot_style_name_dictionary_handle", {h.plot_style_name_dictionary_handle, 0x24}},
        {"material_dictionary_handle", {h.material_dictionary_handle, 0x25}},
        {"color_dictionary_handle", {h.color_dictionary_handle, 0x26}},
        {"visual_style_dictionary_handle", {h.visual_style_dictionary_handle, 0x27}},
        {"model_space_block_handle", {h.model_space_block_handle, 0x15}},
        {"paper_space_block_handle", {h.paper_space_block_handle, 0x18}},
        {"current_layer_handle", {h.current_layer_handle, 0x10}},
        {"current_text_style_handle", {h.current_text_style_handle, 0x14}},
        {"current_linetype_handle", {h.current_linetype_handle, 0x12}},
        {"current_dim_style_handle", {h.current_dim_style_handle, 0x1B}},
        {"current_mline_style_handle", {h.current_mline_style_handle, 0x2A}},
        {"dim_text_style_handle", {h.dim_text_style_handle, 0x14}},
        {"dim_linetype_handle", {h.dim_linetype_handle, 0x13}},
        {"dim_ext1_linetype_handle", {h.dim_ext1_linetype_handle, 0x13}},
        {"dim_ext2_linetype_handle", {h.dim_ext2_linetype_handle, 0x13}},
        {"bylayer_linetype_handle", {h.bylayer_linetype_handle, 0x12}},
        {"byblock_linetype_handle", {h.byblock_linetype_handle, 0x13}},
        {"continuous_linetype_handle", {h.continuous_linetype_handle, 0x11}},
    };
    // All rows are compared even after a failure, and the name tells which field was wrong.
    for (const auto& [name, values] : cases)
        EXPECT_EQ(values.first, values.second) << name;
}

// What one object of a new document must look like. The entries are compared only for the two
// dictionary types, so they stay empty for the other rows.
struct ExpectedObject {
    Handle handle;
    // The index of the object's type within the DocObject variant.
    std::size_t alternative;
    // The handle of the owning dictionary, or 0 for the root dictionary, which has no owner.
    Handle owner;
    Entries entries;  // dictionaries only
};

// Objects are looked up by handle, so the order of the rows below does not matter.
TEST(DefaultContent, SeventeenObjects) {
    const Document d = new_document();
    // These are positions in the DocObject variant. Putting a new alternative in front of one of
    // them shifts its number, and the constant here has to follow.
    const std::size_t dictionary = 0, layout = 1, mline = 4, mleader = 8, table_style = 9, placeholder = 22,
                      with_default = 23;
    const std::vector<ExpectedObject> expected = {
        {12,
         dictionary,
         0,
         {{"ACAD_GROUP", 0x20},
          {"ACAD_MLINESTYLE", 0x21},
          {"ACAD_LAYOUT", 0x22},
          {"ACAD_PLOTSETTINGS", 0x23},
          {"ACAD_PLOTSTYLENAME", 0x24},
          {"ACAD_MATERIAL", 0x25},
          {"ACAD_COLOR", 0x26},
          {"ACAD_VISUALSTYLE", 0x27},
          {"ACAD_MLEADERSTYLE", 0x28},
          {"ACAD_TABLESTYLE", 0x29}}},
        {0x20, dictionary, 12, {}},
        {0x21, dictionary, 12, {{"Standard", 0x2A}}},
        {0x2A, mline, 0x21, {}},
        {0x28, dictionary, 12, {{"Standard", 0x2B}}},
        {0x2B, mleader, 0x28, {}},
        {0x29, dictionary, 12, {{"Standard", 0x2C}}},
        {0x2C, table_style, 0x29, {}},
        {0x22, dictionary, 12, {{"Model", 0x2D}, {"Layout1", 0x2E}}},
        {0x2D, layout, 0x22, {}},
        {0x2E, layout, 0x22, {}},
        {0x23, dictionary, 12, {}},
        {0x25, dictionary, 12, {}},
        {0x26, dictionary, 12, {}},
        {0x27, dictionary, 12, {}},
        {0x24, with_default, 12, {{"Normal", 0x2F}}},
        {0x2F, placeholder, 0x24, {}},
    };
    // The sizes are equal and the listed handles are all different, so finding each one below
    // proves that the map holds nothing else.
    ASSERT_EQ(d.objects.size(), expected.size());
    for (const ExpectedObject& e : expected) {
        // The trace prints the handle in decimal, so a failure for 0x2A shows as 42.
        SCOPED_TRACE(e.handle);
        const DocObject* object = d.objects.find(e.handle);
        // Must stop the test here, because the lines below dereference the pointer.
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->index(), e.alternative);
        // The map key and the handle stored inside the object are separate values and must be the
        // same.
        EXPECT_EQ(object_handle(*object), e.handle);
        EXPECT_EQ(object_owner(*object), e.owner);
        if (const auto* dict = std::get_if<Dictionary>(object)) {
            EXPECT_EQ(dict->entries, e.entries);
            EXPECT_FALSE(dict->common.xdictionary.has_value());
            EXPECT_EQ(dict->cloning, 1);
            EXPECT_FALSE(dict->hard_owner);
            EXPECT_TRUE(dict->texts.empty());
            EXPECT_TRUE(dict->values.empty());
        }
        // A dictionary with a default is its own variant alternative, so the block above does not
        // see object 0x24. Its default entry is the placeholder 0x2F, the same object that its
        // "Normal" entry names.
        if (const auto* dict = std::get_if<DictionaryWithDefault>(object)) {
            EXPECT_EQ(dict->entries, e.entries);
            EXPECT_EQ(dict->default_entry, 0x2Fu);
        }
        // No default object has an extension dictionary.
        EXPECT_EQ(extension_dictionary_of(d, e.handle), std::nullopt);
    }
}

// Checks the fields that differ one by one, then levels them in a copy and compares the whole
// values, so a difference in any other compared field is caught too.
TEST(DefaultContent, LayoutsDifferOnlyInTheirOwnFields) {
    const Document d = new_document();
    Layout model = std::get<Layout>(*d.objects.find(0x2D));
    Layout layout1 = std::get<Layout>(*d.objects.find(0x2E));
    EXPECT_EQ(model.name, "Model");
    EXPECT_EQ(model.settings->block_record_handle, 0x15u);
    EXPECT_EQ(model.settings->layout_flags, 1);
    EXPECT_EQ(model.settings->tab_order, 0);
    EXPECT_EQ(layout1.name, "Layout1");
    EXPECT_EQ(layout1.settings->block_record_handle, 0x18u);
    EXPECT_EQ(layout1.settings->layout_flags, 0);
    EXPECT_EQ(layout1.settings->tab_order, 1);
    EXPECT_EQ(model.settings->limits_max, (Point2{12.0, 9.0}));
    EXPECT_EQ(model.plot_settings->shade_plot_custom_resolution, 300);
    EXPECT_EQ(model.plot_settings->plot_type, 5);
    EXPECT_EQ(model.plot_settings->scale_factor, 1.0);

    // Equal once the stated fields are made equal.
    layout1.name = model.name;
    // The owner needs no levelling, since both layouts belong to dictionary 0x22.
    layout1.common.handle = model.common.handle;
    layout1.settings->block_record_handle = model.settings->block_record_handle;
    layout1.settings->layout_flags = model.settings->layout_flags;
    layout1.settings->tab_order = model.settings->tab_order;
    EXPECT_TRUE(layout1 == model);
}

TEST(DefaultContent, StylesOfTheRootDictionaries) {
    const Document d = new_document();
    const auto& mline = std::get<MLineStyle>(*d.objects.find(0x2A));
    EXPECT_EQ(mline.name, "Standard");
    EXPECT_EQ(mline.description, "");
    ASSERT_EQ(mline.elements.size(), 2u);
    // The order of the two elements counts: the positive offset comes first.
    EXPECT_EQ(mline.elements[0].offset, 0.5);
    EXPECT_EQ(mline.elements[1].offset, -0.5);
    for (const auto& element : mline.elements) {
        EXPECT_EQ(element.linetype_name, "BYLAYER");
        EXPECT_EQ(element.color, 0);
    }
    // The arc cosine of 0 is a quarter turn in radians. The comparison is exact, so the style has
    // to hold this very double and not a rounded 1.5708.
    EXPECT_EQ(mline.start_angle, std::acos(0.0));
    EXPECT_EQ(mline.end_angle, std::acos(0.0));
    EXPECT_EQ(mline.fill_color, 0);
    EXPECT_EQ(mline.flags, 0);

    EXPECT_EQ(std::get<MLeaderStyle>(*d.objects.find(0x2B)).settings->text_style_handle, 0x14u);

    const auto& table = std::get<TableStyle>(*d.objects.find(0x2C));
    EXPECT_EQ(table.name, "Standard");
    // Text height and alignment of the three cell styles, matched by position. The first row
    // differs from the other two.
    const std::vector<std::pair<double, std::int16_t>> cells = {{0.18, 5}, {0.25, 2}, {0.25, 2}};
    for (std::size_t i = 0; i < cells.size(); ++i) {
        EXPECT_EQ((*table.cell_styles)[i].text_height, cells[i].first) << i;
        EXPECT_EQ((*table.cell_styles)[i].alignment, cells[i].second) << i;
        // The text style is held both by name and by handle, and the two must mean the same
        // record, 0x14.
        EXPECT_EQ((*table.cell_styles)[i].text_style_name, "Standard") << i;
        EXPECT_EQ((*table.cell_styles)[i].text_style_handle, 0x14u) << i;
        EXPECT_TRUE((*table.cell_styles)[i].text_style_set) << i;
    }
    EXPECT_EQ(table.horizontal_margin, 0.06);
    EXPECT_EQ(table.vertical_margin, 0.06);
    EXPECT_EQ(table.cell_style_map_handle, 0u);
    EXPECT_EQ(table.template_handle, 0u);
}

// The document's own six classes come first, followed by the built-in rows that do not repeat
// them.
TEST(DefaultContent, ClassesNumberedInOrder) {
    const Document d = new_document();
    ASSERT_EQ(d.classes.records.size(), 260u);
    const std::vector<std::pair<std::string, std::string>> own = {
        {"ACDBDICTIONARYWDFLT", "AcDbDictionaryWithDefault"},
        {"DICTIONARYVAR", "AcDbDictionaryVar"},
        {"LAYOUT", "AcDbLayout"},
        {"ACDBPLACEHOLDER", "AcDbPlaceHolder"},
        {"PLOTSETTINGS", "AcDbPlotSettings"},
        {"SCALE", "AcDbScale"}};
    for (std::size_t i = 0; i < own.size(); ++i) {
        const ClassRecord& r = d.classes.records[i];
        EXPECT_EQ(r.dxf_name, own[i].first);
        EXPECT_EQ(r.class_name, own[i].second);
        // A class number is 500 plus the record's position, so SCALE at index 5 has 505 and the
        // last record, at index 259, has 759.
        EXPECT_EQ(r.class_number, static_cast<std::int16_t>(500 + i));
        EXPECT_EQ(r.application_name, "ObjectDBX Classes");
        EXPECT_EQ(r.item_class_id, 499);
        EXPECT_EQ(r.proxy_flags, 0);
        EXPECT_FALSE(r.is_entity);
    }
    for (std::size_t i = 6; i < 260; ++i) {
        EXPECT_EQ(d.classes.records[i].class_number, static_cast<std::int16_t>(500 + i)) << i;
    }
    // The built-in rows in table order, skipping the six: the first is MESH, the last MLINESTYLE.
    EXPECT_EQ(d.classes.records[6].dxf_name, "MESH");
    EXPECT_EQ(d.classes.records[259].dxf_name, "MLINESTYLE");
    // SCALE keeps the document's own record: no proxy flags from the built-in row.
    EXPECT_EQ(find_class(d.classes, "scale")->proxy_flags, 0);
    // The lowercase name finds the record "SCALE", so the lookup ignores case.
    EXPECT_EQ(find_class(d.classes, "scale")->class_number, 505);
    // Each document's classes are its own: what one document adds or changes never reaches the next.
    Document changed = new_document();
    // Alters an existing record here and adds a new one below, to cover both ways in which shared
    // class data could leak into another document.
    changed.classes.records[0].instance_count = 7;
    find_or_add_class(changed.classes, new_class_record("EXTRA", "AcDbExtra"));
    const Document next = new_document();
    EXPECT_EQ(next.classes.records, d.classes.records);
    EXPECT_FALSE(contains_class(next.classes, "EXTRA"));
    // A leaked "EXTRA" would show here as a 261st key, even if the record list itself were right.
    EXPECT_EQ(next.classes.index_by_name.size(), 260u);
}

}  // namespace
}  // namespace cad
