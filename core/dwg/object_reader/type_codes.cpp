/*
 * Finds the dispatch code of a class from its DXF name, in a constant table sorted by name length.
 * An index computed at compile time gives the range of entries for each length. A lookup
 * upper-cases the name, rejects lengths outside the table's limits and compares within that one
 * range. A new entry has to go among the names of its length, and the asserted count has to change
 * with it.
 */
#include "core/dwg/object_reader/type_codes.h"

#include <string>

#include "core/platform/unicode.h"

namespace cad {

namespace {

// Several names may share a code, as FIELD and ACDBFIELD share 138, so a code does not lead back
// to one name. A negative argument wraps to 16 bits: -2 becomes 65534.
struct ClassCode {
    std::string_view name;
    DwgTypeCode code;
};

// Grouped by length, so a lookup compares only the names of the right length.
constexpr ClassCode CLASS_CODES[] = {
    {"MESH", dwg_class_code(-2)},
    {"LIGHT", dwg_class_code(-17)},
    {"RTEXT", dwg_class_code(-23)},
    {"HATCH", 78},
    {"IMAGE", dwg_class_code(-1)},
    {"SCALE", 126},
    {"FIELD", 138},
    {"HELIX", dwg_class_code(-15)},
    {"CAMERA", dwg_class_code(-20)},
    {"LAYOUT", 82},
    {"WIPEOUT", dwg_class_code(-4)},
    {"SURFACE", dwg_class_code(-5)},
    {"XRECORD", 79},
    {"DBCOLOR", 129},
    {"GEODATA", 131},
    {"MPOLYGON", dwg_class_code(-28)},
    {"IMAGEDEF", 124},
    {"MATERIAL", 141},
    {"ACDBFIELD", 138},
    {"OLE2FRAME", 74},
    {"FIELDLIST", 139},
    {"ACAD_TABLE", dwg_class_code(-16)},
    {"LWPOLYLINE", 77},
    {"POINTCLOUD", dwg_class_code(-26)},
    {"OBJECT_PTR", 142},
    {"TABLESTYLE", 106},
    {"MULTILEADER", dwg_class_code(-3)},
    {"PDFUNDERLAY", dwg_class_code(-12)},
    {"DWFUNDERLAY", dwg_class_code(-13)},
    {"DGNUNDERLAY", dwg_class_code(-14)},
    {"NURBSURFACE", dwg_class_code(-11)},
    {"ACDBGEODATA", 131},
    {"VISUALSTYLE", 140},
    {"POINTCLOUDEX", dwg_class_code(-27)},
    {"PLANESURFACE", dwg_class_code(-6)},
    {"TABLECONTENT", 105},
    {"PLOTSETTINGS", 122},
    {"MLEADERSTYLE", 123},
    {"SWEPTSURFACE", dwg_class_code(-10)},
    {"SORTENTSTABLE", 127},
    {"SECTIONOBJECT", dwg_class_code(-21)},
    {"DICTIONARYVAR", 121},
    {"SPATIALFILTER", 134},
    {"ARC_DIMENSION", dwg_class_code(-18)},
    {"PDFDEFINITION", 135},
    {"DWFDEFINITION", 136},
    {"DGNDEFINITION", 137},
    {"ACDBFIELDLIST", 139},
    {"LOFTEDSURFACE", dwg_class_code(-8)},
    {"ARCALIGNEDTEXT", dwg_class_code(-22)},
    {"POSITIONMARKER", dwg_class_code(-24)},
    {"ACDBPOINTCLOUD", dwg_class_code(-26)},
    {"SPATIAL_FILTER", 134},
    {"ACDBPLACEHOLDER", 80},
    {"NAVISWORKSMODEL", dwg_class_code(-25)},
    {"REVOLVEDSURFACE", dwg_class_code(-9)},
    {"EXTRUDEDSURFACE", dwg_class_code(-7)},
    {"RASTERVARIABLES", 128},
    {"ACDBPOINTCLOUDEX", dwg_class_code(-27)},
    {"LONG_TRANSACTION", 76},
    {"IMAGEDEF_REACTOR", 125},
    {"WIPEOUTVARIABLES", 130},
    {"ACAD_PROXY_ENTITY", 498},
    {"ACAD_PROXY_OBJECT", 499},
    {"GEOPOSITIONMARKER", dwg_class_code(-24)},
    {"COORDINATION_MODEL", dwg_class_code(-25)},
    {"ACDBDICTIONARYWDFLT", 120},
    {"BLOCKREPRESENTATION", 133},
    {"LARGE_RADIAL_DIMENSION", dwg_class_code(-19)},
    {"BLOCKVISIBILITYPARAMETER", 132},
    {"ACDBVIEWREPBLOCKREFERENCE", 7},
    {"ACDB_BLOCKREPRESENTATION_DATA", 133},
};

// Catches a row lost or added by accident; change the number together with the table.
static_assert(std::size(CLASS_CODES) == 72);

// Names of equal length may stand in any order; just a step down in length fails.
constexpr bool grouped_by_length() {
    for (std::size_t i = 1; i < std::size(CLASS_CODES); ++i)
        if (CLASS_CODES[i - 1].name.size() > CLASS_CODES[i].name.size()) return false;
    return true;
}
// With a name out of place the index ranges would miss entries, and lookups would fail without any
// error.
static_assert(grouped_by_length());

// Both limits are set by hand, from MESH and ACDB_BLOCKREPRESENTATION_DATA. A longer name needs
// LONGEST raised, or lookups refuse it.
constexpr std::size_t SHORTEST = 4;
constexpr std::size_t LONGEST = 29;

// Where the names of each length begin in the table.
struct LengthIndex {
    // Two slots more than LONGEST, for lengths 0 to 30, so that first[length + 1] exists for a
    // name of 29 bytes.
    std::size_t first[LONGEST + 2]{};
};

// The position never moves back, so one pass serves all lengths. MESH is entry 0 and the seven
// five-letter names are 1 to 7, so first[5] is 1 and first[6] is 8; looking up "FIELD" compares
// just those seven.
constexpr LengthIndex make_length_index() {
    LengthIndex index;
    std::size_t at = 0;
    for (std::size_t length = 0; length <= LONGEST + 1; ++length) {
        // The size test comes first so the scan stops at the table's end; first[30] becomes 72 and
        // closes the range of the longest names.
        while (at < std::size(CLASS_CODES) && CLASS_CODES[at].name.size() < length)
            ++at;
        index.first[length] = at;
    }
    return index;
}

constexpr LengthIndex LENGTH_INDEX = make_length_index();

}  // namespace

std::optional<DwgTypeCode> dwg_type_code_for_class_name(std::string_view name) {
    // A name whose upper-cased form is longer than the longest listed name is never found, and
    // upper-casing never shortens a character to less than a quarter of its bytes, so a very long name
    // is refused before it is copied.
    if (name.size() > LONGEST * 4) return std::nullopt;
    const std::string upper = platform::to_upper(name);
    // Measured after upper-casing, which can change the number of bytes in non-ASCII text.
    const std::size_t length = upper.size();
    // The upper limit also protects the index: a length of 30 would read first[31], past its last
    // slot.
    if (length < SHORTEST || length > LONGEST) return std::nullopt;
    for (std::size_t i = LENGTH_INDEX.first[length]; i < LENGTH_INDEX.first[length + 1]; ++i)
        if (CLASS_CODES[i].name == upper) return CLASS_CODES[i].code;
    return std::nullopt;
}

}  // namespace cad
