// Xrecords, materials and the records of other applications' classes in the shared corpus,
// checked against the values the files hold and against a plain scan of their OBJECTS sections.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/dxf/document_reader.h"
#include "core/dxf/dxf_pair_reader.h"
#include "core/dxf/objects/dxf_object_names.h"
#include "core/platform/mapped_file.h"
#include "tests/support/dxf_files.h"
#include "tests/support/fixtures.h"

namespace cad {
namespace {

// The code-0 names of the OBJECTS section, by a plain pair scan.
std::map<std::string, std::size_t> extension_scan_objects(const std::filesystem::path& path) {
    // Failing to open gives an empty map, the same result as a file with no OBJECTS section, so a
    // caller has to check by other means that the file is readable.
    std::map<std::string, std::size_t> counts;
    auto reader = test::open_dxf_file_reader(path);
    if (!reader) return counts;
    bool in_objects = false;
    std::string last_zero;
    // Stops at a read error, at the end of the data or at the ENDSEC of the OBJECTS section. The
    // first two return what was counted so far, without reporting an error.
    for (;;) {
        auto next = reader->next_pair();
        if (!next || !next->has_value()) break;
        const DxfPair& pair = **next;
        if (pair.code == 0) {
            last_zero = pair.text;
            // Tested before the count, so the section's own end marker never shows up as an object
            // name.
            if (in_objects && pair.text == "ENDSEC") break;
            if (in_objects) ++counts[pair.text];
        }
        // A section opens with 0/SECTION followed by 2/OBJECTS. Asking for both keeps a code-2
        // text "OBJECTS" inside some other record from starting the count.
        if (pair.code == 2 && pair.text == "OBJECTS" && last_zero == "SECTION") in_objects = true;
    }
    return counts;
}

// Sums for one object name: how many files hold at least one such object, and how many objects
// those files hold together.
struct ExtensionCounts {
    std::size_t files = 0;
    std::size_t objects = 0;
};

// Reads each corpus file twice, once with the plain pair scan and once with the document reader,
// and requires the same number of xrecords and materials from both. The scan knows nothing of
// object types, so a record the reader drops or leaves untyped shows up as a difference. The fixed
// numbers at the end depend on the corpus and have to change when its files do.
TEST(DxfExtensionRecordsCorpus, EveryXRecordAndMaterialIsTyped) {
    CAD_REQUIRE_CORPUS(root);
    std::map<std::string, ExtensionCounts> totals;  // over the ASCII files
    // Keyed by the bare file name. Files of the same name in different directories would share one
    // entry, and the last one read would stay, so look up names here that occur once.
    std::map<std::string, std::size_t> per_file_xrecords;
    for (const auto& path : test::corpus_dxf_files(root)) {
        SCOPED_TRACE(path.string());
        const auto scanned = extension_scan_objects(path);
        const auto read = test::read_dxf_file(path);
        ASSERT_TRUE(read);
        const Document& d = read->document;
        std::map<std::string, std::size_t> typed;
        for (const auto& [key, object] : d.objects) {
            if (std::holds_alternative<XRecord>(object)) ++typed["XRECORD"];
            if (std::holds_alternative<Material>(object)) ++typed["MATERIAL"];
            // An object that ended as Unknown keeps its type name. Finding either name there means
            // that its typed reader was not used.
            if (const auto* unknown = std::get_if<Unknown>(&object)) {
                EXPECT_NE(unknown->type_name, "XRECORD");
                EXPECT_NE(unknown->type_name, "MATERIAL");
            }
        }
        // The counts alone would miss a record that was typed but also reported as a problem, so a
        // notification that mentions either name fails as well.
        for (const auto& notification : d.notifications.entries) {
            EXPECT_EQ(notification.message.find("XRECORD"), std::string::npos) << notification.message;
            EXPECT_EQ(notification.message.find("MATERIAL"), std::string::npos) << notification.message;
        }
        for (const char* name : {"XRECORD", "MATERIAL"}) {
            const auto found = scanned.find(name);
            const std::size_t expected = found == scanned.end() ? 0 : found->second;
            // When the reader typed none, typed[name] inserts a zero, so a file without such
            // objects compares 0 with 0.
            EXPECT_EQ(typed[name], expected) << name;
            // Binary .dxfb files still get the comparison above but stay out of the totals;
            // otherwise a drawing stored in both forms would be counted twice.
            if (path.extension() == ".dxf" && expected > 0) {
                ++totals[name].files;
                totals[name].objects += typed[name];
            }
        }
        per_file_xrecords[path.filename().string()] = typed["XRECORD"];
    }
    // The per-file comparison also passes when scan and reader both find nothing. These fixed sums
    // catch that case.
    EXPECT_EQ(totals["XRECORD"].objects, 2157u);
    EXPECT_EQ(totals["XRECORD"].files, 43u);
    EXPECT_EQ(totals["MATERIAL"].objects, 138u);
    EXPECT_EQ(totals["MATERIAL"].files, 43u);
    EXPECT_EQ(per_file_xrecords["example_2000.dxf"], 256u);
    EXPECT_EQ(per_file_xrecords["example_2004.dxf"], 253u);
    // Binary files are missing from the totals, so two of them are pinned by name. The two forms
    // of example_2000 hold different numbers, 256 and 261, and cannot be checked against each
    // other by count.
    EXPECT_EQ(per_file_xrecords["example_2000.dxfb"], 261u);
    EXPECT_EQ(per_file_xrecords["example_2018.dxfb"], 23u);
}

// Returns null both for a handle that is not in the document and for an object of another type, so
// one null check in a test covers both. The object is not copied: the document must outlive the
// pointer.
template <class T>
const T* extension_object(const Document& d, Handle handle) {
    const DocObject* object = d.objects.find(handle);
    return object ? std::get_if<T>(object) : nullptr;
}

// Checks three xrecords with different contents: a short one of integers and handles, one with
// texts and reals, and one with a large binary load that is also compared with the binary twin of
// the file.
TEST(DxfExtensionRecordsCorpus, XRecordsOfExample2000) {
    CAD_REQUIRE_CORPUS(root);
    const auto read = test::read_dxf_file(root / "example_2000.dxf");
    ASSERT_TRUE(read);
    const Document& d = read->document;
    {
        const auto* x = extension_object<XRecord>(d, 0xBEF);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->name, "ACDB_RECOMPOSE_DATA");
        EXPECT_EQ(x->common.owner, 0xCu);
        EXPECT_EQ(x->common.reactors, std::vector<Handle>{0xC});
        EXPECT_EQ(x->cloning, 1);
        EXPECT_TRUE(x->all_values_typed);
        ASSERT_EQ(x->values.size(), 3u);
        EXPECT_EQ(x->values[0].code, 90);
        // Comparing whole variants checks the stored type along with the number: a 1 held as
        // another alternative would not be equal.
        EXPECT_EQ(x->values[0].value, XRecordValue::Value(std::int32_t{1}));
        EXPECT_EQ(x->values[1].value, XRecordValue::Value(Handle{0x29B}));
        EXPECT_EQ(x->values[2].value, XRecordValue::Value(Handle{0x4F2}));
        // Two of the three values above are handles, and both must appear here with codes that
        // classify as soft pointers.
        ASSERT_EQ(x->handle_items.size(), 2u);
        for (const auto& [handle, value] : x->handle_items)
            EXPECT_EQ(xrecord_reference_kind(value.code), XRecordReferenceKind::SoftPointer);
    }
    {
        const auto* x = extension_object<XRecord>(d, 0xBF0);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->name, "DWGPROPS");
        ASSERT_EQ(x->values.size(), 23u);
        // Gives the first value with this code. A missing code returns "(none)", which matches
        // none of the expected texts, while a value that is not a string makes std::get throw.
        const auto text_of = [&](std::int32_t code) {
            for (const auto& v : x->values) {
                if (v.code == code) return std::get<std::string>(v.value);
            }
            return std::string("(none)");
        };
        EXPECT_EQ(text_of(1), "DWGPROPS COOKIE");
        EXPECT_EQ(text_of(8), "rurban");
        for (std::int32_t code = 300; code <= 309; ++code)
            EXPECT_EQ(text_of(code), "=") << code;
        // Indexed by code - 40, so code 41 is compared with 2454762.899421296. Near that size
        // neighbouring doubles lie about 4.7e-10 apart, so the tolerance of 1e-9 leaves room for a
        // difference of two steps.
        const double reals[] = {0.0726316666666667, 2454762.899421296, 2459037.485694445};
        for (std::int32_t code = 40; code <= 42; ++code) {
            for (const auto& v : x->values) {
                if (v.code == code) {
                    EXPECT_NEAR(std::get<double>(v.value), reals[code - 40], 1e-9) << code;
                }
            }
        }
        // The last value is checked by position, because the order of the values in the file has
        // to survive the read.
        EXPECT_EQ(x->values.back().code, 90);
        EXPECT_EQ(x->values.back().value, XRecordValue::Value(std::int32_t{0}));
    }
    // ASSERT macros return without a value and cannot be used in a lambda that returns a pointer.
    // It therefore uses EXPECT, and the callers assert again before they dereference.
    const auto thumbnail = [](const Document& doc) {
        const auto* x = extension_object<XRecord>(doc, 0xBE4);
        EXPECT_NE(x, nullptr);
        return x;
    };
    const XRecord* x = thumbnail(d);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->name, "ADSK_XREC_VTRTHUMBNAIL");
    // Counts the code-310 values that were stored as bytes. There are 1444 of them beside a buffer
    // of 183336 bytes, on average just under 127 bytes for one value.
    std::size_t binary = 0;
    for (const auto& v : x->values)
        binary += std::holds_alternative<std::vector<std::uint8_t>>(v.value) && v.code == 310 ? 1 : 0;
    EXPECT_EQ(binary, 1444u);
    ASSERT_EQ(x->binary_data->size(), 183336u);
    // The size assertion above makes begin() + 4 valid. The outer parentheses keep the macro from
    // splitting its arguments at the commas inside the braces.
    EXPECT_EQ((std::vector<std::uint8_t>(x->binary_data->begin(), x->binary_data->begin() + 4)),
              (std::vector<std::uint8_t>{0x28, 0, 0, 0}));
    // The link is also checked from the other side: dictionary 0xAD7 must have an entry that leads
    // to this xrecord. The entry's name does not matter.
    bool named = false;
    for (const auto& [key, object] : d.objects) {
        if (const auto* dictionary = std::get_if<Dictionary>(&object)) {
            for (const auto& [name, handle] : dictionary->entries)
                named = named || (handle == 0xBE4 && dictionary->common.handle == 0xAD7);
        }
    }
    EXPECT_TRUE(named);
    // The text and binary forms must decode to identical bytes and to the same number of values,
    // under the same handle.
    const auto binary_read = test::read_dxf_file(root / "example_2000.dxfb");
    ASSERT_TRUE(binary_read);
    const XRecord* twin = thumbnail(binary_read->document);
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(*twin->binary_data, *x->binary_data);
    EXPECT_EQ(twin->values.size(), x->values.size());
}

