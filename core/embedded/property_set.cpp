/*
 * Reads an OLE property set stream into an OlePropertySet and writes such a set back to bytes.
 * Parsing goes from the stream header through the section table into each section, which cuts its
 * bytes into values and hands them to the value, vector and dictionary readers. Text needs two
 * passes, because the code page is itself a property of the section: strings are first decoded as
 * 1252 and then again from their stored bytes. Writing runs the other way and fills in sizes and
 * offsets once the bytes they describe exist. Strings that were not edited go back byte for byte,
 * and values that could not be read keep their tag and bytes.
 */
#include "core/embedded/property_set.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/embedded/embedded_bytes.h"
#include "core/embedded/text_pages.h"
#include "core/platform/text_codecs.h"

namespace cad {

namespace {

using embedded_bytes::put_u16;
using embedded_bytes::put_u32;
using embedded_bytes::put_u64;
using embedded_bytes::u16_at;
using embedded_bytes::u32_at;
using embedded_bytes::u64_at;

// A stream that declares more sections than this is rejected as a whole.
constexpr std::uint32_t PROPERTY_MAX_SECTIONS = 64;
// A section that declares more properties than this is rejected, while for vectors and
// dictionaries the limit only cuts the number of elements read.
constexpr std::uint64_t PROPERTY_MAX_COUNT = 1'000'000;
// Under this code page dictionary lengths count two-byte units instead of bytes, and text ends in
// two zero bytes instead of one.
constexpr std::uint16_t PROPERTY_UTF16_CODE_PAGE = 1200;

// The tag stored in front of a value. VT_VECTOR is a flag added to the tag of the elements: 0x101E
// is a vector of VT_LPSTR.
enum : std::uint32_t {
    VT_EMPTY = 0x0000,
    VT_NULL = 0x0001,
    VT_I2 = 0x0002,
    VT_I4 = 0x0003,
    VT_R4 = 0x0004,
    VT_R8 = 0x0005,
    VT_DATE = 0x0007,
    VT_ERROR = 0x000A,
    VT_BOOL = 0x000B,
    VT_UI2 = 0x0012,
    VT_UI4 = 0x0013,
    VT_I8 = 0x0014,
    VT_UI8 = 0x0015,
    VT_LPSTR = 0x001E,
    VT_LPWSTR = 0x001F,
    VT_FILETIME = 0x0040,
    VT_BLOB = 0x0041,
    VT_CF = 0x0047,
    VT_CLSID = 0x0048,
    VT_VECTOR = 0x1000,
};

// Keeps the bytes beside their tag, so that property_value_to_bytes can put both back unchanged.
PropertyValue property_unparsed(std::uint32_t vt, std::span<const std::uint8_t> bytes) {
    return PropertyValue{PropertyUnparsed{vt, split_into_chunks(bytes)}};
}

// Rounds up to a multiple of four: 17 gives 20, and 20 stays 20.
std::uint64_t align4(std::uint64_t n) {
    return (n + 3) & ~std::uint64_t{3};
}

// Alignment is counted from the position `from` in `out`, which must not lie beyond its end.
void pad4(std::vector<std::uint8_t>& out, std::size_t from) {
    while ((out.size() - from) % 4 != 0)
        out.push_back(0);
}

}  // namespace

// Comparing the bits makes a NaN equal to the same NaN, so a set holding one still equals its
// copy; in return 0.0 and -0.0 differ.
bool PropertyR8::operator==(const PropertyR8& other) const {
    return std::bit_cast<std::uint64_t>(value) == std::bit_cast<std::uint64_t>(other.value);
}

bool PropertyVector::operator==(const PropertyVector& other) const {
    return element_type == other.element_type && elements == other.elements;
}

std::string property_set_decode_text(std::span<const std::uint8_t> bytes, std::uint16_t code_page) {
    return embedded_decode_text(bytes, property_set_text_encoding(code_page));
}

// Reads one value whose tag is already taken off and returns it with the bytes it takes up,
// padding not counted. For strings, blobs and clipboard data that length follows the declared
// size, so it can exceed the bytes given; the vector loop then ends. A fixed-size value with too
// few bytes leaves the switch and is kept unparsed.
std::pair<PropertyValue, std::uint64_t> property_set_read_value(std::uint32_t vt,
                                                                std::span<const std::uint8_t> bytes) {
    const std::size_t n = bytes.size();
    switch (vt) {
        case VT_EMPTY:
            return {PropertyValue{PropertyEmpty{}}, 0};
        case VT_NULL:
            return {PropertyValue{PropertyNull{}}, 0};
        case VT_I2:
            if (n >= 2) return {PropertyValue{PropertyI2{static_cast<std::int16_t>(u16_at(bytes, 0))}}, 2};
            break;
        case VT_UI2:
            if (n >= 2) return {PropertyValue{PropertyUI2{u16_at(bytes, 0)}}, 2};
            break;
        case VT_BOOL:
            if (n >= 2) return {PropertyValue{PropertyBool{u16_at(bytes, 0) != 0}}, 2};
            break;
        // Both tags give a PropertyI4, which the writer tags VT_I4; VT_DATE is joined to VT_R8
        // below in the same way.
        case VT_I4:
        case VT_ERROR:
            if (n >= 4) return {PropertyValue{PropertyI4{static_cast<std::int32_t>(u32_at(bytes, 0))}}, 4};
            break;
        case VT_UI4:
            if (n >= 4) return {PropertyValue{PropertyUI4{u32_at(bytes, 0)}}, 4};
            break;
        case VT_R4:
            // The four bytes are kept as stored and not turned into a float, so writing them back
            // cannot alter them.
            if (n >= 4) {
                PropertyR4 value;
                std::copy_n(bytes.begin(), 4, value.bytes.begin());
                return {PropertyValue{value}, 4};
            }
            break;
        case VT_I8:
            if (n >= 8) return {PropertyValue{PropertyI8{static_cast<std::int64_t>(u64_at(bytes, 0))}}, 8};
            break;
        case VT_UI8:
            if (n >= 8) return {PropertyValue{PropertyUI8{u64_at(bytes, 0)}}, 8};
            break;
        case VT_R8:
        case VT_DATE:
            if (n >= 8) return {PropertyValue{PropertyR8{std::bit_cast<double>(u64_at(bytes, 0))}}, 8};
            break;
        case VT_FILETIME:
            if (n >= 8) return {PropertyValue{PropertyFileTime{u64_at(bytes, 0)}}, 8};
            break;
        case VT_CLSID:
            if (n >= 16) {
                PropertyClsid value;
                std::copy_n(bytes.begin(), 16, value.bytes.begin());
                return {PropertyValue{value}, 16};
            }
            break;
        case VT_LPSTR:
            if (n >= 4) {
                const std::uint32_t size = u32_at(bytes, 0);
                // A declared size beyond the input is cut to what is there: size 10 with six bytes
                // left gives six bytes of text, yet a returned length of 14.
                const std::span<const std::uint8_t> raw =
                    bytes.subspan(4, std::min<std::uint64_t>(size, n - 4));
                std::span<const std::uint8_t> text = raw;
                // One terminator is dropped from the text only; `raw` below still holds it, so an
                // unedited string is written with it.
                if (!text.empty() && text.back() == 0) text = text.first(text.size() - 1);
                PropertyLpstr value;
                // 1252 is provisional, as the section's code page may not have been read yet.
                // property_set_redecode replaces this text from `raw`.
                value.text = property_set_decode_text(text, 1252);
                value.text_as_read = value.text;
                value.raw = split_into_chunks(raw);
                return {PropertyValue{std::move(value)}, 4 + std::uint64_t{size}};
            }
            break;
        case VT_LPWSTR:
            if (n >= 4) {
                // The length counts UTF-16 units, not bytes. It is doubled in 64 bits because
                // 0x80000000 doubled in 32 bits would wrap to 0.
                const std::uint32_t length = u32_at(bytes, 0);
                const std::span<const std::uint8_t> units =
                    bytes.subspan(4, std::min<std::uint64_t>(2 * std::uint64_t{length}, n - 4));
                return {PropertyValue{PropertyLpwstr{embedded_bytes::utf16le_to_utf8_until_zero(units)}},
                        4 + 2 * std::uint64_t{length}};
            }
            break;
        // With fewer than four bytes there is no size to read; the result is an empty blob with
        // length 4, not an unparsed value.
        case VT_BLOB: {
            const std::uint32_t size = n >= 4 ? u32_at(bytes, 0) : 0;
            const std::span<const std::uint8_t> data =
                n >= 4 ? bytes.subspan(4, std::min<std::uint64_t>(size, n - 4)) : bytes.first(0);
            return {PropertyValue{PropertyBlob{split_into_chunks(data)}}, 4 + std::uint64_t{size}};
        }
        case VT_CF: {
            // The size covers the four-byte format as well as the data: size 20 means 16 bytes of
            // data and a returned length of 24.
            const std::uint32_t size = n >= 4 ? u32_at(bytes, 0) : 0;
            PropertyClipboardData value;
            value.format = n >= 8 ? static_cast<std::int32_t>(u32_at(bytes, 4)) : 0;
            const std::uint64_t m = n >= 4 ? std::min<std::uint64_t>(size, n - 4) : 0;
            // `m` of at least 4 implies at least eight input bytes, so the data starting at offset
            // 8 ends at m + 4, inside the input.
            if (m >= 4) value.bytes = split_into_chunks(bytes.subspan(8, static_cast<std::size_t>(m - 4)));
            return {PropertyValue{std::move(value)}, 4 + std::uint64_t{size}};
        }
        default:
            break;
    }
    // An unknown tag or a short value claims all the bytes given. Inside a vector it therefore
    // becomes the last element, since nothing tells where the next would start.
    return {property_unparsed(vt, bytes), n};
}

// Reads a value that starts with its tag, whether it is a vector or a single value. Fewer than
// four bytes hold no tag and give an unparsed value with tag 0 and no bytes.
PropertyValue property_set_read_vector(std::span<const std::uint8_t> value) {
    if (value.size() < 4) return property_unparsed(0, {});
    const std::uint32_t vt = u32_at(value, 0);
    // The length is not needed for a single value, because the section has already set where its
    // bytes end.
    if ((vt & VT_VECTOR) == 0) return property_set_read_value(vt, value.subspan(4)).first;
    PropertyVector vector;
    // The mask removes the vector flag and everything above it, so 0x101E leaves 0x001E. An
    // element can therefore not be read as a vector in turn.
    vector.element_type = static_cast<std::uint16_t>(vt & 0x0FFF);
    const std::uint64_t declared = value.size() >= 8 ? u32_at(value, 4) : 0;
    // Every element takes at least four bytes, so the bytes after the count bound the list.
    const std::uint64_t room = value.size() >= 8 ? (value.size() - 8) / 4 : 0;
    // The smallest of the three wins before memory is reserved: 28 bytes leave room for (28 - 8) /
    // 4 = 5 elements, however many are declared.
    const std::uint64_t count = std::min({declared, PROPERTY_MAX_COUNT, room});
    vector.elements.reserve(static_cast<std::size_t>(count));
    std::uint64_t pos = 8;
    // Elements start after the tag and the count. Running out of bytes ends the list early and
    // keeps the elements read so far.
    for (std::uint64_t i = 0; i < count && pos < value.size(); ++i) {
        auto [element, length] =
            property_set_read_value(vector.element_type, value.subspan(static_cast<std::size_t>(pos)));
        vector.elements.push_back(std::move(element));
        // Each element starts on a multiple of four from the start of the value. A VT_LPSTR of
        // size 5 at 8 takes 9 bytes and ends at 17, so the next is read at 20.
        pos = align4(pos + length);
    }
    return PropertyValue{std::move(vector)};
}

// Reads a count followed by entries of identifier, length and name; there is no type tag in front.
// An entry that does not fit ends the reading, and those before it are kept.
PropertyDictionary property_set_read_dictionary(std::span<const std::uint8_t> value,
                                                std::uint16_t code_page) {
    PropertyDictionary dictionary;
    if (value.size() < 4) return dictionary;
    const std::uint64_t count = std::min<std::uint64_t>(u32_at(value, 0), PROPERTY_MAX_COUNT);
    const bool wide = code_page == PROPERTY_UTF16_CODE_PAGE;
    std::uint64_t pos = 4;
    for (std::uint64_t i = 0; i < count; ++i) {
        // The first test must come before the subtraction, which would wrap around when the
        // padding of the last name has moved `pos` past the end.
        if (pos > value.size() || value.size() - pos < 8) break;
        const std::uint32_t id = u32_at(value, static_cast<std::size_t>(pos));
        const std::uint64_t length = u32_at(value, static_cast<std::size_t>(pos + 4));
        // The stored length counts UTF-16 units under code page 1200 and bytes otherwise, so a
        // length of 5 takes 10 or 5 bytes.
        const std::uint64_t name_bytes = wide ? 2 * length : length;
        if (name_bytes > value.size() - pos - 8) break;
        const std::span<const std::uint8_t> name =
            value.subspan(static_cast<std::size_t>(pos + 8), static_cast<std::size_t>(name_bytes));
        const std::string_view view(reinterpret_cast<const char*>(name.data()), name.size());
        // Names under any other code page are taken as UTF-8, which matches
        // property_dictionary_bytes: it writes the bytes of the name as they are.
        std::string text = platform::decode_to_utf8(
            wide ? platform::TextEncoding::Utf16Le : platform::TextEncoding::Utf8, view);
        while (!text.empty() && text.back() == '\0')
            text.pop_back();
        dictionary.entries.push_back(PropertyDictionaryEntry{id, std::move(text)});
        // The padding follows names of both widths: an entry at 4 with a six-byte name ends at 18,
        // and the next starts at 20.
        pos = align4(pos + 8 + name_bytes);
    }
    return dictionary;
}

// Accepts the four integer kinds of 16 and 32 bits. A negative number, one above 65535 or a value
// of another kind gives none, and the section then falls back to 1252.
std::optional<std::uint16_t> property_set_code_page(const PropertyValue& value) {
    if (const auto* v = std::get_if<PropertyI2>(&value.kind))
        return v->value >= 0 ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(v->value))
                             : std::nullopt;
    if (const auto* v = std::get_if<PropertyUI2>(&value.kind)) return v->value;
    if (const auto* v = std::get_if<PropertyI4>(&value.kind)) {
        // As an unsigned number a negative value becomes huge (-1 is 4294967295), so the one
        // comparison below rejects both negative and oversized values.
        const auto u = static_cast<std::uint32_t>(v->value);
        return u < 65536 ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(u)) : std::nullopt;
    }
    if (const auto* v = std::get_if<PropertyUI4>(&value.kind))
        return v->value < 65536 ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(v->value))
                                : std::nullopt;
    return std::nullopt;
}

