/*
 * Turns the raw extended-data blocks of DWG records into typed items and derives two document-wide
 * results from the decoded records. For entities, the names of applications and layers are
 * gathered once after the table pass, then handed to the decoding of each entity's blocks, which
 * appends the finished entries to that entity. Both the full decoder and the annotative scan walk
 * a block the same way: take a code byte, ask for the size of its item, check that it fits, then
 * read or skip it. The annotative marking and the modeler-entity list read the document itself, so
 * they run after the decoded records have been committed to it.
 */
#include "core/dwg/dwg_build_xdata.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <iterator>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "core/dwg/dwg_document_builder.h"
#include "core/dwg/object_reader/record_dispatch.h"
#include "core/model/versions.h"
#include "core/platform/text_codecs.h"

namespace cad {

namespace {

// A cursor over the bytes of one block. Every read checks the remaining length first, so a
// block's stated lengths never reach past its end.
class XDataByteCursor {
public:
    // Holds a view, not a copy, so the block's bytes must outlive the cursor.
    explicit XDataByteCursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool at_end() const { return position_ == bytes_.size(); }
    // Subtracts instead of adding `count` to the position, so a huge count cannot wrap around. The
    // reads below do not test the length themselves: the caller must have asked this, or `at_end`,
    // first.
    bool has(std::size_t count) const { return bytes_.size() - position_ >= count; }
    std::uint8_t byte() { return bytes_[position_++]; }
    std::span<const std::uint8_t> take(std::size_t count) {
        const auto out = bytes_.subspan(position_, count);
        position_ += count;
        return out;
    }
    // The first byte is the lowest: 34 12 gives 0x1234. `count` must be at most 8, since a ninth
    // byte would be shifted by 64 bits, which is undefined.
    std::uint64_t little_endian(std::size_t count) {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < count; ++i)
            value |= static_cast<std::uint64_t>(bytes_[position_ + i]) << (8 * i);
        position_ += count;
        return value;
    }
    // Building the integer first makes the result independent of the host's byte order.
    double real() { return std::bit_cast<double>(little_endian(8)); }
    // A handle's eight bytes, most significant first.
    std::uint64_t big_endian_handle() {
        // Each step moves the earlier bytes up by eight bits: six zero bytes followed by 01 2A
        // give 0x12A.
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < 8; ++i)
            value = (value << 8) | bytes_[position_ + i];
        position_ += 8;
        return value;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

// The data size of the item behind `code` at the cursor (the code byte already taken), its length
// bytes included; nothing for an unknown code or length bytes past the end.
std::optional<std::size_t> xdata_item_data_size(XDataByteCursor cursor, std::uint8_t code, bool utf16) {
    // The cursor is passed by value, so reading length bytes here does not move the caller's; the
    // caller meets the same length bytes again when it decodes or skips the item.
    switch (code) {
        case 0:
            if (utf16) {
                if (!cursor.has(2)) return std::nullopt;
                // The count is in 16-bit units, not bytes: 5 units make an item of 2 + 10 = 12
                // bytes.
                return 2 + 2 * static_cast<std::size_t>(cursor.little_endian(2));
            }
            if (!cursor.has(1)) return std::nullopt;
            // One length byte, two code page bytes, then the text: a length of 5 gives 8. Only the
            // length byte is checked here; the caller's check of the whole size covers the rest.
            return 3 + static_cast<std::size_t>(cursor.byte());
        case 2:
            return 1;
        case 3:
        case 5:
            return 8;
        case 4:
            if (!cursor.has(1)) return std::nullopt;
            // A length of 4 gives 5, the length byte included.
            return 1 + static_cast<std::size_t>(cursor.byte());
        case 10:
        case 11:
        case 12:
        case 13:
            // Three reals of eight bytes each.
            return 24;
        case 40:
        case 41:
        case 42:
            return 8;
        case 70:
            return 2;
        case 71:
            return 4;
        default:
            return std::nullopt;
    }
}

// A byte order mark at the start overrides the stated code page and is cut off before decoding;
// text without one is decoded by the code page.
std::string xdata_string_of(std::span<const std::uint8_t> bytes, platform::TextEncoding code_page) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF")
        return platform::decode_to_utf8(platform::TextEncoding::Utf8, text.substr(3));
    if (text.size() >= 2 && text.substr(0, 2) == "\xFF\xFE")
        return platform::decode_to_utf8(platform::TextEncoding::Utf16Le, text.substr(2));
    if (text.size() >= 2 && text.substr(0, 2) == "\xFE\xFF")
        return platform::decode_to_utf8(platform::TextEncoding::Utf16Be, text.substr(2));
    return platform::decode_to_utf8(code_page, text);
}

// The items of one block, or nothing when the block is malformed.
std::optional<std::vector<XDataItem>> decode_xdata_items(std::span<const std::uint8_t> bytes,
                                                         const HandleMap<std::string>& layer_names,
                                                         bool utf16) {
    std::vector<XDataItem> items;
    XDataByteCursor cursor(bytes);
    // An empty block never enters the loop and yields an empty list, not a failure, so its
    // application still gets an entry.
    while (!cursor.at_end()) {
        const std::uint8_t code = cursor.byte();
        const auto size = xdata_item_data_size(cursor, code, utf16);
        // This one check covers every read in the cases below, which is why they have none of
        // their own. A failure also discards the items decoded so far.
        if (!size || !cursor.has(*size)) return std::nullopt;
        switch (code) {
            case 0: {
                if (utf16) {
                    const auto units = static_cast<std::size_t>(cursor.little_endian(2));
                    const auto data = cursor.take(2 * units);
                    items.push_back(XDataItem::text(
                        XDataItemKind::Text,
                        platform::decode_to_utf8(
                            platform::TextEncoding::Utf16Le,
                            std::string_view(reinterpret_cast<const char*>(data.data()), data.size()))));
                } else {
                    // Length and code page are read in statements of their own, ahead of the text,
                    // because the order in which call arguments are evaluated is not fixed and
                    // each read moves the cursor.
                    const std::size_t length = cursor.byte();
                    const auto page = static_cast<std::uint16_t>(cursor.little_endian(2));
                    items.push_back(
                        XDataItem::text(XDataItemKind::Text,
                                        xdata_string_of(cursor.take(length), code_page_by_dwg_index(page))));
                }
                break;
            }
            case 2:
                // A byte of 1 closes a group; every other value opens one.
                items.push_back(
                    XDataItem::text(XDataItemKind::ControlString, cursor.byte() == 1 ? "}" : "{"));
                break;
            case 3: {
                const Handle layer = cursor.big_endian_handle();
                const auto found = layer_names.find(layer);
                // A layer handle without a name still yields an item, with an empty name, so the
                // items after it keep their places.
                items.push_back(XDataItem::text(XDataItemKind::LayerName,
                                                found == layer_names.end() ? std::string() : found->second));
                break;
            }
            case 4: {
                const std::size_t length = cursor.byte();
                const auto data = cursor.take(length);
                items.push_back(XDataItem::binary(std::vector<std::uint8_t>(data.begin(), data.end())));
                break;
            }
            case 5:
                items.push_back(XDataItem::handle(cursor.big_endian_handle()));
                break;
            case 10:
            case 11:
            case 12:
            case 13: {
                // Indexed by code - 10, so the order must follow the codes: 12 picks entry 2,
                // WorldDisplacement.
                static constexpr XDataItemKind KINDS[] = {XDataItemKind::Point, XDataItemKind::WorldPosition,
                                                          XDataItemKind::WorldDisplacement,
                                                          XDataItemKind::WorldDirection};
                // Named values fix the order x, y, z; reading inside the call could swap the
                // coordinates.
                const double x = cursor.real();
                const double y = cursor.real();
                const double z = cursor.real();
                items.push_back(XDataItem::point(KINDS[code - 10], x, y, z));
                break;
            }
            case 40:
            case 41:
            case 42: {
                // Indexed by code - 40: 41 picks entry 1, Distance.
                static constexpr XDataItemKind KINDS[] = {XDataItemKind::Real, XDataItemKind::Distance,
                                                          XDataItemKind::ScaleFactor};
                items.push_back(XDataItem::real(KINDS[code - 40], cursor.real()));
                break;
            }
            case 70:
                // The cast restores the sign: FF FF becomes -1.
                items.push_back(XDataItem::int16(static_cast<std::int16_t>(cursor.little_endian(2))));
                break;
            case 71:
                items.push_back(XDataItem::int32(static_cast<std::int32_t>(cursor.little_endian(4))));
                break;
            // Unknown codes have already returned at the size check, so this is reached only if a
            // code is given a size there but no case here.
            default:
                return std::nullopt;
        }
    }
    return items;
}

// The value of the last 16-bit item of a block whose items walk to its last byte; nothing when
// the walk fails or meets no such item.
std::optional<std::int16_t> annotative_value_of(std::span<const std::uint8_t> bytes, bool utf16) {
    std::optional<std::int16_t> value;
    XDataByteCursor cursor(bytes);
    while (!cursor.at_end()) {
        const std::uint8_t code = cursor.byte();
        const auto size = xdata_item_data_size(cursor, code, utf16);
        // A bad item late in the block also discards a value found before it.
        if (!size || !cursor.has(*size)) return std::nullopt;
        // Other items are skipped whole: the cursor still stands before their length bytes, which
        // the size includes.
        if (code == 70) {
            value = static_cast<std::int16_t>(cursor.little_endian(2));
        } else {
            (void)cursor.take(*size);
        }
    }
    return value;
}

bool xdata_holds_application(const ExtendedData& data, std::string_view name) {
    return std::any_of(data.applications.begin(), data.applications.end(),
                       [&](const XDataApplication& application) { return application.name == name; });
}

}  // namespace

