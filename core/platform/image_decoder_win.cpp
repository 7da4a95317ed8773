// The image decoder on Windows: the Windows Imaging Component through COM, on the calling thread.
// Only the containers of the shared format set are accepted, so that a file opens alike on every
// platform; the memory limit counts the frame that WIC announces before the copy.

#include <objbase.h>
#include <wincodec.h>
#include <windows.h>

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

}  // namespace

namespace detail {

ImageDecodeResult decode_with_decoder(const ImageHeader& header, std::span<const std::uint8_t> bytes,
                                      const ImageLimits& limits) {
    const ComScope com;
    if (!com.usable()) return ImageError{hresult_text("Starting COM", com.result())};
    WicFrame frame;
    if (std::optional<ImageError> error = open_frame(header.format, bytes, frame)) return std::move(*error);
    if (frame.width != header.width || frame.height != header.height) {
        return ImageError{"Image size differs from its header"};
    }
    // The frame WIC announces, counted before the copy.
    const std::uint64_t length = std::uint64_t{frame.width} * frame.height * 4;
    if (length > limits.max_alloc || length > std::numeric_limits<UINT>::max()) {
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
    return image;
}

}  // namespace detail

}  // namespace cad::platform
