// The model view's second form on GL: two views of the sample glider in one frame, each inside
// its own rectangle, a tint of 0xFF808080 about halving what -1 shows, nothing outside them,
// and the viewport and projection the frame had before; the pilot's colour on every sample glider.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "engine/Application.h"
#include "engine/DataBaseBIN.h"
#include "graphics/TexShaderManager.h"
#include "platform/PathResolver.h"
#include "resources/ComplexObject.h"
#include "resources/Model.h"
#include "resources/ModelManager.h"
#include "resources/TextureManager.h"
#include "graphics/Graphic.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "support/GLStage.h"
#include "support/TestSupport.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleModelTextures.h"
#include "tools/lib/SampleModels.h"
#include "tests/ui/WidgetRecorder.h"
#include "ui/markup/HTMLObject.h"
#include "ui/toolkit/ScreenUI.h"
#include "ui/widgets/Carousel.h"
#include "ui/widgets/ModelDrawHook.h"
#include "ui/widgets/ModelView.h"

namespace {

constexpr int kViewW = 320, kViewH = 160;

double Sum(const std::vector<DWORD>& px, const RECT& r) {
    double s = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const DWORD c = px[static_cast<std::size_t>(y) * kViewW + x];
            s += ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF);
        }
    return s;
}

class ModelViewGL : public ::testing::Test {
protected:
    testsupport::CGLStage stage;
    void SetUp() override {
        if (std::string why = stage.MakeBareDevice(kViewW, kViewH); !why.empty()) GTEST_SKIP() << why;
        ASSERT_TRUE(CreateTexShaderManager());
        ASSERT_TRUE(sampledata::WriteDataFolders(dir.Path()));
        ASSERT_TRUE(sampledata::WriteEmptyDatabase(dir.Path()));
        ASSERT_TRUE(sampledata::WriteSampleModelTextures(dir.Path()));
        ASSERT_TRUE(sampledata::WriteSampleModels(dir.Path()));
        base = std::make_unique<sampledata::CBaseFolderScope>(platform::ToWinPath(dir.Str()) + "\\");
        savedDB = g_pDataBase;
        ASSERT_TRUE(db.OpenDB("Data\\VelkorDB.dat", true, false));
        dbOpen = true;
        g_pDataBase = &db;
        textures = std::make_unique<CTextureManager>();
        ASSERT_TRUE(textures->Init("Textures"));
        g_pTextureManager = textures.get();
        int count = 0;
        const sampledata::SModelTexture* list = sampledata::GetModelTextures(&count);
        for (int i = 0; i < count; ++i) {
            SNameID id(list[i].szID);
            textures->GetTexture(id);
        }
        ASSERT_TRUE(textures->WaitLoad());
        models = std::make_unique<CModelManager>();
        models->Init();
        CModelManager::SetModelLoader(LoadComplexObject);
        ASSERT_TRUE(models->Init("Models"));
        g_pModelManager = models.get();
    }
    void TearDown() override {
        g_pModelManager = nullptr;
        models.reset();
        g_pTextureManager = nullptr;
        textures.reset();
        if (dbOpen) {
            g_pDataBase = savedDB;
            db.CloseDB();
        }
        base.reset();
        DestroyTexShaderManager();
        ClearStageTextureCache();
        stage.End();
    }
    testsupport::TempDir dir{"modelview"};
    std::unique_ptr<sampledata::CBaseFolderScope> base;
    CDataBaseBIN db;
    IDataBase* savedDB = nullptr;
    bool dbOpen = false;
    std::unique_ptr<CTextureManager> textures;
    std::unique_ptr<CModelManager> models;
};

}  // namespace

TEST_F(ModelViewGL, TwoViewsInOneFrameAndAHalvingTint) {
    SNameID glider("MOD_GLIDER_SAMPLE");
    const RECT left{10, 10, 150, 150}, right{170, 10, 310, 150};
    IDirect3DDevice8* d = graph.m_lpDevice;
    // The first call asks for the model and draws nothing.
    const int drawn = GetModelViewStats().iDrawn;
    UIRenderObject(glider, 0.5f, left, false, 0xFFFFFFFF, 1.0f, 0.0f, true, 0, 0, 0, 1, 1, 1, true);
    ASSERT_TRUE(models->WaitLoad());
    EXPECT_EQ(GetModelViewStats().iDrawn, drawn);
    // Parts drawn with the factor kind, as the cockpit's arrow and damage model are: the tint
    // reaches their colours.
    CComplexObject* object = models->GetModel(glider);
    ASSERT_NE(object, nullptr);
    for (int i = 0; i < object->GetPartCount(); ++i)
        if (object->GetPartType(i) == PART_MODEL) static_cast<CModel*>(object->GetPart(i))->m_iShader = SHADER_ALPHA_EFFECT_FACTOR;
    D3DVIEWPORT8 before{};
    d->GetViewport(&before);
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    d->BeginScene();
    UIRenderObject(glider, 0.5f, left, false, 0xFFFFFFFF, 1.0f, 0.0f, true, 0, 0, 0, 1, 1, 1, true);
    UIRenderObject(glider, 0.5f, right, false, 0xFF808080, 1.0f, 0.0f, true, 0, 0, 0, 1, 1, 1, true);
    d->EndScene();
    EXPECT_EQ(GetModelViewStats().iDrawn, drawn + 2);
    const std::vector<DWORD> px = stage.BackBuffer();
    const double a = Sum(px, left), b = Sum(px, right);
    EXPECT_GT(a, 0.0);
    EXPECT_NEAR(b / a, 0.5, 0.1) << a << " " << b;
    EXPECT_EQ(Sum(px, RECT{150, 0, 170, kViewH}) + Sum(px, RECT{0, 150, kViewW, kViewH}), 0.0) << "drawn outside the rectangles";
    D3DVIEWPORT8 after{};
    d->GetViewport(&after);
    EXPECT_EQ(after.Width, before.Width);
    EXPECT_EQ(after.Height, before.Height);
    BOOL light = TRUE;
    d->GetLightEnable(0, &light);
    EXPECT_FALSE(light);
}

