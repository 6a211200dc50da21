// Weapons on the sample location against the bare work they stand on, in the same run:
// - 2,000 self-moving bolts stepped for one second at 1/60 against the same straight segments
//   tested through the bare physics ray and the location's ground ray;
// - 300 homing rockets (physics bodies, steering) against 300 bare dynamic bodies stepped alike;
// - the drawing: a frame of 8 gliders holding both guns with 20 missiles in flight, drawn on
//   the GL device at 640 x 480, against the same frame with the weapons left out (guns idle,
//   missiles not drawn): weapons_share is the weapons' part of the frame's time. Needs a
//   display (Xvfb; LIBGL_ALWAYS_SOFTWARE=1 for llvmpipe).
// Compare each pair by its time per iteration.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/BasePath.h"
#include "engine/FileManager.h"
#include "engine/FrameTimer.h"
#include "engine/OptionsManager.h"
#include "graphics/Graphic.h"
#include "objects/Glider.h"
#include "objects/GliderManager.h"
#include "objects/Mech.h"
#include "objects/equipment/MechEqp.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "presentation/EffectScene.h"
#include "resources/ModelManager.h"
#include "resources/ResourceEngine.h"
#include "resources/TextureManager.h"
#include "scene/EffectRenderManager.h"
#include "scene/RenderCamera.h"
#include "scene/ViewUtils.h"
#include "engine/DataBaseBIN.h"
#include "engine/EffectRandom.h"
#include "engine/InterfaceRegistry.h"
#include "engine/Random.h"
#include "game/RegisterInterfaces.h"
#include "objects/MainManager.h"
#include "objects/ObjectCategories.h"
#include "objects/ObjectList.h"
#include "objects/ObjectManager.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "objects/equipment/EquipmentLinks.h"
#include "objects/equipment/Gun.h"
#include "objects/equipment/MissileObj.h"
#include "physics/IMap.h"
#include "physics/IPhysEngine.h"
#include "physics/IPhysObject.h"
#include "physics/IShape.h"
#include "platform/CrtRand.h"
#include "platform/PathResolver.h"
#include "tools/lib/EquipmentTables.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleEquipment.h"
#include "track/RoadEngine2.h"
#include "world/Location.h"

namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr int kBolts = 2000, kRockets = 300, kFrames = 60;

D3DXMATRIX Along(const D3DXVECTOR3& p, float heading) {
    // Forward (the third column) turned by heading about z, level.
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    const float c = std::cos(heading), s = std::sin(heading);
    m._11 = c;  m._21 = s;  m._31 = 0;
    m._12 = 0;  m._22 = 0;  m._32 = 1;
    m._13 = -s; m._23 = c;  m._33 = 0;
    m._41 = p.x; m._42 = p.y; m._43 = p.z;
    return m;
}

// The sample base folder, its database and a race world on the sample landscape, built once.
struct SRange {
    std::filesystem::path base = std::filesystem::temp_directory_path() / "velkor_bench_weapons";
    std::unique_ptr<sampledata::CBaseFolderScope> scope;
    CDataBaseBIN db;
    std::unique_ptr<CWorld> world;
    std::unique_ptr<CMainManager> managers;
    CRoadEngine2 road;
    std::unique_ptr<CLocation> location;
    std::unique_ptr<CEquipmentTables> tables;
    IPhysEngine* physics = nullptr;
    std::vector<D3DXVECTOR3> starts;  // 2 above the ground, spread over the landscape
    std::vector<float> headings;
    bool ok = false;

