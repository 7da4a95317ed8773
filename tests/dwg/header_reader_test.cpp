// The header variables section: its frame, and the variable sequence of every version written
// from the transcription of the layout the writers share (names looked up in the model's table of
// DXF variables), each value distinct.

#include "core/dwg/header_reader.h"

#include <cmath>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/dwg_bit_writer.h"
#include "tests/support/dwg_header_layout.h"

namespace cad {
namespace {

using test::Bytes;
using test::DwgBitWriter;
using test::DwgStreamWriter;

using test::ALL_DWG_VERSIONS;

using test::dwg_header_handle_fields;
using test::dwg_header_row_stored;
using test::DwgHeaderRow;

// The flag word the layout test writes: line-weight index 5, end caps 2, join style 1, line-weight
// display off, external edit on, extended names, OLE start-up.
constexpr std::uint32_t FLAG_WORD = 5 | (2u << 5) | (1u << 7) | (1u << 9) | (1u << 11) | (1u << 14);

// What one value was written as, to check against the field.
struct Written {
    // A name starting with '@' is looked up among the plain handle fields, any other name in the
    // table of variables, and an empty one is not checked.
    std::string name;
    // The storage code decides which of the members below is filled; the others keep their zero
    // defaults.
    std::string code;
    std::int64_t integer = 0;
    // Holds plain reals as well as dates, the latter in days with the time as a fraction.
    double real = 0;
    std::string text;
    Point2 p2;
    Point3 p3;
    EntityColor color;
    Handle handle = 0;
};

// Writes every value the version stores, each distinct, and records what was written.
std::vector<Written> write_layout(DwgStreamWriter& s) {
    std::vector<Written> written;
    const DwgVersion v = s.version;
    // Counts only the rows this version stores, so the same variable can get different values in
    // different versions. It is raised before use and so starts at 1.
    int k = 0;
    for (const DwgHeaderRow& value : test::dwg_header_rows()) {
        if (!dwg_header_row_stored(value.when, v)) continue;
        ++k;
        Written w;
        w.name = value.name;
        w.code = value.code;
        // Copied into a string so that the comparisons below compare text and not pointers.
        const std::string code = value.code;
        if (code == "B") {
            // A bit has only two values, so neighbouring rows alternate: true for odd k, false for
            // even k.
            w.integer = k % 2;
            s.main.b(w.integer != 0);
        } else if (code == "BS") {
            // Values above 256 do not fit the short forms of a BS, so the full 16 bits are
            // exercised.
            w.integer = 1000 + k;
            s.main.bs(static_cast<std::uint16_t>(w.integer));
        } else if (code == "BSLOW") {
            // Only the low byte is expected back: 0x12E is written and 0x2E recorded.
            w.integer = 0x2E;
            s.main.bs(0x12E);
        } else if (code == "BL") {
            // Needs more than 16 bits, so a field read as a short would not match.
            w.integer = 100000 + k;
            s.main.bl(static_cast<std::uint32_t>(w.integer));
        } else if (code == "BLL") {
            // 0x10000000000 is 2 to the 40th, so a value cut to 32 bits would leave only k and
            // fail.
            w.integer = 0x10000000000LL + k;
            s.main.bll(static_cast<std::uint64_t>(w.integer));
        } else if (code == "RC") {
            // Stays within 1 to 200, so it fits a byte and is never zero; k = 200 wraps back to 1.
            w.integer = 1 + k % 200;
            s.main.rc(static_cast<std::uint8_t>(w.integer));
        } else if (code == "BD") {
            // A quarter is exact in binary, so the value can be compared with EXPECT_EQ. It is
            // also never 0.0 or 1.0, which a BD stores without the double.
            w.real = k + 0.25;
            s.main.bd(w.real);
        } else if (code == "DATE") {
            // A date is a day number and milliseconds: 43200000 of the day's 86400000 is half a
            // day, so k = 3 gives 3.5.
            w.real = k + 0.5;
            s.main.bl(static_cast<std::uint32_t>(k)).bl(43200000);
        } else if (code == "2RD") {
            // The coordinates differ in sign, so swapped ones are noticed.
            w.p2 = {static_cast<double>(k), -static_cast<double>(k)};
            s.main.rd2(w.p2.x, w.p2.y);
        } else if (code == "3BD") {
            w.p3 = {static_cast<double>(k), k + 0.5, -static_cast<double>(k)};
            s.main.bd3(w.p3.x, w.p3.y, w.p3.z);
        } else if (code == "T") {
            w.text = "t" + std::to_string(k);
            s.t(w.text);
        } else if (code == "CMC") {
            // Before AC1018 a colour is an index, kept here within 1 to 250. From AC1018 on it is
            // a word whose low three bytes are red, green and blue: k = 300 is 0x12C and gives
            // rgb(0, 1, 44).
            if (v < DwgVersion::AC1018) {
                w.color = EntityColor::index(static_cast<std::uint8_t>(1 + k % 250));
                s.main.cmc_index(static_cast<std::int16_t>(1 + k % 250));
            } else {
                w.color =
                    EntityColor::rgb(0, static_cast<std::uint8_t>(k >> 8), static_cast<std::uint8_t>(k));
                s.main.cmc_word(0xC2000000u | static_cast<std::uint32_t>(k));
            }
        } else if (code == "H") {
            // Goes through the stream set, which puts it in the handle stream where the version
            // has one.
            w.handle = 0x1000 + k;
            s.h(5, w.handle);
        } else if (code == "HMAIN") {
            // This handle is written to the main stream in every version. It still takes a k of
            // its own, which is why $HANDSEED and the next stored handle differ by 1.
            w.handle = 0x1000 + k;
            s.main.h(0, w.handle);
        } else if (code == "FLAGS") {
            // Nothing is recorded in `Written` for this row; the tests check the separate fields
            // decoded from the word themselves.
            s.main.bl(FLAG_WORD);
        } else if (code == "CEPSN") {
            // The value 3 brings a handle with it. Leaving the handle out would shift every later
            // one in the stream. Only the 3 is recorded, so 0x77 is not compared.
            w.integer = 3;
            s.main.bs(3);
            s.h(5, 0x77);
        }
        // The order is the stored order, which DimensionTextsMoveWithTheVersion relies on when it
        // compares positions.
        written.push_back(w);
    }
    return written;
}

// Finds the member the row belongs to through a pointer-to-member table and compares it with what
// was written. A failed ASSERT leaves only this function, so the caller goes on with the next
// value.
void check_value(const DwgHeaderVariables& vars, const Written& w) {
    SCOPED_TRACE(w.name);
    if (w.name.empty()) return;
    if (w.name[0] == '@') {
        const auto it = dwg_header_handle_fields().find(w.name);
        ASSERT_NE(it, dwg_header_handle_fields().end());
        EXPECT_EQ(vars.*(it->second), w.handle);
        return;
    }
    const HeaderVariableDef* entry = find_header_variable(w.name);
    ASSERT_NE(entry, nullptr);
    // The first field pointer that is set tells the member's type and so which part of `Written`
    // to compare.
    if (entry->bool_field) {
        EXPECT_EQ(vars.*(entry->bool_field), w.integer != 0);
    } else if (entry->short_field) {
        // `Written::integer` is 64 bits wide and is narrowed to the field's width before the
        // comparison.
        EXPECT_EQ(vars.*(entry->short_field), static_cast<std::int16_t>(w.integer));
    } else if (entry->long_field) {
        EXPECT_EQ(vars.*(entry->long_field), static_cast<std::int32_t>(w.integer));
    } else if (entry->wide_field) {
        EXPECT_EQ(vars.*(entry->wide_field), w.integer);
    } else if (entry->real_field) {
        EXPECT_EQ(vars.*(entry->real_field), w.real);
    } else if (entry->text_field) {
        EXPECT_EQ(vars.*(entry->text_field), w.text);
    } else if (entry->color_field) {
        EXPECT_EQ(vars.*(entry->color_field), w.color);
    } else if (entry->point2_field) {
        EXPECT_EQ(vars.*(entry->point2_field), w.p2);
    } else if (entry->point3_field) {
        EXPECT_EQ(vars.*(entry->point3_field), w.p3);
    } else if (entry->handle_field) {
        EXPECT_EQ(vars.*(entry->handle_field), w.handle);
    } else {
        // An entry without any field pointer has to fail here; otherwise its row would pass
        // unchecked.
        ADD_FAILURE() << "no field";
    }
}

// `maintenance` matters for where the data starts, which DataOffsetFollowsVersionAndMaintenance
// covers; the other tests leave it at 0.
Result<DwgHeaderVariables> read_section(const Bytes& section, DwgVersion v, int maintenance = 0) {
    return dwg_read_header_section(section, v, maintenance, platform::TextEncoding::Windows1252);
}

TEST(DwgHeader, EveryVersionReadsEveryRowIntoItsField) {
    for (DwgVersion v : ALL_DWG_VERSIONS) {
        SCOPED_TRACE(dwg_version_name(v));
        // Before AC1021 texts and handles share the main stream with the other values; from AC1021
        // on each has a stream of its own. The second argument makes that choice.
        DwgStreamWriter s(v, v < DwgVersion::AC1021);
        const std::vector<Written> written = write_layout(s);
        // Anything after the last row is not read.
        s.main.bs(0x4444).bs(0x5555);
        const Bytes section = test::dwg_header_section(v, 0, test::dwg_header_data(s));
        const Result<DwgHeaderVariables> vars = read_section(section, v);
        ASSERT_TRUE(vars.has_value()) << vars.error().text;
        for (const Written& w : written)
            check_value(*vars, w);
        // The flag word is checked from AC1015 on. Its bit 9 works in reverse: set, it turns
        // line-weight display off. External edit is on although the word sets no bit for it.
        if (v >= DwgVersion::AC1015) {
            EXPECT_EQ(vars->celweight, 18);  // index 5 of the standard weights
            EXPECT_EQ(vars->endcaps, 2);
            EXPECT_EQ(vars->joinstyle, 1);
            EXPECT_FALSE(vars->lwdisplay);
            EXPECT_TRUE(vars->xedit);
            EXPECT_TRUE(vars->extnames);
            EXPECT_FALSE(vars->pstylemode);
            EXPECT_TRUE(vars->olestartup);
        }
    }
}

// The reader ends exactly where the layout ends, in each stream.
TEST(DwgHeader, ReadingEndsWithTheLayout) {
    for (DwgVersion v : ALL_DWG_VERSIONS) {
        SCOPED_TRACE(dwg_version_name(v));
        DwgStreamWriter s(v, v < DwgVersion::AC1021);
        write_layout(s);
        // A marker right behind the last row. It takes 18 bits: a two-bit prefix and the 16 bits
        // of the value.
        s.main.bs(0x4444);
        const Bytes data = test::dwg_header_data(s);
        DwgStreamSet streams = dwg_header_stream_set_new(data, v, platform::TextEncoding::Windows1252);
        // The writer's size includes the marker, so its 18 bits are taken off to get the end of
        // the last row.
        std::uint64_t main_end = s.main.bit_size() - 18;
        if (v >= DwgVersion::AC1021) {
            // From AC1021 on the data opens with a 32-bit size in bits. It has to be read first,
            // because the split uses it to find the text and handle streams. The writer's main
            // stream does not count these bits, hence the 32 added below.
            const std::int64_t bit_size = dwg_read_raw_long(streams.main);
            dwg_header_stream_set_split(streams, bit_size);
            main_end += 32;
        }
        DwgHeaderVariables vars;
        // Called directly rather than through the section reader, so that the stream positions can
        // be inspected afterwards.
        dwg_read_header_variables(streams, v, vars);
        EXPECT_EQ(dwg_bit_position(streams.main), main_end);
        EXPECT_EQ(dwg_read_bit_short(streams.main), 0x4444);
        if (v >= DwgVersion::AC1021) {
            EXPECT_EQ(streams.text->text_bit_cursor, streams.text->string_stream_end_bit);
            // The handle stream starts where the main data ends, so its end is that bit plus the
            // number of handle bits written.
            EXPECT_EQ(dwg_bit_position(*streams.handles),
                      static_cast<std::uint64_t>(streams.header.main_data_end_bit) + s.handles.bit_size());
        }
    }
}

// The last row read in each version: AC1012 stops after the linetype handles of row 120.
TEST(DwgHeader, LastRowOfEachVersion) {
    // This test checks the layout table itself; no bytes are written or read.
    const std::map<DwgVersion, int> last_row = {
        {DwgVersion::AC1012, 120}, {DwgVersion::AC1014, 133}, {DwgVersion::AC1015, 133},
        {DwgVersion::AC1018, 134}, {DwgVersion::AC1021, 134}, {DwgVersion::AC1024, 134},
        {DwgVersion::AC1027, 134}, {DwgVersion::AC1032, 134},
    };
    for (const auto& [v, row] : last_row) {
        int last = 0;
        for (const DwgHeaderRow& value : test::dwg_header_rows())
            if (dwg_header_row_stored(value.when, v)) last = value.row;
        EXPECT_EQ(last, row) << dwg_version_name(v);
    }
}

TEST(DwgHeader, DimensionTextsMoveWithTheVersion) {
    for (DwgVersion v : {DwgVersion::AC1014, DwgVersion::AC1015}) {
        SCOPED_TRACE(dwg_version_name(v));
        DwgStreamWriter s(v, true);
        const std::vector<Written> written = write_layout(s);
        std::size_t dimpost = 0, dimscale = 0;
        for (std::size_t i = 0; i < written.size(); ++i) {
            if (written[i].name == "$DIMPOST") dimpost = i;
            if (written[i].name == "$DIMSCALE") dimscale = i;
        }
        // $DIMPOST comes before $DIMSCALE in AC1015 and after it in AC1014, so the comparison must
        // be true for the one and false for the other.
        EXPECT_EQ(dimpost < dimscale, v == DwgVersion::AC1015);
        const Result<DwgHeaderVariables> vars =
            read_section(test::dwg_header_section(v, 0, test::dwg_header_data(s)), v);
        ASSERT_TRUE(vars.has_value());
        EXPECT_EQ(vars->dimpost, written[dimpost].text);
        EXPECT_EQ(vars->dimscale, written[dimscale].real);
    }
}

TEST(DwgHeader, FlagWordDatesAndHandseed) {
    DwgStreamWriter s(DwgVersion::AC1021);
    write_layout(s);
    const Bytes data = test::dwg_header_data(s);
    const Result<DwgHeaderVariables> vars =
        read_section(test::dwg_header_section(DwgVersion::AC1021, 0, data), DwgVersion::AC1021);
    ASSERT_TRUE(vars.has_value());
    // $HANDSEED comes from the main stream, the other handles from the handle stream.
    EXPECT_GE(vars->handseed, 0x1000u);
    // The two rows follow each other and so got consecutive values. A handle taken from the wrong
    // stream would break the difference of 1.
    EXPECT_EQ(vars->current_layer_handle, vars->handseed + 1);
    // A date of day 2 and half a day.
    EXPECT_EQ(vars->tdcreate - std::floor(vars->tdcreate), 0.5);
}

TEST(DwgHeader, ZeroFlagWordAndEmptyData) {
    struct Case {
        DwgVersion version;
        EntityColor cecolor;
    };
    // With nothing but zeros to read, the colour depends on its encoding: index 0 is by block
    // before AC1018, while a zero word from AC1018 on is the RGB value 0, 0, 0.
    const Case cases[] = {{DwgVersion::AC1015, EntityColor::by_block()},
                          {DwgVersion::AC1018, EntityColor::rgb(0, 0, 0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(dwg_version_name(c.version));
        const Bytes section = test::dwg_header_section(c.version, 0, {});
        // The frame of an empty section is the start sentinel, a 4-byte size, a 2-byte checksum
        // and the end sentinel, 38 bytes in all.
        ASSERT_EQ(section.size(), 16u + 4 + 2 + 16);
        // Cut to 36 bytes, the shortest length the reader accepts; FrameErrors shows 35 being
        // refused. The variables then read as zeros.
        const Result<DwgHeaderVariables> vars =
            read_section(Bytes(section.begin(), section.begin() + 36), c.version);
        ASSERT_TRUE(vars.has_value());
        EXPECT_EQ(vars->cecolor, c.cecolor);
        EXPECT_EQ(vars->ltscale, 0.0);
        EXPECT_EQ(vars->treedepth, 0);
        EXPECT_EQ(vars->menu, "");
        EXPECT_EQ(vars->handseed, 0u);
        EXPECT_EQ(vars->block_control_handle, 0u);
        EXPECT_EQ(vars->extmin, (Point3{}));
        // A flag word of 0: line-weight display and external edit on, every other flag off.
        EXPECT_TRUE(vars->lwdisplay);
        EXPECT_TRUE(vars->xedit);
        EXPECT_FALSE(vars->extnames);
        EXPECT_FALSE(vars->pstylemode);
        EXPECT_FALSE(vars->olestartup);
        EXPECT_EQ(vars->celweight, 0);
    }
}

TEST(DwgHeader, DatesAreDayAndMilliseconds) {
    DwgStreamWriter s(DwgVersion::AC1015, true);
    for (const DwgHeaderRow& value : test::dwg_header_rows()) {
        // Row 41 is the first date, written by hand after the loop.
        if (value.row == 41) break;
        if (!dwg_header_row_stored(value.when, DwgVersion::AC1015)) continue;
        const std::string code = value.code;
        // Zero values up to the dates.
        if (code == "B") s.main.b(false);
        // The two-bit prefix 2 stands for zero in a BS, BL or BD, with no value bits after it.
        if (code == "BS" || code == "BL") s.main.bb(2);
        if (code == "BLL") s.main.b3(0);
        if (code == "BD") s.main.bb(2);
        if (code == "T") s.main.bs(0);
        // Codes without a line here write nothing, so a stored row of another kind before row 41
        // would need its own line or the date would be read from the wrong bits.
        if (code == "H") s.main.h(0, 0);
    }
    // 2 days and 43200000 / 86400000 of a day make 2.5. The data ends here, and the remaining
    // variables are read past it.
    s.main.bl(2).bl(43200000);
    const Result<DwgHeaderVariables> vars =
        read_section(test::dwg_header_section(DwgVersion::AC1015, 0, s.main.bytes()), DwgVersion::AC1015);
    ASSERT_TRUE(vars.has_value());
    EXPECT_EQ(vars->tdcreate, 2.5);
}

TEST(DwgHeader, DataOffsetFollowsVersionAndMaintenance) {
    struct Case {
        DwgVersion version;
        int maintenance;
        // Whether 4 extra bytes stand between the size and the data. AC1032 has them at
        // maintenance 0, AC1024 and AC1027 have them at 4 but not at 3, and AC1018 lacks them even
        // at 9.
        bool gap;
    };
    const Case cases[] = {
        {DwgVersion::AC1032, 0, true},  {DwgVersion::AC1024, 4, true},  {DwgVersion::AC1027, 4, true},
        {DwgVersion::AC1024, 3, false}, {DwgVersion::AC1027, 3, false}, {DwgVersion::AC1018, 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << dwg_version_name(c.version) << " " << c.maintenance);
        DwgStreamWriter s(c.version, c.version < DwgVersion::AC1021);
        write_layout(s);
        const Bytes data = test::dwg_header_data(s);
        Bytes section = test::dwg_header_section(c.version, c.gap ? 0 : 1, data);
        // Build the frame by hand so the test, not the writer, decides where the data starts.
        section = Bytes(section.begin(), section.begin() + 20);
        if (c.gap) section.insert(section.end(), {0xEE, 0xEE, 0xEE, 0xEE});
        section.insert(section.end(), data.begin(), data.end());
        // Room for the checksum and the end sentinel, 2 + 16 bytes. They are left zero and the
        // read still succeeds, so neither is compared.
        section.resize(section.size() + 18, 0);
        const Result<DwgHeaderVariables> vars = read_section(section, c.version, c.maintenance);
        ASSERT_TRUE(vars.has_value());
        // Reading from an offset 4 bytes out would misplace both handles, so these two checks are
        // enough to show where the data started.
        EXPECT_GE(vars->handseed, 0x1000u);
        EXPECT_EQ(vars->current_layer_handle, vars->handseed + 1);
    }
}

TEST(DwgHeader, FrameErrors) {
    // 8 bytes of data make a section of 46 bytes, with the size in bytes 16 to 19, lowest byte
    // first.
    const Bytes good = test::dwg_header_section(DwgVersion::AC1015, 0, Bytes(8, 0));
    Bytes bad_sentinel = good;
    bad_sentinel[3] ^= 1;
    Bytes negative = good;
    // The top byte of the size: 8 becomes 0xFF000008, which is negative as a signed 32-bit number.
    negative[19] = 0xFF;
    Bytes past = good;
    // A size of 100, while only 26 bytes follow the size field.
    past[16] = 100;
    struct Case {
        const char* name;
        Bytes section;
        DwgVersion version;
        ReadError error;
    };
    const Case cases[] = {
        {"35 bytes", Bytes(good.begin(), good.begin() + 35), DwgVersion::AC1015,
         ReadError::parse("Header section too short")},
        {"sentinel", bad_sentinel, DwgVersion::AC1015,
         ReadError::invalid_sentinel("Header section start sentinel mismatch")},
        {"d = -1", negative, DwgVersion::AC1015, ReadError::parse("Header section too short")},
        {"d past the section", past, DwgVersion::AC1015, ReadError::parse("Header section too short")},
        {"unknown version", good, DwgVersion::Unknown, ReadError::unsupported_version("Unknown")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<DwgHeaderVariables> vars = read_section(c.section, c.version);
        ASSERT_FALSE(vars.has_value());
        EXPECT_EQ(vars.error(), c.error);
    }
}

TEST(DwgHeader, NoStringStreamReadsEmptyTexts) {
    DwgStreamWriter s(DwgVersion::AC1021);
    write_layout(s);
    s.strings = DwgBitWriter(DwgVersion::AC1021);  // drop the texts: the flag bit is 0
    const Result<DwgHeaderVariables> vars = read_section(
        test::dwg_header_section(DwgVersion::AC1021, 0, test::dwg_header_data(s)), DwgVersion::AC1021);
    ASSERT_TRUE(vars.has_value());
    EXPECT_EQ(vars->menu, "");
    EXPECT_EQ(vars->dimpost, "");
    EXPECT_EQ(vars->projectname, "");
    // The number is still right because from AC1021 on texts take no room in the main stream. The
    // value written is k + 0.25 with k at least 1.
    EXPECT_GE(vars->ltscale, 1.0);
}

}  // namespace
}  // namespace cad
