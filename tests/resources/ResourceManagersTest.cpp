// The texture manager (quality classes, bump conversions, the default texture), the model
// manager's render-buffer rings, and the image manager's tiles, on a recording device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

#include "engine/BasePath.h"
#include "engine/LogCapture.h"
#include "resources/ModelManager.h"
#include "engine/Options.h"
#include "resources/SurfaceManager.h"
#include "resources/TextureManager.h"
#include "graphics/GraphicFixture.h"
#include "graphics/TexShaderManager.h"
#include "platform/PathResolver.h"
#include "platform/d3d8/D3DObjects.h"
#include "support/TestSupport.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/TextureWriter.h"

namespace {

// Each row gives a texture class, a quality setting, and the expected bit depth and size
// reduction. A reduction counts halvings, so 2 means a quarter of the width. Classes and qualities
// outside the table, such as class 7, class -1 or quality 9, fall back to 32 bits at full size.
TEST(TextureQuality, TableOfClassesAndQualities) {
    struct {
        int type, quality, bits, reduction;
    } const cases[] = {
        {0, 0, 32, 0}, {0, 1, 16, 0}, {0, 2, 32, 1}, {0, 3, 16, 1}, {0, 4, 16, 2}, {0, 5, 32, 0},
        {1, 1, 32, 0}, {1, 2, 16, 0}, {1, 4, 16, 1}, {2, 4, 32, 0}, {2, 0, 32, 0},
        {3, 0, 16, 0}, {3, 2, 16, 1}, {3, 4, 16, 2}, {3, 9, 32, 0}, {7, 4, 32, 0}, {-1, 0, 32, 0},
    };
    for (const auto& c : cases) {
        // The starting values appear in no expected row, so an output that TextureLoadParams
        // leaves unwritten fails the check.
        int bits = 0, reduction = -1;
        TextureLoadParams(c.type, c.quality, &bits, &reduction);
        EXPECT_EQ(bits, c.bits) << c.type << "," << c.quality;
        EXPECT_EQ(reduction, c.reduction) << c.type << "," << c.quality;
    }
}

// One column of a 3-wide height map of 256 rows: dv at rows 0 and 255 uses the row itself.
TEST(BumpConversion, RowsZeroAnd255TakeTheirOwnRowAndValleysTheSteeperSide) {
    const int w = 3, h = 256;
    std::vector<std::uint32_t> heights(static_cast<size_t>(w) * h);
    // Each row rises by 3 and each column by 40, so vertical and horizontal slopes can't be
    // confused. Heights wrap at 256, but the differences still come out right once cast to a
    // signed byte: du(1, 100) is 44 - 124 = -80.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) heights[static_cast<size_t>(y) * w + x] = static_cast<std::uint32_t>((y * 3 + x * 40) & 0xFF);
    // A valley in the middle of row 10: lower than both neighbours.
    heights[10 * w + 0] = 100;
    // This sits below its left neighbour (100) and its right one (90), which is the only case
    // where the converter doesn't use the plain left-minus-right difference.
    heights[10 * w + 1] = 20;
    heights[10 * w + 2] = 90;
    std::vector<std::uint8_t> out(static_cast<size_t>(w) * h * 2);
    // V8U8 takes two bytes per texel, du first and then dv, hence the pitch of w * 2 and the
    // offsets in the two lambdas below.
    HeightToBump(heights.data(), w, h, D3DFMT_V8U8, out.data(), w * 2);
    auto du = [&](int x, int y) { return static_cast<std::int8_t>(out[static_cast<size_t>(y) * w * 2 + 2 * x]); };
    auto dv = [&](int x, int y) { return static_cast<std::int8_t>(out[static_cast<size_t>(y) * w * 2 + 2 * x + 1]); };
    auto H = [&](int x, int y) { return static_cast<int>(heights[static_cast<size_t>(y) * w + x] & 0xFF); };
    // Row 0 stands in for the missing row above, so the slope covers one step instead of two: 40 -
    // 43 = -3, where an inner row such as 100 gives 81 - 87 = -6.
    EXPECT_EQ(dv(1, 0), static_cast<std::int8_t>(H(1, 0) - H(1, 1)));      // no row above row 0
    EXPECT_EQ(dv(1, 255), static_cast<std::int8_t>(H(1, 254) - H(1, 255)));  // no row below row 255
    EXPECT_EQ(dv(1, 100), static_cast<std::int8_t>(H(1, 99) - H(1, 101)));
    EXPECT_EQ(du(1, 100), static_cast<std::int8_t>(H(0, 100) - H(2, 100)));
    // The plain difference would be 100 - 90 = 10 and nearly flatten the valley. The larger of the
    // two one-sided slopes, 80 and -70, is kept instead.
    EXPECT_EQ(du(1, 10), 80);   // max(100 - 20, 20 - 90)
    EXPECT_EQ(du(0, 100), static_cast<std::int8_t>(H(0, 100) - H(1, 100)));  // edge repeats itself

    // In this ARGB texel du comes from bits 8 to 15 (0xC0, giving 64) and dv from bits 16 to 23
    // (0x80, giving 0). Subtracting 128 turns the unsigned channel into a signed slope.
    std::vector<std::uint32_t> normals = {0xFF80C0FFu};
    std::uint8_t uv[2] = {};
    NormalToBump(normals.data(), 1, 1, D3DFMT_V8U8, uv, 2);
    EXPECT_EQ(static_cast<std::int8_t>(uv[0]), 0xC0 - 128);
    EXPECT_EQ(static_cast<std::int8_t>(uv[1]), 0x80 - 128);
}

// Runs a texture manager against a temporary base folder holding one 128x128 texture. Tests add
// records by hand with Add and fetch them with Loaded. The quality option is global, so it is
// saved here and put back in TearDown.
class TextureManagerTest : public GraphicFixture {
protected:
    void SetUp() override {
        GraphicFixture::SetUp();
        namespace sd = sampledata;
        sd::WriteTMFile(m_dir.Path() / "Data" / "big.tm", sd::ETMEncoding::A8R8G8B8, 128, 128,
                        sd::SamplePattern(128, 128, 0xFF102030, 0xFF808080));
        m_pBase = std::make_unique<sd::CBaseFolderScope>(platform::ToWinPath(m_dir.Str()) + "\\");
        m_SavedQuality = g_EngineOptions.iTextureQuality;
        m_pManager = std::make_unique<CTextureManager>();
        // The qualified call runs the base class's Init and bypasses CTextureManager's own, which
        // the fallback tests call themselves to resolve the default texture.
        m_pManager->CMTResourceManager::Init(SNameID("Textures"), 0);
    }
    void TearDown() override {
        // The manager goes first, while the base folder and the device it loads from and into
        // still exist.
        m_pManager.reset();
        m_pBase.reset();
        g_EngineOptions.iTextureQuality = m_SavedQuality;
        GraphicFixture::TearDown();
    }
    // Fills in the record that a table would normally supply. The file name is relative to the
    // base folder. If the record is missing, the test is marked failed but the id is still
    // returned, so the caller carries on.
    SNameID Add(const char* id, const char* file, int textureType, int type = 0) {
        SNameID n(id);
        m_pManager->AddRecord(n, true);
        STextureRecord* r = m_pManager->GetRecord(n.iID);
        if (!r) {
            ADD_FAILURE() << "no record " << id;
            return n;
        }
        std::snprintf(r->szFileName, sizeof(r->szFileName), "%s", file);
        r->iTextureType = textureType;
        r->iType = type;
        r->iColor = 0x123456;
        return n;
    }
    // The first GetTexture only queues the load and its result is dropped. WaitLoad lets the queue
    // finish, and the second call returns the texture, or null if nothing could be loaded.
    CTexture* Loaded(SNameID& id) {
        m_pManager->GetTexture(id);
        m_pManager->WaitLoad();
        return m_pManager->GetTexture(id);
    }
    testsupport::TempDir m_dir{"texman"};
    std::unique_ptr<sampledata::CBaseFolderScope> m_pBase;
    std::unique_ptr<CTextureManager> m_pManager;
    int m_SavedQuality = 0;
};

TEST_F(TextureManagerTest, QualityFourLoadsClassZeroAtAQuarterAndClassTwoWhole) {
    // The manager already exists at this point, so the test also relies on the quality being read
    // when a texture loads, not when the manager is built.
    g_EngineOptions.iTextureQuality = 4;
    SNameID small = Add("TEX_A", "Data\\big.tm", 0);
    SNameID whole = Add("TEX_B", "Data\\big.tm", 2);
    CTexture* a = Loaded(small);
    CTexture* b = Loaded(whole);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Class 0 at quality 4 has a reduction of 2, so 128 is halved twice to 32. Class 2 has a
    // reduction of 0 at the same setting and stays at 128.
    EXPECT_EQ(a->m_iWidth, 32);
    EXPECT_EQ(b->m_iWidth, 128);
    EXPECT_GT(m_pManager->GetUsedBytes(), 0u);
    EXPECT_EQ(m_pManager->GetTextureColor(small), 0x123456);
}

TEST_F(TextureManagerTest, FirstRequestQueuesOnceAndAFailedTextureBecomesTheDefault) {
    LogCapture log;
    SNameID missing = Add("TEX_MISSING", "Data\\none.tm", 0);
    SNameID fallback = Add("TEX_HOR_L9_CITY_FAKE", "Data\\big.tm", 2);
    m_pManager->Init("Textures");  // resolves the default id (the table itself is empty)
    // Both records are added again now that Init has run, and the checks below use the ids from
    // these calls.
    fallback = Add("TEX_HOR_L9_CITY_FAKE", "Data\\big.tm", 2);
    missing = Add("TEX_MISSING", "Data\\none.tm", 0);
    SNameID def("TEX_HOR_L9_CITY_FAKE");
    ASSERT_EQ(m_pManager->GetTexture(missing), nullptr);
    EXPECT_EQ(m_pManager->GetTexture(missing), nullptr);  // queued: nothing more
    m_pManager->WaitLoad();
    EXPECT_EQ(m_pManager->GetStateResource(missing.iID), CMTResourceManager::STATE_FAILED);
    // A request for a failed record starts loading the default, which is queued like any other
    // texture, so a second WaitLoad is needed before it can be shown.
    m_pManager->GetTexture(missing);  // asks for the default
    m_pManager->WaitLoad();
    CTexture* shown = m_pManager->GetTexture(missing);
    ASSERT_NE(shown, nullptr);
    // The failed id hands out the default's own texture object, not a copy, so both ids give the
    // same pointer.
    EXPECT_EQ(shown, m_pManager->GetTexture(def));
    EXPECT_NE(log.Read().find("error loading texture 'Data\\none.tm'"), std::string::npos);
}

TEST_F(TextureManagerTest, ADefaultThatFailsTooGivesNull) {
    LogCapture log;
    Add("TEX_HOR_L9_CITY_FAKE", "Data\\gone.tm", 2);
    m_pManager->Init("Textures");
    SNameID def = Add("TEX_HOR_L9_CITY_FAKE", "Data\\gone.tm", 2);
    SNameID missing = Add("TEX_MISSING", "Data\\none.tm", 0);
    // Both loads are queued before the single wait, so both records have already failed when they
    // are asked for again. The fallback must then end in null, not keep asking for a default that
    // can't load.
    m_pManager->GetTexture(missing);
    m_pManager->GetTexture(def);
    m_pManager->WaitLoad();
    EXPECT_EQ(m_pManager->GetTexture(missing), nullptr);
    EXPECT_EQ(m_pManager->GetTexture(def), nullptr);
}

TEST_F(TextureManagerTest, HeightMapBecomesABumpTexture) {
    // The last argument sets iType to 3, which has the file treated as a height map and converted
    // to the device's bump format.
    SNameID bump = Add("TEX_BUMP", "Data\\big.tm", 2, 3);
    CTexture* t = Loaded(bump);
    // This comes before the null check because a device without a bump format has nothing to
    // convert to, and the load result is not judged there.
    if (m_pManager->GetBumpFormat() == D3DFMT_UNKNOWN) GTEST_SKIP() << "no bump format on this profile";
    ASSERT_NE(t, nullptr);
    D3DSURFACE_DESC desc;
    t->m_lpTexture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, m_pManager->GetBumpFormat());
}