    SRange() {
        std::filesystem::remove_all(base);
        if (!sampledata::WriteSampleBase(base)) return;
        scope = std::make_unique<sampledata::CBaseFolderScope>(platform::ToWinPath(base.string()) + "\\");
        if (!db.OpenDB("Data\\VelkorDB.dat", true, false)) return;
        g_pDataBase = &db;
        ResetInterfaceRegistry();
        RegisterGameInterfaces();
        GetRandom()->SetSeed(1);
        CrtSRand(1);
        SeedEffectRandom(1);
        world = std::make_unique<CWorld>();
        world->Init();
        physics = world->GetPhysEngine();
        managers = std::make_unique<CMainManager>();
        g_WorldLinks = SWorldLinks{};
        g_WorldLinks.pWorld = world.get();
        g_WorldLinks.pMainManager = managers.get();
        g_WorldLinks.pRoadEngine = &road;
        RegisterObjectCategories(*managers);
        location = std::make_unique<CLocation>();
        const std::string landscape = MakeBasePath("Data\\Locs\\track02.xqp");
        if (!physics || !location->LoadLocation(landscape.c_str())) return;
        location->PreLoadMap();
        physics->SetMap(location.get());
        tables = std::make_unique<CEquipmentTables>();
        world->Start();
        std::uint32_t seed = 777;
        auto rnd = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>(seed >> 8) / 16777216.0f;
        };
        for (int i = 0; i < kBolts; ++i) {
            D3DXVECTOR3 p(400.0f + rnd() * 1800.0f, 400.0f + rnd() * 1800.0f, 0.0f);
            const float g = location->GetGroundHeight(p, true);
            p.z = (std::isfinite(g) ? g : 0.0f) + 2.0f;
            starts.push_back(p);
            headings.push_back(rnd() * 6.2831853f);
        }
        ok = true;
    }
    CObjectList& List() { return *static_cast<CObjectList*>(world->GetObjectList()); }
    CObjectManager* Missiles() {
        SNameID id("Missile");
        return managers->FindManager(&id);
    }
    void Frame() {
        world->Run(kStep);
        List().Run(kStep);
        physics->Run(kStep);
    }
    void Clear() {
        SObjectListResult r;
        List().GetObjectList(&r, SNameID("Missile"));
        for (int i = 0; i < r.iCount; ++i) r.pObjects[i]->Delete(true);
        delete[] r.pObjects;
        List().Pack();
    }
};

SRange& Range() {
    static SRange range;
    return range;
}

void Launch(SRange& r, const char* type, int count) {
    SNameID id(type);
    CObjectManager* m = r.Missiles();
    for (int i = 0; i < count; ++i) {
        const D3DXMATRIX at = Along(r.starts[i], r.headings[i]);
        m->CreateObject(id, &at._11, nullptr, nullptr);
    }
}

void BM_Bolts(benchmark::State& state) {
    SRange& r = Range();
    if (!r.ok) return state.SkipWithError("sample range not built");
    for (auto _ : state) {
        Launch(r, sampleequip::kMslBolt, kBolts);
        for (int f = 0; f < kFrames; ++f) r.Frame();
        state.PauseTiming();
        r.Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBolts * kFrames);
}
BENCHMARK(BM_Bolts)->Unit(benchmark::kMillisecond);

// The same straight segments a bolt covers (speed 400), each frame through the physics ray
// and the ground ray, until something is met.
void BM_BareBoltRays(benchmark::State& state) {
    SRange& r = Range();
    if (!r.ok) return state.SkipWithError("sample range not built");
    IMap* map = r.physics->GetMap();
    const float speed = 400.0f, len = speed * kStep;
    std::vector<D3DXVECTOR3> pos(kBolts);
    std::vector<bool> alive(kBolts);
    for (auto _ : state) {
        for (int i = 0; i < kBolts; ++i) pos[i] = r.starts[i], alive[i] = true;
        for (int f = 0; f < kFrames; ++f)
            for (int i = 0; i < kBolts; ++i) {
                if (!alive[i]) continue;
                const D3DXVECTOR3 d(-std::sin(r.headings[i]), std::cos(r.headings[i]), 0.0f);
                D3DXVECTOR3 hit, normal, ground;
                IShape* shape = nullptr;
                const bool object = r.physics->RayCollisionFirst(pos[i], d, len, &hit, &normal, &shape, nullptr, -1, -1, 0);
                const bool terrain = map && map->GetGroundRay(d, pos[i], len, &ground, false);
                if (object || terrain) alive[i] = false;
                pos[i] += d * len;
            }
        benchmark::DoNotOptimize(pos.data());
    }
    state.SetItemsProcessed(state.iterations() * kBolts * kFrames);
}
BENCHMARK(BM_BareBoltRays)->Unit(benchmark::kMillisecond);

