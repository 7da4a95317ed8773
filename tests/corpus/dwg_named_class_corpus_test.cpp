// The decoder of class-based objects known by their class name, over every supported DWG of the
// corpus: each record of a name it takes decoded alone where it stands after its common object
// data, none reading past its main data, and the records that the DXF twins also hold compared
// with them by handle.

#include <array>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/dwg_reader.h"
#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/common_data.h"
#include "core/dwg/object_reader/objects/named_class/named_class_object.h"
#include "core/model/objects/doc_object.h"
#include "tests/support/dwg_twins.h"
#include "tests/support/fixtures.h"

namespace cad {
namespace {

// One record as the tests see it: the class name it was found under, its decoded values and how
// far short of the end the decoder stopped. The values are owned here, so they outlive the file
// they were read from.
struct Decoded {
    std::string name;
    AuxiliaryData data;
    // Main-data bits between where the decoding stopped and where the main data ends.
    std::int64_t bits_left = 0;
};

// Every record of `relative` whose class name the decoder takes, by handle.
std::map<Handle, Decoded> decode_file(const std::filesystem::path& path, DwgVersion& version) {
    // Stays empty when the file cannot be read. That case records a test failure and leaves
    // `version` as the caller set it, which is why callers start it at a plain DwgVersion{}.
    std::map<Handle, Decoded> out;
    auto output = read_dwg_file(path, nullptr, false);
    if (!output) {
        ADD_FAILURE() << display_read_error(output.error());
        return out;
    }
    // A reference into `output`, as `classes` below is, so `output` has to live until the last
    // record is decoded.
    const DwgObjectReader& reader = *output->details->object_reader;
    version = reader.version;
    const ClassRegistry& classes = output->document.classes;
    const DwgClassCodeMap class_codes = dwg_class_code_map(classes);
    // Class numbers are given out per drawing, so a record's type leads to a name only through
    // this file's own class list. Should two classes share a number, the later one wins.
    std::map<std::int32_t, std::string> names;
    for (const ClassRecord& c : classes.records)
        names[c.class_number] = c.dxf_name;
    for (const Handle handle : dwg_object_map_handles(reader)) {
        // A handle whose lookup ends in anything but DwgCatalogFound is passed over without a
        // failure.
        const DwgCatalogLookup lookup = dwg_catalog_entry_for(reader, class_codes, handle);
        const auto* found = std::get_if<DwgCatalogFound>(&lookup);
        if (!found) continue;
        std::string name;
        // Type 81 gets its name here and not from the class list, so it is tested first. Any other
        // type must be at least FIRST_CLASS_NUMBER and be listed in `names`; the rest are skipped.
        if (found->raw_type == 81) {
            name = "VBA_PROJECT";
        } else if (found->raw_type >= FIRST_CLASS_NUMBER && names.count(found->raw_type)) {
            name = names.at(found->raw_type);
        } else {
            continue;
        }
        auto record = dwg_read_object_record(reader, static_cast<std::uint64_t>(found->offset));
        if (!record) {
            ADD_FAILURE() << std::hex << "handle 0x" << handle << " " << name
                          << ": the record cannot be read";
            continue;
        }
        // A reference into `record`: each read moves the same streams forward, and the position
        // they reach is measured further down.
        DwgStreamSet& streams = record->streams;
        (void)dwg_read_object_common(streams, found->raw_type);
        // Must follow the common data read, whose result is dropped because it is called only to
        // bring the streams to the first field of the class's own data.
        auto data = decode_named_class_object(streams, name, reader.family, reader.version);
        // An empty result leaves the record out of the map, so its absence shows only where a test
        // asks for its handle or counts its kind.
        if (!data) continue;
        // From AC1021 on, strings sit in a stream of their own behind the other fields, so the
        // fields must stop where that stream starts. Earlier versions keep strings among the
        // fields, which then run to the end of the main data.
        const std::int64_t main_end = streams.header.version >= DwgVersion::AC1021
                                          ? streams.header.string_stream_start_bit
                                          : streams.header.main_data_end_bit;
        // Signed, so that reading too far shows as a negative rest: an end at bit 1000 and a
        // position of 1003 give -3.
        const auto position = static_cast<std::int64_t>(dwg_bit_position(streams.main));
        out.emplace(handle, Decoded{name, std::move(*data), main_end - position});
    }
    return out;
}

// Gathers its figures over the whole corpus before judging them, so one bad record does not hide
// the others and the printed report covers every name met.
TEST(DwgNamedClassCorpus, NoRecordReadsPastItsMainData) {
    CAD_REQUIRE_CORPUS(root);
    struct Row {
        std::size_t records = 0;
        // The two limits start at the opposite extremes, so the first record of a name sets both.
        std::int64_t min_left = INT64_MAX;
        std::int64_t max_left = INT64_MIN;
    };
    std::map<std::string, Row> rows;
    std::size_t failures = 0;
    for (const auto& relative : test::supported_corpus_dwgs(root)) {
        SCOPED_TRACE(relative);
        DwgVersion version{};
        for (const auto& [handle, d] : decode_file(root / relative, version)) {
            Row& row = rows[d.name];
            ++row.records;
            row.min_left = std::min(row.min_left, d.bits_left);
            row.max_left = std::max(row.max_left, d.bits_left);
            // In AC1015 to AC1018 the main data ends within the byte of its last field; the document
            // options of an application keep their data after the version, which alone is read.
            const bool whole_bytes = version >= DwgVersion::AC1015 && version <= DwgVersion::AC1018 &&
                                     d.name != "CSACDOCUMENTOPTIONS";
            // A rest of 7 bits passes in AC1015 to AC1018 and 8 fails, while in other versions
            // only a negative rest fails. The counter goes up only for a failing record, because
            // it stands last in the condition; the first nine are described and later ones show
            // only in the total.
            if ((d.bits_left < 0 || (whole_bytes && d.bits_left >= 8)) && ++failures < 10)
                ADD_FAILURE() << std::hex << "handle 0x" << handle << " " << d.name << std::dec << " leaves "
                              << d.bits_left << " bits";
        }
    }
    std::ostringstream report;
    for (const auto& [name, row] : rows)
        report << name << ": records " << row.records << ", bits left " << row.min_left << ".."
               << row.max_left << "\n";
    std::cout << report.str();
    // Zero failures would also hold if nothing had been decoded, so the loop after this asks for
    // at least one record of each kind. Indexing `rows` with a name never met makes an empty row,
    // which then fails with a count of 0.
    EXPECT_EQ(failures, 0u);
    // The kinds the corpus holds.
    for (const char* name :
         {"ACDBSECTIONVIEWSTYLE", "ACDBDETAILVIEWSTYLE", "SUN", "DATATABLE", "CSACDOCUMENTOPTIONS"})
        EXPECT_GT(rows[name].records, 0u) << name;
}

// Null both when the handle is absent and when its record is of another kind. The pointer leads
// into `records`, so the map has to be kept in a variable for as long as the result is used.
template <class T>
const T* kind_at(const std::map<Handle, Decoded>& records, Handle handle) {
    const auto it = records.find(handle);
    return it == records.end() ? nullptr : std::get_if<T>(&it->second.data);
}

TEST(DwgNamedClassCorpus, SunAndViewStylesOfTheExamples) {
    CAD_REQUIRE_CORPUS(root);
    for (const char* relative : {"example_2000.dwg", "example_2004.dwg", "example_2007.dwg",
                                 "example_2010.dwg", "example_2013.dwg", "example_2018.dwg"}) {
        SCOPED_TRACE(relative);
        DwgVersion version{};
        const auto records = decode_file(root / relative, version);
        // The 2000 and 2004 examples are below AC1021 and are asked only for the two view styles.
        if (version >= DwgVersion::AC1021) {
            const auto* sun = kind_at<Sun>(records, 0x761);
            ASSERT_NE(sun, nullptr);
            EXPECT_EQ(sun->version, 1);
            EXPECT_TRUE(sun->status);
            EXPECT_EQ(sun->intensity, 1.0);
            EXPECT_EQ(sun->julian_day, 2458383);
            EXPECT_EQ(sun->time, 54000000);
            EXPECT_EQ(sun->shadow_map_size, 256);
            EXPECT_EQ(sun->shadow_softness, 1);
        }
        // The same handles serve for all six examples, so one set of expected values checks the
        // decoding of every version in the list.
        const auto* section = kind_at<SectionViewStyle>(records, 0x2B1);
        ASSERT_NE(section, nullptr);
        EXPECT_EQ(section->common.text3_1, "Metric50");
        EXPECT_EQ(section->int90[0], 102);     // S2
        EXPECT_EQ(section->real40[0], 5.0);    // S5
        EXPECT_EQ(section->real40[2], 10.0);   // S11
        EXPECT_EQ(section->handle340[1], 0u);  // S6
        EXPECT_EQ(section->handle340[2], 0u);  // S7
        const SectionViewStyleSettings kept = section_view_style_settings(*section);
        EXPECT_TRUE(kept.handles_unset);
        const auto* detail = kind_at<DetailViewStyle>(records, 0x2B3);
        ASSERT_NE(detail, nullptr);
        EXPECT_EQ(detail->common.text3_1, "Metric50");
        EXPECT_EQ(detail->int90[0], 3);  // D2
    }
    // Needed only as the output argument of decode_file; the checks below do not depend on it.
    DwgVersion version{};
    const auto leader = decode_file(root / "2018/Leader.dwg", version);
    const auto* section = kind_at<SectionViewStyle>(leader, 0x1AA);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->common.text3_1, "Imperial24");
    EXPECT_EQ(section->int90[0], 78);
    EXPECT_EQ(section->real40[0], 0.24);
    EXPECT_EQ(section->real40[2], 0.48);

