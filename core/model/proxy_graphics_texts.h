#pragma once
// The proxy graphics an entity carries, and the texts they show as the drawing's text entities, for
// the layers that draw or search them.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/embedded/proxy_graphics.h"
#include "core/model/document.h"
#include "core/model/entity.h"

namespace cad {

// The graphics an entity of the proxy kinds (EXTENDED_ENTITY but cameras, and unknown entities)
// carries; empty for every other kind and for one without graphics.
std::span<const std::uint8_t> proxy_graphics_of(const Entity& entity);

// A text primitive's value as UTF-8: the Unicode forms as they come, the others in the drawing's code
// page (checked UTF-8 when it has none).
std::string proxy_text_utf8(const ProxyText& text, const Document* document);

// The texts of the entity's graphics, each a TEXT entity of the entity's common data placed where the
// graphics place it (its stream's transforms applied); those on a layer that is off or frozen are left
// out, as the scene leaves them out.
std::vector<Text> proxy_graphics_texts(const Document& document, const Entity& entity);

}  // namespace cad
