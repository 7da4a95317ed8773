// The handle pass over xrecords, records of other applications' classes, complex-linetype objects
// and materials: one renumbered handle per shape of reference.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/normalize_handles.h"

namespace cad {
namespace {

// In hex this is also the text "1F" of the string case, which lets that case show that text is not
// mistaken for a reference.
constexpr Handle EXT_OLD = 0x1F;
constexpr Handle EXT_NEW = 0x100;

// The handle is stored as a plain 64-bit number, so the value alone does not mark it as a
// reference; that has to come from the type or the code.
RegisteredClassField ext_handle_field(Handle h) {
    RegisteredClassField field;
    field.type = 7;
    field.code = 330;
    field.value = std::uint64_t{h};
    return field;
}

// Kind, code and value are set side by side with no check that they agree, so the caller must pass
// a value that fits the kind.
XRecordValue ext_xrecord_value(XRecordValueKind kind, std::int32_t code, XRecordValue::Value value) {
    XRecordValue v;
    v.kind = kind;
    v.code = code;
    v.value = std::move(value);
    return v;
}

struct ExtRemapCase {
    const char* what;
    // Builds the object when the case runs, not when the table is filled; `check` sees it only
    // after the handle pass has changed it.
    std::function<DocObject()> make;
    std::function<void(const DocObject&)> check;
};

TEST(RemapExtensionRecords, OneRenumberedHandlePerShape) {
    const std::vector<ExtRemapCase> cases = {
        {"an xrecord value of a handle code",
         [] {
             XRecord x;
             x.values.push_back(ext_xrecord_value(XRecordValueKind::Handle, 320, Handle{EXT_OLD}));
             return DocObject(x);
         },
         [](const DocObject& o) {
             EXPECT_EQ(std::get<XRecord>(o).values[0].value, XRecordValue::Value(EXT_NEW));
         }},
        {"an xrecord value of an object-id code",
         [] {
             XRecord x;
             x.values.push_back(ext_xrecord_value(XRecordValueKind::ObjectId, 340, Handle{EXT_OLD}));
             return DocObject(x);
         },
         [](const DocObject& o) {
             EXPECT_EQ(std::get<XRecord>(o).values[0].value, XRecordValue::Value(EXT_NEW));
         }},
        {"an xrecord text value is left alone",
         [] {
             XRecord x;
             x.values.push_back(ext_xrecord_value(XRecordValueKind::String, 1, std::string("1F")));
             return DocObject(x);
         },
         [](const DocObject& o) {
             EXPECT_EQ(std::get<XRecord>(o).values[0].value, XRecordValue::Value(std::string("1F")));
         }},
        {"an xrecord reference and the value it carries",
         [] {
             XRecord x;
             // The reference and the value it carries hold the handle separately. Renumbering just
             // one would leave the two halves naming different objects.
             x.handle_items.emplace_back(EXT_OLD,
                                         ext_xrecord_value(XRecordValueKind::ObjectId, 330, Handle{EXT_OLD}));
             return DocObject(x);
         },
         [](const DocObject& o) {
             const auto& item = std::get<XRecord>(o).handle_items[0];
             EXPECT_EQ(item.first, EXT_NEW);
             EXPECT_EQ(item.second.value, XRecordValue::Value(EXT_NEW));
         }},
        {"a handle group of another application's record",
         [] {
             ThirdPartyObject t;
             // The list itself may be absent, so it is assigned as a whole here and dereferenced
             // in the check.
             t.values = std::vector<RegisteredClassField>{ext_handle_field(EXT_OLD)};
             return DocObject(t);
         },
         [](const DocObject& o) {
             EXPECT_EQ((*std::get<ThirdPartyObject>(o).values)[0].value,
                       (RegisteredClassField{ext_handle_field(EXT_NEW)}.value));
         }},
        {"a linetype definition's component and a remaining handle group",
         [] {
             LinetypeComponent c;
             LinetypeDefinition d;
             // Set before the payload is built, because the payload holds its own copy of `d`.
             d.component = EXT_OLD;
             c.payload = LinetypeComponentPayload(d);
             // Groups kept outside the payload are a second place to renumber, so this object
             // carries the old handle in both.
             c.remaining.push_back(ext_handle_field(EXT_OLD));
             return DocObject(c);
         },
         [](const DocObject& o) {
             const auto& c = std::get<LinetypeComponent>(o);
             // std::get throws if the payload holds another type, so this also checks that the
             // pass keeps the kind of component.
             EXPECT_EQ(std::get<LinetypeDefinition>(*c.payload).component, EXT_NEW);
             EXPECT_EQ(c.remaining[0].value, ext_handle_field(EXT_NEW).value);
         }},
        {"a symbol component's symbol",
         [] {
             LinetypeComponent c;
             LinetypeSymbolComponent s;
             s.symbol = EXT_OLD;
             c.payload = LinetypeComponentPayload(s);
             return DocObject(c);
         },
         [](const DocObject& o) {
             EXPECT_EQ(std::get<LinetypeSymbolComponent>(*std::get<LinetypeComponent>(o).payload).symbol,
                       EXT_NEW);
         }},
        {"a compound member",
         [] {
             LinetypeComponent c;
             LinetypeCompoundComponent s;
             s.members.push_back({EXT_OLD, 0.5});
             c.payload = LinetypeComponentPayload(s);
             return DocObject(c);
         },
         [](const DocObject& o) {
             const auto& s = std::get<LinetypeCompoundComponent>(*std::get<LinetypeComponent>(o).payload);
             EXPECT_EQ(s.members[0].component, EXT_NEW);
         }},
        {"a point component's component and an entry's symbol",
         [] {
             LinetypeComponent c;
             LinetypePointComponent s;
             s.component = EXT_OLD;
             s.points.push_back({});
             // This symbol sits one level deeper than the component, in a list inside the payload,
             // so a pass that stops at the payload's own members would miss it.
             s.points[0].symbol = EXT_OLD;
             c.payload = LinetypeComponentPayload(s);
             return DocObject(c);
         },
         [](const DocObject& o) {
             const auto& s = std::get<LinetypePointComponent>(*std::get<LinetypeComponent>(o).payload);
             EXPECT_EQ(s.component, EXT_NEW);
             EXPECT_EQ(s.points[0].symbol, EXT_NEW);
         }},
        {"a material keeps its references",
         [] {
             Material m;
             // Unlike the references above, these two must still be 0x1F after the pass, even
             // though the map has an entry for it. Extending the pass to the `common` part of a
             // material would break this case.
             m.common.owner = EXT_OLD;
             m.common.xdictionary = EXT_OLD;
             return DocObject(m);
         },
         [](const DocObject& o) {
             EXPECT_EQ(std::get<Material>(o).common.owner, EXT_OLD);
             EXPECT_EQ(std::get<Material>(o).common.xdictionary, std::optional<Handle>(EXT_OLD));
         }},
    };
    // One pair is enough, since the cases share the same old handle. EXT_NEW is not a key itself,
    // so a renumbered handle has no further entry to follow.
    const HandleRenumbering map{{EXT_OLD, EXT_NEW}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The pass rewrites the object in place, so each case gets its own and cannot see changes
        // made by an earlier one.
        DocObject object = c.make();
        remap_object_references(object, map);
        c.check(object);
    }
}

}  // namespace
}  // namespace cad
