#include "core/dxf/entities/attribute_readers.h"

#include <utility>

#include "core/dxf/entities/entity_frame.h"
#include "core/dxf/entities/text_reader.h"

namespace cad {

Result<std::string> dxf_read_embedded_mtext(DxfPairReader& reader) {
    std::string text;
    auto read = dxf_for_each_embedded_pair(reader, [&](const DxfPair& pair) {
        if (pair.code == 1 || pair.code == 3) text += pair.text;
    });
    if (!read) return std::move(read).error();
    return text;
}

namespace {

// The fields ATTRIB and ATTDEF take alike: the text part (vertical alignment 74), the tag, the
// flags and the lock. Returns false for a code it does not know.
template <class Record>
struct AttributeFields {
    Record& record;
    DxfTextPart part;
    bool seen_280 = false;

    bool take(DxfPair& pair) {
        if (part.take(record.text, pair, 74)) return true;
        switch (pair.code) {
            case 2:
                record.tag = std::move(pair.text);
                return true;
            case 70:
                if (const auto v = dxf_i16(pair)) {
                    set_attribute_flags(record,
                                        attribute_flags_from_bits(static_cast<std::uint16_t>(*v) & 0x9Fu));
                }
                return true;
            case 280:
                // The first 280 of the entity is skipped whatever it holds.
                if (!seen_280) {
                    seen_280 = true;
                } else if (const auto v = dxf_i16(pair)) {
                    record.lock_position = *v != 0;
                }
                return true;
            default:
                return false;
        }
    }

    // The value: the text of code 1, or that of the MTEXT embedded after a 101 pair when it holds
    // any. Returns false for another code.
    Result<bool> take_value(DxfPairReader& reader, DxfPair& pair) {
        if (pair.code == 1) {
            record.text.value = std::move(pair.text);
            return true;
        }
        if (pair.code != 101) return false;
        auto text = dxf_read_embedded_mtext(reader);
        if (!text) return std::move(text).error();
        if (!text->empty()) record.text.value = std::move(*text);
        return true;
    }

    void finish() {
        part.store(record.text);
        dxf_store_point(part.alignment, record.alignment_point);
    }
};

}  // namespace

Result<AttributeDefinition> dxf_read_entity_attdef(DxfPairReader& reader) {
    AttributeDefinition definition = new_attribute_definition({}, {}, {});
    // An attribute definition without code 40 has height 0.
    definition.text.height = 0.0;
    AttributeFields<AttributeDefinition> fields{definition, {}, false};
    // The colour rule of this kind: a true colour wins over 62 whatever the order.
    DxfColorAfterTrueColor color;
    auto read = dxf_read_entity_record(reader, definition.common, [&](DxfPair& pair) -> Result<bool> {
        if (fields.take(pair)) return true;
        if (auto value = fields.take_value(reader, pair); !value || *value) return value;
        switch (pair.code) {
            case 3:
                // An empty prompt is the default: it stores no details unless it replaces one.
                if (!pair.text.empty() || definition.details.stored())
                    definition.details->prompt = std::move(pair.text);
                return true;
            case 62:
                color.take(pair);
                return true;
            default:
                return false;
        }
    });
    if (!read) return std::move(read).error();
    fields.finish();
    color.apply(definition.common);
    return definition;
}

Result<Attribute> dxf_read_entity_attrib(DxfPairReader& reader) {
    Attribute attribute = new_attribute({}, {});
    AttributeFields<Attribute> fields{attribute, {}, false};
    bool in_attribute_subclass = false;
    auto read = dxf_read_entity_record(reader, attribute.common, [&](DxfPair& pair) -> Result<bool> {
        if (fields.take(pair)) return true;
        if (auto value = fields.take_value(reader, pair); !value || *value) return value;
        switch (pair.code) {
            case 71:
                if (const auto v = dxf_i16(pair)) {
                    if (!in_attribute_subclass) {
                        attribute.text.generation = static_cast<std::uint8_t>(*v);
                    } else if (*v == 2 || *v == 4) {
                        attribute.is_multiline = true;
                        attribute.multiline_kind = static_cast<std::uint8_t>(*v);
                    } else {
                        attribute.is_multiline = false;
                        attribute.multiline_kind = 0;
                    }
                }
                return true;
            case 100:
                if (pair.text == "AcDbAttribute") in_attribute_subclass = true;
                return true;
            default:
                return false;
        }
    });
    if (!read) return std::move(read).error();
    fields.finish();
    return attribute;
}

}  // namespace cad
