// Proxy objects, objects of unknown names, and sort-entities tables.

#include <algorithm>
#include <string>
#include <vector>

#include "core/dxf/objects/dxf_group_values.h"
#include "core/dxf/objects/dxf_object_readers.h"
#include "core/model/sort_entities_table.h"

namespace cad {

namespace {

// Both class numbers start at this value, and a 90 or 91 that does not parse as a 32-bit integer
// puts it back.
constexpr std::int32_t NO_PROXY_CLASS = 499;

}  // namespace

// The loop only gathers values as their pairs come. Two fields depend on several codes and are
// settled after it: the bit count, which needs the final size of the data, and the drawing format,
// which is either built from version and maintenance release or split into them.
Result<ProxyObject> dxf_read_object_proxy(DxfPairReader& reader) {
    ProxyObject proxy;
    proxy.proxy_class_id = NO_PROXY_CLASS;
    proxy.application_class_id = NO_PROXY_CLASS;
    std::string group;  // the open 102 group; empty when none is open
    // A flag of its own, not a test of the owner against 0: a first 330 with a bad handle still
    // counts as the owner, so the next 330 is a reference and does not move up.
    bool owner_taken = false;
    std::int32_t bit_count = 0;
    // The proxy's own values stand in its first subclass (AcDbProxyObject, AcDbZombieObject in
    // older files); the subclasses after it hold the custom object's groups, whose 70, 90 and the
    // like are not the proxy's.
    std::uint32_t subclass_markers = 0;
    auto read = dxf_for_each_record_pair(reader, [&](DxfPair& pair) {
        const std::int32_t code = pair.code;
        // The count stops at 2, which is all the test below needs. Pairs before the first marker
        // (0) and after it (1) are the proxy's own; the second marker itself already turns
        // own_subclass off.
        if (code == 100 && subclass_markers < 2) ++subclass_markers;
        const bool own_subclass = subclass_markers < 2;
        switch (code) {
            case 5:
                // A handle of 0 leaves the field open, so a later code 5 can still fill it; once
                // set, it stays.
                if (proxy.common.handle == 0) proxy.common.handle = dxf_handle_trimmed_or_zero(pair.text);
                break;
            case 70: {
                if (!own_subclass) break;
                const auto v = pair.number.as_i16();
                proxy.custom_data_is_dxf = v && *v != 0;
                break;
            }
            case 71:
            case 95:
            case 97:
            case 90:
            case 91:
            case 93: {
                if (!own_subclass) break;
                const auto v = pair.number.as_i32();
                if (code == 71) proxy.version = v.value_or(0);
                if (code == 95) proxy.drawing_format = v.value_or(0);
                if (code == 97) proxy.maintenance_release = v.value_or(0);
                if (code == 90) proxy.proxy_class_id = v.value_or(NO_PROXY_CLASS);
                if (code == 91) proxy.application_class_id = v.value_or(NO_PROXY_CLASS);
                // Negative and unreadable counts become 0 here, so the widening to unsigned after
                // the loop cannot turn them into huge values.
                if (code == 93) bit_count = v && *v > 0 ? *v : 0;
                break;
            }
            case 102:
                group = pair.text;
                break;
            case 310:
                if (own_subclass) dxf_decode_hex_bytes(proxy.data, pair.text);
                break;
            case 330:
                // The length is compared before the text: "{ACAD_REACTORS" has 14 characters. A
                // 330 inside some other open group matches neither branch and is dropped.
                if (group.size() == 14) {
                    if (group == "{ACAD_REACTORS")
                        proxy.common.reactors.push_back(dxf_handle_trimmed_or_zero(pair.text));
                } else if (group.empty()) {
                    const Handle handle = dxf_handle_trimmed_or_zero(pair.text);
                    if (!owner_taken) {
                        owner_taken = true;
                        proxy.common.owner = handle;
                    } else {
                        // The number beside the handle records the code it came from: 1 for 330, 2
                        // for 340, 3 for 350 and 4 for 360.
                        proxy.object_references.emplace_back(handle, 1);
                    }
                }
                break;
            case 340:
            case 350:
                if (group.empty()) {
                    proxy.object_references.emplace_back(dxf_handle_trimmed_or_zero(pair.text),
                                                         code == 340 ? 2 : 3);
                }
                break;
            case 360:
                if (group.size() == 17) {
                    if (group == "{ACAD_XDICTIONARY")
                        proxy.common.xdictionary = dxf_handle_trimmed_or_zero(pair.text);
                } else if (group.empty()) {
                    proxy.object_references.emplace_back(dxf_handle_trimmed_or_zero(pair.text), 4);
                }
                break;
            default:
                break;
        }
        // This runs after the switch because the 102 case has just stored the closing "}" as the
        // group text. Clearing it makes group.empty() true again for the pairs that follow.
        if (group.size() == 1 && group[0] == '}') group.clear();
    });
    if (!read) return std::move(read).error();
    // The bit count never exceeds the bits of the bytes present.
    const std::uint64_t available = static_cast<std::uint64_t>(proxy.data.size()) * 8;
    // With 10 bytes of data, 80 bits are available: an announced 75 stays 75 and an announced 100
    // becomes 80.
    proxy.data_bit_count =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(bit_count), available));
    // A version or maintenance release other than 0 wins over code 95, and the drawing format is
    // rebuilt from them: version 33 and release 29 give 33 + 29 * 65536 = 1900577.
    if (proxy.version != 0 || proxy.maintenance_release != 0) {
        const auto low = static_cast<std::uint32_t>(proxy.version) & 0xFFFFU;
        const auto high = static_cast<std::uint32_t>(proxy.maintenance_release) << 16;
        proxy.drawing_format = static_cast<std::int32_t>(low | high);
    } else {
        // The reverse split when neither was given: 1900577 yields version 33 from the low 16 bits
        // and release 29 from the bits above.
        proxy.version = static_cast<std::int32_t>(static_cast<std::uint32_t>(proxy.drawing_format) & 0xFFFFU);
        proxy.maintenance_release = proxy.drawing_format >> 16;
    }
    return proxy;
}

