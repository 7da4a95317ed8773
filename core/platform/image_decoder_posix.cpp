// The image decoder natively: stb_image for BMP, GIF, JPEG and PNG, compiled here alone with our
// allocator (every allocation counted against the memory limit) and without its other formats;
// libtiff for TIFF, reading from memory.

#include <tiffio.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

#include "core/platform/image_decoder.h"

namespace cad::platform {

namespace {

// The allocation budget of the decode running on this thread; none outside a decode.
struct DecodeBudget {
    std::uint64_t limit = 0;
    std::uint64_t used = 0;
    bool exceeded = false;
};

thread_local DecodeBudget* current_budget = nullptr;

class BudgetScope {
public:
    explicit BudgetScope(std::uint64_t limit) : previous_(current_budget) {
        budget_.limit = limit;
        current_budget = &budget_;
    }
    ~BudgetScope() { current_budget = previous_; }
    BudgetScope(const BudgetScope&) = delete;
    BudgetScope& operator=(const BudgetScope&) = delete;
    const DecodeBudget& budget() const { return budget_; }

private:
    DecodeBudget budget_;
    DecodeBudget* previous_;
};

// Each block carries its size in front, so that a free can give it back to the budget.
constexpr std::size_t BLOCK_HEADER = 16;

bool budget_allows(std::size_t more) {
    DecodeBudget* budget = current_budget;
    if (budget == nullptr) return true;
    if (more > budget->limit - budget->used) {
        budget->exceeded = true;
        return false;
    }
    return true;
}

void* budget_malloc(std::size_t size) {
    if (size > std::numeric_limits<std::size_t>::max() - BLOCK_HEADER || !budget_allows(size)) return nullptr;
    auto* raw = static_cast<unsigned char*>(std::malloc(size + BLOCK_HEADER));
    if (raw == nullptr) return nullptr;
    std::memcpy(raw, &size, sizeof size);
    if (current_budget != nullptr) current_budget->used += size;
    return raw + BLOCK_HEADER;
}

void budget_free(void* block) {
    if (block == nullptr) return;
    unsigned char* raw = static_cast<unsigned char*>(block) - BLOCK_HEADER;
    std::size_t size = 0;
    std::memcpy(&size, raw, sizeof size);
    if (current_budget != nullptr)
        current_budget->used -= std::min<std::uint64_t>(size, current_budget->used);
    std::free(raw);
}

void* budget_realloc(void* block, std::size_t size) {
    if (block == nullptr) return budget_malloc(size);
    unsigned char* raw = static_cast<unsigned char*>(block) - BLOCK_HEADER;
    std::size_t old_size = 0;
    std::memcpy(&old_size, raw, sizeof old_size);
    if (size > std::numeric_limits<std::size_t>::max() - BLOCK_HEADER) return nullptr;
    if (size > old_size && !budget_allows(size - old_size)) return nullptr;
    auto* moved = static_cast<unsigned char*>(std::realloc(raw, size + BLOCK_HEADER));
    if (moved == nullptr) return nullptr;
    std::memcpy(moved, &size, sizeof size);
    if (current_budget != nullptr) {
        current_budget->used -= std::min<std::uint64_t>(old_size, current_budget->used);
        current_budget->used += size;
    }
    return moved + BLOCK_HEADER;
}

}  // namespace

}  // namespace cad::platform

