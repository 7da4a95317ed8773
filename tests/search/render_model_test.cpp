// Text placement (origin, axes, estimated box, failures) and the pieces of block-instance expansion.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/model/mtext_format.h"
#include "core/model/text_wrap.h"
#include "core/platform/unicode.h"
#include "core/platform/utf8.h"
#include "core/search/render_model.h"
#include "tests/search/search_support.h"

namespace cad {
namespace {

using namespace testing_search;

// Places an entity as the search would, under the fixed root handle 7. The outcome holds one of
// three things: std::monostate when there is nothing to place, a std::string with the error, or
// the PlacedCadText.
PlacementOutcome place(const Document& document, const Entity& entity,
                       const Matrix4& m = matrix4_identity()) {
    CadTextSource source;
    source.entity = &entity;
    source.transform = m;
    source.root_handle = 7;
    return place_cad_text(source, document);
}

TEST(SearchTextPlacement, PlacedTexts) {
    struct Case {
        const char* name;
        std::function<Entity(Document&)> make;
        Point3 origin;
        Point2 x_axis;
        Point2 bounds_min;
        Point2 bounds_max;
        const char* alignment;
    };
    // Height of two lines at text height 1: 1.5 for the first line and 5/3 for each further one,
    // about 3.17 together. Middle-centre attachment puts half of it on either side of the
    // insertion point.
    const double h2 = 1.5 + 5.0 / 3.0;
    const double cd = text_advance_width("CD");
    // A TEXT box is estimated at 1.25 heights a character and 1.5 heights for a line, starting a
    // quarter height below the baseline. For "AB" at (10, 20) with height 2 that is 5 wide and 3
    // high, from (10, 19.5) to (15, 22.5).
    const Case cases[] = {
        {"TEXT AB",
         [](Document&) { return Entity{text("AB", 10, 20, 2)}; },
         {10, 20, 0},
         {2, 0},
         {10, 19.5},
         {15, 22.5},
         "baseline_left"},
        {"normal (0, 0, -1) mirrors x",
         [](Document&) {
             // A normal of (0, 0, -1) turns the entity's own x axis to world -x and keeps y, so
             // the origin moves to -10 and the box runs left from there to -15.
             Text t = text("AB", 10, 20, 2);
             t.text.normal = {0, 0, -1};
             return Entity{t};
         },
         {-10, 20, 0},
         {-2, 0},
         {-15, 19.5},
         {-10, 22.5},
         "baseline_left"},
        {"width factor 0 without a style is 1",
         [](Document&) {
             // The style name matches no record, so no style supplies a width factor either. The
             // box must come out 5 wide, as for a factor of 1, and not collapse to zero width.
             Text t = text("AB", 0, 0, 2);
             t.text.width_factor = 0.0;
             t.text.style = "NoSuchStyle";
             return Entity{t};
         },
         {0, 0, 0},
         {2, 0},
         {0, -0.5},
         {5, 2.5},
         "baseline_left"},
        {"backwards on style and text cancel",
         [](Document& d) {
             // The style is stored as "Back" and asked for as "back", so the case also needs the
             // lookup to ignore letter case. If the style were not found, the text's own flag
             // would mirror the axis.
             TextStyleRecord style;
             style.name = "Back";
             style.is_backward = true;
             d.text_styles.insert_new(style);
             Text t = text("AB", 0, 0, 2);
             t.text.style = "back";
             t.text.generation = 2;
             return Entity{t};
         },
         {0, 0, 0},
         {2, 0},
         {0, -0.5},
         {5, 2.5},
         "baseline_left"},
        {"backwards on the text alone",
         [](Document&) {
             // Generation 2 mirrors the text about its insertion point: the x axis is negative and
             // the box lies to the left of the origin, while the alignment name stays the same.
             Text t = text("AB", 0, 0, 2);
             t.text.generation = 2;
             return Entity{t};
         },
         {0, 0, 0},
         {-2, 0},
         {-5, -0.5},
         {0, 2.5},
         "baseline_left"},
        {"MTEXT attachment 5, two lines",
         [](Document&) {
             MText m = default_mtext();
             m.contents = "AB\\PCD";
             m.insertion = {10, 10, 0};
             m.height = 1.0;
             m.attachment = 5;
             return Entity{m};
         },
         {10, 10, 0},
         {1, 0},
         // As wide as the wider line is drawn, "CD" in the viewer's face.
         {10 - cd / 2, 10 - h2 / 2},
         {10 + cd / 2, 10 + h2 / 2},
         "middle_center"},
        {"through an instance transform",
         [](Document&) { return Entity{text("AB", 1, 1, 1)}; },
         {11, 21, 0},
         {1, 0},
         {11, 20.75},
         {13.5, 22.25},
         "baseline_left"},
    };
    for (const Case& c : cases) {
        // A fresh document for each case, since `make` may add styles to it. The entity has to be
        // made before placement so that those styles are found.
        Document document = new_document();
        const Entity entity = c.make(document);
        // The transform is picked by the case's name, so renaming that case means changing the
        // string here too. Its text at (1, 1) moves by (10, 20) to (11, 21), and the box moves
        // with it.
        const Matrix4 m = std::string(c.name) == "through an instance transform"
                              ? matrix4_translation(Vector3{10, 20, 0})
                              : matrix4_identity();
        const PlacementOutcome outcome = place(document, entity, m);
        const PlacedCadText* placed = std::get_if<PlacedCadText>(&outcome);
        ASSERT_NE(placed, nullptr) << c.name;
        // The origin is held to a few units in the last place. The axes and the box go through
        // more arithmetic and get an absolute tolerance of 1e-12.
        EXPECT_DOUBLE_EQ(placed->origin.x, c.origin.x) << c.name;
        EXPECT_DOUBLE_EQ(placed->origin.y, c.origin.y) << c.name;
        EXPECT_NEAR(placed->x_axis.x, c.x_axis.x, 1e-12) << c.name;
        EXPECT_NEAR(placed->x_axis.y, c.x_axis.y, 1e-12) << c.name;
        EXPECT_NEAR(placed->bounds_min.x, c.bounds_min.x, 1e-12) << c.name;
        EXPECT_NEAR(placed->bounds_min.y, c.bounds_min.y, 1e-12) << c.name;
        EXPECT_NEAR(placed->bounds_max.x, c.bounds_max.x, 1e-12) << c.name;
        EXPECT_NEAR(placed->bounds_max.y, c.bounds_max.y, 1e-12) << c.name;
        EXPECT_STREQ(placed->alignment, c.alignment) << c.name;
        EXPECT_EQ(placed->root_handle, 7u) << c.name;
    }
}

// The search keeps a placed text in a form of its own without the drawing fields: the same sources
// give it the same outcome, text, names, handles, origin and box, bit for bit, as the drawing form.
TEST(SearchTextPlacement, TheSearchFormKeepsWhatTheDrawingFormPlaces) {
    struct Case {
        const char* name;
        std::function<Entity()> make;
        bool attribute = false;  // placed as the first attribute of a block reference
    };
    const std::string block_name = "TERMINAL_BLOCK_WITH_A_LONG_NAME";
    // The cases cover a turned and slanted box, several lines, an attribute with its tag, and the
    // two outcomes without a placement: nothing to place and an error.
    const Case cases[] = {
        {"TEXT", [] { return Entity{text("AB", 10, 20, 2)}; }},
        {"turned and slanted TEXT",
         [] {
             Text t = text("X1-101", 3, 4, 2.5);
             t.text.rotation = 0.7;
             t.text.oblique = 0.2;
             t.text.width_factor = 0.8;
             return Entity{t};
         }},
        {"MTEXT of three lines, spaced twice, bottom right",
         [] {
             MText m = default_mtext();
             m.contents = "AB\\PCDE\\Pf";
             m.insertion = {10, 10, 0};
             m.height = 1.5;
             m.attachment = 9;
             m.line_spacing_factor = 2.0;
             return Entity{m};
         }},
        {"attribute with a tag",
         [] {
             Attribute a;
             a.tag = "WIRE_NUMBER_OF_THE_TERMINAL";
             a.text.value = "101";
             a.text.height = 2.0;
             a.text.insertion = {1, 2, 0};
             a.common.handle = 0x30;
             Insert insert;
             insert.attributes.push_back(a);
             return Entity{insert};
         },
         true},
        {"blank", [] { return Entity{text("   ", 0, 0)}; }},
        {"height 0",
         [] {
             Text t = text("A", 0, 0, 0.0);
             t.common.handle = 0x2A;
             return Entity{t};
         }},
    };
    const Document document = new_document();
    for (const Case& c : cases) {
        const Entity entity = c.make();
        CadTextSource source;
        // An attribute is passed by its own pointer and flag instead of as an entity. The pointer
        // leads into `entity`, which therefore has to outlive both placements.
        if (c.attribute) {
            source.is_block_attribute = true;
            source.attribute = &std::get<Insert>(entity).attributes.front();
        } else {
            source.entity = &entity;
        }
        source.transform = matrix4_translation(Vector3{100, -50, 0});
        source.root_handle = 9;
        source.block_name = &block_name;
        // Both placements use the same lookups, so the second runs with names the first has
        // already met. Remembered names must not change the outcome.
        CadNameLookups names(document);
        PlacedCadText drawn;
        SearchPlacedText kept;
        std::string drawn_error;
        std::string kept_error;
        const PlacementStatus drawn_status = place_cad_text_into(drawn, drawn_error, source, names);
        const PlacementStatus kept_status = place_cad_text_into(kept, kept_error, source, names);
        // Status and error text are compared before the early exit, so blank and invalid sources
        // are checked as well. The fields that follow have a meaning only for a placed text.
        ASSERT_EQ(kept_status, drawn_status) << c.name;
        EXPECT_EQ(kept_error, drawn_error) << c.name;
        if (drawn_status != PlacementStatus::Placed) continue;
        EXPECT_EQ(kept.display_text, drawn.display_text) << c.name;
        EXPECT_EQ(kept.tag, drawn.tag) << c.name;
        EXPECT_EQ(kept.block_name, drawn.block_name) << c.name;
        EXPECT_STREQ(kept.kind_name, drawn.kind_name) << c.name;
        EXPECT_EQ(kept.handle, drawn.handle) << c.name;
        EXPECT_EQ(kept.root_handle, drawn.root_handle) << c.name;
        const double kept_values[] = {kept.origin.x,     kept.origin.y,     kept.origin.z,
                                      kept.bounds_min.x, kept.bounds_min.y, kept.bounds_max.x,
                                      kept.bounds_max.y};
        const double drawn_values[] = {drawn.origin.x,     drawn.origin.y,     drawn.origin.z,
                                       drawn.bounds_min.x, drawn.bounds_min.y, drawn.bounds_max.x,
                                       drawn.bounds_max.y};
        // Comparing bit patterns tells -0.0 from 0.0 and catches a difference in the last bit,
        // both of which a tolerance would let through.
        for (std::size_t i = 0; i < std::size(kept_values); ++i)
            EXPECT_EQ(std::bit_cast<std::uint64_t>(kept_values[i]),
                      std::bit_cast<std::uint64_t>(drawn_values[i]))
                << c.name << ", value " << i;
    }
}

TEST(SearchTextPlacement, NothingOrAnError) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<Entity()> make;
        std::string error;  // empty: nothing placed, no error
    };
    // The message gives the handle in decimal, so 0x2A reads as 42. The error for an overlong
    // value names no handle.
    const Case cases[] = {
        {"blank value", [] { return Entity{text("   ", 0, 0)}; }, ""},
        {"a LINE", [] { return Entity{default_line()}; }, ""},
        {"height 0, handle 0x2A",
         [] {
             Text t = text("A", 0, 0, 0.0);
             t.common.handle = 0x2A;
             return Entity{t};
         },
         "Invalid CAD text placement at handle 42"},
        {"NaN insertion",
         [] {
             Text t = text("A", nan, 0);
             t.common.handle = 5;
             return Entity{t};
         },
         "Invalid CAD text placement at handle 5"},
        {"MTEXT height 0",
         [] {
             MText m = default_mtext();
             m.contents = "A";
             m.height = 0.0;
             m.common.handle = 9;
             return Entity{m};
         },
         "Invalid CAD text placement at handle 9"},
        {"1,000,001 bytes", [] { return Entity{text(std::string(1'000'001, 'x'), 0, 0)}; },
         "CAD text value limit exceeded"},
    };
    const Document document = new_document();
    for (const Case& c : cases) {
        const Entity entity = c.make();
        const PlacementOutcome outcome = place(document, entity);
        // A blank value and an entity without text are ordinary outcomes, not errors, and must be
        // told apart from a failed placement.
        if (c.error.empty()) {
            EXPECT_TRUE(std::holds_alternative<std::monostate>(outcome)) << c.name;
        } else {
            ASSERT_TRUE(std::holds_alternative<std::string>(outcome)) << c.name;
            EXPECT_EQ(std::get<std::string>(outcome), c.error) << c.name;
        }
    }
    // Exactly 1,000,000 bytes are placed.
    const Entity limit{text(std::string(1'000'000, 'x'), 0, 0)};
    EXPECT_TRUE(std::holds_alternative<PlacedCadText>(place(document, limit)));
}

