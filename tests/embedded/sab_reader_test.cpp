/*
 * Checks how sab_parse turns a binary stream into a model, or into an error with a kind, a tag and
 * an offset. Inputs are built with SabWriter or as raw bytes; they pass through sab_parsed where a
 * model is expected and through failed where an error is. The stream under test is a signature,
 * four 32-bit header numbers, three strings, two or three reals, then records made of a name, an
 * attribute, an entity id and fields. The last test calls sab_tag_payload without a parse. No
 * state is shared between tests.
 */
#include "core/embedded/acis/sab_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/sab_writer.h"

namespace cad {
namespace {

using test::SabWriter;

// Uses ADD_FAILURE because the fatal gtest macros need a function that returns void. The test runs
// on with a default result after a bad parse, so callers must ASSERT the record count before they
// index records.
SabParsed sab_parsed(const std::vector<std::uint8_t>& bytes) {
    auto result = sab_parse(bytes);
    if (auto* error = std::get_if<SabError>(&result)) {
        ADD_FAILURE() << "parse failed: kind " << static_cast<int>(error->kind) << " tag "
                      << static_cast<int>(error->tag) << " at " << error->offset;
        return {};
    }
    return std::get<SabParsed>(std::move(result));
}

SabError failed(const std::vector<std::uint8_t>& bytes) {
    auto result = sab_parse(bytes);
    if (!std::holds_alternative<SabError>(result)) {
        ADD_FAILURE() << "parse succeeded";
        return {};
    }
    return std::get<SabError>(result);
}

// A string_view made from a literal leaves out the terminating NUL. With it, the 14 characters of
// "ASM BinaryFile" would fill all 15 signature bytes and the UnexpectedEnd case would no longer
// test what it means to.
std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(SabReader, Signatures) {
    // Thirteen characters match no signature. The next line has all 14 and lacks only the
    // fifteenth byte, so there the data ends instead.
    EXPECT_EQ(failed(bytes_of("ASM BinaryFil")).kind, SabError::Kind::BadSignature);
    EXPECT_EQ(failed(bytes_of("ASM BinaryFile")).kind, SabError::Kind::UnexpectedEnd);
    EXPECT_EQ(failed(bytes_of("ACIS BinaryFilX and more")).kind, SabError::Kind::BadSignature);
    EXPECT_EQ(failed(bytes_of("")).kind, SabError::Kind::BadSignature);
    // The ASM text is one character shorter than the ACIS one, and the byte that fills the gap
    // does not affect the result.
    for (const std::uint8_t fifteenth : {0x00, 0x0D, 0xFF}) {
        SabWriter w;
        // Version, record count, body count and history flag, in that order. The version is a
        // hundredfold: 22300 gives major version 223.
        w.text("ASM BinaryFile").bytes({fifteenth}).u32(22300).u32(3).u32(1).u32(1);
        w.string7("Autodesk").string7("ASM").string7("").real(1.0).real(1e-6).real(1e-10);
        const SabParsed p = sab_parsed(w.data());
        EXPECT_EQ(p.model.version_major, 223u);
        EXPECT_EQ(p.model.record_count, 3u);
        EXPECT_TRUE(p.model.has_history);
        EXPECT_EQ(p.model.product, "Autodesk");
        EXPECT_EQ(p.model.normal_tolerance, std::optional<double>(1e-10));
        EXPECT_EQ(p.end_offset, w.data().size());
    }
    const SabParsed acis = sab_parsed(SabWriter::with_header("ACIS BinaryFile", 21800, 0, 1, 0).data());
    EXPECT_EQ(acis.model.version_major, 218u);
    EXPECT_FALSE(acis.model.has_history);
    EXPECT_EQ(acis.model.units, 1.0);
    EXPECT_EQ(acis.model.tolerance, 1e-6);
}

TEST(SabReader, HeaderAndRecordStructure) {
    // No normal tolerance: the records start at the name byte.
    {
        SabWriter w = SabWriter::with_header("ACIS BinaryFile", 700, 1, 1, 0, std::nullopt);
        w.record({"body"}, [](SabWriter& r) { r.pointer(1).pointer(-1); });
        const SabParsed p = sab_parsed(w.data());
        EXPECT_FALSE(p.model.normal_tolerance);
        ASSERT_EQ(p.model.records.size(), 1u);
        EXPECT_EQ(p.model.records[0].type_name, "body");
        EXPECT_EQ(p.model.records[0].fields, (std::vector<AcisValue>{AcisPointer{1}, AcisPointer{-1}}));
        // Only a record read from text has a source text to keep.
        EXPECT_FALSE(p.model.records[0].source_text);
    }
    // A record that begins with anything but a name tag.
    {
        SabWriter w = SabWriter::with_header("ACIS BinaryFile", 700);
        // Taken before the bad byte is written, because the error must give the offset of the tag
        // itself.
        const std::size_t at = w.data().size();
        w.bytes({17});
        const SabError error = failed(w.data());
        EXPECT_EQ(error, (SabError{SabError::Kind::UnexpectedTag, 17, at}));
    }
    // Name parts, the prefix, attribute and entity id, and the end marker with data after it.
    {
        SabWriter w = SabWriter::with_header("ASM BinaryFile", 22300);
        // The four parts are joined with '-', and the first one is also kept as the prefix; a name
        // of one part, like the body below, has none. Byte 17 ends the record.
        w.name({"ref_vt", "lwd", "eye", "attrib"}).attribute(7).entity_id(42).bytes({17});
        w.record({"body"}, [](SabWriter&) {});
        w.end_marker();
        // Taken before the trailing text: end_offset stops right after the marker, so a caller can
        // find what follows. The marker itself makes no record.
        const std::size_t end = w.data().size();
        w.text("trailing data of the stream");
        const SabParsed p = sab_parsed(w.data());
        ASSERT_EQ(p.model.records.size(), 2u);
        const AcisRecord& first = p.model.records[0];
        EXPECT_EQ(first.type_name, "ref_vt-lwd-eye-attrib");
        EXPECT_EQ(first.name_prefix, std::optional<std::string>("ref_vt"));
        EXPECT_EQ(first.attribute, 7);
        EXPECT_EQ(first.entity_id, 42);
        EXPECT_EQ(first.index, 0u);
        EXPECT_FALSE(p.model.records[1].name_prefix);
        EXPECT_EQ(p.model.records[1].index, 1u);
        EXPECT_EQ(p.end_offset, end);
    }
    // Data that ends without an end marker is accepted.
    {
        SabWriter w = SabWriter::with_header("ACIS BinaryFile", 700);
        w.name({"body"}).pointer(3);
        const SabParsed p = sab_parsed(w.data());
        ASSERT_EQ(p.model.records.size(), 1u);
        EXPECT_EQ(p.end_offset, w.data().size());
    }
    // Version 400 gets the legacy placeholders.
    {
        // The placeholder is a pointer of -1 whose place depends on the type: in front for a body,
        // after the first field for a lump, so {2, 0} becomes {2, -1, 0}.
        SabWriter w = SabWriter::with_header("ACIS BinaryFile", 400);
        w.record({"body"}, [](SabWriter& r) { r.pointer(1); });
        w.record({"lump"}, [](SabWriter& r) { r.pointer(2).pointer(0); });
        const SabParsed p = sab_parsed(w.data());
        ASSERT_EQ(p.model.records.size(), 2u);
        EXPECT_EQ(p.model.records[0].fields, (std::vector<AcisValue>{AcisPointer{-1}, AcisPointer{1}}));
        EXPECT_EQ(p.model.records[1].fields,
                  (std::vector<AcisValue>{AcisPointer{2}, AcisPointer{-1}, AcisPointer{0}}));
    }
}

TEST(SabReader, FieldTags) {
    struct Case {
        std::vector<std::uint8_t> data;  // the tag and its payload
        AcisValue value;
    };
    // Tags 10, 11 and 12 become typed values; the others keep their payload bytes untouched,
    // length prefix included. That prefix takes one byte for tags 7, 13 and 14, two for 8 and four
    // for 9 and 18, lowest byte first. Tag 17 is absent because it ends the record.
    const Case cases[] = {
        {{2, 0xFE}, AcisRaw{2, {0xFE}}},
        {{3, 1, 2}, AcisRaw{3, {1, 2}}},
        {{4, 1, 2, 3, 4}, AcisRaw{4, {1, 2, 3, 4}}},
        {{5, 0, 0, 0x80, 0x3F}, AcisRaw{5, {0, 0, 0x80, 0x3F}}},
        {{6, 1, 2, 3, 4, 5, 6, 7, 8}, AcisRaw{6, {1, 2, 3, 4, 5, 6, 7, 8}}},
        {{7, 2, 'a', 'b'}, AcisRaw{7, {2, 'a', 'b'}}},
        {{8, 2, 0, 'a', 'b'}, AcisRaw{8, {2, 0, 'a', 'b'}}},
        {{9, 1, 0, 0, 0, 'a'}, AcisRaw{9, {1, 0, 0, 0, 'a'}}},
        {{10}, AcisFalse{}},
        {{11}, AcisTrue{}},
        {{12, 0xFF, 0xFF, 0xFF, 0xFF}, AcisPointer{-1}},
        {{13, 1, 'x'}, AcisRaw{13, {1, 'x'}}},
        {{14, 1, 'y'}, AcisRaw{14, {1, 'y'}}},
        {{15}, AcisRaw{15, {}}},
        {{16}, AcisRaw{16, {}}},
        {{18, 1, 0, 0, 0, 'z'}, AcisRaw{18, {1, 0, 0, 0, 'z'}}},
        {{19, 1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8},
         AcisRaw{19, {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8}}},
        {{20, 1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8},
         AcisRaw{20, {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8}}},
        {{21, 9, 0, 0, 0}, AcisRaw{21, {9, 0, 0, 0}}},
        {{22, 1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8},
         AcisRaw{22, {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8}}},
        {{23, 1, 0, 0, 0, 0, 0, 0, 0x80}, AcisRaw{23, {1, 0, 0, 0, 0, 0, 0, 0x80}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.data[0]));
        SabWriter w = SabWriter::with_header("ACIS BinaryFile", 700);
        // The attribute and entity id come first so that the value under test is not taken for one
        // of them. The name matters too: under straight-curve, tag 11 would come back as the
        // keyword I.
        w.name({"attrib"}).attribute(-1).entity_id(-1);
        for (const std::uint8_t byte : c.data)
            w.bytes({byte});
        w.end_record();
        const SabParsed p = sab_parsed(w.data());
        ASSERT_EQ(p.model.records.size(), 1u);
        EXPECT_EQ(p.model.records[0].fields, std::vector<AcisValue>{c.value});
        // Cut inside the value: the data end, never a read past it.
        for (std::size_t cut = w.data().size() - c.data.size(); cut < w.data().size() - 1; ++cut) {
            const std::vector<std::uint8_t> part(w.data().begin(),
                                                 w.data().begin() + static_cast<std::ptrdiff_t>(cut));
            EXPECT_EQ(failed(part).kind, SabError::Kind::UnexpectedEnd) << "cut at " << cut;
        }
    }
    for (const std::uint8_t bad : {0, 1, 24, 255}) {
        SabWriter w = SabWriter::with_header("ACIS BinaryFile", 700);
        // A valid real goes first, so the expected offset can only be that of the bad tag, not of
        // the first field.
        w.name({"attrib"}).attribute(-1).entity_id(-1).real(1.0);
        const std::size_t at = w.data().size();
        w.bytes({bad, 17});
        EXPECT_EQ(failed(w.data()), (SabError{SabError::Kind::UnexpectedTag, bad, at}));
    }
}

TEST(SabReader, HeaderAndNameCuts) {
    SabWriter w = SabWriter::with_header("ACIS BinaryFile", 700);
    const std::size_t header = w.data().size();
    w.name({"body"}).attribute(-1).entity_id(-1).end_record();
    // Every cut fails inside the header and the name, and reads the record once it is whole.
    for (std::size_t cut = 0; cut < w.data().size(); ++cut) {
        const std::vector<std::uint8_t> part(w.data().begin(),
                                             w.data().begin() + static_cast<std::ptrdiff_t>(cut));
        const auto result = sab_parse(part);
        // The normal tolerance is the last nine header bytes, a tag and an eight-byte real, and
        // may be absent. A cut inside those nine bytes still has to fail.
        if (cut == header || cut == header - 9) {  // whole, with or without the normal tolerance
            EXPECT_TRUE(std::holds_alternative<SabParsed>(result)) << cut;
        } else if (cut >= header + 6) {  // the name is whole
            // The name takes six bytes: tag, length and "body". A later cut may fall between two
            // values or inside one, so both outcomes are allowed, but no other kind of error is.
            EXPECT_TRUE(std::holds_alternative<SabParsed>(result) ||
                        std::get<SabError>(result).kind == SabError::Kind::UnexpectedEnd)
                << cut;
        } else {
            // The kind is left open because it varies with the cut: no data at all gives
            // BadSignature, while a cut just before the first string gives UnexpectedTag.
            EXPECT_TRUE(std::holds_alternative<SabError>(result)) << cut;
        }
    }
    // Reading a header string at the very end of the data names tag 0 and the data length.
    SabWriter strings;
    strings.text("ACIS BinaryFile").u32(700).u32(0).u32(1).u32(0);
    EXPECT_EQ(failed(strings.data()), (SabError{SabError::Kind::UnexpectedTag, 0, strings.data().size()}));
    // A header string that is no UTF-8, and one of a tag that is not a string tag.
    SabWriter invalid;
    invalid.text("ACIS BinaryFile").u32(700).u32(0).u32(1).u32(0).bytes({7, 1, 0xFF});
    EXPECT_EQ(failed(invalid.data()).kind, SabError::Kind::InvalidText);
    SabWriter wrong;
    wrong.text("ACIS BinaryFile").u32(700).u32(0).u32(1).u32(0).bytes({6});
    // Tag 6 is a real, valid elsewhere but not where a string is due. It sits after 15 signature
    // bytes and four 4-byte numbers: 15 + 16 = 31.
    EXPECT_EQ(failed(wrong.data()), (SabError{SabError::Kind::UnexpectedTag, 6, 31}));
    // Header counts that nothing reserves from.
    SabWriter counts;
    // Reserving by these counts would ask for some four billion records. The declared count is
    // kept as read, while records holds the three that exist.
    counts.text("ACIS BinaryFile").u32(700).u32(0xFFFFFFFF).u32(0xFFFFFFFF).u32(0);
    counts.string7("").string7("").string7("").real(1).real(1e-6);
    for (int i = 0; i < 3; ++i)
        counts.record({"body"}, [](SabWriter&) {});
    const SabParsed p = sab_parsed(counts.data());
    EXPECT_EQ(p.model.record_count, 0xFFFFFFFFu);
    EXPECT_EQ(p.model.records.size(), 3u);
}

TEST(SabReader, LogicalsBecomeKeywords) {
    const AcisValue T = AcisTrue{}, F = AcisFalse{}, P = AcisPointer{-1};
    const auto K = [](std::string_view word) { return AcisValue(AcisKeyword{std::string(word)}); };
    struct Case {
        std::vector<std::string_view> name;
        std::vector<AcisValue> in;
        std::vector<AcisValue> out;
    };
    const Case cases[] = {
        {{"coedge"}, {P, F, T}, {P, K("reversed"), T}},
        {{"tcoedge", "coedge"}, {T}, {K("forward")}},
        {{"face"}, {P, T, F}, {P, K("forward"), K("double")}},
        {{"face"}, {T, P}, {K("forward"), P}},
        {{"face"}, {T}, {T}},
        {{"edge"}, {P, T, F}, {P, K("forward"), F}},
        {{"cone", "surface"}, {T, F, T, F}, {K("I"), K("F"), K("forward"), K("F")}},
        {{"plane", "surface"}, {T, T, F, F}, {K("forward_v"), K("I"), K("F"), K("F")}},
        {{"ellipse", "curve"}, {T, F}, {K("I"), K("F")}},
        {{"straight", "curve"}, {T}, {K("I")}},
        {{"intcurve", "curve"}, {F, T}, {K("reversed"), K("I")}},
        {{"point"}, {T, F}, {T, F}},
        {{"loop"}, {T}, {T}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name.back()));
        SabWriter w = SabWriter::with_header("ACIS BinaryFile", 700);
        std::size_t left = c.name.size();
        for (const std::string_view part : c.name) {
            // Tag 14 announces a further name part and 13 closes the name, so cone-surface is
            // written with 14, then 13.
            w.bytes(
                {static_cast<std::uint8_t>(--left == 0 ? 13 : 14), static_cast<std::uint8_t>(part.size())});
            w.text(part);
        }
        w.attribute(-1).entity_id(-1);
        // Only these three kinds are written, and a pointer always as -1; a new case with other
        // input needs a branch here.
        for (const AcisValue& value : c.in) {
            if (std::holds_alternative<AcisTrue>(value)) w.logical(true);
            if (std::holds_alternative<AcisFalse>(value)) w.logical(false);
            if (std::holds_alternative<AcisPointer>(value)) w.pointer(-1);
        }
        w.end_record();
        const SabParsed p = sab_parsed(w.data());
        ASSERT_EQ(p.model.records.size(), 1u);
        EXPECT_EQ(p.model.records[0].fields, c.out);
    }
}

TEST(SabReader, TagPayload) {
    // The same seven bytes are read under several tags. Removing a prefix of four, two or one
    // bytes leaves 3, 5 or 6. The stored length is not applied: under tag 7 it says 3, yet six
    // bytes come back.
    const std::vector<std::uint8_t> stored{3, 0, 0, 0, 'a', 'b', 'c'};
    const auto payload = sab_tag_payload(9, stored);
    ASSERT_TRUE(payload);
    EXPECT_EQ(std::string(payload->begin(), payload->end()), "abc");
    EXPECT_EQ(sab_tag_payload(8, stored)->size(), 5u);
    EXPECT_EQ(sab_tag_payload(7, stored)->size(), 6u);
    // Nothing is returned for a tag without a length prefix, nor for tag 18 when only two of its
    // four prefix bytes are there.
    EXPECT_FALSE(sab_tag_payload(6, stored));
    EXPECT_FALSE(sab_tag_payload(18, std::vector<std::uint8_t>{1, 0}));
}

}  // namespace
}  // namespace cad