    const auto polyline = decode_file(root / "2000/PolyLine2D.dwg", version);
    std::size_t options = 0;
    // Each test yields a bool that adds 0 or 1, so this counts the records of that kind.
    for (const auto& [handle, d] : polyline)
        options += std::holds_alternative<CsacDocumentOptions>(d.data);
    EXPECT_EQ(options, 1u);
}

// Colours aside (the DXF form gives a colour number and a true colour where the DWG gives its
// own form), the object cells of data tables, which the DXF reader does not keep, and the display
// name of a view style, which a DWG stores from AC1032 on only, the records agree with the twins'.
void forget_what_the_twin_lacks(AuxiliaryData& data, DwgVersion version) {
    // Both sides of a comparison go through this with the version of the DWG, so a cleared field
    // is equal whatever either file held. From AC1032 on the name stays and is compared.
    const auto forget_display_name = [&](ModelDocViewStyleCommon& common) {
        if (version < DwgVersion::AC1032) common.text300_1.clear();
    };
    if (auto* s = std::get_if<Sun>(&data)) s->colour = {};
    if (auto* s = std::get_if<SectionViewStyle>(&data)) {
        s->colour62 = {};
        forget_display_name(s->common);
    }
    if (auto* s = std::get_if<DetailViewStyle>(&data)) {
        s->colour62 = {};
        forget_display_name(s->common);
    }
    // Only the handle of each cell is reset; the columns and the cells' other values still have to
    // match.
    if (auto* s = std::get_if<DataTable>(&data))
        for (auto& column : s->columns)
            for (auto& cell : column.cells)
                cell.handle360 = 0;
}

// The values of a view style, for a failure message.
template <std::size_t N, class T>
void put(std::ostream& out, const char* what, const std::array<T, N>& values) {
    out << what << ":";
    for (const auto& v : values)
        out << " " << v;
    out << "\n";
}

std::string describe(const AuxiliaryData& data) {
    std::ostringstream out;
    // Generic because the two view styles are separate types that share these member names; what
    // only one of them has is printed after the call.
    const auto style = [&](const auto& s) {
        out << s.common.short70_1 << " " << s.common.text3_1 << " " << s.common.bool290_1 << " "
            << s.common.text300_1 << " " << s.common.int90_1 << " / " << s.short70_1 << "\n";
        put(out, "int90", s.int90);
        put(out, "real40", s.real40);
        put(out, "handle340", s.handle340);
        put(out, "text300", s.text300);
    };
    if (const auto* s = std::get_if<SectionViewStyle>(&data)) {
        style(*s);
        out << "flags " << s->bool290_1 << " " << s->bool290_2 << ", list";
        for (const double x : s->real_list)
            out << " " << x;
    }
    if (const auto* s = std::get_if<DetailViewStyle>(&data)) {
        style(*s);
        put(out, "byte280", s->byte280);
    }
    // Empty for a sun or a data table, whose failures are then told apart by the handle and name
    // in the message alone.
    return out.str();
}

TEST(DwgNamedClassCorpus, RecordsAgreeWithTheDxfTwins) {
    CAD_REQUIRE_CORPUS(root);
    std::size_t compared = 0;
    for (const char* relative :
         {"example_2000.dwg", "example_2004.dwg", "example_2007.dwg", "example_2010.dwg", "example_2013.dwg",
          "example_2018.dwg", "2018/Leader.dwg", "2000/Leader.dwg"}) {
        const std::filesystem::path path = root / relative;
        // A drawing that is absent or has no twin is skipped, so the count at the end is what
        // keeps the test from passing with nothing compared.
        if (!std::filesystem::exists(path) || !test::dwg_twin_path(path)) continue;
        SCOPED_TRACE(relative);
        DwgVersion version{};
        const auto records = decode_file(path, version);
        const auto pair = test::read_dwg_twin_pair(path);
        ASSERT_TRUE(pair);
        for (const auto& [handle, d] : records) {
            // Handles the twin lacks, or holds as something other than an auxiliary object, are
            // passed over and do not fail.
            const DocObject* theirs = pair->dxf.objects.find(handle);
            const auto* aux = theirs ? std::get_if<AuxiliaryObject>(&theirs->as_variant()) : nullptr;
            if (!aux) continue;
            const bool checked =
                std::holds_alternative<Sun>(d.data) || std::holds_alternative<SectionViewStyle>(d.data) ||
                std::holds_alternative<DetailViewStyle>(d.data) || std::holds_alternative<DataTable>(d.data);
            if (!checked) continue;
            // Copies, because the steps below erase fields before the comparison and `d` is const.
            AuxiliaryData ours = d.data;
            AuxiliaryData twin = *aux->data;
            forget_what_the_twin_lacks(ours, version);
            forget_what_the_twin_lacks(twin, version);
            // The angles of a section view style are written to the DXF form with 16 digits.
            auto* our_style = std::get_if<SectionViewStyle>(&ours);
            auto* twin_style = std::get_if<SectionViewStyle>(&twin);
            // When only one side is a section view style the lists are left alone, and the
            // comparison below fails on the differing kinds.
            if (our_style && twin_style) {
                EXPECT_EQ(our_style->real_list.size(), twin_style->real_list.size());
                // Stops at the shorter list, since a difference in length is reported above
                // without ending the test.
                for (std::size_t i = 0; i < our_style->real_list.size() && i < twin_style->real_list.size();
                     ++i)
                    EXPECT_TRUE(test::twin_values_agree(our_style->real_list[i], twin_style->real_list[i]));
                // Takes the angles out once they have been compared with a tolerance; left in,
                // their rounded last digits would fail the exact comparison of the whole record.
                our_style->real_list.clear();
                twin_style->real_list.clear();
            }
            ++compared;
            EXPECT_TRUE(ours == twin) << std::hex << "handle 0x" << handle << " " << d.name << std::dec
                                      << "\nDWG " << describe(ours) << "\nDXF " << describe(twin);
        }
    }
    EXPECT_GT(compared, 0u);
}

}  // namespace
}  // namespace cad
