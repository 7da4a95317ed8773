// The picture search in serialised OLE2FRAME payloads: the native, presentation and metafile
// rounds in their order, the cached-presentation header, the metafile recogniser with carried
// enhanced metafiles, the signature window, the BMP scan, and hostile tables that must stay bounded.

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/embedded/ole_presentation.h"
#include "tests/support/image_writer.h"
#include "tests/support/ole_payload_builder.h"

namespace cad {
namespace {

using test::OleBytes;
using test::OleTestStream;

// The hex escapes end where they should because the O that follows is not a hex digit.
const std::u16string OLEPRES_NATIVE = u"\x01Ole10Native";
const std::u16string OLEPRES_PRES0 = u"\x02OlePres000";
const std::u16string OLEPRES_PRES1 = u"\x02OlePres001";

OleBytes olepres_png() {
    const std::uint8_t samples[] = {255, 0, 0, 0, 0, 255};
    return test::png_file(2, 1, test::PngColor::Rgb, 8, samples);
}

OleBytes olepres_bmp() {
    const std::uint8_t rgb[] = {255, 0, 0, 0, 0, 255};
    return test::bmp_file(2, 1, rgb);
}

// A headerless bitmap: the BMP without its 14-byte file header.
OleBytes olepres_dib() {
    const OleBytes file = olepres_bmp();
    return OleBytes(file.begin() + test::BMP_FILE_HEADER_BYTES, file.end());
}

// Takes the first operand by value, so the caller's bytes stay unchanged and can be reused in
// later cases.
OleBytes olepres_join(OleBytes a, const OleBytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The order of the rounds decides between candidates. Native streams are tried for picture files
// first, then the cached presentations, then native streams again for metafiles. A native WMF is
// therefore found when alone but loses to a cached bitmap.
TEST(OlePresentationExtract, SearchRounds) {
    const OleBytes png = olepres_png();
    const OleBytes wmf = test::wmf_test_file({});
    const OleBytes emf = test::emf_test_file(120);
    // Format 3: an 8-byte METAFILEPICT prefix before the metafile header.
    const OleBytes prefixed_wmf = olepres_join(OleBytes{8, 0, 0x10, 0, 0x20, 0, 0, 0}, wmf);
    struct Case {
        const char* name;
        std::vector<OleTestStream> streams;
        std::optional<OlePresentationKind> kind;
        // The exact bytes expected, with the native length, the presentation header and the
        // METAFILEPICT prefix already taken off.
        OleBytes bytes;
    };
    const Case cases[] = {
        {"native PNG behind its length",
         {{OLEPRES_NATIVE, test::ole_native_stream(png)}},
         OlePresentationKind::Raster,
         png},
        {"CONTENTS PNG as it is", {{u"CONTENTS", png}}, OlePresentationKind::Raster, png},
        {"Package PNG", {{u"Package", png}}, OlePresentationKind::Raster, png},
        {"native WMF: the third round",
         {{OLEPRES_NATIVE, test::ole_native_stream(wmf)}},
         OlePresentationKind::Wmf,
         wmf},
        {"native WMF loses to a cached bitmap",
         {{OLEPRES_NATIVE, test::ole_native_stream(wmf)},
          {OLEPRES_PRES0, test::ole_presentation_stream(8, olepres_dib())}},
         OlePresentationKind::Dib,
         olepres_dib()},
        {"format 8: a bitmap",
         {{OLEPRES_PRES0, test::ole_presentation_stream(8, olepres_dib())}},
         OlePresentationKind::Dib,
         olepres_dib()},
        {"format 14: an enhanced metafile",
         {{OLEPRES_PRES0, test::ole_presentation_stream(14, emf)}},
         OlePresentationKind::Emf,
         emf},
        {"format 3: the prefix left out",
         {{OLEPRES_PRES0, test::ole_presentation_stream(3, prefixed_wmf)}},
         OlePresentationKind::Wmf,
         wmf},
        {"another format holding a picture file",
         {{OLEPRES_PRES0, test::ole_presentation_stream(2, png)}},
         OlePresentationKind::Raster,
         png},
        {"a data size past the stream: up to its end",
         {{OLEPRES_PRES0, test::ole_presentation_stream(14, emf, 100000)}},
         OlePresentationKind::Emf,
         emf},
        {"a presentation that is no metafile: the next one",
         {{OLEPRES_PRES0, test::ole_presentation_stream(14, OleBytes(40, 7))},
          {OLEPRES_PRES1, test::ole_presentation_stream(8, olepres_dib())}},
         OlePresentationKind::Dib,
         olepres_dib()},
        {"a presentation stream of 23 bytes is passed over",
         {{OLEPRES_PRES0, OleBytes(23, 0xFF)}},
         std::nullopt,
         {}},
        {"names are case-sensitive", {{u"contents", png}}, std::nullopt, {}},
        {"no picture anywhere", {{u"Other", OleBytes(100, 1)}}, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        // Each case runs on two layouts. With a cutoff of 4096 these small streams lie in the mini
        // stream; with 0 no stream is below the cutoff, so they take regular sectors. The outcome
        // must be the same.
        for (const std::uint32_t cutoff : {4096u, 0u}) {
            SCOPED_TRACE(std::string(c.name) + (cutoff == 0 ? ", regular sectors" : ", mini stream"));
            const auto found = ole_presentation_extract(test::ole_test_file(c.streams, {cutoff}));
            ASSERT_EQ(found.has_value(), c.kind.has_value());
            if (!found) continue;
            EXPECT_EQ(found->kind, *c.kind);
            EXPECT_EQ(found->bytes, c.bytes);
        }
    }
}

// The compound file signature is looked for at offsets 0 to 4095. One byte further and the file is
// not found, although it is complete. The filler byte 0x20 forms no signature of its own.
TEST(OlePresentationExtract, WhereTheFileStarts) {
    const OleBytes file = test::ole_test_file({{u"CONTENTS", olepres_png()}});
    struct Case {
        std::size_t leading;
        bool found;
    };
    for (const Case c : {Case{0, true}, Case{98, true}, Case{4095, true}, Case{4096, false}}) {
        SCOPED_TRACE(c.leading);
        const auto found = ole_presentation_extract(olepres_join(OleBytes(c.leading, 0x20), file));
        EXPECT_EQ(found.has_value(), c.found);
    }
}

// The sector shift at offset 30 must lie above 6 and below 16, and the mini shift at 32 must be
// smaller than the sector shift. A value outside these limits makes the search give up on the
// compound file.
TEST(OlePresentationExtract, HeaderRefusals) {
    const OleBytes file = test::ole_test_file({{u"CONTENTS", olepres_png()}});
    struct Case {
        const char* name;
        std::size_t at;
        std::uint16_t value;
    };
    // Each spoils one header value; the picture is then found by no other road.
    const Case cases[] = {
        {"sector shift 6", 30, 6},
        {"sector shift 16", 30, 16},
        {"mini shift equal to the sector shift", 32, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OleBytes bytes = file;
        // Both bytes of the little-endian field are replaced, so nothing of the old value remains.
        bytes[c.at] = static_cast<std::uint8_t>(c.value);
        bytes[c.at + 1] = static_cast<std::uint8_t>(c.value >> 8);
        EXPECT_FALSE(ole_presentation_extract(bytes));
    }
    // One byte short of the 512-byte header.
    EXPECT_FALSE(ole_presentation_extract(OleBytes(file.begin(), file.begin() + 511)));
}

// A WMF can carry an enhanced metafile cut into comment records. The pieces are joined and
// returned as an EMF if the result has the EMF signature; otherwise the WMF itself is returned.
TEST(OlePresentationDecode, Metafiles) {
    const OleBytes emf = test::emf_test_file(96);
    // Pieces of 30, 31 and 35 bytes make up the 96. The middle one has an odd length, so a padding
    // byte wrongly taken along would show in the comparison.
    const OleBytes piece_1(emf.begin(), emf.begin() + 30);
    const OleBytes piece_2(emf.begin() + 30, emf.begin() + 61);
    const OleBytes piece_3(emf.begin() + 61, emf.end());
    // The unrelated record between the first two pieces must be skipped without ending the join.
    const OleBytes three_pieces = test::wmf_test_file({test::wmf_emf_comment(piece_1),
                                                       {0x0201, {1, 0, 0, 0}},
                                                       test::wmf_emf_comment(piece_2),
                                                       test::wmf_emf_comment(piece_3)});
    OleBytes not_emf = emf;
    // Offset 40 is where an EMF header keeps its signature. The split at 48 below leaves the
    // spoiled signature whole in the first piece, so the joining succeeds and only the signature
    // test fails.
    not_emf[40] = 'X';
    const OleBytes carries_no_emf =
        test::wmf_test_file({test::wmf_emf_comment(OleBytes(not_emf.begin(), not_emf.begin() + 48)),
                             test::wmf_emf_comment(OleBytes(not_emf.begin() + 48, not_emf.end()))});
    const OleBytes placeable = test::wmf_test_file({}, true);
    OleBytes wrong_header_size = test::wmf_test_file({});
    // Offset 2 holds the header size in 16-bit words, which is 9 for a WMF; 8 is refused.
    wrong_header_size[2] = 8;
    struct Case {
        const char* name;
        OleBytes bytes;
        std::optional<OlePresentationKind> kind;
        OleBytes expected;
    };
    // The last case appends a record claiming 0xFFFF words, 131070 bytes, of which six are there.
    // The walk stops at it, but the WMF is still accepted and returned with those six bytes.
    const Case cases[] = {
        {"an enhanced metafile", emf, OlePresentationKind::Emf, emf},
        {"three WMFC pieces joined", three_pieces, OlePresentationKind::Emf, emf},
        {"joined pieces without the signature: the WMF whole", carries_no_emf, OlePresentationKind::Wmf,
         carries_no_emf},
        {"placeable header kept", placeable, OlePresentationKind::Wmf, placeable},
        {"header size 8", wrong_header_size, std::nullopt, {}},
        {"21 bytes", OleBytes(emf.begin(), emf.begin() + 21), std::nullopt, {}},
        {"a record running past the end stops the walk",
         olepres_join(test::wmf_test_file({}), OleBytes{0xFF, 0xFF, 0, 0, 0x26, 6}), OlePresentationKind::Wmf,
         olepres_join(test::wmf_test_file({}), OleBytes{0xFF, 0xFF, 0, 0, 0x26, 6})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = ole_presentation_decode(c.bytes);
        ASSERT_EQ(found.has_value(), c.kind.has_value());
        if (!found) continue;
        EXPECT_EQ(found->kind, *c.kind);
        EXPECT_EQ(found->bytes, c.expected);
    }
}

// Without a compound file the input is scanned for a BMP. The scan has to pass over false starts:
// the 37 filler bytes are each a B that is not followed by an M.
TEST(OlePresentationExtract, BmpScanWithoutCompoundFile) {
    const OleBytes bmp = olepres_bmp();
    OleBytes longer = bmp;
    // A file size above what the input holds: cut at its end.
    longer[2] = 0xFF;
    // Bytes 2 and 3 belong to the file size field, which now claims at least 65535 bytes.
    longer[3] = 0xFF;
    OleBytes unknown_header = bmp;
    // Offset 14, right behind the file header, holds the size of the info header; 41 is not a size
    // the scan accepts.
    unknown_header[14] = 41;
    struct Case {
        const char* name;
        OleBytes input;
        std::optional<OleBytes> expected;
    };
    // 53 bytes is one less than the 14-byte file header and a 40-byte info header together.
    const Case cases[] = {
        {"behind other bytes", olepres_join(OleBytes(37, 'B'), bmp), bmp},
        {"cut at the end of the input", olepres_join(OleBytes{1, 2, 3}, longer), longer},
        {"header size 41", unknown_header, std::nullopt},
        {"53 bytes", OleBytes(bmp.begin(), bmp.begin() + 53), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = ole_presentation_extract(c.input);
        ASSERT_EQ(found.has_value(), c.expected.has_value());
        if (!found) continue;
        // A scanned BMP keeps its file header and so counts as a picture file, unlike the
        // headerless Dib of a cached presentation.
        EXPECT_EQ(found->kind, OlePresentationKind::Raster);
        EXPECT_EQ(found->bytes, *c.expected);
    }
}

// Overwrites four existing bytes, low byte first. It does not grow the buffer, so the caller has
// to resize beforehand.
void olepres_put32(OleBytes& bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

TEST(OlePresentationExtract, HostileTablesStayBounded) {
    const OleBytes png = olepres_png();
    // A file whose one regular stream starts at sector 0 (cutoff 0 keeps it out of the mini stream).
    const OleBytes file = test::ole_test_file({{u"CONTENTS", png}}, {0});
    // Slot 0 of the header's FAT sector list. Two of its four bytes are enough for a file this
    // small.
    const std::uint32_t fat_sector = file[76] | file[77] << 8;
    const std::size_t fat_at = 512 * (fat_sector + 1);

    // A stream chain that loops on itself gives its one sector, cut to the stream's size.
    OleBytes looping = file;
    // The first FAT entry is the link of sector 0, and it now leads back to sector 0.
    olepres_put32(looping, fat_at, 0);
    const auto found = ole_presentation_extract(looping);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->bytes, png);

    // A DIFAT chain that names itself, declaring 4096 sectors, each repeating the FAT sector: the
    // FAT stays one entry per sector of the input.
    OleBytes difat = file;
    // The number the appended sector will have, so it must be computed before the resize. A
    // 2048-byte file has sectors 0 to 2; the new one is 3 and starts at 512 * 4 = 2048.
    const std::uint32_t difat_sector = static_cast<std::uint32_t>(difat.size() / 512 - 1);
    difat.resize(difat.size() + 512);
    for (std::size_t i = 0; i < 127; ++i)
        olepres_put32(difat, 512 * (difat_sector + 1) + 4 * i, fat_sector);
    // The last slot is the link to the next DIFAT sector, while the 127 before it name FAT
    // sectors.
    olepres_put32(difat, 512 * (difat_sector + 1) + 508, difat_sector);
    olepres_put32(difat, 68, difat_sector);
    // Taken at its word, the header would give 109 + 4096 * 127 = 520301 FAT sectors of 128
    // entries, over 66 million entries from a file of a few sectors.
    olepres_put32(difat, 72, 4096);
    // Slot 0 is left alone because it already names the FAT sector.
    for (std::size_t i = 1; i < 109; ++i)
        olepres_put32(difat, 76 + 4 * i, fat_sector);
    const auto tables = ole_presentation_tables(difat);
    ASSERT_TRUE(tables);
    EXPECT_LE(tables->fat.size(), difat.size() / 512);
    // The tables are cut short but their first entries are still the real ones, so the picture is
    // found.
    const auto repeated = ole_presentation_extract(difat);
    ASSERT_TRUE(repeated);
    EXPECT_EQ(repeated->bytes, png);

    // A mini FAT chain that loops and declares four billion sectors.
    OleBytes mini = test::ole_test_file({{u"CONTENTS", png}});
    const std::uint32_t mini_fat_sector = mini[60] | mini[61] << 8;
    const std::uint32_t mini_fat_table = mini[76] | mini[77] << 8;
    // The mini FAT's own sector is linked to itself in the FAT, so following that chain would
    // never reach an end marker.
    olepres_put32(mini, 512 * (mini_fat_table + 1) + 4 * mini_fat_sector, mini_fat_sector);
    olepres_put32(mini, 64, 0xFFFFFFF0);
    const auto mini_tables = ole_presentation_tables(mini);
    ASSERT_TRUE(mini_tables);
    // Counted in bytes, the mini FAT may not take more room than the whole input.
    EXPECT_LE(mini_tables->mini_fat.size() * 4, mini.size());

    // 100 KB of sector shift 15, every table value pointing back at sector 0.
    OleBytes big(100 * 1024, 0);
    // Only the signature is copied; the header fields are filled in below.
    std::memcpy(big.data(), file.data(), 8);
    // Shift 15 is the largest sector size accepted: 32768 bytes, so the 102400-byte input holds
    // three whole sectors and part of a fourth.
    big[30] = 15;
    big[32] = 6;
    for (std::size_t at = 44; at + 4 <= 512; at += 4)
        olepres_put32(big, at, 0);
    // Set after the loop, which would otherwise overwrite the cutoff with 0.
    olepres_put32(big, 56, 4096);
    EXPECT_FALSE(ole_presentation_extract(big));
    const auto big_tables = ole_presentation_tables(big);
    ASSERT_TRUE(big_tables);
    // 102400 / 32768 + 1 = 4 entries at most, although a single FAT sector of this size has room
    // for 8192.
    EXPECT_LE(big_tables->fat.size(), big.size() / 32768 + 1);
}

}  // namespace
}  // namespace cad