TEST(TextureFormats, SixteenBitsTakesR5G6B5EvenWhenR8G8B8Passes) {
    const int saved = g_EngineOptions.iTextureBPS;
    graph.Release();
    // The backend is chosen before Direct3DCreate8, so the object and the device made from it
    // belong to the recording backend. It goes back to Auto only after the device is released.
    platform::d3d8::SetBackend(platform::d3d8::EBackend::Recording);
    graph.m_lpD3D = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_TRUE(graph.CreateDevice(WindowedMode(), nullptr));
    g_EngineOptions.iTextureBPS = 16;
    {
        // The formats are read straight after construction, without Init, so each option value
        // gets a manager of its own.
        CTextureManager m;
        EXPECT_EQ(m.GetRGBFormat(), D3DFMT_R5G6B5);
        EXPECT_EQ(m.GetRGBAFormat(), D3DFMT_A4R4G4B4);
    }
    g_EngineOptions.iTextureBPS = 32;
    {
        CTextureManager m;
        // The exact 32-bit format without alpha is left open here; only the 16-bit one is ruled
        // out.
        EXPECT_NE(m.GetRGBFormat(), D3DFMT_R5G6B5);
        EXPECT_EQ(m.GetRGBAFormat(), D3DFMT_A8R8G8B8);
    }
    g_EngineOptions.iTextureBPS = saved;
    graph.Release();
    platform::d3d8::SetBackend(platform::d3d8::EBackend::Auto);
}