// A TEXT value shows as its control codes give it, whether or not it holds any; invalid UTF-8
// shows as U+FFFD either way.
TEST(SearchTextPlacement, DisplayTextOfControlCodes) {
    struct Case {
        const char* name;
        std::string value;
        std::string shown;
    };
    // The literals with \xFF and \xBD are split before the B because a hex escape takes in every
    // hex digit that follows, and B is one. In the cut sequence, two bytes of a three-byte
    // character become a single U+FFFD, not two.
    const Case cases[] = {
        {"plain", "X1-12", "X1-12"},
        {"non-ASCII", "线号 101", "线号 101"},
        {"invalid byte",
         "A\xFF"
         "B",
         "A\xEF\xBF\xBD"
         "B"},
        {"cut sequence", "A\xE7\xBA", "A\xEF\xBF\xBD"},
        {"degree", "90%%d", "90\xC2\xB0"},
        {"percent kept", "50%", "50%"},
        {"underline toggles", "%%uA%%uB", "AB"},
        {"paragraph break", "A\\PB", "A\nB"},
        {"Unicode escape", "\\U+4E00", "\xE4\xB8\x80"},
        {"backslash kept", "C:\\X", "C:\\X"},
    };
    const Document document = new_document();
    for (const Case& c : cases) {
        const Entity entity{text(c.value, 0, 0)};
        const PlacementOutcome outcome = place(document, entity);
        ASSERT_TRUE(std::holds_alternative<PlacedCadText>(outcome)) << c.name;
        EXPECT_EQ(std::get<PlacedCadText>(outcome).display_text, c.shown) << c.name;
        // The expected string is also worked out by the general parser, so a value placed without
        // parsing must still agree with it.
        EXPECT_EQ(std::get<PlacedCadText>(outcome).display_text,
                  join_text_fragments(parse_text_control_codes(c.value)))
            << c.name;
    }
}

