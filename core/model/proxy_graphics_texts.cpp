/*
 * Finds the proxy graphics an entity carries and turns the texts in them into `Text` entities.
 * `proxy_graphics_texts` feeds the bytes to `read_proxy_graphics`, which calls back into a
 * `TextGatherer`. The gatherer follows the stream's current layer and transform stack, so each
 * text depends on the attributes and transforms that came before it.
 */
#include "core/model/proxy_graphics_texts.h"

#include <utility>

#include "core/model/versions.h"
#include "core/platform/text_codecs.h"
#include "core/platform/utf8.h"

namespace cad {

namespace {

// Gathers a stream's texts; the rest of the stream only moves them (transforms) or hides them
// (layers).
class TextGatherer final : public ProxyGraphicsSink {
public:
    // Starts on the entity's own layer, until the stream names another. Both references are kept,
    // so the document and the common data must outlive the gatherer.
    TextGatherer(const Document& document, const EntityCommon& common)
        : document_(document), common_(common), layer_(document.layers.find(common.layer)) {}

    void polyline(std::span<const Point3>, bool) override {}
    void arc(const ProxyArc&) override {}
    void lwpolyline(std::span<const std::uint8_t>) override {}
    void mesh(std::uint32_t, std::uint32_t, std::span<const Point3>) override {}
    void shell(std::span<const Point3>, std::span<const std::int32_t>) override {}
    void text(const ProxyText& text) override {
        // The layer current at this point of the stream decides; a text whose layer was not found
        // counts as visible.
        if (layer_ != nullptr && (layer_->is_off || layer_->is_frozen)) return;
        const ProxyTextPlace place = proxy_text_place(text, transforms_);
        Text out;
        // The common data is copied whole, so each text bears the entity's own layer, even where
        // the stream switched to another one.
        out.common = common_;
        out.text.value = proxy_text_utf8(text, &document_);
        out.text.insertion = place.position;
        out.text.height = place.height;
        out.text.rotation = place.rotation;
        out.text.width_factor = text.width_factor;
        out.text.oblique = text.oblique;
        texts.push_back(std::move(out));
    }
    void attribute(ProxyAttribute attribute, std::int32_t value) override {
        // The value is an index into the layer table. A negative or too large one is ignored and
        // the previous layer stays in force.
        if (attribute == ProxyAttribute::Layer && value >= 0 &&
            static_cast<std::size_t>(value) < document_.layers.size())
            layer_ = &document_.layers.at(static_cast<std::size_t>(value));
    }
    void push_transform(const Matrix4& transform) override { transforms_.push(transform); }
    void pop_transform() override { transforms_.pop(); }

    std::vector<Text> texts;

private:
    const Document& document_;
    const EntityCommon& common_;
    const LayerRecord* layer_;
    ProxyTransformStack transforms_;
};

}  // namespace

std::span<const std::uint8_t> proxy_graphics_of(const Entity& entity) {
    const EntityCommon* common = nullptr;
    if (const auto* extended = std::get_if<ExtendedEntity>(&entity.as_variant())) {
        if (std::holds_alternative<CameraEntity>(extended->data.as_variant())) return {};
        // A proxy entity's own graphics come first; when they are empty, control falls through to
        // the graphics in the common data.
        if (const auto* proxy = std::get_if<ProxyEntityData>(&extended->data.as_variant())) {
            if (!proxy->graphics.value().empty()) return proxy->graphics.value();
        }
        common = &extended->common;
    } else if (const auto* unknown = std::get_if<UnknownEntity>(&entity.as_variant())) {
        common = &unknown->common;
    }
    if (common == nullptr) return {};
    return common->extras->rare->graphics_data.value();
}

std::string proxy_text_utf8(const ProxyText& text, const Document* document) {
    if (text.unicode) return std::string(text.text);
    // A null document, like a code page name that is not recognised, leads to the UTF-8 check
    // instead of a decoding.
    const CodePage page = document != nullptr ? code_page_by_name(document->header.dwgcodepage) : CodePage{};
    return page ? platform::decode_to_utf8(*page, text.text) : platform::utf8_sanitize(text.text);
}

std::vector<Text> proxy_graphics_texts(const Document& document, const Entity& entity) {
    const std::span<const std::uint8_t> graphics = proxy_graphics_of(entity);
    if (graphics.empty()) return {};
    TextGatherer gatherer(document, entity_common_of(entity));
    read_proxy_graphics(graphics, gatherer);
    // `texts` is a member, not a local variable, so without the move the whole list would be
    // copied.
    return std::move(gatherer.texts);
}

}  // namespace cad