// ---- render-buffer rings

class RenderRings : public GraphicFixture {
protected:
    // The model manager is made after the device and destroyed before it. Its Init is not called
    // here, so tests that need the standard groups call it themselves.
    void SetUp() override {
        GraphicFixture::SetUp();
        m_pModels = std::make_unique<CModelManager>();
    }
    void TearDown() override {
        m_pModels.reset();
        GraphicFixture::TearDown();
    }
    std::unique_ptr<CModelManager> m_pModels;
};

// Casts the interface to the platform's own buffer class to reach its discard counter. The mesh
// must already have a vertex buffer.
std::uint64_t Discards(Mesh& m) {
    return static_cast<platform::d3d8::CD3DVertexBuffer8*>(m.m_lpVB)->m_uDiscards;
}

TEST_F(RenderRings, AGroupWrapsToTheStartOfItsOneBufferWithADiscard) {
    // Three buffers asked for: the group takes one slot, and a block that does not fit after
    // the last one starts the buffer again under a discard.
    const int group = m_pModels->CreateRenderBuffers("TEST", kScreenFVF, 8, 12, 3, false);
    ASSERT_GE(group, 0);
    // Group numbers follow the slots taken: if the first group had used three slots for its three
    // buffers, this one would be group + 3.
    EXPECT_EQ(m_pModels->CreateRenderBuffers("NEXT", kScreenFVF, 8, 12, 3, false), group + 1);
    Mesh& buffer = m_pModels->GetSlot(group).mesh;
    RECT quad{0, 0, 4, 4};
    struct {
        int base;
        // Eight vertices hold two quads of four, at bases 0 and 4. The third quad doesn't fit, so
        // it returns to 0 and the discard count goes up by one; the fifth does the same.
        std::uint64_t discards;  // of the buffer since the group was made
    } const expected[] = {{0, 0}, {4, 0}, {0, 1}, {4, 1}, {0, 2}};
    const std::uint64_t discardsBefore = Discards(buffer);
    for (const auto& e : expected) {
        SMeshBuffer& q = m_pModels->MakeScreenQuad(quad, nullptr, false);
        Mesh* m = m_pModels->GetRenderSingleBufMesh(group, q);
        // The same Mesh object comes back each time with its base and counts overwritten, so a
        // block has to be drawn before the next one is requested.
        ASSERT_EQ(m, &buffer);
        EXPECT_EQ(m_pModels->GetCurrentBuffer(group), 0);
        EXPECT_EQ(m->m_iBaseVertex, e.base);
        EXPECT_EQ(m->m_iVertexCount, 4);
        EXPECT_EQ(m->m_iIndexCount, 6);
        EXPECT_EQ(Discards(*m) - discardsBefore, e.discards) << "block at " << e.base;
        // The indices point at this block's vertices inside the shared buffer.
        BYTE* bytes = nullptr;
        // Indices are 16-bit, so the byte offset is the start index times 2, and 12 bytes cover
        // the six indices of one quad.
        ASSERT_TRUE(SUCCEEDED(m->m_lpIB->Lock(static_cast<UINT>(m->m_iStartIndex * 2), 12, &bytes, D3DLOCK_READONLY)));
        const WORD* idx = reinterpret_cast<const WORD*>(bytes);
        EXPECT_EQ(idx[0], e.base);
        EXPECT_EQ(idx[5], e.base + 3);
        m->m_lpIB->Unlock();
    }
    // A block larger than one buffer is refused rather than written past it.
    LogCapture log;
    SMeshBuffer big;
    big.Allocate(30, 20, kScreenFVF);
    EXPECT_EQ(m_pModels->GetRenderSingleBufMesh(group, big), nullptr);
}

