// CXqEngine: set-up, track loading and release of the game engine; the object block and the
// track music record of a track archive.
#include "game/XqEngine.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "audio/MusicMng.h"
#include "audio/SoundManager.h"
#include "engine/Archive.h"
#include "engine/BasePath.h"
#include "engine/InterfaceRegistry.h"
#include "engine/Log.h"
#include "engine/OptionsManager.h"
#include "objects/GameObj.h"
#include "objects/Glider.h"
#include "objects/MainManager.h"
#include "objects/MaterialManager.h"
#include "objects/NetStream.h"
#include "objects/ObjectCategories.h"
#include "objects/ObjectList.h"
#include "objects/ObjectManager.h"
#include "objects/TrackManager.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "objects/WorldSlots.h"
#include "objects/equipment/EqpManager.h"
#include "objects/equipment/EquipmentLinks.h"
#include "objects/equipment/GunManager.h"
#include "objects/equipment/MechConfig.h"
#include "objects/equipment/ModPack.h"
#include "platform/MessageBox.h"
#include "platform/WinIni.h"
#include "physics/IPhysEngine.h"
#include "resources/ModelManager.h"
#include "resources/ResourceEngine.h"
#include "resources/TextureManager.h"
#include "track/IRoadEngine.h"
#include "world/Environment.h"
#include "world/Location.h"
#include "world/LocationSource.h"
#include "world/TerrainSurfaceManager.h"

// Builds the game services that outlive a race, then refills the world, roads, objects, music and
// landscape for each track. XqInit must come first: it creates the data managers, registers the
// object categories and copies the service pointers into g_WorldLinks and g_EquipmentLinks, where
// other code finds them. LoadWorld then draws named entries from the track archive through one
// reused stream and passes them to the road engine, LoadObjects and LoadMusicRecord before it
// looks for the landscape. Category managers are reached by name through s_FieldOrder, whose
// positions are the slots of m_apManagers. Release detaches shared pointers and deletes the
// services, and the destructor runs it too.
CXqEngine g_XqEngine;

namespace {

// "Maps of this version are not supported" and "Error", code page 1251.
constexpr const char* kOldMapText =
    "\xCA\xE0\xF0\xF2\xFB\x20\xFD\xF2\xEE\xE9\x20\xE2\xE5\xF0\xF1\xE8\xE8\x20\xED\xE5\x20\xEF\xEE\xE4\xE4\xE5\xF0\xE6"
    "\xE8\xE2\xE0\xFE\xF2\xF1\xFF";
constexpr const char* kOldMapCaption = "\xCE\xF8\xE8\xE1\xEA\xE0";

// The engine's field order of the category managers.
const char* const s_FieldOrder[kCategoryCount] = {"Lamps",     "Stones",  "Trees",      "Covers",     "SpeedTrial",
                                                  "Trap",      "MoveTrap", "Gliders",   "Missile",    "Explosions",
                                                  "Splinter",  "Roads",   "Boundary",   "Helpers",    "Anomal",
                                                  "SoundZone", "Bonus",   "Celestial",  "ReplayCamera"};

// Compares whole names, case included, and returns the position in s_FieldOrder: "Lamps" gives 0
// and "Gliders" gives 7. An unknown name gives -1, which callers must test before using it as an
// index.
int FieldOf(const char* category) {
    for (int i = 0; i < kCategoryCount; ++i)
        if (std::strcmp(s_FieldOrder[i], category) == 0) return i;
    return -1;
}

// The process-wide name of the location being loaded.
char s_szLocationName[260] = "";

// Probes by opening the source rather than asking the file system; its signature is the one
// FindLandscapeFile takes for exists.
bool LandscapeExists(const char* path) { return OpenLocationSource(path) != nullptr; }

// Without a manager the id keeps just the text it was given.
void LookUp(CDefaultManager* manager, SNameID& id) {
    if (manager) manager->FindID(id);
}

// A list of ids: at most capacity kept, the rest read past with one log line.
template <class ReadOne>
bool ReadList(CMemoryStream& s, int elementSize, int capacity, std::int32_t& count, const char* what, ReadOne readOne) {
    // elementSize is the stored size of one entry, not its size in memory: the count is checked
    // with it and surplus entries are skipped by it, so it must match what readOne consumes.
    std::int32_t n;
    if (!s.ReadCount(n, elementSize)) return false;
    // The count grows only after an entry was read in full, so after a failure it still tells how
    // many entries are complete.
    count = 0;
    for (int i = 0; i < n; ++i) {
        if (i < capacity) {
            if (!readOne(i)) return false;
            ++count;
        } else {
            // With 12 entries and room for 10, entries 0 to 9 are stored, entry 10 logs and is
            // skipped, entry 11 is skipped silently, and count ends at 10.
            if (i == capacity)
                g_Log.Error("CXqEngine::LoadMusicRecord %s holds %d entries; the first %d are kept", what, n, capacity);
            // Surplus entries must still be consumed, or the next list would start reading in the
            // middle of this one.
            if (!s.SkipChecked(elementSize)) return false;
        }
    }
    return true;
}

}  // namespace

