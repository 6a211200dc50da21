// A full-screen picture drawn in tiles on GL, stretched as the loading and wait screens are: a
// tile's far edge shows the tile's own last texels, not its first ones wrapped round, so no seam
// runs down the picture where a tile's near edge is bright.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Graphic.h"
#include "graphics/TexShaderManager.h"
#include "platform/PathResolver.h"
#include "resources/ModelManager.h"
#include "resources/SurfaceManager.h"
#include "resources/TextureManager.h"
#include "support/GLStage.h"
#include "support/TestSupport.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/TextureWriter.h"

namespace {

constexpr int kTilesW = 1024, kTilesH = 100;

int Brightest(std::uint32_t c) {
    return static_cast<int>(std::max({(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF}));
}

TEST(SurfaceTilesGL, AStretchedTileEndsInItsOwnColourAtEachSeam) {
    testsupport::CGLStage stage;
    if (std::string why = stage.MakeBareDevice(kTilesW, kTilesH); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(CreateTexShaderManager());
    auto models = std::make_unique<CModelManager>();
    models->Init();
    g_pModelManager = models.get();
    auto textures = std::make_unique<CTextureManager>();
    textures->CreateWorkTextures();
    g_pTextureManager = textures.get();

    // The wait screen's width over the screen's: two whole tiles and a part, each black but for
    // its first four columns (a whole block of the compressed image), which are white. Stretched
    // 1.6 times, the second tile spans 410 pixels on a texture rectangle of 410, so its last
    // pixel samples past its last texel's middle.
    testsupport::TempDir dir("surface-tiles");
    constexpr int kImageW = 640;
    std::vector<std::uint32_t> texels(kImageW * 64, 0xFF000000u);
    for (int y = 0; y < 64; ++y)
        for (int tile : {0, 256, 512})
            for (int x = tile; x < tile + 4; ++x) texels[static_cast<size_t>(y) * kImageW + x] = 0xFFFFFFFFu;
    ASSERT_TRUE(sampledata::WritePngFile(dir.Path() / "tiles.png", kImageW, 64, texels));
    {
        sampledata::CBaseFolderScope base(platform::ToWinPath(dir.Str()) + "\\");
        CSurfaceManager images;
        images.Init("Images");
        SNameID id("SUF_TILES");
        images.AddRecord(id, true);
        SImageRecord* r = images.GetRecord(id.iID);
        std::snprintf(r->szFileName, sizeof(r->szFileName), "tiles.png");
        r->iWidth = kImageW;
        r->iHeight = 64;
        graph.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u);
        ASSERT_TRUE(graph.BeginScene());
        g_pTexShaderManager->SetTextureFactor(0xFFFFFFFFu, 3);
        // The wait screen's kind, which sets no addressing of its own.
        images.RenderSurfaceByID(id, SHADER_ALPHA_EFFECT_FACTOR, 0, 0, kTilesW, kTilesH, nullptr);
        graph.EndScene();
        const std::vector<std::uint32_t> picture = stage.BackBuffer();
        auto at = [&](int x, int y) { return picture[static_cast<size_t>(y) * kTilesW + x]; };
        for (int y : {10, 50, 90}) {
            // Each tile's white columns where they belong, its far edge as black as its inside.
            for (int x : {2, 412, 822}) EXPECT_GT(Brightest(at(x, y)), 200) << x << "," << y;
            for (int x : {200, 407, 408, 600, 817, 818, 1000, 1023}) EXPECT_LT(Brightest(at(x, y)), 12) << x << "," << y;
        }
        stage.Shot("surface_tiles");
    }
    g_pTextureManager = nullptr;
    textures.reset();
    g_pModelManager = nullptr;
    models.reset();
    DestroyTexShaderManager();
}

}  // namespace
