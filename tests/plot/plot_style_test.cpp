// Plot-style tables (.ctb and .stb): the pens a table gives, the white-sheet rule and monochrome,
// the width a line prints at, and the refusal of damaged tables, cut at every byte among them.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>

#include "core/model/generated/aci_palette.h"
#include "core/plot/plot_style.h"
#include "tests/support/plot_test_support.h"

namespace cad::plot {
namespace {

// Table files are built in memory from sample texts, read back, and the resulting pens checked.
// Each file reader returns a variant holding either the table or, on refusal, a string. A table
// that reads is put into PlotStyles, whose pen() turns a colour into the printed colour and line
// weight; printed_width_mm is tried separately on pens filled in by hand. The damage tests feed
// altered samples and other unusable input and expect the string. bytes_of returns a view without
// copying, so the string behind it must live as long as the span is used.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(PlotStyleTable, SampleTableGivesItsPens) {
    const std::string file = plot_test::ctb_bytes(plot_test::sample_ctb_text());
    auto read = read_plot_style_table(bytes_of(file));
    // The streamed message is evaluated only when the assertion fails, so std::get<std::string>
    // runs just when the variant really holds the string.
    ASSERT_TRUE(std::holds_alternative<PlotStyleTable>(read)) << std::get<std::string>(read);
    PlotStyles styles;
    styles.table = std::get<PlotStyleTable>(read);
    struct Case {
        const char* name;
        std::uint32_t rgb;
        std::uint32_t colour;
        double lineweight_mm;
    };
    // Screening mixes a colour towards white. Colour 3 is pure green, so at 30 % its red and blue
    // become 255 - 0.30 * 255 = 178.5, rounded to 179 (0xB3), while green stays 0xFF. A weight of
    // -1.0 means that the table gives none.
    const Case cases[] = {
        {"colour 1 prints black at 0.50 mm", ACI_PALETTE[1], 0x000000, 0.50},
        {"colour 3 screened to 30 %", ACI_PALETTE[3], 0xB3FFB3, -1.0},
        {"colour 5 as shown", ACI_PALETTE[5], ACI_PALETTE[5], -1.0},
        {"colour 7 (white) prints black", ACI_PALETTE[7], 0x000000, -1.0},
        {"a true colour of no index as shown", 0x123456, 0x123456, -1.0},
    };
    for (const Case& c : cases) {
        // The lookup takes the RGB value, not the index, so a colour gets an indexed style only by
        // matching a palette entry; 0x123456 matches none and comes back unchanged.
        const PrintedPen pen = styles.pen(c.rgb);
        EXPECT_EQ(pen.colour, c.colour) << c.name;
        EXPECT_DOUBLE_EQ(pen.lineweight_mm, c.lineweight_mm) << c.name;
    }
}

TEST(PlotStyleTable, WhiteSheetAndMonochrome) {
    // With no table set, only the white-sheet rule acts: 0xF0F0F0 is close enough to white to turn
    // black, while 0xC0C0C0 is not and keeps its colour.
    PlotStyles styles;
    EXPECT_EQ(styles.pen(0xFFFFFF).colour, 0u);
    EXPECT_EQ(styles.pen(0xF0F0F0).colour, 0u);  // near white
    EXPECT_EQ(styles.pen(0xC0C0C0).colour, 0xC0C0C0u);
    EXPECT_EQ(styles.pen(0x0000FF).colour, 0x0000FFu);
    // Blue, which kept its colour just above, must now print black too, so the flag has to reach
    // beyond near-white colours.
    styles.monochrome = true;
    for (std::uint32_t rgb : {0x0000FFu, 0x00FF00u, 0x808080u, 0xFFFFFFu})
        EXPECT_EQ(styles.pen(rgb).colour, 0u) << rgb;
}

TEST(PlotStyleTable, DamagedTablesAreRefused) {
    const std::string good = plot_test::sample_ctb_text();
    // Only the first occurrence of `from` is changed, and it must occur in the sample: otherwise
    // find gives npos and replace throws std::out_of_range. The edit comes before packing, so the
    // damage lies in the text and not in the header.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return plot_test::ctb_bytes(text);
    };
    std::string wrong_size = plot_test::ctb_bytes(good);
    // Bytes 52 to 55 hold the unpacked text size, low byte first. Should this byte be 0xFF, adding
    // 1 wraps it to 0, and the size still differs from the stream's.
    wrong_size[52] = static_cast<char>(wrong_size[52] + 1);
    std::string huge_size = plot_test::ctb_bytes(good);
    // As the top byte of the text size, 0x7F claims at least 0x7F000000 bytes, about 2.1 thousand
    // million.
    huge_size[55] = 0x7F;
    std::string packed_past_end = plot_test::ctb_bytes(good);
    // Byte 59 is the top byte of the compressed size, which then claims at least 0x10000000 bytes
    // (256 MiB), far more than follows in the file.
    packed_past_end[59] = 0x10;
    std::string bad_signature = plot_test::ctb_bytes(good);
    bad_signature[0] = 'X';
    // With the ten blocks added by the loop, this nests twelve deep.
    std::string deep = "plot_style{\n 0{\n";
    for (int i = 0; i < 10; ++i)
        deep += "a{\n";
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"signature", bad_signature},
        {"text size differs from the stream", wrong_size},
        {"text size above the limit", huge_size},
        {"compressed size past the file", packed_past_end},
        {"stream not deflate", std::string(CTB_SIGNATURE) + std::string(12, '\0') + "garbage"},
        {"style index out of range", replaced(" 254{", " 300{")},
        {"style index not a number", replaced(" 254{", " x{")},
        {"line weight not in the table", replaced("lineweight=13", "lineweight=40")},
        {"line weight value wide", replaced("13=0.50", "13=5000")},
        {"screen above 100", replaced("screen=30", "screen=130")},
        {"colour not a number", replaced("color=-1023410176", "color=red")},
        {"block not closed", plot_test::ctb_bytes(good.substr(0, good.rfind('}')))},
        {"brace too many", plot_test::ctb_bytes(good + "}\n")},
        {"nested too deep", plot_test::ctb_bytes(deep)},
        {"no pens", plot_test::ctb_bytes("description=\"x\"\n")},
        {"file above the limit", std::string(CTB_FILE_LIMIT + 1, 'P')},
    };
    for (const auto& c : cases) {
        auto read = read_plot_style_table(bytes_of(c.bytes));
        // Only the kind of result is checked, so the wording of a refusal can change without
        // touching this test. EXPECT lets the remaining cases run after a failure.
        EXPECT_TRUE(std::holds_alternative<std::string>(read)) << c.name;
    }
}

