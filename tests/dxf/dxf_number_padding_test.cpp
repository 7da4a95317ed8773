// Every DXF integer and real is read from its text trimmed of white space, whatever reader takes
// it: ASCII files right-align integers ("     3"), so a padded value must read as it does unpadded
// and as its binary twin does. Texts keep their spaces.

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "core/dxf/entities/entity_frame.h"
#include "core/dxf/objects/dxf_object_readers.h"
#include "core/dxf/tables/tables_section.h"
#include "tests/support/dxf_pair_writer.h"

namespace cad {
namespace {

using test::DxfTestPair;
using test::DxfWriteFormat;
using Pairs = std::vector<DxfTestPair>;

// The pairs with every number padded: integers right-aligned in six columns as ASCII files write
// them, reals with a space on each side. Other values are left as they are.
Pairs padded(Pairs pairs) {
    // The pairs are a copy, so the caller's script stays plain for its other runs. The group code
    // decides what counts as a number, not the look of the text.
    for (DxfTestPair& pair : pairs) {
        switch (dxf_classify_group_code(pair.code)) {
            case DxfValueType::Bool:
            case DxfValueType::Int8:
            case DxfValueType::Int16:
            case DxfValueType::Int32:
            case DxfValueType::Int64:
                // "3" gets five spaces and "688" three; a text of six characters or more is left
                // alone, which also keeps the subtraction from wrapping around.
                if (pair.text.size() < 6) pair.text.insert(0, 6 - pair.text.size(), ' ');
                break;
            case DxfValueType::Double:
                pair.text = " " + pair.text + " ";
                break;
            default:
                break;
        }
    }
    return pairs;
}

// One row: a pair script and a run that reads it in one file format and checks the record.
struct PaddingCase {
    std::string name;
    Pairs pairs;
    // Hides the record type, so rows for different records fit in one vector.
    std::function<void(const Pairs&, DxfWriteFormat)> read_and_check;
};

// A row whose reader makes a `T`; `project` picks the values the row is about, which must equal
// `expected` for the plain and the padded script alike.
template <class T, class Read, class Project, class Expected>
PaddingCase padding_case(std::string name, Pairs pairs, Read read, Project project, Expected expected) {
    // Read, project and expected are captured by value because the row outlives this call.
    auto run = [read, project, expected](const Pairs& script, DxfWriteFormat format) {
        auto source = test::dxf_source_after_marker(script, format);
        Result<T> record = read(*source);
        // A fatal failure leaves only this lambda, so the remaining formats and rows still run.
        ASSERT_TRUE(record) << display_read_error(record.error());
        // A mismatch prints no values; the traces set by the test tell which row, format and
        // script failed.
        EXPECT_TRUE(project(*record) == expected);
    };
    return {std::move(name), std::move(pairs), run};
}

// Runs the whole tables section, as linetypes are reached through it here, and returns the record
// named T. Scripts using it must therefore contain a linetype of that name and close both table
// and section.
Result<LinetypeRecord> read_linetype(DxfPairReader& reader) {
    Document document = new_document();
    DxfSectionContext context{reader};
    auto read = dxf_read_tables_section(context, document);
    if (!read) return std::move(read).error();
    // The pointer refers into the local document, so the record is copied out on return. A missing
    // T becomes an error, which the row reports like any failed read.
    const LinetypeRecord* record = document.linetypes.find("T");
    if (!record) return ReadError::other("no linetype T");
    return *record;
}

TEST(DxfNumberPadding, PaddedNumbersReadAsUnpaddedInEveryFormat) {
    // Each row has its pairs, reader, projection and expected tuple, and the types in the two
    // tuples must match for the comparison to compile. In the FIELDLIST row the announced count of
    // 2 limits the list: 2B and 2C are kept and the third handle, 2D, is not, so a misread count
    // would change the result.
    const std::vector<PaddingCase> cases = {
        padding_case<Line>(
            "LINE: layer text, colour, line weight, thickness and points",
            {{8, " L "},
             {62, "3"},
             {370, "25"},
             {39, "0.5"},
             {10, "1"},
             {20, "-2.5"},
             {30, "3"},
             {11, "1e2"},
             {21, "0"},
             {31, "-7"}},
            [](DxfPairReader& r) { return dxf_read_entity_line(r); },
            [](const Line& l) {
                // The layer has spaces of its own and must keep them, while the numbers around it
                // lose theirs: " 1e2 " still gives 100.
                return std::tuple(l.common.layer, l.common.color, l.common.line_weight.value, l.thickness,
                                  l.start, l.end);
            },
            std::tuple(std::string(" L "), EntityColor::index(3), std::int16_t{25}, 0.5, Point3{1, -2.5, 3},
                       Point3{100, 0, -7})),
        padding_case<LinetypeRecord>(
            "LTYPE: flags, pattern length, count and the shape element's scale and rotation",
            {{0, "TABLE"},
             {2, "LTYPE"},
             {0, "LTYPE"},
             {2, "T"},
             {70, "16"},
             {40, "3.5"},
             {73, "1"},
             {49, "3.5"},
             {74, "4"},
             {75, "7"},
             {46, "2.5"},
             {50, "90"},
             {44, "0.5"},
             {45, "-0.25"},
             {0, "ENDTAB"},
             {0, "ENDSEC"}},
            read_linetype,
            [](const LinetypeRecord& r) {
                // The checked access throws if no element was read, which fails the test instead
                // of reading out of bounds.
                const LinetypeElement& e = r.elements.at(0);
                // The rotation is written as 90 degrees and expected in radians, as half of pi.
                return std::tuple(r.flags, r.pattern_length, r.elements.size(), e.length, e.complex_type,
                                  e.shape_number, e.scale, e.rotation, e.offset_x, e.offset_y);
            },
            std::tuple(std::int32_t{16}, 3.5, std::size_t{1}, 3.5, std::int16_t{4}, std::int16_t{7}, 2.5,
                       std::numbers::pi / 2, 0.5, -0.25)),
        padding_case<Layout>(
            "LAYOUT: the plot settings read after the object, and the layout's own values",
            {{5, "2A"},
             {100, "AcDbPlotSettings"},
             {1, " Setup A "},
             {40, "1.5"},
             {147, "0.5"},
             {148, "-2"},
             {70, "688"},
             {72, "1"},
             {73, "1"},
             {74, "5"},
             {75, "16"},
             {76, "2"},
             {77, "3"},
             {78, "150"},
             {100, "AcDbLayout"},
             {1, "Layout1"},
             {70, "1"},
             {71, "2"},
             {146, "4.5"}},
            [](DxfPairReader& r) -> Result<Layout> {
                // The reader returns the layout inside a larger result, so it is unwrapped here to
                // give the row a plain Layout.
                auto read = dxf_read_object_layout(r);
                if (!read) return std::move(read).error();
                return std::move(read->layout);
            },
            [](const Layout& l) {
                // Codes 1 and 70 occur twice in this script. The 100 marker before them decides
                // the owner: 688 goes to the plot flags after AcDbPlotSettings, and 1 to the
                // layout flags after AcDbLayout.
                const PlotSettingsPart& p = *l.plot_settings;
                return std::tuple(p.page_setup_name, p.margin_left, p.scale_factor, p.paper_image_origin.x,
                                  p.plot_flags, p.paper_units, p.rotation, p.plot_type, p.standard_scale_type,
                                  p.shade_plot_mode, p.shade_plot_resolution_level,
                                  p.shade_plot_custom_resolution, l.settings->layout_flags,
                                  l.settings->tab_order, l.settings->elevation);
            },
            std::tuple(std::string(" Setup A "), 1.5, 0.5, -2.0, layout_flags_from_bits(688).first,
                       std::int16_t{1}, std::int16_t{1}, std::int16_t{5}, std::int16_t{16}, std::int16_t{2},
                       std::int16_t{3}, std::int16_t{150}, std::int16_t{1}, std::int16_t{2}, 4.5)),
        padding_case<FieldList>(
            "FIELDLIST: the announced count and the flag",
            {{5, "3"}, {330, "1A"}, {90, "2"}, {290, "1"}, {330, "2B"}, {330, "2C"}, {330, "2D"}},
            [](DxfPairReader& r) { return dxf_read_object_fieldlist(r); },
            [](const FieldList& f) { return std::tuple(f.field_handles, f.flag); },
            std::tuple(std::vector<Handle>{0x2B, 0x2C}, true)),
    };
    // Every row runs plain and padded in each format against the same expected tuple, which is
    // what makes the readings equal across formats.
    for (const DxfWriteFormat format : test::ALL_DXF_WRITE_FORMATS) {
        for (const PaddingCase& c : cases) {
            SCOPED_TRACE(c.name + " / " + test::dxf_write_format_name(format));
            {
                // The inner block ends this trace before the padded run, so a failure carries only
                // its own label.
                SCOPED_TRACE("plain");
                c.read_and_check(c.pairs, format);
            }
            {
                SCOPED_TRACE("padded");
                c.read_and_check(padded(c.pairs), format);
            }
        }
    }
}

}  // namespace
}  // namespace cad
