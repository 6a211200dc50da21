#pragma once
// CWorld: the world of one race: the participants (mechs, each driving a glider), the object
// list, the physics engine, the follow camera, the world clock and the start countdown. The
// world does nothing while the countdown runs; it keeps the race positions, raises "OnTen"
// every 20 s of world time, and reads and writes the object traffic of the stream.
#include <cstdint>
#include <vector>

#include "engine/IInterface.h"
#include "engine/MemoryStream.h"
#include "objects/Mech.h"

class IArchive;
class IObjectList;
class IPhysEngine;
struct SNetHeader;

class IWorld : public IInterface {
public:
    SNameID GetGUID() override { return MakeGUID("IWorld"); }
    // Returns the follow camera object (null when its slot creates none).
    virtual CGameObj* Init() = 0;
    virtual void DoneWorld() = 0;
    virtual void Start() = 0;
    virtual void Run(float dt) = 0;
    virtual void SaveGame(IArchive* archive) = 0;
    virtual void LoadGame(IArchive* archive) = 0;
    virtual void Reserved1(int) = 0;
    virtual void Reserved2(int) = 0;
    virtual void SendNetData() = 0;
    virtual void GetNetData() = 0;
};

// The add-mech record (stream channel 2, kind 1).
struct SAddMechRecord {
    SNameID config;
    SNameID mechName;
    std::int32_t startPosition;
    std::int32_t driverParam;
    std::int32_t netId;
};
static_assert(sizeof(SAddMechRecord) == 84, "stored whole in the stream");
// The race record (channel 2, kind 2): int32 lap count, then int32 difficulty (0..3; records
// written before it have only the laps). The replay's head holds neither; without them a replay
// played with the viewer's own quick-race laps, and with the viewer's difficulty its player's
// lives and the respawn delays (a player out on its one life played back as still racing).
// Readers that know only the add-mech record skip it.
inline constexpr std::int32_t kRaceRecordKind = 2;
inline constexpr std::int32_t kMaxRecordedLaps = 100000;
// The most gliders add-mech records may bring into one race (eight players and their opponents).
inline constexpr int kMaxRecordMechs = 32;
// The player's lives at a difficulty.
inline std::int32_t PlayerLivesAtDifficulty(int difficulty) { return difficulty == 0 ? 10 : (difficulty == 3 ? 1 : 5); }

// The name a participant added under `id` shows: the text database's name of the key when it
// has one (a championship's listed opponent), else the id's own text (a generated call sign).
SNameID ShownPilotName(const SNameID& id);

class CWorld : public IWorld {
public:
    CWorld();
    ~CWorld() override;
    CWorld(const CWorld&) = delete;
    CWorld& operator=(const CWorld&) = delete;
    int GetObjectSize() override { return static_cast<int>(sizeof(*this)); }

    CGameObj* Init() override;
    void DoneWorld() override;
    void Start() override;
    void Run(float dt) override;
    void SaveGame(IArchive* archive) override;
    void LoadGame(IArchive* archive) override;
    void Reserved1(int) override {}
    void Reserved2(int) override {}
    void SendNetData() override;
    void GetNetData() override;

    // Returns the new mech, or null when it was not added.
    CMech* AddGlider(SNameID config, SNameID mechName, int startPosition, int driverParam, int netId);
    void LoadNetMech(CMemoryStream& buffer, const SNetHeader& header, float time);
    // While recording: writes the race record with the current lap count.
    void RecordRace();
    void LoadNetObject(CMemoryStream& buffer, const SNetHeader& header, float time);
    void SetDefaultState();
    void NewPlayer(SNameID config);
    // Destroys the player's mech with its equipment and statistics; a blank mech named by
    // nothing takes its place until the next NewPlayer.
    void DestroyPlayer();
    void CalcPositions();
    int GetMechPosition(IGliderObj* glider);
    CMech* FindMechByName(const SNameID& name);
    CMech* FindMechByNetID(int netId);

    // The race flow's data.
    SNameID name;
    IObjectList* GetObjectList() { return m_pObjectList; }
    IPhysEngine* GetPhysEngine() { return m_pPhysEngine; }
    IGliderObj* GetPlayerGlider() { return m_pPlayerGlider; }
    void SetPlayerGlider(IGliderObj* glider) { m_pPlayerGlider = glider; }
    CGameObj* GetCamera() { return m_pCamera; }
    // The camera object the race set-up (or a test) gives the world; the world deletes it at
    // DoneWorld unless its object list holds it.
    void SetCamera(CGameObj* camera) { m_pCamera = camera; }
    CMech* GetPlayerMech() { return m_pPlayerMech; }
    // False while a player glider exists and the camera looks from it (modes 0, 1 and 6).
    bool IsExternalCamera();
    std::vector<CMech*>& GetMechs() { return m_Mechs; }
    // The object is a racer's glider (records never delete nor release it).
    bool IsMechGlider(const CGameObj* object);
    float m_fWorldTime = 0.0f;
    float m_fCountdown = 0.0f;  // right after the race clock: the glue's GO writes 1e-10 here
    std::int32_t m_iLapCount = 3;
    // The race settings saved with a game: the night light the player switches with its key.
    bool m_bNightLight = false;

    // How the world makes mechs (the mech class of the gliders; tests give their own).
    using MechFactory = CMech* (*)();
    static void SetMechFactory(MechFactory factory);
    // The current profile's configuration, which NewPlayer takes when it is given none: the
    // game installs it (objects/ sees no profiles); without it, or when it answers an empty
    // id, the player is left without a configuration.
    using ProfileConfigSource = SNameID (*)();
    static void SetProfileConfigSource(ProfileConfigSource source);
    static CMech* NewMech();
    // The stream's mode, off (3) without a stream.
    static int StreamMode();

private:
    IObjectList* m_pObjectList = nullptr;
    IPhysEngine* m_pPhysEngine = nullptr;
    std::vector<CMech*> m_Mechs;
    CMech* m_pPlayerMech = nullptr;
    IGliderObj* m_pPlayerGlider = nullptr;
    CGameObj* m_pCamera = nullptr;
    CMemoryStream m_NetBuffer;
    char m_szPlayerEqp[32] = {};
};

IInterface* CreateWorld();
