// Eight gliders of the start-up configuration steered round the builder's track at 1/60 s, from
// the start grid at full throttle: microseconds per race frame (the world's clock, the object
// list with the gliders' force programme, road tracking and targeting, the physics step), against
// the same eight bodies on their four levity engines each with no glider logic (the physics step
// alone) in the same run. Compare BM_GliderFrame with BM_BodiesOnly (same run); a race run 100
// times faster than real time has 166 us per frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/Archive.h"
#include "engine/BasePath.h"
#include "engine/DataBaseBIN.h"
#include "engine/EffectRandom.h"
#include "engine/InterfaceRegistry.h"
#include "engine/Random.h"
#include "game/RegisterInterfaces.h"
#include "objects/Glider.h"
#include "objects/MainManager.h"
#include "objects/Mech.h"
#include "objects/ObjectCategories.h"
#include "objects/ObjectList.h"
#include "objects/ObjectManager.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "objects/equipment/EquipmentLinks.h"
#include "objects/equipment/MechConfig.h"
#include "physics/IPhysEngine.h"
#include "platform/CrtRand.h"
#include "platform/PathResolver.h"
#include "tools/lib/EquipmentTables.h"
#include "tools/lib/SampleData.h"
#include "track/RoadEngine2.h"
#include "world/Location.h"

namespace {

constexpr int kGliders = 8;
constexpr float kStep = 1.0f / 60.0f;

// The sample data, written once per run and removed at exit.
const std::filesystem::path& LinuxBase() {
    static const std::filesystem::path s_base = [] {
        const std::filesystem::path base = std::filesystem::absolute(
            std::filesystem::temp_directory_path() / ("velkor_bench_gliders_" + std::to_string(::getpid())));
        std::string error;
        if (!sampledata::WriteSampleBase(base, &error)) std::fprintf(stderr, "bench_gliders: %s\n", error.c_str());
        // A plain copy: the path object is gone by the time the exit handlers run.
        static char s_remove[4096];
        std::snprintf(s_remove, sizeof(s_remove), "%s", base.string().c_str());
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(s_remove, ec);
        });
        return base;
    }();
    return s_base;
}

const std::string& BaseFolder() {
    static const std::string s_base = platform::ToWinPath(LinuxBase().string()) + "\\";
    return s_base;
}

// One race: the world on the builder's landscape and road with eight gliders on the grid.
class CGliderRace {
public:
    bool Build() {
        const std::string& base = BaseFolder();
        std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s", base.c_str());
        if (!m_Db.OpenDB("Data\\VelkorDB.dat", true, false)) return Fail("the record database");
        g_pDataBase = &m_Db;
        ResetInterfaceRegistry();
        RegisterGameInterfaces();
        GetRandom()->SetSeed(1);
        CrtSRand(1);
        SeedEffectRandom(1);
        m_World = std::make_unique<CWorld>();
        m_World->Init();
        m_Managers = std::make_unique<CMainManager>();
        g_WorldLinks = SWorldLinks{};
        g_WorldLinks.pWorld = m_World.get();
        g_WorldLinks.pMainManager = m_Managers.get();
        RegisterObjectCategories(*m_Managers);
        m_Tables = std::make_unique<CEquipmentTables>();
        m_Location = std::make_unique<CLocation>();
        if (!m_Location->LoadLocation((base + "Data\\Locs\\track02.xqp").c_str())) return Fail("the location");
        m_Location->PreLoadMap();
        m_World->GetPhysEngine()->SetMap(m_Location.get());
        List().SetLocation(m_Location.get());
        CArchive archive;
        CMemoryStream roads;
        roads.Reset(50000);
        const std::string archivePath = (LinuxBase() / "Data" / "Locs" / "track02.xqo").string();
        if (!archive.Open(archivePath.c_str()) || !archive.ReadEntry(SNameID("XQS_ROADS"), roads) ||
            !m_Road.LoadFromStream(roads))
            return Fail("the road");
        g_WorldLinks.pRoadEngine = &m_Road;
        SNameID gliders("Gliders");
        CObjectManager* manager = m_Managers->FindManager(&gliders);
        for (int i = 0; i < kGliders && manager; ++i) {
            auto mech = std::make_unique<CMech>();
            mech->CreateMechEqp();
            mech->GetMechEqp()->InitConfig(SNameID("CFG_STARTUP"), true);
            D3DXMATRIX m;
            D3DXMatrixIdentity(&m);
            SNameID record = mech->GetMechEqp()->config.ids[SMechEqp::kGlider];
            auto* g = dynamic_cast<CGliderObj*>(manager->CreateObject(record, &m._11, nullptr, nullptr));
            if (g) g->SetMech(mech.get());
            if (!g || !g->body) return Fail("a glider");
            g->SetStartPos(i);
            g->body->SetTransform(g->gameTransform);
            m_Gliders.push_back(g);
            m_World->GetMechs().push_back(mech.get());
            m_Mechs.push_back(std::move(mech));
        }
        m_World->Start();
        for (CGliderObj* g : m_Gliders) g->OnStart();
        return static_cast<int>(m_Gliders.size()) == kGliders;
    }

