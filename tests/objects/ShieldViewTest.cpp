// Shield flashes: slots, the player's single slot, flashes waiting for their model, the
// opacity floor of kind 4, the world matrix and queueing among the transparent effects.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "objects/Mech.h"
#include "objects/ShieldView.h"
#include "resources/ComplexObject.h"
#include "resources/Model.h"
#include "scene/EffectRenderManager.h"
#include "scene/RenderCamera.h"
#include "tests/physics/PreparedModels.h"

namespace {

class RecordingGlider : public IGliderObj {
public:
    void DrawEffect(int code) override { codes.push_back(code); }
    std::vector<int> codes;
};

// A flash model of n x n frames, d seconds each.
CComplexObject* FlashModel(int n, float d) {
    auto* object = new CComplexObject;
    auto* model = new CModel;
    model->m_iFrames = n;
    model->m_fFrameTime = d;
    object->AddPart(PART_MODEL, "FLASH", model);
    return object;
}

D3DXMATRIX Identity() {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

}  // namespace

class ShieldViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = g_pModelManager;
        g_pModelManager = &models;
        models.RegisterModel(kShieldFlashModel, FlashModel(2, 0.25f), 1.0f);  // 1 s
        models.RegisterModel("MOD_FX_BIG", FlashModel(3, 0.5f), 1.0f);        // 4.5 s
        glider.transform.matrix = Identity();
        item.iType = 2;
        item.idFXModel.SetText("MOD_FX_BIG");
        item.fValue1 = 40.0f;
    }
    void TearDown() override {
        g_pModelManager = saved;
        g_EffectRenderManager.NewFrame();
        g_EffectRenderManager.m_bQueueEffects = true;
    }
    void LoadFlashes() {
        SNameID a(kShieldFlashModel), b("MOD_FX_BIG");
        models.GetModel(a);
        models.GetModel(b);
        models.FinishLoads();
    }
    CPreparedModels models;
    CModelManager* saved = nullptr;
    RecordingGlider glider;
    SShieldItem item;
};

TEST_F(ShieldViewTest, OnlyEnergyShieldsAndKnownFlashModels) {
    CShieldView view;
    SShieldItem armour = item;
    armour.iType = 1;
    EXPECT_FALSE(view.Init(&glider, &armour));
    EXPECT_FALSE(view.Init(nullptr, &item));
    EXPECT_FALSE(view.Init(&glider, nullptr));
    LoadFlashes();
    view.AddHit(10.0f, 0, Identity(), false);
    EXPECT_FALSE(view.active);
    SShieldItem unknown = item;
    unknown.idFXModel.SetText("MOD_NOWHERE");
    ASSERT_TRUE(view.Init(&glider, &unknown));
    EXPECT_STREQ(view.kind4Model.szID, kShieldFallbackFlashModel);
    EXPECT_FLOAT_EQ(view.strengthRef, 40.0f);
}

TEST_F(ShieldViewTest, SlotsAndTheirTimes) {
    CShieldView view;
    ASSERT_TRUE(view.Init(&glider, &item));
    // Models still loading: the hit is dropped (the load is asked for).
    view.AddHit(10.0f, 0, Identity(), false);
    EXPECT_FALSE(view.active);
    LoadFlashes();
    for (int i = 0; i < 21; ++i) view.AddHit(10.0f, i == 0 ? 4 : 0, Identity(), false);
    int running = 0;
    for (const auto& h : view.hits) running += h.timeLeft > 0.0f;
    EXPECT_EQ(running, 20);  // the 21st is dropped
    EXPECT_FLOAT_EQ(view.hits[0].timeLeft, 4.5f);
    EXPECT_FLOAT_EQ(view.hits[1].timeLeft, 1.0f);
    view.Run(2.0f);
    EXPECT_TRUE(view.active);  // the kind-4 flash still runs
    view.Run(3.0f);
    EXPECT_FALSE(view.active);

    // The player's shield: one flash at a time, in slot 0.
    CShieldView player;
    ASSERT_TRUE(player.Init(&glider, &item));
    player.AddHit(10.0f, 0, Identity(), true);
    player.AddHit(10.0f, 0, Identity(), true);
    EXPECT_GT(player.hits[0].timeLeft, 0.0f);
    EXPECT_FLOAT_EQ(player.hits[1].timeLeft, 0.0f);
}

TEST_F(ShieldViewTest, OpacityMatrixAndQueue) {
    LoadFlashes();
    CShieldView view;
    ASSERT_TRUE(view.Init(&glider, &item));
    struct Case {
        float value;
        int kind;
        float alpha;
    } cases[] = {{0.0f, 4, 0.25f}, {20.0f, 4, 0.625f}, {80.0f, 4, 1.0f}, {20.0f, 0, 0.5f}, {-5.0f, 0, 0.0f}};
    for (const Case& c : cases) {
        view.hits[0] = CShieldView::SHit{Identity(), 1.0f, c.value, c.kind};
        EXPECT_FLOAT_EQ(view.SlotAlpha(0), c.alpha) << c.value << " " << c.kind;
    }
    // Identity orientations: the base basis at the glider, scaled by the shell.
    glider.transform.position = D3DXVECTOR3(10, 20, 30);
    view.shellSize = D3DXVECTOR3(2, 3, 4);
    D3DXMATRIX m, scaled;
    view.SlotMatrix(0, m, false);
    view.SlotMatrix(0, scaled, true);
    EXPECT_FLOAT_EQ(m._11, -1.0f);  // x negated
    EXPECT_FLOAT_EQ(m._23, 1.0f);   // y and z exchanged
    EXPECT_FLOAT_EQ(m._41, 10.0f);
    EXPECT_FLOAT_EQ(scaled._11, -2.0f);
    EXPECT_FLOAT_EQ(scaled._23, 3.0f);
    EXPECT_FLOAT_EQ(scaled._32, 4.0f);
    EXPECT_FLOAT_EQ(scaled._43, 30.0f);

    g_EffectRenderManager.NewFrame();
    view.hits[0].timeLeft = 0.0f;
    view.AddHit(10.0f, 0, Identity(), false);
    view.AddHit(10.0f, 0, Identity(), false);
    const D3DXVECTOR3 savedEye = g_RenderCamera.position;
    g_RenderCamera.position = D3DXVECTOR3(10, 20, 20);
    view.MakeEffects();
    ASSERT_EQ(g_EffectRenderManager.m_iEffectCount, 2);
    const SEffectEntry& e = g_EffectRenderManager.m_aEffects[1];
    EXPECT_EQ(e.iCode, 514);
    EXPECT_EQ(e.pObject, &glider);
    // Sort point (0, -1, 0) of the base basis lies at z - 1: the eye 9 units above: squared 81.
    EXPECT_FLOAT_EQ(e.fKey, 81.0f);
    EXPECT_TRUE(glider.codes.empty());
    // Inside a reflection the glider draws them at once.
    g_EffectRenderManager.m_bQueueEffects = false;
    view.MakeEffects();
    EXPECT_EQ(glider.codes, (std::vector<int>{513, 514}));
    g_RenderCamera.position = savedEye;
}
