// The loading and wait screens are scenes: a sky brightening towards its horizon, the logo's gold
// letters in it, and ground dark enough at the foot that the loading bar's lit cells stand out;
// the two are different pictures.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tools/lib/SampleBackdrops.h"

namespace {

constexpr int kW = 640, kH = 480;

int Channel(std::uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }
int Luma(std::uint32_t c) { return Channel(c, 16) + Channel(c, 8) + Channel(c, 0); }

double MeanLuma(const std::vector<std::uint32_t>& p, int x0, int y0, int x1, int y1) {
    double sum = 0.0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) sum += Luma(p[static_cast<size_t>(y) * kW + x]);
    return sum / ((x1 - x0) * (y1 - y0));
}

TEST(SampleBackdrops, LoadingAndWaitScreensAreScenesWithTheLogoOverADarkFoot) {
    const std::vector<std::uint32_t> loading = sampledata::PaintLoadingScreen(kW, kH);
    const std::vector<std::uint32_t> waiting = sampledata::PaintWaitScreen(kW, kH);
    ASSERT_EQ(loading.size(), static_cast<size_t>(kW * kH));
    ASSERT_EQ(waiting.size(), loading.size());
    for (const auto* picture : {&loading, &waiting}) {
        const auto& p = *picture;
        // The sky brightens from its top to the horizon.
        EXPECT_LT(MeanLuma(p, 0, 0, kW, 8) + 150.0, MeanLuma(p, 0, kH / 2, kW, kH / 2 + 8));
        // The logo's letters in the upper third: gold texels.
        int gold = 0;
        for (int y = 0; y < kH / 3; ++y)
            for (int x = 0; x < kW; ++x) {
                const std::uint32_t c = p[static_cast<size_t>(y) * kW + x];
                if (Channel(c, 16) > 200 && Channel(c, 8) > 140 && Channel(c, 0) < 150) ++gold;
            }
        EXPECT_GT(gold, 1500);
        // Where the loading bar's cells stand on a 1024 x 768 screen (x 320 to 724, y 708 to
        // 748), scaled to the picture: dark ground.
        EXPECT_LT(MeanLuma(p, 200, 442, 452, 468), 90.0);
    }
    long difference = 0;
    for (size_t i = 0; i < loading.size(); ++i)
        for (int shift : {0, 8, 16}) difference += std::abs(Channel(loading[i], shift) - Channel(waiting[i], shift));
    EXPECT_GT(difference / static_cast<long>(loading.size() * 3), 20);
}

}  // namespace
