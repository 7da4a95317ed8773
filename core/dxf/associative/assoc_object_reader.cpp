/*
 * Turns one associative object's pairs into a typed AssocData value. The public reader first
 * collects the whole record by subclass, then dxf_build_assoc_data picks a reader by normalized
 * class name. Fixed fields are looked up by subclass, code and occurrence, while counted lists and
 * repeated groups are walked with a cursor, where the order of the calls must follow the order of
 * the pairs. Counts from the file are limited before they size a list, and a name without a reader
 * gives UnknownAssocObject.
 */
#include "core/dxf/associative/assoc_object_reader.h"

#include <algorithm>
#include <set>
#include <utility>

#include "core/dxf/associative/assoc_part_readers.h"
#include "core/dxf/dxf_fields.h"
#include "core/dxf/dxf_pair.h"
#include "core/dxf/dxf_record_frame.h"
#include "core/dxf/entities/encoded_sat.h"
#include "core/embedded/acis/acis_body_queries.h"
#include "core/model/assoc_class_names.h"
#include "core/model/reader_lookups.h"
#include "core/platform/unicode.h"

namespace cad {

namespace {

using Record = DxfSubclassRecord;

std::int32_t nth_i32(const Record& r, std::string_view s, std::int32_t code, std::size_t n = 0) {
    return dxf_subclass_nth_i32(r, s, code, n);
}
// Keeps the low 16 bits instead of clamping: 65535 becomes -1 and 70000 becomes 4464.
std::int16_t nth_i16(const Record& r, std::string_view s, std::int32_t code, std::size_t n = 0) {
    return static_cast<std::int16_t>(static_cast<std::uint32_t>(nth_i32(r, s, code, n)) & 0xFFFF);
}
// Keeps the low 8 bits, so -1 becomes 255 and 256 becomes 0.
std::uint8_t nth_u8(const Record& r, std::string_view s, std::int32_t code, std::size_t n = 0) {
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(nth_i32(r, s, code, n)) & 0xFF);
}
bool nth_flag(const Record& r, std::string_view s, std::int32_t code, std::size_t n = 0) {
    return nth_i32(r, s, code, n) != 0;
}

// Gathers a parameter from three levels: the base action parameter, the single-dependency
// subclass, and the first 90 of the concrete subclass `own`. Callers that need more 90s from `own`
// therefore start at occurrence 1.
AssocSingleDependencyParamPart single_dependency(const Record& r, std::string_view own) {
    constexpr std::string_view S = "AcDbAssocSingleDependencyActionParam";
    return {dxf_read_assoc_action_param(r), nth_i32(r, S, 90), dxf_subclass_nth_handle(r, S, 330, 0),
            nth_i32(r, own, 90)};
}

AcDbAssocNetwork read_network(const Record& r) {
    AcDbAssocNetwork n;
    n.action = dxf_read_assoc_action(r);
    // Every list below shares this cursor, so the two numbers, the action list and the owned list
    // must be read in this order.
    auto cursor = dxf_subclass_cursor(r, "AcDbAssocNetwork");
    n.network_short = static_cast<std::int16_t>(dxf_cursor_next_i32(cursor, 90));
    n.network_number = dxf_cursor_next_i32(cursor, 90);
    dxf_assoc_items(cursor, dxf_assoc_count(cursor), [&] {
        // An action may come under either code, and the code itself is kept: the second member is
        // true for a 360 and false for a 330. When no such pair is left, an empty reference takes
        // the entry's place.
        const auto pair = cursor.next_of(330, 360);
        n.actions.push_back(pair
                                ? AssocObjectRef{dxf_handle_trimmed_or_zero(pair->second), pair->first == 360}
                                : AssocObjectRef{});
    });
    dxf_assoc_items(cursor, dxf_assoc_count(cursor),
                    [&] { n.owned_actions.push_back(dxf_cursor_next_handle(cursor, 330)); });
    return n;
}

AcDbAssocGeomDependency read_geom_dependency(const Record& r) {
    constexpr std::string_view S = "AcDbAssocGeomDependency";
    constexpr std::string_view PERS = "AcDbAssocPersSubentId";
    constexpr std::string_view ASM = "AcDbAssocAsmBasedEntityPersSubentId";
    AcDbAssocGeomDependency g;
    g.dependency = dxf_read_assoc_dependency(r);
    g.geom_short = nth_i16(r, S, 90);
    g.geom_flag = nth_flag(r, S, 290);
    g.subent_class_name = dxf_subclass_name_text(r, PERS);
    std::string_view subent = PERS;
    // The id may sit under either of two subclasses. The first one with a class name wins, and
    // `subent` remembers which, so that the numbers below come from the same subclass as the name.
    if (g.subent_class_name.empty()) {
        g.subent_class_name = dxf_subclass_name_text(r, ASM);
        subent = ASM;
    }
    g.subent_flag = nth_flag(r, PERS, 290) || nth_flag(r, ASM, 290);
    // The id's numbers after its class name.
    auto cursor = dxf_subclass_cursor(r, subent);
    std::vector<std::string_view> numbers;
    if (cursor.next(1)) {
        // Only the unbroken run of 90s right after the class name belongs to the id; the first
        // other code ends it. Without a code 1, no numbers are gathered.
        for (; !cursor.exhausted() && cursor.code_at() == 90; cursor.advance())
            numbers.push_back(cursor.text_at());
    }
    g.subent_numbers = parse_int_texts(dxf_trimmed_texts(numbers));
    return g;
}

// Indexed by the kind that assoc_action_body_kind returns, so the order is fixed: 0 is the plane
// surface and 13 the edge fillet. Moving an entry would make read_surface_body look in the wrong
// subclass.
constexpr std::string_view SURFACE_SUBCLASSES[] = {
    "AcDbAssocPlaneSurfaceActionBody",    "AcDbAssocExtendSurfaceActionBody",
    "AcDbAssocExtrudedSurfaceActionBody", "AcDbAssocLoftedSurfaceActionBody",
    "AcDbAssocNetworkSurfaceActionBody",  "AcDbAssocOffsetSurfaceActionBody",
    "AcDbAssocRevolvedSurfaceActionBody", "AcDbAssocTrimSurfaceActionBody",
    "AcDbAssocBlendSurfaceActionBody",    "AcDbAssocPatchSurfaceActionBody",
    "AcDbAssocFilletSurfaceActionBody",   "AcDbAssocSweptSurfaceActionBody",
    "AcDbAssocEdgeChamferActionBody",     "AcDbAssocEdgeFilletActionBody",
};

// Reads what all surface bodies share, then the few fields particular to the kind. `kind` must be
// a valid index into SURFACE_SUBCLASSES; the caller filters out 255 before calling.
AcDbAssocSurfaceActionBody read_surface_body(const Record& r, std::uint8_t kind) {
    constexpr std::string_view S = "AcDbAssocSurfaceActionBody";
    const std::string_view own = SURFACE_SUBCLASSES[kind];
    AcDbAssocSurfaceActionBody b;
    b.kind = kind;
    b.body_number = nth_i32(r, "AcDbAssocActionBody", 90);
    b.param_body = dxf_read_assoc_param_body(r);
    b.surface_number_1 = nth_i32(r, S, 90);
    b.surface_handle = dxf_subclass_nth_handle(r, S, 330, 0);
    b.surface_flag_1 = nth_flag(r, S, 290);
    // Occurrence 1 is the second 90 of the same subclass; the first went to surface_number_1. The
    // two 290 flags are told apart the same way.
    b.surface_number_2 = nth_i32(r, S, 90, 1);
    b.surface_flag_2 = nth_flag(r, S, 290, 1);
    b.surface_short = nth_i16(r, S, 70);
    b.path_number = nth_i32(r, "AcDbAssocPathBasedSurfaceActionBody", 90);
    b.kind_number = nth_i32(r, own, 90);
    switch (kind) {
        case 1:
            b.kind_byte = nth_u8(r, own, 280);
            break;
        case 5:
            b.flags[0] = nth_flag(r, own, 290);
            break;
        case 6:
            // The revolved body's own 290 (DWG holds it too).
            b.flags[0] = nth_flag(r, own, 290);
            break;
        case 7:
            b.flags[0] = nth_flag(r, own, 290);
            // The trim body repeats code 290, so its second flag is occurrence 1 of that code.
            b.flags[1] = nth_flag(r, own, 290, 1);
            b.real = dxf_subclass_nth_f64(r, own, 40, 0);
            break;
        case 8:
            // The blend body gives each flag a code of its own, 290 to 294, rather than repeating
            // one code.
            for (std::int32_t i = 0; i < 5; ++i)
                b.flags[static_cast<std::size_t>(i)] = nth_flag(r, own, 290 + i);
            b.short_1 = nth_i16(r, own, 72);
            b.short_2 = nth_i16(r, own, 73);
            break;
        case 10:
            b.short_1 = nth_i16(r, own, 70);
            // Both points use codes 10 and 20, so the first occurrence of each makes point_1 and
            // the second makes point_2.
            b.point_1 = {dxf_subclass_nth_f64(r, own, 10, 0), dxf_subclass_nth_f64(r, own, 20, 0)};
            b.point_2 = {dxf_subclass_nth_f64(r, own, 10, 1), dxf_subclass_nth_f64(r, own, 20, 1)};
            break;
        default:
            break;
    }
    return b;
}

// The position in this list is the entity body's kind and also selects the marker in
// ENTITY_BODY_SUBCLASSES. The two lists must keep the same length and order.
constexpr std::string_view ENTITY_BODY_NAMES[] = {
    "ASSOCRESTOREENTITYSTATEACTIONBODY", "ASSOCMLEADERACTIONBODY",     "ASSOCALIGNEDDIMACTIONBODY",
    "ASSOC3POINTANGULARDIMACTIONBODY",   "ASSOCORDINATEDIMACTIONBODY", "ASSOCROTATEDDIMACTIONBODY",
};
// Used verbatim as subclass markers. Case and prefix differ between entries, so a marker cannot be
// derived from the class name.
constexpr std::string_view ENTITY_BODY_SUBCLASSES[] = {
    "AcDbAssocRestoreEntityStateActionBody", "AcDbAssocMLeaderActionBody",  "ACDBASSOCALIGNEDDIMACTIONBODY",
    "Assoc3PointAngularDimActionBody",       "AssocOrdinatedDimActionBody", "AssocRotatedDimActionBody",
};

// Covers three shapes: kind 0 holds two numbers and a handle, kind 1 a counted list of handle and
// number pairs, and kinds 2 to 5 three handles. Kind 0 returns before the param-based body is
// read.
AssocEntityActionBody read_entity_body(const Record& r, std::uint8_t kind) {
    constexpr std::string_view BODY = "AcDbAssocActionBody";
    const std::string_view own = ENTITY_BODY_SUBCLASSES[kind];
    AssocEntityActionBody b;
    b.kind = kind;
    if (kind == 0) {
        b.number_1 = nth_i32(r, BODY, 90);
        b.number_2 = nth_i32(r, own, 90);
        b.handle_0 = dxf_subclass_nth_handle(r, own, 330, 0);
        return b;
    }
    // Files carry the param-based body of these kinds too.
    b.param_body = dxf_read_assoc_param_body(r);
    b.body_number = nth_i32(r, BODY, 90);
    b.body_short = nth_i16(r, BODY, 90, 1);
    b.body_handle = dxf_subclass_nth_handle(r, BODY, 330, 0);
    b.number_2 = nth_i32(r, own, 90);
    // The three handles are successive 330s of the kind's own subclass, so only their position
    // tells them apart.
    if (kind >= 2) {
        b.handle_1 = dxf_subclass_nth_handle(r, own, 330, 0);
        b.handle_2 = dxf_subclass_nth_handle(r, own, 330, 1);
        b.handle_3 = dxf_subclass_nth_handle(r, own, 330, 2);
    } else {
        const auto handles = dxf_subclass_values(r, own, 330);
        // The 90s of this subclass hold number_2, the count, and then one number per entry. With
        // 90s 1, 2, 7, 8 and handles A and B, the list becomes (A, 7), (B, 8).
        const auto numbers = parse_int_texts(dxf_trimmed_texts(dxf_subclass_values(r, own, 90)));
        // A negative count must become 0 here, because the cast to an unsigned size below would
        // turn it into a huge one.
        const std::int32_t n = std::clamp(nth_i32(r, own, 90, 1), 0, MAX_ASSOC_ITEMS);
        // Entries beyond the values present would all be defaults.
        const std::size_t count =
            std::min<std::size_t>(static_cast<std::size_t>(n), std::max(handles.size(), numbers.size()));
        for (std::size_t i = 0; i < count; ++i) {
            // Handles and numbers are matched by position. If one list is shorter, its side of the
            // pair is 0 and the other side is still kept.
            const Handle h = i < handles.size() ? dxf_handle_trimmed_or_zero(handles[i]) : 0;
            const std::int32_t v = i + 2 < numbers.size() ? numbers[i + 2] : 0;
            b.refs.emplace_back(h, v);
        }
    }
    return b;
}

// All the 90s form one flat list: four numbers, a count, that many numbers, number_5, then the
// rest. For 1, 2, 3, 4, 2, 8, 9, 5, 6 the counted numbers are 8 and 9, number_5 is 5 and the
// trailing list holds 6.
AcDbAssocPersSubentManager read_subent_manager(const Record& r) {
    constexpr std::string_view S = "AcDbAssocPersSubentManager";
    const auto texts = parse_int_texts(dxf_trimmed_texts(dxf_subclass_values(r, S, 90)));
    // Reading past the end gives 0, so a short list needs no checks at the places that use it.
    const auto at = [&](std::size_t i) { return i < texts.size() ? texts[i] : 0; };
    AcDbAssocPersSubentManager m;
    for (std::size_t i = 0; i < 4; ++i)
        m.numbers_1_to_4[i] = at(i);
    const std::size_t n = static_cast<std::size_t>(std::clamp(at(4), 0, MAX_ASSOC_ITEMS));
    std::size_t position = 5;
    // Numbers past the texts present would all be 0.
    const std::size_t present = texts.size() > position ? texts.size() - position : 0;
    for (std::size_t i = 0; i < std::min(n, present); ++i)
        m.numbers.push_back(at(position + i));
    m.numbers.resize(std::min(n, present), 0);
    // Moves by the declared count, not by the numbers found. If the count runs past the list,
    // number_5 is 0 and no trailing numbers are left.
    position += n;
    m.number_5 = at(position);
    for (std::size_t i = position + 1; i < texts.size(); ++i)
        m.trailing_numbers.push_back(at(i));
    m.flag = nth_flag(r, S, 290);
    return m;
}

// Reads the variable's own subclass front to back with one cursor. The evaluated value takes its
// pairs from that same cursor, so it must stay between the texts and the first 290.
AcDbAssocVariable read_variable(const Record& r) {
    AcDbAssocVariable v;
    v.action = dxf_read_assoc_action(r);
    auto cursor = dxf_subclass_cursor(r, "AcDbAssocVariable");
    v.number = dxf_cursor_next_i32(cursor, 90);
    for (auto& text : v.texts)
        text = dxf_cursor_next_text(cursor, 1);
    v.value = dxf_read_assoc_eval_value(cursor);
    v.has_text_5 = dxf_cursor_next_i32(cursor, 290) != 0;
    // The preceding 290 says whether this text exists. The 290 read next is a separate flag.
    if (v.has_text_5) v.text_5 = dxf_cursor_next_text(cursor, 1);
    v.flag = dxf_cursor_next_i32(cursor, 290) != 0;
    v.trailing_number = dxf_cursor_next_i32(cursor, 90);
    return v;
}

// The pairs of `cursor` from its position up to the next code 1, as a record of their own under
// the empty marker; the cursor ends at that code 1.
DxfSubclassRecord node_pairs(DxfPairCursor& cursor) {
    // Cutting a node's pairs into their own record keeps the node readers from running on into the
    // next node when a node has fewer pairs than they ask for.
    DxfSubclassRecord node;
    while (!cursor.exhausted() && cursor.code_at() != 1) {
        // This marker must equal the one read_constraint_group passes to dxf_subclass_cursor, or
        // the node's pairs would not be found.
        node.subclasses.push("", cursor.code_at(), cursor.text_at());
        cursor.advance();
    }
    return node;
}

// Reads the group's header, then its nodes in one of three layouts: nodes each opened by a class
// name, a first node followed by a table of names, or a first node followed by bare node heads.
// The layout is recognized from the codes at the cursor.
AcDbAssoc2dConstraintGroup read_constraint_group(const Record& r, std::uint8_t version) {
    AcDbAssoc2dConstraintGroup g;
    std::set<std::string, std::less<>> markers;
    constexpr std::string_view GROUP = "AcDbAssoc2dConstraintGroup";
    if (r.subclasses.subclass_id(GROUP)) markers.emplace(GROUP);
    DxfPairCursor cursor;
    // The group's data has its own subclass marker or directly follows the action's data. In the
    // second case the action's pairs are skipped first, so that the version is the next 90 read.
    if (assoc_class_set_contains_constraint_group(markers)) {
        cursor = dxf_subclass_cursor(r, GROUP);
    } else {
        cursor = dxf_subclass_cursor(r, "AcDbAssocAction");
        dxf_skip_assoc_action(cursor);
    }
    g.version = dxf_cursor_next_i32(cursor, 90);
    g.flag = dxf_cursor_next_i32(cursor, 70) != 0;
    for (Point3* p : {&g.point_1, &g.point_2, &g.point_3})
        *p = dxf_cursor_next_point3(cursor, 10);
    g.handle = dxf_cursor_next_handle(cursor, 360);
    dxf_assoc_items(cursor, dxf_assoc_count(cursor),
                    [&] { g.handles.push_back(dxf_cursor_next_handle(cursor, 360)); });
    const std::int32_t m = dxf_cursor_next_i32(cursor, 90);
    // A count below 1 means there are no nodes, and nothing further is read from the cursor.
    if (m >= 1) {
        // Up to AC1024 files hold no first node: a count, then each node opened by its class name
        // and the group's handle.
        DxfPairCursor probe = cursor;
        // Looks ahead on a copy for the codes 90, 1, 330 in a row. Each && advances the probe only
        // after the code before it matched. `cursor` still stands on the 90, which is then read as
        // the node count.
        const bool legacy = probe.code_at() == 90 && (probe.advance(), probe.code_at() == 1) &&
                            (probe.advance(), probe.code_at() == 330);
        if (legacy) {
            const std::int32_t j = dxf_assoc_count(cursor);
            // Stops at the declared count, when take_item refuses, or when the next pair is not a
            // class name. node_pairs leaves the cursor on the next code 1, which is what this
            // condition expects.
            for (std::int32_t i = 0; i < j && cursor.take_item() && cursor.code_at() == 1; ++i) {
                std::string class_name(cursor.text_at());
                cursor.advance();
                // The group's handle is only stepped over, so that the node's own pairs start at
                // the cursor.
                if (cursor.code_at() == 330) cursor.advance();
                const DxfSubclassRecord pairs = node_pairs(cursor);
                auto node_cursor = dxf_subclass_cursor(pairs, "");
                ConstraintGroupNode node = dxf_read_constraint_node_head(node_cursor, version);
                // The body continues where the head stopped on the same cursor, and its form
                // depends on the class name. The name may be moved into the node only after this
                // call.
                node.body = dxf_read_constraint_node_body(node_cursor, class_name);
                node.class_name = std::move(class_name);
                g.nodes.push_back(std::move(node));
            }
        } else {
            g.nodes.push_back(dxf_read_constraint_root_head(cursor));
            // Kept for going back, since the number read next may turn out not to be a table
            // count.
            const DxfPairCursor after_first = cursor;
            const std::int32_t j = dxf_assoc_count(cursor);
            // A table is accepted only if its count does not exceed the total and a class name
            // follows. With a total of 3, a count of 2 and a code 1, two names are read and then
            // two nodes.
            if (m >= j && cursor.code_at() == 1) {
                std::vector<std::pair<std::string, std::int32_t>> entries;
                // All names and numbers come before the first node, so they are held here and
                // matched to the nodes by order.
                dxf_assoc_items(cursor, j, [&] {
                    std::string name = dxf_cursor_next_text(cursor, 1);
                    entries.emplace_back(std::move(name), dxf_cursor_next_i32(cursor, 90));
                });
                for (auto& [name, number] : entries) {
                    if (!cursor.take_item()) break;
                    ConstraintGroupNode node = dxf_read_constraint_node_head(cursor, version);
                    // A node whose head gives no id takes the number from its table entry.
                    if (node.id == 0) node.id = static_cast<std::uint32_t>(number);
                    node.body = dxf_read_constraint_node_body(cursor, name);
                    node.class_name = std::move(name);
                    g.nodes.push_back(std::move(node));
                }
            } else {
                // Without a table, the number just read is given back and node heads are read from
                // there. The total includes the first node, so 4 leaves 3 more. These nodes get
                // neither a class name nor a body.
                cursor = after_first;
                const std::int32_t rest = std::min(m, MAX_ASSOC_ITEMS) - 1;
                dxf_assoc_items(cursor, rest,
                                [&] { g.nodes.push_back(dxf_read_constraint_node_head(cursor, version)); });
            }
        }
    }
    // Looked up in the record itself, so it does not depend on where the cursor stopped.
    g.action = dxf_read_assoc_action(r);
    return g;
}

AcDbAssocAsmbodyActionParam read_asm_body(const Record& r) {
    constexpr std::string_view S = "AcDbModelerGeometry";
    AcDbAssocAsmbodyActionParam p;
    p.param = single_dependency(r, "AcDbAssocAsmbodyActionParam");
    // One line per 1 or 3, in file order, as the modeler entities read them.
    std::string text;
    auto cursor = dxf_subclass_cursor(r, S);
    while (!cursor.exhausted()) {
        if (cursor.code_at() == 1 || cursor.code_at() == 3) {
            text += cursor.text_at();
            text.push_back('\n');
        }
        cursor.advance();
    }
    // A 70 of 1 marks encoded text. The joined text is decoded as a whole, and text_decoded
    // records that this was done.
    if (nth_i32(r, S, 70) == 1 && !text.empty()) {
        text = dxf_decode_text(text);
        p.text_decoded = true;
    }
    // Comes after decoding so that the end marker is searched for in plain text.
    p.geometry.sat_text.assign(sat_text_until_end_marker(text));
    return p;
}

// Shared by the plain array body and the modify body, which adds its own items afterwards.
AssocArrayActionBodyPart read_array_body(const Record& r) {
    constexpr std::string_view S = "AcDbAssocArrayActionBody";
    AssocArrayActionBodyPart b;
    b.number_1 = nth_i32(r, "AcDbAssocActionBody", 90);
    b.param_body = dxf_read_assoc_param_body(r);
    b.number_2 = nth_i32(r, S, 90);
    b.name = dxf_subclass_name_text(r, S);
    const auto values = dxf_subclass_values(r, S, 40);
    // At most 16 values are taken. With fewer, the remaining elements keep their initial values.
    for (std::size_t i = 0; i < 16 && i < values.size(); ++i)
        b.transform[i] = dxf_subclass_parse_f64(values[i]);
    return b;
}

// Gives the position of an exact match, which callers use as the kind. Position 0 is a valid
// result, so callers must test the optional and not the number.
template <std::size_t N>
std::optional<std::uint8_t> index_in(const std::string_view (&names)[N], std::string_view name) {
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == name) return static_cast<std::uint8_t>(i);
    }
    return std::nullopt;
}