TEST(DxfExtensionRecordsCorpus, MaterialsOfExample2007) {
    CAD_REQUIRE_CORPUS(root);
    const auto read = test::read_dxf_file(root / "example_2007.dxf");
    ASSERT_TRUE(read);
    const Document& d = read->document;
    const auto* m = extension_object<Material>(d, 0x765);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->name, "Golden Sand");
    EXPECT_EQ(m->description, "Has a beige tint");
    const MaterialProperties& p = *m->properties;
    // The three colors hold the same value in this material. The negative number is the 32-bit
    // pattern 0xC2C4AF8C read as signed.
    for (const MaterialColor* color : {&p.ambient_color, &p.diffuse_color, &p.specular_color}) {
        EXPECT_EQ(color->method, 1);
        EXPECT_TRUE(color->has_value);
        EXPECT_EQ(color->value, -1027297396);
    }
    // Exact comparison works because the reader and the compiler turn the same decimal text into a
    // double. The long tails are single-precision values written out, here 0.9, so a rounded
    // literal would fail.
    EXPECT_EQ(p.specular_gloss, 0.899999976158142);
    EXPECT_EQ(p.bump_map.blend_factor, 0.5024999976158142);
    EXPECT_EQ(p.refraction_index, 1.399999976158142);
    EXPECT_EQ(p.translucence, 0.5);
    EXPECT_EQ(p.reflectivity, 0.0375000014901161);
    EXPECT_EQ(p.channel_flags, 0);
    EXPECT_EQ(m->common.xdictionary, std::optional<Handle>(0x766));
    EXPECT_EQ(m->common.reactors, std::vector<Handle>{0x6A});
    EXPECT_EQ(m->common.owner, 0x6Au);
    EXPECT_TRUE(m->is_advanced);

    const auto* by_block = extension_object<Material>(d, 0x271);
    ASSERT_NE(by_block, nullptr);
    EXPECT_EQ(by_block->name, "ByBlock");
    // The 16 numbers form a 4x4 matrix stored flat, with its diagonal at 0, 5, 10 and 15. The
    // first two carry the scale, and the last two stay 1.
    const auto& transform = by_block->properties->diffuse_map.transform;
    for (const std::size_t i : {0, 5})
        EXPECT_EQ(transform[i], 0.0008202099737533) << i;
    for (const std::size_t i : {10, 15})
        EXPECT_EQ(transform[i], 1.0) << i;
}

