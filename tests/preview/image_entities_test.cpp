// IMAGE entities in the scene: the picture file their definition names, looked for as written and
// beside the drawing by the rule of outside files (whose own tests are the platform's); placed by
// the insertion point, the pixel vectors and the size in pixels, clipped by the clip boundary, in
// model space and through block references; and a picture that cannot be shown drawing its frame
// and named in one notification.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/platform/work_pool.h"
#include "core/preview/embedded_scene.h"
#include "core/preview/scene/image_entities.h"
#include "core/preview/scene/scene_walk.h"
#include "tests/preview/preview_support.h"
#include "tests/preview/scene_support.h"
#include "tests/support/fixtures.h"
#include "tests/support/image_writer.h"

namespace cad {
namespace {

using namespace testing_preview;

// A 4 x 2 RGB picture: the top row red, green, blue, white; the bottom row all black.
std::string picture_4x2() {
    // Three bytes per pixel and four pixels per row make 12 bytes a row, 24 in all. The distinct
    // colours of the top row let the tests detect swapped channels, mirrored columns or flipped
    // rows.
    const std::vector<std::uint8_t> samples{255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255,
                                            0,   0, 0, 0, 0,   0, 0, 0, 0,   0,   0,   0};
    return test::string_of(test::png_file(4, 2, test::PngColor::Rgb, 8, samples));
}

// The definition of a picture file, added to the document's objects.
Handle picture_definition(Document& document, const std::string& file_path, std::uint32_t width = 4,
                          std::uint32_t height = 2) {
    ImageDefinition definition;
    // The handle is taken before the insertion because it is both the key of the object and the
    // link that images store.
    definition.common.handle = take_handles(document, 1);
    definition.file_path = file_path;
    // The size defaults to that of picture_4x2; a test with another picture passes its own.
    definition.width_pixels = width;
    definition.height_pixels = height;
    definition.is_loaded = true;
    document.objects.insert(definition.common.handle, DocObject{definition});
    return definition.common.handle;
}

// An IMAGE of `width` x `height` pixels of size `pixel` at `insertion`.
RasterImage image_of(Handle definition, Point3 insertion, double pixel = 0.5, double width = 4,
                     double height = 2) {
    RasterImage image;
    image.image_definition = definition;
    image.insertion = insertion;
    // The vectors span one pixel, not the whole picture: 4 x 2 pixels of size 0.5 cover 2 x 1
    // drawing units. The insertion point is the lower left corner when both vectors are positive.
    image.u_vector = {pixel, 0, 0};
    image.v_vector = {0, pixel, 0};
    image.width = width;
    image.height = height;
    // With 7 the picture is shown; the frame test below clears the lowest bit, giving 6, to hide
    // it.
    image.display_flags = 7;
    return image;
}

// The drawing's raster settings, with or without frames.
void raster_frames(Document& document, bool shown) {
    // A drawing without this object shows frames, so a test that counts segments without them has
    // to call this with false.
    RasterVariables variables;
    variables.common.handle = take_handles(document, 1);
    variables.display_frame = shown ? 1 : 0;
    document.objects.insert(variables.common.handle, DocObject{variables});
}

// Goes from the placement to its image through placement_images, since several placements can
// share one image. The pointer refers to the snapshot's own pixels and must not outlive them. The
// placement and image indices are checked by at(), but the column and row are not, so callers must
// keep them inside the picture.
const std::uint8_t* pixel_at(const PreviewSnapshot& s, std::size_t placement, std::uint32_t column,
                             std::uint32_t row) {
    const EmbeddedImage& image = s.images.at(s.placement_images.at(placement));
    // Rows are stride bytes apart and pixels 4 bytes: with a stride of 16, column 2 of row 1
    // begins at byte 16 + 8 = 24. Widening to size_t first keeps the products from wrapping in 32
    // bits.
    return image.pixels.data() + std::size_t{row} * image.stride + std::size_t{column} * 4;
}

std::vector<std::uint8_t> bgra_at(const PreviewSnapshot& s, std::size_t placement, std::uint32_t column,
                                  std::uint32_t row) {
    // The four bytes are copied out, so the result can be compared as a value and does not depend
    // on the snapshot.
    const std::uint8_t* p = pixel_at(s, placement, column, row);
    return {p[0], p[1], p[2], p[3]};
}

std::vector<std::string> image_messages(const PreviewSnapshot& s) {
    std::vector<std::string> out;
    for (const Notification& n : s.notifications.entries)
        if (n.message.starts_with("Image file(s)")) out.push_back(n.message);
    return out;
}

TEST(ImageScene, APictureIsPlacedByItsInsertionPixelVectorsAndSize) {
    TempFolder folder;
    folder.write("pic.png", picture_4x2());
    // No file is written at this path. The document is built in memory, and the path only tells
    // the builder which folder the drawing lies in.
    const std::string plan = utf8_of(folder.path() / "plan.dxf");
    struct Case {
        std::string name;
        Vector3 u;
        Vector3 v;
        // Top-left, top-right and bottom-left corners.
        Point2 origin;
        Point2 u_corner;
        Point2 v_corner;
    };
    // The top-left corner is the insertion plus the height times v, and the top-right adds the
    // width times u. Upright: (10, 20) + 2 x (0, 0.5) = (10, 21), then + 4 x (0.5, 0) = (12, 21).
    // Turned: (10, 20) + 2 x (-0.5, 0) = (9, 20), then + 4 x (0, 0.5) = (9, 22). The bottom-left
    // corner is the insertion itself in both.
    const Case cases[] = {
        {"upright", {0.5, 0, 0}, {0, 0.5, 0}, {10, 21}, {12, 21}, {10, 20}},
        {"a quarter turn", {0, 0.5, 0}, {-0.5, 0, 0}, {9, 20}, {9, 22}, {10, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document document = drawing();
        RasterImage image = image_of(picture_definition(document, "pic.png"), {10, 20, 0});
        image.u_vector = c.u;
        image.v_vector = c.v;
        add(document, image);
        const PreviewSnapshot s = build_display_snapshot(document, SCENE_BUDGET_BYTES, nullptr, plan);
        // The placement is read by index next, so a wrong count has to end the test here.
        ASSERT_EQ(s.image_placements.size(), 1u);
        const SceneImagePlacement& p = s.image_placements[0];
        EXPECT_NEAR(p.origin_x, c.origin.x, 1e-12);
        EXPECT_NEAR(p.origin_y, c.origin.y, 1e-12);
        EXPECT_NEAR(p.u_x, c.u_corner.x, 1e-12);
        EXPECT_NEAR(p.u_y, c.u_corner.y, 1e-12);
        EXPECT_NEAR(p.v_x, c.v_corner.x, 1e-12);
        EXPECT_NEAR(p.v_y, c.v_corner.y, 1e-12);
        EXPECT_EQ(p.pixel_width, 4u);
        EXPECT_EQ(p.pixel_height, 2u);
        // Blue, green, red, alpha, rows top to bottom.
        EXPECT_EQ(bgra_at(s, 0, 0, 0), (std::vector<std::uint8_t>{0, 0, 255, 255}));
        // Column 2 is the blue pixel. Together with the red one at column 0 it shows that the
        // channels are stored blue first.
        EXPECT_EQ(bgra_at(s, 0, 2, 0), (std::vector<std::uint8_t>{255, 0, 0, 255}));
        EXPECT_EQ(bgra_at(s, 0, 0, 1), (std::vector<std::uint8_t>{0, 0, 0, 255}));
        // The frames of the drawing's settings (shown when it has none), nothing told.
        EXPECT_EQ(s.segments.size(), 4u);
        EXPECT_TRUE(image_messages(s).empty());
        EXPECT_EQ(s.images_not_shown, 0u);
    }
}

TEST(ImageScene, TheClipBoundaryCropsThePicture) {
    TempFolder folder;
    folder.write("pic.png", picture_4x2());
    const std::string plan = utf8_of(folder.path() / "plan.dxf");
    struct Case {
        std::string name;
        std::vector<Point2> boundary;
        std::uint16_t type;
        bool inverted;
        std::uint32_t columns;
        std::uint32_t rows;
        Point2 origin;
        // Alpha of the top row's pixels of the shown picture.
        std::vector<std::uint8_t> top_alpha;
    };
    // Boundary points are in pixels, with y running down from the top row and whole numbers at
    // pixel centres, so the picture's outer edges lie at -0.5. The range 0.5 to 2.5 thus holds
    // columns 1 and 2, and the origin moves right by one pixel of 0.5, from 10 to 10.5. An
    // inverted clip cannot shrink the picture; it keeps all 4 columns and makes the inner ones
    // transparent.
    const Case cases[] = {
        {"a rectangle of the middle columns",
         {{0.5, -0.5}, {2.5, 1.5}},
         1,
         false,
         2,
         2,
         {10.5, 21},
         {255, 255}},
        {"a rectangle of the top row",
         {{-0.5, -0.5}, {3.5, 0.5}},
         1,
         false,
         4,
         1,
         {10, 21},
         {255, 255, 255, 255}},
        // A triangle over the left half: the top row's first pixel centre (0, 0) lies inside, the second
        // (1, 0) outside.
        {"a polygon keeps the pixels inside it",
         {{-0.5, -0.5}, {0.6, -0.5}, {-0.5, 1.5}},
         2,
         false,
         2,
         2,
         {10, 21},
         {255, 0}},
        {"an inverted rectangle keeps the pixels outside it",
         {{-0.5, -0.5}, {1.5, 1.5}},
         1,
         true,
         4,
         2,
         {10, 21},
         {0, 0, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document document = drawing();
        // Frames are switched off so that the final check can require a scene without segments.
        raster_frames(document, false);
        RasterImage image = image_of(picture_definition(document, "pic.png"), {10, 20, 0});
        // The boundary is given together with this switch, its type (1 for two opposite corners, 2
        // for a polygon) and the inversion flag.
        image.clipping = true;
        image.clip_boundary = c.boundary;
        image.clip_boundary_type = c.type;
        image.clip_mode = c.inverted;
        add(document, image);
        const PreviewSnapshot s = build_display_snapshot(document, SCENE_BUDGET_BYTES, nullptr, plan);
        ASSERT_EQ(s.image_placements.size(), 1u);
        const SceneImagePlacement& p = s.image_placements[0];
        // The triangle reaches x = 0.6, just into column 1, so its cropped picture is 2 columns
        // wide although no centre of that column lies inside. At the height of the top row's
        // centres its slanted side is at 0.6 - 1.1 x 0.25 = 0.325, between the centres 0 and 1.
        EXPECT_EQ(p.pixel_width, c.columns);
        EXPECT_EQ(p.pixel_height, c.rows);
        EXPECT_NEAR(p.origin_x, c.origin.x, 1e-12);
        EXPECT_NEAR(p.origin_y, c.origin.y, 1e-12);
        // Cropping must not rescale: each kept pixel still measures 0.5, so 2 columns span 1.0.
        // The difference in y is taken the other way round because the bottom-left corner lies
        // below the origin.
        EXPECT_NEAR(p.u_x - p.origin_x, 0.5 * c.columns, 1e-12);
        EXPECT_NEAR(p.origin_y - p.v_y, 0.5 * c.rows, 1e-12);
        // Byte 3 of a pixel is its alpha. Pixels removed by a polygon or an inverted clip stay in
        // the picture with alpha 0.
        for (std::uint32_t column = 0; column < c.top_alpha.size(); ++column)
            EXPECT_EQ(pixel_at(s, 0, column, 0)[3], c.top_alpha[column]) << column;
        EXPECT_TRUE(s.segments.empty());
    }
}

TEST(ImageScene, AHiddenOrUnloadedPictureDrawsItsFrameByTheDrawingsSetting) {
    TempFolder folder;
    folder.write("pic.png", picture_4x2());
    const std::string plan = utf8_of(folder.path() / "plan.dxf");
    struct Case {
        std::string name;
        bool loaded;
        std::uint16_t flags;
        bool frames;
        std::size_t placements;
        std::size_t segments;
    };
    // The frame setting alone decides the segments, and the loaded state and the flags decide the
    // placement. A picture that is switched off still draws its 4 frame sides when frames are
    // shown, and leaves nothing when they are hidden.
    const Case cases[] = {
        {"shown, frames hidden", true, 7, false, 1, 0},
        {"shown, frames shown", true, 7, true, 1, 4},
        {"not shown by the entity", true, 6, true, 0, 4},
        {"not shown by the entity, frames hidden", true, 6, false, 0, 0},
        {"an unloaded definition", false, 7, true, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document document = drawing();
        raster_frames(document, c.frames);
        const Handle definition = picture_definition(document, "pic.png");
        // The definition is changed in place, through a reference into the document's objects,
        // because picture_definition marks every definition as loaded. It has to happen before the
        // snapshot is built.
        std::get<ImageDefinition>(*document.objects.find_mut(definition)).is_loaded = c.loaded;
        RasterImage image = image_of(definition, {0, 0, 0});
        image.display_flags = c.flags;
        add(document, image);
        // The extra line keeps the scene from being empty in the row that has neither picture nor
        // frame, and it accounts for the + 1 in the segment count.
        add(document, line(0, -5, 1, -5));
        const PreviewSnapshot s = build_display_snapshot(document, SCENE_BUDGET_BYTES, nullptr, plan);
        EXPECT_EQ(s.image_placements.size(), c.placements);
        EXPECT_EQ(s.segments.size(), c.segments + 1);
        // A picture hidden by choice is not a failure: it is neither reported nor counted as not
        // shown.
        EXPECT_TRUE(image_messages(s).empty());
        EXPECT_EQ(s.images_not_shown, 0u);
    }
}

TEST(ImageScene, AnImageInABlockIsPlacedByTheReference) {
    TempFolder folder;
    folder.write("pic.png", picture_4x2());
    const std::string plan = utf8_of(folder.path() / "plan.dxf");
    Document document = drawing();
    raster_frames(document, false);
    const Handle definition = picture_definition(document, "pic.png");
    const Handle block = new_block(document, "B");
    // The image goes into the block only, so each placement found later must come from a
    // reference.
    add_to(document, block, image_of(definition, {0, 0, 0}));
    // Two references at different places test both the transformation and the sharing of the
    // decoded picture.
    for (const double x : {100.0, 200.0}) {
        Insert insert;
        insert.block_name = "B";
        insert.insertion = {x, 0, 0};
        insert.scale_x = insert.scale_y = insert.scale_z = 2;
        add(document, insert);
    }
    const PreviewSnapshot s = build_display_snapshot(document, SCENE_BUDGET_BYTES, nullptr, plan);
    ASSERT_EQ(s.image_placements.size(), 2u);
    // One decoding for both copies.
    EXPECT_EQ(s.images.size(), 1u);
    // In the block the top edge runs from (0, 1) to (2, 1). Scaling by 2 gives (0, 2) to (4, 2),
    // and moving by 100 gives (100, 2) to (104, 2).
    EXPECT_NEAR(s.image_placements[0].origin_x, 100.0, 1e-12);
    EXPECT_NEAR(s.image_placements[0].origin_y, 2.0, 1e-12);
    EXPECT_NEAR(s.image_placements[0].u_x, 104.0, 1e-12);
    EXPECT_NEAR(s.image_placements[1].origin_x, 200.0, 1e-12);
}

TEST(ImageScene, PicturesThatCannotBeShownDrawTheirFramesAndAreNamedOnce) {
    TempFolder folder;
    // The readable picture lies in a second folder on purpose. Beside the drawing it would be
    // found by its bare name, even when written as a network path, and the refusals could not be
    // observed.
    TempFolder elsewhere;
    const std::filesystem::path kept = elsewhere.write("kept.png", picture_4x2());
    const std::string kept_path = utf8_of(kept);
    // A header of 100000 x 100000 pixels over a few bytes of data.
    folder.write("huge.png",
                 test::string_of(test::png_with_idat(100000, 100000, test::PngColor::Rgb, 8, {1, 2, 3})));
    // The name ends in .png but the content is plain text, so the refusal has to come from the
    // bytes.
    folder.write("text.png", "not a picture");
    const std::string plan = utf8_of(folder.path() / "plan.dxf");
    struct Case {
        std::string name;
        std::string written;
        std::string reason;
    };
    // Each reason is only a part of the expected message, since the same notification also names
    // the second missing file.
    const Case cases[] = {
        {"missing", "not_here.png", "\"not_here.png\" (not found)"},
        {"too many pixels", "huge.png", "100000 x 100000 pixels"},
        {"not a picture", "text.png", "not a picture format the viewer reads"},
    // Had it been opened as written, the picture would show: a device path of the local file on
    // Windows, and on other systems "//x", which names "/x".
#ifdef _WIN32
        {"a device path, never opened", "\\\\?\\" + kept_path, "a network or device path is not opened"},
#else
        {"a network path, never opened", "/" + kept_path, "a network or device path is not opened"},
#endif
        {"a URL, never opened", "file://" + kept_path, "a URL is not opened"},
#ifdef __linux__
        // Regular by its status, of size 0, and gigabytes when read.
        {"a kernel file, never read", "/proc/self/pagemap",
         "a file of the system's devices or kernel is not opened"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document document = drawing();
        // Frames are hidden by the setting, yet the frames of failed pictures are still expected
        // below, so that the place of a missing picture stays visible.
        raster_frames(document, false);
        // Two images of the file, and one of a second missing file: one notification names both files.
        const Handle definition = picture_definition(document, c.written);
        add(document, image_of(definition, {0, 0, 0}));
        add(document, image_of(definition, {10, 0, 0}));
        add(document, image_of(picture_definition(document, "also_missing.png"), {20, 0, 0}));
        const PreviewSnapshot s = build_display_snapshot(document, SCENE_BUDGET_BYTES, nullptr, plan);
        EXPECT_TRUE(s.image_placements.empty());
        EXPECT_TRUE(s.images.empty());
        // Three images with 4 frame sides each.
        EXPECT_EQ(s.segments.size(), 12u);
        // This counts images, not files: two images of the case's file and one of the other
        // missing file make 3, while the message names 2 files.
        EXPECT_EQ(s.images_not_shown, 3u);
        const std::vector<std::string> messages = image_messages(s);
        // The single message is read by index next, so the count is asserted first.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find(c.reason), std::string::npos) << messages[0];
        EXPECT_NE(messages[0].find("\"also_missing.png\" (not found)"), std::string::npos) << messages[0];
    }
}

TEST(ImageScene, PicturesStayWithinTheImageBudget) {
    // Three pictures of 48 MB each once decoded: the third is beyond the 128 MiB budget.
    TempFolder folder;
    // One gray sample per pixel in the file becomes 4 bytes once decoded: 4000 x 3000 x 4 =
    // 48,000,000. The budget is therefore measured on decoded pixels, not on the size of the file.
    const std::string gray = test::string_of(test::png_filled(4000, 3000, test::PngColor::Gray, 128));
    for (const char* name : {"a.png", "b.png", "c.png"})
        folder.write(name, gray);
    const std::string plan = utf8_of(folder.path() / "plan.dxf");
    Document document = drawing();
    raster_frames(document, false);
    double x = 0;
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        // At 0.01 per pixel a picture covers 40 x 30 units, so steps of 100 keep the three apart.
        add(document, image_of(picture_definition(document, name, 4000, 3000), {x, 0, 0}, 0.01, 4000, 3000));
        x += 100;
    }
    const PreviewSnapshot s = build_display_snapshot(document, SCENE_BUDGET_BYTES, nullptr, plan);
    // Two pictures take 96,000,000 bytes; a third would make 144,000,000, above the 134,217,728 of
    // 128 MiB.
    EXPECT_EQ(s.image_placements.size(), 2u);
    std::uint64_t bytes = 0;
    // Adds up the images and not the placements, because a shared image occupies memory once.
    for (const EmbeddedImage& image : s.images)
        bytes += image.pixels.size();
    EXPECT_LE(bytes, EMBEDDED_IMAGE_DOCUMENT_BUDGET);
    const std::vector<std::string> messages = image_messages(s);
    // The budget is spent in the order of the drawing, so the last picture, c.png, is the one left
    // out and named.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("\"c.png\" (the display's picture budget is spent)"), std::string::npos)
        << messages[0];
}

TEST(ImageScene, ANetworkPathFindsThePictureBesideTheDrawingByItsName) {
    TempFolder folder;
    folder.write("pic.png", picture_4x2());
    const std::string plan = utf8_of(folder.path() / "plan.dxf");
    Document document = drawing();
    // The path as written is a network path, which is not opened. Its last part, pic.png, is
    // looked for in the folder of the drawing, so the picture appears and nothing is reported.
    add(document, image_of(picture_definition(document, "\\\\server\\share\\pic.png"), {0, 0, 0}));
    const PreviewSnapshot s = build_display_snapshot(document, SCENE_BUDGET_BYTES, nullptr, plan);
    EXPECT_EQ(s.image_placements.size(), 1u);
    EXPECT_TRUE(image_messages(s).empty());
}

TEST(ImageScene, APoolDrawsTheSamePictures) {
    TempFolder folder;
    folder.write("pic.png", picture_4x2());
    const std::string plan = utf8_of(folder.path() / "plan.dxf");
    Document document = drawing();
    const Handle definition = picture_definition(document, "pic.png");
    // Images are added at i = 0, 50, 100 and 150, spread among 200 lines, so that they lie far
    // apart in the drawing when the work is divided.
    for (int i = 0; i < 200; ++i) {
        add(document, line(0, i, 10, i));
        if (i % 50 == 0) add(document, image_of(definition, {20, static_cast<double>(i), 0}));
    }
    // The run without a pool is the reference for the pooled one.
    const PreviewSnapshot alone = build_display_snapshot(document, SCENE_BUDGET_BYTES, nullptr, plan);
    platform::WorkPool pool(4);
    const PreviewSnapshot pooled = build_display_snapshot(document, SCENE_BUDGET_BYTES, &pool, 1, plan);
    // Both counts are asserted before the loop, which indexes four entries in each snapshot.
    ASSERT_EQ(alone.image_placements.size(), 4u);
    ASSERT_EQ(pooled.image_placements.size(), 4u);
    // Each image's top edge lies 1 above its insertion, at 1, 51, 101 and 151. The values differ,
    // so comparing index by index also detects placements that arrive in another order.
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(pooled.image_placements[i].origin_y, alone.image_placements[i].origin_y);
        EXPECT_EQ(pooled.placement_images[i], alone.placement_images[i]);
    }
    EXPECT_EQ(pooled.segments.size(), alone.segments.size());
}

// The kinds fixtures: a PNG beside the drawing, the same IMAGE naming a missing file, and the R2000
// DWG of the first drawing, opened through the preview interface.
TEST(ImageScene, KindsFixturesOpenWithTheirPictureOrFrame) {
    const std::filesystem::path kinds = test::fixtures_root() / "kinds";
    // Skips the test when the fixtures are absent. Only image.dxf is looked for; the other two
    // files are expected to lie beside it.
    if (!std::filesystem::exists(kinds / "image.dxf")) GTEST_SKIP() << "kinds fixtures absent: " << kinds;
    const OpenedDrawing dxf(kinds / "image.dxf");
    const OpenedDrawing dwg(kinds / "image_r2000.dwg");
    const OpenedDrawing missing(kinds / "image_missing.dxf");
    // Both formats must pass the same checks, so a difference between the two readers shows up as
    // a failure for one of them.
    for (const OpenedDrawing* opened : {&dxf, &dwg}) {
        // The status is asserted before the snapshot is dereferenced.
        ASSERT_EQ(opened->status, 0);
        const PreviewSnapshot& s = *opened->snapshot;
        ASSERT_EQ(s.image_placements.size(), 1u);
        const SceneImagePlacement& p = s.image_placements[0];
        EXPECT_EQ(p.pixel_width, 64u);
        EXPECT_EQ(p.pixel_height, 32u);
        EXPECT_NEAR(p.origin_x, 0.0, 1e-9);
        // A picture 32 pixels high with its top at 32 and its bottom at 0 has one drawing unit per
        // pixel, as has its width of 64.
        EXPECT_NEAR(p.origin_y, 32.0, 1e-9);
        EXPECT_NEAR(p.u_x, 64.0, 1e-9);
        EXPECT_NEAR(p.v_y, 0.0, 1e-9);
        // The drawing's settings hide frames: the LINE alone.
        EXPECT_EQ(s.segments.size(), 1u);
        EXPECT_TRUE(image_messages(s).empty());
    }
    // The DWG gives the DXF's scene: the same line, the same pixels.
    EXPECT_EQ(dwg.snapshot->segments[0].x2, dxf.snapshot->segments[0].x2);
    // Comparing whole pixel buffers covers every pixel, beyond the single one checked next.
    EXPECT_EQ(dwg.snapshot->images.at(0).pixels, dxf.snapshot->images.at(0).pixels);
    EXPECT_EQ(dxf.snapshot->images.at(0).pixels[2], 255u);  // red
    ASSERT_EQ(missing.status, 0);
    EXPECT_TRUE(missing.snapshot->image_placements.empty());
    // The line and the 4 frame sides of the missing picture, drawn although the settings of the
    // drawing hide frames.
    EXPECT_EQ(missing.snapshot->segments.size(), 5u);
    const std::vector<std::string> messages = image_messages(*missing.snapshot);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("\"not_here.png\" (not found)"), std::string::npos);
}

}  // namespace
}  // namespace cad
