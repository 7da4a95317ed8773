// Class names to type codes, the catalogue entry of a handle, the common object handles and the
// bounded runs of doubles.

#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/type_codes.h"
#include "tests/dwg/record_frame.h"

namespace cad {
namespace {

using test::Bytes;
using test::DwgRecordWriter;
using test::DwgStreamWriter;

// Turns small inputs built in memory into type codes, catalogue results, handles and doubles, and
// compares them with values worked out by hand. The tests share no state. The name tables go
// straight to the lookup, while the catalogue test first has section() lay records into one byte
// run and note their offsets. The last two tests write a bit stream and read it back, including
// counts larger than the data can hold. Negative codes are compared in their wrapped form: neg(-1)
// is 65535 and neg(-28) is 65508.
constexpr DwgTypeCode neg(int code) {
    return static_cast<DwgTypeCode>(code + 0x10000);
}

TEST(DwgTypeCodes, EveryListedNameGivesItsCode) {
    // Several codes have two spellings, such as GEODATA and ACDBGEODATA for 131. Each spelling
    // needs its own row, because the lookup compares whole names and does not strip a prefix.
    const std::pair<const char*, DwgTypeCode> cases[] = {
        {"MPOLYGON", neg(-28)},
        {"POINTCLOUDEX", neg(-27)},
        {"ACDBPOINTCLOUDEX", neg(-27)},
        {"POINTCLOUD", neg(-26)},
        {"ACDBPOINTCLOUD", neg(-26)},
        {"COORDINATION_MODEL", neg(-25)},
        {"NAVISWORKSMODEL", neg(-25)},
        {"GEOPOSITIONMARKER", neg(-24)},
        {"POSITIONMARKER", neg(-24)},
        {"RTEXT", neg(-23)},
        {"ARCALIGNEDTEXT", neg(-22)},
        {"SECTIONOBJECT", neg(-21)},
        {"CAMERA", neg(-20)},
        {"LARGE_RADIAL_DIMENSION", neg(-19)},
        {"ARC_DIMENSION", neg(-18)},
        {"LIGHT", neg(-17)},
        {"ACAD_TABLE", neg(-16)},
        {"HELIX", neg(-15)},
        {"DGNUNDERLAY", neg(-14)},
        {"DWFUNDERLAY", neg(-13)},
        {"PDFUNDERLAY", neg(-12)},
        {"NURBSURFACE", neg(-11)},
        {"SWEPTSURFACE", neg(-10)},
        {"REVOLVEDSURFACE", neg(-9)},
        {"LOFTEDSURFACE", neg(-8)},
        {"EXTRUDEDSURFACE", neg(-7)},
        {"PLANESURFACE", neg(-6)},
        {"SURFACE", neg(-5)},
        {"WIPEOUT", neg(-4)},
        {"MULTILEADER", neg(-3)},
        {"MESH", neg(-2)},
        {"IMAGE", neg(-1)},
        {"ACDBVIEWREPBLOCKREFERENCE", 7},
        {"OLE2FRAME", 74},
        {"LONG_TRANSACTION", 76},
        {"LWPOLYLINE", 77},
        {"HATCH", 78},
        {"XRECORD", 79},
        {"ACDBPLACEHOLDER", 80},
        {"LAYOUT", 82},
        {"TABLECONTENT", 105},
        {"TABLESTYLE", 106},
        {"ACDBDICTIONARYWDFLT", 120},
        {"DICTIONARYVAR", 121},
        {"PLOTSETTINGS", 122},
        {"MLEADERSTYLE", 123},
        {"IMAGEDEF", 124},
        {"IMAGEDEF_REACTOR", 125},
        {"SCALE", 126},
        {"SORTENTSTABLE", 127},
        {"RASTERVARIABLES", 128},
        {"DBCOLOR", 129},
        {"WIPEOUTVARIABLES", 130},
        {"GEODATA", 131},
        {"ACDBGEODATA", 131},
        {"BLOCKVISIBILITYPARAMETER", 132},
        {"BLOCKREPRESENTATION", 133},
        {"ACDB_BLOCKREPRESENTATION_DATA", 133},
        {"SPATIAL_FILTER", 134},
        {"SPATIALFILTER", 134},
        {"PDFDEFINITION", 135},
        {"DWFDEFINITION", 136},
        {"DGNDEFINITION", 137},
        {"FIELD", 138},
        {"ACDBFIELD", 138},
        {"FIELDLIST", 139},
        {"ACDBFIELDLIST", 139},
        {"VISUALSTYLE", 140},
        {"MATERIAL", 141},
        {"OBJECT_PTR", 142},
        {"ACAD_PROXY_ENTITY", 498},
        {"ACAD_PROXY_OBJECT", 499},
    };
    // Pins the size of the table, so a row lost or added by accident shows up here. It says
    // nothing about names the lookup knows but the table lacks.
    EXPECT_EQ(std::size(cases), 72u);
    for (const auto& [name, code] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(dwg_type_code_for_class_name(name), code);
    }
}

TEST(DwgTypeCodes, NamesAreUpperCasedInFullAndComparedWhole) {
    // Two rows need Unicode case mapping instead of an ASCII shift: the dotless i is two bytes
    // that become one letter, and the ligature becomes two letters. The ligature literal is split
    // because the "e" of "eld" is a hex digit and would otherwise be read as part of the \x81
    // escape. Surrounding spaces are not trimmed, and neither a prefix such as "MES" nor a longer
    // name matches.
    const std::pair<std::string, std::optional<DwgTypeCode>> cases[] = {
        {"mesh", neg(-2)},
        {"Mesh", neg(-2)},
        {"\xC4\xB1mage", neg(-1)},  // dotless ı upper-cases to I
        {"\xEF\xAC\x81"
         "eld",
         138},  // the ligature ﬁ upper-cases to FI
        {"ACAD_PROXY_OBJECT_WRAPPER", std::nullopt},
        {"DICTIONARY", std::nullopt},
        {"GROUP", std::nullopt},
        {"MLINESTYLE", std::nullopt},
        {"VBA_PROJECT", std::nullopt},
        {"MESH ", std::nullopt},
        {" MESH", std::nullopt},
        {"", std::nullopt},
        {"MES", std::nullopt},
        {std::string(1 << 20, 'A'), std::nullopt},
    };
    for (const auto& [name, code] : cases) {
        // Cuts the trace to 40 characters, or a failure on the name of 1,048,576 letters would
        // print it in full.
        SCOPED_TRACE(name.substr(0, 40));
        EXPECT_EQ(dwg_type_code_for_class_name(name), code);
    }
}

TEST(DwgTypeCodes, ClassCodeMapTakesNamedClassesFrom500) {
    ClassRegistry classes;
    auto add = [&](const char* name, std::int16_t number) {
        ClassRecord record;
        record.dxf_name = name;
        record.class_number = number;
        classes.records.push_back(record);
    };
    add("XRECORD", 500);
    // Mixed case on purpose: the map must upper-case the name as the single lookup does, giving
    // 501 the code 127.
    add("SortEntsTable", 501);
    // The number is in range but the name has no code, so 502 must be left out of the map and not
    // stored with some default.
    add("DICTIONARY", 502);
    add("LAYOUT", 499);  // below the class numbers: never mapped
    const DwgClassCodeMap map = dwg_class_code_map(classes);
    EXPECT_EQ(map, (DwgClassCodeMap{{500, 79}, {501, 127}}));
}

// An object section holding records of the given stored types one after the other, with the
// object map pointing at them.
struct Section {
    // Held through a pointer, so the reader keeps its address when the Section is moved.
    std::unique_ptr<DwgObjectReader> reader;
};

// Entries in extra stay in the map beside the real records, which is how a test plants offsets
// that lead nowhere. A handle that is also in records gets its real offset, since the loop assigns
// over it.
Section section(const std::vector<std::pair<Handle, std::uint16_t>>& records, DwgObjectMap extra = {}) {
    Bytes bytes;
    DwgObjectMap map = std::move(extra);
    for (const auto& [handle, type] : records) {
        DwgRecordWriter rw(DwgVersion::AC1018);
        rw.streams.main.h(0, handle).bs(0);
        // Must be taken before the record is appended: the size so far is where this record
        // starts, so the first one gets offset 0.
        map[handle] = static_cast<std::int64_t>(bytes.size());
        const Bytes record = rw.build(type);
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    Section s;
    s.reader = std::make_unique<DwgObjectReader>(
        dwg_object_reader_new(bytes, DwgVersion::AC1018, std::move(map), platform::TextEncoding::Windows1252)
            .value());
    return s;
}

TEST(DwgCatalog, EntryForAHandle) {
    DwgObjectMap extra;
    extra[0x90] = -1;
    extra[0x91] = 1'000'000;  // past the section
    const Section s = section({{0x10, 51}, {0x11, 510}, {0x12, 500}, {0x13, 0x1F4}}, extra);
    const DwgClassCodeMap codes{{500, 79}};
    // The last two numbers of a found entry are the stored type and the resolved code. A stored 51
    // stays 51, 510 has no entry in codes and stays 510, and 500 is mapped to 79. Offsets come
    // from the reader's own map, as they depend on how long the written records are.
    const std::pair<Handle, DwgCatalogLookup> cases[] = {
        {0x77, DwgCatalogNoOffset{0x77}},
        {0x90, DwgCatalogNegativeOffset{0x90, -1}},
        {0x91, DwgCatalogTypeUnreadable{0x91, 1'000'000}},
        {0x10, DwgCatalogFound{0x10, s.reader->object_map.at(0x10), 51, 51}},
        {0x11, DwgCatalogFound{0x11, s.reader->object_map.at(0x11), 510, 510}},
        {0x12, DwgCatalogFound{0x12, s.reader->object_map.at(0x12), 500, 79}},
    };
    for (const auto& [handle, expected] : cases) {
        SCOPED_TRACE(handle);
        // Compares variants, so the kind of result has to match as well as its numbers.
        EXPECT_EQ(dwg_catalog_entry_for(*s.reader, codes, handle), expected);
    }
}

TEST(DwgCommonObjectHandles, OwnerReactorsDictionaryAndOneMore) {
    struct Case {
        const char* name;
        DwgVersion version;
        std::uint32_t reactors;
        bool absent;
        std::vector<Handle> written;  // after the owner 0x21
        std::vector<Handle> expected_reactors;
        std::optional<Handle> xdictionary;
        Handle further;
    };
    const Case cases[] = {
        {"handle stream, two reactors and a dictionary",
         DwgVersion::AC1018,
         2,
         false,
         {0x31, 0x32, 0x40, 0x50},
         {0x31, 0x32},
         0x40,
         0x50},
        {"dictionary absent", DwgVersion::AC1018, 1, true, {0x31, 0x50}, {0x31}, std::nullopt, 0x50},
        // Two 16-bit handles left: at most four reactors, zeros past the data.
        {"a reactor count beyond the stream",
         DwgVersion::AC1018,
         1000000,
         true,
         {0x31, 0x32},
         {0x31, 0x32, 0, 0},
         std::nullopt,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = test::record_frame(c.version, [&](DwgStreamWriter& s) {
            s.handles.h(4, 0x21);
            for (const Handle h : c.written)
                s.handles.h(4, h);
        });
        ObjectCommon common;
        common.handle = 0x99;
        // Reads in a fixed order: owner, reactors, the dictionary unless it is absent, then one
        // more handle, which is returned. The large count is cut by the least size of a handle, 8
        // bits: after the owner 32 bits are left, and 32 / 8 gives four reactors.
        const Handle further = read_common_object_handles(f.streams(), common, c.reactors, c.absent);
        // The record's own handle was set beforehand and must survive, since the call fills in the
        // other fields only.
        EXPECT_EQ(common.handle, 0x99u);
        EXPECT_EQ(common.owner, 0x21u);
        EXPECT_EQ(common.reactors, c.expected_reactors);
        EXPECT_EQ(common.xdictionary, c.xdictionary);
        EXPECT_EQ(further, c.further);
    }
    // Without a handle stream the handles come from the main stream.
    test::DwgBitWriter main(DwgVersion::AC1015);
    main.h(4, 0x21).h(4, 0x31).h(3, 0x40).h(4, 0x50);
    DwgStreamSet set;
    const Bytes bytes = main.bytes();
    set.main = dwg_bit_reader_view(bytes, DwgVersion::AC1015, platform::TextEncoding::Windows1252);
    // No record header was parsed here, so the version has to be set by hand.
    set.header.version = DwgVersion::AC1015;
    ObjectCommon common;
    EXPECT_EQ(read_common_object_handles(set, common, 1, false), 0x50u);
    // The handle stays at its default of 0, because nothing in this stream supplies it.
    EXPECT_EQ(common, (ObjectCommon{0, 0x21, {0x31}, 0x40}));
}

TEST(DwgBdRun, ReadsTheRangeWithinTheStream) {
    struct Case {
        // A half-open range: 0 to 3 gives three values, while 4 to 4 and the reversed 5 to 3 give
        // none.
        std::int32_t first, last;
        int written;
        std::size_t expected;  // values returned
    };
    // A BD of 1.5 takes 66 bits; the run reads at most (bits left) / 2 values, zeros past the data.
    const Case cases[] = {
        {0, 3, 3, 3},
        {5, 3, 3, 0},
        {4, 4, 1, 0},
        {0, 1'000'000, 2, 68},                 // 17 bytes
        {-2147483647 - 1, 2147483647, 1, 36},  // 9 bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last);
        test::DwgBitWriter w(DwgVersion::AC1018);
        for (int i = 0; i < c.written; ++i)
            w.bd(1.5 + i);
        const Bytes bytes = w.bytes();
        DwgStreamSet set;
        set.main = dwg_bit_reader_view(bytes, DwgVersion::AC1018, platform::TextEncoding::Windows1252);
        const std::vector<double> values = read_bd_run(set, c.first, c.last);
        ASSERT_EQ(values.size(), c.expected);
        for (std::size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ(values[i],
                      i < static_cast<std::size_t>(c.written) ? 1.5 + static_cast<double>(i) : 0.0);
        // An empty range must leave the reader where it was, or the fields after it would be read
        // from the wrong bit.
        if (c.expected == 0) {
            EXPECT_EQ(dwg_bit_position(set.main), 0u);
        }
    }
}

}  // namespace
}  // namespace cad