// The request for room is made once the file has been found, before its contents prove usable:
// a.xqm is not a valid model and still counts.
TEST_F(RenderRings, AModelLoadAsksTheDeviceForRoomFirstAMissingFileDoesNot) {
    testsupport::TempDir dir("discard");
    testsupport::WriteFile(dir.Path() / "Data" / "a.xqm", "not a model");
    char savedBase[sizeof(g_szBaseFolder)];
    std::memcpy(savedBase, g_szBaseFolder, sizeof(savedBase));
    std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s/", dir.Str().c_str());
    LogCapture log;
    ASSERT_TRUE(m_pModels->CMTResourceManager::Init(SNameID("Models"), 1));
    const char* files[] = {"Data\\a.xqm", "Data\\missing.xqm"};
    // The device's counter is cumulative, so the second 1 means that the missing file added
    // nothing.
    const int discards[] = {1, 1};  // after each load: the missing file asks for nothing
    for (int i = 0; i < 2; ++i) {
        SNameID id(i == 0 ? "MOD_A" : "MOD_B");
        ASSERT_TRUE(m_pModels->AddRecord(id, true));
        std::snprintf(m_pModels->GetRecord(id.iID)->szFileName, 260, "%s", files[i]);
        m_pModels->GetModelForce(id);
        EXPECT_EQ(platform::d3d8::GetDeviceStats(graph.m_lpDevice).iDiscardRequests, discards[i]) << files[i];
    }
    const auto calls = platform::d3d8::GetRecordedCalls(graph.m_lpDevice);
    EXPECT_NE(std::find(calls.begin(), calls.end(), "ResourceManagerDiscardBytes 2000000"), calls.end());
    m_pModels->Done();
    m_pModels->Purge();
    std::memcpy(g_szBaseFolder, savedBase, sizeof(savedBase));
}

