// The weapons as a player sees them, on the GL device with the sample models and textures: two
// armed gliders over a flat landscape, one holding its ray guns and having launched a homing
// rocket and a mine, the other holding its beam. Each of the tracers, the beam, the rocket, its
// trail and the mine changes the picture (nine pixels and more at 320 x 240, the trail three) against the same
// frame drawn without it. And a glider seen from above as the countdown's camera comes down,
// drawn through the object list at each level of detail it is given.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/DataBase.h"
#include "engine/EffectRandom.h"
#include "engine/FrameTimer.h"
#include "engine/Options.h"
#include "engine/OptionsManager.h"
#include "engine/Random.h"
#include "graphics/Graphic.h"
#include "objects/Glider.h"
#include "objects/GliderManager.h"
#include "objects/MainManager.h"
#include "objects/Mech.h"
#include "objects/ObjectList.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "objects/WorldSlots.h"
#include "objects/equipment/Gun.h"
#include "objects/equipment/MechEqp.h"
#include "objects/equipment/MissileManager.h"
#include "objects/equipment/MissileObj.h"
#include "objects/track/Explosion.h"
#include "physics/IPhysEngine.h"
#include "physics/IPhysObject.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "presentation/EffectScene.h"
#include "resources/Model.h"
#include "resources/ModelManager.h"
#include "resources/ResourceEngine.h"
#include "resources/TextureManager.h"
#include "scene/EffectRenderManager.h"
#include "scene/LightWare.h"
#include "scene/RenderCamera.h"
#include "scene/ViewUtils.h"
#include "support/GLStage.h"
#include "tools/lib/EquipmentTables.h"
#include "tools/lib/SampleEquipment.h"
#include "world/Location.h"
#include "world/WorldTestSupport.h"