// Decodes strings anew from `raw`, including those in vectors, and leaves other kinds alone.
// Starting from the stored bytes means the provisional 1252 decoding loses nothing. The as-read
// fields are reset too, so the string counts as unedited; an edit made to `text` before this call
// would be lost.
void property_set_redecode(PropertyValue& value, std::uint16_t code_page) {
    if (auto* text = std::get_if<PropertyLpstr>(&value.kind)) {
        const std::vector<std::uint8_t> raw = join_chunks(text->raw);
        std::span<const std::uint8_t> bytes(raw.data(), raw.size());
        if (code_page == PROPERTY_UTF16_CODE_PAGE) {
            // The terminator is a whole unit here: 41 00 00 00 becomes 41 00. Dropping a single
            // byte would leave half a unit at the end.
            if (bytes.size() >= 2 && bytes[bytes.size() - 1] == 0 && bytes[bytes.size() - 2] == 0)
                bytes = bytes.first(bytes.size() - 2);
        } else if (!bytes.empty() && bytes.back() == 0) {
            bytes = bytes.first(bytes.size() - 1);
        }
        text->text = property_set_decode_text(bytes, code_page);
        text->text_as_read = text->text;
        text->code_page = code_page;
        text->code_page_as_read = code_page;
    } else if (auto* vector = std::get_if<PropertyVector>(&value.kind)) {
        for (PropertyValue& element : vector->elements)
            property_set_redecode(element, code_page);
    }
}