void BM_HomingRockets(benchmark::State& state) {
    SRange& r = Range();
    if (!r.ok) return state.SkipWithError("sample range not built");
    for (auto _ : state) {
        Launch(r, sampleequip::kMslHoming, kRockets);
        for (int f = 0; f < kFrames; ++f) r.Frame();
        state.PauseTiming();
        r.Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRockets * kFrames);
}
BENCHMARK(BM_HomingRockets)->Unit(benchmark::kMillisecond);

// 300 bare dynamic bodies set up as the rockets' bodies, stepped by the same physics.
void BM_BareBodies(benchmark::State& state) {
    SRange& r = Range();
    if (!r.ok) return state.SkipWithError("sample range not built");
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<IPhysObject*> bodies;
        for (int i = 0; i < kRockets; ++i) {
            IPhysObject* b = r.physics->CreatePhysObject(g_iSlot_IDynamicPhysObject);
            if (!b) break;
            // The rockets' body set-up: one group, their flags and gravity scale.
            b->SetCollisionGroup(1);
            b->AddSphereShape(1.0f, D3DXVECTOR3(0, 0, 0));
            b->SetMass(1.0f);
            b->SetAngularDamping(0.5f);
            b->SetFlags(PHYS_FLAG_NO_COLLISION | PHYS_FLAG_NO_GRAVITY | PHYS_FLAG_FAST_CHECK);
            b->SetGravityScale(0.3f);
            CTransform t;
            t.matrix = Along(r.starts[i], r.headings[i]);
            t.position = r.starts[i];
            b->SetScaledTransform(t);
            b->SetVelocity(D3DXVECTOR3(-std::sin(r.headings[i]), std::cos(r.headings[i]), 0.0f) * 150.0f);
            b->Enable();
            bodies.push_back(b);
        }
        state.ResumeTiming();
        for (int f = 0; f < kFrames; ++f) r.physics->Run(kStep);
        state.PauseTiming();
        for (IPhysObject* b : bodies) r.physics->DeletePhysObject(b);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRockets * kFrames);
}
BENCHMARK(BM_BareBodies)->Unit(benchmark::kMillisecond);

// ---- the weapons drawn ----

SDL_Window* g_pDrawWindow = nullptr;
SDL_Window* DrawWindow(HWND) { return g_pDrawWindow; }

// The range's world drawn: the GL device and the resource managers on the sample base folder,
// 8 armed gliders in two rows above the landscape and 20 missiles flying past them.
struct SDrawRange {
    static constexpr int kW = 640, kH = 480;
    std::vector<std::unique_ptr<CMech>> mechs;
    std::vector<CGliderObj*> gliders;
    std::vector<CGameObj*> missiles;
    CRenderCamera camera;
    CObjectEffectScene scene{0xFF304060u};
    bool ok = false;
    // How far the set-up came: the destructor takes down only what was made, so a run without
    // a display skips the drawn cases and ends cleanly.
    bool video = false, device = false, managers = false;