TEST_F(RenderRings, StandardGroupsAndQuadsAfterInit) {
    m_pModels->Init();
    // Groups are numbered in the order they are created, so adding or moving one in Init shifts
    // these values.
    EXPECT_EQ(m_pModels->GetEffectGroup(), 0);
    EXPECT_EQ(m_pModels->GetEffectPointGroup(), 1);
    EXPECT_EQ(m_pModels->GetScreenGroup(), 2);
    EXPECT_EQ(m_pModels->GetModelsGroup(), 3);
    RECT dest{10, 20, 30, 60};
    RECT tex{5, 0, 25, 40};
    SMeshBuffer& q = m_pModels->MakeScreenQuad(dest, &tex, false);
    auto* v = reinterpret_cast<SScreenVertex*>(q.Vertex(3));
    // Vertex 3 is the bottom right corner. Screen positions are moved by half a pixel, 30 to 29.5
    // and 60 to 59.5, which lines texels up with pixels in Direct3D 8.
    EXPECT_FLOAT_EQ(v->x, 29.5f);
    EXPECT_FLOAT_EQ(v->y, 59.5f);
    // The texture's left edge of 5 is kept as an offset, so u reaches 25 / 20 = 1.25, past the end
    // of the texture, while v ends at 40 / 40 = 1.
    EXPECT_FLOAT_EQ(v->u0, (5.0f + 20.0f) / 20.0f);
    EXPECT_FLOAT_EQ(v->v0, 1.0f);
    SMeshBuffer& b = m_pModels->MakeBillboardQuad(false, 2.0f, 4.0f);
    EXPECT_FLOAT_EQ(b.Vertex(0)[1], 2.0f);
    EXPECT_FLOAT_EQ(b.Vertex(3)[0], 2.0f);
}

