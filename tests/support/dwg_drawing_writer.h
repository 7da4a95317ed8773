#pragma once
// A test-only writer of whole AC1015 drawings: a document's header variables, tables, blocks and
// entities as one consistent file (file header and locators, header variables with the handles of
// the tables and dictionaries, classes, the object records, the object map), which the DWG reader
// reads as any file of that version. Tests write a drawing in memory and read it back; the twin
// program writes the DWG of a drawing read from DXF.

#include <cstddef>
#include <map>
#include <string>

#include "core/model/document.h"
#include "tests/support/dwg_bit_writer.h"

namespace cad::test {

// What the writer left out: entity kinds it has no record writer for, by kind name, and values
// it could only approximate (true colours, which AC1015 entities store as colour numbers: they are
// written ByLayer).
struct DwgDrawingReport {
    std::size_t entities = 0;
    std::map<std::string, std::size_t> skipped_kinds;
    std::size_t approximated_colors = 0;
};

// The document as an AC1015 file. Entities and table records keep their handles where these are
// unique; every other record gets a number the document leaves free. Texts are written in the
// drawing's code page when it holds them all, else in GB2312 when that does; a character the code
// page does not hold is written as \U+XXXX. Not reentrant on one thread.
//
// Written: the header variables; the table controls; LTYPE (ByBlock, ByLayer, Continuous and the
// document's), LAYER (also those entities name without a record), STYLE, APPID (ACAD and every
// application of the extended data) and BLOCK_HEADER records with their flags, external-reference
// path and base point; BLOCK and ENDBLK of every block, model and paper space included; the named
// objects dictionary with the group, multiline-style and layout dictionaries and the layouts
// Model and Layout1; the entities LINE, CIRCLE, ARC, POINT, ELLIPSE, LWPOLYLINE, TEXT, MTEXT,
// ATTDEF, INSERT and MINSERT with their ATTRIBs and SEQEND, each with its extended data; and the
// spatial filters of block references (with the class record they need and the records that mark
// an inverted clip).
Bytes write_ac1015_drawing(const Document& document, DwgDrawingReport* report = nullptr);

}  // namespace cad::test
