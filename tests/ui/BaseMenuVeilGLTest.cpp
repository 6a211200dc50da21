// The in-race menu's veil on GL over a known race view: it only ever darkens (both quads
// multiply), the interface texture's check shows through at its 16- and 128-pixel repeats, a
// stronger fade dims more and tints toward 0x8080B0, and the coarse pattern steps half a repeat
// with the application time.
#include <gtest/gtest.h>
#include <SDL2/SDL.h>

#include <cstdint>
#include <cstdlib>
#include <set>

#include "engine/Application.h"
#include "graphics/Graphic.h"
#include "graphics/TexShaderManager.h"
#include "resources/GraphicInterface.h"
#include "resources/TextureManager.h"
#include "support/GLStage.h"
#include "ui/toolkit/BaseMenu.h"

namespace {

constexpr int kVeilW = 256, kVeilH = 256;
constexpr std::uint32_t kView = 0xFFC0C0C0;  // the race view behind the menu

int VeilChannel(std::uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }
int Sum(std::uint32_t c) { return VeilChannel(c, 16) + VeilChannel(c, 8) + VeilChannel(c, 0); }

class BaseMenuVeilGL : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << SDL_GetError();
        stage.Begin(testsupport::SampleBaseFolder());
        ASSERT_TRUE(stage.OpenData());
        ASSERT_NE(stage.MakeWindow("VeilWindow", ApplicationWndProc, kVeilW, kVeilH), nullptr);
        ASSERT_TRUE(stage.MakeDevice(kVeilW, kVeilH));
        SNameID texture("TEX_INT_DEFAULT");
        g_pTextureManager->GetTexture(texture);  // queued
        ASSERT_TRUE(g_pTextureManager->WaitLoad());
        ASSERT_NE(g_pTextureManager->GetTexture(texture), nullptr);
        graphic.Init();
        menu.m_pGraphic = &graphic;
    }
    // The view, then the veil at strength x and the time, presented.
    void Veil(float x, double seconds) {
        graph.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kView);
        ASSERT_TRUE(graph.BeginScene());
        menu.RenderVeil(x, seconds);
        graph.EndScene();
        graph.Present();
    }

    testsupport::CGLStage stage;
    CXqGraphicInterface graphic;
    CBaseMenu menu;
};

TEST_F(BaseMenuVeilGL, TwoMultipliedPatternsDarkenAndTintWithTheFade) {
    Veil(0.0f, 0.0);
    stage.Shot("veil_open");
    std::set<std::uint32_t> colours;
    long open = 0;
    for (int y = 0; y < kVeilH; y += 4)
        for (int x = 0; x < kVeilW; x += 4) {
            const std::uint32_t c = stage.Pixel(x, y);
            for (int shift : {0, 8, 16}) EXPECT_LE(VeilChannel(c, shift), VeilChannel(kView, shift)) << x << "," << y;
            colours.insert(c & 0xFFFFFF);
            open += Sum(c);
        }
    // The check at both scales: more than a flat fill, and a repeat of 128 pixels.
    EXPECT_GE(colours.size(), 3u);
    for (int y : {3, 40, 77, 100})
        for (int x : {5, 21, 70, 99}) EXPECT_TRUE(testsupport::NearColour(stage.Pixel(x, y), stage.Pixel(x + 128, y + 128)));

    Veil(0.5f, 0.0);
    stage.Shot("veil_half");
    long half = 0;
    int bluer = 0, samples = 0;
    for (int y = 0; y < kVeilH; y += 4)
        for (int x = 0; x < kVeilW; x += 4) {
            const std::uint32_t c = stage.Pixel(x, y);
            half += Sum(c);
            bluer += VeilChannel(c, 0) > VeilChannel(c, 16);
            ++samples;
        }
    EXPECT_LT(half, open);
    EXPECT_GT(bluer, samples * 9 / 10);
}

TEST_F(BaseMenuVeilGL, CoarsePatternStepsHalfARepeatWithTime) {
    // n = trunc(t x 32): 0 none, 1 across, 2 down, 3 both.
    const struct {
        double seconds;
        int dx, dy;
    } steps[] = {{0.0, 0, 0}, {1.0 / 32 + 0.001, 64, 0}, {2.0 / 32 + 0.001, 0, 64}, {3.0 / 32 + 0.001, 64, 64}};
    for (const auto& s : steps) {
        const CBaseMenu::SVeil v = CBaseMenu::Veil(0.25f, s.seconds);
        EXPECT_EQ(v.coarseShift.x, s.dx) << s.seconds;
        EXPECT_EQ(v.coarseShift.y, s.dy) << s.seconds;
    }
    Veil(0.25f, 0.0);
    const int xs[4] = {10, 40, 90, 120};
    std::uint32_t still[4], stillOver[4];
    for (int i = 0; i < 4; ++i) still[i] = stage.Pixel(xs[i], 20), stillOver[i] = stage.Pixel(xs[i] + 64, 20);
    Veil(0.25f, steps[1].seconds);
    int differ = 0;
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t moved = stage.Pixel(xs[i], 20);
        differ += !testsupport::NearColour(moved, still[i]);
        // Half a repeat across (a whole number of the fine pattern's repeats).
        EXPECT_TRUE(testsupport::NearColour(moved, stillOver[i])) << xs[i];
    }
    EXPECT_GT(differ, 0);
}

}  // namespace