    ~CGliderRace() {
        if (m_World) {
            m_World->GetMechs().clear();
            m_World->DoneWorld();
        }
        m_World.reset();
        m_Managers.reset();
        m_Tables.reset();
        g_EquipmentLinks = SEquipmentLinks{};
        g_WorldLinks = SWorldLinks{};
        g_pDataBase = nullptr;
        m_Db.CloseDB();
    }

    // A race frame: the road steering of velkor-drive and full throttle, then the world.
    void RaceFrame() {
        const float len = m_Road.GetLength();
        for (CGliderObj* g : m_Gliders) {
            D3DXVECTOR3 ahead;
            const float u = len > 0 ? std::fmod(g->GetRoadDistance() + 80.0f / len, 1.0f) : 0.0f;
            m_Road.GetCoordFromPosition(ahead, u, 0, true);
            const D3DXVECTOR3 p = g->GetPosition();
            const D3DXVECTOR3 fwd(g->transform.matrix._21, g->transform.matrix._22, 0);
            const D3DXVECTOR3 to(ahead.x - p.x, ahead.y - p.y, 0);
            const float n = std::sqrt(to.x * to.x + to.y * to.y) * std::sqrt(fwd.x * fwd.x + fwd.y * fwd.y);
            const float cross = n > 0 ? (fwd.x * to.y - fwd.y * to.x) / n : 0.0f;
            g->Traction(1.0f);
            g->TurnLeft(std::clamp(-2.0f * cross, -1.0f, 1.0f));
        }
        m_World->Run(kStep);
        List().Run(kStep);
        m_World->GetPhysEngine()->Run(kStep);
    }

    // The same bodies and levity engines with no glider logic: the physics step alone.
    void BodiesFrame() { m_World->GetPhysEngine()->Run(kStep); }

    float MeanSpeed() const {
        float sum = 0.0f;
        for (CGliderObj* g : m_Gliders) sum += g->GetVelocity();
        return sum / static_cast<float>(m_Gliders.size());
    }
    float MeanDistance() const {
        float sum = 0.0f;
        for (CGliderObj* g : m_Gliders) sum += g->GetRoadDistance() + static_cast<float>(g->GetLap() - 1);
        return sum / static_cast<float>(m_Gliders.size());
    }
    int Awake() const {
        int n = 0;
        for (CGliderObj* g : m_Gliders) n += g->body && !g->body->IsDeActivated();
        return n;
    }

private:
    static bool Fail(const char* what) {
        std::fprintf(stderr, "bench_gliders: can`t build %s\n", what);
        return false;
    }
    CObjectList& List() { return *static_cast<CObjectList*>(m_World->GetObjectList()); }

    CDataBaseBIN m_Db;
    std::unique_ptr<CWorld> m_World;
    std::unique_ptr<CMainManager> m_Managers;
    std::unique_ptr<CEquipmentTables> m_Tables;
    std::unique_ptr<CLocation> m_Location;
    CRoadEngine2 m_Road;
    std::vector<std::unique_ptr<CMech>> m_Mechs;
    std::vector<CGliderObj*> m_Gliders;
};

void BM_GliderFrame(benchmark::State& state) {
    CGliderRace race;
    if (!race.Build()) {
        state.SkipWithError("the race could not be built");
        return;
    }
    // Off the grid and up to speed first.
    for (int i = 0; i < 300; ++i) race.RaceFrame();
    for (auto _ : state) race.RaceFrame();
    state.counters["mean_speed"] = race.MeanSpeed();
    state.counters["mean_laps"] = race.MeanDistance();
    state.counters["awake"] = race.Awake();
}
BENCHMARK(BM_GliderFrame)->Unit(benchmark::kMicrosecond)->Iterations(3600);

void BM_BodiesOnly(benchmark::State& state) {
    CGliderRace race;
    if (!race.Build()) {
        state.SkipWithError("the race could not be built");
        return;
    }
    // The same start: the race frames bring the bodies up to speed, then only physics runs.
    for (int i = 0; i < 300; ++i) race.RaceFrame();
    for (auto _ : state) race.BodiesFrame();
    state.counters["awake"] = race.Awake();
}
BENCHMARK(BM_BodiesOnly)->Unit(benchmark::kMicrosecond)->Iterations(3600);

}  // namespace