std::optional<XDataApplication> dwg_decode_object_xdata(const RawXDataBlock& block,
                                                        const HandleMap<std::string>& application_names,
                                                        const HandleMap<std::string>& layer_names, bool utf16,
                                                        const ExtendedData& existing) {
    const auto name = application_names.find(block.application);
    // Both tests come before the decoding, so a block that would be dropped anyway costs no walk.
    if (name == application_names.end() || xdata_holds_application(existing, name->second))
        return std::nullopt;
    auto items = decode_xdata_items(block.bytes, layer_names, utf16);
    if (!items) return std::nullopt;
    return XDataApplication{name->second, std::move(*items)};
}

void dwg_mark_annotative_styles(Document& document, bool utf16) {
    const AppIdRecord* application = app_id_record_by_name(document.app_ids, "AcadAnnotative");
    if (!application) return;
    // Raw blocks name their application by handle, so the name is resolved once and handles are
    // compared from here on.
    const Handle wanted = application->handle;
    HandleMap<bool> flags;
    for (const auto& [handle, blocks] : document.object_xdata) {
        // Only the first block of the application counts, even if its walk fails and a later one
        // would succeed.
        const auto block = std::find_if(blocks.begin(), blocks.end(),
                                        [&](const RawXDataBlock& b) { return b.application == wanted; });
        if (block == blocks.end()) continue;
        // A stored false differs from a missing entry: false clears a style's flag, while a
        // missing entry leaves it alone. Handles of objects that are not styles may land here too;
        // the loops below never look them up.
        if (const auto value = annotative_value_of(block->bytes, utf16)) flags[handle] = *value != 0;
    }
    if (flags.empty()) return;
    for (std::size_t i = 0; i < document.text_styles.size(); ++i)
        if (const auto found = flags.find(document.text_styles.at(i).handle); found != flags.end())
            document.text_styles.at_mut_same_handle(i).annotative = found->second;
    for (std::size_t i = 0; i < document.dim_styles.size(); ++i)
        if (const auto found = flags.find(document.dim_styles.at(i).handle); found != flags.end())
            document.dim_styles.at_mut_same_handle(i).annotative = found->second;
}

