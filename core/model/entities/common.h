#pragma once
// The data every entity carries (`EntityCommon`), its colour and line-weight values, and the rules
// that turn file values (colour numbers, line-weight codes, transparency words) into them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/geometry/matrix.h"
#include "core/model/entities/value_box.h"
#include "core/model/extended_data.h"
#include "core/model/handle.h"
#include "core/model/packed_extended_data.h"

namespace cad {

// The kind byte of an `EntityColor`.
enum class EntityColorKind : std::uint8_t {
    ByLayer = 0,
    ByEntity = 1,  // colour number 257
    ByBlock = 2,
    Index = 3,  // value[0] is the colour index 1..255
    Rgb = 4,    // value is red, green, blue
};

// A colour as four bytes: the kind, then three value bytes (0, 0, 0 unless the kind uses them).
struct EntityColor {
    EntityColorKind kind = EntityColorKind::ByLayer;
    std::array<std::uint8_t, 3> value{0, 0, 0};

    static constexpr EntityColor by_layer() { return {}; }
    static constexpr EntityColor by_entity() { return {EntityColorKind::ByEntity, {0, 0, 0}}; }
    static constexpr EntityColor by_block() { return {EntityColorKind::ByBlock, {0, 0, 0}}; }
    static constexpr EntityColor index(std::uint8_t n) { return {EntityColorKind::Index, {n, 0, 0}}; }
    static constexpr EntityColor rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        return {EntityColorKind::Rgb, {r, g, b}};
    }

    bool operator==(const EntityColor&) const = default;
};

// The colour of a colour number (DXF group 62, DWG colour numbers): 0 ByBlock, 256 ByLayer, 257
// ByEntity, 1..255 that index, a negative number (layer off) its magnitude capped at 255, anything
// else index 7.
EntityColor color_from_aci(std::int16_t n);
// Wider inputs are first clamped into the 16-bit range, which keeps every rule above.
EntityColor color_from_aci_wide(std::int64_t n);

// The true colour of a 24-bit colour word (DXF group 420): red in bits 16..23, green 8..15, blue
// 0..7; the top byte is ignored.
EntityColor color_from_true_color(std::uint32_t v);

// The kind of a `LineWeight`.
enum class LineWeightKind : std::uint16_t {
    ByLayer = 0,
    ByBlock = 1,
    Default = 2,
    Value = 3,  // explicit weight in hundredths of a millimetre
};

struct LineWeight {
    LineWeightKind kind = LineWeightKind::ByLayer;
    std::int16_t value = 0;

    bool operator==(const LineWeight&) const = default;
};

// The line weight of a DXF group 370 value: -1 ByLayer, -2 ByBlock, -3 Default (the value keeps
// the code), any other value an explicit weight.
LineWeight line_weight_from_group_370(std::int16_t n);

// The line weight of a DWG line-weight index: 0..23 an explicit weight from the standard table,
// 28 and 29 ByLayer, 30 ByBlock, 24..27 and 31 and above Default.
LineWeight line_weight_from_dwg_index(std::uint32_t index);

// The DXF group 370 value of a line weight: -1 ByLayer, -2 ByBlock, -3 Default, else the weight.
std::int16_t group_370_from_line_weight(const LineWeight& weight);

// The standard line weights of the DWG indices 0..23, in hundredths of a millimetre.
inline constexpr std::array<std::int16_t, 24> STANDARD_LINE_WEIGHTS{
    0, 5, 9, 13, 15, 18, 20, 25, 30, 35, 40, 50, 53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};

// The transparency (0 opaque .. 255 fully transparent) of a DXF group 440 word or a DWG colour's
// transparency word: 255 - (v & 255) when the top byte is 2 (the form that carries an alpha
// value in its low byte), otherwise 0 (a top byte of 3 included).
std::uint8_t transparency_from_group_440(std::uint32_t v);

// The data an entity seldom carries: its linetype handle, extension dictionary and reactors,
// handles of its true-colour book colour, visual styles, plot style and material, its colour name
// and its proxy graphics.
struct EntityRareData {
    std::optional<Handle> linetype_handle;
    std::optional<Handle> xdictionary;
    std::vector<Handle> reactors;
    std::optional<Handle> color_handle;
    std::optional<Handle> visual_style_handle;
    std::optional<Handle> face_visual_style_handle;
    std::optional<Handle> edge_visual_style_handle;
    std::optional<Handle> plot_style_handle;
    std::optional<Handle> material_handle;
    std::optional<std::string> color_name;
    // Proxy graphics bytes of a DWG record; absent when the record has none. Shared between
    // copies of the entity; replace it as a whole to change it.
    SharedValue<std::vector<std::uint8_t>> graphics_data;

    bool operator==(const EntityRareData&) const = default;
};

// What an entity carries beyond its common data. Kept apart from `EntityCommon` so that the common
// data of every entity stays small, and in two boxes: the extended data, which whole families of a
// drawing carry (the links of a wiring drawing's wires and terminals), packed in a small box, and
// the rest, which few entities carry, in a box of its own behind it, so that an entity whose only
// extra is its extended data pays for the small box and its packed block alone. Set a field
// through a box only when the value is not the default, and read through a const box, so that an
// entity without such data allocates nothing.
struct EntityExtras {
    PackedExtendedData extended_data;
    ValueBox<EntityRareData> rare;

    bool operator==(const EntityExtras&) const = default;
};
// Every entity with extended data carries one.
static_assert(sizeof(EntityExtras) <= 16);

// The data every entity carries; the first member of every kind's record.
struct EntityCommon {
    std::string layer = "0";
    // The linetype name; empty means ByLayer. Most entities name none, so it reads as empty until
    // a reader stores a name.
    ValueBox<std::string> linetype;
    // The seldom-used data; reads as all absent until something is set through it.
    ValueBox<EntityExtras> extras;
    Handle handle = 0;
    double linetype_scale = 1.0;
    Handle owner = 0;
    LineWeight line_weight;
    EntityColor color;
    std::optional<std::uint8_t> space;  // 2 model space, 1 paper space, 0 another block
    bool invisible = false;
    bool has_ds_data = false;
    std::uint8_t transparency = 0;
    std::uint8_t plot_style_flags = 0;
    std::uint8_t shadow_flags = 0;
    std::uint8_t material_flags = 0;

    bool operator==(const EntityCommon&) const = default;
};
// Every entity record and every attribute of an insert carries one: keep it small.
static_assert(sizeof(EntityCommon) <= 88);

// Sets the visual-style handles from the DXF groups 348 of one entity, in order: the first fills
// the full style, the second the face style, the third the edge style; `count` is the number of
// 348 groups seen before this one, and a fourth or later group is dropped.
void set_visual_style_handle(EntityCommon& common, std::size_t count, Handle handle);

}  // namespace cad