// stb_image, compiled in this source only.
#define STBI_MALLOC(size) ::cad::platform::budget_malloc(size)
#define STBI_REALLOC(block, size) ::cad::platform::budget_realloc(block, size)
#define STBI_FREE(block) ::cad::platform::budget_free(block)
#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 32768
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace cad::platform {

namespace {

// stb_image's text of the last failure on this thread, printable ASCII only. (The text of an
// unknown PNG chunk holds the chunk's type bytes, which may be NUL: such a text reads as empty.)
std::string stb_error_text() {
    const char* reason = stbi_failure_reason();
    std::string text = reason != nullptr ? std::string(reason) : std::string();
    for (char& c : text) {
        if (c < 0x20 || c > 0x7E) c = '?';
    }
    return text.empty() ? std::string("image data is damaged or truncated") : text;
}

// stb_image builds each Huffman table of a JPEG into arrays of 256 codes without checking that
// the table's 16 counts add up to no more: a crafted table writes past them. Every table of every
// DHT segment is checked here first, reading the segments the way the decoder does (a table's
// bytes may run past its segment; bytes past the end read as 0). Entropy-coded data is scanned for
// the markers that follow it.
std::optional<ImageError> check_jpeg_huffman_tables(std::span<const std::uint8_t> bytes) {
    const auto byte_at = [&](std::uint64_t at) -> std::uint32_t { return at < bytes.size() ? bytes[at] : 0; };
    std::uint64_t at = 2;
    while (at < bytes.size()) {
        if (bytes[at] != 0xFF) {
            ++at;  // entropy-coded data
            continue;
        }
        while (at < bytes.size() && bytes[at] == 0xFF)
            ++at;
        if (at >= bytes.size()) break;
        const std::uint8_t marker = bytes[at++];
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;
        if (marker == 0xD9) break;
        const std::uint32_t length = byte_at(at) << 8 | byte_at(at + 1);
        if (marker == 0xC4) {
            std::int64_t left = static_cast<std::int64_t>(length) - 2;
            std::uint64_t table = at + 2;
            while (left > 0) {
                std::uint32_t codes = 0;
                for (int i = 0; i < 16; ++i)
                    codes += byte_at(table + 1 + static_cast<std::uint64_t>(i));
                if (codes > 256) return ImageError{"JPEG Huffman table holds more than 256 codes"};
                table += 17 + codes;
                left -= 17 + static_cast<std::int64_t>(codes);
            }
        }
        at += length;
    }
    return std::nullopt;
}

ImageDecodeResult stb_decode(const ImageHeader& header, std::span<const std::uint8_t> bytes,
                             const ImageLimits& limits) {
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return ImageError{"Image file is too large"};
    if (header.format == ImageFormat::Jpeg) {
        if (std::optional<ImageError> error = check_jpeg_huffman_tables(bytes)) return std::move(*error);
    }
    const BudgetScope scope(limits.max_alloc);
    int width = 0;
    int height = 0;
    int components = 0;
    stbi_uc* pixels =
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &components, 4);
    if (pixels == nullptr) {
        if (scope.budget().exceeded) return ImageError{IMAGE_MEMORY_LIMIT_TEXT};
        return ImageError{stb_error_text()};
    }
    struct Release {
        stbi_uc* pixels;
        ~Release() { stbi_image_free(pixels); }
    } release{pixels};
    if (width <= 0 || height <= 0 || static_cast<std::uint32_t>(width) != header.width ||
        static_cast<std::uint32_t>(height) != header.height) {
        return ImageError{"Image size differs from its header"};
    }
    DecodedImage image;
    image.width = header.width;
    image.height = header.height;
    const std::size_t length = std::size_t{header.width} * header.height * 4;
    image.rgba.assign(pixels, pixels + length);
    return image;
}

// libtiff over bytes in memory.
struct TiffSource {
    std::span<const std::uint8_t> bytes;
    std::uint64_t position = 0;
    std::string first_error;
};

tmsize_t tiff_read(thandle_t handle, void* buffer, tmsize_t size) {
    auto* source = static_cast<TiffSource*>(handle);
    if (size <= 0 || source->position >= source->bytes.size()) return 0;
    const std::uint64_t left = source->bytes.size() - source->position;
    const std::uint64_t n = std::min<std::uint64_t>(left, static_cast<std::uint64_t>(size));
    std::memcpy(buffer, source->bytes.data() + source->position, static_cast<std::size_t>(n));
    source->position += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t tiff_write(thandle_t, void*, tmsize_t) {
    return -1;
}

toff_t tiff_seek(thandle_t handle, toff_t offset, int whence) {
    auto* source = static_cast<TiffSource*>(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR) base = source->position;
    if (whence == SEEK_END) base = source->bytes.size();
    if (offset > std::numeric_limits<std::uint64_t>::max() - base) return static_cast<toff_t>(-1);
    source->position = base + offset;
    return source->position;
}

int tiff_close(thandle_t) {
    return 0;
}

toff_t tiff_size(thandle_t handle) {
    return static_cast<TiffSource*>(handle)->bytes.size();
}

int tiff_map(thandle_t handle, void** base, toff_t* size) {
    auto* source = static_cast<TiffSource*>(handle);
    *base = const_cast<std::uint8_t*>(source->bytes.data());
    *size = source->bytes.size();
    return 1;
}

void tiff_unmap(thandle_t, void*, toff_t) {}

int tiff_error(TIFF*, void* user, const char* module, const char* format, va_list arguments) {
    auto* source = static_cast<TiffSource*>(user);
    if (source->first_error.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, arguments);
        source->first_error = module != nullptr && *module != '\0' ? std::string(module) + ": " + text : text;
    }
    return 1;  // handled: nothing reaches the process-wide handler
}

int tiff_warning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

class TiffFile {
public:
    TiffFile(std::span<const std::uint8_t> bytes, std::uint64_t single_alloc_limit) {
        source_.bytes = bytes;
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        if (options == nullptr) return;
        TIFFOpenOptionsSetErrorHandlerExtR(options, &tiff_error, &source_);
        TIFFOpenOptionsSetWarningHandlerExtR(options, &tiff_warning, nullptr);
        TIFFOpenOptionsSetMaxSingleMemAlloc(
            options,
            static_cast<tmsize_t>(std::min<std::uint64_t>(
                single_alloc_limit, static_cast<std::uint64_t>(std::numeric_limits<tmsize_t>::max()))));
        tiff_ = TIFFClientOpenExt("picture", "r", &source_, &tiff_read, &tiff_write, &tiff_seek, &tiff_close,
                                  &tiff_size, &tiff_map, &tiff_unmap, options);
        TIFFOpenOptionsFree(options);
    }
    ~TiffFile() {
        if (tiff_ != nullptr) TIFFClose(tiff_);
    }
    TiffFile(const TiffFile&) = delete;
    TiffFile& operator=(const TiffFile&) = delete;

    TIFF* get() const { return tiff_; }
    std::string error(const char* fallback) const {
        return source_.first_error.empty() ? std::string(fallback) : source_.first_error;
    }

private:
    TiffSource source_;
    TIFF* tiff_ = nullptr;
};

ImageDecodeResult tiff_decode(const ImageHeader& header, std::span<const std::uint8_t> bytes,
                              const ImageLimits& limits) {
    // The picture's buffer is counted from the header; libtiff's own buffers get what remains.
    const std::uint64_t length = std::uint64_t{header.width} * header.height * 4;
    // (libtiff reads a limit of 0 as none: at least 1.)
    const TiffFile file(bytes, std::max<std::uint64_t>(limits.max_alloc - length, 1));
    if (file.get() == nullptr) return ImageError{file.error("Not a readable TIFF file")};
    char message[1024] = {};
    if (TIFFRGBAImageOK(file.get(), message) != 1) return ImageError{message};
    DecodedImage image;
    image.width = header.width;
    image.height = header.height;
    image.rgba.resize(static_cast<std::size_t>(length));
    // Packed as red | green << 8 | blue << 16 | alpha << 24: red first in memory on little-endian.
    auto* raster = reinterpret_cast<std::uint32_t*>(image.rgba.data());
    if (TIFFReadRGBAImageOriented(file.get(), header.width, header.height, raster, ORIENTATION_TOPLEFT, 1) !=
        1) {
        return ImageError{file.error("TIFF image data could not be read")};
    }
    if constexpr (std::endian::native == std::endian::big) {
        for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
            std::swap(image.rgba[i], image.rgba[i + 3]);
            std::swap(image.rgba[i + 1], image.rgba[i + 2]);
        }
    }
    return image;
}

}  // namespace

namespace detail {

ImageDecodeResult decode_with_decoder(const ImageHeader& header, std::span<const std::uint8_t> bytes,
                                      const ImageLimits& limits) {
    if (header.format == ImageFormat::Tiff) return tiff_decode(header, bytes, limits);
    return stb_decode(header, bytes, limits);
}

}  // namespace detail

}  // namespace cad::platform