namespace {

// The code page of a section: its first identifier-1 property's, when that names one.
std::uint16_t property_section_code_page(const std::vector<OleProperty>& sorted) {
    // The first property with identifier 1 settles the matter even when its value is unusable. The
    // list need not be sorted: the writer passes properties in the order the set holds them.
    for (const OleProperty& property : sorted) {
        if (property.id != 1) continue;
        return property_set_code_page(property.value).value_or(1252);
    }
    return 1252;
}

// Reads the section at offset `t` of the stream. Values have no stored length, so the identifier
// and offset pairs are sorted by offset to find where each ends, and then by identifier for the
// result. The format identifier is left for the caller to fill in.
std::optional<PropertySection> property_set_parse_section(std::span<const std::uint8_t> stream,
                                                          std::uint64_t t) {
    if (t > stream.size() || stream.size() - t < 4) return std::nullopt;
    const std::uint64_t size = u32_at(stream, static_cast<std::size_t>(t));
    // A section that declares more bytes than the stream holds is cut at the stream's end and
    // still read.
    const std::uint64_t length = std::min<std::uint64_t>(size, stream.size() - t);
    if (length < 8) return std::nullopt;
    const std::span<const std::uint8_t> section =
        stream.subspan(static_cast<std::size_t>(t), static_cast<std::size_t>(length));
    const std::uint64_t count = u32_at(section, 4);
    if (count > PROPERTY_MAX_COUNT) return std::nullopt;
    // The pair table must fit before it is allocated and read: three properties need 8 + 24 = 32
    // bytes.
    if (count > 0 && 8 * count + 8 > length) return std::nullopt;

    struct Pair {
        std::uint32_t id;
        std::uint32_t offset;
    };
    std::vector<Pair> pairs(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < pairs.size(); ++i)
        pairs[i] = Pair{u32_at(section, 8 + 8 * i), u32_at(section, 12 + 8 * i)};
    // When two pairs share an offset, the stable sort keeps their table order; the earlier one
    // gets no bytes and the last one gets the value.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const Pair& a, const Pair& b) { return a.offset < b.offset; });

    struct Placed {
        std::uint32_t id;
        std::span<const std::uint8_t> bytes;
    };
    std::vector<Placed> placed;
    placed.reserve(pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const std::uint64_t start = pairs[i].offset;
        // A value runs to the next offset, the last one to the section's end: offsets 24 and 32 in
        // a section of 48 bytes give 8 and 16 bytes.
        const std::uint64_t end = i + 1 < pairs.size() ? pairs[i + 1].offset : length;
        // An offset beyond the section rejects the section, and with it the whole set.
        if (end < start || end > length) return std::nullopt;
        placed.push_back(Placed{pairs[i].id, section.subspan(static_cast<std::size_t>(start),
                                                             static_cast<std::size_t>(end - start))});
    }
    // Properties come out in ascending identifier order, not in stored order; duplicates are kept,
    // in the order of their offsets.
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed& a, const Placed& b) { return a.id < b.id; });

    PropertySection out;
    out.properties.reserve(placed.size());
    // Identifier 0 gets an empty dictionary for now, as its names cannot be read before the code
    // page is known, and that comes from the properties gathered here.
    for (const Placed& p : placed)
        out.properties.push_back(OleProperty{
            p.id, p.id == 0 ? PropertyValue{PropertyDictionary{}} : property_set_read_vector(p.bytes)});
    const std::uint16_t code_page = property_section_code_page(out.properties);
    // `placed` and `out.properties` were filled in the same order, so one index serves both.
    for (std::size_t i = 0; i < placed.size(); ++i) {
        if (placed[i].id == 0)
            out.properties[i].value = PropertyValue{property_set_read_dictionary(placed[i].bytes, code_page)};
        else
            property_set_redecode(out.properties[i].value, code_page);
    }
    return out;
}

}  // namespace