// ---- image tiles

TEST_F(RenderRings, ImageOf300x200OverTwiceItsSizeDrawsTwoTilesAndUploadsOnce) {
    m_pModels->Init();
    // The globals only borrow objects owned by the test and the fixture. They are cleared at the
    // end, before those owners destroy them.
    g_pModelManager = m_pModels.get();
    auto textures = std::make_unique<CTextureManager>();
    textures->CreateWorkTextures();
    g_pTextureManager = textures.get();
    CreateTexShaderManager();
    testsupport::TempDir dir("images");
    sampledata::WritePngFile(dir.Path() / "logo.png", 300, 200, sampledata::SamplePattern(300, 200, 0xFF000000, 0xFFFFFFFF));
    {
        sampledata::CBaseFolderScope base(platform::ToWinPath(dir.Str()) + "\\");
        CSurfaceManager images;
        images.Init("Images");
        SNameID id("SUF_LOGO");
        images.AddRecord(id, true);
        SImageRecord* r = images.GetRecord(id.iID);
        std::snprintf(r->szFileName, sizeof(r->szFileName), "logo.png");
        r->iWidth = 300;
        r->iHeight = 200;
        // Clears the counts left by the setup above, so the draw calls checked below come from the
        // image alone.
        platform::d3d8::ResetDeviceStats(graph.m_lpDevice);
        images.RenderSurfaceByID(id, SHADER_ALPHA_EFFECT_FACTOR, 0, 0, 600, 400, nullptr);
        // Tiles are counted in image pixels, not screen pixels: 300 needs two across and 200 needs
        // one down, and stretching to 600x400 adds none.
        EXPECT_EQ(images.GetUploads(), 2);
        EXPECT_EQ(platform::d3d8::GetDeviceStats(graph.m_lpDevice).iDrawCalls, 2);
        // One-tile image drawn twice: uploaded once; again after the cache is reset.
        SNameID small("SUF_SMALL");
        images.AddRecord(small, true);
        SImageRecord* s = images.GetRecord(small.iID);
        std::snprintf(s->szFileName, sizeof(s->szFileName), "logo.png");
        // The record's size decides the tiling, not the file's: the same 300-wide picture declared
        // as 200x200 fits in one tile.
        s->iWidth = 200;
        s->iHeight = 200;
        // The upload count keeps growing across images, so the cache checks compare against this
        // starting value.
        const int before = images.GetUploads();
        images.RenderSurfaceByID(small, SHADER_ALPHA_EFFECT_FACTOR, 0, 0, 100, 100, nullptr);
        images.RenderSurfaceByID(small, SHADER_ALPHA_EFFECT_FACTOR, 0, 0, 100, 100, nullptr);
        EXPECT_EQ(images.GetUploads(), before + 1);
        images.ResetTileCache();
        images.RenderSurfaceByID(small, SHADER_ALPHA_EFFECT_FACTOR, 0, 0, 100, 100, nullptr);
        EXPECT_EQ(images.GetUploads(), before + 2);
    }
    // The images are already gone with the block above. The shader manager and the textures follow
    // here, while the fixture's device is still alive.
    DestroyTexShaderManager();
    g_pTextureManager = nullptr;
    textures.reset();
    g_pModelManager = nullptr;
}

}  // namespace
