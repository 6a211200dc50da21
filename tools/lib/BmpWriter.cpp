/*
 * Builds the whole picture in memory, headers first and then the padded rows, and hands it to the
 * atomic writer in one call.
 */
#include "tools/lib/BmpWriter.h"

#include "platform/WinFile.h"

namespace sampledata {

bool WriteBmp24(const std::string& path, const std::uint32_t* pixels, int width, int height) {
    if (!pixels || width <= 0 || height <= 0) return false;
    std::string b = "BM";
    auto put = [&b](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
    };
    // Rounds a row up to a multiple of 4 bytes: width 3 gives (9 + 3) & ~3 = 12, so 3 zero bytes
    // follow the pixels.
    const std::uint32_t row = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
    const std::uint32_t image = row * static_cast<std::uint32_t>(height);
    put(54 + image, 4), put(0, 4), put(54, 4), put(40, 4), put(width, 4), put(height, 4), put(1, 2), put(24, 2);
    put(0, 4), put(image, 4), put(2835, 4), put(2835, 4), put(0, 4), put(0, 4);
    b.reserve(54 + image);
    // BMP rows run bottom up.
    for (int y = height - 1; y >= 0; --y) {
        // Low byte first gives the format's blue, green, red order and drops the word's top byte.
        for (int x = 0; x < width; ++x) put(pixels[static_cast<std::size_t>(y) * width + x], 3);
        for (std::uint32_t p = static_cast<std::uint32_t>(width) * 3; p < row; ++p) b.push_back(0);
    }
    return platform::WriteLinuxFileAtomically(path, b);
}

}  // namespace sampledata
