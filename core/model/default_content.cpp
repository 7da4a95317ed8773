/*
 * Fills a document with a new drawing's starting content in an order that fixes every handle
 * number. Table controls and the root dictionary get constants below 0x10, and the rest draw
 * theirs from take_handles, so each step's numbers depend on the steps before it. Records go into
 * their tables as they are built, with the header pointing at the ones it names. The last sixteen
 * handles are reserved as one run, which lets dictionaries, styles and layouts refer to each other
 * before any of them is stored. Classes come last and use no handles.
 */
#include "core/model/default_content.h"

#include <string>
#include <utility>

#include "core/model/document.h"

namespace cad {

namespace {

// Uses three consecutive handles: the record's own, then the block entity's and the end-block
// entity's. The caller must have reserved all three, or the two derived ones would collide with
// handles given out later.
BlockRecord new_block_record(std::string name, Handle handle) {
    BlockRecord record;
    record.name = std::move(name);
    record.handle = handle;
    record.block_entity_handle = handle_add(handle, 1);
    record.end_block_entity_handle = handle_add(handle, 2);
    return record;
}

// An owner of 0 marks a dictionary that nothing owns, as the root is. Entries hold handles only,
// so the objects they name may be added later.
Dictionary new_dictionary(Handle handle, Handle owner, DictionaryEntries entries = {}) {
    Dictionary dictionary;
    dictionary.common.handle = handle;
    dictionary.common.owner = owner;
    dictionary.entries = std::move(entries);
    return dictionary;
}

// Starts from the same default record as the continuous linetype, so everything but the name, the
// emptied description and the handle is shared with it.
LinetypeRecord new_plain_linetype(std::string name, Handle handle) {
    LinetypeRecord record = default_linetype_record();
    record.name = std::move(name);
    record.description.clear();
    record.handle = handle;
    return record;
}

void add_object(Document& document, DocObject object) {
    // Read in a statement of its own because the next line moves the object away; within one call
    // the order of the two arguments would be unspecified.
    const Handle handle = object_handle(object);
    document.objects.insert(handle, std::move(object));
}

// Six classes of the document's own (numbers 500 to 505), then the built-in table.
void add_default_classes(ClassRegistry& classes) {
    static constexpr std::pair<const char*, const char*> OWN_CLASSES[] = {
        {"ACDBDICTIONARYWDFLT", "AcDbDictionaryWithDefault"},
        {"DICTIONARYVAR", "AcDbDictionaryVar"},
        {"LAYOUT", "AcDbLayout"},
        {"ACDBPLACEHOLDER", "AcDbPlaceHolder"},
        {"PLOTSETTINGS", "AcDbPlotSettings"},
        {"SCALE", "AcDbScale"},
    };
    for (const auto& [dxf_name, class_name] : OWN_CLASSES)
        find_or_add_class(classes, new_class_record(dxf_name, class_name));
    builtin_classes(classes);
}

}  // namespace

// Adding, removing or reordering a take_handles call shifts every handle after it. In a fresh
// document the calls run from 0x10 (the layer) to 0x2F (the plot-style placeholder), leaving both
// counters at 0x30.
void document_defaults(Document& document) {
    HeaderVariables& header = document.header;

    // 1. Table control objects and the named-objects dictionary.
    header.block_control_handle = document.block_records.handle = 1;
    header.layer_control_handle = document.layers.handle = 2;
    header.style_control_handle = document.text_styles.handle = 3;
    // The numbering goes from 3 to 5; no table here receives handle 4.
    header.linetype_control_handle = document.linetypes.handle = 5;
    header.view_control_handle = document.views.handle = 6;
    header.ucs_control_handle = document.ucs.handle = 7;
    header.vport_control_handle = document.viewports.handle = 8;
    header.appid_control_handle = document.app_ids.handle = 9;
    header.dimstyle_control_handle = document.dim_styles.handle = 10;
    header.vx_control_handle = document.viewport_entity_headers.handle = 11;
    // Only the number is settled here. The dictionary itself is added in step 13, once the handles
    // of its entries are known.
    const Handle named_objects = 12;
    header.named_objects_dictionary_handle = named_objects;

    // 2. Layer "0".
    LayerRecord layer = default_layer_record();
    layer.handle = take_handles(document, 1);
    // The header takes its copy of the handle before the record is moved into the table; the steps
    // below keep to the same order.
    header.current_layer_handle = layer.handle;
    (void)insert_layer_record(document.layers, std::move(layer));

    // 3. to 5. Linetypes.
    LinetypeRecord continuous = default_linetype_record();
    continuous.handle = take_handles(document, 1);
    header.continuous_linetype_handle = continuous.handle;
    (void)insert_linetype_record(document.linetypes, std::move(continuous));
    LinetypeRecord by_layer = new_plain_linetype("ByLayer", take_handles(document, 1));
    header.current_linetype_handle = header.bylayer_linetype_handle = by_layer.handle;
    (void)insert_linetype_record(document.linetypes, std::move(by_layer));
    LinetypeRecord by_block = new_plain_linetype("ByBlock", take_handles(document, 1));
    header.byblock_linetype_handle = by_block.handle;
    (void)insert_linetype_record(document.linetypes, std::move(by_block));

    // 6. Text style "Standard".
    TextStyleRecord text_style = default_text_style_record();
    text_style.handle = take_handles(document, 1);
    // Kept in a local because the dimension, multileader and table styles below all refer to this
    // text style after its record has been moved away.
    const Handle standard_text_style = text_style.handle;
    header.current_text_style_handle = standard_text_style;
    insert_text_style_record(document.text_styles, std::move(text_style));

    // 7. and 8. Model-space and paper-space block records, three handles each.
    BlockRecord model_space = new_block_record("*Model_Space", take_handles(document, 3));
    header.model_space_block_handle = model_space.handle;
    (void)insert_block_record(document.block_records, std::move(model_space));
    BlockRecord paper_space = new_block_record("*Paper_Space", take_handles(document, 3));
    header.paper_space_block_handle = paper_space.handle;
    (void)insert_block_record(document.block_records, std::move(paper_space));

    // 9. Dimension style "Standard".
    DimStyleRecord dim_style = default_dim_style_standard();
    dim_style.handle = take_handles(document, 1);
    dim_style.dimtxsty_handle = standard_text_style;
    header.current_dim_style_handle = dim_style.handle;
    header.dim_text_style_handle = standard_text_style;
    // The dimension line and both extension lines use the ByBlock linetype, so step 5 must already
    // have set its handle.
    header.dim_linetype_handle = header.byblock_linetype_handle;
    header.dim_ext1_linetype_handle = header.byblock_linetype_handle;
    header.dim_ext2_linetype_handle = header.byblock_linetype_handle;
    (void)insert_dim_style_record(document.dim_styles, std::move(dim_style));

    // 10. Registered applications.
    for (const char* name : {"ACAD", "AcadAnnotative", "AcCmTransparency"}) {
        AppIdRecord app_id;
        app_id.name = name;
        app_id.handle = take_handles(document, 1);
        (void)insert_app_id_record(document.app_ids, std::move(app_id));
    }

    // 11. Viewport "*Active".
    ViewportRecord viewport = default_viewport_record();
    viewport.handle = take_handles(document, 1);
    insert_viewport_record(document.viewports, std::move(viewport));

    // 12. Sixteen handles for the root dictionaries and their objects.
    const Handle m = take_handles(document, 16);
    header.group_dictionary_handle = m;
    header.mline_style_dictionary_handle = m + 1;
    header.layout_dictionary_handle = m + 2;
    header.plot_settings_dictionary_handle = m + 3;
    header.plot_style_name_dictionary_handle = m + 4;
    header.material_dictionary_handle = m + 5;
    header.color_dictionary_handle = m + 6;
    header.visual_style_dictionary_handle = m + 7;
    header.current_mline_style_handle = m + 10;
    const Handle model_layout = m + 13;
    const Handle paper_layout = m + 14;
    const Handle model_space_handle = header.model_space_block_handle;
    const Handle paper_space_handle = header.paper_space_block_handle;
    // The block records were stored before the layout handles existed, so they are looked up again
    // and completed in place. The layouts point back through block_record_handle, and both
    // directions must match.
    if (BlockRecord* record = block_record_by_name_mut(document.block_records, "*Model_Space")) {
        record->layout_handle = model_layout;
    }
    if (BlockRecord* record = block_record_by_name_mut(document.block_records, "*Paper_Space")) {
        record->layout_handle = paper_layout;
    }

    // 13. Objects.
    add_object(document, new_dictionary(named_objects, 0,
                                        {{"ACAD_GROUP", m},
                                         {"ACAD_MLINESTYLE", m + 1},
                                         {"ACAD_LAYOUT", m + 2},
                                         {"ACAD_PLOTSETTINGS", m + 3},
                                         {"ACAD_PLOTSTYLENAME", m + 4},
                                         {"ACAD_MATERIAL", m + 5},
                                         {"ACAD_COLOR", m + 6},
                                         {"ACAD_VISUALSTYLE", m + 7},
                                         {"ACAD_MLEADERSTYLE", m + 8},
                                         {"ACAD_TABLESTYLE", m + 9}}));
    add_object(document, new_dictionary(m, named_objects));
    add_object(document, new_dictionary(m + 1, named_objects, {{"Standard", m + 10}}));
    MLineStyle mline_style = default_standard_mline_style();
    // The handle must equal the "Standard" entry of the dictionary at m + 1, and the owner must be
    // that dictionary. The other styles and the layouts pair up in the same way.
    mline_style.common.handle = m + 10;
    mline_style.common.owner = m + 1;
    add_object(document, std::move(mline_style));
    add_object(document, new_dictionary(m + 8, named_objects, {{"Standard", m + 11}}));
    MLeaderStyle mleader_style = default_mleader_style("Standard", standard_text_style);
    mleader_style.common.handle = m + 11;
    mleader_style.common.owner = m + 8;
    add_object(document, std::move(mleader_style));
    add_object(document, new_dictionary(m + 9, named_objects, {{"Standard", m + 12}}));
    TableStyle table_style = default_table_style("Standard");
    set_table_cell_text_style(table_style, "Standard", true, standard_text_style);
    table_style.common.handle = m + 12;
    table_style.common.owner = m + 9;
    add_object(document, std::move(table_style));
    add_object(document,
               new_dictionary(m + 2, named_objects, {{"Model", model_layout}, {"Layout1", paper_layout}}));
    Layout model = default_layout_object("Model");
    model.common.handle = model_layout;
    model.common.owner = m + 2;
    model.settings->block_record_handle = model_space_handle;
    model.settings->layout_flags = 1;
    model.settings->tab_order = 0;
    add_object(document, std::move(model));
    Layout layout1 = default_layout_object("Layout1");
    layout1.common.handle = paper_layout;
    layout1.common.owner = m + 2;
    layout1.settings->block_record_handle = paper_space_handle;
    layout1.settings->layout_flags = 0;
    layout1.settings->tab_order = 1;
    add_object(document, std::move(layout1));
    add_object(document, new_dictionary(m + 3, named_objects));
    add_object(document, new_dictionary(m + 5, named_objects));
    add_object(document, new_dictionary(m + 6, named_objects));
    add_object(document, new_dictionary(m + 7, named_objects));
    // Filled in by hand because new_dictionary builds only the plain Dictionary type. The default
    // entry and "Normal" name the same placeholder, m + 15.
    DictionaryWithDefault plot_style_names;
    plot_style_names.common.handle = m + 4;
    plot_style_names.common.owner = named_objects;
    plot_style_names.entries = {{"Normal", m + 15}};
    plot_style_names.default_entry = m + 15;
    add_object(document, std::move(plot_style_names));
    Placeholder normal;
    normal.common.handle = m + 15;
    normal.common.owner = m + 4;
    add_object(document, normal);

    // 14. Classes. Every new document starts with the same ones, so they are worked out once and
    // copied: a reader opens a new document per drawing, and naming, looking up and filing each class
    // again cost several times the copy.
    static const ClassRegistry DEFAULT_CLASSES = [] {
        // Built on the first call and shared by later ones; C++ initialises a function-local
        // static once, even when threads arrive together.
        ClassRegistry classes;
        add_default_classes(classes);
        return classes;
    }();
    // Assignment replaces the whole registry, so the copy is used only when there is nothing to
    // lose. A registry that already has records gets the defaults added to it instead.
    if (document.classes.records.empty()) {
        document.classes = DEFAULT_CLASSES;
    } else {
        add_default_classes(document.classes);
    }
}

}  // namespace cad
