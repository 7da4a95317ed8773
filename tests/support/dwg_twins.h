#pragma once
// A corpus DWG beside its DXF twin: both read whole (the DWG by `read_dwg_file`, the twin by the
// DXF reader), their entities indexed by handle, and the comparisons the whole-file tests make
// between the two: the common data, points within a relative tolerance and texts as plain text.
// Each comparison returns the differences as lines of text, empty when the two agree, so that a
// test can print every difference of a file at once.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/document.h"
#include "core/platform/handle_hash.h"

namespace cad::test {

struct DwgTwinPair {
    Document dwg;
    Document dxf;
};

// The DXF twin of a DWG: the same path with ".dxf"; none when there is no such file.
std::optional<std::filesystem::path> dwg_twin_path(const std::filesystem::path& dwg);

// Reads the DWG and its twin; none, with a test failure naming the file, when either read fails.
std::optional<DwgTwinPair> read_dwg_twin_pair(const std::filesystem::path& dwg);
// The same for a DWG and the DXF it was written from, wherever that lies.
std::optional<DwgTwinPair> read_dwg_twin_pair(const std::filesystem::path& dwg,
                                              const std::filesystem::path& dxf);

// The entities of a document (those of blocks included) by handle; a later entity of a handle
// replaces an earlier one, as the document's own index does.
HandleMap<const Entity*> twin_entities_by_handle(const Document& document);

// Whether two values agree within 1e-9 relative, or 1e-12 absolute near 0.
bool twin_values_agree(double a, double b);
bool twin_points_agree(const Point3& a, const Point3& b);

// The plain text of a single-line text or an MTEXT value, with its control codes resolved, so
// that "\U+00B0" and "°" agree.
std::string twin_plain_text(std::string_view text, bool mtext);

// The differences of the common data: kind, owner, layer, linetype, colour and line weight.
std::vector<std::string> twin_common_differences(const Entity& dwg, const Entity& dxf);

// The differences of the common data and of the kind's own values, for the kinds the comparison
// knows (INSERT with its attributes once ATTRIB records are decoded, LWPOLYLINE and the four POLYLINE kinds);
// the common data alone for other kinds.
std::vector<std::string> twin_entity_differences(const Entity& dwg, const Entity& dxf);

}  // namespace cad::test