// The names are copied, so decoding on the pool can read them while a commit changes the document.
DwgXDataNames dwg_xdata_names(const Document& document, bool utf16) {
    DwgXDataNames names;
    names.utf16 = utf16;
    for (const auto& entry : document.app_ids)
        names.applications[entry.record.handle] = entry.record.name;
    // Without application names no block can be decoded, so the layers are not gathered;
    // `dwg_decode_entity_xdata` returns early on the same condition.
    if (names.applications.empty()) return names;
    for (const auto& entry : document.layers)
        names.layers[entry.record.handle] = entry.record.name;
    return names;
}

void dwg_decode_entity_xdata(EntityCommon& common, std::span<const RawXDataBlock> blocks,
                             const DwgXDataNames& names) {
    if (blocks.empty() || names.applications.empty()) return;
    // A fault leaves the entity as it was: the packed form is built whole before it replaces the
    // entity's, and an entity that gains nothing is not given an extras box.
    try {
        dwg_run_fault_hook(DwgFaultPoint::ExtendedData, common.handle);
        // The const access reads the extras without creating a box for them; the mutable access
        // comes only at the end, once there is something to store.
        ExtendedData data = std::as_const(common).extras->extended_data.unpack();
        std::vector<XDataApplication> decoded;
        decoded.reserve(blocks.size());
        for (const RawXDataBlock& block : blocks)
            if (auto entry =
                    dwg_decode_object_xdata(block, names.applications, names.layers, names.utf16, data))
                decoded.push_back(std::move(*entry));
        if (decoded.empty()) return;
        // `data` grows only after the loop, so each block is checked against the entries the
        // entity had before this call, not against its neighbours: two blocks of one new
        // application both add an entry.
        data.applications.insert(data.applications.end(), std::make_move_iterator(decoded.begin()),
                                 std::make_move_iterator(decoded.end()));
        PackedExtendedData packed(data);
        common.extras->extended_data = std::move(packed);
    } catch (const std::exception&) {
    }
}

void dwg_list_acis_entities(Document& document) {
    std::vector<Handle> handles;
    for (const EntityNode& node : document.entities) {
        // In the default case `continue` goes on to the next entity, while `break` only leaves the
        // switch and leads to the flag test.
        switch (node->kind()) {
            case EntityKind::Solid3D:
            case EntityKind::Region:
            case EntityKind::Body:
            case EntityKind::Surface:
                break;
            default:
                continue;
        }
        const EntityCommon& common = entity_common_of(*node);
        if (common.has_ds_data) handles.push_back(common.handle);
    }
    // Entities stand in commit order, with polylines added last, so the handles need sorting.
    // Repeated handles are kept.
    std::sort(handles.begin(), handles.end());
    document.acis_entity_handles = std::move(handles);
}

}  // namespace cad