TEST(PlotStyleTable, NamedTableGivesItsStylesByName) {
    auto read = read_named_plot_style_table(bytes_of(plot_test::stb_bytes(plot_test::sample_stb_text())));
    ASSERT_TRUE(std::holds_alternative<NamedPlotStyleTable>(read)) << std::get<std::string>(read);
    // This refers into `read`, which must stay alive and unchanged while the table is in use.
    const NamedPlotStyleTable& table = std::get<NamedPlotStyleTable>(read);
    ASSERT_EQ(table.styles.size(), 3u);
    EXPECT_EQ(table.styles[0].name, "Normal");  // the writers' unclosed quote is not part of it
    // The sample spells the name "Faded", so the lookup has to ignore case. ASSERT stops the test
    // here before the next line could dereference null.
    ASSERT_NE(table.find("FADED"), nullptr);
    EXPECT_EQ(table.find("FADED")->pen.screen, 30);
    EXPECT_EQ(table.find("missing"), nullptr);
    EXPECT_EQ(table.default_style().name, "Normal");
    // The default style applies to every colour of a record whose style is not known: black at
    // 0.50 mm; a record's own style wins.
    PlotStyles styles;
    styles.named = table;
    for (const std::uint32_t rgb : {ACI_PALETTE[1], ACI_PALETTE[5], 0x123456u}) {
        EXPECT_EQ(styles.pen(rgb).colour, 0u) << rgb;
        EXPECT_DOUBLE_EQ(styles.pen(rgb).lineweight_mm, 0.50) << rgb;
        // An explicit null style must act like the omitted argument: both fall back to the default
        // style.
        EXPECT_EQ(styles.pen(rgb, nullptr).colour, 0u) << rgb;
        // "Own" keeps the colour as shown and gives no weight, so neither the default's black nor
        // its 0.50 mm may leak into it.
        EXPECT_EQ(styles.pen(rgb, &table.find("Own")->pen).colour, rgb) << rgb;
        EXPECT_LT(styles.pen(rgb, &table.find("Own")->pen).lineweight_mm, 0.0) << rgb;
    }
    // Without "Normal" the first style is the default.
    auto other = parse_named_plot_style_text(plot_test::sample_stb_text("Plain"));
    ASSERT_TRUE(std::holds_alternative<NamedPlotStyleTable>(other));
    EXPECT_EQ(std::get<NamedPlotStyleTable>(other).default_style().name, "Plain");
}

