/*
 * Feeds compound files, intact or damaged at one chosen spot, to the parser and checks the tree
 * and the bytes that come back. Most tests lay a file out with CfbBuilder, changing entries or
 * table values before build() or header and sector bytes after it, then parse it and look children
 * up with the small helpers below. Sector numbers and table starts are read from a builder only
 * after its build(). Damage to the basic layout must give a file with no root and the whole input
 * in its leading bytes, while damage inside one stream or sibling link must cost only the data it
 * touches. The last test covers the chunk lists in which raw bytes are kept.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/embedded/compound_file.h"
#include "tests/support/compound_file_builder.h"

namespace cad {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::cfb_get_u32;
using test::cfb_put_u16;
using test::cfb_put_u32;
using test::cfb_put_u64;
using test::CfbBuilder;
using test::CfbEntry;

// The span does not own its bytes. Several tests pass a temporary from build() and read the parsed
// result after that temporary is gone, so they depend on the result holding its own bytes.
std::span<const std::uint8_t> cfr_span(const Bytes& bytes) {
    return {bytes.data(), bytes.size()};
}

// Since 31 * 256 is a multiple of 256, the i * 31 term alone would repeat every 256 bytes and make
// all 512-byte sectors alike. The i / 251 term shifts later blocks, so data read from the wrong
// sector does not compare equal.
Bytes cfr_pattern(std::size_t n, std::uint8_t seed = 1) {
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<std::uint8_t>(seed + i * 31 + i / 251);
    return out;
}

// A small well-formed file: one stream "Data" of `n` bytes under the root.
Bytes cfr_simple(std::size_t n = 100, std::uint16_t major = 3) {
    CfbBuilder builder(major);
    const std::uint32_t data = builder.add_stream(u"Data", cfr_pattern(n));
    builder.chain_children(0, {data});
    return builder.build();
}

// A fallback has three signs together: no root, the whole input in the leading bytes, and nothing
// in the trailing ones. Checking only for a missing root would let lost bytes pass.
bool cfr_fell_back(const CompoundFile& file, const Bytes& input) {
    return !file.root && join_chunks(file.leading) == input && file.trailing.chunks.empty();
}

// Looks at direct children only and returns the first match, or null. The pointer leads into the
// given tree, so the parsed file must outlive it.
const CompoundStream* cfr_stream(const CompoundStorage& storage, std::string_view name) {
    for (const CompoundChild& child : storage.children)
        if (const auto* stream = std::get_if<CompoundStream>(&child.node); stream && stream->name == name)
            return stream;
    return nullptr;
}

const CompoundStorage* cfr_storage(const CompoundStorage& storage, std::string_view name) {
    for (const CompoundChild& child : storage.children)
        if (const auto* sub = std::get_if<CompoundStorage>(&child.node); sub && sub->name == name) return sub;
    return nullptr;
}

// Keeps the order of the children, so tests can check the tree walk as well as the names. The
// generic lambda serves streams and storages alike, because both have a name.
std::vector<std::string> cfr_names(const CompoundStorage& storage) {
    std::vector<std::string> names;
    for (const CompoundChild& child : storage.children)
        names.push_back(std::visit([](const auto& node) { return node.name; }, child.node));
    return names;
}

// An empty result can mean a null stream, content that was classified as something other than raw
// bytes, or a stream with no data. A test that expects no data must therefore check the pointer
// first.
Bytes cfr_raw(const CompoundStream* stream) {
    if (!stream) return {};
    const auto* raw = std::get_if<ChunkedBytes>(&stream->content);
    return raw ? join_chunks(*raw) : Bytes{};
}

// Each input breaks one thing that the parser needs before it can read any tree, and each must
// come back byte for byte from compound_file_assemble.
TEST(CompoundFileParse, FallbacksKeepTheWholeBuffer) {
    const Bytes good = cfr_simple();
    // The shifts at offsets 30 and 32 are 16-bit fields, so a 32-bit write there would also
    // overwrite the field that follows. The FAT sector count at 44 is 32 bits and needs `wide`.
    const auto patched = [&](std::size_t at, std::uint32_t value, bool wide = false) {
        Bytes out = good;
        if (wide)
            cfb_put_u32(out, at, value);
        else
            cfb_put_u16(out, at, static_cast<std::uint16_t>(value));
        return out;
    };
    Bytes no_root = good;
    // Offset 48 holds the first directory sector. Sector n starts at 512 + 512 * n because the
    // header takes the first 512 bytes, and byte 66 of an entry is its type. Entry 0 thus turns
    // from a root (5) into a storage (1).
    no_root[cfb_get_u32(good, 48) * 512 + 512 + 66] = 1;
    Bytes fat_outside = good;
    // Offset 76 is the first FAT sector number in the header; sector 5000 would begin about 2.5 MB
    // into a file of a few kilobytes.
    cfb_put_u32(fat_outside, 76, 5000);
    Bytes difat_outside = good;
    // The header needs both the first DIFAT sector at 68 and a count of 1 at 72 to announce a
    // DIFAT sector that lies past the end.
    cfb_put_u32(difat_outside, 68, 5000);
    cfb_put_u32(difat_outside, 72, 1);
    const Bytes v4 = cfr_simple(100, 4);
    struct Case {
        const char* name;
        Bytes input;
    };
    // Several cases sit right at a limit: 511 bytes is one short of the header, and 4000 bytes
    // hold a header but not a whole 4096-byte sector. Mini shifts 5 and 9 fail here, while
    // MiniSectorShifts shows 6 and 8 being read with the same 512-byte sectors.
    const Case cases[] = {
        {"seven bytes", Bytes(good.begin(), good.begin() + 7)},
        {"no signature", Bytes(2000, 0x11)},
        {"511 bytes from the signature", Bytes(good.begin(), good.begin() + 511)},
        {"sector shift 8", patched(30, 8)},
        {"sector shift 13", patched(30, 13)},
        {"mini sector shift 5", patched(32, 5)},
        {"mini sector shift equal to the sector shift", patched(32, 9)},
        {"version 4 shorter than one sector", Bytes(v4.begin(), v4.begin() + 4000)},
        {"no FAT sectors", patched(44, 0, true)},
        {"FAT sector outside the file", fat_outside},
        {"DIFAT sector outside the file", difat_outside},
        {"no root entry", no_root},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CompoundFile file = compound_file_parse(cfr_span(c.input));
        EXPECT_TRUE(cfr_fell_back(file, c.input));
        EXPECT_EQ(compound_file_assemble(file), c.input);
    }
    // The unpatched file does parse, so the fallbacks of the patched copies come from their
    // patches and not from a bad base file.
    EXPECT_TRUE(compound_file_parse(cfr_span(good)).root);
}

TEST(CompoundFileParse, SignatureAnywhereAndBytesAround) {
    const Bytes file = cfr_simple();
    // 98 is not a multiple of the sector size, so the data can be found only if sector offsets
    // count from the signature and not from the start of the buffer.
    Bytes wrapped(98, 0xAB);
    wrapped.insert(wrapped.end(), file.begin(), file.end());
    const Bytes tail{1, 2, 3};
    wrapped.insert(wrapped.end(), tail.begin(), tail.end());
    const CompoundFile parsed = compound_file_parse(cfr_span(wrapped));
    ASSERT_TRUE(parsed.root);
    EXPECT_EQ(join_chunks(parsed.leading), Bytes(98, 0xAB));
    EXPECT_EQ(join_chunks(parsed.trailing), tail);
    EXPECT_EQ(cfr_raw(cfr_stream(parsed.root->storage, "Data")), cfr_pattern(100));
    EXPECT_EQ(parsed.root->minor_version, 0x3E);
    EXPECT_EQ(parsed.root->major_version, 3);

    // Sectors past the last one in use are trailing bytes too: here the FAT sector, the last
    // sector of the file, is marked free in its own table.
    CfbBuilder builder;
    // This builder is used only to learn the number of the FAT sector. The patch has to be set
    // before build(), when the second builder does not know that number yet; equal content gives
    // both the same layout.
    const std::uint32_t data = builder.add_stream(u"Data", cfr_pattern(10));
    builder.chain_children(0, {data});
    builder.build();
    CfbBuilder marked;
    marked.chain_children(0, {marked.add_stream(u"Data", cfr_pattern(10))});
    marked.patch_fat(builder.fat_sectors()[0], test::CFB_FREE);
    const Bytes with_free = marked.build();
    const CompoundFile free_tail = compound_file_parse(cfr_span(with_free));
    ASSERT_TRUE(free_tail.root);
    // The free mark moves the last 512 bytes to the trailing part, yet the stream below still
    // reads, since the header lists that sector as the FAT whatever its own entry says.
    EXPECT_EQ(join_chunks(free_tail.trailing), Bytes(with_free.end() - 512, with_free.end()));
    EXPECT_EQ(cfr_raw(cfr_stream(free_tail.root->storage, "Data")), cfr_pattern(10));
}

TEST(CompoundFileParse, StreamSizesChainsAndCutoff) {
    struct Case {
        const char* name;
        std::uint16_t major;
        std::size_t length;
        std::uint32_t cutoff;
        std::uint64_t stored_size;  // written into the entry after layout
        std::size_t expected;
    };
    // The cutoff itself belongs to the ordinary sectors: 4095 bytes go to the mini stream, 4096 do
    // not. When the stored size exceeds the chain, the chain decides: 5000 bytes fill two
    // 4096-byte sectors, giving 8192, and 100 bytes fill two 64-byte mini sectors, giving 128. The
    // altered sizes 4500 and 1000 stay on the same side of the cutoff as the data, so the same
    // kind of chain is still read.
    const Case cases[] = {
        {"mini stream", 3, 4095, 4096, 4095, 4095},
        {"sectors at the cutoff", 3, 4096, 4096, 4096, 4096},
        {"cutoff 8192 reads 5000 bytes from the mini stream", 3, 5000, 8192, 5000, 5000},
        {"version 3 ignores the high half of the size", 3, 5000, 4096, (std::uint64_t{1} << 32) | 5000, 5000},
        {"version 4 reads 64 bits: the chain cuts the data", 4, 5000, 4096, (std::uint64_t{1} << 32) | 5000,
         8192},
        {"size 2^63", 4, 5000, 4096, std::uint64_t{1} << 63, 8192},
        {"size below the data cuts it", 3, 5000, 4096, 4500, 4500},
        {"size 0 gives no bytes", 3, 5000, 4096, 0, 0},
        {"a mini chain shorter than its size", 3, 100, 4096, 1000, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CfbBuilder builder(c.major);
        builder.set_mini_cutoff(c.cutoff);
        const std::uint32_t data = builder.add_stream(u"Data", cfr_pattern(c.length));
        builder.entry(data).size = c.stored_size;
        builder.chain_children(0, {data});
        const Bytes file = builder.build();
        const CompoundFile parsed = compound_file_parse(cfr_span(file));
        ASSERT_TRUE(parsed.root);
        Bytes expected = cfr_pattern(c.length);
        // This shortens the pattern or pads it with zeros. For 5000 bytes read as 8192, the last
        // 3192 are the zero filling of the second sector.
        expected.resize(c.expected, 0);
        EXPECT_EQ(cfr_raw(cfr_stream(parsed.root->storage, "Data")), expected);
    }
}

TEST(CompoundFileParse, StartSectorsNear2To32) {
    struct Case {
        const char* name;
        std::size_t length;
        std::uint32_t start;
    };
    // These starts catch offsets computed in 32 bits. With 4096-byte sectors, sector 0x7FFFFFFF
    // begins at 0x80000000 * 4096 = 2^43, whose low 32 bits are 0, so a wrapped offset would read
    // the header as stream data.
    const Case cases[] = {
        {"sector 0xFFFFFFFB", 5000, 0xFFFFFFFB},
        {"sector 0x7FFFFFFF", 5000, 0x7FFFFFFF},
        {"mini sector 0xFFFFFFFB", 100, 0xFFFFFFFB},
        {"end of chain", 100, test::CFB_END_OF_CHAIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CfbBuilder builder(4);
        const std::uint32_t data = builder.add_stream(u"Data", cfr_pattern(c.length));
        builder.entry(data).start = c.start;
        builder.chain_children(0, {data});
        const CompoundFile parsed = compound_file_parse(cfr_span(builder.build()));
        ASSERT_TRUE(parsed.root);
        const CompoundStream* stream = cfr_stream(parsed.root->storage, "Data");
        // The stream must stay listed although its data cannot be reached. Without this check a
        // missing stream would pass too, because cfr_raw returns no bytes for null.
        ASSERT_NE(stream, nullptr);
        EXPECT_TRUE(cfr_raw(stream).empty());
    }
}

TEST(CompoundFileParse, MiniSectorShifts) {
    // A shift of 6 gives 64-byte mini sectors, so the streams take 2 and 5 of them, 448 bytes in
    // all. A shift of 8 gives 256-byte ones, 1 and 2 of them, and those 768 bytes make the mini
    // stream itself run over two 512-byte sectors.
    for (const std::uint16_t shift : {6, 8}) {
        SCOPED_TRACE(shift);
        CfbBuilder builder;
        builder.set_mini_shift(shift);
        const std::uint32_t a = builder.add_stream(u"A", cfr_pattern(70, 3));
        const std::uint32_t b = builder.add_stream(u"B", cfr_pattern(300, 9));
        builder.chain_children(0, {a, b});
        const CompoundFile parsed = compound_file_parse(cfr_span(builder.build()));
        ASSERT_TRUE(parsed.root);
        EXPECT_EQ(cfr_raw(cfr_stream(parsed.root->storage, "A")), cfr_pattern(70, 3));
        EXPECT_EQ(cfr_raw(cfr_stream(parsed.root->storage, "B")), cfr_pattern(300, 9));
    }
}

TEST(CompoundFileParse, LoopingChainsAreCut) {
    CfbBuilder builder;
    const std::uint32_t data = builder.add_stream(u"Data", cfr_pattern(5120));    // sectors 0..9
    const std::uint32_t mini = builder.add_stream(u"Mini", cfr_pattern(256, 5));  // mini sectors 0..3
    builder.chain_children(0, {data, mini});
    builder.patch_fat(2, 1);  // 0 -> 1 -> 2 -> 1: a loop
    Bytes file = builder.build();
    // The mini FAT: mini sector 1 leads back to 0.
    const std::size_t mini_fat_at = 512 + std::size_t{builder.mini_fat_start()} * 512;
    // Entries are four bytes each, so + 4 is mini sector 1. patch_fat changes the FAT only, which
    // is why this table is edited in the built file.
    cfb_put_u32(file, mini_fat_at + 4, 0);
    const CompoundFile parsed = compound_file_parse(cfr_span(file));
    ASSERT_TRUE(parsed.root);
    Bytes expected = cfr_pattern(5120);
    // The walk reads sectors 0, 1 and 2 and stops when 1 comes up again: 3 * 512 = 1536 bytes,
    // although the entry promises 5120.
    expected.resize(1536);
    EXPECT_EQ(cfr_raw(cfr_stream(parsed.root->storage, "Data")), expected);
    Bytes expected_mini = cfr_pattern(256, 5);
    // Mini sectors 0 and 1 are read before 0 repeats, which leaves 2 * 64 = 128 bytes.
    expected_mini.resize(128);
    EXPECT_EQ(cfr_raw(cfr_stream(parsed.root->storage, "Mini")), expected_mini);
}

TEST(CompoundFileParse, DifatListsAndSpecialEntries) {
    // Every FAT sector listed through DIFAT sectors, none in the header.
    CfbBuilder through_difat;
    // With a limit of 0 the header names no FAT sector, so the stream can be read only by way of
    // the DIFAT sector.
    through_difat.set_header_difat_limit(0);
    const std::uint32_t data = through_difat.add_stream(u"Data", cfr_pattern(9000));
    through_difat.chain_children(0, {data});
    const Bytes file = through_difat.build();
    ASSERT_EQ(through_difat.difat_sectors().size(), 1u);
    const CompoundFile parsed = compound_file_parse(cfr_span(file));
    ASSERT_TRUE(parsed.root);
    EXPECT_EQ(cfr_raw(cfr_stream(parsed.root->storage, "Data")), cfr_pattern(9000));

    // A free header entry between two FAT sector numbers still gives both.
    CfbBuilder two_fat;
    // 80000 bytes need 157 sectors, and one 512-byte FAT sector describes 128, so the builder must
    // write two of them. The end of the stream can be read only if the second is found.
    const std::uint32_t big = two_fat.add_stream(u"Big", cfr_pattern(80000));
    two_fat.chain_children(0, {big});
    Bytes gap = two_fat.build();
    ASSERT_EQ(two_fat.fat_sectors().size(), 2u);
    // Slot 0 is at offset 76, so these lines free slot 1 and move the second FAT sector to slot 2.
    // The count in the header stays 2, so a reader that counted slots instead of sectors found
    // would stop too early.
    cfb_put_u32(gap, 80, test::CFB_FREE);
    cfb_put_u32(gap, 84, two_fat.fat_sectors()[1]);
    const CompoundFile gapped = compound_file_parse(cfr_span(gap));
    ASSERT_TRUE(gapped.root);
    EXPECT_EQ(cfr_raw(cfr_stream(gapped.root->storage, "Big")), cfr_pattern(80000));

    // Spare DIFAT entries of 0xFFFFFFFE: harmless while the FAT count ends the list before them,
    // a fallback once the count reaches one.
    Bytes spare = file;
    const std::size_t difat_at = 512 + std::size_t{through_difat.difat_sectors()[0]} * 512;
    // Entry 0 keeps the real FAT sector. The loop ends before entry 127, the last four bytes of
    // the sector, because that one links to the next DIFAT sector.
    for (std::size_t i = 1; i < 127; ++i)
        cfb_put_u32(spare, difat_at + 4 * i, test::CFB_END_OF_CHAIN);
    EXPECT_TRUE(compound_file_parse(cfr_span(spare)).root);
    // With a count of 2 the list no longer ends after entry 0, and 0xFFFFFFFE is taken as a sector
    // number that the file does not have.
    cfb_put_u32(spare, 44, 2);
    EXPECT_TRUE(cfr_fell_back(compound_file_parse(cfr_span(spare)), spare));
}

TEST(CompoundFileParse, NamesAndEntryTypes) {
    CfbBuilder builder;
    builder.entry(0).name = u"";
    const std::uint32_t unnamed = builder.add_storage(u"");
    const std::uint32_t odd = builder.add_stream(u"Odd", {1});
    builder.entry(odd).name_length = 7;  // (7 - 1 - 2) / 2 = 2 units
    const std::uint32_t too_long = builder.add_stream(u"Long", {2});
    // The length counts bytes, including the two of the terminator. The name field has 64 bytes,
    // so 66 is too long, and 1 below is too short even for the terminator. Both give an empty
    // name, but the streams stay.
    builder.entry(too_long).name_length = 66;
    const std::uint32_t one = builder.add_stream(u"One", {3});
    builder.entry(one).name_length = 1;
    const std::uint32_t empty_entry = builder.add_entry(CfbEntry{u"Unused", {}, 0});
    const std::uint32_t second_root = builder.add_entry(CfbEntry{u"Root2", {}, 5});
    const std::uint32_t other_type = builder.add_entry(CfbEntry{u"Lock", {}, 3});
    const std::uint32_t surrogate = builder.add_stream(std::u16string{u'A', char16_t(0xDC00)}, {4});
    builder.chain_children(0, {unnamed, odd, too_long, one, empty_entry, second_root, other_type, surrogate});
    const CompoundFile parsed = compound_file_parse(cfr_span(builder.build()));
    ASSERT_TRUE(parsed.root);
    EXPECT_EQ(parsed.root->storage.name, "Root Entry");
    // Five of the eight children remain. Types 0, 5 and 3 are left out below the root, while the
    // entry given after them is still found. The lone low surrogate becomes U+FFFD, and the root's
    // empty name becomes "Root Entry".
    EXPECT_EQ(cfr_names(parsed.root->storage), (std::vector<std::string>{"", "Od", "", "", "A\uFFFD"}));
}

// A "dir" stream of one module whose stream is `stream_name`, its source at offset 0.
Bytes cfr_dir(std::string_view stream_name) {
    Bytes records;
    // A record is a 2-byte id, a 4-byte data length and the data, low bytes first: add(3, {0xE4,
    // 0x04}) appends 03 00 02 00 00 00 E4 04.
    const auto add = [&](std::uint16_t id, const Bytes& data) {
        records.push_back(static_cast<std::uint8_t>(id));
        records.push_back(static_cast<std::uint8_t>(id >> 8));
        for (int i = 0; i < 4; ++i)
            records.push_back(static_cast<std::uint8_t>(data.size() >> (8 * i)));
        records.insert(records.end(), data.begin(), data.end());
    };
    add(3, {0xE4, 0x04});
    add(25, Bytes(stream_name.begin(), stream_name.end()));
    add(26, Bytes(stream_name.begin(), stream_name.end()));
    add(49, {0, 0, 0, 0});
    add(43, {});
    add(16, {});
    return test::vba_literal_container(records);
}

TEST(CompoundFileParse, StreamClassification) {
    const Bytes module_source = test::vba_literal_container(Bytes{'S', 'u', 'b', ' ', 'X'});
    Bytes property_set{0xFE, 0xFF, 0, 0};
    property_set.resize(28, 0);  // no sections
    struct Case {
        const char* name;
        std::u16string storage;
        std::u16string dir_name;
        std::u16string module_name;
        StreamContentKind dir_kind;
        StreamContentKind module_kind;
    };
    // Names match without regard to case, both for the storage and "dir" and between the module
    // named in the dir stream and the stream holding it. In a storage with another name the dir
    // stream is still decoded, but the module remains raw bytes.
    const Case cases[] = {
        {"VBA storage", u"VBA", u"dir", u"Module1", StreamContentKind::VbaDir, StreamContentKind::VbaSource},
        {"any case", u"vBa", u"DIR", u"MODULE1", StreamContentKind::VbaDir, StreamContentKind::VbaSource},
        {"another storage", u"Macros", u"dir", u"Module1", StreamContentKind::VbaDir,
         StreamContentKind::RawBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CfbBuilder builder;
        const std::uint32_t storage = builder.add_storage(c.storage);
        const std::uint32_t dir = builder.add_stream(c.dir_name, cfr_dir("Module1"));
        const std::uint32_t module = builder.add_stream(c.module_name, module_source);
        // The module is listed before the dir stream that names it, so it can be recognized only
        // if the dir stream is looked up before the module's content is settled.
        builder.chain_children(storage, {module, dir});
        builder.chain_children(0, {storage});
        const CompoundFile parsed = compound_file_parse(cfr_span(builder.build()));
        ASSERT_TRUE(parsed.root);
        ASSERT_EQ(parsed.root->storage.children.size(), 1u);
        const auto& vba = std::get<CompoundStorage>(parsed.root->storage.children[0].node);
        ASSERT_EQ(vba.children.size(), 2u);
        const auto& module_stream = std::get<CompoundStream>(vba.children[0].node);
        const auto& dir_stream = std::get<CompoundStream>(vba.children[1].node);
        EXPECT_EQ(stream_content_kind(dir_stream.content), c.dir_kind);
        EXPECT_EQ(stream_content_kind(module_stream.content), c.module_kind);
        if (const auto* source = std::get_if<VbaModuleSource>(&module_stream.content)) {
            EXPECT_EQ(source->source, "Sub X");
        }
    }

    struct NameCase {
        const char* name;
        std::string stream_name;
        Bytes data;
        StreamContentKind kind;
    };
    const NameCase names[] = {
        {"U+0005 name, property-set data", "\x05SummaryInformation", property_set,
         StreamContentKind::PropertySet},
        {"U+0005 name, other data", "\x05Info", {1, 2, 3}, StreamContentKind::RawBytes},
        {"any name, data beginning FE FF", "Props", property_set, StreamContentKind::PropertySet},
        {"FE FF but not a property set", "Props", {0xFE, 0xFF, 1}, StreamContentKind::RawBytes},
        {"dir that does not parse", "dir", {5, 5}, StreamContentKind::RawBytes},
        {"dir that parses", "DiR", cfr_dir("M"), StreamContentKind::VbaDir},
        {"a longer name is not dir", "dirs", cfr_dir("M"), StreamContentKind::RawBytes},
    };
    for (const NameCase& c : names) {
        SCOPED_TRACE(c.name);
        // This call sees only a name and its bytes, not the sibling streams, so module sources are
        // covered by the storage cases above and not here.
        EXPECT_EQ(stream_content_kind(classify_compound_stream(c.stream_name, cfr_span(c.data))), c.kind);
    }
}

TEST(CompoundFileParse, TreeShapeFromSiblingLinks) {
    // Children in the stored in-order: left subtree, node, right subtree, whatever the names.
    CfbBuilder builder;
    const std::uint32_t a = builder.add_stream(u"Zed", {1});
    const std::uint32_t b = builder.add_stream(u"Alpha", {2});
    const std::uint32_t c = builder.add_stream(u"Mid", {3});
    const std::uint32_t d = builder.add_stream(u"B", {4});
    // The root leads to Mid, whose left link is Zed and whose right link is B; Alpha is to the
    // right of Zed. In-order this gives Zed, Alpha, Mid, B, which no sorting by name would
    // produce.
    builder.entry(0).child = c;
    builder.entry(c).left = a;
    builder.entry(c).right = d;
    builder.entry(a).right = b;
    // A storage reached twice is built once; a stream under two storages is listed twice.
    const std::uint32_t shared = builder.add_storage(u"Shared");
    const std::uint32_t inner = builder.add_stream(u"Inner", {5});
    builder.chain_children(shared, {inner});
    const std::uint32_t first = builder.add_storage(u"First");
    const std::uint32_t second = builder.add_storage(u"Second");
    const std::uint32_t both = builder.add_stream(u"Both", {6});
    // Both storages point at Shared, whose right link leads on to Both, so the two child lists are
    // the same entries.
    builder.entry(first).child = shared;
    builder.entry(shared).right = both;
    builder.entry(second).child = shared;
    builder.entry(d).right = first;
    builder.entry(first).right = second;
    // A sibling that loops back is cut at the repeat.
    builder.entry(second).right = c;
    const CompoundFile parsed = compound_file_parse(cfr_span(builder.build()));
    ASSERT_TRUE(parsed.root);
    const CompoundStorage& root = parsed.root->storage;
    EXPECT_EQ(cfr_names(root), (std::vector<std::string>{"Zed", "Alpha", "Mid", "B", "First", "Second"}));
    const CompoundStorage* first_built = cfr_storage(root, "First");
    const CompoundStorage* second_built = cfr_storage(root, "Second");
    ASSERT_TRUE(first_built && second_built);
    EXPECT_EQ(cfr_names(*first_built), (std::vector<std::string>{"Shared", "Both"}));
    // Shared was already built under First and is left out here, but its sibling link is still
    // followed, which is how Second gets Both.
    EXPECT_EQ(cfr_names(*second_built), (std::vector<std::string>{"Both"}));
    EXPECT_EQ(cfr_raw(cfr_stream(*second_built, "Both")), Bytes{6});
}

TEST(CompoundFileParse, EntryFieldsAreKept) {
    CfbBuilder builder;
    const std::uint32_t data = builder.add_stream(u"Data", {1, 2});
    const std::uint32_t storage = builder.add_storage(u"Store");
    for (const std::uint32_t index : {data, storage}) {
        for (std::size_t i = 0; i < 16; ++i) {
            // Values depend on the entry index, so fields mixed up between the two entries would
            // show: index 1 gives class id bytes 0x10 to 0x1F, index 2 gives 0x20 to 0x2F. Indices
            // must stay below 16, or the stored byte would wrap while the expected value would
            // not.
            builder.entry(index).clsid[i] = static_cast<std::uint8_t>(index * 16 + i);
            builder.entry(index).times[i] = static_cast<std::uint8_t>(0x80 + index + i);
        }
        builder.entry(index).state_bits = 0xC0DE0000 + index;
    }
    builder.chain_children(0, {data, storage});
    Bytes file = builder.build();
    // The transaction signature is a header field at offset 52, so it is written into the finished
    // file.
    cfb_put_u32(file, 52, 0x12345678);
    const CompoundFile parsed = compound_file_parse(cfr_span(file));
    ASSERT_TRUE(parsed.root);
    EXPECT_EQ(parsed.root->transaction_signature, 0x12345678u);
    const CompoundStream* stream = cfr_stream(parsed.root->storage, "Data");
    const CompoundStorage* store = cfr_storage(parsed.root->storage, "Store");
    ASSERT_TRUE(stream && store);
    EXPECT_EQ(stream->clsid[3], data * 16 + 3);
    EXPECT_EQ(stream->times[15], 0x80 + data + 15);
    EXPECT_EQ(stream->state_bits, 0xC0DE0000 + data);
    EXPECT_EQ(store->clsid[0], storage * 16);
    EXPECT_EQ(store->state_bits, 0xC0DE0000 + storage);
}

TEST(ChunkedBytes, SplitAndJoin) {
    const Bytes data = cfr_pattern(10000);
    const ChunkedBytes chunks = split_into_chunks(cfr_span(data));
    // The default chunk size is 4096: 10000 bytes split into 4096, 4096 and 1808.
    ASSERT_EQ(chunks.chunks.size(), 3u);
    EXPECT_EQ(chunks.chunks[2].bytes.size(), 10000u - 8192u);
    EXPECT_EQ(chunks.chunks[2].index, 2u);
    ChunkedBytes shuffled = chunks;
    // Only the list order changes; each chunk keeps its index. Joining and comparing must go by
    // index, so the shuffled list still stands for the same bytes.
    std::swap(shuffled.chunks[0], shuffled.chunks[2]);
    EXPECT_EQ(join_chunks(shuffled), data);
    EXPECT_TRUE(chunked_equal(shuffled, chunks));
    // A chunk size of 0 acts as 1, giving three one-byte chunks where a plain loop would never
    // advance.
    EXPECT_EQ(split_into_chunks(cfr_span(Bytes{1, 2, 3}), 0).chunks.size(), 3u);
    EXPECT_TRUE(split_into_chunks({}).chunks.empty());
    // Equal indices keep their list order.
    const ChunkedBytes ties{{{1, {3}}, {0, {1}}, {1, {4}}}};
    EXPECT_EQ(join_chunks(ties), (Bytes{1, 3, 4}));
}

}  // namespace
}  // namespace cad