TEST(SearchTextPlacement, LinesAndWidestLine) {
    struct Case {
        const char* text;
        std::size_t count;
        std::size_t widest;
    };
    // "\r\n" counts as one break, and a break at the very end opens no further line, so
    // "A\r\nBCD\n" has two lines. An empty line in the middle does count. Width is in characters,
    // not bytes: the three Chinese characters give 3, not 9.
    const Case cases[] = {
        {"A\r\nBCD\n", 2, 3},  // W = 3.75
        {"AB", 1, 2},
        {"A\n\nB", 3, 1},
        {"端子排\nX", 2, 3},
    };
    for (const Case& c : cases) {
        const TextLines lines = text_lines(c.text);
        EXPECT_EQ(lines.count, c.count) << c.text;
        EXPECT_EQ(lines.widest, c.widest) << c.text;
    }
}

// A TEXT value of plain ASCII is placed without the UTF-8 pass, the blank test and the line count
// of other values: it must come out as they would make it. The box of a text at (0, 0) of height 1
// is [0, W] x [-0.25, -0.25 + H] from its widest line and line count.
TEST(SearchTextPlacement, PlainAsciiValuesAsTheGeneralPass) {
    // Blank values, odd line ends, control bytes, the no-break space and inner zero bytes. Strings
    // holding a zero byte are built with an explicit length, since a plain literal would end
    // there.
    const std::string values[] = {
        "AB",
        "A\r",
        "A\r\n",
        "A\nB",
        "A\n",
        "\r\n",
        " \t",
        "\v\f",
        " A ",
        "",
        "\n",
        "\r",
        "A%B",
        "A\\B",
        "\x01",
        "\x7F",
        "\tA\r\r",
        "线号",
        "A\xFF",
        "A\xC2\xA0",
        "\xC2\xA0",
        std::string("A\0B", 3),
        std::string(1, '\0'),
        std::string(40, 'x') + "\r\n" + "y",
    };
    // Every length around the words of eight bytes the values are looked at in, with one byte of
    // each kind that matters at the start, the middle and the end.
    std::vector<std::string> all(std::begin(values), std::end(values));
    // Lengths just below, at and above multiples of 8 put the odd byte in a full word as well as
    // in the tail left over.
    for (const std::size_t length : {1, 2, 7, 8, 9, 15, 16, 17, 24, 25}) {
        for (const char odd : {'%', '\\', '\n', '\r', ' ', '\t', '\x80', '\xC3', '\xFF', '\x7F', '\0', 'A'}) {
            for (const std::size_t at : {std::size_t{0}, length / 2, length - 1}) {
                std::string value(length, 'x');
                value[at] = odd;
                all.push_back(value);
                // The same byte among spaces tests the blank check: with a tab the value stays
                // blank, with 'A' it has to be placed.
                all.push_back(std::string(length, ' ').replace(at, 1, 1, odd));
            }
        }
    }
    // Control codes across the words.
    for (const std::size_t at : {0, 5, 6, 7, 8, 9, 15, 16}) {
        // A code that starts at offset 6 or 7 lies across the boundary after byte 8. "%%d" at 7,
        // for example, takes bytes 7 to 9. The second form of each value ends with the code.
        for (const char* code : {"%%d", "%%u", "\\P", "\\U+4E00"}) {
            all.push_back(std::string(at, 'x') + code + "yz");
            all.push_back(std::string(at, 'x') + code);
        }
    }
    const Document document = new_document();
    for (const std::string& value : all) {
        // A value without '%' or backslash can hold no control code, so cleaning its UTF-8 is all
        // that is expected. Other values go through the parser.
        const std::string display = value.find_first_of("%\\") == std::string::npos
                                        ? platform::utf8_sanitize(value)
                                        : join_text_fragments(parse_text_control_codes(value));
        const Entity entity{text(value, 0, 0)};
        const PlacementOutcome outcome = place(document, entity);
        // Blankness is judged on the displayed text, after codes are resolved: "%%u" alone leaves
        // nothing to show and so places nothing.
        if (platform::trim_white_space(display).empty()) {
            EXPECT_TRUE(std::holds_alternative<std::monostate>(outcome)) << value;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<PlacedCadText>(outcome)) << value;
        const PlacedCadText& placed = std::get<PlacedCadText>(outcome);
        EXPECT_EQ(placed.display_text, display) << value;
        const TextLines lines = text_lines(display);
        // Exact equality is meant, so the expected values keep this grouping of operations. For 40
        // characters over a second line of one, the box reaches 1.25 x 40 = 50 in x and -0.25 +
        // 1.5 + 1.67, about 2.92, in y.
        EXPECT_EQ(placed.bounds_max.x, 1.25 * static_cast<double>(lines.widest)) << value;
        EXPECT_EQ(placed.bounds_max.y,
                  -0.25 + (1.5 + static_cast<double>(lines.count - 1) * 1.6666666666666667))
            << value;
    }
}

