// The entity store: add_entity numbering, owners and linking; lookups; copy-on-write; extension
// dictionaries.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/model/document.h"

namespace cad {
namespace {

// A default line with just the fields that steer add_entity. Handle 0 asks for a fresh handle,
// owner 0 names no owner, and an unset space is kept apart from an explicit 0, which has a case of
// its own.
Entity line_with(Handle handle, Handle owner = 0, std::optional<std::uint8_t> space = std::nullopt) {
    Line line = default_line();
    line.common.handle = handle;
    line.common.owner = owner;
    line.common.space = space;
    return Entity(std::move(line));
}

// An insert of block "B" with one attribute for each handle given. A 0 in the list leaves that
// attribute unnumbered, and no owners are set, because add_entity has to fill in both.
Entity insert_with_attributes(Handle handle, std::vector<Handle> attribute_handles) {
    Insert insert = new_insert("B", Point3{});
    insert.common.handle = handle;
    for (const Handle h : attribute_handles) {
        Attribute attribute = new_attribute("TAG", "value");
        attribute.common.handle = h;
        insert.attributes.push_back(std::move(attribute));
    }
    return Entity(std::move(insert));
}

// The names of the block records whose entity lists hold `h`.
std::vector<std::string> records_listing(const Document& d, Handle h) {
    // A record's name is added once for each time the handle occurs in its list. A handle listed
    // twice in one record therefore gives two names, which the repeated-handle test relies on.
    std::vector<std::string> out;
    for (const auto& entry : d.block_records) {
        for (const Handle listed : entry.record.entity_handles) {
            if (listed == h) out.push_back(entry.record.name);
        }
    }
    return out;
}

// The largest handle there is. A counter that stepped past it would wrap round to 0, the value
// that means no handle.
constexpr Handle ALL_BITS = ~Handle{0};

// One row of the add_entity table: how to prepare the document, what to add, and the state
// expected afterwards.
struct AddCase {
    const char* name;
    // Runs on a new document before the entity is added, to move the counters or change the block
    // records.
    std::function<void(Document&)> setup;
    std::function<Entity()> make;
    // The handle that add_entity returns, which the stored entity must carry as well.
    Handle handle;
    Handle next_handle;
    // The header's handseed afterwards. It is checked apart from next_handle because the two are
    // separate fields that have to move together.
    Handle seed;
    // The owner stored in the entity, which may differ from the one it came with: 0x999 becomes
    // 0x15 while *Model_Space exists.
    Handle owner;
    // The block records that list the entity, in table order. An entity can have an owner and
    // still be listed nowhere, as the block entity, block end and attribute cases show.
    std::vector<std::string> listed_in;
};

TEST(AddEntity, NumberingOwnersAndLinking) {
    const auto none = [](Document&) {};
    const std::vector<AddCase> cases = {
        {"first handle-less entity",
         none,
         [] { return line_with(0); },
         0x30,
         0x31,
         0x31,
         0x15,
         {"*Model_Space"}},
        {"own handle raises both counters",
         none,
         [] { return line_with(0x500); },
         0x500,
         0x501,
         0x501,
         0x15,
         {"*Model_Space"}},
        {"handle below the counters changes neither",
         none,
         [] { return line_with(0x20); },
         0x20,
         0x30,
         0x30,
         0x15,
         {"*Model_Space"}},
        {"insert with attributes 0x30 and 0",
         [](Document& d) { d.next_handle = d.header.handseed = 0x21; },
         [] {
             // The counters start at 0x21. The attribute with 0x30 lifts them to 0x31, the
             // unnumbered one takes 0x31, and they end at 0x32. Handing out 0x21 without regard to
             // 0x30 would give another result.
             return insert_with_attributes(0x20, {0x30, 0});
         },
         0x20,
         0x32,
         0x32,
         0x15,
         {"*Model_Space"}},
        {"paper space with a paper-space handle",
         none,
         [] { return line_with(0, 0, 1); },
         0x30,
         0x31,
         0x31,
         0x18,
         {"*Paper_Space"}},
        {"paper space without a paper-space handle",
         [](Document& d) { d.header.paper_space_block_handle = 0; },
         [] { return line_with(0, 0, 1); },
         0x30,
         0x31,
         0x31,
         0x15,
         {"*Model_Space"}},
        {"space 0 goes to model space",
         none,
         [] { return line_with(0, 0, 0); },
         0x30,
         0x31,
         0x31,
         0x15,
         {"*Model_Space"}},
        {"owner that matches no record",
         none,
         [] { return line_with(0x40, 0x999); },
         0x40,
         0x41,
         0x41,
         0x15,
         {"*Model_Space"}},
        {"owner that matches a block record",
         [](Document& d) {
             // The record goes straight into the table, which leaves the counters alone. That is
             // why 0x41 is expected afterwards, although 0x100 is in use.
             BlockRecord b;
             b.name = "B1";
             b.handle = 0x100;
             (void)insert_block_record(d.block_records, b);
         },
         [] { return line_with(0x40, 0x100); },
         0x40,
         0x41,
         0x41,
         0x100,
         {"B1"}},
        {"first record in table order of a shared handle",
         [](Document& d) {
             // Both records get handle 0x100, so the owner is ambiguous. The first in table order
             // must win, and the entity must not be listed in B2 as well.
             for (const char* name : {"B1", "B2"}) {
                 BlockRecord b;
                 b.name = name;
                 b.handle = 0x100;
                 (void)insert_block_record(d.block_records, b);
             }
         },
         [] { return line_with(0x40, 0x100); },
         0x40,
         0x41,
         0x41,
         0x100,
         {"B1"}},
        {"block entity is not linked",
         none,
         [] { return Entity(new_block_entity("B", Point3{})); },
         0x30,
         0x31,
         0x31,
         0x15,
         {}},
        {"block end is not linked",
         none,
         [] { return Entity(default_block_end()); },
         0x30,
         0x31,
         0x31,
         0x15,
         {}},
        {"attribute is not linked",
         none,
         [] { return Entity(new_attribute("T", "v")); },
         0x30,
         0x31,
         0x31,
         0x15,
         {}},
        {"without *Model_Space stored unlinked",
         [](Document& d) { (void)remove_block_record(d.block_records, "*Model_Space"); },
         [] { return line_with(0x40, 0x999); },
         0x40,
         0x41,
         0x41,
         0x999,
         {}},
        {"all-bits handle saturates the counters",
         none,
         [] { return line_with(ALL_BITS); },
         ALL_BITS,
         ALL_BITS,
         ALL_BITS,
         0x15,
         {"*Model_Space"}},
        {"a fresh handle at the top saturates",
         [](Document& d) { d.next_handle = d.header.handseed = ALL_BITS; },
         [] { return line_with(0); },
         ALL_BITS,
         ALL_BITS,
         ALL_BITS,
         0x15,
         {"*Model_Space"}},
    };
    for (const AddCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets its own document, so counters and links left by one case cannot affect
        // the next.
        Document d = new_document();
        c.setup(d);
        const Handle h = add_entity(d, c.make());
        EXPECT_EQ(h, c.handle);
        EXPECT_EQ(d.next_handle, c.next_handle);
        EXPECT_EQ(d.header.handseed, c.seed);
        const Entity* stored = entity_by_handle(d, h);
        // Stops before the null pointer would be dereferenced below.
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(entity_common_of(*stored).handle, h);
        EXPECT_EQ(entity_common_of(*stored).owner, c.owner);
        EXPECT_EQ(records_listing(d, h), c.listed_in);
        // Attributes live inside their insert and do not count as entities of the document, so
        // even the insert with two attributes gives 1.
        EXPECT_EQ(d.entities.size(), 1u);
    }
}

TEST(AddEntity, InsertAttributesGetHandlesAndOwner) {
    Document d = new_document();
    // Sets the counters below the attribute's own handle 0x30, so that numbering has to step over
    // it.
    d.next_handle = d.header.handseed = 0x21;
    add_entity(d, insert_with_attributes(0x20, {0x30, 0}));
    const auto& insert = std::get<Insert>(*entity_by_handle(d, 0x20));
    ASSERT_EQ(insert.attributes.size(), 2u);
    EXPECT_EQ(insert.attributes[0].common.handle, 0x30u);
    EXPECT_EQ(insert.attributes[1].common.handle, 0x31u);
    // An attribute is owned by its insert, 0x20, and not by the block record that owns the insert.
    EXPECT_EQ(insert.attributes[0].common.owner, 0x20u);
    EXPECT_EQ(insert.attributes[1].common.owner, 0x20u);
}

// A duplicate handle is neither refused nor merged. Both entities stay in the list, and a lookup
// by handle reaches just the later one.
TEST(AddEntity, RepeatedHandleKeepsBothAndIndexesTheLast) {
    Document d = new_document();
    Line first = default_line();
    first.common.handle = 0x40;
    first.common.layer = "first";
    // Copied after the handle was set, so both lines carry 0x40 and differ in their layer alone.
    Line second = first;
    second.common.layer = "second";
    add_entity(d, Entity(first));
    add_entity(d, Entity(second));
    ASSERT_EQ(d.entities.size(), 2u);
    EXPECT_EQ(entity_common_of(*d.entities[0]).layer, "first");
    EXPECT_EQ(entity_common_of(*entity_by_handle(d, 0x40)).layer, "second");
    // The block record lists the handle once for each entity added, so 0x40 stands there twice.
    EXPECT_EQ(records_listing(d, 0x40).size(), 2u);
}

TEST(EntityLookup, AbsentHandlesGiveNone) {
    Document d = new_document();
    EXPECT_EQ(entity_by_handle(d, 0x30), nullptr);  // empty index
    EXPECT_EQ(entity_by_handle_mut(d, 0x30), nullptr);
    add_entity(d, line_with(0));
    EXPECT_NE(entity_by_handle(d, 0x30), nullptr);
    EXPECT_EQ(entity_by_handle(d, 0x31), nullptr);
    // The line was passed in with handle 0 but stored under 0x30, so 0 finds nothing.
    EXPECT_EQ(entity_by_handle_mut(d, 0), nullptr);
}

// A node may be shared by several holders. Changing it through one of them must copy it first when
// others hold it, and must not copy it when nobody else does.
TEST(CopyOnWrite, SharedNodesAreCopiedUnsharedChangedInPlace) {
    Document d = new_document();
    const Handle h = add_entity(d, line_with(0));

    // Unshared: changed in place.
    const Entity* before = entity_by_handle(d, h);
    Entity* mutable_entity = entity_by_handle_mut(d, h);
    // The same address shows that no copy was made: the document was the only holder.
    EXPECT_EQ(mutable_entity, before);
    std::get<Line>(*mutable_entity).start = Point3{1, 2, 3};

    // Shared through entity_by_handle_mut.
    EntityNode holder = d.entities[0];
    // One use is the document's slot, the other is this holder.
    EXPECT_EQ(holder.use_count(), 2u);
    Entity* changed = entity_by_handle_mut(d, h);
    // The copy replaces the node in the document's slot, while the holder keeps the old one with
    // its old values.
    EXPECT_NE(changed, holder.get());
    std::get<Line>(*changed).start = Point3{4, 5, 6};
    EXPECT_EQ(std::get<Line>(*holder).start, (Point3{1, 2, 3}));
    EXPECT_EQ(std::get<Line>(*entity_by_handle(d, h)).start, (Point3{4, 5, 6}));
    // Back to 1, because the document let go of the old node when it took the copy.
    EXPECT_EQ(holder.use_count(), 1u);
    EXPECT_EQ(d.entities[0].use_count(), 1u);

    // Shared through an entities_mut pass.
    EntityNode second_holder = d.entities[0];
    // The pass hands out the slots themselves. It is make_mut on each slot that decides whether to
    // copy, so slots that are merely read need not be copied.
    for (EntityNode& slot : entities_mut(d))
        std::get<Line>(slot.make_mut()).end = Point3{7, 7, 7};
    // The holder still sees the end point as it was before the pass.
    EXPECT_EQ(std::get<Line>(*second_holder).end, (Point3{}));
    EXPECT_EQ(std::get<Line>(*d.entities[0]).end, (Point3{7, 7, 7}));
    EXPECT_NE(d.entities[0].get(), second_holder.get());
}

TEST(CopyOnWrite, NewEntityNodeStartsUnshared) {
    std::vector<EntityNode> nodes;
    new_entity_node(nodes, line_with(5));
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].use_count(), 1u);
    EXPECT_EQ(entity_common_of(*nodes[0]).handle, 5u);
    EntityNode moved = std::move(nodes[0]);
    // Moving a node passes on its single use: the source becomes empty and the count stays at 1.
    EXPECT_FALSE(nodes[0]);
    EXPECT_EQ(moved.use_count(), 1u);
}

