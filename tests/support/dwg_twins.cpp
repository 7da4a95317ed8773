/*
 * Compares a drawing read from DWG with the same drawing read from DXF and lists the mismatches as
 * lines of text. The reading functions give both documents as a pair, the handle index lets a
 * caller match their entities, and two matched entities go to the difference functions. Those
 * gather lines in a Differences object, the common data first and then, when the kinds are the
 * same, the values compare_kind knows for that kind. Coordinates and sizes are compared within a
 * tolerance, while names, counts, flags and handles must be equal.
 */
#include "tests/support/dwg_twins.h"

#include <cmath>
#include <sstream>
#include <variant>

#include <gtest/gtest.h>

#include "core/dwg/dwg_reader.h"
#include "core/dwg/embedded_entity.h"
#include "core/dwg/object_reader/decoder_registry.h"
#include "core/model/entity_names.h"
#include "core/model/mtext_format.h"
#include "tests/support/dxf_files.h"

namespace cad::test {

namespace {

std::string point_text(const Point3& p) {
    std::ostringstream out;
    out.precision(17);
    out << "(" << p.x << ", " << p.y << ", " << p.z << ")";
    return out.str();
}

// Handles are compared as hexadecimal text, the form a DXF file uses, so 42 is reported as 0x2A
// and can be looked up there as 2A.
std::string handle_text(Handle h) {
    std::ostringstream out;
    out << std::hex << std::uppercase << "0x" << h;
    return out.str();
}

struct Differences {
    std::vector<std::string> lines;