// A zero rotation or oblique angle is placed without its sine, cosine and tangent: the axes must be
// those the functions give, to the bit, for either zero and for angles near it.
TEST(SearchTextPlacement, ZeroAnglesAsTheirFunctions) {
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    // Both signed zeros, the smallest positive double, tiny values that are not zero and ordinary
    // angles. Each is used as rotation and as oblique angle, giving 64 pairs.
    const double angles[] = {0.0, -0.0, 1e-300, -1e-300, 4.9e-324, 0.5, -2.0, 3.141592653589793};
    const Document document = new_document();
    for (const double rotation : angles) {
        for (const double oblique : angles) {
            Text t = text("AB", 0, 0, 2);
            t.text.rotation = rotation;
            t.text.oblique = oblique;
            const Entity entity{t};
            const PlacementOutcome outcome = place(document, entity);
            ASSERT_TRUE(std::holds_alternative<PlacedCadText>(outcome)) << rotation << " " << oblique;
            const PlacedCadText& placed = std::get<PlacedCadText>(outcome);
            // The baseline direction d and the upward direction u, written out in full with their
            // zero terms. Those terms matter: adding +0.0 to -0.0 gives +0.0, so a shorter formula
            // could differ in the sign of a zero.
            const Vector3 d =
                std::cos(rotation) * Vector3{1.0, 0.0, 0.0} + std::sin(rotation) * Vector3{0.0, 1.0, 0.0};
            const Vector3 u =
                std::cos(rotation) * Vector3{0.0, 1.0, 0.0} - std::sin(rotation) * Vector3{1.0, 0.0, 0.0};
            // Height 2 times width factor 1. The identity transform is applied as in placement,
            // because its products with zero can also change the sign of a zero.
            const Vector3 x = matrix4_transform_vector(matrix4_identity(), d * (2.0 * 1.0));
            // The slant adds tan(oblique) times the baseline direction to the upward one before
            // scaling by the height. Scaling the two parts separately could round differently.
            const Vector3 y = matrix4_transform_vector(matrix4_identity(), (u + std::tan(oblique) * d) * 2.0);
            EXPECT_EQ(bits(placed.x_axis.x), bits(x.x)) << rotation << " " << oblique;
            EXPECT_EQ(bits(placed.x_axis.y), bits(x.y)) << rotation << " " << oblique;
            EXPECT_EQ(bits(placed.y_axis.x), bits(y.x)) << rotation << " " << oblique;
            EXPECT_EQ(bits(placed.y_axis.y), bits(y.y)) << rotation << " " << oblique;
        }
    }
}