TEST(PlotStyleTable, DamagedNamedTablesAreRefused) {
    const std::string good = plot_test::sample_stb_text();
    // Packs with the named-table header; as with the colour tables, `from` must occur in the
    // sample.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return plot_test::stb_bytes(text);
    };
    // The first case pairs a readable text with the other kind's header, so the header alone must
    // cause the refusal. "normal" clashes with the existing "Normal" because names are compared
    // without regard to case, as in find().
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"a colour table's header", plot_test::ctb_bytes(good)},
        {"a style without a name", replaced("  name=\"Faded\n", "")},
        {"an empty name", replaced("name=\"Faded", "name=\"")},
        {"a name twice", replaced("name=\"Faded", "name=\"normal")},
        {"a name too long", replaced("name=\"Faded", "name=\"" + std::string(STB_NAME_LIMIT + 1, 'x'))},
        {"an index at the limit", replaced(" 2{", " " + std::to_string(STB_STYLE_LIMIT) + "{")},
        {"a line weight not in the table", replaced("lineweight=13", "lineweight=40")},
        {"no styles", plot_test::stb_bytes("description=\"x\"\n")},
    };
    for (const auto& c : cases) {
        auto read = read_named_plot_style_table(bytes_of(c.bytes));
        EXPECT_TRUE(std::holds_alternative<std::string>(read)) << c.name;
    }
    // The highest index a table may give reads.
    auto highest = read_named_plot_style_table(
        bytes_of(replaced(" 2{", " " + std::to_string(STB_STYLE_LIMIT - 1) + "{")));
    // Together with the refused case above, this fixes the index bound as exclusive:
    // STB_STYLE_LIMIT - 1 reads, STB_STYLE_LIMIT does not.
    EXPECT_TRUE(std::holds_alternative<NamedPlotStyleTable>(highest));
}

// Every cut of a table file of either kind is refused; every cut of its text either reads or is
// refused, and none crashes.
TEST(PlotStyleTable, EveryCutIsRefusedAndNoneCrashes) {
    // Generic, because the two readers return different variant types that share the string
    // alternative.
    const auto refused = [](const auto& read) { return std::holds_alternative<std::string>(read); };
    const struct {
        const char* kind;
        std::string text;
        std::string file;
        // std::function lets readers with different result types sit in one array. The stored
        // lambdas capture `refused` by reference, so it must outlive the array.
        std::function<bool(const std::string&)> file_refused;
        std::function<void(const std::string&)> parse_text;
    } kinds[] = {
        {"ctb", plot_test::sample_ctb_text(), plot_test::ctb_bytes(plot_test::sample_ctb_text()),
         [&](const std::string& bytes) { return refused(read_plot_style_table(bytes_of(bytes))); },
         [](const std::string& text) { (void)parse_plot_style_text(text); }},
        {"stb", plot_test::sample_stb_text(), plot_test::stb_bytes(plot_test::sample_stb_text()),
         [&](const std::string& bytes) { return refused(read_named_plot_style_table(bytes_of(bytes))); },
         [](const std::string& text) {
             // A cut text reads only where it still closes every block, and then with a style.
             auto read = parse_named_plot_style_text(text);
             if (auto* table = std::get_if<NamedPlotStyleTable>(&read)) {
                 EXPECT_FALSE(table->styles.empty()) << text.size();
             }
         }},
    };
    for (const auto& k : kinds) {
        // Cuts run from 0 to size - 1 bytes; the whole file is left out because it reads. ASSERT
        // ends the test at the first cut accepted.
        for (std::size_t cut = 0; cut < k.file.size(); ++cut)
            ASSERT_TRUE(k.file_refused(k.file.substr(0, cut))) << k.kind << " cut at " << cut;
        // Text cuts go in steps of 7 bytes (0, 7, 14 and so on). The colour-table result is
        // dropped, so there the parser only has to return.
        for (std::size_t cut = 0; cut < k.text.size(); cut += 7)
            k.parse_text(k.text.substr(0, cut));
    }
}

TEST(PlotStyleTable, PrintedWidthOfALine) {
    // The order of precedence is the style's weight, then the page switch, then the line's own
    // weight. The switch therefore matters only when the style gives none.
    const struct {
        const char* name;
        double pen_mm;  // the style's line weight, below 0 for none
        // In hundredths of a millimetre: 50 gives 0.50 mm, and 5000 would be 50 mm but is held to
        // 2.11. The value -3 stands for the default, 0.25 mm.
        std::int32_t line_weight;
        bool page_lineweights;
        double mm;
    } cases[] = {
        {"without line weights: the thinnest line", -1.0, 50, false, 0.0},
        {"with them: the line's own", -1.0, 50, true, 0.50},
        {"the default for a line that gives none", -1.0, -3, true, 0.25},
        {"0.00 mm stays the thinnest", -1.0, 0, true, 0.0},
        {"no wider than the widest standard weight", -1.0, 5000, true, 2.11},
        {"the style's weight whatever the page says", 0.70, 50, false, 0.70},
        {"the style's weight over the line's own", 0.70, 50, true, 0.70},
    };
    for (const auto& c : cases) {
        PrintedPen pen;
        pen.lineweight_mm = c.pen_mm;
        EXPECT_DOUBLE_EQ(printed_width_mm(pen, c.line_weight, c.page_lineweights), c.mm) << c.name;
    }
}

}  // namespace
}  // namespace cad::plot
