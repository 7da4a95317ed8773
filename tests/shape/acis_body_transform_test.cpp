/*
 * Moves ACIS bodies by a matrix and checks that the result is SAT text whose transform record
 * carries the movement. A body starts as binary or as text, acis_body_transform rewrites it in
 * place, and the new text is parsed again, so the checks see what a later reader would see. The
 * outcome value tells a rewritten body from one whose text could not be parsed.
 */
#include "core/shape/acis_body_transform.h"
#include "core/model/entities/acis_body_data.h"

#include <gtest/gtest.h>

#include <string>

#include "core/embedded/acis/acis_body_queries.h"
#include "core/embedded/acis/sat_reader.h"
#include "tests/support/sab_writer.h"

namespace cad {
namespace {

// A string_view has no operator+ with std::string before C++26, so the uses wrap it in std::string
// before appending records.
constexpr std::string_view HEADER_7 = "700 0 1 0\n@4 Test @8 ACIS 7.0 @0 \n1 1e-06 1e-10\n";

// ASSERT macros need a function returning void, so a failed parse is recorded with EXPECT and an
// empty model is returned. Without the early return std::get would throw.
AcisModel model_of(const AcisBody& body) {
    auto parsed = sat_parse(body.sat_text.value());
    EXPECT_TRUE(std::holds_alternative<AcisModel>(parsed));
    if (!std::holds_alternative<AcisModel>(parsed)) return {};
    return std::get<AcisModel>(std::move(parsed));
}

// The result points into the model's records, so the model must outlive it; a temporary model
// would leave it dangling.
const AcisRecord* transform_record(const AcisModel& model) {
    for (const AcisRecord& record : model.records)
        if (record.type_name == "transform") return &record;
    return nullptr;
}

TEST(AcisBodyTransform, BinaryBodyBecomesText) {
    test::SabWriter w = test::SabWriter::with_header("ASM BinaryFile", 22300);
    // Pointers are zero-based record indexes and -1 is none, so 1 names the point record written
    // next.
    w.record({"body"}, [](test::SabWriter& r) { r.pointer(-1).pointer(1).pointer(-1).pointer(-1); });
    w.record({"point"}, [](test::SabWriter& r) { r.pointer(-1).position(1, 2, 3); });
    w.end_marker();
    AcisBody body;
    body.is_binary = true;
    body.is_text = false;
    body.sab_bytes.assign(w.data());
    body.cached_geometry = {Point3{1, 2, 3}};
    body.second_body = Box<AcisBody>(AcisBody{});
    // These fields get values other than the expected ones, so that the checks after the call
    // prove a reset and not a default.
    body.value_1 = 1;
    body.value_2 = 2;
    body.value_3 = 3;
    body.value_4 = 4;
    body.flag = 2;
    EXPECT_EQ(acis_body_transform(body, matrix4_translation({10, 20, 30})), AcisTransformOutcome::Rewritten);
    EXPECT_FALSE(body.is_binary);
    EXPECT_TRUE(body.is_text);
    EXPECT_TRUE(body.sab_bytes.value().empty());
    EXPECT_TRUE(body.cached_geometry.empty());
    EXPECT_FALSE(body.second_body.get());
    EXPECT_EQ(body.value_1, 0);
    EXPECT_EQ(body.value_2, 0);
    EXPECT_EQ(body.value_3, 0);
    EXPECT_EQ(body.value_4, 0u);
    EXPECT_EQ(body.flag, 1);
    EXPECT_EQ(body.sat_text.value().find("End-of-"), std::string::npos);
    // The point (1, 2, 3) moved by (10, 20, 30) gives the centre (11, 22, 33).
    EXPECT_EQ(acis_body_center(acis_data_of(body)), (Point3{11, 22, 33}));
}

TEST(AcisBodyTransform, ComposesTheFirstTransformRecord) {
    // No transform record: scale 2 gives 2·I, scale 1, pointed at by the body's field 3.
    {
        AcisBody body;
        body.sat_text.assign(std::string(HEADER_7) +
                             "body $-1 -1 $-1 $1 $-1 $-1 #\nlump $-1 -1 $-1 $-1 $-1 $0 #\n");
        EXPECT_EQ(acis_body_transform(body, matrix4_scale(2, 2, 2)), AcisTransformOutcome::Rewritten);
        const AcisModel model = model_of(body);
        const AcisTransform t = acis_model_transform(model);
        EXPECT_EQ(t.matrix, (std::array<double, 9>{2, 0, 0, 0, 2, 0, 0, 0, 2}));
        EXPECT_EQ(t.translation, (std::array<double, 3>{0, 0, 0}));
        EXPECT_EQ(t.scale, 1);
        // The body is record 0 and the lump record 1, so the added transform becomes record 2. The
        // size is asserted first because the next line indexes the records.
        ASSERT_EQ(model.records.size(), 3u);
        EXPECT_EQ(model.records[0].fields[3], AcisValue(AcisPointer{2}));
    }
    // A scale-2 record moved by (1, 2, 3): 2·I, the old translation plus the offset, scale 1.
    {
        AcisBody body;
        body.sat_text.assign(std::string(HEADER_7) +
                             "body $-1 -1 $-1 $1 $-1 $1 #\n"
                             "transform $-1 -1 1 0 0 0 1 0 0 0 1 5 0 -1 2 no_rotate no_reflect no_shear #\n");
        acis_body_transform(body, matrix4_translation({1, 2, 3}));
        const AcisModel model = model_of(body);
        const AcisTransform t = acis_model_transform(model);
        EXPECT_EQ(t.matrix, (std::array<double, 9>{2, 0, 0, 0, 2, 0, 0, 0, 2}));
        // The old record maps p to 2p + (5, 0, -1). The offset is applied after that, so it is
        // added unscaled: (5 + 1, 0 + 2, -1 + 3) = (6, 2, 2).
        EXPECT_EQ(t.translation, (std::array<double, 3>{6, 2, 2}));
        EXPECT_EQ(t.scale, 1);
        // Still two records: the existing transform was replaced where it stood and none was
        // appended.
        EXPECT_EQ(model.records.size(), 2u);
        ASSERT_TRUE(transform_record(model));
        EXPECT_EQ(transform_record(model)->fields.size(), 17u);
    }
    // Rows are the images of the axes: a quarter turn about Z maps the X row onto Y.
    {
        AcisBody body;
        body.sat_text.assign(std::string(HEADER_7) + "body $-1 -1 $-1 $1 $-1 $-1 #\n");
        Matrix4 turn;
        // Only four cells are set; the rest must already hold the identity, as the last row of the
        // expected matrix shows. With column vectors the X axis goes to (0, 1, 0), which is column
        // 0 here but the first row in the record.
        turn(0, 0) = 0;
        turn(0, 1) = -1;
        turn(1, 0) = 1;
        turn(1, 1) = 0;
        acis_body_transform(body, turn);
        const AcisTransform t = acis_model_transform(model_of(body));
        EXPECT_EQ(t.matrix, (std::array<double, 9>{0, 1, 0, -1, 0, 0, 0, 0, 1}));
    }
    // A text that does not parse is left as it was.
    AcisBody broken;
    broken.sat_text.assign("not a version\nbody $-1 #\n");
    const AcisBody before = broken;
    EXPECT_EQ(acis_body_transform(broken, matrix4_scale(2, 2, 2)), AcisTransformOutcome::Unparsed);
    EXPECT_TRUE(broken == before);
}

}  // namespace
}  // namespace cad
