#pragma once
// The corpus tests' report of the records a file keeps unread: its unknown entities and unknown
// objects by name, printed and recorded as a test property per file, so that a reader change shows
// its kinds leaving the lists.

#include <string>

#include "core/model/document.h"

namespace cad::test {

// Prints "unknown records of FILE: entities {...}; objects {...}" and records the same text as the
// test property "unknown records: FILE".
void report_unknown_records(const std::string& file, const Document& document);

}  // namespace cad::test