// Both formats hold the same sequence: two ids, two id lists, then the timed entries. They differ
// in how an id is stored: 36 bytes with its index in format 257, 32 bytes of text in format 256. A
// false result can leave the record partly overwritten, so the caller should pass a copy.
bool CXqEngine::LoadMusicRecord(CMemoryStream& s, STrackMusic& r, int format) {
    XTRY
    if (format == 257) {
        if (!s.ReadChecked(r.first) || !s.ReadChecked(r.second)) return false;
        if (!ReadList(s, 36, STrackMusic::kListSize, r.iCount1, "the first music list",
                      [&](int i) { return s.ReadChecked(r.list1[i]); }))
            return false;
        if (!ReadList(s, 36, STrackMusic::kListSize, r.iCount2, "the second music list",
                      [&](int i) { return s.ReadChecked(r.list2[i]); }))
            return false;
        return ReadList(s, 72, STrackMusic::kTimedSize, r.iTimedCount, "the timed music", [&](int i) {
            // The 72 bytes are the struct's own layout: 36 for the id, 8 for the two floats, 1
            // flag and 3 padding bytes, 8 for the two values and 16 for aExtra. Changing a field
            // of STimedMusic therefore changes what this reads.
            STimedMusic& t = r.timed[i];
            if (!s.ReadChecked(&t, 72)) return false;
            // The raw read can bring in text without an end and an index that means nothing in
            // this run. The text is cut at 31 characters and the index set to -2, the mark of an
            // id that holds only text.
            t.id.szID[31] = '\0';
            t.id.iID = -2;
            return true;
        });
    }
    if (format == 256) {
        if (!ReadNameID32(s, r.first) || !ReadNameID32(s, r.second)) return false;
        if (!ReadList(s, 32, STrackMusic::kListSize, r.iCount1, "the first music list",
                      [&](int i) { return ReadNameID32(s, r.list1[i]); }))
            return false;
        if (!ReadList(s, 32, STrackMusic::kListSize, r.iCount2, "the second music list",
                      [&](int i) { return ReadNameID32(s, r.list2[i]); }))
            return false;
        // Here an entry takes 68 bytes, 4 fewer than in format 257, because its id is stored
        // without an index. The fields are read one by one for that reason.
        return ReadList(s, 68, STrackMusic::kListSize, r.iTimedCount, "the timed music", [&](int i) {
            STimedMusic& t = r.timed[i];
            // The three bytes after the flag are read and dropped to bring the stream to iValueA.
            std::uint8_t pad[3];
            return ReadNameID32(s, t.id) && s.ReadChecked(t.fLower) && s.ReadChecked(t.fUpper) &&
                   s.ReadChecked(t.bFlag) && s.ReadChecked(pad, 3) && s.ReadChecked(t.iValueA) &&
                   s.ReadChecked(t.iValueB) && s.ReadChecked(t.aExtra, 16);
        });
    }
    // An unknown format fails before anything is read, leaving stream and record as they were.
    return false;
    XCATCH("CXqEngine::LoadMusicRecord")
}