// The carousel's item and a mark-up model key draw their models through the model view (the
// game's hook), inside the item's box and the key's visible square; the mark-up's preview
// leaves the device's viewport and view as the text had them.
TEST_F(ModelViewGL, CarouselItemAndMarkupModelKeyShowTheirModels) {
    SetUIModelDrawHook([](SUIModelDraw& d) {
        UIRenderObject(d.model, d.angle, d.rect, d.keepViewport, d.tint, d.scale, d.tilt, d.cameraAbove);
    });
    uitest::WidgetGraphic g;
    uitest::KeyInput input;
    CScreenUI screen;
    screen.Init(&g, &input);
    CControlListItemUI item;
    const RECT box{10, 10, 150, 150}, text{170, 10, 310, 150};
    item.Init(box, &screen, 1);
    item.SetModel(SNameID("MOD_GLIDER_SAMPLE"));
    CHTMLObject markup(170, 10, 310, 150);
    IDirect3DDevice8* d = graph.m_lpDevice;
    item.Render();  // asks for the model
    markup.RenderModel(text, text, "MOD_GLIDER_SAMPLE");
    ASSERT_TRUE(models->WaitLoad());

    D3DVIEWPORT8 before{};
    d->GetViewport(&before);
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    d->BeginScene();
    item.Render();
    // The text's own view, which its preview must hand back.
    D3DMATRIX viewBefore{};
    viewBefore.m[0][0] = viewBefore.m[1][1] = viewBefore.m[2][2] = viewBefore.m[3][3] = 1.0f;
    viewBefore.m[3][2] = 7.0f;
    d->SetTransform(D3DTS_VIEW, &viewBefore);
    markup.RenderModel(text, text, "MOD_GLIDER_SAMPLE");
    d->EndScene();
    const std::vector<DWORD> px = stage.BackBuffer();
    EXPECT_GT(Sum(px, box), 0.0) << "the carousel item shows its model";
    EXPECT_GT(Sum(px, text), 0.0) << "the mark-up shows its model key";
    EXPECT_EQ(Sum(px, RECT{150, 0, 170, kViewH}) + Sum(px, RECT{0, 150, kViewW, kViewH}), 0.0) << "drawn outside the boxes";
    D3DVIEWPORT8 after{};
    d->GetViewport(&after);
    EXPECT_EQ(after.Width, before.Width);
    EXPECT_EQ(after.Height, before.Height);
    D3DMATRIX viewAfter{};
    d->GetTransform(D3DTS_VIEW, &viewAfter);
    EXPECT_FLOAT_EQ(viewAfter.m[3][2], 7.0f) << "the mark-up's preview restores the view";
    SetUIModelDrawHook(nullptr);
}

// The model's own radius sets the distance: among the sample models (the glider is not the
// first by name) the whole glider stays inside its square at any turn, and fills a good part
// of it.
TEST_F(ModelViewGL, FramesTheWholeModelByItsOwnRadius) {
    SNameID glider("MOD_GLIDER_SAMPLE");
    const RECT view{90, 10, 230, 150};
    UIRenderObject(glider, 0.0f, view, false, 0xFFFFFFFF, 1.0f, 0.0f, true, 0, 0, 0, 1, 1, 1, true);
    ASSERT_TRUE(models->WaitLoad());
    IDirect3DDevice8* d = graph.m_lpDevice;
    for (float angle : {0.0f, 0.8f, 1.6f, 2.4f}) {
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        d->BeginScene();
        UIRenderObject(glider, angle, view, false, 0xFFFFFFFF, 1.0f, 0.0f, true, 0, 0, 0, 1, 1, 1, true);
        d->EndScene();
        const std::vector<DWORD> px = stage.BackBuffer();
        const double edges = Sum(px, RECT{90, 10, 230, 13}) + Sum(px, RECT{90, 147, 230, 150}) +
                             Sum(px, RECT{90, 10, 93, 150}) + Sum(px, RECT{227, 10, 230, 150});
        EXPECT_EQ(edges, 0.0) << "the model reaches the frame's edge at angle " << angle;
        int lit = 0, across = 0;
        for (int x = view.left; x < view.right; ++x) {
            bool column = false;
            for (int y = view.top; y < view.bottom; ++y)
                if ((px[static_cast<std::size_t>(y) * kViewW + x] & 0xFFFFFF) != 0) ++lit, column = true;
            across += column ? 1 : 0;
        }
        EXPECT_GT(across, (view.right - view.left) / 3) << "the model is lost in its frame at angle " << angle;
        EXPECT_GT(lit, 0);
    }
}