// Nodes are built in shared slabs: a node outlives the document and the thread that built it,
// copies made by make_mut keep both values, and the slabs go once the last node is released, even
// when the threads that built them have ended.
TEST(CopyOnWrite, SlabNodesOutliveTheirDocumentAndThreadAndAreFreedWithTheLastHolder) {
    // Slabs are counted for the whole process, and nodes kept by another test may hold some. The
    // checks therefore compare with this starting value and not with 0.
    const std::size_t slabs_before = entity_node_slabs_alive();
    constexpr Handle SLAB_NODE_COUNT = 1000;  // several slabs
    constexpr std::size_t BUILDERS = 4;
    // The nodes that leave a builder thread: some untouched, some changed after being taken from
    // the document.
    struct Built {
        std::vector<EntityNode> kept, changed;
    };
    // Sized before the threads start, so each one writes to its own element and the vector never
    // reallocates under them.
    std::vector<Built> built(BUILDERS);
    std::vector<std::thread> builders;
    for (std::size_t b = 0; b < BUILDERS; ++b) {
        builders.emplace_back([&built, b] {
            // Destroyed when the thread function returns, which leaves the nodes in kept and
            // changed as the sole survivors.
            Document d = new_document();
            // Handles start at 0x101, above those of the default content, so the entity at index i
            // has handle i + 0x101.
            for (Handle h = 1; h <= SLAB_NODE_COUNT; ++h)
                add_entity(d, line_with(h + 0x100));
            // Takes the indexes 0, 3, up to 999, which is 334 nodes.
            for (std::size_t i = 0; i < d.entities.size(); i += 3)
                built[b].kept.push_back(d.entities[i]);
            // Takes the indexes 0, 7, up to 994, which is 143 nodes.
            for (std::size_t i = 0; i < d.entities.size(); i += 7) {
                built[b].changed.push_back(d.entities[i]);
                // The document still holds the node at this point, so make_mut must copy it. The
                // original keeps its start at the origin.
                std::get<Line>(built[b].changed.back().make_mut()).start =
                    Point3{static_cast<double>(i), 1, 0};
            }
        });
    }
    for (std::thread& t : builders)
        t.join();
    EXPECT_GT(entity_node_slabs_alive(), slabs_before);

    for (const Built& one : built) {
        ASSERT_EQ(one.kept.size(), 334u);
        for (std::size_t k = 0; k < one.kept.size(); ++k) {
            // The document has gone and changed nodes are separate copies, so nothing else holds a
            // kept node.
            EXPECT_EQ(one.kept[k].use_count(), 1u);
            EXPECT_EQ(entity_common_of(*one.kept[k]).handle, k * 3 + 0x101);
            // Every index that is a multiple of 21 was both kept and changed, so these nodes would
            // show the new start if make_mut had written in place.
            EXPECT_EQ(std::get<Line>(*one.kept[k]).start, (Point3{})) << k;
        }
        ASSERT_EQ(one.changed.size(), 143u);
        for (std::size_t k = 0; k < one.changed.size(); ++k) {
            EXPECT_EQ(entity_common_of(*one.changed[k]).handle, k * 7 + 0x101);
            EXPECT_EQ(std::get<Line>(*one.changed[k]).start, (Point3{static_cast<double>(k * 7), 1, 0})) << k;
        }
    }

    for (Built& one : built)
        one.kept.clear();
    // The changed copies live in slabs too, so releasing the kept nodes alone must not bring the
    // count back to the start.
    EXPECT_GT(entity_node_slabs_alive(), slabs_before);
    for (Built& one : built)
        one.changed.clear();
    // The last release happens on this thread, although other threads, now ended, built the nodes.
    EXPECT_EQ(entity_node_slabs_alive(), slabs_before);
}

