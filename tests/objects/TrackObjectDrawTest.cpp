// What the track objects hand to drawing: the transparent passes they queue (bonus particles
// and glow only while available, a boundary wall only with links, lamp sprites only while lit,
// the blast's stages) and the blended tunnel, which must switch vertex blending off again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ObjectsFixture.h"
#include "graphics/Graphic.h"
#include "objects/track/Bonus.h"
#include "objects/track/BoundaryNode.h"
#include "objects/track/Explosion.h"
#include "objects/track/Lamp.h"
#include "objects/track/RoadNode.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "resources/ComplexObject.h"
#include "scene/EffectRenderManager.h"
#include "track/RoadDressing.h"
#include "world/Environment.h"

namespace {

// Draws track objects one at a time and compares the pass codes they leave in the global effect
// queue. Queued empties the queue, draws one object and returns its codes, so a test changes an
// object's state or the environment's colours and asks again. The queue, its switch and the
// colours are globals shared with other tests, so SetUp sets them and TearDown clears the queue
// and restores the colours. The blended tunnel is tested apart, without a world, by reading the
// calls a recording device has noted.
class TrackObjectDrawTest : public objtest::WorldFixture {
protected:
    void RegisterMore() override {
        RegisterInterfaceFactory(&g_iSlot_ILampManager, CreateLampManager, "IGUID_ILampManager");
        RegisterInterfaceFactory(&g_iSlot_ILampObject, CreateLampObj, "IGUID_ILampObject");
        RegisterInterfaceFactory(&g_iSlot_IBonusManager, CreateBonusManager, "IGUID_IBonusManager");
        RegisterInterfaceFactory(&g_iSlot_IBonusObject, CreateBonusObj, "IGUID_IBonusObject");
        RegisterInterfaceFactory(&g_iSlot_IBoundaryManager, CreateBoundaryNodeManager, "IGUID_IBoundaryManager");
        RegisterInterfaceFactory(&g_iSlot_IBoundaryNodeObject, CreateBoundaryNodeObj, "IGUID_IBoundaryNodeObject");
        RegisterInterfaceFactory(&g_iSlot_IExploManager, CreateExploManager, "IGUID_IExploManager");
        RegisterInterfaceFactory(&g_iSlot_IExploObject, CreateExploObj, "IGUID_IExploObject");
    }
    void SetUp() override {
        WorldFixture::SetUp();
        lamps = Add("Lamps", g_iSlot_ILampManager, g_iSlot_ILampObject);
        bonuses = Add("Bonus", g_iSlot_IBonusManager, g_iSlot_IBonusObject);
        posts = Add("Boundary", g_iSlot_IBoundaryManager, g_iSlot_IBoundaryNodeObject);
        blasts = Add("Explosions", g_iSlot_IExploManager, g_iSlot_IExploObject);
        savedAmbient = g_Environment.m_uAmbientColor;
        savedSun = g_Environment.m_uSunColor;
        g_EffectRenderManager.NewFrame();
        g_EffectRenderManager.m_bQueueEffects = true;
    }
    void TearDown() override {
        // Queue entries hold plain object pointers, so the queue is emptied before the world is
        // taken down.
        g_EffectRenderManager.NewFrame();
        g_Environment.m_uAmbientColor = savedAmbient;
        g_Environment.m_uSunColor = savedSun;
        WorldFixture::TearDown();
        g_iSlot_ILampManager = g_iSlot_ILampObject = g_iSlot_IBonusManager = g_iSlot_IBonusObject = -1;
        g_iSlot_IBoundaryManager = g_iSlot_IBoundaryNodeObject = g_iSlot_IExploManager = g_iSlot_IExploObject = -1;
    }
    CObjectManager* Add(const char* name, int manager, int object) {
        SNameID id(name);
        return managers->AddManager(&id, name, manager, object);
    }
    // The record is added with its default fields, so the passes seen later come from the object's
    // state and not from table data.
    CGameObj* Make(CObjectManager* m, const char* record, const D3DXVECTOR3& p) {
        SNameID id(record);
        m->AddRecord(id, true);
        D3DXMATRIX at;
        D3DXMatrixTranslation(&at, p.x, p.y, p.z);
        return dynamic_cast<CGameObj*>(m->CreateObject(id, &at._11, nullptr, nullptr));
    }
    // The codes the object queued in one draw.
    std::vector<int> Queued(CGameObj* o) {
        // Without a fresh frame the codes of earlier draws would be counted again.
        g_EffectRenderManager.NewFrame();
        o->Draw();
        std::vector<int> codes;
        for (int i = 0; i < g_EffectRenderManager.m_iEffectCount; ++i) {
            // Entries must belong to the object just drawn; a pass queued on behalf of another
            // would fail here.
            EXPECT_EQ(g_EffectRenderManager.m_aEffects[i].pObject, o);
            codes.push_back(g_EffectRenderManager.m_aEffects[i].iCode);
        }
        return codes;
    }
    CObjectManager *lamps = nullptr, *bonuses = nullptr, *posts = nullptr, *blasts = nullptr;
    std::uint32_t savedAmbient = 0, savedSun = 0;
};

TEST_F(TrackObjectDrawTest, TransparentPassesFollowTheObjectsState) {
    ASSERT_TRUE(lamps && bonuses && posts && blasts);
    auto* bonus = dynamic_cast<CBonusObj*>(Make(bonuses, "BONUS_X", D3DXVECTOR3(100, 100, 5)));
    auto* lamp = dynamic_cast<CLampObj*>(Make(lamps, "LAMP_X", D3DXVECTOR3(200, 100, 0)));
    auto* a = dynamic_cast<CBoundaryNodeObj*>(Make(posts, "POST_X", D3DXVECTOR3(300, 100, 0)));
    auto* b = dynamic_cast<CBoundaryNodeObj*>(Make(posts, "POST_X", D3DXVECTOR3(340, 100, 0)));
    CGameObj* blast = Make(blasts, "EXP_X", D3DXVECTOR3(400, 100, 0));
    ASSERT_TRUE(bonus && lamp && a && b && blast);
    g_Environment.m_uAmbientColor = 0xFF101020;  // 22:00
    g_Environment.m_uSunColor = 0xFF000000;

    // Available: the instance's particles (3) and the glow (4); taken: nothing of its own.
    EXPECT_EQ(Queued(bonus), (std::vector<int>{CBonusObj::kInstancePass, CBonusObj::kGlowPass}));
    // State 1 is a taken bonus, 0 an available one.
    bonus->nState = 1;
    EXPECT_TRUE(Queued(bonus).empty());

    // A lone post has no wall; linked, each post draws its half.
    EXPECT_TRUE(Queued(a).empty());
    // One call links both posts: b queues its half below although Link was called on a alone.
    a->Link(b, true);
    EXPECT_EQ(Queued(a), std::vector<int>{0});
    EXPECT_EQ(Queued(b), std::vector<int>{0});

    // Lit at night: its sprites; at noon nothing.
    lamp->PreDraw();
    EXPECT_EQ(Queued(lamp), std::vector<int>{0});
    g_Environment.m_uAmbientColor = 0xFF606070;
    g_Environment.m_uSunColor = 0xFFFFF0E0;
    // PreDraw is called again after the colours change, so that the lamp meets the noon values
    // before it is drawn.
    lamp->PreDraw();
    EXPECT_TRUE(Queued(lamp).empty());

    EXPECT_EQ(Queued(blast), std::vector<int>{0});

    // Inside a reflection the queue is off: nothing is queued and nothing drawn at once.
    g_EffectRenderManager.m_bQueueEffects = false;
    // The bonus is made available again, so the empty result can only come from the queue being
    // off.
    bonus->nState = 0;
    EXPECT_TRUE(Queued(bonus).empty());
}

// Records the device's calls made before the model is rendered.
class RecordingModel : public CComplexObject {
public:
    // Nothing is drawn. The list is copied at this moment, so it holds the calls made ahead of the
    // model and none that follow it, such as the final reset.
    void Render(float*, int, DWORD, bool) override {
        ++renders;
        before = platform::d3d8::GetRecordedCalls(graph.m_lpDevice);
    }
    // Left empty so that brightness changes don't reach the base class on a model that was never
    // loaded.
    void SetBrightness(float) override {}
    int renders = 0;
    std::vector<std::string> before;
};

// Needs only a device, not a world. The recording backend has to be chosen before Direct3DCreate8,
// and it goes back to Auto once the device is released, so later tests don't inherit it.
class BlendedTunnelTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::d3d8::SetBackend(platform::d3d8::EBackend::Recording);
        graph.m_lpD3D = Direct3DCreate8(D3D_SDK_VERSION);
        SGraphicMode mode{0, 320, 240, 32, D3DFMT_X8R8G8B8, 0, 0, 1, D3DMULTISAMPLE_NONE, 1, 1, D3DPRESENT_INTERVAL_ONE, false};
        ASSERT_TRUE(graph.CreateDevice(mode, nullptr));
    }
    void TearDown() override {
        graph.Release();
        platform::d3d8::SetBackend(platform::d3d8::EBackend::Auto);
    }
};