// The remembered names give what the tables give, for names in any case, unknown ones, names that
// differ from known ones in one byte only (at the start, middle or end, short and long ones), and
// more names than are remembered, met again after others pushed them out.
TEST(SearchNameLookups, SameAsTheTables) {
    Document document = new_document();
    const char* known[] = {"Back",
                           "Straße",
                           "Notes",
                           "Dims",
                           "Title",
                           "LAYER-NAME-001",
                           "ABCDEFGHxJKLMNOP",
                           "A-VERY-LONG-LAYER-NAME-1",
                           "WIRES-A",
                           "TERMINAL"};
    // Each name goes into all three tables, so one list of names can test the style, layer and
    // block lookups together.
    for (const char* name : known) {
        TextStyleRecord style;
        style.name = name;
        document.text_styles.insert_new(style);
        document.layers.insert_new(layer(name));
        new_block(document, name);
    }
    // Near misses have the same length as a known name. "ABCDEFGHyJKLMNOP" differs only in its
    // ninth byte and "UERMINAL" only in its first, so a comparison that looked at part of the name
    // would return the wrong record.
    const std::vector<std::string> names = {
        "Standard",
        "STANDARD",
        "back",
        "BACK",
        "straße",
        "STRASSE",
        "none",
        "",
        "0",
        "notes",
        "Dims",
        "title",
        "Title ",
        "dims",
        "Back",
        "LAYER-NAME-001",
        "LAYER-NAME-002",
        "MAYER-NAME-001",
        "ABCDEFGHxJKLMNOP",
        "ABCDEFGHyJKLMNOP",
        "ABCDEFGHxJKLMNOQ",
        "A-VERY-LONG-LAYER-NAME-1",
        "A-VERY-LONG-LAYER-NAME-2",
        "WIRES-A",
        "WIRES-B",
        "TERMINAL",
        "TERMINAM",
        "UERMINAL",
    };
    // One object serves the whole sequence, because the test is about what it remembers between
    // calls. The document is complete before this and does not change afterwards.
    CadNameLookups lookups(document);
    // Forwards, backwards and in strides, so that every name comes back after others.
    std::vector<std::string> order = names;
    // The reversed run starts with the name that was asked for last, so an immediate repeat is
    // covered too.
    order.insert(order.end(), names.rbegin(), names.rend());
    // There are 28 names, so a stride sharing a factor with 28 visits only some of them, again and
    // again. Stride 7 cycles through four names, while strides 3, 5, 9 and 11 pass through all 28
    // before any returns.
    for (std::size_t stride = 2; stride < 12; ++stride) {
        for (std::size_t i = 0; i < names.size(); ++i)
            order.push_back(names[(i * stride) % names.size()]);
    }
    for (const std::string& name : order) {
        // The expected value is looked up afresh each time. Styles are searched here by upper-case
        // name, while the layer and block searches take the name as given.
        EXPECT_EQ(lookups.text_style(name), document.text_styles.find(platform::to_upper(name))) << name;
        EXPECT_EQ(lookups.layer(name), find_layer(document, name)) << name;
        EXPECT_EQ(lookups.block(name), document.block_records.find(name)) << name;
    }
}

