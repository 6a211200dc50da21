// Game objects draw their model once it is loaded, lit by the ground's brightness; the alpha
// model and an alpha-only object go through the transparent queue; the physics debug view and
// a hidden (blinking) object draw no model.
#include <gtest/gtest.h>

#include "objects/GameObj.h"
#include "resources/ComplexObject.h"
#include "scene/EffectRenderManager.h"
#include "tests/physics/PreparedModels.h"

namespace {

class CountingModel : public CComplexObject {
public:
    void Render(float*, int layer, DWORD, bool) override {
        ++renders;
        lastLayer = layer;
    }
    void SetBrightness(float v) override { brightness = v; }
    int renders = 0;
    int lastLayer = -1;
    float brightness = -1.0f;
};

class GameObjDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = g_pModelManager;
        g_pModelManager = &models;
        solid = new CountingModel;
        glass = new CountingModel;
        models.RegisterModel("MOD_SOLID", solid, 1.0f);
        models.RegisterModel("MOD_GLASS", glass, 1.0f);
        record.Model = SNameID("MOD_SOLID");
        object.record = &record;
        object.transform.position = D3DXVECTOR3(-1e6f, -1e6f, 0.0f);  // off the map: brightness 1
        object.lodLevel = 2;
        g_EffectRenderManager.NewFrame();
        g_EffectRenderManager.m_bQueueEffects = true;
    }
    void TearDown() override {
        g_pModelManager = saved;
        g_bPhysicsDebugView = false;
        g_EffectRenderManager.NewFrame();
        object.record = nullptr;
    }
    void Load() {
        SNameID a("MOD_SOLID"), b("MOD_GLASS");
        models.GetModel(a);
        models.GetModel(b);
        models.FinishLoads();
    }
    CPreparedModels models;
    CModelManager* saved = nullptr;
    CountingModel* solid = nullptr;
    CountingModel* glass = nullptr;
    SGameObjRecord record;
    CGameObj object;
};

TEST_F(GameObjDrawTest, TheModelDrawsOnceLoadedWithTheGroundBrightness) {
    object.Draw();  // asks for the model, draws nothing yet
    EXPECT_EQ(solid->renders, 0);
    Load();
    object.Draw();
    EXPECT_EQ(solid->renders, 1);
    EXPECT_EQ(solid->lastLayer, 2);
    EXPECT_FLOAT_EQ(solid->brightness, 1.0f);
    object.drawable = false;  // a blinking glider's off phase
    object.Draw();
    EXPECT_EQ(solid->renders, 1);
}

TEST_F(GameObjDrawTest, AlphaPassesGoThroughTheQueue) {
    Load();
    struct Case {
        bool alphaOnly;
        const char* alpha;
        int solidNow, queued, solidAfter, glassAfter;
    } const cases[] = {
        {false, "", 1, 0, 1, 0},           // plain model, nothing transparent
        {false, "MOD_GLASS", 1, 1, 1, 1},  // the alpha model in pass 2
        {true, "", 0, 1, 1, 0},            // alpha only: the model itself in pass 2
    };
    for (const Case& c : cases) {
        solid->renders = glass->renders = 0;
        g_EffectRenderManager.NewFrame();
        record.AlphaOnly = c.alphaOnly;
        record.ModelAlpha = SNameID(c.alpha);
        object.Draw();
        EXPECT_EQ(solid->renders, c.solidNow) << c.alpha << c.alphaOnly;
        EXPECT_EQ(g_EffectRenderManager.m_iEffectCount, c.queued) << c.alpha << c.alphaOnly;
        if (c.queued) object.DrawEffect(2);  // what the queue does when it draws
        EXPECT_EQ(solid->renders, c.solidAfter) << c.alpha << c.alphaOnly;
        EXPECT_EQ(glass->renders, c.glassAfter) << c.alpha << c.alphaOnly;
    }
}

TEST_F(GameObjDrawTest, ThePhysicsDebugViewDrawsNoModel) {
    Load();
    record.ModelAlpha = SNameID("MOD_GLASS");
    g_bPhysicsDebugView = true;
    object.Draw();  // no body: no shapes either
    EXPECT_EQ(solid->renders, 0);
    EXPECT_EQ(g_EffectRenderManager.m_iEffectCount, 0);
}

}  // namespace
