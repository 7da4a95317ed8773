/*
 * Decodes one associative object of a DWG file into the model's variant, choosing the layout by
 * the object's class name. The normalized name is looked up in two tables, with the surface bodies
 * tried in between, and the row found picks a reader. Plain runs of fields are read through row
 * tables, while counts, optional fields and version differences are handled in code. All readers
 * share one stream set that moves on with each read, so the order of rows and statements is the
 * order of the data. A field added, dropped or swapped shifts everything read after it.
 */
#include "core/dwg/object_reader/associative/assoc_object_reader.h"

#include <string>
#include <utility>

#include "core/dwg/object_reader/associative/assoc_parts.h"
#include "core/dwg/object_reader/associative/constraint_group.h"
#include "core/dwg/object_reader/associative/dim_assoc.h"
#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/dwg_fields.h"
#include "core/dwg/object_reader/entities/modeler_geometry.h"
#include "core/model/assoc_class_names.h"

namespace cad {

namespace {

// ---- Field rows of the objects' own fields -------------------------------------------------------

using AssocGeomRecord = AcDbAssocGeomDependency;
// These rows follow the dependency part and stop before the subentity id, whose layout depends on
// the version and so is read in code.
constexpr DwgField<AssocGeomRecord> ASSOC_GEOM_HEAD_ROWS[] = {
    {DwgCode::BS, DWG_EVERY_VERSION, &AssocGeomRecord::geom_short, 90},
    {DwgCode::B, DWG_EVERY_VERSION, &AssocGeomRecord::geom_flag, 290},
};
// The check runs at compile time, so a table it rejects stops the build. Each row table here is
// followed by the same check, and a new one needs it too.
static_assert(dwg_fields_valid(ASSOC_GEOM_HEAD_ROWS));

using AssocSurfaceRecord = AcDbAssocSurfaceActionBody;
// The run shared by every surface kind, read between the parameter body and the fields of the
// single kind.
constexpr DwgField<AssocSurfaceRecord> ASSOC_SURFACE_ROWS[] = {
    {DwgCode::BL, DWG_EVERY_VERSION, &AssocSurfaceRecord::surface_number_1, 90},
    {DwgCode::H, DWG_EVERY_VERSION, &AssocSurfaceRecord::surface_handle, 330},
    {DwgCode::B, DWG_EVERY_VERSION, &AssocSurfaceRecord::surface_flag_1, 290},
    {DwgCode::BL, DWG_EVERY_VERSION, &AssocSurfaceRecord::surface_number_2, 90},
    {DwgCode::B, DWG_EVERY_VERSION, &AssocSurfaceRecord::surface_flag_2, 290},
    {DwgCode::BS, DWG_EVERY_VERSION, &AssocSurfaceRecord::surface_short, 70},
    {DwgCode::BL, DWG_EVERY_VERSION, &AssocSurfaceRecord::path_number, 90},
};
static_assert(dwg_fields_valid(ASSOC_SURFACE_ROWS));
// Read for kind 10 alone. Its first row fills short_1, which kind 8 fills as well, so that field
// can be understood only together with the body's kind.
constexpr DwgField<AssocSurfaceRecord> ASSOC_FILLET_ROWS[] = {
    {DwgCode::BS, DWG_EVERY_VERSION, &AssocSurfaceRecord::short_1, 70},
    {DwgCode::RD2, DWG_EVERY_VERSION, &AssocSurfaceRecord::point_1, 10},
    {DwgCode::RD2, DWG_EVERY_VERSION, &AssocSurfaceRecord::point_2, 10},
};
static_assert(dwg_fields_valid(ASSOC_FILLET_ROWS));

using AssocNetworkRecord = AcDbAssocNetwork;
// Stands between the action part and the two counted lists of a network.
constexpr DwgField<AssocNetworkRecord> ASSOC_NETWORK_ROWS[] = {
    {DwgCode::BS, DWG_EVERY_VERSION, &AssocNetworkRecord::network_short, 90},
    {DwgCode::BL, DWG_EVERY_VERSION, &AssocNetworkRecord::network_number, 90},
};
static_assert(dwg_fields_valid(ASSOC_NETWORK_ROWS));

using AssocEdgeRecord = AcDbAssocEdgeActionParam;
// The curve code comes last because whatever follows it in the main stream is taken as the curve's
// own data.
constexpr DwgField<AssocEdgeRecord> ASSOC_EDGE_ROWS[] = {
    {DwgCode::H, DWG_EVERY_VERSION, &AssocEdgeRecord::edge_handle, 330},
    {DwgCode::B, DWG_EVERY_VERSION, &AssocEdgeRecord::edge_flag, 290},
    {DwgCode::BL, DWG_EVERY_VERSION, &AssocEdgeRecord::curve_code, 90},
};
static_assert(dwg_fields_valid(ASSOC_EDGE_ROWS));

using AssocOsnapRecord = AcDbAssocOsnapPointRefActionParam;
// Read after a compound parameter that was itself read with its last argument true.
constexpr DwgField<AssocOsnapRecord> ASSOC_OSNAP_ROWS[] = {
    {DwgCode::BS, DWG_EVERY_VERSION, &AssocOsnapRecord::osnap_short, 90},
    {DwgCode::RC, DWG_EVERY_VERSION, &AssocOsnapRecord::osnap_byte, 90},
    {DwgCode::BD, DWG_EVERY_VERSION, &AssocOsnapRecord::osnap_real, 40},
};
static_assert(dwg_fields_valid(ASSOC_OSNAP_ROWS));

using AssocDimBodyRecord = AcDbAssocDimDependencyBody;
// These rows are the whole object: no dependency or parameter part is read before them.
constexpr DwgField<AssocDimBodyRecord> ASSOC_DIM_BODY_ROWS[] = {
    {DwgCode::BS, DWG_EVERY_VERSION, &AssocDimBodyRecord::body_short, 90},
    {DwgCode::BS, DWG_EVERY_VERSION, &AssocDimBodyRecord::base_short, 90},
    {DwgCode::T, DWG_EVERY_VERSION, &AssocDimBodyRecord::name, 1},
    {DwgCode::BS, DWG_EVERY_VERSION, &AssocDimBodyRecord::dim_short, 90},
};
static_assert(dwg_fields_valid(ASSOC_DIM_BODY_ROWS));

using AssocViewBodyRecord = AcDbAssocViewRepActionBody;
// Like the dimension body, this object consists of its rows and nothing else.
constexpr DwgField<AssocViewBodyRecord> ASSOC_VIEW_BODY_ROWS[] = {
    {DwgCode::BL, DWG_EVERY_VERSION, &AssocViewBodyRecord::body_number, 90},
    {DwgCode::BS, DWG_EVERY_VERSION, &AssocViewBodyRecord::view_short, 70},
    {DwgCode::H, DWG_EVERY_VERSION, &AssocViewBodyRecord::view_handle, 360},
    {DwgCode::BL, DWG_EVERY_VERSION, &AssocViewBodyRecord::view_number, 90},
    {DwgCode::BD, DWG_EVERY_VERSION, &AssocViewBodyRecord::view_real, 40},
};
static_assert(dwg_fields_valid(ASSOC_VIEW_BODY_ROWS));

using AssocHatchParamRecord = AcDbAssocViewRepHatchActionParam;
// The tail of the object, after its single-dependency parameter.
constexpr DwgField<AssocHatchParamRecord> ASSOC_HATCH_PARAM_ROWS[] = {
    {DwgCode::BS, DWG_EVERY_VERSION, &AssocHatchParamRecord::hatch_short, 70},
    {DwgCode::BD3, DWG_EVERY_VERSION, &AssocHatchParamRecord::point, 210},
    {DwgCode::BL, DWG_EVERY_VERSION, &AssocHatchParamRecord::number_1, 90},
    {DwgCode::BL, DWG_EVERY_VERSION, &AssocHatchParamRecord::number_2, 90},
};
static_assert(dwg_fields_valid(ASSOC_HATCH_PARAM_ROWS));

using AssocLabelRecord = AcDbAssocViewLabelActionParam;
constexpr DwgField<AssocLabelRecord> ASSOC_LABEL_ROWS[] = {
    {DwgCode::BS, DWG_EVERY_VERSION, &AssocLabelRecord::label_short_1, 70},
    {DwgCode::BS, DWG_EVERY_VERSION, &AssocLabelRecord::label_short_2, 70},
    {DwgCode::RD2, DWG_EVERY_VERSION, &AssocLabelRecord::label_point, 210},
    {DwgCode::RC, DWG_EVERY_VERSION, &AssocLabelRecord::label_byte, 280},
};
static_assert(dwg_fields_valid(ASSOC_LABEL_ROWS));

using AssocHatchItemRecord = AssocViewRepHatch;
// One item of the hatch manager's list. The least size in ASSOC_HATCH_ITEM, 3 + 3 + 2 = 8 main
// bits and one handle, is worked out from these rows and has to change with them.
constexpr DwgField<AssocHatchItemRecord> ASSOC_HATCH_ITEM_ROWS[] = {
    {DwgCode::BLL, DWG_EVERY_VERSION, &AssocHatchItemRecord::number_1, 160},
    {DwgCode::BLL, DWG_EVERY_VERSION, &AssocHatchItemRecord::number_2, 160},
    {DwgCode::BL, DWG_EVERY_VERSION, &AssocHatchItemRecord::number_3, 90},
    {DwgCode::H, DWG_EVERY_VERSION, &AssocHatchItemRecord::handle, 330},
};
static_assert(dwg_fields_valid(ASSOC_HATCH_ITEM_ROWS));

// The least sizes of the listed items, in bits.
constexpr AssocItemBits ASSOC_MODIFY_ITEM{3 * 2, 0, 0};
// Two BLL (three bits each at least), a BL and an H.
constexpr AssocItemBits ASSOC_HATCH_ITEM{3 + 3 + 2, DWG_MIN_BITS_H, 0};

// The cast keeps the 32 bits and takes them as signed, so 0xFFFFFFFF becomes -1.
std::int32_t assoc_bl(DwgStreamSet& streams) {
    return static_cast<std::int32_t>(dwg_read_bit_long(streams.main));
}

// ---- Names --------------------------------------------------------------------------------------

enum class AssocObjectName : std::uint8_t {
    // A value stands for a layout, not for a class name: several names may lead to the same value.
    // A new value needs a case in read_assoc_named and a row in one of the name tables.
    Dependency,
    ValueDependency,
    GeomDependency,
    Action,
    AssocNetworkRecord,
    // Six class names share this layout; the row's kind, 0 to 5, is handed to the reader to tell
    // them apart.
    EntityBody,
    AssocPersSubentManager,
    EdgeParam,
    ConstraintGroup,
    Variable,
    ActionParam,
    CompoundParam,
    OsnapParam,
    PointRefParam,
    ObjectParam,
    PathParam,
    DimDependencyBody,
    FaceParam,
    VertexParam,
    AsmBodyParam,
    // Four class names lead here, all with kind 0, and the reader is given the streams alone, so
    // the name that matched is not passed on.
    ArrayParameters,
    ArrayBody,
    ArrayModifyBody,
    DimAssoc,
    PersSubentManager,
    ViewRepBody,
    // Four class names with one layout; the kind, 0 to 3, is stored in the result and is the sole
    // trace of which name matched.
    ViewParam,
    ViewRepHatchManager,
    ViewRepHatchParam,
    ViewLabelParam,
};

// The names view string literals, so rows, and pointers to them, stay valid for the whole run of
// the program.
struct AssocNameRow {
    std::string_view name;
    AssocObjectName object;
    std::uint8_t kind;  // the entity-body or view-parameter kind
};

// The five names tried first.
constexpr AssocNameRow ASSOC_FIRST_NAMES[] = {
    {"ASSOCACTION", AssocObjectName::Action, 0},
    {"ASSOCNETWORK", AssocObjectName::AssocNetworkRecord, 0},
    {"ASSOCDEPENDENCY", AssocObjectName::Dependency, 0},
    {"ASSOCGEOMDEPENDENCY", AssocObjectName::GeomDependency, 0},
    {"ASSOCVALUEDEPENDENCY", AssocObjectName::ValueDependency, 0},
};

// Every other name but the surface and edge bodies.
constexpr AssocNameRow ASSOC_OTHER_NAMES[] = {
    {"ASSOCRESTOREENTITYSTATEACTIONBODY", AssocObjectName::EntityBody, 0},
    {"ASSOCMLEADERACTIONBODY", AssocObjectName::EntityBody, 1},
    {"ASSOCALIGNEDDIMACTIONBODY", AssocObjectName::EntityBody, 2},
    {"ASSOC3POINTANGULARDIMACTIONBODY", AssocObjectName::EntityBody, 3},
    {"ASSOCORDINATEDIMACTIONBODY", AssocObjectName::EntityBody, 4},
    {"ASSOCROTATEDDIMACTIONBODY", AssocObjectName::EntityBody, 5},
    {"ASSOCPERSSUBENTMANAGER", AssocObjectName::AssocPersSubentManager, 0},
    {"ASSOCEDGEACTIONPARAM", AssocObjectName::EdgeParam, 0},
    {"ASSOC2DCONSTRAINTGROUP", AssocObjectName::ConstraintGroup, 0},
    {"ASSOCVARIABLE", AssocObjectName::Variable, 0},
    {"ASSOCACTIONPARAM", AssocObjectName::ActionParam, 0},
    {"ASSOCCOMPOUNDACTIONPARAM", AssocObjectName::CompoundParam, 0},
    {"ASSOCOSNAPPOINTREFACTIONPARAM", AssocObjectName::OsnapParam, 0},
    {"ASSOCPOINTREFACTIONPARAM", AssocObjectName::PointRefParam, 0},
    {"ASSOCOBJECTACTIONPARAM", AssocObjectName::ObjectParam, 0},
    {"ASSOCPATHACTIONPARAM", AssocObjectName::PathParam, 0},
    {"ASSOCDIMDEPENDENCYBODY", AssocObjectName::DimDependencyBody, 0},
    {"ASSOCFACEACTIONPARAM", AssocObjectName::FaceParam, 0},
    {"ASSOCVERTEXACTIONPARAM", AssocObjectName::VertexParam, 0},
    {"ASSOCASMBODYACTIONPARAM", AssocObjectName::AsmBodyParam, 0},
    {"ASSOCARRAYPATHPARAMETERS", AssocObjectName::ArrayParameters, 0},
    {"ASSOCARRAYPOLARPARAMETERS", AssocObjectName::ArrayParameters, 0},
    {"ASSOCARRAYRECTANGULARPARAMETERS", AssocObjectName::ArrayParameters, 0},
    {"ASSOCARRAYMODIFYPARAMETERS", AssocObjectName::ArrayParameters, 0},
    {"ASSOCARRAYACTIONBODY", AssocObjectName::ArrayBody, 0},
    {"ASSOCARRAYMODIFYACTIONBODY", AssocObjectName::ArrayModifyBody, 0},
    {"DIMASSOC", AssocObjectName::DimAssoc, 0},
    {"PERSUBENTMGR", AssocObjectName::PersSubentManager, 0},
    {"ASSOCVIEWREPACTIONBODY", AssocObjectName::ViewRepBody, 0},
    {"ASSOCVIEWBORDERACTIONPARAM", AssocObjectName::ViewParam, 0},
    {"ASSOCVIEWREPACTIONPARAM", AssocObjectName::ViewParam, 1},
    {"ASSOCVIEWSYMBOLACTIONPARAM", AssocObjectName::ViewParam, 2},
    {"ASSOCVIEWSTYLEACTIONPARAM", AssocObjectName::ViewParam, 3},
    {"ASSOCVIEWREPHATCHMANAGER", AssocObjectName::ViewRepHatchManager, 0},
    {"ASSOCVIEWREPHATCHACTIONPARAM", AssocObjectName::ViewRepHatchParam, 0},
    {"ASSOCVIEWLABELACTIONPARAM", AssocObjectName::ViewLabelParam, 0},
};

// Scans in table order and returns the first exact match, or null. The comparison is
// case-sensitive and the tables are in upper case, so the name has to arrive normalized. The
// pointer refers to the table, not to the name passed in.
template <std::size_t N>
const AssocNameRow* find_assoc_name(const AssocNameRow (&rows)[N], std::string_view name) {
    for (const AssocNameRow& row : rows)
        if (row.name.size() == name.size() && row.name == name) return &row;
    return nullptr;
}

// ---- Objects with layouts of their own ----------------------------------------------------------

// The subentity id of a geometry dependency: to AC1024 its class name and, for the simple id,
// three numbers; from AC1027 a bit, its kind and, for kinds 3 and 5, three numbers.
constexpr std::string_view ASSOC_SIMPLE_SUBENT_ID = "AcDbAssocSimplePersSubentId";
// Filled in for kind 1 from AC1027 on, where the data holds a kind number instead of a class name.
constexpr std::string_view ASSOC_SINGLE_EDGE_SUBENT_ID = "AcDbAssocSingleEdgePersSubentId";
// Filled in for kind 5 in the same way, so that later code can look at one name field for both
// layouts.
constexpr std::string_view ASSOC_ASM_SUBENT_ID = "AcDbAssocAsmBasedEntityPersSubentId";

// The three numbers have no count in the data. They are appended, so the list ends up with three
// entries only if it was empty before.
void read_subent_numbers(DwgStreamSet& streams, std::vector<std::int32_t>& out) {
    for (int i = 0; i < 3; ++i)
        out.push_back(assoc_bl(streams));
}

// The dependency part, the head rows and the closing bit are the same in every version; just the
// subentity id between them differs. The id must be consumed exactly, or the closing bit is taken
// from the wrong place.
AcDbAssocGeomDependency read_assoc_geom_dependency(DwgStreamSet& streams, DwgVersion version) {
    AcDbAssocGeomDependency g;
    g.dependency = dwg_read_assoc_dependency(streams);
    dwg_read_fields(streams, ASSOC_GEOM_HEAD_ROWS, g);
    if (version <= DwgVersion::AC1024) {
        g.subent_class_name = dwg_read_set_text(streams);
        // With a class name other than the simple id, no numbers are read and the list stays
        // empty.
        if (g.subent_class_name == ASSOC_SIMPLE_SUBENT_ID) read_subent_numbers(streams, g.subent_numbers);
    } else {
        g.subent_bit = dwg_read_bit(streams.main) != 0;
        g.subent_kind = assoc_bl(streams);
        // The kind decides both the name and the numbers: kind 1 gets a name without numbers, kind
        // 3 numbers without a name, kind 5 both, and other kinds neither.
        if (g.subent_kind == 1) g.subent_class_name = ASSOC_SINGLE_EDGE_SUBENT_ID;
        if (g.subent_kind == 5) g.subent_class_name = ASSOC_ASM_SUBENT_ID;
        if (g.subent_kind == 3 || g.subent_kind == 5) read_subent_numbers(streams, g.subent_numbers);
    }
    g.subent_flag = dwg_read_bit(streams.main) != 0;
    return g;
}

// The kind comes from the class name, not from the data. Every kind starts with the body number,
// the parameter body and the shared rows; after that the kind decides how much more is read.
// Fields that a kind does not have keep their defaults.
AcDbAssocSurfaceActionBody read_assoc_surface_body(DwgStreamSet& streams, DwgVersion version,
                                                   std::uint8_t kind) {
    AcDbAssocSurfaceActionBody b;
    b.kind = kind;
    b.body_number = assoc_bl(streams);
    b.param_body = dwg_read_assoc_param_body(streams, version);
    dwg_read_fields(streams, ASSOC_SURFACE_ROWS, b);
    // These four kinds end with the shared rows. Reading a kind number for them would take bits
    // that do not belong to it.
    if (kind == 4 || kind == 9 || kind == 12 || kind == 13) return b;
    b.kind_number = assoc_bl(streams);
    switch (kind) {
        case 1:
            // Kind 1 adds a single raw byte after the kind number.
            b.kind_byte = dwg_read_raw_char(streams.main);
            break;
        case 5:
        case 6:  // the revolved body ends with a bit too
            b.flags[0] = dwg_read_bit(streams.main) != 0;
            break;
        case 7:
            b.flags[0] = dwg_read_bit(streams.main) != 0;
            b.flags[1] = dwg_read_bit(streams.main) != 0;
            b.real = dwg_read_bit_double(streams.main);
            break;
        case 8:
            // Bits and shorts alternate here: three bits, a short, two bits, a short. The flags
            // cannot be gathered into one loop without breaking that order.
            b.flags[0] = dwg_read_bit(streams.main) != 0;
            b.flags[1] = dwg_read_bit(streams.main) != 0;
            b.flags[2] = dwg_read_bit(streams.main) != 0;
            b.short_1 = static_cast<std::int16_t>(dwg_read_bit_short(streams.main));
            b.flags[3] = dwg_read_bit(streams.main) != 0;
            b.flags[4] = dwg_read_bit(streams.main) != 0;
            b.short_2 = static_cast<std::int16_t>(dwg_read_bit_short(streams.main));
            break;
        case 10:
            dwg_read_fields(streams, ASSOC_FILLET_ROWS, b);
            break;
        default:
            // The remaining kinds carry the kind number and nothing after it.
            break;
    }
    return b;
}

// A network is an action followed by its own rows and two lists. The first pairs each handle with
// an ownership bit, the second holds bare handles.
AcDbAssocNetwork read_assoc_network(DwgStreamSet& streams) {
    AcDbAssocNetwork n;
    n.action = dwg_read_assoc_action_part(streams);
    dwg_read_fields(streams, ASSOC_NETWORK_ROWS, n);
    // The count is read together with the least size of one item, and the result sizes both the
    // reservation and the loop.
    const std::uint32_t actions = dwg_read_assoc_count(streams, ASSOC_OBJECT_REF_ITEM);
    n.actions.reserve(actions);
    for (std::uint32_t i = 0; i < actions; ++i) {
        AssocObjectRef ref;
        ref.owned = dwg_read_bit(streams.main) != 0;
        ref.handle = read_handle_reference(streams);
        n.actions.push_back(ref);
    }
    // This count lies behind the first list, so it can be read only once every pair has been
    // consumed.
    const std::uint32_t owned = dwg_read_assoc_count(streams, ASSOC_HANDLE_ITEM);
    n.owned_actions = dwg_read_assoc_handle_list(streams, owned);
    return n;
}

// Reads the parameter and the edge rows, then keeps the rest of the main data undecoded. Nothing
// can be read from the main stream after this, so any new field has to come before the curve bits.
AcDbAssocEdgeActionParam read_assoc_edge_param(DwgStreamSet& streams, DwgVersion version) {
    AcDbAssocEdgeActionParam e;
    e.param = dwg_read_assoc_single_dependency_param(streams, version);
    dwg_read_fields(streams, ASSOC_EDGE_ROWS, e);
    // The kind is derived from the code just read and takes no bits from the stream.
    e.curve_kind = assoc_edge_curve_kind(e.curve_code);
    // The curve's own data, to the end of the object's data, as bits.
    const std::uint64_t bits = dwg_main_bits_left(streams);
    // The exact bit count is kept because the byte list alone cannot tell how many bits of its
    // last byte are data.
    e.curve_bit_count = bits;
    // Rounds up to whole bytes: 13 bits need (13 + 7) / 8 = 2 bytes, and 0 bits need none.
    e.curve_bytes.reserve(static_cast<std::size_t>((bits + 7) / 8));
    for (std::uint64_t left = bits; left > 0;) {
        // Takes full bytes while at least eight bits are left, then the remainder: 13 bits are
        // read as 8 and 5.
        const int take = left >= 8 ? 8 : static_cast<int>(left);
        const std::uint8_t value = dwg_read_bits(streams.main, take);
        // A short last piece is moved to the high end of its byte, with zeros below it. Five bits
        // are shifted by 3; a full byte is shifted by 0 and stays as it is.
        e.curve_bytes.push_back(static_cast<std::uint8_t>(value << (8 - take)));
        left -= static_cast<std::uint64_t>(take);
    }
    return e;
}

// A variable is an action with a number, a run of texts, a value, an optional text, a flag and
// perhaps a trailing number.
AcDbAssocVariable read_assoc_variable(DwgStreamSet& streams) {
    AcDbAssocVariable v;
    v.action = dwg_read_assoc_action_part(streams);
    v.number = assoc_bl(streams);
    // No count is read: the loop fills as many texts as the model's member holds, so the size of
    // that member is part of the file layout.
    for (std::string& text : v.texts)
        text = dwg_read_set_text(streams);
    v.value = dwg_read_assoc_value(streams);
    // The bit says whether another text follows. Without it no text is read, and text_5 keeps its
    // default.
    v.has_text_5 = dwg_read_bit(streams.main) != 0;
    if (v.has_text_5) v.text_5 = dwg_read_set_text(streams);
    v.flag = dwg_read_bit(streams.main) != 0;
    // The last number may be absent. A BL takes at least two bits, so with none or one left it is
    // not tried and the field keeps its default.
    if (dwg_main_bits_left(streams) >= 2) v.trailing_number = assoc_bl(streams);
    return v;
}

// The parameter part is followed by modeler geometry, whose format version decides what is kept.
// Version 0 leaves the geometry at its default, version 1 fills the body, and version 2 or higher
// also reads a body handle.
AcDbAssocAsmbodyActionParam read_assoc_asm_body_param(DwgStreamSet& streams, DwgFormatFamily family,
                                                      DwgVersion version) {
    AcDbAssocAsmbodyActionParam p;
    p.param = dwg_read_assoc_single_dependency_param(streams, version);
    ModelerGeometryFields fields = decode_modeler_geometry(streams, family, version, false, false);
    // Copied before the body is filled, so the handle test below does not depend on what the fill
    // leaves in the fields.
    const std::uint16_t format_version = fields.format_version;
    if (format_version != 0) dwg_fill_acis_body(fields, p.geometry);
    if (format_version >= 2) p.body_handle = read_handle_reference(streams);
    return p;
}

// An array body with a short and a list of number triples behind it.
AcDbAssocArrayModifyActionBody read_assoc_array_modify_body(DwgStreamSet& streams, DwgVersion version) {
    AcDbAssocArrayModifyActionBody b;
    b.array_body = dwg_read_assoc_array_action_body(streams, version);
    b.modify_short = static_cast<std::int16_t>(dwg_read_bit_short(streams.main));
    // An item is three BL values of at least two bits each, so its least size is 6 bits, all in
    // the main stream.
    const std::uint32_t n = dwg_read_assoc_count(streams, ASSOC_MODIFY_ITEM);
    b.items.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        AssocArrayModifyItem item;
        item.number_1 = assoc_bl(streams);
        item.number_2 = assoc_bl(streams);
        item.number_3 = assoc_bl(streams);
        b.items.push_back(item);
    }
    return b;
}

// The manager starts as a compound parameter, read with the last argument false, and adds a short
// and the list of hatches.
AcDbAssocViewRepHatchManager read_assoc_hatch_manager(DwgStreamSet& streams, DwgVersion version) {
    AcDbAssocViewRepHatchManager m;
    m.param = dwg_read_assoc_compound_param(streams, version, false);
    m.manager_short = static_cast<std::int16_t>(dwg_read_bit_short(streams.main));
    const std::uint32_t n = dwg_read_assoc_count(streams, ASSOC_HATCH_ITEM);
    m.hatches.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        // A fresh item for each pass, so no value of the previous hatch can carry over.
        AssocViewRepHatch hatch;
        dwg_read_fields(streams, ASSOC_HATCH_ITEM_ROWS, hatch);
        m.hatches.push_back(hatch);
    }
    return m;
}

