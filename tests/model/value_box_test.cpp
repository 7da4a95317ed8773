// Tests of the heap-kept record holder: an empty holder reads as the defaults, copies are deep,
// moves leave the defaults behind, and records holding one compare by value.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/model/entity.h"

namespace cad {
namespace {

// The name's default is not an empty string, so a test can tell a holder that reads the defaults
// from one that reads a merely blank value.
struct Payload {
    std::string name = "default";
    std::vector<int> values;

    bool operator==(const Payload&) const = default;
};

// Each case is a function of its own, since the steps differ; the trace names the case when one of
// its checks fails.
TEST(ValueBox, ReadsStoresCopiesAndMoves) {
    struct Case {
        const char* name;
        std::function<void()> check;
    };
    const std::vector<Case> cases{
        {"empty reads the defaults without storing",
         [] {
             // The holder is const on purpose: only const access reads the defaults without
             // creating a value.
             const ValueBox<Payload> box;
             EXPECT_EQ(box->name, "default");
             EXPECT_TRUE(box->values.empty());
             EXPECT_FALSE(box.stored());
         }},
        {"a change through a non-const holder stores the value",
         [] {
             // The arrow on a non-const holder first stores a default value and then gives access
             // to it, so the name reads "default" next to the changed list.
             ValueBox<Payload> box;
             box->values.push_back(3);
             EXPECT_TRUE(box.stored());
             EXPECT_EQ(box->name, "default");
             EXPECT_EQ(box->values, std::vector<int>{3});
         }},
        {"a copy is deep",
         [] {
             ValueBox<Payload> a(Payload{"a", {1}});
             ValueBox<Payload> b = a;
             b->name = "b";
             b->values.push_back(2);
             EXPECT_EQ(a->name, "a");
             EXPECT_EQ(a->values, std::vector<int>{1});
             // Assignment over an existing holder is checked apart from copy construction, because
             // each could end up sharing the value on its own.
             ValueBox<Payload> c;
             c = a;
             c->values.clear();
             EXPECT_EQ(a->values, std::vector<int>{1});
         }},
        {"a moved-from holder reads the defaults",
         [] {
             ValueBox<Payload> a(Payload{"a", {1}});
             ValueBox<Payload> b = std::move(a);
             EXPECT_EQ(b->name, "a");
             // Access through const matters here: the plain arrow on the emptied holder would
             // store a new value instead of just reading the defaults.
             EXPECT_EQ(std::as_const(a)->name, "default");  // NOLINT(bugprone-use-after-move)
         }},
        {"a copy of an empty holder stays empty",
         [] {
             const ValueBox<Payload> a;
             // Copying must not turn an empty holder into one that stores the defaults, although
             // the two would compare equal.
             const ValueBox<Payload> b = a;
             EXPECT_FALSE(b.stored());
             EXPECT_EQ(a, b);
         }},
        {"a value converting to the held type is taken",
         [] {
             // Both construction and assignment take one of the alternatives directly, without
             // naming the variant. The indices 2 and 6 tie the test to the order of the
             // alternatives in Dimension::Kind.
             ValueBox<Dimension::Kind> box = RadiusDimension{};
             EXPECT_EQ(std::as_const(box)->index(), 2u);
             box = OrdinateDimension{};
             EXPECT_EQ(std::as_const(box)->index(), 6u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check();
    }
}

// Whether a value is stored plays no part in equality: an empty holder equals one that stores the
// defaults, and differs as soon as the stored value does.
TEST(ValueBox, ComparesByValue) {
    struct Case {
        const char* name;
        ValueBox<Payload> a;
        ValueBox<Payload> b;
        bool equal;
    };
    const std::vector<Case> cases{
        {"both empty", {}, {}, true},
        {"empty and stored defaults", {}, ValueBox<Payload>(Payload{}), true},
        {"stored equal values", ValueBox<Payload>(Payload{"x", {1}}), ValueBox<Payload>(Payload{"x", {1}}),
         true},
        {"empty and a changed value", {}, ValueBox<Payload>(Payload{"x", {}}), false},
        {"values that differ in a list", ValueBox<Payload>(Payload{"x", {1}}),
         ValueBox<Payload>(Payload{"x", {2}}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both directions are checked because the empty side may be on the left or on the right,
        // and the answer must be the same.
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.b == c.a, c.equal);
    }
}

// A kind whose heap-kept part was only touched equals a default one; a change there tells them
// apart, and a copy of the entity carries its own part.
TEST(ValueBox, KindsKeepTheirDefaultsAndCompareDeeply) {
    // The functions build entities afresh, so no case sees a change made by another. The last one
    // gets a copy of the changed entity and has to alter the same heap-kept part.
    struct Case {
        const char* name;
        std::function<Entity()> touched;  // the heap-kept part stored with its defaults
        std::function<Entity()> changed;  // a value there changed
        std::function<void(Entity&)> change_again;
    };
    const std::vector<Case> cases{
        {"hatch details",
         [] {
             // The hatch is not const, so merely naming a field through the arrow stores the
             // details with their defaults. The other touched functions rely on the same effect.
             Hatch h;
             (void)h.details->pixel_size;
             return Entity{h};
         },
         [] {
             Hatch h;
             h.details->gradient_name = "LINEAR";
             return Entity{h};
         },
         [](Entity& e) { std::get<Hatch>(e).details->gradient_name = "CYLINDER"; }},
        {"viewport view",
         [] {
             Viewport v;
             (void)v.view->view_height;
             return Entity{v};
         },
         [] {
             Viewport v;
             v.view->twist_angle = 0.5;
             return Entity{v};
         },
         [](Entity& e) { std::get<Viewport>(e).view->twist_angle = 0.25; }},
        {"table details",
         [] {
             Table t;
             (void)t.details->trailer_short;
             return Entity{t};
         },
         [] {
             Table t;
             t.details->name = "parts";
             return Entity{t};
         },
         [](Entity& e) { std::get<Table>(e).details->name = "other"; }},
        {"helix spline",
         [] {
             Helix h;
             (void)h.spline->degree;
             return Entity{h};
         },
         [] {
             Helix h;
             h.spline->control_points.push_back({1, 2, 3});
             return Entity{h};
         },
         [](Entity& e) { std::get<Helix>(e).spline->control_points.clear(); }},
        {"surface parameters",
         [] {
             Surface s;
             (void)s.parameters->index();
             return Entity{s};
         },
         [] {
             Surface s;
             // Assigning to the holder replaces the whole alternative, so this case differs from
             // the default by its kind of parameters, not by a single field.
             s.parameters = NurbsSurfaceParameters{};
             return Entity{s};
         },
         [](Entity& e) { std::get<Surface>(e).parameters = PlainSurfaceParameters{}; }},
        {"dimension kind",
         [] {
             Dimension d;
             (void)d.base().text;
             return Entity{d};
         },
         [] {
             Dimension d;
             d.base().text = "<>";
             return Entity{d};
         },
         [](Entity& e) { std::get<Dimension>(e).base().text = "x"; }},
        {"common extras",
         [] {
             // Two holders are nested here, the extras and the rare data inside them. Touching the
             // inner one stores both, and equality has to see through both levels.
             Line l;
             (void)l.common.extras->rare->color_name;
             return Entity{l};
         },
         [] {
             Line l;
             l.common.extras->rare->material_handle = Handle{0x2A};
             return Entity{l};
         },
         [](Entity& e) { entity_common(e).extras->rare->material_handle = Handle{0x2B}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Entity touched = c.touched();
        // Builds a default entity of whatever kind the touched one holds, so the cases need not
        // name it again. The reference and const are stripped because the visitor sees the
        // alternative as a const reference.
        const Entity fresh = std::visit(
            [](const auto& k) { return Entity{std::remove_cvref_t<decltype(k)>{}}; }, touched.as_variant());
        EXPECT_EQ(touched, fresh);
        const Entity changed = c.changed();
        EXPECT_NE(changed, fresh);
        Entity copy = changed;
        EXPECT_EQ(copy, changed);
        // Only the copy is altered. If copies shared the heap-kept part, the original would change
        // along with it and the two would still be equal.
        c.change_again(copy);
        EXPECT_NE(copy, changed);
    }
}

// The count picks the field for the handle: 0 the full style, 1 the face style, 2 the edge style.
// From 3 on the handle is dropped.
TEST(ValueBox, VisualStyleHandlesGoToTheExtras) {
    struct Case {
        std::size_t count;
        std::optional<Handle> full, face, edge;
    };
    const std::vector<Case> cases{
        {0, Handle{7}, std::nullopt, std::nullopt},
        {1, std::nullopt, Handle{7}, std::nullopt},
        {2, std::nullopt, std::nullopt, Handle{7}},
        {3, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        EntityCommon common;
        set_visual_style_handle(common, c.count, Handle{7});
        const EntityRareData& rare = *std::as_const(common).extras->rare;
        EXPECT_EQ(rare.visual_style_handle, c.full);
        EXPECT_EQ(rare.face_visual_style_handle, c.face);
        EXPECT_EQ(rare.edge_visual_style_handle, c.edge);
        // With count 3 the common data must still equal the defaults, so nothing was written
        // anywhere. For 0 to 2 the inequality shows that comparison reaches the rare data.
        EXPECT_EQ(common == EntityCommon{}, c.count >= 3);
    }
}

}  // namespace
}  // namespace cad
