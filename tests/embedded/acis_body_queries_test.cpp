/*
 * Checks the queries that treat an ACIS body as a whole: the centre of the box around its points,
 * reading and writing its transform record, and cutting SAT text at the end marker. The centre and
 * translation queries take an AcisData, whose flag selects text or bytes, while the transform
 * reader and writer work on a parsed AcisModel. Text inputs are a shared header followed by
 * handwritten records, and binary ones are built with SabWriter.
 */
#include "core/embedded/acis/acis_body_queries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/embedded/acis/sat_reader.h"
#include "tests/support/sab_writer.h"

namespace cad {
namespace {

using test::SabWriter;

constexpr std::string_view BODY_HEADER_7 = "700 0 1 0\n@4 Test @8 ACIS 7.0 @0 \n1 1e-06 1e-10\n";

AcisData sat(const std::string& text) {
    return AcisData{false, text, {}};
}

TEST(AcisBodyQueries, Centre) {
    struct Case {
        std::string name;
        std::string records;
        std::optional<Point3> center;
    };
    // The two-point case gives the middle of the box: x = (1.5 - 0.5) / 2 = 0.5, y = 3.5 and z =
    // 2. In the transform case nine matrix numbers come first, then the translation (1, 0, 0),
    // then the scale 2, so x becomes 1.5 * 2 + 1 = 4.
    const Case cases[] = {
        {"one point", "point $-1 -1 $-1 1.5 2.5 3.5 #\n", Point3{1.5, 2.5, 3.5}},
        {"two points", "point $-1 -1 $-1 1.5 2.5 3.5 #\npoint $-1 -1 $-1 -0.5 4.5 0.5 #\n",
         Point3{0.5, 3.5, 2}},
        {"integer coordinates count", "point $-1 -1 $-1 1 2 4 #\n", Point3{1, 2, 4}},
        {"the last three numbers", "point $-1 -1 $-1 9 1 2 3 #\n", Point3{1, 2, 3}},
        {"scaled and moved",
         "point $-1 -1 $-1 1.5 2.5 3.5 #\ntransform $-1 -1 1 0 0 0 1 0 0 0 1 1 0 0 2 no_rotate no_reflect "
         "no_shear #\n",
         Point3{4, 5, 7}},
        {"too few numbers", "point $-1 -1 $-1 1.5 2.5 #\n", std::nullopt},
        {"no point", "body $-1 -1 $-1 $-1 $-1 $-1 #\n", std::nullopt},
        {"not a number spreads through the matrix (NaN times 0) and leaves the box alone",
         "point $-1 -1 $-1 nan 1 2 #\npoint $-1 -1 $-1 4 3 2 #\n", Point3{4, 3, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(acis_body_center(sat(std::string(BODY_HEADER_7) + c.records)), c.center);
    }
    EXPECT_FALSE(acis_body_center(sat("")));
    EXPECT_FALSE(acis_body_center(sat("no version")));
    // The flag says binary and the byte buffer is empty, so there is no centre even though the
    // text member holds a point.
    EXPECT_FALSE(acis_body_center(AcisData{true, "700 0 1 0\npoint $-1 -1 $-1 1 2 3 #\n", {}}));

    // SAB points are tag-19 positions.
    SabWriter w = SabWriter::with_header("ACIS BinaryFile", 21800);
    w.record({"point"}, [](SabWriter& r) { r.pointer(-1).position(2, 4, 6); });
    w.record({"point"}, [](SabWriter& r) { r.pointer(-1).position(4, 8, 10); });
    w.end_marker();
    EXPECT_EQ(acis_body_center(AcisData{true, {}, w.data()}), (Point3{3, 6, 8}));
}

TEST(AcisBodyQueries, TransformRecord) {
    // Without a transform record: no translation, and the identity.
    EXPECT_FALSE(acis_body_translation(sat(std::string(BODY_HEADER_7) + "body $-1 -1 $-1 $-1 $-1 $-1 #\n")));
    // Twelve numbers read as the identity, but the translation query still answers.
    const std::string twelve = std::string(BODY_HEADER_7) + "transform $-1 -1 2 0 0 0 2 0 0 0 2 5 6 7 #\n";
    // The scale that should follow 5 6 7 is absent, so the translation is not used. The zero
    // vector still differs from the empty result given when there is no transform record.
    EXPECT_EQ(acis_body_translation(sat(twelve)), (Vector3{0, 0, 0}));
    EXPECT_EQ(acis_model_transform(std::get<AcisModel>(sat_parse(twelve))), AcisTransform{});
    // A text of twelve numbers, then a tag-6 scale, in SAB.
    SabWriter w = SabWriter::with_header("ASM BinaryFile", 22300);
    // Matrix and translation arrive in one string here. The tenth to twelfth numbers are the
    // translation, and the word and number after them must not disturb it.
    w.record({"transform"}, [](SabWriter& r) {
        r.pointer(-1).string7("1 0 0 0 1 0 0 0 1 10 20 30 junk 99").real(2.0).logical(false);
    });
    EXPECT_EQ(acis_body_translation(AcisData{true, {}, w.data()}), (Vector3{10, 20, 30}));
}

TEST(AcisBodyQueries, SetTransform) {
    auto model = std::get<AcisModel>(sat_parse(
        std::string(BODY_HEADER_7) + "body $-1 -1 $-1 $1 $-1 $-1 #\nlump $-1 -1 $-1 $-1 $-1 $0 #\n"));
    // The end marker is added by hand to check the insertion point: the new record goes in front
    // of it, at index 2, so body and lump keep the indexes that pointers refer to.
    AcisRecord marker;
    marker.type_name = "End-of-ACIS-data";
    model.records.push_back(marker);
    acis_model_set_transform(model, {2, 0, 0, 0, 2, 0, 0, 0, 2}, {1, 2, 3}, 1);
    ASSERT_EQ(model.records.size(), 4u);
    EXPECT_EQ(model.record_count, 4u);
    EXPECT_EQ(model.records[2].type_name, "transform");
    EXPECT_EQ(model.records[2].index, 2u);
    EXPECT_EQ(model.records[3].type_name, "End-of-ACIS-data");
    EXPECT_EQ(model.records[0].fields[3], AcisValue(AcisPointer{2}));
    // The order is the leading pointer, nine matrix numbers, three of translation and the scale,
    // then three integers where the text form has its rotate, reflect and shear words.
    const std::vector<AcisValue> expected{
        AcisPointer{-1}, AcisReal{2}, AcisReal{0},    AcisReal{0},    AcisReal{0},   AcisReal{2},
        AcisReal{0},     AcisReal{0}, AcisReal{0},    AcisReal{2},    AcisReal{1},   AcisReal{2},
        AcisReal{3},     AcisReal{1}, AcisInteger{0}, AcisInteger{0}, AcisInteger{1}};
    EXPECT_EQ(model.records[2].fields, expected);
    // A second call rewrites the same record.
    acis_model_set_transform(model, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {4, 5, 6}, 3);
    EXPECT_EQ(model.records.size(), 4u);
    const AcisTransform t = acis_model_transform(model);
    EXPECT_EQ(t.translation, (std::array<double, 3>{4, 5, 6}));
    EXPECT_EQ(t.scale, 3);
    // A body with fewer than four fields is left alone.
    auto short_body = std::get<AcisModel>(sat_parse(std::string(BODY_HEADER_7) + "body $-1 -1 $-1 $1 #\n"));
    // This body has only two fields once parsed, so there is no field 3 to take the pointer. The
    // transform record is added all the same, at index 1.
    acis_model_set_transform(short_body, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}, 1);
    EXPECT_EQ(short_body.records[0].fields.size(), 2u);
    EXPECT_EQ(short_body.records[1].type_name, "transform");
}

TEST(AcisBodyQueries, TextUntilEndMarker) {
    struct Case {
        std::string in;
        std::string out;
    };
    // The marker counts only at the start of a line, and more text may follow it there. Kept lines
    // end in a bare newline, even a last line that had none, and blank lines survive.
    const Case cases[] = {
        {"", ""},
        {"a\nb\nEnd-of-ASM-data\nc\n", "a\nb\n"},
        {"a\r\nb\r\nEnd-of-ACIS-data\r\nc", "a\nb\n"},
        {"a\nEnd-of-ACIS-data and more\nc", "a\n"},
        {"a\nx End-of-ACIS-data\nb", "a\nx End-of-ACIS-data\nb\n"},
        {"a\nb", "a\nb\n"},
        {"a\n\nb\n", "a\n\nb\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sat_text_until_end_marker(c.in), c.out);
}

}  // namespace
}  // namespace cad
