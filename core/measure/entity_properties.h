#pragma once
// The properties of an entity as the properties panel lists them: kind, layer, colour, linetype and
// its scale, line weight and handle, then what the kind has of its own (length, radius, centre, area
// of closed entities, text content, height and style, a block reference's block, insertion point,
// scale, rotation and attributes, a dimension's measurement, ...), each value written in the
// drawing's units. An entity inside a block reference is named by its path, the reference first:
// the reference's properties come with those of the entity hit inside it, taken through the
// references to world coordinates.

#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/geometry/matrix.h"
#include "core/measure/units.h"
#include "core/model/document.h"

namespace cad {

struct PropertyRow {
    std::string key;               // "layer", "length", ...; "attribute" for each attribute of a reference
    std::string label;             // the panel's name for it ("图层"); an attribute's tag
    std::string text;              // the value as the panel shows it
    std::optional<double> number;  // lengths, areas, scales; angles in radians
    std::optional<Point3> point;   // points, in world coordinates
};

struct EntityProperties {
    Handle handle = 0;
    std::string kind;        // the DXF type name ("LINE", "INSERT", "DIMENSION", ...)
    std::string kind_label;  // the panel's name for the kind ("直线")
    std::vector<PropertyRow> rows;
    std::string unit;  // the drawing unit's name ($INSUNITS), empty when unitless
    // The entity hit inside a block reference (at most one), with `within` the blocks on the way.
    std::vector<EntityProperties> inner;
    std::vector<std::string> within;
};

// The deepest block reference path that is followed.
inline constexpr std::size_t PROPERTY_PATH_LIMIT = 16;

inline constexpr const char* PROPERTY_PATH_EMPTY_TEXT = "No entity handle was given";
inline constexpr const char* PROPERTY_PATH_TOO_DEEP_TEXT =
    "The entity path is deeper than 16 block references";
inline constexpr const char* PROPERTY_NO_ENTITY_TEXT = "The drawing holds no entity with handle ";
inline constexpr const char* PROPERTY_NOT_INSIDE_TEXT =
    "The entity does not lie inside the block reference: ";

// The entity a path names: the entity of its first handle and, when the path goes on into block
// references, a copy of the entity hit inside them taken to world coordinates (an attribute of the
// reference as it is), with the names of the blocks on the way.
struct EntityPathHit {
    const Entity* top = nullptr;
    std::optional<Entity> inner;
    std::vector<std::string> within;
};
std::variant<EntityPathHit, std::string> follow_entity_path(const Document& document,
                                                            std::span<const Handle> path);

// The properties of the entity at `path` (its handle, or a block reference's handle followed by the
// handles of the entities inside it, one block level each; the last one may be an attribute of the
// reference before it), or the error text.
std::variant<EntityProperties, std::string> entity_properties(const Document& document,
                                                              std::span<const Handle> path);

// One JSON object (UTF-8, no line break):
//   {"handle":"1F","kind":"LINE","label":"直线","unit":"mm",
//    "properties":[{"key":K,"label":L,"text":T[,"value":N][,"point":[X,Y,Z]]},...]
//    [,"within":[BLOCK,...],"inner":{...the same...}]}
std::string properties_json(const EntityProperties& properties);

// The panel's text: one "label<TAB>text" line per row (each ending in a line feed), an attribute as
// "属性<TAB>tag = value"; the entity hit inside a reference follows under a line
// "块内对象<TAB>kind label", its rows indented by two spaces.
std::string properties_text(const EntityProperties& properties);
inline constexpr const char* PROPERTY_ATTRIBUTE_LABEL = "属性";

// Appends `text` as a JSON string (quoted, escaped).
void append_json_text(std::string& out, std::string_view text);
// Appends a number as JSON (the shortest form that reads back; null when not finite).
void append_json_number(std::string& out, double value);

}  // namespace cad