// Nodes built past the end of a slab go into a new one; a slab goes when its own last node does,
// whichever slab is being filled.
TEST(CopyOnWrite, NodesPastASlabStartTheNextAndEachSlabGoesWithItsLastNode) {
    // Slabs are 2 MiB and a node holds a whole entity: 40,000 nodes fill more than one.
    constexpr std::size_t NODES = 40000;
    const std::size_t slabs_before = entity_node_slabs_alive();
    std::vector<EntityNode> nodes;
    for (std::size_t i = 0; i < NODES; ++i)
        new_entity_node(nodes, line_with(i + 1));
    const std::size_t slabs_full = entity_node_slabs_alive();
    // At least two, because the nodes have to spill over from one slab into another.
    EXPECT_GE(slabs_full, slabs_before + 2);
    for (std::size_t i = 0; i < NODES; ++i)
        ASSERT_EQ(entity_common_of(*nodes[i]).handle, i + 1) << i;
    // The first half goes: the slabs that held only those nodes go with them.
    nodes.erase(nodes.begin(), nodes.begin() + NODES / 2);
    // The nodes were built in order, so the first 20,000 lie together and some slabs hold nothing
    // else. Strictly fewer slabs must remain, without waiting for the whole vector to go.
    EXPECT_LT(entity_node_slabs_alive(), slabs_full);
    // The erase moves the node holders down but leaves the entities where they are: index 0 now
    // gives handle 20001.
    for (std::size_t i = 0; i < nodes.size(); ++i)
        ASSERT_EQ(entity_common_of(*nodes[i]).handle, i + 1 + NODES / 2) << i;
    nodes.clear();
    EXPECT_EQ(entity_node_slabs_alive(), slabs_before);
}