// Parallel to VIEW_PARAM_SUBCLASSES: the position here is the stored kind and selects the subclass
// there.
constexpr std::string_view VIEW_PARAM_NAMES[] = {"ASSOCVIEWBORDERACTIONPARAM", "ASSOCVIEWREPACTIONPARAM",
                                                 "ASSOCVIEWSYMBOLACTIONPARAM", "ASSOCVIEWSTYLEACTIONPARAM"};
constexpr std::string_view VIEW_PARAM_SUBCLASSES[] = {
    "AcDbAssocViewBorderActionParam", "AcDbAssocViewRepActionParam", "AcDbAssocViewSymbolActionParam",
    "AcDbAssocViewStyleActionParam"};
// Only membership counts here; the position found is not used.
constexpr std::string_view ARRAY_PARAMETER_NAMES[] = {"ASSOCARRAYPATHPARAMETERS", "ASSOCARRAYPOLARPARAMETERS",
                                                      "ASSOCARRAYRECTANGULARPARAMETERS",
                                                      "ASSOCARRAYMODIFYPARAMETERS"};

}  // namespace

// Chooses the reader by normalized name, so the keys below must be spelled in that normalized
// form. `version` matters only to the constraint group, whose node heads depend on it.
AssocData dxf_build_assoc_data(const Record& r, std::string_view name, std::uint8_t version) {
    const std::string key = normalize_assoc_class_name(name);
    if (key == "ASSOCACTION") return AcDbAssocAction{dxf_read_assoc_action(r)};
    if (key == "ASSOCNETWORK") return read_network(r);
    if (key == "ASSOCDEPENDENCY") return AcDbAssocDependency{dxf_read_assoc_dependency(r)};
    if (key == "ASSOCGEOMDEPENDENCY") return read_geom_dependency(r);
    if (key == "ASSOCVALUEDEPENDENCY") {
        AcDbAssocValueDependency d;
        d.dependency = dxf_read_assoc_dependency(r);
        auto cursor = dxf_subclass_cursor(r, "AcDbAssocValueDependency");
        d.number = dxf_cursor_next_i32(cursor, 90);
        d.name = dxf_cursor_next_text(cursor, 1);
        d.value = dxf_read_assoc_eval_value(cursor);
        return d;
    }
    // 255 means the key names no surface body. Any other value goes on as an index into
    // SURFACE_SUBCLASSES.
    if (const std::uint8_t kind = assoc_action_body_kind(key); kind != 255) return read_surface_body(r, kind);
    if (const auto kind = index_in(ENTITY_BODY_NAMES, key)) return read_entity_body(r, *kind);
    if (key == "ASSOCPERSSUBENTMANAGER") return read_subent_manager(r);
    if (key == "ASSOCEDGEACTIONPARAM") {
        constexpr std::string_view S = "AcDbAssocEdgeActionParam";
        AcDbAssocEdgeActionParam p;
        p.param = single_dependency(r, S);
        p.edge_handle = dxf_subclass_nth_handle(r, S, 330, 0);
        // single_dependency already took the first 90 of this subclass, so the curve code is the
        // second.
        p.curve_code = nth_i32(r, S, 90, 1);
        p.edge_flag = nth_flag(r, S, 290);
        // Derived from curve_code, so it must follow that read.
        p.curve_kind = assoc_edge_curve_kind(p.curve_code);
        return p;
    }
    if (key == "ASSOC2DCONSTRAINTGROUP") return read_constraint_group(r, version);
    if (key == "ASSOCVARIABLE") return read_variable(r);
    if (key == "ASSOCACTIONPARAM") return AcDbAssocActionParam{dxf_read_assoc_action_param(r)};
    if (key == "ASSOCCOMPOUNDACTIONPARAM") {
        AcDbAssocCompoundActionParam p{dxf_read_assoc_compound_param(r)};
        // The compound reader may fill `extra`, which this class does not keep. The path parameter
        // and the hatch manager clear it too, while the point reference classes keep it.
        p.param.extra.reset();
        return p;
    }
    if (key == "ASSOCOSNAPPOINTREFACTIONPARAM") {
        constexpr std::string_view S = "ACDBASSOCOSNAPPOINTREFACTIONPARAM";
        return AcDbAssocOsnapPointRefActionParam{dxf_read_assoc_compound_param(r), nth_i16(r, S, 90),
                                                 nth_u8(r, S, 90, 1), dxf_subclass_nth_f64(r, S, 40, 0)};
    }
    if (key == "ASSOCPOINTREFACTIONPARAM")
        return AcDbAssocPointRefActionParam{dxf_read_assoc_compound_param(r)};
    if (key == "ASSOCOBJECTACTIONPARAM")
        return AcDbAssocObjectActionParam{single_dependency(r, "AcDbAssocObjectActionParam")};
    if (key == "ASSOCPATHACTIONPARAM") {
        AcDbAssocPathActionParam p{dxf_read_assoc_compound_param(r),
                                   nth_i32(r, "AcDbAssocPathActionParam", 90)};
        p.param.extra.reset();
        return p;
    }
    if (key == "ASSOCDIMDEPENDENCYBODY") {
        constexpr std::string_view BASE = "AcDbImpAssocDimDependencyBodyBase";
        return AcDbAssocDimDependencyBody{nth_i16(r, "AcDbAssocDependencyBody", 90), nth_i16(r, BASE, 90),
                                          dxf_subclass_name_text(r, BASE),
                                          nth_i16(r, "AcDbAssocDimDependencyBody", 90)};
    }
    if (key == "ASSOCFACEACTIONPARAM") {
        constexpr std::string_view S = "AcDbAssocFaceActionParam";
        // The face number is the second 90, after the one single_dependency reads from the same
        // subclass.
        return AcDbAssocFaceActionParam{single_dependency(r, S), nth_i32(r, S, 90, 1)};
    }
    if (key == "ASSOCVERTEXACTIONPARAM") {
        constexpr std::string_view S = "AcDbAssocVertexActionParam";
        return AcDbAssocVertexActionParam{single_dependency(r, S), dxf_subclass_point3(r, S, 10)};
    }
    if (key == "ASSOCASMBODYACTIONPARAM") return read_asm_body(r);
    if (index_in(ARRAY_PARAMETER_NAMES, key)) return dxf_read_assoc_array_params(r);
    if (key == "ASSOCARRAYACTIONBODY") return AcDbAssocArrayActionBody{read_array_body(r)};
    if (key == "ASSOCARRAYMODIFYACTIONBODY") {
        AcDbAssocArrayModifyActionBody b;
        b.array_body = read_array_body(r);
        auto cursor = dxf_subclass_cursor(r, "AcDbAssocArrayModifyActionBody");
        b.modify_short = static_cast<std::int16_t>(dxf_cursor_next_i32(cursor, 70));
        // Each item is three consecutive 90s, so a missing one would shift the meaning of those
        // after it.
        dxf_assoc_items(cursor, dxf_assoc_count(cursor), [&] {
            AssocArrayModifyItem item;
            item.number_1 = dxf_cursor_next_i32(cursor, 90);
            item.number_2 = dxf_cursor_next_i32(cursor, 90);
            item.number_3 = dxf_cursor_next_i32(cursor, 90);
            b.items.push_back(item);
        });
        return b;
    }
    if (key == "DIMASSOC") return dxf_read_dim_assoc(r);
    if (key == "PERSUBENTMGR") return dxf_read_pers_subent_manager(r);
    if (key == "ASSOCVIEWREPACTIONBODY") {
        constexpr std::string_view S = "AcDbAssocViewRepActionBody";
        return AcDbAssocViewRepActionBody{nth_i32(r, "AcDbAssocActionBody", 90), nth_i16(r, S, 70),
                                          dxf_subclass_nth_handle(r, S, 360, 0), nth_i32(r, S, 90),
                                          dxf_subclass_nth_f64(r, S, 40, 0)};
    }
    if (const auto kind = index_in(VIEW_PARAM_NAMES, key)) {
        // All four view parameters share the object parameter's subclass for their dependency.
        // Only the 70 comes from the subclass of the kind.
        return AssocViewActionParam{*kind, single_dependency(r, "AcDbAssocObjectActionParam"),
                                    nth_i16(r, VIEW_PARAM_SUBCLASSES[*kind], 70)};
    }
    if (key == "ASSOCVIEWREPHATCHMANAGER") {
        AcDbAssocViewRepHatchManager m;
        m.param = dxf_read_assoc_compound_param(r);
        m.param.extra.reset();
        auto cursor = dxf_subclass_cursor(r, "AcDbAssocViewRepHatchManager");
        m.manager_short = static_cast<std::int16_t>(dxf_cursor_next_i32(cursor, 70));
        dxf_assoc_items(cursor, dxf_assoc_count(cursor), [&] {
            AssocViewRepHatch h;
            h.number_1 = dxf_cursor_next_i64(cursor);
            h.number_2 = dxf_cursor_next_i64(cursor);
            h.number_3 = dxf_cursor_next_i32(cursor, 90);
            h.handle = dxf_cursor_next_handle(cursor, 330);
            m.hatches.push_back(h);
        });
        return m;
    }
    if (key == "ASSOCVIEWREPHATCHACTIONPARAM") {
        constexpr std::string_view S = "AcDbAssocViewRepHatchActionParam";
        return AcDbAssocViewRepHatchActionParam{single_dependency(r, "AcDbAssocObjectActionParam"),
                                                nth_i16(r, S, 70), dxf_subclass_point3(r, S, 210),
                                                nth_i32(r, S, 90), nth_i32(r, S, 90, 1)};
    }
    if (key == "ASSOCVIEWLABELACTIONPARAM") {
        constexpr std::string_view S = "AcDbAssocViewLabelActionParam";
        // The pair 210 and 220 is read as a 2D point here, whereas the hatch parameter above reads
        // its 210 as a 3D point.
        return AcDbAssocViewLabelActionParam{
            single_dependency(r, "AcDbAssocObjectActionParam"), nth_i16(r, S, 70), nth_i16(r, S, 70, 1),
            Point2{dxf_subclass_nth_f64(r, S, 210, 0), dxf_subclass_nth_f64(r, S, 220, 0)},
            nth_u8(r, S, 280)};
    }
    // Reached when no key matched. The caller still keeps the object's name and common data.
    return UnknownAssocObject{};
}

Result<AssocObject> dxf_read_object_associative(DxfPairReader& reader, std::string_view name,
                                                std::uint8_t version) {
    AssocObject object;
    object.dxf_name = std::string(name);
    // A class without a known C++ name is recorded under the general AcDbObject.
    object.class_name = std::string(assoc_cpp_class_name_for(name).value_or("AcDbObject"));
    DxfSubclassRecord record;
    DxfRecordFrame frame(reader);
    // The whole record is collected before any field is interpreted, because the readers look up
    // pairs by subclass and occurrence. A failure here returns the error and no partial object.
    if (auto read = dxf_collect_subclass_record(frame, record, object.common); !read)
        return std::move(read).error();
    object.common.reactors = std::move(record.reactors);
    object.common.xdictionary = record.xdictionary;
    object.data = dxf_build_assoc_data(record, name, version);
    return object;
}

}  // namespace cad