namespace {

using namespace sampleequip;

constexpr int kW = 320, kH = 240;
constexpr std::uint32_t kSky = 0xFF203048u;

double HeldClock() { return 1.0; }

LRESULT WindowProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

// What one frame shows.
struct SShown {
    bool tracers = false, beam = false, rocket = false, trail = false, mine = false;
};

class WeaponsPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        // The rocket's model animates on the model clock: held, every picture shows one pose.
        SetModelClock(HeldClock);
        began = true;
        stage.Begin(testsupport::SampleBaseFolder());
        ASSERT_TRUE(stage.OpenData());
        ASSERT_TRUE(stage.MakeWindow("VelkorWeaponsPicture", WindowProc, kW, kH));
        ASSERT_TRUE(stage.MakeDevice(kW, kH));
        savedLinks = g_WorldLinks;
        world = std::make_unique<CWorld>();
        world->Init();
        flat = worldtest::LoadFromBytes(worldtest::Bytes(*worldtest::MakeWriter(20, 2, [](int, int) { return 0.0f; })),
                                        true);
        ASSERT_TRUE(flat);
        static_cast<CObjectList*>(world->GetObjectList())->SetLocation(flat.get());
        world->GetPhysEngine()->SetMap(flat.get());
        managers = std::make_unique<CMainManager>();
        g_WorldLinks = SWorldLinks{};
        g_WorldLinks.pWorld = world.get();
        g_WorldLinks.pMainManager = managers.get();
        const std::pair<const char*, int> categories[] = {{"Gliders", g_iSlot_IGliderManager},
                                                          {"Missile", g_iSlot_IMissileManager},
                                                          {"Explosions", g_iSlot_IExploManager}};
        for (const auto& [name, slot] : categories) {
            SNameID id(name);
            ASSERT_TRUE(managers->AddManager(&id, name, slot, 0)) << name;
        }
        SNameID missile("Missile"), explo("Explosions");
        managers->FindManager(&missile)->objectFactory = g_iSlot_IMissileObject;
        managers->FindManager(&explo)->objectFactory = g_iSlot_IExploObject;
        tables = std::make_unique<CEquipmentTables>();
        ASSERT_TRUE(tables->GunsLoaded());
        SNameID gliders("Gliders");
        auto* gliderManager = dynamic_cast<CGliderManager*>(managers->FindManager(&gliders));
        ASSERT_TRUE(gliderManager);
        for (int i = 0; i < gliderManager->GetGliderCount(); ++i) gliderManager->InitGlider(i);
        g_OptionsManager.SetInt("DrawGun", 1, "CONFIG");
        // No lamp of an earlier test stays selected: this scene has none.
        g_LightWare.DisableLights();
        g_LightWare.ClearLights();
        g_EffectRenderManager.Init(0);
        savedScene = g_EffectRenderManager.GetScene();
        g_EffectRenderManager.SetScene(&scene);
        GetRandom()->SetSeed(5);
        SeedEffectRandom(5);
        g_FrameTimer.m_fFrameTime = 1.0f / 60.0f;
    }
    void TearDown() override {
        SetModelClock(nullptr);
        if (!began) return;
        g_FrameTimer.m_fFrameTime = 0.0f;
        g_EffectRenderManager.SetScene(savedScene);
        g_EffectRenderManager.NewFrame();
        g_EffectRenderManager.InvalidateResources();
        world.reset();
        managers.reset();
        mechs.clear();
        tables.reset();
        g_WorldLinks = savedLinks;
        stage.End();
    }

    CGliderObj* Make(const D3DXVECTOR3& at, const char* config) {
        auto mech = std::make_unique<CMech>();
        mech->CreateMechEqp();
        mech->GetMechEqp()->InitConfig(SNameID(config), true);
        SNameID gliders("Gliders");
        D3DXMATRIX m;
        D3DXMatrixTranslation(&m, at.x, at.y, at.z);
        SNameID record = mech->GetMechEqp()->config.ids[SMechEqp::kGlider];
        auto* g = dynamic_cast<CGliderObj*>(managers->FindManager(&gliders)->CreateObject(record, &m._11, nullptr, nullptr));
        if (!g) return nullptr;
        g->SetMech(mech.get());
        g->SetDirection(D3DXVECTOR3(1, 0, 0));
        if (g->body) g->body->SetTransform(g->gameTransform);
        g->OnStart();
        mechs.push_back(std::move(mech));
        return g;
    }
    void Frame() {
        const float dt = 1.0f / 60.0f;
        world->Run(dt);
        world->GetObjectList()->Run(dt);
        world->GetPhysEngine()->Run(dt);
        // The mechs are not the world's: their equipment (the guns' reload and timers) runs here.
        for (auto& m : mechs) m->GetMechEqp()->Run(dt);
    }
    std::vector<CMissileObj*> Missiles(int kind) {
        std::vector<CMissileObj*> out;
        SObjectListResult r;
        static_cast<CObjectList*>(world->GetObjectList())->GetObjectList(&r, SNameID("Missile"));
        for (int i = 0; i < r.iCount; ++i)
            if (auto* m = dynamic_cast<CMissileObj*>(r.pObjects[i]); m && m->Kind() == kind) out.push_back(m);
        delete[] r.pObjects;
        return out;
    }

    // One picture of the scene; a weapon left out is drawn as if it had not fired.
    std::vector<std::uint32_t> Draw(const SShown& shown) {
        CGun& ray = shooter->GetMech()->GetMechEqp()->gun1;
        CGun& beam = beamer->GetMech()->GetMechEqp()->gun1;
        // Only the drawn state is changed, and put back after.
        const float ray0 = ray.sinceLastShot, ray1 = ray.effectTimer, beam0 = beam.sinceLastShot, beam1 = beam.beamTimer;
        if (!shown.tracers) ray.sinceLastShot = 10.0f, ray.effectTimer = 0.0f;
        if (!shown.beam) beam.sinceLastShot = 10.0f, beam.beamTimer = 0.0f;
        const bool tail = rocket->hasTail;
        rocket->hasTail = tail && shown.trail;
        IDirect3DDevice8* d = graph.m_lpDevice;
        g_RenderCamera = camera;
        g_RenderCamera.Apply(true);
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kSky, 1.0f, 0);
        d->BeginScene();
        g_EffectRenderManager.NewFrame();
        g_EffectRenderManager.m_bQueueEffects = true;
        shooter->Draw();
        beamer->Draw();
        if (shown.rocket) rocket->Draw();
        if (shown.mine) mine->Draw();
        g_EffectRenderManager.RenderEffects();
        d->EndScene();
        d->Present(nullptr, nullptr, nullptr, nullptr);
        rocket->hasTail = tail;
        ray.sinceLastShot = ray0, ray.effectTimer = ray1;
        beam.sinceLastShot = beam0, beam.beamTimer = beam1;
        std::vector<std::uint32_t> pixels;
        UINT w = 0, h = 0;
        EXPECT_TRUE(platform::d3d8::GetPresentedPixels(d, &pixels, &w, &h));
        return pixels;
    }
    // Pixels whose colour moved by more than 48 (sum of the channels).
    static int Changed(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
        int n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
            int sum = 0;
            for (int s = 0; s < 24; s += 8) sum += std::abs(static_cast<int>((a[i] >> s) & 0xFF) - static_cast<int>((b[i] >> s) & 0xFF));
            n += sum > 48 ? 1 : 0;
        }
        return n;
    }

    bool began = false;
    testsupport::CGLStage stage;
    SWorldLinks savedLinks;
    std::unique_ptr<CWorld> world;
    std::unique_ptr<CLocation> flat;
    std::unique_ptr<CMainManager> managers;
    std::unique_ptr<CEquipmentTables> tables;
    std::vector<std::unique_ptr<CMech>> mechs;
    CObjectEffectScene scene{kSky};
    IEffectScene* savedScene = nullptr;
    CRenderCamera camera;
    CGliderObj* shooter = nullptr;
    CGliderObj* beamer = nullptr;
    CMissileObj* rocket = nullptr;
    CMissileObj* mine = nullptr;
};

