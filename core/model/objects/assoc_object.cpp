/*
 * Walks the handles held in the variants of AssocData and passes each by mutable reference to a
 * callback, which can collect them or rewrite them in place. for_each_assoc_handle picks a branch
 * by the type of the held alternative at compile time, and the small visit helpers cover the parts
 * that several alternatives share. Two separate lookups turn a curve code and an action body name
 * into small kind numbers.
 */
#include "core/model/objects/assoc_object.h"

#include <type_traits>

namespace cad {

namespace {

using Visit = std::function<void(Handle&)>;

// The position in this table is the kind number that assoc_action_body_kind returns, so reordering
// or inserting entries changes the numbers of those that follow. New names belong at the end.
constexpr std::string_view BODY_KINDS[] = {
    "ASSOCPLANESURFACEACTIONBODY",    "ASSOCEXTENDSURFACEACTIONBODY",  "ASSOCEXTRUDEDSURFACEACTIONBODY",
    "ASSOCLOFTEDSURFACEACTIONBODY",   "ASSOCNETWORKSURFACEACTIONBODY", "ASSOCOFFSETSURFACEACTIONBODY",
    "ASSOCREVOLVEDSURFACEACTIONBODY", "ASSOCTRIMSURFACEACTIONBODY",    "ASSOCBLENDSURFACEACTIONBODY",
    "ASSOCPATCHSURFACEACTIONBODY",    "ASSOCFILLETSURFACEACTIONBODY",  "ASSOCSWEPTSURFACEACTIONBODY",
    "ASSOCEDGECHAMFERACTIONBODY",     "ASSOCEDGEFILLETACTIONBODY",
};

// The value is itself a variant; alternatives other than a handle are left alone.
void visit_value(AssocEvaluatedValue& value, const Visit& visit) {
    if (auto* h = std::get_if<Handle>(&value.value)) visit(*h);
}
void visit_value_param(AssocValueParam& p, const Visit& visit) {
    for (auto& entry : p.values) {
        visit_value(entry.value, visit);
        visit(entry.handle);
    }
    visit(p.handle);
}
void visit_action(AssocActionPart& a, const Visit& visit) {
    visit(a.handle_1);
    visit(a.handle_2);
    for (auto& ref : a.object_refs)
        visit(ref.handle);
    for (Handle& h : a.owned_handles)
        visit(h);
    for (auto& p : a.value_params)
        visit_value_param(p, visit);
}
void visit_body(AcDbAssocParamBasedActionBody& b, const Visit& visit) {
    for (Handle& h : b.handles)
        visit(h);
    for (auto& p : b.value_params)
        visit_value_param(p, visit);
    visit(b.handle);
}
void visit_dependency(AssocDependencyPart& d, const Visit& visit) {
    visit(d.handle_1);
    visit(d.handle_2);
    visit(d.handle_3);
    visit(d.handle_4);
}
void visit_compound(AssocCompoundParamPart& p, const Visit& visit) {
    for (Handle& h : p.param_handles)
        visit(h);
    // The three extra handles exist only when the optional part is present.
    if (p.extra) {
        visit(p.extra->extra_handle_1);
        visit(p.extra->extra_handle_2);
        visit(p.extra->extra_handle_3);
    }
}
void visit_single(AssocSingleDependencyParamPart& p, const Visit& visit) {
    visit(p.handle);
}
void visit_node_body(ConstraintNodeBody& body, const Visit& visit) {
    std::visit(
        [&](auto& b) {
            // Tests for a member instead of naming types, so a new node body with a `dimensional`
            // or `geometry` member is picked up without a change here. A body with neither member
            // is skipped.
            if constexpr (requires { b.dimensional; }) {
                visit(b.dimensional.handle_1);
                visit(b.dimensional.handle_2);
            } else if constexpr (requires { b.geometry; }) {
                visit(b.geometry.reference);
            }
        },
        body);
}

}  // namespace

// Maps a curve code to a kind from 1 to 6, with 0 for any unlisted code. The kinds do not follow
// the order of the codes: 42 gives 5, while 27 gives 6.
std::uint8_t assoc_edge_curve_kind(std::int32_t curve_code) {
    switch (curve_code) {
        case 11:
            return 1;
        case 17:
            return 2;
        case 19:
            return 3;
        case 23:
            return 4;
        case 42:
            return 5;
        case 27:
            return 6;
        default:
            return 0;
    }
}

// Returns the table index of an exact, case-sensitive match, so the caller must normalise the name
// first. For example, "ASSOCTRIMSURFACEACTIONBODY" gives 7.
std::uint8_t assoc_action_body_kind(std::string_view normalised_name) {
    for (std::size_t i = 0; i < std::size(BODY_KINDS); ++i) {
        if (BODY_KINDS[i] == normalised_name) return static_cast<std::uint8_t>(i);
    }
    // Means "not in the table". The index is narrowed to one byte, so the table must stay below
    // 256 entries for this value to remain distinct.
    return 255;
}

// Handles arrive unfiltered: null values and repeats reach the callback too, which has to cope
// with both. It may overwrite a handle, but must not add or remove elements in the lists of
// `data`, since the loops here are still iterating over them.
void for_each_assoc_handle(AssocData& data, const Visit& visit) {
    std::visit(
        [&](auto& d) {
            using T = std::decay_t<decltype(d)>;
            // The first matching branch wins, so any alternative whose `dependency` fits
            // visit_dependency is handled here and never reaches the branches below. Handles it
            // holds besides that part need an extra line inside this branch, as the value of
            // AcDbAssocValueDependency has.
            if constexpr (requires { visit_dependency(d.dependency, visit); }) {
                visit_dependency(d.dependency, visit);
                if constexpr (std::is_same_v<T, AcDbAssocValueDependency>) visit_value(d.value, visit);
            } else if constexpr (std::is_same_v<T, AcDbAssocSurfaceActionBody>) {
                visit_body(d.param_body, visit);
                visit(d.surface_handle);
            } else if constexpr (std::is_same_v<T, AcDbAssocNetwork>) {
                visit_action(d.action, visit);
                for (auto& ref : d.actions)
                    visit(ref.handle);
                for (Handle& h : d.owned_actions)
                    visit(h);
            } else if constexpr (std::is_same_v<T, AcDbAssocVariable>) {
                visit_action(d.action, visit);
                visit_value(d.value, visit);
            } else if constexpr (std::is_same_v<T, AcDbAssoc2dConstraintGroup>) {
                visit_action(d.action, visit);
                visit(d.handle);
                for (Handle& h : d.handles)
                    visit(h);
                for (auto& node : d.nodes)
                    visit_node_body(node.body, visit);
            } else if constexpr (std::is_same_v<T, AcDbAssocAction>) {
                visit_action(d.action, visit);
            } else if constexpr (std::is_same_v<T, AssocEntityActionBody>) {
                visit_body(d.param_body, visit);
                visit(d.body_handle);
                // Only the first member of each pair is passed on.
                for (auto& ref : d.refs)
                    visit(ref.first);
                visit(d.handle_0);
                visit(d.handle_1);
                visit(d.handle_2);
                visit(d.handle_3);
            } else if constexpr (std::is_same_v<T, AcDbAssocArrayActionBody> ||
                                 std::is_same_v<T, AcDbAssocArrayModifyActionBody>) {
                visit_body(d.array_body.param_body, visit);
            } else if constexpr (std::is_same_v<T, AcDbAssocArrayCommonParameters>) {
                for (auto& item : d.items) {
                    // Either handle of an item may be absent, and is tested before it is
                    // dereferenced.
                    if (item.first_handle) visit(*item.first_handle);
                    if (item.handle) visit(*item.handle);
                }
            } else if constexpr (std::is_same_v<T, AcDbDimAssoc>) {
                visit(d.dimension);
                // The references are nested two deep, and each one carries two handle lists of its
                // own.
                for (auto& chain : d.point_refs) {
                    for (auto& ref : chain) {
                        for (Handle& h : ref.main_handles)
                            visit(h);
                        for (Handle& h : ref.second_handles)
                            visit(h);
                    }
                }
            } else if constexpr (std::is_same_v<T, AcDbAssocViewRepActionBody>) {
                visit(d.view_handle);
            } else if constexpr (requires { visit_single(d.param, visit); }) {
                // Chosen by the type of `param`, so several parameter classes share this branch;
                // the two that hold one more handle add it below.
                visit_single(d.param, visit);
                if constexpr (std::is_same_v<T, AcDbAssocEdgeActionParam>) visit(d.edge_handle);
                if constexpr (std::is_same_v<T, AcDbAssocAsmbodyActionParam>) visit(d.body_handle);
            } else if constexpr (requires { visit_compound(d.param, visit); }) {
                // An alternative that fits neither this branch nor an earlier one compiles without
                // complaint and is passed over in silence. When adding a type with handles to
                // AssocData, check that some branch takes it, or renumbering through this walk
                // will miss them.
                visit_compound(d.param, visit);
                if constexpr (std::is_same_v<T, AcDbAssocViewRepHatchManager>) {
                    for (auto& hatch : d.hatches)
                        visit(hatch.handle);
                }
            }
        },
        data);
}

}  // namespace cad