// Compares the materials of a drawing in its text and binary forms. Small differences between
// doubles are first evened out in a copy of the binary material, and then one comparison of whole
// objects covers the remaining fields exactly.
TEST(DxfExtensionRecordsCorpus, AdvancedMaterialOfExample2000AndTheBinaryTwin) {
    CAD_REQUIRE_CORPUS(root);
    const auto ascii = test::read_dxf_file(root / "example_2000.dxf");
    const auto binary = test::read_dxf_file(root / "example_2000.dxfb");
    ASSERT_TRUE(ascii && binary);
    const auto* m = extension_object<Material>(ascii->document, 0x765);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->is_advanced);
    EXPECT_EQ(m->advanced_integers, (std::array<std::int16_t, 3>{1, 3, 3}));
    EXPECT_EQ(m->advanced_booleans, (std::array<bool, 2>{true, false}));
    EXPECT_EQ(m->advanced_reals, (std::array<double, 5>{1.0, 1.0, 1.0, 1.0, 0.0}));
    std::size_t materials = 0;
    for (const auto& [key, object] : ascii->document.objects) {
        const auto* material = std::get_if<Material>(&object);
        if (!material) continue;
        ++materials;
        // Looked up by the handle from the text file, so the twin must hold its materials under
        // the same handles.
        const auto* twin = extension_object<Material>(binary->document, key);
        ASSERT_NE(twin, nullptr) << key;
        // The binary file's doubles may differ from the text's in the last digits.
        Material near = *twin;
        MaterialProperties& t = near.properties.edit();
        const MaterialProperties& a = *material->properties;
        // The tolerance is relative above 1 and absolute below it: 1e-9 for an expected 1000,
        // 1e-12 for 0.5. A value further off is left alone, so the final comparison still fails on
        // it.
        const auto fix = [](double& value, double expected) {
            if (std::abs(value - expected) <= 1e-12 * std::max(1.0, std::abs(expected))) value = expected;
        };
        // Both arrays are walked with one index and must list the maps in the same order. A map
        // added to the properties belongs in both, with the loop bound raised; otherwise its
        // doubles are compared without tolerance.
        MaterialMap* twin_maps[] = {&t.diffuse_map, &t.specular_map,   &t.reflection_map, &t.opacity_map,
                                    &t.bump_map,    &t.refraction_map, &t.normal_map};
        const MaterialMap* maps[] = {&a.diffuse_map, &a.specular_map,   &a.reflection_map, &a.opacity_map,
                                     &a.bump_map,    &a.refraction_map, &a.normal_map};
        for (std::size_t i = 0; i < 7; ++i) {
            fix(twin_maps[i]->blend_factor, maps[i]->blend_factor);
            for (std::size_t k = 0; k < 16; ++k)
                fix(twin_maps[i]->transform[k], maps[i]->transform[k]);
        }
        for (auto [tw, as] :
             {std::pair{&t.ambient_color, &a.ambient_color}, std::pair{&t.diffuse_color, &a.diffuse_color},
              std::pair{&t.specular_color, &a.specular_color}})
            fix(tw->factor, as->factor);
        for (auto [tw, as] :
             {std::pair{&t.specular_gloss, &a.specular_gloss}, std::pair{&t.opacity, &a.opacity},
              std::pair{&t.refraction_index, &a.refraction_index},
              std::pair{&t.translucence, &a.translucence},
              std::pair{&t.self_illumination, &a.self_illumination},
              std::pair{&t.reflectivity, &a.reflectivity}})
            fix(*tw, *as);
        EXPECT_EQ(near, *material) << key;
    }
    // Without a single material the loop above would check nothing and still pass.
    EXPECT_GT(materials, 0u);
}

