/*
 * Builds storage trees in memory, writes them as compound files and checks the result in two ways:
 * field by field at fixed byte offsets, and by parsing the bytes again. Some helpers wrap literals
 * into streams and storages, others read little-endian fields and find directory entries through
 * the header's directory pointer. The offset checks rely on 512-byte sectors and a directory in
 * consecutive sectors. The last test starts from a hand-laid file instead, which is parsed,
 * written and parsed again, so its child indexes depend on the order in which the fixture links
 * them.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/embedded/compound_file.h"
#include "tests/support/compound_file_builder.h"

namespace cad {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::cfb_get_u32;

// A view, not a copy, so the bytes must outlive its use. A temporary such as Bytes{1, 2, 3} lasts
// until the end of the full expression that calls this.
std::span<const std::uint8_t> cfw_span(const Bytes& bytes) {
    return {bytes.data(), bytes.size()};
}

// Little-endian, low byte first; the shift binds tighter than the or. There is no bounds check, so
// tests assert the file size before reading where it could be short.
std::uint16_t cfw_u16(const Bytes& file, std::size_t at) {
    return static_cast<std::uint16_t>(file[at] | file[at + 1] << 8);
}
std::uint64_t cfw_u64(const Bytes& file, std::size_t at) {
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined.
    return cfb_get_u32(file, at) | static_cast<std::uint64_t>(cfb_get_u32(file, at + 4)) << 32;
}

// The file offset of directory entry `i` of a written file (the directory is one chain of
// consecutive sectors in the writer's layout).
std::size_t cfw_entry(const Bytes& file, std::size_t i) {
    // Header offset 48 holds the first directory sector, and sector n starts at 512 + 512 * n
    // because the header fills the first 512 bytes. With directory sector 8, entry 1 is at 512 +
    // 4096 + 128 = 4736.
    return 512 + 512 * std::size_t{cfb_get_u32(file, 48)} + 128 * i;
}

std::u16string cfw_entry_name(const Bytes& file, std::size_t i) {
    const std::size_t at = cfw_entry(file, i);
    std::u16string name;
    // The length at offset 64 is in bytes and counts the terminating null: "Root Entry" stores 22,
    // which is 11 units, and the loop reads 10. Writing the test as u + 1 < n keeps a zero length
    // from wrapping round.
    for (std::size_t u = 0; u + 1 < cfw_u16(file, at + 64) / 2u; ++u)
        name.push_back(static_cast<char16_t>(cfw_u16(file, at + 2 * u)));
    return name;
}

CompoundStream cfw_stream(std::string name, Bytes data) {
    CompoundStream stream;
    stream.name = std::move(name);
    // The view points into the parameter, which ends with this call, so the content has to hold
    // its own bytes by the time the stream is returned.
    stream.content = split_into_chunks(cfw_span(data));
    return stream;
}

CompoundStorage cfw_storage(std::string name, std::vector<CompoundChild> children = {}) {
    CompoundStorage storage;
    storage.name = std::move(name);
    storage.children = std::move(children);
    return storage;
}

TEST(CompoundFileWrite, EmptyRoot) {
    const Bytes file = compound_file_write(cfw_storage("Root Entry"), 0x3E, 0);
    // Header, directory sector 0 and FAT sector 1: 3 * 512. This is an ASSERT because the reads
    // below index straight into the file.
    ASSERT_EQ(file.size(), 1536u);
    // Major version 3, the byte-order mark, then the shifts: 2^9 = 512-byte sectors and 2^6 =
    // 64-byte mini sectors.
    EXPECT_EQ(cfw_u16(file, 26), 3);
    EXPECT_EQ(cfw_u16(file, 28), 0xFFFE);
    EXPECT_EQ(cfw_u16(file, 30), 9);
    EXPECT_EQ(cfw_u16(file, 32), 6);
    // One FAT sector, the directory at sector 0 and a mini stream cutoff of 4096. With no streams
    // there is no mini FAT, and with one FAT sector no DIFAT sector either, so both chains start
    // at the end marker with a count of 0.
    EXPECT_EQ(cfb_get_u32(file, 44), 1u);
    EXPECT_EQ(cfb_get_u32(file, 48), 0u);
    EXPECT_EQ(cfb_get_u32(file, 56), 4096u);
    EXPECT_EQ(cfb_get_u32(file, 60), test::CFB_END_OF_CHAIN);
    EXPECT_EQ(cfb_get_u32(file, 64), 0u);
    EXPECT_EQ(cfb_get_u32(file, 68), test::CFB_END_OF_CHAIN);
    EXPECT_EQ(cfb_get_u32(file, 72), 0u);
    // The header's own list of FAT sectors starts at 76: its first slot names sector 1 and the
    // next is free.
    EXPECT_EQ(cfb_get_u32(file, 76), 1u);
    EXPECT_EQ(cfb_get_u32(file, 80), test::CFB_FREE);
    const std::size_t root = cfw_entry(file, 0);
    EXPECT_EQ(cfw_entry_name(file, 0), u"Root Entry");
    // Type 5 marks the root entry. Its start sector and size describe the mini stream, which is
    // absent here.
    EXPECT_EQ(file[root + 66], 5);
    EXPECT_EQ(cfb_get_u32(file, root + 76), test::CFB_NO_STREAM);
    EXPECT_EQ(cfb_get_u32(file, root + 116), test::CFB_END_OF_CHAIN);
    EXPECT_EQ(cfw_u64(file, root + 120), 0u);
    // Left-over entries are zero, links included.
    EXPECT_EQ(cfb_get_u32(file, root + 128 + 68), 0u);
    // The FAT is sector 1, so it starts at 512 + 512 = 1024. Entry 0 ends the one-sector directory
    // chain, entry 1 marks the FAT's own sector, and the unused rest is free.
    EXPECT_EQ(cfb_get_u32(file, 1024), test::CFB_END_OF_CHAIN);
    EXPECT_EQ(cfb_get_u32(file, 1028), test::CFB_FAT_SECTOR);
    EXPECT_EQ(cfb_get_u32(file, 1032), test::CFB_FREE);
}

// A stream shorter than the 4096 cutoff goes into the mini stream, one of exactly 4096 gets
// regular sectors, and an empty one gets no sector at all.
TEST(CompoundFileWrite, StreamPlacement) {
    struct Case {
        std::size_t length;
        // Counted in mini sectors below the cutoff and in regular sectors from it on; both
        // numberings begin at 0.
        std::uint32_t start;
        std::uint64_t size;
        std::size_t mini_sectors;
        std::size_t file_size;
    };
    const Case cases[] = {
        // Mini stream of 4095 bytes: 8 sectors, mini FAT 1, directory 1, FAT 1.
        {4095, 0, 4095, 64, 512 * 12},
        // Eight sectors of its own, directory 1, FAT 1.
        {4096, 0, 4096, 0, 512 * 11},
        {0, test::CFB_END_OF_CHAIN, 0, 0, 1536},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const Bytes data(c.length, 0x5A);
        const Bytes file = compound_file_write(cfw_storage("R", {{cfw_stream("S", data)}}), 0, 0);
        EXPECT_EQ(file.size(), c.file_size);
        const std::size_t entry = cfw_entry(file, 1);
        EXPECT_EQ(cfb_get_u32(file, entry + 116), c.start);
        EXPECT_EQ(cfw_u64(file, entry + 120), c.size);
        // The root's size is the mini stream in whole mini sectors: 4095 bytes need 64 of them, so
        // the root says 4096 while the stream's own entry still says 4095.
        EXPECT_EQ(cfw_u64(file, cfw_entry(file, 0) + 120), c.mini_sectors * 64);
        const CompoundFile back = compound_file_parse(cfw_span(file));
        ASSERT_TRUE(back.root);
        const auto& stream = std::get<CompoundStream>(back.root->storage.children.at(0).node);
        EXPECT_EQ(join_chunks(std::get<ChunkedBytes>(stream.content)), data);
    }
}

// Siblings form a balanced binary tree over the sorted names, with the upper middle one on top: a,
// b, c, d gives c, then b and d, then a under b. Nodes on the deepest level are red (0) and the
// others black (1), except that a lone node stays black.
TEST(CompoundFileWrite, SiblingTreesAndColours) {
    struct Case {
        const char* name;
        std::vector<std::string> children;
        std::vector<std::string> order;  // pre-order entry names
        std::string child;               // the storage's child
        // Each node with its left and right sibling; an empty string means no link on that side.
        std::vector<std::pair<std::string, std::pair<std::string, std::string>>> links;
        std::vector<std::pair<std::string, int>> colours;
    };
    const Case cases[] = {
        {"B, a, CC",
         {"B", "a", "CC"},
         {"B", "a", "CC"},
         "B",
         {{"B", {"a", "CC"}}, {"a", {"", ""}}, {"CC", {"", ""}}},
         {{"B", 1}, {"a", 0}, {"CC", 0}}},
        {"one child", {"Only"}, {"Only"}, "Only", {{"Only", {"", ""}}}, {{"Only", 1}}},
        {"two children: the deeper one red",
         {"x", "y"},
         {"x", "y"},
         "y",
         {{"y", {"x", ""}}},
         {{"y", 1}, {"x", 0}}},
        {"four children",
         {"d", "c", "b", "a"},
         {"d", "c", "b", "a"},
         "c",
         {{"c", {"b", "d"}}, {"b", {"a", ""}}, {"d", {"", ""}}},
         {{"c", 1}, {"b", 1}, {"d", 1}, {"a", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CompoundChild> children;
        for (const std::string& name : c.children)
            children.push_back({cfw_stream(name, {1})});
        const Bytes file = compound_file_write(cfw_storage("R", children), 0, 0);
        std::map<std::string, std::size_t> index;
        // Entry 0 is the root, so the children start at 1. They are numbered in the order given,
        // not the sorted one: d, c, b, a become entries 1 to 4, and the tree's top, c, is entry 2.
        for (std::size_t i = 0; i < c.order.size(); ++i) {
            const std::u16string name = cfw_entry_name(file, i + 1);
            index[std::string(name.begin(), name.end())] = i + 1;
        }
        // A name that was never read back makes operator[] insert 0, which can't equal i + 1, so a
        // missing entry fails here as well.
        for (std::size_t i = 0; i < c.order.size(); ++i)
            EXPECT_EQ(index[c.order[i]], i + 1);
        const auto link = [&](const std::string& name) {
            // An empty name stands for the no-stream marker. An unknown name throws from at()
            // rather than passing as entry 0.
            return name.empty() ? test::CFB_NO_STREAM : static_cast<std::uint32_t>(index.at(name));
        };
        // Offset 76 of a storage's entry names the top of its children's tree; in each child, 68
        // is the left link, 72 the right one and 67 the colour.
        EXPECT_EQ(cfb_get_u32(file, cfw_entry(file, 0) + 76), link(c.child));
        for (const auto& [node, sides] : c.links) {
            EXPECT_EQ(cfb_get_u32(file, cfw_entry(file, index.at(node)) + 68), link(sides.first)) << node;
            EXPECT_EQ(cfb_get_u32(file, cfw_entry(file, index.at(node)) + 72), link(sides.second)) << node;
        }
        for (const auto& [node, colour] : c.colours)
            EXPECT_EQ(file[cfw_entry(file, index.at(node)) + 67], colour) << node;
        // Read back in sibling order, which is the sorted order.
        const CompoundFile back = compound_file_parse(cfw_span(file));
        ASSERT_TRUE(back.root);
        EXPECT_EQ(back.root->storage.children.size(), c.children.size());
    }
}

// The name field has 64 bytes, room for 31 units and the terminator. Two names that differ only in
// their 32nd unit are therefore stored alike, and both entries are still written.
TEST(CompoundFileWrite, LongNamesAreCutTo31Units) {
    const std::string base(31, 'N');
    const Bytes file = compound_file_write(
        cfw_storage("R", {{cfw_stream(base + "b", {1})}, {cfw_stream(base + "a", {2})}}), 0, 0);
    EXPECT_EQ(cfw_entry_name(file, 1), std::u16string(31, u'N'));
    EXPECT_EQ(cfw_entry_name(file, 2), std::u16string(31, u'N'));
    // The stored length includes the terminator: (31 + 1) * 2 = 64.
    EXPECT_EQ(cfw_u16(file, cfw_entry(file, 1) + 64), 64);
    // Sorted by the full names: "...a" (entry 2) first, so "...b" (entry 1) is the root, red "...a" left.
    EXPECT_EQ(cfb_get_u32(file, cfw_entry(file, 0) + 76), 1u);
    EXPECT_EQ(cfb_get_u32(file, cfw_entry(file, 1) + 68), 2u);
    EXPECT_TRUE(compound_entry_name_less(base + "a", base + "b"));
    // Length decides first, so "Zz" precedes "aaa". Equal lengths are compared upper-cased: "a"
    // precedes "B" although its character code is higher.
    EXPECT_TRUE(compound_entry_name_less("Zz", "aaa"));
    EXPECT_TRUE(compound_entry_name_less("a", "B"));
    EXPECT_FALSE(compound_entry_name_less("b", "A"));
    EXPECT_FALSE(compound_entry_name_less("x", "X"));
}

// A FAT sector has 128 entries and the FAT must also cover its own sectors. 127 + 1 fills one
// exactly, while 128 + 1 needs a second. Likewise 13843 + 109 = 13952 = 109 * 128, and one sector
// more takes a 110th FAT sector, which no longer fits the header's 109 slots and needs a DIFAT
// sector.
TEST(CompoundFileWrite, FatAndDifatSizes) {
    struct Case {
        std::size_t sectors_before_fat;
        std::uint32_t fat;
        std::uint32_t difat;
    };
    const Case cases[] = {{127, 1, 0}, {128, 2, 0}, {13843, 109, 0}, {13844, 110, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sectors_before_fat);
        // One large stream and the one-sector directory.
        const Bytes data((c.sectors_before_fat - 1) * 512, 0x33);
        const Bytes file = compound_file_write(cfw_storage("R", {{cfw_stream("S", data)}}), 0, 0);
        EXPECT_EQ(cfb_get_u32(file, 44), c.fat);
        EXPECT_EQ(cfb_get_u32(file, 72), c.difat);
        EXPECT_EQ(file.size(), 512 * (1 + c.sectors_before_fat + c.fat + c.difat));
        if (c.difat > 0) {
            // The DIFAT sector comes right after the content and directory, in front of the FAT
            // sectors.
            EXPECT_EQ(cfb_get_u32(file, 68), c.sectors_before_fat);
            const std::size_t difat_at = 512 + 512 * c.sectors_before_fat;
            // Its first slot continues the header's list with the FAT sector of index 109: 13844 +
            // 1 + 109 = 13954. The slot at 508 is not a FAT sector but the link to the next DIFAT
            // sector, and here it ends the chain.
            EXPECT_EQ(cfb_get_u32(file, difat_at), c.sectors_before_fat + c.difat + 109);
            EXPECT_EQ(cfb_get_u32(file, difat_at + 4), test::CFB_FREE);
            EXPECT_EQ(cfb_get_u32(file, difat_at + 508), test::CFB_END_OF_CHAIN);
        }
        const CompoundFile back = compound_file_parse(cfw_span(file));
        ASSERT_TRUE(back.root);
        EXPECT_EQ(chunked_size(std::get<ChunkedBytes>(
                      std::get<CompoundStream>(back.root->storage.children[0].node).content)),
                  data.size());
    }
}

TEST(CompoundFileWrite, AssembleKeepsTheSurroundings) {
    CompoundFile no_root;
    no_root.leading = split_into_chunks(cfw_span(Bytes{1, 2, 3}));
    no_root.trailing = split_into_chunks(cfw_span(Bytes{4}));
    EXPECT_EQ(compound_file_assemble(no_root), (Bytes{1, 2, 3, 4}));

    CompoundFile with_root = no_root;
    // Signature 7, minor version 0x3B and major version 4. The first two survive the round trip,
    // whereas the file is written as version 3 whatever the root says.
    with_root.root = CompoundRoot{cfw_storage("Root Entry"), 7, 0x3B, 4};
    const Bytes bytes = compound_file_assemble(with_root);
    ASSERT_EQ(bytes.size(), 3u + 1536u + 1u);
    const CompoundFile back = compound_file_parse(cfw_span(bytes));
    ASSERT_TRUE(back.root);
    EXPECT_EQ(join_chunks(back.leading), (Bytes{1, 2, 3}));
    EXPECT_EQ(join_chunks(back.trailing), Bytes{4});
    EXPECT_EQ(back.root->transaction_signature, 7u);
    EXPECT_EQ(back.root->minor_version, 0x3B);
    EXPECT_EQ(back.root->major_version, 3);
}

// A fixture tree of every content kind, laid out by hand as a version-3 or version-4 file.
Bytes cfw_fixture(std::uint16_t major, std::uint32_t cutoff) {
    test::CfbBuilder builder(major);
    // The cutoff is a parameter so that a file can be read with a value other than the 4096 the
    // writer uses.
    builder.set_mini_cutoff(cutoff);
    Bytes records;
    // Appends one record: a 2-byte id, a 4-byte length and the data, all little-endian. Code page
    // 936 becomes 03 00, 02 00 00 00, A8 03.
    const auto add = [&](std::uint16_t id, const Bytes& data) {
        records.push_back(static_cast<std::uint8_t>(id));
        records.push_back(static_cast<std::uint8_t>(id >> 8));
        for (int i = 0; i < 4; ++i)
            records.push_back(static_cast<std::uint8_t>(data.size() >> (8 * i)));
        records.insert(records.end(), data.begin(), data.end());
    };
    add(3, {0xA8, 0x03});  // 936
    add(25, {0xD6, 0xD0, 0xCE, 0xC4});
    add(26, {'M', 'o', 'd'});
    // The offset of the source inside the module stream; it has to match the four filler bytes put
    // in front of the container below.
    add(49, {4, 0, 0, 0});
    add(43, {});
    add(16, {});
    Bytes module{9, 9, 9, 9};
    const Bytes source = test::vba_literal_container(Bytes{'\'', 0xD6, 0xD0});
    module.insert(module.end(), source.begin(), source.end());
    Bytes props{0xFE, 0xFF, 0, 0};
    // Resizing zero-fills the gaps. Offset 24 holds the section count, 1, and offset 44 the
    // section's position, 48, which is where the section is appended.
    props.resize(28, 0);
    props[24] = 1;
    props.resize(48, 0);
    props[44] = 48;
    // One property: id 1 at offset 16, type 2, value 0xFDE9 = 65001, the UTF-8 code page.
    const Bytes section{16, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 16, 0, 0, 0, 2, 0, 0, 0, 0xE9, 0xFD, 0, 0};
    props.insert(props.end(), section.begin(), section.end());
    // The section's leading size field becomes 24, the full length of the bytes just appended.
    props[48] = 24;

    const std::uint32_t vba = builder.add_storage(u"VBA");
    const std::uint32_t dir = builder.add_stream(u"dir", test::vba_literal_container(records));
    const std::uint32_t mod = builder.add_stream(u"Mod", module);
    builder.chain_children(vba, {dir, mod});
    const std::uint32_t summary = builder.add_stream(u"\u0005SummaryInformation", props);
    // 9000 bytes exceed both cutoffs used, 4096 and 8192, so this stream has regular sectors in
    // each case.
    const std::uint32_t big = builder.add_stream(u"Contents", Bytes(9000, 0x42));
    const std::uint32_t empty = builder.add_stream(u"Empty", {});
    const std::uint32_t nested = builder.add_storage(u"Nested");
    const std::uint32_t inner = builder.add_stream(u"Inner", {1, 2, 3});
    builder.chain_children(nested, {inner});
    // In the directory's order (by length, then upper-cased), as a well-formed file keeps them.
    builder.chain_children(0, {vba, empty, nested, big, summary});
    return builder.build();
}

TEST(CompoundFileWrite, ReadWriteReadIsEqual) {
    struct Case {
        const char* name;
        std::uint16_t major;
        std::uint32_t cutoff;
    };
    const Case cases[] = {{"version 3", 3, 4096}, {"version 4", 4, 4096}, {"cutoff 8192", 3, 8192}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Five bytes in front and two behind have to be kept as leading and trailing data, and
        // they shift the header offsets checked below by 5.
        Bytes input(5, 0xA5);
        const Bytes fixture = cfw_fixture(c.major, c.cutoff);
        input.insert(input.end(), fixture.begin(), fixture.end());
        input.insert(input.end(), {7, 7});
        const CompoundFile first = compound_file_parse(cfw_span(input));
        ASSERT_TRUE(first.root);
        std::vector<StreamContentKind> kinds;
        const auto& vba = std::get<CompoundStorage>(first.root->storage.children[0].node);
        for (const CompoundChild& child : vba.children)
            kinds.push_back(stream_content_kind(std::get<CompoundStream>(child.node).content));
        // Children are picked by the position the fixture links them at: 0 VBA, 3 Contents, 4 the
        // summary stream.
        kinds.push_back(
            stream_content_kind(std::get<CompoundStream>(first.root->storage.children[4].node).content));
        kinds.push_back(
            stream_content_kind(std::get<CompoundStream>(first.root->storage.children[3].node).content));
        EXPECT_EQ(kinds, (std::vector<StreamContentKind>{
                             StreamContentKind::VbaDir, StreamContentKind::VbaSource,
                             StreamContentKind::PropertySet, StreamContentKind::RawBytes}));
        // The bytes D6 D0 are U+4E2D in code page 936, so this also shows that the code page
        // record was applied to the module.
        EXPECT_EQ(std::get<VbaModuleSource>(std::get<CompoundStream>(vba.children[1].node).content).source,
                  "'\u4E2D");

        const Bytes written = compound_file_assemble(first);
        // The writer settles on version 3, 512-byte sectors and a 4096 cutoff even when the input
        // used version 4 or a cutoff of 8192.
        EXPECT_EQ(cfw_u16(written, 5 + 26), 3);
        EXPECT_EQ(cfw_u16(written, 5 + 30), 9);
        EXPECT_EQ(cfb_get_u32(written, 5 + 56), 4096u);
        CompoundFile second = compound_file_parse(cfw_span(written));
        ASSERT_TRUE(second.root);
        EXPECT_EQ(second.root->major_version, 3);
        // The major version is the one difference allowed. Copying it over lets a single
        // comparison cover the rest of the tree.
        second.root->major_version = first.root->major_version;
        EXPECT_EQ(second, first);
        // Unchanged VBA streams come back byte for byte.
        const auto& vba_again = std::get<CompoundStorage>(second.root->storage.children[0].node);
        EXPECT_EQ(
            std::get<VbaProject>(std::get<CompoundStream>(vba_again.children[0].node).content).dir_stream,
            std::get<VbaProject>(std::get<CompoundStream>(vba.children[0].node).content).dir_stream);
    }
}

}  // namespace
}  // namespace cad
