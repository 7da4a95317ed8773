// The style objects of DWG drawings against their DXF twins, by handle: multiline and multileader
// styles, visual styles and materials are decoded (no longer kept as unknown) and agree with the
// twin's values.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/dwg_reader.h"

#include "core/model/objects/doc_object.h"
#include "tests/support/dwg_twins.h"
#include "tests/support/fixtures.h"

namespace cad {
namespace {

// Compares the style objects of DWG drawings with those read from their DXF twins, then checks
// chosen values and the visibility parameters of dynamic blocks. For the twins, the main test
// walks the DXF objects and looks each handle up in the DWG; compare_kind finds the kind both
// sides share, counts the pair and calls the compare overload for it. The overloads report through
// a shared list of texts, so one drawing can show many differences at once. Lower bounds on the
// counts then make sure that pairs were compared at all.
constexpr const char* STYLE_TWIN_FILES[] = {
    "example_2000.dwg", "example_2004.dwg", "example_2007.dwg", "example_2010.dwg",
    "example_2013.dwg", "example_2018.dwg", "2018/Leader.dwg",  "2000/Constraints.dwg",
};

// Texts of different length are unequal, since std::equal is given both ends. The cast to unsigned
// char is needed because toupper is undefined for negative values, which a plain char can hold.
bool same_ignoring_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
    });
}

// The checks of one kind: the DWG's object under the twin's handle has the kind and its values.
struct StyleCounts {
    // Counts the pairs compared, not the objects found: compare_kind raises it only when both
    // sides have the kind.
    std::size_t mline = 0;
    std::size_t mleader = 0;
    std::size_t visual = 0;
    std::size_t material = 0;
};

void compare(const MLineStyle& ours, const MLineStyle& theirs, std::vector<std::string>& failures) {
    if (ours.name != theirs.name)
        failures.push_back("MLINESTYLE name " + ours.name + ", twin " + theirs.name);
    // Both angles share one message, so a failure does not tell which of the two differs.
    if (!test::twin_values_agree(ours.start_angle, theirs.start_angle) ||
        !test::twin_values_agree(ours.end_angle, theirs.end_angle))
        failures.push_back("MLINESTYLE " + ours.name + " angles");
    if (ours.elements.size() != theirs.elements.size()) {
        failures.push_back("MLINESTYLE " + ours.name + " element count");
        // The loop below indexes both lists with i, so it may only run when they have the same
        // length.
        return;
    }
    for (std::size_t i = 0; i < ours.elements.size(); ++i) {
        if (!test::twin_values_agree(ours.elements[i].offset, theirs.elements[i].offset))
            failures.push_back("MLINESTYLE " + ours.name + " offset " + std::to_string(i));
        // Linetype names are compared without regard to case, so BYLAYER and ByLayer agree; the
        // style's own name above must match exactly.
        if (!same_ignoring_case(ours.elements[i].linetype_name, theirs.elements[i].linetype_name))
            failures.push_back("MLINESTYLE " + ours.name + " linetype " + ours.elements[i].linetype_name +
                               ", twin " + theirs.elements[i].linetype_name);
    }
}

void compare(const MLeaderStyle& ours, const MLeaderStyle& theirs, std::vector<std::string>& failures) {
    const MLeaderStyleSettings& a = *ours.settings;
    const MLeaderStyleSettings& b = *theirs.settings;
    // Reals are compared within the tolerance of twin_values_agree, and the message shows both
    // values.
    const auto real = [&](const char* what, double x, double y) {
        if (!test::twin_values_agree(x, y))
            failures.push_back(std::string("MLEADERSTYLE ") + what + " " + std::to_string(x) + ", twin " +
                               std::to_string(y));
    };
    real("landing gap", a.landing_gap, b.landing_gap);
    real("dogleg length", a.dogleg_length, b.dogleg_length);
    real("arrow size", a.arrow_size, b.arrow_size);
    real("text height", a.text_height, b.text_height);
    real("break size", a.break_gap_size, b.break_gap_size);
    real("scale", a.scale, b.scale);
    // Integers, flags and handles must match exactly; long long serves them all with one lambda.
    const auto whole = [&](const char* what, long long x, long long y) {
        if (x != y)
            failures.push_back(std::string("MLEADERSTYLE ") + what + " " + std::to_string(x) + ", twin " +
                               std::to_string(y));
    };
    whole("content type", a.content_type, b.content_type);
    whole("leader type", a.leader_type, b.leader_type);
    whole("right attachment", a.text_right_attachment, b.text_right_attachment);
    whole("annotative", a.annotative, b.annotative);
    whole("properties overridden", a.properties_overridden, b.properties_overridden);
    // Handles are cast explicitly for this; the message therefore shows them in decimal, not in
    // hex as elsewhere.
    whole("text style", static_cast<long long>(a.text_style_handle),
          static_cast<long long>(b.text_style_handle));
    whole("leader linetype", static_cast<long long>(a.leader_linetype_handle),
          static_cast<long long>(b.leader_linetype_handle));
}

