/*
 * Checks that RecordTexts gives back the detail and aliases it was built from, and how long those
 * texts live. One table of cases runs through every test, and expect_texts reads each object back
 * through all its accessors. Copies, moved objects and borrowed forms are then compared by value
 * and by the address of their detail, which shows whether they share storage. The last test copies
 * and drops holders on several threads before the original goes.
 */
#include "core/search/record_texts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace cad {
namespace {

struct TextsCase {
    const char* name;
    std::string detail;
    std::vector<std::string> aliases;
};

// Built once and kept for the whole run, so string views into a case's aliases stay valid. The
// aliases cover texts found inside the detail, repeated, empty and absent from it.
const std::vector<TextsCase>& texts_cases() {
    static const std::vector<TextsCase> cases = {
        {"nothing", "", {}},
        {"detail alone", "单行文字", {}},
        {"aliases alone", "", {"A", "", "B"}},
        {"tag inside the detail", "块属性 · 线号 · 端子", {"线号"}},
        {"alias at the detail's start and end", "101 / X1", {"101", "X1", "101 / X1"}},
        {"aliases beside the detail", "线号", {"X1:3", "X1:3", "", "孔 4"}},
        {"detail too long to be looked through", std::string(300, 'a') + "TAG", {"TAG", "a"}},
        {"many aliases", "W", std::vector<std::string>(1000, "member")},
    };
    return cases;
}

// The count is asserted first, since alias(i) is called for each expected index.
void expect_texts(const RecordTexts& texts, const TextsCase& c) {
    EXPECT_EQ(texts.detail(), c.detail);
    ASSERT_EQ(texts.alias_count(), c.aliases.size());
    for (std::size_t i = 0; i < c.aliases.size(); ++i)
        EXPECT_EQ(texts.alias(i), c.aliases[i]) << i;
    EXPECT_EQ(texts.aliases(), c.aliases);
}

TEST(RecordTexts, HoldTheDetailAndAliasesGiven) {
    for (const TextsCase& c : texts_cases()) {
        SCOPED_TRACE(c.name);
        expect_texts(RecordTexts(c.detail, c.aliases), c);
        std::vector<std::string_view> views(c.aliases.begin(), c.aliases.end());
        expect_texts(RecordTexts(c.detail, views), c);
    }
    // The object is a single pointer wide, so a field added beside it fails here.
    EXPECT_EQ(sizeof(RecordTexts), sizeof(void*));
}

// Copies own their texts: they outlive the original and compare by value, as moved ones do; borrowed
// texts are the lasting ones' and free nothing.
TEST(RecordTexts, CopiesAreDeepAndBorrowedOnesShareTheLastingTexts) {
    for (const TextsCase& c : texts_cases()) {
        SCOPED_TRACE(c.name);
        RecordTexts copy;
        {
            auto original = std::make_unique<RecordTexts>(c.detail, c.aliases);
            copy = *original;
            EXPECT_EQ(copy, *original);
            const RecordTexts borrowed = RecordTexts::borrowed(*original);
            EXPECT_EQ(borrowed, *original);
            EXPECT_EQ(borrowed.detail().data(), original->detail().data());
            RecordTexts borrowed_copy;
            borrowed_copy = borrowed;
            EXPECT_EQ(borrowed_copy.detail().data(), original->detail().data());
            // Locals go in reverse order: `moved` is destroyed before the two borrowed forms,
            // whose destructors must then leave its texts alone.
            RecordTexts moved(std::move(*original));
            expect_texts(moved, c);
        }
        expect_texts(copy, c);
        RecordTexts moved = std::move(copy);
        expect_texts(moved, c);
        // Assigns to an object that was just moved from, which must be able to take texts again.
        copy = moved;
        expect_texts(copy, c);
    }
    EXPECT_NE(RecordTexts("a", {"b"}), RecordTexts("a", {"c"}));
    EXPECT_NE(RecordTexts("a", {"b"}), RecordTexts("a", {"b", "b"}));
    EXPECT_NE(RecordTexts("a", {}), RecordTexts("b", {}));
}

// Copies share their block, counted on every thread that copies or drops one: the texts stay until
// the last holder goes, whichever thread that is.
TEST(RecordTexts, CopiesShareOneBlockUntilTheLastHolderGoes) {
    for (const TextsCase& c : texts_cases()) {
        SCOPED_TRACE(c.name);
        auto original = std::make_unique<RecordTexts>(c.detail, c.aliases);
        const RecordTexts copy = *original;
        // An empty detail has no bytes whose address could show sharing.
        if (!c.detail.empty()) {
            EXPECT_EQ(copy.detail().data(), original->detail().data());
        }
        // Sized before the threads start, so their references to the lists stay valid. Each thread
        // changes its own list; `copy` is what they share.
        std::vector<std::vector<RecordTexts>> held(4);
        std::vector<std::thread> threads;
        for (std::vector<RecordTexts>& list : held) {
            threads.emplace_back([&list, &copy] {
                for (int i = 0; i < 1000; ++i)
                    list.push_back(copy);
                for (int i = 0; i < 600; ++i)
                    list.pop_back();
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        original.reset();
        for (const std::vector<RecordTexts>& list : held) {
            // 1000 copies less 600 dropped leave 400 in each list.
            ASSERT_EQ(list.size(), 400u);
            expect_texts(list.back(), c);
        }
        held.clear();
        expect_texts(copy, c);
    }
}

}  // namespace
}  // namespace cad