TEST(SearchInstanceTransforms, ArrayOffsets) {
    struct Case {
        const char* name;
        std::uint16_t columns;
        std::uint16_t rows;
        bool array_flag;
        std::vector<Vector3> offsets;
    };
    // Columns run fastest: the whole first row comes before the second. The counts apply without
    // the array flag too, and with the flag set a row count of zero gives no instance at all.
    const Case cases[] = {
        {"3 x 2", 3, 2, false, {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {0, 5, 0}, {10, 5, 0}, {20, 5, 0}}},
        {"flag, 1 x 1", 1, 1, true, {{0, 0, 0}}},
        {"flag, no rows", 1, 0, true, {}},
        {"plain reference", 1, 1, false, {{0, 0, 0}}},
    };
    for (const Case& c : cases) {
        Insert insert = reference("B");
        insert.column_count = c.columns;
        insert.row_count = c.rows;
        insert.is_minsert = c.array_flag;
        insert.column_spacing = 10;
        insert.row_spacing = 5;
        EXPECT_EQ(minsert_offsets(insert), c.offsets) << c.name;
    }
}

// The product with a translation skips the full product for finite matrices: it must give the
// product's bits for every matrix and translation, signed zeros, overflow and non-finite ones
// included.
TEST(SearchInstanceTransforms, TimesTranslationAsTheProduct) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // Starts from the identity and replaces single entries, each named by its index in the flat
    // array of 16 values.
    const auto with = [](std::initializer_list<std::pair<std::size_t, double>> entries) {
        Matrix4 m = matrix4_identity();
        for (const auto& [index, value] : entries)
            m.values[index] = value;
        return m;
    };
    // Includes matrices whose entries 12 to 15 are not the usual 0, 0, 0, 1, and entries so large
    // that a product with a translation of 1e308 overflows to infinity.
    const Matrix4 matrices[] = {
        matrix4_identity(),
        with({{0, 0.5}, {1, -0.25}, {3, 100.0}, {4, 0.25}, {5, 0.5}, {7, -3.0}, {10, 2.0}, {11, 1e-3}}),
        with({{1, -0.0}, {2, -0.0}, {3, -0.0}, {12, -0.0}, {15, -1.0}}),
        with({{0, 1e300}, {3, 1e308}, {5, -1e300}}),
        with({{0, 4.9e-324}, {6, -4.9e-324}, {3, 1e-310}}),
        with({{0, 0.0}, {5, 0.0}, {10, 0.0}, {15, 0.0}}),
        with({{3, inf}}),
        with({{1, -inf}}),
        with({{9, nan}}),
        with({{12, 2.0}, {13, 3.0}, {14, 4.0}, {15, 5.0}}),
    };
    // Even the zero translation is no mere copy: the full product adds zero terms, which can turn
    // -0.0 into +0.0.
    const Vector3 translations[] = {
        {0.0, 0.0, 0.0},     {-0.0, -0.0, -0.0}, {1.0, -2.0, 3.5}, {1e308, 1e308, 0.0},
        {-1e-320, 0.0, 2.0}, {inf, 0.0, 0.0},    {0.0, nan, 0.0},  {-inf, inf, 1.0},
    };
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    for (std::size_t i = 0; i < std::size(matrices); ++i) {
        for (std::size_t j = 0; j < std::size(translations); ++j) {
            const Matrix4 fast = matrix4_times_translation(matrices[i], translations[j]);
            // The full product multiplies matrix entries by the zeros of the translation matrix.
            // Infinity times zero is NaN, so one infinite entry spreads NaN to entries that a
            // shortcut would have copied unchanged.
            const Matrix4 full = matrix4_multiply(matrices[i], matrix4_translation(translations[j]));
            // Compared as bits because NaN never equals itself and the two zeros always equal each
            // other. EXPECT_EQ on the doubles would fail on the first and miss the second.
            for (std::size_t k = 0; k < 16; ++k)
                EXPECT_EQ(bits(fast.values[k]), bits(full.values[k])) << i << " " << j << " entry " << k;
        }
    }
}