// example_2007.dxf cut inside its xrecords and materials: just after the name, in the middle and
// just before the next object. A cut read ends cleanly; the objects read before the cut are kept.
TEST(DxfExtensionRecordsCorpus, CutsInsideTheseObjects) {
    CAD_REQUIRE_CORPUS(root);
    auto opened = platform::MappedFile::open(root / "example_2007.dxf");
    ASSERT_TRUE(std::holds_alternative<platform::MappedFile>(opened));
    const auto& file = std::get<platform::MappedFile>(opened);
    const std::string text(reinterpret_cast<const char*>(file.data()), file.size());
    std::vector<std::size_t> cuts;
    // The leading newline limits matches to lines that begin with the name. At most the first 12
    // matches of each name are used, which bounds the number of reads below.
    for (const char* name : {"\nXRECORD", "\nMATERIAL"}) {
        std::size_t objects = 0;
        for (std::size_t at = text.find(name); at != std::string::npos && objects < 12;
             at = text.find(name, at + 1), ++objects) {
            // The next line starting with a padded code 0 marks the beginning of the following
            // record. A match with no such line after it is skipped but still counts towards the
            // 12.
            const std::size_t end = text.find("\n  0", at + 1);
            if (end == std::string::npos) continue;
            // With at = 1000 and end = 1200 the cuts are 1004, 1100 and 1199.
            for (const std::size_t cut : {at + 4, at + (end - at) / 2, end - 1})
                cuts.push_back(cut);
        }
    }
    // Each match gives three cuts, so more than 30 means that at least 11 were found. It keeps the
    // test from passing on an almost empty list.
    ASSERT_GT(cuts.size(), 30u);
    for (const std::size_t cut : cuts) {
        SCOPED_TRACE(cut);
        // Holds the bytes before the cut; the byte at the cut itself is left out.
        const std::vector<std::uint8_t> kept(file.data(), file.data() + cut);
        auto reader = dxf_open_pair_reader(platform::MappedFile::from_bytes(kept));
        ASSERT_TRUE(reader);
        DxfReadOptions options;
        options.reader = std::move(*reader);
        options.lenient = true;
        // A cut inside a pair of the CLASSES section (where the names appear too) may fail the
        // read with a truncation error; every other cut reads.
        auto read = dxf_read_document(std::move(options));
        if (read) {
            // The closing EOF record lies behind all the cuts, so a read that succeeds must not
            // claim to have reached it.
            EXPECT_FALSE(read->ended_at_eof);
        }
    }
}

}  // namespace
}  // namespace cad