// Freed slabs are kept as spares up to their bound and handed out again before new memory: the
// nodes built in a reused slab are intact, and the slabs alive count only those holding nodes.
TEST(CopyOnWrite, FreedSlabsAreKeptUpToTheBoundAndReused) {
    const std::size_t slabs_before = entity_node_slabs_alive();
    std::vector<EntityNode> nodes;
    // More slabs than the spares hold, counted as they fill.
    for (Handle h = 1; entity_node_slabs_alive() < slabs_before + ENTITY_NODE_SPARE_SLABS + 2; ++h) {
        // Ends the test if the slab count never reaches the target, for the loop condition alone
        // would then run on without end.
        ASSERT_LT(h, 10'000'000u);
        new_entity_node(nodes, line_with(h));
    }
    // At least two more slabs are released here than may be kept, so the bound is really put to
    // use.
    nodes.clear();
    EXPECT_EQ(entity_node_slabs_alive(), slabs_before);
    // The spares are filled exactly to their bound, and they are not part of the slabs alive
    // checked above.
    EXPECT_EQ(entity_node_spare_slabs(), ENTITY_NODE_SPARE_SLABS);

    // The next node goes into a spare.
    new_entity_node(nodes, line_with(7));
    // Taking a spare moves one slab from one count to the other: one more alive, one fewer spare.
    EXPECT_EQ(entity_node_slabs_alive(), slabs_before + 1);
    EXPECT_EQ(entity_node_spare_slabs(), ENTITY_NODE_SPARE_SLABS - 1);
    // Goes on filling with handles 8 to 1999, so that the reused memory holds many nodes and not
    // just the first.
    for (Handle h = 8; h < 2000; ++h)
        new_entity_node(nodes, line_with(h));
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        // The first node has handle 7, so index i holds handle i + 7.
        ASSERT_EQ(entity_common_of(*nodes[i]).handle, i + 7) << i;
        ASSERT_EQ(std::get<Line>(*nodes[i]).start, (Point3{})) << i;
    }
    nodes.clear();
    EXPECT_EQ(entity_node_slabs_alive(), slabs_before);
    // A slab that has been reused goes back to the spares like any other, so the count is at its
    // bound again.
    EXPECT_EQ(entity_node_spare_slabs(), ENTITY_NODE_SPARE_SLABS);
}