TEST_F(BlendedTunnelTest, FourMatricesThenThreeWeightsAndBlendingOffAfter) {
    const float coef[12] = {10, 20, 0, 30, 0, 0, 0, 5, 0, 1, 1, 0};
    D3DXMATRIX m[4];
    NRoadDressing::BuildTunnelMatrices(coef, 1.0f, m);
    RecordingModel model;
    // Drops the calls made while the device was set up; what is recorded from here on comes from
    // the draw.
    platform::d3d8::ClearRecordedCalls(graph.m_lpDevice);
    DrawBlendedTunnel(model, m, 1.0f, -1);
    // The snapshot is filled only by Render, so without exactly one render the checks below would
    // look at an empty list or at a later pass.
    ASSERT_EQ(model.renders, 1);
    // Matches at the start of a call only. The space that ends each transform prefix keeps 256
    // from matching a longer number, and the matrix values after it are not compared.
    auto has = [](const std::vector<std::string>& calls, const std::string& prefix) {
        for (const std::string& c : calls)
            if (c.rfind(prefix, 0) == 0) return true;
        return false;
    };
    // World matrices 0..3 (transform states 256..259) and three weights before the model.
    for (const char* t : {"SetTransform 256 ", "SetTransform 257 ", "SetTransform 258 ", "SetTransform 259 "})
        EXPECT_TRUE(has(model.before, t)) << t;
    // State 151 is Direct3D 8's vertex blend state. Three weights serve four matrices because the
    // last weight is what remains to 1: 0.5, 0.25 and 0.125 leave 0.125.
    EXPECT_TRUE(has(model.before, "SetRenderState 151 3"));
    // Left on, every later draw of the frame would be blended too.
    const std::vector<std::string> all = platform::d3d8::GetRecordedCalls(graph.m_lpDevice);
    // back() on an empty vector is undefined, so the list is checked first.
    ASSERT_FALSE(all.empty());
    // The reset has to be the very last call, not merely present, so nothing can switch blending
    // on again after it.
    EXPECT_EQ(all.back(), "SetRenderState 151 0");
}

}  // namespace
