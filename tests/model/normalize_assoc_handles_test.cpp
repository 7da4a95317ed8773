// The handle pass rewrites the references the associative and dynamic-block records hold: network
// actions, dependencies, DIMASSOC references, graph nodes, expression values holding a handle and
// the visibility parameter (its own handle too); numbers that look like handles stay.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/normalize_handles.h"

namespace cad {
namespace {

// One renumbering serves the whole suite. The value 0x10 also fits a 32-bit integer, so the same
// bits can be planted in plain number fields to prove that those stay.
constexpr Handle OLD = 0x10;
constexpr Handle NEW = 0x90;

// Each case plants OLD in one record, runs the pass over a copy and reads the result back through
// assoc_of or block_of. Handles missing from the map, such as 0x20 and 0x21, sit beside OLD to
// show that a lookup miss leaves a value unchanged.
TEST(NormalizeAssocHandles, RenumberedHandlesAreRewritten) {
    struct Case {
        const char* what;
        DocObject object;
        std::function<void(const DocObject&)> check;
    };
    const auto assoc = [](AssocData data) {
        AssocObject o;
        o.data = std::move(data);
        return DocObject(std::move(o));
    };
    const auto block = [](DynamicBlockData data) {
        DynamicBlockObject o;
        o.data = std::move(data);
        return DocObject(std::move(o));
    };
    const auto assoc_of = [](const DocObject& o) -> const AssocData& {
        return *std::get<AssocObject>(o).data;
    };
    const auto block_of = [](const DocObject& o) -> const DynamicBlockData& {
        return *std::get<DynamicBlockObject>(o).data;
    };
    AcDbAssocNetwork network;
    network.actions = {{OLD, true}, {0x20, false}};
    network.owned_actions = {OLD};
    network.action.handle_2 = OLD;
    // Same value as OLD but held as a count, so the pass must tell references by field and not by
    // value.
    network.network_number = static_cast<std::int32_t>(OLD);
    AcDbAssocGeomDependency dependency;
    dependency.dependency.handle_1 = OLD;
    AcDbDimAssoc dim;
    dim.dimension = OLD;
    // The reference goes into slot 1 and leaves slot 0 empty, so a pass that looked at the first
    // slot alone would fail here.
    dim.point_refs[1].push_back(DimAssocPointRef{});
    dim.point_refs[1][0].main_handles = {OLD, 0x21};
    EvalGraph graph;
    graph.nodes.push_back(EvalGraphNode{0, 32, 1, OLD, {-1, -1, -1, -1}});
    // A number equal to OLD inside the very node whose expression handle is rewritten; the node
    // check expects 0x10 here and 0x90 in expression.
    graph.nodes[0].data[0] = static_cast<std::int32_t>(OLD);
    ProxyNode node;
    // Assigning a Handle makes the value hold a handle, and that held type is what marks it as a
    // reference.
    node.expression_part.value = OLD;
    ShSweep sweep;
    sweep.base.history.material = OLD;
    const Case cases[] = {
        {"network", assoc(network),
         [&](const DocObject& o) {
             const auto& n = std::get<AcDbAssocNetwork>(assoc_of(o));
             EXPECT_EQ(n.actions, (std::vector<AssocObjectRef>{{NEW, true}, {0x20, false}}));
             EXPECT_EQ(n.owned_actions, (std::vector<Handle>{NEW}));
             EXPECT_EQ(n.action.handle_2, NEW);
             EXPECT_EQ(n.network_number, static_cast<std::int32_t>(OLD));
         }},
        {"dependency", assoc(dependency),
         [&](const DocObject& o) {
             EXPECT_EQ(std::get<AcDbAssocGeomDependency>(assoc_of(o)).dependency.handle_1, NEW);
         }},
        {"dimension associativity", assoc(dim),
         [&](const DocObject& o) {
             const auto& d = std::get<AcDbDimAssoc>(assoc_of(o));
             EXPECT_EQ(d.dimension, NEW);
             EXPECT_EQ(d.point_refs[1][0].main_handles, (std::vector<Handle>{NEW, 0x21}));
         }},
        {"graph node", block(graph),
         [&](const DocObject& o) {
             const auto& g = std::get<EvalGraph>(block_of(o));
             EXPECT_EQ(g.nodes[0].expression, NEW);
             EXPECT_EQ(g.nodes[0].data[0], static_cast<std::int32_t>(OLD));
         }},
        {"expression value", block(node),
         [&](const DocObject& o) {
             EXPECT_EQ(std::get<ProxyNode>(block_of(o)).expression_part.value, EvalValue(NEW));
         }},
        {"history material", block(sweep),
         [&](const DocObject& o) { EXPECT_EQ(std::get<ShSweep>(block_of(o)).base.history.material, NEW); }},
    };
    const HandleRenumbering map{{OLD, NEW}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The table is const and the pass edits in place, so each case works on its own copy.
        DocObject object = c.object;
        remap_object_references(object, map);
        c.check(object);
    }
}

// The visibility parameter: its own handle, owner, expression value, entities and both lists of
// each state, in the object map and in the document's own map.
TEST(NormalizeAssocHandles, VisibilityParameter) {
    BlockVisibilityParameter p;
    p.common.handle = OLD;
    p.common.owner = OLD;
    p.parameter->element.expression.value = OLD;
    p.entities = {OLD};
    // After its name a state lists entities, then parameters. In {0x30, OLD} the second element
    // changes and the first does not, giving {0x30, NEW} in the same order.
    p.states = {{"A", {OLD}, {0x30, OLD}}};
    const HandleRenumbering map{{OLD, NEW}};
    // The copy must be taken before either call. Were p remapped first, the object would already
    // hold NEW and its own remap would prove nothing.
    DocObject object(p);
    remap_object_references(object, map);
    remap_visibility_parameter(p, map);
    const BlockVisibilityParameter& stored = std::get<BlockVisibilityParameter>(object);
    const BlockVisibilityParameter& kept = p;
    // Both routes, through the object variant and directly on the parameter, must give the same
    // result, so one set of checks runs on the two.
    for (const BlockVisibilityParameter* q : {&stored, &kept}) {
        EXPECT_EQ(q->common.handle, NEW);
        EXPECT_EQ(q->common.owner, NEW);
        EXPECT_EQ(q->parameter->element.expression.value, EvalValue(NEW));
        EXPECT_EQ(q->entities, (std::vector<Handle>{NEW}));
        EXPECT_EQ(q->states[0].entities, (std::vector<Handle>{NEW}));
        EXPECT_EQ(q->states[0].parameters, (std::vector<Handle>{0x30, NEW}));
    }
}

}  // namespace
}  // namespace cad
