/*
 * Moves data kept beside HATCH and MTEXT entities into the entities' own fields. Each pass runs in
 * two stages: it first walks the entities read-only and collects a list of updates, then looks
 * each entity up again by handle and writes to it, so nothing is edited while the entity list is
 * being walked. An entity whose gradient or background is already set is passed over, so values
 * read directly win and a second run finds nothing more to do for entities already filled. The
 * helpers look up extended-data items and turn colour words, colour numbers and record bytes into
 * model values.
 */
#include "core/model/post_read_passes.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/model/objects/doc_object.h"

namespace cad {

namespace {

// Folds only A to Z, independent of the locale; bytes outside that range, such as those of
// accented letters, must match exactly.
bool equals_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The first match wins when a name occurs twice. The result points into `data`, so `data` must
// outlive it.
const XDataApplication* application_named(const ExtendedData& data, std::string_view name) {
    for (const XDataApplication& application : data.applications)
        if (equals_ascii_case(application.name, name)) return &application;
    return nullptr;
}

// Null for every kind but Text, whatever the item's value holds.
const std::string* text_of(const XDataItem& item) {
    return item.kind == XDataItemKind::Text ? std::get_if<std::string>(&item.value) : nullptr;
}

// A packed colour word: the high byte says the kind.
EntityColor color_of_word(std::uint32_t v) {
    // For example, 0xC3000005 gives index 5 and 0xC3000000 gives by-block. Every high byte not
    // listed is read as RGB from the low three bytes, so 0xC2FF8000 gives 255, 128, 0.
    switch (v >> 24) {
        case 0xC0:
            return EntityColor::by_layer();
        case 0xC1:
            return EntityColor::by_block();
        case 0xC3:
            return (v & 0xFFu) == 0 ? EntityColor::by_block()
                                    : EntityColor::index(static_cast<std::uint8_t>(v));
        default:
            return EntityColor::rgb(static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                                    static_cast<std::uint8_t>(v));
    }
}

// Number 0 stands for by-block here too, as in the indexed case of `color_of_word`.
EntityColor color_of_number(std::uint8_t n) {
    return n == 0 ? EntityColor::by_block() : EntityColor::index(n);
}

// Takes the first Int16 item wherever it stands and ignores the rest. Only the low byte is kept,
// so 257 gives 1 and -1 gives 255. A null application or one without an Int16 gives no value.
std::optional<std::uint8_t> first_int16_low_byte(const XDataApplication* application) {
    if (!application) return std::nullopt;
    for (const XDataItem& item : application->items)
        if (item.kind == XDataItemKind::Int16)
            return static_cast<std::uint8_t>(std::get<std::int16_t>(item.value) & 0xFF);
    return std::nullopt;
}

// Tries three sources in turn: a known name anywhere in the record's bytes, then a number in its
// first four bytes, then plain "LINEAR". A handle that leads to no XRecord also gives "LINEAR", so
// the caller always gets a usable name.
std::string gradient_name_of(const Document& document, Handle xrecord) {
    const DocObject* object = document.objects.find(xrecord);
    const auto* record = object ? std::get_if<XRecord>(object) : nullptr;
    if (!record) return "LINEAR";
    std::string text(record->raw_data.begin(), record->raw_data.end());
    for (char& c : text) {
        const auto b = static_cast<unsigned char>(c);
        // Unprintable bytes become blanks and letters upper case, so the search below works on
        // binary data and ignores case.
        if (b < 32 || b > 126) c = ' ';
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    // The order matters: a name that contains another must come before it. "SPHERICAL" is part of
    // "HEMISPHERICAL", which is part of "INVHEMISPHERICAL"; with the short one first, the longer
    // ones would never be found.
    static constexpr std::array<std::string_view, 9> BY_TEXT = {
        "INVHEMISPHERICAL", "HEMISPHERICAL", "INVSPHERICAL", "SPHERICAL", "INVCURVED",
        "CURVED",           "INVCYLINDER",   "CYLINDER",     "LINEAR"};
    for (std::string_view name : BY_TEXT)
        if (text.find(name) != std::string::npos) return std::string(name);
    static constexpr std::array<std::string_view, 9> BY_NUMBER = {
        "LINEAR", "CYLINDER",     "INVCYLINDER",      "SPHERICAL", "HEMISPHERICAL",
        "CURVED", "INVSPHERICAL", "INVHEMISPHERICAL", "INVCURVED"};
    const auto& data = record->raw_data;
    if (data.size() >= 4) {
        // The number is little-endian: bytes 125, 0, 0, 0 make 125, which selects entry 2,
        // "INVCYLINDER". The range check keeps the index within the nine entries, 0 to 8.
        const std::uint32_t n =
            static_cast<std::uint32_t>(data[0]) | (static_cast<std::uint32_t>(data[1]) << 8) |
            (static_cast<std::uint32_t>(data[2]) << 16) | (static_cast<std::uint32_t>(data[3]) << 24);
        if (n >= 123 && n <= 131) return std::string(BY_NUMBER[n - 123]);
    }
    return "LINEAR";
}

}  // namespace

void apply_hatch_gradient_xdata(Document& document) {
    struct Update {
        Handle handle;
        std::uint8_t first;
        std::uint8_t second;
        std::string name;
    };
    std::vector<Update> updates;
    for (const EntityNode& node : document.entities) {
        const auto* hatch = std::get_if<Hatch>(&node->as_variant());
        // Only a solid-filled hatch without a gradient qualifies.
        if (!hatch || hatch->gradient || !hatch->solid_fill) continue;
        if (hatch->common.extras->extended_data.empty()) continue;
        const ExtendedData data = hatch->common.extras->extended_data.unpack();
        const auto first = first_int16_low_byte(application_named(data, "GradientColor1ACI"));
        const auto second = first_int16_low_byte(application_named(data, "GradientColor2ACI"));
        // Both colours and an extension dictionary are required; with one of them missing the
        // hatch stays a plain solid fill.
        if (!second || !first || !hatch->common.extras->rare->xdictionary) continue;
        const DocObject* object = document.objects.find(*hatch->common.extras->rare->xdictionary);
        const auto* dictionary = object ? std::get_if<Dictionary>(object) : nullptr;
        if (!dictionary) continue;
        for (const auto& [name, handle] : dictionary->entries) {
            // 19 is the length of "ACAD_XREC_ROUNDTRIP", so an entry name with anything after that
            // prefix matches as well.
            if (name.size() < 19 ||
                !equals_ascii_case(std::string_view(name).substr(0, 19), "ACAD_XREC_ROUNDTRIP"))
                continue;
            updates.push_back(
                Update{hatch->common.handle, *first, *second, gradient_name_of(document, handle)});
            // Only the first matching entry counts, which keeps it to one update per hatch.
            break;
        }
    }
    for (Update& update : updates) {
        Entity* entity = entity_by_handle_mut(document, update.handle);
        auto* hatch = entity ? std::get_if<Hatch>(&entity->as_variant()) : nullptr;
        if (!hatch) continue;
        hatch->gradient = true;
        HatchDetails& details = hatch->details.edit();
        // Equal colour numbers mark a single-colour gradient; two stops, at 0.0 and 1.0, are
        // written in either case.
        details.single_color_gradient = update.first == update.second;
        details.gradient_colors = {HatchGradientColor{0.0, color_of_number(update.first)},
                                   HatchGradientColor{1.0, color_of_number(update.second)}};
        details.gradient_name = std::move(update.name);
    }
}

// Reads the fill as pairs, a group number followed by its value, found between the two marker
// texts in the "ACAD" application.
void apply_mtext_background_xdata(Document& document) {
    struct Update {
        Handle handle;
        double scale;
        EntityColor color;
        std::uint32_t flags;
        std::uint32_t transparency;
    };
    std::vector<Update> updates;
    for (const EntityNode& node : document.entities) {
        const auto* mtext = std::get_if<MText>(&node->as_variant());
        if (!mtext || mtext->background_flags != 0) continue;
        if (mtext->common.extras->extended_data.empty()) continue;
        const ExtendedData data = mtext->common.extras->extended_data.unpack();
        const XDataApplication* acad = nullptr;
        for (const XDataApplication& application : data.applications)
            if (equals_ascii_case(application.name, "ACAD")) {
                acad = &application;
                break;
            }
        if (!acad || acad->items.empty()) continue;
        const auto& items = acad->items;
        std::size_t at = 0;
        // Leaves `at` on the opening marker, or at `items.size()` when there is none.
        while (at < items.size()) {
            const std::string* text = text_of(items[at]);
            if (text && *text == "ACAD_MTEXT_BBRT") break;
            ++at;
        }
        // At least one whole pair must follow the marker: with the marker at 3, six items are
        // enough and five are not. The first test also keeps the unsigned subtraction from
        // wrapping.
        if (at >= items.size() || items.size() - at - 1 < 2) continue;
        // These defaults stand for each group the data leaves out.
        Update update{mtext->common.handle, 1.0, EntityColor::by_layer(), 0, 0};
        // `i` moves by two only when two items are left, so it never passes the end and the
        // subtraction cannot wrap. A missing closing marker just lets the loop run to the end of
        // the items.
        for (std::size_t i = at + 1; items.size() - i >= 2;) {
            const XDataItem& item = items[i];
            if (const std::string* text = text_of(item); text && *text == "ACAD_MTEXT_BERT") break;
            // An item that cannot be a group number is stepped over singly, so the reading falls
            // back into step at the next Int16.
            if (item.kind != XDataItemKind::Int16) {
                ++i;
                continue;
            }
            const std::int16_t group = std::get<std::int16_t>(item.value);
            const XDataItem& value = items[i + 1];
            // A value counts only when its kind fits its group: Int16 46 with Real 1.5 sets the
            // scale to 1.5, while 46 with an Int32 changes nothing. Such a pair is still consumed
            // whole.
            if (group == 46 && value.kind == XDataItemKind::Real) {
                update.scale = std::get<double>(value.value);
            } else if (value.kind == XDataItemKind::Int32) {
                const auto v = static_cast<std::uint32_t>(std::get<std::int32_t>(value.value));
                if (group == 64) update.color = color_of_word(v);
                if (group == 91) update.flags = v;
                if (group == 442) update.transparency = v;
            }
            i += 2;
        }
        // Without non-zero flags the scale, colour and transparency found are dropped and the
        // entity stays untouched.
        if (update.flags != 0) updates.push_back(update);
    }
    for (const Update& update : updates) {
        Entity* entity = entity_by_handle_mut(document, update.handle);
        auto* mtext = entity ? std::get_if<MText>(&entity->as_variant()) : nullptr;
        if (!mtext) continue;
        mtext->frame->background_scale = update.scale;
        mtext->background_color = update.color;
        mtext->background_flags = update.flags;
        mtext->background_transparency = update.transparency;
    }
}

}  // namespace cad
