/*
 * Decodes the first frame of an image file through a chain of WIC objects into one unpadded byte
 * buffer, which the pixel accessor then indexes by row and column.
 */
#pragma once
// Reads a PNG the program wrote back into 32-bit blue, green, red, alpha pixels through WIC, for the
// in-process tests that look at pictures. The caller has initialised COM on its thread.

#include <objbase.h>
#include <wincodec.h>

#include <cstdint>
#include <string>
#include <vector>

namespace cad::desktop::test {

struct DecodedPng {
    UINT width = 0;
    UINT height = 0;
    std::vector<std::uint8_t> bgra;

    // The pixel at (x, y) as 0xRRGGBB.
    std::uint32_t rgb(UINT x, UINT y) const {
        // x must be below width and y below height, as nothing checks them. With width 10, pixel
        // (3, 2) starts at byte (2 * 10 + 3) * 4 = 92.
        const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 4;
        // Bytes 0x10, 0x20, 0x30 in memory give 0x302010; the alpha byte at at + 3 is dropped.
        return static_cast<std::uint32_t>(bgra[at + 2]) << 16 |
               static_cast<std::uint32_t>(bgra[at + 1]) << 8 | bgra[at];
    }
};

// On false, out may be partly filled: the size is set before the conversion and the copy, which
// can still fail.
inline bool decode_png_file(const std::wstring& path, DecodedPng& out) {
    IWICImagingFactory* factory = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IWICImagingFactory, reinterpret_cast<void**>(&factory));
    // Each step runs only if the one before succeeded, so a failure falls through to the release
    // loop with the later pointers still null.
    if (SUCCEEDED(hr))
        hr = factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                WICDecodeMetadataCacheOnDemand, &decoder);
    if (SUCCEEDED(hr)) hr = decoder->GetFrame(0, &frame);
    if (SUCCEEDED(hr)) hr = frame->GetSize(&out.width, &out.height);
    if (SUCCEEDED(hr)) hr = factory->CreateFormatConverter(&converter);
    if (SUCCEEDED(hr))
        hr = converter->Initialize(frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom);
    if (SUCCEEDED(hr)) {
        out.bgra.assign(static_cast<std::size_t>(out.width) * out.height * 4, 0);
        // The null rectangle copies the whole image, and a stride of width * 4 leaves no row
        // padding, as rgb() expects.
        hr = converter->CopyPixels(nullptr, out.width * 4, static_cast<UINT>(out.bgra.size()),
                                   out.bgra.data());
    }
    for (IUnknown* object : {static_cast<IUnknown*>(converter), static_cast<IUnknown*>(frame),
                             static_cast<IUnknown*>(decoder), static_cast<IUnknown*>(factory)}) {
        if (object != nullptr) object->Release();
    }
    return SUCCEEDED(hr);
}

}  // namespace cad::desktop::test
