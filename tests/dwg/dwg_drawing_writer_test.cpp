// Whole AC1015 drawings written from documents made in memory, read back by the DWG reader: each
// table record and entity kind the writer knows comes back with its values, extended data
// included, and the file reads without a warning, its header's handles naming the tables and
// blocks written.

#include "tests/support/dwg_drawing_writer.h"

#include <cmath>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/dwg_reader.h"
#include "core/model/entities/block_refs.h"
#include "core/model/entities/points_curves.h"
#include "core/model/entities/polylines.h"
#include "core/model/entities/texts.h"
#include "core/model/entity.h"
#include "core/model/extended_data.h"

namespace cad {
namespace {

// The read document and its failures (warnings and failed records).
struct WriterRoundTrip {
    // Owns the entities that the checks later point into, so it has to outlive every pointer that
    // writer_only returns.
    Document document;
    // Copies of the messages whose kind is NOTIFICATION_FAILURE; the full list stays in the
    // document's notifications. It is also empty when the read fails as a whole, since that is
    // reported to the test directly.
    std::vector<std::string> failures;
};

// Writes the document to bytes in memory and reads those bytes back, with no file on disk. A read
// that fails outright marks the test as failed and gives an empty result, so the caller carries on
// with a document that holds nothing.
WriterRoundTrip writer_round_trip(const Document& written) {
    const test::Bytes bytes = test::write_ac1015_drawing(written);
    Result<DwgReadOutput> read = read_dwg_bytes(bytes, {}, false);
    if (!read) {
        // ADD_FAILURE rather than an ASSERT macro, because those return without a value and so
        // only compile in functions that return void.
        ADD_FAILURE() << display_read_error(read.error());
        return {};
    }
    // The document is moved out of the reader's result, so the loop below has to take the
    // notifications from `out`; read->document is moved-from by then.
    WriterRoundTrip out{std::move(read->document), {}};
    for (const Notification& n : out.document.notifications.entries)
        if (n.kind == NOTIFICATION_FAILURE) out.failures.push_back(n.message);
    return out;
}

// The only entity of `kind` in the document.
template <class T>
const T* writer_only(const Document& document, EntityKind kind) {
    // Points into the document's own entity, not to a copy, so it is good only while the document
    // lives and its entities are left alone.
    const T* found = nullptr;
    for (const EntityNode& node : document.entities) {
        // The kind is tested before std::get because std::get throws when the variant holds
        // another type. T and `kind` therefore have to name the same entity type at each call.
        if (node->kind() != kind) continue;
        // `found` is null for the first match and set for a second, which is then reported. The
        // loop goes on after that, so with two matches the later one is returned.
        EXPECT_EQ(found, nullptr) << "more than one";
        found = &std::get<T>(node->as_variant());
    }
    // With no match the failure is recorded here and null is returned. An EXPECT does not stop the
    // caller, so callers assert on the pointer before they use it.
    EXPECT_NE(found, nullptr) << "none";
    return found;
}

// The caller picks the handle, so that entities can name it as their owner before anything is
// written, as the INSERT case does with 0x400.
BlockRecord writer_block(std::string name, Handle handle) {
    BlockRecord record;
    record.name = std::move(name);
    record.handle = handle;
    return record;
}

// Takes the entity by value and sets its layer and owner before handing it over. A layer or owner
// set on the entity beforehand is overwritten, while the other common data, such as colour and
// space, is kept. The cases pass an owner only for entities inside a block and leave it 0
// otherwise.
template <class T>
Handle writer_add(Document& document, T entity, const std::string& layer = "0", Handle owner = 0) {
    entity.common.layer = layer;
    entity.common.owner = owner;
    return add_entity(document, Entity(std::move(entity)));
}

// Runs a table of cases, each with a fill that builds a document and a check that looks at what
// came back. An ASSERT inside a check returns from that lambda alone, so the cases after it still
// run.
TEST(DwgDrawingWriter, EachTableAndEntityKindReadsBack) {
    struct Case {
        const char* name;
        // Gets a new AC1015 document of its own, so cases may reuse names such as NOTES or WIRES
        // without meeting each other's records.
        std::function<void(Document&)> fill;
        // Sees only the document that was read, never the one written, so expected values are
        // spelled out again in each check. It returns void, which the ASSERT macros need.
        std::function<void(const Document&)> check;
    };
    const Case cases[] = {
        {"LAYER with colour, flags, weight and linetype; LTYPE with dashes",
         [](Document& d) {
             LinetypeRecord dashed;
             dashed.name = "DASHED";
             dashed.description = "__ __";
             // The length of one whole repeat: a dash of 0.5 and a gap of 0.25, the gap being the
             // negative element, make 0.75. The fill sets it by hand, so it has to be changed
             // along with the elements.
             dashed.pattern_length = 0.75;
             dashed.elements.resize(2);
             dashed.elements[0].length = 0.5;
             dashed.elements[1].length = -0.25;
             d.linetypes.insert_or_replace(dashed);
             LayerRecord wires;
             wires.name = "WIRES";
             wires.color = EntityColor::index(3);
             // The layer refers to its linetype by name, and a record of that name is in the same
             // document for the reference to lead back to.
             wires.linetype_name = "DASHED";
             wires.line_weight = {LineWeightKind::Value, 35};
             // This layer is locked but on, while HIDDEN below is off, frozen and not plotted.
             // Flags that were mixed up between the two would fail the checks.
             wires.is_locked = true;
             d.layers.insert_or_replace(wires);
             LayerRecord hidden;
             hidden.name = "HIDDEN";
             hidden.is_off = true;
             hidden.is_frozen = true;
             hidden.plot = false;
             d.layers.insert_or_replace(hidden);
         },
         [](const Document& d) {
             const auto dashed = d.linetypes.position_of("DASHED");
             // Stops this check before the position is dereferenced when the record did not come
             // back.
             ASSERT_TRUE(dashed);
             const LinetypeRecord& l = d.linetypes.at(*dashed);
             EXPECT_EQ(l.description, "__ __");
             EXPECT_EQ(l.pattern_length, 0.75);
             ASSERT_EQ(l.elements.size(), 2u);
             EXPECT_EQ(l.elements[1].length, -0.25);
             const auto wires = d.layers.position_of("WIRES");
             ASSERT_TRUE(wires);
             const LayerRecord& w = d.layers.at(*wires);
             EXPECT_EQ(w.color, EntityColor::index(3));
             EXPECT_EQ(w.linetype_name, "DASHED");
             // The outer parentheses are needed because the preprocessor does not treat braces as
             // grouping; without them the comma inside would split the macro's arguments. The
             // points and vectors compared below are wrapped for the same reason.
             EXPECT_EQ(w.line_weight, (LineWeight{LineWeightKind::Value, 35}));
             EXPECT_TRUE(w.is_locked);
             EXPECT_FALSE(w.is_off);
             const LayerRecord& h = d.layers.at(*d.layers.position_of("HIDDEN"));
             EXPECT_TRUE(h.is_off);
             EXPECT_TRUE(h.is_frozen);
             EXPECT_FALSE(h.plot);
         }},
        {"STYLE",
         [](Document& d) {
             TextStyleRecord notes;
             notes.name = "NOTES";
             notes.font_file = "simplex.shx";
             notes.big_font_file = "gbcbig.shx";
             notes.width_factor = 0.8;
             notes.oblique_angle = 0.25;
             notes.is_backward = true;
             d.text_styles.insert_or_replace(notes);
         },
         [](const Document& d) {
             const auto at = d.text_styles.position_of("NOTES");
             ASSERT_TRUE(at);
             const TextStyleRecord& s = d.text_styles.at(*at);
             EXPECT_EQ(s.font_file, "simplex.shx");
             EXPECT_EQ(s.big_font_file, "gbcbig.shx");
             // 0.8 has no exact binary form, yet exact comparison is right here: the same double
             // has to come back, not merely a close one.
             EXPECT_EQ(s.width_factor, 0.8);
             EXPECT_EQ(s.oblique_angle, 0.25);
             EXPECT_TRUE(s.is_backward);
         }},
        {"BLOCK_HEADER: attached and overlaid references with their paths, an anonymous block",
         [](Document& d) {
             BlockRecord attached = writer_block("PLAN", 0x300);
             attached.is_xref = true;
             // The doubled backslashes are C++ escapes; the path itself is ..\plans\plan.dwg and
             // has to come back with its separators unchanged.
             attached.xref_path = "..\\plans\\plan.dwg";
             d.block_records.insert_or_replace(attached);
             BlockRecord overlaid = writer_block("SITE", 0x310);
             overlaid.is_xref = true;
             // An overlaid reference carries both flags, an attached one only is_xref. The check
             // on PLAN makes sure that the second flag is not set for both.
             overlaid.is_xref_overlaid = true;
             overlaid.xref_path = "site.dwg";
             d.block_records.insert_or_replace(overlaid);
             // The check looks this block up by its full name, so the number after *U has to
             // survive as well as the flag.
             BlockRecord anonymous = writer_block("*U1", 0x320);
             anonymous.is_anonymous = true;
             anonymous.base_point = {1, 2, 0};
             d.block_records.insert_or_replace(anonymous);
         },
         [](const Document& d) {
             const BlockRecord& plan = d.block_records.at(*d.block_records.position_of("PLAN"));
             EXPECT_TRUE(plan.is_xref);
             EXPECT_FALSE(plan.is_xref_overlaid);
             EXPECT_EQ(plan.xref_path, "..\\plans\\plan.dwg");
             const BlockRecord& site = d.block_records.at(*d.block_records.position_of("SITE"));
             EXPECT_TRUE(site.is_xref_overlaid);
             EXPECT_EQ(site.xref_path, "site.dwg");
             const BlockRecord& u1 = d.block_records.at(*d.block_records.position_of("*U1"));
             EXPECT_TRUE(u1.is_anonymous);
             // The two blocks before it are references, so this shows that their flag is not
             // carried over to a plain block.
             EXPECT_FALSE(u1.is_xref);
             EXPECT_EQ(u1.base_point, (Point3{1, 2, 0}));
         }},
        {"LINE with its common data",
         [](Document& d) {
             Line line;
             line.start = {1, 2, 0};
             // The ends differ in z, 0 against 0.5, so a z that was dropped or shared between both
             // ends would show.
             line.end = {4, 6, 0.5};
             line.common.color = EntityColor::index(1);
             line.common.line_weight = {LineWeightKind::Value, 50};
             line.common.linetype = std::string("ByBlock");
             line.common.linetype_scale = 2.0;
             writer_add(d, line);
         },
         [](const Document& d) {
             const Line* line = writer_only<Line>(d, EntityKind::Line);
             ASSERT_NE(line, nullptr);
             EXPECT_EQ(line->start, (Point3{1, 2, 0}));
             EXPECT_EQ(line->end, (Point3{4, 6, 0.5}));
             EXPECT_EQ(line->common.color, EntityColor::index(1));
             EXPECT_EQ(line->common.line_weight, (LineWeight{LineWeightKind::Value, 50}));
             EXPECT_EQ(*line->common.linetype, "ByBlock");
             EXPECT_EQ(line->common.linetype_scale, 2.0);
             // The fill sets no space and no owner. 2 is model space, against the 1 that the paper
             // space case expects.
             EXPECT_EQ(line->common.space, 2);
         }},
        {"CIRCLE and ARC",
         [](Document& d) {
             Circle circle;
             circle.center = {5, 5, 0};
             circle.radius = 2.5;
             writer_add(d, circle);
             Arc arc;
             arc.center = {-1, 0, 0};
             arc.radius = 3;
             arc.start_angle = 0.5;
             arc.end_angle = 2.5;
             // A normal other than the usual +z has to be stored in full; a reader that fell back
             // to the default direction would fail here. The circle above keeps its default.
             arc.normal = {0, 0, -1};
             writer_add(d, arc);
         },
         [](const Document& d) {
             const Circle* circle = writer_only<Circle>(d, EntityKind::Circle);
             ASSERT_NE(circle, nullptr);
             EXPECT_EQ(circle->center, (Point3{5, 5, 0}));
             EXPECT_EQ(circle->radius, 2.5);
             const Arc* arc = writer_only<Arc>(d, EntityKind::Arc);
             ASSERT_NE(arc, nullptr);
             EXPECT_EQ(arc->start_angle, 0.5);
             EXPECT_EQ(arc->end_angle, 2.5);
             EXPECT_EQ(arc->normal, (Vector3{0, 0, -1}));
         }},
        {"POINT and ELLIPSE",
         [](Document& d) {
             Point point;
             point.location = {3, 4, 5};
             writer_add(d, point);
             Ellipse ellipse;
             ellipse.center = {1, 1, 0};
             // The axis is a vector from the centre, so its tip lies at (5, 1, 0). With a ratio of
             // 0.25 the minor half axis is 4 * 0.25 = 1.
             ellipse.major_axis = {4, 0, 0};
             ellipse.ratio = 0.25;
             // Less than a full turn of about 6.28, so the curve is open and its end has to be
             // stored rather than assumed.
             ellipse.end_parameter = 3.0;
             writer_add(d, ellipse);
         },
         [](const Document& d) {
             const Point* point = writer_only<Point>(d, EntityKind::Point);
             ASSERT_NE(point, nullptr);
             EXPECT_EQ(point->location, (Point3{3, 4, 5}));
             const Ellipse* ellipse = writer_only<Ellipse>(d, EntityKind::Ellipse);
             ASSERT_NE(ellipse, nullptr);
             EXPECT_EQ(ellipse->major_axis, (Vector3{4, 0, 0}));
             EXPECT_EQ(ellipse->ratio, 0.25);
             EXPECT_EQ(ellipse->end_parameter, 3.0);
         }},
        {"LWPOLYLINE with bulges, widths and elevation, closed",
         [](Document& d) {
             LwPolyline polyline = default_lwpolyline();
             // The third value of a vertex is its bulge and the fifth its end width. A bulge is
             // the tangent of a quarter of the arc's angle, so 0.5 over the 10 long first segment
             // gives an arc of about 106 degrees that rises 0.5 * 10 / 2 = 2.5. Only the first
             // vertex has a bulge and only the second has widths, so values that slipped to a
             // neighbour would show.
             polyline.vertices = {{0, 0, 0.5, 0, 0, 0}, {10, 0, 0, 1, 2, 0}, {10, 5, 0, 0, 0, 0}};
             polyline.elevation = 3;
             polyline.closed = true;
             writer_add(d, polyline);
         },
         [](const Document& d) {
             const LwPolyline* polyline = writer_only<LwPolyline>(d, EntityKind::LwPolyline);
             ASSERT_NE(polyline, nullptr);
             ASSERT_EQ(polyline->vertices.size(), 3u);
             EXPECT_EQ(polyline->vertices[0].bulge, 0.5);
             EXPECT_EQ(polyline->vertices[1].x, 10);
             EXPECT_EQ(polyline->vertices[1].end_width, 2);
             EXPECT_EQ(polyline->vertices[2].y, 5);
             EXPECT_EQ(polyline->elevation, 3);
             EXPECT_TRUE(polyline->closed);
         }},
        {"TEXT in a style, aligned, with a character of code page 1252",
         [](Document& d) {
             TextStyleRecord notes;
             notes.name = "NOTES";
             d.text_styles.insert_or_replace(notes);
             Text text = default_text();
             // The two escaped bytes are the degree sign in UTF-8. In code page 1252 it is a
             // single byte, so the text has to be converted on the way out and back again on the
             // way in.
             text.text.value = "X1-3 \xC2\xB0";
             text.text.style = "NOTES";
             text.text.insertion = {1, 2, 0};
             text.text.height = 2.5;
             text.text.rotation = 0.5;
             text.text.horizontal_alignment = 1;
             // Goes with the alignment set above, which hangs the text on this point. It lies 3 to
             // the right of the insertion, so the check would notice the two points being swapped.
             text.alignment_point = Point3{4, 2, 0};
             writer_add(d, text);
         },
         [](const Document& d) {
             const Text* text = writer_only<Text>(d, EntityKind::Text);
             ASSERT_NE(text, nullptr);
             EXPECT_EQ(text->text.value, "X1-3 \xC2\xB0");  // in the drawing's code page, 1252
             EXPECT_EQ(text->text.style, "NOTES");
             EXPECT_EQ(text->text.insertion, (Point3{1, 2, 0}));
             EXPECT_EQ(text->text.height, 2.5);
             EXPECT_EQ(text->text.rotation, 0.5);
             EXPECT_EQ(text->text.horizontal_alignment, 1);
             EXPECT_EQ(text->alignment_point, (Point3{4, 2, 0}));
         }},
        {"MTEXT",
         [](Document& d) {
             MText mtext = default_mtext();
             // The text is {\LPANEL}\PX1 once the C++ escapes are resolved: an underlined word, a
             // paragraph break and more text. The codes have to come back as written, not
             // interpreted.
             mtext.contents = "{\\LPANEL}\\PX1";
             mtext.insertion = {10, 20, 0};
             mtext.height = 3.5;
             mtext.reference_width = 40;
             mtext.attachment = 5;
             // A quarter turn, pi / 2.
             mtext.rotation = std::atan2(1.0, 0.0);
             writer_add(d, mtext);
         },
         [](const Document& d) {
             const MText* mtext = writer_only<MText>(d, EntityKind::MText);
             ASSERT_NE(mtext, nullptr);
             EXPECT_EQ(mtext->contents, "{\\LPANEL}\\PX1");
             EXPECT_EQ(mtext->insertion, (Point3{10, 20, 0}));
             EXPECT_EQ(mtext->height, 3.5);
             EXPECT_EQ(mtext->reference_width, 40);
             EXPECT_EQ(mtext->attachment, 5);
             // DWG keeps the direction of an MTEXT as an x axis vector instead of an angle. The
             // rotation is worked out again from that vector, so the last bits may differ and
             // exact comparison would be too strict.
             EXPECT_NEAR(mtext->rotation, std::atan2(1.0, 0.0), 1e-12);
         }},
        {"INSERT with ATTRIBs (a tag in Chinese) of a block with an ATTDEF; MINSERT",
         [](Document& d) {
             d.block_records.insert_or_replace(writer_block("TERM", 0x400));
             // Owner 0x400 is the handle given to TERM, which places the definition inside the
             // block. It is added before the line, and the check expects the block's entity
             // handles in that order.
             writer_add(d, new_attribute_definition("NO", "Terminal", "1"), "0", 0x400);
             Line line;
             line.end = {1, 0, 0};
             writer_add(d, line, "0", 0x400);
             Insert insert = new_insert("TERM", {5, 6, 0});
             insert.scale_x = 2;
             insert.scale_y = 3;
             insert.rotation = 0.25;
             Attribute no = new_attribute("NO", "X1:7");
             no.text.insertion = {5, 6, 0};
             insert.attributes = {no, new_attribute("\xE7\xBA\xBF\xE5\x8F\xB7", "W-12")};  // 线号: GB2312
             writer_add(d, insert);
             // Three columns 10 apart and two rows 4 apart make 6 copies, the last of them at (20,
             // 54, 0). It has no attributes, and the check makes sure that it gains none from the
             // insert before it.
             Insert array = new_insert("TERM", {0, 50, 0});
             array.column_count = 3;
             array.row_count = 2;
             array.column_spacing = 10;
             array.row_spacing = 4;
             array.is_minsert = true;
             writer_add(d, array);
         },
         [](const Document& d) {
             const BlockRecord& term = d.block_records.at(*d.block_records.position_of("TERM"));
             // Not set by the fill; it comes back true because the block holds an attribute
             // definition.
             EXPECT_TRUE(term.has_attributes);
             ASSERT_EQ(term.entity_handles.size(), 2u);
             EXPECT_EQ(entity_by_handle(d, term.entity_handles[0])->kind(), EntityKind::AttributeDefinition);
             const auto& definition =
                 std::get<AttributeDefinition>(entity_by_handle(d, term.entity_handles[0])->as_variant());
             EXPECT_EQ(definition.tag, "NO");
             EXPECT_EQ(definition.details->prompt, "Terminal");
             // writer_only would report a second match, and this drawing has two inserts on
             // purpose, so they are gathered by hand. They are expected in the order they were
             // added: the one with attributes, then the array.
             std::vector<const Insert*> inserts;
             for (const EntityNode& node : d.entities)
                 if (node->kind() == EntityKind::Insert)
                     inserts.push_back(&std::get<Insert>(node->as_variant()));
             ASSERT_EQ(inserts.size(), 2u);
             const Insert& insert = *inserts[0];
             EXPECT_EQ(insert.block_name, "TERM");
             EXPECT_EQ(insert.scale_y, 3);
             EXPECT_EQ(insert.rotation, 0.25);
             ASSERT_EQ(insert.attributes.size(), 2u);
             EXPECT_EQ(insert.attributes[0].tag, "NO");
             EXPECT_EQ(insert.attributes[0].text.value, "X1:7");
             EXPECT_EQ(insert.attributes[1].text.value, "W-12");
             EXPECT_EQ(insert.attributes[1].tag, "\xE7\xBA\xBF\xE5\x8F\xB7");
             // The fill sets no code page. The Chinese tag does not fit in 1252, so the drawing
             // comes back with a code page that can hold it.
             EXPECT_EQ(d.header.dwgcodepage, "GB2312");
             // The fill gives no such handle either; the record that closes the attribute list
             // gets it during writing. Only its presence is checked, so the numbering of handles
             // may change.
             EXPECT_TRUE(insert.seqend_handle.has_value());
             const Insert& array = *inserts[1];
             EXPECT_TRUE(array.is_minsert);
             EXPECT_EQ(array.column_count, 3);
             EXPECT_EQ(array.row_count, 2);
             EXPECT_EQ(array.row_spacing, 4);
             EXPECT_TRUE(array.attributes.empty());
         }},
        {"extended data of two applications",
         [](Document& d) {
             // The extended data below names this layer. DWG stores such an item as the layer's
             // handle, so the name can only come back through a record in the layer table.
             LayerRecord wires;
             wires.name = "WIRES";
             d.layers.insert_or_replace(wires);
             Line line;
             line.common.extras->extended_data = ExtendedData{
                 {{"llentxtid", {XDataItem::text(XDataItemKind::Text, "12-305")}},
                  {"LinkPoint",
                   {XDataItem::text(XDataItemKind::ControlString, "{"), XDataItem::int32(7),
                    XDataItem::int16(-2), XDataItem::real(XDataItemKind::Distance, 2.5),
                    XDataItem::point(XDataItemKind::WorldPosition, 1, 2, 3),
                    XDataItem::text(XDataItemKind::LayerName, "WIRES"), XDataItem::binary({1, 2, 3}),
                    XDataItem::text(XDataItemKind::ControlString, "}")}}},
                 {}};
             writer_add(d, line);
         },
         [](const Document& d) {
             const Line* line = writer_only<Line>(d, EntityKind::Line);
             ASSERT_NE(line, nullptr);
             // Checked first, so that an entity that came back without extras is reported here
             // rather than as missing applications.
             ASSERT_TRUE(line->common.extras.stored());
             const std::vector<XDataApplication>& applications =
                 line->common.extras->extended_data.unpack().applications;
             ASSERT_EQ(applications.size(), 2u);
             EXPECT_EQ(applications[0].name, "llentxtid");
             EXPECT_EQ(applications[0].items,
                       (std::vector<XDataItem>{XDataItem::text(XDataItemKind::Text, "12-305")}));
             EXPECT_EQ(applications[1].name, "LinkPoint");
             ASSERT_EQ(applications[1].items.size(), 8u);
             EXPECT_EQ(applications[1].items[1], XDataItem::int32(7));
             EXPECT_EQ(applications[1].items[2], XDataItem::int16(-2));
             EXPECT_EQ(applications[1].items[3], XDataItem::real(XDataItemKind::Distance, 2.5));
             EXPECT_EQ(applications[1].items[4], XDataItem::point(XDataItemKind::WorldPosition, 1, 2, 3));
             EXPECT_EQ(applications[1].items[5], XDataItem::text(XDataItemKind::LayerName, "WIRES"));
             EXPECT_EQ(applications[1].items[6], XDataItem::binary({1, 2, 3}));
             EXPECT_EQ(applications[1].items[7], XDataItem::text(XDataItemKind::ControlString, "}"));
         }},
        {"an entity on a layer the table does not list",
         [](Document& d) {
             Circle circle;
             // The layer is given by name alone. An entity in DWG refers to its layer by handle,
             // so a table record has to be made for the name, and the check looks for that record
             // as well as for the name on the circle.
             writer_add(d, circle, "UNLISTED");
         },
         [](const Document& d) {
             EXPECT_TRUE(d.layers.position_of("UNLISTED"));
             const Circle* circle = writer_only<Circle>(d, EntityKind::Circle);
             ASSERT_NE(circle, nullptr);
             EXPECT_EQ(circle->common.layer, "UNLISTED");
         }},
        {"paper space",
         [](Document& d) {
             Line line;
             // Space alone sends the line to paper space: writer_add leaves this field as it is
             // and passes owner 0.
             line.common.space = 1;
             line.end = {7, 0, 0};
             writer_add(d, line);
         },
         [](const Document& d) {
             const Line* line = writer_only<Line>(d, EntityKind::Line);
             ASSERT_NE(line, nullptr);
             EXPECT_EQ(line->common.space, 1);
         }},
        {"header variables",
         [](Document& d) {
             d.header.ltscale = 2.5;
             d.header.insbase = {3, 4, 0};
             d.header.textsize = 3.5;
             d.header.pdmode = 3;
             d.header.lwdisplay = true;
             d.header.celweight = 35;
         },
         [](const Document& d) {
             EXPECT_EQ(d.header.ltscale, 2.5);
             EXPECT_EQ(d.header.insbase, (Point3{3, 4, 0}));
             EXPECT_EQ(d.header.textsize, 3.5);
             EXPECT_EQ(d.header.pdmode, 3);
             EXPECT_TRUE(d.header.lwdisplay);
             EXPECT_EQ(d.header.celweight, 35);
             // None of these handles is set by the fill, so a value other than 0 shows that it was
             // filled in for the tables and blocks written.
             EXPECT_NE(d.header.model_space_block_handle, 0u);
             EXPECT_NE(d.header.layer_control_handle, 0u);
             EXPECT_NE(d.header.named_objects_dictionary_handle, 0u);
             // The seed is the next handle to be given out, so it has to lie above those in use;
             // the dictionary's handle stands for them here.
             EXPECT_GT(d.header.handseed, d.header.named_objects_dictionary_handle);
         }},
    };
    for (const Case& c : cases) {
        // Adds the case's name to each failure reported until the end of this pass, including
        // those raised inside the helpers and lambdas.
        SCOPED_TRACE(c.name);
        Document written = new_document_with_version(DwgVersion::AC1015);
        c.fill(written);
        // Kept in a variable because the check holds pointers into its document.
        const WriterRoundTrip read = writer_round_trip(written);
        // An EXPECT, so the check below still runs and shows which values were lost along with the
        // reader's messages.
        EXPECT_TRUE(read.failures.empty()) << testing::PrintToString(read.failures);
        c.check(read.document);
    }
}

}  // namespace
}  // namespace cad