    explicit SDrawRange(SRange& r) {
        if (!r.ok || !std::getenv("DISPLAY") || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        video = true;
        g_pDrawWindow = SDL_CreateWindow("bench_weapons", 0, 0, kW, kH, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!g_pDrawWindow) return;
        platform::d3d8::SetWindowResolver(&DrawWindow);
        platform::d3d8::SetBackend(platform::d3d8::EBackend::GL);
        graph.m_lpD3D = Direct3DCreate8(D3D_SDK_VERSION);
        const SGraphicMode mode{0, kW, kH, 32, D3DFMT_X8R8G8B8, 0, 0, 1, D3DMULTISAMPLE_NONE, 1, 1,
                                D3DPRESENT_INTERVAL_IMMEDIATE, false};
        if (!graph.m_lpD3D || !graph.CreateDevice(mode, reinterpret_cast<HWND>(1))) return;
        device = true;
        g_pFileManager = CreateInterfaceAs<IFileManager>(g_iSlot_IFileManager);
        if (!g_pFileManager) return;
        g_pFileManager->Mount("Data", 0);
        managers = true;
        if (!CResourceEngine::CreateManagers() || !g_ResourceEngine.GlobalInit(false)) return;
        g_OptionsManager.SetInt("DrawGun", 1, "CONFIG");
        g_EffectRenderManager.Init(0);
        g_EffectRenderManager.SetScene(&scene);
        // The models the drawing needs are there now: the gliders' mounts and the guns' muzzles.
        SNameID gliderCategory("Gliders");
        auto* gliderManager = dynamic_cast<CGliderManager*>(r.managers->FindManager(&gliderCategory));
        if (!gliderManager) return;
        for (int i = 0; i < gliderManager->GetGliderCount(); ++i) gliderManager->InitGlider(i);
        for (int i = 0; i < r.tables->guns.GetCount(); ++i) {
            SNameID id = r.tables->guns.GetItem(i).id;
            id.iID = i;
            r.tables->guns.InitGun(id);
        }
        const D3DXVECTOR3 base = r.starts[0];
        const char* configs[2] = {sampleequip::kCfgRacer, sampleequip::kCfgGunship};
        for (int i = 0; i < 8; ++i) {
            auto mech = std::make_unique<CMech>();
            mech->CreateMechEqp();
            mech->GetMechEqp()->InitConfig(SNameID(configs[i % 2]), true);
            D3DXMATRIX at;
            D3DXMatrixTranslation(&at, base.x + 30.0f * static_cast<float>(i / 2), base.y + 25.0f * static_cast<float>(i % 2),
                                  base.z + 30.0f);
            SNameID record = mech->GetMechEqp()->config.ids[SMechEqp::kGlider];
            auto* g = dynamic_cast<CGliderObj*>(gliderManager->CreateObject(record, &at._11, nullptr, nullptr));
            if (!g) return;
            g->SetMech(mech.get());
            g->SetDirection(D3DXVECTOR3(1, 0, 0));
            if (g->body) g->body->SetTransform(g->gameTransform);
            g->OnStart();
            mechs.push_back(std::move(mech));
            gliders.push_back(g);
        }
        g_FrameTimer.m_fFrameTime = kStep;
        for (int f = 0; f < 30; ++f) Frame(r);
        // 20 missiles launched along the rows: rockets with their trails, bolts and mines.
        const char* kinds[3] = {sampleequip::kMslHoming, sampleequip::kMslBolt, sampleequip::kMslMine};
        for (int i = 0; i < 20; ++i) {
            SNameID id(kinds[i % 3]);
            const D3DXVECTOR3 p = base + D3DXVECTOR3(10.0f + 4.0f * static_cast<float>(i), 12.0f, 32.0f);
            const D3DXMATRIX at = Along(p, -1.5707963f);
            r.Missiles()->CreateObject(id, &at._11, nullptr, nullptr);
        }
        for (int f = 0; f < 10; ++f) {
            HoldFire();
            Frame(r);
        }
        // Those still flying (a rocket may have met a glider); the drawn frames step nothing.
        SObjectListResult flying;
        r.List().GetObjectList(&flying, SNameID("Missile"));
        missiles.assign(flying.pObjects, flying.pObjects + flying.iCount);
        delete[] flying.pObjects;
        const D3DXVECTOR3 eye = base + D3DXVECTOR3(45.0f, -90.0f, 60.0f);
        const D3DXVECTOR3 look = base + D3DXVECTOR3(60.0f, 15.0f, 30.0f) - eye;
        SetViewFOV(camera, 54.0f);
        camera.SetDirection(look / D3DXVec3Length(&look));
        camera.SetPosition(eye);
        // Everything the frame asks for is loaded before it is timed.
        for (int i = 0; i < 4; ++i) {
            DrawFrame(true);
            if (g_pTextureManager) g_pTextureManager->WaitLoad();
            if (g_pModelManager) g_pModelManager->WaitLoad();
        }
        ok = true;
    }
    ~SDrawRange() {
        // The gliders go before their mechs; the device and the managers after the objects.
        SRange& r = Range();
        for (CGliderObj* g : gliders) g->Delete(true);
        for (CGameObj* m : missiles) m->Delete(true);
        if (r.world) r.List().Run(0.0f);
        mechs.clear();
        if (managers) {
            g_EffectRenderManager.SetScene(nullptr);
            g_EffectRenderManager.InvalidateResources();
            CResourceEngine::Release();
        }
        if (device || graph.m_lpD3D) graph.Release();
        if (g_pDrawWindow) SDL_DestroyWindow(g_pDrawWindow);
        g_pDrawWindow = nullptr;
        if (video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // The mechs are not the world's: their equipment (the guns' timers) runs beside the frame.
    void Frame(SRange& r) {
        r.Frame();
        for (auto& m : mechs) m->GetMechEqp()->Run(kStep);
    }
    void HoldFire() {
        for (CGliderObj* g : gliders) {
            g->Fire(0, 1.0f, 0.0f);
            g->Fire(1, 1.0f, 0.0f);
            CMechEqp* e = g->GetMech()->GetMechEqp();
            for (CGun* gun : {&e->gun1, &e->gun2}) gun->heat = 0.0f, gun->overheated = false;
        }
    }
    // One frame of the gliders, with or without their weapons; waits for the GL work.
    void DrawFrame(bool weapons) {
        struct SIdle {
            float since, effect, beam;
        };
        std::vector<SIdle> saved;
        if (!weapons)
            for (CGliderObj* g : gliders) {
                CMechEqp* e = g->GetMech()->GetMechEqp();
                for (CGun* gun : {&e->gun1, &e->gun2}) {
                    saved.push_back({gun->sinceLastShot, gun->effectTimer, gun->beamTimer});
                    gun->sinceLastShot = 10.0f, gun->effectTimer = 0.0f, gun->beamTimer = 0.0f;
                }
            }
        IDirect3DDevice8* d = graph.m_lpDevice;
        g_RenderCamera = camera;
        g_RenderCamera.Apply(true);
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF304060u, 1.0f, 0);
        d->BeginScene();
        g_EffectRenderManager.NewFrame();
        g_EffectRenderManager.m_bQueueEffects = true;
        for (CGliderObj* g : gliders) g->Draw();
        if (weapons)
            for (CGameObj* m : missiles) m->Draw();
        g_EffectRenderManager.RenderEffects();
        d->EndScene();
        d->Present(nullptr, nullptr, nullptr, nullptr);
        platform::d3d8::FinishDeviceWork(d);
        size_t k = 0;
        if (!weapons)
            for (CGliderObj* g : gliders) {
                CMechEqp* e = g->GetMech()->GetMechEqp();
                for (CGun* gun : {&e->gun1, &e->gun2}) {
                    gun->sinceLastShot = saved[k].since, gun->effectTimer = saved[k].effect, gun->beamTimer = saved[k].beam;
                    ++k;
                }
            }
    }
};

SDrawRange& DrawRange() {
    static SDrawRange range(Range());
    return range;
}

double g_fWithWeapons = 0.0, g_fWithout = 0.0;

void BM_FrameWithoutWeapons(benchmark::State& state) {
    SDrawRange& d = DrawRange();
    if (!d.ok) return state.SkipWithError("no GL device or sample range");
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) d.DrawFrame(false);
    g_fWithout = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FrameWithoutWeapons)->Unit(benchmark::kMillisecond);

void BM_FrameWithWeapons(benchmark::State& state) {
    SDrawRange& d = DrawRange();
    if (!d.ok) return state.SkipWithError("no GL device or sample range");
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) d.DrawFrame(true);
    g_fWithWeapons = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / static_cast<double>(state.iterations());
    if (g_fWithout > 0.0) {
        state.counters["weapons_share"] = (g_fWithWeapons - g_fWithout) / g_fWithWeapons;
        state.counters["ratio_to_bare"] = g_fWithWeapons / g_fWithout;
    }
}
BENCHMARK(BM_FrameWithWeapons)->Unit(benchmark::kMillisecond);

}  // namespace
