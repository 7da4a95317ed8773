#pragma once
// Running one object through the OBJECTS section, in each file format, with a dictionary after
// it that must read whole: the object reader has to stop at the dictionary's code-0 pair.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dxf/objects/objects_section.h"
#include "tests/support/dxf_pair_writer.h"

namespace cad::test {

struct ObjectInSection {
    Document document = new_document();
    bool ok = false;
    std::string error;
};

// Reads (0, name), the pairs, a dictionary under handle 0xD1 with one entry, and ENDSEC.
inline ObjectInSection read_object_in_section(const std::string& name, const std::vector<DxfTestPair>& pairs,
                                              DxfWriteFormat format = DxfWriteFormat::AsciiLf) {
    std::vector<DxfTestPair> all;
    all.push_back({0, name});
    all.insert(all.end(), pairs.begin(), pairs.end());
    for (const DxfTestPair& pair : std::vector<DxfTestPair>{{0, "DICTIONARY"},
                                                            {5, "D1"},
                                                            {330, "0"},
                                                            {100, "AcDbDictionary"},
                                                            {3, "ENTRY"},
                                                            {350, "D2"},
                                                            {0, "ENDSEC"}})
        all.push_back(pair);
    ObjectInSection out;
    auto source = dxf_source_after_marker(all, format);
    DxfSectionContext context{*source};
    auto result = dxf_read_objects_section(context, out.document);
    out.ok = result.has_value();
    if (!out.ok) out.error = display_read_error(result.error());
    return out;
}

// The object of type T under `handle`, after checking that the dictionary after it read whole.
template <class T>
const T* object_read_whole(const ObjectInSection& read, Handle handle) {
    EXPECT_TRUE(read.ok) << read.error;
    const DocObject* dictionary = read.document.objects.find(0xD1);
    const Dictionary* d = dictionary ? std::get_if<Dictionary>(dictionary) : nullptr;
    EXPECT_TRUE(d != nullptr && d->entries.size() == 1) << "the dictionary after the object";
    const DocObject* object = read.document.objects.find(handle);
    return object ? std::get_if<T>(object) : nullptr;
}

// One object of record type T read in every file format: the object name (then a blank and a
// note), its pairs, and the checks of the record read.
template <class T>
struct ObjectCase {
    const char* name;
    std::vector<DxfTestPair> pairs;
    std::function<void(const T&)> check;
    // Texts a binary file cannot hold in the code's type, or a code without a value type, which a
    // binary file cannot hold at all.
    bool ascii_only = false;
};

// Each case in each format, as (0, name), its pairs and a dictionary that must read whole; the
// record under `handle` goes to `common` (with the name and the read), then to the case's check.
template <class T>
void run_object_cases(
    const std::vector<ObjectCase<T>>& cases, Handle handle,
    const std::function<void(const T&, const std::string&, const ObjectInSection&)>& common) {
    for (const auto format : ALL_DXF_WRITE_FORMATS) {
        for (const auto& c : cases) {
            if (c.ascii_only && (format == DxfWriteFormat::Binary1 || format == DxfWriteFormat::Binary2))
                continue;
            std::string name = c.name;
            name = name.substr(0, name.find(' '));
            SCOPED_TRACE(std::string(c.name) + " in " + dxf_write_format_name(format));
            const auto read = read_object_in_section(name, c.pairs, format);
            const auto* o = object_read_whole<T>(read, handle);
            ASSERT_NE(o, nullptr);
            common(*o, name, read);
            c.check(*o);
        }
    }
}

}  // namespace cad::test
