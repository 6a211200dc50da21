// The game engine's set-up and track loading: category registration and resource ids,
// cfg.ini settings, track archives written here (versions 16, 17, 18 and none), the
// landscape file's fall-backs and the sample track.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/Archive.h"
#include "engine/BasePath.h"
#include "engine/InterfaceRegistry.h"
#include "engine/LogCapture.h"
#include "engine/OptionsManager.h"
#include "game/RegisterInterfaces.h"
#include "game/XqEngine.h"
#include "objects/ObjectCategories.h"
#include "objects/MainManager.h"
#include "objects/NetStream.h"
#include "objects/ObjectManager.h"
#include "objects/TrackManager.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "objects/WorldSlots.h"
#include "objects/equipment/EquipmentLinks.h"
#include "physics/IPhysEngine.h"
#include "platform/PathResolver.h"
#include "resources/ResourceEngine.h"
#include "support/TestSupport.h"
#include "tools/lib/SampleTrack.h"
#include "track/IRoadEngine.h"
#include "world/Location.h"

namespace {

// A category manager that keeps its category and reads an int32 marker per object.
class NamedManager : public CObjectManager {
public:
    int GetObjectSize() override { return sizeof(*this); }
    // Logs the table name in call order, which lets a test check the order of registration, and
    // keeps the category and object slot for checks through the engine's fields.
    bool Init(const SNameID& t, const char* table, int slot) override {
        typeId = t;
        objectFactory = slot;
        s_Tables.push_back(table);
        return true;
    }
    IGameObj* CreateObject(SNameID&, const float*, IGameObj*, const SNameID*) override { return nullptr; }
    void* FindRecord(SNameID&) override { return nullptr; }
    void LoadObjects(CMemoryStream& s, const int*) override {
        std::int32_t m = 0;
        s.ReadChecked(m);
        s_Markers.push_back(m);
    }
    void* GetObjectRecord(SNameID&) override { return nullptr; }
    // Shared by all instances, since the engine creates the managers through the registry. The
    // contents survive from one test to the next, so a test clears the list it is about to check.
    static std::vector<std::string> s_Tables;
    static std::vector<int> s_Markers;
};
std::vector<std::string> NamedManager::s_Tables;
std::vector<int> NamedManager::s_Markers;
IInterface* MakeNamed() { return new NamedManager(); }

// Points the global base folder at a temporary directory for the lifetime of the object. Declare
// it after the TempDir: locals are destroyed in reverse order, so the old path is back before the
// directory object goes.
class BaseFolder {
public:
    explicit BaseFolder(const testsupport::TempDir& dir) {
        std::filesystem::create_directories(dir.Path() / "Data" / "Locs");
        // The whole buffer is copied, not just the string, so the destructor restores it byte for
        // byte.
        std::memcpy(m_saved, g_szBaseFolder, sizeof(m_saved));
        // The stored path is in Windows form and ends in a backslash, so a relative file name can
        // be appended directly.
        std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s\\", platform::ToWinPath(dir.Str()).c_str());
    }
    ~BaseFolder() { std::memcpy(g_szBaseFolder, m_saved, sizeof(m_saved)); }

private:
    char m_saved[sizeof(g_szBaseFolder)];
};

// Every world id registered, with the manager slots making NamedManager.
void RegisterNamedManagers() {
    ResetInterfaceRegistry();
    RegisterStandardInterfaces();
    RegisterWorldInterfaces();
    int count = 0;
    const SInterfaceRow* rows = GetWorldInterfaceRows(&count);
    for (int i = 0; i < kCategoryCount; ++i) {
        const char* manager = g_ObjectCategories[i].szManager;
        // Finds the row whose id is the category's manager and registers MakeNamed under that same
        // id. A category may have no manager id, hence the null test.
        for (int k = 0; k < count; ++k)
            if (manager && rows[k].szID && std::strcmp(rows[k].szID, manager) == 0)
                RegisterInterfaceFactory(nullptr, MakeNamed, rows[k].szID);
    }
    // The default manager is replaced as well, so categories without a manager of their own are
    // recorded too.
    RegisterInterfaceFactory(nullptr, MakeNamed, "IGUID_IDefObjManager");
}

TEST(XqEngineInit, RegistersTheCategoriesInOrderAndLooksUpTheIds) {
    RegisterNamedManagers();
    // The list is static and may hold names from an earlier test, which would break the exact
    // comparison below.
    NamedManager::s_Tables.clear();
    testsupport::TempDir dir("xqinit");
    BaseFolder base(dir);
    {
        // The engine lives in an inner block so that it is destroyed before the registry is reset.
        CXqEngine engine;
        engine.XqInit();
        ASSERT_NE(engine.m_pMainManager, nullptr);
        // This is the order of creation, which differs from the order of the engine's fields
        // below: Lamps is created sixth but sits in field 0.
        const std::vector<std::string> order = {"Missile",   "Gliders",    "Stones",   "Trees",        "Boundary",
                                                "Lamps",     "SoundZone",  "SpeedTrial", "Trap",       "MoveTrap",
                                                "Celestial", "Bonus",      "ReplayCamera", "Splinter", "Explosions",
                                                "Anomal",    "Roads",      "Helpers",  "Covers"};
        EXPECT_EQ(NamedManager::s_Tables, order);
        // The fields hold each category's own manager, in the engine's field order.
        const char* fields[] = {"Lamps", "Stones", "Trees", "Covers", "SpeedTrial", "Trap", "MoveTrap",
                                "Gliders", "Missile", "Explosions", "Splinter", "Roads", "Boundary", "Helpers",
                                "Anomal", "SoundZone", "Bonus", "Celestial", "ReplayCamera"};
        for (int i = 0; i < kCategoryCount; ++i) {
            ASSERT_NE(engine.m_apManagers[i], nullptr) << fields[i];
            EXPECT_STREQ(engine.m_apManagers[i]->typeId.szID, fields[i]);
        }
        // "none": no object factory for stones and helpers.
        EXPECT_EQ(engine.GetCategoryManager("Stones")->objectFactory, 0);
        EXPECT_EQ(engine.GetCategoryManager("Bonus")->objectFactory, g_iSlot_IBonusObject);
        EXPECT_EQ(g_ResourceEngine.GetProgress(), 12);
        EXPECT_NE(engine.m_pRoadEngine, nullptr);
        EXPECT_NE(engine.m_pStream, nullptr);
        EXPECT_EQ(GetTrackList(), engine.m_pTrackList);
        EXPECT_EQ(g_WorldLinks.pMainManager, engine.m_pMainManager);
        // The equipment reads the afterburner's options through the game's options.
        EXPECT_EQ(g_EquipmentLinks.pOptions, &g_OptionsManager);
        // Assigned ids keep their text for a later lookup; the force field's two models share a key.
        EXPECT_STREQ(engine.m_Ids.gunRocketLauncher.szID, "GUN_ROCKET_LAUNCHER");
        EXPECT_EQ(engine.m_Ids.gunRocketLauncher.iID, -2);
        EXPECT_STREQ(engine.m_Ids.modForceA.szID, engine.m_Ids.modForceB.szID);
        // The array counts from 0 and the names from 1, so element 3 holds the id ending in 4.
        EXPECT_STREQ(engine.m_Ids.sndEngineOnload[3].szID, "SND_G_ENGINE_ONLOAD_4");
        // Released by hand, not left to the destructor, so that the cleared fields and global
        // links can be checked while the engine object still exists.
        engine.Release();
        EXPECT_EQ(engine.m_pMainManager, nullptr);
        EXPECT_EQ(GetTrackList(), nullptr);
        EXPECT_EQ(g_WorldLinks.pMainManager, nullptr);
        EXPECT_EQ(engine.m_apManagers[0], nullptr);
    }
    ResetInterfaceRegistry();
}

TEST(XqEngineInit, ReadConfigTakesOnlyExactlyOneAsTrue) {
    testsupport::TempDir dir("cfg");
    BaseFolder base(dir);
    struct Case {
        const char* ini;
        // A switch is true only for the value 1: the tail set to 2 and the cursor fix set to -1
        // both read as false. A key missing from the file keeps its default, as the tail and smoke
        // do in the empty file.
        bool tail, smoke, fix;
        // Volume and power are stored as percentages and the time in thousandths: 25 becomes 0.25,
        // 80 becomes 0.8 and 1500 becomes 1.5.
        float minVolume, power, freqTime;
    } const cases[] = {
        {"", true, true, false, 0.0f, 0.5f, 3.0f},  // the defaults
        {"[CONFIG]\nDrawTailForMovement=2\nDrawSmokeForCritical=0\n[XQCONFIG]\nFIXCURSOR=1\n"
         "[SND_ENG]\nMIN_VOLUME=25\nPOWER=80\nFREQ_TIME=1500\n",
         false, false, true, 0.25f, 0.8f, 1.5f},
        {"[XQCONFIG]\nFIXCURSOR=-1\n[CONFIG]\nDrawTailForMovement=1\n", true, true, false, 0.0f, 0.5f, 3.0f},
    };
    for (const Case& c : cases) {
        testsupport::WriteFile(dir.Path() / "DATA" / "CONFIG" / "cfg.ini", c.ini);
        // A new engine for each case, so no value read from the previous file can pass for a
        // default.
        CXqEngine engine;
        engine.ReadConfig();
        EXPECT_EQ(engine.m_Ids.bDrawTailForMovement, c.tail) << c.ini;
        EXPECT_EQ(engine.m_Ids.bDrawSmokeForCritical, c.smoke) << c.ini;
        EXPECT_EQ(engine.m_Ids.bFixCursor, c.fix) << c.ini;
        EXPECT_FLOAT_EQ(engine.m_Ids.fEngineMinVolume, c.minVolume);
        EXPECT_FLOAT_EQ(engine.m_Ids.fPower, c.power);
        EXPECT_FLOAT_EQ(engine.m_Ids.fFreqTime, c.freqTime);
        // No case sets this one, so it must keep its default throughout.
        EXPECT_FLOAT_EQ(engine.m_Ids.fMaxFreq, 40000.0f);
    }
}

TEST(XqEngineWorld, LocationNameAndLandscapeFallBacks) {
    char name[64];
    // The name loses its folders and only its last extension: "Sub\dir\a.b.xqp" gives "a.b". A
    // name without a dot, or an empty one, comes back unchanged.
    struct NameCase {
        const char* file;
        const char* name;
    } const names[] = {{"track02.xqp", "track02"}, {"Sub\\dir\\a.b.xqp", "a.b"}, {"nodot", "nodot"}, {"", ""}};
    for (const NameCase& c : names) {
        TrackLocationName(c.file, name, sizeof(name));
        EXPECT_STREQ(name, c.name) << c.file;
    }
    // Static so that the lambda below can use it without a capture, which lets it convert to a
    // plain function pointer.
    static std::set<std::string> s_Present;
    auto exists = [](const char* p) { return s_Present.count(p) != 0; };
    struct Case {
        std::set<std::string> present;
        // The request for "L\track02a.xqo" is tried as track02a.xqp, track02.xqp and track0.xqp,
        // in that order. When none exists, the last name tried is still returned, with found set
        // to false.
        const char* expected;
        bool found;
    } const cases[] = {
        {{"L\\track02a.xqp"}, "L\\track02a.xqp", true},
        {{"L\\track02.xqp"}, "L\\track02.xqp", true},   // the suffix dropped
        {{"L\\track0.xqp"}, "L\\track0.xqp", true},     // one character less again
        {{"L\\track.xqp"}, "L\\track0.xqp", false},     // never a third fall-back
        {{}, "L\\track0.xqp", false},
    };
    for (const Case& c : cases) {
        s_Present = c.present;
        // Starts as the opposite of the expected answer, so the check fails if the function leaves
        // it unwritten.
        bool found = !c.found;
        EXPECT_EQ(FindLandscapeFile("L\\track02a.xqo", exists, &found), c.expected);
        EXPECT_EQ(found, c.found);
    }
}

// Writes a track archive: version entry (or none), an object block with one "Lamps" object,
// a music entry in the format of the version.
void WriteTrackArchive(const std::filesystem::path& path, int version, const char* music) {
    CArchive archive;
    // ASSERT_TRUE returns from this helper only; the calling test runs on after a failure here.
    ASSERT_TRUE(archive.Create(path.string().c_str()));
    CMemoryStream s;
    if (version != 0) {
        s.Reset(16);
        s.WriteValue(static_cast<std::int32_t>(version));
        archive.WriteEntry(SNameID("XQS_VERSION"), s);
    }
    s.Reset(256);
    // The object block is version 18 whatever the archive's own version, which is why the test
    // expects the objects to load in every case.
    s.WriteValue(std::int32_t{18});
    s.WriteValue(std::int32_t{0});
    s.WriteValue(std::int32_t{2});
    s.WriteValue(SNameID("Unknown"));
    // The unknown category's header and data: a zero, a size of 4 bytes, a count of 1, and 77 as
    // the single int32 to be skipped.
    for (std::int32_t v : {0, 4, 1, 77}) s.WriteValue(v);
    s.WriteValue(SNameID("Lamps"));
    // The archive's version doubles as the Lamps marker, so the test can tell which archive the
    // objects came from.
    s.WriteValue(std::int32_t{version});
    archive.WriteEntry(SNameID("XQS_OBJECTS"), s);
    s.Reset(256);
    // Version 16 stores the two music names as text, the others as SNameID. Three zero counts
    // follow in both forms, for three empty lists.
    if (version == 16) {
        s.WriteValue(MakeName32(music));
        s.WriteValue(MakeName32("SECOND"));
        for (int list = 0; list < 3; ++list) s.WriteValue(std::int32_t{0});
    } else {
        s.WriteValue(SNameID(music));
        s.WriteValue(SNameID("SECOND"));
        for (int list = 0; list < 3; ++list) s.WriteValue(std::int32_t{0});
    }
    archive.WriteEntry(SNameID("XQS_MUSIC"), s);
    // The stream is not reset, so this entry gets the same bytes as the music record.
    archive.WriteEntry(SNameID("XQS_WORLD"), s);
    ASSERT_TRUE(archive.Close());
}

TEST(XqEngineWorld, ArchiveVersionsDecideTheMusicRecord) {
    RegisterNamedManagers();
    testsupport::TempDir dir("xqworld");
    BaseFolder base(dir);
    LogCapture log;
    {
        CXqEngine engine;
        engine.XqInit();
        // A known starting value shows that the first load really replaces the record.
        engine.m_Music.first.SetText("PREVIOUS");
        struct Case {
            int version;  // 0: no version entry
            const char* music;
            const char* expected;
        } const cases[] = {
            {16, "MUS_SIXTEEN", "MUS_SIXTEEN"},
            {17, "MUS_SEVENTEEN", "MUS_SEVENTEEN"},
            {18, "MUS_EIGHTEEN", "MUS_SEVENTEEN"},  // the last track's record stays
            {0, "MUS_NONE", "MUS_SEVENTEEN"},
        };
        int n = 0;
        // All rows run on one engine and in this order: the last two expect MUS_SEVENTEEN only
        // because the second row loaded it.
        for (const Case& c : cases) {
            const std::string file = "arch" + std::to_string(n++) + ".xqp";
            // LoadWorld is given the .xqp name while the archive is written beside it as .xqo:
            // "arch0.xqp" is stored as "arch0.xqo".
            WriteTrackArchive(dir.Path() / "Data" / "Locs" / (file.substr(0, file.size() - 1) + "o"), c.version, c.music);
            NamedManager::s_Markers.clear();
            engine.LoadWorld(file.c_str());
            EXPECT_STREQ(engine.m_Music.first.szID, c.expected) << c.version;
            EXPECT_EQ(engine.m_Music.first.iID, -2);
            // The objects load whatever the archive's version; the unknown category is skipped.
            EXPECT_EQ(NamedManager::s_Markers, std::vector<int>{c.version}) << c.version;
            ASSERT_NE(engine.m_pWorld, nullptr);
            // Cutting four characters removes ".xqp", so the world is named "arch0" after the
            // first load.
            EXPECT_EQ(std::string(engine.m_pWorld->name.szID), file.substr(0, file.size() - 4));
            EXPECT_EQ(g_WorldLinks.pWorld, engine.m_pWorld);
        }
        // A missing archive: every entry missing, the landscape still looked for.
        engine.LoadWorld("missing.xqp");
        EXPECT_STREQ(engine.m_pWorld->name.szID, "missing");
        // A new world, not the loaded one (its address may well be the old one's again).
        EXPECT_EQ(engine.RecreateWorld(), engine.m_pWorld);
        // The address cannot prove that the world is new, but the changed name can.
        EXPECT_STRNE(engine.m_pWorld->name.szID, "missing");
        EXPECT_EQ(g_WorldLinks.pWorld, engine.m_pWorld);
        engine.Release();
        EXPECT_EQ(g_WorldLinks.pWorld, nullptr);
    }
    // The test writes .xqo archives only, never a .xqp landscape, so the log has to report a
    // missing file.
    EXPECT_NE(log.Read().find("File not found"), std::string::npos);
    ResetInterfaceRegistry();
}

TEST(XqEngineWorld, LoadsTheSampleTrack) {
    // This test runs with the real category managers; the reset drops any NamedManager factories
    // an earlier test left registered.
    ResetInterfaceRegistry();
    RegisterStandardInterfaces();
    RegisterWorldInterfaces();
    testsupport::TempDir dir("sampletrack");
    BaseFolder base(dir);
    // The sample files go below the same temporary folder that BaseFolder has made the base, so
    // LoadWorld finds them by name alone.
    ASSERT_TRUE(WriteSampleTrack(dir.Path()));
    {
        CXqEngine engine;
        engine.XqInit();
        ASSERT_NE(engine.m_pRoadEngine, nullptr);
        engine.LoadWorld("track02.xqp");
        EXPECT_TRUE(engine.m_pRoadEngine->IsCorrect());
        EXPECT_GT(engine.m_pRoadEngine->GetLength(), 0.0f);
        EXPECT_STREQ(engine.m_pWorld->name.szID, "track02");
        EXPECT_STREQ(engine.m_Music.first.szID, "MUS_TRACK_02");
        // The race's bodies meet the ground through the location (without it they fell).
        ASSERT_NE(engine.m_pWorld->GetPhysEngine(), nullptr);
        EXPECT_EQ(engine.m_pWorld->GetPhysEngine()->GetMap(), &g_Location);
        // The object block reads through whole; without the database's "Roads" records no
        // node is made, and the road stays as the archive stored it.
        CArchive archive;
        CMemoryStream objects;
        ASSERT_TRUE(archive.Open((dir.Path() / "Data" / "Locs" / "track02.xqo").string().c_str()));
        ASSERT_TRUE(archive.ReadEntry(SNameID("XQS_OBJECTS"), objects));
        archive.Close();
        EXPECT_TRUE(engine.LoadObjects(objects));
        // No byte may remain: a category read too short or too long would leave data over or make
        // the load fail.
        EXPECT_FALSE(objects.CanRead(1));
        engine.Release();
    }
    ResetInterfaceRegistry();
}

}  // namespace
