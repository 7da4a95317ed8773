#pragma once
// Complex-linetype objects: the definition and its five kinds of components, which refer to each
// other by handle. The numbered fields are kept as read, named by their group codes.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/model/entities/value_box.h"
#include "core/model/handle.h"
#include "core/model/objects/object_common.h"
#include "core/model/proxy_data.h"

namespace cad {

using LinetypeIdentifier = std::array<std::uint8_t, 16>;

struct LinetypeDefinition {
    std::string name;
    std::int32_t value_90 = 0;
    std::int32_t value_91 = 0;
    LinetypeIdentifier identifier{};
    double real_40 = 0.0;
    double real_41 = 0.0;
    std::int32_t value_92 = 0;
    std::array<bool, 5> flags{};  // 290 to 294
    Handle component = 0;         // 340

    bool operator==(const LinetypeDefinition&) const = default;
};

enum class LinetypeComponentKind : std::uint8_t {
    Symbol = 0,
    Compound = 1,
    StrokePattern = 2,
    Point = 3,
    Internal = 4
};

// The fields every component kind has.
struct LinetypeComponentShared {
    LinetypeComponentKind kind = LinetypeComponentKind::Symbol;
    std::string name;
    std::int32_t value_90 = 0;
    LinetypeIdentifier identifier{};
    double real_40 = 1.0;
    std::uint8_t value_280 = 0;

    bool operator==(const LinetypeComponentShared&) const = default;
};

struct LinetypeStrokeEntry {
    double real_43 = 0.0;
    double real_44 = 0.0;
    double real_45 = 0.0;
    std::int32_t value_94 = 0;
    std::int32_t value_95 = 0;
    std::array<bool, 5> flags{};  // 292 to 296

    bool operator==(const LinetypeStrokeEntry&) const = default;
};

struct LinetypeStrokeData {
    bool flag_290 = false;
    bool flag_291 = false;
    std::int32_t value_92 = 0;
    double real_41 = 0.0;
    double real_42 = 0.0;
    std::uint8_t value_281 = 0;  // 0 to 3
    std::vector<LinetypeStrokeEntry> entries;

    bool operator==(const LinetypeStrokeData&) const = default;
};

struct LinetypeCompoundMember {
    Handle component = 0;
    double real = 0.0;

    bool operator==(const LinetypeCompoundMember&) const = default;
};

struct LinetypePointEntry {
    Handle symbol = 0;  // 341
    double real_41 = 0.0;
    double real_42 = 0.0;
    double real_43 = 0.0;
    std::int32_t value_92 = 0;
    std::int32_t value_94 = 0;
    std::int32_t value_95 = 0;
    std::int32_t value_96 = 0;
    std::array<bool, 6> flags{};  // 290 to 295

    bool operator==(const LinetypePointEntry&) const = default;
};

struct LinetypeSymbolComponent {
    LinetypeComponentShared shared;
    double real_41 = 1.0;
    double real_42 = 1.0;
    bool flag_290 = false;
    bool flag_291 = false;
    Handle symbol = 0;  // 340

    bool operator==(const LinetypeSymbolComponent&) const = default;
};

struct LinetypeCompoundComponent {
    LinetypeComponentShared shared;
    std::vector<LinetypeCompoundMember> members;

    bool operator==(const LinetypeCompoundComponent&) const = default;
};

struct LinetypeStrokePatternComponent {
    LinetypeComponentShared shared;
    LinetypeStrokeData strokes;

    bool operator==(const LinetypeStrokePatternComponent&) const = default;
};

struct LinetypePointComponent {
    LinetypeComponentShared shared;
    Handle component = 0;  // 340
    std::vector<LinetypePointEntry> points;

    bool operator==(const LinetypePointComponent&) const = default;
};

struct LinetypeInternalComponent {
    LinetypeComponentShared shared;
    LinetypeStrokeData strokes;
    std::int32_t value_96 = 0;
    std::int32_t value_97 = 0;
    std::optional<std::int32_t> value_98;  // present when flag 297 is set

    bool operator==(const LinetypeInternalComponent&) const = default;
};

using LinetypeComponentPayload =
    std::variant<LinetypeDefinition, LinetypeSymbolComponent, LinetypeCompoundComponent,
                 LinetypeStrokePatternComponent, LinetypePointComponent, LinetypeInternalComponent>;

// The handles a component refers to: a definition's or symbol's one handle; a compound's member
// handles in order; a point component's handle followed by each point's symbol; none for stroke
// patterns and internal components.
std::vector<Handle> handles_from_reference_list(const LinetypeComponentPayload& payload);

struct LinetypeComponent {
    ObjectCommon common;
    std::string name;                            // the object name as read
    ValueBox<LinetypeComponentPayload> payload;  // on the heap so that the object record stays small
    // The groups no field took, in file order, each under its subclass marker (the field's name).
    std::vector<RegisteredClassField> remaining;

    bool operator==(const LinetypeComponent&) const = default;
};

}  // namespace cad
