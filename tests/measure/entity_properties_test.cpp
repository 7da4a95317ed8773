// The properties panel of entities built in memory: the common rows (layer, colour and linetype by
// layer, scale, weight, handle), each kind's own rows in the drawing's units, a block reference's
// attributes, the entity hit inside a turned, scaled and mirrored reference and inside a nested one,
// a dimension's measurement, a viewport's scale, the JSON and text forms, and paths that fail.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <variant>
#include <vector>

#include "core/measure/entity_properties.h"
#include "core/measure/layout_measure.h"
#include "core/model/handle_text.h"
#include "tests/preview/scene_support.h"

namespace cad {
namespace {

using testing_preview::add;
using testing_preview::add_to;
using testing_preview::line;
using testing_preview::new_block;

// Checks what the properties panel reports for entities put into a Document in memory. A test adds
// an entity, passes a path of handles to entity_properties through this helper, and compares the
// resulting rows by key. The path runs from the outermost entity inwards, so a second handle names
// something inside the block reference given first. The helper turns the error alternative into a
// recorded failure and an empty result, and row and text_of then search that result without
// changing it. The last test leaves the rows aside and checks how points picked on a layout become
// model or paper coordinates.
EntityProperties properties(const Document& document, std::vector<Handle> path) {
    auto result = entity_properties(document, path);
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and do not
    // compile in a function that returns one. The test goes on with an empty result, so its later
    // comparisons fail too.
    EXPECT_TRUE(std::holds_alternative<EntityProperties>(result))
        << (std::holds_alternative<std::string>(result) ? std::get<std::string>(result) : "");
    return std::holds_alternative<EntityProperties>(result) ? std::get<EntityProperties>(result)
                                                            : EntityProperties{};
}

// Gives the first row with this key, or null. The pointer goes into p.rows, so p has to outlive
// it; callers that dereference it directly keep p in a named variable and rely on the row being
// there.
const PropertyRow* row(const EntityProperties& p, std::string_view key) {
    for (const PropertyRow& r : p.rows) {
        if (r.key == key) return &r;
    }
    return nullptr;
}

// Returns a copy, so it may be called on a temporary result. A missing row reads as "(none)",
// which fails the comparison with a readable message instead of dereferencing null.
std::string text_of(const EntityProperties& p, std::string_view key) {
    const PropertyRow* r = row(p, key);
    return r != nullptr ? r->text : "(none)";
}

TEST(EntityProperties, CommonRowsAndTheLayersValues) {
    Document document = new_document();
    // Two decimals for lengths and coordinates: the length 5 is expected as "5.00". The linetype
    // scale does not follow this setting and stays "2.5".
    document.header.luprec = 2;
    document.header.insunits = 4;
    LayerRecord walls;
    walls.name = "WALLS";
    walls.color = EntityColor::index(1);
    walls.linetype_name = "DASHED";
    // The weight is held in hundredths of a millimetre, so 50 is shown as "0.50 mm".
    walls.line_weight = {LineWeightKind::Value, 50};
    document.layers.insert_new(walls);
    Line wall = line(0, 0, 3, 4);
    // Just the layer's name is set here. Colour, linetype and weight stay at by layer, so the
    // panel has to look up WALLS and show its values in brackets after "随层".
    wall.common.layer = "WALLS";
    wall.common.linetype_scale = 2.5;
    const Handle handle = add(document, wall);
    const EntityProperties p = properties(document, {handle});
    EXPECT_EQ(p.kind, "LINE");
    EXPECT_EQ(text_of(p, "kind"), "直线 (LINE)");
    EXPECT_EQ(text_of(p, "layer"), "WALLS");
    EXPECT_EQ(text_of(p, "colour"), "随层 (1 红)");
    EXPECT_EQ(text_of(p, "linetype"), "随层 (DASHED)");
    EXPECT_EQ(text_of(p, "linetype_scale"), "2.5");
    EXPECT_EQ(text_of(p, "line_weight"), "随层 (0.50 mm)");
    EXPECT_EQ(text_of(p, "handle"), handle_hex_text(handle));
    EXPECT_EQ(text_of(p, "length"), "5.00");
    EXPECT_EQ(text_of(p, "delta_x"), "3.00");
    EXPECT_EQ(text_of(p, "start"), "0.00, 0.00");
    EXPECT_EQ(text_of(p, "unit"), "mm");
    EXPECT_EQ(p.unit, "mm");

    Line red = line(0, 0, 1, 0);
    red.common.color = EntityColor::rgb(255, 128, 0);
    // By block has no layer to take a value from, so the expected text is the bare "随块" with
    // nothing in brackets.
    red.common.line_weight = {LineWeightKind::ByBlock, -2};
    *red.common.linetype = "ByBlock";
    const EntityProperties q = properties(document, {add(document, red)});
    EXPECT_EQ(text_of(q, "colour"), "255,128,0");
    EXPECT_EQ(text_of(q, "line_weight"), "随块");
    EXPECT_EQ(text_of(q, "linetype"), "随块");

    // Texts the JSON has to escape.
    Text quoted = default_text();
    // The layer name is four characters: A, a quote, B and a backslash. In the JSON the quote and
    // the backslash each gain a backslash, and the expected literal doubles these once more for
    // C++.
    quoted.common.layer = "A\"B\\";
    // This is a real tab character; the JSON must hold the two characters backslash and t instead.
    quoted.text.value = "tab\there";
    const std::string json = properties_json(properties(document, {add(document, quoted)}));
    EXPECT_NE(json.find("\"text\":\"A\\\"B\\\\\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"text\":\"tab\\there\""), std::string::npos) << json;
}

TEST(EntityProperties, KindRowsInTheDrawingsUnits) {
    Document document = new_document();
    document.header.lunits = 4;  // architectural
    document.header.luprec = 4;
    document.header.aunits = 1;  // degrees, minutes, seconds
    document.header.auprec = 2;
    Circle circle = default_circle();
    circle.center = {24, 12, 0};
    // 15.5 inches is one foot and 3 1/2 inches, and the diameter of 31 is 2'-7". The fraction is
    // shown reduced although the precision of 4 allows sixteenths.
    circle.radius = 15.5;
    const EntityProperties c = properties(document, {add(document, circle)});
    EXPECT_EQ(text_of(c, "radius"), "1'-3 1/2\"");
    EXPECT_EQ(text_of(c, "diameter"), "2'-7\"");
    EXPECT_EQ(text_of(c, "center"), "2'-0\", 1'-0\"");
    // The row's number is the unrounded value beside the formatted text, so it can be compared at
    // 1e-9 whatever the display precision.
    EXPECT_NEAR(row(c, "area")->number.value(), std::numbers::pi * 15.5 * 15.5, 1e-9);
    EXPECT_EQ(row(c, "length")->label, "周长");

    Arc arc = default_arc();
    arc.radius = 12.0;
    arc.start_angle = 0.0;
    arc.end_angle = std::numbers::pi / 2.0;
    const EntityProperties a = properties(document, {add(document, arc)});
    EXPECT_EQ(text_of(a, "sweep"), "90d00'");
    EXPECT_NEAR(row(a, "length")->number.value(), 6.0 * std::numbers::pi, 1e-12);

    Text text = default_text();
    // %%c is the control code for the diameter sign. The panel shows the sign itself, U+00D8,
    // which is C3 98 in UTF-8.
    text.text.value = "X-%%c12";
    text.text.height = 2.5;
    text.text.style = "HZ";
    text.text.rotation = std::numbers::pi / 2.0;
    const EntityProperties t = properties(document, {add(document, text)});
    // The literal is split after \x98 because a hex escape takes in every hex digit that follows;
    // joined up, the 1 and 2 would become part of the escape.
    EXPECT_EQ(text_of(t, "text"),
              "X-\xC3\x98"
              "12");
    EXPECT_EQ(text_of(t, "style"), "HZ");
    EXPECT_EQ(text_of(t, "rotation"), "90d00'");
    EXPECT_EQ(text_of(t, "height"), "0'-2 1/2\"");

    MText mtext = default_mtext();
    // The braces and \C1; are formatting and must vanish from the text, while \P is a paragraph
    // break and becomes a newline.
    mtext.contents = "{\\C1;W-101}\\PNEXT";
    const EntityProperties m = properties(document, {add(document, mtext)});
    EXPECT_EQ(text_of(m, "text"), "W-101\nNEXT");

    LwPolyline room = default_lwpolyline();
    // A room of 120 by 120 inches: 14400 square inches, divided by 144 gives 100 square feet. The
    // outline of 480 inches is 40 feet, which includes the closing side.
    room.vertices = {{0, 0, 0}, {120, 0, 0}, {120, 120, 0}, {0, 120, 0}};
    room.closed = true;
    const EntityProperties r = properties(document, {add(document, room)});
    EXPECT_EQ(text_of(r, "area"), "14400.0000 sq in (100.0000 sq ft)");
    EXPECT_EQ(text_of(r, "length"), "40'-0\"");
    EXPECT_EQ(text_of(r, "closed"), "是");
    EXPECT_EQ(text_of(r, "vertices"), "4");

    // A dimension gives what it measures, an angular one as an angle.
    Angular3PointDimension angular;
    angular.vertex = {0, 0, 0};
    angular.first_point = {10, 0, 0};
    angular.second_point = {0, 10, 0};
    // The definition point lies between the two rays, so the quarter turn is measured and not the
    // 270 degrees on the other side.
    angular.base.definition_point = {5, 5, 0};
    angular.base.dimension_style = "ISO-25";
    const EntityProperties d = properties(document, {add(document, Dimension{Dimension::Kind{angular}})});
    EXPECT_EQ(text_of(d, "measurement"), "90d00'");
    EXPECT_EQ(text_of(d, "dimension_style"), "ISO-25");
    AlignedDimension aligned;
    aligned.first_point = {0, 0, 0};
    aligned.second_point = {0, 30, 0};
    // <> stands for the measured value in a dimension's text. The override is shown as stored in a
    // row of its own, and the measurement still comes from the points: 30 inches, 2'-6".
    aligned.base.text = "<> TYP";
    const EntityProperties e = properties(document, {add(document, Dimension{Dimension::Kind{aligned}})});
    EXPECT_EQ(text_of(e, "measurement"), "2'-6\"");
    EXPECT_EQ(text_of(e, "text_override"), "<> TYP");

    Viewport viewport = default_viewport();
    viewport.height = 200.0;
    // 200 paper units show 20000 model units, which reduces to 1:100.
    viewport.view->view_height = 20000.0;
    EXPECT_EQ(text_of(properties(document, {add(document, viewport)}), "scale"), "1:100");
}

TEST(EntityProperties, BlockReferenceAttributesAndTheEntityHitInside) {
    Document document = new_document();
    const Handle block = new_block(document, "TERM");
    const Handle inner_line = add_to(document, block, line(0, 0, 1, 0));
    Circle ring = default_circle();
    ring.radius = 1.0;
    // Inside the reference the centre (2, 0) is scaled to (-4, 0), turned to (0, -4) and moved to
    // (100, 46). The radius becomes 2.
    ring.center = {2, 0, 0};
    const Handle inner_circle = add_to(document, block, ring);
    // Turned a quarter, scaled by 2 and mirrored in X.
    Insert reference;
    reference.block_name = "TERM";
    reference.insertion = {100, 50, 0};
    // The two factors differ in sign but not in size, so the ring stays a circle and lengths
    // simply double.
    reference.scale_x = -2.0;
    reference.scale_y = 2.0;
    reference.rotation = std::numbers::pi / 2.0;
    Attribute number;
    number.tag = "线号";
    number.text.value = "101";
    // The attribute needs a known handle because a path further down addresses it below the
    // reference, in the same way as an entity of the block.
    number.common.handle = 0x5001;
    Attribute terminal;
    terminal.tag = "端子";
    terminal.text.value = "X1:3";
    reference.attributes = {number, terminal};
    const Handle top = add(document, reference);

    const EntityProperties p = properties(document, {top});
    EXPECT_EQ(text_of(p, "block"), "TERM");
    EXPECT_EQ(text_of(p, "position"), "100.0000, 50.0000");
    EXPECT_EQ(text_of(p, "scale_x"), "-2");
    EXPECT_EQ(text_of(p, "rotation"), "90");
    std::vector<std::pair<std::string, std::string>> attributes;
    // Attributes share one key, so row() would find just the first. The loop collects them in
    // order, with the tag as the label and the value as the text.
    for (const PropertyRow& r : p.rows) {
        if (r.key == "attribute") attributes.emplace_back(r.label, r.text);
    }
    const std::vector<std::pair<std::string, std::string>> expected{{"线号", "101"}, {"端子", "X1:3"}};
    EXPECT_EQ(attributes, expected);
    EXPECT_TRUE(p.inner.empty());

    // The block's line (0,0)-(1,0): mirrored to (-2, 0), then turned to (0, -2), then moved.
    const EntityProperties hit = properties(document, {top, inner_line});
    // Stops the test before inner[0] is read, should the result hold no inner entity.
    ASSERT_EQ(hit.inner.size(), 1u);
    EXPECT_EQ(hit.within, std::vector<std::string>{"TERM"});
    EXPECT_EQ(hit.inner[0].kind, "LINE");
    EXPECT_NEAR(row(hit.inner[0], "length")->number.value(), 2.0, 1e-12);
    const Point3 end = row(hit.inner[0], "end")->point.value();
    EXPECT_NEAR(end.x, 100.0, 1e-12);
    EXPECT_NEAR(end.y, 48.0, 1e-12);
    const EntityProperties circle = properties(document, {top, inner_circle});
    EXPECT_NEAR(row(circle.inner[0], "radius")->number.value(), 2.0, 1e-12);
    const Point3 centre = row(circle.inner[0], "center")->point.value();
    EXPECT_NEAR(centre.x, 100.0, 1e-12);
    EXPECT_NEAR(centre.y, 46.0, 1e-12);
    // An attribute of the reference, by its handle.
    const EntityProperties attribute = properties(document, {top, 0x5001});
    EXPECT_EQ(text_of(attribute.inner[0], "tag"), "线号");
    EXPECT_EQ(text_of(attribute.inner[0], "text"), "101");

    // A reference inside a block: two levels down.
    const Handle outer = new_block(document, "PANEL");
    Insert nested;
    nested.block_name = "TERM";
    // The offsets add up level by level: the line's end (1, 0) becomes (11, 0) in PANEL and (11,
    // 100) in the drawing.
    nested.insertion = {10, 0, 0};
    add_to(document, outer, nested);
    // PANEL holds nothing but the nested reference, so its first entity handle is that reference.
    const Handle nested_handle = document.block_records.find("PANEL")->entity_handles.front();
    Insert panel;
    panel.block_name = "PANEL";
    panel.insertion = {0, 100, 0};
    const Handle panel_handle = add(document, panel);
    // The path names the references and finally the line, not the block records. The block names
    // in within come out in the same order, outermost first.
    const EntityProperties deep = properties(document, {panel_handle, nested_handle, inner_line});
    EXPECT_EQ(deep.within, (std::vector<std::string>{"PANEL", "TERM"}));
    const Point3 deep_end = row(deep.inner[0], "end")->point.value();
    EXPECT_NEAR(deep_end.x, 11.0, 1e-12);
    EXPECT_NEAR(deep_end.y, 100.0, 1e-12);

    // The JSON and the panel's text.
    const std::string json = properties_json(hit);
    EXPECT_NE(json.find("\"kind\":\"INSERT\""), std::string::npos) << json;
    // The closing brace right after the text shows that an attribute's row carries neither a
    // number nor a point.
    EXPECT_NE(json.find("{\"key\":\"attribute\",\"label\":\"线号\",\"text\":\"101\"}"), std::string::npos)
        << json;
    // Although inner is a vector in C++, the JSON writes it as a single object after the list of
    // block names.
    EXPECT_NE(json.find("\"within\":[\"TERM\"],\"inner\":{\"handle\":"), std::string::npos) << json;
    const std::string text = properties_text(hit);
    EXPECT_NE(text.find("块名\tTERM\n"), std::string::npos) << text;
    EXPECT_NE(text.find("属性\t线号 = 101\n"), std::string::npos) << text;
    // The entity hit gets a heading line with its kind, and its own rows follow indented by two
    // spaces, apart from those of the reference.
    EXPECT_NE(text.find("块内对象\t直线\n  类型\t直线 (LINE)\n"), std::string::npos) << text;

    // Paths that name nothing.
    const auto error_of = [&document](std::vector<Handle> path) {
        // Success gives an empty string, so a path that resolves against expectation fails the
        // comparison.
        auto result = entity_properties(document, path);
        return std::holds_alternative<std::string>(result) ? std::get<std::string>(result) : std::string();
    };
    EXPECT_EQ(error_of({}), PROPERTY_PATH_EMPTY_TEXT);
    EXPECT_EQ(error_of({0xFFFFFF}), std::string(PROPERTY_NO_ENTITY_TEXT) + "FFFFFF");
    // The panel's reference exists in the drawing but is not part of TERM. The message names the
    // handle at which the path broke off.
    EXPECT_EQ(error_of({top, panel_handle}),
              std::string(PROPERTY_NOT_INSIDE_TEXT) + handle_hex_text(panel_handle));
    // The handle exists, but a line contains nothing, so no second step can follow it.
    EXPECT_EQ(error_of({inner_line, inner_line}),
              std::string(PROPERTY_NOT_INSIDE_TEXT) + handle_hex_text(inner_line));
    // The repeated handle would also fail as not being inside itself. Expecting the depth message
    // fixes the order: the length of the path is checked before its handles are followed.
    EXPECT_EQ(error_of(std::vector<Handle>(PROPERTY_PATH_LIMIT + 2, top)), PROPERTY_PATH_TOO_DEEP_TEXT);
}

TEST(LayoutMeasure, PointsInsideOneViewportAreInModelUnits) {
    Document document = new_document();
    const BlockRecord* paper = block_record_by_name(document.block_records, "*Paper_Space");
    ASSERT_NE(paper, nullptr);
    const Handle paper_handle = paper->handle;
    // 200 x 200 on paper at (210, 150), showing model space around (0, 0) 120 high, turned a quarter.
    Viewport viewport = default_viewport();
    viewport.center = {210, 150, 0};
    viewport.width = 200.0;
    viewport.height = 200.0;
    viewport.view->view_center = {0, 0};
    viewport.view->view_height = 120.0;
    viewport.viewport_id = 2;
    const Handle handle = add_to(document, paper_handle, viewport);
    // Looked up again after add_to, so that the test does not depend on the earlier pointer still
    // being good once the block has changed.
    const BlockRecord& layout = *block_record_by_name(document.block_records, "*Paper_Space");

    // The viewport covers x from 110 to 310 and y from 50 to 250, so both points are inside. Their
    // 50 paper units at a scale of 5/3 are 30 model units.
    const std::vector<Point2> inside{{210, 150}, {260, 150}};
    const PlacedPoints placed = place_layout_points(document, layout, inside);
    EXPECT_EQ(placed.space, MeasureSpace::Viewport);
    EXPECT_EQ(placed.viewport, handle);
    EXPECT_NEAR(placed.scale, 200.0 / 120.0, 1e-12);
    EXPECT_NEAR(placed.points[1].x - placed.points[0].x, 30.0, 1e-12);

    // x = 400 lies beyond the right edge at 310. One point outside is enough to keep both in paper
    // units, with their coordinates unchanged.
    const std::vector<Point2> across{{210, 150}, {400, 150}};
    const PlacedPoints paper_points = place_layout_points(document, layout, across);
    EXPECT_EQ(paper_points.space, MeasureSpace::Paper);
    EXPECT_EQ(paper_points.points[1].x, 400.0);

    // Twist: a paper point maps back onto the model point it shows.
    LayoutViewport turned;
    // Centre, view centre, target, scale and twist all differ from their neutral values, so a term
    // left out of either direction would break the round trip.
    turned.center_x = 10;
    turned.center_y = 20;
    turned.width = 100;
    turned.height = 100;
    turned.view_center_x = 3;
    turned.view_center_y = -4;
    turned.target_x = 50;
    turned.target_y = 60;
    turned.scale = 0.5;
    turned.twist = 0.7;
    const Point2 model = viewport_model_point(turned, {25.0, 12.0});
    // map_x and map_y go from model to paper; applied to the result of viewport_model_point they
    // must give back (25, 12).
    EXPECT_NEAR(turned.map_x(model.x, model.y), 25.0, 1e-12);
    EXPECT_NEAR(turned.map_y(model.x, model.y), 12.0, 1e-12);
}

}  // namespace
}  // namespace cad
