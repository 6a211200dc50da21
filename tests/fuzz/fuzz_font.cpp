// libFuzzer target: a font description file and a font atlas image from untrusted bytes. The
// first byte picks the reader; a description that parses has its glyph table walked.
#include <cstdint>
#include <string>

#include "resources/Font.h"
#include "platform/d3dx8/D3DXImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::string error;
    if (data[0] & 1) {
        platform::d3dx8::SImage image;
        platform::d3dx8::ReadImage(data + 1, size - 1, false, &image, &error);
        return 0;
    }
    SFontFile font;
    if (ParseFontFile(data + 1, size - 1, &font, &error)) {
        long long area = 0;
        for (const SFontGlyph& g : font.glyphs) area += static_cast<long long>(g.right - g.left) * g.height;
        (void)area;
    }
    return 0;
}
