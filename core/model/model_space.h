#pragma once
// Model space as a drawing defines it, not by its block record's name alone. A DWG file's header
// (and block control) name the model-space record by handle; a DXF file's Model layout names the
// record it draws, and the entities of its ENTITIES section, which lie outside every block
// definition, name it as their owner. A record that this evidence names under another name is
// model space whose name was damaged: it takes the name "*Model_Space" again, and the reader tells
// the damage.

#include <optional>
#include <string>

#include "core/model/document.h"

namespace cad {

// Settles which block record is model space. A DWG file gives `header_record`, the record its
// header names: that record is model space when it exists, and nothing else counts. A DXF file
// gives none: while a record named "*Model_Space" holds entities, that record is it; else the record
// the Model layout draws, when the record owning most entities that lie outside block definitions
// and not in paper space (the ENTITIES section's) is no other. A record found so under another name takes the
// name (an empty record that held it goes), the header and the layouts name it, and the message telling of
// the damaged name is returned; none when model space was found under its name. Records named as paper space
// are never taken.
std::optional<std::string> settle_model_space(Document& document,
                                              std::optional<Handle> header_record = std::nullopt);

}  // namespace cad