void compare(const VisualStyle& ours, const VisualStyle& theirs, std::vector<std::string>& failures) {
    // Name and type stand in one message because the pair identifies the style: a wrong type under
    // the right name shows up beside it.
    if (ours.name != theirs.name || ours.type != theirs.type)
        failures.push_back("VISUALSTYLE " + ours.name + " " + std::to_string(ours.type) + ", twin " +
                           theirs.name + " " + std::to_string(theirs.type));
}

void compare(const Material& ours, const Material& theirs, std::vector<std::string>& failures) {
    if (ours.name != theirs.name) failures.push_back("MATERIAL name " + ours.name + ", twin " + theirs.name);
    const MaterialProperties& a = *ours.properties;
    const MaterialProperties& b = *theirs.properties;
    // The three factors are compared with tolerance and reported together; the colour below is
    // held as method and value and must match exactly.
    if (!test::twin_values_agree(a.specular_gloss, b.specular_gloss) ||
        !test::twin_values_agree(a.refraction_index, b.refraction_index) ||
        !test::twin_values_agree(a.opacity, b.opacity))
        failures.push_back("MATERIAL " + ours.name + " factors");
    if (a.diffuse_color.method != b.diffuse_color.method || a.diffuse_color.value != b.diffuse_color.value)
        failures.push_back("MATERIAL " + ours.name + " diffuse colour");
}

template <class T>
bool compare_kind(const DocObject& ours, const DocObject& theirs, std::size_t& count,
                  std::vector<std::string>& failures) {
    // The twin decides the kind. False tells the caller to try the next kind; true means that the
    // pair was compared, whether or not differences were found.
    const auto* b = std::get_if<T>(&theirs.as_variant());
    if (!b) return false;
    const auto* a = std::get_if<T>(&ours.as_variant());
    if (!a) return false;  // the twin's save gave the handle to another object
    ++count;
    // Overload resolution on T picks the compare function, so a further kind needs its own
    // overload, a counter and a line in the caller's chain.
    compare(*a, *b, failures);
    return true;
}

TEST(DwgStylesCorpus, StylesAgreeWithTheDxfTwins) {
    CAD_REQUIRE_CORPUS(root);
    for (const char* relative : STYLE_TWIN_FILES) {
        const std::filesystem::path path = root / relative;
        // A drawing that is absent or has no twin is passed over, not failed.
        if (!std::filesystem::exists(path) || !test::dwg_twin_path(path)) continue;
        SCOPED_TRACE(relative);
        const auto pair = test::read_dwg_twin_pair(path);
        ASSERT_TRUE(pair);
        StyleCounts counts;
        std::vector<std::string> failures;
        for (const auto& [handle, theirs] : pair->dxf.objects) {
            const DocObject* ours = pair->dwg.objects.find(handle);
            // A handle found only in the twin is passed over, as is one that holds another kind of
            // object in the DWG; the lower bounds below keep this from hiding a decoder that
            // yields nothing.
            if (!ours) continue;
            // The || chain stops at the first kind that was compared; its result is not needed. A
            // twin object of another kind runs through all four and leaves no trace.
            compare_kind<MLineStyle>(*ours, theirs, counts.mline, failures) ||
                compare_kind<MLeaderStyle>(*ours, theirs, counts.mleader, failures) ||
                compare_kind<VisualStyle>(*ours, theirs, counts.visual, failures) ||
                compare_kind<Material>(*ours, theirs, counts.material, failures);
        }
        for (const std::string& failure : failures)
            ADD_FAILURE() << failure;
        // Without these bounds a drawing in which no pair was found would pass with an empty
        // failure list.
        EXPECT_GE(counts.mline, 1u);
        EXPECT_GE(counts.mleader, 1u);
        EXPECT_GE(counts.visual, 20u);
        EXPECT_GE(counts.material, 3u);
        // None of these kinds is left unknown.
        for (const auto& [handle, object] : pair->dwg.objects) {
            // The DWG's objects are walked on their own here, because a style kept as unknown
            // would only have been passed over by compare_kind above.
            const auto* unknown = std::get_if<Unknown>(&object.as_variant());
            if (!unknown) continue;
            for (const char* name : {"MLINESTYLE", "MLEADERSTYLE", "VISUALSTYLE", "MATERIAL"})
                EXPECT_NE(unknown->type_name, name) << std::hex << handle;
        }
    }
}

