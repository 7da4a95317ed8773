// OBJECTS sections built to cost memory or time: every reader stays bounded.

#include <string>

#include <gtest/gtest.h>

#include "core/dxf/objects/objects_section.h"
#include "tests/support/dxf_pair_writer.h"

namespace cad {
namespace {

// Feeds the OBJECTS section reader generated ASCII bodies that are oversized, unclosed or carry
// absurd counts, and checks what it stores and reports. Each test builds its body pair by pair;
// read_objects runs it against a fresh document and hands that document back with a success flag.
// Success is expected even for these bodies, so the limits show up in sizes and notifications, not
// as errors.
struct Read {
    Document document;
    bool ok = false;
};

Read read_objects(const std::string& body) {
    Read out{new_document()};
    // The marker pair put in front here is taken off again by the next line, so the section reader
    // starts on the body's first pair.
    auto source = test::dxf_source_text("0\nDXF\n" + body);
    (void)source->next_pair();
    DxfSectionContext context{*source};
    out.ok = dxf_read_objects_section(context, out.document).has_value();
    return out;
}

TEST(DxfObjectsHostile, ADictionaryOfAMillionHardOwnedEntries) {
    std::string text;
    test::append_ascii_pair(text, 0, "DICTIONARY");
    test::append_ascii_pair(text, 5, "C");
    for (int i = 0; i < 1000000; ++i) {
        // Odd turns reuse one key, so a million entries need 500,000 different N keys plus one
        // Same: the 500,001 texts expected below.
        test::append_ascii_pair(text, 3, i % 2 ? "Same" : "N" + std::to_string(i));
        test::append_ascii_pair(text, 360, "1F");
    }
    const Read read = read_objects(text);
    ASSERT_TRUE(read.ok);
    const auto& dictionary = std::get<Dictionary>(*read.document.objects.find(0xC));
    EXPECT_EQ(dictionary.entries.size(), 1000000u);
    EXPECT_EQ(dictionary.texts.size(), 500001u);
    // Same first comes at i = 1 and yet is expected last, so texts is not in order of first
    // appearance.
    EXPECT_EQ(dictionary.texts.back(), "Same");
}

TEST(DxfObjectsHostile, AnUnclosedLayoutGroupDoesNotSwallowTheSection) {
    std::string text;
    test::append_ascii_pair(text, 0, "LAYOUT");
    test::append_ascii_pair(text, 5, "1");
    // No closing 102 pair follows, so the code-0 pair of the first placeholder has to end both the
    // group and the layout.
    test::append_ascii_pair(text, 102, "{ACAD_REACTORS");
    test::append_ascii_pair(text, 330, "2");
    for (int i = 0; i < 3; ++i) {
        test::append_ascii_pair(text, 0, "ACDBPLACEHOLDER");
        test::append_ascii_pair(text, 5, std::to_string(10 + i));
    }
    test::append_ascii_pair(text, 0, "ENDSEC");
    const Read read = read_objects(text);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.document.objects.size(), 4u);
    ASSERT_EQ(read.document.notifications.entries.size(), 1u);
    EXPECT_EQ(read.document.notifications.entries[0].kind, NOTIFICATION_FAILURE);
}

TEST(DxfObjectsHostile, CountsAndBitLengthsFromTheFileAreCapped) {
    std::string text;
    test::append_ascii_pair(text, 0, "FIELDLIST");
    test::append_ascii_pair(text, 5, "1");
    test::append_ascii_pair(text, 330, "2");
    // 2^63, one past the largest signed 64-bit value.
    test::append_ascii_pair(text, 90, "9223372036854775808");
    for (int i = 0; i < 30000; ++i)
        test::append_ascii_pair(text, 330, "3");
    test::append_ascii_pair(text, 0, "ACAD_PROXY_OBJECT");
    test::append_ascii_pair(text, 5, "4");
    test::append_ascii_pair(text, 93, "2147483647");
    test::append_ascii_pair(text, 310, "0A0B");
    const Read read = read_objects(text);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(std::get<FieldList>(*read.document.objects.find(1)).field_handles.size(), 20000u);
    // The data 0A0B is two bytes, so 16 bits win over the 2147483647 that code 93 claims.
    EXPECT_EQ(std::get<ProxyObject>(*read.document.objects.find(4)).data_bit_count, 16u);
}

TEST(DxfObjectsHostile, AMillionObjectsWithoutHandles) {
    std::string text;
    for (int i = 0; i < 1000000; ++i) {
        test::append_ascii_pair(text, 0, i % 2 ? "SCALE" : "WHATEVER");
        test::append_ascii_pair(text, 300, "x");
    }
    const Read read = read_objects(text);
    ASSERT_TRUE(read.ok);
    // Without a code 5 the objects replace one another under handle 0.
    EXPECT_EQ(read.document.objects.size(), 1u);
    EXPECT_EQ(read.document.notifications.entries.size(), NOTIFICATION_LIMIT);
}

}  // namespace
}  // namespace cad
