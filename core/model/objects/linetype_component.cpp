/*
 * Collects the handles a linetype payload refers to, with the branch for the held alternative
 * chosen at compile time.
 */
#include "core/model/objects/linetype_component.h"

#include <type_traits>

namespace cad {

std::vector<Handle> handles_from_reference_list(const LinetypeComponentPayload& payload) {
    return std::visit(
        [](const auto& p) {
            using T = std::decay_t<decltype(p)>;
            // Stays empty for stroke patterns and internal components, which match no branch; zero
            // and repeated handles are kept as they are.
            std::vector<Handle> out;
            if constexpr (std::is_same_v<T, LinetypeDefinition> ||
                          std::is_same_v<T, LinetypePointComponent>) {
                out.push_back(p.component);
            } else if constexpr (std::is_same_v<T, LinetypeSymbolComponent>) {
                out.push_back(p.symbol);
            } else if constexpr (std::is_same_v<T, LinetypeCompoundComponent>) {
                out.reserve(p.members.size());
                for (const LinetypeCompoundMember& member : p.members)
                    out.push_back(member.component);
            }
            // A separate `if`, since a point component has already added its own handle above: two
            // points give three handles, the component first.
            if constexpr (std::is_same_v<T, LinetypePointComponent>) {
                out.reserve(1 + p.points.size());
                for (const LinetypePointEntry& point : p.points)
                    out.push_back(point.symbol);
            }
            return out;
        },
        payload);
}

}  // namespace cad
