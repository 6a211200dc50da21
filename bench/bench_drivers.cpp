// The computer drivers' cost per race frame on the sample track, against the plainest real
// alternative in the same run:
// - Drivers_Run: Run of 8 drivers for one 1/60 s frame (road point, steering, corrections,
//   barrier scan, and the analysis whenever a driver's clock passes 30 ticks);
// - Baseline_PurePursuit: the same 8 gliders steered by a plain follower: the road sampled
//   into one packed array every 10 units, the nearest sample searched in a window from the
//   last one, the sample 150 units on as the aim, turn = 2 sin(angle), full throttle;
// - Drivers_Analize: AnalizeSituation of 8 drivers with 9 mechs and 10 bonuses within reach.
// The ratio is Drivers_Run / Baseline_PurePursuit; the share of a 100x race frame is
// Drivers_Run / 166 us. The physics does not step during the timed loops (its cost is not
// the drivers'); the gliders hover at their places with their velocities.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/DataBaseBIN.h"
#include "engine/InterfaceRegistry.h"
#include "engine/Log.h"
#include "engine/OptionsManager.h"
#include "engine/Random.h"
#include "engine/math/VectorOps.h"
#include "objects/Glider.h"
#include "objects/GliderManager.h"
#include "objects/MainManager.h"
#include "objects/ObjectList.h"
#include "objects/UnitAI.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "objects/WorldSlots.h"
#include "objects/equipment/MissileManager.h"
#include "objects/track/Bonus.h"
#include "objects/track/Explosion.h"
#include "physics/DynamicPhysObject.h"
#include "physics/IPhysEngine.h"
#include "physics/LevityEngine.h"
#include "physics/PhysEngine.h"
#include "physics/StaticPhysObject.h"
#include "platform/PathResolver.h"
#include "tools/lib/EquipmentTables.h"
#include "tools/lib/LocationWriter.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleEquipment.h"
#include "tools/lib/SampleGliders.h"
#include "tools/lib/SampleLocation.h"
#include "tools/lib/SampleTrack.h"
#include "track/RoadEngine2.h"
#include "track/RoadUtils.h"
#include "world/Location.h"
#include "world/LocationSource.h"

namespace {

constexpr int kDrivers = 8;
constexpr int kBonuses = 10;
constexpr float kFrame = 1.0f / 60.0f;

std::unique_ptr<CLocation> SampleLocation() {
    sampleloc::CSampleLandscape land;
    CLocationWriter w;
    land.Fill(w);
    std::vector<std::uint8_t> bytes;
    w.Build(bytes);
    auto loc = std::make_unique<CLocation>();
    CLocationMemorySource source(bytes);
    if (!loc->Load(source)) return nullptr;
    loc->SetCellSource(std::make_unique<CLocationMemorySource>(bytes));
    const int n = loc->GetCellsX() * loc->GetCellsY();
    loc->SetPoolSizes(n, n);
    for (int y = 0; y < loc->GetCellsY(); ++y)
        for (int x = 0; x < loc->GetCellsX(); ++x) loc->LoadCell(x, y, true);
    return loc;
}

struct SRace {
    std::filesystem::path base;
    std::unique_ptr<sampledata::CBaseFolderScope> scope;
    CDataBaseBIN db;
    std::unique_ptr<CEquipmentTables> tables;
    std::unique_ptr<CWorld> world;
    std::unique_ptr<CMainManager> managers;
    std::unique_ptr<CLocation> loc;
    CRoadEngine2 road;
    std::vector<std::unique_ptr<CMech>> mechs;
    std::vector<CGliderObj*> gliders;  // [0] the player's
    std::vector<CUnitAI*> drivers;
    // The follower's packed road and each glider's last sample.
    std::vector<D3DXVECTOR3> samples;
    std::vector<int> lastSample;