// Walks the categories one after another, each beginning with its id. A registered manager reads
// its own part; any other part is stepped over by its stored size. While this runs,
// m_iObjectVersion holds the version of the block, and it goes back to kCurrentObjectVersion
// afterwards, whether the walk succeeded or not.
bool CXqEngine::LoadObjects(CMemoryStream& s) {
    XTRY
    g_Location.SetCellGrid(loc::kMaxCells, loc::kMaxCells);
    // The old objects go before the header is read, so a refused or damaged block leaves the list
    // without the last track's objects.
    if (g_WorldLinks.pWorld && g_WorldLinks.pWorld->GetObjectList()) g_WorldLinks.pWorld->GetObjectList()->Purge();
    std::int32_t version, unused, count;
    if (!s.ReadChecked(version) || !s.ReadChecked(unused)) return false;
    // Blocks up to version 16 are refused as a whole, with a message to the player; version 17 is
    // the oldest one read.
    if (version <= 16) {
        MessageBox(nullptr, kOldMapText, kOldMapCaption, MB_ICONERROR | MB_OK);
        m_iObjectVersion = kCurrentObjectVersion;
        return false;
    }
    if (!s.ReadCount(count, 36)) return false;  // each category starts with its id
    m_iObjectVersion = version;
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        SNameID category;
        if (!s.ReadChecked(category)) {
            ok = false;
            break;
        }
        // Without a manager list every category counts as unknown and is skipped.
        CObjectManager* manager = m_pMainManager ? m_pMainManager->FindManager(&category) : nullptr;
        if (manager) {
            // The manager starts right after the id and must leave the stream at the next
            // category's id, because the loop reads one there next. It gets the version by
            // address.
            manager->LoadObjects(s, &m_iObjectVersion);
            continue;
        }
        std::int32_t head, size, entries;
        ok = s.ReadChecked(head) && s.ReadChecked(size) && s.ReadChecked(entries);
        // Version 17 repeats the entry count, but only when there are entries, and never in
        // the link-node form of road and boundary nodes.
        const bool linkNodes = std::strcmp(category.szID, "Roads") == 0 || std::strcmp(category.szID, "Boundary") == 0;
        // For an unknown "Trees" part with 5 entries and a size of 200, version 17 skips 4 + 200
        // bytes and version 18 skips 200. Missing the extra 4 would put every later category out
        // of step.
        if (ok && version == 17 && entries != 0 && !linkNodes) ok = s.SkipChecked(4);
        // The size comes from the file, so a negative one is rejected before it can be used as a
        // distance.
        if (ok) ok = size >= 0 && s.SkipChecked(size);
        if (!ok) g_Log.Error("CXqEngine::LoadObjects category '%s' runs past the object block", category.szID);
    }
    m_iObjectVersion = kCurrentObjectVersion;
    return ok;
    XCATCH("CXqEngine::LoadObjects")
}

// Goes from registration order to field order by way of the category's name, so the two tables may
// be ordered differently. A row outside the table gives -1.
int CategoryField(int row) {
    return row >= 0 && row < kCategoryCount ? FieldOf(g_ObjectCategories[row].szName) : -1;
}

// "Locs\track02.xqp" gives "track02", and "a.b.xqp" gives "a.b" because only the last dot counts.
// A null file gives an empty name. A name too long for out is cut to size - 1 characters and still
// ended with a zero.
void TrackLocationName(const char* trackFile, char* out, int size) {
    if (!out || size <= 0) return;
    const char* file = trackFile ? trackFile : "";
    if (const char* slash = std::strrchr(file, '\\')) file = slash + 1;
    std::string name = file;
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    std::snprintf(out, static_cast<size_t>(size), "%s", name.c_str());
}

