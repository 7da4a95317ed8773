// Small drawings written with the DXF pair writer and opened through the preview interface: the
// texts they show and where they sit.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/preview/preview.h"
#include "core/preview/preview_snapshot.h"
#include "tests/preview/preview_support.h"
#include "tests/support/dxf_pair_writer.h"

namespace cad {
namespace {

using namespace testing_preview;
using Pairs = std::vector<test::DxfTestPair>;

Pairs operator+(Pairs a, const Pairs& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A drawing of the 2000 format saved under code page 1252, with the given blocks and entities.
Pairs drawing_2000(const Pairs& blocks, const Pairs& entities) {
    const Pairs header = {{0, "SECTION"},      {2, "HEADER"},    {9, "$ACADVER"}, {1, "AC1015"},
                          {9, "$DWGCODEPAGE"}, {3, "ANSI_1252"}, {0, "ENDSEC"}};
    Pairs pairs = header;
    if (!blocks.empty()) pairs = pairs + Pairs{{0, "SECTION"}, {2, "BLOCKS"}} + blocks + Pairs{{0, "ENDSEC"}};
    return pairs + Pairs{{0, "SECTION"}, {2, "ENTITIES"}} + entities + Pairs{{0, "ENDSEC"}, {0, "EOF"}};
}

// One open of the bytes through the interface; the snapshot is released with the object.
struct OpenedPairs {
    OpenedPairs(const Pairs& pairs, test::DxfWriteFormat format) {
        const std::vector<std::uint8_t> bytes = test::write_dxf_pairs(pairs, format);
        const std::filesystem::path file =
            folder.write("drawing.dxf", std::string(bytes.begin(), bytes.end()));
        const std::u16string path = utf16_of(utf8_of(file));
        status = preview_open_drawing(units_of(path), &snapshot, nullptr);
        if (status != 0) message = last_error_utf8();
    }
    ~OpenedPairs() { preview_release_snapshot(snapshot); }
    OpenedPairs(const OpenedPairs&) = delete;
    OpenedPairs& operator=(const OpenedPairs&) = delete;

    // The index of the text showing `shown`, or -1.
    std::int64_t find(const std::u16string& shown) const {
        for (std::size_t i = 0; i < snapshot->texts.size(); ++i) {
            const SceneText& t = snapshot->texts[i];
            const std::u16string units(snapshot->text_pool.begin() + t.first_unit,
                                       snapshot->text_pool.begin() + t.first_unit + t.unit_count);
            if (units == shown) return static_cast<std::int64_t>(i);
        }
        return -1;
    }

    TempFolder folder;
    std::int32_t status = 0;
    PreviewSnapshot* snapshot = nullptr;
    std::string message;
};

TEST(PreviewTextDrawings, EscapedCharactersShowAsTheirCharacters) {
    // A panel drawing that names its parts in Chinese under a Western code page: the characters
    // outside the code page are stored as escapes, in a text and in a reference's attribute.
    const Pairs entities = {
        {0, "TEXT"},   {5, "20"}, {8, "0"},      {10, "300"},
        {20, "70"},    {30, "0"}, {40, "2.5"},   {1, "\\U+65AD\\U+8DEF\\U+5668 QF1"},
        {0, "INSERT"}, {5, "21"}, {8, "0"},      {66, "1"},
        {2, "PANEL"},  {10, "0"}, {20, "0"},     {30, "0"},
        {0, "ATTRIB"}, {5, "22"}, {8, "0"},      {10, "10"},
        {20, "20"},    {30, "0"}, {40, "2.5"},   {1, "\\U+8D77\\U+70B9"},
        {2, "START"},  {70, "0"}, {0, "SEQEND"}, {5, "23"},
        {8, "0"},
    };
    const Pairs block = {{0, "BLOCK"}, {8, "0"},     {2, "PANEL"}, {70, "2"}, {10, "0"},     {20, "0"},
                         {30, "0"},    {3, "PANEL"}, {0, "LINE"},  {8, "0"},  {10, "0"},     {20, "0"},
                         {30, "0"},    {11, "1"},    {21, "0"},    {31, "0"}, {0, "ENDBLK"}, {8, "0"}};
    for (const test::DxfWriteFormat format : test::ALL_DXF_WRITE_FORMATS) {
        SCOPED_TRACE(test::dxf_write_format_name(format));
        const OpenedPairs opened(drawing_2000(block, entities), format);
        ASSERT_EQ(opened.status, 0) << opened.message;
        const std::int64_t panel = opened.find(u"\u65AD\u8DEF\u5668 QF1");
        ASSERT_GE(panel, 0);
        EXPECT_EQ(opened.snapshot->texts[panel].x, 300.0);
        EXPECT_EQ(opened.snapshot->texts[panel].y, 70.0);
        const std::int64_t start = opened.find(u"\u8D77\u70B9");
        ASSERT_GE(start, 0);
        EXPECT_EQ(opened.snapshot->texts[start].x, 10.0);
        EXPECT_EQ(opened.snapshot->texts[start].y, 20.0);
    }
}

TEST(PreviewTextDrawings, ReferenceFacingDownKeepsItsTextsBesideItsLines) {
    // Block SYM: a line and a text. The reference lies in a plane facing -Z, so object x runs
    // along world -x; its attribute is stored in that plane too.
    const Pairs block = {{0, "BLOCK"}, {8, "0"},    {2, "SYM"},    {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"},
                         {3, "SYM"},   {0, "LINE"}, {8, "0"},      {10, "0"}, {20, "0"}, {30, "0"}, {11, "4"},
                         {21, "0"},    {31, "0"},   {0, "TEXT"},   {8, "0"},  {10, "2"}, {20, "1"}, {30, "0"},
                         {40, "1"},    {1, "K1"},   {0, "ENDBLK"}, {8, "0"}};
    const Pairs entities = {
        {0, "INSERT"}, {5, "30"},  {8, "0"},    {66, "1"},     {2, "SYM"},    {10, "-20"}, {20, "5"},
        {30, "0"},     {210, "0"}, {220, "0"},  {230, "-1"},   {0, "ATTRIB"}, {5, "31"},   {8, "0"},
        {10, "-22"},   {20, "3"},  {30, "0"},   {40, "1"},     {1, "A7"},     {2, "TAG"},  {70, "0"},
        {210, "0"},    {220, "0"}, {230, "-1"}, {0, "SEQEND"}, {5, "32"},     {8, "0"},
    };
    for (const test::DxfWriteFormat format : test::ALL_DXF_WRITE_FORMATS) {
        SCOPED_TRACE(test::dxf_write_format_name(format));
        const OpenedPairs opened(drawing_2000(block, entities), format);
        ASSERT_EQ(opened.status, 0) << opened.message;
        ASSERT_EQ(opened.snapshot->segments.size(), 1u);
        const SceneSegment& line = opened.snapshot->segments[0];
        EXPECT_NEAR(line.x1, 20.0, 1e-12);
        EXPECT_NEAR(line.y1, 5.0, 1e-12);
        EXPECT_NEAR(line.x2, 16.0, 1e-12);
        EXPECT_NEAR(line.y2, 5.0, 1e-12);
        const struct {
            const char16_t* shown;
            double x;
            double y;
        } texts[] = {{u"K1", 18.0, 6.0}, {u"A7", 22.0, 3.0}};
        for (const auto& t : texts) {
            const std::int64_t i = opened.find(t.shown);
            ASSERT_GE(i, 0);
            EXPECT_NEAR(opened.snapshot->texts[i].x, t.x, 1e-12);
            EXPECT_NEAR(opened.snapshot->texts[i].y, t.y, 1e-12);
            EXPECT_NEAR(opened.snapshot->text_anchors[i].anchor_x, t.x, 1e-12);
            EXPECT_NEAR(opened.snapshot->text_anchors[i].anchor_y, t.y, 1e-12);
        }
        // The attribute's rotation is drawn as stored: the text is not mirrored.
        EXPECT_EQ(opened.snapshot->texts[opened.find(u"A7")].rotation, 0.0);
    }
}

// An attribute definition drawn for itself shows its tag, as CAD shows it; the definition inside a
// block is not drawn through the block's reference, which draws its attribute's value instead.
TEST(PreviewTextDrawings, AttributeDefinitionShowsItsTagOutsideABlock) {
    const Pairs block = {{0, "BLOCK"},  {8, "0"},         {2, "TAGGED"}, {70, "2"},     {10, "0"},
                         {20, "0"},     {30, "0"},        {3, "TAGGED"}, {0, "ATTDEF"}, {8, "0"},
                         {10, "1"},     {20, "1"},        {30, "0"},     {40, "2.5"},   {1, "INNER_DEFAULT"},
                         {3, "Prompt"}, {2, "INNER_TAG"}, {70, "0"},     {0, "ENDBLK"}, {8, "0"}};
    const Pairs entities = {
        {0, "ATTDEF"}, {5, "40"},      {8, "0"},      {10, "50"},       {20, "60"},  {30, "0"},
        {40, "2.5"},   {1, "DEFAULT"}, {3, "Prompt"}, {2, "FREE_TAG"},  {70, "0"},   {0, "INSERT"},
        {5, "41"},     {8, "0"},       {66, "1"},     {2, "TAGGED"},    {10, "100"}, {20, "0"},
        {30, "0"},     {0, "ATTRIB"},  {5, "42"},     {8, "0"},         {10, "101"}, {20, "1"},
        {30, "0"},     {40, "2.5"},    {1, "VALUE"},  {2, "INNER_TAG"}, {70, "0"},   {0, "SEQEND"},
        {5, "43"},     {8, "0"},
    };
    for (const test::DxfWriteFormat format : test::ALL_DXF_WRITE_FORMATS) {
        SCOPED_TRACE(test::dxf_write_format_name(format));
        const OpenedPairs opened(drawing_2000(block, entities), format);
        ASSERT_EQ(opened.status, 0) << opened.message;
        const std::int64_t tag = opened.find(u"FREE_TAG");
        ASSERT_GE(tag, 0);
        EXPECT_EQ(opened.snapshot->texts[tag].x, 50.0);
        EXPECT_EQ(opened.snapshot->texts[tag].y, 60.0);
        EXPECT_EQ(opened.find(u"DEFAULT"), -1);
        EXPECT_GE(opened.find(u"VALUE"), 0);
        EXPECT_EQ(opened.find(u"INNER_TAG"), -1);
        EXPECT_EQ(opened.find(u"INNER_DEFAULT"), -1);
        EXPECT_EQ(opened.snapshot->texts.size(), 2u);
    }
}

// A writer that stores model space under an anonymous name ("*U") gives the space's own name as the
// record's true name in its extended data. Model space is that record: the dimension's block is
// drawn once, through the dimension, and not once more as one of the drawing's other blocks.
TEST(PreviewTextDrawings, ModelSpaceStoredUnderAnAnonymousNameDrawsItsBlocksOnce) {
    const Pairs tables = {{0, "SECTION"},
                          {2, "TABLES"},
                          {0, "TABLE"},
                          {2, "BLOCK_RECORD"},
                          {5, "1"},
                          {0, "BLOCK_RECORD"},
                          {5, "1F"},
                          {2, "*U"},
                          {1001, "ACDBDYNAMICBLOCKTRUENAME2"},
                          {1000, "*MODEL_SPACE"},
                          {0, "BLOCK_RECORD"},
                          {5, "55"},
                          {2, "*PAPER_SPACE"},
                          {0, "BLOCK_RECORD"},
                          {5, "1A"},
                          {2, "*D1"},
                          {0, "ENDTAB"},
                          {0, "ENDSEC"}};
    const Pairs blocks = {{0, "BLOCK"}, {5, "20"}, {330, "1F"},  {8, "0"},      {2, "*U"},     {70, "1"},
                          {10, "0"},    {20, "0"}, {30, "0"},    {3, "*U"},     {0, "ENDBLK"}, {5, "21"},
                          {330, "1F"},  {8, "0"},  {0, "BLOCK"}, {5, "3F"},     {330, "1A"},   {8, "0"},
                          {2, "*D1"},   {70, "1"}, {10, "0"},    {20, "0"},     {30, "0"},     {3, "*D1"},
                          {0, "TEXT"},  {5, "40"}, {330, "1A"},  {8, "0"},      {10, "5"},     {20, "2"},
                          {30, "0"},    {40, "1"}, {1, "42"},    {0, "ENDBLK"}, {5, "41"},     {330, "1A"},
                          {8, "0"}};
    const Pairs entities = {{0, "DIMENSION"}, {5, "30"}, {330, "1F"}, {8, "0"}, {2, "*D1"},
                            {10, "0"},        {20, "0"}, {30, "0"},   {70, "0"}};
    const Pairs header = {{0, "SECTION"},      {2, "HEADER"},    {9, "$ACADVER"}, {1, "AC1014"},
                          {9, "$DWGCODEPAGE"}, {3, "ANSI_1252"}, {0, "ENDSEC"}};
    const Pairs pairs = header + tables + Pairs{{0, "SECTION"}, {2, "BLOCKS"}} + blocks +
                        Pairs{{0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}} + entities +
                        Pairs{{0, "ENDSEC"}, {0, "EOF"}};
    for (const test::DxfWriteFormat format : test::ALL_DXF_WRITE_FORMATS) {
        SCOPED_TRACE(test::dxf_write_format_name(format));
        const OpenedPairs opened(pairs, format);
        ASSERT_EQ(opened.status, 0) << opened.message;
        ASSERT_EQ(opened.snapshot->texts.size(), 1u);
        EXPECT_EQ(opened.find(u"42"), 0);
    }
}

}  // namespace
}  // namespace cad