    // Exact comparison, for counts, flags and texts. Measured numbers go to `value` and `point`
    // instead, since decimal text in a DXF may round them.
    template <class T>
    void equal(std::string_view what, const T& dwg, const T& dxf) {
        if (dwg == dxf) return;
        std::ostringstream out;
        out.precision(17);
        out << what << ": DWG " << dwg << ", DXF " << dxf;
        lines.push_back(out.str());
    }
    void value(std::string_view what, double dwg, double dxf) {
        if (twin_values_agree(dwg, dxf)) return;
        std::ostringstream out;
        out.precision(17);
        out << what << ": DWG " << dwg << ", DXF " << dxf;
        lines.push_back(out.str());
    }
    void point(std::string_view what, const Point3& dwg, const Point3& dxf) {
        if (twin_points_agree(dwg, dxf)) return;
        lines.push_back(std::string(what) + ": DWG " + point_text(dwg) + ", DXF " + point_text(dxf));
    }
    void vector(std::string_view what, const Vector3& dwg, const Vector3& dxf) {
        point(what, Point3{dwg.x, dwg.y, dwg.z}, Point3{dxf.x, dxf.y, dxf.z});
    }
};

std::string color_text(const EntityColor& c) {
    return std::to_string(static_cast<int>(c.kind)) + ":" + std::to_string(c.value[0]) + "," +
           std::to_string(c.value[1]) + "," + std::to_string(c.value[2]);
}

std::string line_weight_text(const LineWeight& w) {
    return std::to_string(static_cast<int>(w.kind)) + "/" + std::to_string(w.value);
}

void compare_text_part(Differences& d, std::string_view what, const TextCommon& dwg, const TextCommon& dxf) {
    // Plain text is compared because the two files may write one character differently, as itself
    // or as a control code. Both values are parsed as single-line text, not as MTEXT.
    d.equal(std::string(what) + " value", twin_plain_text(dwg.value, false),
            twin_plain_text(dxf.value, false));
    d.point(std::string(what) + " insertion", dwg.insertion, dxf.insertion);
    d.value(std::string(what) + " height", dwg.height, dxf.height);
}

void compare_kind(Differences& d, const Insert& dwg, const Insert& dxf) {
    d.equal("block name", dwg.block_name, dxf.block_name);
    d.point("insertion", dwg.insertion, dxf.insertion);
    d.value("scale x", dwg.scale_x, dxf.scale_x);
    d.value("scale y", dwg.scale_y, dxf.scale_y);
    d.value("scale z", dwg.scale_z, dxf.scale_z);
    d.value("rotation", dwg.rotation, dxf.rotation);
    d.vector("normal", dwg.normal, dxf.normal);
    d.equal("columns", dwg.column_count, dxf.column_count);
    d.equal("rows", dwg.row_count, dxf.row_count);
    // Until ATTRIB records are decoded they stay unknown and no INSERT holds any.
    const DwgDecoderEntry* attrib = dwg_find_decoder(2);
    // Leaves before the attribute count, which would otherwise differ for an INSERT that has
    // attributes in the DXF; the values above have been compared by then.
    if (!attrib || !attrib->arm) return;
    d.equal("attribute count", dwg.attributes.size(), dxf.attributes.size());
    // The loop stops at the shorter list, as the count line has already told of the surplus: with
    // 3 against 2, items 0 and 1 are compared. Items are paired by position, so one missing in the
    // middle can make later ones differ too.
    for (std::size_t i = 0; i < std::min(dwg.attributes.size(), dxf.attributes.size()); ++i) {
        const Attribute& a = dwg.attributes[i];
        const Attribute& b = dxf.attributes[i];
        const std::string what = "attribute " + std::to_string(i);
        d.equal(what + " handle", handle_text(a.common.handle), handle_text(b.common.handle));
        d.equal(what + " tag", a.tag, b.tag);
        compare_text_part(d, what, a.text, b.text);
    }
}

void compare_kind(Differences& d, const LwPolyline& dwg, const LwPolyline& dxf) {
    d.equal("closed", dwg.closed, dxf.closed);
    d.value("elevation", dwg.elevation, dxf.elevation);
    d.value("constant width", dwg.constant_width, dxf.constant_width);
    d.vector("normal", dwg.normal, dxf.normal);
    d.equal("vertex count", dwg.vertices.size(), dxf.vertices.size());
    for (std::size_t i = 0; i < std::min(dwg.vertices.size(), dxf.vertices.size()); ++i) {
        const LwVertex& a = dwg.vertices[i];
        const LwVertex& b = dxf.vertices[i];
        const std::string what = "vertex " + std::to_string(i);
        // These vertices have only x and y; a zero z on both sides lets the point comparison serve
        // them.
        d.point(what, Point3{a.x, a.y, 0.0}, Point3{b.x, b.y, 0.0});
        d.value(what + " bulge", a.bulge, b.bulge);
        d.value(what + " start width", a.start_width, b.start_width);
        d.value(what + " end width", a.end_width, b.end_width);
    }
}

void compare_kind(Differences& d, const Polyline2D& dwg, const Polyline2D& dxf) {
    d.equal("flags", dwg.flags, dxf.flags);
    d.value("elevation", dwg.elevation, dxf.elevation);
    d.vector("normal", dwg.normal, dxf.normal);
    d.equal("vertex count", dwg.vertices.size(), dxf.vertices.size());
    for (std::size_t i = 0; i < std::min(dwg.vertices.size(), dxf.vertices.size()); ++i) {
        const Polyline2DVertex& a = dwg.vertices[i];
        const Polyline2DVertex& b = dxf.vertices[i];
        const std::string what = "vertex " + std::to_string(i);
        d.point(what, a.location, b.location);
        d.value(what + " bulge", a.bulge, b.bulge);
        d.value(what + " start width", a.start_width, b.start_width);
        d.value(what + " end width", a.end_width, b.end_width);
    }
}

void compare_kind(Differences& d, const Polyline3D& dwg, const Polyline3D& dxf) {
    // Only the lowest bit counts here, so flags 5 and 1 agree while 4 and 1 differ; the 2D
    // polyline above compares its flags whole.
    d.equal("closed", dwg.flags & 1, dxf.flags & 1);
    d.equal("vertex count", dwg.vertices.size(), dxf.vertices.size());
    for (std::size_t i = 0; i < std::min(dwg.vertices.size(), dxf.vertices.size()); ++i) {
        d.point("vertex " + std::to_string(i), dwg.vertices[i].location, dxf.vertices[i].location);
        d.equal("vertex " + std::to_string(i) + " handle", handle_text(dwg.vertices[i].handle),
                handle_text(dxf.vertices[i].handle));
    }
}

void compare_kind(Differences& d, const PolyfaceMesh& dwg, const PolyfaceMesh& dxf) {
    d.equal("vertex count", dwg.vertices.size(), dxf.vertices.size());
    d.equal("face count", dwg.faces.size(), dxf.faces.size());
    for (std::size_t i = 0; i < std::min(dwg.vertices.size(), dxf.vertices.size()); ++i)
        d.point("vertex " + std::to_string(i), dwg.vertices[i].location, dxf.vertices[i].location);
    // Face indices must match exactly in each of the four places, so the same face begun at
    // another corner is reported.
    for (std::size_t i = 0; i < std::min(dwg.faces.size(), dxf.faces.size()); ++i)
        for (std::size_t k = 0; k < 4; ++k)
            d.equal("face " + std::to_string(i) + " index " + std::to_string(k), dwg.faces[i].indices[k],
                    dxf.faces[i].indices[k]);
}

void compare_kind(Differences& d, const PolygonMesh& dwg, const PolygonMesh& dxf) {
    d.equal("m count", dwg.m_count, dxf.m_count);
    d.equal("n count", dwg.n_count, dxf.n_count);
    d.equal("vertex count", dwg.vertices.size(), dxf.vertices.size());
    for (std::size_t i = 0; i < std::min(dwg.vertices.size(), dxf.vertices.size()); ++i)
        d.point("vertex " + std::to_string(i), dwg.vertices[i].location, dxf.vertices[i].location);
}

// Takes the kinds with no overload above and adds no lines. An ordinary function is preferred to a
// template when both match equally, so a kind gets its own comparison once an overload for it
// exists.
template <class T>
void compare_kind(Differences&, const T&, const T&) {}

}  // namespace

std::optional<std::filesystem::path> dwg_twin_path(const std::filesystem::path& dwg) {
    std::filesystem::path twin = dwg;
    twin.replace_extension(".dxf");
    if (!std::filesystem::exists(twin)) return std::nullopt;
    return twin;
}

std::optional<DwgTwinPair> read_dwg_twin_pair(const std::filesystem::path& dwg) {
    const auto twin = dwg_twin_path(dwg);
    if (!twin) {
        // ADD_FAILURE marks the test as failed but lets it run on, so the caller must check for an
        // empty result before using the pair.
        ADD_FAILURE() << "no DXF twin beside " << dwg;
        return std::nullopt;
    }
    return read_dwg_twin_pair(dwg, *twin);
}

std::optional<DwgTwinPair> read_dwg_twin_pair(const std::filesystem::path& dwg,
                                              const std::filesystem::path& twin) {
    auto read = read_dwg_file(dwg, nullptr, false);
    if (!read) {
        ADD_FAILURE() << "cannot read " << dwg << ": " << display_read_error(read.error());
        return std::nullopt;
    }
    // The decoder for embedded entities is passed in so that the DXF side decodes them too instead
    // of keeping their bytes. A failed read has already been recorded by read_dxf_file, so none is
    // added here.
    auto dxf = read_dxf_file(twin, &dwg_embedded_entity_decoder);
    if (!dxf) return std::nullopt;
    return DwgTwinPair{std::move(read->document), std::move(dxf->document)};
}

// The map holds plain pointers to the document's entities and owns nothing, so it must not be used
// after the document is gone.
HandleMap<const Entity*> twin_entities_by_handle(const Document& document) {
    HandleMap<const Entity*> out;
    out.reserve(document.entities.size());
    for (const EntityNode& node : document.entities)
        out[entity_common_of(*node).handle] = &*node;
    return out;
}

// The relative bound rules once the larger magnitude passes 0.001; below that the fixed bound
// does. Near 1000000 the tolerance is about 0.001, so 1000000 and 1000000.0005 agree; 0 and 1e-13
// agree by the fixed bound. NaN equals nothing under ==, so it has its own test, and two NaNs
// count as agreeing.
bool twin_values_agree(double a, double b) {
    if (a == b) return true;
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    const double scale = std::max(std::fabs(a), std::fabs(b));
    return std::fabs(a - b) <= std::max(1e-9 * scale, 1e-12);
}

// Each coordinate is scaled by itself, so a large x does not loosen the tolerance for a y near 0.
bool twin_points_agree(const Point3& a, const Point3& b) {
    return twin_values_agree(a.x, b.x) && twin_values_agree(a.y, b.y) && twin_values_agree(a.z, b.z);
}

std::string twin_plain_text(std::string_view text, bool mtext) {
    return join_text_fragments(mtext ? parse_mtext_runs(text, true) : parse_text_control_codes(text));
}

std::vector<std::string> twin_common_differences(const Entity& dwg, const Entity& dxf) {
    Differences d;
    // The kind number stands beside the record name, so two kinds that share a record name are
    // still told apart.
    d.equal("kind", std::string(entity_record_name(dwg)) + "/" + std::to_string(static_cast<int>(dwg.kind())),
            std::string(entity_record_name(dxf)) + "/" + std::to_string(static_cast<int>(dxf.kind())));
    const EntityCommon& a = entity_common_of(dwg);
    const EntityCommon& b = entity_common_of(dxf);
    d.equal("owner", handle_text(a.owner), handle_text(b.owner));
    d.equal("layer", a.layer, b.layer);
    d.equal("linetype", a.linetype.value(), b.linetype.value());
    d.equal("colour", color_text(a.color), color_text(b.color));
    d.equal("line weight", line_weight_text(a.line_weight), line_weight_text(b.line_weight));
    return d.lines;
}

std::vector<std::string> twin_entity_differences(const Entity& dwg, const Entity& dxf) {
    std::vector<std::string> lines = twin_common_differences(dwg, dxf);
    // std::get below throws when the variants hold different types, so entities of different kinds
    // stop here, with the kind mismatch already in the list.
    if (dwg.kind() != dxf.kind()) return lines;
    Differences d;
    std::visit(
        [&](const auto& a) {
            using T = std::decay_t<decltype(a)>;
            compare_kind(d, a, std::get<T>(dxf.as_variant()));
        },
        dwg.as_variant());
    lines.insert(lines.end(), d.lines.begin(), d.lines.end());
    return lines;
}

}  // namespace cad::test
