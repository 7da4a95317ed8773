// The solid-history nodes: the node part every one carries, the primitives and operations, and the
// sweep, loft and revolve nodes with their curves.

#include <algorithm>
#include <numbers>
#include <span>

#include "core/dxf/entities/encoded_sat.h"
#include "core/dxf/objects/dynamic_block_reader.h"
#include "core/dxf/objects/dynamic_block_values.h"
#include "core/embedded/acis/acis_body_queries.h"
#include "core/model/reader_lookups.h"
#include "core/model/split_proxy_data.h"

namespace cad {

namespace {

using Record = DxfSubclassRecord;
using V = DynamicBlockValues;

// Rounds up to whole bytes: 8 bits need 1 byte, 9 bits need 2, 0 bits need none. Dividing before
// adding keeps bit counts near the top of the 64-bit range from overflowing, which adding 7 first
// would not.
constexpr std::uint64_t bytes_for_bits(std::uint64_t bits) {
    return bits / 8 + (bits % 8 != 0 ? 1 : 0);
}

// One curve as its DWG entity record: nothing for type code or bit count 0; else the bytes the
// bit count covers (fewer when the data ends first), decoded by `curves` when it has a decoder,
// else kept as they are with the type code and the bit count.
std::optional<EmbeddedEntity> embedded_curve(const DxfCurveDecoding& curves, std::int32_t type_code,
                                             std::uint64_t bits, const std::vector<std::uint8_t>& bytes) {
    if (type_code == 0 || bits == 0) return std::nullopt;
    PayloadCursor cursor{bytes};
    return decode_binary_chunk_entity(
        cursor, type_code, bits, 0, false,
        [&](std::int32_t type, std::uint64_t bit_count, std::span<const std::uint8_t> taken, std::uint8_t,
            bool) -> std::optional<EmbeddedEntity> {
            // The bytes arrive as a span, so they are copied into a vector that can be handed on
            // by move, to the decoder or into the undecoded entity.
            std::vector<std::uint8_t> own(taken.begin(), taken.end());
            if (curves.decoder) return curves.decoder(type, bit_count, std::move(own), curves.version);
            return EmbeddedEntity{UnsupportedEmbeddedEntity{std::move(own), bit_count, type}};
        });
}

// Copies the half-open range [from, to). The caller has to ensure from <= to <= data.size(), since
// nothing is checked here.
std::vector<std::uint8_t> slice(const std::vector<std::uint8_t>& data, std::size_t from, std::size_t to) {
    return {data.begin() + static_cast<std::ptrdiff_t>(from), data.begin() + static_cast<std::ptrdiff_t>(to)};
}

// The first 16 values of the code, each its slot.
std::array<double, 16> transform_of(const V& v, std::int32_t code) {
    // Slots without a value stay 0, and a text that does not parse gives 0 in its own slot instead
    // of shifting the rest. With three values, slots 3 to 15 are 0. Values past the sixteenth are
    // ignored.
    std::array<double, 16> out{};
    const auto values = v.all(code);
    for (std::size_t i = 0; i < 16 && i < values.size(); ++i)
        out[i] = dxf_plain_f64(values[i]).value_or(0.0);
    return out;
}

std::uint8_t clamped_byte(std::int32_t value) {
    // The value is cut to its low 16 bits and read as signed before it is clamped. So 300 gives
    // 255 and -5 gives 0, but 65546 gives 10, and 40000 wraps to -25536 and gives 0.
    const auto narrow = static_cast<std::int16_t>(static_cast<std::uint32_t>(value) & 0xFFFF);
    return static_cast<std::uint8_t>(std::clamp<std::int16_t>(narrow, 0, 255));
}

struct Counts {
    std::int32_t value_90 = 0;
    std::int32_t value_91 = 0;
};
Counts counts(const V& v) {
    return {v.last_i32(90), v.last_i32(91)};
}

// The curves of `declared` entities: one run of 310 pairs each when the node holds exactly that
// many runs, else consecutive slices of the joined bytes, each as long as its bit count says.
std::vector<std::vector<std::uint8_t>> curve_bytes(const V& v, const std::vector<std::uint64_t>& bits) {
    // Both ways out return one entry for each bit count, possibly an empty one. Callers rely on
    // that when they index the result by curve.
    auto runs = v.binary_runs();
    if (runs.size() == bits.size()) return runs;
    std::vector<std::uint8_t> data;
    for (auto& run : runs)
        data.insert(data.end(), run.begin(), run.end());
    std::vector<std::vector<std::uint8_t>> out;
    std::size_t position = 0;
    for (const std::uint64_t b : bits) {
        // `position` grows by no more than what is left, so the subtraction cannot go below 0.
        // With 4 joined bytes and bit counts 12 and 20, the first curve takes 2 bytes, and the
        // second wants 3 but gets the remaining 2.
        const std::uint64_t take = std::min<std::uint64_t>(bytes_for_bits(b), data.size() - position);
        out.push_back(slice(data, position, position + static_cast<std::size_t>(take)));
        position += static_cast<std::size_t>(take);
    }
    return out;
}

// Cross sections and guides are laid end to end in `types`, `bits` and `bytes`, so one index names
// the same curve in all three. The curve bytes are consumed in that joint order, which is why the
// sections must be declared before the guides.
ShLoft read_loft(const Record& r, const V& own, const DxfCurveDecoding& curves) {
    ShLoft loft;
    const auto types_93 = own.all(93);
    const auto types_96 = own.all(96);
    // The cross sections (93, with their bit counts in 94), then the guides (96, with 97).
    std::vector<std::uint64_t> bits;
    const auto declare = [&](std::size_t count, const std::vector<std::string_view>& b) {
        // The list of types sets the number of entries. With three 93 and two 94 the third bit
        // count is 0, and surplus bit counts are ignored.
        for (std::size_t k = 0; k < count; ++k)
            bits.push_back(k < b.size() ? dxf_plain_u64(b[k]).value_or(0) : 0);
    };
    declare(types_93.size(), own.all(94));
    declare(types_96.size(), own.all(97));
    // The joined list must keep the order and number used for `bits`, since the loop below indexes
    // `bits` and `bytes` with its positions.
    const auto types = collect_assoc_values(types_93, types_96);
    auto bytes = curve_bytes(own, bits);
    for (std::size_t i = 0; i < types.size(); ++i) {
        auto curve = embedded_curve(curves, dxf_plain_i32(types[i]).value_or(0), bits[i], bytes[i]);
        // A curve without a type or bit count is left out, so the resulting lists can be shorter
        // than the declared ones. The index still moves on, which keeps the later curves on their
        // own bytes.
        if (!curve) continue;
        (i < types_93.size() ? loft.cross_sections : loft.guides).push_back(std::move(*curve));
    }
    loft.history = dxf_read_sh_history_node(r);
    std::tie(loft.value_90, loft.value_91) = std::pair(own.last_i32(90), own.last_i32(91));
    return loft;
}

ShRevolve read_revolve(const Record& r, const V& own, const DxfCurveDecoding& curves) {
    ShRevolve revolve;
    const auto values_90 = own.all(90);
    // The 90s are told apart by position: the second is the type code of the profile and the third
    // its bit count. With fewer than three the bit count is 0 and the profile stays empty.
    const std::int32_t type = values_90.size() >= 2 ? dxf_plain_i32(values_90[1]).value_or(0) : 0;
    const std::uint64_t bits = values_90.size() >= 3 ? dxf_plain_u64(values_90[2]).value_or(0) : 0;
    revolve.profile = embedded_curve(curves, type, bits, own.binary());
    revolve.history = dxf_read_sh_history_node(r);
    revolve.value_90 = own.last_i32(90);
    revolve.value_91 = own.last_i32(91);
    revolve.axis_point = own.last_point3(10);
    revolve.axis_direction_x = own.last_f64(11);
    revolve.axis_direction_y = own.last_f64(21);
    revolve.value_40 = own.last_f64(40);
    revolve.value_41 = own.last_f64(41);
    // Codes 43, 44, 45 and 46 fill slots 0 to 3.
    for (std::int32_t i = 0; i < 4; ++i)
        revolve.values_43[static_cast<std::size_t>(i)] = own.last_f64(43 + i);
    revolve.flag_290 = own.last_i32(290) != 0;
    revolve.flag_291 = own.last_i32(291) != 0;
    return revolve;
}

ShBrep read_brep(const Record& r, const V& own) {
    // The modeler text stands under a marker of its own, apart from the 90 and 91 read from `own`.
    const V modeler(r, "AcDbModelerGeometry");
    std::string text;
    // One line per 1 or 3, in file order: continuations stay where they were written.
    for (const auto& [code, line] : modeler.pairs()) {
        if (code != 1 && code != 3) continue;
        text += line;
        text.push_back('\n');
    }
    // Just the low 16 bits of the 70 are compared, so 65537 counts as 1 too.
    const bool encoded = (static_cast<std::uint32_t>(modeler.last_i32(70)) & 0xFFFF) == 1;
    if (encoded && !text.empty()) text = dxf_decode_text(text);
    ShBrep brep;
    // The cut at the end marker comes after the decoding, so it works on plain text in both cases.
    brep.sat_text = sat_text_until_end_marker(text);
    brep.history = dxf_read_sh_history_node(r);
    brep.value_90 = own.last_i32(90);
    brep.value_91 = own.last_i32(91);
    return brep;
}

}  // namespace

// Reads the part under AcDbShHistoryNode, which the builders below call beside their own marker's
// values. The transform comes in two layouts: sixteen values that all carry code 40, or one code
// for each slot from 40 to 55. A single pair of code 41 to 55 is enough to select the second.
ShHistoryNode dxf_read_sh_history_node(const Record& r) {
    const V v(r, "AcDbShHistoryNode");
    ShHistoryNode node;
    bool slotted = false;
    for (std::int32_t code = 41; code <= 55 && !slotted; ++code)
        slotted = v.last(code).has_value();
    if (slotted) {
        // Slot i from code 40 + i; 50 to 55 hold degrees.
        for (std::int32_t i = 0; i < 16; ++i) {
            const std::int32_t code = 40 + i;
            const auto values = v.all(code);
            // The first value of the code counts here, and a slot whose code is missing becomes 0,
            // not the entry of an identity matrix.
            double value = values.empty() ? 0.0 : dxf_plain_f64(values.front()).value_or(0.0);
            // For example a 50 holding 90 is stored in slot 10 as about 1.5708.
            if (code >= 50) value *= std::numbers::pi / 180.0;
            node.transform[static_cast<std::size_t>(i)] = value;
        }
    } else {
        node.transform = transform_of(v, 40);
    }
    // A 420 takes precedence: when there is one, the 62 is not looked at.
    if (v.last(420)) {
        node.color = color_from_true_color(static_cast<std::uint32_t>(v.last_i32(420)));
    } else {
        node.color =
            color_from_aci(static_cast<std::int16_t>(static_cast<std::uint32_t>(v.last_i32(62)) & 0xFFFF));
    }
    node.expression_part = dxf_read_eval_expr(r);
    node.value_90 = v.last_i32(90);
    node.value_91 = v.last_i32(91);
    node.value_92 = v.last_i32(92);
    node.material = v.last_handle(347);
    return node;
}

// Shared by the sweep and the extrusion. The type codes of the two curves stand in 92 and 93,
// while their bit counts are the second and third 90.
ShSweepBase dxf_read_sh_sweep_base(const Record& r, const DxfCurveDecoding& curves) {
    const V v(r, "AcDbShSweepBase");
    ShSweepBase s;
    s.sweep_transform = transform_of(v, 46);
    s.path_transform = transform_of(v, 47);
    const auto values_90 = v.all(90);
    const std::uint64_t b1 = values_90.size() >= 2 ? dxf_plain_u64(values_90[1]).value_or(0) : 0;
    const std::uint64_t b2 = values_90.size() >= 3 ? dxf_plain_u64(values_90[2]).value_or(0) : 0;
    // Two bit counts go in, so two byte lists come back and the fixed indexes 0 and 1 below are in
    // range even when the node has no binary data.
    auto bytes = curve_bytes(v, {b1, b2});
    s.profile = embedded_curve(curves, v.last_i32(92), b1, bytes[0]);
    s.path = embedded_curve(curves, v.last_i32(93), b2, bytes[1]);
    s.history = dxf_read_sh_history_node(r);
    s.value_90 = v.last_i32(90);
    s.value_91 = v.last_i32(91);
    s.direction = v.last_point3(10);
    s.draft_angle = v.last_f64(42);
    s.draft_start_distance = v.last_f64(43);
    s.draft_end_distance = v.last_f64(44);
    s.twist_angle = v.last_f64(45);
    s.scale_factor = v.last_f64(48);
    s.align_angle = v.last_f64(49);
    s.align_option = clamped_byte(v.last_i32(70));
    s.option_71 = clamped_byte(v.last_i32(71));
    // The codes are listed because they are not consecutive: 291 is left out, so 292 lands in slot
    // 1 and 296 in slot 5.
    constexpr std::int32_t FLAG_CODES[6] = {290, 292, 293, 294, 295, 296};
    for (std::size_t i = 0; i < 6; ++i)
        s.flags[i] = v.last_i32(FLAG_CODES[i]) != 0;
    s.reference_vector = v.last_point3(11);
    return s;
}

// Builds the payload for one kind. `own` reads under the class's marker and
// dxf_read_sh_history_node under the node's, so a 90 or 91 can occur in both without being mixed
// up. A kind outside the solid-history set gives UnknownDynamicBlockData.
DynamicBlockData dxf_build_solid_history(const Record& r, std::size_t kind, std::string_view marker,
                                         const DxfCurveDecoding& curves) {
    const V own(r, marker);
    // The wedge wraps a box and the cone wraps a cylinder, so a change to either lambda changes
    // two kinds.
    const auto box = [&] {
        const auto [v90, v91] = counts(own);
        return ShBox{
            dxf_read_sh_history_node(r), v90, v91, own.last_f64(40), own.last_f64(41), own.last_f64(42)};
    };
    const auto cylinder = [&] {
        const auto [v90, v91] = counts(own);
        return ShCylinder{dxf_read_sh_history_node(r),
                          v90,
                          v91,
                          {own.last_f64(40), own.last_f64(41), own.last_f64(42), own.last_f64(43)}};
    };
    switch (kind) {
        case DYNAMIC_BLOCK_KIND<ShBox>:
            return box();
        case DYNAMIC_BLOCK_KIND<ShWedge>:
            return ShWedge{box()};
        case DYNAMIC_BLOCK_KIND<ShSphere>:
            return ShSphere{dxf_read_sh_history_node(r), own.last_i32(90), own.last_i32(91),
                            own.last_f64(40)};
        case DYNAMIC_BLOCK_KIND<ShCylinder>:
            return cylinder();
        case DYNAMIC_BLOCK_KIND<ShCone>:
            return ShCone{cylinder()};
        case DYNAMIC_BLOCK_KIND<ShPyramid>:
            return ShPyramid{dxf_read_sh_history_node(r),
                             own.last_i32(90),
                             own.last_i32(91),
                             own.last_f64(40),
                             own.last_i32(92),
                             own.last_f64(41),
                             own.last_f64(42)};
        case DYNAMIC_BLOCK_KIND<ShTorus>:
            return ShTorus{dxf_read_sh_history_node(r), own.last_i32(90), own.last_i32(91), own.last_f64(40),
                           own.last_f64(41)};
        case DYNAMIC_BLOCK_KIND<ShBoolean>:
            return ShBoolean{dxf_read_sh_history_node(r),     own.last_i32(90), own.last_i32(91),
                             clamped_byte(own.last_i32(280)), own.last_i32(92), own.last_i32(93)};
        case DYNAMIC_BLOCK_KIND<ShBrep>:
            return read_brep(r, own);
        case DYNAMIC_BLOCK_KIND<ShFillet>:
            // The fillet takes every 41, 42 and 43 as lists, while the chamfer below takes one
            // value each of 41 and 42.
            return ShFillet{
                dxf_read_sh_history_node(r), own.last_i32(90),   own.last_i32(91),   own.last_i32(92),
                own.valid_i32s(94),          own.valid_f64s(41), own.valid_f64s(42), own.valid_f64s(43)};
        case DYNAMIC_BLOCK_KIND<ShChamfer>:
            return ShChamfer{dxf_read_sh_history_node(r),
                             own.last_i32(90),
                             own.last_i32(91),
                             own.last_i32(92),
                             own.last_f64(41),
                             own.last_f64(42),
                             own.valid_i32s(94),
                             own.last_i32(95)};
        case DYNAMIC_BLOCK_KIND<ShSweep>:
            return ShSweep{dxf_read_sh_sweep_base(r, curves)};
        case DYNAMIC_BLOCK_KIND<ShExtrusion>:
            return ShExtrusion{dxf_read_sh_sweep_base(r, curves)};
        case DYNAMIC_BLOCK_KIND<ShLoft>:
            return read_loft(r, own, curves);
        case DYNAMIC_BLOCK_KIND<ShRevolve>:
            return read_revolve(r, own, curves);
        case DYNAMIC_BLOCK_KIND<ShHistory>:
            return ShHistory{own.last_i32(90), own.last_i32(91),       own.last_handle(360),
                             own.last_i32(92), own.last_i32(280) != 0, own.last_i32(281) != 0};
        default:
            return UnknownDynamicBlockData{};
    }
}

}  // namespace cad
