#pragma once
// The content every new drawing starts with: table handles, layer "0", the standard linetypes,
// text, dimension and viewport records, the registered applications, the model- and paper-space
// block records, the root dictionaries with their objects, and the classes.

namespace cad {

struct Document;

// Adds the default content to a freshly built document (header at its defaults, empty tables,
// next_handle 0x10); afterwards both handle counters stand at 0x30.
void document_defaults(Document& document);

}  // namespace cad