// Handle and owner are taken out; the other pairs are kept in file order with their text moved,
// not copied, so the pair's text must not be used after the lambda stores it.
Result<Unknown> dxf_read_object_unknown(DxfPairReader& reader, std::string_view name) {
    Unknown object;
    object.type_name = std::string(name);
    auto read = dxf_for_each_record_pair(reader, [&](DxfPair& pair) {
        if (pair.code == 5) {
            dxf_take_handle(object.common.handle, pair);
            return;
        }
        // An unreadable owner leaves 0, so the next 330 is tried. Once an owner is set, later 330
        // pairs are kept as raw pairs.
        if (pair.code == 330 && object.common.owner == 0) {
            object.common.owner = dxf_handle_as_read(pair.text).value_or(0);
            return;
        }
        // The list is created by the first pair worth keeping, so an object with nothing but a
        // handle and an owner has no list at all, not an empty one.
        if (!object.raw_pairs) object.raw_pairs.emplace();
        object.raw_pairs->emplace_back(pair.code, std::move(pair.text));
    });
    if (!read) return std::move(read).error();
    return object;
}

// The pair rules live in sort_entities_dxf_pair; this reader supplies the table and the state that
// must last from one pair to the next.
Result<SortEntitiesTable> dxf_read_object_sortentstable(DxfPairReader& reader, std::uint8_t version) {
    SortEntitiesTable table = new_sort_entities_table();
    // Here the list exists before the first pair is read, unlike that of an unknown object.
    table.raw_pairs.emplace();
    SortEntitiesDxfState state;
    auto read = dxf_for_each_record_pair(
        reader, [&](DxfPair& pair) { sort_entities_dxf_pair(table, state, pair.code, pair.text); });
    if (!read) return std::move(read).error();
    // The version is the caller's argument and is written after the pairs, so it is the value that
    // stands.
    table.drawing_version = version;
    return table;
}

}  // namespace cad
