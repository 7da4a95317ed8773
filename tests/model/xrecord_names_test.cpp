// Xrecords named by dictionary entries; advanced-material values copied into materials.

#include "core/model/xrecord_names.h"

#include <gtest/gtest.h>

namespace cad {
namespace {

// An entry pairs a name with the handle it points at; the dictionary's own handle goes in the
// common part, so callers can insert it under the same key.
Dictionary dictionary_with_entries(Handle handle, DictionaryEntries entries) {
    Dictionary d;
    d.common.handle = handle;
    d.entries = std::move(entries);
    return d;
}

// Every entry of every dictionary as (handle, name): each dictionary's entries together and in
// list order, the dictionaries in the map's order; other objects add nothing.
TEST(XRecordNames, DictionaryEntriesOfAll) {
    using Entries = std::vector<std::pair<Handle, std::string>>;
    Document d;
    // ZETA appears twice with the same handle: the repeat must survive and the list must not be
    // sorted.
    d.objects.insert(0x20, dictionary_with_entries(0x20, {{"ZETA", 0x31}, {"ALPHA", 0x30}, {"ZETA", 0x31}}));
    d.objects.insert(0x21, dictionary_with_entries(0x21, {{"", 0x40}}));
    // An empty dictionary and a layout are added so that a stray item from either would make the
    // result longer than the four expected pairs.
    d.objects.insert(0x22, dictionary_with_entries(0x22, {}));
    Layout layout;
    layout.common.handle = 0x24;
    layout.name = "L";
    d.objects.insert(0x24, layout);
    const Entries first = {{0x31, "ZETA"}, {0x30, "ALPHA"}, {0x31, "ZETA"}};
    const Entries second = {{0x40, ""}};
    const Entries entries = dictionary_entries_of_all(d);
    Entries first_then_second = first;
    first_then_second.insert(first_then_second.end(), second.begin(), second.end());
    Entries second_then_first = second;
    second_then_first.insert(second_then_first.end(), first.begin(), first.end());
    // The map's order between the two dictionaries is not fixed, so both concatenations pass, but
    // a mix of their entries does not.
    EXPECT_TRUE(entries == first_then_second || entries == second_then_first);
    EXPECT_TRUE(dictionary_entries_of_all(Document{}).empty());
}

TEST(XRecordNames, TheEntryThatSortsLastNamesTheXRecord) {
    struct Case {
        std::vector<Dictionary> dictionaries;
        std::string name;
    };
    // Comparison of names decides, not position: FOO beats BAR from another dictionary or from
    // earlier in the same one, and AB beats A although A is listed after it. With no entry
    // pointing at 0x10 the name stays empty.
    const Case cases[] = {
        {{dictionary_with_entries(1, {{"FOO", 0x10}}), dictionary_with_entries(2, {{"BAR", 0x10}})}, "FOO"},
        {{dictionary_with_entries(1, {{"BAR", 0x10}, {"FOO", 0x10}})}, "FOO"},
        {{dictionary_with_entries(1, {{"AB", 0x10}, {"A", 0x10}})}, "AB"},
        {{dictionary_with_entries(1, {{"X", 0x20}})}, ""},
        {{}, ""},
    };
    for (const auto& c : cases) {
        Document d;
        XRecord record;
        record.common.handle = 0x10;
        d.objects.insert(0x10, record);
        // The layout sits at 0x20, the handle that entry X points at, to show that an object other
        // than an xrecord keeps its own name.
        Layout layout;
        layout.common.handle = 0x20;
        layout.name = "L";
        d.objects.insert(0x20, layout);
        for (const auto& dict : c.dictionaries)
            d.objects.insert(dict.common.handle, dict);
        name_xrecords_from_dictionaries(d);
        EXPECT_EQ(std::get<XRecord>(*d.objects.find(0x10)).name, c.name);
        EXPECT_EQ(std::get<Layout>(*d.objects.find(0x20)).name, "L");
    }
}

// The C++ type of the argument picks the kind of value stored, which is why the cases spell out
// std::int16_t where they need a 16-bit integer.
XRecordValue value(std::int32_t code, XRecordValue::Value v) {
    XRecordValue out;
    out.code = code;
    out.value = std::move(v);
    return out;
}

TEST(XRecordNames, AdvancedMaterialValues) {
    struct Case {
        std::string entry_name;
        std::vector<XRecordValue> values;
        bool advanced;
        std::array<double, 5> reals;
        std::array<std::int16_t, 3> integers;
        std::array<bool, 2> booleans;
    };
    // Codes 460, 461 and 463 hold percentages that become fractions (75.0 gives 0.75), while 464
    // is copied as it is. Code 273 fills the third integer and 293 the second boolean. The entry
    // name matches in either case. A value of the wrong type or an unknown code is skipped, yet
    // the material still counts as advanced.
    const Case cases[] = {
        {"advmaterial",
         {value(460, 75.0), value(464, 2.5), value(461, 50.0), value(270, std::int16_t{3}),
          value(273, std::int16_t{-2}), value(290, true), value(293, true)},
         true,
         {0.75, 0.5, 0.0, 0.0, 2.5},
         {3, 0, -2},
         {true, true}},
        {"ADVMATERIAL", {value(463, 10.0)}, true, {0.0, 0.0, 0.0, 0.1, 0.0}, {}, {}},
        {"advmaterial", {value(270, 4.0), value(460, std::int16_t{5}), value(999, 1.0)}, true, {}, {}, {}},
        {"other", {value(460, 75.0)}, false, {}, {}, {}},
    };
    for (const auto& c : cases) {
        Document d;
        XRecord record;
        record.common.handle = 0x30;
        record.values = c.values;
        d.objects.insert(0x30, record);
        d.objects.insert(0x20, dictionary_with_entries(0x20, {{c.entry_name, 0x30}}));
        Material material;
        material.common.handle = 0x10;
        // The link runs from the material to its extension dictionary 0x20, then through the named
        // entry to xrecord 0x30.
        material.common.xdictionary = 0x20;
        d.objects.insert(0x10, material);
        // A material without an extension dictionary must come through the same call unmarked.
        Material plain;
        plain.common.handle = 0x11;
        d.objects.insert(0x11, plain);
        link_advanced_materials(d);
        const auto& m = std::get<Material>(*d.objects.find(0x10));
        EXPECT_EQ(m.is_advanced, c.advanced) << c.entry_name;
        EXPECT_EQ(m.advanced_reals, c.reals) << c.entry_name;
        EXPECT_EQ(m.advanced_integers, c.integers) << c.entry_name;
        EXPECT_EQ(m.advanced_booleans, c.booleans) << c.entry_name;
        EXPECT_FALSE(std::get<Material>(*d.objects.find(0x11)).is_advanced);
    }
}

}  // namespace
}  // namespace cad
