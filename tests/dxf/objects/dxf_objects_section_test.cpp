// The OBJECTS section: the dispatcher's loop, storing and counting, and the boundary every reader
// keeps with the object after it, in ASCII and binary files.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dxf/objects/dxf_object_names.h"
#include "core/dxf/objects/objects_section.h"
#include "tests/support/dxf_pair_writer.h"
#include "tests/support/registered_payload.h"

namespace cad {
namespace {

using test::DxfTestPair;
using test::DxfWriteFormat;
using Pairs = std::vector<DxfTestPair>;

// Runs lists of code and text pairs through the OBJECTS section reader and checks the stored
// objects, the count, the notifications and the place where reading stops. read_objects_section
// does the run and gathers the outcome in one struct, which messages and object_at then pick
// apart. Two tables of cases go through it in each format of ALL_DXF_WRITE_FORMATS. The damaged
// texts go to the reader directly, because they hold lines that are no pair at all.
struct ObjectsSectionRead {
    Document document = new_document();
    bool ok = false;
    std::string error;
    // Copied from the section context, not derived from the document, so counting is checked apart
    // from storing.
    std::uint64_t items = 0;
    std::string after;  // the pair that follows the section, "end" at the end of the stream
};

// Asks the source for one more pair after the section reader has returned, which shows how far the
// reader consumed the stream. That is done after a failed read too, so the outcome has to be a
// text that can also say error or end.
ObjectsSectionRead read_objects_section(const Pairs& pairs, DxfWriteFormat format = DxfWriteFormat::AsciiLf) {
    ObjectsSectionRead out;
    auto source = test::dxf_source_after_marker(pairs, format);
    DxfSectionContext context{*source};
    auto result = dxf_read_objects_section(context, out.document);
    out.ok = result.has_value();
    if (!out.ok) out.error = display_read_error(result.error());
    out.items = context.items;
    auto next = source->next_pair();
    // The order of the tests matters: a failed read is ruled out before the optional is looked at,
    // and an empty optional before the pair inside it is used.
    out.after = !next ? "error" : !next->has_value() ? "end" : (*next)->text;
    return out;
}

std::vector<std::string> messages(const Document& d) {
    std::vector<std::string> out;
    for (const auto& n : d.notifications.entries)
        out.push_back(n.message);
    return out;
}

// Null means either that nothing is stored under the handle or that the object there has another
// type, so one test of the pointer checks both.
template <class T>
const T* object_at(const Document& d, Handle handle) {
    const DocObject* object = d.objects.find(handle);
    return object ? std::get_if<T>(object) : nullptr;
}

TEST(DxfObjectsSection, DispatcherLoop) {
    struct Case {
        const char* what;
        Pairs pairs;
        std::size_t objects;
        std::uint64_t items;
        std::vector<std::string> notifications;
        // Left empty where the counts and messages say enough; the loop tests for that before
        // calling, since calling an empty function throws.
        std::function<void(const Document&)> check;
    };
    // Counts follow handles, not records: two layouts under 1F, or a scale and a group that both
    // lack a code 5, give one object and one item, and the later record is the one kept. The
    // message lists are compared whole and in order, so an empty list also asserts that nothing
    // was reported.
    const Case cases[] = {
        {"an empty section drops the default objects", {{0, "ENDSEC"}}, 0, 0, {}, nullptr},
        {"the last object of a handle wins and adds nothing",
         {{0, "LAYOUT"},
          {5, "1F"},
          {100, "AcDbLayout"},
          {1, "A"},
          {0, "LAYOUT"},
          {5, "1F"},
          {100, "AcDbLayout"},
          {1, "B"},
          {0, "ENDSEC"}},
         1,
         1,
         {},
         [](const Document& d) { EXPECT_EQ(object_at<Layout>(d, 0x1F)->name, "B"); }},
        {"objects without a handle share 0",
         {{0, "SCALE"}, {300, "1:2"}, {0, "GROUP"}, {300, "g"}, {0, "ENDSEC"}},
         1,
         1,
         {},
         [](const Document& d) { EXPECT_EQ(object_at<Group>(d, 0)->description, "g"); }},
        {"a stray code 5 starts nothing",
         {{5, "AA"}, {0, "ACDBPLACEHOLDER"}, {5, "1"}, {0, "ENDSEC"}},
         1,
         1,
         {},
         [](const Document& d) { EXPECT_TRUE(object_at<Placeholder>(d, 1)); }},
        {"the end of the stream ends the section", {{0, "ACDBPLACEHOLDER"}, {5, "1"}}, 1, 1, {}, nullptr},
        // (A record without a name is damage in a binary file: the pair reader's tests show it.)
        {"names in lower case are unknown",
         {{0, "layout"}, {5, "1"}, {0, "dictionary"}, {5, "2"}, {0, "x"}, {5, "3"}, {0, "ENDSEC"}},
         3,
         3,
         {"Object not supported, read as Unknown: layout",
          "Object not supported, read as Unknown: dictionary", "Object not supported, read as Unknown: x"},
         [](const Document& d) { EXPECT_EQ(object_at<Unknown>(d, 1)->type_name, "layout"); }},
        {"every family has its reader, without a notification",
         {{0, "XRECORD"},
          {5, "1"},
          {0, "AcDbAssocNetwork"},
          {5, "2"},
          {0, "lsdefinition"},
          {5, "3"},
          {0, "NPOCOLLECTION"},
          {5, "4"},
          {0, "SUN"},
          {5, "5"},
          {0, "ENDSEC"}},
         5,
         5,
         {},
         [](const Document& d) {
             // A null pointer ends this lambda here, before the next lines go through it; the loop
             // over the cases still carries on.
             ASSERT_TRUE(object_at<AssocObject>(d, 2));
             EXPECT_EQ(object_at<AssocObject>(d, 2)->dxf_name, "AcDbAssocNetwork");
             EXPECT_EQ(object_at<AssocObject>(d, 2)->class_name, "AcDbAssocNetwork");
             EXPECT_TRUE(object_at<XRecord>(d, 1));
             EXPECT_EQ(object_at<LinetypeComponent>(d, 3)->name, "lsdefinition");
             // The class name differs from the record name NPOCOLLECTION, so the reader has to map
             // one to the other.
             EXPECT_EQ(object_at<ThirdPartyObject>(d, 4)->class_name,
                       "AcDbImpNonPersistentObjectsCollection");
             ASSERT_TRUE(object_at<AuxiliaryObject>(d, 5));
             EXPECT_EQ(object_at<AuxiliaryObject>(d, 5)->name, "SUN");
         }},
        {"a proxy is kept as a proxy",
         {{0, "ACAD_PROXY_OBJECT"}, {5, "9"}, {0, "acad_proxy_object"}, {5, "A"}, {0, "ENDSEC"}},
         2,
         2,
         {"Object not supported, read as Unknown: acad_proxy_object"},
         [](const Document& d) { EXPECT_TRUE(object_at<ProxyObject>(d, 9)); }},
        {"a proxy whose data holds a registered-class payload is that class",
         {{0, "ACAD_PROXY_OBJECT"},
          {5, "9"},
          {330, "C"},
          {93, std::to_string(8 * test::registered_payload_bytes().size())},
          {310, test::hex_digits(test::registered_payload_bytes())},
          {340, "1B"},
          {0, "ENDSEC"}},
         1,
         1,
         {},
         [](const Document& d) {
             // The record says ACAD_PROXY_OBJECT, yet the stored object must be a
             // ThirdPartyObject. No pair spells out WallObject or PtDbWall, so both depend on the
             // payload in code 310 being recognised; code 93 gives its length in bits, hence the
             // factor 8. The owner still comes from the plain 330 pair.
             const auto* o = object_at<ThirdPartyObject>(d, 9);
             ASSERT_TRUE(o);
             EXPECT_EQ(o->common.owner, 0xCu);
             EXPECT_EQ(o->name, "WallObject");
             EXPECT_EQ(o->class_name, "PtDbWall");
             EXPECT_EQ(o->raw_data, (std::vector<std::uint8_t>{0xAB, 0xC0}));
             // The 340 pair is kept as its handle, 1B read as hex, together with its group code as
             // text.
             EXPECT_EQ(o->handle_values, (std::vector<std::pair<Handle, std::string>>{{0x1B, "340"}}));
         }},
        {"the ownerless dictionary names the root",
         {{0, "DICTIONARY"}, {5, "C"}, {0, "DICTIONARY"}, {5, "D"}, {330, "C"}, {0, "ENDSEC"}},
         2,
         2,
         {},
         [](const Document& d) { EXPECT_EQ(d.header.named_objects_dictionary_handle, 0xCu); }},
    };
    for (const auto& c : cases) {
        for (const auto format : test::ALL_DXF_WRITE_FORMATS) {
            // The assertions below are shared by the whole table, so the trace is what tells which
            // case and format failed.
            SCOPED_TRACE(std::string(c.what) + " / " + test::dxf_write_format_name(format));
            const ObjectsSectionRead read = read_objects_section(c.pairs, format);
            // A failed read ends the whole test, leaving the remaining cases and formats unrun.
            ASSERT_TRUE(read.ok) << read.error;
            EXPECT_EQ(read.document.objects.size(), c.objects);
            EXPECT_EQ(read.items, c.items);
            EXPECT_EQ(messages(read.document), c.notifications);
            if (c.check) c.check(read.document);
        }
    }
}

// Each text puts xx where a group code belongs, at a different depth of reading. The placeholder
// before it is complete, so it must stay both in the document and in the count, while the object
// being read when the error strikes must be in neither.
TEST(DxfObjectsSection, AReaderErrorKeepsEarlierObjects) {
    const std::string cases[] = {
        // Inside a layout part, a layout's reactor group, and a scale.
        "0\nDXF\n0\nACDBPLACEHOLDER\n5\n1\n0\nLAYOUT\n5\n2\n100\nAcDbLayout\n330\n7\nxx\nbad\n",
        "0\nDXF\n0\nACDBPLACEHOLDER\n5\n1\n0\nLAYOUT\n5\n2\n102\n{ACAD_REACTORS\nxx\nbad\n",
        "0\nDXF\n0\nACDBPLACEHOLDER\n5\n1\n0\nSCALE\n5\n2\nxx\n",
    };
    for (const auto& text : cases) {
        auto source = test::dxf_source_text(text);
        (void)source->next_pair();
        Document d = new_document();
        // The count lives in the context, so it can still be read after the call has returned an
        // error.
        DxfSectionContext context{*source};
        EXPECT_FALSE(dxf_read_objects_section(context, d)) << text;
        EXPECT_EQ(d.objects.size(), 1u) << text;
        EXPECT_TRUE(object_at<Placeholder>(d, 1)) << text;
        EXPECT_EQ(context.items, 1u) << text;
    }
}

// Every reader followed by a DICTIONARY: both objects are read whole, so the reader pushed back
// exactly the code-0 pair that ended it.
TEST(DxfObjectsSection, EveryReaderLeavesTheNextObjectWhole) {
    // The rows share handle 2A, and several hold something a reader could trip over. The first
    // DICTIONARY ends on a key with no handle after it, the LAYOUT has a 330 inside its reactor
    // group and others outside, and SORTENTSTABLE repeats code 5, whose 20 must not replace 2A as
    // the object's own handle. XRECORD comes both with and without a subclass marker.
    const Pairs objects[] = {
        {{0, "LAYOUT"},
         {5, "2A"},
         {102, "{ACAD_REACTORS"},
         {330, "1A"},
         {102, "}"},
         {330, "1A"},
         {100, "AcDbPlotSettings"},
         {1, "S"},
         {74, "3"},
         {100, "AcDbLayout"},
         {1, "L"},
         {330, "1F"}},
        {{0, "DICTIONARY"}, {5, "2A"}, {330, "1"}, {3, "A"}, {350, "2B"}, {3, "dangling"}},
        {{0, "ACDBDICTIONARYWDFLT"}, {5, "2A"}, {3, "N"}, {350, "F"}, {340, "F"}},
        {{0, "DICTIONARYVAR"}, {5, "2A"}, {280, "0"}, {1, "v"}},
        {{0, "PLOTSETTINGS"}, {5, "2A"}, {102, "{ACAD_XDICTIONARY"}, {360, "3"}, {102, "}"}, {74, "1"}},
        {{0, "IMAGEDEF"}, {5, "2A"}, {1, "a.png"}, {10, "300"}, {20, "168"}, {280, "1"}},
        {{0, "IMAGEDEF_REACTOR"}, {5, "2A"}, {330, "29"}},
        {{0, "WIPEOUTVARIABLES"}, {5, "2A"}, {70, "1"}},
        {{0, "SCALE"}, {5, "2A"}, {300, "1:50"}, {140, "1"}, {141, "50"}, {290, "0"}},
        {{0, "MLINESTYLE"}, {5, "2A"}, {2, "S"}, {49, "0.5"}, {62, "1"}, {6, "DASHED"}},
        {{0, "GROUP"}, {5, "2A"}, {300, "g"}, {340, "1"}, {340, "2"}},
        {{0, "FIELDLIST"}, {5, "2A"}, {330, "1A"}, {90, "1"}, {330, "2B"}},
        {{0, "SPATIAL_FILTER"}, {5, "2A"}, {10, "1"}, {20, "2"}, {40, "0.5"}},
        {{0, "PDFDEFINITION"}, {5, "2A"}, {1, "x.pdf"}, {2, "1"}},
        {{0, "DWFDEFINITION"}, {5, "2A"}, {1, "x.dwf"}},
        {{0, "DGNDEFINITION"}, {5, "2A"}, {1, "x.dgn"}, {2, "Default"}},
        {{0, "RASTERVARIABLES"}, {5, "2A"}, {72, "9"}},
        {{0, "ACDBPLACEHOLDER"}, {5, "2A"}, {330, "1"}},
        {{0, "DBCOLOR"}, {5, "2A"}, {1, "c"}, {2, "book"}, {62, "5"}},
        {{0, "SORTENTSTABLE"}, {5, "2A"}, {100, "AcDbSortentsTable"}, {330, "1F"}, {331, "10"}, {5, "20"}},
        {{0, "ACAD_PROXY_OBJECT"}, {5, "2A"}, {90, "499"}, {93, "16"}, {310, "0A0B"}},
        {{0, "XRECORD"}, {5, "2A"}, {100, "AcDbXrecord"}, {1, "t"}},
        {{0, "XRECORD"}, {5, "2A"}, {10, "1"}},
        {{0, "MATERIAL"}, {5, "2A"}, {1, "m"}, {72, "2"}},
        {{0, "MATERIAL"}, {5, "2A"}, {72, "2"}, {277, "2"}, {62, "3"}},
        {{0, "LSDEFINITION"}, {5, "2A"}, {100, "AcDbLSDefinition"}, {1, "d"}},
        {{0, "NPOCOLLECTION"}, {5, "2A"}, {100, "AcDbX"}, {1, "t"}},
        {{0, "WHATEVER"}, {5, "2A"}, {1, "t"}},
    };
    for (const auto& object : objects) {
        const std::string name = object.front().text;
        Pairs pairs = object;
        // A reader that swallowed the code-0 pair would leave the 5, 3 and 350 pairs with no
        // dictionary to belong to, and one that stopped early would leave its own pairs behind.
        // The entry K points back at 2A only to give the dictionary content that can be compared.
        // EOF stands behind ENDSEC for the extra read to find.
        pairs.insert(pairs.end(),
                     {{0, "DICTIONARY"}, {5, "1"}, {3, "K"}, {350, "2A"}, {0, "ENDSEC"}, {0, "EOF"}});
        for (const auto format : test::ALL_DXF_WRITE_FORMATS) {
            SCOPED_TRACE(name + " / " + test::dxf_write_format_name(format));
            const ObjectsSectionRead read = read_objects_section(pairs, format);
            ASSERT_TRUE(read.ok) << read.error;
            // The section reader consumes ENDSEC itself but nothing beyond it.
            EXPECT_EQ(read.after, "EOF");
            ASSERT_EQ(read.document.objects.size(), 2u);
            const auto* dictionary = object_at<Dictionary>(read.document, 1);
            ASSERT_TRUE(dictionary);
            EXPECT_EQ(dictionary->entries, (DictionaryEntries{{"K", 0x2A}}));
            const DocObject* first = read.document.objects.find(0x2A);
            ASSERT_TRUE(first);
            // The name is worked out from the stored object, so a record that was kept under the
            // right handle but as the wrong kind shows up here.
            EXPECT_EQ(dxf_object_count_name(*first), name);
        }
    }
}

}  // namespace
}  // namespace cad