// The countdown's camera starts 200 units above the grid: the object list gives the gliders a
// coarser level of detail the higher it is, and the model shows at each (the sample meshes once
// sat on the nearest level alone, and from 35 units up only the shadows were drawn).
TEST_F(WeaponsPictureTest, AGliderSeenFromAboveShowsAtEveryLevelOfDetail) {
    shooter = Make(D3DXVECTOR3(500, 640, 30), kCfgScout);
    ASSERT_TRUE(shooter);
    auto* list = static_cast<CObjectList*>(world->GetObjectList());
    std::vector<CLocation::SVisibleCell> cells;
    for (int y = 0; y < flat->GetCellsY(); ++y)
        for (int x = 0; x < flat->GetCellsX(); ++x) cells.push_back({0.0f, x, y});
    flat->SetVisibleCells(cells.data(), static_cast<int>(cells.size()));
    // The model detail of cfg.ini's ModelQuality 0, as the game reads it.
    const float quality = g_EngineOptions.fModelQuality;
    g_EngineOptions.fModelQuality = 1.0f;
    SetViewFOV(camera, 54.0f);
    // Almost straight down, as the fly-in looks at the player's glider.
    D3DXVECTOR3 down(0.0f, 0.02f, -1.0f);
    D3DXVec3Normalize(&down, &down);
    camera.SetDirection(down);
    IDirect3DDevice8* d = graph.m_lpDevice;
    auto frame = [&](float height) {
        camera.SetPosition(shooter->GetPosition() - down * height);
        g_RenderCamera = camera;
        g_RenderCamera.Apply(true);
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFE8E8E8u, 1.0f, 0);
        d->BeginScene();
        g_EffectRenderManager.NewFrame();
        list->CheckVisibility(true);
        list->Render();
        g_EffectRenderManager.RenderEffects();
        d->EndScene();
        d->Present(nullptr, nullptr, nullptr, nullptr);
        std::vector<std::uint32_t> pixels;
        UINT w = 0, h = 0;
        EXPECT_TRUE(platform::d3d8::GetPresentedPixels(d, &pixels, &w, &h));
        return pixels;
    };
    for (int i = 0; i < 4; ++i) {
        frame(20.0f);
        g_pTextureManager->WaitLoad();
        g_pModelManager->WaitLoad();
    }
    const struct {
        float height;
        int level;
        int pixels;  // at least this many show the glider
    } cases[] = {{20.0f, 0, 400}, {55.0f, 1, 60}, {110.0f, 2, 20}, {190.0f, 3, 9}};
    for (const auto& c : cases) {
        shooter->hidden = true;
        const std::vector<std::uint32_t> empty = frame(c.height);
        shooter->hidden = false;
        const std::vector<std::uint32_t> shown = frame(c.height);
        EXPECT_EQ(shooter->lodLevel, c.level) << "from " << c.height;
        EXPECT_GE(Changed(empty, shown), c.pixels) << "no glider at level " << c.level << " from " << c.height;
        if (c.level == 3) {
            EXPECT_TRUE(stage.Shot("glider_from_above"));
        }
    }
    g_EngineOptions.fModelQuality = quality;
}