// The mark-up's preview is lit by a second, bluish light from the direction of the mouse: the
// mouse to the left of the segment makes the left half bluer than the mouse to the right does,
// and the right half the opposite. The clock stands still, so both pictures share one turn and
// one pulse.
TEST_F(ModelViewGL, MarkupPreviewIsLitFromTheMouse) {
    CApplication app;  // the mouse the preview reads
    CApplication* saved = g_pApp;
    g_pApp = &app;
    const RECT seg{60, 5, 260, 155};
    CHTMLObject markup(seg.left, seg.top, seg.right, seg.bottom);
    markup.RenderModel(seg, seg, "MOD_GLIDER_SAMPLE");
    ASSERT_TRUE(models->WaitLoad());
    uitest::FakeFrameClock clock(0.05f);
    IDirect3DDevice8* d = graph.m_lpDevice;
    // Blue above red, summed over each half of the segment.
    const auto halves = [&](int mouseX) {
        app.m_iCursorX = mouseX;
        app.m_iCursorY = 80;
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        d->BeginScene();
        markup.RenderModel(seg, seg, "MOD_GLIDER_SAMPLE");
        d->EndScene();
        const std::vector<DWORD> px = stage.BackBuffer();
        double h[2] = {0, 0};
        for (int y = seg.top; y < seg.bottom; ++y)
            for (int x = seg.left; x < seg.right; ++x) {
                const DWORD c = px[static_cast<std::size_t>(y) * kViewW + x];
                h[x < (seg.left + seg.right) / 2 ? 0 : 1] += static_cast<double>(c & 0xFF) - ((c >> 16) & 0xFF);
            }
        return std::pair<double, double>(h[0], h[1]);
    };
    const auto left = halves(0), right = halves(kViewW - 1);
    EXPECT_GT(left.first, right.first) << "the left half, lit from the left";
    EXPECT_GT(right.second, left.second) << "the right half, lit from the right";
    g_pApp = saved;
}

// The colour a pilot picks paints the glider's panels: each sample glider drawn in the glider
// choice's red and in its blue shows mostly red in the one and mostly blue in the other.
TEST_F(ModelViewGL, ThePilotsColourPaintsEveryGlider) {
    const RECT left{10, 10, 150, 150}, right{170, 10, 310, 150};
    constexpr DWORD kRed = 0xFFE9321A, kBlue = 0xFF004FAE;
    auto channels = [](const std::vector<DWORD>& px, const RECT& r, double* red, double* blue) {
        *red = *blue = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const DWORD c = px[static_cast<std::size_t>(y) * kViewW + x];
                *red += (c >> 16) & 0xFF;
                *blue += c & 0xFF;
            }
    };
    IDirect3DDevice8* d = graph.m_lpDevice;
    for (const char* id : {"MOD_GLIDER_SCOUT", "MOD_GLIDER_RACER", "MOD_GLIDER_GUNSHIP", "MOD_GLIDER_VIPER", "MOD_GLIDER_MANTA"}) {
        SCOPED_TRACE(id);
        SNameID glider(id);
        UIRenderObject(glider, 0.5f, left, false, kRed, 1.0f, 0.0f, true, 0, 0, 0, 1, 1, 1, true);
        ASSERT_TRUE(models->WaitLoad());
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        d->BeginScene();
        UIRenderObject(glider, 0.5f, left, false, kRed, 1.0f, 0.0f, true, 0, 0, 0, 1, 1, 1, true);
        UIRenderObject(glider, 0.5f, right, false, kBlue, 1.0f, 0.0f, true, 0, 0, 0, 1, 1, 1, true);
        d->EndScene();
        const std::vector<DWORD> px = stage.BackBuffer();
        double redL = 0, blueL = 0, redR = 0, blueR = 0;
        channels(px, left, &redL, &blueL);
        channels(px, right, &redR, &blueR);
        EXPECT_GT(redL, 1.5 * blueL) << "red chosen: " << redL << " red, " << blueL << " blue";
        EXPECT_GT(blueR, 1.5 * redR) << "blue chosen: " << redR << " red, " << blueR << " blue";
    }
}