    SRace() {
        char pattern[] = "/tmp/velkor-bench-drivers-XXXXXX";
        base = mkdtemp(pattern);
        g_Log.SetFolder(base.string().c_str());
        ResetInterfaceRegistry();
        RegisterInterfaceFactory(&g_iSlot_IObjectList, CreateObjectList, "IGUID_IObjectList");
        RegisterInterfaceFactory(&g_iSlot_IGameObject, CreateGameObject, "IGUID_IGameObject");
        RegisterInterfaceFactory(&g_iSlot_IDefObjManager, CreateDefObjManager, "IGUID_IDefObjManager");
        RegisterInterfaceFactory(&g_iSlot_IGliderManager, CreateGliderManager, "IGUID_IGliderManager");
        RegisterInterfaceFactory(&g_iSlot_IMissileManager, CreateMissileManager, "IGUID_IMissileManager");
        RegisterInterfaceFactory(&g_iSlot_IExploManager, CreateExploManager, "IGUID_IExploManager");
        RegisterInterfaceFactory(&g_iSlot_IPhysEngine, CreatePhysEngine, "IGUID_IPhysEngine");
        RegisterInterfaceFactory(&g_iSlot_IStaticPhysObject, CreateStaticPhysObject, "IGUID_IStaticPhysObject");
        RegisterInterfaceFactory(&g_iSlot_IDynamicPhysObject, CreateDynamicPhysObject, "IGUID_IDynamicPhysObject");
        RegisterInterfaceFactory(&g_iSlot_ILevityEngine, CreateLevityEngine, "IGUID_ILevityEngine");
        RegisterInterfaceFactory(&g_iSlot_IGliderObject, CreateGliderObject, "IGUID_IGliderObject");
        RegisterInterfaceFactory(&g_iSlot_IBonusManager, CreateBonusManager, "IGUID_IBonusManager");
        RegisterInterfaceFactory(&g_iSlot_IBonusObject, CreateBonusObj, "IGUID_IBonusObject");
        world = std::make_unique<CWorld>();
        world->Init();
        loc = SampleLocation();
        static_cast<CObjectList*>(world->GetObjectList())->SetLocation(loc.get());
        world->GetPhysEngine()->SetMap(loc.get());
        managers = std::make_unique<CMainManager>();
        g_WorldLinks = SWorldLinks{};
        g_WorldLinks.pWorld = world.get();
        g_WorldLinks.pMainManager = managers.get();
        g_WorldLinks.iDifficulty = 2;
        if (!(sampledata::WriteDataFolders(base) && sampledata::WriteEmptyDatabase(base) && WriteSampleGliders(base) &&
              WriteSampleEquipment(base)))
            std::abort();
        scope = std::make_unique<sampledata::CBaseFolderScope>(platform::ToWinPath(base.string()) + "\\");
        if (!db.OpenDB("Data\\VelkorDB.dat", false, false)) std::abort();
        g_pDataBase = &db;
        // The boost as the sample data sets it (the start stunt's throttle 2 is the boost).
        g_OptionsManager.SetInt("ForsageForce", 200, "CONFIG");
        g_OptionsManager.SetInt("ForsageStartPercent", 25, "CONFIG");
        g_OptionsManager.SetInt("ForsageMinTime", 1000, "CONFIG");
        const struct {
            const char* name;
            int slot;
        } kinds[] = {{"Gliders", g_iSlot_IGliderManager}, {"Missile", g_iSlot_IMissileManager},
                     {"Explosions", g_iSlot_IExploManager}, {"Stones", 0}};
        for (const auto& k : kinds) {
            SNameID id(k.name);
            managers->AddManager(&id, k.name, k.slot, 0);
        }
        SNameID bonusId("Bonus");
        auto* bonuses = dynamic_cast<CBonusManager*>(managers->AddManager(&bonusId, "Bonus", g_iSlot_IBonusManager, g_iSlot_IBonusObject));
        tables = std::make_unique<CEquipmentTables>();
        NRoadUtils::InitRoads(road, sampletrack::BuildRoadNodes());
        g_WorldLinks.pRoadEngine = &road;
        GetRandom()->SetSeed(2026);

        world->GetMechs().clear();
        // The player and 8 opponents spread over the first third of the road, 45 units apart.
        for (int i = 0; i <= kDrivers; ++i) {
            const float u = 0.02f + 0.012f * static_cast<float>(i);
            gliders.push_back(Racer(u, i > 0, (i % 3 - 1) * 12.0f));
            if (!gliders.back()) std::abort();
        }
        world->SetPlayerGlider(gliders[0]);
        // Ten bonuses along the same stretch.
        SNameID record("BON_BENCH");
        bonuses->AddRecord(record, true);
        for (int i = 0; i < kBonuses; ++i) {
            D3DXVECTOR3 p;
            road.GetCoordFromPosition(p, 0.03f + 0.012f * static_cast<float>(i), 0, false);
            D3DXMATRIX m;
            D3DXMatrixTranslation(&m, p.x, p.y, p.z + 10.0f);
            bonuses->CreateObject(record, &m._11, nullptr, nullptr);
        }
        // Hover into place, then the drivers take over in road-following mode.
        for (int i = 0; i < 60; ++i) world->GetPhysEngine()->Run(kFrame);
        for (CGliderObj* g : gliders) g->controlsEnabled = true;
        for (CUnitAI* d : drivers) d->FollowRoad();
        // The follower's road: one point every 10 units.
        const float length = road.GetLength();
        const int n = static_cast<int>(length / 10.0f);
        for (int i = 0; i < n; ++i) {
            D3DXVECTOR3 p;
            road.GetCoordFromPosition(p, static_cast<float>(i) / static_cast<float>(n), 0, false);
            samples.push_back(p);
        }
        lastSample.assign(gliders.size(), 0);
    }

