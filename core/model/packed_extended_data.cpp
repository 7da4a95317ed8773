#include "core/model/packed_extended_data.h"

#include <cstring>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace cad {

// The block: the payload's length, then the payload. The payload: the number of applications,
// each application (its name's length and bytes, its item count, its items' length in bytes, its
// items), then the number of numbered texts and each text (its number, its length and bytes).
// An item: its kind times 8 plus the index of the value it holds, then the value: a length and
// the bytes for a text or binary data, the number for a handle, the bytes of the three doubles,
// the double or the integer. Counts, lengths, kinds and handles are written in 7-bit groups,
// least significant first, the top bit set on all groups but the last: most take one byte.
//
// Only this file writes blocks, so the reading side trusts their layout.

namespace {

constexpr unsigned VALUE_INDEX_BITS = 3;
static_assert(std::variant_size_v<XDataItem::Value> <= (1u << VALUE_INDEX_BITS));

// Counts the bytes a write would take.
struct ByteCounter {
    std::size_t size = 0;
    void bytes(const void*, std::size_t n) { size += n; }
    void byte(std::uint8_t) { ++size; }
};

// Writes into a block already the right size.
struct ByteWriter {
    std::uint8_t* at;
    void bytes(const void* from, std::size_t n) {
        if (n != 0) std::memcpy(at, from, n);
        at += n;
    }
    void byte(std::uint8_t b) { *at++ = b; }
};

template <class Sink>
void put_number(Sink& sink, std::uint64_t v) {
    while (v >= 0x80) {
        sink.byte(static_cast<std::uint8_t>(v | 0x80));
        v >>= 7;
    }
    sink.byte(static_cast<std::uint8_t>(v));
}

template <class Sink>
void put_text(Sink& sink, const void* data, std::size_t size) {
    put_number(sink, size);
    sink.bytes(data, size);
}

template <class Sink, class T>
void put_raw(Sink& sink, const T& value) {
    sink.bytes(&value, sizeof value);
}

template <class Sink>
void put_item(Sink& sink, const XDataItem& item) {
    put_number(sink, (std::uint64_t{static_cast<std::uint16_t>(item.kind)} << VALUE_INDEX_BITS) |
                         item.value.index());
    std::visit(
        [&](const auto& value) {
            using T = std::remove_cvref_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::vector<std::uint8_t>>) {
                put_text(sink, value.data(), value.size());
            } else if constexpr (std::is_same_v<T, Handle>) {
                put_number(sink, value);
            } else {
                put_raw(sink, value);
            }
        },
        item.value);
}

template <class Sink>
void put_items(Sink& sink, const std::vector<XDataItem>& items) {
    for (const XDataItem& item : items)
        put_item(sink, item);
}

template <class Sink>
void put_payload(Sink& sink, const ExtendedData& data) {
    put_number(sink, data.applications.size());
    for (const XDataApplication& application : data.applications) {
        put_text(sink, application.name.data(), application.name.size());
        put_number(sink, application.items.size());
        ByteCounter items;
        put_items(items, application.items);
        put_number(sink, items.size);
        put_items(sink, application.items);
    }
    put_number(sink, data.raw_entries.size());
    for (const auto& [number, text] : data.raw_entries) {
        put_number(sink, number);
        put_text(sink, text.data(), text.size());
    }
}

std::uint64_t take_number(const std::uint8_t*& at) {
    std::uint64_t v = 0;
    for (unsigned shift = 0;; shift += 7) {
        const std::uint8_t b = *at++;
        v |= std::uint64_t{b & 0x7Fu} << shift;
        if ((b & 0x80) == 0) return v;
    }
}

std::string_view take_text(const std::uint8_t*& at) {
    const auto size = static_cast<std::size_t>(take_number(at));
    const std::string_view text(reinterpret_cast<const char*>(at), size);
    at += size;
    return text;
}

template <class T>
T take_raw(const std::uint8_t*& at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    at += sizeof value;
    return value;
}

// Reads the item at `at` and moves past it; with `keep` false only moves past it.
XDataItem take_item(const std::uint8_t*& at, bool keep) {
    const std::uint64_t head = take_number(at);
    const auto kind = static_cast<XDataItemKind>(head >> VALUE_INDEX_BITS);
    switch (head & ((1u << VALUE_INDEX_BITS) - 1)) {
        case 0: {
            const std::string_view text = take_text(at);
            return keep ? XDataItem::text(kind, std::string(text)) : XDataItem{};
        }
        case 1: {
            const std::string_view bytes = take_text(at);
            if (!keep) return {};
            return {kind, XDataItem::Value{std::in_place_index<1>, bytes.begin(), bytes.end()}};
        }
        case 2:
            return {kind, XDataItem::Value{std::in_place_index<2>, take_number(at)}};
        case 3:
            return {kind, XDataItem::Value{std::in_place_index<3>, take_raw<XDataTriple>(at)}};
        case 4:
            return {kind, XDataItem::Value{std::in_place_index<4>, take_raw<double>(at)}};
        case 5:
            return {kind, XDataItem::Value{std::in_place_index<5>, take_raw<std::int16_t>(at)}};
        default:
            return {kind, XDataItem::Value{std::in_place_index<6>, take_raw<std::int32_t>(at)}};
    }
}

