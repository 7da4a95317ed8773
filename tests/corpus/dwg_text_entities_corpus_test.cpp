// TEXT, MTEXT and ATTDEF records of the corpus DWGs: counts against the manifest's independent
// reader, none left unknown, the entities equal to those of the DXF twins by handle, and every such
// record of two drawings cut at every byte decoding or contained.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/dwg_reader.h"
#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/common_data.h"
#include "core/dwg/object_reader/entities/texts.h"
#include "core/dwg/object_reader/record_dispatch.h"
#include "core/dxf/entities/entity_counts.h"
#include "core/model/entities/block_refs.h"
#include "core/model/mtext_format.h"
#include "tests/support/cut_sample.h"
#include "tests/support/dwg_bit_writer.h"
#include "tests/support/dwg_record_cuts.h"
#include "tests/support/dxf_files.h"
#include "tests/support/fixtures.h"
#include "tests/support/manifest_json.h"

namespace cad {
namespace {

// The names used as keys both in the manifest's entity counts and in the counts built from the
// document, so a spelling must match both sides.
constexpr const char* DWG_TEXT_KIND_NAMES[] = {"TEXT", "MTEXT", "ATTDEF"};

// Walks independent_reader, then entities, then the name, and gives 0 as soon as a level is
// absent. A kind the manifest does not list is thus expected to be absent from the drawing too,
// not skipped.
std::uint64_t texts_manifest_count(const test::Json& file, const char* name) {
    const test::Json* reader = file.get("independent_reader");
    const test::Json* entities = reader ? reader->get("entities") : nullptr;
    const test::Json* value = entities ? entities->get(name) : nullptr;
    return value ? static_cast<std::uint64_t>(*value->number()) : 0;
}

// For each drawing and each of the three kinds, the document's count has to equal the manifest's,
// and no record of that kind may sit among the unknown ones.
TEST(DwgTextEntitiesCorpus, CountsMatchTheIndependentReader) {
    CAD_REQUIRE_CORPUS(root);
    const test::Json manifest = test::load_manifest(root);
    const test::Json* files = manifest.get("files");
    ASSERT_NE(files, nullptr);
    std::uint64_t seen = 0;
    // A drawing that fails to read, or that has no manifest entry, ends the whole test through an
    // ASSERT, so the drawings after it go unchecked in that run.
    for (const std::string& relative : test::supported_corpus_dwgs(root)) {
        SCOPED_TRACE(relative);
        auto output = read_dwg_file(root / relative, nullptr, false);
        ASSERT_TRUE(output) << display_read_error(output.error());
        const test::Json* file = files->get(relative);
        ASSERT_NE(file, nullptr);
        const auto counts = dxf_entity_counts(output->document);
        const UnknownRecordCounts unknown = unknown_record_counts(output->document);
        for (const char* name : DWG_TEXT_KIND_NAMES) {
            // The counts hold no entry for a kind that did not occur, so a missing key is read as
            // 0, the same convention as texts_manifest_count.
            const auto found = counts.find(name);
            const std::uint64_t count = found == counts.end() ? 0 : found->second;
            EXPECT_EQ(count, texts_manifest_count(*file, name)) << name;
            // This counts keys, not records: an entry under the name fails whatever number it
            // holds. It tells a kind that was not decoded from one that is simply absent.
            EXPECT_EQ(unknown.entities.count(name), 0u) << name << " left unknown";
            seen += count;
        }
    }
    // Guards against a pass in which all the comparisons were 0 against 0 or the list of drawings
    // was empty.
    EXPECT_GT(seen, 0u);
}

// ---- Twins --------------------------------------------------------------------------------------

bool texts_close(double a, double b) {
    // Settles exact matches first, zero against zero among them. A NaN fails this test and both
    // tolerances below, so it matches nothing, not even another NaN.
    if (a == b) return true;
    const double scale = std::max(std::fabs(a), std::fabs(b));
    // The tolerance is relative to the larger magnitude, and absolute below 1e-3, where a relative
    // one would shrink towards nothing near zero. The two meet at the switch: 1e-9 * 1e-3 is
    // 1e-12. A height of 280.7 may differ by about 2.8e-7, while 0 against 5e-13 still passes.
    return scale < 1e-3 ? std::fabs(a - b) <= 1e-12 : std::fabs(a - b) <= 1e-9 * scale;
}

// The three coordinates give one verdict, so a mismatch prints both points whole instead of a lone
// axis.
void texts_expect_point(const Point3& dwg, const Point3& dxf, const char* what) {
    EXPECT_TRUE(texts_close(dwg.x, dxf.x) && texts_close(dwg.y, dxf.y) && texts_close(dwg.z, dxf.z))
        << what << ": (" << dwg.x << ", " << dwg.y << ", " << dwg.z << ") against (" << dxf.x << ", " << dxf.y
        << ", " << dxf.z << ")";
}

// Reduces a TEXT-style value to its plain characters by parsing the control codes and joining the
// fragments. Both twins go through it, so values that differ in coding but read the same compare
// equal.
std::string texts_plain_single_line(const std::string& value) {
    return join_text_fragments(parse_text_control_codes(value));
}

// The MTEXT counterpart of the function above: formatting runs are parsed and their text joined,
// so differences in formatting alone do not show up here.
std::string texts_plain_mtext(const std::string& contents) {
    return join_text_fragments(parse_mtext_runs(contents, false));
}

// Style names compare ignoring case: an R14 DXF that leaves out the style group defaults to
// "Standard" where its DWG names the table's "STANDARD".
bool texts_same_style(std::string_view a, std::string_view b) {
    // The form with both end iterators compares lengths as well, so a name that is a prefix of the
    // other is unequal and neither view is read past its end.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // The cast is needed because tolower is undefined for negative values other than EOF,
        // which a plain char can hold for bytes above 0x7F.
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// The handle is not compared here, since the twin test has already paired the entities by it.
void texts_expect_common(const EntityCommon& dwg, const EntityCommon& dxf) {
    EXPECT_EQ(dwg.owner, dxf.owner);
    EXPECT_EQ(dwg.layer, dxf.layer);
    EXPECT_EQ(dwg.linetype.value(), dxf.linetype.value());
    EXPECT_EQ(dwg.color, dxf.color);
    EXPECT_EQ(dwg.line_weight, dxf.line_weight);
}

// The part TEXT and ATTDEF share. Measures go through texts_close, while the alignments must be
// exactly equal. The alignment point is not in this part; the TEXT branch of texts_expect_twin
// compares it.
void texts_expect_text_part(const TextCommon& dwg, const TextCommon& dxf) {
    EXPECT_EQ(texts_plain_single_line(dwg.value), texts_plain_single_line(dxf.value));
    EXPECT_TRUE(texts_same_style(dwg.style, dxf.style)) << dwg.style << " against " << dxf.style;
    texts_expect_point(dwg.insertion, dxf.insertion, "insertion");
    EXPECT_TRUE(texts_close(dwg.height, dxf.height)) << dwg.height << " against " << dxf.height;
    EXPECT_TRUE(texts_close(dwg.rotation, dxf.rotation)) << dwg.rotation << " against " << dxf.rotation;
    EXPECT_TRUE(texts_close(dwg.width_factor, dxf.width_factor));
    EXPECT_TRUE(texts_close(dwg.oblique, dxf.oblique));
    EXPECT_EQ(dwg.horizontal_alignment, dxf.horizontal_alignment);
    EXPECT_EQ(dwg.vertical_alignment, dxf.vertical_alignment);
}

// Compares one entity of the three kinds with its twin; returns false for other kinds.
bool texts_expect_twin(const Entity& dwg, const Entity& dxf) {
    // The std::get calls on the DXF side below rely on this check: with equal kinds they find the
    // same alternative, where a mismatch would throw.
    if (dwg.kind() != dxf.kind()) {
        ADD_FAILURE() << "kind " << static_cast<int>(dwg.kind()) << " against "
                      << static_cast<int>(dxf.kind());
        // A mismatch of kinds still returns true, so the pair counts as compared although it has
        // been reported as a failure.
        return true;
    }
    if (const auto* t = std::get_if<Text>(&dwg)) {
        const Text& x = std::get<Text>(dxf);
        texts_expect_common(t->common, x.common);
        texts_expect_text_part(t->text, x.text);
        EXPECT_EQ(t->alignment_point.has_value(), x.alignment_point.has_value());
        // Differing presence is reported by the line above; this guard keeps an empty optional
        // from being dereferenced.
        if (t->alignment_point && x.alignment_point)
            texts_expect_point(*t->alignment_point, *x.alignment_point, "alignment");
        return true;
    }
    if (const auto* m = std::get_if<MText>(&dwg)) {
        const MText& x = std::get<MText>(dxf);
        texts_expect_common(m->common, x.common);
        EXPECT_EQ(texts_plain_mtext(m->contents), texts_plain_mtext(x.contents));
        EXPECT_TRUE(texts_same_style(m->style, x.style)) << m->style << " against " << x.style;
        texts_expect_point(m->insertion, x.insertion, "insertion");
        EXPECT_TRUE(texts_close(m->height, x.height));
        EXPECT_TRUE(texts_close(m->reference_width, x.reference_width));
        EXPECT_TRUE(texts_close(m->rotation, x.rotation)) << m->rotation << " against " << x.rotation;
        EXPECT_EQ(m->attachment, x.attachment);
        EXPECT_EQ(m->drawing_direction, x.drawing_direction);
        return true;
    }
    if (const auto* d = std::get_if<AttributeDefinition>(&dwg)) {
        const AttributeDefinition& x = std::get<AttributeDefinition>(dxf);
        texts_expect_common(d->common, x.common);
        texts_expect_text_part(d->text, x.text);
        EXPECT_EQ(d->tag, x.tag);
        EXPECT_EQ(d->details->prompt, x.details->prompt);
        EXPECT_EQ(d->invisible, x.invisible);
        EXPECT_EQ(d->constant, x.constant);
        EXPECT_EQ(d->preset, x.preset);
        EXPECT_EQ(d->verify, x.verify);
        return true;
    }
    // Not reached from TwinsAgreeByHandle, because texts_by_handle puts nothing but the three
    // kinds in its maps.
    return false;
}

// Indexes the TEXT, MTEXT and ATTDEF entities of document.entities by handle. The map holds
// pointers into the document, which must outlive it and stay unchanged. If a handle occurs twice,
// the later entity replaces the earlier one.
std::unordered_map<Handle, const Entity*> texts_by_handle(const Document& document) {
    std::unordered_map<Handle, const Entity*> map;
    for (const EntityNode& node : document.entities) {
        const EntityKind kind = node->kind();
        if (kind == EntityKind::Text || kind == EntityKind::MText || kind == EntityKind::AttributeDefinition)
            map[entity_common_of(*node).handle] = &*node;
    }
    return map;
}

// Reads each DWG and the DXF of the same path and compares their text entities pairwise by handle.
TEST(DwgTextEntitiesCorpus, TwinsAgreeByHandle) {
    CAD_REQUIRE_CORPUS(root);
    std::size_t pairs = 0;
    std::size_t compared = 0;
    for (const std::string& relative : test::supported_corpus_dwgs(root)) {
        const std::string stem = std::filesystem::path(relative).stem().string();
        // The stem has neither folder nor extension, so a drawing with one of these names is left
        // out in whichever folder it lies.
        if (stem == "example_r13" || stem == "example_r14" || stem == "sample_2000") continue;
        std::filesystem::path twin = root / relative;
        twin.replace_extension(".dxf");
        // A drawing without a DXF beside it is passed over; the minimum on pairs at the end keeps
        // the test from passing when too few twins are found.
        if (!std::filesystem::exists(twin)) continue;
        SCOPED_TRACE(relative);
        auto dwg = read_dwg_file(root / relative, nullptr, false);
        ASSERT_TRUE(dwg) << display_read_error(dwg.error());
        const auto dxf = test::read_dxf_file(twin);
        ASSERT_TRUE(dxf);
        ++pairs;
        const auto dwg_texts = texts_by_handle(dwg->document);
        // The loop runs from the DXF side: each DXF text needs a DWG entity of its handle. A
        // surplus on the DWG side is not noticed here but by the count test.
        for (const auto& [handle, entity] : texts_by_handle(dxf->document)) {
            SCOPED_TRACE(dwg_handle_text(handle));
            const auto found = dwg_texts.find(handle);
            if (found == dwg_texts.end()) {
                ADD_FAILURE() << "no DWG entity of this handle";
                continue;
            }
            if (texts_expect_twin(*found->second, *entity)) ++compared;
        }
    }
    EXPECT_GT(pairs, 10u);
    EXPECT_GT(compared, 10u);
}

// The values the files hold for a few named entities.
TEST(DwgTextEntitiesCorpus, NamedEntities) {
    CAD_REQUIRE_CORPUS(root);
    // Searches document.entities to the end and keeps the last match, which agrees with
    // texts_by_handle on repeated handles. Gives null when there is none, hence the ASSERT_NE
    // after each call.
    const auto entity_of = [](const Document& document, Handle handle) -> const Entity* {
        const Entity* last = nullptr;
        for (const EntityNode& node : document.entities)
            if (entity_common_of(*node).handle == handle) last = &*node;
        return last;
    };
    for (const char* name : {"example_2000.dwg", "example_2004.dwg", "example_2007.dwg", "example_2010.dwg",
                             "example_2013.dwg", "example_2018.dwg"}) {
        SCOPED_TRACE(name);
        auto output = read_dwg_file(root / name, nullptr, false);
        ASSERT_TRUE(output);
        const Entity* entity = entity_of(output->document, 0x4E3);
        ASSERT_NE(entity, nullptr);
        const Text& text = std::get<Text>(*entity);
        EXPECT_EQ(text.text.value, "xx");
        EXPECT_DOUBLE_EQ(text.text.height, 280.7367083008678);
        EXPECT_TRUE(text.alignment_point.has_value());
        const Entity* mtext = entity_of(output->document, 0x44C);
        ASSERT_NE(mtext, nullptr);
        // The two bytes C2 B0 are the degree sign in UTF-8, so the expected text is 108 followed
        // by that sign.
        EXPECT_EQ(texts_plain_mtext(std::get<MText>(*mtext).contents), "108\xC2\xB0");
    }
    auto output = read_dwg_file(root / "2000/entities-2d.dwg", nullptr, false);
    ASSERT_TRUE(output);
    const Entity* entity = entity_of(output->document, 0x3B);
    ASSERT_NE(entity, nullptr);
    const AttributeDefinition& definition = std::get<AttributeDefinition>(*entity);
    EXPECT_EQ(definition.tag, "ATTR1");
    EXPECT_EQ(definition.details->prompt, "PROMPT");
    EXPECT_EQ(definition.text.value, "3");
}

// The ATTRIB records, decoded by their arm on their own (the builder files them under their
// owners), against the attributes the twin's block references hold.
TEST(DwgTextEntitiesCorpus, AttributesAgreeWithTheTwins) {
    CAD_REQUIRE_CORPUS(root);
    std::size_t compared = 0;
    for (const char* relative :
         {"example_2000.dwg", "example_2004.dwg", "example_2007.dwg", "example_2010.dwg", "example_2013.dwg",
          "example_2018.dwg", "2000/entities-2d.dwg", "2000/entities-3d.dwg"}) {
        SCOPED_TRACE(relative);
        std::filesystem::path twin = root / relative;
        twin.replace_extension(".dxf");
        auto output = read_dwg_file(root / relative, nullptr, false);
        ASSERT_TRUE(output);
        const auto dxf = test::read_dxf_file(twin);
        ASSERT_TRUE(dxf);
        // Maps an attribute's handle to its block reference's handle and the attribute itself. The
        // pointers lead into dxf, which lives until the end of this loop pass.
        std::unordered_map<Handle, std::pair<Handle, const Attribute*>> twins;
        for (const EntityNode& node : dxf->document.entities)
            if (const auto* insert = std::get_if<Insert>(&node->as_variant()))
                for (const Attribute& attribute : insert->attributes)
                    twins[attribute.common.handle] = {insert->common.handle, &attribute};
        const DwgObjectReader& reader = *output->details->object_reader;
        const DwgClassCodeMap class_codes = dwg_class_code_map(output->document.classes);
        DwgEntityArmContext context;
        context.family = reader.family;
        context.version = reader.version;
        // Goes through the handles of the object map instead of document.entities, since the
        // builder has already moved the attributes under their owners.
        for (const Handle handle : dwg_object_map_handles(reader)) {
            const DwgCatalogLookup lookup = dwg_catalog_entry_for(reader, class_codes, handle);
            const auto* found = std::get_if<DwgCatalogFound>(&lookup);
            // Handles without a catalog entry are skipped, as are records whose type code is not
            // 2, the code of ATTRIB.
            if (!found || found->code != 2) continue;
            SCOPED_TRACE(dwg_handle_text(handle));
            auto record = dwg_read_object_record(reader, static_cast<std::uint64_t>(found->offset));
            ASSERT_TRUE(record);
            // The common data has to be read first: the arm takes it as an argument and is handed
            // the same streams for the fields particular to ATTRIB.
            DwgEntityCommonData data = dwg_read_entity_common(record->streams, 2);
            auto built = dwg_attrib_arm(record->streams, std::move(data.common), context);
            ASSERT_TRUE(built);
            const Attribute& attribute = std::get<Attribute>(*built);
            const auto twin_of = twins.find(handle);
            ASSERT_NE(twin_of, twins.end());
            const Attribute& x = *twin_of->second.second;
            // The owner decoded from the DWG record must be the block reference that holds the
            // attribute in the DXF.
            EXPECT_EQ(attribute.common.owner, twin_of->second.first);
            EXPECT_EQ(attribute.tag, x.tag);
            EXPECT_EQ(texts_plain_single_line(attribute.text.value), texts_plain_single_line(x.text.value));
            texts_expect_point(attribute.text.insertion, x.text.insertion, "insertion");
            EXPECT_TRUE(texts_close(attribute.text.height, x.text.height));
            EXPECT_EQ(attribute.invisible, x.invisible);
            EXPECT_EQ(attribute.constant, x.constant);
            ++compared;
        }
    }
    EXPECT_GT(compared, 6u);
}

// ---- Cut records --------------------------------------------------------------------------------

TEST(DwgTextEntitiesCorpus, RecordsCutAtEveryByte) {
    const test::CutSample cut_sample;
    CAD_REQUIRE_CORPUS(root);
    for (const std::string file : {"example_2000.dwg", "example_2018.dwg"}) {
        SCOPED_TRACE(file);
        auto output = read_dwg_file(root / file, nullptr, false);
        ASSERT_TRUE(output);
        const DwgObjectReader& reader = *output->details->object_reader;
        // Picks the records by type code: 1 is TEXT, 3 is ATTDEF and 44 is MTEXT.
        const auto records =
            test::dwg_records_of_codes(reader, output->document.classes,
                                       [](DwgTypeCode code) { return code == 1 || code == 3 || code == 44; });
        std::size_t contained = 0;
        for (const test::DwgCorpusRecord& record : records) {
            const Handle handle = record.found.handle;
            test::DwgRecordCuts record_cuts(reader, record);
            // Cuts run from 1 to one less than the main stream's length, so a length of 40 gives 1
            // to 39; the empty and the whole record are not tried.
            for (std::size_t cut = 1; cut < record.whole.streams.main.length; ++cut) {
                // The sampler decides by handle and position, within the same bounds as the loop,
                // whether this cut is run.
                if (!cut_sample.take(record.found.handle, cut, 1, record.whole.streams.main.length - 1))
                    continue;
                const DwgObjectReader& cut_reader = record_cuts.at(cut);
                const DwgDocumentFragment fragment = test::dwg_decode_cut_record(cut_reader, record.found);
                // One record may yield one entity at most. The hex flag stays set on the message
                // stream, so the cut is printed in hex as well: cut 26 appears as 1a.
                ASSERT_LE(fragment.entities.size(), 1u) << std::hex << handle << " cut " << cut;
                // A cut counts as contained when it leaves no entity or an unknown one, and it
                // must then carry exactly one diagnostic. The empty test comes first so that
                // element 0 exists when it is read.
                if (fragment.entities.empty() || fragment.entities[0]->kind() == EntityKind::UnknownEntity) {
                    EXPECT_EQ(fragment.diagnostics.size(), 1u) << std::hex << handle << " cut " << cut;
                    ++contained;
                }
            }
        }
        // Without this, a drawing from which no records were picked would pass the check on
        // contained below.
        EXPECT_GT(records.size(), 10u);
        // Texts cut short read zeros past the end; none of these records needs containing.
        EXPECT_EQ(contained, 0u);
    }
}

}  // namespace
}  // namespace cad