    ~SRace() {
        // The world deletes the mechs of its list; these are ours.
        world->GetMechs().clear();
        world->SetPlayerGlider(nullptr);
        mechs.clear();
        world.reset();
        managers.reset();
        loc.reset();
        g_WorldLinks = SWorldLinks{};
        tables.reset();
        g_pDataBase = nullptr;
        db.CloseDB();
        scope.reset();
        std::error_code ec;
        std::filesystem::remove_all(base, ec);
    }

    CGliderObj* Racer(float u, bool driven, float side) {
        auto mech = std::make_unique<CMech>();
        mech->CreateMechEqp();
        mech->GetMechEqp()->InitConfig(SNameID(sampleequip::kCfgStartup), true);
        mech->name = SNameID(("BENCH" + std::to_string(mechs.size())).c_str());
        SNameID managerId("Gliders");
        CObjectManager* manager = managers->FindManager(&managerId);
        D3DXVECTOR3 p, dir;
        road.GetCoordFromPosition(p, u, 0, false);
        road.GetDirectionFromPosition(dir, u, 0);
        Vec3Normalize(dir, dir);
        p += side * D3DXVECTOR3(dir.y, -dir.x, 0.0f);
        p.z += 20.0f;
        D3DXMATRIX m;
        D3DXMatrixTranslation(&m, p.x, p.y, p.z);
        SNameID record = mech->GetMechEqp()->config.ids[SMechEqp::kGlider];
        auto* g = dynamic_cast<CGliderObj*>(manager->CreateObject(record, &m._11, nullptr, nullptr));
        if (!g) return nullptr;
        mech->GetMechEqp()->glider = g;
        g->SetMech(mech.get());
        g->SetDirection(dir);
        if (g->body) {
            g->body->SetTransform(g->gameTransform);
            g->body->SetVelocity(250.0f * dir);
        }
        float offset = u;
        int sector = 0;
        offset = road.GetPositionFromCoord(p, sector, 0.0f, true);
        g->SetRoadPosition(sector, offset);
        if (driven) {
            mech->CreateDriver();
            drivers.push_back(dynamic_cast<CUnitAI*>(mech->GetDriver()));
        }
        world->GetMechs().push_back(mech.get());
        mechs.push_back(std::move(mech));
        return g;
    }