// The header takes 28 bytes, and each table entry 20: a format identifier of 16 bytes and the
// section's offset from the start of the stream. One unreadable section rejects the set, while a
// count of zero gives a set without sections.
std::optional<OlePropertySet> property_set_parse(std::span<const std::uint8_t> stream) {
    if (stream.size() < 2 || stream[0] != 0xFE || stream[1] != 0xFF || stream.size() < 28)
        return std::nullopt;
    OlePropertySet set;
    set.version = u16_at(stream, 2);
    set.system_identifier = u32_at(stream, 4);
    std::copy_n(stream.begin() + 8, 16, set.clsid.begin());
    const std::uint32_t sections = u32_at(stream, 24);
    if (sections > PROPERTY_MAX_SECTIONS) return std::nullopt;
    for (std::uint32_t j = 0; j < sections; ++j) {
        // Entry `j` ends at 48 + 20 * j, so the second one needs 68 bytes.
        if (stream.size() < 48 + 20 * std::size_t{j}) return std::nullopt;
        const std::size_t entry = 28 + 20 * std::size_t{j};
        std::optional<PropertySection> section =
            property_set_parse_section(stream, u32_at(stream, entry + 16));
        if (!section) return std::nullopt;
        // The format identifier stands in the table and not in the section, which is why it is
        // added after the section has been parsed.
        std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(entry), 16, section->fmtid.begin());
        set.sections.push_back(std::move(*section));
    }
    return set;
}