// Reads the application at `at` and moves past it.
XDataApplicationView take_application(const std::uint8_t*& at) {
    XDataApplicationView view;
    view.name = take_text(at);
    const auto count = static_cast<std::size_t>(take_number(at));
    const auto length = static_cast<std::size_t>(take_number(at));
    view.items = XDataItemRange(at, count);
    at += length;
    return view;
}

// The payload of a block and its length.
std::pair<const std::uint8_t*, std::size_t> payload_of(const std::uint8_t* block) {
    const std::uint8_t* at = block;
    const auto size = static_cast<std::size_t>(take_number(at));
    return {at, size};
}

std::size_t block_size(const std::uint8_t* block) {
    const auto [payload, size] = payload_of(block);
    return static_cast<std::size_t>(payload - block) + size;
}

std::unique_ptr<std::uint8_t[]> new_block(std::size_t size) {
    return std::unique_ptr<std::uint8_t[]>(new std::uint8_t[size]);
}

}  // namespace

namespace {

// Reads the value at `at` and moves past it; with `keep` false it may only move past it.
XDataItem take_packed(const std::uint8_t*& at, bool keep, const XDataItem*) {
    return take_item(at, keep);
}
XDataApplicationView take_packed(const std::uint8_t*& at, bool, const XDataApplicationView*) {
    return take_application(at);
}

}  // namespace

template <class Value>
Value PackedRange<Value>::iterator::operator*() const {
    const std::uint8_t* at = at_;
    return take_packed(at, true, static_cast<const Value*>(nullptr));
}

template <class Value>
typename PackedRange<Value>::iterator& PackedRange<Value>::iterator::operator++() {
    take_packed(at_, false, static_cast<const Value*>(nullptr));
    --left_;
    return *this;
}

template class PackedRange<XDataItem>;
template class PackedRange<XDataApplicationView>;

PackedExtendedData::PackedExtendedData(const ExtendedData& data) {
    if (data.empty()) return;
    ByteCounter payload;
    put_payload(payload, data);
    ByteCounter prefix;
    put_number(prefix, payload.size);
    bytes_ = new_block(prefix.size + payload.size);
    ByteWriter writer{bytes_.get()};
    put_number(writer, payload.size);
    put_payload(writer, data);
}

PackedExtendedData::PackedExtendedData(const PackedExtendedData& other) {
    if (other.empty()) return;
    const std::size_t size = block_size(other.bytes_.get());
    bytes_ = new_block(size);
    std::memcpy(bytes_.get(), other.bytes_.get(), size);
}

PackedExtendedData& PackedExtendedData::operator=(const PackedExtendedData& other) {
    if (this != &other) *this = PackedExtendedData(other);
    return *this;
}

XDataApplicationRange PackedExtendedData::applications() const {
    if (empty()) return {};
    const std::uint8_t* at = payload_of(bytes_.get()).first;
    const auto count = static_cast<std::size_t>(take_number(at));
    return {at, count};
}

ExtendedData PackedExtendedData::unpack() const {
    ExtendedData data;
    if (empty()) return data;
    const std::uint8_t* at = payload_of(bytes_.get()).first;
    const auto applications = static_cast<std::size_t>(take_number(at));
    data.applications.reserve(applications);
    for (std::size_t i = 0; i < applications; ++i) {
        const XDataApplicationView view = take_application(at);
        XDataApplication& application = data.applications.emplace_back();
        application.name = std::string(view.name);
        application.items.reserve(view.items.size());
        for (XDataItem item : view.items)
            application.items.push_back(std::move(item));
    }
    const auto texts = static_cast<std::size_t>(take_number(at));
    data.raw_entries.reserve(texts);
    for (std::size_t i = 0; i < texts; ++i) {
        const std::uint64_t number = take_number(at);
        data.raw_entries.emplace_back(number, std::string(take_text(at)));
    }
    return data;
}

std::span<const std::uint8_t> PackedExtendedData::bytes() const {
    if (empty()) return {};
    return {bytes_.get(), block_size(bytes_.get())};
}

bool operator==(const PackedExtendedData& a, const PackedExtendedData& b) {
    const std::span<const std::uint8_t> x = a.bytes();
    const std::span<const std::uint8_t> y = b.bytes();
    if (x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), x.size()) == 0)) return true;
    return a.unpack() == b.unpack();
}

}  // namespace cad
