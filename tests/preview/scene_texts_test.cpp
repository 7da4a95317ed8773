/*
 * Feeds text entities of a drawing into a preview scene and checks the records that come out. Some
 * cases call one step directly (push_scene_text, resolve_text_style, emit_mtext), others go
 * through emit_scene_entity, which picks the path by entity kind. A scene keeps the characters of
 * its texts in one shared pool, and a text's first_unit is both its start there and the key under
 * which its style is looked up. The scene holds a pointer to its document, so the document is
 * declared first and must outlive it. Two of the MTEXT tests also run place_cad_text on the same
 * entity, to hold the search's box against what the scene drew.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include "core/model/text_wrap.h"
#include "core/preview/scene/entity_emission.h"
#include "core/preview/scene/scene_texts.h"
#include "core/search/render_model.h"
#include "tests/preview/scene_support.h"

namespace cad {
namespace {

using namespace testing_preview;

// Control characters are replaced one for one, so "\r\n" gives two spaces and "A\r\nB" still takes
// four units. A height of 0 is raised to 1e-6 instead of dropping the text.
TEST(PreviewSceneTexts, LineBreaksBecomeSpacesAndHeightHasAFloor) {
    const Document document = drawing();
    DisplayScene scene = scene_over(document);
    push_scene_text(scene, SceneTransform{}, 1.0, 2.0, 0.0, 0.0, "A\r\nB");
    ASSERT_EQ(scene.texts.size(), 1u);
    EXPECT_EQ(text_of(scene, 0), u"A  B");
    EXPECT_EQ(scene.texts[0].height, 1e-6);
    // An empty value and a NaN coordinate are both refused before anything is stored: the text
    // count stays 1 and the pool keeps the four units of "A  B", with no stray "x" left in it.
    push_scene_text(scene, SceneTransform{}, 1.0, 2.0, 1.0, 0.0, "");
    push_scene_text(scene, SceneTransform{}, std::nan(""), 2.0, 1.0, 0.0, "x");
    EXPECT_EQ(scene.texts.size(), 1u);
    EXPECT_EQ(scene.text_pool.size(), 4u);
}

// The insertion point has x 10 and the second point x 20, so the resulting x tells which of the
// two the text was placed by. The second point counts only when it is present and the alignment is
// neither 0/0 nor one of the horizontal values 3 and 5.
TEST(PreviewSceneTexts, TextAlignmentAndStyle) {
    struct Case {
        const char* name;
        std::uint8_t h72;
        std::uint8_t v73;
        bool second_point;
        double x;
        double horizontal;
        double vertical;
    };
    // Horizontal value 4 sets both fractions to 0.5 whatever the vertical value says: with
    // vertical 1 it gives 0.5, while "centre bottom" with the same vertical 1 gives 0.0. In "right
    // top without second point" the fractions stay 1.0 although the text falls back to the
    // insertion point.
    const std::vector<Case> cases = {
        {"right top with second point", 2, 3, true, 20.0, 1.0, 1.0},
        {"right top without second point", 2, 3, false, 10.0, 1.0, 1.0},
        {"middle", 4, 1, true, 20.0, 0.5, 0.5},
        {"fit starts at the insertion point", 5, 0, true, 10.0, 0.0, 0.0},
        {"aligned starts at the insertion point", 3, 0, true, 10.0, 0.0, 0.0},
        {"left baseline keeps the insertion point", 0, 0, true, 10.0, 0.0, 0.0},
        {"centre bottom", 1, 1, true, 20.0, 0.5, 0.0},
        {"left middle", 0, 2, true, 20.0, 0.0, 0.5},
    };
    for (const Case& c : cases) {
        const Document document = drawing();
        DisplayScene scene = scene_over(document);
        Text t = text("abc", 10.0, 0.0);
        t.text.horizontal_alignment = c.h72;
        t.text.vertical_alignment = c.v73;
        // Without this assignment the entity keeps the alignment point of default_text, which is
        // the state the "without second point" row relies on.
        if (c.second_point) t.alignment_point = Point3{20.0, 5.0, 0.0};
        resolve_text_style(scene, SceneTransform{}, t);
        ASSERT_EQ(scene.texts.size(), 1u) << c.name;
        EXPECT_EQ(scene.texts[0].x, c.x) << c.name;
        // The text's first unit in the pool is the style key, not the text's index; with one text
        // in a fresh scene both happen to be 0.
        const SceneTextStyle& style = scene.text_styles.at(scene.texts[0].first_unit);
        EXPECT_EQ(style.horizontal_fraction, c.horizontal) << c.name;
        EXPECT_EQ(style.vertical_fraction, c.vertical) << c.name;
    }
}

TEST(PreviewSceneTexts, ShownTextOfSingleLineValues) {
    // Each row is emitted after the one before into the same scene, so every row takes the next
    // anchor ordinal whether or not it shows a text.
    const auto attribute = [](std::string value) {
        Attribute a = new_attribute("TAG", std::move(value));
        a.text.insertion = {1.0, 2.0, 0.0};
        return a;
    };
    // MTEXT goes through its own decoder, yet both the %% symbol and the \U+ code must come out as
    // characters here too.
    MText mtext = default_mtext();
    mtext.contents = "%%d\\U+4E2D";
    struct Case {
        const char* name;
        Entity entity;
        const char16_t* shown;  // nullptr: no text
    };
    // Row order matters, because the expected ordinal is computed from the row index. A row
    // inserted in the middle shifts the ordinals of those after it, and the first row must stay
    // first for the unit count checked at the end.
    const std::vector<Case> cases = {
        {"symbols and switches", Entity{text("%%c25 90%%d %%p0.5 %%uUNDER%%u", 0, 0)},
         u"\u00D825 90\u00B0 \u00B10.5 UNDER"},
        {"escaped attribute value", Entity{attribute("\\U+8D77\\U+70B9")}, u"\u8D77\u70B9"},
        {"attribute definition outside a block shows its tag",
         Entity{new_attribute_definition("TAG", "Prompt", "%%d")}, u"TAG"},
        {"line break", Entity{text("A\\PB", 0, 0)}, u"A B"},
        {"only a switch", Entity{text("%%u", 0, 0)}, nullptr},
        {"plain value", Entity{text("100% sure", 0, 0)}, u"100% sure"},
        {"MTEXT keeps its own codes", Entity{mtext}, u"\u00B0\u4E2D"},
    };
    const Document document = drawing();
    DisplayScene scene = scene_over(document);
    std::size_t next_text = 0;
    for (std::size_t row = 0; row < cases.size(); ++row) {
        const Case& c = cases[row];
        emit_scene_entity(scene, c.entity, SceneTransform{}, 0);
        // A row without text leaves next_text where it is, so from here on the text index lags
        // behind the row. "plain value" is row 5: it is found at text index 4 but carries ordinal
        // 6.
        if (c.shown == nullptr) {
            EXPECT_EQ(scene.texts.size(), next_text) << c.name;
            continue;
        }
        ASSERT_EQ(scene.texts.size(), next_text + 1) << c.name;
        EXPECT_EQ(text_of(scene, next_text), c.shown) << c.name;
        EXPECT_EQ(scene.text_anchors[next_text].ordinal, row + 1) << c.name;
        ++next_text;
    }
    // The length is in UTF-16 units of the decoded text: 3 + 1 + 3 + 1 + 4 + 1 + 5 = 18. The three
    // symbols count one each, where UTF-8 would need two bytes for each of them.
    EXPECT_EQ(scene.texts[0].unit_count, 18u);
}

// With this normal the object y axis still runs along world y, so only the sign of x changes: a
// stored (-22, 3) has to appear at (22, 3).
TEST(PreviewSceneTexts, SingleLineTextsFacingDownSitWhereTheyLie) {
    // Points of TEXT, ATTRIB and ATTDEF are in the object coordinates of their normal; with the
    // normal (0, 0, -1) the object x axis runs along world -x.
    const Vector3 down{0.0, 0.0, -1.0};
    Text plain = text("A", -40.0, 0.0);
    plain.text.normal = down;
    // Right-aligned text separates the two positions a text has. It is placed by the alignment
    // point, -50 becoming 50, while its anchor stays at the insertion point, -40 becoming 40.
    Text right = plain;
    right.text.horizontal_alignment = 2;
    right.alignment_point = Point3{-50.0, 0.0, 0.0};
    Attribute attribute = new_attribute("TAG", "V");
    attribute.text.insertion = {-22.0, 3.0, 0.0};
    attribute.text.normal = down;
    AttributeDefinition definition = new_attribute_definition("TAG", "P", "D");
    definition.text.insertion = {-6.0, 1.0, 0.0};
    definition.text.normal = down;
    // The control case faces up. Its elevation of 7 must not leak into x or y, and its rotation of
    // 0.5 must come through unchanged.
    Text raised = text("A", -40.0, 2.0);
    raised.text.insertion.z = 7.0;
    raised.text.rotation = 0.5;
    struct Case {
        const char* name;
        Entity entity;
        double x;
        double y;
        double anchor_x;
        double anchor_y;
        double rotation;
        double horizontal;  // negative: no style entry
    };
    const std::vector<Case> cases = {
        {"text", Entity{plain}, 40.0, 0.0, 40.0, 0.0, 0.0, 0.0},
        {"right-aligned text", Entity{right}, 50.0, 0.0, 40.0, 0.0, 0.0, 1.0},
        {"attribute", Entity{attribute}, 22.0, 3.0, 22.0, 3.0, 0.0, -1.0},
        {"attribute definition", Entity{definition}, 6.0, 1.0, 6.0, 1.0, 0.0, -1.0},
        {"facing up, raised", Entity{raised}, -40.0, 2.0, -40.0, 2.0, 0.5, 0.0},
    };
    const Document document = drawing();
    for (const Case& c : cases) {
        DisplayScene scene = scene_over(document);
        emit_scene_entity(scene, c.entity, SceneTransform{}, 0);
        ASSERT_EQ(scene.texts.size(), 1u) << c.name;
        const SceneText& t = scene.texts[0];
        EXPECT_DOUBLE_EQ(t.x, c.x) << c.name;
        EXPECT_DOUBLE_EQ(t.y, c.y) << c.name;
        EXPECT_DOUBLE_EQ(scene.text_anchors[0].anchor_x, c.anchor_x) << c.name;
        EXPECT_DOUBLE_EQ(scene.text_anchors[0].anchor_y, c.anchor_y) << c.name;
        // Rotation and height as the entity holds them: the text is not drawn mirrored.
        EXPECT_EQ(t.rotation, c.rotation) << c.name;
        // A TEXT gets a style entry even when its fractions are 0, whereas the attribute and the
        // definition, left at their default alignment, get none at all. That is why the table
        // needs a value apart from 0.0.
        if (c.horizontal >= 0.0) {
            const SceneTextStyle& style = scene.text_styles.at(t.first_unit);
            EXPECT_EQ(style.horizontal_fraction, c.horizontal) << c.name;
            EXPECT_EQ(style.vertical_fraction, 0.0) << c.name;
        } else {
            EXPECT_TRUE(scene.text_styles.empty()) << c.name;
        }
    }
    // Facing +Z the mapping is the identity: the records equal those of the points taken as they are.
    DisplayScene mapped = scene_over(document);
    // The transform scales by 2 and then shifts by (1, 1), so the insertion point (-40, 2) lands
    // at (-79, 5). The comparison with the direct push is exact, not within a tolerance: the
    // mapping for an upward normal may not add even a rounding error.
    emit_scene_entity(mapped, Entity{raised}, SceneTransform{2.0, 0.0, 0.0, 2.0, 1.0, 1.0}, 0);
    DisplayScene direct = scene_over(document);
    push_scene_text(direct, SceneTransform{2.0, 0.0, 0.0, 2.0, 1.0, 1.0}, -40.0, 2.0, 1.0, 0.5, "A");
    ASSERT_EQ(mapped.texts.size(), 1u);
    ASSERT_EQ(direct.texts.size(), 1u);
    EXPECT_EQ(mapped.texts[0].x, direct.texts[0].x);
    EXPECT_EQ(mapped.texts[0].y, direct.texts[0].y);
    EXPECT_EQ(mapped.texts[0].height, direct.texts[0].height);
    EXPECT_EQ(mapped.texts[0].rotation, direct.texts[0].rotation);
    EXPECT_EQ(mapped.text_anchors[0].anchor_x, -79.0);
    EXPECT_EQ(mapped.text_anchors[0].anchor_y, 5.0);
}

// The text's own width factor wins when it is set; 0 means unset and falls back to the style's
// 0.8, and a style name without a record gives 1.0.
TEST(PreviewSceneTexts, WidthFactorAndSongFlag) {
    Document document = drawing();
    TextStyleRecord narrow;
    narrow.name = "Narrow";
    narrow.width_factor = 0.8;
    document.text_styles.insert_new(narrow);
    struct Case {
        const char* style;
        double own_width;
        double width;
        std::uint32_t song;
    };
    // The song flag depends on the style's name alone, as no record is inserted for the names that
    // set it. The three bytes E5 AE 8B are enough, whether they are the whole name or follow
    // "abc".
    const std::vector<Case> cases = {
        {"Narrow", 0.0, 0.8, 0},
        {"Missing", 0.0, 1.0, 0},
        {"Narrow", 1.5, 1.5, 0},
        {"\xE5\xAE\x8B", 1.0, 1.0, 1},
        {"abc\xE5\xAE\x8B\xE4\xBD\x93", 1.0, 1.0, 1},
        {"Arial", 1.0, 1.0, 0},
    };
    for (const Case& c : cases) {
        DisplayScene scene = scene_over(document);
        Text t = text("x", 0, 0);
        t.text.style = c.style;
        t.text.width_factor = c.own_width;
        resolve_text_style(scene, SceneTransform{}, t);
        // The only text of a fresh scene starts at unit 0 of the pool, so its style is found under
        // 0.
        const SceneTextStyle& style = scene.text_styles.at(0);
        EXPECT_EQ(style.width_factor, c.width) << c.style;
        EXPECT_EQ(style.song_flag, c.song) << c.style;
    }
}

// The decoder has to give a sensible result for malformed codes too, since it never reports an
// error.
TEST(PreviewSceneTexts, MTextPlainText) {
    struct Case {
        const char* contents;
        const char* plain;
    };
    // A backslash before something that is no code is dropped and the rest kept: "\U+4E" has too
    // few digits and leaves "U+4E", and "\N" leaves "N". A surrogate such as D800 is no character
    // by itself and vanishes, while the "x" behind it stays. A code missing its semicolon runs to
    // the end, so "\W" gives nothing but "\Sa#b" still gives "a/b". Unknown %% codes and single
    // percent signs stay as written.
    const std::vector<Case> cases = {
        {"{\\fArial|b0;Word} %%d %%c 10%", "Word \xC2\xB0 \xC3\x98 10%"},
        {"\\S1#2;", "1/2"},
        {"\\S1^2;", "1/2"},
        {"\\U+4E2D", "\xE4\xB8\xAD"},
        {"\\U+D800x", "x"},
        {"\\U+4E", "U+4E"},
        {"a\\Pb\\Xc", "a\nb\nc"},
        {"\\Lunder\\l \\Oover\\o", "under over"},
        {"\\\\ \\{ \\} \\~ \\N", "\\ { }   N"},
        {"%%p %%x %", "\xC2\xB1 %%x %"},
        {"\\H2.5x;big\\", "big"},
        {"\\W", ""},
        {"\\Sa#b", "a/b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mtext_plain_text(c.contents), c.plain) << c.contents;
}

// The insertion point is at the origin, so the expected values are plain offsets from it.
TEST(PreviewSceneTexts, MTextBaselines) {
    struct Case {
        const char* contents;
        std::uint8_t attachment;
        double height;
        std::vector<double> ys;
    };
    // Baselines are 5/3 of the text height apart at spacing factor 1; for height 2.5 that is about
    // 4.1667.
    const double pitch = 2.5 * 5.0 / 3.0;
    // Attachment 1 hangs the note below its point, with the first baseline one height down at -2.5
    // and the second near -6.6667. Attachment 7 stands it on the point, so the last baseline is 0
    // and the earlier lines stack upwards. An empty paragraph emits no text but still uses up a
    // pitch: in the last row only two texts come out, the second near -10.8333.
    const std::vector<Case> cases = {
        {"one\\Ptwo", 1, 2.5, {-2.5, -2.5 - pitch}},
        {"a\\Pb\\Pc", 7, 1.0, {2.0 * 5.0 / 3.0, 5.0 / 3.0, 0.0}},
        {"one\\P\\Ptwo", 1, 2.5, {-2.5, -2.5 - 2.0 * pitch}},
    };
    for (const Case& c : cases) {
        const Document document = drawing();
        DisplayScene scene = scene_over(document);
        MText m = default_mtext();
        m.contents = c.contents;
        m.attachment = c.attachment;
        m.height = c.height;
        m.line_spacing_factor = 1.0;
        emit_mtext(scene, SceneTransform{}, m);
        ASSERT_EQ(scene.texts.size(), c.ys.size()) << c.contents;
        for (std::size_t i = 0; i < c.ys.size(); ++i) {
            EXPECT_NEAR(scene.texts[i].y, c.ys[i], 1e-12) << c.contents << " line " << i;
            EXPECT_EQ(scene.texts[i].x, 0.0);
        }
    }
}

// An MTEXT's paragraphs are broken to its reference width, measured as the viewer's face draws the
// style's width factor. Every line is a text of its own that carries the width it was broken at; the
// drawing's extents hold the lines as drawn (their alignment included), and the search's box of the
// note is the same box, with as many lines.
TEST(PreviewSceneTexts, MTextWrapsAtItsReferenceWidth) {
    Document document = drawing();
    TextStyleRecord narrow;
    narrow.name = "Narrow";
    narrow.width_factor = 0.5;
    document.text_styles.insert_new(narrow);
    // Gives the advance width for a text height of 1 and width factor 1. The cases multiply it by
    // h, and by 0.5 where half the room is wanted, so the break positions follow the measured face
    // instead of fixed numbers.
    const auto w = [](const char* text) { return text_advance_width(text); };
    const double h = 2.5;
    struct Case {
        const char* name;
        const char* contents;
        double reference_width;
        const char* style;
        std::uint8_t attachment;
        std::vector<std::u16string> lines;
        bool fits;  // every line within the reference width
    };
    // A word wider than the reference width is not split but gets its own line and sticks out,
    // hence fits is false there. It is false for the zero width as well, because a width of 0
    // means no limit and comparing against it would fail. The two rows with half the full width
    // differ only in style, which shows that the width factor takes part in the breaking and not
    // just in the drawing.
    const Case cases[] = {
        {"Latin at spaces",
         "aaa bbb ccc ddd eee",
         w("aaa bbb") * h,
         "Standard",
         1,
         {u"aaa bbb", u"ccc ddd", u"eee"},
         true},
        {"CJK between any two characters",
         "\\U+4E2D\\U+6587\\U+5B57\\U+7B26\\U+6D4B\\U+8BD5",
         w("\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97") * h,
         "Standard",
         1,
         {u"\u4E2D\u6587\u5B57", u"\u7B26\u6D4B\u8BD5"},
         true},
        {"mixed",
         "\xE6\x8E\xA5\xE7\xBA\xBF X1 to X2",
         w("\xE6\x8E\xA5\xE7\xBA\xBF X1") * h,
         "Standard",
         1,
         {u"\u63A5\u7EBF X1", u"to X2"},
         true},
        {"a long word on a line of its own",
         "a verylongword b",
         w("a b") * h,
         "Standard",
         1,
         {u"a", u"verylongword", u"b"},
         false},
        {"paragraph breaks", "aaa bbb\\Pccc", 100.0, "Standard", 1, {u"aaa bbb", u"ccc"}, true},
        {"paragraphs broken each",
         "aaa bbb\\Pccc ddd",
         w("aaa bbb") * h,
         "Standard",
         1,
         {u"aaa bbb", u"ccc ddd"},
         true},
        {"format codes drop out before the breaking",
         "{\\fArial|b0;aaa} {\\C1;bbb} ccc",
         w("aaa bbb") * h,
         "Standard",
         1,
         {u"aaa bbb", u"ccc"},
         true},
        {"zero width: no breaking",
         "aaa bbb ccc ddd eee",
         0.0,
         "Standard",
         1,
         {u"aaa bbb ccc ddd eee"},
         false},
        {"the style's width factor fits more",
         "aaa bbb ccc ddd",
         w("aaa bbb ccc ddd") * h * 0.5,
         "Narrow",
         1,
         {u"aaa bbb ccc ddd"},
         true},
        {"the same width at factor 1",
         "aaa bbb ccc ddd",
         w("aaa bbb ccc ddd") * h * 0.5,
         "Standard",
         1,
         {u"aaa bbb", u"ccc ddd"},
         true},
        {"centred lines",
         "aaa bbb ccc ddd eee",
         w("aaa bbb") * h,
         "Standard",
         2,
         {u"aaa bbb", u"ccc ddd", u"eee"},
         true},
        {"right-aligned narrow lines",
         "aaa bbb ccc ddd eee",
         w("aaa bbb") * h,
         "Narrow",
         9,
         {u"aaa bbb ccc", u"ddd eee"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayScene scene = scene_over(document);
        MText m = default_mtext();
        m.contents = c.contents;
        m.reference_width = c.reference_width;
        m.height = h;
        m.style = c.style;
        m.attachment = c.attachment;
        m.insertion = Point3{100.0, 50.0, 0.0};
        m.common.handle = 0x2A;
        emit_mtext(scene, SceneTransform{}, m);
        const double factor = std::string(c.style) == "Narrow" ? 0.5 : 1.0;
        // Attachments count 1 to 9 in rows of three, left, centre, right. So 1 gives 0, 2 gives
        // 0.5, and 9 gives 8 % 3 = 2 and thus 1.0.
        const double fraction = ((c.attachment - 1) % 3) * 0.5;
        ASSERT_EQ(scene.texts.size(), c.lines.size());
        double widest = 0.0;
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(text_of(scene, i), c.lines[i]) << i;
            const SceneTextStyle& style = scene.text_styles.at(scene.texts[i].first_unit);
            EXPECT_EQ(style.width_factor, factor);
            EXPECT_EQ(style.horizontal_fraction, fraction);
            // fit_width is kept for height 1 and factor 1, so it must be scaled by both to get the
            // width in the drawing. The check below allows a relative slack of 1e-6 for rounding,
            // as a line may fill the reference width exactly.
            const double drawn = static_cast<double>(style.fit_width) * h * factor;
            if (c.fits) {
                EXPECT_LE(drawn, c.reference_width * (1.0 + 1e-6)) << i;
            }
            widest = std::max(widest, drawn);
        }
        // The extents hold the lines as they stand on their alignment, no more.
        EXPECT_NEAR(scene.content.min_x, 100.0 - fraction * widest, 1e-4);
        // Each line is aligned on x = 100 by itself, so the widest one sets both edges. For
        // attachment 9 the box runs from 100 - widest to 100; for attachment 2 it reaches half the
        // widest line to either side.
        EXPECT_NEAR(scene.content.max_x, 100.0 + (1.0 - fraction) * widest, 1e-4);
        EXPECT_EQ(scene.drawn.max_x, scene.content.max_x);
        // The search's box of the note: as wide as the widest line, as tall as the lines drawn.
        const Entity entity{m};
        CadTextSource source;
        source.entity = &entity;
        source.transform = matrix4_identity();
        const PlacementOutcome outcome = place_cad_text(source, document);
        // The outcome is a variant, and get_if yields null when it holds anything but a placed
        // text, so the assertion has to come before the bounds are read.
        const auto* placed = std::get_if<PlacedCadText>(&outcome);
        ASSERT_NE(placed, nullptr);
        EXPECT_NEAR(placed->bounds_min.x, scene.content.min_x, 1e-4);
        EXPECT_NEAR(placed->bounds_max.x, scene.content.max_x, 1e-4);
        const double pitch = h * 5.0 / 3.0;
        // One line takes 1.5 heights and each further line adds a pitch. Three lines at height 2.5
        // give 3.75 + 2 * 4.1667, about 12.083.
        EXPECT_NEAR(placed->bounds_max.y - placed->bounds_min.y,
                    1.5 * h + static_cast<double>(c.lines.size() - 1) * pitch, 1e-9);
    }
}

// The scene and the search place an MTEXT's lines with the same factor: a stored factor kept within
// 0.25 … 4.0, and 1 for a stored 0, a negative or a non-finite one (some writers store 0 for none).
// So a note the scene draws is one the search finds, its box as tall as the drawn lines.
TEST(PreviewSceneTexts, MTextLineSpacingAsTheSearchPlacesIt) {
    struct Case {
        const char* name;
        double stored;
        double factor;
    };
    const Case cases[] = {
        {"1", 1.0, 1.0},
        {"1.5 as stored", 1.5, 1.5},
        {"0 is none: 1", 0.0, 1.0},
        {"negative is none: 1", -2.0, 1.0},
        {"NaN is none: 1", std::nan(""), 1.0},
        {"infinite is none: 1", INFINITY, 1.0},
        {"below the range: 0.25", 0.1, 0.25},
        {"above the range: 4", 10.0, 4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Document document = drawing();
        DisplayScene scene = scene_over(document);
        MText m = default_mtext();
        // Two paragraphs are the least that show a pitch, which is read as the difference of the
        // two baselines and so does not depend on where the note is attached.
        m.contents = "one\\Ptwo";
        m.height = 2.0;
        m.line_spacing_factor = c.stored;
        m.common.handle = 0x2A;
        emit_mtext(scene, SceneTransform{}, m);
        ASSERT_EQ(scene.texts.size(), 2u);
        // The factor in use, not the stored one, goes into the expected pitch: a stored 1.5 gives
        // 5.0, a stored 0.1 is raised to 0.25 and gives about 0.8333, and a stored 10 is cut to 4
        // and gives about 13.333.
        const double pitch = 2.0 * 5.0 / 3.0 * c.factor;
        EXPECT_NEAR(scene.texts[0].y - scene.texts[1].y, pitch, 1e-12);
        const Entity entity{m};
        CadTextSource source;
        source.entity = &entity;
        const PlacementOutcome outcome = place_cad_text(source, document);
        const auto* placed = std::get_if<PlacedCadText>(&outcome);
        ASSERT_NE(placed, nullptr);
        // Comparing the search's factor directly catches a difference in clamping even if both
        // boxes happened to agree.
        EXPECT_EQ(placed->line_spacing, c.factor);
        // The box holds the two drawn lines: 1.5 heights and one pitch.
        EXPECT_NEAR(placed->bounds_max.y - placed->bounds_min.y, 2.0 * 1.5 + pitch, 1e-12);
        // The document keeps what the file stores.
        EXPECT_TRUE(std::isnan(c.stored) ? std::isnan(m.line_spacing_factor)
                                         : m.line_spacing_factor == c.stored);
    }
}

// Layer names are matched case-sensitively, and the first call for a name fixes its row. The
// second "Walls" returns row 0 again and its other values are ignored, so the colour remains 1.
TEST(PreviewSceneTexts, LayerRowsByExactName) {
    const Document document = drawing();
    DisplayScene scene = scene_over(document);
    EXPECT_EQ(intern_scene_layer(scene, "Walls", 1, 0), 0u);
    EXPECT_EQ(intern_scene_layer(scene, "Walls", 2, 4), 0u);
    EXPECT_EQ(intern_scene_layer(scene, "WALLS", 3, 0), 1u);
    ASSERT_EQ(scene.layers.size(), 2u);
    EXPECT_EQ(scene.layers[0].colour, 1u);
    // All names share one pool. "WALLS" starts at 5, right behind the five characters of "Walls",
    // which proves that the repeated call did not store the name twice.
    EXPECT_EQ(scene.layers[1].name_start, 5u);
    EXPECT_EQ(scene.layers[1].name_length, 5u);
}

}  // namespace
}  // namespace cad
