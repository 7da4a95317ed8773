// The post-read passes the DWG reader runs on AC1015 and earlier drawings: MTEXT backgrounds and
// HATCH gradients from extended data and extension-dictionary records.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/document.h"
#include "core/model/objects/doc_object.h"
#include "core/model/post_read_passes.h"

namespace cad {
namespace {

XDataItem text(std::string s) {
    return XDataItem::text(XDataItemKind::Text, std::move(s));
}
XDataItem i16(std::int16_t v) {
    return XDataItem{XDataItemKind::Int16, XDataItem::Value{v}};
}
// Takes the value unsigned so that colour words with the top bit set, such as 0xC3000005, need no
// cast at the call; the conversion keeps the 32 bits.
XDataItem i32(std::uint32_t v) {
    return XDataItem{XDataItemKind::Int32, XDataItem::Value{static_cast<std::int32_t>(v)}};
}

// Runs the background pass on one MTEXT in a new document. The document is static so that the
// returned reference outlives the call, but the next call replaces it: check a result before
// calling again.
const MText& mtext_after(std::vector<XDataItem> items, std::uint32_t flags = 0) {
    static Document document;
    document = new_document();
    MText mtext = default_mtext();
    mtext.common.handle = 0x40;
    mtext.background_flags = flags;
    mtext.common.extras->extended_data = ExtendedData{{XDataApplication{"acad", std::move(items)}}, {}};
    add_entity(document, Entity(std::move(mtext)));
    apply_mtext_background_xdata(document);
    return std::get<MText>(entity_by_handle(document, 0x40)->as_variant());
}

TEST(PostReadPasses, MTextBackgroundFromTheAcadExtendedData) {
    // The value after 91 switches the background on, and the one after 64 is the colour word,
    // whose low byte 5 gives index 5. No item carries a scale, and the result is 1.0.
    const MText& set = mtext_after(
        {text("ACAD_MTEXT_BBRT"), i16(91), i32(1), i16(64), i32(0xC3000005u), text("ACAD_MTEXT_BERT")});
    EXPECT_EQ(set.background_flags, 1u);
    EXPECT_EQ(set.background_color, EntityColor::index(5));
    EXPECT_EQ(set.frame->background_scale, 1.0);
    EXPECT_EQ(set.background_transparency, 0u);
    EXPECT_EQ(mtext_after({text("ACAD_MTEXT_BBRT"), i16(91), i32(0), i16(64), i32(0xC3000005u),
                           text("ACAD_MTEXT_BERT")})
                  .background_flags,
              0u);
    // An MTEXT that already has background flags keeps them: 3 stays 3, and the scale is 1.5
    // rather than the 1.0 seen above.
    const MText& kept = mtext_after(
        {text("ACAD_MTEXT_BBRT"), i16(91), i32(1), i16(64), i32(0xC3000005u), text("ACAD_MTEXT_BERT")}, 3);
    EXPECT_EQ(kept.background_flags, 3u);
    EXPECT_EQ(kept.frame->background_scale, 1.5);
    struct Case {
        std::uint32_t word;
        EntityColor color;
    };
    // The top byte picks the colour kind: C0 by layer, C1 by block, C2 RGB, C3 an index. Index 0
    // also means by block, and 0xC2FF8000 splits into FF, 80, 00, that is 255, 128, 0.
    const Case colors[] = {
        {0xC0000000u, EntityColor::by_layer()},
        {0xC1000000u, EntityColor::by_block()},
        {0xC3000000u, EntityColor::by_block()},
        {0xC2FF8000u, EntityColor::rgb(255, 128, 0)},
    };
    for (const Case& c : colors)
        EXPECT_EQ(
            mtext_after({text("ACAD_MTEXT_BBRT"), i16(91), i32(1), i16(64), i32(c.word)}).background_color,
            c.color)
            << std::hex << c.word;
}

struct HatchCase {
    const char* name;
    bool with_entry;
    bool entry_is_xrecord;
    std::string data;
    // Index of the second colour. The first is 5 in each case, so 5 here means a single-colour
    // gradient.
    std::uint8_t second;
    bool gradient;
    std::string gradient_name;
};

TEST(PostReadPasses, HatchGradientFromColoursAndTheRoundtripRecord) {
    // The roundtrip entry decides whether there is a gradient, and the record it names decides the
    // gradient's name. Without a record the name is LINEAR. "invspherical" also contains
    // "spherical", so the longer name has to win. The explicit length 4 keeps the null bytes that
    // a plain literal would lose.
    const HatchCase cases[] = {
        {"named in the record", true, true, "xx invspherical yy", 5, true, "INVSPHERICAL"},
        {"no roundtrip entry", false, true, "", 5, false, ""},
        {"entry names no xrecord", true, false, "", 7, true, "LINEAR"},
        {"named by number", true, true, std::string("\x7E\0\0\0", 4), 7, true, "SPHERICAL"},
    };
    for (const HatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        Document document = new_document();
        Dictionary dictionary;
        dictionary.common.handle = 0x50;
        // The entry is added even when no object gets handle 0x51, which makes the case of an
        // entry that leads nowhere.
        if (c.with_entry) dictionary.entries.emplace_back("ACAD_XREC_ROUNDTRIP", 0x51);
        document.objects.insert(0x50, DocObject(std::move(dictionary)));
        if (c.entry_is_xrecord) {
            XRecord record;
            record.common.handle = 0x51;
            record.raw_data.assign(c.data.begin(), c.data.end());
            document.objects.insert(0x51, DocObject(std::move(record)));
        }
        Hatch hatch;
        hatch.common.handle = 0x40;
        hatch.common.extras->rare->xdictionary = 0x50;
        hatch.common.extras->extended_data =
            ExtendedData{{XDataApplication{"GradientColor1ACI", {i16(5)}},
                          XDataApplication{"GradientColor2ACI", {i16(c.second)}}},
                         {}};
        add_entity(document, Entity(std::move(hatch)));
        apply_hatch_gradient_xdata(document);
        const Hatch& after = std::get<Hatch>(entity_by_handle(document, 0x40)->as_variant());
        EXPECT_EQ(after.gradient, c.gradient);
        if (!c.gradient) continue;
        EXPECT_EQ(after.details->gradient_name, c.gradient_name);
        EXPECT_EQ(after.details->single_color_gradient, c.second == 5);
        ASSERT_EQ(after.details->gradient_colors.size(), 2u);
        EXPECT_EQ(after.details->gradient_colors[0].color, EntityColor::index(5));
        EXPECT_EQ(after.details->gradient_colors[1].color, EntityColor::index(c.second));
        EXPECT_EQ(after.details->gradient_colors[1].value, 1.0);
    }
}

}  // namespace
}  // namespace cad
