// velkor-range: at the sample road's start a gun slot fires along the road at a target on the
// sample landscape, headless, and prints what happened (the stand's place goes to stderr).
//
//   velkor-range [--base FOLDER] [--gun GUN] [--ammo MISSILE COUNT] [--config CFG --slot N]
//                [--target DIST [SPEED]] [--hold S] [--seconds T] [--dt S]
//
// --ammo loads COUNT of MISSILE into the gun (a launcher); --config builds a glider's
// equipment from the configuration and fires its slot N (0, 1 the guns, 2, 3 the launchers,
// loaded from the configuration's ammunition).
// Prints "T fire SLOT n N barrel B", "T hit target|terrain|none X Y Z AMOUNT",
// "T launch|explode ID X Y Z", "T split N" (a missile broke into N), every 0.5 s
// "T reload R heat H charge C health A", then "shots N hits M" and "hash H". Exit code 0 on
// success, 1 for a base folder, gun or world that cannot be used, 2 for bad arguments.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <map>
#include <vector>
#include <memory>
#include <string>

#include "engine/Archive.h"
#include "engine/BasePath.h"
#include "engine/MemoryStream.h"
#include "engine/DataBaseBIN.h"
#include "engine/EffectRandom.h"
#include "engine/InterfaceRegistry.h"
#include "engine/Random.h"
#include "game/RegisterInterfaces.h"
#include "objects/GameObj.h"
#include "objects/MainManager.h"
#include "objects/ObjectCategories.h"
#include "objects/ObjectList.h"
#include "objects/ObjectManager.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "objects/equipment/EqpManager.h"
#include "objects/equipment/EquipmentLinks.h"
#include "objects/equipment/Gun.h"
#include "objects/equipment/GunManager.h"
#include "objects/equipment/MechConfig.h"
#include "objects/equipment/MechEqp.h"
#include "objects/equipment/MissileManager.h"
#include "objects/equipment/ModPack.h"
#include "physics/IPhysEngine.h"
#include "physics/PhysEngine.h"
#include "physics/StaticPhysObject.h"
#include "platform/CrtRand.h"
#include "platform/PathResolver.h"
#include "track/RoadEngine2.h"
#include "world/Location.h"
#include "tools/lib/EquipmentTables.h"

namespace {

D3DXMATRIX At(float x, float y, float z) {
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, y, z);
    return m;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: velkor-range [--base FOLDER] [--gun GUN] [--ammo MISSILE COUNT] [--config CFG --slot N] "
                 "[--target DIST [SPEED]] [--hold S] [--seconds T] [--dt S]\n");
    return 2;
}

bool Number(const char* text, float& out) {
    char* end = nullptr;
    out = std::strtof(text, &end);
    return end != text && *end == '\0' && std::isfinite(out);
}

}  // namespace

