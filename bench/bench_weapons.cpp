// Weapons on the sample location against the bare work they stand on, in the same run:
// - 2,000 self-moving bolts stepped for one second at 1/60 against the same straight segments
//   tested through the bare physics ray and the location's ground ray;
// - 300 homing rockets (physics bodies, steering) against 300 bare dynamic bodies stepped alike;
// - the double ray gun's shots against two bare rays (object and ground) per barrel.
// Compare each pair by its time per iteration.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/BasePath.h"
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

// The double ray gun held: one shot per call once reloaded (the reload is cleared each call).
void BM_RayGunShots(benchmark::State& state) {
    SRange& r = Range();
    if (!r.ok) return state.SkipWithError("sample range not built");
    CGameObj shooter;
    shooter.exists = true;
    CGun gun;
    gun.owner = &shooter;
    if (!gun.Assign(SNameID(sampleequip::kGunDoubleRay))) return state.SkipWithError("no double ray gun");
    D3DXMATRIX mount;
    D3DXMatrixTranslation(&mount, 1.0f, 0.0f, 0.0f);
    int i = 0;
    for (auto _ : state) {
        gun.reloadTimer = -0.00001f;
        gun.heat = 0.0f;
        gun.overheated = false;
        const D3DXMATRIX at = Along(r.starts[i], r.headings[i]);
        const D3DXVECTOR3 d(-std::sin(r.headings[i]), std::cos(r.headings[i]), 0.0f);
        benchmark::DoNotOptimize(gun.Fire(at, mount, d));
        i = (i + 1) % kBolts;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RayGunShots);

// One frame of 8 gliders' two guns held down (the double ray gun at 600 a minute), Fire and
// Run at 1/60: read against the 166 us frame of a race run 100 times faster than real time.
void BM_EightGlidersFiring(benchmark::State& state) {
    SRange& r = Range();
    if (!r.ok) return state.SkipWithError("sample range not built");
    constexpr int kGuns = 16;
    CGameObj shooters[8];
    CGun guns[kGuns];
    for (int g = 0; g < kGuns; ++g) {
        shooters[g / 2].exists = true;
        guns[g].owner = &shooters[g / 2];
        if (!guns[g].Assign(SNameID(sampleequip::kGunDoubleRay))) return state.SkipWithError("no double ray gun");
    }
    D3DXMATRIX mount;
    D3DXMatrixTranslation(&mount, 1.0f, 0.0f, 0.0f);
    int frame = 0;
    for (auto _ : state) {
        for (int g = 0; g < kGuns; ++g) {
            const int i = (g / 2 * 97 + frame) % kBolts;
            const D3DXMATRIX at = Along(r.starts[i], r.headings[i]);
            const D3DXVECTOR3 d(-std::sin(r.headings[i]), std::cos(r.headings[i]), 0.0f);
            guns[g].Fire(at, mount, d);
            guns[g].Run(kStep);
            // Held for ever: the heat never locks the guns.
            guns[g].heat = 0.0f;
            guns[g].overheated = false;
        }
        ++frame;
    }
    state.counters["share_of_166us"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 166e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EightGlidersFiring);

void BM_BareShotRays(benchmark::State& state) {
    SRange& r = Range();
    if (!r.ok) return state.SkipWithError("sample range not built");
    IMap* map = r.physics->GetMap();
    int i = 0;
    for (auto _ : state) {
        const D3DXVECTOR3 d(-std::sin(r.headings[i]), std::cos(r.headings[i]), 0.0f);
        for (float side : {1.0f, -1.0f}) {
            const D3DXVECTOR3 muzzle = r.starts[i] + D3DXVECTOR3(side, 0, 0);
            D3DXVECTOR3 hit, normal, ground;
            IShape* shape = nullptr;
            benchmark::DoNotOptimize(r.physics->RayCollisionFirst(muzzle, d, 500.0f, &hit, &normal, &shape, nullptr, -1, -1, 0));
            benchmark::DoNotOptimize(map && map->GetGroundRay(d, muzzle, 500.0f, &ground, false));
        }
        i = (i + 1) % kBolts;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareShotRays);

}  // namespace
