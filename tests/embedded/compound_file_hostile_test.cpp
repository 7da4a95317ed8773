// Crafted compound files: loops in every chain and table, very long sibling chains and very deep
// storages (read on a work-pool thread, whose stack is the default one), shared entries listed
// many times. Each must read in bounded time and memory.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/embedded/compound_file.h"
#include "core/platform/work_pool.h"
#include "tests/support/compound_file_builder.h"

namespace cad {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::cfb_get_u32;
using test::cfb_put_u32;
using test::CfbBuilder;

std::span<const std::uint8_t> cfh_span(const Bytes& bytes) {
    return {bytes.data(), bytes.size()};
}

// Parses `file` on both threads of a two-thread pool, so that one parse runs on a worker.
CompoundFile cfh_parse_on_pool(const Bytes& file) {
    platform::WorkPool pool(2);
    std::vector<CompoundFile> results(2);
    pool.parallel_for(2, [&](std::size_t i) { results[i] = compound_file_parse(cfh_span(file)); });
    EXPECT_EQ(results[0], results[1]);
    return std::move(results[0]);
}

// The total stream bytes and the number of streams in the tree.
std::pair<std::size_t, std::size_t> cfh_totals(const CompoundStorage& root) {
    std::size_t bytes = 0;
    std::size_t streams = 0;
    std::vector<const CompoundStorage*> pending{&root};
    while (!pending.empty()) {
        const CompoundStorage* storage = pending.back();
        pending.pop_back();
        for (const CompoundChild& child : storage->children) {
            if (const auto* stream = std::get_if<CompoundStream>(&child.node)) {
                ++streams;
                if (const auto* raw = std::get_if<ChunkedBytes>(&stream->content))
                    bytes += chunked_size(*raw);
            } else {
                pending.push_back(&std::get<CompoundStorage>(child.node));
            }
        }
    }
    return {bytes, streams};
}

TEST(CompoundFileHostile, LoopingTables) {
    CfbBuilder builder;
    const std::uint32_t data = builder.add_stream(u"Data", Bytes(6000, 1));
    builder.chain_children(0, {data});
    builder.build();
    const std::uint32_t directory = builder.directory_start();

    struct Case {
        const char* name;
        Bytes file;
        bool root;
    };
    std::vector<Case> cases;
    {
        CfbBuilder looped;
        looped.chain_children(0, {looped.add_stream(u"Data", Bytes(6000, 1))});
        looped.patch_fat(directory, directory);  // the directory chain names itself
        cases.push_back({"directory chain loops", looped.build(), true});
    }
    {
        CfbBuilder difat;
        difat.set_header_difat_limit(0);
        difat.chain_children(0, {difat.add_stream(u"Data", Bytes(6000, 1))});
        Bytes file = difat.build();
        const std::uint32_t sector = difat.difat_sectors()[0];
        cfb_put_u32(file, 512 + 512 * std::size_t{sector} + 508, sector);  // names itself
        cfb_put_u32(file, 72, 0xFFFFFFFF);
        cfb_put_u32(file, 44, 0xFFFFFFFF);
        cases.push_back({"DIFAT chain loops", file, true});
    }
    {
        CfbBuilder mini;
        mini.chain_children(0, {mini.add_stream(u"Data", Bytes(100, 1))});
        mini.patch_fat(0, 0);  // the mini stream's only sector leads to itself
        Bytes file = mini.build();
        cfb_put_u32(file, 512 + 512 * std::size_t{mini.mini_fat_start()}, 0);  // mini sector 0 too
        cases.push_back({"mini stream and mini FAT chains loop", file, true});
    }
    {
        // Version 4: one DIFAT sector whose 1023 entries all name the one FAT sector.
        CfbBuilder wide(4);
        wide.set_header_difat_limit(0);
        wide.chain_children(0, {wide.add_stream(u"Data", Bytes(6000, 1))});
        Bytes file = wide.build();
        const std::size_t difat_at = 4096 + 4096 * std::size_t{wide.difat_sectors()[0]};
        for (std::size_t i = 0; i < 1023; ++i)
            cfb_put_u32(file, difat_at + 4 * i, wide.fat_sectors()[0]);
        cfb_put_u32(file, 44, 1023);
        cases.push_back({"DIFAT repeating one FAT sector", file, true});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CompoundFile parsed = compound_file_parse(cfh_span(c.file));
        EXPECT_EQ(parsed.root.has_value(), c.root);
        if (parsed.root) {
            EXPECT_LE(cfh_totals(parsed.root->storage).first, c.file.size());
        }
    }
}

TEST(CompoundFileHostile, LongSiblingChainOnAWorker) {
    constexpr std::uint32_t count = 100'000;
    CfbBuilder builder;
    std::vector<std::uint32_t> entries;
    for (std::uint32_t i = 0; i < count; ++i)
        entries.push_back(builder.add_stream(u"S" + std::u16string(1, u'a' + i % 26), {}));
    builder.entry(0).child = entries.front();
    for (std::uint32_t i = 0; i + 1 < count; ++i)
        builder.entry(entries[i]).left = entries[i + 1];
    const CompoundFile parsed = cfh_parse_on_pool(builder.build());
    ASSERT_TRUE(parsed.root);
    const auto& children = parsed.root->storage.children;
    ASSERT_EQ(children.size(), count);
    // The deepest left sibling comes first.
    EXPECT_EQ(std::get<CompoundStream>(children.front().node).name,
              "S" + std::string(1, 'a' + (count - 1) % 26));
    EXPECT_EQ(std::get<CompoundStream>(children.back().node).name, "Sa");
}

TEST(CompoundFileHostile, DeepStoragesOnAWorker) {
    constexpr std::uint32_t depth = 100'000;
    CfbBuilder builder;
    std::uint32_t parent = 0;
    for (std::uint32_t i = 0; i < depth; ++i) {
        const std::uint32_t storage = builder.add_storage(u"D");
        builder.entry(parent).child = storage;
        parent = storage;
    }
    builder.chain_children(parent, {builder.add_stream(u"Leaf", {1, 2, 3})});
    const Bytes file = builder.build();
    CompoundFile parsed = cfh_parse_on_pool(file);
    ASSERT_TRUE(parsed.root);
    std::size_t levels = 0;
    const CompoundStorage* storage = &parsed.root->storage;
    while (storage->children.size() == 1 &&
           std::holds_alternative<CompoundStorage>(storage->children[0].node)) {
        storage = &std::get<CompoundStorage>(storage->children[0].node);
        ++levels;
    }
    EXPECT_EQ(levels, depth);
    ASSERT_EQ(storage->children.size(), 1u);
    EXPECT_EQ(std::get<CompoundStream>(storage->children[0].node).name, "Leaf");

    // Copying, writing and reading the tree again are iterative too.
    platform::WorkPool pool(2);
    pool.parallel_for(2, [&](std::size_t) {
        const CompoundFile copy = parsed;
        const CompoundFile again = compound_file_parse(cfh_span(compound_file_assemble(copy)));
        ASSERT_TRUE(again.root);
        EXPECT_EQ(again.root->storage, copy.root->storage);
    });
}

TEST(CompoundFileHostile, SharedEntriesAreBounded) {
    struct Case {
        const char* name;
        std::uint32_t storages;
        std::uint32_t chain;     // streams on the shared sibling chain
        std::size_t data_bytes;  // of each stream
    };
    const Case cases[] = {
        {"one stream under 1000 storages", 1000, 1, 3000},
        {"1000 entries on one chain, under 300 storages", 300, 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CfbBuilder builder;
        std::vector<std::uint32_t> streams;
        for (std::uint32_t i = 0; i < c.chain; ++i)
            streams.push_back(builder.add_stream(u"S", Bytes(c.data_bytes, 7)));
        for (std::uint32_t i = 0; i + 1 < c.chain; ++i)
            builder.entry(streams[i]).right = streams[i + 1];
        std::vector<std::uint32_t> storages;
        for (std::uint32_t i = 0; i < c.storages; ++i) {
            storages.push_back(builder.add_storage(u"T"));
            builder.entry(storages.back()).child = streams.front();
        }
        builder.entry(0).child = storages.front();
        for (std::uint32_t i = 0; i + 1 < c.storages; ++i)
            builder.entry(storages[i]).right = storages[i + 1];
        const Bytes file = builder.build();
        const CompoundFile parsed = compound_file_parse(cfh_span(file));
        ASSERT_TRUE(parsed.root);
        const auto [bytes, listed] = cfh_totals(parsed.root->storage);
        // The data of all listings fit in the file, and no more streams are listed than entries exist.
        EXPECT_LE(bytes, file.size());
        EXPECT_LE(listed, std::size_t{c.storages} + c.chain + 1);
        // The first storages list the whole chain.
        const auto& first = std::get<CompoundStorage>(parsed.root->storage.children[0].node);
        EXPECT_EQ(first.children.size(), c.chain);
    }
}

TEST(CompoundFileHostile, SharedVbaProjectUnderNestedStorages) {
    // A "dir" stream that decompresses to about 61 times its size (a record of 4090 bytes made by
    // one copy token, then 54 zero bytes, repeated), shared by 2000 nested VBA storages.
    const std::vector<test::VbaToken> record{
        test::vba_literal(13), test::vba_literal(0), test::vba_literal(0xFA), test::vba_literal(0x0F),
        test::vba_literal(0),  test::vba_literal(0), test::vba_literal('x'),  test::vba_copy(1, 4089)};
    std::vector<Bytes> chunks;
    for (int i = 0; i < 1000; ++i) {
        chunks.push_back(test::vba_compressed_chunk(record));
        chunks.push_back(test::vba_raw_chunk(Bytes(54, 0)));
    }
    chunks.push_back(test::vba_raw_chunk({16, 0, 0, 0, 0, 0}));
    const Bytes dir_stream = test::vba_container(chunks);
    const std::optional<VbaProject> project = vba_parse_dir(cfh_span(dir_stream));
    ASSERT_TRUE(project);
    std::size_t decoded = 0;
    for (const VbaDirRecord& r : project->records)
        if (const auto* raw = std::get_if<VbaRaw>(&r.value)) decoded += chunked_size(raw->data);
    ASSERT_GT(decoded, 60 * dir_stream.size());

    CfbBuilder builder;
    const std::uint32_t dir = builder.add_stream(u"dir", dir_stream);
    std::uint32_t parent = 0;
    for (int i = 0; i < 2000; ++i) {
        const std::uint32_t storage = builder.add_storage(u"VBA");
        if (parent == 0)
            builder.entry(0).child = storage;
        else
            builder.entry(dir).right = storage;  // the shared dir, then the next storage
        builder.entry(storage).child = dir;
        parent = storage;
    }
    const Bytes file = builder.build();
    const CompoundFile parsed = cfh_parse_on_pool(file);
    ASSERT_TRUE(parsed.root);
    // Each listing of the project counts for a 64th of what it decodes to, so few are listed.
    std::size_t projects = 0;
    std::vector<const CompoundStorage*> pending{&parsed.root->storage};
    while (!pending.empty()) {
        const CompoundStorage* storage = pending.back();
        pending.pop_back();
        for (const CompoundChild& child : storage->children) {
            if (const auto* stream = std::get_if<CompoundStream>(&child.node))
                projects += std::holds_alternative<VbaProject>(stream->content) ? 1 : 0;
            else
                pending.push_back(&std::get<CompoundStorage>(child.node));
        }
    }
    EXPECT_GE(projects, 1u);
    EXPECT_LE(projects * (decoded / 64), file.size());
}

}  // namespace
}  // namespace cad