// A rocket leaves aimed at what its glider has locked; without a lock it has no target yet.
TEST_F(WeaponsPictureTest, ARocketTakesItsGlidersLockedTarget) {
    shooter = Make(D3DXVECTOR3(500, 640, 30), kCfgScout);
    beamer = Make(D3DXVECTOR3(500, 900, 30), kCfgGunship);
    ASSERT_TRUE(shooter && beamer);
    shooter->GetMech()->GetMechEqp()->UpdateAmmo(true, false);
    shooter->target = nullptr;
    shooter->Fire(2, 1.0f, 0.0f);
    ASSERT_EQ(Missiles(2).size(), 1u);
    const CMissileObj* first = Missiles(2)[0];
    EXPECT_EQ(first->target, nullptr);
    shooter->GetMech()->GetMechEqp()->launcher1.Run(10.0f);  // reloaded
    shooter->target = beamer;
    shooter->Fire(2, 1.0f, 0.0f);
    const std::vector<CMissileObj*> rockets = Missiles(2);
    ASSERT_GE(rockets.size(), 2u);
    for (const CMissileObj* m : rockets)
        if (m != first) {
            EXPECT_EQ(m->target, beamer);
        }
}

TEST_F(WeaponsPictureTest, TracersBeamRocketTrailAndMineShow) {
    shooter = Make(D3DXVECTOR3(500, 640, 30), kCfgScout);
    beamer = Make(D3DXVECTOR3(500, 680, 30), kCfgGunship);
    ASSERT_TRUE(shooter && beamer);
    ASSERT_EQ(beamer->GetMech()->GetMechEqp()->gun1.record->ShootType, 8);
    for (int i = 0; i < 60; ++i) Frame();  // hovering
    shooter->GetMech()->GetMechEqp()->UpdateAmmo(true, false);  // the launchers loaded from the stock
    shooter->Fire(2, 1.0f, 0.0f);
    shooter->Fire(3, 1.0f, 0.0f);
    for (int i = 0; i < 12; ++i) {
        shooter->Fire(0, 1.0f, 0.0f);
        beamer->Fire(0, 1.0f, 0.0f);
        Frame();
    }
    ASSERT_EQ(Missiles(2).size(), 1u);
    ASSERT_EQ(Missiles(9).size(), 1u);
    rocket = Missiles(2)[0];
    mine = Missiles(9)[0];
    ASSERT_TRUE(rocket->hasTail);
    ASSERT_TRUE(shooter->GetMech()->GetMechEqp()->gun1.IsShooting());
    ASSERT_TRUE(beamer->GetMech()->GetMechEqp()->gun1.IsShooting());

    // From the side and a little above, close enough for the rocket and the mine.
    const D3DXVECTOR3 eye = shooter->GetPosition() + D3DXVECTOR3(18, -42, 10);
    const D3DXVECTOR3 look = shooter->GetPosition() + D3DXVECTOR3(18, 10, -3) - eye;
    SetViewFOV(camera, 54.0f);
    camera.SetDirection(look / D3DXVec3Length(&look));
    camera.SetPosition(eye);
    // The textures and models load on their threads: draw until nothing new was asked for.
    SShown all{true, true, true, true, true};
    for (int i = 0; i < 4; ++i) {
        Draw(all);
        g_pTextureManager->WaitLoad();
        g_pModelManager->WaitLoad();
    }
    const std::vector<std::uint32_t> bare = Draw(SShown{});
    const std::vector<std::uint32_t> full = Draw(all);
    EXPECT_TRUE(stage.Shot("weapons_fired"));
    const struct {
        const char* what;
        SShown shown;
        SShown without;
        int pixels;  // at least this many change
    } cases[] = {
        {"tracers", {true, false, false, false, false}, {}, 9},
        {"beam", {false, true, false, false, false}, {}, 9},
        {"rocket", {false, false, true, false, false}, {}, 9},
        // A fifth of a second of flame particles behind the rocket: a few pixels.
        {"trail", {false, false, true, true, false}, {false, false, true, false, false}, 3},
        {"mine", {false, false, false, false, true}, {}, 9},
    };
    for (const auto& c : cases) {
        const int changed = Changed(Draw(c.shown), Draw(c.without));
        EXPECT_GE(changed, c.pixels) << c.what << " not seen";
    }
    EXPECT_GT(Changed(bare, full), 200);

    // Triggered, the mine is lit red by its own light while drawn (the light is off again after)
    // and glows under itself; before, it lights nothing.
    IDirect3DDevice8* d = graph.m_lpDevice;
    D3DLIGHT8 marker{};
    marker.Type = D3DLIGHT_POINT;
    marker.Range = 123.0f;
    d->SetLight(11, &marker);
    const std::vector<std::uint32_t> armed = Draw(SShown{false, false, false, false, true});
    D3DLIGHT8 light{};
    ASSERT_EQ(d->GetLight(11, &light), D3D_OK);
    EXPECT_EQ(light.Range, 123.0f) << "an armed mine sets no light";
    mine->exploded = true;
    const std::vector<std::uint32_t> triggered = Draw(SShown{false, false, false, false, true});
    // Seen from above at the top of its pulse, the triggered mine's glow lies red on the
    // terrain under it.
    const CRenderCamera side = camera;
    const D3DXVECTOR3 below(mine->GetPosition().x, mine->GetPosition().y, 0.0f);
    const D3DXVECTOR3 tilt(0, 0.3f, -1);
    const D3DXVECTOR3 down = tilt / D3DXVec3Length(&tilt);
    camera.SetDirection(down);
    camera.SetPosition(below - down * 40.0f);
    const float life = mine->lifeTimer;
    mine->lifeTimer = 3.0f * 3.14159265f / 40.0f;  // sin(20 t) = -1: the glow at full strength
    const std::vector<std::uint32_t> glowing = Draw(SShown{false, false, false, false, true});
    EXPECT_TRUE(stage.Shot("mine_glow_from_above"));
    mine->exploded = false;
    const std::vector<std::uint32_t> dark = Draw(SShown{false, false, false, false, true});
    mine->lifeTimer = life;
    camera = side;
    const auto red = [](const std::vector<std::uint32_t>& px) {
        int n = 0;
        for (std::uint32_t c : px) {
            const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
            if (r > g + 40 && r > b + 40) ++n;
        }
        return n;
    };
    EXPECT_GT(red(glowing), red(dark) + 50) << "no glow on the terrain under the triggered mine";
    ASSERT_EQ(d->GetLight(11, &light), D3D_OK);
    EXPECT_EQ(light.Type, D3DLIGHT_POINT);
    EXPECT_NEAR(light.Diffuse.r, 0xB2 / 255.0f, 1e-6f);
    EXPECT_NEAR(light.Diffuse.g, 0x22 / 255.0f, 1e-6f);
    EXPECT_NEAR(light.Diffuse.b, 0x22 / 255.0f, 1e-6f);
    EXPECT_EQ(light.Range, 5.0f);
    EXPECT_EQ(light.Attenuation0, 0.001f);
    EXPECT_EQ(light.Attenuation1, 1.0f);
    EXPECT_EQ(light.Position.x, mine->GetPosition().x);
    EXPECT_EQ(light.Position.y, mine->GetPosition().y);
    EXPECT_EQ(light.Position.z, mine->GetPosition().z);
    BOOL on = TRUE;
    ASSERT_EQ(d->GetLightEnable(11, &on), D3D_OK);
    EXPECT_FALSE(on) << "the mine's light outlives its drawing";
    EXPECT_GE(Changed(armed, triggered), 9) << "the triggered mine looks the same";
}

}  // namespace
