#pragma once
// The dictionary passes that end a read: every xrecord takes the name under which a dictionary
// lists it, and every material whose extension dictionary lists an "advmaterial" xrecord takes
// that xrecord's values. They run in this order.

#include "core/model/document.h"

namespace cad {

// (entry handle, entry name) of every entry of every dictionary, dictionaries in the map's order.
std::vector<std::pair<Handle, std::string>> dictionary_entries_of_all(const Document& document);

// Each xrecord listed by a dictionary entry is named after it; of several entries naming one
// xrecord, the name that sorts last (bytewise) wins.
void name_xrecords_from_dictionaries(Document& document);

// Sets the advanced flag of every material whose extension dictionary has an "advmaterial" entry
// (ASCII case ignored) naming an xrecord, and copies the xrecord's values of codes 270, 272, 273
// (16-bit integers), 290, 293 (booleans) and 460 to 464 (reals, the first four divided by 100).
void link_advanced_materials(Document& document);

}  // namespace cad
