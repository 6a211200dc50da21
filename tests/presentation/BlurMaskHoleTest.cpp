// The blur mask's clear middle: the rectangles a layer is still drawn through never overlap
// (a pixel blended twice), and every pixel they leave out samples clear texels only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "presentation/BlurMaskHole.h"
#include "tools/lib/SampleRenderer.h"

namespace {

struct SMask {
    int width, height;
    std::vector<std::uint8_t> alpha;
};

SMask Radial(int size) {
    SMask m{size, size, std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size)};
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            m.alpha[static_cast<std::size_t>(y) * size + x] = sampledata::BlurMaskAlpha((x + 0.5f) / size, (y + 0.5f) / size);
    return m;
}

// Whether the bilinear sample of the mask stretched over `layer` at pixel (x, y) reads a texel
// that is not clear: the two texels about the coordinate each way, clamped at the edges.
bool ReadsAlpha(const SMask& m, const RECT& layer, int x, int y) {
    const double s = (x + 0.5 - layer.left) / (layer.right - layer.left) * m.width - 0.5;
    const double t = (y + 0.5 - layer.top) / (layer.bottom - layer.top) * m.height - 0.5;
    const int c = static_cast<int>(std::floor(s)), r = static_cast<int>(std::floor(t));
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
            const int cx = std::clamp(c + dx, 0, m.width - 1), ry = std::clamp(r + dy, 0, m.height - 1);
            if (m.alpha[static_cast<std::size_t>(ry) * m.width + cx] != 0) return true;
        }
    return false;
}

// Each pixel of the target covered at most once, and every pixel left out reads clear texels.
// Returns how many pixels were left out.
long CheckRects(const SMask& m, const RECT& layer, int width, int height, const std::vector<RECT>& rects) {
    std::vector<int> cover(static_cast<std::size_t>(width) * height, 0);
    for (const RECT& r : rects) {
        EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height && r.left < r.right && r.top < r.bottom)
            << r.left << " " << r.top << " " << r.right << " " << r.bottom;
        for (LONG y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, height); ++y)
            for (LONG x = std::max<LONG>(r.left, 0); x < std::min<LONG>(r.right, width); ++x) ++cover[static_cast<std::size_t>(y) * width + x];
    }
    long out = 0, wrong = 0, twice = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int n = cover[static_cast<std::size_t>(y) * width + x];
            twice += n > 1;
            if (n == 0) {
                ++out;
                wrong += ReadsAlpha(m, layer, x, y);
            }
        }
    EXPECT_EQ(twice, 0);
    EXPECT_EQ(wrong, 0);
    return out;
}

TEST(BlurMaskHole, LayersLeaveOutOnlyTheMasksClearMiddle) {
    const SMask radial = Radial(256);
    CBlurMaskHole hole;
    hole.Set(radial.alpha.data(), radial.width, radial.height);
    struct Case {
        RECT layer;
        int width, height;
    } cases[] = {
        {{-2, -2, 1027, 771}, 1024, 768},    // the layers of the largest blur at 1024 x 768
        {{-8, -8, 1040, 776}, 1024, 768},
        {{-4, -4, 772, 580}, 768, 576},      // ScreenAA 0
        {{-12, -12, 1548, 1164}, 1536, 1152},  // ScreenAA 8
        {{0, 0, 100, 70}, 100, 70},          // a target smaller than a band
    };
    for (const Case& c : cases) {
        std::vector<RECT> rects;
        hole.Rects(c.layer, c.width, c.height, &rects);
        const long out = CheckRects(radial, c.layer, c.width, c.height, rects);
        // The mask is clear within 0.3 of its middle: a good part of that is left out.
        if (c.width >= 512) {
            EXPECT_GT(out, static_cast<long>(0.18 * c.width * c.height)) << c.width;
            EXPECT_LE(rects.size(), 2u + 2u * static_cast<unsigned>(c.height / CBlurMaskHole::kBandRows));
        }
    }
}

TEST(BlurMaskHole, MasksWithoutAClearMiddle) {
    struct Case {
        const char* name;
        std::uint8_t (*alpha)(int x, int y);
        int rects;  // 0: the layer changes nothing; -1: any number
    } cases[] = {
        {"opaque", [](int, int) -> std::uint8_t { return 255; }, 1},
        {"clear", [](int, int) -> std::uint8_t { return 0; }, 0},
        {"one texel set in the middle", [](int x, int y) -> std::uint8_t { return x == 32 && y == 32 ? 1 : 0; }, -1},
        {"clear left half", [](int x, int) -> std::uint8_t { return x < 32 ? 0 : 9; }, 1},
    };
    for (const Case& c : cases) {
        SMask m{64, 64, std::vector<std::uint8_t>(64 * 64)};
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) m.alpha[static_cast<std::size_t>(y) * 64 + x] = c.alpha(x, y);
        CBlurMaskHole hole;
        hole.Set(m.alpha.data(), 64, 64);
        std::vector<RECT> rects;
        const RECT layer{-3, -3, 1029, 773};
        hole.Rects(layer, 1024, 768, &rects);
        CheckRects(m, layer, 1024, 768, rects);
        if (c.rects >= 0) {
            EXPECT_EQ(rects.size(), static_cast<std::size_t>(c.rects)) << c.name;
        }
    }
    // Without texels (a mask that could not be read, or one too large for the table) the whole
    // target is drawn.
    CBlurMaskHole none, large;
    const std::vector<std::uint8_t> clear(static_cast<std::size_t>(CBlurMaskHole::kMaxTexels) + 1024, 0);
    large.Set(clear.data(), 1024, static_cast<int>(clear.size() / 1024));
    EXPECT_FALSE(large.HasTexels());
    for (const CBlurMaskHole* hole : {&none, &large}) {
        std::vector<RECT> rects;
        hole->Rects(RECT{-3, -3, 1029, 773}, 1024, 768, &rects);
        ASSERT_EQ(rects.size(), 1u);
        EXPECT_EQ(rects[0].right, 1024);
        EXPECT_EQ(rects[0].bottom, 768);
    }
}

}  // namespace