// Fillers claim places in runs without the slab lock: threads that build many nodes each through
// their own filler, with plain nodes between, get every node intact, and the slabs (the runs' holds
// included) go with the last node.
TEST(CopyOnWrite, NodesFromFillersOnSeveralThreadsAreIntactAndTheirSlabsGoWithTheLastNode) {
    const std::size_t slabs_before = entity_node_slabs_alive();
    constexpr std::size_t THREADS = 6;
    constexpr std::size_t NODES = 5000;  // together several slabs
    std::vector<std::vector<EntityNode>> built(THREADS);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < THREADS; ++t) {
        threads.emplace_back([&built, t] {
            // Each thread has its own filler, since a run of claimed places belongs to one filler
            // and is filled without the lock.
            EntityNodeFiller filler;
            for (std::size_t i = 0; i < NODES; ++i) {
                // Unique over all threads: thread 0 uses 1 to 5000 and thread 1 starts at 5001. A
                // place given to two threads would show as a wrong handle.
                const Handle h = t * NODES + i + 1;
                // Plain nodes come in between at 0, 97, 194 and so on, so both ways of claiming a
                // place run at the same time on the same slabs.
                if (i % 97 == 0) {
                    new_entity_node(built[t], line_with(h));
                } else {
                    new_entity_node(built[t], line_with(h), filler);
                }
                // Ends the run after every thousandth node, and the filler is then used again, so
                // it must be able to claim a new run. The last call comes at index 4999, after the
                // thread's final node.
                if (i % 1000 == 999) filler.end_run();
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_GT(entity_node_slabs_alive(), slabs_before);
    for (std::size_t t = 0; t < THREADS; ++t) {
        ASSERT_EQ(built[t].size(), NODES);
        for (std::size_t i = 0; i < NODES; ++i) {
            // Asserts rather than expects, so that one broken slab does not report thousands of
            // nodes.
            ASSERT_EQ(built[t][i].use_count(), 1u);
            ASSERT_EQ(entity_common_of(*built[t][i]).handle, t * NODES + i + 1) << t << " " << i;
        }
    }
    // Half the nodes of each thread go, then the rest: no slab outlives its nodes.
    for (auto& nodes : built)
        nodes.erase(nodes.begin(), nodes.begin() + NODES / 2);
    for (auto& nodes : built)
        nodes.clear();
    // A run holds its slab while it is open. A hold that was not given up would keep the count
    // above the start here, although every node is gone.
    EXPECT_EQ(entity_node_slabs_alive(), slabs_before);
}

// A run ended before another is claimed gives its unused places back: the next node takes the
// place after the run's last node. A run followed by another keeps them.
TEST(CopyOnWrite, AFillersUnusedPlacesGoBackOnlyWhenNoRunFollows) {
    // Addresses are compared as integers, because subtracting pointers to separate objects is not
    // defined in C++.
    const auto address = [](const EntityNode& node) { return reinterpret_cast<std::uintptr_t>(node.get()); };
    // A slab boundary between the nodes would change the distances: the check is made again then.
    bool given_back = false;
    bool kept = false;
    // The two results are collected over the attempts, so they need not both show in the same one.
    // Up to three are made.
    for (int attempt = 0; attempt < 3 && !(given_back && kept); ++attempt) {
        std::vector<EntityNode> nodes;
        EntityNodeFiller first;
        new_entity_node(nodes, line_with(1), first);
        // No other run was claimed since, so the unused places can go back and the next plain node
        // lands directly behind the first.
        first.end_run();
        new_entity_node(nodes, line_with(2));
        new_entity_node(nodes, line_with(3));
        // The distance between two plain nodes built one after the other, used as the measure for
        // neighbouring places.
        const std::uintptr_t step = address(nodes[2]) - address(nodes[1]);
        given_back = given_back || address(nodes[1]) - address(nodes[0]) == step;

        EntityNodeFiller second;
        EntityNodeFiller third;
        new_entity_node(nodes, line_with(4), second);
        new_entity_node(nodes, line_with(5), third);
        // The third run already lies behind this one, so its unused places cannot be given back
        // and a gap remains between nodes[3] and nodes[4].
        second.end_run();
        // Nothing follows the third run, so its places do go back and nodes[5] comes right after
        // nodes[4].
        third.end_run();
        new_entity_node(nodes, line_with(6));
        // The third run's places come back, the second's stay claimed.
        kept = kept || (address(nodes[5]) - address(nodes[4]) == step &&
                        address(nodes[4]) - address(nodes[3]) > step);
    }
    EXPECT_TRUE(given_back);
    EXPECT_TRUE(kept);
}

// A node alive when the process ends holds its entity's heap parts: the sanitizer tree's leak
// check must find them through the slab (it reported them as lost when slabs were not scanned).
TEST(CopyOnWrite, NodesAliveAtTheEndKeepTheirEntitiesReachable) {
    // Allocated and never deleted, because a plain static vector would be destroyed at exit and
    // release its node before the leak check.
    static auto* const kept = new std::vector<EntityNode>;
    Entity line = line_with(0x77);
    // 200 characters are too many for a string's internal buffer, so the text gets a heap block of
    // its own that is reachable only through the node.
    entity_common(line).layer = std::string(200, 'L');
    new_entity_node(*kept, std::move(line));
    EXPECT_EQ(entity_common_of(*kept->back()).layer, std::string(200, 'L'));
}

// A dictionary with its identity fields set. Callers insert it under the same handle, since the
// map key is passed separately.
Dictionary dictionary(Handle handle, Handle owner, std::optional<Handle> xdictionary = std::nullopt) {
    Dictionary d;
    d.common.handle = handle;
    d.common.owner = owner;
    d.common.xdictionary = xdictionary;
    return d;
}

// One row of the lookup table: the setup for a new document, the handle asked about, and the
// dictionary expected, if any.
struct XdictCase {
    const char* name;
    std::function<void(Document&)> setup;
    Handle query;
    std::optional<Handle> expected;
};

// The object's own field or its extension_dictionaries entry decides when there is one, and a 0
// there means none. Otherwise the dictionary owned by the object counts, the one with the smallest
// handle first. Dictionaries are an exception and use their own field alone.
TEST(ExtensionDictionary, RulesInOrder) {
    const std::vector<XdictCase> cases = {
        {"entity's own field",
         [](Document& d) {
             Line line = default_line();
             line.common.handle = 0x40;
             line.common.extras->rare->xdictionary = 0x77;
             add_entity(d, Entity(line));
         },
         0x40, 0x77},
        {"entity's field of 0 is none, even with an owned dictionary",
         [](Document& d) {
             Line line = default_line();
             line.common.handle = 0x40;
             line.common.extras->rare->xdictionary = 0;
             add_entity(d, Entity(line));
             d.objects.insert(0x41, dictionary(0x41, 0x40));
         },
         0x40, std::nullopt},
        {"entity without the field: the dictionary it owns",
         [](Document& d) {
             // The line leaves its field unset, which unlike a 0 lets the search go on to the
             // dictionary whose owner is 0x40.
             add_entity(d, line_with(0x40));
             d.objects.insert(0x41, dictionary(0x41, 0x40));
         },
         0x40, 0x41},
        {"table record through extension_dictionaries",
         [](Document& d) { d.extension_dictionaries[0x10] = 0x88; }, 0x10, 0x88},
        {"extension_dictionaries value 0 is none",
         [](Document& d) {
             // An entry of 0 ends the search. Without that rule the owned dictionary 0x41 would be
             // returned.
             d.extension_dictionaries[0x10] = 0;
             d.objects.insert(0x41, dictionary(0x41, 0x10));
         },
         0x10, std::nullopt},
        {"layout's own field",
         [](Document& d) { std::get<Layout>(*d.objects.find_mut(0x2D)).common.xdictionary = 0x99; }, 0x2D,
         0x99},
        {"dictionary's own field", [](Document& d) { d.objects.insert(0x50, dictionary(0x50, 12, 0x51)); },
         0x50, 0x51},
        {"dictionary without its own handle is none even when owned",
         [](Document& d) {
             // Dictionaries own others as ordinary entries, so ownership says nothing here. The
             // root dictionary, 12, owns 0x20 and more, and would otherwise report one of them as
             // its extension dictionary.
             d.objects.insert(0x50, dictionary(0x50, 12));
             d.objects.insert(0x51, dictionary(0x51, 0x50));
         },
         0x50, std::nullopt},
        {"context data's own field is not consulted",
         [](Document& d) {
             // The field names 0x61, but for this type it is passed over. No dictionary is owned
             // by 0x60 either, so the answer is none.
             ObjectContextData o;
             o.common.handle = 0x60;
             o.common.xdictionary = 0x61;
             d.objects.insert(0x60, o);
         },
         0x60, std::nullopt},
        {"group: the dictionary it owns",
         [](Document& d) {
             Group g;
             g.common.handle = 0x60;
             d.objects.insert(0x60, g);
             d.objects.insert(0x61, dictionary(0x61, 0x60));
         },
         0x60, 0x61},
        {"scale: the dictionary it owns",
         [](Document& d) {
             Scale s = new_scale_object("1:1", 1, 1);
             s.common.handle = 0x60;
             d.objects.insert(0x60, s);
             d.objects.insert(0x62, dictionary(0x62, 0x60));
         },
         0x60, 0x62},
        {"two owned dictionaries: the smaller handle",
         [](Document& d) {
             // Inserted as 0x90, 0x70, 0x80, so that the expected 0x70 is neither the first nor
             // the last one added.
             d.objects.insert(0x90, dictionary(0x90, 0x15));
             d.objects.insert(0x70, dictionary(0x70, 0x15));
             d.objects.insert(0x80, dictionary(0x80, 0x15));
         },
         0x15, 0x70},
        {"owned by something that is not a dictionary owner", [](Document&) {}, 0x15, std::nullopt},
    };
    for (const XdictCase& c : cases) {
        SCOPED_TRACE(c.name);
        Document d = new_document();
        c.setup(d);
        EXPECT_EQ(extension_dictionary_of(d, c.query), c.expected);
    }
}

// The answer depends on the whole object map, so it must stay right after an insert, a removal and
// a change made in place.
TEST(ExtensionDictionary, IndexFollowsTheObjectMap) {
    Document d = new_document();
    // Asking before anything is inserted matters: an index built now and not renewed would give
    // wrong answers below.
    EXPECT_EQ(extension_dictionary_of(d, 0x15), std::nullopt);
    d.objects.insert(0x80, dictionary(0x80, 0x15));
    EXPECT_EQ(extension_dictionary_of(d, 0x15), 0x80u);
    d.objects.insert(0x70, dictionary(0x70, 0x15));
    EXPECT_EQ(extension_dictionary_of(d, 0x15), 0x70u);
    (void)d.objects.remove(0x70);
    // The larger handle was not forgotten while 0x70 took precedence, so it becomes the answer
    // again.
    EXPECT_EQ(extension_dictionary_of(d, 0x15), 0x80u);
    // The owner changes through a pointer from find_mut, with no insert or removal to signal it.
    // The lookup has to notice this as well, for the old owner and the new one.
    std::get<Dictionary>(*d.objects.find_mut(0x80)).common.owner = 0x18;
    EXPECT_EQ(extension_dictionary_of(d, 0x15), std::nullopt);
    EXPECT_EQ(extension_dictionary_of(d, 0x18), 0x80u);
}

// Any ending after the prefix is accepted, even "_x", but the prefix must be complete and in this
// exact case: "*Paper_Spac" is one letter short.
TEST(PaperSpaceName, CaseSensitivePrefix) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"*Paper_Space", true},
        {"*Paper_Space0", true},
        {"*Paper_Space_x", true},
        {"*PAPER_SPACE", false},
        {"*paper_space", false},
        {"*Paper_Spac", false},
        {"", false},
        {"*Model_Space", false},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(is_paper_space_block_name(name), expected) << name;
}

}  // namespace
}  // namespace cad