namespace {

// Writes the layout that property_set_read_dictionary reads, again without a type tag. Stored
// lengths include the terminator: a four-letter ASCII name gets length 5 under either width,
// followed by 5 or 10 bytes and the padding.
std::vector<std::uint8_t> property_dictionary_bytes(const PropertyDictionary& dictionary,
                                                    std::uint16_t code_page) {
    const bool wide = code_page == PROPERTY_UTF16_CODE_PAGE;
    std::vector<std::uint8_t> out;
    put_u32(out, static_cast<std::uint32_t>(dictionary.entries.size()));
    for (const PropertyDictionaryEntry& entry : dictionary.entries) {
        put_u32(out, entry.id);
        if (wide) {
            const std::vector<std::uint8_t> name = embedded_bytes::utf8_to_utf16le(entry.name);
            put_u32(out, static_cast<std::uint32_t>(name.size() / 2 + 1));
            out.insert(out.end(), name.begin(), name.end());
            put_u16(out, 0);
        } else {
            put_u32(out, static_cast<std::uint32_t>(entry.name.size() + 1));
            out.insert(out.end(), entry.name.begin(), entry.name.end());
            out.push_back(0);
        }
        pad4(out, 0);
    }
    return out;
}

// An unedited string returns its stored bytes, so characters that decoding could not represent
// survive. A change to `text` or to its `code_page` makes it encode anew. The code page is the
// string's own: changing the section's code page property alone leaves these bytes as they were.
std::vector<std::uint8_t> property_lpstr_bytes(const PropertyLpstr& text) {
    std::vector<std::uint8_t> bytes;
    if (text.text == text.text_as_read && text.code_page == text.code_page_as_read) {
        bytes = join_chunks(text.raw);
    } else if (text.code_page == PROPERTY_UTF16_CODE_PAGE) {
        bytes = embedded_bytes::utf8_to_utf16le(text.text);
        put_u16(bytes, 0);
    } else {
        const std::string encoded =
            platform::encode_from_utf8(property_set_text_encoding(text.code_page), text.text);
        bytes.assign(encoded.begin(), encoded.end());
        bytes.push_back(0);
    }
    // Stored bytes may lack a terminator or be empty, so a zero byte is added then; the caller
    // writes the size from the result.
    if (bytes.empty() || bytes.back() != 0) bytes.push_back(0);
    return bytes;
}

}  // namespace

