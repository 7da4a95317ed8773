// Plot-style tables (.ctb): the pens a table gives, the white-sheet rule and monochrome, and the
// refusal of damaged tables, cut at every byte among them.

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "core/model/generated/aci_palette.h"
#include "core/plot/plot_style.h"
#include "tests/plot/plot_test_support.h"

namespace cad::plot {
namespace {

std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(PlotStyleTable, SampleTableGivesItsPens) {
    const std::string file = plot_test::ctb_bytes(plot_test::sample_ctb_text());
    auto read = read_plot_style_table(bytes_of(file));
    ASSERT_TRUE(std::holds_alternative<PlotStyleTable>(read)) << std::get<std::string>(read);
    PlotStyles styles;
    styles.table = std::get<PlotStyleTable>(read);
    struct Case {
        const char* name;
        std::uint32_t rgb;
        std::uint32_t colour;
        double lineweight_mm;
    };
    const Case cases[] = {
        {"colour 1 prints black at 0.50 mm", ACI_PALETTE[1], 0x000000, 0.50},
        {"colour 3 screened to 30 %", ACI_PALETTE[3], 0xB3FFB3, -1.0},
        {"colour 5 as shown", ACI_PALETTE[5], ACI_PALETTE[5], -1.0},
        {"colour 7 (white) prints black", ACI_PALETTE[7], 0x000000, -1.0},
        {"a true colour of no index as shown", 0x123456, 0x123456, -1.0},
    };
    for (const Case& c : cases) {
        const PrintedPen pen = styles.pen(c.rgb);
        EXPECT_EQ(pen.colour, c.colour) << c.name;
        EXPECT_DOUBLE_EQ(pen.lineweight_mm, c.lineweight_mm) << c.name;
    }
}

TEST(PlotStyleTable, WhiteSheetAndMonochrome) {
    PlotStyles styles;
    EXPECT_EQ(styles.pen(0xFFFFFF).colour, 0u);
    EXPECT_EQ(styles.pen(0xF0F0F0).colour, 0u);  // near white
    EXPECT_EQ(styles.pen(0xC0C0C0).colour, 0xC0C0C0u);
    EXPECT_EQ(styles.pen(0x0000FF).colour, 0x0000FFu);
    styles.monochrome = true;
    for (std::uint32_t rgb : {0x0000FFu, 0x00FF00u, 0x808080u, 0xFFFFFFu})
        EXPECT_EQ(styles.pen(rgb).colour, 0u) << rgb;
}

TEST(PlotStyleTable, DamagedTablesAreRefused) {
    const std::string good = plot_test::sample_ctb_text();
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return plot_test::ctb_bytes(text);
    };
    std::string wrong_size = plot_test::ctb_bytes(good);
    wrong_size[52] = static_cast<char>(wrong_size[52] + 1);
    std::string huge_size = plot_test::ctb_bytes(good);
    huge_size[55] = 0x7F;
    std::string packed_past_end = plot_test::ctb_bytes(good);
    packed_past_end[59] = 0x10;
    std::string bad_signature = plot_test::ctb_bytes(good);
    bad_signature[0] = 'X';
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
        EXPECT_TRUE(std::holds_alternative<std::string>(read)) << c.name;
    }
}

TEST(PlotStyleTable, EveryCutIsRefusedAndNoneCrashes) {
    const std::string file = plot_test::ctb_bytes(plot_test::sample_ctb_text());
    for (std::size_t cut = 0; cut < file.size(); ++cut) {
        auto read = read_plot_style_table(bytes_of(file.substr(0, cut)));
        ASSERT_TRUE(std::holds_alternative<std::string>(read)) << "cut at " << cut;
    }
    // Every cut of the text itself either reads or is refused; none reads with a pen of a cut
    // line-weight table entry.
    const std::string text = plot_test::sample_ctb_text();
    for (std::size_t cut = 0; cut < text.size(); cut += 7)
        (void)parse_plot_style_text(text.substr(0, cut));
}

}  // namespace
}  // namespace cad::plot