// Works on the archive's name, so "track02a.xqo" is first tried as "track02a.xqp". The path comes
// back even when nothing was found, which is why found has to be asked separately.
std::string FindLandscapeFile(const std::string& archivePath, bool (*exists)(const char*), bool* found) {
    std::string path = archivePath;
    if (!path.empty()) path.back() = 'p';
    bool ok = exists && exists(path.c_str());
    for (int fallBack = 0; !ok && fallBack < 2; ++fallBack) {
        // Drop the character before the extension: "track02a.xqp" -> "track02.xqp" -> "track0.xqp".
        const size_t dot = path.rfind('.');
        const size_t slash = path.rfind('\\');
        // Stops when there is no extension, when the last dot belongs to a folder, or when no
        // character is left between backslash and dot. Without this the erase would eat the
        // backslash and move the search to another path.
        if (dot == std::string::npos || dot == 0 || (slash != std::string::npos && dot <= slash + 1)) break;
        path.erase(dot - 1, 1);
        ok = exists(path.c_str());
    }
    if (found) *found = ok;
    return path;
}

CXqEngine::CXqEngine() : m_StartConfig("CFG_STARTUP") {
    m_Music = STrackMusic();
    m_bMusicFlag = true;
}

// Release sets each pointer it deletes to null, so running it here after an explicit call deletes
// nothing twice.
CXqEngine::~CXqEngine() { Release(); }

// The pointer is only lent: it ends with the manager list, so it should not be kept across Release
// or another XqInit.
CObjectManager* CXqEngine::GetCategoryManager(const char* category) const {
    const int field = category ? FieldOf(category) : -1;
    return field < 0 ? nullptr : m_apManagers[field];
}

// The links are plain copies, so a replaced service is not seen through them until this runs
// again. With the members at null it clears them, which is how Release uses it.
void CXqEngine::PublishLinks() {
    g_WorldLinks.pMainManager = m_pMainManager;
    g_WorldLinks.pStream = m_pStream;
    g_WorldLinks.pWorld = m_pWorld;
    g_WorldLinks.pRoadEngine = m_pRoadEngine;
    g_WorldLinks.pEvents = m_pEvents;
}

// The file holds whole numbers, so fractions are stored scaled: POWER 50 becomes 0.5 and FREQ_TIME
// 3000 becomes 3.0. A missing key takes the default given here. Values are not clamped.
void CXqEngine::ReadConfig() {
    XTRY
    const std::string ini = MakeBasePath("DATA\\CONFIG\\cfg.ini");
    // Points into ini's buffer, so ini must stay alive and unchanged while readInt is used.
    const char* f = ini.c_str();
    auto readInt = [f](const char* section, const char* key, int def) {
        return static_cast<int>(GetPrivateProfileIntA(section, key, def, f));
    };
    SXqResourceIds& r = m_Ids;
    // Only exactly 1 switches a setting on.
    r.bFixCursor = readInt("XQCONFIG", "FIXCURSOR", 0) == 1;
    r.bDrawTailForMovement = readInt("CONFIG", "DrawTailForMovement", 1) == 1;
    r.bDrawSmokeForCritical = readInt("CONFIG", "DrawSmokeForCritical", 1) == 1;
    r.fEngineMinVolume = static_cast<float>(readInt("SND_ENG", "MIN_VOLUME", 0)) / 100.0f;
    r.fEngineMaxVolume = static_cast<float>(readInt("SND_ENG", "MAX_VOLUME", 100)) / 100.0f;
    r.fMaxPitchSpeed = static_cast<float>(readInt("SND_ENG", "MAX_SPEED", 300));
    r.fMinFreq = static_cast<float>(readInt("SND_ENG", "MIN_FREQ", 20000));
    r.fMaxFreq = static_cast<float>(readInt("SND_ENG", "MAX_FREQ", 40000));
    r.fPower = static_cast<float>(readInt("SND_ENG", "POWER", 50)) / 100.0f;
    r.fFreqTime = static_cast<float>(readInt("SND_ENG", "FREQ_TIME", 3000)) / 1000.0f;
    // The gliders read the switches and the engine sound through their own settings.
    SGliderDisplaySettings& glider = GliderDisplaySettings();
    // The gliders' settings are copies; a change to m_Ids alone does not reach them.
    glider.drawTailForMovement = r.bDrawTailForMovement;
    glider.drawSmokeForCritical = r.bDrawSmokeForCritical;
    // Filled by position: the pitch speed stands before the two frequencies here, unlike in
    // SXqResourceIds, so the order must follow the engine settings' own fields.
    glider.engine = {r.fEngineMinVolume, r.fEngineMaxVolume, r.fMaxPitchSpeed, r.fMinFreq, r.fMaxFreq, r.fPower,
                     r.fFreqTime};
    r.sndEngineIdle.SetText("SND_G_ENGINE_IDLE_L");
    char key[64];
    // The keys count from 1 and the arrays from 0: "SND_G_ENGINE_OFFLOAD_1" lands in
    // sndEngineOffload[0].
    for (int i = 0; i < 4; ++i) {
        std::snprintf(key, sizeof(key), "SND_G_ENGINE_OFFLOAD_%d", i + 1);
        r.sndEngineOffload[i].SetText(key);
        std::snprintf(key, sizeof(key), "SND_G_ENGINE_ONLOAD_%d", i + 1);
        r.sndEngineOnload[i].SetText(key);
    }
    r.sndAfterburner.SetText("SND_G_ENGINE_AFTERBURNER_L");
    r.sndEnemyEngine.SetText("SND_G_ENGINE_ENEMY");
    XCATCH("CXqEngine::ReadConfig")
}