TEST(SearchInstanceTransforms, BasePointsColoursAndVisibility) {
    Document document = new_document();
    new_block(document, "Door", Point3{1, 2, 0});
    // Stored as "Door" and found as "DOOR"; a block that does not exist has the origin as its base
    // point.
    EXPECT_EQ(block_base_point(document, "DOOR"), (Point3{1, 2, 0}));
    EXPECT_EQ(block_base_point(document, "Window"), (Point3{0, 0, 0}));
    // A block point lands at the insert transform of p - base + offset.
    Insert insert = reference("DOOR", 100, 0);
    // The base point (1, 2, 0) cancels out, which leaves the array offset (10, 0, 0). The
    // insertion at (100, 0) then gives (110, 0, 0).
    const Matrix4 m = block_reference_transform(document, insert, Vector3{10, 0, 0});
    EXPECT_EQ(matrix4_transform_point(m, Point3{1, 2, 0}), (Point3{110, 0, 0}));

    LayerRecord wall = layer("WALL");
    wall.color = EntityColor::index(1);
    // Transparency is subtracted from full opacity: 255 - 128 = 127, the 0x7F in the top byte of
    // the expected colours. Red is in the lowest byte, so index 1, which is red, reads 0x0000FF.
    wall.transparency = 128;
    document.layers.insert_new(wall);
    document.layers.insert_new(layer("HIDDEN", false, true));
    // The layer and colour of the enclosing reference. The colour is green and differs from WALL's
    // red, so each result below shows where it came from.
    const InheritedAttributes from_wall{"WALL", 0xFF00FF00u};
    EntityCommon common;
    // Layer "0" inside a reference on WALL takes WALL's colour and transparency.
    EXPECT_EQ(entity_display_color(document, common, from_wall), 0x7F0000FFu);
    common.color = EntityColor::by_block();
    // By-block takes the reference's green, while the alpha still comes from layer WALL and not
    // from the 0xFF of the inherited colour.
    EXPECT_EQ(entity_display_color(document, common, from_wall), 0x7F00FF00u);
    common.color = EntityColor::index(0);
    common.layer = "NOWHERE";
    // Index 0 as a plain index gives white here, not the reference's colour. The unknown layer
    // adds no transparency, so the alpha is full.
    EXPECT_EQ(entity_display_color(document, common, from_wall), 0xFFFFFFFFu);
    // Invisible items show when forced; a frozen layer hides even forced ones.
    common.invisible = true;
    // The entity is still on the unknown layer "NOWHERE", which does not hide it. The invisible
    // flag alone decides until the layer changes below.
    EXPECT_FALSE(entity_is_visible(document, common, from_wall, false));
    EXPECT_TRUE(entity_is_visible(document, common, from_wall, true));
    common.layer = "HIDDEN";
    EXPECT_FALSE(entity_is_visible(document, common, from_wall, true));
}

}  // namespace
}  // namespace cad
