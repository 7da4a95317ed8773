// The image decoder on Windows: the Windows Imaging Component through COM, on the calling thread.
// Only the containers of the shared format set are accepted, so that a file opens alike on every
// platform; the memory limit counts the frame that WIC announces before the copy.

#include <objbase.h>
#include <wincodec.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>

#include "core/platform/image_decoder.h"

namespace cad::platform {

namespace {

template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() {
        if (pointer_ != nullptr) pointer_->Release();
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    T** out() { return &pointer_; }
    T* operator->() const { return pointer_; }
    T* get() const { return pointer_; }

private:
    T* pointer_ = nullptr;
};

std::string hresult_text(const char* step, HRESULT result) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    std::string text = std::string(step) + " failed (HRESULT " + code + ")";
    wchar_t* message = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(result), 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    if (length != 0 && message != nullptr) {
        const int bytes =
            WideCharToMultiByte(CP_UTF8, 0, message, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        std::string utf8(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
        if (bytes > 0) {
            WideCharToMultiByte(CP_UTF8, 0, message, static_cast<int>(length), utf8.data(), bytes, nullptr,
                                nullptr);
        }
        while (!utf8.empty() && (utf8.back() == '\n' || utf8.back() == '\r' || utf8.back() == ' '))
            utf8.pop_back();
        if (!utf8.empty()) text += ": " + utf8;
    }
    if (message != nullptr) LocalFree(message);
    return text;
}

// COM for the duration of one decode: a thread that already runs another apartment is used as it
// is; CoUninitialize follows only a successful CoInitializeEx.
class ComScope {
public:
    ComScope() {
        const HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        initialised_ = result == S_OK || result == S_FALSE;
        usable_ = initialised_ || result == RPC_E_CHANGED_MODE;
        result_ = result;
    }
    ~ComScope() {
        if (initialised_) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    bool usable() const { return usable_; }
    HRESULT result() const { return result_; }

private:
    bool initialised_ = false;
    bool usable_ = false;
    HRESULT result_ = S_OK;
};

bool container_in_set(const GUID& container, ImageFormat format) {
    switch (format) {
        case ImageFormat::Bmp:
            return IsEqualGUID(container, GUID_ContainerFormatBmp) != 0;
        case ImageFormat::Gif:
            return IsEqualGUID(container, GUID_ContainerFormatGif) != 0;
        case ImageFormat::Jpeg:
            return IsEqualGUID(container, GUID_ContainerFormatJpeg) != 0;
        case ImageFormat::Png:
            return IsEqualGUID(container, GUID_ContainerFormatPng) != 0;
        case ImageFormat::Tiff:
            return IsEqualGUID(container, GUID_ContainerFormatTiff) != 0;
    }
    return false;
}

// The first frame of the bytes, with the factory that made it.
struct WicFrame {
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    UINT width = 0;
    UINT height = 0;
};

std::optional<ImageError> open_frame(ImageFormat format, std::span<const std::uint8_t> bytes, WicFrame& out) {
    if (bytes.size() > std::numeric_limits<DWORD>::max()) return ImageError{"Image file is too large"};
    HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IWICImagingFactory, reinterpret_cast<void**>(out.factory.out()));
    if (FAILED(result)) return ImageError{hresult_text("Creating the imaging factory", result)};
    result = out.factory->CreateStream(out.stream.out());
    if (FAILED(result)) return ImageError{hresult_text("Creating an image stream", result)};
    // WIC only reads through the stream.
    result =
        out.stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
    if (FAILED(result)) return ImageError{hresult_text("Opening the image bytes", result)};
    result = out.factory->CreateDecoderFromStream(out.stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                                  out.decoder.out());
    if (FAILED(result)) return ImageError{hresult_text("Finding an image decoder", result)};
    GUID container{};
    result = out.decoder->GetContainerFormat(&container);
    if (FAILED(result) || !container_in_set(container, format)) return ImageError{IMAGE_FORMAT_UNKNOWN_TEXT};
    result = out.decoder->GetFrame(0, out.frame.out());
    if (FAILED(result)) return ImageError{hresult_text("Reading the first frame", result)};
    result = out.frame->GetSize(&out.width, &out.height);
    if (FAILED(result)) return ImageError{hresult_text("Reading the frame size", result)};
    return std::nullopt;
}

// Where a GIF's first frame sits on its logical screen.
struct GifFramePlace {
    std::uint32_t left = 0;
    std::uint32_t top = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The colour of the screen outside the frame, red, green, blue, alpha.
    std::array<std::uint8_t, 4> background{};
};

// The first image descriptor of a GIF, found by walking the blocks after the screen descriptor and
// its colour table (every step moves forward, so the walk ends with the bytes). The screen outside
// the frame is transparent black, or with a background index above 0 that entry of the global
// colour table, opaque (black when the table lacks it), as the native decoder gives it.
std::optional<GifFramePlace> gif_first_frame(std::span<const std::uint8_t> bytes) {
    constexpr std::size_t SCREEN_DESCRIPTOR_END = 13;
    if (bytes.size() < SCREEN_DESCRIPTOR_END) return std::nullopt;
    const std::uint8_t flags = bytes[10];
    const std::uint8_t background_index = bytes[11];
    GifFramePlace place;
    std::size_t at = SCREEN_DESCRIPTOR_END;
    if ((flags & 0x80) != 0) {
        const std::size_t entries = std::size_t{2} << (flags & 7);
        if (bytes.size() - at < entries * 3) return std::nullopt;
        if (background_index > 0 && background_index < entries) {
            const std::uint8_t* entry = bytes.data() + at + std::size_t{background_index} * 3;
            place.background = {entry[0], entry[1], entry[2], 255};
        }
        at += entries * 3;
    }
    if (background_index > 0) place.background[3] = 255;
    while (at < bytes.size()) {
        const std::uint8_t tag = bytes[at++];
        if (tag == 0x2C) {
            if (bytes.size() - at < 8) return std::nullopt;
            const auto u16 = [&](std::size_t offset) {
                return static_cast<std::uint32_t>(bytes[at + offset] | bytes[at + offset + 1] << 8);
            };
            place.left = u16(0);
            place.top = u16(2);
            place.width = u16(4);
            place.height = u16(6);
            return place;
        }
        if (tag != 0x21 || at >= bytes.size()) return std::nullopt;
        ++at;  // the extension's label, then its sub-blocks up to an empty one
        while (at < bytes.size()) {
            const std::uint8_t length = bytes[at++];
            if (length == 0) break;
            at += length;
        }
    }
    return std::nullopt;
}

// The converted frame copied into a picture of the header's size: the frame at its place on the
// screen, the background around it. WIC reports a GIF frame at its own size, smaller than the
// screen when the frame is.
std::optional<ImageError> place_gif_frame(const ImageHeader& header, std::span<const std::uint8_t> bytes,
                                          UINT frame_width, UINT frame_height, DecodedImage& image) {
    const std::optional<GifFramePlace> place = gif_first_frame(bytes);
    if (!place || place->width != frame_width || place->height != frame_height ||
        std::uint64_t{place->left} + place->width > header.width ||
        std::uint64_t{place->top} + place->height > header.height) {
        return ImageError{"GIF image descriptor is invalid"};
    }
    std::vector<std::uint8_t> screen(std::size_t{header.width} * header.height * 4);
    for (std::size_t i = 0; i < screen.size(); i += 4)
        std::copy(place->background.begin(), place->background.end(),
                  screen.begin() + static_cast<std::ptrdiff_t>(i));
    const std::size_t frame_row = std::size_t{frame_width} * 4;
    for (std::size_t y = 0; y < frame_height; ++y) {
        const std::uint8_t* from = image.rgba.data() + y * frame_row;
        std::uint8_t* to = screen.data() + ((place->top + y) * header.width + place->left) * 4;
        std::copy(from, from + frame_row, to);
    }
    image.width = header.width;
    image.height = header.height;
    image.rgba = std::move(screen);
    return std::nullopt;
}

}  // namespace

namespace detail {

ImageDecodeResult decode_with_decoder(const ImageHeader& header, std::span<const std::uint8_t> bytes,
                                      const ImageLimits& limits) {
    const ComScope com;
    if (!com.usable()) return ImageError{hresult_text("Starting COM", com.result())};
    WicFrame frame;
    if (std::optional<ImageError> error = open_frame(header.format, bytes, frame)) return std::move(*error);
    // A GIF frame may be smaller than the screen and is placed on it after the copy; any other
    // frame has the header's size.
    const bool gif_on_screen =
        header.format == ImageFormat::Gif && (frame.width != header.width || frame.height != header.height);
    if (!gif_on_screen && (frame.width != header.width || frame.height != header.height)) {
        return ImageError{"Image size differs from its header"};
    }
    // The frame WIC announces, and the screen it goes on, counted before the copy.
    const std::uint64_t length = std::uint64_t{frame.width} * frame.height * 4;
    const std::uint64_t screen_length = gif_on_screen ? std::uint64_t{header.width} * header.height * 4 : 0;
    if (length > std::numeric_limits<UINT>::max() || length + screen_length > limits.max_alloc) {
        return ImageError{IMAGE_MEMORY_LIMIT_TEXT};
    }
    ComPtr<IWICFormatConverter> converter;
    HRESULT result = frame.factory->CreateFormatConverter(converter.out());
    if (FAILED(result)) return ImageError{hresult_text("Creating a pixel converter", result)};
    result = converter->Initialize(frame.frame.get(), GUID_WICPixelFormat32bppRGBA, WICBitmapDitherTypeNone,
                                   nullptr, 0.0, WICBitmapPaletteTypeCustom);
    if (FAILED(result)) return ImageError{hresult_text("Converting to 32-bit RGBA", result)};
    DecodedImage image;
    image.width = frame.width;
    image.height = frame.height;
    image.rgba.resize(static_cast<std::size_t>(length));
    result = converter->CopyPixels(nullptr, frame.width * 4, static_cast<UINT>(length), image.rgba.data());
    if (FAILED(result)) return ImageError{hresult_text("Decoding the pixels", result)};
    if (gif_on_screen) {
        if (std::optional<ImageError> error =
                place_gif_frame(header, bytes, frame.width, frame.height, image))
            return std::move(*error);
    }
    return image;
}

}  // namespace detail

}  // namespace cad::platform
