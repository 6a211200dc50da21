// libFuzzer target: a replay's "MAIN" entry from untrusted bytes: the entry check, the frame
// walk of the dump, then the recording played through a race world as the replay viewer plays
// it: the sample gliders and weapons loaded, a flat landscape, physics, each frame's records
// applied (mechs and gliders added, objects created, placed, deleted) and the world and its
// objects run. A record out of range ends the play; at most 240 frames, one fresh world each.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FuzzFile.h"
#include "engine/DataBaseBIN.h"
#include "engine/InterfaceRegistry.h"
#include "engine/MemoryStream.h"
#include "game/ReplayFile.h"
#include "objects/Glider.h"
#include "objects/GliderManager.h"
#include "objects/MainManager.h"
#include "objects/NetStream.h"
#include "objects/ObjectList.h"
#include "objects/ObjectManager.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "objects/WorldSlots.h"
#include "objects/equipment/EqpManager.h"
#include "objects/equipment/EquipmentLinks.h"
#include "objects/equipment/GunManager.h"
#include "objects/equipment/MechConfig.h"
#include "objects/equipment/MissileManager.h"
#include "objects/equipment/ModPack.h"
#include "objects/track/Explosion.h"
#include "physics/DynamicPhysObject.h"
#include "physics/LevityEngine.h"
#include "physics/PhysEngine.h"
#include "physics/StaticPhysObject.h"
#include "platform/PathResolver.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleEquipment.h"
#include "tools/lib/SampleGliders.h"
#include "world/WorldTestSupport.h"

namespace {

// What every input's world stands on, made once: the sample database in a base folder of its
// own, the registry and the equipment managers.
struct SReplayGround {
    // The order matters: the files are written first, then the base folder is switched, then the
    // database is opened by its relative path. A failed step only clears ok; the constructor still
    // runs to its end, and the caller must test ok before using anything here.
    SReplayGround() {
        base = FuzzFilePath("replay-base");
        std::filesystem::create_directories(base);
        // The && chain stops at the first writer that fails, and the ok test before OpenDB then
        // skips opening the database.
        ok = sampledata::WriteDataFolders(base) && sampledata::WriteEmptyDatabase(base) && WriteSampleGliders(base) &&
             WriteSampleEquipment(base);
        scope = std::make_unique<sampledata::CBaseFolderScope>(platform::ToWinPath(base) + "\\");
        ok = ok && db.OpenDB("Data\\VelkorDB.dat", false, false);
        g_pDataBase = &db;
        // Emptied first, so that the registry holds just the factories listed here.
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
        // The links point at members of this object, so they stay good only as long as it lives.
        // They are set before the Init calls below.
        g_EquipmentLinks.pGuns = &guns;
        g_EquipmentLinks.pEquipment = &equipment;
        g_EquipmentLinks.pModPacks = &mods;
        g_EquipmentLinks.pConfigs = &configs;
        guns.Init(SNameID("Guns"));
        equipment.Init(SNameID("Equipment"));
        mods.Init(SNameID("ModPack"));
        configs.Init(SNameID("Configs"));
        // Comes last, once guns, equipment, mod packs and configs have all been through Init.
        configs.CalcStats();
        // An 8 by 8 landscape with height 0 at every point, built in memory and shared by every
        // input's world.
        flat = worldtest::LoadFromBytes(worldtest::Bytes(*worldtest::MakeWriter(8, 8, [](int, int) { return 0.0f; })),
                                        true);
        ok = ok && flat;
    }
    std::string base;
    bool ok = false;
    // Declared before db: members are destroyed in reverse order, so the database goes while the
    // base folder is still switched.
    std::unique_ptr<sampledata::CBaseFolderScope> scope;
    CDataBaseBIN db;
    CGunManager guns;
    CEqpManager equipment;
    CModPackManager mods;
    CMechConfigManager configs;
    std::unique_ptr<CLocation> flat;
};

// Reads the slot variables when called, so it must run after SReplayGround has registered the
// factories. A name without a case, such as "Stones", gives 0.
int ManagerSlot(const char* name) {
    const std::string n = name;
    if (n == "Gliders") return g_iSlot_IGliderManager;
    if (n == "Missile") return g_iSlot_IMissileManager;
    if (n == "Explosions") return g_iSlot_IExploManager;
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    // Built on the first input and kept for the whole process; if the set-up failed, every input
    // returns at once.
    static SReplayGround ground;
    if (!ground.ok) return 0;
    CMemoryStream entry;
    entry.AttachRead(data, static_cast<std::int32_t>(size));
    replay::SReplayHead head;
    std::string error;
    // When the entry check refuses the input, all of its bytes are played as a bare recording, so
    // the stream is exercised without a valid head.
    const std::uint8_t* recording = data;
    std::int32_t length = static_cast<std::int32_t>(size);
    if (replay::ReadReplayEntry(entry, head, &error)) {
        recording = head.pData;
        length = head.iLength;
    }
    std::vector<SReplayFrameInfo> frames;
    std::vector<SReplayRecordInfo> records;
    // Neither the result nor the lists decide anything: the recording is played below whatever the
    // walk finds.
    WalkReplayFrames(recording, length, frames, records, error);

    const SWorldLinks saved = g_WorldLinks;
    CNetStream stream;
    stream.SetMode(kNetReplay);
    stream.SetRecording(recording, length);
    stream.Reset();
    auto managers = std::make_unique<CMainManager>();
    auto world = std::make_unique<CWorld>();
    // Starts from empty links, then names this input's world, managers and stream before Init
    // runs.
    g_WorldLinks = SWorldLinks{};
    g_WorldLinks.pWorld = world.get();
    g_WorldLinks.pMainManager = managers.get();
    g_WorldLinks.pStream = &stream;
    world->Init();
    // SetLocation is called on the concrete CObjectList, hence the cast; another kind of list, or
    // none, is left without a landscape. The list and the physics engine get a plain pointer, and
    // ground keeps ownership.
    if (auto* list = dynamic_cast<CObjectList*>(world->GetObjectList())) list->SetLocation(ground.flat.get());
    if (world->GetPhysEngine()) world->GetPhysEngine()->SetMap(ground.flat.get());
    for (const char* name : {"Gliders", "Missile", "Explosions", "Stones"}) {
        SNameID id(name);
        managers->AddManager(&id, name, ManagerSlot(name), 0);
    }
    world->m_iLapCount = 3;
    constexpr float kStep = 1.0f / 30.0f;
    for (int f = 0; f < 240 && !stream.IsEnd(); ++f) {
        // Computed from the frame number rather than summed, so rounding does not build up: frame
        // 30 is at 1.0 s and the last possible one, 239, at about 7.97 s. It is set before
        // GetNetData, so the records are applied with the new time in place.
        world->m_fWorldTime = static_cast<float>(f) * kStep;
        world->GetNetData();
        world->Run(kStep);
        if (IObjectList* list = world->GetObjectList()) list->Run(kStep);
        if (world->GetPhysEngine()) world->GetPhysEngine()->Run(kStep);
    }
    // Reset by hand, world before managers, so that both are destroyed while g_WorldLinks still
    // names this input's objects and the stream is alive. Left to the end of the scope, they would
    // go after the links were restored.
    world.reset();
    managers.reset();
    g_WorldLinks = saved;
    return 0;
}
