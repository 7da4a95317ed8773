// The built document's objects against each DWG's DXF twin, by handle: every object the twin holds
// under a handle the drawing's object map also holds is present, with the owner the twin's record
// states (its group 330), and each dictionary lists the entries both files share in the twin's order.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/dwg_reader.h"
#include "core/model/objects/doc_object.h"
#include "core/preview/build.h"
#include "tests/support/fixtures.h"

namespace cad {
namespace {

const DictionaryEntries* owners_dictionary_entries(const DocObject& object) {
    if (const auto* d = std::get_if<Dictionary>(&object)) return &d->entries;
    if (const auto* d = std::get_if<DictionaryWithDefault>(&object)) return &d->entries;
    return nullptr;
}

// Whether `h` names objects of one kind in both documents: the twin's save gives fresh handles to
// records it makes, some of which the drawing gives to other objects.
bool owners_same_object(const Document& dwg, const Document& dxf, Handle h) {
    const DocObject* ours = dwg.objects.find(h);
    const DocObject* theirs = dxf.objects.find(h);
    if (ours && theirs) return ours->index() == theirs->index();
    return entity_by_handle(dwg, h) && entity_by_handle(dxf, h);
}

std::string owners_entries_text(const DictionaryEntries& entries) {
    std::ostringstream out;
    out << std::hex;
    for (const auto& [name, h] : entries)
        out << ' ' << name << "=0x" << h;
    return out.str();
}

// The owner each record of a twin's OBJECTS section states: the group 330 before the record's first
// subclass marker, outside the reactor and extension-dictionary groups.
std::map<Handle, Handle> owners_twin_owners(const std::filesystem::path& dxf) {
    std::map<Handle, Handle> owners;
    std::ifstream in(dxf, std::ios::binary);
    std::string code_line;
    std::string value;
    bool in_objects = false;
    bool section_name_next = false;
    bool in_group = false;
    bool past_subclass = false;
    Handle own = 0;
    while (std::getline(in, code_line) && std::getline(in, value)) {
        if (!value.empty() && value.back() == '\r') value.pop_back();
        const int code = std::atoi(code_line.c_str());
        if (code == 0) {
            section_name_next = value == "SECTION";
            if (value == "ENDSEC") in_objects = false;
            in_group = past_subclass = false;
            own = 0;
            continue;
        }
        if (section_name_next && code == 2) {
            in_objects = value == "OBJECTS";
            section_name_next = false;
            continue;
        }
        if (!in_objects) continue;
        const Handle h = std::strtoull(value.c_str(), nullptr, 16);
        if (code == 5 && own == 0) own = h;
        if (code == 102) in_group = !value.empty() && value.front() == '{';
        if (code == 100) past_subclass = true;
        if (code == 330 && !in_group && !past_subclass && own != 0) owners.emplace(own, h);
    }
    return owners;
}

// Dictionaries whose two files list their entries in different orders, each as the program that
// wrote it keeps them: compared as sets.
struct OwnersOtherOrder {
    const char* file;
    Handle dictionary;
    const char* why;
};
constexpr OwnersOtherOrder OWNERS_OTHER_ORDER[] = {
    {"2000/PolyLine2D.dwg", 0x0C,
     "the twin sorts entry names, ignoring case; the drawing keeps them as added"},
    {"2000/PolyLine2D.dwg", 0x1A,
     "the twin sorts entry names, ignoring case; the drawing keeps them as added"},
    {"2000/PolyLine2D.dwg", 0x5E,
     "the twin sorts entry names, ignoring case; the drawing keeps them as added"},
    {"2000/PolyLine2D.dwg", 0x34E,
     "the twin sorts entry names, ignoring case; the drawing keeps them as added"},
    {"2000/PolyLine2D.dwg", 0xEF,
     "the twin sorts the visual style names, ignoring case; the drawing keeps them as added"},
    {"2000/entities-2d.dwg", 0x0C, "the drawing sorts entry names; the twin keeps them as added"},
    {"2000/entities-2d.dwg", 0x1A, "the drawing sorts entry names; the twin keeps them as added"},
    {"2000/entities-3d.dwg", 0x0C, "the drawing sorts entry names; the twin keeps them as added"},
    {"2000/entities-3d.dwg", 0x1A, "the drawing sorts entry names; the twin keeps them as added"},
};

bool owners_in_other_order(const std::string& file, Handle dictionary) {
    return std::any_of(
        std::begin(OWNERS_OTHER_ORDER), std::end(OWNERS_OTHER_ORDER),
        [&](const OwnersOtherOrder& o) { return file == o.file && dictionary == o.dictionary; });
}

bool owners_shares_a_name(const DictionaryEntries& a, const DictionaryEntries& b) {
    return std::any_of(a.begin(), a.end(), [&](const auto& x) {
        return std::any_of(b.begin(), b.end(), [&](const auto& y) { return x.first == y.first; });
    });
}

// The twins were saved apart from the drawings: the save made records of its own (round-trip
// records and their dictionaries) under fresh handles, some of which the drawing gives other
// objects. An object is compared where the drawing's object map holds its handle and both files
// hold one object there: the same kind, and for a dictionary with entries a name in common. Its
// owner is compared where the twin's owner is no record of the save's.
TEST(DwgObjectOwnersCorpus, ObjectsHaveTheTwinsOwnersAndDictionariesItsOrder) {
    CAD_REQUIRE_CORPUS(root);
    const std::vector<std::string> pairs = test::corpus_twin_dwgs(root);
    ASSERT_FALSE(pairs.empty());
    for (const std::string& relative : pairs) {
        SCOPED_TRACE(relative);
        auto dwg = read_dwg_file(root / relative, nullptr, false);
        ASSERT_TRUE(dwg);
        const std::filesystem::path twin_path = (root / relative).replace_extension(".dxf");
        auto dxf = read_dxf_drawing(twin_path.string());
        ASSERT_TRUE(dxf) << display_read_error(dxf.error());
        const std::map<Handle, Handle> twin_owners = owners_twin_owners(twin_path);
        const Document& a = dwg->document;
        const Document& b = dxf->document;
        const auto& in_drawing = dwg->details->object_map;
        std::size_t compared = 0;
        for (const auto& [h, theirs] : b.objects) {
            if (!in_drawing.count(h)) continue;
            const DocObject* ours = a.objects.find(h);
            if (!ours) {
                // Custom-class entities the twin writes among its objects (LAYOUTPRINTCONFIG).
                if (!entity_by_handle(a, h))
                    ADD_FAILURE() << std::hex << "object 0x" << h << " (kind " << std::dec << theirs.index()
                                  << ") missing";
                continue;
            }
            if (ours->index() != theirs.index()) continue;
            const DictionaryEntries* mine = owners_dictionary_entries(*ours);
            const DictionaryEntries* want = owners_dictionary_entries(theirs);
            if (want && !want->empty() && !owners_shares_a_name(*mine, *want)) continue;
            ++compared;
            const auto stated = twin_owners.find(h);
            const Handle owner = stated == twin_owners.end() ? 0 : stated->second;
            const DocObject* owner_ours = a.objects.find(owner);
            const DocObject* owner_theirs = b.objects.find(owner);
            const bool owner_of_the_save =
                (owner != 0 && !in_drawing.count(owner)) ||
                (owner_ours && owner_theirs && owner_ours->index() != owner_theirs->index());
            if (!owner_of_the_save) {
                EXPECT_EQ(object_owner(*ours), owner)
                    << std::hex << "owner of 0x" << h << " (kind " << std::dec << ours->index() << ")";
            }
            if (!mine) continue;
            DictionaryEntries shared_mine;
            DictionaryEntries shared_want;
            for (const auto& entry : *mine)
                if (owners_same_object(a, b, entry.second) &&
                    std::find(want->begin(), want->end(), entry) != want->end())
                    shared_mine.push_back(entry);
            for (const auto& entry : *want)
                if (std::find(shared_mine.begin(), shared_mine.end(), entry) != shared_mine.end())
                    shared_want.push_back(entry);
            if (owners_in_other_order(relative, h)) {
                std::sort(shared_mine.begin(), shared_mine.end());
                std::sort(shared_want.begin(), shared_want.end());
            }
            EXPECT_EQ(shared_mine, shared_want)
                << std::hex << "dictionary 0x" << h << "\n ours:" << owners_entries_text(*mine)
                << "\n twin:" << owners_entries_text(*want);
        }
        EXPECT_GT(compared, 0u);
    }
}

}  // namespace
}  // namespace cad