// Returns the tag apart from the payload, because vector elements are stored without one of their
// own. `code_page` matters only to dictionaries, directly or inside a vector. A new kind needs a
// branch here: without one it would compile and be written as tag 0 with no bytes.
std::pair<std::uint32_t, std::vector<std::uint8_t>> property_value_to_bytes(const PropertyValue& value,
                                                                            std::uint16_t code_page) {
    std::vector<std::uint8_t> out;
    std::uint32_t vt = 0;
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, PropertyEmpty>) {
                vt = VT_EMPTY;
            } else if constexpr (std::is_same_v<T, PropertyNull>) {
                vt = VT_NULL;
            } else if constexpr (std::is_same_v<T, PropertyI2>) {
                vt = VT_I2;
                put_u16(out, static_cast<std::uint16_t>(v.value));
            } else if constexpr (std::is_same_v<T, PropertyI4>) {
                vt = VT_I4;
                put_u32(out, static_cast<std::uint32_t>(v.value));
            } else if constexpr (std::is_same_v<T, PropertyI8>) {
                vt = VT_I8;
                put_u64(out, static_cast<std::uint64_t>(v.value));
            } else if constexpr (std::is_same_v<T, PropertyUI2>) {
                vt = VT_UI2;
                put_u16(out, v.value);
            } else if constexpr (std::is_same_v<T, PropertyUI4>) {
                vt = VT_UI4;
                put_u32(out, v.value);
            } else if constexpr (std::is_same_v<T, PropertyUI8>) {
                vt = VT_UI8;
                put_u64(out, v.value);
            } else if constexpr (std::is_same_v<T, PropertyR4>) {
                vt = VT_R4;
                out.insert(out.end(), v.bytes.begin(), v.bytes.end());
            } else if constexpr (std::is_same_v<T, PropertyR8>) {
                vt = VT_R8;
                put_u64(out, std::bit_cast<std::uint64_t>(v.value));
            } else if constexpr (std::is_same_v<T, PropertyBool>) {
                vt = VT_BOOL;
                // The reader takes any nonzero number as true, but true is written as 0xFFFF
                // whatever was read.
                put_u16(out, v.value ? 0xFFFF : 0);
            } else if constexpr (std::is_same_v<T, PropertyLpstr>) {
                vt = VT_LPSTR;
                const std::vector<std::uint8_t> bytes = property_lpstr_bytes(v);
                put_u32(out, static_cast<std::uint32_t>(bytes.size()));
                out.insert(out.end(), bytes.begin(), bytes.end());
            } else if constexpr (std::is_same_v<T, PropertyLpwstr>) {
                vt = VT_LPWSTR;
                const std::vector<std::uint8_t> units = embedded_bytes::utf8_to_utf16le(v.text);
                // The length counts units with the terminator: two ASCII letters are four bytes
                // and give 4 / 2 + 1 = 3.
                put_u32(out, static_cast<std::uint32_t>(units.size() / 2 + 1));
                out.insert(out.end(), units.begin(), units.end());
                put_u16(out, 0);
            } else if constexpr (std::is_same_v<T, PropertyFileTime>) {
                vt = VT_FILETIME;
                put_u64(out, v.value);
            } else if constexpr (std::is_same_v<T, PropertyClsid>) {
                vt = VT_CLSID;
                out.insert(out.end(), v.bytes.begin(), v.bytes.end());
            } else if constexpr (std::is_same_v<T, PropertyBlob>) {
                vt = VT_BLOB;
                const std::vector<std::uint8_t> bytes = join_chunks(v.bytes);
                put_u32(out, static_cast<std::uint32_t>(bytes.size()));
                out.insert(out.end(), bytes.begin(), bytes.end());
            } else if constexpr (std::is_same_v<T, PropertyClipboardData>) {
                vt = VT_CF;
                const std::vector<std::uint8_t> bytes = join_chunks(v.bytes);
                // The size includes the four bytes of the format, as the reader expects: 16 bytes
                // of data are written with size 20.
                put_u32(out, static_cast<std::uint32_t>(bytes.size() + 4));
                put_u32(out, static_cast<std::uint32_t>(v.format));
                out.insert(out.end(), bytes.begin(), bytes.end());
            } else if constexpr (std::is_same_v<T, PropertyDictionary>) {
                vt = 0;
                out = property_dictionary_bytes(v, code_page);
            } else if constexpr (std::is_same_v<T, PropertyVector>) {
                vt = VT_VECTOR | v.element_type;
                put_u32(out, static_cast<std::uint32_t>(v.elements.size()));
                for (const PropertyValue& element : v.elements) {
                    // The element's own tag is dropped, and the reader will use `element_type` for
                    // all of them, so the elements must be of the kind that type stands for.
                    const std::vector<std::uint8_t> payload =
                        property_value_to_bytes(element, code_page).second;
                    out.insert(out.end(), payload.begin(), payload.end());
                    // The count is at 0 here but at 4 when read, behind the tag. Both are
                    // multiples of four, so the padding falls in the same places.
                    pad4(out, 0);
                }
            } else if constexpr (std::is_same_v<T, PropertyUnparsed>) {
                vt = v.vt;
                out = join_chunks(v.bytes);
            }
        },
        value.kind);
    return {vt, std::move(out)};
}

