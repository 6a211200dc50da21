#pragma once
// CXqEngine: the game engine front that every race shares: the manager list, the world, the
// stream, the road engine, the track's music record, the game data managers and the resource
// ids the race code uses by index. XqInit sets it up once (on the engine loader thread),
// LoadWorld loads one track, Release takes it down.
#include <cstdint>
#include <string>

#include "engine/IInterface.h"
#include "engine/MemoryStream.h"
#include "engine/NameID.h"

class CEqpManager;
class CGunManager;
class CMaterialManager;
class CMechConfigManager;
class CModPackManager;
class CObjectManager;
class CTerrainSurfaceManager;
class CTrackManager;
class CWorld;
class IGameEvents;
class IMainManager;
class INetStream;
class IRoadEngine;

struct STimedMusic {
    SNameID id;
    float fLower = 0.0f;
    float fUpper = 0.0f;
    std::uint8_t bFlag = 0;
    std::int32_t iValueA = 0;
    std::int32_t iValueB = 0;
    std::int32_t aExtra[4] = {0, 0, 0, 0};
};
static_assert(sizeof(STimedMusic) == 72, "stored whole in format 257");

struct STrackMusic {
    static constexpr int kListSize = 10;
    static constexpr int kTimedSize = 20;
    SNameID first;
    SNameID second;
    SNameID list1[kListSize];
    std::int32_t iCount1 = 0;
    SNameID list2[kListSize];
    std::int32_t iCount2 = 0;
    STimedMusic timed[kTimedSize];
    std::int32_t iTimedCount = 0;
};

// The keys and settings the race code reads by field: looked-up ids hold the index their
// manager found; "assigned" ids only hold their text (index -2).
struct SXqResourceIds {
    SNameID gunBombLauncher;
    SNameID gunRocketLauncher;
    SNameID sndDoor;
    SNameID sndPickup;
    SNameID texSunFront;
    SNameID texSunBack;
    float fEngineMinVolume = 0.0f;
    float fEngineMaxVolume = 1.0f;
    float fMinFreq = 20000.0f;
    float fMaxFreq = 40000.0f;
    float fMaxPitchSpeed = 300.0f;
    float fPower = 0.5f;
    float fFreqTime = 3.0f;
    SNameID sndEngineIdle;
    SNameID sndEngineOffload[4];
    SNameID sndEngineOnload[4];
    SNameID sndAfterburner;
    SNameID sndEnemyEngine;
    SNameID eqpAntiRocket;
    SNameID eqpInvisibility;
    SNameID eqpBooster;
    SNameID eqpAnalyzer;
    SNameID texLampShadow;
    SNameID texLampGlow;
    SNameID texLampFlare;
    SNameID modGliderFire;
    SNameID texGliderFireGlow;
    SNameID texFireGlow2;
    SNameID modForceA;
    SNameID modForceB;
    SNameID modRocketFire;
    SNameID modGunCorbel;
    SNameID texChaosParticle;
    SNameID texRocketSmoke;
    SNameID texWaterDust;
    bool bDrawTailForMovement = true;
    bool bDrawSmokeForCritical = true;
    SNameID texBorder;
    SNameID texExplosionMask;
    SNameID modPickup;
    SNameID texSight;
    SNameID texSightGreen;
    SNameID texCockpitAll;
    SNameID texCockpitIcons;
    SNameID musObserver;
    bool bFixCursor = false;
};

// The game engine's interface: its manager list.
class IEngine : public IInterface {
public:
    SNameID GetGUID() override { return MakeGUID("IEngine"); }
    virtual IMainManager* GetMainManager() = 0;
};

// The categories in the order they are registered; the engine keeps their managers in its
// own field order (kManagerFieldOrder).
inline constexpr int kCategoryCount = 19;

class CXqEngine : public IEngine {
public:
    static constexpr std::int32_t kCurrentObjectVersion = 18;

    CXqEngine();
    ~CXqEngine() override;
    CXqEngine(const CXqEngine&) = delete;
    CXqEngine& operator=(const CXqEngine&) = delete;
    int GetObjectSize() override { return static_cast<int>(sizeof(*this)); }
    IMainManager* GetMainManager() override { return m_pMainManager; }

    // Start-up: game data managers, categories, settings, resource ids, landscape renderer,
    // road engine and stream (progress 10, 11, 12).
    void XqInit();
    // The cfg.ini settings of the resource record (again after the options change).
    void ReadConfig();
    // Loads a track: its archive ("...o") and its landscape ("...p", with two fall-backs).
    void LoadWorld(const char* trackFile);
    // Deletes what the engine owns; the category managers belong to the manager list.
    void Release();
    // A fresh, initialised world (a replay being loaded).
    CWorld* RecreateWorld();
    // The category manager by name ("Bonus", "Gliders", ...); null when not registered.
    CObjectManager* GetCategoryManager(const char* category) const;
    // Publishes the services to the world room's links (after any of them changes).
    void PublishLinks();

    // Reads an object block: each category's objects go to its manager; unknown categories
    // are skipped by their stored size. Every count and size is checked against the stream.
    bool LoadObjects(CMemoryStream& stream);
    // Format 257 (version 17) or 256 (version 16); false for any other or damaged data.
    static bool LoadMusicRecord(CMemoryStream& stream, STrackMusic& record, int format);

    IMainManager* m_pMainManager = nullptr;
    std::int32_t m_iObjectVersion = kCurrentObjectVersion;
    CWorld* m_pWorld = nullptr;
    INetStream* m_pStream = nullptr;
    std::int32_t m_aNetCounters[8] = {};
    bool m_bRaceExit = false;
    std::int32_t m_iRaceExitCode = 0;
    SNameID m_Name1;
    SNameID m_Name2;
    SXqResourceIds m_Ids;
    bool m_bMusicFlag = true;
    STrackMusic m_Music;
    std::int32_t m_iDifficulty = 0;
    // The landscape file the last track load found (empty: none); the radar's map sits beside it.
    std::string m_sLocationFile;
    IRoadEngine* m_pRoadEngine = nullptr;
    SNameID m_StartConfig;
    char m_szStartTrack[260] = "track02.xqp";
    // In field order: Lamps, Stones, Trees, Covers, SpeedTrial, Trap, MoveTrap, Gliders,
    // Missile, Explosions, Splinter, Roads, Boundary, Helpers, Anomal, SoundZone, Bonus,
    // Celestial, ReplayCamera.
    CObjectManager* m_apManagers[kCategoryCount] = {};
    CTrackManager* m_pTrackList = nullptr;
    CTerrainSurfaceManager* m_pSurfaces = nullptr;
    CMaterialManager* m_pMaterials = nullptr;
    CMechConfigManager* m_pConfigs = nullptr;
    CEqpManager* m_pEquipment = nullptr;
    CGunManager* m_pGuns = nullptr;
    CModPackManager* m_pModPacks = nullptr;
    IGameEvents* m_pEvents = nullptr;
};

// The field index in m_apManagers of registration row i (g_ObjectCategories' order).
int CategoryField(int row);

// The location name of a track file: after the last backslash, up to the last dot.
void TrackLocationName(const char* trackFile, char* out, int size);
// The landscape file of an archive path: the last character replaced by "p"; when missing, the
// character before the extension removed, at most twice more. exists asks whether a name is
// there (pack-aware in the game). Returns the last name tried; found says whether it exists.
std::string FindLandscapeFile(const std::string& archivePath, bool (*exists)(const char*), bool* found);

extern CXqEngine g_XqEngine;
