/*
 * Turns a `Document` into the bytes of one AC1015 drawing. `write_ac1015_drawing` picks the code
 * page, keeps it in a thread-local that the text helpers read, and hands the document to a
 * `DrawingWriter`. The writer first plans handles, since records name each other by handle before
 * those others are written. It then encodes tables, blocks with their entities, and dictionaries
 * into `records_`, in file order. The header variables come after these, because the next free
 * handle depends on the highest one used, and the object map then turns the order and sizes of
 * `records_` into file offsets. Entity kinds without an encoder are counted in the report and left
 * out.
 */
#include "tests/support/dwg_drawing_writer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <optional>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "core/dwg/header_reader.h"
#include "core/dwg/object_reader/objects/mline_mleader_style.h"
#include "core/model/entity.h"
#include "core/model/header.h"
#include "core/model/name_key.h"
#include "core/model/objects/dictionary.h"
#include "core/model/objects/shell_objects.h"
#include "core/model/objects/xrecord.h"
#include "core/model/versions.h"
#include "core/platform/text_codecs.h"
#include "tests/support/dwg_container_builder.h"
#include "tests/support/dwg_entity_record.h"
#include "tests/support/dwg_header_layout.h"

namespace cad::test {

namespace {

// The one version passed to the record, header and class writers; the type codes and field orders
// below are written for it alone.
constexpr DwgVersion VERSION = DwgVersion::AC1015;
// The objects of an object-map page stay below the size the format allows for one page.
constexpr std::size_t MAP_PAGE_BODY = 2000;

// Fixed type codes of the records written.
enum : std::uint16_t {
    TYPE_TEXT = 1,
    TYPE_ATTRIB = 2,
    TYPE_ATTDEF = 3,
    TYPE_BLOCK = 4,
    TYPE_ENDBLK = 5,
    TYPE_SEQEND = 6,
    TYPE_INSERT = 7,
    TYPE_MINSERT = 8,
    TYPE_ARC = 17,
    TYPE_CIRCLE = 18,
    TYPE_LINE = 19,
    TYPE_POINT = 27,
    TYPE_ELLIPSE = 35,
    TYPE_DICTIONARY = 42,
    TYPE_MTEXT = 44,
    // A table's control object and its records have neighbouring codes: 48 and 49 for blocks, 50
    // and 51 for layers, 66 and 67 for applications.
    TYPE_BLOCK_CONTROL = 48,
    TYPE_BLOCK_HEADER = 49,
    TYPE_LAYER_CONTROL = 50,
    TYPE_LAYER = 51,
    TYPE_STYLE_CONTROL = 52,
    TYPE_STYLE = 53,
    TYPE_LTYPE_CONTROL = 56,
    TYPE_LTYPE = 57,
    TYPE_VIEW_CONTROL = 60,
    TYPE_UCS_CONTROL = 62,
    TYPE_VPORT_CONTROL = 64,
    TYPE_APPID_CONTROL = 66,
    TYPE_APPID = 67,
    TYPE_DIMSTYLE_CONTROL = 68,
    TYPE_VX_CONTROL = 70,
    TYPE_LWPOLYLINE = 77,
    TYPE_XRECORD = 79,
    TYPE_LAYOUT = 82,
    // The first class number: the spatial filter's class.
    TYPE_SPATIAL_FILTER = 500,
};

// Handle-reference codes.
enum : std::uint8_t { SOFT_OWNER = 2, HARD_OWNER = 3, SOFT_POINTER = 4, HARD_POINTER = 5 };

// The code page the file's texts are written in (its index in the file header and in extended
// data), set by `write_ac1015_drawing` for the one drawing it writes on this thread.
struct FileCodePage {
    // The index and the encoding must change together: the index is what the file states, the
    // encoding is what the bytes are written in. `choose_code_page` sets both or neither.
    std::uint16_t index = 30;
    platform::TextEncoding encoding = platform::TextEncoding::Windows1252;
};
// Free functions such as `stored_text`, `xrecord_data` and `xdata_bytes` read this instead of
// taking a parameter, so it has to be set before the first text is encoded. It keeps its value
// after a drawing is finished, until the next one on the same thread.
thread_local FileCodePage file_code_page;

// The text with every character outside ASCII as \U+XXXX.
std::string escaped_text(std::string_view utf8);

// Text as the format stores it: in the file's code page when that holds all of it, else ASCII with
// every other character as \U+XXXX.
std::string stored_text(std::string_view utf8) {
    // A byte test is enough here, because UTF-8 uses bytes from 0x80 up for each character outside
    // ASCII. Such text is the same in the file's code page, so it skips the conversion.
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::string(utf8);
    // The page is read at the time of the call, so one drawing's texts agree only because the page
    // does not change while it is written.
    const FileCodePage& page = file_code_page;
    std::string bytes = platform::encode_from_utf8(page.encoding, utf8);
    // The round trip shows whether the encoding lost anything. One character that does not fit
    // turns the whole text to escapes: in Windows-1252 an é alone stays the single byte E9, but é
    // followed by 中 becomes \U+00E9\U+4E2D.
    if (platform::decode_to_utf8(page.encoding, bytes) == utf8) return bytes;
    return escaped_text(utf8);
}

// Whether `encoding` holds every character of the text.
bool holds(platform::TextEncoding encoding, std::string_view utf8) {
    // Encodes and decodes again, and compares with the input; a character that was replaced or
    // dropped on the way makes the two differ. An empty text passes.
    return platform::decode_to_utf8(encoding, platform::encode_from_utf8(encoding, utf8)) == utf8;
}

// The drawing's code page ($DWGCODEPAGE) when it holds the names and texts of its layers, blocks
// and entities; else GB2312 when that holds them (a Chinese drawing saved under a default code
// page); else the drawing's, with escapes for what it does not hold.
FileCodePage choose_code_page(const Document& document) {
    // Starts from the member defaults, index 30 with Windows-1252, which stay in force when the
    // document's code page name matches none of the indexes tried.
    FileCodePage page;
    for (std::uint16_t i = 0; i < 45; ++i)
        if (dwg_code_page_name(i) == document.header.dwgcodepage) {
            // Index and encoding are taken from the same `i`, so the number in the file header and
            // the bytes of the texts agree.
            page.index = i;
            page.encoding = code_page_by_dwg_index(i);
            break;
        }
    // Pointers into the document, not copies. Only the names and texts gathered here decide the
    // page; others, such as style names, prompts and linetype descriptions, are left to the
    // escapes of `stored_text`.
    std::vector<const std::string*> texts;
    for (const auto& entry : document.layers)
        texts.push_back(&entry.record.name);
    for (const auto& entry : document.block_records)
        texts.push_back(&entry.record.name);
    for (const EntityNode& node : document.entities) {
        const Entity& entity = *node;
        if (const auto* text = std::get_if<Text>(&entity.as_variant())) texts.push_back(&text->text.value);
        if (const auto* mtext = std::get_if<MText>(&entity.as_variant())) texts.push_back(&mtext->contents);
        // Attribute values sit inside their reference, so they are reached through it.
        if (const auto* insert = std::get_if<Insert>(&entity.as_variant()))
            for (const Attribute& attribute : insert->attributes) {
                texts.push_back(&attribute.tag);
                texts.push_back(&attribute.text.value);
            }
    }
    // One text that fails is enough to reject an encoding. With no texts at all the answer is
    // true, and the drawing's own page is kept.
    const auto holds_all = [&](platform::TextEncoding encoding) {
        return std::all_of(texts.begin(), texts.end(),
                           [&](const std::string* text) { return holds(encoding, *text); });
    };
    constexpr std::uint16_t GB2312 = 31;
    // The switch needs both halves. A layer named in Chinese under page 30 fails Windows-1252 and
    // passes GB2312, so index 31 is used; if another text fits neither, the drawing's page stays
    // and `stored_text` escapes what it cannot hold.
    if (!holds_all(page.encoding) && holds_all(code_page_by_dwg_index(GB2312)))
        page = FileCodePage{GB2312, code_page_by_dwg_index(GB2312)};
    return page;
}

// Decodes the UTF-8 by hand, one character per turn. For 中, the bytes E4 B8 AD: the lead byte
// gives length 3 and the bits 4, the next byte makes 0x138, the last 0x4E2D, and the output is
// \U+4E2D.
std::string escaped_text(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // The lead byte gives the length of the sequence. A continuation byte met on its own
        // counts as length 1 and becomes U+FFFD, so the loop still moves forward.
        const std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        // The mask drops the length bits of the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four.
        char32_t cp = n == 1 ? 0xFFFD : c & (0x7F >> n);
        // The second condition stops at the end of a text that breaks off inside a character.
        // Adding `n` may then carry `i` past the size, which ends the outer loop as well.
        for (std::size_t k = 1; k < n && i + k < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += n;
        char buffer[16];
        if (cp > 0xFFFF) cp = 0xFFFD;  // the escape has four digits
        // Needs 8 bytes of the buffer: three for the prefix, four digits and the terminating zero.
        // The cap on `cp` above is what keeps it to four digits.
        std::snprintf(buffer, sizeof buffer, "\\U+%04X", static_cast<unsigned>(cp));
        out += buffer;
    }
    return out;
}

// `count` bytes of `value`, lowest first; a double as its 8 bytes.
void put_le(Bytes& out, std::uint64_t value, int count) {
    // Bits above `count` bytes are dropped: 0x1F3 with a count of 2 gives F3 01. The count must
    // not exceed 8, as a shift by 64 or more is undefined.
    for (int i = 0; i < count; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
void put_real(Bytes& out, double value) {
    // Copies the bit pattern, not the numeric value, and goes through `put_le`, so the byte order
    // does not depend on the machine.
    put_le(out, std::bit_cast<std::uint64_t>(value), 8);
}

// The index form of a line weight: a standard weight's place, 29 ByLayer, 30 ByBlock, 31 the default.
std::uint8_t line_weight_index(const LineWeight& weight) {
    // The three kinds that are not widths map to fixed numbers and return at once; only an
    // explicit weight goes on to the search below.
    switch (weight.kind) {
        case LineWeightKind::ByLayer:
            return 29;
        case LineWeightKind::ByBlock:
            return 30;
        case LineWeightKind::Default:
            return 31;
        case LineWeightKind::Value:
            break;
    }
    // Finds the standard weight nearest to the value. Only a strictly smaller distance replaces
    // the best so far, so on a tie the earlier entry of `STANDARD_LINE_WEIGHTS` wins.
    std::size_t best = 0;
    for (std::size_t i = 1; i < STANDARD_LINE_WEIGHTS.size(); ++i)
        if (std::abs(STANDARD_LINE_WEIGHTS[i] - weight.value) <
            std::abs(STANDARD_LINE_WEIGHTS[best] - weight.value))
            best = i;
    return static_cast<std::uint8_t>(best);
}

// Same index, but from the number a header variable holds: -1 gives 29, -2 gives 30, any other
// negative gives 31, and zero or more goes through the nearest-weight search. The FLAGS row of the
// header uses it for `celweight`.
std::uint8_t line_weight_index_of_370(std::int16_t group_370) {
    if (group_370 == -1) return 29;
    if (group_370 == -2) return 30;
    if (group_370 < 0) return 31;
    return line_weight_index({LineWeightKind::Value, group_370});
}

// The text part of TEXT, ATTRIB and ATTDEF in the AC1015 form: each value at its default is left
// out, as its data flag says.
void write_text_part(DwgStreamWriter& s, const TextCommon& t, const Point3& alignment) {
    // The alignment point is stored when either alignment differs from 0; for plain left, baseline
    // text it is left out through flag 0x02.
    const bool aligned = t.horizontal_alignment != 0 || t.vertical_alignment != 0;
    // A set bit means that the value is absent. A flat, unrotated text with all values at their
    // defaults gets 0xFF and stores only x, y, normal, thickness, height and the string; with a
    // rotation alone it gets 0xF7 and the angle is written too.
    std::uint8_t flags = 0;
    if (t.insertion.z == 0.0) flags |= 0x01;
    if (!aligned) flags |= 0x02;
    if (t.oblique == 0.0) flags |= 0x04;
    if (t.rotation == 0.0) flags |= 0x08;
    if (t.width_factor == 1.0) flags |= 0x10;
    if (t.generation == 0) flags |= 0x20;
    if (t.horizontal_alignment == 0) flags |= 0x40;
    if (t.vertical_alignment == 0) flags |= 0x80;
    // The flags go first, because what follows can only be read by knowing which values are
    // missing. Each later test of a bit must match the condition that set it.
    s.main.rc(flags);
    if (!(flags & 0x01)) s.main.rd(t.insertion.z);
    s.main.rd(t.insertion.x).rd(t.insertion.y);
    // The alignment point is passed with the insertion point as its reference, so the insertion
    // point has to be written before it.
    if (!(flags & 0x02)) s.main.dd(alignment.x, t.insertion.x).dd(alignment.y, t.insertion.y);
    s.main.be(t.normal.x, t.normal.y, t.normal.z).bt(t.thickness);
    if (!(flags & 0x04)) s.main.rd(t.oblique);
    if (!(flags & 0x08)) s.main.rd(t.rotation);
    s.main.rd(t.height);
    if (!(flags & 0x10)) s.main.rd(t.width_factor);
    s.t(stored_text(t.value));
    if (!(flags & 0x20)) s.main.bs(t.generation);
    if (!(flags & 0x40)) s.main.bs(t.horizontal_alignment);
    if (!(flags & 0x80)) s.main.bs(t.vertical_alignment);
}

// The text part and the attribute's own values of an ATTRIB or ATTDEF, before the prompt.
template <class AttributeRecord>
void write_attribute_part(DwgStreamWriter& s, const AttributeRecord& a) {
    // A template because `Attribute` and `AttributeDefinition` are separate types that name these
    // members alike. The callers add what differs: the definition writes its prompt next, the
    // attribute goes straight to its style.
    write_text_part(s, a.text, a.alignment_point);
    s.t(stored_text(a.tag));
    // Unlike in the text part, a set bit here means that the property is on. An invisible
    // attribute with a preset value gives 1 + 8 = 9.
    std::uint8_t flags = 0;
    if (a.invisible) flags |= 1;
    if (a.constant) flags |= 2;
    if (a.verify) flags |= 4;
    if (a.preset) flags |= 8;
    if (a.lock_position) flags |= 16;
    s.main.bs(a.field_length).rc(flags);
}

// Declared ahead because `DrawingWriter::eed` calls it. `layer` supplies the handle to write for a
// layer name, so this function needs no access to the writer's tables.
Bytes xdata_bytes(const std::vector<XDataItem>& items,
                  const std::function<Handle(const std::string&)>& layer);

// Holds the state of one drawing while it is written: handles given out, name-to-handle maps and
// finished records. It is meant for a single call of `write`, since nothing here is reset, and it
// keeps references, so the document and the report must outlive it.
class DrawingWriter {
public:
    // The counters of the report are added to, not cleared, so a report used for two drawings
    // holds the sum of both.
    DrawingWriter(const Document& document, DwgDrawingReport& report) : doc_(document), report_(report) {}

    Bytes write();

private:
    // ---- Handles -----------------------------------------------------------------------------
    Handle fresh() {
        // Steps over handles already given out and those the document wants for its own records.
        // If the document uses 2 and 5, successive calls return 1, 3, 4 and 6.
        while (used_.contains(next_) || reserved_.contains(next_))
            ++next_;
        used_.insert(next_);
        // `next_` only moves up, so a number once passed is not tried again.
        return next_++;
    }
    // The document's handle when it is set and still free, else a fresh one.
    Handle take(Handle wanted) {
        // `reserved_` is not consulted, since a reserved handle is being claimed here by its own
        // record. When two records of the document carry the same handle, the first keeps it and
        // the second gets a fresh one, so no two records share a number.
        if (wanted != 0 && !used_.contains(wanted)) {
            used_.insert(wanted);
            return wanted;
        }
        return fresh();
    }

    // ---- Records -----------------------------------------------------------------------------
    void add(Handle handle, Bytes record) { records_.emplace_back(handle, std::move(record)); }

    // An object record: its common data owned by `owner`, then what `body` writes.
    void add_object(std::uint16_t type, Handle own, Handle owner,
                    const std::function<void(DwgStreamWriter&)>& body, Handle xdictionary = 0) {
        // Builds the record in memory and appends it to `records_` when finished. `body` runs
        // inside this call, so its lambdas may capture locals by reference.
        DwgRecordWriter rw(VERSION);
        DwgStreamWriter& s = rw.streams;
        // The zero after the handle says that no extended data follows; in this writer only
        // entities carry any.
        s.main.h(0, own).bs(0);
        s.handles.h(SOFT_POINTER, owner);
        // No reactors are listed, so nothing stands between the owner and the extension dictionary
        // among the handles.
        s.main.bl(0);
        // Written even when there is no extension dictionary, as handle 0, so that the handles
        // which follow keep their place.
        s.handles.h(HARD_OWNER, xdictionary);
        // Runs last, because the specific data of an object follows the common data.
        body(s);
        add(own, rw.build(type));
    }

    // A table record: the common data, its name and entry flags, then what `body` writes.
    void add_table_record(std::uint16_t type, Handle own, Handle control, std::string_view name,
                          const std::function<void(DwgStreamWriter&)>& body) {
        add_object(type, own, control, [&](DwgStreamWriter& s) {
            s.t(stored_text(name));
            // The entry flags are zero for each record made here. Block headers do not come
            // through this method, so `write_block` writes the same three values itself.
            s.main.b(false).bs(0).b(false);
            body(s);
        });
    }

    // Control objects have no owner, hence the 0. `tail` is for handles that the format expects
    // after the listed entries.
    void add_control(std::uint16_t type, Handle own, const std::vector<Handle>& entries,
                     const std::function<void(DwgStreamWriter&)>& tail = {}) {
        add_object(type, own, 0, [&](DwgStreamWriter& s) {
            // The count covers `entries` only. Handles added by `tail`, such as ByLayer and
            // ByBlock or the two spaces, are not part of it.
            s.main.bl(static_cast<std::uint32_t>(entries.size()));
            // The dimension style control has one more byte after its count; the other controls
            // written here do not, and leaving it out would shift what follows.
            if (type == TYPE_DIMSTYLE_CONTROL) s.main.rc(0);
            for (const Handle entry : entries)
                s.h(SOFT_OWNER, entry);
            if (tail) tail(s);
        });
    }

    // The entries appear in the order the caller gives.
    void add_dictionary(Handle own, Handle owner,
                        const std::vector<std::pair<std::string, Handle>>& entries) {
        add_object(TYPE_DICTIONARY, own, owner, [&](DwgStreamWriter& s) {
            s.main.bl(static_cast<std::uint32_t>(entries.size())).bs(1).rc(0);
            // Name and handle are written in the same turn, so the n-th name belongs to the n-th
            // handle.
            for (const auto& [name, handle] : entries) {
                s.t(name);
                s.h(SOFT_OWNER, handle);
            }
        });
    }

    // The common entity data of an entity owned by `owner` (model or paper space by mode).
    DwgEntityCommon entity_common(const EntityCommon& c, Handle owner) {
        // Translates the document's common data into the writer's form, with names resolved to
        // handles. It needs the maps of `write_tables` and the space handles of `write_blocks`, so
        // no entity can be encoded before both have run.
        DwgEntityCommon out;
        if (owner == model_space_) {
            out.mode = 2;
        } else if (owner == paper_space_) {
            out.mode = 1;
        } else {
            // Entities of other blocks need their owner spelled out, and so do attributes and
            // SEQEND, whose owner is the reference. For the two spaces the mode alone says it.
            out.mode = 0;
            out.owner = owner;
        }
        out.layer = layer_handle(c.layer);
        const std::string& linetype = *c.linetype;
        // An empty name counts as ByLayer. Flags 0 and 1 need no handle, 3 says that one is given,
        // and Continuous takes this last path like any named linetype. A name the table lacks
        // leaves the defaults of `DwgEntityCommon`.
        if (linetype.empty() || name_key(linetype) == name_key("ByLayer")) {
            out.linetype_flags = 0;
        } else if (name_key(linetype) == name_key("ByBlock")) {
            out.linetype_flags = 1;
        } else if (const auto found = linetypes_.find(name_key(linetype)); found != linetypes_.end()) {
            out.linetype_flags = 3;
            out.linetype = found->second;
        }
        // Not a const call: a true colour raises a counter in the report.
        out.color = color_number(c.color);
        out.linetype_scale = c.linetype_scale;
        out.invisible = c.invisible;
        out.line_weight = line_weight_index(c.line_weight);
        return out;
    }

    // The colour number the format stores (0 ByBlock, 256 ByLayer); a true colour, which these
    // records cannot hold, is counted and written as ByLayer.
    std::uint16_t color_number(const EntityColor& color) {
        // The count is of colours written, not of entities, because layers and header variables
        // pass through here too.
        if (color.kind == EntityColorKind::Rgb) ++report_.approximated_colors;
        return static_cast<std::uint16_t>(mline_color_number(color));
    }

    // An unknown name falls back to layer "0". Before `write_tables` has run the map is empty and
    // the fallback itself is still 0, so the result is usable only afterwards.
    Handle layer_handle(const std::string& name) const {
        const auto found = layers_.find(name_key(name));
        return found != layers_.end() ? found->second : layer_zero_;
    }
    // Texts that name a style missing from the table point at Standard, so once the tables are
    // written their style handle is not null.
    Handle style_handle(const std::string& name) const {
        const auto found = styles_.find(name_key(name));
        return found != styles_.end() ? found->second : style_standard_;
    }

    // The usual way to write an entity: common data, extended data and the body become one record.
    // `write_insert` bypasses it for the reference itself, since it must add an extension
    // dictionary to the common data first.
    void entity_record(std::uint16_t type, Handle own, const EntityCommon& c, Handle owner,
                       const std::function<void(DwgStreamWriter&)>& body = {}) {
        add(own, dwg_entity_record(VERSION, type, own, entity_common(c, owner), body, eed(c)));
    }

    // The entity's extended data, one block per application group.
    DwgEntityEed eed(const EntityCommon& c) const {
        DwgEntityEed out;
        // Most of the work is skipped for entities without extras, and their extended data is not
        // unpacked.
        if (!c.extras.stored()) return out;
        for (const XDataApplication& application : c.extras->extended_data.unpack().applications) {
            const auto found = app_ids_.find(name_key(application.name));
            // Extended data is stored under the handle of its application, so a group without a
            // registered one cannot be written. `write_tables` registers the names met on entities
            // and on the attributes of references.
            if (found == app_ids_.end()) continue;
            // Layer names inside extended data go through `layer_handle`, so unknown ones end up
            // at layer "0" as well.
            out.emplace_back(found->second, xdata_bytes(application.items, [&](const std::string& name) {
                                 return layer_handle(name);
                             }));
        }
        return out;
    }

    // The records of a table as the file lists them: those named as `first` (the table's own, else
    // the default given) in that order, then the table's others; each with its handle, and listed
    // by name in `by_name`.
    template <class R>
    std::vector<std::pair<const R*, Handle>> table_records(const SymbolTable<R>& table,
                                                           std::initializer_list<const R*> first,
                                                           std::map<std::string, Handle>& by_name) {
        // Callers rely on the order: element i of the result is the record for element i of
        // `first`. The result points into the table or at the defaults, so both must stay in place
        // while it is used.
        std::vector<std::pair<const R*, Handle>> out;
        const auto add_record = [&](const R* record) {
            // Taking the handle here fixes it before anything is written, so that other records
            // can refer to it.
            const Handle h = take(record->handle);
            out.emplace_back(record, h);
            by_name[name_key(record->name)] = h;
        };
        for (const R* fallback : first) {
            // The table's own record wins over the default of the same name, which keeps the
            // document's settings and handle for it.
            const auto at = table.position_of(fallback->name);
            add_record(at ? &table.at(*at) : fallback);
        }
        // Records without a name are left out, and so is a record whose name key is already
        // listed, such as one of `first` or a repeated name.
        for (const auto& entry : table)
            if (!entry.record.name.empty() && !by_name.contains(name_key(entry.record.name)))
                add_record(&entry.record);
        return out;
    }

    // ---- Parts -------------------------------------------------------------------------------
    void plan_handles();
    void write_tables();
    void write_blocks();
    bool write_entity(const Entity& entity, Handle owner, Handle own);
    void write_insert(const Insert& insert, Handle own, Handle owner);
    void write_objects();
    Bytes header_section();
    Bytes object_map(std::size_t objects_at) const;

    const Document& doc_;
    DwgDrawingReport& report_;
    // Handles that belong to a record of the file; both `fresh` and `take` add to it, and neither
    // gives out a member again.
    std::unordered_set<Handle> used_;
    // Handles the document's own records will ask for later. It holds back `fresh` only.
    std::unordered_set<Handle> reserved_;
    // The lowest number `fresh` has not passed yet. It starts at 1, as handle 0 means none.
    Handle next_ = 1;
    // Finished records in file order, each with its handle. Offsets are not stored, as they follow
    // from the sizes.
    std::vector<std::pair<Handle, Bytes>> records_;

    // The control objects of the tables. Their handles are planned before anything is written,
    // since table records name their control as owner and the header lists them all.
    Handle block_control_ = 0, layer_control_ = 0, style_control_ = 0, ltype_control_ = 0, view_control_ = 0,
           ucs_control_ = 0, vport_control_ = 0, appid_control_ = 0, dimstyle_control_ = 0, vx_control_ = 0;
    Handle named_objects_ = 0, groups_ = 0, mline_styles_ = 0, layouts_ = 0, plot_settings_ = 0,
           plot_style_names_ = 0;
    Handle model_layout_ = 0, paper_layout_ = 0;
    Handle ltype_by_layer_ = 0, ltype_by_block_ = 0, ltype_continuous_ = 0;
    // The fallbacks of `layer_handle` and `style_handle`, and the ACAD application.
    Handle layer_zero_ = 0, style_standard_ = 0, appid_acad_ = 0;
    // Set by `write_blocks`. `entity_common` compares owners with these two to choose the mode,
    // and `write_block` uses them to pick the layout.
    Handle model_space_ = 0, paper_space_ = 0;

    // Keyed by `name_key`, so lookups have to use the same key and not the plain name.
    std::map<std::string, Handle> layers_, linetypes_, styles_;
    // A deque, because the layer list in `write_tables` keeps pointers to these records: adding at
    // the end of a deque leaves its elements in place, while a growing vector would move them.
    std::deque<LayerRecord> implied_layers_;
    // Registered applications: ACAD and each that extended data names, by name key.
    std::map<std::string, Handle> app_ids_;
    // Block records of the document (model and paper space apart) in order, with their new handles.
    std::vector<std::pair<const BlockRecord*, Handle>> blocks_;
    // Model and paper space are not in this map, so a reference that names one of them finds no
    // block.
    std::map<std::string, Handle> block_handles_;
    // Entity handles of the document to the block record (new handle) that lists them.
    std::unordered_map<Handle, Handle> entity_owner_;
    // The spatial filters of references, by the reference's handle in the document, with the new
    // handles of its extension dictionary, the filter dictionary and the filter.
    struct Clip {
        // Points into the document's objects; the four handles after it are new ones for the file.
        const SpatialFilter* filter = nullptr;
        Handle extension = 0;
        Handle filters = 0;
        Handle own = 0;
        // The filter's own extension dictionary (where an inverted clip is marked) and its records.
        Handle marks = 0;
        // The name in the marks dictionary, the record in the document and the new handle. When
        // nothing is collected here `marks` stays 0, which `write_clip` takes as no such
        // dictionary.
        std::vector<std::tuple<std::string, const XRecord*, Handle>> records;
    };
    std::unordered_map<Handle, Clip> clips_;
    void plan_clips();
    void write_clip(const Clip& clip, Handle reference);
};

// Must run before the first call of `fresh`: a number given out before it was reserved could
// belong to an entity of the document, which would then lose its handle.
void DrawingWriter::plan_handles() {
    // Every handle the document holds is kept for its record: fresh ones fill the numbers between.
    for (const EntityNode& node : doc_.entities) {
        // An entity without a handle adds 0 here, which does no harm because `fresh` starts at 1.
        reserved_.insert(entity_common_of(*node).handle);
        if (const auto* insert = std::get_if<Insert>(&node->as_variant())) {
            for (const Attribute& attribute : insert->attributes)
                reserved_.insert(attribute.common.handle);
            // The closing SEQEND has a handle of its own, which `write_insert` asks for later.
            if (insert->seqend_handle) reserved_.insert(*insert->seqend_handle);
        }
    }
    // Covers the tables whose records keep their handles through `take`.
    const auto note = [&](const auto& table) {
        for (const auto& entry : table)
            reserved_.insert(entry.record.handle);
    };
    note(doc_.layers);
    note(doc_.linetypes);
    note(doc_.text_styles);
    note(doc_.block_records);
    next_ = 1;

    // Hands out the lowest free numbers in the order listed. When the document uses none of 1 to
    // 19, the block control gets 1, the layer control 2 and the ACAD application 19.
    for (Handle* h : {&block_control_, &layer_control_, &style_control_, &ltype_control_, &view_control_,
                      &ucs_control_, &vport_control_, &appid_control_, &dimstyle_control_, &vx_control_,
                      &named_objects_, &groups_, &mline_styles_, &layouts_, &plot_settings_,
                      &plot_style_names_, &model_layout_, &paper_layout_, &appid_acad_})
        *h = fresh();
}

// Collects the spatial filters that can be written, each with fresh handles for its chain of
// dictionaries. It runs before the entities are written, because a reference must state its
// extension dictionary in its own record.
void DrawingWriter::plan_clips() {
    // A filter is named "SPATIAL" by a dictionary that the reference's extension dictionary names
    // "ACAD_FILTER"; both links are checked from each side.
    const auto dictionary = [&](Handle handle) -> const Dictionary* {
        // Null for handle 0, for a handle the document does not hold, and for an object that is
        // not a dictionary, so the callers need a single test.
        const DocObject* object = handle != 0 ? doc_.objects.find(handle) : nullptr;
        return object ? std::get_if<Dictionary>(object) : nullptr;
    };
    // Name and handle must match in the same entry; the right name on another object does not
    // count.
    const auto names = [](const Dictionary& d, std::string_view name, Handle handle) {
        for (const auto& [entry, value] : d.entries)
            if (name_key(entry) == name_key(name) && value == handle) return true;
        return false;
    };
    // Starts at the filter and climbs: filter, filter dictionary, extension dictionary, reference.
    // A break at any step, or an end that is not an INSERT, drops the filter without a note in the
    // report.
    for (const auto& [handle, object] : doc_.objects) {
        const auto* filter = std::get_if<SpatialFilter>(&object);
        if (!filter) continue;
        const Dictionary* filters = dictionary(filter->common.owner);
        if (!filters || !names(*filters, "SPATIAL", handle)) continue;
        const Dictionary* extension = dictionary(filters->common.owner);
        if (!extension || !names(*extension, "ACAD_FILTER", filters->common.handle)) continue;
        const Entity* reference = entity_by_handle(doc_, extension->common.owner);
        if (!reference || reference->kind() != EntityKind::Insert) continue;
        // Keyed by the reference's handle in the document, as the new one is not known yet. A
        // braced list is evaluated from left to right, so the three fresh handles go to the
        // extension dictionary, the filter dictionary and the filter, in that order.
        Clip& clip = clips_[extension->common.owner] = Clip{filter, fresh(), fresh(), fresh(), 0, {}};
        for (const auto& [other, candidate] : doc_.objects) {
            const auto* marks = std::get_if<Dictionary>(&candidate);
            // Looks for the dictionary the filter owns. The search ends at the first one found,
            // whether or not it holds any records.
            if (!marks || marks->common.owner != handle) continue;
            for (const auto& [name, entry] : marks->entries) {
                const DocObject* named = doc_.objects.find(entry);
                // Entries that lead nowhere or to something other than an XRECORD are skipped.
                if (const auto* record = named ? std::get_if<XRecord>(named) : nullptr)
                    clip.records.emplace_back(name, record, fresh());
            }
            // The dictionary gets a handle only when it will have entries.
            if (!clip.records.empty()) clip.marks = fresh();
            break;
        }
    }
}

// An XRECORD's values in the AC1015 data form: each code (RS) and its value; handles are left out.
Bytes xrecord_data(const XRecord& record) {
    // The kind of value held decides how many bytes are written, not the group code, so the two
    // have to agree in the document. Code 1 with the text AB on page 30 gives 01 00 02 00 1E 41
    // 42.
    Bytes out;
    for (const XRecordValue& v : record.values) {
        // Remembers where the pair starts, because the code is written before it is known whether
        // the value can be.
        const std::size_t mark = out.size();
        put_le(out, static_cast<std::uint16_t>(v.code), 2);
        bool kept = true;
        std::visit(
            [&](const auto& value) {
                using V = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<V, std::string>) {
                    const std::string text = stored_text(value);
                    // Two bytes of length, counted in the encoded text, then one byte for the code
                    // page. Extended data does it the other way round, with one byte of length and
                    // two for the page.
                    put_le(out, text.size(), 2);
                    out.push_back(static_cast<std::uint8_t>(file_code_page.index));
                    out.insert(out.end(), text.begin(), text.end());
                } else if constexpr (std::is_same_v<V, double>) {
                    put_real(out, value);
                } else if constexpr (std::is_same_v<V, Point3>) {
                    put_real(out, value.x);
                    put_real(out, value.y);
                    put_real(out, value.z);
                } else if constexpr (std::is_same_v<V, std::uint8_t> || std::is_same_v<V, bool>) {
                    out.push_back(static_cast<std::uint8_t>(value));
                } else if constexpr (std::is_same_v<V, std::int16_t>) {
                    put_le(out, static_cast<std::uint16_t>(value), 2);
                } else if constexpr (std::is_same_v<V, std::int32_t>) {
                    put_le(out, static_cast<std::uint32_t>(value), 4);
                } else if constexpr (std::is_same_v<V, std::int64_t>) {
                    put_le(out, static_cast<std::uint64_t>(value), 8);
                } else {
                    // Reached by the kinds of value that have no branch above.
                    kept = false;
                }
            },
            v.value);
        // Takes the code back out. A code left without its value would make a reader treat the
        // next pair as that value.
        if (!kept) out.resize(mark);
    }
    return out;
}

// The items of one extended-data block as the format stores them: a code byte (the group code
// less 1000) and the value; texts in code page 1252, at most 255 bytes; handles high byte first.
Bytes xdata_bytes(const std::vector<XDataItem>& items,
                  const std::function<Handle(const std::string&)>& layer) {
    Bytes out;
    // Eight bytes, the highest first, against the low-first order of the numbers: handle 0x2A
    // becomes seven zero bytes and 2A.
    const auto put_be = [&](std::uint64_t value) {
        for (int i = 7; i >= 0; --i)
            out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    for (const XDataItem& item : items) {
        const auto code = static_cast<std::uint16_t>(item.kind);
        switch (item.kind) {
            case XDataItemKind::Text: {
                std::string text = stored_text(*item.as_text());
                // The length has one byte, so the text is cut before its size is written. AB on
                // page 30 gives 00 02 1E 00 41 42.
                text.resize(std::min<std::size_t>(text.size(), 255));
                out.push_back(0);
                out.push_back(static_cast<std::uint8_t>(text.size()));
                put_le(out, file_code_page.index, 2);
                out.insert(out.end(), text.begin(), text.end());
                break;
            }
            case XDataItemKind::ControlString:
                out.push_back(2);
                // A closing brace gives 1; any other control string is written as an opening one.
                out.push_back(*item.as_text() == "}" ? 1 : 0);
                break;
            case XDataItemKind::LayerName:
                out.push_back(3);
                // The format stores the layer's handle here, not its name, so the name has to be
                // resolved before writing.
                put_be(layer(*item.as_text()));
                break;
            case XDataItemKind::BinaryData: {
                const std::vector<std::uint8_t>& bytes = *item.as_bytes();
                // Limited for the same reason as texts: the length that precedes the bytes is a
                // single byte.
                const std::size_t n = std::min<std::size_t>(bytes.size(), 255);
                out.push_back(4);
                out.push_back(static_cast<std::uint8_t>(n));
                out.insert(out.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
                break;
            }
            case XDataItemKind::Handle:
                out.push_back(5);
                // Written with the document's number. It still leads to the same object only where
                // `take` kept that number for its record.
                put_be(*item.as_handle());
                break;
            case XDataItemKind::Point:
            case XDataItemKind::WorldPosition:
            case XDataItemKind::WorldDisplacement:
            case XDataItemKind::WorldDirection: {
                const XDataTriple& p = *item.as_triple();
                // The distance from `Point` is added to 10, so `Point` itself gives 10 and the
                // kind numbered one above it 11. All four share the layout of three reals.
                out.push_back(
                    static_cast<std::uint8_t>(10 + code - static_cast<std::uint16_t>(XDataItemKind::Point)));
                put_real(out, p.x);
                put_real(out, p.y);
                put_real(out, p.z);
                break;
            }
            case XDataItemKind::Real:
            case XDataItemKind::Distance:
            case XDataItemKind::ScaleFactor:
                // The same scheme from 40 on: `Real` gives 40 and the kind numbered one above it
                // 41.
                out.push_back(
                    static_cast<std::uint8_t>(40 + code - static_cast<std::uint16_t>(XDataItemKind::Real)));
                put_real(out, *item.as_double());
                break;
            case XDataItemKind::Int16:
                out.push_back(70);
                put_le(out, static_cast<std::uint16_t>(*item.as_int16()), 2);
                break;
            case XDataItemKind::Int32:
                out.push_back(71);
                put_le(out, static_cast<std::uint32_t>(*item.as_int32()), 4);
                break;
        }
    }
    return out;
}

// Writes the chain that hangs a clip on its reference. Each dictionary is owned by the object
// above it: the reference, the extension dictionary, the filter dictionary, the filter.
// `reference` is the handle in the file, while `clips_` is keyed by the document's.
void DrawingWriter::write_clip(const Clip& clip, Handle reference) {
    add_dictionary(clip.extension, reference, {{"ACAD_FILTER", clip.filters}});
    add_dictionary(clip.filters, clip.extension, {{"SPATIAL", clip.own}});
    const SpatialFilter& f = *clip.filter;
    // The filter's own dictionary is written only when `plan_clips` found records for it. Its
    // handle also goes into the filter's record, as the last argument of the call below.
    if (clip.marks != 0) {
        std::vector<std::pair<std::string, Handle>> entries;
        for (const auto& [name, record, handle] : clip.records)
            entries.emplace_back(name, handle);
        add_dictionary(clip.marks, clip.own, entries);
        for (const auto& [name, record, handle] : clip.records) {
            // Encoded first, because its size in bytes is written ahead of it.
            const Bytes data = xrecord_data(*record);
            add_object(TYPE_XRECORD, handle, clip.marks, [&](DwgStreamWriter& s) {
                s.main.bl(static_cast<std::uint32_t>(data.size())).raw(data).bs(1);
            });
        }
    }
    add_object(
        TYPE_SPATIAL_FILTER, clip.own, clip.filters,
        [&](DwgStreamWriter& s) {
            s.main.bs(static_cast<std::uint16_t>(f.boundary.size()));
            for (const auto& [x, y] : f.boundary)
                s.main.rd2(x, y);
            s.main.bd3(f.normal.x, f.normal.y, f.normal.z).bd3(f.origin.x, f.origin.y, f.origin.z);
            s.main.bs(f.display_boundary ? 1 : 0);
            // A flag says whether the distance follows, so the distance is left out altogether
            // when there is no clip plane on that side.
            s.main.bs(f.front_clip ? 1 : 0);
            if (f.front_clip) s.main.bd(*f.front_clip);
            s.main.bs(f.back_clip ? 1 : 0);
            if (f.back_clip) s.main.bd(*f.back_clip);
            // The inverse insert transform goes first, then the clip transform. Each gives 12
            // numbers, row by row; the fourth row, values 12 to 15, is not written.
            for (const Matrix4* m : {&f.transforms->inverse_insert_transform, &f.transforms->clip_transform})
                for (std::size_t r = 0; r < 3; ++r)
                    for (std::size_t c = 0; c < 4; ++c)
                        s.main.bd(m->values[4 * r + c]);
        },
        clip.marks);
}

// Writes the tables and fills the name maps the rest of the writer looks things up in. Linetypes
// come before layers, because a layer's record points at its linetype.
void DrawingWriter::write_tables() {
    // Linetypes: ByBlock, ByLayer and Continuous first, whether the document lists them or not.
    static const LinetypeRecord BY_BLOCK{"ByBlock", "", {}, 0, 0.0, 65, 0};
    static const LinetypeRecord BY_LAYER{"ByLayer", "", {}, 0, 0.0, 65, 0};
    static const LinetypeRecord CONTINUOUS{"Continuous", "Solid line", {}, 0, 0.0, 65, 0};
    const auto linetypes = table_records(doc_.linetypes, {&BY_BLOCK, &BY_LAYER, &CONTINUOUS}, linetypes_);
    // The indexes follow the order of the list passed above: ByBlock, ByLayer, Continuous.
    // Changing that list means changing these three lines and the erase below.
    ltype_by_block_ = linetypes[0].second;
    ltype_by_layer_ = linetypes[1].second;
    ltype_continuous_ = linetypes[2].second;

    // Layers, "0" first.
    static const LayerRecord LAYER_ZERO{};
    // Not const, because layers that only entities name are appended below, before the control
    // counts its entries.
    auto layers = table_records(doc_.layers, {&LAYER_ZERO}, layers_);
    layer_zero_ = layers[0].second;
    // A layer that entities name without a record of the table gets one of the defaults, as every
    // entity's layer is a record in this format.
    const auto named = [&](const std::string& name) {
        // Returns for known names, so a layer used by a thousand entities is added once.
        if (layers_.contains(name_key(name))) return;
        LayerRecord& record = implied_layers_.emplace_back();
        record.name = name;
        const Handle h = fresh();
        // Stores the address of the element just added to `implied_layers_`, which later additions
        // do not move.
        layers.emplace_back(&record, h);
        layers_[name_key(name)] = h;
    };
    // Covers all entities, including kinds that are not written in the end. Attributes can be on
    // another layer than their reference, so they are checked on their own.
    for (const EntityNode& node : doc_.entities) {
        named(entity_common_of(*node).layer);
        if (node->kind() == EntityKind::Insert)
            for (const Attribute& attribute : std::get<Insert>(node->as_variant()).attributes)
                named(attribute.common.layer);
    }

    // Text styles, "Standard" first.
    static const TextStyleRecord STANDARD{};
    // A style the document calls Standard takes the place of the default and stands first.
    const auto styles = table_records(doc_.text_styles, {&STANDARD}, styles_);
    style_standard_ = styles[0].second;

    const auto handles_of = [](const auto& list) {
        std::vector<Handle> out;
        for (const auto& [record, handle] : list)
            out.push_back(handle);
        return out;
    };
    // The control lists the linetypes without ByLayer and ByBlock, which it names after them.
    std::vector<Handle> ltype_entries = handles_of(linetypes);
    // Removes ByBlock and ByLayer, which are at positions 0 and 1. A drawing with Continuous and
    // one more linetype is left with two entries.
    ltype_entries.erase(ltype_entries.begin(), ltype_entries.begin() + 2);
    add_control(TYPE_LTYPE_CONTROL, ltype_control_, ltype_entries, [&](DwgStreamWriter& s) {
        s.h(HARD_OWNER, ltype_by_layer_);
        s.h(HARD_OWNER, ltype_by_block_);
    });
    // Goes over the full list: ByLayer and ByBlock have records too, although the control does not
    // count them.
    for (const auto& entry : linetypes) {
        const auto* record = entry.first;
        const Handle handle = entry.second;
        add_table_record(TYPE_LTYPE, handle, ltype_control_, record->name, [&](DwgStreamWriter& s) {
            s.t(stored_text(record->description));
            s.main.bd(record->pattern_length).rc(65);
            s.main.rc(static_cast<std::uint8_t>(std::min<std::size_t>(record->elements.size(), 255)));
            std::size_t written = 0;
            for (const LinetypeElement& e : record->elements) {
                if (written++ == 255) break;
                // Only elements that draw a shape keep their number and type. One that carries a
                // text is written as a plain dash with zeros in both places, to agree with the
                // empty text area.
                const bool shape = e.complex_type != 0 && e.text.empty();
                s.main.bd(e.length).bs(shape ? static_cast<std::uint16_t>(e.shape_number) : 0);
                s.main.rd(e.offset_x).rd(e.offset_y).bd(e.scale).bd(e.rotation);
                s.main.bs(shape ? static_cast<std::uint16_t>(e.complex_type) : 0);
            }
            s.main.raw(Bytes(256, 0));  // the text area: no text elements are written
            s.h(HARD_POINTER, 0);
            for (std::size_t i = 0; i < written; ++i)
                s.h(HARD_POINTER, record->elements[i].style_handle);
        });
    }

    add_control(TYPE_LAYER_CONTROL, layer_control_, handles_of(layers));
    for (const auto& entry : layers) {
        const auto* record = entry.first;
        const Handle handle = entry.second;
        add_table_record(TYPE_LAYER, handle, layer_control_, record->name, [&](DwgStreamWriter& s) {
            // Five switches in the low bits, then the weight index from bit 5 up; the highest
            // special index, 31, fits in five bits. A plotted layer with the default weight and
            // nothing else set gives 16 + 31 * 32 = 1008.
            std::uint16_t flags = 0;
            if (record->is_frozen) flags |= 1;
            if (record->is_off) flags |= 2;
            if (record->is_frozen_in_new_viewports) flags |= 4;
            if (record->is_locked) flags |= 8;
            if (record->plot) flags |= 16;
            flags |= static_cast<std::uint16_t>(line_weight_index(record->line_weight) << 5);
            s.main.bs(flags);
            const std::uint16_t color = color_number(record->color);
            // A layer cannot take its colour from a layer or a block, so 256 and 0 become 7. A
            // true colour arrives here as ByLayer and ends up as 7 too.
            s.main.cmc_index(static_cast<std::int16_t>(color == 256 || color == 0 ? 7 : color));
            s.h(HARD_POINTER, 0);  // external-reference block
            s.h(HARD_POINTER, 0);  // plot style
            // A linetype the table lacks is replaced by Continuous, so that the layer does not
            // point at nothing.
            const auto found = linetypes_.find(name_key(record->linetype_name));
            s.h(HARD_POINTER, found != linetypes_.end() ? found->second : ltype_continuous_);
        });
    }

    add_control(TYPE_STYLE_CONTROL, style_control_, handles_of(styles));
    for (const auto& entry : styles) {
        const auto* record = entry.first;
        const Handle handle = entry.second;
        add_table_record(TYPE_STYLE, handle, style_control_, record->name, [&](DwgStreamWriter& s) {
            s.main.b(record->is_shape_file).b(record->is_vertical);
            s.main.bd(record->fixed_height).bd(record->width_factor).bd(record->oblique_angle);
            // Bit 2 for backward and bit 4 for upside down; both together give 6.
            s.main.rc(
                static_cast<std::uint8_t>((record->is_backward ? 2 : 0) | (record->is_upside_down ? 4 : 0)));
            s.main.bd(record->last_height);
            s.t(stored_text(record->font_file));
            s.t(stored_text(record->big_font_file));
            s.h(HARD_POINTER, 0);
        });
    }

    // Registered applications: ACAD, then each name extended data gives, in the order first met.
    std::vector<std::pair<std::string, Handle>> applications{{"ACAD", appid_acad_}};
    // Registered at once, so that extended data under ACAD finds this entry and does not add a
    // second one.
    app_ids_[name_key("ACAD")] = appid_acad_;
    // The map decides whether a name is new, the vector keeps the order for the control. It sees
    // the same extended data that `eed` writes later, so the handles are there when needed.
    const auto registered = [&](const EntityCommon& c) {
        if (!c.extras.stored()) return;
        for (const XDataApplication& application : c.extras->extended_data.unpack().applications) {
            if (app_ids_.contains(name_key(application.name))) continue;
            const Handle h = fresh();
            app_ids_[name_key(application.name)] = h;
            applications.emplace_back(application.name, h);
        }
    };
    // Runs before the control is written, as its count must include each application found.
    for (const EntityNode& node : doc_.entities) {
        registered(entity_common_of(*node));
        if (node->kind() == EntityKind::Insert)
            for (const Attribute& attribute : std::get<Insert>(node->as_variant()).attributes)
                registered(attribute.common);
    }
    std::vector<Handle> application_handles;
    for (const auto& [name, handle] : applications)
        application_handles.push_back(handle);
    add_control(TYPE_APPID_CONTROL, appid_control_, application_handles);
    for (const auto& [name, handle] : applications)
        add_table_record(TYPE_APPID, handle, appid_control_, name, [](DwgStreamWriter& s) {
            s.main.rc(0);
            s.h(HARD_POINTER, 0);
        });
    // These tables are written without entries. Their control objects still have to exist, because
    // the header points at each of them.
    for (const auto& [type, handle] :
         std::initializer_list<std::pair<std::uint16_t, Handle>>{{TYPE_VIEW_CONTROL, view_control_},
                                                                 {TYPE_UCS_CONTROL, ucs_control_},
                                                                 {TYPE_VPORT_CONTROL, vport_control_},
                                                                 {TYPE_DIMSTYLE_CONTROL, dimstyle_control_},
                                                                 {TYPE_VX_CONTROL, vx_control_}}) {
        // This control has a form of its own, with only a zero in its body, so it does not go
        // through `add_control`.
        if (type == TYPE_VX_CONTROL) {
            add_object(type, handle, 0, [](DwgStreamWriter& s) { s.main.bs(0); });
        } else {
            add_control(type, handle, {});
        }
    }
}

// Gives each block its handle and writes the block control; the block records themselves follow in
// `write`. It must come before the first entity, which needs the handles of the spaces and of the
// blocks it refers to.
void DrawingWriter::write_blocks() {
    // Which block lists each entity; model and paper space by name.
    const BlockRecord* model = nullptr;
    const BlockRecord* paper = nullptr;
    for (const auto& entry : doc_.block_records) {
        const std::string key = name_key(entry.record.name);
        if (key == name_key("*Model_Space")) {
            model = &entry.record;
        } else if (key == name_key("*Paper_Space")) {
            paper = &entry.record;
        } else {
            // The 0 is a placeholder, filled in below once the two spaces have their handles.
            blocks_.emplace_back(&entry.record, 0);
        }
    }
    // The two spaces exist in the file even when the document lacks them; they then get fresh
    // handles.
    model_space_ = take(model ? model->handle : 0);
    paper_space_ = take(paper ? paper->handle : 0);
    for (auto& [record, handle] : blocks_) {
        handle = take(record->handle);
        block_handles_[name_key(record->name)] = handle;
        // `emplace` keeps an existing entry, so an entity listed by two blocks belongs to the
        // first.
        for (const Handle entity : record->entity_handles)
            entity_owner_.emplace(entity, handle);
    }
    // Only paper space needs this. For model space no entry is made, as `write` sends what is not
    // listed there, unless the entity itself names paper space.
    if (paper)
        for (const Handle entity : paper->entity_handles)
            entity_owner_.emplace(entity, paper_space_);

    std::vector<Handle> entries;
    for (const auto& [record, handle] : blocks_)
        entries.push_back(handle);
    // The control counts the ordinary blocks only and names the two spaces after them.
    add_control(TYPE_BLOCK_CONTROL, block_control_, entries, [&](DwgStreamWriter& s) {
        s.h(HARD_OWNER, model_space_);
        s.h(HARD_OWNER, paper_space_);
    });
}

// Encodes one entity with the handle its block has already taken for it. Returns false for a kind
// without a branch, in which case nothing is added to `records_`.
bool DrawingWriter::write_entity(const Entity& entity, Handle owner, Handle own) {
    const EntityCommon& c = entity_common_of(entity);
    bool written = true;
    std::visit(
        [&](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, Line>) {
                entity_record(TYPE_LINE, own, c, owner, [&](DwgStreamWriter& s) {
                    // When both ends lie at z = 0 the flag is set and the z values are left out.
                    // The x values of both ends come before the y values.
                    const bool flat = e.start.z == 0.0 && e.end.z == 0.0;
                    s.main.b(flat).rd(e.start.x).dd(e.end.x, e.start.x).rd(e.start.y).dd(e.end.y, e.start.y);
                    if (!flat) s.main.rd(e.start.z).dd(e.end.z, e.start.z);
                    s.main.bt(e.thickness).be(e.normal.x, e.normal.y, e.normal.z);
                });
            } else if constexpr (std::is_same_v<T, Circle> || std::is_same_v<T, Arc>) {
                // A circle and an arc share the layout up to the normal; the arc then adds its two
                // angles.
                constexpr bool arc = std::is_same_v<T, Arc>;
                entity_record(arc ? TYPE_ARC : TYPE_CIRCLE, own, c, owner, [&](DwgStreamWriter& s) {
                    s.main.bd3(e.center.x, e.center.y, e.center.z).bd(e.radius).bt(e.thickness);
                    s.main.be(e.normal.x, e.normal.y, e.normal.z);
                    if constexpr (arc) s.main.bd(e.start_angle).bd(e.end_angle);
                });
            } else if constexpr (std::is_same_v<T, Point>) {
                entity_record(TYPE_POINT, own, c, owner, [&](DwgStreamWriter& s) {
                    s.main.bd3(e.location.x, e.location.y, e.location.z).bt(e.thickness);
                    s.main.be(e.normal.x, e.normal.y, e.normal.z).bd(e.x_axis_angle);
                });
            } else if constexpr (std::is_same_v<T, Ellipse>) {
                entity_record(TYPE_ELLIPSE, own, c, owner, [&](DwgStreamWriter& s) {
                    s.main.bd3(e.center.x, e.center.y, e.center.z);
                    // The major axis is written as a vector and the minor one as a ratio to it.
                    // The normal is written in full, and there is no thickness.
                    s.main.bd3(e.major_axis.x, e.major_axis.y, e.major_axis.z);
                    s.main.bd3(e.normal.x, e.normal.y, e.normal.z);
                    s.main.bd(e.ratio).bd(e.start_parameter).bd(e.end_parameter);
                });
            } else if constexpr (std::is_same_v<T, LwPolyline>) {
                entity_record(TYPE_LWPOLYLINE, own, c, owner, [&](DwgStreamWriter& s) {
                    // One vertex with a bulge is enough to store a bulge for each vertex, and the
                    // same holds for widths; otherwise the whole list is left out.
                    const bool bulges = std::any_of(e.vertices.begin(), e.vertices.end(),
                                                    [](const LwVertex& v) { return v.bulge != 0.0; });
                    const bool widths = std::any_of(
                        e.vertices.begin(), e.vertices.end(),
                        [](const LwVertex& v) { return v.start_width != 0.0 || v.end_width != 0.0; });
                    const bool normal = !(e.normal.x == 0.0 && e.normal.y == 0.0 && e.normal.z == 1.0);
                    // A set bit means that the value is present, the opposite of the text flags. A
                    // closed polyline with a constant width gives 0x200 + 0x004 = 0x204.
                    std::uint16_t flags = 0;
                    if (normal) flags |= 0x001;
                    if (e.thickness != 0.0) flags |= 0x002;
                    if (e.constant_width != 0.0) flags |= 0x004;
                    if (e.elevation != 0.0) flags |= 0x008;
                    if (bulges) flags |= 0x010;
                    if (widths) flags |= 0x020;
                    if (e.plinegen) flags |= 0x100;
                    if (e.closed) flags |= 0x200;
                    s.main.bs(flags);
                    // The order of the optional values is fixed by the format and differs from the
                    // order of the bits: width, elevation, thickness, normal.
                    if (flags & 0x004) s.main.bd(e.constant_width);
                    if (flags & 0x008) s.main.bd(e.elevation);
                    if (flags & 0x002) s.main.bd(e.thickness);
                    if (flags & 0x001) s.main.bd3(e.normal.x, e.normal.y, e.normal.z);
                    const auto count = static_cast<std::uint32_t>(e.vertices.size());
                    s.main.bl(count);
                    // The counts of the optional lists stand together ahead of the vertices, while
                    // the lists come after them. Both equal the vertex count.
                    if (bulges) s.main.bl(count);
                    if (widths) s.main.bl(count);
                    for (std::size_t i = 0; i < e.vertices.size(); ++i) {
                        const LwVertex& v = e.vertices[i];
                        // The first vertex has no predecessor, so it is written by itself; each
                        // later one is passed with the vertex before it as reference.
                        if (i == 0) {
                            s.main.rd(v.x).rd(v.y);
                        } else {
                            s.main.dd(v.x, e.vertices[i - 1].x).dd(v.y, e.vertices[i - 1].y);
                        }
                    }
                    if (bulges)
                        for (const LwVertex& v : e.vertices)
                            s.main.bd(v.bulge);
                    if (widths)
                        for (const LwVertex& v : e.vertices)
                            s.main.bd(v.start_width).bd(v.end_width);
                });
            } else if constexpr (std::is_same_v<T, Text>) {
                entity_record(TYPE_TEXT, own, c, owner, [&](DwgStreamWriter& s) {
                    // Without an alignment point the insertion point stands in for it. It is
                    // stored only if an alignment is set, as `write_text_part` decides.
                    write_text_part(s, e.text, e.alignment_point.value_or(e.text.insertion));
                    s.h(HARD_POINTER, style_handle(e.text.style));
                });
            } else if constexpr (std::is_same_v<T, AttributeDefinition>) {
                entity_record(TYPE_ATTDEF, own, c, owner, [&](DwgStreamWriter& s) {
                    write_attribute_part(s, e);
                    s.t(stored_text(e.details->prompt));
                    s.h(HARD_POINTER, style_handle(e.text.style));
                });
            } else if constexpr (std::is_same_v<T, MText>) {
                entity_record(TYPE_MTEXT, own, c, owner, [&](DwgStreamWriter& s) {
                    // The record holds a direction, not an angle. An explicit direction wins;
                    // otherwise it is made from the rotation in radians, so 0 gives (1, 0, 0).
                    const Vector3 x =
                        e.x_direction.value_or(Vector3{std::cos(e.rotation), std::sin(e.rotation), 0.0});
                    s.main.bd3(e.insertion.x, e.insertion.y, e.insertion.z);
                    s.main.bd3(e.normal.x, e.normal.y, e.normal.z);
                    s.main.bd3(x.x, x.y, x.z);
                    s.main.bd(e.reference_width).bd(e.height).bs(e.attachment).bs(e.drawing_direction);
                    s.main.bd(e.vertical_height).bd(e.horizontal_width);
                    s.t(stored_text(e.contents));
                    s.h(HARD_POINTER, style_handle(e.style));
                    s.main.bs(e.line_spacing_style).bd(e.line_spacing_factor).b(false);
                });
            } else if constexpr (std::is_same_v<T, Insert>) {
                write_insert(e, own, owner);
            } else {
                // Tells `write_block` to count the entity as skipped.
                written = false;
            }
        },
        entity.as_variant());
    return written;
}

// Writes a reference and what belongs to it: the INSERT or MINSERT, its attributes, the SEQEND
// that closes them, and its clip.
void DrawingWriter::write_insert(const Insert& insert, Handle own, Handle owner) {
    const bool minsert = insert_is_minsert(insert);
    const bool attributes = !insert.attributes.empty();
    // Handles for the attributes are taken before the reference is encoded, because its record
    // names the first and the last of them.
    std::vector<Handle> attribute_handles;
    for (const Attribute& attribute : insert.attributes)
        attribute_handles.push_back(take(attribute.common.handle));
    // A SEQEND exists only where there are attributes; the document's handle for it is used if it
    // is still free.
    const Handle seqend = attributes ? take(insert.seqend_handle.value_or(0)) : 0;
    const auto block = block_handles_.find(name_key(insert.block_name));
    // Looked up by the handle in the document, which is how `plan_clips` stored it; `own` may be a
    // different number.
    const auto clip = clips_.find(insert.common.handle);
    DwgEntityCommon common = entity_common(insert.common, owner);
    // The dictionary is not written yet, but its handle was planned, so the reference can already
    // name it.
    if (clip != clips_.end()) common.xdictionary = clip->second.extension;
    const auto body = [&](DwgStreamWriter& s) {
        s.main.bd3(insert.insertion.x, insert.insertion.y, insert.insertion.z);
        // The x scale is written by itself, and y and z are passed with it as their reference, so
        // it has to come first.
        s.main.bb(0).rd(insert.scale_x).dd(insert.scale_y, insert.scale_x).dd(insert.scale_z, insert.scale_x);
        s.main.bd(insert.rotation).bd3(insert.normal.x, insert.normal.y, insert.normal.z);
        s.main.b(attributes);
        // A block name that is not in the drawing gives a null handle; the reference is written
        // all the same.
        s.h(HARD_POINTER, block != block_handles_.end() ? block->second : 0);
        if (minsert) {
            // Columns before rows, both for the counts and for the spacings.
            s.main.bs(insert.column_count).bs(insert.row_count);
            s.main.bd(insert.column_spacing).bd(insert.row_spacing);
        }
        if (attributes) {
            // Only the two ends of the attribute list are named. With a single attribute both are
            // the same handle.
            s.h(SOFT_POINTER, attribute_handles.front());
            s.h(SOFT_POINTER, attribute_handles.back());
            s.h(HARD_OWNER, seqend);
        }
    };
    add(own, dwg_entity_record(VERSION, minsert ? TYPE_MINSERT : TYPE_INSERT, own, common, body,
                               eed(insert.common)));
    for (std::size_t i = 0; i < insert.attributes.size(); ++i) {
        const Attribute& a = insert.attributes[i];
        // The owner is the reference, not the block it stands in, so `entity_common` writes it out
        // in full.
        entity_record(TYPE_ATTRIB, attribute_handles[i], a.common, own, [&](DwgStreamWriter& s) {
            write_attribute_part(s, a);
            s.h(HARD_POINTER, style_handle(a.text.style));
        });
    }
    // Reuses the common data of the reference, so the closing record lies on the same layer.
    if (attributes) entity_record(TYPE_SEQEND, seqend, insert.common, own);
    if (clip != clips_.end()) write_clip(clip->second, own);
}

// Writes the objects outside the tables: two layouts and the named dictionaries. It relies on
// handles that were planned earlier, so the order of the records among themselves is free.
void DrawingWriter::write_objects() {
    // The layouts: Model on model space, Layout1 on paper space.
    struct LayoutRow {
        Handle layout;
        Handle block;
        const char* name;
        std::uint32_t tab;
    };
    // One row per layout, in tab order. The names must match the keys of the layout dictionary
    // written below.
    for (const LayoutRow& row : {LayoutRow{model_layout_, model_space_, "Model", 0},
                                 LayoutRow{paper_layout_, paper_space_, "Layout1", 1}}) {
        const Handle block = row.block;
        const char* const name = row.name;
        const std::uint32_t tab = row.tab;
        add_object(TYPE_LAYOUT, row.layout, layouts_, [&](DwgStreamWriter& s) {
            // The plot settings: no page setup, printer or paper; millimetres; scale 1:1.
            s.t("").t("");
            // The only plot setting in which the two layouts differ.
            s.main.bs(tab == 0 ? 1024 : 0);
            for (int i = 0; i < 6; ++i)
                s.main.bd(0.0);
            s.t("");
            s.main.bd(0.0).bd(0.0).bs(1).bs(0).bs(0);
            for (int i = 0; i < 4; ++i)
                s.main.bd(0.0);
            s.t("");
            s.main.bd(1.0).bd(1.0);
            s.t("");
            s.main.bs(0).bd(1.0).bd(0.0).bd(0.0);
            // The layout's own values.
            s.t(name);
            s.main.bl(tab).bs(0).bd3(0, 0, 0).rd2(0, 0).rd2(420, 297).bd3(0, 0, 0);
            s.main.bd3(1, 0, 0).bd3(0, 1, 0).bd(0.0).bs(0).bd3(0, 0, 0).bd3(0, 0, 0);
            // The layout points at its block and `write_block` points that block at the same
            // layout, so the two places have to pair them alike.
            s.h(SOFT_POINTER, block);
            s.h(SOFT_POINTER, 0).h(SOFT_POINTER, 0).h(SOFT_POINTER, 0);
        });
    }
    add_dictionary(layouts_, named_objects_, {{"Layout1", paper_layout_}, {"Model", model_layout_}});
    // This dictionary and the three after it are empty, but the header and the named-objects
    // dictionary point at them, so they have to exist.
    add_dictionary(groups_, named_objects_, {});
    add_dictionary(mline_styles_, named_objects_, {});
    add_dictionary(plot_settings_, named_objects_, {});
    add_dictionary(plot_style_names_, named_objects_, {});
    // The root of the named objects: it has no owner, and the five dictionaries above give it as
    // theirs.
    add_dictionary(named_objects_, 0,
                   {{"ACAD_GROUP", groups_},
                    {"ACAD_LAYOUT", layouts_},
                    {"ACAD_MLINESTYLE", mline_styles_},
                    {"ACAD_PLOTSETTINGS", plot_settings_},
                    {"ACAD_PLOTSTYLENAME", plot_style_names_}});
}

// Builds the header variables from the document's values and the handles of this file. It has to
// run after the last record has been added, as the next free handle is found by looking at them
// all.
Bytes DrawingWriter::header_section() {
    DwgHeaderVariables vars;
    // Copies the document's variables into the base part only; the handles of this file are set
    // one by one below.
    static_cast<HeaderVariables&>(vars) = doc_.header;
    vars.block_control_handle = block_control_;
    vars.layer_control_handle = layer_control_;
    vars.style_control_handle = style_control_;
    vars.linetype_control_handle = ltype_control_;
    vars.view_control_handle = view_control_;
    vars.ucs_control_handle = ucs_control_;
    vars.vport_control_handle = vport_control_;
    vars.appid_control_handle = appid_control_;
    vars.dimstyle_control_handle = dimstyle_control_;
    vars.vx_control_handle = vx_control_;
    vars.named_objects_dictionary_handle = named_objects_;
    vars.group_dictionary_handle = groups_;
    vars.mline_style_dictionary_handle = mline_styles_;
    vars.layout_dictionary_handle = layouts_;
    vars.plot_settings_dictionary_handle = plot_settings_;
    vars.plot_style_name_dictionary_handle = plot_style_names_;
    vars.model_space_block_handle = model_space_;
    vars.paper_space_block_handle = paper_space_;
    vars.bylayer_linetype_handle = ltype_by_layer_;
    vars.byblock_linetype_handle = ltype_by_block_;
    vars.continuous_linetype_handle = ltype_continuous_;
    // The current layer and style are held by name in the document; unknown names fall back to
    // layer "0" and Standard.
    vars.current_layer_handle = layer_handle(doc_.header.clayer);
    vars.current_text_style_handle = style_handle(doc_.header.textstyle);
    // New objects start with linetype ByLayer, whatever the document says.
    vars.current_linetype_handle = ltype_by_layer_;
    // These would point at objects this writer does not produce, so they are set to none.
    for (Handle* h :
         {&vars.current_dim_style_handle, &vars.current_mline_style_handle, &vars.dim_text_style_handle,
          &vars.leading_handle, &vars.paper_ucs_base_handle, &vars.ucs_base_handle})
        *h = 0;
    // The next handle is above every handle of the file.
    Handle highest = 0;
    // `records_` is in file order, not in handle order, so each entry has to be looked at. If the
    // highest handle is 0x2A, the seed is 0x2B.
    for (const auto& [handle, record] : records_)
        highest = std::max(highest, handle);
    vars.handseed = highest + 1;

    DwgStreamWriter s(VERSION, true);
    // The table of rows fixes which values are written, in what order and form; this loop only
    // looks up each value. A new variable therefore belongs in that table, and a new code needs a
    // branch below.
    for (const DwgHeaderRow& row : dwg_header_rows()) {
        // A row that this version does not store is passed over entirely. Writing even a zero for
        // it would move all that follows.
        if (!dwg_header_row_stored(row.when, VERSION)) continue;
        const std::string code = row.code;
        const std::string name = row.name;
        // A name that starts with $ is a header variable, one with @ a handle kept in a field. Any
        // other row has no source and is written from the zero defaults below, so that its place
        // in the sequence is kept.
        const HeaderVariableDef* def =
            name.size() > 1 && name[0] == '$' ? find_header_variable(name) : nullptr;
        std::int64_t integer = 0;
        double real = 0.0;
        std::string text;
        EntityColor color = EntityColor::by_layer();
        Point2 p2;
        Point3 p3;
        Handle handle = 0;
        if (def) {
            // The definition holds pointers to members and leaves those that do not apply null.
            // All integer types are gathered in one 64-bit value, which the branches below narrow
            // again.
            if (def->bool_field) integer = vars.*(def->bool_field) ? 1 : 0;
            if (def->short_field) integer = vars.*(def->short_field);
            if (def->long_field) integer = vars.*(def->long_field);
            if (def->wide_field) integer = vars.*(def->wide_field);
            if (def->real_field) real = vars.*(def->real_field);
            if (def->text_field) text = vars.*(def->text_field);
            if (def->color_field) color = vars.*(def->color_field);
            if (def->point2_field) p2 = vars.*(def->point2_field);
            if (def->point3_field) p3 = vars.*(def->point3_field);
            if (def->handle_field) handle = vars.*(def->handle_field);
        } else if (name.size() > 1 && name[0] == '@') {
            const auto field = dwg_header_handle_fields().find(name);
            if (field != dwg_header_handle_fields().end()) handle = vars.*(field->second);
        }
        if (code == "B") {
            s.main.b(integer != 0);
        } else if (code == "BS" || code == "BSLOW") {
            s.main.bs(static_cast<std::uint16_t>(integer));
        } else if (code == "BL") {
            s.main.bl(static_cast<std::uint32_t>(integer));
        } else if (code == "BLL") {
            s.main.bll(static_cast<std::uint64_t>(integer));
        } else if (code == "RC") {
            s.main.rc(static_cast<std::uint8_t>(integer));
        } else if (code == "BD") {
            s.main.bd(real);
        } else if (code == "DATE") {
            // Splits the date into whole days and the milliseconds of the last day: 2451545.5
            // gives 2451545 and 43200000.
            const double day = std::floor(std::max(real, 0.0));
            s.main.bl(static_cast<std::uint32_t>(day))
                .bl(static_cast<std::uint32_t>((real - day) * 86400000.0));
        } else if (code == "2RD") {
            s.main.rd2(p2.x, p2.y);
        } else if (code == "3BD") {
            s.main.bd3(p3.x, p3.y, p3.z);
        } else if (code == "T") {
            s.t(stored_text(text));
        } else if (code == "CMC") {
            s.main.cmc_index(static_cast<std::int16_t>(color_number(color)));
        } else if (code == "H") {
            s.h(HARD_POINTER, handle);
        } else if (code == "HMAIN") {
            // The next free handle is written among the plain data, unlike the references of the H
            // rows.
            s.main.h(0, vars.handseed);
        } else if (code == "FLAGS") {
            // Packs several settings into one number: the weight index in bits 0 to 4, the end
            // caps in 5 and 6, the join style in 7 and 8. Bits 9 and 10 are inverted, set when the
            // setting is off. With weight ByLayer and only `xedit` on, the value is 29 + 512 =
            // 541.
            std::uint32_t flags = line_weight_index_of_370(vars.celweight);
            flags |= static_cast<std::uint32_t>(vars.endcaps & 3) << 5;
            flags |= static_cast<std::uint32_t>(vars.joinstyle & 3) << 7;
            if (!vars.lwdisplay) flags |= 1u << 9;
            if (!vars.xedit) flags |= 1u << 10;
            if (vars.extnames) flags |= 1u << 11;
            if (vars.pstylemode) flags |= 1u << 13;
            if (vars.olestartup) flags |= 1u << 14;
            s.main.bl(flags);
        } else if (code == "CEPSN") {
            // The number is followed by a handle, which is null as no linetype is named through
            // it.
            s.main.bs(static_cast<std::uint16_t>(integer));
            s.h(HARD_POINTER, 0);
        }
    }
    return dwg_header_section(VERSION, 0, dwg_header_data(s));
}

// Lists where each record starts, sorted by handle. `objects_at` is the place of the first record
// in the file, and the others follow from the sizes in `records_`, so the records must be joined
// in just that order.
Bytes DrawingWriter::object_map(std::size_t objects_at) const {
    std::vector<std::pair<Handle, std::int64_t>> sorted;
    std::int64_t offset = static_cast<std::int64_t>(objects_at);
    for (const auto& [handle, record] : records_) {
        sorted.emplace_back(handle, offset);
        offset += static_cast<std::int64_t>(record.size());
    }
    // Handles are unique, so sorting the pairs orders them by handle, and the handle differences
    // below are positive.
    std::sort(sorted.begin(), sorted.end());
    Bytes out;
    std::vector<std::pair<std::uint64_t, std::int64_t>> page;
    std::size_t page_bytes = 0;
    // Each page starts its deltas from handle 0 and offset 0.
    Handle last_handle = 0;
    std::int64_t last_offset = 0;
    for (const auto& [handle, at] : sorted) {
        // Entries hold differences from the one before. Handle 1 at 500 and handle 3 at 700 give
        // (1, 500) and (2, 200). The offset part is signed, because a higher handle may lie
        // earlier in the file.
        const std::pair<std::uint64_t, std::int64_t> entry{handle - last_handle, at - last_offset};
        // The size depends on the values, so it has to be measured before deciding whether the
        // entry still fits.
        const std::size_t size =
            dwg_modular_char(entry.first).size() + dwg_modular_char_signed(entry.second).size();
        if (page_bytes + size > MAP_PAGE_BODY) {
            const Bytes bytes = dwg_object_map_page(page);
            out.insert(out.end(), bytes.begin(), bytes.end());
            page.clear();
            page_bytes = 0;
            last_handle = 0;
            last_offset = 0;
            // The entry computed above was relative to the previous page. On a new page the first
            // entry is counted from zero, so it holds the full handle and offset, and its size has
            // to be measured again.
            page.emplace_back(handle, at);
            page_bytes = dwg_modular_char(handle).size() + dwg_modular_char_signed(at).size();
        } else {
            page.push_back(entry);
            page_bytes += size;
        }
        last_handle = handle;
        last_offset = at;
    }
    // Writes the last page, which the loop leaves open.
    if (!page.empty()) {
        const Bytes bytes = dwg_object_map_page(page);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    // The map ends with this closing page, even when there are no records.
    const Bytes final_page = dwg_object_map_final_page();
    out.insert(out.end(), final_page.begin(), final_page.end());
    return out;
}

// Runs the steps in the order they depend on each other: handles, clips, tables, block handles,
// then blocks with their entities, the objects, and last the parts that need finished records.
Bytes DrawingWriter::write() {
    plan_handles();
    plan_clips();
    write_tables();
    write_blocks();

    // Each block: its record, BLOCK, the entities it lists, ENDBLK. Model and paper space hold the
    // entities no block lists, by the space each names.
    const auto write_block = [&](const BlockRecord* record, Handle handle, std::string_view name,
                                 const std::vector<const Entity*>& entities) {
        // Handles for BLOCK and ENDBLK come from `fresh`, so they cannot take a number that an
        // entity further on still wants.
        const Handle begin = fresh();
        const Handle end = fresh();
        const bool xref = record && (record->is_xref || record->is_xref_overlaid);
        // The block header comes first in the file and names the first and last entity, so the
        // handles are taken before any of them is written.
        std::vector<std::pair<const Entity*, Handle>> owned;
        for (const Entity* entity : entities)
            owned.emplace_back(entity, take(entity_common_of(*entity).handle));
        add_object(TYPE_BLOCK_HEADER, handle, block_control_, [&](DwgStreamWriter& s) {
            s.t(stored_text(name));
            s.main.b(false).bs(0).b(false);
            const bool anonymous = record && record->is_anonymous;
            bool attdefs = false;
            // The header must state whether the block has attribute definitions, so the contents
            // are searched beforehand.
            for (const Entity* entity : entities)
                attdefs = attdefs || entity->kind() == EntityKind::AttributeDefinition;
            s.main.b(anonymous).b(attdefs).b(record && record->is_xref).b(record && record->is_xref_overlaid);
            s.main.b(true);  // loaded
            // The two spaces are written without a record from the document, so their base point
            // is the origin.
            const Point3 base = record ? record->base_point : Point3{};
            s.main.bd3(base.x, base.y, base.z);
            s.t(stored_text(record ? record->xref_path : std::string()));
            s.main.rc(0);  // no inserts listed
            s.t(stored_text(record ? record->description : std::string()));
            s.main.bl(0);  // no preview
            s.h(HARD_POINTER, 0);
            s.h(HARD_OWNER, begin);
            // An external reference holds no entities here, so the pair of handles is left out,
            // not written as null. An ordinary block that is empty writes both as 0.
            if (!xref) {
                s.h(SOFT_POINTER, owned.empty() ? 0 : owned.front().second);
                s.h(SOFT_POINTER, owned.empty() ? 0 : owned.back().second);
            }
            s.h(HARD_OWNER, end);
            // Only the two spaces have a layout.
            s.h(HARD_POINTER, handle == model_space_   ? model_layout_
                              : handle == paper_space_ ? paper_layout_
                                                       : 0);
        });
        EntityCommon marker;
        const Entity* block_entity = nullptr;
        // BLOCK and ENDBLK are new entities with default values; only the layer is taken over from
        // the document's BLOCK entity, if there is one.
        if (record && record->block_entity_handle != 0) {
            const auto found = doc_.entity_index.find(record->block_entity_handle);
            if (found != doc_.entity_index.end()) block_entity = doc_.entities[found->second].get();
        }
        if (block_entity) marker.layer = entity_common_of(*block_entity).layer;
        entity_record(TYPE_BLOCK, begin, marker, handle, [&](DwgStreamWriter& s) { s.t(stored_text(name)); });
        for (const auto& [entity, own] : owned) {
            if (write_entity(*entity, handle, own)) {
                ++report_.entities;
            } else {
                // Counted by DXF name, so a test can see which kinds were left out and how many of
                // each.
                ++report_.skipped_kinds[std::string(entity_dxf_name(*entity))];
            }
        }
        entity_record(TYPE_ENDBLK, end, marker, handle);
    };

    // Sorts the entities by block in one pass, so they keep the document's order and not the order
    // of the block's own list.
    std::unordered_map<Handle, std::vector<const Entity*>> contents;
    std::vector<const Entity*> model;
    std::vector<const Entity*> paper;
    for (const EntityNode& node : doc_.entities) {
        const Entity& entity = *node;
        const EntityKind kind = entity.kind();
        // `write_block` and `write_insert` produce these records themselves, so taking them from
        // the document as well would write them twice.
        if (kind == EntityKind::Block || kind == EntityKind::BlockEnd || kind == EntityKind::Seqend ||
            kind == EntityKind::Attribute)
            continue;
        const EntityCommon& c = entity_common_of(entity);
        const auto owner = entity_owner_.find(c.handle);
        // A block that lists the entity decides; the entity's own space counts only when none
        // does.
        if (owner != entity_owner_.end()) {
            (owner->second == paper_space_ ? paper : contents[owner->second]).push_back(&entity);
        } else if (c.space == 1) {
            paper.push_back(&entity);
        } else {
            model.push_back(&entity);
        }
    }
    write_block(nullptr, model_space_, "*Model_Space", model);
    write_block(nullptr, paper_space_, "*Paper_Space", paper);
    // `contents` creates an empty list for a block without entities, which is then written with
    // its BLOCK and ENDBLK alone.
    for (const auto& [record, handle] : blocks_)
        write_block(record, handle, record->name, contents[handle]);
    write_objects();

    // From here on no record may be added: the seed in the header and the offsets of the map are
    // taken from `records_` as it stands.
    const Bytes header = header_section();
    DwgStreamWriter class_data(VERSION);
    // The spatial filter is the only type written whose number has to be declared as a class, so
    // without clips the class list stays empty.
    if (!clips_.empty()) {
        class_data.main.bs(TYPE_SPATIAL_FILTER).bs(0);
        class_data.t("ObjectDBX Classes").t("AcDbSpatialFilter").t("SPATIAL_FILTER");
        class_data.main.b(false).bs(0x1F3);
    }
    const Bytes classes = dwg_classes_section(VERSION, 0, dwg_classes_data(class_data));
    Bytes objects;
    for (const auto& [handle, record] : records_)
        objects.insert(objects.end(), record.begin(), record.end());
    // Where `build_ac15_file` puts the first object: 0x19 bytes, four locators of 9 bytes each and
    // 0x20 more, 93 in all, then the header and class sections. The offsets in the map count from
    // the start of the file, so this sum must follow any change in that builder.
    const std::size_t objects_at = 0x19 + 4 * 9 + 0x20 + header.size() + classes.size();
    DwgTestHeader file;
    file.version = "AC1015";
    // The same index the texts were encoded with, so a reader decodes them with the right page.
    file.code_page = file_code_page.index;
    return build_ac15_file(file, header, classes, objects, object_map(objects_at));
}

}  // namespace

// The entry point. `report` may be null, in which case the counts go to a local one and are
// dropped.
Bytes write_ac1015_drawing(const Document& document, DwgDrawingReport* report) {
    DwgDrawingReport own;
    // Has to come before the writer runs, as each text it stores is encoded with this page.
    file_code_page = choose_code_page(document);
    DrawingWriter writer(document, report ? *report : own);
    return writer.write();
}

}  // namespace cad::test