int main(int argc, char** argv) {
    // An empty argument names no file, folder, number or address: a mistake, never a default.
    for (int i = 1; i < argc; ++i)
        if (!argv[i][0]) return Usage();
    std::filesystem::path base = std::filesystem::current_path();
    std::string gunName = "GUN_DOUBLE_RAY";
    std::string ammoName, configName;
    int ammoCount = 0, slot = -1;
    float dist = -1.0f, speed = 0.0f, hold = 1.0f, seconds = 2.0f, dt = 0.05f;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--base" && i + 1 < argc) base = argv[++i];
        else if (a == "--gun" && i + 1 < argc) gunName = argv[++i];
        else if (a == "--ammo" && i + 2 < argc) {
            ammoName = argv[++i];
            float n = 0;
            if (!Number(argv[++i], n) || n < 1 || n > 1000) return Usage();
            ammoCount = static_cast<int>(n);
        } else if (a == "--config" && i + 1 < argc) configName = argv[++i];
        else if (a == "--slot" && i + 1 < argc) {
            float n = 0;
            if (!Number(argv[++i], n) || n < 0 || n > 3 || n != std::floor(n)) return Usage();
            slot = static_cast<int>(n);
        } else if (a == "--target" && i + 1 < argc) {
            if (!Number(argv[++i], dist) || dist < 0) return Usage();
            if (i + 1 < argc && argv[i + 1][0] != '-' && !Number(argv[++i], speed)) return Usage();
        } else if (a == "--hold" && i + 1 < argc) {
            if (!Number(argv[++i], hold)) return Usage();
        } else if (a == "--seconds" && i + 1 < argc) {
            if (!Number(argv[++i], seconds) || seconds < 0 || seconds > 3600) return Usage();
        } else if (a == "--dt" && i + 1 < argc) {
            if (!Number(argv[++i], dt) || dt <= 0 || dt > 1) return Usage();
        } else return Usage();
    }
    if (configName.empty() != (slot < 0)) return Usage();

    const std::string winBase = platform::ToWinPath(std::filesystem::absolute(base).string()) + "\\";
    std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s", winBase.c_str());
    CDataBaseBIN db;
    if (!db.OpenDB("Data\\VelkorDB.dat", true, false)) {
        std::fprintf(stderr, "velkor-range: can`t open Data/VelkorDB.dat below %s\n", base.string().c_str());
        return 1;
    }
    g_pDataBase = &db;
    ResetInterfaceRegistry();
    RegisterGameInterfaces();

    const std::uint32_t seed = 1;
    auto world = std::make_unique<CWorld>();
    GetRandom()->SetSeed(seed);
    CrtSRand(seed);
    SeedEffectRandom(seed);
    world->Init();
    IPhysEngine* physics = world->GetPhysEngine();
    if (!world->GetObjectList() || !physics) {
        std::fprintf(stderr, "velkor-range: can`t create the world\n");
        return 1;
    }
    auto managers = std::make_unique<CMainManager>();
    CRoadEngine2 road;
    g_WorldLinks = SWorldLinks{};
    g_WorldLinks.pWorld = world.get();
    g_WorldLinks.pMainManager = managers.get();
    g_WorldLinks.pRoadEngine = &road;
    RegisterObjectCategories(*managers);

    auto location = std::make_unique<CLocation>();
    const std::string landscape = winBase + "Data\\Locs\\track02.xqp";
    if (!location->LoadLocation(landscape.c_str())) {
        std::fprintf(stderr, "velkor-range: can`t load landscape %s\n", landscape.c_str());
        return 1;
    }
    location->PreLoadMap();
    physics->SetMap(location.get());

    CEquipmentTables tables;

    // The firing stand: at the road's start, facing along it, 2 above the highest ground of the
    // range ahead, so a level shot meets the target or nothing.
    {
        CArchive archive;
        CMemoryStream roads;
        roads.Reset(50000);
        const std::string track = winBase + "Data\\Locs\\track02.xqo";
        if (!archive.Open(track.c_str()) || !archive.ReadEntry(SNameID("XQS_ROADS"), roads) || !road.LoadFromStream(roads)) {
            std::fprintf(stderr, "velkor-range: can`t read the road of %s\n", track.c_str());
            world->DoneWorld();
            return 1;
        }
    }
    D3DXVECTOR3 start, along;
    road.GetCoordFromPosition(start, 0.0f, 0, true);
    road.GetDirectionFromPosition(along, 0.0f, 0);
    along.z = 0.0f;
    if (D3DXVec3Length(&along) < 1e-6f) along = D3DXVECTOR3(0, 1, 0);
    D3DXVec3Normalize(&along, &along);
    const D3DXVECTOR3 side(along.y, -along.x, 0.0f);  // to the right of the direction of fire
    const float x0 = start.x, y0 = start.y;
    float top = -1e30f;
    const float reach = std::max(kDefaultGunRange, dist) + 10.0f;
    for (float y = 0.0f; y <= reach; y += 2.0f) {
        for (float x : {-2.0f, 0.0f, 2.0f}) {
            const D3DXVECTOR3 p = D3DXVECTOR3(x0, y0, 0.0f) + along * y + side * x;
            const float g = location->GetGroundHeight(p, true);
            if (std::isfinite(g)) top = std::max(top, g);
        }
    }
    const float z0 = (top > -1e29f ? top : 0.0f) + 2.0f;
    std::fprintf(stderr, "velkor-range: stand %.2f %.2f %.2f along %.4f %.4f\n", x0, y0, z0, along.x, along.y);
    CGameObj shooter;
    shooter.exists = true;
    CGun plainGun;
    auto eqp = std::make_unique<CMechEqp>();
    CGun* slotGun = &plainGun;
    if (!configName.empty()) {
        SNameID cfg(configName.c_str());
        if (!g_EquipmentLinks.pConfigs || !g_EquipmentLinks.pConfigs->GetConfig(cfg)) {
            std::fprintf(stderr, "velkor-range: unknown or damaged configuration %s\n", configName.c_str());
            world->DoneWorld();
            return 1;
        }
        eqp->InitConfig(cfg, true);
        eqp->UpdateAmmo(true, false);
        CGun* slots[4] = {&eqp->gun1, &eqp->gun2, &eqp->launcher1, &eqp->launcher2};
        slotGun = slots[slot];
        if (!slotGun->record) {
            std::fprintf(stderr, "velkor-range: configuration %s has no gun in slot %d\n", configName.c_str(), slot);
            world->DoneWorld();
            return 1;
        }
    } else {
        SNameID gunId(gunName.c_str());
        if (!plainGun.Assign(gunId)) {
            std::fprintf(stderr, "velkor-range: unknown or damaged gun %s\n", gunName.c_str());
            world->DoneWorld();
            return 1;
        }
        slot = 0;
    }
    CGun& gun = *slotGun;
    gun.owner = &shooter;
    if (!ammoName.empty()) {
        SNameID missile(ammoName.c_str());
        CMissileManager* missiles = GetMissileManager();
        if (!missiles || (missiles->ResolveID(missile), !missiles->GetData(missile))) {
            std::fprintf(stderr, "velkor-range: unknown missile %s\n", ammoName.c_str());
            world->DoneWorld();
            return 1;
        }
        gun.projectileId = missile;
        gun.charge = static_cast<float>(ammoCount);
    }

    CGameObj* target = nullptr;
    IPhysObject* body = nullptr;
    // In line with the first barrel, which alternates from barrel 1 (the mount mirrored).
    D3DXVECTOR3 targetAt = D3DXVECTOR3(x0, y0, z0) - side + along * dist;
    if (dist >= 0.0f) {
        SNameID stones("Stones"), record("RANGE_TARGET");
        CObjectManager* manager = managers->FindManager(&stones);
        const D3DXMATRIX m = At(targetAt.x, targetAt.y, targetAt.z);
        if (manager) target = dynamic_cast<CGameObj*>(manager->CreateObject(record, &m._11, nullptr, nullptr));
        if (!target) {
            std::fprintf(stderr, "velkor-range: can`t create the target RANGE_TARGET\n");
            world->DoneWorld();
            return 1;
        }
        target->hasStrength = true;
        if (target->health <= 0.0f) target->health = 1000.0f;
        body = physics->CreatePhysObject(g_iSlot_IStaticPhysObject);
        if (body) {
            body->AddSphereShape(3.0f, D3DXVECTOR3(0, 0, 0));
            body->SetObject(target);
            body->Enable();
        }
    }
    auto place = [&]() {
        if (!body) return;
        CTransform tr;
        tr.matrix = At(targetAt.x, targetAt.y, targetAt.z);
        tr.position = targetAt;
        body->SetScaledTransform(tr);
    };
    place();
    world->Start();

    // The stand's own axes: x to the right, y along the road, z up.
    D3DXMATRIX origin = At(x0, y0, z0);
    origin._11 = side.x, origin._12 = side.y, origin._13 = 0.0f;
    origin._21 = along.x, origin._22 = along.y, origin._23 = 0.0f;
    const D3DXMATRIX mount = At(1, 0, 0);
    const D3DXVECTOR3 forward = along;
    const int frames = static_cast<int>(std::lround(seconds / dt));
    const int holdFrames = static_cast<int>(std::lround(hold / dt));
    const int reportEvery = std::max(1, static_cast<int>(std::lround(0.5f / dt)));
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    };
    // Missiles by object number: an address is reused by the next object and its order follows
    // the heap; numbers are neither.
    std::map<int, int> missiles;  // number -> launch id
    std::map<int, D3DXVECTOR3> last;
    int launched = 0;
    for (int frame = 0; frame < frames; ++frame) {
        const float t = frame * dt;
        const int shotsAtStart = gun.shots;
        if (frame < holdFrames) {
            const int shotsBefore = gun.shots;
            const float health = target ? target->health : 0.0f;
            if (gun.Fire(origin, mount, forward) && gun.record && gun.record->Type != 0) {
                std::printf("%.3f fire %d n %d barrel %d\n", t, slot, gun.shots - shotsBefore, gun.barrel);
            } else if (gun.shots != shotsBefore) {
                std::printf("%.3f fire %d n %d barrel %d\n", t, slot, gun.shots - shotsBefore, gun.barrel);
                const int b = gun.record && gun.record->DoubleGun ? gun.barrel : 0;
                const D3DXVECTOR3& e = gun.shotEnd[b];
                const float amount = target ? health - target->health : 0.0f;
                const char* what = amount > 0.0f ? "target"
                                   : gun.shotLength + 1e-3f < kDefaultGunRange ? "terrain"
                                                                                : "none";
                std::printf("%.3f hit %s %.2f %.2f %.2f %.2f\n", t, what, e.x, e.y, e.z, amount);
            }
        }
        gun.Run(dt);
        world->Run(dt);
        static_cast<CObjectList*>(world->GetObjectList())->Run(dt);
        physics->Run(dt);
        targetAt += along * (speed * dt);
        place();
        // Missiles: new objects of "Missile" were launched, vanished ones exploded.
        std::map<int, int> now;
        std::vector<CGameObj*> live;  // in the list's order
        SObjectListResult r;
        static_cast<CObjectList*>(world->GetObjectList())->GetObjectList(&r, SNameID("Missile"));
        // New missiles in a frame in which the gun fired nothing came out of a split.
        int born = 0;
        for (int i = 0; i < r.iCount; ++i) born += missiles.count(r.pObjects[i]->number) ? 0 : 1;
        if (born > 0 && gun.shots == shotsAtStart) std::printf("%.3f split %d\n", (frame + 1) * dt, born);
        for (int i = 0; i < r.iCount; ++i) {
            CGameObj* o = r.pObjects[i];
            live.push_back(o);
            auto was = missiles.find(o->number);
            if (was != missiles.end()) {
                now[o->number] = was->second;
                continue;
            }
            now[o->number] = ++launched;
            const D3DXVECTOR3& p = o->GetPosition();
            std::printf("%.3f launch %d %.2f %.2f %.2f\n", (frame + 1) * dt, launched, p.x, p.y, p.z);
        }
        delete[] r.pObjects;
        for (auto& [number, id] : missiles) {
            if (now.count(number)) continue;
            const D3DXVECTOR3& p = last[id];
            std::printf("%.3f explode %d %.2f %.2f %.2f\n", (frame + 1) * dt, id, p.x, p.y, p.z);
        }
        missiles = std::move(now);
        for (CGameObj* o : live) {
            last[missiles[o->number]] = o->GetPosition();
            mix(&o->transform.matrix, sizeof(o->transform.matrix));
        }
        if ((frame + 1) % reportEvery == 0) {
            std::printf("%.3f reload %.4f heat %.4f charge %.4f health %.2f\n", (frame + 1) * dt, gun.reloadTimer,
                        gun.heat, gun.charge, target ? target->health : 0.0f);
        }
        mix(&gun.reloadTimer, sizeof(float));
        mix(&gun.heat, sizeof(float));
        mix(&gun.shots, sizeof(int));
        if (target) mix(&target->health, sizeof(float));
    }
    const std::uint32_t s = GetRandom()->GetSeed();
    mix(&s, sizeof(s));
    std::printf("shots %d hits %d\n", gun.shots, gun.hits);
    std::printf("hash %016llx\n", static_cast<unsigned long long>(h));
    eqp.reset();
    world->DoneWorld();
    g_EquipmentLinks = SEquipmentLinks{};
    g_pDataBase = nullptr;
    return 0;
}