TEST(DwgStylesCorpus, ChosenValuesOfTheExampleDrawings) {
    CAD_REQUIRE_CORPUS(root);
    for (const char* relative : {"example_2004.dwg", "example_2018.dwg"}) {
        const std::filesystem::path path = root / relative;
        if (!std::filesystem::exists(path)) continue;
        SCOPED_TRACE(relative);
        const auto pair = test::read_dwg_twin_pair(path);
        ASSERT_TRUE(pair);
        // From here on only the DWG side is read; the expected values are written out, so they do
        // not depend on the DXF reader.
        const Document& d = pair->dwg;
        // The handle is looked up before as_variant is called on the result, so a missing object
        // gives null and ends in the ASSERT below.
        const auto* mline =
            d.objects.find(0x18) ? std::get_if<MLineStyle>(&d.objects.find(0x18)->as_variant()) : nullptr;
        ASSERT_NE(mline, nullptr);
        ASSERT_EQ(mline->elements.size(), 2u);
        EXPECT_EQ(mline->elements[0].offset, 0.5);
        EXPECT_EQ(mline->elements[1].offset, -0.5);
        EXPECT_TRUE(same_ignoring_case(mline->elements[0].linetype_name, "BYLAYER"));
        // This is pi / 2: the model holds the angle in radians, 90 degrees here.
        EXPECT_DOUBLE_EQ(mline->start_angle, 1.5707963267948966);
        const auto* mleader =
            d.objects.find(0x2AF) ? std::get_if<MLeaderStyle>(&d.objects.find(0x2AF)->as_variant()) : nullptr;
        ASSERT_NE(mleader, nullptr);
        EXPECT_EQ(mleader->settings->landing_gap, 2.0);
        EXPECT_EQ(mleader->settings->dogleg_length, 0.36);
        EXPECT_EQ(mleader->settings->arrow_size, 4.0);
        EXPECT_EQ(mleader->settings->text_height, 4.0);
        EXPECT_EQ(mleader->settings->text_right_attachment, 6);
        // The handles and names run parallel to types: 0x282 is Flat with type 0, 0x287 is
        // 2dWireframe with 4, 0x294 is X-Ray with 25. A new row needs an entry in both arrays and
        // a higher loop bound.
        const std::pair<Handle, const char*> visual[] = {
            {0x282, "Flat"}, {0x287, "2dWireframe"}, {0x294, "X-Ray"}};
        const std::int16_t types[] = {0, 4, 25};
        for (std::size_t i = 0; i < 3; ++i) {
            const DocObject* object = d.objects.find(visual[i].first);
            ASSERT_NE(object, nullptr);
            const auto* style = std::get_if<VisualStyle>(&object->as_variant());
            ASSERT_NE(style, nullptr);
            EXPECT_EQ(style->name, visual[i].second);
            EXPECT_EQ(style->type, types[i]);
        }
        const DocObject* material = d.objects.find(0x765);
        ASSERT_NE(material, nullptr);
        const auto* m = std::get_if<Material>(&material->as_variant());
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->name, "Golden Sand");
        // The DWG holds 0.9 and 1.4; the twin writes them widened from single precision.
        EXPECT_NEAR(m->properties->specular_gloss, 0.899999976158142, 1e-7);
        EXPECT_NEAR(m->properties->refraction_index, 1.399999976158142, 1e-7);
        // The number has its top bit set, so the stored value is compared as unsigned 32 bits.
        EXPECT_EQ(static_cast<std::uint32_t>(m->properties->diffuse_color.value), 0xC2C4AF8Cu);
        EXPECT_EQ(m->properties->diffuse_color.method, 1);
    }
}

TEST(DwgStylesCorpus, VisibilityParametersOfDynamicBlocks) {
    CAD_REQUIRE_CORPUS(root);
    const std::filesystem::path path = root / "2018/Dynblocks.dwg";
    // Skips the whole test, as it reads no other drawing.
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "absent: " << path;
    // The drawing has no DXF twin: the parameters are checked for their kind and content.
    auto output = read_dwg_file(path, nullptr, false);
    ASSERT_TRUE(output) << display_read_error(output.error());
    const Document& d = output->document;
    // The loop below would pass on an empty map, so the number of parameters is fixed first.
    EXPECT_EQ(d.visibility_parameter_map.size(), 4u);
    for (const auto& [handle, ours] : d.visibility_parameter_map) {
        SCOPED_TRACE(::testing::Message() << std::hex << handle);
        // The map and the document's objects must agree: each key of the map is the handle of an
        // object of this kind.
        const DocObject* object = d.objects.find(handle);
        ASSERT_NE(object, nullptr);
        EXPECT_TRUE(std::holds_alternative<BlockVisibilityParameter>(object->as_variant()));
        EXPECT_FALSE(ours.visibility_name.empty());
        EXPECT_FALSE(ours.states.empty());
        for (const BlockVisibilityState& state : ours.states) {
            EXPECT_FALSE(state.name.empty());
            // A state may only name entities that its parameter also lists. A state without
            // entities passes, since it may show nothing.
            for (Handle h : state.entities)
                EXPECT_NE(std::find(ours.entities.begin(), ours.entities.end(), h), ours.entities.end());
        }
    }
}

}  // namespace
}  // namespace cad