// The order matters: the data managers come before the categories, the links before the
// configurations' ratings, and the road engine and stream last, followed by a second PublishLinks.
// Old services are deleted before their successors are made; on the first call those pointers are
// null and delete does nothing.
void CXqEngine::XqInit() {
    XTRY
    // 1. The game data managers.
    delete m_pMaterials;
    m_pMaterials = new CMaterialManager();
    m_pMaterials->Init(SNameID("Materials"));
    // Game objects find their physical materials through this table.
    SetObjectMaterials(m_pMaterials);
    delete m_pSurfaces;
    m_pSurfaces = new CTerrainSurfaceManager();
    m_pSurfaces->Init(SNameID("Surfaces"));
    g_Location.SetSurfaceManager(m_pSurfaces);
    delete GetTrackList();
    m_pTrackList = new CTrackManager();
    m_pTrackList->Init("Data\\Locs\\tracks.ini ");
    SetTrackList(m_pTrackList);
    delete m_pGuns;
    m_pGuns = new CGunManager();
    m_pGuns->Init(SNameID("Guns"));
    delete m_pModPacks;
    m_pModPacks = new CModPackManager();
    m_pModPacks->Init(SNameID("ModPack"));
    delete m_pEquipment;
    m_pEquipment = new CEqpManager();
    m_pEquipment->Init(SNameID("Equipment"));
    delete m_pConfigs;
    m_pConfigs = new CMechConfigManager();
    // The links are filled before the configurations' Init, so anything it looks up through them
    // meets the new guns, mod packs and equipment.
    g_EquipmentLinks.pGuns = m_pGuns;
    g_EquipmentLinks.pModPacks = m_pModPacks;
    g_EquipmentLinks.pEquipment = m_pEquipment;
    g_EquipmentLinks.pConfigs = m_pConfigs;
    m_pConfigs->Init(SNameID("Configs"));

    // 2.
    g_ResourceEngine.m_iProgress = 10;

    // 3. The manager list and the categories.
    delete m_pMainManager;
    m_pMainManager = CreateInterfaceAs<IMainManager>(g_iSlot_IMainManager);
    // The old category managers went with the manager list, so their slots would dangle. If no new
    // list can be created, the slots stay null and GetCategoryManager returns null.
    for (CObjectManager*& m : m_apManagers) m = nullptr;
    if (m_pMainManager) {
        for (int i = 0; i < kCategoryCount; ++i) {
            const SObjectCategory& c = g_ObjectCategories[i];
            SNameID name(c.szName);
            CObjectManager* manager =
                m_pMainManager->AddManager(&name, c.szName, CategorySlot(c.szManager), CategorySlot(c.szObject));
            // The result of FieldOf is used directly as an index, so every name in
            // g_ObjectCategories must also stand in s_FieldOrder. A new category means changing
            // both tables and kCategoryCount together.
            m_apManagers[FieldOf(c.szName)] = manager;
        }
    }

    // 4.
    g_ResourceEngine.m_iProgress = 11;
    if (g_pModelManager) g_pModelManager->Purge();
    // 5. The mech configurations derive their ratings (the gliders and missiles are in the
    // manager list by now).
    PublishLinks();
    if (m_pConfigs) m_pConfigs->CalcStats();

    // 6.
    ReadConfig();
    // The equipment reads the afterburner's options through the game's options ("Const" first,
    // then cfg.ini), as every other option.
    g_EquipmentLinks.pOptions = &g_OptionsManager;

    // 7. The shared resource ids.
    SXqResourceIds& r = m_Ids;
    // These ids get their text only; no manager is asked for an index, unlike the ids in the table
    // below.
    r.gunBombLauncher.SetText("GUN_BOMB_LAUNCHER");
    r.gunRocketLauncher.SetText("GUN_ROCKET_LAUNCHER");
    r.eqpAntiRocket.SetText("EQP_ANTIROCKET_SYSTEM");
    r.eqpInvisibility.SetText("EQP_INVISIBILITY_SHIELD");
    r.eqpBooster.SetText("EQP_BOOSTER");
    r.eqpAnalyzer.SetText("EQP_ANALYZER");
    // One row per id to be resolved: where it is kept, its key, and the manager to ask. The
    // manager pointers are read when the table is built, so one that is still null leaves its ids
    // with text only.
    struct SLookup {
        SNameID* id;
        const char* key;
        CDefaultManager* manager;
    } const lookups[] = {
        {&r.sndDoor, "SND_T_DOOR_OPENING", g_pSoundManager},
        {&r.sndPickup, "SND_G_MISC_PICKUP", g_pSoundManager},
        {&r.texSunFront, "TEX_SUN_FRONT", g_pTextureManager},
        {&r.texSunBack, "TEX_SUN_BACK", g_pTextureManager},
        {&r.texLampShadow, "TEX_LAMP_SHADOW", g_pTextureManager},
        {&r.texLampGlow, "TEX_LAMP_GLOW", g_pTextureManager},
        {&r.texLampFlare, "TEX_LAMP_FLARE", g_pTextureManager},
        {&r.modGliderFire, "MOD_GL_FIRE", g_pModelManager},
        {&r.texGliderFireGlow, "TEX_GL_FIRE_GLOW", g_pTextureManager},
        {&r.texFireGlow2, "TEX_FIRE_GLOW2", g_pTextureManager},
        {&r.modForceA, "MOD_FX_FORCE_3", g_pModelManager},
        {&r.modForceB, "MOD_FX_FORCE_3", g_pModelManager},
        {&r.modRocketFire, "MOD_FX_ROCKET_FIRE", g_pModelManager},
        {&r.modGunCorbel, "MOD_GUN_CORBEL", g_pModelManager},
        {&r.texChaosParticle, "TEX_FX_HAOS_PARTICLE", g_pTextureManager},
        {&r.texRocketSmoke, "TEX_FX_ROCKET_SMOKE", g_pTextureManager},
        {&r.texWaterDust, "TEX_FX_WATER_DUST", g_pTextureManager},
        {&r.texBorder, "TEX_FX_BORDER", g_pTextureManager},
        {&r.texExplosionMask, "TEX_EXP_MASK", g_pTextureManager},
        {&r.modPickup, "MOD_FX_PODBOR", g_pModelManager},
        {&r.texSight, "TEX_KPT_PRICEL", g_pTextureManager},
        {&r.texSightGreen, "TEX_KPT_PRICEL_GREEN", g_pTextureManager},
        {&r.texCockpitAll, "TEX_KT_ALL", g_pTextureManager},
        {&r.texCockpitIcons, "TEX_KT_ICONS", g_pTextureManager},
        {&r.musObserver, "MUS_OBSERVER", g_pMusicMng},
    };
    for (const SLookup& l : lookups) {
        // The text has to be set first, because FindID is given nothing but the id to search by.
        l.id->SetText(l.key);
        LookUp(l.manager, *l.id);
    }

    // 8. The landscape renderer, with the environment's set-up: the terrain shades by its
    //    hour, and the sky meshes are made once (each track's horizon follows at its load).
    g_Location.Init();
    g_Location.SetEnvironment(GetTerrainEnvironment());
    g_Environment.BuildSky();

    // 9.
    g_ResourceEngine.m_iProgress = 12;
    delete m_pRoadEngine;
    m_pRoadEngine = CreateInterfaceAs<IRoadEngine>(g_iSlot_IRoadEngine);
    delete m_pStream;
    m_pStream = CreateInterfaceAs<INetStream>(g_iSlot_INetStream);
    // The first call came before the road engine and stream existed; this one hands them on.
    PublishLinks();
    XCATCH("CXqEngine::XqInit")
}

