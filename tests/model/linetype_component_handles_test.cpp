// The handles a complex-linetype object refers to, in each of the four forms its references take.

#include <vector>

#include <gtest/gtest.h>

#include "core/model/objects/linetype_component.h"

namespace cad {
namespace {

// Checks which handles handles_from_reference_list extracts from a component payload, and in what
// order. Each case wraps one component type in the payload variant and compares the result with a
// literal list. Components without references must give an empty list.
TEST(LinetypeComponentHandles, FourForms) {
    LinetypeSymbolComponent symbol;
    symbol.symbol = 0x40;
    LinetypeCompoundComponent compound;
    // The numbers paired with the handles must not appear in the result.
    compound.members = {{0x51, 1.0}, {0x52, -1.0}};
    LinetypePointComponent point;
    point.component = 0x60;
    point.points.resize(2);
    point.points[0].symbol = 0x61;
    point.points[1].symbol = 0x62;
    LinetypeDefinition definition;
    definition.component = 0x70;
    struct Case {
        const char* form;
        LinetypeComponentPayload payload;
        std::vector<Handle> handles;
    };
    // Order counts in the comparison: the point component's own handle 0x60 comes first, then its
    // entries' symbols 0x61 and 0x62 as stored.
    const Case cases[] = {
        {"a single handle", symbol, {0x40}},
        {"a definition's single handle", definition, {0x70}},
        {"pairs of handle and value", compound, {0x51, 0x52}},
        {"a leading handle and entries", point, {0x60, 0x61, 0x62}},
        {"no references", LinetypeStrokePatternComponent{}, {}},
        {"no references (internal)", LinetypeInternalComponent{}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        EXPECT_EQ(handles_from_reference_list(c.payload), c.handles);
    }
}

}  // namespace
}  // namespace cad