// Writes the sections in the order the set holds them, and their properties likewise. Sizes,
// counts and offsets are computed from the bytes produced, so nothing in the set has to be kept in
// step with them.
std::vector<std::uint8_t> property_set_to_bytes(const OlePropertySet& set) {
    std::vector<std::uint8_t> out;
    // Stored low byte first, this gives the bytes FE FF that property_set_parse demands.
    put_u16(out, 0xFFFE);
    put_u16(out, set.version);
    put_u32(out, set.system_identifier);
    out.insert(out.end(), set.clsid.begin(), set.clsid.end());
    put_u32(out, static_cast<std::uint32_t>(set.sections.size()));
    const std::size_t table = out.size();
    // Space for the table is set aside first, since a section's offset is known only when the
    // sections before it have been appended.
    out.resize(table + 20 * set.sections.size(), 0);
    for (std::size_t j = 0; j < set.sections.size(); ++j) {
        const PropertySection& section = set.sections[j];
        std::copy(section.fmtid.begin(), section.fmtid.end(),
                  out.begin() + static_cast<std::ptrdiff_t>(table + 20 * j));
        const std::uint16_t code_page = property_section_code_page(section.properties);
        // Room for the size, the count and the pairs, filled in below. With two properties the
        // first value starts at 8 + 16 = 24.
        std::vector<std::uint8_t> bytes(8 + 8 * section.properties.size(), 0);
        embedded_bytes::set_u32(bytes, 4, static_cast<std::uint32_t>(section.properties.size()));
        for (std::size_t k = 0; k < section.properties.size(); ++k) {
            const OleProperty& property = section.properties[k];
            // The padding must come before the offset is noted, or the offset would point at the
            // padding instead of the value.
            pad4(bytes, 0);
            embedded_bytes::set_u32(bytes, 8 + 8 * k, property.id);
            embedded_bytes::set_u32(bytes, 12 + 8 * k, static_cast<std::uint32_t>(bytes.size()));
            const auto* dictionary = std::get_if<PropertyDictionary>(&property.value.kind);
            // A dictionary under identifier 0 goes without a tag, because the parser recognises it
            // by the identifier and reads its count straight away.
            if (property.id == 0 && dictionary) {
                const std::vector<std::uint8_t> dict = property_dictionary_bytes(*dictionary, code_page);
                bytes.insert(bytes.end(), dict.begin(), dict.end());
            } else {
                const auto [vt, payload] = property_value_to_bytes(property.value, code_page);
                put_u32(bytes, vt);
                bytes.insert(bytes.end(), payload.begin(), payload.end());
            }
        }
        // Padding before the size is taken makes the size include it and lets the next section
        // start on a multiple of four.
        pad4(bytes, 0);
        embedded_bytes::set_u32(bytes, 0, static_cast<std::uint32_t>(bytes.size()));
        // The offset is the length of `out` before the section is appended, so this line must stay
        // ahead of the insert.
        embedded_bytes::set_u32(out, table + 20 * j + 16, static_cast<std::uint32_t>(out.size()));
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

}  // namespace cad
