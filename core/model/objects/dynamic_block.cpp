/*
 * Walks handles held in dynamic-block payloads and passes each to a callback by reference, so that
 * the caller can read it or rewrite it in place. The payload's type, or the shape of its members,
 * picks one branch at compile time; small helpers then descend through the nested parts to an
 * expression value or a handle field. Handles of 0 are passed on too, so the callback must expect
 * them.
 */
#include "core/model/objects/dynamic_block.h"

#include <type_traits>

#include "core/model/variant_record_members.h"

namespace cad {

template class VariantRecord<DynamicBlockVariant>;

namespace {

using Visit = std::function<void(Handle&)>;

// An expression value of another type, such as a number or text, gives a null pointer here and is
// skipped.
void visit_eval_value(EvalValue& value, const Visit& visit) {
    if (auto* h = std::get_if<Handle>(&value)) visit(*h);
}
// The callback may overwrite an element but must not resize this vector, which would invalidate
// the loop.
void visit_list(std::vector<Handle>& handles, const Visit& visit) {
    for (Handle& h : handles)
        visit(h);
}
void visit_element(BlockElement& element, const Visit& visit) {
    visit_eval_value(element.expression.value, visit);
}
void visit_1pt(Block1PtParameter& p, const Visit& visit) {
    visit_element(p.element, visit);
}
void visit_2pt(Block2PtParameter& p, const Visit& visit) {
    visit_element(p.element, visit);
}
void visit_constraint(BlockConstraintParameter& p, const Visit& visit) {
    visit_2pt(p.parameter, visit);
    visit(p.dependency);
}
// `element_ids` are plain integers, not handles, so they are left out.
void visit_block_action(BlockAction& a, const Visit& visit) {
    visit_element(a.element, visit);
    visit_list(a.selection, visit);
}
void visit_history(ShHistoryNode& node, const Visit& visit) {
    visit_eval_value(node.expression_part.value, visit);
    visit(node.material);
}

}  // namespace

void for_each_visibility_parameter_handle(BlockVisibilityParameter& p, const Visit& visit) {
    visit(p.common.handle);
    visit(p.common.owner);
    // The parameter is boxed, and is visited only when the box has one stored.
    if (p.parameter.stored()) visit_1pt(*p.parameter, visit);
    visit_list(p.entities, visit);
    for (auto& state : p.states) {
        visit_list(state.entities, visit);
        visit_list(state.parameters, visit);
    }
}

// The first matching branch wins, so kinds that need extra visits must come before the general
// shape tests. A kind that matches none still compiles and visits nothing, as PropertiesTable
// does; a new payload with handles needs a branch that fits it.
void for_each_dynamic_block_handle(DynamicBlockData& data, const Visit& visit) {
    std::visit(
        [&](auto& d) {
            using T = std::decay_t<decltype(d)>;
            // Matches any payload with its own ShHistoryNode named `history`, such as ShBox or
            // ShTorus. Wrappers such as ShWedge keep theirs one level down and are named below.
            if constexpr (requires { visit_history(d.history, visit); }) {
                visit_history(d.history, visit);
            } else if constexpr (std::is_same_v<T, ShWedge>) {
                visit_history(d.box.history, visit);
            } else if constexpr (std::is_same_v<T, ShCone>) {
                visit_history(d.cylinder.history, visit);
            } else if constexpr (std::is_same_v<T, ShSweep> || std::is_same_v<T, ShExtrusion>) {
                visit_history(d.base.history, visit);
            } else if constexpr (std::is_same_v<T, ShHistory>) {
                visit(d.history_handle);
            } else if constexpr (std::is_same_v<T, RepresentationData>) {
                visit(d.block);
            } else if constexpr (std::is_same_v<T, ProxyNode> || std::is_same_v<T, GripLocationComponent>) {
                visit_eval_value(d.expression_part.value, visit);
            } else if constexpr (requires { d.grip; }) {
                visit_element(d.grip.element, visit);
            } else if constexpr (std::is_same_v<T, UserParameter>) {
                // Must precede the one-point test further down, which would also match and would
                // miss `user_value` and `variable`.
                visit_eval_value(d.user_value, visit);
                visit_1pt(d.parameter, visit);
                visit(d.variable);
            } else if constexpr (std::is_same_v<T, BlockVisibilityParameter>) {
                for_each_visibility_parameter_handle(d, visit);
            } else if constexpr (std::is_same_v<T, BlockAngularConstraintParameter>) {
                visit_constraint(d.constraint, visit);
            } else if constexpr (std::is_same_v<T, DiametricConstraintParameter> ||
                                 std::is_same_v<T, RadialConstraintParameter>) {
                visit_constraint(d.parameter.constraint, visit);
            } else if constexpr (requires { d.parameter.constraint; }) {
                // Reached by the linear family and by the angular entity form, whose `parameter`
                // wraps a constraint.
                visit_constraint(d.parameter.constraint, visit);
            } else if constexpr (requires { visit_1pt(d.parameter, visit); }) {
                visit_1pt(d.parameter, visit);
            } else if constexpr (requires { visit_2pt(d.parameter, visit); }) {
                visit_2pt(d.parameter, visit);
            } else if constexpr (std::is_same_v<T, RotateAction> || std::is_same_v<T, ScaleAction>) {
                // The base-point part wraps the BlockAction, hence the double `action`.
                visit_block_action(d.action.action, visit);
            } else if constexpr (std::is_same_v<T, StretchAction>) {
                // Stretched entities are visited before the action's own handles, and
                // StretchAction must stay ahead of the general action test, which would skip them.
                for (auto& entity : d.entities)
                    visit(entity.entity);
                visit_block_action(d.action, visit);
            } else if constexpr (std::is_same_v<T, PolarStretchAction>) {
                visit_block_action(d.action, visit);
                visit_list(d.rotate_entities, visit);
            } else if constexpr (requires { visit_block_action(d.action, visit); }) {
                visit_block_action(d.action, visit);
            } else if constexpr (std::is_same_v<T, EvalGraph>) {
                // Only nodes carry a handle; edges link nodes by integers.
                for (auto& node : d.nodes)
                    visit(node.expression);
            }
        },
        data);
}

}  // namespace cad