// The shared link is emptied while the old world is destroyed, so nothing reaches a half-destroyed
// world through it. The new world is linked before its Init, so code run by Init can already find
// it. The engine keeps ownership of the returned world.
CWorld* CXqEngine::RecreateWorld() {
    XTRY
    if (g_WorldLinks.pWorld == m_pWorld) g_WorldLinks.pWorld = nullptr;
    delete m_pWorld;
    m_pWorld = new CWorld();
    g_WorldLinks.pWorld = m_pWorld;
    m_pWorld->Init();
    return m_pWorld;
    XCATCH("CXqEngine::RecreateWorld")
}

// Needs XqInit to have run. For "track02.xqp" it opens the archive "track02.xqo" and then looks
// for the landscape "track02.xqp". An archive that does not open is logged but does not end the
// load: the old environment and location are still cleared, each entry is skipped and the
// landscape is still tried.
void CXqEngine::LoadWorld(const char* trackFile) {
    XTRY
    const char* file = trackFile ? trackFile : "";
    // 1.
    if (!m_pWorld) m_pWorld = new CWorld();
    PublishLinks();
    m_pWorld->Init();
    // 2.
    TrackLocationName(file, s_szLocationName, sizeof(s_szLocationName));
    m_pWorld->name = MakeNameID(s_szLocationName);
    // 3.
    std::string path = MakeBasePath((std::string("Data\\Locs\\") + file).c_str());
    // With an empty name the path is just the folder, whose last character must stay as it is.
    if (*file) path.back() = 'o';
    // 4.
    CArchive archive;
    const bool open = *file && archive.Open(path.c_str());
    if (!open) g_Log.Error("CXqEngine::LoadWorld can`t open the track archive %s", path.c_str());
    g_Environment.Clear();
    g_Location.Clear();
    if (g_pSoundManager) g_pSoundManager->Commit();
    // 5. Each entry through the same stream; a missing one is skipped.
    CMemoryStream s;
    s.Reset(50000);
    // True means that s now holds the entry. As all entries share that stream, each must be used
    // up before the next call.
    auto read = [&](const char* entry) {
        const SNameID id(entry);
        if (!open || !archive.IsEntry(id)) return false;
        if (!archive.ReadEntry(id, s)) {
            g_Log.Error("CXqEngine::LoadWorld can`t read %s of %s", entry, path.c_str());
            return false;
        }
        return true;
    };
    bool hasVersion = false;
    std::int32_t version = 0;
    // hasVersion stays false when the entry is absent or too short, and then the music record is
    // not read at all.
    if (read("XQS_VERSION")) hasVersion = s.ReadChecked(version);
    if (read("XQS_ROADS") && m_pRoadEngine && !m_pRoadEngine->LoadFromStream(s))
        g_Log.Error("CXqEngine::LoadWorld damaged roads in %s", path.c_str());
    if (read("XQS_OBJECTS")) LoadObjects(s);
    // Only versions 16 and 17 carry the music record; another leaves the last track's.
    if (hasVersion && (version == 16 || version == 17) && read("XQS_MUSIC")) {
        // The record is read into a copy, so damaged data leaves m_Music whole. The copy starts
        // from the last track's record, so list entries past the new counts can still be old ones;
        // only the counts tell which are valid.
        STrackMusic music = m_Music;
        if (LoadMusicRecord(s, music, version == 16 ? 256 : 257)) m_Music = music;
        else g_Log.Error("CXqEngine::LoadWorld damaged music record in %s", path.c_str());
    }
    if (read("XQS_WORLD")) {
        // The world keeps nothing of its own in the archive.
    }
    // 6. The stream's buffer goes with it at the end of the call.
    if (open) archive.Close();
    // 7.
    bool found = false;
    const std::string landscape = FindLandscapeFile(path, LandscapeExists, &found);
    // Left empty when no name was found, although the last name tried still goes to LoadLocation.
    m_sLocationFile = found ? landscape : std::string();
    // 8. The reader logs "File not found" itself for the last name tried.
    g_Location.LoadLocation(landscape.c_str());
    // The race's bodies meet the ground, and its objects find their cells, through the location.
    if (IPhysEngine* physics = m_pWorld->GetPhysEngine()) physics->SetMap(&g_Location);
    // The cast lets any other kind of object list pass without a location.
    if (auto* list = dynamic_cast<CObjectList*>(m_pWorld->GetObjectList())) list->SetLocation(&g_Location);
    XCATCH("CXqEngine::LoadWorld")
}