// Maps the row's layout to its reader and wraps the result in the object's own type, which is how
// the variant records what was read. Short layouts are read in place; longer ones have functions
// of their own. Only some layouts depend on the version, and the format family is used by the ASM
// body parameter alone.
AssocData read_assoc_named(DwgStreamSet& streams, const AssocNameRow& row, DwgFormatFamily family,
                           DwgVersion version) {
    switch (row.object) {
        case AssocObjectName::Dependency:
            // The part reader returns a plain part that other objects embed as well; the wrapper
            // type marks it as an object in its own right.
            return AcDbAssocDependency{dwg_read_assoc_dependency(streams)};
        case AssocObjectName::ValueDependency: {
            AcDbAssocValueDependency d;
            d.dependency = dwg_read_assoc_dependency(streams);
            d.number = assoc_bl(streams);
            d.name = dwg_read_set_text(streams);
            d.value = dwg_read_assoc_value(streams);
            return d;
        }
        case AssocObjectName::GeomDependency:
            return read_assoc_geom_dependency(streams, version);
        case AssocObjectName::Action:
            return AcDbAssocAction{dwg_read_assoc_action_part(streams)};
        case AssocObjectName::AssocNetworkRecord:
            return read_assoc_network(streams);
        case AssocObjectName::EntityBody:
            return dwg_read_assoc_entity_action_body(streams, version, row.kind);
        case AssocObjectName::AssocPersSubentManager:
            return dwg_read_assoc_pers_subent_manager(streams);
        case AssocObjectName::EdgeParam:
            return read_assoc_edge_param(streams, version);
        case AssocObjectName::ConstraintGroup:
            return dwg_read_constraint_group_object(streams, version);
        case AssocObjectName::Variable:
            return read_assoc_variable(streams);
        case AssocObjectName::ActionParam:
            return AcDbAssocActionParam{dwg_read_assoc_action_param(streams, version)};
        case AssocObjectName::CompoundParam:
            return AcDbAssocCompoundActionParam{dwg_read_assoc_compound_param(streams, version, false)};
        case AssocObjectName::OsnapParam: {
            AcDbAssocOsnapPointRefActionParam p;
            // The true argument is passed for the two point reference parameters, this one and
            // PointRefParam; the other compound parameters pass false.
            p.param = dwg_read_assoc_compound_param(streams, version, true);
            dwg_read_fields(streams, ASSOC_OSNAP_ROWS, p);
            return p;
        }
        case AssocObjectName::PointRefParam:
            return AcDbAssocPointRefActionParam{dwg_read_assoc_compound_param(streams, version, true)};
        case AssocObjectName::ObjectParam:
            return AcDbAssocObjectActionParam{dwg_read_assoc_single_dependency_param(streams, version)};
        case AssocObjectName::PathParam: {
            AcDbAssocPathActionParam p;
            p.param = dwg_read_assoc_compound_param(streams, version, false);
            // The compound part ends where this number starts, so it has to be read in full first.
            p.path_number = assoc_bl(streams);
            return p;
        }
        case AssocObjectName::DimDependencyBody: {
            AcDbAssocDimDependencyBody b;
            // The rows start at the object's first field, unlike the parameter objects, which
            // begin with a shared part.
            dwg_read_fields(streams, ASSOC_DIM_BODY_ROWS, b);
            return b;
        }
        case AssocObjectName::FaceParam: {
            AcDbAssocFaceActionParam p;
            p.param = dwg_read_assoc_single_dependency_param(streams, version);
            p.face_number = assoc_bl(streams);
            return p;
        }
        case AssocObjectName::VertexParam: {
            AcDbAssocVertexActionParam p;
            p.param = dwg_read_assoc_single_dependency_param(streams, version);
            p.point = read_3bd_point(streams);
            return p;
        }
        case AssocObjectName::AsmBodyParam:
            return read_assoc_asm_body_param(streams, family, version);
        case AssocObjectName::ArrayParameters:
            return dwg_read_assoc_array_params(streams);
        case AssocObjectName::ArrayBody:
            return AcDbAssocArrayActionBody{dwg_read_assoc_array_action_body(streams, version)};
        case AssocObjectName::ArrayModifyBody:
            return read_assoc_array_modify_body(streams, version);
        case AssocObjectName::DimAssoc:
            return dwg_read_dim_assoc(streams);
        case AssocObjectName::PersSubentManager:
            return dwg_read_pers_subent_manager(streams);
        case AssocObjectName::ViewRepBody: {
            AcDbAssocViewRepActionBody b;
            dwg_read_fields(streams, ASSOC_VIEW_BODY_ROWS, b);
            return b;
        }
        case AssocObjectName::ViewParam: {
            AssocViewActionParam p;
            // Taken from the matched name, since the data that follows is laid out alike for all
            // four view parameters.
            p.kind = row.kind;
            p.param = dwg_read_assoc_single_dependency_param(streams, version);
            p.view_short = static_cast<std::int16_t>(dwg_read_bit_short(streams.main));
            return p;
        }
        case AssocObjectName::ViewRepHatchManager:
            return read_assoc_hatch_manager(streams, version);
        case AssocObjectName::ViewRepHatchParam: {
            AcDbAssocViewRepHatchActionParam p;
            p.param = dwg_read_assoc_single_dependency_param(streams, version);
            dwg_read_fields(streams, ASSOC_HATCH_PARAM_ROWS, p);
            return p;
        }
        case AssocObjectName::ViewLabelParam: {
            AcDbAssocViewLabelActionParam p;
            p.param = dwg_read_assoc_single_dependency_param(streams, version);
            dwg_read_fields(streams, ASSOC_LABEL_ROWS, p);
            return p;
        }
    }
    // Every value of the enum has a case that returns, so this is reached only by a value outside
    // it. With no default label, a compiler can warn when a new value has no case.
    return UnknownAssocObject{};
}

}  // namespace

// Tries the five first names, then the surface and edge bodies, then all other names. Nothing is
// read from the streams until a name has matched, so on an empty result they stand where the
// caller left them.
std::optional<AssocData> dwg_read_assoc_object(DwgStreamSet& streams, std::string_view upper_name,
                                               DwgFormatFamily family, DwgVersion version) {
    // Both tables and the action body lookup work on this normalized copy. It need only live for
    // this call, as the rows found do not point into it.
    const std::string name = normalize_assoc_class_name(upper_name);
    if (const AssocNameRow* row = find_assoc_name(ASSOC_FIRST_NAMES, name))
        return read_assoc_named(streams, *row, family, version);
    // 255 is the lookup's answer for a name that is no surface or edge body. Any other value is
    // the kind that selects the fields at the end of the body.
    if (const std::uint8_t kind = assoc_action_body_kind(name); kind != 255)
        return read_assoc_surface_body(streams, version, kind);
    if (const AssocNameRow* row = find_assoc_name(ASSOC_OTHER_NAMES, name))
        return read_assoc_named(streams, *row, family, version);
    // An empty result means the name is not known here, which differs from an UnknownAssocObject
    // held in the variant.
    return std::nullopt;
}

}  // namespace cad
