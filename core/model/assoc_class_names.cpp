/*
 * Resolves the spellings of an associative class name to one canonical class name, and constraint
 * node names to a kind number. A class name is folded to a key by normalize_assoc_class_name, and
 * find_row looks that key up in a constant table sorted by key length; the yes-or-no test, the
 * class name lookup and the fallback for class records all rest on that search. Node names have a
 * table of their own and are folded in letter case only, while the subclass marker test folds
 * nothing. The tables are constants, so the functions can be called in any order.
 */
#include "core/model/assoc_class_names.h"

#include <array>

#include "core/platform/unicode.h"

namespace cad {

namespace {

// The key must be spelled exactly as normalize_assoc_class_name returns it, since find_row
// compares it without folding it again. Both views refer to string literals, so they stay valid
// for the whole run.
struct AssocClassName {
    std::string_view key;
    std::string_view class_name;
};

// Ordered by key length, then as listed; the key of each row is its class name normalised.
constexpr std::array<AssocClassName, 55> ASSOC_CLASS_NAMES{{
    {"DIMASSOC", "AcDbDimAssoc"},
    {"ASSOCACTION", "AcDbAssocAction"},
    {"ASSOCNETWORK", "AcDbAssocNetwork"},
    {"PERSUBENTMGR", "AcDbPersSubentManager"},
    {"ASSOCVARIABLE", "AcDbAssocVariable"},
    {"ASSOCDEPENDENCY", "AcDbAssocDependency"},
    {"ASSOCACTIONPARAM", "AcDbAssocActionParam"},
    {"ASSOCGEOMDEPENDENCY", "AcDbAssocGeomDependency"},
    {"ASSOCVALUEDEPENDENCY", "AcDbAssocValueDependency"},
    {"ASSOCEDGEACTIONPARAM", "AcDbAssocEdgeActionParam"},
    {"ASSOCPATHACTIONPARAM", "AcDbAssocPathActionParam"},
    {"ASSOCFACEACTIONPARAM", "AcDbAssocFaceActionParam"},
    {"ASSOCARRAYACTIONBODY", "AcDbAssocArrayActionBody"},
    {"ASSOCMLEADERACTIONBODY", "AcDbAssocMLeaderActionBody"},
    {"ASSOCPERSSUBENTMANAGER", "AcDbAssocPersSubentManager"},
    {"ASSOC2DCONSTRAINTGROUP", "AcDbAssoc2dConstraintGroup"},
    {"ASSOCOBJECTACTIONPARAM", "AcDbAssocObjectActionParam"},
    {"ASSOCDIMDEPENDENCYBODY", "AcDbAssocDimDependencyBody"},
    {"ASSOCVERTEXACTIONPARAM", "AcDbAssocVertexActionParam"},
    {"ASSOCVIEWREPACTIONBODY", "AcDbAssocViewRepActionBody"},
    {"ASSOCASMBODYACTIONPARAM", "AcDbAssocAsmbodyActionParam"},
    {"ASSOCVIEWREPACTIONPARAM", "AcDbAssocViewRepActionParam"},
    {"ASSOCCOMPOUNDACTIONPARAM", "AcDbAssocCompoundActionParam"},
    {"ASSOCPOINTREFACTIONPARAM", "AcDbAssocPointRefActionParam"},
    {"ASSOCARRAYPATHPARAMETERS", "AcDbAssocArrayPathParameters"},
    {"ASSOCVIEWREPHATCHMANAGER", "AcDbAssocViewRepHatchManager"},
    {"ASSOCEDGEFILLETACTIONBODY", "AcDbAssocEdgeFilletActionBody"},
    {"ASSOCALIGNEDDIMACTIONBODY", "AcDbAssocAlignedDimActionBody"},
    {"ASSOCROTATEDDIMACTIONBODY", "AcDbAssocRotatedDimActionBody"},
    {"ASSOCARRAYPOLARPARAMETERS", "AcDbAssocArrayPolarParameters"},
    {"ASSOCVIEWSTYLEACTIONPARAM", "AcDbAssocViewStyleActionParam"},
    {"ASSOCVIEWLABELACTIONPARAM", "AcDbAssocViewLabelActionParam"},
    {"ASSOCTRIMSURFACEACTIONBODY", "AcDbAssocTrimSurfaceActionBody"},
    {"ASSOCEDGECHAMFERACTIONBODY", "AcDbAssocEdgeChamferActionBody"},
    {"ASSOCORDINATEDIMACTIONBODY", "AcDbAssocOrdinateDimActionBody"},
    {"ASSOCARRAYMODIFYPARAMETERS", "AcDbAssocArrayModifyParameters"},
    {"ASSOCARRAYMODIFYACTIONBODY", "AcDbAssocArrayModifyActionBody"},
    {"ASSOCVIEWBORDERACTIONPARAM", "AcDbAssocViewBorderActionParam"},
    {"ASSOCVIEWSYMBOLACTIONPARAM", "AcDbAssocViewSymbolActionParam"},
    {"ASSOCPLANESURFACEACTIONBODY", "AcDbAssocPlaneSurfaceActionBody"},
    {"ASSOCBLENDSURFACEACTIONBODY", "AcDbAssocBlendSurfaceActionBody"},
    {"ASSOCPATCHSURFACEACTIONBODY", "AcDbAssocPatchSurfaceActionBody"},
    {"ASSOCSWEPTSURFACEACTIONBODY", "AcDbAssocSweptSurfaceActionBody"},
    {"ASSOCEXTENDSURFACEACTIONBODY", "AcDbAssocExtendSurfaceActionBody"},
    {"ASSOCLOFTEDSURFACEACTIONBODY", "AcDbAssocLoftedSurfaceActionBody"},
    {"ASSOCOFFSETSURFACEACTIONBODY", "AcDbAssocOffsetSurfaceActionBody"},
    {"ASSOCFILLETSURFACEACTIONBODY", "AcDbAssocFilletSurfaceActionBody"},
    {"ASSOCVIEWREPHATCHACTIONPARAM", "AcDbAssocViewRepHatchActionParam"},
    {"ASSOCNETWORKSURFACEACTIONBODY", "AcDbAssocNetworkSurfaceActionBody"},
    {"ASSOCOSNAPPOINTREFACTIONPARAM", "AcDbAssocOsnapPointRefActionParam"},
    {"ASSOCEXTRUDEDSURFACEACTIONBODY", "AcDbAssocExtrudedSurfaceActionBody"},
    {"ASSOCREVOLVEDSURFACEACTIONBODY", "AcDbAssocRevolvedSurfaceActionBody"},
    {"ASSOC3POINTANGULARDIMACTIONBODY", "AcDbAssoc3PointAngularDimActionBody"},
    {"ASSOCARRAYRECTANGULARPARAMETERS", "AcDbAssocArrayRectangularParameters"},
    {"ASSOCRESTOREENTITYSTATEACTIONBODY", "AcDbAssocRestoreEntityStateActionBody"},
}};

// find_row stops at the first key longer than the one it seeks, so a row placed after a longer key
// could be missed. Rows of equal length may stand in any order. Only lengths are compared here; a
// new row's key still has to be the normalised form of its class name.
constexpr bool rows_ordered_by_key_length() {
    for (std::size_t i = 1; i < ASSOC_CLASS_NAMES.size(); ++i) {
        if (ASSOC_CLASS_NAMES[i - 1].key.size() > ASSOC_CLASS_NAMES[i].key.size()) return false;
    }
    return true;
}
// Evaluated while compiling, so a row in the wrong place stops the build instead of making a
// lookup fail at run time.
static_assert(rows_ordered_by_key_length());

// Folds the name first, so DXF names and class names in any letter case reach the same row. The
// result points into the constant table and is null when no key matches.
const AssocClassName* find_row(std::string_view name) {
    const std::string key = normalize_assoc_class_name(name);
    for (const auto& row : ASSOC_CLASS_NAMES) {
        // Lengths never decrease along the table, so no later row can match: "LINE" with 4
        // characters stops at the first row, whose key has 8.
        if (row.key.size() > key.size()) break;
        if (row.key == key) return &row;
    }
    return nullptr;
}

// The constraint-group node classes and the body kind of each.
struct ConstraintNodeName {
    // Stored in upper case with the leading "AC" kept, because constraint_node_kind changes
    // nothing but the letter case before comparing.
    std::string_view name;
    std::uint8_t kind;
};

// This table is searched to its end, so its rows need no order by length. Names are unique and
// several may share a kind, but no row may use 0, which is the answer for an unknown name.
constexpr ConstraintNodeName CONSTRAINT_NODE_NAMES[] = {
    {"ACCONSTRAINEDIMPLICITPOINT", 6},
    {"ACCONSTRAINEDPOINT", 7},
    {"ACCONSTRAINEDLINE", 8},
    {"ACCONSTRAINEDDATUMLINE", 8},
    {"ACCONSTRAINEDCONSTRUCTIONLINE", 8},
    {"ACCONSTRAINED2POINTSCONSTRUCTIONLINE", 8},
    {"ACCONSTRAINEDBOUNDEDLINE", 9},
    {"ACCONSTRAINEDCIRCLE", 10},
    {"ACCONSTRAINEDARC", 11},
    {"ACCONSTRAINEDELLIPSE", 12},
    {"ACCONSTRAINEDBOUNDEDELLIPSE", 13},
    {"ACANGLECONSTRAINT", 2},
    {"AC3POINTANGLECONSTRAINT", 2},
    {"ACPARALLELCONSTRAINT", 3},
    {"ACDISTANCECONSTRAINT", 4},
    {"ACRADIUSDIAMETERCONSTRAINT", 5},
    {"ACFIXEDCONSTRAINT", 1},
    {"ACNORMALCONSTRAINT", 1},
    {"ACTANGENTCONSTRAINT", 1},
    {"ACCOLINEARCONSTRAINT", 1},
    {"ACMIDPOINTCONSTRAINT", 1},
    {"ACVERTICALCONSTRAINT", 1},
    {"ACSYMMETRICCONSTRAINT", 1},
    {"ACCONCENTRICCONSTRAINT", 1},
    {"ACHORIZONTALCONSTRAINT", 1},
    {"ACPOINTCURVECONSTRAINT", 1},
    {"ACCENTERPOINTCONSTRAINT", 1},
    {"ACEQUALLENGTHCONSTRAINT", 1},
    {"ACEQUALRADIUSCONSTRAINT", 1},
    {"ACEQUALDISTANCECONSTRAINT", 1},
    {"ACPERPENDICULARCONSTRAINT", 1},
    {"ACEQUALCURVATURECONSTRAINT", 1},
    {"ACPOINTCOINCIDENCECONSTRAINT", 1},
    {"ACEQUALHELPPARAMETERCONSTRAINT", 1},
};

}  // namespace

std::string normalize_assoc_class_name(std::string_view name) {
    std::string upper = platform::to_ascii_upper(name);
    // "AcDbAssocNetwork" becomes "ACDBASSOCNETWORK" and then "ASSOCNETWORK", the same key that the
    // DXF name gives.
    if (upper.size() >= 9 && upper.compare(0, 9, "ACDBASSOC") == 0) upper = "ASSOC" + upper.substr(9);
    // This name and the next do not begin with "ACDBASSOC", so the prefix rule leaves them alone
    // and they need rules of their own. "AcDbAssocPersSubentManager" does begin with it and keeps
    // a separate key, "ASSOCPERSSUBENTMANAGER".
    if (upper == "ACDBDIMASSOC") return "DIMASSOC";
    if (upper == "ACDBPERSSUBENTMANAGER") return "PERSUBENTMGR";
    // Tested after the prefix rule, so the one-D spelling is caught both with and without the
    // leading "ACDB".
    if (upper == "ASSOCALIGNEDIMACTIONBODY") return "ASSOCALIGNEDDIMACTIONBODY";
    return upper;
}

// Despite its name it hands out no DXF name, only whether a row exists, and it accepts class names
// as well as DXF names.
bool assoc_dxf_name_for(std::string_view name) {
    return find_row(name) != nullptr;
}

// The view refers to the table's literal and not to the argument, so it may outlive the name
// passed in.
std::optional<std::string_view> assoc_cpp_class_name_for(std::string_view name) {
    if (const auto* row = find_row(name)) return row->class_name;
    return std::nullopt;
}

std::optional<std::string> class_record_with_cached_name(const ClassRecord& record) {
    // A class name already present wins without being checked against the table, so records
    // outside the family keep theirs. The record itself is not changed; the caller gets a copy.
    if (!record.class_name.empty()) return record.class_name;
    if (const auto name = assoc_cpp_class_name_for(record.dxf_name)) return std::string(*name);
    return std::nullopt;
}

bool assoc_class_set_contains_constraint_group(const std::set<std::string, std::less<>>& markers) {
    // The set's transparent comparison lets a string_view be looked up without building a
    // std::string. Letter case counts here, unlike in the lookups above.
    return markers.find(std::string_view("AcDbAssoc2dConstraintGroup")) != markers.end();
}

std::uint8_t constraint_node_kind(std::string_view class_name) {
    // "AcConstrainedLine" is folded to "ACCONSTRAINEDLINE" and gives 8. The associative prefix
    // rules are not applied to node names.
    const std::string upper = platform::to_ascii_upper(class_name);
    for (const ConstraintNodeName& n : CONSTRAINT_NODE_NAMES)
        if (n.name == upper) return n.kind;
    return 0;
}

}  // namespace cad