// May be called more than once, or before XqInit. Pointers that others hold to the data managers
// are withdrawn before those managers are deleted; g_WorldLinks is cleared at the very end.
void CXqEngine::Release() {
    XTRY
    // The world first: its mechs' gliders still report to the stream as they go.
    delete m_pWorld;
    m_pWorld = nullptr;
    if (m_pStream) m_pStream->ResetNetID();
    delete m_pStream;
    m_pStream = nullptr;
    delete m_pMainManager;
    m_pMainManager = nullptr;
    delete m_pRoadEngine;
    m_pRoadEngine = nullptr;
    // Cleared without delete: the managers belonged to the manager list deleted above.
    for (CObjectManager*& m : m_apManagers) m = nullptr;
    g_EquipmentLinks.pGuns = nullptr;
    g_EquipmentLinks.pModPacks = nullptr;
    g_EquipmentLinks.pEquipment = nullptr;
    g_EquipmentLinks.pConfigs = nullptr;
    g_EquipmentLinks.pOptions = nullptr;
    delete m_pGuns;
    m_pGuns = nullptr;
    delete m_pConfigs;
    m_pConfigs = nullptr;
    delete m_pEquipment;
    m_pEquipment = nullptr;
    delete m_pModPacks;
    m_pModPacks = nullptr;
    // g_Location holds this pointer too, so it has to let go before the manager is deleted.
    if (m_pSurfaces) g_Location.SetSurfaceManager(nullptr);
    delete m_pSurfaces;
    m_pSurfaces = nullptr;
    SetObjectMaterials(nullptr);
    delete m_pMaterials;
    m_pMaterials = nullptr;
    // Only forgotten, not deleted: the engine does not own the event receiver.
    m_pEvents = nullptr;
    if (m_pTrackList) {
        // The shared track list is withdrawn only if it is still this engine's own, so a list set
        // by someone else stays in place.
        if (GetTrackList() == m_pTrackList) SetTrackList(nullptr);
        delete m_pTrackList;
        m_pTrackList = nullptr;
    }
    // The five published members are null by now, so this empties g_WorldLinks.
    PublishLinks();
    XCATCH("CXqEngine::Release")
}
