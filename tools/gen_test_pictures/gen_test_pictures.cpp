// Writes the two committed test pictures that the project's own test writers cannot make:
//   two_pixels.gif  2 x 1, red (255, 0, 0) then blue (0, 0, 255), written byte by byte;
//   solid_16.jpg    16 x 16 of (200, 100, 50), baseline JPEG through stb_image_write (libstb-dev).
// Build and run from the repository root:
//   g++ -std=c++20 -O1 tools/gen_test_pictures/gen_test_pictures.cpp -o build/gen_test_pictures
//   build/gen_test_pictures tests/preview/data

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;

void put_le16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// LZW codes of 3 bits packed from the lowest bit up.
class CodeWriter {
public:
    void put(std::uint32_t code, int width) {
        bits_ |= code << count_;
        count_ += width;
        while (count_ >= 8) {
            bytes_.push_back(static_cast<std::uint8_t>(bits_));
            bits_ >>= 8;
            count_ -= 8;
        }
    }
    Bytes finish() {
        if (count_ > 0) bytes_.push_back(static_cast<std::uint8_t>(bits_));
        return bytes_;
    }

private:
    Bytes bytes_;
    std::uint32_t bits_ = 0;
    int count_ = 0;
};

// A GIF89a of palette indices with a 4-entry global colour table. The image data never lets the
// code table grow past 3-bit codes: a clear code precedes every second pixel.
Bytes gif_file(std::uint16_t width, std::uint16_t height, const std::vector<std::uint8_t>& palette_rgb,
               const std::vector<std::uint8_t>& indices) {
    Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
    put_le16(out, width);
    put_le16(out, height);
    out.push_back(0x80 | 0x01);  // global colour table of 2^(1+1) entries
    out.push_back(0);            // background index
    out.push_back(0);            // aspect ratio
    for (std::size_t i = 0; i < 12; ++i)
        out.push_back(i < palette_rgb.size() ? palette_rgb[i] : 0);
    out.push_back(0x2C);  // image descriptor
    put_le16(out, 0);
    put_le16(out, 0);
    put_le16(out, width);
    put_le16(out, height);
    out.push_back(0);  // no local table, not interlaced
    constexpr std::uint8_t MIN_CODE_SIZE = 2;
    constexpr std::uint32_t CLEAR = 4;
    constexpr std::uint32_t END = 5;
    out.push_back(MIN_CODE_SIZE);
    CodeWriter codes;
    for (std::size_t i = 0; i < indices.size(); ++i) {
        if (i % 2 == 0) codes.put(CLEAR, 3);
        codes.put(indices[i], 3);
    }
    codes.put(END, 3);
    const Bytes data = codes.finish();
    for (std::size_t start = 0; start < data.size(); start += 255) {
        const std::size_t length = std::min<std::size_t>(255, data.size() - start);
        out.push_back(static_cast<std::uint8_t>(length));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(start),
                   data.begin() + static_cast<std::ptrdiff_t>(start + length));
    }
    out.push_back(0);     // end of the image data
    out.push_back(0x3B);  // trailer
    return out;
}

bool write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

void append_bytes(void* context, void* data, int size) {
    auto* out = static_cast<Bytes*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const Bytes gif = gif_file(2, 1, {255, 0, 0, 0, 0, 255}, {0, 1});
    std::vector<std::uint8_t> solid(16 * 16 * 3);
    for (std::size_t i = 0; i < solid.size(); i += 3) {
        solid[i] = 200;
        solid[i + 1] = 100;
        solid[i + 2] = 50;
    }
    Bytes jpeg;
    if (stbi_write_jpg_to_func(&append_bytes, &jpeg, 16, 16, 3, solid.data(), 95) == 0) {
        std::fprintf(stderr, "JPEG encoding failed\n");
        return 1;
    }
    if (!write_file(folder + "/two_pixels.gif", gif) || !write_file(folder + "/solid_16.jpg", jpeg)) {
        std::fprintf(stderr, "cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