    // The plain follower for glider i.
    void Follow(size_t i) {
        CGliderObj* g = gliders[i];
        const D3DXVECTOR3 p = g->body->GetTransform().position;
        const int n = static_cast<int>(samples.size());
        int best = lastSample[i];
        float bestD = Vec3LengthSq(samples[static_cast<size_t>(best)] - p);
        for (int k = -20; k <= 60; ++k) {
            const int j = ((lastSample[i] + k) % n + n) % n;
            const float d = Vec3LengthSq(samples[static_cast<size_t>(j)] - p);
            if (d < bestD) bestD = d, best = j;
        }
        lastSample[i] = best;
        const D3DXVECTOR3 aim = samples[static_cast<size_t>((best + 15) % n)];
        const D3DXMATRIX& m = g->transform.matrix;
        const float fx = m._21, fy = m._22;
        const float tx = aim.x - p.x, ty = aim.y - p.y;
        const float norm = std::sqrt((fx * fx + fy * fy) * (tx * tx + ty * ty));
        const float s = norm > 0.0f ? (fy * tx - fx * ty) / norm : 0.0f;
        g->Traction(1.0f);
        g->TurnLeft(std::max(-1.0f, std::min(1.0f, 2.0f * s)));
    }
};

SRace& Race() {
    static SRace race;
    return race;
}

void BM_Drivers_Run(benchmark::State& state) {
    SRace& r = Race();
    for (auto _ : state)
        for (CUnitAI* d : r.drivers) d->Run(kFrame);
    state.SetItemsProcessed(state.iterations() * kDrivers);
    // The drivers must stay on the ordinary path (no recoveries) for the figure to mean much.
    int respawns = 0, following = 0;
    for (CUnitAI* d : r.drivers) respawns += d->Counters().respawns, following += d->GetMode() == 9;
    state.counters["respawns"] = respawns;
    state.counters["mode9"] = following;
    state.counters["share_of_166us_frame"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 166e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Drivers_Run);

void BM_Baseline_PurePursuit(benchmark::State& state) {
    SRace& r = Race();
    for (auto _ : state)
        for (size_t i = 1; i < r.gliders.size(); ++i) r.Follow(i);
    state.SetItemsProcessed(state.iterations() * kDrivers);
}
BENCHMARK(BM_Baseline_PurePursuit);

void BM_Drivers_Analize(benchmark::State& state) {
    SRace& r = Race();
    for (auto _ : state)
        for (CUnitAI* d : r.drivers) {
            d->FollowRoad();
            d->AnalizeSituation();
        }
    state.SetItemsProcessed(state.iterations() * kDrivers);
}
BENCHMARK(BM_Drivers_Analize);

// Not a speed figure: a race of 3 laps for the 8 drivers from the start grid with physics,
// world and objects stepping at 60 Hz, as a check that they all get round (counters: finished,
// the last finish time, the fastest lap, recoveries); its time is that of the whole race.
void BM_Race_ThreeLapsFromTheGrid(benchmark::State& state) {
    SRace& r = Race();
    int finished = 0, respawns = 0;
    float slowest = 0.0f, fastestLap = 0.0f;
    for (auto _ : state) {
        r.world->m_iLapCount = 3;
        for (size_t i = 0; i < r.gliders.size(); ++i) {
            r.gliders[i]->SetStartPos(static_cast<int>(i));
            r.gliders[i]->body->SetVelocity(D3DXVECTOR3(0, 0, 0));
        }
        for (int i = 0; i < 60; ++i) r.world->GetPhysEngine()->Run(kFrame);
        for (size_t i = 1; i < r.gliders.size(); ++i) r.gliders[i]->OnStart();
        const int before = [&] {
            int n = 0;
            for (CUnitAI* d : r.drivers) n += d->Counters().respawns;
            return n;
        }();
        float t = 0.0f;
        for (; t < 300.0f; t += kFrame) {
            r.world->Run(kFrame);
            r.world->GetObjectList()->Run(kFrame);
            r.world->GetPhysEngine()->Run(kFrame);
            finished = 0;
            for (size_t i = 1; i < r.gliders.size(); ++i) finished += r.gliders[i]->GetMech()->finished;
            if (finished == kDrivers) break;
        }
        slowest = t;
        fastestLap = 1e9f;
        for (size_t i = 1; i < r.gliders.size(); ++i) fastestLap = std::min(fastestLap, r.gliders[i]->GetMech()->stat.s0);
        respawns = -before;
        for (CUnitAI* d : r.drivers) respawns += d->Counters().respawns;
    }
    state.counters["finished"] = finished;
    state.counters["last_finish_s"] = slowest;
    state.counters["fastest_lap_s"] = fastestLap;
    state.counters["respawns"] = respawns;
    state.counters["road"] = r.road.GetLength();
}
BENCHMARK(BM_Race_ThreeLapsFromTheGrid)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);  // the racers stay finished

}  // namespace
