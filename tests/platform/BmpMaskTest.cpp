// Bit-field BMP files: channel masks of every width, from none to all 32 bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3dx8/D3DXImage.h"

namespace {

void Put(std::vector<std::uint8_t>& b, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A 1 x 1 image of 32 bits with the three masks (bit fields), 70 bytes.
std::vector<std::uint8_t> Bmp32(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t pixel) {
    std::vector<std::uint8_t> d = {'B', 'M'};
    Put(d, 70, 4);
    Put(d, 0, 4);
    Put(d, 66, 4);   // pixels after the masks
    Put(d, 40, 4);   // header size
    Put(d, 1, 4);    // width
    Put(d, 1, 4);    // height
    Put(d, 1, 2);    // planes
    Put(d, 32, 2);   // bits
    Put(d, 3, 4);    // bit fields
    for (int i = 0; i < 5; ++i) Put(d, 0, 4);
    Put(d, r, 4);
    Put(d, g, 4);
    Put(d, b, 4);
    Put(d, pixel, 4);
    return d;
}

TEST(BmpMasks, EveryWidthFromNoneToAll32Bits) {
    for (int width = 0; width <= 32; ++width) {
        SCOPED_TRACE(width);
        const std::uint32_t mask = width == 32 ? 0xFFFFFFFFu : ((1u << width) - 1u);
        // Red takes the mask; green and blue take nothing.
        const auto file = Bmp32(mask, 0, 0, 0xFFFFFFFFu);
        platform::d3dx8::SImage image;
        std::string error;
        ASSERT_TRUE(platform::d3dx8::ReadImage(file.data(), file.size(), false, &image, &error)) << error;
        ASSERT_EQ(image.argb.size(), 1u);
        const std::uint32_t red = (image.argb[0] >> 16) & 0xFF;
        EXPECT_EQ(red, width == 0 ? 0u : 255u) << "a full channel reads as full";
        EXPECT_EQ(image.argb[0] & 0xFFFF, 0u);
    }
    // Half of an 8-bit channel, a channel at the top bits, and one with a hole.
    const struct {
        std::uint32_t mask, pixel, red;
    } cases[] = {{0xFF00, 0x8000, 0x80}, {0xFF000000u, 0x40000000u, 0x40}, {0x0000000Bu, 0x1, 0x55}};
    for (const auto& c : cases) {
        const auto file = Bmp32(c.mask, 0, 0, c.pixel);
        platform::d3dx8::SImage image;
        std::string error;
        ASSERT_TRUE(platform::d3dx8::ReadImage(file.data(), file.size(), false, &image, &error)) << error;
        EXPECT_EQ((image.argb[0] >> 16) & 0xFF, c.red) << std::hex << c.mask;
    }
}

}  // namespace
